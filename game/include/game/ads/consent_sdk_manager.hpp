#pragma once
// The consent service's flow: at start it updates the consent information and lets the service show its
// consent form when consent is required; the privacy button reopens the privacy-options form while the
// service says one is required. Nothing here touches "ICA" or the ads. Answers reach it only while it lives.
#include <optional>

#include "engine/ui.hpp"
#include "engine/world.hpp"
#include "services/consent.hpp"

namespace game {

class ConsentSdkManager : public engine::Component {
public:
    // Button to show the privacy options form (optional).
    engine::Ref<engine::Button> privacyButton;

    void ShowPrivacyOptionsForm();
    void ResetConsentInformation();

    void OnStart() override;

private:
    services::ConsentService& Service() const;
    void OnConsentInfoUpdated(const std::optional<services::ConsentError>& error);
    void UpdatePrivacyButton();
};

}  // namespace game
