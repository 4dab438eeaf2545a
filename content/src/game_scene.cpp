// The game scene: camera and canvas, then each subsystem's part, then the wiring between them.
#include "content/game_scene.hpp"

#include "content/leaderboard_part.hpp"

#include "game/floor/item_data.hpp"
#include "game/front/settings_manager.hpp"
#include "game/shift/day_system.hpp"
#include "game/tutorial/tutorial.hpp"
#include "kit.hpp"
#include "settings_part.hpp"

namespace content {

namespace {

// Above the belt's front product (it parks at x 0.1, y 3): the box bobs 0.5 either way and its top stays
// below the HUD strip from 4.3 up.
constexpr engine::Vec3 kHintAnchor{0.1f, 3.45f, 0};
constexpr float kHintBoxSize = 0.5f;

// The key-driven hint: a small panel under the HUD, left of the box, and the box over the belt.
void BuildHint(engine::World& world, engine::Entity& canvas) {
    world.AddTemplate("HintBox", [](engine::World&, engine::Entity& root) {
        AddSprite(root, "hint_box", {kHintBoxSize, kHintBoxSize}, kOrderBelt + 1);
    });
    engine::Entity& panel =
        Panel(world, "HintPanel", canvas, {0, 1}, {490, -145}, {900, 70}, "tutorial_panel", palette::kWhite);
    panel.Get<engine::Image>()->raycastTarget = false;
    // One line at 26 px holds the longest message inside the box.
    engine::Label& text = Text(world, "HintText", panel, {0.5f, 0.5f}, {10, 0}, {860, 64},
                               "Welcome back to the shop!", 26, palette::kDeepBlue);
    engine::Entity& anchor = world.Create("HintAnchor");
    anchor.SetPosition(kHintAnchor);
    auto& hint = anchor.Add<game::Tutorial>();
    hint.stateMessages = {
        {game::TutorialState::PickFromConveyor, "Products ride in on the belt. Press T to go on."},
        {game::TutorialState::DragToTable, "Drag them to the table to keep them. Press Y to go on."},
        {game::TutorialState::WaitForCustomer, "Scan each product for its customer. Good luck!"},
    };
    hint.tutorialMessage = &text;
    hint.tutorialBoxPrefab = "HintBox";
}

void BuildGameScene(engine::World& world) {
    GameSceneParts parts;
    BuildCheckout(world, parts);
    BuildHint(world, *parts.canvas);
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
    // The game over submits the final score through it.
    BuildLeaderboardManager(world);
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
