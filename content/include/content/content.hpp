#pragma once
// The authored content: the build list of scenes and their templates.
#include <string>

#include "engine/world.hpp"

namespace content {

// The folder that holds the data files and sprites: the one set by SetDataDir, else "content" next to the
// executable, else "../share/checkout-shift" from it (an installed game), else the source tree's.
std::string DataDir();
// Points the content at a folder with "data" and "sprites" (a copy to edit and try without rebuilding).
// Must come before the first scene is registered; false when the folder has no data/products.json.
bool SetDataDir(const std::string& folder);

// Adds every scene of the game to the world's build list, in build order.
void RegisterScenes(engine::World& world);

// The scene the game starts on.
inline constexpr const char* kFirstScene = "MainMenuScene";

}  // namespace content
