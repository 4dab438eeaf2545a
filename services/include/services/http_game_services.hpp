#pragma once
// The game services of a server over HTTP (JSON under /v1, docs/game-services.md). The first sign-in makes an
// anonymous player; its id and token are kept in "game-services.db" in the data folder (mode 0600) and the
// next run's sign-in uses them. One sign-in is in flight at a time, shared by every caller, and a call made
// while it is in flight waits for it (it is refused "not signed in" only if that sign-in fails).
//
// Requests run one at a time, in call order, on a worker thread; each ends by its deadline (the timeout
// setting, for the whole request) and its answer reaches the game through the dispatcher. When the backend
// goes, the calls still queued get about a second (kQuitWait) to go out unanswered; then the request in
// flight is cancelled and a worker still busy (a connect or a name lookup) is left to end on its own: it
// shares only its queue and the session with the backend, never the backend or the world.
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "services/game_services.hpp"
#include "services/leaderboard_store.hpp"

namespace services {

struct HttpSettings {
    std::string url;      // "http://HOST[:PORT]"
    double timeout = 10;  // seconds: each request's deadline, from the moment the worker sends it
};

inline constexpr std::chrono::milliseconds kQuitWait{1000};

// True for "http://HOST[:PORT]" with nothing after it but an optional '/'.
bool IsHttpUrl(const std::string& url);

class HttpGameServices : public GameServices {
public:
    // `file` empty: the player is kept in memory only.
    HttpGameServices(engine::World& world, HttpSettings settings, const std::filesystem::path& file);
    ~HttpGameServices() override;

    engine::Task<> Open() override;
    engine::Task<> StartDataCollection() override;
    engine::Task<> SignInAnonymously() override;
    engine::Task<std::string> GetPlayerName(bool generate) override;
    engine::Task<std::string> UpdatePlayerName(std::string name) override;
    engine::Task<BoardEntry> AddScore(std::string board, double score) override;
    engine::Task<std::vector<BoardEntry>> GetScores(std::string board, int limit) override;
    engine::Task<BoardEntry> GetPlayerScore(std::string board) override;

private:
    struct Session;  // the worker's side: its queue, the token it signs calls with, the cancel switch
    // The work runs on the worker and gives what the dispatcher then runs to complete the task.
    template <class T>
    using Work = std::function<std::function<T()>(Session&)>;
    template <class T>
    engine::Task<T> Call(Work<T> work);
    // Refused "not signed in" without a request when neither signed in nor signing in; otherwise queued
    // behind the sign-in, with the token that the sign-in found.
    template <class T>
    engine::Task<T> SignedInCall(Work<T> work);
    bool SigningIn() const { return signIn_.State() && !signIn_.Done(); }

    std::string url_;
    LeaderboardStore keep_;  // the player's id and token, in its key-value table
    engine::Task<> signIn_;  // the latest sign-in
    std::shared_ptr<Session> session_;
    PendingCalls pending_;
    std::thread worker_;  // last: started when the rest is ready
};

}  // namespace services
