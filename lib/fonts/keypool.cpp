/*
 * Moves entries between an ordered map and a stream. Save writes a count and then pairs of key and
 * object; Restore reads the same layout and merges each pair by asking the policy. The stream and
 * file entry points only choose the stream, and the file ones also need the file itself to be good
 * afterwards. Purge gathers its keys first and then goes through Remove, because erasing an entry
 * during the walk would invalidate the iterator that stands on it.
 */
#include "fonts/keypool.h"

#include "core/object.h"
#include "core/objstream.h"
#include "core/vstream.h"

bool GKeyedPool::Add(uint32_t key, GObject* value) { return table_.emplace(key, value).second; }

GObject* GKeyedPool::Remove(uint32_t key) {
  auto it = table_.find(key);
  if (it == table_.end()) return nullptr;
  GObject* value = it->second;
  table_.erase(it);
  return value;
}

GObject* GKeyedPool::Find(uint32_t key) const {
  auto it = table_.find(key);
  return it == table_.end() ? nullptr : it->second;
}

std::vector<uint32_t> GKeyedPool::GetKeys() const {
  std::vector<uint32_t> keys;
  keys.reserve(table_.size());
  for (const auto& entry : table_) keys.push_back(entry.first);
  return keys;
}

bool GKeyedPool::Save(GValueOutStream& s, Filter filter, void* user) const {
  uint32_t count = 0;
  for (const auto& [key, value] : table_) {
    if (filter == nullptr || filter(value, 0, user) == 1) ++count;
  }
  s.PutULong(count);
  if (count == 0 || !s.IsGood()) return s.IsGood();
  // Exactly the counted entries are written, so that the count always matches what follows.
  uint32_t written = 0;
  for (const auto& [key, value] : table_) {
    // A filter is asked twice per entry, so its two answers may differ. Surplus entries in phase 1
    // are cut off here; too few leave written below count and make the result false.
    if (written == count) break;
    if (filter != nullptr && filter(value, 1, user) != 1) continue;
    s.PutULong(key);
    WriteObject(s, value);
    ++written;
    if (filter != nullptr) filter(value, 2, user);
    if (!s.IsGood()) return false;
  }
  return written == count && s.IsGood();
}

bool GKeyedPool::SaveToStream(GValueOutStream& s, Filter filter, void* user) const { return Save(s, filter, user); }

bool GKeyedPool::SaveToFile(GValueFile& f, Filter filter, void* user) const {
  return Save(f.Out(), filter, user) && f.IsGood();
}

bool GKeyedPool::Restore(GValueInStream& s) {
  uint32_t count = 0;
  // Each entry takes at least its key and a nil object.
  if (!s.GetULong(count) || !s.CheckCount(count, 6)) return false;
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t key = 0;
    if (!s.GetULong(key)) return false;
    GCountedPtr read = kind_ != 0 ? ReadObjectOfKind(s, kind_) : ReadObject(s);
    if (!s.IsGood()) return false;
    GObject* value = read.Detach();
    if (value == nullptr) continue;
    if (value->RefCount() != -1) {
      // Still held by someone else (a back reference): the table cannot own it.
      s.SetError("[POOL] Shared object in a pool entry");
      return false;
    }
    auto it = table_.find(key);
    if (it == table_.end()) {
      table_.emplace(key, value);
      if (policy_ != nullptr) policy_(value, nullptr, kInserted);
      continue;
    }
    // Without a policy the restored value wins. The loser is deleted either way, so a pointer got
    // from Find before a restore may be dead after it.
    const uint32_t answer = policy_ != nullptr ? policy_(value, it->second, kReplace) : 1;
    if (answer == 1) {
      delete it->second;
      it->second = value;
    } else {
      delete value;
    }
  }
  return s.IsGood();
}

bool GKeyedPool::RestoreFromStream(GValueInStream& s) { return Restore(s); }

bool GKeyedPool::RestoreFromFile(GValueFile& f) { return Restore(f.In()) && f.IsGood(); }

void GKeyedPool::Purge() {
  if (policy_ == nullptr) return;
  std::vector<uint32_t> doomed;
  for (const auto& [key, value] : table_) {
    if (policy_(nullptr, value, kPurgeTest) == 1) doomed.push_back(key);
  }
  for (uint32_t key : doomed) delete Remove(key);
}
