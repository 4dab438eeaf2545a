/*
 * Keeps one snapshot of a day under its own preferences key, apart from the main saved game: the
 * day, the time left, the wrong count and the products on the table. A new checkpoint replaces the
 * one before it. Products are turned into JSON text first and stored as a string inside the
 * record, so reading them back takes a second parse.
 */
#include "game/saving/checkpoint_save_manager.hpp"

#include "engine/format.hpp"
#include "engine/log.hpp"
#include "engine/prefs.hpp"
#include "game/floor/drag_all.hpp"
#include "game/floor/item_data.hpp"
#include "game/saving/stored_record.hpp"
#include "game/shift/penalty_bar_manager.hpp"

namespace game {

decltype(CheckpointSaveManager::Instance) CheckpointSaveManager::Instance;

void CheckpointSaveManager::OnCreate() {
    if (!Instance.Publish(*this)) return;
}

void CheckpointSaveManager::CheckWiring(engine::WiringCheck& check) const {
    check.NeedRef(tableContainer, "tableContainer");
}

void CheckpointSaveManager::SaveDayCheckpoint(int currentDay, float remainingTime) {
    // Without a penalty bar the checkpoint records no wrong products.
    const int count = penaltyBarManager ? penaltyBarManager->GetWrongCount() : 0;
    CheckpointProductList list;
    size_t children = 0;
    if (engine::Entity* table = tableContainer.Get()) {
        children = table->ChildCount();
        // The name key is what a restore looks up among the product prefabs; a child with no match
        // there is not rebuilt.
        for (engine::Entity* child : table->Children())
            list.products.push_back({ProductNameKey(child->Name()), SavedVector3::From(child->Position()),
                                     SavedVector3::From(SavedScaleOf(TheWorld(), *child))});
    }
    // The game's own log text, odd letters and all (docs/game-guide.md, Names and files).
    engine::Log::Info("Checkpoint kaydý alýndý. Table container ürün sayýsý: " +
                      engine::ToText(uint64_t(children)));
    CheckpointData data;
    data.day = currentDay;
    data.remainingTime = remainingTime;
    data.wrongProductCount = count;
    data.productsJson = engine::json::ToText(list);
    auto& prefs = TheWorld().Preferences();
    prefs.SetString(kCheckpointKey, engine::json::ToText(data));
    prefs.Save();
    engine::Log::Info(engine::Format(
        "[Checkpoint Save] Gün Baþlangýcýnda kaydedildi. Gün: {0}, Kalan Süre: {1}, Yanlýþ Sayýsý: {2}, Ürün "
        "Sayýsý: {3}",
        currentDay, remainingTime, count, uint64_t(children)));
}

std::optional<CheckpointData> CheckpointSaveManager::LoadCheckpoint() {
    // A checkpoint that is stored but cannot be used is present without a record: neither line
    // below is logged, and the caller gets an empty result as if none were stored.
    auto stored = ReadStoredRecord<CheckpointData>(TheWorld().Preferences(), kCheckpointKey);
    if (!stored.present) engine::Log::Info("No checkpoint data found.");
    if (stored.record) engine::Log::Info("Checkpoint loaded: " + stored.text);
    return std::move(stored.record);
}

void CheckpointSaveManager::ClearCheckpoint() {
    auto& prefs = TheWorld().Preferences();
    prefs.Delete(kCheckpointKey);
    prefs.Save();
}

}  // namespace game
