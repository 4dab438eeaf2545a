#pragma once
// The game services' JSON over HTTP, under /v1 (docs/game-services.md): the replies the client accepts and
// the bodies the server writes. A reply out of shape (too long, not JSON, wrong types, ranks out of order,
// more entries than asked, a name over 64 bytes or not UTF-8) is a failed request, never a partial answer.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "engine/utf8.hpp"
#include "services/game_services.hpp"

namespace services::http {

inline constexpr size_t kMaxReplyBytes = 64 * 1024;   // a reply's body
inline constexpr size_t kMaxHeaderBytes = 16 * 1024;  // its status line and headers
inline constexpr size_t kMaxNameBytes = 64;
inline constexpr size_t kMaxTokenBytes = 128;
inline constexpr size_t kMaxMessageBytes = 256;
inline constexpr int kMaxPage = 100;
inline constexpr const char* kMalformedReply = "the service sent a malformed reply";

// Error codes besides the board ones.
inline constexpr const char* kUnauthorized = "unauthorized";
inline constexpr const char* kNameRefused = "name-refused";
inline constexpr const char* kBadRequest = "bad-request";
inline constexpr const char* kTooLarge = "too-large";
inline constexpr const char* kRateLimited = "rate-limited";
inline constexpr const char* kNotFound = "not-found";

using engine::IsUtf8;

struct NewPlayer {
    std::string id;
    std::string token;
};

// POST /v1/players: {"id": ID, "token": TOKEN}
NewPlayer ParseNewPlayer(const std::string& body);
// {"name": NAME}: GET /v1/players/me, PUT /v1/players/me/name
std::string ParseName(const std::string& body);
// {"name": NAME, "rank": RANK, "score": SCORE}: POST /v1/boards/B/scores, GET /v1/boards/B/scores/me
BoardEntry ParseEntry(const std::string& body);
// {"entries": [ENTRY...]}: GET /v1/boards/B/scores?limit=N; at most `limit`, ranks rising.
std::vector<BoardEntry> ParsePage(const std::string& body, int limit);
// Throws the failure an answer with `status` and `body` stands for: an unauthorised call is the
// authentication kind, a board code the board kind, anything else the request kind.
[[noreturn]] void ThrowFailure(int status, const std::string& body);

std::string NewPlayerJson(const NewPlayer& player);
std::string NameJson(const std::string& name);
std::string EntryJson(const BoardEntry& entry);
std::string PageJson(const std::vector<BoardEntry>& entries);
// {"error": CODE, "message": TEXT}
std::string ErrorJson(const std::string& code, const std::string& message);

}  // namespace services::http
