#include "services/http_game_services.hpp"

#include <httplib.h>

#include <cmath>
#include <nlohmann/json.hpp>
#include <regex>

#include "engine/log.hpp"
#include "services/http_protocol.hpp"

namespace services {

namespace {

constexpr const char* kIdKey = "http_player_id ";
constexpr const char* kTokenKey = "http_player_token ";

std::string Encoded(const std::string& segment) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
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
    static const std::regex kUrl(R"(http://[A-Za-z0-9.\-]+(:[0-9]{1,5})?/?)");
    return std::regex_match(url, kUrl);
}

HttpGameServices::HttpGameServices(engine::World& world, HttpSettings settings,
                                   const std::filesystem::path& file)
    : settings_(std::move(settings)), keep_(file), pending_(world) {
    settings_.url = Base(settings_.url);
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
    worker_ = std::thread([this] { Run(); });
}

HttpGameServices::~HttpGameServices() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        jobs_.clear();
    }
    wake_.notify_all();
    worker_.join();
}

void HttpGameServices::Run() {
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            if (stopping_) return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        job();
    }
}

HttpGameServices::Answer HttpGameServices::Send(const char* method, const std::string& path,
                                                const std::string& body, const std::string& token) {
    httplib::Client client(settings_.url);
    auto limit = std::chrono::duration<double>(settings_.timeout);
    auto micro = std::chrono::duration_cast<std::chrono::microseconds>(limit);
    client.set_connection_timeout(micro);
    client.set_read_timeout(micro);
    client.set_write_timeout(micro);
    client.set_keep_alive(false);

    httplib::Request req;
    req.method = method;
    req.path = path;
    if (!token.empty()) req.set_header("Authorization", "Bearer " + token);
    if (!body.empty() || req.method != "GET") {
        req.body = body;
        req.set_header("Content-Type", "application/json");
    }
    Answer answer;
    bool tooLong = false;
    req.content_receiver = [&](const char* data, size_t size, uint64_t, uint64_t) {
        if (answer.body.size() + size > http::kMaxReplyBytes) {
            tooLong = true;
            return false;
        }
        answer.body.append(data, size);
        return true;
    };
    httplib::Result result = client.send(req);
    if (tooLong) throw RequestFailedError(http::kMalformedReply);
    if (!result) throw RequestFailedError(kUnreachable);
    answer.status = result->status;
    if (answer.status != 200 && answer.status != 201) http::ThrowFailure(answer.status, answer.body);
    return answer;
}

template <class T>
engine::Task<T> HttpGameServices::Call(Work<T> work) {
    auto [task, reply] = pending_.template Deferred<T>();
    std::string token = token_;
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back([this, reply = std::move(reply), work = std::move(work), token] {
            std::function<T()> answer;
            try {
                answer = work(*this, token);
            } catch (...) {
                answer = [error = std::current_exception()]() -> T { std::rethrow_exception(error); };
            }
            reply(std::move(answer));
        });
    }
    wake_.notify_one();
    return std::move(task);
}

template <class T>
engine::Task<T> HttpGameServices::SignedInCall(Work<T> work) {
    if (!signedIn_) return pending_.Later<T>(0, []() -> T { throw AuthenticationError(kNotSignedIn); });
    return Call<T>(std::move(work));
}

namespace {
template <class T>
std::function<T()> Value(T value) {
    return [value = std::move(value)] { return value; };
}
}  // namespace

engine::Task<> HttpGameServices::Open() {
    return Call<void>([](HttpGameServices& self, const std::string&) -> std::function<void()> {
        self.Send("GET", "/v1/status", "", "");
        return [] {};
    });
}

engine::Task<> HttpGameServices::StartDataCollection() {
    // Nothing is collected: the switch only answers.
    return pending_.Later<void>(0, [] {});
}

engine::Task<> HttpGameServices::SignInAnonymously() {
    std::string storedId = keep_.Meta(kIdKey + settings_.url).value_or("");
    std::string storedToken = keep_.Meta(kTokenKey + settings_.url).value_or("");
    // The worker finds the player (the stored one, else a new one); the dispatcher completes the sign-in.
    return Call<void>(
        [storedId, storedToken](HttpGameServices& self, const std::string&) -> std::function<void()> {
            http::NewPlayer player;
            try {
                bool known = false;
                if (!storedId.empty() && !storedToken.empty()) {
                    try {
                        self.Send("GET", "/v1/players/me", "", storedToken);
                        known = true;
                    } catch (const AuthenticationError&) {
                        // The server no longer knows the player: a new one is made.
                    }
                }
                player = known ? http::NewPlayer{storedId, storedToken}
                               : http::ParseNewPlayer(self.Send("POST", "/v1/players", "{}", "").body);
            } catch (const GameServicesError&) {
                return [&self, error = std::current_exception()] {
                    try {
                        std::rethrow_exception(error);
                    } catch (const GameServicesError& e) {
                        self.RaiseSignInFailed(e);
                        throw;
                    }
                };
            }
            return [&self, player] {
                if (player.token != self.keep_.Meta(kTokenKey + self.settings_.url)) {
                    self.keep_.SetMeta(kIdKey + self.settings_.url, player.id);
                    self.keep_.SetMeta(kTokenKey + self.settings_.url, player.token);
                }
                self.playerId_ = player.id;
                self.token_ = player.token;
                self.signedIn_ = true;
                self.RaiseSignedIn();
            };
        });
}

engine::Task<std::string> HttpGameServices::GetPlayerName(bool) {
    // The server names every player when it makes them.
    return SignedInCall<std::string>([](HttpGameServices& self, const std::string& token) {
        return Value(http::ParseName(self.Send("GET", "/v1/players/me", "", token).body));
    });
}

engine::Task<std::string> HttpGameServices::UpdatePlayerName(std::string name) {
    return SignedInCall<std::string>([name](HttpGameServices& self, const std::string& token) {
        return Value(
            http::ParseName(self.Send("PUT", "/v1/players/me/name", http::NameJson(name), token).body));
    });
}

engine::Task<BoardEntry> HttpGameServices::AddScore(std::string board, double score) {
    return SignedInCall<BoardEntry>([board, score](HttpGameServices& self, const std::string& token) {
        if (!std::isfinite(score)) throw RequestFailedError("the score is not a number");
        std::string body = nlohmann::json{{"score", score}}.dump();
        return Value(http::ParseEntry(self.Send("POST", BoardPath(board), body, token).body));
    });
}

engine::Task<std::vector<BoardEntry>> HttpGameServices::GetScores(std::string board, int limit) {
    return SignedInCall<std::vector<BoardEntry>>(
        [board, limit](HttpGameServices& self, const std::string& token) {
            std::string path = BoardPath(board) + "?limit=" + std::to_string(limit);
            return Value(http::ParsePage(self.Send("GET", path, "", token).body, limit));
        });
}

engine::Task<BoardEntry> HttpGameServices::GetPlayerScore(std::string board) {
    return SignedInCall<BoardEntry>([board](HttpGameServices& self, const std::string& token) {
        return Value(http::ParseEntry(self.Send("GET", BoardPath(board) + "/me", "", token).body));
    });
}

}  // namespace services
