/*
 * Runs the consent service's own dialogue beside the game's panel. At start it requests the
 * consent information; the answer refreshes the privacy button and, without an error, shows the
 * consent form if one is required. The button opens the privacy options form, whose answer
 * refreshes the button again. Service calls answer through callbacks that are dropped once the
 * manager is gone.
 */
#include "game/ads/consent_sdk_manager.hpp"

#include "engine/log.hpp"

namespace game {

namespace {

using Answer = std::function<void(const std::optional<services::ConsentError>&)>;

// The answer runs only while the manager exists.
template <class F>
Answer WhileAlive(ConsentSdkManager* manager, F then) {
    return [self = engine::Ref<ConsentSdkManager>(manager),
            then](const std::optional<services::ConsentError>& e) {
        if (ConsentSdkManager* live = self.Get()) then(*live, e);
    };
}

}  // namespace

services::ConsentService& ConsentSdkManager::Service() const {
    return TheWorld().Use<services::Consents>().Service();
}

void ConsentSdkManager::OnStart() {
    if (auto* button = privacyButton.Get()) {
        button->AddListener([self = engine::Ref<ConsentSdkManager>(this)] {
            if (ConsentSdkManager* live = self.Get()) live->ShowPrivacyOptionsForm();
        });
        // Disabled until the first answer, because the privacy status is not yet known.
        button->SetInteractable(false);
    }
    services::ConsentRequest request;
    request.underAgeOfConsent = false;
    Service().Update(request, WhileAlive(this, [](ConsentSdkManager& m, const auto& error) {
                         m.OnConsentInfoUpdated(error);
                     }));
}

void ConsentSdkManager::OnConsentInfoUpdated(const std::optional<services::ConsentError>& error) {
    // Refreshed before the error check, so the button follows the service's status even when the
    // update failed.
    UpdatePrivacyButton();
    if (error) {
        engine::Log::Error(error->ToString());
        return;
    }
    Service().ShowConsentFormIfRequired(WhileAlive(this, [](ConsentSdkManager& m, const auto& formError) {
        if (formError) {
            engine::Log::Error(formError->ToString());
            return;
        }
        // Asked, and left unused: the game's own panel alone starts the ads.
        (void)m.Service().CanRequestAds();
    }));
}

// The button can be pressed only while the service reports the options as required. Called after
// each answer or reset that may change that status.
void ConsentSdkManager::UpdatePrivacyButton() {
    if (auto* button = privacyButton.Get())
        button->SetInteractable(Service().PrivacyOptionsStatus() == services::PrivacyOptions::Required);
}

void ConsentSdkManager::ShowPrivacyOptionsForm() {
    engine::Log::Info("Showing privacy options form.");
    Service().ShowPrivacyOptionsForm(WhileAlive(this, [](ConsentSdkManager& m, const auto& error) {
        m.UpdatePrivacyButton();
        if (error) engine::Log::Error("Error showing privacy options form with error: " + error->message);
    }));
}

void ConsentSdkManager::ResetConsentInformation() {
    Service().Reset();
    UpdatePrivacyButton();
}

}  // namespace game
