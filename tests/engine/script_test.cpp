// The harness and its script language, on a small fixture scene.
#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "engine/audio.hpp"
#include "engine/format.hpp"
#include "engine/harness.hpp"
#include "engine/input.hpp"
#include "engine/locale.hpp"
#include "engine/physics.hpp"
#include "engine/sprite.hpp"
#include "engine/ui.hpp"

using namespace engine;

namespace {

// A counter on screen, a button that raises it, a tappable world object and a text field.
class Counter : public Component {
public:
    // Setup assigns this after the component is added, so OnStart must not run inside Add: Show
    // dereferences the label without a null check.
    Ref<Label> label;
    int value = 0;
    void OnStart() override { Show(); }
    // The count lives in the component and is copied to the preference, never read back. After a
    // relaunch the preference still says 1 while a new Counter starts at 0.
    void Raise() {
        ++value;
        TheWorld().Preferences().SetInt("Count", value);
        // Saved on each raise, so the count is kept even if the run ends without a quit. The
        // scripts compare the log text below word for word.
        TheWorld().Preferences().Save();
        Log::Info("raised to " + std::to_string(value));
        Show();
    }
    void Show() { label->SetText("Count: " + std::to_string(value)); }
    void OnPause(bool paused) override { Log::Info(paused ? "paused" : "resumed"); }
    void OnQuit() override { Log::Info("quitting"); }
};

// Tapped through the physics picker; rings a clip and names itself in the current language.
class Bell : public Component, public TapHandler {
public:
    // Play comes before the log line because that line reports IsPlaying; the other way round the
    // first tap would not log "ding playing=True bell".
    void OnTap(const PointerEvent&) override {
        auto* source = Owner().Get<AudioSource>();
        source->Play();
        Log::Info("ding playing=" + ToText(source->IsPlaying()) + " " +
                  TheWorld().Use<Localization>().Get("Words", "Bell"));
    }
};

// A ball rolling into a trigger zone, to show contacts through a script.
class Roller : public Component {
public:
    // Moves by setting the position directly, 0.05 along x a step. From x = -3 the ball is level
    // with the zone's centre at x = -1 after 2 / 0.05 = 40 steps, and touches its edge sooner.
    void OnFixedStep() override { Owner().SetPosition(Owner().Position() + Vec3{0.05f, 0, 0}); }
};
class Zone : public Component {
public:
    // Logs the name of the entity that came in, which gives the "entered by Ball" line that a
    // script waits for with until-log.
    void OnTriggerEnter(Collider& other) override { Log::Info("entered by " + other.Owner().Name()); }
};

// Registers two scenes by name, each with a function that builds it. Scripts refer to the entities
// by the names given here, so renaming one breaks the scripts and the expected messages below.
void Setup(World& w) {
    w.AddScene("Fixture", [](World& world) {
        Entity& cam = world.Create("Main Camera");
        cam.Add<Camera>();
        Entity& canvas = world.Create("Canvas");
        canvas.Add<Canvas>();
        Entity& text = world.Create("CountText", &canvas);
        // The text, the button and the field share one anchor and are 80 high with offsets of 200,
        // 0 and -200. They do not overlap, so a click aimed at one is not caught by another.
        text.Add<UiRect>().Set({0.5f, 0.5f}, {0, 200}, {400, 80});
        auto& label = text.Add<Label>();
        Entity& button = world.Create("PlusButton", &canvas);
        button.Add<UiRect>().Set({0.5f, 0.5f}, {0, 0}, {200, 80});
        button.Add<Image>();
        auto& b = button.Add<Button>();
        Entity& field = world.Create("NameField", &canvas);
        field.Add<UiRect>().Set({0.5f, 0.5f}, {0, -200}, {400, 80});
        field.Add<Image>();
        auto& input = field.Add<TextInput>();
        // Typing "abcdefgh" into this field leaves "abcde", which the script checks.
        input.characterLimit = 5;
        Entity& holder = world.Create("Holder");
        auto& counter = holder.Add<Counter>();
        counter.label = &label;
        // The listener holds a reference to the counter on Holder, so it may be called only while
        // that component exists. It is added here, after the button, because the counter is
        // created later than the button.
        b.AddListener([&counter] { counter.Raise(); });
        auto& audio = world.Use<Audio>();
        Entity& bell = world.Create("Bell");
        bell.SetPosition({4, -3, 0});
        bell.Add<CircleCollider>().isTrigger = true;
        bell.Add<AudioSource>().clip = audio.AddClip("ding", 0.5f);
        bell.Add<Bell>();
        // The value that "expect order Bell 3" reads back. Holder has no sprite, which gives the
        // failure tables a case with no order to read.
        bell.Add<SpriteRenderer>().sortingOrder = 3;
        std::string error;
        // Bell asks for the key "Bell" in the table "Words" and gets the lower-case "bell", so the
        // log shows the translated text and not the key.
        world.Use<Localization>().Load(nlohmann::json::parse(R"({"locales":[{"code":"en","name":"English"}],
            "tables":{"Words":{"en":{"Bell":"bell"}}}})"),
                                       error);
        Entity& ball = world.Create("Ball");
        ball.SetPosition({-3, 3, 0});
        ball.Add<Body>();
        ball.Add<CircleCollider>().radius = 0.2f;
        ball.Add<Roller>();
        Entity& zone = world.Create("Zone");
        zone.SetPosition({-1, 3, 0});
        zone.Add<BoxCollider>().isTrigger = true;
        zone.Add<Zone>();
    });
    // A button under a panel, a label on the panel, and a button under an invisible catcher.
    w.AddScene("Layers", [](World& world) {
        Entity& canvas = world.Create("Canvas");
        canvas.Add<Canvas>();
        // Each element is placed relative to the parent passed in. Note has offset 0,0 under Over
        // and therefore shares its centre, which is also the centre of Under.
        auto element = [&](const char* name, Entity& parent, Vec2 at, Vec2 size) -> Entity& {
            Entity& e = world.Create(name, &parent);
            e.Add<UiRect>().Set({0.5f, 0.5f}, at, size);
            return e;
        };
        Entity& under = element("Under", canvas, {-400, 0}, {200, 80});
        under.Add<Image>();
        under.Add<Button>();
        // Made after Under and at the same place, so it is drawn on top. Note in turn covers Over,
        // and that is why the failure for Under names Note and not Over.
        Entity& over = element("Over", canvas, {-400, 0}, {400, 300});
        over.Add<Image>();
        element("Note", over, {0, 0}, {300, 60}).Add<Label>().text = "note";
        Entity& hidden = element("Hidden", canvas, {400, 0}, {200, 80});
        hidden.Add<Image>();
        hidden.Add<Button>();
        // A clear colour shows nothing, but the image still takes taps. Hidden is therefore
        // reported as losing its tap to Catcher, not as being drawn over.
        element("Catcher", canvas, {400, 0}, {400, 300}).Add<Image>().color = Color::Clear();
    });
}

HarnessOptions Options() {
    HarnessOptions o;
    o.setup = Setup;
    return o;
}

// Returns 0 when the script passes, 1 when a step fails and 2 when the script itself is wrong. The
// name "test.script" is the prefix of the reported positions, as in "test.script:3: failed:".
int RunFixture(const std::string& script, std::string& report) {
    return RunScript(script, "test.script", Options(), report);
}

}  // namespace

// The steps build on each other: the click must come before the checks for a count of 1, and the
// preferences set midway are read by the lines after them. The last part quits, launches again and
// still finds Count at 1, so the stored value outlives the first run.
TEST(Script, EveryCommandOnAFixtureScene) {
    std::string report;
    int code = RunFixture(R"(# comments and blank lines are skipped

scene Fixture
frames 1
expect text CountText "Count: 0"
mark
click PlusButton
expect log "raised to 1"
expect text CountText "Count: 1"
expect pref Count 1
expect pref Missing absent
tap @Bell
expect log "ding playing=True bell"
until-log "entered by Ball" 2
pointer 0 0
frames 1
mark
pointer @Bell
press
release
expect log-contains "ding"
pointer 0 0
drag @Bell @Bell 0.1
expect count Bell 1
expect order Bell 3
expect active PlusButton true
expect interactable PlusButton true
type NameField "abcdefgh"
expect text NameField "abcde"
key T
wait 0.5
until-log "ding" 1
expect log-contains "ding playing"
expect no-log "never said"
expect timescale 1
set-pref Name string "a \"quoted\" name"
expect pref Name "a \"quoted\" name"
set-pref Volume float 0.25
expect pref Volume 0.25
delete-pref Volume
expect pref Volume absent
pause
resume
expect log "paused"
expect log "resumed"
quit
expect log "quitting"
launch
scene Fixture
frames 1
expect pref Count 1
dump prefs
)",
                          report);
    EXPECT_EQ(code, 0) << report;
    // The output of "dump prefs" goes into the same report as failures, with the type written
    // before the value.
    EXPECT_NE(report.find("Count = int 1"), std::string::npos) << report;
}

TEST(Script, FailuresNameTheLineAndWhatWasFound) {
    // The message is searched for as a part of the report, so a case can pin as little as
    // "test.script:1: failed:" and leave the rest open.
    struct Case {
        const char* script;
        int code;
        const char* message;
    };
    const Case cases[] = {
        {"scene Fixture\nframes 1\nexpect text CountText \"Count: 9\"\n", 1,
         "test.script:3: failed: text of CountText: expected \"Count: 9\", found \"Count: 0\""},
        {"scene Fixture\nexpect pref Count 3\n", 1, "test.script:2: failed: pref Count is absent"},
        {"scene Fixture\nclick Nothing\n", 1, "test.script:2: failed: no active object named 'Nothing'"},
        {"scene Fixture\nuntil-log \"never\" 0.1\n", 1,
         "test.script:2: failed: no log line containing \"never\""},
        {"scene Nowhere\n", 1, "test.script:1: failed:"},
        {"scene Fixture\nexpect active Holder false\n", 1, "test.script:2: failed: Holder is active"},
        {"scene Fixture\nexpect order Bell 4\n", 1,
         "test.script:2: failed: sorting order of Bell: expected 4, found 3"},
        {"scene Fixture\nexpect order Holder 0\n", 1, "test.script:2: failed: 'Holder' has no sprite"},
        {"frames 1\nfly away\n", 2, "test.script:2: script error: unknown command 'fly'"},
        {"frames x\n", 2, "test.script:1: script error: frames must be a whole number, not 'x'"},
        {"expect text A \"open\n", 2, "test.script:1: script error: a string is not closed"},
        {"set-pref K bool 1\n", 2, "test.script:1: script error: set-pref takes int, float or string"},
        {"set-pref K int 1\nexpect stored K 2\n", 1,
         "test.script:2: failed: stored pref K: expected \"2\", found \"1\""},
        {"expect stored K\n", 2, "test.script:1: script error: expect stored takes 2 argument(s)"},
        {"scene Layers\nexpect topmost Under\n", 1,
         "test.script:2: failed: 'Note' is drawn over the centre of 'Under'"},
        {"scene Layers\nexpect topmost Hidden\n", 1,
         "test.script:2: failed: a tap on the centre of 'Hidden' goes to 'Catcher'"},
        {"scene Layers\nexpect topmost Over\nexpect topmost Note\nexpect topmost Ghost\n", 1,
         "test.script:4: failed: no active object named 'Ghost'"},
    };
    for (const Case& c : cases) {
        std::string report;
        EXPECT_EQ(RunFixture(c.script, report), c.code) << c.script << report;
        EXPECT_NE(report.find(c.message), std::string::npos)
            << "wanted: " << c.message << "\ngot: " << report;
    }
}

// The writer commits off the frame; the check waits for it and reads the file itself.
TEST(Script, ExpectStoredReadsWhatTheDatabaseFileHolds) {
    // Neither set-pref nor delete-pref is followed by a save command here, yet the next line
    // expects the file to hold the change. Only the click saves through Raise.
    std::string report;
    int code = RunFixture(R"(scene Fixture
frames 1
click PlusButton
expect stored Count 1
set-pref Volume float 0.25
expect stored Volume 0.25
set-pref Name string "saved"
delete-pref Name
expect stored Name absent
)",
                          report);
    EXPECT_EQ(code, 0) << report;
}

TEST(Script, ScriptErrorsAreFoundBeforeAnythingRuns) {
    std::string report;
    // The unknown command stands last, after a click that would log "raised to 1". The result must
    // be 2 with no sign of that click in the report.
    EXPECT_EQ(RunFixture("scene Fixture\nclick PlusButton\nbogus\n", report), 2);
    EXPECT_EQ(report.find("raised"), std::string::npos);
}

TEST(Harness, LaunchKeepsTheDataDirectoryAndQuitSaves) {
    Harness h(Options());
    h.LoadScene("Fixture");
    h.Frames(1);
    h.Click("PlusButton");
    // Set without a Save, unlike Count, which Raise has already saved. Finding it after the launch
    // depends on the quit alone.
    h.Preferences().SetString("Unsaved", "x");
    h.Quit();  // quitting saves the store
    h.Launch();
    h.LoadScene("Fixture");
    EXPECT_EQ(h.Preferences().GetInt("Count"), 1);
    EXPECT_EQ(h.Preferences().GetString("Unsaved"), "x");
    // Asking for an entity that does not exist throws HarnessFailure instead of returning an empty
    // text.
    EXPECT_THROW(h.Text("Nothing"), HarnessFailure);
}
