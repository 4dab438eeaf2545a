/*
 * Turns JSON text into typed values and gathers readable error lines instead of stopping at the
 * first bad value. A TableReader walks the document and makes a short-lived TableEntry for each
 * object; the caller's callback pulls fields from that entry, which converts each value and checks
 * it against its FieldRules. Entries add their errors to the reader's one list, so success is
 * judged by comparing the size of that list before and after a step. Once the callback is done,
 * keys it neither read nor ignored become errors too. Nested objects and lists go through the same
 * reader with a longer location prefix.
 */
#include "engine/table.hpp"

#include <fmt/format.h>

#include <cmath>
#include <limits>

#include "engine/utf8.hpp"

namespace engine {

using nlohmann::json;

namespace {

// A value as the author wrote it, short enough for one error line.
std::string Describe(const json& value) {
    // Containers are named rather than printed, because their dump could run to any length.
    if (value.is_object()) return "an object";
    if (value.is_array()) return "a list";
    // The replace handler substitutes invalid UTF-8; the default strict handler would throw here,
    // in the middle of reporting another error.
    std::string text = value.dump(-1, ' ', false, json::error_handler_t::replace);
    constexpr size_t kMax = 60;
    if (text.size() > kMax) {
        // 57 bytes leave room for the three dots within the 60. The cut goes through Utf8Boundary
        // because a bare byte offset can land inside a multi-byte character.
        const size_t cut = Utf8Boundary(text, kMax - 3);
        text = text.substr(0, cut) + "...";
    }
    return text;
}

std::string Number(double v) {
    return fmt::format("{}", v);
}

// bool has to be tested before the integral branch, because std::is_integral_v<bool> is true.
// ConvertLeaf tests the types in the same order, so its messages name the kind it really accepts.
template <class T>
constexpr const char* Expected() {
    if constexpr (std::is_same_v<T, bool>)
        return "true or false";
    else if constexpr (std::is_same_v<T, std::string>)
        return "a string";
    else if constexpr (std::is_integral_v<T>)
        return "an integer";
    else
        return "a number";
}

// Converts one JSON value; on failure `problem` says why (without the field).
template <class T>
bool ConvertLeaf(const json& value, T& out, std::string& problem) {
    // Sets the message and returns false, so a failing branch is one return statement. `out` is
    // assigned only once every check of a branch has passed.
    auto wrongType = [&] {
        problem = std::string("expected ") + Expected<T>() + ", found " + Describe(value);
        return false;
    };
    // Kinds are not coerced into each other: 1 is not accepted for a bool, nor "1" for a number.
    if constexpr (std::is_same_v<T, bool>) {
        if (!value.is_boolean()) return wrongType();
        out = value.get<bool>();
    } else if constexpr (std::is_same_v<T, std::string>) {
        if (!value.is_string()) return wrongType();
        out = value.get<std::string>();
    } else if constexpr (std::is_integral_v<T>) {
        constexpr auto lo = std::numeric_limits<T>::min();
        constexpr auto hi = std::numeric_limits<T>::max();
        auto outOfRange = [&] {
            problem = fmt::format("expected an integer from {} to {}, found {}", lo, hi, Describe(value));
            return false;
        };
        // nlohmann answers is_number_integer() with true for unsigned values as well, so the
        // unsigned test must come first. Otherwise a number above the int64 maximum would be read
        // as a negative one.
        if (value.is_number_unsigned()) {
            const uint64_t v = value.get<uint64_t>();
            // An unsigned value cannot be below the minimum, so the upper bound is enough. For
            // int, 2147483647 passes and 2147483648 is out of range.
            if (v > uint64_t(hi)) return outOfRange();
            out = T(v);
        } else if (value.is_number_integer()) {
            const int64_t v = value.get<int64_t>();
            // Both bounds are needed: a json built in code from a signed integer may hold a
            // positive number in this branch.
            if (v < int64_t(lo) || v > int64_t(hi)) return outOfRange();
            out = T(v);
        } else if (value.is_number_float()) {
            // 10.0 is a whole number as authored; 10.5 is not an integer.
            const double v = value.get<double>();
            if (!std::isfinite(v) || std::trunc(v) != v) return wrongType();
            // For int the range is -2147483648 up to, but not including, 2147483648.0. Comparing
            // with double(hi) would fail for int64_t: that maximum rounds up to 2^63, which would
            // then pass and make the cast undefined.
            if (v < double(lo) || v >= -double(lo)) return outOfRange();  // -lo is hi + 1, exact in a double
            out = T(v);
        } else {
            return wrongType();
        }
    } else {
        if (!value.is_number()) return wrongType();
        const double v = value.get<double>();
        // Checked before the cast, since converting a double beyond the range of float is
        // undefined. 1e39 fails for float, whose maximum is about 3.4e38; for double only a
        // non-finite value can fail.
        if (!std::isfinite(v) || std::fabs(v) > double(std::numeric_limits<T>::max())) {
            problem = "number out of range, found " + Describe(value);
            return false;
        }
        out = T(v);
    }
    return true;
}

// The checks that apply to a single value.
template <class T>
bool CheckValue(const json& value, const T& v, const FieldRules& rules, bool checkEmpty,
                std::string& problem) {
    // The limits are inclusive: with a minimum of 1, the value 1 passes and 0 fails. bool is
    // arithmetic too but is left out, so limits set on a flag have no effect.
    if constexpr (std::is_arithmetic_v<T> && !std::is_same_v<T, bool>) {
        if (rules.min && double(v) < *rules.min) {
            problem = Describe(value) + " is below the minimum " + Number(*rules.min);
            return false;
        }
        if (rules.max && double(v) > *rules.max) {
            problem = Describe(value) + " is above the maximum " + Number(*rules.max);
            return false;
        }
    } else if constexpr (std::is_same_v<T, std::string>) {
        // Convert passes checkEmpty as false for list elements, because there nonEmpty speaks
        // about the list itself. An empty string inside a list is then refused only if oneOf does
        // not name it.
        if (checkEmpty && rules.nonEmpty && v.empty()) {
            problem = "must not be empty";
            return false;
        }
        if (!rules.oneOf.empty()) {
            bool listed = false;
            std::string choices;
            for (auto& choice : rules.oneOf) {
                // The loop goes on after a match because the same pass builds the list of choices
                // for the error text.
                listed = listed || choice == v;
                if (!choices.empty()) choices += ", ";
                // Dumping through json quotes and escapes the choice, so one that contains a comma
                // still reads as a single choice.
                choices += json(choice).dump();
            }
            if (!listed) {
                problem = "expected one of " + choices + ", found " + Describe(value);
                return false;
            }
        }
    }
    return true;
}

// Gives Convert the element type of a vector; the unspecialized form hands the type back
// unchanged.
template <class T>
struct ListElement {
    using type = T;
};
template <class T>
struct ListElement<std::vector<T>> {
    using type = T;
};

// Line and column (from 1) of the byte at `offset`; the column counts UTF-8 characters.
std::pair<size_t, size_t> LineColumn(std::string_view text, size_t offset) {
    // An offset past the end is treated as the end of the text, which keeps the loop and the
    // substr below in range.
    offset = std::min(offset, text.size());
    size_t line = 1, lineStart = 0;
    for (size_t i = 0; i < offset; ++i)
        if (text[i] == '\n') {
            ++line;
            lineStart = i + 1;
        }
    return {line, 1 + CountUtf8Starts(text.substr(lineStart, offset - lineStart))};
}

// nlohmann's message without its own prefix and position.
std::string ParseProblem(const std::string& what) {
    size_t at = what.find("column ");
    if (at != std::string::npos) {
        at = what.find(": ", at);
        if (at != std::string::npos) return what.substr(at + 2);
    }
    // Without a position only the bracketed exception tag is dropped, and a message without a tag
    // is returned whole.
    at = what.find("] ");
    return at == std::string::npos ? what : what.substr(at + 2);
}

}  // namespace

// ---------------------------------------------------------------- files

Result<json> ParseJsonText(std::string_view text, std::string_view source) {
    try {
        return Result<json>::Success(json::parse(text.begin(), text.end()));
    } catch (const json::parse_error& error) {
        // `byte` counts the characters read, the offending one included.
        auto [line, column] = LineColumn(text, error.byte > 0 ? error.byte - 1 : 0);
        return Result<json>::Failure(
            fmt::format("{}: line {}, column {}: {}", source, line, column, ParseProblem(error.what())));
    } catch (const std::exception& error) {
        // Other exceptions from the parser, such as the out_of_range for a number too big for a
        // double, carry no byte position. The parse_error handler has to stand first, because
        // std::exception is its base and would catch it.
        return Result<json>::Failure(std::string(source) + ": " + error.what());
    }
}

// The path becomes the source name, so parse errors and file errors alike begin with the file they
// belong to.
Result<json> ReadJsonFile(const std::filesystem::path& path, std::uintmax_t limit) {
    const std::string name = path.string();
    FileText read = ReadFileAtMost(path, limit);
    switch (read.problem) {
        case FileProblem::None:
            return ParseJsonText(read.text, name);
        case FileProblem::CannotRead:
            return Result<json>::Failure(name + ": cannot read");
        case FileProblem::TooLarge:
            return Result<json>::Failure(name + ": " + read.Reason());
        // Every problem not named above is reported as a failure to open, including a FileProblem
        // value added later.
        default:
            return Result<json>::Failure(name + ": cannot open");
    }
}

// ---------------------------------------------------------------- entries

TableEntry::TableEntry(TableReader& reader, const json& node, std::string where, int index, Seen* seen)
    : reader_(reader),
      node_(node),
      where_(std::move(where)),
      index_(index),
      seen_(seen),
      firstError_(reader.errors_.size()) {}

// Required, Optional, Object and List all come through here. The name is recorded before the
// lookup, so a key whose value turns out bad is not reported a second time as unknown. Returns
// null for an absent field, with an error only if it is required.
const json* TableEntry::Field(std::string_view field, bool required) {
    known_.emplace_back(field);
    auto it = node_.find(field);
    if (it == node_.end()) {
        if (required) FieldError(field, "missing (required)");
        return nullptr;
    }
    return &*it;
}

// A null value is not excused: Convert reports it as the wrong type. On false an error has been
// recorded and `out` is unchanged.
template <TableField T>
bool TableEntry::Required(std::string_view field, T& out, const FieldRules& rules) {
    const json* value = Field(field, true);
    return value && Convert(*value, field, out, rules);
}

// A missing or null field returns false without an error and leaves `out` at the caller's default.
// False alone therefore doesn't tell absent from bad; Ok() does.
template <TableField T>
bool TableEntry::Optional(std::string_view field, T& out, const FieldRules& rules) {
    const json* value = Field(field, false);
    return value && !value->is_null() && Convert(*value, field, out, rules);
}

template <TableField T>
bool TableEntry::Convert(const json& value, std::string_view field, T& out, const FieldRules& rules) {
    std::string problem;
    if constexpr (IsTableList<T>::value) {
        using E = typename ListElement<T>::type;
        if (!value.is_array()) {
            FieldError(field, "expected a list, found " + Describe(value));
            return false;
        }
        if (rules.nonEmpty && value.empty()) {
            FieldError(field, "must not be empty");
            return false;
        }
        // Built aside and moved into `out` only if every element passed, so a failed read never
        // leaves half a list behind.
        T list;
        std::map<std::string, size_t> firstAt;
        bool ok = true;
        // A bad element does not end the loop, so one run reports them all. For a unique list of
        // int, [1, "x", 1] gives an error for [1] and then "duplicate 1, first at [0]" for [2].
        for (size_t i = 0; i < value.size(); ++i) {
            const std::string element = std::string(field) + "[" + std::to_string(i) + "]";
            E v{};
            if (!ConvertLeaf(value[i], v, problem) || !CheckValue(value[i], v, rules, false, problem)) {
                FieldError(element, problem);
                ok = false;
                continue;
            }
            if (rules.unique) {
                // emplace keeps the existing entry, so a third copy is also reported against the
                // first index and not the second.
                auto [it, fresh] = firstAt.emplace(value[i].dump(), i);
                if (!fresh) {
                    FieldError(element, "duplicate " + Describe(value[i]) + ", first at [" +
                                            std::to_string(it->second) + "]");
                    ok = false;
                    continue;
                }
            }
            list.push_back(std::move(v));
        }
        if (ok) out = std::move(list);
        return ok;
    } else {
        T v{};
        if (!ConvertLeaf(value, v, problem) || !CheckValue(value, v, rules, true, problem)) {
            FieldError(field, problem);
            return false;
        }
        // seen_ is null for objects read on their own, through Record or Object; there is nothing
        // to compare them with, so `unique` does nothing there.
        if (rules.unique && seen_) {
            // Values are grouped by field name, so equal values in two different fields of a
            // list's entries do not clash.
            auto& values = (*seen_)[std::string(field)];
            auto [it, fresh] = values.emplace(value.dump(), "entry " + std::to_string(index_));
            if (!fresh) {
                FieldError(field, "duplicate " + Describe(value) + ", first in " + it->second);
                return false;
            }
        }
        out = std::move(v);
        return true;
    }
}

#define CS_TABLE_FIELD(T)                                                                 \
    template bool TableEntry::Required<T>(std::string_view, T&, const FieldRules&);       \
    template bool TableEntry::Optional<T>(std::string_view, T&, const FieldRules&);       \
    template bool TableEntry::Required<std::vector<T>>(std::string_view, std::vector<T>&, \
                                                       const FieldRules&);                \
    template bool TableEntry::Optional<std::vector<T>>(std::string_view, std::vector<T>&, const FieldRules&);
// The templates are defined in this source file, so other source files can link only against the
// types instantiated here, each alone and as a vector. A new field type needs its own line.
CS_TABLE_FIELD(bool)
CS_TABLE_FIELD(int)
CS_TABLE_FIELD(int64_t)
CS_TABLE_FIELD(float)
CS_TABLE_FIELD(double)
CS_TABLE_FIELD(std::string)
#undef CS_TABLE_FIELD

void TableEntry::Ignore(std::string_view field) {
    known_.emplace_back(field);
}

// Does not record the name: a field that is only tested with Has is still reported as unknown
// unless it is also read or ignored.
bool TableEntry::Has(std::string_view field) const {
    return node_.contains(field);
}

bool TableEntry::Object(std::string_view field, const std::function<void(TableEntry&)>& read, bool required) {
    const json* value = Field(field, required);
    if (!value) return false;
    // Null counts as absent for an optional object; for a required one it falls through to the
    // type error below.
    if (value->is_null() && !required) return false;
    if (!value->is_object()) {
        FieldError(field, "expected an object, found " + Describe(*value));
        return false;
    }
    const size_t before = reader_.errors_.size();
    // The prefix grows with the nesting, as in "units.json: entry 2: field 'cost'". Index -1 and
    // the null `seen` mark an object that belongs to no list.
    reader_.ReadOne(*value, where_ + ": field '" + std::string(field) + "'", -1, nullptr, read);
    return reader_.errors_.size() == before;
}

bool TableEntry::List(std::string_view field, const std::function<void(TableEntry&)>& read,
                      const ListOptions& options) {
    const json* value = Field(field, options.required);
    if (!value) return false;
    if (value->is_null() && !options.required) return false;
    const size_t before = reader_.errors_.size();
    // ReadList makes a new set of seen values for each call, so `unique` holds within one nested
    // list and not across the lists of different parents.
    reader_.ReadList(*value, where_ + ": field '" + std::string(field) + "'", options, read);
    return reader_.errors_.size() == before;
}

// Counts errors added since this entry was made, nested reads included. Unknown keys are looked
// for after the callback, so a call from inside the callback does not see them yet.
bool TableEntry::Ok() const {
    return reader_.errors_.size() == firstError_;
}

void TableEntry::Error(std::string_view message) {
    reader_.Add(where_ + ": " + std::string(message));
}

void TableEntry::FieldError(std::string_view field, std::string_view message) {
    Error("field '" + std::string(field) + "': " + std::string(message));
}

// Must run after the callback, since only then is the list of known names complete.
void TableEntry::FinishUnknown() {
    for (auto& [key, value] : node_.items()) {
        bool known = false;
        for (auto& k : known_) known = known || k == key;
        if (!known) FieldError(key, "unknown field");
    }
}

// ---------------------------------------------------------------- the reader

TableReader::TableReader(std::string source, const json& document, ListOptions options)
    : source_(std::move(source)), document_(document), options_(std::move(options)) {}

void TableReader::Entries(const std::function<void(TableEntry&)>& read) {
    ReadList(document_, source_, options_, read);
}

void TableReader::Record(const std::function<void(TableEntry&)>& read) {
    ReadOne(document_, source_, -1, nullptr, read);
}

void TableReader::ReadList(const json& list, const std::string& where, const ListOptions& options,
                           const std::function<void(TableEntry&)>& read) {
    if (!list.is_array()) {
        Add(where + ": expected a list of entries, found " + Describe(list));
        return;
    }
    if (options.nonEmpty && list.empty()) {
        Add(where + ": expected at least one entry");
        return;
    }
    TableEntry::Seen seen;
    // Later entries are read even if earlier ones failed, so a single run lists the faults of the
    // whole document.
    for (size_t i = 0; i < list.size(); ++i) {
        const json& item = list[i];
        std::string label = where + ": entry " + std::to_string(i);
        // Gives labels such as: entry 3 ("archer"). A missing or non-string name only leaves the
        // label shorter; whether it is an error is decided when the callback reads that field.
        if (!options.nameField.empty() && item.is_object()) {
            auto name = item.find(options.nameField);
            if (name != item.end() && name->is_string()) label += " (" + Describe(*name) + ")";
        }
        ReadOne(item, label, int(i), &seen, read);
    }
}

void TableReader::ReadOne(const json& node, const std::string& where, int index, TableEntry::Seen* seen,
                          const std::function<void(TableEntry&)>& read) {
    // A node of another type yields this one error and the callback is not run for it.
    if (!node.is_object()) {
        Add(where + ": expected an object, found " + Describe(node));
        return;
    }
    // The entry lives only for this call, so the callback must not keep a reference to it.
    TableEntry entry(*this, node, where, index, seen);
    try {
        read(entry);
    } catch (const std::exception& error) {
        // The reading code is the loader's; a throw there still becomes one error of this file.
        entry.Error(error.what());
    }
    entry.FinishUnknown();
}

// One error per line without a trailing newline; empty when nothing went wrong.
std::string TableReader::ErrorText() const {
    std::string out;
    for (auto& line : errors_) {
        if (!out.empty()) out += '\n';
        out += line;
    }
    return out;
}

// For faults that belong to the document as a whole, so the prefix has no entry or field.
void TableReader::Error(std::string_view message) {
    Add(source_ + ": " + std::string(message));
}

}  // namespace engine
