/*
 * Opens the wheel panel once a day in exchange for a rewarded ad, and gives the day cycle its way
 * to reset both that access and the wheel's spin.
 */
#include "game/market/fortune_wheel_gate.hpp"

#include "game/ads/ad_manager.hpp"
#include "game/market/fortune_wheel_controller.hpp"

namespace game {

void FortuneWheelGate::Open(const engine::Ref<engine::Entity>& panel,
                            const engine::Ref<engine::Button>& button) {
    if (hasOpenedFortuneWheelPanelToday) return;
    // This test comes before the flag is set, so a press with no ad ready does not use up the
    // day's opening.
    if (!AdManager::Instance || !AdManager::Instance->IsRewardedVideoAvailable()) return;
    AdManager::Instance->ShowRewardedAd();
    if (panel) panel->SetActive(true);
    hasOpenedFortuneWheelPanelToday = true;
    if (button) button->SetInteractable(false);
}

void FortuneWheelGate::ResetDailyAccess(const engine::Ref<engine::Button>& button, engine::Color color) {
    hasOpenedFortuneWheelPanelToday = false;
    if (!button) return;
    button->SetInteractable(true);
    if (auto* image = button->Owner().Get<engine::Image>()) image->color = color;
}

void FortuneWheelGate::ResetDailySpin() {
    if (FortuneWheelController::Instance) FortuneWheelController::Instance->ResetDailySpin();
}

}  // namespace game
