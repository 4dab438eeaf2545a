/*
 * Builds a small world in a temporary data directory and gives tests raw pointers to its parts.
 * SetUp creates the world without loading a scene, so a test can first set its options and store
 * preferences; Load then runs BuildScene through the scene callback and looks up the objects it
 * made. After that a test advances time with Frames or Seconds and reads labels, panels and the
 * stored record by name. Relaunch swaps in a new world on the same directory, so what was saved
 * comes back while every scene pointer must be fetched again by another Load.
 */
#pragma once
// A small game scene for the shift and saving tests: the day cycle with its labels and panels, the
// wallet, the penalty bar, the save and checkpoint managers, two product templates and a cash-pile
// template. Optional extras (a belt, the market controller, a leaderboard) are switched on per test.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <random>
#include <string>

#include <unistd.h>

#include "engine/audio.hpp"
#include "engine/json.hpp"
#include "engine/log.hpp"
#include "engine/prefs.hpp"
#include "engine/sprite.hpp"
#include "engine/ui.hpp"
#include "engine/world.hpp"
#include "game/ads/ad_manager.hpp"
#include "game/counter/money.hpp"
#include "game/floor/conveyor_belt.hpp"
#include "game/floor/item_data.hpp"
#include "game/frames.hpp"
#include "game/leaderboard/leaderboard_manager.hpp"
#include "game/market/fortune_wheel_controller.hpp"
#include "game/market/market_effect_controller.hpp"
#include "game/saving/checkpoint_save_manager.hpp"
#include "game/saving/save_manager.hpp"
#include "game/shift/day_system.hpp"
#include "game/shift/penalty_bar_manager.hpp"
#include "game/shift/total_money_display.hpp"
#include "game/temp_data_dir.hpp"

namespace shift_test {

using test_time::kFrame;

// The belt figures are the arguments because they differ from day to day; the customer and thief
// values are the same for every day, so a test that passes several days sees just the belt change.
inline std::shared_ptr<const game::DifficultySettings> Entry(int day, float speed, int batch,
                                                             float cooldown) {
    auto d = std::make_shared<game::DifficultySettings>();
    d->dayNumber = day;
    d->conveyorSpeed = speed;
    d->conveyorBatchSize = batch;
    d->conveyorSpawnCooldown = cooldown;
    d->maxCustomerOrders = 1;
    d->maxConcurrentCustomers = 2;
    d->customerSpawnTime = 5;
    d->thiefSpawnTime = 30;
    d->thiefMinStealAmount = 1;
    d->thiefMaxStealAmount = 3;
    d->thiefMaxTotalSteal = 10;
    return d;
}

// One name serves as item name, sprite and prefab, so it has to match a template registered in
// MakeWorld, such as "Apple" or "Milk".
inline std::shared_ptr<const game::ItemData> Product(const std::string& name) {
    auto item = std::make_shared<game::ItemData>();
    item->itemName = name;
    item->spriteName = name;
    item->price = 5;
    item->prefab = name;
    return item;
}

// BuildScene reads these while a scene loads. A change after Load therefore shows up at the next
// load, and a Relaunch keeps the values because they belong to the fixture and not to the world.
struct SceneOptions {
    bool withBelt = false;
    bool withMarket = false;
    bool withLeaderboard = false;
    bool withCheckpoint = true;
    bool withAudio = false;
    bool withHelper = false;  // a "Spray" tagged "HelperObject"
    // The full length of a day without a stored record: after 30 frames of a new game the
    // remaining time is 180 - 30 * kFrame.
    float dayDuration = 180;
};

// The pointers below do not own anything; the world does. They dangle after Relaunch until Load
// runs again, and a reload started through World().LoadScene does not refresh them, so such a test
// has to look its objects up itself.
class ShiftTest : public ::testing::Test {
protected:
    SceneOptions options;

    // --- what the scene built (valid after Load)
    game::DaySystem* day = nullptr;
    game::SaveManager* save = nullptr;
    game::CheckpointSaveManager* checkpoint = nullptr;
    game::TotalMoneyDisplay* wallet = nullptr;
    game::PenaltyBarManager* penalty = nullptr;
    game::ConveyorBelt* belt = nullptr;
    game::MarketEffectController* market = nullptr;
    engine::Entity* table = nullptr;
    engine::Entity* moneyContainer = nullptr;
    engine::Label* moneyLabel = nullptr;
    engine::AudioSource* daySound = nullptr;

    void SetUp() override { MakeWorld(); }

    // The world goes first, while the log capture and the data directory it uses still exist.
    void TearDown() override { world_.reset(); }

    engine::World& World() { return *world_; }
    // Usable before Load, since the preferences belong to the world and not to a scene. Do not
    // keep the reference across Relaunch, which destroys that world.
    engine::Prefs& Prefs() { return world_->Preferences(); }

    // A fresh world on the same data directory: the player starts the game again.
    void Relaunch() {
        // The old world has to be gone before MakeWorld runs. Assigning the new one directly would
        // construct it while the old one still lived, and both would use the same data directory
        // at once.
        world_.reset();
        MakeWorld();
    }

    // The scene is built within this call, so the lookups can follow at once. No frame runs here;
    // tests normally add Frames(1) before they look at what the scene shows.
    void Load(const std::string& scene = "GameScene") {
        world_->LoadSceneNow(scene);
        day = world_->FindFirst<game::DaySystem>();
        save = world_->FindFirst<game::SaveManager>();
        checkpoint = world_->FindFirst<game::CheckpointSaveManager>();
        wallet = world_->FindFirst<game::TotalMoneyDisplay>();
        penalty = world_->FindFirst<game::PenaltyBarManager>();
        belt = world_->FindFirst<game::ConveyorBelt>();
        market = world_->FindFirst<game::MarketEffectController>();
        table = world_->FindByName("TableContainer");
        moneyContainer = world_->FindByName("MoneyContainer");
        moneyLabel = Label("MoneyText");
        // This entity is built only with options.withAudio; otherwise daySound stays null.
        auto* sound = world_->FindByName("DaySFX");
        daySound = sound ? sound->Get<engine::AudioSource>() : nullptr;
    }

    void Frames(int n = 1) { test_time::Frames(*world_, n); }
    void Seconds(double seconds) { test_time::Seconds(*world_, seconds); }

    // Returns the first entity of that name that is not waiting for destruction, so an object
    // removed earlier in the same frame already counts as gone. The active state is not checked
    // here; Active does that.
    engine::Entity* Find(const std::string& name) const {
        for (engine::Entity* e : world_->AllEntities())
            if (e->Name() == name && !e->PendingDestroy()) return e;
        return nullptr;
    }
    engine::Label* Label(const std::string& name) const {
        engine::Entity* e = Find(name);
        return e ? e->Get<engine::Label>() : nullptr;
    }
    std::string Text(const std::string& name) const {
        // A missing label yields a marker text with its name, so a comparison fails with a
        // readable message instead of following a null pointer.
        engine::Label* l = Label(name);
        return l ? l->Text() : "<no label " + name + ">";
    }
    // A missing entity counts as inactive. A false result therefore does not prove that the entity
    // exists, which matters when a name here or in BuildScene changes.
    bool Active(const std::string& name) const {
        engine::Entity* e = Find(name);
        return e && e->Active();
    }
    // False for a missing entity, an entity without a button and a disabled button alike.
    bool Interactable(const std::string& name) const {
        engine::Entity* e = Find(name);
        auto* b = e ? e->Get<engine::Button>() : nullptr;
        return b && b->Interactable();
    }

    // The stored save record (fails the test when it is absent or unreadable).
    game::SaveData Stored() {
        // EXPECT and not ASSERT, because the fatal form returns without a value and cannot be used
        // in a function that returns a record. After a failure the test goes on with a default
        // record.
        EXPECT_TRUE(Prefs().Has("SaveData"));
        auto parsed = engine::json::FromText<game::SaveData>(Prefs().GetString("SaveData"));
        // The error text is evaluated only when the check fails, so error() is not called on a
        // good result.
        EXPECT_TRUE(parsed.ok()) << parsed.error();
        return parsed.ok() ? parsed.value() : game::SaveData{};
    }
    // Replaces the whole record without going through the save manager, so none of its merging or
    // checks apply. Tests use it to prepare a game before Load or to plant a record that
    // LoadGameData must refuse.
    void Store(const game::SaveData& data) {
        Prefs().SetString("SaveData", engine::json::ToText(data));
        Prefs().Save();
    }
    // Writes the wallet's own key, which is separate from the totalMoney field of the save record.
    // Call it before Load so that the wallet starts from this amount.
    void SetMoney(int amount) {
        Prefs().SetInt("TotalMoney", amount);
        Prefs().Save();
    }

    // A product standing on the table (a child of the table container).
    engine::Entity& PutOnTable(const std::string& templateName, engine::Vec3 position) {
        // Needs a loaded scene, since the table container is the parent, and that parent is what
        // makes the product part of a save.
        return world_->Instantiate(templateName, position, 0, table);
    }
    game::Money& CashPile(int amount, engine::Vec3 position) {
        engine::Entity& e = world_->Instantiate("TestCash", position, 0, moneyContainer);
        // The TestCash template adds the Money component, so this lookup finds one. The amount is
        // set before the pile is returned and thus before another frame runs.
        auto* pile = e.Get<game::Money>();
        pile->SetAmount(amount);
        return *pile;
    }

    // Declared before the world, so it outlives it. It also keeps its messages across Relaunch; a
    // test that checks what a later step logs clears the sink first.
    engine::LogCapture log;

private:
    // Called for every start of the game, so scenes and templates are registered anew each time.
    // The callbacks capture the fixture and run later, when a scene loads.
    void MakeWorld() {
        engine::WorldConfig config;
        config.dataDir = dir_.string();
        world_ = std::make_unique<engine::World>(config);
        // Registered first, which gives the menu scene index 0; the test for the return to the
        // menu relies on that.
        world_->AddScene("MainMenuScene", [](engine::World& w) { w.Create("MainMenu"); });
        world_->AddScene("GameScene", [this](engine::World& w) { BuildScene(w); });
        // The same builder as GameScene, so a different behaviour in the tutorial comes from the
        // scene name and not from its contents.
        world_->AddScene("TutorialScene", [this](engine::World& w) { BuildScene(w); });
        // The product templates add nothing: a save needs no more than the name and the pose of an
        // object on the table.
        world_->AddTemplate("Apple", [](engine::World&, engine::Entity&) {});
        world_->AddTemplate("Milk", [](engine::World&, engine::Entity&) {});
        world_->AddTemplate("TestCash",
                            [](engine::World&, engine::Entity& root) { root.Add<game::Money>(); });
    }

    engine::Label& MakeLabel(engine::World& w, const std::string& name) {
        return w.Create(name).Add<engine::Label>();
    }
    // The image is added along with the button because the penalty tests read and change the
    // colour of ReduceWrongButton through it.
    engine::Button& MakeButton(engine::World& w, const std::string& name, engine::Entity* parent = nullptr) {
        engine::Entity& e = w.Create(name, parent);
        e.Add<engine::Image>();
        return e.Add<engine::Button>();
    }

    // The managers are created first and wired afterwards, because they refer to each other: the
    // penalty bar needs the day system, and the day system needs the wallet and, if present, the
    // belt. The whole wiring happens inside the load, before a frame can run. A restart from game
    // code comes through here again with the same options.
    void BuildScene(engine::World& w) {
        auto& d = w.Create("DaySystem").Add<game::DaySystem>();
        d.dayDuration = options.dayDuration;
        // Three days that get harder: the belt speed rises from 1 to 2, the batch from 3 to 5, and
        // the cooldown falls from 20 to 16. Later days have no entry of their own.
        d.difficultySettings = {Entry(1, 1.0f, 3, 20), Entry(2, 1.5f, 4, 18), Entry(3, 2.0f, 5, 16)};
        d.productPrefabs = {Product("Apple"), Product("Milk")};

        auto& s = w.Create("SaveManager").Add<game::SaveManager>();
        // Stays null without the option, and the wiring at the end is then skipped.
        game::CheckpointSaveManager* c = nullptr;
        if (options.withCheckpoint) c = &w.Create("CheckpointSaveManager").Add<game::CheckpointSaveManager>();
        auto& m = w.Create("TotalMoneyDisplay").Add<game::TotalMoneyDisplay>();
        auto& p = w.Create("PenaltyBarManager").Add<game::PenaltyBarManager>();
        if (options.withMarket) w.Create("MarketEffectController").Add<game::MarketEffectController>();
        if (options.withLeaderboard) w.Create("LeaderboardManager").Add<game::LeaderboardManager>();
        w.Create("AdManager").Add<game::AdManager>();

        engine::Entity& tableObject = w.Create("TableContainer");
        // Neither container stands at the origin, so the local and the world position of a child
        // differ by the container's offset.
        tableObject.SetPosition({-2, 0, 0});
        engine::Entity& money = w.Create("MoneyContainer");
        money.SetPosition({3, -3, 0});

        if (options.withHelper) {
            engine::Entity& spray = w.Create("Spray");
            spray.SetTag("HelperObject");
            spray.SetPosition({6, -1, 0});
        }

        if (options.withBelt) {
            engine::Entity& beltObject = w.Create("ConveyorBelt");
            auto& line = beltObject.Add<engine::LineRenderer>();
            // A straight horizontal path, 16 units long, from x = -8 to x = 8.
            line.points = {{-8, 3, 0}, {8, 3, 0}};
            auto& b = beltObject.Add<game::ConveyorBelt>();
            b.daySystem = &d;
            b.lineRenderer = &line;
            b.spawnParent = &tableObject;
            // The link goes both ways: the belt knows the day system and the day system knows the
            // belt. Without the option the day system's field is left unset.
            d.conveyorBelt = &b;
        }

        d.dayTimerText = &MakeLabel(w, "DayTimerText");
        d.dayCounterText = &MakeLabel(w, "DayCounterText");
        d.toDoListFilled = &w.Create("ToDoListFilled");
        d.toDoListEmpty = &w.Create("ToDoListEmpty");
        d.nextDayButton = &MakeButton(w, "NextDayButton");
        d.totalMoneyDisplay = &m;
        engine::Entity& wheelPanel = w.Create("FortuneWheelPanel");
        // The panels start hidden, so a later Active check shows that the game opened them.
        wheelPanel.SetActive(false);
        d.fortuneWheelPanel = &wheelPanel;
        d.openWheelButton = &MakeButton(w, "OpenWheelButton");
        engine::Entity& endPanel = w.Create("EndOfDayPanel");
        endPanel.SetActive(false);
        d.endOfDayPanel = &endPanel;
        d.dayText = &w.Create("DayText", &endPanel).Add<engine::Label>();
        d.daySummaryText = &w.Create("DaySummaryText", &endPanel).Add<engine::Label>();
        // Shared by the day system and the penalty bar manager, so whichever of them opens the
        // panel, a test checks the same entity.
        engine::Entity& overPanel = w.Create("GameOverPanel");
        overPanel.SetActive(false);
        d.gameOverPanel = &overPanel;
        d.gameOverText = &w.Create("GameOverText", &overPanel).Add<engine::Label>();
        d.remainingLivesText = &MakeLabel(w, "RemainingLivesText");
        if (options.withAudio) {
            auto& source = w.Create("DaySFX").Add<engine::AudioSource>();
            auto& audio = w.Use<engine::Audio>();
            d.audioSource = &source;
            d.countdownClip = audio.AddClip("countdown", 1.0f);
            d.endDayClip = audio.AddClip("end_day", 1.4f);
        }

        // Two labels, so that a change which reaches just the first one is noticed.
        m.totalMoneyTexts = {&MakeLabel(w, "MoneyText"), &MakeLabel(w, "MoneyText2")};

        engine::Entity& continuePanel = w.Create("ContinuePanel");
        continuePanel.SetActive(false);
        p.daySystem = &d;
        p.adContinuePanel = &continuePanel;
        p.gameOverPanel = &overPanel;
        p.penaltyBar = &w.Create("PenaltyBar").Add<engine::Image>();
        p.reduceWrongButton = &MakeButton(w, "ReduceWrongButton");

        s.tableContainer = &tableObject;
        s.moneyContainer = &money;
        // Given by name, so it must equal the cash template registered in MakeWorld; restored
        // piles are made from it.
        s.moneyPrefab = "TestCash";
        if (c) {
            c->tableContainer = &tableObject;
            c->penaltyBarManager = &p;
        }
    }

    // Must stay declared before world_: members are destroyed in reverse order, so the directory
    // outlives the world that writes into it. It is also what carries the preferences over a
    // Relaunch.
    TempDataDir dir_{"shift-test"};
    std::unique_ptr<engine::World> world_;
};

// A record of a running or ended day with the given day and money figures.
inline game::SaveData Record(int dayNumber, bool ended, float remaining, int dayStartMoney) {
    // The other fields keep their defaults: totalMoney is 0, the lists are empty and gameLost is
    // false. The wallet's amount has to be stored separately with SetMoney.
    game::SaveData data;
    data.day = dayNumber;
    data.dayEnded = ended;
    data.remainingTime = remaining;
    data.dayStartMoney = dayStartMoney;
    return data;
}

}  // namespace shift_test
