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

int MixerBackend::Volume(float gain) {
    if (!(gain > 0)) return 0;
    if (gain >= 1) return MIX_MAX_VOLUME;
    return int(std::lround(gain * MIX_MAX_VOLUME));
}

bool MixerBackend::Open(const std::vector<content::SoundRecipe>& recipes) {
    if (open_) return true;
    if (SDL_WasInit(SDL_INIT_AUDIO) == 0) {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            engine::Log::Warning(std::string("frontend: no sound device (") + SDL_GetError() +
                                 "); the game plays silently");
            return false;
        }
        ownsSubsystem_ = true;
    }
    // No format changes allowed: SDL converts, so the rendered samples always match the device.
    if (Mix_OpenAudioDevice(kSampleRate, AUDIO_S16SYS, 2, 1024, nullptr, 0) != 0) {
        engine::Log::Warning(std::string("frontend: no sound device (") + Mix_GetError() +
                             "); the game plays silently");
        if (ownsSubsystem_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
        ownsSubsystem_ = false;
        return false;
    }
    open_ = true;
    owner_.assign(size_t(Mix_AllocateChannels(kChannels)), 0);
    for (const content::SoundRecipe& recipe : recipes) {
        auto sound = std::make_unique<Sound>();
        sound->pcm = ToPcm16(Synthesize(recipe, kSampleRate), 2);
        sound->chunk = Mix_QuickLoad_RAW(reinterpret_cast<Uint8*>(sound->pcm.data()),
                                         Uint32(sound->pcm.size() * sizeof(int16_t)));
        if (sound->chunk) sounds_[recipe.name] = std::move(sound);
    }
    return true;
}

void MixerBackend::Close() {
    if (!open_) return;
    Mix_HaltChannel(-1);
    for (auto& [name, sound] : sounds_)
        if (sound->chunk) Mix_FreeChunk(sound->chunk);  // QuickLoad chunks leave our samples alone
    sounds_.clear();
    channelOf_.clear();
    owner_.clear();
    Mix_CloseAudio();
    if (ownsSubsystem_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    ownsSubsystem_ = false;
    open_ = false;
}

bool MixerBackend::Owns(engine::VoiceId voice, int channel) const {
    return channel >= 0 && size_t(channel) < owner_.size() && owner_[size_t(channel)] == voice;
}

void MixerBackend::Start(engine::VoiceId voice, const engine::AudioClip& clip, bool loop, float gain) {
    if (!open_) return;
    auto it = sounds_.find(clip.name);
    if (it == sounds_.end()) {
        if (unknown_.insert(clip.name).second)
            engine::Log::Warning("frontend: no sound for the clip '" + clip.name + "'");
        return;
    }
    int channel = Mix_PlayChannel(-1, it->second->chunk, loop ? -1 : 0);
    if (channel < 0) {
        // Every channel is busy: add more rather than cut a sound short.
        owner_.resize(size_t(Mix_AllocateChannels(int(owner_.size()) + kChannels)), 0);
        channel = Mix_PlayChannel(-1, it->second->chunk, loop ? -1 : 0);
    }
    if (channel < 0) return;
    Mix_Volume(channel, Volume(gain));
    if (size_t(channel) >= owner_.size()) owner_.resize(size_t(channel) + 1, 0);
    if (engine::VoiceId previous = owner_[size_t(channel)]) channelOf_.erase(previous);
    owner_[size_t(channel)] = voice;
    channelOf_[voice] = channel;
}

void MixerBackend::Stop(engine::VoiceId voice) {
    auto it = channelOf_.find(voice);
    if (it == channelOf_.end()) return;
    if (open_ && Owns(voice, it->second)) {
        Mix_HaltChannel(it->second);
        owner_[size_t(it->second)] = 0;
    }
    channelOf_.erase(it);
}

void MixerBackend::SetGain(engine::VoiceId voice, float gain) {
    auto it = channelOf_.find(voice);
    if (it == channelOf_.end() || !open_ || !Owns(voice, it->second)) return;
    Mix_Volume(it->second, Volume(gain));
}

int MixerBackend::ChannelOf(engine::VoiceId voice) const {
    auto it = channelOf_.find(voice);
    return it != channelOf_.end() && Owns(voice, it->second) ? it->second : -1;
}

}  // namespace frontend
