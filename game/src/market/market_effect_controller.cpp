/*
 * Holds one flag for each market effect and raises them again at start from the item ids in the
 * saved game. The code here only raises flags, so activating an effect twice changes nothing. The
 * start makes two passes over the purchases: first the effects, then the shop buttons.
 */
#include "game/market/market_effect_controller.hpp"

#include "engine/log.hpp"
#include "game/saving/save_manager.hpp"

namespace game {

decltype(MarketEffectController::Instance) MarketEffectController::Instance;

void MarketEffectController::OnCreate() {
    if (!Instance.Publish(*this)) return;
}

void MarketEffectController::OnStart() {
    // Without a published save manager the start acts as with no stored record.
    SaveManager* save = SaveManager::Instance.Get();
    if (!save) return;
    if (auto data = save->LoadGameData(); data && Instance) {
        // The effects go to the published controller, which need not be this one.
        Instance->RestorePurchasedEffects(data->purchasedMarketItems);
        engine::Log::Info("Market effects restored from save.");
    }
    for (const auto& entry : marketButtons) {
        if (!entry || !entry->Item()) continue;
        // Each button with an item makes HasPurchasedItem read the stored record again.
        if (save->HasPurchasedItem(entry->Item()->itemID)) entry->ForceSetPurchased();
    }
}

void MarketEffectController::ActivateEffect(MarketEffectType type) {
    switch (type) {
        case MarketEffectType::CartoonPoliceBlock:
            hasCartoonPolice = true;
            break;
        case MarketEffectType::ReduceThiefSteal:
            hasThiefStealReduction = true;
            break;
        case MarketEffectType::CustomerSpawnFaster:
            hasCouponEffect = true;
            break;
        case MarketEffectType::CustomerPatienceUp:
            hasGiftBoxBonus = true;
            break;
        case MarketEffectType::TriggerAlert:
            canBroadcastAlert = true;
            break;
        case MarketEffectType::QuickDeliverBonus:
            hasQuickDeliveryBonus = true;
            break;
        case MarketEffectType::NoTax:
            hasTaxExemption = true;
            break;
        case MarketEffectType::TipChanceBoost:
            hasTipChanceBoost = true;
            break;
    }
}

// An id for which EffectOfItem gives no effect is skipped, and the ids after it are still applied.
void MarketEffectController::RestorePurchasedEffects(const std::vector<std::string>& purchasedItemIDs) {
    // By the id, never by an effect type stored anywhere.
    for (const std::string& id : purchasedItemIDs)
        if (auto effect = EffectOfItem(id)) ActivateEffect(*effect);
}

}  // namespace game
