#pragma once
// The daily fortune wheel: one spin a day that eases through five turns and more in three seconds, stops in
// the middle of a drawn segment and pays the value under the pointer, then blinks the result.
#include <cstdint>
#include <vector>

#include "engine/published.hpp"
#include "engine/routine.hpp"
#include "engine/ui.hpp"
#include "engine/world.hpp"

namespace game {

class FortuneWheelController : public engine::Component {
public:
    static engine::Published<FortuneWheelController, engine::InstancePolicy::LatestWins> Instance;

    static constexpr float kSpinDuration = 3;
    static constexpr float kFullTurns = 1800;  // degrees
    static constexpr float kBlinkPhase = 0.2f;
    static constexpr int kBlinks = 6;

    engine::Ref<engine::Entity> wheel;
    engine::Ref<engine::Label> resultText;
    engine::Ref<engine::Button> spinButton;
    std::vector<int32_t> coinValues;

    // Starts the day's spin; ignored while one runs or once the day's spin is used. With no values it
    // logs a warning and changes nothing.
    void StartSpin();
    // Allows the next spin; a spin or a blink still running goes on.
    void ResetDailySpin();
    bool HasSpunToday() const { return hasSpunToday; }
    bool IsSpinning() const { return isSpinning; }

    // The segment under the pointer for a wheel rotation as the engine reports it (any angle): the angle
    // taken into [0, 360), the index kept within [0, n - 1] against rounding. Needs n >= 1.
    static int SegmentIndex(float angle, int n);

    void OnCreate() override;
    void OnStart() override;

private:
    void UpdateSpinButtonState();
    engine::Routine SpinWheel();
    void CalculateResult(float angle);
    engine::Routine BlinkResultText();

    bool isSpinning = false;
    bool hasSpunToday = false;
};

}  // namespace game
