// The tutorial scene: the checkout in tutorial settings (a long first day with one customer at a time, a
// belt of milk that never times out, no checkpoint writer) and the guided tutorial over it: instruction
// panel, arrow, halos, click catcher, fade cover, the thief and the trash it brings in.
#include <string>

#include "content/game_scene.hpp"
#include "engine/physics.hpp"
#include "game/counter/customer_spawner.hpp"
#include "game/floor/conveyor_belt.hpp"
#include "game/floor/item_component.hpp"
#include "game/floor/item_data.hpp"
#include "game/front/settings_manager.hpp"
#include "game/shift/day_system.hpp"
#include "game/tutorial/tutorial_manager.hpp"
#include "kit.hpp"
#include "settings_part.hpp"

namespace content {

namespace {

using engine::HorizontalAlign;
using engine::Vec2;
using engine::Vec3;
using engine::VerticalAlign;
using namespace palette;

constexpr int kSteps = 15;
constexpr float kTutorialDay = 900;  // 15:00: time enough to learn without a hurry

// Under the front product on the belt (it parks at x 0.1): the arrow 1.5 above bobs up to 4.2 at most,
// below the HUD strip from 4.3 up.
constexpr Vec3 kBeltSpot{0.1f, 2.4f, 0};
constexpr Vec3 kThiefSpot{5.76f, -4.3f, 0};  // on the counter, clear of the customer's place and the bin
constexpr Vec3 kTrashSpot{0.9f, -0.9f, 0};   // the end of the table nearest the bin

// The bottom-left corner covers nothing to press in any step: the only place at the counter is in the
// middle, and it stays below the market's bottom row of cards and left of the report's buttons.
constexpr Vec2 kInstructionPosition{20, 8};
constexpr Vec2 kInstructionSize{630, 128};  // three lines at 30 px

// One day as day 1 on the belt, one customer with one line at a time arriving within seconds, and no
// thief from the spawner: the tutorial brings its own.
std::shared_ptr<const game::DifficultySettings> TutorialDay() {
    auto day = std::make_shared<game::DifficultySettings>(*Difficulty().front());
    day->maxCustomerOrders = 1;
    day->maxConcurrentCustomers = 1;
    day->customerSpawnTime = 3;  // 3-5 s, a second's warning and a 2 s walk: at the counter within 10 s
    day->thiefSpawnTime = kTutorialDay * 10;
    return day;
}

std::shared_ptr<const game::ItemData> Milk() {
    for (const auto& item : Catalogue())
        if (item->itemName == "Milk") return item;
    throw engine::SceneError("products.json: the tutorial needs the product 'Milk'");
}

engine::Entity& Named(engine::World& world, const char* name) {
    engine::Entity* found = world.FindByName(name);
    if (!found) throw engine::SceneError(std::string("the tutorial needs the object '") + name + "'");
    return *found;
}

// A button anywhere under the canvas, shown or not.
engine::Button& NamedButton(engine::World& world, const std::string& name) {
    for (engine::Button* button : world.FindAll<engine::Button>(/*includeInactive=*/true))
        if (button->Owner().Name() == name) return *button;
    throw engine::SceneError("the tutorial needs the button '" + name + "'");
}

// A halo ring on `parent`: takes no press, hidden until its step.
engine::Image& Halo(engine::World& world, const std::string& name, engine::Entity& parent, Vec2 anchor,
                    Vec2 position, Vec2 size) {
    engine::Entity& halo = world.Create(name, &parent);
    Place(halo, anchor, position, size);
    engine::Image& image = AddImage(halo, "tutorial_halo", kWhite);
    image.raycastTarget = false;
    halo.SetActive(false);
    return image;
}

// Keeps the tutorial finishable. Its belt brings only the first batch and those asked for, and nothing
// expires, so a step that needs a product finds none once they were all handed over unscanned or binned;
// one that needs a customer finds none once the last left and the belt holds nothing to order. Either
// way the belt is asked for another batch, and the spawner brings a customer for it as usual.
class TutorialRefill : public engine::Component {
public:
    engine::Ref<game::TutorialManager> tutorial;
    engine::Ref<game::ConveyorBelt> belt;
    engine::Ref<game::CustomerSpawner> spawner;

    void OnFrame() override {
        game::TutorialManager* manager = tutorial.Get();
        if (!manager || !belt || !spawner) return;
        const game::TutorialStep step = manager->currentStep;
        const bool needsProduct = step <= game::TutorialStep::GiveToCustomer;
        const bool needsCustomer =
            step == game::TutorialStep::ScanProduct || step == game::TutorialStep::GiveToCustomer;
        if ((needsProduct && !AnyProduct()) ||
            (needsCustomer && spawner->CustomerCount() == 0 && NothingOnTheBelt()))
            belt->ResetSpawn();
    }

    void CheckWiring(engine::WiringCheck& check) const override {
        check.NeedRef(tutorial, "tutorial");
        check.NeedRef(belt, "belt");
        check.NeedRef(spawner, "spawner");
    }

private:
    bool AnyProduct() const {
        for (game::ItemComponent* item : TheWorld().FindAll<game::ItemComponent>())
            if (!item->Owner().PendingDestroy() && !item->Taken()) return true;
        return false;
    }
    // What the spawner orders from.
    bool NothingOnTheBelt() const {
        for (const engine::Ref<engine::Entity>& item : belt->activeItems)
            if (item && !item->PendingDestroy()) return false;
        return true;
    }
};

void RegisterTutorialTemplates(engine::World& world) {
    // Points down at its target from 1.5 above, its tip hanging below the object's position.
    world.AddTemplate("TutorialArrow", [](engine::World& w, engine::Entity& root) {
        Sprite(w, "TutorialArrowPicture", root, {0, -0.35f, 0}, "tutorial_arrow", {0.6f, 0.7f},
               kOrderProducts + 8);
    });
    // A paper ball that travels like a product (tag, layer, collider, body) but is no product: trashed free.
    world.AddTemplate("Trash", [](engine::World&, engine::Entity& root) {
        root.SetTag("Item");
        root.SetLayer(kMovableLayer);
        AddSprite(root, "trash", {0.7f, 0.7f}, kOrderProducts);
        root.Add<engine::CircleCollider>().radius = 0.32f;
        root.Add<engine::Body>();
    });
}

void BuildTutorialPart(engine::World& world, GameSceneParts& parts) {
    RegisterTutorialTemplates(world);
    engine::Entity& canvas = *parts.canvas;
    auto& manager = world.Create("TutorialManager").Add<game::TutorialManager>();
    for (int i = 0; i < kSteps; ++i) manager.instructions.push_back("tutorial" + std::to_string(i));

    // Instruction and following halos over the panels, below the settings panel.
    engine::Entity& layer = world.Create("TutorialLayer", &canvas);
    layer.Add<engine::Canvas>().sortingOrder = 15;
    engine::Entity& panel =
        Panel(world, "TutorialPanel", layer, {0, 0}, kInstructionPosition + kInstructionSize * 0.5f,
              kInstructionSize, "tutorial_panel", kWhite);
    panel.Get<engine::Image>()->raycastTarget = false;
    manager.instructionText =
        &Text(world, "TutorialInstructionText", panel, {0.5f, 0.5f}, {0, 0}, kInstructionSize - Vec2{40, 12},
              "", 30, kDeepBlue, HorizontalAlign::Left, VerticalAlign::Middle, /*bold=*/false);

    manager.arrowPrefab = "TutorialArrow";
    engine::Entity& beltSpot = world.Create("TutorialBeltSpot");
    beltSpot.SetPosition(kBeltSpot);
    manager.arrowTargets = {&beltSpot,
                            &Named(world, "Table"),
                            &Named(world, "Scanner"),
                            &Named(world, "CounterPlace1"),
                            &Named(world, "MoneySpawnPoint"),
                            &Named(world, "Spray"),
                            &Named(world, "TrashBin")};

    // The market steps: the halos follow their buttons; the buttons also call the market operations.
    engine::Button& marketButton = *parts.marketButton;
    engine::Button& buy = NamedButton(world, "GramophoneBuyButton");
    engine::Button& close = NamedButton(world, "CloseMarketButton");
    manager.haloImage = &Halo(world, "TutorialHalo1", layer, {0, 0}, {}, {150, 150});
    manager.haloTarget = &marketButton.Owner();
    manager.haloImage2 = &Halo(world, "TutorialHalo2", layer, {0, 0}, {}, {290, 150});
    manager.haloTarget2 = &buy.Owner();
    manager.haloImage3 = &Halo(world, "TutorialHalo3", layer, {0, 0}, {}, {340, 160});
    manager.haloTarget3 = &close.Owner();
    marketButton.AddListener(Call(&manager, &game::TutorialManager::OnMarketButtonClicked));
    buy.AddListener(Call(&manager, &game::TutorialManager::OnMarketBuyButtonClicked));
    close.AddListener(Call(&manager, &game::TutorialManager::OnInsideMarketButtonClicked));
    // The report's halos stay put: they ride on the report itself.
    engine::Entity& report = *parts.daySystem->endOfDayPanel;
    manager.haloImage4 = &Halo(world, "TutorialHalo4", report, {0.5f, 0.5f}, {0, 0}, {800, 980});
    engine::Entity& nextDay = parts.daySystem->nextDayButton->Owner();
    manager.haloImage5 = &Halo(world, "TutorialHalo5", nextDay, {0.5f, 0.5f}, {0, 0}, {340, 160});

    // Over everything but the fade, so a tap anywhere moves the talk-through steps on.
    engine::Entity& catcherLayer = world.Create("TutorialCatcherLayer", &canvas);
    catcherLayer.Add<engine::Canvas>().sortingOrder = 30;
    engine::Entity& catcher = world.Create("TutorialClickCatcher", &catcherLayer);
    catcher.Add<engine::UiRect>().SetFill();
    AddImage(catcher, "", kInvisible);
    ClickThen(catcher.Add<engine::Button>(), *parts.settings,
              Call(&manager, &game::TutorialManager::AdvanceStep));
    catcher.SetActive(false);
    manager.tutorialClickCatcher = &catcher;

    engine::Entity& fadeLayer = world.Create("TutorialFadeLayer", &canvas);
    fadeLayer.Add<engine::Canvas>().sortingOrder = 40;
    engine::Entity& fade = world.Create("TutorialFade", &fadeLayer);
    fade.Add<engine::UiRect>().SetFill();
    AddImage(fade, "", kDeepBlue);  // takes every press once shown
    auto& group = fade.Add<engine::CanvasGroup>();
    group.alpha = 0;
    fade.SetActive(false);
    manager.fadeCanvas = &group;

    manager.thiefPrefab = "Thief";
    engine::Entity& thiefSpot = world.Create("TutorialThiefSpot");
    thiefSpot.SetPosition(kThiefSpot);
    manager.thiefSpawnPoint = &thiefSpot;
    manager.trashPrefab = "Trash";
    engine::Entity& trashSpot = world.Create("TutorialTrashSpot");
    trashSpot.SetPosition(kTrashSpot);
    manager.trashSpawnPoint = &trashSpot;

    auto& refill = world.Create("TutorialRefill").Add<TutorialRefill>();
    refill.tutorial = &manager;
    refill.belt = parts.conveyorBelt;
    refill.spawner = parts.customerSpawner;
}

void BuildTutorialScene(engine::World& world) {
    GameSceneParts parts;
    parts.tutorial = true;
    BuildCheckout(world, parts);

    game::DaySystem& day = *parts.daySystem;
    day.dayDuration = kTutorialDay;
    day.difficultySettings = {TutorialDay()};
    game::ConveyorBelt& belt = *parts.conveyorBelt;
    belt.isTutorialMode = true;
    // Three bottles: one that slips back leaves spares on the belt.
    belt.itemDataList = {Milk(), Milk(), Milk()};

    BuildTutorialPart(world, parts);
}

void CheckTutorialScene(engine::World&) {
    CheckCheckoutTables();
    Milk();
}

}  // namespace

void RegisterTutorialScene(engine::World& world) {
    world.AddScene("TutorialScene", BuildTutorialScene, CheckTutorialScene);
}

}  // namespace content
