#pragma once
// A small floor to test on: a world with input and physics, a day cycle that only holds its flag, a money
// total, product templates and helpers to build a belt, a drop zone, the drag and the bin.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/audio.hpp"
#include "engine/input.hpp"
#include "engine/log.hpp"
#include "engine/physics.hpp"
#include "engine/prefs.hpp"
#include "engine/sprite.hpp"
#include "engine/ui.hpp"
#include "engine/world.hpp"
#include "game/floor/conveyor_belt.hpp"
#include "game/floor/drag_all.hpp"
#include "game/floor/item_component.hpp"
#include "game/floor/item_data.hpp"
#include "game/floor/trash_bin.hpp"
#include "game/frames.hpp"
#include "game/shift/day_system.hpp"
#include "game/shift/total_money_display.hpp"

namespace floortest {

constexpr int kMovable = 6;
constexpr int kDrop = 8;

inline game::ItemDataRef Product(std::string name, int price) {
    return std::make_shared<const game::ItemData>(game::ItemData{name, name, price, name});
}

// Counts the physics steps the world has run.
struct StepCounter : engine::Component {
    int steps = 0;
    void OnFixedStep() override { ++steps; }
};

class Floor : public ::testing::Test {
protected:
    engine::LogCapture log;
    engine::World world;
    engine::Input& input = world.Use<engine::Input>();
    engine::Physics& physics = world.Use<engine::Physics>();
    engine::Audio& audio = world.Use<engine::Audio>();
    game::DaySystem* day = nullptr;
    game::TotalMoneyDisplay* money = nullptr;
    StepCounter* stepCounter = nullptr;
    // Apple 3, Bread 6, Cheese 12, Eggs 8, Milk 5.
    std::vector<game::ItemDataRef> catalogue{Product("Apple", 3), Product("Bread", 6), Product("Cheese", 12),
                                             Product("Eggs", 8), Product("Milk", 5)};

    Floor() {
        world.Preferences().SetInt("TotalMoney", 100);
        for (const auto& data : catalogue) AddProductTemplate(data);
        // Only its `dayEnded` flag matters here: it never starts.
        auto& dayObject = world.Create("DaySystem");
        day = &dayObject.Add<game::DaySystem>();
        day->SetEnabled(false);
        money = &world.Create("Money").Add<game::TotalMoneyDisplay>();
        auto& counter = world.Create("StepCounter");
        counter.KeepAcrossLoads();  // tests load scenes of their own
        stepCounter = &counter.Add<StepCounter>();
    }

    void AddProductTemplate(const game::ItemDataRef& data) {
        world.AddTemplate(data->prefab, [data](engine::World&, engine::Entity& root) {
            root.SetTag("Item");
            root.SetLayer(kMovable);
            root.Add<engine::SpriteRenderer>().sortingOrder = 10;
            root.Add<engine::CircleCollider>().radius = 0.4f;
            root.Add<engine::Body>();
            root.Add<game::ItemComponent>().itemName = data;
        });
    }

    const game::ItemDataRef& Data(const std::string& name) const {
        for (const auto& d : catalogue)
            if (d->itemName == name) return d;
        throw std::runtime_error("no product " + name);
    }

    // A product lying somewhere, not on the belt.
    engine::Entity& Loose(const std::string& name, engine::Vec2 at, engine::Entity* parent = nullptr) {
        return world.Instantiate(name, {at, 0}, 0, parent);
    }

    void Frames(int n = 1) { test_time::Frames(world, n); }
    void Seconds(double seconds) { test_time::Seconds(world, seconds); }
    // Frames until `n` more physics steps have run (the belt moves and the triggers meet in steps); at time
    // scale 0, when no step comes, `n` frames.
    void Steps(int n = 1) {
        if (world.Time().timeScale == 0) return Frames(n);
        const int until = stepCounter->steps + n;
        while (stepCounter->steps < until && world.Time().timeScale > 0) Frames();
    }

    // --- the belt
    engine::Entity* container = nullptr;
    game::ConveyorBelt* belt = nullptr;
    engine::LineRenderer* path = nullptr;
    engine::Label* timer = nullptr;

    // A belt on `points` with the fixture's catalogue, not yet started.
    game::ConveyorBelt& MakeBelt(std::vector<engine::Vec3> points, float speed, int batch, float cooldown) {
        if (!container) container = &world.Create("TableContainer");
        auto& beltObject = world.Create("ConveyorBelt");
        path = &beltObject.Add<engine::LineRenderer>();
        path->points = std::move(points);
        timer = &world.Create("BeltTimerText").Add<engine::Label>();
        belt = &beltObject.Add<game::ConveyorBelt>();
        belt->daySystem = day;
        belt->lineRenderer = path;
        belt->spawnParent = container;
        belt->itemDataList = catalogue;
        belt->timerText = timer;
        belt->initialBatchSize = batch;
        belt->SetDifficulty(speed, batch, cooldown);
        return *belt;
    }

    engine::Entity& OnBelt(size_t i) const { return *belt->items.at(i).item; }

    std::vector<std::string> Keys(const std::vector<engine::Ref<engine::Entity>>& objects) const {
        std::vector<std::string> out;
        for (const auto& ref : objects) out.push_back(ref ? game::ProductNameKey(ref->Name()) : "<missing>");
        return out;
    }

    // --- pointer (no camera: world and screen points are the same)
    void PressAt(engine::Vec2 p) {
        input.FeedPointerMove(p);
        input.FeedPointerDown(p);
        Steps();
    }
    void ReleaseAt(engine::Vec2 p) {
        input.FeedPointerMove(p);
        input.FeedPointerUp(p);
        Steps();
    }
    void MoveTo(engine::Vec2 p) {
        input.FeedPointerMove(p);
        Steps();
    }

    // --- drag and drop over a table (drop zone) centred at (0, -5), 6 x 2
    game::DragAll* drag = nullptr;
    engine::Label* info = nullptr;

    game::DragAll& MakeDrag() {
        auto& table = world.Create("Table");
        table.SetPosition({0, -5, 0});
        table.SetLayer(kDrop);
        table.Add<engine::BoxCollider>().size = {6, 2};
        auto& label = world.Create("ItemInfoText");
        info = &label.Add<engine::Label>();
        auto& dragObject = world.Create("DragAll");
        drag = &dragObject.Add<game::DragAll>();
        drag->movableLayers = engine::LayerMaskOf({kMovable});
        drag->dropZoneLayers = engine::LayerMaskOf({kDrop});
        drag->scaleIncrement = 0.25f;
        drag->itemInfoText = info;
        return *drag;
    }

    // --- the bin, a 2 x 2 trigger at (10, 0) with its lid at local (0, 1)
    game::TrashBin* bin = nullptr;
    engine::Entity* lid = nullptr;
    engine::AudioSource* binSound = nullptr;

    game::TrashBin& MakeBin() {
        auto& binObject = world.Create("TrashBin");
        binObject.SetPosition({10, 0, 0});
        auto& trigger = binObject.Add<engine::BoxCollider>();
        trigger.size = {2, 2};
        trigger.isTrigger = true;
        lid = &world.Create("TrashLid", &binObject);
        lid->SetLocalPosition({0, 1, 0});
        binSound = &binObject.Add<engine::AudioSource>();
        bin = &binObject.Add<game::TrashBin>();
        bin->trashLid = lid;
        bin->audioSource = binSound;
        bin->trashClip = audio.AddClip("trash", 0.3f);
        return *bin;
    }

    int Plays(const std::string& clip) const {
        int n = 0;
        for (const auto& p : audio.Plays()) n += p.clip == clip;
        return n;
    }
};

}  // namespace floortest
