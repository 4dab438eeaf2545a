#pragma once
// What the checkout floor and the counter know of the working day that runs above them: whether it has
// ended, its time left, and its statistics, which they raise through the register operations. The day cycle
// (`DaySystem`) is the one working day; it publishes itself here too, so the parts below it never include
// it.
#include "engine/world.hpp"
#include "game/shift/day_statistics.hpp"

namespace game {

class WorkingDay : public engine::Component {
public:
    // The day cycle's `Instance`, seen from below: published and replaced with it.
    static engine::Ref<WorkingDay> Instance;

    // Set from the end of a day until the next day starts; the floor and the counter stop their own work.
    bool dayEnded = false;

    // The statistics, raised through the register operations (a banked pile adds to totalEarnings).
    DayStatistics statistics;

    virtual float GetRemainingTime() const = 0;
    void RegisterCustomerArrival();
    void RegisterCorrectDelivery();
    void RegisterWrongDelivery();
    void RegisterStolenMoney(int amount);
    void RegisterTrashedItem();
    // The daily reduction: one wrong delivery of today forgiven, the game total kept.
    void WatchAdWrongDeliveryDecrease();
};

}  // namespace game
