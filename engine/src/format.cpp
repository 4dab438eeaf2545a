/*
 * Turns numbers, flags and text into display strings, and fills patterns such as "{0,-8:F1}" from
 * a list of arguments. FormatWith walks the pattern once: ParsePlaceholder splits each brace body,
 * ApplyCode renders the chosen argument, and Pad aligns the result. A placeholder that fails any
 * of these steps stays in the output as written, and the first one is logged. The ToText overloads
 * share the digit helpers with ApplyCode, so plain and formatted output agree. The rest is
 * independent helpers: float to int32 conversion and int32 arithmetic that saturate instead of
 * overflowing, and trimming, replacing, splitting and joining of UTF-8 text.
 */
#include "engine/format.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>

#include "engine/log.hpp"
#include "engine/number_text.hpp"
#include "engine/utf8.hpp"

namespace engine {

namespace {

// Both limits bound how much text one placeholder can ask for: "F100" is accepted, "F101" makes
// the placeholder bad.
constexpr int kMaxPrecision = 100;
constexpr int kMaxWidth = 100000;

// Magnitude of a signed value without overflowing on INT64_MIN.
uint64_t Magnitude(int64_t value) {
    // Unsigned subtraction wraps modulo 2^64, so INT64_MIN gives 2^63, which has no positive int64
    // counterpart.
    return value < 0 ? uint64_t{0} - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
}

std::string Decimal(uint64_t value) {
    // The largest uint64 has 20 digits, so to_chars cannot run out of room and its error code
    // needs no check. It writes no terminator, hence the end pointer below.
    char buffer[24];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

// Returns nullopt for a finite value, which tells the caller to go on and produce digits.
std::optional<std::string> NonFiniteText(double value) {
    if (std::isnan(value)) return std::string("NaN");
    if (std::isinf(value)) return std::string(value < 0 ? "-Infinity" : "Infinity");
    return std::nullopt;
}

// Shortest round-trip digits from to_chars' scientific form, laid out the way the game shows numbers.
template <class Real>
std::string ShortestText(Real value) {
    // Must come first: the parsing below relies on an 'e' being present, and the names of
    // non-finite values have none.
    if (auto named = NonFiniteText(static_cast<double>(value))) return *named;
    char buffer[64];
    // The value is still a Real here, so a float gets the shortest digits that identify it among
    // floats: 0.1f gives 0.1, not the longer digits of its double value.
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    std::string_view text(buffer, static_cast<size_t>(result.ptr - buffer));

    const bool negative = text.front() == '-';
    if (negative) text.remove_prefix(1);
    const size_t ePos = text.find('e');
    // Digits without the point, so 1.25e+01 becomes "125" with exponent 1, and the layout below
    // only has to place the point again.
    std::string digits;
    for (char c : text.substr(0, ePos))
        if (c != '.') digits += c;
    int exponent = 0;
    std::string_view expText = text.substr(ePos + 1);
    // from_chars accepts a leading '-' but not a '+'.
    if (expText.front() == '+') expText.remove_prefix(1);
    std::from_chars(expText.data(), expText.data() + expText.size(), exponent);

    std::string out = negative ? "-" : "";
    const int count = static_cast<int>(digits.size());
    // Plain notation covers exponents -4 to 14. So 0.0001 is written out, while 0.00001 becomes
    // 1E-05 and 10^15 becomes 1E+15.
    if (exponent > -5 && exponent < 15) {
        if (exponent < 0) {
            out += "0.";
            // For 0.00125 the exponent is -3, so two zeros go between the point and the digits
            // "125".
            out.append(static_cast<size_t>(-exponent - 1), '0');
            out += digits;
        } else if (count <= exponent + 1) {
            // All digits lie before the point. 1200 has digits "12" and exponent 3, so 3 + 1 - 2 =
            // 2 zeros follow.
            out += digits;
            out.append(static_cast<size_t>(exponent + 1 - count), '0');
        } else {
            // The point falls inside the digits: "125" with exponent 1 splits after two of them
            // into 12.5.
            out.append(digits, 0, static_cast<size_t>(exponent + 1));
            out += '.';
            out.append(digits, static_cast<size_t>(exponent + 1));
        }
        return out;
    }
    out += digits[0];
    if (count > 1) {
        out += '.';
        out.append(digits, 1);
    }
    out += exponent < 0 ? "E-" : "E+";
    const int absExponent = exponent < 0 ? -exponent : exponent;
    // The exponent has at least two digits, as in E+20 or E-05.
    if (absExponent < 10) out += '0';
    out += std::to_string(absExponent);
    return out;
}

// printf rounding of the exact binary value; a float widens to double without loss.
std::string FixedText(double value, int decimals) {
    if (auto named = NonFiniteText(value)) return *named;
    // The first call only measures. The second writes the text plus its terminator, which lands on
    // the string's own closing null, hence size() + 1.
    int size = std::snprintf(nullptr, 0, "%.*f", decimals, value);
    std::string out(static_cast<size_t>(size), '\0');
    std::snprintf(out.data(), out.size() + 1, "%.*f", decimals, value);
    return out;
}

// Puts "," between thousands of the integer part of a plain decimal text.
std::string GroupThousands(std::string_view text) {
    // The sign is kept out of the count so that no comma can follow it directly. "-1234567.50" has
    // seven integer digits, so commas go in before the second and the fifth, giving
    // "-1,234,567.50".
    size_t start = (!text.empty() && text.front() == '-') ? 1 : 0;
    size_t end = text.find('.');
    if (end == std::string_view::npos) end = text.size();
    std::string out(text.substr(0, start));
    const size_t digits = end - start;
    for (size_t i = 0; i < digits; ++i) {
        if (i > 0 && (digits - i) % 3 == 0) out += ',';
        out += text[start + i];
    }
    out += text.substr(end);
    return out;
}

// An index, width or precision: at most nine plain digits, no sign.
bool PlaceholderNumber(std::string_view text, int limit, int& out) {
    // Nine digits always fit an int. The cap counts characters, so a longer run of digits is
    // refused even if leading zeros keep its value small. On failure `out` is left as it was.
    if (text.size() > 9) return false;
    const std::optional<int> value = ParseNumber<int>(text, 0, limit, {.negative = false});
    if (value) out = *value;
    return value.has_value();
}

bool IsInteger(const FormatArg& arg) {
    return arg.GetKind() == FormatArg::Kind::Signed || arg.GetKind() == FormatArg::Kind::Unsigned;
}

bool IsNegative(const FormatArg& arg) {
    return arg.GetKind() == FormatArg::Kind::Signed && arg.Signed() < 0;
}

// Call only when IsInteger holds: any kind other than Signed is read as unsigned.
uint64_t IntegerMagnitude(const FormatArg& arg) {
    return arg.GetKind() == FormatArg::Kind::Signed ? Magnitude(arg.Signed()) : arg.Unsigned();
}

// Call only for the two real kinds: anything that is not Float is read as a double.
double RealValue(const FormatArg& arg) {
    return arg.GetKind() == FormatArg::Kind::Float ? static_cast<double>(arg.Float()) : arg.Double();
}

std::string PlainText(const FormatArg& arg) {
    switch (arg.GetKind()) {
        case FormatArg::Kind::Signed:
            return ToText(arg.Signed());
        case FormatArg::Kind::Unsigned:
            return ToText(arg.Unsigned());
        case FormatArg::Kind::Float:
            return ToText(arg.Float());
        case FormatArg::Kind::Double:
            return ToText(arg.Double());
        case FormatArg::Kind::Bool:
            return ToText(arg.Bool());
        case FormatArg::Kind::Text:
            return std::string(arg.Text());
    }
    // Reached only if the kind is none of the listed values.
    return {};
}

// Fixed text of an integer, exact for all of int64/uint64 (no detour through double).
std::string IntegerFixed(const FormatArg& arg, int decimals) {
    // The sign is written apart from the magnitude, so INT64_MIN works like any other negative
    // number.
    std::string out = IsNegative(arg) ? "-" : "";
    out += Decimal(IntegerMagnitude(arg));
    // With zero decimals there is no point either: 5 with "F0" is "5".
    if (decimals > 0) {
        out += '.';
        out.append(static_cast<size_t>(decimals), '0');
    }
    return out;
}

// Empty when the code is unknown or does not fit the argument.
std::optional<std::string> ApplyCode(const FormatArg& arg, std::string_view code) {
    if (code.empty()) return PlainText(arg);
    const char letter = static_cast<char>(code.front() & ~0x20);  // upper case for ASCII letters
    // -1 stands for "no precision given". D then pads nothing, while F and N fall back to two
    // decimals.
    int precision = -1;
    if (code.size() > 1 && !PlaceholderNumber(code.substr(1), kMaxPrecision, precision)) return std::nullopt;
    const bool real = arg.GetKind() == FormatArg::Kind::Float || arg.GetKind() == FormatArg::Kind::Double;
    if (real) {
        // Handled before the switch, so GroupThousands only ever receives decimal text.
        if (auto named = NonFiniteText(RealValue(arg))) return named;
    }
    switch (letter) {
        case 'D': {
            if (!IsInteger(arg)) return std::nullopt;
            std::string digits = Decimal(IntegerMagnitude(arg));
            std::string out = IsNegative(arg) ? "-" : "";
            // Precision is a minimum number of digits and the sign does not count: -7 with "D3"
            // becomes "-007". Longer numbers are never cut.
            if (precision > static_cast<int>(digits.size()))
                out.append(static_cast<size_t>(precision) - digits.size(), '0');
            return out + digits;
        }
        case 'F':
        case 'N': {
            const int decimals = precision < 0 ? 2 : precision;
            std::string out;
            if (IsInteger(arg))
                out = IntegerFixed(arg, decimals);
            else if (real)
                out = FixedText(RealValue(arg), decimals);
            else
                return std::nullopt;
            // N is F plus grouping: 1234567 with "N" becomes "1,234,567.00".
            return letter == 'N' ? GroupThousands(out) : out;
        }
        default:
            return std::nullopt;
    }
}

// The parsed parts of one placeholder. `code` is a view into the pattern, so the pattern must
// outlive it.
struct Placeholder {
    int index = 0;
    int width = 0;  // negative: left-aligned
    std::string_view code;
};

// Parses the text between the braces: index[,width][:code], spaces allowed after index and width.
std::optional<Placeholder> ParsePlaceholder(std::string_view body) {
    // For "0,-8:F1" this yields index 0, width -8 and code "F1". Whether the index has an argument
    // is left to FormatWith, and whether the code is valid to ApplyCode.
    Placeholder result;
    size_t pos = 0;
    while (pos < body.size() && body[pos] >= '0' && body[pos] <= '9') ++pos;
    if (!PlaceholderNumber(body.substr(0, pos), std::numeric_limits<int>::max(), result.index))
        return std::nullopt;
    while (pos < body.size() && body[pos] == ' ') ++pos;
    if (pos < body.size() && body[pos] == ',') {
        ++pos;
        while (pos < body.size() && body[pos] == ' ') ++pos;
        // The sign is taken off by hand because PlaceholderNumber accepts none. The width limit
        // therefore applies equally to both alignments.
        bool left = false;
        if (pos < body.size() && body[pos] == '-') {
            left = true;
            ++pos;
        }
        const size_t start = pos;
        while (pos < body.size() && body[pos] >= '0' && body[pos] <= '9') ++pos;
        if (!PlaceholderNumber(body.substr(start, pos - start), kMaxWidth, result.width)) return std::nullopt;
        if (left) result.width = -result.width;
        while (pos < body.size() && body[pos] == ' ') ++pos;
    }
    // Whatever is left must start with a colon. Everything after it, spaces included, belongs to
    // the code; "{0:}" gives an empty code, which means plain text.
    if (pos < body.size()) {
        if (body[pos] != ':') return std::nullopt;
        result.code = body.substr(pos + 1);
    }
    return result;
}

// Padding is measured with CountUtf8Starts instead of size(), so a multi-byte character does not
// use up several columns. Text that already fills the width is added whole, and width 0 adds no
// spaces.
void Pad(std::string& out, const std::string& text, int width) {
    const size_t target = static_cast<size_t>(width < 0 ? -width : width);
    const size_t length = CountUtf8Starts(text);
    const size_t padding = length < target ? target - length : 0;
    if (width > 0) out.append(padding, ' ');
    out += text;
    if (width < 0) out.append(padding, ' ');
}

}  // namespace

// Does not fail on a bad pattern: the caller gets a string with the faulty pieces still visible in
// it.
std::string FormatWith(std::string_view pattern, std::span<const FormatArg> args) {
    std::string out;
    out.reserve(pattern.size() + 16 * args.size());
    // Empty means nothing bad so far. This works because `bad` is only called with at least one
    // character.
    std::string_view firstBad;
    auto bad = [&](std::string_view text) {
        if (firstBad.empty()) firstBad = text;
        out += text;
    };

    size_t pos = 0;
    while (pos < pattern.size()) {
        const char c = pattern[pos];
        if (c == '}') {
            // "}}" stands for a literal '}'; a single one outside a placeholder counts as bad.
            if (pos + 1 < pattern.size() && pattern[pos + 1] == '}') {
                out += '}';
                pos += 2;
            } else {
                bad(pattern.substr(pos, 1));
                ++pos;
            }
            continue;
        }
        if (c != '{') {
            out += c;
            ++pos;
            continue;
        }
        if (pos + 1 < pattern.size() && pattern[pos + 1] == '{') {
            out += '{';
            pos += 2;
            continue;
        }
        // The search stops at either brace, so a placeholder can never contain another one.
        const size_t close = pattern.find_first_of("{}", pos + 1);
        if (close == std::string_view::npos) {  // unclosed: the rest stays as written
            bad(pattern.substr(pos));
            break;
        }
        if (pattern[close] == '{') {  // a stray '{'; what follows may still be a good placeholder
            // In "{a {0}" the piece "{a " is copied as written and scanning resumes at the second
            // brace, so {0} is still filled in.
            bad(pattern.substr(pos, close - pos));
            pos = close;
            continue;
        }
        const std::string_view whole = pattern.substr(pos, close + 1 - pos);
        // Moves past the placeholder before any check, so each `continue` below makes progress.
        pos = close + 1;
        const auto placeholder = ParsePlaceholder(whole.substr(1, whole.size() - 2));
        if (!placeholder || placeholder->index >= static_cast<int>(args.size())) {
            bad(whole);
            continue;
        }
        const auto text = ApplyCode(args[static_cast<size_t>(placeholder->index)], placeholder->code);
        if (!text) {
            bad(whole);
            continue;
        }
        Pad(out, *text, placeholder->width);
    }

    // One warning per call, quoting the first bad piece and the whole pattern, however many pieces
    // were bad.
    if (!firstBad.empty()) {
        std::string message = "Format: bad placeholder \"";
        message += firstBad;
        message += "\" in \"";
        message += pattern;
        message += "\"";
        Log::Warning(message);
    }
    return out;
}

std::string ToText(int32_t value) {
    return ToText(static_cast<int64_t>(value));
}

std::string ToText(int64_t value) {
    std::string out = value < 0 ? "-" : "";
    return out + Decimal(Magnitude(value));
}

std::string ToText(uint32_t value) {
    return Decimal(value);
}
std::string ToText(uint64_t value) {
    return Decimal(value);
}
std::string ToText(bool value) {
    return value ? "True" : "False";
}
std::string ToText(float value) {
    return ShortestText(value);
}
std::string ToText(double value) {
    return ShortestText(value);
}

namespace {

// Saturates an already integral double into int32.
int32_t Saturate(double whole) {
    // Converting NaN or an out-of-range double to an integer is undefined behaviour, so these
    // cases are settled before the cast. Both int32 limits are exact as doubles.
    if (std::isnan(whole)) return 0;
    if (whole >= 2147483647.0) return std::numeric_limits<int32_t>::max();
    if (whole <= -2147483648.0) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(whole);
}

}  // namespace

int32_t FloorToInt(float value) {
    return Saturate(std::floor(static_cast<double>(value)));
}
int32_t CeilToInt(float value) {
    return Saturate(std::ceil(static_cast<double>(value)));
}
int32_t TruncToInt(float value) {
    return Saturate(std::trunc(static_cast<double>(value)));
}

int32_t RoundToInt(float value) {
    // Done by hand so the result does not depend on the current floating point rounding mode; every step
    // is exact for a float widened to double.
    const double x = static_cast<double>(value);
    if (std::isnan(x)) return 0;
    double whole = std::floor(x);
    // For an infinity this is NaN, both comparisons below are false, and `whole` stays infinite
    // for Saturate to clamp.
    const double fraction = x - whole;
    // Ties go to the even neighbour: 2.5 gives 2, 3.5 gives 4, and -2.5 has floor -3, which is
    // odd, so it gives -2.
    if (fraction > 0.5 || (fraction == 0.5 && std::fmod(whole, 2.0) != 0.0)) whole += 1.0;
    return Saturate(whole);
}

namespace {

int32_t Clamp32(int64_t value) {
    if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (value < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

}  // namespace

int32_t SaturatingAdd(int32_t a, int32_t b) {
    // The sum is formed in 64 bits, where two int32 values cannot overflow, and clamped
    // afterwards. The same holds for the difference and for the product, whose magnitude is at
    // most 2^62.
    return Clamp32(int64_t{a} + b);
}
int32_t SaturatingSub(int32_t a, int32_t b) {
    return Clamp32(int64_t{a} - b);
}
int32_t SaturatingMul(int32_t a, int32_t b) {
    return Clamp32(int64_t{a} * b);
}

namespace {

// Takes a code point, not a byte, so Trim must decode first. The run 0x2000 to 0x200A is covered
// by the default branch.
bool IsSpace(uint32_t cp) {
    switch (cp) {
        case 0x09:
        case 0x0A:
        case 0x0B:
        case 0x0C:
        case 0x0D:
        case 0x20:
        case 0x85:
        case 0xA0:
        case 0x1680:
        case 0x2028:
        case 0x2029:
        case 0x202F:
        case 0x205F:
        case 0x3000:
            return true;
        default:
            return cp >= 0x2000 && cp <= 0x200A;
    }
}

}  // namespace

std::string Trim(std::string_view text) {
    size_t begin = 0;
    uint32_t cp = 0;
    while (begin < text.size()) {
        const size_t length = DecodeUtf8(text, begin, cp);
        // A length of 0 means the bytes did not decode; they count as content and end the
        // trimming.
        if (length == 0 || !IsSpace(cp)) break;
        begin += length;
    }
    size_t end = text.size();
    while (end > begin) {
        // Finds the start of the last character by stepping back over continuation bytes, to a
        // span of at most four bytes. U+3000 is E3 80 80, so `start` ends up three bytes before
        // `end`.
        size_t start = end - 1;
        while (start > begin && end - start < 4 &&
               IsUtf8Continuation(static_cast<unsigned char>(text[start])))
            --start;
        const size_t length = DecodeUtf8(text, start, cp);
        // The decoded character must fill the span exactly, otherwise the tail is malformed and is
        // kept.
        if (length != end - start || !IsSpace(cp)) break;
        end = start;
    }
    return std::string(text.substr(begin, end - begin));
}

std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to) {
    // An empty search text would match at every position without moving `pos`, so the text is
    // returned unchanged.
    if (from.empty()) return std::string(text);
    std::string out;
    out.reserve(text.size());
    size_t pos = 0;
    while (true) {
        const size_t found = text.find(from, pos);
        if (found == std::string_view::npos) break;
        out += text.substr(pos, found - pos);
        out += to;
        // Continues after the match in the source, so inserted text is never searched again:
        // replacing "aa" with "a" in "aaa" gives "aa".
        pos = found + from.size();
    }
    out += text.substr(pos);
    return out;
}

std::vector<std::string> Split(std::string_view text, std::string_view separator, SplitMode mode) {
    std::vector<std::string> parts;
    auto add = [&](std::string_view part) {
        // With KeepEmpty "a,,b" gives three parts, the middle one empty; otherwise it gives two.
        if (mode == SplitMode::KeepEmpty || !part.empty()) parts.emplace_back(part);
    };
    // Without a separator the whole text is one part, still subject to the mode.
    if (separator.empty()) {
        add(text);
        return parts;
    }
    size_t pos = 0;
    while (true) {
        const size_t found = text.find(separator, pos);
        if (found == std::string_view::npos) break;
        add(text.substr(pos, found - pos));
        pos = found + separator.size();
    }
    // The piece after the last separator is always offered, so empty text under KeepEmpty yields
    // one empty part.
    add(text.substr(pos));
    return parts;
}

std::string Join(std::span<const std::string> parts, std::string_view separator) {
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i) {
        // The separator goes only between parts; no parts give an empty string.
        if (i > 0) out += separator;
        out += parts[i];
    }
    return out;
}

}  // namespace engine
