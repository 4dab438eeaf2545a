#include "game/saving/stored_record.hpp"

#include "engine/log.hpp"

namespace game {

namespace {
// A damaged record can be any size: the warning quotes its start and gives its length.
constexpr size_t kQuotedBytes = 200;

std::string AsideKey(const std::string& key) {
    return key + ".damaged";
}
}  // namespace

bool KnownDamagedRecord(engine::Prefs& prefs, const std::string& key, const std::string& text) {
    const std::string aside = AsideKey(key);
    if (!prefs.Has(aside) || prefs.GetString(aside) != text) return false;
    engine::Log::Warning("The stored " + key + " is the damaged record kept as " + aside + " (" +
                         std::to_string(text.size()) + " bytes) and counts as absent.");
    return true;
}

void KeepDamagedRecord(engine::Prefs& prefs, const std::string& key, const std::string& text,
                       const std::string& problem) {
    const std::string aside = AsideKey(key);
    prefs.SetString(aside, text);
    prefs.Save();
    // A parse error can quote the record too.
    engine::Log::Warning("The stored " + key + " cannot be used (" +
                         engine::CutLogText(problem, kQuotedBytes) + "); it is kept as " + aside +
                         " and counts as absent: " + engine::CutLogText(text, kQuotedBytes));
}

}  // namespace game
