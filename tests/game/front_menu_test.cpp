// The main menu: which keys a clear deletes and keeps, with and without a live belt, the continue
// button's one test, and the scenes each operation loads.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/log.hpp"
#include "engine/prefs.hpp"
#include "engine/ui.hpp"
#include "engine/world.hpp"
#include "game/floor/conveyor_belt.hpp"
#include "game/frames.hpp"
#include "game/front/main_menu.hpp"

namespace {

// Checks what each main menu button deletes, keeps and loads. Start loads the menu scene and
// renews the menu pointer, StoreEverything fills both key lists, and ExpectClearedAndKept then
// tells a clear that did too little from one that did too much. Deletions are checked right after
// the call, but a scene change only after a frame has run. A live belt changes who removes the
// belt's key, so both ways are covered.
const std::vector<std::string> kCleared = {"SaveData", "TotalMoney", "AdWatched", "Conveyor_ExistingItems"};
// Holds "Money" although "TotalMoney" is cleared, so a clear that matched parts of names would be
// caught.
const std::vector<std::string> kKept = {
    "LocaleID",     "Music",          "Sound", "Vibration", "Username",         "isNC", "PlayerName", "ICA",
    "AdPanelShown", "CheckpointData", "Money", "Tutorial",  "TutorialCompleted"};

class MainMenuTest : public ::testing::Test {
protected:
    engine::World world;
    engine::LogCapture log;
    game::MainMenu* menu = nullptr;
    bool withBelt = false;

    // Builds the menu (registering the scenes the first time).
    void Start() {
        // Some tests call Start several times on one world; the scenes are registered once so that
        // their indexes stay the same.
        if (world.SceneCount() == 0) Register();
        world.LoadSceneNow("MainMenuScene");
    }

    // The order of the AddScene calls sets the build indexes: menu 0, game 1, tutorial 2. Clearing
    // the saved game loads by index 1, so moving a call would change what that test expects.
    void Register() {
        world.AddScene("MainMenuScene", [this](engine::World& w) {
            engine::Entity& button = w.Create("ContinueButton");
            button.Add<engine::Image>();
            menu = &w.Create("MainMenu").Add<game::MainMenu>();
            menu->continueButton = &button.Add<engine::Button>();
        });
        world.AddScene("GameScene", [](engine::World& w) { w.Create("Game"); });
        world.AddScene("TutorialScene", [](engine::World& w) { w.Create("Tutorial"); });
    }

    void StoreEverything() {
        engine::Prefs& prefs = world.Preferences();
        for (const auto& key : kCleared) prefs.SetString(key, "x");
        // A fixed value, so the later check shows that a kept key still has its content and not
        // just its name.
        for (const auto& key : kKept) prefs.SetInt(key, 7);
        prefs.Save();
    }

    void ExpectClearedAndKept() {
        engine::Prefs& prefs = world.Preferences();
        for (const auto& key : kCleared) EXPECT_FALSE(prefs.Has(key)) << key;
        for (const auto& key : kKept) EXPECT_EQ(prefs.GetInt(key), 7) << key;
    }

    bool ContinuePressable() { return menu->continueButton->Interactable(); }
};

TEST_F(MainMenuTest, ContinueIsPressableExactlyWhenAnyGameIsStored) {
    struct Case {
        const char* stored;  // null: no "SaveData"
        bool pressable;
    };
    // The last two rows show that only the presence of "SaveData" counts: a lost game and
    // unreadable text both leave the button pressable.
    for (Case c : {Case{nullptr, false}, Case{"{\"day\":3}", true}, Case{"{\"isLost\":true}", true},
                   Case{"not a record", true}}) {
        // Preferences belong to the world and outlast a scene load, so a row without a save would
        // otherwise see the one stored before it.
        world.Preferences().DeleteAll();
        if (c.stored) world.Preferences().SetString("SaveData", c.stored);
        Start();
        test_time::Frames(world);
        EXPECT_EQ(ContinuePressable(), c.pressable) << (c.stored ? c.stored : "absent");
    }
}

TEST_F(MainMenuTest, ContinueIsTestedOnceBeforeTheFirstFrame) {
    Start();
    test_time::Frames(world);
    // Stored after the button was tested. The button stays unpressable until the menu scene is
    // loaded again.
    world.Preferences().SetString("SaveData", "{}");
    test_time::Frames(world, 3);
    EXPECT_FALSE(ContinuePressable());
}

TEST_F(MainMenuTest, ClearSavedGameDeletesTheFourKeysLogsAndLoadsBuildIndexOne) {
    Start();
    StoreEverything();
    menu->OnClearSavedGame();
    ExpectClearedAndKept();
    EXPECT_TRUE(log.Has("[MainMenu] Save verisi + Conveyor sýfýrlandý."));
    test_time::Frames(world);
    EXPECT_EQ(world.ActiveSceneIndex(), 1);
}

TEST_F(MainMenuTest, ClearingTwiceIsHarmless) {
    Start();
    StoreEverything();
    menu->OnClearSavedGame();
    // Comes before a frame has run, so the same menu is still there and finds its keys already
    // gone.
    menu->OnClearSavedGame();
    ExpectClearedAndKept();
}

TEST_F(MainMenuTest, ALiveBeltIsResetInsteadOfDeletingItsKey) {
    Start();
    // A belt from a scene that is still up, knowing one product.
    engine::Entity& product = world.Create("Milk");
    // Made after Start, so loading the menu scene cannot remove it. Adding the component is enough
    // to set Instance, with no frame needed.
    auto& belt = world.Create("ConveyorBelt").Add<game::ConveyorBelt>();
    belt.activeItems.push_back(&product);
    ASSERT_TRUE(game::ConveyorBelt::Instance);
    StoreEverything();
    menu->PlayNewGame();
    ExpectClearedAndKept();
    // Shows that the belt did the reset itself; the missing key alone would look the same if the
    // menu had deleted it.
    EXPECT_TRUE(log.Has("[Conveyor] Conveyor ürün listesi sýfýrlandý."));
    EXPECT_TRUE(belt.activeItems.empty());
    // The product is only marked so far. As no frame has run, the reference can still be read.
    EXPECT_TRUE(product.PendingDestroy());
}

TEST_F(MainMenuTest, WithoutABeltTheMenuDeletesTheBeltsKeyItself) {
    Start();
    // Instance is static and so shared by all tests in the process; this makes sure that no belt
    // from an earlier test is still registered.
    ASSERT_FALSE(game::ConveyorBelt::Instance);
    StoreEverything();
    menu->PlayNewGame();
    ExpectClearedAndKept();
    EXPECT_FALSE(log.Contains("[Conveyor]"));
}

TEST_F(MainMenuTest, EachOperationLoadsItsScene) {
    struct Case {
        void (*operation)(game::MainMenu&);
        const char* scene;
        bool clears;
    };
    // Lambdas without captures convert to the plain function pointers of Case, and each gets the
    // current menu as its argument.
    const Case cases[] = {{[](game::MainMenu& m) { m.PlayNewGame(); }, "GameScene", true},
                          {[](game::MainMenu& m) { m.PlayGame(); }, "GameScene", false},
                          {[](game::MainMenu& m) { m.PlayTutorialGame(); }, "TutorialScene", true}};
    for (const Case& c : cases) {
        // The row before has left the menu scene, so the menu has to be built anew before its
        // pointer is used.
        Start();
        StoreEverything();
        c.operation(*menu);
        // Only PlayGame keeps the save, as it continues a stored game; the other two begin afresh.
        EXPECT_EQ(world.Preferences().Has("SaveData"), !c.clears) << c.scene;
        test_time::Frames(world);
        EXPECT_EQ(world.ActiveSceneName(), c.scene);
    }
}

TEST_F(MainMenuTest, QuitAsksTheApplicationToEnd) {
    Start();
    menu->QuitGame();
    // Quitting only leaves a request on the world, which is why the test can go on and read it.
    EXPECT_TRUE(world.QuitRequested());
}

}  // namespace
