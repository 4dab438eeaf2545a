/*
 * Opens an SDL window and drives the engine's world in it, one frame per Step. Open sets up the
 * engine's services and, if asked, the scene before it makes the renderer, so that slow work can
 * overlap. Each Step drains the events, passes on size, text input and vsync, runs a world frame
 * that draws through DrawHook, presents it and then waits for the next one's time. The state lives
 * in Window::Impl, whose destructor unhooks the engine before it takes SDL down.
 */
#include "frontend/window.hpp"

#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>
#include <SDL2/SDL_ttf.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string_view>
#include <utility>

#include "content/sounds.hpp"
#include "engine/audio.hpp"
#include "engine/device.hpp"
#include "engine/input.hpp"
#include "engine/log.hpp"
#include "engine/ui.hpp"
#include "frontend/audio_backend.hpp"
#include "frontend/draw.hpp"
#include "frontend/fonts.hpp"
#include "frontend/input_map.hpp"
#include "frontend/sprites.hpp"

namespace frontend {

namespace {

// Lets the window draw in the world's draw step (step 7 of the frame).
class DrawHook final : public engine::Service {
public:
    explicit DrawHook(engine::World&) {}
    // Empty until Open fills it and again once the window is gone, so a world that runs on without
    // a window draws nothing.
    std::function<void()> draw;
    void Draw() override {
        if (draw) draw();
    }
};

// A monotonic clock with an arbitrary zero, so only differences mean anything.
// WindowOptions::startedAt is subtracted from these values and has to come from the same clock.
double Seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Set while this code loads: the start of the time to the first frame unless the program says when it
// started.
const double kLoadedAt = Seconds();

std::string Ms(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f ms", seconds * 1000);
    return text;
}

// SDL falls back to drivers without a screen; those only count when asked for by name.
bool RealDisplay(std::string& why) {
    const char* driver = SDL_GetCurrentVideoDriver();
    std::string_view name = driver ? driver : "";
    if (name != "offscreen" && name != "dummy") return true;
    const char* wanted = std::getenv("SDL_VIDEODRIVER");
    // With SDL_VIDEODRIVER=dummy the dummy driver is accepted; when SDL chose it by itself,
    // opening fails.
    if (wanted && name == wanted) return true;
    why = "no display";
    return false;
}

}  // namespace

// Outside the picture, or without one, this gives transparent black. Rows follow each other
// without padding: in a capture 100 wide, pixel (2, 1) starts at byte (1 * 100 + 2) * 4 = 408.
std::array<uint8_t, 4> Capture::At(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height || rgba.empty()) return {0, 0, 0, 0};
    const uint8_t* p = &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4];
    return {p[0], p[1], p[2], p[3]};
}

// Made as soon as SDL is up and filled step by step. Each part is checked on the way down, so
// dropping a half-built Impl is how Open cleans up after a failure.
struct Window::Impl {
    engine::World& world;
    WindowOptions options;
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    std::shared_ptr<FontSet> fonts;
    std::unique_ptr<SpriteCache> sprites;
    std::unique_ptr<TextCache> texts;
    std::unique_ptr<SceneDrawer> drawer;
    std::shared_ptr<MixerBackend> mixer;
    std::unique_ptr<InputMapper> mapper;
    // Reached through the world and not owned here, so the destructor only empties it.
    DrawHook* hook = nullptr;
    // Which libraries started, so that only those are shut down.
    bool ttf = false, img = false;

    bool ended = false;
    bool quitCalled = false;
    // `paused` follows from the other two and holds what the world was last told.
    bool focused = true, minimized = false, paused = false;
    int vsync = -1;  // what the renderer was last set to
    // When the last Step began, and the time Pace is aiming for.
    double lastFrame = 0, nextFrame = 0;
    FrameStats stats;
    // Mind the units: workTotal is in milliseconds, frameTotal in seconds.
    double workTotal = 0, frameTotal = 0;
    bool captureNext = false;
    Capture capture;
    std::string rendererName;
    // Where the time to the first frame went, in order; logged once that frame is shown.
    std::vector<std::pair<std::string, double>> startup;
    double lastMark = 0;
    double drawSeconds = 0;
    bool sceneBuilt = false;  // by the opening (WindowOptions::buildScene)

    explicit Impl(engine::World& w) : world(w) {}
    ~Impl();

    // Size in real pixels. It asks the renderer, so it is of use only after that has been made.
    engine::Vec2 Drawable() const {
        int w = 0, h = 0;
        SDL_GetRendererOutputSize(renderer, &w, &h);
        return {float(w), float(h)};
    }
    // Pixels for each window point: 2560 pixels across 1280 points give 2. A window reporting no
    // size counts as 1, which avoids dividing by zero.
    engine::Vec2 PerPoint() const {
        int ww = 0, wh = 0;
        SDL_GetWindowSize(window, &ww, &wh);
        engine::Vec2 d = Drawable();
        return {ww > 0 ? d.x / float(ww) : 1.0f, wh > 0 ? d.y / float(wh) : 1.0f};
    }
    void SetPaused();
    void SyncTextInput();
    void SyncVsync();
    void ReadPixels();
    void Pace(double now);
    void QuitOnce();
    // Books the time since the previous mark under this name. Nothing falls between two marks, so
    // the entries add up to the whole start-up time.
    void Mark(std::string what) {
        double now = Seconds();
        startup.emplace_back(std::move(what), now - lastMark);
        lastMark = now;
    }
    void LogStartup() const;
};

// The order matters. The engine's services let go of this window first, which needs the world to
// be still alive. Then whatever uses the renderer or the fonts goes, then the renderer and the
// window, and SDL itself last.
Window::Impl::~Impl() {
    if (hook) hook->draw = nullptr;
    if (auto* ui = world.Find<engine::Ui>()) ui->SetMeasurer(nullptr);
    if (auto* audio = world.Find<engine::Audio>()) audio->SetBackend(nullptr);
    if (auto* device = world.Find<engine::Device>()) device->SetOpener(nullptr);
    if (mixer) mixer->Close();
    if (SDL_WasInit(SDL_INIT_VIDEO) && SDL_IsTextInputActive()) SDL_StopTextInput();
    // The drawer was built on the two caches and the fonts, so it goes before them. The caches go
    // before the renderer, because SDL_DestroyRenderer frees the textures that are left and their
    // pointers would dangle. Dropping the sprites also joins their workers.
    drawer.reset();
    texts.reset();
    sprites.reset();
    if (fonts) fonts->Close();  // labels may still hold the measurer; it falls back to fixed metrics
    // Fonts have to be closed before this call; closing one afterwards is not allowed.
    if (ttf) TTF_Quit();
    if (renderer) SDL_DestroyRenderer(renderer);
    if (window) SDL_DestroyWindow(window);
    if (img) IMG_Quit();
    SDL_Quit();
}

// On failure this returns null with the reason in `error`. When buildScene calls the opening off,
// it also returns null, but with `error` empty, which is how a caller tells the two apart.
std::unique_ptr<Window> Window::Open(engine::World& world, const WindowOptions& options, std::string& error) {
    // Touch is read as touch (SDL would also fake a mouse from it), and a click into an unfocused window
    // counts as a click.
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
    SDL_SetHint(SDL_HINT_IME_SHOW_UI, "1");
    // Read while SDL's video part starts, so it has to be set before SDL_Init.
    SDL_SetHint(SDL_HINT_WINDOWS_DPI_AWARENESS, "permonitorv2");
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    const double openedAt = Seconds();
    // The sounds render on workers while SDL starts and the scene is built.
    auto mixer = std::make_shared<MixerBackend>();
    if (options.sound) mixer->Prepare(content::SoundRecipes());

    const bool displayNamed = std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY");
#ifdef __linux__
    // Without a desktop only the console is left; asking the others would just print their complaints.
    if (!displayNamed && !std::getenv("SDL_VIDEODRIVER")) SDL_SetHint(SDL_HINT_VIDEODRIVER, "kmsdrm");
#endif
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        error = displayNamed ? std::string("cannot open a window (") + SDL_GetError() + ")"
                             : std::string("cannot open a window (no display)");
        // There is no Impl yet, so SDL is shut down by hand; after it exists, its destructor does
        // that on every early return.
        SDL_Quit();
        return nullptr;
    }
    std::string why;
    if (!RealDisplay(why)) {
        error = "cannot open a window (" + why + ")";
        SDL_Quit();
        return nullptr;
    }
    auto impl = std::make_unique<Impl>(world);
    impl->mixer = std::move(mixer);  // closed (and its opening waited for) before SDL quits
    // Probing for a sound device can take a tenth of a second: it goes on beside the window, the
    // renderer and the first frames.
    if (options.sound) impl->mixer->OpenInBackground(content::SoundRecipes());
    impl->options = options;
    // Zero or less means that the caller gave no start time.
    const double startedAt = options.startedAt > 0 ? options.startedAt : kLoadedAt;
    impl->startup = {{"program start", openedAt - startedAt}};
    impl->lastMark = openedAt;
    impl->Mark("SDL start-up");
    impl->window = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                    std::max(1, options.width), std::max(1, options.height),
                                    SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!impl->window) {
        error = std::string("cannot open a window (") + SDL_GetError() + ")";
        return nullptr;
    }
    SDL_SetWindowMinimumSize(impl->window, 320, 180);
    impl->Mark("window");
    engine::Device& device = world.Use<engine::Device>();

    // Text.
    impl->ttf = TTF_Init() == 0;
    impl->fonts = std::make_shared<FontSet>(options.fontDir);
    // Missing fonts do not stop the opening. Usable tries the regular face at 16 pixels and is not
    // asked when TTF itself failed to start.
    if (!impl->ttf || !impl->fonts->Usable())
        engine::Log::Warning("frontend: no DejaVu fonts in " + options.fontDir +
                             " (install fonts-dejavu-core); text is not drawn");
    engine::Ui& ui = world.Use<engine::Ui>();
    ui.SetMeasurer(std::make_shared<FontMeasurer>(impl->fonts));
    impl->Mark("fonts");

    // The caches and the drawer get their renderer once it is made.
    impl->sprites = std::make_unique<SpriteCache>(nullptr, options.spriteDir);
    impl->texts = std::make_unique<TextCache>(nullptr, impl->fonts);
    impl->drawer = std::make_unique<SceneDrawer>(nullptr, *impl->sprites, *impl->texts, *impl->fonts);
    impl->mapper = std::make_unique<InputMapper>(world.Use<engine::Input>());

    // Sound: every recipe the scenes have not given a clip of their own becomes one.
    engine::Audio& audio = world.Use<engine::Audio>();
    for (const content::SoundRecipe& recipe : content::SoundRecipes())
        if (!audio.Clip(recipe.name)) audio.AddClip(recipe.name, recipe.length);
    audio.SetBackend(impl->mixer);
    impl->Mark("sound");

    device.SetOpener([](const std::string& url) { return SDL_OpenURL(url.c_str()) == 0; });

    impl->hook = &world.Use<DrawHook>();
    // The Impl later moves into the Window, but only the owning pointer moves. The object keeps
    // its address, so the hook can hold this one, and the destructor clears the hook before the
    // address goes stale.
    Impl* raw = impl.get();
    impl->hook->draw = [raw] {
        const double start = Seconds();
        raw->drawer->Draw(raw->world);
        // Step uses this to tell drawing apart from the rest of the first frame.
        raw->drawSeconds = Seconds() - start;
    };
    SDL_StopTextInput();  // on until a text field is focused

    // The first scene's sprites rasterise while the renderer is made, the longest part of the opening.
    if (options.buildScene) {
        if (!options.buildScene()) {
            error.clear();
            return nullptr;
        }
        impl->sceneBuilt = true;
        impl->Mark("scene");
        int w = 0, h = 0;
        // There is no renderer to ask yet, so the window gives its size in pixels. The world needs
        // it before Prefetch, which works from the same width and height.
        SDL_GetWindowSizeInPixels(impl->window, &w, &h);
        world.SetScreenSize({float(w), float(h)});
        impl->drawer->Prefetch(world, w, h);
        impl->Mark("sprites started");
    }

    Uint32 vsyncFlag = device.VSyncCount() > 0 ? SDL_RENDERER_PRESENTVSYNC : 0;
    impl->renderer = SDL_CreateRenderer(impl->window, -1, SDL_RENDERER_ACCELERATED | vsyncFlag);
    // Without a usable graphics driver the window still opens, drawn by the CPU.
    if (!impl->renderer) impl->renderer = SDL_CreateRenderer(impl->window, -1, SDL_RENDERER_SOFTWARE);
    if (!impl->renderer) {
        error = std::string("cannot draw into the window (") + SDL_GetError() + ")";
        return nullptr;
    }
    impl->vsync = vsyncFlag ? 1 : 0;
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(impl->renderer, &info) == 0 && info.name) impl->rendererName = info.name;
    SDL_SetRenderDrawBlendMode(impl->renderer, SDL_BLENDMODE_BLEND);
    // A failure here does not stop the opening; the flag only decides whether IMG_Quit is called.
    impl->img = (IMG_Init(IMG_INIT_PNG) & IMG_INIT_PNG) != 0;
    // The caches and the drawer were built with a null renderer, so all three have to get the real
    // one before the first Step draws.
    impl->sprites->SetRenderer(impl->renderer);
    impl->texts->SetRenderer(impl->renderer);
    impl->drawer->SetRenderer(impl->renderer);
    impl->Mark("renderer " + impl->rendererName);

    engine::Vec2 d = impl->Drawable();
    engine::Log::Info("frontend: window " + std::to_string(options.width) + "x" +
                      std::to_string(options.height) + " (" + std::to_string(int(d.x)) + "x" +
                      std::to_string(int(d.y)) + " pixels), renderer " + impl->rendererName +
                      (options.sound ? ", sound device opening" : ", no sound"));
    // Gives Pace a starting point; from zero, the first frame would look hopelessly late.
    impl->lastFrame = impl->nextFrame = Seconds();
    impl->Mark("window set-up");
    return std::unique_ptr<Window>(new Window(std::move(impl)));
}

Window::Window(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Defined here because unique_ptr needs the complete Impl to delete it.
Window::~Window() = default;

// Losing focus and being minimised often come together, so the state is worked out from both flags
// and the world hears only of a change. A window that is restored but still unfocused stays
// paused.
void Window::Impl::SetPaused() {
    bool now = minimized || !focused;
    if (now == paused) return;
    paused = now;
    world.Pause(paused);
}

void Window::Impl::SyncTextInput() {
    if (const engine::TextInput* focusedField = world.Use<engine::Ui>().FocusedField()) {
        engine::PixelRect r = engine::ScreenRectOf(focusedField->Owner());
        engine::Vec2 s = PerPoint();
        // The field's rectangle is in pixels while SDL wants window points: at a scale of 2, x =
        // 300 becomes 150.
        SDL_Rect rect{int(r.x / s.x), int(r.y / s.y), int(r.w / s.x), int(r.h / s.y)};
        SDL_SetTextInputRect(&rect);  // the input method's window goes next to the field
        if (!SDL_IsTextInputActive()) SDL_StartTextInput();
    } else if (SDL_IsTextInputActive()) {
        SDL_StopTextInput();
        // Drops half-composed text, which would otherwise stay on screen after the field lost
        // focus.
        drawer->SetComposition({});
    }
}

// Runs each frame but calls SDL only when the wish changes. Counts above 1 just mean "on" here;
// Pace turns them into a longer frame time.
void Window::Impl::SyncVsync() {
    auto* device = world.Find<engine::Device>();
    int want = device && device->VSyncCount() > 0 ? 1 : 0;
    if (want == vsync) return;
    vsync = want;
    SDL_RenderSetVSync(renderer, want);
}

// Has to run before SDL_RenderPresent, after which the back buffer's contents are undefined. A
// failed read leaves an empty capture, not the previous picture.
void Window::Impl::ReadPixels() {
    engine::Vec2 d = Drawable();
    Capture c;
    c.width = int(d.x);
    c.height = int(d.y);
    c.rgba.resize(size_t(c.width) * size_t(c.height) * 4);
    if (c.width <= 0 || c.height <= 0 ||
        SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_RGBA32, c.rgba.data(), c.width * 4) != 0) {
        engine::Log::Warning(std::string("frontend: cannot read the window's pixels (") + SDL_GetError() +
                             ")");
        c = {};
    }
    // A window is opaque, whatever alpha the driver leaves in its back buffer.
    for (size_t i = 3; i < c.rgba.size(); i += 4) c.rgba[i] = 255;
    capture = std::move(c);
}

// Sleeps until the next frame is due. When both a target rate and vsync are set, the longer period
// wins: a target of 144 with a vsync count of 1 on a 60 Hz display gives 1/60 s. With a fixed
// frame time there is no waiting at all.
void Window::Impl::Pace(double now) {
    if (options.fixedFrameTime > 0) return;
    auto* device = world.Find<engine::Device>();
    double period = 0;
    if (device && device->TargetFrameRate() > 0) period = 1.0 / device->TargetFrameRate();
    if (device && device->VSyncCount() > 0) {
        // Also a ceiling when the display does not wait for its refresh (some drivers, Xvfb).
        SDL_DisplayMode mode{};
        int index = SDL_GetWindowDisplayIndex(window);
        int hz = index >= 0 && SDL_GetCurrentDisplayMode(index, &mode) == 0 && mode.refresh_rate > 0
                     ? mode.refresh_rate
                     : 60;
        // A count of 2 at 60 Hz gives a period of 1/30 s.
        period = std::max(period, device->VSyncCount() / double(hz));
    }
    if (!(period > 0)) {
        nextFrame = now;
        return;
    }
    // Adding to the planned time, not to `now`, keeps small oversleeps from piling up. With a 10
    // ms period and a plan of 100, the next frame is due at 110. At 115 the plan stands and the
    // following frame catches up; at 125 it is more than a period late and restarts from 125.
    nextFrame += period;
    if (nextFrame < now - period) nextFrame = now;  // fell behind: start afresh rather than rush
    double wait = nextFrame - now;
    // The wait is cut to whole milliseconds, so 4.7 ms sleeps for 4. The plan in nextFrame keeps
    // the fraction, so nothing drifts.
    if (wait > 0.001) SDL_Delay(Uint32(wait * 1000));
}

void Window::Impl::LogStartup() const {
    double total = 0;
    std::string parts;
    for (const auto& [what, seconds] : startup) {
        total += seconds;
        parts += (parts.empty() ? "" : ", ") + what + " " + Ms(seconds);
    }
    engine::Log::Info("frontend: first frame shown " + Ms(total) + " after the program started (" + parts +
                      ")");
}

// The world's Quit must run once, whether the user closes the window or the world asks to stop.
void Window::Impl::QuitOnce() {
    if (quitCalled) return;
    quitCalled = true;
    world.Quit();
}

// Returns false once the window has ended, and from then on does nothing. A close request ends it
// without running another frame.
bool Window::Step() {
    Impl& m = *impl_;
    if (m.ended) return false;
    const double start = Seconds();
    const uint32_t id = SDL_GetWindowID(m.window);
    bool close = false;
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        switch (e.type) {
            case SDL_QUIT:
                close = true;
                break;
            case SDL_WINDOWEVENT:
                // Events of other windows must not pause or close this one.
                if (e.window.windowID != id) break;
                switch (e.window.event) {
                    case SDL_WINDOWEVENT_CLOSE:
                        close = true;
                        break;
                    case SDL_WINDOWEVENT_FOCUS_LOST:
                        m.focused = false;
                        break;
                    case SDL_WINDOWEVENT_FOCUS_GAINED:
                        m.focused = true;
                        break;
                    case SDL_WINDOWEVENT_MINIMIZED:
                        m.minimized = true;
                        break;
                    case SDL_WINDOWEVENT_RESTORED:
                    case SDL_WINDOWEVENT_MAXIMIZED:
                        m.minimized = false;
                        break;
                    default:
                        break;
                }
                // Called after any event of this window, which is fine because it acts only on a
                // change.
                m.SetPaused();
                break;
            case SDL_TEXTEDITING:
                m.drawer->SetComposition(e.edit.text);
                break;
            case SDL_TEXTINPUT:
                // The finished text replaces what was being composed, so the preview is cleared
                // before the text goes to the mapper.
                m.drawer->SetComposition({});
                m.mapper->Handle(e);
                break;
            default:
                m.mapper->Handle(e);
                break;
        }
    }
    // Handled after the queue is empty, so several close events in one batch count as one.
    if (close) {
        m.QuitOnce();
        m.ended = true;
        return false;
    }

    // Size and scale are passed on every frame, so resizing or moving to another display needs no
    // event handling of its own.
    const engine::Vec2 drawable = m.Drawable();
    m.mapper->SetScale(m.PerPoint());
    m.mapper->SetDrawableSize(drawable);
    m.world.SetScreenSize(drawable);
    m.SyncTextInput();
    m.SyncVsync();
    m.mixer->Update();

    // The first frame does not count the time the scene took to build.
    const double dt = m.options.fixedFrameTime > 0 ? m.options.fixedFrameTime
                      : m.stats.frames == 0        ? 1.0 / 60
                                                   : start - m.lastFrame;
    // Sums the gaps between frame starts, so n frames add n - 1 gaps.
    if (m.stats.frames > 0) m.frameTotal += start - m.lastFrame;
    m.lastFrame = start;
    const bool first = m.stats.frames == 0;
    // Without buildScene, the scene was built between Open and this first Step, so that time goes
    // under "scene".
    if (first) m.Mark(m.sceneBuilt ? "to the first frame" : "scene");
    m.world.RunFrame(float(dt));
    if (first) {
        m.Mark("first frame");
        // Drawing happens inside RunFrame, so its time is taken out of "first frame" and listed
        // separately. The total stays the same.
        m.startup.back().second -= m.drawSeconds;
        m.startup.emplace_back("first draw", m.drawSeconds);
    }
    // The flag is cleared first, so one request gives one capture, and the picture is the frame
    // just drawn.
    if (m.captureNext) {
        m.captureNext = false;
        m.ReadPixels();
    }
    SDL_RenderPresent(m.renderer);
    if (first) {
        m.Mark("present");
        m.LogStartup();
    }
    m.sprites->EndFrame();
    m.texts->EndFrame();

    // Includes the present, which may block for vsync, but not the sleep in Pace.
    const double work = (Seconds() - start) * 1000;
    ++m.stats.frames;
    m.workTotal += work;
    m.stats.maxWorkMs = std::max(m.stats.maxWorkMs, work);
    m.stats.meanWorkMs = m.workTotal / double(m.stats.frames);
    // Starts at 0, 16 and 34 ms have two gaps and a mean of 17. A lone first frame has no gap, so
    // its work time stands in.
    m.stats.meanFrameMs = m.stats.frames > 1 ? m.frameTotal * 1000 / double(m.stats.frames - 1) : work;

    // A quit asked for during the frame takes effect here, after that frame was shown and counted.
    if (m.world.QuitRequested()) {
        m.QuitOnce();
        m.ended = true;
        return false;
    }
    m.Pace(Seconds());
    return true;
}

// Without a count this runs until the window ends; a count of 0 runs nothing.
void Window::Run(std::optional<long> frames) {
    for (long i = 0; !frames || i < *frames; ++i)
        if (!Step()) break;
}

bool Window::Ended() const {
    return impl_->ended;
}
// Only sets a flag. LastCapture keeps its old picture until the next Step has drawn a frame.
void Window::CaptureNextFrame() {
    impl_->captureNext = true;
}
const Capture& Window::LastCapture() const {
    return impl_->capture;
}

bool Window::SavePng(const Capture& capture, const std::string& path, std::string& error) {
    if (capture.Empty()) {
        error = "no frame was captured";
        return false;
    }
    // The surface borrows the capture's memory instead of copying it. The cast is there because
    // SDL takes a non-const pointer, and saving only reads the pixels. Freeing the surface leaves
    // them alone.
    SDL_Surface* surface =
        SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t*>(capture.rgba.data()), capture.width,
                                           capture.height, 32, capture.width * 4, SDL_PIXELFORMAT_RGBA32);
    if (!surface) {
        error = SDL_GetError();
        return false;
    }
    bool ok = IMG_SavePNG(surface, path.c_str()) == 0;
    if (!ok) error = std::string("cannot write ") + path + " (" + IMG_GetError() + ")";
    SDL_FreeSurface(surface);
    return ok;
}

engine::Vec2 Window::DrawableSize() const {
    return impl_->Drawable();
}
engine::Vec2 Window::PixelsPerPoint() const {
    return impl_->PerPoint();
}
uint32_t Window::WindowId() const {
    return SDL_GetWindowID(impl_->window);
}
const FrameStats& Window::Stats() const {
    return impl_->stats;
}
DrawCounts Window::LastCounts() const {
    return impl_->drawer->LastCounts();
}
const std::set<std::string>& Window::MissingSprites() const {
    return impl_->sprites->Missing();
}
bool Window::SoundOpen() const {
    return impl_->mixer && impl_->mixer->WaitOpen();
}
std::string Window::RendererName() const {
    return impl_->rendererName;
}

}  // namespace frontend
