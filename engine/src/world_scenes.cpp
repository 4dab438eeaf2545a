/*
 * Builds entities from named templates and swaps whole scenes, checking the wiring of new
 * components before waking them. Instantiate and PerformLoad both raise `building_` around a
 * builder and note the length of `pendingAwaken_` first, so the handles past that point are the
 * ones the builder added. LoadScene just stores an index in `pendingScene_`; PerformRequestedLoad
 * carries a request out and can return to the previous scene, while LoadSceneNow loads at once and
 * throws on refusal. Errors gathered in `sceneErrors_` decide whether a requested load counts as
 * failed.
 */
#include "engine/world.hpp"

#include <algorithm>

namespace engine {

// ---------------------------------------------------------------- wiring checks

void WiringCheck::Need(bool present, std::string_view field, std::string_view what) {
    // A failed need adds a message and does not throw, so one pass can report several fields of a
    // component.
    if (present) return;
    errors_.push_back("scene '" + scene_ + "', object '" + entity_ + "': field '" + std::string(field) +
                      "' " + std::string(what));
}

// ---------------------------------------------------------------- world: templates and scenes

void World::AddTemplate(std::string name, TemplateBuilder build) {
    templates_[std::move(name)] = std::move(build);
}

bool World::HasTemplate(std::string_view name) const {
    return templates_.count(std::string(name)) > 0;
}

Entity& World::Instantiate(std::string_view name, Entity* parent) {
    Entity& e =
        Instantiate(name, parent ? parent->Position() : Vec3{}, parent ? parent->Rotation() : 0, parent);
    return e;
}

Entity& World::Instantiate(std::string_view name, Vec3 position, float rotation, Entity* parent) {
    auto it = templates_.find(std::string(name));
    if (it == templates_.end()) throw SceneError("template '" + std::string(name) + "' does not exist");
    // A depth count, because builders may instantiate further templates: inside a scene build it
    // goes 1, 2 and back to 1, and only a return to 0 lets components awaken.
    ++building_;
    Entity& root = Create(std::string(name));
    size_t firstNew = pendingAwaken_.size();
    try {
        it->second(*this, root);
    } catch (...) {
        // Without this step a throwing builder would leave the count above 0, and later calls
        // would never reach AwakenPending.
        --building_;
        Destroy(&root);
        throw;
    }
    root.SetName(std::string(name) + "(Clone)");
    if (parent) root.SetParent(parent, false);
    // Set after parenting, so the values passed in are the last ones written.
    root.SetPosition(position);
    root.SetRotation(rotation);
    --building_;
    // Check the template's wiring once per template name.
    if (std::find(checkedTemplates_.begin(), checkedTemplates_.end(), name) == checkedTemplates_.end()) {
        checkedTemplates_.push_back(std::string(name));
        std::vector<Handle> created(pendingAwaken_.begin() + long(firstNew), pendingAwaken_.end());
        CheckSceneWiring(created);
    }
    if (building_ == 0) AwakenPending();
    return root;
}

// The returned index is the place in `scenes_`, 0 for the first. Duplicate names are accepted, and
// SceneIndex finds the earliest.
int World::AddScene(std::string name, SceneBuilder build, SceneCheck check) {
    scenes_.push_back({std::move(name), std::move(build), std::move(check)});
    return int(scenes_.size()) - 1;
}

std::string World::SceneName(int index) const {
    return index >= 0 && index < int(scenes_.size()) ? scenes_[index].name : std::string();
}

int World::SceneIndex(std::string_view name) const {
    for (size_t i = 0; i < scenes_.size(); ++i)
        if (scenes_[i].name == name) return int(i);
    return -1;
}

void World::LoadScene(std::string_view name) {
    int index = SceneIndex(name);
    if (index < 0) {
        Log::Error("scene '" + std::string(name) + "' is not in the build list; nothing loaded");
        return;
    }
    // A later request replaces this one; an unknown name leaves an earlier request standing.
    pendingScene_ = index;
}

void World::LoadScene(int index) {
    if (index < 0 || index >= int(scenes_.size())) {
        Log::Error("scene index " + std::to_string(index) + " is not in the build list; nothing loaded");
        return;
    }
    pendingScene_ = index;
}

void World::LoadSceneNow(std::string_view name) {
    int index = SceneIndex(name);
    if (index < 0) throw SceneError("scene '" + std::string(name) + "' is not in the build list");
    // Checked before anything is destroyed, so a refusal leaves the current scene as it was.
    std::string refused = CheckScene(index);
    if (!refused.empty()) throw SceneError("scene '" + std::string(name) + "': " + refused);
    PerformLoad(index);
}

// An empty result means the scene may load. The index must already be valid.
std::string World::CheckScene(int index) {
    const SceneCheck& check = scenes_[index].check;
    if (!check) return "";
    try {
        check(*this);
    } catch (const std::exception& error) {
        return error.what();
    }
    return "";
}

void World::PerformRequestedLoad(int index) {
    // Cleared before the check, so a refused scene is not requested again by itself.
    pendingScene_ = -1;
    const std::string name = scenes_[index].name;
    if (std::string refused = CheckScene(index); !refused.empty()) {
        Log::Error("scene '" + name + "' was not loaded, '" + activeScene_ + "' stays: " + refused);
        lastRefusal_ = LoadRefusal{name, refused, clock_.unscaledTime};
        return;
    }
    const int previous = activeSceneIndex_;
    PerformLoad(index);
    // A first load has nothing to go back to, and reloading the same scene would repeat the failed
    // build; in both cases the new scene stays, errors included.
    if (sceneErrors_.empty() || previous < 0 || previous == index) return;
    // Half a scene cannot be played: take it down and build the one it replaced again.
    const std::string error = sceneErrors_.front();
    Log::Error("scene '" + name + "' could not be built; back to '" + scenes_[previous].name + "'");
    // This clears `sceneErrors_`, which is why the first error was copied beforehand.
    PerformLoad(previous);
    lastRefusal_ = LoadRefusal{name, error, clock_.unscaledTime};
}

void World::PerformLoad(int index) {
    // Cleared before the builder runs, so a LoadScene call made while building survives as the
    // next request.
    pendingScene_ = -1;
    for (Entity* root : Roots())
        if (!root->kept_) Destroy(root);
    ApplyDestructions();
    CompactOrder();
    activeScene_ = scenes_[index].name;
    activeSceneIndex_ = index;
    sceneErrors_.clear();
    size_t firstNew = pendingAwaken_.size();
    ++building_;
    try {
        scenes_[index].build(*this);
    } catch (const std::exception& error) {
        // The load goes on after a throw: whatever was built is still checked and awakened, and
        // the services are told.
        sceneErrors_.push_back("scene '" + activeScene_ + "': " + error.what());
        Log::Error(sceneErrors_.back());
    }
    --building_;
    std::vector<Handle> created(pendingAwaken_.begin() + long(firstNew), pendingAwaken_.end());
    CheckSceneWiring(created);
    AwakenPending();
    ForEachService([&](Service& s) { s.SceneLoaded(); });
}

void World::CheckSceneWiring(const std::vector<Handle>& created) {
    for (auto h : created) {
        Component* c = ResolveComponent(h);
        // A builder may have destroyed a component it created, so a handle need not resolve.
        if (!c) continue;
        WiringCheck check(activeScene_, c->Owner().Name());
        c->CheckWiring(check);
        for (auto& error : check.Errors()) {
            sceneErrors_.push_back(error);
            Log::Error(error);
        }
    }
}

}  // namespace engine
