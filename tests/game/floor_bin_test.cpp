// The trash bin: the lid, trashing on release, charges and counts, and products taken by someone else first.
#include <gtest/gtest.h>

#include "game/floor_fixture.hpp"

namespace {

using namespace floortest;
using engine::Vec2;
using engine::Vec3;

// Stands in for a customer: on a release it takes the product it was given, as the first handler.
class Taker : public engine::Component {
public:
    engine::Ref<engine::Entity> target;
    void OnFrame() override {
        auto* in = TheWorld().Find<engine::Input>();
        // Taken is checked first so that a product another handler has already claimed on this
        // release is not destroyed a second time.
        if (in && in->PointerReleased() && target && !game::ItemComponent::Taken(*target))
            TheWorld().Destroy(target.Get());
    }
};

// Adds the lid's two resting places and helpers around the bin, which the tests place at x = 10.
class FloorBin : public Floor {
protected:
    const Vec3 closed{0, 1, 0};
    const Vec3 open{0.3f, 1, 0};

    // Puts products over the bin and lets the contacts register.
    engine::Entity& Over(const std::string& name, Vec2 offset = {}) {
        // The contact has to exist before the pointer goes up, so the steps belong here. The
        // returned reference is good until the product is destroyed; tests that check for that
        // take a Ref first.
        engine::Entity& e = Loose(name, Vec2{10, 0} + offset);
        Steps();
        return e;
    }
    // A tap anywhere on the screen away from the bin.
    void Release() {
        // The bin acts on a release wherever the pointer is, so a far-off point shows that
        // trashing depends on the contacts and not on the pointer.
        PressAt({-20, -20});
        ReleaseAt({-20, -20});
    }
    // Keeps log order and duplicates, so comparing the whole vector checks the wording, the order
    // and the number of lines at once.
    std::vector<std::string> Lines(const std::string& fragment) {
        std::vector<std::string> out;
        for (const auto& e : log.Sink().Entries())
            if (e.text.find(fragment) != std::string::npos) out.push_back(e.text);
        return out;
    }
};

TEST_F(FloorBin, CarriedProductReleasedOverTheBinIsTrashed) {
    MakeDrag();
    MakeBin();
    engine::Entity& milk = Loose("Milk", {0, 0});
    Steps();
    PressAt({0, 0});
    MoveTo({5, 0});
    MoveTo({10, 0});
    Steps();  // the contact starts with the next physics step
    EXPECT_EQ(lid->LocalPosition(), open);
    // Taken before the release because the milk reference dangles once the product is destroyed,
    // while the Ref turns null.
    engine::Ref<engine::Entity> ref(milk);
    ReleaseAt({10, 0});
    EXPECT_FALSE(ref);
    // Money starts at 100 and Milk costs 5, which leaves 95; the stored total must follow at once.
    EXPECT_EQ(money->GetMoneyAmount(), 95);
    EXPECT_EQ(world.Preferences().GetInt("TotalMoney"), 95);
    EXPECT_EQ(Lines("çöpe"), std::vector<std::string>{"'Milk' çöpe atýldý. -5"});
    EXPECT_EQ(Plays("trash"), 1);
    EXPECT_EQ(day->statistics.trashedItemsToday, 1);
    EXPECT_EQ(day->statistics.totalTrashedItems, 1);
    EXPECT_EQ(lid->LocalPosition(), closed);
    Steps();
    EXPECT_FALSE(drag->Dragging());
    EXPECT_TRUE(bin->ObjectsOverTrash().empty());
}

TEST_F(FloorBin, EveryProductOverTheBinIsTrashedInArrivalOrder) {
    MakeBin();
    // Cheese arrives first but lies further right, at 10.5 against 9.5 for Bread, so a bin that
    // went by position from the left would fail the order check below.
    Over("Cheese", {0.5f, 0});
    Over("Bread", {-0.5f, 0});
    Release();
    EXPECT_EQ(money->GetMoneyAmount(), 100 - 12 - 6);
    EXPECT_EQ(Lines("çöpe"),
              (std::vector<std::string>{"'Cheese' çöpe atýldý. -12", "'Bread' çöpe atýldý. -6"}));
    // One sound for each product, not one for the release.
    EXPECT_EQ(Plays("trash"), 2);
    EXPECT_EQ(day->statistics.trashedItemsToday, 2);
}

TEST_F(FloorBin, ReleaseWhileTimeStandsStillStillTrashes) {
    MakeBin();
    Over("Milk");
    // Time stops after the contact is registered; from there on the release alone has to do the
    // work.
    world.SetTimeScale(0);
    Release();
    EXPECT_EQ(money->GetMoneyAmount(), 95);
}

TEST_F(FloorBin, OnlyTaggedObjectsAreTrashed) {
    MakeBin();
    // The spray has the collider and body needed for a contact but no "Item" tag, so it is listed
    // and left alone.
    auto& spray = world.Create("Spray");
    spray.SetPosition({10, 0, 0});
    spray.Add<engine::BoxCollider>();
    spray.Add<engine::Body>();
    Steps();
    EXPECT_EQ(lid->LocalPosition(), open);  // anything opens the lid
    Release();
    EXPECT_FALSE(spray.PendingDestroy());
    EXPECT_EQ(bin->ObjectsOverTrash().size(), 1u);
    EXPECT_EQ(lid->LocalPosition(), closed);  // the release closes it anyway
    EXPECT_EQ(day->statistics.trashedItemsToday, 0);
}

TEST_F(FloorBin, TaggedObjectWithoutRecordGoesUncharged) {
    MakeBin();
    auto& thing = world.Create("Thing");
    // The tag alone makes it trash. With no product record there is no price, so money stays at
    // 100 and no line is logged, yet the count still goes up by one.
    thing.SetTag("Item");
    thing.SetPosition({10, 0, 0});
    thing.Add<engine::BoxCollider>();
    thing.Add<engine::Body>();
    Steps();
    engine::Ref<engine::Entity> ref(thing);
    Release();
    EXPECT_FALSE(ref);
    EXPECT_EQ(money->GetMoneyAmount(), 100);
    EXPECT_TRUE(Lines("çöpe").empty());
    EXPECT_EQ(day->statistics.trashedItemsToday, 1);
}

TEST_F(FloorBin, AnyExitClosesTheLid) {
    MakeBin();
    Over("Milk");
    engine::Entity& bread = Over("Bread");
    // The move takes effect as an exit during the following steps. Milk is still over the bin
    // then, so the lid is closed with one object left in the list.
    bread.SetPosition({30, 0, 0});
    Steps();
    EXPECT_EQ(lid->LocalPosition(), closed);
    EXPECT_EQ(bin->ObjectsOverTrash().size(), 1u);
}

TEST_F(FloorBin, ProductTakenByACustomerFirstIsPassedOver) {
    // Created before the bin so that its frame handler sees the release first; the other way round
    // the bin would trash and charge for the milk.
    auto& customer = world.Create("Customer").Add<Taker>();
    MakeBin();
    engine::Entity& milk = Over("Milk");
    customer.target = milk;
    engine::Ref<engine::Entity> ref(milk);
    Release();
    EXPECT_FALSE(ref);  // the customer's
    EXPECT_EQ(money->GetMoneyAmount(), 100);
    EXPECT_TRUE(Lines("çöpe").empty());
    EXPECT_EQ(Plays("trash"), 0);
    EXPECT_EQ(day->statistics.trashedItemsToday, 0);
    EXPECT_TRUE(bin->ObjectsOverTrash().empty());
}

TEST_F(FloorBin, ProductDestroyedElsewhereIsDropped) {
    MakeBin();
    engine::Entity& milk = Over("Milk");
    // Destroyed before the pointer even goes down, so the bin holds an entry for a product that is
    // gone and must clear it without a charge.
    world.Destroy(&milk);
    Release();
    EXPECT_EQ(money->GetMoneyAmount(), 100);
    EXPECT_TRUE(bin->ObjectsOverTrash().empty());
}

TEST_F(FloorBin, TrashingABatchsWorthBringsAnEarlyBatch) {
    auto& b = MakeBelt({{-30, 20, 0}, {-20, 20, 0}}, 0, 2, 0.5f);
    // With no opening batch the belt starts empty, so the two items found at the end come from a
    // later batch.
    b.initialBatchSize = 0;
    MakeBin();
    bin->conveyorBelt = &b;
    Steps();
    b.SetDifficulty(0, 2, 0.5f);
    Over("Milk", {0.4f, 0});  // never on the belt: they count all the same
    Over("Eggs", {-0.4f, 0});
    Release();
    EXPECT_EQ(b.ItemsTakenSinceLastSpawn(), 2);
    EXPECT_FALSE(b.CanSpawn());
    Steps(30);
    EXPECT_EQ(b.items.size(), 2u);
}

// One row of the wiring table: which parts the scene gets and a fragment of the error expected,
// where an empty fragment means that no error may appear.
struct BinWiringCase {
    const char* what;
    bool lid;
    bool money;
    const char* error;
};

TEST_F(FloorBin, RequiredWiringIsCheckedWhenTheSceneIsBuilt) {
    const BinWiringCase cases[] = {
        {"complete", true, true, ""},
        {"no lid", false, true, "object 'TrashBin': field 'trashLid' is not set"},
        {"no money total", true, false, "object 'TrashBin': field 'TotalMoneyDisplay' is missing"},
    };
    int n = 0;
    for (const auto& c : cases) {
        // A fresh name for each row, Bin0 to Bin2, keeps the scenes apart in the one world they
        // share.
        std::string scene = "Bin" + std::to_string(n++);
        // Capturing c by reference works because the scene is built by LoadSceneNow below, while
        // the cases array is still alive.
        world.AddScene(scene, [&c](engine::World& w) {
            if (c.money) w.Create("Money").Add<game::TotalMoneyDisplay>();
            auto& binObject = w.Create("TrashBin");
            auto& lidObject = w.Create("TrashLid", &binObject);
            auto& trash = binObject.Add<game::TrashBin>();
            if (c.lid) trash.trashLid = &lidObject;
        });
        world.LoadSceneNow(scene);
        const auto& errors = world.SceneErrors();
        if (std::string(c.error).empty()) {
            // The message after << is evaluated when the check fails, so front() is not called on
            // an empty list.
            EXPECT_TRUE(errors.empty()) << c.what << ": " << errors.front();
        } else {
            // ASSERT rather than EXPECT, because errors[0] is read next and must exist.
            ASSERT_EQ(errors.size(), 1u) << c.what;
            EXPECT_NE(errors[0].find(c.error), std::string::npos) << c.what << ": " << errors[0];
        }
    }
}

}  // namespace
