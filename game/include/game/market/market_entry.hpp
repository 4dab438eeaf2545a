#pragma once
// What the market controller asks of an entry of the market panel above it: the entry's item, and at the
// start to show it as owned. The item button is the one entry, so the controller never includes it.
#include <memory>

#include "engine/world.hpp"

namespace game {

struct MarketItemData;

class MarketEntry : public engine::Component {
public:
    virtual const std::shared_ptr<const MarketItemData>& Item() const = 0;  // empty without an item
    virtual void ForceSetPurchased() = 0;
};

}  // namespace game
