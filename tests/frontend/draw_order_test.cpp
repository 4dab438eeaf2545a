// What the window draws and in which order, from the engine's model alone (no display).
#include <gtest/gtest.h>

#include "engine/sprite.hpp"
#include "engine/ui.hpp"
#include "frontend/draw.hpp"

namespace {

// The name serves for both the object and its sprite. The component is returned so that a test can
// go on to hide it, disable it or reach its owner.
engine::SpriteRenderer& AddSprite(engine::World& w, const char* name, int order) {
    auto& s = w.Create(name).Add<engine::SpriteRenderer>();
    s.sprite = name;
    s.sortingOrder = order;
    return s;
}

// A drawable carries either a sprite or a line; the line is read only when the sprite is null.
std::vector<std::string> Names(const std::vector<frontend::WorldDrawable>& items) {
    std::vector<std::string> out;
    for (auto& d : items) out.push_back(d.sprite ? d.sprite->Owner().Name() : d.line->Owner().Name());
    return out;
}

TEST(WorldDrawOrder, BySortingOrderThenObjectCreation) {
    engine::World w;
    AddSprite(w, "Held", 20);
    AddSprite(w, "Floor", -10);
    AddSprite(w, "ProductA", 10);
    AddSprite(w, "Table", 0);
    AddSprite(w, "ProductB", 10);
    auto& belt = w.Create("Belt").Add<engine::LineRenderer>();
    belt.sortingOrder = 2;
    belt.points = {{0, 0}, {1, 0}};
    // The orders sort to -10, 0, 2, 10, 10, 20. The belt is a line, yet it takes its place among
    // the sprites, and the two products at 10 keep the order they were created in.
    EXPECT_EQ(Names(frontend::WorldDrawOrder(w)),
              (std::vector<std::string>{"Floor", "Table", "Belt", "ProductA", "ProductB", "Held"}));
}

TEST(WorldDrawOrder, TiesFollowTheObjectNotTheComponent) {
    // A sprite added later to an older object still draws before a younger object's sprite.
    engine::World w;
    engine::Entity& old = w.Create("Old");
    AddSprite(w, "Young", 5);
    auto& late = old.Add<engine::SpriteRenderer>();
    late.sortingOrder = 5;
    // Both have order 5, so the older object goes first. Its renderer has no sprite name and is
    // listed all the same.
    EXPECT_EQ(Names(frontend::WorldDrawOrder(w)), (std::vector<std::string>{"Old", "Young"}));
}

TEST(WorldDrawOrder, LeavesOutWhatIsNotShown) {
    engine::World w;
    AddSprite(w, "Shown", 0);
    AddSprite(w, "Hidden", 0).visible = false;
    AddSprite(w, "Disabled", 0).SetEnabled(false);
    AddSprite(w, "Inactive", 0).Owner().SetActive(false);
    engine::Entity& parent = w.Create("Parent");
    parent.SetActive(false);
    // The child is active itself; it is left out because its parent is not.
    w.Create("Child", &parent).Add<engine::SpriteRenderer>();
    EXPECT_EQ(Names(frontend::WorldDrawOrder(w)), (std::vector<std::string>{"Shown"}));
}

}  // namespace
