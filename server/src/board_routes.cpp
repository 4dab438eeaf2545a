/*
 * Turns a request into a JSON reply. Handle wraps Route, which matches the method and the decoded
 * path against a fixed list of calls before it looks at a token or a body. Creating a player needs
 * no token and is limited by address; the player's own calls go through Bearer, which finds the
 * player by the token's digest, and are limited by player. Route and Bearer hold storeMutex_
 * around their store calls, and bodies are parsed before it is taken. What the store throws
 * becomes an error reply in Handle.
 */
#include "server/board_routes.hpp"

#include <openssl/rand.h>
#include <openssl/sha.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "engine/number_text.hpp"
#include "services/http_protocol.hpp"

namespace server {

namespace http = services::http;

std::string Hex(const unsigned char* bytes, size_t n) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < n; ++i) {
        out += kHex[bytes[i] >> 4];
        out += kHex[bytes[i] & 15];
    }
    return out;
}

// Gives 70 characters: the 6 of "token " and 64 hex digits. Creation and lookup both build the key
// here, so a change of its form makes the tokens already stored unknown. The text is hashed as it
// stands, so the same token in upper case is another key.
std::string TokenKey(std::string_view token) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(token.data()), token.size(), digest);
    return "token " + Hex(digest, sizeof digest);
}

namespace {

// 32 bytes from OpenSSL's generator, written as 64 hex digits. A failed draw throws, which Handle
// turns into a 500, so no token is made from unfilled bytes.
std::string NewToken() {
    unsigned char bytes[32];
    if (RAND_bytes(bytes, sizeof bytes) != 1) throw std::runtime_error("no random bytes for a token");
    return Hex(bytes, sizeof bytes);
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// %XX decoded; none for a broken escape.
std::optional<std::string> Decoded(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // Both digits must be there: "%4" has size 2, and 0 + 2 >= 2 refuses it, while "%41" has
        // size 3 and gives 'A'.
        if (i + 2 >= text.size()) return std::nullopt;
        int hi = HexDigit(text[i + 1]), lo = HexDigit(text[i + 2]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out += char(hi * 16 + lo);
        i += 2;
    }
    return out;
}

// Expects a path that starts with '/' and skips that character. Empty segments are kept:
// "/v1/status/" gives "v1", "status" and "", so a path with a trailing slash matches no call.
std::vector<std::string> Segments(std::string_view path) {
    std::vector<std::string> out;
    size_t start = 1;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        out.emplace_back(path.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

// The first value of `key` in a query "a=1&b=2", still encoded.
std::optional<std::string_view> Param(std::string_view query, std::string_view key) {
    while (!query.empty()) {
        size_t amp = query.find('&');
        std::string_view pair = query.substr(0, amp);
        size_t eq = pair.find('=');
        // A key without '=' counts as present with an empty value.
        if (pair.substr(0, eq) == key) return eq == std::string_view::npos ? "" : pair.substr(eq + 1);
        if (amp == std::string_view::npos) break;
        query.remove_prefix(amp + 1);
    }
    return std::nullopt;
}

Reply Json(const std::string& body, int status = 200) {
    return {status, body};
}

// Parses without exceptions: malformed JSON, a value that is not an object and an absent key all
// give nothing. A key set to null gives a JSON null, which the callers' type checks refuse.
std::optional<nlohmann::json> Field(const std::string& body, const char* key) {
    nlohmann::json j = nlohmann::json::parse(body, nullptr, false);
    if (j.is_discarded() || !j.is_object() || !j.contains(key)) return std::nullopt;
    return j[key];
}

Reply Expected(const char* key) {
    return Refusal(400, http::kBadRequest, std::string("expected an object with \"") + key + "\"");
}

}  // namespace

Reply Refusal(int status, const std::string& code, const std::string& message) {
    return {status, http::ErrorJson(code, message)};
}

// settings_ is declared first, so it is set before the limits read it. 120 calls a minute allow 12
// new players an address; at 5 the division gives 0 and max raises it to 1.
BoardRoutes::BoardRoutes(const std::filesystem::path& file, RouteSettings settings, uint64_t seed)
    : settings_(std::move(settings)),
      store_(file, seed),
      perPlayer_(settings_.requestsPerMinute, settings_.now),
      newPlayers_(std::max(1, settings_.requestsPerMinute / 10), settings_.now) {}

Reply BoardRoutes::Handle(const Request& request) {
    try {
        return Route(request);
    } catch (const services::LeaderboardError& e) {
        return Refusal(404, e.code, e.detail);
    } catch (const services::RequestFailedError& e) {
        // A refused name is told from other bad requests by its exact text, so that it gets its
        // own code.
        return Refusal(400, e.detail == services::kNameRefusal ? http::kNameRefused : http::kBadRequest,
                       e.detail);
    } catch (const std::exception&) {
        return Refusal(500, services::kBoardFailure, services::kServiceError);
    }
}

// Takes storeMutex_ itself, and std::mutex is not recursive, so the caller must not hold it. The
// prefix is matched with its case, and "Bearer " with nothing after it counts as no token.
std::string BoardRoutes::Bearer(const std::string& authorization) {
    constexpr std::string_view prefix = "Bearer ";
    if (authorization.size() <= prefix.size() || authorization.compare(0, prefix.size(), prefix) != 0)
        return {};
    std::string key = TokenKey(std::string_view(authorization).substr(prefix.size()));
    std::lock_guard lock(storeMutex_);
    auto player = store_.Meta(key);
    if (!player || !store_.HasPlayer(*player)) return {};
    return *player;
}

Reply BoardRoutes::Route(const Request& request) {
    std::string_view target = request.target;
    size_t question = target.find('?');
    std::string_view query = question == std::string_view::npos ? "" : target.substr(question + 1);
    // Decoded before it is split, so an escaped slash divides segments like a plain one. The query
    // stays encoded until a parameter is read.
    auto path = Decoded(target.substr(0, question));
    if (!path || path->empty() || (*path)[0] != '/') return Refusal(404, http::kNotFound, "no such resource");
    const auto parts = Segments(*path);
    const std::string& method = request.method;
    // "*" takes one segment of any text but empty; other segments must match exactly, case
    // included.
    auto is = [&](std::initializer_list<const char*> shape) {
        if (parts.size() != shape.size()) return false;
        size_t i = 0;
        for (const char* want : shape) {
            const std::string& part = parts[i++];
            if (want[0] == '*' ? part.empty() : part != want) return false;
        }
        return true;
    };

    if (method == "GET" && is({"v1", "status"})) return Json(R"({"ok":true})");
    if (method == "POST" && is({"v1", "players"})) {
        if (!newPlayers_.Allow(request.address))
            return Refusal(429, http::kRateLimited, "too many new players; try again in a minute");
        // Drawn before the store is touched, so a failed draw leaves no player without a token.
        std::string token = NewToken();
        std::lock_guard lock(storeMutex_);
        std::string id = store_.CreatePlayer();
        store_.SetMeta(TokenKey(token), id);
        return Json(http::NewPlayerJson({id, token}), 201);
    }

    const bool me = method == "GET" && is({"v1", "players", "me"});
    const bool rename = method == "PUT" && is({"v1", "players", "me", "name"});
    const bool submit = method == "POST" && is({"v1", "boards", "*", "scores"});
    const bool page = method == "GET" && is({"v1", "boards", "*", "scores"});
    const bool own = method == "GET" && is({"v1", "boards", "*", "scores", "me"});
    // Settled before the token is looked up: an unknown path, or a known one with the wrong
    // method, costs neither a store lookup nor a call from the player's allowance.
    if (!(me || rename || submit || page || own)) return Refusal(404, http::kNotFound, "no such resource");

    const std::string player = Bearer(request.authorization);
    if (player.empty()) return Refusal(401, http::kUnauthorized, "unknown or missing token");
    // Counted by player id, so unknown tokens use up no player's allowance, while a call that then
    // fails on its body still counts.
    if (!perPlayer_.Allow(player))
        return Refusal(429, http::kRateLimited, "too many requests; try again in a minute");

    if (me) {
        std::lock_guard lock(storeMutex_);
        return Json(http::NameJson(store_.Name(player)));
    }
    if (rename) {
        auto name = Field(request.body, "name");
        if (!name) return Expected("name");
        if (!name->is_string()) return Refusal(400, http::kBadRequest, "the name must be a text");
        std::lock_guard lock(storeMutex_);
        return Json(http::NameJson(store_.Rename(player, name->get<std::string>())));
    }
    const std::string& board = parts[2];
    if (submit) {
        auto score = Field(request.body, "score");
        if (!score) return Expected("score");
        if (!score->is_number()) return Refusal(400, http::kBadRequest, "the score must be a number");
        std::lock_guard lock(storeMutex_);
        return Json(http::EntryJson(store_.Submit(board, player, score->get<double>())));
    }
    if (page) {
        int limit = 10;
        if (auto text = Param(query, "limit")) {
            auto decoded = Decoded(*text);
            // Zero is accepted and a broken escape is refused like any text that is not a number.
            // A value over kMaxPage is cut to it below, not refused.
            const std::optional<int> asked =
                decoded ? engine::ParseNumber<int>(*decoded, 0, 1 << 30) : std::nullopt;
            if (!asked) return Refusal(400, http::kBadRequest, "limit takes a whole number");
            limit = *asked;
        }
        limit = std::min(limit, http::kMaxPage);
        std::lock_guard lock(storeMutex_);
        return Json(http::PageJson(store_.Top(board, limit)));
    }
    std::lock_guard lock(storeMutex_);
    return Json(http::EntryJson(store_.Own(board, player)));
}

}  // namespace server
