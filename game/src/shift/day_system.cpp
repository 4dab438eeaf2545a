/*
 * Runs the day cycle: counts the clock down, ends the day with tax, a save and a report, and
 * starts the next day with fresh daily state and its difficulty. dayEnded steers it, stopping the
 * clock and deciding what a pause or quit saves. startingMoney, taken when a day begins, is the
 * base from which EndDay measures the earning. The code also reads the difficulty table from its
 * file and adds the statistics to each save through the registered parts.
 */
#include "game/shift/day_system.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/format.hpp"
#include "engine/log.hpp"
#include "engine/table.hpp"
#include "game/ads/ad_manager.hpp"
#include "game/counter/customer_spawner.hpp"
#include "game/floor/conveyor_belt.hpp"
#include "game/market/market_effect_controller.hpp"
#include "game/saving/checkpoint_save_manager.hpp"
#include "game/saving/save_manager.hpp"
#include "game/shift/penalty_watch.hpp"
#include "game/shift/total_money_display.hpp"

namespace game {

namespace {

// Holds a 64-bit result at the nearest int32 limit, where a plain cast would lose the upper bits.
int32_t Saturate(int64_t value) {
    return int32_t(
        std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// After the day's end only the game totals move: piles banked then raise totalEarnings, and without them a
// relaunch would lose that money; the ended day's counters stay those of its report.
void SaveStatistics(const SaveScene&, SaveKind kind, SaveData& data) {
    // Without a day system the stored statistics and score stay as they are.
    if (!DaySystem::Instance) return;
    if (kind == SaveKind::AfterDayEnd)
        data.statistics.TakeGameTotals(DaySystem::Instance->statistics);
    else
        data.statistics = DaySystem::Instance->statistics;
    // Taken from the live totals for both kinds of save, so the score matches the totals just
    // copied.
    data.finalScore = DaySystem::Instance->CalculateFinalScore();
}

// The constant exists for its initialiser, which registers the part without a call from elsewhere.
// No restore function is given, because the start-up copies the statistics back itself.
[[maybe_unused]] const bool kStatisticsSaved =
    JoinSavedParts(SavedPartPlace::DayStatistics, {&SaveStatistics});

}  // namespace

decltype(DaySystem::Instance) DaySystem::Instance;

namespace {
engine::FieldRules Between(double min, double max) {
    engine::FieldRules rules;
    rules.min = min;
    rules.max = max;
    return rules;
}
}  // namespace

// Reads the table as a whole: an error gives a failure and no partial table. Each field is checked
// against its range first, then the fields that depend on one another or on their position.
engine::Result<DifficultyTable> ReadDifficultyTable(const std::filesystem::path& file) {
    const auto positive = Between(0.01, 1000);
    const auto seconds = Between(0, 3600);
    const auto money = Between(0, 1000000);
    const auto lines = Between(1, 100);
    engine::ListOptions options;
    options.nonEmpty = true;
    auto rows = engine::ReadTableFile<DifficultySettings>(
        file,
        [&](engine::TableEntry& e, DifficultySettings& d) {
            e.Required("dayNumber", d.dayNumber, Between(1, SaveManager::kMaxStoredDay));
            e.Required("conveyorSpeed", d.conveyorSpeed, positive);
            e.Required("conveyorBatchSize", d.conveyorBatchSize, lines);
            e.Required("conveyorSpawnCooldown", d.conveyorSpawnCooldown, positive);
            e.Required("maxCustomerOrders", d.maxCustomerOrders, lines);
            e.Required("maxConcurrentCustomers", d.maxConcurrentCustomers, lines);
            e.Required("customerSpawnTime", d.customerSpawnTime, seconds);
            e.Required("thiefSpawnTime", d.thiefSpawnTime, seconds);
            e.Required("thiefMinStealAmount", d.thiefMinStealAmount, money);
            e.Required("thiefMaxStealAmount", d.thiefMaxStealAmount, money);
            e.Required("thiefMaxTotalSteal", d.thiefMaxTotalSteal, money);
            // Entries count from 0, so the first must be day 1. Days 1, 2, 4 fail at the third
            // entry, where 3 is expected; otherwise day 3 would quietly play with the settings
            // meant for day 4. Testing Ok first avoids judging a day that was not read properly.
            if (e.Ok() && d.dayNumber != e.Index() + 1)
                e.FieldError("dayNumber", "must be the entry's position + 1 (entries are used by position)");
            // Equal amounts are allowed and describe a fixed theft.
            if (e.Ok() && d.thiefMaxStealAmount < d.thiefMinStealAmount)
                e.FieldError("thiefMaxStealAmount", "is below thiefMinStealAmount");
        },
        options);
    if (!rows) return engine::Result<DifficultyTable>::Failure(rows.error());
    DifficultyTable table;
    for (auto& row : rows.value()) table.push_back(std::make_shared<const DifficultySettings>(row));
    return engine::Result<DifficultyTable>::Success(std::move(table));
}

// ---------------------------------------------------------------- texts and arithmetic

std::pair<int, int> DaySystem::ClockParts(float seconds) {
    // Fractions of a second are dropped: 125.9 gives 2 and 5, which ClockText shows as 2:05.
    // ShowClock also uses the pair as the key that tells it when the text changes.
    return {engine::FloorToInt(seconds / 60.0f), engine::FloorToInt(std::fmod(seconds, 60.0f))};
}

std::string DaySystem::ClockText(float seconds) {
    const auto [minutes, rest] = ClockParts(seconds);
    return engine::Format("{0}:{1:D2}", minutes, rest);
}

// Days beyond the table keep its last entry: with 10 entries day 1 gives 0, while day 10 and day
// 14 both give 9. A day below 1 uses the first entry. An empty table gives -1, which the caller
// must test before indexing.
int DaySystem::DifficultyIndex(int day, int count) {
    if (count <= 0) return -1;
    return std::clamp(std::min(day, count) - 1, 0, count - 1);
}

// Adds up in 64 bits so that large counters cannot overflow on the way, then limits the result to
// 0 and the int32 maximum. With 20 correct, 300 earned, day 4, 3 trashed, 5 wrong and 40 stolen it
// is 200 + 300 + 100 - 10 - 40 = 550.
int DaySystem::CalculateFinalScore() const {
    const DayStatistics& s = statistics;
    const int64_t score =
        10 * int64_t(s.totalCorrectDeliveries) + int64_t(s.totalEarnings) + 25 * int64_t(currentDay) +
        5 * (int64_t(s.totalTrashedItems) - int64_t(s.totalWrongDeliveries)) - int64_t(s.totalStolenMoney);
    return score < 0 ? 0 : Saturate(score);
}

// ---------------------------------------------------------------- lifecycle

void DaySystem::OnCreate() {
    // WorkingDay::Instance is set only when the publish succeeds, so both names lead to the same
    // object.
    if (Instance.Publish(*this)) WorkingDay::Instance = this;
}

void DaySystem::CheckWiring(engine::WiringCheck& check) const {
    check.NeedRef(customerSpawner, "customerSpawner");
    check.NeedRef(conveyorBelt, "conveyorBelt");
    check.Need(!difficultySettings.empty(), "difficultySettings", "is empty");
    check.NeedRef(dayTimerText, "dayTimerText");
    check.NeedRef(dayCounterText, "dayCounterText");
    check.NeedRef(toDoListFilled, "toDoListFilled");
    check.NeedRef(toDoListEmpty, "toDoListEmpty");
    check.NeedRef(nextDayButton, "nextDayButton");
    check.NeedRef(totalMoneyDisplay, "totalMoneyDisplay");
    check.NeedRef(fortuneWheelPanel, "fortuneWheelPanel");
    check.NeedRef(openWheelButton, "openWheelButton");
    check.NeedRef(gameOverPanel, "gameOverPanel");
}

// OnStart and RestoreProductsFromCheckpoint live beside the start-up roads (day_start_up.cpp).

void DaySystem::OnFrame() {
    // Keeps an ended day from counting down further and from reaching EndDay again on the next
    // frame.
    if (dayEnded) return;
    currentTimer -= engine::DeltaTime();
    ShowClock();
    // The flag starts the looping clip once a day; without it the sound would restart on each of
    // the last frames. StartNewDay clears it.
    if (!countdownStarted && currentTimer <= 5) {
        if (audioSource && countdownClip) {
            audioSource->SetClip(countdownClip);
            audioSource->loop = true;
            audioSource->Play();
        }
        countdownStarted = true;
    }
    // The timer can fall slightly below zero in this frame. EndDay sets it back to 0 and writes
    // 0:00 over the text ShowClock has just made.
    if (currentTimer <= 0) EndDay();
}

// Before the start call the day is not yet read from the record, so there is nothing of it to save: a
// pause or quit then (a focus change while the window opens) keeps the stored day.
void DaySystem::OnPause(bool paused) {
    if (paused && Started()) AutoSaveCurrentState();
}

void DaySystem::OnQuit() {
    if (Started()) AutoSaveCurrentState();
}

// ---------------------------------------------------------------- the day cycle

void DaySystem::Show(const engine::Ref<engine::Entity>& object, bool on) {
    if (object) object->SetActive(on);
}

void DaySystem::ShowClock() {
    if (!dayTimerText) return;
    // Shown every frame, changed once a second: formatted only when it changes.
    const std::string& text =
        clockText.Get(ClockParts(currentTimer), [this] { return ClockText(currentTimer); });
    // Compared with the text on display and not just the cached one, because EndDay and the
    // start-up write 0:00 directly.
    if (dayTimerText->Text() != text) dayTimerText->SetText(text);
}

void DaySystem::ShowDayCounter() {
    if (dayCounterText) dayCounterText->SetText(engine::Format("{0}", currentDay));
}

void DaySystem::ShowEndedState() {
    Show(toDoListFilled, true);
    Show(toDoListEmpty, false);
    if (nextDayButton) nextDayButton->SetInteractable(true);
}

// Clears dayEnded as well, so this call sets the clock running again.
void DaySystem::ShowRunningState() {
    dayEnded = false;
    Show(toDoListFilled, false);
    Show(toDoListEmpty, true);
    if (nextDayButton) nextDayButton->SetInteractable(false);
}

int DaySystem::MoneyTotal() const {
    return totalMoneyDisplay ? totalMoneyDisplay->GetMoneyAmount() : 0;
}

void DaySystem::TriggerEndDay() {
    EndDay();
}

// Settles the day in a fixed order: change, tax, net, then the new balance, which is shown, saved
// and reported. Starting at 100 with a balance of 300 and a rate of 0.25, the change is 200, the
// tax 50, the net 150 and the new balance 250. On a losing day the change is negative, no tax is
// taken and the balance stays as it is.
void DaySystem::EndDay() {
    currentTimer = 0;
    dayEnded = true;
    if (dayTimerText) dayTimerText->SetText("0:00");
    ShowEndedState();

    const int change = engine::SaturatingSub(MoneyTotal(), startingMoney);
    const bool exempt = MarketEffectController::Instance && MarketEffectController::Instance->hasTaxExemption;
    const int tax = DayReport::TakeTax(dailyTaxRate, change, exempt);
    todayTax = tax;

    const int net = engine::SaturatingSub(change, tax);
    netDailyEarning = net;
    const int newTotal = engine::SaturatingAdd(net, startingMoney);
    if (totalMoneyDisplay) totalMoneyDisplay->SetMoneyAmount(newTotal);

    // The new balance is passed on directly, so the save does not depend on the display being
    // there.
    if (SaveManager::Instance)
        SaveManager::Instance->SaveGameData(currentDay, newTotal, /*dayEnded=*/true, /*remainingTime=*/0, net,
                                            tax, startingMoney, /*gameLostFlag=*/false);

    // Ends the looping countdown before the closing sound plays, since nothing else here would
    // stop it.
    if (audioSource && audioSource->IsPlaying()) {
        audioSource->Stop();
        audioSource->loop = false;
        audioSource->SetClip(nullptr);
    }
    if (audioSource && endDayClip) audioSource->PlayOnce(endDayClip);

    Show(endOfDayPanel, true);
    UpdateRemainingLivesUI();
    if (dayText) dayText->SetText(DayReport::Heading(currentDay));
    if (daySummaryText) daySummaryText->SetText(DayReport::Body(statistics, change, tax, net, newTotal));
    engine::Log::Info(engine::Format("Gün {0} sona erdi.", currentDay));
    // Days 3, 6, 9 and so on end with an interstitial.
    if (currentDay % 3 == 0 && AdManager::Instance) AdManager::Instance->ShowInterstitialAd();
}

// Resets what belongs to a single day and moves on to the next. The day number has to rise before
// the difficulty is applied and the counter shown, as both read it.
void DaySystem::StartNewDay() {
    statistics.ClearDay();
    // The count stops at the last day the save record can hold, so every game saved reads back.
    currentDay = std::min(engine::SaturatingAdd(currentDay, 1), SaveManager::kMaxStoredDay);
    currentTimer = dayDuration;
    dayEnded = false;
    countdownStarted = false;

    if (PenaltyWatch::Instance) PenaltyWatch::Instance->ResetDailyFlags();
    ResetDailyWheelAccess();
    FortuneWheelGate::ResetDailySpin();
    // Read from the current balance and not from the last day's result, so money banked after that
    // day's end belongs to the base and is not taxed as earning of the new day.
    startingMoney = MoneyTotal();
    ApplyDifficultySettings();
    if (customerSpawner) customerSpawner->ResetSpawn();
    if (conveyorBelt) conveyorBelt->ResetSpawn();

    ShowDayCounter();
    ShowClock();
    ShowRunningState();
    StartRoutine(DelayedCheckpointSave());
    // The game's own log text, odd letters and all (docs/game-guide.md, Names and files).
    engine::Log::Info(engine::Format(
        "[DaySystem] Yeni gün baþlatýldý. Gün: {0}. Checkpoint, 3 saniye sonra alýnacak.", currentDay));
}

engine::Routine DaySystem::DelayedCheckpointSave() {
    co_await engine::WaitSeconds{3};
    if (CheckpointSaveManager::Instance) {
        // Day and timer are read after the wait, so the checkpoint holds the time left at that
        // moment and not the full day.
        CheckpointSaveManager::Instance->SaveDayCheckpoint(currentDay, currentTimer);
        engine::Log::Info(
            engine::Format("[DaySystem] 3 saniye sonrasý checkpoint kaydý alýndý. Gün: {0}", currentDay));
    } else {
        engine::Log::Warning("CheckpointSaveManager.Instance bulunamadý; checkpoint kaydý alýnamadý.");
    }
}

void DaySystem::ApplyDifficultySettings() {
    const int index = DifficultyIndex(currentDay, int(difficultySettings.size()));
    if (index < 0 || !difficultySettings[size_t(index)]) return;  // reported when the scene is built
    // An entry beyond the last day repeats, so the belt and the spawner are given values on late
    // days too.
    const DifficultySettings& entry = *difficultySettings[size_t(index)];
    if (conveyorBelt)
        conveyorBelt->SetDifficulty(entry.conveyorSpeed, entry.conveyorBatchSize,
                                    entry.conveyorSpawnCooldown);
    if (customerSpawner)
        customerSpawner->SetDifficulty(entry.maxCustomerOrders, entry.maxConcurrentCustomers,
                                       entry.customerSpawnTime, entry.thiefSpawnTime,
                                       entry.thiefMinStealAmount, entry.thiefMaxStealAmount,
                                       entry.thiefMaxTotalSteal);
}

// ---------------------------------------------------------------- the lives readout

void DaySystem::UpdateRemainingLivesUI() {
    if (!remainingLivesText) return;
    // Without a penalty bar the readout shows 5 / 5; two wrong products make it 3 / 5.
    const int count = PenaltyWatch::Instance ? PenaltyWatch::Instance->GetWrongCount() : 0;
    // A fixed 5, not the bar's maxWrongProducts: the readout counts the default lives whatever the bar
    // allows.
    remainingLivesText->SetText(engine::Format("{0} / {1}", engine::SaturatingSub(5, count), 5));
}

// ---------------------------------------------------------------- the wheel's gate and the panels

void DaySystem::OnOpenWheelButtonClicked() {
    wheelGate.Open(fortuneWheelPanel, openWheelButton);
}

void DaySystem::ResetDailyWheelAccess() {
    wheelGate.ResetDailyAccess(openWheelButton, originalButtonColor);
}

void DaySystem::TryOpenEndOfDayPanel() {
    // The panel opens only once the day is over, so a running day cannot show an old report.
    if (dayEnded && endOfDayPanel) endOfDayPanel->SetActive(true);
}

// Takes its figures from the stored record and not from the live statistics. A loss therefore has
// to be saved before this is called, and after a relaunch the lost game can still be shown.
void DaySystem::UpdateGameOverPanelText() {
    if (!SaveManager::Instance) return;
    auto data = SaveManager::Instance->LoadGameData();
    if (!data || !gameOverText) return;
    gameOverText->SetText(DayReport::GameOverText(*data));
}

// ---------------------------------------------------------------- saves

void DaySystem::SaveLossData() {
    if (!SaveManager::Instance) return;
    const int money = TotalMoneyDisplay::Instance ? TotalMoneyDisplay::Instance->GetMoneyAmount() : 0;
    // The lost flag in the record makes later automatic saves refuse to run and sends the next
    // start down the lost-game road. The earning and tax are those held from the last settled or
    // restored day.
    SaveManager::Instance->SaveGameData(currentDay, money, /*dayEnded=*/true, /*remainingTime=*/0,
                                        netDailyEarning, todayTax, startingMoney, /*gameLostFlag=*/true);
}

namespace {
bool StoredGameLost() {
    if (!SaveManager::Instance) return false;
    // Asks the record, so a loss stored earlier still counts after a relaunch. No usable record
    // means not lost.
    auto data = SaveManager::Instance->LoadGameData();
    return data && data->gameLost;
}
constexpr const char* kAutoSaveRefused = "[AutoSave] Oyun zaten kaybedilmiþ, autosave iptal edildi.";
}  // namespace

void DaySystem::AutoSaveCurrentState() {
    // Must come first: the saves below write a false lost flag, so a pause after a loss would
    // otherwise bring the lost game back to life.
    if (StoredGameLost()) {
        engine::Log::Info(kAutoSaveRefused);
        return;
    }
    // Without the display MoneyTotal gives 0, and saving that would wipe the stored balance.
    if (!totalMoneyDisplay || !SaveManager::Instance) return;
    if (dayEnded) {
        if (SaveManager::Instance->IsTutorialMode()) return;
        // The ended day's report stays as stored; what lies in the scene and the game totals are brought
        // up to date, so a pile banked after the day's end does not come back and its money stays counted.
        if (!SaveManager::Instance->SaveAfterDayEnd()) {
            // Reached when no usable record exists, so the ended day is written anew from the
            // figures EndDay or the start-up left in the members.
            SaveManager::Instance->SaveGameData(currentDay, MoneyTotal(), /*dayEnded=*/true,
                                                /*remainingTime=*/0, netDailyEarning, todayTax, startingMoney,
                                                /*gameLostFlag=*/false);
        }
        SaveManager::Instance->SaveHelperObjectStates();
        return;
    }
    // The running day's entries hold 0 for now; EndDay writes the real earning and tax into the
    // same places when the day is settled.
    SaveManager::Instance->SaveGameData(currentDay, MoneyTotal(), /*dayEnded=*/false, currentTimer,
                                        /*todayEarning=*/0,
                                        /*taxAmt=*/0, startingMoney, /*gameLostFlag=*/false);
    // Follows the main save because it loads the record just written and replaces only the helper
    // list in it.
    SaveManager::Instance->SaveHelperObjectStates();
}

void DaySystem::OnReturnToMainMenuWithSave() {
    // Undoes a time scale of 0, such as the lost-game road sets, so that the menu does not open
    // with time stopped.
    engine::SetTimeScale(1);
    if (StoredGameLost()) {
        engine::Log::Info(kAutoSaveRefused);
    } else if (SaveManager::Instance) {
        // Passes the day's state as it stands, so this one call covers both a running and an ended
        // day.
        SaveManager::Instance->SaveGameData(currentDay, MoneyTotal(), dayEnded, currentTimer, netDailyEarning,
                                            todayTax, startingMoney, /*gameLostFlag=*/false);
    }
    TheWorld().LoadScene("MainMenuScene");
}

// ---------------------------------------------------------------- operations no component calls

void DaySystem::SetDayData(int newDay, float newTimer) {
    currentDay = newDay;
    currentTimer = newTimer;
    ShowDayCounter();
    ShowClock();
    dayEnded = false;
}

// Restarts the spawners with the current day's settings; the day number, clock, money and
// statistics are left alone.
void DaySystem::ResetGameState() {
    if (customerSpawner) customerSpawner->ResetSpawn();
    if (conveyorBelt) conveyorBelt->ResetSpawn();
    ApplyDifficultySettings();
}

void DaySystem::RestartGame() {
    // StartNewDay adds one, so the game begins on day 1.
    currentDay = 0;
    dayEnded = false;
    currentTimer = dayDuration;
    countdownStarted = false;
    StartNewDay();
}

}  // namespace game
