// The game scene: camera and canvas, then each subsystem's part, then the wiring between them.
#include "content/game_scene.hpp"
#include "content/content.hpp"
#include "engine/input.hpp"
#include "engine/ui.hpp"

namespace content {

namespace {

void BuildGameScene(engine::World& world) {
    GameSceneParts parts;
    parts.world = &world;

    engine::Entity& camera = world.Create("Main Camera");
    camera.SetPosition({0, 0, -10});
    auto& cam = camera.Add<engine::Camera>();
    cam.orthographicSize = 5.4f;
    cam.background = engine::Color::Hex(0xf6efe2);
    parts.camera = &camera;

    engine::Entity& canvas = world.Create("Canvas");
    canvas.Add<engine::Canvas>().sortingOrder = 0;
    parts.canvas = &canvas;

    // DaySystem is created first so that a restore happens before the belt's first batch.
    BuildShiftPart(parts);
    BuildFloorPart(parts);
    BuildCounterPart(parts);
    WireShiftPart(parts);
    WireFloorPart(parts);
    WireCounterPart(parts);
}

}  // namespace

void RegisterGameScene(engine::World& world) {
    world.AddScene("GameScene", BuildGameScene);
}

}  // namespace content
