/*
 * Finds overlaps between colliders with Box2D, turns them into trigger enter, stay and exit calls,
 * and answers point and circle queries. Enabling a collider registers a record with its own Box2D
 * body, and disabling it removes the record and ends its contacts at once. After each fixed step
 * the records are synced with their objects, Box2D pairs the fixtures if dirty_ is set, and the
 * result is compared with the known contacts to decide which calls to deliver. The contacts live
 * in both contacts_ (by key) and ranked_ (in delivery order), which must hold the same pairs
 * whenever a component is called. Queries skip the Box2D world and test shapes built from the
 * current transforms.
 */
#include "engine/physics.hpp"

#include <box2d/box2d.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <tuple>

#include "engine/input.hpp"
#include "engine/pointer.hpp"
#include "engine/sprite.hpp"

namespace engine {

namespace {

static_assert(sizeof(uintptr_t) >= sizeof(uint64_t), "fixture user data must hold a packed handle");

// Shapes thinner than this have no area to overlap with.
constexpr float kMinExtent = 1e-5f;

// Reads back the collider handle that RebuildFixture packed into the fixture's user data.
Handle HandleOf(b2Fixture* f) {
    return Handle::Unpack(uint64_t(f->GetUserData().pointer));
}

b2Vec2 ToB2(Vec2 v) {
    return {v.x, v.y};
}

b2Transform PoseOf(Vec2 position, float degrees) {
    return b2Transform(ToB2(position), b2Rot(degrees * kDegToRad));
}

Vec2 ScaleOf(const Entity& e) {
    Vec3 s = e.LossyScale();
    return {s.x, s.y};
}

// Sync compares this value to notice a resized collider. A circle puts its radius in x and leaves
// y at 0. The casts are unchecked and rely on Register having set the kind from the real type.
template <class Kind>
Vec2 ExtentOf(const Collider& c, Kind kind) {
    switch (kind) {
        case Kind::Box:
            return static_cast<const BoxCollider&>(c).size;
        case Kind::Circle:
            return {static_cast<const CircleCollider&>(c).radius, 0};
        case Kind::None:
            break;
    }
    return {};
}

// A collider's outline in its object's frame (position and rotation; the scale is baked in).
struct LocalShape {
    b2PolygonShape box;
    b2CircleShape circle;
    // Points at box or circle inside this same object, so a copy would still refer to the
    // original.
    const b2Shape* shape = nullptr;
};

bool BuildShape(const Collider& c, Vec2 scale, LocalShape& out) {
    Vec2 center{c.offset.x * scale.x, c.offset.y * scale.y};
    if (!std::isfinite(center.x) || !std::isfinite(center.y)) return false;
    if (auto* box = dynamic_cast<const BoxCollider*>(&c)) {
        // A mirrored object has a negative scale, so the absolute value is taken: size 2 at scale
        // -3 gives a half-width of 3.
        float hx = std::abs(box->size.x * scale.x) * 0.5f;
        float hy = std::abs(box->size.y * scale.y) * 0.5f;
        // The negated comparison also rejects NaN, for which every ordering test is false.
        if (!(hx > kMinExtent && hy > kMinExtent) || !std::isfinite(hx) || !std::isfinite(hy)) return false;
        out.box.SetAsBox(hx, hy, ToB2(center), 0);
        out.shape = &out.box;
        return true;
    }
    if (auto* circle = dynamic_cast<const CircleCollider*>(&c)) {
        // A circle cannot stretch, so the larger axis wins: radius 0.5 under scale (2, -3) becomes
        // 1.5.
        float r = circle->radius * std::max(std::abs(scale.x), std::abs(scale.y));
        if (!(r > kMinExtent) || !std::isfinite(r)) return false;
        out.circle.m_p = ToB2(center);
        out.circle.m_radius = r;
        out.shape = &out.circle;
        return true;
    }
    return false;
}

// The enabled Body on the object or its nearest ancestor that has one.
Body* MoverOf(const Entity& e) {
    // A Body that is disabled or about to be destroyed does not stop the walk, so one further up
    // can take over.
    for (const Entity* p = &e; p; p = p->Parent())
        for (auto& c : p->Components())
            if (auto* b = dynamic_cast<Body*>(c.get()); b && b->Enabled() && !b->PendingDestroy()) return b;
    return nullptr;
}

bool ValidLayer(int layer) {
    return layer >= 0 && layer < kLayerCount;
}

bool HasLiveTapHandler(const Entity& e) {
    for (auto& c : e.Components())
        if (c->IsLive() && dynamic_cast<TapHandler*>(c.get())) return true;
    return false;
}

}  // namespace

// ---------------------------------------------------------------- colliders

void Collider::OnEnable() {
    TheWorld().Use<Physics>().Register(*this);
}

void Collider::OnDisable() {
    if (Physics* physics = TheWorld().Find<Physics>()) physics->Unregister(*this);
}

// ---------------------------------------------------------------- layer filter

// Box2D asks this before it pairs two fixtures, so it makes contacts only for pairs a trigger call could
// report: one side a trigger, layers that collide (the layer rides in the filter's group index), and not
// two colliders moved by the same Body. Flipping a trigger flag re-runs it for that fixture.
class Physics::LayerFilter : public b2ContactFilter {
public:
    explicit LayerFilter(const Physics& physics) : physics_(physics) {}

    // This replaces Box2D's default rule, in which the sign of the group index decides; here the
    // index is just a layer number. The trigger flag and mover come from the records, so those
    // must be up to date before contacts are updated.
    bool ShouldCollide(b2Fixture* a, b2Fixture* b) override {
        if (!physics_.LayersCollide(a->GetFilterData().groupIndex, b->GetFilterData().groupIndex))
            return false;
        const Record* ra = physics_.FindRecord(HandleOf(a));
        const Record* rb = physics_.FindRecord(HandleOf(b));
        if (!ra || !rb || (!ra->trigger && !rb->trigger)) return false;
        // Two colliders without a Body both have a null mover, which must not count as sharing
        // one.
        return ra->mover.IsNull() || ra->mover != rb->mover;
    }

private:
    const Physics& physics_;
};

// ---------------------------------------------------------------- service

Physics::Physics(World& world) : world_(world) {
    std::fill(std::begin(collides_), std::end(collides_), kAllLayers);
    filter_ = std::make_unique<LayerFilter>(*this);
    b2world_ = std::make_unique<b2World>(b2Vec2(0, 0));
    // Box2D keeps only the raw pointer, so filter_ has to stay alive as long as b2world_ uses it.
    b2world_->SetContactFilter(filter_.get());
    // Box2D skips contact updates for pairs with no awake moving body, so bodies must not fall
    // asleep.
    b2world_->SetAllowSleeping(false);
    world.Use<Input>().AddPicker(0, [this](Vec2, Vec2 point) { return PickTappable(point); });
}

Physics::~Physics() {
    // The world is going away: drop Box2D without calling anyone.
    records_.clear();
    contacts_.clear();
    ranked_.clear();
    b2world_.reset();
}

void Physics::SetLayersCollide(int a, int b, bool collide) {
    if (!ValidLayer(a) || !ValidLayer(b)) {
        Log::Warning("layers " + std::to_string(a) + " and " + std::to_string(b) + " are not both in 0..31");
        return;
    }
    if (LayersCollide(a, b) == collide) return;
    // Both rows are updated to keep the table symmetric: for layers 2 and 5, bit 5 of row 2 and
    // bit 2 of row 5 change together.
    if (collide) {
        collides_[a] |= 1u << b;
        collides_[b] |= 1u << a;
    } else {
        collides_[a] &= ~(1u << b);
        collides_[b] &= ~(1u << a);
    }
    // Rebuilt fixtures are paired afresh under the new rule at the next step.
    for (auto& [id, record] : records_)
        if (auto* c = dynamic_cast<Collider*>(world_.ResolveComponent(id))) RebuildFixture(record, *c);
}

bool Physics::LayersCollide(int a, int b) const {
    if (!ValidLayer(a) || !ValidLayer(b)) return false;
    return (collides_[a] >> b) & 1u;
}

Physics::Record* Physics::FindRecord(Handle collider) {
    auto it = records_.find(collider);
    return it == records_.end() ? nullptr : &it->second;
}

const Physics::Record* Physics::FindRecord(Handle collider) const {
    auto it = records_.find(collider);
    return it == records_.end() ? nullptr : &it->second;
}

void Physics::Register(Collider& collider) {
    // A second call for the same collider is harmless and keeps the existing record.
    if (records_.count(collider.Id())) return;
    Record record;
    record.collider = collider.Id();
    const auto& siblings = collider.Owner().Components();
    auto at = std::find_if(siblings.begin(), siblings.end(), [&](auto& c) { return c.get() == &collider; });
    // The order is the owner's serial, then the component's index on it: the second component of
    // the object with serial 7 gets {7, 1}. It is set once here and later decides side A of a pair
    // and the sequence of calls.
    record.order = {collider.Owner().Serial(), size_t(at - siblings.begin())};
    if (dynamic_cast<BoxCollider*>(&collider))
        record.shape = Record::Shape::Box;
    else if (dynamic_cast<CircleCollider*>(&collider))
        record.shape = Record::Shape::Circle;
    Record& stored = records_.emplace(collider.Id(), record).first->second;
    RebuildFixture(stored, collider);
}

// Replaces the Box2D body and takes a fresh snapshot of everything Sync compares. A value that
// affects the fixture must be stored here and checked there, or a change to it goes unnoticed.
void Physics::RebuildFixture(Record& r, Collider& c) {
    dirty_ = true;
    // Destroying the body also frees its fixture and contacts, so both pointers are cleared.
    if (r.body) b2world_->DestroyBody(r.body);
    r.body = nullptr;
    r.fixture = nullptr;
    Entity& e = c.Owner();
    Body* mover = MoverOf(e);
    r.moving = mover != nullptr;
    r.mover = mover ? mover->Id() : Handle{};
    r.moverChecked = world_.StructureVersion();
    r.pose = e.PoseVersion();
    r.layer = e.Layer();
    r.trigger = c.isTrigger;
    r.position = e.Position().Xy();
    r.rotation = e.Rotation();
    r.scale = ScaleOf(e);
    r.offset = c.offset;
    r.extent = ExtentOf(c, r.shape);

    b2BodyDef def;
    // Box2D pairs two bodies only if at least one is dynamic, so two colliders without a Body
    // never produce a contact.
    def.type = r.moving ? b2_dynamicBody : b2_staticBody;
    def.position = ToB2(r.position);
    def.angle = r.rotation * kDegToRad;
    def.allowSleep = false;
    def.awake = true;
    def.userData.pointer = uintptr_t(r.collider.Pack());
    r.body = b2world_->CreateBody(&def);
    if (r.moving) r.body->SetSleepingAllowed(false);

    LocalShape shape;
    if (!BuildShape(c, r.scale, shape)) return;  // no area: the collider meets nothing
    b2FixtureDef fixture;
    fixture.shape = shape.shape;
    // A sensor reports overlap without any collision response.
    fixture.isSensor = true;
    fixture.filter.groupIndex = int16(r.layer);
    fixture.userData.pointer = uintptr_t(r.collider.Pack());
    r.fixture = r.body->CreateFixture(&fixture);
}

// Brings a record in line with its object in the cheapest way that works: nothing when all is
// unchanged, a transform update when only the pose differs, and a full rebuild for a new mover,
// layer, scale, offset or size.
void Physics::Sync(Record& r, Collider& c) {
    Entity& e = c.Owner();
    // Which Body moves a collider changes only with the hierarchy.
    bool moverChanged = false;
    const bool structureSame = r.moverChecked == world_.StructureVersion();
    if (!structureSame) {
        Body* mover = MoverOf(e);
        moverChanged = (mover ? mover->Id() : Handle{}) != r.mover;
        r.moverChecked = world_.StructureVersion();
    }
    // Most colliders stand still: their pose is worked out only when a transform on their way up changed.
    const uint64_t pose = e.PoseVersion();
    // A hierarchy change also forces the pose to be read again, even if the pose version is equal.
    const bool poseSame = structureSame && pose == r.pose;
    r.pose = pose;
    // Scale, offset and size are baked into the Box2D shape, and the layer into its filter, so
    // moving the body would not be enough.
    if (moverChanged || e.Layer() != r.layer || (!poseSame && ScaleOf(e) != r.scale) ||
        c.offset != r.offset || ExtentOf(c, r.shape) != r.extent) {
        RebuildFixture(r, c);
        return;
    }
    bool moved = false;
    Vec2 position = r.position;
    float rotation = r.rotation;
    if (!poseSame) {
        position = e.Position().Xy();
        rotation = e.Rotation();
        moved = position != r.position || rotation != r.rotation;
    }
    if (c.isTrigger != r.trigger) {
        r.trigger = c.isTrigger;
        // Refilter marks existing contacts to be checked against LayerFilter again, which reads
        // the r.trigger just stored. A collider without area has no fixture to refilter.
        if (r.fixture) r.fixture->Refilter();
        moved = true;  // the transform call below makes Box2D look for the new pairs in this step
    }
    if (!moved) return;
    dirty_ = true;
    r.position = position;
    r.rotation = rotation;
    r.body->SetTransform(ToB2(position), rotation * kDegToRad);
}

// Ends the collider's contacts immediately instead of at the next step. The record and the
// contacts are all gone before the first Exit call, so a component called here sees finished state
// and a nested Unregister returns early.
void Physics::Unregister(Collider& collider) {
    auto it = records_.find(collider.Id());
    if (it == records_.end()) return;
    if (it->second.body) b2world_->DestroyBody(it->second.body);
    records_.erase(it);
    dirty_ = true;
    Handle id = collider.Id();
    // Whole pairs are copied because RemoveContact changes ranked_ and Deliver still needs their
    // told lists.
    std::vector<Pair> ending;
    for (const Ranked& r : ranked_)
        if (r.key.a == id || r.key.b == id) ending.push_back(contacts_.at(r.key));
    for (const Pair& p : ending) RemoveContact({p.a, p.b});
    for (const Pair& p : ending) {
        // The contact has already been removed, so the last argument must be false or Deliver
        // would return without calling anyone.
        Deliver(p, Call::Exit, true, false);
        Deliver(p, Call::Exit, false, false);
    }
}

// Applies the same rule as LayerFilter, but takes liveness, trigger flags and layers from the
// components as they are now. This catches changes made by earlier calls in the same step, after
// Box2D did its pairing.
bool Physics::Counts(const Collider& a, const Collider& b) const {
    if (!a.IsLive() || !b.IsLive()) return false;
    if (!a.isTrigger && !b.isTrigger) return false;
    if (!LayersCollide(a.Owner().Layer(), b.Owner().Layer())) return false;
    const Record* ra = FindRecord(a.Id());
    const Record* rb = FindRecord(b.Id());
    if (!ra || !rb) return false;
    return ra->mover.IsNull() || ra->mover != rb->mover;
}

Physics::Pair* Physics::FindContact(Handle a, Handle b) {
    auto it = contacts_.find({a, b});
    return it == contacts_.end() ? nullptr : &it->second;
}

void Physics::AddContact(const Pair& pair) {
    Ranked rank{pair.orderA, pair.orderB, {pair.a, pair.b}};
    // Inserting at the upper bound keeps ranked_ sorted, which the binary search in RemoveContact
    // depends on.
    ranked_.insert(std::upper_bound(ranked_.begin(), ranked_.end(), rank), rank);
    contacts_.insert_or_assign(rank.key, pair);
}

void Physics::RemoveContact(const PairKey& key) {
    auto it = contacts_.find(key);
    if (it == contacts_.end()) return;
    Ranked rank{it->second.orderA, it->second.orderB, key};
    // The search lands on the first entry not ranked below this one, and the loop then walks on to
    // the entry with the exact key.
    auto at = std::lower_bound(ranked_.begin(), ranked_.end(), rank);
    while (at != ranked_.end() && !(at->key == key)) ++at;
    if (at != ranked_.end()) ranked_.erase(at);
    contacts_.erase(it);
}

bool Physics::InContact(const Collider& a, const Collider& b) const {
    // Keys are stored with the lower order first, and callers may pass the two in either order.
    return contacts_.count({a.Id(), b.Id()}) > 0 || contacts_.count({b.Id(), a.Id()}) > 0;
}

// Calls every created component on one side's object with the other side's collider. Enter and
// Stay require the contact to exist before each call, while Exit runs after it was removed.
void Physics::Deliver(const Pair& pair, Call call, bool toSideA, bool requireContact) {
    Handle self = toSideA ? pair.a : pair.b;
    Handle other = toSideA ? pair.b : pair.a;
    // Pair handles only ever name colliders, and a handle never names another object.
    auto* selfCollider = static_cast<Collider*>(world_.ResolveComponent(self));
    if (!selfCollider) return;
    // Handles are collected first because a call may add or remove components, which would break a
    // loop over the live list.
    std::vector<Handle> receivers;
    for (auto& c : selfCollider->Owner().Components()) receivers.push_back(c->Id());
    for (Handle h : receivers) {
        // Each call may end the contact or destroy either side.
        if (requireContact && !FindContact(pair.a, pair.b)) return;
        if (!world_.ResolveComponent(self)) return;
        auto* otherCollider = static_cast<Collider*>(world_.ResolveComponent(other));
        if (!otherCollider) return;
        Component* receiver = world_.ResolveComponent(h);
        if (!receiver || !receiver->Created()) continue;
        // If the contact ends while Enter is still going out, only components that got Enter get
        // Exit. When the first of three components disables its collider in OnTriggerEnter, told
        // holds just that one, and the other two hear nothing.
        if (call == Call::Exit && pair.entering &&
            std::find(pair.told.begin(), pair.told.end(), h) == pair.told.end())
            continue;
        // Recorded before the call, so that an Exit caused inside it already finds this receiver.
        // The stored pair is looked up because the pair argument is the caller's own copy.
        if (call == Call::Enter) FindContact(pair.a, pair.b)->told.push_back(h);
        world_.Guard(receiver, [&] {
            switch (call) {
                case Call::Enter:
                    receiver->OnTriggerEnter(*otherCollider);
                    break;
                case Call::Stay:
                    receiver->OnTriggerStay(*otherCollider);
                    break;
                case Call::Exit:
                    receiver->OnTriggerExit(*otherCollider);
                    break;
            }
        });
    }
}

void Physics::AfterFixedStep(float /*dt*/) {
    // Erasing inside the loop would invalidate its iterator, so lost handles are collected and
    // dropped afterwards.
    std::vector<Handle> stale;
    for (auto& [id, record] : records_) {
        if (auto* c = static_cast<Collider*>(world_.ResolveComponent(id)))
            Sync(record, *c);
        else
            stale.push_back(id);
    }
    // A collider always unregisters before it goes; this only guards against a missed call.
    for (Handle id : stale) {
        if (auto* r = FindRecord(id); r && r->body) b2world_->DestroyBody(r->body);
        records_.erase(id);
        std::vector<PairKey> gone;
        for (const Ranked& r : ranked_)
            if (r.key.a == id || r.key.b == id) gone.push_back(r.key);
        for (const PairKey& k : gone) RemoveContact(k);
        dirty_ = true;
    }

    // Nothing moved, came, went or changed: Box2D would find the same touching pairs, so those that
    // still count stay (a side pending destruction no longer counts).
    std::vector<Pair> exited, entered;
    std::vector<Ranked> stayed;
    if (!dirty_) {
        for (const Ranked& r : ranked_) {
            auto* a = static_cast<Collider*>(world_.ResolveComponent(r.key.a));
            auto* b = static_cast<Collider*>(world_.ResolveComponent(r.key.b));
            if (a && b && Counts(*a, *b))
                stayed.push_back(r);
            else
                exited.push_back(contacts_.at(r.key));
        }
    } else {
        // Every body is a sensor at rest (no forces, no velocity), so solving would only integrate zeros:
        // the contact manager alone pairs what moved and updates which pairs touch, without the
        // solver's profile timers.
        auto& manager = const_cast<b2ContactManager&>(b2world_->GetContactManager());
        // New pairs have to exist before Collide can work out whether they touch. Collide also
        // drops pairs that moved apart or fail the filter.
        manager.FindNewContacts();
        manager.Collide();
        ++solvedSteps_;
        // Cleared before any component is called, so a change made during a call sets it again for
        // the next step.
        dirty_ = false;
        std::unordered_set<PairKey, PairKeyHash> found;
        for (b2Contact* k = b2world_->GetContactList(); k; k = k->GetNext()) {
            if (!k->IsTouching()) continue;
            const Record* ra = FindRecord(HandleOf(k->GetFixtureA()));
            const Record* rb = FindRecord(HandleOf(k->GetFixtureB()));
            if (!ra || !rb) continue;
            auto* a = static_cast<Collider*>(world_.ResolveComponent(ra->collider));
            auto* b = static_cast<Collider*>(world_.ResolveComponent(rb->collider));
            if (!a || !b || !Counts(*a, *b)) continue;
            // Box2D may report the two fixtures in either order. Putting the lower order first
            // gives each pair one key: {7, 1} and {3, 0} are stored with {3, 0} as side A.
            if (rb->order < ra->order) std::swap(ra, rb);
            if (!found.insert({ra->collider, rb->collider}).second) continue;
            // A known pair is already in found, which is enough to keep it below; only new ones go
            // into entered.
            if (contacts_.count({ra->collider, rb->collider})) continue;
            Pair pair;
            pair.a = ra->collider;
            pair.b = rb->collider;
            pair.orderA = ra->order;
            pair.orderB = rb->order;
            entered.push_back(pair);
        }
        // Only the changes are sorted; the pairs that stay keep their order.
        std::sort(entered.begin(), entered.end(), [](const Pair& x, const Pair& y) {
            return std::tie(x.orderA, x.orderB) < std::tie(y.orderA, y.orderB);
        });
        for (const Ranked& r : ranked_) {
            if (found.count(r.key))
                stayed.push_back(r);
            else
                exited.push_back(contacts_.at(r.key));
        }
    }
    // Both containers are brought up to date before the first call, since a component may disable
    // a collider and so run Unregister on them.
    for (const Pair& p : exited) contacts_.erase({p.a, p.b});
    // Copied, not moved: the Stay loop walks stayed while calls may be changing ranked_.
    ranked_ = stayed;

    for (const Pair& p : exited) {
        Deliver(p, Call::Exit, true, false);
        Deliver(p, Call::Exit, false, false);
    }
    for (const Pair& p : entered) {
        // Earlier calls in this step may have changed either side.
        auto* a = dynamic_cast<Collider*>(world_.ResolveComponent(p.a));
        auto* b = dynamic_cast<Collider*>(world_.ResolveComponent(p.b));
        if (!a || !b || !Counts(*a, *b) || FindContact(p.a, p.b)) continue;
        // The stored copy carries the entering flag and collects the told list while both sides
        // receive Enter.
        Pair entering = p;
        entering.entering = true;
        AddContact(entering);
        Deliver(p, Call::Enter, true, true);
        Deliver(p, Call::Enter, false, true);
        // Looked up again because an Enter call may have ended the contact. Once both sides are
        // done, told is no longer needed and a later Exit goes to every created component.
        if (Pair* live = FindContact(p.a, p.b)) {
            live->entering = false;
            live->told.clear();
        }
    }
    Pair staying;
    // Pairs that entered in this step are not in stayed, so their first Stay comes one step later
    // at the earliest. Pairs ended by the calls above are skipped by the contact check in Deliver.
    for (const Ranked& r : stayed) {
        staying.a = r.key.a;
        staying.b = r.key.b;
        Deliver(staying, Call::Stay, true, true);
        Deliver(staying, Call::Stay, false, true);
    }
}

// ---------------------------------------------------------------- queries

template <class Test>
std::vector<Collider*> Physics::Query(uint32_t layerMask, Test&& overlaps) const {
    struct Hit {
        Collider* collider;
        int sorting;
        uint64_t serial;
        Order order;
    };
    std::vector<Hit> hits;
    // Goes through all records, so the cost grows with the number of colliders, but an object
    // moved since the last step is found where it is now. Triggers and non-triggers both count.
    for (auto& [id, record] : records_) {
        auto* c = dynamic_cast<Collider*>(world_.ResolveComponent(id));
        if (!c || !c->Enabled() || !c->Owner().Active()) continue;
        const Entity& e = c->Owner();
        // Bit n of the mask admits layer n, so a mask of 5 takes layers 0 and 2. The range check
        // comes first because shifting by an invalid layer is undefined.
        if (!ValidLayer(e.Layer()) || !((layerMask >> e.Layer()) & 1u)) continue;
        LocalShape shape;
        if (!BuildShape(*c, ScaleOf(e), shape)) continue;
        if (!overlaps(*shape.shape, PoseOf(e.Position().Xy(), e.Rotation()))) continue;
        hits.push_back({c, SortingOrderOf(e), e.Serial(), record.order});
    }
    // Higher sorting orders come first, then higher serials, then the earlier component on the
    // same object. With equal sorting, serial 9 comes before serial 4.
    std::sort(hits.begin(), hits.end(), [](const Hit& x, const Hit& y) {
        if (x.sorting != y.sorting) return x.sorting > y.sorting;
        if (x.serial != y.serial) return x.serial > y.serial;
        return x.order < y.order;
    });
    std::vector<Collider*> out;
    out.reserve(hits.size());
    for (const Hit& h : hits) out.push_back(h.collider);
    return out;
}

std::vector<Collider*> Physics::OverlapCircleAll(Vec2 center, float radius, uint32_t layerMask) const {
    if (!std::isfinite(center.x) || !std::isfinite(center.y) || !std::isfinite(radius)) return {};
    b2CircleShape probe;
    probe.m_p = ToB2(center);
    // A negative radius is treated as 0, which leaves a point probe.
    probe.m_radius = std::max(0.0f, radius);
    b2Transform identity;
    identity.SetIdentity();
    return Query(layerMask, [&](const b2Shape& shape, const b2Transform& pose) {
        return b2TestOverlap(&probe, 0, &shape, 0, identity, pose);
    });
}

Collider* Physics::OverlapCircle(Vec2 center, float radius, uint32_t layerMask) const {
    auto all = OverlapCircleAll(center, radius, layerMask);
    // The list is sorted front to back, so the first entry is the topmost hit.
    return all.empty() ? nullptr : all.front();
}

std::vector<Collider*> Physics::OverlapPointAll(Vec2 point, uint32_t layerMask) const {
    if (!std::isfinite(point.x) || !std::isfinite(point.y)) return {};
    return Query(layerMask, [&](const b2Shape& shape, const b2Transform& pose) {
        return shape.TestPoint(pose, ToB2(point));
    });
}

Collider* Physics::OverlapPoint(Vec2 point, uint32_t layerMask) const {
    auto all = OverlapPointAll(point, layerMask);
    return all.empty() ? nullptr : all.front();
}

// Colliders whose object has no live TapHandler do not block the ones behind them. The result is
// the object's handle, not the collider's, and is null when nothing fits.
Handle Physics::PickTappable(Vec2 world) const {
    for (Collider* c : OverlapPointAll(world))
        if (HasLiveTapHandler(c->Owner())) return c->Owner().Id();
    return {};
}

// ---------------------------------------------------------------- contact set

void ContactSet::Enter(const Collider& other) {
    // Objects are kept rather than colliders, so one that enters with two colliders is listed
    // once.
    const Ref<Entity> object(other.Owner());
    if (std::find(objects_.begin(), objects_.end(), object) == objects_.end()) objects_.push_back(object);
}

void ContactSet::Exit(const Collider& other) {
    Remove(Ref<Entity>(other.Owner()));
}

}  // namespace engine
