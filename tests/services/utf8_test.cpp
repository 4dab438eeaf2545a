// What the services' readers of UTF-8 make of malformed bytes: a reply's text and a player's name take
// only well-formed UTF-8 (no overlong forms, no surrogates, nothing past U+10FFFF).
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "services/http_protocol.hpp"
#include "services/leaderboard_store.hpp"

namespace {

using namespace std::string_view_literals;

TEST(ServicesUtf8Test, RepliesAndNamesTakeOnlyWellFormedUtf8) {
    struct Case {
        const char* what;
        // A view with its own length, from the sv literals: as plain C strings, "\0" would be
        // empty and "c\0c" would stop after its first letter.
        std::string_view bytes;
        bool reply;  // http::IsUtf8
        bool name;   // ValidName("Ab" + bytes)
    };
    // Names are the stricter reader: a row may be true then false, as for well-formed text a name
    // still refuses, but none is false then true.
    const Case cases[] = {
        {"ascii", "c"sv, true, true},
        {"Latin-1 letter", "\xC3\xA9"sv, true, true},
        {"three bytes", "\xE2\x82\xAC"sv, true, false},
        {"four bytes", "\xF0\x9F\x9B\x92"sv, true, false},
        {"U+10FFFF", "\xF4\x8F\xBF\xBF"sv, true, false},
        {"overlong two", "\xC0\xAF"sv, false, false},
        {"overlong letter", "\xC1\x81"sv, false, false},
        {"overlong three", "\xE0\x80\xAF"sv, false, false},
        {"overlong four", "\xF0\x80\x80\xAF"sv, false, false},
        {"surrogate", "\xED\xA0\x80"sv, false, false},
        {"past U+10FFFF", "\xF4\x90\x80\x80"sv, false, false},
        {"F5 lead", "\xF5\x80\x80\x80"sv, false, false},
        {"five-byte form", "\xF8\x88\x80\x80\x80"sv, false, false},
        {"FF", "\xFF"sv, false, false},
        {"cut two", "\xC3"sv, false, false},
        {"cut three, then ascii",
         "\xE2\x82"
         "c"sv,
         false, false},
        {"cut four", "\xF0\x9F\x9B"sv, false, false},
        {"stray continuation", "\x80"sv, false, false},
        {"NUL", "\0"sv, true, false},
        {"NUL inside", "c\0c"sv, true, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(services::http::IsUtf8(c.bytes), c.reply) << c.what;
        // The same bytes with a letter after them. Alone, a cut sequence runs into the end of the
        // input; here the reader meets "x" where a continuation byte belongs, so "\xC3" must fail
        // both ways.
        EXPECT_EQ(services::http::IsUtf8(std::string(c.bytes) + "x"), c.reply) << c.what;
        // The "ascii" row shows that "Ab" plus a plain letter is accepted, so a refusal in another
        // row comes from its own bytes.
        const std::string name = "Ab" + std::string(c.bytes);
        // Only acceptance is compared, not the value ValidName hands back.
        EXPECT_EQ(services::ValidName(name).has_value(), c.name) << c.what;
        EXPECT_EQ(services::ValidName(name + "z").has_value(), c.name) << c.what;
    }
}

}  // namespace
