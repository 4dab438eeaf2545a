/*
 * Runs the consent service's own form and the privacy options button. On start it requests a
 * consent update; the reply sets the button's state and, if there was no error, lets the service
 * show its form where required. The game's own consent panel is separate from this.
 */
#include "game/ads/consent_sdk_manager.hpp"

#include "engine/log.hpp"
#include "engine/while_alive.hpp"

namespace game {

services::ConsentService& ConsentSdkManager::Service() const {
    return TheWorld().Use<services::Consents>().Service();
}

void ConsentSdkManager::OnStart() {
    if (auto* button = privacyButton.Get()) {
        button->AddListener(engine::WhileAlive(this, &ConsentSdkManager::ShowPrivacyOptionsForm));
        // Stays disabled until the update's reply tells whether privacy options are required.
        button->SetInteractable(false);
    }
    services::ConsentRequest request;
    request.underAgeOfConsent = false;
    Service().Update(request, engine::WhileAlive(this, [](ConsentSdkManager& m, const auto& error) {
                         m.OnConsentInfoUpdated(error);
                     }));
}

void ConsentSdkManager::OnConsentInfoUpdated(const std::optional<services::ConsentError>& error) {
    // Runs before the error check, so the button reflects the service's status even after a failed
    // update.
    UpdatePrivacyButton();
    if (error) {
        engine::Log::Error(error->ToString());
        return;
    }
    Service().ShowConsentFormIfRequired(
        engine::WhileAlive(this, [](ConsentSdkManager& m, const auto& formError) {
            if (formError) {
                engine::Log::Error(formError->ToString());
                return;
            }
            // Asked, and left unused: the game's own panel alone starts the ads.
            (void)m.Service().CanRequestAds();
        }));
}

void ConsentSdkManager::UpdatePrivacyButton() {
    if (auto* button = privacyButton.Get())
        button->SetInteractable(Service().PrivacyOptionsStatus() == services::PrivacyOptions::Required);
}

void ConsentSdkManager::ShowPrivacyOptionsForm() {
    engine::Log::Info("Showing privacy options form.");
    Service().ShowPrivacyOptionsForm(engine::WhileAlive(this, [](ConsentSdkManager& m, const auto& error) {
        // The status is read again once the form is done, with or without an error, since the
        // player's choices may have changed it.
        m.UpdatePrivacyButton();
        if (error) engine::Log::Error("Error showing privacy options form with error: " + error->message);
    }));
}

void ConsentSdkManager::ResetConsentInformation() {
    Service().Reset();
    // The reset may change the privacy status, so the button is brought back in line with it.
    UpdatePrivacyButton();
}

}  // namespace game
