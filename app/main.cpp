// Checkout Shift: the windowed game and the headless runner.
#include <dlfcn.h>

#include <algorithm>
#include <chrono>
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
#include "app/run.hpp"
#include "content/content.hpp"
#include "content/stand_ins.hpp"
#include "engine/harness.hpp"
#include "engine/log.hpp"
#include "engine/prefs.hpp"
#include "engine/world.hpp"

namespace {

// Gives back 2 when the script cannot be read, otherwise the code engine::RunScript reports, where
// 0 means that the expectations held. The harness is handed RegisterScenes as its setup, so a
// script can name the same scenes as the other modes.
int RunScriptFile(const app::Options& options) {
    auto read = engine::ReadScriptFile(options.script);
    if (!read) {
        std::fprintf(stderr, "checkout-shift: cannot read the script %s: %s\n", options.script.c_str(),
                     read.error().c_str());
        return 2;
    }
    std::string text = std::move(read).value();
    engine::HarnessOptions h;
    // ParseOptions has already filled dataDir with the user's directory when --data-dir was
    // absent, so the path alone cannot tell the two cases apart. dataDirGiven does, and without it
    // the harness is not pointed at the player's own preferences.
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

}  // namespace

engine::WorldConfig app::WorldConfigOf(const app::Options& options, bool headless) {
    engine::WorldConfig config;
    config.dataDir = options.dataDir;
    config.seed = options.seed;
    config.headless = headless;
    return config;
}

bool app::StartScene(engine::World& world, const app::Options& options) {
    // An exception from opening the store or loading the scene ends here as a log entry and false,
    // so both callers can turn it into exit code 1.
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

namespace {
// Initialised before main runs, so time spent on options and logging counts as start-up time for
// the window, which gets this value as startedAt.
const double kLoadedAt =
    std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}  // namespace

double app::LoadedAt() {
    return kLoadedAt;
}

// On Linux /proc/self/exe links to the running binary, so the window module is found whatever the
// working directory is. If the link cannot be read, the working directory stands in.
std::filesystem::path app::ExecutableDir() {
    std::error_code ec;
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path(".") : self.parent_path();
}

namespace {

int RunHeadless(const app::Options& options) {
    engine::World world(app::WorldConfigOf(options, true));
    content::RegisterScenes(world);
    if (!app::StartScene(world, options)) return 1;
    // An explicit --frames 0 runs no frame at all, while a missing option means 600, which at the
    // default frame time of 1/60 s is 10 seconds of play.
    long frames = options.frames.value_or(600);
    for (long i = 0; i < frames && !world.QuitRequested(); ++i) world.RunFrame(options.frameTime);
    world.Quit();
    return 0;
}

// The window lives in a module of its own, loaded only here: a headless run neither loads nor links SDL and
// the seventy-odd system libraries it brings.
int RunWindow(const app::Options& options) {
    const std::filesystem::path module = app::ExecutableDir() / app::kWindowModule;
    // RTLD_NOW resolves the module's undefined functions while loading, so a missing one shows up
    // here as a null handle and not as a crash in mid-game. RTLD_LOCAL keeps its symbols, and
    // those of SDL, from serving libraries loaded later.
    void* handle = dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
    auto run = handle ? reinterpret_cast<app::RunWindowFn*>(dlsym(handle, app::kRunWindowSymbol)) : nullptr;
    if (!run) {
        std::fprintf(
            stderr,
            "checkout-shift: cannot load the window (%s); run with --headless to play without a window\n",
            dlerror());
        return 1;
    }
    return run(options);  // the module stays loaded: its code may still be on the stack of exit handlers
}

}  // namespace

// Exit code 2 stands for a bad command line, a content directory without game content or an
// unreadable script; 1 stands for a failure while setting up or running.
int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    app::Options options;
    std::string error;
    if (!app::ParseOptions(args, options, error)) {
        std::fprintf(stderr, "checkout-shift: %s\n%s", error.c_str(), app::Usage().c_str());
        return 2;
    }
    // Parsing has finished by now, so "--help --bogus" is still an error. Help and version return
    // before a directory or log file is created.
    if (options.help) {
        std::fputs(app::Usage().c_str(), stdout);
        return 0;
    }
    if (options.version) {
        std::printf("checkout-shift %s\n", CS_VERSION);
        return 0;
    }

    // Comes before the runners, since scene registration and the window's sprite path depend on
    // the content directory.
    if (!options.contentDir.empty() && !content::SetDataDir(options.contentDir)) {
        std::fprintf(stderr, "checkout-shift: %s holds no game content (data/products.json)\n",
                     options.contentDir.c_str());
        return 2;
    }
    std::error_code ec;
    // A directory that already exists is no error. The default log file lies inside it, so this
    // has to come before the file sink is opened.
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

    // ParseOptions lets just two words through, so whatever is not "regulated" here is
    // "unregulated".
    if (!options.consentRegion.empty())
        content::SetConsentRegion(options.consentRegion == "regulated"
                                      ? services::ConsentRegion::Regulated
                                      : services::ConsentRegion::Unregulated);
    if (!options.gameServices.empty()) content::SetGameServices(options.gameServices);
    // Stored back into options so that the log line and whichever runner follows use the same
    // seed.
    options.seed = app::SeedInForce(options, [] {
        std::random_device device;
        // Two 32-bit draws fill the 64 bits: 1 in the upper half and 2 in the lower give
        // 0x100000002.
        return uint64_t(device()) << 32 | device();
    });
    engine::Log::Info("seed " + std::to_string(options.seed));
    int code = 0;
    try {
        // A script takes precedence, with or without --headless.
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
    // The runners have returned and their worlds are destroyed, so whatever those logged on the
    // way out still reached the sinks.
    engine::Log::ClearSinks();
    return code;
}
