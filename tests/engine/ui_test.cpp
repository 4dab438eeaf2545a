// The retained UI: rectangles, groups, buttons, text fields, labels, picking and the draw list.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/input.hpp"
#include "engine/ui.hpp"
#include "engine/world.hpp"

using namespace engine;
using namespace std::string_view_literals;

namespace {

// Builds small entity trees in a live World and checks what the UI layer reports about them.
// Geometry tests write public fields and read rectangles straight back; interaction tests feed
// pointer, text or key events to the input service and then run a frame, after which clicks, focus
// and text are checked. Canvas rectangles count y upwards from the bottom-left corner and screen
// rectangles count y downwards from the top-left, so expected values for one element often differ
// only in y. The fixture supplies the world, its services and one screen canvas, which tests
// extend with further canvases, cameras or world objects.
constexpr float kFrame = 1.0f / 60.0f;

// Compares component by component within a thousandth of a pixel, because scales such as 2/3 have
// no exact float value and exact equality would fail on rounding.
void ExpectRect(PixelRect actual, PixelRect expected) {
    EXPECT_NEAR(actual.x, expected.x, 1e-3f);
    EXPECT_NEAR(actual.y, expected.y, 1e-3f);
    EXPECT_NEAR(actual.w, expected.w, 1e-3f);
    EXPECT_NEAR(actual.h, expected.h, 1e-3f);
}

// A world object that counts the taps it gets.
class TapCounter : public Component, public TapHandler {
public:
    int taps = 0;
    void OnTap(const PointerEvent&) override { ++taps; }
};

// Member order matters: world must be declared first because the references after it are
// initialised from it, and canvasEntity even calls MakeCanvas during construction. The fixture
// owns only the world; input, ui and the canvas are references that stay valid while it lives.
class UiTest : public ::testing::Test {
protected:
    World world;
    Input& input = world.Use<Input>();
    Ui& ui = world.Use<Ui>();
    Entity& canvasEntity = MakeCanvas("Canvas");

    Entity& MakeCanvas(const std::string& name) {
        Entity& e = world.Create(name);
        e.Add<Canvas>();
        return e;
    }

    // One anchor point is given, so the size is the element's own and does not stretch with the
    // parent. The pivot stays at the centre: position {0, 0} at anchor {0.5, 0.5} centres the
    // element. Tests that need a corner pivot set it afterwards.
    Entity& Element(const std::string& name, Entity& parent, Vec2 anchor, Vec2 position, Vec2 size) {
        Entity& e = world.Create(name, &parent);
        e.Add<UiRect>().Set(anchor, position, size);
        return e;
    }

    // The image gives the button a draw item, and that item's tint is where the button's state
    // colour shows up in the draw list.
    Entity& MakeButton(const std::string& name, Entity& parent, Vec2 position, Vec2 size) {
        Entity& e = Element(name, parent, {0.5f, 0.5f}, position, size);
        e.Add<Image>();
        e.Add<Button>();
        return e;
    }

    // Press and release in one frame, as a quick tap.
    void Tap(Vec2 screen) {
        input.FeedPointerDown(screen);
        input.FeedPointerUp(screen);
        world.RunFrame(kFrame);
    }

    // Aims at the centre of the screen rectangle, so the tap reaches this element only if nothing
    // drawn later covers that point.
    void TapOn(const Entity& e) { Tap(ScreenRectOf(e).Center()); }

    // A world object under the whole screen, found by a picker below the UI's.
    TapCounter& WorldTargetEverywhere() {
        Entity& thing = world.Create("Thing");
        auto& counter = thing.Add<TapCounter>();
        // The picker captures the handle by value because it outlives this function; a captured
        // reference to the local would dangle. It ignores both positions and so answers for any
        // point the UI does not claim.
        Handle id = thing.Id();
        input.AddPicker(0, [id](Vec2, Vec2) { return id; });
        return counter;
    }
};

}  // namespace

// ---------------------------------------------------------------- rectangles

struct RectCase {
    const char* name;
    Vec2 anchorMin, anchorMax, pivot, position, size;
    PixelRect canvas;  // y up
    PixelRect screen;  // y down, at 1920 x 1080
};

TEST_F(UiTest, RectFollowsAnchorsPivotAndStretch) {
    // Size is the anchor span times the parent size plus sizeDelta, and the pivot sits at its own
    // fraction of the anchor span plus the position. For the stretched row with margins, the width
    // is 1920 - 40 = 1880 and the left edge is 960 - 940 = 20. Results are not clamped to the
    // canvas, as the row starting at x -50 shows.
    const RectCase cases[] = {
        {"centred",
         {0.5f, 0.5f},
         {0.5f, 0.5f},
         {0.5f, 0.5f},
         {0, 0},
         {200, 100},
         {860, 490, 200, 100},
         {860, 490, 200, 100}},
        {"bottom-left corner pivot",
         {0, 0},
         {0, 0},
         {0, 0},
         {10, 20},
         {100, 50},
         {10, 20, 100, 50},
         {10, 1010, 100, 50}},
        {"top-right corner pivot",
         {1, 1},
         {1, 1},
         {1, 1},
         {-10, -10},
         {100, 50},
         {1810, 1020, 100, 50},
         {1810, 10, 100, 50}},
        {"centre pivot at a corner anchor",
         {0, 1},
         {0, 1},
         {0.5f, 0.5f},
         {0, 0},
         {100, 50},
         {-50, 1055, 100, 50},
         {-50, -25, 100, 50}},
        {"stretched with margins",
         {0, 0},
         {1, 1},
         {0.5f, 0.5f},
         {0, 0},
         {-40, -20},
         {20, 10, 1880, 1060},
         {20, 10, 1880, 1060}},
        {"stretched and moved",
         {0, 0},
         {1, 1},
         {0.5f, 0.5f},
         {5, -5},
         {0, 0},
         {5, -5, 1920, 1080},
         {5, 5, 1920, 1080}},
        {"bottom bar", {0, 0}, {1, 0}, {0.5f, 0}, {0, 10}, {0, 80}, {0, 10, 1920, 80}, {0, 990, 1920, 80}},
        {"left half column",
         {0, 0},
         {0.5f, 1},
         {0, 0.5f},
         {0, 0},
         {0, 0},
         {0, 0, 960, 1080},
         {0, 0, 960, 1080}},
    };
    // One element serves all rows. Its fields are overwritten without running a frame, so the
    // rectangle has to be worked out from their current values when asked for.
    Entity& e = world.Create("Element", &canvasEntity);
    auto& rect = e.Add<UiRect>();
    for (const RectCase& c : cases) {
        SCOPED_TRACE(c.name);
        rect.anchorMin = c.anchorMin;
        rect.anchorMax = c.anchorMax;
        rect.pivot = c.pivot;
        rect.anchoredPosition = c.position;
        rect.sizeDelta = c.size;
        ExpectRect(rect.Rect(), c.canvas);
        ExpectRect(rect.ScreenRect(), c.screen);
    }
}

TEST_F(UiTest, NestedRectsPlaceAgainstTheirParent) {
    Entity& panel = Element("Panel", canvasEntity, {0.5f, 0.5f}, {0, 0}, {400, 200});
    // The panel's top-left corner is at canvas (760, 640). Moving by (10, -10) puts this element's
    // top-left at (770, 630), so with a height of 20 its bottom is at y 610, and its top is at
    // screen y 1080 - 630 = 450.
    Entity& corner = Element("Corner", panel, {0, 1}, {10, -10}, {50, 20});
    corner.Get<UiRect>()->pivot = {0, 1};
    Entity& fill = world.Create("Fill", &corner);
    fill.Add<UiRect>().SetFill();
    Entity& plain = world.Create("Plain", &panel);  // no UiRect: the parent's rectangle

    ExpectRect(panel.Get<UiRect>()->Rect(), {760, 440, 400, 200});
    ExpectRect(corner.Get<UiRect>()->Rect(), {770, 610, 50, 20});
    ExpectRect(corner.Get<UiRect>()->ScreenRect(), {770, 450, 50, 20});
    ExpectRect(fill.Get<UiRect>()->ScreenRect(), {770, 450, 50, 20});
    ExpectRect(ScreenRectOf(plain), {760, 440, 400, 200});

    // Moving the parent moves the whole subtree.
    panel.Get<UiRect>()->anchoredPosition = {100, 50};
    ExpectRect(fill.Get<UiRect>()->ScreenRect(), {870, 400, 50, 20});
}

// Layout needs a canvas to measure against. Without one among its ancestors an element reports an
// all-zero rectangle rather than a guess based on its own size.
TEST_F(UiTest, ElementOutsideAnyCanvasHasNoScreenRect) {
    Entity& loose = world.Create("Loose");
    loose.Add<UiRect>().Set({0.5f, 0.5f}, {0, 0}, {100, 100});
    ExpectRect(loose.Get<UiRect>()->ScreenRect(), {0, 0, 0, 0});
    EXPECT_EQ(CanvasOf(loose), nullptr);
}

struct ScreenCase {
    Vec2 screen;
    float scale;
    PixelRect topRight;  // 100 x 50, 10 px in from the top-right corner
    PixelRect full;
};

// The scale here is sqrt((width / 1920) * (height / 1080)), and the canvas measures the screen
// size divided by that scale. For 1080 x 1920 the ratios 0.5625 and 1.778 multiply to 1, so the
// corner element starts at 1080 - 10 - 100 = 970.
TEST_F(UiTest, ScreenCanvasScalesWithTheScreen) {
    const ScreenCase cases[] = {
        {{1920, 1080}, 1.0f, {1810, 10, 100, 50}, {0, 0, 1920, 1080}},
        {{1280, 720},
         2.0f / 3.0f,
         {1810 * 2.0f / 3, 10 * 2.0f / 3, 100 * 2.0f / 3, 50 * 2.0f / 3},
         {0, 0, 1280, 720}},
        // Portrait: the ratios cancel out, so canvas pixels are screen pixels on a 1080 x 1920 canvas.
        {{1080, 1920}, 1.0f, {970, 10, 100, 50}, {0, 0, 1080, 1920}},
        {{3840, 2160}, 2.0f, {3620, 20, 200, 100}, {0, 0, 3840, 2160}},
    };
    Entity& corner = Element("Corner", canvasEntity, {1, 1}, {-10, -10}, {100, 50});
    corner.Get<UiRect>()->pivot = {1, 1};
    Entity& full = world.Create("Full", &canvasEntity);
    full.Add<UiRect>().SetFill();
    for (const ScreenCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.screen.x << "x" << c.screen.y);
        // No frame runs between the resize and the checks, so scale and rectangles must follow the
        // new screen size at once.
        world.SetScreenSize(c.screen);
        EXPECT_NEAR(ui.CanvasScale(), c.scale, 1e-5f);
        EXPECT_NEAR(canvasEntity.Get<Canvas>()->PixelScale(), c.scale, 1e-5f);
        ExpectRect(corner.Get<UiRect>()->ScreenRect(), c.topRight);
        ExpectRect(full.Get<UiRect>()->ScreenRect(), c.full);
    }
    // Only the geometric blend of both ratios keeps a wide screen from stretching either way.
    EXPECT_NEAR(ScreenCanvasScale({3840, 1080}), std::sqrt(2.0f), 1e-5f);
}

struct FitCase {
    Vec2 screen;
    float scale;
    PixelRect topRight;   // 100 x 50, 10 px in from the top-right corner
    PixelRect reference;  // the 1920 x 1080 reference, centred
};

// Fit takes the smaller of the two screen-to-reference ratios, so the limiting side matches the
// reference exactly and the canvas grows along the other. At 1024 x 768 the ratios are 0.533 and
// 0.711; 0.533 wins, the reference becomes 576 high, and (768 - 576) / 2 = 96 pixels remain above
// and below.
TEST_F(UiTest, FitCanvasKeepsTheWholeReferenceOnScreen) {
    const float s43 = 1024.0f / 1920.0f;
    const float sTall = 1080.0f / 1920.0f;
    const FitCase cases[] = {
        {{1920, 1080}, 1.0f, {1810, 10, 100, 50}, {0, 0, 1920, 1080}},
        {{1280, 720},
         2.0f / 3.0f,
         {1810 * 2.0f / 3, 10 * 2.0f / 3, 100 * 2.0f / 3, 50 * 2.0f / 3},
         {0, 0, 1280, 720}},
        // 4:3: the width rules; the canvas grows to 1920 x 1440 and the reference sits in its middle.
        {{1024, 768}, s43, {1810 * s43, 10 * s43, 100 * s43, 50 * s43}, {0, 96, 1024, 576}},
        // 20:9: the height rules; the corner element follows the wider screen's corner.
        {{2400, 1080}, 1.0f, {2290, 10, 100, 50}, {240, 0, 1920, 1080}},
        {{1080, 1920},
         sTall,
         {1810 * sTall, 10 * sTall, 100 * sTall, 50 * sTall},
         {0, 656.25f, 1080, 607.5f}},
    };
    canvasEntity.Get<Canvas>()->scaleMode = CanvasScaleMode::Fit;
    Entity& corner = Element("Corner", canvasEntity, {1, 1}, {-10, -10}, {100, 50});
    corner.Get<UiRect>()->pivot = {1, 1};
    // An element of exactly the reference size, centred, shows where the reference area lands on
    // the screen, while the corner element shows that anchors follow the real screen edge.
    Entity& reference = Element("Reference", canvasEntity, {0.5f, 0.5f}, {0, 0}, kReferenceCanvasSize);
    for (const FitCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.screen.x << "x" << c.screen.y);
        world.SetScreenSize(c.screen);
        EXPECT_NEAR(ScreenCanvasScale(c.screen, CanvasScaleMode::Fit), c.scale, 1e-5f);
        EXPECT_NEAR(canvasEntity.Get<Canvas>()->PixelScale(), c.scale, 1e-5f);
        ExpectRect(corner.Get<UiRect>()->ScreenRect(), c.topRight);
        ExpectRect(reference.Get<UiRect>()->ScreenRect(), c.reference);
    }
    // A zero width would give a ratio of 0 and a canvas size divided by zero; the scale falls back
    // to 1 instead.
    EXPECT_EQ(ScreenCanvasScale({0, 720}, CanvasScaleMode::Fit), 1.0f);
}

// The screen shape is chosen so that the two modes disagree: at 1024 x 768, Fit gives 0.533 and
// the blend about 0.616. A nested canvas that used its own mode would be about 1663 units wide
// instead of 1920.
TEST_F(UiTest, NestedScreenCanvasScalesLikeTheOutermostOne) {
    canvasEntity.Get<Canvas>()->scaleMode = CanvasScaleMode::Fit;
    Entity& layer = world.Create("Layer", &canvasEntity);
    layer.Add<Canvas>().sortingOrder = 10;  // its own mode stays the blend
    Entity& inner = world.Create("Inner", &layer);
    inner.Add<Canvas>();
    Entity& panel = Element("Panel", inner, {1, 0.5f}, {-50, 0}, {100, 100});
    panel.Add<Image>();
    world.SetScreenSize({1024, 768});
    const float s = 1024.0f / 1920.0f;
    EXPECT_NEAR(layer.Get<Canvas>()->PixelScale(), s, 1e-5f);
    EXPECT_NEAR(inner.Get<Canvas>()->Size().x, 1920, 1e-2f);
    ExpectRect(panel.Get<UiRect>()->ScreenRect(), {1024 - 100 * s, 384 - 50 * s, 100 * s, 100 * s});
    // Picking must apply the same inherited scale as layout, otherwise the tap target would drift
    // away from the place where the panel is drawn.
    EXPECT_EQ(ui.PickAt(panel.Get<UiRect>()->ScreenRect().Center()), panel.Id());
}

TEST_F(UiTest, WorldCanvasGoesThroughItsPoseAndTheMainCamera) {
    Entity& camera = world.Create("Camera");
    // An orthographic size of 5 is half the visible height, so 1080 pixels cover 10 units.
    camera.Add<Camera>().orthographicSize = 5;  // 108 pixels per unit at 1080 high
    Entity& holder = world.Create("Customer");
    holder.SetPosition({2, 1, 0});
    Entity& bar = world.Create("PatienceBar", &holder);
    auto& canvas = bar.Add<Canvas>();
    canvas.mode = CanvasMode::World;
    canvas.worldSize = {2, 0.5f};
    // The canvas is 2 x 0.5 units, and at 0.01 units per pixel that makes a 200 x 50 pixel layout
    // area. Layout works in those pixels, and only the step to the screen involves the camera:
    // 0.01 * 108 gives the pixel scale of 1.08.
    canvas.unitsPerPixel = 0.01f;
    bar.SetLocalPosition({0, 0, 0});
    Entity& fill = world.Create("Fill", &bar);
    auto& rect = fill.Add<UiRect>();
    rect.anchorMin = {0, 0};
    // The anchors alone make the fill half as wide as the bar. With a zero sizeDelta there is no
    // margin to add, so the width is 0.5 * 200 = 100 canvas pixels.
    rect.anchorMax = {0.5f, 1};
    rect.sizeDelta = {};

    EXPECT_EQ(canvas.Size(), (Vec2{200, 50}));
    ExpectRect(rect.Rect(), {0, 0, 100, 50});
    // World x 1..2, y 0.75..1.25.
    ExpectRect(rect.ScreenRect(), {1068, 405, 108, 54});
    // The canvas is centred on its position (2, 1), so it spans x 1 to 3 and y 0.75 to 1.25. Its
    // left edge lands at 960 + 1 * 108 = 1068 and its top at 540 - 1.25 * 108 = 405.
    ExpectRect(ScreenRectOf(bar), {1068, 405, 216, 54});
    EXPECT_NEAR(canvas.PixelScale(), 1.08f, 1e-5f);

    holder.SetPosition({3, 1, 0});  // follows its object
    ExpectRect(rect.ScreenRect(), {1176, 405, 108, 54});
    camera.SetPosition({1, 0, 0});  // and the camera
    ExpectRect(rect.ScreenRect(), {1068, 405, 108, 54});

    // A world canvas can only be projected through a camera. Once it is gone, the frame having
    // been run after Destroy, the rectangle becomes empty instead of keeping its last value.
    world.Destroy(&camera);
    world.RunFrame(kFrame);
    ExpectRect(rect.ScreenRect(), {0, 0, 0, 0});
}

// ---------------------------------------------------------------- images and groups

TEST_F(UiTest, FillAmountIsClamped) {
    struct Case {
        float given, stored;
    };
    // NaN needs its own row because it compares false against both bounds, so a plain clamp would
    // pass it through. It must be stored as 0, like negative infinity.
    const Case cases[] = {{-1, 0},
                          {0.5f, 0.5f},
                          {2, 1},
                          {std::numeric_limits<float>::quiet_NaN(), 0},
                          {-std::numeric_limits<float>::infinity(), 0}};
    auto& image = canvasEntity.Add<Image>();
    for (const Case& c : cases) {
        image.SetFill(c.given);
        EXPECT_EQ(image.FillAmount(), c.stored) << c.given;
    }
}

// An element's effective alpha is the product of the enabled groups on itself and its ancestors.
// The leaf has no group of its own and gets 0.5 * 0.5 = 0.25; switching the inner group off
// removes one factor and leaves 0.5.
TEST_F(UiTest, GroupAlphasMultiplyDownTheTree) {
    Entity& panel = Element("Panel", canvasEntity, {0.5f, 0.5f}, {0, 0}, {400, 400});
    panel.Add<CanvasGroup>().alpha = 0.5f;
    Entity& inner = Element("Inner", panel, {0.5f, 0.5f}, {0, 0}, {200, 200});
    auto& innerGroup = inner.Add<CanvasGroup>();
    innerGroup.alpha = 0.5f;
    Entity& leaf = Element("Leaf", inner, {0.5f, 0.5f}, {0, 0}, {100, 100});

    EXPECT_FLOAT_EQ(EffectiveAlpha(canvasEntity), 1.0f);
    EXPECT_FLOAT_EQ(EffectiveAlpha(panel), 0.5f);
    EXPECT_FLOAT_EQ(EffectiveAlpha(leaf), 0.25f);
    innerGroup.SetEnabled(false);  // a disabled group does not fade
    EXPECT_FLOAT_EQ(EffectiveAlpha(leaf), 0.5f);
}

// The tree is listed parent first, then each child with its whole subtree, so C comes before D
// although D is a direct child of A. Later items are drawn over earlier ones.
TEST_F(UiTest, DrawListIsDepthFirstAndSkipsHiddenElements) {
    Entity& a = Element("A", canvasEntity, {0.5f, 0.5f}, {0, 0}, {400, 400});
    a.Add<Image>();
    Entity& b = Element("B", a, {0.5f, 0.5f}, {0, 0}, {200, 200});
    b.Add<Image>();
    Entity& c = Element("C", b, {0.5f, 0.5f}, {0, 0}, {100, 100});
    // The label has no text set, yet it still yields an item of its own.
    auto& label = c.Add<Label>();
    label.color = Color::Black();
    Entity& d = Element("D", a, {0.5f, 0.5f}, {0, 0}, {50, 50});
    d.Add<Image>().color = Color{1, 0, 0, 1};
    d.Add<CanvasGroup>().alpha = 0.5f;
    Entity& hidden = Element("Hidden", a, {0.5f, 0.5f}, {0, 0}, {50, 50});
    hidden.Add<Image>();
    hidden.SetActive(false);
    Entity& faded = Element("Faded", a, {0.5f, 0.5f}, {0, 0}, {50, 50});
    faded.Add<CanvasGroup>().alpha = 0;
    // This image has no group itself; it is left out because the zero alpha of its parent
    // multiplies down to it.
    Element("FadedChild", faded, {0.5f, 0.5f}, {0, 0}, {10, 10}).Add<Image>();

    std::vector<DrawItem> items = ui.DrawList();
    std::vector<std::string> names;
    // Items carry handles rather than pointers, so the world has to resolve them to reach the
    // names.
    for (const DrawItem& item : items) names.push_back(world.Resolve(item.entity)->Name());
    EXPECT_EQ(names, (std::vector<std::string>{"A", "B", "C", "D"}));
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items[2].kind, DrawItem::Kind::Label);
    EXPECT_EQ(items[2].tint, Color::Black());
    ExpectRect(items[2].rect, {910, 490, 100, 100});
    EXPECT_EQ(items[3].kind, DrawItem::Kind::Image);
    // Group fading travels in the item's alpha, separate from the tint, which keeps the image's
    // own colour with its alpha of 1.
    EXPECT_FLOAT_EQ(items[3].alpha, 0.5f);
    EXPECT_EQ(items[3].tint, (Color{1, 0, 0, 1}));
    EXPECT_EQ(items[3].canvas, canvasEntity.Id());
    EXPECT_EQ(items[3].space, CanvasMode::Screen);
}

// A turned element carries its children with it about its pivot; layout and picking stay unturned.
struct TurnCase {
    const char* name;
    Vec2 wheelPivot;
    float wheelDegrees;
    Vec2 childPosition;
    float childDegrees;
    Vec2 shift;  // of the child's centre, in screen pixels (y down)
    float rotation;
};

// The expected shift is the turned offset minus the unturned one. In the clockwise row the child
// sits at (0, 150) above the pivot and turns to (150, 0), a canvas move of (150, -150), which is
// (150, 150) with y down. Rotations add up, here -90 + 30 = -60, and are not wrapped into one
// turn: -1912.5 stays as it is.
TEST_F(UiTest, TurnedElementsCarryTheirChildrenAboutTheirPivot) {
    const TurnCase cases[] = {
        {"unturned", {0.5f, 0.5f}, 0, {0, 150}, 0, {0, 0}, 0},
        {"a quarter clockwise about the centre", {0.5f, 0.5f}, -90, {0, 150}, 30, {150, 150}, -60},
        {"a quarter anticlockwise about a corner", {0, 0}, 90, {0, 0}, 0, {-400, 0}, 90},
        {"a full turn and more", {0.5f, 0.5f}, -1912.5f, {0, 0}, 0, {0, 0}, -1912.5f},
    };
    for (const TurnCase& c : cases) {
        SCOPED_TRACE(c.name);
        Entity& wheel = Element("Wheel", canvasEntity, {0.5f, 0.5f}, {0, 0}, {400, 400});
        // The pivot is both the point placed at the anchor and the centre of the turn. With pivot
        // {0, 0} the child's centre is (200, 200) from it, and a quarter turn anticlockwise takes
        // that to (-200, 200), hence the shift of -400 in x.
        wheel.Get<UiRect>()->pivot = c.wheelPivot;
        wheel.Add<Image>();
        wheel.SetLocalRotation(c.wheelDegrees);
        Entity& child = Element("Child", wheel, {0.5f, 0.5f}, c.childPosition, {100, 50});
        child.Add<Image>();
        child.SetLocalRotation(c.childDegrees);

        std::vector<DrawItem> items = ui.DrawList();
        ASSERT_EQ(items.size(), 2u);
        EXPECT_FLOAT_EQ(items[0].rotation, c.wheelDegrees);
        EXPECT_NEAR(items[1].shift.x, c.shift.x, 1e-3);
        EXPECT_NEAR(items[1].shift.y, c.shift.y, 1e-3);
        EXPECT_FLOAT_EQ(items[1].rotation, c.rotation);
        // The layout rect and the tap target stay where the unturned layout puts them.
        const PixelRect unturned = ScreenRectOf(child);
        ExpectRect(items[1].rect, unturned);
        EXPECT_EQ(ui.PickAt(unturned.Center()), child.Id());
        // The old wheel, with its child, has to be gone before the next row, or the draw list
        // would hold more than the two expected items.
        world.Destroy(&wheel);
        world.RunFrame(kFrame);
    }
}

TEST_F(UiTest, DrawListOrdersCanvasesAndTintsButtons) {
    Entity& camera = world.Create("Camera");
    camera.Add<Camera>();
    // The canvases are created out of drawing order on purpose: this one comes before the world
    // canvas but must be drawn last, which only the sorting by space and order can achieve.
    Entity& top = MakeCanvas("Top");
    top.Get<Canvas>()->sortingOrder = 5;
    Element("OnTop", top, {0.5f, 0.5f}, {0, 0}, {10, 10}).Add<Image>();
    Entity& worldCanvas = MakeCanvas("WorldCanvas");
    worldCanvas.Get<Canvas>()->mode = CanvasMode::World;
    Element("InWorld", worldCanvas, {0.5f, 0.5f}, {0, 0}, {10, 10}).Add<Image>();
    Entity& button = MakeButton("Button", canvasEntity, {0, 0}, {100, 100});
    auto& b = *button.Get<Button>();
    // A white image adds no colour of its own, so the expected tint is exactly the button's
    // disabled colour.
    button.Get<Image>()->color = Color{1, 1, 1, 1};
    b.disabledColor = Color{0.5f, 0.5f, 0.5f, 0.5f};
    b.SetInteractable(false);

    std::vector<DrawItem> items = ui.DrawList();
    ASSERT_EQ(items.size(), 3u);
    // World canvases of equal order go below screen ones; higher orders go on top.
    EXPECT_EQ(items[0].canvas, worldCanvas.Id());
    EXPECT_EQ(items[0].space, CanvasMode::World);
    EXPECT_EQ(items[1].entity, button.Id());
    EXPECT_EQ(items[1].tint, (Color{0.5f, 0.5f, 0.5f, 0.5f}));
    EXPECT_EQ(items[2].canvas, top.Id());
}

// ---------------------------------------------------------------- buttons

TEST_F(UiTest, ClickRunsListenersOnlyWhenInteractable) {
    Entity& panel = Element("Panel", canvasEntity, {0.5f, 0.5f}, {0, 0}, {400, 400});
    auto& button = *MakeButton("Ok", panel, {0, 0}, {100, 50}).Get<Button>();
    std::vector<int> calls;
    button.AddListener([&] { calls.push_back(1); });
    button.AddListener([&] { calls.push_back(2); });

    button.Click();
    EXPECT_EQ(calls, (std::vector<int>{1, 2}));

    calls.clear();
    button.SetInteractable(false);
    button.Click();
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(button.CurrentTint(), button.disabledColor);

    button.SetInteractable(true);
    auto& group = panel.Add<CanvasGroup>();
    // The button's own flag is still true, but a group above it overrides that, and both the click
    // and the tint obey the combined result. Setting the group back takes effect without running a
    // frame.
    group.interactable = false;
    EXPECT_FALSE(button.Interactable());
    EXPECT_EQ(button.CurrentTint(), button.disabledColor);
    button.Click();
    EXPECT_TRUE(calls.empty());

    group.interactable = true;
    EXPECT_EQ(button.CurrentTint(), button.normalColor);
    button.Click();
    EXPECT_EQ(calls, (std::vector<int>{1, 2}));
}

TEST_F(UiTest, ListenerMayRemoveItselfAndAFailingOneDoesNotStopTheRest) {
    auto& button = *MakeButton("Ok", canvasEntity, {0, 0}, {100, 50}).Get<Button>();
    int once = 0, always = 0;
    SignalToken onceId = 0;
    // The listener captures the token by reference because the token is only assigned once
    // AddListener returns; a captured copy would still hold 0 and remove nothing.
    onceId = button.AddListener([&] {
        ++once;
        button.RemoveListener(onceId);
    });
    // The throwing listener stands between the self-removing one and the last one, so the last
    // count proves that neither a removal during the call nor an exception cuts the round short.
    button.AddListener([] { throw std::runtime_error("listener broke"); });
    button.AddListener([&] { ++always; });

    // The capture must exist before the clicks, since the exception does not leave Click and its
    // message is looked for in the log.
    LogCapture cap;
    button.Click();
    button.Click();
    EXPECT_EQ(once, 1);
    EXPECT_EQ(always, 2);
    EXPECT_TRUE(cap.Contains("listener broke"));
    // The throwing listener and the last one remain; failing does not unsubscribe a listener.
    EXPECT_EQ(button.clicked.Count(), 2u);

    button.clicked.Clear();
    button.Click();
    EXPECT_EQ(always, 2);
}

// ---------------------------------------------------------------- taps through the input service

TEST_F(UiTest, TapOnButtonClicksItAndShowsPressedWhileHeld) {
    Entity& e = MakeButton("Ok", canvasEntity, {0, 0}, {200, 100});
    auto& button = *e.Get<Button>();
    int clicks = 0;
    button.AddListener([&] { ++clicks; });
    Vec2 centre = ScreenRectOf(e).Center();

    input.FeedPointerDown(centre);
    world.RunFrame(kFrame);
    EXPECT_EQ(button.CurrentTint(), button.pressedColor);
    EXPECT_EQ(clicks, 0);
    input.FeedPointerUp(centre);
    world.RunFrame(kFrame);
    EXPECT_EQ(button.CurrentTint(), button.normalColor);
    EXPECT_EQ(clicks, 1);

    // Pressed on the button, released off it: no click.
    input.FeedPointerDown(centre);
    world.RunFrame(kFrame);
    input.FeedPointerUp({10, 10});
    world.RunFrame(kFrame);
    EXPECT_EQ(clicks, 1);

    // A disabled button swallows the tap and shows no press.
    button.SetInteractable(false);
    input.FeedPointerDown(centre);
    world.RunFrame(kFrame);
    EXPECT_EQ(button.CurrentTint(), button.disabledColor);
    input.FeedPointerUp(centre);
    world.RunFrame(kFrame);
    EXPECT_EQ(clicks, 1);
}

// The tap count is cumulative: it stands still while the modal blocks and grows by one whenever
// the modal lets a tap through. Each setting is restored before the next is tried, so only one
// reason for passing is active at a time.
TEST_F(UiTest, ModalImageBlocksTheWorldBelowUnlessItLetsRaycastsThrough) {
    TapCounter& thing = WorldTargetEverywhere();
    Tap({100, 100});
    EXPECT_EQ(thing.taps, 1);

    Entity& modal = world.Create("Modal", &canvasEntity);
    modal.Add<UiRect>().SetFill();
    // The image has no tap handler, but being picked is enough to stop the tap. Its half
    // transparency makes no difference to picking.
    modal.Add<Image>().color = Color{0, 0, 0, 0.5f};
    Tap({100, 100});
    EXPECT_EQ(thing.taps, 1);
    EXPECT_EQ(input.Pick({100, 100}), modal.Id());

    auto& group = modal.Add<CanvasGroup>();
    group.blocksRaycasts = false;
    Tap({100, 100});
    EXPECT_EQ(thing.taps, 2);

    group.blocksRaycasts = true;
    modal.Get<Image>()->raycastTarget = false;
    Tap({100, 100});
    EXPECT_EQ(thing.taps, 3);

    modal.Get<Image>()->raycastTarget = true;
    modal.SetActive(false);
    Tap({100, 100});
    EXPECT_EQ(thing.taps, 4);
}

TEST_F(UiTest, LabelOnAButtonPassesTheTapToTheButton) {
    Entity& e = MakeButton("Ok", canvasEntity, {0, 0}, {200, 100});
    int clicks = 0;
    e.Get<Button>()->AddListener([&] { ++clicks; });
    Entity& caption = world.Create("Caption", &e);
    caption.Add<UiRect>().SetFill();
    // The caption covers the whole button and is drawn over it, and it is even marked as a raycast
    // target. The pick must still return the button, or a text on a button would make it
    // unclickable.
    caption.Add<Label>().raycastTarget = true;

    Vec2 centre = ScreenRectOf(e).Center();
    EXPECT_EQ(input.Pick(centre), e.Id());
    Tap(centre);
    EXPECT_EQ(clicks, 1);
}

// The child spans x 860 to 960 and the sibling 960 to 1060, both inside the parent's 760 to 1160.
// The probes therefore hit the child over its parent, the sibling over the parent, and the parent
// alone.
TEST_F(UiTest, PickingFollowsDrawOrderAndCanvasOrder) {
    Entity& back = Element("Back", canvasEntity, {0.5f, 0.5f}, {0, 0}, {400, 400});
    back.Add<Image>();
    Entity& child = Element("Child", back, {0.5f, 0.5f}, {-50, 0}, {100, 100});
    child.Add<Image>();
    Entity& sibling = Element("Sibling", canvasEntity, {0.5f, 0.5f}, {50, 0}, {100, 100});
    sibling.Add<Image>();
    Vec2 centre{960, 540};
    EXPECT_EQ(ui.PickAt({935, 540}), child.Id());     // a child over its parent
    EXPECT_EQ(ui.PickAt({1000, 540}), sibling.Id());  // a later sibling over the earlier subtree
    EXPECT_EQ(ui.PickAt({960, 700}), back.Id());
    EXPECT_EQ(ui.PickAt({10, 10}), Handle{});

    Entity& camera = world.Create("Camera");
    camera.Add<Camera>();
    Entity& worldCanvas = MakeCanvas("WorldCanvas");
    auto& wc = *worldCanvas.Get<Canvas>();
    wc.mode = CanvasMode::World;
    wc.worldSize = {20, 20};  // covers the whole view
    Entity& worldPanel = world.Create("WorldPanel", &worldCanvas);
    worldPanel.Add<UiRect>().SetFill();
    worldPanel.Add<Image>();
    EXPECT_EQ(ui.PickAt(centre), sibling.Id());  // screen above world at equal order
    EXPECT_EQ(ui.PickAt({10, 10}), worldPanel.Id());
    wc.sortingOrder = 1;
    EXPECT_EQ(ui.PickAt(centre), sibling.Id());  // and at any order: the world canvas is drawn first

    // A further screen canvas with a higher order covers everything. Disabling it must take its
    // elements out of picking, which uncovers the sibling again.
    Entity& overlay = MakeCanvas("Overlay");
    overlay.Get<Canvas>()->sortingOrder = 2;
    Entity& cover = world.Create("Cover", &overlay);
    cover.Add<UiRect>().SetFill();
    cover.Add<Image>();
    EXPECT_EQ(ui.PickAt(centre), cover.Id());
    overlay.Get<Canvas>()->SetEnabled(false);
    EXPECT_EQ(ui.PickAt(centre), sibling.Id());
}

TEST_F(UiTest, ThePickerTakesWhatIsDrawnLast) {
    // Canvases of both modes and orders that disagree with their creation order: at every point the
    // element drawn last is the one picked.
    Entity& camera = world.Create("Camera");
    camera.Add<Camera>();
    // The return type is spelled out because a lambda would otherwise deduce a plain Entity and
    // return by value, not the entity held by the world.
    auto fullPanel = [&](const std::string& name, Entity& canvas) -> Entity& {
        Entity& e = world.Create(name, &canvas);
        e.Add<UiRect>().SetFill();
        e.Add<Image>();
        return e;
    };
    Entity& high = MakeCanvas("HighWorld");
    high.Get<Canvas>()->mode = CanvasMode::World;
    high.Get<Canvas>()->worldSize = {20, 20};
    high.Get<Canvas>()->sortingOrder = 30;
    Entity& bubble = fullPanel("Bubble", high);
    Entity& panel = Element("Panel", canvasEntity, {0.5f, 0.5f}, {0, 0}, {600, 400});
    panel.Add<Image>();
    Entity& layer = MakeCanvas("Layer");
    layer.Get<Canvas>()->sortingOrder = 10;
    // The card spans x 1060 to 1260, inside the panel's 660 to 1260. The point (1160, 540) thus
    // lies on both, while (960, 540) misses the card.
    Entity& card = Element("Card", layer, {0.5f, 0.5f}, {200, 0}, {200, 200});
    card.Add<Image>();
    Entity& low = MakeCanvas("LowWorld");
    low.Get<Canvas>()->mode = CanvasMode::World;
    low.Get<Canvas>()->worldSize = {20, 20};
    low.Get<Canvas>()->sortingOrder = -5;
    fullPanel("Floor", low);

    const struct {
        Vec2 at;
        const Entity* expected;
    } cases[] = {
        {{10, 10}, &bubble},   // only world canvases: the higher one
        {{960, 540}, &panel},  // the screen panel over both world canvases
        {{1160, 540}, &card},  // the layer over the panel
    };
    for (const auto& c : cases) {
        // The draw order and the picker are asked separately and compared with the same element,
        // so a change to the sorting of one without the other shows up here.
        EXPECT_EQ(ui.DrawnTopAt(c.at), c.expected->Id()) << c.expected->Name();
        EXPECT_EQ(ui.PickAt(c.at), c.expected->Id()) << c.expected->Name();
    }
}

// The canvas covers x -4 to -2 and y 1.5 to 2.5 in world units. Tapping the button's projected
// centre clicks it, while the world origin, at the middle of the screen, lies outside and must
// not.
TEST_F(UiTest, ButtonOnAWorldCanvasIsTappedAtItsScreenRect) {
    Entity& camera = world.Create("Camera");
    camera.Add<Camera>();
    Entity& holder = world.Create("Shelf");
    holder.SetPosition({-3, 2, 0});
    auto& canvas = holder.Add<Canvas>();
    canvas.mode = CanvasMode::World;
    canvas.worldSize = {2, 1};
    Entity& e = world.Create("Buy", &holder);
    e.Add<UiRect>().SetFill();
    e.Add<Image>();
    int clicks = 0;
    e.Add<Button>().AddListener([&] { ++clicks; });

    TapOn(e);
    EXPECT_EQ(clicks, 1);
    Tap(camera.Get<Camera>()->WorldToScreen({0, 0}));
    EXPECT_EQ(clicks, 1);
}

// ---------------------------------------------------------------- text input

TEST_F(UiTest, TextInputTypesUpToTheLimitAndEndsOnEnter) {
    Entity& e = Element("Name", canvasEntity, {0.5f, 0.5f}, {0, 0}, {400, 60});
    e.Add<Image>();
    auto& field = e.Add<TextInput>();
    field.characterLimit = 8;
    std::vector<std::string> changes, ends;
    // The lists record notifications as well as values: a fed chunk that changes the text gives
    // one entry, not one per character, and the dropped newline adds none. Ending the edit reports
    // the final text once.
    field.valueChanged.Subscribe([&](const std::string& v) { changes.push_back(v); });
    field.editEnded.Subscribe([&](const std::string& v) { ends.push_back(v); });

    input.FeedText("ignored");  // not focused yet
    world.RunFrame(kFrame);
    EXPECT_EQ(field.text, "");

    TapOn(e);
    EXPECT_TRUE(field.Focused());
    input.FeedText("h\u00e9llo w\u00f6rld");
    world.RunFrame(kFrame);
    EXPECT_EQ(field.text, "h\u00e9llo w\u00f6");  // eight code points
    input.FeedKey(Key::Backspace);
    world.RunFrame(kFrame);
    EXPECT_EQ(field.text, "h\u00e9llo w");  // the two-byte code point goes whole
    input.FeedText("\n!");
    world.RunFrame(kFrame);
    EXPECT_EQ(field.text, "h\u00e9llo w!");  // control characters are dropped
    input.FeedKey(Key::Enter);
    world.RunFrame(kFrame);
    EXPECT_FALSE(field.Focused());
    input.FeedText("x");
    world.RunFrame(kFrame);

    EXPECT_EQ(field.text, "h\u00e9llo w!");
    EXPECT_EQ(changes, (std::vector<std::string>{"h\u00e9llo w\u00f6", "h\u00e9llo w", "h\u00e9llo w!"}));
    EXPECT_EQ(ends, (std::vector<std::string>{"h\u00e9llo w!"}));
}

// A field takes whatever bytes arrive: a broken sequence goes in byte by byte, single-byte controls (NUL
// too) are dropped, and Backspace removes the last step the layout would take.
TEST_F(UiTest, TextInputTakesMalformedBytesAsLayoutSteps) {
    // text is what typing leaves, afterBackspace what one Backspace then leaves, and
    // firstOfLimitOne what SetText keeps under a limit of one. The views carry their length, so an
    // embedded NUL does not end them early.
    struct Case {
        std::string_view typed;
        std::string_view text;
        std::string_view afterBackspace;
        std::string_view firstOfLimitOne;
    };
    // A sequence with the right number of continuation bytes is one step even if its value is
    // invalid, so Backspace removes both bytes of C0 AF. A cut one counts per byte, so F0 9F 9B
    // loses only 9B. The literal before "A" is split because the hex escape would otherwise take
    // the A as another digit.
    const Case cases[] = {
        {"a\xC3\xA9"sv, "a\xC3\xA9"sv, "a"sv, "a"sv},
        {"\xC0\xAF"sv, "\xC0\xAF"sv, ""sv, "\xC0\xAF"sv},                          // overlong
        {"\xED\xA0\x80"sv, "\xED\xA0\x80"sv, ""sv, "\xED\xA0\x80"sv},              // surrogate
        {"\xF4\x90\x80\x80"sv, "\xF4\x90\x80\x80"sv, ""sv, "\xF4\x90\x80\x80"sv},  // past U+10FFFF
        {"\xE2\x82"
         "A"sv,
         "\xE2\x82"
         "A"sv,
         "\xE2\x82"sv, "\xE2"sv},  // cut
        {"x\xF0\x9F\x9B"sv, "x\xF0\x9F\x9B"sv, "x\xF0\x9F"sv, "x"sv},
        {"\x80\xBF"sv, "\x80\xBF"sv, "\x80"sv, "\x80"sv},  // stray continuation
        {"\xF8\x88"sv, "\xF8\x88"sv, "\xF8"sv, "\xF8"sv},
        {"A\0B"sv, "AB"sv, "A"sv, "A"sv},      // NUL
        {"\x7F\x1F"sv, ""sv, ""sv, "\x7F"sv},  // SetText keeps controls
    };
    for (const Case& c : cases) {
        Entity& e = Element("Field", canvasEntity, {0.5f, 0.5f}, {0, 0}, {400, 60});
        e.Add<Image>();
        auto& field = e.Add<TextInput>();
        TapOn(e);
        input.FeedText(std::string(c.typed));
        world.RunFrame(kFrame);
        EXPECT_EQ(field.text, c.text) << c.typed;
        input.FeedKey(Key::Backspace);
        world.RunFrame(kFrame);
        EXPECT_EQ(field.text, c.afterBackspace) << c.typed;
        // The limit is set only after the typing checks, so it cannot shorten their results.
        // SetText counts the same steps as Backspace but does not filter controls.
        field.characterLimit = 1;
        field.SetText(std::string(c.typed));
        EXPECT_EQ(field.text, c.firstOfLimitOne) << c.typed;
        // A fresh field is made for the next row at the same place, so this one, with its limit of
        // 1, has to go first.
        world.Destroy(&e);
        world.RunFrame(kFrame);
    }
}

// The fields have no image, so a text field can be tapped on its own. Focus is exclusive: tapping
// the second field ends the edit in the first and fires its signal once, even though nothing was
// typed there.
TEST_F(UiTest, FocusMovesBetweenFields) {
    Entity& a = Element("A", canvasEntity, {0.5f, 0.5f}, {0, 100}, {400, 60});
    auto& first = a.Add<TextInput>();
    Entity& b = Element("B", canvasEntity, {0.5f, 0.5f}, {0, -100}, {400, 60});
    auto& second = b.Add<TextInput>();
    int firstEnded = 0;
    first.editEnded.Subscribe([&](const std::string&) { ++firstEnded; });

    TapOn(a);
    TapOn(b);
    EXPECT_FALSE(first.Focused());
    EXPECT_TRUE(second.Focused());
    EXPECT_EQ(firstEnded, 1);
    input.FeedText("b");
    world.RunFrame(kFrame);
    EXPECT_EQ(first.text, "");
    EXPECT_EQ(second.text, "b");

    // A field in a group that is not interactable keeps its focus off.
    second.EndEdit();
    a.Add<CanvasGroup>().interactable = false;
    TapOn(a);
    EXPECT_FALSE(first.Focused());
}

// Truncation never splits a code point: a limit of 2 keeps two emoji, which are eight bytes. A
// limit of 0 means unlimited, not empty.
TEST_F(UiTest, SetTextTruncatesToTheLimitInCodePoints) {
    struct Case {
        int limit;
        std::string given, stored;
    };
    const Case cases[] = {
        {3, "abcdef", "abc"},
        {3, "h\u00e9llo", "h\u00e9l"},
        {2, "\U0001F600\U0001F600\U0001F600", "\U0001F600\U0001F600"},
        {0, "no limit at all", "no limit at all"},
        {5, "abc", "abc"},
    };
    auto& field = canvasEntity.Add<TextInput>();
    for (const Case& c : cases) {
        field.characterLimit = c.limit;
        field.SetText(c.given);
        EXPECT_EQ(field.Text(), c.stored) << c.given;
    }
}

// ---------------------------------------------------------------- labels

namespace {

// Counts width requests and passes them on to the fixed metrics, so layouts come out the same as
// without it. The counter is mutable because Width is const in the interface.
class CountingMeasurer : public TextMeasurer {
public:
    mutable int calls = 0;
    float Width(std::string_view utf8, float size, bool bold, bool italic) const override {
        ++calls;
        return fixed_.Width(utf8, size, bold, italic);
    }
    float LineHeight(float size) const override { return fixed_.LineHeight(size); }

private:
    FixedMeasurer fixed_;
};

}  // namespace

// LinkAt takes screen coordinates and tests them against the laid-out runs. Markup takes no width:
// "Read " is 5 * 10 = 50 pixels, so the link starts at 100 + 50 = 150. The misses probe the text
// before it and the space below the 24 pixel line.
TEST_F(UiTest, LabelLinkHitsTheSameLayoutItDraws) {
    // 600 x 100 with its top-left corner 100 px in from the top-left of the screen.
    Entity& e = Element("Terms", canvasEntity, {0, 1}, {100, -100}, {600, 100});
    e.Get<UiRect>()->pivot = {0, 1};
    auto& label = e.Add<Label>();
    label.fontSize = 20;
    label.SetText("Read <link=\"tos\">terms</link> now");

    // Fixed metrics: 10 px per code point at size 20, so the link spans x 150..200 on a 24 px line.
    EXPECT_EQ(label.LinkAt({175, 110}), std::optional<std::string>("tos"));
    EXPECT_EQ(label.LinkAt({125, 110}), std::nullopt);
    EXPECT_EQ(label.LinkAt({175, 130}), std::nullopt);
    ASSERT_EQ(label.Layout().links.size(), 1u);

    // At 1280 x 720 both the box and the type shrink by 2/3: the link is now at x 100..133.
    world.SetScreenSize({1280, 720});
    EXPECT_EQ(label.LinkAt({116, 75}), std::optional<std::string>("tos"));
    EXPECT_EQ(label.LinkAt({90, 75}), std::nullopt);
    // The layout is made in screen pixels, so the run's font size is already scaled: 20 * 2/3 is
    // about 13.33.
    EXPECT_NEAR(label.Layout().lines.at(0).runs.at(0).size, 20 * 2.0f / 3, 1e-4f);
}

// The number of width requests stands in for layout work: unchanged means the stored layout was
// reused, higher means it was rebuilt. Only comparisons are made, since the exact number depends
// on how the text is split up.
TEST_F(UiTest, LabelLaysOutAgainOnlyWhenSomethingChanged) {
    // Shared ownership lets the test go on reading the counter after the UI has dropped the
    // measurer.
    auto measurer = std::make_shared<CountingMeasurer>();
    ui.SetMeasurer(measurer);
    Entity& e = Element("Caption", canvasEntity, {0.5f, 0.5f}, {0, 0}, {400, 100});
    auto& label = e.Add<Label>();
    label.SetText("Hello there");

    label.Layout();
    int first = measurer->calls;
    EXPECT_GT(first, 0);
    label.Layout();
    label.LinkAt({0, 0});
    EXPECT_EQ(measurer->calls, first);

    label.SetText("Goodbye");
    label.Layout();
    int afterText = measurer->calls;
    EXPECT_GT(afterText, first);
    // The size is written straight into the public field, with no setter to announce it, so the
    // label has to notice the changed rectangle by itself when asked for its layout.
    e.Get<UiRect>()->sizeDelta = {300, 100};
    label.Layout();
    int afterRect = measurer->calls;
    EXPECT_GT(afterRect, afterText);
    world.SetScreenSize({1280, 720});
    label.Layout();
    EXPECT_GT(measurer->calls, afterRect);

    // Back to the fixed measurer: the counting one is no longer asked.
    ui.SetMeasurer(nullptr);
    int before = measurer->calls;
    label.Layout();
    EXPECT_EQ(measurer->calls, before);
    EXPECT_FALSE(label.Layout().lines.empty());
}
