/*
 * Places UI elements, finds the one under a pointer, lists what to draw and passes typing to the
 * focused field. An element's rectangle is worked out through its parents from the nearest canvas,
 * in canvas pixels with y up, and the canvas then maps it to the screen. Ui sorts the canvases
 * bottom up: DrawList walks them forwards and PickAt backwards over the same element order, so
 * what is drawn last is hit first. CanvasGroups on an object or above it fade it and can take it
 * out of input. Nothing is cached here but the text layout of a Label.
 */
#include "engine/ui.hpp"

#include <algorithm>
#include <cmath>

#include "engine/rich_text.hpp"

namespace engine {

namespace {

// One shared instance, made on first use. Its address stays the same, so labels that compare
// measurers by address keep their cached layout.
const std::shared_ptr<TextMeasurer>& FallbackMeasurer() {
    static const std::shared_ptr<TextMeasurer> fixed = std::make_shared<FixedMeasurer>();
    return fixed;
}

Color Multiply(Color a, Color b) {
    return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a};
}

uint8_t ToByte(float v) {
    // Written as a negated comparison so that NaN also gives 0. In between, 0.5 becomes 127.5 and
    // rounds to 128.
    if (!(v > 0)) return 0;
    if (v >= 1) return 255;
    return uint8_t(std::lround(v * 255.0f));
}

bool Live(const Component* c) {
    return c && c->IsLive();
}

// A nested screen canvas takes the scale of the outermost screen canvas around it, so a layer of
// panels lines up with the UI it sits in.
float ScreenScaleOf(const Canvas& canvas) {
    // Ancestors without a canvas are stepped over, and a canvas of another mode ends the walk. The
    // outermost canvas found supplies the scale mode, whatever the nested one says.
    const Canvas* root = &canvas;
    for (const Entity* e = canvas.Owner().Parent(); e; e = e->Parent()) {
        const Canvas* above = e->Get<Canvas>();
        if (!above) continue;
        if (above->mode != CanvasMode::Screen) break;
        root = above;
    }
    return ScreenCanvasScale(canvas.TheWorld().ScreenSize(), root->scaleMode);
}

// The canvas's elements in draw order: depth first, parent before children. Inactive subtrees and
// nested canvases (walked on their own) are left out.
void CollectElements(Entity& e, bool isRoot, std::vector<Entity*>& out) {
    if (!e.Active()) return;
    if (!isRoot && e.Get<Canvas>()) return;
    out.push_back(&e);
    for (Entity* child : e.Children()) CollectElements(*child, false, out);
}

bool HasLiveTapHandler(const Entity& e) {
    for (auto& c : e.Components())
        if (dynamic_cast<TapHandler*>(c.get()) && c->IsLive()) return true;
    return false;
}

// Removes the last code point; false when there is none.
bool PopCodePoint(std::string& s) {
    if (s.empty()) return false;
    // Code point sizes can only be read from the front, so the string is walked from the start.
    // For "aé", three bytes long, `last` ends at 1 and "a" remains.
    size_t at = 0, last = 0;
    while (at < s.size()) {
        last = at;
        at += text::CodePointSize(s, at);
    }
    s.erase(last);
    return true;
}

}  // namespace

// Images and labels must also have raycastTarget set; for a button or a text input it is enough to
// be live.
bool TakesTaps(const Entity& e) {
    if (auto* image = e.Get<Image>(); Live(image) && image->raycastTarget) return true;
    if (auto* label = e.Get<Label>(); Live(label) && label->raycastTarget) return true;
    return Live(e.Get<Button>()) || Live(e.Get<TextInput>());
}

float ScreenCanvasScale(Vec2 screenSize, CanvasScaleMode mode) {
    // A screen without area, or a NaN size, gives 1. This keeps the logarithms below finite and
    // gives Canvas::Size a non-zero divisor.
    if (!(screenSize.x > 0 && screenSize.y > 0)) return 1;
    const float wide = screenSize.x / kReferenceCanvasSize.x;
    const float high = screenSize.y / kReferenceCanvasSize.y;
    if (mode == CanvasScaleMode::Fit) return std::min(wide, high);
    // The geometric mean of both ratios: 2 wide and 0.5 high balance out to 1, where Fit would
    // take 0.5.
    return std::exp((std::log(wide) + std::log(high)) * 0.5f);
}

// ---------------------------------------------------------------- canvas

Vec2 Canvas::Size() const {
    if (mode == CanvasMode::World) {
        // Without a positive scale the canvas has no size, which avoids a division by zero.
        // Otherwise 4 world units at 0.01 units per pixel are 400 canvas pixels.
        if (!(unitsPerPixel > 0)) return {};
        return worldSize / unitsPerPixel;
    }
    return TheWorld().ScreenSize() / ScreenScaleOf(*this);
}

float Canvas::PixelScale() const {
    if (mode == CanvasMode::Screen) return ScreenScaleOf(*this);
    Camera* cam = Camera::Main(TheWorld());
    if (!cam) return 0;
    Vec3 s = Owner().LossyScale();
    // One number has to stand for both axes, so the geometric mean is used: a scale of 4 by 1
    // counts as 2. fabs keeps a mirrored object from giving the root of a negative number.
    return unitsPerPixel * std::sqrt(std::fabs(s.x * s.y)) * cam->PixelsPerUnit();
}

PixelRect Canvas::ToScreen(PixelRect r) const {
    if (mode == CanvasMode::Screen) {
        float s = ScreenScaleOf(*this);
        float screenHeight = TheWorld().ScreenSize().y;
        // Flips y, as canvas rectangles count up from the bottom and the screen counts down from
        // the top. At scale 2 on a screen 1000 high, y 10 with height 40 gives a top edge of 1000
        // - 100 = 900.
        return {r.x * s, screenHeight - (r.y + r.h) * s, r.w * s, r.h * s};
    }
    Camera* cam = Camera::Main(TheWorld());
    if (!cam) return {};
    // Canvas pixels to the object's local units (centred), to the world, to the screen.
    Vec2 half = Size() * 0.5f;
    const Vec2 corners[] = {{r.x, r.y}, {r.x + r.w, r.y}, {r.x, r.y + r.h}, {r.x + r.w, r.y + r.h}};
    // The object may be turned or mirrored, so any corner can be the outermost one. The result is
    // the upright box around all four.
    float minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
    for (Vec2 c : corners) {
        Vec2 local = (c - half) * unitsPerPixel;
        Vec2 screen = cam->WorldToScreen(Owner().TransformPoint(local));
        minX = std::min(minX, screen.x);
        minY = std::min(minY, screen.y);
        maxX = std::max(maxX, screen.x);
        maxY = std::max(maxY, screen.y);
    }
    return {minX, minY, maxX - minX, maxY - minY};
}

// ---------------------------------------------------------------- rectangles

PixelRect UiRect::PlaceIn(PixelRect parent) const {
    // The anchors are fractions of the parent and span a reference area. With a parent 200 wide at
    // x 0, anchors 0 and 1, sizeDelta -20, pivot 0.5 and no offset, the width is 180 and x is 100
    // - 90 = 10.
    Vec2 lo{parent.x + anchorMin.x * parent.w, parent.y + anchorMin.y * parent.h};
    Vec2 hi{parent.x + anchorMax.x * parent.w, parent.y + anchorMax.y * parent.h};
    Vec2 size = (hi - lo) + sizeDelta;
    // The pivot sits at the same fraction of the anchor span, moved by the anchored position.
    Vec2 pivotPoint = Vec2{lo.x + (hi.x - lo.x) * pivot.x, lo.y + (hi.y - lo.y) * pivot.y} + anchoredPosition;
    return {pivotPoint.x - size.x * pivot.x, pivotPoint.y - size.y * pivot.y, size.x, size.y};
}

PixelRect UiRect::Rect() const {
    return CanvasRectOf(Owner());
}
PixelRect UiRect::ScreenRect() const {
    return ScreenRectOf(Owner());
}

// The pivot is left as it is: with no extra size and no offset it cancels out of PlaceIn.
void UiRect::SetFill() {
    anchorMin = {0, 0};
    anchorMax = {1, 1};
    anchoredPosition = {};
    sizeDelta = {};
}

// With both anchors on one point the span is zero, so sizeDelta is the size itself.
void UiRect::Set(Vec2 anchor, Vec2 position, Vec2 size) {
    anchorMin = anchorMax = anchor;
    anchoredPosition = position;
    sizeDelta = size;
}

Canvas* CanvasOf(const Entity& e) {
    return e.GetInParents<Canvas>();
}

// The recursion ends at a canvas, which starts its own space at 0,0 even if it also has a UiRect.
// An object without a UiRect passes its parent's rectangle on unchanged, and without a canvas
// above the chain starts from an empty one.
PixelRect CanvasRectOf(const Entity& e) {
    if (auto* canvas = e.Get<Canvas>()) {
        Vec2 size = canvas->Size();
        return {0, 0, size.x, size.y};
    }
    Entity* parent = e.Parent();
    PixelRect parentRect = parent ? CanvasRectOf(*parent) : PixelRect{};
    auto* rect = e.Get<UiRect>();
    return rect ? rect->PlaceIn(parentRect) : parentRect;
}

PixelRect ScreenRectOf(const Entity& e) {
    Canvas* canvas = CanvasOf(e);
    return canvas ? canvas->ToScreen(CanvasRectOf(e)) : PixelRect{};
}

// ---------------------------------------------------------------- groups

namespace {

// Visits the enabled groups on the object and above it, nearest first, while `visit` returns true; false
// when a visit stopped the walk.
template <class F>
bool WhileGroups(const Entity& e, F visit) {
    for (const Entity* at = &e; at; at = at->Parent())
        for (auto& c : at->Components())
            if (auto* group = dynamic_cast<CanvasGroup*>(c.get());
                group && group->Enabled() && !visit(*group))
                return false;
    return true;
}

}  // namespace

// Nested groups multiply: 0.5 inside 0.5 gives 0.25. A NaN alpha counts as 0, so it hides the
// element and does not spread into the product.
float EffectiveAlpha(const Entity& e) {
    float alpha = 1;
    WhileGroups(e, [&](const CanvasGroup& group) {
        alpha *= std::isnan(group.alpha) ? 0 : Clamp01(group.alpha);
        return true;
    });
    return alpha;
}

// One enabled group that is not interactable is enough to say no; with no groups at all the answer
// is yes.
bool GroupsInteractable(const Entity& e) {
    return WhileGroups(e, [](const CanvasGroup& group) { return group.interactable; });
}

// On false PickAt skips the element, and the tap goes on to whatever lies beneath it.
bool GroupsBlockRaycasts(const Entity& e) {
    return WhileGroups(e, [](const CanvasGroup& group) { return group.blocksRaycasts; });
}

// ---------------------------------------------------------------- label

const TextLayout& Label::Layout() const {
    Ui* ui = TheWorld().Find<Ui>();
    const std::shared_ptr<TextMeasurer>& measurer = ui ? ui->Measurer() : FallbackMeasurer();
    Canvas* canvas = CanvasOf(Owner());
    float scale = canvas ? canvas->PixelScale() : 1.0f;
    // Holds everything the layout depends on. A new property that affects it has to be added here,
    // or the label would keep showing the old layout. Size and box are in screen pixels, so a
    // change of screen or camera also leads to a new layout.
    LayoutKey key{text,
                  richText,
                  wordWrap,
                  bold,
                  fontSize * scale,
                  horizontal,
                  vertical,
                  color,
                  ScreenRectOf(Owner()),
                  measurer.get()};
    if (layoutKey_ && *layoutKey_ == key) return layout_;

    std::vector<TextRun> runs = ParseRichText(text, richText);
    if (bold)
        for (TextRun& run : runs) run.bold = true;
    LayoutOptions options;
    options.box = {key.box.x, key.box.y, key.box.w, key.box.h};
    options.baseSize = key.size;
    options.baseColor = {ToByte(color.r), ToByte(color.g), ToByte(color.b), ToByte(color.a)};
    options.horizontal = horizontal;
    options.vertical = vertical;
    options.wordWrap = wordWrap;
    layout_ = LayoutText(runs, options, *measurer);
    // Moved last, because the options above still read the box and size from the key.
    layoutKey_ = std::move(key);
    // The key compares the measurer by address alone, so the measurer itself is stored beside it:
    // an address can be reused once its object is gone.
    layoutMeasurer_ = measurer;
    return layout_;
}

std::optional<std::string> Label::LinkAt(Vec2 screen) const {
    return engine::LinkAt(Layout(), text::Point{screen.x, screen.y});
}

// ---------------------------------------------------------------- image

void Image::SetFill(float amount) {
    fillAmount_ = std::isnan(amount) ? 0.0f : Clamp01(amount);
}

// ---------------------------------------------------------------- button

bool Button::Interactable() const {
    return interactable_ && GroupsInteractable(Owner());
}

bool Button::Pressed() const {
    Input* input = TheWorld().Find<Input>();
    return input && input->PointerHeld() && input->PressTarget() == Owner().Id();
}

Color Button::CurrentTint() const {
    // Disabled wins over pressed, so a button switched off while held down shows the disabled
    // colour.
    if (!Interactable()) return disabledColor;
    return Pressed() ? pressedColor : normalColor;
}

// Calls from code obey the same condition as taps: a button that is not interactable emits
// nothing.
void Button::Click() {
    if (Interactable()) clicked.Emit();
}

// ---------------------------------------------------------------- text input

std::string TextInput::Truncated(std::string value) const {
    // Zero or less means no limit. The limit counts code points, not bytes: 2 keeps "aé" of "aéb",
    // which is three bytes.
    if (characterLimit <= 0) return value;
    size_t at = 0;
    for (int count = 0; at < value.size() && count < characterLimit; ++count)
        at += text::CodePointSize(value, at);
    value.resize(at);
    return value;
}

void TextInput::SetText(std::string value) {
    // Cut before comparing, so a longer text that shortens to the current one emits no change.
    value = Truncated(std::move(value));
    if (value == text) return;
    text = std::move(value);
    valueChanged.Emit(text);
}

void TextInput::Focus() {
    if (focused_) return;
    // The other fields end their edit first, so their editEnded listeners run before this field
    // takes the focus.
    for (TextInput* other : TheWorld().FindAll<TextInput>(true))
        if (other != this) other->EndEdit();
    focused_ = true;
}

void TextInput::EndEdit() {
    if (!focused_) return;
    // Cleared before the signal, so a listener that calls EndEdit again returns at once and does
    // not emit twice.
    focused_ = false;
    editEnded.Emit(text);
}

void TextInput::OnTap(const PointerEvent&) {
    if (GroupsInteractable(Owner())) Focus();
}

void TextInput::TakeTyping(std::string_view typed, const std::vector<Key>& keys) {
    // Compared at the end, so a frame emits one change at most, and none if the typing and the
    // backspaces cancel out.
    std::string before = text;
    size_t count = text::CountCodePoints(text);
    for (size_t at = 0; at < typed.size();) {
        size_t n = text::CodePointSize(typed, at);
        unsigned char lead = static_cast<unsigned char>(typed[at]);
        bool control = n == 1 && (lead < 0x20 || lead == 0x7f);  // a single-line field
        // Characters over the limit are dropped one by one while the loop walks on to the end.
        if (!control && (characterLimit <= 0 || count < size_t(characterLimit))) {
            text.append(typed.substr(at, n));
            ++count;
        }
        at += n;
    }
    // Backspaces apply after all the text of the frame: "ab" and one Backspace together add just
    // "a".
    for (Key key : keys)
        if (key == Key::Backspace) PopCodePoint(text);
    if (text != before) valueChanged.Emit(text);
    // Enter comes last, so editEnded carries this frame's typing and follows its valueChanged.
    if (std::find(keys.begin(), keys.end(), Key::Enter) != keys.end()) EndEdit();
}

// ---------------------------------------------------------------- service

Ui::Ui(World& world) : world_(world), input_(world.Use<Input>()), measurer_(FallbackMeasurer()) {
    // The picker holds a bare `this`, so the Ui must stay at its address for as long as Input can
    // call it.
    input_.AddPicker(kPickerPriority, [this](Vec2 screen, Vec2) { return PickAt(screen); });
}

void Ui::SetMeasurer(std::shared_ptr<TextMeasurer> measurer) {
    // Null brings back the fallback, so measurer_ always points to something and Label::Layout can
    // use it unchecked.
    measurer_ = measurer ? std::move(measurer) : FallbackMeasurer();
}

std::vector<Canvas*> Ui::CanvasesBottomUp() const {
    std::vector<Canvas*> canvases;
    for (Canvas* c : world_.FindAll<Canvas>())
        if (c->Enabled()) canvases.push_back(c);
    // World canvases belong to the world, so every one lies under the screen UI whatever its order;
    // creation order breaks ties: a later canvas of the same order draws over an earlier one.
    std::stable_sort(canvases.begin(), canvases.end(), [](const Canvas* a, const Canvas* b) {
        if (a->mode != b->mode) return a->mode == CanvasMode::World;
        return a->sortingOrder < b->sortingOrder;
    });
    return canvases;
}

Handle Ui::PickAt(Vec2 screen) const {
    std::vector<Canvas*> canvases = CanvasesBottomUp();
    std::vector<Entity*> elements;
    for (auto canvas = canvases.rbegin(); canvas != canvases.rend(); ++canvas) {
        Entity& root = (*canvas)->Owner();
        elements.clear();
        CollectElements(root, true, elements);
        for (auto it = elements.rbegin(); it != elements.rend(); ++it) {
            Entity& e = **it;
            // A skipped element lets the search go on to those drawn beneath it. Alpha plays no
            // part, so a fully faded element can still take taps; blocksRaycasts is the switch for
            // that.
            if (!TakesTaps(e) || !GroupsBlockRaycasts(e)) continue;
            if (!(*canvas)->ToScreen(CanvasRectOf(e)).Contains(screen)) continue;
            // The tap goes to the handler at or above the hit, within this canvas.
            for (Entity* at = &e; at; at = at->Parent()) {
                if (HasLiveTapHandler(*at)) return at->Id();
                // Stops at the canvas's own object, so a handler further up does not receive taps
                // from a nested canvas.
                if (at == &root) break;
            }
            // An element without a handler still takes the tap and shields what lies under it.
            return e.Id();
        }
    }
    return {};
}

namespace {

// Counter-clockwise where y points up: (1, 0) turned by 90 degrees becomes (0, 1).
Vec2 Turned(Vec2 v, float degrees) {
    const float r = degrees * 3.14159265358979f / 180;
    const float c = std::cos(r), s = std::sin(r);
    return {v.x * c - v.y * s, v.x * s + v.y * c};
}

Vec2 ScreenPoint(const Canvas& canvas, Vec2 p) {
    PixelRect r = canvas.ToScreen({p.x, p.y, 0, 0});
    return {r.x, r.y};
}

// The turns of the element and its ancestors below the canvas, each about its own pivot: the element's
// centre moves by `shift` and it turns by `rotation`. Layout and picking never see them.
void ApplyTurns(const Entity& e, const Canvas& canvas, DrawItem& item) {
    float total = 0;
    Vec2 offset;  // the composed turns map a canvas point p to Turned(p, total) + offset
    bool turned = false;
    // Goes from the element outwards, since an inner turn applies before those around it. The
    // canvas's own rotation is not included.
    for (const Entity* at = &e; at && at != &canvas.Owner(); at = at->Parent()) {
        const float degrees = at->LocalRotation();
        const UiRect* ui = at->Get<UiRect>();
        if (degrees == 0 || !ui) continue;
        const PixelRect r = CanvasRectOf(*at);
        const Vec2 pivot{r.x + r.w * ui->pivot.x, r.y + r.h * ui->pivot.y};
        // Turning Turned(p, total) + offset about this pivot adds the angles, so only the offset
        // has to be recomputed. For pivot (10, 0) and 90 degrees it becomes (10, -10), and the
        // point (20, 0) lands on (0, 20) + (10, -10) = (10, 10).
        offset = pivot + Turned(offset - pivot, degrees);
        total += degrees;
        turned = true;
    }
    if (!turned) return;
    const PixelRect local = CanvasRectOf(e);
    const Vec2 center{local.x + local.w * 0.5f, local.y + local.h * 0.5f};
    const Vec2 moved = Turned(center, total) + offset;
    // The difference of two mapped points gives the shift in screen pixels, with the canvas scale
    // and the flip of y already in it.
    item.shift = ScreenPoint(canvas, moved) - ScreenPoint(canvas, center);
    item.rotation = total;
}

}  // namespace

std::vector<DrawItem> Ui::DrawList() const {
    std::vector<DrawItem> items;
    std::vector<Entity*> elements;
    for (Canvas* canvas : CanvasesBottomUp()) {
        Entity& root = canvas->Owner();
        elements.clear();
        CollectElements(root, true, elements);
        for (Entity* e : elements) {
            float alpha = EffectiveAlpha(*e);
            // Also skips NaN. Only this element is left out; its children are judged on their own.
            if (!(alpha > 0)) continue;
            PixelRect rect = canvas->ToScreen(CanvasRectOf(*e));
            // The image is added before the label of the same object, so the text is drawn on top.
            if (auto* image = e->Get<Image>(); Live(image)) {
                Color tint = image->color;
                if (auto* button = e->Get<Button>(); Live(button))
                    tint = Multiply(tint, button->CurrentTint());
                if (tint.a > 0) {
                    items.push_back(
                        {e->Id(), DrawItem::Kind::Image, rect, alpha, tint, root.Id(), canvas->mode});
                    // Works on the item just added, so it has to follow the push directly.
                    ApplyTurns(*e, *canvas, items.back());
                }
            }
            if (auto* label = e->Get<Label>(); Live(label) && label->color.a > 0) {
                items.push_back(
                    {e->Id(), DrawItem::Kind::Label, rect, alpha, label->color, root.Id(), canvas->mode});
                ApplyTurns(*e, *canvas, items.back());
            }
        }
    }
    return items;
}

// Asks what is seen, not what takes taps, so the answer can differ from PickAt. It tests the plain
// rectangles, without the shift and rotation of turned elements.
Handle Ui::DrawnTopAt(Vec2 screen) const {
    const std::vector<DrawItem> items = DrawList();
    for (auto it = items.rbegin(); it != items.rend(); ++it)
        if (it->rect.Contains(screen)) return it->entity;
    return {};
}

void Ui::BeginFrame() {
    // Most frames bring no typing, and a field given none has nothing to do.
    if (input_.TextThisFrame().empty() && input_.KeysThisFrame().empty()) return;
    // A listener that moves the focus takes effect next frame.
    if (TextInput* field = FocusedField()) field->TakeTyping(input_.TextThisFrame(), input_.KeysThisFrame());
}

// A field that is focused but not live gets no typing; its focus is not cleared here.
TextInput* Ui::FocusedField() const {
    for (TextInput* field : world_.FindAll<TextInput>())
        if (field->Focused() && field->IsLive()) return field;
    return nullptr;
}

}  // namespace engine
