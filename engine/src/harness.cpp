/*
 * Drives a headless World from test code: it builds the world, feeds pointer and key input,
 * advances time in fixed frames, and reads back what the scene, log and preferences contain. Input
 * helpers feed an event into Input and then run a frame through Frames, so their effect can be
 * inspected as soon as they return. Objects are looked up by name or by a path such as "A/B/C",
 * and a failed lookup usually surfaces as HarnessFailure. The log sink and data directory belong
 * to the harness and outlive each world, so Launch can replace the world while both remain. Mark
 * sets the point from which UntilLog and LastOpenedUrl look.
 */
#include "engine/harness.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <random>
#include <sstream>

#include "engine/device.hpp"
#include "engine/format.hpp"
#include "engine/rich_text.hpp"
#include "engine/sprite.hpp"
#include "engine/ui.hpp"

namespace engine {

namespace {

std::string MakeTempDir() {
    auto base = std::filesystem::temp_directory_path();
    std::random_device rd;
    for (int i = 0; i < 100; ++i) {
        auto dir = base / ("checkout-shift-harness-" + std::to_string(rd()));
        std::error_code ec;
        // create_directory returns false both on an error and when the directory already exists.
        // Either way another random name is tried, so the returned directory is always newly made.
        if (std::filesystem::create_directory(dir, ec)) return dir.string();
    }
    throw HarnessFailure("cannot create a temporary data directory");
}

}  // namespace

Harness::Harness(HarnessOptions options)
    : options_(std::move(options)), sink_(std::make_shared<MemorySink>()) {
    if (options_.dataDir.empty()) {
        options_.dataDir = MakeTempDir();
        // Remembers that the directory was made here; one passed in by the caller is never
        // deleted.
        ownsDir_ = true;
    }
    // Added before the world is built, so messages logged during setup are captured too.
    Log::AddSink(sink_);
    MakeWorld();
}

Harness::~Harness() {
    // The world goes first, while the sink and the data directory still exist, in case its
    // teardown logs or touches files.
    world_.reset();
    Log::RemoveSink(sink_);
    if (ownsDir_) {
        // The error-code overload keeps a failed delete from throwing out of the destructor.
        std::error_code ec;
        std::filesystem::remove_all(options_.dataDir, ec);
    }
}

void Harness::MakeWorld() {
    // Destroys the old world before building the next, so two worlds never share the data
    // directory at the same time.
    world_.reset();
    WorldConfig config;
    config.dataDir = options_.dataDir;
    config.seed = options_.seed;
    config.headless = true;
    world_ = std::make_unique<World>(config);
    world_->SetScreenSize(options_.screen);
    // Input and Ui are in place before the caller's setup runs, and the hooks come after setup.
    // The hooks are kept and run again for each new world.
    world_->Use<Input>();
    world_->Use<Ui>();
    if (options_.setup) options_.setup(*world_);
    for (auto& hook : worldHooks_) hook(*world_);
    quitted_ = false;
    // The URL count belonged to the old world's Device. The log mark is left alone because the
    // sink carries on.
    urlMark_ = 0;
}

void Harness::Mark() {
    mark_ = sink_->Size();
    Device* device = world_->Find<Device>();
    // A world without a Device has opened no URLs, so the mark is zero.
    urlMark_ = device ? device->OpenedUrls().size() : 0;
}

std::optional<std::string> Harness::LastOpenedUrl() const {
    Device* device = world_->Find<Device>();
    // Only URLs opened after the last Mark, or since the world was made, count. Older ones give
    // nullopt.
    if (!device || device->OpenedUrls().size() <= urlMark_) return std::nullopt;
    return device->OpenedUrls().back();
}

Input& Harness::In() {
    return world_->Use<Input>();
}

// Starts again with a new world on the same options, including the data directory and the seed.
// This also lifts the block that Quit puts on Frames.
void Harness::Launch() {
    MakeWorld();
}

void Harness::LoadScene(std::string_view name) {
    try {
        // Exceptions are rethrown as HarnessFailure, so a test has one failure type to deal with.
        // Errors the world collected without throwing are checked separately, and the first one is
        // reported.
        world_->LoadSceneNow(name);
    } catch (const std::exception& e) {
        throw HarnessFailure(e.what());
    }
    if (!world_->SceneErrors().empty())
        throw HarnessFailure("scene '" + std::string(name) +
                             "' has errors: " + world_->SceneErrors().front());
}

void Harness::Pause() {
    world_->Pause(true);
}
void Harness::Resume() {
    world_->Pause(false);
}

void Harness::Quit() {
    world_->Quit();
    // From here on Frames throws until Launch makes a new world.
    quitted_ = true;
}

// The input and waiting helpers advance time through here, so the quit check covers them as well.
// Each frame lasts exactly options_.frameTime, independent of real time.
void Harness::Frames(int count) {
    if (quitted_) throw HarnessFailure("the application has quit; launch it again first");
    for (int i = 0; i < count; ++i) world_->RunFrame(options_.frameTime);
}

void Harness::Seconds(double seconds) {
    // Rounds up to whole frames. The small slack absorbs division error, so a quotient of
    // 60.0000000001 gives 60 frames and not 61. Negative times give none.
    int frames = int(std::ceil(seconds / options_.frameTime - 1e-6));
    Frames(std::max(frames, 0));
}

bool Harness::UntilLog(std::string_view fragment, double timeout) {
    double waited = 0;
    // The log is checked before the first frame, so a message already written since Mark succeeds
    // at once, and a timeout of 0 is a single check. It is also checked once more after the last
    // frame.
    while (!sink_->Contains(fragment, mark_)) {
        if (waited >= timeout) return false;
        Frames(1);
        waited += options_.frameTime;
    }
    return true;
}

Vec2 Harness::ScreenOf(Vec2 world) const {
    // Without a main camera the world coordinates pass through unchanged.
    if (Camera* cam = Camera::Main(*world_)) return cam->WorldToScreen(world);
    return world;
}

namespace {

// The object at the end of "A/B/C" from `start` named A, or null.
Entity* FollowPath(Entity* start, std::string_view rest) {
    Entity* e = start;
    // Each round takes one name off the front of the path. A missing child makes `e` null, which
    // ends the loop and becomes the result.
    while (e && !rest.empty()) {
        size_t slash = rest.find('/');
        e = e->Child(rest.substr(0, slash));
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    }
    return e;
}

}  // namespace

Entity* Harness::Find(std::string_view name) const {
    size_t slash = name.find('/');
    if (slash == std::string_view::npos) return world_->FindByName(name);
    // The first name may belong to an object at any depth, and several may share it. The search
    // therefore goes on until one of them leads to an active object.
    for (Entity* e : world_->AllEntities()) {
        if (e->Name() != name.substr(0, slash)) continue;
        Entity* found = FollowPath(e, name.substr(slash + 1));
        if (found && found->Active()) return found;
    }
    return nullptr;
}

// Like Find, but inactive objects count as well, which queries such as Active need. Without a
// slash, substr(0, npos) compares the whole name.
Entity* Harness::FindAny(std::string_view name) const {
    size_t slash = name.find('/');
    for (Entity* e : world_->AllEntities()) {
        if (e->Name() != name.substr(0, slash)) continue;
        if (slash == std::string_view::npos) return e;
        if (Entity* found = FollowPath(e, name.substr(slash + 1))) return found;
    }
    return nullptr;
}

Vec2 Harness::WorldOf(std::string_view objectName) const {
    Entity* e = Find(objectName);
    if (!e) throw HarnessFailure("no active object named '" + std::string(objectName) + "'");
    return e->Position().Xy();
}

void Harness::PointerTo(Vec2 world) {
    PointerToScreen(ScreenOf(world));
}
void Harness::PointerToScreen(Vec2 screen) {
    // Kept so that Press and Release act at this point.
    pointer_ = screen;
    In().FeedPointerMove(screen);
}

// Press and release where the pointer was last moved, even before a frame has latched the move.
void Harness::Press() {
    In().FeedPointerDown(pointer_);
    // The frame between press and release lets the world see the button held down; Release then
    // runs a frame of its own.
    Frames(1);
}

void Harness::Release() {
    In().FeedPointerUp(pointer_);
    Frames(1);
}

void Harness::Drag(Vec2 fromWorld, Vec2 toWorld, double seconds) {
    // Both ends are converted once at the start, so a camera that moves during the drag does not
    // bend the path.
    Vec2 a = ScreenOf(fromWorld), b = ScreenOf(toWorld);
    pointer_ = b;
    In().FeedPointerMove(a);
    In().FeedPointerDown(a);
    Frames(1);
    // At least one move step, even for zero seconds. One second at a frame time of 0.25 gives four
    // moves, to 1/4, 1/2, 3/4 and the end. The press and the release add a frame each.
    int steps = std::max(1, int(std::ceil(seconds / options_.frameTime)));
    for (int i = 1; i <= steps; ++i) {
        In().FeedPointerMove(Lerp(a, b, float(i) / float(steps)));
        Frames(1);
    }
    In().FeedPointerUp(b);
    Frames(1);
}

void Harness::Tap(std::string_view objectName) {
    // Aims at the object's position, in contrast to Click, which uses the centre of a UI
    // rectangle.
    Vec2 p = ScreenOf(WorldOf(objectName));
    PointerToScreen(p);
    Press();
    Release();
}

void Harness::Click(std::string_view buttonName) {
    Entity* e = Find(buttonName);
    if (!e) throw HarnessFailure("no active object named '" + std::string(buttonName) + "'");
    auto* rect = e->Get<UiRect>();
    if (!rect) throw HarnessFailure("'" + std::string(buttonName) + "' is not a UI element");
    auto r = rect->ScreenRect();
    // The pointer goes to the middle of the rectangle, whatever may cover it there. NotTopmost can
    // be used to check that.
    Vec2 centre{r.x + r.w * 0.5f, r.y + r.h * 0.5f};
    PointerToScreen(centre);
    Press();
    Release();
}

// With an id, clicks the centre of the first rectangle carrying that link id. Without one, clicks
// text that belongs to no link, to test that such a click does not trigger a link.
void Harness::ClickLink(std::string_view labelName, const std::optional<std::string>& id) {
    Entity* e = Find(labelName);
    auto* label = e ? e->Get<Label>() : nullptr;
    if (!label) throw HarnessFailure("no active label named '" + std::string(labelName) + "'");
    const TextLayout& layout = label->Layout();
    std::optional<Vec2> point;
    if (id) {
        for (const LinkRect& link : layout.links)
            if (link.id == *id) {
                point = Vec2{link.rect.x + link.rect.w * 0.5f, link.rect.y + link.rect.h * 0.5f};
                break;
            }
        if (!point) throw HarnessFailure("'" + std::string(labelName) + "' has no link '" + *id + "'");
    } else {
        // The middle of the first run of plain text.
        for (const TextLine& line : layout.lines) {
            for (const PlacedRun& run : line.runs) {
                Vec2 p{run.rect.x + run.rect.w * 0.5f, run.rect.y + run.rect.h * 0.5f};
                // A run that is no link itself may still have its centre inside a link's area, so
                // LinkAt is asked as well. Runs without width have nothing to hit.
                if (!run.link && run.rect.w > 0 && !label->LinkAt(p)) {
                    point = p;
                    break;
                }
            }
            // The inner break only leaves the current line; this one ends the search.
            if (point) break;
        }
        if (!point) throw HarnessFailure("'" + std::string(labelName) + "' has no text outside its links");
    }
    PointerToScreen(*point);
    Press();
    Release();
}

void Harness::Key(engine::Key key) {
    In().FeedKey(key);
    Frames(1);
}

void Harness::Type(std::string_view inputName, std::string_view text) {
    Entity* e = Find(inputName);
    if (!e || !e->Get<TextInput>())
        throw HarnessFailure("no active text input named '" + std::string(inputName) + "'");
    // The click comes first so that the field can take focus before text arrives. Text and Enter
    // are fed in separate frames, so the text is handled before it is submitted.
    Click(inputName);
    In().FeedText(std::string(text));
    Frames(1);
    In().FeedKey(engine::Key::Enter);
    Frames(1);
}

std::string Harness::Text(std::string_view name) const {
    Entity* e = Find(name);
    if (!e) throw HarnessFailure("no active object named '" + std::string(name) + "'");
    // The object's own label wins, then its input field, then a label below it. The last case lets
    // a button be asked for its caption by the button's name.
    if (auto* label = e->Get<Label>()) return label->Text();
    if (auto* input = e->Get<TextInput>()) return input->text;
    if (auto* label = e->GetInChildren<Label>()) return label->Text();
    throw HarnessFailure("'" + std::string(name) + "' has no text");
}

std::string Harness::Shown(std::string_view name) const {
    Entity* e = Find(name);
    if (!e) throw HarnessFailure("no active object named '" + std::string(name) + "'");
    Label* label = e->Get<Label>();
    // A child label is used only if the object is not a text input itself; otherwise the child's
    // text would hide what was typed.
    if (!label && !e->Get<TextInput>()) label = e->GetInChildren<Label>();
    // Markup is removed only where the label interprets it. With rich text off, the tags are part
    // of what is displayed.
    if (label) return label->richText ? StripRichText(label->Text()) : label->Text();
    if (auto* input = e->Get<TextInput>()) return input->text;
    throw HarnessFailure("'" + std::string(name) + "' has no text");
}

bool Harness::Active(std::string_view name) const {
    // Uses FindAny because Find skips inactive objects. An inactive object gives false, a missing
    // one throws.
    Entity* e = FindAny(name);
    if (!e) throw HarnessFailure("no object named '" + std::string(name) + "'");
    return e->Active();
}

bool Harness::Interactable(std::string_view name) const {
    Entity* e = FindAny(name);
    if (!e) throw HarnessFailure("no object named '" + std::string(name) + "'");
    auto* button = e->Get<Button>();
    if (!button) throw HarnessFailure("'" + std::string(name) + "' is not a button");
    return button->Interactable();
}

namespace {

bool WithinTree(const Entity* e, const Entity& root) {
    // The root counts as part of its own tree. A null start, as from a handle that resolves to
    // nothing, gives false.
    for (; e; e = e->Parent())
        if (e == &root) return true;
    return false;
}

std::string NameOf(const World& world, Handle id) {
    const Entity* e = world.Resolve(id);
    return e ? "'" + e->Name() + "'" : std::string("nothing");
}

}  // namespace

// Returns nullopt when the element is on top at its centre, otherwise a sentence naming what is
// there instead. Drawing and tapping are checked separately because they can have different
// winners.
std::optional<std::string> Harness::NotTopmost(std::string_view name) const {
    Entity* e = Find(name);
    if (!e) throw HarnessFailure("no active object named '" + std::string(name) + "'");
    if (!CanvasOf(*e) || !e->Get<UiRect>())
        throw HarnessFailure("'" + std::string(name) + "' is not a UI element");
    Ui* ui = world_->Find<Ui>();
    if (!ui) throw HarnessFailure("the world has no UI");
    const Vec2 centre = ScreenRectOf(*e).Center();
    const Handle drawn = ui->DrawnTopAt(centre);
    // Descendants count as the element, so a button's own caption over its centre is no
    // obstruction.
    if (!WithinTree(world_->Resolve(drawn), *e))
        return NameOf(*world_, drawn) + " is drawn over the centre of '" + std::string(name) + "'";
    // What takes no taps (a label) lets them go to what lies below it.
    if (!TakesTaps(*e)) return std::nullopt;
    const Handle picked = ui->PickAt(centre);
    if (!WithinTree(world_->Resolve(picked), *e))
        return "a tap on the centre of '" + std::string(name) + "' goes to " + NameOf(*world_, picked);
    return std::nullopt;
}

int Harness::SortingOrder(std::string_view name) const {
    Entity* e = FindAny(name);
    if (!e) throw HarnessFailure("no object named '" + std::string(name) + "'");
    auto* sprite = e->Get<SpriteRenderer>();
    if (!sprite) throw HarnessFailure("'" + std::string(name) + "' has no sprite");
    return sprite->sortingOrder;
}

int Harness::Count(std::string_view name) const {
    int n = 0;
    for (Entity* e : world_->AllEntities())
        if (e->Name() == name && e->Active() && !e->PendingDestroy()) ++n;
    return n;
}

std::string Harness::PrefText(std::string_view key) const {
    Prefs& p = world_->Preferences();
    switch (p.Type(key)) {
        case PrefType::Int:
            return ToText(p.GetInt(key));
        case PrefType::Float:
            return ToText(p.GetFloat(key));
        case PrefType::String:
            return p.GetString(key);
        case PrefType::None:
            break;
    }
    // A key that is not stored gives empty text, the same as a stored empty string.
    return {};
}

std::string Harness::DumpPrefs() const {
    std::ostringstream out;
    for (const PrefEntry& e : world_->Preferences().Entries()) {
        out << e.key << " = ";
        // The type is printed too, because ToText writes the float 1 as "1", just like the int.
        if (auto* i = std::get_if<int>(&e.value))
            out << "int " << *i;
        else if (auto* f = std::get_if<float>(&e.value))
            out << "float " << ToText(*f);
        else if (auto* s = std::get_if<std::string>(&e.value))
            out << "string \"" << *s << "\"";
        out << '\n';
    }
    return out.str();
}

namespace {

void DumpEntity(const Entity& e, int depth, std::ostringstream& out) {
    // Marks only objects switched off themselves; one that is off merely because of its parent
    // carries no mark of its own.
    out << std::string(size_t(depth) * 2, ' ') << e.Name() << (e.ActiveSelf() ? "" : " (inactive)");
    Vec3 p = e.Position();
    out << " @ " << ToText(p.x) << ", " << ToText(p.y);
    if (auto* label = e.Get<Label>()) out << " text=\"" << label->Text() << "\"";
    out << '\n';
    for (Entity* c : e.Children()) DumpEntity(*c, depth + 1, out);
}

}  // namespace

std::string Harness::DumpScene() const {
    std::ostringstream out;
    out << "scene " << world_->ActiveSceneName() << '\n';
    for (Entity* root : world_->Roots()) DumpEntity(*root, 1, out);
    return out.str();
}

std::string Harness::DumpLog() const {
    std::ostringstream out;
    // Prints the sink's full contents, regardless of Mark.
    for (const LogEntry& e : sink_->Entries()) out << '[' << LevelName(e.level) << "] " << e.text << '\n';
    return out.str();
}

}  // namespace engine
