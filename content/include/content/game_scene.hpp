#pragma once
// The game scene is built in parts, one per subsystem; each part may read what earlier parts
// built, and every part wires itself to the others once all are built.
#include <memory>
#include <string>
#include <vector>

#include "engine/math.hpp"
#include "engine/ui.hpp"
#include "engine/world.hpp"
#include "game/market/market_item_data.hpp"

namespace game {
struct ItemData;
struct DifficultySettings;
class DaySystem;
class SaveManager;
class TotalMoneyDisplay;
class PenaltyBarManager;
class ConveyorBelt;
class CustomerSpawner;
class SettingsManager;
}  // namespace game

namespace content {

// Physics layers.
inline constexpr int kDefaultLayer = 0;
inline constexpr int kMovableLayer = 6;  // products and helper objects the player can carry
inline constexpr int kCounterLayer = 7;  // customers, thieves, the scanner, the bin

// Sorting orders of world sprites (higher on top).
inline constexpr int kOrderBackground = -10;
inline constexpr int kOrderFurniture = 0;  // table, counter, bin
inline constexpr int kOrderBelt = 2;
inline constexpr int kOrderCharacters = 5;  // customers, thieves
inline constexpr int kOrderProducts = 10;   // products, cash piles, the spray

// World layout (camera at 0,0 with orthographic size 5.4: 19.2 x 10.8 units at 16:9, one unit = 100
// reference pixels). Each subsystem keeps to its zone.
struct Zone {
    engine::Vec2 min, max;
};
inline constexpr Zone kHudZone{{-9.6f, 4.3f}, {9.6f, 5.4f}};        // screen UI strip at the top
inline constexpr Zone kBeltZone{{-9.6f, 1.8f}, {9.6f, 4.2f}};       // the belt and its path
inline constexpr Zone kTableZone{{-6.5f, -1.6f}, {1.5f, 1.5f}};     // the table (drop zone)
inline constexpr Zone kScannerZone{{2.0f, -1.6f}, {5.0f, 1.2f}};    // the scanner
inline constexpr Zone kBinZone{{5.6f, -1.6f}, {9.4f, 1.5f}};        // the trash bin and the spray's rest
inline constexpr Zone kCounterZone{{-9.6f, -5.4f}, {9.6f, -1.8f}};  // customers and their places

struct GameSceneParts {
    engine::World* world = nullptr;
    // Tutorial settings: no checkpoint writer, and one place at the middle of the counter.
    bool tutorial = false;
    engine::Entity* camera = nullptr;
    engine::Entity* canvas = nullptr;  // the screen canvas (1920 x 1080 reference)
    game::DaySystem* daySystem = nullptr;
    game::SaveManager* saveManager = nullptr;
    game::TotalMoneyDisplay* totalMoneyDisplay = nullptr;
    game::PenaltyBarManager* penaltyBar = nullptr;
    game::ConveyorBelt* conveyorBelt = nullptr;
    game::CustomerSpawner* customerSpawner = nullptr;
    engine::Entity* tableContainer = nullptr;   // "TableContainer": products on the table
    engine::Entity* moneyContainer = nullptr;   // "MoneyContainer": cash piles
    engine::Button* settingsButton = nullptr;   // the HUD's "SettingsButton", opens the settings panel
    engine::Button* marketButton = nullptr;     // the HUD's "MarketButton"
    game::SettingsManager* settings = nullptr;  // on "SettingsManager"; plays the buttons' click
};

// The checkout: camera and canvas, every part, the wiring between them, the settings panel, the frame-rate
// readout and the music. `parts.tutorial` chooses the tutorial settings.
void BuildCheckout(engine::World& world, GameSceneParts& parts);
// Every table the checkout reads; throws the first broken one's error.
void CheckCheckoutTables();

// Adds "TutorialScene" to the world's build list: the checkout in tutorial settings with the guided tutorial.
void RegisterTutorialScene(engine::World& world);

// Adds "GameScene" to the world's build list.
void RegisterGameScene(engine::World& world);

// The data tables, read once: the product catalogue from data/products.json and the days from
// data/difficulty.json, in file order. A broken file is a scene error naming the file, entry and field.
const std::vector<std::shared_ptr<const game::ItemData>>& Catalogue();
const std::vector<std::shared_ptr<const game::DifficultySettings>>& Difficulty();
// The market's items from data/market.json in panel order (every icon a sprite), and the wheel's segment
// values from data/wheel.json. A broken file is a scene error, as above.
const std::vector<game::MarketItemRef>& MarketTable();
const std::vector<int32_t>& WheelValues();

// Shift cycle, money, penalty bar, saving, HUD and panels. Creates DaySystem first of all.
void BuildShiftPart(GameSceneParts& parts);
void WireShiftPart(GameSceneParts& parts);
// The market controller, the market panel and the wheel panel on the panel layer; wires the HUD's market
// button and the day cycle's wheel panel. Called by the shift part between the day's report and the modal
// panels, so both panels draw over the report and under a modal dim.
void BuildMarketPart(GameSceneParts& parts, engine::Entity& panelLayer);
// Belt, products, table, drag and drop, trash bin.
void BuildFloorPart(GameSceneParts& parts);
void WireFloorPart(GameSceneParts& parts);
// Customers, spawner, scanner, cash piles, thieves, spray.
void BuildCounterPart(GameSceneParts& parts);
void WireCounterPart(GameSceneParts& parts);

}  // namespace content
