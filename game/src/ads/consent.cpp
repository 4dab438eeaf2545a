/*
 * Shows the consent panel while no consent is stored, and on acceptance stores it and starts the
 * ads.
 */
#include "game/ads/consent.hpp"

#include "engine/prefs.hpp"
#include "game/ads/ad_manager.hpp"

namespace game {

void Consent::OnStart() {
    if (TheWorld().Preferences().GetInt(AdManager::kConsentKey, 0) == 0) consentPanel->SetActive(true);
}

void Consent::AcceptConsent() {
    consentPanel->SetActive(false);
    auto& prefs = TheWorld().Preferences();
    prefs.SetInt(AdManager::kConsentKey, 1);
    // Saved before the ads start, so a later run's AdManager::OnStart can start them.
    prefs.Save();
    if (AdManager::Instance) AdManager::Instance->InitAds();
}

void Consent::CheckWiring(engine::WiringCheck& check) const {
    check.NeedRef(consentPanel, "consentPanel");
}

}  // namespace game
