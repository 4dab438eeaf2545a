#pragma once
// Builders of placed UI elements, for every layer that makes screens: a rectangle against the parent, an
// image, a label, and a new object carrying one of them in its rectangle. A built label is a caption unless
// told otherwise: centred both ways and bold.
#include <string>

#include "engine/math.hpp"
#include "engine/ui.hpp"
#include "engine/world.hpp"

namespace engine {

UiRect& Place(Entity& e, Vec2 anchor, Vec2 position, Vec2 size);
Image& AddImage(Entity& e, const std::string& sprite, Color color);
Label& AddLabel(Entity& e, const std::string& text, float size, Color color,
                HorizontalAlign horizontal = HorizontalAlign::Center,
                VerticalAlign vertical = VerticalAlign::Middle, bool bold = true);
Entity& Panel(World& world, const std::string& name, Entity& parent, Vec2 anchor, Vec2 position, Vec2 size,
              const std::string& sprite, Color color);
Label& Text(World& world, const std::string& name, Entity& parent, Vec2 anchor, Vec2 position, Vec2 size,
            const std::string& text, float fontSize, Color color,
            HorizontalAlign horizontal = HorizontalAlign::Center,
            VerticalAlign vertical = VerticalAlign::Middle, bool bold = true);

}  // namespace engine
