/*
 * Spawns batches of random products at the start of a line, moves them along it and charges the
 * wallet for those that run off the end. A new batch comes when the countdown runs out, which
 * expires the old one, or a cooldown after enough products were taken. Two lists work together:
 * one holds the moving entries with their progress, the other the products whose names count as
 * live. Live names keep a product from being spawned twice and are merged into a remembered list
 * kept in the preferences. Timers run per frame, movement per fixed step.
 */
#include "game/floor/conveyor_belt.hpp"

#include <algorithm>

#include "engine/format.hpp"
#include "engine/log.hpp"
#include "engine/prefs.hpp"
#include "engine/random.hpp"
#include "game/floor/item_component.hpp"
#include "game/floor/working_day.hpp"
#include "game/saving/save_manager.hpp"
#include "game/shift/total_money_display.hpp"

namespace game {

decltype(ConveyorBelt::Instance) ConveyorBelt::Instance;

namespace {

void SaveBeltCooldown(const SaveScene&, SaveKind, SaveData& data) {
    data.remainingConveyorCooldown =
        ConveyorBelt::Instance ? ConveyorBelt::Instance->GetRemainingCooldown() : 0;
}

// Only a save function is registered here, with no restore function beside it.
[[maybe_unused]] const bool kBeltCooldownSaved =
    JoinSavedParts(SavedPartPlace::BeltCooldown, {&SaveBeltCooldown});

bool Contains(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

// ---------------------------------------------------------------- lifecycle

void ConveyorBelt::OnCreate() {
    if (!Instance.Publish(*this)) return;
}

void ConveyorBelt::OnEnable() {
    // The belt can be enabled again later; the check keeps a second tracker from running beside
    // the first.
    if (Owner().PendingDestroy() || RoutineRunning(tracker)) return;
    tracker = StartRoutine(TrackLiveNames());
}

void ConveyorBelt::OnStart() {
    LoadExisting();
    // Must be set before the first SpawnItemBatch, which takes its count from it.
    currentBatchSize = initialBatchSize;
    batchTimer = spawnCooldown;
    SpawnItemBatch();
    // Comes after the first batch, so products spawned above are already listed and are skipped as
    // duplicates.
    StartRoutine(RegisterExistingSceneItems());
}

void ConveyorBelt::OnFrame() {
    // The end of the day freezes the batch countdown and the ad immunity alike.
    if (daySystem && daySystem->dayEnded) return;
    float dt = engine::DeltaTime();
    if (isTimerActive) {
        // Clamped so that the label does not show a negative time.
        batchTimer = std::max(0.0f, batchTimer - dt);
        UpdateTimerUI(batchTimer);
        if (batchTimer <= 0) {
            // The order matters: expiring switches the timer off and SpawnItemBatch switches it on
            // again, so the refilled countdown starts with the new batch. The old products stay in
            // the list and run on to the end.
            ExpireCurrentBatch();
            batchTimer = spawnCooldown;
            SpawnItemBatch();
        }
    }
    if (adImmunityActive) {
        adImmunityTimer -= dt;
        if (adImmunityTimer <= 0) adImmunityActive = false;
    }
}

void ConveyorBelt::OnFixedStep() {
    engine::LineRenderer* line = lineRenderer.Get();
    // A path needs at least one segment, hence two points.
    if (!line || line->PointCount() < 2) return;
    const engine::Vec3 end = line->Point(line->PointCount() - 1);
    // By index, reading the count again after every removal: removals look at the same index again.
    size_t i = 0;
    while (i < items.size()) {
        ConveyorBeltItem& entry = items[i];
        engine::Entity* product = entry.item.Get();
        if (!product) {
            items.erase(items.begin() + long(i));
            continue;
        }
        // A dragged entry is not moved but keeps its place in the list, so the product behind
        // still measures its gap to it.
        if (entry.isBeingDragged) {
            ++i;
            continue;
        }
        if (!entry.isExpired) {
            // The first entry has nothing ahead of it and is not held back by spacing.
            if (i > 0) {
                engine::Entity* ahead = items[i - 1].item.Get();
                if (!ahead) {
                    // The gap closes; this product waits a step (it is now at i - 1).
                    items.erase(items.begin() + long(i - 1));
                    continue;
                }
                // A batch starts with its products on the same point, at distance 0. With a
                // spacing of 1, the second sets off only once the first is more than 1 away, and
                // so on down the list. The distance is straight, not measured along the path.
                if (engine::Distance(ahead->Position().Xy(), product->Position().Xy()) <= itemSpacing) {
                    ++i;
                    continue;
                }
            }
            // Parked means on the stop segment and at or past the stop value. With segment 1 and
            // value 0.5, a product crosses segment 0 fully and halts about halfway along segment
            // 1.
            bool parked =
                entry.startPoint == entry.stopSegmentIndex && entry.currentLerp >= entry.stopLerpValue;
            if (!parked) MoveItemAlongLine(entry);
            ++i;
            continue;
        }
        // Expired products skip both the spacing test and the stopping place, so they run through
        // to the end of the line.
        MoveItemAlongLine(entry);
        if (engine::Distance(product->Position(), end) < destroyDistanceThreshold) {
            // An entry without product data costs nothing.
            int charge = entry.data ? entry.data->price : 0;
            // The wallet by type at each run-off, not through Instance: any wallet of the scene is charged.
            if (adImmunityActive) {
                // The game's own log text, odd letters and all (docs/game-guide.md, Names and files).
                engine::Log::Info("[Ad Shield Aktif] Para düþmedi.");
            } else if (auto* money = TheWorld().FindFirst<TotalMoneyDisplay>()) {
                money->ReduceMoney(charge);
            }
            // Copied because the entry is a reference into items, which the erase below makes
            // invalid.
            engine::Ref<engine::Entity> gone = entry.item;
            TheWorld().Destroy(product);
            auto it = std::find(activeItems.begin(), activeItems.end(), gone);
            if (it != activeItems.end()) activeItems.erase(it);
            items.erase(items.begin() + long(i));
            continue;
        }
        ++i;
    }
}

// Before the start call the stored names are not yet loaded, so a save then would drop them.
void ConveyorBelt::OnDisable() {
    if (!Started()) return;
    // When the scene goes, the products under the spawn parent may be destroyed before the belt is told,
    // so the names seen at the end of the last frame stand in for the live ones.
    SaveExisting(Owner().PendingDestroy() ? lastLiveNames : LiveNames(false));
}

void ConveyorBelt::OnQuit() {
    // Saving here and again in OnDisable adds no duplicates, since AddExisting skips names already
    // remembered.
    if (Started()) SaveExisting(LiveNames(false));
}

void ConveyorBelt::CheckWiring(engine::WiringCheck& check) const {
    check.NeedRef(daySystem, "daySystem");
    check.NeedRef(spawnParent, "spawnParent");
    check.NeedRef(lineRenderer, "lineRenderer");
    if (const engine::LineRenderer* line = lineRenderer.Get()) {
        size_t n = line->PointCount();
        check.Need(n >= 2, "lineRenderer", engine::Format("has {0} points; the path needs at least 2", n));
        for (size_t k = 1; k < n; ++k) {
            // Measured in x and y only, as MoveItemAlongLine does when it divides by the segment
            // length.
            float length = engine::Distance(line->Point(k - 1).Xy(), line->Point(k).Xy());
            check.Need(length > 0, "lineRenderer",
                       engine::Format("has a zero-length segment between points {0} and {1}", k - 1, k));
        }
    }
    engine::World& world = TheWorld();
    for (size_t k = 0; k < itemDataList.size(); ++k) {
        const ItemData* data = itemDataList[k].get();
        if (!data) {
            check.Need(false, "itemDataList", engine::Format("entry {0} is empty", k));
        } else if (data->prefab.empty()) {
            check.Need(false, "itemDataList",
                       engine::Format("entry {0} ('{1}') has no template", k, data->itemName));
        } else {
            check.Need(world.HasTemplate(data->prefab), "itemDataList",
                       engine::Format("entry {0} ('{1}'): template '{2}' does not exist", k, data->itemName,
                                      data->prefab));
        }
    }
    // The search includes inactive objects, so a wallet that is switched off still passes.
    check.Need(world.FindFirst<TotalMoneyDisplay>(true) != nullptr, "TotalMoneyDisplay",
               "is missing: the scene holds no money total to charge");
}

// ---------------------------------------------------------------- public operations

void ConveyorBelt::SetDifficulty(float newSpeed, int newBatchSize, float newSpawnCooldown) {
    speed = newSpeed;
    // Takes effect at the next batch for spawning, but at once as the number of taken products
    // that RemoveItem waits for.
    currentBatchSize = newBatchSize;
    spawnCooldown = newSpawnCooldown;
    // Restarts the countdown in full: with 3 seconds left and a new cooldown of 20, the next batch
    // is 20 seconds away.
    batchTimer = newSpawnCooldown;
}

// Adds a batch without expiring the current one, so products already on the belt keep their state.
// The timer is refilled within the call, so OnFrame does not see the 0 and spawn again.
void ConveyorBelt::ResetSpawn() {
    batchTimer = 0;
    SpawnItemBatch();
    batchTimer = spawnCooldown;
}

void ConveyorBelt::ActivateAdImmunity() {
    adImmunityActive = true;
    // A second activation restarts the full duration; it does not add to the time left.
    adImmunityTimer = adImmunityDuration;
}

// Marks the product as dragged but leaves it in both lists; RemoveFromActiveItems and
// RemoveFromConveyor take it out.
void ConveyorBelt::RemoveItem(engine::Ref<engine::Entity> itemToRemove) {
    ++itemsTakenSinceLastSpawn;
    for (ConveyorBeltItem& entry : items) {
        if (entry.item == itemToRemove) {
            entry.isBeingDragged = true;
            break;
        }
    }
    // With a batch size of 3, the third product taken starts the cooldown. While one is pending
    // canSpawn is false, so further takes do not start another.
    if (itemsTakenSinceLastSpawn >= currentBatchSize && canSpawn && !isTutorialMode) {
        // Stopped so that the countdown does not spawn a batch of its own during the cooldown.
        isTimerActive = false;
        if (timerText) timerText->SetText("");
        // Runs its first step now, so a second trash in this frame finds canSpawn already false.
        StartRoutine(SpawnAfterCooldown(), engine::StartMode::Now);
    }
}

// Clears the product from both lists but leaves the entity and the remembered names alone, unlike
// RemoveFromConveyor, which also forgets the name.
void ConveyorBelt::RemoveFromActiveItems(engine::Ref<engine::Entity> item) {
    auto it = std::find(activeItems.begin(), activeItems.end(), item);
    if (it != activeItems.end()) activeItems.erase(it);
    std::erase_if(items, [&](const ConveyorBeltItem& entry) { return entry.item == item; });
}

engine::Routine ConveyorBelt::RegisterExistingSceneItems() {
    // Waits a frame before looking at the children of the spawn parent.
    co_await engine::NextFrame{};
    if (engine::Entity* parent = spawnParent.Get()) {
        for (engine::Entity* child : parent->Children()) {
            if (ItemComponent::Taken(*child)) continue;
            std::string key = ProductNameKey(child->Name());
            engine::Ref<engine::Entity> ref(child);
            if (std::find(activeItems.begin(), activeItems.end(), ref) != activeItems.end()) continue;
            auto match = std::find_if(itemDataList.begin(), itemDataList.end(),
                                      [&](const ItemDataRef& data) { return data && data->prefab == key; });
            if (match == itemDataList.end()) {
                engine::Log::Warning("[Conveyor] ItemData eþleþemedi: " + key);
            } else {
                // Goes into activeItems only: the name counts as live and blocks a second copy,
                // but the belt does not move this product.
                activeItems.push_back(ref);
            }
        }
    }
    engine::Log::Info("[Conveyor] Sahnedeki mevcut ürünler sadece listeye eklendi.");
}

void ConveyorBelt::ResetConveyor() {
    for (auto& ref : activeItems)
        if (engine::Entity* e = ref.Get()) TheWorld().Destroy(e);
    activeItems.clear();
    items.clear();
    initialExisting.clear();
    // Must be emptied too, or OnDisable could write these names back when the scene goes.
    lastLiveNames.clear();
    engine::Prefs& prefs = TheWorld().Preferences();
    prefs.Delete(PREFS_KEY);
    prefs.Save();
    engine::Log::Info("[Conveyor] Conveyor ürün listesi sýfýrlandý.");
}

// The product leaves the lists first, so that the LiveNames call at the end no longer counts it.
// Its name is then removed from the memory and from the stored text: "apple,bread,apple" without
// apple is stored as "bread".
void ConveyorBelt::RemoveFromConveyor(engine::Ref<engine::Entity> item) {
    std::erase_if(items, [&](const ConveyorBeltItem& entry) { return entry.item == item; });
    auto it = std::find(activeItems.begin(), activeItems.end(), item);
    if (it != activeItems.end()) activeItems.erase(it);
    engine::Entity* object = item.Get();
    if (!object) return;  // nothing to name: the lists are clean, the memory is left as it is
    std::string id = ProductNameKey(object->Name());
    std::erase(initialExisting, id);
    engine::Prefs& prefs = TheWorld().Preferences();
    std::vector<std::string> kept;
    for (auto& entry : engine::Split(prefs.GetString(PREFS_KEY, ""), ",", engine::SplitMode::SkipEmpty))
        if (engine::Trim(entry) != id) kept.push_back(entry);
    prefs.SetString(PREFS_KEY, engine::Join(kept, ","));
    prefs.Save();
    // Also drops other remembered names that have no live product; this changes the memory only,
    // as the preferences were written just above.
    CutExistingTo(LiveNames(false));
    engine::Log::Info("Removed item " + object->Name() + " completely from conveyor.");
}

// ---------------------------------------------------------------- batches

void ConveyorBelt::SpawnItemBatch() {
    // Products already taken are left out, so their kind may be spawned again while one is still
    // held.
    std::vector<std::string> live = LiveNames(true);
    CutExistingTo(live);

    std::vector<ItemDataRef> candidates;
    for (const ItemDataRef& data : itemDataList)
        if (data && !Contains(live, data->prefab)) candidates.push_back(data);

    engine::World& world = TheWorld();
    engine::Vec3 start;
    if (engine::LineRenderer* line = lineRenderer.Get(); line && line->PointCount() > 0)
        start = line->Point(0);
    // Limited by what is left to choose from: with four kinds, one of them live, and a batch size
    // of 5, three products are drawn.
    int count = std::min<int>(currentBatchSize, int(candidates.size()));
    for (int k = 0; k < count; ++k) {
        // Range excludes its upper bound, so the index is valid. Removing the drawn candidate
        // keeps a kind from coming twice in one batch.
        int index = world.Rng().Range(0, int(candidates.size()));
        ItemDataRef data = candidates[size_t(index)];
        candidates.erase(candidates.begin() + index);
        if (!world.HasTemplate(data->prefab)) {
            engine::Log::Error("[Conveyor] product '" + data->itemName + "' has no template '" +
                               data->prefab + "'");
            // The missing product still uses up its turn, so the batch comes out one smaller.
            continue;
        }
        engine::Entity& product = world.Instantiate(data->prefab, start, /*rotation=*/0, spawnParent.Get());
        product.SetLocalScale({1, 1, 1});
        // Listed twice on purpose: activeItems serves the name checks, items the movement.
        activeItems.emplace_back(product);
        ConveyorBeltItem entry;
        entry.item = product;
        entry.data = data;
        items.push_back(std::move(entry));
    }
    if (conveyorAudioSource && spawnClip) conveyorAudioSource->PlayOnce(spawnClip);
    // Taken products are counted per batch, so the count starts again here.
    itemsTakenSinceLastSpawn = 0;
    // In the tutorial the countdown stays off, so the batch does not expire by time.
    isTimerActive = !isTutorialMode;
}

void ConveyorBelt::MoveItemAlongLine(ConveyorBeltItem& entry) {
    engine::Entity* product = entry.item.Get();
    engine::LineRenderer* line = lineRenderer.Get();
    if (!product || !line) return;
    size_t n = line->PointCount();
    // With three points the valid segments are 0 and 1; anything else leaves the product where it
    // is.
    if (entry.startPoint < 0 || size_t(entry.startPoint) + 1 >= n) return;
    engine::Vec2 a = line->Point(size_t(entry.startPoint)).Xy();
    engine::Vec2 b = line->Point(size_t(entry.startPoint) + 1).Xy();
    // The position comes from the progress before this step adds to it.
    float t = engine::Clamp01(entry.currentLerp);
    product->SetPosition(engine::Vec3(a + (b - a) * t, 0));
    float length = engine::Distance(a, b);
    if (length > 0) {
        // Progress is a share of the segment, so dividing by its length keeps the speed even: at
        // speed 2, a step of 0.02 seconds and a length of 4, it grows by 0.01.
        entry.currentLerp += speed * engine::DeltaTime() / length;
    } else {
        entry.currentLerp = std::max(entry.currentLerp, 1.0f);  // nothing to travel
    }
    // Moves on to the next segment only if there is one. On the last, progress stays at 1 or more
    // and the clamp above holds the product at the end point. Any excess is dropped at a corner:
    // 1.03 becomes 0 on the next segment.
    if (entry.currentLerp >= 1 && size_t(entry.startPoint) + 2 < n) {
        entry.currentLerp = 0;
        entry.startPoint += 1;
    }
}

void ConveyorBelt::UpdateTimerUI(float time) {
    if (!timerText) return;
    // Shown every frame, changed once a second: made only when the whole seconds change.
    const int seconds = engine::CeilToInt(time);
    const std::string& text = timerLabel.Get(seconds, [seconds] { return engine::ToText(seconds); });
    // Compared with the label's own text, not the last number made, because other methods blank
    // the label and it must then be filled again.
    if (timerText->Text() != text) timerText->SetText(text);
}

void ConveyorBelt::ExpireCurrentBatch() {
    // Only marks the entries; OnFixedStep moves them off, charges for them and removes them.
    for (ConveyorBeltItem& entry : items) entry.isExpired = true;
    isTimerActive = false;
    if (timerText) timerText->SetText("");
}

engine::Routine ConveyorBelt::SpawnAfterCooldown() {
    // Set before the wait to block a second cooldown, and released only after the spawn has reset
    // the taken count.
    canSpawn = false;
    co_await engine::WaitSeconds{spawnCooldown};
    SpawnItemBatch();
    canSpawn = true;
}

// ---------------------------------------------------------------- name memory

std::vector<std::string> ConveyorBelt::LiveNames(bool skipTaken) const {
    std::vector<std::string> names;
    CollectLiveNames(skipTaken, names);
    return names;
}

// Fills names with the distinct keys of live products in list order, reusing the strings already
// there. If it held a, b, c and now a and c are live, slot 0 is kept, slot 1 becomes c and the
// rest is cut off.
void ConveyorBelt::CollectLiveNames(bool skipTaken, std::vector<std::string>& names) const {
    // Runs parallel to activeItems, one cached key per position.
    nameKeys.resize(activeItems.size());
    size_t count = 0;
    for (size_t i = 0; i < activeItems.size(); ++i) {
        engine::Entity* e = activeItems[i].Get();
        if (!e || (skipTaken && ItemComponent::Taken(*e))) continue;
        NameKey& cached = nameKeys[i];
        // Removals shift positions, so a slot is trusted only if both id and name match; otherwise
        // its key is made again.
        if (cached.item != e->Id() || cached.name != e->Name()) {
            cached = {e->Id(), e->Name(), ProductNameKey(e->Name())};
        }
        // Searches only the part written in this call; what lies beyond is left over from the last
        // one.
        const auto seen = names.begin() + std::ptrdiff_t(count);
        if (std::find(names.begin(), seen, cached.key) != seen) continue;
        if (count == names.size())
            names.push_back(cached.key);
        else if (names[count] != cached.key)
            names[count] = cached.key;
        ++count;
    }
    names.resize(count);
}

void ConveyorBelt::LoadExisting() {
    std::string stored = TheWorld().Preferences().GetString(PREFS_KEY, "");
    if (stored.empty()) return;
    for (const std::string& entry : engine::Split(stored, ",", engine::SplitMode::KeepEmpty)) {
        std::string name = engine::Trim(entry);
        // Blank pieces are dropped, so " apple,,bread" loads as apple and bread.
        if (!name.empty()) AddExisting(std::move(name));
    }
}

void ConveyorBelt::SaveExisting(const std::vector<std::string>& liveNames) {
    // With nothing live the stored text is left as it was, not overwritten with an empty one.
    if (liveNames.empty()) return;
    // Stores the union: apple remembered, with apple and bread live, gives "apple,bread". Names
    // must not contain a comma, or loading would split them in two.
    for (const std::string& name : liveNames) AddExisting(name);
    std::string value = engine::Join(initialExisting, ",");
    engine::Prefs& prefs = TheWorld().Preferences();
    prefs.SetString(PREFS_KEY, value);
    prefs.Save();
    engine::Log::Info("[Conveyor] Saved union items: " + value);
}

void ConveyorBelt::CutExistingTo(const std::vector<std::string>& liveNames) {
    // Keeps the order of the names that remain; an empty live list clears the whole memory.
    std::erase_if(initialExisting, [&](const std::string& name) { return !Contains(liveNames, name); });
}

void ConveyorBelt::AddExisting(std::string name) {
    // Keeps the list free of duplicates, in order of first arrival.
    if (!Contains(initialExisting, name)) initialExisting.push_back(std::move(name));
}

engine::Routine ConveyorBelt::TrackLiveNames() {
    while (true) {
        co_await engine::EndOfFrame{};
        // Passes the same vector each frame so that its strings are reused, and leaves OnDisable a
        // recent list for when the products are already gone.
        CollectLiveNames(true, lastLiveNames);
    }
}

}  // namespace game
