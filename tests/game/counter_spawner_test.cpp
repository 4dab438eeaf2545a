// The spawner: its two timers, the order draw, the walk-in and the shared spawn points.
#include "counter_fixture.hpp"

namespace counter_test {
namespace {

using game::Customer;
using game::CustomerSpawner;

constexpr float kStep = 0.25f;

// The constructor registers the templates under the names MakeSpawner wires in. Tests call
// MakeSpawner, list products as live and script the random draws in the order the spawner takes
// them; one draw more or fewer would shift the later values.
class SpawnerTest : public CounterTest {
protected:
    SpawnerTest() {
        world.AddTemplate("Shopper", [](engine::World& w, engine::Entity& root) {
            root.Add<engine::Body>();
            auto& collider = root.Add<engine::BoxCollider>();
            collider.isTrigger = true;
            auto& bar = w.Create("Bar", &root).Add<engine::Image>();
            auto& label = w.Create("Order", &root).Add<engine::Label>();
            auto& c = root.Add<Customer>();
            c.patienceBar = &bar;
            c.requestedItemText = &label;
            c.totalPatienceTime = 1000;
        });
        world.AddTemplate("Robber", [](engine::World&, engine::Entity& root) {
            root.Add<engine::Body>();
            root.Add<engine::BoxCollider>().isTrigger = true;
            root.Add<game::Thief>();
        });
        world.AddTemplate("Arrow", [](engine::World&, engine::Entity&) {});
        MoneyTemplate();
    }

    // A spawner with `points` spawn points at (4i, -8), each paired with a place at (4i, -3).
    CustomerSpawner& MakeSpawner(int points = 3) {
        belt = &Belt();
        Day(100);
        auto& e = world.Create("CustomerSpawner");
        auto& source = e.Add<engine::AudioSource>();
        spawner = &e.Add<CustomerSpawner>();
        spawner->conveyorBelt = belt;
        spawner->daySystem = day;
        spawner->customerPrefabs = {"Shopper"};
        spawner->thiefPrefab = "Robber";
        spawner->moneyPrefab = "Money";
        spawner->moneySpawnPoint = &MoneySpot();
        spawner->compassArrowPrefab = "Arrow";
        spawner->customerSpawnAudioSource = &source;
        spawner->customerSpawnClip = beep;
        for (int i = 0; i < points; ++i) {
            auto& point = world.Create("Spawn" + std::to_string(i));
            point.SetPosition({4.0f * float(i), -8, 0});
            auto& place = world.Create("Place" + std::to_string(i));
            place.SetPosition({4.0f * float(i), -3, 0});
            // The lists are matched by index: whoever appears at spawnPoints[i] walks to
            // targetPoints[i], so both have to grow together.
            spawner->spawnPoints.push_back(&point);
            spawner->targetPoints.push_back(&place);
        }
        return *spawner;
    }

    // Live products far from everything, as the belt lists them.
    void Live(const ItemRef& item, int pieces = 1) {
        // Products go straight onto the belt's live list, which is enough for the order draw.
        // `belt` is null until MakeSpawner has run, so that call comes first.
        for (int i = 0; i < pieces; ++i) belt->activeItems.push_back(&Product(item, {50, 50}));
    }

    std::vector<Customer*> Customers() { return world.FindAll<Customer>(); }

    CustomerSpawner* spawner = nullptr;
    game::ConveyorBelt* belt = nullptr;
    ItemRef apple = Item("Apple", 10);
    ItemRef milk = Item("Milk", 15);
    ItemRef bread = Item("Bread", 5);
};

// ---------------------------------------------------------------- timers

TEST_F(SpawnerTest, SetDifficultyStoresTheDayAndDrawsBothTimersAtOnce) {
    auto& s = MakeSpawner();
    // For a time, a scripted value is a fraction of the range, here 2 seconds wide: 0.0 gives the
    // customer timer 5, and 1.0 gives the thief timer 20 + 2 = 22. For a count or an index, as in
    // the order tests, the value is taken as it stands.
    Rng().Script({0.0, 1.0});
    // In order: order lines, customers at once, shortest customer interval, shortest thief
    // interval, then the thief's least and greatest theft and its total limit. The longest
    // intervals are derived as the shortest plus 2.
    s.SetDifficulty(2, 3, 5, 20, 1, 5, 20);
    EXPECT_EQ(s.currentMaxOrders, 2);
    EXPECT_EQ(s.maxConcurrentCustomers, 3);
    EXPECT_FLOAT_EQ(s.minSpawnTime, 5);
    EXPECT_FLOAT_EQ(s.maxSpawnTime, 7);
    EXPECT_FLOAT_EQ(s.minThiefSpawnTime, 20);
    EXPECT_FLOAT_EQ(s.maxThiefSpawnTime, 22);
    EXPECT_EQ(s.currentThiefMinSteal, 1);
    EXPECT_EQ(s.currentThiefMaxSteal, 5);
    EXPECT_EQ(s.currentThiefMaxTotalSteal, 20);
    EXPECT_FLOAT_EQ(s.CustomerSpawnTimer(), 5);
    EXPECT_FLOAT_EQ(s.ThiefSpawnTimer(), 22);
    EXPECT_EQ(Rng().ScriptedLeft(), 0u);
}

// The spawner's start draws both timers again and replaces those from SetDifficulty, so the script
// is set after that call: 5 + 0.5 * 2 = 6.00 and 20 + 0.25 * 2 = 20.50.
TEST_F(SpawnerTest, StartPublishesDrawsAndLogsBothTimersAndFreesEveryPoint) {
    auto& s = MakeSpawner();
    s.SetDifficulty(2, 3, 5, 20, 1, 5, 20);
    Rng().Script({0.5, 0.25});
    Frames(1);
    EXPECT_EQ(CustomerSpawner::Instance.Get(), &s);
    EXPECT_TRUE(log.Has("[CustomerSpawner] Initial customer spawn timer: 6.00"));
    EXPECT_TRUE(log.Has("[CustomerSpawner] Initial thief spawn timer: 20.50"));
    for (auto& point : s.spawnPoints) EXPECT_FALSE(s.IsOccupied(point));
}

struct QuietCase {
    float remaining;
    bool ended;
    bool runs;
};

// Exactly 10 seconds left already counts as quiet, 10.01 does not, and an ended day stops the
// timers even with 50 left. Timers of at least 30 seconds cannot run out during these few frames
// and be drawn anew, which would upset the comparison.
TEST_F(SpawnerTest, TimersStandStillInTheLastTenSecondsAndAfterTheDay) {
    const QuietCase cases[] = {
        {10.0f, false, false}, {10.01f, false, true}, {50, true, false}, {50, false, true}};
    auto& s = MakeSpawner();
    s.SetDifficulty(2, 3, 30, 30, 1, 5, 20);
    Frames(1);
    for (const auto& qc : cases) {
        SCOPED_TRACE(qc.remaining);
        Day(qc.remaining).dayEnded = qc.ended;
        float before = s.CustomerSpawnTimer();
        float thiefBefore = s.ThiefSpawnTimer();
        Frames(1, kStep);
        EXPECT_EQ(s.CustomerSpawnTimer() < before, qc.runs);
        EXPECT_EQ(s.ThiefSpawnTimer() < thiefBefore, qc.runs);
    }
}

// A limit of 0 customers makes the counter full from the start. The timer of 0.25 runs out in the
// first frame, the attempt ends before a point is drawn, and the third value gives the next
// interval: 0.25 + 0.5 * 2 = 1.25.
TEST_F(SpawnerTest, FullCounterLetsTheTimerRunOutForNothingAndDrawsANewInterval) {
    auto& s = MakeSpawner();
    Live(apple);
    s.SetDifficulty(2, 0, 0.25f, 100, 1, 5, 20);
    // Both timers at start, then straight the new interval: the failed attempt draws nothing.
    Rng().Script({0, 0, 0.5});
    Frames(1, kStep);
    EXPECT_EQ(Rng().ScriptedLeft(), 0u);
    EXPECT_FLOAT_EQ(s.CustomerSpawnTimer(), 1.25f);
    Seconds(2, kStep);
    EXPECT_TRUE(Customers().empty());
    EXPECT_EQ(s.CustomerCount(), 0);
}

// ---------------------------------------------------------------- a customer's arrival

TEST_F(SpawnerTest, ACustomerIsAnnouncedThenComesWalksInAndIsCounted) {
    auto& market = Market();
    market.canBroadcastAlert = true;
    auto& s = MakeSpawner(1);
    Live(apple);
    // A shortest interval of 0.25 with a draw of 0 lets the timer run out in the very first frame.
    // The draw of 1.0 sets the next interval to 2.25, and when that ends the limit of one customer
    // is already reached.
    s.SetDifficulty(1, 1, 0.25f, 100, 1, 5, 20);
    // Timers, then the point; then the new interval.
    Rng().Script({0, 0, 0, 1.0});
    Frames(1, kStep);
    engine::Entity* arrow = world.FindByName("Arrow(Clone)");
    ASSERT_NE(arrow, nullptr);
    EXPECT_EQ(arrow->Position(), (engine::Vec3{0, -4, 0}));
    EXPECT_TRUE(Customers().empty());
    // The point is not claimed while the arrow shows, but when the customer appears a second
    // later, so a thief can still take it in between.
    EXPECT_FALSE(s.IsOccupied(s.spawnPoints[0]));

    Frames(3, kStep);
    EXPECT_TRUE(Customers().empty());
    Frames(1, kStep);  // one second after the arrow
    auto customers = Customers();
    ASSERT_EQ(customers.size(), 1u);
    Customer& c = *customers[0];
    EXPECT_EQ(c.Owner().Name(), "Shopper(Clone)");
    EXPECT_EQ(s.CustomerCount(), 1);
    EXPECT_TRUE(s.IsOccupied(s.spawnPoints[0]));
    EXPECT_EQ(day->statistics.customersArrivedToday, 1);
    EXPECT_EQ(day->statistics.totalCustomers, 1);
    ASSERT_EQ(c.requestedOrders.size(), 1u);
    EXPECT_EQ(c.requestedOrders[0].item, apple);
    EXPECT_EQ(c.requestedOrders[0].quantity, 1);
    EXPECT_EQ(c.moneyPrefab, "Money");
    EXPECT_EQ(c.moneySpawnPoint.Get(), s.moneySpawnPoint.Get());
    EXPECT_EQ(c.OnCustomerLeft.Count(), 1u);
    // The walk-in took its first step at once.
    EXPECT_FLOAT_EQ(c.Owner().Position().y, -8 + 5 * 0.125f);

    // The walk covers 5 units in two seconds, an eighth a frame: the first step went from -8 to
    // -7.375. It came with the arrival, so seven more frames finish the walk, and the sound
    // follows one frame later.
    Frames(7, kStep);
    EXPECT_EQ(c.Owner().Position(), (engine::Vec3{0, -3, 0}));
    EXPECT_EQ(Plays("beep"), 0u);
    Frames(1, kStep);
    EXPECT_EQ(Plays("beep"), 1u);

    // The arrow lives two seconds.
    EXPECT_EQ(Count("Arrow(Clone)"), 0u);
}

TEST_F(SpawnerTest, WithoutTheAlertThereIsNoArrow) {
    Market().canBroadcastAlert = false;
    auto& s = MakeSpawner(1);
    Live(apple);
    s.SetDifficulty(1, 1, 0.25f, 100, 1, 5, 20);
    // Timers, then the point; then the new interval: the first frame makes the attempt.
    Rng().Script({0, 0, 0, 1.0});
    Frames(1, kStep);
    EXPECT_EQ(Rng().ScriptedLeft(), 0u);
    EXPECT_EQ(Count("Arrow(Clone)"), 0u);
    Frames(4, kStep);  // the arrival delay
    ASSERT_EQ(Customers().size(), 1u) << "the attempt brought nobody";
    EXPECT_EQ(Count("Arrow(Clone)"), 0u);
}

TEST_F(SpawnerTest, ALeavingCustomerGivesItsPlaceAndCountBack) {
    auto& s = MakeSpawner(1);
    Live(apple);
    s.SetDifficulty(1, 1, 0.25f, 100, 1, 5, 20);
    Rng().Script({0, 0, 0, 1.0});
    Seconds(1.5f, kStep);
    ASSERT_EQ(s.CustomerCount(), 1);
    Customer& c = *Customers()[0];
    c.totalPatienceTime = 0;  // leaves at once
    // The routine finds the patience used up within this call. Count and point are checked before
    // another frame runs, so the spawner has to release both while the customer is leaving.
    c.StartRoutine(c.PatienceRoutine(), engine::StartMode::Now);
    ASSERT_TRUE(c.HasLeft());
    EXPECT_EQ(s.CustomerCount(), 0);
    EXPECT_FALSE(s.IsOccupied(s.spawnPoints[0]));
}

// ---------------------------------------------------------------- the order draw

struct DrawCase {
    const char* what;
    int maxOrders;
    double lines;  // the draw of the number of lines
    size_t expected;
};

// Four live objects make two candidates, because the three milks share one record: apple at index
// 0, milk at 1. Pick 1 takes milk, then pick 0 takes apple from what is left. A draw of three
// lines is cut to these two.
TEST_F(SpawnerTest, OrdersHoldOneToMaxDistinctProductsFewerWhenFewerAreFree) {
    const DrawCase cases[] = {
        {"most lines, two free products", 3, 3, 2},
        {"one line", 3, 1, 1},
        {"two of two", 2, 2, 2},
    };
    for (const auto& dc : cases) {
        SCOPED_TRACE(dc.what);
        // Destruction takes effect at the end of a frame, so one frame has to pass before the next
        // scene is built, and `day` is cleared so that it does not point at a destroyed object.
        for (auto* e : world.AllEntities()) world.Destroy(e);
        Frames(1);
        day = nullptr;
        auto& s = MakeSpawner(1);
        Live(apple);
        Live(milk, 3);
        s.SetDifficulty(dc.maxOrders, 1, 0.25f, 100, 1, 5, 20);
        // Timers, point, new interval, then (after the wait) template, lines, picks.
        Rng().Script({0, 0, 0, 1.0, 0, dc.lines, 1, 0});
        Seconds(1.25f, kStep);
        auto customers = Customers();
        ASSERT_EQ(customers.size(), 1u);
        const auto& order = customers[0]->requestedOrders;
        ASSERT_EQ(order.size(), dc.expected);
        EXPECT_EQ(order[0].item, milk);  // the candidate at index 1 went first
        if (order.size() > 1) {
            EXPECT_EQ(order[1].item, apple);
        }
        EXPECT_EQ(customers[0]->rewardAmount, dc.expected == 2 ? 25 : 15);
        // The one-line case leaves its second pick unused; it would become the first timer draw of
        // the next case.
        Rng().ClearScript();
    }
}

// Apple is held by the waiting customer, so milk is the sole candidate and index 0 picks it,
// although three lines were drawn.
TEST_F(SpawnerTest, ProductsOrderedByAWaitingCustomerAreNotOrderedAgain) {
    auto& s = MakeSpawner(2);
    Live(apple);
    Live(milk);
    MakeCustomer({100, 100}, {{apple, 1}}, "Waiting");
    s.SetDifficulty(3, 3, 0.25f, 100, 1, 5, 20);
    Rng().Script({0, 0, 0, 1.0, 0, 3, 0});
    Seconds(1.25f, kStep);
    auto customers = Customers();
    ASSERT_EQ(customers.size(), 2u);
    ASSERT_EQ(customers[1]->requestedOrders.size(), 1u);
    EXPECT_EQ(customers[1]->requestedOrders[0].item, milk);
}

// `twin` shares the name of `apple` but is another record with price 99. Comparing names would
// merge them into one line, while counting objects could order the same apple twice. By identity
// there are two lines, worth 10 + 99 = 109.
TEST_F(SpawnerTest, RecordsAreToldApartByIdentityNotByName) {
    auto& s = MakeSpawner(1);
    ItemRef twin = Item("Apple", 99);
    Live(apple, 3);
    Live(twin);
    s.SetDifficulty(3, 3, 0.25f, 100, 1, 5, 20);
    Rng().Script({0, 0, 0, 1.0, 0, 3, 0, 0});
    Seconds(1.25f, kStep);
    auto customers = Customers();
    ASSERT_EQ(customers.size(), 1u);
    EXPECT_EQ(customers[0]->requestedOrders.size(), 2u);
    EXPECT_EQ(customers[0]->rewardAmount, 109);
}

// An attempt starts as long as products are in play, so the arrow appears. That all of them are
// ordered comes out a second later, when the order is drawn. The customer at (100, 100) was not
// made by the spawner and is not in its count.
TEST_F(SpawnerTest, WhenEveryProductIsOrderedTheArrowShowsButNobodyComes) {
    auto& market = Market();
    market.canBroadcastAlert = true;
    auto& s = MakeSpawner(2);
    Live(apple);
    MakeCustomer({100, 100}, {{apple, 1}}, "Waiting");
    s.SetDifficulty(3, 3, 0.25f, 100, 1, 5, 20);
    Rng().Script({0, 0, 0, 1.0});
    Frames(1, kStep);
    EXPECT_EQ(Count("Arrow(Clone)"), 1u);
    Seconds(1.0f, kStep);
    EXPECT_TRUE(log.Has("Tüm ürünler sipariþ edildi, yeni müþteri spawn edilmeyecek."));
    EXPECT_TRUE(log.Has("Müþteri sipariþ verecek ürün bulamadý, spawn iptal edildi."));
    Frames(1, kStep);
    EXPECT_EQ(Count("Shopper(Clone)"), 0u);
    EXPECT_EQ(s.CustomerCount(), 0);
    EXPECT_FALSE(s.IsOccupied(s.spawnPoints[0]));
    EXPECT_FALSE(s.IsOccupied(s.spawnPoints[1]));
    EXPECT_EQ(day->statistics.customersArrivedToday, 0);
}

// The record is there when the attempt starts and gone when the order is drawn, so this case
// reaches the check after the wait and not the one before it.
TEST_F(SpawnerTest, LiveObjectsWithoutARecordAreAnErrorWhenTheOrderIsDrawn) {
    auto& s = MakeSpawner(1);
    Live(apple);
    s.SetDifficulty(3, 3, 0.25f, 100, 1, 5, 20);
    Rng().Script({0, 0, 0, 1.0});
    Frames(1, kStep);
    // The only product loses its record during the wait.
    belt->activeItems[0]->Get<game::ItemComponent>()->itemName = nullptr;
    Seconds(1.0f, kStep);
    EXPECT_TRUE(log.Has("Conveyor belt'te geçerli ürün bulunamadý."));
    EXPECT_EQ(s.CustomerCount(), 0);
}

// A destroyed product first stays on the live list as an empty reference, hence the size of 1.
// When the timer runs out, the attempt clears such entries, finds nothing left and stops before
// the wait, so no cancellation is logged.
TEST_F(SpawnerTest, DestroyedProductsLeaveTheBeltsLiveListAndNoneInPlayMeansNoAttempt) {
    auto& s = MakeSpawner(1);
    Live(apple);
    world.Destroy(belt->activeItems[0].Get());
    Frames(1);
    EXPECT_EQ(belt->activeItems.size(), 1u);
    Rng().Script({0, 0});
    s.SetDifficulty(3, 3, 0.25f, 100, 1, 5, 20);
    Frames(1, kStep);
    EXPECT_TRUE(belt->activeItems.empty());
    EXPECT_FALSE(log.Contains("spawn iptal"));
    EXPECT_EQ(s.CustomerCount(), 0);
}

// ---------------------------------------------------------------- thieves and shared points

TEST_F(SpawnerTest, AThiefComesWhenItsTimerRunsOutWithoutAnyProduct) {
    auto& s = MakeSpawner(1);
    s.SetDifficulty(3, 3, 100, 0.25f, 2, 4, 9);
    Rng().Script({0, 0});
    Frames(1, kStep);
    auto* thief = world.FindFirst<game::Thief>();
    ASSERT_NE(thief, nullptr);
    EXPECT_EQ(thief->minStealAmount, 2);
    EXPECT_EQ(thief->maxStealAmount, 4);
    EXPECT_EQ(thief->maxTotalSteal, 9);
    EXPECT_EQ(thief->SpawnPoint().Get(), s.spawnPoints[0].Get());
    EXPECT_TRUE(s.IsOccupied(s.spawnPoints[0]));
    Seconds(2.25f, kStep);
    EXPECT_EQ(thief->Owner().Position(), (engine::Vec3{0, -3, 0}));
    EXPECT_EQ(Plays("beep"), 1u);  // the arrival sound plays for thieves too
    world.Destroy(&thief->Owner());
    Frames(1, kStep);
    EXPECT_FALSE(s.IsOccupied(s.spawnPoints[0]));
}

// The values are both timers, the thief's point and the next interval, so another thief is due
// after just 0.25 seconds, while the sole point is still taken.
TEST_F(SpawnerTest, NoFreePointNoThief) {
    auto& s = MakeSpawner(1);
    s.SetDifficulty(3, 3, 100, 0.25f, 2, 4, 9);
    Rng().Script({0, 0, 0, 0});
    Frames(1, kStep);
    ASSERT_EQ(world.FindAll<game::Thief>().size(), 1u);
    Seconds(1, kStep);
    EXPECT_EQ(world.FindAll<game::Thief>().size(), 1u);
}

// A thief takes the point chosen by a customer attempt during its wait: no customer comes.
TEST_F(SpawnerTest, APointTakenDuringTheWaitEndsTheAttemptWithoutACustomer) {
    auto& s = MakeSpawner(1);
    Live(apple);
    s.SetDifficulty(3, 3, 0.25f, 0.5f, 1, 5, 20);
    // Timers; the customer's point and new interval; the thief's point and new interval.
    Rng().Script({0, 0, 0, 1.0, 0, 1.0});
    // The first frame starts the customer's attempt. The second brings the thief, which can take
    // the same point because the wait does not reserve it.
    Frames(2, kStep);
    auto* thief = world.FindFirst<game::Thief>();
    ASSERT_NE(thief, nullptr);
    // The customer's wait ends in the fifth frame. The attempt has to give up without freeing the
    // point, which now belongs to the thief.
    Frames(3, kStep);
    EXPECT_TRUE(Customers().empty());
    EXPECT_EQ(s.CustomerCount(), 0);
    EXPECT_TRUE(s.IsOccupied(s.spawnPoints[0]));
    EXPECT_EQ(day->statistics.customersArrivedToday, 0);
    world.Destroy(&thief->Owner());
    Frames(1, kStep);
    EXPECT_FALSE(s.IsOccupied(s.spawnPoints[0]));
}

// Nothing is scripted, so the numbers must hold for whatever is drawn: customers every 0.25 to
// 2.25 seconds, the thief after 4 to 6. Within 8 seconds two customers and one thief fill the
// three points, which leaves no room for a second thief.
TEST_F(SpawnerTest, AfterADayThatEndedWithEveryoneWaitingTheNextDayFillsTheCounterAgain) {
    auto& s = MakeSpawner(3);
    Live(apple);
    Live(milk);
    Live(bread);
    s.SetDifficulty(1, 2, 0.25f, 4, 1, 5, 20);
    Seconds(8, kStep);
    ASSERT_EQ(s.CustomerCount(), 2);
    ASSERT_EQ(world.FindAll<game::Thief>().size(), 1u);
    day->dayEnded = true;
    Frames(2, kStep);
    EXPECT_EQ(s.CustomerCount(), 0);
    EXPECT_TRUE(Customers().empty());
    EXPECT_TRUE(world.FindAll<game::Thief>().empty());
    for (auto& point : s.spawnPoints) EXPECT_FALSE(s.IsOccupied(point));

    day->SetDayData(2, 100);
    // Thieves now need at least 100 seconds, so customers alone fill the counter. Had the first
    // day's count not been given back, the limit of two would already be reached and nobody would
    // come.
    s.SetDifficulty(1, 2, 0.25f, 100, 1, 5, 20);
    Seconds(6, kStep);
    EXPECT_EQ(s.CustomerCount(), 2);
    EXPECT_EQ(Customers().size(), 2u);
}

// ---------------------------------------------------------------- required wiring

TEST_F(SpawnerTest, MissingWiringIsReportedWhenTheSceneIsChecked) {
    auto& e = world.Create("CustomerSpawner");
    auto& s = e.Add<CustomerSpawner>();
    auto& point = world.Create("Spawn");
    // Two spawn points stand against one place, so index 1 lacks its partner while index 0 is
    // complete and must not be reported.
    s.spawnPoints = {&point, &point};
    s.targetPoints = {&point};
    s.customerPrefabs = {};
    engine::WiringCheck check("GameScene", "CustomerSpawner");
    s.CheckWiring(check);
    std::string all;
    for (const auto& error : check.Errors()) all += error + "\n";
    EXPECT_NE(all.find("'conveyorBelt' is not set"), std::string::npos) << all;
    EXPECT_NE(all.find("'daySystem' is not set"), std::string::npos) << all;
    EXPECT_NE(all.find("'customerPrefabs' is empty"), std::string::npos) << all;
    EXPECT_NE(all.find("'targetPoints[1]' is not set for its spawn point"), std::string::npos) << all;
    EXPECT_EQ(all.find("targetPoints[0]"), std::string::npos) << all;

    engine::WiringCheck again("GameScene", "CustomerSpawner");
    s.customerPrefabs = {"Nobody"};
    s.CheckWiring(again);
    bool named = false;
    for (const auto& error : again.Errors()) named = named || error.find("'Nobody'") != std::string::npos;
    EXPECT_TRUE(named);
}

}  // namespace
}  // namespace counter_test
