#include "engine/utf8.hpp"

namespace engine {

size_t DecodeUtf8(std::string_view text, size_t pos, uint32_t& cp, Utf8Rule rule) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[pos + i]); };
    if (pos >= text.size()) return 0;
    const unsigned char lead = byte(0);
    size_t length = 0;
    if (lead < 0x80) {
        cp = lead;
        return 1;
    }
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        cp = lead & 0x1Fu;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        cp = lead & 0x0Fu;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        cp = lead & 0x07u;
    } else {
        return 0;
    }
    if (pos + length > text.size()) return 0;
    for (size_t i = 1; i < length; ++i) {
        if (!IsUtf8Continuation(byte(i))) return 0;
        cp = (cp << 6) | (byte(i) & 0x3Fu);
    }
    if (rule == Utf8Rule::Shape) return length;
    constexpr uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kSmallest[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return length;
}

bool IsUtf8(std::string_view text) {
    uint32_t cp = 0;
    for (size_t pos = 0; pos < text.size();) {
        const size_t length = DecodeUtf8(text, pos, cp);
        if (length == 0) return false;
        pos += length;
    }
    return true;
}

size_t CountUtf8Starts(std::string_view text) {
    size_t count = 0;
    for (unsigned char c : text)
        if (!IsUtf8Continuation(c)) ++count;
    return count;
}

size_t Utf8Boundary(std::string_view text, size_t at) {
    while (at > 0 && at < text.size() && IsUtf8Continuation(static_cast<unsigned char>(text[at]))) --at;
    return at;
}

}  // namespace engine
