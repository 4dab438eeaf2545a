/*
 * Passes each request on an ad object to the network that made it, and brings the network's
 * answers back as events on that object. A request goes from AdObject to a virtual method of
 * AdNetwork; the answer returns through Raise or RaiseReward, which pick the object's signal to
 * fire. Destroying an object ends its requests but does not by itself stop events, since the
 * raising methods do not look at destroyed_.
 */
#include "services/ads.hpp"

#include <nlohmann/json.hpp>
#include "engine/format.hpp"
#include "services/local_ads.hpp"

namespace services {

const char* FormatName(AdFormat format) {
    switch (format) {
        case AdFormat::Banner:
            return "banner";
        case AdFormat::Interstitial:
            return "interstitial";
        case AdFormat::Rewarded:
            return "rewarded";
    }
    return "?";
}

std::string AdError::ToString() const {
    return "code=" + std::to_string(code) + " message=" + message;
}

std::string AdInfo::ToString() const {
    return "unit=" + unit + " format=" + FormatName(format) + " creative=" + creative;
}

std::string AdReward::ToString() const {
    return "name=" + name + " amount=" + std::to_string(amount);
}

std::string AdNetworkConfig::ToString() const {
    return "appKey=" + appKey;
}

std::string Impression::AllData() const {
    // The default nlohmann object sorts its keys, so unit "u1" with creative "c1" as a banner
    // gives {"adUnit":"u1","creative":"c1","format":"banner"}, whatever the order written here.
    nlohmann::json data{
        {"adUnit", info.unit}, {"format", FormatName(info.format)}, {"creative", info.creative}};
    return data.dump();
}

AdObject::AdObject(AdNetwork& network, AdFormat format, std::string unit, BannerLayout layout)
    : network_(network), format_(format), unit_(std::move(unit)), layout_(layout) {}

void AdObject::Load() {
    if (!destroyed_) network_.Load(*this);
}
void AdObject::Show() {
    if (!destroyed_) network_.Show(*this);
}
bool AdObject::IsReady() const {
    return !destroyed_ && network_.IsReady(*this);
}
void AdObject::Hide() {
    if (!destroyed_) network_.Hide(*this);
}
void AdObject::Destroy() {
    // A repeated Destroy stops here. The flag is set only after the network's call, so the object
    // still counts as live while the network takes it down.
    if (destroyed_) return;
    network_.Destroy(*this);
    destroyed_ = true;
}

std::shared_ptr<AdObject> AdNetwork::MakeAd(AdFormat format, const std::string& unit, BannerLayout layout) {
    auto ad = std::make_shared<AdObject>(*this, format, unit, layout);
    ads_.push_back(ad);
    return ad;
}

void AdNetwork::Raise(AdObject& ad, Event event, const AdInfo& info) {
    switch (event) {
        case Event::Loaded:
            AdObject::Fire(ad.loaded, info);
            break;
        case Event::Displayed:
            AdObject::Fire(ad.displayed, info);
            break;
        case Event::Clicked:
            AdObject::Fire(ad.clicked, info);
            break;
        case Event::Closed:
            AdObject::Fire(ad.closed, info);
            break;
        case Event::InfoChanged:
            AdObject::Fire(ad.infoChanged, info);
            break;
        case Event::Collapsed:
            AdObject::Fire(ad.collapsed, info);
            break;
        case Event::Expanded:
            AdObject::Fire(ad.expanded, info);
            break;
        case Event::LeftApplication:
            AdObject::Fire(ad.leftApplication, info);
            break;
    }
}

void AdNetwork::Raise(AdObject& ad, Failure failure, const AdError& error) {
    // The failure kind alone selects the signal: Load goes to loadFailed and any other value to
    // displayFailed.
    if (failure == Failure::Load)
        AdObject::Fire(ad.loadFailed, error);
    else
        AdObject::Fire(ad.displayFailed, error);
}

void AdNetwork::RaiseReward(AdObject& ad, const AdInfo& info, const AdReward& reward) {
    AdObject::Fire(ad.rewarded, info, reward);
}

AdNetwork& Ads::Network() {
    // Created on first use with default settings, and only when no network is set by then, so one
    // installed earlier is kept.
    if (!network_) network_ = std::make_unique<LocalAds>(world_, LocalAdSettings{});
    return *network_;
}

}  // namespace services
