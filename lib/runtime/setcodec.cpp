/*
 * Converts settings trees to and from a compact byte format. Encoding writes a fixed lead-in and
 * then one record per object, a composite holding its children's records up to a closing byte.
 * Decoding checks the lead-in and reads composites alongside a template built for the printer: the
 * template decides which children are accepted, apart from a few exceptions, and supplies those
 * the data lacks. Narrow mode stores ids and versions in 16 bits and wide mode in 32, so both
 * directions must use the same mode. The template is kept between calls until the printer name
 * changes or Reset is called.
 */
#include "runtime/setcodec.h"

#include <optional>
#include <string>
#include <vector>

#include "core/assoc.h"
#include "core/attrib.h"
#include "core/coloropt.h"
#include "core/custsize.h"
#include "core/dispstr.h"
#include "core/enumattr.h"
#include "core/modelrec.h"
#include "core/objstream.h"
#include "core/state.h"
#include "core/valattr.h"
#include "core/vstream.h"
#include "runtime/ctxbase.h"
#include "runtime/formtray.h"
#include "runtime/prnenv.h"

namespace {

constexpr uint8_t kLeadIn = 0x73;
constexpr size_t kLeadInLength = 20;

// Record types.
enum : uint8_t {
  kEnd = 0,
  kComposite = 1,
  kStateRecord = 2,
  kValue = 3,
  kColorOptions = 4,
  kRange = 5,
  kDisplayString = 6,
  kString = 7,
  kFormToTray = 8,
  kEnum = 9,
  kFormToTrayEntry = 10,
  kCustomSize = 11,
  kFontLists = 12,
  kFontList = 14,
  kAssociations = 15,
  kResourceMappings = 16,
  kAssociation = 17,
  kResourceMappingEntry = 18,
  kEnhancedColorOptions = 19,
  kEnhancedColorOptions2 = 20,
  kSmallValue = 110,  // 110 + v for a value v of 0 to 20
  kLastSmallValue = 130,
};

// Tied to the record types above: 110 + 20 = 130 is kLastSmallValue. Raising the limit alone would
// make the writer produce type bytes that the reader does not take for small values.
constexpr int16_t kSmallValueLimit = 20;
constexpr uint32_t kVersion = 1;
constexpr uint32_t kFontListVersion = 3;

// The (kind, aspect) pairs of each colour-option record, in their order.
struct OptionPair {
  int kind;
  int aspect;
};
// The codes are stored as bare bytes without their pairs, so the order and number of entries are
// part of the format. Writer and reader share these tables; changing one shifts the bytes of
// existing data.
constexpr OptionPair kColorPairs[] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}, {2, 0}, {2, 1}};
constexpr OptionPair kEnhancedPairs[] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}, {2, 0}, {2, 1}, {3, 2}, {3, 3}};
constexpr OptionPair kEnhanced2Pairs[] = {{0, 0}, {0, 1}, {0, 3}, {1, 0}, {1, 1},
                                          {1, 3}, {2, 0}, {2, 1}, {2, 3}, {3, 2}};

// Association value kinds.
constexpr int16_t kStringValue = 0;
constexpr int16_t kShortValue = 1;
constexpr int16_t kSelectionValue = 2;
constexpr int16_t kObjectValue = 9;

// ---- writing ------------------------------------------------------------------------------------------------

class Writer {
 public:
  // Appends to the caller's vector, which must outlive the writer. A method that returns false may
  // already have appended part of its record, so the bytes count only when the result is true.
  Writer(std::vector<uint8_t>& out, bool narrow) : out_(out), narrow_(narrow) {}

  void U8(uint8_t v) { out_.push_back(v); }
  // Low byte first, whatever the machine: 0x0103 is written as 03 01. U32 builds on this and
  // writes the low half first.
  void U16(uint16_t v) {
    U8(static_cast<uint8_t>(v));
    U8(static_cast<uint8_t>(v >> 8));
  }
  void I16(int16_t v) { U16(static_cast<uint16_t>(v)); }
  void U32(uint32_t v) {
    U16(static_cast<uint16_t>(v));
    U16(static_cast<uint16_t>(v >> 16));
  }
  // Used for versions and ids. Id 959 becomes BF 03 in narrow mode and BF 03 00 00 in wide mode;
  // narrow mode drops the upper half, so an id must fit 16 bits to survive.
  void Vid(uint32_t v) { narrow_ ? U16(static_cast<uint16_t>(v)) : U32(v); }
  // The length is written twice and the reader refuses a string whose two lengths differ. There is
  // no terminating zero: "AB" takes 4 + 4 + 2 = 10 bytes.
  void Nstr(const std::string& s) {
    U32(static_cast<uint32_t>(s.size()));
    U32(static_cast<uint32_t>(s.size()));
    out_.insert(out_.end(), s.begin(), s.end());
  }
  // An object in the persisted object format (binary kind).
  bool Persisted(const GObject* object) {
    // The object goes into a buffer of its own first, so nothing reaches out_ unless the whole
    // object was written and flushed without error.
    std::vector<uint8_t> bytes;
    GVectorSink sink(bytes);
    std::unique_ptr<GValueOutStream> s = MakeValueOutStream(kBinaryKind, sink);
    WriteObject(*s, object);
    s->Flush();
    if (!s->IsGood()) return false;
    out_.insert(out_.end(), bytes.begin(), bytes.end());
    return true;
  }

  bool Record(const GObject* object);

 private:
  template <typename Child>
  bool Composite(uint8_t type, uint32_t version, const GObject& object, const Child& child);
  bool Association(const GObject* object);
  bool Mapping(const GObject* object);
  bool FontList(const GObject* object);
  template <typename Attribute, size_t N>
  bool Options(uint8_t type, const GObject& object, const OptionPair (&pairs)[N]);

  std::vector<uint8_t>& out_;
  bool narrow_;
};

// Writes the header, then each child through the given function, which decides what kind of child
// is allowed. The first child that fails stops the walk and makes the whole composite fail, and
// with it every composite around it.
template <typename Child>
bool Writer::Composite(uint8_t type, uint32_t version, const GObject& object, const Child& child) {
  U8(type);
  Vid(version);
  Vid(static_cast<uint32_t>(object.GetId()));
  const size_t lengthAt = out_.size();
  // Placeholder: the length is known only after the children are written, and is then patched in
  // at lengthAt.
  U16(0);
  bool ok = true;
  std::unique_ptr<GIterator> it = const_cast<GObject&>(object).CreateIterator();
  while (ok && it && it->Next()) ok = child(it->Current());
  // The length runs from the length field to the closing byte, plus 2.
  const size_t length = out_.size() - lengthAt + 2;
  // Without children the length is 2 + 2 = 4; one narrow small value of 3 bytes makes it 7.
  // Decoder::Composite relies on this count to find the place after the closing byte.
  out_[lengthAt] = static_cast<uint8_t>(length);
  out_[lengthAt + 1] = static_cast<uint8_t>(length >> 8);
  U8(kEnd);
  // A length above 0xFFFF has lost its upper bits in the field just patched, so the composite is
  // reported as failed.
  return ok && length <= 0xFFFF;
}

template <typename Attribute, size_t N>
bool Writer::Options(uint8_t type, const GObject& object, const OptionPair (&pairs)[N]) {
  const auto* options = dynamic_cast<const Attribute*>(&object);
  if (options == nullptr) return false;
  U8(type);
  Vid(kVersion);
  Vid(static_cast<uint32_t>(object.GetId()));
  for (const OptionPair& p : pairs) {
    // Starts at 0 for each pair, so that the code of the pair before cannot carry over if
    // GetOption sets nothing.
    uint16_t code = 0;
    options->GetOption(p.kind, p.aspect, code);
    U8(static_cast<uint8_t>(code));
  }
  return true;
}

// Writes the key, then a kind number that tells the reader how to read the value. Strings, short
// values and selection strings have a compact form; any other value goes out in the persisted
// object format.
bool Writer::Association(const GObject* object) {
  const auto* a = dynamic_cast<const MPersistentAssociation*>(object);
  if (a == nullptr) return false;
  U8(kAssociation);
  Vid(kVersion);
  Vid(static_cast<uint32_t>(a->GetId()));
  // A key that is missing or not a GValueAttribute is written as 0.
  const auto* key = dynamic_cast<const GValueAttribute*>(a->GetKey());
  I16(key != nullptr ? key->GetValue() : 0);
  const GObject* value = a->GetValue();
  if (value != nullptr && value->TypeId() == classid::kStringAttribute) {
    I16(kStringValue);
    Nstr(dynamic_cast<const GStringAttribute*>(value)->GetString());
  } else if (value != nullptr && value->TypeId() == classid::kValueAttribute) {
    I16(kShortValue);
    I16(dynamic_cast<const GValueAttribute*>(value)->GetValue());
  } else if (value != nullptr && value->TypeId() == classid::kSelectionString) {
    I16(kSelectionValue);
    // Only the text is stored; the reader builds the selection string again from this text and the
    // association's key.
    Nstr(dynamic_cast<const GSelectionString*>(value)->GetString());
  } else {
    I16(kObjectValue);
    return Persisted(value);
  }
  return true;
}

bool Writer::Mapping(const GObject* object) {
  const auto* m = dynamic_cast<const GResourceMapping*>(object);
  if (m == nullptr) return false;
  U8(kResourceMappingEntry);
  Vid(kVersion);
  Vid(static_cast<uint32_t>(m->GetId()));
  U16(static_cast<uint16_t>(m->GetMappedId()));
  I16(m->GetKeyId());
  U32(static_cast<uint32_t>(m->GetResourceId()));
  return true;
}

// The record has its own version and no id field. The persisted object carries no length here, so
// the reader finds the end of it by reading it.
bool Writer::FontList(const GObject* object) {
  if (object == nullptr || object->TypeId() != classid::kDeviceFontList) return false;
  U8(kFontList);
  Vid(kFontListVersion);
  return Persisted(object);
}

// Chooses the record by the exact class id, and calls itself for the children of plain composites,
// states and enums. A null object or a class without a record type fails, which in turn fails the
// tree that contains it.
bool Writer::Record(const GObject* object) {
  if (object == nullptr) return false;
  const uint32_t id = static_cast<uint32_t>(object->GetId());
  const auto children = [this](const GObject* child) { return Record(child); };
  switch (object->TypeId()) {
    case classid::kAttributeComposite: return Composite(kComposite, kVersion, *object, children);
    case classid::kState: return Composite(kStateRecord, kVersion, *object, children);
    case classid::kEnumAttribute: return Composite(kEnum, kVersion, *object, children);
    case classid::kDeviceFontListComposite:
      return Composite(kFontLists, kVersion, *object, [this](const GObject* c) { return FontList(c); });
    case classid::kAssociationList:
      return Composite(kAssociations, kVersion, *object, [this](const GObject* c) { return Association(c); });
    case classid::kResourceMappingList:
      return Composite(kResourceMappings, kVersion, *object, [this](const GObject* c) { return Mapping(c); });
    case classid::kValueAttribute: {
      const int16_t v = dynamic_cast<const GValueAttribute*>(object)->GetValue();
      // Values 0 to 20 are folded into the type byte: value 5 is type 115 followed by the id, 3
      // bytes in narrow mode instead of 5. Values such as -1 and 21 take the long form.
      if (v >= 0 && v <= kSmallValueLimit) {
        U8(static_cast<uint8_t>(kSmallValue + v));
        Vid(id);
      } else {
        U8(kValue);
        Vid(id);
        I16(v);
      }
      return true;
    }
    case classid::kChromalisAttribute: return Options<GChromalisAttribute>(kColorOptions, *object, kColorPairs);
    case classid::kChromalisEnhancedAttribute:
      return Options<GChromalisEnhancedAttribute>(kEnhancedColorOptions, *object, kEnhancedPairs);
    case classid::kChromalisEnhancedAttributeVer2:
      return Options<GChromalisEnhancedAttributeVer2>(kEnhancedColorOptions2, *object, kEnhanced2Pairs);
    case classid::kRangeAttribute: {
      const auto* r = dynamic_cast<const GRangeAttribute*>(object);
      U8(kRange);
      Vid(kVersion);
      Vid(id);
      I16(r->GetMin());
      I16(r->GetMax());
      I16(r->GetStep());
      I16(r->GetValue());
      return true;
    }
    case classid::kDisplayStringAttribute: {
      const GDisplayString& d = dynamic_cast<const GDisplayStringAttribute*>(object)->GetDisplayString();
      U8(kDisplayString);
      Vid(kVersion);
      Vid(id);
      Nstr(d.GetText());
      U16(d.GetCode());
      Nstr(d.GetSecondText());
      return true;
    }
    case classid::kStringAttribute: {
      const std::string& text = dynamic_cast<const GStringAttribute*>(object)->GetString();
      // The 16-bit length counts the terminating zero, so the longest text that can be written has
      // 65534 bytes.
      if (text.size() + 1 > 0xFFFF) return false;
      U8(kString);
      Vid(id);
      U16(static_cast<uint16_t>(text.size() + 1));
      out_.insert(out_.end(), text.begin(), text.end());
      U8(0);
      return true;
    }
    case classid::kFormToTrayDatabase: {
      const auto* db = dynamic_cast<const GFormToTrayDatabase*>(object);
      U8(kFormToTray);
      Vid(kVersion);
      Vid(id);
      I16(db->GetDefaultMedia());
      I16(db->GetDefaultForm());
      const GAttributeComposite& entries = db->GetAssociations();
      // Neither a count nor a length precedes the entries; the closing byte after the loop is what
      // ends them for the reader. Children of another class are passed over.
      for (uint32_t i = 0; i < entries.GetCount(); ++i) {
        const auto* a = dynamic_cast<const GFormToTrayAssociation*>(entries.ChildAt(i));
        if (a == nullptr) continue;
        U8(kFormToTrayEntry);
        Vid(kVersion);
        Vid(static_cast<uint32_t>(a->GetId()));
        I16(a->GetTray());
        I16(a->GetMedia());
        I16(a->GetForm());
      }
      U8(kEnd);
      return true;
    }
    case classid::kCustomMediaSize: {
      const auto* c = dynamic_cast<const GCustomMediaSize*>(object);
      uint32_t width = 0;
      uint32_t height = 0;
      c->GetSize(width, height);
      U8(kCustomSize);
      Vid(kVersion);
      Vid(id);
      I16(c->GetPaperCode());
      Nstr(c->GetName());
      U16(static_cast<uint16_t>(c->GetUnit()));
      U32(width);
      U32(height);
      return true;
    }
    default: return false;  // a class without a record type
  }
}

// ---- reading ------------------------------------------------------------------------------------------------

class Reader {
 public:
  // Reads from the caller's bytes without copying them, so they must outlive the reader. Each read
  // checks what is left and returns false instead of going past the end.
  Reader(const uint8_t* data, size_t size, bool narrow) : data_(data), size_(size), narrow_(narrow) {}

  size_t Pos() const { return pos_; }
  size_t Size() const { return size_; }
  // Never backwards: a place behind the reader (or past the data) ends the reading at the data's end.
  void SkipTo(size_t pos) { pos_ = pos >= pos_ && pos <= size_ ? pos : size_; }
  bool U8(uint8_t& v) {
    if (pos_ >= size_) return false;
    v = data_[pos_++];
    return true;
  }
  bool U16(uint16_t& v) {
    if (size_ - pos_ < 2) return false;
    v = static_cast<uint16_t>(data_[pos_] | (data_[pos_ + 1] << 8));
    pos_ += 2;
    return true;
  }
  bool I16(int16_t& v) {
    uint16_t u = 0;
    if (!U16(u)) return false;
    v = static_cast<int16_t>(u);
    return true;
  }
  bool U32(uint32_t& v) {
    uint16_t lo = 0;
    uint16_t hi = 0;
    // All four bytes are checked for first, so a failed read does not use up the low half.
    if (size_ - pos_ < 4 || !U16(lo) || !U16(hi)) return false;
    v = lo | (uint32_t{hi} << 16);
    return true;
  }
  bool Vid(uint32_t& v) {
    if (!narrow_) return U32(v);
    uint16_t u = 0;
    if (!U16(u)) return false;
    v = u;
    return true;
  }
  bool Bytes(std::string& s, size_t n) {
    // Written as a subtraction because n can come straight from the data and pos_ + n could
    // overflow; it relies on pos_ not passing size_. The check also comes before the string is
    // allocated, so an absurd length costs nothing.
    if (size_ - pos_ < n) return false;
    s.assign(reinterpret_cast<const char*>(data_ + pos_), n);
    pos_ += n;
    return true;
  }
  bool Nstr(std::string& s) {
    uint32_t n = 0;
    uint32_t again = 0;
    return U32(n) && U32(again) && n == again && Bytes(s, n);
  }
  // An object in the persisted object format at the current position.
  GCountedPtr Persisted() {
    // The stream is given everything that is left, since the object's size is not known
    // beforehand.
    GMemorySource source(data_ + pos_, size_ - pos_);
    std::unique_ptr<GValueInStream> s = MakeValueInStream(kBinaryKind, source);
    GCountedPtr object = ReadObject(*s);
    if (!s->IsGood() || !object) return GCountedPtr();
    // The position follows from what the stream left over: with 100 bytes in all and 30 remaining,
    // reading goes on at 70.
    pos_ = size_ - static_cast<size_t>(s->Remaining());
    return object;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
  bool narrow_;
};

// Reads one tree against the template.
class Decoder {
 public:
  // templateOnly: the objects the template adds to the model's settings, which never become defaults.
  Decoder(Reader& r, bool narrow, const std::vector<const GObject*>& templateOnly)
      : r_(r), narrow_(narrow), templateOnly_(templateOnly) {}

  GCountedPtr Composite(uint8_t type, GObject* templateParent, int depth);
  GCountedPtr List(uint8_t type);

 private:
  GCountedPtr Leaf(uint8_t type);
  GCountedPtr FormToTray(uint32_t id);
  template <typename Attribute, size_t N>
  GCountedPtr Options(uint32_t id, const OptionPair (&pairs)[N]);
  // Takes the version from the data and requires an exact match. The record layouts differ by
  // version, so callers give up on the record when this is false.
  bool Version(uint32_t expected) {
    uint32_t v = 0;
    return r_.Vid(v) && v == expected;
  }

  // A deep copy of a template node, without the template's own additions inside it.
  GObject* DefaultCopy(const GObject& node) const;
  bool IsTemplateOnly(const GObject* object) const;

  Reader& r_;
  bool narrow_;
  // Bare pointers into the codec's template tree; they are valid only as long as that tree is.
  const std::vector<const GObject*>& templateOnly_;
};

// The pointer test recognises the template's own nodes. DefaultCopy asks about nodes of a deep
// copy, whose addresses differ, so these are recognised by equal id and content.
bool Decoder::IsTemplateOnly(const GObject* object) const {
  for (const GObject* added : templateOnly_) {
    if (object == added || (object->GetId() == added->GetId() && object->Equals(added))) return true;
  }
  return false;
}

GObject* Decoder::DefaultCopy(const GObject& node) const {
  GObject* copy = node.DeepCopy();
  // Collect first: removing while iterating would disturb the walk.
  std::vector<GObject*> found;
  // Walks the tree with an explicit stack. A node that is to be removed is not descended into, so
  // no entry of found lies inside another and removing one cannot invalidate the next.
  std::vector<GObject*> pending{copy};
  while (!pending.empty()) {
    GObject* at = pending.back();
    pending.pop_back();
    std::unique_ptr<GIterator> it = at->CreateIterator();
    while (it && it->Next()) {
      GObject* c = it->Current();
      if (c == nullptr) continue;
      if (IsTemplateOnly(c)) {
        found.push_back(c);
      } else if (c->AsComposite() != nullptr) {
        pending.push_back(c);
      }
    }
  }
  // The holder takes the removed node and releases it at the end of each turn.
  for (GObject* c : found) GCountedPtr release(copy->RemoveChild(c));
  return copy;
}

template <typename Attribute, size_t N>
GCountedPtr Decoder::Options(uint32_t id, const OptionPair (&pairs)[N]) {
  GCountedPtr holder(new Attribute());
  auto* options = holder.As<Attribute>();
  options->SetId(static_cast<int32_t>(id));
  for (const OptionPair& p : pairs) {
    uint8_t code = 0;
    if (!r_.U8(code)) return GCountedPtr();
    options->SetOption(p.kind, p.aspect, code);
  }
  return holder;
}

// Reads entries until the closing byte. Data that ends before it, or any other record type among
// the entries, discards the whole database rather than returning part of it.
GCountedPtr Decoder::FormToTray(uint32_t id) {
  int16_t defaultMedia = 0;
  int16_t defaultForm = 0;
  if (!r_.I16(defaultMedia) || !r_.I16(defaultForm)) return GCountedPtr();
  GCountedPtr holder(new GFormToTrayDatabase(static_cast<int32_t>(id)));
  auto* db = holder.As<GFormToTrayDatabase>();
  for (;;) {
    uint8_t type = 0;
    if (!r_.U8(type)) return GCountedPtr();
    if (type == kEnd) return holder;
    uint32_t entryId = 0;
    int16_t tray = 0;
    int16_t media = 0;
    int16_t form = 0;
    // An entry of another version cannot be skipped: its size is unknown.
    if (type != kFormToTrayEntry || !Version(kVersion) || !r_.Vid(entryId) || !r_.I16(tray) || !r_.I16(media) ||
        !r_.I16(form)) {
      return GCountedPtr();
    }
    // The argument order differs from the record: the data holds tray, media, form, while
    // SetAssociation takes tray, form, media. The entry's id is read to get past it and is not
    // used.
    db->SetAssociation(tray, form, media);
  }
}

// Small values, plain values and strings have no version field and must be handled before the
// version check below; otherwise their id would be taken for a version. A null result means that
// the position within the data can no longer be relied on.
GCountedPtr Decoder::Leaf(uint8_t type) {
  uint32_t id = 0;
  if (type >= kSmallValue && type <= kLastSmallValue) {
    if (!r_.Vid(id)) return GCountedPtr();
    return GCountedPtr(new GValueAttribute(static_cast<int16_t>(type - kSmallValue), static_cast<int32_t>(id)));
  }
  if (type == kValue) {
    int16_t v = 0;
    if (!r_.Vid(id) || !r_.I16(v)) return GCountedPtr();
    return GCountedPtr(new GValueAttribute(v, static_cast<int32_t>(id)));
  }
  if (type == kString) {
    uint16_t n = 0;
    std::string text;
    // The length includes the terminating zero, so 0 is invalid, and refusing it keeps n - 1 from
    // wrapping.
    if (!r_.Vid(id) || !r_.U16(n) || n == 0 || !r_.Bytes(text, n)) return GCountedPtr();
    text.resize(n - 1);  // the terminating zero
    // A zero inside the text ends it there, as it would for a C string.
    const size_t zero = text.find('\0');
    if (zero != std::string::npos) text.resize(zero);
    return GCountedPtr(new GStringAttribute(text, static_cast<int32_t>(id)));
  }
  if (!Version(kVersion) || !r_.Vid(id)) return GCountedPtr();
  const auto attributeId = static_cast<int32_t>(id);
  switch (type) {
    case kColorOptions: return Options<GChromalisAttribute>(id, kColorPairs);
    case kEnhancedColorOptions: return Options<GChromalisEnhancedAttribute>(id, kEnhancedPairs);
    case kEnhancedColorOptions2: return Options<GChromalisEnhancedAttributeVer2>(id, kEnhanced2Pairs);
    case kRange: {
      int16_t min = 0;
      int16_t max = 0;
      int16_t step = 0;
      int16_t value = 0;
      if (!r_.I16(min) || !r_.I16(max) || !r_.I16(step) || !r_.I16(value)) return GCountedPtr();
      return GCountedPtr(new GRangeAttribute(min, max, step, value, attributeId));
    }
    case kDisplayString: {
      std::string text;
      uint16_t code = 0;
      std::string second;
      if (!r_.Nstr(text) || !r_.U16(code) || !r_.Nstr(second)) return GCountedPtr();
      return GCountedPtr(new GDisplayStringAttribute(attributeId, code, text.c_str(), second.c_str()));
    }
    case kFormToTray: return FormToTray(id);
    case kCustomSize: {
      int16_t paperCode = 0;
      std::string name;
      uint16_t unit = 0;
      uint32_t width = 0;
      uint32_t height = 0;
      if (!r_.I16(paperCode) || !r_.Nstr(name) || !r_.U16(unit) || !r_.U32(width) || !r_.U32(height)) {
        return GCountedPtr();
      }
      GCountedPtr holder(new GCustomMediaSize(attributeId));
      auto* size = holder.As<GCustomMediaSize>();
      size->SetPaperCode(paperCode);
      size->SetName(name);
      size->SetUnitAndSize(unit, width, height);
      size->SetId(attributeId);
      return holder;
    }
    default: return GCountedPtr();
  }
}

// A child of the template node that the data may hold: its id, class, and whether it was read.
struct Expected {
  int32_t id;
  ClassId classId;
  bool seen;
};

// Must agree with the types Leaf can read. A type missing here is not passed to Leaf, and the
// composite that contains it stops reading at that point.
bool IsLeafType(uint8_t type) {
  return type == kValue || type == kColorOptions || type == kRange || type == kDisplayString || type == kString ||
         type == kFormToTray || type == kCustomSize || type == kEnhancedColorOptions ||
         type == kEnhancedColorOptions2 || (type >= kSmallValue && type <= kLastSmallValue);
}

// Reads one composite against the template node of the same id and merges the two: accepted
// children from the data first, then copies of the template's children that the data did not hold.
// It returns null only when the header cannot be used; trouble among the children still gives a
// result.
GCountedPtr Decoder::Composite(uint8_t type, GObject* templateParent, int depth) {
  // The depth limit bounds the recursion, which is otherwise driven by the nesting in the data.
  if ((type != kComposite && type != kStateRecord && type != kEnum) || depth > GSettingsCodec::kMaxDepth ||
      templateParent == nullptr) {
    return GCountedPtr();
  }
  uint32_t version = 0;
  uint32_t id = 0;
  if (!r_.Vid(version) || !r_.Vid(id)) return GCountedPtr();
  const size_t lengthAt = r_.Pos();
  uint16_t length = 0;
  if (!r_.U16(length)) return GCountedPtr();
  // Just past the closing byte; a length that points back before the children or past the data ends the
  // composite at the data's end.
  size_t end = lengthAt + length - 1;
  // An empty composite already has length 4, so a smaller value cannot be right.
  if (length < 4 || end > r_.Size()) end = r_.Size();

  const auto a = static_cast<int32_t>(id);
  GObject* node = templateParent->FindById(a);
  // Without a template node there is nothing to check the children against. The enclosing
  // composite then treats this child as unreadable.
  if (node == nullptr) return GCountedPtr();
  std::vector<Expected> table;
  {
    std::unique_ptr<GIterator> it = node->CreateIterator();
    while (it && it->Next()) {
      GObject* c = it->Current();
      if (c == nullptr) continue;
      const int32_t cid = c->GetId();
      // The DEVMODE does not carry the printer-wide subtrees and the user-interface state.
      if (narrow_ && a == attrid::kJobSettings &&
          (cid == attrid::kPhysicalSettings || cid == attrid::kSharedUIData || cid == attrid::kPrinterWideData ||
           cid == attrid::kUIState)) {
        // Kept out of the table, such a child is not matched if the data holds it after all, while
        // the defaults loop below still adds the template's copy.
        continue;
      }
      table.push_back({cid, c->TypeId(), false});
    }
  }

  GCountedPtr result(type == kStateRecord ? new GState(a) : type == kEnum ? new GEnumAttribute(a)
                                                                           : new GAttributeComposite(a));
  std::optional<std::string> olderName;
  for (;;) {
    uint8_t childType = 0;
    // Running out of data ends the composite just as a closing byte does, and the defaults are
    // still added.
    if (!r_.U8(childType)) break;
    if (childType == kEnd) break;
    GCountedPtr child;
    if (childType == kComposite || childType == kStateRecord || childType == kEnum) {
      // The child is looked up under this composite's template node, so data and template are
      // descended in step.
      child = Composite(childType, node, depth + 1);
    } else if (IsLeafType(childType)) {
      child = Leaf(childType);
    }
    if (!child) {
      // After an unreadable child the next record's start is unknown, so the rest of this
      // composite is given up. What was read before is kept, and the enclosing composite goes on
      // after end.
      r_.SkipTo(end);
      break;
    }
    // A current watermark of the older layout named its record with a string under 381: it reads as a
    // record taken from the list (381 = 0) by that name (383).
    if (a == attrid::kWatermark && child->GetId() == attrid::kWatermarkSource) {
      if (auto* name = child.As<GStringAttribute>()) {
        // The text is copied before child is replaced, because the replacement lets go of the
        // string attribute that holds it.
        olderName = name->GetString();
        child = GCountedPtr(new GValueAttribute(0, attrid::kWatermarkSource));
      }
    }
    const int32_t cid = child->GetId();
    // Lists hold several children of one id (the watermarks, for one): each matches the same entry.
    Expected* entry = nullptr;
    for (Expected& e : table) {
      if (e.id == cid && e.classId == child->TypeId()) {
        entry = &e;
        // An entry not yet read is preferred; if all matching ones are read, the last serves
        // again. With two matching entries, a third child in the data is therefore still accepted.
        if (!e.seen) break;
      }
    }
    // Normally a child needs a template entry of its id and class. The exceptions admit children
    // that the template cannot list beforehand. Under kUIExtensionNames nothing from the data is
    // accepted, so its content comes from the template. A refused child has been read in full, so
    // the next record is still found.
    const bool accepted =
        a != attrid::kUIExtensionNames &&
        (entry != nullptr || cid == attrid::kPresetCustomSize ||
         ((a == attrid::kJobResources || a == attrid::kOutputBinNames) && child->TypeId() == classid::kStringAttribute) ||
         a == attrid::kExchangeChanges || cid == attrid::kExchangeChanges);
    if (!accepted) continue;  // dropped with its holder
    if (entry != nullptr) entry->seen = true;
    result->AddChild(child.Detach());
  }

  // The template's defaults for what the data did not hold.
  std::unique_ptr<GIterator> it = node->CreateIterator();
  // A template child counts as held if any entry of its id and class was read: when the template
  // has two such children and the data one, the second is not added. Watermark records and the
  // working custom size are skipped here, so a list that arrives without them stays without them.
  while (it && it->Next()) {
    GObject* c = it->Current();
    if (c == nullptr || c->GetId() == attrid::kWatermarkRecord || c->GetId() == attrid::kWorkingCustomSize) continue;
    bool seen = false;
    for (const Expected& e : table) seen = seen || (e.seen && e.id == c->GetId() && e.classId == c->TypeId());
    if (seen) continue;
    result->AddChild(DefaultCopy(*c));
  }
  // Done after the defaults, because the chosen name may have come from the data or from the
  // template; setting it earlier could leave two attributes of that id.
  if (olderName) {
    if (auto* chosen = FindKind<GStringAttribute>(result.Get(), attrid::kWatermarkChosenName)) {
      chosen->SetString(*olderName);
    } else {
      result->AddChild(new GStringAttribute(*olderName, attrid::kWatermarkChosenName));
    }
  }
  return result;
}

// Reads one of the three list records, which need no template. Unlike Composite it is strict: a
// wrong version, an unknown value kind or a missing closing byte discards the whole list. The
// length is read only to get past it.
GCountedPtr Decoder::List(uint8_t type) {
  uint32_t id = 0;
  uint16_t length = 0;
  if (!Version(kVersion) || !r_.Vid(id) || !r_.U16(length)) return GCountedPtr();
  GCountedPtr list;
  if (type == kFontLists) {
    list = GCountedPtr(GClassFactory::Create(classid::kDeviceFontListComposite));
    if (!list) return list;
    // The font lists get this fixed id, whatever id the record carries.
    list->SetId(attrid::kDeviceFontLists);
  } else if (type == kAssociations) {
    list = GCountedPtr(new MAssociationList(static_cast<int32_t>(id)));
  } else {
    list = GCountedPtr(new GResourceMappingList(static_cast<int32_t>(id)));
  }
  for (;;) {
    uint8_t itemType = 0;
    if (!r_.U8(itemType)) return GCountedPtr();
    if (itemType == kEnd) return list;
    if (type == kFontLists) {
      if (!Version(kFontListVersion)) return GCountedPtr();
      GCountedPtr fonts = r_.Persisted();
      if (!fonts || fonts->TypeId() != classid::kDeviceFontList) return GCountedPtr();
      list->AddChild(fonts.Detach());
    } else if (type == kAssociations) {
      uint32_t entryId = 0;
      int16_t key = 0;
      int16_t kind = 0;
      // The entry's id is read to reach the fields after it; the association built below gets id
      // 0.
      if (!Version(kVersion) || !r_.Vid(entryId) || !r_.I16(key) || !r_.I16(kind)) return GCountedPtr();
      GCountedPtr value;
      std::string text;
      int16_t number = 0;
      switch (kind) {
        case kStringValue:
          if (!r_.Nstr(text)) return GCountedPtr();
          value = GCountedPtr(new GStringAttribute(text, 0));
          break;
        case kShortValue:
          if (!r_.I16(number)) return GCountedPtr();
          value = GCountedPtr(new GValueAttribute(number, 0));
          break;
        case kSelectionValue:
          if (!r_.Nstr(text)) return GCountedPtr();
          // The key just read becomes part of the selection string, since the writer stored only
          // its text.
          value = GCountedPtr(new GSelectionString(text, key, 0));
          break;
        case kObjectValue:
          // Here a null value is a failure: the object's end is unknown unless it was read
          // completely.
          value = r_.Persisted();
          if (!value) return GCountedPtr();
          break;
        default: return GCountedPtr();
      }
      auto* association = new MPersistentAssociation(new GValueAttribute(key, 0), value.Detach(), 0);
      list.As<MAssociationList>()->SetAssociation(association);
    } else {
      uint32_t entryId = 0;
      uint16_t mapped = 0;
      int16_t key = 0;
      uint32_t resource = 0;
      if (!Version(kVersion) || !r_.Vid(entryId) || !r_.U16(mapped) || !r_.I16(key) || !r_.U32(resource)) {
        return GCountedPtr();
      }
      auto* mapping = new GResourceMapping(static_cast<int32_t>(resource), static_cast<int16_t>(mapped), key, 0);
      // Add returns 1 when it takes the mapping; otherwise the mapping still belongs to this code
      // and the holder releases it.
      if (list.As<GResourceMappingList>()->Add(mapping) != 1) GCountedPtr release(mapping);
    }
  }
}

// ---- the template -------------------------------------------------------------------------------------------

GAttributeComposite* BuildTemplate(GDriverContextBase* context, std::vector<const GObject*>& templateOnly) {
  // The entries point into the tree of an earlier call, which the caller is about to replace.
  templateOnly.clear();
  auto* root = new GAttributeComposite(0);
  // A context of another class, or none, gives a template without printer settings; composites
  // found only there then cannot be decoded.
  if (auto* environment = dynamic_cast<GPrinterEnvironment*>(context)) {
    if (GAttributeComposite* settings = environment->BuildPrinterSettings()) root->AddChild(settings);
  }
  // Empty, but needed: a record under this id is readable only if the template has a node for it.
  // Its children are accepted without entries of their own.
  root->AddChild(new GAttributeComposite(attrid::kExchangeChanges));
  auto* pool = new GAttributeComposite(attrid::kQuickSetPool);
  GObject* printerSettings = context != nullptr ? context->GetPrinterSettings() : nullptr;
  if (GObject* preset = printerSettings != nullptr ? printerSettings->FindById(attrid::kPresetTemplate) : nullptr) {
    GObject* copy = preset->DeepCopy();
    // The copy is put under id 0, the id that a record in the pool must carry to match it.
    copy->SetId(0);
    pool->AddChild(copy);
  }
  pool->AddChild(new GStringAttribute("", attrid::kPresetName));
  pool->AddChild(new GValueAttribute(0, attrid::kQuickSetUserMark));
  root->AddChild(pool);

  // Stands for the records a watermark list may hold: without an entry of this id they would be
  // refused. Its values, such as Arial and size 20, can also fill in fields that a record lacks.
  if (GObject* list = root->FindById(attrid::kWatermarkList)) {
    auto* watermark = new GAttributeComposite(attrid::kWatermarkRecord);
    watermark->AddChild(new GStringAttribute("", attrid::kWatermarkEntryName));
    watermark->AddChild(new GStringAttribute("", attrid::kWatermarkText));
    watermark->AddChild(new GStringAttribute("Arial", attrid::kWatermarkFont));
    for (int32_t id : {attrid::kWatermarkCharSet, attrid::kWatermarkStyle, attrid::kWatermarkReserved}) {
      watermark->AddChild(new GValueAttribute(0, id));
    }
    watermark->AddChild(new GValueAttribute(20, attrid::kWatermarkSize));
    for (int32_t id : {attrid::kWatermarkWidth, attrid::kWatermarkAngleKind, attrid::kWatermarkAngle,
                       attrid::kWatermarkExtra1, attrid::kWatermarkExtra2, attrid::kWatermarkShade,
                       attrid::kWatermarkRed, attrid::kWatermarkGreen, attrid::kWatermarkBlue,
                       attrid::kWatermarkNumber}) {
      watermark->AddChild(new GValueAttribute(0, id));
    }
    list->AddChild(watermark);
    // Remembered so that DefaultCopy can take the sample out again when a whole subtree is copied
    // as a default.
    templateOnly.push_back(watermark);
  }
  // The same arrangement for custom sizes: the entry lets a working size from the data be accepted
  // without becoming a default itself.
  if (GObject* sizes = root->FindById(attrid::kCustomSizes)) {
    auto* working = new GCustomMediaSize(attrid::kWorkingCustomSize);
    sizes->AddChild(working);
    templateOnly.push_back(working);
  }
  return root;
}

bool ValidMode(int mode) { return mode == compactmode::kNarrow || mode == compactmode::kWide; }

}  // namespace

// ---- GSettingsCodec ---------------------------------------------------------------------------------------------

GSettingsCodec::GSettingsCodec() = default;

GSettingsCodec::~GSettingsCodec() = default;

// Clears the pointer list together with the template, as its entries point into that tree. The
// next decoding builds a new template.
void GSettingsCodec::Reset() {
  template_.Reset();
  templateOnly_.clear();
  templatePrinter_.clear();
}

void GSettingsCodec::PrepareTemplate(GDriverContextBase* context) {
  // Two printers of one model differ in their installed options: the template is kept per printer.
  const std::u16string printer = context != nullptr ? context->GetPrinterName() : std::u16string();
  // The name is all that is compared. If the same printer's settings change, the old template
  // stays in use until Reset is called.
  if (template_ && printer == templatePrinter_) return;
  template_.Reset(BuildTemplate(context, templateOnly_));
  templatePrinter_ = printer;
}

bool GSettingsCodec::EncodeToBytes(const GObject& object, int mode, std::vector<uint8_t>& out) {
  // Replaces whatever out held, even when the mode then turns out to be invalid.
  out.assign(kLeadInLength, kLeadIn);
  if (!ValidMode(mode)) return false;
  Writer w(out, mode == compactmode::kNarrow);
  return w.Record(&object);
}

bool GSettingsCodec::Encode(const GObject& object, GValueOutStream& s, int mode) {
  if (!ValidMode(mode)) return false;
  std::vector<uint8_t> bytes;
  const bool ok = EncodeToBytes(object, mode, bytes);
  // The bytes are put on the stream even if a record failed, so the caller must go by the result.
  s.PutUChars(bytes.data(), bytes.size());
  return ok && s.IsGood();
}

GCountedPtr GSettingsCodec::DecodeBytes(const uint8_t* data, size_t size, GDriverContextBase* context, int mode) {
  if (!ValidMode(mode) || data == nullptr || size < kLeadInLength) return GCountedPtr();
  for (size_t i = 0; i < kLeadInLength; ++i) {
    if (data[i] != kLeadIn) return GCountedPtr();
  }
  // Must come before the decoder is used, since it fills the template and the list that the
  // decoder refers to.
  PrepareTemplate(context);
  const bool narrow = mode == compactmode::kNarrow;
  Reader r(data + kLeadInLength, size - kLeadInLength, narrow);
  Decoder d(r, narrow, templateOnly_);
  uint8_t type = 0;
  if (!r.U8(type)) return GCountedPtr();
  // Lists can only be the outermost record: inside a composite their types are not readable.
  if (type == kFontLists || type == kAssociations || type == kResourceMappings) return d.List(type);
  // The template's root serves as the parent, so the outermost id must be found beneath it.
  return d.Composite(type, template_.Get(), 0);
}

GCountedPtr GSettingsCodec::Decode(GValueInStream& s, GDriverContextBase* context, int mode) {
  if (!ValidMode(mode)) return GCountedPtr();
  // The format does not store its total size, so everything left in the stream is taken as the
  // encoded settings; nothing else may follow them.
  const uint64_t remaining = s.Remaining();
  // The count is checked before a buffer of that size is allocated.
  if (!s.CheckCount(remaining, 1)) return GCountedPtr();
  std::vector<uint8_t> bytes(static_cast<size_t>(remaining));
  if (!s.GetUChars(bytes.data(), bytes.size())) return GCountedPtr();
  return DecodeBytes(bytes.data(), bytes.size(), context, mode);
}
