#pragma once
// The command line of the game.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace app {

struct Options {
    bool headless = false;
    bool help = false;
    bool version = false;
    bool verbose = false;
    std::string dataDir;  // filled with the user's data directory when not given
    bool dataDirGiven = false;
    std::string logFile;
    std::string contentDir;  // empty: found next to the executable
    std::string scene = "MainMenuScene";
    std::string script;
    std::string screenshot;
    uint64_t seed = 0x5eed;  // the fixed default of scripts and screenshots
    bool seedGiven = false;
    std::string consentRegion;  // empty: the mode's default
    std::string gameServices;   // empty: game-services.json, else embedded
    std::optional<long> frames;
    float frameTime = 1.0f / 60.0f;
    int windowWidth = 1280;  // points
    int windowHeight = 720;
};

// The user's data directory: $XDG_DATA_HOME/checkout-shift, else ~/.local/share/checkout-shift.
std::string DefaultDataDir();

bool ParseOptions(const std::vector<std::string>& args, Options& out, std::string& error);
// The seed a run plays with: the one given, else the fixed default for a script or a screenshot (they must
// replay byte for byte), else a fresh one from `draw`, so every launch plays another game.
uint64_t SeedInForce(const Options& options, const std::function<uint64_t()>& draw);
std::string Usage();

}  // namespace app
