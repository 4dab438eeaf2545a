#pragma once
// The conveyor belt: brings products in batches of distinct products at the start of its path, queues
// them on the first stretch, expires a batch when its time runs out and charges every expired product
// that runs off the far end. Also keeps the belt's name memory ("Conveyor_ExistingItems").
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/audio.hpp"
#include "engine/format.hpp"
#include "engine/published.hpp"
#include "engine/routine.hpp"
#include "engine/sprite.hpp"
#include "engine/ui.hpp"
#include "engine/world.hpp"
#include "game/floor/item_data.hpp"
#include "game/saving/saved_keys.hpp"

namespace game {

class WorkingDay;

class ConveyorBelt : public engine::Component {
public:
    // One product moving on the belt.
    struct ConveyorBeltItem {
        engine::Ref<engine::Entity> item;      // the product object
        float currentLerp = 0;                 // progress on the current segment (may pass 1 on the last)
        int32_t startPoint = 0;                // first path point of the current segment
        bool isBeingDragged = false;           // passed over by the physics step
        int32_t stopSegmentIndex = 0;          // where a product that has not expired parks ...
        float stopLerpValue = 0.7f;            // ... and at which progress
        bool isExpired = false;                // runs to the end of the path
        std::shared_ptr<const ItemData> data;  // its price is the run-off charge
    };

    // The published belt; a second belt destroys its own object.
    static engine::Published<ConveyorBelt, engine::InstancePolicy::NewcomerDestroyed> Instance;
    static constexpr const char* PREFS_KEY = kConveyorExistingItemsKey;

    // --- scene settings
    engine::Ref<WorkingDay> daySystem;                     // required: its dayEnded freezes the countdowns
    float itemSpacing = 0;                                 // gap kept behind the product ahead (x-y distance)
    float speed = 0;                                       // world units per second; set per day
    engine::Ref<engine::LineRenderer> lineRenderer;        // required: its points are the path (2 or more)
    std::vector<ConveyorBeltItem> items;                   // products moving on the belt, oldest first
    std::vector<engine::Ref<engine::Entity>> activeItems;  // every live product the belt knows of
    engine::Ref<engine::AudioSource> conveyorAudioSource;  // optional
    engine::ClipRef spawnClip;                             // optional: the batch sound
    std::vector<std::shared_ptr<const ItemData>> itemDataList;  // the catalogue; every entry has a template
    engine::Ref<engine::Entity> spawnParent;                    // required: parent of the products it creates
    int32_t initialBatchSize = 3;
    engine::Ref<engine::Label> timerText;  // optional: the batch countdown
    float destroyDistanceThreshold = 0.1f;
    bool isTutorialMode = false;
    float adImmunityDuration = 4;

    // --- called by the day cycle, the save, the penalty bar, the bin and the customers
    void SetDifficulty(float newSpeed, int newBatchSize, float newSpawnCooldown);
    void ResetSpawn();
    float GetRemainingCooldown() const { return batchTimer; }
    void SetRemainingCooldown(float value) { batchTimer = value; }
    void ActivateAdImmunity();
    // One product trashed (the bin, for every object it trashes).
    void RemoveItem(engine::Ref<engine::Entity> itemToRemove);
    // A product handed to a customer: drops it from both lists.
    void RemoveFromActiveItems(engine::Ref<engine::Entity> item);
    // Products found under the spawn parent one frame after the start join `activeItems`.
    engine::Routine RegisterExistingSceneItems();
    // Destroys every known product, empties the lists and the name memory and deletes its preference.
    void ResetConveyor();
    void RemoveFromConveyor(engine::Ref<engine::Entity> item);

    // --- read-only state (tests, tools)
    float SpawnCooldown() const { return spawnCooldown; }
    int32_t CurrentBatchSize() const { return currentBatchSize; }
    bool IsTimerActive() const { return isTimerActive; }
    bool AdImmunityActive() const { return adImmunityActive; }
    float AdImmunityTimer() const { return adImmunityTimer; }
    bool CanSpawn() const { return canSpawn; }
    int32_t ItemsTakenSinceLastSpawn() const { return itemsTakenSinceLastSpawn; }
    // The name memory, in insertion order.
    const std::vector<std::string>& InitialExisting() const { return initialExisting; }

    // --- engine calls
    void OnCreate() override;
    void OnEnable() override;
    void OnStart() override;
    void OnFrame() override;
    void OnFixedStep() override;
    void OnDisable() override;
    void OnQuit() override;
    void CheckWiring(engine::WiringCheck& check) const override;

private:
    void SpawnItemBatch();
    void MoveItemAlongLine(ConveyorBeltItem& entry);
    void UpdateTimerUI(float time);
    void ExpireCurrentBatch();
    engine::Routine SpawnAfterCooldown();
    // Product name keys of the live products, each once; `skipTaken` also leaves out those taken this frame.
    std::vector<std::string> LiveNames(bool skipTaken) const;
    // The same into `names`, whose strings are reused: the list is made at every frame's end and
    // seldom changes.
    void CollectLiveNames(bool skipTaken, std::vector<std::string>& names) const;
    void LoadExisting();
    void SaveExisting(const std::vector<std::string>& liveNames);
    void CutExistingTo(const std::vector<std::string>& liveNames);
    void AddExisting(std::string name);
    engine::Routine TrackLiveNames();

    float spawnCooldown = 0;
    int32_t currentBatchSize = 0;
    bool isTimerActive = false;
    bool adImmunityActive = false;
    float adImmunityTimer = 0;
    bool canSpawn = true;
    int32_t itemsTakenSinceLastSpawn = 0;
    float batchTimer = 0;
    // An insertion-ordered set, so the stored text is the same on every run.
    std::vector<std::string> initialExisting;
    // The live names at the end of the last frame: when the scene is unloaded the products may go before
    // the belt hears of it, and these are the names it saves then.
    std::vector<std::string> lastLiveNames;
    engine::RoutineId tracker = 0;
    // The name key of activeItems[i], kept while that entry is the same object with the same name.
    struct NameKey {
        engine::Handle item;
        std::string name, key;
    };
    mutable std::vector<NameKey> nameKeys;
    engine::KeyedText<int> timerLabel;
};

}  // namespace game
