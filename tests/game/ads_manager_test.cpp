// The ad front against a scriptable fake of the ad network.
#include <gtest/gtest.h>

#include "engine/log.hpp"
#include "engine/prefs.hpp"
#include "engine/ui.hpp"
#include "engine/world.hpp"
#include "game/ads/ad_config.hpp"
#include "game/ads/ad_manager.hpp"
#include "game/frames.hpp"
#include "services/fake_ads.hpp"

namespace {

using services::AdFormat;
using services::FakeAds;
using Event = services::FakeAds::Event;
using Failure = services::FakeAds::Failure;
using test_time::Frames;
using test_time::Seconds;

// Starts the manager's ad log lines. "Save data cleared." is logged without it.
const std::string kTag = "[AdRelaySample] ";

// Sets up a valid configuration, two scenes and a fake network. Tests send network events through
// fake_, run frames so that the manager's handlers get them, then read the fake's call list, the
// log and the active scene.
class AdFront : public ::testing::Test {
protected:
    void SetUp() override {
        // The configuration is static, so it is set again for each test. This also undoes the
        // empty one that ABadConfigurationKeepsTheAdsOff leaves behind.
        game::AdConfig::Configure(
            {"7e1b0a94f", "q5rw2mzx8hn4vy6e", "k8c3fa9s7dlu2we0", "t4gh7pw1ye3kma5q", true});
        // The order counts: Game is added second and so has index 1, the number the tests pass to
        // ShowInterstitialAd.
        world_.AddScene("Menu", [](engine::World&) {});
        world_.AddScene("Game", [](engine::World&) {});
        auto fake = std::make_unique<FakeAds>(world_);
        fake_ = fake.get();
        world_.Use<services::Ads>().Install(std::move(fake));
        world_.LoadSceneNow("Menu");
    }
    // The static Instance outlives the world. If it were left set, the next test's manager could
    // take itself for a second one and remove itself.
    void TearDown() override { game::AdManager::Instance.Reset(); }

    game::AdManager& Manager() { return world_.Create("AdManager").Add<game::AdManager>(); }
    // A manager whose network has started, with both ads ready.
    game::AdManager& Started() {
        // The stored consent has to be there before the manager starts, or it never starts the
        // network.
        world_.Preferences().SetInt("ICA", 1);
        auto& m = Manager();
        Frames(world_);
        fake_->AnswerStart(true);
        // This frame delivers the start answer, upon which the manager makes its ads and asks for
        // two loads. The calls are cleared only afterwards, so a test sees just those it causes
        // itself.
        Frames(world_);
        fake_->ready[AdFormat::Interstitial] = fake_->ready[AdFormat::Rewarded] = true;
        fake_->calls.clear();
        return m;
    }

    engine::World world_;
    FakeAds* fake_ = nullptr;
    engine::LogCapture log_;
};

// With no ad to wait for, ShowInterstitialAd(1) clears the save data within the call, which is
// checked before any frame. The scene change is checked one frame later.
TEST_F(AdFront, WithoutConsentNothingStartsAndNoAdIsReady) {
    auto& m = Manager();
    Frames(world_, 2);
    EXPECT_TRUE(fake_->calls.empty());
    EXPECT_FALSE(m.IsRewardedVideoAvailable());
    world_.Preferences().SetInt("SaveData", 1);
    m.ShowInterstitialAd(1);
    EXPECT_FALSE(world_.Preferences().Has("SaveData"));
    Frames(world_);
    EXPECT_EQ(world_.ActiveSceneName(), "Game");
}

// Covers both halves of the start: the calls made before the network answers, in their exact
// order, and the loads that may only follow a successful answer.
TEST_F(AdFront, StartUpThenEnableLoadsTheInterstitialAndTheRewardedVideo) {
    world_.Preferences().SetInt("ICA", 1);
    Manager();
    Frames(world_);
    EXPECT_EQ(fake_->calls, (std::vector<std::string>{"CheckIntegration", "Start 7e1b0a94f", "Pause on"}));
    EXPECT_TRUE(log_.Has(kTag + "AdRelay.ValidateIntegration"));
    EXPECT_TRUE(log_.Has(kTag + "Engine version fake 1.0"));
    EXPECT_TRUE(log_.Has(kTag + "AdRelay SDK initialization"));
    fake_->calls.clear();
    fake_->AnswerStart(true);
    EXPECT_TRUE(fake_->calls.empty()) << "the answer comes through the dispatcher";
    Frames(world_);
    EXPECT_EQ(fake_->calls, (std::vector<std::string>{"Load interstitial", "Load rewarded"}));
    EXPECT_TRUE(log_.Has(kTag + "Received SdkInitializationCompletedEvent with Config: appKey=fake-key"));
    ASSERT_NE(fake_->AdOf(AdFormat::Banner), nullptr) << "the banner is made, not loaded";
    EXPECT_EQ(fake_->AdOf(AdFormat::Banner)->Unit(), "q5rw2mzx8hn4vy6e");
    EXPECT_EQ(fake_->AdOf(AdFormat::Banner)->Layout().width, -1);
}

// The consent is stored and the start is tried, but no ad object exists afterwards.
// IsRewardedVideoAvailable must then return false without relying on one.
TEST_F(AdFront, AFailedStartMakesNoAds) {
    world_.Preferences().SetInt("ICA", 1);
    auto& m = Manager();
    Frames(world_);
    fake_->AnswerStart(false);
    Frames(world_);
    EXPECT_TRUE(log_.Has(
        kTag + "Received SdkInitializationFailedEvent with Error: code=1 message=initialisation failed"));
    EXPECT_EQ(fake_->AdOf(AdFormat::Rewarded), nullptr);
    EXPECT_FALSE(m.IsRewardedVideoAvailable());
}

// Consent is stored here, so the configuration alone is what keeps the network from being touched.
TEST_F(AdFront, ABadConfigurationKeepsTheAdsOff) {
    game::AdConfig::Configure({"", "", "", "", false});
    world_.Preferences().SetInt("ICA", 1);
    Manager();
    Frames(world_, 2);
    EXPECT_TRUE(fake_->calls.empty());
}

// Two tables pair each event or failure with the text its handler logs. The reward and the
// impression come last because their lines are built differently.
TEST_F(AdFront, EveryHandlerLogsItsText) {
    Started();
    // Builds the ad info text the fake sends. The format's name appears twice in it, as part of
    // the unit and as the format, so a handler wired to the wrong format is noticed.
    auto with = [](AdFormat f) {
        std::string name = services::FormatName(f);
        return "unit=unit-" + name + " format=" + name + " creative=fake";
    };
    struct Case {
        AdFormat format;
        Event event;
        std::string text;
    };
    // The texts are compared as the manager spells them: the rewarded InfoChanged line has no
    // colon after AdInfo, while the interstitial one has.
    const std::vector<Case> cases{
        {AdFormat::Rewarded, Event::Loaded, "Received RewardedVideoOnLoadedEvent With AdInfo: "},
        {AdFormat::Rewarded, Event::Displayed, "Received RewardedVideoOnAdDisplayedEvent With AdInfo: "},
        {AdFormat::Rewarded, Event::Clicked, "Received RewardedVideoOnAdClickedEvent With AdInfo: "},
        {AdFormat::Rewarded, Event::Closed, "Received RewardedVideoOnAdClosedEvent With AdInfo: "},
        {AdFormat::Rewarded, Event::InfoChanged, "Received RewardedVideoOnAdInfoChangedEvent With AdInfo "},
        {AdFormat::Banner, Event::Loaded, "Received BannerOnAdLoadedEvent With AdInfo: "},
        {AdFormat::Banner, Event::Displayed, "Received BannerOnAdDisplayedEvent With AdInfo: "},
        {AdFormat::Banner, Event::Clicked, "Received BannerOnAdClickedEvent With AdInfo: "},
        {AdFormat::Banner, Event::Collapsed, "Received BannerOnAdCollapsedEvent With AdInfo: "},
        {AdFormat::Banner, Event::LeftApplication, "Received BannerOnAdLeftApplicationEvent With AdInfo: "},
        {AdFormat::Banner, Event::Expanded, "Received BannerOnAdExpandedEvent With AdInfo: "},
        {AdFormat::Interstitial, Event::Loaded, "Received InterstitialOnAdLoadedEvent With AdInfo: "},
        {AdFormat::Interstitial, Event::Displayed, "Received InterstitialOnAdDisplayedEvent With AdInfo: "},
        {AdFormat::Interstitial, Event::Clicked, "Received InterstitialOnAdClickedEvent With AdInfo: "},
        {AdFormat::Interstitial, Event::Closed, "Received InterstitialOnAdClosedEvent With AdInfo: "},
        {AdFormat::Interstitial, Event::InfoChanged,
         "Received InterstitialOnAdInfoChangedEvent With AdInfo: "},
    };
    for (const Case& c : cases) {
        fake_->Send(c.format, c.event);
        Frames(world_);
        EXPECT_TRUE(log_.Has(kTag + c.text + with(c.format))) << c.text;
    }
    struct FailureCase {
        AdFormat format;
        Failure failure;
        int code;
        std::string text;
    };
    const std::vector<FailureCase> failures{
        {AdFormat::Rewarded, Failure::Load, 2, "Received RewardedVideoOnAdLoadFailedEvent With Error: "},
        {AdFormat::Rewarded, Failure::Display, 3,
         "Received RewardedVideoOnAdDisplayedFailedEvent With Error: "},
        {AdFormat::Banner, Failure::Load, 2, "Received BannerOnAdLoadFailedEvent With Error: "},
        {AdFormat::Banner, Failure::Display, 3, "Received BannerOnAdDisplayFailedEvent With AdInfoError: "},
        {AdFormat::Interstitial, Failure::Load, 2, "Received InterstitialOnAdLoadFailedEvent With Error: "},
        {AdFormat::Interstitial, Failure::Display, 3,
         "Received InterstitialOnAdDisplayFailedEvent With InfoError: "},
    };
    for (const FailureCase& c : failures) {
        // The code decides the expected message: the load rows use 2 and expect "no fill", the
        // display rows use 3 and expect "display failed".
        fake_->SendFailure(c.format, c.failure, c.code);
        Frames(world_);
        std::string error =
            "code=" + std::to_string(c.code) + " message=" + (c.code == 2 ? "no fill" : "display failed");
        EXPECT_TRUE(log_.Has(kTag + c.text + error)) << c.text;
    }
    fake_->SendReward();
    fake_->SendImpression(AdFormat::Interstitial);
    Frames(world_);
    EXPECT_TRUE(log_.Has(kTag + "Received RewardedVideoOnAdRewardedEvent With AdInfo: " +
                         with(AdFormat::Rewarded) + " and Reward: name=Reward amount=1"));
    EXPECT_TRUE(
        log_.Has(kTag + "Received ImpressionDataReadyEvent ToString(): " + with(AdFormat::Interstitial)));
    // Contains matches on the opening brace only, so the data behind it is left open.
    EXPECT_TRUE(log_.Contains(kTag + "Received ImpressionDataReadyEvent allData: {"));
}

// Ten seconds at time scale 0 must not count. After that 4.9 s is too early and 4.9 + 0.2 = 5.1 s
// is past the five. The last ten seconds show that one failure causes one retry, not a repeating
// one.
TEST_F(AdFront, AFailedLoadRetriesOnceAfterFiveSecondsOfGameTime) {
    Started();
    fake_->SendFailure(AdFormat::Interstitial, Failure::Load);
    // Lets the failure reach its handler before time is stopped, so that the wait has already
    // begun.
    Frames(world_);
    world_.SetTimeScale(0);
    Seconds(world_, 10);
    EXPECT_TRUE(fake_->calls.empty()) << "the retry waits while time stands still";
    world_.SetTimeScale(1);
    Seconds(world_, 4.9);
    EXPECT_TRUE(fake_->calls.empty());
    Seconds(world_, 0.2);
    EXPECT_EQ(fake_->calls, (std::vector<std::string>{"Load interstitial"}));
    Seconds(world_, 10);
    EXPECT_EQ(fake_->calls.size(), 1u);
}

// ShowInterstitialAd(1) leaves scene 1 pending while the ad is up. The close then reloads the ad,
// clears the save data and loads the scene.
TEST_F(AdFront, ACloseReloadsThenLogsThenLoadsThePendingSceneOnce) {
    auto& m = Started();
    world_.Preferences().SetInt("SaveData", 1);
    m.ShowInterstitialAd(1);
    EXPECT_EQ(fake_->calls, (std::vector<std::string>{"Show interstitial"}));
    EXPECT_TRUE(world_.Preferences().Has("SaveData")) << "kept until the ad goes away";
    fake_->Send(AdFormat::Interstitial, Event::Closed);
    Frames(world_);
    EXPECT_EQ(fake_->calls.back(), "Load interstitial");
    EXPECT_FALSE(world_.Preferences().Has("SaveData"));
    EXPECT_TRUE(log_.Has("Save data cleared."));
    EXPECT_EQ(world_.ActiveSceneName(), "Game");
    // A later plain interstitial loads nothing when it closes.
    world_.Preferences().SetInt("SaveData", 2);
    m.ShowInterstitialAd();
    fake_->Send(AdFormat::Interstitial, Event::Closed);
    Frames(world_);
    EXPECT_TRUE(world_.Preferences().Has("SaveData"));
}

// The pending scene must load even when the ad could not be shown, or the player would be stuck in
// the old one. Unlike a close, a failed display asks for no new interstitial.
TEST_F(AdFront, AFailedDisplayLoadsThePendingSceneWithoutReloading) {
    auto& m = Started();
    m.ShowInterstitialAd(1);
    // Drops the "Show interstitial" call, so an empty list afterwards means that no reload was
    // asked for.
    fake_->calls.clear();
    fake_->SendFailure(AdFormat::Interstitial, Failure::Display, 3);
    Frames(world_);
    EXPECT_TRUE(fake_->calls.empty());
    EXPECT_EQ(world_.ActiveSceneName(), "Game");
}

// The copy's removal must leave Instance on the first manager and its ads alive.
TEST_F(AdFront, ASecondManagerRemovesItselfAndTheFirstKeepsItsAds) {
    auto& first = Started();
    first.ShowInterstitialAd(1);
    engine::Entity& copy = world_.Create("AdManager");
    copy.Add<game::AdManager>();
    Frames(world_);
    EXPECT_EQ(game::AdManager::Instance.Get(), &first);
    EXPECT_EQ(world_.FindByName("AdManager"), &first.Owner());
    EXPECT_TRUE(first.IsRewardedVideoAvailable());
    // The copy is disabled as it goes, and that must not destroy the banner belonging to the first
    // manager.
    EXPECT_EQ(std::count(fake_->calls.begin(), fake_->calls.end(), "Destroy banner"), 0);
}

// The list is compared whole, so the order of the two calls counts too. The close event sent
// afterwards must neither log nor reload the rewarded video.
TEST_F(AdFront, DisableDestroysTheBannerThenTheInterstitialAndEventsStopWithTheManager) {
    auto& m = Started();
    world_.Destroy(&m.Owner());
    Frames(world_);
    EXPECT_EQ(fake_->calls, (std::vector<std::string>{"Destroy banner", "Destroy interstitial"}));
    fake_->Send(AdFormat::Rewarded, Event::Closed);
    Frames(world_);
    EXPECT_FALSE(log_.Contains("RewardedVideoOnAdClosedEvent")) << "no handler runs on a gone manager";
    EXPECT_EQ(std::count(fake_->calls.begin(), fake_->calls.end(), "Load rewarded"), 0);
}

// No consent is stored, so the network is never started and there is neither banner nor
// interstitial. Disabling the manager has to cope with their absence.
TEST_F(AdFront, ADisabledManagerWhoseNetworkNeverStartedDestroysNothing) {
    auto& m = Manager();
    Frames(world_);
    world_.Destroy(&m.Owner());
    Frames(world_);
    EXPECT_TRUE(fake_->calls.empty());
}

}  // namespace
