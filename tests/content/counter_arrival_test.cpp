// On the real game scene: a customer reaching the counter rings the arrival chime, once, from the
// spawner's source, at the end of its walk in.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "content/content.hpp"
#include "engine/audio.hpp"
#include "engine/harness.hpp"
#include "game/counter/customer.hpp"

namespace {

int Chimes(const engine::Audio& audio) {
    return int(std::count_if(audio.Plays().begin(), audio.Plays().end(),
                             [](const engine::PlayRecord& p) { return p.clip == "customer_arrive"; }));
}

// True when a customer stands on one of the counter's places.
bool CustomerAtCounter(engine::Harness& h) {
    for (game::Customer* customer : h.TheWorld().FindAll<game::Customer>())
        for (int i = 1; i <= 5; ++i) {
            engine::Entity* place = h.Find("CounterPlace" + std::to_string(i));
            if (place && Distance(customer->Owner().Position(), place->Position()) < 1e-4f) return true;
        }
    return false;
}

TEST(CounterArrival, ACustomerReachingTheCounterPlaysTheArrivalChime) {
    engine::HarnessOptions options;
    options.setup = [](engine::World& world) { content::RegisterScenes(world); };
    engine::Harness h(options);
    h.LoadScene("GameScene");
    const engine::Audio& audio = h.TheWorld().Use<engine::Audio>();

    // The first customer appears below the screen within its first spawn timer...
    int frame = 0;
    while (h.TheWorld().FindAll<game::Customer>().empty() && frame < 60 * 30) {
        h.Frames(1);
        ++frame;
    }
    ASSERT_FALSE(h.TheWorld().FindAll<game::Customer>().empty()) << "no customer came";
    const int spawned = frame;
    // ...and walks up for two seconds; the chime comes when it stands at the counter, not before.
    while (Chimes(audio) == 0 && frame < spawned + 60 * 5) {
        h.Frames(1);
        ++frame;
    }
    ASSERT_EQ(Chimes(audio), 1) << "no chime within 5 s of the spawn";
    EXPECT_GE(frame - spawned, 120);
    EXPECT_LE(frame - spawned, 123);
    EXPECT_TRUE(CustomerAtCounter(h));
    auto chime = std::find_if(audio.Plays().begin(), audio.Plays().end(),
                              [](const engine::PlayRecord& p) { return p.clip == "customer_arrive"; });
    EXPECT_EQ(chime->source, "CustomerSpawner");
    EXPECT_TRUE(chime->oneShot);
    EXPECT_EQ(chime->group, "SFX");

    // Standing there rings nothing more.
    h.Seconds(1);
    EXPECT_EQ(Chimes(audio), 1);
}

}  // namespace
