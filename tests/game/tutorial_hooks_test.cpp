// Which component advances which tutorial step: each only at its own step, only in tutorial mode, once.
#include <functional>

#include "engine/pointer.hpp"
#include "game/counter_fixture.hpp"
#include "game/floor/drag_all.hpp"
#include "game/floor/trash_bin.hpp"
#include "game/tutorial/tutorial_manager.hpp"

namespace counter_test {
namespace {

using game::TutorialManager;
using game::TutorialStep;

// Drag turns these layers into its two masks: a product must be on the first to be picked up, and
// the table on the second to count as a drop zone.
constexpr int kMovable = 6;
constexpr int kDrop = 8;

// The hooks' table below acts through these.
class HookTest : public CounterTest {
public:
    using CounterTest::Frames;
    using CounterTest::MakeCustomer;
    using CounterTest::MoneySpot;
    using CounterTest::MoneyTemplate;
    using CounterTest::Product;
    using CounterTest::Release;
    using CounterTest::Seconds;
    using CounterTest::Wallet;
    using CounterTest::world;
    TutorialManager* manager = nullptr;
    ItemRef milk = Item("Milk", 5);

    // The step is set before the manager's first frame, so it starts there. The mode is set after
    // that frame, so nothing the manager does while starting can overwrite the value under test.
    void Manager(TutorialStep step, bool mode) {
        auto& canvas = world.Create("Canvas");
        canvas.Add<engine::Canvas>();
        world.AddTemplate("Arrow", [](engine::World&, engine::Entity&) {});
        manager = &world.Create("TutorialManager").Add<TutorialManager>();
        manager->arrowPrefab = "Arrow";
        manager->tutorialClickCatcher = &world.Create("Catcher", &canvas);
        manager->currentStep = step;
        Frames();
        manager->isTutorialMode = mode;
    }
    // The move is fed before the button, so the press lands at p and not where the pointer was
    // last. Up does the same, which makes a whole drag out of one Press and one Up.
    void Press(engine::Vec2 p) {
        Input().FeedPointerMove(p);
        Input().FeedPointerDown(p);
        Frames();
    }
    void Up(engine::Vec2 p) {
        Input().FeedPointerMove(p);
        Input().FeedPointerUp(p);
        Frames();
    }
    engine::Entity& Movable(engine::Vec2 at) {
        engine::Entity& e = Product(milk, at);
        e.SetLayer(kMovable);
        return e;
    }
    game::DragAll& Drag() {
        auto& drag = world.Create("DragAll").Add<game::DragAll>();
        drag.movableLayers = engine::LayerMaskOf({kMovable});
        drag.dropZoneLayers = engine::LayerMaskOf({kDrop});
        auto& table = world.Create("Table");
        table.SetLayer(kDrop);
        table.SetPosition({5, 0, 0});
        // Centred on (5, 0), the table covers x from 4 to 6 and y from -1 to 1. A release at (5,
        // 0) is well inside, and the product's start at (0, 0) is well outside.
        table.Add<engine::BoxCollider>().size = {2, 2};
        return drag;
    }
};

// One row for each component that can advance the tutorial. The log text is the line it writes
// when it does so; the same text must be absent in the cases where it may not advance.
struct Hook {
    const char* name;
    TutorialStep step;
    const char* log;
    std::function<void(HookTest&)> setUp;  // before the manager starts
    std::function<void(HookTest&)> act;    // the player's action, once
};

struct HookCase {
    Hook hook;
    bool atItsStep;
    bool mode;
};

class HookTable : public HookTest, public ::testing::WithParamInterface<HookCase> {};

const Hook kHooks[] = {
    {"DragAllPickUp", TutorialStep::ConveyorPickup, "Ürün conveyor'dan alýndý, tutorial ilerliyor.",
     [](HookTest& t) {
         t.Drag();
         t.Movable({0, 0});
     },
     [](HookTest& t) {
         t.Press({0, 0});
     }},
    {"DragAllDrop", TutorialStep::PlaceOnTable, "Masa üzerine býrakýldý! Adým geçiliyor",
     [](HookTest& t) {
         t.Drag();
         t.Movable({0, 0});
     },
     [](HookTest& t) {
         // This press is a pick-up as well, but the tutorial is already past that step, so only
         // the release over the table may advance it.
         t.Press({0, 0});
         t.Up({5, 0});
     }},
    {"TrashBin", TutorialStep::DisposeTrash, "[Tutorial] Çöp atma tamamlandý, adým ilerliyor",
     [](HookTest& t) {
         t.Wallet(50);
         auto& bin = t.world.Create("Bin");
         bin.SetPosition({8, 0, 0});
         auto& trigger = bin.Add<engine::BoxCollider>();
         trigger.size = {2, 2};
         trigger.isTrigger = true;
         bin.Add<game::TrashBin>().trashLid = &t.world.Create("Lid", &bin);
         // Two objects trashed in one release advance once.
         t.Movable({8, 0});
         // The bin's trigger spans x from 7 to 9, so the products at 8 and 8.2 both lie in it when
         // the pointer is released.
         t.Movable({8.2f, 0});
     },
     [](HookTest& t) {
         // The frames let the overlaps be noticed before the release that trashes both products.
         t.Frames(2);
         t.Release();
     }},
    {"BarcodeScanner", TutorialStep::ScanProduct, "Ürün baþarýyla barkoddan geçti! Tutorial ilerletiliyor",
     [](HookTest& t) {
         t.MakeCustomer({-8, -8}, {{t.milk, 1}});
         auto& scanner = t.world.Create("Scanner");
         scanner.SetPosition({0, 5, 0});
         scanner.Add<engine::BoxCollider>().isTrigger = true;
         scanner.Add<game::BarcodeScanner>();
     },
     [](HookTest& t) {
         // The product is made only now, right on the scanner, so that the scan happens with the
         // manager already running. The customer who wants it stands far away at (-8, -8) and does
         // not touch it.
         t.Product(t.milk, {0, 5});
         t.Frames(3);
     }},
    {"Customer", TutorialStep::GiveToCustomer,
     "[Tutorial] Müþteri teslimatý tamamlandý. Tutorial adýmý ilerletiliyor",
     [](HookTest& t) {
         t.MoneyTemplate();
         auto& customer = t.MakeCustomer({-8, -8}, {{t.milk, 1}});
         customer.SetMoneyReward("Money", &t.MoneySpot(), nullptr);
         // The product counts as scanned from the start and lies on the customer, so the release
         // alone completes the delivery.
         t.Product(t.milk, {-8, -8}, /*scanned=*/true);
     },
     [](HookTest& t) {
         t.Frames(2);
         t.Release();
     }},
    {"Money", TutorialStep::CollectMoney, "[Tutorial] Para týklama adýmý tamamlandý",
     [](HookTest& t) {
         t.Wallet(0);
         t.world.Create("Pile").Add<game::Money>().amount = 4;
     },
     [](HookTest& t) { t.world.FindFirst<game::Money>()->OnTap(engine::PointerEvent{}); }},
    {"ThiefEviction", TutorialStep::StopThief, "[Tutorial] Hýrsýz kovuldu.",
     [](HookTest& t) {
         auto& spray = t.world.Create("Spray");
         spray.SetPosition({0, -5, 0});
         spray.Add<engine::Body>();
         spray.Add<engine::BoxCollider>().isTrigger = true;
         spray.Add<game::ThiefEviction>();
     },
     [](HookTest& t) {
         auto& thief = t.world.Create("Thief");
         // The thief appears on the spray only after the manager has started, so the eviction
         // happens at the step and in the mode under test.
         thief.SetPosition({0, -5, 0});
         thief.Add<engine::BoxCollider>();
         thief.Add<game::Thief>();
         t.Seconds(1.2f);
     }},
};

TEST_P(HookTable, AdvancesOnlyAtItsStepInTutorialMode) {
    const HookCase c = GetParam();
    // The scene parts come first, then the manager, then the single action, so whatever the action
    // sets off finds the manager at the chosen step.
    c.hook.setUp(*this);
    // Another step: the next one, so no earlier hook of the same action can move it on.
    const TutorialStep start = c.atItsStep ? c.hook.step : TutorialStep(int(c.hook.step) + 1);
    Manager(start, c.mode);
    c.hook.act(*this);
    const bool advanced = c.atItsStep && c.mode;
    // Exactly one step and one log line: a hook that fired twice would overshoot the step or log
    // twice. In the other cases the step must stand still and the line must be missing.
    EXPECT_EQ(manager->currentStep, advanced ? TutorialStep(int(start) + 1) : start);
    EXPECT_EQ(LogCount(c.hook.log), advanced ? 1u : 0u);
}

// Seven hooks with three combinations each make 21 cases: right step in tutorial mode, right step
// outside it, and wrong step in tutorial mode. Only the first may advance.
std::vector<HookCase> AllCases() {
    std::vector<HookCase> cases;
    for (const Hook& hook : kHooks)
        for (auto [at, mode] : {std::pair{true, true}, {true, false}, {false, true}})
            cases.push_back({hook, at, mode});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(EveryHook, HookTable, ::testing::ValuesIn(AllCases()),
                         [](const ::testing::TestParamInfo<HookCase>& info) {
                             // GoogleTest needs a unique name without spaces or punctuation for
                             // each case. The Money row, for example, gives MoneyAtItsStep,
                             // MoneyAtItsStepOutsideTutorialMode and MoneyAtAnotherStep.
                             return std::string(info.param.hook.name) +
                                    (info.param.atItsStep ? "AtItsStep" : "AtAnotherStep") +
                                    (info.param.mode ? "" : "OutsideTutorialMode");
                         });

// The thief's own test looks at the step only: it stays passive at StopThief in either mode.
TEST_F(HookTest, AThiefAtTheStopThiefStepStaysPassiveWhateverTheMode) {
    // Both rounds run in the same world, so the second adds its manager and thief beside those of
    // the first.
    for (bool mode : {true, false}) {
        Wallet(50);
        Manager(TutorialStep::StopThief, mode);
        auto& thief = world.Create("Thief").Add<game::Thief>();
        Seconds(5);
        // The log is not cleared between rounds, so the count goes from 1 to 2. It also shows that
        // a thief writes the line once and not on every frame of the five seconds.
        EXPECT_EQ(LogCount("[Thief] Tutorial StopThief aþamasýnda, hýrsýz pasif."), mode ? 1u : 2u);
        EXPECT_EQ(thief.StolenAmount(), 0);
        EXPECT_FALSE(thief.Stealing());
    }
}

TEST_F(HookTest, ACustomerInTutorialModeWaitsWithAFullGreenBar) {
    Manager(TutorialStep::ConveyorPickup, true);
    manager->isTutorialMode = true;
    game::Customer& customer = MakeCustomer({0, 0}, {{milk, 1}});
    // A countdown running for 20 seconds would have lowered the bar, so a fill of exactly 1 shows
    // that it never began.
    Seconds(20);
    EXPECT_FALSE(customer.HasLeft());
    EXPECT_FLOAT_EQ(customer.patienceBar->FillAmount(), 1);
    EXPECT_EQ(customer.patienceBar->color, (engine::Color{0, 1, 0, 1}));
    // One line for the whole wait: the message is not repeated on each frame that skips the
    // countdown.
    EXPECT_EQ(LogCount("[Tutorial] Müþteri sabrý sýnýrsýz, countdown devre dýþý"), 1u);
}

}  // namespace
}  // namespace counter_test
