/*
 * Signs the player in to the online services and exchanges scores and the player's name with them.
 * LeaderboardManager makes a LeaderboardFront, publishes it through Instance and starts it in
 * OnStart; the front's public methods hand the work to coroutines. Start-up opens the client,
 * starts data collection and signs in, and success is announced through OnSignedIn, to which
 * LeaderboardUI listens.
 */
#include "game/leaderboard/leaderboard_manager.hpp"

#include "engine/log.hpp"
#include "engine/prefs.hpp"
#include "engine/while_alive.hpp"

namespace game {

namespace {
constexpr const char* TOTAL_SCORE = services::kTotalScoreBoard;
constexpr const char* kPlayerNameKey = "PlayerName";
}  // namespace

LeaderboardManager::Published LeaderboardManager::Instance;

// "Ana#1234" gives "Ana". Without a '#', find returns npos and the whole name is kept; a name
// starting with '#' gives an empty string.
std::string CutAtHash(const std::string& serviceName) {
    return serviceName.substr(0, serviceName.find('#'));
}

// The reference held here is weak, so the returned pointer stays valid only while another owner,
// such as the manager or LeaderboardFronts, keeps the front. With none left this throws instead of
// returning null.
LeaderboardFront* LeaderboardManager::Published::operator->() const {
    auto front = front_.lock();
    if (!front) throw engine::MissingObject("no leaderboard manager has been published");
    return front.get();
}

// An expired front counts as no holder, and publishing the same front again does not count as
// replacing another.
void LeaderboardManager::Published::Publish(const std::shared_ptr<LeaderboardFront>& front) {
    const std::shared_ptr<LeaderboardFront> held = front_.lock();
    if (engine::TakesThePlace(kPolicy, held && held != front)) front_ = front;
}

// LeaderboardUI::OnStart looks Instance up, so the front has to be published before that runs.
void LeaderboardManager::OnCreate() {
    front_ = TheWorld().Use<LeaderboardFronts>().Make();
    Instance.Publish(front_);
}

void LeaderboardManager::OnStart() {
    front_->StartUp();
}

// The list keeps its own share, so a front can outlive the manager that asked for it and finish
// work in progress.
std::shared_ptr<LeaderboardFront> LeaderboardFronts::Make() {
    fronts_.push_back(std::make_shared<LeaderboardFront>(world_));
    return fronts_.back();
}

services::GameServices& LeaderboardFront::Client() {
    return world_.Use<services::OnlineServices>().Client();
}

void LeaderboardFront::RaiseSignedIn() {
    OnSignedIn.Emit(*this, SignedInEventArgs{});
}

// Like its neighbours, passes shared_from_this() so that the coroutine owns a share of the front
// across its waits. This needs a front already owned by a shared_ptr, as Make creates it.
void LeaderboardFront::AddScore(int score) {
    AddScoreOp(shared_from_this(), score);
}
engine::Task<std::vector<services::BoardEntry>> LeaderboardFront::GetTotalScores() {
    return TotalScoresOp(shared_from_this());
}
engine::Task<std::optional<services::BoardEntry>> LeaderboardFront::GetPlayerTotalScore() {
    return PlayerScoreOp(shared_from_this());
}
engine::Task<std::string> LeaderboardFront::GetPlayerName() {
    return PlayerNameOp(shared_from_this());
}
void LeaderboardFront::UpdatePlayerName(std::string name) {
    UpdateNameOp(shared_from_this(), std::move(name));
}
void LeaderboardFront::StartUp() {
    StartUpOp(shared_from_this());
}
engine::Task<> LeaderboardFront::SignInUserAsync() {
    return SignInUserOp(shared_from_this());
}
engine::Task<> LeaderboardFront::SignInAnonymously() {
    return SignInAnonymouslyOp(shared_from_this());
}

engine::Fire LeaderboardFront::AddScoreOp(std::shared_ptr<LeaderboardFront> self, int score) {
    // The answer is dropped; a failure is logged and the score is lost.
    engine::Task<services::BoardEntry> submitted = self->Client().AddScore(TOTAL_SCORE, double(score));
    co_await submitted;
}

engine::Task<std::vector<services::BoardEntry>> LeaderboardFront::TotalScoresOp(
    std::shared_ptr<LeaderboardFront> self) {
    // LeaderboardUI::UpdateTotal compares the player's rank with this same 100, so the two numbers
    // must change together.
    engine::Task<std::vector<services::BoardEntry>> page = self->Client().GetScores(TOTAL_SCORE, 100);
    std::vector<services::BoardEntry> entries = co_await page;
    co_return entries;
}

// An empty result means that no entry could be had. Leaderboard and aggregate errors give it
// silently, while other standard exceptions are logged first.
engine::Task<std::optional<services::BoardEntry>> LeaderboardFront::PlayerScoreOp(
    std::shared_ptr<LeaderboardFront> self) {
    engine::Task<services::BoardEntry> own = self->Client().GetPlayerScore(TOTAL_SCORE);
    try {
        services::BoardEntry entry = co_await own;
        co_return entry;
    } catch (const engine::TaskCancelled&) {
        // Caught ahead of the general handler so that a cancellation reaches the awaiting caller
        // and is not turned into an empty result.
        throw;
    } catch (const services::LeaderboardError&) {
        co_return std::nullopt;
    } catch (const services::AggregateError&) {
        co_return std::nullopt;
    } catch (const std::exception& error) {
        engine::Log::Exception(error.what());
        co_return std::nullopt;
    }
}

// A stored name is returned without asking the service; otherwise the fetched name is cut at the
// '#', stored and returned.
engine::Task<std::string> LeaderboardFront::PlayerNameOp(std::shared_ptr<LeaderboardFront> self) {
    engine::Prefs& prefs = self->world_.Preferences();
    if (prefs.Has(kPlayerNameKey)) co_return prefs.GetString(kPlayerNameKey);
    engine::Task<std::string> fetched = self->Client().GetPlayerName(true);
    std::string serviceName = co_await fetched;
    std::string name = CutAtHash(serviceName);
    engine::Prefs& store = self->world_.Preferences();
    store.SetString(kPlayerNameKey, name);
    store.Save();
    co_return name;
}

// Stores the name the service gives back, not the one requested. The write must precede
// RaiseSignedIn, because LeaderboardUI answers that event by calling GetPlayerName, which reads
// the stored name.
engine::Fire LeaderboardFront::UpdateNameOp(std::shared_ptr<LeaderboardFront> self, std::string name) {
    engine::Task<std::string> renamed = self->Client().UpdatePlayerName(name);
    co_await renamed;
    engine::Task<std::string> fetched = self->Client().GetPlayerName(true);
    std::string serviceName = co_await fetched;
    engine::Prefs& prefs = self->world_.Preferences();
    prefs.SetString(kPlayerNameKey, CutAtHash(serviceName));
    prefs.Save();
    self->RaiseSignedIn();
}

// Each step is awaited before the next begins, so one that throws ends the run before any later
// step.
engine::Fire LeaderboardFront::StartUpOp(std::shared_ptr<LeaderboardFront> self) {
    engine::Task<> opened = self->Client().Open();
    co_await opened;
    // No consent state is consulted: the embedded services collect nothing.
    engine::Task<> analytics = self->Client().StartDataCollection();
    co_await analytics;
    engine::Task<> signIn = self->SignInUserAsync();
    co_await signIn;
}

// An existing session raises the event again, so listeners in a newly loaded scene are told too.
// Authentication and request failures are logged and raise no event; other exceptions pass to the
// caller.
engine::Task<> LeaderboardFront::SignInUserOp(std::shared_ptr<LeaderboardFront> self) {
    if (self->Client().IsSignedIn()) {
        self->RaiseSignedIn();
        co_return;
    }
    engine::Task<> signIn = self->Client().SignInAnonymously();
    try {
        co_await signIn;
    } catch (const services::AuthenticationError& error) {
        engine::Log::Exception(error.what());
        co_return;
    } catch (const services::RequestFailedError& error) {
        engine::Log::Exception(error.what());
        co_return;
    }
    engine::Log::Info("Sign in anonymously succeeded!");
    self->RaiseSignedIn();
}

engine::Task<> LeaderboardFront::SignInAnonymouslyOp(std::shared_ptr<LeaderboardFront> self) {
    services::GameServices& client = self->Client();
    // The handler may capture client by reference because client owns the signal that calls it.
    // OnSignedIn is raised from here, so nothing is raised after the await below.
    client.signedIn.Subscribe(engine::WhileAlive(self, [&client](LeaderboardFront& front) {
        engine::Log::Info("Signed in as: " + client.PlayerId());
        front.RaiseSignedIn();
    }));
    // One warning handler for every run.
    if (!self->failureHandlerAdded_) {
        client.signInFailed.Subscribe(
            [](const services::GameServicesError& error) { engine::Log::Warning("Hello: " + error.detail); });
        self->failureHandlerAdded_ = true;
    }
    engine::Task<> signIn = client.SignInAnonymously();
    co_await signIn;
}

}  // namespace game
