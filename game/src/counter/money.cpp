/*
 * Holds a pile of reward money that grows with each payment and is banked by a tap. Customers add
 * to it through AddToAmount, and OnTap moves the whole sum to the wallet and the day's earnings
 * before destroying the pile. The label is refreshed at each change of the amount.
 */
#include "game/counter/money.hpp"

#include "engine/format.hpp"
#include "engine/log.hpp"
#include "game/shift/day_system.hpp"
#include "game/shift/total_money_display.hpp"
#include "game/tutorial/tutorial_manager.hpp"

namespace game {

void Money::OnStart() {
    UpdateText();
}

void Money::AddToAmount(int32_t addition) {
    // Stops at the integer limit, so a very large pile cannot turn negative.
    amount = engine::SaturatingAdd(amount, addition);
    engine::Log::Info(
        engine::Format("[Money] AddToAmount: eklenen = {0}, yeni amount = {1}", addition, amount));
    UpdateText();
    engine::Log::Info("Added reward: " + engine::ToText(addition) + ", Total: " + engine::ToText(amount));
}

void Money::SetAmount(int32_t newAmount) {
    amount = newAmount;
    UpdateText();
}

void Money::UpdateText() {
    if (auto* label = amountText.Get()) label->SetText("+" + engine::ToText(amount));
}

void Money::PlayCollectSound() {
    // Played through a separate object in the scene, because the pile is destroyed in the same tap
    // and a source of its own could be cut off.
    engine::Entity* sfx = TheWorld().FindByName("MoneyCollectSFX");
    if (!sfx || !collectSound) return;
    if (auto* source = sfx->Get<engine::AudioSource>()) source->PlayOnce(collectSound);
}

// Banked whatever the time scale, also after the day's end.
void Money::OnTap(const engine::PointerEvent&) {
    engine::World& world = TheWorld();
    if (auto* tutorial = world.FindFirst<TutorialManager>();
        tutorial && tutorial->isTutorialMode && tutorial->currentStep == TutorialStep::CollectMoney) {
        tutorial->AdvanceStep();
        engine::Log::Info("[Tutorial] Para týklama adýmý tamamlandý");
    }
    // By type at the tap, not through Instance: the pile banks into this scene's wallet, published or not.
    if (auto* wallet = world.FindFirst<TotalMoneyDisplay>()) {
        wallet->AddMoney(amount);
        if (auto* day = DaySystem::Instance.Get())
            day->statistics.totalEarnings = engine::SaturatingAdd(day->statistics.totalEarnings, amount);
    }
    PlayCollectSound();
    // Emptied before the destruction, so another tap that still reaches the pile has nothing left
    // to bank.
    amount = 0;
    UpdateText();
    world.Destroy(&Owner());
}

}  // namespace game
