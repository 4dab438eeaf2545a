#pragma once
// The frame-rate readout: the mean per-frame rate over windows of `updateInterval` seconds.
#include <cstdint>

#include "engine/format.hpp"
#include "engine/ui.hpp"
#include "engine/world.hpp"

namespace game {

class FPSCounter : public engine::Component {
public:
    float accum = 0;
    int frames = 0;
    float timeLeft = 0;
    float updateInterval = 0.5f;
    engine::Ref<engine::Label> fpsCounterText;  // required
    float fps = 0;

    void OnFrame() override;
    void CheckWiring(engine::WiringCheck& check) const override;

private:
    engine::KeyedText<uint32_t> text;  // of fps's bits
};

}  // namespace game
