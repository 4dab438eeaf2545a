/*
 * Builds the texts of the end-of-day and game-over panels and works out the day's tax. It keeps no
 * state: figures come in as arguments or from the saved record. The live day end and a report
 * restored after a relaunch share one body, so both read alike.
 */
#include "game/shift/day_report.hpp"

#include "engine/format.hpp"
#include "engine/log.hpp"
#include "game/saving/save_manager.hpp"

namespace game {

namespace {
constexpr const char* kStars = "*****************************\n\n";
}  // namespace

std::string DayReport::Heading(int day) {
    return std::string(kStars) + engine::Format("Day {0}\n\n", day) + kStars;
}

// earned is the change in money before tax, and net is what remains after it. The stolen amount is
// shown for information and is not subtracted from any figure here.
std::string DayReport::Body(const DayStatistics& day, int earned, int tax, int net, int total) {
    std::string body;
    body += engine::Format("Customers: {0}\n", day.customersArrivedToday);
    body += engine::Format("Correct: {0}\n", day.correctDeliveriesToday);
    body += engine::Format("Wrong: {0}\n", day.wrongDeliveriesToday);
    body += engine::Format("Trashed: {0}\n", day.trashedItemsToday);
    body += engine::Format("Earned: {0}\n", earned);
    body += engine::Format("<color=#ff4c4c>Stolen: -{0}</color>\n", day.stolenMoneyToday);
    body += engine::Format("<color=#ff4c4c>Tax: -{0}</color>\n", tax);
    body += engine::Format("Net: {0}\n", net);
    body += "-------------------------------\n";
    body += engine::Format("Total: {0}\n", total);
    return body;
}

// The stored earning of a day is its net, so earning + tax is what the day earned before the tax.
std::optional<std::string> DayReport::RestoredBody(const SaveData& data) {
    // Day 3 reads index 2. Day 0 becomes the largest size_t, which fails the size test below and
    // gives no body.
    const size_t index = size_t(data.day - 1);
    if (data.dailyEarnings.size() <= index || data.taxAmounts.size() <= index) return std::nullopt;
    const int earning = data.dailyEarnings[index];
    const int tax = data.taxAmounts[index];
    // A stored net of 70 with a tax of 30 is shown as earned 100, tax 30, net 70.
    return Body(data.statistics, engine::SaturatingAdd(earning, tax), tax, earning, data.totalMoney);
}

// Uses the counters of the whole game, where Body uses those of one day.
std::string DayReport::GameOverText(const SaveData& data) {
    std::string text;
    text += engine::Format("Day: {0}\n", data.day);
    text += engine::Format("Customers: {0}\n", data.statistics.totalCustomers);
    text += engine::Format("Correct: {0}\n", data.statistics.totalCorrectDeliveries);
    text += engine::Format("Wrong: {0}\n", data.statistics.totalWrongDeliveries);
    text += engine::Format("Trashed: {0}\n", data.statistics.totalTrashedItems);
    text += engine::Format("Stolen: {0}\n", data.statistics.totalStolenMoney);
    text += engine::Format("Earned: {0}\n", data.totalMoney);
    text += engine::Format("Score: {0}\n", data.finalScore);
    return text;
}

int DayReport::ComputeTax(float rate, int change) {
    // A day that gained nothing or lost money pays no tax, so the tax is not negative for a
    // positive rate.
    if (change <= 0) return 0;
    // Single precision on purpose: 0.7 x 10 is 7 here and 6 in double.
    const float product = rate * float(change);
    // Fractions are dropped: a rate of 0.25 on 50 gives 12.5 and takes 12.
    return engine::FloorToInt(product);
}

int DayReport::TakeTax(float rate, int change, bool exempt) {
    if (exempt) {
        engine::Log::Info("[TaxSystem] Tax Document active — no tax deducted.");
        return 0;
    }
    const int tax = ComputeTax(rate, change);
    engine::Log::Info(engine::Format("[TaxSystem] Tax deducted: {0} (Rate: {1}%)", tax, rate * 100.0f));
    return tax;
}

}  // namespace game
