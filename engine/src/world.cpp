#include "engine/world.hpp"

#include <cxxabi.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>

#include "engine/prefs.hpp"
#include "engine/random.hpp"

namespace engine {

namespace {

World* gCurrent = nullptr;
std::atomic<uint32_t> gGeneration{0};
std::atomic<double> gPostClock{0};

// Destruction calls can destroy more objects; this bounds a runaway chain.
constexpr int kMaxDestroyRounds = 64;

}  // namespace

// ---------------------------------------------------------------- wiring checks

void WiringCheck::Need(bool present, std::string_view field, std::string_view what) {
    if (present) return;
    errors_.push_back("scene '" + scene_ + "', object '" + entity_ + "': field '" + std::string(field) +
                      "' " + std::string(what));
}

// ---------------------------------------------------------------- coroutine glue

void BeginWait(RoutineWait& wait, WaitKind kind, double seconds) {
    World* w = World::Current();
    wait.kind = kind;
    wait.condition = nullptr;
    wait.task.reset();
    wait.frame = w ? w->Time().frame : 0;
    double now = 0;
    if (w) now = kind == WaitKind::Unscaled ? w->Time().unscaledTime : w->Time().time;
    wait.deadline = now + (std::isfinite(seconds) ? seconds : 1e300);
}

void Routine::promise_type::unhandled_exception() {
    try {
        throw;
    } catch (const TaskCancelled&) {
    } catch (const std::exception& error) {
        Log::Exception(std::string("timed sequence: ") + error.what());
    } catch (...) {
        Log::Exception("timed sequence: unknown exception");
    }
    finished = true;
}

void Fire::promise_type::unhandled_exception() {
    try {
        throw;
    } catch (const TaskCancelled&) {
    } catch (const std::exception& error) {
        Log::Exception(error.what());
    } catch (...) {
        Log::Exception("unknown exception in an asynchronous operation");
    }
}

bool OwnerAlive(Handle owner) {
    World* w = World::Current();
    return w && w->ResolveComponent(owner) != nullptr;
}

Handle OwnerOf(const Component* component) {
    return component ? component->Id() : Handle{};
}

// ---------------------------------------------------------------- component

World& Component::TheWorld() const {
    return owner_->TheWorld();
}

bool Component::IsLive() const {
    return enabled_ && created_ && !pendingDestroy_ && owner_ && owner_->Active();
}

void Component::SetEnabled(bool on) {
    if (enabled_ == on) return;
    enabled_ = on;
    ++owner_->world_->structureVersion_;
    if (!created_ || pendingDestroy_) return;
    World& w = TheWorld();
    if (on && owner_->Active() && !enableNotified_) {
        enableNotified_ = true;
        w.Guard(this, [&] { OnEnable(); });
    } else if (!on && enableNotified_) {
        enableNotified_ = false;
        w.Guard(this, [&] { OnDisable(); });
    }
}

std::string Component::TypeName() const {
    const char* mangled = typeid(*this).name();
    int status = 0;
    char* plain = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    std::string name = status == 0 && plain ? plain : mangled;
    std::free(plain);
    // Drop namespaces: logs name the type as the game knows it.
    if (auto pos = name.rfind("::"); pos != std::string::npos) name = name.substr(pos + 2);
    return name;
}

RoutineId Component::StartRoutine(Routine routine, StartMode mode) {
    return TheWorld().StartRoutine(*this, std::move(routine), mode);
}
void Component::StopRoutine(RoutineId id) {
    TheWorld().StopRoutine(id);
}
void Component::StopAllRoutines() {
    TheWorld().StopRoutines(*this);
}
bool Component::RoutineRunning(RoutineId id) const {
    return TheWorld().RoutineRunning(id);
}
void Component::Schedule(std::string name, float delay, std::function<void()> call) {
    TheWorld().Schedule(*this, std::move(name), delay, std::move(call));
}
void Component::CancelScheduled(std::string_view name) {
    TheWorld().CancelScheduled(*this, name);
}
bool Component::IsScheduled(std::string_view name) const {
    return TheWorld().IsScheduled(*this, name);
}

// ---------------------------------------------------------------- entity

void Entity::SetLayer(int layer) {
    if (layer < 0 || layer > 31) {
        Log::Warning("layer " + std::to_string(layer) + " for '" + name_ + "' is outside 0..31; kept " +
                     std::to_string(layer_));
        return;
    }
    layer_ = layer;
}

void Entity::RefreshActive() {
    const Entity* p = Parent();
    bool now = activeSelf_ && (!p || p->activeInHierarchy_);
    if (now == activeInHierarchy_) return;  // the subtree below already agrees
    activeInHierarchy_ = now;
    for (auto h : children_)
        if (Entity* child = world_->Resolve(h)) child->RefreshActive();
}

void Entity::SetActive(bool on) {
    if (activeSelf_ == on) return;
    bool was = Active();
    activeSelf_ = on;
    RefreshActive();
    world_->ActivationChanged(*this, was);
}

void Entity::KeepAcrossLoads() {
    if (!parent_.IsNull()) SetParent(nullptr, true);
    kept_ = true;
}

Entity* Entity::Parent() const {
    return parent_.IsNull() ? nullptr : world_->Resolve(parent_);
}

std::vector<Entity*> Entity::Children() const {
    std::vector<Entity*> out;
    out.reserve(children_.size());
    for (auto h : children_)
        if (auto* e = world_->Resolve(h)) out.push_back(e);
    return out;
}

Entity* Entity::Child(std::string_view name) const {
    for (auto h : children_)
        if (auto* e = world_->Resolve(h); e && e->name_ == name) return e;
    return nullptr;
}

Entity* Entity::ChildAt(size_t i) const {
    return i < children_.size() ? world_->Resolve(children_[i]) : nullptr;
}

void Entity::SetParent(Entity* parent, bool keepWorldPose) {
    if (parent == Parent()) return;
    for (Entity* p = parent; p; p = p->Parent()) {
        if (p == this) {
            Log::Warning("'" + name_ + "' cannot become a child of its own descendant");
            return;
        }
    }
    Vec3 worldPos = Position();
    float worldRot = Rotation();
    Vec3 worldScale = LossyScale();
    bool wasActive = Active();
    if (Entity* old = Parent()) {
        auto& siblings = old->children_;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), id_), siblings.end());
    }
    parent_ = parent ? parent->id_ : Handle{};
    ++world_->structureVersion_;
    if (parent) {
        parent->children_.push_back(id_);
        kept_ = false;
    }
    RefreshActive();
    if (keepWorldPose) {
        SetPosition(worldPos);
        SetRotation(worldRot);
        Vec3 ps = parent ? parent->LossyScale() : Vec3{1, 1, 1};
        auto safeDiv = [](float a, float b) { return b == 0 ? a : a / b; };
        SetLocalScale(
            {safeDiv(worldScale.x, ps.x), safeDiv(worldScale.y, ps.y), safeDiv(worldScale.z, ps.z)});
    }
    if (wasActive != Active()) world_->ActivationChanged(*this, wasActive);
}

Vec3 Entity::Position() const {
    const Entity* p = Parent();
    if (!p) return localPosition_;
    Vec3 ps = p->LossyScale();
    Vec2 offset = Rotate({localPosition_.x * ps.x, localPosition_.y * ps.y}, p->Rotation());
    Vec3 pp = p->Position();
    return {pp.x + offset.x, pp.y + offset.y, pp.z + localPosition_.z * ps.z};
}

void Entity::SetPosition(Vec3 world) {
    const Entity* p = Parent();
    if (!p) {
        SetLocalPosition(world);
        return;
    }
    Vec2 local = p->InverseTransformPoint(world.Xy());
    Vec3 ps = p->LossyScale();
    float z = ps.z == 0 ? 0 : (world.z - p->Position().z) / ps.z;
    SetLocalPosition({local.x, local.y, z});
}

float Entity::Rotation() const {
    const Entity* p = Parent();
    return p ? p->Rotation() + localRotation_ : localRotation_;
}

void Entity::SetRotation(float degrees) {
    const Entity* p = Parent();
    SetLocalRotation(p ? degrees - p->Rotation() : degrees);
}

uint64_t Entity::PoseVersion() const {
    uint64_t sum = poseChanges_;  // each term only grows, so the sum changes whenever one does
    for (const Entity* p = Parent(); p; p = p->Parent()) sum += p->poseChanges_;
    return sum;
}

Vec3 Entity::LossyScale() const {
    const Entity* p = Parent();
    if (!p) return localScale_;
    Vec3 ps = p->LossyScale();
    return {ps.x * localScale_.x, ps.y * localScale_.y, ps.z * localScale_.z};
}

Vec2 Entity::TransformPoint(Vec2 local) const {
    Vec3 s = LossyScale();
    Vec2 r = Rotate({local.x * s.x, local.y * s.y}, Rotation());
    Vec3 p = Position();
    return {p.x + r.x, p.y + r.y};
}

Vec2 Entity::InverseTransformPoint(Vec2 world) const {
    Vec3 p = Position();
    Vec2 r = Rotate({world.x - p.x, world.y - p.y}, -Rotation());
    Vec3 s = LossyScale();
    return {s.x == 0 ? 0 : r.x / s.x, s.y == 0 ? 0 : r.y / s.y};
}

Component& Entity::Attach(std::unique_ptr<Component> c) {
    c->owner_ = this;
    Component& ref = *c;
    components_.push_back(std::move(c));
    world_->Register(ref);
    return ref;
}

// ---------------------------------------------------------------- world: lifetime

World::World(WorldConfig config) : config_(std::move(config)) {
    if (gCurrent) throw std::logic_error("only one world may exist at a time");
    gCurrent = this;
    gPostClock = 0;
    random_ = std::make_unique<Random>(config_.seed);
}

World::~World() {
    // Sequences first: their frames may refer to components.
    for (auto& r : routines_) r.routine.Reset();
    routines_.clear();
    timers_.clear();
    for (auto* root : Roots()) Destroy(root);
    ApplyDestructions();
    // Services may hold engine objects; they go before the store saves its last state.
    services_.clear();
    if (prefs_) prefs_->Save();
    {
        std::lock_guard lock(postMutex_);
        posts_.clear();
    }
    gCurrent = nullptr;
}

World* World::Current() {
    return gCurrent;
}

World& World::Get() {
    if (!gCurrent) throw std::logic_error("no world exists");
    return *gCurrent;
}

Prefs& World::Preferences() {
    if (!prefs_) {
        if (config_.dataDir.empty())
            prefs_ = Prefs::InMemory();
        else
            prefs_ = Prefs::Open(std::filesystem::path(config_.dataDir) / "prefs.db");
        // The Saves of one frame reach the writer together, as one commit.
        prefs_->SetBatching([this](std::function<void()> handOver) { Post(std::move(handOver)); });
    }
    return *prefs_;
}

Random& World::Rng() {
    return *random_;
}

uint32_t World::NextGeneration() {
    uint32_t g = ++gGeneration;
    if (g == 0) g = ++gGeneration;  // 0 is the null handle
    return g;
}

// ---------------------------------------------------------------- world: objects

namespace {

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
    Entity& e = *slot.entity;
    e.id_ = {index, slot.generation};
    e.name_ = std::move(name);
    e.serial_ = nextSerial_++;
    rootOrder_.push_back(e.id_);
    ++liveEntities_;
    if (parent) e.SetParent(parent, false);
    return e;
}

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
    auto [it, fresh] = typeMembership_.try_emplace(std::type_index(typeid(c)));
    if (fresh)
        for (auto& [type, index] : typeIndex_)
            if (index->matches(&c)) it->second.push_back(index.get());
    for (TypeIndex* index : it->second) index->components.push_back(c.id_);
}

void World::AfterAttach(Component& c) {
    if (building_ > 0) {
        pendingAwaken_.push_back(c.id_);
    } else if (c.Owner().Active() && !c.Owner().PendingDestroy()) {
        Awaken(c);
    }
}

void World::Awaken(Component& c) {
    if (c.created_) return;
    c.created_ = true;
    Handle id = c.id_;
    Guard(&c, [&] { c.OnCreate(); });
    if (!ResolveComponent(id)) return;
    if (c.enabled_ && !c.pendingDestroy_ && c.Owner().Active() && !c.enableNotified_) {
        c.enableNotified_ = true;
        Guard(&c, [&] { c.OnEnable(); });
    }
    pendingStart_.push_back(id);
}

void World::AwakenPending() {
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

void World::NotifyEnable(Entity& e) {
    if (!e.activeSelf_ || e.pendingDestroy_) return;
    Handle eid = e.id_;
    // Components may be added or removed by the calls: walk by handle.
    std::vector<Handle> handles;
    for (auto& c : e.components_) handles.push_back(c->id_);
    for (auto h : handles) {
        Component* c = ResolveComponent(h);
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
    if (!c.enableNotified_) return;
    c.enableNotified_ = false;
    Guard(&c, [&] { c.OnDisable(); });
}

void World::Destroy(Entity* entity) {
    if (!entity || entity->pendingDestroy_) return;
    std::vector<Entity*> subtree;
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
    t.due = clock_.time + std::max(0.0f, seconds);
    t.frame = clock_.frame;
    Handle target = entity->id_;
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
    // Disable calls for the whole tree first, then destroy calls, then the memory goes.
    for (auto id : ids) {
        Entity* e = Resolve(id);
        if (!e) continue;
        std::vector<Handle> hs;
        for (auto& c : e->components_) hs.push_back(c->id_);
        for (auto h : hs)
            if (Component* c = ResolveComponent(h)) {
                StopRoutines(*c);
                DisableComponent(*c);
            }
    }
    for (auto id : ids) {
        Entity* e = Resolve(id);
        if (!e) continue;
        std::vector<Handle> hs;
        for (auto& c : e->components_) hs.push_back(c->id_);
        for (auto h : hs)
            if (Component* c = ResolveComponent(h); c && c->created_) Guard(c, [&] { c->OnDestroy(); });
    }
    if (Entity* r = Resolve(ids.front())) {
        if (Entity* parent = r->Parent()) {
            auto& siblings = parent->children_;
            siblings.erase(std::remove(siblings.begin(), siblings.end(), r->id_), siblings.end());
        }
    }
    for (auto it = ids.rbegin(); it != ids.rend(); ++it)
        if (Entity* e = Resolve(*it)) FreeEntity(*e);
}

void World::FreeComponent(Component& c) {
    Handle id = c.id_;
    for (auto it = routines_.begin(); it != routines_.end();) {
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
        auto doomed = std::move(*it);
        list.erase(it);
    }
}

void World::FreeEntity(Entity& e) {
    Handle id = e.id_;
    while (!e.components_.empty()) {
        Component& c = *e.components_.back();
        FreeComponent(c);
    }
    std::erase_if(timers_, [&](const Timer& t) { return t.target == id; });
    entities_[id.index].generation = 0;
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
    auto [it, fresh] = typeIndex_.try_emplace(type);
    if (!fresh) return it->second->components;
    it->second = std::make_unique<TypeIndex>();
    TypeIndex& index = *it->second;
    index.matches = matches;
    // The exact types seen so far learn of the new list through their next component.
    typeMembership_.clear();
    for (const Handle& h : order_)
        if (Component* c = ResolveComponent(h); c && matches(c)) index.components.push_back(h);
    return index.components;
}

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

std::vector<Entity*> World::AllEntities() const {
    std::vector<Entity*> out;
    for (auto h : rootOrder_)
        if (Entity* e = Resolve(h)) out.push_back(e);
    return out;
}

// ---------------------------------------------------------------- world: templates and scenes

void World::AddTemplate(std::string name, TemplateBuilder build) {
    templates_[std::move(name)] = std::move(build);
}

bool World::HasTemplate(std::string_view name) const {
    return templates_.count(std::string(name)) > 0;
}

Entity& World::Instantiate(std::string_view name, Entity* parent) {
    Entity& e =
        Instantiate(name, parent ? parent->Position() : Vec3{}, parent ? parent->Rotation() : 0, parent);
    return e;
}

Entity& World::Instantiate(std::string_view name, Vec3 position, float rotation, Entity* parent) {
    auto it = templates_.find(std::string(name));
    if (it == templates_.end()) throw SceneError("template '" + std::string(name) + "' does not exist");
    ++building_;
    Entity& root = Create(std::string(name));
    size_t firstNew = pendingAwaken_.size();
    try {
        it->second(*this, root);
    } catch (...) {
        --building_;
        Destroy(&root);
        throw;
    }
    root.SetName(std::string(name) + "(Clone)");
    if (parent) root.SetParent(parent, false);
    root.SetPosition(position);
    root.SetRotation(rotation);
    --building_;
    // Check the template's wiring once per template name.
    if (std::find(checkedTemplates_.begin(), checkedTemplates_.end(), name) == checkedTemplates_.end()) {
        checkedTemplates_.push_back(std::string(name));
        std::vector<Handle> created(pendingAwaken_.begin() + long(firstNew), pendingAwaken_.end());
        CheckSceneWiring(created);
    }
    if (building_ == 0) AwakenPending();
    return root;
}

int World::AddScene(std::string name, SceneBuilder build, SceneCheck check) {
    scenes_.push_back({std::move(name), std::move(build), std::move(check)});
    return int(scenes_.size()) - 1;
}

std::string World::SceneName(int index) const {
    return index >= 0 && index < int(scenes_.size()) ? scenes_[index].name : std::string();
}

int World::SceneIndex(std::string_view name) const {
    for (size_t i = 0; i < scenes_.size(); ++i)
        if (scenes_[i].name == name) return int(i);
    return -1;
}

void World::LoadScene(std::string_view name) {
    int index = SceneIndex(name);
    if (index < 0) {
        Log::Error("scene '" + std::string(name) + "' is not in the build list; nothing loaded");
        return;
    }
    pendingScene_ = index;
}

void World::LoadScene(int index) {
    if (index < 0 || index >= int(scenes_.size())) {
        Log::Error("scene index " + std::to_string(index) + " is not in the build list; nothing loaded");
        return;
    }
    pendingScene_ = index;
}

void World::LoadSceneNow(std::string_view name) {
    int index = SceneIndex(name);
    if (index < 0) throw SceneError("scene '" + std::string(name) + "' is not in the build list");
    std::string refused = CheckScene(index);
    if (!refused.empty()) throw SceneError("scene '" + std::string(name) + "': " + refused);
    PerformLoad(index);
}

std::string World::CheckScene(int index) {
    const SceneCheck& check = scenes_[index].check;
    if (!check) return "";
    try {
        check(*this);
    } catch (const std::exception& error) {
        return error.what();
    }
    return "";
}

void World::PerformRequestedLoad(int index) {
    pendingScene_ = -1;
    const std::string name = scenes_[index].name;
    if (std::string refused = CheckScene(index); !refused.empty()) {
        Log::Error("scene '" + name + "' was not loaded, '" + activeScene_ + "' stays: " + refused);
        lastRefusal_ = LoadRefusal{name, refused, clock_.unscaledTime};
        return;
    }
    const int previous = activeSceneIndex_;
    PerformLoad(index);
    if (sceneErrors_.empty() || previous < 0 || previous == index) return;
    // Half a scene cannot be played: take it down and build the one it replaced again.
    const std::string error = sceneErrors_.front();
    Log::Error("scene '" + name + "' could not be built; back to '" + scenes_[previous].name + "'");
    PerformLoad(previous);
    lastRefusal_ = LoadRefusal{name, error, clock_.unscaledTime};
}

void World::PerformLoad(int index) {
    pendingScene_ = -1;
    for (Entity* root : Roots())
        if (!root->kept_) Destroy(root);
    ApplyDestructions();
    CompactOrder();
    activeScene_ = scenes_[index].name;
    activeSceneIndex_ = index;
    sceneErrors_.clear();
    size_t firstNew = pendingAwaken_.size();
    ++building_;
    try {
        scenes_[index].build(*this);
    } catch (const std::exception& error) {
        sceneErrors_.push_back("scene '" + activeScene_ + "': " + error.what());
        Log::Error(sceneErrors_.back());
    }
    --building_;
    std::vector<Handle> created(pendingAwaken_.begin() + long(firstNew), pendingAwaken_.end());
    CheckSceneWiring(created);
    AwakenPending();
    ForEachService([&](Service& s) { s.SceneLoaded(); });
}

void World::CheckSceneWiring(const std::vector<Handle>& created) {
    for (auto h : created) {
        Component* c = ResolveComponent(h);
        if (!c) continue;
        WiringCheck check(activeScene_, c->Owner().Name());
        c->CheckWiring(check);
        for (auto& error : check.Errors()) {
            sceneErrors_.push_back(error);
            Log::Error(error);
        }
    }
}

// ---------------------------------------------------------------- world: time and frame

// Hooks may create services (World::Use), so walk by index over the list as it grows.
// A service that throws is logged like a component; the frame goes on.
template <class F>
void World::ForEachService(F&& f) {
    for (size_t i = 0; i < services_.size(); ++i) Guard(nullptr, [&] { f(*services_[i].second); });
}

void World::SetScreenSize(Vec2 size) {
    if (!(size.x >= 1 && size.y >= 1)) return;  // a minimised window reports 0; keep the last size
    screenSize_ = size;
}

void World::SetTimeScale(float scale) {
    if (!std::isfinite(scale) || scale < 0) {
        Log::Warning("time scale must be a finite number of at least 0; unchanged");
        return;
    }
    clock_.timeScale = scale;
}

void World::RunFrame(float realFrameTime) {
    if (!std::isfinite(realFrameTime) || realFrameTime < 0) realFrameTime = 0;
    realFrameTime = std::min(realFrameTime, clock_.maxFrameTime);
    ++clock_.frame;
    clock_.unscaledDelta = realFrameTime;
    clock_.unscaledTime += realFrameTime;
    gPostClock = clock_.unscaledTime;
    if (suspended_) return SuspendedFrame();
    // Until the start calls are done the scaled clocks are provisional: a scale set by a start call
    // decides this frame's, so a game that opens paused loses no time to its first frame.
    const double before = clock_.time;
    AdvanceScaledClock(before, realFrameTime);

    ForEachService([&](Service& s) { s.BeginFrame(); });  // 1
    StartPending();                                       // 2
    AdvanceScaledClock(before, realFrameTime);            // settled: one value for the rest of the frame
    FixedSteps();                                         // 3
    Updates();                                            // 4
    RunTimers();                                          // 5
    RunRoutines(false);
    RunPosts();
    ForEachService([&](Service& s) { s.RouteTaps(); });  // 6
    ForEachService([&](Service& s) { s.Draw(); });       // 7
    RunRoutines(true);                                   // 8
    ApplyDestructions();
    if (pendingScene_ >= 0) PerformRequestedLoad(pendingScene_);
    ForEachService([&](Service& s) { s.EndFrame(); });
    CompactOrder();
}

void World::SuspendedFrame() {
    clock_.delta = 0;
    ForEachService([&](Service& s) { s.BeginFrame(); });
    RunPosts();
    ForEachService([&](Service& s) { s.RouteTaps(); });
    ForEachService([&](Service& s) { s.Draw(); });
    ApplyDestructions();
    if (pendingScene_ >= 0) PerformRequestedLoad(pendingScene_);
    ForEachService([&](Service& s) { s.EndFrame(); });
    CompactOrder();
}

void World::AdvanceScaledClock(double before, float realFrameTime) {
    clock_.delta = realFrameTime * clock_.timeScale;
    clock_.time = before + clock_.delta;
}

void World::StartPending() {
    auto batch = std::exchange(pendingStart_, {});
    std::vector<Handle> later;
    for (auto h : batch) {
        Component* c = ResolveComponent(h);
        if (!c || c->started_ || c->pendingDestroy_) continue;
        if (!c->IsLive()) {
            later.push_back(h);
            continue;
        }
        c->started_ = true;
        Guard(c, [&] { c->OnStart(); });
    }
    pendingStart_.insert(pendingStart_.begin(), later.begin(), later.end());
}

void World::FixedSteps() {
    accumulator_ += clock_.delta;
    const double step = clock_.fixedStep;
    // A small tolerance keeps 0.02 from losing a step to rounding.
    while (step > 0 && accumulator_ + 1e-7 >= step) {
        accumulator_ -= step;
        float saved = clock_.delta;
        clock_.delta = clock_.fixedStep;
        clock_.inFixedStep = true;
        size_t n = fixedOrder_.size();
        for (size_t i = 0; i < n; ++i) {
            Component* c = ResolveComponent(fixedOrder_[i]);
            if (c && c->started_ && c->IsLive()) Guard(c, [&] { c->OnFixedStep(); });
        }
        ForEachService([&](Service& s) { s.AfterFixedStep(clock_.fixedStep); });
        clock_.inFixedStep = false;
        clock_.delta = saved;
    }
}

void World::Updates() {
    size_t n = frameOrder_.size();
    for (size_t i = 0; i < n; ++i) {
        Component* c = ResolveComponent(frameOrder_[i]);
        if (c && c->started_ && c->IsLive()) Guard(c, [&] { c->OnFrame(); });
    }
}

void World::Pause(bool paused) {
    size_t n = order_.size();
    for (size_t i = 0; i < n; ++i) {
        Component* c = ResolveComponent(order_[i]);
        if (c && c->created_ && c->Owner().Active()) Guard(c, [&] { c->OnPause(paused); });
    }
    ForEachService([&](Service& s) { s.Paused(paused); });
    // A paused application may be ended without another frame: the pause saves go to the writer now.
    if (prefs_) prefs_->Flush();
}

void World::Quit() {
    size_t n = order_.size();
    for (size_t i = 0; i < n; ++i) {
        Component* c = ResolveComponent(order_[i]);
        if (c && c->created_ && c->Owner().Active()) Guard(c, [&] { c->OnQuit(); });
    }
    ForEachService([&](Service& s) { s.Quitting(); });
    Preferences().Save();
    Preferences().FinishWrites();
    quitRequested_ = true;
}

// ---------------------------------------------------------------- world: scheduled calls

void World::Schedule(Component& owner, std::string name, float delay, std::function<void()> call) {
    Timer t;
    t.id = nextTimerId_++;
    t.owner = owner.id_;
    t.name = std::move(name);
    t.due = clock_.time + (std::isfinite(delay) ? std::max(0.0f, delay) : 1e30f);
    t.frame = clock_.frame;
    t.call = std::move(call);
    timers_.push_back(std::move(t));
}

void World::CancelScheduled(const Component& owner, std::string_view name) {
    for (auto& t : timers_)
        if (t.owner == owner.id_ && t.name == name) t.cancelled = true;
}

bool World::IsScheduled(const Component& owner, std::string_view name) const {
    for (auto& t : timers_)
        if (t.owner == owner.id_ && t.name == name && !t.cancelled) return true;
    return false;
}

void World::RunTimers() {
    std::vector<std::pair<double, uint64_t>> due;
    for (auto& t : timers_)
        if (!t.cancelled && t.frame < clock_.frame && clock_.time >= t.due) due.push_back({t.due, t.id});
    std::sort(due.begin(), due.end());
    for (auto& [when, id] : due) {
        auto it = std::find_if(timers_.begin(), timers_.end(), [&](const Timer& t) { return t.id == id; });
        if (it == timers_.end() || it->cancelled) continue;
        Handle owner = it->owner;
        auto call = std::move(it->call);
        timers_.erase(it);
        Component* c = owner.IsNull() ? nullptr : ResolveComponent(owner);
        if (!owner.IsNull() && (!c || c->pendingDestroy_)) continue;
        Guard(c, [&] { call(); });
    }
    std::erase_if(timers_, [](const Timer& t) { return t.cancelled; });
}

// ---------------------------------------------------------------- world: sequences

RoutineId World::StartRoutine(Component& owner, Routine routine, StartMode mode) {
    if (!routine.Valid()) return 0;
    if (owner.pendingDestroy_ || !owner.Owner().Active()) {
        Log::Warning("a timed sequence cannot start on inactive or destroyed '" + owner.Owner().Name() + "'");
        return 0;
    }
    RoutineSlot slot;
    slot.id = nextRoutineId_++;
    slot.owner = owner.id_;
    slot.routine = std::move(routine);
    RoutineId id = slot.id;
    routines_.push_back(std::move(slot));
    if (mode == StartMode::Now) {
        size_t i = routines_.size() - 1;
        routines_[i].running = true;
        routines_[i].routine.Resume();
        // Find it again: the body may have started other sequences.
        for (auto& s : routines_)
            if (s.id == id) {
                s.running = false;
                if (s.routine.Finished()) s.cancelled = true;
            }
    }
    return id;
}

void World::StopRoutine(RoutineId id) {
    for (auto& s : routines_)
        if (s.id == id) s.cancelled = true;
}

void World::StopRoutines(const Component& owner) {
    for (auto& s : routines_)
        if (s.owner == owner.id_) s.cancelled = true;
}

bool World::RoutineRunning(RoutineId id) const {
    for (auto& s : routines_)
        if (s.id == id) return !s.cancelled && !s.routine.Finished();
    return false;
}

size_t World::RoutineCount() const {
    size_t n = 0;
    for (auto& s : routines_)
        if (!s.cancelled && !s.routine.Finished()) ++n;
    return n;
}

bool World::RoutineReady(const RoutineSlot& s, bool endOfFrame) const {
    auto& routine = const_cast<Routine&>(s.routine);
    const RoutineWait& w = routine.Promise().wait;
    if (w.kind == WaitKind::EndOfFrame) return endOfFrame;
    if (endOfFrame) return false;
    switch (w.kind) {
        case WaitKind::Start:
            return true;
        case WaitKind::NextFrame:
            return clock_.frame > w.frame;
        case WaitKind::Scaled:
            return clock_.frame > w.frame && clock_.time >= w.deadline;
        case WaitKind::Unscaled:
            return clock_.frame > w.frame && clock_.unscaledTime >= w.deadline;
        case WaitKind::Condition: {
            if (clock_.frame <= w.frame || !w.condition) return false;
            bool ok = false;
            const_cast<World*>(this)->Guard(ResolveComponent(s.owner), [&] { ok = w.condition(); });
            return ok;
        }
        case WaitKind::Task:
            return !w.task || w.task->done;
        case WaitKind::EndOfFrame:
            return false;
    }
    return false;
}

void World::RunRoutines(bool endOfFrame) {
    size_t n = routines_.size();
    for (size_t i = 0; i < n && i < routines_.size(); ++i) {
        if (routines_[i].cancelled || routines_[i].routine.Finished()) continue;
        Component* owner = ResolveComponent(routines_[i].owner);
        if (!owner || owner->pendingDestroy_) continue;
        if (!RoutineReady(routines_[i], endOfFrame)) continue;
        routines_[i].running = true;
        routines_[i].routine.Resume();
        routines_[i].running = false;
        if (routines_[i].routine.Finished()) routines_[i].cancelled = true;
    }
    for (auto it = routines_.begin(); it != routines_.end();) {
        if (it->cancelled && !it->running) {
            it->routine.Reset();
            it = routines_.erase(it);
        } else {
            ++it;
        }
    }
}

// ---------------------------------------------------------------- world: dispatcher

void World::Post(std::function<void()> call, double delaySeconds) {
    std::lock_guard lock(postMutex_);
    Post_ p;
    p.due = gPostClock.load() + (std::isfinite(delaySeconds) ? std::max(0.0, delaySeconds) : 1e300);
    p.seq = nextPostSeq_++;
    p.call = std::move(call);
    posts_.push_back(std::move(p));
}

size_t World::PendingPosts() const {
    std::lock_guard lock(postMutex_);
    return posts_.size();
}

void World::RunPosts() {
    std::vector<Post_> due;
    {
        std::lock_guard lock(postMutex_);
        uint64_t limit = nextPostSeq_;  // posts made while running wait for the next frame
        for (auto it = posts_.begin(); it != posts_.end();) {
            if (it->due <= clock_.unscaledTime && it->seq < limit) {
                due.push_back(std::move(*it));
                it = posts_.erase(it);
            } else {
                ++it;
            }
        }
    }
    std::sort(due.begin(), due.end(),
              [](const Post_& a, const Post_& b) { return a.due != b.due ? a.due < b.due : a.seq < b.seq; });
    for (auto& p : due) Guard(nullptr, [&] { p.call(); });
}

}  // namespace engine
