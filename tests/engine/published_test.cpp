// A published instance keeps its type's policy when a second one comes, and frees its place when its
// object is gone.
#include "engine/published.hpp"

#include <gtest/gtest.h>

using namespace engine;

namespace {

constexpr float kFrame = 1.0f / 60.0f;

template <InstancePolicy P>
class Single : public Component {
public:
    static Published<Single, P> Instance;
    bool published = false;
    void OnCreate() override { published = Instance.Publish(*this); }
};
template <InstancePolicy P>
Published<Single<P>, P> Single<P>::Instance;

struct Outcome {
    bool secondPublished;
    bool secondObjectDestroyed;
    bool firstStillPublished;
};

template <InstancePolicy P>
Outcome SecondComes() {
    World world;
    auto& first = world.Create("First").template Add<Single<P>>();
    EXPECT_TRUE(first.published);
    auto& second = world.Create("Second").template Add<Single<P>>();
    Outcome outcome{second.published, second.Owner().PendingDestroy(), Single<P>::Instance.Get() == &first};
    EXPECT_TRUE(Single<P>::Instance.Publish(*Single<P>::Instance.Get()));  // publishing the published one again

    // Once the published one's object is gone, a newcomer takes the place whatever the policy.
    world.Destroy(&Single<P>::Instance->Owner());
    world.RunFrame(kFrame);
    EXPECT_FALSE(Single<P>::Instance);
    auto& third = world.Create("Third").template Add<Single<P>>();
    EXPECT_TRUE(third.published);
    EXPECT_EQ(Single<P>::Instance.Get(), &third);
    return outcome;
}

TEST(Published, EachPolicyDecidesWhatASecondInstanceDoes) {
    const Outcome destroyed = SecondComes<InstancePolicy::NewcomerDestroyed>();
    EXPECT_FALSE(destroyed.secondPublished);
    EXPECT_TRUE(destroyed.secondObjectDestroyed);
    EXPECT_TRUE(destroyed.firstStillPublished);

    const Outcome first = SecondComes<InstancePolicy::FirstWins>();
    EXPECT_FALSE(first.secondPublished);
    EXPECT_FALSE(first.secondObjectDestroyed);
    EXPECT_TRUE(first.firstStillPublished);

    const Outcome latest = SecondComes<InstancePolicy::LatestWins>();
    EXPECT_TRUE(latest.secondPublished);
    EXPECT_FALSE(latest.secondObjectDestroyed);
    EXPECT_FALSE(latest.firstStillPublished);
}

}  // namespace
