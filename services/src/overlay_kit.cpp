/*
 * Builds overlay screens out of entities and components in the given world. Layer makes the root
 * canvas, and Box, Caption and Choice hang pieces under a parent the caller passes, normally that
 * root or a box on it. Choice is itself a Box with a Button and a Caption inside. The returned
 * references let the caller adjust a piece or nest more under it.
 */
#include "overlay_kit.hpp"

namespace services::overlay {

namespace {

// Adds the rect, so it is called once for a new entity, before its image or label.
engine::UiRect& Place(engine::Entity& e, engine::Vec2 anchor, engine::Vec2 position, engine::Vec2 size) {
    auto& rect = e.Add<engine::UiRect>();
    rect.Set(anchor, position, size);
    return rect;
}

}  // namespace

engine::Entity& Layer(engine::World& world, const std::string& name, int order, bool modal) {
    engine::Entity& root = world.Create(name);
    root.KeepAcrossLoads();
    auto& canvas = root.Add<engine::Canvas>();
    canvas.sortingOrder = order;
    // Scaled like the game's own screen UI, so the overlays keep their size beside it on any window shape.
    canvas.scaleMode = engine::CanvasScaleMode::Fit;
    if (modal) {
        // Created before Layer returns, so the dim is the root's first child, ahead of the pieces
        // the caller adds.
        engine::Entity& dim = world.Create(name + "Dim", &root);
        dim.Add<engine::UiRect>().SetFill();
        auto& image = dim.Add<engine::Image>();
        image.color = kDim;
        image.raycastTarget = true;
    }
    return root;
}

engine::Entity& Box(engine::World& world, const std::string& name, engine::Entity& parent,
                    engine::Vec2 anchor, engine::Vec2 position, engine::Vec2 size, const std::string& sprite,
                    engine::Color color) {
    engine::Entity& e = world.Create(name, &parent);
    Place(e, anchor, position, size);
    auto& image = e.Add<engine::Image>();
    image.sprite = sprite;
    image.color = color;
    return e;
}

engine::Label& Caption(engine::World& world, const std::string& name, engine::Entity& parent,
                       engine::Vec2 anchor, engine::Vec2 position, engine::Vec2 size, const std::string& text,
                       float fontSize, engine::Color color) {
    engine::Entity& e = world.Create(name, &parent);
    Place(e, anchor, position, size);
    auto& label = e.Add<engine::Label>();
    label.text = text;
    label.fontSize = fontSize;
    label.color = color;
    label.horizontal = engine::HorizontalAlign::Center;
    label.vertical = engine::VerticalAlign::Middle;
    label.bold = true;
    return label;
}

// Sets no press action; the caller does that through the returned button.
engine::Button& Choice(engine::World& world, const std::string& name, engine::Entity& parent,
                       engine::Vec2 anchor, engine::Vec2 position, engine::Vec2 size,
                       const std::string& caption, bool primary) {
    engine::Entity& e = Box(world, name, parent, anchor, position, size, primary ? "button" : "panel",
                            engine::Color::White());
    auto& button = e.Add<engine::Button>();
    // The label is a child of the button, 20 narrower and 16 shorter than it: a 300 by 90 button
    // gets a 280 by 74 label, so sizes must stay above 20 by 16. Without word wrap the caption
    // keeps to one line.
    Caption(world, name + "Label", e, {0.5f, 0.5f}, {0, 3}, {size.x - 20, size.y - 16}, caption, 38,
            primary ? engine::Color::White() : kDeepBlue)
        .wordWrap = false;
    return button;
}

}  // namespace services::overlay
