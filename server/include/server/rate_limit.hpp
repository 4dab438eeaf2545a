#pragma once
// At most `limit` events in any minute for each key (a player, an address): a sliding window of the
// times of the events it allowed. Keys whose window has emptied are forgotten now and then, so a stream
// of new keys costs no lasting memory. Thread-safe.
#include <chrono>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>

namespace server {

using Clock = std::chrono::steady_clock;
// Tests step time by hand; the server reads the steady clock.
using Now = std::function<Clock::time_point()>;

class RateLimit {
public:
    RateLimit(int limit, Now now);
    // True and counted when the key is within its limit; false, and not counted, otherwise.
    bool Allow(const std::string& key);
    size_t Keys() const;

private:
    void Forget(Clock::time_point now);

    int limit_;
    Now now_;
    mutable std::mutex mutex_;
    std::unordered_map<std::string, std::deque<Clock::time_point>> seen_;
    Clock::time_point lastSweep_{};
};

}  // namespace server
