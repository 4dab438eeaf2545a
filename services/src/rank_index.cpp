/*
 * Keeps keys sorted by `RanksAbove` in blocks and counts how many rank above a given key. A
 * Fenwick tree holds the block sizes, so a count needs one search for the block, one inside it and
 * a short sum. The tree is adjusted in place while the number of blocks stays the same and rebuilt
 * when it changes. No block is ever empty, which `BlockOf` relies on when it reads each block's
 * last key.
 */
#include "services/rank_index.hpp"

#include <algorithm>

namespace services {

RankIndex::RankIndex(size_t blockSize) : blockSize_(std::max<size_t>(blockSize, 1)) {}

// The keys must already be in `RanksAbove` order; they are cut into blocks as they stand.
void RankIndex::Assign(const std::vector<RankKey>& keys) {
    blocks_.clear();
    for (size_t i = 0; i < keys.size(); i += blockSize_)
        blocks_.emplace_back(keys.begin() + long(i),
                             keys.begin() + long(std::min(keys.size(), i + blockSize_)));
    size_ = keys.size();
    Rebuild();
}

// Finds the first block whose last key does not rank above `key`, or the block count if there is
// none.
size_t RankIndex::BlockOf(const RankKey& key) const {
    auto it = std::partition_point(blocks_.begin(), blocks_.end(),
                                   [&](const std::vector<RankKey>& b) { return RanksAbove(b.back(), key); });
    return size_t(it - blocks_.begin());
}

void RankIndex::Insert(const RankKey& key) {
    if (blocks_.empty()) {
        blocks_.push_back({key});
        size_ = 1;
        Rebuild();
        return;
    }
    // A key below every block's last joins the last block.
    size_t b = std::min(BlockOf(key), blocks_.size() - 1);
    std::vector<RankKey>& block = blocks_[b];
    block.insert(std::upper_bound(block.begin(), block.end(), key, RanksAbove), key);
    ++size_;
    // A block splits only past twice the block size: with size 2, the fifth key leaves blocks of 2
    // and 3.
    if (block.size() <= 2 * blockSize_) return Add(b, 1);
    std::vector<RankKey> upper(block.begin() + long(blockSize_), block.end());
    block.resize(blockSize_);
    blocks_.insert(blocks_.begin() + long(b) + 1, std::move(upper));
    Rebuild();
}

bool RankIndex::Erase(const RankKey& key) {
    size_t b = BlockOf(key);
    if (b == blocks_.size()) return false;
    std::vector<RankKey>& block = blocks_[b];
    auto it = std::lower_bound(block.begin(), block.end(), key, RanksAbove);
    if (it == block.end() || !(*it == key)) return false;
    block.erase(it);
    --size_;
    if (!block.empty()) {
        Add(b, -1);
        return true;
    }
    blocks_.erase(blocks_.begin() + long(b));
    Rebuild();
    return true;
}

// The key need not be present; one below all others gives the full size.
size_t RankIndex::Before(const RankKey& key) const {
    size_t b = BlockOf(key);
    if (b == blocks_.size()) return size_;
    const std::vector<RankKey>& block = blocks_[b];
    return SizeBefore(b) +
           size_t(std::lower_bound(block.begin(), block.end(), key, RanksAbove) - block.begin());
}

void RankIndex::Rebuild() {
    tree_.assign(blocks_.size() + 1, 0);
    for (size_t i = 1; i <= blocks_.size(); ++i) {
        tree_[i] += blocks_[i - 1].size();
        // Adding the lowest set bit gives the next node covering this one: 5 passes its sum to 6,
        // and 6 to 8.
        size_t parent = i + (i & -i);
        if (parent <= blocks_.size()) tree_[parent] += tree_[i];
    }
}

void RankIndex::Add(size_t block, long delta) {
    for (size_t i = block + 1; i < tree_.size(); i += i & -i) tree_[i] = size_t(long(tree_[i]) + delta);
}

size_t RankIndex::SizeBefore(size_t block) const {
    size_t sum = 0;
    // Dropping the lowest set bit walks down the prefix: for 6 blocks it adds nodes 6 and 4.
    for (size_t i = block; i > 0; i -= i & -i) sum += tree_[i];
    return sum;
}

}  // namespace services
