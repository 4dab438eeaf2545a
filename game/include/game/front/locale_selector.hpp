#pragma once
// The language choice: restores the stored "LocaleID" at the scene's start, takes the player's pick,
// stores it and marks the matching language button.
#include <vector>

#include "engine/routine.hpp"
#include "engine/world.hpp"
#include "game/front/locale_button_ui.hpp"

namespace game {

class LocaleSelector : public engine::Component {
public:
    std::vector<engine::Ref<LocaleButtonUI>> localeButtons;

    // Dropped while a change is in progress; otherwise the change starts at once.
    void ChangeLocale(int localeId);
    bool Busy() const { return active; }

    void OnStart() override;

private:
    engine::Routine SetLocale(int localeId);

    bool active = false;
};

}  // namespace game
