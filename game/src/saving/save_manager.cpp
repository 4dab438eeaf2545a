/*
 * Keeps the whole game as one JSON record in the preferences. A save loads the stored record,
 * replaces the fields it is responsible for, lets the registered parts write theirs, and stores
 * the whole again, so that untouched fields such as purchases survive. A restore passes the loaded
 * record through the same parts in the same order. The saving methods do nothing in tutorial mode,
 * while loading and clearing work there too.
 */
#include "game/saving/save_manager.hpp"

#include <algorithm>

#include "engine/device.hpp"
#include "engine/format.hpp"
#include "engine/log.hpp"
#include "engine/prefs.hpp"
#include "game/saving/saved_keys.hpp"
#include "game/saving/saved_part.hpp"
#include "game/saving/stored_record.hpp"

namespace game {

namespace {

constexpr const char* kMoneyKey = "Money";  // set by the pause-or-quit save; nothing reads it

// More entries than any real game holds: such a record is not one this program wrote.
constexpr size_t kMaxSavedObjects = 10000;

// Returns the reason a parsed record is refused, or null when it is acceptable. A day below 1
// passes on purpose: a purchase made before the first save stores such a record.
const char* DamageOf(const SaveData& data) {
    if (data.day > SaveManager::kMaxStoredDay) return "its day is out of range";
    if (data.dailyEarnings.size() > size_t(SaveManager::kMaxStoredDay) ||
        data.taxAmounts.size() > size_t(SaveManager::kMaxStoredDay))
        return "a per-day list is too long";
    if (data.products.size() > kMaxSavedObjects || data.pendingMoney.size() > kMaxSavedObjects ||
        data.helperObjects.size() > kMaxSavedObjects || data.purchasedMarketItems.size() > kMaxSavedObjects)
        return "a list is too long";
    return nullptr;
}

void ClearSavedGame(engine::Prefs& prefs) {
    for (const char* key : kSavedGameKeys) prefs.Delete(key);
    prefs.Save();
    engine::Log::Info("Save data cleared.");
}

// The function-local static is set up on first use, so a road can be registered while other files'
// globals are still being initialised.
SaveManager::AdRoad& TheAdRoad() {
    static SaveManager::AdRoad road = nullptr;
    return road;
}

}  // namespace

decltype(SaveManager::Instance) SaveManager::Instance;

// The fixed result lets a global constant's initialiser make the call. A later registration
// replaces the earlier one.
bool SaveManager::JoinAdRoad(AdRoad road) {
    TheAdRoad() = road;
    return true;
}

// Writes the value at index day - 1 and fills skipped days with 0. Day 4 on a list of two entries
// grows it to four, leaves 0 at index 2 and writes index 3. A day outside 1 to kMaxStoredDay is
// ignored, which keeps the list within the length DamageOf accepts.
void SaveManager::SetDayEntry(std::vector<int32_t>& list, int day, int value) {
    if (day < 1 || day > kMaxStoredDay) return;
    const size_t wanted = size_t(day);
    if (list.size() < wanted) list.resize(wanted, 0);
    list[wanted - 1] = value;
}

void SaveManager::OnCreate() {
    Instance.Publish(*this);
    isTutorialMode = TheWorld().ActiveSceneName() == "TutorialScene";
}

void SaveManager::OnStart() {
    auto& device = TheWorld().Use<engine::Device>();
    device.SetVSyncCount(0);
    device.SetTargetFrameRate(60);
}

void SaveManager::CheckWiring(engine::WiringCheck& check) const {
    check.NeedRef(tableContainer, "tableContainer");
    check.NeedRef(moneyContainer, "moneyContainer");
    check.Need(!moneyPrefab.empty(), "moneyPrefab");
}

// ---------------------------------------------------------------- reading and writing the record

std::optional<SaveData> SaveManager::LoadGameData() {
    auto& prefs = TheWorld().Preferences();
    engine::json::Limits limits;
    limits.maxListLength = size_t(kMaxStoredDay);  // the per-day lists hold one entry a day
    // A damaged record comes back without its data, so callers handle it exactly like a game that
    // was never saved.
    auto stored = ReadStoredRecord<SaveData>(prefs, kSaveDataKey, DamageOf, limits);
    // The game's own log text, odd letters and all (docs/game-guide.md, Names and files).
    if (!stored.present) engine::Log::Info("[SaveManager] SaveData bulunamadý.");
    if (stored.record) engine::Log::Info("Game loaded: " + stored.text);
    return std::move(stored.record);
}

void SaveManager::WriteRecord(const SaveData& data, bool logSaved) {
    const std::string json = engine::json::ToText(data);
    auto& prefs = TheWorld().Preferences();
    prefs.SetString(kSaveDataKey, json);
    prefs.Save();
    // A purchase passes false, which keeps the full record out of the log for that write.
    if (logSaved) engine::Log::Info("Game saved: " + json);
}

SaveScene SaveManager::Scene(const std::map<std::string, std::string>& productTemplates) {
    return {TheWorld(), tableContainer.Get(), moneyContainer.Get(), moneyPrefab, productTemplates};
}

// Parts run in the order of their SavedPartPlace. A part may register only one direction, as the
// day statistics do with a save alone, hence the null tests here and in RestoreGameData.
void SaveManager::SaveParts(SaveKind kind, SaveData& data) {
    // Saving creates no products, yet SaveScene takes a template map; this shared empty one
    // outlives the scene value built from it.
    static const std::map<std::string, std::string> kNoTemplates;
    const SaveScene scene = Scene(kNoTemplates);
    for (const auto& [place, part] : SavedParts())
        if (part.save) part.save(scene, kind, data);
}

void SaveManager::SaveGameData(int currentDay, int totalMoney, bool dayEnded, float remainingTime,
                               int todayEarning, int taxAmt, int dayStartMoney, bool gameLostFlag) {
    if (isTutorialMode) {
        engine::Log::Info("[SaveManager] Tutorial modundayýz, SaveGameData çalýþtýrýlmadý.");
        return;
    }
    // Starting from the stored record carries over the purchases, the helper objects and the
    // entries of earlier days. With no usable record the save begins from default values.
    SaveData data = LoadGameData().value_or(SaveData{});
    data.day = currentDay;
    data.totalMoney = totalMoney;
    data.remainingTime = remainingTime;
    data.dayEnded = dayEnded;
    data.dayStartMoney = dayStartMoney;
    SetDayEntry(data.dailyEarnings, currentDay, todayEarning);
    SetDayEntry(data.taxAmounts, currentDay, taxAmt);
    data.gameLost = gameLostFlag;
    engine::Log::Info("[SaveManager] GameLost flag: " + engine::ToText(gameLostFlag));
    SaveParts(SaveKind::Running, data);
    WriteRecord(data, true);
}

// Lets the parts update an ended day's record without itself setting the day, money or report
// fields. False means there is no usable record to update, and the caller then makes a full save;
// tutorial mode answers true so that no such save follows.
bool SaveManager::SaveAfterDayEnd() {
    if (isTutorialMode) return true;
    auto data = LoadGameData();
    if (!data) return false;
    SaveParts(SaveKind::AfterDayEnd, *data);
    WriteRecord(*data, true);
    return true;
}

void SaveManager::SaveHelperObjectStates() {
    if (isTutorialMode) {
        engine::Log::Info("[SaveManager] Tutorial modunda helper objeleri kaydedilmedi.");
        return;
    }
    std::vector<HelperObjectTransform> helpers;
    for (engine::Entity* object : TheWorld().FindAllWithTag("HelperObject"))
        helpers.push_back({object->Name(), SavedVector3::From(object->Position()),
                           SavedQuaternion::From(object->RotationQuat())});
    // Loaded only now and changed in one list, so a SaveGameData call made just before keeps its
    // values.
    SaveData data = LoadGameData().value_or(SaveData{});
    data.helperObjects = std::move(helpers);
    auto& prefs = TheWorld().Preferences();
    prefs.SetString(kSaveDataKey, engine::json::ToText(data));
    prefs.SetInt(kMoneyKey, 5);
    prefs.Save();
}

// ---------------------------------------------------------------- restoring

void SaveManager::RestoreGameData(const std::map<std::string, std::string>& prefabs) {
    auto data = LoadGameData();
    if (!data) return;
    const SaveScene scene = Scene(prefabs);
    for (const auto& [place, part] : SavedParts())
        if (part.restore) part.restore(scene, *data);
}

// Puts each helper back by position and rotation. The name is the only link between record and
// scene, so renaming a helper object cuts it off from its stored place; it is then logged and
// skipped, and the others are still restored.
void SaveManager::RestoreHelperObjectStates() {
    auto data = LoadGameData();
    if (!data) return;
    for (const auto& helper : data->helperObjects) {
        engine::Entity* object = TheWorld().FindByName(helper.objectName);
        if (!object) {
            engine::Log::Warning("[RestoreHelperObjects] '" + helper.objectName +
                                 "' isimli yardýmcý obje sahnede bulunamadý.");
            continue;
        }
        object->SetPosition(helper.position.ToVec3());
        object->SetRotationQuat(helper.rotation.ToQuat());
    }
}

void SaveManager::ClearTableContainer() {
    if (engine::Entity* table = tableContainer.Get())
        for (engine::Entity* child : table->Children()) TheWorld().Destroy(child);
}

// ---------------------------------------------------------------- clearing, purchases, resets

void SaveManager::ClearSave() {
    ClearSavedGame(TheWorld().Preferences());
}

void SaveManager::ClearSaveAndLoad(engine::World& world, int sceneId) {
    // Without a save manager the keys go all the same, so the load never brings a cleared game back.
    if (Instance)
        Instance->ClearSave();
    else
        ClearSavedGame(world.Preferences());
    // The keys are gone before the load, so the next scene's start finds no record and begins a
    // new game.
    world.LoadScene(sceneId);
}

// Reads and parses the whole record on each call. No usable record means not purchased.
bool SaveManager::HasPurchasedItem(const std::string& itemID) {
    auto data = LoadGameData();
    if (!data) return false;
    const auto& items = data->purchasedMarketItems;
    return std::find(items.begin(), items.end(), itemID) != items.end();
}

// An id already in the list is not added again. Before the first save this creates a record with a
// default day, which the day's start-up treats as a new game while the purchase stays in it.
void SaveManager::MarkItemAsPurchased(const std::string& itemID) {
    if (isTutorialMode) return;
    SaveData data = LoadGameData().value_or(SaveData{});
    auto& items = data.purchasedMarketItems;
    if (std::find(items.begin(), items.end(), itemID) == items.end()) items.push_back(itemID);
    WriteRecord(data, false);
}

void SaveManager::HardResetAndBootAsFresh() {
    LeaveTo(TheWorld().ActiveSceneIndex());
}

void SaveManager::HardResetAndBootToMainMenu() {
    LeaveTo(0);
}

// The registered road is asked first, and true means it has taken over: nothing is cleared or
// loaded here. With no road, or one that answers false, the saved game is cleared and the scene
// loaded at once.
void SaveManager::LeaveTo(int sceneId) {
    AdRoad road = TheAdRoad();
    if (!road || !road(sceneId)) ClearSaveAndLoad(TheWorld(), sceneId);
}

}  // namespace game
