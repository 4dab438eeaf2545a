/*
 * Shows or hides a locale button's check icon, which CheckWiring requires to be set.
 */
#include "game/front/locale_button_ui.hpp"

namespace game {

void LocaleButtonUI::SetCheckIcon(bool isActive) {
    checkIcon->SetActive(isActive);
}

void LocaleButtonUI::CheckWiring(engine::WiringCheck& check) const {
    check.NeedRef(checkIcon, "checkIcon");
}

}  // namespace game
