/*
 * Keeps the state of paper-handling devices, trays and bins and moves it to and from a value
 * stream. A device spreads its element sets over hash buckets by id; selection, iteration and
 * child counts all go through that map, and a selected id of 0 stands for none. In each class
 * StoreSize, Store and Restore describe one layout, so a field added to one must be added to the
 * others in the same position. Restore also takes version 1 data, which lacks the later fields.
 * Trays and bins share one rule for setting a level.
 */
#include "runtime/paperdev.h"

#include <algorithm>
#include <utility>

#include "core/objstream.h"
#include "core/vstream.h"
#include "runtime/media.h"

namespace {

// Reads the class version of a part that knows versions 1 and 2: false when nothing of the class follows
// (a failed read or a later version).
bool ReadVersion(GValueInStream& s, uint32_t& version) { return s.GetULong(version) && version >= 1 && version <= 2; }

// Iterates the children of an element set that it keeps alive.
class GHeldSetIterator final : public GIterator {
 public:
  // The inner iterator is made from the member, not the parameter, which is already moved from at
  // that point. The set must not be empty, which CreateIterator of the device checks first.
  explicit GHeldSetIterator(GCountedPtr set)
      : set_(std::move(set)), inner_(set_.As<GAttributeComposite>()->CreateIterator()) {}
  GObject* Current() override { return inner_->Current(); }
  void ReplaceCurrent(GObject* object) override { inner_->ReplaceCurrent(object); }
  bool Next() override { return inner_->Next(); }
  void Reset() override { inner_->Reset(); }

 private:
  // Declared before the iterator on purpose: it is initialized first and destroyed last, so the
  // iterator never outlives the set it walks, even when the device drops the entry during the
  // iteration.
  GCountedPtr set_;
  std::unique_ptr<GIterator> inner_;
};

}  // namespace

// The level is written only on success, so callers can pass their own field and keep the old value
// on a refusal.
bool ComputeLevel(int32_t capacity, int32_t value, bool asPercentage, int32_t& level) {
  if (!asPercentage) {
    // A sheet count must stay below the capacity: with 500, 499 is taken and 500 is refused. The
    // default capacity of -1 refuses every count from 0 up.
    if (value >= capacity) return false;
    level = value;
    return true;
  }
  // A percentage needs a positive capacity, so even 0 percent is refused while the capacity is -1
  // or 0.
  if (capacity <= 0 || value > 100) return false;
  // The product is taken in 64 bits because a large capacity times 100 would overflow 32. The
  // division drops the fraction: 33 percent of 250 is 82.
  level = value == 0 ? 0 : static_cast<int32_t>(int64_t{capacity} * value / 100);
  return true;
}

// ---- GPaperHandlingDevice ---------------------------------------------------------------------------------

GPaperHandlingDevice::GPaperHandlingDevice(const std::string& name, int32_t kind, int32_t optional,
                                           int32_t installed, int32_t mode, int32_t extra,
                                           const int32_t& attributeId)
    : GAttribute(attributeId),
      name_(name),
      kind_(kind),
      optional_(optional),
      installed_(optional == 0 ? 1 : installed),
      mode_(mode),
      extra_(extra) {}

// Delegates to the other constructor, so a device with optional 0 comes out installed here too,
// whatever was passed. The display string is assigned in the body because a delegating constructor
// cannot initialize members itself.
GPaperHandlingDevice::GPaperHandlingDevice(uint16_t displayCode, const char* displayText,
                                           const char* displaySecondText, const std::string& name, int32_t kind,
                                           int32_t optional, int32_t installed, int32_t mode, int32_t extra,
                                           const int32_t& attributeId)
    : GPaperHandlingDevice(name, kind, optional, installed, mode, extra, attributeId) {
  display_ = GDisplayString(displayCode, displayText, displaySecondText);
}

// Adds up what Store writes: the 4 is the version, 3 * 4 the kind, optional and installed values,
// then 2 for the selected id and 4 for the element count. Each entry adds 2 for its id plus its
// nested set.
uint32_t GPaperHandlingDevice::StoreSize() const {
  GSizeScope scope;
  uint32_t size = GAttribute::StoreSize() + 4 + NarrowStringSize(name_.size()) + 3 * 4 + 2 + 4;
  for (const Bucket& bucket : map_)
    for (const Entry& e : bucket) size += 2 + NestedStoreSize(e.set.Get());
  // The mode and the extra value, then the display string, which follow the entries in the stream.
  return size + 2 * 4 + NestedStoreSize(&display_);
}

void GPaperHandlingDevice::Store(GValueOutStream& s) const {
  GAttribute::Store(s);
  s.PutULong(kVersion);
  s.PutNarrowString(name_);
  s.PutLong(kind_);
  s.PutLong(optional_);
  s.PutLong(installed_);
  s.PutUShort(selected_);
  // Entries without a set are counted and written too, so this number matches the loop below, and
  // Restore relies on it to find the fields after the map.
  s.PutULong(GetElementCount());
  for (const Bucket& bucket : map_) {
    for (const Entry& e : bucket) {
      s.PutUShort(e.id);
      WriteObject(s, e.set.Get());
    }
  }
  s.PutLong(mode_);
  s.PutLong(extra_);
  WriteObject(s, &display_);
}

void GPaperHandlingDevice::Restore(GValueInStream& s) {
  GAttribute::Restore(s);
  uint32_t version;
  // Leaves before the map is cleared, so a device keeps its elements when the version is not
  // known.
  if (!ReadVersion(s, version)) return;
  for (Bucket& bucket : map_) bucket.clear();
  int32_t kind, optional, installed;
  uint16_t selected;
  uint32_t count;
  if (!s.GetNarrowString(name_) || !s.GetLong(kind) || !s.GetLong(optional) || !s.GetLong(installed) ||
      !s.GetUShort(selected) || !s.GetULong(count)) {
    return;
  }
  // The numbers are taken over only after the whole group was read; a stream that ends earlier
  // leaves the old ones, though the map is already empty.
  kind_ = kind;
  optional_ = optional;
  installed_ = installed;
  selected_ = selected;
  // Each entry takes its id and at least the framing of a nil object.
  if (!s.CheckCount(count, 4)) return;
  for (uint32_t i = 0; i < count; ++i) {
    uint16_t id;
    if (!s.GetUShort(id)) return;
    GCountedPtr set = ReadObjectAs<GAttributeComposite>(s);
    if (!s.IsGood()) return;
    // Does the work of AddElement except for the selection: the stored selected id stands as read,
    // even when it is 0. A repeated id replaces the earlier set instead of adding a second entry.
    Bucket& bucket = map_[BucketOf(id)];
    auto same = std::find_if(bucket.begin(), bucket.end(), [id](const Entry& e) { return e.id == id; });
    if (same != bucket.end())
      same->set = std::move(set);
    else
      bucket.push_back(Entry{id, std::move(set)});
  }
  if (version == 1) {
    // Stores of the first version end here: the recognition mode of those devices.
    mode_ = 1;
    // Derived from the stored count, not from the map: 3 stored sets give 1, a single one gives 0.
    // The display string keeps its old value.
    extra_ = count >= 2 ? 1 : 0;
    return;
  }
  int32_t mode, extra;
  if (!s.GetLong(mode) || !s.GetLong(extra)) return;
  mode_ = mode;
  extra_ = extra;
  ReadObjectInto(s, display_);
}

bool GPaperHandlingDevice::Equals(const GObject* other) const {
  if (other == this) return true;
  // The type ids must match, so an object of a derived class with its own id is not equal to a
  // plain device.
  if (other == nullptr || other->TypeId() != TypeId() || !GObject::Equals(other)) return false;
  const auto* o = dynamic_cast<const GPaperHandlingDevice*>(other);
  return o != nullptr && name_ == o->name_ && kind_ == o->kind_ && optional_ == o->optional_ &&
         installed_ == o->installed_ && selected_ == o->selected_ && mode_ == o->mode_ && extra_ == o->extra_ &&
         display_.Equals(&o->display_) && GetElementCount() == o->GetElementCount();
}

std::unique_ptr<GIterator> GPaperHandlingDevice::CreateIterator() {
  const Entry* e = selected_ != 0 ? Find(selected_) : nullptr;
  // An entry may exist without a set, after a nil object was restored for example; it is treated
  // like no selection, since the held iterator needs a real set.
  if (e == nullptr || !e->set) return std::make_unique<GEmptyIterator>();
  return std::make_unique<GHeldSetIterator>(e->set);
}

int16_t GPaperHandlingDevice::Accept(MPeripheralHooks&) { return 1; }

// The pointer leads into a bucket's vector, so it must not be kept across an AddElement,
// RemoveElement or Restore.
const GPaperHandlingDevice::Entry* GPaperHandlingDevice::Find(uint16_t id) const {
  for (const Entry& e : map_[BucketOf(id)])
    if (e.id == id) return &e;
  return nullptr;
}

void GPaperHandlingDevice::AddElement(uint16_t id, GAttributeComposite* set) {
  // Takes a reference before the old entry is touched, so the set is held throughout the
  // replacement.
  GCountedPtr held(set);
  Bucket& bucket = map_[BucketOf(id)];
  auto same = std::find_if(bucket.begin(), bucket.end(), [id](const Entry& e) { return e.id == id; });
  if (same != bucket.end())
    same->set = std::move(held);
  else
    bucket.push_back(Entry{id, std::move(held)});
  // Only the first id added to a device without a selection is selected; later ones leave the
  // choice alone. Id 0 can be stored, but selecting it still reads as none.
  if (selected_ == 0) selected_ = id;
}

GCountedPtr GPaperHandlingDevice::RemoveElement(uint16_t id) {
  Bucket& bucket = map_[BucketOf(id)];
  auto at = std::find_if(bucket.begin(), bucket.end(), [id](const Entry& e) { return e.id == id; });
  if (at == bucket.end()) return GCountedPtr();
  // Moved out before the erase, which destroys the entry and would otherwise drop its reference.
  GCountedPtr removed = std::move(at->set);
  bucket.erase(at);
  if (selected_ == id) {
    selected_ = 0;
    // Map order is by bucket, not by id or age: with 2 and 17 left, 17 is selected, as 17 % 16
    // puts it in bucket 1, ahead of bucket 2. Entries without a set are passed over.
    for (const Bucket& b : map_) {
      auto held = std::find_if(b.begin(), b.end(), [](const Entry& e) { return static_cast<bool>(e.set); });
      if (held != b.end()) {
        selected_ = held->id;
        break;
      }
    }
  }
  return removed;
}

GAttributeComposite* GPaperHandlingDevice::FindElement(uint16_t id) const {
  const Entry* e = Find(id);
  return e != nullptr ? e->set.As<GAttributeComposite>() : nullptr;
}

bool GPaperHandlingDevice::Select(uint16_t id) {
  // An entry without a set can be selected as well; iteration is then empty and the selected child
  // count is 0.
  if (Find(id) == nullptr) return false;
  selected_ = id;
  return true;
}

void GPaperHandlingDevice::SetOptional(int32_t optional) {
  optional_ = optional;
  // Keeps the rule that a device which is not optional is installed. Going back to optional leaves
  // it installed until SetInstalled changes that.
  if (optional == 0) installed_ = 1;
}

bool GPaperHandlingDevice::SetInstalled(int32_t installed) {
  if (optional_ == 0) return false;
  installed_ = installed;
  return true;
}

int32_t GPaperHandlingDevice::SetMode(int32_t mode) { return std::exchange(mode_, mode); }
int32_t GPaperHandlingDevice::SetExtra(int32_t extra) { return std::exchange(extra_, extra); }

// Tests for the entry, not for its set, so it is also true for an id that holds none.
bool GPaperHandlingDevice::Contains(uint16_t id) const { return Find(id) != nullptr; }

uint32_t GPaperHandlingDevice::GetElementCount() const {
  size_t n = 0;
  for (const Bucket& bucket : map_) n += bucket.size();
  return static_cast<uint32_t>(n);
}

// The vector is not cleared first. Ids added as 17, 2, 1 come out as 17, 1, 2, because 17 and 1
// share bucket 1.
void GPaperHandlingDevice::GetElementIds(std::vector<uint16_t>& ids) const {
  for (const Bucket& bucket : map_)
    for (const Entry& e : bucket) ids.push_back(e.id);
}

uint32_t GPaperHandlingDevice::GetFewestChildCount() const {
  uint32_t fewest = 0;
  for (const Bucket& bucket : map_) {
    for (const Entry& e : bucket) {
      const uint32_t n = e.set ? e.set->GetCount() : 0;
      // Zero doubles as "nothing found yet", which works because empty sets are skipped: sets of
      // 3, 0 and 2 children give 2.
      if (n != 0 && (fewest == 0 || n < fewest)) fewest = n;
    }
  }
  return fewest;
}

uint32_t GPaperHandlingDevice::GetMostChildCount() const {
  uint32_t most = 0;
  for (const Bucket& bucket : map_)
    for (const Entry& e : bucket) most = std::max(most, e.set ? e.set->GetCount() : 0u);
  return most;
}

uint32_t GPaperHandlingDevice::GetSelectedChildCount() const {
  const Entry* e = selected_ != 0 ? Find(selected_) : nullptr;
  return e != nullptr && e->set ? e->set->GetCount() : 0;
}

// ---- GTray ------------------------------------------------------------------------------------------------

GTray::GTray() = default;

GTray::GTray(const std::string& name, int16_t id, const int32_t& attributeId)
    : GAttribute(attributeId), name_(name), tray_id_(id) {}

GTray::GTray(const std::string& name, int16_t id, int32_t value1, int32_t value2, int32_t capacity, int32_t level,
             std::unique_ptr<GMedia> media, const int32_t& attributeId)
    : GAttribute(attributeId),
      name_(name),
      tray_id_(id),
      value1_(value1),
      value2_(value2),
      capacity_(capacity),
      level_(level),
      media_(std::move(media)) {}

GTray::GTray(uint16_t displayCode, const char* displayText, const char* displaySecondText, const std::string& name,
             int16_t id, const int32_t& attributeId)
    : GAttribute(attributeId), name_(name), tray_id_(id), display_(displayCode, displayText, displaySecondText) {}

// The media is moved on to the delegated constructor, so the tray owns it from there.
GTray::GTray(uint16_t displayCode, const char* displayText, const char* displaySecondText, const std::string& name,
             int16_t id, int32_t value1, int32_t value2, int32_t capacity, int32_t level,
             std::unique_ptr<GMedia> media, const int32_t& attributeId)
    : GTray(name, id, value1, value2, capacity, level, std::move(media), attributeId) {
  display_ = GDisplayString(displayCode, displayText, displaySecondText);
}

// Written by hand because the owned media cannot be copied member by member; a tray without media
// gives a copy without media.
GTray::GTray(const GTray& other)
    : GAttribute(other),
      name_(other.name_),
      tray_id_(other.tray_id_),
      value1_(other.value1_),
      value2_(other.value2_),
      capacity_(other.capacity_),
      level_(other.level_),
      media_(other.media_ ? std::make_unique<GMedia>(*other.media_) : nullptr),
      display_(other.display_) {}

GTray& GTray::operator=(const GTray& other) {
  if (this == &other) return *this;
  GAttribute::operator=(other);
  name_ = other.name_;
  tray_id_ = other.tray_id_;
  value1_ = other.value1_;
  value2_ = other.value2_;
  capacity_ = other.capacity_;
  level_ = other.level_;
  // The new media is built before the old one is deleted.
  media_ = other.media_ ? std::make_unique<GMedia>(*other.media_) : nullptr;
  display_ = other.display_;
  return *this;
}

// Defined here, where the media class is complete. The header only declares it, and the owning
// pointer cannot delete an incomplete type.
GTray::~GTray() = default;

uint32_t GTray::StoreSize() const {
  GSizeScope scope;
  // The 2 is the tray id, 4 * 4 the two values, capacity and level, and the last 4 the media flag,
  // which is written even when no media follows.
  return GAttribute::StoreSize() + 4 + NarrowStringSize(name_.size()) + 2 + 4 * 4 + 4 +
         (media_ ? NestedStoreSize(media_.get()) : 0) + NestedStoreSize(&display_);
}

void GTray::Store(GValueOutStream& s) const {
  GAttribute::Store(s);
  s.PutULong(kVersion);
  s.PutNarrowString(name_);
  s.PutShort(tray_id_);
  s.PutLong(value1_);
  s.PutLong(value2_);
  s.PutLong(capacity_);
  s.PutLong(level_);
  // The flag tells Restore whether a media object comes next or the display string does.
  s.PutLong(media_ ? 1 : 0);
  if (media_) WriteObject(s, media_.get());
  WriteObject(s, &display_);
}

void GTray::Restore(GValueInStream& s) {
  GAttribute::Restore(s);
  uint32_t version;
  if (!ReadVersion(s, version)) return;
  int16_t id;
  int32_t value1, value2, capacity, level, hasMedia;
  // Numbers go to locals first, so a stream that ends within this group leaves the old ones in
  // place. The name is read straight into its field.
  if (!s.GetNarrowString(name_) || !s.GetShort(id) || !s.GetLong(value1) || !s.GetLong(value2) ||
      !s.GetLong(capacity) || !s.GetLong(level) || !s.GetLong(hasMedia)) {
    return;
  }
  tray_id_ = id;
  value1_ = value1;
  value2_ = value2;
  capacity_ = capacity;
  level_ = level;
  if (hasMedia == 1) {
    // Read into a new object, so a failure here keeps the old media, while the name and numbers
    // have already changed.
    auto media = std::make_unique<GMedia>();
    if (!ReadObjectInto(s, *media)) return;
    media_ = std::move(media);
  } else {
    // A flag other than 1 means that no media follows, so media from before the restore is
    // dropped.
    media_.reset();
  }
  // Version 1 data ends before the display string, which then keeps its old value.
  if (version >= 2) ReadObjectInto(s, display_);
}

bool GTray::Equals(const GObject* other) const {
  if (other == this) return true;
  if (other == nullptr || other->TypeId() != TypeId() || !GObject::Equals(other)) return false;
  const auto* o = dynamic_cast<const GTray*>(other);
  if (o == nullptr || name_ != o->name_ || tray_id_ != o->tray_id_ || value1_ != o->value1_ ||
      value2_ != o->value2_ || capacity_ != o->capacity_ || level_ != o->level_ || !display_.Equals(&o->display_)) {
    return false;
  }
  // Two trays without media match at this point; one with and one without do not.
  if (!media_ || !o->media_) return !media_ && !o->media_;
  return media_->Equals(o->media_.get());
}

int16_t GTray::Accept(MPeripheralHooks& visitor) { return visitor.VisitTray(this); }

// Checks against the capacity of the moment, so set the capacity first. A later capacity change
// does not adjust the level.
bool GTray::SetLevel(int32_t value, bool asPercentage) { return ComputeLevel(capacity_, value, asPercentage, level_); }

// An empty pointer is accepted and leaves the tray without media.
void GTray::SetMedia(std::unique_ptr<GMedia> media) { media_ = std::move(media); }

std::unique_ptr<GMedia> GTray::TakeMedia() { return std::move(media_); }

// ---- GBin -------------------------------------------------------------------------------------------------

GBin::GBin(const std::string& name, int16_t id, const int32_t& attributeId)
    : GAttribute(attributeId), name_(name), bin_id_(id) {}

GBin::GBin(const std::string& name, int16_t id, int32_t value1, int32_t value2, int32_t capacity, int32_t level,
           int32_t option, int32_t value3, const int32_t& attributeId)
    : GAttribute(attributeId),
      name_(name),
      bin_id_(id),
      value1_(value1),
      value2_(value2),
      capacity_(capacity),
      level_(level),
      option_(option),
      value3_(value3) {}

GBin::GBin(uint16_t displayCode, const char* displayText, const char* displaySecondText, const std::string& name,
           int16_t id, const int32_t& attributeId)
    : GAttribute(attributeId), name_(name), bin_id_(id), display_(displayCode, displayText, displaySecondText) {}

// Delegates for everything but the display string, which has to be assigned afterwards in the
// body.
GBin::GBin(uint16_t displayCode, const char* displayText, const char* displaySecondText, const std::string& name,
           int16_t id, int32_t value1, int32_t value2, int32_t capacity, int32_t level, int32_t option,
           int32_t value3, const int32_t& attributeId)
    : GBin(name, id, value1, value2, capacity, level, option, value3, attributeId) {
  display_ = GDisplayString(displayCode, displayText, displaySecondText);
}

uint32_t GBin::StoreSize() const {
  GSizeScope scope;
  // The 6 * 4 covers the three values, capacity, level and option; the 2 before it is the bin id.
  return GAttribute::StoreSize() + 4 + NarrowStringSize(name_.size()) + 2 + 6 * 4 + NestedStoreSize(&display_);
}

void GBin::Store(GValueOutStream& s) const {
  GAttribute::Store(s);
  s.PutULong(kVersion);
  s.PutNarrowString(name_);
  s.PutShort(bin_id_);
  s.PutLong(value1_);
  s.PutLong(value2_);
  s.PutLong(capacity_);
  s.PutLong(level_);
  // The option and the third value come after the level, and Restore reads them in this same
  // order.
  s.PutLong(option_);
  s.PutLong(value3_);
  WriteObject(s, &display_);
}

void GBin::Restore(GValueInStream& s) {
  GAttribute::Restore(s);
  uint32_t version;
  // With an unknown version the bin's own fields stay as they were; only the base part has been
  // read.
  if (!ReadVersion(s, version)) return;
  int16_t id;
  int32_t value1, value2, capacity, level, option, value3;
  if (!s.GetNarrowString(name_) || !s.GetShort(id) || !s.GetLong(value1) || !s.GetLong(value2) ||
      !s.GetLong(capacity) || !s.GetLong(level) || !s.GetLong(option) || !s.GetLong(value3)) {
    return;
  }
  bin_id_ = id;
  value1_ = value1;
  value2_ = value2;
  capacity_ = capacity;
  level_ = level;
  option_ = option;
  value3_ = value3;
  // The display string was added with version 2; for version 1 data the current one is kept.
  if (version >= 2) ReadObjectInto(s, display_);
}

bool GBin::Equals(const GObject* other) const {
  if (other == this) return true;
  if (other == nullptr || other->TypeId() != TypeId() || !GObject::Equals(other)) return false;
  const auto* o = dynamic_cast<const GBin*>(other);
  return o != nullptr && name_ == o->name_ && bin_id_ == o->bin_id_ && value1_ == o->value1_ &&
         value2_ == o->value2_ && capacity_ == o->capacity_ && level_ == o->level_ && option_ == o->option_ &&
         value3_ == o->value3_ && display_.Equals(&o->display_);
}

int16_t GBin::Accept(MPeripheralHooks&) { return 1; }

// Same rule as for trays: with a capacity of 200, 50 percent sets 100, and a refused value leaves
// the level alone.
bool GBin::SetLevel(int32_t value, bool asPercentage) { return ComputeLevel(capacity_, value, asPercentage, level_); }
