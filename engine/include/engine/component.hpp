#pragma once
// A component: behaviour on one entity, called by the frame loop at its lifecycle points (see the frame
// contract in docs/architecture.md). It owns its sequences and scheduled calls, which end with its object.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "engine/handle.hpp"
#include "engine/routine.hpp"
#include "engine/wiring.hpp"

namespace engine {

class World;
class Entity;
class Collider;

class Component {
public:
    Component() = default;
    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;
    virtual ~Component() = default;

    Entity& Owner() const { return *owner_; }
    Handle Id() const { return id_; }
    World& TheWorld() const;

    bool Enabled() const { return enabled_; }
    void SetEnabled(bool on);
    // Enabled, on an object active in the hierarchy, and not yet destroyed.
    bool IsLive() const;
    bool Started() const { return started_; }
    bool Created() const { return created_; }
    bool PendingDestroy() const { return pendingDestroy_; }

    // Sequences owned by this component; they end when its object is destroyed or deactivated.
    RoutineId StartRoutine(Routine routine, StartMode mode = StartMode::Deferred);
    void StopRoutine(RoutineId id);
    void StopAllRoutines();
    bool RoutineRunning(RoutineId id) const;

    // A call by name after `delay` seconds of scaled time; ends with the object.
    void Schedule(std::string name, float delay, std::function<void()> call);
    void CancelScheduled(std::string_view name);
    bool IsScheduled(std::string_view name) const;

    // Lifecycle calls (see the frame contract).
    virtual void OnCreate() {}
    virtual void OnEnable() {}
    virtual void OnStart() {}
    virtual void OnFrame() {}
    virtual void OnFixedStep() {}
    virtual void OnDisable() {}
    virtual void OnDestroy() {}
    virtual void OnPause(bool /*paused*/) {}
    virtual void OnQuit() {}
    // Trigger contacts, delivered to every component of both objects (see physics.hpp).
    virtual void OnTriggerEnter(Collider& /*other*/) {}
    virtual void OnTriggerStay(Collider& /*other*/) {}
    virtual void OnTriggerExit(Collider& /*other*/) {}
    // Required wiring, checked when the scene or template is built.
    virtual void CheckWiring(WiringCheck&) const {}
    // The type's name for logs and errors.
    std::string TypeName() const;

private:
    friend class World;
    friend class Entity;
    Entity* owner_ = nullptr;
    Handle id_;
    bool enabled_ = true;
    bool created_ = false;
    bool enableNotified_ = false;
    bool started_ = false;
    bool pendingDestroy_ = false;
    // Whether the type has its own frame or fixed-step call: the passes skip those that have none.
    bool hasFrame_ = true;
    bool hasFixedStep_ = true;
    uint64_t serial_ = 0;  // creation order
};

}  // namespace engine
