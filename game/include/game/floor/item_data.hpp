#pragma once
// A product of the shop: the authored record every product object names, and the key that ties a
// product object to the template it was made from.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/result.hpp"

namespace game {

// One catalogue entry (content/data/products.json). Authored data: the game never writes it, and a
// record is shared by every product object made from it (compare records by pointer).
struct ItemData {
    std::string itemName;    // matches orders and scans (exact, case-sensitive)
    std::string spriteName;  // inline sprite and style of the product's order line
    int32_t price = 0;       // charged when trashed or run off the belt
    std::string prefab;      // the object template; its name is the product's identity
};

using ItemDataRef = std::shared_ptr<const ItemData>;

// The product name key of an object name: every "(Clone)" (exact case) removed, then white space trimmed
// at both ends. An instance of a template has its template's name as key. The catalogue side compares
// `ItemData::prefab` unchanged against it.
std::string ProductNameKey(std::string_view objectName);

// Reads a product catalogue: a JSON list of records with `itemName`, `spriteName`, `price` and `prefab`,
// in file order. Names and templates are unique and not empty; a template name must be its own product
// name key (no "(Clone)", no white space at either end), or no live product could ever match it. Fails
// with every problem of the file, one a line, each naming the file, the entry and the field.
engine::Result<std::vector<ItemDataRef>> ReadCatalogue(const std::filesystem::path& file);

}  // namespace game
