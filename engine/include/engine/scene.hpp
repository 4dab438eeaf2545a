#pragma once
// Scenes and templates as the world keeps them: the builders, the check that may refuse a load, and the
// record of a refused load. The world registers, loads and instantiates them (world.hpp).
#include <functional>
#include <stdexcept>
#include <string>

namespace engine {

class World;
class Entity;

// A scene that could not be built, naming the scene, the object and the field.
struct SceneError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Builds the objects of a scene or a template.
using SceneBuilder = std::function<void(World&)>;
// Checks, before the current scene is torn down, that a scene can be built (its data loads); throws
// SceneError to refuse the load.
using SceneCheck = std::function<void(World&)>;

// A scene load that was refused, and when (unscaled time).
struct LoadRefusal {
    std::string scene;
    std::string error;
    double at = 0;
};
using TemplateBuilder = std::function<void(World&, Entity& root)>;

}  // namespace engine
