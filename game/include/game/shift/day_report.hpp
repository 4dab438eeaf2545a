#pragma once
// The texts and the tax of the working day: the end-of-day report (also as restored from a stored ended
// day), the game-over summary of a stored game, and the tax taken on a day's change in money.
#include <optional>
#include <string>

#include "game/shift/day_statistics.hpp"

namespace game {

struct SaveData;

class DayReport {
public:
    // The report heading and body of an ended day.
    static std::string Heading(int day);
    static std::string Body(const DayStatistics& day, int earned, int tax, int net, int total);
    // The body of the stored ended day, as the player saw it then; nothing when the record lacks that day's
    // earning or tax.
    static std::optional<std::string> RestoredBody(const SaveData& data);
    // The game-over summary: the stored game's day, totals, money and score.
    static std::string GameOverText(const SaveData& data);

    // The tax on a day's change in money: the rate times the change in single precision, rounded down;
    // 0 when the change is not above 0.
    static int ComputeTax(float rate, int change);
    // The day's tax, logged: nothing under the tax document, else ComputeTax.
    static int TakeTax(float rate, int change, bool exempt);
};

}  // namespace game
