/*
 * Holds the player's money, and with each change updates the labels and saves the total to the
 * preferences. OnStart loads the stored total before anything is drawn, and a reduction is also
 * reported to PenaltyWatch, which may end the game.
 */
#include "game/shift/total_money_display.hpp"

#include "engine/format.hpp"
#include "engine/prefs.hpp"
#include "game/saving/saved_keys.hpp"
#include "game/shift/penalty_watch.hpp"

namespace game {

decltype(TotalMoneyDisplay::Instance) TotalMoneyDisplay::Instance;

void TotalMoneyDisplay::OnCreate() {
    if (!Instance.Publish(*this)) return;
}

void TotalMoneyDisplay::OnStart() {
    LoadMoney();
    UpdateMoneyText();
}

void TotalMoneyDisplay::AddMoney(int amount) {
    totalMoney = engine::SaturatingAdd(totalMoney, amount);
    SaveMoney();
    UpdateMoneyText();
}

void TotalMoneyDisplay::ReduceMoney(int amount) {
    totalMoney = engine::SaturatingSub(totalMoney, amount);
    UpdateMoneyText();
    SaveMoney();
    // Reported after saving, with the new total. The receiver sorts out the harmless ones: paying
    // 30 from 20 reports -10 and counts, paying 20 reports 0 and does not.
    if (PenaltyWatch::Instance) PenaltyWatch::Instance->RegisterBankruptcy(float(totalMoney));
}

void TotalMoneyDisplay::SetMoneyAmount(int newAmount) {
    // Unlike ReduceMoney, this cannot leave a debt: -50 becomes 0.
    totalMoney = newAmount < 0 ? 0 : newAmount;
    UpdateMoneyText();
    // Stored too: a quit after the day's tax or a continue must not bring the old total back.
    SaveMoney();
}

void TotalMoneyDisplay::LoadMoney() {
    totalMoney = TheWorld().Preferences().GetInt(kTotalMoneyKey, 0);
}

void TotalMoneyDisplay::SaveMoney() {
    auto& prefs = TheWorld().Preferences();
    prefs.SetInt(kTotalMoneyKey, totalMoney);
    prefs.Save();
}

void TotalMoneyDisplay::UpdateMoneyText() {
    const std::string text = engine::ToText(totalMoney);
    for (const auto& label : totalMoneyTexts)
        if (label) label->SetText(text);
}

}  // namespace game
