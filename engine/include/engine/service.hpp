#pragma once
// An engine service: one per world, made by `World::Use`, and called at fixed points of the frame (see the
// frame contract in docs/architecture.md).
namespace engine {

// Engine services (physics, input, UI, audio, ...) plug into the frame through these hooks.
class Service {
public:
    virtual ~Service() = default;
    virtual void BeginFrame() {}           // step 1: latch input
    virtual void AfterFixedStep(float) {}  // step 3: after the components' fixed-step calls
    virtual void RouteTaps() {}            // step 6
    virtual void Draw() {}                 // step 7
    virtual void EndFrame() {}             // step 8, after destructions
    virtual void SceneLoaded() {}          // after a scene is built and created
    virtual void Paused(bool) {}
    virtual void Quitting() {}
};

}  // namespace engine
