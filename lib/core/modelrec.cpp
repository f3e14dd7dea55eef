/*
 * Writes, reads back and compares small typed records on value streams. A Store lets its base
 * class write first, then puts a version word of 1 and any fields of its own; the matching Restore
 * reads the same order, so both must change together with StoreSize. Field values are read into
 * locals and committed once the reads succeed, so a short stream does not leave a field half read.
 * Equality combines type, object id and content, and GConfiguration relies on it to turn away
 * duplicate children.
 */
#include "core/modelrec.h"

#include <algorithm>
#include <cstring>

#include "core/attrib.h"
#include "core/vstream.h"

// ---- GBinaryData ----------------------------------------------------------------------------------------

GBinaryData::GBinaryData(uint8_t* data, uint32_t size, int32_t owner, const int32_t& id) : GObject(id) {
  Set(data, size, owner);
}

GBinaryData::GBinaryData(const GBinaryData& other) : GObject() {
  // An empty source leaves the member defaults, so the copy then has owner flag 0 whatever the
  // source's flag was.
  if (other.size_ != 0 && other.data_ != nullptr) {
    owned_ = std::make_unique<uint8_t[]>(other.size_);
    std::memcpy(owned_.get(), other.data_, other.size_);
    data_ = owned_.get();
    size_ = other.size_;
    // The copy owns its block even when the source only borrowed its bytes.
    owner_ = 1;
  }
}

GBinaryData::~GBinaryData() = default;

// Clear runs first and frees an owned block, so data must not point into the block this record
// already owns.
void GBinaryData::Set(uint8_t* data, uint32_t size, int32_t owner) {
  Clear();
  data_ = data;
  // Null data forces the size to 0, which keeps Store and Equals from reading through a null
  // pointer.
  size_ = data != nullptr ? size : 0;
  owner_ = owner;
  // With owner 0, owned_ stays empty after Clear, and the supplier must keep the bytes alive as
  // long as the record uses them.
  if (owner != 0) owned_.reset(data);
}

uint8_t* GBinaryData::Detach() {
  uint8_t* data = data_;
  // release gives up the block without freeing it; a reset here would delete the bytes about to be
  // returned. Borrowed bytes have an empty owned_, so their pointer is simply handed back.
  if (owned_ != nullptr) owned_.release();
  data_ = nullptr;
  size_ = 0;
  owner_ = 0;
  return data;
}

void GBinaryData::Clear() {
  owned_.reset();
  data_ = nullptr;
  size_ = 0;
  owner_ = 0;
}

// Version, size and owner flag take 4 bytes each, the 12 in StoreSize. A block of 3 bytes thus
// adds 15 to the base part.
void GBinaryData::Store(GValueOutStream& s) const {
  GObject::Store(s);
  s.PutULong(1);
  s.PutULong(size_);
  s.PutInt(owner_);
  for (uint32_t i = 0; i < size_; ++i) s.PutChar(static_cast<char>(data_[i]));
}

void GBinaryData::Restore(GValueInStream& s) {
  GObject::Restore(s);
  if (!RestoreVersion(s, 1)) return;
  // Clearing comes after the version check: another version keeps the old bytes, while a stream
  // that fails later leaves the record without bytes.
  Clear();
  uint32_t size;
  int32_t owner;
  if (!s.GetULong(size) || !s.GetInt(owner)) return;
  // The flag is kept as stored, but it does not decide who frees restored bytes: those go into
  // owned_ even when it is 0.
  owner_ = owner;
  // The size comes from the stream, so it is checked before anything is allocated for it.
  if (size == 0 || !s.CheckCount(size, 1)) return;
  auto bytes = std::make_unique<uint8_t[]>(size);
  for (uint32_t i = 0; i < size; ++i) {
    char c;
    if (!s.GetChar(c)) return;
    bytes[i] = static_cast<uint8_t>(c);
  }
  // Reached only when every byte was read; an early return above frees the partial buffer with the
  // local.
  owned_ = std::move(bytes);
  data_ = owned_.get();
  size_ = size;
}

// The id takes part, so a copy made by the copy constructor, with id 0, equals its source only if
// that id is 0 too. The owner flag is not compared.
bool GBinaryData::Equals(const GObject* other) const {
  if (other == this) return true;
  if (other == nullptr || other->TypeId() != TypeId() || other->GetId() != GetId()) return false;
  const auto* o = dynamic_cast<const GBinaryData*>(other);
  if (o == nullptr || o->size_ != size_) return false;
  // Sizes are equal by now. Size 0 is settled before memcmp, because either pointer may then be
  // null.
  return o->data_ == data_ || size_ == 0 || std::memcmp(o->data_, data_, size_) == 0;
}

// ---- GSelectionString -----------------------------------------------------------------------------------

void GSelectionString::Store(GValueOutStream& s) const {
  GObject::Store(s);
  s.PutULong(1);
  s.PutNarrowString(text_);
  s.PutShort(value_);
}

void GSelectionString::Restore(GValueInStream& s) {
  GObject::Restore(s);
  if (!RestoreVersion(s, 1)) return;
  std::string text;
  int16_t value;
  // Both fields are read before either is assigned, so a failure keeps the old pair together.
  if (!s.GetNarrowString(text) || !s.GetShort(value)) return;
  text_ = std::move(text);
  value_ = value;
}

bool GSelectionString::Equals(const GObject* other) const {
  if (other == this) return true;
  if (other == nullptr || other->TypeId() != TypeId() || other->GetId() != GetId()) return false;
  const auto* o = dynamic_cast<const GSelectionString*>(other);
  return o != nullptr && o->value_ == value_ && o->text_ == text_;
}

// ---- GPMDVersionInfo ------------------------------------------------------------------------------------

uint32_t GPMDVersionInfo::StoreSize() const {
  // The 26 is made of the version word (4), two version numbers (8), the kind (2), two further
  // numbers (8) and the count of texts (4).
  uint32_t size = GObject::StoreSize() + 26;
  for (const std::string& t : texts_) size += NarrowStringSize(t.size());
  return size;
}

void GPMDVersionInfo::Store(GValueOutStream& s) const {
  GObject::Store(s);
  s.PutULong(1);
  // The second version goes out before the first. Restore reads them in this order, and changing
  // only one side would swap them without any error.
  s.PutULong(second_version_);
  s.PutULong(first_version_);
  s.PutUShort(kind_);
  s.PutULong(first_number_);
  s.PutULong(second_number_);
  s.PutUInt(static_cast<uint32_t>(texts_.size()));
  for (const std::string& t : texts_) s.PutNarrowString(t);
}

void GPMDVersionInfo::Restore(GValueInStream& s) {
  GObject::Restore(s);
  if (!RestoreVersion(s, 1)) return;
  uint32_t second, first, n1, n2, count;
  uint16_t kind;
  if (!s.GetULong(second) || !s.GetULong(first) || !s.GetUShort(kind) || !s.GetULong(n1) || !s.GetULong(n2))
    return;
  second_version_ = second;
  first_version_ = first;
  kind_ = kind;
  first_number_ = n1;
  second_number_ = n2;
  // The numbers above are already committed here. A failure from now on leaves the new numbers
  // with only those texts that were read before it.
  texts_.clear();
  // Each stored text takes at least its 4-byte count.
  if (!s.GetUInt(count) || !s.CheckCount(count, 4)) return;
  for (uint32_t i = 0; i < count; ++i) {
    std::string t;
    if (!s.GetNarrowString(t)) return;
    texts_.push_back(std::move(t));
  }
}

// Texts are compared as a sequence, so the same texts in another order make the records unequal.
bool GPMDVersionInfo::Equals(const GObject* other) const {
  if (other == this) return true;
  if (other == nullptr || other->TypeId() != TypeId() || other->GetId() != GetId()) return false;
  const auto* o = dynamic_cast<const GPMDVersionInfo*>(other);
  return o != nullptr && o->first_version_ == first_version_ && o->second_version_ == second_version_ &&
         o->kind_ == kind_ && o->first_number_ == first_number_ && o->second_number_ == second_number_ &&
         o->texts_ == texts_;
}

// The low half is the minor number: 0x00040002 becomes 0x00040003 and 2 is returned. At 0xFFFF the
// value stays, since a carry would spill into the major half.
uint16_t GPMDVersionInfo::IncrementMinor(uint32_t& version) {
  const auto minor = static_cast<uint16_t>(version & 0xFFFF);
  if (minor != 0xFFFF) version = (version & 0xFFFF0000u) | static_cast<uint32_t>(minor + 1);
  return minor;
}

// The shift leaves the low half 0: 0x00040002 becomes 0x00050000 and 4 is returned. At 0xFFFF
// nothing changes, so the minor number is kept as well.
uint16_t GPMDVersionInfo::IncrementMajor(uint32_t& version) {
  const auto major = static_cast<uint16_t>(version >> 16);
  if (major != 0xFFFF) version = static_cast<uint32_t>(major + 1) << 16;
  return major;
}

int32_t GPMDVersionInfo::IndexOfText(const std::string& text) const {
  auto it = std::find(texts_.begin(), texts_.end(), text);
  return it == texts_.end() ? -1 : static_cast<int32_t>(it - texts_.begin());
}

uint32_t GPMDVersionInfo::CountText(const std::string& text) const {
  return static_cast<uint32_t>(std::count(texts_.begin(), texts_.end(), text));
}

// Only the first equal text goes; the later ones move up by one index, which invalidates indexes
// taken earlier.
int GPMDVersionInfo::RemoveText(const std::string& text) {
  auto it = std::find(texts_.begin(), texts_.end(), text);
  if (it == texts_.end()) return 0;
  texts_.erase(it);
  return 1;
}

uint32_t GPMDVersionInfo::RemoveAllText(const std::string& text) {
  const uint32_t n = CountText(text);
  texts_.erase(std::remove(texts_.begin(), texts_.end(), text), texts_.end());
  return n;
}

// ---- GCapabilities --------------------------------------------------------------------------------------

GCapabilities::GCapabilities(const int32_t& id, uint32_t length)
    : GObject(id), bits_(std::min(length, kMaxBits), false) {}

// Set may grow the vector past the requested length: length 4 with bit 10 gives a length of 11.
GCapabilities::GCapabilities(const int32_t& id, uint32_t length, uint32_t bit) : GCapabilities(id, length) {
  Set(bit);
}

GCapabilities::GCapabilities(const int32_t& id, uint32_t length, std::initializer_list<uint32_t> bits)
    : GCapabilities(id, length) {
  Set(bits);
}

void GCapabilities::Set(uint32_t bit) {
  // This bound also keeps bit + 1 below from wrapping to 0 for the largest 32-bit value.
  if (bit >= kMaxBits) return;
  if (bit >= bits_.size()) bits_.resize(bit + 1, false);
  bits_[bit] = true;
}

void GCapabilities::Set(std::initializer_list<uint32_t> bits) {
  for (uint32_t b : bits) Set(b);
}

// Clearing never shortens the vector, so the length that Store writes stays the same.
void GCapabilities::Clear(uint32_t bit) {
  if (bit < bits_.size()) bits_[bit] = false;
}

void GCapabilities::Clear(std::initializer_list<uint32_t> bits) {
  for (uint32_t b : bits) Clear(b);
}

uint32_t GCapabilities::CountSet() const {
  return static_cast<uint32_t>(std::count(bits_.begin(), bits_.end(), true));
}

// An empty list answers true here, but false in AnySet.
bool GCapabilities::AllSet(std::initializer_list<uint32_t> bits) const {
  return std::all_of(bits.begin(), bits.end(), [&](uint32_t b) { return IsSupported(b); });
}
bool GCapabilities::AnySet(std::initializer_list<uint32_t> bits) const {
  return std::any_of(bits.begin(), bits.end(), [&](uint32_t b) { return IsSupported(b); });
}
// Looks at positions only, so a cleared bit counts as inside. With length 10, bit 9 is inside and
// bit 10 is not.
bool GCapabilities::AllInside(std::initializer_list<uint32_t> bits) const {
  return std::all_of(bits.begin(), bits.end(), [&](uint32_t b) { return b < bits_.size(); });
}

// Bits are packed lowest first: a length of 10 with bits 0 and 9 set is written as the bytes 0x01
// and 0x02. Positions 10 to 15 fall outside the vector, where IsSupported answers false, so the
// padding is 0.
void GCapabilities::Store(GValueOutStream& s) const {
  GObject::Store(s);
  s.PutULong(1);
  s.PutUInt(GetLength());
  for (uint32_t byte = 0; byte < ByteCount(); ++byte) {
    uint8_t v = 0;
    for (uint32_t bit = 0; bit < 8; ++bit)
      if (IsSupported(byte * 8 + bit)) v = static_cast<uint8_t>(v | (1u << bit));
    s.PutUChar(v);
  }
}

void GCapabilities::Restore(GValueInStream& s) {
  GObject::Restore(s);
  if (!RestoreVersion(s, 1)) return;
  uint32_t length;
  if (!s.GetUInt(length) || length == 0) return;  // a stored length of 0 keeps the bits
  // The sum is taken in 64 bits because a length of 0xFFFFFFFF plus 7 would wrap to 6 in 32 bits
  // and give 0 bytes. A length of 10 gives 2.
  const uint32_t bytes = static_cast<uint32_t>((uint64_t{length} + 7) / 8);
  if (!s.CheckCount(bytes, 1)) return;
  std::vector<bool> bits(length, false);
  for (uint32_t byte = 0; byte < bytes; ++byte) {
    uint8_t v;
    if (!s.GetUChar(v)) return;
    // The second bound skips padding in the last byte; with length 10 the second byte supplies
    // bits 8 and 9 only.
    for (uint32_t bit = 0; bit < 8 && byte * 8 + bit < length; ++bit) bits[byte * 8 + bit] = (v >> bit) & 1;
  }
  bits_ = std::move(bits);
}

// The length counts too: vectors of 8 and 9 bits differ even when the same bits are set.
bool GCapabilities::Equals(const GObject* other) const {
  if (other == this) return true;
  if (other == nullptr || other->TypeId() != TypeId() || other->GetId() != GetId()) return false;
  const auto* o = dynamic_cast<const GCapabilities*>(other);
  return o != nullptr && o->bits_ == bits_;
}

// ---- GConfiguration -------------------------------------------------------------------------------------

void GConfiguration::Store(GValueOutStream& s) const {
  // The children go out with the base part, and this class's version word follows them; that word
  // is the extra 4 in StoreSize.
  MPersistentComposite::Store(s);
  s.PutULong(1);
}

void GConfiguration::Restore(GValueInStream& s) {
  MPersistentComposite::Restore(s);
  uint32_t version;
  // Reading the word moves the stream past it, so that whatever follows is read from the right
  // place. Its value decides nothing.
  s.GetULong(version);
}

void GConfiguration::AddChild(GObject* child) {
  if (child == nullptr) return;
  // Nested configurations skip the comparison, so equal ones can stand side by side.
  if (child->TypeId() != kClassId) {
    const GOrderedPtrVector& v = Children();
    for (uint32_t i = 0; i < v.Count(); ++i)
      if (child->Equals(v.At(i))) {
        // The held child wins and the newcomer goes, so the caller must not use its pointer after
        // the call. Two descriptors with the same id and name count as equal, so the later one's
        // number and data are lost.
        DropObject(child);
        return;
      }
  }
  MPersistentComposite::AddChild(child);
}

// ---- GPMLDescriptor -------------------------------------------------------------------------------------

void GPMLDescriptor::Store(GValueOutStream& s) const {
  GObject::Store(s);
  s.PutULong(1);
  s.PutWideString(name_);
  s.PutInt(number_);
  s.PutNarrowString(data_);
}

void GPMLDescriptor::Restore(GValueInStream& s) {
  GObject::Restore(s);
  if (!RestoreVersion(s, 1)) return;
  std::u16string name;
  int32_t number;
  std::string data;
  if (!s.GetWideString(name) || !s.GetInt(number) || !s.GetNarrowString(data)) return;
  name_ = std::move(name);
  number_ = number;
  data_ = std::move(data);
}

// The object ids must match besides the names.
bool GPMLDescriptor::Equals(const GObject* other) const {
  if (other == this) return true;
  if (other == nullptr || other->TypeId() != TypeId() || other->GetId() != GetId()) return false;
  const auto* o = dynamic_cast<const GPMLDescriptor*>(other);
  return o != nullptr && o->name_ == name_;
}

// ---- GPersistableLong, GPersistableULong ----------------------------------------------------------------

namespace {
// Compares instead of subtracting, because a difference can overflow for signed values and wraps
// for unsigned ones.
template <typename T>
int CompareValues(T a, T b) {
  return a == b ? 0 : (a > b ? 1 : -1);
}
}  // namespace

void GPersistableLong::Store(GValueOutStream& s) const {
  GObject::Store(s);
  s.PutULong(1);
  s.PutLong(value_);
}

void GPersistableLong::Restore(GValueInStream& s) {
  GObject::Restore(s);
  if (!RestoreVersion(s, 1)) return;
  int32_t v;
  if (s.GetLong(v)) value_ = v;
}

// Adds the id to the value test: two boxed 5s with ids 1 and 2 are unequal here but equal in
// EqualsSameType.
bool GPersistableLong::Equals(const GObject* other) const {
  return other != nullptr && other->GetId() == GetId() && EqualsSameType(other);
}

// This override must stay, since the base version calls Equals, which calls back here, and the two
// would recurse without end.
bool GPersistableLong::EqualsSameType(const GObject* other) const {
  const auto* o = other != nullptr && other->TypeId() == TypeId() ? dynamic_cast<const GPersistableLong*>(other)
                                                                  : nullptr;
  return o != nullptr && o->value_ == value_;
}

// Values order only objects of the same type; null or another type falls back to the base's order
// by address.
int GPersistableLong::CompareTo(const GObject* other) const {
  const auto* o = other != nullptr && other->TypeId() == TypeId() ? dynamic_cast<const GPersistableLong*>(other)
                                                                  : nullptr;
  return o != nullptr ? CompareValues(value_, o->value_) : GObject::CompareTo(other);
}

void GPersistableULong::Store(GValueOutStream& s) const {
  GObject::Store(s);
  s.PutULong(1);
  s.PutULong(value_);
}

void GPersistableULong::Restore(GValueInStream& s) {
  GObject::Restore(s);
  if (!RestoreVersion(s, 1)) return;
  uint32_t v;
  if (s.GetULong(v)) value_ = v;
}

bool GPersistableULong::Equals(const GObject* other) const {
  return other != nullptr && other->GetId() == GetId() && EqualsSameType(other);
}

bool GPersistableULong::EqualsSameType(const GObject* other) const {
  const auto* o = other != nullptr && other->TypeId() == TypeId() ? dynamic_cast<const GPersistableULong*>(other)
                                                                  : nullptr;
  return o != nullptr && o->value_ == value_;
}

// Compares as unsigned, so 3000000000 ranks above 1, where a signed reading would make it
// negative.
int GPersistableULong::CompareTo(const GObject* other) const {
  const auto* o = other != nullptr && other->TypeId() == TypeId() ? dynamic_cast<const GPersistableULong*>(other)
                                                                  : nullptr;
  return o != nullptr ? CompareValues(value_, o->value_) : GObject::CompareTo(other);
}

// ---- library version ------------------------------------------------------------------------------------

void GetLibraryVersion(uint32_t& first, uint32_t& second) {
  first = 0x40002;
  second = 0x10008;
}
const char* GetLibraryBuildDate() { return "Jun 29 2001"; }
const char* GetLibraryBuildTime() { return "21:42:28"; }
