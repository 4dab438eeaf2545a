// The text measurer on the DejaVu fonts: real metrics, and the same numbers the drawn text has.
#include <SDL2/SDL_ttf.h>
#include <gtest/gtest.h>

#include "frontend/fonts.hpp"

namespace {

class FontsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(TTF_Init(), 0);
        fonts_ = std::make_shared<frontend::FontSet>();
        // A skip ends the test before its body, but gtest still runs TearDown, so the library is
        // shut down on this path too.
        if (!fonts_->Usable()) GTEST_SKIP() << "no DejaVu fonts installed";
    }
    void TearDown() override {
        // Fonts must be closed while SDL_ttf is still running, hence before TTF_Quit. The pointer
        // is null if TTF_Init failed, as SetUp returned early. A test may have closed the set
        // already, so this can be a second Close.
        if (fonts_) fonts_->Close();
        TTF_Quit();
    }
    std::shared_ptr<frontend::FontSet> fonts_;
};

TEST_F(FontsTest, MeasuresWithTheFontsOwnShapes) {
    frontend::FontMeasurer m(fonts_);
    EXPECT_LT(m.Width("iiii", 32, false, false), m.Width("WWWW", 32, false, false)) << "not proportional";
    EXPECT_GT(m.Width("Checkout", 32, true, false), m.Width("Checkout", 32, false, false)) << "bold is wider";
    EXPECT_EQ(m.Width("", 32, false, false), 0);
    // Doubling the size doubles the width only roughly, since glyph advances are fitted to the
    // pixel grid; 4 pixels of slack cover that.
    EXPECT_NEAR(m.Width("Checkout", 64, false, false), 2 * m.Width("Checkout", 32, false, false), 4);
    for (float size : {12.0f, 36.0f, 96.0f}) {
        // At size 36 the line height must fall between 36 and 50.4, and the ascent between 21.6
        // and that line height.
        EXPECT_GT(m.LineHeight(size), size);
        EXPECT_LT(m.LineHeight(size), 1.4f * size);
        EXPECT_GT(m.Ascent(size), 0.6f * size);
        EXPECT_LT(m.Ascent(size), m.LineHeight(size));
    }
}

TEST_F(FontsTest, MeasuredWidthIsTheDrawnWidth) {
    frontend::FontMeasurer m(fonts_);
    for (const char* text : {"Day 3", "Toplam: 1.250 ₺", "Ünlü çay"}) {
        // 18.4 is no whole pixel size, so the measurer has to round as Pixels does or the two
        // widths part. The comparison is exact, with no tolerance.
        for (float size : {18.4f, 36.0f}) {
            TTF_Font* font = fonts_->Get(frontend::FontSet::Pixels(size), false, false);
            ASSERT_NE(font, nullptr);
            SDL_Surface* s = TTF_RenderUTF8_Blended(font, text, SDL_Color{255, 255, 255, 255});
            ASSERT_NE(s, nullptr);
            EXPECT_EQ(float(s->w), m.Width(text, size, false, false)) << text << " at " << size;
            EXPECT_EQ(float(s->h), float(TTF_FontHeight(font)));
            SDL_FreeSurface(s);
        }
    }
}

TEST_F(FontsTest, ClosedFontsFallBackToFixedMetrics) {
    frontend::FontMeasurer m(fonts_);
    // The measurer was made while the fonts were open, so the fallback has to be chosen at the
    // time of measuring, not at construction.
    fonts_->Close();
    engine::FixedMeasurer fixed;
    EXPECT_EQ(m.Width("abc", 20, false, false), fixed.Width("abc", 20, false, false));
    EXPECT_EQ(m.LineHeight(20), fixed.LineHeight(20));
}

TEST_F(FontsTest, MissingFolderIsNotUsable) {
    frontend::FontSet none("/no/such/fonts");
    EXPECT_FALSE(none.Usable());
    EXPECT_EQ(none.Get(20, true, false), nullptr);
}

TEST(FontSetPixels, RoundsIntoRange) {
    EXPECT_EQ(frontend::FontSet::Pixels(0), 1);
    EXPECT_EQ(frontend::FontSet::Pixels(-5), 1);
    EXPECT_EQ(frontend::FontSet::Pixels(23.6f), 24);
    EXPECT_EQ(frontend::FontSet::Pixels(1e9f), 400);
}

}  // namespace
