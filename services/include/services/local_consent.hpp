#pragma once
// The local consent service. The decision (accepted or declined) lives in "consent-state.json" in the user
// data folder, written whole through a temporary file; a damaged file is kept aside as
// "consent-state.json.damaged" with a warning and counts as no decision. In the region "regulated" consent
// is required until a decision is stored and the privacy options are required; in "unregulated" neither;
// before an update and after a reset the status is not determined.
//
// Forms are overlays above every canvas: "ConsentForm" (Accept, Manage, Decline; Manage opens the privacy
// form, whose Close comes back) and "PrivacyOptionsForm" (the current choice, Accept, Decline, Close);
// their buttons are named form + label ("ConsentFormManage").
#include <filesystem>
#include <optional>
#include <string>

#include "services/consent.hpp"

namespace services {

enum class ConsentRegion { Regulated, Unregulated };
enum class ConsentDecision { None, Accepted, Declined };
const char* DecisionName(ConsentDecision decision);  // "none", "accepted", "declined"

struct LocalConsentSettings {
    ConsentRegion region = ConsentRegion::Regulated;
    float delay = 0.2f;  // seconds before each answer and before a form shows
    bool failUpdate = false;
    bool failForm = false;            // the forms do not load
    std::filesystem::path stateFile;  // empty: memory only
};

inline constexpr const char* kConsentStateFile = "consent-state.json";

class LocalConsent : public ConsentService {
public:
    LocalConsent(engine::World& world, LocalConsentSettings settings);
    ~LocalConsent() override;

    LocalConsentSettings& Settings() { return settings_; }
    void Update(const ConsentRequest& request, ConsentDone done) override;
    void ShowConsentFormIfRequired(ConsentDone done) override;
    PrivacyOptions PrivacyOptionsStatus() const override;
    void ShowPrivacyOptionsForm(ConsentDone done) override;
    bool CanRequestAds() const override;
    void Reset() override;

    ConsentDecision Decision() const { return decision_; }
    enum class Form { None, Consent, Privacy };
    Form Showing() const { return form_; }
    // A button of the form on screen, as a player would: "accept", "manage", "decline" or "close". False
    // when the form on screen has no such button.
    bool Choose(const std::string& choice);

private:
    bool Required() const;
    // Through the dispatcher after the answer delay (or `delay`), while this service lives.
    void Later(std::function<void()> call, std::optional<float> delay = std::nullopt);
    void Open(Form form);
    void CloseForms();
    void Decide(ConsentDecision decision);
    void Finish();
    void ReadState();
    void WriteState();

    engine::World& world_;
    LocalConsentSettings settings_;
    ConsentDecision decision_ = ConsentDecision::None;
    bool updated_ = false;
    Form form_ = Form::None;
    bool privacyFromConsent_ = false;  // the privacy form was opened by Manage
    ConsentDone pending_;              // the caller of the form on screen
    engine::Ref<engine::Entity> layer_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace services
