// A long soak: a random player works day after day (a new game whenever one is lost) while the game's
// bookkeeping is checked every frame. CS_SOAK_DAYS sets how many day ends to reach (default 3: the short run
// of ./test.sh), CS_SOAK_SEED the player's seed; scripts/soak.sh runs long ones.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unordered_map>

#include "content/content.hpp"
#include "engine/format.hpp"
#include "engine/harness.hpp"
#include "engine/input.hpp"
#include "engine/random.hpp"
#include "game/counter/customer.hpp"
#include "game/counter/customer_spawner.hpp"
#include "game/shift/day_system.hpp"
#include "game/shift/penalty_bar_manager.hpp"
#include "game/shift/total_money_display.hpp"

namespace {

// A random player hands over wrong products all day; a patient bar lets its days run to their end, while
// a money total below zero still ends a game now and then.
void LoadPatientShop(engine::Harness& h) {
    h.LoadScene("GameScene");
    for (auto* bar : h.TheWorld().FindAll<game::PenaltyBarManager>(true)) bar->maxWrongProducts = 1'000'000;
}

int EnvInt(const char* name, int fallback) {
    const char* text = std::getenv(name);
    if (!text || !*text) return fallback;
    return std::atoi(text);
}

// Counts the leave events of every customer seen in the current scene.
class LeaveLedger {
public:
    void Watch(engine::World& world) {
        // Active ones only: the scene build's inactive template checks are copies that never walk in.
        for (game::Customer* customer : world.FindAll<game::Customer>()) {
            engine::Handle id = customer->Owner().Id();
            if (leaves_.contains(id)) continue;
            leaves_[id] = 0;
            customer->OnCustomerLeft.Subscribe([this, id] { ++leaves_[id]; });
        }
    }
    // Every customer left at most once, and one that is gone left exactly once. Returns the first breach.
    std::string Check(engine::World& world) const {
        for (const auto& [id, count] : leaves_) {
            if (count > 1) return "a customer left " + std::to_string(count) + " times";
            if (count == 0 && !world.Resolve(id)) return "a customer was removed without leaving";
        }
        return "";
    }
    // A scene unload takes its customers without a leave: start afresh.
    void Forget() { leaves_.clear(); }
    size_t Seen() const { return leaves_.size(); }

private:
    std::unordered_map<engine::Handle, int> leaves_;
};

// The last log lines, for a breach's message.
std::string LogTail(engine::Harness& h, size_t count = 25) {
    auto entries = h.LogSink().Entries();
    std::string text;
    for (size_t i = entries.size() > count ? entries.size() - count : 0; i < entries.size(); ++i)
        text += entries[i].text + "\n";
    return text;
}

bool CounterFree(const game::CustomerSpawner& spawner) {
    if (spawner.CustomerCount() != 0) return false;
    for (const auto& point : spawner.spawnPoints)
        if (spawner.IsOccupied(point)) return false;
    return true;
}

}  // namespace

TEST(Soak, RandomPlayerKeepsTheShopsBooks) {
    const int days = EnvInt("CS_SOAK_DAYS", 3);
    const int seed = EnvInt("CS_SOAK_SEED", 1);
    engine::HarnessOptions options;
    options.setup = [](engine::World& world) { content::RegisterScenes(world); };
    options.seed = uint64_t(seed);
    options.frameTime = 1.0f / 20.0f;  // coarse frames: more game time for the same work
    engine::Harness h(options);
    h.Preferences().SetInt("TotalMoney", 200);
    LoadPatientShop(h);
    engine::Random rng(uint64_t(seed) * 7919u + 1u);
    LeaveLedger ledger;

    int dayEnds = 0, newGames = 0, customers = 0;
    bool wasEnded = false;
    int lastDay = 1;
    engine::Handle shop;  // the DaySystem of the scene being watched
    long frame = 0;
    while (dayEnds < days) {
        engine::World& world = h.TheWorld();
        auto* input = &world.Use<engine::Input>();
        engine::Vec2 screen = world.ScreenSize();
        engine::Vec2 at{rng.Range(0.0f, screen.x), rng.Range(0.0f, screen.y)};
        switch (rng.Range(0, 10)) {
            case 0:
                input->FeedPointerDown(at);
                break;
            case 1:
            case 2:
                input->FeedPointerUp(at);
                break;
            case 3:
            case 4:
                input->FeedPointerMove(at);
                break;
            case 5:
                if (rng.Value() < 0.05f) {
                    h.Pause();
                    h.Resume();
                }
                break;
            default:
                break;
        }
        h.Frames(1);
        ++frame;
        // The menu button or a lost game: a new game, as a player would start one.
        if (h.TheWorld().ActiveSceneName() != "GameScene" ||
            (engine::TimeScale() == 0 && game::DaySystem::Instance && !game::DaySystem::Instance->dayEnded)) {
            customers += int(ledger.Seen());
            ledger.Forget();
            h.Quit();
            h.Launch();
            engine::SetTimeScale(1);
            h.Preferences().Delete("SaveData");
            h.Preferences().SetInt("TotalMoney", 200);
            LoadPatientShop(h);
            wasEnded = false;
            lastDay = 1;
            ++newGames;
            continue;
        }

        game::DaySystem* day = game::DaySystem::Instance.Get();
        ASSERT_NE(day, nullptr) << "frame " << frame;
        if (day->Id() != shop) {
            // The shop was loaded again in place (Play Again): its customers went with the old scene.
            customers += int(ledger.Seen());
            ledger.Forget();
            shop = day->Id();
            lastDay = day->CurrentDay();
            wasEnded = day->dayEnded;
        }
        ledger.Watch(h.TheWorld());
        std::string breach = ledger.Check(h.TheWorld());
        ASSERT_EQ(breach, "") << "frame " << frame << "\n" << LogTail(h);

        auto* wallet = game::TotalMoneyDisplay::Instance.Get();
        ASSERT_NE(wallet, nullptr);
        ASSERT_EQ(h.Text("MoneyText"), engine::ToText(wallet->GetMoneyAmount())) << "frame " << frame;

        if (day->dayEnded && !wasEnded) ++dayEnds;
        wasEnded = day->dayEnded;
        if (day->CurrentDay() != lastDay) {
            // A new day starts with the counter free: every customer and thief gave its place back.
            auto* spawner = game::CustomerSpawner::Instance.Get();
            ASSERT_NE(spawner, nullptr);
            ASSERT_TRUE(CounterFree(*spawner)) << "day " << day->CurrentDay() << ", frame " << frame;
            lastDay = day->CurrentDay();
        }
        // A player reads the report for a moment, then starts the next day.
        if (day->dayEnded && rng.Value() < 0.02f) {
            if (h.Find("NextDayButton"))
                h.Click("NextDayButton");
            else if (h.Find("ReportButton"))
                h.Click("ReportButton");
        }
    }
    customers += int(ledger.Seen());
    for (const auto& entry : h.LogSink().Entries())
        ASSERT_NE(entry.level, engine::LogLevel::Exception) << entry.text;
    RecordProperty("days", dayEnds);
    RecordProperty("newGames", newGames);
    RecordProperty("customers", customers);
    std::printf("soak: %d day ends, %d new games, %d customers, %ld frames\n", dayEnds, newGames, customers,
                frame);
}
