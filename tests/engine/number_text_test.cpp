// What each engine reader of number texts takes: a format's index, width and precision, a rich text
// size, and the script's frame counts and seconds. The same texts go to every reader; each keeps its rule.
#include <gtest/gtest.h>

#include <string>

#include "engine/format.hpp"
#include "engine/harness.hpp"
#include "engine/rich_text.hpp"

namespace engine {
namespace {

// The size a "<size=TEXT>x" run gets; none when the tag is refused (it stays as text).
std::optional<RunSize> RichSize(const std::string& text) {
    const std::vector<TextRun> runs = ParseRichText("<size=" + text + ">x", true);
    // A refused tag stays in the text, so the run would read "<size=...>x" instead of "x".
    if (runs.size() != 1 || runs[0].text != "x") return std::nullopt;
    return runs[0].size;
}

// Runs the line as a script of its own and takes a zero return as acceptance; the report is
// dropped, as the reason for a refusal isn't compared.
bool ScriptTakes(const std::string& line) {
    std::string report;
    return RunScript(line + "\n", "numbers.script", HarnessOptions{}, report) == 0;
}

TEST(NumberTextTest, FormatPlaceholdersTakeOnlyPlainDigits) {
    struct Case {
        std::string text;
        std::string index;      // Format("{TEXT}", 7, 8)
        std::string width;      // Format("{0,TEXT}|", 7)
        std::string precision;  // Format("{0:DTEXT}", 7)
    };
    // A text of up to nine digits is read and a tenth is refused whatever the value, so 000000001
    // is 1 but 0000000001 stays as written. The width goes up to 100000 and the precision up to
    // 100. Only the width takes a minus sign or spaces around it, and only the precision may be
    // empty. With 100, the width puts 99 spaces before the 7 and the precision 99 zeros.
    const Case cases[] = {
        {"0", "7", "7|", "7"},
        {"1", "8", "7|", "7"},
        {"3", "{3}", "  7|", "007"},
        {"007", "{007}", "      7|", "0000007"},
        {"-3", "{-3}", "7  |", "{0:D-3}"},
        {"+3", "{+3}", "{0,+3}|", "{0:D+3}"},
        {" 3", "{ 3}", "  7|", "{0:D 3}"},
        {"3 ", "{3 }", "  7|", "{0:D3 }"},
        {"", "{}", "{0,}|", "7"},
        {"3.5", "{3.5}", "{0,3.5}|", "{0:D3.5}"},
        {"1e1", "{1e1}", "{0,1e1}|", "{0:D1e1}"},
        {"0x1", "{0x1}", "{0,0x1}|", "{0:D0x1}"},
        {"100", "{100}", std::string(99, ' ') + "7|", "0" + std::string(98, '0') + "7"},
        {"101", "{101}", std::string(100, ' ') + "7|", "{0:D101}"},
        {"100000", "{100000}", std::string(99999, ' ') + "7|", "{0:D100000}"},
        {"100001", "{100001}", "{0,100001}|", "{0:D100001}"},
        {"000000001", "8", "7|", "7"},
        {"0000000001", "{0000000001}", "{0,0000000001}|", "{0:D0000000001}"},
        {"999999999", "{999999999}", "{0,999999999}|", "{0:D999999999}"},
        {"2147483648", "{2147483648}", "{0,2147483648}|", "{0:D2147483648}"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Format("{" + c.text + "}", 7, 8), c.index) << c.text;
        // The bar after the placeholder marks where the padding ends, so -3 visibly gives the 7
        // and two spaces.
        EXPECT_EQ(Format("{0," + c.text + "}|", 7), c.width) << c.text;
        EXPECT_EQ(Format("{0:D" + c.text + "}", 7), c.precision) << c.text;
    }
}

TEST(NumberTextTest, RichTextSizesTakeUnsignedFixedDecimals) {
    struct Case {
        std::string text;
        std::optional<RunSize> size;
    };
    // A sign makes the size relative: "+4" becomes the pair 1 and 4, while "50%" becomes 0.5 and
    // 0. One sign is allowed, but not together with a percent, and a size of zero is refused in
    // both forms. Forty nines are plain digits but exceed the largest float, about 3.4e38, so they
    // are refused rather than turned into infinity.
    const Case cases[] = {
        {"20", RunSize::Absolute(20)},
        {"2.5", RunSize::Absolute(2.5f)},
        {".5", RunSize::Absolute(0.5f)},
        {"5.", RunSize::Absolute(5)},
        {"007", RunSize::Absolute(7)},
        {"0", std::nullopt},
        {"+4", RunSize{1, 4}},
        {"-2", RunSize{1, -2}},
        {"+-2", std::nullopt},
        {"--2", std::nullopt},
        {"+", std::nullopt},
        {"50%", RunSize{0.5f, 0}},
        {"0%", std::nullopt},
        {"-50%", std::nullopt},
        {"1e1", std::nullopt},
        {"0x10", std::nullopt},
        {"inf", std::nullopt},
        {"nan", std::nullopt},
        {"1e39", std::nullopt},
        {std::string(40, '9'), std::nullopt},
        {" 5", std::nullopt},
        {"5 ", RunSize::Absolute(5)},  // the tag drops the space before its end
        {"", std::nullopt},
        {"5px", std::nullopt},
        {"1,5", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(RichSize(c.text), c.size) << c.text;
}

TEST(NumberTextTest, ScriptArgumentsTakeWholeNumbersAndFiniteSeconds) {
    struct Case {
        std::string text;
        bool frames;  // "frames TEXT"
        bool wait;    // "wait TEXT"
    };
    // Exponents are accepted for seconds, unlike in a rich text size, and a leading plus is
    // refused by both commands. The twenty nines are too large for a 64-bit integer, so they fail
    // as a frame count, yet they are a finite double and pass as seconds. 1e400 is beyond the
    // range of a double and fails as both.
    const Case cases[] = {
        {"0", true, true},     {"3", true, true},       {"007", true, true},
        {"-1", false, true},   {"+1", false, false},    {"0.5", false, true},
        {".5", false, true},   {"5.", false, true},     {"1e-1", false, true},
        {"1E-1", false, true}, {"0x10", false, false},  {"inf", false, false},
        {"nan", false, false}, {"1e400", false, false}, {"99999999999999999999", false, true},
        {"1,5", false, false}, {"3s", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ScriptTakes("frames " + c.text), c.frames) << c.text;
        EXPECT_EQ(ScriptTakes("wait " + c.text), c.wait) << c.text;
    }
}

}  // namespace
}  // namespace engine
