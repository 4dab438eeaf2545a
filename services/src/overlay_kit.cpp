/*
 * Builds the two pieces overlays are made of: a root canvas that outlives scene loads, with an
 * optional full-screen dim under it, and a captioned button that callers place on a parent entity.
 */
#include "overlay_kit.hpp"

namespace services::overlay {

engine::Entity& Layer(engine::World& world, const std::string& name, int order, bool modal) {
    engine::Entity& root = world.Create(name);
    root.KeepAcrossLoads();
    auto& canvas = root.Add<engine::Canvas>();
    canvas.sortingOrder = order;
    // Scaled like the game's own screen UI, so the overlays keep their size beside it on any window shape.
    canvas.scaleMode = engine::CanvasScaleMode::Fit;
    if (modal) {
        // The dim is a child of the root and fills it; being a raycast target is what makes it
        // catch presses.
        engine::Entity& dim = world.Create(name + "Dim", &root);
        dim.Add<engine::UiRect>().SetFill();
        auto& image = dim.Add<engine::Image>();
        image.color = kOverlayDim;
        image.raycastTarget = true;
    }
    return root;
}

engine::Button& Choice(engine::World& world, const std::string& name, engine::Entity& parent,
                       engine::Vec2 anchor, engine::Vec2 position, engine::Vec2 size,
                       const std::string& caption, bool primary) {
    engine::Entity& e =
        Panel(world, name, parent, anchor, position, size, primary ? "button" : "panel", kWhite);
    auto& button = e.Add<engine::Button>();
    // The label is inset by 20 across and 16 down, so a 200 by 80 button gets a 180 by 64 caption
    // area, kept on one line.
    Text(world, name + "Label", e, {0.5f, 0.5f}, {0, 3}, {size.x - 20, size.y - 16}, caption, 38,
         primary ? kWhite : kDeepBlue)
        .wordWrap = false;
    return button;
}

}  // namespace services::overlay
