/*
 * Converts paper sizes between four units with integer arithmetic, and persists a named custom
 * size and a pool of margin records. Conversions inside the size class go through GetSizeInUnit to
 * ConvertMediaSize, which looks up a ratio and applies it to width and height. Results are built
 * in locals and copied out last, so a failed conversion leaves its targets as they were. Store and
 * Restore of a class must agree on field order and version number.
 */
#include "core/custsize.h"

#include <limits>

#include "core/vstream.h"

namespace {

// A ratio applied as value * multiplier / divisor. Millimetres to hundredths of an inch use 50000
// / 12700, so 210 gives 826.77 and is rounded to 827.
struct UnitRule {
  uint32_t multiplier;
  uint32_t divisor;  // 1: exact
};

// Indexed [from][to]; the diagonal is never used.
constexpr UnitRule kRules[4][4] = {
    {{1, 1}, {12700, 50000}, {100, 1}, {12700, 50}},
    {{50000, 12700}, {1, 1}, {50000, 127}, {1000, 1}},
    {{1, 100}, {127, 50000}, {1, 1}, {127, 50}},
    {{50, 12700}, {1, 1000}, {50, 127}, {1, 1}},
};

// One value converted; false when the result passes 32 bits.
bool ConvertOne(const UnitRule& rule, uint32_t value, uint32_t& out) {
  // Widened before multiplying: with multipliers up to 50000 the product can need 48 bits. For 826
  // hundredths of an inch to millimetres, 826 * 12700 = 10490200; divided by 50000 that is 209,
  // remainder 40200, which rounds up to 210.
  const uint64_t product = uint64_t{value} * rule.multiplier;
  uint64_t quotient = product / rule.divisor;
  const uint64_t remainder = product % rule.divisor;
  // Half up: for an even divisor a remainder of exactly half rounds up, for an odd one it must be above.
  if (rule.divisor > 1 && remainder * 2 >= rule.divisor) ++quotient;
  // Tested after rounding, so that the added one is part of the range check.
  if (quotient > std::numeric_limits<uint32_t>::max()) return false;
  out = static_cast<uint32_t>(quotient);
  return true;
}

}  // namespace

bool ConvertMediaSize(int32_t from, int32_t to, uint32_t& width, uint32_t& height) {
  // Besides skipping needless work, this keeps both indexes inside the 4 by 4 table.
  if (from == to || from < 0 || from > 3 || to < 0 || to > 3) return true;
  const UnitRule& rule = kRules[from][to];
  uint32_t w = 0, h = 0;
  // Both values are converted before either is written, so a height that overflows cannot leave a
  // new width beside an old height.
  if (!ConvertOne(rule, width, w) || !ConvertOne(rule, height, h)) return false;
  width = w;
  height = h;
  return true;
}

// ---- GCustomMediaSize -----------------------------------------------------------------------------------

GCustomMediaSize::GCustomMediaSize(int16_t paper_code, const std::string& name, int32_t unit, uint32_t width,
                                   uint32_t height, const int32_t& id)
    : GAttribute(id), paper_code_(paper_code), name_(name), unit_(unit), width_(width), height_(height) {}

GCustomMediaSize::GCustomMediaSize(int16_t paper_code, const std::string& name, uint32_t x_resolution,
                                   uint32_t y_resolution, int32_t unit, uint32_t width_dots,
                                   uint32_t height_dots, const int32_t& id)
    : GAttribute(id), paper_code_(paper_code), name_(name) {
  // The zero tests here also prevent a division by zero.
  const uint64_t w = x_resolution != 0 ? uint64_t{width_dots} * 100 / x_resolution : 0;
  const uint64_t h = y_resolution != 0 ? uint64_t{height_dots} * 100 / y_resolution : 0;
  const bool fits = x_resolution != 0 && y_resolution != 0 && w <= std::numeric_limits<uint32_t>::max() &&
                    h <= std::numeric_limits<uint32_t>::max();
  if (fits) {
    width_ = static_cast<uint32_t>(w);
    height_ = static_cast<uint32_t>(h);
  }
  // unit_ still has its default, hundredths of an inch, which is the unit of the two values just
  // stored, so ConvertToUnit starts from the right one. 4960 dots at 600 per inch give 826 here
  // and 210 once converted to millimetres.
  if (!fits || !ConvertToUnit(unit)) {
    unit_ = unit;
    width_ = height_ = 0;
  }
}

bool GCustomMediaSize::GetSizeInUnit(int32_t unit, uint32_t& width, uint32_t& height) const {
  uint32_t w = width_, h = height_;
  if (unit != unit_ && !ConvertMediaSize(unit_, unit, w, h)) return false;
  width = w;
  height = h;
  return true;
}

// Rounding is permanent: 400 micrometres converted to millimetres become 0, and converting back
// does not recover them.
bool GCustomMediaSize::ConvertToUnit(int32_t unit) {
  uint32_t w, h;
  if (!GetSizeInUnit(unit, w, h)) return false;
  unit_ = unit;
  width_ = w;
  height_ = h;
  return true;
}

bool GCustomMediaSize::GetSizeInDots(uint32_t x_resolution, uint32_t y_resolution, uint32_t& width,
                                     uint32_t& height) const {
  uint32_t w, h;
  // Ten-thousandths of an inch serve as the intermediate unit, hence the division by 10000. 210 mm
  // becomes 82677, and 600 * 82677 / 10000 truncates to 4960 dots.
  if (!GetSizeInUnit(kUnitTenThousandthInch, w, h)) return false;
  const uint64_t wd = uint64_t{x_resolution} * w / 10000;
  const uint64_t hd = uint64_t{y_resolution} * h / 10000;
  if (wd > std::numeric_limits<uint32_t>::max() || hd > std::numeric_limits<uint32_t>::max()) return false;
  width = static_cast<uint32_t>(wd);
  height = static_cast<uint32_t>(hd);
  return true;
}

void GCustomMediaSize::Store(GValueOutStream& s) const {
  GAttribute::Store(s);
  s.PutULong(1);
  s.PutShort(paper_code_);
  s.PutNarrowString(name_);
  s.PutLong(unit_);
  s.PutULong(width_);
  s.PutULong(height_);
}

void GCustomMediaSize::Restore(GValueInStream& s) {
  GAttribute::Restore(s);
  if (!RestoreVersion(s, 1)) return;
  int16_t code;
  std::string name;
  int32_t unit;
  uint32_t w, h;
  // All fields are read before one is assigned, so input that ends early leaves the fields of this
  // class unchanged, although the base part has already been restored.
  if (!s.GetShort(code) || !s.GetNarrowString(name) || !s.GetLong(unit) || !s.GetULong(w) || !s.GetULong(h))
    return;
  paper_code_ = code;
  name_ = std::move(name);
  unit_ = unit;
  width_ = w;
  height_ = h;
}

bool GCustomMediaSize::Equals(const GObject* other) const {
  if (other == this) return true;
  if (other == nullptr || other->TypeId() != TypeId() || other->GetId() != GetId()) return false;
  const auto* o = dynamic_cast<const GCustomMediaSize*>(other);
  if (o == nullptr || o->paper_code_ != paper_code_ || o->name_ != name_) return false;
  // In the same unit the numbers are compared exactly. Otherwise both sizes are rounded to
  // micrometres first, so 210 mm equals 210000 micrometres, and 1 ten-thousandth of an inch (2.54)
  // equals 3 micrometres.
  if (o->unit_ == unit_) return o->width_ == width_ && o->height_ == height_;
  uint32_t w1, h1, w2, h2;
  // Sizes that cannot be compared in micrometres are not equal.
  if (!GetSizeInUnit(kUnitMicrometre, w1, h1) || !o->GetSizeInUnit(kUnitMicrometre, w2, h2)) return false;
  return w1 == w2 && h1 == h2;
}

// ---- GMarginPool ----------------------------------------------------------------------------------------

int32_t GMarginPool::Add(const GMarginRecord* record) {
  // The limit keeps the returned index within int32_t, so that -1 stays distinct. Appending may
  // move the records, so a pointer from GetAt must not be kept across a call.
  if (record == nullptr || records_.size() >= 0x7FFFFFFF) return -1;
  records_.push_back(*record);
  return static_cast<int32_t>(records_.size() - 1);
}

void GMarginPool::Store(GValueOutStream& s) const {
  GObject::Store(s);
  s.PutULong(1);
  s.PutULong(static_cast<uint32_t>(records_.size()));
  for (const GMarginRecord& r : records_)
    for (const GMarginRecord::Set& set : r.rotation) {
      s.PutULong(set.left);
      s.PutULong(set.top);
      s.PutULong(set.right);
      s.PutULong(set.bottom);
    }
}

void GMarginPool::Restore(GValueInStream& s) {
  // Cleared first, so that each early return below leaves the pool empty.
  records_.clear();
  GObject::Restore(s);
  if (!RestoreVersion(s, 1)) return;
  uint32_t count;
  // The stored count is believed only as far as the input can hold that many records.
  if (!s.GetULong(count) || !s.CheckCount(uint64_t{count} * 16, 4)) return;
  // Allocated after the count check, which counts 16 values of 4 bytes per record; the count is
  // widened there so that the multiplication cannot wrap.
  std::vector<GMarginRecord> records(count);
  for (GMarginRecord& r : records)
    for (GMarginRecord::Set& set : r.rotation)
      if (!s.GetULong(set.left) || !s.GetULong(set.top) || !s.GetULong(set.right) || !s.GetULong(set.bottom))
        return;  // a truncated pool restores empty
  records_ = std::move(records);
}
