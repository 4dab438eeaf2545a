/*
 * Lets the pointer pick up, carry and drop one object at a time, and saves and restores the
 * products lying on the table. A press picks the first untaken object near the pointer; PickUp
 * records its offset, position, scale and raised sprites, OnFrame moves it along, and PutDown uses
 * those same fields to undo the lift. The save functions ask SavedScaleOf for each size, and that
 * goes through DragAll because an object in hand is temporarily enlarged.
 */
#include "game/floor/drag_all.hpp"

#include "engine/input.hpp"
#include "engine/locale.hpp"
#include "engine/log.hpp"
#include "engine/physics.hpp"
#include "engine/random.hpp"
#include "engine/sprite.hpp"
#include "game/floor/conveyor_belt.hpp"
#include "game/floor/item_component.hpp"
#include "game/floor/item_data.hpp"
#include "game/saving/save_manager.hpp"
#include "game/tutorial/tutorial_manager.hpp"

namespace game {

namespace {

// Radius of the circle tested around the pointer's world position, so a press slightly beside a
// collider still picks its object.
constexpr float kPickRadius = 0.2f;

// Walks the tree depth first and appends to out without clearing it. An inactive entity ends its
// whole branch, so sprites below it are not collected.
void CollectSprites(engine::Entity& e, std::vector<engine::SpriteRenderer*>& out) {
    if (!e.Active()) return;
    for (auto& c : e.Components())
        if (auto* sprite = dynamic_cast<engine::SpriteRenderer*>(c.get())) out.push_back(sprite);
    for (engine::Entity* child : e.Children()) CollectSprites(*child, out);
}

// The products on the table are saved by template name at their resting scale, so a held one comes back
// at the size it had before it was picked up.
void SaveTableProducts(const SaveScene& scene, SaveKind, SaveData& data) {
    // Cleared before the container test, so a scene without a table saves an empty list rather
    // than whatever data held before.
    data.products.clear();
    if (!scene.tableContainer) return;
    for (engine::Entity* child : scene.tableContainer->Children()) {
        // An entity marked for destruction can still be listed as a child; writing it would bring
        // it back on the next restore.
        if (child->PendingDestroy()) continue;  // taken this frame
        data.products.push_back({ProductNameKey(child->Name()), SavedVector3::From(child->Position()),
                                 SavedVector3::From(SavedScaleOf(scene.world, *child))});
    }
}

// Replaces what the table holds with the saved products; an id without a template is passed over.
void RestoreTableProducts(const SaveScene& scene, const SaveData& data) {
    engine::World& world = scene.world;
    engine::Entity* table = scene.tableContainer;
    // Without a container nothing is destroyed, yet the saved products are still made, with a null
    // parent.
    if (table)
        for (engine::Entity* child : table->Children()) world.Destroy(child);
    for (const auto& product : data.products) {
        auto it = scene.productTemplates.find(product.productId);
        // Either step can fail: the id may have no entry, or the entry may name a template this
        // world does not hold.
        if (it == scene.productTemplates.end() || !world.HasTemplate(it->second)) continue;
        engine::Entity& made =
            world.Instantiate(it->second, product.position.ToVec3(), /*rotation=*/0, table);
        // Set afterwards because the Instantiate call passes only position and rotation.
        made.SetLocalScale(product.scale.ToVec3());
    }
}

// Exists for its initialiser: JoinSavedParts runs during static initialisation, and the constant
// itself is not read, hence the attribute.
[[maybe_unused]] const bool kTableProductsSaved =
    JoinSavedParts(SavedPartPlace::TableProducts, {&SaveTableProducts, &RestoreTableProducts});

}  // namespace

// While held, LocalScale includes scaleIncrement. With a scale of 1.0 and an increment of 0.2 it
// reads 1.2, and saving that would restore an enlarged product that no PutDown shrinks again.
engine::Vec3 DragAll::RestingScale(const engine::Entity& object) const {
    if (dragging.Get() == &object) return scaleBeforePickUp;
    return object.LocalScale();
}

// Without a DragAll nothing is in hand, so the current scale is already the resting one.
engine::Vec3 SavedScaleOf(engine::World& world, const engine::Entity& object) {
    if (auto* drag = world.FindFirst<DragAll>()) return drag->RestingScale(object);
    return object.LocalScale();
}

void DragAll::OnStart() {
    // By type and kept: a scene without a belt still drags; products are taken off the belt found now.
    tutorialManager = TheWorld().FindFirst<TutorialManager>();
    conveyorBelt = TheWorld().FindFirst<ConveyorBelt>();
    if (itemInfoText) itemInfoText->Owner().SetActive(false);
}

// The order matters: a lost object is let go first, so the later steps meet a live one; then a
// press or release is handled; then whatever is still held follows the pointer. On a release
// PutDown empties dragging, so the last step cannot move the object off the place it was just
// given.
void DragAll::OnFrame() {
    // A held object that a customer or the bin took is let go of; there is nothing left to restore.
    if (!dragging.Id().IsNull() && (!dragging || ItemComponent::Taken(*dragging))) {
        // A set id whose reference tests false means the entity is gone, which differs from an
        // empty hand, where the id is null as well.
        dragging.Reset();
        HideItemInfo();
    }
    auto* input = TheWorld().Find<engine::Input>();
    if (!input) return;
    if (input->PointerPressed()) {
        // Only a press is refused while time stands still; a release is still handled below.
        if (engine::TimeScale() == 0) return;
        // One object at a time: a press while holding picks nothing new.
        if (!dragging) {
            engine::Vec2 p = input->PointerWorld();
            if (auto* physics = TheWorld().Find<engine::Physics>()) {
                for (engine::Collider* hit : physics->OverlapCircleAll(p, kPickRadius, movableLayers)) {
                    if (ItemComponent::Taken(hit->Owner())) continue;
                    PickUp(hit->Owner(), p);
                    break;
                }
            }
        }
    } else if (input->PointerReleased() && dragging) {
        PutDown(input->PointerWorld());
    }
    if (engine::Entity* held = dragging.Get()) {
        engine::Vec2 p = input->PointerWorld();
        // A held object is carried at z 0, whatever depth it was picked up from.
        held->SetPosition({p.x + offset.x, p.y + offset.y, 0});
    }
}

void DragAll::PickUp(engine::Entity& object, engine::Vec2 p) {
    PlayRandomSound(pickupClips);
    dragging = object;
    engine::Vec3 position = object.Position();
    // Keeps the grabbed point under the pointer: an object at (2.5, 1) grabbed at (2, 1) gets
    // offset (0.5, 0), so a pointer at (5, 3) places it at (5.5, 3).
    offset = {position.x - p.x, position.y - p.y, 0};
    originalPosition = position;
    // Any picked object counts, wherever it was.
    if (auto* tutorial = tutorialManager.Get();
        tutorial && tutorial->currentStep == TutorialStep::ConveyorPickup && tutorial->isTutorialMode) {
        // The game's own log text, odd letters and all (docs/game-guide.md, Names and files).
        engine::Log::Info("Ürün conveyor'dan alýndý, tutorial ilerliyor.");
        tutorial->AdvanceStep();
    }
    ShowItemInfo(object.Name());
    std::vector<engine::SpriteRenderer*> sprites;
    CollectSprites(object, sprites);
    // Remembers exactly the sprites raised here, so a child added or activated while held is not
    // lowered later without having been raised.
    raisedSprites.clear();
    for (auto* sprite : sprites) {
        sprite->sortingOrder += sortIncrement;
        raisedSprites.emplace_back(sprite);
    }
    engine::Vec3 scale = object.LocalScale();
    scaleBeforePickUp = scale;
    object.SetLocalScale({scale.x + scaleIncrement, scale.y + scaleIncrement, scale.z});
    if (auto* collider = object.Get<engine::Collider>()) collider->SetTrigger(true);
    if (conveyorBelt) {
        // The belt's list is matched by reference, so only this object's entry goes; PutDown does
        // not add it again.
        engine::Ref<engine::Entity> ref(object);
        std::erase_if(conveyorBelt->items,
                      [&](const ConveyorBelt::ConveyorBeltItem& e) { return e.item == ref; });
    }
}

// Needs a live object in dragging, which OnFrame checks before calling. The object stays where it
// was dropped only if the pointer is over a drop zone; otherwise, or without physics, it returns
// to originalPosition.
void DragAll::PutDown(engine::Vec2 p) {
    engine::Entity& object = *dragging;
    auto* physics = TheWorld().Find<engine::Physics>();
    // The pointer's own point decides, not the object's centre, which may lie outside the zone by
    // the grab offset.
    if (physics && physics->OverlapPoint(p, dropZoneLayers)) {
        object.SetPosition({p.x + offset.x, p.y + offset.y, object.Position().z});
        if (auto* tutorial = tutorialManager.Get();
            tutorial && tutorial->currentStep == TutorialStep::PlaceOnTable && tutorial->isTutorialMode) {
            engine::Log::Info("Masa üzerine býrakýldý! Adým geçiliyor");
            tutorial->AdvanceStep();
        }
    } else {
        object.SetPosition(originalPosition);
    }
    HideItemInfo();
    // Takes the increment off the current scale instead of writing scaleBeforePickUp, so a change
    // made to the scale while held is kept.
    engine::Vec3 scale = object.LocalScale();
    object.SetLocalScale({scale.x - scaleIncrement, scale.y - scaleIncrement, scale.z});
    if (auto* collider = object.Get<engine::Collider>()) collider->SetTrigger(false);
    for (auto& sprite : raisedSprites)
        if (sprite) sprite->sortingOrder -= sortIncrement;
    raisedSprites.clear();
    PlayRandomSound(dropClips);
    // Emptied after the scale is back, so until then RestingScale still answers with the scale
    // from before the pick-up.
    dragging.Reset();
}

// Uses the same key as the saved products; without a Localization the key itself is shown.
void DragAll::ShowItemInfo(const std::string& itemName) {
    if (!itemInfoText) return;
    std::string key = ProductNameKey(itemName);
    auto* locale = TheWorld().Find<engine::Localization>();
    itemInfoText->SetText(locale ? locale->Get("ProductTable", key) : key);
    itemInfoText->Owner().SetActive(true);
}

void DragAll::HideItemInfo() {
    if (itemInfoText) itemInfoText->Owner().SetActive(false);
}

void DragAll::PlayRandomSound(const std::vector<engine::ClipRef>& clips) {
    if (!audioSource || clips.empty()) return;
    // Relies on Range leaving out its upper bound: three clips give index 0, 1 or 2. The empty
    // test above keeps a list without elements from being indexed.
    int index = TheWorld().Rng().Range(0, int(clips.size()));
    audioSource->PlayOnce(clips[size_t(index)]);
}

}  // namespace game
