// What the command line takes as numbers: the seed, the frame count, the frame time and the window size.
#include "app/options.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

// Reports only whether the pair is accepted, not the value that was read. Each call starts from
// fresh options, so no case affects the next.
bool Takes(const std::string& option, const std::string& value) {
    app::Options options;
    std::string error;
    return app::ParseOptions({option, value}, options, error);
}

// Every text goes through all three options, because the same one can be good for one and bad for
// another: "0" is a seed and a frame count but no frame time.
TEST(OptionNumbers, EachOptionKeepsItsRange) {
    struct Case {
        std::string text;
        bool seed;
        bool frames;
        bool frameTime;
    };
    // The long numbers sit on the limits: seeds go up to 2^64 - 1 and frame counts up to 2^63 - 1,
    // and the next number is refused. A frame time may be 1 but not 1.5.
    const Case cases[] = {
        {"0", true, true, false},
        {"1", true, true, true},
        {"007", true, true, false},
        {"0.5", false, false, true},
        {".5", false, false, true},
        {"1e-2", false, false, true},
        {"1.5", false, false, false},
        {"-1", false, false, false},
        {"+1", false, false, false},
        {"inf", false, false, false},
        {"nan", false, false, false},
        {"1e-50", false, false, false},
        {"0x10", false, false, false},
        {"18446744073709551615", true, false, false},
        {"18446744073709551616", false, false, false},
        {"9223372036854775807", true, true, false},
        {"9223372036854775808", true, false, false},
        {" 1", false, false, false},
        {"1 ", false, false, false},
        {"", false, false, false},
        {"1,5", false, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Takes("--seed", c.text), c.seed) << c.text;
        EXPECT_EQ(Takes("--frames", c.text), c.frames) << c.text;
        EXPECT_EQ(Takes("--frame-time", c.text), c.frameTime) << c.text;
    }
}

TEST(OptionNumbers, TheWindowSizeTakesTwoWholeSidesFrom160To8192) {
    struct Case {
        std::string text;
        bool taken;
    };
    // 159 and 8193 lie just outside the range. Leading zeros are allowed, but signs, spaces,
    // fractions, a capital X and a third side are not.
    const Case cases[] = {
        {"1280x720", true},    {"160x160", true},     {"8192x8192", true},  {"159x720", false},
        {"1280x8193", false},  {"1280X720", false},   {"1280x", false},     {"x720", false},
        {"+1280x720", false},  {"1280x720.0", false}, {"1280 x720", false}, {"01280x0720", true},
        {"1280x720x5", false},
    };
    // The streamed text names the failing row, since all rows share this line.
    for (const Case& c : cases) EXPECT_EQ(Takes("--size", c.text), c.taken) << c.text;
}

}  // namespace
