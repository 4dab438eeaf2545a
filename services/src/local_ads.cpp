/*
 * Plays the part of an ad network inside the game, with house creatives, set delays and failures
 * that can be switched on. Load draws a creative and records it in loaded_, Show puts it on screen
 * as a full-screen overlay or a banner strip, and Tick runs the overlay's countdown until a reward
 * or the close button is due. At most one overlay and one strip exist at a time, in shown_ and
 * bannerStrip_. Ad events are posted through Deliver rather than raised inside the call that
 * causes them, and are dropped if the ad is gone by then.
 */
#include "services/local_ads.hpp"

#include <algorithm>
#include <cmath>

#include "engine/log.hpp"
#include "overlay_kit.hpp"

namespace services {

namespace {

constexpr engine::Vec2 kCardSize{900, 560};
// Larger than the card, to leave room for the texts: the card, 40 above the centre, spans -240 to
// 320 of a frame spanning -480 to 480, with the countdown row above it and the creative's text
// below.
constexpr engine::Vec2 kFrameSize{1240, 960};

std::string CountdownText(AdFormat format, float left) {
    // Rounds up, so a whole second shows until it has passed: 2.3 gives 3. The small amount taken
    // off keeps float error from adding a second, as 3.00005 would otherwise show as 4.
    int seconds = int(std::ceil(std::max(0.0f, left) - 1e-4f));
    if (format == AdFormat::Rewarded)
        return seconds > 0 ? "Reward in " + std::to_string(seconds) : "Reward earned";
    return seconds > 0 ? "Close in " + std::to_string(seconds) : "";
}

}  // namespace

LocalAds::LocalAds(engine::World& world, LocalAdSettings settings)
    : world_(world), settings_(std::move(settings)), random_(settings_.seed) {}

// Posted calls may outlive this object. They hold a weak pointer to the flag and look at it before
// touching any member.
LocalAds::~LocalAds() {
    *alive_ = false;
}

void LocalAds::Start(const std::string& appKey) {
    std::weak_ptr<bool> alive = alive_;
    world_.Post(
        [this, alive, appKey] {
            if (alive.expired() || !*alive.lock()) return;
            if (settings_.failInit)
                RaiseStartFailed({kAdInitFailed, "initialisation failed"});
            else
                RaiseStarted({appKey});
        },
        settings_.initDelay);
}

// Callers pass a plain reference, but posted calls need a weak pointer, so the owning pointer is
// looked up. Null means the ad is not in this service's list, and Load and Show then do nothing.
std::shared_ptr<AdObject> LocalAds::Shared(const AdObject& ad) const {
    for (const auto& own : AdObjects())
        if (own.get() == &ad) return own;
    return nullptr;
}

// Posts a call for one ad. It runs only if the service still exists and the ad has been neither
// freed nor destroyed, so the functions passed in may capture this and use the ad without checks
// of their own.
void LocalAds::Deliver(const std::shared_ptr<AdObject>& ad, float delay,
                       std::function<void(AdObject&)> call) {
    std::weak_ptr<bool> alive = alive_;
    std::weak_ptr<AdObject> weak = ad;
    world_.Post(
        [alive, weak, call = std::move(call)] {
            auto target = weak.lock();
            if (alive.expired() || !target || target->Destroyed()) return;
            call(*target);
        },
        delay);
}

// The pointer leads into loaded_ and is good only until that list changes.
const LocalAds::Loaded* LocalAds::Find(const AdObject& ad) const {
    for (const Loaded& l : loaded_)
        if (l.ad == &ad) return &l;
    return nullptr;
}

void LocalAds::Forget(const AdObject& ad) {
    std::erase_if(loaded_, [&](const Loaded& l) { return l.ad == &ad; });
}

void LocalAds::Load(AdObject& ad) {
    auto shared = Shared(ad);
    if (!shared) return;
    Deliver(shared, settings_.loadDelay, [this](AdObject& target) {
        // Both draws come from the network's own stream, in this order, so a seed replays a run.
        bool filled = random_.Value() < settings_.fillRate;
        // Without creatives the range is 0 to 1, which still makes a draw; the result is then
        // unused and the ad is named "house".
        int pick = random_.Range(0, std::max<int32_t>(1, int32_t(settings_.creatives.size())));
        if (!filled) {
            Raise(target, Failure::Load, {kAdNoFill, "no fill"});
            return;
        }
        AdInfo info{target.Unit(), target.Format(),
                    settings_.creatives.empty() ? "house" : settings_.creatives[size_t(pick)].id};
        // Removes an earlier load of the same ad, so it has one entry at most. After a failed load
        // this is not reached, and an earlier creative stays ready.
        Forget(target);
        loaded_.push_back({&target, info});
        Raise(target, Event::Loaded, info);
        if (target.Format() == AdFormat::Banner && target.Layout().showWhenLoaded)
            ShowBannerStrip(Shared(target), info);
    });
}

bool LocalAds::IsReady(const AdObject& ad) const {
    return Find(ad) != nullptr;
}

// A banner that is not loaded is ignored without an event, while a full-screen ad reports why it
// cannot show. An overlay already up is checked first, so that error wins over a missing load.
void LocalAds::Show(AdObject& ad) {
    auto shared = Shared(ad);
    if (!shared) return;
    const Loaded* loaded = Find(ad);
    if (ad.Format() == AdFormat::Banner) {
        if (loaded) ShowBannerStrip(shared, loaded->info);
        return;
    }
    auto fail = [&](AdError error) {
        Deliver(shared, 0, [error](AdObject& target) { Raise(target, Failure::Display, error); });
    };
    if (shown_) return fail({kAdAnotherOnScreen, "another ad is on screen"});
    // A failed display leaves the ad loaded: only a show that reaches the screen uses it up.
    if (!loaded || settings_.failDisplay) return fail({kAdDisplayFailed, "display failed"});
    // Copied before Forget, which removes the entry that loaded points to.
    AdInfo info = loaded->info;
    Forget(ad);
    OpenOverlay(shared, info);
    Deliver(shared, 0, [this, info](AdObject& target) {
        Raise(target, Event::Displayed, info);
        RaiseImpression({info});
    });
}

// Affects a banner on screen and nothing else. The ad stays loaded, so Show can bring the strip
// back.
void LocalAds::Hide(AdObject& ad) {
    if (bannerShown_.lock().get() == &ad) RemoveBannerStrip();
}

// Removes each trace of the ad. The entry in loaded_ holds a bare pointer and must not outlast it,
// and closing the overlay also lets a suspended world run again. No Closed event is sent for a
// destroyed ad.
void LocalAds::Destroy(AdObject& ad) {
    Forget(ad);
    if (shown_ && shown_->ad.lock().get() == &ad) CloseOverlay(/*notify=*/false);
    if (bannerShown_.lock().get() == &ad) RemoveBannerStrip();
}

const HouseCreative* LocalAds::CreativeOf(const AdInfo& info) const {
    for (const HouseCreative& c : settings_.creatives)
        if (c.id == info.creative) return &c;
    return nullptr;
}

// Builds the overlay and stores its state in shown_ as the last step. Tick finds the countdown and
// the close button by their entity names, so a rename must be made there too.
void LocalAds::OpenOverlay(const std::shared_ptr<AdObject>& ad, AdInfo info) {
    using namespace overlay;
    const bool rewarded = ad->Format() == AdFormat::Rewarded;
    Showing s;
    s.ad = ad;
    s.info = info;
    s.left = rewarded ? settings_.rewardedCountdown : settings_.interstitialCountdown;
    engine::Entity& root = Layer(world_, "AdOverlay", kAdOrder, /*modal=*/true);
    s.overlay = &root;
    const HouseCreative* creative = CreativeOf(info);
    // A rounded frame holds the ad, so the game under the dim does not show through its texts.
    Panel(world_, "AdFrame", root, {0.5f, 0.5f}, {0, 0}, kFrameSize, "panel", engine::Color::White());
    engine::Entity& card = Panel(world_, "AdCard", root, {0.5f, 0.5f}, {0, 40}, kCardSize,
                                 creative ? creative->sprite : "panel", engine::Color::White());
    card.Add<engine::Button>().AddListener([this] { ClickCard(); });
    engine::Label& text = Text(world_, "AdCreativeText", root, {0.5f, 0.5f}, {0, -335}, {1120, 120},
                               creative ? creative->text : "Checkout Shift", 40, kDeepBlue);
    text.raycastTarget = false;
    Text(world_, "AdKindText", root, {0.5f, 0.5f}, {-430, 395}, {320, 60}, rewarded ? "Rewarded ad" : "Ad",
         34, kTeal);
    Text(world_, "AdCountdownText", root, {0.5f, 0.5f}, {250, 395}, {360, 60},
         CountdownText(ad->Format(), s.left), 36, kDeepBlue);
    // The teal face, so its disabled look (an interstitial's countdown) reads at a glance.
    engine::Button& close =
        Choice(world_, "AdCloseButton", root, {0.5f, 0.5f}, {510, 395}, {170, 84}, "Close", /*primary=*/true);
    // A rewarded ad can be closed at once, giving up the reward if the countdown has not ended. An
    // interstitial's button waits for the countdown.
    close.SetInteractable(rewarded || s.left <= 0);
    close.AddListener([this] { PressClose(); });
    if (pauseWhileShown_) {
        // Remembered in the state, so CloseOverlay resumes the world only if this overlay
        // suspended it.
        world_.SetSuspended(true);
        s.suspended = true;
    }
    shown_ = std::move(s);
}

void LocalAds::CloseOverlay(bool notify) {
    if (!shown_) return;
    // The state is moved out and shown_ emptied first, so whatever runs during the teardown sees
    // no overlay.
    Showing s = std::move(*shown_);
    shown_.reset();
    if (s.suspended) world_.SetSuspended(false);
    if (auto* root = s.overlay.Get()) world_.Destroy(root);
    auto ad = s.ad.lock();
    if (notify && ad)
        Deliver(ad, 0, [info = s.info](AdObject& target) { Raise(target, Event::Closed, info); });
}

// The done flag makes the end of the countdown happen once: without it the reward would be raised
// again on each later tick.
void LocalAds::Tick() {
    if (!shown_ || shown_->done) return;
    // Unscaled time keeps the countdown independent of the game's time scale. The value may end
    // below zero, which CountdownText treats as 0.
    shown_->left -= world_.Time().unscaledDelta;
    auto ad = shown_->ad.lock();
    if (!ad) return;
    if (auto* root = shown_->overlay.Get())
        if (auto* text = root->Child("AdCountdownText"))
            text->Get<engine::Label>()->SetText(CountdownText(ad->Format(), shown_->left));
    if (shown_->left > 0) return;
    shown_->done = true;
    if (ad->Format() == AdFormat::Rewarded) {
        // Posted for the ad, not tied to the overlay, so closing right after the countdown ends
        // does not lose the reward.
        Deliver(ad, 0, [this, info = shown_->info](AdObject& target) {
            RaiseReward(target, info, settings_.reward);
        });
    } else if (auto* root = shown_->overlay.Get()) {
        if (auto* close = root->Child("AdCloseButton")) close->Get<engine::Button>()->SetInteractable(true);
    }
}

std::optional<AdFormat> LocalAds::OverlayFormat() const {
    if (!shown_) return std::nullopt;
    auto ad = shown_->ad.lock();
    return ad ? std::optional(ad->Format()) : std::nullopt;
}

// With several live ads of a format, the last in the list is returned.
AdObject* LocalAds::AdOf(AdFormat format) const {
    AdObject* found = nullptr;
    for (const auto& ad : AdObjects())
        if (ad->Format() == format && !ad->Destroyed()) found = ad.get();
    return found;
}

LocalAds::BannerState LocalAds::Banner() const {
    if (bannerStrip_ && !bannerShown_.expired()) return BannerState::Shown;
    return BannerAd() ? BannerState::Created : BannerState::None;
}

// The result says whether an overlay was up; the event is sent only if its ad still exists.
bool LocalAds::ClickCard() {
    if (!shown_) return false;
    if (auto ad = shown_->ad.lock())
        Deliver(ad, 0, [info = shown_->info](AdObject& target) { Raise(target, Event::Clicked, info); });
    return true;
}

bool LocalAds::ClickBanner() {
    auto ad = bannerShown_.lock();
    if (!ad || !bannerStrip_) return false;
    // Built from the creative on the strip, not from loaded_, as a later load may already have put
    // another one there.
    AdInfo info{ad->Unit(), ad->Format(), bannerCreative_};
    Deliver(ad, 0, [info](AdObject& target) { Raise(target, Event::Clicked, info); });
    return true;
}

// Repeats the button's rule, since a direct call does not pass through the button's disabled
// state.
bool LocalAds::PressClose() {
    if (!shown_) return false;
    auto ad = shown_->ad.lock();
    const bool pressable = ad && (ad->Format() == AdFormat::Rewarded || shown_->done);
    if (!pressable) return false;
    CloseOverlay(/*notify=*/true);
    return true;
}

void LocalAds::ShowBannerStrip(const std::shared_ptr<AdObject>& ad, const AdInfo& info) {
    using namespace overlay;
    // Load passes on what Shared finds, which can be null.
    if (!ad) return;
    // Clears the previous strip, whichever ad it belonged to. Showing the same banner again
    // therefore rebuilds it and reports a new display and impression.
    RemoveBannerStrip();
    engine::Entity& root = Layer(world_, "AdBannerLayer", kBannerOrder, /*modal=*/false);
    bannerStrip_ = &root;
    bannerShown_ = ad;
    bannerCreative_ = info.creative;
    const HouseCreative* creative = CreativeOf(info);
    engine::Entity& strip = world_.Create("AdBanner", &root);
    auto& rect = strip.Add<engine::UiRect>();
    // Width -1 spans the screen; a positive width is centred.
    rect.anchorMin = {ad->Layout().width < 0 ? 0.0f : 0.5f, 0};
    rect.anchorMax = {ad->Layout().width < 0 ? 1.0f : 0.5f, 0};
    rect.pivot = {0.5f, 0};
    rect.anchoredPosition = {0, 0};
    // The size adds to the distance between the anchors: 0 with anchors 0 and 1 fills the width,
    // while 640 with both at 0.5 gives a centred strip 640 wide. The height is 110 either way.
    rect.sizeDelta = {ad->Layout().width < 0 ? 0.0f : ad->Layout().width, 110};
    auto& back = strip.Add<engine::Image>();
    back.color = kDeepBlue;
    // The button covers the whole strip, so the card and text on top of it are set not to catch
    // clicks.
    strip.Add<engine::Button>().AddListener([this] { ClickBanner(); });
    if (creative)
        Panel(world_, "AdBannerCard", strip, {0, 0.5f}, {90, 0}, {150, 94}, creative->sprite,
              engine::Color::White())
            .Get<engine::Image>()
            ->raycastTarget = false;
    Text(world_, "AdBannerText", strip, {0.5f, 0.5f}, {0, 0}, {1200, 90},
         creative ? creative->text : "Checkout Shift", 36, engine::Color::White())
        .raycastTarget = false;
    Deliver(ad, 0, [this, info](AdObject& target) {
        Raise(target, Event::Displayed, info);
        RaiseImpression({info});
    });
}

// Sends no event. The strip may already have gone with its world, so its handle is checked before
// use.
void LocalAds::RemoveBannerStrip() {
    if (auto* root = bannerStrip_.Get()) world_.Destroy(root);
    bannerStrip_.Reset();
    bannerShown_.reset();
}

}  // namespace services
