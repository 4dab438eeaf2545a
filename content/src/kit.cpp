/*
 * Builds the ready-made pieces that scenes are assembled from: sprites, canvases, buttons,
 * dialogs, sound sources, the camera and the screen canvas. The functions keep no state of their
 * own; they set up entities in the world they are given, and the builders mostly return a
 * reference so the caller can finish the wiring. Larger pieces are made from smaller ones, so a
 * change to a basic helper shows in everything built on it. Clips are shared by name through the
 * world's audio service, while Hide and LoadScene change nothing when called and return listeners
 * to run later.
 */
#include "kit.hpp"

#include "content/sounds.hpp"
#include "engine/input.hpp"
#include "game/front/camera_screen_resolution.hpp"

namespace content {

using engine::Color;
using engine::Vec2;
using engine::Vec3;
using namespace palette;

// ---------------------------------------------------------------- sprites and world canvases

engine::SpriteRenderer& AddSprite(engine::Entity& e, std::string sprite, Vec2 size, int order, Color color) {
    auto& r = e.Add<engine::SpriteRenderer>();
    r.sprite = std::move(sprite);
    r.size = size;
    r.sortingOrder = order;
    r.color = color;
    return r;
}

// The position is relative to the parent, so the picture moves with it. The entity is returned
// rather than its renderer, which lets a caller switch it off, as the scanner light and the spray
// effect need.
engine::Entity& Sprite(engine::World& world, std::string name, engine::Entity& parent, Vec3 local,
                       std::string sprite, Vec2 size, int order) {
    engine::Entity& e = world.Create(std::move(name), &parent);
    e.SetLocalPosition(local);
    AddSprite(e, std::move(sprite), size, order);
    return e;
}

// Size is in world units but children are laid out in pixels of 0.01 unit, so a 2.6 by 1.45 bubble
// offers 260 by 145 pixels. With a null parent, local is simply the world position.
engine::Entity& WorldCanvas(engine::World& world, std::string name, engine::Entity* parent, Vec3 local,
                            Vec2 size, int order) {
    engine::Entity& e = world.Create(std::move(name), parent);
    e.SetLocalPosition(local);
    auto& canvas = e.Add<engine::Canvas>();
    canvas.mode = engine::CanvasMode::World;
    canvas.worldSize = size;
    canvas.unitsPerPixel = 0.01f;
    canvas.sortingOrder = order;
    return e;
}

// Center and size are world units, which holds only for a canvas centred on the world origin:
// {-8.55, 1.95} becomes pixel {-855, 195}. Backdrop and label share one entity, so an icon can be
// hung on the label's owner.
engine::Label& Pill(engine::World& world, engine::Entity& canvas, std::string name, Vec2 center, Vec2 size,
                    Color back, float fontSize) {
    engine::Entity& e = world.Create(std::move(name), &canvas);
    // The canvas covers the camera's view, one canvas pixel a hundredth of a unit, origin at the centre.
    Place(e, {0.5f, 0.5f}, {center.x * 100, center.y * 100}, {size.x * 100, size.y * 100});
    AddImage(e, "panel", back).raycastTarget = false;
    engine::Label& label = AddLabel(e, "", fontSize, kWhite);
    label.wordWrap = false;
    return label;
}

// ---------------------------------------------------------------- UI

engine::UiRect& PlaceAlongTop(engine::Entity& e, Vec2 position, Vec2 sizeDelta) {
    auto& rect = e.Add<engine::UiRect>();
    // The anchors span the parent's top edge, so sizeDelta.x is added to the parent's width while
    // sizeDelta.y is the height itself. With {-28, 20} on a 260 pixel wide parent the strip is 232
    // by 20. The pivot on its upper edge makes a negative y the gap below the top.
    rect.anchorMin = {0, 1};
    rect.anchorMax = {1, 1};
    rect.pivot = {0.5f, 1};
    rect.anchoredPosition = position;
    rect.sizeDelta = sizeDelta;
    return rect;
}

engine::Image& UiImage(engine::World& world, std::string name, engine::Entity& parent, std::string sprite,
                       Color color) {
    engine::Entity& e = world.Create(std::move(name), &parent);
    e.Add<engine::UiRect>().SetFill();
    engine::Image& image = AddImage(e, sprite, color);
    image.raycastTarget = false;
    return image;
}

engine::Button& MakeButton(engine::World& world, const std::string& name, engine::Entity& parent, Vec2 anchor,
                           Vec2 position, Vec2 size, Look look, const std::string& caption, float fontSize) {
    const bool primary = look == Look::Primary;
    engine::Entity& e =
        Panel(world, name, parent, anchor, position, size, primary ? "button" : "panel", kWhite);
    auto& button = e.Add<engine::Button>();
    // Without a caption no label entity is made, so nothing named with the "Label" suffix exists
    // to look up.
    if (!caption.empty()) {
        engine::Entity& text = world.Create(name + "Label", &e);
        Place(text, {0.5f, 0.5f}, {0, primary ? 4.0f : 2.0f}, {size.x - 20, size.y - 16});
        AddLabel(text, caption, fontSize, primary ? kWhite : kDeepBlue).wordWrap = false;
    }
    return button;
}

// The offset is the main button's, from the box's bottom centre; the quiet one mirrors its x.
// Their centres lie 2 * offset.x apart, so size.x must not exceed that or they overlap.
ButtonPair BottomButtons(engine::World& world, engine::Entity& box, Vec2 offset, Vec2 size,
                         const std::string& quietName, const std::string& quietCaption,
                         const std::string& mainName, const std::string& mainCaption) {
    engine::Button& quiet = MakeButton(world, quietName, box, {0.5f, 0}, {-offset.x, offset.y}, size,
                                       Look::Secondary, quietCaption);
    engine::Button& main =
        MakeButton(world, mainName, box, {0.5f, 0}, offset, size, Look::Primary, mainCaption);
    return {quiet, main};
}

engine::Button& RoundButton(engine::World& world, const std::string& name, engine::Entity& bar, float x,
                            const std::string& icon, const std::string& caption) {
    engine::Entity& e = Panel(world, name, bar, {0, 0.5f}, {x, 0}, {84, 84}, "button_round", kWhite);
    auto& button = e.Add<engine::Button>();
    engine::Entity& glyph = world.Create(name + "Icon", &e);
    Place(glyph, {0.5f, 0.5f}, {0, 3}, caption.empty() ? Vec2{52, 52} : Vec2{34, 34});
    AddImage(glyph, icon, kWhite).preserveAspect = true;
    if (!caption.empty()) {
        // Makes room for the caption: the 34 pixel icon now spans -30 to 4 and the caption box -1
        // to 35, both within the button's 42 either side.
        glyph.Get<engine::UiRect>()->anchoredPosition = {-13, 4};
        engine::Entity& text = world.Create(name + "Label", &e);
        Place(text, {0.5f, 0.5f}, {17, 3}, {36, 36});
        AddLabel(text, caption, 24, kWhite).wordWrap = false;
    }
    return button;
}

engine::Label& Chip(engine::World& world, const std::string& chipName, const std::string& labelName,
                    engine::Entity& bar, float left, float width, const std::string& icon,
                    const std::string& text) {
    engine::Entity& chip = Panel(world, chipName, bar, {0, 0.5f}, {left + width * 0.5f, 0},
                                 {width, kChipHeight}, "panel", kCream);
    engine::Entity& glyph = world.Create(chipName + "Icon", &chip);
    Place(glyph, {0, 0.5f}, {42, 0}, {54, 54});
    AddImage(glyph, icon, kWhite).preserveAspect = true;
    // The label starts 80 pixels in, past the icon's right edge at 69, and ends 6 before the
    // chip's. At width 200 it is 114 wide, centred on 137, so it runs from 80 to 194. The width
    // must stay above 86.
    engine::Label& label = Text(world, labelName, chip, {0, 0.5f}, {(width + 74) * 0.5f, 0},
                                {width - 86, kChipHeight}, text, 44, kDeepBlue);
    label.wordWrap = false;
    return label;
}

engine::Entity& ModalPanel(engine::World& world, const std::string& name, engine::Entity& layer, Vec2 boxSize,
                           engine::Entity*& box) {
    engine::Entity& panel = world.Create(name, &layer);
    panel.Add<engine::UiRect>().SetFill();
    // The dimmed backdrop fills the layer and takes pointer hits, so controls behind an open
    // dialog can't be pressed. The box is its child, so hiding the returned panel hides both.
    AddImage(panel, "", kPanelDim).raycastTarget = true;
    box = &Panel(world, name + "Box", panel, {0.5f, 0.5f}, {0, 0}, boxSize, "panel", kWhite);
    return panel;
}

// Width is the box's: at 900 the band is 820 and the text 780. The band covers 20 to 120 pixels
// below the box's top, so content belongs under that. The plain name goes to the text, not the
// band.
void TitleBand(engine::World& world, const std::string& name, engine::Entity& box, float width,
               const std::string& title, Color color) {
    engine::Entity& band =
        Panel(world, name + "Band", box, {0.5f, 1}, {0, -70}, {width - 80, 100}, "panel", color);
    engine::Entity& text = world.Create(name, &band);
    Place(text, {0.5f, 0.5f}, {0, 2}, {width - 120, 90});
    AddLabel(text, title, 56, kWhite).wordWrap = false;
}

// ---------------------------------------------------------------- sound

engine::ClipRef Clip(engine::World& world, const std::string& name) {
    auto& audio = world.Use<engine::Audio>();
    // Asking again for a known name returns the same clip, so scene parts can request clips in any
    // order without registering them twice.
    if (auto known = audio.Clip(name)) return known;
    // Every clip has a recipe (the sound tests see to it); a missing one still gets a length to end at.
    const SoundRecipe* recipe = FindSoundRecipe(name);
    return audio.AddClip(name, recipe ? recipe->length : 1.0f);
}

engine::AudioSource& AddSfx(engine::World& world, const std::string& name, engine::Entity* parent) {
    return world.Create(name, parent).Add<engine::AudioSource>();
}

// Each call creates another looping source that starts by itself, so call it once per scene.
void AddMusic(engine::World& world) {
    auto& source = AddSfx(world, "Music");
    source.clip = Clip(world, "music");
    source.loop = true;
    source.group = "Music";
    source.volume = 0.5f;
    source.playOnCreate = true;
}

// ---------------------------------------------------------------- listeners

std::function<void()> Hide(engine::Entity* panel) {
    // Deactivates the panel rather than destroying it, so it can be shown again.
    return engine::WhileAlive(panel, [](engine::Entity& p) { p.SetActive(false); });
}

std::function<void()> LoadScene(engine::World& world, std::string scene) {
    // The closure owns the scene name but holds the world by reference, so the world must outlive
    // the listener.
    return [&world, scene = std::move(scene)] { world.LoadScene(scene); };
}

// ---------------------------------------------------------------- camera and canvas

engine::Camera& MainCamera(engine::World& world) {
    engine::Entity& camera = world.Create("Main Camera");
    camera.SetPosition({0, 0, -10});
    auto& cam = camera.Add<engine::Camera>();
    // The same size goes to the resolution component below as its reference; change both together.
    cam.orthographicSize = kOrthoSize;
    cam.background = kCream;
    // Every window shape shows the same world width as the 16:9 reference.
    camera.Add<game::CameraScreenResolution>().orthoSizeAtTarget = kOrthoSize;
    return cam;
}

engine::Entity& ScreenCanvas(engine::World& world) {
    engine::Entity& canvas = world.Create("Canvas");
    // The whole reference layout stays in view on any window shape; the spare axis gains room.
    canvas.Add<engine::Canvas>().scaleMode = engine::CanvasScaleMode::Fit;
    return canvas;
}

}  // namespace content
