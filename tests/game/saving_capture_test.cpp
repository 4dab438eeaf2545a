// What a save captures from the scene: table products and piles, helpers and purchases, the counts;
// clearing, the tutorial's no record, and the restore.
#include <functional>

#include "shift_fixture.hpp"

using namespace shift_test;

// Options, and a record the start should read, must be set before Start(), which loads the scene
// and runs the first frame. What a test adds afterwards is the state a save captures.
class SaveCapture : public ShiftTest {
protected:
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
    // The saved id is the name without its "(Clone)" endings and outer spaces, so this one is
    // stored as "Milk".
    odd.SetName(" Milk(Clone)(Clone) ");
    CashPile(12, {3, -3, 0});
    game::Money& hidden = CashPile(30, {4, -3, 0});
    hidden.Owner().SetActive(false);
    game::Money& banked = CashPile(99, {5, -3, 0});
    // No frame runs between this and the save, so the save itself must leave the destroyed pile
    // out.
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
    game::SaveData stored = Record(2, false, 50, 0);
    stored.helperObjects = {{"Spray", {7, -1, 0}, {0, 0, 0, 1}}};
    stored.purchasedMarketItems = {"TipBox"};
    Store(stored);
    Start();
    log.Sink().Clear();
    // Ending the day writes a new record over the stored one. The helpers and purchases have to be
    // carried across from the old text, which is why a load is logged too.
    day->TriggerEndDay();
    EXPECT_TRUE(log.Contains("Game loaded: {"));
    EXPECT_TRUE(log.Has("[SaveManager] GameLost flag: False"));
    EXPECT_TRUE(log.Contains("Game saved: {\"day\":2,"));
    const game::SaveData saved = Stored();
    ASSERT_EQ(saved.helperObjects.size(), 1u);
    EXPECT_EQ(saved.helperObjects[0].objectName, "Spray");
    EXPECT_EQ(saved.purchasedMarketItems, std::vector<std::string>{"TipBox"});
    // The list is filled to one entry per day: two by day 2.
    EXPECT_EQ(saved.dailyEarnings, (std::vector<int32_t>{0, 0}));
}

TEST_F(SaveCapture, TheWrongCountAndTheBeltTimeComeFromTheScene) {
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
    // No day has been saved yet, so the new record holds day 0; the day's end below raises it to 1
    // and keeps the purchase.
    EXPECT_EQ(saved.day, 0);
    EXPECT_EQ(saved.purchasedMarketItems, std::vector<std::string>{"Coupon"});
    EXPECT_TRUE(save->HasPurchasedItem("Coupon"));
    EXPECT_FALSE(save->HasPurchasedItem("coupon"));
    day->TriggerEndDay();
    saved = Stored();
    EXPECT_EQ(saved.day, 1);
    EXPECT_EQ(saved.purchasedMarketItems, std::vector<std::string>{"Coupon"});
}

// The save manager's clear, and the road out when no save manager is published, delete the same three keys.
TEST_F(SaveCapture, ClearSaveDeletesOnlyItsThreeKeys) {
    const std::pair<const char*, std::function<void()>> clears[] = {
        {"ClearSave", [this] { save->ClearSave(); }},
        {"no save manager",
         [this] {
             // The frame lets the destroyed manager go, so that Instance is empty and the static
             // call has to clear the keys by itself.
             World().Destroy(&save->Owner());
             Frames(1);
             ASSERT_FALSE(game::SaveManager::Instance);
             game::SaveManager::ClearSaveAndLoad(World(), 0);
         }},
    };
    for (const auto& [name, clear] : clears) {
        SCOPED_TRACE(name);
        Relaunch();
        Start();
        // The keys are written after Start(), so the start does not read "x" as a record. The last
        // four must survive the clear.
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
    // A day's save, the helpers' save, a purchase and a pause are tried in turn; the key may not
    // exist after them.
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
    // The game starts one day below the limit, so the first new day reaches kLast and the second
    // has no further to go.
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
    // The list grows to one entry per day even though the earlier days were never played here, and
    // its last entry is the one just saved.
    ASSERT_EQ(loaded->dailyEarnings.size(), size_t(kLast));
    EXPECT_EQ(loaded->dailyEarnings.back(), 7);
    EXPECT_EQ(loaded->taxAmounts.back(), 1);
    EXPECT_FALSE(Prefs().Has("SaveData.damaged"));

    // One day more is not a record this game writes.
    game::SaveData beyond = *loaded;
    // A record beyond the limit is refused on load, and this leaves the "SaveData.damaged" key,
    // which the valid record did not.
    beyond.day = kLast + 1;
    Store(beyond);
    EXPECT_FALSE(save->LoadGameData().has_value());
    EXPECT_TRUE(Prefs().Has("SaveData.damaged"));
}

TEST_F(SaveCapture, TheRestoreReplacesWhatTheContainersHeld) {
    Start();
    // These leftovers differ from the restored data in kind and amount, so the checks below show
    // that both were removed.
    PutOnTable("Milk", {0, 0, 0});
    CashPile(3, {0, -3, 0});
    game::SaveData data = Record(1, false, 10, 0);
    // Only the Apple is given a template in the call below, so the Bread is skipped without
    // stopping the rest.
    data.products = {{"Apple", {2, 0, 0}, {0.5f, 0.5f, 1}}, {"Bread", {3, 0, 0}, {1, 1, 1}}};
    data.pendingMoney = {{44, {1, -3, 0}}};
    Store(data);
    save->RestoreGameData({{"Apple", "Apple"}});
    Frames(1);
    ASSERT_EQ(table->ChildCount(), 1u);  // no template for the bread
    // The restored entity carries the "(Clone)" ending, which a save strips again to get the id
    // back.
    EXPECT_EQ(table->ChildAt(0)->Name(), "Apple(Clone)");
    EXPECT_EQ(table->ChildAt(0)->Position(), (engine::Vec3{2, 0, 0}));
    EXPECT_EQ(table->ChildAt(0)->LocalScale(), (engine::Vec3{0.5f, 0.5f, 1}));
    ASSERT_EQ(moneyContainer->ChildCount(), 1u);
    EXPECT_EQ(moneyContainer->ChildAt(0)->Get<game::Money>()->Amount(), 44);
    EXPECT_EQ(moneyContainer->ChildAt(0)->Position(), (engine::Vec3{1, -3, 0}));
}
