/*
 * Plays sound recipes through SDL_mixer. Prepare hands the recipes to a PcmBank, the device is
 * opened at once or on a thread, and Start turns a rendered clip into a chunk and puts it on a
 * mixer channel. Voices started before the device or their samples are ready wait in waiting_
 * until Update plays them, so Update has to run regularly. channelOf_ maps a voice to its channel
 * and owner_ maps back.
 */
#include "frontend/audio_backend.hpp"

#include <SDL2/SDL.h>

#include <cmath>

#include "engine/log.hpp"
#include "frontend/synth.hpp"

namespace frontend {

namespace {

constexpr int kChannels = 32;

}  // namespace

MixerBackend::~MixerBackend() {
    Close();
}

// A gain of 0.5 gives 64 of the mixer's 128. The negated test also sends NaN to 0.
int MixerBackend::Volume(float gain) {
    if (!(gain > 0)) return 0;
    if (gain >= 1) return MIX_MAX_VOLUME;
    return int(std::lround(gain * MIX_MAX_VOLUME));
}

// The first recipes win: later calls change nothing until Close drops the bank.
void MixerBackend::Prepare(const std::vector<content::SoundRecipe>& recipes, int workers) {
    if (!bank_) bank_ = std::make_unique<PcmBank>(recipes, kSampleRate, 2, workers);
}

// Also runs on the opener thread, so it touches only `error` and ownsSubsystem_; the rest of the
// state is set by FinishOpen on the caller's thread.
bool MixerBackend::OpenDevice(std::string& error) {
    if (SDL_WasInit(SDL_INIT_AUDIO) == 0) {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            error = SDL_GetError();
            return false;
        }
        ownsSubsystem_ = true;
    }
    // No format changes allowed: SDL converts, so the rendered samples always match the device.
    if (Mix_OpenAudioDevice(kSampleRate, AUDIO_S16SYS, 2, 1024, nullptr, 0) != 0) {
        error = Mix_GetError();
        if (ownsSubsystem_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
        ownsSubsystem_ = false;
        return false;
    }
    return true;
}

bool MixerBackend::FinishOpen(bool opened, const std::string& error) {
    if (!opened) {
        engine::Log::Warning("frontend: no sound device (" + error + "); the game plays silently");
        bank_->Cancel();
        waiting_.clear();
        return false;
    }
    open_ = true;
    // Sized by what the mixer really allocated; 0 marks a channel no voice has used.
    owner_.assign(size_t(Mix_AllocateChannels(kChannels)), 0);
    engine::Log::Info("frontend: sound on");
    return true;
}

bool MixerBackend::Open(const std::vector<content::SoundRecipe>& recipes) {
    if (open_) return true;
    if (opener_.joinable()) return WaitOpen();
    Prepare(recipes);
    std::string error;
    const bool opened = OpenDevice(error);
    return FinishOpen(opened, error);
}

void MixerBackend::OpenInBackground(const std::vector<content::SoundRecipe>& recipes) {
    if (open_ || opener_.joinable()) return;
    Prepare(recipes);
    openerDone_ = false;
    opener_ = std::thread([this] {
        openerOk_ = OpenDevice(openerError_);
        SDL_TLSCleanup();  // SDL frees a thread's error text only on threads it made itself
        // Set last, so Update joins a thread that has nothing left to do.
        openerDone_ = true;
    });
}

void MixerBackend::FinishBackgroundOpen() {
    // The join comes before the thread's results are read, and makes opener_ unjoinable, which is
    // how the other methods tell that opening is over.
    opener_.join();
    FinishOpen(openerOk_, openerError_);
}

bool MixerBackend::WaitOpen() {
    if (opener_.joinable()) FinishBackgroundOpen();
    return open_;
}

void MixerBackend::Close() {
    if (opener_.joinable()) FinishBackgroundOpen();
    if (open_) {
        // Order matters: playback stops before the chunks are freed, and the bank goes last
        // because the chunks point into its samples.
        Mix_HaltChannel(-1);
        for (auto& [name, chunk] : chunks_)
            if (chunk) Mix_FreeChunk(chunk);  // QuickLoad chunks leave the bank's samples alone
        chunks_.clear();
        channelOf_.clear();
        owner_.clear();
        waiting_.clear();
        Mix_CloseAudio();
        if (ownsSubsystem_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
        ownsSubsystem_ = false;
        open_ = false;
    }
    bank_.reset();
}

void MixerBackend::WaitForSounds() {
    if (bank_) bank_->WaitAll();
}

// Null has two meanings: with no entry in chunks_ the clip is not rendered yet, with a null entry
// the mixer refused it. Callers check chunks_ to choose between waiting and giving up.
Mix_Chunk* MixerBackend::Chunk(const std::string& clip) {
    if (auto it = chunks_.find(clip); it != chunks_.end()) return it->second;
    const std::vector<int16_t>* pcm = bank_->Ready(clip);
    if (!pcm) return nullptr;
    Mix_Chunk* chunk = Mix_QuickLoad_RAW(reinterpret_cast<Uint8*>(const_cast<int16_t*>(pcm->data())),
                                         Uint32(pcm->size() * sizeof(int16_t)));
    chunks_.emplace(clip, chunk);
    return chunk;
}

void MixerBackend::Update() {
    if (opener_.joinable() && openerDone_) FinishBackgroundOpen();
    if (!open_) return;
    for (auto it = waiting_.begin(); it != waiting_.end();) {
        Mix_Chunk* chunk = Chunk(it->second.clip);
        if (!chunk && !chunks_.contains(it->second.clip)) {
            ++it;
            continue;
        }
        const engine::VoiceId voice = it->first;
        // Taken out before the erase, which destroys the entry.
        const Waiting w = std::move(it->second);
        it = waiting_.erase(it);
        if (chunk) Play(voice, chunk, w.loop, w.gain);
    }
}

bool MixerBackend::Owns(engine::VoiceId voice, int channel) const {
    return channel >= 0 && size_t(channel) < owner_.size() && owner_[size_t(channel)] == voice;
}

void MixerBackend::Start(engine::VoiceId voice, const engine::AudioClip& clip, bool loop, float gain) {
    const bool opening = opener_.joinable();
    if (!open_ && !opening) return;
    if (!bank_->Has(clip.name)) {
        if (unknown_.insert(clip.name).second)
            engine::Log::Warning("frontend: no sound for the clip '" + clip.name + "'");
        return;
    }
    if (opening) {
        waiting_[voice] = {clip.name, loop, gain};  // the device is not open yet
        return;
    }
    Mix_Chunk* chunk = Chunk(clip.name);
    if (!chunk) {
        if (!chunks_.contains(clip.name)) waiting_[voice] = {clip.name, loop, gain};  // not rendered yet
        return;
    }
    Play(voice, chunk, loop, gain);
}

void MixerBackend::Play(engine::VoiceId voice, Mix_Chunk* chunk, bool loop, float gain) {
    int channel = Mix_PlayChannel(-1, chunk, loop ? -1 : 0);
    if (channel < 0) {
        // Every channel is busy: add more rather than cut a sound short.
        owner_.resize(size_t(Mix_AllocateChannels(int(owner_.size()) + kChannels)), 0);
        channel = Mix_PlayChannel(-1, chunk, loop ? -1 : 0);
    }
    if (channel < 0) return;
    // A channel keeps its volume from sound to sound, so each play sets it anew.
    Mix_Volume(channel, Volume(gain));
    if (size_t(channel) >= owner_.size()) owner_.resize(size_t(channel) + 1, 0);
    // Erased before the new entry is written, so a voice restarted on its own channel keeps its
    // mapping.
    if (engine::VoiceId previous = owner_[size_t(channel)]) channelOf_.erase(previous);
    owner_[size_t(channel)] = voice;
    channelOf_[voice] = channel;
}

void MixerBackend::Stop(engine::VoiceId voice) {
    // A voice still waiting must be forgotten here, or Update would start it after the stop.
    waiting_.erase(voice);
    auto it = channelOf_.find(voice);
    if (it == channelOf_.end()) return;
    if (open_ && Owns(voice, it->second)) {
        Mix_HaltChannel(it->second);
        owner_[size_t(it->second)] = 0;
    }
    channelOf_.erase(it);
}

void MixerBackend::SetGain(engine::VoiceId voice, float gain) {
    // A waiting voice then starts with its latest gain.
    if (auto w = waiting_.find(voice); w != waiting_.end()) w->second.gain = gain;
    auto it = channelOf_.find(voice);
    if (it == channelOf_.end() || !open_ || !Owns(voice, it->second)) return;
    Mix_Volume(it->second, Volume(gain));
}

int MixerBackend::ChannelOf(engine::VoiceId voice) const {
    auto it = channelOf_.find(voice);
    return it != channelOf_.end() && Owns(voice, it->second) ? it->second : -1;
}

}  // namespace frontend
