#pragma once
// Reading a JSON record from a preference key, the one way both saved records are read: a record that does
// not parse, or that its reader refuses, counts as absent, is quoted in a warning and is kept aside under
// "<key>.damaged" before any writer can replace it.
#include <optional>
#include <string>

#include "engine/json.hpp"
#include "engine/prefs.hpp"

namespace game {

// The reason a parsed record cannot be used, or nullptr when it can.
template <class T>
using RecordDamage = const char* (*)(const T&);

// Keeps `text` under "<key>.damaged" and warns, quoting its start and size.
void KeepDamagedRecord(engine::Prefs& prefs, const std::string& key, const std::string& text,
                       const std::string& problem);
// True when `text` is the copy already kept aside: it was refused before, and parsing it again (a damaged
// record can be megabytes, read at every use) would only say so again.
bool KnownDamagedRecord(engine::Prefs& prefs, const std::string& key, const std::string& text);

template <class T>
struct StoredRecord {
    bool present = false;     // the key exists
    std::optional<T> record;  // none when absent or damaged
    std::string text;         // the stored text
};

template <class T>
StoredRecord<T> ReadStoredRecord(engine::Prefs& prefs, const std::string& key,
                                 RecordDamage<T> damage = nullptr, const engine::json::Limits& limits = {}) {
    StoredRecord<T> stored;
    if (!prefs.Has(key)) return stored;
    stored.present = true;
    stored.text = prefs.GetString(key);
    if (KnownDamagedRecord(prefs, key, stored.text)) return stored;
    auto parsed = engine::json::FromText<T>(stored.text, limits);
    std::string problem;
    if (!parsed)
        problem = parsed.error();
    else if (const char* reason = damage ? damage(parsed.value()) : nullptr)
        problem = reason;
    if (problem.empty())
        stored.record = std::move(parsed).value();
    else
        KeepDamagedRecord(prefs, key, stored.text, problem);
    return stored;
}

}  // namespace game
