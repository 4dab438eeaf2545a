/*
 * Writes single values as JSON text and reads them back from an nlohmann document with strict type
 * and range checks. Parse checks the nesting depth, then builds the document; callers step through
 * it with Member and Element and convert values with the ReadLeaf overloads. A Reader travels
 * along, holding the path to the current value and the first error. A failed read returns false
 * through Reader::Fail, which puts that path in front of the message. Each EnterKey or EnterIndex
 * therefore needs a matching Leave.
 */
#include "engine/json.hpp"

#include <charconv>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

#include "engine/format.hpp"
#include "engine/utf8.hpp"

namespace engine::json::detail {

namespace {

// Shortest round-trip digits; a whole value keeps ".0" so float fields still look like floats.
template <class Real>
void WriteReal(std::string& out, Real value) {
    // JSON has no notation for NaN or infinity, so 0.0 is written to keep the output valid.
    if (!std::isfinite(value)) {
        out += "0.0";
        return;
    }
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    const std::string_view text(buffer, static_cast<size_t>(result.ptr - buffer));
    out += text;
    // to_chars writes the float 1 as "1", which becomes "1.0". Text with a point or an exponent,
    // such as "1e+30", already reads as a real number.
    if (text.find_first_of(".e") == std::string_view::npos) out += ".0";
}

const char* TypeName(const nlohmann::json& node) {
    switch (node.type()) {
        case nlohmann::json::value_t::null:
            return "null";
        case nlohmann::json::value_t::object:
            return "object";
        case nlohmann::json::value_t::array:
            return "list";
        case nlohmann::json::value_t::string:
            return "string";
        case nlohmann::json::value_t::boolean:
            return "bool";
        // The three internal number kinds share one name, since a JSON author only sees a number.
        case nlohmann::json::value_t::number_integer:
        case nlohmann::json::value_t::number_unsigned:
        case nlohmann::json::value_t::number_float:
            return "number";
        default:
            return "other";
    }
}

bool WrongType(const nlohmann::json& node, std::string_view expected, Reader& reader) {
    std::string message = "expected ";
    message += expected;
    message += ", got ";
    message += TypeName(node);
    // Fail returns false, so a reader can report the mismatch and leave in one return statement.
    return reader.Fail(message);
}

// Converts any JSON number to Int if it fits without loss. On failure `out` keeps its old value.
template <class Int>
bool ReadInteger(const nlohmann::json& node, Int& out, std::string_view name, Reader& reader) {
    constexpr Int kMin = std::numeric_limits<Int>::min();
    constexpr Int kMax = std::numeric_limits<Int>::max();
    const auto outOfRange = [&] { return reader.Fail(std::string("number out of range for ") += name); };
    // Unsigned has to be asked for first: nlohmann also hands out a signed pointer for an unsigned
    // number, and a value above the int64 maximum would then appear negative.
    if (const auto* u = node.get_ptr<const nlohmann::json::number_unsigned_t*>()) {
        if (*u > static_cast<uint64_t>(kMax)) return outOfRange();
        out = static_cast<Int>(*u);
        return true;
    }
    if (const auto* s = node.get_ptr<const nlohmann::json::number_integer_t*>()) {
        if (*s < kMin || *s > kMax) return outOfRange();
        out = static_cast<Int>(*s);
        return true;
    }
    if (const auto* d = node.get_ptr<const nlohmann::json::number_float_t*>()) {
        if (!std::isfinite(*d)) return outOfRange();
        // 3.0 is accepted as the integer 3, while 3.5 is refused instead of being truncated.
        if (std::trunc(*d) != *d) return reader.Fail(std::string("fractional number for ") += name);
        // kMax + 1 is a power of two, exact as a double, unlike kMax itself for int64.
        const double upper = static_cast<double>(kMax / 2 + 1) * 2.0;
        if (*d < static_cast<double>(kMin) || *d >= upper) return outOfRange();
        out = static_cast<Int>(*d);
        return true;
    }
    return WrongType(node, name, reader);
}

// Reports nothing itself on a wrong type; the caller does, as it knows which type was wanted.
// Integers beyond 2^53 may be rounded to the nearest double.
bool NumberAsDouble(const nlohmann::json& node, double& out) {
    if (const auto* u = node.get_ptr<const nlohmann::json::number_unsigned_t*>()) {
        out = static_cast<double>(*u);
    } else if (const auto* s = node.get_ptr<const nlohmann::json::number_integer_t*>()) {
        out = static_cast<double>(*s);
    } else if (const auto* d = node.get_ptr<const nlohmann::json::number_float_t*>()) {
        out = *d;
    } else {
        return false;
    }
    return true;
}

// Rejects nesting past the limit before the parser builds anything, counting brackets outside strings.
bool DepthWithin(std::string_view text, int maxDepth) {
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (const char c : text) {
        if (inString) {
            // The character after a backslash is skipped, so an escaped quote does not end the
            // string and a bracket behind it is not counted.
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '{' || c == '[') {
            // With a limit of 2, "[[1]]" passes and a third open bracket fails at once.
            if (++depth > maxDepth) return false;
        } else if (c == '}' || c == ']') {
            // Unbalanced or mismatched brackets are not judged here; the parser rejects them
            // later.
            --depth;
        }
    }
    return true;
}

}  // namespace

void WriteLeaf(std::string& out, bool value) {
    out += value ? "true" : "false";
}
void WriteLeaf(std::string& out, int32_t value) {
    out += engine::ToText(value);
}
void WriteLeaf(std::string& out, int64_t value) {
    out += engine::ToText(value);
}
void WriteLeaf(std::string& out, float value) {
    WriteReal(out, value);
}
void WriteLeaf(std::string& out, double value) {
    WriteReal(out, value);
}

// Writes a quoted, escaped string that is valid UTF-8 even if the input is not.
void WriteLeaf(std::string& out, const std::string& value) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += '"';
    size_t pos = 0;
    while (pos < value.size()) {
        const auto c = static_cast<unsigned char>(value[pos]);
        if (c >= 0x80) {
            uint32_t codePoint = 0;
            const size_t length = DecodeUtf8(value, pos, codePoint);
            if (length == 0) {
                out += "\xEF\xBF\xBD";  // U+FFFD for a byte that is not UTF-8
                // Skips just the one bad byte, so a valid character right after it is still
                // recognised.
                ++pos;
            } else {
                out.append(value, pos, length);
                pos += length;
            }
            continue;
        }
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (c < 0x20) {
                    out += "\\u00";
                    out += kHex[c >> 4];
                    out += kHex[c & 0xF];
                } else {
                    out += static_cast<char>(c);
                }
        }
        ++pos;
    }
    out += '"';
}

void WriteKey(std::string& out, std::string_view key) {
    // Keys go through the string overload so that they are escaped like values. Commas between
    // members are up to the caller.
    WriteLeaf(out, std::string(key));
    out += ':';
}

void Reader::EnterKey(std::string_view key) {
    // Stores the path length before the addition, so Leave can cut back to it without parsing.
    // From "a", entering key "b" and index 2 gives "a.b[2]", and one Leave returns to "a.b", even
    // when a key contains a dot.
    marks_.push_back(path_.size());
    if (!path_.empty()) path_ += '.';
    path_ += key;
}

void Reader::EnterIndex(size_t index) {
    marks_.push_back(path_.size());
    path_ += '[';
    path_ += std::to_string(index);
    path_ += ']';
}

void Reader::Leave() {
    // A surplus Leave does nothing.
    if (marks_.empty()) return;
    path_.resize(marks_.back());
    marks_.pop_back();
}

bool Reader::Fail(std::string_view message) {
    // Only the first failure is recorded, with the path at that moment; later ones leave the text
    // alone. An error at the root is labelled "top level" because the path is empty there.
    if (error_.empty()) {
        error_ = path_.empty() ? std::string("top level") : path_;
        error_ += ": ";
        error_ += message;
    }
    return false;
}

bool IsNull(const nlohmann::json& node) {
    return node.is_null();
}

bool ReadLeaf(const nlohmann::json& node, bool& out, Reader& reader) {
    // No conversion from other types: 0, 1 and "true" are refused.
    if (!node.is_boolean()) return WrongType(node, "bool", reader);
    out = node.get_ref<const nlohmann::json::boolean_t&>();
    return true;
}

bool ReadLeaf(const nlohmann::json& node, int32_t& out, Reader& reader) {
    return ReadInteger(node, out, "int32", reader);
}

bool ReadLeaf(const nlohmann::json& node, int64_t& out, Reader& reader) {
    return ReadInteger(node, out, "int64", reader);
}

bool ReadLeaf(const nlohmann::json& node, float& out, Reader& reader) {
    double value = 0.0;
    if (!NumberAsDouble(node, value)) return WrongType(node, "float", reader);
    constexpr double kMax = std::numeric_limits<float>::max();
    // Past FLT_MAX by less than half a step still rounds to FLT_MAX, which is how FLT_MAX's own shortest
    // text (3.4028235e+38) reads back.
    constexpr double kRoundsToMax = 340282356779733661637539395458142568448.0;  // 2^128 - 2^103
    if (!std::isfinite(value) || std::fabs(value) >= kRoundsToMax)
        return reader.Fail("number out of range for float");
    // Values between FLT_MAX and that bound are set to FLT_MAX with their sign, because casting a
    // double outside float's range is undefined.
    out =
        std::fabs(value) > kMax ? static_cast<float>(std::copysign(kMax, value)) : static_cast<float>(value);
    return true;
}

bool ReadLeaf(const nlohmann::json& node, double& out, Reader& reader) {
    double value = 0.0;
    if (!NumberAsDouble(node, value)) return WrongType(node, "double", reader);
    if (!std::isfinite(value)) return reader.Fail("number out of range for double");
    out = value;
    return true;
}

bool ReadLeaf(const nlohmann::json& node, std::string& out, Reader& reader) {
    if (!node.is_string()) return WrongType(node, "string", reader);
    out = node.get_ref<const nlohmann::json::string_t&>();
    return true;
}

bool ExpectObject(const nlohmann::json& node, Reader& reader) {
    return node.is_object() || WrongType(node, "object", reader);
}

// Null means the key is absent; a key whose value is JSON null gives a pointer to that node, which
// IsNull recognises. The pointer refers into the document and is valid only as long as it lives.
const nlohmann::json* Member(const nlohmann::json& object, std::string_view key) {
    const auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

bool ExpectList(const nlohmann::json& node, Reader& reader, size_t& size) {
    if (!node.is_array()) return WrongType(node, "list", reader);
    size = node.size();
    // A list exactly at the limit passes. `size` is already set when a longer one fails.
    if (size > reader.GetLimits().maxListLength) {
        return reader.Fail("list has " + std::to_string(size) + " elements, more than the limit of " +
                           std::to_string(reader.GetLimits().maxListLength));
    }
    return true;
}

const nlohmann::json& Element(const nlohmann::json& list, size_t index) {
    // nlohmann does not check this index, so it must be below the size that ExpectList delivered.
    return list[index];
}

void DocumentDeleter::operator()(nlohmann::json* document) const {
    // Deletes where nlohmann::json is a complete type, which running its destructor requires.
    delete document;
}

// Returns null and fills `error` on failure; on success `error` is not touched.
Document Parse(std::string_view text, const Limits& limits, std::string& error) {
    if (!DepthWithin(text, limits.maxDepth)) {
        error = "nesting deeper than " + std::to_string(limits.maxDepth) + " levels";
        return nullptr;
    }
    try {
        // Document takes ownership at once. The parser reports bad input by throwing, and the
        // handler below turns that into a message, so such errors do not escape as exceptions.
        return Document(new nlohmann::json(nlohmann::json::parse(text.begin(), text.end())));
    } catch (const std::exception& e) {
        std::string_view what = e.what();
        // Drop nlohmann's "[json.exception.parse_error.101] " tag; the rest says where and why.
        if (const size_t tag = what.find("] "); what.starts_with("[json.exception.") && tag != what.npos)
            what.remove_prefix(tag + 2);
        error = "malformed JSON: ";
        error += what;
        return nullptr;
    }
}

}  // namespace engine::json::detail
