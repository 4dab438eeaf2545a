// The game scene: camera and canvas, then each subsystem's part, then the wiring between them.
#include "content/game_scene.hpp"

#include "game/floor/item_data.hpp"
#include "game/front/settings_manager.hpp"
#include "game/shift/day_system.hpp"
#include "kit.hpp"
#include "settings_part.hpp"

namespace content {

namespace {

void BuildGameScene(engine::World& world) {
    GameSceneParts parts;
    BuildCheckout(world, parts);
}

void CheckGameScene(engine::World&) {
    CheckCheckoutTables();
}

}  // namespace

void BuildCheckout(engine::World& world, GameSceneParts& parts) {
    parts.world = &world;
    parts.camera = &MainCamera(world).Owner();
    parts.canvas = &ScreenCanvas(world);

    // DaySystem is created first so that a restore happens before the belt's first batch.
    BuildShiftPart(parts);
    BuildFloorPart(parts);
    BuildCounterPart(parts);
    WireShiftPart(parts);
    WireFloorPart(parts);
    WireCounterPart(parts);

    SettingsPanelParts settings = BuildSettingsPanel(world, *parts.canvas, /*withLanguages=*/false);
    ClickThen(*parts.settingsButton, *settings.settings,
              Call(settings.settings, &game::SettingsManager::OpenSettings));
    parts.settings = settings.settings;
    FrameRateReadout(world, *parts.canvas);
    AddMusic(world);
}

// Every table must read before the scene that needs them replaces the one on screen.
void CheckCheckoutTables() {
    Catalogue();
    Difficulty();
    MarketTable();
    WheelValues();
}

void RegisterGameScene(engine::World& world) {
    world.AddScene("GameScene", BuildGameScene, CheckGameScene);
}

const std::vector<std::shared_ptr<const game::ItemData>>& Catalogue() {
    static const DataTable<std::vector<game::ItemDataRef>> table("products.json", game::ReadCatalogue);
    return table.Rows();
}

const std::vector<std::shared_ptr<const game::DifficultySettings>>& Difficulty() {
    static const DataTable<game::DifficultyTable> table("difficulty.json", game::ReadDifficultyTable);
    return table.Rows();
}

}  // namespace content
