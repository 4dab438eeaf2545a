// The game scene: camera and canvas, then each subsystem's part, then the wiring between them.
#include "content/game_scene.hpp"
#include "content/content.hpp"
#include "content/sounds.hpp"
#include "engine/audio.hpp"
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
    AddMusic(world);
}

}  // namespace

void AddMusic(engine::World& world) {
    const SoundRecipe* recipe = FindSoundRecipe("music");
    auto& audio = world.Use<engine::Audio>();
    engine::ClipRef clip = audio.Clip("music");
    if (!clip) clip = audio.AddClip("music", recipe ? recipe->length : 8.0f);
    engine::Entity& music = world.Create("Music");
    auto& source = music.Add<engine::AudioSource>();
    source.clip = clip;
    source.loop = true;
    source.group = "Music";
    source.volume = 0.5f;
    source.playOnCreate = true;
}

void RegisterGameScene(engine::World& world) {
    world.AddScene("GameScene", BuildGameScene);
}

}  // namespace content
