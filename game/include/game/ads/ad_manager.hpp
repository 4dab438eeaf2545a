#pragma once
// The game's one front to the ad network. Once the player has consented ("ICA" 1) it starts the network,
// makes one banner, one interstitial and one rewarded-video ad for the units AdConfig names, keeps the
// interstitial and the rewarded video loaded, and offers the game: show an interstitial; show one and then
// clear the saved game and load a scene; is a rewarded video ready; show a rewarded video. Kept across
// scene loads; a later copy removes itself. Events reach it only while it lives.
#include <memory>

#include "engine/published.hpp"
#include "engine/world.hpp"
#include "services/ads.hpp"

namespace game {

class AdManager : public engine::Component {
public:
    static engine::Published<AdManager, engine::InstancePolicy::NewcomerDestroyed> Instance;
    // 1 once the player has consented (written by Consent); the ads start only then.
    static constexpr const char* kConsentKey = "ICA";

    // Starts the network; neither tests nor records whether it ran before.
    void InitAds();
    // Shows an interstitial when one is ready.
    void ShowInterstitialAd();
    // Clears the saved game and loads the scene at `sceneId`, after an interstitial when one is ready.
    void ShowInterstitialAd(int sceneId);
    bool IsRewardedVideoAvailable() const;
    // Shows a rewarded video when one is ready; callers grant their reward as soon as this returns.
    void ShowRewardedAd();
    void LoadInterstitialAd();
    void LoadRewardedAd();
    void LoadBannerAd();
    void ShowBannerAd();
    void HideBannerAd();
    void DestroyBannerAd();

    void OnCreate() override;
    void OnStart() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    services::AdNetwork& Network() const;
    void DisableAds();
    void EnableAds();
    void LoadPendingScene();

    void SdkInitializationCompletedEvent(const services::AdNetworkConfig& config);
    void SdkInitializationFailedEvent(const services::AdError& error);
    void ImpressionDataReadyEvent(const services::Impression& data);

    void RewardedVideoOnLoadedEvent(const services::AdInfo& info);
    void RewardedVideoOnAdLoadFailedEvent(const services::AdError& error);
    void RewardedVideoOnAdDisplayedEvent(const services::AdInfo& info);
    void RewardedVideoOnAdDisplayedFailedEvent(const services::AdError& error);
    void RewardedVideoOnAdRewardedEvent(const services::AdInfo& info, const services::AdReward& reward);
    void RewardedVideoOnAdClickedEvent(const services::AdInfo& info);
    void RewardedVideoOnAdClosedEvent(const services::AdInfo& info);
    void RewardedVideoOnAdInfoChangedEvent(const services::AdInfo& info);

    void BannerOnAdLoadedEvent(const services::AdInfo& info);
    void BannerOnAdLoadFailedEvent(const services::AdError& error);
    void BannerOnAdDisplayedEvent(const services::AdInfo& info);
    void BannerOnAdDisplayFailedEvent(const services::AdError& error);
    void BannerOnAdClickedEvent(const services::AdInfo& info);
    void BannerOnAdCollapsedEvent(const services::AdInfo& info);
    void BannerOnAdLeftApplicationEvent(const services::AdInfo& info);
    void BannerOnAdExpandedEvent(const services::AdInfo& info);

    void InterstitialOnAdLoadedEvent(const services::AdInfo& info);
    void InterstitialOnAdLoadFailedEvent(const services::AdError& error);
    void InterstitialOnAdDisplayedEvent(const services::AdInfo& info);
    void InterstitialOnAdDisplayFailedEvent(const services::AdError& error);
    void InterstitialOnAdClickedEvent(const services::AdInfo& info);
    void InterstitialOnAdClosedEvent(const services::AdInfo& info);
    void InterstitialOnAdInfoChangedEvent(const services::AdInfo& info);

    std::shared_ptr<services::AdObject> bannerAd;
    std::shared_ptr<services::AdObject> interstitialAd;
    std::shared_ptr<services::AdObject> rewardedVideoAd;
    bool loadScene = false;
    int sceneToLoad = 0;
};

}  // namespace game
