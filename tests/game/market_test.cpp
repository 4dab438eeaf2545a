// The market's flags, its table, its entries' purchases and the daily wheel, in a small scene of their own.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>

#include <unistd.h>

#include "engine/json.hpp"
#include "engine/log.hpp"
#include "engine/prefs.hpp"
#include "engine/random.hpp"
#include "engine/ui.hpp"
#include "engine/world.hpp"
#include "game/frames.hpp"
#include "game/market/fortune_wheel_controller.hpp"
#include "game/market/market_effect_controller.hpp"
#include "game/market/market_item_button.hpp"
#include "game/saving/save_manager.hpp"
#include "game/shift/total_money_display.hpp"
#include "game/temp_data_dir.hpp"

namespace {

using game::MarketEffectController;
using game::MarketEffectType;

// Every flag of a controller, in the effect type's order.
std::vector<bool> Flags(const MarketEffectController& m) {
    // The position in this list must equal the effect type's number, as the tests compare Flags
    // with Only({type}). Only({2, 6}), for example, stands for hasCouponEffect and
    // hasTaxExemption.
    return {m.hasCartoonPolice,  m.hasThiefStealReduction, m.hasCouponEffect, m.hasGiftBoxBonus,
            m.canBroadcastAlert, m.hasQuickDeliveryBonus,  m.hasTaxExemption, m.hasTipChanceBoost};
}
// Builds the expected flags from their positions, 0 to 7. The index is not checked, so a larger
// one would write outside the vector. An empty list means all off.
std::vector<bool> Only(std::initializer_list<int> on) {
    std::vector<bool> flags(8, false);
    for (int i : on) flags[size_t(i)] = true;
    return flags;
}

// The shown name differs from the id on purpose, "Coupon Name" against "Coupon", so a test can
// tell which of the two a label, a log line or the stored list holds.
game::MarketItemRef Item(const std::string& id, int price, MarketEffectType type) {
    auto item = std::make_shared<game::MarketItemData>();
    item->itemID = id;
    item->itemName = id + " Name";
    item->description = "What it does.";
    item->price = price;
    item->icon = "icon";
    item->effectType = type;
    return item;
}

struct SceneOptions {
    bool wallet = true, market = true, save = true;
    std::vector<game::MarketItemRef> items = {Item("Coupon", 150, MarketEffectType::CustomerSpawnFaster),
                                              Item("TaxDocument", 300, MarketEffectType::NoTax)};
    bool entryWithoutData = false;
    // The wheel tests rely on the positions: segment 5 pays 100 and segment 0 pays 10.
    std::vector<int32_t> coinValues = {10, 50, 5, 25, 15, 100, 20, 40};
};

class MarketTest : public ::testing::Test {
protected:
    SceneOptions options;
    engine::LogCapture log;

    void SetUp() override { MakeWorld(); }
    void TearDown() override { world_.reset(); }

    engine::World& World() { return *world_; }
    engine::Prefs& Prefs() { return world_->Preferences(); }
    // The old world is destroyed before the new one is made, so two worlds with their published
    // managers do not exist side by side. Both use the same data directory, so what a test finds
    // afterwards has come through the stored preferences.
    void Relaunch() {
        world_.reset();
        MakeWorld();
    }
    // One frame is enough for the starts to run, which restore the effects and fill the entries'
    // labels. Options and stored values have to be set before this call.
    void Load() {
        world_->LoadSceneNow("GameScene");
        test_time::Frames(*world_, 1);
    }
    void Frames(int n) { test_time::Frames(*world_, n); }
    void Seconds(double s) { test_time::Seconds(*world_, s); }

    // Writes a record as an earlier session would have left it, with the fields not named here at
    // their defaults. It belongs before Load, because the record is read while the scene starts.
    void StoreItems(const std::vector<std::string>& ids) {
        game::SaveData data;
        data.day = 1;
        data.remainingTime = 100;
        data.purchasedMarketItems = ids;
        Prefs().SetString("SaveData", engine::json::ToText(data));
        Prefs().Save();
    }
    void SetMoney(int amount) {
        Prefs().SetInt("TotalMoney", amount);
        Prefs().Save();
    }
    // The two markers in angle brackets are no item ids, so a missing or broken record fails the
    // comparison and the test output says which of the two it was.
    std::vector<std::string> StoredItems() {
        if (!Prefs().Has("SaveData")) return {"<no record>"};
        auto parsed = engine::json::FromText<game::SaveData>(Prefs().GetString("SaveData"));
        return parsed.ok() ? parsed.value().purchasedMarketItems : std::vector<std::string>{"<unreadable>"};
    }

    // Entries follow the order of options.items, with the one without a record last. at() throws
    // on a wrong index and does not read past the end.
    game::MarketItemButton& Entry(size_t i) { return *entries_.at(i); }
    // Null when the scene was built without a controller, which the tests with missing managers
    // check before use. Wheel() dereferences at once, since every scene here has a wheel.
    MarketEffectController* Market() { return world_->FindFirst<MarketEffectController>(); }
    game::TotalMoneyDisplay* Wallet() { return world_->FindFirst<game::TotalMoneyDisplay>(); }
    game::FortuneWheelController& Wheel() { return *world_->FindFirst<game::FortuneWheelController>(); }
    engine::Entity& WheelFace() { return *face_; }
    engine::Entity& WheelPanel() { return *wheelPanel_; }
    engine::Label& Result() { return *result_; }
    engine::Button& Spin() { return *spin_; }
    // Counts the plays recorded under this clip name since the world was made, so after a Relaunch
    // the count starts from zero.
    int Plays(const std::string& clip) {
        int n = 0;
        for (const auto& play : world_->Use<engine::Audio>().Plays()) n += play.clip == clip ? 1 : 0;
        return n;
    }
    // Log lines that read exactly `text`.
    int Count(const std::string& text) {
        int n = 0;
        for (const auto& entry : log.Sink().Entries()) n += entry.text == text ? 1 : 0;
        return n;
    }

private:
    void MakeWorld() {
        engine::WorldConfig config;
        config.dataDir = dir_.string();
        world_ = std::make_unique<engine::World>(config);
        // Only registers the scene. Build runs at Load and reads the options then, so a test can
        // still change them after SetUp.
        world_->AddScene("GameScene", [this](engine::World& w) { Build(w); });
    }

    void Build(engine::World& w) {
        // The pointers from an earlier load belong to entities of that scene. Without this,
        // Entry(0) would still return one of them.
        entries_.clear();
        if (options.save) {
            auto& save = w.Create("SaveManager").Add<game::SaveManager>();
            save.tableContainer = &w.Create("TableContainer");
            save.moneyContainer = &w.Create("MoneyContainer");
            save.moneyPrefab = "Cash";
        }
        if (options.wallet) {
            auto& wallet = w.Create("TotalMoneyDisplay").Add<game::TotalMoneyDisplay>();
            wallet.totalMoneyTexts = {&w.Create("MoneyText").Add<engine::Label>()};
        }
        MarketEffectController* market = nullptr;
        if (options.market) market = &w.Create("MarketEffectController").Add<MarketEffectController>();
        engine::Entity& panel = w.Create("MarketPanel");
        // The panel stays hidden in these tests. The entries and the controller sit on entities of
        // their own outside it, so they still start and fill the labels that lie under it.
        panel.SetActive(false);
        auto& sound = w.Create("MarketSFX").Add<engine::AudioSource>();
        auto& audio = w.Use<engine::Audio>();
        auto purchase = audio.AddClip("market_purchase", 0.5f);
        auto decline = audio.AddClip("market_decline", 0.3f);
        auto items = options.items;
        // Added last, so the entries with records keep their positions. With the default items the
        // one without a record is Entry(2).
        if (options.entryWithoutData) items.push_back(nullptr);
        for (const auto& item : items) {
            auto& entry = w.Create("Entry").Add<game::MarketItemButton>();
            entry.itemData = item;
            const std::string id = item ? item->itemID : "None";
            entry.nameText = &w.Create(id + "NameText", &panel).Add<engine::Label>();
            entry.priceText = &w.Create(id + "PriceText", &panel).Add<engine::Label>();
            engine::Entity& buy = w.Create(id + "BuyButton", &panel);
            buy.Add<engine::Image>();
            entry.buyButton = &buy.Add<engine::Button>();
            engine::Entity& info = w.Create(id + "InfoButton", &panel);
            info.Add<engine::Image>();
            entry.informationButton = &info.Add<engine::Button>();
            entry.audioSource = &sound;
            entry.purchaseClip = purchase;
            entry.declineClip = decline;
            entries_.push_back(&entry);
            // Without a controller the entries are still built, so that a test can press one and
            // see the purchase refused.
            if (market) market->marketButtons.push_back(&entry);
        }

        auto& wheel = w.Create("FortuneWheelController").Add<game::FortuneWheelController>();
        engine::Entity& wheelPanel = w.Create("FortuneWheelPanel");
        engine::Entity& canvas = w.Create("Canvas", &wheelPanel);
        canvas.Add<engine::Canvas>();
        engine::Entity& face = w.Create("Wheel", &canvas);
        face.Add<engine::UiRect>();
        engine::Entity& result = w.Create("WheelResultText", &canvas);
        result.Add<engine::UiRect>();
        engine::Entity& spin = w.Create("SpinButton", &canvas);
        spin.Add<engine::Image>();
        wheel.wheel = face_ = &face;
        wheel.resultText = result_ = &result.Add<engine::Label>();
        wheel.spinButton = spin_ = &spin.Add<engine::Button>();
        wheelPanel_ = &wheelPanel;
        // The listener holds a checked reference and not a plain pointer, so a press after the
        // controller is gone does nothing.
        spin_->AddListener([ref = engine::Ref<game::FortuneWheelController>(&wheel)] {
            if (ref) ref->StartSpin();
        });
        wheel.coinValues = options.coinValues;
        // Hidden only once everything is wired. The controller is not a child of this panel, and
        // so a spin can run on while the panel is closed.
        wheelPanel.SetActive(false);
    }

    // Declared before the world, so the directory is removed only after the world that stores its
    // data there has been destroyed.
    TempDataDir dir_{"market-test"};
    std::unique_ptr<engine::World> world_;
    std::vector<game::MarketItemButton*> entries_;
    engine::Entity* face_ = nullptr;
    engine::Entity* wheelPanel_ = nullptr;
    engine::Label* result_ = nullptr;
    engine::Button* spin_ = nullptr;
};

// ---------------------------------------------------------------- flags

TEST(MarketEffects, ActivateEffectTurnsOnOnlyItsFlag) {
    engine::World world;
    auto& m = world.Create("M").Add<MarketEffectController>();
    // The loop runs one step past both ends: -1 and 8 are no effect types and must turn nothing
    // on.
    for (int type = -1; type <= 8; ++type) {
        SCOPED_TRACE(type);
        // All turns use the same controller and ActivateEffect only turns flags on, so without
        // this reset the flags of earlier turns would pile up and the comparison would fail.
        m.hasCartoonPolice = m.hasThiefStealReduction = m.hasCouponEffect = m.hasGiftBoxBonus = false;
        m.canBroadcastAlert = m.hasQuickDeliveryBonus = m.hasTaxExemption = m.hasTipChanceBoost = false;
        m.ActivateEffect(static_cast<MarketEffectType>(type));
        EXPECT_EQ(Flags(m), type >= 0 && type < 8 ? Only({type}) : Only({}));
    }
}

TEST(MarketEffects, RestoreMatchesIdsByTheirExactCharacters) {
    struct Case {
        const char* name;
        std::vector<std::string> ids;
        std::vector<bool> flags;
    };
    // An id counts only if every character matches, so a different case, an inner or a leading
    // space and the effect's own name all turn on nothing. A repeated id has the same result as a
    // single one.
    const Case cases[] = {
        {"none", {}, Only({})},
        {"all eight",
         {"CartoonPolice", "CashRegister", "Coupon", "GiftBox", "Gramophone", "Stopwatch", "TaxDocument",
          "TipBox"},
         Only({0, 1, 2, 3, 4, 5, 6, 7})},
        {"coupon and tax document", {"Coupon", "TaxDocument"}, Only({2, 6})},
        {"a duplicate", {"GiftBox", "GiftBox"}, Only({3})},
        {"unknown and wrong case", {"coupon", "TIPBOX", "Tip Box", " Coupon", "Market", ""}, Only({})},
        {"an effect type name is no id", {"NoTax", "TriggerAlert"}, Only({})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new world for each case gives a controller with all its flags off, which matters
        // because a restore without any known id leaves them as they are.
        engine::World world;
        auto& m = world.Create("M").Add<MarketEffectController>();
        m.RestorePurchasedEffects(c.ids);
        EXPECT_EQ(Flags(m), c.flags);
    }
}

TEST(MarketEffects, ASecondControllerRemovesItselfAndTheFirstStaysPublished) {
    engine::World world;
    world.AddScene("S", [](engine::World& w) {
        w.Create("First").Add<MarketEffectController>();
        w.Create("Second").Add<MarketEffectController>();
    });
    world.LoadSceneNow("S");
    // The second controller's entity is looked for only after a frame has run, which leaves time
    // for its removal to take effect.
    world.RunFrame(test_time::kFrame);
    ASSERT_TRUE(MarketEffectController::Instance);
    EXPECT_EQ(MarketEffectController::Instance->Owner().Name(), "First");
    EXPECT_EQ(world.FindByName("Second"), nullptr);
}

// ---------------------------------------------------------------- the table

class MarketTable : public ::testing::Test {
protected:
    // The random number keeps test runs at the same time from writing to each other's file.
    // TearDown removes it also when an assertion has ended the test early.
    std::filesystem::path file = std::filesystem::temp_directory_path() /
                                 ("market-" + std::to_string(std::random_device{}()) + ".json");
    void TearDown() override { std::filesystem::remove(file); }

    // The eight records with one line replaced (index) or none.
    engine::Result<std::vector<game::MarketItemRef>> Read(int index = -1,
                                                          const std::string& replacement = "") {
        // A case replaces a row by its position here: 0 is Gramophone, 3 is CashRegister and 5 is
        // Coupon. Moving a row means changing the index in the cases that use it.
        const char* rows[] = {
            R"({"itemID": "Gramophone", "itemName": "Gramophone", "description": "d", "price": 50, "icon": "i", "effectType": "TriggerAlert"})",
            R"({"itemID": "Stopwatch", "itemName": "Stopwatch", "description": "d", "price": 80, "icon": "i", "effectType": "QuickDeliverBonus"})",
            R"({"itemID": "TipBox", "itemName": "Tip Box", "description": "d", "price": 100, "icon": "i", "effectType": "TipChanceBoost"})",
            R"({"itemID": "CashRegister", "itemName": "Cash Register", "description": "d", "price": 120, "icon": "i", "effectType": "ReduceThiefSteal"})",
            R"({"itemID": "CartoonPolice", "itemName": "Cartoon Police", "description": "d", "price": 150, "icon": "i", "effectType": "CartoonPoliceBlock"})",
            R"({"itemID": "Coupon", "itemName": "Coupon", "description": "d", "price": 150, "icon": "i", "effectType": "CustomerSpawnFaster"})",
            R"({"itemID": "GiftBox", "itemName": "Gift Box", "description": "d", "price": 200, "icon": "i", "effectType": "CustomerPatienceUp"})",
            R"({"itemID": "TaxDocument", "itemName": "Tax Document", "description": "d", "price": 0, "icon": "i", "effectType": "NoTax"})",
        };
        std::string text = "[";
        for (int i = 0; i < 8; ++i) {
            const std::string row = i == index ? replacement : rows[i];
            // An empty replacement leaves the record out, so Read(3, "") writes seven rows without
            // CashRegister.
            if (row.empty()) continue;
            // The text already holds the opening bracket, so a length above 1 means that a row
            // came before. The commas therefore stay right even if the first row is the one left
            // out.
            text += (text.size() > 1 ? ",\n" : "") + row;
        }
        // The stream is a temporary and closes at the end of this statement. The text is thus
        // completely on disk before ReadMarketTable opens the file.
        std::ofstream(file) << text << "]";
        return game::ReadMarketTable(file);
    }
};

TEST_F(MarketTable, TheEightRecordsReadInFileOrder) {
    auto table = Read();
    ASSERT_TRUE(table) << table.error();
    ASSERT_EQ(table.value().size(), 8u);
    EXPECT_EQ(table.value()[0]->itemID, "Gramophone");
    EXPECT_EQ(table.value()[2]->itemName, "Tip Box");
    EXPECT_EQ(table.value()[5]->effectType, MarketEffectType::CustomerSpawnFaster);
    // A price of 0 is allowed. The refusals begin below it, as the case with -1 in the next test
    // shows.
    EXPECT_EQ(table.value()[7]->price, 0);
}

TEST_F(MarketTable, ErrorsNameTheEntryAndTheField) {
    struct Case {
        const char* name;
        int index;
        const char* row;
        const char* error;
    };
    // Each case spoils a single row of a table that is otherwise right. A second GiftBox takes the
    // place of Coupon, and the expected error names the item that is now absent. The expected text
    // is only a part of the message, so the rest of its wording may change.
    const Case cases[] = {
        {"an effect paired with another id", 5,
         R"({"itemID": "Coupon", "itemName": "C", "description": "d", "price": 1, "icon": "i", "effectType": "NoTax"})",
         "field 'effectType': 'Coupon' turns on CustomerSpawnFaster, not NoTax"},
        {"an unknown effect", 5,
         R"({"itemID": "Coupon", "itemName": "C", "description": "d", "price": 1, "icon": "i", "effectType": "Faster"})",
         "field 'effectType'"},
        {"an id twice", 5,
         R"({"itemID": "GiftBox", "itemName": "C", "description": "d", "price": 1, "icon": "i", "effectType": "CustomerPatienceUp"})",
         "no entry for Coupon"},
        {"an unknown id", 5,
         R"({"itemID": "coupon", "itemName": "C", "description": "d", "price": 1, "icon": "i", "effectType": "CustomerSpawnFaster"})",
         "field 'itemID'"},
        {"a missing item", 3, "", "no entry for CashRegister"},
        {"a negative price", 0,
         R"({"itemID": "Gramophone", "itemName": "G", "description": "d", "price": -1, "icon": "i", "effectType": "TriggerAlert"})",
         "field 'price'"},
        {"no icon", 0,
         R"({"itemID": "Gramophone", "itemName": "G", "description": "d", "price": 1, "icon": "", "effectType": "TriggerAlert"})",
         "field 'icon'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto table = Read(c.index, c.row);
        // Must stop the case here, because the next line reads the error, which a table that was
        // read without one does not have.
        ASSERT_FALSE(table);
        EXPECT_NE(table.error().find(c.error), std::string::npos) << table.error();
    }
}

TEST_F(MarketTable, WheelValuesNeedAtLeastOne) {
    std::ofstream(file) << R"({"coinValues": [10, -5]})";
    auto values = game::ReadWheelValues(file);
    ASSERT_TRUE(values) << values.error();
    // A negative value is accepted as it stands, and the wheel then takes money away. Only an
    // empty list is refused.
    EXPECT_EQ(values.value(), (std::vector<int32_t>{10, -5}));
    std::ofstream(file, std::ios::trunc) << R"({"coinValues": []})";
    EXPECT_FALSE(game::ReadWheelValues(file));
}

// ---------------------------------------------------------------- start and restore

TEST_F(MarketTest, AStoredRecordTurnsOnItsItemsAndShowsTheirEntriesOwned) {
    StoreItems({"Coupon", "TaxDocument"});
    Load();
    EXPECT_EQ(Flags(*Market()), Only({2, 6}));
    EXPECT_EQ(Count("Market effects restored from save."), 1);
    // The stored ids are just those of the two default items, so both entries have to show as
    // owned and take no more presses.
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(Entry(i).priceText->Text(), "Owned");
        EXPECT_FALSE(Entry(i).buyButton->Interactable());
        EXPECT_FALSE(Entry(i).informationButton->Interactable());
    }
}

TEST_F(MarketTest, AnEmptyListStillLogsTheRestoreAndNoRecordLogsNothing) {
    StoreItems({});
    Load();
    EXPECT_EQ(Count("Market effects restored from save."), 1);
    EXPECT_EQ(Flags(*Market()), Only({}));
    Prefs().Delete("SaveData");
    Relaunch();
    // The log capture belongs to the fixture and outlives the world, so the line from the first
    // load would still be counted without this.
    log.Sink().Clear();
    Load();
    EXPECT_EQ(Count("Market effects restored from save."), 0);
    EXPECT_EQ(Entry(0).priceText->Text(), "150");
    EXPECT_EQ(Entry(0).nameText->Text(), "Coupon Name");
    EXPECT_TRUE(Entry(0).buyButton->Interactable());
}

TEST_F(MarketTest, WithoutASaveManagerTheStartsActAsWithNoRecord) {
    // The record is there, but with no save manager nobody reads it, so the effects stay off and
    // the entry shows its price.
    StoreItems({"Coupon"});
    options.save = false;
    Load();
    EXPECT_EQ(Flags(*Market()), Only({}));
    EXPECT_EQ(Entry(0).priceText->Text(), "150");
    EXPECT_EQ(Count("Market effects restored from save."), 0);
}

TEST_F(MarketTest, AnEntryWithoutItsRecordWarnsAndIgnoresItsBuyPress) {
    options.entryWithoutData = true;
    SetMoney(1000);
    Load();
    EXPECT_EQ(Count("[MarketItemButton] itemData ba\xC3\xB0l\xC3\xBD de\xC3\xB0il!"), 1);
    // The money would be enough for any item here, so it is the missing record alone that stops
    // the press, before anything is charged or stored.
    Entry(2).OnBuyButtonClicked();
    EXPECT_EQ(Wallet()->GetMoneyAmount(), 1000);
    EXPECT_FALSE(Prefs().Has("SaveData"));
}

// ---------------------------------------------------------------- purchases

TEST_F(MarketTest, APurchaseChargesTurnsOnStoresAndShowsOwned) {
    SetMoney(400);
    Load();
    log.Sink().Clear();
    // The price is 300, so the wallet goes from 400 to 100. The stored amount, the flag, the
    // record and the label are all checked with no frame in between, so the purchase must finish
    // within the press.
    Entry(1).OnBuyButtonClicked();
    EXPECT_EQ(Wallet()->GetMoneyAmount(), 100);
    EXPECT_EQ(Prefs().GetInt("TotalMoney"), 100);
    EXPECT_TRUE(Market()->hasTaxExemption);
    EXPECT_EQ(StoredItems(), (std::vector<std::string>{"TaxDocument"}));
    EXPECT_EQ(Entry(1).priceText->Text(), "Owned");
    EXPECT_FALSE(Entry(1).buyButton->Interactable());
    // Count compares whole texts byte by byte, and the letters outside ASCII are written as their
    // two UTF-8 bytes so that the encoding of the source file plays no part.
    EXPECT_EQ(Count("[Market] TaxDocument Name sat\xC3\xBDn al\xC3\xBDnd\xC3\xBD."), 1);
    EXPECT_EQ(Plays("market_purchase"), 1);

    // A new world over the same data shows that the purchase was really stored and was not just
    // held in memory.
    Relaunch();
    Load();
    EXPECT_TRUE(Market()->hasTaxExemption);
    EXPECT_EQ(Entry(1).priceText->Text(), "Owned");
}

TEST_F(MarketTest, TheExactPriceBuysAndOneBelowRefuses) {
    // One below the price of 150. The refusal plays the decline clip and must leave the wallet,
    // the flag, the record and the label as they were.
    SetMoney(149);
    Load();
    log.Sink().Clear();
    Entry(0).OnBuyButtonClicked();
    EXPECT_EQ(Count("[Market] Yetersiz bakiye!"), 1);
    EXPECT_EQ(Plays("market_decline"), 1);
    EXPECT_EQ(Wallet()->GetMoneyAmount(), 149);
    EXPECT_FALSE(Market()->hasCouponEffect);
    EXPECT_FALSE(Prefs().Has("SaveData"));
    EXPECT_EQ(Entry(0).priceText->Text(), "150");

    // Brings the wallet to exactly 150. The purchase then goes through and leaves 0, so the
    // comparison must let an equal amount buy.
    Wallet()->AddMoney(1);
    Entry(0).OnBuyButtonClicked();
    EXPECT_EQ(Wallet()->GetMoneyAmount(), 0);
    EXPECT_TRUE(Market()->hasCouponEffect);
    EXPECT_EQ(StoredItems(), (std::vector<std::string>{"Coupon"}));
}

TEST_F(MarketTest, APurchaseWithAManagerMissingChangesNothingAndNamesIt) {
    struct Case {
        const char* missing;
        bool wallet, market, save;
    };
    // In the last case all three are missing and only the wallet is named: it is looked for first,
    // and the first one missing ends the purchase with a single line.
    const Case cases[] = {
        {"TotalMoneyDisplay", false, true, true},
        {"MarketEffectController", true, false, true},
        {"SaveManager", true, true, false},
        {"TotalMoneyDisplay", false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.missing);
        options.wallet = c.wallet;
        options.market = c.market;
        options.save = c.save;
        // Makes a world for the changed options before SetMoney, which writes to the preferences
        // of the current world.
        Relaunch();
        SetMoney(1000);
        Load();
        log.Sink().Clear();
        Entry(0).OnBuyButtonClicked();
        EXPECT_EQ(
            Count(std::string("[MarketItemButton] Purchase refused: ") + c.missing + " is not published."),
            1);
        EXPECT_EQ(Prefs().GetInt("TotalMoney"), 1000);
        if (Market()) {
            EXPECT_FALSE(Market()->hasCouponEffect);
        }
        EXPECT_FALSE(Prefs().Has("SaveData"));
        EXPECT_EQ(Entry(0).priceText->Text(), "150");
        // Neither clip may play, as a missing manager is neither a purchase nor a lack of money.
        EXPECT_EQ(Plays("market_purchase") + Plays("market_decline"), 0);
    }
}

// ---------------------------------------------------------------- the wheel

TEST(WheelSegments, TheRestingAngleOfEveryDrawReadsItsMirroredSegment) {
    for (int n : {1, 7, 8}) {
        const float w = 360.0f / float(n);
        for (int a = 0; a < n; ++a) {
            SCOPED_TRACE(std::to_string(n) + " values, a = " + std::to_string(a));
            // The spin's own sum: the middle of segment a plus five full turns. With 8 values and
            // a = 2 it is 90 + 22.5 + 1800 = 1912.5. Turned the other way, -1912.5 folds to 247.5,
            // and 247.5 / 45 = 5.5 falls in segment 5, which is 8 - 1 - 2.
            const float total = w * float(a) + w * 0.5f + 1800.0f;
            EXPECT_EQ(game::FortuneWheelController::SegmentIndex(-total, n), n - 1 - a);
            // The same resting place without the full turns, given as a positive angle: 360 -
            // 112.5 is again 247.5 for 8 values and a = 2.
            EXPECT_EQ(game::FortuneWheelController::SegmentIndex(360.0f - w * (float(a) + 0.5f), n),
                      n - 1 - a);
        }
    }
}

TEST(WheelSegments, AnglesBeyondATurnFoldIntoTheCircle) {
    struct Case {
        float angle;
        int n, index;
    };
    // An edge belongs to the segment that begins there, so 45 gives 1 and 44.99 gives 0. The hard
    // one is -1e-7: folded in single precision it rounds to a full 360, which would give index 8,
    // and it must still end up as 7.
    const Case cases[] = {
        {0, 8, 0},       {359.999f, 8, 7}, {360, 8, 0}, {-0.0001f, 8, 7}, {-1912.5f, 8, 5},
        {1912.5f, 8, 2}, {-720, 8, 0},     {725, 8, 0}, {-1e-7f, 8, 7},   {-1980, 1, 0},
        {44.99f, 8, 0},  {45, 8, 1},       {-45, 8, 7}, {1e9f, 8, 2},     {-5e8f, 7, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.angle);
        const int index = game::FortuneWheelController::SegmentIndex(c.angle, c.n);
        EXPECT_GE(index, 0);
        EXPECT_LT(index, c.n);
        // For the huge angles only the range is checked. Near 1e9 neighbouring floats lie 64
        // degrees apart, more than a whole segment of 45, so the exact segment there has no
        // meaning.
        if (std::fabs(c.angle) < 1e6f) {
            EXPECT_EQ(index, c.index);
        }
    }
}

TEST_F(MarketTest, ASpinPaysTheSegmentUnderThePointerAfterThreeSeconds) {
    SetMoney(0);
    Load();
    WheelPanel().SetActive(true);
    // Fixes the next draw at a = 2. ScriptedLeft then shows that the press itself used it, and
    // Draws at the end shows that the whole spin drew just once.
    World().Rng().Script({2});
    Spin().Click();
    EXPECT_EQ(World().Rng().ScriptedLeft(), 0u);
    EXPECT_TRUE(Wheel().IsSpinning());
    EXPECT_FALSE(Spin().Interactable());
    EXPECT_LT(WheelFace().Rotation(), 0);  // the first step ran inside the press
    // 2.9 and then 0.2 seconds lie on either side of the three-second end, so nothing may be paid
    // before the wheel stops and the full value must be paid after it.
    Seconds(2.9);
    EXPECT_EQ(Wallet()->GetMoneyAmount(), 0);
    Seconds(0.2);
    EXPECT_FALSE(Wheel().IsSpinning());
    EXPECT_FLOAT_EQ(WheelFace().Rotation(), -1912.5f);
    EXPECT_EQ(Wallet()->GetMoneyAmount(), 100);  // coinValues[5]
    EXPECT_EQ(Prefs().GetInt("TotalMoney"), 100);
    EXPECT_EQ(Result().Text(), "You won:\n100");
    EXPECT_EQ(World().Rng().Draws(), 1u);

    // Once a day: a second press does nothing until the next day's reset.
    Wheel().StartSpin();
    EXPECT_FALSE(Wheel().IsSpinning());
    Wheel().ResetDailySpin();
    EXPECT_EQ(Result().Text(), "");
    EXPECT_TRUE(Spin().Interactable());
    World().Rng().Script({0});
    Wheel().StartSpin();
    EXPECT_TRUE(Wheel().IsSpinning());
}

TEST_F(MarketTest, ANegativeValuePaysDownWithoutAReport) {
    // A single value makes one segment of 360 degrees, so the draw can only be 0 and needs no
    // script. The wheel rests at -(180 + 1800) = -1980, and the wallet goes from 10 to -20, below
    // zero.
    options.coinValues = {-30};
    SetMoney(10);
    Load();
    Wheel().StartSpin();
    Seconds(3.1);
    EXPECT_EQ(Wallet()->GetMoneyAmount(), -20);
    EXPECT_FLOAT_EQ(WheelFace().Rotation(), -1980.0f);
}

TEST_F(MarketTest, EmptyValuesWarnAndChangeNothing) {
    options.coinValues = {};
    Load();
    Wheel().StartSpin();
    EXPECT_EQ(Count("[FortuneWheel] No segment values: the wheel cannot spin."), 1);
    // The empty list is noticed before the day's spin is used up and before a number is drawn, so
    // the button stays usable.
    EXPECT_FALSE(Wheel().HasSpunToday());
    EXPECT_FALSE(Wheel().IsSpinning());
    EXPECT_TRUE(Spin().Interactable());
    EXPECT_EQ(World().Rng().Draws(), 0u);
}

TEST_F(MarketTest, TheSpinStandsStillAtTimeScaleZeroAndOutlivesItsHiddenPanel) {
    SetMoney(0);
    Load();
    WheelPanel().SetActive(true);
    // The draw a = 7 rests at -(315 + 22.5 + 1800) = -2137.5, which folds to 22.5 and so lies in
    // segment 0.
    World().Rng().Script({7});
    Wheel().StartSpin();
    Seconds(1);
    WheelPanel().SetActive(false);
    World().SetTimeScale(0);
    // One second of the spin has passed by now. The five seconds at scale zero must add nothing to
    // it, so that 2.1 more seconds bring it to 3.1, just past its end.
    const float frozen = WheelFace().Rotation();
    Seconds(5);
    EXPECT_FLOAT_EQ(WheelFace().Rotation(), frozen);
    EXPECT_TRUE(Wheel().IsSpinning());
    EXPECT_EQ(Wallet()->GetMoneyAmount(), 0);
    World().SetTimeScale(1);
    Seconds(2.1);
    EXPECT_FALSE(Wheel().IsSpinning());
    EXPECT_EQ(Wallet()->GetMoneyAmount(), 10);  // a = 7 rests on segment 0
}

TEST_F(MarketTest, ASpinRunningIntoANewDayStillPays) {
    SetMoney(0);
    Load();
    World().Rng().Script({2});
    Wheel().StartSpin();
    Seconds(1);
    // The reset gives the new day its spin back but does not stop the wheel that is turning.
    Wheel().ResetDailySpin();
    EXPECT_TRUE(Wheel().IsSpinning());
    Wheel().StartSpin();  // ignored while the old one turns
    Seconds(2.1);
    EXPECT_EQ(Wallet()->GetMoneyAmount(), 100);
    // The old spin must not use up the new day when it pays. The day's mark therefore belongs to
    // the start of a spin and not to its end.
    EXPECT_FALSE(Wheel().HasSpunToday());
    EXPECT_EQ(World().Rng().Draws(), 1u);
}

TEST_F(MarketTest, TheResultBlinksSixTimesInFifthsOfASecondThenStaysLit) {
    options.coinValues = {5};
    Load();
    // A fade of 0.2 seconds takes four of these frames, so one blink, out and in again, takes
    // eight.
    const float frame = 0.05f;  // four frames a phase
    Wheel().StartSpin();
    int frames = 0;
    // The limit of 200 frames is ten seconds, far beyond a spin of three. A wheel that does not
    // stop then fails at the assertion below and cannot hang the test.
    while (Wheel().IsSpinning() && frames < 200) {
        World().RunFrame(frame);
        ++frames;
    }
    ASSERT_FALSE(Wheel().IsSpinning());
    auto* group = Result().Owner().Get<engine::CanvasGroup>();
    ASSERT_NE(group, nullptr);  // added: nothing above the text had one
    // The paying frame set alpha at t = 0 of the first fade-out.
    std::vector<float> alphas = {group->alpha};
    // Six blinks are 12 fades of 4 frames, 48 in all, and two more frames follow to see that the
    // text stays lit. With the value taken above, alphas holds 51 entries.
    for (int i = 0; i < 12 * 4 + 2; ++i) {
        World().RunFrame(frame);
        alphas.push_back(group->alpha);
    }
    // One blink frame by frame: down from 1 in quarters, 0 at position 4, then up again. The
    // closing 1 is the first value of the next blink or, after the sixth, the steady state at
    // position 48.
    const std::vector<float> phase = {1, 0.75f, 0.5f, 0.25f, 0, 0.25f, 0.5f, 0.75f};
    // The small tolerance allows for the rounding that builds up as frame times of 0.05 are added
    // together.
    for (size_t i = 0; i < 48; ++i) EXPECT_NEAR(alphas[i], phase[i % 8], 1e-4) << "frame " << i;
    EXPECT_FLOAT_EQ(alphas[48], 1);
    EXPECT_FLOAT_EQ(alphas[49], 1);
}

}  // namespace
