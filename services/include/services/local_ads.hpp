#pragma once
// House ads: the local ad network. A load answers after a delay, filled by the fill rate (from the
// network's own seeded stream, never the game's) with a creative from content; a show opens a full-screen
// overlay "AdOverlay" with the creative's card ("AdCard", a press is a click), "AdCountdownText" and
// "AdCloseButton". The close button is pressable at once on a rewarded ad (an early close earns nothing)
// and after the countdown on an interstitial; a rewarded ad's reward comes when its countdown ends. A
// loaded banner shows as the strip "AdBanner" at the bottom edge (not modal; a press is a click).
// Countdowns and delays run on unscaled time.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/random.hpp"
#include "services/ads.hpp"

namespace services {

struct HouseCreative {
    std::string id;
    std::string sprite;  // the card's SVG sprite
    std::string text;
};

struct LocalAdSettings {
    float initDelay = 0.2f;  // seconds from Start to its answer
    float loadDelay = 0.5f;  // seconds from Load to its answer
    float fillRate = 1;      // chance that a load is filled
    bool failInit = false;
    bool failDisplay = false;
    float interstitialCountdown = 3;
    float rewardedCountdown = 5;
    AdReward reward;
    std::vector<HouseCreative> creatives;  // none: a plain card
    uint64_t seed = 0xad5;
};

class LocalAds : public AdNetwork {
public:
    LocalAds(engine::World& world, LocalAdSettings settings);
    ~LocalAds() override;

    LocalAdSettings& Settings() { return settings_; }
    std::string EngineVersion() const override { return "local house ads 1"; }
    void Start(const std::string& appKey) override;
    void SetPauseWhileShown(bool on) override { pauseWhileShown_ = on; }
    bool PauseWhileShown() const { return pauseWhileShown_; }

    void Load(AdObject& ad) override;
    void Show(AdObject& ad) override;
    bool IsReady(const AdObject& ad) const override;
    void Hide(AdObject& ad) override;
    void Destroy(AdObject& ad) override;
    void Tick() override;

    // What is on screen, for the harness and the tests.
    std::optional<AdFormat> OverlayFormat() const;
    float CountdownLeft() const { return shown_ ? shown_->left : 0; }
    enum class BannerState { None, Created, Shown };
    BannerState Banner() const;
    bool CountdownDone() const { return shown_ && shown_->done; }
    // The newest live ad object of the format, or null.
    AdObject* AdOf(AdFormat format) const;
    AdObject* BannerAd() const { return AdOf(AdFormat::Banner); }
    // As a player would: the card or banner pressed, the close button pressed (when pressable).
    bool ClickCard();
    bool ClickBanner();
    bool PressClose();

private:
    struct Loaded {
        const AdObject* ad;
        AdInfo info;
    };
    struct Showing {
        std::weak_ptr<AdObject> ad;
        AdInfo info;
        float left = 0;
        bool done = false;
        bool suspended = false;
        engine::Ref<engine::Entity> overlay;
    };

    std::shared_ptr<AdObject> Shared(const AdObject& ad) const;
    const Loaded* Find(const AdObject& ad) const;
    void Forget(const AdObject& ad);
    void OpenOverlay(const std::shared_ptr<AdObject>& ad, AdInfo info);
    void CloseOverlay(bool notify);
    void ShowBannerStrip(const std::shared_ptr<AdObject>& ad, const AdInfo& info);
    void RemoveBannerStrip();
    const HouseCreative* CreativeOf(const AdInfo& info) const;
    // Runs `call` through the dispatcher, only while the ad object is alive and not destroyed.
    void Deliver(const std::shared_ptr<AdObject>& ad, float delay, std::function<void(AdObject&)> call);

    engine::World& world_;
    LocalAdSettings settings_;
    engine::Random random_;
    bool pauseWhileShown_ = false;
    std::vector<Loaded> loaded_;
    std::optional<Showing> shown_;
    std::weak_ptr<AdObject> bannerShown_;
    std::string bannerCreative_;
    engine::Ref<engine::Entity> bannerStrip_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace services
