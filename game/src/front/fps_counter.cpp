#include "game/front/fps_counter.hpp"

#include <bit>
#include <cstdint>

#include "engine/format.hpp"

namespace game {

void FPSCounter::CheckWiring(engine::WiringCheck& check) const {
    check.NeedRef(fpsCounterText, "fpsCounterText");
}

void FPSCounter::OnFrame() {
    const float delta = engine::DeltaTime();
    // A paused frame has no rate (0 / 0); it neither counts nor runs the window down, so the readout
    // keeps its last value instead of showing NaN.
    if (delta > 0) {
        timeLeft -= delta;
        accum += engine::TimeScale() / delta;
        ++frames;
        if (timeLeft <= 0) {
            fps = accum / float(frames);
            timeLeft = updateInterval;
            accum = 0;
            frames = 0;
        }
    }
    // The value changes once per window: the text is made again only for a new value (bit for bit),
    // yet written on every frame, so a text set by anything else is still replaced at once.
    const std::string& shown =
        text.Get(std::bit_cast<uint32_t>(fps), [this] { return engine::Format("{0:F2} FPS", fps); });
    if (fpsCounterText->Text() != shown) fpsCounterText->SetText(shown);
}

}  // namespace game
