/*
 * Decides what happens when a product touches the scanner. The product is matched to a customer
 * whose current order names it; a match marks it as scanned, beeps, flashes the light and can move
 * the tutorial on, while a mismatch gives an error beep. The scanned mark is what a customer later
 * demands on delivery.
 */
#include "game/counter/barcode_scanner.hpp"

#include <algorithm>

#include "engine/log.hpp"
#include "game/counter/counter_order.hpp"
#include "game/floor/item_component.hpp"
#include "game/floor/item_data.hpp"
#include "game/tutorial/tutorial_manager.hpp"

namespace game {

// Replaces the whole list. Customer calls this whenever its order text is rebuilt, while scans are
// judged against the customers' live orders.
void BarcodeScanner::SetExpectedItems(const std::vector<std::shared_ptr<const ItemData>>& items) {
    expectedItems = items;
}

void BarcodeScanner::ClearExpectedItems() {
    expectedItems.clear();
}

void BarcodeScanner::OnStart() {
    tutorialManager = TheWorld().FindFirst<TutorialManager>();
}

void BarcodeScanner::OnTriggerEnter(engine::Collider& other) {
    auto* item = other.Owner().Get<ItemComponent>();
    if (!item) return;

    // A product without a record also yields null here, so below this check item->itemName is set.
    CounterOrder* customer = FindMatchingCustomer(item);
    if (!customer) {
        // The game's own log text, odd letters and all (docs/game-guide.md, Names and files).
        engine::Log::Info("Ürünle eþleþen aktif müþteri bulunamadý. Barkod iþlemi geçersiz.");
        ErrorBeep();
        return;
    }

    // The customer was found by name; only the order's own record is accepted.
    bool ordered =
        std::any_of(customer->requestedOrders.begin(), customer->requestedOrders.end(),
                    [&](const CounterOrder::OrderEntry& line) { return line.item == item->itemName; });
    if (!ordered) {
        engine::Log::Info("Yanlýþ müþteri için barkoddan geçirildi!");
        ErrorBeep();
        return;
    }
    // A second pass of the same product is just logged: no beep, no flash and no tutorial step.
    if (item->isScanned) {
        engine::Log::Info("Bu ürün zaten tarandý!");
        return;
    }
    engine::Log::Info("Doðru müþteri için doðru ürün barkottan geçti!");
    item->MarkAsScanned();
    if (auto* source = scannerBeepAudioSource.Get(); source && scannerBeepClip)
        source->PlayOnce(scannerBeepClip);
    FlashScanner();
    // Advances only from the scanning step, so scans made during other tutorial steps do not skip
    // ahead.
    if (auto* tutorial = tutorialManager.Get();
        tutorial && tutorial->isTutorialMode && tutorial->currentStep == TutorialStep::ScanProduct) {
        engine::Log::Info("Ürün baþarýyla barkoddan geçti! Tutorial ilerletiliyor");
        tutorial->AdvanceStep();
    }
}

// Compares names, not records, and returns the first customer found with such a line. The spawner
// keeps products already on order out of new orders, so normally one customer fits.
CounterOrder* BarcodeScanner::FindMatchingCustomer(ItemComponent* item) {
    if (!item || !item->itemName) {
        engine::Log::Info("[BarcodeScanner] Taranan item veya itemName boþ. Müþteri eþleþtirme iptal.");
        return nullptr;
    }
    const std::string& name = item->itemName->itemName;
    for (CounterOrder* customer : TheWorld().FindAll<CounterOrder>())
        for (const auto& line : customer->requestedOrders)
            if (line.item && line.item->itemName == name) return customer;
    return nullptr;
}

// Limits how often the error sound plays. With a cooldown of 1 second and a beep at 10.0, an error
// at 10.6 is silent and one at 11.0 beeps again. The silent one does not move lastScanTime, so a
// steady run of errors still beeps at intervals.
void BarcodeScanner::ErrorBeep() {
    float now = float(engine::GameTime());
    if (now - lastScanTime < scanCooldown) return;
    if (auto* source = scannerErrorAudioSource.Get(); source && errorBeepClip)
        source->PlayOnce(errorBeepClip);
    lastScanTime = now;
}

void BarcodeScanner::FlashScanner() {
    // The light stays as the stopped flash left it; the new one takes over.
    if (flashRoutine != 0) StopRoutine(flashRoutine);
    // The older flash had to be stopped first, or its end would cut the new one short. With a
    // flash of 1 second and scans at 0.0 and 0.6, the light would go out at 1.0 instead of 1.6.
    flashRoutine = StartRoutine(FlashRoutine(), engine::StartMode::Now);
}

engine::Routine BarcodeScanner::FlashRoutine() {
    if (auto* light = scannerLight.Get()) light->SetActive(true);
    co_await engine::WaitSeconds{flashDuration};
    if (auto* light = scannerLight.Get()) light->SetActive(false);
    // Zero means that no flash is running, which FlashScanner checks before it stops one.
    flashRoutine = 0;
}

}  // namespace game
