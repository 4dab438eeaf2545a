/*
 * Records that a product was scanned, and treats a product as taken once its object is waiting to
 * be destroyed.
 */
#include "game/floor/item_component.hpp"

#include "engine/log.hpp"

namespace game {

void ItemComponent::MarkAsScanned() {
    isScanned = true;
    if (itemName) engine::Log::Info(itemName->itemName + " barkoddan geçti.");
}

bool ItemComponent::Taken(const engine::Entity& object) {
    return object.PendingDestroy();
}

}  // namespace game
