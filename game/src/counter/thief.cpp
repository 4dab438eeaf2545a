/*
 * Drives a thief that takes random amounts from the wallet at intervals until something ends its
 * visit. OnStart looks up the wallet and starts a delay routine, which in turn starts the stealing
 * loop. The visit ends at the steal limit, on an empty wallet, through the market's police effect,
 * by eviction or at the end of the day. These endings all destroy the entity, and OnDestroy then
 * hands the spawn point back.
 */
#include "game/counter/thief.hpp"

#include <algorithm>

#include "engine/format.hpp"
#include "engine/log.hpp"
#include "engine/random.hpp"
#include "game/counter/spawn_points.hpp"
#include "game/floor/working_day.hpp"
#include "game/market/market_effect_controller.hpp"
#include "game/shift/total_money_display.hpp"
#include "game/tutorial/tutorial_manager.hpp"

namespace game {

// Both bounds are inclusive and are read at the next roll, so a change also affects a thief
// already stealing.
void Thief::SetStealAmounts(int32_t min, int32_t max) {
    minStealAmount = min;
    maxStealAmount = max;
}

void Thief::SetMaxTotalSteal(int32_t newMaxTotalSteal) {
    maxTotalSteal = newMaxTotalSteal;
}

void Thief::SetSpawnPoint(engine::Ref<engine::Entity> point) {
    spawnPoint = point;
}

void Thief::OnStart() {
    engine::World& world = TheWorld();
    tutorialManager = world.FindFirst<TutorialManager>();
    // By type, once, not through Instance: the thief steals from the wallet it found when it walked in.
    moneyDisplay = world.FindFirst<TotalMoneyDisplay>();
    // With no wallet in the scene the routine is not started, and the thief just stands there
    // until evicted or the day ends.
    if (moneyDisplay) StartRoutine(StartStealingAfterDelay(), engine::StartMode::Now);
    if (engine::Entity* sfx = world.FindByName("CartoonPoliceSFX"))
        sfxPlayer = sfx->Get<engine::AudioSource>();
}

void Thief::OnFrame() {
    if (auto* day = WorkingDay::Instance.Get(); day && day->dayEnded) {
        engine::Log::Info("[Thief] Gün bittikten sonra hala sahnede => Destroy!");
        TheWorld().Destroy(&Owner());
    }
}

// Freeing the point here covers the different ways a thief can go, so the code that destroys it
// need not do so itself.
void Thief::OnDestroy() {
    if (auto* spawner = SpawnPoints::Instance.Get(); spawner && spawnPoint)
        spawner->FreeSpawnPoint(spawnPoint);
}

void Thief::EvictThief() {
    isBeingEvicted = true;
    // The id is 0 until the start delay has passed; the flag set above is what the loop itself
    // tests.
    if (stealRoutine != 0) StopRoutine(stealRoutine);
    engine::Log::Info("[Thief] Kovuldu!");
    TheWorld().Destroy(&Owner());
}

engine::Routine Thief::StartStealingAfterDelay() {
    co_await engine::WaitSeconds{stealStartDelay};
    // Started at once, so the loop's first pass, up to its first wait, runs inside this call.
    stealRoutine = StartRoutine(StealMoney(), engine::StartMode::Now);
}

// The first pass only tests the limit and then waits, so with a start delay of 2 and an interval
// of 3 the first theft comes after 5 seconds.
engine::Routine Thief::StealMoney() {
    engine::World& world = TheWorld();
    // First run: the tutorial's thief stays passive at its step (the mode is not tested); otherwise
    // straight to the limit test.
    if (auto* tutorial = tutorialManager.Get();
        tutorial && tutorial->currentStep == TutorialStep::StopThief) {
        engine::Log::Info("[Thief] Tutorial StopThief aþamasýnda, hýrsýz pasif.");
        // Ends the routine for good: this thief does not begin stealing when the tutorial later
        // moves on.
        co_return;
    }
    bool firstRun = true;
    while (true) {
        if (!firstRun) {
            if (isBeingEvicted) co_return;
            // If the wallet is gone, this round takes nothing and the loop goes on waiting.
            if (auto* wallet = moneyDisplay.Get(); wallet && !wallet->PendingDestroy()) {
                int32_t money = wallet->GetMoneyAmount();
                if (money <= 0) {
                    // The game's own log text, odd letters and all (docs/game-guide.md, Names and files).
                    engine::Log::Info("[Thief] Para 0, hýrsýz artýk çalamýyor!");
                    world.Destroy(&Owner());
                    co_return;
                }
                auto* market = MarketEffectController::Instance.Get();
                // A block ends the whole visit, not just this one theft. It is drawn before the
                // amount, so nothing has been taken yet.
                if (market && market->hasCartoonPolice &&
                    world.Rng().Value() < market->cartoonPoliceBlockChance) {
                    engine::Log::Info("[Cartoon Police] Thief was stopped just before stealing!");
                    if (auto* player = sfxPlayer.Get(); player && thiefBlockedClip)
                        player->PlayOnce(thiefBlockedClip);
                    world.Destroy(&Owner());
                    co_return;
                }
                // The upper bound of Range is exclusive, so 10 to 20 is asked for as Range(10,
                // 21). The saturating add keeps the largest int from overflowing.
                int32_t roll = world.Rng().Range(minStealAmount, engine::SaturatingAdd(maxStealAmount, 1));
                if (market && market->hasThiefStealReduction) {
                    // Rounds up: a roll of 15 with a multiplier of 0.5 gives 7.5, which becomes 8.
                    roll = engine::CeilToInt(market->thiefStealReductionMultiplier * float(roll));
                    engine::Log::Info(
                        engine::Format("[Cash Register] Hýrsýz çalma miktarý %50 azaltýldý: {0}", roll));
                }
                // The limit counts the full roll; the total loses at most what it holds.
                stolenAmount = engine::SaturatingAdd(stolenAmount, roll);
                // With a roll of 15 and 10 in the wallet, 10 is taken while 15 goes towards the
                // limit; the next pass can then find the wallet empty and leave.
                int32_t taken = std::min(roll, money);
                wallet->AddMoney(-taken);
                if (auto* day = WorkingDay::Instance.Get()) day->RegisterStolenMoney(taken);
                engine::Log::Info(
                    engine::Format("[Thief] Çalýndý: {0}, Toplam Çalýnan: {1}", taken, stolenAmount));
            }
        }
        firstRun = false;
        // Tested after the theft, so the last roll may overshoot: with a limit of 30 and rolls of
        // 12, the counts 12, 24 and 36 end the visit at the third. A limit of 0 ends it on the
        // first pass, before any theft.
        if (stolenAmount >= maxTotalSteal) {
            engine::Log::Info("[Thief] Maksimum çalma limitine ulaþýldý, hýrsýz kayboluyor.");
            world.Destroy(&Owner());
            co_return;
        }
        co_await engine::WaitSeconds{stealInterval};
    }
}

}  // namespace game
