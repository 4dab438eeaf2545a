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

// Length of the sequence at `pos` (1..4) with its code point; 0 when the bytes there break `rule` or `pos`
// is past the end.
size_t DecodeUtf8(std::string_view text, size_t pos, uint32_t& codePoint,
                  Utf8Rule rule = Utf8Rule::WellFormed);

// True when the whole text is well-formed UTF-8.
bool IsUtf8(std::string_view text);

constexpr bool IsUtf8Continuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

// Bytes that start a character (every byte that is no continuation byte), however broken the text.
size_t CountUtf8Starts(std::string_view text);

// `at` backed up over continuation bytes (to 0 at the most), so a text cut there ends on a whole character.
size_t Utf8Boundary(std::string_view text, size_t at);

}  // namespace engine
