#pragma once
// An event with many handlers that only its owner raises.
//
//   class Door : public Component {
//   public:
//       Signal<void(int), Door> opened{this};  // anyone subscribes
//       void Open() { opened.Emit(3); }         // only a Door emits
//   };
//
// Each handler runs guarded (an exception is logged naming the owner, the other handlers still run).
// During an emit a handler may unsubscribe itself or any other one, which is then not called for the rest
// of that emit; one subscribed during an emit is first called by the next emit. A handler may destroy the
// owner: the emit stops there without touching the gone owner or its arguments.
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "engine/world.hpp"

namespace engine {

// Names one subscription; 0 is never handed out.
using SignalToken = uint64_t;

template <class Signature, class Owner>
class Signal;

template <class... Args, class Owner>
class Signal<void(Args...), Owner> {
public:
    using Handler = std::function<void(Args...)>;

    // `where` names the owner in the log when a handler throws (null logs as the engine).
    explicit Signal(const Component* where = nullptr) : where_(where) {}
    Signal(const Signal&) = delete;
    Signal& operator=(const Signal&) = delete;
    ~Signal() { state_->alive = false; }

    SignalToken Subscribe(Handler handler) {
        SignalToken token = state_->next++;
        state_->slots.push_back(std::make_shared<Slot>(Slot{token, std::move(handler)}));
        return token;
    }
    // An unknown token is ignored.
    void Unsubscribe(SignalToken token) {
        std::erase_if(state_->slots, [token](const std::shared_ptr<Slot>& slot) {
            if (slot->token != token) return false;
            slot->connected = false;
            return true;
        });
    }
    void Clear() {
        for (auto& slot : state_->slots) slot->connected = false;
        state_->slots.clear();
    }
    size_t Count() const { return state_->slots.size(); }
    bool Empty() const { return state_->slots.empty(); }

private:
    friend Owner;

    struct Slot {
        SignalToken token = 0;
        Handler handler;
        bool connected = true;
    };
    // Shared with running emits so that they outlive the owner.
    struct State {
        std::vector<std::shared_ptr<Slot>> slots;
        SignalToken next = 1;
        bool alive = true;
    };

    void Emit(const Args&... args) {
        std::shared_ptr<State> state = state_;
        const Component* where = where_;
        // The slots are held so a handler that unsubscribes itself is not destroyed while it runs.
        std::vector<std::shared_ptr<Slot>> slots = state->slots;
        for (const auto& slot : slots) {
            if (!state->alive) return;
            if (!slot->connected || !slot->handler) continue;
            try {
                slot->handler(args...);
            } catch (...) {
                std::exception_ptr error = std::current_exception();
                World::Guard(state->alive ? where : nullptr, [&] { std::rethrow_exception(error); });
            }
        }
    }

    std::shared_ptr<State> state_ = std::make_shared<State>();
    const Component* where_;
};

}  // namespace engine
