#pragma once
// Asynchronous operations on the main thread.
//
// Task<T>: an awaitable operation that starts at once (like a call) and completes later; a failure
// inside it reaches whoever awaits it. Fire: a fire-and-forget operation; a failure inside it
// becomes an exception entry in the log. TaskSource<T> completes a Task from outside a coroutine
// (the service stand-ins do that through the main-thread dispatcher).
//
// A coroutine that is a member function of a component remembers its owner: when the awaited task
// completes after the owner's destruction, the coroutine is not resumed but cancelled, so no code
// ever runs on a destroyed component.
#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/handle.hpp"
#include "engine/routine.hpp"

namespace engine {

class Component;

// Thrown into an awaiting coroutine whose operation was abandoned; never logged.
struct TaskCancelled : std::runtime_error {
    TaskCancelled() : std::runtime_error("task cancelled") {}
};

// True when the component behind the handle is still alive (implemented by the world).
bool OwnerAlive(Handle owner);
Handle OwnerOf(const Component* component);

namespace detail {
template <class Self>
Handle OwnerHandle(Self& self) {
    if constexpr (std::is_base_of_v<Component, std::remove_cvref_t<Self>>)
        return OwnerOf(&self);
    else
        return {};
}
}  // namespace detail

struct CancellablePromise;

struct TaskStateBase {
    bool done = false;
    bool cancelled = false;
    std::exception_ptr error;
    struct Waiter {
        std::coroutine_handle<> frame;
        CancellablePromise* promise = nullptr;  // set when the awaiter can be cancelled
    };
    std::vector<Waiter> waiters;  // a task may be awaited more than once

    virtual ~TaskStateBase() = default;

    // Marks the task complete and resumes (or cancels) the coroutine awaiting it.
    void Complete();
};

template <class T>
struct TaskState : TaskStateBase {
    std::optional<T> value;
};
template <>
struct TaskState<void> : TaskStateBase {};

// The promises of Task and Fire coroutines: they know their owner and the state they complete.
struct CancellablePromise {
    std::shared_ptr<TaskStateBase> selfState;  // the state this coroutine completes (null for Fire)
    Handle owner;
    bool hasOwner = false;
    virtual ~CancellablePromise() = default;
};

inline void TaskStateBase::Complete() {
    if (done) return;
    done = true;
    auto list = std::exchange(waiters, {});
    for (auto& w : list) {
        if (w.promise && w.promise->hasOwner && !OwnerAlive(w.promise->owner)) {
            // The awaiting coroutine's component is gone: destroy its frame without running it, and
            // cancel whatever awaits that coroutine in turn.
            auto state = w.promise->selfState;
            w.frame.destroy();
            if (state) {
                state->cancelled = true;
                state->Complete();
            }
            continue;
        }
        w.frame.resume();
    }
}

template <class T>
class Task;

namespace detail {

template <class T>
struct TaskPromiseBase : CancellablePromise {
    std::shared_ptr<TaskState<T>> state = std::make_shared<TaskState<T>>();

    TaskPromiseBase() { selfState = state; }
    template <class Self, class... Args>
    explicit TaskPromiseBase(Self& self, Args&...) {
        selfState = state;
        owner = OwnerHandle(self);
        hasOwner = !owner.IsNull();
    }

    std::suspend_never initial_suspend() noexcept { return {}; }
    struct FinalAwaiter {
        bool await_ready() const noexcept { return false; }
        template <class P>
        void await_suspend(std::coroutine_handle<P> h) const noexcept {
            auto keep = h.promise().state;
            h.destroy();
            keep->Complete();
        }
        void await_resume() const noexcept {}
    };
    FinalAwaiter final_suspend() noexcept { return {}; }
    void unhandled_exception() { state->error = std::current_exception(); }
};

}  // namespace detail

template <class T = void>
class Task {
public:
    struct promise_type : detail::TaskPromiseBase<T> {
        using detail::TaskPromiseBase<T>::TaskPromiseBase;
        Task get_return_object() { return Task(this->state); }
        template <class U>
        void return_value(U&& v) {
            this->state->value.emplace(std::forward<U>(v));
        }
    };

    Task() = default;
    explicit Task(std::shared_ptr<TaskState<T>> s) : state_(std::move(s)) {}

    bool Done() const { return state_ && state_->done; }
    bool Failed() const { return state_ && state_->done && (state_->error || state_->cancelled); }
    const std::shared_ptr<TaskState<T>>& State() const { return state_; }

    bool await_ready() const noexcept { return !state_ || state_->done; }
    template <class P>
    void await_suspend(std::coroutine_handle<P> h) {
        if constexpr (std::is_same_v<P, Routine::promise_type>) {
            h.promise().wait.kind = WaitKind::Task;
            h.promise().wait.task = state_;
        } else {
            TaskStateBase::Waiter waiter{h, nullptr};
            if constexpr (std::is_base_of_v<CancellablePromise, P>) waiter.promise = &h.promise();
            state_->waiters.push_back(waiter);
        }
    }
    T await_resume() {
        if (!state_) throw std::logic_error("awaited an empty task");
        if (state_->cancelled) throw TaskCancelled();
        if (state_->error) std::rethrow_exception(state_->error);
        if constexpr (!std::is_void_v<T>) return std::move(*state_->value);
    }

private:
    std::shared_ptr<TaskState<T>> state_;
};

template <>
struct Task<void>::promise_type : detail::TaskPromiseBase<void> {
    using detail::TaskPromiseBase<void>::TaskPromiseBase;
    Task get_return_object() { return Task(this->state); }
    void return_void() {}
};

// Completes a task from outside a coroutine.
template <class T = void>
class TaskSource {
public:
    TaskSource() : state_(std::make_shared<TaskState<T>>()) {}
    Task<T> GetTask() const { return Task<T>(state_); }
    bool Done() const { return state_->done; }

    template <class U = T>
    requires(!std::is_void_v<U>) void Succeed(U value) {
        if (state_->done) return;
        state_->value.emplace(std::move(value));
        state_->Complete();
    }
    void Succeed() requires std::is_void_v<T> { state_->Complete(); }
    void Fail(std::exception_ptr error) {
        if (state_->done) return;
        state_->error = std::move(error);
        state_->Complete();
    }
    template <class E>
    void Fail(E error) {
        Fail(std::make_exception_ptr(std::move(error)));
    }

private:
    std::shared_ptr<TaskState<T>> state_;
};

// A fire-and-forget operation: returns at its first wait; a failure is logged as an exception.
struct Fire {
    struct promise_type : CancellablePromise {
        promise_type() = default;
        template <class Self, class... Args>
        explicit promise_type(Self& self, Args&...) {
            owner = detail::OwnerHandle(self);
            hasOwner = !owner.IsNull();
        }
        Fire get_return_object() { return {}; }
        std::suspend_never initial_suspend() noexcept { return {}; }
        std::suspend_never final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception();
    };
};

}  // namespace engine
