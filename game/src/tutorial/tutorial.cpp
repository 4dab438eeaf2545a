/*
 * Shows a short hint in two steps, a bobbing box and a message, and then removes itself. OnStart
 * reads the stored state and starts BeginTutorial, which each frame checks for the step's key,
 * moves the box and refreshes the message. AdvanceCurrentState records progress in the
 * preferences, so a later start resumes at the stored state.
 */
#include "game/tutorial/tutorial.hpp"

#include <cmath>
#include <set>

#include "engine/format.hpp"
#include "engine/input.hpp"
#include "engine/prefs.hpp"

namespace game {

namespace {

constexpr const char* kTutorialKey = "Tutorial";
// Indexed by the numeric value of TutorialState, so the order here must follow the enum.
constexpr const char* kStateNames[] = {
    "None",           "PickFromConveyor", "DragToTable",    "WaitForCustomer", "ScanAtCashier",
    "GiveToCustomer", "CollectMoney",     "UsePepperSpray", "ThrowTrash",      "Ended"};
constexpr float kBoxBob = 0.5f;
// Radians per second: one full rise and fall takes 2π/5, about 1.26 seconds.
constexpr float kBoxBobRate = 5;
constexpr float kLinger = 5;  // seconds the last message stays up

// The hint runs on scaled time: while the game stands still (the settings open) its keys do nothing.
bool KeyPressed(engine::World& world, char key) {
    auto* input = world.Find<engine::Input>();
    return input && world.Time().timeScale > 0 && input->KeyPressed(key);
}

}  // namespace

std::string TutorialStateName(TutorialState state) {
    auto index = int32_t(state);
    // The state can come from a stored number, so it may lie outside the table; 12 then reads
    // "12".
    if (index >= 0 && index < int32_t(std::size(kStateNames))) return kStateNames[index];
    return std::to_string(index);
}

void Tutorial::OnStart() {
    // With nothing stored the hint starts at state 1. A stored state that neither loop handles
    // passes through both, and the hint is removed after the final wait.
    currentState = TutorialState(TheWorld().Preferences().GetInt(kTutorialKey, 1));
    if (currentState == TutorialState::Ended) {
        DestroyTutorial();
        return;
    }
    for (const StateMessage& entry : stateMessages) messageLookup[entry.State] = entry.Message;
    StartRoutine(BeginTutorial(), engine::StartMode::Now);
}

engine::Routine Tutorial::BeginTutorial() {
    engine::World& world = TheWorld();
    // The key is checked first, so in the frame of the press the message already changes to the
    // next state; the loop ends only on the following frame.
    while (currentState == TutorialState::PickFromConveyor) {
        if (KeyPressed(world, 'T')) AdvanceCurrentState();
        UpdateBoxPosition(Owner().Position());
        TryUpdateTutorialMessage();
        co_await engine::NextFrame{};
    }
    // Pressing Y leaves this loop in the same way, which is how the message for the state after
    // DragToTable gets shown before the wait below.
    while (currentState == TutorialState::DragToTable) {
        if (KeyPressed(world, 'Y')) AdvanceCurrentState();
        UpdateBoxPosition(Owner().Position());
        TryUpdateTutorialMessage();
        co_await engine::NextFrame{};
    }
    // The box goes at once while the last message stays. There is no box if both loops were
    // skipped.
    if (tutorialBox) world.Destroy(tutorialBox.Get());
    co_await engine::WaitSeconds{kLinger};
    DestroyTutorial();
}

void Tutorial::AdvanceCurrentState() {
    currentState = TutorialState(int32_t(currentState) + 1);
    // Not saved explicitly: the store's next save takes it along.
    TheWorld().Preferences().SetInt(kTutorialKey, int32_t(currentState));
}

void Tutorial::UpdateBoxPosition(engine::Vec3 position) {
    engine::World& world = TheWorld();
    if (!tutorialBox) tutorialBox = world.Instantiate(tutorialBoxPrefab, nullptr);
    // The swing is added to the position passed in, not to the box's own, so it does not add up
    // over frames.
    const float bob = kBoxBob * float(std::sin(kBoxBobRate * engine::GameTime()));
    tutorialBox->SetPosition({position.x, position.y + bob, position.z});
}

void Tutorial::TryUpdateTutorialMessage() {
    // The label is rewritten only when the state has changed, though this is called every frame.
    if (currentState == messageState) return;
    engine::Label& label = *tutorialMessage;
    if (auto it = messageLookup.find(currentState); it != messageLookup.end()) {
        label.SetText(it->second);
        // Set each time, so the red of an earlier missing message does not remain.
        label.color = {0, 0, 0, 1};
    } else {
        label.SetText(engine::Format("[ERROR] Tutorial message not found for state: {0}.",
                                     TutorialStateName(currentState)) +
                      " Please add a message to the 'stateMessages' list in the Inspector.");
        label.color = {1, 0, 0, 1};
    }
    messageState = currentState;
}

void Tutorial::DestroyTutorial() {
    engine::World& world = TheWorld();
    // The whole panel around the label goes, not just the text.
    if (auto* label = tutorialMessage.Get(); label && label->Owner().Parent())
        world.Destroy(label->Owner().Parent());
    world.Destroy(&Owner());
}

void Tutorial::CheckWiring(engine::WiringCheck& check) const {
    const engine::Label* label = tutorialMessage.Get();
    check.Need(label != nullptr, "tutorialMessage");
    if (label) {
        // Removing the hint destroys the label's parent: it must be a panel that holds the label alone.
        const engine::Entity* panel = label->Owner().Parent();
        check.Need(panel && !panel->Get<engine::Canvas>() && panel->Children().size() == 1, "tutorialMessage",
                   "must sit alone in a panel of its own");
    }
    check.Need(!tutorialBoxPrefab.empty() && TheWorld().HasTemplate(tutorialBoxPrefab), "tutorialBoxPrefab",
               "names no template");
    std::set<TutorialState> seen;
    for (const StateMessage& entry : stateMessages)
        check.Need(seen.insert(entry.State).second, "stateMessages",
                   "names " + TutorialStateName(entry.State) + " twice");
}

}  // namespace game
