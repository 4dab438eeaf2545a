#pragma once
// The online game services as the game sees them: open, analytics start, an anonymous sign-in with a
// signed-in flag and notices, the player's id and name, and leaderboards by id (submit, a page of the
// best, the player's own entry). Every call is a Task that completes through the world's dispatcher,
// never inside the call. `OnlineServices` holds the world's backend: the embedded one unless another is
// installed. A backend that goes cancels whatever still waits on it, so no waiting coroutine is leaked.
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/signal.hpp"
#include "engine/task.hpp"
#include "engine/world.hpp"

namespace services {

inline constexpr const char* kTotalScoreBoard = "Total_Score";

// Fixed failure details.
inline constexpr const char* kUnreachable = "the service cannot be reached";
inline constexpr const char* kSignInRefused = "the sign-in was refused";
inline constexpr const char* kNotSignedIn = "not signed in";
inline constexpr const char* kServiceError = "the service reported an error";
// Board error codes.
inline constexpr const char* kEntryNotFound = "entry-not-found";
inline constexpr const char* kBoardNotFound = "board-not-found";
inline constexpr const char* kBoardFailure = "service-error";

// Every failure of the services; the kinds below tell them apart.
struct GameServicesError : std::runtime_error {
    GameServicesError(const std::string& what, std::string detail)
        : std::runtime_error(what), detail(std::move(detail)) {}
    std::string detail;
};
// "[GameServices] authentication failed: DETAIL"
struct AuthenticationError : GameServicesError {
    explicit AuthenticationError(std::string detail);
};
// "[GameServices] request failed: DETAIL"
struct RequestFailedError : GameServicesError {
    explicit RequestFailedError(std::string detail);
};
// "[GameServices] leaderboard error CODE: DETAIL"
struct LeaderboardError : GameServicesError {
    LeaderboardError(std::string code, std::string detail);
    std::string code;
};
// "[GameServices] several failures: DETAIL"
struct AggregateError : GameServicesError {
    explicit AggregateError(std::string detail);
};

// One player's place on a board: the service name, the 0-based rank and the score.
struct BoardEntry {
    std::string playerName;
    int32_t rank = 0;
    double score = 0;
    bool operator==(const BoardEntry&) const = default;
};

class GameServices {
public:
    virtual ~GameServices() = default;

    virtual engine::Task<> Open() = 0;
    virtual engine::Task<> StartDataCollection() = 0;
    bool IsSignedIn() const { return signedIn_; }
    std::string PlayerId() const { return signedIn_ ? playerId_ : std::string(); }  // empty before a sign-in
    virtual engine::Task<> SignInAnonymously() = 0;
    // The service name; with `generate`, one is made for a player who has none.
    virtual engine::Task<std::string> GetPlayerName(bool generate) = 0;
    // The new service name.
    virtual engine::Task<std::string> UpdatePlayerName(std::string name) = 0;
    // The player's entry after the submission.
    virtual engine::Task<BoardEntry> AddScore(std::string board, double score) = 0;
    virtual engine::Task<std::vector<BoardEntry>> GetScores(std::string board, int limit) = 0;
    virtual engine::Task<BoardEntry> GetPlayerScore(std::string board) = 0;

    // Raised after a completed anonymous sign-in, and when one fails.
    engine::Signal<void(), GameServices> signedIn;
    engine::Signal<void(const GameServicesError&), GameServices> signInFailed;

protected:
    // Signed in as `playerId` for the world's life; raises `signedIn`.
    void CompleteSignIn(std::string playerId) {
        playerId_ = std::move(playerId);
        signedIn_ = true;
        signedIn.Emit();
    }
    void RaiseSignInFailed(const GameServicesError& error) { signInFailed.Emit(error); }

private:
    bool signedIn_ = false;
    std::string playerId_;
};

// The calls a backend still owes an answer. Answered through the dispatcher while the backend lives;
// those left when it goes are cancelled (their waiters see TaskCancelled, which is never logged).
class PendingCalls {
public:
    explicit PendingCalls(engine::World& world) : world_(world) {}
    ~PendingCalls();
    PendingCalls(const PendingCalls&) = delete;
    PendingCalls& operator=(const PendingCalls&) = delete;

    // Runs `answer` after `delay` seconds of unscaled time; its value or its exception completes the task.
    template <class T, class F>
    engine::Task<T> Later(double delay, F answer) {
        auto [task, reply] = Deferred<T>(delay);
        reply(std::move(answer));
        return task;
    }
    // A call answered later, from any thread: `reply(answer)`, once, posts `answer` to the dispatcher
    // (after `delay`), where its value or its exception completes the task.
    template <class T>
    using Reply = std::function<void(std::function<T()>)>;
    template <class T>
    std::pair<engine::Task<T>, Reply<T>> Deferred(double delay = 0) {
        engine::TaskSource<T> source;
        auto state = source.GetTask().State();
        open_.push_back(state);
        std::weak_ptr<bool> alive = alive_;
        engine::World& world = world_;
        Reply<T> reply = [this, &world, alive, source, delay](std::function<T()> answer) {
            world.Post(
                [this, alive, source, answer = std::move(answer)]() mutable {
                    auto on = alive.lock();
                    if (!on || !*on) return;
                    Forget(source.GetTask().State().get());
                    try {
                        if constexpr (std::is_void_v<T>) {
                            answer();
                            source.Succeed();
                        } else {
                            source.Succeed(answer());
                        }
                    } catch (...) {
                        source.Fail(std::current_exception());
                    }
                },
                delay);
        };
        return {source.GetTask(), std::move(reply)};
    }
    size_t Open() const { return open_.size(); }

private:
    void Forget(const engine::TaskStateBase* state);

    engine::World& world_;
    std::vector<std::shared_ptr<engine::TaskStateBase>> open_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The world's game services (an engine service, so the backend lives as long as the world).
class OnlineServices : public engine::Service {
public:
    explicit OnlineServices(engine::World& world) : world_(world) {}
    // The installed backend; the embedded one in memory when nothing was installed.
    GameServices& Client();
    void Install(std::unique_ptr<GameServices> backend) { backend_ = std::move(backend); }
    bool Installed() const { return backend_ != nullptr; }

private:
    engine::World& world_;
    std::unique_ptr<GameServices> backend_;
};

}  // namespace services
