// The penalty bar, the continue and the game over.
#include "services/embedded_game_services.hpp"
#include "shift_fixture.hpp"

using namespace shift_test;

// The fill is count divided by limit and is not capped: 7 of 5 gives 1.4. A limit of zero or less
// cannot serve as a divisor, so the count alone decides: 3 of 0 and 1 of -2 give 1, a count of 0
// gives 0.
TEST(PenaltyFill, IsTheShareOfTheLimitAndFullOrEmptyForALimitOfZeroOrLess) {
    struct Case {
        int count, limit;
        float fill;
    };
    for (const Case& c : {Case{2, 5, 0.4f}, Case{0, 5, 0}, Case{5, 5, 1}, Case{7, 5, 1.4f}, Case{0, 0, 0},
                          Case{3, 0, 1}, Case{1, -2, 1}, Case{0, -2, 0}})
        EXPECT_FLOAT_EQ(game::PenaltyBarManager::FillFor(c.count, c.limit), c.fill)
            << c.count << "/" << c.limit;
}

class Penalty : public ShiftTest {
protected:
    void Start() {
        Load();
        Frames(1);
    }
    // Uses the call that reports a wrong delivery, so the bar, the statistics and the check for a
    // loss react as well as the count.
    void WrongDeliveries(int n) {
        for (int i = 0; i < n; ++i) penalty->RegisterWrongProduct();
    }
    float Fill() { return Find("PenaltyBar")->Get<engine::Image>()->FillAmount(); }
};

TEST_F(Penalty, EachWrongDeliveryFillsTheBarAndCountsForTheDay) {
    Start();
    WrongDeliveries(2);
    EXPECT_FLOAT_EQ(Fill(), 0.4f);
    EXPECT_EQ(day->statistics.wrongDeliveriesToday, 2);
    EXPECT_EQ(day->statistics.totalWrongDeliveries, 2);
    EXPECT_TRUE(log.Has("Yanlýþ ürün sayýsý: 2/5"));
    EXPECT_FALSE(Active("GameOverPanel"));
}

TEST_F(Penalty, AFullBarWithoutARewardedAdEndsTheGame) {
    options.withLeaderboard = true;
    Start();
    Frames(5);  // the leaderboard signs in
    day->statistics.totalCorrectDeliveries = 3;
    WrongDeliveries(5);
    // No rewarded ad is ready here, so the first full bar takes the same road as a second loss and
    // the continue is not offered.
    EXPECT_TRUE(log.Has("Ýkinci kayýp! GameOverPanel gösteriliyor..."));
    EXPECT_TRUE(Active("GameOverPanel"));
    EXPECT_FALSE(Active("ContinuePanel"));
    EXPECT_EQ(engine::TimeScale(), 0);
    // 10 x 3 + 25 x 1 + 5 x (0 - 5) = 30
    Frames(2);  // the submission answers at time scale 0
    // The reference cast throws if the service runs on another client, which fails the test at
    // once.
    auto& online =
        dynamic_cast<services::EmbeddedGameServices&>(World().Use<services::OnlineServices>().Client());
    EXPECT_EQ(online.Store().ScoreOf(services::kTotalScoreBoard, online.LocalPlayer()), 30);
    // The loss itself has written the record, flag and score included; no day end or pause was
    // needed.
    const game::SaveData lost = Stored();
    EXPECT_TRUE(lost.gameLost);
    EXPECT_EQ(lost.finalScore, 30);
    EXPECT_EQ(lost.wrongProductCount, 5);
    EXPECT_EQ(Text("GameOverText"),
              "Day: 1\nCustomers: 0\nCorrect: 3\nWrong: 5\nTrashed: 0\nStolen: 0\nEarned: 0\nScore: 30\n");
}

TEST_F(Penalty, ANegativeTotalOffersTheContinueOnceAndItEmptiesTheBarAndResetsTheMoney) {
    SetMoney(10);
    Start();
    // Three of five leave the bar short of full, so the panel below comes from the money: 10 - 25
    // = -15. They also give the continue a count to clear.
    WrongDeliveries(3);
    wallet->ReduceMoney(25);
    ASSERT_TRUE(Active("ContinuePanel"));
    EXPECT_EQ(engine::TimeScale(), 0);

    penalty->OnAdWatchedContinue();
    EXPECT_EQ(engine::TimeScale(), 1);
    EXPECT_FALSE(Active("ContinuePanel"));
    EXPECT_EQ(penalty->GetWrongCount(), 0);
    EXPECT_FLOAT_EQ(Fill(), 0);
    EXPECT_EQ(Prefs().GetInt("AdWatched"), 1);
    // The fallback of -1 tells a stored 0 from a missing key.
    EXPECT_EQ(Prefs().GetInt("AdPanelShown", -1), 0);
    EXPECT_EQ(Text("MoneyText"), "0");
    // Stored too, so a restart cannot bring the negative total back.
    EXPECT_EQ(Prefs().GetInt("TotalMoney"), 0);
    EXPECT_TRUE(log.Has("Reklam sonrasý negatif para tespit edildi. Para sýfýrlandý."));

    // From the reset 0 this goes to -1. AdWatched is now 1, so the second negative total skips the
    // continue.
    wallet->ReduceMoney(1);
    EXPECT_TRUE(log.Has("Ýkinci iflas! GameOverPanel gösteriliyor..."));
    EXPECT_TRUE(Active("GameOverPanel"));
}

TEST_F(Penalty, AfterTheContinueAFullBarGoesStraightToGameOver) {
    Start();
    Prefs().SetInt("AdWatched", 1);
    WrongDeliveries(5);
    EXPECT_TRUE(Active("GameOverPanel"));
    // Every further wrong delivery at the limit ends the game again.
    log.Sink().Clear();
    // This sixth delivery makes 6 of 5: the limit check is at or above, not equal.
    WrongDeliveries(1);
    EXPECT_TRUE(log.Has("Ýkinci kayýp! GameOverPanel gösteriliyor..."));
}

TEST_F(Penalty, DecliningTheContinueEndsTheGameWithALostRecord) {
    SetMoney(0);
    Start();
    wallet->ReduceMoney(5);
    // Declining leaves the debt as it is: 0 - 5 = -5 goes into the lost record, where the continue
    // would have set the money to 0.
    penalty->OnAdRejectedShowGameOver();
    EXPECT_FALSE(Active("ContinuePanel"));
    EXPECT_TRUE(Active("GameOverPanel"));
    const game::SaveData lost = Stored();
    EXPECT_TRUE(lost.gameLost);
    EXPECT_EQ(lost.totalMoney, -5);
}

TEST_F(Penalty, TheDailyReductionNeedsWrongDeliveriesAndARewardedAd) {
    Start();
    penalty->ReduceWrongProductCount();
    EXPECT_TRUE(log.Has("Zaten hiç yanlýþ ürün yok, azaltma yapýlmadý."));
    WrongDeliveries(3);
    penalty->ReduceWrongProductCount();  // no ad is ever ready
    // Without an ad the attempt costs nothing: the count stays at 3, the day's use is not spent
    // and the button can be pressed again.
    EXPECT_EQ(penalty->GetWrongCount(), 3);
    EXPECT_FALSE(penalty->HasUsedReduceWrongToday());
    EXPECT_TRUE(Interactable("ReduceWrongButton"));
}

TEST_F(Penalty, TheNewDayMakesTheReductionUsableAndGivesItsColourBack) {
    Start();
    // The used-up look is set by hand, as no ad completes here. The colour is restored from
    // originalButtonColor, which must therefore differ from the black put on the image.
    penalty->originalButtonColor = engine::Color::Hex(0xf4a261);
    Find("ReduceWrongButton")->Get<engine::Button>()->SetInteractable(false);
    Find("ReduceWrongButton")->Get<engine::Image>()->color = engine::Color::Black();
    day->TriggerEndDay();
    day->StartNewDay();
    EXPECT_TRUE(Interactable("ReduceWrongButton"));
    EXPECT_EQ(Find("ReduceWrongButton")->Get<engine::Image>()->color, engine::Color::Hex(0xf4a261));
}

TEST_F(Penalty, AContinuePanelOpenAtPauseReopensWhileTheStoredBarIsFull) {
    // Reopening takes two things, the stored AdPanelShown flag and a full stored bar. Both rounds
    // set the flag, but 4 of 5 fails the second condition and the day resumes.
    for (int stored : {5, 4}) {
        Relaunch();
        // The prefs outlive Relaunch, so the first round's record and flag must go before the
        // second round.
        Prefs().DeleteAll();
        Prefs().Save();
        game::SaveData data = Record(2, false, 90, 0);
        data.wrongProductCount = stored;
        Store(data);
        Load();
        Frames(1);
        penalty->SetWrongCount(stored);
        wallet->ReduceMoney(1);  // a charge below zero opens the continue
        ASSERT_TRUE(Active("ContinuePanel"));
        World().Pause(true);
        EXPECT_EQ(Prefs().GetInt("AdPanelShown"), 1);
        const float left = Stored().remainingTime;

        Relaunch();
        log.Sink().Clear();
        Load();
        Frames(1);
        EXPECT_EQ(Active("ContinuePanel"), stored == 5) << stored;
        // The reopened panel stops the clock from the first frame; without it the day runs on.
        if (stored == 5) {
            // Exact equality: not even one frame's time may have been taken off.
            EXPECT_EQ(day->GetRemainingTime(), left);
        } else {
            EXPECT_LT(day->GetRemainingTime(), left);
        }
        EXPECT_EQ(engine::TimeScale(), stored == 5 ? 0.0f : 1.0f) << stored;
        EXPECT_EQ(
            log.Has("[PenaltyBarManager] Patent bar dolu + panel daha önce açýktý. Yeniden gösteriliyor."),
            stored == 5);
        World().SetTimeScale(1);
    }
}

TEST_F(Penalty, APauseOrQuitBeforeTheFirstFrameLeavesTheStoredPanelState) {
    const std::pair<const char*, void (*)(engine::World&)> leaves[] = {
        {"pause", [](engine::World& w) { w.Pause(true); }}, {"quit", [](engine::World& w) { w.Quit(); }}};
    for (const auto& [name, leave] : leaves) {
        SCOPED_TRACE(name);
        Relaunch();
        Prefs().SetInt("AdPanelShown", 1);
        Prefs().Save();
        Load();
        // The scene is loaded but has not run a frame, so its panel is still closed. Writing that
        // state would replace the stored 1 with 0 and lose the open continue.
        leave(World());
        EXPECT_EQ(Prefs().GetInt("AdPanelShown"), 1);
    }
    // Once started, the closed panel is what a pause remembers.
    Relaunch();
    Load();
    Frames(1);
    World().Pause(true);
    EXPECT_EQ(Prefs().GetInt("AdPanelShown"), 0);
}

TEST_F(Penalty, RestartClearsTheSavedGameAndReloadsTheScene) {
    SetMoney(50);
    Start();
    day->TriggerEndDay();
    Prefs().SetInt("AdWatched", 1);
    Prefs().SetString("CheckpointData", "{}");
    // Puts the game in the stopped state a game over leaves; the restart has to release it or the
    // new scene would stand still.
    World().SetTimeScale(0);
    penalty->RestartGame();
    EXPECT_EQ(engine::TimeScale(), 1);
    EXPECT_FALSE(Prefs().Has("SaveData"));
    EXPECT_FALSE(Prefs().Has("TotalMoney"));
    EXPECT_FALSE(Prefs().Has("AdWatched"));
    EXPECT_TRUE(Prefs().Has("CheckpointData"));
    EXPECT_TRUE(log.Has("Save data cleared."));
    // The scene change is carried out on the next frame, and the frame after it gives the new
    // scene its start, where the missing record is noticed.
    Frames(1);
    EXPECT_EQ(World().ActiveSceneName(), "GameScene");
    Frames(1);
    EXPECT_TRUE(log.Has("No saved data found. Starting new game."));
}

TEST_F(Penalty, TheReturnToTheMenuClearsTheSavedGameAndLoadsTheMenu) {
    Start();
    day->TriggerEndDay();
    World().SetTimeScale(0);
    penalty->OnReturnToMainMenu();
    EXPECT_EQ(engine::TimeScale(), 1);
    EXPECT_FALSE(Prefs().Has("SaveData"));
    Frames(1);
    EXPECT_EQ(World().ActiveSceneIndex(), 0);
}
