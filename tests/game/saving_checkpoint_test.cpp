// The day-start checkpoint and the products it records.
#include "shift_fixture.hpp"

using namespace shift_test;

// Start loads the scene and runs a single frame, well short of the wait before the timed day-start
// write. A checkpoint found after it is therefore one the test itself asked for, which
// LoadAndClear relies on when it expects none.
class Checkpoint : public ShiftTest {
protected:
    void Start() {
        Load();
        Frames(1);
    }
    // Reads the stored text back through the JSON reader. A text that does not parse fails the
    // test here, yet a default record is returned so the remaining checks still run.
    game::CheckpointData Written() {
        auto parsed = engine::json::FromText<game::CheckpointData>(Prefs().GetString("CheckpointData"));
        EXPECT_TRUE(parsed.ok()) << parsed.error();
        return parsed.ok() ? parsed.value() : game::CheckpointData{};
    }
};

TEST_F(Checkpoint, AnEmptyTableGivesAnEmptyProductList) {
    Start();
    log.Sink().Clear();
    checkpoint->SaveDayCheckpoint(4, 177.25f);
    const game::CheckpointData data = Written();
    EXPECT_EQ(data.day, 4);
    EXPECT_FLOAT_EQ(data.remainingTime, 177.25f);
    EXPECT_EQ(data.productsJson, "{\"products\":[]}");
    EXPECT_TRUE(log.Has("Checkpoint kaydý alýndý. Table container ürün sayýsý: 0"));
    EXPECT_TRUE(
        log.Has("[Checkpoint Save] Gün Baþlangýcýnda kaydedildi. Gün: 4, Kalan Süre: 177.25, Yanlýþ "
                "Sayýsý: 0, Ürün Sayýsý: 0"));
}

TEST_F(Checkpoint, TableProductsAreRecordedByTemplateNameInChildOrder) {
    Start();
    PutOnTable("Milk", {1, 0, 0}).SetLocalScale({0.5f, 0.5f, 1});
    PutOnTable("Apple", {-1, 0.5f, 0});
    checkpoint->SaveDayCheckpoint(1, 100);
    // The product list is a JSON text inside the checkpoint's JSON, so it takes two parses:
    // Written reads the outer record and this one reads the string it holds.
    auto list = engine::json::FromText<game::CheckpointProductList>(Written().productsJson);
    ASSERT_TRUE(list.ok());
    ASSERT_EQ(list.value().products.size(), 2u);
    EXPECT_EQ(list.value().products[0].productId, "Milk");
    EXPECT_EQ(list.value().products[0].scale.ToVec3(), (engine::Vec3{0.5f, 0.5f, 1}));
    EXPECT_EQ(list.value().products[1].productId, "Apple");
    EXPECT_EQ(list.value().products[1].position.ToVec3(), (engine::Vec3{-1, 0.5f, 0}));
}

TEST_F(Checkpoint, TheCountComesFromThePenaltyBarWiredToIt) {
    Start();
    penalty->SetWrongCount(1);
    auto& other = World().Create("OtherPenaltyBar").Add<game::PenaltyBarManager>();
    other.SetWrongCount(3);
    // Two managers now disagree, 1 on the published instance and 3 on the other. Storing 3 shows
    // that the field decides, and a null field below gives 0 rather than falling back to the
    // instance.
    checkpoint->penaltyBarManager = &other;
    checkpoint->SaveDayCheckpoint(2, 50);
    EXPECT_EQ(Written().wrongProductCount, 3);
    EXPECT_EQ(game::PenaltyBarManager::Instance.Get(), penalty);
    checkpoint->penaltyBarManager = nullptr;
    checkpoint->SaveDayCheckpoint(2, 50);
    EXPECT_EQ(Written().wrongProductCount, 0);
}

TEST_F(Checkpoint, ItWaitsScaledTime) {
    Load();
    World().SetTimeScale(0.5f);
    // At half speed 5.9 seconds are 2.95 scaled ones and 6.1 are 3.05, so the write must fall
    // between those two.
    Seconds(5.9);
    EXPECT_FALSE(Prefs().Has("CheckpointData"));
    Seconds(0.2);
    EXPECT_TRUE(Prefs().Has("CheckpointData"));
    World().SetTimeScale(1);
}

TEST_F(Checkpoint, ASecondWriterRemovesItself) {
    Start();
    engine::Entity& second = World().Create("SecondCheckpoint");
    second.Add<game::CheckpointSaveManager>();
    // Adding the component is enough to mark its whole entity for destruction; no frame has to
    // pass.
    EXPECT_TRUE(second.PendingDestroy());
    EXPECT_EQ(game::CheckpointSaveManager::Instance.Get(), checkpoint);
}

TEST_F(Checkpoint, LoadAndClear) {
    Start();
    EXPECT_FALSE(checkpoint->LoadCheckpoint().has_value());
    EXPECT_TRUE(log.Has("No checkpoint data found."));
    checkpoint->SaveDayCheckpoint(3, 12);
    auto loaded = checkpoint->LoadCheckpoint();
    ASSERT_TRUE(loaded.has_value());
    EXPECT_EQ(loaded->day, 3);
    EXPECT_TRUE(log.Contains("Checkpoint loaded: {\"day\":3,"));
    checkpoint->ClearCheckpoint();
    EXPECT_FALSE(Prefs().Has("CheckpointData"));
}

TEST_F(Checkpoint, AnUnreadableCheckpointIsKeptAsideAndReadsAsNone) {
    Start();
    // The day is a string where a number is expected: valid JSON that still cannot become a
    // record.
    const std::string text = "{\"day\":\"four\"}";
    Prefs().SetString("CheckpointData", text);
    log.Sink().Clear();
    EXPECT_FALSE(checkpoint->LoadCheckpoint().has_value());
    EXPECT_TRUE(log.Contains(text));
    EXPECT_FALSE(log.Has("No checkpoint data found."));
    EXPECT_EQ(Prefs().GetString("CheckpointData.damaged"), text);
    // The next checkpoint replaces it; the copy stays.
    checkpoint->SaveDayCheckpoint(2, 10);
    EXPECT_TRUE(checkpoint->LoadCheckpoint().has_value());
    EXPECT_EQ(Prefs().GetString("CheckpointData.damaged"), text);
}

TEST_F(Checkpoint, TheDayCycleRebuildsTableProductsFromACheckpointText) {
    Start();
    // Must be gone afterwards, since the rebuild replaces the table's children and does not add to
    // them.
    PutOnTable("Milk", {0, 0, 0});
    day->RestoreProductsFromCheckpoint(
        "{\"products\":[{\"productId\":\"Apple\",\"position\":{\"x\":1,\"y\":2,\"z\":0},"
        "\"scale\":{\"x\":2,\"y\":2,\"z\":1}},{\"productId\":\"Nope\"}]}");
    // The old children leave during this frame, so the count is taken after it. Of the two entries
    // one child remains: "Nope" matches no product and is skipped without stopping the rest.
    Frames(1);
    ASSERT_EQ(table->ChildCount(), 1u);
    EXPECT_EQ(table->ChildAt(0)->Name(), "Apple(Clone)");
    EXPECT_EQ(table->ChildAt(0)->Position(), (engine::Vec3{1, 2, 0}));
    EXPECT_EQ(table->ChildAt(0)->LocalScale(), (engine::Vec3{2, 2, 1}));

    // A text without a list empties the table and rebuilds nothing.
    day->RestoreProductsFromCheckpoint("not a list");
    Frames(1);
    EXPECT_EQ(table->ChildCount(), 0u);
}
