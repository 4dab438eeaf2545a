// Signing in on the embedded services: once, the cut name shown and cached, a failure only logged.
#include "leaderboard_fixture.hpp"

namespace leaderboard_test {
namespace {

TEST_F(Leaderboard, SignsInOnceAndShowsTheCutName) {
    // The name has to be in the store before Start, whose frames already sign in and fetch it.
    Online().Store().SetServiceName(Online().LocalPlayer(), "Alex#512#9");
    Start();
    EXPECT_TRUE(log_.Has("Sign in anonymously succeeded!"));
    EXPECT_EQ(ui_->nameText->Text(), "Alex");
    EXPECT_FALSE(ui_->nameText->richText);
    // The cache holds the name after the cut, without any hash part.
    EXPECT_EQ(world_.Preferences().GetString("PlayerName"), "Alex");
}

TEST_F(Leaderboard, ASecondManagerFindsThePlayerSignedInAndAsksNothing) {
    Start();
    log_.Sink().Clear();
    // The fault acts as a tripwire: if the new scene's manager did ask to sign in, the request
    // would fail and leave a line in the log just cleared.
    Online().Settings().faults[size_t(services::Operation::SignIn)] = services::Fault::Offline;
    world_.LoadSceneNow("Board");
    Frames(world_, 5);
    EXPECT_FALSE(log_.Contains("Sign in"));
    EXPECT_FALSE(log_.Contains("GameServices"));
    EXPECT_EQ(ui_->nameText->Text(), world_.Preferences().GetString("PlayerName"));
}

TEST_F(Leaderboard, AFailedSignInIsLoggedAndRaisesNothing) {
    Online().Settings().faults[size_t(services::Operation::SignIn)] = services::Fault::Auth;
    Start();
    EXPECT_TRUE(log_.Has("[GameServices] authentication failed: the sign-in was refused"));
    EXPECT_EQ(ui_->nameText->Text(), "");
    // A failed sign-in must not leave an empty name in the cache, where its presence could pass
    // for a known one.
    EXPECT_FALSE(world_.Preferences().Has("PlayerName"));
}

TEST_F(Leaderboard, ACachedNameIsShownWithoutACall) {
    world_.Preferences().SetString("PlayerName", "Cached");
    // Asking for the name would now fail and be logged, so the clean log below shows that the
    // label was filled from the preferences.
    Online().Settings().faults[size_t(services::Operation::Name)] = services::Fault::Error;
    Start();
    EXPECT_EQ(ui_->nameText->Text(), "Cached");
    EXPECT_FALSE(log_.Contains("GameServices"));
}

}  // namespace
}  // namespace leaderboard_test
