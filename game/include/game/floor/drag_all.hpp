#pragma once
// Drag and drop with the pointer: a press picks up what lies on the movable layers, the object follows
// the pointer, and a release puts it down over a drop zone or sends it back where it was picked up.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/audio.hpp"
#include "engine/math.hpp"
#include "engine/sprite.hpp"
#include "engine/ui.hpp"
#include "engine/world.hpp"

namespace game {

class ConveyorBelt;
class TutorialManager;

class DragAll : public engine::Component {
public:
    // --- scene settings
    uint32_t movableLayers = 0;                    // layer mask of what a press can pick up
    uint32_t dropZoneLayers = 0;                   // layer mask of what accepts a dropped object
    float scaleIncrement = 0.1f;                   // added to the held object's x and y scale
    engine::Ref<engine::Label> itemInfoText;       // optional: the held product's localised name
    engine::Ref<engine::AudioSource> audioSource;  // optional
    std::vector<engine::ClipRef> pickupClips;      // one at random per pick-up
    std::vector<engine::ClipRef> dropClips;        // one at random per release of a held object

    // The held object (missing when nothing is held).
    engine::Ref<engine::Entity> Dragging() const { return dragging; }
    engine::Vec3 Offset() const { return offset; }
    engine::Vec3 OriginalPosition() const { return originalPosition; }
    int32_t SortIncrement() const { return sortIncrement; }

    // The local scale `object` has when not held: for the held object, its scale from before the pick-up.
    engine::Vec3 RestingScale(const engine::Entity& object) const;

    void OnStart() override;
    void OnFrame() override;

private:
    void ShowItemInfo(const std::string& itemName);
    void HideItemInfo();
    void PlayRandomSound(const std::vector<engine::ClipRef>& clips);
    void PickUp(engine::Entity& object, engine::Vec2 pointer);
    void PutDown(engine::Vec2 pointer);

    int32_t sortIncrement = 5;
    engine::Ref<ConveyorBelt> conveyorBelt;        // found at start; may be absent
    engine::Ref<TutorialManager> tutorialManager;  // found at start; may be absent
    engine::Ref<engine::Entity> dragging;
    engine::Vec3 offset;
    engine::Vec3 originalPosition;
    engine::Vec3 scaleBeforePickUp;
    // The sprites the pick-up raised; the drop lowers exactly these (one that woke since stays as it is).
    std::vector<engine::Ref<engine::SpriteRenderer>> raisedSprites;
};

// The scale a save records for `object`: its resting scale under the scene's drag and drop.
engine::Vec3 SavedScaleOf(engine::World& world, const engine::Entity& object);

}  // namespace game
