#pragma once
// What the scanner reads of a customer above it: the order the customer waits for at the counter. The
// customer is the one order holder, so the scanner never includes it.
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/world.hpp"

namespace game {

struct ItemData;

class CounterOrder : public engine::Component {
public:
    struct OrderEntry {
        std::shared_ptr<const ItemData> item;
        int32_t quantity = 1;
    };

    std::vector<OrderEntry> requestedOrders;
};

}  // namespace game
