#pragma once
// What a finished game-services call came to, as tests compare it: "ok", "waiting" while it runs, or the
// failure's message.
#include <exception>
#include <string>

#include "engine/task.hpp"

template <class T>
std::string TaskOutcome(const engine::Task<T>& task) {
    if (!task.Done()) return "waiting";
    if (!task.State()->error) return "ok";
    try {
        std::rethrow_exception(task.State()->error);
    } catch (const std::exception& e) {
        return e.what();
    }
}
