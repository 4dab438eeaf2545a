/*
 * Throws away tagged objects that are over the bin when the pointer is released, and charges their
 * price. The trigger callbacks maintain objectsOverTrash and move the lid, while OnFrame acts on
 * that set only in a frame with a release, so an object merely carried across is left alone.
 */
#include "game/floor/trash_bin.hpp"

#include <algorithm>

#include "engine/format.hpp"
#include "engine/input.hpp"
#include "engine/log.hpp"
#include "game/floor/conveyor_belt.hpp"
#include "game/floor/item_component.hpp"
#include "game/floor/working_day.hpp"
#include "game/shift/total_money_display.hpp"
#include "game/tutorial/tutorial_manager.hpp"

namespace game {

void TrashBin::OnStart() {
    // By type, once, not through Instance: the bin charges the wallet it found at its start.
    tutorialManager = TheWorld().FindFirst<TutorialManager>();
    moneyDisplay = TheWorld().FindFirst<TotalMoneyDisplay>();
    // Read once while the lid is shut. OpenLid adds its offset to this value and not to the
    // current position, so several objects entering in a row do not push the lid further each
    // time.
    if (trashLid) closedLocalPosition = trashLid->LocalPosition();
}

void TrashBin::OnTriggerEnter(engine::Collider& other) {
    objectsOverTrash.Enter(other);
    OpenLid();
}

void TrashBin::OnTriggerExit(engine::Collider& other) {
    objectsOverTrash.Exit(other);
    CloseLid();
}

void TrashBin::OnFrame() {
    auto* input = TheWorld().Find<engine::Input>();
    if (!input || !input->PointerReleased()) return;

    // Gone or already taken this frame (by a customer): passed over and forgotten.
    objectsOverTrash.RemoveIf(
        [](const engine::Ref<engine::Entity>& ref) { return !ref || ItemComponent::Taken(*ref); });
    // Collected into a separate list first, because the loop below removes entries from
    // objectsOverTrash.
    std::vector<engine::Ref<engine::Entity>> collected;
    for (const auto& ref : objectsOverTrash)
        if (ref->Tag() == targetTag) collected.push_back(ref);

    for (const auto& ref : collected) {
        objectsOverTrash.Remove(ref);
        engine::Entity* object = ref.Get();
        // Tested again because handling an earlier entry may have changed this one since it was
        // collected.
        if (!object || ItemComponent::Taken(*object)) continue;
        if (conveyorBelt) conveyorBelt->RemoveItem(ref);
        // An object without item data costs nothing, but is still counted as trashed and
        // destroyed.
        auto* item = object->Get<ItemComponent>();
        if (item && item->itemName) {
            int charge = item->itemName->price;
            if (moneyDisplay) moneyDisplay->ReduceMoney(charge);
            // The game's own log text, odd letters and all (docs/game-guide.md, Names and files).
            engine::Log::Info(engine::Format("'{0}' çöpe atýldý. -{1}", item->itemName->itemName, charge));
        }
        if (audioSource && trashClip) audioSource->PlayOnce(trashClip);
        if (WorkingDay::Instance) WorkingDay::Instance->RegisterTrashedItem();
        // Comes after the charge and the log line, which still read the object's item data.
        TheWorld().Destroy(object);
        if (auto* tutorial = tutorialManager.Get();
            tutorial && tutorial->isTutorialMode && tutorial->currentStep == TutorialStep::DisposeTrash) {
            engine::Log::Info("[Tutorial] Çöp atma tamamlandý, adým ilerliyor");
            tutorial->AdvanceStep();
        }
    }
    CloseLid();
}

void TrashBin::CheckWiring(engine::WiringCheck& check) const {
    check.NeedRef(trashLid, "trashLid");
    check.Need(TheWorld().FindFirst<TotalMoneyDisplay>(true) != nullptr, "TotalMoneyDisplay",
               "is missing: the scene holds no money total to charge");
}

void TrashBin::OpenLid() {
    if (trashLid) trashLid->SetLocalPosition(closedLocalPosition + openPositionOffset);
}

void TrashBin::CloseLid() {
    if (trashLid) trashLid->SetLocalPosition(closedLocalPosition);
}

}  // namespace game
