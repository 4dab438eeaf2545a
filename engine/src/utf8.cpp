/*
 * Checks and measures UTF-8 text byte by byte, with DecodeUtf8 and IsUtf8Continuation as the
 * shared rules.
 */
#include "engine/utf8.hpp"

namespace engine {

bool IsUtf8(std::string_view text) {
    uint32_t cp = 0;
    for (size_t pos = 0; pos < text.size();) {
        const size_t length = DecodeUtf8(text, pos, cp);
        // Stopping at length 0 also keeps the loop from standing at the same position for good.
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

// Steps back from inside a character to its first byte: for the bytes C3 A9, 1 becomes 0.
// Positions at or past the end come back unchanged.
size_t Utf8Boundary(std::string_view text, size_t at) {
    while (at > 0 && at < text.size() && IsUtf8Continuation(static_cast<unsigned char>(text[at]))) --at;
    return at;
}

}  // namespace engine
