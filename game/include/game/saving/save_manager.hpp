#pragma once
// The saved game: one record under "SaveData", with the products on the table, the uncollected cash
// piles and the poses of helper objects, plus market purchases, clearing and the hard resets.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/json.hpp"
#include "engine/published.hpp"
#include "engine/world.hpp"
#include "game/saving/saved_part.hpp"
#include "game/saving/saved_pose.hpp"
#include "game/shift/day_statistics.hpp"

namespace game {

struct SavedProductData {
    std::string productId;
    SavedVector3 position;
    SavedVector3 scale;
};
CS_RECORD(SavedProductData, productId, position, scale)

struct SavedMoneyData {
    int32_t amount = 0;
    SavedVector3 position;
};
CS_RECORD(SavedMoneyData, amount, position)

struct HelperObjectTransform {
    std::string objectName;
    SavedVector3 position;
    SavedQuaternion rotation;
};
CS_RECORD(HelperObjectTransform, objectName, position, rotation)

struct SaveData {
    int32_t day = 0;
    int32_t totalMoney = 0;
    float remainingTime = 0;
    bool dayEnded = false;
    int32_t wrongProductCount = 0;
    std::vector<SavedProductData> products;
    std::vector<SavedMoneyData> pendingMoney;
    std::vector<HelperObjectTransform> helperObjects;
    std::vector<int32_t> dailyEarnings;
    std::vector<int32_t> taxAmounts;
    std::vector<std::string> purchasedMarketItems;
    float remainingConveyorCooldown = 0;
    float remainingCustomerSpawnTimer = 0;
    float remainingThiefSpawnTimer = 0;
    int32_t dayStartMoney = 0;
    bool gameLost = false;
    int32_t finalScore = 0;
    engine::json::Flat<DayStatistics> statistics;  // stored as top-level keys, as before it was a struct
};
CS_RECORD(SaveData, day, totalMoney, remainingTime, dayEnded, wrongProductCount, products, pendingMoney,
          helperObjects, dailyEarnings, taxAmounts, purchasedMarketItems, remainingConveyorCooldown,
          remainingCustomerSpawnTimer, remainingThiefSpawnTimer, dayStartMoney, gameLost, finalScore,
          statistics)

class SaveManager : public engine::Component {
public:
    static engine::Published<SaveManager, engine::InstancePolicy::FirstWins> Instance;

    // The last day a game can reach and the record can hold (with one per-day entry a day); a stored
    // day above it is not a game this program wrote.
    static constexpr int32_t kMaxStoredDay = 100000;

    engine::Ref<engine::Entity> tableContainer;
    engine::Ref<engine::Entity> moneyContainer;
    std::string moneyPrefab;  // the cash-pile template

    void SaveGameData(int currentDay, int totalMoney, bool dayEnded, float remainingTime, int todayEarning,
                      int taxAmt, int dayStartMoney, bool gameLostFlag);
    void SaveHelperObjectStates();
    // After the day's end: brings what lies in the scene (the table products, the cash piles, the wrong
    // count, the belt time), the game totals and the final score up to date in the stored record; the day
    // counters and the report's fields stay as stored. False when no record is stored; nothing in the
    // tutorial.
    bool SaveAfterDayEnd();
    // The stored record, parsed anew; none when absent or unreadable (an unreadable one is kept aside).
    std::optional<SaveData> LoadGameData();
    // Rebuilds the table products (by template name) and the cash piles of the stored record.
    void RestoreGameData(const std::map<std::string, std::string>& prefabs);
    void RestoreHelperObjectStates();
    void ClearSave();
    bool HasPurchasedItem(const std::string& itemID);
    void MarkItemAsPurchased(const std::string& itemID);
    void HardResetAndBootAsFresh();
    void HardResetAndBootToMainMenu();
    // Clears the saved game (through the published manager, when there is one) and loads the scene at
    // `sceneId` at the end of the frame: the road of a restart or a return to the menu without an ad.
    static void ClearSaveAndLoad(engine::World& world, int sceneId);
    // The ad front's road for a restart or a return to the menu: it shows an interstitial first when one is
    // ready, and answers false when no ad front is published, so the save manager then clears and loads at
    // once. The ad front joins it at program start; a save manager never includes the ad front.
    using AdRoad = bool (*)(int sceneId);
    static bool JoinAdRoad(AdRoad road);
    engine::Entity* GetTableContainer() const { return tableContainer.Get(); }
    void ClearTableContainer();

    bool IsTutorialMode() const { return isTutorialMode; }

    // Pads `list` with zeros to `day` entries and sets entry day - 1; nothing for a day outside
    // 1..kMaxStoredDay.
    static void SetDayEntry(std::vector<int32_t>& list, int day, int value);

    void OnCreate() override;
    void OnStart() override;
    void CheckWiring(engine::WiringCheck& check) const override;

private:
    SaveScene Scene(const std::map<std::string, std::string>& productTemplates);
    void SaveParts(SaveKind kind, SaveData& data);
    void LeaveTo(int sceneId);
    void WriteRecord(const SaveData& data, bool logSaved);

    bool isTutorialMode = false;
};

}  // namespace game
