// Cash piles: what a payment adds and what a tap banks.
#include "counter_fixture.hpp"
#include "engine/sprite.hpp"

namespace counter_test {
namespace {

// Registers the pile template and the collect clip up front. Wallet, day and sound object are left
// to each test, since some tests depend on one being absent.
class MoneyTest : public CounterTest {
protected:
    MoneyTest() {
        MoneyTemplate();
        collect = Audio().AddClip("collect", 0.4f);
    }

    game::Money& NewPile(engine::Vec3 at = {}) {
        auto& money = *world.Instantiate("Money", at).Get<game::Money>();
        money.collectSound = collect;
        return money;
    }
    // A tap is heard only when an object of this name is in the world.
    void CollectSfx() {
        auto& e = world.Create("MoneyCollectSFX");
        e.Add<engine::AudioSource>();
    }
    std::string Label(game::Money& m) { return m.amountText->Text(); }

    engine::ClipRef collect;
};

TEST_F(MoneyTest, AddingShowsTheNewAmountAndLogsBothLines) {
    auto& pile = NewPile();
    Frames(1);
    EXPECT_EQ(Label(pile), "+0");
    pile.AddToAmount(30);
    EXPECT_EQ(Label(pile), "+30");
    EXPECT_TRUE(log.Has("[Money] AddToAmount: eklenen = 30, yeni amount = 30"));
    EXPECT_TRUE(log.Has("Added reward: 30, Total: 30"));
    pile.AddToAmount(8);
    EXPECT_EQ(Label(pile), "+38");
    EXPECT_EQ(pile.Amount(), 38);
}

TEST_F(MoneyTest, SetAmountShowsWithoutLogging) {
    auto& pile = NewPile();
    // Taken after the pile exists, so only lines logged by SetAmount could change the size.
    size_t before = log.Sink().Size();
    pile.SetAmount(12);
    EXPECT_EQ(Label(pile), "+12");
    EXPECT_EQ(log.Sink().Size(), before);
}

TEST_F(MoneyTest, ATapBanksIntoTheTotalAndEarningsPlaysAndGoes) {
    auto& d = Day();
    auto& wallet = Wallet(100);
    CollectSfx();
    auto& pile = NewPile();
    // The plain reference dangles once the pile is destroyed; this one turns false instead and can
    // be checked safely.
    engine::Ref<engine::Entity> pileRef = pile.Owner();
    Frames(1);
    pile.AddToAmount(38);
    pile.OnTap({});
    // 100 in the wallet plus 38 in the pile; display and preference agree before another frame
    // runs.
    EXPECT_EQ(wallet.GetMoneyAmount(), 138);
    EXPECT_EQ(world.Preferences().GetInt("TotalMoney", -1), 138);
    EXPECT_EQ(d.statistics.totalEarnings, 38);
    EXPECT_EQ(Plays("collect"), 1u);
    // Still readable here, because the pile is removed only during the following frame.
    EXPECT_EQ(Label(pile), "+0");
    Frames(1);
    EXPECT_FALSE(pileRef);
}

TEST_F(MoneyTest, AnEmptyPileStillWritesTheTotal) {
    Wallet(0);
    CollectSfx();
    auto& pile = NewPile();
    Frames(1);
    // With the key gone, finding it again proves that the tap wrote it, although a zero amount
    // leaves the total unchanged.
    world.Preferences().Delete("TotalMoney");
    pile.OnTap({});
    EXPECT_TRUE(world.Preferences().Has("TotalMoney"));
    EXPECT_EQ(Plays("collect"), 1u);
}

TEST_F(MoneyTest, WithoutAWalletTheAmountIsLostButThePileGoes) {
    auto& d = Day();
    CollectSfx();
    auto& pile = NewPile();
    Frames(1);
    pile.AddToAmount(20);
    pile.OnTap({});
    // The 20 does not reach the day's earnings either: without a wallet nothing is banked
    // anywhere.
    EXPECT_EQ(d.statistics.totalEarnings, 0);
    EXPECT_EQ(Plays("collect"), 1u);
    // No frame has run since the tap, so the pile is marked but not yet gone.
    EXPECT_TRUE(pile.Owner().PendingDestroy());
}

TEST_F(MoneyTest, NoSoundObjectMeansSilence) {
    Wallet(0);
    auto& pile = NewPile();
    Frames(1);
    pile.OnTap({});
    EXPECT_TRUE(Audio().Plays().empty());
}

// A real tap through the world's tap picker, while a panel has stopped time.
TEST_F(MoneyTest, TappingThePileBanksItEvenWithTimeStopped) {
    auto& cameraObject = world.Create("Camera");
    cameraObject.SetPosition({0, 0, -10});
    cameraObject.Add<engine::Camera>().orthographicSize = 5.4f;
    auto& wallet = Wallet(5);
    auto& pile = NewPile({2, 1, 0});
    // The template has no collider, and the tap picker needs one to hit.
    pile.Owner().Add<engine::BoxCollider>().size = {1, 1};
    Frames(1);
    pile.AddToAmount(7);
    // Stopped only after the pile has had its first frame; press and release then arrive in
    // separate frames, both at zero scale.
    engine::SetTimeScale(0);
    engine::Vec2 screen = engine::Camera::Main()->WorldToScreen({2, 1});
    Input().FeedPointerDown(screen);
    Frames(1);
    Input().FeedPointerUp(screen);
    Frames(1);
    // 5 in the wallet plus 7 from the pile.
    EXPECT_EQ(wallet.GetMoneyAmount(), 12);
    EXPECT_EQ(world.FindFirst<game::Money>(), nullptr);
}

}  // namespace
}  // namespace counter_test
