#include "game/saving/stored_record.hpp"

#include "engine/log.hpp"

namespace game {

void KeepDamagedRecord(engine::Prefs& prefs, const std::string& key, const std::string& text,
                       const std::string& problem) {
    const std::string aside = key + ".damaged";
    // Written once per distinct text, so a damaged record read at every start does not save every time.
    if (!prefs.Has(aside) || prefs.GetString(aside) != text) {
        prefs.SetString(aside, text);
        prefs.Save();
    }
    engine::Log::Warning("The stored " + key + " cannot be used (" + problem + "); it is kept as " + aside +
                         " and counts as absent: " + text);
}

}  // namespace game
