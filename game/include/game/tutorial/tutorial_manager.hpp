#pragma once
// The guided tutorial: fifteen steps, each with its instruction, an arrow over its target, the click
// catcher and the halos. The components that handle the player's action advance it; the market steps
// are advanced by the manager's own button operations.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/routine.hpp"
#include "engine/ui.hpp"
#include "engine/world.hpp"

namespace game {

enum class TutorialStep : int32_t {
    ConveyorPickup = 0,
    PlaceOnTable = 1,
    ScanProduct = 2,
    GiveToCustomer = 3,
    CollectMoney = 4,
    StopThief = 5,
    DisposeTrash = 6,
    NewStep1 = 7,
    NewStep2 = 8,
    NewStep3 = 9,
    NewStep4 = 10,
    NewStep5 = 11,
    OpenMarket = 12,
    BuyFromMarket = 13,
    BuyItem = 14,
};

// The member's name ("ConveyorPickup"); a value outside the members as its number.
std::string TutorialStepName(TutorialStep step);

class TutorialManager : public engine::Component {
public:
    bool isTutorialMode = true;             // set at start: whether the active scene is "TutorialScene"
    std::vector<std::string> instructions;  // only the length counts: steps below it get an instruction
    engine::Ref<engine::Label> instructionText;
    std::string arrowPrefab;
    std::vector<engine::Ref<engine::Entity>> arrowTargets;  // by step number
    engine::Ref<engine::CanvasGroup> fadeCanvas;            // its object hidden until the fade
    float fadeDuration = 2;
    engine::Ref<engine::Image> haloImage;  // OpenMarket
    engine::Ref<engine::Entity> haloTarget;
    engine::Ref<engine::Image> haloImage2;  // BuyFromMarket
    engine::Ref<engine::Entity> haloTarget2;
    engine::Ref<engine::Image> haloImage3;  // BuyItem
    engine::Ref<engine::Entity> haloTarget3;
    engine::Ref<engine::Image> haloImage4;  // NewStep4, fixed
    engine::Ref<engine::Image> haloImage5;  // NewStep5, fixed
    float haloMinAlpha = 0.3f;
    float haloMaxAlpha = 0.8f;
    float haloPulseSpeed = 2;
    std::string thiefPrefab;
    engine::Ref<engine::Entity> thiefSpawnPoint;
    std::string trashPrefab;
    engine::Ref<engine::Entity> trashSpawnPoint;
    TutorialStep currentStep = TutorialStep::ConveyorPickup;
    engine::Ref<engine::Entity> tutorialClickCatcher;

    engine::Ref<engine::Entity> CurrentArrow() const { return currentArrow; }

    void AdvanceStep();
    void TriggerThiefSpawn();
    void OnMarketButtonClicked();
    void OnMarketBuyButtonClicked();
    void OnInsideMarketButtonClicked();
    void EndTutorial();

    // The halos' alpha at game time t.
    float HaloAlpha(double t) const;

    void OnStart() override;
    void OnFrame() override;
    void CheckWiring(engine::WiringCheck& check) const override;

private:
    void SetupStep(TutorialStep step);
    void TriggerTrashSpawn();
    engine::Routine FadeAndLoadScene(std::string sceneName);

    engine::Ref<engine::Entity> currentArrow;
};

// Moves `follower` onto `target`: a UI follower to the target's screen centre, a world one to the target's
// world position.
void MoveOnto(engine::Entity& follower, const engine::Entity& target);

}  // namespace game
