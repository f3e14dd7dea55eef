#pragma once
// GKeyedPool: an ordered table from a 32-bit unsigned id to a persistent object, with a policy that
// decides what happens when restored entries meet existing ones and which entries a purge removes, and
// with save and restore through an object stream or a data file. The TrueType font pool and the job's
// font database keep their entries in one.
//
// The table owns neither its values nor anything else: the operations say who deletes what. Destroying
// the table forgets its entries and deletes nothing.
#include <cstdint>
#include <map>
#include <vector>

class GObject;
class GValueOutStream;
class GValueInStream;
class GValueFile;

class GKeyedPool {
 public:
  // The operations with which the policy is asked.
  enum Operation : int {
    kPurgeTest = 1,  // (none, value): 1 when the value is unused and may be removed and deleted
    kInserted = 3,   // (restored value, none): a restored value went in under a new key
    kReplace = 5,    // (restored value, existing value): 1 to replace the existing value
    kEqual = 6,      // (value, other value): equality
  };
  using Policy = uint32_t (*)(GObject* value, GObject* other, int operation);
  // Phase 0 counts (1 = the value will be written), phase 1 comes just before the value is written
  // (1 = write it), phase 2 just after.
  using Filter = uint32_t (*)(GObject* value, int phase, void* user);

  // Restored values must be of the kind (any class for 0); a restored nil value is skipped.
  explicit GKeyedPool(Policy policy = nullptr, uint16_t kind = 0) : policy_(policy), kind_(kind) {}
  GKeyedPool(const GKeyedPool&) = delete;
  GKeyedPool& operator=(const GKeyedPool&) = delete;

  // True when inserted; false when the key is present (nothing changes).
  bool Add(uint32_t key, GObject* value);
  // The value, which the caller now owns, or none.
  GObject* Remove(uint32_t key);
  GObject* Find(uint32_t key) const;
  bool Contains(uint32_t key) const { return table_.count(key) != 0; }
  uint32_t Count() const { return static_cast<uint32_t>(table_.size()); }
  // The keys in ascending order.
  std::vector<uint32_t> GetKeys() const;
  // Calls fn (key, value) in ascending key order.
  template <typename Fn>
  void ForEach(Fn fn) const {
    for (const auto& [key, value] : table_) fn(key, value);
  }

  // The count of entries the filter accepts (all without a filter), then each accepted key and value in
  // ascending key order. False when the stream or the file failed.
  bool SaveToStream(GValueOutStream& s, Filter filter, void* user) const;
  bool SaveToFile(GValueFile& f, Filter filter, void* user) const;
  // Reads the entries back, merging them by the policy. Entries read before a failure stay; false when
  // the input failed.
  bool RestoreFromStream(GValueInStream& s);
  bool RestoreFromFile(GValueFile& f);
  // Removes and deletes every value that the policy's purge test answers with 1 (nothing without one).
  void Purge();

 private:
  bool Save(GValueOutStream& s, Filter filter, void* user) const;
  bool Restore(GValueInStream& s);

  Policy policy_;
  uint16_t kind_;
  std::map<uint32_t, GObject*> table_;
};
