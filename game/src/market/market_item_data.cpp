/*
 * Defines which market items exist and which effect each one turns on, and reads the item table
 * and the wheel values from files. The fixed pairs in kKinds are the authority: the item file must
 * cover each id and name the same effect. Both readers return either a complete list or a failure
 * with the error text, so callers do not receive a partly valid table.
 */
#include "game/market/market_item_data.hpp"

#include <algorithm>
#include <array>
#include <set>

#include "engine/table.hpp"

namespace game {

namespace {

// The position of a name is the numeric value of its effect type. The order must follow the enum,
// because the lookups below convert between index and enum by a cast.
constexpr std::array<std::string_view, 8> kEffectNames = {"CartoonPoliceBlock",
                                                          "ReduceThiefSteal",
                                                          "CustomerSpawnFaster",
                                                          "CustomerPatienceUp",
                                                          "TriggerAlert",
                                                          "QuickDeliverBonus",
                                                          "NoTax",
                                                          "TipChanceBoost"};

// Restoring a save goes through these ids, so renaming one leaves purchases stored under the old
// id without an effect.
constexpr std::array<MarketItemKind, 8> kKinds = {{
    {"CartoonPolice", MarketEffectType::CartoonPoliceBlock},
    {"CashRegister", MarketEffectType::ReduceThiefSteal},
    {"Coupon", MarketEffectType::CustomerSpawnFaster},
    {"GiftBox", MarketEffectType::CustomerPatienceUp},
    {"Gramophone", MarketEffectType::TriggerAlert},
    {"Stopwatch", MarketEffectType::QuickDeliverBonus},
    {"TaxDocument", MarketEffectType::NoTax},
    {"TipBox", MarketEffectType::TipChanceBoost},
}};

}  // namespace

std::string_view EffectTypeName(MarketEffectType type) {
    // The cast through uint32_t turns a negative value into a large index, so one bounds test
    // covers both ends; -1 becomes 4294967295 and gives an empty name.
    const auto index = static_cast<size_t>(static_cast<uint32_t>(type));
    return index < kEffectNames.size() ? kEffectNames[index] : std::string_view();
}

std::optional<MarketEffectType> EffectTypeFromName(std::string_view name) {
    for (size_t i = 0; i < kEffectNames.size(); ++i)
        if (kEffectNames[i] == name) return static_cast<MarketEffectType>(i);
    return std::nullopt;
}

std::span<const MarketItemKind> MarketItemKinds() {
    return kKinds;
}

std::optional<MarketEffectType> EffectOfItem(std::string_view itemID) {
    for (const MarketItemKind& kind : kKinds)
        if (kind.itemID == itemID) return kind.effectType;
    return std::nullopt;
}

engine::Result<std::vector<MarketItemRef>> ReadMarketTable(const std::filesystem::path& file) {
    using Table = std::vector<MarketItemRef>;
    // The allowed ids and effect names come from the arrays above, so a new kind added there is
    // also accepted and required in the file.
    std::vector<std::string> ids;
    for (const MarketItemKind& kind : kKinds) ids.emplace_back(kind.itemID);
    std::vector<std::string> effectNames(kEffectNames.begin(), kEffectNames.end());
    std::set<std::string> seen;
    auto rows = engine::ReadTableFile<MarketItemData>(
        file,
        [&](engine::TableEntry& entry, MarketItemData& item) {
            const bool hasId =
                entry.Required("itemID", item.itemID, engine::FieldRules().OneOf(ids).Unique());
            // Only ids that passed their rules are noted, so a misspelled one also leaves its
            // intended item reported as missing.
            if (hasId) seen.insert(item.itemID);
            entry.Required("itemName", item.itemName, {.nonEmpty = true});
            entry.Required("description", item.description, {.nonEmpty = true});
            entry.Required("price", item.price, {.min = 0, .max = 1000000});
            entry.Required("icon", item.icon, {.nonEmpty = true});
            std::string effect;
            // Without a valid effect name the lookup below would have no value to dereference, so
            // the row ends here.
            if (!entry.Required("effectType", effect, engine::FieldRules().OneOf(effectNames))) return;
            item.effectType = *EffectTypeFromName(effect);
            if (!hasId) return;
            // The id passed the OneOf rule, so a pair exists. A "Coupon" row naming "NoTax" is
            // valid field by field and is caught only by this comparison.
            const MarketEffectType paired = *EffectOfItem(item.itemID);
            if (paired != item.effectType)
                entry.FieldError("effectType", "'" + item.itemID + "' turns on " +
                                                   std::string(EffectTypeName(paired)) + ", not " + effect);
        },
        {.nameField = "itemID", .required = true, .nonEmpty = true});
    std::string missing;
    // The separator goes in front of each id but the first: without rows for Coupon and TipBox the
    // text ends in "Coupon, TipBox".
    for (const std::string& id : ids)
        if (!seen.contains(id)) missing += (missing.empty() ? "" : ", ") + id;
    if (!missing.empty()) {
        std::string error = file.filename().string() + ": no entry for " + missing;
        // Row errors come first and the missing ids follow on a new line, so one run reports both
        // kinds of problem.
        if (!rows) error = rows.error() + "\n" + error;
        return engine::Result<Table>::Failure(error);
    }
    if (!rows) return engine::Result<Table>::Failure(rows.error());
    Table table;
    // Each row is moved into a shared constant object, so its holders share one item that they
    // cannot modify.
    for (MarketItemData& row : rows.value())
        table.push_back(std::make_shared<const MarketItemData>(std::move(row)));
    return engine::Result<Table>::Success(std::move(table));
}

engine::Result<std::vector<int32_t>> ReadWheelValues(const std::filesystem::path& file) {
    using Values = std::vector<int32_t>;
    auto document = engine::ReadJsonFile(file);
    if (!document) return engine::Result<Values>::Failure(document.error());
    engine::TableReader reader(file.filename().string(), document.value());
    std::vector<int> values;
    reader.Record([&](engine::TableEntry& entry) {
        // The list needs at least one value, and each may lie between minus and plus one million,
        // so a segment can also be negative.
        entry.Required("coinValues", values, {.min = -1000000, .max = 1000000, .nonEmpty = true});
    });
    if (!reader.Ok()) return engine::Result<Values>::Failure(reader.ErrorText());
    // The reader fills plain ints; the list is copied into the int32_t type that the result
    // declares.
    return engine::Result<Values>::Success(Values(values.begin(), values.end()));
}

}  // namespace game
