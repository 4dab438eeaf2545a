// The scene drawer on SDL's software renderer into a plain picture, so what is drawn where can be checked
// without a display: tint, alpha, fill, nine slices, rotation and flips, the text where its layout says.
#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>
#include <SDL2/SDL_ttf.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "content/content.hpp"
#include "engine/input.hpp"
#include "engine/sprite.hpp"
#include "engine/ui.hpp"
#include "frontend/draw.hpp"

namespace {

using engine::Color;
using engine::Vec2;

// The pixel positions in the tests below are worked out for this size, so changing it moves the
// canvas scale and the world scale under them.
constexpr int kW = 640, kH = 360;

class SceneDrawTest : public ::testing::Test {
protected:
    // Each step needs the ones before it: the fonts need SDL_ttf running, the software renderer
    // draws into the surface, the caches are made on the renderer, and the drawer is given the
    // caches and the fonts.
    void SetUp() override {
        ASSERT_EQ(TTF_Init(), 0);
        // RGBA32 means the bytes lie in the order red, green, blue, alpha on any machine, which is
        // what At reads.
        surface_ = SDL_CreateRGBSurfaceWithFormat(0, kW, kH, 32, SDL_PIXELFORMAT_RGBA32);
        renderer_ = SDL_CreateSoftwareRenderer(surface_);
        ASSERT_NE(renderer_, nullptr) << SDL_GetError();
        fonts_ = std::make_shared<frontend::FontSet>();
        sprites_ = std::make_unique<frontend::SpriteCache>(renderer_, content::DataDir() + "/sprites");
        texts_ = std::make_unique<frontend::TextCache>(renderer_, fonts_);
        drawer_ = std::make_unique<frontend::SceneDrawer>(renderer_, *sprites_, *texts_, *fonts_);
        w_.SetScreenSize({kW, kH});
        // The measurer shares its font set with the text cache, so layouts are measured with the
        // same fonts the text is drawn in.
        w_.Use<engine::Ui>().SetMeasurer(std::make_shared<frontend::FontMeasurer>(fonts_));
        engine::Entity& camera = w_.Create("Camera");
        camera_ = &camera.Add<engine::Camera>();
        // The size is half the height of the view, so 360 pixels cover 3.6 units.
        camera_->orthographicSize = 1.8f;  // 100 pixels a unit
        camera_->background = Color::White();
        canvas_ = &w_.Create("Canvas");
        canvas_->Add<engine::Canvas>();
    }
    // Taken down in reverse: the drawer uses the caches, and the caches' textures belong to the
    // renderer, so they must go before it. The surface outlives the renderer that draws into it,
    // and SDL_ttf stops last.
    void TearDown() override {
        drawer_.reset();
        texts_.reset();
        sprites_.reset();
        // The world is destroyed only after TearDown, so its measurer is taken away here, before
        // the fonts it uses are closed.
        if (w_.Find<engine::Ui>()) w_.Find<engine::Ui>()->SetMeasurer(nullptr);
        if (fonts_) fonts_->Close();
        if (renderer_) SDL_DestroyRenderer(renderer_);
        if (surface_) SDL_FreeSurface(surface_);
        TTF_Quit();
    }

    void Draw() {
        drawer_->Draw(w_);
        // SDL may queue drawing commands until the frame is presented. Without this call the
        // pixels read afterwards could still be those of the previous picture.
        SDL_RenderPresent(renderer_);
    }
    // Rows are found by the pitch, since a surface may pad them beyond 4 bytes a pixel. There is
    // no bounds check, so x must be within 0..639 and y within 0..359.
    std::array<int, 4> At(int x, int y) const {
        const uint8_t* p = static_cast<const uint8_t*>(surface_->pixels) +
                           size_t(y) * size_t(surface_->pitch) + size_t(x) * 4;
        return {p[0], p[1], p[2], p[3]};
    }
    // Anything above 245 in all three colours counts as white, so the faintest antialiasing at an
    // edge is not taken for ink.
    bool White(int x, int y) const {
        auto p = At(x, y);
        return p[0] > 245 && p[1] > 245 && p[2] > 245;
    }

    // A screen element placed in screen pixels (the canvas is 640 x 360 at a scale of 1/3).
    engine::Entity& Element(const char* name, engine::PixelRect screen) {
        const float s = engine::ScreenCanvasScale(w_.ScreenSize());
        engine::Entity& e = w_.Create(name, canvas_);
        auto& r = e.Add<engine::UiRect>();
        // Anchor and pivot are both the top left corner, and canvas y grows upwards, hence the
        // minus on y below. At a scale of 1/3, a box at (100, 100) of 50 x 50 pixels gets the
        // position (300, -300) and the size 150 x 150.
        r.anchorMin = r.anchorMax = {0, 1};
        r.pivot = {0, 1};
        r.anchoredPosition = {screen.x / s, -screen.y / s};
        r.sizeDelta = {screen.w / s, screen.h / s};
        return e;
    }
    // Place and size are in world units, so a size of 1.2 covers 120 pixels. The sprite's name
    // also serves as the object's name.
    engine::SpriteRenderer& WorldSprite(const char* sprite, Vec2 at, float size) {
        engine::Entity& e = w_.Create(sprite);
        e.SetPosition({at.x, at.y});
        auto& s = e.Add<engine::SpriteRenderer>();
        s.sprite = sprite;
        s.size = {size, size};
        return s;
    }

    engine::World w_;
    SDL_Surface* surface_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    std::shared_ptr<frontend::FontSet> fonts_;
    std::unique_ptr<frontend::SpriteCache> sprites_;
    std::unique_ptr<frontend::TextCache> texts_;
    std::unique_ptr<frontend::SceneDrawer> drawer_;
    // This and canvas_ point at things the world owns, so TearDown does not free them.
    engine::Camera* camera_ = nullptr;
    engine::Entity* canvas_ = nullptr;
};

TEST_F(SceneDrawTest, ClearsToTheCameraBackground) {
    camera_->background = Color::Hex(0x2a9d8f);
    Draw();
    auto p = At(10, 10);
    EXPECT_EQ(p[0], 0x2a);
    EXPECT_EQ(p[1], 0x9d);
    EXPECT_EQ(p[2], 0x8f);
}

TEST_F(SceneDrawTest, ImageTintTimesGroupAlpha) {
    engine::Entity& e = Element("Box", {100, 100, 50, 50});
    e.Add<engine::Image>().color = Color::Hex(0xff0000);
    // Red at half alpha over white keeps red at 255 and leaves green and blue at half of 255,
    // about 128. The last check reads x = 160, just past the box's right edge at 150.
    e.Add<engine::CanvasGroup>().alpha = 0.5f;
    Draw();
    auto p = At(125, 125);
    EXPECT_EQ(p[0], 255);
    EXPECT_NEAR(p[1], 128, 2);
    EXPECT_NEAR(p[2], 128, 2);
    EXPECT_TRUE(White(160, 125));
}

TEST_F(SceneDrawTest, HorizontalFillKeepsTheLeftPart) {
    engine::Entity& e = Element("Bar", {100, 100, 200, 20});
    auto& image = e.Add<engine::Image>();
    image.color = Color::Black();
    image.fillMethod = engine::Image::FillMethod::Horizontal;
    // A quarter of 200 pixels is 50, so the fill ends at x = 150: the checks read 10 pixels to
    // either side of that edge.
    image.SetFill(0.25f);
    Draw();
    EXPECT_FALSE(White(140, 110));
    EXPECT_TRUE(White(160, 110));
}

TEST_F(SceneDrawTest, PressedButtonShowsItsPressedTint) {
    engine::Entity& e = Element("Button", {100, 100, 100, 50});
    e.Add<engine::Image>();
    auto& button = e.Add<engine::Button>();
    auto& input = *w_.Find<engine::Input>();
    // The press lands in the middle of the button. A frame has to run before drawing, since the
    // button learns of the pointer there and not when the event is fed.
    input.FeedPointerDown({150, 125});
    w_.RunFrame(1.0f / 60);
    ASSERT_TRUE(button.Pressed());
    Draw();
    EXPECT_NEAR(At(150, 125)[0], 199, 2);  // 0.78 of white
    // Disabled before the release, so the next picture shows the disabled tint. A half-transparent
    // grey of 199 over white gives (199 + 255) / 2 = 227.
    button.SetInteractable(false);
    input.FeedPointerUp({150, 125});
    w_.RunFrame(1.0f / 60);
    Draw();
    auto p = At(150, 125);
    EXPECT_NEAR(p[0], 227, 3) << "half-transparent grey over white";
}

TEST_F(SceneDrawTest, NineSlicedFrameKeepsRoundCorners) {
    engine::Entity& e = Element("Panel", {40, 100, 560, 120});
    e.Add<engine::Image>().sprite = "panel";
    Draw();
    // The corner is as wide as it is high: the first inked pixel along the top row and down the left
    // column are as far from the corner.
    int along = 0, down = 0;
    while (along < 200 && White(40 + along, 101)) ++along;
    while (down < 100 && White(41, 100 + down)) ++down;
    // A square corner would give 0 both ways and pass the comparison below, so this first makes
    // sure that the corner is rounded at all. The limits in the loops keep the scans inside the
    // picture if nothing was drawn.
    EXPECT_GT(along, 3);
    EXPECT_NEAR(along, down, 2) << "a stretched corner is an oval";
    EXPECT_FALSE(White(320, 160)) << "the middle is filled";
}

TEST_F(SceneDrawTest, LabelInkSitsInItsLayout) {
    engine::Entity& e = Element("Title", {50, 50, 500, 100});
    auto& label = e.Add<engine::Label>();
    label.text = "Checkout <b>Shift</b>";
    label.color = Color::Black();
    label.fontSize = 120;  // 40 pixels on this screen
    Draw();
    // The layout is read after Draw, and its rectangles are compared directly with pixel
    // positions, so they are in screen pixels and not in canvas units.
    const engine::TextLayout& layout = label.Layout();
    ASSERT_EQ(layout.lines.size(), 1u);
    const engine::TextLine& line = layout.lines[0];
    // The bold tag splits the line into two runs, one plain and one bold.
    ASSERT_EQ(line.runs.size(), 2u);
    // The bounds start inside out, so the first inked pixel sets all four. If nothing is drawn,
    // maxX - minX stays negative and the check of the span fails.
    int minX = kW, maxX = -1, minY = kH, maxY = -1;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            if (!White(x, y)) {
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
                minY = std::min(minY, y);
                maxY = std::max(maxY, y);
            }
    const engine::text::Rect first = line.runs.front().rect, last = line.runs.back().rect;
    // One pixel of slack on each side allows for antialiasing and for the cut to whole numbers.
    EXPECT_GE(minX, int(first.x) - 1);
    EXPECT_LE(maxX, int(last.x + last.w) + 1);
    // The two limits above would also hold for text drawn far too small; the ink must fill over
    // nine tenths of the measured width as well.
    EXPECT_GT(maxX - minX, int((last.x + last.w - first.x) * 0.9f)) << "the ink spans the measured runs";
    EXPECT_GE(minY, int(line.y));
    EXPECT_LE(maxY, int(line.y + line.height));
    EXPECT_LT(minY, int(line.baseline)) << "capitals rise above the baseline";
}

TEST_F(SceneDrawTest, InlineSpriteIsDrawnInItsSquare) {
    engine::Entity& e = Element("Order", {50, 50, 500, 100});
    auto& label = e.Add<engine::Label>();
    label.text = "<sprite name=\"Tomato\">";
    // 150 canvas units are 50 pixels on this screen.
    label.fontSize = 150;
    Draw();
    const engine::PlacedRun& run = label.Layout().lines.at(0).runs.at(0);
    ASSERT_EQ(run.kind, engine::RunKind::Sprite);
    auto p = At(int(run.rect.x + run.rect.w / 2), int(run.rect.y + run.rect.h * 0.6f));
    EXPECT_GT(p[0], p[1] + 80) << "the tomato's red";
}

TEST_F(SceneDrawTest, SpritesTurnFlipAndTint) {
    // The arrow points along +x; turned a quarter counter-clockwise it points up.
    engine::SpriteRenderer& up = WorldSprite("compass_arrow", {-2, 0}, 1.2f);
    up.Owner().SetRotation(90);
    engine::SpriteRenderer& left = WorldSprite("compass_arrow", {0, 0}, 1.2f);
    left.flipX = true;
    engine::SpriteRenderer& tinted = WorldSprite("bar_fill", {2, 0}, 1.2f);
    tinted.color = Color::Hex(0x0000ff);
    Draw();
    // Reads the pixel under a world point. The white background has enough red but fails on green,
    // so empty space never counts as coral.
    auto coral = [&](Vec2 world) {
        Vec2 s = camera_->WorldToScreen(world);
        auto p = At(int(s.x), int(s.y));
        return p[0] > 180 && p[1] < 150;
    };
    // The head is wide and the shaft narrow: beside the head is coral, beside the shaft is not.
    EXPECT_TRUE(coral({-1.7f, 0.1f}));
    // Both points lie 0.3 to the right of the arrow's position, one above it and one below. Only
    // the head reaches that far, so the pair tells an arrow turned up from one turned down.
    EXPECT_FALSE(coral({-1.7f, -0.3f}));
    EXPECT_TRUE(coral({-0.1f, 0.3f}));  // the flipped arrow's head is on the left
    // Without the flip the head would be on the right, and both of these checks would come out the
    // other way round.
    EXPECT_FALSE(coral({0.3f, 0.3f}));
    Vec2 s = camera_->WorldToScreen({2, 0});
    auto p = At(int(s.x), int(s.y) - 2);
    // The tint multiplies the sprite's white face, so red falls towards 0 while blue stays high.
    EXPECT_LT(p[0], 30);
    EXPECT_GT(p[2], 200);
}

TEST_F(SceneDrawTest, LinesAreBandsWithClosedCorners) {
    auto& line = w_.Create("Band").Add<engine::LineRenderer>();
    // A bend of a right angle at the origin. With a width of 0.4 the band reaches 0.2 to each side
    // of its line, so 0.15 is inside and 0.3 is outside.
    line.points = {{-2, 0}, {0, 0}, {0, 1.5f}};
    line.width = 0.4f;
    line.color = Color::Hex(0x264653);
    Draw();
    auto dark = [&](Vec2 world) {
        Vec2 s = camera_->WorldToScreen(world);
        return At(int(s.x), int(s.y))[0] < 80;
    };
    EXPECT_TRUE(dark({-1, 0.15f}));
    EXPECT_FALSE(dark({-1, 0.3f}));
    EXPECT_TRUE(dark({0.1f, 1}));
    // This point is right of where the first stretch ends and below where the second begins, so
    // neither covers it and only the joint between them can.
    EXPECT_TRUE(dark({0.12f, -0.12f})) << "the outer corner is filled";
}

TEST_F(SceneDrawTest, TiledLineRepeatsItsSprite) {
    auto& line = w_.Create("Belt").Add<engine::LineRenderer>();
    line.points = {{-3, 0}, {3, 0}};
    line.width = 1.6f;
    line.sprite = "belt";
    // The band is 6 units long and reaches 0.8 to each side. The rail is read at 0.73, close to
    // that edge, and at several places along the band, so a gap or a sprite laid just once would
    // show.
    Draw();
    // The band's rails are light and its middle is dark everywhere along it.
    for (float x : {-2.7f, -1.1f, 0.3f, 2.6f}) {
        Vec2 rail = camera_->WorldToScreen({x, 0.73f});
        Vec2 middle = camera_->WorldToScreen({x, 0.3f});
        EXPECT_GT(At(int(rail.x), int(rail.y))[0], 120) << x;
        EXPECT_LT(At(int(middle.x), int(middle.y))[0], 100) << x;
    }
    EXPECT_EQ(drawer_->LastCounts().placeholders, 0);
}

TEST_F(SceneDrawTest, TextFieldShowsItsPlaceholderUntilTyped) {
    engine::Entity& e = Element("Field", {100, 100, 300, 60});
    e.Add<engine::Image>();
    auto& field = e.Add<engine::TextInput>();
    field.placeholder = "Name";
    // Draws anew, then counts the pixels darker than 200 inside the field's box. The field's own
    // face is white, so the count is that of the text.
    auto inked = [&] {
        Draw();
        int n = 0;
        for (int y = 100; y < 160; ++y)
            for (int x = 100; x < 400; ++x) n += At(x, y)[0] < 200;
        return n;
    };
    EXPECT_GT(inked(), 30);
    field.placeholder.clear();
    // With the placeholder cleared nothing dark is left, which shows that the ink counted before
    // was the placeholder's.
    EXPECT_EQ(inked(), 0);
    field.SetText("Ada");
    EXPECT_GT(inked(), 30);
}

TEST_F(SceneDrawTest, SpritesRasterisedSideBySideLookLikeOnesMadeOneByOne) {
    WorldSprite("table", {-1.5f, 0.5f}, 1.4f);
    WorldSprite("Apple", {0.5f, -0.5f}, 0.6f).Owner().SetRotation(30);
    auto& line = w_.Create("Belt").Add<engine::LineRenderer>();
    line.points = {{-3, -1.2f}, {3, -1.2f}};
    line.width = 0.5f;
    line.sprite = "belt";
    Element("Panel", {400, 20, 200, 120}).Add<engine::Image>().sprite = "panel";
    Element("Missing", {400, 200, 100, 40}).Add<engine::Image>().sprite = "nothing_here";
    // Copies the whole pixel buffer, because the next Draw paints over the same surface.
    auto picture = [&] {
        Draw();
        const auto* p = static_cast<const uint8_t*>(surface_->pixels);
        return std::vector<uint8_t>(p, p + size_t(surface_->pitch) * kH);
    };
    const std::vector<uint8_t> first = picture();  // the new scene's sprites, rasterised together
    // A copy, since the second Draw replaces the counts it is compared with.
    const frontend::DrawCounts counts = drawer_->LastCounts();
    const size_t rasters = sprites_->RasterCount();
    for (int i = 0; i <= 300; ++i) sprites_->EndFrame();  // long unused: every raster goes
    ASSERT_EQ(sprites_->RasterCount(), 0u);
    const std::vector<uint8_t> again = picture();  // the same scene, each made when first drawn
    // Byte for byte equal: a raster may not depend on whether it was made together with others or
    // alone.
    EXPECT_EQ(first, again);
    EXPECT_EQ(sprites_->RasterCount(), rasters);
    EXPECT_EQ(drawer_->LastCounts().sprites, counts.sprites);
    EXPECT_EQ(drawer_->LastCounts().placeholders, 1) << "the walk that finds the sprites draws nothing";
}

TEST_F(SceneDrawTest, MissingSpritesArePlaceholders) {
    Element("Broken", {10, 10, 100, 40}).Add<engine::Image>().sprite = "nothing_here";
    WorldSprite("../etc/passwd", {0, 0}, 1);
    Draw();
    EXPECT_EQ(drawer_->LastCounts().placeholders, 2);
    // The name that looks like a path is reported in the same way as the one without a file. The
    // set holds each name once, in sorted order.
    EXPECT_EQ(sprites_->Missing(), (std::set<std::string>{"../etc/passwd", "nothing_here"}));
}

}  // namespace
