/*
 * Opens TrueType faces on demand by pixel size and style, then uses them to measure text and to
 * render strings into textures. FontSet owns the open fonts; FontMeasurer and TextCache ask it
 * again on each call, because a later Get may close a font that an earlier one returned. When not
 * even the regular face opens, or the set has been closed, measuring goes to the fallback metrics
 * and rendering gives a run without a texture.
 */
#include "frontend/fonts.hpp"

#include <algorithm>
#include <cmath>

#include "engine/log.hpp"

namespace frontend {

namespace {

constexpr size_t kMaxFonts = 48;  // sizes change with the window; old ones are closed

const char* FaceFile(bool bold, bool italic) {
    if (bold && italic) return "DejaVuSans-BoldOblique.ttf";
    if (bold) return "DejaVuSans-Bold.ttf";
    if (italic) return "DejaVuSans-Oblique.ttf";
    return "DejaVuSans.ttf";
}

}  // namespace

FontSet::FontSet(std::string dir) : dir_(std::move(dir)) {}

FontSet::~FontSet() {
    Close();
}

int FontSet::Pixels(float size) {
    // Written as a negated test so that NaN also ends up at 1. Otherwise 12.6 gives 13 and 900 is
    // held at 400.
    if (!(size > 1)) return 1;
    return std::min(400, int(std::lround(size)));
}

TTF_Font* FontSet::Get(int pixels, bool bold, bool italic) {
    if (closed_) return nullptr;
    auto key = std::make_tuple(pixels, bold, italic);
    if (auto it = fonts_.find(key); it != fonts_.end()) {
        // A stored null marks a face that failed to open, so the disk is not tried on each call. A
        // null regular face is returned as it is, since asking for it again would recurse without
        // end.
        if (it->second || !(bold || italic)) return it->second;
        return Get(pixels, false, false);  // that face is missing: regular stands in
    }
    if (fonts_.size() >= kMaxFonts) {
        for (auto& [k, font] : fonts_)
            if (font) TTF_CloseFont(font);
        // Fonts handed out earlier are dead from here on, so a caller must be done with one before
        // the next Get.
        fonts_.clear();
    }
    TTF_Font* font = TTF_OpenFont((dir_ + "/" + FaceFile(bold, italic)).c_str(), pixels);
    if (!font && (bold || italic)) {
        fonts_[key] = nullptr;
        return Get(pixels, false, false);
    }
    if (font) TTF_SetFontHinting(font, TTF_HINTING_LIGHT);
    fonts_[key] = font;
    return font;
}

bool FontSet::Usable() {
    return Get(16, false, false) != nullptr;
}

void FontSet::Close() {
    for (auto& [key, font] : fonts_)
        if (font) TTF_CloseFont(font);
    fonts_.clear();
    // Set for good, so no font is opened again after TTF_Quit.
    closed_ = true;
}

// ---------------------------------------------------------------- measurer

float FontMeasurer::Width(std::string_view utf8, float size, bool bold, bool italic) const {
    if (utf8.empty()) return 0;
    TTF_Font* font = fonts_->Get(FontSet::Pixels(size), bold, italic);
    if (!font) return fallback_.Width(utf8, size, bold, italic);
    int w = 0, h = 0;
    std::string text(utf8);  // TTF wants a terminated string
    if (TTF_SizeUTF8(font, text.c_str(), &w, &h) != 0) return fallback_.Width(utf8, size, bold, italic);
    return float(w);
}

float FontMeasurer::LineHeight(float size) const {
    TTF_Font* font = fonts_->Get(FontSet::Pixels(size), false, false);
    return font ? float(TTF_FontLineSkip(font)) : fallback_.LineHeight(size);
}

float FontMeasurer::Ascent(float size) const {
    TTF_Font* font = fonts_->Get(FontSet::Pixels(size), false, false);
    return font ? float(TTF_FontAscent(font)) : fallback_.Ascent(size);
}

// ---------------------------------------------------------------- rendered runs

TextCache::Run TextCache::Get(const std::string& utf8, float size, bool bold, bool italic) {
    if (utf8.empty()) return {};
    const int pixels = FontSet::Pixels(size);
    // The key holds the rounded size: 15.8 and 16.2 share one run.
    auto key = std::make_tuple(utf8, pixels, bold, italic);
    if (const Run* kept = runs_.Use(key)) return *kept;
    Run run;
    if (TTF_Font* font = fonts_->Get(pixels, bold, italic))
        if (SDL_Surface* surface = TTF_RenderUTF8_Blended(font, utf8.c_str(), SDL_Color{255, 255, 255, 255}))
            run = TextureOf(renderer_, surface);
    return runs_.Keep(std::move(key), run);
}

void TextCache::EndFrame() {
    runs_.EndFrame();
}

}  // namespace frontend
