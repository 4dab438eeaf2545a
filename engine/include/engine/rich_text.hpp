#pragma once
// Rich text markup for UI labels: a marked-up string becomes a list of formatted runs that the line layout
// places. Tag names are case-insensitive; anything that is not a well-formed known tag stays literal text,
// so "a < b" and "<3" show as written.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

struct Rgba {
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;
    uint8_t a = 255;
    bool operator==(const Rgba&) const = default;
};

// A run's font size kept as baseSize * scale + offset, so relative tags resolve against whatever base size
// the label has at layout time. An absolute size has scale 0.
struct RunSize {
    float scale = 1.0f;
    float offset = 0.0f;

    static RunSize Absolute(float points) { return {0.0f, points}; }
    bool IsAbsolute() const { return scale == 0.0f; }
    // Never below one point: a large negative offset must not produce an invisible or negative font.
    float Resolve(float baseSize) const;
    bool operator==(const RunSize&) const = default;
};

enum class RunKind { Text, Sprite, LineBreak };

struct TextRun {
    RunKind kind = RunKind::Text;
    std::string text;  // UTF-8; empty for sprites and line breaks
    std::optional<Rgba> color;
    bool bold = false;
    bool italic = false;
    RunSize size;
    std::string style;                // innermost open <style>, empty when none
    std::optional<std::string> link;  // innermost open <link> (its id may be empty), none outside
    std::string sprite;               // sprite name, for RunKind::Sprite only

    bool operator==(const TextRun&) const = default;
    // Everything but kind and text matches: such neighbouring text runs are merged.
    bool SameFormat(const TextRun& other) const;
};

// Supported tags: <color=#rrggbb[aa]|name>, <b>, <i>, <size=NN|+N|-N|NN%>, <style="Name">, <link="id">
// with their closing tags, and <sprite name="Name">, <br>. Values may be quoted or bare. Percent and
// relative sizes apply to the enclosing size. A closing tag with nothing open is dropped. "\n" and "\r\n"
// become line breaks. With rich text off the whole string is one literal text run (line breaks included,
// the layout still honours them); an empty string gives no runs.
std::vector<TextRun> ParseRichText(std::string_view text, bool richTextEnabled);

// The visible characters only: tags removed, sprites dropped, line breaks as "\n".
std::string StripRichText(std::string_view text);

// "#rrggbb", "#rrggbbaa" or one of red, green, blue, white, black, yellow, orange (any case).
std::optional<Rgba> ParseColor(std::string_view value);

}  // namespace engine
