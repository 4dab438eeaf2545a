#pragma once
// One language button: the locale index it stands for and its check mark.
#include "engine/world.hpp"

namespace game {

class LocaleButtonUI : public engine::Component {
public:
    int localeId = 0;
    engine::Ref<engine::Entity> checkIcon;  // required

    void SetCheckIcon(bool isActive);

    void CheckWiring(engine::WiringCheck& check) const override;
};

}  // namespace game
