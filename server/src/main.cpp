// checkout-shift-server: the game services' board for several players, over HTTP (docs/game-services.md).
// Handlers run on the library's thread pool, so the store and the rate limits are behind locks.
#include <httplib.h>
#include <openssl/rand.h>
#include <openssl/sha.h>
#include <signal.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>

#include "services/embedded_game_services.hpp"
#include "services/http_protocol.hpp"
#include "services/leaderboard_store.hpp"

namespace {

using services::http::ErrorJson;
using Clock = std::chrono::steady_clock;

// In bytes. The 413 answer says "4 KiB" in words, so the two must change together.
constexpr size_t kMaxBody = 4096;

// Without options the server listens on the local machine only. An empty dataDir keeps the board
// in memory, and port 0 asks for any free port.
struct Options {
    std::string host = "127.0.0.1";
    int port = 8470;
    std::string dataDir;
    int perMinute = 120;
};

// Two characters for each byte, high half first: 0xAF gives "af".
std::string Hex(const unsigned char* bytes, size_t n) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < n; ++i) {
        out += kHex[bytes[i] >> 4];
        out += kHex[bytes[i] & 15];
    }
    return out;
}

// Only this digest of a token is kept.
std::string TokenKey(const std::string& token) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(token.data()), token.size(), digest);
    // Used both to store a token and to look one up, so a change of this form makes the tokens
    // already stored unknown.
    return "token " + Hex(digest, sizeof digest);
}

std::string NewToken() {
    unsigned char bytes[32];
    // RAND_bytes returns 1 on success only. Throwing otherwise keeps an unfilled buffer from
    // becoming a token; Guarded turns the exception into a 500.
    if (RAND_bytes(bytes, sizeof bytes) != 1) throw std::runtime_error("no random bytes for a token");
    return Hex(bytes, sizeof bytes);
}

// At most `limit` events a minute for each key.
class RateLimit {
public:
    explicit RateLimit(int limit) : limit_(limit) {}
    bool Allow(const std::string& key) {
        std::lock_guard lock(mutex_);
        // Read under the lock, so times enter each queue in order. The trimming below relies on
        // the oldest being in front.
        auto now = Clock::now();
        auto& times = seen_[key];
        while (!times.empty() && now - times.front() >= std::chrono::minutes(1)) times.pop_front();
        // A refused event is not recorded and does not lengthen the wait. With a limit of 2 and
        // events at 0 and 10 seconds, one at 30 is refused, and one at 60 passes because the first
        // has dropped out.
        if (int(times.size()) >= limit_) return false;
        times.push_back(now);
        return true;
    }

private:
    int limit_;
    std::mutex mutex_;
    std::map<std::string, std::deque<Clock::time_point>> seen_;
};

// Takes the text only if all of it is one number in range: "12x", " 5" and "+5" fail. The out
// value may have changed even when the result is false, as with "12x", so callers must give up
// then.
bool Whole(const std::string& text, int& out, int min, int max) {
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size() && out >= min && out <= max;
}

bool ParseOptions(int argc, char** argv, Options& out) {
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (i + 1 >= argc) {
            std::fprintf(stderr, "%s needs a value\n", a.c_str());
            return false;
        }
        // Options come as pairs of name and value, so this step moves past both. A repeated option
        // overwrites the earlier one.
        std::string v = argv[++i];
        if (a == "--host") {
            out.host = v;
        } else if (a == "--port") {
            // 0 is allowed here: main then lets the system choose the port.
            if (!Whole(v, out.port, 0, 65535)) {
                std::fprintf(stderr, "--port takes 0 to 65535, not '%s'\n", v.c_str());
                return false;
            }
        } else if (a == "--data-dir") {
            out.dataDir = v;
        } else if (a == "--requests-per-minute") {
            if (!Whole(v, out.perMinute, 1, 1000000)) {
                std::fprintf(stderr, "--requests-per-minute takes a whole number of at least 1, not '%s'\n",
                             v.c_str());
                return false;
            }
        } else {
            std::fprintf(
                stderr,
                "unknown option '%s'\nusage: checkout-shift-server [--host H] [--port P] [--data-dir D] "
                "[--requests-per-minute N]\n",
                a.c_str());
            return false;
        }
    }
    return true;
}

// Puts the leaderboard store behind HTTP. A player's request passes Authorised, which finds the
// player from the token and applies the rate limit, then Guarded, which turns exceptions into
// answers, and then its handler, which locks the store and replies. Only the status check and the
// creation of a player go without a token.
class BoardServer {
public:
    // New players get a tenth of the request limit, but at least 1: 120 a minute allows 12, and 5
    // allows 1.
    BoardServer(const Options& options, const std::filesystem::path& file)
        : store_(file, std::random_device{}()),
          perPlayer_(options.perMinute),
          newPlayers_(std::max(1, options.perMinute / 10)) {
        server_.set_payload_max_length(kMaxBody);
        // In seconds. A connection occupies a thread of the pool, so a slow or idle client must
        // not hold one for long.
        server_.set_read_timeout(5);
        server_.set_write_timeout(5);
        server_.set_keep_alive_timeout(5);
        server_.set_error_handler([](const httplib::Request&, httplib::Response& res) {
            // The library also calls this for errors that Fail has already answered; their body is
            // kept.
            if (!res.body.empty()) return;
            if (res.status == 413)
                res.set_content(ErrorJson(services::http::kTooLarge, "the body is over 4 KiB"),
                                "application/json");
            else if (res.status == 404)
                res.set_content(ErrorJson(services::http::kNotFound, "no such resource"), "application/json");
            else
                res.set_content(ErrorJson(services::http::kBadRequest, "the request was refused"),
                                "application/json");
        });
        server_.set_logger([](const httplib::Request& req, const httplib::Response& res) {
            // The path only: tokens travel in a header and never reach the log.
            std::printf("%s %s %d\n", req.method.c_str(), req.path.c_str(), res.status);
            // Flushed line by line, so the log is current even when the output goes to a pipe or a
            // file.
            std::fflush(stdout);
        });
        Routes();
    }

    httplib::Server& Http() { return server_; }

private:
    using Handler =
        std::function<void(const std::string& player, const httplib::Request&, httplib::Response&)>;

    static void Fail(httplib::Response& res, int status, const std::string& code,
                     const std::string& message) {
        res.status = status;
        res.set_content(ErrorJson(code, message), "application/json");
    }
    static void Reply(httplib::Response& res, const std::string& json, int status = 200) {
        res.status = status;
        res.set_content(json, "application/json");
    }

    // The store's failures as answers.
    template <class F>
    static void Guarded(httplib::Response& res, F work) {
        // Handlers can let the store throw and need no error code of their own. The last catch
        // answers with a fixed text, so the words of an unexpected exception do not reach the
        // client.
        try {
            work();
        } catch (const services::LeaderboardError& e) {
            Fail(res, 404, e.code, e.detail);
        } catch (const services::RequestFailedError& e) {
            // A refused name is told apart by its text alone, so the store must throw exactly this
            // constant.
            if (e.detail == services::kNameRefusal)
                Fail(res, 400, services::http::kNameRefused, e.detail);
            else
                Fail(res, 400, services::http::kBadRequest, e.detail);
        } catch (const std::exception&) {
            Fail(res, 500, services::kBoardFailure, services::kServiceError);
        }
    }

    // The bearer's player, within its rate limit.
    httplib::Server::Handler Authorised(Handler handler) {
        // The handler is captured by copy, because the returned function lives on in the server
        // after this call has ended.
        return [this, handler](const httplib::Request& req, httplib::Response& res) {
            std::string auth = req.get_header_value("Authorization");
            const std::string prefix = "Bearer ";
            std::optional<std::string> player;
            // rfind at position 0 tests for the prefix; the size test turns away a header with
            // nothing after it.
            if (auth.rfind(prefix, 0) == 0 && auth.size() > prefix.size()) {
                // Held for the lookup only. The handler takes the same mutex later, and it is not
                // recursive, so keeping it until then would deadlock.
                std::lock_guard lock(storeMutex_);
                player = store_.Meta(TokenKey(auth.substr(prefix.size())));
                // A token whose player is no longer in the store counts as unknown.
                if (player && !store_.HasPlayer(*player)) player.reset();
            }
            if (!player) return Fail(res, 401, services::http::kUnauthorized, "unknown or missing token");
            // Counted by player, not by token or address.
            if (!perPlayer_.Allow(*player))
                return Fail(res, 429, services::http::kRateLimited,
                            "too many requests; try again in a minute");
            Guarded(res, [&] { handler(*player, req, res); });
        };
    }

    // An empty result means the 400 has already been written, so the caller just returns. Only the
    // presence of the key is checked; its type is left to the caller.
    static std::optional<nlohmann::json> Body(const httplib::Request& req, httplib::Response& res,
                                              const char* key) {
        // The last argument turns exceptions off: bad JSON comes back as a discarded value, tested
        // next.
        nlohmann::json j = nlohmann::json::parse(req.body, nullptr, false);
        if (j.is_discarded() || !j.is_object() || !j.contains(key)) {
            Fail(res, 400, services::http::kBadRequest,
                 std::string("expected an object with \"") + key + "\"");
            return std::nullopt;
        }
        return j;
    }

    void Routes() {
        server_.Get("/v1/status",
                    [](const httplib::Request&, httplib::Response& res) { Reply(res, R"({"ok":true})"); });
        server_.Post("/v1/players", [this](const httplib::Request& req, httplib::Response& res) {
            // Counted by address, since there is no player yet to count by.
            if (!newPlayers_.Allow(req.remote_addr))
                return Fail(res, 429, services::http::kRateLimited,
                            "too many new players; try again in a minute");
            Guarded(res, [&] {
                // Made before the player, so a failure of the random source leaves no player
                // without a token. This answer is the only place the token itself appears, as the
                // store gets just its digest.
                std::string token = NewToken();
                std::lock_guard lock(storeMutex_);
                std::string id = store_.CreatePlayer();
                store_.SetMeta(TokenKey(token), id);
                Reply(res, services::http::NewPlayerJson({id, token}), 201);
            });
        });
        server_.Get("/v1/players/me", Authorised([this](const std::string& player, const httplib::Request&,
                                                        httplib::Response& res) {
                        std::lock_guard lock(storeMutex_);
                        Reply(res, services::http::NameJson(store_.Name(player)));
                    }));
        server_.Put("/v1/players/me/name",
                    Authorised([this](const std::string& player, const httplib::Request& req,
                                      httplib::Response& res) {
                        auto body = Body(req, res, "name");
                        if (!body) return;
                        // Tested before the conversion, so a wrong type gets this 400 and not the
                        // 500 that the library's exception would lead to.
                        if (!(*body)["name"].is_string())
                            return Fail(res, 400, services::http::kBadRequest, "the name must be a text");
                        std::lock_guard lock(storeMutex_);
                        Reply(res, services::http::NameJson(store_.Rename(player, (*body)["name"])));
                    }));
        // The group in brackets captures the board's name, read as matches[1]:
        // "/v1/boards/abc/scores" gives "abc".
        const char* scores = R"(/v1/boards/([^/]+)/scores)";
        server_.Post(scores, Authorised([this](const std::string& player, const httplib::Request& req,
                                               httplib::Response& res) {
                         auto body = Body(req, res, "score");
                         if (!body) return;
                         if (!(*body)["score"].is_number())
                             return Fail(res, 400, services::http::kBadRequest, "the score must be a number");
                         std::lock_guard lock(storeMutex_);
                         Reply(res, services::http::EntryJson(store_.Submit(req.matches[1], player,
                                                                            (*body)["score"].get<double>())));
                     }));
        server_.Get(scores, Authorised([this](const std::string&, const httplib::Request& req,
                                              httplib::Response& res) {
                        int limit = 10;
                        // Text, negative numbers and values over 2^30 get a 400. A smaller value
                        // that is still over the page size is accepted and cut to kMaxPage below.
                        if (req.has_param("limit") && !Whole(req.get_param_value("limit"), limit, 0, 1 << 30))
                            return Fail(res, 400, services::http::kBadRequest, "limit takes a whole number");
                        limit = std::min(limit, services::http::kMaxPage);
                        std::lock_guard lock(storeMutex_);
                        Reply(res, services::http::PageJson(store_.Top(req.matches[1], limit)));
                    }));
        server_.Get(R"(/v1/boards/([^/]+)/scores/me)",
                    Authorised([this](const std::string& player, const httplib::Request& req,
                                      httplib::Response& res) {
                        std::lock_guard lock(storeMutex_);
                        Reply(res, services::http::EntryJson(store_.Own(req.matches[1], player)));
                    }));
    }

    httplib::Server server_;
    // Held around each use of store_ once the server runs. The two rate limits have locks of their
    // own and are called without this one in Allow of a new player and of a known one.
    std::mutex storeMutex_;
    services::LeaderboardStore store_;
    RateLimit perPlayer_;
    RateLimit newPlayers_;
};

}  // namespace

// Returns 2 for bad options, 1 when the port cannot be bound and 0 after a stop.
int main(int argc, char** argv) {
    Options options;
    if (!ParseOptions(argc, argv, options)) return 2;

    // SIGINT and SIGTERM are taken by one thread that stops the server; every other thread blocks them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // Has to come before the first thread is made: new threads inherit this mask, and a thread
    // without it could take the signal and end the process.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    std::filesystem::path file;
    if (!options.dataDir.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(options.dataDir, ec);
        file = std::filesystem::path(options.dataDir) / services::kGameServicesDb;
    }
    BoardServer board(options, file);
    httplib::Server& server = board.Http();

    int port = options.port;
    if (port == 0) {
        // Returns the port chosen, or a negative number on failure. Both ways of binding report
        // failure as 0, so one test below covers them.
        port = server.bind_to_any_port(options.host);
        if (port < 0) port = 0;
    } else if (!server.bind_to_port(options.host, port)) {
        port = 0;
    }
    if (port == 0) {
        std::fprintf(stderr, "cannot listen on %s:%d\n", options.host.c_str(), options.port);
        return 1;
    }
    if (file.empty()) std::fprintf(stderr, "no --data-dir: the board is kept in memory only\n");
    // Printed after the bind and with the real port, which is how a caller that passed 0 learns
    // it. The flush lets a program reading through a pipe see it at once.
    std::printf("listening on http://%s:%d\n", options.host.c_str(), port);
    std::fflush(stdout);

    std::thread stopper([&] {
        int signal = 0;
        // Works because the signals are blocked: they stay pending until this call takes one. stop
        // then makes listen_after_bind return in the main thread.
        sigwait(&stopSignals, &signal);
        server.stop();
    });
    server.listen_after_bind();
    // Also sent after a normal stop. The thread may have ended by then, but it is not joined yet,
    // so its handle is still valid.
    pthread_kill(stopper.native_handle(), SIGTERM);  // a stop for any other reason releases the stopper
    // The thread uses stopSignals and server by reference, so it must be finished before they go
    // out of scope.
    stopper.join();
    return 0;
}
