// The conveyor belt: batches, movement, the countdown, expiry and run-off, early batches, the name memory,
// the registration of products already in the scene, the reset, the debug listing and the scene wiring.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "engine/format.hpp"
#include "engine/random.hpp"
#include "game/floor/conveyor_debugger.hpp"
#include "game/floor_fixture.hpp"

namespace {

using namespace floortest;
using engine::Vec3;

// A first segment 8 long and a second one to the end. At speed 50 a product gains 1/8 of the first
// segment a step, so it is shown at 0, 1, 2, ... and parks at 5 (progress 0.625 was its last below 0.7).
const std::vector<Vec3> kPath{{0, 0, 0}, {8, 0, 0}, {16, 0, 0}};
// Speed 50 with a gain of one unit a step means a step lasts 0.02 s. Step counts below can
// therefore be read as distance at this speed, and as time elsewhere: 60 steps are 1.2 s.
constexpr float kFast = 50;

// Tests follow one order: Make builds the belt, the test adjusts fields or scripts draws, and the
// first Steps or Frames starts the belt and brings the first batch. Whatever must affect that
// batch has to be set before the first frame.
class FloorBelt : public Floor {
protected:
    engine::AudioSource* beltSound = nullptr;

    // Gives the belt its own audio source and batch clip on top of MakeBelt. The clip name is what
    // Plays("belt_batch") counts, so the two must stay the same.
    game::ConveyorBelt& Make(float speed, int batch, float cooldown, std::vector<Vec3> points = kPath) {
        auto& b = MakeBelt(std::move(points), speed, batch, cooldown);
        beltSound = &b.Owner().Add<engine::AudioSource>();
        b.conveyorAudioSource = beltSound;
        b.spawnClip = audio.AddClip("belt_batch", 0.5f);
        return b;
    }
    // Dictates the products of the next batches by their place among the remaining candidates.
    void Draws(std::vector<double> picks) { world.Rng().Script(std::move(picks)); }

    // Names are reduced to their key, so "Apple(Clone)" compares as "Apple". Each entry is
    // dereferenced without a check, so call this only while the belt's products exist; Keys is the
    // variant that tolerates missing ones.
    std::vector<std::string> BeltKeys() const {
        std::vector<std::string> out;
        for (const auto& e : belt->items) out.push_back(game::ProductNameKey(e.item->Name()));
        return out;
    }
    bool Has(const std::string& text) const { return log.Has(text); }
};

using Names = std::vector<std::string>;

// ---------------------------------------------------------------- batches

TEST_F(FloorBelt, BatchTakesDistinctCandidatesInDrawOrder) {
    // Speed 0 keeps the whole batch at point 0, and a cooldown of 10 cannot run out within the
    // single step.
    Make(0, 3, 10);
    Draws({4, 0, 1});  // Milk of 5, then Apple of the remaining 4, then Cheese of the remaining 3
    Steps();
    EXPECT_EQ(BeltKeys(), (Names{"Milk", "Apple", "Cheese"}));
    EXPECT_EQ(Keys(belt->activeItems), (Names{"Milk", "Apple", "Cheese"}));
    for (const auto& entry : belt->items) {
        EXPECT_EQ(entry.item->Position(), (Vec3{0, 0, 0}));  // all at point 0
        EXPECT_EQ(entry.item->LocalScale(), (Vec3{1, 1, 1}));
        EXPECT_EQ(entry.item->Parent(), container);
        EXPECT_EQ(entry.data, Data(game::ProductNameKey(entry.item->Name())));
        EXPECT_FLOAT_EQ(entry.stopLerpValue, 0.7f);
        EXPECT_FALSE(entry.isExpired);
    }
    EXPECT_EQ(Plays("belt_batch"), 1);
}

// A batch asks for three products but takes only from those not live. With four live, just Milk is
// left and the batch shrinks to one; with all five live it is empty, yet the sound and the
// countdown still run.
TEST_F(FloorBelt, BatchLeavesOutLiveProducts) {
    struct Case {
        Names live;
        Names expected;
    };
    const Case cases[] = {
        {{}, {"Apple", "Bread", "Cheese"}},
        {{"Apple", "Bread", "Cheese", "Eggs"}, {"Milk"}},
        {{"Apple", "Bread", "Cheese", "Eggs", "Milk"}, {}},
    };
    for (const auto& c : cases) {
        Draws({0, 0, 0});
        // The live products hang under their own holder rather than the table container, so only
        // the explicit activeItems entries make them known to the belt. Destroying the holder also
        // clears them away in one go.
        engine::Entity& holder = world.Create("Holder");
        auto& b = Make(0, 3, 10);
        for (const auto& name : c.live) b.activeItems.emplace_back(Loose(name, {50, 50}, &holder));
        audio.ClearPlays();
        Steps();
        EXPECT_EQ(BeltKeys(), c.expected) << c.live.size() << " live";
        EXPECT_EQ(Plays("belt_batch"), 1) << "the sound plays even for an empty batch";
        EXPECT_TRUE(b.IsTimerActive());
        world.Destroy(&holder);
        // The old belt must be gone before the next case calls Make, since a second belt removes
        // itself while the first is the instance. The step after the clean-up lets the destruction
        // take effect.
        world.Destroy(&b.Owner());
        // Cases that draw fewer than three products leave picks in the script, which would
        // otherwise carry over into the next case.
        world.Rng().ClearScript();
        Steps();
    }
}

TEST_F(FloorBelt, MissingAndTakenProductsDoNotCountAsLive) {
    // Batch size 0 starts the belt without products, so the two hand-made entries are the only
    // ones in the live list.
    auto& b = Make(0, 0, 10);
    engine::Entity& gone = Loose("Apple", {50, 50});
    engine::Entity& taken = Loose("Bread", {50, 50});
    b.activeItems = {gone, taken};
    world.Destroy(&gone);
    Steps();
    ASSERT_FALSE(b.activeItems[0]);
    world.Destroy(&taken);  // still there until the end of the frame, but on its way out
    // ResetSpawn brings the batch at once, before another frame can empty the second reference.
    // All five products can appear only if neither the missing Apple nor the departing Bread
    // counts as live.
    b.SetDifficulty(0, 5, 10);
    b.ResetSpawn();
    Names keys = BeltKeys();
    // These draws are not scripted, so only the set of products is known and not their order.
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(keys, (Names{"Apple", "Bread", "Cheese", "Eggs", "Milk"}));
}

// Start overrides two of the values set here: the batch size goes from 5 back to the initial 3,
// and the remaining 2 seconds become the full cooldown. The cooldown of 7 itself is kept.
TEST_F(FloorBelt, StartPutsTheInitialBatchSizeBackAndRestartsTheCountdown) {
    auto& b = Make(0, 3, 10);
    b.SetDifficulty(0, 5, 7);  // the day's entry, applied before the belt starts
    b.SetRemainingCooldown(2);
    Steps();
    EXPECT_EQ(b.CurrentBatchSize(), 3);
    EXPECT_EQ(b.items.size(), 3u);
    EXPECT_NEAR(b.GetRemainingCooldown(), 7 - world.Time().time, 1e-4);  // counted every frame
}

// ---------------------------------------------------------------- movement

TEST_F(FloorBelt, ProductParksAtItsLastPositionBelowTheStopPoint) {
    Make(kFast, 1, 100);
    Steps(1);
    EXPECT_NEAR(OnBelt(0).Position().x, 0, 1e-4);  // placed from the progress before the step
    // Six steps in total show the product at 0, 1, 2, 3, 4 and 5. The sixth places it from
    // progress 0.625 and then raises the progress to 0.75, which is past 0.7, so no later step
    // moves it.
    Steps(5);
    EXPECT_NEAR(OnBelt(0).Position().x, 5, 1e-4);
    EXPECT_NEAR(belt->items[0].currentLerp, 0.75, 1e-4);
    Steps(20);
    EXPECT_NEAR(OnBelt(0).Position().x, 5, 1e-4);
    EXPECT_EQ(belt->items[0].startPoint, 0);
}

TEST_F(FloorBelt, ProductsOfABatchLeaveOneAfterTheOtherAndQueue) {
    // A product moves only while the one ahead is more than itemSpacing away. After three steps
    // the first is at 2, a gap below 2.5, so the second has not gained any progress yet.
    auto& b = Make(kFast, 2, 100);
    b.itemSpacing = 2.5f;
    Steps(3);
    // The second waits at point 0 until the first is more than 2.5 away.
    EXPECT_NEAR(OnBelt(0).Position().x, 2, 1e-4);
    EXPECT_NEAR(OnBelt(1).Position().x, 0, 1e-4);
    EXPECT_NEAR(b.items[1].currentLerp, 0, 1e-6);
    Steps(20);
    EXPECT_NEAR(OnBelt(0).Position().x, 5, 1e-4);
    // With the first parked at 5, the second still moves from 2 (gap 3) but stops at 3 (gap 2).
    // Its own stop point would have let it go on to 5.
    EXPECT_NEAR(OnBelt(1).Position().x, 3, 1e-4);  // queued, not yet at its own stop point
}

TEST_F(FloorBelt, AGapClosesWhenTheProductAheadGoes) {
    auto& b = Make(kFast, 2, 100);
    b.itemSpacing = 2.5f;
    Steps(20);
    // The setup is the queue of the previous test, with products at 5 and 3. Once the first is
    // gone the second is unblocked and moves to 4 in the very step that drops the dead entry.
    world.Destroy(&OnBelt(0));
    Frames(1);                      // its destruction takes effect at the end of the frame
    ASSERT_EQ(b.items.size(), 2u);  // the entry goes with the next step
    Steps(1);
    ASSERT_EQ(b.items.size(), 1u);
    EXPECT_NEAR(OnBelt(0).Position().x, 4, 1e-4);
    Steps(5);
    EXPECT_NEAR(OnBelt(0).Position().x, 5, 1e-4);
}

TEST_F(FloorBelt, EntryMarkedAsDraggedStandsStill) {
    auto& b = Make(kFast, 1, 100);
    Steps(2);
    // RemoveItem only marks the entry as dragged and counts the product as taken. The entry stays
    // in the list, which is why it can still be read here and must be held still by the movement.
    b.RemoveItem(b.items[0].item);
    EXPECT_TRUE(b.items[0].isBeingDragged);
    Steps(5);
    EXPECT_NEAR(OnBelt(0).Position().x, 1, 1e-4);
}

TEST_F(FloorBelt, SpeedZeroMovesNothingAndExpiredProductsNeverLeave) {
    auto& b = Make(0, 1, 0.5f);
    // 60 steps are 1.2 s, so the 0.5 s countdown runs out twice and three products are on the
    // belt. The expired ones cannot reach the end at speed 0, so no price is taken.
    Steps(60);  // two expiries
    ASSERT_EQ(b.activeItems.size(), 3u);
    for (const auto& entry : b.items) {
        ASSERT_TRUE(entry.item);
        EXPECT_EQ(entry.item->Position(), (Vec3{0, 0, 0}));
    }
    EXPECT_TRUE(b.items[0].isExpired);
    EXPECT_EQ(money->GetMoneyAmount(), 100);
}

TEST_F(FloorBelt, ZeroLengthSegmentIsSkippedWithoutDividingByZero) {
    // Points 1 and 2 coincide. Progress is relative to segment length, so dividing by this one
    // would give a position that is not finite; the short cooldown makes products expire and cross
    // it within the test.
    Make(kFast, 1, 0.2f, {{0, 0, 0}, {8, 0, 0}, {8, 0, 0}, {16, 0, 0}});
    Steps(60);
    EXPECT_LT(money->GetMoneyAmount(), 100);  // the first product made it across and off
    for (const auto& entry : belt->items) EXPECT_TRUE(std::isfinite(entry.item->Position().x));
}

// ---------------------------------------------------------------- countdown, expiry, run-off

TEST_F(FloorBelt, CountdownShowsTheCeiling) {
    struct Case {
        float before;
        const char* text;
    };
    // The values tell a ceiling from rounding: 6.22 would round to 6 but must show 7. 3.5 is
    // already below the half after the first frame's deduction and must still show 4.
    const Case cases[] = {{6.22f, "7"}, {6.5f, "7"}, {0.52f, "1"}, {3.5f, "4"}};
    auto& b = Make(0, 1, 100);
    Steps();
    for (const auto& c : cases) {
        b.SetRemainingCooldown(c.before);
        Steps();
        EXPECT_EQ(timer->Text(), c.text) << c.before;
    }
    // The same seconds again over a text set from elsewhere: the countdown is written again.
    b.SetRemainingCooldown(3.5f);
    // The number to show is 4 as before, so a belt that wrote only on a changed number would leave
    // "stale" in place.
    timer->SetText("stale");
    Steps();
    EXPECT_EQ(timer->Text(), "4");
}

TEST_F(FloorBelt, ExpiryEmptiesTheLabelAndTheNextBatchComesInTheSameFrame) {
    auto& b = Make(0, 1, 5);
    // Both picks are 0, yet the second gives Bread: the expired Apple is still on the belt and
    // live, so it is no candidate.
    Draws({0, 0});
    Steps();
    engine::Ref<engine::Entity> first = b.items[0].item;
    b.SetRemainingCooldown(0.01f);
    Steps();
    EXPECT_EQ(timer->Text(), "");
    ASSERT_EQ(b.items.size(), 2u);
    EXPECT_TRUE(b.items[0].isExpired);
    EXPECT_EQ(b.items[0].item, first);
    EXPECT_FALSE(b.items[1].isExpired);
    EXPECT_EQ(game::ProductNameKey(b.items[1].item->Name()), "Bread");
    EXPECT_TRUE(b.IsTimerActive());
    // The expiry frame refills the countdown without showing it. The label stays empty until the
    // next count writes "5".
    EXPECT_FLOAT_EQ(b.GetRemainingCooldown(), 5);
    Steps();
    EXPECT_EQ(timer->Text(), "5");
}

TEST_F(FloorBelt, ExpiredProductRunsOffTheEndAndCostsItsPrice) {
    auto& b = Make(kFast, 1, 100);
    Draws({2});  // Cheese, 12
    Steps(10);
    engine::Ref<engine::Entity> cheese = b.items[0].item;
    // Cutting the countdown to 0.01 forces the expiry with the next frame instead of waiting out
    // the 100 seconds.
    b.SetRemainingCooldown(0.01f);
    Draws({0});
    Frames();  // expires; Apple comes in
    // Cheese is parked at x 5 and the path ends at 16. Those 11 units take eleven steps: ten leave
    // it on the belt and the eleventh runs it off.
    Steps(10);
    EXPECT_TRUE(cheese) << "one step short of the end";
    EXPECT_EQ(money->GetMoneyAmount(), 100);
    Steps(1);
    EXPECT_FALSE(cheese);
    // 100 minus the price of 12. The new total is also written to the preferences at once, as the
    // next check shows.
    EXPECT_EQ(money->GetMoneyAmount(), 88);
    EXPECT_EQ(world.Preferences().GetInt("TotalMoney"), 88);
    EXPECT_EQ(Keys(b.activeItems), Names{"Apple"});
    EXPECT_EQ(BeltKeys(), Names{"Apple"});
}

TEST_F(FloorBelt, ExpiryTakesOlderQueuedProductsAlong) {
    auto& b = Make(kFast, 1, 100);
    // A spacing of 1 lets Bread close up behind the parked Apple instead of stopping farther back.
    b.itemSpacing = 1;
    Draws({0});  // Apple
    Steps(10);
    Draws({0});      // Bread
    b.ResetSpawn();  // a second batch behind the first
    Steps(10);
    // Set after ResetSpawn, because that call puts the full cooldown back. This one expiry marks
    // every product already on the belt, whichever batch it came with, but not the batch it brings
    // in.
    b.SetRemainingCooldown(0.01f);
    Steps(40);
    EXPECT_EQ(money->GetMoneyAmount(), 100 - 3 - 6);  // both ran off; the batch after the expiry stays
}

TEST_F(FloorBelt, AdImmunityLetsRunOffsGoFree) {
    auto& b = Make(kFast, 1, 100);
    Steps(10);
    b.ActivateAdImmunity();
    EXPECT_TRUE(b.AdImmunityActive());
    EXPECT_FLOAT_EQ(b.AdImmunityTimer(), 4);
    b.SetRemainingCooldown(0.01f);
    // 14 steps cover the expiry and the eleven steps to the end. They take about 0.3 s, well
    // within the 4 s of immunity, so the run-off is logged but not charged.
    Steps(14);
    EXPECT_EQ(money->GetMoneyAmount(), 100);
    EXPECT_TRUE(Has("[Ad Shield Aktif] Para düþmedi."));
}

TEST_F(FloorBelt, EndedDayFreezesBothCountdownsUntilTheNextDay) {
    auto& b = Make(0, 1, 10);
    Steps();
    b.ActivateAdImmunity();
    float countdown = b.GetRemainingCooldown();
    day->dayEnded = true;
    // 300 steps are 6 s, longer than the whole immunity, so an unchanged 4 shows that it was
    // frozen and not merely slow.
    Steps(300);
    EXPECT_FLOAT_EQ(b.GetRemainingCooldown(), countdown);
    EXPECT_TRUE(b.AdImmunityActive());
    EXPECT_FLOAT_EQ(b.AdImmunityTimer(), 4);
    day->dayEnded = false;
    // 201 steps are 4.02 s, just enough to use up the 4 s that were kept over the ended day.
    Steps(201);
    EXPECT_FALSE(b.AdImmunityActive());
    EXPECT_LT(b.GetRemainingCooldown(), countdown);
}

TEST_F(FloorBelt, TutorialModeNeverCountsDownNorBringsEarlyBatches) {
    auto& b = Make(0, 1, 0.5f);
    b.isTutorialMode = true;
    Steps(60);
    EXPECT_FALSE(b.IsTimerActive());
    EXPECT_EQ(timer->Text(), "");
    // Taking one product equals the batch size of 1 and would normally start the wait for an early
    // batch. In tutorial mode it does not, so CanSpawn stays true and the belt stays empty.
    b.RemoveItem(b.items[0].item);
    world.Destroy(&OnBelt(0));
    Steps(60);
    EXPECT_TRUE(b.CanSpawn());
    EXPECT_TRUE(b.items.empty());
}

// ---------------------------------------------------------------- early batches

TEST_F(FloorBelt, TrashingABatchsWorthBringsTheNextBatchAfterTheCooldown) {
    // Once as many products are taken as a batch holds, the countdown stops, the label empties and
    // spawning is blocked for one full cooldown. The early batch then comes in, the count returns
    // to 0 and the countdown resumes.
    auto& b = Make(0, 2, 1);
    Steps(10);
    float stopped = b.GetRemainingCooldown();
    for (int i = 0; i < 2; ++i) {
        // Indexing by i works because RemoveItem leaves the entries in place, and the destroyed
        // products are dropped only by a later step.
        engine::Ref<engine::Entity> product = b.items[size_t(i)].item;
        b.RemoveItem(product);
        world.Destroy(product.Get());
    }
    EXPECT_FALSE(b.IsTimerActive());
    EXPECT_FALSE(b.CanSpawn());
    EXPECT_EQ(timer->Text(), "");
    const double trashedAt = world.Time().time;
    Seconds(0.5);
    EXPECT_TRUE(b.items.empty());
    // A null product counts like any other, which takes the count from 2 to 3. A wait is already
    // running, so no second one begins.
    b.RemoveItem(nullptr);  // counted during the wait, starts nothing
    EXPECT_EQ(b.ItemsTakenSinceLastSpawn(), 3);
    EXPECT_FLOAT_EQ(b.GetRemainingCooldown(), stopped);
    while (b.items.empty() && world.Time().time - trashedAt < 2) Frames();
    // The wait is the full cooldown of 1 s, not the roughly 0.8 s left on the stopped countdown.
    // The tolerance allows for frame length.
    EXPECT_NEAR(world.Time().time - trashedAt, 1.0, 0.03);
    EXPECT_EQ(b.items.size(), 2u);
    EXPECT_TRUE(b.CanSpawn());
    EXPECT_TRUE(b.IsTimerActive());
    EXPECT_EQ(b.ItemsTakenSinceLastSpawn(), 0);
    EXPECT_FLOAT_EQ(b.GetRemainingCooldown(), stopped);
    Frames();
    EXPECT_NEAR(b.GetRemainingCooldown(), stopped - test_time::kFrame,
                1e-4);  // goes on from where it stopped
}

TEST_F(FloorBelt, TwoTrashesInOneFrameStartOneEarlyBatch) {
    auto& b = Make(0, 1, 0.5f);
    b.SetDifficulty(0, 1, 0.5f);
    Steps();
    // With a batch size of 1 each call alone reaches the threshold, so the second must find the
    // wait already started.
    b.RemoveItem(nullptr);
    b.RemoveItem(nullptr);
    // 40 steps are 0.8 s: past the 0.5 s wait, but short of the ordinary expiry, which resumes
    // with almost 0.5 s left. A third product could therefore come only from a second early batch.
    Steps(40);
    EXPECT_EQ(b.items.size(), 2u);  // the first batch and one early batch
}

TEST_F(FloorBelt, NewDayDuringTheWaitBringsTwoBatches) {
    auto& b = Make(0, 1, 1);
    Steps();
    b.RemoveItem(b.items[0].item);
    Steps();
    // ResetSpawn brings its batch at once and refills the countdown but does not cancel the wait
    // in progress. The early batch still arrives later, as the third entry.
    b.ResetSpawn();
    EXPECT_EQ(b.items.size(), 2u);
    EXPECT_FLOAT_EQ(b.GetRemainingCooldown(), 1);
    b.SetRemainingCooldown(100);  // keeps the ordinary expiry out of the way
    Steps(60);
    EXPECT_EQ(b.items.size(), 3u);
}

TEST_F(FloorBelt, RemoveFromActiveItemsDropsTheProductFromBothLists) {
    auto& b = Make(0, 3, 10);
    Steps();
    // A copy of the reference, because the entry it comes from is erased by the call. Unlike
    // RemoveItem, this call removes the entry at once instead of marking it.
    engine::Ref<engine::Entity> handed = b.items[1].item;
    b.RemoveFromActiveItems(handed);
    EXPECT_EQ(b.activeItems.size(), 2u);
    EXPECT_EQ(b.items.size(), 2u);
    EXPECT_EQ(std::count(b.activeItems.begin(), b.activeItems.end(), handed), 0);
}

TEST_F(FloorBelt, SecondBeltRemovesItself) {
    auto& first = Make(0, 1, 10);
    // The check happens as the component is added: the second belt is already on its way out
    // before any frame has run.
    auto& second = world.Create("Second").Add<game::ConveyorBelt>();
    EXPECT_TRUE(second.Owner().PendingDestroy());
    EXPECT_EQ(game::ConveyorBelt::Instance.Get(), &first);
}

// ---------------------------------------------------------------- name memory

TEST_F(FloorBelt, StoredNamesLoadTrimmedAndTheFirstBatchCutsThemToTheLiveOnes) {
    world.Preferences().SetString("Conveyor_ExistingItems", "Milk, Bread,,Eggs");
    auto& b = Make(0, 1, 10);
    // Live in the order Bread, Milk while the store says Milk, Bread. The result keeps the stored
    // order, loses the space and the empty piece, and drops Eggs, which is not live.
    b.activeItems = {Loose("Bread", {50, 50}), Loose("Milk", {50, 50})};
    Steps();
    EXPECT_EQ(b.InitialExisting(), (Names{"Milk", "Bread"}));
}

TEST_F(FloorBelt, FirstBatchDropsEveryLoadedName) {
    world.Preferences().SetString("Conveyor_ExistingItems", "Milk, Bread,,Eggs");
    // The same stored names, but nothing is live before the first batch, so none of them is kept.
    auto& b = Make(0, 1, 10);
    Steps();
    EXPECT_TRUE(b.InitialExisting().empty());
}

TEST_F(FloorBelt, DisablingStoresTheLiveNamesOnceEach) {
    auto& b = Make(0, 0, 10);
    // Two separate Milk products give one name, and names are stored in the order they first
    // appear.
    b.activeItems = {Loose("Milk", {50, 50}), Loose("Bread", {50, 50}), Loose("Milk", {50, 51})};
    Steps();
    b.SetEnabled(false);
    EXPECT_EQ(world.Preferences().GetString("Conveyor_ExistingItems"), "Milk,Bread");
    EXPECT_TRUE(Has("[Conveyor] Saved union items: Milk,Bread"));
}

TEST_F(FloorBelt, NoLiveProductLeavesTheStoredValueAsItWas) {
    world.Preferences().SetString("Conveyor_ExistingItems", "Eggs");
    auto& b = Make(0, 0, 10);
    Steps();
    // With no names to save the belt skips the write altogether, rather than replacing the stored
    // value with an empty one.
    b.SetEnabled(false);
    EXPECT_EQ(world.Preferences().GetString("Conveyor_ExistingItems"), "Eggs");
    EXPECT_FALSE(log.Contains("Saved union items"));
}

TEST_F(FloorBelt, QuitStoresTheLiveNames) {
    Make(0, 1, 10);
    Draws({3});
    Steps();
    world.Quit();
    EXPECT_EQ(world.Preferences().GetString("Conveyor_ExistingItems"), "Eggs");
}

// Before its start the belt has not loaded the stored names, so neither a quit, a disable nor its
// destruction may write what it holds.
TEST_F(FloorBelt, BeforeItsStartTheBeltLeavesTheStoredNames) {
    // Each way of leaving is a lambda without captures, so it converts to the plain function
    // pointer held in the pair.
    const std::pair<const char*, void (*)(engine::World&, game::ConveyorBelt&)> leaves[] = {
        {"disable", [](engine::World&, game::ConveyorBelt& b) { b.SetEnabled(false); }},
        {"destroy",
         [](engine::World& w, game::ConveyorBelt& b) {
             w.Destroy(&b.Owner());
             // Destroy takes effect at the end of a frame, so one frame must run before the store
             // can be checked.
             test_time::Frames(w, 1);
         }},
        {"quit", [](engine::World& w, game::ConveyorBelt&) { w.Quit(); }},
    };
    for (const auto& [name, leave] : leaves) {
        SCOPED_TRACE(name);
        world.Preferences().SetString("Conveyor_ExistingItems", "Eggs,Bread");
        // The log is shared by all cases, so it is emptied to make the later check speak for this
        // case alone.
        log.Sink().Clear();
        auto& b = Make(0, 0, 10);
        // A live product whose name differs from the stored ones: if the belt did save, the stored
        // value would change to "Milk".
        b.activeItems = {Loose("Milk", {50, 50})};
        engine::Ref<engine::Entity> owner = &b.Owner();
        leave(world, b);
        EXPECT_EQ(world.Preferences().GetString("Conveyor_ExistingItems"), "Eggs,Bread");
        EXPECT_FALSE(log.Contains("Saved union items"));
        // Only the destroy case has already emptied the reference. In the others the belt has to
        // go now, or it would stay the instance and the next one would remove itself.
        if (owner) world.Destroy(owner.Get());
        Frames(1);
    }
}

// A scene with just a belt wired to a table container, a disabled day cycle and (optionally) a wallet.
game::ConveyorBelt& BuildShopScene(engine::World& w, const std::vector<game::ItemDataRef>& data, bool money) {
    // Keep this the first object created: the test on leaving the scene relies on the container
    // and its products going before the belt.
    auto& container = w.Create("TableContainer");
    if (money) w.Create("Money").Add<game::TotalMoneyDisplay>();
    auto& days = w.Create("DaySystem").Add<game::DaySystem>();
    days.SetEnabled(false);
    auto& beltObject = w.Create("ConveyorBelt");
    auto& line = beltObject.Add<engine::LineRenderer>();
    line.points = kPath;
    auto& b = beltObject.Add<game::ConveyorBelt>();
    b.daySystem = &days;
    b.lineRenderer = &line;
    b.spawnParent = &container;
    b.itemDataList = data;
    return b;
}

// The table container is built before the belt, so when the scene goes its products are destroyed before
// the belt is told; the names still reach the store.
TEST_F(FloorBelt, LeavingTheSceneStoresTheNamesOfProductsDestroyedBeforeTheBelt) {
    auto data = catalogue;
    world.AddScene("Shop", [data](engine::World& w) {
        auto& b = BuildShopScene(w, data, true);
        // Both sizes are needed: the start puts initialBatchSize back over the one given to
        // SetDifficulty.
        b.initialBatchSize = 2;
        b.SetDifficulty(0, 2, 100);
    });
    world.AddScene("Menu", [](engine::World& w) { w.Create("Menu"); });
    world.LoadSceneNow("Shop");
    ASSERT_TRUE(game::ConveyorBelt::Instance);  // the day cycle's own wiring is not part of this
    Draws({4, 1});                              // Milk, then Bread
    Steps(3);
    world.LoadSceneNow("Menu");
    // The products are gone by the time the belt is told, so their names cannot be read through
    // its references any more and must have been kept beforehand.
    EXPECT_EQ(world.Preferences().GetString("Conveyor_ExistingItems"), "Milk,Bread");
}

// ---------------------------------------------------------------- products already in the scene

TEST_F(FloorBelt, ProductsUnderTheSpawnParentJoinTheLiveListOneFrameLater) {
    auto& b = Make(0, 1, 10);
    Draws({0});  // Apple
    // A template with no product data behind it, so the object made from it can be matched to no
    // catalogue entry and is only logged.
    world.AddTemplate("Mystery", [](engine::World&, engine::Entity&) {});
    engine::Entity& restored = Loose("Cheese", {-3, -3}, container);
    Loose("Mystery", {-4, -3}, container);
    // Single frames rather than steps, because the registration comes exactly one frame after the
    // start: the first frame shows the batch alone, the second adds Cheese.
    Frames(1);
    EXPECT_EQ(Keys(b.activeItems), Names{"Apple"});
    Frames(1);
    EXPECT_EQ(Keys(b.activeItems), (Names{"Apple", "Cheese"}));  // the batch's Apple is not added twice
    // A restored product is only known as live. It gets no belt entry, so the belt neither moves
    // it nor runs it off.
    EXPECT_EQ(std::count_if(b.items.begin(), b.items.end(),
                            [&](const auto& e) { return e.item.Get() == &restored; }),
              0);
    EXPECT_TRUE(Has("[Conveyor] ItemData eþleþemedi: Mystery"));
    EXPECT_TRUE(Has("[Conveyor] Sahnedeki mevcut ürünler sadece listeye eklendi."));
    // A live restored product keeps the next batches from bringing a second one.
    Draws({0, 0, 0});
    b.SetDifficulty(0, 5, 10);
    // Five are asked for, but Apple and Cheese are live, so only Bread, Eggs and Milk join the
    // Apple already on the belt.
    b.ResetSpawn();
    EXPECT_EQ(BeltKeys(), (Names{"Apple", "Bread", "Eggs", "Milk"}));
}

TEST_F(FloorBelt, MissingEntriesFromElsewhereStayInTheLiveList) {
    auto& b = Make(0, 2, 10);
    Steps();
    // Destroyed without telling the belt. The movement drops the dead entry from items, while the
    // live list keeps its emptied reference, so its size does not tell how many products exist.
    world.Destroy(&OnBelt(0));
    Steps(2);
    EXPECT_EQ(b.activeItems.size(), 2u);
    EXPECT_EQ(b.items.size(), 1u);
}

TEST_F(FloorBelt, ResetForgetsEverything) {
    world.Preferences().SetString("Conveyor_ExistingItems", "Milk");
    auto& b = Make(0, 3, 10);
    Steps();
    // Copied before the reset clears the list, so that the test can still see that the products
    // themselves were destroyed and not just forgotten.
    std::vector<engine::Ref<engine::Entity>> known = b.activeItems;
    b.ResetConveyor();
    Steps();
    for (const auto& ref : known) EXPECT_FALSE(ref);
    EXPECT_TRUE(b.activeItems.empty());
    EXPECT_TRUE(b.items.empty());
    EXPECT_TRUE(b.InitialExisting().empty());
    EXPECT_FALSE(world.Preferences().Has("Conveyor_ExistingItems"));
    EXPECT_TRUE(Has("[Conveyor] Conveyor ürün listesi sýfýrlandý."));
}

TEST_F(FloorBelt, RemoveFromConveyorForgetsTheProductEverywhere) {
    // The first batch cuts only the loaded names and leaves the stored text alone. Removing Apple
    // later rewrites that text, which also loses the space and the empty piece.
    world.Preferences().SetString("Conveyor_ExistingItems", "Milk, Apple,,Bread");
    auto& b = Make(0, 3, 10);
    Draws({0, 0, 0});  // Apple, Bread, Cheese
    Steps();
    engine::Ref<engine::Entity> apple = b.items[0].item;
    b.RemoveFromConveyor(apple);
    EXPECT_EQ(world.Preferences().GetString("Conveyor_ExistingItems"), "Milk,Bread");
    EXPECT_EQ(Keys(b.activeItems), (Names{"Bread", "Cheese"}));
    EXPECT_EQ(BeltKeys(), (Names{"Bread", "Cheese"}));
    EXPECT_TRUE(Has("Removed item Apple(Clone) completely from conveyor."));
}

// ---------------------------------------------------------------- debug listing

TEST_F(FloorBelt, TListsTheLiveProducts) {
    auto& b = Make(0, 2, 10);
    Draws({0, 0});  // Apple, Bread
    Steps();
    // An object without an ItemComponent, for which the listing gives the bare name and no scanned
    // state.
    b.activeItems.emplace_back(world.Create("Spray"));
    // The step that follows empties the reference in the live list, which the listing then reports
    // as "null item" in its old place.
    world.Destroy(&OnBelt(1));
    Steps();
    auto& debugger = world.Create("ConveyorDebugger").Add<game::ConveyorDebugger>();
    debugger.conveyorBelt = &b;
    b.items[0].item->Get<game::ItemComponent>()->MarkAsScanned();
    Steps();
    // Marks where the log stands before the key press, so that only lines written by the listing
    // are compared.
    size_t from = log.Sink().Size();
    input.FeedKey(engine::KeyOf('t'));
    Steps();
    std::vector<std::string> lines;
    auto entries = log.Sink().Entries();
    for (size_t i = from; i < entries.size(); ++i) lines.push_back(entries[i].text);
    EXPECT_EQ(lines,
              (Names{"---- Aktif Ürünler ----", "Item: Apple(Clone) | Scanned: True", "null item", "Spray"}));
}

TEST_F(FloorBelt, DebuggerWithoutBeltListsNothing) {
    world.Create("ConveyorDebugger").Add<game::ConveyorDebugger>();
    Steps();
    // The upper-case letter here and the lower-case one in the test above address the same key.
    input.FeedKey(engine::KeyOf('T'));
    Steps();
    EXPECT_FALSE(log.Contains("Aktif"));
}

// ---------------------------------------------------------------- scene wiring

struct WiringCase {
    const char* what;
    // Runs at the end of the scene's build function, so it damages a complete scene before the
    // wiring is checked.
    std::function<void(game::ConveyorBelt&)> breakIt;
    const char* error;  // empty: the scene is complete
    bool money = true;
};

TEST_F(FloorBelt, RequiredWiringIsCheckedWhenTheSceneIsBuilt) {
    // Each case breaks one thing and expects one error containing the given text. Indexes in the
    // messages start at 0, so an entry added behind the five catalogue products is entry 5.
    const WiringCase cases[] = {
        {"complete", [](game::ConveyorBelt&) {}, ""},
        {"no day cycle", [](game::ConveyorBelt& b) { b.daySystem = nullptr; },
         "object 'ConveyorBelt': field 'daySystem' is not set"},
        {"no spawn parent", [](game::ConveyorBelt& b) { b.spawnParent = nullptr; },
         "field 'spawnParent' is not set"},
        {"no path", [](game::ConveyorBelt& b) { b.lineRenderer = nullptr; },
         "field 'lineRenderer' is not set"},
        {"one point", [](game::ConveyorBelt& b) { b.lineRenderer->points.resize(1); },
         "field 'lineRenderer' has 1 points; the path needs at least 2"},
        {"zero-length segment",
         [](game::ConveyorBelt& b) {
             // The last two points differ only in depth (z 0 and 5) and still count as a
             // zero-length segment, so length here is measured in x and y alone.
             b.lineRenderer->points = {{0, 0, 0}, {8, 0, 0}, {8, 0, 5}};
         },
         "field 'lineRenderer' has a zero-length segment between points 1 and 2"},
        {"entry without template",
         [](game::ConveyorBelt& b) { b.itemDataList.push_back(Product("Ghost", 1)); },
         "field 'itemDataList' entry 5 ('Ghost'): template 'Ghost' does not exist"},
        {"empty entry", [](game::ConveyorBelt& b) { b.itemDataList.push_back(nullptr); },
         "field 'itemDataList' entry 5 is empty"},
        {"no money total", [](game::ConveyorBelt&) {}, "field 'TotalMoneyDisplay' is missing", false},
    };
    auto data = catalogue;
    int n = 0;
    for (const auto& c : cases) {
        std::string scene = "Shop" + std::to_string(n++);
        // The case is captured by reference, which holds because the scene is loaded within the
        // same pass of the loop. Each pass registers a scene name of its own.
        world.AddScene(scene, [&c, data](engine::World& w) { c.breakIt(BuildShopScene(w, data, c.money)); });
        world.LoadSceneNow(scene);
        std::vector<std::string> errors;
        // Other objects in the scene may report errors too, so only those naming the belt are
        // kept.
        for (const auto& e : world.SceneErrors())
            if (e.find("'ConveyorBelt'") != std::string::npos) errors.push_back(e);
        if (std::string(c.error).empty()) {
            // The message part is evaluated only when the check fails, so front() is not called on
            // an empty list.
            EXPECT_TRUE(errors.empty()) << c.what << ": " << errors.front();
        } else {
            // Exactly one error: a missing field must not set off further messages from checks
            // that depend on it.
            ASSERT_EQ(errors.size(), 1u) << c.what;
            EXPECT_NE(errors[0].find(c.error), std::string::npos) << c.what << ": " << errors[0];
        }
    }
}

}  // namespace
