#pragma once
// The player's wallet: the one money total, kept under "TotalMoney" and shown on any number of labels.
#include <cstdint>
#include <vector>

#include "engine/published.hpp"
#include "engine/ui.hpp"
#include "engine/world.hpp"

namespace game {

class TotalMoneyDisplay : public engine::Component {
public:
    static engine::Published<TotalMoneyDisplay, engine::InstancePolicy::NewcomerDestroyed> Instance;

    std::vector<engine::Ref<engine::Label>> totalMoneyTexts;

    // Adds and stores at once; a negative amount is never reported to the penalty bar.
    void AddMoney(int amount);
    // Takes away, stores, and always reports the new total to the penalty bar.
    void ReduceMoney(int amount);
    // Sets the total (a negative amount becomes 0) and stores it.
    void SetMoneyAmount(int newAmount);
    int GetMoneyAmount() const { return totalMoney; }

    void OnCreate() override;
    void OnStart() override;

private:
    void LoadMoney();
    void SaveMoney();
    void UpdateMoneyText();

    int32_t totalMoney = 0;
};

}  // namespace game
