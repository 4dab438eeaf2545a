/*
 * Reads SVG sprites from a directory and turns them into textures at stepped sizes. A lookup loads
 * and checks the text once, then finds or makes a raster keyed by the name and both stepped sides.
 * While collecting, misses are only noted; they are rasterised together later, either with helpers
 * joined before the call returns or in the background. Workers do the CPU part alone, and textures
 * are made on the calling thread. Code that reads the results or changes the background job list
 * joins the workers first.
 */
#include "frontend/sprites.hpp"

#include <SDL2/SDL_image.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <charconv>
#include <cmath>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include "engine/log.hpp"

namespace frontend {

namespace {

constexpr uint64_t kKeepFrames = 300;  // a raster unused this long is dropped
constexpr size_t kRasterWorkers = 3;   // besides the main thread

// Pure CPU work, safe on any thread; null with the reason in `error` when the SVG cannot be drawn.
SDL_Surface* Rasterise(std::string_view svg, int w, int h, std::string& error) {
    std::string sized = SizedSvg(svg, w, h);
    // SDL reads straight from `sized` without copying it, so the string has to live until the
    // stream is closed.
    SDL_RWops* rw = SDL_RWFromConstMem(sized.data(), int(sized.size()));
    SDL_Surface* surface = rw ? IMG_LoadSizedSVG_RW(rw, w, h) : nullptr;
    // The SVG loader leaves the stream open, so closing it falls to this function.
    if (rw) SDL_RWclose(rw);
    if (!surface) error = SDL_GetError();  // SDL keeps the error per thread
    return surface;
}

struct Attribute {
    std::string name, value;
};

// The root element's attributes and where the opening tag's attribute list sits in the text.
struct RootTag {
    size_t begin = 0;  // just after "<svg"
    size_t end = 0;    // at the closing '>' (or "/>")
    std::vector<Attribute> attributes;
};

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Parses just the opening tag of the root element. Attribute values are copied as written, without
// their quotes and with entities left alone. An unterminated tag, or a value without quotes, gives
// nothing at all rather than a partial list.
std::optional<RootTag> FindRoot(std::string_view svg) {
    size_t at = 0;
    while ((at = svg.find("<svg", at)) != std::string_view::npos) {
        size_t after = at + 4;
        // The name must end here, so "<svgx" is passed over and the search goes on behind it.
        if (after < svg.size() && (IsSpace(svg[after]) || svg[after] == '>' || svg[after] == '/')) break;
        at = after;
    }
    if (at == std::string_view::npos) return std::nullopt;
    RootTag tag;
    tag.begin = at + 4;
    size_t i = tag.begin;
    while (i < svg.size()) {
        while (i < svg.size() && IsSpace(svg[i])) ++i;
        if (i >= svg.size()) return std::nullopt;
        if (svg[i] == '>' || svg[i] == '/') {
            size_t close = svg.find('>', i);
            if (close == std::string_view::npos) return std::nullopt;
            // For "<svg a='1'/>" this is the position of the slash, so that text put in before
            // `end` leaves the "/>" whole.
            tag.end = svg[i] == '/' ? i : close;
            return tag;
        }
        size_t nameStart = i;
        while (i < svg.size() && !IsSpace(svg[i]) && svg[i] != '=' && svg[i] != '>') ++i;
        Attribute a{std::string(svg.substr(nameStart, i - nameStart)), {}};
        while (i < svg.size() && IsSpace(svg[i])) ++i;
        // An attribute without '=' is kept with an empty value.
        if (i < svg.size() && svg[i] == '=') {
            ++i;
            while (i < svg.size() && IsSpace(svg[i])) ++i;
            if (i >= svg.size() || (svg[i] != '"' && svg[i] != '\'')) return std::nullopt;
            char quote = svg[i++];
            size_t close = svg.find(quote, i);
            if (close == std::string_view::npos) return std::nullopt;
            a.value = std::string(svg.substr(i, close - i));
            i = close + 1;
        }
        tag.attributes.push_back(std::move(a));
    }
    return std::nullopt;
}

// Reads numbers parted by spaces or commas and skips letters behind each: "0 0 24,24" gives four
// numbers and "16px" gives one. It stops at the first thing that is not a number and returns what
// it has so far, so callers check the count.
std::vector<float> Numbers(std::string_view text) {
    std::vector<float> out;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && (IsSpace(text[i]) || text[i] == ',')) ++i;
        if (i >= text.size()) break;
        float v = 0;
        auto [ptr, ec] = std::from_chars(text.data() + i, text.data() + text.size(), v);
        if (ec != std::errc()) break;
        out.push_back(v);
        i = size_t(ptr - text.data());
        while (i < text.size() && std::isalpha(static_cast<unsigned char>(text[i]))) ++i;  // "px"
    }
    return out;
}

const Attribute* Find(const RootTag& tag, std::string_view name) {
    for (const Attribute& a : tag.attributes)
        if (a.name == name) return &a;
    return nullptr;
}

}  // namespace

// The viewBox wins over width and height: viewBox="0 0 24 32" with width="48" gives 24 by 32. A
// viewBox without exactly four numbers fails the read instead of falling back to the other two.
// `out` is written only on success.
bool ReadSvgInfo(std::string_view svg, SvgInfo& out) {
    auto tag = FindRoot(svg);
    if (!tag) return false;
    SvgInfo info;
    if (const Attribute* box = Find(*tag, "viewBox")) {
        std::vector<float> v = Numbers(box->value);
        if (v.size() != 4) return false;
        info.width = v[2];
        info.height = v[3];
    } else {
        const Attribute* w = Find(*tag, "width");
        const Attribute* h = Find(*tag, "height");
        if (!w || !h) return false;
        std::vector<float> wv = Numbers(w->value), hv = Numbers(h->value);
        if (wv.size() != 1 || hv.size() != 1) return false;
        info.width = wv[0];
        info.height = hv[0];
    }
    // The comparison is negated so that NaN fails it, and the finite check is needed because
    // from_chars accepts "inf".
    if (!(info.width > 0 && info.height > 0 && std::isfinite(info.width) && std::isfinite(info.height)))
        return false;
    if (const Attribute* slice = Find(*tag, "data-slice")) {
        std::vector<float> v = Numbers(slice->value);
        // The two borders must leave some middle on the shorter side: for 24 by 32 a slice of 11
        // is taken and 12 is not. A slice that does not fit is ignored and does not fail the read.
        if (v.size() == 1 && v[0] > 0 && v[0] * 2 < std::min(info.width, info.height)) info.slice = v[0];
    }
    out = info;
    return true;
}

// Rewrites the root tag so that the drawing is exactly w by h, keeping the other attributes in
// their order. Text without a root tag comes back unchanged.
std::string SizedSvg(std::string_view svg, int w, int h) {
    auto tag = FindRoot(svg);
    if (!tag) return std::string(svg);
    std::string root;
    bool hasViewBox = false;
    for (const Attribute& a : tag->attributes) {
        if (a.name == "width" || a.name == "height" || a.name == "preserveAspectRatio") continue;
        hasViewBox |= a.name == "viewBox";
        root += " " + a.name + "=\"" + a.value + "\"";
    }
    if (!hasViewBox) {
        // Without a viewBox the old size becomes one, so the drawing still fills the new size.
        SvgInfo info;
        if (ReadSvgInfo(svg, info))
            root += " viewBox=\"0 0 " + std::to_string(info.width) + " " + std::to_string(info.height) + "\"";
    }
    root += " width=\"" + std::to_string(w) + "\" height=\"" + std::to_string(h) + "\"";
    // The two sides are stepped separately, so their ratio can differ from the drawing's; "none"
    // lets it stretch to fill both instead of leaving bars.
    root += " preserveAspectRatio=\"none\"";
    std::string out(svg.substr(0, tag->begin));
    out += root;
    out += svg.substr(tag->end);
    return out;
}

// Steps sizes, four to each doubling, so that sprites of nearly equal size share one raster. For
// 20, log2(20 / 8) * 4 is about 5.29, which goes up to 6, and 8 * 2^1.5 rounds to 23. The tiny
// subtraction keeps an exact step such as 16 from being pushed up by floating-point error. NaN
// gives 8.
int SizeBucket(float pixels) {
    if (!(pixels > 8)) return 8;
    if (pixels >= 2048) return 2048;
    // The smallest 8 * 2^(k/4) that holds the size, rounded to whole pixels.
    double steps = std::ceil(std::log2(double(pixels) / 8.0) * 4.0 - 1e-9);
    int size = int(std::lround(8.0 * std::exp2(steps / 4.0)));
    return std::clamp(size, 8, 2048);
}

// The name becomes part of a file path, so separators are refused and it stays a single path
// component. A leading dot is refused too, which rules out "..".
bool IsSpriteName(std::string_view name) {
    if (name.empty() || name.size() > 100 || name.front() == '.') return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        // The cast matters because isalnum is undefined for the negative values a plain char can
        // hold.
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.';
    });
}

// ---------------------------------------------------------------- cache

SpriteCache::SpriteCache(SDL_Renderer* renderer, std::string dir)
    : renderer_(renderer), dir_(std::move(dir)), rasters_(kKeepFrames) {}

// Workers write into the jobs of background_, so they have to be joined before the surfaces are
// freed. Surfaces still here were never made into textures.
SpriteCache::~SpriteCache() {
    workers_.clear();  // joins
    for (Job& job : background_)
        if (job.surface) SDL_FreeSurface(job.surface);
}

// Failures are stored like successes, so a missing or broken file is read and warned about once,
// and later calls return the stored entry with `ok` false.
const SpriteCache::Source& SpriteCache::Load(const std::string& name) {
    if (auto it = sources_.find(name); it != sources_.end()) return it->second;
    Source source;
    std::string why;
    if (!IsSpriteName(name)) {
        why = "is not a sprite name";
    } else {
        std::ifstream in(dir_ + "/" + name + ".svg", std::ios::binary);
        if (!in) {
            why = "has no file " + name + ".svg";
        } else {
            source.text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            source.ok = ReadSvgInfo(source.text, source.info);
            if (!source.ok) why = "is not an SVG with a size (" + name + ".svg)";
        }
    }
    if (!source.ok) {
        missing_.insert(name);
        engine::Log::Warning("frontend: sprite '" + name + "' " + why + "; drawn as a placeholder");
    }
    return sources_.emplace(name, std::move(source)).first->second;
}

const SvgInfo* SpriteCache::Info(const std::string& name) {
    const Source& s = Load(name);
    return s.ok ? &s.info : nullptr;
}

// Returns an empty raster for a sprite that cannot be loaded and for a miss while collecting.
// Outside collecting it first takes in the background work, which can wait for the workers, and a
// miss is then rasterised right here. A request for 20 by 40 is looked up as 23 by 45.
SpriteCache::Raster SpriteCache::Get(const std::string& name, float w, float h) {
    if (!collecting_) FinishBackground();
    const Source& source = Load(name);
    if (!source.ok) return {};
    const int bw = SizeBucket(w), bh = SizeBucket(h);
    Key key{name, bw, bh};
    if (const Raster* kept = rasters_.Use(key)) return *kept;
    if (collecting_) {
        // A sprite drawn many times in one pass is noted once per size.
        if (std::find(collected_.begin(), collected_.end(), key) == collected_.end())
            collected_.push_back(std::move(key));
        return {};
    }
    std::string error;
    SDL_Surface* surface = Rasterise(source.text, bw, bh, error);
    return Keep(key, surface, error);
}

// Takes over the surface, which TextureOf frees. A failure is kept as an empty raster, so it is
// not tried again while the entry stays in the cache.
const SpriteCache::Raster& SpriteCache::Keep(const Key& key, SDL_Surface* surface, const std::string& error) {
    Raster raster;
    std::string why = error;
    if (surface) {
        raster = TextureOf(renderer_, surface);
        if (!raster.texture) why = SDL_GetError();
    }
    const std::string& name = std::get<0>(key);
    // insert reports whether the name was new, so a sprite failing at several sizes is warned
    // about once.
    if (!raster.texture && missing_.insert(name).second)
        engine::Log::Warning("frontend: sprite '" + name + "' could not be rasterised (" + why +
                             "); drawn as a placeholder");
    return rasters_.Keep(key, raster);
}

void SpriteCache::Collect() {
    FinishBackground();  // what is being made in the background is not asked for again
    collecting_ = true;
}

// Shares the noted keys between this thread and up to three helpers, and returns once every raster
// is in the cache.
void SpriteCache::RasteriseCollected() {
    FinishBackground();
    collecting_ = false;
    std::vector<Key> keys = std::move(collected_);
    collected_.clear();
    struct Job {
        std::string_view svg;  // the source stays in sources_
        SDL_Surface* surface = nullptr;
        std::string error;
    };
    std::vector<Job> jobs(keys.size());
    // The entry exists, because Get loads the source before it notes a key.
    for (size_t i = 0; i < keys.size(); ++i) jobs[i].svg = sources_.at(std::get<0>(keys[i])).text;
    std::atomic<size_t> next{0};
    auto work = [&] {
        // Each index is handed out to one thread only, so the job entries need no lock, and a
        // thread with quick drawings simply takes more of them.
        for (size_t i; (i = next.fetch_add(1)) < jobs.size();)
            jobs[i].surface =
                Rasterise(jobs[i].svg, std::get<1>(keys[i]), std::get<2>(keys[i]), jobs[i].error);
    };
    {
        // A single key starts no helper, five keys start two, and six or more start three.
        const size_t helpers = std::min<size_t>(keys.size() / 2, kRasterWorkers);
        std::vector<std::jthread> workers;
        for (size_t i = 0; i < helpers; ++i) workers.emplace_back(work);
        work();
    }  // joined
    // Textures are made here, after the join, because the renderer belongs to the calling thread.
    for (size_t i = 0; i < keys.size(); ++i) Keep(keys[i], jobs[i].surface, jobs[i].error);
}

// Starts the workers and returns. The surfaces wait in background_ until the next FinishBackground
// makes textures of them.
void SpriteCache::RasteriseCollectedInBackground() {
    FinishBackground();
    collecting_ = false;
    for (Key& key : collected_) background_.push_back({key, sources_.at(std::get<0>(key)).text, nullptr, {}});
    collected_.clear();
    // One more worker than beside the main thread: this thread is busy elsewhere meanwhile. Each worker
    // takes every n-th job, so they share no state.
    const size_t count = std::min(background_.size(), kRasterWorkers + 1);
    // The whole job list is in place before the first worker starts; growing it later would move
    // the jobs under them. With six jobs and four workers, worker 0 takes jobs 0 and 4, and worker
    // 1 takes 1 and 5.
    for (size_t w = 0; w < count; ++w)
        workers_.emplace_back([this, w, count] {
            for (size_t i = w; i < background_.size(); i += count) {
                Job& job = background_[i];
                job.surface = Rasterise(job.svg, std::get<1>(job.key), std::get<2>(job.key), job.error);
            }
            SDL_TLSCleanup();  // SDL frees a thread's error text only on threads it made itself
        });
}

void SpriteCache::FinishBackground() {
    if (workers_.empty() && background_.empty()) return;
    workers_.clear();  // joins
    // When the cache already holds the key, its raster stays, and the surface is freed here
    // because Keep does not get to do it.
    for (Job& job : background_)
        if (!rasters_.Contains(job.key)) {
            Keep(job.key, job.surface, job.error);
        } else if (job.surface) {
            SDL_FreeSurface(job.surface);
        }
    background_.clear();
}

void SpriteCache::EndFrame() {
    rasters_.EndFrame();
}

}  // namespace frontend
