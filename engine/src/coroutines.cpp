/*
 * Connects coroutines to the world: starting a wait, ending a coroutine that threw, and checking
 * whether an owner still exists. Owners are passed as handles, so a coroutine that outlives its
 * component finds null instead of a dangling pointer.
 */
#include "engine/world.hpp"

#include <cmath>

namespace engine {

// ---------------------------------------------------------------- coroutine glue

void BeginWait(RoutineWait& wait, WaitKind kind, double seconds) {
    World* w = World::Current();
    wait.kind = kind;
    wait.condition = nullptr;
    wait.task.reset();
    wait.frame = w ? w->Time().frame : 0;
    double now = 0;
    if (w) now = kind == WaitKind::Unscaled ? w->Time().unscaledTime : w->Time().time;
    // Infinity and NaN become a finite deadline that no clock reaches, so comparisons against it
    // stay meaningful.
    wait.deadline = now + (std::isfinite(seconds) ? seconds : 1e300);
}

void Routine::promise_type::unhandled_exception() {
    try {
        // Rethrown only to sort it by type; a cancelled task ends the sequence without a log
        // entry.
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

}  // namespace engine
