#pragma once
// The main menu: the title, the column of the menu's buttons, the settings gear and panel (with the
// language row) and the frame-rate readout.
#include <functional>
#include <string>
#include <vector>

#include "engine/world.hpp"

namespace game {
class MainMenu;
class SettingsManager;
class LeaderboardUI;
}  // namespace game

namespace content {

// One button of the menu's column, top to bottom. Its click plays the button sound, then `action`.
struct MenuEntry {
    std::string name;
    std::string caption;
    std::function<void()> action;
    bool primary = false;
};

// What the menu's builder made, for the parts that add their own objects to the menu.
struct MainMenuParts {
    engine::World* world = nullptr;
    engine::Entity* canvas = nullptr;   // the screen canvas
    engine::Entity* overlay = nullptr;  // a canvas above the menu and below the settings panel (cards)
    game::MainMenu* mainMenu = nullptr;
    game::SettingsManager* settings = nullptr;
    game::LeaderboardUI* leaderboard = nullptr;
    std::vector<MenuEntry> column;  // laid out once every part has added its entries
};

// Adds "MainMenuScene" to the world's build list.
void RegisterMainMenuScene(engine::World& world);

}  // namespace content
