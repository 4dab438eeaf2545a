/*
 * Implements the entity tree: active state, parent and child links, and poses. An entity stores
 * only its local pose; world values are computed on request by walking up the parents. Links are
 * handles resolved through the world, so a lookup can come back null. Changes to activity first
 * settle the flags of the whole subtree and then tell the world.
 */
#include "engine/world.hpp"

#include <algorithm>

namespace engine {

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
    // Relies on the parent's flag being current, which is why the recursion goes from the top
    // down.
    bool now = activeSelf_ && (!p || p->activeInHierarchy_);
    if (now == activeInHierarchy_) return;  // the subtree below already agrees
    activeInHierarchy_ = now;
    for (auto h : children_)
        if (Entity* child = world_->Resolve(h)) child->RefreshActive();
}

void Entity::SetActive(bool on) {
    if (activeSelf_ == on) return;
    // Read before the flags change, so the world can compare old and new state.
    bool was = Active();
    activeSelf_ = on;
    RefreshActive();
    world_->ActivationChanged(*this, was);
}

void Entity::KeepAcrossLoads() {
    // Kept entities are roots: SetParent clears kept_ when given a parent, so a later move under
    // one ends the keeping.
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
    // Null past the end, and also when the handle there no longer resolves.
    return i < children_.size() ? world_->Resolve(children_[i]) : nullptr;
}

void Entity::SetParent(Entity* parent, bool keepWorldPose) {
    if (parent == Parent()) return;
    // Starts at the new parent itself, so making an entity its own parent is refused too.
    for (Entity* p = parent; p; p = p->Parent()) {
        if (p == this) {
            Log::Warning("'" + name_ + "' cannot become a child of its own descendant");
            return;
        }
    }
    // The world pose must be read while the old parent is still linked; after parent_ changes, the
    // same calls answer through the new one.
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
        // A world scale of 2 under a parent scaled by 4 becomes a local 0.5. Under a parent scale
        // of 0 no local value can restore it, so the world value is stored as it is.
        auto safeDiv = [](float a, float b) { return b == 0 ? a : a / b; };
        SetLocalScale(
            {safeDiv(worldScale.x, ps.x), safeDiv(worldScale.y, ps.y), safeDiv(worldScale.z, ps.z)});
    }
    // Comes last, so the new parent and pose are in place when the world reacts.
    if (wasActive != Active()) world_->ActivationChanged(*this, wasActive);
}

Vec3 Entity::Position() const {
    const Entity* p = Parent();
    if (!p) return localPosition_;
    // Scale first, then rotate, then shift. Under an unrotated parent at x 10 with scale 2, a
    // local x of 3 lands at 16. The z axis is scaled and shifted but never rotated.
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
    // A parent flattened to zero depth has no inverse, so z falls back to 0.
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
    // Multiplied per axis without regard to rotation, so a turned child of an unevenly scaled
    // parent is not skewed.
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
    // Undoes TransformPoint in reverse order: shift, rotate back, then divide by the scale. An
    // axis scaled to 0 gives 0.
    Vec2 r = Rotate({world.x - p.x, world.y - p.y}, -Rotation());
    Vec3 s = LossyScale();
    return {s.x == 0 ? 0 : r.x / s.x, s.y == 0 ? 0 : r.y / s.y};
}

Component& Entity::Attach(std::unique_ptr<Component> c) {
    c->owner_ = this;
    // Taken before the move; the component stays at its address when the vector grows, so the
    // reference holds.
    Component& ref = *c;
    components_.push_back(std::move(c));
    world_->Register(ref);
    return ref;
}

}  // namespace engine
