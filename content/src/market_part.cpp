// The market and the daily wheel of the game scene: the effect controller, the market panel with an entry
// per item and its information card, and the wheel panel. The controllers and the entries' components sit
// on objects that are active from the start, so they start with the scene while their panels are hidden.
#include <cmath>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

#include "content/game_scene.hpp"
#include "game/market/fortune_wheel_controller.hpp"
#include "game/market/market_effect_controller.hpp"
#include "game/market/market_item_button.hpp"
#include "game/shift/day_system.hpp"
#include "kit.hpp"

namespace content {

namespace {

using engine::HorizontalAlign;
using engine::Vec2;
using engine::VerticalAlign;
using namespace palette;

constexpr Vec2 kMarketSize{1560, 940};
constexpr Vec2 kEntrySize{340, 330};
// Four columns, and BuildEntry lays out two rows, so the panel has eight separate places.
constexpr int kEntryColumns = 4;
constexpr float kWheelSize = 380;

// The market table, with every icon a sprite of the content folder.
engine::Result<std::vector<game::MarketItemRef>> ReadMarketWithIcons(const std::filesystem::path& file) {
    // A table that fails to read is returned with its own error, before any icon is looked at.
    auto table = game::ReadMarketTable(file);
    if (!table) return table;
    std::string missing;
    for (const game::MarketItemRef& item : table.value())
        if (!std::filesystem::is_regular_file(std::filesystem::path(DataDir()) / "sprites" /
                                              (item->icon + ".svg")))
            missing += "\n" + file.filename().string() + ": entry \"" + item->itemID +
                       "\": field 'icon': no sprite '" + item->icon + "'";
    // Every missing icon is gathered first, so one failure lists them all, a line each. Each line
    // was added with a leading newline, and substr(1) drops the first one.
    if (!missing.empty()) return engine::Result<std::vector<game::MarketItemRef>>::Failure(missing.substr(1));
    return table;
}

// One entry card: icon, name, price with a coin, the buy button and the information button.
void BuildEntry(engine::World& world, engine::Entity& panel, int slot, const game::MarketItemRef& item,
                game::MarketItemButton& button) {
    const std::string& id = item->itemID;
    const float x = (float(slot % kEntryColumns) - 1.5f) * (kEntrySize.x + 30);
    const float y = slot < kEntryColumns ? 165.0f : -180.0f;
    engine::Entity& entry =
        Panel(world, id + "Entry", panel, {0.5f, 0.5f}, {x, y}, kEntrySize, "panel", kCream);

    engine::Entity& icon = world.Create(id + "Icon", &entry);
    Place(icon, {0.5f, 1}, {0, -76}, {120, 120});
    AddImage(icon, item->icon, kWhite).preserveAspect = true;
    button.nameText =
        &Text(world, id + "NameText", entry, {0.5f, 1}, {0, -160}, {320, 48}, "", 34, kDeepBlue);
    engine::Entity& coin = world.Create(id + "PriceIcon", &entry);
    Place(coin, {0.5f, 1}, {-62, -206}, {38, 38});
    AddImage(coin, "icon_coin", kWhite).preserveAspect = true;
    button.priceText = &Text(world, id + "PriceText", entry, {0.5f, 1}, {38, -206}, {140, 44}, "", 34, kTeal,
                             HorizontalAlign::Left);
    button.nameText->wordWrap = false;
    button.priceText->wordWrap = false;

    engine::Button& buy =
        MakeButton(world, id + "BuyButton", entry, {0.5f, 0}, {-40, 46}, {210, 72}, Look::Primary, "Buy", 36);
    engine::Button& more =
        MakeButton(world, id + "InfoButton", entry, {0.5f, 0}, {112, 46}, {72, 72}, Look::Secondary, "i", 40);
    button.buyButton = &buy;
    button.informationButton = &more;
    buy.AddListener(Call(&button, &game::MarketItemButton::OnBuyButtonClicked));
}

// The information card: a modal over the whole screen while it is open, so nothing of the market under it
// is drawn over it or takes its presses. Each entry's "i" fills it with that item.
void BuildInfoCard(engine::World& world, engine::Entity& layer,
                   const std::vector<game::MarketItemButton*>& entries) {
    engine::Entity* box = nullptr;
    engine::Entity& info = ModalPanel(world, "MarketInfoPanel", layer, {900, 500}, box);
    TitleBand(world, "MarketInfoTitle", *box, 900, "", kOrange);
    engine::Label& text = Text(world, "MarketInfoText", *box, {0.5f, 0.5f}, {0, 0}, {780, 200}, "", 38,
                               kDeepBlue, HorizontalAlign::Center, VerticalAlign::Middle, /*bold=*/false);
    engine::Button& closeInfo =
        MakeButton(world, "CloseMarketInfoButton", *box, {0.5f, 0}, {0, 70}, {260, 84}, Look::Primary, "OK");
    closeInfo.AddListener(Hide(&info));

    engine::Ref<engine::Entity> shown = &info;
    engine::Ref<engine::Label> title = world.FindByName("MarketInfoTitle")->Get<engine::Label>();
    engine::Ref<engine::Label> body = &text;
    info.SetActive(false);
    for (game::MarketItemButton* entry : entries)
        entry->informationButton->AddListener([shown, title, body, item = entry->itemData] {
            if (title) title->SetText(item->itemName);
            if (body) body->SetText(item->description);
            if (shown) shown->SetActive(true);
        });
}

void BuildMarket(engine::World& world, GameSceneParts& parts, engine::Entity& layer) {
    auto& controller = world.Create("MarketEffectController").Add<game::MarketEffectController>();
    engine::Entity& items = world.Create("MarketItems");
    engine::AudioSource& sound = AddSfx(world, "MarketSFX");
    const engine::ClipRef purchase = Clip(world, "market_purchase");
    const engine::ClipRef decline = Clip(world, "market_decline");

    // Below the HUD strip, like the day's report; not modal, so the bar stays usable.
    engine::Entity& panel =
        Panel(world, "MarketPanel", layer, {0.5f, 0.5f}, {0, -56}, kMarketSize, "panel", kWhite);
    TitleBand(world, "MarketTitle", panel, kMarketSize.x, "Market", kTeal);
    engine::Button& close = MakeButton(world, "CloseMarketButton", panel, {0.5f, 0}, {0, 62}, {260, 84},
                                       Look::Secondary, "Close");
    close.AddListener(Hide(&panel));

    int slot = 0;
    std::vector<game::MarketItemButton*> entries;
    for (const game::MarketItemRef& item : MarketTable()) {
        auto& button = world.Create(item->itemID + "Item", &items).Add<game::MarketItemButton>();
        button.itemData = item;
        button.audioSource = &sound;
        button.purchaseClip = purchase;
        button.declineClip = decline;
        BuildEntry(world, panel, slot++, item, button);
        controller.marketButtons.push_back(&button);
        entries.push_back(&button);
    }
    // After the market on the layer: drawn over it.
    BuildInfoCard(world, layer, entries);
    panel.SetActive(false);
    if (parts.marketButton)
        parts.marketButton->AddListener(
            engine::WhileAlive(&panel, [](engine::Entity& p) { p.SetActive(true); }));
}

// A point `radius` canvas pixels from the centre, `degrees` clockwise from the top.
Vec2 Clockwise(float degrees, float radius) {
    // Sine gives x and cosine gives y, the reverse of the usual order, which puts zero at the top
    // and turns clockwise: 0 degrees gives (0, radius) and 90 gives (radius, 0).
    const float r = degrees * std::numbers::pi_v<float> / 180;
    return {radius * std::sin(r), radius * std::cos(r)};
}

void BuildWheel(engine::World& world, GameSceneParts& parts, engine::Entity& layer) {
    auto& controller = world.Create("FortuneWheelController").Add<game::FortuneWheelController>();
    // The values are set first because the number of segments below is taken from them.
    controller.coinValues = WheelValues();

    engine::Entity& panel =
        Panel(world, "FortuneWheelPanel", layer, {0.5f, 0.5f}, {0, -56}, {680, 800}, "panel", kWhite);
    TitleBand(world, "FortuneWheelTitle", panel, 680, "Lucky Wheel", kOrange);

    // The face turns; value i rests (i + 0.5) segments clockwise from the pointer, and the spokes mark the
    // segments' edges. Labels and spokes are children, so they turn with it.
    engine::Entity& wheel =
        Panel(world, "Wheel", panel, {0.5f, 0.5f}, {0, 50}, {kWheelSize, kWheelSize}, "wheel_face", kWhite);
    const int n = int(controller.coinValues.size());
    // The circle is shared equally: eight values would give 45 degrees each, with spokes at 0, 45,
    // 90 and labels at 22.5, 67.5. An empty list skips both loops.
    const float width = 360.0f / float(n);
    // Spokes and labels are measured from this radius, 190 * 0.84 = 159.6, which keeps them inside
    // the edge of the face.
    const float inner = kWheelSize * 0.5f * 0.84f;
    for (int i = 0; i < n; ++i) {
        engine::Entity& spoke = world.Create("WheelSpoke" + std::to_string(i), &wheel);
        // The spoke is as long as the radius and centred halfway along it, so it runs from the
        // centre to 159.6.
        Place(spoke, {0.5f, 0.5f}, Clockwise(width * float(i), inner * 0.5f), {8, inner});
        AddImage(spoke, "wheel_spoke", kWhite).raycastTarget = false;
        // The sign is negated because Clockwise counts clockwise and local rotation counts the
        // other way. A spoke at 90 degrees sits to the right of the centre and must lie flat.
        spoke.SetLocalRotation(-width * float(i));
    }
    const Color inks[] = {kCoral, kTeal, kOrange, kDeepBlue};
    for (int i = 0; i < n; ++i) {
        // Half a segment is added so the label falls between two spokes, matching where value i
        // rests.
        const float middle = width * (float(i) + 0.5f);
        engine::Label& label = Text(world, "WheelSegment" + std::to_string(i), wheel, {0.5f, 0.5f},
                                    Clockwise(middle, inner * 0.64f), {110, 56},
                                    std::to_string(controller.coinValues[size_t(i)]), 40, inks[i % 4]);
        label.wordWrap = false;
        // Turned by its own angle, the label has its top towards the rim and reads upright when
        // its segment reaches the pointer.
        label.Owner().SetLocalRotation(-middle);
    }
    // Created after the spokes so that it covers the point where they meet.
    engine::Entity& hub = world.Create("WheelHub", &wheel);
    Place(hub, {0.5f, 0.5f}, {0, 0}, {64, 64});
    AddImage(hub, "button_round", kOrange).raycastTarget = false;

    // The pointer belongs to the panel and not to the wheel, so it stays still while the face
    // turns. Its y is 50 + 190 - 6 = 234, just inside the face's top edge at 240.
    engine::Entity& pointer = world.Create("WheelPointer", &panel);
    Place(pointer, {0.5f, 0.5f}, {0, 50 + kWheelSize * 0.5f - 6}, {52, 66});
    AddImage(pointer, "wheel_pointer", kWhite).preserveAspect = true;

    engine::Label& result =
        Text(world, "WheelResultText", panel, {0.5f, 0.5f}, {0, -192}, {560, 92}, "", 36, kDeepBlue);
    auto [close, spin] =
        BottomButtons(world, panel, {150, 86}, {260, 100}, "CloseWheelButton", "Close", "SpinButton", "Spin");
    spin.AddListener(Call(&controller, &game::FortuneWheelController::StartSpin));
    close.AddListener(Hide(&panel));
    // The controller gets the face itself, whose children follow its rotation, along with the
    // result label and the spin button.
    controller.wheel = &wheel;
    controller.resultText = &result;
    controller.spinButton = &spin;
    panel.SetActive(false);
    // No button opens this panel here; it is handed to the day system when the scene has one.
    if (parts.daySystem) parts.daySystem->fortuneWheelPanel = &panel;
}

}  // namespace

// The scene must have filled in marketButton and daySystem before this call: each is tested once
// while building, and one set later would not be connected.
void BuildMarketPart(GameSceneParts& parts, engine::Entity& panelLayer) {
    BuildMarket(*parts.world, parts, panelLayer);
    BuildWheel(*parts.world, parts, panelLayer);
}

const std::vector<game::MarketItemRef>& MarketTable() {
    // The table is read on the first call and kept for the rest of the program, so later scenes
    // share it and the returned reference stays valid. A failure is kept too: each call then
    // throws the same error without reading the file again.
    static const DataTable<std::vector<game::MarketItemRef>> table("market.json", ReadMarketWithIcons);
    return table.Rows();
}

const std::vector<int32_t>& WheelValues() {
    // Kept in the same way as the market table, so a changed file is picked up after a restart.
    static const DataTable<std::vector<int32_t>> table("wheel.json", game::ReadWheelValues);
    return table.Rows();
}

}  // namespace content
