// A handler made with WhileAlive calls its target only while the target lives.
#include "engine/while_alive.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

using namespace engine;

namespace {

constexpr float kFrame = 1.0f / 60.0f;

class Listener : public Component {
public:
    std::string heard;
    void Hear(const std::string& text) { heard += text; }
};

TEST(WhileAlive, AComponentIsCalledUntilItsDestructionTakesEffect) {
    World world;
    Listener& listener = world.Create("Listener").Add<Listener>();
    std::function<void(const std::string&)> byMember = WhileAlive(&listener, &Listener::Hear);
    std::function<void(const std::string&)> byCall =
        WhileAlive(&listener, [](Listener& l, const std::string& text) { l.Hear("<" + text + ">"); });
    byMember("a");
    byCall("b");
    EXPECT_EQ(listener.heard, "a<b>");

    world.Destroy(&listener.Owner());
    byMember("c");  // pending: still there until the end of the frame
    EXPECT_EQ(listener.heard, "a<b>c");
    world.RunFrame(kFrame);
    byMember("d");  // gone: nothing is touched
    byCall("e");
}

TEST(WhileAlive, ASharedObjectIsCalledWhileAnOwnerKeepsIt) {
    auto owner = std::make_shared<std::string>();
    auto append = WhileAlive(owner, [](std::string& s, char c) { s += c; });
    append('x');
    EXPECT_EQ(*owner, "x");
    std::weak_ptr<std::string> watch = owner;
    owner.reset();
    append('y');  // neither revives nor touches it
    EXPECT_TRUE(watch.expired());
}

}  // namespace
