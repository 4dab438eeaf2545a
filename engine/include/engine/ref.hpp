#pragma once
// References to entities and components that outlive them safely: one tests as missing once its object is
// gone. Following one asks the world, so `Get` is defined beside the world (world.hpp): include that where
// references are followed.
#include <cstddef>
#include <stdexcept>
#include <type_traits>

#include "engine/handle.hpp"

namespace engine {

// Using a reference whose object is gone. The frame loop logs it and goes on with the next call.
struct MissingObject : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A weak reference to an entity or component: tests as missing once the object's destruction has
// taken effect (end of frame). Using a missing reference through -> throws MissingObject.
template <class T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* object) : id_(object ? object->Id() : Handle{}) {}
    Ref(T& object) : id_(object.Id()) {}
    template <class U>
    requires(std::is_base_of_v<T, U> && !std::is_same_v<T, U>) Ref(const Ref<U>& other) : id_(other.Id()) {}

    T* Get() const;
    T* operator->() const {
        T* p = Get();
        if (!p) throw MissingObject("a reference to a destroyed or missing object was used");
        return p;
    }
    T& operator*() const { return *operator->(); }
    explicit operator bool() const { return Get() != nullptr; }
    bool operator==(const Ref& o) const { return id_ == o.id_; }
    bool operator==(std::nullptr_t) const { return Get() == nullptr; }
    Handle Id() const { return id_; }
    void Reset() { id_ = {}; }

private:
    Handle id_;
};

}  // namespace engine
