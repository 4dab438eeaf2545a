/*
 * Builds the service exceptions, cancels calls still open at shutdown and supplies a default
 * backend.
 */
#include "services/game_services.hpp"

#include <algorithm>

#include "services/embedded_game_services.hpp"

namespace services {

AuthenticationError::AuthenticationError(std::string detail)
    : GameServicesError("[GameServices] authentication failed: " + detail, detail) {}

RequestFailedError::RequestFailedError(std::string detail)
    : GameServicesError("[GameServices] request failed: " + detail, detail) {}

LeaderboardError::LeaderboardError(std::string code, std::string detail)
    : GameServicesError("[GameServices] leaderboard error " + code + ": " + detail, detail), code(code) {}

AggregateError::AggregateError(std::string detail)
    : GameServicesError("[GameServices] several failures: " + detail, detail) {}

PendingCalls::~PendingCalls() {
    *alive_ = false;
    // The list is emptied first because Complete can run code that reaches Forget, which would
    // otherwise erase from the list being walked.
    for (auto& state : std::exchange(open_, {})) {
        if (state->done) continue;
        state->cancelled = true;
        state->Complete();
    }
}

void PendingCalls::Forget(const engine::TaskStateBase* state) {
    std::erase_if(open_, [state](const auto& s) { return s.get() == state; });
}

GameServices& OnlineServices::Client() {
    // Only a missing backend is made here. The xor gives the store a seed that differs from the
    // world's own but still follows from it.
    if (!backend_)
        backend_ = std::make_unique<EmbeddedGameServices>(world_, "", world_.Config().seed ^ 0x0e11e);
    return *backend_;
}

}  // namespace services
