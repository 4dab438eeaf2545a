#pragma once
// The spray: a thief that stays in contact with it long enough is driven out.
#include "engine/audio.hpp"
#include "engine/physics.hpp"
#include "engine/routine.hpp"
#include "engine/world.hpp"

namespace game {

class Thief;

class ThiefEviction : public engine::Component {
public:
    float evictionTime = 1;
    engine::Ref<engine::AudioSource> audioSource;
    engine::ClipRef sprayClip;
    engine::Ref<engine::Entity> sprayEffectPrefab;  // a scene object, shown and hidden

    float CurrentTime() const { return currentTime; }
    engine::Ref<Thief> CurrentThief() const { return currentThief; }

    void OnTriggerEnter(engine::Collider& other) override;
    void OnTriggerStay(engine::Collider& other) override;
    void OnTriggerExit(engine::Collider& other) override;

private:
    engine::Routine DisableSprayAfter(float delay);

    float currentTime = 0;
    engine::Ref<Thief> currentThief;
};

}  // namespace game
