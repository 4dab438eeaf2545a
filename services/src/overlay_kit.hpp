#pragma once
// UI pieces of the stand-ins' overlays: screen canvases kept across loads above every scene canvas, in the
// game's colours and button faces, built from the engine's UI kit.
#include <string>

#include "engine/ui.hpp"
#include "engine/ui_kit.hpp"
#include "engine/world.hpp"
#include "services/palette.hpp"

namespace services::overlay {

using namespace palette;
using engine::Panel;
using engine::Text;

// Above the scenes' canvases (which stay below 100).
inline constexpr int kBannerOrder = 800;
inline constexpr int kConsentOrder = 900;
inline constexpr int kAdOrder = 1000;

// A screen canvas of its own, kept across scene loads; `modal` adds a dim that takes every press.
engine::Entity& Layer(engine::World& world, const std::string& name, int order, bool modal);
// A button with a caption: the teal face for the main choice, the cream one for the others.
engine::Button& Choice(engine::World& world, const std::string& name, engine::Entity& parent,
                       engine::Vec2 anchor, engine::Vec2 position, engine::Vec2 size,
                       const std::string& caption, bool primary);

}  // namespace services::overlay
