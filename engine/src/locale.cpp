/*
 * Loads a list of locales and their text tables from JSON, then finds text for the selected
 * locale, falling back to the first one listed. Load checks the document into local variables,
 * gathers problems as it goes, and replaces the live data only when there are none, so a failed
 * load leaves the old texts and selection in place. Loading and switching locale both emit
 * changed. Initialize and EndFrame work as a pair: the first hands out a task, the second
 * completes it in a later frame.
 */
#include "engine/locale.hpp"

#include <nlohmann/json.hpp>

#include "engine/table.hpp"

namespace engine {

namespace {

using nlohmann::json;

// Collects "<path>: <message>" lines.
struct Problems {
    std::vector<std::string> lines;
    void Add(const std::string& path, std::string_view message) {
        lines.push_back(path + ": " + std::string(message));
    }
    // Joins the lines without a trailing newline; LoadFile relies on this when it splits them
    // again.
    std::string Text() const {
        std::string out;
        for (auto& line : lines) {
            if (!out.empty()) out += '\n';
            out += line;
        }
        return out;
    }
};

// An entry with a problem is reported and left out, and the loop goes on, so one load can show
// problems in several entries.
void ReadLocales(const json& list, std::vector<LocaleInfo>& out, Problems& problems) {
    if (!list.is_array()) return problems.Add("locales", "expected a list");
    if (list.empty()) return problems.Add("locales", "expected at least one locale");
    for (size_t i = 0; i < list.size(); ++i) {
        const std::string path = "locales[" + std::to_string(i) + "]";
        const json& item = list[i];
        if (!item.is_object()) {
            problems.Add(path, "expected an object");
            continue;
        }
        LocaleInfo info;
        bool ok = true;
        for (auto& [key, value] : item.items()) {
            if (key != "code" && key != "name") {
                problems.Add(path + "." + key, "unknown field");
                // Clearing ok instead of leaving the loop lets the other fields of the same entry
                // be checked too.
                ok = false;
            } else if (!value.is_string()) {
                problems.Add(path + "." + key, "expected a string");
                ok = false;
            } else {
                (key == "code" ? info.code : info.name) = value.get<std::string>();
            }
        }
        // This tests presence only. A code of the wrong type was reported above, so it is not
        // called missing as well.
        if (!item.contains("code")) {
            problems.Add(path + ".code", "missing");
            continue;
        }
        if (!ok) continue;
        if (info.code.empty()) {
            problems.Add(path + ".code", "must not be empty");
            continue;
        }
        // out holds only accepted entries, so the first of two equal codes stays and the later one
        // is reported under its own index.
        for (auto& earlier : out)
            if (earlier.code == info.code) {
                problems.Add(path + ".code", "duplicate locale '" + info.code + "'");
                ok = false;
            }
        if (!ok) continue;
        // The name is optional and falls back to the code.
        if (info.name.empty()) info.name = info.code;
        out.push_back(std::move(info));
    }
}

// Texts are accepted only for codes in locales. That list lacks rejected entries, so a table that
// uses a rejected entry's code gets an "unknown locale" line in addition to the entry's own
// problem.
template <class Tables>
void ReadTables(const json& tables, const std::vector<LocaleInfo>& locales, Tables& out, Problems& problems) {
    if (!tables.is_object()) return problems.Add("tables", "expected an object");
    for (auto& [tableName, table] : tables.items()) {
        const std::string tablePath = "tables." + tableName;
        if (!table.is_object()) {
            problems.Add(tablePath, "expected an object");
            continue;
        }
        auto& outTable = out[tableName];
        for (auto& [code, entries] : table.items()) {
            const std::string localePath = tablePath + "." + code;
            bool listed = false;
            for (auto& l : locales) listed = listed || l.code == code;
            if (!listed) {
                problems.Add(localePath, "unknown locale '" + code + "'");
                continue;
            }
            if (!entries.is_object()) {
                problems.Add(localePath, "expected an object");
                continue;
            }
            auto& outEntries = outTable[code];
            for (auto& [key, text] : entries.items()) {
                if (!text.is_string()) {
                    problems.Add(localePath + "." + key, "expected a string");
                    continue;
                }
                outEntries[key] = text.template get<std::string>();
            }
        }
    }
}

}  // namespace

bool Localization::Load(const json& data, std::string& error) {
    Problems problems;
    std::vector<LocaleInfo> locales;
    Tables tables;
    if (!data.is_object()) {
        problems.Add("(top level)", "expected an object");
    } else {
        for (auto& [key, value] : data.items())
            if (key != "locales" && key != "tables") problems.Add(key, "unknown field");
        if (!data.contains("locales"))
            problems.Add("locales", "missing");
        else
            ReadLocales(data["locales"], locales, problems);
        // Without the locale list the tables cannot be checked; the missing list is reported already.
        if (data.contains("tables") && !locales.empty())
            ReadTables(data["tables"], locales, tables, problems);
    }
    // Any single problem refuses the whole document; nothing has touched the members up to here.
    if (!problems.lines.empty()) {
        error = problems.Text();
        return false;
    }
    error.clear();

    // The selection is carried over by code, since an index may mean another locale in the new
    // list. With de selected in [en, de], loading [de, fr] moves the index from 1 to 0. The code
    // must be copied before locales_ is replaced. If it is gone, or nothing was selected, the
    // first locale is used.
    std::string keep = selected_ >= 0 ? locales_[size_t(selected_)].code : std::string();
    locales_ = std::move(locales);
    tables_ = std::move(tables);
    // Texts still missing after a reload are warned about once more.
    warned_.clear();
    selected_ = 0;
    for (size_t i = 0; i < locales_.size(); ++i)
        if (locales_[i].code == keep) selected_ = int(i);
    // Emitted last, so listeners see the new tables and selection together. It fires even if the
    // selected code is the same, as its texts may differ.
    changed.Emit();
    return true;
}

bool Localization::LoadFile(const std::filesystem::path& path, std::string& error) {
    auto document = ReadJsonFile(path);
    if (!document) {
        error = document.error();
        return false;
    }
    if (Load(document.value(), error)) return true;
    // Each line names the file, as the file readers do.
    std::string named;
    size_t start = 0;
    // For "a\nb" the start goes 0, 2, 4 and the loop stops at 4, past the size of 3. The last line
    // has no newline, so its end is set to the size.
    while (start <= error.size()) {
        size_t end = error.find('\n', start);
        if (end == std::string::npos) end = error.size();
        if (!named.empty()) named += '\n';
        named += path.string();
        named += ": ";
        named.append(error, start, end - start);
        start = end + 1;
    }
    error = std::move(named);
    return false;
}

// Null until a locale is selected. The pointer refers into locales_, so the next successful Load
// makes it invalid.
const LocaleInfo* Localization::Selected() const {
    return selected_ >= 0 ? &locales_[size_t(selected_)] : nullptr;
}

void Localization::Select(int index) {
    if (index < 0 || size_t(index) >= locales_.size()) {
        Log::Warning("localization: no locale at index " + std::to_string(index) + " (there are " +
                     std::to_string(locales_.size()) + "); selection unchanged");
        return;
    }
    // Selecting the current locale again emits nothing, so listeners do no needless work.
    if (index == selected_) return;
    selected_ = index;
    changed.Emit();
}

// Matches the code exactly, including case. It returns true for a locale that is already selected,
// although changed does not fire then.
bool Localization::SelectCode(std::string_view code) {
    for (size_t i = 0; i < locales_.size(); ++i)
        if (locales_[i].code == code) {
            Select(int(i));
            return true;
        }
    Log::Warning("localization: no locale '" + std::string(code) + "'; selection unchanged");
    return false;
}

// The first call creates the completion source and notes the frame; later calls take their task
// from the same source and do not restart the wait.
Task<> Localization::Initialize() {
    if (!init_) {
        init_.emplace();
        initFrame_ = world_.Time().frame;
    }
    return init_->GetTask();
}

void Localization::EndFrame() {
    // The frame must be strictly later: after Initialize in frame 10, EndFrame does nothing in
    // frame 10 and completes the task in frame 11. ready_ limits this to one completion.
    if (!init_ || ready_ || world_.Time().frame <= initFrame_) return;
    ready_ = true;
    init_->Succeed();
}

const std::string* Localization::Find(const Table& table, const std::string& code,
                                      std::string_view key) const {
    auto locale = table.find(code);
    if (locale == table.end()) return nullptr;
    auto entry = locale->second.find(key);
    // An empty text counts as missing, so an untranslated entry falls through to the next locale.
    if (entry == locale->second.end() || entry->second.empty()) return nullptr;
    return &entry->second;
}

// With de selected and en listed first, the order is de, then en, then the key itself, so a caller
// gets something to show even for an unknown table.
std::string Localization::Get(std::string_view table, std::string_view key) const {
    auto found = tables_.find(table);
    if (found != tables_.end()) {
        if (const LocaleInfo* selected = Selected())
            if (auto* text = Find(found->second, selected->code, key)) return *text;
        if (!locales_.empty())
            if (auto* text = Find(found->second, locales_.front().code, key)) return *text;
    }
    auto id = std::make_pair(std::string(table), std::string(key));
    // insert reports true only for a new pair, so a missing text requested every frame is logged
    // once until the next successful Load.
    if (warned_.insert(id).second)
        Log::Warning("localization: table '" + id.first + "' has no text for '" + id.second + "'");
    return std::string(key);
}

}  // namespace engine
