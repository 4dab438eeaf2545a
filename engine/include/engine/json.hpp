#pragma once
// Saved records to and from JSON text. A record is a plain struct whose fields are listed once with
// CS_RECORD right after it, in the struct's own namespace (lookup finds the list through the type):
//
//     struct Product {
//         std::string name;
//         int32_t price = 0;
//     };
//     CS_RECORD(Product, name, price)
//
// The JSON keys are the field names in the listed order. Field types: bool, int32_t, int64_t, float,
// double, std::string, other records and std::vector of any of these (nested as deep as needed).
//
// Writing (ToText) is compact, with no spaces:
//   - integers as integers; booleans true/false;
//   - float and double in their shortest round-trip text, so 42.7f writes 42.7 (never 42.70000076293945);
//     a whole value keeps a ".0" (10.0f writes 10.0), large and tiny ones use an exponent (1e+20);
//     NaN and the infinities, which JSON cannot hold, write 0.0;
//   - strings escaped as JSON with UTF-8 kept byte for byte; bytes that are not valid UTF-8 become U+FFFD
//     so the text always reads back.
// Reading (FromText) never throws and fails with an error naming the key path
// ("products[2].price: number out of range for int32") on malformed text, a top level that is not an
// object, a value of the wrong type (a string or a fraction for an int, an object for a list), a number that
// does not fit its field (int32 from 3000000000, float from 1e60), nesting past Limits::maxDepth or a list
// past Limits::maxListLength. Missing keys and null keep the field's default, unknown keys are ignored,
// whole numbers written as 10.0 read into integer fields, and a null list element reads as a default
// element.
//
// A field of type Flat<Inner> (Inner a record) writes and reads Inner's fields in its place, with no key
// and no braces of its own, so a group of fields can be one struct while the stored text stays flat:
//
//     struct Outer {
//         int32_t day = 0;
//         json::Flat<Product> product;  // {"day":1,"name":"..","price":3}
//     };
//     CS_RECORD(Outer, day, product)
#include <cstdint>
#include <exception>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/result.hpp"

// ---- the field list ----
// CS_RECORD(Type, a, b, c) defines a visitor over the named fields. The step macro re-expands itself
// once per field; the expansion depth below allows 256 fields.
#define CS_RECORD_PARENS ()
#define CS_RECORD_EXPAND(...) \
    CS_RECORD_EXPAND4(CS_RECORD_EXPAND4(CS_RECORD_EXPAND4(CS_RECORD_EXPAND4(__VA_ARGS__))))
#define CS_RECORD_EXPAND4(...) \
    CS_RECORD_EXPAND3(CS_RECORD_EXPAND3(CS_RECORD_EXPAND3(CS_RECORD_EXPAND3(__VA_ARGS__))))
#define CS_RECORD_EXPAND3(...) \
    CS_RECORD_EXPAND2(CS_RECORD_EXPAND2(CS_RECORD_EXPAND2(CS_RECORD_EXPAND2(__VA_ARGS__))))
#define CS_RECORD_EXPAND2(...) \
    CS_RECORD_EXPAND1(CS_RECORD_EXPAND1(CS_RECORD_EXPAND1(CS_RECORD_EXPAND1(__VA_ARGS__))))
#define CS_RECORD_EXPAND1(...) __VA_ARGS__
#define CS_RECORD_EACH(...) __VA_OPT__(CS_RECORD_EXPAND(CS_RECORD_STEP(__VA_ARGS__)))
#define CS_RECORD_STEP(field, ...) \
    visit(#field, record.field);   \
    __VA_OPT__(CS_RECORD_AGAIN CS_RECORD_PARENS(__VA_ARGS__))
#define CS_RECORD_AGAIN() CS_RECORD_STEP

#define CS_RECORD(Type, ...)                                   \
    template <class CsSelf, class CsVisit>                     \
    requires std::is_same_v<std::remove_const_t<CsSelf>, Type> \
    void CsRecordFields(CsSelf& record, CsVisit&& visit) {     \
        (void)record;                                          \
        (void)visit;                                           \
        CS_RECORD_EACH(__VA_ARGS__)                            \
    }

namespace engine::json {

template <class Inner>
struct Flat : Inner {
    using Type = Inner;
    Flat() = default;
    Flat(const Inner& inner) : Inner(inner) {}  // NOLINT: a plain Inner converts on purpose
    Inner& Get() { return *this; }
    const Inner& Get() const { return *this; }
};

struct Limits {
    size_t maxListLength = 100000;  // elements in any one list
    int maxDepth = 32;              // nested objects and lists, the top-level object counting as 1
};

namespace detail {

struct AnyField {
    template <class F>
    void operator()(const char*, F&) const {}
};

template <class T>
concept Record = requires(T& record) {
    CsRecordFields(record, AnyField{});
};

template <class T>
struct IsFlat : std::false_type {};
template <class T>
struct IsFlat<Flat<T>> : std::true_type {};

// Visits a record's fields in order, with the fields of a Flat field in its place.
template <class R, class V>
void ForEachField(R& record, V& visit) {
    CsRecordFields(record, [&](const char* name, auto& field) {
        using F = std::remove_cvref_t<decltype(field)>;
        if constexpr (IsFlat<F>::value)
            ForEachField(field.Get(), visit);
        else
            visit(name, field);
    });
}

template <class T>
struct IsVector : std::false_type {};
template <class T, class A>
struct IsVector<std::vector<T, A>> : std::true_type {};

template <class T>
inline constexpr bool kIsLeaf =
    std::is_same_v<T, bool> || std::is_same_v<T, int32_t> || std::is_same_v<T, int64_t> ||
    std::is_same_v<T, float> || std::is_same_v<T, double> || std::is_same_v<T, std::string>;

template <class T>
inline constexpr bool kUnsupported = false;

// Writing leaves.
void WriteLeaf(std::string& out, bool value);
void WriteLeaf(std::string& out, int32_t value);
void WriteLeaf(std::string& out, int64_t value);
void WriteLeaf(std::string& out, float value);
void WriteLeaf(std::string& out, double value);
void WriteLeaf(std::string& out, const std::string& value);
void WriteKey(std::string& out, std::string_view key);

template <class T>
void Write(std::string& out, const T& value) {
    if constexpr (kIsLeaf<T>) {
        WriteLeaf(out, value);
    } else if constexpr (IsVector<T>::value) {
        out += '[';
        bool first = true;
        for (const auto& element : value) {
            if (!first) out += ',';
            first = false;
            // vector<bool> hands out proxies; the cast makes them plain values.
            Write<typename T::value_type>(out, static_cast<const typename T::value_type&>(element));
        }
        out += ']';
    } else if constexpr (Record<T>) {
        out += '{';
        bool first = true;
        auto writeField = [&](const char* name, const auto& field) {
            if (!first) out += ',';
            first = false;
            WriteKey(out, name);
            Write(out, field);
        };
        ForEachField(value, writeField);
        out += '}';
    } else {
        static_assert(kUnsupported<T>, "field type not supported by engine::json (see json.hpp)");
    }
}

// Tracks where reading is, so an error can name the key path.
class Reader {
public:
    explicit Reader(const Limits& limits) : limits_(limits) {}
    const Limits& GetLimits() const { return limits_; }
    void EnterKey(std::string_view key);
    void EnterIndex(size_t index);
    void Leave();
    // Records "<path>: <message>" (the first failure wins) and returns false.
    bool Fail(std::string_view message);
    const std::string& Error() const { return error_; }

private:
    Limits limits_;
    std::string path_;
    std::vector<size_t> marks_;
    std::string error_;
};

bool IsNull(const nlohmann::json& node);
bool ReadLeaf(const nlohmann::json& node, bool& out, Reader& reader);
bool ReadLeaf(const nlohmann::json& node, int32_t& out, Reader& reader);
bool ReadLeaf(const nlohmann::json& node, int64_t& out, Reader& reader);
bool ReadLeaf(const nlohmann::json& node, float& out, Reader& reader);
bool ReadLeaf(const nlohmann::json& node, double& out, Reader& reader);
bool ReadLeaf(const nlohmann::json& node, std::string& out, Reader& reader);
bool ExpectObject(const nlohmann::json& node, Reader& reader);
const nlohmann::json* Member(const nlohmann::json& object, std::string_view key);
// Checks the node is a list within the length limit and gives its size.
bool ExpectList(const nlohmann::json& node, Reader& reader, size_t& size);
const nlohmann::json& Element(const nlohmann::json& list, size_t index);

struct DocumentDeleter {
    void operator()(nlohmann::json* document) const;
};
using Document = std::unique_ptr<nlohmann::json, DocumentDeleter>;
// Null with `error` set when the text is malformed or nests too deep.
Document Parse(std::string_view text, const Limits& limits, std::string& error);

template <class T>
bool Read(const nlohmann::json& node, T& out, Reader& reader) {
    if constexpr (kIsLeaf<T>) {
        return ReadLeaf(node, out, reader);
    } else if constexpr (IsVector<T>::value) {
        size_t size = 0;
        if (!ExpectList(node, reader, size)) return false;
        T list;
        list.reserve(size);
        for (size_t i = 0; i < size; ++i) {
            typename T::value_type element{};
            const nlohmann::json& item = Element(node, i);
            if (!IsNull(item)) {
                reader.EnterIndex(i);
                const bool ok = Read(item, element, reader);
                reader.Leave();
                if (!ok) return false;
            }
            list.push_back(std::move(element));
        }
        out = std::move(list);
        return true;
    } else if constexpr (Record<T>) {
        if (!ExpectObject(node, reader)) return false;
        bool ok = true;
        auto readField = [&](const char* name, auto& field) {
            if (!ok) return;
            const nlohmann::json* child = Member(node, name);
            if (child == nullptr || IsNull(*child)) return;
            reader.EnterKey(name);
            ok = Read(*child, field, reader);
            reader.Leave();
        };
        ForEachField(out, readField);
        return ok;
    } else {
        static_assert(kUnsupported<T>, "field type not supported by engine::json (see json.hpp)");
        return false;
    }
}

}  // namespace detail

template <class T>
std::string ToText(const T& record) {
    static_assert(detail::Record<T>, "json::ToText takes a record declared with CS_RECORD");
    std::string out;
    detail::Write(out, record);
    return out;
}

template <class T>
Result<T> FromText(std::string_view text, const Limits& limits = {}) {
    static_assert(detail::Record<T>, "json::FromText reads a record declared with CS_RECORD");
    try {
        std::string error;
        const detail::Document document = detail::Parse(text, limits, error);
        if (!document) return Result<T>::Failure(std::move(error));
        detail::Reader reader(limits);
        T record{};
        if (!detail::Read(*document, record, reader)) return Result<T>::Failure(reader.Error());
        return Result<T>::Success(std::move(record));
    } catch (const std::exception& e) {  // out of memory on absurd input, say
        return Result<T>::Failure(std::string("cannot read JSON: ") + e.what());
    }
}

}  // namespace engine::json
