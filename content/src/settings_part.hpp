#pragma once
// The settings panel and the frame-rate readout, shared by the menu and the game scene.
#include "engine/ui.hpp"
#include "engine/world.hpp"

namespace game {
class SettingsManager;
class LocaleSelector;
}  // namespace game

namespace content {

struct SettingsPanelParts {
    game::SettingsManager* settings = nullptr;  // on "SettingsManager", active from the scene's start
    engine::Entity* panel = nullptr;            // "SettingsPanel", hidden
    engine::Entity* box = nullptr;
    game::LocaleSelector* locales = nullptr;  // only with the language row
};

// "SettingsPanel" on a layer of its own over the scene's other UI (modal: its dim takes every press),
// with the music, sound and vibration toggles, the close button and, when asked, the language row. Every
// button of the panel plays the click.
SettingsPanelParts BuildSettingsPanel(engine::World& world, engine::Entity& canvas, bool withLanguages);

// Plays the click, then `action`, both while the manager exists.
void ClickThen(engine::Button& button, game::SettingsManager& settings, std::function<void()> action);

// "FPSCounterText" in the bottom-right corner of the screen canvas.
void FrameRateReadout(engine::World& world, engine::Entity& canvas);

}  // namespace content
