#pragma once
// Lists that the user makes and the printer's data keeps (the Quick Set pool, the watermark list of the
// shared data): a list whose bytes are damaged, or whose chunks stand without their count, costs only the
// entries the damage lies in. The entries that still read are kept, and the
// damaged bytes are kept beside the store (<store>.damaged.<n>) before anything is written over them.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/object.h"
#include "runtime/osfactry.h"

class GPrinterEnvironment;

namespace liststore {

// The printer's shared store of Quick Sets.
inline constexpr char16_t kQuickSetPool[] = u"QuicksetPool";

// Whether a child of a stored pool is a Quick Set: a composite of id 0.
bool IsQuickSetEntry(GObject* entry);

// Whether a store is there (its count says so) and its bytes cannot be read (a chunk missing or of
// another kind): it is neither missing nor bytes that can be kept aside, and nothing may be written over
// it.
bool IsStoreUnreadable(GDriverContextBase* context, const std::u16string& store);

// The Quick Set pool of a store: the pool as stored when it reads whole, else the sets that still read
// (`damage` says what was left out); none when nothing is stored or the store cannot be read.
GCountedPtr LoadQuickSetPool(GDriverContextBase* context, const std::u16string& store, GOSFactory::ListDamage* damage);

// What MendQuickSetPool found and did.
struct Mended {
  bool unreadable = false;  // the pool is stored and cannot be read: left as it is
  bool damaged = false;  // the stored pool did not read whole
  bool uncounted = false;  // its chunks stood without their count
  uint32_t chunksLost = 0;  // chunks of it that were missing or damaged
  uint32_t lost = 0;     // stretches of damaged bytes, each cost one set at least
  uint32_t listed = 0;   // sets the pool's own count says it held (0: that count did not read)
  uint32_t kept = 0;     // sets that read and are kept
  std::u16string keptAs; // where the damaged bytes are kept; empty when they could not be
  std::vector<std::u16string> letGo;  // older copies deleted as this one was kept, oldest first
  bool written = false;  // the sets that read were written back whole
  DWORD cause = 0;       // why the pool could not be read, its damaged bytes kept or the pool written back
};

// A stored pool that does not read whole (damaged bytes, or chunks that stand without their count) is
// mended, in one transaction: its bytes are kept beside it first, then the sets that still read are
// written back as the pool, so that the next reader finds it whole. Nothing is written over bytes that
// could not be kept, nor over a pool that cannot be read.
Mended MendQuickSetPool(GDriverContextBase* context, const std::u16string& store = kQuickSetPool);

// What MendWatermarkList found and did.
struct MendedWatermarks {
  bool unreadable = false;  // the list is stored and cannot be read: nothing is written over it
  bool damaged = false;     // the stored list did not read whole
  bool uncounted = false;   // its chunks stood without their count
  uint32_t chunksLost = 0;  // chunks of it that were missing or damaged
  uint32_t kept = 0;        // the user's own watermarks that still read, kept in the list made anew
  std::u16string keptAs;    // where the damaged bytes are kept; empty when they could not be
  std::vector<std::u16string> letGo;  // older copies deleted as this one was kept, oldest first
  bool written = false;     // the store as the mend left it was written
  DWORD cause = 0;          // why the list could not be read, its bytes kept or the store written
  GCountedPtr store;        // the shared data as the mend left it (made anew), written or not
};

// The printer's shared data (the store that holds the watermark list) as a reader that finds it missing
// or not reading whole makes it, from `made` (the store as the printer's set-up makes it, with the
// built-in watermarks), in one transaction: a store that is missing is written as made; one whose bytes do
// not read whole (or whose chunks stand without their count) has its bytes kept beside it first, then
// the user's own watermarks that still read whole in them, and whose every field is one a watermark can
// have, are added to the list made and the store is written; nothing is written over bytes that could
// not be kept, nor over a store that cannot be read. A store that reads whole is left as it is (and is
// not answered: the caller reads it).
MendedWatermarks MendWatermarkList(GPrinterEnvironment* environment, GCountedPtr made);

// Whether an object is a record of the watermark list: a composite 380 with a name.
bool IsWatermarkRecord(GObject* record);

// The watermark records that still read whole in a store's damaged bytes, in their order.
std::vector<GCountedPtr> WatermarksIn(std::span<const uint8_t> bytes);

}  // namespace liststore
