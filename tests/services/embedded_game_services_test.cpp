// The embedded game services: answers through the dispatcher, sign-in, calls before it, fault kinds and
// texts, and calls still waiting when the backend goes.
#include <gtest/gtest.h>

#include "engine/world.hpp"
#include "services/embedded_game_services.hpp"
#include "services/task_outcome.hpp"

namespace {

using services::EmbeddedGameServices;
using services::Fault;
using services::Operation;

// Advances the world by n steps of a sixtieth of a second. Backend answers arrive during these
// frames, so a test has to call this before it looks at an outcome.
void Frames(engine::World& w, int n = 1) {
    for (int i = 0; i < n; ++i) w.RunFrame(1.0f / 60);
}

class Embedded : public ::testing::Test {
protected:
    // Declared before online_, which is built on it, so the world is constructed first and
    // destroyed last.
    engine::World world_;
    EmbeddedGameServices online_{world_, "", 1};
};

TEST_F(Embedded, AnswersThroughTheDispatcherNeverInsideTheCall) {
    int signedIn = 0;
    online_.signedIn.Subscribe([&] { ++signedIn; });
    engine::Task<> task = online_.SignInAnonymously();
    // No frame has run yet, so an answer delivered inside the call itself would show here.
    EXPECT_FALSE(task.Done());
    EXPECT_FALSE(online_.IsSignedIn());
    Frames(world_);
    EXPECT_EQ(TaskOutcome(task), "ok");
    EXPECT_TRUE(online_.IsSignedIn());
    EXPECT_EQ(signedIn, 1);
    EXPECT_FALSE(online_.PlayerId().empty());
}

TEST_F(Embedded, AnswersAtTimeScaleZeroAfterTheUnscaledLatency) {
    world_.SetTimeScale(0);
    online_.Settings().latency = 0.5;
    engine::Task<> task = online_.Open();
    // Twenty frames are about 0.33 s, short of the 0.5 s latency; the next twenty bring it to
    // about 0.67 s. Since scaled time stands still, the answer can come from unscaled time alone.
    Frames(world_, 20);
    EXPECT_FALSE(task.Done());
    Frames(world_, 20);
    EXPECT_EQ(TaskOutcome(task), "ok");
}

TEST_F(Embedded, PlayerAndBoardCallsBeforeASignInFailAsNotSignedIn) {
    auto name = online_.GetPlayerName(true);
    auto top = online_.GetScores(services::kTotalScoreBoard, 100);
    auto own = online_.GetPlayerScore(services::kTotalScoreBoard);
    auto add = online_.AddScore(services::kTotalScoreBoard, 5);
    // All four calls are pending together, and this one frame answers them all.
    Frames(world_);
    for (const std::string& outcome :
         {TaskOutcome(name), TaskOutcome(top), TaskOutcome(own), TaskOutcome(add)})
        EXPECT_EQ(outcome, "[GameServices] authentication failed: not signed in");
}

TEST_F(Embedded, FaultsFailWithTheirKindsAndTexts) {
    struct Case {
        Fault fault;
        // Also the index into the faults setting, which holds one fault per operation.
        Operation op;
        std::string text;
    };
    const std::vector<Case> cases{
        {Fault::Offline, Operation::Open, "[GameServices] request failed: the service cannot be reached"},
        {Fault::Auth, Operation::SignIn, "[GameServices] authentication failed: the sign-in was refused"},
        {Fault::Error, Operation::Name, "[GameServices] request failed: the service reported an error"},
        {Fault::Error, Operation::Own,
         "[GameServices] leaderboard error service-error: the service reported an error"},
        {Fault::Aggregate, Operation::Own,
         "[GameServices] several failures: the service cannot be reached; the service reported an error"},
    };
    // Signing in first lets the name and score calls reach their own faults; otherwise they could
    // fail as not signed in.
    online_.SignInAnonymously();
    Frames(world_);
    for (const Case& c : cases) {
        // Clears the fault of the case before, so one operation at a time is set to fail.
        online_.Settings().faults = {};
        online_.Settings().faults[size_t(c.op)] = c.fault;
        // Open and sign-in return a task without a value and can share a variable. The name and
        // score calls return tasks of other types, so they are started in their own branches below
        // and leave this one empty.
        engine::Task<> task = c.op == Operation::Open     ? online_.Open()
                              : c.op == Operation::SignIn ? online_.SignInAnonymously()
                                                          : engine::Task<>();
        std::string outcome;
        if (c.op == Operation::Name) {
            auto t = online_.GetPlayerName(true);
            Frames(world_);
            outcome = TaskOutcome(t);
        } else if (c.op == Operation::Own) {
            auto t = online_.GetPlayerScore(services::kTotalScoreBoard);
            Frames(world_);
            outcome = TaskOutcome(t);
        } else {
            Frames(world_);
            outcome = TaskOutcome(task);
        }
        EXPECT_EQ(outcome, c.text) << services::OperationName(c.op);
    }
}

TEST_F(Embedded, AFailedSignInRaisesItsNoticeAndStaysSignedOut) {
    std::string failure;
    online_.signInFailed.Subscribe([&](const services::GameServicesError& e) { failure = e.detail; });
    online_.Settings().faults[size_t(Operation::SignIn)] = Fault::Offline;
    // The returned task is dropped; the failure is observed through the signInFailed notice.
    online_.SignInAnonymously();
    Frames(world_);
    EXPECT_EQ(failure, "the service cannot be reached");
    EXPECT_FALSE(online_.IsSignedIn());
}

TEST_F(Embedded, TheLocalPlayerIsCreatedOnceAndSignedInPerWorld) {
    online_.SignInAnonymously();
    Frames(world_);
    std::string id = online_.PlayerId();
    // A second sign-in on the same backend has to find the existing player, not make a new one.
    online_.SignInAnonymously();
    Frames(world_);
    EXPECT_EQ(online_.PlayerId(), id);
}

// A coroutine waiting on the backend when it goes is cancelled, not leaked or resumed with a result.
engine::Fire WaitForName(EmbeddedGameServices& online, std::string& seen) {
    // The coroutine stays suspended here, and seen is written only if it resumes with a name.
    // Since seen is a reference, the caller's string has to outlive the wait.
    std::string name = co_await online.GetPlayerName(true);
    seen = name;
}

TEST(EmbeddedLifetime, CallsStillWaitingWhenTheBackendGoesAreCancelled) {
    engine::World world;
    std::string seen = "untouched";
    // Held by pointer so the test can destroy the backend while the world lives on.
    auto online = std::make_unique<EmbeddedGameServices>(world, "", 1);
    // Ten seconds against a single frame: the call is certain to be still waiting when the backend
    // goes.
    online->Settings().latency = 10;
    WaitForName(*online, seen);
    online.reset();
    // Running the world after the backend is gone gives a leftover answer the chance to resume the
    // coroutine, which would then show in seen.
    Frames(world);
    EXPECT_EQ(seen, "untouched");
}

}  // namespace
