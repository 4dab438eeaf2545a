#pragma once
// Frames and seconds for the fixtures that drive a world of their own, with the harness's frame time and
// rounding, so a unit test and a script count the same frames.
#include <algorithm>
#include <cmath>

#include "engine/harness.hpp"
#include "engine/world.hpp"

namespace test_time {

inline const float kFrame = engine::HarnessOptions{}.frameTime;

inline void Frames(engine::World& world, int count = 1, float frameTime = kFrame) {
    for (int i = 0; i < count; ++i) world.RunFrame(frameTime);
}

// Frames until `seconds` of frame time have passed.
inline void Seconds(engine::World& world, double seconds, float frameTime = kFrame) {
    Frames(world, std::max(0, int(std::ceil(seconds / frameTime - 1e-6))), frameTime);
}

}  // namespace test_time
