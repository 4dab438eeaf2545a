#include "engine/rich_text.hpp"

#include <gtest/gtest.h>

#include <ostream>

namespace engine {

// Readable failure output for run lists.
void PrintTo(const TextRun& run, std::ostream* os) {
    static const char* kKinds[] = {"Text", "Sprite", "Break"};
    *os << kKinds[static_cast<int>(run.kind)] << "{\"" << run.text << "\"";
    if (run.color) {
        *os << " rgba(" << +run.color->r << "," << +run.color->g << "," << +run.color->b << ","
            << +run.color->a << ")";
    }
    if (run.bold) *os << " b";
    if (run.italic) *os << " i";
    if (!(run.size == RunSize{})) *os << " size=" << run.size.scale << "*base+" << run.size.offset;
    if (!run.style.empty()) *os << " style=" << run.style;
    if (run.link) *os << " link=\"" << *run.link << "\"";
    if (!run.sprite.empty()) *os << " sprite=" << run.sprite;
    *os << "}";
}

namespace {

constexpr Rgba kRed{255, 0, 0, 255};
constexpr Rgba kBlue{0, 0, 255, 255};

// The base for the wrappers below: all formatting stays at its default, which is also what the
// parser must give for text outside any tag.
TextRun Txt(std::string text) {
    TextRun run;
    run.text = std::move(text);
    return run;
}
TextRun Break() {
    TextRun run;
    run.kind = RunKind::LineBreak;
    return run;
}
TextRun Sprite(std::string name) {
    TextRun run;
    run.kind = RunKind::Sprite;
    run.sprite = std::move(name);
    return run;
}
// This and the wrappers after it take a run by value, change one field and return it, so they can
// be nested. Each sets a different field, so the nesting order makes no difference to the result.
TextRun Bold(TextRun run) {
    run.bold = true;
    return run;
}
TextRun Italic(TextRun run) {
    run.italic = true;
    return run;
}
TextRun Colored(TextRun run, Rgba color) {
    run.color = color;
    return run;
}
TextRun Sized(TextRun run, RunSize size) {
    run.size = size;
    return run;
}
TextRun Styled(TextRun run, std::string style) {
    run.style = std::move(style);
    return run;
}
TextRun Linked(TextRun run, std::string id) {
    run.link = std::move(id);
    return run;
}

struct ParseCase {
    const char* name;
    std::string input;
    std::vector<TextRun> expected;
};

class ParseRichTextTest : public ::testing::TestWithParam<ParseCase> {};

// Passing true turns tag handling on. The lists must match run for run, so text split into more
// pieces than expected fails even if it would look the same.
TEST_P(ParseRichTextTest, ProducesRuns) {
    const ParseCase& c = GetParam();
    EXPECT_EQ(ParseRichText(c.input, true), c.expected) << "input: " << c.input;
}

const ParseCase kParseCases[] = {
    {"Plain", "hello world", {Txt("hello world")}},
    {"Empty", "", {}},
    {"Bold", "<b>bold</b> plain", {Bold(Txt("bold")), Txt(" plain")}},
    {"TagNamesIgnoreCase", "<B>x</B><I>y</i>", {Bold(Txt("x")), Italic(Txt("y"))}},
    {"BoldNestingCounts", "<b><b>x</b>y</b>z", {Bold(Txt("xy")), Txt("z")}},
    {"BoldInsideItalic", "<i>a<b>b</b></i>", {Italic(Txt("a")), Bold(Italic(Txt("b")))}},
    {"EmptyTagPairLeavesOneRun", "a<b></b>b", {Txt("ab")}},
    {"HexColor", "<color=#ff0000>r</color>", {Colored(Txt("r"), kRed)}},
    {"QuotedHexColorWithAlpha", "<color=\"#00FF0080\">x</color>", {Colored(Txt("x"), {0, 255, 0, 0x80})}},
    {"NamedColor", "<COLOR=Orange>o</color>", {Colored(Txt("o"), {255, 165, 0, 255})}},
    {"ColorStackRestores",
     "<color=red>a<color=blue>b</color>c</color>d",
     {Colored(Txt("a"), kRed), Colored(Txt("b"), kBlue), Colored(Txt("c"), kRed), Txt("d")}},
    {"AbsoluteSize", "<size=20>x</size>y", {Sized(Txt("x"), RunSize::Absolute(20)), Txt("y")}},
    {"RelativeSizeUp", "<size=+4>x", {Sized(Txt("x"), {1, 4})}},
    {"RelativeSizeDown", "<size=-2>x", {Sized(Txt("x"), {1, -2})}},
    {"PercentSize", "<size=50%>x", {Sized(Txt("x"), {0.5f, 0})}},
    {"PercentOfAbsolute", "<size=20><size=50%>x", {Sized(Txt("x"), RunSize::Absolute(10))}},
    {"PercentOfRelative", "<size=+2><size=200%>x", {Sized(Txt("x"), {2, 4})}},
    {"SizeStackRestores",
     "<size=20>a<size=+5>b</size>c",
     {Sized(Txt("a"), RunSize::Absolute(20)), Sized(Txt("b"), RunSize::Absolute(25)),
      Sized(Txt("c"), RunSize::Absolute(20))}},
    {"Style", "<style=\"Title\">Hi</style> x", {Styled(Txt("Hi"), "Title"), Txt(" x")}},
    {"UnclosedStyleLastsToEnd",
     "<style=Price>9.99<b>!</b>\nend",
     {Styled(Txt("9.99"), "Price"), Styled(Bold(Txt("!")), "Price"), Styled(Break(), "Price"),
      Styled(Txt("end"), "Price")}},
    {"SpriteQuoted", "Pay <sprite name=\"coin\"> now", {Txt("Pay "), Sprite("coin"), Txt(" now")}},
    {"SpriteBareAndSelfClosed", "<SPRITE NAME=bag/>", {Sprite("bag")}},
    {"SpriteTakesFormat",
     "<link=buy><size=30><sprite name=coin></size></link>",
     {Linked(Sized(Sprite("coin"), RunSize::Absolute(30)), "buy")}},
    {"Link", "<link=\"buy\">Buy it</link> now", {Linked(Txt("Buy it"), "buy"), Txt(" now")}},
    // An empty id is still a link: the one who reads it decides where it goes.
    {"LinkWithEmptyId", "<link=\"\">words</link> and", {Linked(Txt("words"), ""), Txt(" and")}},
    {"LinkBareSpansFormats",
     "<link=shop>a<b>b</b></link>",
     {Linked(Txt("a"), "shop"), Linked(Bold(Txt("b")), "shop")}},
    {"LineBreaks",
     "a<br>b\nc\r\nd<br/>",
     {Txt("a"), Break(), Txt("b"), Break(), Txt("c"), Break(), Txt("d"), Break()}},
    {"BreakKeepsSize",
     "<size=30>a\n",
     {Sized(Txt("a"), RunSize::Absolute(30)), Sized(Break(), RunSize::Absolute(30))}},
    {"StrayClosingDropped", "</b>x</color>", {Txt("x")}},
    {"NonAsciiKeptWhole", "<b>Çığ</b> ölçü", {Bold(Txt("Çığ")), Txt(" ölçü")}},
    // Malformed or unknown tags stay exactly as typed.
    {"LessThanWithSpace", "a < b", {Txt("a < b")}},
    {"Heart", "<3", {Txt("<3")}},
    {"UnknownTag", "<blink>x</blink>", {Txt("<blink>x</blink>")}},
    {"UnterminatedTag", "x <b", {Txt("x <b")}},
    {"LessThanBeforeTag", "<<b>x</b>", {Txt("<"), Bold(Txt("x"))}},
    {"ShortHexColor", "<color=#12>x</color>", {Txt("<color=#12>x")}},
    {"BadHexDigit", "<color=#12345g>x", {Txt("<color=#12345g>x")}},
    {"UnknownColorName", "<color=purple>x", {Txt("<color=purple>x")}},
    {"EmptyValue", "<color=>x", {Txt("<color=>x")}},
    {"EmptyQuotedValue",
     "<color=\"\">x<size=\"\">y<style=\"\">z<sprite name=\"\">",
     {Txt("<color=\"\">x<size=\"\">y<style=\"\">z<sprite name=\"\">")}},
    {"UnclosedQuote", "<link=\"buy>x", {Txt("<link=\"buy>x")}},
    {"BadSize", "<size=big>x<size=0>y<size=+>z", {Txt("<size=big>x<size=0>y<size=+>z")}},
    {"BoldWithValue", "<b=1>x", {Txt("<b=1>x")}},
    {"TagWithJunk", "<b x>y", {Txt("<b x>y")}},
    {"SpriteWithoutName", "<sprite>x<sprite id=a>", {Txt("<sprite>x<sprite id=a>")}},
    {"StyleWithoutName", "<style>x", {Txt("<style>x")}},
    {"ClosingWithValue", "<b>x</b=1>", {Bold(Txt("x</b=1>"))}},
    {"TagDoesNotSpanLines", "<b\n>x", {Txt("<b"), Break(), Txt(">x")}},
};

// The name of each case becomes part of the test name, so it must be unique and use only letters,
// digits and underscores, or GoogleTest rejects it.
INSTANTIATE_TEST_SUITE_P(Cases, ParseRichTextTest, ::testing::ValuesIn(kParseCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ParseRichTextDisabledTest, WholeTextIsOneLiteralRun) {
    // The newline matters here: with tags off it stays inside the text and does not become a break
    // run.
    const std::string text = "<b>bold</b>\n<color=red>x";
    EXPECT_EQ(ParseRichText(text, false), std::vector<TextRun>{Txt(text)});
    EXPECT_TRUE(ParseRichText("", false).empty());
}

TEST(StripRichTextTest, KeepsOnlyVisibleCharacters) {
    // The sprite leaves nothing behind, the break tag turns into a newline, and the unknown tag
    // stays because it counts as plain text.
    EXPECT_EQ(StripRichText("<b>Hi</b> <sprite name=x><color=red>there</color><br>a < b <blink>"),
              "Hi there\na < b <blink>");
}

TEST(ParseColorTest, ReadsHexAndNames) {
    EXPECT_EQ(ParseColor("#0a0B0c"), (Rgba{10, 11, 12, 255}));
    EXPECT_EQ(ParseColor("#01020304"), (Rgba{1, 2, 3, 4}));
    EXPECT_EQ(ParseColor("YELLOW"), (Rgba{255, 255, 0, 255}));
    // Seven digits fit neither the six-digit form nor the eight-digit form with alpha. Without the
    // leading # the next text is looked up as a name and fails too.
    EXPECT_FALSE(ParseColor("#1234567"));
    EXPECT_FALSE(ParseColor("0a0b0c"));
}

TEST(RunSizeTest, ResolvesAgainstBaseAndNeverBelowOnePoint) {
    EXPECT_FLOAT_EQ(RunSize{}.Resolve(16), 16);
    EXPECT_FLOAT_EQ(RunSize::Absolute(20).Resolve(16), 20);
    // The result is scale * base + offset: 0.5 * 16 + 2 is 10. In the next case 16 - 40 is -24,
    // which is raised to 1.
    EXPECT_FLOAT_EQ((RunSize{0.5f, 2}).Resolve(16), 10);
    EXPECT_FLOAT_EQ((RunSize{1, -40}).Resolve(16), 1);
}

}  // namespace
}  // namespace engine
