/*
 * Turns object names into product names and reads the product catalogue from a table file. The
 * name key links a spawned object to its ItemData.
 */
#include "game/floor/item_data.hpp"

#include "engine/format.hpp"
#include "engine/table.hpp"

namespace game {

std::string ProductNameKey(std::string_view objectName) {
    return engine::Trim(engine::ReplaceAll(objectName, "(Clone)", ""));
}

engine::Result<std::vector<ItemDataRef>> ReadCatalogue(const std::filesystem::path& file) {
    using Catalogue = std::vector<ItemDataRef>;
    auto rows = engine::ReadTableFile<ItemData>(
        file,
        [](engine::TableEntry& entry, ItemData& item) {
            entry.Required("itemName", item.itemName, {.nonEmpty = true, .unique = true});
            entry.Required("spriteName", item.spriteName, {.nonEmpty = true});
            entry.Required("price", item.price, {.min = 0, .max = 1000000});
            // The belt compares name keys with prefab, so a prefab such as "Milk(Clone)" could not
            // match its own products, whose key is "Milk". This is tested only when the field
            // itself was accepted.
            if (entry.Required("prefab", item.prefab, {.nonEmpty = true, .unique = true}) &&
                ProductNameKey(item.prefab) != item.prefab)
                entry.FieldError("prefab", "'" + item.prefab +
                                               "' is not its own product name key (no \"(Clone)\", no "
                                               "white space at either end)");
        },
        {.nameField = "itemName", .required = true, .nonEmpty = true});
    // A failed read passes on its error and gives no partial catalogue.
    if (!rows) return engine::Result<Catalogue>::Failure(rows.error());
    Catalogue catalogue;
    for (ItemData& row : rows.value()) catalogue.push_back(std::make_shared<const ItemData>(std::move(row)));
    return engine::Result<Catalogue>::Success(std::move(catalogue));
}

}  // namespace game
