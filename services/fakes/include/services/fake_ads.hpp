#pragma once
// A scriptable ad network for unit tests: it records every call in order and answers only when told,
// through the world's dispatcher like the real thing.
#include <map>
#include <string>
#include <vector>

#include "services/ads.hpp"

namespace services {

class FakeAds : public AdNetwork {
public:
    using AdNetwork::Event;
    using AdNetwork::Failure;

    explicit FakeAds(engine::World& world) : world_(world) {}

    // "CheckIntegration", "Start KEY", "Pause on", "Make banner UNIT", "Load rewarded", "Show interstitial",
    // "Hide banner", "Destroy banner"...
    std::vector<std::string> calls;
    std::map<AdFormat, bool> ready;  // IsReady's answer per format

    std::string EngineVersion() const override { return "fake 1.0"; }
    void CheckIntegration() override { calls.push_back("CheckIntegration"); }
    void Start(const std::string& appKey) override { calls.push_back("Start " + appKey); }
    void SetPauseWhileShown(bool on) override {
        calls.push_back(std::string("Pause ") + (on ? "on" : "off"));
    }
    void Load(AdObject& ad) override { calls.push_back(std::string("Load ") + FormatName(ad.Format())); }
    void Show(AdObject& ad) override { calls.push_back(std::string("Show ") + FormatName(ad.Format())); }
    bool IsReady(const AdObject& ad) const override {
        auto it = ready.find(ad.Format());
        return it != ready.end() && it->second;
    }
    void Hide(AdObject& ad) override { calls.push_back(std::string("Hide ") + FormatName(ad.Format())); }
    void Destroy(AdObject& ad) override {
        calls.push_back(std::string("Destroy ") + FormatName(ad.Format()));
    }

    // The newest ad object of the format, or null.
    AdObject* AdOf(AdFormat format) const;
    // Answers, delivered by the dispatcher at the next frame.
    void AnswerStart(bool ok);
    void Send(AdFormat format, Event event);
    void SendFailure(AdFormat format, Failure failure, int code = kAdNoFill);
    void SendReward(AdFormat format = AdFormat::Rewarded);
    void SendImpression(AdFormat format);
    // The record the fake sends for the format.
    static AdInfo InfoOf(AdFormat format);

private:
    engine::World& world_;
};

}  // namespace services
