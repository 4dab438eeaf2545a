/*
 * Holds the products the desk currently expects, replaced or emptied from outside through the
 * public setters, and takes its scans from colliders entering its trigger. The flash runs as a
 * routine whose id is kept, so its state can be queried between frames.
 */
#pragma once
// The scanner at the cash desk: marks a product scanned when a waiting customer's order holds it.
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "engine/audio.hpp"
#include "engine/physics.hpp"
#include "engine/routine.hpp"
#include "engine/world.hpp"

namespace game {

struct ItemData;
class ItemComponent;
class CounterOrder;
class TutorialManager;

class BarcodeScanner : public engine::Component {
public:
    engine::Ref<TutorialManager> tutorialManager;  // found at start; may be absent
    engine::Ref<engine::Entity> scannerLight;
    float flashDuration = 0.1f;
    engine::Ref<engine::AudioSource> scannerBeepAudioSource;
    engine::Ref<engine::AudioSource> scannerErrorAudioSource;
    engine::ClipRef scannerBeepClip;
    engine::ClipRef errorBeepClip;
    float scanCooldown = 0.5f;

    void SetExpectedItems(const std::vector<std::shared_ptr<const ItemData>>& items);
    void ClearExpectedItems();

    // Returns a reference to the live list, not a snapshot: copy it if it must outlast a later set
    // or clear, or the scanner itself.
    const std::vector<std::shared_ptr<const ItemData>>& ExpectedItems() const { return expectedItems; }
    float LastScanTime() const { return lastScanTime; }
    // Zero means no flash was started; a non-zero id may belong to a finished routine, so both
    // tests are needed.
    bool Flashing() const { return flashRoutine != 0 && RoutineRunning(flashRoutine); }

    void OnStart() override;
    void OnTriggerEnter(engine::Collider& other) override;

private:
    CounterOrder* FindMatchingCustomer(ItemComponent* item);
    void FlashScanner();
    engine::Routine FlashRoutine();
    void ErrorBeep();

    std::vector<std::shared_ptr<const ItemData>> expectedItems;
    engine::RoutineId flashRoutine = 0;
    // Negative infinity makes the time since the last scan infinite, longer than any finite
    // cooldown, so a scan at time 0 is not held back; starting from 0 would put it inside the 0.5
    // default.
    float lastScanTime = -std::numeric_limits<float>::infinity();
};

}  // namespace game
