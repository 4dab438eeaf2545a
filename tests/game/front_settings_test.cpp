// The settings panel: the toggle table with its images, mixer levels and vibrations, the order of a
// toggle's effects, and the panel's hold on the clock.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/audio.hpp"
#include "engine/device.hpp"
#include "engine/prefs.hpp"
#include "engine/ui.hpp"
#include "engine/world.hpp"
#include "game/frames.hpp"
#include "game/front/settings_manager.hpp"

namespace {

// Notes, whenever the mixer changes a playing voice's gain, what the store and the images show then.
class WatchingBackend : public engine::AudioBackend {
public:
    // Empty until a test installs a hook, which is why SetGain checks it first: calling an empty
    // std::function would throw. Gain changes made while a fixture is being built therefore pass
    // unnoticed.
    std::function<void()> onGain;
    void Start(engine::VoiceId, const engine::AudioClip&, bool, float) override {}
    void Stop(engine::VoiceId) override {}
    void SetGain(engine::VoiceId, float) override {
        if (onGain) onGain();
    }
};

class SettingsTest : public ::testing::Test {
protected:
    engine::World world;
    game::SettingsManager* settings = nullptr;
    std::shared_ptr<WatchingBackend> backend = std::make_shared<WatchingBackend>();

    engine::Image& Icon(const std::string& name, engine::Entity& parent) {
        return world.Create(name, &parent).Add<engine::Image>();
    }
    // The toggles are created at the root, not under the panel. FindByName passes over hidden
    // entities, and ButtonNamed dereferences its result unchecked, so a button under the closed
    // panel could not be reached.
    engine::Button& Toggle(const std::string& name) {
        engine::Entity& e = world.Create(name);
        e.Add<engine::Image>();
        return e.Add<engine::Button>();
    }

    // The scene function captures the fixture and points settings at the newly created manager
    // whenever the scene loads, so a test that loads "Settings" again works with the current
    // manager and not the one before.
    void Build() {
        world.AddScene("Settings", [this](engine::World&) {
            settings = &world.Create("SettingsManager").Add<game::SettingsManager>();
            engine::Entity& panel = world.Create("SettingsPanel");
            settings->settingsPanel = &panel;
            settings->musicButton = &Toggle("MusicButton");
            settings->soundButton = &Toggle("SoundButton");
            settings->vibrationButton = &Toggle("VibrationButton");
            settings->musicOnImage = &Icon("MusicOnImage", panel);
            settings->musicOffImage = &Icon("MusicOffImage", panel);
            settings->soundOnImage = &Icon("SoundOnImage", panel);
            settings->soundOffImage = &Icon("SoundOffImage", panel);
            settings->vibrationOnImage = &Icon("VibrationOnImage", panel);
            settings->vibrationOffImage = &Icon("VibrationOffImage", panel);
            settings->audioMixer = &world.Use<engine::Audio>();
            panel.SetActive(false);
        });
        world.LoadSceneNow("Settings");
        world.Use<engine::Audio>().SetBackend(backend);
        test_time::Frames(world);
    }

    bool Shown(const char* name) { return world.FindByName(name) != nullptr; }
    // Reads each entity's own flag, because the images hang under a panel that starts hidden and
    // would otherwise all seem off. A name that does not exist also gives false, so the tests
    // check the on and off images as a pair, one of which must be true.
    bool ShownEvenUnderAHiddenPanel(const char* name) {
        for (engine::Entity* e : world.AllEntities())
            if (e->Name() == name) return e->ActiveSelf();
        return false;
    }
    float Db(const char* param) {
        // The starting value matches neither 0 nor -80, the two levels the tests expect, so a
        // parameter that is not found cannot pass for a right one.
        float db = 99;
        world.Use<engine::Audio>().GetMixerDb(param, db);
        return db;
    }
    engine::Button& ButtonNamed(const char* name) { return *world.FindByName(name)->Get<engine::Button>(); }
};

struct ToggleCase {
    std::optional<int> stored;  // nullopt: the key is absent
    bool on;                    // as shown at the start
    int storedAfterToggle;
};

TEST_F(SettingsTest, EachToggleShowsItsStoredStateAndFlipsIt) {
    // An absent key counts as on, and of the stored numbers only 1 does. A stored 2 shows as off,
    // so its toggle writes 1 and not 0.
    const ToggleCase cases[] = {{std::nullopt, true, 0}, {1, true, 0}, {0, false, 1}, {2, false, 1}};
    struct Setting {
        const char *key, *button, *on, *off, *param;  // param: null for vibration
    };
    const Setting all[] = {
        {"Music", "MusicButton", "MusicOnImage", "MusicOffImage", "MusicVolume"},
        {"Sound", "SoundButton", "SoundOnImage", "SoundOffImage", "SFXVolume"},
        {"Vibration", "VibrationButton", "VibrationOnImage", "VibrationOffImage", nullptr}};
    Build();
    for (const Setting& s : all) {
        for (const ToggleCase& c : cases) {
            SCOPED_TRACE(std::string(s.key) + " stored " + (c.stored ? std::to_string(*c.stored) : "absent"));
            engine::Prefs& prefs = world.Preferences();
            prefs.DeleteAll();
            if (c.stored) prefs.SetInt(s.key, *c.stored);
            world.LoadSceneNow("Settings");
            // Set after the load and before the first frame: the start that must overwrite both
            // levels runs within Frames, so a start that skipped its mixer step would leave 5
            // here.
            world.Use<engine::Audio>().SetMixerDb("MusicVolume", 5);  // stale levels the start must replace
            world.Use<engine::Audio>().SetMixerDb("SFXVolume", 5);
            test_time::Frames(world);
            EXPECT_EQ(ShownEvenUnderAHiddenPanel(s.on), c.on);
            EXPECT_EQ(ShownEvenUnderAHiddenPanel(s.off), !c.on);
            if (s.param) {
                EXPECT_EQ(Db(s.param), c.on ? 0.0f : -80.0f);
            }
            // The count runs on across cases because they share one world, so only the difference
            // made by the press is compared.
            const int vibrations = world.Use<engine::Device>().Vibrations();

            ButtonNamed(s.button).Click();
            EXPECT_EQ(prefs.GetInt(s.key, -1), c.storedAfterToggle);
            EXPECT_EQ(ShownEvenUnderAHiddenPanel(s.on), !c.on);
            EXPECT_EQ(ShownEvenUnderAHiddenPanel(s.off), c.on);
            if (s.param) {
                EXPECT_EQ(Db(s.param), c.on ? -80.0f : 0.0f);
            }
            // Vibration only vibrates, once either way; the other two never do.
            EXPECT_EQ(world.Use<engine::Device>().Vibrations(), vibrations + (s.param ? 0 : 1));
        }
    }
}

TEST_F(SettingsTest, AToggleStoresThenShowsThenSetsTheMixer) {
    Build();
    auto& audio = world.Use<engine::Audio>();
    // SetGain is reached only through a playing voice. Without this looping one in the Music group
    // the hook would not run and seen would stay 0. It starts before the hook is installed, so its
    // own start cannot be counted.
    audio.StartVoice(audio.AddClip("music", 10), /*loop=*/true, 1, "Music");
    int seen = 0;
    backend->onGain = [&] {
        ++seen;
        // The default of -1 tells a key that is not yet written from the stored 0 that the toggle
        // must have left by now.
        EXPECT_EQ(world.Preferences().GetInt("Music", -1), 0) << "stored before the mixer moves";
        EXPECT_TRUE(ShownEvenUnderAHiddenPanel("MusicOffImage")) << "shown before the mixer moves";
        EXPECT_FALSE(ShownEvenUnderAHiddenPanel("MusicOnImage"));
    };
    ButtonNamed("MusicButton").Click();
    EXPECT_EQ(seen, 1);
}

TEST_F(SettingsTest, OpenStopsTheClockAndCloseRestartsItWhateverItWas) {
    Build();
    settings->OpenSettings();
    EXPECT_TRUE(Shown("SettingsPanel"));
    EXPECT_EQ(world.Time().timeScale, 0.0f);
    // A scale other than 0 is put in while the panel is open, so the test proves that closing sets
    // 1 without regard to the current value.
    world.SetTimeScale(0.25f);
    settings->CloseSettings();
    EXPECT_FALSE(Shown("SettingsPanel"));
    EXPECT_EQ(world.Time().timeScale, 1.0f);
}

TEST_F(SettingsTest, TheClickPlaysOnlyWithBothSourceAndClip) {
    Build();
    auto& audio = world.Use<engine::Audio>();
    settings->PlayClick();  // neither set
    settings->buttonAudioSource = &world.Create("ButtonSFX").Add<engine::AudioSource>();
    settings->PlayClick();  // no clip
    EXPECT_TRUE(audio.Plays().empty());
    settings->buttonAudioClip = audio.AddClip("button", 0.07f);
    settings->PlayClick();
    ASSERT_EQ(audio.Plays().size(), 1u);
    EXPECT_EQ(audio.Plays()[0].clip, "button");
}

}  // namespace
