/*
 * Leads the player through numbered steps, each with its text, arrow and halo. AdvanceStep raises
 * the step, lets SetupStep rebuild what is shown, and then triggers what belongs to entering it: a
 * thief, trash or the end of the day. OnFrame keeps the arrow and the market halos moving with
 * their targets. The market buttons act only in their own step, and the last of them fades out and
 * loads the main menu.
 */
#include "game/tutorial/tutorial_manager.hpp"

#include <cmath>

#include "engine/format.hpp"
#include "engine/locale.hpp"
#include "engine/log.hpp"
#include "engine/prefs.hpp"
#include "game/shift/day_system.hpp"

namespace game {

namespace {

constexpr const char* kTutorialCompletedKey = "TutorialCompleted";
// Looked up by the numeric value of TutorialStep, so the order must follow the enum.
constexpr const char* kStepNames[] = {
    "ConveyorPickup", "PlaceOnTable", "ScanProduct", "GiveToCustomer", "CollectMoney",
    "StopThief",      "DisposeTrash", "NewStep1",    "NewStep2",       "NewStep3",
    "NewStep4",       "NewStep5",     "OpenMarket",  "BuyFromMarket",  "BuyItem",
};
constexpr engine::Vec3 kUp{0, 1, 0};
// With the bob of 0.3 the arrow moves between 1.2 and 1.8 above its target.
constexpr float kArrowLift = 1.5f;
constexpr float kArrowBob = 0.3f;
constexpr float kArrowBobRate = 3;

void ShowIfSet(const engine::Ref<engine::Image>& halo, bool shown) {
    if (auto* image = halo.Get()) image->Owner().SetActive(shown);
}

// A halo without a target stays as its step set it.
bool TargetShown(const engine::Ref<engine::Entity>& target) {
    const engine::Entity* e = target.Get();
    return !e || e->Active();
}

}  // namespace

std::string TutorialStepName(TutorialStep step) {
    auto index = int32_t(step);
    if (index >= 0 && index < int32_t(std::size(kStepNames))) return kStepNames[index];
    return std::to_string(index);
}

// Two UI elements may sit under different parents or canvases, so their positions are matched
// through screen pixels. If either is not on a canvas, or the follower lacks a rect or parent, the
// plain position is copied.
void MoveOnto(engine::Entity& follower, const engine::Entity& target) {
    auto* rect = follower.Get<engine::UiRect>();
    engine::Canvas* canvas = engine::CanvasOf(follower);
    engine::Entity* parent = follower.Parent();
    if (!rect || !canvas || !parent || !engine::CanvasOf(target)) {
        follower.SetPosition(target.Position());
        return;
    }
    const float scale = canvas->PixelScale();
    // The scale is a divisor below; at zero the follower keeps its place.
    if (scale <= 0) return;
    // Screen pixels (y down) back into the parent's canvas pixels (y up, from its bottom-left corner).
    const engine::Vec2 centre = engine::ScreenRectOf(target).Center();
    const engine::PixelRect frame = engine::ScreenRectOf(*parent);
    // Both anchors go to the parent's bottom-left corner because the offset is measured from
    // there. For a parent at (100, 50), 400 high, at scale 2, a target centre of (300, 250) gives
    // (100, 100).
    rect->anchorMin = rect->anchorMax = {0, 0};
    rect->anchoredPosition = {(centre.x - frame.x) / scale, (frame.y + frame.h - centre.y) / scale};
}

void TutorialManager::OnStart() {
    isTutorialMode = TheWorld().ActiveSceneName() == "TutorialScene";
    // A starting step is shown without its entering effect.
    SetupStep(currentStep);
    engine::Log::Info("isTutorialMode: " + engine::ToText(isTutorialMode));
}

void TutorialManager::SetupStep(TutorialStep step) {
    engine::World& world = TheWorld();
    const auto index = size_t(step);
    // A step beyond the list leaves the previous text standing.
    if (index < instructions.size()) {
        const std::string key = "tutorial" + std::to_string(index);
        auto* locale = world.Find<engine::Localization>();
        // Without localization the key itself is shown, such as "tutorial3" for step 3.
        instructionText->SetText(locale ? locale->Get("TutorialTable", key) : key);
    }

    // The old arrow goes even when the new step has no target; otherwise it would keep pointing at
    // the finished step.
    if (currentArrow) world.Destroy(currentArrow.Get());
    currentArrow.Reset();
    if (index < arrowTargets.size()) {
        engine::Vec3 at = arrowTargets[index]->Position() + kUp * kArrowLift;
        currentArrow = world.Instantiate(arrowPrefab, at, /*rotation=*/0, /*parent=*/nullptr);
    }

    // The range test needs NewStep1 to NewStep5 to stay consecutive in the enum; a step put
    // between them would switch the catcher on as well.
    tutorialClickCatcher->SetActive(step >= TutorialStep::NewStep1 && step <= TutorialStep::NewStep5);

    ShowIfSet(haloImage, step == TutorialStep::OpenMarket);
    ShowIfSet(haloImage2, step == TutorialStep::BuyFromMarket);
    ShowIfSet(haloImage3, step == TutorialStep::BuyItem);
    ShowIfSet(haloImage4, step == TutorialStep::NewStep4);
    ShowIfSet(haloImage5, step == TutorialStep::NewStep5);
}

void TutorialManager::AdvanceStep() {
    // The game's own log text, odd letters and all (docs/game-guide.md, Names and files).
    engine::Log::Info("AdvanceStep çaðrýldý! Þu anki adým: " + TutorialStepName(currentStep));
    currentStep = TutorialStep(int32_t(currentStep) + 1);
    SetupStep(currentStep);

    if (currentStep == TutorialStep::StopThief) TriggerThiefSpawn();
    if (currentStep == TutorialStep::DisposeTrash) TriggerTrashSpawn();
    if (currentStep == TutorialStep::NewStep4) {
        engine::Log::Info("[Tutorial] Market adýmýna geçildi, gün bitiriliyor");
        DaySystem::Instance->TriggerEndDay();
    }
    if (currentStep == TutorialStep::OpenMarket) haloImage->Owner().SetActive(true);
    engine::Log::Info("Yeni step: " + TutorialStepName(currentStep));
}

void TutorialManager::TriggerThiefSpawn() {
    // Without a prefab or a spawn point nothing appears, but the step has still been entered.
    if (thiefPrefab.empty() || !thiefSpawnPoint) return;
    TheWorld().Instantiate(thiefPrefab, thiefSpawnPoint->Position(), /*rotation=*/0, /*parent=*/nullptr);
    engine::Log::Info("[Tutorial] Hýrsýz spawnlandý");
}

void TutorialManager::TriggerTrashSpawn() {
    if (trashPrefab.empty() || !trashSpawnPoint) return;
    TheWorld().Instantiate(trashPrefab, trashSpawnPoint->Position(), /*rotation=*/0, /*parent=*/nullptr);
    engine::Log::Info("[Tutorial] Çöp spawnlandý");
}

// A triangle wave: the phase runs from 0 to 2, and p climbs from 0 to 1 and falls back. With alpha
// from 0.2 to 1, phase 0.5 gives p 0.5 and alpha 0.6, and phase 1 gives the full 1. A pulse speed
// of 2 makes one cycle per second.
float TutorialManager::HaloAlpha(double t) const {
    const double phase = std::fmod(t * double(haloPulseSpeed), 2.0);
    const float p = 1 - float(std::abs(phase - 1));
    return haloMinAlpha + (haloMaxAlpha - haloMinAlpha) * p;
}

void TutorialManager::OnFrame() {
    const double t = engine::GameTime();
    const auto index = size_t(currentStep);
    if (auto* arrow = currentArrow.Get(); arrow && index < arrowTargets.size()) {
        const float bob = kArrowBob * float(std::sin(kArrowBobRate * t));
        // The target's position is read anew each frame, so the arrow follows a target that moves.
        arrow->SetPosition(arrowTargets[index]->Position() + kUp * kArrowLift + kUp * bob);
    }
    // The entries refer to the members and copy nothing. Only these three halos pulse and follow a
    // target; the fourth and fifth are just switched on and off by SetupStep.
    const struct {
        const engine::Ref<engine::Image>& halo;
        const engine::Ref<engine::Entity>& target;
        TutorialStep step;
    } pulsing[] = {{haloImage, haloTarget, TutorialStep::OpenMarket},
                   {haloImage2, haloTarget2, TutorialStep::BuyFromMarket},
                   {haloImage3, haloTarget3, TutorialStep::BuyItem}};
    for (const auto& p : pulsing) {
        engine::Image* image = p.halo.Get();
        if (!image) continue;
        // The step's ring goes with its target: hidden while the target is (a market closed at its buy
        // step), back once it shows again.
        if (p.step == currentStep && image->Owner().ActiveSelf() != TargetShown(p.target))
            image->Owner().SetActive(!image->Owner().ActiveSelf());
        if (!image->Owner().ActiveSelf()) continue;
        image->color.a = HaloAlpha(t);
        if (const engine::Entity* followed = p.target.Get()) MoveOnto(image->Owner(), *followed);
    }
}

void TutorialManager::OnMarketButtonClicked() {
    // Clicks in other steps are ignored, so a second click after the advance does not skip a step.
    if (currentStep != TutorialStep::OpenMarket) return;
    haloImage->Owner().SetActive(false);
    AdvanceStep();
}

void TutorialManager::OnMarketBuyButtonClicked() {
    if (currentStep != TutorialStep::BuyFromMarket) return;
    haloImage2->Owner().SetActive(false);
    AdvanceStep();
}

void TutorialManager::OnInsideMarketButtonClicked() {
    if (currentStep != TutorialStep::BuyItem) return;
    haloImage3->Owner().SetActive(false);
    // The step stays at BuyItem, because this path ends in a scene change and not in AdvanceStep.
    StartRoutine(FadeAndLoadScene("MainMenuScene"), engine::StartMode::Now);
}

// The name is taken by value because the routine runs on after the caller has returned; a
// reference to the temporary string would dangle by the time the scene is loaded.
engine::Routine TutorialManager::FadeAndLoadScene(std::string sceneName) {
    float timer = 0;
    fadeCanvas->Owner().SetActive(true);
    while (timer < fadeDuration) {
        timer += engine::DeltaTime();
        // With a duration of 2 seconds, 0.5 seconds in gives alpha 0.25. The clamp catches the
        // last frame, which usually overshoots. A duration of zero skips the loop and loads at
        // once.
        if (auto* group = fadeCanvas.Get()) group->alpha = engine::Clamp01(timer / fadeDuration);
        co_await engine::NextFrame{};
    }
    TheWorld().LoadScene(sceneName);
}

void TutorialManager::EndTutorial() {
    // Not saved explicitly: the store's next save takes it along.
    TheWorld().Preferences().SetInt(kTutorialCompletedKey, 1);
    TheWorld().LoadScene("MainGame");
}

// Demands the references that the steps use without testing them. The fourth and fifth halos are
// not listed, since ShowIfSet accepts an empty one.
void TutorialManager::CheckWiring(engine::WiringCheck& check) const {
    if (!instructions.empty()) check.NeedRef(instructionText, "instructionText");
    check.Need(!arrowPrefab.empty() && TheWorld().HasTemplate(arrowPrefab), "arrowPrefab",
               "names no template");
    // SetupStep and OnFrame use each entry directly, so an empty one has to be found here; the
    // message gives its index, counted from 0.
    for (size_t i = 0; i < arrowTargets.size(); ++i)
        check.Need(bool(arrowTargets[i]), "arrowTargets", "has an empty entry " + std::to_string(i));
    check.NeedRef(tutorialClickCatcher, "tutorialClickCatcher");
    check.NeedRef(fadeCanvas, "fadeCanvas");
    check.NeedRef(haloImage, "haloImage");
    check.NeedRef(haloImage2, "haloImage2");
    check.NeedRef(haloImage3, "haloImage3");
    check.Need(TheWorld().FindFirst<DaySystem>(true) != nullptr, "DaySystem",
               "is missing: the end-of-day step needs the day cycle");
}

}  // namespace game
