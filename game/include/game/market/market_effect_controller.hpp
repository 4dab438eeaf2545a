#pragma once
// The market's effect flags and their tuning values, read by the components an effect changes at the
// moment they act. Flags only ever turn on: by a purchase, or at the start from the stored record's ids.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/published.hpp"
#include "engine/world.hpp"
#include "game/market/market_entry.hpp"
#include "game/market/market_item_data.hpp"

namespace game {

class MarketEffectController : public engine::Component {
public:
    static engine::Published<MarketEffectController, engine::InstancePolicy::NewcomerDestroyed> Instance;

    // The entries shown as owned at the start when the stored record lists their item.
    std::vector<engine::Ref<MarketEntry>> marketButtons;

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

    // Turns on the flag of `type`; a value outside the enumeration changes nothing.
    void ActivateEffect(MarketEffectType type);
    // Turns on the flag paired with each id; matched by the id's exact characters, others ignored.
    void RestorePurchasedEffects(const std::vector<std::string>& purchasedItemIDs);

    void OnCreate() override;
    void OnStart() override;
};

}  // namespace game
