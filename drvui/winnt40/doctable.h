#pragma once
// GDocumentEventTable: which driver context each printer handle holds from DOCUMENTEVENT_CREATEDCPRE to
// DOCUMENTEVENT_DELETEDC: 16 buckets (the handle value modulo 16), each a singly linked list of
// {printer handle, context cookie}. It takes no lock: its owner does.
#include <array>
#include <cstdint>
#include <forward_list>

#include "winplat/types.h"

class GDocumentEventTable {
 public:
  static constexpr uint32_t kBuckets = 16;

  // Gives the handle the cookie, adding its entry when missing; answers the cookie it had (0: none).
  uint32_t Set(HANDLE printer, uint32_t cookie);
  // The handle's cookie; false when the handle has no entry.
  bool Find(HANDLE printer, uint32_t* cookie) const;
  // Removes the handle's entry; false when it had none.
  bool Remove(HANDLE printer, uint32_t* cookie);
  uint32_t Count() const { return count_; }

 private:
  struct Entry {
    HANDLE printer;
    uint32_t cookie;
  };
  static size_t BucketOf(HANDLE printer) { return reinterpret_cast<uintptr_t>(printer) % kBuckets; }

  std::array<std::forward_list<Entry>, kBuckets> buckets_;
  uint32_t count_ = 0;
};
