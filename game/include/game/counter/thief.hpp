#pragma once
// A thief: after a short delay takes money from the total at intervals until its limit, an empty
// total, the cartoon police, the spray or the day's end.
#include <cstdint>

#include "engine/audio.hpp"
#include "engine/routine.hpp"
#include "engine/world.hpp"

namespace game {

class TotalMoneyDisplay;
class TutorialManager;

class Thief : public engine::Component {
public:
    engine::Ref<TutorialManager> tutorialManager;  // found at start; may be absent
    float stealInterval = 1;
    int32_t minStealAmount = 1;
    int32_t maxStealAmount = 5;
    int32_t maxTotalSteal = 20;
    float stealStartDelay = 2;
    engine::ClipRef thiefBlockedClip;

    void SetStealAmounts(int32_t min, int32_t max);
    void SetMaxTotalSteal(int32_t newMaxTotalSteal);
    void SetSpawnPoint(engine::Ref<engine::Entity> point);
    void EvictThief();

    int32_t StolenAmount() const { return stolenAmount; }
    bool IsBeingEvicted() const { return isBeingEvicted; }
    engine::Ref<engine::Entity> SpawnPoint() const { return spawnPoint; }
    bool Stealing() const { return stealRoutine != 0 && RoutineRunning(stealRoutine); }

    void OnStart() override;
    void OnFrame() override;
    void OnDestroy() override;

private:
    engine::Routine StartStealingAfterDelay();
    engine::Routine StealMoney();

    engine::Ref<engine::AudioSource> sfxPlayer;
    int32_t stolenAmount = 0;
    bool isBeingEvicted = false;
    engine::RoutineId stealRoutine = 0;
    engine::Ref<TotalMoneyDisplay> moneyDisplay;
    engine::Ref<engine::Entity> spawnPoint;
};

}  // namespace game
