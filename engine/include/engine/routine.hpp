#pragma once
// Timed sequences as C++20 coroutines. A Routine is move-only and lazy: its body runs only when a
// component starts it, and the world resumes it once per frame while its wait holds.
//
//   engine::Routine Blink(float every) {
//       while (true) {
//           co_await engine::WaitSeconds{every};
//           ...
//       }
//   }
//
// Write routines as member or free functions taking parameters by value (no capturing lambdas),
// and put each co_await on its own statement.
#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <utility>

namespace engine {

struct TaskStateBase;

enum class WaitKind {
    Start,       // not yet run (lazy start)
    NextFrame,   // the next frame's sequence pass
    Scaled,      // until the scaled clock reaches `deadline`
    Unscaled,    // until the unscaled clock reaches `deadline`
    EndOfFrame,  // the end of this frame
    Condition,   // until `condition` returns true
    Task,        // until an asynchronous task completes
};

struct RoutineWait {
    WaitKind kind = WaitKind::Start;
    double deadline = 0;
    uint64_t frame = 0;  // the frame in which the wait began
    std::function<bool()> condition;
    std::shared_ptr<TaskStateBase> task;
};

class Routine {
public:
    struct promise_type {
        RoutineWait wait;
        bool finished = false;

        Routine get_return_object() {
            return Routine(std::coroutine_handle<promise_type>::from_promise(*this));
        }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept {
            finished = true;
            return {};
        }
        void return_void() {}
        void unhandled_exception();
    };

    Routine() = default;
    explicit Routine(std::coroutine_handle<promise_type> h) : handle_(h) {}
    Routine(Routine&& o) noexcept : handle_(std::exchange(o.handle_, {})) {}
    Routine& operator=(Routine&& o) noexcept {
        if (this != &o) {
            Reset();
            handle_ = std::exchange(o.handle_, {});
        }
        return *this;
    }
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;
    ~Routine() { Reset(); }

    bool Valid() const { return bool(handle_); }
    bool Finished() const { return !handle_ || handle_.promise().finished; }
    promise_type& Promise() { return handle_.promise(); }
    // Runs the body up to its next wait. Exceptions are logged by the promise.
    void Resume() {
        if (handle_ && !handle_.promise().finished) handle_.resume();
    }
    void Reset() {
        if (handle_) handle_.destroy();
        handle_ = {};
    }

private:
    std::coroutine_handle<promise_type> handle_;
};

// Records the current frame and clock in a wait; implemented by the world.
void BeginWait(RoutineWait& wait, WaitKind kind, double seconds);

struct NextFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<Routine::promise_type> h) const {
        BeginWait(h.promise().wait, WaitKind::NextFrame, 0);
    }
    void await_resume() const noexcept {}
};

// Seconds of scaled game time: stands still while the time scale is 0.
struct WaitSeconds {
    double seconds = 0;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<Routine::promise_type> h) const {
        BeginWait(h.promise().wait, WaitKind::Scaled, seconds);
    }
    void await_resume() const noexcept {}
};

// Seconds of unscaled (real frame) time: runs on while the time scale is 0.
struct WaitRealSeconds {
    double seconds = 0;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<Routine::promise_type> h) const {
        BeginWait(h.promise().wait, WaitKind::Unscaled, seconds);
    }
    void await_resume() const noexcept {}
};

struct EndOfFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<Routine::promise_type> h) const {
        BeginWait(h.promise().wait, WaitKind::EndOfFrame, 0);
    }
    void await_resume() const noexcept {}
};

// Checked once per frame from the next frame on.
struct WaitUntil {
    std::function<bool()> condition;
    bool await_ready() const { return false; }
    void await_suspend(std::coroutine_handle<Routine::promise_type> h) const {
        BeginWait(h.promise().wait, WaitKind::Condition, 0);
        h.promise().wait.condition = condition;
    }
    void await_resume() const noexcept {}
};

using RoutineId = uint64_t;

enum class StartMode {
    Deferred,  // the first step runs at the next sequence pass
    Now,       // the first step runs inside the starting call
};

}  // namespace engine
