/*
 * Keeps the ad settings in one shared object that Configure replaces as a whole; before that call
 * the getters return the defaults of Values.
 */
#include "game/ads/ad_config.hpp"

namespace game {

namespace {

// Built on the first call, so no start-up order between source files matters.
AdConfig::Values& Current() {
    static AdConfig::Values values;
    return values;
}

}  // namespace

void AdConfig::Configure(Values values) {
    Current() = std::move(values);
}
bool AdConfig::Usable() {
    return Current().usable;
}
std::string AdConfig::GetAppKey() {
    return Current().appKey;
}
std::string AdConfig::GetBannerAdUnitId() {
    return Current().bannerAdUnitId;
}
std::string AdConfig::GetInterstitialAdUnitId() {
    return Current().interstitialAdUnitId;
}
std::string AdConfig::GetRewardedVideoAdUnitId() {
    return Current().rewardedVideoAdUnitId;
}

}  // namespace game
