#pragma once
// The world: entities with components, scenes and templates, time, sequences, scheduled calls and
// the frame loop. One world exists at a time. Components reach it through `TheWorld()`; `World::Current()`
// is for engine glue with no world at hand. See docs/architecture.md for the frame contract.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "engine/handle.hpp"
#include "engine/log.hpp"
#include "engine/math.hpp"
#include "engine/routine.hpp"
#include "engine/task.hpp"

namespace engine {

class World;
class Entity;
class Component;
class Prefs;
class Random;
class Collider;

// Using a reference whose object is gone. The frame loop logs it and goes on with the next call.
struct MissingObject : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A scene that could not be built, naming the scene, the object and the field.
struct SceneError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Collects missing required wiring while a scene is checked.
class WiringCheck {
public:
    WiringCheck(std::string scene, std::string entity)
        : scene_(std::move(scene)), entity_(std::move(entity)) {}
    // Records an error unless `present`.
    void Need(bool present, std::string_view field, std::string_view what = "is not set");
    template <class R>
    void NeedRef(const R& ref, std::string_view field) {
        Need(bool(ref), field);
    }
    const std::vector<std::string>& Errors() const { return errors_; }

private:
    std::string scene_, entity_;
    std::vector<std::string> errors_;
};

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

class Component {
public:
    Component() = default;
    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;
    virtual ~Component() = default;

    Entity& Owner() const { return *owner_; }
    Handle Id() const { return id_; }
    World& TheWorld() const;

    bool Enabled() const { return enabled_; }
    void SetEnabled(bool on);
    // Enabled, on an object active in the hierarchy, and not yet destroyed.
    bool IsLive() const;
    bool Started() const { return started_; }
    bool Created() const { return created_; }
    bool PendingDestroy() const { return pendingDestroy_; }

    // Sequences owned by this component; they end when its object is destroyed or deactivated.
    RoutineId StartRoutine(Routine routine, StartMode mode = StartMode::Deferred);
    void StopRoutine(RoutineId id);
    void StopAllRoutines();
    bool RoutineRunning(RoutineId id) const;

    // A call by name after `delay` seconds of scaled time; ends with the object.
    void Schedule(std::string name, float delay, std::function<void()> call);
    void CancelScheduled(std::string_view name);
    bool IsScheduled(std::string_view name) const;

    // Lifecycle calls (see the frame contract).
    virtual void OnCreate() {}
    virtual void OnEnable() {}
    virtual void OnStart() {}
    virtual void OnFrame() {}
    virtual void OnFixedStep() {}
    virtual void OnDisable() {}
    virtual void OnDestroy() {}
    virtual void OnPause(bool /*paused*/) {}
    virtual void OnQuit() {}
    // Trigger contacts, delivered to every component of both objects (see physics.hpp).
    virtual void OnTriggerEnter(Collider& /*other*/) {}
    virtual void OnTriggerStay(Collider& /*other*/) {}
    virtual void OnTriggerExit(Collider& /*other*/) {}
    // Required wiring, checked when the scene or template is built.
    virtual void CheckWiring(WiringCheck&) const {}
    // The type's name for logs and errors.
    std::string TypeName() const;

private:
    friend class World;
    friend class Entity;
    Entity* owner_ = nullptr;
    Handle id_;
    bool enabled_ = true;
    bool created_ = false;
    bool enableNotified_ = false;
    bool started_ = false;
    bool pendingDestroy_ = false;
    // Whether the type has its own frame or fixed-step call: the passes skip those that have none.
    bool hasFrame_ = true;
    bool hasFixedStep_ = true;
    uint64_t serial_ = 0;  // creation order
};

class Entity {
public:
    Entity(const Entity&) = delete;
    Entity& operator=(const Entity&) = delete;

    Handle Id() const { return id_; }
    World& TheWorld() const { return *world_; }

    const std::string& Name() const { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }
    const std::string& Tag() const { return tag_; }
    void SetTag(std::string tag) { tag_ = std::move(tag); }
    int Layer() const { return layer_; }
    void SetLayer(int layer);

    bool ActiveSelf() const { return activeSelf_; }
    bool Active() const { return activeInHierarchy_; }  // active in the hierarchy
    void SetActive(bool on);
    bool PendingDestroy() const { return pendingDestroy_; }
    // Survives scene loads (only roots can be kept).
    void KeepAcrossLoads();
    bool KeptAcrossLoads() const { return kept_; }

    // Hierarchy.
    Entity* Parent() const;
    void SetParent(Entity* parent, bool keepWorldPose = true);
    std::vector<Entity*> Children() const;
    size_t ChildCount() const { return children_.size(); }
    Entity* Child(std::string_view name) const;  // direct child by name, active or not
    Entity* ChildAt(size_t i) const;

    // Transform. Rotation is about z in degrees.
    Vec3 LocalPosition() const { return localPosition_; }
    void SetLocalPosition(Vec3 p) {
        localPosition_ = p;
        ++poseChanges_;
    }
    float LocalRotation() const { return localRotation_; }
    void SetLocalRotation(float degrees) {
        localRotation_ = degrees;
        ++poseChanges_;
    }
    Vec3 LocalScale() const { return localScale_; }
    void SetLocalScale(Vec3 s) {
        localScale_ = s;
        ++poseChanges_;
    }
    Vec3 Position() const;
    void SetPosition(Vec3 world);
    float Rotation() const;
    void SetRotation(float degrees);
    Quat RotationQuat() const { return Quat::FromZ(Rotation()); }
    void SetRotationQuat(Quat q) { SetRotation(q.ZDegrees()); }
    Vec3 LossyScale() const;
    Vec2 TransformPoint(Vec2 local) const;         // local point to world
    Vec2 InverseTransformPoint(Vec2 world) const;  // world point to local
    // Grows with every transform write on the object or an ancestor; while the world's StructureVersion
    // stays, an unchanged value means an unchanged world pose, found without working the pose out.
    uint64_t PoseVersion() const;

    // Components.
    template <class T, class... Args>
    T& Add(Args&&... args);
    template <class T>
    T* Get() const {
        for (auto& c : components_)
            if (auto* t = dynamic_cast<T*>(c.get())) return t;
        return nullptr;
    }
    template <class T>
    T* GetInChildren(bool includeInactive = false) const;
    template <class T>
    T* GetInParents() const;
    const std::vector<std::unique_ptr<Component>>& Components() const { return components_; }

    // Sorting and drawing hints shared by renderers.
    uint64_t Serial() const { return serial_; }

private:
    friend class World;
    friend class Component;
    explicit Entity(World& world) : world_(&world) {}
    Component& Attach(std::unique_ptr<Component> c);
    // Brings the cached active-in-hierarchy flag of this object and its subtree up to date.
    void RefreshActive();

    World* world_;
    Handle id_;
    std::string name_;
    std::string tag_ = "Untagged";
    int layer_ = 0;
    bool activeSelf_ = true;
    bool activeInHierarchy_ = true;
    bool pendingDestroy_ = false;
    bool kept_ = false;
    Handle parent_;
    std::vector<Handle> children_;
    Vec3 localPosition_;
    float localRotation_ = 0;
    Vec3 localScale_{1, 1, 1};
    uint64_t poseChanges_ = 0;
    std::vector<std::unique_ptr<Component>> components_;
    uint64_t serial_ = 0;
};

// A weak reference to an entity or component: tests as missing once the object's destruction has
// taken effect (end of frame). Using a missing reference through -> throws MissingObject.
template <class T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* object) : id_(object ? object->Id() : Handle{}) {}
    Ref(T& object) : id_(object.Id()) {}
    template <class U>
    requires(std::is_base_of_v<T, U> && !std::is_same_v<T, U>) Ref(const Ref<U>& other) : id_(other.Id()) {}

    T* Get() const;
    T* operator->() const {
        T* p = Get();
        if (!p) throw MissingObject("a reference to a destroyed or missing object was used");
        return p;
    }
    T& operator*() const { return *operator->(); }
    explicit operator bool() const { return Get() != nullptr; }
    bool operator==(const Ref& o) const { return id_ == o.id_; }
    bool operator==(std::nullptr_t) const { return Get() == nullptr; }
    Handle Id() const { return id_; }
    void Reset() { id_ = {}; }

private:
    Handle id_;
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

// ---------------------------------------------------------------- template definitions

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
T* Entity::GetInChildren(bool includeInactive) const {
    if (!includeInactive && !Active()) return nullptr;
    if (auto* t = Get<T>()) return t;
    for (auto* child : Children())
        if (auto* t = child->template GetInChildren<T>(includeInactive)) return t;
    return nullptr;
}

template <class T>
T* Entity::GetInParents() const {
    for (const Entity* e = this; e; e = e->Parent())
        if (auto* t = e->template Get<T>()) return t;
    return nullptr;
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
