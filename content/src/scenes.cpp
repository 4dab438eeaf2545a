#include "content/content.hpp"

namespace content {

std::string DataDir() { return CS_CONTENT_DIR; }

void RegisterScenes(engine::World& world) {
    // Build indices are part of the game's contract: the menu is 0, the game 1, the tutorial 2.
    world.AddScene("MainMenuScene", [](engine::World& w) { w.Create("MainMenu"); });
    world.AddScene("GameScene", [](engine::World& w) { w.Create("Game"); });
}

}  // namespace content
