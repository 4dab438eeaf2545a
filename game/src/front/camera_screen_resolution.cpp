#include "game/front/camera_screen_resolution.hpp"

#include "engine/input.hpp"

namespace game {

float CameraScreenResolution::OrthoSizeFor(int width, int height) const {
    const float screenAspect = float(width) / float(height);
    return (targetWidth / targetHeight) / screenAspect * orthoSizeAtTarget;
}

void CameraScreenResolution::OnStart() {
    Fit();
}

// A desktop window can be resized while the scene runs; fit again so the belt's end and the bin stay in
// view.
void CameraScreenResolution::OnFrame() {
    const engine::Vec2 screen = TheWorld().ScreenSize();
    if (screen.x != fittedScreen.x || screen.y != fittedScreen.y) Fit();
}

void CameraScreenResolution::Fit() {
    engine::World& world = TheWorld();
    fittedScreen = world.ScreenSize();
    engine::Camera* camera = engine::Camera::Main(world);
    if (!camera) return;
    camera->orthographicSize = OrthoSizeFor(int(fittedScreen.x), int(fittedScreen.y));
}

}  // namespace game
