/*
 * Runs a pile of money waiting to be collected: it shows its amount, and a tap moves that amount
 * into the wallet and the day's earnings, then removes the pile. Two functions registered with the
 * save system write the uncollected piles to the save data and rebuild them from it. Tapping also
 * moves the tutorial on when it is waiting for this step.
 */
#include "game/counter/money.hpp"

#include "engine/format.hpp"
#include "engine/log.hpp"
#include "game/floor/working_day.hpp"
#include "game/saving/save_manager.hpp"
#include "game/shift/total_money_display.hpp"
#include "game/tutorial/tutorial_manager.hpp"

namespace game {

namespace {

// Every uncollected pile, inactive ones too.
void SavePendingMoney(const SaveScene& scene, SaveKind, SaveData& data) {
    // The list is rebuilt from the scene, so saving twice into the same data does not double the
    // piles.
    data.pendingMoney.clear();
    for (Money* pile : scene.world.FindAll<Money>(true)) {
        if (pile->PendingDestroy() || pile->Owner().PendingDestroy()) continue;  // banked this frame
        data.pendingMoney.push_back({pile->Amount(), SavedVector3::From(pile->Owner().Position())});
    }
}

// Replaces what the money container holds with the saved piles, made from the save manager's template.
void RestorePendingMoney(const SaveScene& scene, const SaveData& data) {
    engine::World& world = scene.world;
    engine::Entity* container = scene.moneyContainer;
    // Without a container nothing is cleared, and the restored piles are made with no parent.
    if (container)
        for (engine::Entity* child : container->Children()) world.Destroy(child);
    // Comes after the clearing, so with no usable template the container ends up empty.
    if (scene.moneyPrefab.empty() || !world.HasTemplate(scene.moneyPrefab)) return;
    for (const auto& pile : data.pendingMoney) {
        engine::Entity& made =
            world.Instantiate(scene.moneyPrefab, pile.position.ToVec3(), /*rotation=*/0, container);
        // Works whether this runs before or after OnStart, which only redraws the text from the
        // current amount.
        if (auto* cash = made.Get<Money>()) cash->SetAmount(pile.amount);
    }
}

// The value itself is not used; initialising it is what registers the save and restore pair.
[[maybe_unused]] const bool kPendingMoneySaved =
    JoinSavedParts(SavedPartPlace::PendingMoney, {&SavePendingMoney, &RestorePendingMoney});

}  // namespace

void Money::OnStart() {
    UpdateText();
}

void Money::AddToAmount(int32_t addition) {
    // Saturates instead of wrapping: 2147483600 plus 100 stays at 2147483647.
    amount = engine::SaturatingAdd(amount, addition);
    engine::Log::Info(
        engine::Format("[Money] AddToAmount: eklenen = {0}, yeni amount = {1}", addition, amount));
    UpdateText();
    engine::Log::Info("Added reward: " + engine::ToText(addition) + ", Total: " + engine::ToText(amount));
}

// Overwrites where AddToAmount adds: on a pile of 30, SetAmount(50) leaves 50 and AddToAmount(50)
// leaves 80.
void Money::SetAmount(int32_t newAmount) {
    amount = newAmount;
    UpdateText();
}

void Money::UpdateText() {
    if (auto* label = amountText.Get()) label->SetText("+" + engine::ToText(amount));
}

void Money::PlayCollectSound() {
    // The sound plays from a separate scene entity because the pile is destroyed in the same tap.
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
        if (auto* day = WorkingDay::Instance.Get())
            day->statistics.totalEarnings = engine::SaturatingAdd(day->statistics.totalEarnings, amount);
    }
    PlayCollectSound();
    // Destruction is not immediate, so a second tap in the same frame would bank 0 rather than the
    // amount again.
    amount = 0;
    UpdateText();
    world.Destroy(&Owner());
}

}  // namespace game
