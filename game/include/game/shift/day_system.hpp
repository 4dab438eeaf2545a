#pragma once
// The working day: the clock, the end of the day with its tax, save and report, the next day with its
// difficulty entry, the statistics and the final score, and the day's save points. Its parts: the report
// and the tax (`DayReport`), the scene's start-up roads (`DayStartUp`) and the wheel's daily gate
// (`FortuneWheelGate`).
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/audio.hpp"
#include "engine/format.hpp"
#include "engine/math.hpp"
#include "engine/published.hpp"
#include "engine/result.hpp"
#include "engine/routine.hpp"
#include "engine/ui.hpp"
#include "engine/world.hpp"
#include "game/floor/working_day.hpp"
#include "game/market/fortune_wheel_gate.hpp"
#include "game/shift/day_report.hpp"

namespace game {

struct ItemData;
class ConveyorBelt;
class CustomerSpawner;
class TotalMoneyDisplay;

// One day's tuning; day d uses entry min(d, count) - 1 of the table (`dayNumber` is not consulted).
struct DifficultySettings {
    int32_t dayNumber = 0;
    float conveyorSpeed = 0;
    int32_t conveyorBatchSize = 0;
    float conveyorSpawnCooldown = 0;
    int32_t maxCustomerOrders = 0;
    int32_t maxConcurrentCustomers = 0;
    float customerSpawnTime = 0;
    float thiefSpawnTime = 0;
    int32_t thiefMinStealAmount = 0;
    int32_t thiefMaxStealAmount = 0;
    int32_t thiefMaxTotalSteal = 0;
};

using DifficultyTable = std::vector<std::shared_ptr<const DifficultySettings>>;

// Reads a difficulty table (a JSON list of day entries with all eleven fields). Fails with every problem
// of the file, one a line; an empty list is an error.
engine::Result<DifficultyTable> ReadDifficultyTable(const std::filesystem::path& file);

// To the floor and the counter below it, the day cycle is their `WorkingDay`.
class DaySystem : public WorkingDay {
public:
    static engine::Published<DaySystem, engine::InstancePolicy::LatestWins> Instance;

    // --- scene settings
    engine::Ref<CustomerSpawner> customerSpawner;
    engine::Ref<ConveyorBelt> conveyorBelt;
    DifficultyTable difficultySettings;
    float dayDuration = 180;
    engine::Ref<engine::Label> dayTimerText;
    engine::Ref<engine::Label> dayCounterText;
    engine::Ref<engine::Entity> toDoListFilled;
    engine::Ref<engine::Entity> toDoListEmpty;
    engine::Ref<engine::Button> nextDayButton;
    float dailyTaxRate = 0.1f;
    engine::Ref<TotalMoneyDisplay> totalMoneyDisplay;
    std::vector<std::shared_ptr<const ItemData>> productPrefabs;
    engine::Ref<engine::Entity> fortuneWheelPanel;
    engine::Ref<engine::Button> openWheelButton;
    engine::Color originalButtonColor = engine::Color::White();
    engine::Ref<engine::Entity> endOfDayPanel;  // optional
    engine::Ref<engine::Entity> gameOverPanel;
    engine::Ref<engine::Label> gameOverText;        // optional
    engine::Ref<engine::Label> dayText;             // optional
    engine::Ref<engine::Label> daySummaryText;      // optional
    engine::Ref<engine::AudioSource> audioSource;   // optional
    engine::ClipRef endDayClip;                     // optional
    engine::ClipRef countdownClip;                  // optional
    engine::Ref<engine::Label> remainingLivesText;  // optional

    // --- runtime state read by other components (`dayEnded` and `statistics` are the working day's)
    int32_t netDailyEarning = 0;

    // --- the day cycle
    float GetRemainingTime() const override { return currentTimer; }
    void TriggerEndDay();
    void StartNewDay();
    int CalculateFinalScore() const;
    void UpdateRemainingLivesUI();
    void OnOpenWheelButtonClicked();
    void ResetDailyWheelAccess();
    void TryOpenEndOfDayPanel();

    // --- start-up and saves
    void UpdateGameOverPanelText();
    void SaveLossData();
    void OnReturnToMainMenuWithSave();
    void SetDayData(int newDay, float newTimer);
    void ResetGameState();
    void RestartGame();
    void RestoreProductsFromCheckpoint(const std::string& productsJson);

    // Read-only views of the private day state (tools and tests).
    int CurrentDay() const { return currentDay; }
    int StartingMoney() const { return startingMoney; }
    int TodayTax() const { return todayTax; }
    bool CountdownStarted() const { return countdownStarted; }
    bool HasOpenedFortuneWheelPanelToday() const { return wheelGate.OpenedToday(); }

    // The clock text of a time left: "{0}:{1:D2}" from floor(t / 60) and floor(fmod(t, 60)).
    static std::string ClockText(float seconds);
    static std::pair<int, int> ClockParts(float seconds);  // the minutes and seconds it shows
    // The report and the tax, as `DayReport` writes and takes them.
    static std::string ReportHeading(int day) { return DayReport::Heading(day); }
    static std::string ReportBody(const DayStatistics& day, int earned, int tax, int net, int total) {
        return DayReport::Body(day, earned, tax, net, total);
    }
    static int ComputeTax(float rate, int change) { return DayReport::ComputeTax(rate, change); }
    // Position in the table used by `day` (clamped to the table); -1 for an empty table.
    static int DifficultyIndex(int day, int count);

    void OnCreate() override;
    void OnStart() override;
    void OnFrame() override;
    void OnPause(bool paused) override;
    void OnQuit() override;
    void CheckWiring(engine::WiringCheck& check) const override;

private:
    // The roads set the day's state before the first frame.
    friend class DayStartUp;

    void EndDay();
    void ApplyDifficultySettings();
    engine::Routine DelayedCheckpointSave();
    void AutoSaveCurrentState();
    void ShowEndedState();
    void ShowRunningState();
    void ShowClock();
    void ShowDayCounter();
    int MoneyTotal() const;
    static void Show(const engine::Ref<engine::Entity>& object, bool on);

    FortuneWheelGate wheelGate;
    bool countdownStarted = false;
    float currentTimer = 0;
    int32_t currentDay = 1;
    int32_t startingMoney = 0;
    int32_t todayTax = 0;
    engine::KeyedText<std::pair<int, int>> clockText;
};

}  // namespace game
