#include "services/http_game_services.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <nlohmann/json.hpp>
#include <regex>

#include "bounded_request.hpp"
#include "engine/log.hpp"
#include "engine/number_text.hpp"
#include "services/http_protocol.hpp"

namespace services {

namespace {

// The server's URL is appended to both keys, so each server keeps its own player; the trailing
// space parts the prefix from the URL.
constexpr const char* kIdKey = "http_player_id ";
constexpr const char* kTokenKey = "http_player_token ";

std::string Encoded(const std::string& segment) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    // The unsigned type matters: isalnum is undefined for negative values, which bytes above 127
    // can be as plain char. A space (0x20) becomes "%20", and a two-byte UTF-8 letter becomes two
    // such groups.
    for (unsigned char c : segment) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.') {
            out += char(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

std::string BoardPath(const std::string& board) {
    return "/v1/boards/" + Encoded(board) + "/scores";
}

std::string Base(std::string url) {
    while (!url.empty() && url.back() == '/') url.pop_back();
    return url;
}

}  // namespace

bool IsHttpUrl(const std::string& url) {
    static const std::regex kUrl(R"(http://[A-Za-z0-9.\-]+(?::([0-9]{1,5}))?/?)");
    std::smatch parts;
    if (!std::regex_match(url, parts, kUrl)) return false;
    // Five digits reach 99999: a port past 65535 would wrap round to another one.
    return !parts[1].matched || engine::ParseNumber<int>(parts[1].str(), 1, 65535).has_value();
}

// Shared by the backend and its worker, so that a worker left running after the backend has gone finds
// everything it may still touch.
struct HttpGameServices::Session {
    explicit Session(HttpSettings settings) : settings(std::move(settings)) {
        if (::pipe2(cancel, O_CLOEXEC) != 0) cancel[0] = cancel[1] = -1;
    }
    ~Session() {
        for (int fd : cancel)
            if (fd >= 0) ::close(fd);
    }

    // On the worker: sends the request, with the bearer token unless it is empty; a status other than
    // 200/201 is the failure its body names.
    http::Reply Send(const char* method, const std::string& path, const std::string& body,
                     const std::string& bearer) {
        auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                            std::chrono::duration<double>(settings.timeout));
        http::Reply reply = http::Perform({settings.url, method, path, body, bearer}, deadline, cancel[0]);
        if (reply.status != 200 && reply.status != 201) http::ThrowFailure(reply.status, reply.body);
        return reply;
    }
    // The token of the last sign-in that found one; "not signed in" before.
    const std::string& Token() const {
        if (token.empty()) throw AuthenticationError(kNotSignedIn);
        return token;
    }

    // Hands an answer to the dispatcher unless the backend is going (its world may be gone with it).
    void Deliver(const std::function<void()>& post) {
        std::lock_guard lock(mutex);
        if (!stopping) post();
    }

    void Queue(std::function<void(Session&)> job) {
        {
            std::lock_guard lock(mutex);
            jobs.push_back(std::move(job));
        }
        wake.notify_one();
    }

    static void Run(std::shared_ptr<Session> self) {
        std::unique_lock lock(self->mutex);
        for (;;) {
            self->wake.wait(lock, [&] { return self->stopping || !self->jobs.empty(); });
            if (self->jobs.empty()) break;
            std::function<void(Session&)> job = std::move(self->jobs.front());
            self->jobs.pop_front();
            self->busy = true;
            lock.unlock();
            job(*self);
            job = nullptr;
            lock.lock();
            self->busy = false;
            self->idle.notify_all();
        }
    }

    // On the main thread as the backend goes: no more answers; the queue gets `wait` to run out, then the
    // rest is dropped and the request in flight cancelled. True when the worker is idle.
    bool Stop(std::chrono::milliseconds wait) {
        std::deque<std::function<void(Session&)>> dropped;
        bool idleNow;
        {
            std::unique_lock lock(mutex);
            stopping = true;
            wake.notify_all();
            idleNow = idle.wait_for(lock, wait, [this] { return jobs.empty() && !busy; });
            dropped.swap(jobs);
        }
        if (cancel[1] >= 0 && ::write(cancel[1], "x", 1) < 0) {
            // Nothing to do: the deadline still ends the request.
        }
        return idleNow;
    }

    const HttpSettings settings;
    int cancel[2];
    std::string token;  // the worker's: what the last completed sign-in found

    std::mutex mutex;
    std::condition_variable wake, idle;
    std::deque<std::function<void(Session&)>> jobs;
    bool busy = false;
    bool stopping = false;
};

HttpGameServices::HttpGameServices(engine::World& world, HttpSettings settings,
                                   const std::filesystem::path& file)
    : url_(Base(settings.url)), keep_(file), pending_(world) {
    if (keep_.Persistent()) {
        // The token is a password: only the player may read the file.
        // The store's log and its index hold the same pages while it is open.
        for (const char* suffix : {"", "-wal", "-shm"}) {
            std::filesystem::path path = file;
            path += suffix;
            std::error_code ec;
            std::filesystem::permissions(
                path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                std::filesystem::perm_options::replace, ec);
            if (ec)
                engine::Log::Warning(path.string() + ": cannot restrict its permissions: " + ec.message());
        }
    }
    settings.url = url_;
    session_ = std::make_shared<Session>(std::move(settings));
    worker_ = std::thread(&Session::Run, session_);
}

HttpGameServices::~HttpGameServices() {
    if (session_->Stop(kQuitWait))
        worker_.join();
    else
        worker_.detach();
}

template <class T>
engine::Task<T> HttpGameServices::Call(Work<T> work) {
    auto [task, reply] = pending_.template Deferred<T>();
    session_->Queue([reply = std::move(reply), work = std::move(work)](Session& session) {
        std::function<T()> answer;
        try {
            answer = work(session);
        } catch (...) {
            answer = [error = std::current_exception()]() -> T { std::rethrow_exception(error); };
        }
        session.Deliver([&] { reply(std::move(answer)); });
    });
    return std::move(task);
}

template <class T>
engine::Task<T> HttpGameServices::SignedInCall(Work<T> work) {
    if (!IsSignedIn() && !SigningIn())
        return pending_.Later<T>(0, []() -> T { throw AuthenticationError(kNotSignedIn); });
    return Call<T>(std::move(work));
}

namespace {
template <class T>
std::function<T()> Value(T value) {
    // The value is computed on the worker before it is wrapped; running the closure only hands it
    // over.
    return [value = std::move(value)] { return value; };
}
}  // namespace

engine::Task<> HttpGameServices::Open() {
    return Call<void>([](Session& session) -> std::function<void()> {
        session.Send("GET", "/v1/status", "", "");
        return [] {};
    });
}

engine::Task<> HttpGameServices::StartDataCollection() {
    // Nothing is collected: the switch only answers.
    return pending_.Later<void>(0, [] {});
}

engine::Task<> HttpGameServices::SignInAnonymously() {
    // A second caller (New Game before the menu's sign-in has answered) shares it: one device, one player.
    if (SigningIn()) return signIn_;
    std::string storedId = keep_.Meta(kIdKey + url_).value_or("");
    std::string storedToken = keep_.Meta(kTokenKey + url_).value_or("");
    // The worker finds the player (the stored one, else a new one) and signs the calls queued after it with
    // the token; the dispatcher completes the sign-in. The completions run on the main thread while the
    // backend lives (PendingCalls drops them after), so they may use it.
    signIn_ = Call<void>([this, storedId, storedToken](Session& session) -> std::function<void()> {
        http::NewPlayer player;
        try {
            bool known = false;
            if (!storedId.empty() && !storedToken.empty()) {
                try {
                    session.Send("GET", "/v1/players/me", "", storedToken);
                    known = true;
                } catch (const AuthenticationError&) {
                    // The server no longer knows the player: a new one is made.
                }
            }
            player = known ? http::NewPlayer{storedId, storedToken}
                           : http::ParseNewPlayer(session.Send("POST", "/v1/players", "{}", "").body);
        } catch (const GameServicesError&) {
            return [this, error = std::current_exception()] {
                try {
                    std::rethrow_exception(error);
                } catch (const GameServicesError& e) {
                    RaiseSignInFailed(e);
                    throw;
                }
            };
        }
        session.token = player.token;
        return [this, player] {
            if (player.token != keep_.Meta(kTokenKey + url_)) {
                keep_.SetMeta(kIdKey + url_, player.id);
                keep_.SetMeta(kTokenKey + url_, player.token);
            }
            CompleteSignIn(player.id);
        };
    });
    return signIn_;
}

engine::Task<std::string> HttpGameServices::GetPlayerName(bool) {
    // The server names every player when it makes them.
    return SignedInCall<std::string>([](Session& session) {
        return Value(http::ParseName(session.Send("GET", "/v1/players/me", "", session.Token()).body));
    });
}

engine::Task<std::string> HttpGameServices::UpdatePlayerName(std::string name) {
    return SignedInCall<std::string>([name](Session& session) {
        return Value(http::ParseName(
            session.Send("PUT", "/v1/players/me/name", http::NameJson(name), session.Token()).body));
    });
}

engine::Task<BoardEntry> HttpGameServices::AddScore(std::string board, double score) {
    return SignedInCall<BoardEntry>([board, score](Session& session) {
        if (!std::isfinite(score)) throw RequestFailedError("the score is not a number");
        std::string body = nlohmann::json{{"score", score}}.dump();
        return Value(http::ParseEntry(session.Send("POST", BoardPath(board), body, session.Token()).body));
    });
}

engine::Task<std::vector<BoardEntry>> HttpGameServices::GetScores(std::string board, int limit) {
    return SignedInCall<std::vector<BoardEntry>>([board, limit](Session& session) {
        std::string path = BoardPath(board) + "?limit=" + std::to_string(limit);
        return Value(http::ParsePage(session.Send("GET", path, "", session.Token()).body, limit));
    });
}

engine::Task<BoardEntry> HttpGameServices::GetPlayerScore(std::string board) {
    return SignedInCall<BoardEntry>([board](Session& session) {
        return Value(
            http::ParseEntry(session.Send("GET", BoardPath(board) + "/me", "", session.Token()).body));
    });
}

}  // namespace services
