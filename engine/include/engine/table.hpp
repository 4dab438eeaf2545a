#pragma once
// Reading authored JSON content (product lists, levels, ...) with errors a content author can act on.
//
//     struct Product { std::string name; int price = 0; bool fragile = false; };
//
//     auto products = engine::ReadTableFile<Product>(dir / "products.json",
//         [](engine::TableEntry& e, Product& p) {
//             e.Required("itemName", p.name, engine::FieldRules().NonEmpty().Unique());
//             e.Required("price", p.price, engine::FieldRules().Range(0, 10000));
//             e.Optional("fragile", p.fragile);
//         },
//         engine::ListOptions().NameField("itemName"));
//     if (!products) Log::Error(products.error());  // every problem of the file, one a line
//
// Errors name the file, the entry (its index from 0, and the name field's value when it has one) and the
// field: `products.json: entry 3 ("Apple"): field 'price': expected an integer, found "ten"`.
// A field of the object that the reading code neither read nor ignored is reported as unknown, so a typo
// in the data is never silently skipped. All problems of a file are collected, not just the first.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/file.hpp"
#include "engine/result.hpp"

namespace engine {

// The whole file as JSON. Errors: "FILE: cannot open", "FILE: larger than N bytes" (N is `limit`; nothing
// past it is read), "FILE: line L, column C: <what is wrong>" (the column counts characters from 1). FILE
// is the path as given.
Result<nlohmann::json> ReadJsonFile(const std::filesystem::path& path,
                                    std::uintmax_t limit = kMaxTableFileBytes);
// The same for text in memory; `source` stands for the file name in errors.
Result<nlohmann::json> ParseJsonText(std::string_view text, std::string_view source);

// Checks on one field, built by chaining: FieldRules().Range(0, 100), FieldRules().NonEmpty().Unique().
// Numbers: Min and Max (inclusive). Strings: NonEmpty, OneOf. Lists: NonEmpty for the list, the other
// checks for each element, and Unique for no element twice in the list. Otherwise Unique: no two entries
// of the same list have the same value.
struct FieldRules {
    std::optional<double> min;
    std::optional<double> max;
    bool nonEmpty = false;
    bool unique = false;
    std::vector<std::string> oneOf;

    FieldRules Min(double v) const {
        return With([&](FieldRules& r) { r.min = v; });
    }
    FieldRules Max(double v) const {
        return With([&](FieldRules& r) { r.max = v; });
    }
    FieldRules Range(double lo, double hi) const { return Min(lo).Max(hi); }
    FieldRules NonEmpty() const {
        return With([](FieldRules& r) { r.nonEmpty = true; });
    }
    FieldRules Unique() const {
        return With([](FieldRules& r) { r.unique = true; });
    }
    FieldRules OneOf(std::vector<std::string> choices) const {
        return With([&](FieldRules& r) { r.oneOf = std::move(choices); });
    }

private:
    template <class F>
    FieldRules With(F&& change) const {
        FieldRules copy = *this;
        change(copy);
        return copy;
    }
};

// The value types a field can be read into.
template <class T>
concept TableValue = std::is_same_v<T, bool> || std::is_same_v<T, int> || std::is_same_v<T, int64_t> ||
    std::is_same_v<T, float> || std::is_same_v<T, double> || std::is_same_v<T, std::string>;
template <class T>
struct IsTableList : std::false_type {};
template <TableValue T>
struct IsTableList<std::vector<T>> : std::true_type {};
template <class T>
concept TableField = TableValue<T> || IsTableList<T>::value;

// How a list of entries is read: ListOptions().NameField("itemName").NonEmpty().
struct ListOptions {
    std::string nameField;  // names the entries in errors
    bool required = true;   // for a nested list: missing is an error
    bool nonEmpty = false;

    ListOptions NameField(std::string field) const {
        ListOptions copy = *this;
        copy.nameField = std::move(field);
        return copy;
    }
    ListOptions Optional() const {
        ListOptions copy = *this;
        copy.required = false;
        return copy;
    }
    ListOptions NonEmpty() const {
        ListOptions copy = *this;
        copy.nonEmpty = true;
        return copy;
    }
};

class TableReader;

// One object being read. Every Required/Optional call marks its field as known.
class TableEntry {
public:
    // Missing, null or malformed: an error, and `out` is left as it was. True when `out` was set.
    template <TableField T>
    bool Required(std::string_view field, T& out, const FieldRules& rules = {});
    // Missing or null: `out` keeps its value (the default). Present and malformed: an error.
    template <TableField T>
    bool Optional(std::string_view field, T& out, const FieldRules& rules = {});
    // Accepts a field without reading it (a comment, a field for another tool).
    void Ignore(std::string_view field);
    // Does not mark the field as known.
    bool Has(std::string_view field) const;

    // A nested object; `read` is called when it is present and an object.
    bool Object(std::string_view field, const std::function<void(TableEntry&)>& read, bool required = true);
    // A nested list of objects; `read` is called for each, as for a file's entries.
    bool List(std::string_view field, const std::function<void(TableEntry&)>& read,
              const ListOptions& options = {});

    // Problems the reading code finds itself (cross-field checks).
    void Error(std::string_view message);
    void FieldError(std::string_view field, std::string_view message);

    // Index in its list, or -1 for an object read on its own.
    int Index() const { return index_; }
    // No error was reported for this entry so far (unknown fields are found after `read` returns).
    bool Ok() const;
    const nlohmann::json& Json() const { return node_; }

private:
    friend class TableReader;
    using Seen = std::map<std::string, std::map<std::string, std::string>, std::less<>>;
    TableEntry(TableReader& reader, const nlohmann::json& node, std::string where, int index, Seen* seen);

    const nlohmann::json* Field(std::string_view field, bool required);
    template <TableField T>
    bool Convert(const nlohmann::json& value, std::string_view field, T& out, const FieldRules& rules);
    void FinishUnknown();

    TableReader& reader_;
    const nlohmann::json& node_;
    std::string where_;  // "products.json: entry 3 ("Apple")"
    int index_;
    Seen* seen_;  // values of unique fields across the entries of this list
    std::vector<std::string> known_;
    size_t firstError_;  // the reader's error count when this entry began
};

class TableReader {
public:
    // `source` names the file in errors (usually its file name).
    TableReader(std::string source, const nlohmann::json& document, ListOptions options = {});

    // The document as a list of objects; `read` once per entry, in order.
    void Entries(const std::function<void(TableEntry&)>& read);
    // The document as one object.
    void Record(const std::function<void(TableEntry&)>& read);

    bool Ok() const { return errors_.empty(); }
    const std::vector<std::string>& Errors() const { return errors_; }
    std::string ErrorText() const;  // one a line
    // Adds "<source>: <message>".
    void Error(std::string_view message);

private:
    friend class TableEntry;
    void ReadList(const nlohmann::json& list, const std::string& where, const ListOptions& options,
                  const std::function<void(TableEntry&)>& read);
    void ReadOne(const nlohmann::json& node, const std::string& where, int index, TableEntry::Seen* seen,
                 const std::function<void(TableEntry&)>& read);
    void Add(std::string line) { errors_.push_back(std::move(line)); }

    std::string source_;
    const nlohmann::json& document_;
    ListOptions options_;
    std::vector<std::string> errors_;
};

// Reads a file that is a list of objects into rows of T: `read(entry, row)` once per entry, each row
// starting value-initialised. Fails with every problem of the file, one a line.
template <class T, class Read>
Result<std::vector<T>> ReadTableFile(const std::filesystem::path& path, Read&& read,
                                     ListOptions options = {}) {
    auto document = ReadJsonFile(path);
    if (!document) return Result<std::vector<T>>::Failure(document.error());
    TableReader reader(path.filename().string(), document.value(), std::move(options));
    std::vector<T> rows;
    reader.Entries([&](TableEntry& entry) {
        T row{};
        read(entry, row);
        rows.push_back(std::move(row));
    });
    if (!reader.Ok()) return Result<std::vector<T>>::Failure(reader.ErrorText());
    return Result<std::vector<T>>::Success(std::move(rows));
}

}  // namespace engine
