#pragma once
// The engine's sound backend on SDL2_mixer: every voice gets a channel of its own whose volume follows
// the voice's gain. The sounds are the content's recipes, rendered once when the device opens.
#include <SDL2/SDL_mixer.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "content/sounds.hpp"
#include "engine/audio.hpp"

namespace frontend {

class MixerBackend final : public engine::AudioBackend {
public:
    static constexpr int kSampleRate = 44100;

    MixerBackend() = default;
    ~MixerBackend() override;
    MixerBackend(const MixerBackend&) = delete;
    MixerBackend& operator=(const MixerBackend&) = delete;

    // Opens the sound device and renders the recipes. Without a device the game plays silently: false,
    // with one warning in the log.
    bool Open(const std::vector<content::SoundRecipe>& recipes);
    // Stops everything and closes the device; later calls do nothing.
    void Close();
    bool IsOpen() const { return open_; }
    bool HasSound(const std::string& clip) const { return sounds_.contains(clip); }

    void Start(engine::VoiceId voice, const engine::AudioClip& clip, bool loop, float gain) override;
    void Stop(engine::VoiceId voice) override;
    void SetGain(engine::VoiceId voice, float gain) override;

    // The channel a voice plays on, -1 when it plays on none (tests).
    int ChannelOf(engine::VoiceId voice) const;
    // A gain as a channel volume: 0 to MIX_MAX_VOLUME (a gain above 1 is as loud as the channel goes).
    static int Volume(float gain);

private:
    struct Sound {
        std::vector<int16_t> pcm;
        Mix_Chunk* chunk = nullptr;
    };
    // The channel still plays this voice (a finished channel may have been given to another one).
    bool Owns(engine::VoiceId voice, int channel) const;

    bool open_ = false;
    bool ownsSubsystem_ = false;
    std::map<std::string, std::unique_ptr<Sound>, std::less<>> sounds_;
    std::map<engine::VoiceId, int> channelOf_;
    std::vector<engine::VoiceId> owner_;  // by channel
    std::set<std::string> unknown_;
};

}  // namespace frontend
