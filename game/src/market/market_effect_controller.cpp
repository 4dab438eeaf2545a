#include "game/market/market_effect_controller.hpp"

namespace game {

engine::Ref<MarketEffectController> MarketEffectController::Instance;

void MarketEffectController::OnCreate() {
    if (Instance && Instance.Get() != this) {
        TheWorld().Destroy(&Owner());
        return;
    }
    Instance = this;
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

void MarketEffectController::RestorePurchasedEffects(const std::vector<std::string>& purchasedItemIDs) {
    for (const auto& id : purchasedItemIDs) {
        if (id == "CartoonPolice")
            hasCartoonPolice = true;
        else if (id == "CashRegister")
            hasThiefStealReduction = true;
        else if (id == "Coupon")
            hasCouponEffect = true;
        else if (id == "GiftBox")
            hasGiftBoxBonus = true;
        else if (id == "Gramophone")
            canBroadcastAlert = true;
        else if (id == "Stopwatch")
            hasQuickDeliveryBonus = true;
        else if (id == "TaxDocument")
            hasTaxExemption = true;
        else if (id == "TipBox")
            hasTipChanceBoost = true;
    }
}

}  // namespace game
