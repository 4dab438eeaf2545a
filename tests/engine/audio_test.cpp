// The headless audio model: voices, sources, the decibel mixer and what the backend is told.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio.hpp"

using namespace engine;

namespace {

// Records the backend calls as text, e.g. "start 1 click loop=0 gain=0.5".
class FakeBackend : public AudioBackend {
public:
    std::vector<std::string> calls;
    // Empties the list, so the next check sees just the calls made since this one.
    std::vector<std::string> Take() { return std::exchange(calls, {}); }
    void Start(VoiceId voice, const AudioClip& clip, bool loop, float gain) override {
        calls.push_back("start " + std::to_string(voice) + " " + clip.name + " loop=" + std::to_string(loop) +
                        " gain=" + Gain(gain));
    }
    void Stop(VoiceId voice) override { calls.push_back("stop " + std::to_string(voice)); }
    void SetGain(VoiceId voice, float gain) override {
        calls.push_back("gain " + std::to_string(voice) + " " + Gain(gain));
    }
    // Three significant digits hide rounding: the gain for -6.0206 dB prints as "0.5".
    static std::string Gain(float g) {
        char text[32];
        std::snprintf(text, sizeof text, "%.3g", g);
        return text;
    }
};

using Calls = std::vector<std::string>;

// 1/8 s is exact in binary, so a clip's end falls exactly on a frame.
constexpr float kFrame = 0.125f;

// Members are initialised in the order declared, and later ones use earlier ones: audio needs
// world, the clips need audio, and source needs speaker.
class AudioTest : public ::testing::Test {
protected:
    World world;
    Audio& audio = world.Use<Audio>();
    std::shared_ptr<FakeBackend> backend = std::make_shared<FakeBackend>();
    ClipRef click = audio.AddClip("click", 0.5f);
    ClipRef song = audio.AddClip("song", 2.0f);
    Entity& speaker = world.Create("Speaker");
    AudioSource& source = speaker.Add<AudioSource>();

    void SetUp() override {
        audio.SetBackend(backend);
        // One frame runs before each test body, so both clocks start it at 0.125 s.
        world.RunFrame(kFrame);
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) world.RunFrame(kFrame);
    }
};

}  // namespace

// ---------------------------------------------------------------- play state

TEST_F(AudioTest, VoiceEndsAfterItsLengthOnTheUnscaledClockAtAnyTimeScale) {
    for (float scale : {1.0f, 0.0f, 0.25f}) {
        SCOPED_TRACE(scale);
        // At scale 0 the scaled clock stands still, so a voice timed by it would not end; at 0.25
        // it would last four times as long.
        world.SetTimeScale(scale);
        source.clip = click;
        source.Play();
        EXPECT_TRUE(source.IsPlaying());
        Frames(3);  // 0.375 s of 0.5
        EXPECT_TRUE(source.IsPlaying());
        Frames(1);  // exactly the length: over
        EXPECT_FALSE(source.IsPlaying());
        EXPECT_EQ(audio.PlayingCount(), 0u);
    }
}

TEST_F(AudioTest, PlayRecordsTheStartOnTheUnscaledClock) {
    world.SetTimeScale(0);
    Frames(2);
    source.clip = song;
    source.group = "Music";
    source.loop = true;
    source.Play();
    ASSERT_EQ(audio.Plays().size(), 1u);
    const PlayRecord& play = audio.Plays()[0];
    EXPECT_EQ(play.clip, "song");
    EXPECT_EQ(play.source, "Speaker");
    EXPECT_EQ(play.group, "Music");
    EXPECT_TRUE(play.loop);
    EXPECT_FALSE(play.oneShot);
    // One frame from SetUp and two from this test make 0.375 s. The scaled clock keeps just
    // SetUp's 0.125 s, as that frame ran before the scale became 0.
    EXPECT_DOUBLE_EQ(play.time, 3 * kFrame);
    EXPECT_EQ(world.Time().time, kFrame);  // the scaled clock stood still
}

TEST_F(AudioTest, LoopingVoicePlaysUntilStopped) {
    source.clip = click;
    source.SetLoop(true);
    source.Play();
    Frames(40);  // ten times the clip's length
    EXPECT_TRUE(source.IsPlaying());
    source.Stop();
    EXPECT_FALSE(source.IsPlaying());
    // The voice keeps number 1 through ten rounds of the clip, so looping starts no new voice, and
    // the backend hears of the end once.
    EXPECT_EQ(backend->Take(), (Calls{"start 1 click loop=1 gain=1", "stop 1"}));
}

TEST_F(AudioTest, PlayRestartsTheMainVoiceAndNullClipDoesNothing) {
    source.Play();  // no clip yet
    EXPECT_FALSE(source.IsPlaying());
    // A play without a clip leaves no record either.
    EXPECT_TRUE(audio.Plays().empty());

    source.clip = song;
    source.Play();
    Frames(1);
    source.Play();
    // The old voice is stopped before the new one starts, and the new one gets a fresh number.
    EXPECT_EQ(backend->Take(), (Calls{"start 1 song loop=0 gain=1", "stop 1", "start 2 song loop=0 gain=1"}));
    // The first voice began one frame before the restart, so its 2 s are up exactly now, while the
    // second still has 0.125 s to go.
    Frames(15);  // 1.875 s after the restart: the first voice would have ended
    EXPECT_TRUE(source.IsPlaying());
}

TEST_F(AudioTest, OneShotsOverlapWithoutTouchingTheClip) {
    source.clip = song;
    source.Play();
    source.PlayOnce(click);
    // After 0.25 s the first click is half over, so the second one overlaps both it and the song.
    Frames(2);
    source.PlayOnce(click);
    EXPECT_EQ(source.clip, song);
    EXPECT_EQ(audio.PlayingCount(), 3u);
    ASSERT_EQ(audio.Plays().size(), 3u);
    EXPECT_TRUE(audio.Plays()[1].oneShot);
    EXPECT_EQ(audio.Plays()[1].clip, "click");

    // Stop ends the one-shots along with the main voice, in the order they were started.
    source.Stop();
    EXPECT_FALSE(source.IsPlaying());
    EXPECT_EQ(audio.PlayingCount(), 0u);
    EXPECT_EQ(backend->Take(), (Calls{"start 1 song loop=0 gain=1", "start 2 click loop=0 gain=1",
                                      "start 3 click loop=0 gain=1", "stop 1", "stop 2", "stop 3"}));
}

// The source has no clip of its own here, so IsPlaying must look at the one-shots.
TEST_F(AudioTest, IsPlayingWhileAnyOneShotPlays) {
    source.PlayOnce(click);
    Frames(2);
    source.PlayOnce(click);
    Frames(2);  // the first one is over, the second has 0.25 s left
    EXPECT_TRUE(source.IsPlaying());
    Frames(2);
    EXPECT_FALSE(source.IsPlaying());
    // Voices that ran out are not stopped again.
    source.Stop();
    EXPECT_EQ(backend->Take(), (Calls{"start 1 click loop=0 gain=1", "start 2 click loop=0 gain=1"}));
}

TEST_F(AudioTest, SetClipStopsTheVoiceOfTheOldClip) {
    source.clip = song;
    source.Play();
    source.SetClip(song);  // same clip: keeps playing
    EXPECT_TRUE(source.IsPlaying());
    // Another clip ends the old voice but does not start the new one; that takes a Play.
    source.SetClip(click);
    EXPECT_FALSE(source.IsPlaying());
    EXPECT_EQ(source.clip, click);
}

// ---------------------------------------------------------------- lifetime

TEST_F(AudioTest, DisablingDeactivatingOrDestroyingStopsTheVoices) {
    // One way of ending a source, as a plain function pointer; lambdas without captures convert to
    // it.
    struct Case {
        const char* what;
        void (*end)(World&, Entity&, AudioSource&);
    };
    const Case cases[] = {
        {"disable", [](World&, Entity&, AudioSource& s) { s.SetEnabled(false); }},
        {"deactivate", [](World&, Entity& e, AudioSource&) { e.SetActive(false); }},
        {"destroy",
         [](World& w, Entity& e, AudioSource&) {
             w.Destroy(&e);
             // This frame lasts 0.125 s, too short for the click of 0.5 s to run out, and the song
             // loops, so a count of 0 comes from the destruction.
             w.RunFrame(kFrame);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Entity& e = world.Create("Radio");
        AudioSource& s = e.Add<AudioSource>();
        s.clip = song;
        s.loop = true;
        s.Play();
        s.PlayOnce(click);
        ASSERT_EQ(audio.PlayingCount(), 2u);
        // After this call e and s may refer to destroyed objects, so the check asks audio alone.
        c.end(world, e, s);
        EXPECT_EQ(audio.PlayingCount(), 0u);
    }
}

TEST_F(AudioTest, PlayingAnInactiveSourceIsRefused) {
    // Must exist before the refused plays so that it catches their message.
    LogCapture log;
    source.clip = click;
    speaker.SetActive(false);
    source.Play();
    source.PlayOnce(click);
    EXPECT_EQ(audio.PlayingCount(), 0u);
    EXPECT_TRUE(log.Contains("AudioSource on 'Speaker': Play refused"));
}

TEST_F(AudioTest, PlayOnCreateStartsOnlyAtTheFirstEnable) {
    Entity& e = world.Create("Jukebox");
    // Inactive from the start, so the clip and playOnCreate are set before the source is first
    // enabled.
    e.SetActive(false);
    auto& s = e.Add<AudioSource>();
    s.clip = song;
    s.playOnCreate = true;
    EXPECT_TRUE(audio.Plays().empty());
    e.SetActive(true);
    EXPECT_TRUE(s.IsPlaying());
    s.SetEnabled(false);
    s.SetEnabled(true);
    EXPECT_FALSE(s.IsPlaying());
    // Still one play: disabling stopped the voice, and enabling again started no other.
    EXPECT_EQ(audio.Plays().size(), 1u);
}

// ---------------------------------------------------------------- mixer

TEST(AudioMixer, DecibelsToGain) {
    struct Case {
        float db;
        float gain;
    };
    // Gain is 10 to the power of db / 20, so -20 gives 0.1 and 20 gives 10. The level is capped at
    // 20 dB, so 35 also gives 10; -80 and below are silent, and NAN counts as 0 dB.
    const Case cases[] = {
        {0, 1},   {-6.0206f, 0.5f},     {-20, 0.1f}, {6.0206f, 2},   {20, 10},       {35, 10},
        {-80, 0}, {-79.9f, 1.0116e-4f}, {-200, 0},   {-INFINITY, 0}, {INFINITY, 10}, {NAN, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.db);
        // The tolerance is a ten-thousandth of the expected gain, so where 0 is expected the
        // result must be exactly 0.
        EXPECT_NEAR(Audio::DbToGain(c.db), c.gain, c.gain * 1e-4f);
    }
    EXPECT_EQ(Audio::DbToGain(-80), 0.0f);  // exactly silent, not merely tiny
}

TEST_F(AudioTest, MixerLevelsAreClampedAndUnknownParametersRefused) {
    // Starts at a value other than the expected 0, so the check proves that GetMixerDb wrote it.
    float db = 1;
    EXPECT_TRUE(audio.GetMixerDb("MusicVolume", db));
    EXPECT_EQ(db, 0);
    // A level below the floor is accepted and stored as -80, which makes the group silent.
    EXPECT_TRUE(audio.SetMixerDb("SFXVolume", -300));
    EXPECT_TRUE(audio.GetMixerDb("SFXVolume", db));
    EXPECT_EQ(db, -80);
    EXPECT_EQ(audio.GroupGain("SFX"), 0.0f);
    // NAN is accepted too and stored as 0 dB, which is full level and not silence.
    EXPECT_TRUE(audio.SetMixerDb("SFXVolume", NAN));
    EXPECT_TRUE(audio.GetMixerDb("SFXVolume", db));
    EXPECT_EQ(db, 0);

    LogCapture log;
    EXPECT_FALSE(audio.SetMixerDb("VoiceVolume", -10));
    EXPECT_FALSE(audio.GetMixerDb("VoiceVolume", db));
    EXPECT_TRUE(log.Contains("VoiceVolume"));
    EXPECT_EQ(audio.GroupGain("Voice"), 1.0f);  // a group without parameters is not attenuated
}

// Voices are numbered by start: the speaker's click is 1, the song 2, the bell's click 3 and the
// speaker's looping click 4. Voices 1 and 3 have ended when the mixer changes, so they must get no
// gain call.
TEST_F(AudioTest, MixerChangeRegainsThePlayingVoicesOfItsGroupOnly) {
    audio.SetMixerDb("SFXVolume", -6.0206f);
    source.clip = click;
    source.volume = 0.5f;
    source.Play();  // 0.5 x 0.5
    Entity& radio = world.Create("Radio");
    auto& music = radio.Add<AudioSource>();
    music.clip = song;
    music.group = "Music";
    music.Play();
    Entity& bell = world.Create("Bell");
    auto& ended = bell.Add<AudioSource>();
    ended.clip = click;
    ended.Play();
    Frames(4);  // the bell's and the speaker's clicks are over
    source.SetLoop(true);
    source.Play();
    // Drops the starts and earlier calls, leaving just what the mixer changes below send.
    backend->Take();

    audio.SetMixerDb("SFXVolume", -20);
    audio.SetMixerDb("SFXVolume", -20);  // unchanged: nothing to tell
    audio.SetMixerDb("MusicVolume", -6.0206f);
    // Voice 4 gets volume 0.5 times 0.1 for -20 dB, which is 0.05. Voice 2 gets 1 times 0.5 and is
    // untouched by the SFX changes.
    EXPECT_EQ(backend->Take(), (Calls{"gain 4 0.05", "gain 2 0.5"}));
}

TEST_F(AudioTest, StartGainIsSourceVolumeTimesGroupGain) {
    audio.SetMixerDb("SFXVolume", -6.0206f);
    // With the group at 0.5, the volumes give 0.25, 0.5 and 0: 2.0 counts as 1 and -1.0 as 0.
    // Writing the field does not reach voices already playing, so no gain calls come between the
    // starts.
    for (float volume : {0.5f, 2.0f, -1.0f}) {
        source.volume = volume;
        source.PlayOnce(click);
    }
    // The setter does reach playing voices, one-shots included: 0.2 times 0.5 gives 0.1 for the
    // three of them.
    source.SetVolume(0.2f);
    EXPECT_EQ(backend->Take(),
              (Calls{"start 1 click loop=0 gain=0.25", "start 2 click loop=0 gain=0.5",
                     "start 3 click loop=0 gain=0", "gain 1 0.1", "gain 2 0.1", "gain 3 0.1"}));
}

TEST_F(AudioTest, ExposedParameterControlsItsGroup) {
    audio.ExposeParameter("VoiceVolume", "Voice");
    source.group = "Voice";
    source.clip = song;
    source.Play();
    // The voice is already playing, so the new level must reach it as "gain 1 0".
    EXPECT_TRUE(audio.SetMixerDb("VoiceVolume", -80));
    EXPECT_EQ(audio.GroupGain("Voice"), 0.0f);
    // Moving the parameter to another group frees "Voice" again.
    audio.ExposeParameter("VoiceVolume", "Ambience");
    EXPECT_EQ(audio.GroupGain("Voice"), 1.0f);
    // The parameter keeps its -80 dB when it moves, so the new group is silent at once, and the
    // playing voice in "Voice" returns to gain 1.
    EXPECT_EQ(audio.GroupGain("Ambience"), 0.0f);
    EXPECT_EQ(backend->Take(), (Calls{"start 1 song loop=0 gain=1", "gain 1 0", "gain 1 1"}));
}

TEST_F(AudioTest, ClipsAreFoundByName) {
    EXPECT_EQ(audio.Clip("click"), click);
    EXPECT_EQ(audio.Clip("missing"), nullptr);
    // A length that is not a number becomes 0, and the clip is still made.
    EXPECT_EQ(audio.AddClip("broken", NAN)->length, 0);
}
