// The saved records from any text: the day record, the day-start checkpoint and its product list parse to a
// value or an error, never a crash or an escaping exception, and a record that parses writes a text that
// reads back to the same text (what the game stores, it can read again).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/json.hpp"
#include "game/saving/checkpoint_save_manager.hpp"
#include "game/saving/save_manager.hpp"

namespace {

template <class T>
void RoundTrip(std::string_view text, const engine::json::Limits& limits = {}) {
    auto parsed = engine::json::FromText<T>(text, limits);
    if (!parsed) {
        if (parsed.error().empty()) std::abort();
        return;
    }
    const std::string written = engine::json::ToText(parsed.value());
    auto again = engine::json::FromText<T>(written, limits);
    if (!again || engine::json::ToText(again.value()) != written) {
        std::fprintf(stderr, "the written record does not read back: %s\n", written.c_str());
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    // As the save manager reads it: the per-day lists hold one entry a day.
    engine::json::Limits saveLimits;
    saveLimits.maxListLength = size_t(game::SaveManager::kMaxStoredDay);
    RoundTrip<game::SaveData>(text, saveLimits);
    RoundTrip<game::CheckpointData>(text);
    RoundTrip<game::CheckpointProductList>(text);
    return 0;
}
