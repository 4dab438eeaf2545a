// The board server's replies from any body: each reader gives its value or a failure of the game services'
// kinds, never a crash or another exception, and what it gives keeps the promised shape (a page of at most
// the entries asked for with ranks rising, names of at most 64 bytes of UTF-8, plain ids and tokens).
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "services/http_protocol.hpp"

namespace {

void Require(bool ok) {
    if (!ok) std::abort();
}

void CheckEntry(const services::BoardEntry& entry) {
    Require(entry.playerName.size() <= services::http::kMaxNameBytes &&
            services::http::IsUtf8(entry.playerName));
    Require(entry.rank >= 0 && std::isfinite(entry.score));
}

bool Plain(const std::string& word) {
    if (word.empty() || word.size() > services::http::kMaxTokenBytes) return false;
    for (char c : word)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_' && c != '.') return false;
    return true;
}

template <class F>
void Try(F&& read) {
    try {
        read();
    } catch (const services::GameServicesError&) {
        // Refused as a failure of the services: what the game expects.
    }
}

}  // namespace

// The first two bytes pick the page size and the status of a failure reply; the rest is the body.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const int limit = 1 + data[0] % services::http::kMaxPage;
    const int status = 400 + data[1] % 200;
    const std::string body(reinterpret_cast<const char*>(data) + 2, size - 2);
    namespace http = services::http;
    Try([&] {
        auto player = http::ParseNewPlayer(body);
        Require(Plain(player.id) && Plain(player.token));
    });
    Try([&] {
        auto name = http::ParseName(body);
        Require(name.size() <= http::kMaxNameBytes && http::IsUtf8(name));
    });
    Try([&] { CheckEntry(http::ParseEntry(body)); });
    Try([&] {
        auto page = http::ParsePage(body, limit);
        Require(page.size() <= size_t(limit));
        for (size_t i = 0; i < page.size(); ++i) {
            CheckEntry(page[i]);
            if (i > 0) Require(page[i].rank > page[i - 1].rank);
        }
    });
    Try([&] { http::ThrowFailure(status, body); });
    return 0;
}
