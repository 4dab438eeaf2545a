#pragma once
// One row of the leaderboard panel: its name, score and rank labels, the direct children "NameText",
// "ScoreText" and "RankText". Names come from other players, so the name label shows plain text.
#include <string>

#include "engine/ui.hpp"
#include "engine/world.hpp"
#include "services/game_services.hpp"

namespace game {

// A score as the rows show it: a whole score as plain digits ('-' when negative), in every locale.
std::string ScoreText(double score);
// The 0-based rank plus one, then ".".
std::string RankText(int32_t rank);

class ScoreBoardUI : public engine::Component {
public:
    engine::Ref<engine::Label> nameText;
    engine::Ref<engine::Label> scoreText;
    engine::Ref<engine::Label> rankText;

    void SetName(std::string name);
    void SetScore(std::string score);
    void SetRank(std::string rank);
    // SetName, SetScore, SetRank from one entry.
    void Fill(const services::BoardEntry& entry);

    void OnCreate() override;
    void CheckWiring(engine::WiringCheck& check) const override;

private:
    // The label of the child `name` (looked up again when missing); null when there is none.
    engine::Label* LabelOf(engine::Ref<engine::Label>& label, const char* name);
};

}  // namespace game
