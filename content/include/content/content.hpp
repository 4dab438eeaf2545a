#pragma once
// The authored content: the build list of scenes and their templates.
#include <string>

#include "engine/world.hpp"

namespace content {

// The folder that holds the data files and sprites.
std::string DataDir();

// Adds every scene of the game to the world's build list, in build order.
void RegisterScenes(engine::World& world);

// The scene the game starts on.
inline constexpr const char* kFirstScene = "MainMenuScene";

}  // namespace content
