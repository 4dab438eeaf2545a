// Thieves: when they steal, how much, when they leave; and the spray that drives them out.
#include "counter_fixture.hpp"

namespace counter_test {
namespace {

constexpr float kStep = 0.25f;  // a whole binary fraction keeps the game clock exact
constexpr const char* kLimit = "[Thief] Maksimum çalma limitine ulaþýldý, hýrsýz kayboluyor.";
constexpr const char* kBroke = "[Thief] Para 0, hýrsýz artýk çalamýyor!";

class ThiefTest : public CounterTest {
protected:
    // The thief starts with the first frame after this call, so its times count from there: 3.25
    // seconds of frames reach the step that comes 3 seconds after the start.
    game::Thief& MakeThief(int min = 1, int max = 5, int limit = 20, engine::Vec2 at = {0, 0}) {
        auto& e = world.Create("Thief");
        e.SetPosition({at.x, at.y, 0});
        e.Add<engine::Body>();
        e.Add<engine::BoxCollider>().isTrigger = true;
        auto& thief = e.Add<game::Thief>();
        thief.SetStealAmounts(min, max);
        thief.SetMaxTotalSteal(limit);
        return thief;
    }
    // Thefts are counted by log entries that begin with this text; rfind with position 0 matches
    // at the start only. Changing the message in the thief changes this count.
    size_t Thefts() {
        size_t n = 0;
        for (const auto& entry : log.Sink().Entries())
            if (entry.text.rfind("[Thief] Çalýndý: ", 0) == 0) ++n;
        return n;
    }
};

// The thefts fall at 3, 4, 5 and 6 seconds after the start. After three the sum is 15, still below
// 20; the fourth reaches the limit, and the thief goes without waiting for another step.
TEST_F(ThiefTest, StealsThreeSecondsAfterItsStartThenEverySecondUntilItsLimit) {
    auto& d = Day();
    auto& wallet = Wallet(100);
    game::Thief& thief = MakeThief(5, 5, 20);
    engine::Ref<engine::Entity> ref = thief.Owner();
    Frames(1, kStep);  // the thief starts
    Seconds(2.75f, kStep);
    EXPECT_EQ(Thefts(), 0u);
    Frames(1, kStep);  // 3 s after the start
    EXPECT_EQ(Thefts(), 1u);
    EXPECT_EQ(wallet.GetMoneyAmount(), 95);
    EXPECT_EQ(world.Preferences().GetInt("TotalMoney", -1), 95);
    EXPECT_TRUE(log.Has("[Thief] Çalýndý: 5, Toplam Çalýnan: 5"));
    Seconds(2, kStep);
    EXPECT_EQ(Thefts(), 3u);
    EXPECT_FALSE(log.Has(kLimit));
    Seconds(1, kStep);
    EXPECT_EQ(Thefts(), 4u);
    EXPECT_TRUE(log.Has(kLimit));  // right after the fourth, with no further wait
    EXPECT_EQ(wallet.GetMoneyAmount(), 80);
    EXPECT_EQ(d.statistics.stolenMoneyToday, 20);
    EXPECT_EQ(d.statistics.totalStolenMoney, 20);
    Frames(1, kStep);
    EXPECT_FALSE(ref);
}

// The rolls are not scripted, so only bounds are checked: 20 / 5 = 4 thefts at least, 20 / 1 = 20
// at most, the last by 22 seconds. The highest sum is 19 + 5 = 24, which leaves 76.
TEST_F(ThiefTest, WithTheDefaultsEachTheftTakesOneToFiveAndAtLeastFourAreNeeded) {
    Wallet(100);
    game::Thief& thief = MakeThief();
    thief.minStealAmount = 1;
    thief.maxStealAmount = 5;
    thief.maxTotalSteal = 20;
    Seconds(30, kStep);
    EXPECT_TRUE(log.Has(kLimit));
    EXPECT_GE(Thefts(), 4u);
    EXPECT_LE(Thefts(), 20u);
    int total = world.Preferences().GetInt("TotalMoney", -1);
    EXPECT_LE(total, 80);
    EXPECT_GE(total, 75);  // the last theft adds at most 4 beyond the limit
}

// The stealing loop begins 2 seconds after the start and checks the limit before its first
// one-second wait. That wait is why a first theft comes at 3 seconds, while a limit of 0 already
// ends the visit at 2.
TEST_F(ThiefTest, ALimitOfZeroLeavesTwoSecondsAfterTheStartHavingTakenNothing) {
    auto& wallet = Wallet(50);
    MakeThief(1, 5, 0);
    Frames(1, kStep);
    Seconds(1.75f, kStep);
    EXPECT_FALSE(log.Has(kLimit));
    Frames(1, kStep);
    EXPECT_TRUE(log.Has(kLimit));
    EXPECT_EQ(wallet.GetMoneyAmount(), 50);
}

// The roll of 5 meets a total of 3: the wallet and the day's statistics change by 3, but the
// thief's own sum grows by 5. The empty wallet is noticed at the next step, a second later.
TEST_F(ThiefTest, TheFullRollCountsTowardsTheLimitWhileTheTotalLosesOnlyWhatItHeld) {
    auto& d = Day();
    auto& wallet = Wallet(3);
    game::Thief& thief = MakeThief(5, 5, 20);
    Seconds(3.25f, kStep);
    EXPECT_EQ(wallet.GetMoneyAmount(), 0);
    EXPECT_EQ(d.statistics.stolenMoneyToday, 3);
    EXPECT_EQ(thief.StolenAmount(), 5);
    EXPECT_TRUE(log.Has("[Thief] Çalýndý: 3, Toplam Çalýnan: 5"));
    EXPECT_FALSE(log.Has(kBroke));
    Seconds(1, kStep);
    EXPECT_TRUE(log.Has(kBroke));
    EXPECT_EQ(world.FindFirst<game::Thief>(), nullptr);
}

// Unlike the limit, the empty total is not looked at when the loop begins but at its first step,
// after the one-second wait.
TEST_F(ThiefTest, AnEmptyTotalAtTheFirstStepSendsTheThiefAwayAtThreeSeconds) {
    Wallet(0);
    MakeThief();
    Frames(1, kStep);
    Seconds(2.75f, kStep);
    EXPECT_FALSE(log.Has(kBroke));
    Frames(1, kStep);
    EXPECT_TRUE(log.Has(kBroke));
    EXPECT_EQ(Thefts(), 0u);
}

// A single theft of 1 would reach the limit and send this thief away, so its presence after 10
// seconds shows that the loop never began.
TEST_F(ThiefTest, WithoutAWalletTheThiefNeverSteals) {
    game::Thief& thief = MakeThief(1, 1, 1);
    Seconds(10, kStep);
    EXPECT_EQ(Thefts(), 0u);
    EXPECT_FALSE(thief.Stealing());
    EXPECT_FALSE(thief.Owner().PendingDestroy());
}

// Half of 1, 3 and 5 is rounded up to 1, 2 and 3. Each one-second window holds one step and one
// scripted roll. The halved amount is what counts towards the limit, so the sum is 9; the limit of
// 1000 keeps the thief here for all five.
TEST_F(ThiefTest, TheCashRegisterHalvesEachRollRoundingUp) {
    const int rolls[] = {1, 2, 3, 4, 5};
    const int taken[] = {1, 1, 2, 2, 3};
    auto& market = Market();
    market.hasThiefStealReduction = true;
    auto& wallet = Wallet(100);
    game::Thief& thief = MakeThief(1, 5, 1000);
    Seconds(2.5f, kStep);  // the loop has begun; the next step comes at 3.25 s
    int before = wallet.GetMoneyAmount();
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(rolls[i]);
        Rng().Script({double(rolls[i])});
        Seconds(1, kStep);
        EXPECT_EQ(before - wallet.GetMoneyAmount(), taken[i]);
        EXPECT_TRUE(
            log.Has("[Cash Register] Hýrsýz çalma miktarý %50 azaltýldý: " + std::to_string(taken[i])));
        before = wallet.GetMoneyAmount();
    }
    EXPECT_EQ(thief.StolenAmount(), 1 + 1 + 2 + 2 + 3);
}

// Each step first draws the chance and then, if the thief is not stopped, the amount. A draw of
// 0.4 lets the theft of 5 happen, 0.39 stops it. The sound comes from the separate object, not
// from the thief, which is gone afterwards.
TEST_F(ThiefTest, TheCartoonPoliceStopsAThiefBeforeAnyRoll) {
    auto& market = Market();
    market.hasCartoonPolice = true;
    auto& sfx = world.Create("CartoonPoliceSFX");
    sfx.Add<engine::AudioSource>();
    auto& wallet = Wallet(100);
    game::Thief& thief = MakeThief(5, 5, 1000);
    thief.thiefBlockedClip = beep;
    Seconds(2.5f, kStep);
    Rng().Script({0.4, 5});  // not stopped at exactly the chance
    Seconds(1, kStep);
    EXPECT_EQ(wallet.GetMoneyAmount(), 95);
    Rng().Script({0.39});
    Seconds(1, kStep);
    EXPECT_TRUE(log.Has("[Cartoon Police] Thief was stopped just before stealing!"));
    EXPECT_EQ(wallet.GetMoneyAmount(), 95);
    EXPECT_EQ(Rng().ScriptedLeft(), 0u);
    EXPECT_EQ(Plays("beep"), 1u);
    EXPECT_EQ(Audio().Plays()[0].source, "CartoonPoliceSFX");
    EXPECT_EQ(world.FindFirst<game::Thief>(), nullptr);
}

TEST_F(ThiefTest, AtTheDaysEndTheThiefLeavesWithinAFrame) {
    auto& d = Day();
    auto& wallet = Wallet(100);
    MakeThief(5, 5, 20);
    Seconds(3.25f, kStep);
    d.dayEnded = true;
    Frames(1, kStep);
    EXPECT_TRUE(log.Has("[Thief] Gün bittikten sonra hala sahnede => Destroy!"));
    EXPECT_EQ(world.FindFirst<game::Thief>(), nullptr);
    Seconds(3, kStep);
    EXPECT_EQ(wallet.GetMoneyAmount(), 95);
}

// At 2.5 seconds the loop is already running and the first theft is due at 3.25, so the eviction
// has to stop a step that is already being waited for.
TEST_F(ThiefTest, EvictionBeforeTheFirstTheftCostsNothing) {
    auto& wallet = Wallet(100);
    game::Thief& thief = MakeThief();
    Seconds(2.5f, kStep);
    thief.EvictThief();
    EXPECT_TRUE(thief.IsBeingEvicted());
    EXPECT_TRUE(log.Has("[Thief] Kovuldu!"));
    Seconds(3, kStep);
    EXPECT_EQ(wallet.GetMoneyAmount(), 100);
    EXPECT_EQ(world.FindFirst<game::Thief>(), nullptr);
}

// ---------------------------------------------------------------- the spray

constexpr float kPhysicsStep = 0.02f;  // one physics step a frame

// The spray lies at the origin, so a thief at x 0.2 touches it and one at x 10 does not. The
// effect starts inactive so that switching it on can be seen. Without a wallet the thieves never
// steal and stay until evicted.
class SprayTest : public ThiefTest {
protected:
    SprayTest() {
        spray = &world.Create("Spray");
        spray->SetPosition({0, 0, 0});
        spray->Add<engine::Body>();
        spray->Add<engine::BoxCollider>().isTrigger = true;  // held by the player
        auto& source = spray->Add<engine::AudioSource>();
        effect = &world.Create("SprayEffect", spray);
        effect->SetActive(false);
        eviction = &spray->Add<game::ThiefEviction>();
        eviction->audioSource = &source;
        eviction->sprayClip = beep;
        eviction->sprayEffectPrefab = effect;
    }
    void Hold(float seconds) { Seconds(seconds, kPhysicsStep); }
    // Destroyed, or about to be at the end of this frame.
    static bool Gone(const engine::Ref<game::Thief>& t) { return !t || t->PendingDestroy(); }

    engine::Entity* spray = nullptr;
    engine::Entity* effect = nullptr;
    game::ThiefEviction* eviction = nullptr;
};

// The checks at 0.9 and 1.1 seconds leave a margin around the one second, because steps of 0.02 do
// not add up exactly in binary.
TEST_F(SprayTest, ASecondOfContactEvictsWithSoundAndEffect) {
    game::Thief& thief = MakeThief(1, 5, 20, {0.2f, 0});
    engine::Ref<engine::Entity> ref = thief.Owner();
    Hold(0.9f);
    EXPECT_FALSE(log.Has("[Thief] Kovuldu!"));
    EXPECT_EQ(eviction->CurrentThief().Get(), &thief);
    Hold(0.2f);
    EXPECT_TRUE(log.Has("[Thief] Kovuldu!"));
    EXPECT_FALSE(ref);
    EXPECT_EQ(Plays("beep"), 1u);
    EXPECT_TRUE(effect->ActiveSelf());
    EXPECT_FALSE(eviction->CurrentThief());
    Hold(1.0f);
    EXPECT_FALSE(effect->ActiveSelf());
}

TEST_F(SprayTest, LeavingTheSprayAndComingBackNeedsAFullSecondAgain) {
    engine::Ref<game::Thief> thief = MakeThief(1, 5, 20, {0.2f, 0});
    Hold(0.6f);
    thief->Owner().SetPosition({10, 0, 0});
    Hold(0.1f);
    EXPECT_FALSE(eviction->CurrentThief());
    EXPECT_GT(eviction->CurrentTime(), 0.5f);  // the old count stays until the next thief enters
    thief->Owner().SetPosition({0.2f, 0, 0});
    Hold(0.9f);
    EXPECT_FALSE(Gone(thief));
    Hold(0.2f);
    EXPECT_TRUE(Gone(thief));
}

// The second thief takes over and the count restarts. With two in contact, 0.4 seconds count as
// about 0.8 and 0.6 as about 1.2, which evicts it. The first thief is in contact throughout but is
// not taken up again, since only entering selects a thief.
TEST_F(SprayTest, TheLastThiefInIsCountedFromZeroOncePerObjectInContact) {
    engine::Ref<game::Thief> first = MakeThief(1, 5, 20, {0.2f, 0});
    Hold(0.5f);
    engine::Ref<game::Thief> second = MakeThief(1, 5, 20, {-0.2f, 0});
    Hold(0.4f);
    EXPECT_EQ(eviction->CurrentThief(), second);
    EXPECT_FALSE(Gone(second));
    // Two objects in contact: the count grows twice a step, so a little over half a second does it.
    Hold(0.2f);
    EXPECT_TRUE(Gone(second));
    EXPECT_FALSE(Gone(first));
    Hold(2);  // nobody is counted until a thief enters again
    EXPECT_FALSE(Gone(first));
}

// The second thief is the one being counted, but the first one's leaving clears the selection too.
// The second never left, so it does not enter again and two more seconds do nothing.
TEST_F(SprayTest, EitherThiefLeavingStopsTheCount) {
    engine::Ref<game::Thief> first = MakeThief(1, 5, 20, {0.2f, 0});
    Hold(0.3f);
    engine::Ref<game::Thief> second = MakeThief(1, 5, 20, {-0.2f, 0});
    Hold(0.1f);
    first->Owner().SetPosition({10, 0, 0});
    Hold(2);
    EXPECT_FALSE(Gone(first));
    EXPECT_FALSE(Gone(second));
    EXPECT_FALSE(eviction->CurrentThief());
}

}  // namespace
}  // namespace counter_test
