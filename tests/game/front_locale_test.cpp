// The language selector: the fold, ids beyond the list, -1, a dropped request and an empty list.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/locale.hpp"
#include "engine/log.hpp"
#include "engine/prefs.hpp"
#include "engine/world.hpp"
#include "game/frames.hpp"
#include "game/front/locale_button_ui.hpp"
#include "game/front/locale_selector.hpp"

namespace {

// Drives the language selector through a small menu and compares three results: the service's
// selected index, the stored "LocaleID" and the check marks on the buttons. Load fills the
// service, registers the menu scene and loads it, so it comes first in a test. The selector then
// makes a request of its own at the start, and Settle runs enough frames for that to finish. Tests
// that skip Settle do so to catch the selector while it is busy.
class LocaleSelectorTest : public ::testing::Test {
protected:
    engine::World world;
    engine::LogCapture log;
    game::LocaleSelector* selector = nullptr;
    std::vector<game::LocaleButtonUI*> buttons;

    // `codes` locales; buttons for ids 0 and 1 and a spare one with id 0.
    void Load(std::vector<std::string> codes = {"en", "tr"}) {
        nlohmann::json data;
        data["locales"] = nlohmann::json::array();
        for (const auto& code : codes) data["locales"].push_back({{"code", code}});
        std::string error;
        if (!codes.empty()) {
            // An ASSERT in a helper leaves only the helper: after a failure here no scene exists
            // and selector stays null.
            ASSERT_TRUE(world.Use<engine::Localization>().Load(data, error)) << error;
        }
        world.AddScene("Menu", [this](engine::World& w) {
            selector = &w.Create("LocaleSelector").Add<game::LocaleSelector>();
            // The builder runs again on each load of the scene, and the old pointers would refer
            // to buttons of the scene before.
            buttons.clear();
            for (int id : {0, 1, 0}) {
                engine::Entity& b = w.Create("LanguageButton");
                auto& ui = b.Add<game::LocaleButtonUI>();
                ui.localeId = id;
                ui.checkIcon = &w.Create("Check", &b);
                buttons.push_back(&ui);
                selector->localeButtons.push_back(&ui);
            }
        });
        world.LoadSceneNow("Menu");
    }
    void Settle() { test_time::Frames(world, 3); }

    int Selected() { return world.Use<engine::Localization>().SelectedIndex(); }
    std::vector<bool> Marks() {
        std::vector<bool> marks;
        for (auto* b : buttons) marks.push_back(b->checkIcon->ActiveSelf());
        return marks;
    }
    // The default is no valid index, so a missing key cannot be mistaken for a stored 0 or -1.
    int Stored() { return world.Preferences().GetInt("LocaleID", -99); }
};

TEST_F(LocaleSelectorTest, AFirstRunKeepsTheServicesLocaleAndStoresIt) {
    Load();
    Settle();
    EXPECT_EQ(Selected(), 0);
    EXPECT_EQ(Stored(), 0);
    // Both buttons with id 0 are marked, so marks follow the id and not the position in the list.
    EXPECT_EQ(Marks(), (std::vector<bool>{true, false, true}));
    EXPECT_FALSE(selector->Busy());
}

// With two locales, 2, 5, 6 and 7 fold to 0, while 3, 4, 8 and -2 are refused with a log line and
// change nothing. -1 also changes nothing but logs no refusal.
TEST_F(LocaleSelectorTest, IdsSelectFoldOrAreRefused) {
    struct Case {
        int requested;
        int selected;  // also stored and marked
        bool refused;
    };
    // Turkish is on screen when each request comes.
    const Case cases[] = {{0, 0, false}, {1, 1, false}, {2, 0, false}, {5, 0, false},
                          {6, 0, false}, {7, 0, false}, {3, 1, true},  {4, 1, true},
                          {8, 1, true},  {-2, 1, true}, {-1, 1, false}};
    Load();
    Settle();
    for (const Case& c : cases) {
        SCOPED_TRACE("requested " + std::to_string(c.requested));
        // Puts Turkish back before each row, so a refused request (still 1) differs from one that
        // chose 0.
        selector->ChangeLocale(1);
        Settle();
        // Drops earlier messages, so the check below sees only what this request logged.
        log.Sink().Clear();
        selector->ChangeLocale(c.requested);
        Settle();
        EXPECT_EQ(Selected(), c.selected);
        EXPECT_EQ(Stored(), c.selected);
        EXPECT_EQ(Marks(), (std::vector<bool>{c.selected == 0, c.selected == 1, c.selected == 0}));
        EXPECT_EQ(log.Contains("locale id " + std::to_string(c.requested) + " is not in the list"),
                  c.refused);
        EXPECT_FALSE(selector->Busy());
    }
}

TEST_F(LocaleSelectorTest, AStoredIdIsAppliedAtTheStartAfterTheFold) {
    world.Preferences().SetInt("LocaleID", 6);
    Load();
    Settle();
    EXPECT_EQ(Selected(), 0);
    // The folded index replaces the stored 6, so the next start reads a plain 0.
    EXPECT_EQ(Stored(), 0);
    world.Preferences().SetInt("LocaleID", 1);
    // Loads the registered scene again without Load, which gives a new selector whose start reads
    // the preference just set.
    world.LoadSceneNow("Menu");
    Settle();
    EXPECT_EQ(Selected(), 1);
    EXPECT_EQ(Marks(), (std::vector<bool>{false, true, false}));
}

TEST_F(LocaleSelectorTest, ARequestDuringAChangeIsDropped) {
    Load();
    // The start's request waits for the service's initialisation, with the busy flag set.
    test_time::Frames(world);
    ASSERT_TRUE(selector->Busy());
    selector->ChangeLocale(1);
    Settle();
    // The start's request wins and the one for 1 is gone, not queued: settling further does not
    // bring it back.
    EXPECT_EQ(Selected(), 0);
    EXPECT_EQ(Stored(), 0);
    // Once idle, a request is taken at once: the service is ready, so it completes inside the call.
    selector->ChangeLocale(1);
    EXPECT_EQ(Selected(), 1);
    EXPECT_FALSE(selector->Busy());
}

TEST_F(LocaleSelectorTest, AnEmptyListSelectsAndStoresNothingAndClearsEveryMark) {
    Load({});
    // Switched on by hand first, so that finding them off proves the selector cleared them.
    for (auto* b : buttons) b->checkIcon->SetActive(true);
    Settle();
    EXPECT_EQ(Selected(), -1);
    // Asks for the key itself, because a stored -1 would also be wrong here.
    EXPECT_FALSE(world.Preferences().Has("LocaleID"));
    EXPECT_EQ(Marks(), (std::vector<bool>{false, false, false}));
    EXPECT_FALSE(selector->Busy());
}

}  // namespace
