/*
 * Breaks styled runs into lines and places every piece inside a box. Tokenize cuts the runs into
 * words, blanks and breaks; Layouter holds back a word and the blanks before it until the word is
 * complete, then decides which line they go on. Only when all lines are closed does Assemble work
 * out heights, alignment and rectangles, because vertical alignment needs the total height. Widths
 * and heights come from the TextMeasurer, so a layout holds only for the measurer that made it.
 */
#include "engine/text_layout.hpp"

#include <algorithm>
#include <utility>

#include "engine/utf8.hpp"

namespace engine {

namespace text {

// Returns 0 only at or past the end and at least 1 before it, so a loop that advances by this size
// always finishes. A byte that does not decode counts as one code point of its own.
size_t CodePointSize(std::string_view utf8, size_t at) {
    if (at >= utf8.size()) return 0;
    uint32_t unused = 0;
    const size_t size = DecodeUtf8(utf8, at, unused, Utf8Rule::Shape);
    return size == 0 ? 1 : size;
}

size_t CountCodePoints(std::string_view utf8) {
    size_t count = 0;
    for (size_t at = 0; at < utf8.size(); at += CodePointSize(utf8, at)) ++count;
    return count;
}

}  // namespace text

// Four characters at size 20 are 4 * 0.5 * 20 = 40 wide, or 44 in bold.
float FixedMeasurer::Width(std::string_view utf8, float size, bool bold, bool /*italic*/) const {
    return static_cast<float>(text::CountCodePoints(utf8)) * (bold ? 0.55f : 0.5f) * size;
}

namespace {

// Float widths summed in a different order must still count as fitting.
constexpr float kFitSlack = 0.001f;

// Only an ASCII space or tab permits a wrap. A no-break space is a multi-byte character and so
// stays part of its word.
bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// `text` is a view into the run's own string, so the runs must outlive the fragments. The index
// leads back to the run's style and size.
struct Fragment {
    size_t run = 0;
    std::string_view text;  // empty for sprites
    bool sprite = false;
};

// A Break uses its fragment only for the run index, which later gives an empty line its height.
struct Token {
    enum class Kind { Word, Blank, Break } kind;
    Fragment fragment;
};

// Words, blank stretches and breaks, in order. Sprites are word parts so "10<sprite>" stays together.
std::vector<Token> Tokenize(const std::vector<TextRun>& runs) {
    std::vector<Token> tokens;
    for (size_t r = 0; r < runs.size(); ++r) {
        const TextRun& run = runs[r];
        if (run.kind == RunKind::LineBreak) {
            tokens.push_back({Token::Kind::Break, {r, {}, false}});
            continue;
        }
        if (run.kind == RunKind::Sprite) {
            tokens.push_back({Token::Kind::Word, {r, {}, true}});
            continue;
        }
        std::string_view s = run.text;
        size_t i = 0;
        while (i < s.size()) {
            // "\r\n" is one break, not two. A '\r' without '\n' after it is an ordinary word
            // character.
            if (s[i] == '\n' || (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n')) {
                tokens.push_back({Token::Kind::Break, {r, {}, false}});
                i += s[i] == '\n' ? 1 : 2;
                continue;
            }
            bool blank = IsBlank(s[i]);
            size_t end = i + 1;
            // The stretch ends where blank and non-blank meet or in front of a break: "10 gold\n"
            // becomes the word "10", a blank, the word "gold" and a break.
            while (end < s.size() && IsBlank(s[end]) == blank && s[end] != '\n' &&
                   !(s[end] == '\r' && end + 1 < s.size() && s[end + 1] == '\n')) {
                ++end;
            }
            tokens.push_back(
                {blank ? Token::Kind::Blank : Token::Kind::Word, {r, s.substr(i, end - i), false}});
            i = end;
        }
    }
    return tokens;
}

// Holds the state of one layout and is good for a single Run, since the lines pile up in lines_. A
// word can be made of fragments from several runs, for example when only half of it is bold, so it
// is placed as a whole once a blank or a break ends it.
class Layouter {
public:
    // A box without width turns wrapping off; otherwise each character would end up on a line of
    // its own.
    Layouter(const std::vector<TextRun>& runs, const LayoutOptions& options, const TextMeasurer& measurer)
        : runs_(runs),
          options_(options),
          measurer_(measurer),
          wrapping_(options.wordWrap && options.box.w > 0.0f) {}

    TextLayout Run() {
        std::vector<Token> tokens = Tokenize(runs_);
        for (const Token& token : tokens) {
            // Kept for every token, so that EndLine knows the run whose size an empty line should
            // take.
            lastRun_ = token.fragment.run;
            switch (token.kind) {
                case Token::Kind::Word:
                    word_.push_back(token.fragment);
                    break;
                case Token::Kind::Blank:
                    // The finished word goes first, as these blanks come after it. If no word is
                    // pending, the call leaves blanks_ alone, and blanks from neighbouring runs
                    // add up.
                    PlaceWord();
                    blanks_.push_back(token.fragment);
                    break;
                case Token::Kind::Break:
                    EndParagraphLine();
                    break;
            }
        }
        // A trailing break leaves an empty last line, as the author typed it.
        if (!tokens.empty()) EndParagraphLine();
        // With no tokens there are no lines, so empty text has zero height.
        return Assemble();
    }

private:
    // Owns its text, unlike a Fragment, because pieces of the same run are joined into one string.
    struct Entry {
        size_t run = 0;
        bool sprite = false;
        std::string text;
        float width = 0.0f;
    };

    struct Line {
        std::vector<Entry> entries;
        float width = 0.0f;
        std::optional<size_t> heightRun;  // sizes an empty line
    };

    float SizeOf(size_t run) const { return runs_[run].size.Resolve(options_.baseSize); }

    // Text of one run on one line stays one entry, measured whole, so the drawn width is the measured one.
    void Append(Line& line, const Fragment& fragment) const {
        const TextRun& run = runs_[fragment.run];
        float size = SizeOf(fragment.run);
        if (fragment.sprite) {
            // A sprite takes a square: as wide as the line height of its run's size.
            line.entries.push_back({fragment.run, true, {}, measurer_.LineHeight(size)});
        } else if (!line.entries.empty() && line.entries.back().run == fragment.run &&
                   !line.entries.back().sprite) {
            Entry& last = line.entries.back();
            last.text += fragment.text;
            last.width = measurer_.Width(last.text, size, run.bold, run.italic);
        } else {
            std::string text(fragment.text);
            float width = measurer_.Width(text, size, run.bold, run.italic);
            line.entries.push_back({fragment.run, false, std::move(text), width});
        }
        // Summed afresh because joining text replaces the width of the last entry; adding the new
        // piece's width alone could drift from what was measured.
        line.width = 0.0f;
        for (const Entry& entry : line.entries) line.width += entry.width;
    }

    bool Fits(const Line& line) const { return !wrapping_ || line.width <= options_.box.w + kFitSlack; }

    void EndLine() {
        // Set for every line, though Assemble uses it only when the line has no entries.
        current_.heightRun = lastRun_;
        lines_.push_back(std::move(current_));
        // A moved-from line may keep its old width, so it is replaced by a new one.
        current_ = Line{};
    }

    // Tries the blanks and the word on a copy of the line, so a failed attempt leaves current_ as
    // it was. With a box of 50 and 10 per character, "abc" plus a blank plus "de" needs 60: "abc"
    // is closed and "de" opens the next line.
    void PlaceWord() {
        if (word_.empty()) return;
        Line trial = current_;
        for (const Fragment& f : blanks_) Append(trial, f);
        for (const Fragment& f : word_) Append(trial, f);
        if (Fits(trial)) {
            current_ = std::move(trial);
        } else if (!current_.entries.empty()) {
            // Wrap: the blanks before the word vanish at the line end.
            EndLine();
            trial = Line{};
            for (const Fragment& f : word_) Append(trial, f);
            if (Fits(trial)) {
                current_ = std::move(trial);
            } else {
                // The word does not fit even on the fresh line, so it is split starting from
                // there.
                BreakByCodePoint(word_);
            }
        } else {
            // Only leading blanks of a paragraph can precede a word on an empty line; they are kept.
            std::vector<Fragment> all = blanks_;
            all.insert(all.end(), word_.begin(), word_.end());
            BreakByCodePoint(all);
        }
        blanks_.clear();
        word_.clear();
    }

    void PlaceUnit(const Fragment& unit) {
        Line trial = current_;
        Append(trial, unit);
        // An empty line accepts a unit even if it is too wide. Without this a box narrower than
        // one character would yield an empty line in front of every unit.
        if (Fits(trial) || current_.entries.empty()) {
            current_ = std::move(trial);
            return;
        }
        EndLine();
        Append(current_, unit);
    }

    // A word wider than the line: fill each line with as many code points as fit, at least one.
    void BreakByCodePoint(const std::vector<Fragment>& fragments) {
        for (const Fragment& fragment : fragments) {
            if (fragment.sprite) {
                PlaceUnit(fragment);
                continue;
            }
            for (size_t at = 0; at < fragment.text.size();) {
                // Steps by whole code points so a multi-byte character is never cut. With room for
                // five, "abcdefg" gives "abcde" and "fg", and following words may continue after
                // "fg".
                size_t size = text::CodePointSize(fragment.text, at);
                PlaceUnit({fragment.run, fragment.text.substr(at, size), false});
                at += size;
            }
        }
    }

    void EndParagraphLine() {
        PlaceWord();
        // Blanks before a break are kept while they fit; past the edge they would only cause overflow.
        if (!blanks_.empty()) {
            // The waiting blanks are kept or dropped together, not one by one.
            Line trial = current_;
            for (const Fragment& f : blanks_) Append(trial, f);
            if (Fits(trial)) current_ = std::move(trial);
            blanks_.clear();
        }
        EndLine();
    }

    TextLayout Assemble() const {
        TextLayout out;
        struct Metrics {
            float ascent = 0.0f;
            float descent = 0.0f;
        };
        std::vector<Metrics> metrics;
        metrics.reserve(lines_.size());
        for (const Line& line : lines_) {
            Metrics m;
            auto take = [&](float size) {
                float ascent = measurer_.Ascent(size);
                m.ascent = std::max(m.ascent, ascent);
                m.descent = std::max(m.descent, measurer_.LineHeight(size) - ascent);
            };
            if (line.entries.empty()) {
                take(line.heightRun ? SizeOf(*line.heightRun) : RunSize{}.Resolve(options_.baseSize));
            }
            for (const Entry& entry : line.entries) take(SizeOf(entry.run));
            metrics.push_back(m);
            out.height += m.ascent + m.descent;
            out.width = std::max(out.width, line.width);
        }

        const text::Rect& box = options_.box;
        float top = box.y;
        // The offset is negative when the text is taller than the box: 120 in a box of 100 starts
        // 10 above it and ends 10 below.
        if (options_.vertical == VerticalAlign::Middle) top += (box.h - out.height) * 0.5f;
        if (options_.vertical == VerticalAlign::Bottom) top += box.h - out.height;

        for (size_t l = 0; l < lines_.size(); ++l) {
            const Line& line = lines_[l];
            TextLine placed;
            placed.width = line.width;
            placed.height = metrics[l].ascent + metrics[l].descent;
            placed.y = top;
            placed.baseline = top + metrics[l].ascent;
            placed.x = box.x;
            // Each line is aligned by its own width, not by that of the widest line.
            if (options_.horizontal == HorizontalAlign::Center) placed.x += (box.w - line.width) * 0.5f;
            if (options_.horizontal == HorizontalAlign::Right) placed.x += box.w - line.width;

            float x = placed.x;
            for (const Entry& entry : line.entries) {
                const TextRun& run = runs_[entry.run];
                PlacedRun p;
                p.kind = entry.sprite ? RunKind::Sprite : RunKind::Text;
                p.text = entry.text;
                p.size = SizeOf(entry.run);
                // Hung from the shared baseline, so a smaller run starts lower than a larger one
                // on the same line.
                p.rect = {x, placed.baseline - measurer_.Ascent(p.size), entry.width,
                          measurer_.LineHeight(p.size)};
                p.bold = run.bold;
                p.italic = run.italic;
                p.color = run.color.value_or(options_.baseColor);
                p.style = run.style;
                p.link = run.link;
                p.sprite = run.sprite;
                // The link area takes the full height of the line, so a point just above small
                // text still hits it. A link that wraps gets separate rectangles on each line.
                if (p.link) out.links.push_back({*p.link, {x, placed.y, entry.width, placed.height}});
                x += entry.width;
                placed.runs.push_back(std::move(p));
            }
            top += placed.height;
            out.lines.push_back(std::move(placed));
        }
        // Overflow is only reported; nothing is clipped or shrunk here.
        out.overflowsWidth = out.width > box.w + kFitSlack;
        out.overflowsHeight = out.height > box.h + kFitSlack;
        return out;
    }

    // References to the caller's objects, which must stay alive during Run. LayoutText ensures
    // this with a temporary Layouter.
    const std::vector<TextRun>& runs_;
    const LayoutOptions& options_;
    const TextMeasurer& measurer_;
    bool wrapping_;

    std::vector<Fragment> blanks_;  // waiting for the next word to decide whether they stay
    std::vector<Fragment> word_;
    Line current_;
    std::vector<Line> lines_;
    std::optional<size_t> lastRun_;
};

}  // namespace

TextLayout LayoutText(const std::vector<TextRun>& runs, const LayoutOptions& options,
                      const TextMeasurer& measurer) {
    return Layouter(runs, options, measurer).Run();
}

// The point must be in the same coordinates as the box given to LayoutText. Where rectangles
// overlap, the one placed first wins.
std::optional<std::string> LinkAt(const TextLayout& layout, text::Point screenPoint) {
    for (const LinkRect& link : layout.links) {
        if (link.rect.Contains(screenPoint)) return link.id;
    }
    return std::nullopt;
}

}  // namespace engine
