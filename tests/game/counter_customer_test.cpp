// Customers: order texts, patience, what a release hands over, payment and the ways out.
#include <nlohmann/json.hpp>

#include "counter_fixture.hpp"
#include "engine/locale.hpp"

namespace counter_test {
namespace {

using game::Customer;

// Adds face and money templates, two priced items and a departure counter to the counter fixture.
// A typical test places a customer and a product at the same spot, runs a few frames so that the
// overlap is noticed, calls Release, then checks the pile, the penalty count and left.
class CustomerTest : public CounterTest {
protected:
    CustomerTest() {
        // The face templates are empty because the tests look only at a face's name, position and
        // lifetime.
        world.AddTemplate("HappyFace", [](engine::World&, engine::Entity&) {});
        world.AddTemplate("AngryFace", [](engine::World&, engine::Entity&) {});
        MoneyTemplate();
    }

    // A customer wired as the spawner wires it: faces, money template and spot, a leave counter.
    Customer& Waiting(std::vector<Customer::OrderEntry> orders, engine::Vec2 at = {0, 0}) {
        Customer& c = MakeCustomer(at, std::move(orders));
        c.happyFacePrefab = "HappyFace";
        c.angryFacePrefab = "AngryFace";
        // Customers of one test share a spot. A test that destroys the spot must set the pointer
        // back to null, or the next customer would be given a dead one.
        if (!spot) spot = &MoneySpot();
        c.SetMoneyReward("Money", spot, nullptr);
        // Each customer made here adds to the same counter, so left is the number of departures
        // over the whole test and not per customer.
        c.OnCustomerLeft.Subscribe([this] { ++left; });
        return c;
    }

    // Returns the first pile in the world, or null as long as nothing has been paid out.
    game::Money* Pile() { return world.FindFirst<game::Money>(); }

    // The prices 10 and 15 lie behind the sums below: one of each makes 25, two apples 20.
    ItemRef apple = Item("Apple", 10);
    ItemRef milk = Item("Milk", 15);
    engine::Entity* spot = nullptr;
    int left = 0;
};

// ---------------------------------------------------------------- order text

TEST_F(CustomerTest, OrderLinesNameSpriteStyleAndQuantity) {
    // The first argument names style and sprite, the second is the text shown, which is how a
    // translated name keeps its picture. The quantity is written from two upwards.
    EXPECT_EQ(Customer::OrderLine("Apple", "Apple", 1), "<style=\"Apple\"><sprite name=\"Apple\"> Apple\n");
    EXPECT_EQ(Customer::OrderLine("Milk", "Süt", 2), "<style=\"Milk\"><sprite name=\"Milk\"> Süt x2\n");
    EXPECT_EQ(Customer::OrderLine("Egg", "Egg", 12), "<style=\"Egg\"><sprite name=\"Egg\"> Egg x12\n");
}

TEST_F(CustomerTest, OrderTextUsesTheProductTableKeyWithoutBlanksAndSumsTheReward) {
    auto& locale = world.Use<engine::Localization>();
    std::string error;
    ASSERT_TRUE(locale.Load(nlohmann::json::parse(R"({"locales": [{"code": "en"}],
        "tables": {"ProductTable": {"en": {"ApplePie": "Apple pie, warm"}}}})"),
                            error))
        << error;
    // The blanks inside and around " Apple Pie " must go for the table key "ApplePie" to match.
    // The third argument supplies the style and sprite name, here "Pie".
    ItemRef pie = Item(" Apple Pie ", 7, "Pie");
    Customer& c = MakeCustomer({0, 0});
    c.SetOrders({{pie, 3}, {milk, 1}});
    // 21 for three pies plus 15 for the milk gives 36. Milk has no entry in the table, so its line
    // falls back to the item's own name.
    EXPECT_EQ(c.rewardAmount, 7 * 3 + 15);
    EXPECT_EQ(c.requestedItemText->Text(),
              "<style=\"Pie\"><sprite name=\"Pie\"> Apple pie, warm x3\n<style=\"Milk\"><sprite "
              "name=\"Milk\"> Milk\n");
    // A new order replaces the old one: an empty list takes the reward to 0 and does not add to
    // the earlier 36.
    c.SetOrders({});
    EXPECT_EQ(c.rewardAmount, 0);
    EXPECT_EQ(c.requestedItemText->Text(), "");
}

// The orders are given at creation, but the scanner's list stays empty until the first frame has
// run the customer's start.
TEST_F(CustomerTest, ScannerHearsTheOrderOnlyFromTheCustomersStart) {
    auto& scanner = world.Create("Scanner").Add<game::BarcodeScanner>();
    Customer& c = MakeCustomer({0, 0}, {{apple, 1}, {milk, 1}});
    EXPECT_TRUE(scanner.ExpectedItems().empty());
    Frames(1);
    ASSERT_EQ(scanner.ExpectedItems().size(), 2u);
    EXPECT_EQ(scanner.ExpectedItems()[0], apple);
    EXPECT_EQ(scanner.ExpectedItems()[1], milk);
    (void)c;
}

TEST_F(CustomerTest, MissingOrderLabelWarnsAndTellsTheScannerNothing) {
    auto& scanner = world.Create("Scanner").Add<game::BarcodeScanner>();
    Customer& c = MakeCustomer({0, 0});
    // Removed before the first frame. The reward is still worked out as 10, so the missing label
    // costs only the text and the message to the scanner.
    c.requestedItemText = nullptr;
    Frames(1);
    c.SetOrders({{apple, 1}});
    EXPECT_TRUE(log.Has("RequestedItemText atanmamýþ!"));
    EXPECT_TRUE(scanner.ExpectedItems().empty());
    EXPECT_EQ(c.rewardAmount, 10);
}

// ---------------------------------------------------------------- patience

struct ColourCase {
    float fill;
    engine::Color expected;
};

// The colour blends in two halves that meet in orange at 0.5. A fill of 0.75 is midway from green
// to orange, so red is 0.5 and green (1 + 0.65) / 2 = 0.825. A fill of 0.25 is midway from orange
// to red, so green is 0.65 / 2 = 0.325.
TEST_F(CustomerTest, PatienceColourRunsFromGreenOverOrangeToRed) {
    const ColourCase cases[] = {
        {1.0f, {0, 1, 0, 1}},       {0.75f, {0.5f, 0.825f, 0, 1}}, {0.5f, {1, 0.65f, 0, 1}},
        {0.25f, {1, 0.325f, 0, 1}}, {0.0f, {1, 0, 0, 1}},
    };
    for (const auto& c : cases) {
        engine::Color got = Customer::PatienceColor(c.fill);
        EXPECT_NEAR(got.r, c.expected.r, 1e-5) << c.fill;
        EXPECT_NEAR(got.g, c.expected.g, 1e-5) << c.fill;
        EXPECT_NEAR(got.b, 0, 1e-6) << c.fill;
        EXPECT_EQ(got.a, 1) << c.fill;
    }
}

// With one second of patience and steps of 0.25, the bar shows 0.75 after frame 1 and 0 after
// frame 4, yet the customer is still there. The fifth frame finds the zero and makes it leave, and
// the object is gone one frame later.
TEST_F(CustomerTest, PatienceStepsFromTheStartAndLeavesOnTheResumeThatFindsZero) {
    auto& penalty = Penalty();
    Customer& c = Waiting({{apple, 1}});
    c.totalPatienceTime = 1;
    // A quarter has an exact binary value, so four steps land on zero without a rounding remainder
    // that would shift the leaving by a frame.
    const float step = 0.25f;
    Frames(1, step);  // the start takes the first step
    EXPECT_FLOAT_EQ(c.patienceBar->FillAmount(), 0.75f);
    Frames(3, step);
    EXPECT_FLOAT_EQ(c.patienceBar->FillAmount(), 0.0f);
    EXPECT_EQ(c.patienceBar->color, (engine::Color{1, 0, 0, 1}));
    EXPECT_FALSE(log.Has("Müþterinin sabrý tükendi!"));
    EXPECT_EQ(left, 0);
    Frames(1, step);
    EXPECT_TRUE(log.Has("Müþterinin sabrý tükendi!"));
    EXPECT_TRUE(log.Has("[Penalty] Sabýr bitti, ürün teslim edilmediði için ceza veriliyor."));
    EXPECT_EQ(penalty.GetWrongCount(), 1);
    EXPECT_EQ(left, 1);
    Frames(1, step);
    EXPECT_EQ(Count("Customer"), 0u);
}

// The bonus multiplies the usual 12 seconds by 1.5, which gives 18. It is set before the first
// frame because the customer's start applies it.
TEST_F(CustomerTest, GiftBoxStretchesPatienceByHalf) {
    auto& market = Market();
    market.hasGiftBoxBonus = true;
    Customer& c = Waiting({{apple, 1}});
    Frames(1);
    EXPECT_FLOAT_EQ(c.totalPatienceTime, 18);
    EXPECT_TRUE(log.Has("[GiftBox] Customer patience increased to 18 seconds."));
}

TEST_F(CustomerTest, WithoutGiftBoxPatienceIsTwelveSeconds) {
    Market();
    Customer& c = Waiting({{apple, 1}});
    Frames(1);
    EXPECT_FLOAT_EQ(c.totalPatienceTime, 12);
    // Still inside the limit. The further 0.2 s takes the wait past 12 seconds.
    Seconds(11.9f);
    EXPECT_EQ(left, 0);
    Seconds(0.2f);
    EXPECT_EQ(left, 1);
}

// Patience depends on game time, a release does not: at time scale 0 the bar stands still while
// delivery, payment and leaving go through as usual.
TEST_F(CustomerTest, StoppedTimeFreezesPatienceButReleasesStillDeliver) {
    Day();
    Customer& c = Waiting({{apple, 1}});
    Product(apple, {0, 0}, true);
    Frames(5);
    float fill = c.patienceBar->FillAmount();
    engine::SetTimeScale(0);
    Frames(30);
    EXPECT_FLOAT_EQ(c.patienceBar->FillAmount(), fill);
    Release();
    EXPECT_EQ(day->statistics.correctDeliveriesToday, 1);
    ASSERT_NE(Pile(), nullptr);
    EXPECT_EQ(Pile()->Amount(), 10);
    EXPECT_EQ(left, 1);
}

// ---------------------------------------------------------------- what a release hands over

TEST_F(CustomerTest, ScannedOrderedProductIsDeliveredPaidAndTheCustomerLeavesHappy) {
    Day();
    auto& penalty = Penalty();
    Waiting({{apple, 1}});
    auto& product = Product(apple, {0.3f, 0.2f}, true);
    // The Ref turns false when its entity is destroyed, so the check after the release never
    // touches a dead object.
    engine::Ref<engine::Entity> productRef = product;
    // Gives the overlap time to be reported. A release only hands over what the customer already
    // knows to be on top of it.
    Frames(3);
    Release();
    EXPECT_FALSE(productRef);
    EXPECT_EQ(day->statistics.correctDeliveriesToday, 1);
    EXPECT_EQ(day->statistics.totalCorrectDeliveries, 1);
    EXPECT_EQ(Count("HappyFace(Clone)"), 1u);
    EXPECT_EQ(Count("AngryFace(Clone)"), 0u);
    ASSERT_NE(Pile(), nullptr);
    EXPECT_EQ(Pile()->Amount(), 10);
    // A new pile is a copy of the template, hence "(Clone)" in its name, and it appears at the
    // spot and not at the customer.
    EXPECT_EQ(Pile()->Owner().Name(), "Money(Clone)");
    EXPECT_EQ(Pile()->Owner().Position(), spot->Position());
    EXPECT_EQ(penalty.GetWrongCount(), 0);
    EXPECT_EQ(left, 1);
    EXPECT_EQ(Count("Customer"), 0u);
}

TEST_F(CustomerTest, FacesShowBelowTheCustomerForTwoSeconds) {
    Waiting({{apple, 1}}, {2, 3});
    // Not scanned, so the release brings the angry face. It stands 0.8 below the customer, at y =
    // 2.2, and lives two seconds: still there after 1.9, gone after 2.1.
    Product(apple, {2, 3}, false);
    Frames(3);
    Release();
    engine::Entity* face = world.FindByName("AngryFace(Clone)");
    ASSERT_NE(face, nullptr);
    EXPECT_FLOAT_EQ(face->Position().x, 2);
    EXPECT_FLOAT_EQ(face->Position().y, 3 - 0.8f);
    Seconds(1.9f);
    EXPECT_EQ(Count("AngryFace(Clone)"), 1u);
    Seconds(0.2f);
    EXPECT_EQ(Count("AngryFace(Clone)"), 0u);
}

// One way for a product to be turned down. what labels the case in failure messages.
struct RefusedCase {
    const char* what;
    bool scanned;
    bool otherProduct;
};

// Being ordered and being scanned are both needed, and each row lacks one of them. The product is
// used up all the same, nothing is paid, and the penalty count rises by exactly one.
TEST_F(CustomerTest, UnscannedOrUnorderedProductMakesTheCustomerLeaveAngryWithOnePenalty) {
    const RefusedCase cases[] = {{"ordered but not scanned", false, false},
                                 {"scanned, not ordered", true, true}};
    for (const auto& rc : cases) {
        SCOPED_TRACE(rc.what);
        auto& penalty = Penalty();
        int before = penalty.GetWrongCount();
        left = 0;
        // The two cases stand at x = -10 and x = 10, so nothing left from one can touch the other.
        Customer& c = Waiting({{apple, 1}}, {rc.otherProduct ? 10.0f : -10.0f, 0});
        engine::Ref<Customer> ref = c;
        auto& product = Product(rc.otherProduct ? milk : apple, c.Owner().Position().Xy(), rc.scanned);
        engine::Ref<engine::Entity> productRef = product;
        Frames(3);
        Release();
        Frames(1);
        EXPECT_FALSE(productRef);
        EXPECT_FALSE(ref);
        EXPECT_EQ(left, 1);
        EXPECT_EQ(penalty.GetWrongCount(), before + 1);
        EXPECT_EQ(Count("AngryFace(Clone)"), 1u);
        EXPECT_EQ(world.FindFirst<game::Money>(), nullptr);
        // The penalty object and the faces are removed so that the next case starts with its own
        // and can again expect a single angry face.
        world.Destroy(&penalty.Owner());
        for (auto* e : world.AllEntities())
            if (e->Name() == "AngryFace(Clone)") world.Destroy(e);
        Frames(1);
    }
}

// A product is recognised by its tag together with its product component. The first object has the
// tag but no component, the second the component but not the tag. Both remain in the overlap list
// after the release.
TEST_F(CustomerTest, ObjectsThatAreNotProductsAreIgnoredAndStay) {
    Waiting({{apple, 1}});
    auto& tagged = world.Create("TaggedThing");
    tagged.SetTag("Item");
    tagged.Add<engine::Body>();
    tagged.Add<engine::BoxCollider>();
    auto& plain = Product(apple, {0, 0}, true);
    plain.SetTag("Untagged");
    Frames(3);
    Customer& c = *world.FindFirst<Customer>();
    ASSERT_EQ(c.ObjectsOverCustomer().size(), 2u);
    Release();
    Frames(1);
    EXPECT_EQ(left, 0);
    EXPECT_EQ(c.ObjectsOverCustomer().size(), 2u);
    EXPECT_FALSE(tagged.PendingDestroy());
    EXPECT_FALSE(plain.PendingDestroy());
}

// Both products lie on the customer, yet each release takes one. The apple was created first and
// is taken first.
TEST_F(CustomerTest, OneProductPerReleaseWhereverTheReleaseHappens) {
    Day();
    Customer& c = Waiting({{apple, 1}, {milk, 1}});
    Product(apple, {0.2f, 0}, true);
    Product(milk, {-0.2f, 0}, true);
    Frames(3);
    Release();
    EXPECT_EQ(day->statistics.correctDeliveriesToday, 1);
    ASSERT_EQ(c.requestedOrders.size(), 1u);
    EXPECT_EQ(c.requestedOrders[0].item, milk);  // the first to arrive went first
    EXPECT_EQ(c.requestedItemText->Text(), "<style=\"Milk\"><sprite name=\"Milk\"> Milk\n");
    EXPECT_EQ(Pile(), nullptr);  // nothing paid before the order is complete
    Frames(2);
    Release();
    EXPECT_EQ(day->statistics.correctDeliveriesToday, 2);
    ASSERT_NE(Pile(), nullptr);
    // The pile gets the reward for the whole order, 10 + 15, and not just the price of the product
    // that completed it.
    EXPECT_EQ(Pile()->Amount(), 25);
    EXPECT_EQ(left, 1);
}

// A delivery lowers the quantity by one and the entry stays until it reaches zero. The reward of
// 20 covers both apples and is paid once, after the second.
TEST_F(CustomerTest, QuantityTwoShowsItsSuffixUntilOneIsLeft) {
    Customer& c = Waiting({{apple, 2}});
    EXPECT_EQ(c.requestedItemText->Text(), "<style=\"Apple\"><sprite name=\"Apple\"> Apple x2\n");
    EXPECT_EQ(c.rewardAmount, 20);
    Product(apple, {0, 0}, true);
    Frames(3);
    Release();
    ASSERT_EQ(c.requestedOrders.size(), 1u);
    EXPECT_EQ(c.requestedOrders[0].quantity, 1);
    EXPECT_EQ(c.requestedItemText->Text(), "<style=\"Apple\"><sprite name=\"Apple\"> Apple\n");
    Product(apple, {0, 0}, true);
    Frames(3);
    Release();
    EXPECT_EQ(left, 1);
    ASSERT_NE(Pile(), nullptr);
    EXPECT_EQ(Pile()->Amount(), 20);
}

// The belt holds plain pointers, so a delivered product has to be taken off the list before it is
// destroyed, or the belt would be left with a dangling one.
TEST_F(CustomerTest, DeliveredProductLeavesTheBeltsLiveList) {
    auto& belt = Belt();
    Waiting({{apple, 1}});
    auto& product = Product(apple, {0, 0}, true);
    belt.activeItems.push_back(&product);
    Frames(3);
    Release();
    EXPECT_TRUE(belt.activeItems.empty());
}

// A product taken in this frame (by another customer or the bin) is passed over by everyone after.
TEST_F(CustomerTest, ProductTakenThisFrameIsPassedOver) {
    auto& penalty = Penalty();
    Customer& first = Waiting({{milk, 1}}, {0, 0});  // does not want it: takes it and leaves angry
    // One unit from the first customer, so that a product halfway between, at 0.5, overlaps both.
    Customer& second = Waiting({{apple, 1}}, {1, 0});
    engine::Ref<Customer> secondRef = second;
    engine::Ref<engine::Entity> product = Product(apple, {0.5f, 0}, true);
    Frames(3);
    auto touches = [&](const Customer& c) {
        return std::count(c.ObjectsOverCustomer().begin(), c.ObjectsOverCustomer().end(), product) == 1;
    };
    ASSERT_TRUE(touches(first));
    ASSERT_TRUE(touches(second));
    Release();
    Frames(1);
    EXPECT_EQ(penalty.GetWrongCount(), 1);
    EXPECT_EQ(left, 1);
    ASSERT_TRUE(secondRef);
    // The apple was scanned and is what this customer ordered, but it was already taken. The
    // customer keeps waiting, with its order unchanged and without a penalty of its own.
    EXPECT_EQ(second.requestedOrders.size(), 1u);
    EXPECT_EQ(Pile(), nullptr);
}

// ---------------------------------------------------------------- the ways out

TEST_F(CustomerTest, DayEndRemovesTheCustomerWithoutPenaltyOrFace) {
    auto& d = Day();
    auto& penalty = Penalty();
    Waiting({{apple, 1}});
    // An unscanned product would bring a penalty and an angry face if the release were handled.
    // Finding neither shows that the end of the day is looked at first.
    Product(apple, {0, 0}, false);
    Frames(3);
    d.dayEnded = true;
    Release();  // the release of that frame is not looked at
    EXPECT_TRUE(log.Has("[Customer] Gün bittikten sonra hala sahnede => Destroy!"));
    EXPECT_EQ(left, 1);
    EXPECT_EQ(penalty.GetWrongCount(), 0);
    EXPECT_EQ(Count("AngryFace(Clone)"), 0u);
    Frames(1);
    EXPECT_EQ(Count("Customer"), 0u);
}

// On the fifth step the wrong product and the spent patience both give a reason to leave.
// Whichever is handled first must shut out the other, so penalty, departure and log line each
// count once.
TEST_F(CustomerTest, WrongProductAndPatienceRunningOutInOneFrameCountOnce) {
    auto& penalty = Penalty();
    Customer& c = Waiting({{apple, 1}});
    c.totalPatienceTime = 1;
    Product(milk, {0, 0}, true);
    const float step = 0.25f;
    Frames(4, step);  // patience at 0: the next resume would leave
    Release(step);
    Frames(1, step);
    EXPECT_EQ(penalty.GetWrongCount(), 1);
    EXPECT_EQ(left, 1);
    EXPECT_EQ(LogCount("[Penalty] Sabýr bitti, ürün teslim edilmediði için ceza veriliyor."), 1u);
}

// Leaving raises an event, and a handler may set off further ways out before the first has
// finished. The customer must already count as gone by then, or penalty and event would repeat.
TEST_F(CustomerTest, LeavingTwiceInsideOneFrameRaisesTheEventOnce) {
    auto& d = Day();
    auto& penalty = Penalty();
    Customer& c = Waiting({{apple, 1}});
    Frames(2);
    // While the first way out is being handled, the patience runs out and the day ends as well.
    c.totalPatienceTime = 0;
    // From inside the event this tries the two other ways out, a second patience routine and the
    // day-end check in OnFrame. Neither may log, punish or raise the event again.
    c.OnCustomerLeft.Subscribe([&] {
        c.StartRoutine(c.PatienceRoutine(), engine::StartMode::Now);
        d.dayEnded = true;
        c.OnFrame();
    });
    c.StartRoutine(c.PatienceRoutine(), engine::StartMode::Now);
    EXPECT_TRUE(c.HasLeft());
    EXPECT_EQ(left, 1);
    EXPECT_EQ(penalty.GetWrongCount(), 1);
    EXPECT_EQ(LogCount("[Penalty] Sabýr bitti, ürün teslim edilmediði için ceza veriliyor."), 1u);
    EXPECT_FALSE(log.Has("[Customer] Gün bittikten sonra hala sahnede => Destroy!"));
}

// ---------------------------------------------------------------- payment

struct PayCase {
    // One payment: which effects the market owns, the random draws in the order they are used up,
    // the amount expected and the log lines that must appear.
    const char* what;
    bool coupon, tip, stopwatch;
    std::vector<double> draws;
    int paid;
    std::vector<std::string> logs;
};

// Runs complete deliveries under chosen market effects and scripted random draws, so that each
// bonus can be worked out by hand.
class PaymentTest : public CustomerTest {
protected:
    // Delivers the last product of an order of Apple (10) and Milk (15) with the draws given.
    void DeliverOrder(const PayCase& pc, bool existingPile) {
        auto& market = Market();
        market.hasCouponEffect = pc.coupon;
        market.hasTipChanceBoost = pc.tip;
        market.hasQuickDeliveryBonus = pc.stopwatch;
        // Placed away from the spot, so that its position tells whether the money went into this
        // pile or into a new one.
        if (existingPile) world.Instantiate("Money", {5, 5, 0});
        Waiting({{apple, 1}, {milk, 1}});
        Product(apple, {0, 0}, true);
        Product(milk, {0, 0}, true);
        Frames(3);
        Release();
        Frames(1);
        // Scripted after the first release, right before the one that completes the order and
        // pays, so the draws are there for the payment's own rolls.
        Rng().Script(pc.draws);
        Release();
    }
};

TEST_F(PaymentTest, CouponTipAndStopwatchFollowTheirDrawsIntoANewPile) {
    // The base is 25. A coupon draw of 0.05 doubles it to 50 while 0.1 misses; a tip draw of 0.2
    // wins while 0.25 misses, so a draw equal to the chance loses. The tip is a quarter of the
    // undoubled 25, 6.25 rounded to 6, which makes 56 with the coupon. Fast delivery adds 10,
    // giving 35.
    const PayCase cases[] = {
        {"no effect owned",
         false,
         false,
         false,
         {},
         25,
         {"[Money] AddToAmount: eklenen = 25, yeni amount = 25", "Added reward: 25, Total: 25"}},
        {"coupon doubles",
         true,
         false,
         false,
         {0.05},
         50,
         {"[Coupon] DOUBLE reward triggered via prefab! +50"}},
        {"coupon misses", true, false, false, {0.1}, 25, {"[Coupon] No double reward via prefab."}},
        {"coupon then tip from the undoubled base",
         true,
         true,
         false,
         {0.0, 0.2},
         56,
         {"[TipBox] Rolled (PrefabPath): 0.20, Chance: 0.25", "[TipBox] TIP SUCCESS via prefab! +6",
          "[Money] AddToAmount: eklenen = 6, yeni amount = 56"}},
        {"tip misses", false, true, false, {0.25}, 25, {"[TipBox] No tip via prefab."}},
        {"fast delivery",
         false,
         false,
         true,
         {},
         35,
         {"[Money] AddToAmount: eklenen = 10, yeni amount = 35"}},
    };
    for (const auto& pc : cases) {
        SCOPED_TRACE(pc.what);
        // Several cases share log texts, so lines from an earlier case must not satisfy a later
        // one.
        log.Sink().Clear();
        DeliverOrder(pc, false);
        game::Money* pile = Pile();
        ASSERT_NE(pile, nullptr);
        EXPECT_EQ(pile->Amount(), pc.paid);
        for (const auto& line : pc.logs) EXPECT_TRUE(log.Has(line)) << line;
        // No draw may be left over: an effect that is owned rolls once, and one that is not owned
        // does not roll.
        EXPECT_EQ(Rng().ScriptedLeft(), 0u);
        // Clear the floor for the next case.
        for (auto* e : world.AllEntities()) world.Destroy(e);
        Frames(1);
        // The spot was destroyed with everything else. Null makes Waiting create a new one.
        spot = nullptr;
        left = 0;
    }
}

TEST_F(PaymentTest, AnExistingPileLogsItsOwnTexts) {
    // The first draw is the coupon's, the second the tip's. DeliverOrder does not read the
    // expected amount or the log lines, so the test checks both itself.
    PayCase pc{"all three", true, true, true, {0.05, 0.1}, 0, {}};
    DeliverOrder(pc, true);
    game::Money* pile = Pile();
    ASSERT_NE(pile, nullptr);
    EXPECT_EQ(pile->Owner().Position(), (engine::Vec3{5, 5, 0}));
    // The doubled base, the tip and the fast delivery bonus add up to 66, all in the pile that was
    // already there.
    EXPECT_EQ(pile->Amount(), 50 + 6 + 10);
    EXPECT_EQ(world.FindAll<game::Money>().size(), 1u);
    EXPECT_TRUE(log.Has("[Coupon] DOUBLE reward triggered! +50"));
    EXPECT_TRUE(log.Has("[TipBox] Rolled: 0.10, Chance: 0.25"));
    EXPECT_TRUE(log.Has("[TipBox] Customer left a tip! +6"));
    EXPECT_TRUE(log.Contains("[Stopwatch] Fast delivery! +10 bonus (Elapsed: "));
}

TEST_F(PaymentTest, ExistingPileMissesLogTheirOwnTexts) {
    // 0.5 is above both chances, so coupon and tip both miss and the plain 25 remains.
    PayCase pc{"misses", true, true, false, {0.5, 0.5}, 0, {}};
    DeliverOrder(pc, true);
    EXPECT_TRUE(log.Has("[Coupon] No double reward."));
    EXPECT_TRUE(log.Has("[TipBox] No tip given this time."));
    EXPECT_EQ(Pile()->Amount(), 25);
}

struct TipCase {
    int price;
    int tip;
};

// A quarter of 10 is 2.5 and becomes 2, while a quarter of 14 is 3.5 and becomes 4: halves go to
// the even neighbour. In the same way 2 gives 0.5 and then 0, and 6 gives 1.5 and then 2. Only 25,
// with 6.25, is rounded without a tie.
TEST_F(CustomerTest, TipIsAQuarterOfTheBaseWithHalvesToEven) {
    const TipCase cases[] = {{10, 2}, {14, 4}, {2, 0}, {25, 6}, {6, 2}};
    auto& market = Market();
    market.hasTipChanceBoost = true;
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.price);
        log.Sink().Clear();
        ItemRef item = Item("Thing", tc.price);
        world.Instantiate("Money", {5, 5, 0});
        Waiting({{item, 1}});
        Product(item, {0, 0}, true);
        Frames(3);
        // A draw of 0 wins the tip in each case, leaving the rounding as the one thing that
        // differs. Even a tip of 0 is logged and added.
        Rng().Script({0.0});
        Release();
        EXPECT_EQ(Pile()->Amount(), tc.price + tc.tip);
        EXPECT_TRUE(log.Has("[TipBox] Customer left a tip! +" + std::to_string(tc.tip)));
        EXPECT_TRUE(log.Has("[Money] AddToAmount: eklenen = " + std::to_string(tc.tip) +
                            ", yeni amount = " + std::to_string(tc.price + tc.tip)));
        // Pile() returns the first one it finds, so the used pile has to go before the next case
        // brings its own.
        world.Destroy(&Pile()->Owner());
        Frames(1);
    }
}

// From frame 1 to frame 15 there are 14 steps of 0.25, which makes 3.5 seconds. The default
// threshold allows that; one of 3.49 does not.
TEST_F(CustomerTest, StopwatchPaysUpToItsThresholdCountedFromTheStart) {
    auto& market = Market();
    market.hasQuickDeliveryBonus = true;
    const float step = 0.25f;
    // The customer starts in frame 1; a release in frame 15 is 3.5 s later.
    Waiting({{apple, 1}});
    Product(apple, {0, 0}, true);
    Frames(14, step);
    Release(step);
    EXPECT_TRUE(log.Has("[Stopwatch] Fast delivery! +10 bonus (Elapsed: 3.50s)"));
    EXPECT_EQ(Pile()->Amount(), 20);

    market.quickDeliveryThreshold = 3.49f;
    world.Destroy(&Pile()->Owner());
    // The second customer starts much later in the same world, yet again 3.50 seconds are
    // reported: the time runs from each customer's own start.
    Waiting({{apple, 1}}, {10, 0});
    Product(apple, {10, 0}, true);
    Frames(14, step);
    Release(step);
    EXPECT_TRUE(log.Has("[Stopwatch] No bonus. Delivery took 3.50s (Threshold: 3.49s)"));
    EXPECT_EQ(Pile()->Amount(), 10);
}

// The pile already on the floor stays at 0 as well, so a missing spot stops the payment altogether
// and not just the making of a new pile. The customer still leaves.
TEST_F(CustomerTest, NothingIsPaidWithoutTemplateOrSpot) {
    world.Instantiate("Money", {5, 5, 0});
    Customer& c = Waiting({{apple, 1}});
    c.SetMoneyReward("Money", nullptr, nullptr);
    Product(apple, {0, 0}, true);
    Frames(3);
    Release();
    EXPECT_EQ(left, 1);
    EXPECT_EQ(Pile()->Amount(), 0);
}

// With two piles present the first one found takes the whole amount. It is neither split nor put
// into a new pile.
TEST_F(CustomerTest, PaymentGoesIntoTheFirstPileAndNoSecondIsMade) {
    world.Instantiate("Money", {5, 5, 0});
    world.Instantiate("Money", {6, 5, 0});
    Waiting({{apple, 1}});
    Product(apple, {0, 0}, true);
    Frames(3);
    Release();
    auto piles = world.FindAll<game::Money>();
    ASSERT_EQ(piles.size(), 2u);
    EXPECT_EQ(piles[0]->Amount(), 10);
    EXPECT_EQ(piles[1]->Amount(), 0);
}

// A banked pile can still be found until its destruction completes. Paying into it would lose the
// money, so it must be passed over and a new pile started at 10.
TEST_F(CustomerTest, APileBankedInTheSameFrameTakesNoPaymentAndANewOneIsMade) {
    // Banking a pile needs a wallet to put the money in.
    Wallet(0);
    auto& old = world.Instantiate("Money", {5, 5, 0});
    Waiting({{apple, 1}});
    Product(apple, {0, 0}, true);
    Frames(3);
    old.Get<game::Money>()->OnTap({});  // banked in the frame of the release below
    Release();
    auto piles = world.FindAll<game::Money>();
    ASSERT_EQ(piles.size(), 1u);
    EXPECT_NE(&piles[0]->Owner(), &old);
    EXPECT_EQ(piles[0]->Amount(), 10);
    EXPECT_TRUE(log.Has("Added reward: 10, Total: 10"));
}

TEST_F(CustomerTest, NewPileGoesUnderTheMoneyParentAtTheSpotsPose) {
    auto& parent = world.Create("MoneyContainer");
    auto& spotObject = MoneySpot();
    // Turned away from the default so that the check on the pile's rotation means something.
    spotObject.SetRotation(30);
    Customer& c = Waiting({{apple, 1}});
    // Replaces the setting made in Waiting, which has no parent for the pile.
    c.SetMoneyReward("Money", &spotObject, &parent);
    Product(apple, {0, 0}, true);
    Frames(3);
    Release();
    ASSERT_NE(Pile(), nullptr);
    EXPECT_EQ(Pile()->Owner().Parent(), &parent);
    EXPECT_NEAR(Pile()->Owner().Rotation(), 30, 1e-4);
    EXPECT_EQ(Pile()->Owner().Position(), spotObject.Position());
}

// ---------------------------------------------------------------- required wiring

TEST_F(CustomerTest, TemplateWithoutBarOrTriggerIsAWiringError) {
    // Lacks both things a customer needs: the patience bar is unset and the collider is not a
    // trigger.
    world.AddTemplate("BadCustomer", [](engine::World&, engine::Entity& root) {
        root.Add<engine::BoxCollider>();  // not a trigger
        root.Add<game::Customer>();
    });
    world.Instantiate("BadCustomer");
    const auto& errors = world.SceneErrors();
    // The errors are there right after Instantiate, with no frame run. The count is asserted first
    // because the lines below index into the list, the bar's error before the collider's.
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_NE(errors[0].find("field 'patienceBar' is not set"), std::string::npos);
    EXPECT_NE(errors[1].find("trigger collider"), std::string::npos);
}

}  // namespace
}  // namespace counter_test
