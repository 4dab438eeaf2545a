/*
 * Chooses how the first day of a scene begins and writes that state into DaySystem. A lost game, a
 * missing record or a day below 1 leads to a new game; otherwise the day's own values are restored
 * first, and the objects in the scene after them. It also rebuilds the products on the table from
 * a checkpoint's text.
 */
#include "game/shift/day_start_up.hpp"

#include <optional>

#include "engine/format.hpp"
#include "engine/json.hpp"
#include "engine/log.hpp"
#include "engine/routine.hpp"
#include "game/floor/conveyor_belt.hpp"
#include "game/floor/item_data.hpp"
#include "game/saving/checkpoint_save_manager.hpp"
#include "game/saving/save_manager.hpp"
#include "game/shift/day_report.hpp"
#include "game/shift/day_system.hpp"
#include "game/shift/penalty_watch.hpp"

namespace game {

namespace {

// Waits for the end of the first frame: by then the belt has started and set its own batch timer.
engine::Routine DelayedSetConveyorCooldown(float cooldownValue) {
    co_await engine::EndOfFrame{};
    // Tested after the wait, because the belt can go away during the frame.
    if (!ConveyorBelt::Instance) co_return;
    ConveyorBelt::Instance->SetRemainingCooldown(cooldownValue);
    engine::Log::Info(engine::Format("Conveyor belt cooldown restored to: {0}", cooldownValue));
}

}  // namespace

void DaySystem::OnStart() {
    DayStartUp(*this).TakeRoad();
    // Must follow the road, which sets currentDay: the difficulty entry is picked by that number.
    ApplyDifficultySettings();
}

void DaySystem::RestoreProductsFromCheckpoint(const std::string& productsJson) {
    DayStartUp(*this).RestoreProductsFromCheckpoint(productsJson);
}

void DayStartUp::TakeRoad() {
    std::optional<SaveData> data;
    if (SaveManager::Instance) data = SaveManager::Instance->LoadGameData();
    if (data && data->gameLost) {
        // Both roads run, in this order. The first shows the lost game's figures and sets the
        // timer to 0; the second then sets up day 1 with a full timer behind the panel. The other
        // way round, the timer would stay at 0 with the day running, and OnFrame would end it at
        // once.
        StartLostGameRoad();
        StartNewGameRoad();
    } else if (!data || data->day < 1) {
        // A record below day 1 (a purchase before the first save) is a new game that keeps its record.
        StartNewGameRoad();
    } else {
        StartRestoreRoad(*data);
    }
}

void DayStartUp::StartLostGameRoad() {
    engine::SetTimeScale(0);
    day_.currentTimer = 0;
    if (day_.dayTimerText) day_.dayTimerText->SetText("0:00");
    DaySystem::Show(day_.gameOverPanel, true);
    day_.UpdateGameOverPanelText();
}

void DayStartUp::StartNewGameRoad() {
    engine::Log::Info("No saved data found. Starting new game.");
    day_.currentDay = 1;
    day_.ShowDayCounter();
    day_.currentTimer = day_.dayDuration;
    day_.ShowClock();
    day_.ShowRunningState();
    day_.StartRoutine(day_.DelayedCheckpointSave());
}

void DayStartUp::StartRestoreRoad(const SaveData& data) {
    engine::Log::Info("Saved data found. Restoring...");
    day_.currentDay = data.day;
    day_.ShowDayCounter();
    // EndDay measures the day's earning from this value. Taking the restored balance instead would
    // leave out what was earned before the relaunch.
    day_.startingMoney = data.dayStartMoney;

    // The statistics go on from the record, so the final score and a later save keep the whole game.
    day_.statistics = data.statistics;

    if (data.dayEnded) {
        day_.currentTimer = 0;
        if (day_.dayTimerText) day_.dayTimerText->SetText("0:00");
        // ShowEndedState changes only the list and the button, so the flag that stops the clock is
        // set here; ShowRunningState clears it by itself.
        day_.dayEnded = true;
        day_.ShowEndedState();
        DaySystem::Show(day_.endOfDayPanel, true);
        const size_t index = size_t(data.day - 1);
        // A later full save of this ended day writes these two members back, so they must hold the
        // stored figures. Lists too short for the day leave them unchanged.
        if (data.dailyEarnings.size() > index && data.taxAmounts.size() > index) {
            day_.netDailyEarning = data.dailyEarnings[index];
            day_.todayTax = data.taxAmounts[index];
        }
        RestoreEndOfDayReport(data);
    } else {
        day_.currentTimer = data.remainingTime;
        day_.ShowClock();
        day_.ShowRunningState();
        DaySystem::Show(day_.endOfDayPanel, false);
    }

    if (SaveManager::Instance) {
        // The manager loads the record again by itself; only the templates for creating products
        // are passed.
        SaveManager::Instance->RestoreGameData(ProductTemplateMap(day_.productPrefabs));
        SaveManager::Instance->RestoreHelperObjectStates();
    }
    // By type, not through Instance: an unpublished second bar is a bar of this scene too.
    if (auto* bar = day_.TheWorld().FindFirst<PenaltyWatch>()) bar->SetWrongCount(data.wrongProductCount);
    if (ConveyorBelt::Instance) day_.StartRoutine(DelayedSetConveyorCooldown(data.remainingConveyorCooldown));
}

void DayStartUp::RestoreEndOfDayReport(const SaveData& data) {
    if (day_.dayText) day_.dayText->SetText(DayReport::Heading(data.day));
    // The heading is set in either case, but a record without entries for the day leaves the
    // summary text as it was.
    if (!day_.daySummaryText) return;
    if (auto body = DayReport::RestoredBody(data)) day_.daySummaryText->SetText(*body);
}

// Maps each prefab name to itself, which gives the id lookup its set of known products. Empty
// catalogue slots and items without a prefab are left out, and items sharing a prefab give one
// entry.
std::map<std::string, std::string> DayStartUp::ProductTemplateMap(
    const std::vector<std::shared_ptr<const ItemData>>& catalogue) {
    std::map<std::string, std::string> map;
    for (const auto& item : catalogue)
        if (item && !item->prefab.empty()) map[item->prefab] = item->prefab;
    return map;
}

void DayStartUp::RestoreProductsFromCheckpoint(const std::string& productsJson) {
    if (!SaveManager::Instance) return;
    // Clearing comes before parsing, so an unreadable text leaves the table cleared.
    SaveManager::Instance->ClearTableContainer();
    auto list = engine::json::FromText<CheckpointProductList>(productsJson);
    if (!list) return;
    engine::Entity* table = SaveManager::Instance->GetTableContainer();
    const auto map = ProductTemplateMap(day_.productPrefabs);
    auto& world = day_.TheWorld();
    for (const auto& product : list.value().products) {
        auto it = map.find(product.productId);
        // A product no longer in the catalogue, or without a template in this world, is skipped
        // and the rest are still placed.
        if (it == map.end() || !world.HasTemplate(it->second)) continue;
        engine::Entity& made =
            world.Instantiate(it->second, product.position.ToVec3(), /*rotation=*/0, table);
        made.SetLocalScale(product.scale.ToVec3());
    }
}

}  // namespace game
