#include "game/market/fortune_wheel_controller.hpp"

namespace game {

engine::Ref<FortuneWheelController> FortuneWheelController::Instance;

void FortuneWheelController::OnCreate() {
    Instance = this;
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

}  // namespace game
