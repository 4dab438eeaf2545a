#pragma once
// The parts of the game kept in the save record. Each part writes its own fields of the record when the game
// is saved and re-creates what it owns from them when a stored game is restored; the save manager runs the
// list and knows none of them. A part joins once, at program start, at its place in `SavedPartPlace`, so a
// save fills the record and a restore rebuilds the scene in that order, whichever part the program started
// first. A part the program does not hold has nothing to write.
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace engine {
class Entity;
class World;
}  // namespace engine

namespace game {

struct SaveData;

// The places in the list, in the order a save fills the record.
enum class SavedPartPlace { TableProducts, WrongCount, BeltCooldown, PendingMoney, DayStatistics };

// Which save asks: one of the running game, or one after the day's end, which leaves the day's counters as
// stored.
enum class SaveKind { Running, AfterDayEnd };

// What a part reaches of the scene it saves from or restores into: the save manager's containers.
struct SaveScene {
    engine::World& world;
    engine::Entity* tableContainer = nullptr;
    engine::Entity* moneyContainer = nullptr;
    const std::string& moneyPrefab;
    const std::map<std::string, std::string>& productTemplates;  // product id to template; empty when saving
};

struct SavedPart {
    void (*save)(const SaveScene& scene, SaveKind kind, SaveData& data) = nullptr;  // null: writes nothing
    void (*restore)(const SaveScene& scene, const SaveData& data) = nullptr;  // null: re-creates nothing
};

// Joins `part` at `place`; true, so that a part joins from a namespace-scope initialiser.
bool JoinSavedParts(SavedPartPlace place, SavedPart part);
// Every part that joined, in the order of their places.
const std::vector<std::pair<SavedPartPlace, SavedPart>>& SavedParts();

}  // namespace game
