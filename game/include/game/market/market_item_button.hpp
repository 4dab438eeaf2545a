#pragma once
// One entry of the market panel: shows its item's name and price, buys it once, and reads "Owned" from
// then on (also from a start at which the stored record lists the item).
#include <string>

#include "engine/audio.hpp"
#include "engine/ui.hpp"
#include "engine/world.hpp"
#include "game/market/market_entry.hpp"
#include "game/market/market_item_data.hpp"

namespace game {

class MarketItemButton : public MarketEntry {
public:
    MarketItemRef itemData;
    engine::Ref<engine::Label> nameText;
    engine::Ref<engine::Label> priceText;
    engine::Ref<engine::Button> buyButton;
    engine::Ref<engine::Button> informationButton;
    engine::Ref<engine::AudioSource> audioSource;  // optional
    engine::ClipRef purchaseClip;                  // optional
    engine::ClipRef declineClip;                   // optional

    // The item's id; empty without `itemData`.
    const std::string& ItemID() const;
    const MarketItemRef& Item() const override { return itemData; }

    // Buys when the money total covers the price; otherwise refuses with the decline sound. Refused
    // without a sound when the wallet, the market controller or the save manager is not published.
    void OnBuyButtonClicked();
    void ForceSetPurchased() override { SetAsPurchased(); }

    void OnStart() override;

private:
    void SetupUI();
    void SetAsPurchased();
    void Play(const engine::ClipRef& clip);
};

}  // namespace game
