// Checkout Shift: the windowed game and the headless runner.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "app/options.hpp"
#include "content/content.hpp"
#include "content/stand_ins.hpp"
#include "engine/harness.hpp"
#include "engine/log.hpp"
#include "engine/prefs.hpp"
#include "engine/world.hpp"
#include "frontend/window.hpp"

namespace {

int RunScriptFile(const app::Options& options) {
    auto read = engine::ReadScriptFile(options.script);
    if (!read) {
        std::fprintf(stderr, "checkout-shift: cannot read the script %s: %s\n", options.script.c_str(),
                     read.error().c_str());
        return 2;
    }
    std::string text = std::move(read).value();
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

// Loads the first scene; false (with the reason on stderr) when it cannot run.
bool StartScene(engine::World& world, const app::Options& options) {
    try {
        // Opened here, so a store that another program holds locked is waited for before the scene starts.
        world.Preferences();
        world.LoadSceneNow(options.scene);
    } catch (const std::exception& error) {
        engine::Log::Error(error.what());
        return false;
    }
    if (!world.SceneErrors().empty()) {
        std::fprintf(stderr, "checkout-shift: the scene '%s' is incomplete (see the log)\n",
                     options.scene.c_str());
        return false;
    }
    return true;
}

int RunHeadless(const app::Options& options) {
    engine::WorldConfig config;
    config.dataDir = options.dataDir;
    config.seed = options.seed;
    config.headless = true;
    engine::World world(config);
    content::RegisterScenes(world);
    if (!StartScene(world, options)) return 1;
    long frames = options.frames.value_or(600);
    for (long i = 0; i < frames && !world.QuitRequested(); ++i) world.RunFrame(options.frameTime);
    world.Quit();
    return 0;
}

int RunWindow(const app::Options& options) {
    engine::WorldConfig config;
    config.dataDir = options.dataDir;
    config.seed = options.seed;
    config.headless = false;
    engine::World world(config);  // declared first: the window must go before the world
    content::RegisterScenes(world);
    frontend::WindowOptions w;
    w.spriteDir = content::DataDir() + "/sprites";
    w.width = options.windowWidth;
    w.height = options.windowHeight;
    // A screenshot shows the same moment on every machine: fixed frame time, no waiting.
    if (!options.screenshot.empty()) w.fixedFrameTime = options.frameTime;
    std::string error;
    std::unique_ptr<frontend::Window> window = frontend::Window::Open(world, w, error);
    if (!window) {
        std::fprintf(stderr, "checkout-shift: %s; run with --headless to play without a window\n",
                     error.c_str());
        return 1;
    }
    if (!StartScene(world, options)) return 1;
    int code = 0;
    if (options.screenshot.empty()) {
        window->Run(options.frames);
    } else {
        long frames = std::max(1L, options.frames.value_or(60));
        window->Run(frames - 1);
        window->CaptureNextFrame();
        window->Step();
        if (!frontend::Window::SavePng(window->LastCapture(), options.screenshot, error)) {
            std::fprintf(stderr, "checkout-shift: no screenshot: %s\n", error.c_str());
            code = 1;
        }
    }
    if (!window->Ended()) world.Quit();
    const frontend::FrameStats& stats = window->Stats();
    engine::Log::Info("frontend: " + std::to_string(stats.frames) + " frames, work " +
                      std::to_string(stats.meanWorkMs) + " ms a frame (at most " +
                      std::to_string(stats.maxWorkMs) + " ms), " + std::to_string(stats.meanFrameMs) +
                      " ms between frames");
    return code;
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

    if (!options.contentDir.empty() && !content::SetDataDir(options.contentDir)) {
        std::fprintf(stderr, "checkout-shift: %s holds no game content (data/products.json)\n",
                     options.contentDir.c_str());
        return 2;
    }
    std::error_code ec;
    std::filesystem::create_directories(options.dataDir, ec);
    if (ec) {
        std::fprintf(stderr, "checkout-shift: cannot create the data directory %s: %s\n",
                     options.dataDir.c_str(), ec.message().c_str());
        return 1;
    }
    engine::Log::AddSink(std::make_shared<engine::ConsoleSink>(options.verbose ? engine::LogLevel::Info
                                                                               : engine::LogLevel::Warning));
    std::string logPath = options.logFile.empty()
                              ? (std::filesystem::path(options.dataDir) / "game.log").string()
                              : options.logFile;
    auto fileSink = std::make_shared<engine::FileSink>(logPath);
    if (fileSink->IsOpen())
        engine::Log::AddSink(fileSink);
    else
        std::fprintf(stderr, "checkout-shift: cannot write the log file %s\n", logPath.c_str());

    if (!options.consentRegion.empty())
        content::SetConsentRegion(options.consentRegion == "regulated"
                                      ? services::ConsentRegion::Regulated
                                      : services::ConsentRegion::Unregulated);
    if (!options.gameServices.empty()) content::SetGameServices(options.gameServices);
    options.seed = app::SeedInForce(options, [] {
        std::random_device device;
        return uint64_t(device()) << 32 | device();
    });
    engine::Log::Info("seed " + std::to_string(options.seed));
    int code = 0;
    try {
        if (!options.script.empty())
            code = RunScriptFile(options);
        else if (options.headless)
            code = RunHeadless(options);
        else
            code = RunWindow(options);
    } catch (const std::exception& error) {
        // The last resort: the world has been torn down (and saved) on the way out.
        engine::Log::Exception(std::string("checkout-shift stopped: ") + error.what());
        code = 1;
    }
    engine::Log::ClearSinks();
    return code;
}
