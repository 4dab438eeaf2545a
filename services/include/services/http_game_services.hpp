#pragma once
// The game services of a server over HTTP (JSON under /v1, docs/game-services.md). The first sign-in makes an
// anonymous player; its id and token are kept in "game-services.db" in the data folder (mode 0600) and the
// next run's sign-in uses them. Requests run one at a time on a worker thread with timeouts; their answers
// reach the game through the dispatcher. The worker is joined when the backend goes, before its world.
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "services/game_services.hpp"
#include "services/leaderboard_store.hpp"

namespace services {

struct HttpSettings {
    std::string url;      // "http://HOST[:PORT]"
    double timeout = 10;  // seconds, for connecting, reading and writing each
};

// True for "http://HOST[:PORT]" with nothing after it but an optional '/'.
bool IsHttpUrl(const std::string& url);

class HttpGameServices : public GameServices {
public:
    // `file` empty: the player is kept in memory only.
    HttpGameServices(engine::World& world, HttpSettings settings, const std::filesystem::path& file);
    ~HttpGameServices() override;

    engine::Task<> Open() override;
    engine::Task<> StartDataCollection() override;
    bool IsSignedIn() const override { return signedIn_; }
    std::string PlayerId() const override { return signedIn_ ? playerId_ : std::string(); }
    engine::Task<> SignInAnonymously() override;
    engine::Task<std::string> GetPlayerName(bool generate) override;
    engine::Task<std::string> UpdatePlayerName(std::string name) override;
    engine::Task<BoardEntry> AddScore(std::string board, double score) override;
    engine::Task<std::vector<BoardEntry>> GetScores(std::string board, int limit) override;
    engine::Task<BoardEntry> GetPlayerScore(std::string board) override;

private:
    struct Answer {
        int status = 0;
        std::string body;
    };
    // On the worker: sends the request; a transport failure or an over-long reply is "the service cannot be
    // reached", a status other than 200/201 the failure its body names.
    Answer Send(const char* method, const std::string& path, const std::string& body,
                const std::string& token);
    // The work runs on the worker with the token of the time of the call and gives what the dispatcher then
    // runs to complete the task.
    template <class T>
    using Work = std::function<std::function<T()>(HttpGameServices&, const std::string& token)>;
    template <class T>
    engine::Task<T> Call(Work<T> work);
    // Authentication "not signed in" before a sign-in, without a request.
    template <class T>
    engine::Task<T> SignedInCall(Work<T> work);
    void Run();

    HttpSettings settings_;
    LeaderboardStore keep_;  // the player's id and token, in its key-value table
    bool signedIn_ = false;  // for the world's life
    std::string playerId_;
    std::string token_;  // set on the main thread before any call that uses it is queued

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    bool stopping_ = false;
    PendingCalls pending_;
    std::thread worker_;  // last: started when the rest is ready, joined first
};

}  // namespace services
