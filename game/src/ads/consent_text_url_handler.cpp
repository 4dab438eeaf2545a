#include "game/ads/consent_text_url_handler.hpp"

#include "engine/device.hpp"
#include "engine/input.hpp"

namespace game {

void ConsentTextUrlHandler::OnTap(const engine::PointerEvent&) {
    // The pointer's position now, not the event's: the text sits on a screen overlay.
    engine::Vec2 pointer = TheWorld().Use<engine::Input>().PointerScreen();
    std::optional<std::string> id = consentText->LinkAt(pointer);
    if (!id) return;
    auto& device = TheWorld().Use<engine::Device>();
    if (*id == "privacy")
        device.OpenUrl(privacyPolicyUrl);
    else if (*id == "terms")
        device.OpenUrl(termsAndConditionsUrl);
    else
        device.OpenUrl(homePageUrl);
}

void ConsentTextUrlHandler::CheckWiring(engine::WiringCheck& check) const {
    check.NeedRef(consentText, "consentText");
}

}  // namespace game
