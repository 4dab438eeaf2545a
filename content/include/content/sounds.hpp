#pragma once
// The game's sounds as short synthesis recipes, by clip name. The front end renders them to samples on
// worker threads at start, so the game needs no audio files; the headless world only needs their lengths.
#include <string>
#include <string_view>
#include <vector>

namespace content {

enum class Wave { Sine, Triangle, Square, Saw, Noise };

// One note of a sound.
struct Tone {
    float at = 0;         // seconds from the start of the clip
    float length = 0.1f;  // seconds
    Wave wave = Wave::Sine;
    float fromHz = 440;      // the pitch glides from here...
    float toHz = 440;        // ...to here over the note
    float volume = 0.5f;     // 0..1
    float attack = 0.005f;   // seconds of fade-in
    float release = 0.04f;   // seconds of fade-out at the end of the note
    float decay = 0;         // exponential fall per second (plucks and bells), 0 for none
    float tremoloHz = 0;     // amplitude wobble
    float tremoloDepth = 0;  // 0..1
    float smoothing = 0;     // 0..1: low-pass strength; softens noise and square edges
};

struct SoundRecipe {
    std::string name;
    float length = 0;   // seconds
    bool loop = false;  // meant to repeat; notes running past the end wrap to the start
    std::vector<Tone> tones;
};

// Every clip the scenes ask for: "money_collect", "police_siren", "scan_beep", "error_beep", "spray",
// "countdown", "end_day", "belt", "pick_up", "drop", "trash", "button", "customer_arrive" and "music".
const std::vector<SoundRecipe>& SoundRecipes();
// Null for an unknown name.
const SoundRecipe* FindSoundRecipe(std::string_view name);

}  // namespace content
