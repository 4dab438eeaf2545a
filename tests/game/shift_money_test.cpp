// The money total: labels, the stored key and the bankruptcy report.
#include <climits>

#include "shift_fixture.hpp"

using namespace shift_test;

class Wallet : public ShiftTest {
protected:
    // The amount has to be stored before Load, because the wallet takes its total from the key
    // when the scene starts.
    void StartWith(int money) {
        SetMoney(money);
        Load();
        Frames(1);
    }
};

TEST_F(Wallet, AFreshInstallationShowsZeroAndAnAdditionIsStoredAtOnce) {
    Load();
    Frames(1);
    EXPECT_EQ(Text("MoneyText"), "0");
    EXPECT_EQ(Text("MoneyText2"), "0");
    wallet->AddMoney(25);
    EXPECT_EQ(Text("MoneyText"), "25");
    EXPECT_EQ(Text("MoneyText2"), "25");
    EXPECT_EQ(Prefs().GetInt("TotalMoney"), 25);
}

TEST_F(Wallet, AChargeBelowZeroIsStoredShownAndOpensTheContinue) {
    StartWith(30);
    // 30 - 40 = -10: the debt is kept and shown, not cut off at zero.
    wallet->ReduceMoney(40);
    EXPECT_EQ(Text("MoneyText"), "-10");
    EXPECT_EQ(Prefs().GetInt("TotalMoney"), -10);
    EXPECT_TRUE(Active("ContinuePanel"));
    EXPECT_EQ(engine::TimeScale(), 0);
    EXPECT_TRUE(log.Has("Ýlk iflas! Reklam hakký veriliyor..."));
}

TEST_F(Wallet, AChargeThatLeavesMoneyOpensNothing) {
    StartWith(30);
    wallet->ReduceMoney(10);
    EXPECT_EQ(wallet->GetMoneyAmount(), 20);
    EXPECT_FALSE(Active("ContinuePanel"));
    EXPECT_FALSE(Active("GameOverPanel"));
}

TEST_F(Wallet, ANegativeAdditionNeverReportsABankruptcy) {
    StartWith(5);
    // 5 - 7 = -2 is below zero too, but the bankruptcy report belongs to ReduceMoney, so no panel
    // opens.
    wallet->AddMoney(-7);
    EXPECT_EQ(Text("MoneyText"), "-2");
    EXPECT_EQ(Prefs().GetInt("TotalMoney"), -2);
    EXPECT_FALSE(Active("ContinuePanel"));
}

TEST_F(Wallet, SettingTheTotalRaisesANegativeAmountAndStoresIt) {
    StartWith(40);
    // Unlike a charge or an addition, setting the total does not accept a debt: -15 becomes 0.
    wallet->SetMoneyAmount(-15);
    EXPECT_EQ(Text("MoneyText"), "0");
    // Stored at once: a quit here must not bring the old total back.
    EXPECT_EQ(Prefs().GetInt("TotalMoney"), 0);
    Relaunch();
    Load();
    Frames(1);
    EXPECT_EQ(Text("MoneyText"), "0");
}

// INT_MAX - 5 + 100 stops at INT_MAX. From 0, adding INT_MIN + 10 is still in range, and the
// charge of 100 would pass the lower limit by 90, so it stops at INT_MIN. Plain int arithmetic
// would overflow here, which is undefined.
TEST_F(Wallet, ArithmeticSaturatesAtTheIntegerLimits) {
    StartWith(INT_MAX - 5);
    wallet->AddMoney(100);
    EXPECT_EQ(wallet->GetMoneyAmount(), INT_MAX);
    wallet->SetMoneyAmount(0);
    wallet->AddMoney(INT_MIN + 10);
    wallet->ReduceMoney(100);
    EXPECT_EQ(wallet->GetMoneyAmount(), INT_MIN);
}

TEST_F(Wallet, ASecondWalletRemovesItselfAndTheFirstStaysPublished) {
    Load();
    Frames(1);
    engine::Entity& second = World().Create("SecondWallet");
    second.Add<game::TotalMoneyDisplay>();
    // The second wallet gives way while it is being added; no frame has to run first.
    EXPECT_TRUE(second.PendingDestroy());
    EXPECT_EQ(game::TotalMoneyDisplay::Instance.Get(), wallet);
}

TEST_F(Wallet, ASceneReloadPublishesTheNewWalletWithTheStoredTotal) {
    StartWith(70);
    World().LoadScene("GameScene");
    Frames(2);
    // The fixture's wallet pointer still refers to the old scene, so the new wallet is looked up
    // here.
    auto* fresh = World().FindFirst<game::TotalMoneyDisplay>();
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(game::TotalMoneyDisplay::Instance.Get(), fresh);
    EXPECT_EQ(fresh->GetMoneyAmount(), 70);
}
