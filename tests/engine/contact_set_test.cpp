// A trigger's contact set: each object once, in the order it came, gone on exit or once destroyed.
#include <gtest/gtest.h>

#include <vector>

#include "engine/physics.hpp"

using namespace engine;

namespace {

constexpr float kFrame = 1.0f / 60.0f;

std::vector<Entity*> Objects(const ContactSet& set) {
    std::vector<Entity*> out;
    for (const Ref<Entity>& object : set) out.push_back(object.Get());
    return out;
}

TEST(ContactSet, KeepsEachObjectOnceInArrivalOrder) {
    World world;
    Entity& a = world.Create("A");
    Collider& aBox = a.Add<BoxCollider>();
    Collider& aCircle = a.Add<CircleCollider>();  // a second collider of the same object
    Entity& b = world.Create("B");
    Collider& bBox = b.Add<BoxCollider>();

    ContactSet set;
    set.Enter(bBox);
    set.Enter(aBox);
    set.Enter(aCircle);
    set.Enter(bBox);
    EXPECT_EQ(Objects(set), (std::vector<Entity*>{&b, &a}));

    set.Exit(aCircle);  // by object: one exit takes it out
    EXPECT_EQ(Objects(set), (std::vector<Entity*>{&b}));
    set.Exit(aBox);  // not there: nothing happens
    set.Enter(aBox);
    EXPECT_EQ(Objects(set), (std::vector<Entity*>{&b, &a}));

    world.Destroy(&b);
    world.RunFrame(kFrame);
    EXPECT_EQ(Objects(set), (std::vector<Entity*>{nullptr, &a}));  // held by reference: missing, not dangling
    set.RemoveIf([](const Ref<Entity>& object) { return !object; });
    EXPECT_EQ(set.size(), 1u);
}

}  // namespace
