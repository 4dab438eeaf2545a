// The board server's calls without the wire: the documented limits exactly (N calls a minute and not N+1,
// N/10 new players a minute for each address, pages of at most 100), the token check and the order of
// equal scores. The clock is stepped by hand.
#include "server/board_routes.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// Each test hands requests straight to Handle and moves time by changing now_; nothing else
// advances the clock. Make swaps in a new server, so tokens are fetched again after each Make.
class Routes : public ::testing::Test {
protected:
    void Make(int perMinute) {
        // The clock lambda reads now_ through this on each call. now_ is declared before routes_,
        // so it is destroyed after the server that may still read it.
        routes_ = std::make_unique<server::BoardRoutes>(
            std::filesystem::path(), server::RouteSettings{perMinute, [this] { return now_; }}, 7);
    }
    void SetUp() override { Make(120); }

    server::Reply Call(const std::string& method, const std::string& target, const std::string& token = "",
                       const std::string& body = "", const std::string& address = "10.0.0.1") {
        // An empty token sends an empty header value rather than "Bearer " with nothing after it;
        // that case is checked on its own in the token test.
        server::Request r{method, target, token.empty() ? "" : "Bearer " + token, body, address};
        return routes_->Handle(r);
    }
    // A new player's token ("" when refused).
    std::string NewPlayer(const std::string& address = "10.0.0.1") {
        auto reply = Call("POST", "/v1/players", "", "", address);
        if (reply.status != 201) return "";
        return json::parse(reply.body)["token"];
    }
    // Gives "" for a reply without an error field. The body must be JSON, since parse throws on
    // anything else.
    static std::string Code(const server::Reply& reply) { return json::parse(reply.body).value("error", ""); }
    json Submit(const std::string& token, int score) {
        auto reply = Call("POST", "/v1/boards/Total_Score/scores", token, json{{"score", score}}.dump());
        // EXPECT and not ASSERT, because ASSERT returns without a value and this method has to
        // return one.
        EXPECT_EQ(reply.status, 200) << reply.body;
        return json::parse(reply.body);
    }

    // An hour past the clock's zero point, so looking back a minute from here does not go below
    // zero.
    server::Clock::time_point now_ = server::Clock::time_point() + 1h;
    std::unique_ptr<server::BoardRoutes> routes_;
};

TEST_F(Routes, NCallsAMinuteForEachPlayerAndNotNPlusOne) {
    for (int n : {1, 7, 120}) {
        Make(n);
        // New players are limited per address: make them from addresses of their own.
        std::string alex = NewPlayer("10.0.1.1"), sam = NewPlayer("10.0.1.2");
        const auto start = now_;
        // The steps keep all N calls within 50 seconds: for 7 the step is 7142 ms and the loop
        // ends at 49.994 s, for 120 it is 416 ms and ends at 49.92 s. The call after the loop
        // therefore still falls in the first call's minute.
        for (int i = 0; i < n; ++i) {
            ASSERT_EQ(Call("GET", "/v1/players/me", alex).status, 200) << "call " << i + 1 << " of " << n;
            now_ += std::chrono::milliseconds(50'000 / n);
        }
        auto over = Call("GET", "/v1/players/me", alex);
        EXPECT_EQ(over.status, 429) << n;
        EXPECT_EQ(Code(over), "rate-limited");
        EXPECT_EQ(Call("GET", "/v1/players/me", sam).status, 200) << "another player is not held back";
        // A minute after the first call its place comes free, and only its place.
        now_ = start + 60s - 1ms;
        // At 59.999 s the first call still counts. The refused calls must not take places
        // themselves: if they did, the two refusals so far would keep the player out at 60 s as
        // well.
        EXPECT_EQ(Call("GET", "/v1/players/me", alex).status, 429) << n;
        now_ = start + 60s;
        EXPECT_EQ(Call("GET", "/v1/players/me", alex).status, 200) << n;
        // Tells a sliding minute from one that resets: with N at 7 the second call was made at
        // 7.142 s and holds its place until 67.142 s, so just one call gets through here.
        EXPECT_EQ(Call("GET", "/v1/players/me", alex).status, 429) << n;
    }
}

TEST_F(Routes, ATenthOfNNewPlayersAMinuteForEachAddress) {
    struct Case {
        // The tenth is rounded down but is at least one: 19 gives 1, and 9 and 1 would give 0 but
        // still allow 1.
        int perMinute;
        int newPlayers;
    } cases[] = {{120, 12}, {30, 3}, {19, 1}, {9, 1}, {1, 1}};
    for (const auto& c : cases) {
        Make(c.perMinute);
        for (int i = 0; i < c.newPlayers; ++i)
            ASSERT_NE(NewPlayer("192.0.2.7"), "") << c.perMinute << ": player " << i + 1;
        auto refused = Call("POST", "/v1/players", "", "", "192.0.2.7");
        EXPECT_EQ(refused.status, 429) << c.perMinute;
        EXPECT_EQ(Code(refused), "rate-limited");
        EXPECT_NE(NewPlayer("192.0.2.8"), "") << "another address has its own count";
        // The clock stood still while the players were made, so their places all come free
        // together, 60 seconds on.
        now_ += 59s;
        EXPECT_EQ(NewPlayer("192.0.2.7"), "") << "still within the minute";
        now_ += 1s;
        EXPECT_NE(NewPlayer("192.0.2.7"), "") << "a minute later";
    }
}

TEST_F(Routes, APageHoldsAtMostAHundredEntries) {
    std::vector<std::string> tokens;
    for (int i = 0; i < 130; ++i) {
        // Each player gets its own address, because at 120 calls a minute one address may make
        // only 12 players and the clock does not move here.
        tokens.push_back(NewPlayer("10.0.2." + std::to_string(i)));
        Submit(tokens.back(), i % 7);
    }
    // Plain digits above 100 are cut to 100, while anything else in the value is refused. Escapes
    // are decoded first, so %35 is 5, but %205 is a space and a 5 and fails. Leading zeros are
    // fine, and 1073741824 is the largest number accepted.
    struct Case {
        const char* query;
        int status;
        size_t entries;
    } cases[] = {
        {"", 200, 10},
        {"?limit=0", 200, 0},
        {"?limit=99", 200, 99},
        {"?limit=100", 200, 100},
        {"?limit=101", 200, 100},
        {"?limit=1000000", 200, 100},
        {"?limit=-1", 400, 0},
        {"?limit=abc", 400, 0},
        {"?limit=5x", 400, 0},
        {"?limit=%35", 200, 5},
        {"?other=1&limit=3", 200, 3},
        {"?limit=", 400, 0},
        {"?limit=+5", 400, 0},
        {"?limit=%205", 400, 0},
        {"?limit=5%20", 400, 0},
        {"?limit=5.0", 400, 0},
        {"?limit=0x5", 400, 0},
        {"?limit=007", 200, 7},
        {"?limit=1073741824", 200, 100},
        {"?limit=1073741825", 400, 0},
        {"?limit=99999999999", 400, 0},
    };
    // All queries use one player's token: its one submit and these 21 calls stay below the 120 a
    // minute, so no 429 gets in the way.
    for (const auto& c : cases) {
        auto reply = Call("GET", std::string("/v1/boards/Total_Score/scores") + c.query, tokens[0]);
        ASSERT_EQ(reply.status, c.status) << c.query << ": " << reply.body;
        if (c.status == 200) {
            EXPECT_EQ(json::parse(reply.body)["entries"].size(), c.entries) << c.query;
        } else {
            EXPECT_EQ(Code(reply), "bad-request") << c.query;
        }
    }
}

TEST_F(Routes, ATokenChangedInAnyOneCharacterIsRefused) {
    const std::string token = NewPlayer();
    ASSERT_EQ(Call("GET", "/v1/players/me", token).status, 200);
    for (size_t i = 0; i < token.size(); ++i) {
        for (char other : {'0', 'f', 'G', ' '}) {
            std::string forged = token;
            // Putting in the character already there would leave the token valid and the call
            // would rightly return 200.
            if (forged[i] == other) continue;
            forged[i] = other;
            EXPECT_EQ(Call("GET", "/v1/players/me", forged).status, 401) << "character " << i;
        }
    }
    // Wrong lengths: the first character missing, one too many, the last one missing.
    for (const std::string& forged : {token.substr(1), token + "0", token.substr(0, token.size() - 1)})
        EXPECT_EQ(Call("GET", "/v1/players/me", forged).status, 401) << forged;
    for (const std::string& header : {std::string(), std::string("Bearer"), std::string("Bearer "),
                                      "bearer " + token, "Basic " + token}) {
        // Built by hand because Call puts "Bearer " before each token. The last two headers carry
        // the valid token, so only the scheme word, lower case included, can be what is refused.
        server::Request r{"GET", "/v1/players/me", header, "", "10.0.0.1"};
        auto reply = routes_->Handle(r);
        EXPECT_EQ(reply.status, 401) << header;
        EXPECT_EQ(Code(reply), "unauthorized");
    }
}

TEST_F(Routes, AnEqualScoreSubmittedAgainKeepsItsPlace) {
    std::string first = NewPlayer("10.0.3.1"), second = NewPlayer("10.0.3.2");
    EXPECT_EQ(Submit(first, 50)["rank"], 0);
    EXPECT_EQ(Submit(second, 50)["rank"], 1) << "the first to reach a score ranks above";
    EXPECT_EQ(Submit(second, 50)["rank"], 1);
    // If submitting 50 again renewed its time, first would now rank behind second. Ranks count
    // from 0.
    EXPECT_EQ(Submit(first, 50)["rank"], 0);
    EXPECT_EQ(Submit(first, 20)["score"], 50) << "a lower score changes nothing";
    // Only a strictly higher score passes an equal one: 51 moves second to rank 0 and pushes first
    // to 1.
    EXPECT_EQ(Submit(second, 51)["rank"], 0);
    auto own = Call("GET", "/v1/boards/Total_Score/scores/me", first);
    EXPECT_EQ(json::parse(own.body)["rank"], 1);
}

TEST_F(Routes, EachCallAndItsRefusals) {
    const std::string token = NewPlayer();
    // The rows run in order against one player and one server. The entry is not found until the
    // row that posts 9, which spells the board with %5F for the underscore; the row after it finds
    // that score under the plain name.
    struct Case {
        const char* method;
        const char* target;
        const char* body;
        int status;
        const char* code;  // "" for a reply that is no error
    } cases[] = {
        {"GET", "/v1/status", "", 200, ""},
        {"GET", "/v1/players/me", "", 200, ""},
        {"PUT", "/v1/players/me/name", R"({"name":" Alex "})", 200, ""},
        {"PUT", "/v1/players/me/name", R"({"name":"<b>"})", 400, "name-refused"},
        {"PUT", "/v1/players/me/name", R"({"name":5})", 400, "bad-request"},
        {"PUT", "/v1/players/me/name", "not json", 400, "bad-request"},
        {"GET", "/v1/boards/Total_Score/scores/me", "", 404, "entry-not-found"},
        {"POST", "/v1/boards/Total_Score/scores", R"({"score":"9"})", 400, "bad-request"},
        {"POST", "/v1/boards/Total_Score/scores", R"({"score":1.5})", 400, "bad-request"},
        {"POST", "/v1/boards/Total_Score/scores", R"({"points":9})", 400, "bad-request"},
        {"POST", "/v1/boards/Total%5FScore/scores", R"({"score":9})", 200, ""},
        {"GET", "/v1/boards/Total_Score/scores/me", "", 200, ""},
        {"POST", "/v1/boards/Other/scores", R"({"score":9})", 404, "board-not-found"},
        {"GET", "/v1/boards//scores", "", 404, "not-found"},
        {"GET", "/v1/boards/Total_Score/scores/me/x", "", 404, "not-found"},
        {"DELETE", "/v1/players/me", "", 404, "not-found"},
        {"GET", "/v1/status/", "", 404, "not-found"},
        {"GET", "/v1/%zz", "", 404, "not-found"},
        {"GET", "/v1/%", "", 404, "not-found"},
        {"GET", "", "", 404, "not-found"},
    };
    for (const auto& c : cases) {
        auto reply = Call(c.method, c.target, token, c.body);
        EXPECT_EQ(reply.status, c.status) << c.method << " " << c.target << ": " << reply.body;
        if (*c.code) {
            EXPECT_EQ(Code(reply), c.code) << c.method << " " << c.target;
        }
    }
    // The name was trimmed when set, and the refused names after it left it alone. Only the part
    // up to # is compared, as the rest is the server's choice.
    EXPECT_EQ(json::parse(Call("GET", "/v1/players/me", token).body)["name"].get<std::string>().substr(0, 5),
              "Alex#");
}

TEST(RateLimit, KeysOfAPastMinuteAreForgotten) {
    auto now = server::Clock::time_point() + std::chrono::hours(1);
    server::RateLimit limit(2, [&] { return now; });
    // The clock stands still, so all 1000 keys belong to the same minute, each with one of its two
    // calls used.
    for (int i = 0; i < 1000; ++i) EXPECT_TRUE(limit.Allow("address " + std::to_string(i)));
    EXPECT_EQ(limit.Keys(), 1000u);
    now += std::chrono::minutes(1);
    // This one call drops the stale keys and leaves only its own. Without that, the table would
    // grow with every address ever seen.
    EXPECT_TRUE(limit.Allow("address 0"));
    EXPECT_EQ(limit.Keys(), 1u);
}

}  // namespace
