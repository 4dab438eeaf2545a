#pragma once
// The wheel's daily gate: the fortune-wheel panel opens once a day, after a rewarded ad is asked for.
// Two facts are kept apart: the panel was opened today (this gate's, living as long as the day system that
// holds it) and the spin was used today (the wheel controller's own). A new day clears the gate first, then
// the published wheel's spin; the gate works with no wheel published.
#include "engine/math.hpp"
#include "engine/ui.hpp"
#include "engine/world.hpp"

namespace game {

class FortuneWheelGate {
public:
    // Shows `panel` and locks `button`, unless the panel was opened today or no rewarded ad is ready; the ad
    // is asked for without waiting for its outcome.
    void Open(const engine::Ref<engine::Entity>& panel, const engine::Ref<engine::Button>& button);
    // The panel may open again: `button` pressable, its image in `color`.
    void ResetDailyAccess(const engine::Ref<engine::Button>& button, engine::Color color);
    // The published wheel's spin may be used again.
    static void ResetDailySpin();

    bool OpenedToday() const { return hasOpenedFortuneWheelPanelToday; }

private:
    bool hasOpenedFortuneWheelPanelToday = false;
};

}  // namespace game
