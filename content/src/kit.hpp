#pragma once
// The builder kit of the scenes: the palette, sprites and world canvases, UI pieces, clips, listener
// adapters, the camera and the data tables. Builders take the world they build in; nothing here reaches
// for a current world.
#include <filesystem>
#include <functional>
#include <string>

#include "content/content.hpp"
#include "engine/audio.hpp"
#include "engine/math.hpp"
#include "engine/result.hpp"
#include "engine/sprite.hpp"
#include "engine/ui.hpp"
#include "engine/world.hpp"

namespace content {

// ---------------------------------------------------------------- palette (docs/art.md)

namespace palette {
using engine::Color;
inline constexpr Color kCream = Color::Hex(0xf6efe2);  // the background
inline constexpr Color kWood = Color::Hex(0xc98b52);
inline constexpr Color kWoodDark = Color::Hex(0xa56a3a);
inline constexpr Color kBeltGrey = Color::Hex(0x4a4e69);
inline constexpr Color kTeal = Color::Hex(0x2a9d8f);
inline constexpr Color kCoral = Color::Hex(0xe76f51);
inline constexpr Color kOrange = Color::Hex(0xf4a261);
inline constexpr Color kYellow = Color::Hex(0xe9c46a);
inline constexpr Color kDeepBlue = Color::Hex(0x264653);
inline constexpr Color kWhite = Color::White();
inline constexpr Color kTrack = Color::Hex(0xd8cfc0);      // the empty part of a bar
inline constexpr Color kDim{0.05f, 0.08f, 0.1f, 0.62f};    // behind a modal panel
inline constexpr Color kScanGreen = Color::Hex(0x7ee081);  // the scanner's light
inline constexpr Color kFullGreen{0, 1, 0, 1};             // a full patience bar (the game retints it)
inline constexpr Color kInvisible = Color::Clear();
}  // namespace palette

// ---------------------------------------------------------------- sprites and world canvases

engine::SpriteRenderer& AddSprite(engine::Entity& e, std::string sprite, engine::Vec2 size, int order,
                                  engine::Color color = palette::kWhite);
// A sprite on an object of its own, at a local position under `parent`.
engine::Entity& Sprite(engine::World& world, std::string name, engine::Entity& parent, engine::Vec3 local,
                       std::string sprite, engine::Vec2 size, int order);
// A world-space canvas `size` world units across, one canvas pixel a hundredth of a unit.
engine::Entity& WorldCanvas(engine::World& world, std::string name, engine::Entity* parent,
                            engine::Vec3 local, engine::Vec2 size, int order);
// A pill on a world canvas covering the camera's view: a tinted panel with a bold white label, placed
// in world units.
engine::Label& Pill(engine::World& world, engine::Entity& canvas, std::string name, engine::Vec2 center,
                    engine::Vec2 size, engine::Color back, float fontSize);

// ---------------------------------------------------------------- UI

inline constexpr float kChipHeight = 78;  // HUD chips and the report chip

engine::UiRect& Place(engine::Entity& e, engine::Vec2 anchor, engine::Vec2 position, engine::Vec2 size);
// Stretched across the top of the parent, hanging `position` from its top edge; `sizeDelta` is the width
// beyond the parent's (negative for a margin) and the height.
engine::UiRect& PlaceAlongTop(engine::Entity& e, engine::Vec2 position, engine::Vec2 sizeDelta);
engine::Image& AddImage(engine::Entity& e, const std::string& sprite, engine::Color color);
engine::Label& AddLabel(engine::Entity& e, const std::string& text, float size, engine::Color color,
                        engine::HorizontalAlign horizontal = engine::HorizontalAlign::Center,
                        engine::VerticalAlign vertical = engine::VerticalAlign::Middle, bool bold = true);
// An image that fills its parent and lets presses through.
engine::Image& UiImage(engine::World& world, std::string name, engine::Entity& parent, std::string sprite,
                       engine::Color color);
engine::Entity& Panel(engine::World& world, const std::string& name, engine::Entity& parent,
                      engine::Vec2 anchor, engine::Vec2 position, engine::Vec2 size,
                      const std::string& sprite, engine::Color color);
engine::Label& Text(engine::World& world, const std::string& name, engine::Entity& parent,
                    engine::Vec2 anchor, engine::Vec2 position, engine::Vec2 size, const std::string& text,
                    float fontSize, engine::Color color,
                    engine::HorizontalAlign horizontal = engine::HorizontalAlign::Center,
                    engine::VerticalAlign vertical = engine::VerticalAlign::Middle, bool bold = true);

// Button looks: the teal face for the main action, a cream one for the quieter choice.
enum class Look { Primary, Secondary };
// A button with a face image and an optional caption.
engine::Button& MakeButton(engine::World& world, const std::string& name, engine::Entity& parent,
                           engine::Vec2 anchor, engine::Vec2 position, engine::Vec2 size, Look look,
                           const std::string& caption, float fontSize = 40);
// Two buttons side by side at the bottom of a box, `offset` from its bottom centre (x to either side):
// the quieter choice on the left, the main action on the right. Created in that order.
struct ButtonPair {
    engine::Button& quiet;
    engine::Button& main;
};
ButtonPair BottomButtons(engine::World& world, engine::Entity& box, engine::Vec2 offset, engine::Vec2 size,
                         const std::string& quietName, const std::string& quietCaption,
                         const std::string& mainName, const std::string& mainCaption);
// A round HUD button at `x` on a bar, carrying an icon or a short caption.
engine::Button& RoundButton(engine::World& world, const std::string& name, engine::Entity& bar, float x,
                            const std::string& icon, const std::string& caption = "");
// A HUD chip at `left` on a bar: a rounded pill with an icon on the left and a value label.
engine::Label& Chip(engine::World& world, const std::string& chipName, const std::string& labelName,
                    engine::Entity& bar, float left, float width, const std::string& icon,
                    const std::string& text);
// A full-screen dim that takes every press, with a centred box on it (returned in `box`).
engine::Entity& ModalPanel(engine::World& world, const std::string& name, engine::Entity& layer,
                           engine::Vec2 boxSize, engine::Entity*& box);
// A coloured band across the top of a panel box, with a title on it.
void TitleBand(engine::World& world, const std::string& name, engine::Entity& box, float width,
               const std::string& title, engine::Color color);

// ---------------------------------------------------------------- sound

// The clip of that name, added at its recipe's length the first time a scene asks for it.
engine::ClipRef Clip(engine::World& world, const std::string& name);
engine::AudioSource& AddSfx(engine::World& world, const std::string& name, engine::Entity* parent = nullptr);
// A calm music loop on the "Music" group, so no scene is silent.
void AddMusic(engine::World& world);

// ---------------------------------------------------------------- listeners

// Calls the method while the component exists.
template <class T>
std::function<void()> Call(T* component, void (T::*method)()) {
    return [ref = engine::Ref<T>(component), method] {
        if (ref) (ref.Get()->*method)();
    };
}
// Hides the panel while it exists.
std::function<void()> Hide(engine::Entity* panel);
// Loads the scene in the world the listener was built in.
std::function<void()> LoadScene(engine::World& world, std::string scene);

// ---------------------------------------------------------------- camera and canvas

// Half the world's visible height at 16:9: 19.2 x 10.8 units, one unit 100 reference pixels.
inline constexpr float kOrthoSize = 5.4f;
// "Main Camera": orthographic, 10.8 units tall at 16:9, on the cream background, fitted to the window's
// shape so its visible width stays 19.2 units.
engine::Camera& MainCamera(engine::World& world);
// "Canvas": the screen canvas, fitting the whole 1920 x 1080 reference into the window.
engine::Entity& ScreenCanvas(engine::World& world);

// ---------------------------------------------------------------- data tables

// A table from the data folder, read once; a broken file is a scene error naming the file, the entry and
// the field, logged by the world when the scene fails.
template <class T>
class DataTable {
public:
    using Reader = engine::Result<T> (*)(const std::filesystem::path&);
    DataTable(const char* file, Reader read) {
        auto result = read(std::filesystem::path(DataDir()) / "data" / file);
        if (result)
            rows_ = std::move(result).value();
        else
            error_ = result.error();
    }
    const T& Rows() const {
        if (!error_.empty()) throw engine::SceneError(error_);
        return rows_;
    }

private:
    T rows_;
    std::string error_;
};

}  // namespace content
