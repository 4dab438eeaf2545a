// Timed sequences, scheduled calls, the main-thread dispatcher and asynchronous tasks.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "engine/world.hpp"

using namespace engine;

namespace {

constexpr float kFrame = 1.0f / 60.0f;

struct Tracer {
    std::vector<std::string> lines;
    // Moves the lines out and leaves the list empty, so each check sees just what was logged since
    // the previous Take.
    std::vector<std::string> Take() { return std::exchange(lines, {}); }
};

// Sets a flag when destroyed, to see a sequence's locals go with it.
struct Sentinel {
    bool* flag;
    explicit Sentinel(bool* f) : flag(f) {}
    ~Sentinel() { *flag = true; }
};

class Host : public Component {
public:
    Tracer* tracer = nullptr;
    void Note(std::string s) { tracer->lines.push_back(std::move(s)); }

    // Logs before each wait, so a count of 2 gives "frame 0", "frame 1" and then "done" after the
    // second wait.
    Routine Frames(int count) {
        for (int i = 0; i < count; ++i) {
            Note("frame " + std::to_string(i));
            co_await NextFrame{};
        }
        Note("done");
    }
    Routine Scaled(double seconds) {
        Note("begin");
        co_await WaitSeconds{seconds};
        Note("scaled");
    }
    Routine Unscaled(double seconds) {
        co_await WaitRealSeconds{seconds};
        Note("unscaled");
    }
    Routine AtEnd() {
        co_await EndOfFrame{};
        Note("end of frame");
    }
    Routine Until(int* counter) {
        co_await WaitUntil{[counter] { return *counter >= 3; }};
        Note("condition");
    }
    Routine Guarded(bool* destroyed) {
        // The sentinel lives in the suspended coroutine and is destroyed with it. No test runs
        // anywhere near 100 seconds, so the flag can be set only by ending the sequence early.
        Sentinel s(destroyed);
        co_await WaitSeconds{100};
        Note("never");
    }
    Routine Throws() {
        co_await NextFrame{};
        throw std::runtime_error("inside");
    }
    Routine AwaitTask(Task<int> task) {
        int v = co_await task;
        Note("got " + std::to_string(v));
    }
};

struct Fixture : ::testing::Test {
    // Declared before the world, so it is destroyed after it and components can still log while
    // the world is torn down.
    Tracer tracer;
    World world;
    Host* host = nullptr;
    void SetUp() override {
        host = &world.Create("host").Add<Host>();
        host->tracer = &tracer;
        world.RunFrame(kFrame);
    }
    void Frames(int n, float dt = kFrame) {
        for (int i = 0; i < n; ++i) world.RunFrame(dt);
    }
};

}  // namespace

using Sequences = Fixture;

// Scaled's half second cannot pass in the two frames that follow, about 0.033 s, so it adds
// nothing after "begin".
TEST_F(Sequences, DeferredStartRunsAtTheNextPassAndNowRunsInsideTheCall) {
    host->StartRoutine(host->Frames(2));
    EXPECT_TRUE(tracer.Take().empty());
    world.RunFrame(kFrame);
    EXPECT_EQ(tracer.Take(), (std::vector<std::string>{"frame 0"}));
    host->StartRoutine(host->Scaled(0.5), StartMode::Now);
    EXPECT_EQ(tracer.Take(), (std::vector<std::string>{"begin"}));
    world.RunFrame(kFrame);
    EXPECT_EQ(tracer.Take(), (std::vector<std::string>{"frame 1"}));
    world.RunFrame(kFrame);
    EXPECT_EQ(tracer.Take(), (std::vector<std::string>{"done"}));
}

TEST_F(Sequences, ScaledWaitStandsStillAtTimeScaleZeroUnscaledDoesNot) {
    host->StartRoutine(host->Scaled(0.5), StartMode::Now);
    host->StartRoutine(host->Unscaled(0.5), StartMode::Now);
    tracer.Take();
    world.SetTimeScale(0);
    // 40 frames are about 0.67 s of real time, enough for the unscaled half second, while the
    // scaled wait gains nothing.
    Frames(40);
    EXPECT_EQ(tracer.Take(), (std::vector<std::string>{"unscaled"}));
    world.SetTimeScale(1);
    // 29 frames give about 0.483 s and two more about 0.517 s. Stepping from 29 to 31 avoids
    // resting on frame 30, where the rounding of 1/60 would decide.
    Frames(29);
    EXPECT_TRUE(tracer.Take().empty());
    Frames(2);
    EXPECT_EQ(tracer.Take(), (std::vector<std::string>{"scaled"}));
}

TEST_F(Sequences, EndOfFrameResumesInTheSameFrame) {
    struct Starter : Component {
        Host* host;
        void OnFrame() override {
            // The sequence belongs to host, not to this component, so destroying the starter below
            // does not end it. AtEnd suspends at its wait and control returns here, which is why
            // "update" comes out first.
            host->StartRoutine(host->AtEnd(), StartMode::Now);
            host->Note("update");
            host->TheWorld().Destroy(this);
        }
    };
    auto& s = world.Create("starter").Add<Starter>();
    s.host = host;
    world.RunFrame(kFrame);
    EXPECT_EQ(tracer.Take(), (std::vector<std::string>{"update", "end of frame"}));
}

TEST_F(Sequences, ConditionIsCheckedEachFrame) {
    int counter = 0;
    host->StartRoutine(host->Until(&counter), StartMode::Now);
    for (int i = 0; i < 2; ++i) {
        ++counter;
        world.RunFrame(kFrame);
    }
    EXPECT_TRUE(tracer.Take().empty());
    ++counter;
    world.RunFrame(kFrame);
    EXPECT_EQ(tracer.Take(), (std::vector<std::string>{"condition"}));
}

TEST_F(Sequences, EndWithTheirObjectAndRunLocalDestructors) {
    // The sentinels write to these locals, so both sequences have to end before the body returns;
    // the world itself lives on in the fixture.
    bool destroyedA = false, destroyedB = false;
    host->StartRoutine(host->Guarded(&destroyedA), StartMode::Now);
    Entity& other = world.Create("other");
    auto& h2 = other.Add<Host>();
    h2.tracer = &tracer;
    h2.StartRoutine(h2.Guarded(&destroyedB), StartMode::Now);
    EXPECT_EQ(world.RoutineCount(), 2u);

    host->Owner().SetActive(false);  // deactivation ends its sequences
    world.RunFrame(kFrame);
    EXPECT_TRUE(destroyedA);
    world.Destroy(&other);
    world.RunFrame(kFrame);
    EXPECT_TRUE(destroyedB);
    EXPECT_EQ(world.RoutineCount(), 0u);
}

TEST_F(Sequences, StopAndRunningState) {
    // With 100 steps the sequence cannot finish by itself in this test. StopRoutine takes effect
    // at once, without another frame.
    RoutineId id = host->StartRoutine(host->Frames(100));
    world.RunFrame(kFrame);
    EXPECT_TRUE(host->RoutineRunning(id));
    host->StopRoutine(id);
    EXPECT_FALSE(host->RoutineRunning(id));
    tracer.Take();
    world.RunFrame(kFrame);
    EXPECT_TRUE(tracer.Take().empty());
}

TEST_F(Sequences, ExceptionEndsOnlyThatSequence) {
    LogCapture log;
    host->StartRoutine(host->Throws(), StartMode::Now);
    // Started at once, this logs "frame 0" here, "frame 1" and "frame 2" in the next two frames
    // and "done" in the third. The other sequence throws in the first of them.
    host->StartRoutine(host->Frames(3), StartMode::Now);
    Frames(3);
    EXPECT_TRUE(log.Contains("inside"));
    EXPECT_EQ(tracer.Take().back(), "done");
}

// ---------------------------------------------------------------- scheduled calls

TEST_F(Sequences, ScheduledCallsFollowScaledTimeAndCanBeCancelled) {
    // At 60 frames a second 0.1 s is about six frames. The 30 frames at scale zero add nothing,
    // five at scale one give 0.083 s, and two more give 0.117 s.
    host->Schedule("Ping", 0.1f, [&] { tracer.lines.push_back("ping"); });
    host->Schedule("Pong", 0.1f, [&] { tracer.lines.push_back("pong"); });
    EXPECT_TRUE(host->IsScheduled("Ping"));
    host->CancelScheduled("Pong");
    EXPECT_FALSE(host->IsScheduled("Pong"));
    world.SetTimeScale(0);
    Frames(30);
    EXPECT_TRUE(tracer.Take().empty());
    world.SetTimeScale(1);
    Frames(5);
    EXPECT_TRUE(tracer.Take().empty());
    Frames(2);
    EXPECT_EQ(tracer.Take(), (std::vector<std::string>{"ping"}));
    EXPECT_FALSE(host->IsScheduled("Ping"));
}

TEST_F(Sequences, ScheduledCallsEndWithTheirObject) {
    host->Schedule("Ping", 0.05f, [&] { tracer.lines.push_back("ping"); });
    world.Destroy(&host->Owner());
    Frames(10);
    EXPECT_TRUE(tracer.Take().empty());
}

// ---------------------------------------------------------------- dispatcher

TEST_F(Sequences, DispatcherRunsOnUnscaledTimeAfterSequences) {
    world.SetTimeScale(0);
    world.Post([&] { tracer.lines.push_back("now"); });
    world.Post([&] { tracer.lines.push_back("later"); }, 0.1);
    // Joined before the frame runs, so this post is surely queued after "now" and the expected
    // order is fixed.
    std::thread([&] { world.Post([&] { tracer.lines.push_back("from thread"); }); }).join();
    world.RunFrame(kFrame);
    EXPECT_EQ(tracer.Take(), (std::vector<std::string>{"now", "from thread"}));
    Frames(6);
    EXPECT_EQ(tracer.Take(), (std::vector<std::string>{"later"}));
    EXPECT_EQ(world.PendingPosts(), 0u);
}

TEST_F(Sequences, PostsMadeWhileRunningWaitForTheNextFrame) {
    std::function<void()> again = [&] {
        tracer.lines.push_back("tick");
        // If a post made here ran in the same frame, the queue would refill itself and the first
        // RunFrame would not return.
        world.Post(again);
    };
    world.Post(again);
    world.RunFrame(kFrame);
    world.RunFrame(kFrame);
    EXPECT_EQ(tracer.Take().size(), 2u);
}

// ---------------------------------------------------------------- tasks

namespace {

class Client : public Component {
public:
    Tracer* tracer = nullptr;
    TaskSource<int>* source = nullptr;

    Task<int> Fetch() {
        // Awaiting a failed source throws here; with nothing to catch it, the exception becomes
        // the failure of Fetch's own task and so reaches whoever awaits that.
        int v = co_await source->GetTask();
        co_return v * 2;
    }
    Task<> Chain() {
        int v = co_await Fetch();
        tracer->lines.push_back("chain " + std::to_string(v));
    }
    // Nothing is returned for a caller to inspect, so an exception that escapes from here goes to
    // the log.
    Fire Forget() {
        int v = co_await Fetch();
        tracer->lines.push_back("forget " + std::to_string(v));
    }
    Fire Catching() {
        try {
            int v = co_await Fetch();
            tracer->lines.push_back("value " + std::to_string(v));
        } catch (const std::exception& e) {
            tracer->lines.push_back(std::string("caught ") + e.what());
        }
    }
};

struct TaskFixture : ::testing::Test {
    Tracer tracer;
    World world;
    TaskSource<int> source;
    Client* client = nullptr;
    void SetUp() override {
        client = &world.Create("client").Add<Client>();
        client->tracer = &tracer;
        client->source = &source;
    }
};

}  // namespace

using Tasks = TaskFixture;

TEST_F(Tasks, ResultsFlowThroughAwaitsOnTheDispatcher) {
    // Runs up to the wait on source before returning, so this and Forget are both waiting on the
    // one source when it succeeds, and they resume in that order. Fetch doubles 21 to 42.
    Task<> chain = client->Chain();
    client->Forget();
    EXPECT_FALSE(chain.Done());
    world.Post([&] { source.Succeed(21); });
    world.SetTimeScale(0);  // completions do not depend on game time
    world.RunFrame(kFrame);
    EXPECT_TRUE(chain.Done());
    EXPECT_FALSE(chain.Failed());
    EXPECT_EQ(tracer.Take(), (std::vector<std::string>{"chain 42", "forget 42"}));
}

TEST_F(Tasks, FailureReachesTheAwaiterAndFireAndForgetLogsIt) {
    LogCapture log;
    client->Catching();
    client->Forget();
    // Resumes both waiting coroutines within the call, with no frame run. Catching handles its
    // exception, so the single log entry comes from Forget.
    source.Fail(std::runtime_error("service down"));
    EXPECT_EQ(tracer.Take(), (std::vector<std::string>{"caught service down"}));
    auto entries = log.Sink().Entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].level, LogLevel::Exception);
    EXPECT_EQ(entries[0].text, "service down");
}

TEST_F(Tasks, AwaiterWhoseOwnerIsGoneIsNotResumed) {
    LogCapture log;
    Task<> chain = client->Chain();
    world.Destroy(&client->Owner());
    // The frame lets the destruction take effect before the result arrives. The test holds the
    // chain task, so it outlives the client and ends as failed instead of waiting forever.
    world.RunFrame(kFrame);
    source.Succeed(1);
    EXPECT_TRUE(tracer.Take().empty());
    EXPECT_TRUE(chain.Done());
    EXPECT_TRUE(chain.Failed());
    EXPECT_EQ(log.Sink().Size(), 0u);
}

TEST_F(Tasks, SequenceCanWaitForATask) {
    auto& host = world.Create("host").Add<Host>();
    host.tracer = &tracer;
    host.StartRoutine(host.AwaitTask(source.GetTask()), StartMode::Now);
    world.RunFrame(kFrame);
    EXPECT_TRUE(tracer.Take().empty());
    source.Succeed(5);
    world.RunFrame(kFrame);
    EXPECT_EQ(tracer.Take(), (std::vector<std::string>{"got 5"}));
}
