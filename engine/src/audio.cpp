/*
 * Keeps a table of started voices and passes each start, stop and gain change on to an optional
 * backend. Whether a voice is sounding is worked out from its start time and clip length on the
 * unscaled clock, so playback can be queried with no backend attached. Mixer parameters in
 * decibels multiply into one gain per group, and a change reaches voices that are already
 * sounding. AudioSource holds only voice ids; it creates the service when it first plays something
 * and merely looks it up to stop or query.
 */
#include "engine/audio.hpp"

#include <algorithm>
#include <cmath>
#include <set>

namespace engine {

namespace {

// NaN needs its own test: it fails every comparison, so clamp would hand it back unchanged.
float CleanVolume(float volume) {
    if (std::isnan(volume)) return 1;
    return std::clamp(volume, 0.0f, 1.0f);
}

float CleanDb(float db) {
    if (std::isnan(db)) return 0;
    return std::clamp(db, Audio::kMinDb, Audio::kMaxDb);
}

}  // namespace

// ---------------------------------------------------------------- the service

Audio::Audio(World& world) : world_(world) {
    params_["MusicVolume"] = {"Music", 0};
    params_["SFXVolume"] = {"SFX", 0};
}

Audio::~Audio() {
    // The world is going away: nothing it started should keep sounding.
    if (backend_)
        for (auto& [id, voice] : voices_)
            if (Playing(voice)) backend_->Stop(id);
}

double Audio::Now() const {
    return world_.Time().unscaledTime;
}

// The end is exclusive: a 2 s clip started at 10 plays at 11.9 but not at 12, and a zero-length
// clip that doesn't loop never counts as playing.
bool Audio::Playing(const Voice& v) const {
    return v.loop || Now() < v.start + v.clip->length;
}

ClipRef Audio::AddClip(std::string name, float lengthSeconds) {
    if (!std::isfinite(lengthSeconds) || lengthSeconds < 0) {
        Log::Warning("audio: clip '" + name + "' has no valid length; using 0");
        lengthSeconds = 0;
    }
    auto clip = std::make_shared<const AudioClip>(AudioClip{name, lengthSeconds});
    // A repeated name replaces the entry, while voices started from the earlier clip keep that
    // one.
    clips_[std::move(name)] = clip;
    return clip;
}

ClipRef Audio::Clip(std::string_view name) const {
    auto it = clips_.find(std::string(name));
    return it == clips_.end() ? nullptr : it->second;
}

// ---------------------------------------------------------------- mixer

float Audio::DbToGain(float db) {
    db = CleanDb(db);
    // The floor means true silence, not a very small gain. Above it, 0 dB gives 1 and each 20 dB
    // down divides the gain by ten.
    if (db <= kMinDb) return 0;
    return std::pow(10.0f, db / 20.0f);
}

// Parameters on the same group multiply, so two at gain 0.5 give 0.25; a group with no parameter
// gets 1.
float Audio::GroupGain(std::string_view group) const {
    float gain = 1;
    for (auto& [name, param] : params_)
        if (param.group == group) gain *= DbToGain(param.db);
    return gain;
}

void Audio::ExposeParameter(std::string param, std::string group) {
    // Both gains must be read before the change, since moving a parameter affects the group it
    // leaves and the one it joins. Moving one with gain 0.5 from Music to SFX doubles Music and
    // halves SFX.
    std::map<std::string, float, std::less<>> before;
    before[group] = GroupGain(group);
    auto it = params_.find(param);
    if (it != params_.end()) {
        before[it->second.group] = GroupGain(it->second.group);
        it->second.group = std::move(group);
    } else {
        params_[std::move(param)] = {std::move(group), 0};
    }
    RegainGroups(before);
}

bool Audio::SetMixerDb(std::string_view param, float db) {
    auto it = params_.find(param);
    if (it == params_.end()) {
        Log::Warning("audio: unknown mixer parameter '" + std::string(param) + "'");
        return false;
    }
    std::map<std::string, float, std::less<>> before{{it->second.group, GroupGain(it->second.group)}};
    it->second.db = CleanDb(db);
    RegainGroups(before);
    return true;
}

bool Audio::GetMixerDb(std::string_view param, float& out) const {
    auto it = params_.find(param);
    if (it == params_.end()) return false;
    out = it->second.db;
    return true;
}

// `before` holds the old gains of the groups that may have changed; only sounding voices in groups
// whose gain now differs are sent to the backend.
void Audio::RegainGroups(const std::map<std::string, float, std::less<>>& before) {
    std::set<std::string, std::less<>> changed;
    for (auto& [group, gain] : before)
        if (GroupGain(group) != gain) changed.insert(group);
    if (changed.empty() || !backend_) return;
    for (auto& [id, voice] : voices_)
        if (changed.contains(voice.group) && Playing(voice)) backend_->SetGain(id, GainOf(voice));
}

void Audio::SetBackend(std::shared_ptr<AudioBackend> backend) {
    backend_ = std::move(backend);
}

// ---------------------------------------------------------------- voices

VoiceId Audio::StartVoice(const ClipRef& clip, bool loop, float volume, std::string group, std::string source,
                          bool oneShot) {
    if (!clip) return 0;
    VoiceId id = nextVoice_++;
    Voice& voice = voices_[id];
    // `group` is copied here because the next line moves it into the play record.
    voice = {clip, loop, CleanVolume(volume), group, Now()};
    plays_.push_back({clip->name, std::move(source), std::move(group), loop, oneShot, voice.start});
    if (backend_) backend_->Start(id, *clip, loop, GainOf(voice));
    return id;
}

// Unknown or already swept ids are ignored, so callers may keep stale ones. The playing state is
// read before the erase, which invalidates the iterator.
void Audio::StopVoice(VoiceId voice) {
    auto it = voices_.find(voice);
    if (it == voices_.end()) return;
    const bool wasPlaying = Playing(it->second);
    voices_.erase(it);
    if (wasPlaying && backend_) backend_->Stop(voice);
}

bool Audio::VoicePlaying(VoiceId voice) const {
    auto it = voices_.find(voice);
    return it != voices_.end() && Playing(it->second);
}

void Audio::SetVoiceVolume(VoiceId voice, float volume) {
    auto it = voices_.find(voice);
    if (it == voices_.end() || !Playing(it->second)) return;
    volume = CleanVolume(volume);
    // Compared after clamping, so asking for 1.5 on a voice already at 1 sends nothing.
    if (volume == it->second.volume) return;
    it->second.volume = volume;
    if (backend_) backend_->SetGain(voice, GainOf(it->second));
}

size_t Audio::PlayingCount() const {
    return size_t(
        std::count_if(voices_.begin(), voices_.end(), [&](auto& entry) { return Playing(entry.second); }));
}

// Drops voices that ran out; until then they stay in the table, which is why queries test the time
// as well. Loops remain until stopped.
void Audio::BeginFrame() {
    std::erase_if(voices_, [&](auto& entry) { return !Playing(entry.second); });
}

// ---------------------------------------------------------------- the source

Audio* AudioSource::FindAudio() const {
    return TheWorld().Find<Audio>();
}

bool AudioSource::CanPlay(std::string_view what) const {
    if (IsLive()) return true;
    Log::Warning("AudioSource on '" + Owner().Name() + "': " + std::string(what) +
                 " refused: the source is disabled, inactive or destroyed");
    return false;
}

void AudioSource::Play() {
    // A missing clip returns silently; only a source that isn't live logs a warning.
    if (!clip || !CanPlay("Play")) return;
    Audio& audio = TheWorld().Use<Audio>();
    audio.StopVoice(main_);
    main_ = audio.StartVoice(clip, loop, volume, group, Owner().Name(), false);
}

void AudioSource::PlayOnce(ClipRef once) {
    if (!once || !CanPlay("PlayOnce")) return;
    Audio& audio = TheWorld().Use<Audio>();
    // Forgets finished one-shots so the list doesn't grow with every call.
    std::erase_if(oneShots_, [&](VoiceId id) { return !audio.VoicePlaying(id); });
    oneShots_.push_back(audio.StartVoice(once, false, volume, group, Owner().Name(), true));
}

// Disabling and destroying both end here; clearing the ids makes a second call harmless.
void AudioSource::Stop() {
    if (Audio* audio = FindAudio()) {
        audio->StopVoice(main_);
        for (VoiceId id : oneShots_) audio->StopVoice(id);
    }
    main_ = 0;
    oneShots_.clear();
}

bool AudioSource::IsPlaying() const {
    Audio* audio = FindAudio();
    if (!audio) return false;
    if (audio->VoicePlaying(main_)) return true;
    return std::any_of(oneShots_.begin(), oneShots_.end(),
                       [&](VoiceId id) { return audio->VoicePlaying(id); });
}

// Setting the same clip leaves it playing. A different one stops the main voice without starting
// the new clip, and one-shots play on.
void AudioSource::SetClip(ClipRef newClip) {
    if (newClip == clip) return;
    if (Audio* audio = FindAudio()) audio->StopVoice(main_);
    main_ = 0;
    clip = std::move(newClip);
}

void AudioSource::SetVolume(float newVolume) {
    volume = newVolume;
    if (Audio* audio = FindAudio()) {
        audio->SetVoiceVolume(main_, volume);
        for (VoiceId id : oneShots_) audio->SetVoiceVolume(id, volume);
    }
}

void AudioSource::OnEnable() {
    if (playOnCreate && !autoPlayed_) {
        // Set before playing, so automatic play is tried once and enabling the source again
        // doesn't repeat it.
        autoPlayed_ = true;
        Play();
    }
}

void AudioSource::OnDisable() {
    Stop();
}

void AudioSource::OnDestroy() {
    Stop();
}

}  // namespace engine
