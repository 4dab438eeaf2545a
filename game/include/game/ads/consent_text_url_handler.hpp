#pragma once
// Opens the publisher's pages from the links of the consent text: "privacy" the privacy policy, "terms"
// the terms and conditions, any other id the home page. A tap outside every link opens nothing.
#include <string>

#include "engine/pointer.hpp"
#include "engine/ui.hpp"
#include "engine/world.hpp"

namespace game {

struct ConsentLinks {
    std::string privacyPolicyUrl;
    std::string termsAndConditionsUrl;
    std::string homePageUrl;
};

class ConsentTextUrlHandler : public engine::Component, public engine::TapHandler {
public:
    explicit ConsentTextUrlHandler(ConsentLinks links = {})
        : privacyPolicyUrl(std::move(links.privacyPolicyUrl)),
          termsAndConditionsUrl(std::move(links.termsAndConditionsUrl)),
          homePageUrl(std::move(links.homePageUrl)) {}

    engine::Ref<engine::Label> consentText;  // required; on a screen canvas

    void OnTap(const engine::PointerEvent& event) override;
    void CheckWiring(engine::WiringCheck& check) const override;

private:
    const std::string privacyPolicyUrl;
    const std::string termsAndConditionsUrl;
    const std::string homePageUrl;
};

}  // namespace game
