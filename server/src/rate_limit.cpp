/*
 * Allow drops a key's outdated times and counts the rest, under one mutex; at most once a minute
 * it also sweeps out idle keys.
 */
#include "server/rate_limit.hpp"

namespace server {

namespace {
constexpr auto kWindow = std::chrono::minutes(1);
}

RateLimit::RateLimit(int limit, Now now) : limit_(limit), now_(std::move(now)) {}

bool RateLimit::Allow(const std::string& key) {
    std::lock_guard lock(mutex_);
    auto now = now_();
    // Done before the lookup, since erasing the key's entry would leave `times` dangling.
    if (now - lastSweep_ >= kWindow) Forget(now);
    auto& times = seen_[key];
    while (!times.empty() && now - times.front() >= kWindow) times.pop_front();
    if (int(times.size()) >= limit_) return false;
    times.push_back(now);
    return true;
}

size_t RateLimit::Keys() const {
    std::lock_guard lock(mutex_);
    return seen_.size();
}

// Expects the caller to hold mutex_. Times are added in order, so the last one tells whether a key
// is idle.
void RateLimit::Forget(Clock::time_point now) {
    lastSweep_ = now;
    std::erase_if(seen_, [&](const auto& entry) {
        return entry.second.empty() || now - entry.second.back() >= kWindow;
    });
}

}  // namespace server
