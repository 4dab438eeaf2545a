// Drag and drop: pick-up, carrying, drop on the table, the jump back, time scale 0, and the held object
// going away under the drag.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "engine/locale.hpp"
#include "engine/random.hpp"
#include "game/floor_fixture.hpp"

namespace {

using namespace floortest;
using engine::Vec2;
using engine::Vec3;

class FloorDrag : public Floor {
protected:
    // Milk and Bread get texts that differ from their keys, so a label showing the bare key can be
    // told from a translated one.
    FloorDrag() {
        auto& locale = world.Use<engine::Localization>();
        std::string error;
        locale.Load(nlohmann::json::parse(R"({"locales": [{"code": "en"}],
            "tables": {"ProductTable": {"en": {"Milk": "Fresh milk", "Bread": "Bread loaf"}}}})"),
                    error);
    }

    int Sorting(const engine::Entity& e) const { return e.Get<engine::SpriteRenderer>()->sortingOrder; }
    bool Trigger(const engine::Entity& e) const { return e.Get<engine::Collider>()->IsTrigger(); }
    bool LabelShown() const { return info->Owner().Active(); }

    // The resting state of an object that started at scale 1 and sorting order 10; an object with
    // other starting values needs its own checks.
    void ExpectAtRest(const engine::Entity& e) const {
        EXPECT_EQ(e.LocalScale(), (Vec3{1, 1, 1})) << e.Name();
        EXPECT_EQ(Sorting(e), 10) << e.Name();
        EXPECT_FALSE(Trigger(e)) << e.Name();
    }
    // The pick-up adds 0.25 to the x and y scale and 5 to the sorting order, and turns the
    // collider into a trigger.
    void ExpectHeld(const engine::Entity& e) const {
        EXPECT_EQ(drag->Dragging().Get(), &e);
        EXPECT_EQ(e.LocalScale(), (Vec3{1.25f, 1.25f, 1})) << e.Name();
        EXPECT_EQ(Sorting(e), 15) << e.Name();
        EXPECT_TRUE(Trigger(e)) << e.Name();
    }
};

TEST_F(FloorDrag, LabelIsHiddenUntilSomethingIsHeld) {
    MakeDrag();
    Steps();
    EXPECT_FALSE(LabelShown());
}

TEST_F(FloorDrag, PressPicksUpTheProductUnderThePointer) {
    MakeDrag();
    engine::Entity& milk = Loose("Milk", {0, 0});
    engine::Entity& part = world.Create("Cap", &milk);
    // Children are raised by the same 5 as the product, 11 to 16, so the cap stays in front of the
    // milk.
    part.Add<engine::SpriteRenderer>().sortingOrder = 11;
    Steps();
    PressAt({0.3f, 0.35f});  // within the pick radius of the product's edge
    ExpectHeld(milk);
    EXPECT_EQ(part.Get<engine::SpriteRenderer>()->sortingOrder, 16);
    EXPECT_TRUE(LabelShown());
    EXPECT_EQ(info->Text(), "Fresh milk");
    // The offset is the object's position minus the pointer's. Carried to (3, 4) it gives 3 - 0.3
    // = 2.7 and 4 - 0.35 = 3.65, so the product does not jump to the pointer.
    EXPECT_EQ(drag->Offset(), (Vec3{-0.3f, -0.35f, 0}));
    EXPECT_EQ(drag->OriginalPosition(), (Vec3{0, 0, 0}));
    EXPECT_EQ(milk.Position(), (Vec3{0, 0, 0}));  // follows with the grab offset in the frame of the pick-up
    MoveTo({3, 4});
    EXPECT_NEAR(milk.Position().x, 2.7f, 1e-5);
    EXPECT_NEAR(milk.Position().y, 3.65f, 1e-5);
}

TEST_F(FloorDrag, TheDropLowersExactlyTheSpritesThePickUpRaised) {
    MakeDrag();
    engine::Entity& spray = Loose("Milk", {0, 0});  // any movable object with children
    // Each child starts at order 20; its active state at the pick-up decides whether it is raised.
    auto child = [&](const char* name, bool active) -> engine::SpriteRenderer& {
        engine::Entity& e = world.Create(name, &spray);
        e.SetActive(active);
        auto& sprite = e.Add<engine::SpriteRenderer>();
        sprite.sortingOrder = 20;
        return sprite;
    };
    auto& wakes = child("Effect", false);  // shown while held, as the spray's cloud is
    auto& sleeps = child("Nozzle", true);  // hidden while held
    engine::Entity& gone = world.Create("Label", &spray);
    gone.Add<engine::SpriteRenderer>();
    Frames();
    PressAt({0, 0});
    EXPECT_EQ(wakes.sortingOrder, 20);
    EXPECT_EQ(sleeps.sortingOrder, 25);
    // The active states are swapped during the carry. A drop that lowered whatever is active by
    // then would leave the effect at 15 and the nozzle at 25.
    wakes.Owner().SetActive(true);
    sleeps.Owner().SetActive(false);
    // This sprite was raised too, and its entry has to be skipped at the drop.
    world.Destroy(&gone);
    Frames();
    ReleaseAt({6, 6});
    EXPECT_EQ(wakes.sortingOrder, 20);
    EXPECT_EQ(sleeps.sortingOrder, 20);
    EXPECT_EQ(Sorting(spray), 10);
}

TEST_F(FloorDrag, TheHeldObjectRestsAtItsScaleFromBeforeThePickUp) {
    MakeDrag();
    engine::Entity& milk = Loose("Milk", {0, 0});
    engine::Entity& bread = Loose("Bread", {4, 0});
    milk.SetLocalScale({0.5f, 0.5f, 1});
    Frames();
    PressAt({0, 0});
    // The enlargement is added, not multiplied: 0.5 + 0.25 = 0.75, where a factor of 1.25 would
    // give 0.625.
    EXPECT_EQ(milk.LocalScale(), (Vec3{0.75f, 0.75f, 1}));
    // For a held object the saved scale is the one from before the pick-up; for one that is not
    // held it is the current scale.
    EXPECT_EQ(game::SavedScaleOf(world, milk), (Vec3{0.5f, 0.5f, 1}));
    EXPECT_EQ(game::SavedScaleOf(world, bread), (Vec3{1, 1, 1}));
    ReleaseAt({6, 6});
    EXPECT_EQ(game::SavedScaleOf(world, milk), (Vec3{0.5f, 0.5f, 1}));
}

TEST_F(FloorDrag, PressOnNothingHoldsNothing) {
    MakeDrag();
    Loose("Milk", {0, 0});
    Steps();
    PressAt({3, 3});
    EXPECT_FALSE(drag->Dragging());
    EXPECT_FALSE(LabelShown());
}

TEST_F(FloorDrag, ReleaseOverTheTableLeavesItWhereThePointerLeftIt) {
    MakeDrag();
    engine::Entity& milk = Loose("Milk", {0, 0});
    milk.SetPosition({0, 0, 0.5f});
    Steps();
    PressAt({0.2f, 0});
    MoveTo({1, -5});
    ReleaseAt({1, -5});
    EXPECT_FALSE(drag->Dragging());
    // The grab offset of -0.2 survives the drop: 1 - 0.2 = 0.8.
    EXPECT_NEAR(milk.Position().x, 0.8f, 1e-5);
    EXPECT_NEAR(milk.Position().y, -5, 1e-5);
    ExpectAtRest(milk);
    EXPECT_FALSE(LabelShown());
}

TEST_F(FloorDrag, ReleaseElsewhereSendsItBackWhereItWasPickedUp) {
    MakeDrag();
    engine::Entity& milk = Loose("Milk", {2, 1});
    Steps();
    PressAt({2, 1});
    // This point is off the table, so the release restores the picked-up position in the same
    // call, with no travel time.
    MoveTo({6, 6});
    ReleaseAt({6, 6});
    EXPECT_EQ(milk.Position(), (Vec3{2, 1, 0}));
    ExpectAtRest(milk);
}

TEST_F(FloorDrag, ProductTakenFromTheBeltStaysPutAndNeverExpires) {
    auto& b = MakeBelt({{0, 0, 0}, {8, 0, 0}, {16, 0, 0}}, 50, 1, 100);
    MakeDrag();
    Steps(10);
    engine::Entity& product = OnBelt(0);
    // The press below is aimed at x = 5, and the same spot is where the product must return, so
    // the test stops here if the belt has not brought it there.
    ASSERT_NEAR(product.Position().x, 5, 1e-4);
    PressAt({5, 0});
    EXPECT_TRUE(b.items.empty());
    EXPECT_EQ(b.activeItems.size(), 1u);  // still live: no second copy, customers may order it
    // Off the table again, so it jumps back to the place on the belt's path where it was taken,
    // without rejoining the belt.
    ReleaseAt({5, 8});
    EXPECT_EQ(product.Position(), (Vec3{5, 0, 0}));
    b.SetRemainingCooldown(0.01f);
    // Ten steps moved it 5 units, so sixty would carry it about 30, well past the belt's end at
    // 16, if the belt still drove it. Unchanged money shows that no charge came either.
    Steps(60);
    EXPECT_EQ(product.Position(), (Vec3{5, 0, 0}));
    EXPECT_EQ(money->GetMoneyAmount(), 100);
}

TEST_F(FloorDrag, PressWhileTimeStandsStillDoesNothing) {
    MakeDrag();
    engine::Entity& milk = Loose("Milk", {0, 0});
    Steps();
    world.SetTimeScale(0);
    PressAt({0, 0});
    EXPECT_FALSE(drag->Dragging());
    ExpectAtRest(milk);
}

TEST_F(FloorDrag, PressWhileTimeStandsStillDoesNotEvenMoveTheHeldObject) {
    MakeDrag();
    engine::Entity& milk = Loose("Milk", {0, 0});
    Steps();
    PressAt({0, 0});
    ReleaseAt({0, 0});
    // Held again before time stops, since a press at time scale 0 picks nothing up.
    PressAt({0, 0});
    world.SetTimeScale(0);
    input.FeedPointerUp({0, 0});  // a release and a press that the frame sees together
    input.FeedPointerMove({4, 4});
    input.FeedPointerDown({4, 4});
    Steps();
    // When both arrive in one frame the press is handled and not the release. At time scale 0 the
    // press does nothing, so the object is neither dropped nor moved to (4, 4).
    EXPECT_EQ(milk.Position(), (Vec3{0, 0, 0}));
    ExpectHeld(milk);
}

TEST_F(FloorDrag, ReleaseWhileTimeStandsStillStillDrops) {
    MakeDrag();
    engine::Entity& milk = Loose("Milk", {0, 0});
    Steps();
    PressAt({0, 0});
    world.SetTimeScale(0);
    ReleaseAt({1, -5});
    EXPECT_FALSE(drag->Dragging());
    EXPECT_NEAR(milk.Position().x, 1, 1e-5);
    ExpectAtRest(milk);
}

TEST_F(FloorDrag, PressAndReleaseInOneFrameKeepTheObjectHeldUntilTheNextRelease) {
    MakeDrag();
    engine::Entity& milk = Loose("Milk", {0, 0});
    Steps();
    // The events are fed directly so that no frame runs between press and release, as PressAt and
    // ReleaseAt would allow.
    input.FeedPointerMove({0, 0});
    input.FeedPointerDown({0, 0});
    input.FeedPointerUp({0, 0});
    Steps();
    ExpectHeld(milk);
    MoveTo({2, 2});
    // Carrying depends on the held object and not on the button, so it follows although the
    // pointer is up. It was grabbed at its centre, so the offset is zero and the match exact.
    EXPECT_EQ(milk.Position(), (Vec3{2, 2, 0}));
    // The pointer is up already; a press then a release puts it down.
    PressAt({2, -5});
    ExpectHeld(milk);
    ReleaseAt({2, -5});
    EXPECT_FALSE(drag->Dragging());
    ExpectAtRest(milk);
}

TEST_F(FloorDrag, SecondPressWhileHoldingPicksNothingNew) {
    MakeDrag();
    engine::Entity& milk = Loose("Milk", {0, 0});
    engine::Entity& bread = Loose("Bread", {3, 0});
    Steps();
    input.FeedPointerMove({0, 0});
    input.FeedPointerDown({0, 0});
    input.FeedPointerUp({0, 0});
    Steps();  // held, with the pointer up
    // This press lands on the bread, but with the milk still held it must change neither the held
    // object nor the label.
    PressAt({3, 0});
    ExpectHeld(milk);
    ExpectAtRest(bread);
    EXPECT_EQ(info->Text(), "Fresh milk");
    // The release off the table sends the milk to where it was first picked up; the second press
    // must not have overwritten that position.
    ReleaseAt({3, 8});
    EXPECT_EQ(milk.Position(), (Vec3{0, 0, 0}));
    ExpectAtRest(milk);
    ExpectAtRest(bread);
}

TEST_F(FloorDrag, HeldObjectTakenByACustomerIsLetGoOf) {
    MakeDrag();
    engine::Entity& milk = Loose("Milk", {0, 0});
    Steps();
    PressAt({0, 0});
    world.Destroy(&milk);  // a customer took it on the release of the same frame
    Steps();
    EXPECT_FALSE(drag->Dragging());
    EXPECT_FALSE(LabelShown());
    Steps(3);
    // A release after the object is gone must not reach for it. The log is searched because such
    // an access would show there.
    ReleaseAt({0, 0});
    EXPECT_FALSE(log.Sink().Contains("destroyed or missing"));
    for (const auto& e : log.Sink().Entries()) EXPECT_NE(e.level, engine::LogLevel::Exception) << e.text;
}

TEST_F(FloorDrag, TakenProductIsPassedOverByAPress) {
    MakeDrag();
    engine::Entity& under = Loose("Bread", {0, 0});
    engine::Entity& top = Loose("Milk", {0, 0});
    // Order 12 against 10 makes the milk the one a press would choose. It is destroyed with no
    // steps before the press, so the pick has to skip it and find the bread beneath.
    top.Get<engine::SpriteRenderer>()->sortingOrder = 12;
    Steps();
    world.Destroy(&top);
    PressAt({0, 0});
    EXPECT_EQ(drag->Dragging().Get(), &under);
}

TEST_F(FloorDrag, AnyMovableObjectCanBeCarried) {
    MakeDrag();
    auto& spray = world.Create("Spray");
    // The layer is what makes an object movable; this one has no product record and no body.
    spray.SetLayer(kMovable);
    spray.Add<engine::SpriteRenderer>().sortingOrder = 10;
    spray.Add<engine::BoxCollider>();
    Steps();
    PressAt({0, 0});
    EXPECT_EQ(drag->Dragging().Get(), &spray);
    EXPECT_EQ(info->Text(), "Spray");  // what the lookup gives for a key it does not know
}

TEST_F(FloorDrag, SoundsAreDrawnFromTheirLists) {
    auto& d = MakeDrag();
    d.audioSource = &d.Owner().Add<engine::AudioSource>();
    d.pickupClips = {audio.AddClip("pick_a", 0.1f), audio.AddClip("pick_b", 0.1f)};
    d.dropClips = {audio.AddClip("drop_a", 0.1f), audio.AddClip("drop_b", 0.1f)};
    Loose("Milk", {0, 0});
    Steps();
    // The draws are used in order as list indices: 1 picks pick_b at the press, then 0 picks
    // drop_a at the release. An extra draw between them would shift the second.
    world.Rng().Script({1, 0});
    PressAt({0, 0});
    ReleaseAt({0, 0});
    EXPECT_EQ(Plays("pick_b"), 1);
    EXPECT_EQ(Plays("drop_a"), 1);
    // Just one sound for the pick-up and one for the drop, with nothing else played.
    EXPECT_EQ(audio.Plays().size(), 2u);
}

}  // namespace
