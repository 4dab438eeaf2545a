/*
 * Runs the Tutorial component in a small GameScene and checks its text, colour, floating box,
 * stored progress and final removal. The fixture builds the canvas, panel, label and anchor, and
 * the tests drive them with preferences, key presses and frames. Progress is kept in the
 * "Tutorial" preference, so a test that starts partway must set it before Load. The last test
 * builds a faulty scene of its own and reads the errors that loading reports.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/input.hpp"
#include "engine/prefs.hpp"
#include "engine/ui.hpp"
#include "engine/world.hpp"
#include "game/frames.hpp"
#include "game/tutorial/tutorial.hpp"

namespace {

using game::StateMessage;
using game::Tutorial;
using game::TutorialState;

class HintTest : public ::testing::Test {
protected:
    engine::World world;
    engine::Input& input = world.Use<engine::Input>();
    // Raw pointers into the loaded scene, as is the label: do not use them once the panel and the
    // anchor are gone.
    Tutorial* hint = nullptr;
    engine::Label* label = nullptr;
    // A Ref tests false once its entity is removed, so the removal itself can be checked.
    engine::Ref<engine::Entity> panel;

    HintTest() {
        world.AddTemplate("Box", [](engine::World&, engine::Entity&) {});
    }

    // Registers the scene, loads it and runs one frame, so the checks see the state after a first
    // update. Panel, label and hint are empty until the builder has run.
    void Load(std::vector<StateMessage> messages) {
        world.AddScene("GameScene", [this, messages](engine::World& w) {
            auto& canvas = w.Create("Canvas");
            canvas.Add<engine::Canvas>();
            auto& panelObject = w.Create("HintPanel", &canvas);
            panel = &panelObject;
            label = &w.Create("HintText", &panelObject).Add<engine::Label>();
            label->text = "scene text";
            auto& anchor = w.Create("HintAnchor");
            anchor.SetPosition({1, 2, 0});
            hint = &anchor.Add<Tutorial>();
            hint->stateMessages = messages;
            hint->tutorialMessage = label;
            hint->tutorialBoxPrefab = "Box";
        });
        world.LoadSceneNow("GameScene");
        Frames();
    }
    void Frames(int n = 1) { test_time::Frames(world, n); }
    // Feeds the press and runs one frame, so the resulting state can be read on return.
    void Key(char k) {
        input.FeedKey(engine::KeyOf(k));
        Frames();
    }
    const std::vector<StateMessage> kAll{{TutorialState::PickFromConveyor, "one"},
                                         {TutorialState::DragToTable, "two"},
                                         {TutorialState::WaitForCustomer, "three"}};
};

TEST_F(HintTest, AFirstRunShowsTheFirstMessageInBlackAndTheKeysStepThrough) {
    Load(kAll);
    EXPECT_EQ(label->Text(), "one");
    EXPECT_EQ(label->color, (engine::Color{0, 0, 0, 1}));
    ASSERT_TRUE(hint->TutorialBox());
    // Read after the last frame, so this is the time the box was placed with: the anchor's height
    // of 2 plus a swing of up to 0.5 either way.
    const double t = world.Time().time;
    EXPECT_NEAR(hint->TutorialBox()->Position().y, 2 + 0.5 * std::sin(5 * t), 1e-4);
    Key('Y');  // not this state's key
    EXPECT_EQ(hint->CurrentState(), TutorialState::PickFromConveyor);
    Key('T');
    EXPECT_EQ(label->Text(), "two");
    EXPECT_EQ(world.Preferences().GetInt("Tutorial"), 2);
    // T leaves only the first state; the second waits for Y, so a repeated T must change nothing.
    Key('T');
    EXPECT_EQ(hint->CurrentState(), TutorialState::DragToTable);
    Key('Y');
    EXPECT_EQ(label->Text(), "three");
    EXPECT_EQ(world.Preferences().GetInt("Tutorial"), 3);
    Frames();
    EXPECT_EQ(world.FindByName("Box(Clone)"), nullptr);
    // 4.9 seconds must leave the panel up and 5.1 must not, which brackets the five-second wait
    // without relying on an exact frame.
    test_time::Seconds(world, 4.9);
    EXPECT_TRUE(panel);
    test_time::Seconds(world, 0.2);
    EXPECT_FALSE(panel);
    EXPECT_EQ(world.FindByName("HintAnchor"), nullptr);
}

TEST_F(HintTest, TheKeysDoNothingWhileTimeStandsStill) {
    Load(kAll);
    world.SetTimeScale(0);  // the settings panel is open
    Key('T');
    EXPECT_EQ(hint->CurrentState(), TutorialState::PickFromConveyor);
    EXPECT_EQ(label->Text(), "one");
    EXPECT_FALSE(world.Preferences().Has("Tutorial"));
    world.SetTimeScale(1);
    Key('T');
    EXPECT_EQ(hint->CurrentState(), TutorialState::DragToTable);
}

TEST_F(HintTest, AStateWithoutAMessageShowsTheErrorInRed) {
    // With one message listed, the step to DragToTable still happens and then finds no text to
    // show.
    Load({{TutorialState::PickFromConveyor, "one"}});
    std::string before = label->Text();
    Frames(3);
    EXPECT_EQ(label->Text(), before);  // rewritten only on a change
    Key('T');
    EXPECT_EQ(label->Text(),
              "[ERROR] Tutorial message not found for state: DragToTable. Please add a message to the "
              "'stateMessages' list in the Inspector.");
    EXPECT_EQ(label->color, (engine::Color{1, 0, 0, 1}));
}

TEST_F(HintTest, AStoredThirdStateLeavesTheSceneTextForFiveSeconds) {
    // Set before Load, or the scene would start at the first state and overwrite its text with
    // "one".
    world.Preferences().SetInt("Tutorial", 3);
    Load(kAll);
    EXPECT_EQ(label->Text(), "scene text");
    EXPECT_EQ(world.FindByName("Box(Clone)"), nullptr);
    test_time::Seconds(world, 5.1);
    EXPECT_FALSE(panel);
}

TEST_F(HintTest, AStoredEndRemovesPanelAndHintAtOnce) {
    // The single frame inside Load is enough for the removal, so no time is run here.
    world.Preferences().SetInt("Tutorial", 9);
    Load(kAll);
    EXPECT_FALSE(panel);
    EXPECT_EQ(world.FindByName("HintAnchor"), nullptr);
}

// One scene holds three mistakes: a repeated state, a label directly under the canvas and no box
// prefab. All three must be reported by the same load.
TEST_F(HintTest, AStateListedTwiceOrALabelOutsideAPanelOfItsOwnIsASceneError) {
    world.AddScene("GameScene", [](engine::World& w) {
        auto& canvas = w.Create("Canvas");
        canvas.Add<engine::Canvas>();
        auto& label = w.Create("HintText", &canvas).Add<engine::Label>();
        auto& hint = w.Create("HintAnchor").Add<Tutorial>();
        hint.tutorialMessage = &label;
        hint.stateMessages = {{TutorialState::DragToTable, "a"}, {TutorialState::DragToTable, "b"}};
    });
    // The load may throw or return; either way the errors are read from the world afterwards.
    try {
        world.LoadSceneNow("GameScene");
    } catch (const std::exception&) {
    }
    std::string errors;
    for (const std::string& e : world.SceneErrors()) errors += e + "\n";
    EXPECT_NE(errors.find("names DragToTable twice"), std::string::npos) << errors;
    EXPECT_NE(errors.find("panel of its own"), std::string::npos) << errors;
    EXPECT_NE(errors.find("tutorialBoxPrefab"), std::string::npos) << errors;
}

}  // namespace
