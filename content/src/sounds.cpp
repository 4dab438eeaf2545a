/*
 * Describes the game's sound effects and music as data: each recipe has a name, a length, a loop
 * flag and a list of tones, and no audio is rendered here. Small helpers make a tone from a start
 * time, length, wave, pitch and volume, and the recipe functions layer those tones and adjust
 * their envelopes. SoundRecipes gathers the recipes into one table on first use, and
 * FindSoundRecipe looks them up there by name.
 */
#include "content/sounds.hpp"

#include <cmath>
#include <utility>

namespace content {

namespace {

// Equal temperament around note 69 at 440 Hz: 12 notes up doubles the pitch, so 81 gives 880 Hz.
// The cast to float comes before the division; an integer division would flatten the notes within
// an octave to one pitch.
float Midi(int note) {
    return 440.0f * std::pow(2.0f, float(note - 69) / 12.0f);
}

// The base of the other helpers. Start and end pitch are equal, so the tone is steady; attack,
// release, decay, smoothing and tremolo keep Tone's defaults until a caller changes them.
Tone Note(float at, float length, Wave wave, float hz, float volume) {
    Tone t;
    t.at = at;
    t.length = length;
    t.wave = wave;
    t.fromHz = t.toHz = hz;
    t.volume = volume;
    return t;
}

// Goes through Note and then moves only the end pitch, so the tone slides from `fromHz` to `toHz`
// over its length.
Tone Glide(float at, float length, Wave wave, float fromHz, float toHz, float volume) {
    Tone t = Note(at, length, wave, fromHz, volume);
    t.toHz = toHz;
    return t;
}

// A steady tone with a decay of its own. The recipes pair large values with short sounds (45 for
// the button click) and small ones with long notes (1.2 for the music's bass).
Tone Pluck(float at, float length, Wave wave, float hz, float volume, float decay) {
    Tone t = Note(at, length, wave, hz, volume);
    t.decay = decay;
    return t;
}

// Noise has no pitch, hence the 0 Hz; `smoothing` shapes its colour instead, from 0 in the spray's
// air to 0.93 in the belt's rumble.
Tone Hiss(float at, float length, float volume, float smoothing) {
    Tone t = Note(at, length, Wave::Noise, 0, volume);
    t.smoothing = smoothing;
    return t;
}

// The second blip is five semitones above the first, and the sine doubles it an octave higher (88
// + 12 = 100). The last tones end at 0.47, inside the 0.5 length.
SoundRecipe MoneyCollect() {
    // Two bright coin blips and a sparkle on top.
    SoundRecipe r{"money_collect", 0.5f, false, {}};
    r.tones.push_back(Pluck(0.00f, 0.12f, Wave::Square, Midi(83), 0.22f, 12));
    r.tones.push_back(Pluck(0.07f, 0.40f, Wave::Square, Midi(88), 0.22f, 7));
    r.tones.push_back(Pluck(0.07f, 0.40f, Wave::Sine, Midi(100), 0.12f, 9));
    for (Tone& t : r.tones) t.smoothing = 0.3f;
    return r;
}

SoundRecipe PoliceSiren() {
    // A wail that rises and falls once a second; loops.
    SoundRecipe r{"police_siren", 2.0f, true, {}};
    // The rise ends at 980 Hz where the fall begins, and the fall ends at 620 Hz where the loop
    // restarts, so the pitch doesn't jump at either joint. Change these numbers in pairs.
    Tone up = Glide(0.0f, 1.0f, Wave::Triangle, 620, 980, 0.35f);
    Tone down = Glide(1.0f, 1.0f, Wave::Triangle, 980, 620, 0.35f);
    up.attack = down.attack = 0.02f;
    up.release = down.release = 0.02f;
    // Copied after the attack and release are set, so the quiet square layer shares the pitch
    // slide and envelope of the triangle one.
    Tone upEdge = up, downEdge = down;
    upEdge.wave = downEdge.wave = Wave::Square;
    upEdge.volume = downEdge.volume = 0.08f;
    upEdge.smoothing = downEdge.smoothing = 0.6f;
    r.tones = {up, down, upEdge, downEdge};
    return r;
}

SoundRecipe ScanBeep() {
    SoundRecipe r{"scan_beep", 0.16f, false, {}};
    Tone beep = Note(0, 0.14f, Wave::Sine, 1760, 0.45f);
    Tone edge = Note(0, 0.14f, Wave::Square, 1760, 0.06f);
    edge.smoothing = 0.5f;
    r.tones = {beep, edge};
    return r;
}

SoundRecipe ErrorBeep() {
    // A low two-step buzz.
    SoundRecipe r{"error_beep", 0.4f, false, {}};
    // The second buzz is a fourth lower (220 * 3/4 = 165) and starts 0.03 after the first ends,
    // which keeps the steps distinct.
    Tone a = Note(0.0f, 0.16f, Wave::Square, 220, 0.22f);
    Tone b = Note(0.19f, 0.2f, Wave::Square, 165, 0.22f);
    a.smoothing = b.smoothing = 0.55f;
    r.tones = {a, b};
    return r;
}

SoundRecipe Spray() {
    SoundRecipe r{"spray", 0.7f, false, {}};
    // Two noise layers: a smoothed, louder body and a raw, quieter one above it. The long
    // releases, about half of each tone or more, let the spray die away instead of cutting off.
    Tone hiss = Hiss(0, 0.68f, 0.35f, 0.35f);
    hiss.attack = 0.03f;
    hiss.release = 0.35f;
    Tone air = Hiss(0, 0.6f, 0.15f, 0.0f);
    air.attack = 0.02f;
    air.release = 0.4f;
    r.tones = {hiss, air};
    return r;
}

SoundRecipe Countdown() {
    // One tick a second; loops while the countdown runs.
    SoundRecipe r{"countdown", 1.0f, true, {}};
    // The tick takes 0.12 of the 1.0 loop and the rest is silence, so the recipe's length sets the
    // tick rate.
    r.tones.push_back(Pluck(0, 0.12f, Wave::Square, 1320, 0.2f, 25));
    r.tones.back().smoothing = 0.4f;
    r.tones.push_back(Pluck(0, 0.12f, Wave::Sine, 660, 0.25f, 20));
    return r;
}

SoundRecipe EndDay() {
    // A bright rising jingle with a held chord.
    SoundRecipe r{"end_day", 1.4f, false, {}};
    const int notes[] = {72, 76, 79, 84};
    // The four notes start at 0, 0.11, 0.22 and 0.33, and the chord below enters at 0.44, the next
    // step of the same rhythm. It repeats the same notes, so a change of key has to be made in
    // both lists.
    for (int i = 0; i < 4; ++i)
        r.tones.push_back(Pluck(0.11f * float(i), 0.5f, Wave::Triangle, Midi(notes[i]), 0.3f, 4));
    for (int n : {72, 76, 79, 84}) {
        Tone held = Pluck(0.44f, 0.95f, Wave::Sine, Midi(n), 0.12f, 2.5f);
        held.release = 0.4f;
        r.tones.push_back(held);
    }
    r.tones.push_back(Pluck(0.44f, 0.9f, Wave::Sine, Midi(96), 0.08f, 4));
    return r;
}

SoundRecipe Belt() {
    // The motor's hum, the rubber's rumble and the rollers' soft clicks; loops.
    SoundRecipe r{"belt", 1.0f, true, {}};
    Tone hum = Note(0, 1.0f, Wave::Saw, 55, 0.1f);
    hum.smoothing = 0.85f;
    // No fade at either end, because this tone fills the whole loop and a fade would be heard as a
    // dip on each pass. The 55 Hz pitch and 4 Hz tremolo both complete whole cycles in one second,
    // so they meet at the seam.
    hum.attack = hum.release = 0;
    hum.tremoloHz = 4;
    hum.tremoloDepth = 0.3f;
    Tone rumble = Hiss(0, 1.0f, 0.12f, 0.93f);
    rumble.attack = rumble.release = 0;
    r.tones = {hum, rumble};
    for (int i = 0; i < 4; ++i) {
        // Clicks fall at 0.05, 0.30, 0.55 and 0.80, evenly spaced across the loop's joint too.
        Tone click = Hiss(0.25f * float(i) + 0.05f, 0.04f, 0.05f, 0.5f);
        click.decay = 60;
        r.tones.push_back(click);
    }
    return r;
}

SoundRecipe PickUp() {
    SoundRecipe r{"pick_up", 0.12f, false, {}};
    r.tones.push_back(Glide(0, 0.1f, Wave::Sine, 420, 880, 0.4f));
    // The quiet layer runs at twice the sine's pitch throughout, an octave above.
    r.tones.push_back(Glide(0, 0.1f, Wave::Triangle, 840, 1760, 0.08f));
    return r;
}

SoundRecipe Drop() {
    SoundRecipe r{"drop", 0.18f, false, {}};
    // Falls in pitch where PickUp rises, with a very short noise tap for the contact.
    Tone thud = Glide(0, 0.16f, Wave::Triangle, 360, 140, 0.5f);
    thud.decay = 10;
    Tone tap = Hiss(0, 0.05f, 0.1f, 0.7f);
    tap.decay = 50;
    r.tones = {thud, tap};
    return r;
}

SoundRecipe Trash() {
    // A lid clank over a crunch.
    SoundRecipe r{"trash", 0.45f, false, {}};
    Tone crunch = Hiss(0, 0.32f, 0.35f, 0.55f);
    crunch.decay = 8;
    Tone body = Glide(0, 0.3f, Wave::Square, 140, 60, 0.18f);
    body.smoothing = 0.7f;
    body.decay = 6;
    // The two clank tones are about 1.42 apart in pitch, not a whole multiple, which gives a
    // metallic ring rather than a musical note.
    Tone clank = Pluck(0.02f, 0.4f, Wave::Triangle, 980, 0.1f, 10);
    Tone clank2 = Pluck(0.02f, 0.4f, Wave::Sine, 1390, 0.06f, 12);
    r.tones = {crunch, body, clank, clank2};
    return r;
}

SoundRecipe ButtonClick() {
    SoundRecipe r{"button", 0.07f, false, {}};
    r.tones.push_back(Pluck(0, 0.06f, Wave::Sine, 1250, 0.35f, 45));
    r.tones.push_back(Pluck(0, 0.05f, Wave::Triangle, 620, 0.2f, 50));
    return r;
}

SoundRecipe CustomerArrive() {
    // A shop door's two-note chime, high then low, each with a faint bell overtone.
    SoundRecipe r{"customer_arrive", 0.9f, false, {}};
    for (auto [at, note] : {std::pair{0.0f, 88}, std::pair{0.22f, 84}}) {
        r.tones.push_back(Pluck(at, 0.65f, Wave::Sine, Midi(note), 0.32f, 5));
        // The 2.76 ratio is deliberately not a whole number, as in a struck bell's overtones; a
        // factor of 2 or 3 would blend into the note.
        r.tones.push_back(Pluck(at, 0.4f, Wave::Sine, Midi(note) * 2.76f, 0.06f, 9));
    }
    return r;
}

SoundRecipe MarketPurchase() {
    // A till: a short drawer rattle, then a bright two-note chime.
    SoundRecipe r{"market_purchase", 0.8f, false, {}};
    r.tones.push_back(Hiss(0.0f, 0.08f, 0.18f, 0.5f));
    r.tones.push_back(Pluck(0.06f, 0.5f, Wave::Triangle, Midi(84), 0.3f, 6));
    r.tones.push_back(Pluck(0.16f, 0.6f, Wave::Triangle, Midi(91), 0.3f, 5));
    r.tones.push_back(Pluck(0.16f, 0.6f, Wave::Sine, Midi(103), 0.1f, 7));
    return r;
}

SoundRecipe MarketDecline() {
    // A low buzz.
    SoundRecipe r{"market_decline", 0.35f, false, {}};
    Tone buzz = Note(0.0f, 0.32f, Wave::Square, 110, 0.22f);
    buzz.smoothing = 0.6f;
    buzz.release = 0.08f;
    r.tones = {buzz, Note(0.0f, 0.32f, Wave::Sine, 55, 0.2f)};
    return r;
}

SoundRecipe Music() {
    // A calm four-chord loop at 90 beats a minute: soft pads, a round bass, a gentle arpeggio, a sparse
    // tune and a quiet shaker. Notes that ring past the end wrap to the start, so the loop has no seam.
    SoundRecipe r{"music", 0, true, {}};
    // A beat is about 0.667 s and a bar about 2.667 s, so the four bars last about 10.667 s. Every
    // start time below derives from these two values.
    const float beat = 60.0f / 90.0f;
    const float bar = 4 * beat;
    struct Chord {
        int root;
        int tones[4];
    };
    const Chord chords[] = {
        {48, {60, 64, 67, 71}},  // C major 7
        {45, {57, 60, 64, 67}},  // A minor 7
        {41, {57, 60, 65, 69}},  // F major 7
        {43, {59, 62, 67, 69}},  // G 6
    };
    // Indices into Chord::tones, one for each eighth of a bar, so they must stay within 0 to 3.
    const int arpeggio[8] = {0, 1, 2, 3, 2, 1, 2, 1};
    // The tune, in eighths of the loop's bars: (eighth index, note, eighths long).
    struct TuneNote {
        int at;
        int note;
        int length;
    };
    // Eighths run from 0 to 31 over the four bars. {13, 74, 3} starts at 13 * 0.333 = 4.33 s and
    // lasts 1.0 s plus the 0.3 s tail added below.
    const TuneNote tune[] = {{0, 76, 3},  {4, 79, 2},  {6, 76, 2},  {8, 72, 4},  {13, 74, 3},
                             {16, 72, 3}, {20, 69, 2}, {22, 72, 2}, {24, 74, 6}, {30, 71, 2}};
    for (int b = 0; b < 4; ++b) {
        const Chord& c = chords[b];
        const float start = float(b) * bar;
        // The pad takes the chord's first three tones; the fourth is heard only in the arpeggio.
        // Each pad outlasts its bar by 0.4 s, so neighbouring chords overlap.
        for (int i = 0; i < 3; ++i) {
            Tone pad = Note(start, bar + 0.4f, Wave::Triangle, Midi(c.tones[i]), 0.05f);
            pad.attack = 0.5f;
            pad.release = 0.8f;
            pad.smoothing = 0.3f;
            r.tones.push_back(pad);
        }
        for (int half = 0; half < 2; ++half) {
            Tone bass =
                Pluck(start + float(half) * 2 * beat, 2 * beat, Wave::Sine, Midi(c.root), 0.28f, 1.2f);
            bass.attack = 0.02f;
            bass.release = 0.2f;
            r.tones.push_back(bass);
        }
        for (int e = 0; e < 8; ++e) {
            // Played an octave above the written chord. Each note lasts a full beat but the next
            // comes after half of one, so they ring into each other.
            Tone note = Pluck(start + float(e) * beat / 2, beat, Wave::Sine, Midi(c.tones[arpeggio[e]] + 12),
                              0.07f, 3.5f);
            note.attack = 0.01f;
            note.release = 0.15f;
            r.tones.push_back(note);
            // The off-beat eighths (odd `e`) are the louder ones.
            Tone shaker = Hiss(start + float(e) * beat / 2, 0.06f, e % 2 ? 0.025f : 0.015f, 0.1f);
            shaker.decay = 45;
            shaker.attack = 0.002f;
            r.tones.push_back(shaker);
        }
    }
    for (const TuneNote& n : tune) {
        Tone note = Pluck(float(n.at) * beat / 2, float(n.length) * beat / 2 + 0.3f, Wave::Triangle,
                          Midi(n.note), 0.1f, 1.4f);
        note.attack = 0.02f;
        note.release = 0.3f;
        note.smoothing = 0.2f;
        note.tremoloHz = 5;
        note.tremoloDepth = 0.08f;
        r.tones.push_back(note);
    }
    // Replaces the 0 given at the top. It must be exactly four bars, or the loop would drift off
    // the beat at its joint.
    r.length = 4 * bar;
    return r;
}

}  // namespace

// Built once, on the first call, and constant afterwards, so references and pointers into the
// table stay valid while the program runs. A new recipe function has to be listed here to be
// found.
const std::vector<SoundRecipe>& SoundRecipes() {
    static const std::vector<SoundRecipe> recipes = {
        MoneyCollect(),   PoliceSiren(),    ScanBeep(),      ErrorBeep(), Spray(), Countdown(),
        EndDay(),         Belt(),           PickUp(),        Drop(),      Trash(), ButtonClick(),
        CustomerArrive(), MarketPurchase(), MarketDecline(), Music()};
    return recipes;
}

// A linear search for an exact, case-sensitive match. An unknown name gives null, so callers must
// test the result.
const SoundRecipe* FindSoundRecipe(std::string_view name) {
    for (const SoundRecipe& r : SoundRecipes())
        if (r.name == name) return &r;
    return nullptr;
}

}  // namespace content
