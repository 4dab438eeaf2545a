#pragma once
// The pointer event handed to tap handlers, and the tap-handler interface that scene components
// implement to be tapped (UI elements and world objects alike).
#include "engine/math.hpp"

namespace engine {

struct PointerEvent {
    Vec2 screen;  // pixels, origin top-left, y down
    Vec2 world;   // through the main camera
    int button = 0;
};

class TapHandler {
public:
    virtual ~TapHandler() = default;
    virtual void OnTap(const PointerEvent& event) = 0;
};

}  // namespace engine
