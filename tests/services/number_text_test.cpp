// What the script families of the stand-ins take as numbers: the ads' rates and seconds, the online
// latency and whole scores. A refused text is a script error (exit code 2).
#include <gtest/gtest.h>

#include <string>

#include "engine/harness.hpp"
#include "services/script_commands.hpp"

namespace {

int RunLine(const std::string& line) {
    services::RegisterScriptFamilies();
    std::string report;
    return engine::RunScript(line + "\n", "numbers.script", engine::HarnessOptions{}, report);
}

TEST(ServicesNumberTextTest, FamiliesTakeFiniteSecondsAndWholeScoresWithinInt32) {
    struct Case {
        std::string text;
        int delay;    // "ads delay TEXT"
        int fill;     // "ads fill TEXT"
        int latency;  // "online latency TEXT"
        int score;    // "online score TEXT"
    };
    const Case cases[] = {
        {"0", 0, 0, 0, 0},           {"1", 0, 0, 0, 0},           {"0.5", 0, 0, 0, 2},
        {".5", 0, 0, 0, 2},          {"1e-1", 0, 0, 0, 2},        {"-1", 2, 2, 2, 0},
        {"+1", 2, 2, 2, 2},          {"2", 0, 2, 0, 0},           {"inf", 2, 2, 2, 2},
        {"nan", 2, 2, 2, 2},         {"1e400", 2, 2, 2, 2},       {"0x1", 2, 2, 2, 2},
        {"2147483647", 0, 2, 0, 0},  {"-2147483648", 2, 2, 2, 0}, {"2147483648", 0, 2, 0, 2},
        {"-2147483649", 2, 2, 2, 2}, {"1,5", 2, 2, 2, 2},         {"3s", 2, 2, 2, 2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RunLine("ads delay " + c.text), c.delay) << c.text;
        EXPECT_EQ(RunLine("ads fill " + c.text), c.fill) << c.text;
        EXPECT_EQ(RunLine("online latency " + c.text), c.latency) << c.text;
        EXPECT_EQ(RunLine("online score " + c.text), c.score) << c.text;
    }
}

}  // namespace
