// Trigger contacts, layers and shape queries of the physics service.
#include "engine/physics.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/input.hpp"
#include "engine/sprite.hpp"
#include "engine/world.hpp"

using namespace engine;

namespace {

using Lines = std::vector<std::string>;

// One journal is shared by all the logs of a test, so the lines also record the order of calls
// between different objects, which several tests compare exactly.
struct Journal {
    Lines lines;
    // Returns the lines gathered since the last call and leaves the journal empty, so a later
    // check sees only newer calls.
    Lines Take() { return std::exchange(lines, {}); }
};

// Writes "<label> enter|stay|exit <other object>" for every trigger call it gets.
class TriggerLog : public Component {
public:
    // Keeps the journal's address, so the journal has to live longer than this component.
    TriggerLog(Journal& j, std::string l) : journal(&j), label(std::move(l)) {}
    Journal* journal;
    std::string label;
    // Points at the collider of the latest call. It is not cleared when that collider is
    // destroyed, so compare it only while both objects are alive.
    Collider* lastOther = nullptr;
    std::function<void(Collider&)> onEnter;

    // Records the call before any hook runs, so exits that a hook causes land after the enter line
    // that led to them.
    void Note(const char* call, Collider& other) {
        lastOther = &other;
        journal->lines.push_back(label + " " + call + " " + other.Owner().Name());
    }
    void OnTriggerEnter(Collider& other) override {
        Note("enter", other);
        if (onEnter) onEnter(other);
    }
    void OnTriggerStay(Collider& other) override { Note("stay", other); }
    void OnTriggerExit(Collider& other) override { Note("exit", other); }
};

// Combines a component with a tap handler, which makes its object a candidate for PickTappable.
// The cover box in the tap test has none and is passed over.
class Tappable : public Component, public TapHandler {
public:
    int taps = 0;
    void OnTap(const PointerEvent&) override { ++taps; }
};

// Members are destroyed in reverse order of declaration, so the journal has to stay declared above
// the world.
class PhysicsTest : public ::testing::Test {
public:               // the case tables below reach in through a reference
    Journal journal;  // outlives the world: destruction sends exits
    World world;

    // A trigger box that stays put, logging as its name.
    Entity& Zone(const std::string& name, Vec2 at, Vec2 size = {1, 1}) {
        // No Body is added, so a zone counts as scenery: it meets movers but not other zones. The
        // default size reaches 0.5 from the centre on both axes.
        Entity& e = world.Create(name);
        e.SetPosition(at);
        auto& box = e.Add<BoxCollider>();
        box.size = size;
        box.isTrigger = true;
        e.Add<TriggerLog>(journal, name);
        return e;
    }
    // A solid circle that moves, logging as its name.
    Entity& Mover(const std::string& name, Vec2 at, float radius = 0.25f) {
        Entity& e = world.Create(name);
        e.SetPosition(at);
        e.Add<Body>();
        // With the default radius of 0.25 and a default zone at the origin, the two touch while
        // the mover's x lies within 0.75 of zero, since 0.5 + 0.25 = 0.75.
        e.Add<CircleCollider>().radius = radius;
        e.Add<TriggerLog>(journal, name);
        return e;
    }
    void Step() { world.RunFrame(0.02f); }  // exactly one fixed step
    // Too short a frame for a fixed step, yet it still carries out pending destruction and
    // delivers input, so tests can see those effects without physics running.
    void NoStep() { world.RunFrame(0.001f); }
    Physics& physics() { return world.Use<Physics>(); }
};

// Builds the two lines of one pair. The collider created first is told first, so Both("enter")
// gives "zone enter mover" and then "mover enter zone"; pass the names in creation order.
Lines Both(const std::string& call, const std::string& first = "zone", const std::string& second = "mover") {
    return {first + " " + call + " " + second, second + " " + call + " " + first};
}

// ---------------------------------------------------------------- contact sequence

TEST_F(PhysicsTest, MoverWalkingThroughATriggerEntersStaysEachStepThenExits) {
    Zone("zone", {0, 0});
    Entity& mover = Mover("mover", {-2, 0});
    struct Case {
        float x;
        Lines expected;
    };
    // Contact needs |x| < 0.75. At -1.0 a gap of 0.25 remains, at -0.5 the shapes overlap and
    // enter, 0.0 and 0.5 are stays, and 1.0 is clear again and exits. The final 1.5 shows that the
    // exit is not repeated.
    const std::vector<Case> walk = {
        {-1.5f, {}},          {-1.0f, {}}, {-0.5f, Both("enter")}, {0.0f, Both("stay")}, {0.5f, Both("stay")},
        {1.0f, Both("exit")}, {1.5f, {}},
    };
    // Settles the world with the mover at x = -2, so the first row of the walk starts from a state
    // with no contact.
    Step();
    EXPECT_EQ(journal.Take(), Lines{});
    for (const Case& c : walk) {
        mover.SetPosition({c.x, 0});
        Step();
        EXPECT_EQ(journal.Take(), c.expected) << "at x = " << c.x;
    }
    EXPECT_EQ(physics().ContactCount(), 0u);
}

TEST_F(PhysicsTest, CallsReachEveryComponentOfBothObjectsWithTheOtherCollider) {
    Entity& zone = Zone("zone", {0, 0});
    // A second log on the same object shows that a call goes to all of its components, not just to
    // the first one found.
    auto& second = zone.Add<TriggerLog>(journal, "zone.second");
    Entity& mover = Mover("mover", {0, 0});
    Step();
    // Both logs of the zone are called before the mover hears anything: calls are grouped by side,
    // and within a side they follow the order in which the components were added.
    EXPECT_EQ(journal.Take(), (Lines{"zone enter mover", "zone.second enter mover", "mover enter zone"}));
    // Comparing addresses proves that each side is handed the other side's collider and not its
    // own.
    EXPECT_EQ(second.lastOther, mover.Get<CircleCollider>());
    EXPECT_EQ(mover.Get<TriggerLog>()->lastOther, zone.Get<BoxCollider>());
    EXPECT_TRUE(physics().InContact(*zone.Get<BoxCollider>(), *mover.Get<CircleCollider>()));
}

TEST_F(PhysicsTest, SeveralStepsInOneFrameEachDeliverTheirCalls) {
    Zone("zone", {0, 0});
    Mover("mover", {0, 0});
    // 0.06 seconds hold three fixed steps of 0.02. The result is one enter and two stays, with
    // both sides told in a step before the next step begins.
    world.RunFrame(0.06f);
    EXPECT_EQ(journal.Take(), (Lines{"zone enter mover", "mover enter zone", "zone stay mover",
                                     "mover stay zone", "zone stay mover", "mover stay zone"}));
}

TEST_F(PhysicsTest, FlippingTheTriggerFlagKeepsThePairWhileOneSideIsStillATrigger) {
    Entity& zone = Zone("zone", {0, 0});
    Entity& mover = Mover("mover", {0, 0});
    Collider& zoneBox = *zone.Get<BoxCollider>();
    Collider& moverCircle = *mover.Get<CircleCollider>();
    Step();
    EXPECT_EQ(journal.Take(), Both("enter"));

    // Both flags change between two steps. At the next step the mover is the trigger and the zone
    // is solid, so the pair still qualifies and continues with a stay instead of an exit and a new
    // enter.
    moverCircle.SetTrigger(true);
    zoneBox.SetTrigger(false);
    Step();
    EXPECT_EQ(journal.Take(), Both("stay"));

    // Now neither side is a trigger, which ends the contact although the shapes still overlap. The
    // step after it stays silent, because two solid shapes send no trigger calls.
    moverCircle.SetTrigger(false);
    Step();
    EXPECT_EQ(journal.Take(), Both("exit"));
    Step();
    EXPECT_EQ(journal.Take(), Lines{});

    zoneBox.SetTrigger(true);
    Step();
    EXPECT_EQ(journal.Take(), Both("enter"));
}

TEST_F(PhysicsTest, ShapeChangesTakeEffectAtTheNextStep) {
    Entity& zone = Zone("zone", {0, 0});
    Mover("mover", {1.5f, 0});
    Step();
    EXPECT_EQ(journal.Take(), Lines{});
    // The box now reaches x = 1.5, past the circle's left edge at 1.5 - 0.25 = 1.25. Before, it
    // ended at 0.5 and left a gap of 0.75.
    zone.Get<BoxCollider>()->size = {3, 1};
    Step();
    EXPECT_EQ(journal.Take(), Both("enter"));
    // Scaling by 0.5 shrinks the width from 3 to 1.5, so the edge falls back to 0.75, short of
    // 1.25. The size field itself has not changed, so the scale has to be noticed separately.
    zone.SetLocalScale({0.5f, 1, 1});
    Step();
    EXPECT_EQ(journal.Take(), Both("exit"));
}

// ---------------------------------------------------------------- contacts that end early

TEST_F(PhysicsTest, DisablingDeactivatingOrDestroyingEndsTheContactWithExitsToBothSides) {
    struct Case {
        const char* name;
        // Ends the contact in one particular way. The fixture is passed in because some cases need
        // its world or have to run a frame.
        std::function<void(PhysicsTest&, Entity& zone, Entity& mover)> end;
    };
    const std::vector<Case> cases = {
        {"deactivate the object", [](PhysicsTest&, Entity&, Entity& m) { m.SetActive(false); }},
        {"deactivate its parent",
         [](PhysicsTest& t, Entity&, Entity& m) {
             // The mover itself stays switched on; it becomes inactive only through its new
             // parent, so the exit has to follow the state of the hierarchy.
             Entity& parent = t.world.Create("parent");
             m.SetParent(&parent);
             parent.SetActive(false);
         }},
        {"disable the collider",
         [](PhysicsTest&, Entity&, Entity& m) { m.Get<CircleCollider>()->SetEnabled(false); }},
        {"destroy the object between steps",
         [](PhysicsTest& t, Entity&, Entity& m) {
             // Destruction waits for the end of the frame. The short frame carries it out, which
             // shows that the exits do not depend on a physics step.
             t.world.Destroy(&m);
             t.NoStep();
         }},
        {"destroy the object before a step",
         [](PhysicsTest& t, Entity&, Entity& m) {
             // Here a whole step runs with the destruction pending, and the expected lines hold
             // exits only, so that step must not add a stay.
             t.world.Destroy(&m);
             t.Step();
         }},
        {"destroy the trigger before a step",
         [](PhysicsTest& t, Entity& z, Entity&) {
             t.world.Destroy(&z);
             t.Step();
         }},
        {"destroy the collider only",
         [](PhysicsTest& t, Entity&, Entity& m) {
             // Removes the circle but leaves the mover and its log, so the mover can still hear
             // about the end of its own contact.
             t.world.Destroy(m.Get<CircleCollider>());
             t.NoStep();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes what the previous case left. The short frame makes the destruction happen, and
        // Take then drops any lines it caused, so the new case starts with an empty world and
        // journal.
        for (Entity* root : world.Roots()) world.Destroy(root);
        NoStep();
        journal.Take();

        Entity& zone = Zone("zone", {0, 0});
        Entity& mover = Mover("mover", {0, 0});
        Step();
        ASSERT_EQ(journal.Take(), Both("enter"));
        c.end(*this, zone, mover);
        // The deactivate and disable cases run no frame before this check, so their exits have to
        // be sent from inside SetActive or SetEnabled.
        EXPECT_EQ(journal.Take(), Both("exit"));
        EXPECT_EQ(physics().ContactCount(), 0u);
        // Two more steps would reveal a late stay or a second exit for a contact that is already
        // over.
        Step();
        Step();
        EXPECT_EQ(journal.Take(), Lines{});
    }
}

TEST_F(PhysicsTest, ReenablingAColliderStartsANewContact) {
    Zone("zone", {0, 0});
    Entity& mover = Mover("mover", {0, 0});
    Step();
    mover.SetActive(false);
    // Throws away the first enter and the exits of the deactivation. What follows has to be a
    // fresh enter, since a stay would mean the old contact had survived.
    journal.Take();
    mover.SetActive(true);
    Step();
    EXPECT_EQ(journal.Take(), Both("enter"));
}

TEST_F(PhysicsTest, ACallbackThatDestroysTheOtherObjectGetsOneExitPerSide) {
    Entity& zone = Zone("zone", {0, 0});
    // Destroy leaves the mover in place for the rest of the step, so its own enter line still
    // arrives before the exits.
    zone.Get<TriggerLog>()->onEnter = [&](Collider& other) { world.Destroy(&other.Owner()); };
    Mover("mover", {0, 0});
    Step();  // the destruction takes effect at the end of this frame
    EXPECT_EQ(journal.Take(),
              (Lines{"zone enter mover", "mover enter zone", "zone exit mover", "mover exit zone"}));
    // The exits have already been sent along with the destruction; a further step must not send
    // them again.
    Step();
    EXPECT_EQ(journal.Take(), Lines{});
    EXPECT_EQ(world.FindByName("mover"), nullptr);
}

TEST_F(PhysicsTest, AContactEndedByAnEnterCallbackSendsExitsOnlyToThoseAlreadyTold) {
    Entity& zone = Zone("zone", {0, 0});
    // The zone now has three logs, called in the order zone, zone.hook, zone.later. The hook in
    // the middle ends the contact while its enter is still being delivered.
    auto& hook = zone.Add<TriggerLog>(journal, "zone.hook");
    zone.Add<TriggerLog>(journal, "zone.later");
    hook.onEnter = [](Collider& other) { other.Owner().SetActive(false); };
    Mover("mover", {0, 0});
    Step();
    // Neither zone.later nor the mover had heard the enter when the contact ended, so they get no
    // enter and no exit. A component is never told about the end of something it was not told had
    // begun.
    EXPECT_EQ(journal.Take(), (Lines{"zone enter mover", "zone.hook enter mover", "zone exit mover",
                                     "zone.hook exit mover"}));
    Step();
    EXPECT_EQ(journal.Take(), Lines{});
}

TEST_F(PhysicsTest, ACallbackThatDisablesItsOwnColliderEndsOnlyItsPairs) {
    // The step finds three pairs: zone with a, zone with b, and far with c at x = 10, well out of
    // reach of the others.
    Entity& zone = Zone("zone", {0, 0});
    Mover("a", {0, 0});
    Mover("b", {0, 0});
    Zone("far", {10, 0});
    Mover("c", {10, 0});
    // The first enter of the step switches the zone off; the far pair is untouched.
    zone.Get<TriggerLog>()->onEnter = [&](Collider&) { zone.Get<BoxCollider>()->SetEnabled(false); };
    Step();
    // When the zone disables itself, a has not been told yet, so only the zone gets an exit. The
    // pair with b is dropped before its first call, and delivery goes on with the far pair.
    EXPECT_EQ(journal.Take(), (Lines{"zone enter a", "zone exit a", "far enter c", "c enter far"}));
}

// ---------------------------------------------------------------- who can touch

TEST_F(PhysicsTest, SceneryNeverTouchesScenery) {
    Entity& a = Zone("a", {0, 0});
    Zone("b", {0.2f, 0});
    // The boxes are 0.2 apart and both are triggers, so they overlap; the lack of a Body on either
    // side is what keeps them silent.
    for (int i = 0; i < 3; ++i) Step();
    EXPECT_EQ(journal.Take(), Lines{});
    // The same pair counts as soon as one side moves.
    a.Add<Body>();
    Step();
    EXPECT_EQ(journal.Take(), Both("enter", "a", "b"));
}

TEST_F(PhysicsTest, ABodyOnAParentMovesTheChildCollidersButTheyNeverMeetEachOther) {
    Entity& cart = world.Create("cart");
    cart.Add<Body>();
    cart.Add<BoxCollider>().isTrigger = true;
    cart.Add<TriggerLog>(journal, "cart");
    // The handle has no Body of its own and moves with the cart's. Both sit at the same place and
    // the cart is a trigger, yet the first step reports nothing, because colliders under one body
    // do not pair up.
    Entity& handle = world.Create("handle", &cart);
    handle.Add<CircleCollider>();
    handle.Add<TriggerLog>(journal, "handle");
    Zone("zone", {3, 0});
    Step();
    EXPECT_EQ(journal.Take(), Lines{});
    cart.SetPosition({3, 0});
    Step();
    // Moving the cart takes the handle along, and each of the two colliders forms its own pair
    // with the zone. The handle is solid, but the zone's trigger flag is enough for the pair to
    // count.
    EXPECT_EQ(journal.Take(),
              (Lines{"cart enter zone", "zone enter cart", "handle enter zone", "zone enter handle"}));
}

// A collider's pose is worked out again only when a transform on its way up changed: a change two levels up,
// with no collider or body of its own, still reaches it at the next step.
TEST(PhysicsPose, ATransformChangeAnywhereAboveAColliderReachesItAtTheNextStep) {
    struct Case {
        const char* name;
        // Applied to the topmost object, two levels above the collider, which is the part a check
        // of just the nearest parent would miss.
        std::function<void(Entity&)> change;
    };
    const std::vector<Case> cases = {
        {"position",
         [](Entity& e) {
             // Takes the child from (0, -3) to (3, 0), where the zone waits.
             e.SetLocalPosition({3, 3, 0});
         }},
        {"rotation", [](Entity& e) { e.SetLocalRotation(90); }},  // swings the child from (0, -3) to (3, 0)
        {"scale",
         [](Entity& e) {
             e.SetLocalScale({1, 0.5f, 1});
         }},  // pulls the child up to (0, -1.5)
    };
    for (const Case& c : cases) {
        Journal seen;  // outlives the world
        World local;
        Entity& top = local.Create("top");
        Entity& middle = local.Create("middle", &top);
        Entity& child = local.Create("child", &middle);
        child.SetLocalPosition({0, -3, 0});
        child.Add<Body>();
        child.Add<BoxCollider>().size = {0.5f, 0.5f};
        Entity& zone = local.Create("zone");
        // Puts the zone where the change will bring the child: (0, -1.5) for the scale case and
        // (3, 0) for the others. The name is wrapped in a string_view because == on two char
        // pointers would compare addresses.
        zone.SetPosition(std::string_view(c.name) == "scale" ? Vec3{0, -1.5f, 0} : Vec3{3, 0, 0});
        zone.Add<BoxCollider>().isTrigger = true;
        zone.Add<TriggerLog>(seen, "zone");
        // Several quiet steps come first, so the collider's pose has been worked out and left
        // alone before the change has to be noticed.
        for (int i = 0; i < 3; ++i) local.RunFrame(0.02f);
        EXPECT_EQ(seen.Take(), Lines{}) << c.name;
        c.change(top);
        local.RunFrame(0.02f);
        // One line and not two, because the child carries no log.
        EXPECT_EQ(seen.Take(), Lines{"zone enter child"}) << c.name;
    }
}

TEST_F(PhysicsTest, NoContactChangesAtTimeScaleZero) {
    Zone("zone", {0, 0});
    Entity& mover = Mover("mover", {-3, 0});
    Step();
    world.SetTimeScale(0);
    mover.SetPosition({0, 0});
    // Ten frames of 1/60 s make about 0.167 s, enough for eight fixed steps at normal speed. At
    // time scale zero none runs, so the overlap goes unreported.
    for (int i = 0; i < 10; ++i) world.RunFrame(1.0f / 60);
    EXPECT_EQ(journal.Take(), Lines{});
    world.SetTimeScale(1);
    // Exactly one enter and no stays: the time that passed at scale zero was not saved up and is
    // not caught up on afterwards.
    Step();
    EXPECT_EQ(journal.Take(), Both("enter"));
    world.SetTimeScale(0);
    mover.SetPosition({3, 0});
    for (int i = 0; i < 10; ++i) world.RunFrame(1.0f / 60);
    EXPECT_EQ(journal.Take(), Lines{});
    world.SetTimeScale(1);
    Step();
    EXPECT_EQ(journal.Take(), Both("exit"));
}

TEST_F(PhysicsTest, PairsBetweenLayersThatDoNotCollideNeverCount) {
    Entity& zone = Zone("zone", {0, 0});
    Entity& mover = Mover("mover", {0, 0});
    zone.SetLayer(5);
    mover.SetLayer(3);
    // Set as (5, 3) and read back as (3, 5): the order of the two layers makes no difference.
    // Other combinations, such as 3 with itself, keep colliding.
    physics().SetLayersCollide(5, 3, false);
    EXPECT_FALSE(physics().LayersCollide(3, 5));
    EXPECT_TRUE(physics().LayersCollide(3, 3));
    Step();
    Step();
    EXPECT_EQ(journal.Take(), Lines{});

    physics().SetLayersCollide(3, 5, true);
    Step();
    EXPECT_EQ(journal.Take(), Both("enter"));
    // Moving to a layer that ignores the zone ends the contact.
    physics().SetLayersCollide(5, 7, false);
    mover.SetLayer(7);
    Step();
    EXPECT_EQ(journal.Take(), Both("exit"));
    // Layers 3 and 5 still collide, since only 5 with 7 was switched off, so moving back starts a
    // new contact.
    mover.SetLayer(3);
    Step();
    EXPECT_EQ(journal.Take(), Both("enter"));
    // Changing the layer rules also ends a contact that has already begun, at the next step and
    // without either object being touched.
    physics().SetLayersCollide(3, 5, false);
    Step();
    EXPECT_EQ(journal.Take(), Both("exit"));
}

TEST_F(PhysicsTest, LayersOutsideTheRangeAreRefused) {
    LogCapture cap;
    // Layers run from 0 to 31, so 32 is refused with a log message and the existing rules, such as
    // 0 with 31, stay as they were.
    physics().SetLayersCollide(0, 32, false);
    EXPECT_TRUE(cap.Contains("0..31"));
    EXPECT_TRUE(physics().LayersCollide(0, 31));
    EXPECT_FALSE(physics().LayersCollide(0, 32));
    // Bit 0 gives 0x00000001 and bit 31 gives 0x80000000; 40 and -1 are left out. Shifting a
    // 32-bit value by either would be undefined behaviour in C++.
    EXPECT_EQ(LayerMaskOf({0, 31, 40, -1}), 0x80000001u);
}

TEST_F(PhysicsTest, CallOrderFollowsCreationOrderOfTheColliders) {
    Mover("m1", {0, 0});
    Zone("z1", {0, 0});
    Mover("m2", {0, 0});
    Zone("z2", {0, 0});
    // The movers overlap each other too, but neither is a trigger, so m1 with m2 adds no lines.
    Step();
    // Pairs by (first collider, second collider) creation order; scenery pairs (z1, z2) never count.
    EXPECT_EQ(journal.Take(), (Lines{"m1 enter z1", "z1 enter m1", "m1 enter z2", "z2 enter m1",
                                     "z1 enter m2", "m2 enter z1", "m2 enter z2", "z2 enter m2"}));
}

TEST_F(PhysicsTest, PairsThatEnterLaterStayInCreationOrderAmongThoseAlreadyTouching) {
    Zone("z1", {0, 0});
    Entity& z2 = Zone("z2", {5, 0});
    Zone("z3", {0, 0});
    Mover("mover", {0, 0});
    Step();
    journal.Take();
    // The zone created second joins while the pairs of z1 and z3 already exist. In this step its
    // enter comes ahead of their stays.
    z2.SetPosition({0, 0});
    Step();
    EXPECT_EQ(journal.Take(), (Lines{"z2 enter mover", "mover enter z2", "z1 stay mover", "mover stay z1",
                                     "z3 stay mover", "mover stay z3"}));
    Step();
    // From the next step on, the z2 pair takes its place between z1 and z3. Appending new pairs at
    // the end of the list would report it last.
    EXPECT_EQ(journal.Take(), (Lines{"z1 stay mover", "mover stay z1", "z2 stay mover", "mover stay z2",
                                     "z3 stay mover", "mover stay z3"}));
}

TEST_F(PhysicsTest, ABodyAddedRemovedOrReparentedChangesWhatMovesAtTheNextStep) {
    Zone("zone", {0, 0});
    Entity& crate = world.Create("crate");
    crate.Add<BoxCollider>();
    crate.Add<TriggerLog>(journal, "crate");
    Entity& cart = world.Create("cart");
    Step();
    EXPECT_EQ(journal.Take(), Lines{});  // scenery
    // A Body on the crate itself turns it from scenery into something that moves, so an overlap
    // that was there all along now counts.
    Body& own = crate.Add<Body>();
    Step();
    EXPECT_EQ(journal.Take(), Both("enter", "zone", "crate"));
    // A disabled Body counts as no Body: the crate is scenery again and the contact ends.
    own.SetEnabled(false);
    Step();
    EXPECT_EQ(journal.Take(), Both("exit", "zone", "crate"));
    cart.Add<Body>();
    // The crate's own Body is still disabled, so the enter that follows can come only from the
    // cart's Body above it.
    crate.SetParent(&cart);
    Step();
    EXPECT_EQ(journal.Take(), Both("enter", "zone", "crate"));
    // Takes away the last Body above the crate while crate and cart both remain, so the exit comes
    // from the loss of movement alone.
    world.Destroy(cart.Get<Body>());
    Step();
    EXPECT_EQ(journal.Take(), Both("exit", "zone", "crate"));
}

// A step in which nothing moved or changed leaves Box2D alone, yet reports what still touches.
TEST_F(PhysicsTest, AStepWithNothingChangedSkipsTheSolverButStillReportsStays) {
    Entity& zone = Zone("zone", {0, 0});
    Entity& mover = Mover("mover", {0, 0});
    Step();
    ASSERT_EQ(journal.Take(), Both("enter"));
    // Baseline for the count of steps in which the solver ran. The three idle steps below have to
    // leave it unchanged while stays go on arriving.
    const uint64_t solved = physics().SolvedSteps();
    for (int i = 0; i < 3; ++i) {
        Step();
        EXPECT_EQ(journal.Take(), Both("stay"));
    }
    EXPECT_EQ(physics().SolvedSteps(), solved);

    struct Case {
        const char* name;
        std::function<void()> change;
        Lines expected;
    };
    // The cases run in order on the same two objects, and each builds on the state the one before
    // it left: "come back" needs "move away", and the last one makes the mover the trigger because
    // the zone has just stopped being one.
    const std::vector<Case> cases = {
        {"move away",
         [&] {
             mover.SetPosition({3, 0});
         },
         Both("exit")},
        {"come back",
         [&] {
             mover.SetPosition({0, 0});
         },
         Both("enter")},
        {"grow the zone",
         [&] {
             zone.Get<BoxCollider>()->size = {2, 2};
         },
         Both("stay")},
        {"neither a trigger", [&] { zone.Get<BoxCollider>()->SetTrigger(false); }, Both("exit")},
        {"a trigger again", [&] { mover.Get<CircleCollider>()->SetTrigger(true); }, Both("enter")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uint64_t before = physics().SolvedSteps();
        c.change();
        Step();
        EXPECT_EQ(journal.Take(), c.expected);
        // A change costs exactly one solved step. The second step has nothing new to work out, so
        // the count must not rise again.
        EXPECT_EQ(physics().SolvedSteps(), before + 1);
        Step();
        EXPECT_EQ(physics().SolvedSteps(), before + 1);
        // Drops the stays of that second step, which would otherwise turn up in the next case's
        // result.
        journal.Take();
    }
}

// ---------------------------------------------------------------- queries

class QueryTest : public PhysicsTest {
public:
    // With sorting left at 0 no SpriteRenderer is added, so such a box also tests objects without
    // a sorting order. The box is neither a trigger nor under a Body; queries find it all the
    // same.
    Collider& Box(const std::string& name, Vec2 at, int sorting = 0, Vec2 size = {1, 1}) {
        Entity& e = world.Create(name);
        e.SetPosition(at);
        if (sorting != 0) e.Add<SpriteRenderer>().sortingOrder = sorting;
        auto& box = e.Add<BoxCollider>();
        box.size = size;
        return box;
    }
    Collider& Circle(const std::string& name, Vec2 at, float radius) {
        Entity& e = world.Create(name);
        e.SetPosition(at);
        auto& c = e.Add<CircleCollider>();
        c.radius = radius;
        return c;
    }
    // Keeps the order of the result, because the tests check the ranking as well as the members.
    static std::vector<std::string> Names(const std::vector<Collider*>& found) {
        std::vector<std::string> out;
        for (Collider* c : found) out.push_back(c->Owner().Name());
        return out;
    }
};

TEST_F(QueryTest, TheChosenColliderHasTheHighestSortingOrderThenIsTheNewest) {
    Box("old5", {0, 0}, 5);
    Box("new5", {0.2f, 0}, 5);
    Box("newest1", {0, 0.2f}, 1);
    Box("plain", {0.1f, 0.1f});
    // Has the highest sorting order but lies out of reach, so winning by order requires being hit
    // first.
    Box("elsewhere", {5, 5}, 9);
    // new5 and old5 share order 5 and the newer one wins. newest1 is newer than both but ranks
    // below them, so the age counts only between equal orders.
    Collider* best = physics().OverlapCircle({0, 0}, 0.1f, kAllLayers);
    ASSERT_NE(best, nullptr);
    EXPECT_EQ(best->Owner().Name(), "new5");
    EXPECT_EQ(Names(physics().OverlapCircleAll({0, 0}, 0.1f)),
              (std::vector<std::string>{"new5", "old5", "newest1", "plain"}));
    EXPECT_EQ(physics().OverlapPoint({0.05f, 0.05f})->Owner().Name(), "new5");
    EXPECT_EQ(Names(physics().OverlapPointAll({0.05f, 0.05f})),
              (std::vector<std::string>{"new5", "old5", "newest1", "plain"}));
}

TEST_F(QueryTest, LayerMasksSelectTheLayersSearched) {
    Box("top", {0, 0}, 5).Owner().SetLayer(4);
    Box("below", {0, 0}, 1).Owner().SetLayer(2);
    // The top box has the higher order but sits on layer 4, outside the mask, so it must not hide
    // the one below.
    EXPECT_EQ(physics().OverlapPoint({0, 0}, LayerMaskOf({2, 3}))->Owner().Name(), "below");
    EXPECT_EQ(physics().OverlapCircle({0, 0}, 0.1f, LayerMaskOf({4}))->Owner().Name(), "top");
    EXPECT_EQ(physics().OverlapPoint({0, 0}, LayerMaskOf({7})), nullptr);
    // A mask of zero selects no layer at all and gives an empty result; it does not mean "search
    // everything".
    EXPECT_EQ(physics().OverlapCircleAll({0, 0}, 0.1f, 0).size(), 0u);
}

TEST_F(QueryTest, BoxesCarryASkinInCircleTestsButNotInPointTests) {
    Box("box", {0, 0});              // edges at x = +-0.5
    Circle("round", {10, 0}, 0.5f);  // edge at x = 10.5
    // With radius 0.1, a centre at 0.605 leaves 5 mm to the box edge at 0.5 and still hits, while
    // 0.62 leaves 2 cm and misses. The same 5 mm beside the round collider misses, so the extra
    // margin belongs to boxes alone.
    struct Case {
        const char* name;
        bool point;
        Vec2 at;
        float radius;
        const char* expected;  // null: nothing found
    };
    const std::vector<Case> cases = {
        {"circle 5 mm off a box edge", false, {0.605f, 0}, 0.1f, "box"},
        {"circle 2 cm off a box edge", false, {0.62f, 0}, 0.1f, nullptr},
        {"point just inside a box", true, {0.495f, 0}, 0, "box"},
        {"point 5 mm outside a box", true, {0.505f, 0}, 0, nullptr},
        {"circle 5 mm off a circle", false, {10.605f, 0}, 0.1f, nullptr},
        {"circle overlapping a circle", false, {10.59f, 0}, 0.1f, "round"},
        {"point inside a circle", true, {10.49f, 0}, 0, "round"},
    };
    for (const Case& c : cases) {
        // The radius column has no effect on point cases, which go through OverlapPoint.
        Collider* found = c.point ? physics().OverlapPoint(c.at) : physics().OverlapCircle(c.at, c.radius);
        if (c.expected) {
            ASSERT_NE(found, nullptr) << c.name;
            EXPECT_EQ(found->Owner().Name(), c.expected) << c.name;
        } else {
            EXPECT_EQ(found, nullptr) << c.name;
        }
    }
}

TEST_F(QueryTest, ShapesFollowTheCurrentPoseRotationAndScale) {
    struct Case {
        const char* name;
        std::function<Collider&(QueryTest&)> make;
        // Two points that tell the right shape from the wrong one: the first must hit the
        // collider, the second must hit nothing.
        Vec2 inside, outside;
    };
    const std::vector<Case> cases = {
        {"rotated box",
         [](QueryTest& t) -> Collider& {
             // A box 2 wide and 0.2 high. Turned by 90 degrees it reaches 1 up and 0.1 sideways,
             // so the two test points swap their results compared with the unturned box.
             Collider& c = t.Box("s", {0, 0}, 0, {2, 0.2f});
             c.Owner().SetRotation(90);
             return c;
         },
         {0, 0.9f},
         {0.9f, 0}},
        {"scaled box",
         [](QueryTest& t) -> Collider& {
             // Half the width becomes 0.5 * 3 = 1.5, so 1.4 is inside. The height keeps its half
             // of 0.5, so 0.6 above is outside.
             Collider& c = t.Box("s", {0, 0});
             c.Owner().SetLocalScale({3, 1, 1});
             return c;
         },
         {1.4f, 0},
         {0, 0.6f}},
        {"circle scales by the larger axis",
         [](QueryTest& t) -> Collider& {
             Collider& c = t.Circle("s", {0, 0}, 0.5f);
             // The larger axis is chosen by size without its sign: |-3| beats 1, and the radius
             // becomes 0.5 * 3 = 1.5, between the test points at 1.4 and 1.6.
             c.Owner().SetLocalScale({1, -3, 1});
             return c;
         },
         {1.4f, 0},
         {1.6f, 0}},
        {"offset scales with the object",
         [](QueryTest& t) -> Collider& {
             Collider& c = t.Box("s", {0, 0});
             // The offset doubles along with the box, giving a centre at (2, 0) and a span from 1
             // to 3, so the object's own position lies outside its collider.
             c.offset = {1, 0};
             c.Owner().SetLocalScale({2, 2, 1});
             return c;
         },
         {2, 0},
         {0, 0}},
        {"child of a rotated, moved parent",
         [](QueryTest& t) -> Collider& {
             Entity& parent = t.world.Create("parent");
             Collider& c = t.Box("s", {0, 0});
             c.Owner().SetParent(&parent, false);
             // The parent's 90 degree turn carries the local (1, 0) to (0, 1), and its position
             // adds (5, 0), giving (5, 1). The outside point (6, 0) is where the child would be if
             // the turn were ignored.
             c.Owner().SetLocalPosition({1, 0, 0});
             parent.SetPosition({5, 0});
             parent.SetRotation(90);
             return c;
         },
         {5, 1},
         {6, 0}},
        {"moved after the last step",
         [](QueryTest& t) -> Collider& {
             Collider& c = t.Box("s", {0, 0});
             t.Step();
             // Moved with no step afterwards, so the query has to work from the current transform
             // and not from the pose of the last step.
             c.Owner().SetPosition({-4, 0});
             return c;
         },
         {-4, 0},
         {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (Entity* root : world.Roots()) world.Destroy(root);
        NoStep();
        Collider& made = c.make(*this);
        // Comparing addresses, not names, also rules out a collider left over from the previous
        // case.
        EXPECT_EQ(physics().OverlapPoint(c.inside), &made);
        EXPECT_EQ(physics().OverlapPoint(c.outside), nullptr);
        EXPECT_EQ(physics().OverlapCircle(c.inside, 0.01f), &made);
    }
}

TEST_F(QueryTest, InactiveOrDisabledCollidersAreNeverFound) {
    Collider& box = Box("box", {0, 0});
    Entity& parent = world.Create("parent");
    box.Owner().SetParent(&parent);
    struct Case {
        const char* name;
        std::function<void(bool on)> set;
    };
    const std::vector<Case> cases = {
        {"object", [&](bool on) { box.Owner().SetActive(on); }},
        {"parent", [&](bool on) { parent.SetActive(on); }},
        {"collider", [&](bool on) { box.SetEnabled(on); }},
    };
    for (const Case& c : cases) {
        // No step runs between the switch and the query, so the state has to be honoured at once.
        // Switching back on afterwards readies the box for the next case.
        c.set(false);
        EXPECT_EQ(physics().OverlapPoint({0, 0}), nullptr) << c.name;
        EXPECT_TRUE(physics().OverlapCircleAll({0, 0}, 1).empty()) << c.name;
        c.set(true);
        EXPECT_EQ(physics().OverlapPoint({0, 0}), &box) << c.name;
    }
}

// ---------------------------------------------------------------- world taps

TEST_F(QueryTest, TheTapPickerChoosesTheTopmostTappableObject) {
    Collider& low = Box("low", {0, 0}, 1);
    low.Owner().Add<Tappable>();
    Box("cover", {0, 0}, 5);  // on top, but nothing to tap
    Collider& newer = Box("newer", {0.3f, 0}, 1);
    auto& newerTap = newer.Owner().Add<Tappable>();
    Collider& high = Box("high", {3, 0}, 0);
    high.Owner().Add<Tappable>();

    // low, cover and newer all contain x = 0.1. The cover has no tap handler and is skipped
    // despite its order of 5, and newer beats low because they share order 1 and it was made
    // later.
    EXPECT_EQ(physics().PickTappable({0.1f, 0}), newer.Owner().Id());
    // The newer box starts at 0.3 - 0.5 = -0.2, so at x = -0.4 only low and the cover are left.
    EXPECT_EQ(physics().PickTappable({-0.4f, 0}), low.Owner().Id());
    EXPECT_TRUE(physics().PickTappable({10, 10}).IsNull());
    // A disabled handler no longer makes its object tappable, so the choice falls through to low
    // while the newer box itself is still there.
    newerTap.SetEnabled(false);
    EXPECT_EQ(physics().PickTappable({0.1f, 0}), low.Owner().Id());
    newerTap.SetEnabled(true);

    // The same choice through the input service's routing (no camera: screen points are world points).
    Input& input = world.Use<Input>();
    EXPECT_EQ(input.Pick({0.1f, 0}), newer.Owner().Id());
    input.FeedPointerDown({0.1f, 0});
    input.FeedPointerUp({0.1f, 0});
    // The press and the release were fed in between frames; running one frame delivers them as a
    // single tap, to the chosen object and not to the one beneath.
    NoStep();
    EXPECT_EQ(newerTap.taps, 1);
    EXPECT_EQ(low.Owner().Get<Tappable>()->taps, 0);
}

}  // namespace
