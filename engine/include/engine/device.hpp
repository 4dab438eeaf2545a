#pragma once
// What the game asks of the device: open a web link, vibrate, quit, the screen and the frame pacing.
// The front end plugs in the real opener and vibrator; headless runs only record the requests.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/math.hpp"
#include "engine/world.hpp"

namespace engine {

class Device : public Service {
public:
    explicit Device(World& world) : world_(world) {}

    // Links come from content and remote configuration, so only plain web pages are opened: "https://",
    // a host of letters, digits, '-' and '.' (optionally ":port"), no user name ('@' before the host), and
    // no control or space characters anywhere. Anything else is refused with a warning. An accepted link is
    // recorded and handed to the opener when there is one; the result is the opener's (true headless), and a
    // link the opener could not open is logged as a warning naming it.
    bool OpenUrl(std::string_view url);
    static bool IsOpenableUrl(std::string_view url);
    void SetOpener(std::function<bool(const std::string&)> opener) { opener_ = std::move(opener); }
    const std::vector<std::string>& OpenedUrls() const { return opened_; }

    void Vibrate();
    int Vibrations() const { return vibrations_; }
    void SetVibrator(std::function<void()> vibrator) { vibrator_ = std::move(vibrator); }

    // Asks the application to end after this frame.
    void Quit() { world_.RequestQuit(); }
    Vec2 ScreenSize() const { return world_.ScreenSize(); }

    // Frames per second the front end aims at; -1 (also for 0 or any negative value) means no limit of its
    // own (the display's pace with vsync).
    void SetTargetFrameRate(int fps) { targetFrameRate_ = fps > 0 ? fps : -1; }
    int TargetFrameRate() const { return targetFrameRate_; }
    // Display refreshes per frame: 0 (off) to 4; other values are clamped with a warning.
    void SetVSyncCount(int count);
    int VSyncCount() const { return vsyncCount_; }

private:
    World& world_;
    std::function<bool(const std::string&)> opener_;
    std::vector<std::string> opened_;
    std::function<void()> vibrator_;
    int vibrations_ = 0;
    int targetFrameRate_ = -1;
    int vsyncCount_ = 1;
};

}  // namespace engine
