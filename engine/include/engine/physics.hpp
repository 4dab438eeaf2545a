#pragma once
// 2D overlaps: trigger contacts between colliders and shape queries. No forces, no solver: every shape
// is a sensor, and objects that move are marked with a `Body`.
//
// Trigger calls: after each fixed step the overlapping pairs in which at least one collider is a trigger
// are compared with the previous step's. A new pair gets `OnTriggerEnter`, a pair that persists gets
// `OnTriggerStay` on each following step, a pair that ended gets `OnTriggerExit`. Each call goes to every
// created component of both objects, passing the other object's collider; exits come first, then
// enters, then stays, each group ordered by the colliders' creation order. A collider that is disabled,
// deactivated or destroyed ends its pairs at once with exit calls. Scenery (no `Body`) never touches
// scenery, and a pair between layers that do not collide never counts.
//
// Queries use the objects' poses now, not those of the last step, and see enabled colliders on active
// objects (like the world's queries, also those pending destruction). When one collider is asked for,
// the topmost is chosen: highest `SortingOrderOf` its object, then the newest object.
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/handle.hpp"
#include "engine/math.hpp"
#include "engine/world.hpp"

class b2World;
class b2Body;
class b2Fixture;
class b2ContactFilter;

namespace engine {

constexpr int kLayerCount = 32;
constexpr uint32_t kAllLayers = 0xffffffffu;

// A mask with bit n set for each layer n given; layers outside 0..31 are left out.
constexpr uint32_t LayerMaskOf(std::initializer_list<int> layers) {
    uint32_t mask = 0;
    for (int layer : layers)
        if (layer >= 0 && layer < kLayerCount) mask |= 1u << layer;
    return mask;
}

// Base of the shapes. The shape follows the object's world position, rotation and scale; `offset` is
// in the object's local space. Subclasses that override OnEnable/OnDisable must call these.
class Collider : public Component {
public:
    Vec2 offset;
    bool isTrigger = false;

    bool IsTrigger() const { return isTrigger; }
    void SetTrigger(bool on) { isTrigger = on; }

    void OnEnable() override;
    void OnDisable() override;

protected:
    Collider() = default;
};

// The objects touching a trigger, each once, in the order they came: the trigger's enter call adds the other
// collider's object and its exit call removes it. Held by reference, so one destroyed since tests as missing.
class ContactSet {
public:
    void Enter(const Collider& other);
    void Exit(const Collider& other);
    void Remove(const Ref<Entity>& object) { std::erase(objects_, object); }
    template <class Pred>
    void RemoveIf(Pred pred) {
        std::erase_if(objects_, pred);
    }

    auto begin() const { return objects_.begin(); }
    auto end() const { return objects_.end(); }
    size_t size() const { return objects_.size(); }
    bool empty() const { return objects_.empty(); }

private:
    std::vector<Ref<Entity>> objects_;
};

// A rectangle `size` units across before the object's scale.
class BoxCollider : public Collider {
public:
    Vec2 size{1, 1};
};

// A circle; it scales by the larger of the object's |x| and |y| scale.
class CircleCollider : public Collider {
public:
    float radius = 0.5f;
};

// Marks an object (and its children) as one that moves: its colliders are checked against everything,
// while colliders without a body only meet bodies. Colliders under the same body never meet each other.
class Body : public Component {};

class Physics : public Service {
public:
    explicit Physics(World& world);
    ~Physics() override;
    Physics(const Physics&) = delete;
    Physics& operator=(const Physics&) = delete;

    // Whether objects on layers a and b can touch (all pairs can by default). Symmetric.
    void SetLayersCollide(int a, int b, bool collide);
    bool LayersCollide(int a, int b) const;

    // The topmost collider overlapping the circle / containing the point, or null. Box outlines carry
    // a 1 cm skin in circle tests; point tests use the exact outline.
    Collider* OverlapCircle(Vec2 center, float radius, uint32_t layerMask = kAllLayers) const;
    std::vector<Collider*> OverlapCircleAll(Vec2 center, float radius, uint32_t layerMask = kAllLayers) const;
    Collider* OverlapPoint(Vec2 point, uint32_t layerMask = kAllLayers) const;
    std::vector<Collider*> OverlapPointAll(Vec2 point, uint32_t layerMask = kAllLayers) const;

    // The object of the topmost collider under a world point among objects with a live tap handler;
    // this is the world's tap picker. Null when none.
    Handle PickTappable(Vec2 world) const;

    // Whether the two colliders are in a trigger contact now.
    bool InContact(const Collider& a, const Collider& b) const;
    size_t ContactCount() const { return contacts_.size(); }
    // Fixed steps since the start that asked Box2D for contacts; a step in which nothing moved or
    // changed skips it.
    uint64_t SolvedSteps() const { return solvedSteps_; }

    void AfterFixedStep(float dt) override;

private:
    friend class Collider;

    // Creation order of a collider: its object's serial, then its place among the object's components.
    struct Order {
        uint64_t entity = 0;
        size_t component = 0;
        auto operator<=>(const Order&) const = default;
    };
    struct Record {
        Handle collider;
        Order order;
        b2Body* body = nullptr;
        b2Fixture* fixture = nullptr;
        bool moving = false;
        Handle mover;               // the Body component that moves it
        uint64_t moverChecked = 0;  // the world's structure version when `mover` was found
        uint64_t pose = 0;          // its object's PoseVersion at the last sync
        enum class Shape { None, Box, Circle } shape = Shape::None;
        int layer = 0;
        bool trigger = false;  // as the contact filter last saw it
        // The pose and geometry the body was last built with.
        Vec2 position;
        float rotation = 0;
        Vec2 scale{1, 1};
        Vec2 offset;
        Vec2 extent;  // box size or (radius, 0)
    };
    struct Pair {
        Handle a, b;  // a comes first in creation order
        Order orderA, orderB;
        // While its enter calls are going out, a pair that ends sends exits only to those told so far.
        bool entering = false;
        std::vector<Handle> told;
    };
    struct PairKey {
        Handle a, b;
        bool operator==(const PairKey&) const = default;
    };
    struct PairKeyHash {
        size_t operator()(const PairKey& k) const noexcept {
            return std::hash<uint64_t>{}(k.a.Pack() * 0x9e3779b97f4a7c15ull ^ k.b.Pack());
        }
    };
    // A contact's place in the call order.
    struct Ranked {
        Order a, b;
        PairKey key;
        bool operator<(const Ranked& o) const { return std::tie(a, b) < std::tie(o.a, o.b); }
    };
    enum class Call { Enter, Stay, Exit };
    class LayerFilter;

    void Register(Collider& collider);
    void Unregister(Collider& collider);
    void Sync(Record& record, Collider& collider);
    void RebuildFixture(Record& record, Collider& collider);
    Record* FindRecord(Handle collider);
    const Record* FindRecord(Handle collider) const;
    bool Counts(const Collider& a, const Collider& b) const;
    Pair* FindContact(Handle a, Handle b);
    void AddContact(const Pair& pair);
    void RemoveContact(const PairKey& key);
    // Sends one kind of call for a pair to one side's components; with `requireContact` it stops as soon
    // as a call ends the pair.
    void Deliver(const Pair& pair, Call call, bool toSideA, bool requireContact);
    template <class Test>
    std::vector<Collider*> Query(uint32_t layerMask, Test&& overlaps) const;

    World& world_;
    std::unique_ptr<b2ContactFilter> filter_;
    std::unique_ptr<b2World> b2world_;
    std::unordered_map<Handle, Record> records_;
    // Trigger pairs now in contact, and the same keys in creation order.
    std::unordered_map<PairKey, Pair, PairKeyHash> contacts_;
    std::vector<Ranked> ranked_;
    // Something moved, came, went or changed since the last Box2D step.
    bool dirty_ = true;
    uint64_t solvedSteps_ = 0;
    uint32_t collides_[kLayerCount];
};

}  // namespace engine
