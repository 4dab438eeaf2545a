/*
 * Lets a test play the ad network: each answer or send posts a task to the world's dispatcher,
 * which raises the matching signal on an ad object or the network itself.
 */
#include "services/fake_ads.hpp"

namespace services {

AdObject* FakeAds::AdOf(AdFormat format) const {
    AdObject* found = nullptr;
    // The loop runs on after a match, so the last ad of a format wins.
    for (const auto& ad : AdObjects())
        if (ad->Format() == format) found = ad.get();
    return found;
}

AdInfo FakeAds::InfoOf(AdFormat format) {
    return {std::string("unit-") + FormatName(format), format, "fake"};
}

void FakeAds::AnswerStart(bool ok) {
    world_.Post([this, ok] {
        if (ok)
            RaiseStarted({"fake-key"});
        else
            RaiseStartFailed({kAdInitFailed, "initialisation failed"});
    });
}

void FakeAds::Send(AdFormat format, Event event) {
    world_.Post([this, format, event] {
        // Looked up when the task runs, so an ad made after the call still gets the event; with
        // none, it is dropped.
        if (AdObject* ad = AdOf(format)) Raise(*ad, event, InfoOf(format));
    });
}

void FakeAds::SendFailure(AdFormat format, Failure failure, int code) {
    world_.Post([this, format, failure, code] {
        if (AdObject* ad = AdOf(format))
            Raise(*ad, failure, {code, code == kAdNoFill ? "no fill" : "display failed"});
    });
}

void FakeAds::SendReward(AdFormat format) {
    world_.Post([this, format] {
        if (AdObject* ad = AdOf(format)) RaiseReward(*ad, InfoOf(format), AdReward{});
    });
}

void FakeAds::SendImpression(AdFormat format) {
    world_.Post([this, format] { RaiseImpression({InfoOf(format)}); });
}

}  // namespace services
