// The market's flags: what an effect turns on, what a stored list restores, and the one published controller.
#include "market_fixture.hpp"

namespace market_test {
namespace {

// Types 0 to 7 each own one flag. The loop also tries -1 and 8, just outside the range at either
// end, and these must turn on nothing.
TEST(MarketEffects, ActivateEffectTurnsOnOnlyItsFlag) {
    engine::World world;
    auto& m = world.Create("M").Add<MarketEffectController>();
    for (int type = -1; type <= 8; ++type) {
        SCOPED_TRACE(type);
        // One controller serves all passes, so its flags are cleared first; otherwise those of
        // earlier types would still be on.
        m.hasCartoonPolice = m.hasThiefStealReduction = m.hasCouponEffect = m.hasGiftBoxBonus = false;
        m.canBroadcastAlert = m.hasQuickDeliveryBonus = m.hasTaxExemption = m.hasTipChanceBoost = false;
        m.ActivateEffect(static_cast<MarketEffectType>(type));
        EXPECT_EQ(Flags(m), type >= 0 && type < 8 ? Only({type}) : Only({}));
    }
}

TEST(MarketEffects, RestoreMatchesIdsByTheirExactCharacters) {
    struct Case {
        const char* name;
        std::vector<std::string> ids;
        std::vector<bool> flags;
    };
    // The numbers given to Only are places in the order of Flags: Coupon is 2 and TaxDocument is
    // 6. An empty list leaves all eight off.
    const Case cases[] = {
        {"none", {}, Only({})},
        {"all eight",
         {"CartoonPolice", "CashRegister", "Coupon", "GiftBox", "Gramophone", "Stopwatch", "TaxDocument",
          "TipBox"},
         Only({0, 1, 2, 3, 4, 5, 6, 7})},
        {"coupon and tax document", {"Coupon", "TaxDocument"}, Only({2, 6})},
        {"a duplicate", {"GiftBox", "GiftBox"}, Only({3})},
        {"unknown and wrong case", {"coupon", "TIPBOX", "Tip Box", " Coupon", "Market", ""}, Only({})},
        {"an effect type name is no id", {"NoTax", "TriggerAlert"}, Only({})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a new world and controller, so no flag restored by one case can reach the
        // next.
        engine::World world;
        auto& m = world.Create("M").Add<MarketEffectController>();
        m.RestorePurchasedEffects(c.ids);
        EXPECT_EQ(Flags(m), c.flags);
    }
}

TEST(MarketEffects, ASecondControllerRemovesItselfAndTheFirstStaysPublished) {
    engine::World world;
    world.AddScene("S", [](engine::World& w) {
        w.Create("First").Add<MarketEffectController>();
        w.Create("Second").Add<MarketEffectController>();
    });
    world.LoadSceneNow("S");
    // The second controller's removal is checked after a whole frame, when the entity must be gone
    // and not just marked.
    world.RunFrame(test_time::kFrame);
    ASSERT_TRUE(MarketEffectController::Instance);
    // The scene creates First before Second, so the earlier one holds the published place.
    EXPECT_EQ(MarketEffectController::Instance->Owner().Name(), "First");
    EXPECT_EQ(world.FindByName("Second"), nullptr);
}

}  // namespace
}  // namespace market_test
