#pragma once
// Renders the content's sound recipes to samples. Deterministic: the same recipe always gives the same
// samples (the noise has a fixed seed), so a sound never changes between runs.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

#include "content/sounds.hpp"

namespace frontend {

// Mono samples in [-1, 1], round(length * rate) of them (at least one). Loud recipes are scaled down
// to a peak of 0.9 instead of clipping.
std::vector<float> Synthesize(const content::SoundRecipe& recipe, int sampleRate);

// Interleaved signed 16-bit frames with the same sample on every channel.
std::vector<int16_t> ToPcm16(const std::vector<float>& mono, int channels);

// The recipes rendered to PCM16 on worker threads, the longest first, so nobody waits for the music
// at start. Pure CPU work: no SDL call is made off the caller's thread.
class PcmBank {
public:
    // With 0 workers nothing is rendered until WaitAll.
    PcmBank(std::vector<content::SoundRecipe> recipes, int sampleRate, int channels, int workers);
    ~PcmBank();  // skips what has not begun and joins the workers
    PcmBank(const PcmBank&) = delete;
    PcmBank& operator=(const PcmBank&) = delete;

    // A worker for each core but one, at least one and at most four.
    static int DefaultWorkers();

    bool Has(std::string_view name) const { return Find(name) != nullptr; }
    // The samples once they are rendered, else null. They stay put for the life of the bank.
    const std::vector<int16_t>* Ready(std::string_view name) const;
    // Renders what is left here too and returns once everything is rendered.
    void WaitAll();
    // Renders nothing more that has not begun.
    void Cancel() { cancelled_ = true; }

private:
    struct Slot {
        content::SoundRecipe recipe;
        std::vector<int16_t> pcm;
        std::atomic<bool> done{false};
    };
    const Slot* Find(std::string_view name) const;
    // Renders the next slot nobody has claimed; false when none is left.
    bool RenderNext();

    int rate_, channels_;
    std::vector<Slot> slots_;
    std::vector<size_t> order_;  // longest first
    std::atomic<size_t> next_{0};
    std::atomic<bool> cancelled_{false};
    std::mutex mutex_;
    std::condition_variable rendered_;
    size_t doneCount_ = 0;  // under mutex_
    std::vector<std::thread> workers_;
};

}  // namespace frontend
