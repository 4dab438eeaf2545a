#pragma once
// The one reader of number texts: the whole text is the number, nothing before or after it (no '+', no
// spaces, no "0x"), and a floating value must be finite. What a caller adds is a parameter: whether a '-'
// may lead, the floating form (general takes an exponent, fixed does not) and a range.
#include <charconv>
#include <cmath>
#include <concepts>
#include <optional>
#include <string_view>
#include <system_error>

namespace engine {

struct NumberRule {
    bool negative = true;                                 // a leading '-' is taken
    std::chars_format form = std::chars_format::general;  // floating point only
};

// The number the whole text spells; none when it breaks the rule or does not fit T.
template <class T>
requires std::integral<T> || std::floating_point<T> std::optional<T> ParseNumber(std::string_view text,
                                                                                 NumberRule rule = {}) {
    if (!rule.negative && !text.empty() && text.front() == '-') return std::nullopt;
    const char* end = text.data() + text.size();
    T value{};
    std::from_chars_result result{};
    if constexpr (std::floating_point<T>)
        result = std::from_chars(text.data(), end, value, rule.form);
    else
        result = std::from_chars(text.data(), end, value);
    if (result.ec != std::errc() || result.ptr != end) return std::nullopt;
    if constexpr (std::floating_point<T>) {
        if (!std::isfinite(value)) return std::nullopt;
    }
    return value;
}

// The same, and within [min, max].
template <class T>
requires std::integral<T> || std::floating_point<T> std::optional<T> ParseNumber(std::string_view text, T min,
                                                                                 T max,
                                                                                 NumberRule rule = {}) {
    std::optional<T> value = ParseNumber<T>(text, rule);
    if (!value || *value < min || *value > max) return std::nullopt;
    return value;
}

}  // namespace engine
