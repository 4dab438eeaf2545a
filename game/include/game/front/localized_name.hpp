#pragma once
// A marker with no fields and no behaviour.
#include "engine/world.hpp"

namespace game {

class LocalizedName : public engine::Component {
public:
    void OnStart() override {}
    void OnFrame() override {}
};

}  // namespace game
