/*
 * Logs each request and holds its callback until the test calls Answer, which serves one queue in
 * call order, whichever method asked.
 */
#include "services/fake_consent.hpp"

namespace services {

void FakeConsent::Update(const ConsentRequest& request, ConsentDone done) {
    calls.push_back("Update");
    lastUnderAge = request.underAgeOfConsent;
    waiting_.push_back(std::move(done));
}

void FakeConsent::ShowConsentFormIfRequired(ConsentDone done) {
    calls.push_back("ShowConsentForm");
    waiting_.push_back(std::move(done));
}

void FakeConsent::ShowPrivacyOptionsForm(ConsentDone done) {
    calls.push_back("ShowPrivacyForm");
    waiting_.push_back(std::move(done));
}

// Takes the oldest request: after Update then ShowPrivacyOptionsForm, the first call answers
// Update; false means nothing was waiting.
bool FakeConsent::Answer(std::optional<ConsentError> error) {
    if (waiting_.empty()) return false;
    ConsentDone done = std::move(waiting_.front());
    waiting_.pop_front();
    world_.Post([done = std::move(done), error] { done(error); });
    return true;
}

}  // namespace services
