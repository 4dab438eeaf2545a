#pragma once
// Renders the content's sound recipes to samples. Deterministic: the same recipe always gives the same
// samples (the noise has a fixed seed), so a sound never changes between runs.
#include <cstdint>
#include <vector>

#include "content/sounds.hpp"

namespace frontend {

// Mono samples in [-1, 1], round(length * rate) of them (at least one). Loud recipes are scaled down
// to a peak of 0.9 instead of clipping.
std::vector<float> Synthesize(const content::SoundRecipe& recipe, int sampleRate);

// Interleaved signed 16-bit frames with the same sample on every channel.
std::vector<int16_t> ToPcm16(const std::vector<float>& mono, int channels);

}  // namespace frontend
