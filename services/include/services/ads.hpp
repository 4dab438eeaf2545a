#pragma once
// The ad network as the game sees it: start-up with an app key, and one ad object per ad unit (banner,
// interstitial, rewarded video) with load, show, ready test and events. `Ads` holds the world's network:
// the local house ads unless a test installs a fake. Every answer and event arrives through the world's
// dispatcher, never inside the call that caused it.
#include <memory>
#include <string>
#include <vector>

#include "engine/signal.hpp"
#include "engine/world.hpp"

namespace services {

enum class AdFormat { Banner, Interstitial, Rewarded };
const char* FormatName(AdFormat format);  // "banner", "interstitial", "rewarded"

// Error codes of the ad network.
enum AdErrorCode : int {
    kAdInitFailed = 1,
    kAdNoFill = 2,
    kAdDisplayFailed = 3,
    kAdAnotherOnScreen = 4,
};

struct AdError {
    int code = 0;
    std::string message;
    std::string ToString() const;  // "code=N message=TEXT"
};

struct AdInfo {
    std::string unit;
    AdFormat format = AdFormat::Interstitial;
    std::string creative;
    std::string ToString() const;  // "unit=U format=F creative=C"
};

struct AdReward {
    std::string name = "Reward";
    int amount = 1;
    std::string ToString() const;  // "name=Reward amount=1"
};

// What the network answers a successful start with.
struct AdNetworkConfig {
    std::string appKey;
    std::string ToString() const;  // "appKey=K"
};

// Sent once an ad has been on screen.
struct Impression {
    AdInfo info;
    std::string ToString() const { return info.ToString(); }
    std::string AllData() const;  // the same fields as JSON
};

// Where and how a banner shows: a width of -1 spans the screen.
struct BannerLayout {
    float width = -1;
    bool bottomCentre = true;
    bool showWhenLoaded = true;
    bool keepInSafeArea = false;
};

class AdNetwork;

// One ad unit's ad. The network keeps it while it lives; `Destroy` ends it (an ad on screen closes
// without events).
class AdObject {
public:
    AdObject(AdNetwork& network, AdFormat format, std::string unit, BannerLayout layout = {});
    AdObject(const AdObject&) = delete;
    AdObject& operator=(const AdObject&) = delete;

    AdFormat Format() const { return format_; }
    const std::string& Unit() const { return unit_; }
    const BannerLayout& Layout() const { return layout_; }
    bool Destroyed() const { return destroyed_; }

    void Load();
    void Show();
    bool IsReady() const;
    void Hide();  // banners
    void Destroy();

    engine::Signal<void(const AdInfo&), AdObject> loaded;
    engine::Signal<void(const AdError&), AdObject> loadFailed;
    engine::Signal<void(const AdInfo&), AdObject> displayed;
    engine::Signal<void(const AdError&), AdObject> displayFailed;
    engine::Signal<void(const AdInfo&), AdObject> clicked;
    engine::Signal<void(const AdInfo&), AdObject> closed;
    engine::Signal<void(const AdInfo&), AdObject> infoChanged;
    engine::Signal<void(const AdInfo&, const AdReward&), AdObject> rewarded;  // rewarded videos
    engine::Signal<void(const AdInfo&), AdObject> collapsed;                  // banners
    engine::Signal<void(const AdInfo&), AdObject> expanded;
    engine::Signal<void(const AdInfo&), AdObject> leftApplication;

private:
    friend class AdNetwork;
    template <class S, class... A>
    static void Fire(S& signal, const A&... args) {
        signal.Emit(args...);
    }
    AdNetwork& network_;
    AdFormat format_;
    std::string unit_;
    BannerLayout layout_;
    bool destroyed_ = false;
};

// The network behind the ad objects: the local house ads, or a fake in unit tests.
class AdNetwork {
public:
    virtual ~AdNetwork() = default;

    virtual void CheckIntegration() {}
    virtual std::string EngineVersion() const = 0;
    // Answers with `started` or `startFailed`.
    virtual void Start(const std::string& appKey) = 0;
    virtual void SetPauseWhileShown(bool on) = 0;
    std::shared_ptr<AdObject> MakeAd(AdFormat format, const std::string& unit, BannerLayout layout = {});

    engine::Signal<void(const AdNetworkConfig&), AdNetwork> started;
    engine::Signal<void(const AdError&), AdNetwork> startFailed;
    engine::Signal<void(const Impression&), AdNetwork> impression;

    // Called by the ad objects.
    virtual void Load(AdObject& ad) = 0;
    virtual void Show(AdObject& ad) = 0;
    virtual bool IsReady(const AdObject& ad) const = 0;
    virtual void Hide(AdObject& ad) = 0;
    virtual void Destroy(AdObject& ad) = 0;
    // Once a frame, also while the world is suspended.
    virtual void Tick() {}

protected:
    enum class Event {
        Loaded,
        Displayed,
        Clicked,
        Closed,
        InfoChanged,
        Collapsed,
        Expanded,
        LeftApplication
    };
    enum class Failure { Load, Display };
    static void Raise(AdObject& ad, Event event, const AdInfo& info);
    static void Raise(AdObject& ad, Failure failure, const AdError& error);
    static void RaiseReward(AdObject& ad, const AdInfo& info, const AdReward& reward);
    void RaiseStarted(const AdNetworkConfig& config) { started.Emit(config); }
    void RaiseStartFailed(const AdError& error) { startFailed.Emit(error); }
    void RaiseImpression(const Impression& data) { impression.Emit(data); }
    const std::vector<std::shared_ptr<AdObject>>& AdObjects() const { return ads_; }

private:
    std::vector<std::shared_ptr<AdObject>> ads_;
};

// The world's ad network (an engine service, so it lives as long as the world).
class Ads : public engine::Service {
public:
    explicit Ads(engine::World& world) : world_(world) {}
    // The installed network; a plain local one when nothing was installed.
    AdNetwork& Network();
    void Install(std::unique_ptr<AdNetwork> network) { network_ = std::move(network); }
    bool Installed() const { return network_ != nullptr; }
    void BeginFrame() override {
        if (network_) network_->Tick();
    }

private:
    engine::World& world_;
    std::unique_ptr<AdNetwork> network_;
};

}  // namespace services
