/*
 * Keeps a sparse set as a linked list of 128-bit blocks in ascending order of their bases. Set
 * links in a missing block at its sorted place and remembers it for the next call, Test and Reset
 * only look blocks up, and ForEach relies on the order to visit members rising.
 */
#include "fonts/bitset.h"

namespace {
constexpr uint32_t kBlockBits = 128;
}

const GSparseBitSet::Block* GSparseBitSet::Find(uint32_t n) const {
  const uint32_t base = n & ~(kBlockBits - 1);
  for (const Block* b = head_.get(); b != nullptr && b->base <= n; b = b->next.get()) {
    if (b->base == base) return b;
  }
  return nullptr;
}

void GSparseBitSet::Set(uint32_t n) {
  const uint32_t base = n & ~(kBlockBits - 1);
  std::unique_ptr<Block>* link = &head_;
  // The remembered block may serve as the start only if its base is not beyond the target, because
  // the links lead forward only.
  if (lastSet_ != nullptr && lastSet_->base <= base) {
    if (lastSet_->base == base) {
      const uint32_t i = n - base;
      lastSet_->bits[i / 8] |= static_cast<uint8_t>(1u << (i % 8));
      return;
    }
    link = &lastSet_->next;
  }
  while (*link != nullptr && (*link)->base < base) link = &(*link)->next;
  if (*link == nullptr || (*link)->base != base) {
    auto block = std::make_unique<Block>();
    block->base = base;
    block->next = std::move(*link);
    *link = std::move(block);
  }
  lastSet_ = link->get();
  // For n = 300 the base is 256 and i is 44, which is bit 4 of byte 5.
  const uint32_t i = n - base;
  lastSet_->bits[i / 8] |= static_cast<uint8_t>(1u << (i % 8));
}

void GSparseBitSet::Reset(uint32_t n) {
  auto* block = const_cast<Block*>(Find(n));
  if (block == nullptr) return;
  const uint32_t i = n - block->base;
  // A block left without members stays linked, so lastSet_ remains valid.
  block->bits[i / 8] &= static_cast<uint8_t>(~(1u << (i % 8)));
}

int GSparseBitSet::Test(uint32_t n) const {
  const Block* block = Find(n);
  if (block == nullptr) return 0;
  const uint32_t i = n - block->base;
  return (block->bits[i / 8] >> (i % 8)) & 1;
}

void GSparseBitSet::Clear() {
  lastSet_ = nullptr;
  // One block at a time, so that a long list never recurses through its links.
  while (head_ != nullptr) head_ = std::move(head_->next);
}

int GSparseBitSet::ForEach(Callback callback, void* user) const {
  int result = 0;
  for (const Block* b = head_.get(); b != nullptr; b = b->next.get()) {
    for (uint32_t i = 0; i < kBlockBits; ++i) {
      if ((b->bits[i / 8] >> (i % 8)) & 1) result = callback(b->base + i, user);
    }
  }
  return result;
}
