#pragma once
// The engine's sound backend on SDL2_mixer: every voice gets a channel of its own whose volume follows
// the voice's gain. The sounds are the content's recipes, rendered once on worker threads; a voice
// whose sound is not rendered yet, or asked for while the device is still opening, starts when both are
// ready (see Update).
#include <SDL2/SDL_mixer.h>

#include <atomic>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "content/sounds.hpp"
#include "engine/audio.hpp"
#include "frontend/synth.hpp"

namespace frontend {

class MixerBackend final : public engine::AudioBackend {
public:
    static constexpr int kSampleRate = 44100;

    MixerBackend() = default;
    ~MixerBackend() override;
    MixerBackend(const MixerBackend&) = delete;
    MixerBackend& operator=(const MixerBackend&) = delete;

    // Starts rendering the recipes, before the device is open if need be; later calls do nothing.
    void Prepare(const std::vector<content::SoundRecipe>& recipes, int workers = PcmBank::DefaultWorkers());
    // Opens the sound device (preparing the recipes unless done). Without a device the game plays
    // silently: false, with one warning in the log.
    bool Open(const std::vector<content::SoundRecipe>& recipes);
    // The same on a thread of its own (probing for a device that is not there takes a tenth of a second):
    // voices asked for meanwhile wait, and Update finishes the opening once it is done. The thread only
    // calls SDL's audio and SDL_mixer's opening, and nothing else calls them until it is done.
    void OpenInBackground(const std::vector<content::SoundRecipe>& recipes);
    // Waits for an opening in the background to end; true when the device is open.
    bool WaitOpen();
    // Stops everything, closes the device and joins the workers; later calls do nothing.
    void Close();
    bool IsOpen() const { return open_; }
    bool HasSound(const std::string& clip) const { return open_ && bank_ && bank_->Has(clip); }
    // Finishes an opening that has ended, then starts the voices whose sound has been rendered since they
    // were asked for (once a frame).
    void Update();
    // Waits until every sound is rendered (tests).
    void WaitForSounds();

    void Start(engine::VoiceId voice, const engine::AudioClip& clip, bool loop, float gain) override;
    void Stop(engine::VoiceId voice) override;
    void SetGain(engine::VoiceId voice, float gain) override;

    // The channel a voice plays on, -1 when it plays on none (tests).
    int ChannelOf(engine::VoiceId voice) const;
    // A gain as a channel volume: 0 to MIX_MAX_VOLUME (a gain above 1 is as loud as the channel goes).
    static int Volume(float gain);

private:
    struct Waiting {
        std::string clip;
        bool loop = false;
        float gain = 1;
    };
    // The clip's chunk, made on first use; null while its sound is still being rendered (and for good
    // when SDL_mixer refuses it).
    Mix_Chunk* Chunk(const std::string& clip);
    void Play(engine::VoiceId voice, Mix_Chunk* chunk, bool loop, float gain);
    // The channel still plays this voice (a finished channel may have been given to another one).
    bool Owns(engine::VoiceId voice, int channel) const;

    // Opening the device: SDL's calls only, no log (safe off the main thread); the reason in `error`.
    bool OpenDevice(std::string& error);
    // The main thread's side of an opening that ended.
    bool FinishOpen(bool opened, const std::string& error);
    void FinishBackgroundOpen();

    bool open_ = false;
    bool ownsSubsystem_ = false;
    std::thread opener_;  // joinable while an opening in the background has not been finished
    std::atomic<bool> openerDone_{false};
    bool openerOk_ = false;
    std::string openerError_;
    std::unique_ptr<PcmBank> bank_;
    std::map<std::string, Mix_Chunk*, std::less<>> chunks_;  // the samples stay the bank's
    std::map<engine::VoiceId, Waiting> waiting_;             // by voice, so they start in order
    std::map<engine::VoiceId, int> channelOf_;
    std::vector<engine::VoiceId> owner_;  // by channel
    std::set<std::string> unknown_;
};

}  // namespace frontend
