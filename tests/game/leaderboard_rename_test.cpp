// A rename: refused or sent, the new name shown and the open board reloaded.
#include "leaderboard_fixture.hpp"

namespace leaderboard_test {
namespace {

TEST_F(Leaderboard, ARenameShowsTheNewNameAndReloadsTheOpenBoard) {
    Start();
    Online().Store().SetScore(kTotalScoreBoard, Online().LocalPlayer(), 5);
    Open();
    change_->inputName->SetText("<b>Neo</b> ");
    change_->ChangeUserName();
    Frames(world_, 5);
    EXPECT_TRUE(log_.Has("[GameServices] request failed: " + std::string(services::kNameRefusal)));
    change_->inputName->SetText(" Neo ");
    change_->ChangeUserName();
    EXPECT_EQ(world_.Preferences().GetInt("isNC"), 1);
    Frames(world_, 6);
    EXPECT_EQ(ui_->nameText->Text(), "Neo");
    EXPECT_EQ(RowText(0, "NameText"), "Neo");
    EXPECT_TRUE(ui_->isUpdated);
    EXPECT_EQ(change_->nameOnButton->Text(), "Player");  // the local name is separate
    change_->UpdateUserName();
    EXPECT_EQ(change_->nameOnButton->Text(), " Neo ");
    EXPECT_EQ(world_.Preferences().GetString("Username"), " Neo ");
}

}  // namespace
}  // namespace leaderboard_test
