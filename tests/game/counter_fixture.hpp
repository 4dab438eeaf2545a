/*
 * Builds a fresh engine world for each test and fills it on demand: factory methods add entities
 * with their components already wired, the test steps frames, then reads state, logs or sounds.
 * The world, the log capture and the day pointer are shared by all these methods. References
 * handed out point at objects living in that world, so they last only as long as their entity.
 * Money piles need MoneyTemplate to run before the first instantiation, and a wallet takes its
 * opening total from the preferences.
 */
#pragma once
// A small checkout counter for the counter tests: a world with physics, input and audio, products,
// customers, a wallet, a penalty bar and a day that never starts its own start-up roads.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/audio.hpp"
#include "engine/input.hpp"
#include "engine/log.hpp"
#include "engine/physics.hpp"
#include "engine/prefs.hpp"
#include "engine/random.hpp"
#include "engine/ui.hpp"
#include "engine/world.hpp"
#include "game/counter/barcode_scanner.hpp"
#include "game/counter/customer.hpp"
#include "game/counter/customer_spawner.hpp"
#include "game/counter/money.hpp"
#include "game/counter/thief.hpp"
#include "game/counter/thief_eviction.hpp"
#include "game/floor/conveyor_belt.hpp"
#include "game/floor/item_component.hpp"
#include "game/floor/item_data.hpp"
#include "game/frames.hpp"
#include "game/market/market_effect_controller.hpp"
#include "game/shift/day_system.hpp"
#include "game/shift/penalty_bar_manager.hpp"
#include "game/shift/total_money_display.hpp"

namespace counter_test {

using game::ItemData;
using ItemRef = std::shared_ptr<const ItemData>;

// Each call makes a separate record, so two items named "Apple" are equal by name but not by
// pointer; keep one ItemRef when an order and a product must mean the same thing. Item("Apple",
// 10) uses "Apple" for name, sprite and prefab.
inline ItemRef Item(std::string name, int price, std::string sprite = {}) {
    auto item = std::make_shared<ItemData>();
    item->itemName = std::move(name);
    // Reads the name back from the record because the parameter has just been moved from.
    item->spriteName = sprite.empty() ? item->itemName : std::move(sprite);
    item->price = price;
    item->prefab = item->itemName;
    return item;
}

class CounterTest : public ::testing::Test {
protected:
    // Runs before any derived fixture's constructor, so those can add clips and entities straight
    // away.
    CounterTest() {
        world.Use<engine::Input>();
        world.Use<engine::Physics>();
        world.Use<engine::Audio>();
        beep = Audio().AddClip("beep", 0.1f);
    }

    engine::Input& Input() { return world.Use<engine::Input>(); }
    engine::Audio& Audio() { return world.Use<engine::Audio>(); }
    engine::Random& Rng() { return world.Rng(); }

    void Frames(int count = 1, float frameTime = test_time::kFrame) {
        test_time::Frames(world, count, frameTime);
    }
    void Seconds(float seconds, float frameTime = test_time::kFrame) {
        test_time::Seconds(world, seconds, frameTime);
    }
    // A pointer release somewhere on the screen (pressed and released in one frame).
    void Release(float frameTime = test_time::kFrame) {
        Input().FeedPointerDown({10, 10});
        Input().FeedPointerUp({10, 10});
        Frames(1, frameTime);
    }

    // The day: published and running, its own start never called (disabled before the first frame).
    game::DaySystem& Day(float remaining = 100) {
        // The day is created once; later calls reuse it.
        if (!day) {
            auto& e = world.Create("DaySystem");
            day = &e.Add<game::DaySystem>();
            day->SetEnabled(false);
        }
        // Runs on every call: Day() after Day(50) puts the remaining value back to 100, so keep
        // the reference instead of calling again.
        day->SetDayData(1, remaining);
        return *day;
    }
    game::TotalMoneyDisplay& Wallet(int amount) {
        // Written before the component exists, because nothing here hands the amount to the
        // display itself.
        world.Preferences().SetInt("TotalMoney", amount);
        auto& e = world.Create("Wallet");
        auto& wallet = e.Add<game::TotalMoneyDisplay>();
        return wallet;
    }
    // Unlike Day, this adds another entity on each call, so call it once per test and hold the
    // reference.
    game::PenaltyBarManager& Penalty() {
        auto& e = world.Create("PenaltyBar");
        return e.Add<game::PenaltyBarManager>();
    }
    game::MarketEffectController& Market() {
        auto& e = world.Create("Market");
        return e.Add<game::MarketEffectController>();
    }
    // A belt that never starts: only its live list is used.
    game::ConveyorBelt& Belt() {
        auto& e = world.Create("Belt");
        auto& belt = e.Add<game::ConveyorBelt>();
        belt.SetEnabled(false);
        return belt;
    }

    // A product object: tagged, with its record and a moving collider.
    engine::Entity& Product(const ItemRef& item, engine::Vec2 at, bool scanned = false) {
        // A null item is allowed and gives a plain "Thing". Otherwise the name carries a suffix,
        // so Count must be asked for "Apple(Clone)", not "Apple".
        auto& e = world.Create(item ? item->prefab + "(Clone)" : "Thing");
        e.SetTag("Item");
        e.SetPosition({at.x, at.y, 0});
        auto& component = e.Add<game::ItemComponent>();
        // The field takes the whole record, not a string, and stays null for a product without
        // one.
        component.itemName = item;
        component.isScanned = scanned;
        e.Add<engine::Body>();
        e.Add<engine::BoxCollider>().size = {0.5f, 0.5f};
        return e;
    }

    // A customer with its bar and label, at `at`, with a 2 x 2 trigger.
    game::Customer& MakeCustomer(engine::Vec2 at, std::vector<game::Customer::OrderEntry> orders = {},
                                 std::string name = "Customer") {
        auto& e = world.Create(name);
        e.SetPosition({at.x, at.y, 0});
        e.Add<engine::Body>();  // customers walk in, so they move
        auto& collider = e.Add<engine::BoxCollider>();
        collider.size = {2, 2};
        collider.isTrigger = true;
        auto& barObject = world.Create("PatienceBar", &e);
        auto& bar = barObject.Add<engine::Image>();
        bar.fillMethod = engine::Image::FillMethod::Horizontal;
        auto& labelObject = world.Create("OrderText", &e);
        auto& label = labelObject.Add<engine::Label>();
        auto& customer = e.Add<game::Customer>();
        // Bar and label are connected before SetOrders and before any frame runs, so neither finds
        // them unset.
        customer.patienceBar = &bar;
        customer.requestedItemText = &label;
        // With no orders SetOrders is not called at all, which differs from calling it with an
        // empty list.
        if (!orders.empty()) customer.SetOrders(std::move(orders));
        return customer;
    }

    // Cash-pile template "Money" with its label.
    void MoneyTemplate() {
        // Only registers the builder; each pile instantiated later gets its own label child.
        world.AddTemplate("Money", [](engine::World& w, engine::Entity& root) {
            auto& labelObject = w.Create("AmountText", &root);
            auto& label = labelObject.Add<engine::Label>();
            auto& money = root.Add<game::Money>();
            money.amountText = &label;
        });
    }
    engine::Entity& MoneySpot() {
        auto& e = world.Create("MoneySpawnPoint");
        e.SetPosition({0, -2, 0});
        return e;
    }

    // Entities awaiting destruction may still be listed by the world, so they are skipped and the
    // count drops without waiting for a frame.
    size_t Count(std::string_view name) {
        size_t n = 0;
        for (auto* e : world.AllEntities())
            if (e->Name() == name && !e->PendingDestroy()) ++n;
        return n;
    }
    // Counts whole-line matches only; a longer line containing the text does not count.
    size_t LogCount(std::string_view text) {
        size_t n = 0;
        for (const auto& entry : log.Sink().Entries())
            if (entry.text == text) ++n;
        return n;
    }
    // Counts from the start of the test, so a second sound is checked as a total of 2.
    size_t Plays(std::string_view clip) {
        size_t n = 0;
        for (const auto& p : Audio().Plays())
            if (p.clip == clip) ++n;
        return n;
    }

    // Declared before the world, so it is constructed first and destroyed last, covering the
    // world's whole lifetime.
    engine::LogCapture log;
    engine::World world;
    engine::ClipRef beep;
    // Not owned; null tells Day that none has been created yet.
    game::DaySystem* day = nullptr;
};

}  // namespace counter_test
