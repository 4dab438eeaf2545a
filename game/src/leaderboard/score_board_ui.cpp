/*
 * Fills one leaderboard row from a service entry. Fill turns the entry into three texts, and each
 * setter writes its text to a child label found by name. The labels are looked up at creation and
 * again on use if a reference is empty, so a row missing a label skips that text.
 */
#include "game/leaderboard/score_board_ui.hpp"

#include <charconv>
#include <cmath>

#include "game/leaderboard/leaderboard_manager.hpp"

namespace game {

std::string ScoreText(double score) {
    // Whole scores print without a fraction: 1500.0 gives "1500", while 2.5 goes on to to_chars.
    // The bound keeps the cast within long long and below 2^53, about 9.007e15, up to which a
    // double holds each integer exactly.
    if (std::isfinite(score) && score == std::floor(score) && std::fabs(score) < 9e15)
        return std::to_string(static_cast<long long>(score));
    char text[64];
    auto [end, ec] = std::to_chars(text, text + sizeof text, score);
    return ec == std::errc() ? std::string(text, end) : std::string();
}

std::string RankText(int32_t rank) {
    // The sum is made in 64 bits because the largest int32_t plus one would overflow. Rank 0 gives
    // "1.".
    return std::to_string(int64_t(rank) + 1) + ".";
}

engine::Label* ScoreBoardUI::LabelOf(engine::Ref<engine::Label>& label, const char* name) {
    // A found label is kept for later calls; a failed search leaves the reference empty and is
    // repeated next time.
    if (!label) {
        engine::Entity* child = Owner().Child(name);
        label = child ? child->Get<engine::Label>() : nullptr;
    }
    return label.Get();
}

void ScoreBoardUI::OnCreate() {
    auto find = [this](const char* name) -> engine::Label* {
        engine::Entity* child = Owner().Child(name);
        return child ? child->Get<engine::Label>() : nullptr;
    };
    nameText = find("NameText");
    scoreText = find("ScoreText");
    rankText = find("RankText");
}

void ScoreBoardUI::CheckWiring(engine::WiringCheck& check) const {
    for (const char* name : {"NameText", "ScoreText", "RankText"}) {
        engine::Entity* child = Owner().Child(name);
        check.Need(child && child->Get<engine::Label>(), name, "needs a child with a text label");
    }
}

void ScoreBoardUI::SetName(std::string name) {
    if (engine::Label* label = LabelOf(nameText, "NameText")) {
        label->richText = false;  // another player's name is never markup
        label->SetText(std::move(name));
    }
}

void ScoreBoardUI::SetScore(std::string score) {
    if (engine::Label* label = LabelOf(scoreText, "ScoreText")) label->SetText(std::move(score));
}

void ScoreBoardUI::SetRank(std::string rank) {
    if (engine::Label* label = LabelOf(rankText, "RankText")) label->SetText(std::move(rank));
}

void ScoreBoardUI::Fill(const services::BoardEntry& entry) {
    SetName(CutAtHash(entry.playerName));
    SetScore(ScoreText(entry.score));
    SetRank(RankText(entry.rank));
}

}  // namespace game
