/*
 * Puts the ad, consent and game-service backends of a world in place at start-up, from settings
 * files and overrides. InstallStandIns drives it: ads first, then consent, then
 * InstallGameServices. For ads and consent, Merged lays the player's file over the shipped one,
 * and Fields hands out values, logging a bad one and returning a fallback so that start-up goes
 * on. The setters write to process-wide slots that the installers read once, so they have to be
 * called before the install.
 */
#include "content/stand_ins.hpp"

#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>

#include "content/content.hpp"
#include "engine/device.hpp"
#include "engine/file.hpp"
#include "engine/format.hpp"
#include "engine/log.hpp"
#include "engine/table.hpp"
#include "game/ads/ad_config.hpp"
#include "services/embedded_game_services.hpp"
#include "services/http_game_services.hpp"
#include "services/local_ads.hpp"
#include "services/script_commands.hpp"

namespace content {

namespace {

// The static lives inside the function, so it is built on first use and the setter and the
// installer share one slot. Empty means that nobody chose a backend.
std::optional<std::string>& GameServicesOverride() {
    static std::optional<std::string> backend;
    return backend;
}

std::optional<services::ConsentRegion>& RegionOverride() {
    static std::optional<services::ConsentRegion> region;
    return region;
}

// The object a read gave, or nothing with the problem logged.
std::optional<nlohmann::json> ObjectOf(engine::Result<nlohmann::json> json,
                                       const std::filesystem::path& file) {
    if (!json) {
        engine::Log::Error(json.error());
        return std::nullopt;
    }
    // Valid JSON may still be an array or a bare number. Turning those away here lets callers look
    // fields up by name, which nlohmann answers with an exception on other types.
    if (!json.value().is_object()) {
        engine::Log::Error(file.string() + ": expected an object");
        return std::nullopt;
    }
    return std::move(json).value();
}

// A settings file of the player's in the data folder; nothing when it is absent or refused. A refused file
// stays where it is, and `instead` says what the game runs on.
std::optional<nlohmann::json> UserSettings(const std::filesystem::path& file, const std::string& instead) {
    engine::FileText read = engine::ReadFileAtMost(file, engine::kMaxSettingsFileBytes);
    switch (read.problem) {
        case engine::FileProblem::None:
            return ObjectOf(engine::ParseJsonText(read.text, file.string()), file);
        // The player's file is optional, so its absence is no problem and logs nothing, unlike the
        // cases below.
        case engine::FileProblem::Missing:
            return std::nullopt;
        case engine::FileProblem::TooLarge:
            engine::Log::Warning(file.string() + " is larger than the limit of " +
                                 std::to_string(engine::kMaxSettingsFileBytes) +
                                 " bytes; it is not read and " + instead);
            return std::nullopt;
        default:
            engine::Log::Error(file.string() + ": " + read.Reason() + "; " + instead);
            return std::nullopt;
    }
}

// The shipped file's fields, with those of a same-named file in the user data folder over them.
nlohmann::json Merged(const std::string& file, const std::string& userDir) {
    const std::filesystem::path shipped = std::filesystem::path(DataDir()) / "data" / file;
    // An unreadable shipped file becomes an empty object: the player's fields still count, and the
    // rest fall back one by one in Fields.
    nlohmann::json merged =
        ObjectOf(engine::ReadJsonFile(shipped), shipped).value_or(nlohmann::json::object());
    if (userDir.empty()) return merged;
    auto own = UserSettings(std::filesystem::path(userDir) / file, "the shipped settings stay");
    // The merge is shallow, a top-level key replacing the whole value. With a shipped reward of
    // {"name": "Coin", "amount": 5} and the player's {"amount": 9}, the result holds no name at
    // all.
    if (own)
        for (auto& [key, value] : own->items()) merged[key] = value;
    return merged;
}

// Reads fields of one merged file, logging each problem as "FILE: field 'F': ...".
class Fields {
public:
    Fields(std::string file, nlohmann::json json) : file_(std::move(file)), json_(std::move(json)) {}
    // Sticky: one Problem turns it false for good. What it tells therefore depends on which fields
    // were read before the call.
    bool Ok() const { return ok_; }

    void Problem(const std::string& field, const std::string& what) {
        engine::Log::Error(file_ + ": field '" + field + "': " + what);
        ok_ = false;
    }
    // A text of `length` characters out of `alphabet`; empty when missing or malformed.
    std::string Code(const std::string& field, size_t length, std::string_view alphabet) {
        // A missing field comes back as "" and so fails the length check below. The alphabets used
        // here hold no capitals: of two 9-character texts, "12ab34cd5" passes as kHex and
        // "12AB34CD5" does not.
        std::string text = Text(field, "");
        if (text.size() != length || text.find_first_not_of(alphabet) != std::string::npos) {
            Problem(field, "expected " + std::to_string(length) + " characters of " + std::string(alphabet) +
                               ", found \"" + text + "\"");
            return "";
        }
        return text;
    }
    // For required fields: absence counts as a problem here, while Number and Flag take it quietly
    // as the fallback.
    std::string Text(const std::string& field, const std::string& fallback) {
        if (!json_.contains(field)) {
            Problem(field, "is missing");
            return fallback;
        }
        if (!json_[field].is_string()) {
            Problem(field, "expected a text");
            return fallback;
        }
        return json_[field].get<std::string>();
    }
    // A value out of range is dropped, not clamped: 75 for a field limited to 60 gives the
    // fallback. The fallback itself is not checked against the range.
    float Number(const std::string& field, float fallback, float lo, float hi) {
        if (!json_.contains(field)) return fallback;
        // The type test has to come first, since get<double>() throws on a text.
        if (!json_[field].is_number() || json_[field].get<double>() < lo || json_[field].get<double>() > hi) {
            Problem(field, "expected a number from " + engine::ToText(lo) + " to " + engine::ToText(hi));
            return fallback;
        }
        return json_[field].get<float>();
    }
    // Takes JSON true and false alone; 1 or "true" is a problem and gives the fallback.
    bool Flag(const std::string& field, bool fallback) {
        if (!json_.contains(field)) return fallback;
        if (!json_[field].is_boolean()) {
            Problem(field, "expected true or false");
            return fallback;
        }
        return json_[field].get<bool>();
    }
    // A web page on a plain host with exactly `path`; empty (opens nothing) when it is not.
    std::string Link(const std::string& field, const std::string& path) {
        std::string url = Text(field, "");
        const std::string scheme = "https://";
        bool ok = url.rfind(scheme, 0) == 0 && engine::Device::IsOpenableUrl(url);
        size_t slash = ok ? url.find('/', scheme.size()) : std::string::npos;
        // The npos test guards substr, which throws when started past the end. As the comparison
        // is exact, a query or an extra trailing slash is refused, and so is a bare host without
        // its "/".
        if (!ok || slash == std::string::npos || url.substr(slash) != path) {
            Problem(field, "expected an https address on a plain host with the path \"" + path +
                               "\", found \"" + url + "\"");
            return "";
        }
        return url;
    }
    const nlohmann::json& Json() const { return json_; }

private:
    std::string file_;
    nlohmann::json json_;
    bool ok_ = true;
};

constexpr std::string_view kHex = "0123456789abcdef";
constexpr std::string_view kLowerAlnum = "0123456789abcdefghijklmnopqrstuvwxyz";

}  // namespace

void SetGameServices(std::optional<std::string> backend) {
    GameServicesOverride() = std::move(backend);
}

// The backend from --game-services (embedded or an http URL), else from game-services.json in the user data
// folder, else embedded. A broken file is an error naming the field, and the embedded backend serves.
void InstallGameServices(engine::World& world) {
    const std::string userDir = world.Config().dataDir;
    // No override and an empty one come to the same thing: the choice passes to the file.
    std::string choice = GameServicesOverride().value_or("");
    std::optional<services::HttpSettings> http;
    if (!choice.empty() && choice != "embedded") http = services::HttpSettings{choice};
    std::filesystem::path file = std::filesystem::path(userDir) / "game-services.json";
    std::optional<nlohmann::json> json;
    // With an override the file is not even read, so a broken one logs nothing then.
    if (choice.empty() && !userDir.empty()) json = UserSettings(file, "the embedded services serve");
    if (json) {
        Fields f(file.string(), *json);
        // Text would report an absent field, but here absence just means embedded, hence the
        // contains test first.
        std::string backend = json->contains("backend") ? f.Text("backend", "embedded") : "embedded";
        std::string url;
        if (backend == "http") {
            url = f.Text("url", "");
            // An empty url is passed over because Text has already reported a missing one.
            if (!url.empty() && !services::IsHttpUrl(url))
                f.Problem("url", "expected http://HOST or http://HOST:PORT, found \"" + url + "\"");
        } else if (json->contains("url") && !(*json)["url"].is_string()) {
            f.Problem("url", "expected a text");
        }
        // Read for either backend, so a bad timeout is logged even when embedded serves.
        float timeout = f.Number("timeout", 10, 0.1f, 300);
        if (backend != "embedded" && backend != "http") {
            f.Problem("backend", "expected \"embedded\" or \"http\", not \"" + backend + "\"");
        }
        if (backend == "http") {
            // One problem in any field above gives up http altogether: a good url with a timeout
            // of 500 ends at the embedded services, although Number returned 10.
            if (f.Ok())
                http = services::HttpSettings{url, timeout};
            else
                engine::Log::Error(file.string() + ": using the embedded services");
        }
    }
    std::filesystem::path db = userDir.empty() ? std::filesystem::path()
                                               : std::filesystem::path(userDir) / services::kGameServicesDb;
    auto& online = world.Use<services::OnlineServices>();
    if (http) {
        online.Install(std::make_unique<services::HttpGameServices>(world, *http, db));
        return;
    }
    // A headless run derives the seed from the run's own, so equal runs draw alike; otherwise each
    // start draws differently.
    uint64_t seed = world.Config().headless ? world.Config().seed ^ 0x0e11e : std::random_device{}();
    online.Install(std::make_unique<services::EmbeddedGameServices>(world, db, seed));
}

void SetConsentRegion(std::optional<services::ConsentRegion> region) {
    RegionOverride() = region;
}

// Reads and merges consent.json anew, apart from InstallStandIns. A refused link comes back empty
// without touching the other two.
game::ConsentLinks ConsentLinksFromConfig(const engine::World& world) {
    Fields f("consent.json", Merged("consent.json", world.Config().dataDir));
    return {f.Link("privacyPolicyUrl", "/privacy-policy"),
            f.Link("termsAndConditionsUrl", "/terms-conditions"), f.Link("homePageUrl", "/")};
}

void InstallStandIns(engine::World& world) {
    services::RegisterScriptFamilies();
    const std::string userDir = world.Config().dataDir;

    Fields ads("ads.json", Merged("ads.json", userDir));
    game::AdConfig::Values values;
    values.appKey = ads.Code("appKey", 9, kHex);
    values.bannerAdUnitId = ads.Code("bannerAdUnitId", 16, kLowerAlnum);
    values.interstitialAdUnitId = ads.Code("interstitialAdUnitId", 16, kLowerAlnum);
    values.rewardedVideoAdUnitId = ads.Code("rewardedVideoAdUnitId", 16, kLowerAlnum);
    // Has to stay between the ids and the fields below: it then reflects the four ids alone. A bad
    // fillRate further down is logged but leaves the ads usable.
    values.usable = ads.Ok();
    game::AdConfig::Configure(values);

    services::LocalAdSettings local;
    local.initDelay = ads.Number("initDelay", local.initDelay, 0, 60);
    local.loadDelay = ads.Number("loadDelay", local.loadDelay, 0, 60);
    local.fillRate = ads.Number("fillRate", local.fillRate, 0, 1);
    local.failInit = ads.Flag("failInit", false);
    local.failDisplay = ads.Flag("failDisplay", false);
    local.interstitialCountdown = ads.Number("interstitialCountdown", local.interstitialCountdown, 0, 60);
    local.rewardedCountdown = ads.Number("rewardedCountdown", local.rewardedCountdown, 0, 60);
    const nlohmann::json& json = ads.Json();
    // Read by hand, not through Fields: a name or amount of the wrong type is skipped without a
    // log, and the default of that one stays.
    if (json.contains("reward") && json["reward"].is_object()) {
        const auto& reward = json["reward"];
        if (reward.contains("name") && reward["name"].is_string()) local.reward.name = reward["name"];
        if (reward.contains("amount") && reward["amount"].is_number_integer())
            local.reward.amount = reward["amount"];
    }
    if (json.contains("creatives") && json["creatives"].is_array()) {
        for (const auto& c : json["creatives"]) {
            // The order matters: `c` is const, and [] on a const object requires the key to exist,
            // so each contains comes before its lookup. A faulty creative is left out and the
            // others are kept.
            if (!c.is_object() || !c.contains("id") || !c["id"].is_string() || !c.contains("sprite") ||
                !c["sprite"].is_string() || !c.contains("text") || !c["text"].is_string()) {
                ads.Problem("creatives", "each creative needs an id, a sprite and a text");
                continue;
            }
            local.creatives.push_back({c["id"], c["sprite"], c["text"]});
        }
    }
    // The network's draws come from its own stream, seeded from the run's seed.
    local.seed = world.Config().seed ^ 0xad5eed;
    world.Use<services::Ads>().Install(std::make_unique<services::LocalAds>(world, local));

    Fields consent("consent.json", Merged("consent.json", userDir));
    services::LocalConsentSettings settings;
    std::string region = consent.Text("region", "regulated");
    if (region != "regulated" && region != "unregulated") {
        consent.Problem("region", "expected \"regulated\" or \"unregulated\"");
        // Without this reset an unknown text would fall to Unregulated in the comparison below;
        // this way it counts as the stricter region.
        region = "regulated";
    }
    settings.region =
        region == "regulated" ? services::ConsentRegion::Regulated : services::ConsentRegion::Unregulated;
    // The later assignment wins: the file, then headless, then the override. A file saying
    // "regulated" gives Unregulated in a headless run, unless SetConsentRegion asked for
    // Regulated.
    if (world.Config().headless) settings.region = services::ConsentRegion::Unregulated;
    if (RegionOverride()) settings.region = *RegionOverride();
    settings.delay = consent.Number("delay", settings.delay, 0, 60);
    settings.failUpdate = consent.Flag("failUpdate", false);
    settings.failForm = consent.Flag("failForm", false);
    // Without a data folder the setting keeps its default.
    if (!userDir.empty()) settings.stateFile = std::filesystem::path(userDir) / services::kConsentStateFile;
    world.Use<services::Consents>().Install(std::make_unique<services::LocalConsent>(world, settings));
    InstallGameServices(world);
}

}  // namespace content
