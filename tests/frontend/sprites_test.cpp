// SVG sprites: reading the root, resizing it, size buckets, and the game's art itself (every name the
// scenes use exists and rasterises, in the palette's style). None of this needs a display.
#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>

#include "content/content.hpp"
#include "frontend/sprites.hpp"

namespace {

// Binary mode keeps the bytes as they are. A file that cannot be opened gives an empty string and
// no error, so a test that could pass on empty text has to check what it got.
std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// ---------------------------------------------------------------- the root element

TEST(ReadSvgInfo, ReadsTheViewBoxAndTheSlice) {
    struct Case {
        const char* svg;
        bool ok;
        float w, h, slice;
    };
    // The good rows cover quotes of both kinds, commas in the view box, a header and a comment
    // before the root, and a size taken from width and height when there is no view box. A slice
    // of 50 from both sides of 100 leaves nothing between, so it reads as 0. In the rows that must
    // fail the numbers are not looked at.
    const Case cases[] = {
        {R"(<svg xmlns="x" viewBox="0 0 200 40" data-slice="18"><rect/></svg>)", true, 200, 40, 18},
        {R"(<?xml version="1.0"?><!-- a --><svg viewBox='0,0,100,50'></svg>)", true, 100, 50, 0},
        {R"(<svg width="64px" height="32px"></svg>)", true, 64, 32, 0},
        {R"(<svg viewBox="0 0 100 100" data-slice="50"></svg>)", true, 100, 100, 0},  // no middle left
        {R"(<svg viewBox="0 0 0 100"></svg>)", false, 0, 0, 0},
        {R"(<svg viewBox="0 0 100"></svg>)", false, 0, 0, 0},
        {R"(<svgfoo viewBox="0 0 1 1"></svgfoo>)", false, 0, 0, 0},
        {R"(<svg viewBox="0 0 10 10)", false, 0, 0, 0},
        {"not an image", false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        frontend::SvgInfo info;
        ASSERT_EQ(frontend::ReadSvgInfo(c.svg, info), c.ok) << c.svg;
        if (!c.ok) continue;
        EXPECT_EQ(info.width, c.w) << c.svg;
        EXPECT_EQ(info.height, c.h) << c.svg;
        EXPECT_EQ(info.slice, c.slice) << c.svg;
    }
}

TEST(SizedSvg, ReplacesTheRootSizeOnly) {
    std::string svg =
        R"(<svg width="10" viewBox="0 0 100 50" height="5"><rect width="7" stroke-width="3"/></svg>)";
    // The old width and height stand on either side of the view box, so both have to be found and
    // dropped wherever they are among the attributes.
    std::string sized = frontend::SizedSvg(svg, 300, 60);
    EXPECT_NE(sized.find(R"(width="300" height="60" preserveAspectRatio="none")"), std::string::npos)
        << sized;
    EXPECT_EQ(sized.find(R"(width="10")"), std::string::npos) << sized;
    EXPECT_NE(sized.find(R"(<rect width="7" stroke-width="3"/>)"), std::string::npos) << "children untouched";
    frontend::SvgInfo info;
    ASSERT_TRUE(frontend::ReadSvgInfo(sized, info));
    // The view box wins over the new width of 300, so the slice, given in the drawing's units,
    // keeps its meaning after resizing.
    EXPECT_EQ(info.width, 100);  // the drawing's own units stay
}

TEST(SizedSvg, StretchesToTheAskedSize) {
    // A full-size square stretched to 80 x 20 covers all of it.
    std::string svg = R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 10 10">)"
                      R"(<rect x="0" y="0" width="10" height="10" fill="#ff0000"/></svg>)";
    // If the proportions were kept, the square would cover just 20 x 20 in the middle and leave
    // the corners empty.
    std::string sized = frontend::SizedSvg(svg, 80, 20);
    // SDL reads straight from the string's memory without copying it, so the string must live
    // until the image is loaded. The loader does not close the stream, hence the close afterwards.
    SDL_RWops* rw = SDL_RWFromConstMem(sized.data(), int(sized.size()));
    SDL_Surface* s = IMG_LoadSizedSVG_RW(rw, 80, 20);
    SDL_RWclose(rw);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->w, 80);
    EXPECT_EQ(s->h, 20);
    // The loader may choose its own pixel format; the conversion fixes the order of the bytes read
    // below.
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_RGBA32, 0);
    auto* px = static_cast<const uint8_t*>(rgba->pixels);
    // The pixel at x = 77, y = 18, close to the bottom right corner of the 80 x 20 picture.
    const uint8_t* corner = px + size_t(rgba->pitch) * 18 + 77 * 4;
    EXPECT_GT(corner[0], 200);
    EXPECT_GT(corner[3], 200);
    SDL_FreeSurface(rgba);
    SDL_FreeSurface(s);
}

TEST(SizeBucket, RoundsUpInSmallSteps) {
    EXPECT_EQ(frontend::SizeBucket(-3), 8);
    EXPECT_EQ(frontend::SizeBucket(0), 8);
    EXPECT_EQ(frontend::SizeBucket(8), 8);
    EXPECT_EQ(frontend::SizeBucket(64), 64);
    EXPECT_EQ(frontend::SizeBucket(5000), 2048);
    int last = 8;
    // Walks up in steps of 7 percent and checks that the buckets never go down. For a size of 100
    // the bucket must lie between 99.5 and 121.
    for (float px = 8.5f; px < 2048; px *= 1.07f) {
        int b = frontend::SizeBucket(px);
        EXPECT_GE(float(b), px - 0.5f) << "a raster never smaller than it is drawn";
        EXPECT_LE(float(b), px * 1.2f + 1) << "nor much larger";
        EXPECT_GE(b, last);
        last = b;
    }
    // Nearby sizes share a raster.
    EXPECT_EQ(frontend::SizeBucket(97), frontend::SizeBucket(101));
}

// A name is used to build a file name, so separators and a leading dot are refused. Dots and
// hyphens further on are allowed.
TEST(IsSpriteName, RefusesPaths) {
    EXPECT_TRUE(frontend::IsSpriteName("Apple"));
    EXPECT_TRUE(frontend::IsSpriteName("icon_coin"));
    EXPECT_TRUE(frontend::IsSpriteName("belt-end.v2"));
    for (const char* bad : {"", "../secret", "a/b", ".hidden", "a b", "x\\y"})
        EXPECT_FALSE(frontend::IsSpriteName(bad)) << bad;
}

// ---------------------------------------------------------------- the game's art

std::set<std::string> NamesInArtDoc() {
    // CS_TEST_DIR comes from the build, so the document is found whatever directory the test is
    // run from.
    std::string doc = ReadFile(std::filesystem::path(CS_TEST_DIR) / ".." / "docs" / "art.md");
    std::set<std::string> names;
    // Matches the first column of a table row. The second pattern then takes each name in
    // backticks from it, so one cell can list several and a heading without backticks adds none.
    std::regex row(R"(^\| ([^|]*)\|)");
    std::regex name("`([^`]+)`");
    std::istringstream lines(doc);
    for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        if (!std::regex_search(line, m, row)) continue;
        // A named copy is needed: the regex iterators below point into this string, and a
        // temporary would be gone while they are in use.
        std::string cell = m[1];
        for (auto it = std::sregex_iterator(cell.begin(), cell.end(), name); it != std::sregex_iterator();
             ++it)
            names.insert((*it)[1]);
    }
    return names;
}

std::filesystem::path SpriteDir() {
    return std::filesystem::path(content::DataDir()) / "sprites";
}

TEST(GameArt, EveryNameInTheArtListHasASprite) {
    std::set<std::string> names = NamesInArtDoc();
    // An unreadable document gives an empty set, and the loop below would then pass without
    // checking anything.
    ASSERT_GE(names.size(), 40u) << "the art list was not read";
    for (const std::string& n : names)
        EXPECT_TRUE(std::filesystem::exists(SpriteDir() / (n + ".svg"))) << "no sprite for " << n;
}

TEST(GameArt, EverySpriteRasterisesSmallAndLarge) {
    size_t count = 0;
    for (auto& entry : std::filesystem::directory_iterator(SpriteDir())) {
        if (entry.path().extension() != ".svg") continue;
        ++count;
        std::string name = entry.path().stem().string();
        std::string text = ReadFile(entry.path());
        frontend::SvgInfo info;
        ASSERT_TRUE(frontend::ReadSvgInfo(text, info)) << name;
        EXPECT_EQ(text.find("<text"), std::string::npos) << name << ": no text baked into images";
        EXPECT_EQ(text.find("<image"), std::string::npos) << name << ": no embedded bitmaps";
        for (float scale : {0.24f, 1.0f, 3.0f}) {  // a phone's small icon to a large desktop window
            // The size is cut to whole pixels but never below 4, so a small drawing still gives a
            // picture that can be counted.
            int w = std::max(4, int(info.width * scale)), h = std::max(4, int(info.height * scale));
            std::string sized = frontend::SizedSvg(text, w, h);
            SDL_RWops* rw = SDL_RWFromConstMem(sized.data(), int(sized.size()));
            SDL_Surface* s = IMG_LoadSizedSVG_RW(rw, w, h);
            SDL_RWclose(rw);
            ASSERT_NE(s, nullptr) << name;
            SDL_Surface* rgba = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_RGBA32, 0);
            // Counts the pixels whose alpha, the fourth byte, is above 128. At least a twentieth
            // of the area must be covered: over 320 pixels in a picture of 80 x 80.
            size_t opaque = 0;
            for (int y = 0; y < rgba->h; ++y)
                for (int x = 0; x < rgba->w; ++x)
                    opaque += static_cast<const uint8_t*>(
                                  rgba->pixels)[size_t(y) * size_t(rgba->pitch) + size_t(x) * 4 + 3] > 128;
            EXPECT_GT(opaque, size_t(rgba->w * rgba->h) / 20)
                << name << " at " << scale << " is nearly empty";
            SDL_FreeSurface(rgba);
            SDL_FreeSurface(s);
        }
    }
    // An empty folder would pass the loop above without a single check.
    EXPECT_GE(count, 40u);
}

// Rasterised at the art's own size, RGBA.
SDL_Surface* Raster(const std::string& name) {
    std::string text = ReadFile(SpriteDir() / (name + ".svg"));
    frontend::SvgInfo info;
    // Null stands for a root that cannot be read as well as for a failed raster, so callers test
    // one value.
    if (!frontend::ReadSvgInfo(text, info)) return nullptr;
    std::string sized = frontend::SizedSvg(text, int(info.width), int(info.height));
    SDL_RWops* rw = SDL_RWFromConstMem(sized.data(), int(sized.size()));
    SDL_Surface* s = IMG_LoadSizedSVG_RW(rw, int(info.width), int(info.height));
    SDL_RWclose(rw);
    if (!s) return nullptr;
    // The conversion makes a new surface, so the loaded one is freed here and the caller has to
    // free the one returned.
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(s);
    return rgba;
}

TEST(GameArt, TintedPiecesAreWhiteAndFramesStretchByNineSlices) {
    // The game tints these by colour, so their faces are white.
    struct Spot {
        const char* name;
        int x, y;
    };
    // The positions are in the drawing's own units, which match pixels because Raster keeps the
    // art's own size. They must lie inside the picture, as the read below does not check them.
    for (Spot spot : {Spot{"bar_fill", 100, 12}, Spot{"bar_back", 100, 28}, Spot{"scanner_light", 30, 30}}) {
        SDL_Surface* s = Raster(spot.name);
        ASSERT_NE(s, nullptr) << spot.name;
        const uint8_t* p =
            static_cast<const uint8_t*>(s->pixels) + size_t(spot.y) * size_t(s->pitch) + size_t(spot.x) * 4;
        // The lowest of the three colours is tested, so a face with any cast fails. A tint
        // multiplies the colour, and only a white face shows it unchanged.
        EXPECT_GT(std::min({p[0], p[1], p[2]}), 240) << spot.name;
        EXPECT_GT(p[3], 240) << spot.name;
        SDL_FreeSurface(s);
    }
    // Their corners stay round however wide the game makes them.
    for (const char* name : {"panel", "button", "bar_back", "bar_fill"}) {
        frontend::SvgInfo info;
        ASSERT_TRUE(frontend::ReadSvgInfo(ReadFile(SpriteDir() / (std::string(name) + ".svg")), info));
        // The slice reads as 0 when the attribute is absent or leaves no middle, so this catches
        // both.
        EXPECT_GT(info.slice, 0) << name;
    }
}

}  // namespace
