#pragma once
// The one reader of UTF-8 bytes. Callers differ in what they accept, so the rule is a parameter:
// `WellFormed` takes only real UTF-8 (no overlong form, surrogate, code point past U+10FFFF or cut
// sequence); `Shape` takes any lead byte followed by its continuation bytes, whatever they spell, which is
// how text layout and the text field step over what was typed.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace engine {

enum class Utf8Rule { WellFormed, Shape };

constexpr bool IsUtf8Continuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

// Length of the sequence at `pos` (1..4) with its code point; 0 when the bytes there break `rule` or `pos`
// is past the end. Inline: text layout steps through every character of every label with it (a played day
// measured 4% slower with a call per character).
inline size_t DecodeUtf8(std::string_view text, size_t pos, uint32_t& codePoint,
                         Utf8Rule rule = Utf8Rule::WellFormed) {
    if (pos >= text.size()) return 0;
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[pos + i]); };
    const unsigned char lead = byte(0);
    size_t length = 0;
    if (lead < 0x80) {
        codePoint = lead;
        return 1;
    }
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        codePoint = lead & 0x1Fu;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        codePoint = lead & 0x0Fu;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        codePoint = lead & 0x07u;
    } else {
        return 0;
    }
    if (pos + length > text.size()) return 0;
    for (size_t i = 1; i < length; ++i) {
        if (!IsUtf8Continuation(byte(i))) return 0;
        codePoint = (codePoint << 6) | (byte(i) & 0x3Fu);
    }
    if (rule == Utf8Rule::Shape) return length;
    constexpr uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (codePoint < kSmallest[length] || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
        return 0;
    return length;
}

// True when the whole text is well-formed UTF-8.
bool IsUtf8(std::string_view text);

// Bytes that start a character (every byte that is no continuation byte), however broken the text.
size_t CountUtf8Starts(std::string_view text);

// `at` backed up over continuation bytes (to 0 at the most), so a text cut there ends on a whole character.
size_t Utf8Boundary(std::string_view text, size_t at);

}  // namespace engine
