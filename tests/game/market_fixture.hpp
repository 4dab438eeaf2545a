/*
 * Runs the market scene in a world whose preferences live in a temporary directory, so that tests
 * can check what survives a restart. A test changes the options and stores money or items first,
 * then calls Load, which builds the scene from them and runs one frame. Relaunch replaces the
 * world but keeps the directory, so only what was saved carries over, and Load has to follow
 * before the scene is used again. The accessors return objects that the world owns, so references
 * taken before a load or relaunch must not be used after it.
 */
#pragma once
// A small market scene for the market tests: a wallet, the effects controller and a save manager (each
// left out on request), the entries on a hidden panel and the daily wheel on its own.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/json.hpp"
#include "engine/log.hpp"
#include "engine/prefs.hpp"
#include "engine/ui.hpp"
#include "engine/world.hpp"
#include "game/frames.hpp"
#include "game/market/fortune_wheel_controller.hpp"
#include "game/market/market_effect_controller.hpp"
#include "game/market/market_item_button.hpp"
#include "game/saving/save_manager.hpp"
#include "game/shift/total_money_display.hpp"
#include "game/temp_data_dir.hpp"

namespace market_test {

using game::MarketEffectController;
using game::MarketEffectType;

// Every flag of a controller, in the effect type's order.
inline std::vector<bool> Flags(const MarketEffectController& m) {
    return {m.hasCartoonPolice,  m.hasThiefStealReduction, m.hasCouponEffect, m.hasGiftBoxBonus,
            m.canBroadcastAlert, m.hasQuickDeliveryBonus,  m.hasTaxExemption, m.hasTipChanceBoost};
}
// The expected counterpart of Flags: Only({2, 6}) is eight flags with the third and seventh on.
// The places must lie in 0 to 7, as they are not checked.
inline std::vector<bool> Only(std::initializer_list<int> on) {
    std::vector<bool> flags(8, false);
    for (int i : on) flags[size_t(i)] = true;
    return flags;
}

// The display name differs from the id, as in "Coupon" and "Coupon Name", so a test can tell which
// of the two a text or record holds.
inline game::MarketItemRef Item(const std::string& id, int price, MarketEffectType type) {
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
    // Adds one more entry, after all the items, whose data is null.
    bool entryWithoutData = false;
    std::vector<int32_t> coinValues = {10, 50, 5, 25, 15, 100, 20, 40};
};

class MarketTest : public ::testing::Test {
protected:
    SceneOptions options;
    engine::LogCapture log;

    // The world exists before the test body runs, but the scene does not, so options changed in
    // the body still count at Load.
    void SetUp() override { MakeWorld(); }
    void TearDown() override { world_.reset(); }

    engine::World& World() { return *world_; }
    engine::Prefs& Prefs() { return world_->Preferences(); }
    void Relaunch() {
        // The old world must be gone before the next one opens the same directory. Assigning the
        // new world directly would build it while the old one still lived.
        world_.reset();
        MakeWorld();
    }
    void Load() {
        world_->LoadSceneNow("GameScene");
        test_time::Frames(*world_, 1);
    }
    void Frames(int n) { test_time::Frames(*world_, n); }
    void Seconds(double s) { test_time::Seconds(*world_, s); }

    // Replaces the whole save record, not just its items: day 1 with 100 left on the clock. Call
    // it before Load for the scene to start from it.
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
    // The bracketed texts keep a missing or unreadable record apart from one with an empty list,
    // and show up in the message of a failed comparison.
    std::vector<std::string> StoredItems() {
        if (!Prefs().Has("SaveData")) return {"<no record>"};
        auto parsed = engine::json::FromText<game::SaveData>(Prefs().GetString("SaveData"));
        return parsed.ok() ? parsed.value().purchasedMarketItems : std::vector<std::string>{"<unreadable>"};
    }

    // Entries follow the order of options.items, and at() throws for an index past the end or
    // before the first Load.
    game::MarketItemButton& Entry(size_t i) { return *entries_.at(i); }
    // Null when the options leave the controller out; the wallet below works the same way.
    MarketEffectController* Market() { return world_->FindFirst<MarketEffectController>(); }
    game::TotalMoneyDisplay* Wallet() { return world_->FindFirst<game::TotalMoneyDisplay>(); }
    // The wheel is part of every scene built here, so after Load this finds one; before it there
    // is nothing to dereference.
    game::FortuneWheelController& Wheel() { return *world_->FindFirst<game::FortuneWheelController>(); }
    engine::Entity& WheelFace() { return *face_; }
    engine::Entity& WheelPanel() { return *wheelPanel_; }
    engine::Label& Result() { return *result_; }
    engine::Button& Spin() { return *spin_; }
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
        // Build runs at each load and reads the options then, not when the world is made.
        world_->AddScene("GameScene", [this](engine::World& w) { Build(w); });
    }

    void Build(engine::World& w) {
        // A second load builds new buttons; without this, Entry(0) would still point at one from
        // the earlier scene.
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
        // Only the labels and buttons sit under this hidden panel. The entry components get
        // entities of their own outside it, so hiding the panel does not switch them off.
        panel.SetActive(false);
        auto& sound = w.Create("MarketSFX").Add<engine::AudioSource>();
        auto& audio = w.Use<engine::Audio>();
        auto purchase = audio.AddClip("market_purchase", 0.5f);
        auto decline = audio.AddClip("market_decline", 0.3f);
        // A copy, so the null added below does not stay in the options and pile up with each load.
        auto items = options.items;
        if (options.entryWithoutData) items.push_back(nullptr);
        for (const auto& item : items) {
            auto& entry = w.Create("Entry").Add<game::MarketItemButton>();
            entry.itemData = item;
            // An entry without data still needs names for its objects, such as "NoneBuyButton".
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
            // The controller lists the buttons in the same order as Entry numbers them.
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
        // The listener holds a Ref and tests it before the call, so a click after the controller
        // is gone does nothing, where a raw pointer would dangle.
        spin_->AddListener([ref = engine::Ref<game::FortuneWheelController>(&wheel)] {
            if (ref) ref->StartSpin();
        });
        wheel.coinValues = options.coinValues;
        // Hides the face, the result and the button, while the controller stays active on an
        // entity of its own.
        wheelPanel.SetActive(false);
    }

    // Declared before the world, so the directory outlives it, and kept through Relaunch, which is
    // how saved data reaches the next world.
    TempDataDir dir_{"market-test"};
    std::unique_ptr<engine::World> world_;
    std::vector<game::MarketItemButton*> entries_;
    engine::Entity* face_ = nullptr;
    engine::Entity* wheelPanel_ = nullptr;
    engine::Label* result_ = nullptr;
    engine::Button* spin_ = nullptr;
};

}  // namespace market_test
