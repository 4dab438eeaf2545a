#pragma once
// "Run this only while its target lives", for handlers that may outlive what they call into: a signal of a
// longer-lived object, a service's answer, a button of another object. `WhileAlive(target, f)` returns a
// callable that calls `f(target, args...)` (a member function pointer or anything taking the target first)
// while the target lives and does nothing afterwards. A component or an entity is held by its `Ref`, so it
// counts as gone once its destruction has taken effect; an object owned by a `shared_ptr` by a `weak_ptr`.
#include <functional>
#include <memory>
#include <utility>

#include "engine/world.hpp"

namespace engine {

template <class T, class F>
auto WhileAlive(T* object, F f) {
    return [self = Ref<T>(object), f = std::move(f)](auto&&... args) {
        if (T* live = self.Get()) std::invoke(f, *live, std::forward<decltype(args)>(args)...);
    };
}

template <class T, class F>
auto WhileAlive(const std::shared_ptr<T>& owner, F f) {
    return [weak = std::weak_ptr<T>(owner), f = std::move(f)](auto&&... args) {
        if (std::shared_ptr<T> live = weak.lock())
            std::invoke(f, *live, std::forward<decltype(args)>(args)...);
    };
}

}  // namespace engine
