#pragma once
// An entity: a named object in the world's hierarchy with a transform, owning its components. Adding a
// component tells the world, so `Add` is defined beside the world (world.hpp): include that to add one.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/component.hpp"
#include "engine/handle.hpp"
#include "engine/math.hpp"

namespace engine {

class World;

class Entity {
public:
    Entity(const Entity&) = delete;
    Entity& operator=(const Entity&) = delete;

    Handle Id() const { return id_; }
    World& TheWorld() const { return *world_; }

    const std::string& Name() const { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }
    const std::string& Tag() const { return tag_; }
    void SetTag(std::string tag) { tag_ = std::move(tag); }
    int Layer() const { return layer_; }
    void SetLayer(int layer);

    bool ActiveSelf() const { return activeSelf_; }
    bool Active() const { return activeInHierarchy_; }  // active in the hierarchy
    void SetActive(bool on);
    bool PendingDestroy() const { return pendingDestroy_; }
    // Survives scene loads (only roots can be kept).
    void KeepAcrossLoads();
    bool KeptAcrossLoads() const { return kept_; }

    // Hierarchy.
    Entity* Parent() const;
    void SetParent(Entity* parent, bool keepWorldPose = true);
    std::vector<Entity*> Children() const;
    size_t ChildCount() const { return children_.size(); }
    Entity* Child(std::string_view name) const;  // direct child by name, active or not
    Entity* ChildAt(size_t i) const;

    // Transform. Rotation is about z in degrees.
    Vec3 LocalPosition() const { return localPosition_; }
    void SetLocalPosition(Vec3 p) {
        localPosition_ = p;
        ++poseChanges_;
    }
    float LocalRotation() const { return localRotation_; }
    void SetLocalRotation(float degrees) {
        localRotation_ = degrees;
        ++poseChanges_;
    }
    Vec3 LocalScale() const { return localScale_; }
    void SetLocalScale(Vec3 s) {
        localScale_ = s;
        ++poseChanges_;
    }
    Vec3 Position() const;
    void SetPosition(Vec3 world);
    float Rotation() const;
    void SetRotation(float degrees);
    Quat RotationQuat() const { return Quat::FromZ(Rotation()); }
    void SetRotationQuat(Quat q) { SetRotation(q.ZDegrees()); }
    Vec3 LossyScale() const;
    Vec2 TransformPoint(Vec2 local) const;         // local point to world
    Vec2 InverseTransformPoint(Vec2 world) const;  // world point to local
    // Grows with every transform write on the object or an ancestor; while the world's StructureVersion
    // stays, an unchanged value means an unchanged world pose, found without working the pose out.
    uint64_t PoseVersion() const;

    // Components.
    template <class T, class... Args>
    T& Add(Args&&... args);
    template <class T>
    T* Get() const {
        for (auto& c : components_)
            if (auto* t = dynamic_cast<T*>(c.get())) return t;
        return nullptr;
    }
    template <class T>
    T* GetInChildren(bool includeInactive = false) const;
    template <class T>
    T* GetInParents() const;
    const std::vector<std::unique_ptr<Component>>& Components() const { return components_; }

    // Sorting and drawing hints shared by renderers.
    uint64_t Serial() const { return serial_; }

private:
    friend class World;
    friend class Component;
    explicit Entity(World& world) : world_(&world) {}
    Component& Attach(std::unique_ptr<Component> c);
    // Brings the cached active-in-hierarchy flag of this object and its subtree up to date.
    void RefreshActive();

    World* world_;
    Handle id_;
    std::string name_;
    std::string tag_ = "Untagged";
    int layer_ = 0;
    bool activeSelf_ = true;
    bool activeInHierarchy_ = true;
    bool pendingDestroy_ = false;
    bool kept_ = false;
    Handle parent_;
    std::vector<Handle> children_;
    Vec3 localPosition_;
    float localRotation_ = 0;
    Vec3 localScale_{1, 1, 1};
    uint64_t poseChanges_ = 0;
    std::vector<std::unique_ptr<Component>> components_;
    uint64_t serial_ = 0;
};

template <class T>
T* Entity::GetInChildren(bool includeInactive) const {
    if (!includeInactive && !Active()) return nullptr;
    if (auto* t = Get<T>()) return t;
    for (auto* child : Children())
        if (auto* t = child->template GetInChildren<T>(includeInactive)) return t;
    return nullptr;
}

template <class T>
T* Entity::GetInParents() const {
    for (const Entity* e = this; e; e = e->Parent())
        if (auto* t = e->template Get<T>()) return t;
    return nullptr;
}

}  // namespace engine
