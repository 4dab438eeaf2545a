#pragma once
// Drawable data of world objects. The front end draws them; the engine and the game only set them.
#include <string>
#include <vector>

#include "engine/component.hpp"
#include "engine/entity.hpp"
#include "engine/math.hpp"

namespace engine {

// A sprite drawn centred on its object, `size` world units across before the object's scale.
class SpriteRenderer : public Component {
public:
    std::string sprite;  // sprite name (the front end maps it to an image)
    Color color = Color::White();
    Vec2 size{1, 1};
    int sortingOrder = 0;  // higher draws on top; ties by object creation order
    bool flipX = false;
    bool visible = true;
};

// A polyline through `points` (world space, or local to the object when `worldSpace` is false).
class LineRenderer : public Component {
public:
    std::vector<Vec3> points;
    bool worldSpace = true;
    float width = 0.1f;
    Color color = Color::White();
    int sortingOrder = 0;
    std::string sprite;  // optional tiled texture

    size_t PointCount() const { return points.size(); }
    Vec3 Point(size_t i) const { return points.at(i); }
    // The point in world space.
    Vec3 WorldPoint(size_t i) const;
};

// Sorting order of an object for picking and drawing: its sprite's, else its line's, else 0.
int SortingOrderOf(const Entity& e);

}  // namespace engine
