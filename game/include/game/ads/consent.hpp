#pragma once
// The game's own consent panel: shown at start while "ICA" is not 1; accepting stores "ICA" = 1, saves
// and starts the ads.
#include "engine/world.hpp"

namespace game {

class Consent : public engine::Component {
public:
    engine::Ref<engine::Entity> consentPanel;  // required

    // The panel's accept button.
    void AcceptConsent();

    void OnStart() override;
    void CheckWiring(engine::WiringCheck& check) const override;
};

}  // namespace game
