// The frame contract, lifetimes and queries of the world.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/world.hpp"

using namespace engine;

namespace {

// One frame at this length is shorter than the 0.02 s fixed step, so a first frame of kFrame runs
// no step and the second brings the total to about 0.033 s, enough for one.
constexpr float kFrame = 1.0f / 60.0f;

// Records every lifecycle call into a shared journal as "<name>.<call>".
struct Journal {
    std::vector<std::string> lines;
    // Hands over the lines and leaves the journal empty, so each expectation sees just the calls
    // made since the previous Take.
    std::vector<std::string> Take() { return std::exchange(lines, {}); }
};

// The journal is held by raw pointer and is written to even from OnDestroy, so a test declares its
// Journal before its World. A default-constructed recorder has no journal and stays silent.
class Recorder : public Component {
public:
    Recorder() = default;
    Recorder(Journal& j, std::string l) : journal(&j), label(std::move(l)) {}
    Journal* journal = nullptr;
    std::string label;
    // Off by default so that step calls don't depend on how many kFrame frames a test happens to
    // run: a second such frame would otherwise put a "step" line between "start" and "frame".
    bool fixedSteps = false;
    void Note(const std::string& call) {
        if (journal) journal->lines.push_back(label + "." + call);
    }
    void OnCreate() override { Note("create"); }
    void OnEnable() override { Note("enable"); }
    void OnStart() override { Note("start"); }
    void OnFrame() override { Note("frame"); }
    void OnFixedStep() override {
        if (fixedSteps) Note("step");
    }
    void OnDisable() override { Note("disable"); }
    void OnDestroy() override { Note("destroy"); }
};

// On an active object outside a scene or template build, the create and enable calls are already
// in the journal when this returns. Fields set through the returned reference are therefore in
// time for the start call, not for the creation call.
Recorder& AddRecorder(Entity& e, Journal& j, std::string label) {
    return e.Add<Recorder>(j, std::move(label));
}

}  // namespace

// ---------------------------------------------------------------- frame order

TEST(FrameContract, CreationThenStartThenStepsThenUpdatesInCreationOrder) {
    Journal j;  // outlives the world: destruction calls write to it
    World w;
    w.AddScene("Main", [&](World& world) {
        AddRecorder(world.Create("a"), j, "a").fixedSteps = true;
        AddRecorder(world.Create("b"), j, "b").fixedSteps = true;
    });
    w.LoadSceneNow("Main");
    // Each object is enabled right after its own creation call; the world does not create
    // everything first and enable afterwards.
    EXPECT_EQ(j.Take(), (std::vector<std::string>{"a.create", "a.enable", "b.create", "b.enable"}));
    // Exactly one fixed step long, so each recorder notes one step, between its start and its
    // frame call.
    w.RunFrame(0.02f);
    EXPECT_EQ(j.Take(),
              (std::vector<std::string>{"a.start", "b.start", "a.step", "b.step", "a.frame", "b.frame"}));
    w.RunFrame(0.01f);  // not enough for a fixed step
    EXPECT_EQ(j.Take(), (std::vector<std::string>{"a.frame", "b.frame"}));
}

TEST(FrameContract, FixedStepsFollowScaledTime) {
    Journal j;
    World w;
    Entity& e = w.Create("a");
    AddRecorder(e, j, "a").fixedSteps = true;
    // Throws away whatever was noted before, runs the frames, then counts the step lines among the
    // new ones; the comparison adds 1 for each match.
    auto countSteps = [&](int frames, float dt) {
        j.Take();
        for (int i = 0; i < frames; ++i) w.RunFrame(dt);
        int n = 0;
        for (auto& l : j.Take()) n += l == "a.step";
        return n;
    };
    // A frame of zero length gets the start call out of the way without adding time, so the counts
    // below begin with nothing left over towards a step.
    w.RunFrame(0);                        // start
    EXPECT_EQ(countSteps(6, kFrame), 5);  // 0.1 s holds five 0.02 s steps
    // At scale 0 a whole second of frames adds nothing to the time that fixed steps are taken
    // from.
    w.SetTimeScale(0);
    EXPECT_EQ(countSteps(60, kFrame), 0);
    w.SetTimeScale(2);
    // Three frames of 1/60 s at scale 2 make 0.1 s, which is five steps of 0.02 s.
    EXPECT_EQ(countSteps(3, kFrame), 5);  // 0.1 s of scaled time
    w.SetTimeScale(1);
    // 1/3 s divided by 0.02 s is 16.67, so 16 whole steps run. Without the cap a ten second stall
    // would ask for 500 steps in one frame.
    EXPECT_EQ(countSteps(1, 10.0f), 16);  // frame time capped at 1/3 s
}

TEST(FrameContract, ClockScalesAndCaps) {
    World w;
    w.SetTimeScale(0.5f);
    w.RunFrame(0.1f);
    EXPECT_FLOAT_EQ(w.Time().delta, 0.05f);
    EXPECT_FLOAT_EQ(w.Time().unscaledDelta, 0.1f);
    w.RunFrame(5.0f);
    // The cap shows in the unscaled delta too, so it applies to the real frame time before the
    // scale does.
    EXPECT_FLOAT_EQ(w.Time().unscaledDelta, 1.0f / 3.0f);
    // The first frame added 0.1 * 0.5 = 0.05 s, the capped one 1/3 * 0.5 = 1/6 s.
    EXPECT_NEAR(w.Time().time, 0.05 + 1.0 / 6.0, 1e-6);
    w.SetTimeScale(-1);  // refused
    EXPECT_FLOAT_EQ(w.Time().timeScale, 0.5f);
}

// A start call that sets the time scale decides the clocks of its own frame.
TEST(FrameContract, ATimeScaleSetByAStartCallCountsInThatFrame) {
    struct ScaleOnStart : Component {
        float scale = 1;
        // No case expects a negative delta, so a start call that never ran shows up as a mismatch.
        float deltaAtStart = -1;
        void OnStart() override {
            deltaAtStart = TheWorld().Time().delta;
            TheWorld().SetTimeScale(scale);
        }
    };
    struct FrameReader : Component {
        int steps = 0;
        std::vector<float> deltas;
        void OnFixedStep() override { ++steps; }
        void OnFrame() override { deltas.push_back(TheWorld().Time().delta); }
    };
    // A world at scaleBefore runs one frame of kDt in which a start call sets scaleSet; frameDelta
    // and steps are what that same frame must then give to the fixed-step and frame passes.
    struct Case {
        float scaleBefore, scaleSet;
        float frameDelta;
        int steps;  // 0.02 s each
    };
    constexpr float kDt = 0.05f;
    // The 0.05 s frame holds two whole steps at scale 1 and, as 0.1 s, five at scale 2. The first
    // case pauses the world from a start call, and the third wakes a paused one; both must take
    // effect at once.
    for (const Case& c : {Case{1, 0, 0, 0}, Case{1, 1, kDt, 2}, Case{0, 1, kDt, 2}, Case{1, 2, 2 * kDt, 5}}) {
        SCOPED_TRACE(testing::Message() << c.scaleBefore << " -> " << c.scaleSet);
        World w;
        auto& early = w.Create("early").Add<FrameReader>();
        // The zero-length frame leaves `early` started while `late` is not, so the measured frame
        // covers a component on each side of the scale change. It adds no fixed step, which is why
        // early.steps needs no reset.
        w.RunFrame(0);  // `early` has started
        w.SetTimeScale(c.scaleBefore);
        const double unscaledBefore = w.Time().unscaledTime;
        auto& starter = w.Create("starter").Add<ScaleOnStart>();
        // Setting the field after Add is early enough, since the start call waits for the next
        // RunFrame.
        starter.scale = c.scaleSet;
        auto& late = w.Create("late").Add<FrameReader>();  // starts after the scale was set
        // Drops the zero delta recorded by the warm-up frame, leaving room for exactly one entry
        // from the measured frame.
        early.deltas.clear();

        w.RunFrame(kDt);
        // Inside the start calls the frame reads as the scale in force when they began makes it.
        EXPECT_FLOAT_EQ(starter.deltaAtStart, kDt * c.scaleBefore);
        EXPECT_EQ(early.deltas, std::vector<float>{c.frameDelta});
        EXPECT_EQ(late.deltas, std::vector<float>{c.frameDelta});
        EXPECT_EQ(early.steps, c.steps);
        // The warm-up frame added no time, so the scaled clock holds this one frame alone.
        EXPECT_NEAR(w.Time().time, c.frameDelta, 1e-6);
        EXPECT_FLOAT_EQ(w.Time().delta, c.frameDelta);
        // The unscaled clock moves by the real frame time whatever the scale was before or became.
        EXPECT_NEAR(w.Time().unscaledTime - unscaledBefore, kDt, 1e-6);
        EXPECT_FLOAT_EQ(w.Time().unscaledDelta, kDt);
    }
}

// A scale set later in the frame waits for the next frame: the frame keeps one delta.
TEST(FrameContract, ATimeScaleSetDuringTheFramePassCountsFromTheNextFrame) {
    struct Stopper : Component {
        void OnFrame() override { TheWorld().SetTimeScale(0); }
    };
    struct FrameReader : Component {
        std::vector<float> deltas;
        void OnFrame() override { deltas.push_back(TheWorld().Time().delta); }
    };
    World w;
    // Created before the reader, so its frame call runs first. The reader still gets the full
    // delta in that frame, which shows that the change was held back and not merely made too late
    // to be seen.
    w.Create("stopper").Add<Stopper>();
    auto& reader = w.Create("reader").Add<FrameReader>();
    w.RunFrame(kFrame);
    w.RunFrame(kFrame);
    // The first frame keeps its delta although the scale is already 0 when the reader runs; the
    // second is the first one to use the new scale.
    EXPECT_EQ(reader.deltas, (std::vector<float>{kFrame, 0}));
    EXPECT_NEAR(w.Time().time, kFrame, 1e-6);
}

TEST(FrameContract, InstantiatedObjectsStartInALaterFrame) {
    Journal j;
    World w;
    w.AddTemplate("Box", [&](World&, Entity& root) { AddRecorder(root, j, "box"); });
    // A struct local to a function can't use that function's local variables, so the world and the
    // journal are passed in as pointers after Add.
    struct Spawner : Component {
        World* w = nullptr;
        Journal* j = nullptr;
        bool done = false;
        void OnFrame() override {
            // Spawns once only. A second box in the second frame would add its own create and
            // enable lines to the expected journal.
            if (done) return;
            done = true;
            Entity& e = w->Instantiate("Box");
            j->lines.push_back("spawned " + e.Name());
        }
    };
    auto& s = w.Create("spawner").Add<Spawner>();
    s.w = &w;
    s.j = &j;
    w.RunFrame(kFrame);
    // The creation and enable calls run inside Instantiate, before it returns, so the spawner's
    // own line comes last. The box gets neither start nor frame call here, since it appeared
    // during the frame pass.
    EXPECT_EQ(j.Take(), (std::vector<std::string>{"box.create", "box.enable", "spawned Box(Clone)"}));
    w.RunFrame(kFrame);
    EXPECT_EQ(j.Take(), (std::vector<std::string>{"box.start", "box.frame"}));
}

TEST(FrameContract, TemplateFieldsAreInPlaceForTheCreationCall) {
    World w;
    struct Probe : Component {
        int value = 0;
        // Three outcomes can be told apart: -1 if the creation call never ran, 0 if it ran before
        // the template set the field, 7 if it ran after.
        int seenAtCreate = -1;
        std::string childAtCreate;
        void OnCreate() override {
            seenAtCreate = value;
            if (auto* c = Owner().Child("Part")) childAtCreate = c->Name();
        }
    };
    w.AddTemplate("Thing", [](World& world, Entity& root) {
        // The value is assigned after Add has returned, and the child is made later still. Both
        // can be seen in OnCreate only because the creation calls wait until the template function
        // has finished.
        root.Add<Probe>().value = 7;
        world.Create("Part", &root);
    });
    Entity& e = w.Instantiate("Thing", Vec3{3, 4, 0}, 90);
    auto* p = e.Get<Probe>();
    EXPECT_EQ(p->seenAtCreate, 7);
    EXPECT_EQ(p->childAtCreate, "Part");
    EXPECT_EQ(e.Position(), (Vec3{3, 4, 0}));
    EXPECT_FLOAT_EQ(e.Rotation(), 90);
    // An unknown template name throws to the caller, as there is no object to return a reference
    // to.
    EXPECT_THROW(w.Instantiate("Nope"), SceneError);
}

TEST(FrameContract, InactiveObjectIsCreatedOnFirstActivation) {
    Journal j;
    World w;
    Entity& e = w.Create("e");
    // Must come before AddRecorder: on an active object the creation call would already have run
    // inside Add.
    e.SetActive(false);
    AddRecorder(e, j, "r");
    w.RunFrame(kFrame);
    EXPECT_TRUE(j.Take().empty());
    e.SetActive(true);
    // Both calls happen within SetActive, without waiting for a frame. The start call still
    // belongs to the next frame.
    EXPECT_EQ(j.Take(), (std::vector<std::string>{"r.create", "r.enable"}));
    w.RunFrame(kFrame);
    EXPECT_EQ(j.Take(), (std::vector<std::string>{"r.start", "r.frame"}));
    e.SetActive(false);
    // Deactivation disables but does not destroy; the component stays and its creation call is not
    // undone.
    EXPECT_EQ(j.Take(), (std::vector<std::string>{"r.disable"}));
    w.RunFrame(kFrame);
    EXPECT_TRUE(j.Take().empty());
}

TEST(FrameContract, ObjectDestroyedInItsCreationCallNeverStarts) {
    Journal j;
    World w;
    // Inherits the constructors so that it can be added like a Recorder, and calls the base
    // OnCreate first so that the creation still reaches the journal before the object asks for its
    // own destruction.
    struct SelfDestruct : Recorder {
        using Recorder::Recorder;
        void OnCreate() override {
            Recorder::OnCreate();
            TheWorld().Destroy(&Owner());
        }
    };
    // The creation call, and with it the Destroy, runs inside this Add. The returned reference is
    // still valid because removal waits for the end of the frame.
    auto& s = w.Create("s").Add<SelfDestruct>(j, "s");
    Ref<SelfDestruct> ref(s);
    w.RunFrame(kFrame);
    // No enable, and so no matching disable; the destroy call comes because the creation call did
    // run.
    EXPECT_EQ(j.Take(), (std::vector<std::string>{"s.create", "s.destroy"}));
    EXPECT_FALSE(ref);
}

TEST(FrameContract, ExceptionInOneUpdateIsLoggedAndOthersRun) {
    Journal j;
    World w;
    LogCapture log;
    struct Thrower : Component {
        void OnFrame() override { throw std::runtime_error("boom"); }
    };
    // Created first, so it throws before the good component has had its turn in the frame pass.
    w.Create("bad").Add<Thrower>();
    AddRecorder(w.Create("good"), j, "good");
    w.RunFrame(kFrame);
    EXPECT_TRUE(log.Contains("Thrower on 'bad': boom"));
    // Nothing was taken from the journal before the frame, so the calls made during Add are listed
    // too.
    EXPECT_EQ(j.Take(), (std::vector<std::string>{"good.create", "good.enable", "good.start", "good.frame"}));
}

TEST(FrameContract, MissingReferenceUseIsLoggedNotACrash) {
    World w;
    LogCapture log;
    struct User : Component {
        Ref<Entity> target;
        // In the first frame the target is marked for destruction but still resolves, so the
        // rename works. In the second it is gone, and using the reference ends as a log entry
        // while the frame runs to its end.
        void OnFrame() override { target->SetName("x"); }
    };
    Entity& t = w.Create("t");
    auto& u = w.Create("u").Add<User>();
    u.target = &t;
    w.Destroy(&t);
    w.RunFrame(kFrame);  // t is gone at the end of this frame
    w.RunFrame(kFrame);
    EXPECT_TRUE(log.Contains("destroyed or missing object"));
}

// ---------------------------------------------------------------- destruction and references

TEST(Lifetime, ReferencesTurnMissingAtTheEndOfTheFrame) {
    Journal j;
    World w;
    Entity& parent = w.Create("parent");
    Entity& child = w.Create("child", &parent);
    AddRecorder(child, j, "child");
    Ref<Entity> p(parent), c(child);
    // A reference to a component is tracked like one to an entity, and it goes missing when the
    // component's object does.
    Ref<Recorder> rc(child.Get<Recorder>());
    w.RunFrame(kFrame);
    j.Take();
    w.Destroy(&parent);
    w.Destroy(&parent);  // twice is harmless
    EXPECT_TRUE(p && c && rc);
    // Marking the parent marks the whole subtree at once, although everything in it still resolves
    // until the frame ends.
    EXPECT_TRUE(parent.PendingDestroy() && child.PendingDestroy());
    w.RunFrame(kFrame);
    EXPECT_FALSE(p);
    EXPECT_FALSE(c);  // children go with their parent
    EXPECT_FALSE(rc);
    // One disable and one destroy despite the two requests, and no "child.frame": an object
    // waiting for destruction is left out of the frame pass.
    EXPECT_EQ(j.Take(), (std::vector<std::string>{"child.disable", "child.destroy"}));
    EXPECT_EQ(w.EntityCount(), 0u);
}

TEST(Lifetime, DelayedDestructionRunsOnScaledTime) {
    World w;
    Entity& e = w.Create("e");
    Ref<Entity> ref(e);
    w.DestroyAfter(&e, 0.5f);
    w.SetTimeScale(0);
    // Sixty frames are a full second of real time, twice the delay, but none of it counts at scale
    // 0.
    for (int i = 0; i < 60; ++i) w.RunFrame(kFrame);
    EXPECT_TRUE(ref);
    w.SetTimeScale(1);
    // 29 frames make about 0.483 s, just short of the 0.5 s delay.
    for (int i = 0; i < 29; ++i) w.RunFrame(kFrame);
    EXPECT_TRUE(ref);
    w.RunFrame(kFrame);
    // The 30th frame lands on 0.5 s only up to float rounding, so a 31st makes sure the delay has
    // passed.
    w.RunFrame(kFrame);
    EXPECT_FALSE(ref);
}

TEST(Lifetime, DestroyingAComponentLeavesItsObject) {
    Journal j;
    World w;
    Entity& e = w.Create("e");
    auto& r = AddRecorder(e, j, "r");
    Ref<Recorder> ref(r);
    // Given a component instead of an entity, Destroy removes that component alone. The entity
    // remains and can still be found by name.
    w.Destroy(&r);
    w.RunFrame(kFrame);
    EXPECT_FALSE(ref);
    EXPECT_EQ(e.Get<Recorder>(), nullptr);
    EXPECT_EQ(w.FindByName("e"), &e);
}

TEST(Lifetime, HandlesFromAnEarlierWorldNeverResolve) {
    // Kept outside the inner block so that it outlives the world that issued it.
    Handle old;
    {
        World w;
        old = w.Create("e").Id();
    }
    World w2;
    Entity& fresh = w2.Create("f");
    // Guards the check that follows: it only means something if the new object sits at the index
    // the old handle names, so that the index alone can't tell the two apart.
    EXPECT_EQ(fresh.Id().index, old.index);
    EXPECT_EQ(w2.Resolve(old), nullptr);
}

// ---------------------------------------------------------------- scenes

TEST(Scenes, LoadHappensAtTheEndOfTheFrameAndKeepsKeptObjects) {
    Journal j;
    World w;
    w.AddScene("Menu", [&](World& world) { AddRecorder(world.Create("menuThing"), j, "menu"); });
    w.AddScene("Game", [&](World& world) { AddRecorder(world.Create("gameThing"), j, "game"); });
    // Indices follow the order of the AddScene calls, starting at 0; -1 stands for a name that was
    // not added.
    EXPECT_EQ(w.SceneIndex("Game"), 1);
    EXPECT_EQ(w.SceneIndex("Missing"), -1);
    w.LoadSceneNow("Menu");
    Entity& keeper = w.Create("keeper");
    keeper.KeepAcrossLoads();
    w.RunFrame(kFrame);
    j.Take();
    struct Loader : Component {
        void OnFrame() override { TheWorld().LoadScene("Game"); }
    };
    w.FindByName("menuThing")->Add<Loader>();  // created now; starts, asks and loads in the next frame
    EXPECT_EQ(w.ActiveSceneName(), "Menu");
    w.RunFrame(kFrame);
    // The frame pass is completed first, then the old scene is taken down, and only then is the
    // new one built. There is no "game.start" because start calls belong to the following frame.
    EXPECT_EQ(j.Take(), (std::vector<std::string>{"menu.frame", "menu.disable", "menu.destroy", "game.create",
                                                  "game.enable"}));
    EXPECT_EQ(w.ActiveSceneName(), "Game");
    EXPECT_EQ(w.ActiveSceneIndex(), 1);
    EXPECT_EQ(w.FindByName("menuThing"), nullptr);
    // The same address as before the load: the kept object is carried over, not copied or built
    // again.
    EXPECT_EQ(w.FindByName("keeper"), &keeper);
}

TEST(Scenes, UnknownSceneIsAnErrorAndNothingLoads) {
    World w;
    LogCapture log;
    w.AddScene("Only", [](World&) {});
    w.LoadSceneNow("Only");
    // Neither request throws; by name or by index, a scene that was not added ends as a log entry.
    // With one scene added, 0 is the only valid index.
    w.LoadScene("Other");
    w.LoadScene(5);
    w.RunFrame(kFrame);
    EXPECT_EQ(w.ActiveSceneName(), "Only");
    EXPECT_TRUE(log.Contains("'Other' is not in the build list"));
    EXPECT_TRUE(log.Contains("index 5"));
}

TEST(Scenes, TimeScaleSurvivesALoad) {
    World w;
    w.AddScene("A", [](World&) {});
    w.LoadSceneNow("A");
    w.SetTimeScale(0);
    // The scale belongs to the world and not to a scene, so even loading the same scene again
    // leaves a paused world paused.
    w.LoadScene("A");
    w.RunFrame(kFrame);
    EXPECT_FLOAT_EQ(w.Time().timeScale, 0);
}

TEST(Scenes, MissingRequiredWiringNamesSceneObjectAndField) {
    World w;
    LogCapture log;
    struct Needy : Component {
        Ref<Entity> target;
        // Names the reference the component can't work without. The world adds the scene and
        // object names to the message, so the component supplies just the field name.
        void CheckWiring(WiringCheck& check) const override { check.NeedRef(target, "target"); }
    };
    w.AddScene("Game", [](World& world) { world.Create("Holder").Add<Needy>(); });
    w.LoadSceneNow("Game");
    // Stops the test here if the list is empty, because the next line reads its first entry.
    ASSERT_EQ(w.SceneErrors().size(), 1u);
    EXPECT_EQ(w.SceneErrors()[0], "scene 'Game', object 'Holder': field 'target' is not set");
    EXPECT_TRUE(log.Has("scene 'Game', object 'Holder': field 'target' is not set"));
}

TEST(Scenes, ALoadThatFailsItsCheckLeavesTheCurrentSceneUntouched) {
    Journal j;  // outlives the world, which writes into it as it goes
    World w;
    LogCapture log;
    w.AddScene("Menu", [&](World& world) { AddRecorder(world.Create("menuThing"), j, "menu"); });
    // The third argument is a check that runs before the current scene is touched. It throws here,
    // so the build function in front of it is never reached and no "game" line appears.
    w.AddScene(
        "Game", [&](World& world) { AddRecorder(world.Create("gameThing"), j, "game"); },
        [](World&) { throw SceneError("data/products.json: entry 2: field 'price' is missing"); });
    w.LoadSceneNow("Menu");
    w.RunFrame(kFrame);
    j.Take();
    w.LoadScene("Game");
    w.RunFrame(kFrame);
    EXPECT_EQ(w.ActiveSceneName(), "Menu");
    EXPECT_EQ(j.Take(), (std::vector<std::string>{"menu.frame"}));  // no disable, no destroy
    ASSERT_TRUE(w.LastRefusal().has_value());
    EXPECT_EQ(w.LastRefusal()->scene, "Game");
    EXPECT_NE(w.LastRefusal()->error.find("field 'price'"), std::string::npos);
    EXPECT_TRUE(log.Contains("scene 'Game' was not loaded, 'Menu' stays"));
    // The same failure comes back in two ways: the deferred LoadScene records it in LastRefusal
    // and logs it, while LoadSceneNow throws it to its caller.
    EXPECT_THROW(w.LoadSceneNow("Game"), SceneError);
}

TEST(Scenes, ASceneThatFailsToBuildIsTakenDownAndThePreviousOneBuiltAgain) {
    World w;
    LogCapture log;
    w.AddScene("Menu", [](World& world) { world.Create("menuThing"); });
    // This scene has no check function, so the failure only shows while it is being built, after
    // one object already exists. That object has to go again before Menu is rebuilt.
    w.AddScene("Game", [](World& world) {
        world.Create("halfOfTheGame");
        throw SceneError("the second half is missing");
    });
    w.LoadSceneNow("Menu");
    w.RunFrame(kFrame);
    w.LoadScene("Game");
    w.RunFrame(kFrame);
    EXPECT_EQ(w.ActiveSceneName(), "Menu");
    EXPECT_NE(w.FindByName("menuThing"), nullptr);
    EXPECT_EQ(w.FindByName("halfOfTheGame"), nullptr);
    // A refused load is reported through LastRefusal; SceneErrors describes the scene that is now
    // active, and Menu has none.
    EXPECT_TRUE(w.SceneErrors().empty());
    ASSERT_TRUE(w.LastRefusal().has_value());
    EXPECT_NE(w.LastRefusal()->error.find("the second half is missing"), std::string::npos);
    EXPECT_TRUE(log.Contains("scene 'Game' could not be built; back to 'Menu'"));
}

// ---------------------------------------------------------------- queries

TEST(Queries, FindInCreationOrderWithAndWithoutInactive) {
    World w;
    struct Marker : Component {
        int n = 0;
    };
    w.Create("one").Add<Marker>().n = 1;
    Entity& two = w.Create("two");
    two.Add<Marker>().n = 2;
    two.SetTag("Item");
    Entity& three = w.Create("three");
    three.Add<Marker>().n = 3;
    three.SetActive(false);
    three.SetTag("Item");
    EXPECT_EQ(w.FindFirst<Marker>()->n, 1);
    // The third marker sits on an inactive object, so it counts only when inactive ones are asked
    // for.
    EXPECT_EQ(w.FindAll<Marker>().size(), 2u);
    EXPECT_EQ(w.FindAll<Marker>(true).size(), 3u);
    EXPECT_EQ(w.FindByName("three"), nullptr);  // inactive
    EXPECT_EQ(w.FindWithTag("Item"), &two);
    EXPECT_EQ(w.FindAllWithTag("Item").size(), 1u);
    // The parent is inactive, so the kid is inactive in the hierarchy from the start, yet Child
    // and Children still list it.
    Entity& kid = w.Create("kid", &three);
    EXPECT_EQ(three.Child("kid"), &kid);  // children are found active or not
    EXPECT_EQ(three.Children(), (std::vector<Entity*>{&kid}));
}

namespace {

struct Shape : Component {
    int n = 0;
};
struct Round : Shape {};
struct Square : Shape {};
// A second base beside Component, as tap handlers are.
struct Tagged {
    // Gives Tagged a virtual function, without which the dynamic_cast from Tagged* in Numbers
    // would not compile.
    virtual ~Tagged() = default;
};
struct TaggedRound : Round, Tagged {};

// For Tagged the cast goes sideways to the Shape base of the same object, as the two are unrelated
// types. The result is used unchecked, so T may only match components that are also Shapes.
template <class T>
std::vector<int> Numbers(const World& w, bool includeInactive = false) {
    std::vector<int> out;
    for (T* t : w.FindAll<T>(includeInactive)) out.push_back(dynamic_cast<Shape*>(t)->n);
    return out;
}

}  // namespace

// Each queried type keeps its own list; components added after a type's first query must join every
// list they belong to, in creation order, however the queries and additions interleave.
TEST(Queries, TypeListsFollowAdditionsAndRemovalsInCreationOrder) {
    World w;
    // Asks for Shape before there is any component, so the later additions have to join a list
    // that already exists.
    EXPECT_TRUE(Numbers<Shape>(w).empty());
    w.Create("1").Add<Round>().n = 1;
    // The opposite order: Round is first asked for when one has already been added, so the new
    // list must pick it up.
    EXPECT_EQ(Numbers<Round>(w), (std::vector<int>{1}));
    Entity& two = w.Create("2");
    two.Add<Square>().n = 2;
    w.Create("3").Add<Round>().n = 3;  // an exact type met before the next query type
    EXPECT_EQ(Numbers<Tagged>(w), (std::vector<int>{}));
    w.Create("4").Add<Round>().n = 4;  // joins Shape and Round though Tagged was queried since
    // Belongs to three of the queried types at once: Shape, Round and Tagged.
    auto& five = w.Create("5").Add<TaggedRound>();
    five.n = 5;
    Entity& six = w.Create("6");
    six.Add<Square>().n = 6;
    six.SetActive(false);
    EXPECT_EQ(Numbers<Shape>(w), (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(Numbers<Shape>(w, true), (std::vector<int>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(Numbers<Round>(w), (std::vector<int>{1, 3, 4, 5}));
    EXPECT_EQ(Numbers<Square>(w, true), (std::vector<int>{2, 6}));
    EXPECT_EQ(Numbers<Tagged>(w), (std::vector<int>{5}));
    EXPECT_EQ(w.FindFirst<Square>(true)->n, 2);

    w.Destroy(&two);
    EXPECT_EQ(Numbers<Square>(w, true), (std::vector<int>{2, 6}));  // found until the end of the frame
    w.RunFrame(kFrame);
    EXPECT_EQ(Numbers<Square>(w, true), (std::vector<int>{6}));
    // `five` is the component, not its entity, so entity "5" stays in the world without it.
    w.Destroy(&five);
    w.RunFrame(kFrame);
    w.Create("7").Add<TaggedRound>().n = 7;  // may reuse a freed slot
    // Number 7 comes last even if it took over the slot of a removed component: the order is that
    // of creation, not of storage.
    EXPECT_EQ(Numbers<Round>(w), (std::vector<int>{1, 3, 4, 7}));
    EXPECT_EQ(Numbers<Tagged>(w), (std::vector<int>{7}));
    six.SetActive(true);
    // The only square left; it is found without asking for inactive ones once its object is
    // active.
    EXPECT_EQ(w.FindFirst<Square>()->n, 6);
}

// The active-in-hierarchy flag of every object in a subtree follows activation and reparenting.
TEST(Queries, ActiveInTheHierarchyFollowsActivationAndReparentingOfAncestors) {
    World w;
    Entity& root = w.Create("root");
    Entity& middle = w.Create("middle", &root);
    Entity& leaf = w.Create("leaf", &middle);
    Entity& off = w.Create("off", &middle);
    off.SetActive(false);
    Entity& other = w.Create("other");
    auto state = [&] {
        return std::vector<bool>{root.Active(), middle.Active(), leaf.Active(), off.Active(), other.Active()};
    };
    // Each change starts from the state the previous row left behind, so the rows can't be
    // reordered or removed on their own, and one wrong step can make later rows fail too.
    struct Case {
        const char* name;
        std::function<void()> change;
        std::vector<bool> expected;  // root, middle, leaf, off, other
    };
    const std::vector<Case> cases = {
        {"as built", [] {}, {true, true, true, false, true}},
        {"root off", [&] { root.SetActive(false); }, {false, false, false, false, true}},
        {"middle moves to an active root",
         [&] { middle.SetParent(&other); },
         {false, true, true, false, true}},
        {"that root goes off", [&] { other.SetActive(false); }, {false, false, false, false, false}},
        {"back under the inactive root",
         [&] { middle.SetParent(&root); },
         {false, false, false, false, false}},
        {"root on", [&] { root.SetActive(true); }, {true, true, true, false, false}},
        {"off on", [&] { off.SetActive(true); }, {true, true, true, true, false}},
        {"middle off and on",
         [&] {
             // Switching an ancestor off and on must bring leaf and off back, because their own
             // flags were never changed.
             middle.SetActive(false);
             middle.SetActive(true);
         },
         {true, true, true, true, false}},
        {"leaf to the root",
         [&] {
             // A null parent detaches the leaf to the top level; it does not put it under the
             // object named "root".
             leaf.SetParent(nullptr);
             other.SetActive(true);
         },
         {true, true, true, true, true}},
        {"under an inactive object",
         [&] {
             other.SetActive(false);
             leaf.SetParent(&other);
         },
         {true, true, false, true, false}},
    };
    for (const Case& c : cases) {
        c.change();
        EXPECT_EQ(state(), c.expected) << c.name;
    }
}

// The passes skip components without frame or fixed-step calls of their own; one that inherits them
// from a base still gets them.
TEST(FrameContract, InheritedFrameAndFixedStepCallsStillRun) {
    struct Counting : Component {
        int frames = 0, steps = 0;
        void OnFrame() override { ++frames; }
        void OnFixedStep() override { ++steps; }
    };
    // Overrides nothing itself, so a test for overrides that looked at this type alone would
    // wrongly skip it.
    struct Inheriting : Counting {};
    struct Plain : Component {};
    World w;
    Entity& e = w.Create("e");
    // A component that may be skipped sits in front of the counting ones on the same object, so
    // skipping it must not affect its neighbours.
    e.Add<Plain>();
    auto& inheriting = e.Add<Inheriting>();
    auto& counting = e.Add<Counting>();
    // Each frame is one fixed step long, so frames and steps both come to three.
    for (int i = 0; i < 3; ++i) w.RunFrame(0.02f);
    EXPECT_EQ(inheriting.frames, 3);
    EXPECT_EQ(inheriting.steps, 3);
    EXPECT_EQ(counting.frames, 3);
}

// ---------------------------------------------------------------- transform

TEST(Transform, WorldPoseThroughParentAndReparenting) {
    World w;
    Entity& parent = w.Create("parent");
    parent.SetPosition({10, 0, 0});
    parent.SetRotation(90);
    parent.SetLocalScale({2, 2, 1});
    Entity& child = w.Create("child", &parent);
    // Scale, rotation and position apply in that order: (1, 0) becomes (2, 0), turns by 90 degrees
    // into (0, 2), and moves to (10, 2).
    child.SetLocalPosition({1, 0, 0});
    Vec3 p = child.Position();
    EXPECT_NEAR(p.x, 10, 1e-5);
    EXPECT_NEAR(p.y, 2, 1e-5);
    EXPECT_NEAR(child.Rotation(), 90, 1e-5);
    // With true the world pose is kept, so the parent's scale of 2 has to move into the child's
    // local scale.
    child.SetParent(nullptr, true);
    EXPECT_NEAR(child.Position().x, 10, 1e-5);
    EXPECT_NEAR(child.Position().y, 2, 1e-5);
    EXPECT_NEAR(child.LocalScale().x, 2, 1e-5);
    // The way back undoes the parent's pose: (10, 2) less (10, 0) is (0, 2), turned back it is (2,
    // 0), and halved it is (1, 0), the original local position.
    child.SetParent(&parent, true);
    EXPECT_NEAR(child.LocalPosition().x, 1, 1e-5);
    EXPECT_NEAR(child.LocalPosition().y, 0, 1e-5);
    EXPECT_NEAR(child.RotationQuat().ZDegrees(), 90, 1e-4);
    parent.SetParent(&child);  // a cycle is refused
    EXPECT_EQ(parent.Parent(), nullptr);
}

TEST(Transform, ReparentingUnderAnInactiveParentDisables) {
    Journal j;
    World w;
    Entity& hidden = w.Create("hidden");
    hidden.SetActive(false);
    Entity& e = w.Create("e");
    AddRecorder(e, j, "r");
    j.Take();
    e.SetParent(&hidden);
    EXPECT_FALSE(e.Active());
    // The disable call comes from SetParent itself, with no frame in between, just as if the
    // object had been switched off.
    EXPECT_EQ(j.Take(), (std::vector<std::string>{"r.disable"}));
}

TEST(FrameContract, AServiceThatThrowsIsLoggedAndTheFrameGoesOn) {
    // Services are built with the world they belong to, hence the constructor parameter.
    // BeginFrame comes ahead of the start calls, so the exception strikes before any component has
    // run.
    struct Broken : Service {
        explicit Broken(World&) {}
        void BeginFrame() override { throw std::runtime_error("service broke"); }
    };
    Journal j;
    World w;
    LogCapture log;
    w.Use<Broken>();
    AddRecorder(w.Create("a"), j, "a");
    j.Take();
    w.RunFrame(kFrame);
    EXPECT_TRUE(log.Contains("service broke"));
    // Both passes still ran after the service threw.
    EXPECT_EQ(j.Take(), (std::vector<std::string>{"a.start", "a.frame"}));
}
