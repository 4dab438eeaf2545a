// The working day: clock, tax, report, next day, statistics and the final score.
#include <climits>

#include "shift_fixture.hpp"

using namespace shift_test;

// ---------------------------------------------------------------- pure rules

TEST(DayClock, ReadsMinutesAndTwoDigitSeconds) {
    struct Case {
        float seconds;
        const char* text;
    };
    // Fractions are cut off, not rounded: 59.99 reads 0:59 rather than 1:00. For 65.5 the whole
    // part 65 gives one minute and 5 seconds, padded to 05. Minutes are not padded and may reach
    // two digits.
    for (const Case& c : {Case{180, "3:00"}, Case{179.5f, "2:59"}, Case{59.99f, "0:59"}, Case{65.5f, "1:05"},
                          Case{4.2f, "0:04"}, Case{0, "0:00"}, Case{42.7f, "0:42"}, Case{600, "10:00"}})
        EXPECT_EQ(game::DaySystem::ClockText(c.seconds), c.text) << c.seconds;
}

TEST(DayTax, IsTheRateOfAPositiveChangeInSinglePrecisionRoundedDown) {
    struct Case {
        float rate;
        int change;
        int tax;
    };
    // 255 at 0.1 is 25.5 and gives 25. The 0.7 case tells the precisions apart: 0.7f times 10
    // rounds to exactly 7 in float, but widened to double it stays just under 7 and would give 6.
    // INT_MAX becomes 2147483648 as a float, so half of it is one more than INT_MAX / 2. Zero and
    // negative changes give no tax.
    for (const Case& c : {Case{0.1f, 255, 25}, Case{0.15f, 7, 1}, Case{0.7f, 10, 7}, Case{0.1f, 9, 0},
                          Case{0.1f, 0, 0}, Case{0.1f, -40, 0}, Case{0.5f, INT_MAX, INT_MAX / 2 + 1}})
        EXPECT_EQ(game::DaySystem::ComputeTax(c.rate, c.change), c.tax) << c.rate << " x " << c.change;
}

TEST(DayDifficulty, DayUsesItsEntryAndTheLastOnePastTheEnd) {
    struct Case {
        int day, count, index;
    };
    // The index is day - 1 held between 0 and count - 1, so day 9 of 5 gives 4 and day -3 gives 0.
    // An empty table has no valid index and yields -1, which a caller must check before indexing.
    for (const Case& c : {Case{1, 5, 0}, Case{5, 5, 4}, Case{9, 5, 4}, Case{0, 5, 0}, Case{-3, 5, 0},
                          Case{1, 1, 0}, Case{4, 0, -1}})
        EXPECT_EQ(game::DaySystem::DifficultyIndex(c.day, c.count), c.index) << c.day << "/" << c.count;
}

TEST(DayReport, HasTheTenLinesAndTheHeading) {
    EXPECT_EQ(game::DaySystem::ReportHeading(4),
              "*****************************\n\nDay 4\n\n*****************************\n\n");
    // The initialiser order is customers, correct, wrong, stolen, trashed, while the report prints
    // trashed before stolen. Net is 255 - 25 = 230; the stolen 15 is shown but not subtracted
    // again.
    EXPECT_EQ(game::DaySystem::ReportBody(game::DayStatistics{9, 7, 2, 15, 1}, 255, 25, 230, 630),
              "Customers: 9\nCorrect: 7\nWrong: 2\nTrashed: 1\nEarned: 255\n"
              "<color=#ff4c4c>Stolen: -15</color>\n<color=#ff4c4c>Tax: -25</color>\nNet: 230\n"
              "-------------------------------\nTotal: 630\n");
}

// ---------------------------------------------------------------- the final score

class FinalScore : public ShiftTest {};

TEST_F(FinalScore, AddsDeliveriesEarningsDaysAndTrashLessTheftsNeverBelowZero) {
    Load();
    Frames(1);
    // Day 1 with no other activity is already worth 25, so a fresh game does not score zero.
    EXPECT_EQ(day->CalculateFinalScore(), 25);  // day 1, nothing else
    day->statistics.totalCorrectDeliveries = 12;
    day->statistics.totalEarnings = 300;
    day->SetDayData(4, 100);
    day->statistics.totalTrashedItems = 3;
    day->statistics.totalWrongDeliveries = 2;
    day->statistics.totalStolenMoney = 50;
    EXPECT_EQ(day->CalculateFinalScore(), 475);
    // A theft far larger than everything earned would push the sum below zero; the result stops at
    // 0.
    day->statistics.totalStolenMoney = 10000;
    EXPECT_EQ(day->CalculateFinalScore(), 0);
    // Theft goes back to 0 so that it cannot pull the sum down from the upper limit tested next.
    // Two terms at INT_MAX would overflow an int sum, yet the score must stop at INT_MAX.
    day->statistics.totalStolenMoney = 0;
    day->statistics.totalEarnings = INT_MAX;
    day->statistics.totalCorrectDeliveries = INT_MAX;
    EXPECT_EQ(day->CalculateFinalScore(), INT_MAX);
}

// ---------------------------------------------------------------- the end of a day

class EndOfDay : public ShiftTest {
protected:
    // A running day restored with `seconds` left, the day having started with `startMoney`.
    void StartDay(int dayNumber, float seconds, int startMoney, int money) {
        // The record and the money have to be in place before Load, since the day resumes from
        // them. The day's change is later taken as money less startMoney.
        Store(Record(dayNumber, false, seconds, startMoney));
        SetMoney(money);
        Load();
        Frames(1);
    }
};

TEST_F(EndOfDay, TaxesTheChangeStoresTheTotalAndWritesTheReport) {
    // The change is 655 - 400 = 255, the tax at 10% is 25, the net is 230 and the new total is 655
    // - 25 = 630.
    StartDay(1, 0.5f, 400, 655);
    log.Sink().Clear();
    // One second is more than the half second left, so the day ends by its own clock without a
    // call to TriggerEndDay.
    Seconds(1);
    EXPECT_TRUE(day->dayEnded);
    EXPECT_EQ(Text("DayTimerText"), "0:00");
    EXPECT_EQ(Text("MoneyText"), "630");
    // The taxed total is stored at once, so a quit does not refund the tax.
    EXPECT_EQ(Prefs().GetInt("TotalMoney"), 630);
    EXPECT_TRUE(log.Has("[TaxSystem] Tax deducted: 25 (Rate: 10%)"));
    EXPECT_TRUE(log.Has("Gün 1 sona erdi."));
    EXPECT_EQ(Text("DaySummaryText"), game::DaySystem::ReportBody(game::DayStatistics{}, 255, 25, 230, 630));
    EXPECT_EQ(Text("DayText"), game::DaySystem::ReportHeading(1));
    EXPECT_TRUE(Active("EndOfDayPanel"));
    EXPECT_TRUE(Active("ToDoListFilled"));
    EXPECT_FALSE(Active("ToDoListEmpty"));
    EXPECT_TRUE(Interactable("NextDayButton"));

    const game::SaveData saved = Stored();
    EXPECT_EQ(saved.day, 1);
    EXPECT_EQ(saved.totalMoney, 630);
    EXPECT_TRUE(saved.dayEnded);
    EXPECT_EQ(saved.remainingTime, 0);
    EXPECT_EQ(saved.dailyEarnings, std::vector<int32_t>{230});
    EXPECT_EQ(saved.taxAmounts, std::vector<int32_t>{25});
    // The starting money stays at 400 in the saved record; it moves on when the next day starts.
    EXPECT_EQ(saved.dayStartMoney, 400);
    EXPECT_FALSE(saved.gameLost);
}

TEST_F(EndOfDay, ALosingDayPaysNoTax) {
    // The change is 60 - 100 = -40, so the tax is 0 and the total stays 60. The tax message is
    // still logged, with 0.
    StartDay(2, 0.2f, 100, 60);
    Seconds(0.5);
    EXPECT_EQ(Text("DaySummaryText"), game::DaySystem::ReportBody(game::DayStatistics{}, -40, 0, -40, 60));
    EXPECT_EQ(Text("MoneyText"), "60");
    EXPECT_TRUE(log.Has("[TaxSystem] Tax deducted: 0 (Rate: 10%)"));
}

TEST_F(EndOfDay, ANegativeTotalIsRaisedToZeroButReportedAndSavedAsComputed) {
    // The change is -30 - 50 = -80. The wallet and TotalMoney are raised to 0, while the saved
    // record and the report keep the computed -30, so the two stored totals differ on purpose
    // here.
    StartDay(2, 0.2f, 50, -30);
    Seconds(0.5);
    EXPECT_EQ(Text("MoneyText"), "0");
    EXPECT_EQ(Prefs().GetInt("TotalMoney"), 0);
    EXPECT_EQ(Stored().totalMoney, -30);
    EXPECT_EQ(Text("DaySummaryText"), game::DaySystem::ReportBody(game::DayStatistics{}, -80, 0, -80, -30));
}

TEST_F(EndOfDay, TheTaxDocumentWaivesTheTax) {
    // Options must be set before StartDay, which calls Load and builds the scene from them. The
    // market's flag can be set only afterwards, once the market exists.
    options.withMarket = true;
    StartDay(1, 0.2f, 0, 500);
    market->hasTaxExemption = true;
    Seconds(0.5);
    EXPECT_TRUE(log.Has("[TaxSystem] Tax Document active \xE2\x80\x94 no tax deducted."));
    // The waiver takes a separate path with its own message; a tax of 0 would have logged this
    // line, as on a losing day. Without the document the tax on 500 would be 50.
    EXPECT_FALSE(log.Contains("Tax deducted:"));
    EXPECT_EQ(Text("MoneyText"), "500");
}

TEST_F(EndOfDay, TheDayEndsInTheFrameTheTimeRunsOutAndTheClockNeverGoesNegative) {
    StartDay(1, 0.05f, 0, 0);
    // The text is checked after every frame, because a frame that overshoots the end could show a
    // negative time for that one frame and be missed by a check at the end.
    for (int i = 0; i < 10; ++i) {
        Frames(1);
        EXPECT_EQ(Text("DayTimerText").find('-'), std::string::npos) << Text("DayTimerText");
    }
    EXPECT_TRUE(day->dayEnded);
    EXPECT_EQ(day->GetRemainingTime(), 0);
}

TEST_F(EndOfDay, EndingTwiceTaxesAgainOnTheSameStartingMoney) {
    StartDay(1, 100, 0, 100);
    // The starting money does not change when a day ends. The first call taxes 100 - 0 and leaves
    // 90; the second taxes 90 - 0, takes 9 and leaves 81.
    day->TriggerEndDay();
    EXPECT_EQ(wallet->GetMoneyAmount(), 90);
    day->TriggerEndDay();
    EXPECT_EQ(wallet->GetMoneyAmount(), 81);
}

TEST_F(EndOfDay, TheCountdownLoopsOverTheLastFiveSecondsAndTheEndSoundReplacesIt) {
    options.withAudio = true;
    StartDay(1, 5.5f, 0, 0);
    auto& audio = World().Use<engine::Audio>();
    // 5.5 - 0.3 leaves 5.2 seconds, still above the five-second mark. The next 0.3 leaves 4.9 and
    // starts the loop.
    Seconds(0.3);
    EXPECT_TRUE(audio.Plays().empty());
    Seconds(0.3);
    ASSERT_EQ(audio.Plays().size(), 1u);
    EXPECT_EQ(audio.Plays()[0].clip, "countdown");
    EXPECT_TRUE(audio.Plays()[0].loop);
    Seconds(5);
    EXPECT_TRUE(day->dayEnded);
    ASSERT_EQ(audio.Plays().size(), 2u);
    EXPECT_EQ(audio.Plays()[1].clip, "end_day");
    EXPECT_TRUE(audio.Plays()[1].oneShot);
    // The end sound is a one-shot, so the looping countdown has to be taken off the source
    // separately: its loop flag is cleared and its clip dropped.
    EXPECT_FALSE(daySound->loop);
    EXPECT_EQ(daySound->clip, nullptr);
}

TEST_F(EndOfDay, WithoutACountdownClipNothingPlaysAndTheTryIsSpentForTheDay) {
    StartDay(1, 4, 0, 0);
    // Four seconds left is already inside the countdown window. The flag is set even though no
    // clip was there to play, so the start is not tried again on later frames.
    EXPECT_TRUE(day->CountdownStarted());
}

TEST_F(EndOfDay, TheLivesReadoutUsesAFixedFive) {
    StartDay(1, 100, 0, 0);
    penalty->SetWrongCount(2);
    day->TriggerEndDay();
    // The readout is five less the wrong count: 5 - 2 = 3. It is written when the day ends and
    // again by the direct call to UpdateRemainingLivesUI below.
    EXPECT_EQ(Text("RemainingLivesText"), "3 / 5");
    penalty->SetWrongCount(5);
    day->UpdateRemainingLivesUI();
    EXPECT_EQ(Text("RemainingLivesText"), "0 / 5");
}

// ---------------------------------------------------------------- the next day

class NextDay : public ShiftTest {};

TEST_F(NextDay, ClearsTheDayCountersKeepsTheTotalsAndStartsTheClock) {
    Load();
    Frames(1);
    day->RegisterCustomerArrival();
    day->RegisterCorrectDelivery();
    day->RegisterWrongDelivery();
    // This only counts the theft and takes nothing from the wallet. The tax checked at the end is
    // 12, from a change of 120; a change of 113 would have given 11.
    day->RegisterStolenMoney(7);
    day->RegisterTrashedItem();
    wallet->AddMoney(120);
    day->TriggerEndDay();
    log.Sink().Clear();
    day->StartNewDay();

    EXPECT_EQ(day->CurrentDay(), 2);
    EXPECT_FALSE(day->dayEnded);
    EXPECT_EQ(Text("DayCounterText"), "2");
    EXPECT_EQ(Text("DayTimerText"), "3:00");
    // The new baseline is the wallet after tax, so money that was taxed yesterday is not part of
    // the next day's change.
    EXPECT_EQ(day->StartingMoney(), wallet->GetMoneyAmount());
    // Each daily counter was raised above zero earlier, so a counter left out of the reset would
    // show here. The matching totals below must survive.
    for (int counter : {day->statistics.customersArrivedToday, day->statistics.correctDeliveriesToday,
                        day->statistics.wrongDeliveriesToday, day->statistics.stolenMoneyToday,
                        day->statistics.trashedItemsToday})
        EXPECT_EQ(counter, 0);
    EXPECT_EQ(day->statistics.totalCustomers, 1);
    EXPECT_EQ(day->statistics.totalCorrectDeliveries, 1);
    EXPECT_EQ(day->statistics.totalWrongDeliveries, 1);
    EXPECT_EQ(day->statistics.totalStolenMoney, 7);
    EXPECT_EQ(day->statistics.totalTrashedItems, 1);
    EXPECT_FALSE(Interactable("NextDayButton"));
    EXPECT_FALSE(Active("ToDoListFilled"));
    EXPECT_TRUE(Active("ToDoListEmpty"));
    EXPECT_TRUE(log.Has("[DaySystem] Yeni gün baþlatýldý. Gün: 2. Checkpoint, 3 saniye sonra alýnacak."));
    // The day's report stays until the next end of day.
    EXPECT_EQ(day->TodayTax(), 12);
    // 120 - 12 = 108. These values describe the finished day, so StartNewDay must not clear them
    // along with the counters.
    EXPECT_EQ(day->netDailyEarning, 108);
}

TEST_F(NextDay, WritesTheCheckpointThreeSecondsOfGameTimeLater) {
    Load();
    Frames(1);
    day->TriggerEndDay();
    // Any checkpoint already stored is removed, so finding one later proves that the new day wrote
    // it.
    Prefs().Delete("CheckpointData");
    day->StartNewDay();
    Seconds(2.9);
    EXPECT_FALSE(Prefs().Has("CheckpointData"));
    Seconds(0.2);
    ASSERT_TRUE(Prefs().Has("CheckpointData"));
    auto data = engine::json::FromText<game::CheckpointData>(Prefs().GetString("CheckpointData"));
    ASSERT_TRUE(data.ok());
    EXPECT_EQ(data.value().day, 2);
    // The clock keeps running during the wait and is read when the checkpoint is written: 180 - 3
    // = 177. The tolerance allows for the wait ending on a frame boundary.
    EXPECT_NEAR(data.value().remainingTime, 177, 0.1);
    EXPECT_TRUE(log.Has("[DaySystem] 3 saniye sonrasý checkpoint kaydý alýndý. Gün: 2"));
}

TEST_F(NextDay, WithoutACheckpointWriterTheDelayedCheckpointWarns) {
    options.withCheckpoint = false;
    Load();
    // The first day schedules the delayed checkpoint as well, so passing three seconds after Load
    // is enough to reach the warning.
    Seconds(3.2);
    EXPECT_TRUE(log.Has("CheckpointSaveManager.Instance bulunamadý; checkpoint kaydý alýnamadý."));
    EXPECT_FALSE(Prefs().Has("CheckpointData"));
}

TEST_F(NextDay, AppliesTheNewDaysDifficultyAndBringsABatch) {
    options.withBelt = true;
    Load();
    Frames(1);
    EXPECT_FLOAT_EQ(belt->SpawnCooldown(), 20);
    day->TriggerEndDay();
    day->StartNewDay();
    EXPECT_FLOAT_EQ(belt->SpawnCooldown(), 18);
    EXPECT_EQ(belt->CurrentBatchSize(), 4);
    // The batch arrives with the new day, so the wait for the following one starts from the full
    // new cooldown of 18 and not from what was left of the old 20.
    EXPECT_FLOAT_EQ(belt->GetRemainingCooldown(), 18);
    // Past the end of the table the last entry holds.
    day->SetDayData(9, 100);
    // StartNewDay moves on from day 9 to day 10, which has no entry of its own, so the last
    // entry's cooldown of 16 applies.
    day->StartNewDay();
    EXPECT_FLOAT_EQ(belt->SpawnCooldown(), 16);
}

TEST_F(NextDay, RestartGameMakesItDayOneWithTheTotalsKept) {
    Load();
    Frames(1);
    day->SetDayData(5, 10);
    day->RegisterCorrectDelivery();
    // Restarting clears the daily counters and refills the clock like a new day, but the day
    // number goes to 1 instead of 6.
    day->RestartGame();
    EXPECT_EQ(day->CurrentDay(), 1);
    EXPECT_EQ(day->statistics.correctDeliveriesToday, 0);
    EXPECT_EQ(day->statistics.totalCorrectDeliveries, 1);
    EXPECT_EQ(Text("DayTimerText"), "3:00");
}

// ---------------------------------------------------------------- statistics, wheel, panels

class DayControls : public ShiftTest {};

TEST_F(DayControls, TheDailyReductionNeverTakesTheDayCounterBelowZero) {
    Load();
    Frames(1);
    // The first call finds the counter at 0 and must leave it there. The second takes it from 1 to
    // 0, while the running total keeps its 1, because the reduction touches the day's counter
    // alone.
    day->WatchAdWrongDeliveryDecrease();
    EXPECT_EQ(day->statistics.wrongDeliveriesToday, 0);
    day->RegisterWrongDelivery();
    day->WatchAdWrongDeliveryDecrease();
    EXPECT_EQ(day->statistics.wrongDeliveriesToday, 0);
    EXPECT_EQ(day->statistics.totalWrongDeliveries, 1);
}

TEST_F(DayControls, TheWheelButtonDoesNothingWithoutARewardedAd) {
    Load();
    Frames(1);
    // With no ad ready the click must not use up the day's opening: the button stays usable and
    // the opened-today flag stays false.
    day->OnOpenWheelButtonClicked();
    EXPECT_FALSE(Active("FortuneWheelPanel"));
    EXPECT_TRUE(Interactable("OpenWheelButton"));
    EXPECT_FALSE(day->HasOpenedFortuneWheelPanelToday());
}

TEST_F(DayControls, TheNewDayGivesTheWheelButtonItsColourBack) {
    Load();
    Frames(1);
    // The remembered colour is set to a distinctive value, and the image and button are then put
    // in a used state by hand, so both checks below depend on StartNewDay restoring them.
    day->originalButtonColor = engine::Color::Hex(0x123456);
    auto* image = Find("OpenWheelButton")->Get<engine::Image>();
    image->color = engine::Color::Black();
    Find("OpenWheelButton")->Get<engine::Button>()->SetInteractable(false);
    day->StartNewDay();
    EXPECT_EQ(image->color, engine::Color::Hex(0x123456));
    EXPECT_TRUE(Interactable("OpenWheelButton"));
}

TEST_F(DayControls, TheReportReopensOnlyWhileTheDayHasEnded) {
    Load();
    Frames(1);
    day->TryOpenEndOfDayPanel();
    EXPECT_FALSE(Active("EndOfDayPanel"));
    day->TriggerEndDay();
    // Ending the day has already opened the panel. It is closed by hand so that the last check
    // proves the reopening.
    Find("EndOfDayPanel")->SetActive(false);
    day->TryOpenEndOfDayPanel();
    EXPECT_TRUE(Active("EndOfDayPanel"));
}
