#pragma once
// The main menu's operations: new game, continue, tutorial, clear the saved game and quit. The continue
// button is pressable only while a game is saved.
#include "engine/ui.hpp"
#include "engine/world.hpp"

namespace game {

class MainMenu : public engine::Component {
public:
    engine::Ref<engine::Button> continueButton;  // required

    void PlayNewGame();
    void PlayGame();
    void PlayTutorialGame();
    void QuitGame();
    void OnClearSavedGame();

    void OnStart() override;
    void CheckWiring(engine::WiringCheck& check) const override;

private:
    void ClearAllSaveData();
};

}  // namespace game
