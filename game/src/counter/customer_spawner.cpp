/*
 * Brings customers and thieves in on two random countdowns while the day has enough time left.
 * Both take a free spawn point and walk to the target point with the same index. The spawnOccupied
 * map and customerCount keep the books: a spawn raises them, and a customer's departure event or a
 * failed order gives them back. Orders are drawn from the products on the belt that no customer
 * present has asked for, so an empty or fully ordered belt holds new customers off.
 */
#include "game/counter/customer_spawner.hpp"

#include <algorithm>

#include "engine/format.hpp"
#include "engine/log.hpp"
#include "engine/random.hpp"
#include "engine/while_alive.hpp"
#include "game/counter/customer.hpp"
#include "game/counter/thief.hpp"
#include "game/floor/conveyor_belt.hpp"
#include "game/floor/item_component.hpp"
#include "game/floor/working_day.hpp"
#include "game/market/market_effect_controller.hpp"

namespace game {

decltype(CustomerSpawner::Instance) CustomerSpawner::Instance;

namespace {

constexpr float kWalkInSeconds = 2.0f;
constexpr float kLastQuietSeconds = 10.0f;  // nothing comes in the day's last seconds
constexpr float kArrivalDelay = 1.0f;       // between the arrow and the customer

}  // namespace

// Takes effect at once, because both running countdowns are drawn again from the new ranges. A
// customerSpawn of 5 gives waits between 5 and 7 seconds.
void CustomerSpawner::SetDifficulty(int32_t maxOrders, int32_t maxCustomers, float customerSpawn,
                                    float thiefSpawn, int32_t thiefMinSteal, int32_t thiefMaxSteal,
                                    int32_t thiefMaxTotalSteal) {
    currentMaxOrders = maxOrders;
    maxConcurrentCustomers = maxCustomers;
    currentThiefMinSteal = thiefMinSteal;
    currentThiefMaxSteal = thiefMaxSteal;
    currentThiefMaxTotalSteal = thiefMaxTotalSteal;
    minSpawnTime = customerSpawn;
    maxSpawnTime = customerSpawn + 2;
    minThiefSpawnTime = thiefSpawn;
    maxThiefSpawnTime = thiefSpawn + 2;
    engine::Random& rng = TheWorld().Rng();
    customerSpawnTimer = rng.Range(minSpawnTime, maxSpawnTime);
    thiefSpawnTimer = rng.Range(minThiefSpawnTime, maxThiefSpawnTime);
}

// The spawner reads the day's end from the day cycle every frame, so a new day needs nothing here.
void CustomerSpawner::ResetSpawn() {}

void CustomerSpawner::FreeSpawnPoint(engine::Ref<engine::Entity> spawnPoint) {
    auto it = spawnOccupied.find(spawnPoint.Id());
    // Looks the point up instead of indexing the map, so an unknown point does not add an entry.
    if (it != spawnOccupied.end()) it->second = false;
}

bool CustomerSpawner::IsOccupied(const engine::Ref<engine::Entity>& point) const {
    auto it = spawnOccupied.find(point.Id());
    // A point without an entry counts as free.
    return it != spawnOccupied.end() && it->second;
}

void CustomerSpawner::OnStart() {
    // Both access points are set together, and only when this object was accepted as the published
    // one.
    if (Instance.Publish(*this)) SpawnPoints::Instance = this;
    engine::Random& rng = TheWorld().Rng();
    customerSpawnTimer = rng.Range(minSpawnTime, maxSpawnTime);
    thiefSpawnTimer = rng.Range(minThiefSpawnTime, maxThiefSpawnTime);
    engine::Log::Info(
        engine::Format("[CustomerSpawner] Initial customer spawn timer: {0:F2}", customerSpawnTimer));
    engine::Log::Info(engine::Format("[CustomerSpawner] Initial thief spawn timer: {0:F2}", thiefSpawnTimer));
    for (const auto& point : spawnPoints) spawnOccupied[point.Id()] = false;
}

void CustomerSpawner::OnFrame() {
    auto* day = daySystem.Get();
    // The countdowns stand still here as well. With exactly 10 seconds left spawning has already
    // stopped.
    if (!day || day->dayEnded || day->GetRemainingTime() <= kLastQuietSeconds) return;

    float dt = engine::DeltaTime();
    customerSpawnTimer -= dt;
    thiefSpawnTimer -= dt;

    engine::Random& rng = TheWorld().Rng();
    if (customerSpawnTimer <= 0) {
        // The attempt's first steps (and its draw of a point) come before the new interval's draw.
        StartRoutine(TrySpawnCustomer(), engine::StartMode::Now);
        // A new interval is drawn even if the attempt brought nobody, so a full shop is tried
        // again after a normal wait and not in each frame.
        customerSpawnTimer = rng.Range(minSpawnTime, maxSpawnTime);
    }
    if (thiefSpawnTimer <= 0) {
        TrySpawnThief();
        thiefSpawnTimer = rng.Range(minThiefSpawnTime, maxThiefSpawnTime);
    }
}

// A point is usable when it exists, is not occupied and has a target under the same index. With
// five spawn points but three targets, indices 3 and 4 are not offered.
std::vector<size_t> CustomerSpawner::FreePointIndices() const {
    std::vector<size_t> free;
    for (size_t i = 0; i < spawnPoints.size(); ++i)
        if (spawnPoints[i] && !IsOccupied(spawnPoints[i]) && i < targetPoints.size() && targetPoints[i])
            free.push_back(i);
    return free;
}

// Announces, places and equips one customer. The point is chosen before the arrow appears but is
// marked as occupied only after the delay, hence the second check of the point further down.
engine::Routine CustomerSpawner::TrySpawnCustomer() {
    // Dead references go first, so that the count below reflects products that still exist.
    RemoveNullItemsFromConveyor();
    if (customerCount >= maxConcurrentCustomers || GetDistinctItemCount() == 0) co_return;

    std::vector<size_t> free = FreePointIndices();
    if (free.empty()) co_return;
    engine::World& world = TheWorld();
    // The upper bound is exclusive: with three free points the draw gives 0, 1 or 2, all valid
    // positions in the list.
    size_t index = free[size_t(world.Rng().Range(0, int32_t(free.size())))];
    engine::Ref<engine::Entity> chosen = spawnPoints[index];
    engine::Ref<engine::Entity> place = targetPoints[index];

    engine::Vec3 arrowAt = place->Position();
    arrowAt.y -= 1;
    SpawnCompassArrow(arrowAt);

    co_await engine::WaitSeconds{kArrivalDelay};

    // During the wait a thief or another attempt may have taken the point: then nobody comes.
    if (!chosen || !place || IsOccupied(chosen)) {
        engine::Log::Info("[CustomerSpawner] Spawn point taken during the wait; no customer this time.");
        co_return;
    }
    if (customerPrefabs.empty()) co_return;

    // Both books are raised before the order is tried; the else branch undoes them in full if no
    // order can be made.
    spawnOccupied[chosen.Id()] = true;
    const std::string& prefab =
        customerPrefabs[size_t(world.Rng().Range(0, int32_t(customerPrefabs.size())))];
    engine::Entity& customer =
        world.Instantiate(prefab, chosen->Position(), /*rotation=*/0, /*parent=*/nullptr);
    customerCount += 1;

    // Success also proves that the entity has a Customer component, which is why the pointer below
    // is used without a check.
    if (RequestRandomOrders(customer)) {
        if (auto* day = WorkingDay::Instance.Get()) day->RegisterCustomerArrival();
        StartRoutine(MoveToTarget(&customer, place), engine::StartMode::Now);
        auto* component = customer.Get<Customer>();
        // The point is captured by value, because this routine and its locals are gone by the time
        // the customer leaves.
        component->OnCustomerLeft.Subscribe(engine::WhileAlive(
            this, [chosen](CustomerSpawner& spawner) { spawner.HandleCustomerLeft(chosen); }));
        component->SetMoneyReward(moneyPrefab, moneySpawnPoint, moneySpawnParent);
    } else {
        // The game's own log text, odd letters and all (docs/game-guide.md, Names and files).
        engine::Log::Info("Müþteri sipariþ verecek ürün bulamadý, spawn iptal edildi.");
        world.Destroy(&customer);
        spawnOccupied[chosen.Id()] = false;
        customerCount -= 1;
    }
}

// Independent of the customer limit and of what lies on the belt: a thief needs just a free point
// and a template.
void CustomerSpawner::TrySpawnThief() {
    std::vector<size_t> free = FreePointIndices();
    if (free.empty()) return;
    engine::World& world = TheWorld();
    size_t index = free[size_t(world.Rng().Range(0, int32_t(free.size())))];
    engine::Ref<engine::Entity> chosen = spawnPoints[index];
    engine::Ref<engine::Entity> place = targetPoints[index];
    // Checked before the point is marked, so that a missing template does not leave it blocked.
    if (thiefPrefab.empty() || !world.HasTemplate(thiefPrefab)) return;
    spawnOccupied[chosen.Id()] = true;

    engine::Entity& thief =
        world.Instantiate(thiefPrefab, chosen->Position(), /*rotation=*/0, /*parent=*/nullptr);
    StartRoutine(MoveToTarget(&thief, place), engine::StartMode::Now);
    // The thief is told its point because no departure event is subscribed here; the point becomes
    // free again through FreeSpawnPoint.
    if (auto* component = thief.Get<Thief>()) {
        component->SetStealAmounts(currentThiefMinSteal, currentThiefMaxSteal);
        component->SetSpawnPoint(chosen);
        component->SetMaxTotalSteal(currentThiefMaxTotalSteal);
    }
}

// Glides the visitor from its current place to the target in two seconds, then plays the arrival
// sound. After 0.5 seconds it has covered a quarter of the way. The target is read once, so a
// target that moves later is not followed.
engine::Routine CustomerSpawner::MoveToTarget(engine::Ref<engine::Entity> customer,
                                              engine::Ref<engine::Entity> target) {
    if (!customer || !target) co_return;
    engine::Vec3 start = customer->Position();
    engine::Vec3 end = target->Position();
    float elapsed = 0;
    while (elapsed < kWalkInSeconds) {
        // The visitor may have been destroyed during the wait for the next frame, so the reference
        // is tested again before each use.
        if (!customer) co_return;
        elapsed += engine::DeltaTime();
        customer->SetPosition(engine::Lerp(start, end, engine::Clamp01(elapsed / kWalkInSeconds)));
        co_await engine::NextFrame{};
    }
    if (!customer) co_return;
    // Sets the exact end position whatever the length of the last frame.
    customer->SetPosition(end);
    if (auto* source = customerSpawnAudioSource.Get(); source && customerSpawnClip)
        source->PlayOnce(customerSpawnClip);
}

// Counts products by their shared record: three milk cartons and one loaf of bread make 2. Objects
// that are gone or carry no record do not count.
int32_t CustomerSpawner::GetDistinctItemCount() {
    std::vector<const ItemData*> seen;
    if (auto* belt = conveyorBelt.Get())
        for (const auto& ref : belt->activeItems) {
            auto* object = ref.Get();
            auto* item = object ? object->Get<ItemComponent>() : nullptr;
            if (!item || !item->itemName) continue;
            if (std::find(seen.begin(), seen.end(), item->itemName.get()) == seen.end())
                seen.push_back(item->itemName.get());
        }
    return int32_t(seen.size());
}

// Builds an order of different products, one piece each, and returns false if none can be made;
// the caller then removes the customer. With milk, bread and eggs on the belt and bread on another
// customer's order, milk and eggs remain to choose from.
bool CustomerSpawner::RequestRandomOrders(engine::Entity& customer) {
    RemoveNullItemsFromConveyor();
    auto* belt = conveyorBelt.Get();
    if (!belt || belt->activeItems.empty()) return false;

    std::vector<std::shared_ptr<const ItemData>> candidates;
    for (const auto& ref : belt->activeItems) {
        auto* object = ref.Get();
        auto* item = object ? object->Get<ItemComponent>() : nullptr;
        if (!item || !item->itemName) continue;
        if (std::find(candidates.begin(), candidates.end(), item->itemName) == candidates.end())
            candidates.push_back(item->itemName);
    }
    if (candidates.empty()) {
        engine::Log::Error("Conveyor belt'te geçerli ürün bulunamadý.");
        return false;
    }

    engine::World& world = TheWorld();
    std::vector<const ItemData*> ordered;
    // Takes in every customer present, so one product is not wanted by two of them at once. That
    // is what lets the scanner find a customer by product name alone.
    for (Customer* other : world.FindAll<Customer>())
        for (const auto& line : other->requestedOrders)
            if (line.item) ordered.push_back(line.item.get());
    std::erase_if(candidates, [&](const std::shared_ptr<const ItemData>& record) {
        return std::find(ordered.begin(), ordered.end(), record.get()) != ordered.end();
    });
    if (candidates.empty()) {
        engine::Log::Info("Tüm ürünler sipariþ edildi, yeni müþteri spawn edilmeyecek.");
        return false;
    }

    engine::Random& rng = world.Rng();
    // The upper bound is exclusive, hence the plus one: a maximum of 3 gives 1 to 3 lines. The
    // saturating sum keeps the largest possible maximum from overflowing.
    int32_t lines = rng.Range(1, engine::SaturatingAdd(currentMaxOrders, 1));
    std::vector<Customer::OrderEntry> order;
    // Also ends when the candidates run out: 3 lines drawn with 2 products left make an order of
    // 2.
    for (int32_t i = 0; i < lines && !candidates.empty(); ++i) {
        size_t pick = size_t(rng.Range(0, int32_t(candidates.size())));
        order.push_back({candidates[pick], 1});
        // Removing the pick keeps the same product from appearing on two lines of one order.
        candidates.erase(candidates.begin() + long(pick));
    }
    auto* component = customer.Get<Customer>();
    if (!component) return false;
    component->SetOrders(std::move(order));
    return true;
}

void CustomerSpawner::RemoveNullItemsFromConveyor() {
    if (auto* belt = conveyorBelt.Get())
        std::erase_if(belt->activeItems, [](const engine::Ref<engine::Entity>& ref) { return !ref; });
}

// Runs once per customer, since Customer::Depart emits its event a single time; a second run would
// push the count too low.
void CustomerSpawner::HandleCustomerLeft(engine::Ref<engine::Entity> spawnPoint) {
    customerCount -= 1;
    spawnOccupied[spawnPoint.Id()] = false;
}

void CustomerSpawner::SpawnCompassArrow(engine::Vec3 targetPosition) {
    auto* market = MarketEffectController::Instance.Get();
    // The arrow appears only while the market effect allows it; the customer's delay is the same
    // either way.
    if (!market || !market->canBroadcastAlert || compassArrowPrefab.empty()) return;
    engine::World& world = TheWorld();
    engine::Entity& arrow =
        world.Instantiate(compassArrowPrefab, targetPosition, /*rotation=*/0, /*parent=*/nullptr);
    world.DestroyAfter(&arrow, compassArrowLifetime);
}

void CustomerSpawner::CheckWiring(engine::WiringCheck& check) const {
    engine::World& world = TheWorld();
    check.NeedRef(conveyorBelt, "conveyorBelt");
    check.NeedRef(daySystem, "daySystem");
    check.Need(!customerPrefabs.empty(), "customerPrefabs", "is empty");
    for (const auto& name : customerPrefabs)
        check.Need(world.HasTemplate(name), "customerPrefabs",
                   "names a template that does not exist: '" + name + "'");
    for (size_t i = 0; i < spawnPoints.size(); ++i) {
        check.Need(bool(spawnPoints[i]), "spawnPoints[" + std::to_string(i) + "]");
        // Spawn and target points are paired by index, so a shorter target list is reported for
        // each spawn point left without a partner.
        check.Need(i < targetPoints.size() && targetPoints[i], "targetPoints[" + std::to_string(i) + "]",
                   "is not set for its spawn point");
    }
    // The thief, the money and the arrow are optional: an empty name passes, but a name that is
    // given must belong to a template.
    if (!thiefPrefab.empty())
        check.Need(world.HasTemplate(thiefPrefab), "thiefPrefab", "names a template that does not exist");
    if (!moneyPrefab.empty())
        check.Need(world.HasTemplate(moneyPrefab), "moneyPrefab", "names a template that does not exist");
    if (!compassArrowPrefab.empty())
        check.Need(world.HasTemplate(compassArrowPrefab), "compassArrowPrefab",
                   "names a template that does not exist");
}

}  // namespace game
