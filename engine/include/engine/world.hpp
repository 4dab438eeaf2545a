#pragma once
// The world: entities with components, scenes and templates, time, sequences, scheduled calls and
// the frame loop. One world exists at a time. Components reach it through `TheWorld()`; `World::Current()`
// is for engine glue with no world at hand. See docs/architecture.md for the frame contract.
// The parts come along (component.hpp, entity.hpp, ref.hpp, scene.hpp, service.hpp, wiring.hpp), and the
// calls of theirs that need the world are completed here: adding a component, following a reference.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "engine/component.hpp"
#include "engine/entity.hpp"
#include "engine/handle.hpp"
#include "engine/log.hpp"
#include "engine/math.hpp"
#include "engine/ref.hpp"
#include "engine/routine.hpp"
#include "engine/scene.hpp"
#include "engine/service.hpp"
#include "engine/task.hpp"
#include "engine/wiring.hpp"

namespace engine {

class Prefs;
class Random;

struct Clock {
    float delta = 0;          // scaled frame time (the fixed step inside fixed-step calls)
    float unscaledDelta = 0;  // real frame time, capped
    float timeScale = 1;
    float fixedStep = 0.02f;
    double time = 0;          // scaled game clock
    double unscaledTime = 0;  // real clock
    uint64_t frame = 0;
    float maxFrameTime = 1.0f / 3.0f;
    bool inFixedStep = false;
};

struct WorldConfig {
    std::string dataDir;  // user data directory; empty means memory only
    uint64_t seed = 0x5eed;
    bool headless = true;
};

class World {
public:
    explicit World(WorldConfig config = {});
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    static World* Current();
    static World& Get();  // throws when no world exists

    const WorldConfig& Config() const { return config_; }

    // --- objects
    Entity& Create(std::string name, Entity* parent = nullptr);
    void Destroy(Entity* entity);
    void Destroy(Component* component);
    void DestroyAfter(Entity* entity, float seconds);  // scaled time
    Entity* Resolve(Handle h) const;
    Component* ResolveComponent(Handle h) const;
    size_t EntityCount() const { return liveEntities_; }
    // Changes whenever a component is added, removed, enabled, disabled or marked for destruction, or an
    // object changes parent: what a service derives from the hierarchy holds while it stays the same.
    uint64_t StructureVersion() const { return structureVersion_; }

    // --- queries (creation order; objects pending destruction are still found)
    template <class T>
    T* FindFirst(bool includeInactive = false) const;
    template <class T>
    std::vector<T*> FindAll(bool includeInactive = false) const;
    Entity* FindByName(std::string_view name) const;  // active objects only
    Entity* FindWithTag(std::string_view tag) const;  // active objects only
    std::vector<Entity*> FindAllWithTag(std::string_view tag) const;
    std::vector<Entity*> Roots() const;
    std::vector<Entity*> AllEntities() const;

    // --- templates
    void AddTemplate(std::string name, TemplateBuilder build);
    bool HasTemplate(std::string_view name) const;
    Entity& Instantiate(std::string_view name, Vec3 position = {}, float rotation = 0,
                        Entity* parent = nullptr);
    Entity& Instantiate(std::string_view name, Entity* parent);

    // --- scenes
    int AddScene(std::string name, SceneBuilder build, SceneCheck check = {});
    int SceneCount() const { return int(scenes_.size()); }
    std::string SceneName(int index) const;
    int SceneIndex(std::string_view name) const;  // -1 when unknown
    void LoadScene(std::string_view name);        // at the end of this frame
    void LoadScene(int index);
    void LoadSceneNow(std::string_view name);  // before the first frame, or from tools
    const std::string& ActiveSceneName() const { return activeScene_; }
    int ActiveSceneIndex() const { return activeSceneIndex_; }
    bool LoadPending() const { return pendingScene_ >= 0; }
    const std::vector<std::string>& SceneErrors() const { return sceneErrors_; }
    // The last load refused at the end of a frame: its check failed (the current scene stays) or its build
    // failed (the scene it was to replace is built again). Never a half-built scene.
    const std::optional<LoadRefusal>& LastRefusal() const { return lastRefusal_; }

    // --- the screen (pixels), set by the front end or the harness
    Vec2 ScreenSize() const { return screenSize_; }
    void SetScreenSize(Vec2 size);

    // --- time
    Clock& Time() { return clock_; }
    const Clock& Time() const { return clock_; }
    void SetTimeScale(float scale);

    // --- the frame
    void RunFrame(float realFrameTime);
    void Pause(bool paused);
    void Quit();  // quit calls, then the quit flag
    void RequestQuit() { quitRequested_ = true; }
    bool QuitRequested() const { return quitRequested_; }
    // While suspended (a full-screen overlay holds the game) a frame runs no starts, fixed steps, frame
    // calls, scheduled calls or sequences and the scaled clock stands still; the dispatcher, taps,
    // drawing and the end of the frame go on. The time scale is left alone. Counts from the next frame.
    void SetSuspended(bool on) { suspended_ = on; }
    bool Suspended() const { return suspended_; }

    // --- main-thread dispatcher (unscaled time; safe to post from any thread)
    void Post(std::function<void()> call, double delaySeconds = 0);
    size_t PendingPosts() const;

    // --- services
    template <class S>
    S& Use();
    template <class S>
    S* Find() const;
    Prefs& Preferences();
    Random& Rng();

    // --- sequences (used by Component)
    RoutineId StartRoutine(Component& owner, Routine routine, StartMode mode);
    void StopRoutine(RoutineId id);
    void StopRoutines(const Component& owner);
    bool RoutineRunning(RoutineId id) const;
    size_t RoutineCount() const;
    void Schedule(Component& owner, std::string name, float delay, std::function<void()> call);
    void CancelScheduled(const Component& owner, std::string_view name);
    bool IsScheduled(const Component& owner, std::string_view name) const;

    // Runs a lifecycle call, logging any exception as an exception entry.
    template <class F>
    static void Guard(const Component* where, F&& call);

private:
    friend class Entity;
    friend class Component;

    struct EntitySlot {
        uint32_t generation = 0;
        std::unique_ptr<Entity> entity;
    };
    struct ComponentSlot {
        uint32_t generation = 0;
        Component* component = nullptr;
    };
    struct RoutineSlot {
        RoutineId id = 0;
        Handle owner;
        Routine routine;
        bool cancelled = false;
        bool running = false;
    };
    struct Timer {
        uint64_t id = 0;
        Handle owner;   // component, or null for engine timers
        Handle target;  // entity to destroy, for delayed destruction
        std::string name;
        double due = 0;
        uint64_t frame = 0;
        std::function<void()> call;
        bool cancelled = false;
    };
    struct Post_ {
        double due = 0;
        uint64_t seq = 0;
        std::function<void()> call;
    };
    struct SceneDef {
        std::string name;
        SceneBuilder build;
        SceneCheck check;
    };
    // The components of one queried type (or a subclass of it), in creation order.
    using TypeTest = bool (*)(const Component*);
    struct TypeIndex {
        TypeTest matches = nullptr;
        std::vector<Handle> components;
    };

    uint32_t NextGeneration();
    void Register(Component& c);
    void AfterAttach(Component& c);
    void Awaken(Component& c);
    void AwakenPending();
    void ActivationChanged(Entity& e, bool wasActive);
    void NotifyEnable(Entity& e);
    void NotifyDisable(Entity& e, bool root);
    void DisableComponent(Component& c);
    void AdvanceScaledClock(double before, float realFrameTime);
    void SuspendedFrame();
    void StartPending();
    void FixedSteps();
    void Updates();
    void RunTimers();
    void RunRoutines(bool endOfFrame);
    bool RoutineReady(const RoutineSlot& s, bool endOfFrame) const;
    void RunPosts();
    void ApplyDestructions();
    void DestroyNow(Entity& e);
    void CollectSubtree(Entity& e, std::vector<Entity*>& out);
    void FreeEntity(Entity& e);
    void FreeComponent(Component& c);
    void PerformLoad(int index);
    // A load asked for during play: checked first, and undone when the build fails.
    void PerformRequestedLoad(int index);
    // The check's error, or empty.
    std::string CheckScene(int index);
    void CheckSceneWiring(const std::vector<Handle>& created);
    void CompactOrder();
    template <class T>
    const std::vector<Handle>& TypeList() const;
    const std::vector<Handle>& TypeList(std::type_index type, TypeTest matches) const;
    template <class F>
    void ForEachService(F&& f);

    WorldConfig config_;
    Clock clock_;
    std::vector<EntitySlot> entities_;
    std::vector<uint32_t> freeEntities_;
    std::vector<ComponentSlot> components_;
    std::vector<uint32_t> freeComponents_;
    std::vector<Handle> order_;          // components in creation order
    std::vector<Handle> frameOrder_;     // those with a frame call, in creation order
    std::vector<Handle> fixedOrder_;     // those with a fixed-step call, in creation order
    std::vector<Handle> rootOrder_;      // entities in creation order
    std::vector<Handle> pendingStart_;   // created, waiting for their start call
    std::vector<Handle> pendingAwaken_;  // built, waiting for their creation call
    std::vector<Handle> pendingDestroy_;
    std::vector<Handle> pendingComponentDestroy_;
    std::vector<RoutineSlot> routines_;
    std::vector<Timer> timers_;
    mutable std::mutex postMutex_;
    std::vector<Post_> posts_;
    uint64_t nextPostSeq_ = 1;
    uint64_t nextRoutineId_ = 1;
    uint64_t nextTimerId_ = 1;
    uint64_t nextSerial_ = 1;
    uint64_t structureVersion_ = 0;
    int building_ = 0;
    size_t liveEntities_ = 0;
    bool orderDirty_ = false;
    double accumulator_ = 0;
    std::vector<std::string> checkedTemplates_;
    // Query lists by queried type, built at the first query for the type and kept up to date as
    // components are added; `typeMembership_` caches, per exact component type, the lists it joins.
    mutable std::unordered_map<std::type_index, std::unique_ptr<TypeIndex>> typeIndex_;
    mutable std::unordered_map<std::type_index, std::vector<TypeIndex*>> typeMembership_;

    std::unordered_map<std::string, TemplateBuilder> templates_;
    std::vector<SceneDef> scenes_;
    std::string activeScene_;
    int activeSceneIndex_ = -1;
    std::optional<LoadRefusal> lastRefusal_;
    int pendingScene_ = -1;
    std::vector<std::string> sceneErrors_;
    bool quitRequested_ = false;
    bool suspended_ = false;
    Vec2 screenSize_{1920, 1080};

    std::vector<std::pair<std::type_index, std::unique_ptr<Service>>> services_;
    std::unique_ptr<Prefs> prefs_;
    std::unique_ptr<Random> random_;
};

// --- shorthand for game code
inline float DeltaTime() {
    return World::Get().Time().delta;
}
inline float UnscaledDeltaTime() {
    return World::Get().Time().unscaledDelta;
}
inline float TimeScale() {
    return World::Get().Time().timeScale;
}
inline void SetTimeScale(float scale) {
    World::Get().SetTimeScale(scale);
}
inline double GameTime() {
    return World::Get().Time().time;
}

// ---------------------------------------------------------------- definitions that need the world

template <class T>
T* Ref<T>::Get() const {
    if (id_.IsNull()) return nullptr;
    World* w = World::Current();
    if (!w) return nullptr;
    if constexpr (std::is_base_of_v<Entity, T>) {
        return w->Resolve(id_);
    } else {
        return static_cast<T*>(w->ResolveComponent(id_));
    }
}

template <class T, class... Args>
T& Entity::Add(Args&&... args) {
    static_assert(std::is_base_of_v<Component, T>, "only components can be added");
    auto made = std::make_unique<T>(std::forward<Args>(args)...);
    // Naming the member through T finds the nearest override, or Component's own empty call.
    made->hasFrame_ = !std::is_same_v<decltype(&T::OnFrame), void (Component::*)()>;
    made->hasFixedStep_ = !std::is_same_v<decltype(&T::OnFixedStep), void (Component::*)()>;
    auto& c = Attach(std::move(made));
    world_->AfterAttach(c);
    return static_cast<T&>(c);
}

template <class T>
const std::vector<Handle>& World::TypeList() const {
    return TypeList(std::type_index(typeid(T)),
                    [](const Component* c) { return dynamic_cast<const T*>(c) != nullptr; });
}

template <class T>
T* World::FindFirst(bool includeInactive) const {
    for (const Handle& h : TypeList<T>()) {
        Component* c = ResolveComponent(h);
        if (!c) continue;
        if (!includeInactive && !c->Owner().Active()) continue;
        if (auto* t = dynamic_cast<T*>(c)) return t;
    }
    return nullptr;
}

template <class T>
std::vector<T*> World::FindAll(bool includeInactive) const {
    std::vector<T*> out;
    for (const Handle& h : TypeList<T>()) {
        Component* c = ResolveComponent(h);
        if (!c) continue;
        if (!includeInactive && !c->Owner().Active()) continue;
        if (auto* t = dynamic_cast<T*>(c)) out.push_back(t);
    }
    return out;
}

template <class S>
S& World::Use() {
    if (auto* s = Find<S>()) return *s;
    auto service = std::make_unique<S>(*this);
    S& ref = *service;
    services_.emplace_back(std::type_index(typeid(S)), std::move(service));
    return ref;
}

template <class S>
S* World::Find() const {
    for (auto& [type, service] : services_)
        if (type == std::type_index(typeid(S))) return static_cast<S*>(service.get());
    return nullptr;
}

// Hooks may create services (World::Use), so walk by index over the list as it grows.
// A service that throws is logged like a component; the frame goes on.
template <class F>
void World::ForEachService(F&& f) {
    for (size_t i = 0; i < services_.size(); ++i) Guard(nullptr, [&] { f(*services_[i].second); });
}

template <class F>
void World::Guard(const Component* where, F&& call) {
    try {
        call();
    } catch (const TaskCancelled&) {
    } catch (const std::exception& error) {
        std::string who = where ? where->TypeName() + " on '" + where->Owner().Name() + "'" : "engine";
        Log::Exception(who + ": " + error.what());
    } catch (...) {
        Log::Exception("unknown exception");
    }
}

}  // namespace engine
