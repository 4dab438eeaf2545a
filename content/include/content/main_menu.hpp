#pragma once
// The main menu: the title and a play button that opens the game scene.
#include "engine/world.hpp"

namespace content {

// Adds "MainMenuScene" to the world's build list.
void RegisterMainMenuScene(engine::World& world);

}  // namespace content
