#pragma once
// The consent service as the game sees it: an update of the player's consent information, the consent
// form shown when consent is required, the privacy-options form and its requirement status, whether ads
// may be requested, and a reset. Every answer arrives through the world's dispatcher, never inside the
// call. `Consents` holds the world's service: the local one unless a test installs a fake.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/world.hpp"

namespace services {

enum ConsentErrorCode : int {
    kConsentUpdateFailed = 1,
    kConsentFormLoadFailed = 2,
    kPrivacyOptionsNotRequired = 3,
    kConsentFormOnScreen = 4,
};

struct ConsentError {
    int code = 0;
    std::string message;
    std::string ToString() const;  // "code=N message=TEXT"
};

struct ConsentRequest {
    bool underAgeOfConsent = false;
};

enum class PrivacyOptions { NotDetermined, NotRequired, Required };

using ConsentDone = std::function<void(const std::optional<ConsentError>&)>;

class ConsentService {
public:
    virtual ~ConsentService() = default;
    virtual void Update(const ConsentRequest& request, ConsentDone done) = 0;
    // Shows the consent form when consent is required; `done` when it is dismissed or was not needed.
    virtual void ShowConsentFormIfRequired(ConsentDone done) = 0;
    virtual PrivacyOptions PrivacyOptionsStatus() const = 0;
    virtual void ShowPrivacyOptionsForm(ConsentDone done) = 0;
    virtual bool CanRequestAds() const = 0;
    virtual void Reset() = 0;
};

class Consents : public engine::Service {
public:
    explicit Consents(engine::World& world) : world_(world) {}
    ConsentService& Service();
    void Install(std::unique_ptr<ConsentService> service) { service_ = std::move(service); }
    bool Installed() const { return service_ != nullptr; }

private:
    engine::World& world_;
    std::unique_ptr<ConsentService> service_;
};

}  // namespace services
