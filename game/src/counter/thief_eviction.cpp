/*
 * Drives off a thief that stays in the trigger area for evictionTime seconds. Entering stores the
 * thief and zeroes the timer, each stay callback adds to the timer, and the exit of a thief drops
 * the target. When the time is reached, the sound and the spray effect start, the thief is
 * evicted, and a tutorial waiting for this step moves on.
 */
#include "game/counter/thief_eviction.hpp"

#include "engine/log.hpp"
#include "game/counter/thief.hpp"
#include "game/tutorial/tutorial_manager.hpp"

namespace game {

void ThiefEviction::OnTriggerEnter(engine::Collider& other) {
    if (auto* thief = other.Owner().Get<Thief>()) {
        currentThief = thief;
        currentTime = 0;
    }
}

// Called once per physics step for every object in contact, so the count grows once per object.
void ThiefEviction::OnTriggerStay(engine::Collider&) {
    Thief* thief = currentThief.Get();
    if (!thief || thief->PendingDestroy()) return;
    currentTime += engine::DeltaTime();
    if (currentTime < evictionTime) return;

    if (auto* source = audioSource.Get(); source && sprayClip) source->PlayOnce(sprayClip);
    if (auto* effect = sprayEffectPrefab.Get()) effect->SetActive(true);
    StartRoutine(DisableSprayAfter(evictionTime), engine::StartMode::Now);
    thief->EvictThief();
    // With the target cleared, later stay callbacks return early, so one entry leads to one
    // eviction.
    currentThief = nullptr;
    if (auto* tutorial = TheWorld().FindFirst<TutorialManager>();
        tutorial && tutorial->isTutorialMode && tutorial->currentStep == TutorialStep::StopThief) {
        tutorial->AdvanceStep();
        engine::Log::Info("[Tutorial] Hýrsýz kovuldu.");
    }
}

void ThiefEviction::OnTriggerExit(engine::Collider& other) {
    if (other.Owner().Get<Thief>()) currentThief = nullptr;
}

engine::Routine ThiefEviction::DisableSprayAfter(float delay) {
    co_await engine::WaitSeconds{delay};
    if (auto* effect = sprayEffectPrefab.Get()) effect->SetActive(false);
}

}  // namespace game
