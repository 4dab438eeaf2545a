// The sound recipes and their rendering: every clip the scenes use exists, sounds, fits its length and
// never clips; loops join without a click.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>

#include "content/sounds.hpp"
#include "frontend/synth.hpp"

namespace {

constexpr int kRate = 22050;  // enough to see the shapes, and quick

// Covers the samples from `from` up to but not including `to`. An empty range gives 0 instead of
// dividing by zero; `to` is not checked against the length, so callers must keep within it.
double Rms(const std::vector<float>& s, size_t from, size_t to) {
    double sum = 0;
    for (size_t i = from; i < to; ++i) sum += double(s[i]) * s[i];
    return to > from ? std::sqrt(sum / double(to - from)) : 0;
}

TEST(SoundRecipes, EveryClipTheScenesUseExists) {
    for (const char* name :
         {"money_collect", "police_siren", "scan_beep", "error_beep", "spray", "countdown", "end_day", "belt",
          "pick_up", "drop", "trash", "button", "customer_arrive", "music"}) {
        const content::SoundRecipe* r = content::FindSoundRecipe(name);
        // The recipe is dereferenced on the next lines, so a missing name has to end the test
        // here.
        ASSERT_NE(r, nullptr) << name;
        EXPECT_EQ(r->name, name);
        EXPECT_GT(r->length, 0.0f) << name;
        EXPECT_FALSE(r->tones.empty()) << name;
    }
    EXPECT_EQ(content::FindSoundRecipe("no_such_clip"), nullptr);
}

TEST(SoundRecipes, LoopsAreTheOnesThatRepeat) {
    for (const content::SoundRecipe& r : content::SoundRecipes()) {
        bool repeats =
            r.name == "music" || r.name == "belt" || r.name == "police_siren" || r.name == "countdown";
        EXPECT_EQ(r.loop, repeats) << r.name;
    }
    // Short effects stay short; the music is long enough not to tire.
    for (const content::SoundRecipe& r : content::SoundRecipes()) {
        if (!r.loop) {
            EXPECT_LE(r.length, 1.5f) << r.name;
        }
    }
    EXPECT_GE(content::FindSoundRecipe("music")->length, 8.0f);
}

TEST(Synthesize, EveryRecipeIsAudibleAndWithinRange) {
    for (const content::SoundRecipe& r : content::SoundRecipes()) {
        std::vector<float> s = frontend::Synthesize(r, kRate);
        // The length is compared in samples, with one of slack for rounding: half a second at this
        // rate is 11025.
        EXPECT_NEAR(double(s.size()), r.length * kRate, 1.0) << r.name;
        float peak = 0;
        for (float v : s) peak = std::max(peak, std::fabs(v));
        // 0.9 is the ceiling that a loud mix is scaled down to; the small addition covers float
        // rounding.
        EXPECT_LE(peak, 0.9f + 1e-4f) << r.name << " would clip";
        EXPECT_GT(Rms(s, 0, s.size()), 0.01) << r.name << " is silent";
    }
}

TEST(Synthesize, IsTheSameEveryTime) {
    const content::SoundRecipe& spray = *content::FindSoundRecipe("spray");  // noise included
    // Two calls in one process must agree on the noise as well, so no random state may carry over
    // from one call to the next.
    EXPECT_EQ(frontend::Synthesize(spray, kRate), frontend::Synthesize(spray, kRate));
}

TEST(Synthesize, ToneSitsWhereItIsPlaced) {
    content::SoundRecipe r{"t", 1.0f, false, {}};
    content::Tone t;
    t.at = 0.5f;
    t.length = 0.25f;
    t.volume = 0.5f;
    r.tones = {t};
    std::vector<float> s = frontend::Synthesize(r, kRate);
    // The tone fills samples 11025 to about 16537, and outside it the output must be exactly 0.
    // The check within it stays 200 samples, about 9 ms, clear of both ends, where attack and
    // release lower the level.
    EXPECT_EQ(Rms(s, 0, kRate / 2 - 1), 0.0);
    EXPECT_GT(Rms(s, kRate / 2 + 200, kRate * 3 / 4 - 200), 0.3);  // a sine of 0.5 has an RMS of 0.35
    EXPECT_EQ(Rms(s, kRate * 3 / 4 + 1, kRate), 0.0);
}

TEST(Synthesize, LoopedNoteWrapsToTheStartAndAPlainOneIsCut) {
    content::Tone t;
    // From 0.8 for 0.4 seconds, the note runs 0.2 seconds past the end of a clip of one second. In
    // the loop that tail lands on 0 to 0.2, and the first tenth of a second is what both checks
    // read.
    t.at = 0.8f;
    t.length = 0.4f;
    t.attack = t.release = 0;
    content::SoundRecipe looped{"l", 1.0f, true, {t}};
    content::SoundRecipe plain{"p", 1.0f, false, {t}};
    std::vector<float> a = frontend::Synthesize(looped, kRate);
    std::vector<float> b = frontend::Synthesize(plain, kRate);
    EXPECT_GT(Rms(a, 0, kRate / 10), 0.2) << "the tail plays again at the loop's start";
    EXPECT_EQ(Rms(b, 0, kRate / 10), 0.0);
}

TEST(Synthesize, GlideEndsAtItsPitch) {
    content::Tone t;
    t.length = 1.0f;
    t.fromHz = 200;
    t.toHz = 800;
    t.attack = t.release = 0;
    content::SoundRecipe r{"g", 1.0f, false, {t}};
    std::vector<float> s = frontend::Synthesize(r, kRate);
    // Counts the changes of sign between neighbouring samples, a zero counting as positive. It
    // looks one sample back, so it starts at from + 1.
    auto crossings = [&](size_t from, size_t to) {
        int n = 0;
        for (size_t i = from + 1; i < to; ++i) n += (s[i - 1] < 0) != (s[i] < 0);
        return n;
    };
    // Two crossings a cycle, over a tenth of a second at each end.
    EXPECT_NEAR(crossings(0, kRate / 10) / 0.2, 200 * 1.07, 25);
    // The factor 1.07 allows for the pitch moving within the window: two octaves in one second
    // make 4^0.05, about 1.07, over the half window of 0.05 seconds. A tenth of a second at two
    // crossings a cycle gives the divisor 0.2.
    EXPECT_NEAR(crossings(kRate * 9 / 10, kRate) / 0.2, 800 / 1.07, 60);
}

TEST(Synthesize, LoudMixIsScaledNotClipped) {
    content::Tone t;
    t.volume = 1;
    t.length = 0.2f;
    // Three equal tones at full volume add up to a peak of about 3, which has to be brought down
    // to 0.9.
    content::SoundRecipe r{"loud", 0.2f, false, {t, t, t}};
    std::vector<float> s = frontend::Synthesize(r, kRate);
    float peak = 0;
    for (float v : s) peak = std::max(peak, std::fabs(v));
    EXPECT_NEAR(peak, 0.9f, 1e-4f);
}

TEST(ToPcm16, CopiesEachSampleToEveryChannel) {
    // The channels are interleaved, so four samples become eight values. 2.0 is held at 32767
    // instead of wrapping round, and -1 becomes -32767, the mirror image of +1.
    std::vector<int16_t> pcm = frontend::ToPcm16({0.0f, 1.0f, -1.0f, 2.0f}, 2);
    EXPECT_EQ(pcm, (std::vector<int16_t>{0, 0, 32767, 32767, -32767, -32767, 32767, 32767}));
}

// ---------------------------------------------------------------- rendering on workers

TEST(PcmBank, WorkersRenderWhatTheSynthesiserDoes) {
    frontend::PcmBank bank(content::SoundRecipes(), kRate, 2, 3);
    // The workers render in the background, so without this wait Ready could still be null for
    // some clips.
    bank.WaitAll();
    for (const content::SoundRecipe& r : content::SoundRecipes()) {
        const std::vector<int16_t>* pcm = bank.Ready(r.name);
        ASSERT_NE(pcm, nullptr) << r.name;
        EXPECT_EQ(*pcm, frontend::ToPcm16(frontend::Synthesize(r, kRate), 2)) << r.name;
    }
    EXPECT_FALSE(bank.Has("kazoo"));
    EXPECT_EQ(bank.Ready("kazoo"), nullptr);
}

TEST(PcmBank, NothingIsReadyBeforeItIsRendered) {
    // With no workers nothing runs in the background, so Ready must be null here whatever the
    // timing. Has already knows the names, and WaitAll then has to get the clips rendered without
    // any worker.
    frontend::PcmBank bank(content::SoundRecipes(), kRate, 2, 0);
    for (const content::SoundRecipe& r : content::SoundRecipes()) {
        EXPECT_TRUE(bank.Has(r.name));
        EXPECT_EQ(bank.Ready(r.name), nullptr) << r.name;
    }
    bank.WaitAll();
    EXPECT_NE(bank.Ready("music"), nullptr);
}

TEST(PcmBank, GoesWhileItsWorkersAreBusy) {
    for (int i = 0; i < 3; ++i) {
        // The bank goes out of scope at once, with no WaitAll, so its destructor has to end the
        // workers while clips are still waiting. The loop repeats this because the timing differs
        // from run to run.
        frontend::PcmBank bank(content::SoundRecipes(), kRate, 2, 2);  // joined mid-way
    }
}

}  // namespace
