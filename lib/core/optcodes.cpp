/*
 * Streams a code list as its base part, a version, the source code, the value, a count and then
 * the codes, and reads them back in that order. Three codes take 12 + 2 * 3 = 18 bytes after the
 * base part, which StoreSize must keep matching.
 */
#include "core/optcodes.h"

#include "core/vstream.h"

void GOptCodeList::Store(GValueOutStream& s) const {
  GAttribute::Store(s);
  s.PutULong(kVersion);
  s.PutShort(source_code_);
  s.PutShort(value_);
  s.PutULong(static_cast<uint32_t>(codes_.size()));
  for (int16_t code : codes_) s.PutShort(code);
}

void GOptCodeList::Restore(GValueInStream& s) {
  GAttribute::Restore(s);
  uint32_t version;
  int16_t source, value;
  // Source code and value follow the version whatever it is.
  if (!s.GetULong(version) || !s.GetShort(source) || !s.GetShort(value)) return;
  source_code_ = source;
  value_ = value;
  if (version > kVersion) return;  // a later layout: the codes stay as they were
  codes_.clear();
  uint32_t n;
  // The count is checked before reserve, so a count that CheckCount refuses never sizes an
  // allocation; the list is then left empty.
  if (!s.GetULong(n) || !s.CheckCount(n, 2)) return;
  codes_.reserve(n);
  for (uint32_t i = 0; i < n; ++i) {
    int16_t code;
    if (!s.GetShort(code)) return;
    codes_.push_back(code);
  }
}

bool GOptCodeList::Equals(const GObject* other) const {
  if (other == this) return true;
  if (other == nullptr || other->TypeId() != TypeId() || other->GetId() != GetId()) return false;
  const auto* o = dynamic_cast<const GOptCodeList*>(other);
  return o != nullptr && o->source_code_ == source_code_ && o->codes_ == codes_;
}

int16_t GOptCodeList::GetAt(int16_t index) const {
  if (index < 0 || static_cast<size_t>(index) >= codes_.size()) return -1;
  return codes_[static_cast<size_t>(index)];
}
