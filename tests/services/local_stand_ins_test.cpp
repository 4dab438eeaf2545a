// The local house ads and the local consent service: fill, shows, countdowns, pause, forms, state file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/file.hpp"
#include "engine/log.hpp"
#include "engine/ui.hpp"
#include "engine/world.hpp"
#include "services/local_ads.hpp"
#include "services/local_consent.hpp"

namespace {

using services::AdFormat;
using services::LocalAds;

// Time here is simulated: each frame moves the world on by a sixtieth of a second, and nothing
// waits for the real clock.
void Frames(engine::World& w, int n = 1) {
    for (int i = 0; i < n; ++i) w.RunFrame(1.0f / 60);
}
// Adding 0.5 rounds to the nearest frame, so 0.6 seconds are 36 frames even if the product comes
// out a little below 36.
void Seconds(engine::World& w, double s) {
    Frames(w, int(s * 60 + 0.5));
}

// The tests read one list, events_, into which Ready writes the events of every ad it makes, so
// the order across two ads can be checked as well.
class HouseAds : public ::testing::Test {
protected:
    void SetUp() override {
        world_.Use<engine::Ui>();
        services::LocalAdSettings settings;
        settings.creatives = {{"a", "ad_a", "A"}, {"b", "ad_b", "B"}};
        auto local = std::make_unique<LocalAds>(world_, settings);
        // Install takes over ownership, so the plain pointer is taken before the move; it stays
        // usable as long as the installed service lives.
        ads_ = local.get();
        world_.Use<services::Ads>().Install(std::move(local));
        ads_->SetPauseWhileShown(true);
    }
    // The handlers are subscribed before Load so that its answer is recorded, and 0.6 seconds
    // carry the world past the load delay. The ad is not certain to be ready: with a fill rate of
    // 0 it comes back with a loadFailed event instead.
    std::shared_ptr<services::AdObject> Ready(AdFormat format) {
        auto ad = ads_->MakeAd(format, "unit");
        ad->loaded.Subscribe(
            [this](const services::AdInfo& i) { events_.push_back("loaded " + i.ToString()); });
        ad->loadFailed.Subscribe(
            [this](const services::AdError& e) { events_.push_back("loadFailed " + e.ToString()); });
        ad->displayed.Subscribe([this](const services::AdInfo&) { events_.push_back("displayed"); });
        ad->displayFailed.Subscribe(
            [this](const services::AdError& e) { events_.push_back("displayFailed " + e.ToString()); });
        ad->closed.Subscribe([this](const services::AdInfo&) { events_.push_back("closed"); });
        ad->clicked.Subscribe([this](const services::AdInfo&) { events_.push_back("clicked"); });
        ad->rewarded.Subscribe([this](const services::AdInfo&, const services::AdReward& r) {
            events_.push_back("rewarded " + r.ToString());
        });
        ad->Load();
        Seconds(world_, 0.6);
        return ad;
    }
    engine::World world_;
    LocalAds* ads_ = nullptr;
    std::vector<std::string> events_;
};

TEST_F(HouseAds, ALoadAnswersAfterItsDelayByTheFillRate) {
    // Settings gives access to the live settings, so a change made after the installation applies
    // to the next load. A rate of 0 never fills and 1 always does, which takes chance out of the
    // test.
    ads_->Settings().fillRate = 0;
    auto ad = Ready(AdFormat::Interstitial);
    EXPECT_EQ(events_, (std::vector<std::string>{"loadFailed code=2 message=no fill"}));
    EXPECT_FALSE(ad->IsReady());
    ads_->Settings().fillRate = 1;
    events_.clear();
    ad->Load();
    // The two steps bracket the delay: after 24 frames there is no answer yet, after 36 there is
    // exactly one.
    Seconds(world_, 0.4);
    EXPECT_TRUE(events_.empty()) << "not before the delay";
    Seconds(world_, 0.2);
    ASSERT_EQ(events_.size(), 1u);
    // Only the beginning is compared, because the creative is drawn from a and b.
    EXPECT_EQ(events_[0].rfind("loaded unit=unit format=interstitial creative=", 0), 0u);
    EXPECT_TRUE(ad->IsReady());
}

TEST(HouseAdsSeed, TheSameSeedDrawsTheSameCreatives) {
    std::vector<std::string> first;
    for (int run = 0; run < 2; ++run) {
        std::vector<std::string> drawn;
        // Each run gets a fresh world and service, so both start from the same seed without draws
        // left over from the run before.
        engine::World w;
        services::LocalAdSettings s;
        s.creatives = {{"a", "", ""}, {"b", "", ""}, {"c", "", ""}};
        // At one half, some loads may fail and are noted as "-", so the comparison covers the draw
        // for the fill as well as the one for the creative.
        s.fillRate = 0.5f;
        LocalAds local(w, s);
        auto ad = local.MakeAd(AdFormat::Rewarded, "u");
        ad->loaded.Subscribe([&](const services::AdInfo& i) { drawn.push_back(i.creative); });
        ad->loadFailed.Subscribe([&](const services::AdError&) { drawn.push_back("-"); });
        for (int i = 0; i < 8; ++i) {
            ad->Load();
            Seconds(w, 0.6);
        }
        if (run == 0)
            first = drawn;
        else
            EXPECT_EQ(drawn, first);
    }
    EXPECT_EQ(first.size(), 8u);
}

TEST_F(HouseAds, AnInterstitialCountsDownBeforeItsCloseButtonWorksAndPausesTheWorld) {
    auto ad = Ready(AdFormat::Interstitial);
    events_.clear();
    // Show uses up the ad at once, but its events are delivered with the next frame, so game code
    // is not called back from inside its own Show call.
    ad->Show();
    EXPECT_TRUE(events_.empty()) << "events come through the dispatcher";
    EXPECT_FALSE(ad->IsReady()) << "a shown ad is used up";
    Frames(world_);
    EXPECT_TRUE(world_.Suspended());
    EXPECT_EQ(events_, (std::vector<std::string>{"displayed"}));
    auto* close = world_.FindByName("AdCloseButton")->Get<engine::Button>();
    EXPECT_FALSE(close->Interactable());
    // PressClose has to respect the countdown just as the button does, and it reports the refusal
    // by returning false.
    EXPECT_FALSE(ads_->PressClose());
    // The countdown must go on while the game clock is stopped. If it used the scaled clock, the
    // suspended world would never let the ad be closed.
    const double gameTime = world_.Time().time;
    Seconds(world_, 3.1);
    EXPECT_EQ(world_.Time().time, gameTime) << "the scaled clock stands still";
    EXPECT_TRUE(close->Interactable());
    // The click lifts the suspension immediately, whereas the closed event arrives only with the
    // following frame.
    close->Click();
    EXPECT_FALSE(world_.Suspended());
    Frames(world_);
    EXPECT_EQ(events_.back(), "closed");
    EXPECT_FALSE(ads_->OverlayFormat());
}

TEST_F(HouseAds, ARewardedAdRewardsAtTheEndOfItsCountdownAndAnEarlyCloseEarnsNothing) {
    auto ad = Ready(AdFormat::Rewarded);
    ad->Show();
    Seconds(world_, 1);
    EXPECT_TRUE(ads_->PressClose()) << "pressable at once";
    // The wait runs well past the full countdown, so a reward that was merely late, and not
    // cancelled by the close, would show up here.
    Seconds(world_, 6);
    EXPECT_EQ(std::count(events_.begin(), events_.end(), "rewarded name=Reward amount=1"), 0);
    // A shown ad is used up, so the same object must load again before its second show.
    ad->Load();
    Seconds(world_, 0.6);
    ad->Show();
    // The reward falls between 4.9 and 5.1 seconds, that is between frame 294 and frame 306, and
    // must come exactly once.
    Seconds(world_, 4.9);
    EXPECT_EQ(std::count(events_.begin(), events_.end(), "rewarded name=Reward amount=1"), 0);
    Seconds(world_, 0.2);
    EXPECT_EQ(std::count(events_.begin(), events_.end(), "rewarded name=Reward amount=1"), 1);
}

TEST_F(HouseAds, AFailedDisplayLeavesTheAdReadyAndASecondShowIsRefused) {
    auto ad = Ready(AdFormat::Interstitial);
    auto other = Ready(AdFormat::Rewarded);
    // With this switch Show fails before anything is on screen, so the ad keeps its fill, the
    // world keeps running and the same ad can be shown later without a new load.
    ads_->Settings().failDisplay = true;
    ad->Show();
    Frames(world_);
    EXPECT_EQ(events_.back(), "displayFailed code=3 message=display failed");
    EXPECT_TRUE(ad->IsReady());
    EXPECT_FALSE(world_.Suspended());
    ads_->Settings().failDisplay = false;
    ad->Show();
    // Both calls happen before a frame runs, so the second must be refused because the first
    // already holds the screen, even though its displayed event has not been delivered yet. The
    // refused ad keeps its fill.
    other->Show();
    Frames(world_);
    EXPECT_EQ(events_.back(), "displayFailed code=4 message=another ad is on screen");
    EXPECT_TRUE(other->IsReady());
}

TEST_F(HouseAds, AnAdDestroyedOnScreenClosesSilently) {
    auto ad = Ready(AdFormat::Interstitial);
    ad->Show();
    Frames(world_);
    events_.clear();
    // Destroying the ad sends no closed event, yet it must still take down the overlay and lift
    // the suspension; otherwise the world would stand still with no button left to end it.
    ad->Destroy();
    Frames(world_);
    EXPECT_TRUE(events_.empty());
    EXPECT_FALSE(world_.Suspended());
    EXPECT_EQ(world_.FindByName("AdOverlay"), nullptr);
}

TEST_F(HouseAds, ALoadedBannerShowsAsAStripAndAPressIsAClick) {
    auto banner = ads_->MakeAd(AdFormat::Banner, "b", services::BannerLayout{});
    EXPECT_EQ(ads_->Banner(), LocalAds::BannerState::Created);
    banner->clicked.Subscribe([this](const services::AdInfo&) { events_.push_back("clicked"); });
    // A banner needs no Show call: it goes from Created to Shown when its load succeeds. Although
    // the fixture asks for a pause while ads are shown, a banner must not suspend the world.
    banner->Load();
    Seconds(world_, 0.6);
    EXPECT_EQ(ads_->Banner(), LocalAds::BannerState::Shown);
    EXPECT_FALSE(world_.Suspended());
    EXPECT_TRUE(ads_->ClickBanner());
    Frames(world_);
    EXPECT_EQ(events_.back(), "clicked");
    banner->Destroy();
    EXPECT_EQ(ads_->Banner(), LocalAds::BannerState::None);
}

// ---------------------------------------------------------------- consent

class LocalConsentTest : public ::testing::Test {
protected:
    // Unlike the store's fixture this one creates the folder, since some tests write a state file
    // there before any service exists.
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() / ("consent-test-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
        world_.Use<engine::Ui>();
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    // Each call builds a new service on the same state file, so a second one stands for the next
    // start of the game.
    std::unique_ptr<services::LocalConsent> Make(services::ConsentRegion region) {
        services::LocalConsentSettings s;
        s.region = region;
        s.stateFile = dir_ / services::kConsentStateFile;
        return std::make_unique<services::LocalConsent>(world_, s);
    }
    std::vector<std::string> answers_;
    // The returned callback notes "ok" when there is no error and the error's text otherwise. It
    // holds a pointer to the fixture, so it must not be called after the test has ended.
    services::ConsentDone Record() {
        return [this](const std::optional<services::ConsentError>& e) {
            answers_.push_back(e ? e->ToString() : "ok");
        };
    }
    std::filesystem::path dir_;
    engine::World world_;
};

TEST_F(LocalConsentTest, RegulatedAsksUntilADecisionIsStoredAndKeepsItInTheStateFile) {
    auto consent = Make(services::ConsentRegion::Regulated);
    EXPECT_EQ(consent->PrivacyOptionsStatus(), services::PrivacyOptions::NotDetermined);
    consent->Update({}, Record());
    // Update does not answer from inside the call; the answer comes within the next quarter
    // second, 15 frames.
    EXPECT_TRUE(answers_.empty());
    Seconds(world_, 0.25);
    EXPECT_EQ(answers_, (std::vector<std::string>{"ok"}));
    EXPECT_EQ(consent->PrivacyOptionsStatus(), services::PrivacyOptions::Required);
    consent->ShowConsentFormIfRequired(Record());
    Seconds(world_, 0.25);
    ASSERT_EQ(consent->Showing(), services::LocalConsent::Form::Consent);
    // "manage" opens the privacy form on top of the consent question. Closing that form decides
    // nothing, so the question has to come back, or the user would get past it without an answer.
    EXPECT_TRUE(consent->Choose("manage"));
    EXPECT_EQ(consent->Showing(), services::LocalConsent::Form::Privacy);
    EXPECT_TRUE(consent->Choose("close"));
    EXPECT_EQ(consent->Showing(), services::LocalConsent::Form::Consent) << "Close comes back";
    EXPECT_TRUE(consent->Choose("decline"));
    Frames(world_);
    // The two answers are the one for Update and the one for the form. Moving between the forms
    // must not call back, only the final choice does.
    EXPECT_EQ(answers_.size(), 2u);
    EXPECT_EQ(consent->Decision(), services::ConsentDecision::Declined);
    // The second service calls no Update before its decision is read, so Declined can only come
    // from the state file.
    auto again = Make(services::ConsentRegion::Regulated);
    EXPECT_EQ(again->Decision(), services::ConsentDecision::Declined);
    again->Reset();
    EXPECT_EQ(again->PrivacyOptionsStatus(), services::PrivacyOptions::NotDetermined);
    EXPECT_FALSE(std::filesystem::exists(dir_ / services::kConsentStateFile));
}

TEST_F(LocalConsentTest, ADamagedStateFileIsKeptAsideAndCountsAsNone) {
    // The text is JSON cut off before its closing brace. The temporary stream closes at the end of
    // the statement, so the bytes are on disk before the service reads them.
    std::ofstream(dir_ / services::kConsentStateFile) << "{\"decision\": 7";
    // The capture must exist before Make, because the file is read and the warning logged while
    // the service is being built.
    engine::LogCapture log;
    auto consent = Make(services::ConsentRegion::Regulated);
    EXPECT_EQ(consent->Decision(), services::ConsentDecision::None);
    EXPECT_TRUE(std::filesystem::exists(dir_ / "consent-state.json.damaged"));
    EXPECT_TRUE(log.Contains("is damaged"));
}

// The game writes a few bytes there; a file past the limit is not read whole but moved aside like a damaged
// one, so it never costs the next start anything. One at the limit still reads.
TEST_F(LocalConsentTest, AStateFileOverTheLimitIsMovedAsideUnreadAndOneAtItReads) {
    const std::string accepted = "{\"decision\": \"accepted\"}";
    const std::filesystem::path file = dir_ / services::kConsentStateFile;
    const std::filesystem::path aside = dir_ / "consent-state.json.damaged";
    // The sizes are 65536 and 65537 bytes. The larger one has to come last: it leaves no state
    // file behind, which the check after the loop depends on.
    for (std::uintmax_t size : {engine::kMaxSettingsFileBytes, engine::kMaxSettingsFileBytes + 1}) {
        SCOPED_TRACE(size);
        std::filesystem::remove(aside);
        // Spaces after a JSON value are allowed, so both files hold the same valid decision and
        // only their size decides. The text takes 24 bytes, which leaves 65512 spaces for the
        // first file.
        std::ofstream(file) << accepted << std::string(size - accepted.size(), ' ');
        engine::LogCapture log;
        auto consent = Make(services::ConsentRegion::Regulated);
        const bool over = size > engine::kMaxSettingsFileBytes;
        EXPECT_EQ(consent->Decision(),
                  over ? services::ConsentDecision::None : services::ConsentDecision::Accepted);
        EXPECT_EQ(std::filesystem::exists(aside), over);
        EXPECT_EQ(log.Contains("is larger than the limit of 65536 bytes; kept as " + aside.string()), over);
    }
    // The next start finds no file and asks again.
    engine::LogCapture log;
    EXPECT_EQ(Make(services::ConsentRegion::Regulated)->Decision(), services::ConsentDecision::None);
    // A missing state file is the normal first start, so it must not log anything.
    EXPECT_EQ(log.Sink().Size(), 0u);
}

TEST_F(LocalConsentTest, SwitchesAndTheRegionGiveTheErrorRecords) {
    auto consent = Make(services::ConsentRegion::Unregulated);
    consent->Settings().failUpdate = true;
    consent->Update({}, Record());
    Seconds(world_, 0.25);
    consent->Settings().failUpdate = false;
    consent->Update({}, Record());
    Seconds(world_, 0.25);
    EXPECT_EQ(consent->PrivacyOptionsStatus(), services::PrivacyOptions::NotRequired);
    // Where no consent is required, the first call answers "ok" without opening a form, while
    // asking for the privacy options is an error, code 3. Both are made before a frame runs, and
    // the answers keep the order of the calls.
    consent->ShowConsentFormIfRequired(Record());
    consent->ShowPrivacyOptionsForm(Record());
    Seconds(world_, 0.25);
    // The region is changed without another Update, and the next call already follows it: the
    // answer is now the form's own failure, code 2, and no longer code 3.
    consent->Settings().region = services::ConsentRegion::Regulated;
    consent->Settings().failForm = true;
    consent->ShowPrivacyOptionsForm(Record());
    Seconds(world_, 0.25);
    EXPECT_EQ(answers_, (std::vector<std::string>{"code=1 message=consent information update failed", "ok",
                                                  "ok", "code=3 message=privacy options not required",
                                                  "code=2 message=form failed to load"}));
    // A form that failed to load must not count as showing.
    EXPECT_EQ(consent->Showing(), services::LocalConsent::Form::None);
}

}  // namespace
