#pragma once
// Text building for everything the player reads: composite patterns ("{0}:{1:D2}"), number texts that read
// back exactly, saturating float->int conversions and a few string helpers. Texts are UTF-8.
#include <array>
#include <concepts>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// One argument of Format. Holds a view of text arguments, so it must not outlive the text it was made from.
class FormatArg {
public:
    enum class Kind { Signed, Unsigned, Float, Double, Bool, Text };

    FormatArg(bool value) : kind_(Kind::Bool), signed_(value ? 1 : 0) {}
    FormatArg(char value) : kind_(Kind::Text), char_(value), text_(&char_, 1) {}
    template <std::signed_integral I>
    requires(!std::same_as<I, char>) FormatArg(I value) : kind_(Kind::Signed), signed_(value) {}
    template <std::unsigned_integral U>
    requires(!std::same_as<U, bool> && !std::same_as<U, char>) FormatArg(U value)
        : kind_(Kind::Unsigned), unsigned_(value) {}
    FormatArg(float value) : kind_(Kind::Float), float_(value) {}
    FormatArg(double value) : kind_(Kind::Double), double_(value) {}
    FormatArg(std::string_view value) : kind_(Kind::Text), text_(value) {}
    FormatArg(const std::string& value) : kind_(Kind::Text), text_(value) {}
    // A null pointer formats as empty text rather than crashing.
    FormatArg(const char* value) : kind_(Kind::Text), text_(value != nullptr ? value : "") {}

    // The view of a char argument points into the object itself, so copies re-aim it.
    FormatArg(const FormatArg& other) { *this = other; }
    FormatArg& operator=(const FormatArg& other) {
        kind_ = other.kind_;
        signed_ = other.signed_;
        unsigned_ = other.unsigned_;
        float_ = other.float_;
        double_ = other.double_;
        char_ = other.char_;
        text_ = other.text_.data() == &other.char_ ? std::string_view(&char_, 1) : other.text_;
        return *this;
    }

    Kind GetKind() const { return kind_; }
    int64_t Signed() const { return signed_; }
    uint64_t Unsigned() const { return unsigned_; }
    float Float() const { return float_; }
    double Double() const { return double_; }
    bool Bool() const { return signed_ != 0; }
    std::string_view Text() const { return text_; }

private:
    Kind kind_;
    int64_t signed_ = 0;
    uint64_t unsigned_ = 0;
    float float_ = 0.0f;
    double double_ = 0.0;
    char char_ = 0;
    std::string_view text_;
};

// Fills a composite pattern. Placeholders: {index}, {index:code}, {index,width}, {index,width:code}; a
// positive width right-aligns, a negative one left-aligns (counted in code points). "{{" and "}}" are
// literal braces. Format codes (letter case ignored):
//   D, Dn  integers only: at least n digits, the sign before the zeros (-5 with D2 is "-05").
//   F, Fn  fixed with n decimals (default 2); floats round their exact binary value as printf does.
//   N, Nn  like F with "," between thousands.
// No code: integers in decimal, float/double as ToText, bool as True/False, text as is. NaN and the
// infinities print as ToText does whatever the code. Precision and width are capped (100 and 100000).
// A bad placeholder (unclosed or stray brace, index out of range, unknown code, a code that does not fit
// the argument) is left in the output as written and the call logs one warning; it never throws.
std::string FormatWith(std::string_view pattern, std::span<const FormatArg> args);

template <class... Args>
std::string Format(std::string_view pattern, const Args&... args) {
    const std::array<FormatArg, sizeof...(Args)> list{FormatArg(args)...};
    return FormatWith(pattern, list);
}

// A text made from a key (the values it shows) and made again only when the key changes: for readouts
// written every frame whose values change far less often, where formatting would be most of the frame.
template <class Key>
class KeyedText {
public:
    template <class Make>
    const std::string& Get(const Key& key, Make&& make) {
        if (!key_ || !(*key_ == key)) {
            text_ = make();
            key_ = key;
        }
        return text_;
    }

private:
    std::optional<Key> key_;
    std::string text_;
};

std::string ToText(int32_t value);
std::string ToText(int64_t value);
std::string ToText(uint32_t value);
std::string ToText(uint64_t value);
std::string ToText(bool value);  // "True" / "False"
// Shortest text that reads back as the same value. Fixed notation while the decimal exponent is in
// [-4, 15) ("10", "0.0001", "-0"), scientific outside it ("1E-05", "1.5E+20", at least two exponent
// digits). NaN, "Infinity" and "-Infinity" for the values that are not finite.
std::string ToText(float value);
std::string ToText(double value);

// float -> int32 that never invokes undefined behaviour: out of range saturates, NaN gives 0.
int32_t FloorToInt(float value);
int32_t CeilToInt(float value);
int32_t TruncToInt(float value);
int32_t RoundToInt(float value);  // halves go to the even neighbour: 2.5 -> 2, 3.5 -> 4, -2.5 -> -2

int32_t SaturatingAdd(int32_t a, int32_t b);
int32_t SaturatingSub(int32_t a, int32_t b);
int32_t SaturatingMul(int32_t a, int32_t b);

// Strips white space at both ends: ASCII space, tab, CR, LF, VT, FF and the Unicode spaces U+0085,
// U+00A0, U+1680, U+2000..U+200A, U+2028, U+2029, U+202F, U+205F, U+3000. Bytes that are not valid UTF-8
// are kept.
std::string Trim(std::string_view text);

// Replaces every occurrence of `from`, left to right, without overlaps. An empty `from` changes nothing.
std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to);

enum class SplitMode { KeepEmpty, SkipEmpty };

// Parts between separators; "a,,b" gives {"a", "", "b"} and "" gives {""} unless empty parts are
// skipped. An empty separator gives the whole text as one part.
std::vector<std::string> Split(std::string_view text, std::string_view separator,
                               SplitMode mode = SplitMode::KeepEmpty);
std::string Join(std::span<const std::string> parts, std::string_view separator);

}  // namespace engine
