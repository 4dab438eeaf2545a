/*
 * Starts, continues or clears a game from the menu: the new game, tutorial and clear actions wipe
 * the saved data before loading a scene, while PlayGame loads the same scene as PlayNewGame with
 * the stored data left in place.
 */
#include "game/front/main_menu.hpp"

#include "engine/device.hpp"
#include "engine/log.hpp"
#include "engine/prefs.hpp"
#include "game/floor/conveyor_belt.hpp"
#include "game/saving/saved_keys.hpp"

namespace game {

void MainMenu::OnStart() {
    // Any stored record counts, a lost game included: it reopens on its game-over panel.
    continueButton->SetInteractable(TheWorld().Preferences().Has(kSaveDataKey));
}

void MainMenu::CheckWiring(engine::WiringCheck& check) const {
    check.NeedRef(continueButton, "continueButton");
}

void MainMenu::PlayNewGame() {
    ClearAllSaveData();
    TheWorld().LoadScene("GameScene");
}

void MainMenu::PlayGame() {
    TheWorld().LoadScene("GameScene");
}

void MainMenu::PlayTutorialGame() {
    ClearAllSaveData();
    TheWorld().LoadScene("TutorialScene");
}

void MainMenu::QuitGame() {
    TheWorld().Use<engine::Device>().Quit();
}

void MainMenu::OnClearSavedGame() {
    ClearAllSaveData();
    engine::Log::Info("[MainMenu] Save verisi + Conveyor sýfýrlandý.");
    TheWorld().LoadScene(1);
}

void MainMenu::ClearAllSaveData() {
    engine::Prefs& prefs = TheWorld().Preferences();
    // A live belt is asked to reset itself; without one its stored items are deleted by key.
    // Saving comes last, after every deletion.
    if (ConveyorBelt::Instance)
        ConveyorBelt::Instance->ResetConveyor();
    else
        prefs.Delete(kConveyorExistingItemsKey);
    for (const char* key : kSavedGameKeys) prefs.Delete(key);
    prefs.Save();
}

}  // namespace game
