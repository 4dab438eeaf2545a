#pragma once
// Localised texts: string tables per locale, the selected locale and its change signal.
//
// Data shape (JSON):
//   {"locales": [{"code": "en", "name": "English"}, {"code": "tr", "name": "Türkçe"}],
//    "tables": {"ProductTable": {"en": {"Apple": "Apple"}, "tr": {"Apple": "Elma"}}}}
// "name" defaults to the code; "tables" may be absent. Locale codes in a table must be listed locales.
//
// A lookup falls back from the selected locale to the first listed one, then to the key itself; an
// empty text counts as missing, so an untranslated entry left blank shows the first locale's text.
#include <filesystem>
#include <functional>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/signal.hpp"
#include "engine/task.hpp"
#include "engine/world.hpp"

namespace engine {

struct LocaleInfo {
    std::string code;  // "en", "tr"
    std::string name;  // as shown to the player, in its own language
};

class Localization : public Service {
public:
    explicit Localization(World& world) : world_(world) {}

    // Replaces all locales and tables. On failure nothing changes and `error` lists every problem, one a
    // line, each naming its path ("tables.ProductTable.tr.Apple: expected a string"). The selected locale
    // is kept when the new data has its code, else the first locale is selected. `changed` is raised
    // after a successful load, since any shown text may have changed.
    bool Load(const nlohmann::json& data, std::string& error);
    bool LoadFile(const std::filesystem::path& path, std::string& error);

    const std::vector<LocaleInfo>& Locales() const { return locales_; }
    int SelectedIndex() const { return selected_; }  // -1 before any data is loaded
    const LocaleInfo* Selected() const;
    // Out of range: a warning, the selection stays.
    void Select(int index);
    // False (with a warning) for a code that is not listed.
    bool SelectCode(std::string_view code);

    // Raised after the selection changes (not when selecting the locale already selected) and after a
    // load. A component that subscribes unsubscribes in OnDestroy.
    Signal<void(), Localization> changed;

    // Completes at the end of the first frame that begins after the first call (never inside the frame of
    // the call); later calls return the same task. Lookups work before it completes.
    Task<> Initialize();
    bool Ready() const { return ready_; }

    std::string Get(std::string_view table, std::string_view key) const;

    void EndFrame() override;

private:
    // table -> locale code -> key -> text
    using Entries = std::map<std::string, std::string, std::less<>>;
    using Table = std::map<std::string, Entries, std::less<>>;
    using Tables = std::map<std::string, Table, std::less<>>;

    const std::string* Find(const Table& table, const std::string& code, std::string_view key) const;

    World& world_;
    std::vector<LocaleInfo> locales_;
    Tables tables_;
    int selected_ = -1;
    std::optional<TaskSource<>> init_;
    uint64_t initFrame_ = 0;
    bool ready_ = false;
    mutable std::set<std::pair<std::string, std::string>, std::less<>> warned_;
};

}  // namespace engine
