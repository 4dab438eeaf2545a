#pragma once
// Weak references: an index into a world table plus a generation that is unique for the
// process, so a handle from a destroyed object (or an earlier world) never resolves again.
#include <cstdint>
#include <functional>

namespace engine {

struct Handle {
    uint32_t index = 0;
    uint32_t generation = 0;  // 0 means "no object"

    constexpr bool IsNull() const { return generation == 0; }
    constexpr bool operator==(const Handle&) const = default;

    // Packs into an integer (for physics user data and the like).
    constexpr uint64_t Pack() const { return (uint64_t(generation) << 32) | index; }
    static constexpr Handle Unpack(uint64_t v) { return {uint32_t(v & 0xffffffffu), uint32_t(v >> 32)}; }
};

}  // namespace engine

template <>
struct std::hash<engine::Handle> {
    size_t operator()(const engine::Handle& h) const noexcept { return std::hash<uint64_t>{}(h.Pack()); }
};
