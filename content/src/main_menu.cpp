// The main menu: the title, a column of buttons, the settings gear and panel, the frame-rate readout.
#include "content/main_menu.hpp"

#include "content/consent_part.hpp"
#include "content/leaderboard_part.hpp"
#include "game/ads/ad_manager.hpp"
#include "game/front/main_menu.hpp"
#include "game/front/settings_manager.hpp"
#include "game/leaderboard/leaderboard_ui.hpp"
#include "kit.hpp"
#include "settings_part.hpp"

namespace content {

namespace {

using engine::Vec2;
using namespace palette;

constexpr Vec2 kEntrySize{560, 100};  // wide enough for "Clear Saved Game"
constexpr float kEntryGap = 116;
constexpr float kColumnCentreY = -110;  // six entries clear of the title band

std::function<void()> OpenBoard(game::LeaderboardUI* board) {
    return engine::WhileAlive(board, &game::LeaderboardUI::OpenLeaderboard);
}

// The menu's own buttons, in column order. A button whose scene is not in the build list is listed but
// not pressable.
void AddMenuEntries(MainMenuParts& parts) {
    game::MainMenu* menu = parts.mainMenu;
    using game::MainMenu;
    parts.column = {
        {"NewGameButton", "New Game", Call(menu, &MainMenu::PlayNewGame), true},
        {"ContinueButton", "Continue", Call(menu, &MainMenu::PlayGame), false},
        {"TutorialButton", "Tutorial", Call(menu, &MainMenu::PlayTutorialGame), false},
        {"LeaderboardButton", "Leaderboard", OpenBoard(parts.leaderboard), false},
        {"ClearSaveButton", "Clear Saved Game", Call(menu, &MainMenu::OnClearSavedGame), false},
        {"QuitButton", "Quit", Call(menu, &MainMenu::QuitGame), false},
    };
}

// Lays the column out around its centre, each button playing the click before its action.
void LayOutColumn(MainMenuParts& parts) {
    engine::World& world = *parts.world;
    const float top = kColumnCentreY + kEntryGap * float(parts.column.size() - 1) * 0.5f;
    for (size_t i = 0; i < parts.column.size(); ++i) {
        MenuEntry& entry = parts.column[i];
        engine::Button& button =
            MakeButton(world, entry.name, *parts.canvas, {0.5f, 0.5f}, {0, top - kEntryGap * float(i)},
                       kEntrySize, entry.primary ? Look::Primary : Look::Secondary, entry.caption, 46);
        ClickThen(button, *parts.settings, std::move(entry.action));
    }
}

void BuildMainMenuScene(engine::World& world) {
    MainCamera(world);
    world.Create("AdManager").Add<game::AdManager>();
    AddMusic(world);
    BuildLeaderboardManager(world);

    MainMenuParts parts;
    parts.world = &world;
    engine::Entity& canvas = ScreenCanvas(world);
    parts.canvas = &canvas;
    UiImage(world, "MenuBackground", canvas, "menu_background", kWhite);
    Text(world, "TitleText", canvas, {0.5f, 0.5f}, {0, 380}, {1400, 180}, "Checkout Shift", 120, kDeepBlue);

    parts.mainMenu = &world.Create("MainMenu").Add<game::MainMenu>();
    SettingsPanelParts settings = BuildSettingsPanel(world, canvas, /*withLanguages=*/true);
    parts.settings = settings.settings;

    engine::Entity& gear =
        Panel(world, "SettingsButton", canvas, {1, 1}, {-80, -80}, {110, 110}, "button_round", kWhite);
    engine::Entity& gearIcon = world.Create("SettingsButtonIcon", &gear);
    Place(gearIcon, {0.5f, 0.5f}, {0, 3}, {70, 70});
    AddImage(gearIcon, "icon_gear", kWhite).raycastTarget = false;
    ClickThen(gear.Add<engine::Button>(), *parts.settings,
              Call(parts.settings, &game::SettingsManager::OpenSettings));

    // Cards over the menu (a consent card, say) go on this layer: above the column, below settings.
    engine::Entity& overlay = world.Create("MenuOverlay", &canvas);
    overlay.Add<engine::Canvas>().sortingOrder = 10;
    parts.overlay = &overlay;

    parts.leaderboard = &BuildLeaderboardPanel(world, canvas);
    AddMenuEntries(parts);
    // Other parts of the menu add their objects and column entries here.
    LayOutColumn(parts);
    BuildConsentPart(world, canvas);

    engine::Entity* continueButton = world.FindByName("ContinueButton");
    parts.mainMenu->continueButton = continueButton->Get<engine::Button>();
    // The tutorial clears the saved game before loading its scene; without that scene the save would be
    // lost for nothing.
    world.FindByName("TutorialButton")
        ->Get<engine::Button>()
        ->SetInteractable(world.SceneIndex("TutorialScene") >= 0);

    FrameRateReadout(world, canvas);
}

}  // namespace

void RegisterMainMenuScene(engine::World& world) {
    world.AddScene("MainMenuScene", BuildMainMenuScene);
}

}  // namespace content
