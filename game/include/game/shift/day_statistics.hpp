#pragma once
// The day's and the game's statistics: five day counters with a game total each, and the banked earnings.
// The day cycle keeps them and the save record stores them, in this order.
#include <cstdint>

#include "engine/json.hpp"

namespace game {

struct DayStatistics {
    int32_t customersArrivedToday = 0;
    int32_t correctDeliveriesToday = 0;
    int32_t wrongDeliveriesToday = 0;
    int32_t stolenMoneyToday = 0;
    int32_t trashedItemsToday = 0;
    int32_t totalCustomers = 0;
    int32_t totalCorrectDeliveries = 0;
    int32_t totalWrongDeliveries = 0;
    int32_t totalTrashedItems = 0;
    int32_t totalStolenMoney = 0;
    int32_t totalEarnings = 0;

    // A new day: the day counters start again, the game totals go on.
    void ClearDay() {
        customersArrivedToday = 0;
        correctDeliveriesToday = 0;
        wrongDeliveriesToday = 0;
        stolenMoneyToday = 0;
        trashedItemsToday = 0;
    }
    // The game totals of `other`, the day counters kept.
    void TakeGameTotals(const DayStatistics& other) {
        const DayStatistics day = *this;
        *this = other;
        customersArrivedToday = day.customersArrivedToday;
        correctDeliveriesToday = day.correctDeliveriesToday;
        wrongDeliveriesToday = day.wrongDeliveriesToday;
        stolenMoneyToday = day.stolenMoneyToday;
        trashedItemsToday = day.trashedItemsToday;
    }
};
CS_RECORD(DayStatistics, customersArrivedToday, correctDeliveriesToday, wrongDeliveriesToday,
          stolenMoneyToday, trashedItemsToday, totalCustomers, totalCorrectDeliveries, totalWrongDeliveries,
          totalTrashedItems, totalStolenMoney, totalEarnings)

}  // namespace game
