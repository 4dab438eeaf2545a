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
#include "engine/ui_kit.hpp"
#include "engine/while_alive.hpp"
#include "engine/world.hpp"
#include "services/palette.hpp"

namespace content {

// ---------------------------------------------------------------- palette (docs/art.md)

// One palette with the stand-ins' overlays.
namespace palette = services::palette;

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

// The placing and dressing builders, shared with the stand-ins' overlays.
using engine::AddImage;
using engine::AddLabel;
using engine::Panel;
using engine::Place;
using engine::Text;
// Stretched across the top of the parent, hanging `position` from its top edge; `sizeDelta` is the width
// beyond the parent's (negative for a margin) and the height.
engine::UiRect& PlaceAlongTop(engine::Entity& e, engine::Vec2 position, engine::Vec2 sizeDelta);
// An image that fills its parent and lets presses through.
engine::Image& UiImage(engine::World& world, std::string name, engine::Entity& parent, std::string sprite,
                       engine::Color color);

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
    return engine::WhileAlive(component, method);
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
