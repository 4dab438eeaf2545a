// The market's table and the wheel's values, read from their files.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "game/market/market_item_data.hpp"

namespace market_test {
namespace {

using game::MarketEffectType;

// Each test writes its JSON to a file of its own in the temp directory and has the game's readers
// parse it; TearDown deletes it.
class MarketTable : public ::testing::Test {
protected:
    // The random number keeps test processes running side by side from writing over each other's
    // file.
    std::filesystem::path file = std::filesystem::temp_directory_path() /
                                 ("market-" + std::to_string(std::random_device{}()) + ".json");
    void TearDown() override { std::filesystem::remove(file); }

    // The eight records with one line replaced (index) or none.
    engine::Result<std::vector<game::MarketItemRef>> Read(int index = -1,
                                                          const std::string& replacement = "") {
        const char* rows[] = {
            R"({"itemID": "Gramophone", "itemName": "Gramophone", "description": "d", "price": 50, "icon": "i", "effectType": "TriggerAlert"})",
            R"({"itemID": "Stopwatch", "itemName": "Stopwatch", "description": "d", "price": 80, "icon": "i", "effectType": "QuickDeliverBonus"})",
            R"({"itemID": "TipBox", "itemName": "Tip Box", "description": "d", "price": 100, "icon": "i", "effectType": "TipChanceBoost"})",
            R"({"itemID": "CashRegister", "itemName": "Cash Register", "description": "d", "price": 120, "icon": "i", "effectType": "ReduceThiefSteal"})",
            R"({"itemID": "CartoonPolice", "itemName": "Cartoon Police", "description": "d", "price": 150, "icon": "i", "effectType": "CartoonPoliceBlock"})",
            R"({"itemID": "Coupon", "itemName": "Coupon", "description": "d", "price": 150, "icon": "i", "effectType": "CustomerSpawnFaster"})",
            R"({"itemID": "GiftBox", "itemName": "Gift Box", "description": "d", "price": 200, "icon": "i", "effectType": "CustomerPatienceUp"})",
            R"({"itemID": "TaxDocument", "itemName": "Tax Document", "description": "d", "price": 0, "icon": "i", "effectType": "NoTax"})",
        };
        std::string text = "[";
        for (int i = 0; i < 8; ++i) {
            // The default index of -1 matches no row, so the table stays whole. An empty
            // replacement drops its row: index 3 with "" leaves seven records.
            const std::string row = i == index ? replacement : rows[i];
            if (row.empty()) continue;
            // The text starts as "[", so a size above 1 means a row is already in and a comma is
            // due. This holds even when row 0 is dropped.
            text += (text.size() > 1 ? ",\n" : "") + row;
        }
        // The stream is a temporary that closes at the end of this statement, so the text is
        // written out before the reader opens the file.
        std::ofstream(file) << text << "]";
        return game::ReadMarketTable(file);
    }
};

TEST_F(MarketTable, TheEightRecordsReadInFileOrder) {
    auto table = Read();
    ASSERT_TRUE(table) << table.error();
    ASSERT_EQ(table.value().size(), 8u);
    EXPECT_EQ(table.value()[0]->itemID, "Gramophone");
    EXPECT_EQ(table.value()[2]->itemName, "Tip Box");
    EXPECT_EQ(table.value()[5]->effectType, MarketEffectType::CustomerSpawnFaster);
    // Zero is a valid price; the negative case in the next test marks the limit.
    EXPECT_EQ(table.value()[7]->price, 0);
}

TEST_F(MarketTable, ErrorsNameTheEntryAndTheField) {
    // index and row go to Read as they are; error is a piece of the message to look for, not the
    // whole of it.
    struct Case {
        const char* name;
        int index;
        const char* row;
        const char* error;
    };
    // Each replacement carries one fault and is otherwise valid, so the error can come from that
    // fault alone. The second GiftBox takes the place of the Coupon: there are still eight rows,
    // and the message names the id left without one. Ids are case-sensitive, so "coupon" is
    // unknown.
    const Case cases[] = {
        {"an effect paired with another id", 5,
         R"({"itemID": "Coupon", "itemName": "C", "description": "d", "price": 1, "icon": "i", "effectType": "NoTax"})",
         "field 'effectType': 'Coupon' turns on CustomerSpawnFaster, not NoTax"},
        {"an unknown effect", 5,
         R"({"itemID": "Coupon", "itemName": "C", "description": "d", "price": 1, "icon": "i", "effectType": "Faster"})",
         "field 'effectType'"},
        {"an id twice", 5,
         R"({"itemID": "GiftBox", "itemName": "C", "description": "d", "price": 1, "icon": "i", "effectType": "CustomerPatienceUp"})",
         "no entry for Coupon"},
        {"an unknown id", 5,
         R"({"itemID": "coupon", "itemName": "C", "description": "d", "price": 1, "icon": "i", "effectType": "CustomerSpawnFaster"})",
         "field 'itemID'"},
        {"a missing item", 3, "", "no entry for CashRegister"},
        {"a negative price", 0,
         R"({"itemID": "Gramophone", "itemName": "G", "description": "d", "price": -1, "icon": "i", "effectType": "TriggerAlert"})",
         "field 'price'"},
        {"no icon", 0,
         R"({"itemID": "Gramophone", "itemName": "G", "description": "d", "price": 1, "icon": "", "effectType": "TriggerAlert"})",
         "field 'icon'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto table = Read(c.index, c.row);
        ASSERT_FALSE(table);
        EXPECT_NE(table.error().find(c.error), std::string::npos) << table.error();
    }
}

TEST_F(MarketTable, WheelValuesNeedAtLeastOne) {
    // A negative value is accepted: the list needs an entry, not a positive one.
    std::ofstream(file) << R"({"coinValues": [10, -5]})";
    auto values = game::ReadWheelValues(file);
    ASSERT_TRUE(values) << values.error();
    EXPECT_EQ(values.value(), (std::vector<int32_t>{10, -5}));
    // trunc replaces the earlier text, so the reader sees only the empty list.
    std::ofstream(file, std::ios::trunc) << R"({"coinValues": []})";
    EXPECT_FALSE(game::ReadWheelValues(file));
}

}  // namespace
}  // namespace market_test
