#pragma once
// Brings customers and thieves to the counter while the day runs, on two timers drawn from the day's
// ranges; customers and thieves share the spawn points, each paired with a place at the counter.
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/audio.hpp"
#include "engine/math.hpp"
#include "engine/published.hpp"
#include "engine/routine.hpp"
#include "engine/world.hpp"
#include "game/counter/spawn_points.hpp"

namespace game {

class ConveyorBelt;
class WorkingDay;

class CustomerSpawner : public SpawnPoints {
public:
    // Published when the spawner starts; a later spawner replaces it.
    static engine::Published<CustomerSpawner, engine::InstancePolicy::LatestWins> Instance;

    engine::Ref<ConveyorBelt> conveyorBelt;
    engine::Ref<WorkingDay> daySystem;

    // Customer Spawn Settings
    std::vector<std::string> customerPrefabs;
    std::vector<engine::Ref<engine::Entity>> spawnPoints;
    std::vector<engine::Ref<engine::Entity>> targetPoints;  // targetPoints[i] belongs to spawnPoints[i]
    float minSpawnTime = 0;
    float maxSpawnTime = 0;

    // Thief Settings
    std::string thiefPrefab;
    float minThiefSpawnTime = 0;
    float maxThiefSpawnTime = 0;
    int32_t currentThiefMinSteal = 0;
    int32_t currentThiefMaxSteal = 0;
    int32_t currentThiefMaxTotalSteal = 0;

    // Reward Settings
    std::string moneyPrefab;
    engine::Ref<engine::Entity> moneySpawnPoint;
    engine::Ref<engine::Entity> moneySpawnParent;

    // Compass Buff
    std::string compassArrowPrefab;
    float compassArrowLifetime = 2;

    // SFX
    engine::Ref<engine::AudioSource> customerSpawnAudioSource;
    engine::ClipRef customerSpawnClip;

    int32_t currentMaxOrders = 0;
    int32_t maxConcurrentCustomers = 0;

    void SetDifficulty(int32_t maxOrders, int32_t maxCustomers, float customerSpawn, float thiefSpawn,
                       int32_t thiefMinSteal, int32_t thiefMaxSteal, int32_t thiefMaxTotalSteal);
    void ResetSpawn();
    void FreeSpawnPoint(engine::Ref<engine::Entity> spawnPoint) override;

    // Read-only views for the day cycle, the save and tests.
    float CustomerSpawnTimer() const { return customerSpawnTimer; }
    float ThiefSpawnTimer() const { return thiefSpawnTimer; }
    int32_t CustomerCount() const { return customerCount; }
    // True while a customer or thief holds the point (a point without an entry is free).
    bool IsOccupied(const engine::Ref<engine::Entity>& spawnPoint) const;

    void OnStart() override;
    void OnFrame() override;
    void CheckWiring(engine::WiringCheck& check) const override;

private:
    engine::Routine TrySpawnCustomer();
    void TrySpawnThief();
    engine::Routine MoveToTarget(engine::Ref<engine::Entity> customer, engine::Ref<engine::Entity> target);
    int32_t GetDistinctItemCount();
    bool RequestRandomOrders(engine::Entity& customer);
    void RemoveNullItemsFromConveyor();
    void HandleCustomerLeft(engine::Ref<engine::Entity> spawnPoint);
    void SpawnCompassArrow(engine::Vec3 targetPosition);
    std::vector<size_t> FreePointIndices() const;

    float customerSpawnTimer = 0;
    float thiefSpawnTimer = 0;
    int32_t customerCount = 0;
    std::unordered_map<engine::Handle, bool> spawnOccupied;
};

}  // namespace game
