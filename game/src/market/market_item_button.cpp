/*
 * Runs one item's button in the market. The start shows name and price and marks the item as owned
 * if the save lists it. A click checks that the wallet, effect controller and save manager exist,
 * compares the balance with the price, and then charges, activates and records the purchase.
 */
#include "game/market/market_item_button.hpp"

#include "engine/format.hpp"
#include "engine/log.hpp"
#include "game/market/market_effect_controller.hpp"
#include "game/saving/save_manager.hpp"
#include "game/shift/total_money_display.hpp"

namespace game {

const std::string& MarketItemButton::ItemID() const {
    // The result is a reference, so the empty id has to outlive the call; a static string does.
    static const std::string none;
    return itemData ? itemData->itemID : none;
}

void MarketItemButton::OnStart() {
    if (!itemData) {
        engine::Log::Warning("[MarketItemButton] itemData baðlý deðil!");
        return;
    }
    SetupUI();
    // Without a published save manager nothing is stored, so nothing is owned.
    if (SaveManager::Instance && SaveManager::Instance->HasPurchasedItem(itemData->itemID)) SetAsPurchased();
}

void MarketItemButton::SetupUI() {
    if (nameText) nameText->SetText(itemData->itemName);
    if (priceText) priceText->SetText(engine::Format("{0}", itemData->price));
}

void MarketItemButton::SetAsPurchased() {
    // Disabling the button is what prevents a second purchase, since the click handler tests the
    // balance but not ownership.
    if (buyButton) buyButton->SetInteractable(false);
    if (informationButton) informationButton->SetInteractable(false);
    if (priceText) priceText->SetText("Owned");
}

void MarketItemButton::Play(const engine::ClipRef& clip) {
    if (audioSource && clip) audioSource->PlayOnce(clip);
}

void MarketItemButton::OnBuyButtonClicked() {
    if (!itemData) return;
    // A purchase needs all three; the first one missing is named, and nothing is charged or stored.
    const char* missing = !TotalMoneyDisplay::Instance        ? "TotalMoneyDisplay"
                          : !MarketEffectController::Instance ? "MarketEffectController"
                          : !SaveManager::Instance            ? "SaveManager"
                                                              : nullptr;
    if (missing) {
        engine::Log::Warning(
            engine::Format("[MarketItemButton] Purchase refused: {0} is not published.", missing));
        return;
    }
    TotalMoneyDisplay& wallet = *TotalMoneyDisplay::Instance;
    // A balance equal to the price is enough: 500 buys an item priced at 500, while 499 is
    // declined without a charge.
    if (wallet.GetMoneyAmount() >= itemData->price) {
        Play(purchaseClip);
        wallet.ReduceMoney(itemData->price);
        // The effect type works at once for this session; the id recorded next is what brings the
        // effect back at a later start.
        MarketEffectController::Instance->ActivateEffect(itemData->effectType);
        SaveManager::Instance->MarkItemAsPurchased(itemData->itemID);
        SetAsPurchased();
        engine::Log::Info("[Market] " + itemData->itemName + " satýn alýndý.");
    } else {
        engine::Log::Info("[Market] Yetersiz bakiye!");
        Play(declineClip);
    }
}

}  // namespace game
