// What each engine reader of UTF-8 makes of well-formed and malformed bytes. The readers differ on
// purpose: the strict decoder refuses what is not UTF-8 (JSON writes U+FFFD for it, Trim keeps it), text
// layout steps over a broken byte as one character, and padding counts every byte that starts one.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "engine/format.hpp"
#include "engine/json.hpp"
#include "engine/text_layout.hpp"
#include "engine/utf8.hpp"

namespace engine {

struct Named {
    std::string name;
};
CS_RECORD(Named, name)

namespace {

using namespace std::string_view_literals;

struct Utf8Case {
    const char* what;
    std::string_view bytes;
    size_t decoded;         // DecodeUtf8 at 0: the sequence's length, 0 when refused
    size_t laidOut;         // characters text layout counts
    size_t padded;          // characters a padded placeholder counts
    std::string_view json;  // the bytes as a JSON string
};

const Utf8Case kUtf8Cases[] = {
    {"ascii", "A"sv, 1, 1, 1, "\"A\""sv},
    {"two bytes", "\xC3\xA9"sv, 2, 1, 1, "\"\xC3\xA9\""sv},
    {"three bytes", "\xE2\x82\xAC"sv, 3, 1, 1, "\"\xE2\x82\xAC\""sv},
    {"four bytes", "\xF0\x9F\x9B\x92"sv, 4, 1, 1, "\"\xF0\x9F\x9B\x92\""sv},
    {"U+10FFFF", "\xF4\x8F\xBF\xBF"sv, 4, 1, 1, "\"\xF4\x8F\xBF\xBF\""sv},
    {"overlong two", "\xC0\xAF"sv, 0, 1, 1, "\"\xEF\xBF\xBD\xEF\xBF\xBD\""sv},
    {"overlong C1", "\xC1\xBF"sv, 0, 1, 1, "\"\xEF\xBF\xBD\xEF\xBF\xBD\""sv},
    {"overlong three", "\xE0\x80\xAF"sv, 0, 1, 1, "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""sv},
    {"overlong four", "\xF0\x80\x80\xAF"sv, 0, 1, 1,
     "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""sv},
    {"low surrogate", "\xED\xA0\x80"sv, 0, 1, 1, "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""sv},
    {"high surrogate", "\xED\xBF\xBF"sv, 0, 1, 1, "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""sv},
    {"past U+10FFFF", "\xF4\x90\x80\x80"sv, 0, 1, 1,
     "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""sv},
    {"F5 lead", "\xF5\x80\x80\x80"sv, 0, 1, 1, "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""sv},
    {"five-byte form", "\xF8\x88\x80\x80\x80"sv, 0, 5, 1,
     "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""sv},
    {"FE", "\xFE"sv, 0, 1, 1, "\"\xEF\xBF\xBD\""sv},
    {"FF", "\xFF"sv, 0, 1, 1, "\"\xEF\xBF\xBD\""sv},
    {"cut two", "\xC3"sv, 0, 1, 1, "\"\xEF\xBF\xBD\""sv},
    {"cut three", "\xE2\x82"sv, 0, 2, 1, "\"\xEF\xBF\xBD\xEF\xBF\xBD\""sv},
    {"cut four", "\xF0\x9F\x9B"sv, 0, 3, 1, "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""sv},
    {"cut, then ascii",
     "\xE2\x82"
     "A"sv,
     0, 3, 2,
     "\"\xEF\xBF\xBD\xEF\xBF\xBD"
     "A\""sv},
    {"stray continuation", "\x80"sv, 0, 1, 0, "\"\xEF\xBF\xBD\""sv},
    {"two stray", "\x80\xBF"sv, 0, 2, 0, "\"\xEF\xBF\xBD\xEF\xBF\xBD\""sv},
    {"stray inside",
     "A\x80"
     "B"sv,
     1, 3, 2,
     "\"A\xEF\xBF\xBD"
     "B\""sv},
    {"NUL", "\0"sv, 1, 1, 1, "\"\\u0000\""sv},
    {"NUL inside", "A\0B"sv, 1, 3, 3, "\"A\\u0000B\""sv},
};

TEST(DecodeUtf8Test, AcceptsOnlyWellFormedSequences) {
    struct Case {
        const char* bytes;
        size_t length;
        uint32_t codePoint;
    };
    const Case cases[] = {
        {"A", 1, 0x41},
        {"\xC3\xA9", 2, 0xE9},
        {"\xE2\x98\x95", 3, 0x2615},
        {"\xF0\x9F\x9B\x92", 4, 0x1F6D2},
        {"\xC3", 0, 0},              // truncated
        {"\x80", 0, 0},              // continuation byte first
        {"\xC0\x80", 0, 0},          // overlong
        {"\xED\xA0\x80", 0, 0},      // surrogate
        {"\xF4\x90\x80\x80", 0, 0},  // past U+10FFFF
        {"\xFF", 0, 0},
    };
    for (const Case& c : cases) {
        uint32_t codePoint = 0;
        const size_t length = DecodeUtf8(c.bytes, 0, codePoint);
        EXPECT_EQ(length, c.length) << c.bytes;
        if (length > 0) {
            EXPECT_EQ(codePoint, c.codePoint) << c.bytes;
        }
    }
    uint32_t unused = 0;
    EXPECT_EQ(DecodeUtf8("ab", 2, unused), 0u);  // past the end
}

TEST(Utf8ReadersTest, EachReaderKeepsItsOwnRule) {
    for (const Utf8Case& c : kUtf8Cases) {
        uint32_t codePoint = 0;
        EXPECT_EQ(DecodeUtf8(c.bytes, 0, codePoint), c.decoded) << c.what;
        EXPECT_EQ(text::CountCodePoints(c.bytes), c.laidOut) << c.what;
        const std::string padded = Format("{0,8}", std::string(c.bytes));
        EXPECT_EQ(padded.size() - c.bytes.size(), 8 - c.padded) << c.what;
        EXPECT_EQ(json::ToText(Named{std::string(c.bytes)}), "{\"name\":" + std::string(c.json) + "}")
            << c.what;
    }
}

TEST(Utf8ReadersTest, LayoutStepsNeverSplitAWellFormedSequenceAndMoveOnOverABrokenOne) {
    struct Case {
        std::string_view bytes;
        std::vector<size_t> steps;
    };
    const Case cases[] = {
        {"a\xC3\xA9"
         "b"sv,
         {1, 2, 1}},
        {"\xC0\xAF"sv, {2}},          // an overlong form is one step
        {"\xED\xA0\x80"sv, {3}},      // so is a surrogate
        {"\xF5\x80\x80\x80"sv, {4}},  // and a lead past U+10FFFF
        {"\xE2\x82"
         "A"sv,
         {1, 1, 1}},  // a cut sequence goes byte by byte
        {"\xF8\x88\x80\x80\x80"sv, {1, 1, 1, 1, 1}},
        {"\x80\xC3\xA9"sv, {1, 2}},
    };
    for (const Case& c : cases) {
        std::vector<size_t> steps;
        for (size_t at = 0; at < c.bytes.size(); at += steps.back())
            steps.push_back(text::CodePointSize(c.bytes, at));
        EXPECT_EQ(steps, c.steps) << c.bytes;
        EXPECT_EQ(text::CodePointSize(c.bytes, c.bytes.size()), 0u);
    }
}

TEST(Utf8ReadersTest, TrimOnlyStripsWellFormedSpaces) {
    struct Case {
        std::string_view text;
        std::string_view trimmed;
    };
    const Case cases[] = {
        {"\xC2\xA0x\xC2\xA0"sv, "x"sv},                  // U+00A0
        {"\xE3\x80\x80x\xE3\x80\x80"sv, "x"sv},          // U+3000
        {"\xC0\xA0x\xC0\xA0"sv, "\xC0\xA0x\xC0\xA0"sv},  // overlong spaces are kept
        {"\xE0\x80\xA0x"sv, "\xE0\x80\xA0x"sv},
        {"x\xE3\x80"sv, "x\xE3\x80"sv},  // a cut U+3000
        {"x \x80"sv, "x \x80"sv},        // a stray byte ends the trim
        {"\x80\xC2\xA0"sv, "\x80"sv},
        {" \0 "sv, "\0"sv},  // NUL is no space
    };
    for (const Case& c : cases) EXPECT_EQ(Trim(c.text), c.trimmed) << c.text;
}

}  // namespace
}  // namespace engine
