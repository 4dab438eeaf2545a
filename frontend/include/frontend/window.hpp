#pragma once
// The game's window: opens on a world, feeds it the screen size and the player's input, draws it every
// frame in the world's draw step, plays its sounds and paces the frames. Include this without SDL; the
// rest of frontend/ is SDL's side.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/math.hpp"
#include "engine/world.hpp"

namespace frontend {

struct WindowOptions {
    std::string title = "Checkout Shift";
    int width = 1280, height = 720;  // window size in points
    std::string spriteDir;           // the NAME.svg files
    std::string fontDir = "/usr/share/fonts/truetype/dejavu";
    // Above 0, every frame advances the world by exactly this and frames are not paced (screenshots,
    // tests); 0 uses the real time between frames.
    float fixedFrameTime = 0;
    bool sound = true;
    // When the program was loaded, in seconds of the steady clock (0: when the window's code was).
    double startedAt = 0;
    // Builds the first scene once the window, the fonts and the sounds are set up and before the renderer
    // is made, so its sprites rasterise meanwhile. False stops the opening (Open returns null with an
    // empty error: the builder has said why).
    std::function<bool()> buildScene;
};

// The pixels of one drawn frame, RGBA, row by row from the top.
struct Capture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
    bool Empty() const { return rgba.empty(); }
    // Red, green, blue and alpha of a pixel (0 to 255); all 0 outside the picture.
    std::array<uint8_t, 4> At(int x, int y) const;
};

struct FrameStats {
    long frames = 0;
    double meanWorkMs = 0;  // events, the world's frame, drawing and presenting
    double maxWorkMs = 0;
    double meanFrameMs = 0;  // from one frame's start to the next, waits included
};

struct DrawCounts {
    int sprites = 0, lines = 0, images = 0, labels = 0, inputs = 0, placeholders = 0;
};

class Window {
public:
    // Opens the window, its renderer, the fonts, the sprites and the sound device (a machine without one
    // plays silently), and hooks the world's drawing, text measurer, sound backend and device services.
    // Null, with a one-line reason in `error`, when there is no display. The world must outlive the window.
    static std::unique_ptr<Window> Open(engine::World& world, const WindowOptions& options,
                                        std::string& error);
    ~Window();  // unhooks the world and closes everything
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // One frame: events, the world's frame (drawn in its draw step), present, then a wait for the frame
    // rate the game asked for. Closing the window runs the world's quit calls. False once the
    // application has ended (closed, or the game quit).
    bool Step();
    // Frames until the application ends, or at most `frames` of them.
    void Run(std::optional<long> frames = std::nullopt);
    bool Ended() const;

    // The next frame's pixels are kept (read before the frame is shown).
    void CaptureNextFrame();
    const Capture& LastCapture() const;
    static bool SavePng(const Capture& capture, const std::string& path, std::string& error);

    engine::Vec2 DrawableSize() const;    // pixels
    engine::Vec2 PixelsPerPoint() const;  // drawable pixels per window point
    uint32_t WindowId() const;            // for events sent to this window
    const FrameStats& Stats() const;
    DrawCounts LastCounts() const;
    const std::set<std::string>& MissingSprites() const;
    bool SoundOpen() const;  // waits for the device's opening to end
    std::string RendererName() const;

private:
    struct Impl;
    explicit Window(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace frontend
