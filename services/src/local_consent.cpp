/*
 * Simulates a consent provider: it asks the player about data use, remembers the answer in a small
 * JSON file and tells the game whether ads may be requested. Update has to succeed first; until
 * then no form is required and no ad allowed. The Show calls open a form and keep the caller's
 * callback in pending_, Choose handles the buttons, and Finish closes the form and answers the
 * callback. Forms and callbacks run through Later, which drops them once the service is gone.
 */
#include "services/local_consent.hpp"

#include <fstream>
#include <nlohmann/json.hpp>

#include "engine/file.hpp"
#include "engine/log.hpp"
#include "overlay_kit.hpp"

namespace services {

std::string ConsentError::ToString() const {
    return "code=" + std::to_string(code) + " message=" + message;
}

// WriteState stores these words and ReadState compares against the same ones, so changing one
// makes existing files unreadable.
const char* DecisionName(ConsentDecision decision) {
    switch (decision) {
        case ConsentDecision::Accepted:
            return "accepted";
        case ConsentDecision::Declined:
            return "declined";
        case ConsentDecision::None:
            break;
    }
    return "none";
}

ConsentService& Consents::Service() {
    // Created on first use with default settings. The reference stays owned by service_.
    if (!service_) service_ = std::make_unique<LocalConsent>(world_, LocalConsentSettings{});
    return *service_;
}

LocalConsent::LocalConsent(engine::World& world, LocalConsentSettings settings)
    : world_(world), settings_(std::move(settings)) {
    // A stored decision is known from the start, but it has no effect on ads until Update
    // succeeds.
    ReadState();
}

LocalConsent::~LocalConsent() {
    *alive_ = false;
}

// Runs the call later, provided this object still exists, which is why callers may capture this.
// Without a delay of its own the call uses the one from the settings.
void LocalConsent::Later(std::function<void()> call, std::optional<float> delay) {
    std::weak_ptr<bool> alive = alive_;
    world_.Post(
        [alive, call = std::move(call)] {
            if (auto on = alive.lock(); on && *on) call();
        },
        delay.value_or(settings_.delay));
}

bool LocalConsent::Required() const {
    return updated_ && settings_.region == ConsentRegion::Regulated && decision_ == ConsentDecision::None;
}

// Depends on the region alone, not on the decision: in a regulated region the player must be able
// to change an answer already given.
PrivacyOptions LocalConsent::PrivacyOptionsStatus() const {
    if (!updated_) return PrivacyOptions::NotDetermined;
    return settings_.region == ConsentRegion::Regulated ? PrivacyOptions::Required
                                                        : PrivacyOptions::NotRequired;
}

// True once the question is settled, not only when consent was given: a player who declined, or
// who is outside the regulated region, passes too.
bool LocalConsent::CanRequestAds() const {
    return updated_ && !Required();
}

void LocalConsent::Update(const ConsentRequest&, ConsentDone done) {
    Later([this, done] {
        // A failed update leaves updated_ as it was, so an earlier success still counts.
        if (settings_.failUpdate)
            return done(ConsentError{kConsentUpdateFailed, "consent information update failed"});
        updated_ = true;
        done(std::nullopt);
    });
}

// The conditions are checked when the posted call runs, not when it is made, so of two quick
// requests the second finds the first one's form. If no form is needed, done is called at once
// without an error, and the simulated load failure does not apply.
void LocalConsent::ShowConsentFormIfRequired(ConsentDone done) {
    Later([this, done] {
        if (form_ != Form::None)
            return done(ConsentError{kConsentFormOnScreen, "a form is already on screen"});
        if (!Required()) return done(std::nullopt);
        if (settings_.failForm) return done(ConsentError{kConsentFormLoadFailed, "form failed to load"});
        pending_ = done;
        // Marks the form as opened on its own, so Close on a later privacy form does not lead to a
        // consent form.
        privacyFromConsent_ = false;
        Open(Form::Consent);
    });
}

void LocalConsent::ShowPrivacyOptionsForm(ConsentDone done) {
    Later([this, done] {
        if (form_ != Form::None)
            return done(ConsentError{kConsentFormOnScreen, "a form is already on screen"});
        if (PrivacyOptionsStatus() != PrivacyOptions::Required)
            return done(ConsentError{kPrivacyOptionsNotRequired, "privacy options not required"});
        if (settings_.failForm) return done(ConsentError{kConsentFormLoadFailed, "form failed to load"});
        pending_ = done;
        privacyFromConsent_ = false;
        Open(Form::Privacy);
    });
}

// Returns to the state of a first start, so Update must succeed again before a form or an ad is
// possible. The file may be missing, which is no error here.
void LocalConsent::Reset() {
    decision_ = ConsentDecision::None;
    updated_ = false;
    std::error_code ec;
    if (!settings_.stateFile.empty()) std::filesystem::remove(settings_.stateFile, ec);
}

// Replaces any form on screen. pending_ is left alone, so moving between the two forms keeps the
// same caller waiting. CloseForms clears form_, hence the assignment after it.
void LocalConsent::Open(Form form) {
    using namespace overlay;
    CloseForms();
    form_ = form;
    const bool consent = form == Form::Consent;
    const std::string name = consent ? "ConsentForm" : "PrivacyOptionsForm";
    engine::Entity& root = Layer(world_, name, kConsentOrder, /*modal=*/true);
    layer_ = &root;
    engine::Entity& box =
        Panel(world_, name + "Box", root, {0.5f, 0.5f}, {0, 0}, {1100, 620}, "panel", kCream);
    Text(world_, name + "Title", box, {0.5f, 1}, {0, -80}, {1000, 90},
         consent ? "Your privacy" : "Privacy options", 56, kDeepBlue);
    std::string body =
        consent ? "We and our partners use data to show ads. Accept to allow it, decline to refuse, "
                  "or manage your choice."
                : std::string("Your current choice: ") + DecisionName(decision_) + ".";
    Text(world_, name + "Text", box, {0.5f, 0.5f}, {0, 40}, {960, 220}, body, 36, kDeepBlue);
    // Buttons are 300 wide at -340, 0 and 340, which leaves gaps of 40 and keeps the outer edges
    // at 490, inside the box's 550. The choice strings must match those in Choose.
    auto button = [&](const std::string& label, float x, bool primary, const std::string& choice) {
        Choice(world_, name + label, box, {0.5f, 0}, {x, 90}, {300, 100}, label, primary)
            .AddListener([this, choice] { Choose(choice); });
    };
    if (consent) {
        button("Decline", -340, false, "decline");
        button("Manage", 0, false, "manage");
        button("Accept", 340, true, "accept");
    } else {
        button("Close", -340, false, "close");
        button("Decline", 0, false, "decline");
        button("Accept", 340, true, "accept");
    }
}

void LocalConsent::CloseForms() {
    if (auto* root = layer_.Get()) world_.Destroy(root);
    layer_.Reset();
    form_ = Form::None;
}

// Returns false for a choice the current form does not offer, and changes nothing then. A consent
// form ends only with accept or decline: manage leads to the privacy form, and close leads back
// from there.
bool LocalConsent::Choose(const std::string& choice) {
    if (form_ == Form::None) return false;
    if (choice == "accept" || choice == "decline") {
        Decide(choice == "accept" ? ConsentDecision::Accepted : ConsentDecision::Declined);
        Finish();
        return true;
    }
    if (choice == "manage" && form_ == Form::Consent) {
        Open(Form::Privacy);
        privacyFromConsent_ = true;
        return true;
    }
    if (choice == "close" && form_ == Form::Privacy) {
        if (privacyFromConsent_)
            Open(Form::Consent);
        else
            Finish();
        return true;
    }
    return false;
}

// The form is closed and pending_ emptied before the callback is posted, so it is called once, and
// it may ask for another form without being told that one is on screen.
void LocalConsent::Finish() {
    CloseForms();
    privacyFromConsent_ = false;
    ConsentDone done = std::exchange(pending_, nullptr);
    if (done) Later([done] { done(std::nullopt); }, 0.0f);
}

void LocalConsent::Decide(ConsentDecision decision) {
    // Set before writing, so the choice holds for this run even if the file cannot be saved.
    decision_ = decision;
    WriteState();
}

// Leaves the decision untouched unless the file names one of the two answers. A missing file is
// the normal first start and is passed over silently; any other unreadable content, the word
// "none" included, counts as damaged.
void LocalConsent::ReadState() {
    const auto& file = settings_.stateFile;
    if (file.empty()) return;
    engine::FileText read = engine::ReadFileAtMost(file, engine::kMaxSettingsFileBytes);
    if (read.problem == engine::FileProblem::Missing) return;
    std::string decision;
    if (read) {
        // Bad JSON gives a discarded value, which is not an object, so it falls through with an
        // empty decision.
        auto json = nlohmann::json::parse(read.text, nullptr, /*allow_exceptions=*/false);
        if (json.is_object() && json.contains("decision") && json["decision"].is_string())
            decision = json["decision"].get<std::string>();
    }
    if (decision == "accepted") {
        decision_ = ConsentDecision::Accepted;
    } else if (decision == "declined") {
        decision_ = ConsentDecision::Declined;
    } else {
        // Moved aside, so a file that cannot be used never stands in the way of the next start.
        auto aside = file;
        // For consent.json this gives consent.json.damaged. The name is fixed, so a newer damaged
        // file replaces the one kept before.
        aside += ".damaged";
        std::error_code ec;
        std::filesystem::rename(file, aside, ec);
        const std::string what = read.problem == engine::FileProblem::TooLarge
                                     ? "is larger than the limit of " + std::to_string(read.limit) + " bytes"
                                     : "is damaged";
        engine::Log::Warning("the consent state " + file.string() + " " + what + "; kept as " +
                             aside.string() + ", no decision stored");
    }
}

// Writes a temporary file beside the real one and renames it over the old. A failure at any step
// leaves the previous decision readable, where writing in place could leave half a file.
void LocalConsent::WriteState() {
    const auto& file = settings_.stateFile;
    if (file.empty()) return;
    auto temporary = file;
    temporary += ".tmp";
    std::error_code ec;
    // An error here is not checked, as a missing folder shows up when the file is opened below.
    std::filesystem::create_directories(file.parent_path(), ec);
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << nlohmann::json{{"decision", DecisionName(decision_)}}.dump() << "\n";
        // Flushed before the check, so that errors held back by buffering, such as a full disk,
        // are seen. The block then closes the file before the rename.
        out.flush();
        if (!out) {
            engine::Log::Error("the consent state could not be written to " + temporary.string());
            return;
        }
    }
    std::filesystem::rename(temporary, file, ec);
    if (ec)
        engine::Log::Error("the consent state could not be saved as " + file.string() + ": " + ec.message());
}

}  // namespace services
