#pragma once
// A small record written shortly after a day starts: the day, the time left, the wrong count and the
// products on the table (as a JSON text of its own). Nothing in the running game reads it back.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/json.hpp"
#include "engine/published.hpp"
#include "engine/world.hpp"
#include "game/saving/saved_pose.hpp"

namespace game {

class PenaltyBarManager;

struct CheckpointProductData {
    std::string productId;
    SavedVector3 position;
    SavedVector3 scale;
};
CS_RECORD(CheckpointProductData, productId, position, scale)

struct CheckpointProductList {
    std::vector<CheckpointProductData> products;
};
CS_RECORD(CheckpointProductList, products)

struct CheckpointData {
    int32_t day = 0;
    float remainingTime = 0;
    int32_t wrongProductCount = 0;
    std::string productsJson;
};
CS_RECORD(CheckpointData, day, remainingTime, wrongProductCount, productsJson)

class CheckpointSaveManager : public engine::Component {
public:
    static engine::Published<CheckpointSaveManager, engine::InstancePolicy::NewcomerDestroyed> Instance;
    static constexpr const char* kCheckpointKey = "CheckpointData";

    engine::Ref<engine::Entity> tableContainer;
    engine::Ref<PenaltyBarManager> penaltyBarManager;

    void SaveDayCheckpoint(int currentDay, float remainingTime);
    std::optional<CheckpointData> LoadCheckpoint();
    void ClearCheckpoint();

    void OnCreate() override;
    void CheckWiring(engine::WiringCheck& check) const override;
};

}  // namespace game
