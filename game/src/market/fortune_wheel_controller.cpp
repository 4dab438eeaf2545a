#include "game/market/fortune_wheel_controller.hpp"

#include <algorithm>
#include <cmath>

#include "engine/format.hpp"
#include "engine/log.hpp"
#include "engine/random.hpp"
#include "game/shift/total_money_display.hpp"

namespace game {

decltype(FortuneWheelController::Instance) FortuneWheelController::Instance;

void FortuneWheelController::OnCreate() {
    // No test for an earlier copy: the latest controller is the one the day cycle resets.
    Instance.Publish(*this);
}

void FortuneWheelController::OnStart() {
    UpdateSpinButtonState();
}

void FortuneWheelController::UpdateSpinButtonState() {
    if (spinButton) spinButton->SetInteractable(true);
}

void FortuneWheelController::ResetDailySpin() {
    hasSpunToday = false;
    if (spinButton) spinButton->SetInteractable(true);
    UpdateSpinButtonState();
    if (resultText) resultText->SetText("");
}

void FortuneWheelController::StartSpin() {
    if (isSpinning || hasSpunToday) return;
    if (coinValues.empty()) {
        engine::Log::Warning("[FortuneWheel] No segment values: the wheel cannot spin.");
        return;
    }
    hasSpunToday = true;
    if (spinButton) spinButton->SetInteractable(false);
    // The first step runs in the frame of the press.
    StartRoutine(SpinWheel(), engine::StartMode::Now);
}

int FortuneWheelController::SegmentIndex(float angle, int n) {
    // The engine keeps a rotation as it was set (-1912.5 after a spin), not folded into [0, 360).
    float z = std::fmod(angle, 360.0f);
    if (z < 0) z += 360.0f;  // a tiny negative remainder gives 360 itself: the clamp keeps the last segment
    const int index = static_cast<int>(std::floor(z / (360.0f / static_cast<float>(n))));
    return std::clamp(index, 0, n - 1);
}

engine::Routine FortuneWheelController::SpinWheel() {
    isSpinning = true;
    const int n = static_cast<int>(coinValues.size());
    const int a = TheWorld().Rng().Range(0, n);
    const float w = 360.0f / static_cast<float>(n);
    const float total = w * static_cast<float>(a) + w * 0.5f + kFullTurns;
    float elapsed = 0;
    while (elapsed < kSpinDuration) {
        elapsed += engine::DeltaTime();
        const float t = std::clamp(elapsed / kSpinDuration, 0.0f, 1.0f);
        const float s = 3 * t * t - 2 * t * t * t;
        if (wheel) wheel->SetRotation(-total * s);
        co_await engine::NextFrame{};
    }
    if (wheel) wheel->SetRotation(-total);
    CalculateResult(wheel ? wheel->Rotation() : -total);
    isSpinning = false;
}

void FortuneWheelController::CalculateResult(float angle) {
    // Values can change in the scene while a spin runs; a table emptied meanwhile pays nothing.
    if (coinValues.empty()) return;
    const int32_t amount = coinValues[size_t(SegmentIndex(angle, int(coinValues.size())))];
    if (TotalMoneyDisplay::Instance) TotalMoneyDisplay::Instance->AddMoney(amount);
    if (!resultText) return;
    resultText->SetText(engine::Format("You won:\n{0}", amount));
    StartRoutine(BlinkResultText(), engine::StartMode::Now);
}

engine::Routine FortuneWheelController::BlinkResultText() {
    engine::Ref<engine::CanvasGroup> group = resultText->Owner().GetInParents<engine::CanvasGroup>();
    if (!group) group = &resultText->Owner().Add<engine::CanvasGroup>();
    for (int blink = 0; blink < kBlinks * 2; ++blink) {
        const bool fadeIn = blink % 2 == 1;
        float t = 0;
        while (t < kBlinkPhase) {
            const float k = std::clamp(t / kBlinkPhase, 0.0f, 1.0f);
            if (group) group->alpha = fadeIn ? k : 1 - k;
            co_await engine::NextFrame{};
            t += engine::DeltaTime();
        }
    }
    if (group) group->alpha = 1;
}

}  // namespace game
