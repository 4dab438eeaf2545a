// A same-named file in the user data folder overrides the shipped ads and consent configuration. A bad
// value there is logged naming the file and the field; the scene still loads, the ads stay off and a bad
// link opens nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "content/content.hpp"
#include "engine/file.hpp"
#include "engine/harness.hpp"
#include "game/ads/ad_manager.hpp"

namespace {

struct Override {
    const char* file;
    const char* json;
    const char* field;
    const char* link = nullptr;  // the consent text's link that the field's address is for
};

class StandInConfigOverride : public ::testing::TestWithParam<Override> {
protected:
    void SetUp() override {
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        for (char& c : name)
            if (c == '/') c = '_';
        dir_ = std::filesystem::path(::testing::TempDir()) / ("override-" + name);
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        std::ofstream(dir_ / GetParam().file) << GetParam().json;
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    engine::HarnessOptions Options() const {
        engine::HarnessOptions options;
        options.dataDir = dir_.string();
        options.setup = [](engine::World& world) { content::RegisterScenes(world); };
        return options;
    }

    std::filesystem::path dir_;
};

TEST_P(StandInConfigOverride, IsLoggedByFileAndFieldAndRefusesNothing) {
    engine::Harness h(Options());
    const bool ads = !GetParam().link;
    // Consent given for the ads; none yet for the links, so the consent card with its text shows.
    if (ads) h.Preferences().SetInt("ICA", 1);
    h.LoadScene(ads ? "GameScene" : "MainMenuScene");
    h.Seconds(1.5);

    EXPECT_TRUE(h.TheWorld().SceneErrors().empty());
    EXPECT_EQ(h.TheWorld().ActiveSceneName(), ads ? "GameScene" : "MainMenuScene");
    const std::string named = std::string(GetParam().file) + ": field '" + GetParam().field + "'";
    bool logged = false;
    for (const auto& e : h.LogSink().Entries())
        logged |= e.level == engine::LogLevel::Error && e.text.find(named) != std::string::npos;
    EXPECT_TRUE(logged) << "no error naming " << named << "\n" << h.DumpLog();

    if (ads) {
        // Consent is stored, yet the network never starts.
        EXPECT_FALSE(h.LogContains("[AdRelaySample]"));
        ASSERT_TRUE(game::AdManager::Instance);
        EXPECT_FALSE(game::AdManager::Instance->IsRewardedVideoAvailable());
    } else {
        h.Mark();
        h.ClickLink("ConsentText", std::string(GetParam().link));
        EXPECT_EQ(h.LastOpenedUrl(), std::nullopt) << "the bad address was opened";
        // The other links keep the shipped addresses.
        h.ClickLink("ConsentText", std::string(GetParam().link) == "home" ? "privacy" : "home");
        EXPECT_TRUE(h.LastOpenedUrl());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Fields, StandInConfigOverride,
    ::testing::Values(
        Override{"ads.json", R"({"appKey": "7E1B0A94F"})", "appKey"},
        Override{"ads.json", R"({"appKey": "7e1b0a94"})", "appKey"},
        Override{"ads.json", R"({"bannerAdUnitId": "q5rw2mzx8hn4vy6E"})", "bannerAdUnitId"},
        Override{"ads.json", R"({"interstitialAdUnitId": 12})", "interstitialAdUnitId"},
        Override{"ads.json", R"({"rewardedVideoAdUnitId": "t4gh7pw1-e3kma5q"})", "rewardedVideoAdUnitId"},
        Override{"consent.json",
                 R"({"privacyPolicyUrl": "https://user@checkout-shift.example/privacy-policy"})",
                 "privacyPolicyUrl", "privacy"},
        Override{"consent.json",
                 R"({"termsAndConditionsUrl": "http://checkout-shift.example/terms-conditions"})",
                 "termsAndConditionsUrl", "terms"},
        Override{"consent.json", R"({"homePageUrl": "https://checkout-shift..example/"})", "homePageUrl",
                 "home"}),
    [](const ::testing::TestParamInfo<Override>& info) {
        return std::string(info.param.field) + std::to_string(info.index);
    });

// A broken game-services.json names its file and field; the embedded board serves and the menu loads.
TEST(GameServicesConfig, ABrokenFileIsLoggedByFieldAndTheEmbeddedBoardServes) {
    struct Case {
        const char* json;
        const char* field;
    };
    const Case cases[] = {
        {R"({"backend": "http", "url": "ftp://board.example"})", "url"},
        {R"({"backend": "http", "url": 8470})", "url"},
        {R"({"backend": "carrier-pigeon"})", "backend"},
        {R"({"backend": "http", "url": "http://127.0.0.1:8470", "timeout": -1})", "timeout"},
    };
    for (const Case& c : cases) {
        auto dir = std::filesystem::path(::testing::TempDir()) / (std::string("services-config-") + c.field);
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        std::ofstream(dir / "game-services.json") << c.json;
        engine::HarnessOptions options;
        options.dataDir = dir.string();
        options.setup = [](engine::World& world) { content::RegisterScenes(world); };
        {
            engine::Harness h(options);
            h.LoadScene("MainMenuScene");
            h.Seconds(0.5);
            EXPECT_TRUE(h.TheWorld().SceneErrors().empty()) << c.json;
            const std::string named = std::string("game-services.json: field '") + c.field + "'";
            bool logged = false;
            for (const auto& e : h.LogSink().Entries())
                logged |= e.level == engine::LogLevel::Error && e.text.find(named) != std::string::npos;
            EXPECT_TRUE(logged) << c.json << "\n" << h.DumpLog();
            EXPECT_TRUE(std::filesystem::exists(dir / "game-services.db"))
                << "the embedded board did not start";
        }
        std::filesystem::remove_all(dir);
    }
}

// A settings file of the player's is read up to its limit. One over it is refused with a warning naming the
// file and the limit, left where it is, and the game runs on what it has without it; one at the limit is
// read (its bad field is reported).
TEST(UserSettingsFiles, OneOverTheLimitIsRefusedWithAWarningAndLeftInPlace) {
    struct Case {
        const char* file;
        const char* json;  // a value that is reported, or changes the backend, when the file is read
        std::uintmax_t size;
        bool read;
    };
    const std::uintmax_t limit = engine::kMaxSettingsFileBytes;
    const Case cases[] = {
        {"ads.json", R"({"appKey": "7E1B0A94F"})", limit + 1, false},
        {"consent.json", R"({"region": "nowhere"})", limit + 1, false},
        {"game-services.json", R"({"backend": "carrier-pigeon"})", limit + 1, false},
        {"ads.json", R"({"appKey": "7E1B0A94F"})", limit, true},
        {"game-services.json", R"({"backend": "carrier-pigeon"})", 40 * limit, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " of " + std::to_string(c.size) + " bytes");
        auto dir = std::filesystem::path(::testing::TempDir()) / "user-settings-limit";
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        const std::filesystem::path file = dir / c.file;
        const std::string json = c.json;
        std::ofstream(file) << json << std::string(c.size - json.size(), ' ');
        engine::HarnessOptions options;
        options.dataDir = dir.string();
        options.setup = [](engine::World& world) { content::RegisterScenes(world); };
        {
            engine::Harness h(options);
            h.LoadScene("MainMenuScene");
            h.Seconds(0.5);
            EXPECT_TRUE(h.TheWorld().SceneErrors().empty());
            bool warned = false, fieldReported = false;
            for (const auto& e : h.LogSink().Entries()) {
                warned |= e.level == engine::LogLevel::Warning &&
                          e.text.find(file.string()) != std::string::npos &&
                          e.text.find(std::to_string(limit) + " bytes") != std::string::npos;
                fieldReported |= e.text.find(std::string(c.file) + ": field '") != std::string::npos;
            }
            EXPECT_EQ(warned, !c.read) << h.DumpLog();
            EXPECT_EQ(fieldReported, c.read) << h.DumpLog();
            EXPECT_TRUE(std::filesystem::exists(dir / "game-services.db"))
                << "the embedded board did not start";
        }
        EXPECT_EQ(std::filesystem::file_size(file), c.size) << "the file was not left as it was";
        std::filesystem::remove_all(dir);
    }
}

}  // namespace
