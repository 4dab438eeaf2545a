// The JSON of the game services over HTTP: good replies parse, malformed ones are failed requests, and error
// replies become the failure kind they name.
#include "services/http_protocol.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "services/leaderboard_store.hpp"

namespace {

using namespace services::http;

// Turns a call into a text that can be compared: the exception's message, or "ok" when nothing was
// thrown. A malformed reply that parses after all therefore shows up as "ok" in the failed
// comparison.
std::string Failure(const std::function<void()>& call) {
    try {
        call();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "ok";
}

TEST(HttpProtocol, GoodRepliesParse) {
    EXPECT_EQ(ParseNewPlayer(R"({"id":"ab12","token":"t-0.9_x"})").token, "t-0.9_x");
    EXPECT_EQ(ParseName(R"({"name":"Äbc#0001"})"), "Äbc#0001");
    EXPECT_EQ(ParseEntry(R"({"name":"A#1","rank":3,"score":45})"), (services::BoardEntry{"A#1", 3, 45}));
    auto page =
        ParsePage(R"({"entries":[{"name":"A","rank":0,"score":9},{"name":"B","rank":1,"score":-2}]})", 2);
    // Asserted, not just expected, because the next line indexes the second entry.
    ASSERT_EQ(page.size(), 2u);
    // Scores may be negative, while a negative rank is refused in the malformed cases below.
    EXPECT_EQ(page[1].score, -2);
}

TEST(HttpProtocol, MalformedRepliesAreFailedRequests) {
    const std::string malformed = std::string("[GameServices] request failed: ") + kMalformedReply;
    // One byte past the limit of 64.
    const std::string longName = std::string(65, 'a');
    // Each case breaks one rule. In the UTF-8 cases, C3 opens a two-byte sequence that the closing
    // quote cuts short, and C0 AF is a two-byte spelling of "/", which UTF-8 forbids. The rank
    // 2147483648 is one more than an int32 can hold. The oversized reply carries its padding in an
    // extra field, so the name itself stays valid.
    struct Case {
        const char* what;
        std::function<void()> call;
    } cases[] = {
        {"not JSON", [] { ParseName("{"); }},
        {"not an object", [] { ParseName(R"(["name"])"); }},
        {"name of a number", [] { ParseName(R"({"name":5})"); }},
        {"name over 64 bytes", [&] { ParseName(R"({"name":")" + longName + R"("})"); }},
        {"name not UTF-8", [] { ParseName("{\"name\":\"a\xC3\"}"); }},
        {"overlong UTF-8", [] { ParseName("{\"name\":\"\xC0\xAF\"}"); }},
        {"reply over the limit",
         [] { ParseName(R"({"name":"a","x":")" + std::string(kMaxReplyBytes, 'x') + "\"}"); }},
        {"token with a newline", [] { ParseNewPlayer(R"({"id":"a","token":"a\nb"})"); }},
        {"empty id", [] { ParseNewPlayer(R"({"id":"","token":"a"})"); }},
        {"negative rank", [] { ParseEntry(R"({"name":"a","rank":-1,"score":1})"); }},
        {"rank past int32", [] { ParseEntry(R"({"name":"a","rank":2147483648,"score":1})"); }},
        {"fractional rank", [] { ParseEntry(R"({"name":"a","rank":1.5,"score":1})"); }},
        {"score of a text", [] { ParseEntry(R"({"name":"a","rank":1,"score":"1"})"); }},
        {"more entries than asked", [] { ParsePage(R"({"entries":[{"name":"a","rank":0,"score":1}]})", 0); }},
        {"ranks out of order",
         [] {
             // Both entries have rank 1, so equal ranks are refused as well as falling ones. The
             // limit of 5 leaves room for two entries, which rules out their number as the cause.
             ParsePage(R"({"entries":[{"name":"a","rank":1,"score":1},{"name":"b","rank":1,"score":1}]})", 5);
         }},
        {"entries of an object", [] { ParsePage(R"({"entries":{}})", 5); }},
        {"error reply not JSON", [] { ThrowFailure(500, "<html>"); }},
    };
    // The last case goes through ThrowFailure: an error reply whose body is not JSON ends in the
    // same text as a malformed good reply, whatever its status.
    for (const auto& c : cases) EXPECT_EQ(Failure(c.call), malformed) << c.what;
}

TEST(HttpProtocol, ErrorRepliesBecomeTheirKinds) {
    // The message "x" does not appear in the result: a 401 gets a fixed text, while the replies
    // below pass on the server's own message.
    EXPECT_EQ(Failure([] { ThrowFailure(401, ErrorJson(kUnauthorized, "x")); }),
              "[GameServices] authentication failed: the sign-in was refused");
    // The kind follows the code as well: this one becomes a leaderboard error that names its code,
    // while a refused name and a rate limit become plain failed requests showing the message
    // alone.
    EXPECT_EQ(Failure([] { ThrowFailure(404, ErrorJson("entry-not-found", "no score")); }),
              "[GameServices] leaderboard error entry-not-found: no score");
    EXPECT_EQ(Failure([] { ThrowFailure(400, ErrorJson(kNameRefused, services::kNameRefusal)); }),
              std::string("[GameServices] request failed: ") + services::kNameRefusal);
    EXPECT_EQ(Failure([] { ThrowFailure(429, ErrorJson(kRateLimited, "slow down")); }),
              "[GameServices] request failed: slow down");
}

// The status decides: a 401 is the authentication kind whatever code a server puts in its body.
TEST(HttpProtocol, A401IsAnAuthenticationFailureWithAnyErrorCode) {
    // Includes codes that mean another kind under other statuses, such as entry-not-found, which
    // is a leaderboard error with a 404, and also an empty and an unknown code.
    const char* codes[] = {kUnauthorized,   kBadRequest,  kTooLarge,         kRateLimited,
                           kNotFound,       kNameRefused, "entry-not-found", "board-not-found",
                           "service-error", "",           "something-new"};
    for (const char* code : codes)
        EXPECT_EQ(Failure([&] { ThrowFailure(401, ErrorJson(code, "refused")); }),
                  "[GameServices] authentication failed: the sign-in was refused")
            << code;
}

}  // namespace
