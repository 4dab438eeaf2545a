/*
 * Runs the game's ads from consent to the close of an ad. Once the consent preference is set, it
 * starts the ad SDK, whose completion event creates the rewarded, banner and interstitial ads and
 * requests the first interstitial and rewarded loads. A failed load is retried on a timer, and
 * closing a full-screen ad requests the next one. A scene change can pass through an interstitial:
 * the target waits in sceneToLoad and loadScene until the ad closes or fails to display. Until
 * EnableAds has run, the ad pointers are null and show or load calls do nothing, except that a
 * scene change goes straight ahead.
 */
#include "game/ads/ad_manager.hpp"

#include "engine/log.hpp"
#include "engine/prefs.hpp"
#include "engine/while_alive.hpp"
#include "game/ads/ad_config.hpp"
#include "game/saving/save_manager.hpp"

namespace game {

using services::AdError;
using services::AdFormat;
using services::AdInfo;

namespace {

// The same delay serves all three formats and does not grow, so a load that fails at second 10 is
// tried again at 15, and if that fails at 16, at 21.
constexpr float kRetryDelay = 5;  // seconds of game time before a failed load is tried again

void Say(const std::string& text) {
    engine::Log::Info("[AdRelaySample] " + text);
}

// The result says whether a manager took over the scene change, not whether an ad was shown: true
// also covers the case where no ad was ready and the scene was loaded directly.
bool LeaveThroughAnInterstitial(int sceneId) {
    if (!AdManager::Instance) return false;
    AdManager::Instance->ShowInterstitialAd(sceneId);
    return true;
}

// The constant exists for the side effect of its initializer, which hands the function over during
// static initialization. Instance is looked up inside the function at call time, because no
// manager has been published yet at that point.
[[maybe_unused]] const bool kOnTheAdRoad = SaveManager::JoinAdRoad(&LeaveThroughAnInterstitial);

}  // namespace

decltype(AdManager::Instance) AdManager::Instance;

services::AdNetwork& AdManager::Network() const {
    return TheWorld().Use<services::Ads>().Network();
}

// An object whose Publish fails stops here and does not ask to be kept across loads. The request
// is made for a root object alone, so a manager placed under a parent is left to its parent's
// lifetime.
void AdManager::OnCreate() {
    if (!Instance.Publish(*this)) return;
    if (!Owner().Parent()) Owner().KeepAcrossLoads();
}

// A missing key reads as 0, which counts as no consent. In that case the start is left to
// Consent::AcceptConsent, which stores the 1 and then calls InitAds itself.
void AdManager::OnStart() {
    if (TheWorld().Preferences().GetInt(kConsentKey, 0) != 0) InitAds();
}

// The interstitial needs its null check because EnableAds creates it, and that runs only after
// consent and a completed SDK start.
void AdManager::OnDisable() {
    DisableAds();
    if (interstitialAd) interstitialAd->Destroy();
}

// Repeats the teardown of OnDisable, so a step added there must bear being run twice on the same
// object.
void AdManager::OnDestroy() {
    OnDisable();
}

void AdManager::InitAds() {
    // Returning here leaves the ad pointers null. The game stays playable, since
    // ShowInterstitialAd with a scene then loads that scene without an ad.
    if (!AdConfig::Usable()) {
        engine::Log::Warning("the ads stay off: the ad configuration is incomplete (see the earlier errors)");
        return;
    }
    services::AdNetwork& network = Network();
    Say("AdRelay.ValidateIntegration");
    network.CheckIntegration();
    Say("Engine version " + network.EngineVersion());
    Say("Register initialization callbacks");
    // Both outcomes are subscribed before Start, so that a result arriving early still finds its
    // handler. The ads themselves are created in the completed handler, not here.
    network.started.Subscribe(engine::WhileAlive(this, &AdManager::SdkInitializationCompletedEvent));
    network.startFailed.Subscribe(engine::WhileAlive(this, &AdManager::SdkInitializationFailedEvent));
    Say("AdRelay SDK initialization");
    network.Start(AdConfig::AppKey());
    network.SetPauseWhileShown(true);
}

void AdManager::SdkInitializationCompletedEvent(const services::AdNetworkConfig& config) {
    Say("Received SdkInitializationCompletedEvent with Config: " + config.ToString());
    // Must come before the two loads: they check the pointers that EnableAds fills and would
    // silently do nothing. The banner is created as well, but loading it takes a separate call of
    // LoadBannerAd.
    EnableAds();
    LoadInterstitialAd();
    LoadRewardedAd();
}

// The ad pointers stay null after a failed start, so scene changes go through without an
// interstitial.
void AdManager::SdkInitializationFailedEvent(const AdError& error) {
    Say("Received SdkInitializationFailedEvent with Error: " + error.ToString());
}

// Creates the three ads and connects their events. No load is requested in here, so the handlers
// are in place before the first loaded or failed event can come.
void AdManager::EnableAds() {
    services::AdNetwork& network = Network();
    network.impression.Subscribe(engine::WhileAlive(this, &AdManager::ImpressionDataReadyEvent));

    rewardedVideoAd = network.MakeAd(AdFormat::Rewarded, AdConfig::RewardedVideoAdUnitId());
    auto& r = *rewardedVideoAd;
    r.loaded.Subscribe(engine::WhileAlive(this, &AdManager::RewardedVideoOnLoadedEvent));
    r.loadFailed.Subscribe(engine::WhileAlive(this, &AdManager::RewardedVideoOnAdLoadFailedEvent));
    r.displayed.Subscribe(engine::WhileAlive(this, &AdManager::RewardedVideoOnAdDisplayedEvent));
    r.displayFailed.Subscribe(engine::WhileAlive(this, &AdManager::RewardedVideoOnAdDisplayedFailedEvent));
    r.rewarded.Subscribe(engine::WhileAlive(this, &AdManager::RewardedVideoOnAdRewardedEvent));
    r.clicked.Subscribe(engine::WhileAlive(this, &AdManager::RewardedVideoOnAdClickedEvent));
    r.closed.Subscribe(engine::WhileAlive(this, &AdManager::RewardedVideoOnAdClosedEvent));
    r.infoChanged.Subscribe(engine::WhileAlive(this, &AdManager::RewardedVideoOnAdInfoChangedEvent));

    // The layout is passed along with MakeAd, so its fields have to be set before the banner is
    // created.
    services::BannerLayout layout;
    layout.width = -1;
    layout.bottomCentre = true;
    layout.showWhenLoaded = true;
    layout.keepInSafeArea = false;
    bannerAd = network.MakeAd(AdFormat::Banner, AdConfig::BannerAdUnitId(), layout);
    auto& b = *bannerAd;
    b.loaded.Subscribe(engine::WhileAlive(this, &AdManager::BannerOnAdLoadedEvent));
    b.loadFailed.Subscribe(engine::WhileAlive(this, &AdManager::BannerOnAdLoadFailedEvent));
    b.displayed.Subscribe(engine::WhileAlive(this, &AdManager::BannerOnAdDisplayedEvent));
    b.displayFailed.Subscribe(engine::WhileAlive(this, &AdManager::BannerOnAdDisplayFailedEvent));
    b.clicked.Subscribe(engine::WhileAlive(this, &AdManager::BannerOnAdClickedEvent));
    b.collapsed.Subscribe(engine::WhileAlive(this, &AdManager::BannerOnAdCollapsedEvent));
    b.leftApplication.Subscribe(engine::WhileAlive(this, &AdManager::BannerOnAdLeftApplicationEvent));
    b.expanded.Subscribe(engine::WhileAlive(this, &AdManager::BannerOnAdExpandedEvent));

    interstitialAd = network.MakeAd(AdFormat::Interstitial, AdConfig::InterstitalAdUnitId());
    auto& i = *interstitialAd;
    i.loaded.Subscribe(engine::WhileAlive(this, &AdManager::InterstitialOnAdLoadedEvent));
    i.loadFailed.Subscribe(engine::WhileAlive(this, &AdManager::InterstitialOnAdLoadFailedEvent));
    i.displayed.Subscribe(engine::WhileAlive(this, &AdManager::InterstitialOnAdDisplayedEvent));
    // This event and closed are the two ways a requested show ends. Both handlers must stay
    // connected, because each calls LoadPendingScene; without one of them a noted scene change
    // would hang after that outcome.
    i.displayFailed.Subscribe(engine::WhileAlive(this, &AdManager::InterstitialOnAdDisplayFailedEvent));
    i.clicked.Subscribe(engine::WhileAlive(this, &AdManager::InterstitialOnAdClickedEvent));
    i.closed.Subscribe(engine::WhileAlive(this, &AdManager::InterstitialOnAdClosedEvent));
    i.infoChanged.Subscribe(engine::WhileAlive(this, &AdManager::InterstitialOnAdInfoChangedEvent));
}

// Touches the banner alone; OnDisable takes care of the interstitial separately.
void AdManager::DisableAds() {
    DestroyBannerAd();
}

// ---------------------------------------------------------------- operations

void AdManager::ShowInterstitialAd() {
    // Shows an ad without a scene change. Since loadScene is not set here, the close handler
    // normally just requests the next ad. An ad that is not ready is skipped without a retry.
    if (interstitialAd && interstitialAd->IsReady()) interstitialAd->Show();
}

// Leaves for a scene, by way of an ad if one is ready. For scene 3 with a ready ad, 3 is noted,
// the ad is shown, and its close event loads scene 3; without a ready ad, scene 3 is loaded within
// this call.
void AdManager::ShowInterstitialAd(int sceneId) {
    if (interstitialAd && interstitialAd->IsReady()) {
        // Noted before Show, so that a close or failure event finds the target however soon it
        // arrives.
        sceneToLoad = sceneId;
        loadScene = true;
        interstitialAd->Show();
        return;
    }
    SaveManager::ClearSaveAndLoad(TheWorld(), sceneId);
}

// Tests the same condition as ShowRewardedAd, so a caller can find out beforehand whether that
// call would show something.
bool AdManager::IsRewardedVideoAvailable() const {
    return rewardedVideoAd && rewardedVideoAd->IsReady();
}

void AdManager::ShowRewardedAd() {
    if (rewardedVideoAd && rewardedVideoAd->IsReady()) rewardedVideoAd->Show();
}

// Called for the first load, for the retry after a failure and after each close. The null check
// makes a call before EnableAds harmless.
void AdManager::LoadInterstitialAd() {
    if (interstitialAd) interstitialAd->Load();
}
void AdManager::LoadRewardedAd() {
    if (rewardedVideoAd) rewardedVideoAd->Load();
}
void AdManager::LoadBannerAd() {
    if (bannerAd) bannerAd->Load();
}
void AdManager::ShowBannerAd() {
    if (bannerAd) bannerAd->Show();
}
void AdManager::HideBannerAd() {
    if (bannerAd) bannerAd->Hide();
}
void AdManager::DestroyBannerAd() {
    if (bannerAd) bannerAd->Destroy();
}

// Common end of both interstitial outcomes. The flag is cleared before the scene is loaded, so a
// further event from the same ad cannot start the load a second time.
void AdManager::LoadPendingScene() {
    if (!loadScene) return;
    loadScene = false;
    SaveManager::ClearSaveAndLoad(TheWorld(), sceneToLoad);
}

// ---------------------------------------------------------------- handlers

void AdManager::ImpressionDataReadyEvent(const services::Impression& data) {
    Say("Received ImpressionDataReadyEvent ToString(): " + data.ToString());
    Say("Received ImpressionDataReadyEvent allData: " + data.AllData());
}

void AdManager::RewardedVideoOnLoadedEvent(const AdInfo& info) {
    Say("Received RewardedVideoOnLoadedEvent With AdInfo: " + info.ToString());
}
// Retries for as long as loads keep failing: each failure schedules one more load, and a success
// ends the chain because no further failure event follows.
void AdManager::RewardedVideoOnAdLoadFailedEvent(const AdError& error) {
    Schedule("LoadRewardedAd", kRetryDelay, [this] { LoadRewardedAd(); });
    Say("Received RewardedVideoOnAdLoadFailedEvent With Error: " + error.ToString());
}
void AdManager::RewardedVideoOnAdDisplayedEvent(const AdInfo& info) {
    Say("Received RewardedVideoOnAdDisplayedEvent With AdInfo: " + info.ToString());
}
void AdManager::RewardedVideoOnAdDisplayedFailedEvent(const AdError& error) {
    Say("Received RewardedVideoOnAdDisplayedFailedEvent With Error: " + error.ToString());
}
void AdManager::RewardedVideoOnAdRewardedEvent(const AdInfo& info, const services::AdReward& reward) {
    Say("Received RewardedVideoOnAdRewardedEvent With AdInfo: " + info.ToString() +
        " and Reward: " + reward.ToString());
}
void AdManager::RewardedVideoOnAdClickedEvent(const AdInfo& info) {
    Say("Received RewardedVideoOnAdClickedEvent With AdInfo: " + info.ToString());
}
void AdManager::RewardedVideoOnAdClosedEvent(const AdInfo& info) {
    // A rewarded ad is spent once shown, so the next is requested at once to have it ready for the
    // next offer.
    LoadRewardedAd();
    Say("Received RewardedVideoOnAdClosedEvent With AdInfo: " + info.ToString());
}
void AdManager::RewardedVideoOnAdInfoChangedEvent(const AdInfo& info) {
    Say("Received RewardedVideoOnAdInfoChangedEvent With AdInfo " + info.ToString());
}

// The banner's handlers just log, apart from the one for a failed load, which schedules a retry.
void AdManager::BannerOnAdLoadedEvent(const AdInfo& info) {
    Say("Received BannerOnAdLoadedEvent With AdInfo: " + info.ToString());
}
void AdManager::BannerOnAdLoadFailedEvent(const AdError& error) {
    Schedule("LoadBannerAd", kRetryDelay, [this] { LoadBannerAd(); });
    Say("Received BannerOnAdLoadFailedEvent With Error: " + error.ToString());
}
void AdManager::BannerOnAdDisplayedEvent(const AdInfo& info) {
    Say("Received BannerOnAdDisplayedEvent With AdInfo: " + info.ToString());
}
void AdManager::BannerOnAdDisplayFailedEvent(const AdError& error) {
    Say("Received BannerOnAdDisplayFailedEvent With AdInfoError: " + error.ToString());
}
void AdManager::BannerOnAdClickedEvent(const AdInfo& info) {
    Say("Received BannerOnAdClickedEvent With AdInfo: " + info.ToString());
}
void AdManager::BannerOnAdCollapsedEvent(const AdInfo& info) {
    Say("Received BannerOnAdCollapsedEvent With AdInfo: " + info.ToString());
}
void AdManager::BannerOnAdLeftApplicationEvent(const AdInfo& info) {
    Say("Received BannerOnAdLeftApplicationEvent With AdInfo: " + info.ToString());
}
void AdManager::BannerOnAdExpandedEvent(const AdInfo& info) {
    Say("Received BannerOnAdExpandedEvent With AdInfo: " + info.ToString());
}

void AdManager::InterstitialOnAdLoadedEvent(const AdInfo& info) {
    Say("Received InterstitialOnAdLoadedEvent With AdInfo: " + info.ToString());
}
void AdManager::InterstitialOnAdLoadFailedEvent(const AdError& error) {
    Schedule("LoadInterstitialAd", kRetryDelay, [this] { LoadInterstitialAd(); });
    Say("Received InterstitialOnAdLoadFailedEvent With Error: " + error.ToString());
}
void AdManager::InterstitialOnAdDisplayedEvent(const AdInfo& info) {
    Say("Received InterstitialOnAdDisplayedEvent With AdInfo: " + info.ToString());
}
// The player asked to leave the scene, and an ad that cannot be displayed must not stop that. If
// the show carried no scene, LoadPendingScene returns at once.
void AdManager::InterstitialOnAdDisplayFailedEvent(const AdError& error) {
    Say("Received InterstitialOnAdDisplayFailedEvent With InfoError: " + error.ToString());
    LoadPendingScene();
}
void AdManager::InterstitialOnAdClickedEvent(const AdInfo& info) {
    Say("Received InterstitialOnAdClickedEvent With AdInfo: " + info.ToString());
}
void AdManager::InterstitialOnAdClosedEvent(const AdInfo& info) {
    // The next ad is requested before the pending scene is loaded, so the request is already made
    // when the scene change begins.
    LoadInterstitialAd();
    Say("Received InterstitialOnAdClosedEvent With AdInfo: " + info.ToString());
    LoadPendingScene();
}
void AdManager::InterstitialOnAdInfoChangedEvent(const AdInfo& info) {
    Say("Received InterstitialOnAdInfoChangedEvent With AdInfo: " + info.ToString());
}

}  // namespace game
