/*
 * Drives TutorialManager through its steps and checks what each one shows, spawns, logs and
 * unlocks, up to the fade that loads the main menu. The shared fixture loads a scene from a few
 * options, and the tests then advance steps directly or call the market button handlers. Starting
 * at a step and advancing into it differ: only advancing applies the entering effects, such as the
 * thief, the trash or the end of the day. Log checks that follow earlier activity note the sink's
 * size first, so older lines cannot satisfy them.
 */
#include <cmath>

#include "game/tutorial_fixture.hpp"

namespace tutorial_test {
namespace {

// What a scene started at a step must show. The halos field holds the digit of the visible halo,
// or nothing when none is shown.
struct StepView {
    TutorialStep step;
    bool catcher;
    const char* halos;
};

class TutorialSetup : public TutorialFixture, public ::testing::WithParamInterface<StepView> {};

// A scene that starts at a step shows it whole (instruction, arrow, catcher, halos) and applies no entering
// effect: no thief, no trash, no end of day.
TEST_P(TutorialSetup, AStartingStepIsShownWithoutItsEnteringEffect) {
    const StepView view = GetParam();
    Load({.start = view.step});
    // The step's number predicts the rest: BuyItem is 14, so it must read "T14" and, being 7 or
    // more, have no arrow.
    const auto n = size_t(view.step);
    EXPECT_EQ(instruction->Text(), "T" + std::to_string(n));
    engine::Entity* arrow = manager->CurrentArrow().Get();
    ASSERT_EQ(arrow != nullptr, n < 7);
    if (arrow) {
        EXPECT_EQ(arrow->Name(), "Arrow(Clone)");
        EXPECT_NEAR(arrow->Position().x, TargetAt(n).x, 1e-4);
        // The arrow hangs 1.5 above its target and bobs by 0.3, so a tolerance of 0.31 accepts it
        // at whatever moment the scene is checked.
        EXPECT_NEAR(arrow->Position().y, TargetAt(n).y + 1.5f, 0.31f);
    }
    EXPECT_EQ(catcher->ActiveSelf(), view.catcher);
    EXPECT_EQ(HalosShown(), view.halos);
    EXPECT_EQ(world.FindByName("Thief(Clone)"), nullptr);
    EXPECT_EQ(world.FindByName("Trash(Clone)"), nullptr);
    EXPECT_FALSE(day->dayEnded);
    EXPECT_TRUE(log.Has("isTutorialMode: True"));
}

// The catcher is on for the five NewStep entries only. Halo digits do not follow step order: 4 and
// 5 come before 1, 2 and 3. Cases are named after their step, so the names must stay unique for
// the test library.
INSTANTIATE_TEST_SUITE_P(
    EveryStep, TutorialSetup,
    ::testing::Values(
        StepView{TutorialStep::ConveyorPickup, false, ""}, StepView{TutorialStep::PlaceOnTable, false, ""},
        StepView{TutorialStep::ScanProduct, false, ""}, StepView{TutorialStep::GiveToCustomer, false, ""},
        StepView{TutorialStep::CollectMoney, false, ""}, StepView{TutorialStep::StopThief, false, ""},
        StepView{TutorialStep::DisposeTrash, false, ""}, StepView{TutorialStep::NewStep1, true, ""},
        StepView{TutorialStep::NewStep2, true, ""}, StepView{TutorialStep::NewStep3, true, ""},
        StepView{TutorialStep::NewStep4, true, "4"}, StepView{TutorialStep::NewStep5, true, "5"},
        StepView{TutorialStep::OpenMarket, false, "1"}, StepView{TutorialStep::BuyFromMarket, false, "2"},
        StepView{TutorialStep::BuyItem, false, "3"}),
    [](const ::testing::TestParamInfo<StepView>& info) { return game::TutorialStepName(info.param.step); });

using TutorialManagerTest = TutorialFixture;

// With two instructions and one arrow target, the first advance reaches "T1" but has no target, so
// the arrow goes. The second advance has no text either and must leave "T1" in place.
TEST_F(TutorialManagerTest, ShortListsKeepTheLastInstructionAndDropTheArrow) {
    Load({.instructions = 2, .arrowTargets = 1});
    ASSERT_TRUE(manager->CurrentArrow());
    manager->AdvanceStep();
    EXPECT_EQ(instruction->Text(), "T1");
    EXPECT_FALSE(manager->CurrentArrow());
    manager->AdvanceStep();
    Frames();
    EXPECT_EQ(instruction->Text(), "T1");
    EXPECT_EQ(world.FindByName("Arrow(Clone)"), nullptr);
}

TEST_F(TutorialManagerTest, AdvancingLogsByMemberNameAndEntersEachStepOnce) {
    Load({.start = TutorialStep::CollectMoney});
    // Marks where this advance begins in the log, so the three entries after it can be checked by
    // position: the step being left, the entering effect, then the new step. The texts must match
    // letter for letter, so converting this file's encoding would break them.
    const size_t from = log.Sink().Size();
    manager->AdvanceStep();
    auto entries = log.Sink().Entries();
    ASSERT_GE(entries.size(), from + 3);
    EXPECT_EQ(entries[from].text, "AdvanceStep çaðrýldý! Þu anki adým: CollectMoney");
    EXPECT_EQ(entries[from + 1].text, "[Tutorial] Hýrsýz spawnlandý");
    EXPECT_EQ(entries[from + 2].text, "Yeni step: StopThief");
    Frames();
    engine::Entity* thief = world.FindByName("Thief(Clone)");
    ASSERT_NE(thief, nullptr);
    EXPECT_EQ(thief->Position(), (engine::Vec3{5, 1, 0}));

    manager->AdvanceStep();
    EXPECT_TRUE(log.Has("[Tutorial] Çöp spawnlandý"));
    Frames();
    ASSERT_NE(world.FindByName("Trash(Clone)"), nullptr);
    EXPECT_EQ(world.FindByName("Trash(Clone)")->Position(), (engine::Vec3{-3, 2, 0}));

    // Ending the day belongs to entering NewStep4: arriving at NewStep3 must leave the day
    // running, and the next advance must end it.
    AdvanceTo(TutorialStep::NewStep3);
    EXPECT_FALSE(day->dayEnded);
    manager->AdvanceStep();
    EXPECT_TRUE(log.Has("[Tutorial] Market adýmýna geçildi, gün bitiriliyor"));
    EXPECT_TRUE(day->dayEnded);
    AdvanceTo(TutorialStep::OpenMarket);
    EXPECT_EQ(HalosShown(), "1");
}

TEST_F(TutorialManagerTest, WithoutTemplatesNothingSpawnsAndNothingIsLogged) {
    Load({.start = TutorialStep::CollectMoney, .thief = false});
    // The first advance enters the thief step and the second the trash step; neither may fail for
    // want of a template.
    manager->AdvanceStep();
    manager->AdvanceStep();
    Frames();
    // A search for the ending shared by both spawn messages, so one check covers thief and trash.
    EXPECT_FALSE(log.Contains("spawnlandý"));
    EXPECT_EQ(world.FindByName("Thief(Clone)"), nullptr);
    EXPECT_EQ(world.FindByName("Trash(Clone)"), nullptr);
}

TEST_F(TutorialManagerTest, EnteringTheReportStepEndsAnEndedDayAgain) {
    Load({.start = TutorialStep::NewStep3});
    day->TriggerEndDay();
    // Taken after the first end of day, so only a second "sona erdi" line can satisfy the check
    // below.
    const size_t from = log.Sink().Size();
    manager->AdvanceStep();
    EXPECT_TRUE(log.Sink().Has("Gün 1 sona erdi.", from));
}

// Advancing has no upper stop: from BuyItem, number 14, it goes on to 15, which has no member name
// and shows neither halo nor catcher.
TEST_F(TutorialManagerTest, AStepPastTheLastIsLoggedByItsNumber) {
    Load({.start = TutorialStep::BuyItem});
    manager->AdvanceStep();
    EXPECT_TRUE(log.Has("AdvanceStep çaðrýldý! Þu anki adým: BuyItem"));
    EXPECT_TRUE(log.Has("Yeni step: 15"));
    EXPECT_EQ(HalosShown(), "");
    EXPECT_FALSE(catcher->ActiveSelf());
}

// The alpha climbs from 0.3 to 0.8 in half a second and falls back in the next half. At 1.75 it is
// 0.75 into the second cycle, a quarter second before the low point, hence 0.3 + 0.25 = 0.55.
TEST_F(TutorialManagerTest, HalosPulseAsATriangleWaveAndTheArrowBobs) {
    Load();
    EXPECT_FLOAT_EQ(manager->HaloAlpha(0), 0.3f);
    EXPECT_FLOAT_EQ(manager->HaloAlpha(0.25), 0.55f);
    EXPECT_FLOAT_EQ(manager->HaloAlpha(0.5), 0.8f);
    EXPECT_FLOAT_EQ(manager->HaloAlpha(1.0), 0.3f);
    EXPECT_NEAR(manager->HaloAlpha(1.75), 0.55f, 1e-5);

    // Moves the clock away from zero, where the sine would vanish and a missing bob would go
    // unnoticed. At t = 0.4 the offset would be 1.5 + 0.3 * sin(1.2), about 1.78.
    Seconds(0.4);
    const double t = world.Time().time;
    engine::Entity& arrow = *manager->CurrentArrow();
    EXPECT_NEAR(arrow.Position().y, TargetAt(0).y + 1.5 + 0.3 * std::sin(3 * t), 1e-4);
    // The target is read every frame.
    manager->arrowTargets[0]->SetPosition({4, 4, 0});
    Frames();
    EXPECT_NEAR(arrow.Position().x, 4, 1e-4);
}

TEST_F(TutorialManagerTest, AShownHaloFollowsTheScreenCentreOfItsTarget) {
    Load({.start = TutorialStep::OpenMarket});
    Frames();
    // The halos list counts from zero while the digits count from one, so halos[0] is the ring
    // shown as "1". Screen centres are compared because they hold whatever anchors the two
    // rectangles use.
    const engine::Vec2 halo = engine::ScreenRectOf(*halos[0]).Center();
    const engine::Vec2 target = engine::ScreenRectOf(*manager->haloTarget).Center();
    EXPECT_NEAR(halo.x, target.x, 0.01);
    EXPECT_NEAR(halo.y, target.y, 0.01);
    EXPECT_FLOAT_EQ(manager->haloImage->color.a, manager->HaloAlpha(world.Time().time));
    // A hidden halo is left alone.
    EXPECT_EQ(halos[1]->Get<engine::UiRect>()->anchoredPosition, (engine::Vec2{0, 0}));
}

TEST_F(TutorialManagerTest, AHaloHidesWithItsTargetAndComesBackWithIt) {
    // The market closed at its buy step: the ring goes with the button and returns when it is reopened;
    // the step stays.
    Load({.start = TutorialStep::BuyFromMarket});
    Frames();
    ASSERT_EQ(HalosShown(), "2");
    manager->haloTarget2->SetActive(false);
    Frames();
    EXPECT_EQ(HalosShown(), "");
    EXPECT_EQ(manager->currentStep, TutorialStep::BuyFromMarket);
    manager->haloTarget2->SetActive(true);
    // Moved as it reappears, so the centre check proves that the ring follows the new place and is
    // not merely shown again at the old one.
    manager->haloTarget2->Get<engine::UiRect>()->anchoredPosition = {900, 300};
    Frames();
    EXPECT_EQ(HalosShown(), "2");
    const engine::Vec2 halo = engine::ScreenRectOf(*halos[1]).Center();
    const engine::Vec2 target = engine::ScreenRectOf(*manager->haloTarget2).Center();
    EXPECT_NEAR(halo.x, target.x, 0.01);
    EXPECT_NEAR(halo.y, target.y, 0.01);
    // Another step's target showing brings back no ring of its own.
    manager->haloTarget3->SetActive(false);
    manager->haloTarget3->SetActive(true);
    Frames();
    EXPECT_EQ(HalosShown(), "2");
}

// Each handler has one step at which it acts: OpenMarket, BuyFromMarket and BuyItem in turn. At
// NewStep5 all three calls must leave the step and the fade untouched.
TEST_F(TutorialManagerTest, MarketOperationsActOnlyAtTheirOwnStep) {
    Load({.start = TutorialStep::NewStep5});
    manager->OnMarketButtonClicked();
    manager->OnMarketBuyButtonClicked();
    manager->OnInsideMarketButtonClicked();
    EXPECT_EQ(manager->currentStep, TutorialStep::NewStep5);
    EXPECT_FALSE(fade->Owner().ActiveSelf());

    manager->AdvanceStep();
    manager->OnMarketBuyButtonClicked();
    EXPECT_EQ(manager->currentStep, TutorialStep::OpenMarket);
    manager->OnMarketButtonClicked();
    EXPECT_EQ(manager->currentStep, TutorialStep::BuyFromMarket);
    EXPECT_EQ(HalosShown(), "2");
    manager->OnMarketButtonClicked();
    manager->OnMarketBuyButtonClicked();
    EXPECT_EQ(manager->currentStep, TutorialStep::BuyItem);
    EXPECT_EQ(HalosShown(), "3");
    // The last button does not advance: the step stays at BuyItem while the halo goes and the fade
    // object is switched on.
    manager->OnInsideMarketButtonClicked();
    EXPECT_EQ(manager->currentStep, TutorialStep::BuyItem);
    EXPECT_EQ(HalosShown(), "");
    EXPECT_TRUE(fade->Owner().ActiveSelf());
}

// The fade takes two seconds, so one second gives 0.5. Three seconds at time scale 0 add nothing,
// and 1.1 more at normal scale cover the remaining half and load the menu.
TEST_F(TutorialManagerTest, TheFadeRunsOnScaledTimeThenLoadsTheMenu) {
    Load({.start = TutorialStep::BuyItem});
    manager->OnInsideMarketButtonClicked();
    // The first step runs in the pressing frame.
    EXPECT_LT(fade->alpha, 0.01f);
    Seconds(1);
    EXPECT_NEAR(fade->alpha, 0.5f, 0.02f);
    world.SetTimeScale(0);
    Seconds(3);
    EXPECT_NEAR(fade->alpha, 0.5f, 0.02f);
    EXPECT_EQ(world.ActiveSceneName(), "TutorialScene");
    world.SetTimeScale(1);
    Seconds(1.1);
    EXPECT_EQ(world.ActiveSceneName(), "MainMenuScene");
    // This way out does not set the completion flag; EndTutorial does.
    EXPECT_FALSE(world.Preferences().Has("TutorialCompleted"));
}

TEST_F(TutorialManagerTest, ASecondPressDuringTheFadeStartsASecondFade) {
    Load({.start = TutorialStep::BuyItem});
    manager->OnInsideMarketButtonClicked();
    Seconds(1);
    // The first press hid this halo, so it is switched back on before the second.
    manager->haloImage3->Owner().SetActive(true);
    manager->OnInsideMarketButtonClicked();
    EXPECT_EQ(manager->currentStep, TutorialStep::BuyItem);
    // The first fade would now stand near 0.55 and the second near 0.05, so a value below 0.1
    // shows which one wrote last.
    Seconds(0.1);
    // The later fade restarts from zero and writes after the first one.
    EXPECT_LT(fade->alpha, 0.1f);
    // That makes 2.1 seconds since the first press but only 1.1 since the second: the first fade
    // still finishes on time and loads the menu.
    Seconds(1);
    EXPECT_EQ(world.ActiveSceneName(), "MainMenuScene");
}

TEST_F(TutorialManagerTest, OutsideTheTutorialSceneTheModeIsOffButTheStepIsShown) {
    // The mode is on by default, so it is loading under another scene name that turns it off.
    EXPECT_TRUE(TutorialManager{}.isTutorialMode);
    Load({.name = "GameScene"});
    EXPECT_FALSE(manager->isTutorialMode);
    EXPECT_TRUE(log.Has("isTutorialMode: False"));
    EXPECT_EQ(instruction->Text(), "T0");
    EXPECT_TRUE(manager->CurrentArrow());
}

TEST_F(TutorialManagerTest, EndTutorialMarksItDoneWithoutSaving) {
    Load();
    manager->EndTutorial();
    EXPECT_EQ(world.Preferences().GetInt("TutorialCompleted"), 1);
}

TEST_F(TutorialManagerTest, WhatTheManagerNeedsIsCheckedWhenTheSceneIsBuilt) {
    // One short instruction, a prefab name without a template and a null arrow target; the
    // remaining references are left unset and no day system is created.
    world.AddScene("TutorialScene", [](engine::World& w) {
        auto& m = w.Create("TutorialManager").Add<TutorialManager>();
        m.instructions = {"a"};
        m.arrowPrefab = "Nothing";
        m.arrowTargets.push_back(nullptr);
    });
    try {
        world.LoadSceneNow("TutorialScene");
    } catch (const std::exception&) {
    }
    std::string errors;
    for (const std::string& e : world.SceneErrors()) errors += e + "\n";
    // The closing quote in "haloImage'" matters: without it the name would also be found inside
    // haloImage2 and haloImage3, and a missing report would pass.
    for (const char* field : {"instructionText", "arrowPrefab", "arrowTargets", "tutorialClickCatcher",
                              "fadeCanvas", "haloImage'", "haloImage2", "haloImage3", "DaySystem"})
        EXPECT_NE(errors.find(field), std::string::npos) << field << " in\n" << errors;
}

}  // namespace
}  // namespace tutorial_test
