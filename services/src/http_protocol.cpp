/*
 * Turns JSON bodies exchanged with the game services into checked C++ values, and such values back
 * into JSON. The readers run a body through Parse and take fields out with Text, Word or Entry; a
 * missing, mistyped or out-of-range field ends in Malformed, so a caller gets a complete value or
 * an exception. ThrowFailure reads error replies the same way and picks the exception type.
 * Writers and readers share their key names, so a key must change on both sides together.
 */
#include "services/http_protocol.hpp"

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

namespace services::http {

namespace {

using nlohmann::json;

[[noreturn]] void Malformed() {
    throw RequestFailedError(kMalformedReply);
}

json Parse(const std::string& body) {
    // The size is checked first, so an oversized body is never parsed. The false passed to the
    // parser makes bad JSON come back as a discarded value rather than a library exception.
    if (body.size() > kMaxReplyBytes) Malformed();
    json j = json::parse(body, nullptr, false);
    if (j.is_discarded() || !j.is_object()) Malformed();
    return j;
}

std::string Text(const json& j, const char* key, size_t maxBytes) {
    auto it = j.find(key);
    if (it == j.end() || !it->is_string()) Malformed();
    // This reference points into j and the return copies the text out. ParseName depends on that
    // copy, since its document is a temporary.
    const std::string& text = it->get_ref<const std::string&>();
    if (text.size() > maxBytes || !IsUtf8(text)) Malformed();
    return text;
}

// Ids and tokens go into headers and the store: plain ASCII letters, digits, '-', '_' and '.' only.
std::string Word(const json& j, const char* key) {
    std::string text = Text(j, key, kMaxTokenBytes);
    if (text.empty()) Malformed();
    for (char c : text) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                  c == '_' || c == '.';
        if (!ok) Malformed();
    }
    return text;
}

BoardEntry Entry(const json& j) {
    if (!j.is_object()) Malformed();
    BoardEntry entry;
    entry.playerName = Text(j, "name", kMaxNameBytes);
    auto rank = j.find("rank");
    if (rank == j.end() || !rank->is_number_integer()) Malformed();
    // Checked while still 64 bits wide, because the cast below would change a larger value:
    // 2147483647 passes, 2147483648 is refused. Rank 0 is valid.
    auto r = rank->get<long long>();
    if (r < 0 || r > std::numeric_limits<int32_t>::max()) Malformed();
    entry.rank = int32_t(r);
    auto score = j.find("score");
    if (score == j.end() || !score->is_number()) Malformed();
    entry.score = score->get<double>();
    if (!std::isfinite(entry.score)) Malformed();
    return entry;
}

}  // namespace

NewPlayer ParseNewPlayer(const std::string& body) {
    json j = Parse(body);
    return {Word(j, "id"), Word(j, "token")};
}

std::string ParseName(const std::string& body) {
    return Text(Parse(body), "name", kMaxNameBytes);
}

BoardEntry ParseEntry(const std::string& body) {
    return Entry(Parse(body));
}

std::vector<BoardEntry> ParsePage(const std::string& body, int limit) {
    json j = Parse(body);
    auto list = j.find("entries");
    // A negative limit counts as 0, so only an empty list passes then.
    if (list == j.end() || !list->is_array() || list->size() > size_t(std::max(limit, 0))) Malformed();
    std::vector<BoardEntry> entries;
    for (const json& item : *list) {
        entries.push_back(Entry(item));
        // Ranks must rise strictly but may skip: 0, 1, 5 passes, while 0, 1, 1 is refused.
        if (entries.size() > 1 && entries.back().rank <= entries[entries.size() - 2].rank) Malformed();
    }
    return entries;
}

// Every path throws. The body must hold both texts even for a 401, or the malformed-reply error is
// thrown instead.
void ThrowFailure(int status, const std::string& body) {
    json j = Parse(body);
    std::string code = Text(j, "error", kMaxMessageBytes);
    std::string message = Text(j, "message", kMaxMessageBytes);
    if (status == 401 || code == kUnauthorized) throw AuthenticationError(kSignInRefused);
    if (code == kEntryNotFound || code == kBoardNotFound || code == kBoardFailure)
        throw LeaderboardError(code, message);
    throw RequestFailedError(message);
}

std::string NewPlayerJson(const NewPlayer& player) {
    return json{{"id", player.id}, {"token", player.token}}.dump();
}

std::string NameJson(const std::string& name) {
    return json{{"name", name}}.dump();
}

namespace {
json EntryObject(const BoardEntry& e) {
    return json{{"name", e.playerName}, {"rank", e.rank}, {"score", e.score}};
}
}  // namespace

std::string EntryJson(const BoardEntry& entry) {
    return EntryObject(entry).dump();
}

std::string PageJson(const std::vector<BoardEntry>& entries) {
    json list = json::array();
    for (const auto& e : entries) list.push_back(EntryObject(e));
    return json{{"entries", list}}.dump();
}

std::string ErrorJson(const std::string& code, const std::string& message) {
    return json{{"error", code}, {"message", message}}.dump();
}

}  // namespace services::http
