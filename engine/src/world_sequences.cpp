/*
 * Runs delayed calls from `timers_` and resumable sequences from `routines_` against the world's
 * clock. Entries refer to their owner by handle, and RunTimers and RunRoutines look it up again
 * before running anything, passing over owners that are gone or about to be destroyed. Cancelling
 * only sets a flag, and the erasing is left to those two methods, so running code can cancel
 * entries without shifting the lists under them.
 */
#include "engine/world.hpp"

#include <algorithm>
#include <cmath>

namespace engine {

// ---------------------------------------------------------------- world: scheduled calls

void World::Schedule(Component& owner, std::string name, float delay, std::function<void()> call) {
    Timer t;
    t.id = nextTimerId_++;
    t.owner = owner.id_;
    t.name = std::move(name);
    // Negative delays count as 0. NaN and infinities become 1e30, which in practice never falls
    // due; std::max alone would turn NaN into 0.
    t.due = clock_.time + (std::isfinite(delay) ? std::max(0.0f, delay) : 1e30f);
    // RunTimers wants a later frame than this one, so a call scheduled in frame 10 with delay 0
    // runs in frame 11 at the earliest.
    t.frame = clock_.frame;
    t.call = std::move(call);
    timers_.push_back(std::move(t));
}

void World::CancelScheduled(const Component& owner, std::string_view name) {
    // Several timers may share an owner and a name; all of them are cancelled.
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
    // Orders by due time, then by id: (2.0, 7), (1.5, 9), (2.0, 4) run as 9, 4, 7, so ties keep
    // the order of scheduling.
    std::sort(due.begin(), due.end());
    for (auto& [when, id] : due) {
        auto it =
            std::find_if(timers_.begin(), timers_.end(), [id = id](const Timer& t) { return t.id == id; });
        // Looked up by id because an earlier call in this loop may have cancelled this timer or
        // moved the vector's elements.
        if (it == timers_.end() || it->cancelled) continue;
        Handle owner = it->owner;
        auto call = std::move(it->call);
        // Erased before the call runs, so the call can schedule the same name again and
        // IsScheduled no longer sees the old entry.
        timers_.erase(it);
        Component* c = owner.IsNull() ? nullptr : ResolveComponent(owner);
        // A null handle means the timer has no owner and still runs; a handle that no longer
        // resolves drops the call.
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
    // Runs the body up to its first suspension before returning; otherwise it waits for
    // RunRoutines.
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

// A sequence that stops itself still runs on to its next suspension, since the flag does not
// interrupt Resume.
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
    // The two kinds of pass never overlap: the end-of-frame pass resumes these waits alone, and
    // the ordinary pass all the others.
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
            // A missing condition never becomes ready, whereas a missing task is ready at once.
            // Task waits also skip the frame test.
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
    // The count is fixed up front, so sequences started during this pass wait for the next one.
    // Slots are reached by index because such a start can reallocate the vector.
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
        // A cancelled slot whose body is still executing stays until a later pass, so its routine
        // is not reset while in use.
        if (it->cancelled && !it->running) {
            it->routine.Reset();
            it = routines_.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace engine
