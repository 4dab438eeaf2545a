/*
 * Fills the score panel and the player's name from the leaderboard front. A sign-in refreshes the
 * name, and opening the panel loads the rows unless isUpdated says they are already there. A
 * sign-in after a finished load clears that flag and opens the panel again, which fetches fresh
 * rows.
 */
#include "game/leaderboard/leaderboard_ui.hpp"

#include "engine/while_alive.hpp"

namespace game {

void LeaderboardUI::CheckWiring(engine::WiringCheck& check) const {
    check.Need(Owner().ChildCount() > 0, "panel", "needs the panel as its first child");
    check.NeedRef(noDataTotal, "noDataTotal");
    size_t labelled = 0;
    for (const auto& row : totalScoreBoards) {
        if (!row) continue;
        bool ok = true;
        for (const char* name : {"NameText", "ScoreText", "RankText"}) {
            engine::Entity* child = row->Owner().Child(name);
            ok = ok && child && child->Get<engine::Label>();
        }
        if (ok) ++labelled;
    }
    // A null row or one missing a label leaves labelled below the list's size, so twelve rows with
    // eleven complete ones fail.
    check.Need(labelled >= kOwnEntryRow + 1 && labelled == totalScoreBoards.size(), "totalScoreBoards",
               "needs at least eleven rows, each with NameText, ScoreText and RankText labels");
}

void LeaderboardUI::OnStart() {
    if (LeaderboardManager::Instance) {
        LeaderboardFront* front = LeaderboardManager::Instance.operator->();
        // Held weakly, so this component does not keep the front alive, and OnDestroy unsubscribes
        // from this very front even if Instance has since changed.
        subscribedTo_ = front->weak_from_this();
        token_ = front->OnSignedIn.Subscribe(engine::WhileAlive(
            this, [](LeaderboardUI& ui, const LeaderboardFront&, const SignedInEventArgs& args) {
                ui.LeaderboardManager_OnSignedIn(args);
            }));
    }
    for (auto& row : totalScoreBoards)
        if (row) row->Owner().SetActive(false);
    if (noDataTotal) noDataTotal->SetActive(true);
}

void LeaderboardUI::OnDestroy() {
    if (auto front = subscribedTo_.lock()) front->OnSignedIn.Unsubscribe(token_);
}

engine::Fire LeaderboardUI::LeaderboardManager_OnSignedIn(SignedInEventArgs) {
    if (nameText) {
        engine::Task<std::string> name = LeaderboardManager::Instance->GetPlayerName();
        std::string shown = co_await name;
        // Fetched anew after the wait, during which the label may have been destroyed.
        if (engine::Label* label = nameText.Get()) {
            label->richText = false;  // a name is never markup
            label->SetText(shown);
        }
    }
    if (isUpdated) {
        // Cleared first, or OpenLeaderboard would return before loading.
        isUpdated = false;
        OpenLeaderboard();
    }
}

engine::Fire LeaderboardUI::OpenLeaderboard() {
    if (engine::Entity* panel = Owner().ChildAt(0)) panel->SetActive(true);
    if (isUpdated) co_return;
    engine::Task<> load = UpdateTotal();
    co_await load;
    // Set only once the load has finished; if it throws, the flag stays false and the next opening
    // tries again.
    isUpdated = true;
}

engine::Task<> LeaderboardUI::UpdateTotal() {
    engine::Task<std::vector<services::BoardEntry>> top = LeaderboardManager::Instance->GetTotalScores();
    std::vector<services::BoardEntry> page = co_await top;
    if (!page.empty() && noDataTotal) noDataTotal->SetActive(false);
    // Stops at the shorter list: eleven rows and 100 entries fill eleven, while three entries
    // leave the later rows as they were.
    for (size_t i = 0; i < totalScoreBoards.size() && i < page.size(); ++i) {
        ScoreBoardUI* row = totalScoreBoards[i].Get();
        if (!row) continue;
        row->Owner().SetActive(true);
        row->Fill(page[i]);
    }
    engine::Task<std::optional<services::BoardEntry>> ownTask =
        LeaderboardManager::Instance->GetPlayerTotalScore();
    std::optional<services::BoardEntry> own = co_await ownTask;
    // Under eleven rows there is no row for the own entry.
    if (own && own->rank >= 100 && totalScoreBoards.size() > kOwnEntryRow) {
        // Rank 99 leaves the rows as filled above; rank 100 or more puts the player's own entry in
        // this row, over any page entry there.
        if (ScoreBoardUI* row = totalScoreBoards[kOwnEntryRow].Get()) {
            row->Owner().SetActive(true);
            row->Fill(*own);
        }
    }
}

}  // namespace game
