/*
 * Builds, copies, stores and compares an ordered list of colours, and answers whether they are all
 * gray. The table holds copies of the colours it is given, so the caller keeps its own. Assignment
 * and Restore both empty the table through Reset before filling it again, and the two copying
 * operations share AppendCopies.
 */
#include "graphics/palette.h"

#include <algorithm>

#include "core/objstream.h"
#include "core/vstream.h"

namespace {
constexpr uint32_t kPaletteVersion = 1;
// The fewest bytes one stored colour takes in any encoding (its framing alone).
constexpr size_t kMinEntryBytes = 5;
}  // namespace

GPaletteTable::GPaletteTable() {
  entries_.reserve(kInitialCapacity);
  entries_.emplace_back(new GRGBColor(255, 255, 255, 255));
  entries_.emplace_back(new GRGBColor(0, 0, 0, 255));
}

GPaletteTable::GPaletteTable(std::span<const GColor* const> colors) {
  entries_.reserve(std::max<size_t>(kInitialCapacity, colors.size()));
  // Null colours are skipped and later ones move up: from {a, null, b}, b lands at index 1, not 2.
  for (const GColor* c : colors)
    if (c != nullptr) entries_.emplace_back(c->Copy());
}

GPaletteTable::GPaletteTable(const GPaletteTable& other) : GObject() { AppendCopies(other.entries_); }

GPaletteTable& GPaletteTable::operator=(const GPaletteTable& other) {
  // Without this test, assigning a table to itself would clear the very entries about to be
  // copied.
  if (this != &other) {
    Reset();
    AppendCopies(other.entries_);
  }
  return *this;
}

GPaletteTable::~GPaletteTable() = default;

void GPaletteTable::Reset() {
  entries_.clear();
  // clear() alone keeps the old capacity; this asks for it back before the usual room is reserved.
  entries_.shrink_to_fit();
  entries_.reserve(kInitialCapacity);
}

void GPaletteTable::AppendCopies(const std::vector<GCountedPtr>& from) {
  // Reserves once for the whole batch: 100 entries into an empty table reserve 100, while 10 still
  // reserve 64.
  entries_.reserve(std::max<size_t>(kInitialCapacity, entries_.size() + from.size()));
  for (const GCountedPtr& e : from) entries_.emplace_back(e->Copy());
}

uint32_t GPaletteTable::StoreSize() const {
  GSizeScope scope;
  uint32_t size = GObject::StoreSize() + 8;
  for (const GCountedPtr& e : entries_) size += NestedStoreSize(e.Get());
  return size;
}

void GPaletteTable::Store(GValueOutStream& s) const {
  GObject::Store(s);
  s.PutULong(kPaletteVersion);
  s.PutUInt(GetCount());
  for (const GCountedPtr& e : entries_) WriteObject(s, e.Get());
}

void GPaletteTable::Restore(GValueInStream& s) {
  GObject::Restore(s);
  if (!RestoreVersion(s, kPaletteVersion)) return;
  // Comes after the version check, so a refused version keeps the old entries; any later failure
  // leaves only those read so far.
  Reset();
  uint32_t count;
  // The count is checked against the smallest possible entry before the loop relies on it.
  if (!s.GetUInt(count) || !s.CheckCount(count, kMinEntryBytes)) return;
  for (uint32_t i = 0; i < count; ++i) {
    GCountedPtr entry = ReadObjectAs<GColor>(s);
    if (!entry) {
      // Set only while the stream is good, so an error already reported by the read is not
      // replaced.
      if (s.IsGood()) s.SetError("[TYPE] Palette entry missing");
      return;
    }
    entries_.push_back(std::move(entry));
  }
}

bool GPaletteTable::Equals(const GObject* other) const {
  if (other == this) return true;
  if (other == nullptr || other->TypeId() != TypeId() || !GObject::Equals(other)) return false;
  const auto* o = dynamic_cast<const GPaletteTable*>(other);
  if (o == nullptr || o->entries_.size() != entries_.size()) return false;
  for (size_t i = 0; i < entries_.size(); ++i)
    if (entries_[i]->Differs(o->entries_[i].Get())) return false;
  return true;
}

GColor* GPaletteTable::At(uint32_t index) const {
  if (index >= entries_.size()) return nullptr;
  return dynamic_cast<GColor*>(entries_[index].Get());
}

int GPaletteTable::IsGray() const {
  for (const GCountedPtr& e : entries_) {
    const GRGBColor rgb = dynamic_cast<const GColor*>(e.Get())->AsRGBColor();
    if (rgb.GetRed() != rgb.GetGreen() || rgb.GetGreen() != rgb.GetBlue()) return 0;
  }
  return 1;
}
