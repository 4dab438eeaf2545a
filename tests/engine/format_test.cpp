/*
 * Compares the exact results of text formatting, number-to-text conversion, float-to-int rounding,
 * saturating arithmetic and the string helpers with expected values, largely from tables of edge
 * cases. Format fills numbered placeholders from its arguments; one it can't fill stays in the
 * output as written and is reported in the log. Tests that care about the log therefore hold a
 * LogCapture while they call Format. The tests share nothing but two constants, so they can run in
 * any order.
 */
#include "engine/format.hpp"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "engine/log.hpp"

namespace engine {
namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// ---- Format: placeholders and format codes ----

TEST(FormatTest, FillsTheGamesPatterns) {
    EXPECT_EQ(Format("{0}:{1:D2}", 5, 7), "5:07");
    EXPECT_EQ(Format("{0:F2}", 3.14159f), "3.14");
    EXPECT_EQ(Format("Day {0}\n\n", 3), "Day 3\n\n");
    EXPECT_EQ(Format("{0} / {1}", 10, 20), "10 / 20");
    // An argument that no placeholder names is ignored without harm to the result.
    EXPECT_EQ(Format("{1}", "unused", "second"), "second");
    EXPECT_EQ(Format("{0}{0}-{1}", 1, 2), "11-2");
    EXPECT_EQ(Format("no placeholders"), "no placeholders");
}

TEST(FormatTest, EachArgumentKindHasItsPlainText) {
    const std::string owned = "owned";
    const char* nullText = nullptr;
    EXPECT_EQ(Format("{0}|{1}", true, false), "True|False");
    // The null pointer gives empty text, so nothing follows the last bar.
    EXPECT_EQ(Format("{0}|{1}|{2}|{3}", owned, std::string_view("view"), 'c', nullText), "owned|view|c|");
    EXPECT_EQ(Format("{0}|{1}", std::numeric_limits<uint32_t>::max(), std::numeric_limits<int64_t>::min()),
              "4294967295|-9223372036854775808");
    // The float keeps its own short digits. Widened to double first, 42.7f would print as
    // 42.70000076293945.
    EXPECT_EQ(Format("{0}|{1}|{2}", 42.7f, 0.1, 10.0f), "42.7|0.1|10");
}

TEST(FormatTest, ArgumentListsCanBeBuiltAtRunTime) {
    std::vector<FormatArg> args;
    args.emplace_back('x');  // a char keeps its own text through the vector's copies
    // The letter takes index 0 and the numbers 0 to 19 take indexes 1 to 20, so {20} yields 19.
    // Growing the vector moves its elements, so an argument that pointed into its own old storage
    // would break here.
    for (int i = 0; i < 20; ++i) args.emplace_back(i);
    EXPECT_EQ(FormatWith("{0}{20}{0}", args), "x19x");
}

TEST(FormatTest, IntegerDigitsPadWithZerosAfterTheSign) {
    // The sign isn't counted as a digit: -5 with D2 has one digit, gets one zero and becomes -05.
    EXPECT_EQ(Format("{0:D2}", -5), "-05");
    EXPECT_EQ(Format("{0:D3}", 0), "000");
    EXPECT_EQ(Format("{0:D2}", 123), "123");
    EXPECT_EQ(Format("{0:d4}", 42u), "0042");
    // This value has no positive counterpart in int64_t, so a plain negation to get its digits
    // would overflow.
    EXPECT_EQ(Format("{0:D}", std::numeric_limits<int64_t>::min()), "-9223372036854775808");
    EXPECT_EQ(Format("{0:D20}", std::numeric_limits<uint64_t>::max()), "18446744073709551615");
}

TEST(FormatTest, FixedRoundsTheExactBinaryValue) {
    EXPECT_EQ(Format("{0:F2}", 2.675), "2.67");  // 2.675 is stored as 2.67499999...
    // The nearest float to 1.005 is slightly below it, about 1.004999995, so it rounds down.
    EXPECT_EQ(Format("{0:F2}", 1.005f), "1.00");
    EXPECT_EQ(Format("{0:F10}", 0.1f), "0.1000000015");  // the float's value, not its short text
    // Without a precision, F gives two decimals.
    EXPECT_EQ(Format("{0:F}", 1.5), "1.50");
    EXPECT_EQ(Format("{0:F0}", 7.6f), "8");
    EXPECT_EQ(Format("{0:F1}", -0.0f), "-0.0");
    EXPECT_EQ(Format("{0:F2}", 5), "5.00");
    EXPECT_EQ(Format("{0:F0}", -12), "-12");
    // The digits have to come from the integer itself, since a double would round this value up to
    // 9223372036854775808.
    EXPECT_EQ(Format("{0:F1}", std::numeric_limits<int64_t>::max()), "9223372036854775807.0");
}

// Infinity and NaN have no digits to round or group, so they come out as the same words ToText
// gives.
TEST(FormatTest, NonFiniteValuesIgnoreTheCode) {
    EXPECT_EQ(Format("{0:F2}", kNaN), "NaN");
    EXPECT_EQ(Format("{0:N0}|{1}", kInf, -kInf), "Infinity|-Infinity");
}

TEST(FormatTest, NumberCodeGroupsThousands) {
    EXPECT_EQ(Format("{0:N0}", 1234567), "1,234,567");
    EXPECT_EQ(Format("{0:N}", 1000), "1,000.00");
    EXPECT_EQ(Format("{0:N1}", -1234.5), "-1,234.5");
    EXPECT_EQ(Format("{0:N0}", 999), "999");
    // Six digits need one comma. Counting the sign as a digit would put a second one right after
    // it.
    EXPECT_EQ(Format("{0:N0}", -100000), "-100,000");
}

TEST(FormatTest, AlignmentPadsToWidthInCodePoints) {
    EXPECT_EQ(Format("[{0,5}]", 42), "[   42]");
    EXPECT_EQ(Format("[{0,-5}]", 42), "[42   ]");
    // The code is applied first and the result is then padded: 3.1 has three characters, so width
    // 6 adds three spaces.
    EXPECT_EQ(Format("[{0,6:F1}]", 3.14159), "[   3.1]");
    // Spaces around the width are accepted, and a negative width pads on the right.
    EXPECT_EQ(Format("[{0, -4 :D2}]", 7), "[07  ]");
    EXPECT_EQ(Format("[{0,3}]", "\xC3\xA9"), "[  \xC3\xA9]");  // one code point, two bytes
    // The width is a minimum, so longer text is never cut.
    EXPECT_EQ(Format("[{0,2}]", "longer"), "[longer]");
}

TEST(FormatTest, DoubledBracesAreLiteral) {
    EXPECT_EQ(Format("{{0}}"), "{0}");
    // The first two braces make a literal one, the third opens the placeholder, the next one
    // closes it, and the last two make the closing literal.
    EXPECT_EQ(Format("{{{0}}}", 7), "{7}");
    EXPECT_EQ(Format("}}{{"), "}{");
}

TEST(FormatTest, BadPlaceholderStaysAsWrittenWithOneWarning) {
    struct Case {
        const char* pattern;
        const char* expected;
    };
    // Each pattern gets two arguments, the float 1.5 as {0} and a text as {1}. That makes {2} the
    // first index out of range.
    const Case cases[] = {
        {"{2}", "{2}"},                      // index out of range
        {"a {0", "a {0"},                    // unclosed
        {"a {0:Q} b", "a {0:Q} b"},          // unknown code
        {"{0:D2}|{1}", "{0:D2}|text"},       // D does not fit a float
        {"{1:F2}", "{1:F2}"},                // F does not fit text
        {"x}y", "x}y"},                      // stray closing brace
        {"{0 and {1}", "{0 and text"},       // stray opening brace, the next placeholder still works
        {"{-1}|{}|{x}", "{-1}|{}|{x}"},      // not an index; several bad ones, still one warning
        {"{0,}", "{0,}"},                    // missing width
        {"{0:F101}", "{0:F101}"},            // precision past the cap
        {"{99999999999}", "{99999999999}"},  // index too large to parse
        {"{0,1000001}", "{0,1000001}"},      // width past the cap
    };
    for (const Case& c : cases) {
        LogCapture cap;
        EXPECT_EQ(Format(c.pattern, 1.5f, "text"), c.expected) << c.pattern;
        // The size counts entries of every level, so this also shows that nothing else was logged,
        // even for the row with three bad placeholders.
        EXPECT_EQ(cap.Sink().Size(), 1u) << c.pattern;
        EXPECT_TRUE(cap.Contains("bad placeholder")) << c.pattern;
    }
}

TEST(FormatTest, GoodPatternLogsNothing) {
    LogCapture cap;
    // The doubled braces are here to show that an escaped empty pair isn't taken for a bad
    // placeholder.
    Format("{0:F2} {1,3} {{}}", 1.0f, 2);
    EXPECT_EQ(cap.Sink().Size(), 0u);
}

// ---- ToText ----

TEST(ToTextTest, FloatIsShortestReadBackText) {
    struct Case {
        float value;
        const char* expected;
    };
    // The rows sit on both sides of the switch to exponent form: 0.0001 and 1e14 are written out,
    // 1e-5 and 1e15 are not. The exponent has a sign and at least two digits.
    const Case cases[] = {
        {10.0f, "10"},
        {6.5f, "6.5"},
        {42.7f, "42.7"},
        {0.1f, "0.1"},
        {-0.0f, "-0"},
        {0.0f, "0"},
        {0.0001f, "0.0001"},
        {1e-5f, "1E-05"},
        {1.5e-7f, "1.5E-07"},
        {1e14f, "100000000000000"},
        {1e15f, "1E+15"},
        {1e20f, "1E+20"},
        {-2.5e30f, "-2.5E+30"},
        {123456789.0f, "123456790"},  // nearest float is 123456792; fewer digits still read back
        {std::numeric_limits<float>::max(), "3.4028235E+38"},
        {std::numeric_limits<float>::denorm_min(), "1E-45"},
        {kNaN, "NaN"},
        {kInf, "Infinity"},
        {-kInf, "-Infinity"},
    };
    for (const Case& c : cases) EXPECT_EQ(ToText(c.value), c.expected) << c.expected;
}

TEST(ToTextTest, FloatTextReadsBackExactly) {
    // A stride through the whole bit space hits every exponent and many mantissas.
    for (uint64_t bits = 0; bits <= 0xFFFFFFFFu; bits += 40503) {
        // The loop counter has 64 bits because a 32-bit one would wrap and never pass the end
        // value. Narrowing it here loses nothing, as the loop keeps it within 32 bits.
        const auto pattern = static_cast<uint32_t>(bits);
        float value;
        std::memcpy(&value, &pattern, sizeof value);
        // Infinities and NaNs are skipped, since the text NaN can't carry the payload bits that
        // the comparison below would need.
        if (!std::isfinite(value)) continue;
        const std::string text = ToText(value);
        float back = 0.0f;
        const auto result = std::from_chars(text.data(), text.data() + text.size(), back);
        ASSERT_EQ(result.ec, std::errc()) << text;
        // Parsing must use the whole text; from_chars would otherwise succeed on a valid start and
        // ignore the rest.
        ASSERT_EQ(result.ptr, text.data() + text.size()) << text;
        // Comparing bytes tells -0 from 0, which == would treat as equal. The assertions stop at
        // the first failure, as the loop covers about 106,000 patterns.
        ASSERT_EQ(std::memcmp(&back, &value, sizeof value), 0) << text;
    }
}

TEST(ToTextTest, DoubleUsesItsOwnShortestDigits) {
    EXPECT_EQ(ToText(0.1), "0.1");
    EXPECT_EQ(ToText(1.0 / 3.0), "0.3333333333333333");
    // The widened float is a different double from 42.7, so it needs more digits to read back.
    EXPECT_EQ(ToText(static_cast<double>(42.7f)), "42.70000076293945");
    EXPECT_EQ(ToText(123456789012345.0), "123456789012345");
    EXPECT_EQ(ToText(1e15), "1E+15");
    EXPECT_EQ(ToText(1e100), "1E+100");
    EXPECT_EQ(ToText(5e-324), "5E-324");
}

TEST(ToTextTest, IntegersAndBooleans) {
    EXPECT_EQ(ToText(0), "0");
    EXPECT_EQ(ToText(std::numeric_limits<int32_t>::min()), "-2147483648");
    EXPECT_EQ(ToText(std::numeric_limits<int64_t>::min()), "-9223372036854775808");
    EXPECT_EQ(ToText(std::numeric_limits<uint64_t>::max()), "18446744073709551615");
    EXPECT_EQ(ToText(true), "True");
    EXPECT_EQ(ToText(false), "False");
}

// ---- float -> int ----

TEST(ToIntTest, RoundsEachWayAndSaturates) {
    constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
    constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
    struct Case {
        float value;
        int32_t floor, ceil, round, trunc;
    };
    // Halves round to the even neighbour: 2.5 gives 2, 3.5 gives 4 and -2.5 gives -2. The row
    // 0.49999997 fails if rounding is done by adding 0.5 in float and taking the floor, because
    // the sum itself rounds to 1. From 2^31 up the cast to int is undefined in C++, so the limits
    // must be checked before converting. NaN fails every comparison with a limit and needs a case
    // of its own.
    const Case cases[] = {
        {2.5f, 2, 3, 2, 2},
        {3.5f, 3, 4, 4, 3},
        {-2.5f, -3, -2, -2, -2},
        {-3.5f, -4, -3, -4, -3},
        {-0.5f, -1, 0, 0, 0},
        {0.49999997f, 0, 1, 0, 0},
        {2.6f, 2, 3, 3, 2},
        {-7.0f, -7, -7, -7, -7},
        {2147483520.0f, 2147483520, 2147483520, 2147483520, 2147483520},  // largest float below 2^31
        {2147483648.0f, kMax, kMax, kMax, kMax},
        {-2147483648.0f, kMin, kMin, kMin, kMin},
        {1e10f, kMax, kMax, kMax, kMax},
        {-1e10f, kMin, kMin, kMin, kMin},
        {kInf, kMax, kMax, kMax, kMax},
        {-kInf, kMin, kMin, kMin, kMin},
        {kNaN, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FloorToInt(c.value), c.floor) << c.value;
        EXPECT_EQ(CeilToInt(c.value), c.ceil) << c.value;
        EXPECT_EQ(RoundToInt(c.value), c.round) << c.value;
        EXPECT_EQ(TruncToInt(c.value), c.trunc) << c.value;
    }
}

TEST(SaturatingTest, ClampsAtTheInt32Ends) {
    constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
    constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
    EXPECT_EQ(SaturatingAdd(40, 2), 42);
    EXPECT_EQ(SaturatingAdd(kMax, 1), kMax);
    EXPECT_EQ(SaturatingAdd(kMin, -1), kMin);
    // Opposite signs can't overflow, so the exact sum comes back even with both ends as input.
    EXPECT_EQ(SaturatingAdd(kMax, kMin), -1);
    EXPECT_EQ(SaturatingSub(5, 7), -2);
    EXPECT_EQ(SaturatingSub(kMin, 1), kMin);
    // The true result is 2147483648, one more than int32_t can hold; the product of kMin and -1
    // below is the same number.
    EXPECT_EQ(SaturatingSub(0, kMin), kMax);
    EXPECT_EQ(SaturatingMul(-6, 7), -42);
    EXPECT_EQ(SaturatingMul(kMin, -1), kMax);
    // The product is 2^32, whose low 32 bits are all zero, so wrapping arithmetic would return 0
    // here.
    EXPECT_EQ(SaturatingMul(65536, 65536), kMax);
    EXPECT_EQ(SaturatingMul(-65536, 65536), kMin);
}

// ---- strings ----

TEST(TrimTest, StripsAsciiAndUnicodeSpaceAtBothEnds) {
    struct Case {
        const char* text;
        const char* expected;
    };
    // Trimming has to work on whole code points, from the end as well: U+3000 takes three bytes,
    // and U+200B differs from the space U+200A in its last byte alone.
    const Case cases[] = {
        {"  a b  ", "a b"},
        {"\t\r\n\v\fx\r\n", "x"},
        {"\xC2\xA0x\xE3\x80\x80", "x"},      // U+00A0, U+3000
        {"\xE2\x80\x89x\xE2\x80\x8A", "x"},  // U+2009, U+200A
        {"x\xE2\x80\x8B", "x\xE2\x80\x8B"},  // U+200B is not white space
        {" \xC3\xA9 ", "\xC3\xA9"},          // a non-space multibyte letter survives
        {"   ", ""},
        {"", ""},
        {"\xFF ", "\xFF"},           // invalid bytes are kept
        {" a\x80", "a\x80"},         // stray continuation byte at the end
        {"\xC0\xA0x", "\xC0\xA0x"},  // overlong space is not a space
    };
    for (const Case& c : cases) EXPECT_EQ(Trim(c.text), c.expected) << c.text;
}

TEST(ReplaceAllTest, LeftToRightWithoutOverlap) {
    // The first match uses up two letters, and the one left over is too short to match again.
    EXPECT_EQ(ReplaceAll("aaa", "aa", "b"), "ba");
    EXPECT_EQ(ReplaceAll("aXa", "a", "aa"), "aaXaa");  // the replacement is not searched again
    EXPECT_EQ(ReplaceAll("Cart cart", "cart", "bag"), "Cart bag");
    EXPECT_EQ(ReplaceAll("{name} paid {name}", "{name}", ""), " paid ");
    // An empty search text changes nothing; taken as a match, it would fit at every position.
    EXPECT_EQ(ReplaceAll("same", "", "x"), "same");
    EXPECT_EQ(ReplaceAll("", "a", "b"), "");
}

TEST(SplitJoinTest, KeepsOrSkipsEmptyParts) {
    using Parts = std::vector<std::string>;
    EXPECT_EQ(Split("a,,b", ","), (Parts{"a", "", "b"}));
    EXPECT_EQ(Split(",a,", ","), (Parts{"", "a", ""}));
    // Empty input gives one empty part when empty parts are kept, but no parts at all with
    // SkipEmpty.
    EXPECT_EQ(Split("", ","), (Parts{""}));
    EXPECT_EQ(Split("a::b:c", "::"), (Parts{"a", "b:c"}));
    // An empty separator never splits, so the whole text is the single part.
    EXPECT_EQ(Split("abc", ""), (Parts{"abc"}));
    EXPECT_EQ(Split(",a,,b,", ",", SplitMode::SkipEmpty), (Parts{"a", "b"}));
    EXPECT_EQ(Split("", ",", SplitMode::SkipEmpty), Parts{});

    EXPECT_EQ(Join(Parts{"a", "", "b"}, ", "), "a, , b");
    EXPECT_EQ(Join(Parts{}, ","), "");
    // Join undoes Split here because the empty part between the two bars was kept.
    EXPECT_EQ(Join(Split("x|y||z", "|"), "|"), "x|y||z");
}

}  // namespace
}  // namespace engine
