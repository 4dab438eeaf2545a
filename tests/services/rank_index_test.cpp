// The board's order in memory against a plain count, with blocks small enough to split and empty often.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "services/rank_index.hpp"

namespace {

using services::RankIndex;
using services::RankKey;

// The reference answer by a full scan. RanksAbove is strict, so copies equal to the key are not
// counted: the first free place among ties is what Before must return.
size_t CountAbove(const std::vector<RankKey>& keys, const RankKey& key) {
    return size_t(
        std::count_if(keys.begin(), keys.end(), [&](const RankKey& k) { return RanksAbove(k, key); }));
}

TEST(RankIndex, PlacesEveryKeyAsACountOfTheKeysAboveWould) {
    for (size_t blockSize : {1, 2, 3, 512}) {
        RankIndex index(blockSize);
        std::vector<RankKey> model;
        // Seeded by the block size, so a failing step comes back the same on every run.
        std::mt19937 random{unsigned(blockSize)};
        // Few scores and few order numbers: many ties and some exact repeats.
        auto draw = [&] { return RankKey{int32_t(random() % 8), int64_t(random() % 20)}; };
        for (int step = 0; step < 4000; ++step) {
            RankKey key = draw();
            if (random() % 3 == 0) {
                // Looked up before either side changes, so Erase's answer can be held against it.
                // With duplicates only one copy goes from the model, and the size check below
                // expects the index to drop just one too.
                auto it = std::find(model.begin(), model.end(), key);
                ASSERT_EQ(index.Erase(key), it != model.end()) << step;
                if (it != model.end()) model.erase(it);
            } else {
                index.Insert(key);
                model.push_back(key);
            }
            ASSERT_EQ(index.Size(), model.size());
            // A fresh draw, not the key just used: it may be absent from the index, and Before
            // must still place it.
            RankKey probe = draw();
            ASSERT_EQ(index.Before(probe), CountAbove(model, probe))
                << "block size " << blockSize << ", step " << step;
        }
        std::sort(model.begin(), model.end(), services::RanksAbove);
        RankIndex loaded(blockSize);
        loaded.Assign(model);
        // Loading the sorted keys at once must give the same places as the long run of inserts and
        // erases.
        for (const RankKey& key : model) ASSERT_EQ(loaded.Before(key), index.Before(key));
    }
}

TEST(RankIndex, AnEmptyIndexPlacesEveryKeyFirst) {
    RankIndex index;
    EXPECT_EQ(index.Before({5, 1}), 0u);
    EXPECT_FALSE(index.Erase({5, 1}));
    // Erasing the sole key has to leave the index as usable as a new one.
    index.Insert({5, 1});
    EXPECT_TRUE(index.Erase({5, 1}));
    EXPECT_EQ(index.Size(), 0u);
    EXPECT_EQ(index.Before({5, 1}), 0u);
}

}  // namespace
