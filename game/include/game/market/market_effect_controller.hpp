#pragma once
// The market's effect flags and their tuning values, read by the components an effect changes.
// Minimal for now: every flag starts off; the market subsystem adds its buttons and the restore.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/world.hpp"

namespace game {

enum class MarketEffectType : int32_t {
    CartoonPoliceBlock = 0,
    ReduceThiefSteal = 1,
    CustomerSpawnFaster = 2,
    CustomerPatienceUp = 3,
    TriggerAlert = 4,
    QuickDeliverBonus = 5,
    NoTax = 6,
    TipChanceBoost = 7,
};

class MarketEffectController : public engine::Component {
public:
    static engine::Ref<MarketEffectController> Instance;

    bool hasCartoonPolice = false;
    float cartoonPoliceBlockChance = 0.4f;
    bool hasThiefStealReduction = false;
    float thiefStealReductionMultiplier = 0.5f;
    bool hasCouponEffect = false;
    float couponDoubleRewardChance = 0.1f;
    bool hasGiftBoxBonus = false;
    float giftBoxPatienceMultiplier = 1.5f;
    bool canBroadcastAlert = false;
    bool hasQuickDeliveryBonus = false;
    float quickDeliveryThreshold = 3.5f;
    int32_t quickDeliveryBonusAmount = 10;
    bool hasTaxExemption = false;
    bool hasTipChanceBoost = false;
    float tipChanceBonus = 0.25f;

    void ActivateEffect(MarketEffectType type);
    void RestorePurchasedEffects(const std::vector<std::string>& purchasedItemIDs);

    void OnCreate() override;
};

}  // namespace game
