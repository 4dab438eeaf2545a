/*
 * Logs the belt's activeItems when T is pressed, with the scanned state of those that have an
 * ItemComponent, and changes nothing.
 */
#include "game/floor/conveyor_debugger.hpp"

#include "engine/format.hpp"
#include "engine/input.hpp"
#include "engine/log.hpp"
#include "game/floor/conveyor_belt.hpp"
#include "game/floor/item_component.hpp"

namespace game {

void ConveyorDebugger::OnFrame() {
    auto* input = TheWorld().Find<engine::Input>();
    if (!input || !input->KeyPressed('T') || !conveyorBelt) return;
    engine::Log::Info("---- Aktif Ürünler ----");
    for (const auto& ref : conveyorBelt->activeItems) {
        engine::Entity* e = ref.Get();
        // activeItems can still hold a reference to a destroyed product, which is logged instead
        // of skipped.
        if (!e) {
            engine::Log::Info("null item");
        } else if (auto* item = e->Get<ItemComponent>()) {
            engine::Log::Info(engine::Format("Item: {0} | Scanned: {1}", e->Name(), item->isScanned));
        } else {
            engine::Log::Info(e->Name());
        }
    }
}

}  // namespace game
