/*
 * Turns sound recipes into 16-bit samples on worker threads. Synthesize mixes the tones of a
 * recipe into one mono buffer and ToPcm16 spreads that over the channels. PcmBank's workers and a
 * caller of WaitAll draw slots from the shared counter next_ through RenderNext; a slot's done
 * flag tells Ready that its samples may be read, and doneCount_ under the mutex tells WaitAll when
 * the last is finished.
 */
#include "frontend/synth.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace frontend {

namespace {

constexpr double kTwoPi = 6.283185307179586;

float Oscillate(content::Wave wave, double phase, uint32_t& noise) {
    double frac = phase - std::floor(phase);
    switch (wave) {
        case content::Wave::Sine:
            return float(std::sin(kTwoPi * frac));
        case content::Wave::Triangle:
            return float(frac < 0.5 ? 4 * frac - 1 : 3 - 4 * frac);
        case content::Wave::Square:
            return frac < 0.5 ? 1.0f : -1.0f;
        case content::Wave::Saw:
            return float(2 * frac - 1);
        case content::Wave::Noise:
            noise = noise * 1664525u + 1013904223u;
            // The top 24 bits divided by 2^23 lie from 0 to just under 2, so the result is at
            // least -1 and below 1.
            return float(noise >> 8) / float(1u << 23) - 1.0f;
    }
    return 0;
}

}  // namespace

std::vector<float> Synthesize(const content::SoundRecipe& recipe, int sampleRate) {
    const double rate = sampleRate > 0 ? sampleRate : 44100;
    // At least one sample, since a looped recipe takes positions modulo total.
    const size_t total = std::max<size_t>(1, size_t(std::lround(std::max(0.0f, recipe.length) * rate)));
    std::vector<float> out(total, 0.0f);
    uint32_t noise = 0x2545f491u;
    for (const content::Tone& tone : recipe.tones) {
        if (!(tone.length > 0) || !(tone.volume > 0)) continue;
        const size_t start = size_t(std::lround(std::max(0.0f, tone.at) * rate));
        const size_t count = size_t(std::lround(tone.length * rate));
        if (!recipe.loop && start >= total) continue;
        const double from = std::max(1.0f, tone.fromHz), to = std::max(1.0f, tone.toHz);
        const double glide = std::log(to / from);  // exponential, so a glide sounds even
        const float smooth = std::clamp(tone.smoothing, 0.0f, 0.99f);
        double phase = 0;
        float low = 0;
        for (size_t i = 0; i < count; ++i) {
            size_t at = start + i;
            if (at >= total) {
                if (!recipe.loop) break;
                // The tail wraps to the start: in a one-second loop a tone at 0.9 lasting 0.3 puts
                // its last 0.2 seconds at the beginning.
                at %= total;
            }
            const double t = double(i) / rate;
            const double progress = double(i) / double(count);
            // Summing small steps keeps the wave unbroken while the pitch moves. From 200 to 800
            // Hz the halfway pitch is 400.
            phase += from * std::exp(glide * progress) / rate;
            float s = Oscillate(tone.wave, phase, noise);
            // A one-pole low-pass: smoothing 0 lets the sample through unchanged, and near 1 low
            // follows slowly. At 1 it would not move at all, hence the cap of 0.99.
            low += (1 - smooth) * (s - low);
            float amp = tone.volume;
            if (tone.attack > 0) amp *= float(std::min(1.0, t / tone.attack));
            if (tone.release > 0) amp *= float(std::min(1.0, (tone.length - t) / tone.release));
            if (tone.decay > 0) amp *= float(std::exp(-tone.decay * t));
            if (tone.tremoloDepth > 0)
                amp *= float(1 - tone.tremoloDepth * 0.5 * (1 - std::cos(kTwoPi * tone.tremoloHz * t)));
            out[at] += low * amp;
        }
    }
    float peak = 0;
    for (float s : out) peak = std::max(peak, std::fabs(s));
    // Only loud results are scaled, with one factor for the whole sound: a peak of 1.8 halves it.
    if (peak > 0.9f)
        for (float& s : out) s *= 0.9f / peak;
    return out;
}

std::vector<int16_t> ToPcm16(const std::vector<float>& mono, int channels) {
    channels = std::max(1, channels);
    std::vector<int16_t> out;
    out.reserve(mono.size() * size_t(channels));
    for (float s : mono) {
        auto v = int16_t(std::lround(std::clamp(s, -1.0f, 1.0f) * 32767.0f));
        for (int c = 0; c < channels; ++c) out.push_back(v);
    }
    return out;
}

PcmBank::PcmBank(std::vector<content::SoundRecipe> recipes, int sampleRate, int channels, int workers)
    : rate_(sampleRate), channels_(channels), slots_(recipes.size()), order_(recipes.size()) {
    for (size_t i = 0; i < recipes.size(); ++i) slots_[i].recipe = std::move(recipes[i]);
    // The cost grows with the notes and the length they fill.
    auto cost = [this](size_t i) {
        double samples = 0;
        for (const content::Tone& t : slots_[i].recipe.tones) samples += std::max(0.0f, t.length);
        return samples + slots_[i].recipe.length;
    };
    std::iota(order_.begin(), order_.end(), size_t(0));
    // Costliest first, so a long sound is not left to start last while the other threads sit idle.
    std::stable_sort(order_.begin(), order_.end(), [&](size_t a, size_t b) { return cost(a) > cost(b); });
    for (int i = 0; i < workers; ++i)
        workers_.emplace_back([this] {
            while (RenderNext()) {
            }
        });
}

PcmBank::~PcmBank() {
    // A worker finishes the slot it is on, then sees the flag and stops.
    cancelled_ = true;
    for (std::thread& t : workers_) t.join();
}

int PcmBank::DefaultWorkers() {
    return std::clamp(int(std::thread::hardware_concurrency()) - 1, 1, 4);
}

const PcmBank::Slot* PcmBank::Find(std::string_view name) const {
    for (const Slot& s : slots_)
        if (s.recipe.name == name) return &s;
    return nullptr;
}

const std::vector<int16_t>* PcmBank::Ready(std::string_view name) const {
    const Slot* s = Find(name);
    return s && s->done.load(std::memory_order_acquire) ? &s->pcm : nullptr;
}

bool PcmBank::RenderNext() {
    if (cancelled_) return false;
    const size_t at = next_.fetch_add(1);
    if (at >= order_.size()) return false;
    Slot& slot = slots_[order_[at]];
    slot.pcm = ToPcm16(Synthesize(slot.recipe, rate_), channels_);
    // Set only after pcm is complete; the release here pairs with the acquire in Ready, so a
    // reader that sees the flag also sees the samples.
    slot.done.store(true, std::memory_order_release);
    std::lock_guard lock(mutex_);
    ++doneCount_;
    rendered_.notify_all();
    return true;
}

// The caller renders too instead of just waiting, so this also works with no workers at all. Then
// it waits for slots that others are still rendering.
void PcmBank::WaitAll() {
    cancelled_ = false;
    while (RenderNext()) {
    }
    std::unique_lock lock(mutex_);
    rendered_.wait(lock, [this] { return doneCount_ == slots_.size(); });
}

}  // namespace frontend
