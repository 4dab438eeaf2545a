/*
 * Plays one customer from the order to the departure. SetOrders fixes the order and its reward, a
 * routine drains the patience, and a pointer release checks a product lying over the customer
 * against the order. Correct products shrink the order until it is empty and the reward is paid; a
 * wrong product or spent patience leads to LeaveCustomer with a penalty. Those ends and the close
 * of the day all meet in Depart, where hasLeft makes sure that the departure is announced once.
 */
#include "game/counter/customer.hpp"

#include <algorithm>

#include "engine/format.hpp"
#include "engine/input.hpp"
#include "engine/locale.hpp"
#include "engine/log.hpp"
#include "engine/random.hpp"
#include "game/counter/barcode_scanner.hpp"
#include "game/counter/money.hpp"
#include "game/floor/conveyor_belt.hpp"
#include "game/floor/item_component.hpp"
#include "game/floor/item_data.hpp"
#include "game/floor/working_day.hpp"
#include "game/market/market_effect_controller.hpp"
#include "game/shift/penalty_bar_manager.hpp"
#include "game/tutorial/tutorial_manager.hpp"

namespace game {

namespace {

// Faces show just below the customer's middle for a short while.
constexpr float kFaceDrop = 0.8f;
constexpr float kFaceLifetime = 2.0f;

// The localised product name: the "ProductTable" entry keyed by the name without any blank.
std::string LocalisedName(engine::World& world, const ItemData& item) {
    std::string key = engine::ReplaceAll(item.itemName, " ", "");
    // Without a localization service the key itself is shown, so "Orange Juice" would read
    // "OrangeJuice".
    if (auto* locale = world.Find<engine::Localization>()) return locale->Get("ProductTable", key);
    return key;
}

}  // namespace

// Fades from green through orange to red as the bar empties. A fill of 1 gives green, 0.75 gives
// (0.5, 0.825, 0), 0.5 gives (1, 0.65, 0), 0.25 gives (1, 0.325, 0) and 0 gives red. Both halves
// yield the same orange at 0.5, so the colour does not jump there.
engine::Color Customer::PatienceColor(float fill) {
    if (fill >= 0.5f) {
        float t = engine::Clamp01((fill - 0.5f) * 2.0f);
        return {1.0f - t, 0.65f + 0.35f * t, 0.0f, 1.0f};
    }
    float t = engine::Clamp01(2.0f * fill);
    return {1.0f, 0.65f * t, 0.0f, 1.0f};
}

std::string Customer::OrderLine(const std::string& spriteName, const std::string& name, int32_t quantity) {
    std::string line = "<style=\"" + spriteName + "\"><sprite name=\"" + spriteName + "\"> " + name;
    // A single piece carries no count; two pieces add " x2".
    if (quantity >= 2) line += engine::Format(" x{0}", quantity);
    line += "\n";
    return line;
}

// The reward is worked out once for the full order and is not reduced as products are delivered.
// One product at 40 and two at 25 make 90, paid when the last of them arrives. The saturating
// arithmetic keeps huge prices or quantities from wrapping round to a negative reward.
void Customer::SetOrders(std::vector<OrderEntry> orders) {
    requestedOrders = std::move(orders);
    rewardAmount = 0;
    for (const auto& line : requestedOrders)
        if (line.item)
            rewardAmount =
                engine::SaturatingAdd(rewardAmount, engine::SaturatingMul(line.item->price, line.quantity));
    UpdateOrderText();
}

void Customer::SetMoneyReward(std::string prefab, engine::Ref<engine::Entity> spawnPoint,
                              engine::Ref<engine::Entity> spawnParent) {
    moneyPrefab = std::move(prefab);
    moneySpawnPoint = spawnPoint;
    moneySpawnParent = spawnParent;
}

void Customer::OnStart() {
    engine::World& world = TheWorld();
    conveyorBelt = ConveyorBelt::Instance;
    tutorialManager = world.FindFirst<TutorialManager>();
    barcodeScanner = world.FindFirst<BarcodeScanner>();

    // Start of the time that PayReward measures for the quick delivery bonus.
    deliveryStartTime = float(engine::GameTime());

    if (auto* market = MarketEffectController::Instance.Get(); market && market->hasGiftBoxBonus) {
        // Must happen before the patience routine starts, which copies the total into its
        // countdown. With a multiplier of 1.5, 20 seconds become 30.
        totalPatienceTime = market->giftBoxPatienceMultiplier * totalPatienceTime;
        engine::Log::Info(
            engine::Format("[GiftBox] Customer patience increased to {0} seconds.", totalPatienceTime));
    }

    StartRoutine(PatienceRoutine(), engine::StartMode::Now);
    // If the order was set before this method ran, there was no scanner reference yet to pass the
    // products to; this second call does it.
    UpdateOrderText();
}

engine::Routine Customer::PatienceRoutine() {
    // In the tutorial a customer waits without limit.
    if (auto* tutorial = tutorialManager.Get(); tutorial && tutorial->isTutorialMode) {
        engine::Log::Info("[Tutorial] Müþteri sabrý sýnýrsýz, countdown devre dýþý");
        if (auto* bar = patienceBar.Get()) {
            bar->SetFill(1);
            bar->color = {0, 1, 0, 1};
        }
        // Ends the routine without leaving, so in the tutorial patience cannot drive the customer
        // away.
        co_return;
    }
    float remaining = totalPatienceTime;
    while (remaining > 0) {
        // The clamp makes the countdown end exactly at 0, so the fill stays between 0 and 1. The
        // division below is sound because the loop is entered only with a total above 0; with no
        // patience at all the customer leaves at once.
        remaining = engine::Clamp(remaining - engine::DeltaTime(), 0.0f, totalPatienceTime);
        float fill = remaining / totalPatienceTime;
        if (auto* bar = patienceBar.Get()) {
            bar->SetFill(fill);
            bar->color = PatienceColor(fill);
        }
        // Also waited for after the step that reaches 0, so the empty bar is up for a frame before
        // the customer goes.
        co_await engine::NextFrame{};
    }
    // The game's own log text, odd letters and all (docs/game-guide.md, Names and files).
    engine::Log::Info("Müþterinin sabrý tükendi!");
    LeaveCustomer();
}

void Customer::OnFrame() {
    if (hasLeft) return;
    // At the day's end the customer goes through Depart directly, without the penalty that
    // LeaveCustomer gives for an unfinished order.
    if (auto* day = WorkingDay::Instance.Get(); day && day->dayEnded) {
        engine::Log::Info("[Customer] Gün bittikten sonra hala sahnede => Destroy!");
        Depart();
        return;
    }
    auto* input = TheWorld().Find<engine::Input>();
    if (!input || !input->PointerReleased()) return;
    HandleRelease();
}

// Judges the product dropped on this customer. It is used up whether right or wrong: a wrong one
// ends the visit with a penalty, a right one shortens the order, and the last one pays.
void Customer::HandleRelease() {
    engine::World& world = TheWorld();

    // At most one product per release: the first tagged object with a product component that no other
    // customer or the bin has taken in this frame.
    engine::Entity* product = nullptr;
    ItemComponent* item = nullptr;
    for (const engine::Ref<engine::Entity>& object : objectsOverCustomer) {
        engine::Entity* e = world.Resolve(object.Id());
        // An object that was destroyed while over the customer no longer resolves and is passed
        // over, as are things with another tag.
        if (!e || e->Tag() != targetTag) continue;
        auto* component = e->Get<ItemComponent>();
        if (!component || ItemComponent::Taken(*e)) continue;
        product = e;
        item = component;
        break;
    }
    if (!product) return;

    int found = -1;
    for (size_t i = 0; i < requestedOrders.size(); ++i) {
        const OrderEntry& line = requestedOrders[i];
        // The product must bear the same name and must have been scanned. An ordered product that
        // skipped the scanner finds no line and counts as wrong.
        if (line.item && item->itemName && line.item->itemName == item->itemName->itemName &&
            item->isScanned) {
            found = int(i);
            break;
        }
    }

    if (found < 0) {
        ShowFace(angryFacePrefab);
        // Taken off the belt's list before it is destroyed, so the spawner does not count it as a
        // product on offer.
        if (auto* belt = conveyorBelt.Get()) belt->RemoveFromActiveItems(product);
        world.Destroy(product);
        // The order still has lines at this point, which is what makes LeaveCustomer register the
        // penalty.
        LeaveCustomer();
        return;
    }

    // Counted per product, not per customer: an order of three products registers three correct
    // deliveries.
    if (auto* day = WorkingDay::Instance.Get()) day->RegisterCorrectDelivery();
    if (auto* belt = conveyorBelt.Get()) belt->RemoveFromActiveItems(product);
    world.Destroy(product);

    OrderEntry& line = requestedOrders[size_t(found)];
    // A line of 2 drops to 1 and stays; the next delivery brings it to 0 and removes it. The
    // reference must not be used after the erase, which invalidates it.
    line.quantity -= 1;
    if (line.quantity < 1) requestedOrders.erase(requestedOrders.begin() + found);
    UpdateOrderText();
    if (!requestedOrders.empty()) return;

    ShowFace(happyFacePrefab);
    // The order is empty now, so the LeaveCustomer call below adds no penalty. The payment comes
    // first because that call also destroys this object.
    PayReward();
    if (auto* tutorial = tutorialManager.Get();
        tutorial && tutorial->isTutorialMode && tutorial->currentStep == TutorialStep::GiveToCustomer) {
        engine::Log::Info("[Tutorial] Müþteri teslimatý tamamlandý. Tutorial adýmý ilerletiliyor");
        tutorial->AdvanceStep();
    }
    if (auto* scanner = barcodeScanner.Get()) scanner->ClearExpectedItems();
    LeaveCustomer();
}

void Customer::ShowFace(const std::string& prefab) {
    if (prefab.empty()) return;
    engine::World& world = TheWorld();
    engine::Vec3 at = Owner().Position();
    at.y -= kFaceDrop;
    // Created without a parent, so that the face outlives the customer, who is often destroyed in
    // the same step.
    engine::Entity& face = world.Instantiate(prefab, at, /*rotation=*/0, /*parent=*/nullptr);
    world.DestroyAfter(&face, kFaceLifetime);
}

// Adds the reward and the market's bonuses to one shared pile of money, creating it if there is
// none. For a reward of 90 with a coupon hit and a tip, the pile gets 180 and then 22. Without a
// prefab or a spawn point nothing is paid.
void Customer::PayReward() {
    if (moneyPrefab.empty() || !moneySpawnPoint) return;
    engine::World& world = TheWorld();

    // A pile banked in this frame is about to vanish: it takes no more payments.
    Money* pile = nullptr;
    for (Money* candidate : world.FindAll<Money>())
        if (!candidate->PendingDestroy() && !candidate->Owner().PendingDestroy()) {
            pile = candidate;
            break;
        }
    // Remembered before the pile is created, because it selects the wording of the log lines; the
    // amounts are the same on both paths.
    bool existing = pile != nullptr;
    if (!pile) {
        engine::Entity& spot = *moneySpawnPoint;
        engine::Entity& created =
            world.Instantiate(moneyPrefab, spot.Position(), spot.Rotation(), moneySpawnParent.Get());
        pile = created.Get<Money>();
        if (!pile) return;
    }

    auto* market = MarketEffectController::Instance.Get();
    int32_t amount = rewardAmount;
    if (market && market->hasCouponEffect) {
        float roll = world.Rng().Value();
        // A chance of 0.3 doubles on a roll of 0.29 but not on 0.3. The roll is drawn only while
        // the coupon effect is active, so the effect also shifts the later random numbers.
        if (roll < market->couponDoubleRewardChance) {
            amount = engine::SaturatingMul(amount, 2);
            engine::Log::Info(engine::Format(existing ? "[Coupon] DOUBLE reward triggered! +{0}"
                                                      : "[Coupon] DOUBLE reward triggered via prefab! +{0}",
                                             amount));
        } else {
            engine::Log::Info(existing ? "[Coupon] No double reward."
                                       : "[Coupon] No double reward via prefab.");
        }
    }
    pile->AddToAmount(amount);

    if (market && market->hasTipChanceBoost) {
        float roll = world.Rng().Value();
        engine::Log::Info(engine::Format(existing ? "[TipBox] Rolled: {0:F2}, Chance: {1}"
                                                  : "[TipBox] Rolled (PrefabPath): {0:F2}, Chance: {1}",
                                         roll, market->tipChanceBonus));
        if (roll < market->tipChanceBonus) {
            // Always from the undoubled base, halves to even.
            int32_t tip = engine::RoundToInt(float(rewardAmount) * 0.25f);
            engine::Log::Info(engine::Format(
                existing ? "[TipBox] Customer left a tip! +{0}" : "[TipBox] TIP SUCCESS via prefab! +{0}",
                tip));
            pile->AddToAmount(tip);
        } else {
            engine::Log::Info(existing ? "[TipBox] No tip given this time." : "[TipBox] No tip via prefab.");
        }
    }

    if (market && market->hasQuickDeliveryBonus) {
        float elapsed = float(engine::GameTime()) - deliveryStartTime;
        // The threshold itself still earns the bonus: with a limit of 10 seconds, a delivery after
        // exactly 10 is fast.
        if (elapsed <= market->quickDeliveryThreshold) {
            engine::Log::Info(engine::Format("[Stopwatch] Fast delivery! +{0} bonus (Elapsed: {1:F2}s)",
                                             market->quickDeliveryBonusAmount, elapsed));
            pile->AddToAmount(market->quickDeliveryBonusAmount);
        } else {
            engine::Log::Info(engine::Format("[Stopwatch] No bonus. Delivery took {0:F2}s (Threshold: {1}s)",
                                             elapsed, market->quickDeliveryThreshold));
        }
    }
}

// The way out for a finished order, a wrong product and spent patience. Whether a penalty is due
// is read from the order itself, so callers need not say why the customer goes.
void Customer::LeaveCustomer() {
    if (hasLeft) return;
    if (!requestedOrders.empty()) {
        engine::Log::Info("[Penalty] Sabýr bitti, ürün teslim edilmediði için ceza veriliyor.");
        // By type at each leave, not through Instance: an unpublished second bar still takes the penalty.
        if (auto* penalty = TheWorld().FindFirst<PenaltyBarManager>()) penalty->RegisterWrongProduct();
    }
    if (auto* scanner = barcodeScanner.Get()) scanner->ClearExpectedItems();
    Depart();
}

void Customer::Depart() {
    // A customer leaves once: a second way out before the object is gone changes nothing.
    if (hasLeft) return;
    // Set before the event goes out, so that a listener which leads back here finds the departure
    // already under way. The event in turn precedes the destruction, while the customer can still
    // be read.
    hasLeft = true;
    OnCustomerLeft.Emit();
    TheWorld().Destroy(&Owner());
}

void Customer::UpdateOrderText() {
    auto* label = requestedItemText.Get();
    if (!label) {
        engine::Log::Warning("RequestedItemText atanmamýþ!");
        return;
    }
    std::string text;
    // Lines without a product record are left out of the text, just as SetOrders leaves them out
    // of the reward.
    for (const auto& line : requestedOrders)
        if (line.item)
            text += OrderLine(line.item->spriteName, LocalisedName(TheWorld(), *line.item), line.quantity);
    label->SetText(text);
    UpdateBarcodeScannerUI();
}

// Sends the complete remaining order rather than the change, since SetExpectedItems replaces its
// list.
void Customer::UpdateBarcodeScannerUI() {
    auto* scanner = barcodeScanner.Get();
    if (!scanner) return;
    std::vector<std::shared_ptr<const ItemData>> items;
    items.reserve(requestedOrders.size());
    for (const auto& line : requestedOrders) items.push_back(line.item);
    scanner->SetExpectedItems(items);
}

void Customer::OnTriggerEnter(engine::Collider& other) {
    // Keeps the set that HandleRelease searches: a product can be delivered from the moment it
    // enters the trigger until it leaves it.
    objectsOverCustomer.Enter(other);
}

void Customer::OnTriggerExit(engine::Collider& other) {
    objectsOverCustomer.Exit(other);
}

void Customer::CheckWiring(engine::WiringCheck& check) const {
    check.NeedRef(patienceBar, "patienceBar");
    bool trigger = false;
    for (const auto& c : Owner().Components())
        if (auto* collider = dynamic_cast<const engine::Collider*>(c.get());
            collider && collider->IsTrigger())
            trigger = true;
    // Without a trigger collider the enter and exit events above would not come, and no product
    // could be delivered.
    check.Need(trigger, "trigger collider", "is missing");
}

}  // namespace game
