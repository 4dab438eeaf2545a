// The consent panel and the consent flow against scriptable fakes of the two services.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "engine/log.hpp"
#include "engine/prefs.hpp"
#include "engine/ui.hpp"
#include "engine/world.hpp"
#include "game/ads/ad_config.hpp"
#include "game/ads/ad_manager.hpp"
#include "game/ads/consent.hpp"
#include "game/ads/consent_sdk_manager.hpp"
#include "game/frames.hpp"
#include "services/fake_ads.hpp"
#include "services/fake_consent.hpp"

namespace {

using services::FakeAds;
using test_time::Frames;

// Each test gets a fresh world with the fake consent service installed. A test plays the service's
// part by setting the fake's status and calling Answer, then runs frames so that the flow can take
// the answer in before anything is checked.
class ConsentFlow : public ::testing::Test {
protected:
    void SetUp() override {
        auto fake = std::make_unique<services::FakeConsent>(world_);
        // Taken before the move below empties the unique_ptr. The tests script the fake through
        // this pointer, which owns nothing.
        fake_ = fake.get();
        world_.Use<services::Consents>().Install(std::move(fake));
    }
    // Returns before any frame has run, so the flow has its button before it starts. With
    // withButton false, button_ stays null.
    game::ConsentSdkManager& Flow(bool withButton = true) {
        auto& flow = world_.Create("ConsentSdkManager").Add<game::ConsentSdkManager>();
        if (withButton) {
            engine::Entity& canvas = world_.Create("Canvas");
            canvas.Add<engine::Canvas>();
            button_ = &world_.Create("PrivacyButton", &canvas).Add<engine::Button>();
            flow.privacyButton = button_;
        }
        return flow;
    }
    engine::World world_;
    services::FakeConsent* fake_ = nullptr;
    engine::Button* button_ = nullptr;
    engine::LogCapture log_;
};

// Each case needs its own world because it plays one flow from start to answer. In the table the
// button goes by the status alone and the form by the error alone: Required with an error still
// enables the button but asks for no form.
TEST(ConsentFlowStatus, TheButtonFollowsTheStatusAfterTheUpdateWithOrWithoutAnError) {
    // A plain TEST has no fixture to supply a capture. It sits outside the loop so that the error
    // text logged in the failing cases can still be found after their worlds are gone.
    engine::LogCapture log_;
    struct Case {
        services::PrivacyOptions status;
        bool error;
        bool interactable;
        bool formAsked;
    };
    const std::vector<Case> cases{
        {services::PrivacyOptions::Required, false, true, true},
        {services::PrivacyOptions::NotRequired, false, false, true},
        {services::PrivacyOptions::NotDetermined, false, false, true},
        {services::PrivacyOptions::Required, true, true, false},
        {services::PrivacyOptions::NotDetermined, true, false, false},
    };
    for (const Case& c : cases) {
        engine::World world;
        auto fake = std::make_unique<services::FakeConsent>(world);
        auto* consent = fake.get();
        world.Use<services::Consents>().Install(std::move(fake));
        auto& flow = world.Create("ConsentSdkManager").Add<game::ConsentSdkManager>();
        engine::Entity& canvas = world.Create("Canvas");
        canvas.Add<engine::Canvas>();
        auto& button = world.Create("PrivacyButton", &canvas).Add<engine::Button>();
        flow.privacyButton = &button;
        Frames(world);
        // Checked before the service has answered: until then the button must not be clickable.
        EXPECT_FALSE(button.Interactable());
        EXPECT_FALSE(consent->lastUnderAge);
        // Set before the answer goes out, so that the flow finds the case's status when it handles
        // that answer.
        consent->status = c.status;
        consent->Answer(c.error
                            ? std::optional(services::ConsentError{1, "consent information update failed"})
                            : std::nullopt);
        Frames(world);
        EXPECT_EQ(button.Interactable(), c.interactable);
        bool asked = std::find(consent->calls.begin(), consent->calls.end(), "ShowConsentForm") !=
                     consent->calls.end();
        EXPECT_EQ(asked, c.formAsked);
    }
    EXPECT_TRUE(log_.Has("code=1 message=consent information update failed"));
}

// Answer is called three times, for three requests in turn: the update, the consent form that
// follows it, and the privacy form opened by the click.
TEST_F(ConsentFlow, ThePrivacyFormLogsAndTheButtonFollowsAfterItsDismissal) {
    auto& flow = Flow();
    Frames(world_);
    fake_->status = services::PrivacyOptions::Required;
    fake_->Answer();
    Frames(world_);
    fake_->Answer(services::ConsentError{2, "form failed to load"});
    Frames(world_);
    EXPECT_TRUE(log_.Has("code=2 message=form failed to load"));
    // No frame runs between the click and the two checks after it, so the click must log and call
    // the service at once.
    button_->Click();
    EXPECT_TRUE(log_.Has("Showing privacy options form."));
    EXPECT_EQ(fake_->calls.back(), "ShowPrivacyForm");
    // Changed while the form is open. The button must go by the new status even though the form
    // closes with an error.
    fake_->status = services::PrivacyOptions::NotRequired;
    fake_->Answer(services::ConsentError{3, "privacy options not required"});
    Frames(world_);
    EXPECT_FALSE(button_->Interactable());
    EXPECT_TRUE(log_.Has("Error showing privacy options form with error: privacy options not required"));
    flow.ResetConsentInformation();
    EXPECT_EQ(fake_->calls.back(), "Reset");
}

// The first frames send the update request and the next ones complete the destruction, so the
// answer arrives when its receiver is gone. Had it still been handled, ShowConsentForm would
// follow Update in the calls.
TEST_F(ConsentFlow, AnAnswerAfterTheManagerIsGoneTouchesNothing) {
    auto& flow = Flow();
    Frames(world_);
    world_.Destroy(&flow.Owner());
    Frames(world_);
    fake_->Answer();
    Frames(world_);
    EXPECT_EQ(fake_->calls, (std::vector<std::string>{"Update"}));
}

TEST_F(ConsentFlow, ThePanelShowsUntilAcceptedAndAcceptanceStartsTheAds) {
    game::AdConfig::Configure(
        {"7e1b0a94f", "q5rw2mzx8hn4vy6e", "k8c3fa9s7dlu2we0", "t4gh7pw1ye3kma5q", true});
    auto ads = std::make_unique<FakeAds>(world_);
    auto* network = ads.get();
    world_.Use<services::Ads>().Install(std::move(ads));
    world_.Create("AdManager").Add<game::AdManager>();
    engine::Entity& panel = world_.Create("ConsentPanel");
    // Hidden beforehand, so finding it active later proves that the Consent component showed it.
    panel.SetActive(false);
    auto& consent = world_.Create("Consent").Add<game::Consent>();
    consent.consentPanel = &panel;
    Frames(world_);
    EXPECT_TRUE(panel.ActiveSelf());
    EXPECT_TRUE(network->calls.empty());
    consent.AcceptConsent();
    EXPECT_FALSE(panel.ActiveSelf());
    EXPECT_EQ(world_.Preferences().GetInt("ICA"), 1);
    // Start is the second call, after the integration check. at() throws on a short list instead
    // of reading past its end, and no frame has run since AcceptConsent, so the start must happen
    // inside that call.
    EXPECT_EQ(network->calls.at(1), "Start 7e1b0a94f");
    // Instance is static and outlives world_, so it is cleared for the next test.
    game::AdManager::Instance.Reset();
}

// The component is checked outside a world and without a frame. With the panel left null there
// must be exactly one error, and it must name the field.
TEST_F(ConsentFlow, ThePanelIsRequiredWiring) {
    engine::WiringCheck check("Menu", "Consent");
    game::Consent consent;
    consent.CheckWiring(check);
    ASSERT_EQ(check.Errors().size(), 1u);
    EXPECT_NE(check.Errors()[0].find("consentPanel"), std::string::npos);
}

}  // namespace
