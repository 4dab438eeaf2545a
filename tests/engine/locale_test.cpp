// Localised texts: loading, the fallback chain, selection, listeners and initialisation.
#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/locale.hpp"

using namespace engine;
using nlohmann::json;

namespace {

// The gaps are deliberate, and the lookup tests depend on them: Banana is absent from tr, Pear is
// blank there, TutorialTable has no en entries and de has no name. Filling one in would leave its
// test passing without exercising the fallback or default it is meant to cover.
const json kData = json::parse(R"({
    "locales": [{"code": "en", "name": "English"}, {"code": "tr", "name": "Türkçe"}, {"code": "de"}],
    "tables": {
        "ProductTable": {
            "en": {"Apple": "Apple", "Banana": "Banana", "Pear": "Pear"},
            "tr": {"Apple": "Elma", "Pear": ""},
            "de": {"Apple": "Apfel"}
        },
        "TutorialTable": {"tr": {"Hello": "Merhaba"}}
    }
})");

class LocaleTest : public ::testing::Test {
protected:
    World world;
    // Bound to the service owned by world, so it must stay declared after world: members are
    // initialised in declaration order.
    Localization& loc = world.Use<Localization>();
    void SetUp() override {
        std::string error;
        // A fatal failure in SetUp keeps the test body from running, so the tests can rely on all
        // three locales being loaded. Loading also leaves index 0 selected.
        ASSERT_TRUE(loc.Load(kData, error)) << error;
    }
};

}  // namespace

// ---------------------------------------------------------------- lookups

TEST_F(LocaleTest, LookupFallsBackToTheFirstLocaleThenToTheKey) {
    ASSERT_TRUE(loc.SelectCode("tr"));
    struct Case {
        const char* table;
        const char* key;
        const char* text;
    };
    const Case cases[] = {
        {"ProductTable", "Apple", "Elma"},      // selected locale
        {"ProductTable", "Banana", "Banana"},   // missing in tr: the first locale's
        {"ProductTable", "Pear", "Pear"},       // blank in tr counts as missing
        {"ProductTable", "Cherry", "Cherry"},   // nowhere: the key
        {"TutorialTable", "Hello", "Merhaba"},  // no en entries at all
        {"NoSuchTable", "Apple", "Apple"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.table) + "/" + c.key);
        EXPECT_EQ(loc.Get(c.table, c.key), c.text);
    }
    // With the first locale selected, the selected locale and the fallback are the same one. The
    // tr entry is therefore not consulted, which shows that the chain does not search the
    // remaining locales for a text.
    loc.Select(0);
    EXPECT_EQ(loc.Get("TutorialTable", "Hello"), "Hello");  // only tr has it
}

TEST_F(LocaleTest, MissingKeyWarnsOncePerTableAndKey) {
    LogCapture log;
    // Three rounds make six failing lookups but only two entries. The same key missing from two
    // tables warns once for each, so the memory of past warnings has to include the table.
    for (int i = 0; i < 3; ++i) {
        loc.Get("ProductTable", "Cherry");
        loc.Get("TutorialTable", "Cherry");
        loc.Get("ProductTable", "Banana");  // found through the fallback: no warning
    }
    ASSERT_EQ(log.Sink().Size(), 2u);
    EXPECT_TRUE(log.Contains("table 'ProductTable' has no text for 'Cherry'"));
    EXPECT_TRUE(log.Contains("table 'TutorialTable' has no text for 'Cherry'"));
}

TEST(Localization, LookupsBeforeAnyDataGiveTheKey) {
    World world;
    auto& loc = world.Use<Localization>();
    // With nothing loaded there is no valid index, so callers must be ready for -1 and a null
    // Selected().
    EXPECT_EQ(loc.SelectedIndex(), -1);
    EXPECT_EQ(loc.Selected(), nullptr);
    EXPECT_EQ(loc.Get("ProductTable", "Apple"), "Apple");
}

// ---------------------------------------------------------------- selection

TEST_F(LocaleTest, SelectByIndexAndCode) {
    ASSERT_EQ(loc.Locales().size(), 3u);
    EXPECT_EQ(loc.Locales()[1].name, "Türkçe");
    EXPECT_EQ(loc.Locales()[2].name, "de");  // the name defaults to the code
    EXPECT_EQ(loc.SelectedIndex(), 0);

    loc.Select(2);
    EXPECT_EQ(loc.Selected()->code, "de");
    EXPECT_EQ(loc.Get("ProductTable", "Apple"), "Apfel");

    LogCapture log;
    // The valid indices are 0 to 2, so these two calls probe just past each end. A refused index
    // is not clamped: the selection stays on de.
    loc.Select(3);
    loc.Select(-1);
    EXPECT_EQ(loc.SelectedIndex(), 2);
    EXPECT_TRUE(log.Contains("no locale at index 3"));

    EXPECT_TRUE(loc.SelectCode("tr"));
    EXPECT_EQ(loc.SelectedIndex(), 1);
    // An unknown code reports failure through the result and leaves tr selected.
    EXPECT_FALSE(loc.SelectCode("fr"));
    EXPECT_EQ(loc.SelectedIndex(), 1);
}

TEST_F(LocaleTest, ListenersRunAfterARealChange) {
    std::vector<std::string> seen;
    // The listener reads the selection back from loc instead of receiving it, so the recorded
    // codes also prove that the new locale is already in place when listeners run.
    auto id = loc.changed.Subscribe([&] { seen.push_back(loc.Selected()->code); });
    loc.Select(1);
    loc.Select(1);         // already selected
    loc.SelectCode("fr");  // refused
    loc.Select(7);         // refused
    loc.SelectCode("de");
    loc.changed.Unsubscribe(id);
    // This is a real change back to en. It would add a third entry if the subscription were still
    // alive.
    loc.Select(0);
    EXPECT_EQ(seen, (std::vector<std::string>{"tr", "de"}));
}

TEST_F(LocaleTest, ListenerMayUnsubscribeAndAFailingOneDoesNotStopTheOthers) {
    int first = 0, second = 0;
    // Declared before the subscription and captured by reference, because the token is known only
    // once Subscribe has returned, while the listener needs it later, when it fires.
    SignalToken self = 0;
    self = loc.changed.Subscribe([&] {
        ++first;
        loc.changed.Unsubscribe(self);
    });
    // Subscribed between the two counting listeners, so the last one reaches 2 only if this
    // exception is contained on both selections.
    loc.changed.Subscribe([] { throw std::runtime_error("listener broke"); });
    loc.changed.Subscribe([&] { ++second; });
    LogCapture log;
    loc.Select(1);
    loc.Select(2);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 2);
    EXPECT_TRUE(log.Contains("listener broke"));
}

TEST_F(LocaleTest, ReloadKeepsTheSelectedCodeWhenItStillExists) {
    loc.SelectCode("tr");
    int calls = 0;
    loc.changed.Subscribe([&] { ++calls; });
    std::string error;
    json reordered = kData;
    // tr moves from index 1 to index 0, so keeping the old index would select en. Only a match by
    // code gives the result expected below.
    reordered["locales"] = json::parse(R"([{"code": "tr"}, {"code": "en"}])");
    reordered["tables"].erase("ProductTable");
    ASSERT_TRUE(loc.Load(reordered, error)) << error;
    EXPECT_EQ(loc.Selected()->code, "tr");
    EXPECT_EQ(loc.SelectedIndex(), 0);
    EXPECT_EQ(calls, 1);  // texts may have changed

    // tr no longer exists here, so the selection drops to the first locale of the new data. The
    // text also has no tables, which is accepted.
    ASSERT_TRUE(loc.Load(json::parse(R"({"locales": [{"code": "fr"}]})"), error)) << error;
    EXPECT_EQ(loc.Selected()->code, "fr");
}

// ---------------------------------------------------------------- malformed data

TEST_F(LocaleTest, MalformedDataIsRefusedWithThePathAndNothingChanges) {
    struct Case {
        const char* data;
        const char* error;
    };
    // Paths join object keys with dots and give list positions in brackets, counted from zero. A
    // duplicate is reported at its second occurrence, hence locales[1] for the repeated en.
    const Case cases[] = {
        {R"([])", "(top level): expected an object"},
        {R"({"tables": {}})", "locales: missing"},
        {R"({"locales": {}})", "locales: expected a list"},
        {R"({"locales": []})", "locales: expected at least one locale"},
        {R"({"locales": ["en"]})", "locales[0]: expected an object"},
        {R"({"locales": [{"name": "English"}]})", "locales[0].code: missing"},
        {R"({"locales": [{"code": 7}]})", "locales[0].code: expected a string"},
        {R"({"locales": [{"code": ""}]})", "locales[0].code: must not be empty"},
        {R"({"locales": [{"code": "en", "nmae": "English"}]})", "locales[0].nmae: unknown field"},
        {R"({"locales": [{"code": "en"}, {"code": "en"}]})", "locales[1].code: duplicate locale 'en'"},
        {R"({"locales": [{"code": "en"}], "tabels": {}})", "tabels: unknown field"},
        {R"({"locales": [{"code": "en"}], "tables": []})", "tables: expected an object"},
        {R"({"locales": [{"code": "en"}], "tables": {"T": 1}})", "tables.T: expected an object"},
        {R"({"locales": [{"code": "en"}], "tables": {"T": {"de": {}}}})", "tables.T.de: unknown locale 'de'"},
        {R"({"locales": [{"code": "en"}], "tables": {"T": {"en": []}}})", "tables.T.en: expected an object"},
        {R"({"locales": [{"code": "en"}, {"code": "tr"}], "tables": {"ProductTable": {"tr": {"Apple": 5}}}})",
         "tables.ProductTable.tr.Apple: expected a string"},
    };
    // Selecting tr first lets the final lookup prove two things at once: Elma appears only if both
    // the old tables and the old selection survived every refused load.
    loc.Select(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.data);
        std::string error;
        EXPECT_FALSE(loc.Load(json::parse(c.data), error));
        EXPECT_EQ(error, c.error);
    }
    EXPECT_EQ(loc.Locales().size(), 3u);
    EXPECT_EQ(loc.Get("ProductTable", "Apple"), "Elma");
}

TEST_F(LocaleTest, EveryProblemIsReported) {
    std::string error;
    EXPECT_FALSE(loc.Load(json::parse(R"({"locales": [{"code": "en"}],
        "tables": {"A": {"en": {"x": 1, "y": null}}, "B": {"fr": {}}}})"),
                          error));
    // Problems are joined by newlines with none at the end. The order is predictable because
    // nlohmann::json keeps object keys sorted by default, so A comes before B and x before y.
    EXPECT_EQ(error,
              "tables.A.en.x: expected a string\ntables.A.en.y: expected a string\n"
              "tables.B.fr: unknown locale 'fr'");
}

TEST(Localization, LoadFileNamesTheFile) {
    // The process id keeps test processes running at the same time out of each other's directory.
    const auto dir = std::filesystem::temp_directory_path() / ("locale_test_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    World world;
    auto& loc = world.Use<Localization>();
    std::string error;
    EXPECT_FALSE(loc.LoadFile(dir / "missing.json", error));
    EXPECT_EQ(error, (dir / "missing.json").string() + ": cannot open");

    const auto bad = dir / "bad.json";
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before LoadFile opens it.
    std::ofstream(bad) << R"({"locales": [{"code": "en"}], "tables": {"T": {"en": {"k": []}}}})";
    EXPECT_FALSE(loc.LoadFile(bad, error));
    // error still held the message from the missing file, so an exact match shows that a failing
    // load replaces the text instead of appending to it.
    EXPECT_EQ(error, bad.string() + ": tables.T.en.k: expected a string");

    const auto good = dir / "good.json";
    std::ofstream(good) << kData.dump();
    EXPECT_TRUE(loc.LoadFile(good, error)) << error;
    EXPECT_EQ(loc.Locales().size(), 3u);
    std::filesystem::remove_all(dir);
}

// ---------------------------------------------------------------- initialisation

namespace {

// Starts the initialisation from inside a frame and notes the frame in which it completed.
class InitWaiter : public Component {
public:
    // Frame numbers start at 1 in these tests, so 0 can stand for "has not happened yet".
    uint64_t calledIn = 0, doneIn = 0;
    void OnStart() override { Wait(); }
    Fire Wait() {
        calledIn = TheWorld().Time().frame;
        // The coroutine is suspended here until the service is ready, so the next line records the
        // frame in which it was resumed.
        co_await TheWorld().Use<Localization>().Initialize();
        doneIn = TheWorld().Time().frame;
    }
};

}  // namespace

TEST_F(LocaleTest, InitialisationCompletesAtTheEndOfTheNextFrame) {
    // Requested outside a frame, so the very next RunFrame completes it. The task is kept in order
    // to inspect its state on both sides of that frame.
    Task<> init = loc.Initialize();
    EXPECT_FALSE(loc.Ready());
    EXPECT_FALSE(init.Done());
    EXPECT_EQ(loc.Get("ProductTable", "Apple"), "Apple");  // lookups do not wait
    world.RunFrame(1.0f / 60);
    EXPECT_TRUE(loc.Ready());
    EXPECT_TRUE(init.Done());
    EXPECT_FALSE(init.Failed());
    // Once the service is ready, a further request returns a task that is already done and needs
    // no frame.
    EXPECT_TRUE(loc.Initialize().Done());
}

TEST(Localization, InitialisationStartedInsideAFrameCompletesAtTheEndOfTheFollowingOne) {
    World world;
    auto& waiter = world.Create("Waiter").Add<InitWaiter>();
    world.RunFrame(1.0f / 60);  // OnStart asks in frame 1
    EXPECT_EQ(waiter.calledIn, 1u);
    // The end of frame 1 does not count for a request made during that frame, so the waiter is
    // still suspended.
    EXPECT_EQ(waiter.doneIn, 0u);
    world.RunFrame(1.0f / 60);
    EXPECT_EQ(waiter.doneIn, 2u);
    // No data was ever loaded in this world, so readiness does not depend on a successful Load.
    EXPECT_TRUE(world.Use<Localization>().Ready());
}
