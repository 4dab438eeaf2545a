/*
 * Turns line points from their owner's space into world space and picks an entity's sorting order,
 * a sprite taking precedence over a line.
 */
#include "engine/sprite.hpp"

namespace engine {

Vec3 LineRenderer::WorldPoint(size_t i) const {
    Vec3 p = points.at(i);
    if (worldSpace) return p;
    Vec2 w = Owner().TransformPoint(p.Xy());
    return {w.x, w.y, Owner().Position().z + p.z};
}

int SortingOrderOf(const Entity& e) {
    if (auto* s = e.Get<SpriteRenderer>()) return s->sortingOrder;
    if (auto* l = e.Get<LineRenderer>()) return l->sortingOrder;
    return 0;
}

}  // namespace engine
