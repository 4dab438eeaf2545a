#pragma once
// A scriptable consent service for unit tests: it records the calls in order, reports the status it is
// given and answers each waiting call only when told, through the world's dispatcher.
#include <deque>
#include <string>
#include <vector>

#include "services/consent.hpp"

namespace services {

class FakeConsent : public ConsentService {
public:
    explicit FakeConsent(engine::World& world) : world_(world) {}

    std::vector<std::string> calls;  // "Update", "ShowConsentForm", "ShowPrivacyForm", "Reset"
    PrivacyOptions status = PrivacyOptions::NotDetermined;
    bool canRequestAds = false;

    void Update(const ConsentRequest& request, ConsentDone done) override;
    void ShowConsentFormIfRequired(ConsentDone done) override;
    PrivacyOptions PrivacyOptionsStatus() const override { return status; }
    void ShowPrivacyOptionsForm(ConsentDone done) override;
    bool CanRequestAds() const override { return canRequestAds; }
    void Reset() override { calls.push_back("Reset"); }

    size_t Waiting() const { return waiting_.size(); }
    // Answers the oldest waiting call at the next frame; false when none waits.
    bool Answer(std::optional<ConsentError> error = std::nullopt);
    bool lastUnderAge = true;

private:
    engine::World& world_;
    std::deque<ConsentDone> waiting_;
};

}  // namespace services
