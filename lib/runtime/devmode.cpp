#include "runtime/devmode.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <istream>
#include <optional>
#include <ostream>
#include <vector>

#include "core/assoc.h"
#include "core/attrib.h"
#include "core/codecs.h"
#include "core/custsize.h"
#include "core/objstream.h"
#include "core/strconv.h"
#include "core/trace.h"
#include "core/valattr.h"
#include "runtime/compact.h"
#include "runtime/drvctx.h"
#include "runtime/duplexunit.h"
#include "runtime/media.h"
#include "runtime/mediaq.h"
#include "runtime/osfactry.h"
#include "runtime/prnenv.h"
#include "runtime/prnident.h"

namespace {

GValueAttribute* ValueOf(GObject* tree, int32_t id) { return FindKind<GValueAttribute>(tree, id); }

bool Read(GObject* tree, int32_t id, int16_t* value) {
  GValueAttribute* v = ValueOf(tree, id);
  if (v == nullptr) return false;
  *value = v->GetValue();
  return true;
}

int16_t ReadOr(GObject* tree, int32_t id, int16_t fallback) {
  int16_t v = fallback;
  Read(tree, id, &v);
  return v;
}

// Sets the value when the setting exists; answers whether it did.
bool Write(GObject* tree, int32_t id, int16_t value) {
  GValueAttribute* v = ValueOf(tree, id);
  if (v == nullptr) return false;
  v->SetValue(value);
  return true;
}

void SetBit(DEVMODEW& p, DWORD bit, bool on) {
  if (on) {
    p.dmFields |= bit;
  } else {
    p.dmFields &= ~bit;
  }
}

// Direct children of an object, borrowed.
std::vector<GObject*> Children(GObject* parent) {
  std::vector<GObject*> out;
  if (parent == nullptr) return out;
  std::unique_ptr<GIterator> it = parent->CreateIterator();
  while (it && it->Next()) {
    if (GObject* child = it->Current()) out.push_back(child);
  }
  return out;
}

uint16_t Le16(std::span<const uint8_t> b, size_t at) { return static_cast<uint16_t>(b[at] | (b[at + 1] << 8)); }

// A wide string from a zero-terminated array of at most n units.
std::u16string WideField(const WCHAR* field, size_t n) {
  std::u16string s;
  for (size_t i = 0; i < n && field[i] != 0; ++i) s += static_cast<char16_t>(field[i]);
  return s;
}

void SetWideField(WCHAR* field, size_t n, const std::u16string& text) {
  std::fill(field, field + n, WCHAR{0});
  for (size_t i = 0; i < text.size() && i + 1 < n; ++i) field[i] = static_cast<WCHAR>(text[i]);
}

// Memory object streams of the OS services, or plain ones when there are none.
std::unique_ptr<GObjectOutStream> MemoryOut(void* buffer, size_t size, int kind) {
  if (GOSFactory* os = GetOSFactory()) return os->CreateMemoryOutputStream(buffer, size, kind);
  return std::make_unique<GObjectOutStream>(buffer, size, kind);
}

std::unique_ptr<GObjectInStream> MemoryIn(const void* buffer, size_t size, int kind) {
  if (GOSFactory* os = GetOSFactory()) return os->CreateMemoryInputStream(buffer, size, kind);
  return std::make_unique<GObjectInStream>(buffer, size, kind);
}

// A leaf of the source (value or string) assigned to the same setting of the target, when it exists.
void AssignLeaf(GObject* target, GObject* source) {
  if (target == nullptr || source == nullptr) return;
  if (auto* from = dynamic_cast<GValueAttribute*>(source)) {
    if (auto* to = ValueOf(target, from->GetId())) to->SetValue(from->GetValue());
  } else if (auto* text = dynamic_cast<GStringAttribute*>(source)) {
    if (auto* to = FindKind<GStringAttribute>(target, text->GetId())) to->SetString(text->GetString());
  }
}

bool IsLeaf(GObject* o) { return dynamic_cast<GValueAttribute*>(o) != nullptr || dynamic_cast<GStringAttribute*>(o) != nullptr; }

// A print-quality record split into its preconditions, its code, its resolution and further settings.
// Whether the printer prints in colour: the job's own setting where it has one, else the printer's, where
// the model keeps it (and where the defaults read it).
bool ColorPrinting(GObject* job, GObject* printer, int16_t* color) {
  return Read(job, attrid::kColorPrinting, color) || Read(printer, attrid::kColorPrinting, color);
}

// A DEVMODE's copy count within the printer's range of copies: at least 1, at most the range's maximum.
int16_t CopiesInRange(GObject* printer, int16_t copies) {
  int16_t count = std::max<int16_t>(copies, 1);
  if (auto* range = FindKind<GRangeAttribute>(printer, attrid::kCopiesRange)) {
    count = std::clamp<int16_t>(count, std::max<int16_t>(range->GetMin(), 1), std::max<int16_t>(range->GetMax(), 1));
  }
  return count;
}

struct QualityRecord {
  std::vector<GObject*> before;
  int16_t code = 0;
  GObject* record = nullptr;
  std::vector<GObject*> further;
};

std::vector<QualityRecord> QualityRecords(GObject* printer) {
  std::vector<QualityRecord> out;
  for (GObject* record : Children(printer != nullptr ? printer->FindById(attrid::kQualityRecords) : nullptr)) {
    QualityRecord q;
    q.record = record;
    bool seen = false;
    for (GObject* child : Children(record)) {
      if (!seen && child->GetId() == attrid::kQualityCode) {
        auto* code = dynamic_cast<GValueAttribute*>(child);
        if (code == nullptr) break;
        q.code = code->GetValue();
        seen = true;
      } else if (!seen) {
        q.before.push_back(child);
      } else if (child->GetId() != attrid::kResolutionX && child->GetId() != attrid::kResolutionY &&
                 child->GetId() != attrid::kResolutionMode && IsLeaf(child)) {
        q.further.push_back(child);
      }
    }
    if (seen) out.push_back(q);
  }
  return out;
}

// The preconditions do not differ from the same settings of the job.
bool PreconditionsHold(const QualityRecord& q, GObject* settings) {
  for (GObject* condition : q.before) {
    GObject* job = settings != nullptr ? settings->FindById(condition->GetId()) : nullptr;
    if (job != nullptr && job->Differs(condition)) return false;
  }
  return true;
}

bool FurtherMatch(const QualityRecord& q, GObject* settings) {
  for (GObject* child : q.further) {
    GObject* job = settings != nullptr ? settings->FindById(child->GetId()) : nullptr;
    if (job != nullptr && job->Differs(child)) return false;
  }
  return true;
}

// The string of the association in list 193 whose key is the media id, and the reverse.
bool MediaNameOf(GObject* printer, int16_t mediaId, std::string* name) {
  for (GObject* child : Children(printer != nullptr ? printer->FindById(attrid::kMediaTypeNames) : nullptr)) {
    auto* a = dynamic_cast<MPersistentAssociation*>(child);
    auto* key = a != nullptr ? dynamic_cast<GValueAttribute*>(a->GetKey()) : nullptr;
    auto* value = a != nullptr ? dynamic_cast<GStringAttribute*>(a->GetValue()) : nullptr;
    if (key != nullptr && value != nullptr && key->GetValue() == mediaId) {
      *name = value->GetString();
      return true;
    }
  }
  return false;
}

bool MediaIdOfName(GObject* printer, const std::string& name, int16_t* mediaId) {
  for (GObject* child : Children(printer != nullptr ? printer->FindById(attrid::kMediaTypeNames) : nullptr)) {
    auto* a = dynamic_cast<MPersistentAssociation*>(child);
    auto* key = a != nullptr ? dynamic_cast<GValueAttribute*>(a->GetKey()) : nullptr;
    auto* value = a != nullptr ? dynamic_cast<GStringAttribute*>(a->GetValue()) : nullptr;
    if (key != nullptr && value != nullptr && value->GetString() == name) {
      *mediaId = key->GetValue();
      return true;
    }
  }
  return false;
}

// Dots to tenths of a millimetre.
int32_t DotsToTenthsMm(int32_t dots, int16_t resolution) {
  return resolution > 0 ? static_cast<int32_t>(int64_t{dots} * 254 / resolution) : 0;
}

int16_t Clamp16(int32_t v) { return static_cast<int16_t>(std::clamp<int32_t>(v, INT16_MIN, INT16_MAX)); }

}  // namespace

uint32_t FieldsCoveredBy(size_t dmSize) {
  struct Row {
    DWORD bit;
    size_t end;
  };
  static constexpr Row kRows[] = {
      {DM_ORIENTATION, offsetof(DEVMODEW, dmOrientation) + 2}, {DM_PAPERSIZE, offsetof(DEVMODEW, dmPaperSize) + 2},
      {DM_PAPERLENGTH, offsetof(DEVMODEW, dmPaperLength) + 2}, {DM_PAPERWIDTH, offsetof(DEVMODEW, dmPaperWidth) + 2},
      {DM_SCALE, offsetof(DEVMODEW, dmScale) + 2},             {DM_COPIES, offsetof(DEVMODEW, dmCopies) + 2},
      {DM_DEFAULTSOURCE, offsetof(DEVMODEW, dmDefaultSource) + 2},
      {DM_PRINTQUALITY, offsetof(DEVMODEW, dmPrintQuality) + 2}, {DM_COLOR, offsetof(DEVMODEW, dmColor) + 2},
      {DM_DUPLEX, offsetof(DEVMODEW, dmDuplex) + 2},           {DM_YRESOLUTION, offsetof(DEVMODEW, dmYResolution) + 2},
      {DM_TTOPTION, offsetof(DEVMODEW, dmTTOption) + 2},       {DM_COLLATE, offsetof(DEVMODEW, dmCollate) + 2},
      {DM_FORMNAME, offsetof(DEVMODEW, dmFormName) + 64},      {DM_ICMMETHOD, offsetof(DEVMODEW, dmICMMethod) + 4},
      {DM_ICMINTENT, offsetof(DEVMODEW, dmICMIntent) + 4},     {DM_MEDIATYPE, offsetof(DEVMODEW, dmMediaType) + 4},
      {DM_DITHERTYPE, offsetof(DEVMODEW, dmDitherType) + 4},
  };
  uint32_t mask = 0xFFFFFFFFu;
  for (const Row& row : kRows) {
    if (row.end > dmSize) mask &= ~row.bit;
  }
  return mask;
}

bool ReadCallerDevMode(std::span<const uint8_t> bytes, GCallerDevMode& out) {
  out = GCallerDevMode{};
  constexpr size_t kMinimum = offsetof(DEVMODEW, dmFields) + sizeof(DWORD);
  if (bytes.size() < kMinimum) {
    DRV_TRACE("DEVMODE refused: %zu bytes, fewer than the %zu up to its fields", bytes.size(), kMinimum);
    return false;
  }
  const size_t dmSize = Le16(bytes, offsetof(DEVMODEW, dmSize));
  const size_t extra = Le16(bytes, offsetof(DEVMODEW, dmDriverExtra));
  if (dmSize < kMinimum || dmSize > bytes.size()) {
    DRV_TRACE("DEVMODE refused: dmSize %zu does not fit its %zu bytes", dmSize, bytes.size());
    return false;
  }
  auto* record = reinterpret_cast<uint8_t*>(&out.record);
  std::memcpy(record, bytes.data(), std::min<size_t>(dmSize, devmode::kPublicSize));
  out.record.pub.dmFields &= FieldsCoveredBy(dmSize);
  // The private part follows the public part the caller has; it is read only when all of it was passed.
  if (extra >= devmode::kPrivateHeaderSize && dmSize + extra <= bytes.size()) {
    const size_t take = std::min<size_t>(extra, devmode::kDriverExtra);
    std::memcpy(record + devmode::kPublicSize, bytes.data() + dmSize, take);
    out.privateBytes = take;
  }
  return true;
}

// ---- GDevMode -------------------------------------------------------------------------------------------

GDevMode::GDevMode(GDriverContext* context) : context_(context), dm_(std::make_unique<GDevModeRecord>()) {
  std::memset(dm_.get(), 0, sizeof(GDevModeRecord));
  dm_->totalSize = devmode::kTotalSize;
  dm_->headerSize = devmode::kPrivateHeaderSize;
  dm_->version = devmode::kPrivateVersion;
  dm_->revision = devmode::kPrivateRevision;
}

GDevMode::GDevMode(const GDevMode& other)
    : context_(other.context_), dm_(std::make_unique<GDevModeRecord>(*other.dm_)), fromPrinter_(other.fromPrinter_),
      compact_(other.compact_), codec_(other.codec_), emf_(other.emf_) {
  if (GAttributeComposite* tree = other.GetSettings()) settings_ = GCountedPtr(tree->DeepCopy());
}

GDevMode::~GDevMode() = default;

int GDevMode::Attach(GDriverContext* context) {
  context_ = context;
  WriteDriverName();
  if (context_ != nullptr && GetDeviceName() != context_->GetPrinterName().substr(0, CCHDEVICENAME - 1)) {
    SetWideField(dm_->pub.dmDeviceName, CCHDEVICENAME, context_->GetPrinterName());
  }
  return 1;
}

void GDevMode::WriteDriverName() {
  std::array<uint8_t, 32> name{};
  if (context_ != nullptr) {
    const std::u16string& driver = context_->GetDriverName();
    for (size_t i = 0; i < driver.size() && i < name.size(); ++i) name[i] = static_cast<uint8_t>(driver[i] & 0xFF);
  }
  name[31] = 0;
  std::memcpy(dm_->driverName, name.data(), name.size());
}

GAttributeComposite* GDevMode::GetSettings() const { return settings_.As<GAttributeComposite>(); }

void GDevMode::HoldSettings(GCountedPtr settings) {
  if (settings && settings.As<GAttributeComposite>() == nullptr) settings.Reset();
  settings_ = std::move(settings);
}

std::u16string GDevMode::GetDeviceName() const { return WideField(dm_->pub.dmDeviceName, CCHDEVICENAME); }

std::string GDevMode::GetDriverName() const {
  std::string name;
  for (uint8_t c : dm_->driverName) {
    if (c == 0) break;
    name += static_cast<char>(c);
  }
  return name;
}

int16_t GDevMode::GetXResolution() { return ReadOr(GetSettings(), attrid::kResolutionX, 0); }
int16_t GDevMode::GetYResolution() { return ReadOr(GetSettings(), attrid::kResolutionY, 0); }

int16_t GDevMode::CompactMode() {
  if (compact_ == -1) {
    GObject* printer = context_ != nullptr ? context_->GetPrinterSettings() : nullptr;
    GObject* outer = printer != nullptr ? printer->FindById(attrid::kJobSettingsTemplate) : nullptr;
    GObject* inner = outer != nullptr ? outer->FindById(attrid::kSharedUIData) : nullptr;
    compact_ = ReadOr(inner, attrid::kCompactMode, 0);
  }
  return compact_;
}

int GDevMode::CopyOut(std::span<uint8_t> out) {
  if (out.size() < devmode::kTotalSize) return 0;
  dm_->driverName[31] = 0;
  std::memcpy(out.data(), dm_.get(), devmode::kTotalSize);
  return 1;
}

int GDevMode::CopyFrom(const GDevMode& other) {
  std::memcpy(dm_.get(), other.dm_.get(), devmode::kTotalSize);
  dm_->driverName[31] = 0;
  return 1;
}

int GDevMode::Equals(std::span<const uint8_t> caller) const {
  constexpr size_t kHeader = offsetof(DEVMODEW, dmFields);
  if (caller.size() < kHeader) return 0;
  const size_t dmSize = Le16(caller, offsetof(DEVMODEW, dmSize));
  const size_t extra = Le16(caller, offsetof(DEVMODEW, dmDriverExtra));
  if (dmSize != dm_->pub.dmSize || extra != dm_->pub.dmDriverExtra) return 0;
  const size_t total = dmSize + extra;
  if (total > caller.size() || total > devmode::kTotalSize) return 0;
  return std::memcmp(caller.data(), dm_.get(), total) == 0 ? 1 : 0;
}

namespace {

// The driver name as the private header holds it: the low byte of each UTF-16 unit, at most 31 of them.
std::array<uint8_t, 32> HeaderName(std::u16string_view name) {
  std::array<uint8_t, 32> bytes{};
  for (size_t i = 0; i < name.size() && i + 1 < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(name[i] & 0xFF);
  return bytes;
}

// Header driver names compared byte by byte up to the first zero (or all 32 bytes).
bool SameHeaderName(const uint8_t* a, const uint8_t* b) {
  for (size_t i = 0; i < 32; ++i) {
    if (a[i] != b[i]) return false;
    if (a[i] == 0) break;
  }
  return true;
}

// Whether a header driver name names another model of the driver: the driver of each model is named
// after the model's name in the printer model list, followed by the same words as this printer's driver
// name ("QX Trevan 5150dt PCL XL" beside "QX Trevan 5150dtn PCL XL").
bool NamesModelOfDriver(const uint8_t* name, GDriverContext* context) {
  GObject* printer = context != nullptr ? context->GetPrinterSettings() : nullptr;
  GObject* variants = printer != nullptr ? printer->FindById(attrid::kVariants) : nullptr;
  if (variants == nullptr) return false;
  std::vector<std::u16string> models;
  for (GObject* entry : Children(variants)) {
    for (GObject* child : Children(entry)) {
      auto* text = dynamic_cast<GStringAttribute*>(child);
      if (text != nullptr && child->GetId() == attrid::kVariantName && !text->GetString().empty()) {
        models.push_back(NarrowToWide(text->GetString()));
      }
    }
  }
  // This printer's own entry: the longest one that its driver name starts with, as a whole word.
  const std::u16string& own = context->GetDriverName();
  const std::u16string* entry = nullptr;
  for (const std::u16string& model : models) {
    const bool word = own.size() == model.size() || (own.size() > model.size() && own[model.size()] == u' ');
    if (word && own.starts_with(model) && (entry == nullptr || model.size() > entry->size())) entry = &model;
  }
  if (entry == nullptr) return false;
  const std::u16string_view words = std::u16string_view(own).substr(entry->size());
  for (const std::u16string& model : models) {
    if (SameHeaderName(name, HeaderName(model + std::u16string(words)).data())) return true;
  }
  return false;
}

}  // namespace

int GDevMode::IsCompatible(const GCallerDevMode& in) {
  const GDevModeRecord& dm = in.record;
  if (dm.pub.dmDriverExtra < devmode::kPrivateHeaderSize || in.privateBytes < devmode::kPrivateHeaderSize) return 0;
  // A DEVMODE of this driver made for another of its models carries the same settings tree.
  if (!SameHeaderName(dm.driverName, dm_->driverName) && !NamesModelOfDriver(dm.driverName, context_)) return 0;
  if (CompactMode() != 1) {
    if (dm.totalSize != dm_->totalSize || dm.headerSize != dm_->headerSize || dm.version != dm_->version ||
        dm.revision != dm_->revision || dm.blobCapacity != devmode::kBlobCapacity) {
      return 0;
    }
  }
  return 1;
}

// ---- the settings blob --------------------------------------------------------------------------------

bool GDevMode::SerializeSettings(GAttributeComposite* settings, std::vector<uint8_t>* serial) {
  if (settings == nullptr) return false;
  const bool compact = CompactMode() == 1;
  if (compact && codec_ == nullptr) return false;
  std::vector<uint8_t> buffer(devmode::kSerialBufferSize);
  std::unique_ptr<GObjectOutStream> stream =
      MemoryOut(buffer.data(), buffer.size(), compact ? kBinaryKind : kPortableKind);
  if (stream == nullptr) return false;
  const uint64_t start = stream->Tell();
  GValueOutStream& out = stream->GetStream();
  if (compact) {
    if (!codec_->Encode(*settings, out, compactmode::kNarrow)) return false;
  } else {
    WriteObject(out, settings);
  }
  out.Flush();
  if (!out.IsGood()) return false;
  const uint64_t end = stream->Tell();
  if (end <= start || end > buffer.size()) return false;
  serial->assign(buffer.begin() + static_cast<ptrdiff_t>(start), buffer.begin() + static_cast<ptrdiff_t>(end));
  return true;
}

uint16_t GDevMode::WriteSettingsBlob(GDevModeRecord& dm, GAttributeComposite* settings) {
  std::vector<uint8_t> serial;
  if (!SerializeSettings(settings, &serial)) return 0;
  std::array<uint8_t, devmode::kBlobCapacity> packed{};
  GMemoryInBuf inBuf(std::span<const uint8_t>(serial.data(), serial.size()));
  std::istream in(&inBuf);
  GMemoryOutBuf outBuf(packed);
  std::ostream packedOut(&outBuf);
  if (GBlobCompressor::Compress(in, packedOut) != 1) return 0;
  const size_t length = outBuf.Written();
  if (length == 0 || length > packed.size()) return 0;
  std::memcpy(dm.blob, packed.data(), packed.size());
  dm.blobCapacity = devmode::kBlobCapacity;
  return static_cast<uint16_t>(length);
}

bool GDevMode::ExpandSettingsBlob(const GDevModeRecord& dm, size_t blobBytes, int flags, std::vector<uint8_t>* serial) {
  if (dm.blobCapacity == 0 || dm.blob[0] == 0) return false;
  const size_t length = dm.blobLength;
  if (length == 0 || length > devmode::kBlobCapacity || length > blobBytes) {
    DRV_TRACE("settings blob refused: length %zu, %zu bytes passed (capacity %u)", length, blobBytes,
              static_cast<unsigned>(devmode::kBlobCapacity));
    return false;
  }

  std::vector<uint8_t> buffer(devmode::kSerialBufferSize);
  GMemoryInBuf inBuf(std::span<const uint8_t>(dm.blob, length));
  std::istream in(&inBuf);
  GMemoryOutBuf outBuf(buffer);
  std::ostream out(&outBuf);
  int expanded = 0;
  if ((flags & devmode::kReadLzw) != 0) {
    GLzwCodec lzw;
    expanded = lzw.Decode(in, out, buffer.size());
  } else {
    expanded = GBlobCompressor::Decompress(in, out);
  }
  out.flush();
  const char* form = (flags & devmode::kReadLzw) != 0 ? "LZW" : "zlib";
  if (expanded != 1 || !out) {
    DRV_TRACE("settings blob of %zu bytes refused: it does not expand as %s", length, form);
    return false;
  }
  const size_t size = outBuf.Written();
  if (size == 0 || size > buffer.size()) {
    DRV_TRACE("settings blob of %zu bytes refused: it expands to %zu bytes", length, size);
    return false;
  }
  buffer.resize(size);
  serial->swap(buffer);
  return true;
}

GCountedPtr GDevMode::DecodeSettings(std::span<const uint8_t> serial, int flags, bool* whole) {
  const bool useCodec = CompactMode() == 1 && (flags & devmode::kReadPersisted) == 0;
  if (useCodec && codec_ == nullptr) return GCountedPtr();
  std::unique_ptr<GObjectInStream> stream =
      MemoryIn(serial.data(), serial.size(), useCodec ? kBinaryKind : kPortableKind);
  if (stream == nullptr || !stream->GetStream().IsGood()) return GCountedPtr();
  GCountedPtr tree = useCodec ? codec_->Decode(stream->GetStream(), context_, compactmode::kNarrow)
                              : ReadObjectAs<GAttributeComposite>(stream->GetStream());
  if (whole != nullptr) *whole = stream->GetStream().IsGood() && stream->GetStream().Remaining() == 0;
  if (!tree || tree.As<GAttributeComposite>() == nullptr) {
    DRV_TRACE("settings blob refused: its %zu expanded bytes hold no settings tree (%s)", serial.size(),
              useCodec ? "compact" : "persisted");
    return GCountedPtr();
  }
  return tree;
}

GCountedPtr GDevMode::ReadSettingsBlob(const GDevModeRecord& dm, size_t blobBytes, int flags) {
  std::vector<uint8_t> serial;
  if (!ExpandSettingsBlob(dm, blobBytes, flags, &serial)) return GCountedPtr();
  return DecodeSettings(serial, flags);
}

GCountedPtr GDevMode::ReadLegacyBlob(const GDevModeRecord& dm, size_t blobBytes) {
  GCountedPtr old = ReadSettingsBlob(dm, blobBytes, devmode::kReadPersisted);
  if (!old) old = ReadSettingsBlob(dm, blobBytes, devmode::kReadPersisted | devmode::kReadLzw);
  if (!old) return GCountedPtr();
  // Brought to the model's current layout through the codec when there is one.
  GCountedPtr fresh = codec_ != nullptr ? RoundTripThroughCodec(*old, *codec_, context_, compactmode::kNarrow) : GCountedPtr(old->DeepCopy());
  if (!fresh || fresh.As<GAttributeComposite>() == nullptr) return GCountedPtr();
  if (context_ != nullptr) context_->CopyPrintingValues(old.Get(), fresh.Get());
  return fresh;
}

// ---- store and merge ----------------------------------------------------------------------------------

int GDevMode::Store(GAttributeComposite* settings) {
  if (settings != nullptr) HoldSettings(GCountedPtr(settings->DeepCopy()));
  GAttributeComposite* tree = GetSettings();
  if (tree == nullptr) return 0;
  const int result = SettingsToPublic(tree, *dm_);
  if (result != 1) return result;
  dm_->version = devmode::kPrivateVersion;
  dm_->revision = devmode::kPrivateRevision;
  const uint16_t length = WriteSettingsBlob(*dm_, tree);
  if (length == 0) return 0;
  dm_->blobLength = length;
  return 1;
}

int GDevMode::PrivatePartReads(std::span<const uint8_t> caller) {
  GCallerDevMode in;
  if (caller.empty() || !ReadCallerDevMode(caller, in)) return 1;
  if (IsCompatible(in) == 0) {
    // A public part of this driver's (its size and version) on this printer, or beside a header naming the
    // driver, was made with a private part: one missing, cut or whose header does not read is damage, not
    // a DEVMODE of another driver.
    const DEVMODEW& p = in.record.pub;
    const bool ours = p.dmSize == devmode::kPublicSize && p.dmDriverVersion == devmode::kDriverVersion &&
                      (SameHeaderName(in.record.driverName, dm_->driverName) ||
                       NamesModelOfDriver(in.record.driverName, context_) ||
                       (context_ != nullptr &&
                        WideField(p.dmDeviceName, CCHDEVICENAME) == context_->GetPrinterName().substr(0, CCHDEVICENAME - 1)));
    return ours ? 0 : 1;
  }
  if (in.record.blob[0] == 0) return 1;
  return ReadSettingsBlob(in.record, in.BlobBytes(), 0) || ReadLegacyBlob(in.record, in.BlobBytes()) ? 1 : 0;
}

int GDevMode::Merge(std::span<const uint8_t> caller) {
  privateDropped_ = 0;
  traysMoved_ = 0;
  sidesDropped_ = 0;
  if (caller.empty()) return 0;
  GCallerDevMode in;
  if (!ReadCallerDevMode(caller, in)) return 0;
  GCountedPtr tree;
  if (IsCompatible(in) != 0) {
    if (in.record.blob[0] != 0) {
      tree = ReadSettingsBlob(in.record, in.BlobBytes(), 0);
      // The caller's blob may be of an earlier form (fully persisted, or LZW-compressed).
      if (!tree) tree = ReadLegacyBlob(in.record, in.BlobBytes());
      // A blob that is there but cannot be read (damaged): the held settings (the printer's) stand for
      // it, and the public fields that read are taken over them, as from a DEVMODE of another driver.
      if (!tree) {
        DRV_TRACE("DEVMODE's settings blob cannot be read in any form: the printer's settings stand for it, with "
                  "its public fields");
        privateDropped_ = 1;
      }
    } else {
      tree = ReadLegacyBlob(*dm_, devmode::kBlobCapacity);
    }
    dm_->appFlags = in.record.appFlags;
    dm_->timeZoneBias = in.record.timeZoneBias;
  } else {
    DRV_TRACE("DEVMODE of another driver or layout: only its public fields are taken");
  }
  if (tree) {
    PublicToSettings(in.record, tree.As<GAttributeComposite>());
    HoldSettings(std::move(tree));
  } else {
    PublicToSettings(in.record, GetSettings());
  }
  // A DEVMODE of the driver may name trays this printer has not installed (made for another model, or for
  // this one before its device sheet took the tray out): they print from automatic selection, as this
  // printer's sheet shows them.
  if (IsCompatible(in) != 0) traysMoved_ = SelectInstalledTrays(GetSettings());
  sidesDropped_ = DropTwoSidedWithoutMeans(GetSettings());
  Store(nullptr);
  return 1;
}

int GDevMode::DropTwoSidedWithoutMeans(GAttributeComposite* s) {
  GObject* printer = context_ != nullptr ? context_->GetPrinterSettings() : nullptr;
  if (s == nullptr || PrintsTwoSided(printer)) return 0;
  int changed = 0;
  // A booklet's sheets are printed on both sides: the sheet turns it off as it hides it.
  if (ReadOr(s, attrid::kBooklet, 0) != 0) changed = Write(s, attrid::kBooklet, 0) ? 1 : 0;
  return devmode::MakeOneSided(s) ? 1 : changed;
}

bool devmode::HeaderPrints(size_t dmSize, size_t dmDriverExtra) {
  return dmSize >= kOldestPublicSize && dmSize + dmDriverExtra <= kLargestDevMode;
}

bool devmode::MakeOneSided(GObject* settings) {
  if (ReadOr(settings, attrid::kDuplex, 0) == 0) return false;
  Write(settings, attrid::kDuplex, 0);
  int16_t order = 0;
  if (ReadOr(settings, attrid::kReverseByDuplex, 0) != 0 && Read(settings, attrid::kPrintOrder, &order))
    Write(settings, attrid::kPrintOrder, order == 0 ? 1 : 0);
  return true;
}

bool GDevMode::PrintsTwoSided(GObject* printer) {
  // Without the item the printer has no duplex unit, as the model's installed options have it.
  return printer == nullptr || ReadOr(printer, attrid::kDuplexUnitInstalled, 0) != 0 ||
         ReadOr(printer, attrid::kManualDuplex, 0) != 0;
}

int GDevMode::SelectInstalledTrays(GObject* s) {
  if (s == nullptr || context_ == nullptr || context_->GetPaperHandlingDevices() == nullptr) return 0;
  int changed = 0;
  for (int32_t id : {attrid::kPaperSource, attrid::kOtherPaperSource, attrid::kLastPageTray, attrid::kBackCoverSource,
                     attrid::kFrontCoverSource}) {
    int16_t tray = 0;
    if (!Read(s, id, &tray) || tray == devmode::kAutomaticTray || context_->HasInstalledTray(tray) != 0) continue;
    Write(s, id, devmode::kAutomaticTray);
    changed = 1;
  }
  return changed;
}

// ---- defaults and fixes -------------------------------------------------------------------------------

int GDevMode::SetDefaults() {
  DEVMODEW& p = dm_->pub;
  GObject* printer = context_ != nullptr ? context_->GetPrinterSettings() : nullptr;
  std::memset(&p, 0, sizeof p);
  if (context_ != nullptr) SetWideField(p.dmDeviceName, CCHDEVICENAME, context_->GetPrinterName());
  p.dmSpecVersion = SpecVersion();
  p.dmDriverVersion = devmode::kDriverVersion;
  p.dmSize = devmode::kPublicSize;
  p.dmDriverExtra = devmode::kDriverExtra;
  p.dmFields = 0;
  p.dmPaperSize = 1;
  SetWideField(p.dmFormName, CCHFORMNAME, u"Letter");
  p.dmFields |= DM_FORMNAME;
  p.dmCollate = 0;
  // The colour-matching fields keep the values derived from the model.
  if (ReadOr(printer, attrid::kColorMatching, 0) == 1) {
    switch (ReadOr(printer, attrid::kIcmMethod, 0)) {
      case 1: p.dmICMMethod = 2; break;
      case 2: p.dmICMMethod = 3; break;
      case 3: p.dmICMMethod = 4; break;
      default: p.dmICMMethod = 1; break;
    }
    p.dmFields |= DM_ICMMETHOD;
    switch (ReadOr(printer, attrid::kIcmIntent, 0)) {
      case 1: p.dmICMIntent = 1; break;
      case 2: p.dmICMIntent = 3; break;
      case 3: p.dmICMIntent = 4; break;
      default: p.dmICMIntent = 2; break;
    }
    p.dmFields |= DM_ICMINTENT;
  }
  p.dmScale = 100;
  const int colorCapability = context_ != nullptr ? context_->GetColorCapability() : 0;
  if (ReadOr(printer, attrid::kColorPrinting, 0) != 0 && colorCapability != 1) {
    p.dmFields &= ~DM_COLOR;
    p.dmColor = 1;
  } else {
    p.dmFields |= DM_COLOR;
    p.dmColor = 2;
  }
  p.dmFields |= DM_DUPLEX;
  p.dmDuplex = 1;

  dm_->totalSize = devmode::kTotalSize;
  dm_->headerSize = devmode::kPrivateHeaderSize;
  dm_->appFlags = 0;
  dm_->timeZoneBias = 0;
  WriteDriverName();
  dm_->version = devmode::kPrivateVersion;
  dm_->revision = devmode::kPrivateRevision;
  dm_->blobCapacity = devmode::kBlobCapacity;
  dm_->blobLength = 0;
  dm_->blob[0] = 0;
  ApplyColorAppFlag();
  return 1;
}

void GDevMode::ApplyColorAppFlag() {
  if (context_ == nullptr || (context_->GetAppFlags() & devmode::kMonochromeFlag) == 0) return;
  const int capability = context_->GetColorCapability();
  if (dm_->pub.dmColor == 2 && (capability == 0 || capability == 2)) {
    dm_->pub.dmColor = 1;
    dm_->pub.dmFields |= DM_COLOR;
  }
}

int GDevMode::FixCollate() {
  DEVMODEW& p = dm_->pub;
  if (p.dmSpecVersion < 0x30A || p.dmSize < devmode::kPublicSize) return 1;
  if (p.dmSpecVersion != 0x400 && p.dmSpecVersion != 0x401) return 1;
  GObject* printer = context_ != nullptr ? context_->GetPrinterSettings() : nullptr;
  if (ReadOr(printer, attrid::kCollateSupported, 0) != 0) {
    if ((p.dmFields & DM_COLLATE) != 0) {
      if (p.dmCollate != 0 && p.dmCollate != 1) p.dmCollate = 1;
    } else {
      p.dmFields |= DM_COLLATE;
      p.dmCollate = 1;
    }
  } else {
    p.dmFields &= ~DM_COLLATE;
    p.dmCollate = 0;
  }
  return 1;
}

int GDevMode::GetMediaSize(int16_t mediaId, int16_t angle, int16_t xRes, int16_t yRes, int32_t* width,
                           int32_t* height) {
  return context_ != nullptr ? MediaSizeInList(context_->GetMediaSizes(), mediaId, angle, xRes, yRes, width, height)
                             : 0;
}

int GDevMode::IsPaperPrintable(int16_t angle, int16_t xRes, int16_t yRes, int check, int16_t paperCode) {
  return context_ != nullptr ? context_->IsFormPrintable(angle, xRes, yRes, check, paperCode) : 0;
}

int GDevMode::FindFormResolution(const std::u16string&, int16_t, int16_t, int16_t) { return 0; }

// ---- settings to public fields ------------------------------------------------------------------------

int GDevMode::SettingsToPublic(GAttributeComposite* s, GDevModeRecord& dm) {
  DEVMODEW& p = dm.pub;
  GObject* printer = context_ != nullptr ? context_->GetPrinterSettings() : nullptr;
  int16_t v = 0;

  if (Read(s, attrid::kOrientation, &v)) {
    if (v == 0 || v == 180) p.dmOrientation = 1;
    if (v == 90 || v == 270) p.dmOrientation = 2;
    SetBit(p, DM_ORIENTATION, true);
  } else {
    SetBit(p, DM_ORIENTATION, false);
  }

  int16_t paper = 0;
  const bool hasPaper = Read(s, attrid::kPaper, &paper);
  int16_t code = 0;
  if (hasPaper && context_ != nullptr && context_->MapFormToPaper(paper, &code) != 0) {
    p.dmPaperSize = code;
    SetBit(p, DM_PAPERSIZE, true);
  } else {
    SetBit(p, DM_PAPERSIZE, false);
  }
  if (hasPaper && paper == mediaid::kFirstCustom) {
    if (Read(s, attrid::kCustomWidth, &v)) {
      p.dmPaperWidth = v;
      SetBit(p, DM_PAPERWIDTH, true);
    }
    if (Read(s, attrid::kCustomLength, &v)) {
      p.dmPaperLength = v;
      SetBit(p, DM_PAPERLENGTH, true);
    }
  } else if (hasPaper && context_ != nullptr && (context_->GetAppFlags() & devmode::kPaperSizeFlag) != 0) {
    int16_t x = 0;
    int16_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
    if (Read(s, attrid::kResolutionX, &x) && Read(s, attrid::kResolutionY, &y) &&
        GetMediaSize(paper, 0, x, y, &width, &height) != 0) {
      p.dmPaperWidth = Clamp16(DotsToTenthsMm(width, x));
      p.dmPaperLength = Clamp16(DotsToTenthsMm(height, y));
      SetBit(p, DM_PAPERWIDTH | DM_PAPERLENGTH, true);
    }
  }

  if (Read(s, attrid::kCopies, &v)) {
    p.dmCopies = v;
    SetBit(p, DM_COPIES, true);
  } else {
    SetBit(p, DM_COPIES, false);
  }

  // The tray through the OS tray map; a tray without a mapping leaves the field as it was.
  GResourceMappingList* trays = context_ != nullptr ? context_->GetOSTrayMap() : nullptr;
  GResourceMapping* tray = Read(s, attrid::kPaperSource, &v) && trays != nullptr ? trays->FindByKeyId(v) : nullptr;
  if (tray != nullptr) p.dmDefaultSource = tray->GetMappedId();
  SetBit(p, DM_DEFAULTSOURCE, tray != nullptr);
  if (auto* name = FindKind<GStringAttribute>(s, attrid::kMediaType)) {
    int16_t source = 0;
    if (SourceForMediaName(printer, name->GetString(), &source) != 0) {
      p.dmDefaultSource = source;
      SetBit(p, DM_DEFAULTSOURCE, true);
    }
  }

  int16_t x = 0;
  int16_t y = 0;
  if (Read(s, attrid::kResolutionX, &x) && Read(s, attrid::kResolutionY, &y)) {
    int16_t quality = 0;
    int16_t found = 0;
    if (Read(s, attrid::kQualityCode, &quality) && quality <= 0 && FindPrintQuality(s, x, y, &found) != 0) {
      p.dmPrintQuality = found;
      p.dmYResolution = y;
      SetBit(p, DM_PRINTQUALITY, true);
      SetBit(p, DM_YRESOLUTION, false);
    } else {
      p.dmPrintQuality = x;
      p.dmYResolution = y;
      SetBit(p, DM_PRINTQUALITY | DM_YRESOLUTION, true);
    }
  } else {
    SetBit(p, DM_PRINTQUALITY | DM_YRESOLUTION, false);
  }

  int16_t color = 0;
  if (ColorPrinting(s, printer, &color) && color != 0) {
    int16_t grey = 0;
    const bool hasGrey = Read(s, attrid::kPrintColorAsGray, &grey);
    p.dmColor = hasGrey && (grey == 1 || grey == 3) ? 1 : 2;
    const int capability = context_ != nullptr ? context_->GetColorCapability() : 0;
    SetBit(p, DM_COLOR, hasGrey && (capability == 0 || capability == 1));
  } else {
    p.dmColor = 2;
    SetBit(p, DM_COLOR, true);
  }

  int16_t matching = 0;
  if (!Read(s, attrid::kColorMatching, &matching)) {
    SetBit(p, DM_ICMMETHOD, false);
  } else if (matching != 1) {
    p.dmICMMethod = 1;
    SetBit(p, DM_ICMMETHOD, true);
  } else {
    SetBit(p, DM_ICMMETHOD, true);
    const int16_t method = ReadOr(s, attrid::kIcmMethod, 0);
    if (method == 0) {
      p.dmICMMethod = 1;
    } else if (method >= 1 && method <= 3) {
      p.dmICMMethod = 2;
      p.dmICMIntent = 2;
    } else {
      SetBit(p, DM_ICMMETHOD, false);
    }
    int16_t intent = 0;
    if (Read(s, attrid::kIcmIntent, &intent) && intent >= 0 && intent <= 3) {
      static constexpr DWORD kIntents[] = {2, 1, 3, 4};
      p.dmICMIntent = kIntents[intent];
      SetBit(p, DM_ICMINTENT, true);
    } else {
      SetBit(p, DM_ICMINTENT, false);
    }
  }

  if (Read(s, attrid::kDuplex, &v)) {
    if (v == 1) {
      p.dmDuplex = p.dmOrientation == 1 ? 3 : 2;
    } else if (v == 2) {
      p.dmDuplex = p.dmOrientation == 2 ? 3 : 2;
    } else {
      p.dmDuplex = 1;
    }
    SetBit(p, DM_DUPLEX, true);
  } else {
    SetBit(p, DM_DUPLEX, false);
  }

  int16_t collate = 0;
  if (ReadOr(printer, attrid::kCollateSupported, 0) != 0 && Read(s, attrid::kCollate, &collate)) {
    p.dmCollate = collate == 1 ? 1 : 0;
    SetBit(p, DM_COLLATE, true);
  } else {
    p.dmCollate = 0;
    SetBit(p, DM_COLLATE, false);
  }
  return 1;
}

// ---- public fields to settings ------------------------------------------------------------------------

int GDevMode::PublicToSettings(const GDevModeRecord& dm, GAttributeComposite* s) {
  if (s == nullptr) return 1;
  const DEVMODEW& p = dm.pub;
  GObject* printer = context_ != nullptr ? context_->GetPrinterSettings() : nullptr;
  const auto given = [&p](DWORD field) { return (p.dmFields & field) != 0; };

  if (given(DM_ORIENTATION)) OrientationToSettings(p, s, printer);
  if (given(DM_DEFAULTSOURCE)) SourceToSettings(p, s, printer);
  // A resolution needs both axes, unless the quality is a code.
  if (given(DM_PRINTQUALITY) && (given(DM_YRESOLUTION) || p.dmPrintQuality < 0)) ResolutionToSettings(p, s, printer);
  if (given(DM_PAPERSIZE)) PaperToSettings(p, s);
  if (given(DM_COPIES)) Write(s, attrid::kCopies, CopiesInRange(printer, p.dmCopies));
  if (given(DM_COLOR)) ColorToSettings(p, s);
  ColorMatchingToSettings(p, s);
  if (given(DM_DUPLEX)) DuplexToSettings(p, s);
  CollationToSettings(p, s, printer);
  return 1;
}

// Portrait or landscape, kept rotated when the settings are rotated (or when the model rotates a
// change of orientation), as far as the model offers the angle.
void GDevMode::OrientationToSettings(const DEVMODEW& p, GAttributeComposite* s, GObject* printer) {
  if (p.dmOrientation != 1 && p.dmOrientation != 2) return;
  int16_t angle = 0;
  if (!Read(s, attrid::kOrientation, &angle)) return;
  const bool portrait = p.dmOrientation == 1;
  bool rotated = angle == 180 || angle == 270;
  if (ReadOr(printer, attrid::kOrientationRotation, 0) != 0) {
    rotated = rotated || (portrait && angle == 90) || (!portrait && angle == 0);
  }
  const int16_t aim = portrait ? (rotated ? 180 : 0) : (rotated ? 270 : 90);
  const int16_t fallback = portrait ? 0 : 90;
  bool hasAim = false;
  bool hasFallback = false;
  for (GObject* choice : Children(printer != nullptr ? printer->FindById(attrid::kOrientations) : nullptr)) {
    if (auto* value = dynamic_cast<GValueAttribute*>(choice)) {
      hasAim = hasAim || value->GetValue() == aim;
      hasFallback = hasFallback || value->GetValue() == fallback;
    }
  }
  if (hasAim) {
    Write(s, attrid::kOrientation, aim);
  } else if (hasFallback) {
    Write(s, attrid::kOrientation, fallback);
  }
}

// The tray through the OS tray map, or else the media type of the source's name.
void GDevMode::SourceToSettings(const DEVMODEW& p, GAttributeComposite* s, GObject* printer) {
  GResourceMappingList* trays = context_ != nullptr ? context_->GetOSTrayMap() : nullptr;
  GResourceMapping* tray = trays != nullptr ? trays->FindByMappedId(p.dmDefaultSource) : nullptr;
  std::string name;
  if (tray != nullptr) {
    Write(s, attrid::kPaperSource, tray->GetKeyId());
  } else if (MediaNameForSource(printer, p.dmDefaultSource, &name) != 0) {
    if (auto* text = FindKind<GStringAttribute>(s, attrid::kMediaType)) text->SetString(name);
  }
}

// The resolution and mode of a quality code, or the resolution given in dots per inch (when the context
// supports it) with its quality code; then the resolution list's mode and dither key for it.
void GDevMode::ResolutionToSettings(const DEVMODEW& p, GAttributeComposite* s, GObject* printer) {
  const int16_t currentX = ReadOr(s, attrid::kResolutionX, 0);
  const int16_t currentY = ReadOr(s, attrid::kResolutionY, 0);
  int16_t x = currentX;
  int16_t y = currentY;
  int16_t mode = ReadOr(s, attrid::kResolutionMode, 1);
  if (p.dmPrintQuality < 0) {
    int16_t qx = 0;
    int16_t qy = 0;
    int16_t qmode = mode;
    if (QualityToResolution(s, p.dmPrintQuality, &qx, &qy, &qmode) != 0) {
      x = qx;
      y = qy;
      mode = qmode;
    }
  } else {
    if (context_ != nullptr && context_->IsResolutionSupported(p.dmPrintQuality, p.dmYResolution) != 0) {
      x = p.dmPrintQuality;
      y = p.dmYResolution;
    }
    if (ValueOf(s, attrid::kQualityCode) != nullptr) {
      int16_t code = 0;
      bool found = FindPrintQuality(s, x, y, &code) != 0;
      if (!found) {
        x = currentX;
        y = currentY;
        found = FindPrintQuality(s, x, y, &code) != 0;
      }
      Write(s, attrid::kQualityCode, found ? code : p.dmPrintQuality);
    }
  }
  Write(s, attrid::kResolutionX, x);
  Write(s, attrid::kResolutionY, y);
  Write(s, attrid::kResolutionMode, mode);
  ResolutionEntryToSettings(s, printer, x, y);
}

// The resolution list decides the mode and the dither key that go with the settings' resolution: the
// settings keep theirs when an entry of that resolution has them, else they take the last such entry's.
void GDevMode::ResolutionEntryToSettings(GAttributeComposite* s, GObject* printer, int16_t x, int16_t y) {
  std::vector<GObject*> entries = Children(printer != nullptr ? printer->FindById(attrid::kResolutionList) : nullptr);
  GObject* last = nullptr;
  bool modeCarried = false;
  bool extraCarried = false;
  const int16_t currentMode = ReadOr(s, attrid::kResolutionMode, 1);
  const int16_t currentExtra = ReadOr(s, attrid::kResolutionDitherKey, 0);
  for (GObject* entry : entries) {
    if (ReadOr(entry, attrid::kResolutionX, -1) != x || ReadOr(entry, attrid::kResolutionY, -1) != y) continue;
    last = entry;
    if (ReadOr(entry, attrid::kResolutionMode, 1) == currentMode) {
      modeCarried = true;
      int16_t extra = 0;
      if (Read(entry, attrid::kResolutionDitherKey, &extra) && extra == currentExtra) extraCarried = true;
    }
  }
  if (!modeCarried) Write(s, attrid::kResolutionMode, last != nullptr ? ReadOr(last, attrid::kResolutionMode, 1) : 1);
  if (ValueOf(s, attrid::kResolutionDitherKey) != nullptr && !entries.empty() &&
      ValueOf(entries.back(), attrid::kResolutionDitherKey) != nullptr && !extraCarried) {
    Write(s, attrid::kResolutionDitherKey, last != nullptr ? ReadOr(last, attrid::kResolutionDitherKey, 0) : 0);
  }
}

// The paper of the paper code (the default paper when the code has none); a custom paper takes its
// width and length.
void GDevMode::PaperToSettings(const DEVMODEW& p, GAttributeComposite* s) {
  int16_t paper = 0;
  if (context_ == nullptr || context_->MapPaperToForm(p.dmPaperSize, &paper) == 0) {
    paper = context_ != nullptr ? context_->GetDefaultPaperId() : mediaid::kLetter;
  }
  Write(s, attrid::kPaper, paper);
  if (paper == mediaid::kFirstCustom) CustomSizeToSettings(p, s);
}

void GDevMode::CustomSizeToSettings(const DEVMODEW& p, GAttributeComposite* s) {
  int32_t width = 0;
  int32_t length = 0;
  if (!CustomSizeOf(p, s, &width, &length)) return;
  for (auto [id, value] : {std::pair{attrid::kCustomWidth, width}, std::pair{attrid::kCustomLength, length}}) {
    if (!Write(s, id, Clamp16(value))) s->AddChild(new GValueAttribute(Clamp16(value), id));
  }
}

bool GDevMode::CustomSizeOf(const DEVMODEW& p, GAttributeComposite* s, int32_t* widthOut, int32_t* lengthOut) {
  const int16_t xRes = ReadOr(s, attrid::kResolutionX, 0);
  const int16_t yRes = ReadOr(s, attrid::kResolutionY, 0);
  const int16_t angle = ReadOr(s, attrid::kOrientation, 0);
  bool known = false;
  int32_t width = 0;
  int32_t length = 0;
  if ((p.dmFields & DM_PAPERWIDTH) != 0) {
    width = p.dmPaperWidth;
    length = p.dmPaperLength;
    int32_t w = 0;
    int32_t h = 0;
    if (GetMediaSize(mediaid::kCustomMinimum, 0, xRes, yRes, &w, &h) != 0) {
      width = std::max(width, DotsToTenthsMm(w, xRes));
      length = std::max(length, DotsToTenthsMm(h, yRes));
    }
    if (GetMediaSize(mediaid::kCustomMaximum, 0, xRes, yRes, &w, &h) != 0) {
      width = std::min(width, DotsToTenthsMm(w, xRes));
      length = std::min(length, DotsToTenthsMm(h, yRes));
    }
    known = true;
  } else if (context_ != nullptr) {
    int32_t w = 0;
    int32_t h = 0;
    if (GetMediaSize(context_->GetDefaultPaperId(), angle, xRes, yRes, &w, &h) != 0) {
      width = DotsToTenthsMm(w, xRes);
      length = DotsToTenthsMm(h, yRes);
      known = true;
    }
  }
  *widthOut = width;
  *lengthOut = length;
  return known;
}

// Monochrome or colour, as far as the settings print in colour and have the grey setting.
void GDevMode::ColorToSettings(const DEVMODEW& p, GAttributeComposite* s) {
  int16_t color = 0;
  GObject* printer = context_ != nullptr ? context_->GetPrinterSettings() : nullptr;
  if (!ColorPrinting(s, printer, &color) || color != 1 || ValueOf(s, attrid::kPrintColorAsGray) == nullptr) return;
  const int capability = context_ != nullptr ? context_->GetColorCapability() : 0;
  if (p.dmColor == 1) {
    Write(s, attrid::kPrintColorAsGray, capability == 2 ? 3 : 1);
  } else if (p.dmColor == 2) {
    Write(s, attrid::kPrintColorAsGray, capability == 1 ? 0 : (capability != 0 ? 3 : 1));
  }
}

// The ICM method and intent, when the settings do colour matching.
void GDevMode::ColorMatchingToSettings(const DEVMODEW& p, GAttributeComposite* s) {
  const bool matching = ReadOr(s, attrid::kColorMatching, 0) == 1;
  if (!matching) return;
  if ((p.dmFields & DM_ICMMETHOD) != 0) {
    Write(s, attrid::kIcmMethod, p.dmICMMethod >= 2 && p.dmICMMethod <= 4 ? 1 : 0);
  }
  if ((p.dmFields & DM_ICMINTENT) != 0) {
    int16_t intent = 0;
    if (p.dmICMIntent == 1) intent = 1;
    if (p.dmICMIntent == 3) intent = 2;
    if (p.dmICMIntent == 4) intent = 3;
    Write(s, attrid::kIcmIntent, intent);
  }
}

// Two-sided printing: the DEVMODE's binding edge read against the settings' orientation.
void GDevMode::DuplexToSettings(const DEVMODEW& p, GAttributeComposite* s) {
  const int16_t angle = ReadOr(s, attrid::kOrientation, 0);
  const bool upright = angle == 0 || angle == 180;
  const bool sideways = angle == 90 || angle == 270;
  int16_t duplex = 0;
  if (p.dmDuplex == 2) duplex = upright ? 2 : (sideways ? 1 : 0);
  if (p.dmDuplex == 3) duplex = upright ? 1 : (sideways ? 2 : 0);
  const bool wasTwoSided = ReadOr(s, attrid::kDuplex, 0) != 0;
  Write(s, attrid::kDuplex, duplex);
  // Where the model reverses two-sided jobs by how their sheets stack (1116), turning two-sided printing
  // on or off sets the page order as the sheet's two-sided printing does: a two-sided job stacks in order.
  if ((duplex != 0) != wasTwoSided && ReadOr(s, attrid::kReverseByDuplex, 0) != 0)
    Write(s, attrid::kPrintOrder, duplex != 0 ? 1 : 0);
  int16_t symmetric = 0;
  if (duplex != 0 && Read(s, attrid::kSymmetricDuplexMargins, &symmetric)) {
    Write(s, attrid::kSymmetricMargins, symmetric == 1 ? 1 : 0);
  }
}

// Collation when the DEVMODE asks for it and the model collates; off when it is off or the model does not
// collate. A DEVMODE that names no collation (or another value) makes no choice: the setting stays as it
// is, the printer's default for a job that never chose.
void GDevMode::CollationToSettings(const DEVMODEW& p, GAttributeComposite* s, GObject* printer) {
  const bool supported = ReadOr(printer, attrid::kCollateSupported, 0) != 0;
  const bool given = (p.dmFields & DM_COLLATE) != 0;
  if (!supported || (given && p.dmCollate == 0)) {
    Write(s, attrid::kCollate, 0);
  } else if (given && p.dmCollate == 1) {
    Write(s, attrid::kCollate, 1);
  }
}

// ---- print quality ------------------------------------------------------------------------------------

int GDevMode::QualityToResolution(GAttributeComposite* s, int16_t code, int16_t* x, int16_t* y, int16_t* mode) {
  GObject* printer = context_ != nullptr ? context_->GetPrinterSettings() : nullptr;
  std::vector<QualityRecord> records = QualityRecords(printer);
  if (!records.empty()) {
    for (const QualityRecord& q : records) {
      if (q.code != code || !PreconditionsHold(q, s)) continue;
      Read(q.record, attrid::kResolutionX, x);
      Read(q.record, attrid::kResolutionY, y);
      Read(q.record, attrid::kResolutionMode, mode);
      for (GObject* further : q.further) AssignLeaf(s, further);
      return 1;
    }
    return 0;
  }
  if (code < -4 || code > -1) return 0;
  std::vector<GObject*> entries = Children(printer != nullptr ? printer->FindById(attrid::kResolutionList) : nullptr);
  if (entries.empty()) return 0;
  const size_t index = std::min<size_t>(static_cast<size_t>(code + 4), entries.size() - 1);
  Read(entries[index], attrid::kResolutionX, x);
  Read(entries[index], attrid::kResolutionY, y);
  Read(entries[index], attrid::kResolutionMode, mode);
  return 1;
}

int GDevMode::FindPrintQuality(GAttributeComposite* s, int16_t x, int16_t y, int16_t* code) {
  GObject* printer = context_ != nullptr ? context_->GetPrinterSettings() : nullptr;
  std::vector<QualityRecord> records = QualityRecords(printer);
  if (!records.empty()) {
    const QualityRecord* near = nullptr;
    for (const QualityRecord& q : records) {
      if (!PreconditionsHold(q, s) || ReadOr(q.record, attrid::kResolutionX, -1) != x ||
          ReadOr(q.record, attrid::kResolutionY, -1) != y) {
        continue;
      }
      if (FurtherMatch(q, s)) {
        *code = q.code;
        return 1;
      }
      near = &q;
    }
    if (near == nullptr) return 0;
    for (GObject* further : near->further) AssignLeaf(s, further);
    *code = near->code;
    return 1;
  }
  // Without quality records the resolution list answers. One size may be listed in several modes (600 dpi
  // photo and normal): the entry in the job's own mode is preferred, so that the code merges back to the
  // same mode; otherwise the first entry of the size.
  const int16_t jobMode = ReadOr(s, attrid::kResolutionMode, 1);
  std::optional<int16_t> firstOfSize;
  for (GObject* entry : Children(printer != nullptr ? printer->FindById(attrid::kResolutionList) : nullptr)) {
    int16_t found = 0;
    if (ReadOr(entry, attrid::kResolutionX, -1) != x || ReadOr(entry, attrid::kResolutionY, -1) != y ||
        !Read(entry, attrid::kQualityCode, &found)) {
      continue;
    }
    if (ReadOr(entry, attrid::kResolutionMode, 1) == jobMode) {
      *code = found;
      return 1;
    }
    if (!firstOfSize) firstOfSize = found;
  }
  if (!firstOfSize) return 0;
  *code = *firstOfSize;
  return 1;
}

// ---- sources by media name ----------------------------------------------------------------------------

int GDevMode::SourceForMediaName(GObject* printer, const std::string& name, int16_t* source) {
  int16_t media = 0;
  if (context_ == nullptr || !MediaIdOfName(printer, name, &media)) return 0;
  if (GResourceMappingList* resources = context_->GetResourceMappings()) {
    if (GResourceMapping* mapping = resources->FindByKeyId(media)) {
      *source = mapping->GetMappedId();
      return 1;
    }
  }
  // The job's added entries exist only once the job settings do.
  if (!context_->HasJobSettings()) return 0;
  GResourceMappingList job;
  context_->GetJobSettings(job);
  if (GResourceMapping* mapping = job.FindByKeyId(media)) {
    *source = mapping->GetMappedId();
    return 1;
  }
  return 0;
}

int GDevMode::MediaNameForSource(GObject* printer, int16_t source, std::string* name) {
  if (context_ == nullptr) return 0;
  if (GResourceMappingList* resources = context_->GetResourceMappings()) {
    if (GResourceMapping* mapping = resources->FindByMappedId(source)) {
      return MediaNameOf(printer, mapping->GetKeyId(), name) ? 1 : 0;
    }
  }
  if (!context_->HasJobSettings()) return 0;
  GResourceMappingList job;
  GObject* list = context_->GetJobSettings(job);
  std::vector<GObject*> entries = Children(list);
  for (uint32_t i = 0; i < job.GetCount() && i < entries.size(); ++i) {
    auto* mapping = dynamic_cast<GResourceMapping*>(job.ChildAt(i));
    auto* text = dynamic_cast<GStringAttribute*>(entries[i]);
    if (mapping != nullptr && text != nullptr && mapping->GetMappedId() == source) {
      *name = text->GetString();
      return 1;
    }
  }
  return 0;
}

// ---- validation ---------------------------------------------------------------------------------------

int GDevMode::ValidatePublicFields(const GDevModeRecord& dm, int mode, uint32_t* badFields) {
  uint32_t bad = 0;
  if (badFields != nullptr) *badFields = 0;
  const DEVMODEW& p = dm.pub;
  if (p.dmSpecVersion < 0x30A || p.dmSize < 68) return 0;
  GObject* printer = context_ != nullptr ? context_->GetPrinterSettings() : nullptr;
  const int16_t xRes = GetXResolution();
  const int16_t yRes = GetYResolution();
  const bool all = mode == 1;
  const auto fail = [&](uint32_t bits) {
    bad |= bits;
    return !all;
  };
  const auto done = [&]() {
    if (badFields != nullptr) *badFields = bad;
    return bad == 0 ? 1 : 0;
  };

  if ((p.dmFields & DM_ORIENTATION) != 0 && p.dmOrientation != 1 && p.dmOrientation != 2) {
    if (fail(DM_ORIENTATION)) return done();
  }
  if ((p.dmFields & DM_PRINTQUALITY) != 0) {
    if (p.dmPrintQuality > 0 && (p.dmFields & DM_YRESOLUTION) != 0) {
      if ((context_ == nullptr || context_->IsResolutionSupported(p.dmPrintQuality, p.dmYResolution) == 0) &&
          fail(DM_PRINTQUALITY | DM_YRESOLUTION)) {
        return done();
      }
    } else {
      // Looked up on a copy: the lookup copies a record's settings into the tree it is given.
      GCountedPtr copy(GetSettings() != nullptr ? GetSettings()->DeepCopy() : nullptr);
      int16_t x = 0;
      int16_t y = 0;
      int16_t m = 0;
      if (QualityToResolution(copy.As<GAttributeComposite>(), p.dmPrintQuality, &x, &y, &m) == 0 &&
          fail(p.dmFields & (DM_PRINTQUALITY | DM_YRESOLUTION))) {
        return done();
      }
    }
  }
  if ((p.dmFields & (DM_PAPERWIDTH | DM_PAPERLENGTH)) != 0) {
    int32_t minW = 0;
    int32_t minH = 0;
    int32_t maxW = 0;
    int32_t maxH = 0;
    CustomSizeRange(&minW, &minH, &maxW, &maxH);
    if ((p.dmPaperWidth < minW || p.dmPaperWidth > maxW) && fail(DM_PAPERWIDTH)) return done();
    if ((p.dmPaperLength < minH || p.dmPaperLength > maxH) && fail(DM_PAPERLENGTH)) return done();
  }
  if ((p.dmFields & DM_PAPERSIZE) != 0) {
    // The same judgement as the device capabilities' paper list: a code is passed iff it is listed.
    const int16_t angle = p.dmOrientation == 1 ? 0 : 90;
    int16_t scale = 0;
    if (!Read(GetSettings(), attrid::kScaleFromLarge, &scale)) scale = ReadOr(printer, attrid::kScaleFromLarge, 0);
    const bool ok = context_ != nullptr && context_->IsPaperOffered(angle, xRes, yRes, p.dmPaperSize, scale != 0) != 0;
    if (!ok && fail(DM_PAPERSIZE)) return done();
  }
  if ((p.dmFields & DM_DEFAULTSOURCE) != 0) {
    const bool assigned =
        HasFormTrayAssignments(printer != nullptr ? printer->FindById(attrid::kFormTrays) : nullptr) != 0;
    bool ok = false;
    if (p.dmDefaultSource == devmode::kFormSource) {
      ok = assigned;
    } else if (!assigned && context_ != nullptr) {
      ok = context_->HasTrayCode(p.dmDefaultSource) != 0;
      if (!ok && context_->HasJobSettings()) {
        GResourceMappingList job;
        context_->GetJobSettings(job);
        ok = job.FindByMappedId(p.dmDefaultSource) != nullptr;
      }
    }
    if (!ok && fail(DM_DEFAULTSOURCE)) return done();
  }
  if ((p.dmFields & DM_COPIES) != 0) {
    auto* range = FindKind<GRangeAttribute>(printer, attrid::kCopiesRange);
    if ((range == nullptr || !range->Contains(p.dmCopies)) && fail(DM_COPIES)) return done();
  }
  if ((p.dmFields & DM_COLOR) != 0 && p.dmColor != 1 && p.dmColor != 2) {
    if (fail(DM_COLOR)) return done();
  }
  if ((p.dmFields & DM_DUPLEX) != 0) {
    const int16_t held = dm_->pub.dmOrientation;
    int16_t value = -1;
    if (p.dmDuplex == 1) value = 0;
    if (p.dmDuplex == 2) value = held == 1 ? 2 : 1;
    if (p.dmDuplex == 3) value = held == 2 ? 2 : 1;
    auto* range = FindKind<GRangeAttribute>(printer, attrid::kDuplexRange);
    if ((value < 0 || range == nullptr || !range->Contains(value)) && fail(DM_DUPLEX)) return done();
    if (value > 0 && !DuplexUnitTakesPaper(p, printer) && fail(DM_DUPLEX | devmode::kDuplexPaperFault)) return done();
  }
  if (p.dmSize >= devmode::kPublicSize && (p.dmSpecVersion == 0x400 || p.dmSpecVersion == 0x401)) {
    if ((p.dmFields & DM_COLLATE) != 0) {
      const bool ok = p.dmCollate == 0 || (p.dmCollate == 1 && ReadOr(printer, attrid::kCollateSupported, 0) != 0);
      if (!ok && fail(DM_COLLATE)) return done();
    }
    if ((p.dmFields & DM_FORMNAME) != 0) {
      const int16_t angle = p.dmOrientation == 1 ? 0 : 90;
      if (FindFormResolution(WideField(p.dmFormName, CCHFORMNAME), xRes, yRes, angle) == 0) {
        bad |= DM_FORMNAME;
        return done();
      }
    }
  }
  return done();
}

void GDevMode::CustomSizeRange(int32_t* minWidth, int32_t* minLength, int32_t* maxWidth, int32_t* maxLength) {
  const int16_t xRes = GetXResolution();
  const int16_t yRes = GetYResolution();
  *minWidth = 0;
  *minLength = 0;
  *maxWidth = 32767;
  *maxLength = 32767;
  int32_t w = 0;
  int32_t h = 0;
  if (GetMediaSize(mediaid::kCustomMinimum, 0, xRes, yRes, &w, &h) != 0) {
    *minWidth = DotsToTenthsMm(w, xRes);
    *minLength = DotsToTenthsMm(h, yRes);
  }
  if (GetMediaSize(mediaid::kCustomMaximum, 0, xRes, yRes, &w, &h) != 0) {
    *maxWidth = DotsToTenthsMm(w, xRes);
    *maxLength = DotsToTenthsMm(h, yRes);
  }
}

// The job turns its sheets in the duplex unit unless the unit cannot take the paper (the paper of the
// DEVMODE, else the held one) and the printer has no manual duplex to fall back on: such a job would
// print one-sided. What the unit takes is the rule the sheet and the job's sides read (duplexunit): a
// standard size on its list, a custom size of the middle sizes (the DEVMODE's own width and length, a
// saved size's as the printer's forms hold it).
bool GDevMode::DuplexUnitTakesPaper(const DEVMODEW& p, GObject* printer) {
  if (ReadOr(printer, attrid::kManualDuplex, 0) != 0 || ReadOr(printer, attrid::kDuplexUnitInstalled, 0) != 1) {
    return true;
  }
  int16_t media = 0;
  const bool named = (p.dmFields & DM_PAPERSIZE) != 0;
  if (named) {
    if (context_ == nullptr || context_->MapPaperToForm(p.dmPaperSize, &media) == 0) return true;
  } else if (!Read(GetSettings(), attrid::kPaper, &media)) {
    return true;
  }
  if (media < mediaid::kFirstCustom) return duplexunit::ListsMedia(printer, media);
  double width = 0, height = 0;
  bool known = false;
  if (media == mediaid::kFirstCustom && named) {
    // The size the job prints on, as the DEVMODE's conversion gives it.
    int32_t w = 0, h = 0;
    known = CustomSizeOf(p, GetSettings(), &w, &h);
    width = w / 254.0;
    height = h / 254.0;
  } else if (media == mediaid::kFirstCustom) {
    int16_t w = 0, h = 0;
    known = Read(GetSettings(), attrid::kCustomWidth, &w) && Read(GetSettings(), attrid::kCustomLength, &h);
    width = w / 254.0;
    height = h / 254.0;
  } else if (context_ != nullptr) {
    known = duplexunit::CustomSizeInches(context_->GetOrCreateJobSettings(), media, width, height);
  }
  return known && duplexunit::TakesCustomSize(width, height);
}

// ---- GDevModeNT ---------------------------------------------------------------------------------------

namespace {
constexpr const char16_t* kEmfDatatypes[] = {u"NT EMF 1.003", u"NT EMF 1.006", u"NT EMF 1.007", u"NT EMF 1.008"};
}  // namespace

GDevModeNT::GDevModeNT(GPrinterEnvironment* environment, HANDLE printer)
    : GDevMode(environment), environment_(environment) {
  if (environment_ != nullptr) SetCodec(environment_->GetSettingsCodec());
  WriteDriverName();
  if (printer != nullptr && ReadPrinterDevMode(printer) != 0) {
    // A stored DEVMODE without settings (its public fields only) takes the model's settings below.
    const bool holdsSettings = dm_->blob[0] != 0 || dm_->blobLength != 0;
    if (GCountedPtr tree = holdsSettings ? ReadStoredSettings() : GCountedPtr()) {
      HoldSettings(std::move(tree));
      ApplyColorAppFlag();
      return;
    }
    if (holdsSettings) {
      // Settings that do not read whole would print what nobody chose, or nothing: the printer has no
      // DEVMODE of its own, as before its set-up.
      DRV_TRACE("printer's stored DEVMODE refused: its settings do not read whole or make no DEVMODE again");
      SetFromPrinter(0);
      SetDefaults();
      rebuilt_ = 1;
    }
  } else {
    SetDefaults();
  }
  if (GetSettings() == nullptr && environment_ != nullptr) {
    HoldSettings(GCountedPtr(environment_->BuildPrinterSettings()));
  }
  // A stored DEVMODE of another form keeps its public fields over the defaults; one whose fields do not
  // merge is damaged.
  if (!storedOther_.empty() && Merge(storedOther_) == 0) {
    DRV_TRACE("printer's stored DEVMODE refused: its fields do not merge");
    storedOther_.clear();
    SetDefaults();
    HoldSettings(environment_ != nullptr ? GCountedPtr(environment_->BuildPrinterSettings()) : GCountedPtr());
    rebuilt_ = 1;
  }
}

GCountedPtr GDevModeNT::ReadStoredSettings() {
  std::vector<uint8_t> serial;
  GCountedPtr tree;
  bool whole = false;
  if (ExpandSettingsBlob(*dm_, devmode::kBlobCapacity, 0, &serial)) tree = DecodeSettings(serial, 0, &whole);
  // Settings that leave bytes unread, or whose reading met damage, are not all the blob held.
  if (tree && !whole) return GCountedPtr();
  if (!tree) {
    // A blob of an earlier form, brought to the current layout.
    tree = ReadLegacyBlob(*dm_, devmode::kBlobCapacity);
    if (!tree) return GCountedPtr();
  }
  GDevModeNT made(*this);
  if (made.Store(tree.As<GAttributeComposite>()) != 1) return GCountedPtr();
  return tree;
}

int GDevModeNT::IsValid(std::span<const uint8_t> bytes) {
  if (bytes.size() < devmode::kTotalSize) return 0;
  GDevModeRecord dm;
  std::memcpy(&dm, bytes.data(), sizeof dm);
  return dm.pub.dmSpecVersion == DM_SPECVERSION && dm.pub.dmSize == devmode::kPublicSize &&
                 dm.pub.dmDriverExtra == devmode::kDriverExtra && dm.totalSize == devmode::kTotalSize &&
                 dm.headerSize == devmode::kPrivateHeaderSize && dm.version == devmode::kPrivateVersion &&
                 dm.blobCapacity == devmode::kBlobCapacity
             ? 1
             : 0;
}

int GDevModeNT::CheckPrintable(std::span<const uint8_t> bytes, uint32_t* badFields) {
  if (badFields != nullptr) *badFields = 0;
  GCallerDevMode caller;
  // A header that the job's start refuses, or that does not fit the bytes passed: the DEVMODE does not
  // print, for its header.
  const bool header = bytes.size() >= offsetof(DEVMODEW, dmFields) &&
                      devmode::HeaderPrints(Le16(bytes, offsetof(DEVMODEW, dmSize)),
                                            Le16(bytes, offsetof(DEVMODEW, dmDriverExtra)));
  if (!header || !ReadCallerDevMode(bytes, caller)) {
    if (badFields != nullptr) *badFields = devmode::kHeaderFault;
    return 0;
  }
  // Every field is checked, so that the mask names them all, and the paper and tray as they would print.
  GDevModeRecord printed = ResolveSavedSize(caller.record);
  DEVMODEW& p = printed.pub;
  if ((p.dmFields & DM_DEFAULTSOURCE) != 0 && context_ != nullptr && IsCompatible(caller) != 0 &&
      context_->HasTrayCode(p.dmDefaultSource) == 0) {
    // A DEVMODE of this driver (of any of its models) on a tray of the model that this printer has not
    // installed prints from automatic selection (Merge), which needs no tray of its own.
    GResourceMappingList* trays = context_->GetOSTrayMap();
    GResourceMapping* tray = trays != nullptr ? trays->FindByMappedId(p.dmDefaultSource) : nullptr;
    if (tray != nullptr && context_->HasInstalledTray(tray->GetKeyId()) == 0) p.dmFields &= ~DWORD{DM_DEFAULTSOURCE};
  }
  if (ValidatePublicFields(printed, 1, badFields) == 0) return 0;
  // A booklet where the printer prints no sheet on both sides (the device sheet took its duplex unit and
  // manual duplex out): the sheet turns it off, and the job is what the sheet shows, so the DEVMODE does
  // not print as it asks.
  if (IsCompatible(caller) != 0 && !PrintsTwoSided(context_ != nullptr ? context_->GetPrinterSettings() : nullptr)) {
    GCountedPtr asked = caller.record.blob[0] != 0 ? ReadSettingsBlob(caller.record, caller.BlobBytes(), 0) : GCountedPtr();
    if (!asked && caller.record.blob[0] != 0) asked = ReadLegacyBlob(caller.record, caller.BlobBytes());
    if (asked && ReadOr(asked.Get(), attrid::kBooklet, 0) != 0) {
      if (badFields != nullptr) *badFields = devmode::kBookletFault;
      return 0;
    }
  }
  // The trays against the paper types, of the settings as the job takes them: the first page's, and
  // the other pages' where the first page takes paper of its own.
  GDevModeNT job(*this);
  GObject* s = job.Merge(bytes) != 0 ? job.GetSettings() : nullptr;
  const auto refused = [&](int32_t source, int32_t type) {
    auto* tray = FindKind<GValueAttribute>(s, source);
    auto* key = FindKind<GStringAttribute>(s, type);
    return tray != nullptr && key != nullptr && TrayRefusesMediaType(tray->GetValue(), key->GetString());
  };
  if (s != nullptr && (refused(attrid::kPaperSource, attrid::kMediaType) ||
                       (ReadOr(s, attrid::kDifferentFirstPage, 0) != 0 &&
                        refused(attrid::kOtherPaperSource, attrid::kOtherMediaType)))) {
    if (badFields != nullptr) *badFields = DM_DEFAULTSOURCE | DM_MEDIATYPE;
    return 0;
  }
  return 1;
}

int GDevModeNT::ReadPrinterDevMode(HANDLE printer) {
  DWORD needed = 0;
  const std::vector<uint64_t> storage = ReadPrinterInfo2(printer, &needed);
  if (storage.empty()) return 0;
  const auto* bytes = reinterpret_cast<const uint8_t*>(storage.data());
  const auto* info = reinterpret_cast<const PRINTER_INFO_2W*>(bytes);
  if (info->pDatatype != nullptr) {
    // Read a character at a time inside the buffer: the spooler's strings need not be aligned.
    std::u16string datatype;
    const auto* at = reinterpret_cast<const uint8_t*>(info->pDatatype);
    for (; at >= bytes && at + sizeof(char16_t) <= bytes + needed; at += sizeof(char16_t)) {
      char16_t c = 0;
      std::memcpy(&c, at, sizeof c);
      if (c == 0) break;
      datatype.push_back(c);
    }
    int emf = 0;
    for (const char16_t* type : kEmfDatatypes) {
      if (datatype == type) emf = 1;
    }
    SetEMF(emf);
  }
  const auto* dm = reinterpret_cast<const uint8_t*>(info->pDevMode);
  if (dm == nullptr || dm < bytes || dm >= bytes + needed) return 0;
  const std::span<const uint8_t> stored(dm, static_cast<size_t>(bytes + needed - dm));
  if (IsValid(stored) == 0) {
    // Not this driver's layout: a DEVMODE of another form (its public fields only, or another driver's
    // private part) has its public fields taken (the constructor merges them over the defaults); one that
    // does not read, or that names this driver, is damaged.
    GCallerDevMode other;
    if (ReadCallerDevMode(stored, other) &&
        (other.privateBytes < devmode::kPrivateHeaderSize ||
         (!SameHeaderName(other.record.driverName, dm_->driverName) &&
          !NamesModelOfDriver(other.record.driverName, context_)))) {
      DRV_TRACE("printer's stored DEVMODE of another form: %zu bytes, its public fields taken", stored.size());
      storedOther_.assign(stored.begin(), stored.end());
      return 0;
    }
    DRV_TRACE("printer's stored DEVMODE refused: %zu bytes, not this driver's layout", stored.size());
    rebuilt_ = 1;
    return 0;
  }
  std::memcpy(dm_.get(), stored.data(), devmode::kTotalSize);
  dm_->driverName[31] = 0;
  SetFromPrinter(1);
  ApplyColorAppFlag();
  return 1;
}

int GDevModeNT::CopyOut(std::span<uint8_t> out) {
  if (context_ == nullptr || (context_->GetAppFlags() & devmode::kPublicOnlyFlags) == 0) return GDevMode::CopyOut(out);
  if (out.size() < devmode::kPublicSize) return 0;
  std::memcpy(out.data(), &dm_->pub, devmode::kPublicSize);
  DEVMODEW copy;
  std::memcpy(&copy, out.data(), sizeof copy);
  copy.dmSize = devmode::kPublicSize;
  copy.dmDriverExtra = 0;
  std::memcpy(out.data(), &copy, sizeof copy);
  return 1;
}

int GDevModeNT::SettingsToPublic(GAttributeComposite* s, GDevModeRecord& dm) {
  const int result = GDevMode::SettingsToPublic(s, dm);
  DEVMODEW& p = dm.pub;
  int16_t paper = 0;
  int16_t code = 0;
  bool named = false;
  if (Read(s, attrid::kPaper, &paper) && paper != mediaid::kFirstCustom && context_ != nullptr &&
      context_->MapFormToPaper(paper, &code) != 0 && environment_ != nullptr) {
    std::vector<GSpoolerForm> forms = environment_->GetFormList();
    if (code >= 1 && static_cast<size_t>(code) <= forms.size()) {
      const GSpoolerForm& form = forms[static_cast<size_t>(code) - 1];
      // A saved size is coded by its place in the form list, which a form deleted in front of it
      // changes: its name and size go with the code, so that the paper can be found again.
      const bool saved = !form.IsBuiltIn();
      if (saved || p.dmDefaultSource == devmode::kFormSource) {
        SetWideField(p.dmFormName, CCHFORMNAME, form.name);
        named = true;
      }
      if (saved && form.width > 0 && form.height > 0) {
        p.dmPaperWidth = Clamp16((form.width + 50) / 100);
        p.dmPaperLength = Clamp16((form.height + 50) / 100);
        SetBit(p, DM_PAPERWIDTH | DM_PAPERLENGTH, true);
      }
    }
  }
  SetBit(p, DM_FORMNAME, named);
  // The fit target's saved size goes with its code too, in the settings' list of sizes (which the
  // settings otherwise keep empty: the list follows the printer's forms).
  int16_t target = 0;
  int16_t place = 0;
  GObject* sizes = s != nullptr ? s->FindById(attrid::kCustomSizes) : nullptr;
  if (sizes != nullptr && environment_ != nullptr && Read(s, attrid::kFitTargetPaper, &target) &&
      target > mediaid::kFirstCustom && target <= mediaid::kLastCustom && FindCarriedSize(sizes, target) == nullptr &&
      environment_->MapFormToPaper(target, &place) != 0) {
    const std::vector<GSpoolerForm> forms = environment_->GetFormList();
    const auto at = static_cast<size_t>(place);
    if (place >= 1 && at <= forms.size() && !forms[at - 1].IsBuiltIn()) {
      const GSpoolerForm& form = forms[at - 1];
      const auto w = static_cast<uint32_t>(std::max(form.width, 0));
      const auto h = static_cast<uint32_t>(std::max(form.height, 0));
      sizes->AddChild(new GCustomMediaSize(target, WideToNarrow(form.name), kUnitMicrometre, std::min(w, h),
                                           std::max(w, h), 0));
    }
  }
  return result;
}

namespace {

// A fit target beside paper of the job's own size keeps a size of its own under the last code of the saved
// sizes' range: no form stands at its place on a printer of fewer forms.
constexpr int16_t kOwnTargetCode = mediaid::kLastCustom;
constexpr size_t kOwnTargetPlace = static_cast<size_t>(kOwnTargetCode - mediaid::kFirstCustom + 1);

// The place of a saved size in the form list: `place` while the form there has the name, else the place
// of the form of that name; 0 when no form has it.
size_t FindSavedPlace(const std::vector<GSpoolerForm>& forms, int32_t place, std::u16string_view name) {
  const auto at = static_cast<size_t>(place);
  if (place >= 1 && at <= forms.size() && SameFormName(forms[at - 1].name, name)) return at;
  for (size_t i = 0; i < forms.size() && i < static_cast<size_t>(INT16_MAX); ++i) {
    if (SameFormName(forms[i].name, name)) return i + 1;
  }
  return 0;
}

}  // namespace

GCustomMediaSize* FindOwnTargetSize(GPrinterEnvironment* environment, GObject* sizes, GObject* settings) {
  int16_t target = 0;
  if (environment == nullptr || !Read(settings, attrid::kFitTargetPaper, &target) || target != kOwnTargetCode ||
      environment->GetFormList().size() >= kOwnTargetPlace) {
    return nullptr;
  }
  return FindCarriedSize(sizes, target);
}

void KeepOnlyOwnTargetSize(GPrinterEnvironment* environment, GObject* sizes, GObject* settings) {
  if (sizes == nullptr) return;
  GCustomMediaSize* own = FindOwnTargetSize(environment, sizes, settings);
  GObject* kept = own != nullptr ? sizes->RemoveChild(own) : nullptr;
  sizes->RemoveAll();
  if (kept != nullptr) sizes->AddChild(kept);
}

GCustomMediaSize* FindCarriedSize(GObject* sizes, int16_t code) {
  std::unique_ptr<GIterator> it = sizes != nullptr ? sizes->CreateIterator() : nullptr;
  while (it && it->Next()) {
    auto* size = dynamic_cast<GCustomMediaSize*>(it->Current());
    if (size != nullptr && size->GetPaperCode() == code && !size->GetName().empty()) return size;
  }
  return nullptr;
}

int ResolveSavedSizeSetting(GPrinterEnvironment* environment, GObject* sizes, GObject* settings, int32_t id) {
  int16_t mediaId = 0;
  int16_t place = 0;
  if (environment == nullptr || !Read(settings, id, &mediaId) || mediaId <= mediaid::kFirstCustom ||
      mediaId > mediaid::kLastCustom || environment->MapFormToPaper(mediaId, &place) == 0) {
    return 0;
  }
  GCustomMediaSize* carried = FindCarriedSize(sizes, mediaId);
  if (carried == nullptr) return 0;
  const std::vector<GSpoolerForm> forms = environment->GetFormList();
  const size_t found = FindSavedPlace(forms, place, NarrowToWide(carried->GetName()));
  int16_t resolved = mediaid::kFirstCustom;
  if (found != 0 && environment->MapPaperToForm(static_cast<int16_t>(found), &resolved) == 0) return 0;
  const bool paperOwn = id != attrid::kPaper && ReadOr(settings, attrid::kPaper, 0) == mediaid::kFirstCustom;
  if (resolved == mediaid::kFirstCustom && paperOwn && forms.size() < kOwnTargetPlace) {
    // The paper has the job's own size: the target keeps the one it carries.
    carried->SetPaperCode(kOwnTargetCode);
    resolved = kOwnTargetCode;
  } else if (resolved == mediaid::kFirstCustom && !paperOwn) {
    uint32_t width = 0;
    uint32_t length = 0;
    if (!carried->GetSizeInUnit(kUnitMicrometre, width, length)) return 0;
    for (auto [sizeId, value] : {std::pair{attrid::kCustomWidth, width}, std::pair{attrid::kCustomLength, length}}) {
      const auto tenths = static_cast<int16_t>(std::min<uint64_t>((uint64_t{value} + 50) / 100, INT16_MAX));
      if (!Write(settings, sizeId, tenths)) settings->AddChild(new GValueAttribute(tenths, sizeId));
    }
  }
  return Write(settings, id, resolved) ? 1 : 0;
}

GDevModeRecord GDevModeNT::ResolveSavedSize(const GDevModeRecord& dm) {
  GDevModeRecord out = dm;
  DEVMODEW& p = out.pub;
  constexpr DWORD kBoth = DM_PAPERSIZE | DM_FORMNAME;
  if ((p.dmFields & kBoth) != kBoth || p.dmPaperSize == prnenv::kCustomPaperCode || environment_ == nullptr) {
    return out;
  }
  const std::u16string name = WideField(p.dmFormName, CCHFORMNAME);
  const std::vector<GSpoolerForm> forms = environment_->GetFormList();
  const auto at = [&](int32_t code) -> const GSpoolerForm* {
    return code >= 1 && static_cast<size_t>(code) <= forms.size() ? &forms[static_cast<size_t>(code) - 1] : nullptr;
  };
  // Built-in forms keep their codes: only a code that is no built-in form's, with a name that is no
  // built-in form's, stands for a saved size.
  const GSpoolerForm* coded = at(p.dmPaperSize);
  if (name.empty() || (coded != nullptr && coded->IsBuiltIn())) return out;
  for (const GSpoolerForm& form : forms) {
    if (form.IsBuiltIn() && SameFormName(form.name, name)) return out;
  }
  constexpr DWORD kSize = DM_PAPERWIDTH | DM_PAPERLENGTH;
  if (const size_t place = FindSavedPlace(forms, p.dmPaperSize, name); place != 0) {
    p.dmPaperSize = static_cast<int16_t>(place);
    p.dmFields &= ~kSize;
    return out;
  }
  if ((p.dmFields & kSize) == kSize && p.dmPaperWidth > 0 && p.dmPaperLength > 0) {
    p.dmPaperSize = prnenv::kCustomPaperCode;
    p.dmFields &= ~DWORD{DM_FORMNAME};
  }
  return out;
}

int GDevModeNT::PublicToSettings(const GDevModeRecord& given, GAttributeComposite* s) {
  const GDevModeRecord dm = ResolveSavedSize(given);
  const int result = GDevMode::PublicToSettings(dm, s);
  if (s == nullptr || context_ == nullptr) return result;
  // The fit target's saved size is found again by the name and size that the settings' list of sizes
  // carries, as it was where the settings were made. The list then carries nothing but a size the target
  // keeps of its own: the settings that store keep it empty but for the target's size, which the store
  // puts back under its new code (the printer's whole list of saved sizes would not fit the DEVMODE), and
  // the job and the sheet fill it from the printer's forms.
  GObject* sizes = s->FindById(attrid::kCustomSizes);
  if (environment_ != nullptr && sizes != nullptr &&
      ResolveSavedSizeSetting(environment_, sizes, s, attrid::kFitTargetPaper) != 0) {
    KeepOnlyOwnTargetSize(environment_, sizes, s);
  }
  const DEVMODEW& p = dm.pub;
  if (p.dmDefaultSource == devmode::kFormSource && (p.dmFields & DM_FORMNAME) != 0) {
    GObject* printer = context_->GetPrinterSettings();
    int32_t index = 0;
    int16_t paper = 0;
    const int scaling = ReadOr(printer, attrid::kScaleFromLarge, 0) == 0 ? 1 : 0;
    if (FindFormForOrientation(WideField(p.dmFormName, CCHFORMNAME), &index, scaling) == 0 || index > INT16_MAX ||
        context_->MapPaperToForm(static_cast<int16_t>(index), &paper) == 0) {
      paper = context_->GetDefaultPaperId();
    }
    Write(s, attrid::kPaper, paper);
  }
  return result;
}

int GDevModeNT::FindFormByName(const std::u16string& name, int32_t* index, int16_t x, int16_t y, int16_t angle,
                               int scaling) {
  if (environment_ == nullptr) return 0;
  std::vector<GSpoolerForm> forms = environment_->GetFormList();
  for (size_t i = 0; i < forms.size(); ++i) {
    if (forms[i].name != name) continue;
    const int32_t position = static_cast<int32_t>(i + 1);
    const int result = environment_->SelectFormForPaper(position, x, y, angle, scaling);
    if (result == 1 && index != nullptr) *index = position;
    return result;
  }
  return 0;
}

int GDevModeNT::FindFormForOrientation(const std::u16string& name, int32_t* index, int scaling) {
  const int16_t angle = dm_->pub.dmOrientation == 2 ? 90 : 0;
  return FindFormByName(name, index, GetXResolution(), GetYResolution(), angle, scaling);
}

int GDevModeNT::FindFormResolution(const std::u16string& name, int16_t, int16_t, int16_t) {
  // Only looks: the validation changes nothing.
  return environment_ != nullptr && !name.empty() && environment_->GetSpoolerForm(name).has_value() ? 1 : 0;
}
