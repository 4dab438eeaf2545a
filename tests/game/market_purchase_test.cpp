// The market's entries: the purchases a stored record restores at the start, and a purchase itself.
#include "market_fixture.hpp"

namespace market_test {
namespace {

// ---------------------------------------------------------------- start and restore

TEST_F(MarketTest, AStoredRecordTurnsOnItsItemsAndShowsTheirEntriesOwned) {
    StoreItems({"Coupon", "TaxDocument"});
    Load();
    // The numbers index the effect flags, not the entries: the same two items are entries 0 and 1
    // in the loop below.
    EXPECT_EQ(Flags(*Market()), Only({2, 6}));
    EXPECT_EQ(Count("Market effects restored from save."), 1);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(Entry(i).priceText->Text(), "Owned");
        EXPECT_FALSE(Entry(i).buyButton->Interactable());
        EXPECT_FALSE(Entry(i).informationButton->Interactable());
    }
}

TEST_F(MarketTest, AnEmptyListStillLogsTheRestoreAndNoRecordLogsNothing) {
    // An empty list still makes a record, so the restore runs and logs although it turns on
    // nothing.
    StoreItems({});
    Load();
    EXPECT_EQ(Count("Market effects restored from save."), 1);
    EXPECT_EQ(Flags(*Market()), Only({}));
    // Without the key the next start has nothing to restore. The log is cleared after the
    // relaunch, or the line counted above would spoil the count of 0.
    Prefs().Delete("SaveData");
    Relaunch();
    log.Sink().Clear();
    Load();
    EXPECT_EQ(Count("Market effects restored from save."), 0);
    EXPECT_EQ(Entry(0).priceText->Text(), "150");
    EXPECT_EQ(Entry(0).nameText->Text(), "Coupon Name");
    EXPECT_TRUE(Entry(0).buyButton->Interactable());
}

TEST_F(MarketTest, WithoutASaveManagerTheStartsActAsWithNoRecord) {
    // The record lists the Coupon, so an entry that read it without the manager would show "Owned"
    // instead of its price.
    StoreItems({"Coupon"});
    options.save = false;
    Load();
    EXPECT_EQ(Flags(*Market()), Only({}));
    EXPECT_EQ(Entry(0).priceText->Text(), "150");
    EXPECT_EQ(Count("Market effects restored from save."), 0);
}

TEST_F(MarketTest, AnEntryWithoutItsRecordWarnsAndIgnoresItsBuyPress) {
    options.entryWithoutData = true;
    SetMoney(1000);
    Load();
    EXPECT_EQ(Count("[MarketItemButton] itemData ba\xC3\xB0l\xC3\xBD de\xC3\xB0il!"), 1);
    Entry(2).OnBuyButtonClicked();
    EXPECT_EQ(Wallet()->GetMoneyAmount(), 1000);
    EXPECT_FALSE(Prefs().Has("SaveData"));
}

// ---------------------------------------------------------------- purchases

TEST_F(MarketTest, APurchaseChargesTurnsOnStoresAndShowsOwned) {
    SetMoney(400);
    Load();
    log.Sink().Clear();
    // Entry 1 costs 300, so 400 leaves 100. No frame runs before the checks: charge, flag, record,
    // label and sound must all be done inside the press.
    Entry(1).OnBuyButtonClicked();
    EXPECT_EQ(Wallet()->GetMoneyAmount(), 100);
    EXPECT_EQ(Prefs().GetInt("TotalMoney"), 100);
    EXPECT_TRUE(Market()->hasTaxExemption);
    EXPECT_EQ(StoredItems(), (std::vector<std::string>{"TaxDocument"}));
    EXPECT_EQ(Entry(1).priceText->Text(), "Owned");
    EXPECT_FALSE(Entry(1).buyButton->Interactable());
    EXPECT_EQ(Count("[Market] TaxDocument Name sat\xC3\xBDn al\xC3\xBDnd\xC3\xBD."), 1);
    EXPECT_EQ(Plays("market_purchase"), 1);

    // Nothing is stored by hand here: the second start must find the purchase in what the press
    // itself wrote.
    Relaunch();
    Load();
    EXPECT_TRUE(Market()->hasTaxExemption);
    EXPECT_EQ(Entry(1).priceText->Text(), "Owned");
}

TEST_F(MarketTest, TheExactPriceBuysAndOneBelowRefuses) {
    // The price is 150, so 149 is refused with nothing charged or recorded.
    SetMoney(149);
    Load();
    log.Sink().Clear();
    Entry(0).OnBuyButtonClicked();
    EXPECT_EQ(Count("[Market] Yetersiz bakiye!"), 1);
    EXPECT_EQ(Plays("market_decline"), 1);
    EXPECT_EQ(Wallet()->GetMoneyAmount(), 149);
    EXPECT_FALSE(Market()->hasCouponEffect);
    EXPECT_FALSE(Prefs().Has("SaveData"));
    EXPECT_EQ(Entry(0).priceText->Text(), "150");

    // One more makes exactly 150, which buys and leaves 0: the price is an inclusive limit.
    Wallet()->AddMoney(1);
    Entry(0).OnBuyButtonClicked();
    EXPECT_EQ(Wallet()->GetMoneyAmount(), 0);
    EXPECT_TRUE(Market()->hasCouponEffect);
    EXPECT_EQ(StoredItems(), (std::vector<std::string>{"Coupon"}));
}

TEST_F(MarketTest, APurchaseWithAManagerMissingChangesNothingAndNamesIt) {
    // missing is the name the refusal must give; the three flags say which managers exist in that
    // round.
    struct Case {
        const char* missing;
        bool wallet, market, save;
    };
    // The last row removes all three and expects the wallet's name, which fixes that a missing
    // wallet is reported first.
    const Case cases[] = {
        {"TotalMoneyDisplay", false, true, true},
        {"MarketEffectController", true, false, true},
        {"SaveManager", true, true, false},
        {"TotalMoneyDisplay", false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.missing);
        options.wallet = c.wallet;
        options.market = c.market;
        options.save = c.save;
        Relaunch();
        SetMoney(1000);
        Load();
        log.Sink().Clear();
        Entry(0).OnBuyButtonClicked();
        EXPECT_EQ(
            Count(std::string("[MarketItemButton] Purchase refused: ") + c.missing + " is not published."),
            1);
        // The stored total is read because two of the rows have no wallet to ask.
        EXPECT_EQ(Prefs().GetInt("TotalMoney"), 1000);
        if (Market()) {
            EXPECT_FALSE(Market()->hasCouponEffect);
        }
        EXPECT_FALSE(Prefs().Has("SaveData"));
        EXPECT_EQ(Entry(0).priceText->Text(), "150");
        EXPECT_EQ(Plays("market_purchase") + Plays("market_decline"), 0);
    }
}

}  // namespace
}  // namespace market_test
