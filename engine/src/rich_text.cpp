/*
 * Turns marked-up text into a flat list of runs, each a piece of text, a line break or a sprite
 * carrying the format in force at its place. ParseRichText walks the string once: ReadTag splits
 * what stands between the angle brackets into name, value and attributes, and Apply then changes
 * the parser's format state or appends a run. Markup that has the wrong shape or is not accepted
 * stays in the output as plain characters, so mistakes are shown rather than reported.
 * StripRichText goes through the same parse, so both agree on what counts as a tag.
 */
#include "engine/rich_text.hpp"

#include <algorithm>
#include <charconv>
#include <utility>

#include "engine/number_text.hpp"

namespace engine {

float RunSize::Resolve(float baseSize) const {
    // A base of 20 with scale 0.5 and offset 4 gives 14. An offset of -30 at scale 1 would give
    // -10, which the floor turns into 1.
    return std::max(1.0f, baseSize * scale + offset);
}

// Leaves out kind and text on purpose: AddText uses this to decide whether text may join the
// previous run. A format field missing here would let differently formatted text merge and lose
// its own value.
bool TextRun::SameFormat(const TextRun& other) const {
    return color == other.color && bold == other.bold && italic == other.italic && size == other.size &&
           style == other.style && link == other.link && sprite == other.sprite;
}

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}
bool IsLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Changes ASCII letters only, whatever the locale, so the bytes of UTF-8 sequences pass through
// untouched.
std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

// Gives -1 for anything that is not a hex digit; ParseColor tests for that before combining two
// digits.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// An unsigned decimal number; signs are handled by the caller so "+4" and "-4" read alike.
std::optional<float> SizeNumber(std::string_view s) {
    return ParseNumber<float>(s, {.negative = false, .form = std::chars_format::fixed});
}

// Percentages and signed numbers build on the enclosing size, so nested sizes compound. From scale
// 1 and offset 0, 50% gives 0.5 and 0, then +4 gives 0.5 and 4, and another 50% gives 0.25 and 2.
std::optional<RunSize> ParseSize(std::string_view value, const RunSize& current) {
    if (!value.empty() && value.back() == '%') {
        auto percent = SizeNumber(value.substr(0, value.size() - 1));
        if (!percent || *percent <= 0.0f) return std::nullopt;
        float factor = *percent / 100.0f;
        return RunSize{current.scale * factor, current.offset * factor};
    }
    if (!value.empty() && (value[0] == '+' || value[0] == '-')) {
        auto delta = SizeNumber(value.substr(1));
        if (!delta) return std::nullopt;
        return RunSize{current.scale, current.offset + (value[0] == '-' ? -*delta : *delta)};
    }
    // A plain number replaces the enclosing size instead of building on it, and must be above
    // zero.
    auto points = SizeNumber(value);
    if (!points || *points <= 0.0f) return std::nullopt;
    return RunSize::Absolute(*points);
}

struct Tag {
    bool closing = false;
    bool selfClosing = false;
    std::string name;  // lower case
    // Unset means there was no '=' after the name; an empty string means an empty quoted value.
    // Apply needs the difference for links.
    std::optional<std::string> value;
    std::vector<std::pair<std::string, std::string>> attributes;  // names lower case
};

// A quoted value may hold blanks or nothing (`<link="">`); a bare one runs to the next blank.
bool ReadValue(std::string_view s, size_t& pos, std::string& out) {
    if (pos < s.size() && s[pos] == '"') {
        size_t end = s.find('"', pos + 1);
        if (end == std::string_view::npos) return false;
        out = std::string(s.substr(pos + 1, end - pos - 1));
        pos = end + 1;
        return true;
    } else {
        // A bare value also stops at a quote. With a"b the position stays on the quote, where
        // ReadTag expects a blank and rejects the whole tag.
        size_t start = pos;
        while (pos < s.size() && !IsBlank(s[pos]) && s[pos] != '"') ++pos;
        out = std::string(s.substr(start, pos - start));
    }
    // An empty bare value, as in "size=", is refused, while an empty quoted one was accepted
    // above.
    return !out.empty();
}

// Takes letters only, so "h1" reads as "h" and leaves the digit for ReadTag to stumble on and
// reject.
std::string ReadName(std::string_view s, size_t& pos) {
    size_t start = pos;
    while (pos < s.size() && IsLetter(s[pos])) ++pos;
    return Lower(s.substr(start, pos - start));
}

// The text between '<' and '>'. Only the shape is checked here; which parts a tag accepts is checked when
// it is applied.
std::optional<Tag> ReadTag(std::string_view inner) {
    Tag tag;
    size_t pos = 0;
    if (!inner.empty() && inner[0] == '/') {
        tag.closing = true;
        pos = 1;
        tag.name = ReadName(inner, pos);
        // A closing tag is the slash and the name with nothing after it, not even a blank.
        if (tag.name.empty() || pos != inner.size()) return std::nullopt;
        return tag;
    }
    // The slash is cut off before the value is read, so a bare value never ends in it: "sprite=a/"
    // names the sprite "a". A slash inside quotes is not the last character and stays.
    if (!inner.empty() && inner.back() == '/') {
        tag.selfClosing = true;
        inner.remove_suffix(1);
        while (!inner.empty() && IsBlank(inner.back())) inner.remove_suffix(1);
    }
    tag.name = ReadName(inner, pos);
    if (tag.name.empty()) return std::nullopt;
    if (pos < inner.size() && inner[pos] == '=') {
        ++pos;
        std::string value;
        if (!ReadValue(inner, pos, value)) return std::nullopt;
        tag.value = std::move(value);
    }
    while (pos < inner.size()) {
        // Each attribute needs a blank in front of it, and blanks left at the end are accepted.
        if (!IsBlank(inner[pos])) return std::nullopt;
        while (pos < inner.size() && IsBlank(inner[pos])) ++pos;
        if (pos == inner.size()) break;
        std::string name = ReadName(inner, pos);
        if (name.empty() || pos >= inner.size() || inner[pos] != '=') return std::nullopt;
        ++pos;
        std::string value;
        if (!ReadValue(inner, pos, value)) return std::nullopt;
        tag.attributes.emplace_back(std::move(name), std::move(value));
    }
    return tag;
}

// Good for one text only: Parse hands its runs away and does not reset the format state, so
// ParseRichText makes a new parser for each call.
class Parser {
public:
    std::vector<TextRun> Parse(std::string_view text) {
        size_t i = 0;
        while (i < text.size()) {
            char c = text[i];
            if (c == '\n') {
                AddBreak();
                ++i;
            } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
                AddBreak();
                i += 2;
            } else if (c == '<') {
                // A tag never spans lines or holds another '<'; otherwise this '<' is just a character.
                size_t end = text.find_first_of("<>\n", i + 1);
                if (end == std::string_view::npos || text[end] != '>') {
                    AddText("<");
                    ++i;
                    continue;
                }
                auto tag = ReadTag(text.substr(i + 1, end - i - 1));
                // ReadTag judges the shape and Apply the meaning; if either refuses, the source
                // characters go out with their brackets.
                if (!tag || !Apply(*tag)) AddText(text.substr(i, end + 1 - i));
                i = end + 1;
            } else {
                size_t end = text.find_first_of("<\n\r", i);
                if (end == std::string_view::npos) end = text.size();
                // The search starts at i, so a '\r' standing there is found at once and the slice
                // would be empty. Taking one character keeps the loop moving.
                if (end == i) end = i + 1;  // a lone '\r'
                AddText(text.substr(i, end - i));
                i = end;
            }
        }
        return std::move(runs_);
    }

private:
    // Stamps a new run with the top of each stack. Where a stack is empty the run keeps its
    // default, meaning no tag set that property.
    TextRun Current(RunKind kind) const {
        TextRun run;
        run.kind = kind;
        if (!colors_.empty()) run.color = colors_.back();
        run.bold = bold_ > 0;
        run.italic = italic_ > 0;
        if (!sizes_.empty()) run.size = sizes_.back();
        if (!styles_.empty()) run.style = styles_.back();
        if (!links_.empty()) run.link = links_.back();
        return run;
    }

    // Joins text of equal format to the last run, so "a < b", which arrives in three pieces, still
    // ends up as one run.
    void AddText(std::string_view text) {
        TextRun run = Current(RunKind::Text);
        if (!runs_.empty() && runs_.back().kind == RunKind::Text && runs_.back().SameFormat(run)) {
            runs_.back().text += text;
            return;
        }
        run.text = std::string(text);
        runs_.push_back(std::move(run));
    }

    // Breaks carry the format too, so an empty line gets the height of the size in force.
    void AddBreak() { runs_.push_back(Current(RunKind::LineBreak)); }

    template <typename T>
    static void Pop(std::vector<T>& stack) {
        if (!stack.empty()) stack.pop_back();
    }

    // Each property has its own stack or counter, so tags need not nest: closing bold leaves a
    // colour opened after it in force. Names without a closing form, such as br, return false and
    // stay as text.
    bool Close(const std::string& name) {
        if (name == "b") {
            // A stray closing tag must not push the count below zero, or it would cancel the next
            // opening one.
            bold_ = std::max(0, bold_ - 1);
        } else if (name == "i") {
            italic_ = std::max(0, italic_ - 1);
        } else if (name == "color") {
            Pop(colors_);
        } else if (name == "size") {
            Pop(sizes_);
        } else if (name == "style") {
            Pop(styles_);
        } else if (name == "link") {
            Pop(links_);
        } else {
            return false;
        }
        return true;
    }

    // False when the tag is unknown or has parts it does not take; the caller then keeps it as text.
    bool Apply(const Tag& tag) {
        const std::string& name = tag.name;
        if (tag.closing) return Close(name);
        if (tag.selfClosing && name != "br" && name != "sprite") return false;
        bool bare = !tag.value && tag.attributes.empty();
        bool valueOnly = tag.value && tag.attributes.empty();
        if (name == "b" || name == "i" || name == "br") {
            if (!bare) return false;
            // Counted rather than flagged, so bold inside bold ends only with the second closing
            // tag.
            if (name == "b") ++bold_;
            if (name == "i") ++italic_;
            if (name == "br") AddBreak();
            return true;
        }
        if (name == "color") {
            auto color = valueOnly ? ParseColor(*tag.value) : std::nullopt;
            if (!color) return false;
            colors_.push_back(*color);
            return true;
        }
        if (name == "size") {
            auto size =
                valueOnly ? ParseSize(*tag.value, sizes_.empty() ? RunSize{} : sizes_.back()) : std::nullopt;
            if (!size) return false;
            sizes_.push_back(*size);
            return true;
        }
        if (name == "style" || name == "link") {
            // Only a link's id may be empty: it still opens something (the caller's default).
            if (!valueOnly || (name == "style" && tag.value->empty())) return false;
            (name == "style" ? styles_ : links_).push_back(*tag.value);
            return true;
        }
        if (name == "sprite") {
            std::string sprite;
            // The name comes either as the tag's value or as a single "name" attribute; giving
            // both, or an empty name, is refused.
            if (valueOnly) {
                sprite = *tag.value;
            } else if (!tag.value && tag.attributes.size() == 1 && tag.attributes[0].first == "name") {
                sprite = tag.attributes[0].second;
            } else {
                return false;
            }
            if (sprite.empty()) return false;
            TextRun run = Current(RunKind::Sprite);
            run.sprite = std::move(sprite);
            runs_.push_back(std::move(run));
            return true;
        }
        return false;
    }

    std::vector<TextRun> runs_;
    std::vector<Rgba> colors_;
    // Holds sizes already combined with those around them, so the top entry alone is the size in
    // force.
    std::vector<RunSize> sizes_;
    std::vector<std::string> styles_;
    std::vector<std::string> links_;
    int bold_ = 0;
    int italic_ = 0;
};

}  // namespace

std::optional<Rgba> ParseColor(std::string_view value) {
    if (!value.empty() && value[0] == '#') {
        std::string_view hex = value.substr(1);
        if (hex.size() != 6 && hex.size() != 8) return std::nullopt;
        // Alpha starts at 255 and is overwritten only by a fourth pair: #FF8000 gives 255, 128, 0,
        // 255. The length check above keeps the digits in pairs.
        uint8_t channels[4] = {0, 0, 0, 255};
        for (size_t k = 0; k < hex.size(); k += 2) {
            int high = HexDigit(hex[k]);
            int low = HexDigit(hex[k + 1]);
            if (high < 0 || low < 0) return std::nullopt;
            channels[k / 2] = static_cast<uint8_t>(high * 16 + low);
        }
        return Rgba{channels[0], channels[1], channels[2], channels[3]};
    }
    static constexpr std::pair<std::string_view, Rgba> kNamed[] = {
        {"red", {255, 0, 0, 255}},       {"green", {0, 255, 0, 255}}, {"blue", {0, 0, 255, 255}},
        {"white", {255, 255, 255, 255}}, {"black", {0, 0, 0, 255}},   {"yellow", {255, 255, 0, 255}},
        {"orange", {255, 165, 0, 255}},
    };
    std::string lower = Lower(value);
    for (const auto& [name, color] : kNamed) {
        if (lower == name) return color;
    }
    return std::nullopt;
}

std::vector<TextRun> ParseRichText(std::string_view text, bool richTextEnabled) {
    if (!richTextEnabled) {
        if (text.empty()) return {};
        // With markup off the text becomes a single run, and line breaks stay inside it as
        // characters instead of becoming runs.
        TextRun run;
        run.text = std::string(text);
        return {std::move(run)};
    }
    return Parser().Parse(text);
}

std::string StripRichText(std::string_view text) {
    std::string out;
    // Sprites leave nothing behind, a "\r\n" pair comes out as '\n', and rejected tags stay as
    // they were written.
    for (const TextRun& run : ParseRichText(text, true)) {
        if (run.kind == RunKind::Text) out += run.text;
        if (run.kind == RunKind::LineBreak) out += '\n';
    }
    return out;
}

}  // namespace engine
