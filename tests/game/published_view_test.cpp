// A lower part reaches a higher manager through a view the lower part owns; the manager publishes itself
// there in the same call and with the same policy as its own Instance, so both always name one component.
#include "counter_fixture.hpp"
#include "game/counter/spawn_points.hpp"
#include "game/floor/working_day.hpp"
#include "game/shift/penalty_watch.hpp"

namespace counter_test {
namespace {

class PublishedView : public CounterTest {
protected:
    template <class T>
    T& Make(const std::string& name) {
        auto& component = world.Create(name).Add<T>();
        component.SetEnabled(false);  // their own starts are not what is asked here
        return component;
    }
    // The view names the manager's published component, or both are absent.
    template <class Manager, class View>
    void ExpectSame(const engine::Ref<Manager>& manager, const engine::Ref<View>& view, const char* when) {
        EXPECT_EQ(static_cast<View*>(manager.Get()), view.Get()) << when;
    }
};

TEST_F(PublishedView, TheWorkingDayIsTheLatestDayCycle) {
    Make<game::DaySystem>("Day1");
    ExpectSame(game::DaySystem::Instance, game::WorkingDay::Instance, "first");
    auto& second = Make<game::DaySystem>("Day2");
    EXPECT_EQ(game::WorkingDay::Instance.Get(), &second);
    ExpectSame(game::DaySystem::Instance, game::WorkingDay::Instance, "second");
    world.Destroy(&second.Owner());
    Frames(1);
    EXPECT_FALSE(game::WorkingDay::Instance);  // the first is not published again
    ExpectSame(game::DaySystem::Instance, game::WorkingDay::Instance, "after the second went");
}

TEST_F(PublishedView, ThePenaltyWatchIsTheFirstPenaltyBar) {
    auto& first = Make<game::PenaltyBarManager>("Bar1");
    Make<game::PenaltyBarManager>("Bar2");
    EXPECT_EQ(game::PenaltyWatch::Instance.Get(), &first);
    ExpectSame(game::PenaltyBarManager::Instance, game::PenaltyWatch::Instance, "two bars");
    world.Destroy(&first.Owner());
    Frames(1);
    ExpectSame(game::PenaltyBarManager::Instance, game::PenaltyWatch::Instance, "after the first went");
    auto& third = Make<game::PenaltyBarManager>("Bar3");
    EXPECT_EQ(game::PenaltyWatch::Instance.Get(), &third);
    ExpectSame(game::PenaltyBarManager::Instance, game::PenaltyWatch::Instance, "a newcomer");
}

TEST_F(PublishedView, TheSpawnPointsAreTheLatestSpawnerToStart) {
    world.Create("Spawner1").Add<game::CustomerSpawner>();
    EXPECT_FALSE(game::SpawnPoints::Instance);  // published at its start, not at its creation
    ExpectSame(game::CustomerSpawner::Instance, game::SpawnPoints::Instance, "before the start");
    Frames(1);
    auto& second = world.Create("Spawner2").Add<game::CustomerSpawner>();
    Frames(1);
    EXPECT_EQ(game::SpawnPoints::Instance.Get(), &second);
    ExpectSame(game::CustomerSpawner::Instance, game::SpawnPoints::Instance, "after both started");
}

}  // namespace
}  // namespace counter_test
