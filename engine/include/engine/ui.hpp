#pragma once
// Retained UI: canvases, rectangles placed against their parents, labels, images, buttons, groups and
// text inputs, plus the `Ui` service that picks taps and hands the front end a draw list.
//
// Coordinates. Inside a canvas everything is in canvas pixels with the origin at the canvas's
// bottom-left corner and y UP, like most UI toolkits. A `PixelRect` in canvas space therefore has
// (x, y) at its bottom-left corner. The screen is y DOWN: a `PixelRect` in screen space has (x, y) at
// its top-left corner. `UiRect::Rect()` is canvas space, `UiRect::ScreenRect()` screen space; nothing
// else mixes the two.
//
// A screen canvas covers the screen. Its size in canvas pixels is the screen size divided by the
// canvas scale, taken from the width and height ratios against a 1920 x 1080 reference by the
// canvas's scale mode, so a layout made for 1080p keeps its proportions on other screens. A nested
// screen canvas scales like the outermost screen canvas it sits in. A world canvas covers `worldSize` world
// units centred on its object and goes through the main camera; it is meant for unrotated objects
// (a rotated one gets the bounding box of its corners).
//
// An element's own transform plays no part in its rectangle: only its `UiRect` and its parents' do.
// An entity without a `UiRect` under a canvas takes its parent's rectangle.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/handle.hpp"
#include "engine/input.hpp"
#include "engine/math.hpp"
#include "engine/pointer.hpp"
#include "engine/signal.hpp"
#include "engine/text_layout.hpp"
#include "engine/world.hpp"

namespace engine {

constexpr Vec2 kReferenceCanvasSize{1920, 1080};

// How a screen canvas turns the width and height ratios against the reference into one scale.
enum class CanvasScaleMode {
    Blend,  // their geometric mean: neither ratio wins, so a wide or tall screen crops the reference
    Fit,    // the smaller one: the whole reference stays on screen, the other axis gains room
};

// Screen pixels per canvas pixel for a screen canvas on a screen of this size. 1 for a size that is
// not positive.
float ScreenCanvasScale(Vec2 screenSize, CanvasScaleMode mode = CanvasScaleMode::Blend);

struct PixelRect {
    float x = 0, y = 0, w = 0, h = 0;
    constexpr bool operator==(const PixelRect&) const = default;
    // Low edges inside, high edges outside, so touching rectangles never both claim a point.
    bool Contains(Vec2 p) const { return p.x >= x && p.y >= y && p.x < x + w && p.y < y + h; }
    Vec2 Center() const { return {x + w * 0.5f, y + h * 0.5f}; }
};

enum class CanvasMode { Screen, World };

// The root of a UI tree. Elements belong to the nearest canvas above them (a nested canvas starts a
// tree of its own).
class Canvas : public Component {
public:
    CanvasMode mode = CanvasMode::Screen;
    // Screen mode, outermost screen canvas only: how the canvas scales with the screen.
    CanvasScaleMode scaleMode = CanvasScaleMode::Blend;
    // Higher draws on top and is picked first, among canvases of the same mode: every world canvas lies
    // under every screen canvas.
    int sortingOrder = 0;
    // World mode: the world units the canvas covers, and the world units per canvas pixel.
    Vec2 worldSize{1, 1};
    float unitsPerPixel = 0.01f;

    // Size in canvas pixels.
    Vec2 Size() const;
    // Screen pixels per canvas pixel (0 for a world canvas without a main camera).
    float PixelScale() const;
    // A canvas-space rectangle (y up) as a screen rectangle (y down). Empty for a world canvas
    // without a main camera.
    PixelRect ToScreen(PixelRect canvasRect) const;
};

// Where an element sits in its parent's rectangle. Anchors are fractions of the parent rectangle; the
// pivot is a fraction of the element's own; `anchoredPosition` moves the pivot from the anchor point
// and `sizeDelta` is the size beyond the anchors' span (the whole size when the anchors meet).
class UiRect : public Component {
public:
    Vec2 anchorMin{0.5f, 0.5f};
    Vec2 anchorMax{0.5f, 0.5f};
    Vec2 pivot{0.5f, 0.5f};
    Vec2 anchoredPosition;
    Vec2 sizeDelta{100, 100};

    // Canvas pixels, (x, y) bottom-left, y up.
    PixelRect Rect() const;
    // Screen pixels, (x, y) top-left, y down.
    PixelRect ScreenRect() const;
    // This rectangle placed inside a parent rectangle (both canvas space).
    PixelRect PlaceIn(PixelRect parent) const;

    // Stretches over the whole parent.
    void SetFill();
    // Anchors both corners at one point of the parent; the pivot is left as it is.
    void Set(Vec2 anchor, Vec2 position, Vec2 size);
};

// The canvas an entity belongs to (the nearest one above it or on it), or null.
Canvas* CanvasOf(const Entity& e);
// The entity's rectangle in canvas space: its canvas's full rectangle for the canvas entity, the
// parent's rectangle for an entity without a `UiRect`. Empty at the origin outside any canvas.
PixelRect CanvasRectOf(const Entity& e);
// The same in screen pixels; empty outside any canvas.
PixelRect ScreenRectOf(const Entity& e);

// Fades, disables and lets taps through a whole subtree.
class CanvasGroup : public Component {
public:
    float alpha = 1;
    bool interactable = true;
    bool blocksRaycasts = true;
};

// Product of the alphas of the enabled groups on the entity and above it (each clamped to [0, 1]).
float EffectiveAlpha(const Entity& e);
// False when an enabled group on the entity or above it is not interactable.
bool GroupsInteractable(const Entity& e);
// False when an enabled group on the entity or above it does not block raycasts.
bool GroupsBlockRaycasts(const Entity& e);
// Whether the element itself is a raycast target: an image or label marked so, a live button or text input.
// The groups above it are not asked.
bool TakesTaps(const Entity& e);

// Text laid out in the element's screen rectangle at `fontSize` canvas pixels.
class Label : public Component {
public:
    std::string text;
    Color color = Color::White();
    float fontSize = 36;
    HorizontalAlign horizontal = HorizontalAlign::Left;
    VerticalAlign vertical = VerticalAlign::Top;
    bool richText = true;
    bool wordWrap = true;
    bool bold = false;
    bool raycastTarget = false;

    void SetText(std::string value) { text = std::move(value); }
    const std::string& Text() const { return text; }

    // The layout in screen pixels with the UI service's measurer (a fixed one when there is no
    // service). Laid out again only when something it depends on changed.
    const TextLayout& Layout() const;
    // The link under a screen point, from that same layout.
    std::optional<std::string> LinkAt(Vec2 screen) const;

private:
    struct LayoutKey {
        std::string text;
        bool richText = true, wordWrap = true, bold = false;
        float size = 0;
        HorizontalAlign horizontal = HorizontalAlign::Left;
        VerticalAlign vertical = VerticalAlign::Top;
        Color color;
        PixelRect box;
        const TextMeasurer* measurer = nullptr;
        bool operator==(const LayoutKey&) const = default;
    };
    mutable std::optional<LayoutKey> layoutKey_;
    mutable TextLayout layout_;
    mutable std::shared_ptr<TextMeasurer> layoutMeasurer_;  // keeps the key's measurer alive
};

class Image : public Component {
public:
    enum class FillMethod { None, Horizontal };

    Color color = Color::White();
    std::string sprite;  // empty: a plain rectangle
    FillMethod fillMethod = FillMethod::None;
    bool preserveAspect = false;
    bool raycastTarget = true;

    float FillAmount() const { return fillAmount_; }
    // Clamped to [0, 1]; NaN becomes 0.
    void SetFill(float amount);

private:
    float fillAmount_ = 1;
};

// Raises `clicked` when tapped. Tints the image on its entity while drawn.
class Button : public Component, public TapHandler {
public:
    Color normalColor = Color::White();
    Color pressedColor{0.78f, 0.78f, 0.78f, 1};
    Color disabledColor{0.78f, 0.78f, 0.78f, 0.5f};

    void SetInteractable(bool on) { interactable_ = on; }
    // Its own flag and every group above it.
    bool Interactable() const;
    // Disabled when not interactable, pressed while the pointer holds it down, else normal.
    Color CurrentTint() const;
    bool Pressed() const;

    // Raised by a click.
    Signal<void(), Button> clicked{this};
    // Shorthand for `clicked`, the way the scenes wire their buttons.
    SignalToken AddListener(std::function<void()> listener) { return clicked.Subscribe(std::move(listener)); }
    void RemoveListener(SignalToken token) { clicked.Unsubscribe(token); }
    // Raises `clicked` when interactable.
    void Click();

    void OnTap(const PointerEvent&) override { Click(); }

private:
    bool interactable_ = true;
};

// A single-line text field. A tap focuses it (one field is focused at a time); while focused it takes
// the text typed each frame, Backspace removes the last code point and Enter ends the edit.
class TextInput : public Component, public TapHandler {
public:
    std::string text;
    std::string placeholder;
    int characterLimit = 0;  // code points; 0 for none

    // Raised with the new text whenever it changes.
    Signal<void(const std::string&), TextInput> valueChanged{this};
    // Raised with the text when an edit ends.
    Signal<void(const std::string&), TextInput> editEnded{this};

    const std::string& Text() const { return text; }
    // Truncated to the limit; raises `valueChanged` when the text changed.
    void SetText(std::string value);

    bool Focused() const { return focused_; }
    // Focuses this field and ends the edit of any other.
    void Focus();
    // Ends the edit and raises `editEnded`. Nothing when not focused.
    void EndEdit();

    // A field under a group that is not interactable does not take the focus.
    void OnTap(const PointerEvent&) override;
    void OnDisable() override { focused_ = false; }

private:
    friend class Ui;
    // One frame of typing: text first, then the backspaces, then Enter.
    void TakeTyping(std::string_view typed, const std::vector<Key>& keys);
    std::string Truncated(std::string value) const;

    bool focused_ = false;
};

// One visible element for the front end, in draw order.
struct DrawItem {
    enum class Kind { Image, Label };
    Handle entity;
    Kind kind = Kind::Image;
    PixelRect rect;   // screen pixels
    float alpha = 1;  // the groups' alpha; multiply with the tint's
    Color tint;       // image colour times the button tint, or the label colour
    Handle canvas;    // the canvas entity
    CanvasMode space = CanvasMode::Screen;
    // An element turned by its own rotation or an ancestor's (each about its pivot, below the canvas):
    // `rect` stays the unturned layout, and the drawer moves the rect's centre by `shift` and turns it by
    // `rotation` degrees, counter-clockwise on screen. Pieces drawn inside the rect move with it.
    float rotation = 0;
    Vec2 shift;  // screen pixels
};

// The UI service: the text measurer, tap picking above the world and the draw list.
class Ui : public Service {
public:
    static constexpr int kPickerPriority = 100;

    // Registers Input first so that Input latches the frame before the text fields read it.
    explicit Ui(World& world);

    // Null restores the fixed measurer.
    void SetMeasurer(std::shared_ptr<TextMeasurer> measurer);
    const std::shared_ptr<TextMeasurer>& Measurer() const { return measurer_; }
    // Scale of screen canvases in this mode for the current screen size.
    float CanvasScale(CanvasScaleMode mode = CanvasScaleMode::Blend) const {
        return ScreenCanvasScale(world_.ScreenSize(), mode);
    }

    // The entity a tap at this screen point goes to: the tap handler at or above the topmost hit
    // element, else that element itself (so it blocks what lies below). Null when nothing is hit.
    Handle PickAt(Vec2 screen) const;
    // Every visible element in the order the front end draws it and the picker reads it backwards: the
    // world canvases, then the screen canvases, each group by sorting order then creation order, and
    // every canvas depth first, parent before children.
    std::vector<DrawItem> DrawList() const;
    // The element of the draw list drawn last whose (unturned) rectangle holds the point; null for none.
    Handle DrawnTopAt(Vec2 screen) const;
    // The live text field that has the focus (at most one has it); null for none.
    TextInput* FocusedField() const;

    void BeginFrame() override;

private:
    // Enabled canvases on active objects, bottom first.
    std::vector<Canvas*> CanvasesBottomUp() const;

    World& world_;
    Input& input_;
    std::shared_ptr<TextMeasurer> measurer_;
};

}  // namespace engine
