#pragma once
// The trash bin: keeps the objects over its trigger, opens its lid while something arrives, and on every
// pointer release trashes each product over it at its price.
#include <string>
#include <vector>

#include "engine/audio.hpp"
#include "engine/math.hpp"
#include "engine/physics.hpp"
#include "engine/world.hpp"

namespace game {

class ConveyorBelt;
class TotalMoneyDisplay;
class TutorialManager;

class TrashBin : public engine::Component {
public:
    static inline const std::string targetTag = "Item";

    // --- scene settings
    engine::Ref<ConveyorBelt> conveyorBelt;  // optional: told about every trashed product
    engine::Ref<engine::Entity> trashLid;    // required: moved in its parent's space
    engine::Vec3 openPositionOffset{0.3f, 0, 0};
    engine::Ref<engine::AudioSource> audioSource;  // optional
    engine::ClipRef trashClip;                     // optional: once per trashed object

    // Objects whose colliders touch the bin, each once, in the order they arrived.
    const engine::ContactSet& ObjectsOverTrash() const { return objectsOverTrash; }
    engine::Vec3 ClosedLocalPosition() const { return closedLocalPosition; }

    void OnStart() override;
    void OnFrame() override;
    void OnTriggerEnter(engine::Collider& other) override;
    void OnTriggerExit(engine::Collider& other) override;
    void CheckWiring(engine::WiringCheck& check) const override;

private:
    void OpenLid();
    void CloseLid();

    engine::Ref<TotalMoneyDisplay> moneyDisplay;   // found at start
    engine::Ref<TutorialManager> tutorialManager;  // found at start; may be absent
    engine::ContactSet objectsOverTrash;
    engine::Vec3 closedLocalPosition;
};

}  // namespace game
