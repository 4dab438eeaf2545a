#pragma once
// A board's order in memory, so that a place is found without counting the entries above it: the keys
// (score, order number) in board order (higher score first, then the lower order number, that is the score
// reached first) in sorted blocks, with a Fenwick tree over the block sizes. Insert, Erase and Before take
// O(block size + log n); Assign loads keys already in board order. Equal keys may repeat; they share a place.
// Not thread-safe.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace services {

struct RankKey {
    int32_t score = 0;
    int64_t seq = 0;  // the order in which scores were reached
    bool operator==(const RankKey&) const = default;
};

// True when `a` ranks above `b`.
inline bool RanksAbove(const RankKey& a, const RankKey& b) {
    return a.score != b.score ? a.score > b.score : a.seq < b.seq;
}

class RankIndex {
public:
    explicit RankIndex(size_t blockSize = 512);

    // Replaces the contents with `keys`, which must already be in board order.
    void Assign(const std::vector<RankKey>& keys);
    void Insert(const RankKey& key);
    // Removes one copy of the key; false when it is not there.
    bool Erase(const RankKey& key);
    // How many keys rank above `key` (its place counted from 0), whether or not it is there.
    size_t Before(const RankKey& key) const;
    size_t Size() const { return size_; }

private:
    // The first block whose last key does not rank above `key`; blocks_.size() when there is none.
    size_t BlockOf(const RankKey& key) const;
    void Rebuild();
    void Add(size_t block, long delta);
    size_t SizeBefore(size_t block) const;

    size_t blockSize_;
    size_t size_ = 0;
    std::vector<std::vector<RankKey>> blocks_;  // each non-empty, at most twice blockSize_ long
    std::vector<size_t> tree_;                  // Fenwick tree of the block sizes, 1-based
};

}  // namespace services
