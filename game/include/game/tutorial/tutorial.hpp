#pragma once
// The state-message tutorial: shows the scene's message for its stored state and keeps a bobbing box at
// its own position; T and Y move it through its first two states, after which it removes itself.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/math.hpp"
#include "engine/routine.hpp"
#include "engine/ui.hpp"
#include "engine/world.hpp"

namespace game {

enum class TutorialState : int32_t {
    None = 0,
    PickFromConveyor = 1,
    DragToTable = 2,
    WaitForCustomer = 3,
    ScanAtCashier = 4,
    GiveToCustomer = 5,
    CollectMoney = 6,
    UsePepperSpray = 7,
    ThrowTrash = 8,
    Ended = 9,
};

// The member's name ("DragToTable"); a value outside the members as its number.
std::string TutorialStateName(TutorialState state);

struct StateMessage {
    TutorialState State = TutorialState::None;
    std::string Message;
};

class Tutorial : public engine::Component {
public:
    std::vector<StateMessage> stateMessages;
    engine::Ref<engine::Label> tutorialMessage;  // required; its parent is the message panel
    std::string tutorialBoxPrefab;

    TutorialState CurrentState() const { return currentState; }
    engine::Ref<engine::Entity> TutorialBox() const { return tutorialBox; }

    void OnStart() override;
    void CheckWiring(engine::WiringCheck& check) const override;

private:
    void DestroyTutorial();
    engine::Routine BeginTutorial();
    void TryUpdateTutorialMessage();
    void UpdateBoxPosition(engine::Vec3 position);
    void AdvanceCurrentState();

    TutorialState currentState = TutorialState::PickFromConveyor;
    TutorialState messageState = TutorialState::None;
    std::map<TutorialState, std::string> messageLookup;
    engine::Ref<engine::Entity> tutorialBox;
};

}  // namespace game
