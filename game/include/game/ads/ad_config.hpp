#pragma once
// The ad configuration: the app key and the three ad unit ids, set from content's configuration at start.
// A value that is missing or malformed leaves the ads off (see Usable).
#include <string>

namespace game {

class AdConfig {
public:
    static std::string AppKey() { return GetAppKey(); }
    static std::string BannerAdUnitId() { return GetBannerAdUnitId(); }
    static std::string InterstitalAdUnitId() { return GetInterstitialAdUnitId(); }
    static std::string RewardedVideoAdUnitId() { return GetRewardedVideoAdUnitId(); }

    struct Values {
        std::string appKey;
        std::string bannerAdUnitId;
        std::string interstitialAdUnitId;
        std::string rewardedVideoAdUnitId;
        bool usable = false;  // every value present and well formed
    };
    static void Configure(Values values);
    static bool Usable();

private:
    static std::string GetAppKey();
    static std::string GetBannerAdUnitId();
    static std::string GetInterstitialAdUnitId();
    static std::string GetRewardedVideoAdUnitId();
};

}  // namespace game
