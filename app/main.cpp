// Checkout Shift: the windowed game and the headless runner.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/options.hpp"
#include "content/content.hpp"
#include "engine/harness.hpp"
#include "engine/log.hpp"
#include "engine/prefs.hpp"
#include "engine/world.hpp"

namespace {

int RunScriptFile(const app::Options& options) {
    std::ifstream in(options.script, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "checkout-shift: cannot read the script %s\n", options.script.c_str());
        return 2;
    }
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    engine::HarnessOptions h;
    h.dataDir = options.dataDirGiven ? options.dataDir : std::string();
    h.seed = options.seed;
    h.frameTime = options.frameTime;
    h.setup = [](engine::World& world) { content::RegisterScenes(world); };
    std::string report;
    int code = engine::RunScript(text, options.script, h, report);
    std::fputs(report.c_str(), code == 0 ? stdout : stderr);
    if (code == 0) std::printf("%s: all expectations held\n", options.script.c_str());
    return code;
}

int RunHeadless(const app::Options& options) {
    engine::WorldConfig config;
    config.dataDir = options.dataDir;
    config.seed = options.seed;
    config.headless = true;
    engine::World world(config);
    content::RegisterScenes(world);
    try {
        world.LoadSceneNow(options.scene);
    } catch (const std::exception& error) {
        engine::Log::Error(error.what());
        return 1;
    }
    if (!world.SceneErrors().empty()) {
        std::fprintf(stderr, "checkout-shift: the scene '%s' is incomplete (see the log)\n", options.scene.c_str());
        return 1;
    }
    long frames = options.frames.value_or(600);
    for (long i = 0; i < frames && !world.QuitRequested(); ++i) world.RunFrame(options.frameTime);
    world.Quit();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    app::Options options;
    std::string error;
    if (!app::ParseOptions(args, options, error)) {
        std::fprintf(stderr, "checkout-shift: %s\n%s", error.c_str(), app::Usage().c_str());
        return 2;
    }
    if (options.help) {
        std::fputs(app::Usage().c_str(), stdout);
        return 0;
    }
    if (options.version) {
        std::printf("checkout-shift %s\n", CS_VERSION);
        return 0;
    }

    std::error_code ec;
    std::filesystem::create_directories(options.dataDir, ec);
    if (ec) {
        std::fprintf(stderr, "checkout-shift: cannot create the data directory %s: %s\n", options.dataDir.c_str(),
                     ec.message().c_str());
        return 1;
    }
    engine::Log::AddSink(std::make_shared<engine::ConsoleSink>(options.verbose ? engine::LogLevel::Info
                                                                               : engine::LogLevel::Warning));
    std::string logPath = options.logFile.empty() ? (std::filesystem::path(options.dataDir) / "game.log").string()
                                                  : options.logFile;
    auto fileSink = std::make_shared<engine::FileSink>(logPath);
    if (fileSink->IsOpen())
        engine::Log::AddSink(fileSink);
    else
        std::fprintf(stderr, "checkout-shift: cannot write the log file %s\n", logPath.c_str());

    int code = options.script.empty() ? RunHeadless(options) : RunScriptFile(options);
    engine::Log::ClearSinks();
    return code;
}
