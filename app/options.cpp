/*
 * Turns the command line into an Options value and supplies the defaults that depend on the
 * environment. ParseOptions walks the arguments once, writes accepted values straight into the
 * caller's struct and stops at the first mistake with a message for the user. Checks that span
 * several options, and the fallback to DefaultDataDir, wait until the walk is over. SeedInForce
 * has to be asked after that, because it looks at the final seed, script and screenshot settings.
 * The defaults quoted in Usage are plain text and must be kept in step with the code by hand.
 */
#include "app/options.hpp"

#include <cstdlib>
#include <filesystem>
#include <limits>

#include "engine/number_text.hpp"
#include "services/http_game_services.hpp"

namespace app {

// A variable that is set but empty counts as unset. The path is put together here but not created:
// XDG_DATA_HOME=/d gives /d/checkout-shift, and with neither variable the system's temporary
// directory is used.
std::string DefaultDataDir() {
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg)
        return (std::filesystem::path(xdg) / "checkout-shift").string();
    if (const char* home = std::getenv("HOME"); home && *home)
        return (std::filesystem::path(home) / ".local" / "share" / "checkout-shift").string();
    return (std::filesystem::temp_directory_path() / "checkout-shift").string();
}

namespace {

// "1280x720": both sides within what a window can sensibly be.
bool ParseSize(const std::string& text, int& width, int& height) {
    // For "1280x720" the x is at index 4, so the sides are the text before it, "1280", and the
    // text from index 5, "720".
    size_t x = text.find('x');
    if (x == std::string::npos) return false;
    const std::string_view all = text;
    const std::optional<int> w = engine::ParseNumber<int>(all.substr(0, x), 160, 8192);
    const std::optional<int> h = engine::ParseNumber<int>(all.substr(x + 1), 160, 8192);
    // Both sides are checked before either is stored, so a rejected size leaves the caller's width
    // and height as they were.
    if (!w || !h) return false;
    width = *w;
    height = *h;
    return true;
}

}  // namespace

// On false, error holds the message and out may already carry the options read before the mistake,
// so the caller should not use it. When an option with a value is repeated, the last one wins.
bool ParseOptions(const std::vector<std::string>& args, Options& out, std::string& error) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Takes the next argument and moves the loop's index past it, so that the value is not
        // read as an option itself. The reference a was bound before the step and still names the
        // option in later messages.
        auto value = [&](std::string& into) {
            if (i + 1 >= args.size()) {
                error = a + " needs a value";
                return false;
            }
            into = args[++i];
            return true;
        };
        std::string v;
        if (a == "--help" || a == "-h") {
            out.help = true;
        } else if (a == "--version") {
            out.version = true;
        } else if (a == "--headless") {
            out.headless = true;
        } else if (a == "--verbose" || a == "-v") {
            out.verbose = true;
        } else if (a == "--data-dir") {
            if (!value(out.dataDir)) return false;
            // Needed because dataDir is filled in at the end either way; RunScriptFile relies on
            // this flag.
            out.dataDirGiven = true;
        } else if (a == "--log") {
            if (!value(out.logFile)) return false;
        } else if (a == "--scene") {
            if (!value(out.scene)) return false;
        } else if (a == "--content") {
            if (!value(out.contentDir)) return false;
        } else if (a == "--script") {
            if (!value(out.script)) return false;
        } else if (a == "--screenshot") {
            if (!value(out.screenshot)) return false;
        } else if (a == "--consent-region") {
            if (!value(out.consentRegion)) return false;
            if (out.consentRegion != "regulated" && out.consentRegion != "unregulated") {
                error = "--consent-region takes regulated or unregulated, not '" + out.consentRegion + "'";
                return false;
            }
        } else if (a == "--game-services") {
            if (!value(out.gameServices)) return false;
            if (out.gameServices != "embedded" && !services::IsHttpUrl(out.gameServices)) {
                error =
                    "--game-services takes embedded or http://HOST[:PORT], not '" + out.gameServices + "'";
                return false;
            }
        } else if (a == "--seed") {
            // Numbers are read into v first, so a rejected text can be quoted in the message while
            // the option's field keeps its old value.
            if (!value(v)) return false;
            const std::optional<uint64_t> seed = engine::ParseNumber<uint64_t>(v);
            if (!seed) {
                error = "--seed takes a whole number, not '" + v + "'";
                return false;
            }
            out.seed = *seed;
            // The value cannot show whether a seed was given, since "--seed 24301" equals the
            // default 0x5eed.
            out.seedGiven = true;
        } else if (a == "--frames") {
            if (!value(v)) return false;
            const std::optional<long> n = engine::ParseNumber<long>(v, 0, std::numeric_limits<long>::max());
            if (!n) {
                error = "--frames takes a whole number of at least 0, not '" + v + "'";
                return false;
            }
            // Kept optional so that 0 differs from absent, and so that the modes can apply their
            // own defaults: 600 frames headless, 60 for a screenshot.
            out.frames = *n;
        } else if (a == "--frame-time") {
            if (!value(v)) return false;
            const std::optional<float> t = engine::ParseNumber<float>(v);
            // Zero is refused, as time would stand still, while exactly 1 second is accepted.
            if (!t || *t <= 0 || *t > 1) {
                error = "--frame-time takes seconds between 0 and 1, not '" + v + "'";
                return false;
            }
            out.frameTime = *t;
        } else if (a == "--size") {
            if (!value(v)) return false;
            if (!ParseSize(v, out.windowWidth, out.windowHeight)) {
                error = "--size takes the window size as WIDTHxHEIGHT (each 160 to 8192), not '" + v + "'";
                return false;
            }
        } else {
            error = "unknown option '" + a + "'";
            return false;
        }
    }
    // Checked after the loop, so the order of the two options on the command line does not matter.
    if (out.headless && !out.screenshot.empty()) {
        error = "--screenshot draws into the window; leave out --headless";
        return false;
    }
    if (out.dataDir.empty()) out.dataDir = DefaultDataDir();
    return true;
}

uint64_t SeedInForce(const Options& options, const std::function<uint64_t()>& draw) {
    // options.seed holds either the given number or the fixed default, so one return serves both:
    // "--script f --seed 7" plays with 7 and "--script f" with 24301. draw is not called in these
    // cases.
    if (options.seedGiven || !options.script.empty() || !options.screenshot.empty()) return options.seed;
    return draw();
}

std::string Usage() {
    return "usage: checkout-shift [options]\n"
           "  (no options)        play in a window with the mouse or a touch screen\n"
           "  --headless          run without a window (scripted or for a number of frames)\n"
           "  --script FILE       headless: run a script of input and checks (see docs/scripts.md)\n"
           "  --scene NAME        the scene to start on (default MainMenuScene)\n"
           "  --frames N          stop after N frames (headless default 600, screenshot 60)\n"
           "  --frame-time S      headless and screenshot frame time in seconds (default 1/60)\n"
           "  --size WxH          the window's size (default 1280x720)\n"
           "  --seed N            seed of the random numbers (default: a new one every run; scripts and\n"
           "                      screenshots 24301)\n"
           "  --consent-region R  regulated or unregulated (default: regulated in the window, unregulated "
           "headless)\n"
           "  --game-services B   the online services' backend: embedded or a server's http://HOST[:PORT]\n"
           "                      (default: game-services.json, else embedded)\n"
           "  --data-dir DIR      where the preferences and the log live\n"
           "                      (default $XDG_DATA_HOME/checkout-shift or ~/.local/share/checkout-shift)\n"
           "  --log FILE          write the log to FILE instead of DIR/game.log\n"
           "  --content DIR       read the data tables and sprites from DIR (its data/ and sprites/)\n"
           "  --screenshot FILE   draw the frames in the window, write the last as a PNG and exit\n"
           "  --verbose           print information entries of the log too\n"
           "  --version           print the version\n"
           "  --help              this text\n";
}

}  // namespace app
