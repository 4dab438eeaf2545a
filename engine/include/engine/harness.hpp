#pragma once
// Drives a world headless, frame by frame, as a player would: tests, tools and the app's script
// runner use it. The setup callback registers the scenes (the engine knows no game); `Launch`
// creates a fresh world on the same data directory, as a player starting the game again.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/input.hpp"
#include "engine/log.hpp"
#include "engine/math.hpp"
#include "engine/prefs.hpp"
#include "engine/result.hpp"
#include "engine/world.hpp"

namespace engine {

struct HarnessOptions {
    std::string dataDir;  // empty: preferences in memory (lost on Launch)
    uint64_t seed = 0x5eed;
    float frameTime = 1.0f / 60.0f;
    Vec2 screen{1920, 1080};
    std::function<void(World&)> setup;  // registers scenes and templates
};

// A check that did not hold, or a command that could not be carried out.
struct HarnessFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A mistake in a script itself (an unknown command, a bad argument): the script-error exit code.
struct ScriptError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class Harness {
public:
    explicit Harness(HarnessOptions options);
    ~Harness();

    World& TheWorld() { return *world_; }
    const HarnessOptions& Options() const { return options_; }

    // --- the application
    void Launch();  // a new world on the same data directory
    // Runs after the setup on every later world (each Launch), so a script's settings outlive a launch.
    void OnWorldMade(std::function<void(World&)> hook) { worldHooks_.push_back(std::move(hook)); }
    void LoadScene(std::string_view name);
    void Pause();  // the application loses focus
    void Resume();
    void Quit();  // quit calls and the store's save; the world stays until Launch
    bool Quitted() const { return quitted_; }

    // --- time
    void Frames(int count);
    void Seconds(double seconds);  // frames until that much real frame time has passed
    // Frames until a log line since `Mark()` contains `fragment`; false after `timeout` seconds.
    bool UntilLog(std::string_view fragment, double timeout = 10);

    // --- pointer and keys (world points go through the main camera)
    Vec2 ScreenOf(Vec2 world) const;
    Vec2 WorldOf(std::string_view objectName) const;  // throws HarnessFailure when absent
    void PointerTo(Vec2 world);
    void PointerToScreen(Vec2 screen);
    void Press();
    void Release();
    void Drag(Vec2 fromWorld, Vec2 toWorld, double seconds = 0.25);
    void Tap(std::string_view objectName);    // press and release on the object's position
    void Click(std::string_view buttonName);  // press and release on the button's screen rectangle
    // Press and release on the link `id` of the label, or (no id) on a point of it outside every link.
    void ClickLink(std::string_view labelName, const std::optional<std::string>& id);
    void Key(engine::Key key);
    void Type(std::string_view inputName, std::string_view text);

    // --- reading
    // Names may be paths "PARENT/CHILD": the first object so named whose child of that name exists.
    Entity* Find(std::string_view name) const;     // first active object of that name
    Entity* FindAny(std::string_view name) const;  // first object of that name, active or not
    std::string Text(std::string_view name) const;
    // What the label (or text input) draws: rich text without its tags, plain text as it is.
    std::string Shown(std::string_view name) const;
    bool Active(std::string_view name) const;
    bool Interactable(std::string_view name) const;
    int SortingOrder(std::string_view name) const;  // of the sprite on the first object of that name
    // Why the UI element NAME is not what a player sees and presses at its centre (nothing when it is):
    // the element drawn last there is NAME or one of its descendants, and a tap there goes to NAME or a
    // descendant unless NAME takes no taps itself.
    std::optional<std::string> NotTopmost(std::string_view name) const;
    int Count(std::string_view name) const;  // active objects of that name
    Prefs& Preferences() { return world_->Preferences(); }
    std::string PrefText(std::string_view key) const;  // the stored value as text; nullopt-like "" if absent

    // --- the log
    MemorySink& LogSink() { return *sink_; }
    void Mark();
    // The last link the device opened since `Mark()`.
    std::optional<std::string> LastOpenedUrl() const;
    size_t MarkIndex() const { return mark_; }
    bool LogHas(std::string_view text) const { return sink_->Has(text, mark_); }
    bool LogContains(std::string_view fragment) const { return sink_->Contains(fragment, mark_); }

    // --- dumps for people reading a failing run
    std::string DumpPrefs() const;
    std::string DumpScene() const;
    std::string DumpLog() const;

private:
    void MakeWorld();
    Input& In();

    HarnessOptions options_;
    std::unique_ptr<World> world_;
    std::shared_ptr<MemorySink> sink_;
    size_t mark_ = 0;
    bool quitted_ = false;
    bool ownsDir_ = false;
    Vec2 pointer_;  // the screen point last moved to
    size_t urlMark_ = 0;
    std::vector<std::function<void(World&)>> worldHooks_;
};

// A family of script commands that a layer adds under its first word (say "ads"): each script run makes
// its own handler at the family's first use, so the settings it keeps hold for the whole script.
class ScriptCommands {
public:
    virtual ~ScriptCommands() = default;
    // Carries out the words after the family's name; throws ScriptError for a bad argument and
    // HarnessFailure for a check that did not hold.
    virtual void Run(Harness& harness, const std::vector<std::string>& args) = 0;
};
using ScriptFamilyMaker = std::function<std::unique_ptr<ScriptCommands>(Harness&)>;
// Adds the family `name`, or replaces the one of that name.
void AddScriptFamily(const std::string& name, ScriptFamilyMaker make);

// Runs a script of harness commands (see docs/scripts.md). Returns 0 when every expectation held,
// 1 when one failed, 2 on a script error; `report` gets the messages (with the script line).
int RunScript(const std::string& scriptText, const std::string& scriptName, HarnessOptions options,
              std::string& report);

// The largest script file read; scripts are short, and a device or a huge file must not eat memory.
inline constexpr std::uintmax_t kMaxScriptBytes = 1u << 20;
// The text of a script file: a regular file of at most kMaxScriptBytes, else the reason it is refused.
Result<std::string> ReadScriptFile(const std::filesystem::path& file);

}  // namespace engine
