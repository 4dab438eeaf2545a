// The counter part of the game scene: customers, spawner, scanner, cash piles, thieves, spray.
#include <string>
#include <vector>

#include "content/game_scene.hpp"
#include "engine/physics.hpp"
#include "game/counter/barcode_scanner.hpp"
#include "game/counter/customer.hpp"
#include "game/counter/customer_spawner.hpp"
#include "game/counter/money.hpp"
#include "game/counter/thief.hpp"
#include "game/counter/thief_eviction.hpp"
#include "game/floor/conveyor_belt.hpp"
#include "game/shift/day_system.hpp"
#include "kit.hpp"

namespace content {

namespace {

using engine::Vec2;
using engine::Vec3;
using namespace palette;

// Five places along the counter, one per slot of 3.84 units; everyone walks up from below the screen.
constexpr float kPlaceX[] = {-7.68f, -3.84f, 0.0f, 3.84f, 7.68f};
constexpr float kPlaceY = -4.3f;
constexpr float kSpawnY = -7.0f;

// A character's trigger covers its body and its order bubble; 2 units wide, so neighbours keep a gap of
// almost 2 units, and its top stays below the counter zone's upper edge (the scanner and the bin).
constexpr Vec2 kCharacterTrigger{2.0f, 3.4f};
constexpr Vec2 kCharacterTriggerOffset{0, 0.73f};
constexpr Vec2 kCharacterSize{1.5f, 1.9f};
constexpr Vec2 kBubbleSize{2.6f, 1.45f};  // world units
constexpr float kBubbleY = 1.75f;         // above the character's centre

constexpr Vec3 kScannerPosition{3.3f, 0.2f, 0};
constexpr Vec2 kScannerTrigger{1.4f, 0.9f};
constexpr Vec3 kMoneySpot{3.5f, -1.15f, 0};
constexpr Vec3 kSprayRest{8.6f, -0.5f, 0};  // right of the bin, clear of its trigger

static_assert(kPlaceY + kCharacterTriggerOffset.y + kCharacterTrigger.y / 2 < kCounterZone.max.y);
static_assert(kPlaceX[1] - kPlaceX[0] > kCharacterTrigger.x);
static_assert(kScannerPosition.x - kScannerTrigger.x / 2 > kScannerZone.min.x &&
              kScannerPosition.x + kScannerTrigger.x / 2 < kScannerZone.max.x);

constexpr const char* kCustomerLooks[] = {"customer_1", "customer_2", "customer_3"};

// A customer: its look, a trigger over body and bubble, and the bubble with the patience bar on top and
// the order list below it.
void BuildCustomer(engine::World& world, engine::Entity& root, const std::string& look) {
    root.SetLayer(kCounterLayer);
    AddSprite(root, look, kCharacterSize, kOrderCharacters);
    root.Add<engine::Body>();
    auto& trigger = root.Add<engine::BoxCollider>();
    trigger.size = kCharacterTrigger;
    trigger.offset = kCharacterTriggerOffset;
    trigger.isTrigger = true;

    // The bubble itself is a sprite, so a product carried over it is drawn on top; the bar and the order
    // list are world-space UI above everything.
    Sprite(world, "CustomerBubble", root, {0, kBubbleY, 0}, "panel", kBubbleSize, kOrderCharacters);
    engine::Entity& canvas = WorldCanvas(world, "CustomerCanvas", &root, {0, kBubbleY, 0}, kBubbleSize, 1);

    engine::Entity& track = world.Create("CustomerPatienceTrack", &canvas);
    PlaceAlongTop(track, {0, -10}, {-28, 20});
    AddImage(track, "bar_back", kTrack).raycastTarget = false;
    engine::Image& bar = UiImage(world, "CustomerPatienceBar", track, "bar_fill", kFullGreen);
    bar.fillMethod = engine::Image::FillMethod::Horizontal;

    engine::Entity& orderObject = world.Create("CustomerOrderText", &canvas);
    auto& orderRect = orderObject.Add<engine::UiRect>();
    orderRect.SetFill();
    orderRect.sizeDelta = {-24, -44};
    orderRect.anchoredPosition = {0, -14};
    auto& order =
        AddLabel(orderObject, "", 26, kDeepBlue, engine::HorizontalAlign::Left, engine::VerticalAlign::Top);
    order.richText = true;
    order.wordWrap = false;

    auto& customer = root.Add<game::Customer>();
    customer.patienceBar = &bar;
    customer.requestedItemText = &order;
    customer.happyFacePrefab = "HappyFace";
    customer.angryFacePrefab = "AngryFace";
    customer.moneyPrefab = "Money";
}

void BuildThief(engine::World& world, engine::Entity& root) {
    root.SetLayer(kCounterLayer);
    AddSprite(root, "thief", kCharacterSize, kOrderCharacters);
    root.Add<engine::Body>();
    auto& trigger = root.Add<engine::BoxCollider>();
    trigger.size = {1.6f, 2.0f};
    trigger.isTrigger = true;
    auto& thief = root.Add<game::Thief>();
    thief.thiefBlockedClip = Clip(world, "police_siren");
}

// A cash pile: notes and coins with a "+N" label above; taps reach it through its collider.
void BuildMoney(engine::World& world, engine::Entity& root) {
    AddSprite(root, "money", {0.95f, 0.65f}, kOrderProducts);
    root.Add<engine::BoxCollider>().size = {1.0f, 0.7f};
    engine::Entity& canvas = WorldCanvas(world, "MoneyCanvas", &root, {0, 0.5f, 0}, {1.4f, 0.42f}, 2);
    UiImage(world, "MoneyAmountBack", canvas, "panel", kTeal);
    engine::Entity& labelObject = world.Create("MoneyAmountText", &canvas);
    labelObject.Add<engine::UiRect>().SetFill();
    auto& label = AddLabel(labelObject, "", 30, kWhite);
    label.wordWrap = false;
    auto& money = root.Add<game::Money>();
    money.collectSound = Clip(world, "money_collect");
    money.amountText = &label;
}

// Faces and the arrow are placed by the game below a character; their pictures sit higher, over it.
void BuildMarker(engine::World& world, engine::Entity& root, const std::string& sprite, Vec3 lift,
                 Vec2 size) {
    Sprite(world, "Picture", root, lift, sprite, size, kOrderCharacters + 3);
}

void RegisterTemplates(engine::World& world) {
    for (int i = 0; i < 3; ++i) {
        std::string look = kCustomerLooks[i];
        world.AddTemplate("Customer" + std::to_string(i + 1),
                          [look](engine::World& w, engine::Entity& root) { BuildCustomer(w, root, look); });
    }
    world.AddTemplate("Thief", [](engine::World& w, engine::Entity& root) { BuildThief(w, root); });
    world.AddTemplate("Money", [](engine::World& w, engine::Entity& root) { BuildMoney(w, root); });
    world.AddTemplate("HappyFace", [](engine::World& w, engine::Entity& root) {
        BuildMarker(w, root, "happy_face", {0, 1.0f, 0}, {1.1f, 1.1f});
    });
    world.AddTemplate("AngryFace", [](engine::World& w, engine::Entity& root) {
        BuildMarker(w, root, "angry_face", {0, 1.0f, 0}, {1.1f, 1.1f});
    });
    world.AddTemplate("CompassArrow", [](engine::World& w, engine::Entity& root) {
        BuildMarker(w, root, "compass_arrow", {0, 1.1f, 0}, {0.9f, 0.9f});
    });
}

// Makes one inactive copy of a template to see that it carries its component; the copy never wakes and
// is gone at the end of the first frame. Its own wiring is checked on the way.
template <class T>
void RequireComponent(engine::World& world, const std::string& templateName, const char* component) {
    engine::Entity& holder = world.Create("TemplateCheck");
    holder.SetActive(false);
    engine::Entity& copy = world.Instantiate(templateName, &holder);
    bool present = copy.Get<T>() != nullptr;
    world.Destroy(&holder);
    if (!present)
        throw engine::SceneError("template '" + templateName + "' has no " + component + " component");
}

void BuildScanner(engine::World& world) {
    engine::Entity& scannerObject = world.Create("Scanner");
    scannerObject.SetPosition(kScannerPosition);
    scannerObject.SetLayer(kCounterLayer);
    AddSprite(scannerObject, "scanner", {1.6f, 1.1f}, kOrderFurniture + 1);
    auto& trigger = scannerObject.Add<engine::BoxCollider>();
    trigger.size = kScannerTrigger;
    trigger.isTrigger = true;
    auto& beep = scannerObject.Add<engine::AudioSource>();
    auto& error = AddSfx(world, "ScannerErrorSFX", &scannerObject);
    engine::Entity& light = Sprite(world, "ScannerLight", scannerObject, {0, 0.42f, 0}, "scanner_light",
                                   {0.7f, 0.3f}, kOrderFurniture + 2);
    light.Get<engine::SpriteRenderer>()->color = kScanGreen;
    light.SetActive(false);

    auto& scanner = scannerObject.Add<game::BarcodeScanner>();
    scanner.scannerLight = &light;
    scanner.scannerBeepAudioSource = &beep;
    scanner.scannerErrorAudioSource = &error;
    scanner.scannerBeepClip = Clip(world, "scan_beep");
    scanner.errorBeepClip = Clip(world, "error_beep");
}

// The counter's ledge between the floor staff's side and the customers, in tiles across the scene.
void BuildCounterTop(engine::World& world) {
    engine::Entity& counter = world.Create("CounterTop");
    constexpr float kTile = 1.6f;
    constexpr float kY = kCounterZone.max.y - 0.05f;
    for (float x = kCounterZone.min.x + kTile / 2; x < kCounterZone.max.x + kTile / 2; x += kTile)
        Sprite(world, "CounterTopTile", counter, {x, kY, 0}, "counter_top", {kTile + 0.02f, 0.42f},
               kOrderBackground + 1);
}

void BuildSpray(engine::World& world) {
    engine::Entity& spray = world.Create("Spray");
    spray.SetTag("HelperObject");
    spray.SetLayer(kMovableLayer);
    spray.SetPosition(kSprayRest);
    AddSprite(spray, "spray", {0.6f, 1.0f}, kOrderProducts);
    spray.Add<engine::Body>();
    spray.Add<engine::BoxCollider>().size = {0.6f, 0.95f};  // a trigger while the player holds it
    auto& source = spray.Add<engine::AudioSource>();
    engine::Entity& effect = Sprite(world, "SprayEffect", spray, {-0.75f, 0.35f, 0}, "spray_effect",
                                    {1.5f, 1.2f}, kOrderProducts + 1);
    effect.SetActive(false);

    auto& eviction = spray.Add<game::ThiefEviction>();
    eviction.audioSource = &source;
    eviction.sprayClip = Clip(world, "spray");
    eviction.sprayEffectPrefab = &effect;
}

}  // namespace

void BuildCounterPart(GameSceneParts& parts) {
    engine::World& world = *parts.world;
    RegisterTemplates(world);
    for (const char* name : {"Customer1", "Customer2", "Customer3"})
        RequireComponent<game::Customer>(world, name, "Customer");
    RequireComponent<game::Thief>(world, "Thief", "Thief");

    AddSfx(world, "MoneyCollectSFX");
    AddSfx(world, "CartoonPoliceSFX");
    BuildCounterTop(world);
    BuildScanner(world);
    BuildSpray(world);

    engine::Entity& spot = world.Create("MoneySpawnPoint");
    spot.SetPosition(kMoneySpot);

    engine::Entity& spawnerObject = world.Create("CustomerSpawner");
    auto& spawner = spawnerObject.Add<game::CustomerSpawner>();
    spawner.customerPrefabs = {"Customer1", "Customer2", "Customer3"};
    spawner.thiefPrefab = "Thief";
    spawner.moneyPrefab = "Money";
    spawner.moneySpawnPoint = &spot;
    spawner.moneySpawnParent = parts.moneyContainer;
    spawner.compassArrowPrefab = "CompassArrow";
    spawner.compassArrowLifetime = 2;
    spawner.customerSpawnAudioSource = &spawnerObject.Add<engine::AudioSource>();
    spawner.customerSpawnClip = Clip(world, "customer_arrive");
    // The tutorial serves one customer at a time, in the middle of the counter.
    std::vector<float> places(std::begin(kPlaceX), std::end(kPlaceX));
    if (parts.tutorial) places = {kPlaceX[2]};
    for (size_t i = 0; i < places.size(); ++i) {
        engine::Entity& point = world.Create("SpawnPoint" + std::to_string(i + 1));
        point.SetPosition({places[i], kSpawnY, 0});
        engine::Entity& place = world.Create("CounterPlace" + std::to_string(i + 1));
        place.SetPosition({places[i], kPlaceY, 0});
        spawner.spawnPoints.push_back(&point);
        spawner.targetPoints.push_back(&place);
    }
    parts.customerSpawner = &spawner;
}

void WireCounterPart(GameSceneParts& parts) {
    game::CustomerSpawner& spawner = *parts.customerSpawner;
    spawner.conveyorBelt = parts.conveyorBelt;
    spawner.daySystem = parts.daySystem;
    if (!spawner.moneySpawnParent) spawner.moneySpawnParent = parts.moneyContainer;
}

}  // namespace content
