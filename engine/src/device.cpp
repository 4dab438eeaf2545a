/*
 * Carries out requests to the device: opening links, vibrating and setting the vsync count. A link
 * must pass a strict check before it is recorded and handed to the opener callback. The opener and
 * vibrator may be unset, and the calls are then only recorded or counted.
 */
#include "engine/device.hpp"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace engine {

namespace {

// Leaves out '@', '[' and '_', so links with user information or a bracketed IPv6 address are
// refused. The cast matters because isalnum is undefined for negative values.
bool IsHostChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.';
}

// The link as it can be shown in a log line: control bytes escaped, long links cut.
std::string Printable(std::string_view url) {
    std::string out;
    // The cut counts bytes of the link before escaping, so the result can be longer than 200
    // characters.
    for (char c : url.substr(0, 200)) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b == 0x7f) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", b);
            out += hex;
        } else {
            out += c;
        }
    }
    if (url.size() > 200) out += "...";
    return out;
}

}  // namespace

bool Device::IsOpenableUrl(std::string_view url) {
    constexpr std::string_view kScheme = "https://";
    if (url.size() < kScheme.size()) return false;
    for (size_t i = 0; i < kScheme.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(url[i])) != kScheme[i]) return false;
    for (char c : url) {
        const auto b = static_cast<unsigned char>(c);
        if (b <= 0x20 || b == 0x7f) return false;  // controls and the space
    }
    const std::string_view rest = url.substr(kScheme.size());
    const std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
    std::string_view host = authority;
    if (size_t colon = authority.find(':'); colon != std::string_view::npos) {
        host = authority.substr(0, colon);
        const std::string_view port = authority.substr(colon + 1);
        if (port.empty() || port.size() > 5 ||
            !std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return false;
    }
    if (host.empty() || !std::all_of(host.begin(), host.end(), IsHostChar)) return false;
    // No empty labels ("a..b", ".com") and no label starting or ending with '-'.
    size_t start = 0;
    // The bound includes host.size() so that a trailing dot is caught: "a.b." has size 4, and
    // after "b" start is 4, which gives an empty label. For "a.b" start ends at 4, past size 3,
    // and the loop stops.
    while (start <= host.size()) {
        size_t end = std::min(host.find('.', start), host.size());
        const std::string_view label = host.substr(start, end - start);
        if (label.empty() || label.front() == '-' || label.back() == '-') return false;
        start = end + 1;
    }
    return true;
}

bool Device::OpenUrl(std::string_view url) {
    if (!IsOpenableUrl(url)) {
        Log::Warning("device: refused to open '" + Printable(url) +
                     "': only https links to a host are opened");
        return false;
    }
    std::string link(url);
    // Recorded before the opener runs, so a link that fails to open is in the list too.
    opened_.push_back(link);
    // With no opener set, an accepted link counts as opened.
    if (!opener_) return true;
    try {
        if (opener_(link)) return true;
        // No program took it (no browser installed): the player pressed something that did nothing.
        Log::Warning("device: no program could open '" + Printable(link) + "'");
        return false;
    } catch (const std::exception& error) {
        Log::Exception("device: opening a link failed: " + std::string(error.what()));
        return false;
    }
}

void Device::Vibrate() {
    ++vibrations_;
    if (vibrator_) vibrator_();
}

void Device::SetVSyncCount(int count) {
    const int clamped = std::clamp(count, 0, 4);
    if (clamped != count)
        Log::Warning("device: vsync count " + std::to_string(count) + " is not 0 to 4; using " +
                     std::to_string(clamped));
    vsyncCount_ = clamped;
}

}  // namespace engine
