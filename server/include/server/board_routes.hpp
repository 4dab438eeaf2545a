#pragma once
// The board server's calls under /v1 (docs/game-services.md), apart from the wire: a request in, a reply
// out. Holds the store, the bearer-token check (only a token's SHA-256 digest is kept) and the rate limits:
// N calls a minute for each player and N/10 new players a minute for each address (at least one). Handle
// may be called from several threads; the store is used by one at a time. No failure escapes Handle: the
// store's become their codes, anything else a 500 service-error.
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>

#include "server/rate_limit.hpp"
#include "services/leaderboard_store.hpp"

namespace server {

struct Request {
    std::string method;
    std::string target;  // path and query, as sent
    std::string authorization;
    std::string body;
    std::string address;  // the peer, for the new-player limit
};

struct Reply {
    int status = 200;
    std::string body;  // JSON
};

struct RouteSettings {
    int requestsPerMinute = 120;
    Now now = Clock::now;
};

class BoardRoutes {
public:
    // The store in `file` (memory only when empty); `seed` feeds the store's names and ids, not tokens.
    BoardRoutes(const std::filesystem::path& file, RouteSettings settings, uint64_t seed);

    Reply Handle(const Request& request);
    bool Persistent() const { return store_.Persistent(); }

private:
    Reply Route(const Request& request);
    // The bearer's player id, or empty.
    std::string Bearer(const std::string& authorization);

    RouteSettings settings_;
    std::mutex storeMutex_;
    services::LeaderboardStore store_;
    RateLimit perPlayer_;
    RateLimit newPlayers_;
};

// An error reply {"error": CODE, "message": TEXT}.
Reply Refusal(int status, const std::string& code, const std::string& message);

// `n` bytes as lower-case hex, as a token's text is written.
std::string Hex(const unsigned char* bytes, size_t n);
// The store's key for a bearer token: "token " and the hex of its SHA-256 digest, so the token is never kept.
std::string TokenKey(std::string_view token);

}  // namespace server
