/*
 * Owns the tables of entities and components and carries objects from creation to release. Handles
 * pair a slot index with a generation, so one kept too long resolves to null instead of to the
 * slot's next user. New components are registered, awakened and queued for their start call;
 * Destroy marks and queues, and ApplyDestructions later makes the calls and frees the memory.
 * Since those calls can create or destroy further objects, the walks collect handles first and
 * resolve them again before each use. Freed handles linger in the order lists until CompactOrder
 * removes them.
 */
#include "engine/world.hpp"

#include <algorithm>

namespace engine {

// ---------------------------------------------------------------- world: objects

namespace {

// Destruction calls can destroy more objects; this bounds a runaway chain.
constexpr int kMaxDestroyRounds = 64;

// A free slot of a table: a reused one when there is one, else a new one at the end.
template <class Slot>
uint32_t TakeSlot(std::vector<Slot>& slots, std::vector<uint32_t>& freeList) {
    if (!freeList.empty()) {
        uint32_t index = freeList.back();
        freeList.pop_back();
        return index;
    }
    slots.emplace_back();
    return uint32_t(slots.size() - 1);
}

}  // namespace

Entity& World::Create(std::string name, Entity* parent) {
    uint32_t index = TakeSlot(entities_, freeEntities_);
    auto& slot = entities_[index];
    slot.generation = NextGeneration();
    slot.entity.reset(new Entity(*this));
    // The entity lives on the heap, so this reference holds even if the slot table grows.
    Entity& e = *slot.entity;
    e.id_ = {index, slot.generation};
    e.name_ = std::move(name);
    e.serial_ = nextSerial_++;
    // Entered before the parent is set, for children as well as roots, so Roots has to filter by
    // parent_.
    rootOrder_.push_back(e.id_);
    ++liveEntities_;
    if (parent) e.SetParent(parent, false);
    return e;
}

// If slot 3 was freed at generation 7 and reused at 12, the handle {3, 7} gives null and {3, 12}
// the new entity. Freed slots hold generation 0, which NextGeneration doesn't hand out.
Entity* World::Resolve(Handle h) const {
    if (h.IsNull() || h.index >= entities_.size()) return nullptr;
    auto& slot = entities_[h.index];
    return slot.generation == h.generation ? slot.entity.get() : nullptr;
}

Component* World::ResolveComponent(Handle h) const {
    if (h.IsNull() || h.index >= components_.size()) return nullptr;
    auto& slot = components_[h.index];
    return slot.generation == h.generation ? slot.component : nullptr;
}

void World::Register(Component& c) {
    uint32_t index = TakeSlot(components_, freeComponents_);
    auto& slot = components_[index];
    slot.generation = NextGeneration();
    slot.component = &c;
    c.id_ = {index, slot.generation};
    c.serial_ = nextSerial_++;
    order_.push_back(c.id_);
    if (c.hasFrame_) frameOrder_.push_back(c.id_);
    if (c.hasFixedStep_) fixedOrder_.push_back(c.id_);
    ++structureVersion_;
    if (typeIndex_.empty()) return;
    // Remembers for each exact type which type lists it belongs to, so the match tests run for the
    // first component of a type and later ones go straight to their lists.
    auto [it, fresh] = typeMembership_.try_emplace(std::type_index(typeid(c)));
    if (fresh)
        for (auto& [type, index] : typeIndex_)
            if (index->matches(&c)) it->second.push_back(index.get());
    for (TypeIndex* index : it->second) index->components.push_back(c.id_);
}

// While building_ is above 0, the create call waits for AwakenPending. A component on an inactive
// entity isn't queued; NotifyEnable awakens it once the entity becomes active.
void World::AfterAttach(Component& c) {
    if (building_ > 0) {
        pendingAwaken_.push_back(c.id_);
    } else if (c.Owner().Active() && !c.Owner().PendingDestroy()) {
        Awaken(c);
    }
}

void World::Awaken(Component& c) {
    if (c.created_) return;
    // Set before the call, so that an activation change inside OnCreate can't awaken the component
    // a second time.
    c.created_ = true;
    Handle id = c.id_;
    Guard(&c, [&] { c.OnCreate(); });
    // OnCreate may have freed the component, and then c must not be touched; the copied handle can
    // tell.
    if (!ResolveComponent(id)) return;
    // enableNotified_ is tested as well because OnCreate may already have led to the enable call.
    if (c.enabled_ && !c.pendingDestroy_ && c.Owner().Active() && !c.enableNotified_) {
        c.enableNotified_ = true;
        Guard(&c, [&] { c.OnEnable(); });
    }
    pendingStart_.push_back(id);
}

void World::AwakenPending() {
    // Create calls can attach more components, so batches are taken until none is left.
    while (!pendingAwaken_.empty()) {
        auto batch = std::exchange(pendingAwaken_, {});
        for (auto h : batch) {
            Component* c = ResolveComponent(h);
            if (c && !c->created_ && !c->pendingDestroy_ && c->Owner().Active()) Awaken(*c);
        }
    }
}

void World::ActivationChanged(Entity& e, bool wasActive) {
    bool now = e.Active();
    if (now == wasActive || building_ > 0) return;
    if (now)
        NotifyEnable(e);
    else
        NotifyDisable(e, true);
}

// Works from the parent down: the entity's own components first, then its children. A child
// switched off by itself ends the walk for its branch.
void World::NotifyEnable(Entity& e) {
    if (!e.activeSelf_ || e.pendingDestroy_) return;
    Handle eid = e.id_;
    // Components may be added or removed by the calls: walk by handle.
    std::vector<Handle> handles;
    for (auto& c : e.components_) handles.push_back(c->id_);
    for (auto h : handles) {
        Component* c = ResolveComponent(h);
        // The entity's handle is tested before e is used, because an earlier call may have freed
        // it.
        if (!c || c->pendingDestroy_ || !Resolve(eid) || !e.Active()) continue;
        if (!c->created_) {
            Awaken(*c);
        } else if (c->enabled_ && !c->enableNotified_) {
            c->enableNotified_ = true;
            Guard(c, [&] { c->OnEnable(); });
        }
    }
    if (!Resolve(eid)) return;
    for (auto* child : e.Children()) NotifyEnable(*child);
}

void World::NotifyDisable(Entity& e, bool root) {
    // The root has just turned inactive, perhaps through its own flag, so the test is for
    // descendants alone.
    if (!root && !e.activeSelf_) return;  // its subtree was already inactive
    std::vector<Handle> handles;
    for (auto& c : e.components_) handles.push_back(c->id_);
    for (auto h : handles) {
        Component* c = ResolveComponent(h);
        if (!c) continue;
        StopRoutines(*c);
        DisableComponent(*c);
    }
    for (auto* child : e.Children()) NotifyDisable(*child, false);
}

void World::DisableComponent(Component& c) {
    // Pairs the calls: OnDisable goes to a component that had OnEnable, and once for each time,
    // however often this is reached.
    if (!c.enableNotified_) return;
    c.enableNotified_ = false;
    Guard(&c, [&] { c.OnDisable(); });
}

void World::Destroy(Entity* entity) {
    if (!entity || entity->pendingDestroy_) return;
    std::vector<Entity*> subtree;
    // The whole subtree is marked at once, but the top entity alone is queued, since DestroyNow
    // collects the tree again. The memory stays until ApplyDestructions, and a repeated Destroy
    // returns early.
    CollectSubtree(*entity, subtree);
    for (Entity* e : subtree) {
        e->pendingDestroy_ = true;
        for (auto& c : e->components_) c->pendingDestroy_ = true;
    }
    ++structureVersion_;
    pendingDestroy_.push_back(entity->id_);
}

void World::Destroy(Component* component) {
    if (!component || component->pendingDestroy_) return;
    component->pendingDestroy_ = true;
    ++structureVersion_;
    pendingComponentDestroy_.push_back(component->id_);
}

void World::DestroyAfter(Entity* entity, float seconds) {
    if (!entity) return;
    Timer t;
    t.id = nextTimerId_++;
    t.target = entity->id_;
    t.name = "destroy";
    // Measured on the scaled clock: at time 10, a delay of 2.5 gives 12.5 and a negative one gives
    // 10.
    t.due = clock_.time + std::max(0.0f, seconds);
    t.frame = clock_.frame;
    Handle target = entity->id_;
    // Captures the handle, not the pointer, so an entity destroyed earlier resolves to null and
    // Destroy does nothing.
    t.call = [this, target] { Destroy(Resolve(target)); };
    timers_.push_back(std::move(t));
}

void World::CollectSubtree(Entity& e, std::vector<Entity*>& out) {
    out.push_back(&e);
    for (auto* child : e.Children()) CollectSubtree(*child, out);
}

void World::ApplyDestructions() {
    for (int round = 0; round < kMaxDestroyRounds; ++round) {
        if (pendingDestroy_.empty() && pendingComponentDestroy_.empty()) return;
        // Taking the queue out lets the calls below add requests, which the next round picks up.
        // What is left after the last round stays queued for a later call.
        auto components = std::exchange(pendingComponentDestroy_, {});
        for (auto h : components) {
            Component* c = ResolveComponent(h);
            if (!c) continue;
            DisableComponent(*c);
            if (c->created_) Guard(c, [&] { c->OnDestroy(); });
            FreeComponent(*c);
        }
        auto entities = std::exchange(pendingDestroy_, {});
        for (auto h : entities)
            if (Entity* e = Resolve(h)) DestroyNow(*e);
    }
    Log::Error("destruction calls kept destroying objects; stopped after " +
               std::to_string(kMaxDestroyRounds) + " rounds");
}

void World::DestroyNow(Entity& root) {
    std::vector<Entity*> subtree;
    CollectSubtree(root, subtree);
    std::vector<Handle> ids;
    for (Entity* e : subtree) ids.push_back(e->id_);
    // Each pass visits the components an object holds as the pass reaches it, skipping any that an earlier
    // call of the pass destroyed.
    auto eachComponent = [&](auto&& call) {
        for (auto id : ids) {
            Entity* e = Resolve(id);
            if (!e) continue;
            std::vector<Handle> hs;
            for (auto& c : e->components_) hs.push_back(c->id_);
            for (auto h : hs)
                if (Component* c = ResolveComponent(h)) call(*c);
        }
    };
    // Disable calls for the whole tree first, then destroy calls, then the memory goes.
    eachComponent([&](Component& c) {
        StopRoutines(c);
        DisableComponent(c);
    });
    eachComponent([&](Component& c) {
        if (c.created_) Guard(&c, [&] { c.OnDestroy(); });
    });
    // The parent outlives this subtree, so its child list must drop the root before the root's
    // slot is freed.
    if (Entity* r = Resolve(ids.front())) {
        if (Entity* parent = r->Parent()) {
            auto& siblings = parent->children_;
            siblings.erase(std::remove(siblings.begin(), siblings.end(), r->id_), siblings.end());
        }
    }
    // CollectSubtree lists parents before their children, so going backwards frees children first:
    // root, A, A1, B is freed as B, A1, A, root.
    for (auto it = ids.rbegin(); it != ids.rend(); ++it)
        if (Entity* e = Resolve(*it)) FreeEntity(*e);
}

void World::FreeComponent(Component& c) {
    Handle id = c.id_;
    for (auto it = routines_.begin(); it != routines_.end();) {
        // A running routine can't be erased while its own code is what led here; it is marked
        // cancelled and stays in the list.
        if (it->owner == id && !it->running) {
            it->routine.Reset();
            it = routines_.erase(it);
        } else {
            if (it->owner == id) it->cancelled = true;
            ++it;
        }
    }
    std::erase_if(timers_, [&](const Timer& t) { return t.owner == id; });
    components_[id.index].generation = 0;
    components_[id.index].component = nullptr;
    freeComponents_.push_back(id.index);
    orderDirty_ = true;
    ++structureVersion_;
    Entity& e = c.Owner();
    auto& list = e.components_;
    auto it = std::find_if(list.begin(), list.end(), [&](auto& p) { return p.get() == &c; });
    if (it != list.end()) {
        // Moved out before the erase, so the destructor runs once the list no longer holds the
        // component. After this block c is gone.
        auto doomed = std::move(*it);
        list.erase(it);
    }
}

void World::FreeEntity(Entity& e) {
    Handle id = e.id_;
    // FreeComponent takes the component out of the list, which ends the loop; starting at the back
    // avoids shifting the others.
    while (!e.components_.empty()) {
        Component& c = *e.components_.back();
        FreeComponent(c);
    }
    std::erase_if(timers_, [&](const Timer& t) { return t.target == id; });
    entities_[id.index].generation = 0;
    // Held until the end of the method, so the destructor runs after the slot and the count are
    // settled.
    auto doomed = std::move(entities_[id.index].entity);
    freeEntities_.push_back(id.index);
    --liveEntities_;
    orderDirty_ = true;
}

void World::CompactOrder() {
    if (!orderDirty_) return;
    std::erase_if(order_, [&](Handle h) { return !ResolveComponent(h); });
    std::erase_if(frameOrder_, [&](Handle h) { return !ResolveComponent(h); });
    std::erase_if(fixedOrder_, [&](Handle h) { return !ResolveComponent(h); });
    std::erase_if(rootOrder_, [&](Handle h) { return !Resolve(h); });
    for (auto& [type, index] : typeIndex_)
        std::erase_if(index->components, [&](Handle h) { return !ResolveComponent(h); });
    orderDirty_ = false;
}

// ---------------------------------------------------------------- world: queries

const std::vector<Handle>& World::TypeList(std::type_index type, TypeTest matches) const {
    // The first request for a type scans all components, and Register keeps the list up to date
    // from then on. It may still hold freed handles until CompactOrder runs, so callers must
    // resolve each one.
    auto [it, fresh] = typeIndex_.try_emplace(type);
    if (!fresh) return it->second->components;
    // A heap object keeps its address when the map grows, which the pointers in typeMembership_
    // rely on.
    it->second = std::make_unique<TypeIndex>();
    TypeIndex& index = *it->second;
    index.matches = matches;
    // The exact types seen so far learn of the new list through their next component.
    typeMembership_.clear();
    for (const Handle& h : order_)
        if (Component* c = ResolveComponent(h); c && matches(c)) index.components.push_back(h);
    return index.components;
}

// Returns the first active match in list order, or null; names need not be unique.
Entity* World::FindByName(std::string_view name) const {
    for (auto h : rootOrder_)
        if (Entity* e = Resolve(h); e && e->name_ == name && e->Active()) return e;
    return nullptr;
}

Entity* World::FindWithTag(std::string_view tag) const {
    for (auto h : rootOrder_)
        if (Entity* e = Resolve(h); e && e->tag_ == tag && e->Active()) return e;
    return nullptr;
}

std::vector<Entity*> World::FindAllWithTag(std::string_view tag) const {
    std::vector<Entity*> out;
    for (auto h : rootOrder_)
        if (Entity* e = Resolve(h); e && e->tag_ == tag && e->Active()) out.push_back(e);
    return out;
}

std::vector<Entity*> World::Roots() const {
    std::vector<Entity*> out;
    for (auto h : rootOrder_)
        if (Entity* e = Resolve(h); e && e->parent_.IsNull()) out.push_back(e);
    return out;
}

// Includes inactive entities, which the searches by name and tag pass over.
std::vector<Entity*> World::AllEntities() const {
    std::vector<Entity*> out;
    for (auto h : rootOrder_)
        if (Entity* e = Resolve(h)) out.push_back(e);
    return out;
}

}  // namespace engine
