#include <filesystem>

#include "content/content.hpp"
#include "content/game_scene.hpp"
#include "content/main_menu.hpp"
#include "engine/locale.hpp"

namespace content {

std::string DataDir() {
    return CS_CONTENT_DIR;
}

void RegisterScenes(engine::World& world) {
    // The texts of every locale; a broken file leaves the lookups on their keys, with the error logged.
    std::string error;
    auto path = std::filesystem::path(DataDir()) / "data" / "locales.json";
    if (!world.Use<engine::Localization>().LoadFile(path, error))
        engine::Log::Error("the localisation tables could not be read: " + error);
    // Build indices are part of the game's contract: the menu is 0, the game 1, the tutorial 2.
    RegisterMainMenuScene(world);
    RegisterGameScene(world);
}

}  // namespace content
