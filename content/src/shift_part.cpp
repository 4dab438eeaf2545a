// The shift part of the game scene: day cycle, money, penalty bar, saving, HUD and panels.
#include <string>

#include "content/game_scene.hpp"
#include "game/ads/ad_manager.hpp"
#include "game/counter/customer_spawner.hpp"
#include "game/floor/conveyor_belt.hpp"
#include "game/saving/checkpoint_save_manager.hpp"
#include "game/saving/save_manager.hpp"
#include "game/shift/day_system.hpp"
#include "game/shift/penalty_bar_manager.hpp"
#include "game/shift/total_money_display.hpp"
#include "kit.hpp"

namespace content {

namespace {

using engine::HorizontalAlign;
using engine::VerticalAlign;
using namespace palette;

// The HUD strip at the top of the reference canvas (the world's HUD zone, 100 px a unit).
constexpr float kTopBarHeight = (kHudZone.max.y - kHudZone.min.y) * 100.0f;

// The HUD: chips for the day, the clock, the money and the lives, the penalty bar, the round buttons and
// the report chip, each wired to what it shows or does.
void BuildHud(GameSceneParts& parts, game::DaySystem& day, game::PenaltyBarManager& penalty,
              game::TotalMoneyDisplay& wallet) {
    engine::World& world = *parts.world;
    engine::Entity& canvas = *parts.canvas;
    engine::Entity& bar = world.Create("TopBar", &canvas);
    PlaceAlongTop(bar, {0, 0}, {0, kTopBarHeight});
    AddImage(bar, "panel", kDeepBlue);

    engine::Button& menu = RoundButton(world, "MenuButton", bar, 62, "icon_menu");
    // Beside the menu button, so the continue and game-over panels cover it like the rest of the strip.
    parts.settingsButton = &RoundButton(world, "SettingsButton", bar, 154, "icon_gear");
    day.dayCounterText = &Chip(world, "DayChip", "DayCounterText", bar, 216, 150, "icon_day", "1");
    // The clock is wide enough for a long day's "14:58", the money for five digits.
    day.dayTimerText = &Chip(world, "ClockChip", "DayTimerText", bar, 377, 230, "icon_clock", "3:00");
    wallet.totalMoneyTexts = {&Chip(world, "MoneyChip", "MoneyText", bar, 618, 240, "icon_coin", "0")};
    day.remainingLivesText =
        &Chip(world, "LivesChip", "RemainingLivesText", bar, 869, 200, "icon_heart", "5 / 5");

    // The penalty bar: a caption over a track with a coral fill.
    Text(world, "PenaltyBarCaption", bar, {0, 0.5f}, {1166, 26}, {176, 36}, "MISTAKES", 26, kCream);
    engine::Entity& track =
        Panel(world, "PenaltyBarBack", bar, {0, 0.5f}, {1166, -14}, {176, 34}, "bar_back", kTrack);
    engine::Entity& fill = world.Create("PenaltyBar", &track);
    Place(fill, {0.5f, 0.5f}, {0, 0}, {168, 26});
    engine::Image& penaltyFill = AddImage(fill, "bar_fill", kCoral);
    penaltyFill.fillMethod = engine::Image::FillMethod::Horizontal;
    penaltyFill.raycastTarget = false;
    penaltyFill.SetFill(0);
    penalty.penaltyBar = &penaltyFill;

    engine::Button& reduceWrong = RoundButton(world, "ReduceWrongButton", bar, 1306, "icon_heart", "+1");
    engine::Button& openWheel = RoundButton(world, "OpenWheelButton", bar, 1398, "icon_wheel");
    parts.marketButton = &RoundButton(world, "MarketButton", bar, 1490, "icon_market");
    penalty.reduceWrongButton = &reduceWrong;
    day.openWheelButton = &openWheel;

    // The report chip: what the shift is doing; a tap reopens the day's report once it has ended.
    engine::Entity& report =
        Panel(world, "ReportButton", bar, {0, 0.5f}, {1714, 0}, {344, kChipHeight}, "panel", kCream);
    engine::Button& reportButton = report.Add<engine::Button>();
    engine::Label& empty = Text(world, "ToDoListEmpty", report, {0.5f, 0.5f}, {0, 0}, {320, kChipHeight},
                                "On shift...", 38, kTeal);
    engine::Label& filled = Text(world, "ToDoListFilled", report, {0.5f, 0.5f}, {0, 0}, {320, kChipHeight},
                                 "Day over: report", 34, kCoral);
    empty.wordWrap = false;
    filled.wordWrap = false;
    day.toDoListEmpty = &empty.Owner();
    day.toDoListFilled = &filled.Owner();
    filled.Owner().SetActive(false);

    reportButton.AddListener(Call(&day, &game::DaySystem::TryOpenEndOfDayPanel));
    openWheel.AddListener(Call(&day, &game::DaySystem::OnOpenWheelButtonClicked));
    menu.AddListener(Call(&day, &game::DaySystem::OnReturnToMainMenuWithSave));
    reduceWrong.AddListener(Call(&penalty, &game::PenaltyBarManager::ReduceWrongProductCount));
}

// The panels over the scene: the day's report, the market and the wheel, the second chance and game over.
void BuildPanels(engine::World& world, GameSceneParts& parts, game::DaySystem& day,
                 game::PenaltyBarManager& penalty) {
    engine::Entity& canvas = *parts.canvas;
    // Panels live on a canvas of their own above the scene's other UI, so a modal dim covers everything.
    engine::Entity& layer = world.Create("PanelLayer", &canvas);
    layer.Add<engine::Canvas>().sortingOrder = 10;

    // The end-of-day report, below the HUD strip so the bar stays usable.
    engine::Entity& endOfDay =
        Panel(world, "EndOfDayPanel", layer, {0.5f, 0.5f}, {0, -56}, {720, 900}, "panel", kWhite);
    day.dayText = &Text(world, "DayText", endOfDay, {0.5f, 1}, {0, -185}, {640, 290}, "", 30, kDeepBlue,
                        HorizontalAlign::Center, VerticalAlign::Top);
    day.daySummaryText = &Text(world, "DaySummaryText", endOfDay, {0.5f, 1}, {20, -505}, {560, 400}, "", 34,
                               kDeepBlue, HorizontalAlign::Left, VerticalAlign::Top, /*bold=*/false);
    auto [closeReport, nextDay] = BottomButtons(world, endOfDay, {160, 86}, {280, 100}, "CloseReportButton",
                                                "Close", "NextDayButton", "Next Day");
    endOfDay.SetActive(false);
    day.endOfDayPanel = &endOfDay;
    day.nextDayButton = &nextDay;
    nextDay.AddListener(Call(&day, &game::DaySystem::StartNewDay));
    nextDay.AddListener(Hide(&endOfDay));
    closeReport.AddListener(Hide(&endOfDay));

    BuildMarketPart(parts, layer);

    engine::Entity* box = nullptr;
    engine::Entity& continuePanel = ModalPanel(world, "ContinuePanel", layer, {860, 580}, box);
    TitleBand(world, "ContinueTitle", *box, 860, "Second chance!", kTeal);
    Text(world, "ContinueMessage", *box, {0.5f, 0.5f}, {0, 20}, {720, 200},
         "Watch a short ad to clear your mistakes and keep the shop open.", 40, kDeepBlue,
         HorizontalAlign::Center, VerticalAlign::Middle, /*bold=*/false);
    auto [decline, accept] = BottomButtons(world, *box, {190, 96}, {320, 104}, "ContinueDeclineButton",
                                           "No thanks", "ContinueAcceptButton", "Continue");
    continuePanel.SetActive(false);
    penalty.adContinuePanel = &continuePanel;
    accept.AddListener(Call(&penalty, &game::PenaltyBarManager::OnAdWatchedContinue));
    decline.AddListener(Call(&penalty, &game::PenaltyBarManager::OnAdRejectedShowGameOver));

    engine::Entity& gameOver = ModalPanel(world, "GameOverPanel", layer, {720, 900}, box);
    TitleBand(world, "GameOverTitle", *box, 720, "Game Over", kCoral);
    day.gameOverText = &Text(world, "GameOverText", *box, {0.5f, 0.5f}, {20, 20}, {520, 440}, "", 40,
                             kDeepBlue, HorizontalAlign::Left, VerticalAlign::Middle, /*bold=*/false);
    auto [gameOverMenu, restart] = BottomButtons(world, *box, {160, 96}, {280, 104}, "GameOverMenuButton",
                                                 "Main Menu", "RestartButton", "Play Again");
    gameOver.SetActive(false);
    day.gameOverPanel = &gameOver;
    penalty.gameOverPanel = &gameOver;
    restart.AddListener(Call(&penalty, &game::PenaltyBarManager::RestartGame));
    gameOverMenu.AddListener(Call(&penalty, &game::PenaltyBarManager::OnReturnToMainMenu));
}

}  // namespace

void BuildShiftPart(GameSceneParts& parts) {
    engine::World& world = *parts.world;
    // The day cycle comes first of all the game's components, so a restore runs before the belt's start.
    engine::Entity& dayObject = world.Create("DaySystem");
    auto& day = dayObject.Add<game::DaySystem>();
    parts.daySystem = &day;
    day.difficultySettings = Difficulty();

    auto& save = world.Create("SaveManager").Add<game::SaveManager>();
    parts.saveManager = &save;
    game::CheckpointSaveManager* checkpoint = nullptr;
    if (!parts.tutorial)
        checkpoint = &world.Create("CheckpointSaveManager").Add<game::CheckpointSaveManager>();
    auto& wallet = world.Create("TotalMoneyDisplay").Add<game::TotalMoneyDisplay>();
    parts.totalMoneyDisplay = &wallet;
    auto& penalty = world.Create("PenaltyBarManager").Add<game::PenaltyBarManager>();
    parts.penaltyBar = &penalty;
    world.Create("AdManager").Add<game::AdManager>();

    // Products put on the table live under the table container; cash piles under the money container.
    engine::Entity& tableContainer = world.Create("TableContainer");
    tableContainer.SetPosition(
        {(kTableZone.min.x + kTableZone.max.x) * 0.5f, (kTableZone.min.y + kTableZone.max.y) * 0.5f, 0});
    parts.tableContainer = &tableContainer;
    engine::Entity& moneyContainer = world.Create("MoneyContainer");
    moneyContainer.SetPosition({(kScannerZone.min.x + kScannerZone.max.x) * 0.5f, kCounterZone.max.y, 0});
    parts.moneyContainer = &moneyContainer;

    day.audioSource = &AddSfx(world, "DaySFX");
    day.endDayClip = Clip(world, "end_day");
    day.countdownClip = Clip(world, "countdown");

    BuildHud(parts, day, penalty, wallet);
    BuildPanels(world, parts, day, penalty);

    day.totalMoneyDisplay = &wallet;
    day.originalButtonColor = kWhite;
    penalty.daySystem = &day;
    penalty.originalButtonColor = kWhite;
    save.tableContainer = &tableContainer;
    save.moneyContainer = &moneyContainer;
    if (checkpoint) {
        checkpoint->tableContainer = &tableContainer;
        checkpoint->penaltyBarManager = &penalty;
    }
}

void WireShiftPart(GameSceneParts& parts) {
    game::DaySystem& day = *parts.daySystem;
    day.conveyorBelt = parts.conveyorBelt;
    day.customerSpawner = parts.customerSpawner;
    day.productPrefabs = Catalogue();
    // A restored cash pile comes from the same template as a customer's payment.
    if (parts.customerSpawner && parts.saveManager)
        parts.saveManager->moneyPrefab = parts.customerSpawner->moneyPrefab;
}

}  // namespace content
