#include "game/saving/save_manager.hpp"

#include <algorithm>

#include "engine/device.hpp"
#include "engine/format.hpp"
#include "engine/log.hpp"
#include "engine/prefs.hpp"
#include "game/ads/ad_manager.hpp"
#include "game/counter/money.hpp"
#include "game/floor/conveyor_belt.hpp"
#include "game/floor/drag_all.hpp"
#include "game/floor/item_data.hpp"
#include "game/saving/stored_record.hpp"
#include "game/shift/day_system.hpp"
#include "game/shift/penalty_bar_manager.hpp"

namespace game {

namespace {

// More entries than any real game holds: such a record is not one this program wrote.
constexpr size_t kMaxSavedObjects = 10000;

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

void DestroyChildren(engine::World& world, engine::Entity* parent) {
    if (!parent) return;
    for (engine::Entity* child : parent->Children()) world.Destroy(child);
}

}  // namespace

decltype(SaveManager::Instance) SaveManager::Instance;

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
    auto stored = ReadStoredRecord<SaveData>(prefs, kSaveKey, DamageOf, limits);
    // Log texts keep their odd letters (þ for ş, ý for ı, ð for ğ) byte for byte: they are the game's own
    // lines.
    if (!stored.present) engine::Log::Info("[SaveManager] SaveData bulunamadý.");
    if (stored.record) engine::Log::Info("Game loaded: " + stored.text);
    return std::move(stored.record);
}

void SaveManager::WriteRecord(const SaveData& data, bool logSaved) {
    const std::string json = engine::json::ToText(data);
    auto& prefs = TheWorld().Preferences();
    prefs.SetString(kSaveKey, json);
    prefs.Save();
    if (logSaved) engine::Log::Info("Game saved: " + json);
}

void SaveManager::CapturePhysicalState(SaveData& data) const {
    data.products.clear();
    if (engine::Entity* table = tableContainer.Get()) {
        for (engine::Entity* child : table->Children()) {
            if (child->PendingDestroy()) continue;  // taken this frame
            data.products.push_back({ProductNameKey(child->Name()), SavedVector3::From(child->Position()),
                                     SavedVector3::From(SavedScaleOf(TheWorld(), *child))});
        }
    }
    auto& world = TheWorld();
    auto* bar = world.FindFirst<PenaltyBarManager>();
    data.wrongProductCount = bar ? bar->GetWrongCount() : 0;
    data.remainingConveyorCooldown =
        ConveyorBelt::Instance ? ConveyorBelt::Instance->GetRemainingCooldown() : 0;
    data.pendingMoney.clear();
    for (Money* pile : world.FindAll<Money>(true)) {
        if (pile->PendingDestroy() || pile->Owner().PendingDestroy()) continue;  // banked this frame
        data.pendingMoney.push_back({pile->Amount(), SavedVector3::From(pile->Owner().Position())});
    }
}

void SaveManager::SaveGameData(int currentDay, int totalMoney, bool dayEnded, float remainingTime,
                               int todayEarning, int taxAmt, int dayStartMoney, bool gameLostFlag) {
    if (isTutorialMode) {
        engine::Log::Info("[SaveManager] Tutorial modundayýz, SaveGameData çalýþtýrýlmadý.");
        return;
    }
    SaveData data = LoadGameData().value_or(SaveData{});
    data.day = currentDay;
    data.totalMoney = totalMoney;
    data.remainingTime = remainingTime;
    data.dayEnded = dayEnded;
    data.dayStartMoney = dayStartMoney;
    SetDayEntry(data.dailyEarnings, currentDay, todayEarning);
    SetDayEntry(data.taxAmounts, currentDay, taxAmt);
    CapturePhysicalState(data);
    data.gameLost = gameLostFlag;
    engine::Log::Info("[SaveManager] GameLost flag: " + engine::ToText(gameLostFlag));
    if (DaySystem::Instance) {
        data.statistics = DaySystem::Instance->statistics;
        data.finalScore = DaySystem::Instance->CalculateFinalScore();
    }
    WriteRecord(data, true);
}

bool SaveManager::SaveAfterDayEnd() {
    if (isTutorialMode) return true;
    auto data = LoadGameData();
    if (!data) return false;
    CapturePhysicalState(*data);
    // Piles banked after the end raise totalEarnings: without them a relaunch would lose that money.
    if (DaySystem::Instance) {
        data->statistics.TakeGameTotals(DaySystem::Instance->statistics);
        data->finalScore = DaySystem::Instance->CalculateFinalScore();
    }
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
    SaveData data = LoadGameData().value_or(SaveData{});
    data.helperObjects = std::move(helpers);
    auto& prefs = TheWorld().Preferences();
    prefs.SetString(kSaveKey, engine::json::ToText(data));
    prefs.SetInt("Money", 5);
    prefs.Save();
}

// ---------------------------------------------------------------- restoring

void SaveManager::RestoreGameData(const std::map<std::string, std::string>& prefabs) {
    auto data = LoadGameData();
    if (!data) return;
    auto& world = TheWorld();
    engine::Entity* table = tableContainer.Get();
    DestroyChildren(world, table);
    for (const auto& product : data->products) {
        auto it = prefabs.find(product.productId);
        if (it == prefabs.end() || !world.HasTemplate(it->second)) continue;
        engine::Entity& made =
            world.Instantiate(it->second, product.position.ToVec3(), /*rotation=*/0, table);
        made.SetLocalScale(product.scale.ToVec3());
    }
    engine::Entity* money = moneyContainer.Get();
    DestroyChildren(world, money);
    if (moneyPrefab.empty() || !world.HasTemplate(moneyPrefab)) return;
    for (const auto& pile : data->pendingMoney) {
        engine::Entity& made = world.Instantiate(moneyPrefab, pile.position.ToVec3(), /*rotation=*/0, money);
        if (auto* cash = made.Get<Money>()) cash->SetAmount(pile.amount);
    }
}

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
    DestroyChildren(TheWorld(), tableContainer.Get());
}

// ---------------------------------------------------------------- clearing, purchases, resets

void SaveManager::ClearSave() {
    auto& prefs = TheWorld().Preferences();
    prefs.Delete(kSaveKey);
    prefs.Delete("TotalMoney");
    prefs.Delete("AdWatched");
    prefs.Save();
    engine::Log::Info("Save data cleared.");
}

bool SaveManager::HasPurchasedItem(const std::string& itemID) {
    auto data = LoadGameData();
    if (!data) return false;
    const auto& items = data->purchasedMarketItems;
    return std::find(items.begin(), items.end(), itemID) != items.end();
}

void SaveManager::MarkItemAsPurchased(const std::string& itemID) {
    if (isTutorialMode) return;
    SaveData data = LoadGameData().value_or(SaveData{});
    auto& items = data.purchasedMarketItems;
    if (std::find(items.begin(), items.end(), itemID) == items.end()) items.push_back(itemID);
    WriteRecord(data, false);
}

void SaveManager::HardResetAndBootAsFresh() {
    const int scene = TheWorld().ActiveSceneIndex();
    if (AdManager::Instance)
        AdManager::Instance->ShowInterstitialAd(scene);
    else
        AdManager::ClearSaveAndLoad(TheWorld(), scene);
}

void SaveManager::HardResetAndBootToMainMenu() {
    if (AdManager::Instance)
        AdManager::Instance->ShowInterstitialAd(0);
    else
        AdManager::ClearSaveAndLoad(TheWorld(), 0);
}

}  // namespace game
