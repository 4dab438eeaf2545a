// The shift part of the game scene: day cycle, money, penalty bar, saving, HUD and panels; and the
// placeholder main menu.
#include <filesystem>
#include <functional>
#include <string>

#include "content/content.hpp"
#include "content/game_scene.hpp"
#include "content/sounds.hpp"
#include "engine/audio.hpp"
#include "engine/input.hpp"
#include "engine/ui.hpp"
#include "game/ads/ad_manager.hpp"
#include "game/counter/customer_spawner.hpp"
#include "game/floor/conveyor_belt.hpp"
#include "game/market/fortune_wheel_controller.hpp"
#include "game/market/market_effect_controller.hpp"
#include "game/saving/checkpoint_save_manager.hpp"
#include "game/saving/save_manager.hpp"
#include "game/shift/day_system.hpp"
#include "game/shift/penalty_bar_manager.hpp"
#include "game/shift/total_money_display.hpp"

namespace content {

namespace {

using engine::Color;
using engine::Vec2;
using engine::Vec3;

// Palette (docs/art.md).
constexpr Color kCream = Color::Hex(0xf6efe2);
constexpr Color kDeepBlue = Color::Hex(0x264653);
constexpr Color kTeal = Color::Hex(0x2a9d8f);
constexpr Color kCoral = Color::Hex(0xe76f51);
constexpr Color kOrange = Color::Hex(0xf4a261);
constexpr Color kWhite = Color::White();
constexpr Color kDim{0.05f, 0.08f, 0.1f, 0.62f};

// The HUD strip at the top of the reference canvas (the world's HUD zone, 100 px a unit).
constexpr float kTopBarHeight = (kHudZone.max.y - kHudZone.min.y) * 100.0f;
constexpr float kChipHeight = 78;

// ---------------------------------------------------------------- small UI builders

engine::UiRect& Place(engine::Entity& e, Vec2 anchor, Vec2 position, Vec2 size) {
    auto& rect = e.Add<engine::UiRect>();
    rect.Set(anchor, position, size);
    return rect;
}

engine::Image& AddImage(engine::Entity& e, const std::string& sprite, Color color) {
    auto& image = e.Add<engine::Image>();
    image.sprite = sprite;
    image.color = color;
    return image;
}

engine::Label& AddLabel(engine::Entity& e, const std::string& text, float size, Color color,
                        engine::HorizontalAlign horizontal = engine::HorizontalAlign::Center,
                        engine::VerticalAlign vertical = engine::VerticalAlign::Middle, bool bold = true) {
    auto& label = e.Add<engine::Label>();
    label.text = text;
    label.fontSize = size;
    label.color = color;
    label.horizontal = horizontal;
    label.vertical = vertical;
    label.bold = bold;
    return label;
}

engine::Entity& Panel(engine::World& world, const std::string& name, engine::Entity& parent, Vec2 anchor,
                      Vec2 position, Vec2 size, const std::string& sprite, Color color) {
    engine::Entity& e = world.Create(name, &parent);
    Place(e, anchor, position, size);
    AddImage(e, sprite, color);
    return e;
}

engine::Label& Text(engine::World& world, const std::string& name, engine::Entity& parent, Vec2 anchor,
                    Vec2 position, Vec2 size, const std::string& text, float fontSize, Color color,
                    engine::HorizontalAlign horizontal = engine::HorizontalAlign::Center,
                    engine::VerticalAlign vertical = engine::VerticalAlign::Middle, bool bold = true) {
    engine::Entity& e = world.Create(name, &parent);
    Place(e, anchor, position, size);
    return AddLabel(e, text, fontSize, color, horizontal, vertical, bold);
}

// Button looks: the teal face for the main action, a cream one for the quieter choice.
enum class Look { Primary, Secondary };

// A button with a face image and an optional caption.
engine::Button& MakeButton(engine::World& world, const std::string& name, engine::Entity& parent, Vec2 anchor,
                           Vec2 position, Vec2 size, Look look, const std::string& caption,
                           float fontSize = 40) {
    const bool primary = look == Look::Primary;
    engine::Entity& e =
        Panel(world, name, parent, anchor, position, size, primary ? "button" : "panel", kWhite);
    auto& button = e.Add<engine::Button>();
    if (!caption.empty()) {
        engine::Entity& text = world.Create(name + "Label", &e);
        Place(text, {0.5f, 0.5f}, {0, primary ? 4.0f : 2.0f}, {size.x - 20, size.y - 16});
        AddLabel(text, caption, fontSize, primary ? kWhite : kDeepBlue).wordWrap = false;
    }
    return button;
}

// A round HUD button carrying an icon or a short caption.
engine::Button& RoundButton(engine::World& world, const std::string& name, engine::Entity& parent, float x,
                            const std::string& icon, const std::string& caption = "") {
    engine::Entity& e = Panel(world, name, parent, {0, 0.5f}, {x, 0}, {84, 84}, "button_round", kWhite);
    auto& button = e.Add<engine::Button>();
    engine::Entity& glyph = world.Create(name + "Icon", &e);
    Place(glyph, {0.5f, 0.5f}, {0, 3}, caption.empty() ? Vec2{52, 52} : Vec2{34, 34});
    AddImage(glyph, icon, kWhite).preserveAspect = true;
    if (!caption.empty()) {
        glyph.Get<engine::UiRect>()->anchoredPosition = {-13, 4};
        engine::Entity& text = world.Create(name + "Label", &e);
        Place(text, {0.5f, 0.5f}, {17, 3}, {36, 36});
        AddLabel(text, caption, 24, kWhite).wordWrap = false;
    }
    return button;
}

// A HUD chip: a rounded pill with an icon on the left and a value label.
engine::Label& Chip(engine::World& world, const std::string& chipName, const std::string& labelName,
                    engine::Entity& bar, float left, float width, const std::string& icon,
                    const std::string& text) {
    engine::Entity& chip = Panel(world, chipName, bar, {0, 0.5f}, {left + width * 0.5f, 0},
                                 {width, kChipHeight}, "panel", kCream);
    engine::Entity& glyph = world.Create(chipName + "Icon", &chip);
    Place(glyph, {0, 0.5f}, {42, 0}, {54, 54});
    AddImage(glyph, icon, kWhite).preserveAspect = true;
    engine::Label& label = Text(world, labelName, chip, {0, 0.5f}, {(width + 74) * 0.5f, 0},
                                {width - 86, kChipHeight}, text, 44, kDeepBlue);
    label.wordWrap = false;
    return label;
}

// A full-screen dim that takes every press, with a centred box on it: the modal panels.
engine::Entity& ModalPanel(engine::World& world, const std::string& name, engine::Entity& layer, Vec2 boxSize,
                           engine::Entity*& box) {
    engine::Entity& panel = world.Create(name, &layer);
    panel.Add<engine::UiRect>().SetFill();
    AddImage(panel, "", kDim).raycastTarget = true;
    box = &Panel(world, name + "Box", panel, {0.5f, 0.5f}, {0, 0}, boxSize, "panel", kWhite);
    return panel;
}

// A coloured band across the top of a panel box, with a title on it.
void TitleBand(engine::World& world, const std::string& name, engine::Entity& box, float width,
               const std::string& title, Color color) {
    engine::Entity& band =
        Panel(world, name + "Band", box, {0.5f, 1}, {0, -70}, {width - 80, 100}, "panel", color);
    engine::Entity& text = world.Create(name, &band);
    Place(text, {0.5f, 0.5f}, {0, 2}, {width - 120, 90});
    AddLabel(text, title, 56, kWhite).wordWrap = false;
}

engine::ClipRef Sound(engine::World& world, const std::string& name) {
    auto& audio = world.Use<engine::Audio>();
    if (auto known = audio.Clip(name)) return known;
    const SoundRecipe* recipe = FindSoundRecipe(name);
    return audio.AddClip(name, recipe ? recipe->length : 1.0f);
}

template <class T>
std::function<void()> Call(T* component, void (T::*method)()) {
    return [ref = engine::Ref<T>(component), method] {
        if (ref) (ref.Get()->*method)();
    };
}

std::function<void()> Hide(engine::Entity* panel) {
    return [ref = engine::Ref<engine::Entity>(panel)] {
        if (ref) ref->SetActive(false);
    };
}

// ---------------------------------------------------------------- the HUD

struct Hud {
    engine::Label* dayCounter = nullptr;
    engine::Label* clock = nullptr;
    engine::Label* money = nullptr;
    engine::Label* lives = nullptr;
    engine::Image* penaltyFill = nullptr;
    engine::Button* reduceWrong = nullptr;
    engine::Button* openWheel = nullptr;
    engine::Button* menu = nullptr;
    engine::Button* report = nullptr;
    engine::Entity* toDoFilled = nullptr;
    engine::Entity* toDoEmpty = nullptr;
};

Hud BuildHud(engine::World& world, engine::Entity& canvas) {
    Hud hud;
    engine::Entity& bar = world.Create("TopBar", &canvas);
    auto& rect = bar.Add<engine::UiRect>();
    rect.anchorMin = {0, 1};
    rect.anchorMax = {1, 1};
    rect.pivot = {0.5f, 1};
    rect.anchoredPosition = {0, 0};
    rect.sizeDelta = {0, kTopBarHeight};
    AddImage(bar, "panel", kDeepBlue);

    hud.menu = &RoundButton(world, "MenuButton", bar, 62, "icon_menu");
    hud.dayCounter = &Chip(world, "DayChip", "DayCounterText", bar, 124, 170, "icon_day", "1");
    hud.clock = &Chip(world, "ClockChip", "DayTimerText", bar, 310, 230, "icon_clock", "3:00");
    hud.money = &Chip(world, "MoneyChip", "MoneyText", bar, 556, 280, "icon_coin", "0");
    hud.lives = &Chip(world, "LivesChip", "RemainingLivesText", bar, 852, 196, "icon_heart", "5 / 5");

    // The penalty bar: a caption over a track with a coral fill.
    Text(world, "PenaltyBarCaption", bar, {0, 0.5f}, {1202, 26}, {280, 36}, "MISTAKES", 26, kCream);
    engine::Entity& track = Panel(world, "PenaltyBarBack", bar, {0, 0.5f}, {1202, -14}, {280, 34}, "bar_back",
                                  Color::Hex(0xd8cfc0));
    engine::Entity& fill = world.Create("PenaltyBar", &track);
    Place(fill, {0.5f, 0.5f}, {0, 0}, {272, 26});
    hud.penaltyFill = &AddImage(fill, "bar_fill", kCoral);
    hud.penaltyFill->fillMethod = engine::Image::FillMethod::Horizontal;
    hud.penaltyFill->raycastTarget = false;
    hud.penaltyFill->SetFill(0);

    hud.reduceWrong = &RoundButton(world, "ReduceWrongButton", bar, 1398, "icon_heart", "+1");
    hud.openWheel = &RoundButton(world, "OpenWheelButton", bar, 1490, "icon_wheel");

    // The report chip: what the shift is doing; a tap reopens the day's report once it has ended.
    engine::Entity& report =
        Panel(world, "ReportButton", bar, {0, 0.5f}, {1714, 0}, {344, kChipHeight}, "panel", kCream);
    hud.report = &report.Add<engine::Button>();
    engine::Label& empty = Text(world, "ToDoListEmpty", report, {0.5f, 0.5f}, {0, 0}, {320, kChipHeight},
                                "On shift...", 38, kTeal);
    engine::Label& filled = Text(world, "ToDoListFilled", report, {0.5f, 0.5f}, {0, 0}, {320, kChipHeight},
                                 "Day over: report", 34, kCoral);
    empty.wordWrap = false;
    filled.wordWrap = false;
    hud.toDoEmpty = &empty.Owner();
    hud.toDoFilled = &filled.Owner();
    hud.toDoFilled->SetActive(false);
    return hud;
}

// ---------------------------------------------------------------- the panels

struct Panels {
    engine::Entity* endOfDay = nullptr;
    engine::Label* dayText = nullptr;
    engine::Label* daySummary = nullptr;
    engine::Button* nextDay = nullptr;
    engine::Button* closeReport = nullptr;
    engine::Entity* wheel = nullptr;
    engine::Button* closeWheel = nullptr;
    engine::Entity* continuePanel = nullptr;
    engine::Button* accept = nullptr;
    engine::Button* decline = nullptr;
    engine::Entity* gameOver = nullptr;
    engine::Label* gameOverText = nullptr;
    engine::Button* restart = nullptr;
    engine::Button* gameOverMenu = nullptr;
};

Panels BuildPanels(engine::World& world, engine::Entity& canvas) {
    Panels p;
    // Panels live on a canvas of their own above the scene's other UI, so a modal dim covers everything.
    engine::Entity& layer = world.Create("PanelLayer", &canvas);
    layer.Add<engine::Canvas>().sortingOrder = 10;

    // The end-of-day report, below the HUD strip so the bar stays usable.
    p.endOfDay = &Panel(world, "EndOfDayPanel", layer, {0.5f, 0.5f}, {0, -56}, {720, 900}, "panel", kWhite);
    p.dayText = &Text(world, "DayText", *p.endOfDay, {0.5f, 1}, {0, -185}, {640, 290}, "", 30, kDeepBlue,
                      engine::HorizontalAlign::Center, engine::VerticalAlign::Top);
    p.daySummary = &Text(world, "DaySummaryText", *p.endOfDay, {0.5f, 1}, {20, -505}, {560, 400}, "", 34,
                         kDeepBlue, engine::HorizontalAlign::Left, engine::VerticalAlign::Top, false);
    p.closeReport = &MakeButton(world, "CloseReportButton", *p.endOfDay, {0.5f, 0}, {-160, 86}, {280, 100},
                                Look::Secondary, "Close");
    p.nextDay = &MakeButton(world, "NextDayButton", *p.endOfDay, {0.5f, 0}, {160, 86}, {280, 100},
                            Look::Primary, "Next Day");
    p.endOfDay->SetActive(false);

    // The wheel's panel; the market subsystem fills it in.
    p.wheel = &Panel(world, "FortuneWheelPanel", layer, {0.5f, 0.5f}, {0, -56}, {680, 720}, "panel", kWhite);
    TitleBand(world, "FortuneWheelTitle", *p.wheel, 680, "Lucky Wheel", kOrange);
    engine::Entity& wheelIcon = world.Create("FortuneWheelIcon", p.wheel);
    Place(wheelIcon, {0.5f, 0.5f}, {0, 10}, {320, 320});
    AddImage(wheelIcon, "icon_wheel", kWhite).preserveAspect = true;
    p.closeWheel = &MakeButton(world, "CloseWheelButton", *p.wheel, {0.5f, 0}, {0, 86}, {280, 100},
                               Look::Secondary, "Close");
    p.wheel->SetActive(false);

    engine::Entity* box = nullptr;
    p.continuePanel = &ModalPanel(world, "ContinuePanel", layer, {860, 580}, box);
    TitleBand(world, "ContinueTitle", *box, 860, "Second chance!", kTeal);
    Text(world, "ContinueMessage", *box, {0.5f, 0.5f}, {0, 20}, {720, 200},
         "Watch a short ad to clear your mistakes and keep the shop open.", 40, kDeepBlue,
         engine::HorizontalAlign::Center, engine::VerticalAlign::Middle, false);
    p.decline = &MakeButton(world, "ContinueDeclineButton", *box, {0.5f, 0}, {-190, 96}, {320, 104},
                            Look::Secondary, "No thanks");
    p.accept = &MakeButton(world, "ContinueAcceptButton", *box, {0.5f, 0}, {190, 96}, {320, 104},
                           Look::Primary, "Continue");
    p.continuePanel->SetActive(false);

    p.gameOver = &ModalPanel(world, "GameOverPanel", layer, {720, 900}, box);
    TitleBand(world, "GameOverTitle", *box, 720, "Game Over", kCoral);
    p.gameOverText = &Text(world, "GameOverText", *box, {0.5f, 0.5f}, {20, 20}, {520, 440}, "", 40, kDeepBlue,
                           engine::HorizontalAlign::Left, engine::VerticalAlign::Middle, false);
    p.gameOverMenu = &MakeButton(world, "GameOverMenuButton", *box, {0.5f, 0}, {-160, 96}, {280, 104},
                                 Look::Secondary, "Main Menu");
    p.restart = &MakeButton(world, "RestartButton", *box, {0.5f, 0}, {160, 96}, {280, 104}, Look::Primary,
                            "Play Again");
    p.gameOver->SetActive(false);
    return p;
}

}  // namespace

// ---------------------------------------------------------------- the game scene's shift part

void BuildShiftPart(GameSceneParts& parts) {
    engine::World& world = *parts.world;
    // The day cycle comes first of all the game's components, so a restore runs before the belt's start.
    engine::Entity& dayObject = world.Create("DaySystem");
    auto& day = dayObject.Add<game::DaySystem>();
    parts.daySystem = &day;

    auto table = game::ReadDifficultyTable(std::filesystem::path(DataDir()) / "data" / "difficulty.json");
    if (!table) throw engine::SceneError(table.error());
    day.difficultySettings = std::move(table).value();

    auto& save = world.Create("SaveManager").Add<game::SaveManager>();
    parts.saveManager = &save;
    auto& checkpoint = world.Create("CheckpointSaveManager").Add<game::CheckpointSaveManager>();
    auto& wallet = world.Create("TotalMoneyDisplay").Add<game::TotalMoneyDisplay>();
    parts.totalMoneyDisplay = &wallet;
    auto& penalty = world.Create("PenaltyBarManager").Add<game::PenaltyBarManager>();
    parts.penaltyBar = &penalty;
    world.Create("MarketEffectController").Add<game::MarketEffectController>();
    world.Create("FortuneWheelController").Add<game::FortuneWheelController>();
    world.Create("AdManager").Add<game::AdManager>();

    // Products put on the table live under the table container; cash piles under the money container.
    engine::Entity& tableContainer = world.Create("TableContainer");
    tableContainer.SetPosition(
        {(kTableZone.min.x + kTableZone.max.x) * 0.5f, (kTableZone.min.y + kTableZone.max.y) * 0.5f, 0});
    parts.tableContainer = &tableContainer;
    engine::Entity& moneyContainer = world.Create("MoneyContainer");
    moneyContainer.SetPosition({(kScannerZone.min.x + kScannerZone.max.x) * 0.5f, kCounterZone.max.y, 0});
    parts.moneyContainer = &moneyContainer;

    engine::Entity& audioObject = world.Create("DaySFX");
    auto& audio = audioObject.Add<engine::AudioSource>();

    Hud hud = BuildHud(world, *parts.canvas);
    Panels panels = BuildPanels(world, *parts.canvas);

    day.dayTimerText = hud.clock;
    day.dayCounterText = hud.dayCounter;
    day.toDoListFilled = hud.toDoFilled;
    day.toDoListEmpty = hud.toDoEmpty;
    day.nextDayButton = panels.nextDay;
    day.totalMoneyDisplay = &wallet;
    day.fortuneWheelPanel = panels.wheel;
    day.openWheelButton = hud.openWheel;
    day.originalButtonColor = kWhite;
    day.endOfDayPanel = panels.endOfDay;
    day.gameOverPanel = panels.gameOver;
    day.gameOverText = panels.gameOverText;
    day.dayText = panels.dayText;
    day.daySummaryText = panels.daySummary;
    day.audioSource = &audio;
    day.endDayClip = Sound(world, "end_day");
    day.countdownClip = Sound(world, "countdown");
    day.remainingLivesText = hud.lives;

    wallet.totalMoneyTexts = {hud.money};

    penalty.daySystem = &day;
    penalty.adContinuePanel = panels.continuePanel;
    penalty.gameOverPanel = panels.gameOver;
    penalty.penaltyBar = hud.penaltyFill;
    penalty.reduceWrongButton = hud.reduceWrong;
    penalty.originalButtonColor = kWhite;

    save.tableContainer = &tableContainer;
    save.moneyContainer = &moneyContainer;
    checkpoint.tableContainer = &tableContainer;
    checkpoint.penaltyBarManager = &penalty;

    // Controls.
    panels.nextDay->AddListener(Call(&day, &game::DaySystem::StartNewDay));
    panels.nextDay->AddListener(Hide(panels.endOfDay));
    panels.closeReport->AddListener(Hide(panels.endOfDay));
    hud.report->AddListener(Call(&day, &game::DaySystem::TryOpenEndOfDayPanel));
    hud.openWheel->AddListener(Call(&day, &game::DaySystem::OnOpenWheelButtonClicked));
    hud.menu->AddListener(Call(&day, &game::DaySystem::OnReturnToMainMenuWithSave));
    hud.reduceWrong->AddListener(Call(&penalty, &game::PenaltyBarManager::ReduceWrongProductCount));
    panels.closeWheel->AddListener(Hide(panels.wheel));
    panels.accept->AddListener(Call(&penalty, &game::PenaltyBarManager::OnAdWatchedContinue));
    panels.decline->AddListener(Call(&penalty, &game::PenaltyBarManager::OnAdRejectedShowGameOver));
    panels.restart->AddListener(Call(&penalty, &game::PenaltyBarManager::RestartGame));
    panels.gameOverMenu->AddListener(Call(&penalty, &game::PenaltyBarManager::OnReturnToMainMenu));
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

// ---------------------------------------------------------------- the placeholder main menu

void BuildMainMenuScene(engine::World& world) {
    engine::Entity& camera = world.Create("Main Camera");
    camera.SetPosition({0, 0, -10});
    auto& cam = camera.Add<engine::Camera>();
    cam.orthographicSize = 5.4f;
    cam.background = kCream;

    world.Create("AdManager").Add<game::AdManager>();
    AddMusic(world);

    engine::Entity& canvas = world.Create("Canvas");
    canvas.Add<engine::Canvas>();
    Text(world, "TitleText", canvas, {0.5f, 0.5f}, {0, 200}, {1400, 200}, "Checkout Shift", 120, kDeepBlue);
    engine::Button& play = MakeButton(world, "PlayButton", canvas, {0.5f, 0.5f}, {0, -80}, {420, 130},
                                      Look::Primary, "Play", 60);
    play.AddListener([] { engine::World::Get().LoadScene("GameScene"); });
}

}  // namespace content
