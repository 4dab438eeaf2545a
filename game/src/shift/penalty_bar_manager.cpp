/*
 * Counts wrong deliveries against a limit and shows the share used as a bar. Reaching the limit in
 * RegisterWrongProduct, or money below zero in RegisterBankruptcy, stops time and opens either a
 * panel offering to continue for an ad or the game over panel. The flag under kAdWatchedKey makes
 * that choice: a continue sets it and RestartGame deletes it. The count travels through the save
 * and returns in OnStart, while the open panel is remembered in the preferences on pause and quit.
 * Each change of the count must be followed by UpdatePenaltyBar, or the bar shows an old value.
 */
#include "game/shift/penalty_bar_manager.hpp"

#include <string>

#include "engine/format.hpp"
#include "engine/log.hpp"
#include "engine/prefs.hpp"
#include "game/ads/ad_manager.hpp"
#include "game/floor/conveyor_belt.hpp"
#include "game/leaderboard/leaderboard_manager.hpp"
#include "game/saving/save_manager.hpp"
#include "game/saving/saved_keys.hpp"
#include "game/shift/day_system.hpp"
#include "game/shift/total_money_display.hpp"

namespace game {

namespace {
constexpr const char* kAdPanelShownKey = "AdPanelShown";

// A missing ad manager counts as no ad ready, so a caller that gets true may use
// AdManager::Instance without a check of its own.
bool RewardedAdReady() {
    return AdManager::Instance && AdManager::Instance->IsRewardedVideoAvailable();
}

// By type, not the published bar: an unpublished second copy still counts.
void SaveWrongCount(const SaveScene& scene, SaveKind, SaveData& data) {
    // A scene without a bar writes 0.
    auto* bar = scene.world.FindFirst<PenaltyBarManager>();
    data.wrongProductCount = bar ? bar->GetWrongCount() : 0;
}

// The call that joins the save runs while this constant is initialised. Nothing reads the value,
// hence maybe_unused.
[[maybe_unused]] const bool kWrongCountSaved = JoinSavedParts(SavedPartPlace::WrongCount, {&SaveWrongCount});
}  // namespace

decltype(PenaltyBarManager::Instance) PenaltyBarManager::Instance;

// Two of five gives 0.4; without the float casts the integer division would give 0. The result is
// not clamped, so six of five gives 1.2. A limit of zero or less never reaches the division and
// answers full or empty.
float PenaltyBarManager::FillFor(int count, int limit) {
    if (limit <= 0) return count > 0 ? 1.0f : 0.0f;
    return float(count) / float(limit);
}

void PenaltyBarManager::OnCreate() {
    // PenaltyWatch gets this object only if publishing succeeded, so both published names mean the
    // same bar. Money code reports bankruptcy through that second name.
    if (Instance.Publish(*this)) PenaltyWatch::Instance = this;
}

void PenaltyBarManager::OnStart() {
    // By type and kept, where others ask ConveyorBelt::Instance at each use: the continue's immunity goes
    // to the belt found now.
    conveyorBelt = TheWorld().FindFirst<ConveyorBelt>();
    wrongProductCount = 0;
    if (SaveManager::Instance) {
        // The count stays 0 when there is no save manager or no stored game.
        if (auto data = SaveManager::Instance->LoadGameData()) wrongProductCount = data->wrongProductCount;
    }
    UpdatePenaltyBar();
    // Both conditions must hold: with a limit of 5 and a loaded count of 3, the stored flag alone
    // opens nothing.
    if (TheWorld().Preferences().GetInt(kAdPanelShownKey, 0) == 1 && wrongProductCount >= maxWrongProducts) {
        ShowContinuePanel();
        // The game's own log text, odd letters and all (docs/game-guide.md, Names and files).
        engine::Log::Info(
            "[PenaltyBarManager] Patent bar dolu + panel daha önce açýktý. Yeniden gösteriliyor.");
    }
}

void PenaltyBarManager::UpdatePenaltyBar() {
    if (penaltyBar) penaltyBar->SetFill(FillFor(wrongProductCount, maxWrongProducts));
}

void PenaltyBarManager::ShowContinuePanel() {
    // Leaving before time is stopped matters: with no panel to click, the game would stand still
    // for good.
    if (!adContinuePanel) return;
    engine::SetTimeScale(0);
    adContinuePanel->SetActive(true);
}

void PenaltyBarManager::ShowGameOverPanel() {
    // Without a day system no score is recorded, but time still stops and the panel still opens.
    if (DaySystem::Instance) {
        const int score = DaySystem::Instance->CalculateFinalScore();
        if (LeaderboardManager::Instance) LeaderboardManager::Instance->AddScore(score);
        DaySystem::Instance->SaveLossData();
        DaySystem::Instance->UpdateGameOverPanelText();
    }
    engine::SetTimeScale(0);
    if (gameOverPanel) gameOverPanel->SetActive(true);
}

void PenaltyBarManager::RegisterWrongProduct() {
    // Saturating keeps the count at the largest int; a wrap to a negative number would fall below
    // the limit again.
    wrongProductCount = engine::SaturatingAdd(wrongProductCount, 1);
    if (DaySystem::Instance) DaySystem::Instance->RegisterWrongDelivery();
    UpdatePenaltyBar();
    engine::Log::Info("Yanlýþ ürün sayýsý: " + engine::ToText(wrongProductCount) + "/" +
                      engine::ToText(maxWrongProducts));
    // With a limit of 3 the first two mistakes end here and the third goes on to a panel.
    if (wrongProductCount < maxWrongProducts) return;
    // Game over comes when the continue has been used, and also when no ad could be shown to earn
    // it.
    if (TheWorld().Preferences().GetInt(kAdWatchedKey, 0) != 0 || !RewardedAdReady()) {
        engine::Log::Info("Ýkinci kayýp! GameOverPanel gösteriliyor...");
        ShowGameOverPanel();
    } else {
        engine::Log::Info("Ýlk kayýp! Reklam hakký veriliyor...");
        ShowContinuePanel();
    }
}

void PenaltyBarManager::RegisterBankruptcy(float currentMoney) {
    // Callers may report every new total, since zero and above is ignored here: 0 returns, -1
    // counts as bankrupt.
    if (currentMoney >= 0) return;
    if (TheWorld().Preferences().GetInt(kAdWatchedKey, 0) != 0) {
        engine::Log::Info("Ýkinci iflas! GameOverPanel gösteriliyor...");
        ShowGameOverPanel();
        return;
    }
    engine::Log::Info("Ýlk iflas! Reklam hakký veriliyor...");
    ShowContinuePanel();
}

void PenaltyBarManager::OnAdWatchedContinue() {
    if (AdManager::Instance) AdManager::Instance->ShowRewardedAd();
    auto& prefs = TheWorld().Preferences();
    // From here on the next loss of either kind leads to game over.
    prefs.SetInt(kAdWatchedKey, 1);
    // The panel had set the time scale to 0.
    engine::SetTimeScale(1);
    wrongProductCount = 0;
    UpdatePenaltyBar();
    if (adContinuePanel) adContinuePanel->SetActive(false);
    prefs.SetInt(kAdPanelShownKey, 0);
    // One save stores both the used continue and the closed panel, so a restart neither offers it
    // again nor reopens the panel.
    prefs.Save();
    if (conveyorBelt) conveyorBelt->ActivateAdImmunity();
    // A debt left standing would end the game at the next expense: from -50, earning 30 and paying
    // 10 leaves -30, which is reported as a second bankruptcy. From 0 the same steps leave 20.
    if (TotalMoneyDisplay::Instance && TotalMoneyDisplay::Instance->GetMoneyAmount() < 0) {
        TotalMoneyDisplay::Instance->SetMoneyAmount(0);
        engine::Log::Info("Reklam sonrasý negatif para tespit edildi. Para sýfýrlandý.");
    }
}

void PenaltyBarManager::OnAdRejectedShowGameOver() {
    if (adContinuePanel) adContinuePanel->SetActive(false);
    ShowGameOverPanel();
}

void PenaltyBarManager::ReduceWrongProductCount() {
    // All three refusals return before the day's single use is spent, so a try with no ad ready
    // can be repeated later.
    if (hasUsedReduceWrongToday) {
        engine::Log::Info("Bu özellik bugün zaten kullanýldý.");
        return;
    }
    if (wrongProductCount < 1) {
        engine::Log::Info("Zaten hiç yanlýþ ürün yok, azaltma yapýlmadý.");
        return;
    }
    if (!RewardedAdReady()) return;
    AdManager::Instance->ShowRewardedAd();
    // The check above guarantees at least 1 here, so the count cannot go negative.
    --wrongProductCount;
    UpdatePenaltyBar();
    if (daySystem) daySystem->UpdateRemainingLivesUI();
    if (DaySystem::Instance) DaySystem::Instance->WatchAdWrongDeliveryDecrease();
    hasUsedReduceWrongToday = true;
    if (reduceWrongButton) reduceWrongButton->SetInteractable(false);
    engine::Log::Info("Yanlýþ ürün sayýsý azaltýldý: " + engine::ToText(wrongProductCount) + "/" +
                      engine::ToText(maxWrongProducts));
}

void PenaltyBarManager::ResetDailyFlags() {
    // The button and the flag belong together: clearing only the flag would leave a button that
    // cannot be clicked.
    if (reduceWrongButton) {
        reduceWrongButton->SetInteractable(true);
        if (auto* image = reduceWrongButton->Owner().Get<engine::Image>()) image->color = originalButtonColor;
    }
    hasUsedReduceWrongToday = false;
}

// Takes the number as given and opens no panel, even at or above the limit; that test is made in
// RegisterWrongProduct and OnStart.
void PenaltyBarManager::SetWrongCount(int newCount) {
    wrongProductCount = newCount;
    UpdatePenaltyBar();
}

void PenaltyBarManager::ResetPenaltyBar() {
    ResetPenaltyBarTo(0);
}

void PenaltyBarManager::ResetPenaltyBarTo(int count) {
    wrongProductCount = count;
    UpdatePenaltyBar();
}

void PenaltyBarManager::RestartGame() {
    engine::SetTimeScale(1);
    if (adContinuePanel) adContinuePanel->SetActive(false);
    auto& prefs = TheWorld().Preferences();
    // A deleted key reads as 0, which makes the continue available again.
    prefs.Delete(kAdWatchedKey);
    prefs.Save();
    if (SaveManager::Instance)
        SaveManager::Instance->HardResetAndBootAsFresh();
    else
        SaveManager::ClearSaveAndLoad(TheWorld(), TheWorld().ActiveSceneIndex());
}

void PenaltyBarManager::OnReturnToMainMenu() {
    engine::SetTimeScale(1);
    if (SaveManager::Instance)
        SaveManager::Instance->HardResetAndBootToMainMenu();
    else
        SaveManager::ClearSaveAndLoad(TheWorld(), 0);
}

void PenaltyBarManager::RememberPanelState() {
    auto& prefs = TheWorld().Preferences();
    // A closed panel writes 0, so an older 1 does not survive.
    prefs.SetInt(kAdPanelShownKey, adContinuePanel && adContinuePanel->ActiveSelf() ? 1 : 0);
    prefs.Save();
}

// Before the start call the stored panel state has not been acted on, so it stays as stored.
void PenaltyBarManager::OnPause(bool paused) {
    if (paused && Started()) RememberPanelState();
}

void PenaltyBarManager::OnQuit() {
    if (Started()) RememberPanelState();
}

}  // namespace game
