#pragma once
// Positions, scales and rotations as they appear in saved records: {"x":..,"y":..,"z":..[,"w":..]}.
#include "engine/json.hpp"
#include "engine/math.hpp"

namespace game {

struct SavedVector3 {
    float x = 0;
    float y = 0;
    float z = 0;

    static SavedVector3 From(engine::Vec3 v) { return {v.x, v.y, v.z}; }
    engine::Vec3 ToVec3() const { return {x, y, z}; }
};
CS_RECORD(SavedVector3, x, y, z)

struct SavedQuaternion {
    float x = 0;
    float y = 0;
    float z = 0;
    float w = 0;

    static SavedQuaternion From(engine::Quat q) { return {q.x, q.y, q.z, q.w}; }
    engine::Quat ToQuat() const { return {x, y, z, w}; }
};
CS_RECORD(SavedQuaternion, x, y, z, w)

}  // namespace game
