#pragma once
// GSparseBitSet: a set of numbers (character codes, glyph numbers) kept as a sorted list of 128-bit
// blocks, one per range of 128 numbers that holds a member.
#include <cstdint>
#include <memory>

class GSparseBitSet {
 public:
  // Called for each member with the user value; ForEach answers the last call's result.
  using Callback = int (*)(uint32_t n, void* user);

  GSparseBitSet() = default;
  GSparseBitSet(const GSparseBitSet&) = delete;
  GSparseBitSet& operator=(const GSparseBitSet&) = delete;
  ~GSparseBitSet() { Clear(); }

  void Set(uint32_t n);
  void Reset(uint32_t n);
  // 1 when n is a member, else 0.
  int Test(uint32_t n) const;
  // Frees every block.
  void Clear();
  // Visits the members in ascending order; 0 for an empty set.
  int ForEach(Callback callback, void* user) const;
  // Bases of the blocks in list order.
  template <typename F>
  void ForEachBlockBase(F&& f) const {
    for (const Block* b = head_.get(); b != nullptr; b = b->next.get()) f(b->base);
  }

 private:
  struct Block {
    std::unique_ptr<Block> next;
    uint32_t base = 0;      // a multiple of 128
    uint8_t bits[16] = {};  // bit i stands for base + i, the low bit of each byte first
  };
  const Block* Find(uint32_t n) const;
  std::unique_ptr<Block> head_;
  // The block the last Set wrote: a run of rising numbers (the glyphs of a face marked in turn) goes on
  // from it instead of walking the list from its head each time. Blocks are freed only by Clear.
  Block* lastSet_ = nullptr;
};
