#pragma once
// The market's items: the effect each one turns on, the authored record of an item, and the readers of
// the market and wheel tables.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/result.hpp"

namespace game {

enum class MarketEffectType : int32_t {
    CartoonPoliceBlock = 0,
    ReduceThiefSteal = 1,
    CustomerSpawnFaster = 2,  // the coupon; spawning is not changed
    CustomerPatienceUp = 3,
    TriggerAlert = 4,
    QuickDeliverBonus = 5,
    NoTax = 6,
    TipChanceBoost = 7,
};

// The member name of a type ("NoTax"), or empty for a value outside the enumeration.
std::string_view EffectTypeName(MarketEffectType type);
std::optional<MarketEffectType> EffectTypeFromName(std::string_view name);

// The eight item ids the save record stores, each with the one effect its record must carry, so that a
// purchase and the restore at the next start turn on the same flag.
struct MarketItemKind {
    std::string_view itemID;
    MarketEffectType effectType;
};
std::span<const MarketItemKind> MarketItemKinds();
// The effect paired with an id, compared by its exact characters; none for any other id.
std::optional<MarketEffectType> EffectOfItem(std::string_view itemID);

// One market item (content/data/market.json). Authored data, shared by the entry that sells it.
struct MarketItemData {
    std::string itemID;
    std::string itemName;     // shown on the entry and in the purchase log
    std::string description;  // shown by the entry's information panel
    int32_t price = 0;
    std::string icon;  // sprite name
    MarketEffectType effectType = MarketEffectType::CartoonPoliceBlock;
};
using MarketItemRef = std::shared_ptr<const MarketItemData>;

// Reads the market table: a JSON list of records with `itemID`, `itemName`, `description`, `price`,
// `icon` and `effectType` (by member name), in file order. Every one of the eight ids exactly once, each
// with its paired effect type; names and icons not empty; prices 0 or more. Fails with every problem of
// the file, one a line.
engine::Result<std::vector<MarketItemRef>> ReadMarketTable(const std::filesystem::path& file);

// Reads the wheel table: one object whose `coinValues` lists at least one segment value, segment 0 first.
engine::Result<std::vector<int32_t>> ReadWheelValues(const std::filesystem::path& file);

}  // namespace game
