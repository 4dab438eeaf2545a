#pragma once
// Line layout for rich text labels. The engine positions every glyph run itself, so the front end's drawing
// and link hit tests work from the very same rectangles. Coordinates are pixels, y grows downwards.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/rich_text.hpp"

namespace engine {

// Kept apart from the engine's math types; only text layout uses these.
namespace text {

struct Point {
    float x = 0.0f;
    float y = 0.0f;
};

struct Rect {
    float x = 0.0f;
    float y = 0.0f;
    float w = 0.0f;
    float h = 0.0f;
    // Left and top edges inside, right and bottom outside, so rectangles that touch never both claim a point.
    bool Contains(Point p) const { return p.x >= x && p.y >= y && p.x < x + w && p.y < y + h; }
};

// Byte length of the UTF-8 code point starting at `at` (0 past the end). A stray or broken byte counts as
// a one-byte code point, so scanning always moves on and never splits a valid sequence.
size_t CodePointSize(std::string_view utf8, size_t at);
size_t CountCodePoints(std::string_view utf8);

}  // namespace text

class TextMeasurer {
public:
    virtual ~TextMeasurer() = default;
    // Width in pixels of UTF-8 text at a size and weight; line height for a size.
    virtual float Width(std::string_view utf8, float size, bool bold, bool italic) const = 0;
    virtual float LineHeight(float size) const = 0;
    // Distance from the top of a line box to the baseline; runs of different sizes share a baseline.
    // Real fonts should report their own ascent.
    virtual float Ascent(float size) const { return LineHeight(size) * 0.8f; }
};

// Deterministic metrics for headless runs and tests: each code point is 0.5 * size wide (0.55 * size bold),
// a line is 1.2 * size high.
class FixedMeasurer final : public TextMeasurer {
public:
    float Width(std::string_view utf8, float size, bool bold, bool italic) const override;
    float LineHeight(float size) const override { return 1.2f * size; }
};

enum class HorizontalAlign { Left, Center, Right };
enum class VerticalAlign { Top, Middle, Bottom };

struct LayoutOptions {
    text::Rect box;
    float baseSize = 16.0f;
    Rgba baseColor{255, 255, 255, 255};
    HorizontalAlign horizontal = HorizontalAlign::Left;
    VerticalAlign vertical = VerticalAlign::Top;
    // Wrapping needs a positive box width; with none, lines only end at explicit breaks.
    bool wordWrap = true;
};

// A positioned stretch of glyphs of one format, or an inline sprite. `rect` is the glyph box (top at
// baseline - ascent, height one line of its size); a sprite's rect is a line-height square.
struct PlacedRun {
    RunKind kind = RunKind::Text;  // Text or Sprite
    std::string text;
    text::Rect rect;
    float size = 0.0f;  // resolved points
    bool bold = false;
    bool italic = false;
    Rgba color;
    std::string style;
    std::optional<std::string> link;
    std::string sprite;
};

struct TextLine {
    std::vector<PlacedRun> runs;
    float x = 0.0f;  // after alignment
    float y = 0.0f;  // top
    float width = 0.0f;
    float height = 0.0f;
    float baseline = 0.0f;  // absolute y
};

// One rectangle per placed run of a link, spanning the full height of its line so stacked lines leave no
// gaps; a link that wraps has several.
struct LinkRect {
    std::string id;
    text::Rect rect;
};

struct TextLayout {
    std::vector<TextLine> lines;
    float width = 0.0f;  // widest line
    float height = 0.0f;
    // Text is never clipped or shrunk; these only report that it spills out of the box.
    bool overflowsWidth = false;
    bool overflowsHeight = false;
    std::vector<LinkRect> links;

    bool Overflows() const { return overflowsWidth || overflowsHeight; }
};

// Breaks at spaces when wrapping (a word wider than the line breaks between code points) and at explicit
// breaks, including "\n" inside text runs. Spaces where a line wraps are dropped. Empty lines take the height
// of the size in force; no runs give no lines.
TextLayout LayoutText(const std::vector<TextRun>& runs, const LayoutOptions& options,
                      const TextMeasurer& measurer);

// The link under a point: the first rectangle that contains it.
std::optional<std::string> LinkAt(const TextLayout& layout, text::Point screenPoint);

}  // namespace engine
