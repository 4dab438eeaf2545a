#pragma once
// What the executable and its window module share: the executable builds the first scene and finds the
// module beside itself; the module runs the windowed game through one C entry point.
#include <filesystem>

#include "app/options.hpp"
#include "engine/world.hpp"

namespace app {

// The world the options ask for, with or without a window.
engine::WorldConfig WorldConfigOf(const Options& options, bool headless);
// Loads the first scene; false (with the reason on stderr) when it cannot run.
bool StartScene(engine::World& world, const Options& options);
// The folder the running executable sits in.
std::filesystem::path ExecutableDir();
// When the executable was loaded (its static initialisation), in seconds of the steady clock.
double LoadedAt();

inline constexpr const char* kWindowModule = "checkout-shift-window.so";
inline constexpr const char* kRunWindowSymbol = "cs_run_window";
using RunWindowFn = int(const Options& options);

}  // namespace app

extern "C" int cs_run_window(const app::Options& options);
