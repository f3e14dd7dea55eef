#pragma once
// The font records of the graphics library's jobs:
// - GFontMetricsCacheNT: the process-wide record of which owner (a printer device) keeps a font for which
//   (key, kind) of the engine's font realisations, so that the end of a realisation (DrvDestroyFont)
//   reaches every device that keeps a font for it;
// - GCountedPtrDictionaryNT: three tables of counted objects by 32-bit key, the second one the fonts;
// - GFontDictionaryNT: the job's font dictionary, whose fonts are stored under key + kind and recorded in
//   the cache for its owner;
// - GFontMetricsNT: the glyph source of the graphics library's font implementations (it maps nothing).
//
// Locks: the cache has one lock and each dictionary one of its own. The cache's lock may be held while a
// dictionary's is taken (the cache calls owners back under its lock), never the reverse: a dictionary
// calls the cache with its own lock released. A dictionary leaves the cache before it frees anything.
#include <array>
#include <cstdint>
#include <forward_list>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "core/lock.h"
#include "core/object.h"
#include "fonts/fontdict.h"
#include "fonts/fontimp.h"
#include "winplat/winddi.h"

class GFont;

class GFontMetricsCacheNT {
 public:
  static constexpr int kBucketCount = 64;
  static constexpr int kKindCount = GFontDictionary::kKindCount;

  // The lock is made through the OS services.
  GFontMetricsCacheNT();
  GFontMetricsCacheNT(const GFontMetricsCacheNT&) = delete;
  GFontMetricsCacheNT& operator=(const GFontMetricsCacheNT&) = delete;
  ~GFontMetricsCacheNT();

  // The process-wide cache: made by the first font dictionary, kept until the library shuts down.
  static GFontMetricsCacheNT& Instance();
  // Deletes the process-wide cache at the library's shut-down, when no font dictionary is left.
  static void DeleteInstance();
  // The cache when one was made, else none.
  static GFontMetricsCacheNT* Existing();

  void Mark(uint32_t key, int kind, MFontDictionaryOwner* owner);
  // Whether the key and the owner's record were there.
  bool Unmark(uint32_t key, int kind, MFontDictionaryOwner* owner);
  bool IsMarked(uint32_t key, int kind, MFontDictionaryOwner* owner);
  // Takes the key out and calls every owner back for each kind it marked; whether the key was there.
  bool RemoveKey(uint32_t key);
  // Every record of the owner goes; the keys stay.
  void RemoveOwner(MFontDictionaryOwner* owner);
  // (key, kind) of every kind that owner a marked and owner b did not.
  void CollectMissing(MFontDictionaryOwner* a, MFontDictionaryOwner* b, std::vector<std::pair<uint32_t, int>>& list);
  uint32_t GetKeyCount();

 private:
  struct OwnerRecord {
    MFontDictionaryOwner* owner = nullptr;
    std::array<uint32_t, kKindCount> kinds{};
  };
  struct KeyEntry {
    uint32_t key = 0;
    std::vector<OwnerRecord> owners;
  };
  static size_t BucketOf(uint32_t key) { return (key >> 3) % kBucketCount; }
  KeyEntry* FindKey(uint32_t key);
  static OwnerRecord* FindOwner(KeyEntry& entry, MFontDictionaryOwner* owner);

  GLockSlot lock_{winplat::LockId::kFontMetrics};
  std::array<std::forward_list<KeyEntry>, kBucketCount> buckets_;
  uint32_t keyCount_ = 0;
};

class GCountedPtrDictionaryNT : public GFontDictionary {
 public:
  static constexpr int kBucketCount = 64;
  enum Table : int { kFirstTable = 0, kFontTable = 1, kThirdTable = 2 };

  explicit GCountedPtrDictionaryNT(MFontDictionaryOwner* owner);
  GCountedPtrDictionaryNT(const GCountedPtrDictionaryNT&) = delete;
  GCountedPtrDictionaryNT& operator=(const GCountedPtrDictionaryNT&) = delete;
  ~GCountedPtrDictionaryNT() override;

  MFontDictionaryOwner* GetOwner() const { return owner_; }

  // ---- the first and the third table ----------------------------------------------------------------
  // Keeps the object under the key; an object already there is released.
  void Insert(Table table, uint32_t key, GObject* object);
  bool Remove(Table table, uint32_t key);
  GCountedPtr Take(Table table, uint32_t key);
  // A copy of the stored object; none when there is none.
  GCountedPtr FindCopy(Table table, uint32_t key);
  // The stored object itself.
  GCountedPtr Find(Table table, uint32_t key);
  bool Contains(Table table, uint32_t key);
  uint32_t GetCount(Table table);
  // Hands the objects of a table to another dictionary (same table, same keys); this table is emptied.
  void MoveTableTo(Table table, GCountedPtrDictionaryNT& other);
  // The third table, the first and the fonts to the other dictionary, then clear.
  void MoveAllTo(GCountedPtrDictionaryNT& other);

  // ---- the fonts: stored here under key + kind ------------------------------------------------------
  void InsertFont(uint32_t key, GFont* font, int kind) override;
  bool RemoveFont(uint32_t key, int kind) override;
  GCountedPtr TakeFont(uint32_t key, int kind) override;
  GCountedPtr FindFont(uint32_t key, int kind) override;
  bool ContainsFont(uint32_t key, int kind) override;
  void Clear() override;
  void MoveFontsTo(GFontDictionary& other) override;

  uint16_t GetNextDownloadNumber() const override { return downloadNumber_; }
  void AdvanceDownloadNumber() override { ++downloadNumber_; }
  void ResetDownloadNumber() override { downloadNumber_ = 1; }

 protected:
  // The dictionary's own table operations, under its lock only.
  void StoreFont(uint32_t storedKey, GFont* font);
  GCountedPtr TakeStored(Table table, uint32_t storedKey);
  void ClearTables();

 private:
  struct Entry {
    uint32_t key = 0;
    GCountedPtr object;
  };
  struct HashTable {
    std::array<std::forward_list<Entry>, kBucketCount> buckets;
    uint32_t count = 0;
  };
  static size_t BucketOf(uint32_t key) { return (key >> 3) % kBucketCount; }
  // Under the lock: the entry, or none.
  Entry* FindEntry(Table table, uint32_t key);
  void InsertLocked(Table table, uint32_t key, GCountedPtr object, GCountedPtr& replaced);
  // Releases a font's native font before the font goes.
  static void ForgetNativeFont(const GCountedPtr& object);

  MFontDictionaryOwner* owner_;
  GLockSlot lock_{winplat::LockId::kFontDictionary};
  std::array<HashTable, 3> tables_;
  uint16_t downloadNumber_ = 1;
};

class GFontDictionaryNT final : public GCountedPtrDictionaryNT {
 public:
  // The first dictionary of the process makes the font-metrics cache.
  explicit GFontDictionaryNT(MFontDictionaryOwner* owner);
  // Leaves the cache first, then frees the fonts.
  ~GFontDictionaryNT() override;

  void InsertFont(uint32_t key, GFont* font, int kind) override;
  bool RemoveFont(uint32_t key, int kind) override;
  GCountedPtr TakeFont(uint32_t key, int kind) override;
  // Only what the cache records for this owner is looked up.
  GCountedPtr FindFont(uint32_t key, int kind) override;
  bool ContainsFont(uint32_t key, int kind) override;
  void Clear() override;
  // The fonts that this owner has recorded and the other's has not move to the other dictionary; every
  // remaining font is released and this owner leaves the cache.
  void MoveFontsTo(GFontDictionary& other) override;

  // What the owner's callback uses: the font under key + kind goes without a word to the cache.
  bool RemoveUnrecorded(uint32_t key, int kind);

 private:
  GFontMetricsCacheNT& cache_;
};

// The glyph source of the graphics library's font implementations: maps nothing, measures nothing.
class GFontMetricsNT final : public GGlyphSource {
  DRV_PERSISTENT_CLASS(GFontMetricsNT, GGlyphSource, classid::kFontMetricsNT)

 public:
  GFontMetricsNT() = default;
  GFontMetricsNT(const GFontMetricsNT& other) : GGlyphSource(other) {}

  bool MapCodeRange(GNativeFont, uint16_t, uint16_t, std::span<uint16_t>) override { return false; }
  bool MapCode(GNativeFont, uint16_t, uint16_t&) override { return false; }
  bool GetUnderlineMetrics(GNativeFont, int16_t, int16_t&, int16_t&) override { return false; }
  bool GetStrikeoutMetrics(GNativeFont, int16_t, int16_t&, int16_t&) override { return false; }
};

// The key of a realisation's fonts in the font dictionaries and the cache: its iUniq x 32, so that key +
// kind names each font of it.
inline uint32_t FontRealisationKey(const FONTOBJ& font) {
  static_assert(GFontDictionary::kKindCount <= 32);
  return static_cast<uint32_t>(font.iUniq * 32u);
}

// What DrvDestroyFont does with the font-metrics cache for a realisation: every owner drops its fonts of
// the realisation's key.
void ForgetFontRealisation(FONTOBJ* font);
