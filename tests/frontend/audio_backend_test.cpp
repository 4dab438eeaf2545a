// The SDL2_mixer backend on SDL's silent "dummy" device: voices get channels, gains become channel volumes,
// a channel handed to a new voice is not stopped for the old one, and a voice asked for before its sound
// is rendered starts once it is.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <set>

#include "content/sounds.hpp"
#include "engine/audio.hpp"
#include "engine/log.hpp"
#include "frontend/audio_backend.hpp"

namespace {

// Each test gets its own backend, opened on the silent device with the recipes' sounds already
// rendered, so Start can give a voice its channel at once. The tests then compare two views of the
// same voice: the backend's ChannelOf and what SDL_mixer itself reports for that channel. The
// backend sits in a shared_ptr because one test also hands it to engine::Audio. The tests further
// down that need another opening order build a backend of their own instead.
class MixerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // SDL reads this variable when its audio starts, so it has to be set before Open; the 1
        // replaces a value already in the environment.
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        mixer_ = std::make_shared<frontend::MixerBackend>();
        // A skip here returns from SetUp and the test body does not run, but gtest still calls
        // TearDown.
        if (!mixer_->Open(content::SoundRecipes())) GTEST_SKIP() << "no dummy sound device";
        // Without this wait a voice could still be queued for its sound, and ChannelOf would give
        // -1 where the tests expect a channel.
        mixer_->WaitForSounds();
    }
    void TearDown() override { mixer_.reset(); }

    engine::AudioClip Clip(const char* name) { return {name, 1}; }

    std::shared_ptr<frontend::MixerBackend> mixer_;
};

TEST_F(MixerTest, EveryRecipeBecomesASound) {
    for (const content::SoundRecipe& r : content::SoundRecipes())
        EXPECT_TRUE(mixer_->HasSound(r.name)) << r.name;
}

TEST_F(MixerTest, VoiceGetsAChannelAtItsGain) {
    // A gain of 0.5 is half of MIX_MAX_VOLUME (128), hence 64 below, and 0.25 gives 32. Passing -1
    // to Mix_Volume only asks for the volume and leaves it as it is.
    mixer_->Start(1, Clip("music"), true, 0.5f);
    int channel = mixer_->ChannelOf(1);
    ASSERT_GE(channel, 0);
    EXPECT_TRUE(Mix_Playing(channel));
    EXPECT_EQ(Mix_Volume(channel, -1), 64);
    mixer_->SetGain(1, 0.25f);
    EXPECT_EQ(Mix_Volume(channel, -1), 32);
    mixer_->Stop(1);
    EXPECT_EQ(mixer_->ChannelOf(1), -1);
    EXPECT_FALSE(Mix_Playing(channel));
}

TEST_F(MixerTest, VoicesPlayTogetherOnTheirOwnChannels) {
    for (engine::VoiceId v = 1; v <= 40; ++v) mixer_->Start(v, Clip("belt"), true, 1);  // more than at start
    std::set<int> channels;
    // Two voices on one channel would make the set smaller than 40. A single voice without a
    // channel would still add -1 as a member and keep the size at 40, so -1 is looked for
    // separately.
    for (engine::VoiceId v = 1; v <= 40; ++v) channels.insert(mixer_->ChannelOf(v));
    EXPECT_EQ(channels.size(), 40u);
    EXPECT_FALSE(channels.contains(-1));
}

TEST_F(MixerTest, StoppingAFinishedVoiceLeavesTheNextOneOnItsChannel) {
    mixer_->Start(1, Clip("button"), false, 1);
    int channel = mixer_->ChannelOf(1);
    // The halt goes straight to SDL_mixer and not through the backend, which may therefore still
    // link voice 1 to this channel when voice 2 takes it.
    Mix_HaltChannel(channel);  // as if the click had run out
    mixer_->Start(2, Clip("music"), true, 1);
    ASSERT_EQ(mixer_->ChannelOf(2), channel) << "the free channel is reused";
    // Both calls name the old voice. If they acted on its former channel, Stop would silence the
    // music and SetGain would turn it down to 0.
    mixer_->Stop(1);
    mixer_->SetGain(1, 0);
    EXPECT_TRUE(Mix_Playing(channel));
    EXPECT_EQ(Mix_Volume(channel, -1), MIX_MAX_VOLUME);
    EXPECT_EQ(mixer_->ChannelOf(2), channel);
}

TEST_F(MixerTest, UnknownClipIsLoggedOnce) {
    // Capturing starts after SetUp, so messages from opening the device are not in the count of
    // one.
    engine::LogCapture log;
    mixer_->Start(1, Clip("kazoo"), false, 1);
    mixer_->Start(2, Clip("kazoo"), false, 1);
    EXPECT_EQ(mixer_->ChannelOf(1), -1);
    EXPECT_EQ(log.Sink().Size(), 1u);
    EXPECT_TRUE(log.Contains("kazoo"));
}

TEST_F(MixerTest, MixerLevelsReachTheChannel) {
    engine::World world;
    engine::Audio& audio = world.Use<engine::Audio>();
    audio.SetBackend(mixer_);
    engine::ClipRef clip = audio.AddClip("music", 10);
    engine::VoiceId voice = audio.StartVoice(clip, true, 1, "Music");
    int channel = mixer_->ChannelOf(voice);
    ASSERT_GE(channel, 0);
    EXPECT_EQ(Mix_Volume(channel, -1), MIX_MAX_VOLUME);
    // -6 dB is a factor of about 0.501, so 128 becomes about 64.2; the tolerance of 1 leaves the
    // rounding open. -80 dB is 0.0001, which ends as volume 0.
    audio.SetMixerDb("MusicVolume", -6);
    EXPECT_NEAR(Mix_Volume(channel, -1), 64, 1);
    audio.SetMixerDb("MusicVolume", -80);
    EXPECT_EQ(Mix_Volume(channel, -1), 0);
    audio.StopVoice(voice);
    EXPECT_FALSE(Mix_Playing(channel));
}

TEST_F(MixerTest, ClosedBackendDoesNothing) {
    mixer_->Start(1, Clip("music"), true, 1);
    mixer_->Close();
    EXPECT_FALSE(mixer_->IsOpen());
    mixer_->Stop(1);
    mixer_->Start(2, Clip("music"), true, 1);
    EXPECT_EQ(mixer_->ChannelOf(2), -1);
}

TEST(MixerBeforeTheSounds, VoicesWaitForTheirSoundAndKeepWhatWasAskedMeanwhile) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    frontend::MixerBackend mixer;
    mixer.Prepare(content::SoundRecipes(), 0);  // nothing renders until asked to
    if (!mixer.Open(content::SoundRecipes())) GTEST_SKIP() << "no dummy sound device";
    mixer.Start(1, {"music", 10}, true, 0.5f);
    mixer.Start(2, {"button", 1}, false, 1);
    mixer.Start(3, {"belt", 1}, true, 1);
    mixer.SetGain(1, 0.25f);
    mixer.Stop(2);
    mixer.Update();
    // An Update before the sounds exist starts nothing. Mix_Playing(-1) counts the playing
    // channels over the whole mixer.
    EXPECT_EQ(mixer.ChannelOf(1), -1);
    EXPECT_EQ(Mix_Playing(-1), 0);

    // The order matters: the sounds are rendered first, and the Update after that gives the
    // waiting voices their channels. Music and belt make the two that play.
    mixer.WaitForSounds();
    mixer.Update();
    const int music = mixer.ChannelOf(1);
    ASSERT_GE(music, 0);
    EXPECT_EQ(Mix_Volume(music, -1), 32) << "the gain set while it waited";
    EXPECT_EQ(mixer.ChannelOf(2), -1) << "stopped before it could start";
    EXPECT_GE(mixer.ChannelOf(3), 0);
    EXPECT_EQ(Mix_Playing(-1), 2);
    mixer.Update();
    EXPECT_EQ(Mix_Playing(-1), 2) << "started once";
}

TEST(MixerOpeningInTheBackground, VoicesAskedForWhileItOpensStartOnceItIsOpen) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    frontend::MixerBackend mixer;
    mixer.OpenInBackground(content::SoundRecipes());
    // These calls may come before or after the device is open, depending on the thread's timing;
    // the result has to be the same either way.
    mixer.Start(1, {"music", 10}, true, 0.5f);
    mixer.Start(2, {"button", 1}, false, 1);
    mixer.Stop(2);
    if (!mixer.WaitOpen()) GTEST_SKIP() << "no dummy sound device";
    mixer.WaitForSounds();
    mixer.Update();
    const int music = mixer.ChannelOf(1);
    ASSERT_GE(music, 0);
    EXPECT_EQ(Mix_Volume(music, -1), 64);
    EXPECT_EQ(mixer.ChannelOf(2), -1) << "stopped before the device was open";
    EXPECT_EQ(Mix_Playing(-1), 1);
}

TEST(MixerOpeningInTheBackground, WithoutADeviceTheWaitingVoicesAreDropped) {
    // SDL knows no driver of this name, so opening fails and WaitOpen returns false.
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    auto sink = std::make_shared<engine::MemorySink>();
    engine::Log::AddSink(sink);
    frontend::MixerBackend mixer;
    mixer.OpenInBackground(content::SoundRecipes());
    mixer.Start(1, {"music", 10}, true, 1);
    EXPECT_FALSE(mixer.WaitOpen());
    mixer.Update();
    EXPECT_EQ(mixer.ChannelOf(1), -1);
    mixer.Start(2, {"music", 10}, true, 1);
    EXPECT_EQ(mixer.ChannelOf(2), -1);
    engine::Log::RemoveSink(sink);
    int warnings = 0;
    // rfind with position 0 matches only at the start of the text. The failed opening, the waiting
    // voice and the later Start together may log this warning once.
    for (const engine::LogEntry& e : sink->Entries())
        if (e.text.rfind("frontend: no sound device (", 0) == 0) ++warnings;
    EXPECT_EQ(warnings, 1);
    // Puts the silent driver back for whatever runs later in this process.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
}

TEST(MixerVolume, GainToChannelVolume) {
    EXPECT_EQ(frontend::MixerBackend::Volume(0), 0);
    EXPECT_EQ(frontend::MixerBackend::Volume(-1), 0);
    EXPECT_EQ(frontend::MixerBackend::Volume(0.5f), 64);
    EXPECT_EQ(frontend::MixerBackend::Volume(1), MIX_MAX_VOLUME);
    EXPECT_EQ(frontend::MixerBackend::Volume(10), MIX_MAX_VOLUME);  // +20 dB is as loud as a channel goes
    // NaN compares false with everything, so a plain clamp to 0..1 need not catch it; it has to
    // come out as silence.
    EXPECT_EQ(frontend::MixerBackend::Volume(std::nanf("")), 0);
}

}  // namespace
