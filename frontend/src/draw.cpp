/*
 * Draws one frame of a world with SDL: the background, sprites and lines in sorted order, then the
 * UI in the engine's draw order, and last a notice about a refused scene. DrawAll runs in two
 * modes. With dry_ set it walks the same items but draws nothing, so that the sprite cache learns
 * which names and pixel sizes are needed; otherwise it draws. UI items share turn_, the rotation
 * and shift that Copy applies to each piece of the current item.
 */
#include "frontend/draw.hpp"

#include <algorithm>
#include <cmath>
#include <tuple>

#include "engine/input.hpp"
#include "services/palette.hpp"

namespace frontend {

namespace {

constexpr float kArtPixelsPerUnit = 100;  // the art is drawn at 100 of its pixels a world unit

// Clamps to 0..255 and rounds: 0.5 gives 128. The negated test turns NaN into 0.
uint8_t Byte(float v) {
    if (!(v > 0)) return 0;
    if (v >= 1) return 255;
    return uint8_t(std::lround(v * 255.0f));
}

SDL_Color ToSdl(engine::Color c, float alpha = 1) {
    return {Byte(c.r), Byte(c.g), Byte(c.b), Byte(c.a * alpha)};
}

SDL_FRect ToSdl(engine::PixelRect r) {
    return {r.x, r.y, r.w, r.h};
}

// The modulation stays on the cached texture after the draw, so it is set before each copy;
// otherwise a sprite would show the colour of its last user.
void Tint(SDL_Texture* texture, SDL_Color c) {
    SDL_SetTextureColorMod(texture, c.r, c.g, c.b);
    SDL_SetTextureAlphaMod(texture, c.a);
}

// The largest rectangle of the given aspect (width / height) centred in `r`.
SDL_FRect Fit(SDL_FRect r, float aspect) {
    // An unusable aspect or an empty height leaves the rectangle as it is, which also avoids
    // dividing by zero. In a 200 by 100 box, aspect 1 gives a 100 by 100 square moved 50 to the
    // right.
    if (!(aspect > 0) || !(r.h > 0)) return r;
    if (r.w / r.h > aspect) {
        float w = r.h * aspect;
        return {r.x + (r.w - w) / 2, r.y, w, r.h};
    }
    float h = r.w / aspect;
    return {r.x, r.y + (r.h - h) / 2, r.w, h};
}

// Tests the square around a circle, so it may keep something just off a corner but does not drop
// anything visible. Touching the edge counts as on screen.
bool OnScreen(SDL_Point size, float cx, float cy, float radius) {
    return cx + radius >= 0 && cy + radius >= 0 && cx - radius <= float(size.x) &&
           cy - radius <= float(size.y);
}

SDL_Vertex Vertex(engine::Vec2 p, SDL_Color c, float u = 0, float v = 0) {
    return {{p.x, p.y}, c, {u, v}};
}

float Luma(engine::Color c) {
    return 0.299f * c.r + 0.587f * c.g + 0.114f * c.b;
}

}  // namespace

// Sorts by sorting order, then by the owner's serial, then by position in the gathered list.
// Sprites are gathered first, so an object's sprite lies under its line when both have the same
// order. The index also leaves no ties, which std::sort could otherwise arrange either way. The
// result holds plain pointers into the world and is good only while those components exist.
std::vector<WorldDrawable> WorldDrawOrder(const engine::World& world) {
    struct Keyed {
        int order;
        uint64_t object;
        size_t index;
        WorldDrawable item;
    };
    std::vector<Keyed> keyed;
    for (auto* s : world.FindAll<engine::SpriteRenderer>())
        if (s->IsLive() && s->visible)
            keyed.push_back({s->sortingOrder, s->Owner().Serial(), keyed.size(), {s, nullptr}});
    for (auto* l : world.FindAll<engine::LineRenderer>())
        if (l->IsLive()) keyed.push_back({l->sortingOrder, l->Owner().Serial(), keyed.size(), {nullptr, l}});
    std::sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        return std::tie(a.order, a.object, a.index) < std::tie(b.order, b.object, b.index);
    });
    std::vector<WorldDrawable> out;
    out.reserve(keyed.size());
    for (auto& k : keyed) out.push_back(k.item);
    return out;
}

void SceneDrawer::Draw(engine::World& world) {
    if (!drawnScene_ || *drawnScene_ != world.ActiveSceneIndex()) {
        // A new scene brings most of its sprites at once: a dry pass finds them, so they are rasterised
        // side by side instead of one after the other.
        drawnScene_ = world.ActiveSceneIndex();
        dry_ = true;
        sprites_.Collect();
        DrawAll(world);
        dry_ = false;
        sprites_.RasteriseCollected();
    }
    // DrawAll starts by resetting the counts, so those of the dry pass are not added to the
    // frame's.
    DrawAll(world);
    DrawRefusal(world);
}

// Works before there is a renderer: the given size stands in for the output size, and every
// drawing step below must return on dry_ before it touches renderer_. drawnScene_ is left alone,
// so the first Draw still makes its own dry pass.
void SceneDrawer::Prefetch(engine::World& world, int w, int h) {
    plannedW_ = w;
    plannedH_ = h;
    dry_ = true;
    sprites_.Collect();
    DrawAll(world);
    dry_ = false;
    sprites_.RasteriseCollectedInBackground();
}

SDL_Point SceneDrawer::OutputSize() const {
    SDL_Point size{plannedW_, plannedH_};
    // Overwrites the planned size once a renderer exists.
    if (renderer_) SDL_GetRendererOutputSize(renderer_, &size.x, &size.y);
    return size;
}

// A scene that could not be loaded says so over the one that stayed, for a few seconds.
void SceneDrawer::DrawRefusal(const engine::World& world) {
    constexpr double kShownSeconds = 8;
    const auto& refusal = world.LastRefusal();
    // Measured in unscaled time, the clock that is compared with the moment of the refusal.
    if (!refusal || world.Time().unscaledTime - refusal->at > kShownSeconds) return;
    int width = 0, height = 0;
    SDL_GetRendererOutputSize(renderer_, &width, &height);
    // At 1080 pixels high the band is 96 pixels, at 720 it is 64; below 540 the scale stops at 0.5
    // so the text stays legible.
    const float scale = std::max(0.5f, float(height) / 1080.0f);
    const float band = 96 * scale;
    SDL_FRect rect{0, float(height) - band, float(width), band};
    SDL_SetRenderDrawColor(renderer_, 0xe7, 0x6f, 0x51, 235);  // the art's coral
    SDL_RenderFillRectF(renderer_, &rect);
    // Only the first line is shown; without a line break find gives npos and substr takes the
    // whole text.
    std::string error = refusal->error.substr(0, refusal->error.find('\n'));
    // 137 characters and three dots make 140 again.
    if (error.size() > 140) error = error.substr(0, 137) + "...";
    const SDL_Color white{255, 255, 255, 255};
    DrawText("\"" + refusal->scene + "\" could not be opened", 30 * scale, true, 24 * scale,
             rect.y + 10 * scale, white);
    DrawText(error, 22 * scale, false, 24 * scale, rect.y + 52 * scale, white);
}

void SceneDrawer::DrawAll(engine::World& world) {
    counts_ = {};
    engine::Camera* camera = engine::Camera::Main(world);
    if (!dry_) {
        // Without a camera the frame is cleared to dark grey and the world is skipped, but the UI
        // is still drawn.
        SDL_Color clear = camera ? ToSdl(camera->background) : SDL_Color{32, 32, 36, 255};
        SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
        SDL_SetRenderDrawColor(renderer_, clear.r, clear.g, clear.b, 255);
        SDL_RenderClear(renderer_);
        // The fills and shapes that follow carry alpha and need blending back on.
        SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
    }

    if (camera) {
        for (const WorldDrawable& d : WorldDrawOrder(world)) {
            if (d.sprite) DrawSprite(*d.sprite, *camera);
            if (d.line) DrawLine(*d.line, *camera);
        }
    }

    engine::Ui* ui = world.Find<engine::Ui>();
    if (!ui) return;
    // The engine's order, the one its picker reads backwards.
    for (const engine::DrawItem& item : ui->DrawList()) {
        engine::Entity* e = world.Resolve(item.entity);
        if (!e) continue;
        SetTurn(item);
        if (item.kind == engine::DrawItem::Kind::Image) {
            if (auto* image = e->Get<engine::Image>()) DrawImage(*image, item);
            // Covers the input drawn next on the same entity, whose image may have been turned.
            turn_ = {};  // text fields are drawn unturned
            auto* input = e->Get<engine::TextInput>();
            // An entity that also has a label gets no text from here.
            if (input && input->IsLive() && !e->Get<engine::Label>()) DrawTextInput(*input, item);
        } else if (auto* label = e->Get<engine::Label>()) {
            DrawLabel(*label, item);
        }
        // Sliced world sprites go through Copy as well, so a turn left on after the last item
        // would displace them in the next frame.
        turn_ = {};
    }
}

// ---------------------------------------------------------------- world

void SceneDrawer::DrawSprite(const engine::SpriteRenderer& sprite, const engine::Camera& camera) {
    if (sprite.sprite.empty() || !(sprite.color.a > 0)) return;
    const engine::Entity& e = sprite.Owner();
    const float ppu = camera.PixelsPerUnit();
    const engine::Vec3 scale = e.LossyScale();
    const float w = std::fabs(sprite.size.x * scale.x) * ppu;
    const float h = std::fabs(sprite.size.y * scale.y) * ppu;
    // Less than half a pixel either way is not worth a raster.
    if (w < 0.5f || h < 0.5f) return;
    const engine::Vec2 c = camera.WorldToScreen(e.Position().Xy());
    // Half the diagonal reaches the corners at any rotation, so the test needs no angle.
    if (!OnScreen(OutputSize(), c.x, c.y, std::hypot(w, h) / 2)) return;
    ++counts_.sprites;
    SDL_FRect dst{c.x - w / 2, c.y - h / 2, w, h};
    // A frame (a speech bubble, a panel) keeps round corners when it is upright.
    const SvgInfo* info = sprites_.Info(sprite.sprite);
    // remainder folds full turns away: 720 degrees gives 0 and 359.995 gives -0.005, and both
    // count as upright. A turned frame is drawn below as one stretched picture.
    if (info && info->slice > 0 && std::fabs(std::remainder(e.Rotation(), 360.0f)) < 0.01f) {
        // With 50 pixels a unit and scale 1 this is 0.5, so a 20 pixel border of the art covers 10
        // on screen. The smaller axis decides, which keeps the corners round under uneven scaling.
        const float sliceScale = ppu / kArtPixelsPerUnit * std::min(std::fabs(scale.x), std::fabs(scale.y));
        DrawSpriteRect(sprite.sprite, dst, ToSdl(sprite.color), sliceScale);
        return;
    }
    // Asked for before the dry return, since this request is what tells the cache the name and
    // size.
    SpriteCache::Raster raster = sprites_.Get(sprite.sprite, w, h);
    if (dry_) return;
    if (!raster.texture) {
        DrawPlaceholder(sprite.sprite, dst, sprite.color.a);
        return;
    }
    int flip = SDL_FLIP_NONE;
    // A mirrored sprite with a negative x scale is mirrored twice, so the two cancel out.
    if (sprite.flipX != (scale.x < 0)) flip |= SDL_FLIP_HORIZONTAL;
    if (scale.y < 0) flip |= SDL_FLIP_VERTICAL;
    Tint(raster.texture, ToSdl(sprite.color));
    // The world turns counter-clockwise with y up; the screen's angle runs clockwise with y down.
    SDL_RenderCopyExF(renderer_, raster.texture, nullptr, &dst, -double(e.Rotation()), nullptr,
                      SDL_RendererFlip(flip));
}

// Builds the whole line as one triangle list and draws it in a single call. With a texture, tiles
// of the art run along the line; without one it is a plain band with discs at the points.
void SceneDrawer::DrawLine(const engine::LineRenderer& line, const engine::Camera& camera) {
    if (line.PointCount() < 2 || !(line.width > 0) || !(line.color.a > 0)) return;
    ++counts_.lines;
    const float half = line.width * camera.PixelsPerUnit() / 2;
    std::vector<engine::Vec2> pts;
    for (size_t i = 0; i < line.PointCount(); ++i) {
        engine::Vec2 p = camera.WorldToScreen(line.WorldPoint(i).Xy());
        // Points that fall together on screen are dropped, because the direction of a segment is
        // found by dividing by its length.
        if (pts.empty() || engine::Distance(pts.back(), p) > 0.01f) pts.push_back(p);
    }
    if (pts.size() < 2) return;
    const SDL_Color color = ToSdl(line.color);

    const SvgInfo* info = line.sprite.empty() ? nullptr : sprites_.Info(line.sprite);
    SpriteCache::Raster raster;
    float tile = 0;
    if (info) {
        tile = 2 * half * info->width / info->height;  // one tile keeps the art's proportions
        raster = sprites_.Get(line.sprite, tile, 2 * half);
    }
    if (dry_) return;
    // A named sprite that gave no texture counts as a placeholder, and the line falls back to the
    // plain band.
    if (!line.sprite.empty() && !raster.texture) ++counts_.placeholders;

    std::vector<SDL_Vertex> verts;
    std::vector<int> indices;
    // Adds the band from a to b as two triangles. n is half the width, at right angles to the
    // segment; u runs along the line and v across it.
    auto quad = [&](engine::Vec2 a, engine::Vec2 b, engine::Vec2 n, float u0, float u1) {
        int base = int(verts.size());
        verts.push_back(Vertex(a - n, color, u0, 0));
        verts.push_back(Vertex(b - n, color, u1, 0));
        verts.push_back(Vertex(b + n, color, u1, 1));
        verts.push_back(Vertex(a + n, color, u0, 1));
        for (int i : {0, 1, 2, 0, 2, 3}) indices.push_back(base + i);
    };
    float travelled = 0;  // tiles run on across corners
    for (size_t i = 0; i + 1 < pts.size(); ++i) {
        engine::Vec2 a = pts[i], b = pts[i + 1];
        float length = engine::Distance(a, b);
        engine::Vec2 dir = (b - a) / length;
        engine::Vec2 n{-dir.y * half, dir.x * half};
        // Tiles of half a pixel or less would need a flood of quads, so such a segment takes the
        // texture once over its whole length.
        if (!raster.texture || !(tile > 0.5f)) {
            quad(a, b, n, 0, 1);
            continue;
        }
        float d = 0;
        // With tiles of 20, a first segment of 50 gives quads of 20, 20 and 10. The next one
        // starts at phase 10, so its first quad covers at most the second half of the tile, u from
        // 0.5 to 1. The 0.01 margin leaves out a last sliver caused by rounding.
        while (d < length - 0.01f) {
            float phase = std::fmod(travelled + d, tile);
            // Without this the next step would be almost nothing and drawn as a sliver; phase 0
            // begins a fresh tile instead.
            if (tile - phase < 0.01f) phase = 0;  // rounding left us at the tile's very end
            float step = std::min(tile - phase, length - d);
            quad(a + dir * d, a + dir * (d + step), n, phase / tile, (phase + step) / tile);
            d += step;
        }
        travelled += length;
    }
    if (!raster.texture) {
        // Round joins and ends hide the gaps between plain segments.
        for (engine::Vec2 p : pts) {
            int centre = int(verts.size());
            verts.push_back(Vertex(p, color));
            const int kSides = 16;
            // 17 rim points for 16 sides: the last repeats the first and closes the disc.
            for (int s = 0; s <= kSides; ++s) {
                float t = float(s) / kSides * 2 * engine::kPi;
                verts.push_back(Vertex({p.x + std::cos(t) * half, p.y + std::sin(t) * half}, color));
                // Rim point s has index centre + s + 1, so each triangle joins the centre, the
                // previous rim point and this one.
                if (s > 0)
                    for (int k : {centre, centre + s, centre + s + 1}) indices.push_back(k);
            }
        }
    } else {
        // The line's colour is in its vertices, so the tint an earlier user left on the shared
        // texture is cleared.
        SDL_SetTextureColorMod(raster.texture, 255, 255, 255);
        SDL_SetTextureAlphaMod(raster.texture, 255);
    }
    SDL_RenderGeometry(renderer_, raster.texture, verts.data(), int(verts.size()), indices.data(),
                       int(indices.size()));
}

// ---------------------------------------------------------------- UI

void SceneDrawer::SetTurn(const engine::DrawItem& item) {
    turn_ = {};
    if (item.rotation == 0 && item.shift.x == 0 && item.shift.y == 0) return;
    const double radians = double(item.rotation) * 3.14159265358979 / 180;
    turn_.on = true;
    turn_.degrees = item.rotation;
    turn_.cos = float(std::cos(radians));
    turn_.sin = float(std::sin(radians));
    turn_.cx = item.rect.x + item.rect.w * 0.5f;
    turn_.cy = item.rect.y + item.rect.h * 0.5f;
    turn_.sx = item.shift.x;
    turn_.sy = item.shift.y;
}

// At 90 degrees a point 10 to the right of the centre lands 10 above it. The shift is added after
// the rotation, so it is not turned itself.
SDL_FPoint SceneDrawer::TurnPoint(float x, float y) const {
    // Counter-clockwise as seen on a screen whose y axis points down.
    const float dx = x - turn_.cx, dy = y - turn_.cy;
    return {turn_.cx + turn_.sx + dx * turn_.cos + dy * turn_.sin,
            turn_.cy + turn_.sy - dx * turn_.sin + dy * turn_.cos};
}

void SceneDrawer::Copy(SDL_Texture* texture, const SDL_Rect* src, SDL_FRect dst) {
    if (!turn_.on) {
        SDL_RenderCopyF(renderer_, texture, src, &dst);
        return;
    }
    // Only the centre of the piece is moved along the turn; SDL then rotates the piece about that
    // centre. Done for each piece, this turns slices and text runs as one rigid whole around the
    // item's centre. The angle is negated because SDL turns clockwise.
    const SDL_FPoint c = TurnPoint(dst.x + dst.w * 0.5f, dst.y + dst.h * 0.5f);
    const SDL_FRect moved{c.x - dst.w * 0.5f, c.y - dst.h * 0.5f, dst.w, dst.h};
    SDL_RenderCopyExF(renderer_, texture, src, &moved, -turn_.degrees, nullptr, SDL_FLIP_NONE);
}

void SceneDrawer::DrawImage(const engine::Image& image, const engine::DrawItem& item) {
    ++counts_.images;
    SDL_FRect rect = ToSdl(item.rect);
    const SDL_Color tint = ToSdl(item.tint, item.alpha);
    const float fill = image.fillMethod == engine::Image::FillMethod::Horizontal ? image.FillAmount() : 1.0f;
    // A zero fill or full transparency draws nothing, though the image has already been counted.
    if (!(fill > 0) || tint.a == 0) return;
    if (image.sprite.empty()) {
        if (dry_) return;
        SDL_FRect r{rect.x, rect.y, rect.w * fill, rect.h};
        // SDL's rectangle fill cannot be rotated, so a turned plain image is drawn as two
        // triangles with its corners moved by hand.
        if (turn_.on) {
            const SDL_FPoint corners[] = {TurnPoint(r.x, r.y), TurnPoint(r.x + r.w, r.y),
                                          TurnPoint(r.x + r.w, r.y + r.h), TurnPoint(r.x, r.y + r.h)};
            SDL_Vertex verts[4];
            for (int i = 0; i < 4; ++i) verts[i] = {corners[i], tint, {0, 0}};
            const int indices[] = {0, 1, 2, 0, 2, 3};
            SDL_RenderGeometry(renderer_, nullptr, verts, 4, indices, 6);
            return;
        }
        SDL_SetRenderDrawColor(renderer_, tint.r, tint.g, tint.b, tint.a);
        SDL_RenderFillRectF(renderer_, &r);
        return;
    }
    if (image.preserveAspect)
        if (const SvgInfo* info = sprites_.Info(image.sprite)) rect = Fit(rect, info->width / info->height);
    engine::Canvas* canvas = engine::CanvasOf(image.Owner());
    DrawSpriteRect(image.sprite, rect, tint, canvas ? canvas->PixelScale() : 1.0f, fill);
}

// Draws a sprite into a rectangle, as one picture or in nine slices. A fill below 1 cuts an
// unsliced picture off at the right, but makes a sliced one narrower with its corners whole. A
// slice scale of 0 turns slicing off.
void SceneDrawer::DrawSpriteRect(const std::string& name, SDL_FRect rect, SDL_Color tint, float sliceScale,
                                 float fill) {
    const SvgInfo* info = sprites_.Info(name);
    if (!info) {
        DrawPlaceholder(name, rect, float(tint.a) / 255);
        return;
    }
    const float w = rect.w * fill;
    if (w < 0.01f || rect.h < 0.01f) return;
    if (!(info->slice > 0 && sliceScale > 0)) {
        // Rasterised for the full rectangle whatever the fill, so a moving bar keeps using one
        // raster size.
        SpriteCache::Raster r = sprites_.Get(name, rect.w, rect.h);
        if (dry_) return;
        if (!r.texture) return DrawPlaceholder(name, rect, float(tint.a) / 255);
        Tint(r.texture, tint);
        // A fill of 0.25 on a raster 200 wide takes its left 50 pixels; the floor of 1 keeps the
        // source from being empty.
        SDL_Rect src{0, 0, std::max(1, int(std::lround(float(r.w) * fill))), r.h};
        SDL_FRect dst{rect.x, rect.y, w, rect.h};
        Copy(r.texture, &src, dst);
        return;
    }
    // Nine slices: the corners keep the art's size on the canvas, the edges and the middle stretch.
    const float k = std::min(info->slice * sliceScale, std::min(w, rect.h) / 2);
    const float s = k / info->slice;
    // The art is rasterised at the scale of its corners, so they are copied at about their own
    // size.
    SpriteCache::Raster r = sprites_.Get(name, info->width * s, info->height * s);
    if (dry_) return;
    if (!r.texture) return DrawPlaceholder(name, rect, float(tint.a) / 255);
    Tint(r.texture, tint);
    // The border measured in the raster's real pixels: a slice of 20 in art 100 wide, rasterised
    // 75 wide, is 15.
    const int bx = std::max(1, int(std::lround(info->slice * float(r.w) / info->width)));
    const int by = std::max(1, int(std::lround(info->slice * float(r.h) / info->height)));
    // Four cuts on each axis bound three bands; sx and sy cut the raster, dx and dy the target.
    const int sx[4] = {0, bx, r.w - bx, r.w};
    const int sy[4] = {0, by, r.h - by, r.h};
    const float dx[4] = {rect.x, rect.x + k, rect.x + w - k, rect.x + w};
    const float dy[4] = {rect.y, rect.y + k, rect.y + rect.h - k, rect.y + rect.h};
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col) {
            SDL_Rect src{sx[col], sy[row], sx[col + 1] - sx[col], sy[row + 1] - sy[row]};
            SDL_FRect dst{dx[col], dy[row], dx[col + 1] - dx[col], dy[row + 1] - dy[row]};
            // When the corners meet, the band between them has no size and is passed over.
            if (src.w <= 0 || src.h <= 0 || dst.w <= 0.01f || dst.h <= 0.01f) continue;
            Copy(r.texture, &src, dst);
        }
}

// Places runs where the label's layout put them; the item supplies only the alpha and, for inline
// sprites, the tint's alpha.
void SceneDrawer::DrawLabel(const engine::Label& label, const engine::DrawItem& item) {
    ++counts_.labels;
    const engine::TextLayout& layout = label.Layout();
    for (const engine::TextLine& line : layout.lines) {
        for (const engine::PlacedRun& run : line.runs) {
            if (run.kind == engine::RunKind::Sprite) {
                SDL_FRect r{run.rect.x, run.rect.y, run.rect.w, run.rect.h};
                if (const SvgInfo* info = sprites_.Info(run.sprite)) r = Fit(r, info->width / info->height);
                // White leaves the art's own colours unchanged, and the slice scale of 0 draws it
                // whole.
                DrawSpriteRect(run.sprite, r, SDL_Color{255, 255, 255, Byte(item.alpha * item.tint.a)}, 0);
                continue;
            }
            // The dry pass is after sprites only; text textures are made when the text is drawn.
            if (dry_) continue;
            SDL_Color c{run.color.r, run.color.g, run.color.b, Byte(float(run.color.a) / 255 * item.alpha)};
            TextCache::Run t = texts_.Get(run.text, run.size, run.bold, run.italic);
            if (!t.texture || c.a == 0) continue;
            // The glyphs hang from the line's baseline by this face's own ascent.
            TTF_Font* font = fonts_.Get(FontSet::Pixels(run.size), run.bold, run.italic);
            float top = font ? line.baseline - float(TTF_FontAscent(font)) : run.rect.y;
            Tint(t.texture, c);
            // Whole pixels and the texture's own size keep unturned text from being resampled.
            SDL_FRect dst{std::round(run.rect.x), std::round(top), float(t.w), float(t.h)};
            Copy(t.texture, nullptr, dst);
        }
    }
}

// Draws text with its top left corner at x, y and ignores turn_, unlike the runs of a label.
void SceneDrawer::DrawText(const std::string& utf8, float size, bool bold, float x, float y,
                           SDL_Color color) {
    TextCache::Run t = texts_.Get(utf8, size, bold, false);
    if (!t.texture) return;
    Tint(t.texture, color);
    SDL_FRect dst{std::round(x), std::round(y), float(t.w), float(t.h)};
    SDL_RenderCopyF(renderer_, t.texture, nullptr, &dst);
}

void SceneDrawer::DrawTextInput(const engine::TextInput& input, const engine::DrawItem& item) {
    if (dry_) return;
    ++counts_.inputs;
    const SDL_FRect rect = ToSdl(item.rect);
    if (rect.w < 4 || rect.h < 4) return;
    const float size = rect.h * 0.5f;
    const float pad = rect.h * 0.25f;
    const bool focused = input.Focused();
    // What an input method is composing is shown after the text but is not part of it yet, and
    // only the focused field shows it.
    const std::string typed = input.text + (focused ? composition_ : std::string());
    const bool showPlaceholder = typed.empty();
    const std::string& shown = showPlaceholder ? input.placeholder : typed;
    // Dark ink on a light field, light ink on a dark one.
    const bool darkField = Luma(item.tint) < 0.5f;
    engine::Color ink = darkField ? services::palette::kWhite : services::palette::kDeepBlue;
    SDL_Color color = ToSdl(ink, item.alpha * (showPlaceholder ? 0.45f : 1.0f));

    TTF_Font* font = fonts_.Get(FontSet::Pixels(size), false, false);
    if (!font) return;
    int textW = 0, textH = 0, typedW = 0, h = 0;
    if (!shown.empty()) TTF_SizeUTF8(font, shown.c_str(), &textW, &textH);
    // The committed text is measured by itself, because the underline of the composed part begins
    // where it ends.
    if (!input.text.empty()) TTF_SizeUTF8(font, input.text.c_str(), &typedW, &h);
    const float lineH = float(TTF_FontHeight(font));
    const float inner = rect.w - 2 * pad;
    float x = rect.x + pad;
    // With 300 pixels of text and 200 of room the text starts 100 further left, so its end meets
    // the right padding. The clip below hides what sticks out.
    if (focused && !showPlaceholder && float(textW) > inner)
        x -= float(textW) - inner;  // keep the caret in view
    const float y = rect.y + (rect.h - lineH) / 2;

    SDL_Rect clip{int(rect.x), int(rect.y), int(std::ceil(rect.w)), int(std::ceil(rect.h))};
    SDL_RenderSetClipRect(renderer_, &clip);
    if (!shown.empty()) DrawText(shown, size, false, x, y, color);
    if (focused && !composition_.empty()) {
        // Underline what the input method is still composing.
        SDL_SetRenderDrawColor(renderer_, color.r, color.g, color.b, color.a);
        SDL_FRect line{x + float(typedW), y + lineH - 2, float(textW - typedW), std::max(1.0f, size / 16)};
        SDL_RenderFillRectF(renderer_, &line);
    }
    // The caret is on for 530 ms and off for 530, by SDL's clock and not by when the field was
    // focused.
    if (focused && (SDL_GetTicks() / 530) % 2 == 0) {
        // Over a placeholder the caret stands at the start, since nothing has been typed.
        float caretX = x + (showPlaceholder ? 0.0f : float(textW)) + 1;
        SDL_Color caret = ToSdl(ink, item.alpha);
        SDL_SetRenderDrawColor(renderer_, caret.r, caret.g, caret.b, caret.a);
        SDL_FRect bar{caretX, y + lineH * 0.1f, std::max(2.0f, size / 14), lineH * 0.8f};
        SDL_RenderFillRectF(renderer_, &bar);
    }
    // The clip belongs to the renderer; left set, it would crop everything drawn afterwards. All
    // early returns come before it is set.
    SDL_RenderSetClipRect(renderer_, nullptr);
}

// Stands in for a sprite that has no picture: a translucent box with an outline and the sprite's
// name, which makes the gap visible and counts it.
void SceneDrawer::DrawPlaceholder(const std::string& name, SDL_FRect rect, float alpha) {
    if (dry_) return;
    ++counts_.placeholders;
    const Uint8 a = Byte(alpha);
    SDL_SetRenderDrawColor(renderer_, 231, 111, 81, Uint8(a * 0.55f));
    SDL_RenderFillRectF(renderer_, &rect);
    SDL_SetRenderDrawColor(renderer_, 38, 70, 83, a);
    SDL_RenderDrawRectF(renderer_, &rect);
    // A quarter of the height within 9 to 22: a box 40 high gets 10, one 200 high gets 22.
    const float size = std::clamp(rect.h * 0.25f, 9.0f, 22.0f);
    // Fetched here only for its width and height, to centre the name; DrawText asks for the same
    // run again.
    TextCache::Run t = texts_.Get(name, size, true, false);
    if (!t.texture) return;
    DrawText(name, size, true, rect.x + (rect.w - float(t.w)) / 2, rect.y + (rect.h - float(t.h)) / 2,
             SDL_Color{255, 255, 255, a});
}

}  // namespace frontend
