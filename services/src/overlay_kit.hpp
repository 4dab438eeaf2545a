#pragma once
// UI pieces of the stand-ins' overlays: screen canvases kept across loads above every scene canvas, in the
// game's colours and button faces.
#include <string>

#include "engine/ui.hpp"
#include "engine/world.hpp"

namespace services::overlay {

inline constexpr engine::Color kDeepBlue = engine::Color::Hex(0x264653);
inline constexpr engine::Color kCream = engine::Color::Hex(0xf6efe2);
inline constexpr engine::Color kTeal = engine::Color::Hex(0x2a9d8f);
inline constexpr engine::Color kDim{0.05f, 0.08f, 0.1f, 0.78f};

// Above the scenes' canvases (which stay below 100).
inline constexpr int kBannerOrder = 800;
inline constexpr int kConsentOrder = 900;
inline constexpr int kAdOrder = 1000;

// A screen canvas of its own, kept across scene loads; `modal` adds a dim that takes every press.
engine::Entity& Layer(engine::World& world, const std::string& name, int order, bool modal);
engine::Entity& Box(engine::World& world, const std::string& name, engine::Entity& parent,
                    engine::Vec2 anchor, engine::Vec2 position, engine::Vec2 size, const std::string& sprite,
                    engine::Color color);
engine::Label& Caption(engine::World& world, const std::string& name, engine::Entity& parent,
                       engine::Vec2 anchor, engine::Vec2 position, engine::Vec2 size, const std::string& text,
                       float fontSize, engine::Color color);
// A button with a caption: the teal face for the main choice, the cream one for the others.
engine::Button& Choice(engine::World& world, const std::string& name, engine::Entity& parent,
                       engine::Vec2 anchor, engine::Vec2 position, engine::Vec2 size,
                       const std::string& caption, bool primary);

}  // namespace services::overlay
