#pragma once
// Wrong deliveries on a bar that fills towards a limit, and the two panels that end a run of play:
// the continue (once per game) and the game over.
#include <cstdint>

#include "engine/math.hpp"
#include "engine/published.hpp"
#include "engine/ui.hpp"
#include "engine/world.hpp"
#include "game/shift/penalty_watch.hpp"

namespace game {

class ConveyorBelt;
class DaySystem;

class PenaltyBarManager : public PenaltyWatch {
public:
    static engine::Published<PenaltyBarManager, engine::InstancePolicy::FirstWins> Instance;

    engine::Ref<DaySystem> daySystem;
    engine::Ref<engine::Entity> adContinuePanel;
    engine::Ref<engine::Entity> gameOverPanel;
    engine::Ref<engine::Image> penaltyBar;
    int32_t maxWrongProducts = 5;
    engine::Ref<engine::Button> reduceWrongButton;
    engine::Color originalButtonColor = engine::Color::White();

    void RegisterWrongProduct();
    void RegisterBankruptcy(float currentMoney) override;
    void SetWrongCount(int newCount) override;
    int GetWrongCount() const override { return wrongProductCount; }
    void ResetDailyFlags() override;
    void ReduceWrongProductCount();
    void OnAdWatchedContinue();
    void OnAdRejectedShowGameOver();
    void RestartGame();
    void OnReturnToMainMenu();
    void ResetPenaltyBar();
    void ResetPenaltyBarTo(int count);

    // The bar's fill for a count: count / limit, and for a limit of 0 or less 1 when count > 0, else 0.
    static float FillFor(int count, int limit);
    bool HasUsedReduceWrongToday() const { return hasUsedReduceWrongToday; }

    void OnCreate() override;
    void OnStart() override;
    void OnPause(bool paused) override;
    void OnQuit() override;

private:
    void UpdatePenaltyBar();
    void ShowContinuePanel();
    void ShowGameOverPanel();
    void RememberPanelState();

    engine::Ref<ConveyorBelt> conveyorBelt;
    int32_t wrongProductCount = 0;
    bool hasUsedReduceWrongToday = false;
};

}  // namespace game
