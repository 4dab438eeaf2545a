#pragma once
// One customer at the counter: its order, its patience and what it does with the products handed
// over on a pointer release.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/physics.hpp"
#include "engine/routine.hpp"
#include "engine/signal.hpp"
#include "engine/ui.hpp"
#include "engine/world.hpp"
#include "game/counter/counter_order.hpp"

namespace game {

struct ItemData;
class ConveyorBelt;
class BarcodeScanner;
class TutorialManager;

class Customer : public CounterOrder {
public:
    // Found when the customer starts; each may be absent.
    engine::Ref<TutorialManager> tutorialManager;
    engine::Ref<ConveyorBelt> conveyorBelt;
    engine::Ref<BarcodeScanner> barcodeScanner;

    engine::Signal<void(), Customer> OnCustomerLeft{this};

    // Customer Patience (set on the template)
    engine::Ref<engine::Image> patienceBar;
    float totalPatienceTime = 12;
    engine::Ref<engine::Label> requestedItemText;
    std::string happyFacePrefab;
    std::string angryFacePrefab;

    // Reward Settings (overwritten by the spawner before the first frame)
    std::string moneyPrefab;
    engine::Ref<engine::Entity> moneySpawnPoint;
    engine::Ref<engine::Entity> moneySpawnParent;

    float deliveryStartTime = 0;
    int32_t rewardAmount = 0;

    void SetOrders(std::vector<OrderEntry> orders);
    void SetMoneyReward(std::string prefab, engine::Ref<engine::Entity> spawnPoint,
                        engine::Ref<engine::Entity> spawnParent);
    engine::Routine PatienceRoutine();

    // The bar's colour for a fill: green at full over orange at half to red at empty.
    static engine::Color PatienceColor(float fill);
    // One line of the order label: sprite and style S, localised name N, quantity Q.
    static std::string OrderLine(const std::string& spriteName, const std::string& name, int32_t quantity);

    // The objects whose colliders touch the customer's trigger now, in the order they arrived.
    const engine::ContactSet& ObjectsOverCustomer() const { return objectsOverCustomer; }
    // True once the customer has taken one of its ways out.
    bool HasLeft() const { return hasLeft; }

    void OnStart() override;
    void OnFrame() override;
    void OnTriggerEnter(engine::Collider& other) override;
    void OnTriggerExit(engine::Collider& other) override;
    void CheckWiring(engine::WiringCheck& check) const override;

private:
    void LeaveCustomer();
    void UpdateOrderText();
    void UpdateBarcodeScannerUI();
    // Raises OnCustomerLeft and destroys the object, once.
    void Depart();
    void HandleRelease();
    void PayReward();
    void ShowFace(const std::string& prefab);

    const std::string targetTag = "Item";
    engine::ContactSet objectsOverCustomer;
    bool hasLeft = false;
};

}  // namespace game
