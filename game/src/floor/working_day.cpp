/*
 * Keeps today's counters beside the running totals; the Register methods raise both together with
 * a saturating add, so a full counter stays at its limit instead of wrapping round.
 */
#include "game/floor/working_day.hpp"

#include "engine/format.hpp"

namespace game {

// Can be empty, so callers test it before use, as TrashBin::OnFrame does.
engine::Ref<WorkingDay> WorkingDay::Instance;

void WorkingDay::RegisterCustomerArrival() {
    statistics.customersArrivedToday = engine::SaturatingAdd(statistics.customersArrivedToday, 1);
    statistics.totalCustomers = engine::SaturatingAdd(statistics.totalCustomers, 1);
}

void WorkingDay::RegisterCorrectDelivery() {
    statistics.correctDeliveriesToday = engine::SaturatingAdd(statistics.correctDeliveriesToday, 1);
    statistics.totalCorrectDeliveries = engine::SaturatingAdd(statistics.totalCorrectDeliveries, 1);
}

void WorkingDay::RegisterWrongDelivery() {
    statistics.wrongDeliveriesToday = engine::SaturatingAdd(statistics.wrongDeliveriesToday, 1);
    statistics.totalWrongDeliveries = engine::SaturatingAdd(statistics.totalWrongDeliveries, 1);
}

void WorkingDay::RegisterStolenMoney(int amount) {
    statistics.stolenMoneyToday = engine::SaturatingAdd(statistics.stolenMoneyToday, amount);
    statistics.totalStolenMoney = engine::SaturatingAdd(statistics.totalStolenMoney, amount);
}

void WorkingDay::RegisterTrashedItem() {
    statistics.trashedItemsToday = engine::SaturatingAdd(statistics.trashedItemsToday, 1);
    statistics.totalTrashedItems = engine::SaturatingAdd(statistics.totalTrashedItems, 1);
}

// Lowers today's count only: 3 today and 10 in total become 2 and 10. At 0 it does nothing, so the
// count cannot go negative.
void WorkingDay::WatchAdWrongDeliveryDecrease() {
    if (statistics.wrongDeliveriesToday > 0) --statistics.wrongDeliveriesToday;
}

}  // namespace game
