#pragma once
// The working day's start-up roads: before its first frame the day system takes the lost-game road (and the
// new-game road behind its panel), the new-game road, or the restore road of a stored game, as the stored
// record calls for. Also the rebuild of a checkpoint's table products, which matches products to templates
// the same way.
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace game {

struct ItemData;
struct SaveData;
class DaySystem;

class DayStartUp {
public:
    explicit DayStartUp(DaySystem& day) : day_(day) {}

    // The road the stored record calls for; the day's difficulty is the caller's to apply.
    void TakeRoad();
    void RestoreProductsFromCheckpoint(const std::string& productsJson);

    // Template name by product id, from the catalogue in order: a later entry with the same template wins.
    static std::map<std::string, std::string> ProductTemplateMap(
        const std::vector<std::shared_ptr<const ItemData>>& catalogue);

private:
    void StartLostGameRoad();
    void StartNewGameRoad();
    void StartRestoreRoad(const SaveData& data);
    void RestoreEndOfDayReport(const SaveData& data);

    DaySystem& day_;
};

}  // namespace game
