/*
 * Each call walks only the bucket that the handle's value selects, and since Set replaces before
 * it adds, a handle never has two entries.
 */
#include "doctable.h"

uint32_t GDocumentEventTable::Set(HANDLE printer, uint32_t cookie) {
  auto& bucket = buckets_[BucketOf(printer)];
  for (Entry& entry : bucket) {
    if (entry.printer == printer) {
      const uint32_t old = entry.cookie;
      entry.cookie = cookie;
      return old;
    }
  }
  bucket.push_front(Entry{printer, cookie});
  ++count_;
  return 0;
}

bool GDocumentEventTable::Find(HANDLE printer, uint32_t* cookie) const {
  for (const Entry& entry : buckets_[BucketOf(printer)]) {
    if (entry.printer == printer) {
      if (cookie != nullptr) *cookie = entry.cookie;
      return true;
    }
  }
  return false;
}

bool GDocumentEventTable::Remove(HANDLE printer, uint32_t* cookie) {
  auto& bucket = buckets_[BucketOf(printer)];
  // A singly linked list can only erase behind a known node, so the before iterator trails one
  // step, starting ahead of the first entry.
  for (auto before = bucket.before_begin(), it = bucket.begin(); it != bucket.end(); before = it++) {
    if (it->printer == printer) {
      if (cookie != nullptr) *cookie = it->cookie;
      bucket.erase_after(before);
      --count_;
      return true;
    }
  }
  return false;
}
