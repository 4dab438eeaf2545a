/*
 * Turns the words of the "ads" and "consent" script commands into settings, clicks and checks on
 * the local ad network and consent service, and registers those families together with "online".
 * Each family object remembers what the script has set and writes it to every world the harness
 * makes, so a setting outlives the world it was given in. A command first checks its words, then
 * acts, then applies the remembered settings to the current world. Bad words throw `ScriptError`;
 * a world in the wrong state throws `HarnessFailure`.
 */
#include "services/script_commands.hpp"

#include <optional>

#include "engine/harness.hpp"
#include "engine/number_text.hpp"
#include "services/local_ads.hpp"
#include "services/local_consent.hpp"

namespace services {

namespace {

using engine::HarnessFailure;
using engine::ScriptError;
using Words = std::vector<std::string>;

// `count` includes the command word itself, so `fill on` counts as 2.
void Need(const Words& w, size_t count, const std::string& usage) {
    if (w.size() != count) throw ScriptError("expected " + usage);
}

// One of `choices`, by position.
size_t OneOf(const std::string& word, const Words& choices, const std::string& usage) {
    for (size_t i = 0; i < choices.size(); ++i)
        if (choices[i] == word) return i;
    throw ScriptError("expected " + usage + ", not '" + word + "'");
}

// Checks only that the word is a number; the callers check the range.
double Number(const std::string& word, const std::string& usage) {
    const std::optional<double> v = engine::ParseNumber<double>(word);
    if (!v) throw ScriptError("expected " + usage + ", not '" + word + "'");
    return *v;
}

// Remembers only the ad settings a script has given; the others keep the values the ad network
// already has.
class AdCommands : public engine::ScriptCommands {
public:
    // The hook captures `this`, so this object must outlive the harness's making of worlds.
    explicit AdCommands(engine::Harness& h) {
        h.OnWorldMade([this](engine::World& world) { Apply(world); });
    }

    // A throw leaves before the final `Apply`, and each setting is stored only after its words
    // have passed their checks, so a rejected command changes no setting.
    void Run(engine::Harness& h, const Words& w) override {
        if (w.empty()) throw ScriptError("'ads' needs a command");
        const std::string& what = w[0];
        if (what == "fill") {
            Need(w, 2, "ads fill on|off|RATE");
            // "on" and "off" are short for the rates 1 and 0; any other word must be a number,
            // such as 0.25.
            double rate = w[1] == "on"    ? 1
                          : w[1] == "off" ? 0
                                          : Number(w[1], "on, off or a rate from 0 to 1");
            if (rate < 0 || rate > 1) throw ScriptError("the fill rate must lie from 0 to 1");
            fill_ = float(rate);
        } else if (what == "delay") {
            Need(w, 2, "ads delay SECONDS");
            double s = Number(w[1], "seconds");
            if (s < 0) throw ScriptError("the delay must not be negative");
            delay_ = float(s);
        } else if (what == "init" || what == "display") {
            // Both commands share one path; the command word picks the field that receives the
            // flag.
            Need(w, 2, "ads " + what + " ok|fail");
            bool fail = OneOf(w[1], {"ok", "fail"}, "ok or fail") == 1;
            (what == "init" ? failInit_ : failDisplay_) = fail;
        } else if (what == "load-banner") {
            Need(w, 1, "ads load-banner");
            // Without a banner ad object the command does nothing and is not a failure.
            if (AdObject* banner = Local(h).BannerAd()) banner->Load();
        } else if (what == "click") {
            Need(w, 1, "ads click");
            // The overlay is tried first, so while one is open the click goes to it even if a
            // banner is shown too.
            if (Local(h).OverlayFormat())
                h.Click("AdCard");
            else if (Local(h).Banner() == LocalAds::BannerState::Shown)
                h.Click("AdBanner");
            else
                throw HarnessFailure("no ad on screen to click");
        } else if (what == "close") {
            Need(w, 1, "ads close");
            if (!Local(h).OverlayFormat()) throw HarnessFailure("no ad on screen to close");
            h.Click("AdCloseButton");
        } else if (what == "finish") {
            Need(w, 1, "ads finish");
            if (!Local(h).OverlayFormat()) throw HarnessFailure("no ad on screen to finish");
            // Steps one frame at a time and looks again, so the close button is clicked as soon as
            // the countdown is done; if it is done already, no frame runs. The bound turns a
            // countdown that never ends into a failure after 36001 frames instead of a hang.
            for (int frames = 0; !Local(h).CountdownDone(); ++frames) {
                if (frames > 60 * 600) throw HarnessFailure("the ad's countdown does not end");
                h.Frames(1);
            }
            h.Click("AdCloseButton");
        } else if (what == "expect") {
            Expect(h, w);
        } else {
            throw ScriptError("unknown ads command '" + what + "'");
        }
        Apply(h.TheWorld());
    }

private:
    // For commands that cannot work without the local network: another kind is a failure here,
    // while `Apply` just passes it over.
    static LocalAds& Local(engine::Harness& h) {
        auto* local = dynamic_cast<LocalAds*>(&h.TheWorld().Use<Ads>().Network());
        if (!local) throw HarnessFailure("the world's ad network is not the local one");
        return *local;
    }

    // Writes only the fields that hold a value, so after a lone `ads fill off` the delays and
    // failure flags stay as the network has them.
    void Apply(engine::World& world) {
        auto* local = dynamic_cast<LocalAds*>(&world.Use<Ads>().Network());
        if (!local) return;
        LocalAdSettings& s = local->Settings();
        if (fill_) s.fillRate = *fill_;
        // One script value drives both delays, initialisation and loading.
        if (delay_) s.initDelay = s.loadDelay = *delay_;
        if (failInit_) s.failInit = *failInit_;
        if (failDisplay_) s.failDisplay = *failDisplay_;
    }

    // Each branch turns the expected word and the actual state into positions in the same list, so
    // the failure message can name what was found.
    void Expect(engine::Harness& h, const Words& w) {
        if (w.size() < 2) throw ScriptError("ads expect overlay|ready|banner ...");
        LocalAds& local = Local(h);
        if (w[1] == "overlay") {
            Need(w, 3, "ads expect overlay none|interstitial|rewarded");
            const Words names{"none", "interstitial", "rewarded"};
            size_t want = OneOf(w[2], names, "none, interstitial or rewarded");
            auto format = local.OverlayFormat();
            // The numbers are positions in `names`; no open overlay is 0.
            size_t found = !format ? 0 : *format == AdFormat::Interstitial ? 1 : 2;
            if (found != want) throw HarnessFailure("the ad overlay shows " + names[found]);
        } else if (w[1] == "ready") {
            Need(w, 4, "ads expect ready interstitial|rewarded true|false");
            AdFormat format = OneOf(w[2], {"interstitial", "rewarded"}, "interstitial or rewarded") == 0
                                  ? AdFormat::Interstitial
                                  : AdFormat::Rewarded;
            bool want = OneOf(w[3], {"false", "true"}, "true or false") == 1;
            AdObject* ad = local.AdOf(format);
            // An ad object that does not exist counts as not ready, so `ready rewarded false`
            // holds before one is made.
            bool found = ad && ad->IsReady();
            if (found != want)
                throw HarnessFailure(w[2] + std::string(" is ") + (found ? "" : "not ") + "ready");
        } else if (w[1] == "banner") {
            Need(w, 3, "ads expect banner none|created|shown");
            const Words names{"none", "created", "shown"};
            size_t want = OneOf(w[2], names, "none, created or shown");
            // The state is cast to an index, so `names` must follow the order of the `BannerState`
            // enumerators.
            size_t found = size_t(local.Banner());
            if (found != want) throw HarnessFailure("the banner is " + names[found]);
        } else {
            throw ScriptError("unknown ads expectation '" + w[1] + "'");
        }
    }

    // Empty means the script has never set it, which differs from a set 0 or false: those do
    // overwrite the network's value.
    std::optional<float> fill_, delay_;
    std::optional<bool> failInit_, failDisplay_;
};

// Works like the ad family: optional fields remembered here, written to each new world and again
// after each command.
class ConsentCommands : public engine::ScriptCommands {
public:
    explicit ConsentCommands(engine::Harness& h) {
        h.OnWorldMade([this](engine::World& world) { Apply(world); });
    }

    void Run(engine::Harness& h, const Words& w) override {
        if (w.empty()) throw ScriptError("'consent' needs a command");
        const std::string& what = w[0];
        if (what == "region") {
            Need(w, 2, "consent region regulated|unregulated");
            region_ = OneOf(w[1], {"regulated", "unregulated"}, "regulated or unregulated") == 0
                          ? ConsentRegion::Regulated
                          : ConsentRegion::Unregulated;
        } else if (what == "update" || what == "form") {
            Need(w, 2, "consent " + what + " ok|fail");
            bool fail = OneOf(w[1], {"ok", "fail"}, "ok or fail") == 1;
            (what == "update" ? failUpdate_ : failForm_) = fail;
        } else if (what == "reset") {
            Need(w, 1, "consent reset");
            // Acts on the current world's service at once; the `Apply` below then writes the
            // script's region and failure flags again.
            Local(h).Reset();
        } else if (what == "choose") {
            Need(w, 2, "consent choose accept|manage|decline|close");
            // Runs parallel to the lower-case words below: the index found there picks the label
            // here, so both lists must keep the same order.
            const Words labels{"Accept", "Manage", "Decline", "Close"};
            size_t choice =
                OneOf(w[1], {"accept", "manage", "decline", "close"}, "accept, manage, decline or close");
            LocalConsent::Form form = Local(h).Showing();
            if (form == LocalConsent::Form::None) throw HarnessFailure("no consent form on screen");
            // Button entities are named by form and label: `choose close` on the privacy form
            // looks for "PrivacyOptionsFormClose".
            std::string button =
                std::string(form == LocalConsent::Form::Consent ? "ConsentForm" : "PrivacyOptionsForm") +
                labels[choice];
            // The forms need not offer every choice, so a button that is not there is reported by
            // the word the script used.
            if (!h.Find(button)) throw HarnessFailure("the form on screen has no " + w[1] + " button");
            h.Click(button);
        } else if (what == "expect") {
            Expect(h, w);
        } else {
            throw ScriptError("unknown consent command '" + what + "'");
        }
        Apply(h.TheWorld());
    }

private:
    static LocalConsent& Local(engine::Harness& h) {
        auto* local = dynamic_cast<LocalConsent*>(&h.TheWorld().Use<Consents>().Service());
        if (!local) throw HarnessFailure("the world's consent service is not the local one");
        return *local;
    }

    void Apply(engine::World& world) {
        auto* local = dynamic_cast<LocalConsent*>(&world.Use<Consents>().Service());
        if (!local) return;
        LocalConsentSettings& s = local->Settings();
        if (region_) s.region = *region_;
        if (failUpdate_) s.failUpdate = *failUpdate_;
        if (failForm_) s.failForm = *failForm_;
    }

    // The three branches cast an enumerator to an index into `names`. Reordering the enumerators
    // or a list would make the checks compare the wrong states, and a new enumerator needs its
    // name added at the same position.
    void Expect(engine::Harness& h, const Words& w) {
        if (w.size() != 3) throw ScriptError("consent expect form|decision|privacy-options VALUE");
        LocalConsent& local = Local(h);
        if (w[1] == "form") {
            const Words names{"none", "consent", "privacy"};
            size_t want = OneOf(w[2], names, "none, consent or privacy");
            size_t found = size_t(local.Showing());
            if (found != want) throw HarnessFailure("the consent form on screen is " + names[found]);
        } else if (w[1] == "decision") {
            const Words names{"none", "accepted", "declined"};
            size_t want = OneOf(w[2], names, "none, accepted or declined");
            size_t found = size_t(local.Decision());
            if (found != want) throw HarnessFailure("the consent decision is " + names[found]);
        } else if (w[1] == "privacy-options") {
            const Words names{"not-determined", "not-required", "required"};
            size_t want = OneOf(w[2], names, "not-determined, not-required or required");
            size_t found = size_t(local.PrivacyOptionsStatus());
            if (found != want) throw HarnessFailure("the privacy options are " + names[found]);
        } else {
            throw ScriptError("unknown consent expectation '" + w[1] + "'");
        }
    }

    // Empty until the script sets them; `Apply` skips empty ones.
    std::optional<ConsentRegion> region_;
    std::optional<bool> failUpdate_, failForm_;
};

}  // namespace

// The "online" family (online_commands.cpp).
std::unique_ptr<engine::ScriptCommands> MakeOnlineCommands(engine::Harness& h);

// Has to run before a script uses these families. Each factory is handed a harness and builds a
// new object for it, so remembered settings belong to that object and are not shared between
// harnesses.
void RegisterScriptFamilies() {
    engine::AddScriptFamily("ads", [](engine::Harness& h) { return std::make_unique<AdCommands>(h); });
    engine::AddScriptFamily("consent",
                            [](engine::Harness& h) { return std::make_unique<ConsentCommands>(h); });
    engine::AddScriptFamily("online", MakeOnlineCommands);
}

}  // namespace services
