#pragma once
// Fits the main camera's orthographic size to the screen so that the world's visible width is the same
// on every screen shape.
#include "engine/math.hpp"
#include "engine/world.hpp"

namespace game {

class CameraScreenResolution : public engine::Component {
public:
    float targetWidth = 1920;
    float targetHeight = 1080;
    float orthoSizeAtTarget = 6.5f;

    // The size for a screen of `width` x `height` pixels.
    float OrthoSizeFor(int width, int height) const;

    void OnStart() override;
    void OnFrame() override;

private:
    void Fit();

    engine::Vec2 fittedScreen{};
};

}  // namespace game
