#pragma once
// Sound: clips, a mixer of decibel parameters per group, and sources on objects.
//
// The model here is headless and always on: every voice knows when it started on the world's unscaled
// clock and ends at start + clip length unless it loops, so the game and its tests can ask what plays
// without any sound device. A backend (the SDL front end) is only told what to start, stop and how loud;
// it never feeds anything back.
//
// Audio runs on the unscaled clock on purpose: pausing the game with time scale 0 must not freeze the
// music or the button clicks of the pause menu.
//
// Loudness of a voice = source volume (clamped to [0, 1]) x the gain of its group. The gain of a group
// is the product of the gains of the parameters exposed for it (1 for a group without any). It is applied
// once per voice: the backend gets it in Start and again through SetGain when a parameter of the group or
// the source's volume changes.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/world.hpp"

namespace engine {

struct AudioClip {
    std::string name;
    float length = 0;  // seconds
};
using ClipRef = std::shared_ptr<const AudioClip>;

// A playing sound. Ids are never reused within a world; 0 means none.
using VoiceId = uint64_t;

// What actually makes sound (the front end). Calls arrive on the main thread.
class AudioBackend {
public:
    virtual ~AudioBackend() = default;
    virtual void Start(VoiceId voice, const AudioClip& clip, bool loop, float gain) = 0;
    virtual void Stop(VoiceId voice) = 0;
    virtual void SetGain(VoiceId voice, float gain) = 0;
};

// One entry per started voice, for tests and the harness.
struct PlayRecord {
    std::string clip;
    std::string source;  // name of the source's object ("" for voices started without a source)
    std::string group;
    bool loop = false;
    bool oneShot = false;
    double time = 0;  // unscaled clock at the start
};

class Audio : public Service {
public:
    static constexpr float kMinDb = -80;  // at or below: silence (gain exactly 0)
    static constexpr float kMaxDb = 20;

    explicit Audio(World& world);
    ~Audio() override;

    // --- clips. Adding a name again replaces the clip for later lookups; sources keep the one they hold.
    // A negative or non-finite length counts as 0 (the voice ends at once).
    ClipRef AddClip(std::string name, float lengthSeconds);
    ClipRef Clip(std::string_view name) const;  // null when unknown

    // --- the mixer, in decibels. "MusicVolume" (group "Music") and "SFXVolume" (group "SFX") exist from
    // the start at 0 dB. Exposing a known parameter again moves it to the new group and keeps its level.
    void ExposeParameter(std::string param, std::string group);
    // Levels are clamped to [kMinDb, kMaxDb]; NaN counts as 0 dB. False for an unknown parameter.
    bool SetMixerDb(std::string_view param, float db);
    bool GetMixerDb(std::string_view param, float& out) const;
    float GroupGain(std::string_view group) const;
    // 10^(dB/20) after the clamp above; kMinDb and below give exactly 0, NaN gives 1.
    static float DbToGain(float db);

    // --- the backend; voices already playing are not handed over to a new one.
    void SetBackend(std::shared_ptr<AudioBackend> backend);

    // --- voices (sources use these; the game may too for sounds without an object).
    // Null clip: no voice, returns 0. Volume is clamped to [0, 1]; NaN counts as 1.
    VoiceId StartVoice(const ClipRef& clip, bool loop, float volume, std::string group,
                       std::string source = {}, bool oneShot = false);
    void StopVoice(VoiceId voice);
    bool VoicePlaying(VoiceId voice) const;
    void SetVoiceVolume(VoiceId voice, float volume);
    size_t PlayingCount() const;

    const std::vector<PlayRecord>& Plays() const { return plays_; }
    void ClearPlays() { plays_.clear(); }

    // Forgets voices that ran their length, right after the clock moved, so game code never sees one that
    // is over. The backend is not told: its own playback ended too.
    void BeginFrame() override;

private:
    struct Voice {
        ClipRef clip;
        bool loop = false;
        float volume = 1;
        std::string group;
        double start = 0;
    };
    struct Parameter {
        std::string group;
        float db = 0;
    };

    double Now() const;
    bool Playing(const Voice& v) const;
    float GainOf(const Voice& v) const { return v.volume * GroupGain(v.group); }
    // Tells the backend the new gain of every playing voice of the groups whose gain changed.
    void RegainGroups(const std::map<std::string, float, std::less<>>& before);

    World& world_;
    std::shared_ptr<AudioBackend> backend_;
    std::unordered_map<std::string, ClipRef> clips_;
    std::map<std::string, Parameter, std::less<>> params_;
    std::map<VoiceId, Voice> voices_;  // ordered, so backend calls come in start order
    VoiceId nextVoice_ = 1;
    std::vector<PlayRecord> plays_;
};

// Plays clips from an object. Disabling or destroying the source (or deactivating its object) stops its
// voices; playing while it is not live is refused with a warning.
class AudioSource : public Component {
public:
    ClipRef clip;
    bool loop = false;
    float volume = 1;  // read when a voice starts; SetVolume also changes the playing ones
    std::string group = "SFX";
    bool playOnCreate = false;  // plays in the first OnEnable

    // Restarts the main voice with `clip`; nothing when `clip` is null.
    void Play();
    // An extra voice of `once` that overlaps the main voice and other one-shots; `clip` is untouched.
    void PlayOnce(ClipRef once);
    // Stops the main voice and every one-shot.
    void Stop();
    // While the main voice or any one-shot plays.
    bool IsPlaying() const;
    // A different clip stops the main voice (it played the old one); Play starts the new one.
    void SetClip(ClipRef newClip);
    // Takes effect at the next Play (a backend cannot change the loop of a playing voice).
    void SetLoop(bool on) { loop = on; }
    void SetVolume(float newVolume);

    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    Audio* FindAudio() const;
    bool CanPlay(std::string_view what) const;

    VoiceId main_ = 0;
    std::vector<VoiceId> oneShots_;
    bool autoPlayed_ = false;
};

}  // namespace engine
