/*
 * Implements what a component can do once attached: switching itself on and off, naming its type
 * for logs, and handing timed work to the world. Sequences and scheduled calls are not kept here;
 * those methods pass the component along as owner, and the world stores and runs them. Everything
 * goes through owner_, which Entity::Attach sets.
 */
#include "engine/world.hpp"

#include <cxxabi.h>

#include <cstdlib>

namespace engine {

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
    // Counts even before the creation call, because enabling alone changes what structure-based
    // caches may hold.
    ++owner_->world_->structureVersion_;
    if (!created_ || pendingDestroy_) return;
    World& w = TheWorld();
    // enableNotified_ pairs the hooks: OnDisable runs only after an OnEnable. It is set before the
    // hook, so a hook that calls SetEnabled again sees the current state.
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
    // Copied before the free, since the demangled buffer is malloc memory owned by the caller.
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

}  // namespace engine
