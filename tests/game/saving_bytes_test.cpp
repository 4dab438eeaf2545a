// The whole save record, byte for byte, and the log lines a save writes.
#include "shift_fixture.hpp"

using namespace shift_test;

// A scene holding every part a save reads: table products, piles (one hidden), the penalty count and the
// day's statistics, over a stored record with helpers and a purchase.
class SaveBytes : public ShiftTest {
protected:
    // The record is stored before Load, so the start reads it, and the first frame runs before the
    // scene is changed. The log is cleared last, so that Lines() holds only what the tested save
    // writes.
    void SetUp() override {
        ShiftTest::SetUp();
        game::SaveData stored = Record(3, false, 60, 100);
        stored.helperObjects = {{"Spray", {7, -1, 0}, {0, 0, 0, 1}}};
        stored.purchasedMarketItems = {"TipBox"};
        // One entry for a game on day 3: a save of that day has to fill the gap for day 2.
        stored.dailyEarnings = {5};
        Store(stored);
        Load();
        Frames(1);
        PutOnTable("Apple", {1, 0.5f, 0}).SetLocalScale({0.8f, 0.8f, 1});
        PutOnTable("Milk", {-1, 0, 0});
        CashPile(12, {3, -3, 0});
        // An inactive pile is still expected in both saved records.
        CashPile(30, {4, -3, 0}).Owner().SetActive(false);
        penalty->SetWrongCount(2);
        day->RegisterCustomerArrival();
        day->RegisterCorrectDelivery();
        day->RegisterStolenMoney(4);
        log.Sink().Clear();
    }

    // Keeps the texts in the order they were logged, so a missing, extra or swapped line fails the
    // comparison.
    std::vector<std::string> Lines() {
        std::vector<std::string> lines;
        for (const auto& entry : log.Sink().Entries()) lines.push_back(entry.text);
        return lines;
    }
};

TEST_F(SaveBytes, ASaveWritesTheseBytesAndLogsTheseLines) {
    // Kept because the save first loads the old record, and the log must quote that text.
    const std::string before = Prefs().GetString("SaveData");
    // Day, money, time and flags come from the arguments, not from the stored record, whose time
    // is 60.
    save->SaveGameData(/*currentDay=*/3, /*totalMoney=*/120, /*dayEnded=*/false, /*remainingTime=*/55.5f,
                       /*todayEarning=*/14, /*taxAmt=*/2, /*dayStartMoney=*/100, /*gameLostFlag=*/true);
    const std::string saved = Prefs().GetString("SaveData");
    // The text is compared whole, so key order and number form count: 0.8f must come out as 0.8
    // and whole floats with ".0". The stored earnings [5] become [5,0,14], with 0 for the day
    // between, and the taxes [0,0,2]. The helpers and the TipBox are carried over from the stored
    // record, as no argument supplies them.
    EXPECT_EQ(
        saved,
        "{\"day\":3,\"totalMoney\":120,\"remainingTime\":55.5,\"dayEnded\":false,\"wrongProductCount\":2,"
        "\"products\":[{\"productId\":\"Apple\",\"position\":{\"x\":1.0,\"y\":0.5,\"z\":0.0},"
        "\"scale\":{\"x\":0.8,\"y\":0.8,\"z\":1.0}},{\"productId\":\"Milk\",\"position\":{\"x\":-1.0,"
        "\"y\":0.0,\"z\":0.0},\"scale\":{\"x\":1.0,\"y\":1.0,\"z\":1.0}}],"
        "\"pendingMoney\":[{\"amount\":12,\"position\":{\"x\":3.0,\"y\":-3.0,\"z\":0.0}},{\"amount\":30,"
        "\"position\":{\"x\":4.0,\"y\":-3.0,\"z\":0.0}}],\"helperObjects\":[{\"objectName\":\"Spray\","
        "\"position\":{\"x\":7.0,\"y\":-1.0,\"z\":0.0},\"rotation\":{\"x\":0.0,\"y\":0.0,\"z\":0.0,"
        "\"w\":1.0}}],\"dailyEarnings\":[5,0,14],\"taxAmounts\":[0,0,2],"
        "\"purchasedMarketItems\":[\"TipBox\"],\"remainingConveyorCooldown\":0.0,"
        "\"remainingCustomerSpawnTimer\":0.0,\"remainingThiefSpawnTimer\":0.0,\"dayStartMoney\":100,"
        "\"gameLost\":true,\"finalScore\":81,\"customersArrivedToday\":1,\"correctDeliveriesToday\":1,"
        "\"wrongDeliveriesToday\":0,\"stolenMoneyToday\":4,\"trashedItemsToday\":0,\"totalCustomers\":1,"
        "\"totalCorrectDeliveries\":1,\"totalWrongDeliveries\":0,\"totalTrashedItems\":0,"
        "\"totalStolenMoney\":4,\"totalEarnings\":0}");
    EXPECT_EQ(Lines(),
              (std::vector<std::string>{"Game loaded: " + before, "[SaveManager] GameLost flag: True",
                                        "Game saved: " + saved}));
}

TEST_F(SaveBytes, ASaveAfterTheDaysEndWritesTheseBytesAndLogsTheseLines) {
    const std::string before = Prefs().GetString("SaveData");
    ASSERT_TRUE(save->SaveAfterDayEnd());
    const std::string saved = Prefs().GetString("SaveData");
    // What belongs to the day stays as stored: time 60.0, earnings [5], and 0 for the counters of
    // today, although an arrival, a delivery and a theft were registered. Products, piles, the
    // wrong count and the running totals are brought up to date from the scene.
    EXPECT_EQ(
        saved,
        "{\"day\":3,\"totalMoney\":0,\"remainingTime\":60.0,\"dayEnded\":false,\"wrongProductCount\":2,"
        "\"products\":[{\"productId\":\"Apple\",\"position\":{\"x\":1.0,\"y\":0.5,\"z\":0.0},"
        "\"scale\":{\"x\":0.8,\"y\":0.8,\"z\":1.0}},{\"productId\":\"Milk\",\"position\":{\"x\":-1.0,"
        "\"y\":0.0,\"z\":0.0},\"scale\":{\"x\":1.0,\"y\":1.0,\"z\":1.0}}],"
        "\"pendingMoney\":[{\"amount\":12,\"position\":{\"x\":3.0,\"y\":-3.0,\"z\":0.0}},{\"amount\":30,"
        "\"position\":{\"x\":4.0,\"y\":-3.0,\"z\":0.0}}],\"helperObjects\":[{\"objectName\":\"Spray\","
        "\"position\":{\"x\":7.0,\"y\":-1.0,\"z\":0.0},\"rotation\":{\"x\":0.0,\"y\":0.0,\"z\":0.0,"
        "\"w\":1.0}}],\"dailyEarnings\":[5],\"taxAmounts\":[],\"purchasedMarketItems\":[\"TipBox\"],"
        "\"remainingConveyorCooldown\":0.0,\"remainingCustomerSpawnTimer\":0.0,"
        "\"remainingThiefSpawnTimer\":0.0,\"dayStartMoney\":100,\"gameLost\":false,\"finalScore\":81,"
        "\"customersArrivedToday\":0,\"correctDeliveriesToday\":0,\"wrongDeliveriesToday\":0,"
        "\"stolenMoneyToday\":0,\"trashedItemsToday\":0,\"totalCustomers\":1,"
        "\"totalCorrectDeliveries\":1,\"totalWrongDeliveries\":0,\"totalTrashedItems\":0,"
        "\"totalStolenMoney\":4,\"totalEarnings\":0}");
    // Unlike SaveGameData, this save logs no GameLost line between the two.
    EXPECT_EQ(Lines(), (std::vector<std::string>{"Game loaded: " + before, "Game saved: " + saved}));
}
