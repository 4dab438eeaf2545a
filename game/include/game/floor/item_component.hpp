#pragma once
// The component on every product object: which product it is and whether it has been scanned.
#include <memory>

#include "engine/world.hpp"
#include "game/floor/item_data.hpp"

namespace game {

class ItemComponent : public engine::Component {
public:
    // The product's record (a record, not a text, in spite of the name); set on the template.
    std::shared_ptr<const ItemData> itemName;
    // Set once by the scanner, never cleared.
    bool isScanned = false;

    // Sets `isScanned` and logs "<itemName> barkoddan geçti." when the record is set.
    void MarkAsScanned();

    // Taken this frame: a product handed to a customer or thrown into the bin is destroyed at the end of
    // the frame, and every later handler of the same release must pass over it, or one product could be
    // paid for and charged at once. The mark is the engine's pending destruction of the object (or of a
    // parent): taking a product means destroying it, so
    //   - before acting on a product, test `ItemComponent::Taken(object)` and skip it when true;
    //   - to take it, call `engine::World::Destroy` on it in the same call that acts on it.
    static bool Taken(const engine::Entity& object);
    bool Taken() const { return Taken(Owner()); }
};

}  // namespace game
