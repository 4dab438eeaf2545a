#pragma once
// What a thief asks of the spawner above it: the spawn point it came in by, freed when it goes. The
// customer spawner is the one; it publishes itself here too, so a thief never includes it.
#include "engine/world.hpp"

namespace game {

class SpawnPoints : public engine::Component {
public:
    // The customer spawner's `Instance`, seen from below: published with it.
    static inline engine::Ref<SpawnPoints> Instance;

    virtual void FreeSpawnPoint(engine::Ref<engine::Entity> spawnPoint) = 0;
};

}  // namespace game
