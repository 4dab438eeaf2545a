/*
 * Helpers that build interface entities out of components in single calls. Place, AddImage and
 * AddLabel each add one component to an entity the caller already has, and return it for further
 * changes. Panel and Text first create a child entity under the given parent and then go through
 * those helpers, adding the rectangle before the image or label.
 */
#include "engine/ui_kit.hpp"

namespace engine {

UiRect& Place(Entity& e, Vec2 anchor, Vec2 position, Vec2 size) {
    auto& rect = e.Add<UiRect>();
    rect.Set(anchor, position, size);
    return rect;
}

Image& AddImage(Entity& e, const std::string& sprite, Color color) {
    auto& image = e.Add<Image>();
    image.sprite = sprite;
    image.color = color;
    return image;
}

Label& AddLabel(Entity& e, const std::string& text, float size, Color color, HorizontalAlign horizontal,
                VerticalAlign vertical, bool bold) {
    auto& label = e.Add<Label>();
    label.text = text;
    label.fontSize = size;
    label.color = color;
    label.horizontal = horizontal;
    label.vertical = vertical;
    label.bold = bold;
    return label;
}

Entity& Panel(World& world, const std::string& name, Entity& parent, Vec2 anchor, Vec2 position, Vec2 size,
              const std::string& sprite, Color color) {
    Entity& e = world.Create(name, &parent);
    Place(e, anchor, position, size);
    AddImage(e, sprite, color);
    return e;
}

// Hands back the label, where Panel hands back the entity, so a caller can keep it and change the
// text later.
Label& Text(World& world, const std::string& name, Entity& parent, Vec2 anchor, Vec2 position, Vec2 size,
            const std::string& text, float fontSize, Color color, HorizontalAlign horizontal,
            VerticalAlign vertical, bool bold) {
    Entity& e = world.Create(name, &parent);
    Place(e, anchor, position, size);
    return AddLabel(e, text, fontSize, color, horizontal, vertical, bold);
}

}  // namespace engine
