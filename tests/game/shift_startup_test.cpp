// The game scene's start-up roads: a new game, a lost game and a stored game to restore.
#include "shift_fixture.hpp"

using namespace shift_test;

// The cases share one pattern: write a record, if there is to be one, then Load, then run frames.
// The start-up road is chosen from what the preferences hold at load, so a record stored after
// Load would come too late to steer it.
class StartUp : public ShiftTest {};

TEST_F(StartUp, ANewGameStartsDayOneWithAFullClockAndACheckpoint) {
    Load();
    Frames(1);
    EXPECT_TRUE(log.Has("No saved data found. Starting new game."));
    EXPECT_TRUE(log.Has("[SaveManager] SaveData bulunamadý."));
    EXPECT_EQ(Text("DayCounterText"), "1");
    // The first frame has already come off the 180-second clock and the label drops fractions of a
    // second, so it reads 2:59 and not 3:00.
    EXPECT_EQ(Text("DayTimerText"), "2:59");
    EXPECT_FALSE(Interactable("NextDayButton"));
    EXPECT_TRUE(Active("ToDoListEmpty"));
    EXPECT_FALSE(Active("ToDoListFilled"));
    EXPECT_EQ(day->StartingMoney(), 0);
    // The checkpoint is due three seconds into the day; 3.1 goes just past that. It has a key of
    // its own, and starting a game must not write SaveData.
    Seconds(3.1);
    ASSERT_TRUE(Prefs().Has("CheckpointData"));
    EXPECT_TRUE(log.Has("[DaySystem] 3 saniye sonrasý checkpoint kaydý alýndý. Gün: 1"));
    EXPECT_FALSE(Prefs().Has("SaveData"));
}

TEST_F(StartUp, ALostGameReopensOnItsGameOverPanelWithTimeStopped) {
    game::SaveData lost = Record(3, true, 0, 50);
    // The record is both ended and lost. The lost flag decides the road: the game over panel
    // opens, and day 3 is not restored as an ended day.
    lost.gameLost = true;
    lost.statistics.totalCustomers = 11;
    lost.statistics.totalCorrectDeliveries = 8;
    lost.statistics.totalWrongDeliveries = 5;
    lost.statistics.totalTrashedItems = 2;
    lost.statistics.totalStolenMoney = 9;
    lost.totalMoney = 140;
    lost.finalScore = 296;
    // Stored as 4 so that the zero expected below proves fresh statistics; with 0 in the record a
    // restored value would look the same.
    lost.statistics.customersArrivedToday = 4;
    Store(lost);
    Load();
    Frames(5);
    EXPECT_EQ(engine::TimeScale(), 0);
    EXPECT_TRUE(Active("GameOverPanel"));
    EXPECT_EQ(
        Text("GameOverText"),
        "Day: 3\nCustomers: 11\nCorrect: 8\nWrong: 5\nTrashed: 2\nStolen: 9\nEarned: 140\nScore: 296\n");
    // Day 3 appears only in the panel's text. The day system behind it does not take the stored
    // day over, so its counter stays at 1.
    EXPECT_EQ(Text("DayCounterText"), "1");
    // Behind the panel a full day is set up, and it stands still from the first frame.
    EXPECT_EQ(Text("DayTimerText"), "3:00");
    const float frozen = day->GetRemainingTime();
    EXPECT_EQ(frozen, 180);
    // The lost road starts its statistics afresh.
    EXPECT_EQ(day->statistics.customersArrivedToday, 0);
    EXPECT_EQ(day->statistics.totalCustomers, 0);
    // With the time scale at 0 these frames add no game time. A clock that ran on real time would
    // fall below 180 here, and a checkpoint timed that way could be written.
    Frames(300);
    EXPECT_EQ(day->GetRemainingTime(), frozen);
    EXPECT_FALSE(Prefs().Has("CheckpointData"));

    // The whole stored text is compared, so an autosave that changed even one field of the lost
    // record would show. The log is cleared first, so the message expected below can only come
    // from the pause.
    const std::string before = Prefs().GetString("SaveData");
    log.Sink().Clear();
    World().Pause(true);
    EXPECT_TRUE(log.Has("[AutoSave] Oyun zaten kaybedilmiþ, autosave iptal edildi."));
    EXPECT_EQ(Prefs().GetString("SaveData"), before);
}

TEST_F(StartUp, ARunningDayResumesWithItsTimeMoneyAndStatistics) {
    game::SaveData data = Record(2, false, 42.7f, 120);
    data.statistics.customersArrivedToday = 3;
    data.statistics.correctDeliveriesToday = 2;
    data.statistics.totalCustomers = 9;
    data.statistics.totalCorrectDeliveries = 6;
    data.statistics.totalEarnings = 210;
    data.wrongProductCount = 2;
    Store(data);
    // The wallet is set apart from the record. It holds 180 while the record says the day began
    // with 120, and the tax is worked out from that gap.
    SetMoney(180);
    Load();
    Frames(1);
    EXPECT_TRUE(log.Has("Saved data found. Restoring..."));
    // 42.7 seconds less one frame is still above 42, and the fraction is dropped, which gives
    // 0:42.
    EXPECT_EQ(Text("DayTimerText"), "0:42");
    EXPECT_EQ(Text("DayCounterText"), "2");
    EXPECT_EQ(day->StartingMoney(), 120);
    EXPECT_EQ(penalty->GetWrongCount(), 2);
    EXPECT_EQ(day->statistics.customersArrivedToday, 3);
    EXPECT_EQ(day->statistics.totalCustomers, 9);
    EXPECT_EQ(day->statistics.totalEarnings, 210);
    // The first frame and these 42.5 seconds leave a little under 0.2 of the stored 42.7, so the
    // day is still open. The next 0.2 seconds carry it over the end.
    Seconds(42.5);
    EXPECT_FALSE(day->dayEnded);
    Seconds(0.2);
    EXPECT_TRUE(day->dayEnded);
    // Tax on the change since the stored starting money: 180 - 120 = 60.
    EXPECT_EQ(day->TodayTax(), 6);
    // The figures after the statistics are 60 earned, 6 tax, 60 - 6 = 54 net, and 180 - 6 = 174 in
    // the wallet once the tax is paid.
    EXPECT_EQ(Text("DaySummaryText"),
              game::DaySystem::ReportBody(game::DayStatistics{3, 2, 0, 0, 0}, 60, 6, 54, 174));
    // No checkpoint on the restore road.
    EXPECT_FALSE(Prefs().Has("CheckpointData"));
}

TEST_F(StartUp, AnEndedDayComesBackWithTheSameReport) {
    game::SaveData data = Record(4, true, 0, 400);
    // Both lists are indexed by day - 1, so day 4 reads entry 3: 230 net and 25 tax. The report's
    // gross figure is put together from them, 230 + 25 = 255.
    data.dailyEarnings = {10, 20, 30, 230};
    data.taxAmounts = {1, 2, 3, 25};
    data.totalMoney = 630;
    data.statistics.customersArrivedToday = 9;
    data.statistics.correctDeliveriesToday = 7;
    data.statistics.wrongDeliveriesToday = 2;
    data.statistics.trashedItemsToday = 1;
    data.statistics.stolenMoneyToday = 15;
    Store(data);
    SetMoney(630);
    Load();
    // Many frames pass so that a day ended a second time would show up. The tax was paid before
    // the record was stored; taking it again would bring the last figure from 630 down to 605.
    Frames(200);
    EXPECT_TRUE(day->dayEnded);
    EXPECT_TRUE(Active("EndOfDayPanel"));
    EXPECT_EQ(Text("DayText"), game::DaySystem::ReportHeading(4));
    // DayStatistics takes the stolen money before the trashed items: 9 arrived, 7 correct, 2
    // wrong, 15 stolen, 1 trashed. Swapping the last two would still compile.
    EXPECT_EQ(Text("DaySummaryText"),
              game::DaySystem::ReportBody(game::DayStatistics{9, 7, 2, 15, 1}, 255, 25, 230, 630));
    EXPECT_EQ(Text("DayTimerText"), "0:00");
    EXPECT_TRUE(Interactable("NextDayButton"));
    EXPECT_FALSE(Prefs().Has("CheckpointData"));
    EXPECT_EQ(day->netDailyEarning, 230);
    EXPECT_EQ(day->TodayTax(), 25);

    // A second save of the restored day keeps its report.
    day->OnReturnToMainMenuWithSave();
    const game::SaveData again = Stored();
    EXPECT_EQ(again.dailyEarnings[3], 230);
    EXPECT_EQ(again.taxAmounts[3], 25);
    EXPECT_EQ(again.statistics.customersArrivedToday, 9);
    EXPECT_TRUE(again.dayEnded);
}

TEST_F(StartUp, AnEndedDayWithShortListsKeepsTheBodyAsItWas) {
    game::SaveData data = Record(4, true, 0, 0);
    // Day 4 needs entry 3, and the earnings stop at entry 1. The tax list is long enough, so one
    // short list is enough to leave the body unwritten, while the heading, which needs only the
    // day, is still set.
    data.dailyEarnings = {10, 20};
    data.taxAmounts = {1, 2, 3, 4};
    Store(data);
    Load();
    Frames(1);
    EXPECT_EQ(Text("DayText"), game::DaySystem::ReportHeading(4));
    EXPECT_EQ(Text("DaySummaryText"), "");
}

TEST_F(StartUp, ARecordBelowDayOneStartsANewGameAndKeepsItsPurchases) {
    // No day is set here, so the record counts as no saved game. Its purchases are still carried
    // over and must turn up again in the next save.
    game::SaveData bought;
    bought.purchasedMarketItems = {"Coupon"};
    Store(bought);
    Load();
    Frames(1);
    EXPECT_TRUE(log.Has("No saved data found. Starting new game."));
    EXPECT_EQ(Text("DayCounterText"), "1");
    EXPECT_EQ(day->CurrentDay(), 1);
    Seconds(3.1);
    EXPECT_TRUE(Prefs().Has("CheckpointData"));
    // Ending the day writes SaveData, which lets the test read back the new day number together
    // with the old purchase.
    day->TriggerEndDay();
    const game::SaveData saved = Stored();
    EXPECT_EQ(saved.day, 1);
    EXPECT_EQ(saved.purchasedMarketItems, std::vector<std::string>{"Coupon"});
}

TEST_F(StartUp, AnUnusableRecordIsKeptAsideAndANewGameStarts) {
    // Four ways to be unusable: text that is not JSON, a day of the wrong type, a list where an
    // object is needed, and a well-formed day number too large to be accepted.
    const char* cases[] = {
        "not json at all",
        "{\"day\":\"three\"}",
        "[1,2,3]",
        "{\"day\":200000}",
    };
    for (const char* text : cases) {
        Relaunch();
        // This also removes the copy left by the previous round, so the SaveData.damaged checked
        // below must have been written for this text.
        Prefs().DeleteAll();
        Prefs().SetString("SaveData", text);
        Prefs().Save();
        log.Sink().Clear();
        Load();
        Frames(1);
        EXPECT_TRUE(log.Has("No saved data found. Starting new game.")) << text;
        EXPECT_TRUE(log.Contains(text)) << text;
        EXPECT_EQ(Prefs().GetString("SaveData.damaged"), text);
        EXPECT_EQ(day->CurrentDay(), 1) << text;
        // The next save replaces the damaged record; its copy stays.
        day->TriggerEndDay();
        EXPECT_EQ(Stored().day, 1);
        EXPECT_EQ(Prefs().GetString("SaveData.damaged"), text);
    }
}

TEST_F(StartUp, AHugeDamagedRecordIsQuotedByItsStartAndSize) {
    // Ten megabytes that never close their list: damaged, and far too long to log whole.
    std::string text = "{\"day\":2,\"products\":[";
    // 10 << 20 is 10,485,760 bytes. JSON allows blanks inside a list, so the text only turns out
    // to be damaged at its very end.
    text.resize(10u << 20, ' ');
    Prefs().SetString("SaveData", text);
    Prefs().Save();
    log.Sink().Clear();
    Load();
    Frames(1);
    EXPECT_EQ(day->CurrentDay(), 1);
    EXPECT_EQ(Prefs().GetString("SaveData.damaged"), text);
    bool quoted = false;
    for (const auto& entry : log.Sink().Entries()) {
        // The limit holds for every entry, not just the one about the record. The failure message
        // is cut to 120 characters too, so a failing run does not print megabytes.
        EXPECT_LT(entry.text.size(), 1024u) << entry.text.substr(0, 120);
        if (entry.text.find("cannot be used") != std::string::npos) {
            quoted = true;
            EXPECT_NE(entry.text.find(text.substr(0, 200) + " [cut: 10485760 bytes]"), std::string::npos);
        }
    }
    // Without this flag the loop would also pass if nothing about the record had been logged.
    EXPECT_TRUE(quoted);
}

TEST_F(StartUp, TheBeltTimeIsPutBackAtTheEndOfTheFirstFrameEvenWithTimeStopped) {
    options.withBelt = true;
    game::SaveData data = Record(1, false, 100, 0);
    data.remainingConveyorCooldown = 6.5f;
    Store(data);
    // A wait counted in game seconds would never finish at time scale 0, so the cooldown can only
    // return by way of the frame's end. Stopped time also keeps it at exactly 6.5.
    World().SetTimeScale(0);
    Load();
    Frames(1);
    EXPECT_FLOAT_EQ(belt->GetRemainingCooldown(), 6.5f);
    EXPECT_TRUE(log.Has("Conveyor belt cooldown restored to: 6.5"));
    World().SetTimeScale(1);
}

TEST_F(StartUp, TheRestoreRebuildsTableProductsCashPilesAndHelpers) {
    options.withHelper = true;
    game::SaveData data = Record(2, false, 60, 0);
    // Ghost matches no product that can be made, so it is skipped and the table ends up with one
    // child. Apple's place and scale differ from plain defaults, which shows that they come from
    // the record.
    data.products = {{"Apple", {1, 0.5f, 0}, {0.8f, 0.8f, 1}}, {"Ghost", {0, 0, 0}, {1, 1, 1}}};
    data.pendingMoney = {{12, {3, -3, 0}}, {30, {4, -3, 0}}};
    data.helperObjects = {{"Broom", {1, 1, 0}, {}},
                          {"Spray", {7, -1.5f, 0}, game::SavedQuaternion::From(engine::Quat::FromZ(90))}};
    Store(data);
    Load();
    Frames(1);
    // A helper the scene does not hold is warned about and passed over.
    EXPECT_TRUE(log.Has("[RestoreHelperObjects] 'Broom' isimli yardýmcý obje sahnede bulunamadý."));
    engine::Entity* spray = Find("Spray");
    EXPECT_EQ(spray->Position(), (engine::Vec3{7, -1.5f, 0}));
    // The angle goes through a quaternion and back, so it is compared with a tolerance, while the
    // position must match exactly.
    EXPECT_NEAR(spray->Rotation(), 90, 1e-3);
    ASSERT_EQ(table->ChildCount(), 1u);
    engine::Entity* apple = table->ChildAt(0);
    EXPECT_EQ(apple->Name(), "Apple(Clone)");
    EXPECT_EQ(apple->Position(), (engine::Vec3{1, 0.5f, 0}));
    EXPECT_EQ(apple->LocalScale(), (engine::Vec3{0.8f, 0.8f, 1}));
    EXPECT_EQ(apple->Rotation(), 0);
    ASSERT_EQ(moneyContainer->ChildCount(), 2u);
    EXPECT_EQ(moneyContainer->ChildAt(0)->Get<game::Money>()->Amount(), 12);
    EXPECT_EQ(moneyContainer->ChildAt(1)->Get<game::Money>()->Amount(), 30);
    EXPECT_EQ(moneyContainer->ChildAt(1)->Position(), (engine::Vec3{4, -3, 0}));
}
