#pragma once
// The rename panel: `UpdateUserName` keeps the typed name on this device ("Username") and shows it on the
// button's caption; `ChangeUserName` sends it to the online services as the new display name and then asks
// for an interstitial. The local and the online name are separate. Both show as plain text.
#include "engine/ui.hpp"
#include "engine/world.hpp"

namespace game {

class ChangeName : public engine::Component {
public:
    engine::Ref<engine::TextInput> inputName;
    engine::Ref<engine::Label> nameOnButton;

    void ChangeUserName();
    void UpdateUserName();

    void OnStart() override;
    void CheckWiring(engine::WiringCheck& check) const override;
};

}  // namespace game
