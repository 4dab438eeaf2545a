#pragma once
// Developer aid: T lists the belt's live products in the log.
#include "engine/world.hpp"

namespace game {

class ConveyorBelt;

class ConveyorDebugger : public engine::Component {
public:
    engine::Ref<ConveyorBelt> conveyorBelt;  // lists nothing when not set

    void OnFrame() override;
};

}  // namespace game
