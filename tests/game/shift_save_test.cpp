// The save record: its JSON, the per-day lists, what a save captures, purchases, clearing, and the
// pause/quit autosave.
#include <functional>

#include "shift_fixture.hpp"

using namespace shift_test;

// ---------------------------------------------------------------- the records

TEST(SaveRecord, WritesAllTwentyEightKeysInOrder) {
    // The counters sit in a nested statistics member of the record, yet they are written as
    // top-level keys. They follow finalScore, with today's five before the six game totals.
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
    // The braces fill the fields in declaration order: product id, position, scale. A helper
    // carries a rotation in place of a scale, given as x, y, z, w and here the identity.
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
    EXPECT_EQ(engine::json::ToText(back.value()), text);
}

TEST(SaveRecord, TheCheckpointHoldsItsProductListAsAJsonText) {
    game::CheckpointData data;
    data.day = 4;
    data.remainingTime = 177.5f;
    data.wrongProductCount = 1;
    // The field is a string and not a nested record, so the list has to be turned into text before
    // it is assigned. A reader must parse that string separately.
    data.productsJson = engine::json::ToText(game::CheckpointProductList{});
    EXPECT_EQ(engine::json::ToText(data),
              "{\"day\":4,\"remainingTime\":177.5,\"wrongProductCount\":1,\"productsJson\":\"{"
              "\\\"products\\\":[]}\"}");
}

TEST(SaveRecord, DayListsArePaddedWithZerosAndKeepLaterEntries) {
    // The after list is the full expected state, so padding and the survival of later entries are
    // checked together. Day 5 on a list of three, for example, adds a zero for day 4 before its
    // own value.
    struct Step {
        int day, value;
        std::vector<int32_t> after;
    };
    std::vector<int32_t> list;
    for (const Step& s : {Step{3, 7, {0, 0, 7}}, Step{2, 5, {0, 5, 7}}, Step{0, 9, {0, 5, 7}},
                          Step{-4, 9, {0, 5, 7}}, Step{5, 1, {0, 5, 7, 0, 1}}}) {
        game::SaveManager::SetDayEntry(list, s.day, s.value);
        EXPECT_EQ(list, s.after) << "day " << s.day;
    }
}

TEST(SaveRecord, NoDayEntryIsWrittenPastTheLastDayARecordHolds) {
    // The list starts with one entry so that a dropped value would show as well as an added one.
    std::vector<int32_t> list{4};
    game::SaveManager::SetDayEntry(list, game::SaveManager::kMaxStoredDay + 1, 9);
    EXPECT_EQ(list, std::vector<int32_t>{4});
}

// ---------------------------------------------------------------- what a save captures

class SaveCapture : public ShiftTest {
protected:
    // The frame matters: as the pause tests below show, a day that has not run its first frame
    // leaves the stored record alone.
    void Start() {
        Load();
        Frames(1);
    }
};

TEST_F(SaveCapture, TableChildrenAreSavedByTheirTemplateNameAndEveryPileWithThem) {
    Start();
    engine::Entity& apple = PutOnTable("Apple", {1, 0.5f, 0});
    apple.SetLocalScale({0.8f, 0.8f, 1});
    engine::Entity& odd = PutOnTable("Milk", {-1, 0, 0});
    // Surrounding blanks and a doubled suffix check that the name is cleaned fully, down to
    // "Milk". A leftover would match no template when the record is restored.
    odd.SetName(" Milk(Clone)(Clone) ");
    CashPile(12, {3, -3, 0});
    game::Money& hidden = CashPile(30, {4, -3, 0});
    hidden.Owner().SetActive(false);
    game::Money& banked = CashPile(99, {5, -3, 0});
    // Marked for destruction with no frame after it, so the pile is still around during the save
    // and has to be skipped on purpose. Saving it would bring back money already collected.
    World().Destroy(&banked.Owner());

    day->SaveLossData();
    const game::SaveData saved = Stored();
    ASSERT_EQ(saved.products.size(), 2u);
    EXPECT_EQ(saved.products[0].productId, "Apple");
    EXPECT_EQ(saved.products[0].position.ToVec3(), (engine::Vec3{1, 0.5f, 0}));
    EXPECT_EQ(saved.products[0].scale.ToVec3(), (engine::Vec3{0.8f, 0.8f, 1}));
    EXPECT_EQ(saved.products[1].productId, "Milk");
    // The inactive pile is saved too; the one banked this frame is not.
    ASSERT_EQ(saved.pendingMoney.size(), 2u);
    EXPECT_EQ(saved.pendingMoney[0].amount, 12);
    EXPECT_EQ(saved.pendingMoney[1].amount, 30);
    EXPECT_EQ(saved.pendingMoney[1].position.ToVec3(), (engine::Vec3{4, -3, 0}));
}

TEST_F(SaveCapture, EveryWriteKeepsTheStoredHelpersAndPurchasesAndLogs) {
    // The scene is built without a helper, so Spray can reach the new record by one road: being
    // carried over from the stored one. The purchase travels the same way.
    game::SaveData stored = Record(2, false, 50, 0);
    stored.helperObjects = {{"Spray", {7, -1, 0}, {0, 0, 0, 1}}};
    stored.purchasedMarketItems = {"TipBox"};
    Store(stored);
    Start();
    log.Sink().Clear();
    day->TriggerEndDay();
    // The log was cleared after the start, so this load belongs to the save, which reads the old
    // record to keep the parts it does not capture itself.
    EXPECT_TRUE(log.Contains("Game loaded: {"));
    EXPECT_TRUE(log.Has("[SaveManager] GameLost flag: False"));
    EXPECT_TRUE(log.Contains("Game saved: {\"day\":2,"));
    const game::SaveData saved = Stored();
    ASSERT_EQ(saved.helperObjects.size(), 1u);
    EXPECT_EQ(saved.helperObjects[0].objectName, "Spray");
    EXPECT_EQ(saved.purchasedMarketItems, std::vector<std::string>{"TipBox"});
    // Nothing was earned on day 2: day 1 is padded with 0 and day 2's own entry is 0 as well.
    EXPECT_EQ(saved.dailyEarnings, (std::vector<int32_t>{0, 0}));
}

TEST_F(SaveCapture, TheWrongCountAndTheBeltTimeComeFromTheScene) {
    // The belt is optional in the fixture and must be asked for before the scene loads.
    options.withBelt = true;
    Start();
    penalty->SetWrongCount(3);
    belt->SetRemainingCooldown(7.25f);
    day->SaveLossData();
    EXPECT_EQ(Stored().wrongProductCount, 3);
    EXPECT_FLOAT_EQ(Stored().remainingConveyorCooldown, 7.25f);
}

TEST_F(SaveCapture, APurchaseWithoutARecordCreatesOneAndIsListedOnce) {
    Start();
    save->MarkItemAsPurchased("Coupon");
    save->MarkItemAsPurchased("Coupon");
    game::SaveData saved = Stored();
    // The purchase came before the first save, so it made a record with the default day 0. The
    // day's end then writes the real day and keeps the list.
    EXPECT_EQ(saved.day, 0);
    EXPECT_EQ(saved.purchasedMarketItems, std::vector<std::string>{"Coupon"});
    EXPECT_TRUE(save->HasPurchasedItem("Coupon"));
    // Item names are matched with their case.
    EXPECT_FALSE(save->HasPurchasedItem("coupon"));
    day->TriggerEndDay();
    saved = Stored();
    EXPECT_EQ(saved.day, 1);
    EXPECT_EQ(saved.purchasedMarketItems, std::vector<std::string>{"Coupon"});
}

// The save manager's clear, and the road out when no save manager is published, delete the same three keys.
TEST_F(SaveCapture, ClearSaveDeletesOnlyItsThreeKeys) {
    // The table needs std::function because its lambdas capture this, which a plain function
    // pointer cannot hold.
    const std::pair<const char*, std::function<void()>> clears[] = {
        {"ClearSave", [this] { save->ClearSave(); }},
        {"no save manager",
         [this] {
             World().Destroy(&save->Owner());
             // The destruction takes effect during this frame, and the published instance goes
             // with it. The ASSERT below returns from the lambda alone, so after a failure the
             // loop still runs its checks.
             Frames(1);
             ASSERT_FALSE(game::SaveManager::Instance);
             game::SaveManager::ClearSaveAndLoad(World(), 0);
         }},
    };
    for (const auto& [name, clear] : clears) {
        SCOPED_TRACE(name);
        Relaunch();
        Start();
        // Seven keys are written after the start, so the scene does not read "x" as data while
        // starting. Three must go and four must stay.
        for (const char* key : {"SaveData", "TotalMoney", "AdWatched", "CheckpointData", "AdPanelShown",
                                "Conveyor_ExistingItems", "Music"})
            Prefs().SetString(key, "x");
        log.Sink().Clear();
        clear();
        EXPECT_TRUE(log.Has("Save data cleared."));
        for (const char* key : {"SaveData", "TotalMoney", "AdWatched"}) EXPECT_FALSE(Prefs().Has(key)) << key;
        for (const char* key : {"CheckpointData", "AdPanelShown", "Conveyor_ExistingItems", "Music"})
            EXPECT_TRUE(Prefs().Has(key)) << key;
    }
}

TEST_F(SaveCapture, TheTutorialSceneWritesNoRecord) {
    Load("TutorialScene");
    Frames(1);
    // Four ways to write are tried in turn: a full save, the helper states, a purchase and the
    // pause autosave. None may leave a record, or the next normal start would find it.
    save->SaveGameData(/*currentDay=*/1, /*totalMoney=*/10, /*dayEnded=*/false, /*remainingTime=*/5,
                       /*todayEarning=*/0, /*taxAmt=*/0, /*dayStartMoney=*/0, /*gameLostFlag=*/false);
    save->SaveHelperObjectStates();
    save->MarkItemAsPurchased("Coupon");
    World().Pause(true);
    EXPECT_FALSE(Prefs().Has("SaveData"));
    EXPECT_TRUE(log.Has("[SaveManager] Tutorial modundayýz, SaveGameData çalýþtýrýlmadý."));
    EXPECT_TRUE(log.Has("[SaveManager] Tutorial modunda helper objeleri kaydedilmedi."));
}

TEST_F(SaveCapture, TheLastDayAGameReachesIsSavedAndReadBack) {
    constexpr int kLast = game::SaveManager::kMaxStoredDay;
    Start();
    // Begins one day short of the limit. The first turn reaches the last day and the second must
    // stay there, because a day beyond it would make a record that the load refuses, as the end of
    // this test shows.
    day->SetDayData(kLast - 1, 10);
    day->TriggerEndDay();
    day->StartNewDay();
    EXPECT_EQ(day->CurrentDay(), kLast);
    day->TriggerEndDay();
    day->StartNewDay();  // the count stops at the last day
    EXPECT_EQ(day->CurrentDay(), kLast);
    save->SaveGameData(kLast, /*totalMoney=*/50, /*dayEnded=*/true, /*remainingTime=*/0, /*todayEarning=*/7,
                       /*taxAmt=*/1, /*dayStartMoney=*/40, /*gameLostFlag=*/false);

    auto loaded = save->LoadGameData();
    ASSERT_TRUE(loaded.has_value());
    EXPECT_EQ(loaded->day, kLast);
    // The list has one entry per day, so its length equals the last day and back() is that day's
    // figure. The size is asserted first because back() on an empty vector is undefined.
    ASSERT_EQ(loaded->dailyEarnings.size(), size_t(kLast));
    EXPECT_EQ(loaded->dailyEarnings.back(), 7);
    EXPECT_EQ(loaded->taxAmounts.back(), 1);
    EXPECT_FALSE(Prefs().Has("SaveData.damaged"));

    // One day more is not a record this game writes.
    game::SaveData beyond = *loaded;
    beyond.day = kLast + 1;
    // Stored directly and not through a save, so the refusal comes from the load, which also keeps
    // the text under the damaged key.
    Store(beyond);
    EXPECT_FALSE(save->LoadGameData().has_value());
    EXPECT_TRUE(Prefs().Has("SaveData.damaged"));
}

TEST_F(SaveCapture, TheRestoreReplacesWhatTheContainersHeld) {
    Start();
    PutOnTable("Milk", {0, 0, 0});
    CashPile(3, {0, -3, 0});
    game::SaveData data = Record(1, false, 10, 0);
    data.products = {{"Apple", {2, 0, 0}, {0.5f, 0.5f, 1}}, {"Bread", {3, 0, 0}, {1, 1, 1}}};
    data.pendingMoney = {{44, {1, -3, 0}}};
    Store(data);
    // The argument names Apple alone, so the stored bread has nothing to be built from and is
    // skipped while the rest is restored.
    save->RestoreGameData({{"Apple", "Apple"}});
    // The old milk and the pile of 3 leave during this frame; a count taken earlier could still
    // include them.
    Frames(1);
    ASSERT_EQ(table->ChildCount(), 1u);  // no template for the bread
    EXPECT_EQ(table->ChildAt(0)->Name(), "Apple(Clone)");
    EXPECT_EQ(table->ChildAt(0)->Position(), (engine::Vec3{2, 0, 0}));
    EXPECT_EQ(table->ChildAt(0)->LocalScale(), (engine::Vec3{0.5f, 0.5f, 1}));
    ASSERT_EQ(moneyContainer->ChildCount(), 1u);
    EXPECT_EQ(moneyContainer->ChildAt(0)->Get<game::Money>()->Amount(), 44);
    EXPECT_EQ(moneyContainer->ChildAt(0)->Position(), (engine::Vec3{1, -3, 0}));
}

// ---------------------------------------------------------------- the whole record, byte for byte

// A scene holding every part a save reads: table products, piles (one hidden), the penalty count and the
// day's statistics, over a stored record with helpers and a purchase.
class SaveBytes : public ShiftTest {
protected:
    void SetUp() override {
        // The base set-up comes first, since the prefs and the log used below belong to it.
        ShiftTest::SetUp();
        game::SaveData stored = Record(3, false, 60, 100);
        stored.helperObjects = {{"Spray", {7, -1, 0}, {0, 0, 0, 1}}};
        stored.purchasedMarketItems = {"TipBox"};
        // One entry in a record that is already on day 3, so a save for day 3 has to pad day 2.
        stored.dailyEarnings = {5};
        Store(stored);
        Load();
        Frames(1);
        PutOnTable("Apple", {1, 0.5f, 0}).SetLocalScale({0.8f, 0.8f, 1});
        PutOnTable("Milk", {-1, 0, 0});
        CashPile(12, {3, -3, 0});
        CashPile(30, {4, -3, 0}).Owner().SetActive(false);
        penalty->SetWrongCount(2);
        day->RegisterCustomerArrival();
        day->RegisterCorrectDelivery();
        day->RegisterStolenMoney(4);
        // Drops the lines of the start and of the events above, so that Lines returns what the
        // tested save logs and nothing earlier.
        log.Sink().Clear();
    }

    std::vector<std::string> Lines() {
        std::vector<std::string> lines;
        for (const auto& entry : log.Sink().Entries()) lines.push_back(entry.text);
        return lines;
    }
};

TEST_F(SaveBytes, ASaveWritesTheseBytesAndLogsTheseLines) {
    // Taken before the save, because the save first loads the old record, logs its text and takes
    // the helpers and purchases from it.
    const std::string before = Prefs().GetString("SaveData");
    save->SaveGameData(/*currentDay=*/3, /*totalMoney=*/120, /*dayEnded=*/false, /*remainingTime=*/55.5f,
                       /*todayEarning=*/14, /*taxAmt=*/2, /*dayStartMoney=*/100, /*gameLostFlag=*/true);
    const std::string saved = Prefs().GetString("SaveData");
    // The score is 25 x 3 days + 10 x 1 correct delivery - 4 stolen = 81; the customer's arrival
    // adds nothing. The earning of 14 lands third, after the stored 5 and a padded 0, and the
    // empty tax list becomes 0, 0, 2. The totalEarnings counter stays 0, as the earning passed in
    // is not added to it.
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
    // The day's figures come from the stored record: money 0, 60 seconds left, one entry of
    // earnings, no taxes and today's counters at 0. The scene supplies the products, the piles and
    // the wrong count. The game totals are the live ones, so the score is again 75 + 10 - 4 = 81.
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
    // This road logs no GameLost line; the flag is not passed in but stays as stored.
    EXPECT_EQ(Lines(), (std::vector<std::string>{"Game loaded: " + before, "Game saved: " + saved}));
}

// ---------------------------------------------------------------- the pause and quit autosave

class AutoSave : public ShiftTest {};

TEST_F(AutoSave, APauseDuringTheDaySavesTheDayWithoutItsEarningAndTheHelperPoses) {
    options.withHelper = true;
    SetMoney(80);
    // The day began with 60 and the wallet holds 80, so 20 has been gained. The pause still stores
    // 0 for day 3, because a day's earning is entered when the day ends.
    Store(Record(3, false, 120, 60));
    Load();
    Frames(1);
    // Moved after the load, so the saved pose must come from the scene as it is now.
    Find("Spray")->SetPosition({5, -2, 0});
    World().Pause(true);
    game::SaveData saved = Stored();
    EXPECT_EQ(saved.day, 3);
    EXPECT_FALSE(saved.dayEnded);
    EXPECT_NEAR(saved.remainingTime, 120 - kFrame, 1e-3);
    EXPECT_EQ(saved.totalMoney, 80);
    EXPECT_EQ(saved.dailyEarnings, (std::vector<int32_t>{0, 0, 0}));
    ASSERT_EQ(saved.helperObjects.size(), 1u);
    EXPECT_EQ(saved.helperObjects[0].position.ToVec3(), (engine::Vec3{5, -2, 0}));
    EXPECT_EQ(Prefs().GetInt("Money"), 5);

    const std::string before = Prefs().GetString("SaveData");
    // Frames still advance the day here, so the clock moves on from the saved time. Resuming must
    // not write; the quit below does, and its text differs because less time is left.
    Frames(10);
    World().Pause(false);
    EXPECT_EQ(Prefs().GetString("SaveData"), before);
    World().Quit();
    EXPECT_NE(Prefs().GetString("SaveData"), before);  // the quit saves the later time
}

// A focus change can come while the window opens, before the first frame: the day has not read its record
// yet, so what it would write is not the game's.
TEST_F(AutoSave, APauseOrQuitBeforeTheFirstFrameLeavesTheStoredDayForTheNextStart) {
    const std::pair<const char*, void (*)(engine::World&)> leaves[] = {
        {"pause", [](engine::World& w) { w.Pause(true); }}, {"quit", [](engine::World& w) { w.Quit(); }}};
    for (const auto& [name, leave] : leaves) {
        SCOPED_TRACE(name);
        Relaunch();
        SetMoney(500);
        game::SaveData data = Record(3, false, 120, 400);
        data.totalMoney = 500;
        data.wrongProductCount = 2;
        data.purchasedMarketItems = {"Coupon"};
        Store(data);
        // Removed so that finding it afterwards can mean just one thing: the early pause or quit
        // wrote it.
        Prefs().Delete("Money");
        const std::string stored = Prefs().GetString("SaveData");
        Load();
        leave(World());
        EXPECT_EQ(Prefs().GetString("SaveData"), stored);
        EXPECT_FALSE(Prefs().Has("Money"));

        Relaunch();
        Load();
        Frames(1);
        // The next start must find the game untouched: day 3, 500 in the wallet and 120 seconds
        // less the one frame just run.
        EXPECT_EQ(day->CurrentDay(), 3);
        EXPECT_NEAR(day->GetRemainingTime(), 120 - kFrame, 1e-3);
        EXPECT_EQ(wallet->GetMoneyAmount(), 500);
    }
}

TEST_F(AutoSave, AfterTheDaysEndOnlyWhatLiesInTheSceneIsBroughtUpToDate) {
    SetMoney(100);
    // A tenth of a second is left, so the 0.2 seconds below end the day by its clock. The pile is
    // laid before that, which puts it into the record of the day's end.
    Store(Record(1, false, 0.1f, 0));
    Load();
    Frames(1);
    game::Money& pile = CashPile(25, {3, -3, 0});
    Seconds(0.2);
    ASSERT_TRUE(day->dayEnded);
    const game::SaveData ended = Stored();
    ASSERT_EQ(ended.pendingMoney.size(), 1u);

    // The pile is banked after the day's end, then the application pauses and is started again.
    World().Destroy(&pile.Owner());
    Frames(1);
    PutOnTable("Apple", {1, 0, 0});
    penalty->SetWrongCount(2);
    World().Pause(true);
    const game::SaveData paused = Stored();
    EXPECT_TRUE(paused.pendingMoney.empty());
    ASSERT_EQ(paused.products.size(), 1u);
    EXPECT_EQ(paused.wrongProductCount, 2);
    // The report of the ended day is as stored.
    EXPECT_EQ(paused.dailyEarnings, ended.dailyEarnings);
    EXPECT_EQ(paused.taxAmounts, ended.taxAmounts);
    EXPECT_EQ(paused.totalMoney, ended.totalMoney);
    EXPECT_EQ(paused.dayStartMoney, ended.dayStartMoney);
    EXPECT_TRUE(paused.dayEnded);

    Relaunch();
    Load();
    Frames(1);
    // A pile left in the record would be rebuilt here and could be collected a second time.
    EXPECT_EQ(moneyContainer->ChildCount(), 0u);
}

TEST_F(AutoSave, AfterTheDaysEndTheGameTotalsAndTheScoreKeepWhatWasBankedButTheDayCountersStay) {
    SetMoney(100);
    game::SaveData data = Record(2, false, 0.1f, 100);
    data.statistics.totalEarnings = 100;
    // Today's and the overall counters start above zero, so a reset or a mix-up between the two
    // would show.
    data.statistics.customersArrivedToday = 3;
    data.statistics.totalCustomers = 7;
    Store(data);
    Load();
    Frames(1);
    game::Money& pile = CashPile(40, {3, -3, 0});
    Seconds(0.2);
    ASSERT_TRUE(day->dayEnded);
    const game::SaveData ended = Stored();
    EXPECT_EQ(ended.statistics.totalEarnings, 100);
    EXPECT_EQ(ended.finalScore, 150);  // 100 earned + 25 a day

    // After the end: the pile is banked and one product trashed.
    pile.OnTap({});
    day->RegisterTrashedItem();
    Frames(1);
    World().Pause(true);
    const game::SaveData paused = Stored();
    EXPECT_EQ(paused.statistics.totalEarnings, 140);
    EXPECT_EQ(paused.statistics.totalTrashedItems, 1);
    EXPECT_EQ(paused.finalScore, 195);
    // The ended day's report stays: its day counters and figures are those of the end.
    EXPECT_EQ(paused.statistics.trashedItemsToday, 0);
    EXPECT_EQ(paused.statistics.customersArrivedToday, 3);
    EXPECT_EQ(paused.statistics.totalCustomers, 7);
    // The tap has raised the wallet, yet the record's figure belongs to the day's report. The
    // wallet keeps its own total under a separate key.
    EXPECT_EQ(paused.totalMoney, ended.totalMoney);
    EXPECT_EQ(paused.dailyEarnings, ended.dailyEarnings);

    Relaunch();
    Load();
    Frames(1);
    // The totals are read back at the start, so what was banked between the day's end and the
    // pause survives the restart.
    EXPECT_EQ(day->statistics.totalEarnings, 140);
    EXPECT_EQ(day->CalculateFinalScore(), 195);
}

TEST_F(AutoSave, TheReturnToTheMenuOverALostRecordWritesNothing) {
    game::SaveData lost = Record(2, true, 0, 0);
    lost.gameLost = true;
    Store(lost);
    Load();
    Frames(1);
    const std::string before = Prefs().GetString("SaveData");
    log.Sink().Clear();
    // The stored gameLost flag stops the save, because writing the running state here could turn a
    // lost game back into a playable one. The rest of the return still happens: the time scale is
    // released and the menu loads.
    day->OnReturnToMainMenuWithSave();
    EXPECT_EQ(engine::TimeScale(), 1);
    EXPECT_TRUE(log.Has("[AutoSave] Oyun zaten kaybedilmiþ, autosave iptal edildi."));
    EXPECT_EQ(Prefs().GetString("SaveData"), before);
    Frames(1);
    EXPECT_EQ(World().ActiveSceneName(), "MainMenuScene");
}

TEST_F(AutoSave, TheReturnToTheMenuSavesTheRunningDay) {
    Load();
    // With no record stored the game begins on day 1 with the full 180 seconds, of which 30 frames
    // are used here.
    Frames(30);
    day->OnReturnToMainMenuWithSave();
    const game::SaveData saved = Stored();
    EXPECT_EQ(saved.day, 1);
    EXPECT_FALSE(saved.dayEnded);
    EXPECT_NEAR(saved.remainingTime, 180 - 30 * kFrame, 1e-3);
    // The record was written during the call itself; the scene change waits for this frame.
    Frames(1);
    EXPECT_EQ(World().ActiveSceneName(), "MainMenuScene");
}
