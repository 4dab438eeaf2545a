// The save record's JSON: its keys in order, the nested records, the checkpoint's text and the per-day lists.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/json.hpp"
#include "game/saving/checkpoint_save_manager.hpp"
#include "game/saving/save_manager.hpp"

// The whole text is compared, so a renamed, moved or added key fails here. Float fields keep a
// decimal part even for whole values, 0.0, while integer fields are written as plain 0.
TEST(SaveRecord, WritesAllTwentyEightKeysInOrder) {
    EXPECT_EQ(
        engine::json::ToText(game::SaveData{}),
        "{\"day\":0,\"totalMoney\":0,\"remainingTime\":0.0,\"dayEnded\":false,\"wrongProductCount\":0,"
        "\"products\":[],\"pendingMoney\":[],\"helperObjects\":[],\"dailyEarnings\":[],\"taxAmounts\":[],"
        "\"purchasedMarketItems\":[],\"remainingConveyorCooldown\":0.0,\"remainingCustomerSpawnTimer\":0.0,"
        "\"remainingThiefSpawnTimer\":0.0,\"dayStartMoney\":0,\"gameLost\":false,\"finalScore\":0,"
        "\"customersArrivedToday\":0,\"correctDeliveriesToday\":0,\"wrongDeliveriesToday\":0,"
        "\"stolenMoneyToday\":0,\"trashedItemsToday\":0,\"totalCustomers\":0,\"totalCorrectDeliveries\":0,"
        "\"totalWrongDeliveries\":0,\"totalTrashedItems\":0,\"totalStolenMoney\":0,\"totalEarnings\":0}");
}

TEST(SaveRecord, NestedRecordsAreObjectsWithTheirFieldNames) {
    game::SaveData data;
    data.products = {{"Apple", {1, 2.5f, 0}, {1, 1, 1}}};
    data.pendingMoney = {{12, {3, -3, 0}}};
    data.helperObjects = {{"Spray", {7, -1, 0}, {0, 0, 0, 1}}};
    const std::string text = engine::json::ToText(data);
    EXPECT_NE(text.find("\"products\":[{\"productId\":\"Apple\",\"position\":{\"x\":1.0,\"y\":2.5,\"z\":0.0},"
                        "\"scale\":{\"x\":1.0,\"y\":1.0,\"z\":1.0}}]"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("\"pendingMoney\":[{\"amount\":12,\"position\":{\"x\":3.0,\"y\":-3.0,\"z\":0.0}}]"),
              std::string::npos);
    EXPECT_NE(
        text.find(
            "\"helperObjects\":[{\"objectName\":\"Spray\",\"position\":{\"x\":7.0,\"y\":-1.0,\"z\":0.0},"
            "\"rotation\":{\"x\":0.0,\"y\":0.0,\"z\":0.0,\"w\":1.0}}]"),
        std::string::npos);
    auto back = engine::json::FromText<game::SaveData>(text);
    ASSERT_TRUE(back.ok());
    // Texts are compared rather than single fields, so a value dropped or altered on the way back
    // shows up wherever it sits in the record.
    EXPECT_EQ(engine::json::ToText(back.value()), text);
}

TEST(SaveRecord, TheCheckpointHoldsItsProductListAsAJsonText) {
    game::CheckpointData data;
    data.day = 4;
    data.remainingTime = 177.5f;
    data.wrongProductCount = 1;
    // The list becomes a text first and is then stored as a string value, which is why its quotes
    // come out escaped in the checkpoint.
    data.productsJson = engine::json::ToText(game::CheckpointProductList{});
    EXPECT_EQ(engine::json::ToText(data),
              "{\"day\":4,\"remainingTime\":177.5,\"wrongProductCount\":1,\"productsJson\":\"{"
              "\\\"products\\\":[]}\"}");
}

TEST(SaveRecord, DayListsArePaddedWithZerosAndKeepLaterEntries) {
    struct Step {
        int day, value;
        std::vector<int32_t> after;
    };
    // One list goes through the steps in turn, so their order matters. Day n sits at index n - 1:
    // day 3 on an empty list pads two zeros, day 2 overwrites the second of them, days 0 and -4
    // change nothing, and day 5 pads day 4.
    std::vector<int32_t> list;
    for (const Step& s : {Step{3, 7, {0, 0, 7}}, Step{2, 5, {0, 5, 7}}, Step{0, 9, {0, 5, 7}},
                          Step{-4, 9, {0, 5, 7}}, Step{5, 1, {0, 5, 7, 0, 1}}}) {
        game::SaveManager::SetDayEntry(list, s.day, s.value);
        EXPECT_EQ(list, s.after) << "day " << s.day;
    }
}

TEST(SaveRecord, NoDayEntryIsWrittenPastTheLastDayARecordHolds) {
    std::vector<int32_t> list{4};
    // One day past the limit must leave the list as it was; otherwise a day number that large
    // would pad it with zeros up to that day.
    game::SaveManager::SetDayEntry(list, game::SaveManager::kMaxStoredDay + 1, 9);
    EXPECT_EQ(list, std::vector<int32_t>{4});
}
