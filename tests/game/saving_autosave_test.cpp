// The pause and quit autosave, and the saves of a return to the menu.
#include "shift_fixture.hpp"

using namespace shift_test;

class AutoSave : public ShiftTest {};

TEST_F(AutoSave, APauseDuringTheDaySavesTheDayWithoutItsEarningAndTheHelperPoses) {
    options.withHelper = true;
    SetMoney(80);
    Store(Record(3, false, 120, 60));
    Load();
    Frames(1);
    Find("Spray")->SetPosition({5, -2, 0});
    World().Pause(true);
    game::SaveData saved = Stored();
    EXPECT_EQ(saved.day, 3);
    EXPECT_FALSE(saved.dayEnded);
    EXPECT_NEAR(saved.remainingTime, 120 - kFrame, 1e-3);
    EXPECT_EQ(saved.totalMoney, 80);
    EXPECT_EQ(saved.dailyEarnings, (std::vector<int32_t>{0, 0, 0}));
    ASSERT_EQ(saved.helperObjects.size(), 1u);
    EXPECT_EQ(saved.helperObjects[0].position.ToVec3(), (engine::Vec3{5, -2, 0}));
    EXPECT_EQ(Prefs().GetInt("Money"), 5);

    const std::string before = Prefs().GetString("SaveData");
    Frames(10);
    World().Pause(false);
    EXPECT_EQ(Prefs().GetString("SaveData"), before);
    World().Quit();
    EXPECT_NE(Prefs().GetString("SaveData"), before);  // the quit saves the later time
}

// A focus change can come while the window opens, before the first frame: the day has not read its record
// yet, so what it would write is not the game's.
TEST_F(AutoSave, APauseOrQuitBeforeTheFirstFrameLeavesTheStoredDayForTheNextStart) {
    const std::pair<const char*, void (*)(engine::World&)> leaves[] = {
        {"pause", [](engine::World& w) { w.Pause(true); }}, {"quit", [](engine::World& w) { w.Quit(); }}};
    for (const auto& [name, leave] : leaves) {
        SCOPED_TRACE(name);
        Relaunch();
        SetMoney(500);
        game::SaveData data = Record(3, false, 120, 400);
        data.totalMoney = 500;
        data.wrongProductCount = 2;
        data.purchasedMarketItems = {"Coupon"};
        Store(data);
        Prefs().Delete("Money");
        const std::string stored = Prefs().GetString("SaveData");
        Load();
        leave(World());
        EXPECT_EQ(Prefs().GetString("SaveData"), stored);
        EXPECT_FALSE(Prefs().Has("Money"));

        Relaunch();
        Load();
        Frames(1);
        EXPECT_EQ(day->CurrentDay(), 3);
        EXPECT_NEAR(day->GetRemainingTime(), 120 - kFrame, 1e-3);
        EXPECT_EQ(wallet->GetMoneyAmount(), 500);
    }
}

TEST_F(AutoSave, AfterTheDaysEndOnlyWhatLiesInTheSceneIsBroughtUpToDate) {
    SetMoney(100);
    Store(Record(1, false, 0.1f, 0));
    Load();
    Frames(1);
    game::Money& pile = CashPile(25, {3, -3, 0});
    Seconds(0.2);
    ASSERT_TRUE(day->dayEnded);
    const game::SaveData ended = Stored();
    ASSERT_EQ(ended.pendingMoney.size(), 1u);

    // The pile is banked after the day's end, then the application pauses and is started again.
    World().Destroy(&pile.Owner());
    Frames(1);
    PutOnTable("Apple", {1, 0, 0});
    penalty->SetWrongCount(2);
    World().Pause(true);
    const game::SaveData paused = Stored();
    EXPECT_TRUE(paused.pendingMoney.empty());
    ASSERT_EQ(paused.products.size(), 1u);
    EXPECT_EQ(paused.wrongProductCount, 2);
    // The report of the ended day is as stored.
    EXPECT_EQ(paused.dailyEarnings, ended.dailyEarnings);
    EXPECT_EQ(paused.taxAmounts, ended.taxAmounts);
    EXPECT_EQ(paused.totalMoney, ended.totalMoney);
    EXPECT_EQ(paused.dayStartMoney, ended.dayStartMoney);
    EXPECT_TRUE(paused.dayEnded);

    Relaunch();
    Load();
    Frames(1);
    EXPECT_EQ(moneyContainer->ChildCount(), 0u);
}

TEST_F(AutoSave, AfterTheDaysEndTheGameTotalsAndTheScoreKeepWhatWasBankedButTheDayCountersStay) {
    SetMoney(100);
    game::SaveData data = Record(2, false, 0.1f, 100);
    data.statistics.totalEarnings = 100;
    data.statistics.customersArrivedToday = 3;
    data.statistics.totalCustomers = 7;
    Store(data);
    Load();
    Frames(1);
    game::Money& pile = CashPile(40, {3, -3, 0});
    Seconds(0.2);
    ASSERT_TRUE(day->dayEnded);
    const game::SaveData ended = Stored();
    EXPECT_EQ(ended.statistics.totalEarnings, 100);
    EXPECT_EQ(ended.finalScore, 150);  // 100 earned + 25 a day

    // After the end: the pile is banked and one product trashed.
    pile.OnTap({});
    day->RegisterTrashedItem();
    Frames(1);
    World().Pause(true);
    const game::SaveData paused = Stored();
    EXPECT_EQ(paused.statistics.totalEarnings, 140);
    EXPECT_EQ(paused.statistics.totalTrashedItems, 1);
    EXPECT_EQ(paused.finalScore, 195);
    // The ended day's report stays: its day counters and figures are those of the end.
    EXPECT_EQ(paused.statistics.trashedItemsToday, 0);
    EXPECT_EQ(paused.statistics.customersArrivedToday, 3);
    EXPECT_EQ(paused.statistics.totalCustomers, 7);
    EXPECT_EQ(paused.totalMoney, ended.totalMoney);
    EXPECT_EQ(paused.dailyEarnings, ended.dailyEarnings);

    Relaunch();
    Load();
    Frames(1);
    EXPECT_EQ(day->statistics.totalEarnings, 140);
    EXPECT_EQ(day->CalculateFinalScore(), 195);
}

TEST_F(AutoSave, TheReturnToTheMenuOverALostRecordWritesNothing) {
    game::SaveData lost = Record(2, true, 0, 0);
    lost.gameLost = true;
    Store(lost);
    Load();
    Frames(1);
    const std::string before = Prefs().GetString("SaveData");
    log.Sink().Clear();
    day->OnReturnToMainMenuWithSave();
    EXPECT_EQ(engine::TimeScale(), 1);
    EXPECT_TRUE(log.Has("[AutoSave] Oyun zaten kaybedilmiþ, autosave iptal edildi."));
    EXPECT_EQ(Prefs().GetString("SaveData"), before);
    Frames(1);
    EXPECT_EQ(World().ActiveSceneName(), "MainMenuScene");
}

TEST_F(AutoSave, TheReturnToTheMenuSavesTheRunningDay) {
    Load();
    Frames(30);
    day->OnReturnToMainMenuWithSave();
    const game::SaveData saved = Stored();
    EXPECT_EQ(saved.day, 1);
    EXPECT_FALSE(saved.dayEnded);
    EXPECT_NEAR(saved.remainingTime, 180 - 30 * kFrame, 1e-3);
    Frames(1);
    EXPECT_EQ(World().ActiveSceneName(), "MainMenuScene");
}
