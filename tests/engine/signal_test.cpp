// Signals: order and arguments, tokens, changes to the handlers during an emit, an owner that goes
// during an emit, failing handlers, and that only the owner emits.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/log.hpp"
#include "engine/signal.hpp"
#include "engine/ui.hpp"

using namespace engine;

namespace {

// A plain owner: its signal passes one of its own members, as TextInput passes its text.
class Bell {
public:
    Signal<void(const std::string&, int), Bell> rang;
    std::string sound = "ding";
    // Handlers get a reference to the member itself, not a copy, so what they read changes or dies
    // with the bell.
    void Ring(int times) { rang.Emit(sound, times); }
};

class Horn : public Component {
public:
    // Passing this lets a failing handler be logged under its component and entity, as in "Horn on
    // 'Car'". Bell is no component and passes nothing.
    Signal<void(), Horn> honked{this};
    void Honk() { honked.Emit(); }
};

// Access counts when the requires expression is checked, so an Emit that this code may not call
// makes the concept false instead of stopping compilation.
template <class S>
concept Emittable = requires(S& s) {
    s.Emit();
};
// Horn's signal is used because it takes no arguments; Bell's would fail the concept simply
// because Emit is called with none.
static_assert(!Emittable<Signal<void(), Horn>>, "only the owner emits");

TEST(SignalTest, HandlersRunInSubscriptionOrderWithTheArguments) {
    Bell bell;
    std::vector<std::string> calls;
    bell.rang.Subscribe([&](const std::string& s, int n) { calls.push_back("a " + s + std::to_string(n)); });
    bell.rang.Subscribe([&](const std::string& s, int n) { calls.push_back("b " + s + std::to_string(n)); });
    bell.Ring(2);
    bell.sound = "dong";
    bell.Ring(3);
    EXPECT_EQ(calls, (std::vector<std::string>{"a ding2", "b ding2", "a dong3", "b dong3"}));
}

TEST(SignalTest, UnsubscribeByTokenIgnoresUnknownTokens) {
    Bell bell;
    std::vector<int> calls;
    SignalToken first = bell.rang.Subscribe([&](const std::string&, int) { calls.push_back(1); });
    SignalToken second = bell.rang.Subscribe([&](const std::string&, int) { calls.push_back(2); });
    bell.rang.Subscribe([&](const std::string&, int) { calls.push_back(3); });
    EXPECT_NE(first, 0u);
    EXPECT_NE(first, second);

    // Of these four calls only the first removes anything; the others name a token already
    // removed, zero, or a number not handed out here. Hence a count of 2.
    bell.rang.Unsubscribe(second);
    bell.rang.Unsubscribe(second);  // already gone
    bell.rang.Unsubscribe(0);
    bell.rang.Unsubscribe(12345);
    EXPECT_EQ(bell.rang.Count(), 2u);
    bell.Ring(1);
    EXPECT_EQ(calls, (std::vector<int>{1, 3}));

    // A token is never handed out again, so an old one cannot remove a newer handler.
    SignalToken third = bell.rang.Subscribe([&](const std::string&, int) { calls.push_back(4); });
    EXPECT_NE(third, second);
    bell.rang.Clear();
    EXPECT_TRUE(bell.rang.Empty());
    bell.Ring(1);
    EXPECT_EQ(calls.size(), 2u);
}

// Handlers 1..3; handler 2 removes the one named in the case while it runs.
struct RemovalCase {
    const char* what;
    int removes;  // 1..3, or 0 for all of them (Clear)
    std::vector<int> firstEmit, secondEmit;
};

class SignalRemovalTest : public ::testing::TestWithParam<RemovalCase> {};

TEST_P(SignalRemovalTest, ARemovedHandlerIsNotCalledForTheRestOfTheEmit) {
    const RemovalCase& c = GetParam();
    Bell bell;
    std::vector<int> calls;
    // Slot 0 is unused so that an index equals the handler's number. The lambda of handler 2
    // captures the array by reference, because tokens[3] is filled in only after that handler has
    // been subscribed.
    SignalToken tokens[4] = {};
    tokens[1] = bell.rang.Subscribe([&](const std::string&, int) { calls.push_back(1); });
    tokens[2] = bell.rang.Subscribe([&](const std::string&, int) {
        calls.push_back(2);
        if (c.removes == 0)
            bell.rang.Clear();
        else
            bell.rang.Unsubscribe(tokens[c.removes]);
    });
    tokens[3] = bell.rang.Subscribe([&](const std::string&, int) { calls.push_back(3); });

    bell.Ring(1);
    EXPECT_EQ(calls, c.firstEmit);
    calls.clear();
    bell.Ring(1);
    EXPECT_EQ(calls, c.secondEmit);
}

// Removing 1 changes just the second emit, since handler 1 has already run when handler 2 removes
// it. Removing 3 shortens both emits. Clear drops handler 2 itself along with the others, so the
// second emit is empty.
INSTANTIATE_TEST_SUITE_P(Cases, SignalRemovalTest,
                         ::testing::Values(RemovalCase{"itself", 2, {1, 2, 3}, {1, 3}},
                                           RemovalCase{"a later one", 3, {1, 2}, {1, 2}},
                                           RemovalCase{"an earlier one", 1, {1, 2, 3}, {2, 3}},
                                           RemovalCase{"all", 0, {1, 2}, {}}),
                         [](const auto& info) {
                             std::string name = info.param.what;
                             // GoogleTest names may hold only letters, digits and underscores, so
                             // "a later one" becomes "a_later_one".
                             for (char& ch : name)
                                 if (ch == ' ') ch = '_';
                             return name;
                         });

TEST(SignalTest, AHandlerAddedDuringAnEmitIsCalledFromTheNextOne) {
    Bell bell;
    int added = 0;
    bool once = false;
    bell.rang.Subscribe([&](const std::string&, int) {
        if (once) return;
        once = true;
        bell.rang.Subscribe([&](const std::string&, int) { ++added; });
    });
    bell.Ring(1);
    EXPECT_EQ(added, 0);
    bell.Ring(1);
    EXPECT_EQ(added, 1);
}

TEST(SignalTest, AnOwnerDestroyedDuringAnEmitEndsIt) {
    auto bell = std::make_unique<Bell>();
    std::vector<std::string> calls;
    bell->rang.Subscribe([&](const std::string& s, int) {
        // The text must be stored before the reset, because s refers to the bell's own member and
        // dies with it.
        calls.push_back(s);
        bell.reset();
    });
    bell->rang.Subscribe([&](const std::string& s, int) { calls.push_back(s); });  // would read freed text
    bell->Ring(1);
    EXPECT_EQ(calls, (std::vector<std::string>{"ding"}));
}

TEST(SignalTest, AFailingHandlerIsLoggedWithItsOwnerAndTheOthersRun) {
    World world;
    LogCapture log;
    auto& horn = world.Create("Car").Add<Horn>();
    int after = 0;
    // Subscribed first, so a count of 1 in the other handler shows that the emit went on past the
    // failure.
    horn.honked.Subscribe([] { throw std::runtime_error("stuck"); });
    horn.honked.Subscribe([&] { ++after; });
    horn.Honk();
    EXPECT_EQ(after, 1);
    EXPECT_TRUE(log.Has("Horn on 'Car': stuck"));
}

// A component owner that goes during the emit: the failure after it is logged without its name.
TEST(SignalTest, AButtonWhoseListenerLoadsAnotherSceneCallsNoMoreListeners) {
    World world;
    LogCapture log;
    int later = 0;
    world.AddScene("Menu", [&](World& w) {
        auto& canvas = w.Create("Canvas");
        canvas.Add<Canvas>();
        auto& button = w.Create("Play", &canvas).Add<Button>();
        button.AddListener([&world] {
            // The load destroys the button while its own Click is still emitting. The throw then
            // comes with no owner left to name, so it is logged under "engine".
            world.LoadSceneNow("Game");
            throw std::runtime_error("gone");
        });
        button.AddListener([&] { ++later; });
    });
    // Builds nothing, so a Button found after the click would have to be left over from Menu.
    world.AddScene("Game", [](World&) {});
    world.LoadSceneNow("Menu");
    world.FindFirst<Button>()->Click();
    EXPECT_EQ(world.FindFirst<Button>(), nullptr);
    EXPECT_EQ(later, 0);
    EXPECT_TRUE(log.Has("engine: gone"));
}

}  // namespace
