/*
 * Lays out short pieces of marked-up text and checks where the lines, runs and link areas end up.
 * Markup is parsed into runs, LayoutText places them in a box with the help of a measurer, and
 * LinkAt looks up points in the result. The measurer gives fixed widths, so each expected position
 * can be worked out by hand and depends on no font. The fixture holds the options and the
 * measurer; a test changes the options first and then calls Lay, which reads them at that moment.
 */
#include "engine/text_layout.hpp"

#include <gtest/gtest.h>

namespace engine {
namespace {

// Base size 10 with the fixed measurer: 5 px per code point (5.5 bold), 12 px lines, ascent 9.6.
class TextLayoutTest : public ::testing::Test {
protected:
    // The box holds 20 regular characters across and exactly 5 lines down. A new fixture is built
    // for each test, so a change to the options does not reach the next one.
    TextLayoutTest() {
        options.box = {0, 0, 100, 60};
        options.baseSize = 10;
    }

    TextLayout Lay(std::string_view markup) const {
        return LayoutText(ParseRichText(markup, true), options, m);
    }

    // Joins the runs of each line so that a test can compare the breaks alone. A sprite appears as
    // its name in square brackets, which keeps its place in the line visible.
    static std::vector<std::string> LineTexts(const TextLayout& layout) {
        std::vector<std::string> out;
        for (const TextLine& line : layout.lines) {
            std::string text;
            for (const PlacedRun& run : line.runs)
                text += run.kind == RunKind::Sprite ? "[" + run.sprite + "]" : run.text;
            out.push_back(text);
        }
        return out;
    }

    FixedMeasurer m;
    LayoutOptions options;
};

using Lines = std::vector<std::string>;

TEST(FixedMeasurerTest, MeasuresByCodePointNotByte) {
    FixedMeasurer m;
    // Half the font size for each code point: 4 x 10 x 0.5 = 20. Bold is a tenth wider, so 2 x 20
    // x 0.5 x 1.1 = 22 below, while italic changes nothing.
    EXPECT_FLOAT_EQ(m.Width("abcd", 10, false, false), 20);
    EXPECT_FLOAT_EQ(m.Width("çğış", 10, false, false), 20);     // 8 bytes, 4 code points
    EXPECT_FLOAT_EQ(m.Width("€🛒", 10, false, false), 10);  // 3- and 4-byte sequences
    EXPECT_FLOAT_EQ(m.Width("ab", 20, true, false), 22);
    EXPECT_FLOAT_EQ(m.Width("ab", 20, false, true), 20);
    EXPECT_FLOAT_EQ(m.LineHeight(10), 12);
}

TEST(Utf8Test, BrokenBytesCountAsOneCodePointEach) {
    EXPECT_EQ(text::CountCodePoints("a\xC3"), 2u);      // truncated two-byte sequence
    EXPECT_EQ(text::CountCodePoints("\xE2\x82x"), 3u);  // lead byte followed by a non-continuation
    EXPECT_EQ(text::CountCodePoints("\x80\xBF"), 2u);   // stray continuation bytes
    EXPECT_EQ(text::CodePointSize("\xF0\x9F\x9B\x92", 0), 4u);
    // An index at the end gives 0, so a loop that steps by this size must test for the end or it
    // would stand still.
    EXPECT_EQ(text::CodePointSize("a", 1), 0u);
}

TEST_F(TextLayoutTest, WrapsAtSpacesAndDropsTheSpaceAtTheBreak) {
    options.box.w = 50;  // ten code points
    TextLayout layout = Lay("aaaa bbbb cccc");
    // With " cccc" the first line would need 14 x 5 = 70 of the 50 available. The space at the
    // break belongs to neither line, which makes the width 9 x 5 = 45 and not 50.
    EXPECT_EQ(LineTexts(layout), (Lines{"aaaa bbbb", "cccc"}));
    EXPECT_FLOAT_EQ(layout.lines[0].width, 45);
    EXPECT_FLOAT_EQ(layout.lines[1].y, 12);
    EXPECT_FALSE(layout.Overflows());
}

TEST_F(TextLayoutTest, LineFilledExactlyDoesNotWrap) {
    options.box.w = 50;
    // Ten code points come to exactly 50, so a line breaks only when it is wider than the box.
    EXPECT_EQ(LineTexts(Lay("aaaa bbbbb")), (Lines{"aaaa bbbbb"}));
}

TEST_F(TextLayoutTest, WordLongerThanLineBreaksBetweenCharacters) {
    options.box.w = 25;
    // Five code points fit. The long word starts on a new line instead of filling up the one with
    // "ab", is then cut into 5, 5 and 2, and the remaining "kl" still shares its line with the
    // next word.
    EXPECT_EQ(LineTexts(Lay("ab abcdefghijkl x")), (Lines{"ab", "abcde", "fghij", "kl x"}));
}

TEST_F(TextLayoutTest, LongNonAsciiWordNeverSplitsInsideACodePoint) {
    options.box.w = 15;
    TextLayout layout = Lay("ğüşiöçĞ");
    // Three code points a line. All these letters but the i take two bytes, so cutting by bytes
    // could end a line in the middle of a letter.
    EXPECT_EQ(LineTexts(layout), (Lines{"ğüş", "iöç", "Ğ"}));
}

TEST_F(TextLayoutTest, WordSpanningRunsIsNotBrokenAtTheRunBoundary) {
    options.box.w = 30;
    TextLayout layout = Lay("hel<b>lo</b> world");
    // The bold tag splits "hello" into two runs, but a break needs a space. The word takes 3 x 5 +
    // 2 x 5.5 = 26 of 30, so the second run starts at 15 and is 11 wide.
    EXPECT_EQ(LineTexts(layout), (Lines{"hello", "world"}));
    ASSERT_EQ(layout.lines[0].runs.size(), 2u);
    EXPECT_FLOAT_EQ(layout.lines[0].runs[1].rect.x, 15);
    EXPECT_FLOAT_EQ(layout.lines[0].runs[1].rect.w, 11);
    EXPECT_TRUE(layout.lines[0].runs[1].bold);
}

TEST_F(TextLayoutTest, WithoutWrapOnlyExplicitBreaksEndLinesAndOverflowIsReported) {
    options.wordWrap = false;
    options.box.w = 20;
    TextLayout layout = Lay("one two three\nfour");
    EXPECT_EQ(LineTexts(layout), (Lines{"one two three", "four"}));
    EXPECT_TRUE(layout.overflowsWidth);
    EXPECT_FALSE(layout.overflowsHeight);
    // The width of the widest line, 13 x 5, is given in full although the box is only 20 wide.
    // Text that does not fit is flagged, not cut.
    EXPECT_FLOAT_EQ(layout.width, 65);
}

TEST_F(TextLayoutTest, ExplicitBreaksStackLinesAndKeepEmptyOnes) {
    TextLayout layout = Lay("a\n\nb<br>c\n");
    // The tag and the newline break alike, and a break at the very end opens one more empty line.
    // The five lines of 12 fill the box height of 60 exactly, which does not count as overflow.
    EXPECT_EQ(LineTexts(layout), (Lines{"a", "", "b", "c", ""}));
    for (size_t i = 0; i < layout.lines.size(); ++i) {
        EXPECT_FLOAT_EQ(layout.lines[i].y, 12.0f * i) << i;
        EXPECT_FLOAT_EQ(layout.lines[i].height, 12) << i;
    }
    EXPECT_FLOAT_EQ(layout.height, 60);
    EXPECT_FALSE(layout.overflowsHeight);
}

TEST_F(TextLayoutTest, TooManyLinesOverflowTheBoxHeight) {
    TextLayout layout = Lay("1\n2\n3\n4\n5\n6");
    // Six lines of 12 exceed the 60 of the box, and all six are still laid out.
    EXPECT_FLOAT_EQ(layout.height, 72);
    EXPECT_TRUE(layout.overflowsHeight);
    EXPECT_FALSE(layout.overflowsWidth);
}

TEST_F(TextLayoutTest, EmptyLineTakesTheHeightOfTheSizeInForce) {
    // Both newlines stand inside the size tag, so the line between them has no text but takes its
    // height from size 20: 20 x 1.2 = 24.
    TextLayout layout = Lay("a<size=20>\n\n</size>b");
    ASSERT_EQ(layout.lines.size(), 3u);
    EXPECT_FLOAT_EQ(layout.lines[1].height, 24);
}

TEST_F(TextLayoutTest, RichTextOffStillBreaksAtNewlines) {
    TextLayout layout = LayoutText(ParseRichText("<b>x</b>\ny", false), options, m);
    EXPECT_EQ(LineTexts(layout), (Lines{"<b>x</b>", "y"}));
}

TEST_F(TextLayoutTest, NoRunsGiveNoLines) {
    TextLayout layout = Lay("");
    // Empty text gives no line at all, unlike the empty line after a trailing newline.
    EXPECT_TRUE(layout.lines.empty());
    EXPECT_FLOAT_EQ(layout.height, 0);
    EXPECT_FALSE(layout.Overflows());
}

TEST_F(TextLayoutTest, MixedSizesShareOneBaseline) {
    TextLayout layout = Lay("a<size=20>B</size>c");
    ASSERT_EQ(layout.lines.size(), 1u);
    const TextLine& line = layout.lines[0];
    EXPECT_FLOAT_EQ(line.height, 24);
    // The tallest run sets the baseline: 20 x 0.96 = 19.2. Runs of size 10 have an ascent of 9.6
    // and are moved down by 9.6 to meet it.
    EXPECT_FLOAT_EQ(line.baseline, 19.2f);
    ASSERT_EQ(line.runs.size(), 3u);
    for (const PlacedRun& run : line.runs) {
        EXPECT_FLOAT_EQ(run.rect.y + m.Ascent(run.size), line.baseline) << run.text;
    }
    EXPECT_FLOAT_EQ(line.runs[1].size, 20);
    EXPECT_FLOAT_EQ(line.runs[1].rect.h, 24);
    // 5 for the "a" and 10 for the "B" at double size.
    EXPECT_FLOAT_EQ(line.runs[2].rect.x, 15);
}

TEST_F(TextLayoutTest, SpriteTakesALineHeightSquare) {
    TextLayout layout = Lay("Pay <sprite name=coin> now");
    ASSERT_EQ(layout.lines.size(), 1u);
    const auto& runs = layout.lines[0].runs;
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[1].kind, RunKind::Sprite);
    EXPECT_EQ(runs[1].sprite, "coin");
    // "Pay " takes 4 x 5 = 20, the sprite is as wide as the line is high, and the text goes on at
    // 20 + 12 = 32.
    EXPECT_FLOAT_EQ(runs[1].rect.x, 20);
    EXPECT_FLOAT_EQ(runs[1].rect.y, 0);
    EXPECT_FLOAT_EQ(runs[1].rect.w, 12);
    EXPECT_FLOAT_EQ(runs[1].rect.h, 12);
    EXPECT_FLOAT_EQ(runs[2].rect.x, 32);
    EXPECT_FLOAT_EQ(layout.lines[0].height, 12);
}

TEST_F(TextLayoutTest, SpriteStaysWithTheWordItTouches) {
    options.box.w = 40;
    // The whole text needs 35 + 12 = 47 of 40. The only place to break is the space, so the number
    // moves down together with its coin.
    EXPECT_EQ(LineTexts(Lay("cost 10<sprite name=coin>")), (Lines{"cost", "10[coin]"}));
}

TEST_F(TextLayoutTest, RunsCarryResolvedColourAndFormat) {
    options.baseColor = {10, 20, 30, 255};
    // Text outside the colour tag gets the base colour from the options. The style is handed on by
    // name for the caller to use.
    TextLayout layout = Lay("a<color=red><i>b</i></color><style=Price>c");
    const auto& runs = layout.lines.at(0).runs;
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[0].color, (Rgba{10, 20, 30, 255}));
    EXPECT_EQ(runs[1].color, (Rgba{255, 0, 0, 255}));
    EXPECT_TRUE(runs[1].italic);
    EXPECT_EQ(runs[2].style, "Price");
}

// x and y are the expected top left corner of the text, in the same coordinates as the box.
struct AlignCase {
    HorizontalAlign horizontal;
    VerticalAlign vertical;
    float x;
    float y;
};

class TextAlignTest : public TextLayoutTest, public ::testing::WithParamInterface<AlignCase> {};

// "abcd" is 20 x 12 inside a 100 x 60 box at (10, 20).
TEST_P(TextAlignTest, PlacesTheBlockInTheBox) {
    const AlignCase& c = GetParam();
    options.box = {10, 20, 100, 60};
    options.horizontal = c.horizontal;
    options.vertical = c.vertical;
    // Centring adds half of the free 80 x 48 to the box origin: 10 + 40 = 50 across and 20 + 24 =
    // 44 down. Right and bottom add all of it, giving 90 and 68. The text is a link so that its
    // area can be seen to move along with the line and the run.
    TextLayout layout = Lay("<link=a>abcd</link>");
    ASSERT_EQ(layout.lines.size(), 1u);
    EXPECT_FLOAT_EQ(layout.lines[0].x, c.x);
    EXPECT_FLOAT_EQ(layout.lines[0].y, c.y);
    EXPECT_FLOAT_EQ(layout.lines[0].runs.at(0).rect.x, c.x);
    ASSERT_EQ(layout.links.size(), 1u);
    EXPECT_FLOAT_EQ(layout.links[0].rect.x, c.x);
    EXPECT_FLOAT_EQ(layout.links[0].rect.y, c.y);
}

// Builds test names such as "LeftTop". The enum values serve as indexes, so both arrays must keep
// the order in which the enums are declared. The names must also differ from each other and hold
// only letters and digits.
std::string AlignName(const ::testing::TestParamInfo<AlignCase>& info) {
    static const char* const kHorizontal[] = {"Left", "Center", "Right"};
    static const char* const kVertical[] = {"Top", "Middle", "Bottom"};
    return std::string(kHorizontal[int(info.param.horizontal)]) + kVertical[int(info.param.vertical)];
}

INSTANTIATE_TEST_SUITE_P(Cases, TextAlignTest,
                         ::testing::Values(AlignCase{HorizontalAlign::Left, VerticalAlign::Top, 10, 20},
                                           AlignCase{HorizontalAlign::Center, VerticalAlign::Top, 50, 20},
                                           AlignCase{HorizontalAlign::Right, VerticalAlign::Top, 90, 20},
                                           AlignCase{HorizontalAlign::Left, VerticalAlign::Middle, 10, 44},
                                           AlignCase{HorizontalAlign::Center, VerticalAlign::Bottom, 50, 68},
                                           AlignCase{HorizontalAlign::Right, VerticalAlign::Bottom, 90, 68}),
                         AlignName);

TEST_F(TextLayoutTest, EachLineIsAlignedOnItsOwn) {
    options.box.w = 50;
    options.horizontal = HorizontalAlign::Center;
    TextLayout layout = Lay("aaaa bbbb cc");
    ASSERT_EQ(LineTexts(layout), (Lines{"aaaa bbbb", "cc"}));
    // The lines are 45 and 10 wide in a box of 50, so they start at 5 / 2 = 2.5 and 40 / 2 = 20.
    EXPECT_FLOAT_EQ(layout.lines[0].x, 2.5f);
    EXPECT_FLOAT_EQ(layout.lines[1].x, 20);
}

TEST_F(TextLayoutTest, LinkRectanglesAndHitTests) {
    TextLayout layout = Lay("<link=shop>Shop</link> here");
    ASSERT_EQ(layout.links.size(), 1u);
    EXPECT_EQ(layout.links[0].id, "shop");
    struct Probe {
        text::Point point;
        std::optional<std::string> expected;
    };
    // The link is 20 x 12 at the origin. Its left and top edges count as inside and the right and
    // bottom ones do not, so two areas that touch never both claim a point.
    const Probe probes[] = {
        {{10, 6}, "shop"},           // inside
        {{0, 0}, "shop"},            // left/top edges belong to the link
        {{19.9f, 11.9f}, "shop"},    // just short of the far corner
        {{20, 6}, std::nullopt},     // right edge does not
        {{10, 12}, std::nullopt},    // nor the bottom edge
        {{-0.1f, 6}, std::nullopt},  // outside
        {{30, 6}, std::nullopt},     // plain text after the link
    };
    for (const Probe& p : probes) {
        EXPECT_EQ(LinkAt(layout, p.point), p.expected) << p.point.x << "," << p.point.y;
    }
}

TEST_F(TextLayoutTest, WrappedLinkHasOneRectanglePerLine) {
    options.box = {100, 50, 40, 60};  // eight code points a line
    TextLayout layout = Lay("Go <link=buy>buy this now</link>");
    // "Go " takes 15, so the first area starts at 100 + 15. The space at the break is dropped, and
    // "this now" fills the second line with 8 x 5 = 40, one line height lower at 62.
    ASSERT_EQ(LineTexts(layout), (Lines{"Go buy", "this now"}));
    ASSERT_EQ(layout.links.size(), 2u);
    EXPECT_FLOAT_EQ(layout.links[0].rect.x, 115);
    EXPECT_FLOAT_EQ(layout.links[0].rect.w, 15);
    EXPECT_FLOAT_EQ(layout.links[0].rect.y, 50);
    EXPECT_FLOAT_EQ(layout.links[1].rect.x, 100);
    EXPECT_FLOAT_EQ(layout.links[1].rect.w, 40);
    EXPECT_FLOAT_EQ(layout.links[1].rect.y, 62);
    // Both areas carry the id of the one link, so a tap on either line finds it.
    EXPECT_EQ(LinkAt(layout, {120, 55}), "buy");
    EXPECT_EQ(LinkAt(layout, {105, 70}), "buy");
    EXPECT_EQ(LinkAt(layout, {105, 55}), std::nullopt);  // "Go"
}

TEST_F(TextLayoutTest, LinkRectCoversTheWholeLineHeight) {
    TextLayout layout = Lay("<size=20>Big</size> <link=tip>tip</link>");
    ASSERT_EQ(layout.links.size(), 1u);
    EXPECT_FLOAT_EQ(layout.links[0].rect.y, 0);
    EXPECT_FLOAT_EQ(layout.links[0].rect.h, 24);
    // The small text starts at 19.2 - 9.6 = 9.6, so this point at y = 2 lies above its letters and
    // is still a hit.
    EXPECT_EQ(LinkAt(layout, {layout.links[0].rect.x + 1, 2}), "tip");
}

}  // namespace
}  // namespace engine
