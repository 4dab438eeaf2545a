// The windowed game, built as a module that the executable loads only when it opens a window.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

#include "app/options.hpp"
#include "app/run.hpp"
#include "content/content.hpp"
#include "engine/log.hpp"
#include "engine/world.hpp"
#include "frontend/window.hpp"

namespace {

int RunWindow(const app::Options& options) {
    // Declared first: the window must go before the world.
    engine::World world(app::WorldConfigOf(options, false));
    content::RegisterScenes(world);
    frontend::WindowOptions w;
    w.spriteDir = content::DataDir() + "/sprites";
    w.width = options.windowWidth;
    w.height = options.windowHeight;
    w.startedAt = app::LoadedAt();
    // A screenshot shows the same moment on every machine: fixed frame time, no waiting.
    if (!options.screenshot.empty()) w.fixedFrameTime = options.frameTime;
    // Handed over as a callback so that the window decides when the scene is built. It captures
    // world and options by reference, and both outlive the window.
    w.buildScene = [&world, &options] { return app::StartScene(world, options); };
    std::string error;
    std::unique_ptr<frontend::Window> window = frontend::Window::Open(world, w, error);
    if (!window) {
        // An empty error means there is no message to add; StartScene, for one, reports its own
        // failures.
        if (!error.empty())
            std::fprintf(stderr, "checkout-shift: %s; run with --headless to play without a window\n",
                         error.c_str());
        return 1;
    }
    int code = 0;
    if (options.screenshot.empty()) {
        window->Run(options.frames);
    } else {
        // The last frame is held back for the capture: 60 frames are 59 from Run and one from
        // Step. At least one is needed for a picture, so "--frames 0" still draws one.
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

// C linkage keeps the name unmangled, so dlsym can find it as kRunWindowSymbol. The loader casts
// the pointer to RunWindowFn unchecked, so name and signature must change together on both sides.
extern "C" int cs_run_window(const app::Options& options) {
    return RunWindow(options);
}
