#pragma once
// The daily fortune wheel. Minimal for now: publication and the new day's reset; the market subsystem
// adds the spin and the prize.
#include <cstdint>
#include <vector>

#include "engine/ui.hpp"
#include "engine/world.hpp"

namespace game {

class FortuneWheelController : public engine::Component {
public:
    static engine::Ref<FortuneWheelController> Instance;

    engine::Ref<engine::Entity> wheel;
    engine::Ref<engine::Label> resultText;
    engine::Ref<engine::Button> spinButton;
    std::vector<int32_t> coinValues;

    void ResetDailySpin();
    bool HasSpunToday() const { return hasSpunToday; }

    void OnCreate() override;
    void OnStart() override;

private:
    void UpdateSpinButtonState();

    bool isSpinning = false;
    bool hasSpunToday = false;
};

}  // namespace game
