// The floor part of the game scene: belt, products, table, drag and drop, trash bin.
#include <string>

#include "content/game_scene.hpp"
#include "engine/physics.hpp"
#include "game/floor/conveyor_belt.hpp"
#include "game/floor/conveyor_debugger.hpp"
#include "game/floor/drag_all.hpp"
#include "game/floor/item_component.hpp"
#include "game/floor/item_data.hpp"
#include "game/floor/trash_bin.hpp"
#include "game/shift/day_system.hpp"
#include "kit.hpp"

namespace content {

namespace {

using engine::Vec2;
using engine::Vec3;

// The table's collider sits on a layer of its own, so nothing else counts as a place to put things down.
constexpr int kDropZoneLayer = 8;

// The belt: products appear off the left edge, queue on the long first stretch (the front one parks at
// 70 % of it), and expired ones run on to the end of the band and drop off the right edge.
constexpr float kBeltY = 3.0f;
constexpr Vec3 kPath[] = {{-10.4f, kBeltY, 0}, {4.6f, kBeltY, 0}, {8.8f, kBeltY, 0}, {10.4f, 2.2f, 0}};
constexpr float kBandLeft = -9.8f, kBandRight = 8.8f, kBandHeight = 1.1f;
constexpr float kProductSize = 0.9f;

constexpr Vec2 kTableCenter{(kTableZone.min.x + kTableZone.max.x) * 0.5f,
                            (kTableZone.min.y + kTableZone.max.y) * 0.5f};
constexpr Vec2 kTableSize{kTableZone.max.x - kTableZone.min.x, kTableZone.max.y - kTableZone.min.y};
constexpr Vec3 kBinPosition{6.6f, -0.55f, 0};

// One template per product: named by the product, tagged "Item", carried on the movable layer.
void RegisterProductTemplates(engine::World& world,
                              const std::vector<std::shared_ptr<const game::ItemData>>& items) {
    for (const auto& data : items) {
        world.AddTemplate(data->prefab, [data](engine::World&, engine::Entity& root) {
            root.SetTag("Item");
            root.SetLayer(kMovableLayer);
            AddSprite(root, data->spriteName, {kProductSize, kProductSize}, kOrderProducts);
            auto& collider = root.Add<engine::CircleCollider>();
            collider.radius = kProductSize * 0.45f;
            root.Add<engine::Body>();
            root.Add<game::ItemComponent>().itemName = data;
        });
    }
}

void BuildBelt(GameSceneParts& parts, engine::Entity& floorCanvas) {
    engine::World& world = *parts.world;
    engine::Entity& beltObject = world.Create("ConveyorBelt");

    // The path itself is not drawn: the band below is.
    auto& path = beltObject.Add<engine::LineRenderer>();
    path.points.assign(std::begin(kPath), std::end(kPath));
    path.worldSpace = true;
    path.width = 0;
    path.color = palette::kInvisible;

    // Band tiles with rollers peeking out below, an end cap where products drop off.
    constexpr int kTiles = 16;
    constexpr float kTile = (kBandRight - kBandLeft) / kTiles;
    for (int i = 0; i < kTiles; ++i) {
        float x = kBandLeft + kTile * (float(i) + 0.5f);
        Sprite(world, "BeltBand", beltObject, {x, kBeltY, 0}, "belt", {kTile + 0.02f, kBandHeight},
               kOrderBelt);
    }
    for (float x = kBandLeft + 0.6f; x < kBandRight - 0.2f; x += 1.4f)
        Sprite(world, "BeltRoller", beltObject, {x, kBeltY - kBandHeight * 0.5f - 0.08f, 0}, "belt_roller",
               {0.42f, 0.42f}, kOrderBelt - 1);
    Sprite(world, "BeltEnd", beltObject, {kBandRight + 0.15f, kBeltY, 0}, "belt_end",
           {0.5f, kBandHeight + 0.2f}, kOrderBelt + 1);

    auto& source = AddSfx(world, "ConveyorSFX", &beltObject);

    // Under the band's left end: a 20:9 window trims the top of the view to the HUD strip.
    engine::Label& timer =
        Pill(world, floorCanvas, "BeltTimerText", {-8.55f, 1.95f}, {1.3f, 0.46f}, palette::kDeepBlue, 32);
    engine::Entity& clock = world.Create("BeltTimerIcon", &timer.Owner());
    Place(clock, {0, 0.5f}, {22, 0}, {34, 34});
    AddImage(clock, "icon_clock", palette::kWhite).raycastTarget = false;

    auto& belt = beltObject.Add<game::ConveyorBelt>();
    belt.itemSpacing = 1.2f;
    belt.speed = 2.5f;  // replaced by each day's value
    belt.lineRenderer = &path;
    belt.conveyorAudioSource = &source;
    belt.spawnClip = Clip(world, "belt");
    belt.itemDataList = Catalogue();
    belt.spawnParent = parts.tableContainer;
    belt.timerText = &timer;
    parts.conveyorBelt = &belt;

    auto& debugger = world.Create("ConveyorDebugger").Add<game::ConveyorDebugger>();
    debugger.conveyorBelt = &belt;
}

void BuildTable(GameSceneParts& parts, engine::Entity& floorCanvas) {
    engine::World& world = *parts.world;
    engine::Entity& table = world.Create("Table");
    table.SetPosition({kTableCenter, 0});
    table.SetLayer(kDropZoneLayer);
    AddSprite(table, "table", kTableSize, kOrderFurniture);
    table.Add<engine::BoxCollider>().size = kTableSize;

    engine::Label& info = Pill(world, floorCanvas, "ItemInfoText", {kTableCenter.x, kTableZone.max.y - 0.42f},
                               {3.2f, 0.58f}, palette::kTeal, 38);

    engine::Entity& dragObject = world.Create("DragAll");
    auto& drag = dragObject.Add<game::DragAll>();
    drag.movableLayers = engine::LayerMaskOf({kMovableLayer});
    drag.dropZoneLayers = engine::LayerMaskOf({kDropZoneLayer});
    drag.scaleIncrement = 0.25f;  // a held product reads clearly larger under a finger
    drag.itemInfoText = &info;
    drag.audioSource = &dragObject.Add<engine::AudioSource>();
    drag.pickupClips = {Clip(world, "pick_up")};
    drag.dropClips = {Clip(world, "drop")};
}

void BuildBin(GameSceneParts& parts) {
    engine::World& world = *parts.world;
    engine::Entity& binObject = world.Create("TrashBin");
    binObject.SetPosition(kBinPosition);
    binObject.SetLayer(kCounterLayer);
    AddSprite(binObject, "bin", {1.5f, 1.8f}, kOrderFurniture);
    auto& trigger = binObject.Add<engine::BoxCollider>();
    trigger.size = {1.4f, 1.7f};
    trigger.isTrigger = true;

    engine::Entity& lid = world.Create("TrashLid", &binObject);
    lid.SetLocalPosition({0, 0.98f, 0});
    AddSprite(lid, "bin_lid", {1.7f, 0.36f}, kOrderFurniture + 1);

    auto& bin = binObject.Add<game::TrashBin>();
    bin.trashLid = &lid;
    bin.openPositionOffset = {0.45f, 0.3f, 0};
    bin.audioSource = &binObject.Add<engine::AudioSource>();
    bin.trashClip = Clip(world, "trash");
    bin.conveyorBelt = parts.conveyorBelt;
}

}  // namespace

void BuildFloorPart(GameSceneParts& parts) {
    engine::World& world = *parts.world;
    RegisterProductTemplates(world, Catalogue());

    if (!parts.tableContainer) {
        // Stand-in until the save part provides the container the restore fills.
        parts.tableContainer = &world.Create("TableContainer");
    }

    engine::Entity& floorCanvas = WorldCanvas(world, "FloorCanvas", nullptr, {0, 0, 0},
                                              {kBeltZone.max.x - kBeltZone.min.x, kHudZone.max.y * 2}, 0);

    BuildBelt(parts, floorCanvas);
    BuildTable(parts, floorCanvas);
    BuildBin(parts);
}

void WireFloorPart(GameSceneParts& parts) {
    if (parts.conveyorBelt) parts.conveyorBelt->daySystem = parts.daySystem;
}

}  // namespace content
