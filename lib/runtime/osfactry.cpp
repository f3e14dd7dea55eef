#include "runtime/osfactry.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/attrib.h"
#include "core/dataprox.h"
#include "core/objstream.h"
#include "core/osversion.h"
#include "core/strconv.h"
#include "core/trace.h"
#include "core/valattr.h"
#include "runtime/compact.h"
#include "runtime/module.h"
#include "winplat/damagedcopies.h"
#include "winplat/errors.h"

namespace {

std::atomic<GOSFactory*> g_current{nullptr};

// Deletes the registered instance when the library unloads.
struct CurrentKeeper {
  ~CurrentKeeper() { delete g_current.exchange(nullptr); }
} g_keeper;

// Attempts of SaveObject, each with a buffer twice as large as the one before.
constexpr int kSaveAttempts = 3;
// Reads of a store that other processes keep writing longer, before it is given up.
constexpr int kReadAttempts = 4;

char16_t Base36Digit(int value) {
  const int digit = value % 36;
  return static_cast<char16_t>(digit < 10 ? u'0' + digit : u'A' + (digit - 10));
}

}  // namespace

GCompactSettingsCodec::~GCompactSettingsCodec() = default;

GDriverContextBase::~GDriverContextBase() = default;

GOSFactory::GOSFactory() {
  GOSFactory* previous = g_current.exchange(this);
  InstallOSServices(this);
  delete previous;
}

GOSFactory::~GOSFactory() {
  GOSFactory* self = this;
  g_current.compare_exchange_strong(self, nullptr);
  RemoveOSServices(this);
}

GOSFactory* GOSFactory::Current() { return g_current.load(); }

GOSFactory* GetOSFactory() { return GOSFactory::Current(); }

void GOSFactory::MakeCreationGuard() {
  guard_.Clear();
  guard_.Fill(CreateSemaphoreLock());
}

GDriverContext* GOSFactory::AsDriverContext(GDriverContext* context) { return context; }

void GOSFactory::SetTimeZoneBias(int16_t) {}

GOSVersion GOSFactory::GetOSVersion() {
  GOSVersion version;
  version.Query();
  return version;
}

void GOSFactory::CreateLock(GLockSlot& slot) {
  if (!slot.IsEmpty()) return;
  GLock* guard = CreationGuard();
  AcquireLock(guard, "osfactry", __LINE__);
  if (slot.IsEmpty()) slot.Fill(CreateSemaphoreLock());
  ReleaseLock(guard, "osfactry", __LINE__);
}

void GOSFactory::SetModuleHandle(HMODULE module) { module_ = module; }

HMODULE GOSFactory::GetModuleHandle() const { return module_; }

std::unique_ptr<GModule> GOSFactory::CreateModule(const std::u16string&, HANDLE) { return nullptr; }

std::u16string GOSFactory::MakeTempFileName(const std::u16string& folder, const std::u16string& nameTemplate,
                                            int create) {
  std::u16string base = folder;
  std::u16string pattern = nameTemplate.empty() ? GetTempNameTemplate() : nameTemplate;
  if (pattern.size() > 259) pattern.resize(259);
  const char16_t separator = PathSeparator();
  if (!base.empty() && base.back() != separator) base += separator;
  SeedRandom();
  // A template without digits names one file only: one attempt decides.
  const int tries = pattern.find(u'&') == std::u16string::npos ? 1 : kTempNameTries;
  for (int attempt = 0; attempt < tries; ++attempt) {
    std::u16string path = base;
    for (char16_t c : pattern) path += c == u'&' ? Base36Digit(Random()) : c;
    if (create != 0) {
      if (CreateNewEmptyFile(path) != 0) return path;
    } else if (FileExists(path) == 0) {
      return path;
    }
  }
  return {};
}

char16_t GOSFactory::PathSeparator() const { return u'\\'; }

int GOSFactory::CreatePrivateFolder(const std::u16string&) { return 0; }
int GOSFactory::IsPrivateFolder(const std::u16string&) { return 0; }
int GOSFactory::RemovePrivateFolder(const std::u16string&) { return 0; }
std::vector<std::u16string> GOSFactory::ListFolder(const std::u16string&) { return {}; }
HANDLE GOSFactory::CreateLockFile(const std::u16string&) { return nullptr; }
HANDLE GOSFactory::TryLockFile(const std::u16string&) { return nullptr; }
void GOSFactory::CloseLockFile(HANDLE) {}

std::u16string GOSFactory::GetTempNameTemplate() const { return u"&&&&&&&&.&&&"; }

void* GOSFactory::Allocate(size_t bytes) { return std::malloc(bytes); }

void GOSFactory::Free(void* block) { std::free(block); }

void GOSFactory::SetEngineVersion(uint32_t) {}

std::unique_ptr<GDataStoreProxy> GOSFactory::CreateDataStoreProxy(GDriverContextBase* context) {
  return std::make_unique<GDataStoreProxy>(context, this);
}

int GOSFactory::IsPlatformRestricted() const { return 0; }

int GOSFactory::GetPlatformValue() const { return -1; }

void GOSFactory::SetCompactCodec(std::unique_ptr<GCompactSettingsCodec> codec) { codec_ = std::move(codec); }

int16_t GOSFactory::DetermineCompactFlag(GDriverContextBase* context) {
  int16_t flag = compact_.load();
  if (flag != -1) return flag;
  int16_t found = 0;
  GObject* settings = context != nullptr ? context->GetPrinterSettings() : nullptr;
  GObject* outer = settings != nullptr ? settings->FindById(attrid::kJobSettingsTemplate) : nullptr;
  GObject* inner = outer != nullptr ? outer->FindById(attrid::kSharedUIData) : nullptr;
  if (auto* mode = FindKind<GValueAttribute>(inner, attrid::kCompactMode)) found = mode->GetValue();
  compact_.compare_exchange_strong(flag, found);
  return compact_.load();
}

bool GOSFactory::UsesCompactCodec(GDriverContextBase* context, const std::u16string& storeName, int portable) {
  return DetermineCompactFlag(context) == 1 && portable == 0 && storeName != kBinPoolStore;
}

bool GOSFactory::EncodeObject(GDriverContextBase* context, const std::u16string& storeName, const GObject* object,
                              std::vector<uint8_t>* bytes) {
  if (object == nullptr || bytes == nullptr) return false;
  const bool compact = UsesCompactCodec(context, storeName, 0);
  if (compact && codec_ == nullptr) return false;
  // The stored size is that of the file form; the stream form may take more, so the buffer grows.
  size_t size = object->StoreSize();
  size += size / 2;
  if (size == 0) size = 1;
  for (int attempt = 0; attempt < kSaveAttempts; ++attempt, size *= 2) {
    std::vector<uint8_t> buffer(size);
    std::unique_ptr<GObjectOutStream> stream = CreateMemoryOutputStream(buffer.data(), buffer.size(), kBinaryKind);
    if (stream == nullptr) return false;
    const uint64_t start = stream->Tell();
    GValueOutStream& out = stream->GetStream();
    if (compact) {
      if (!codec_->Encode(*object, out, compactmode::kWide)) return false;
    } else {
      WriteObject(out, object);
    }
    out.Flush();
    if (out.IsGood()) {
      const uint64_t end = stream->Tell();
      if (end < start || end > buffer.size()) return false;
      bytes->assign(buffer.begin() + static_cast<ptrdiff_t>(start), buffer.begin() + static_cast<ptrdiff_t>(end));
      return true;
    }
  }
  return false;
}

int GOSFactory::SaveObject(GDriverContextBase* context, const std::u16string& storeName, const GObject* object) {
  std::vector<uint8_t> bytes;
  if (!EncodeObject(context, storeName, object, &bytes)) {
    SetLastError(ERROR_INVALID_DATA);
    return 0;
  }
  return WriteChunkedBlob(context, storeName, bytes);
}

int GOSFactory::BeginStoreTransaction() { return 1; }
int GOSFactory::CommitStoreTransaction() { return 1; }
void GOSFactory::AbortStoreTransaction() {}

GStoreTransaction::GStoreTransaction(GOSFactory* os) : os_(os) {
  begun_ = os_ != nullptr && os_->BeginStoreTransaction() != 0;
}

GStoreTransaction::~GStoreTransaction() {
  if (!begun_) return;
  // The rollback keeps the cause of the failure that led to it.
  const DWORD cause = GetLastError();
  os_->AbortStoreTransaction();
  SetLastError(cause);
}

int GStoreTransaction::Commit() {
  if (os_ == nullptr) return 1;
  if (!begun_) return 0;
  begun_ = false;
  return os_->CommitStoreTransaction();
}

bool GOSFactory::ReadStoreBytes(GDriverContextBase* context, const std::u16string& storeName,
                                std::vector<uint8_t>* bytes) {
  // Each read is of one version of the store. One that asks for more room is read again with it; another
  // process may have written a longer store meanwhile, which asks for more again.
  std::vector<uint8_t> buffer(1024);
  for (int attempt = 0; attempt < kReadAttempts; ++attempt) {
    uint32_t length = 0;
    const int read = ReadChunkedBlob(context, storeName, buffer.data(), static_cast<uint32_t>(buffer.size()), &length);
    if (read == 1) {
      if (length == 0 || length > buffer.size()) return false;
      buffer.resize(length);
      bytes->swap(buffer);
      return true;
    }
    if (length <= buffer.size()) return false;  // no store, or a damaged one
    // ReadChunkedBlob caps the capacity that it asks for.
    buffer.resize(length);
  }
  return false;
}

bool GOSFactory::ReadDamagedStore(GDriverContextBase*, const std::u16string&, StoreSalvage*) { return false; }

GCountedPtr GOSFactory::DecodeObject(GDriverContextBase* context, const std::u16string& storeName,
                                     std::span<const uint8_t> bytes, int portable) {
  const bool compact = UsesCompactCodec(context, storeName, portable);
  if (compact && codec_ == nullptr) return GCountedPtr();
  std::unique_ptr<GObjectInStream> stream =
      CreateMemoryInputStream(bytes.data(), bytes.size(), portable != 0 ? kPortableKind : kBinaryKind);
  if (stream == nullptr || !stream->GetStream().IsGood()) return GCountedPtr();
  GValueInStream& in = stream->GetStream();
  return compact ? codec_->Decode(in, context, compactmode::kWide) : ReadObject(in);
}

GCountedPtr GOSFactory::LoadObject(GDriverContextBase* context, const std::u16string& storeName, int portable) {
  std::vector<uint8_t> bytes;
  if (!ReadStoreBytes(context, storeName, &bytes)) return GCountedPtr();
  return DecodeObject(context, storeName, bytes, portable);
}

GCountedPtr GOSFactory::LoadWholeObject(GDriverContextBase* context, const std::u16string& storeName) {
  std::vector<uint8_t> bytes;
  if (!ReadStoreBytes(context, storeName, &bytes)) return GCountedPtr();
  return WholeObjectOf(context, storeName, bytes);
}

GCountedPtr GOSFactory::WholeObjectOf(GDriverContextBase* context, const std::u16string& storeName,
                                      std::span<const uint8_t> bytes) {
  GCountedPtr object = DecodeObject(context, storeName, bytes, 0);
  // The reading takes defaults for what the bytes lack and passes over what it does not know: only an
  // object that writes the same bytes again is all the store held.
  std::vector<uint8_t> again;
  if (!object || !EncodeObject(context, storeName, object.Get(), &again) ||
      !std::equal(again.begin(), again.end(), bytes.begin(), bytes.end())) {
    DRV_TRACE("store \"%s\" refused: its %zu bytes do not read whole", WideToNarrow(storeName).c_str(), bytes.size());
    return GCountedPtr();
  }
  return object;
}

namespace {

// The object that starts at `at` of a store's bytes (the object form of memory streams, whose objects
// stand alone), when it reads whole there: it reads, and writes the very bytes it was read from.
GCountedPtr WholeObjectAt(GOSFactory& os, std::span<const uint8_t> bytes, size_t at, size_t* length) {
  const size_t available = bytes.size() - at;
  // The object must write these very bytes again, and every object writes its framing first: where the
  // bytes do not begin so, none is looked for (no stream is made for the most of a damaged store's bytes).
  if (!BeginsAsBinaryObject(bytes.subspan(at))) return GCountedPtr();
  std::unique_ptr<GObjectInStream> stream = os.CreateMemoryInputStream(bytes.data() + at, available, kBinaryKind);
  if (stream == nullptr || !stream->GetStream().IsGood()) return GCountedPtr();
  GCountedPtr object = ReadObject(stream->GetStream());
  const uint64_t end = stream->Tell();
  if (!object || !stream->GetStream().IsGood() || end == 0 || end > available) return GCountedPtr();
  const std::vector<uint8_t> again = StoreToBytes(object.Get(), kBinaryKind);
  if (again.size() != end || !std::equal(again.begin(), again.end(), bytes.begin() + static_cast<ptrdiff_t>(at)))
    return GCountedPtr();
  *length = static_cast<size_t>(end);
  return object;
}

}  // namespace

GCountedPtr GOSFactory::LoadListObject(GDriverContextBase* context, const std::u16string& storeName, ClassId kind,
                                       int32_t id, bool (*isEntry)(GObject* entry), ListDamage* damage) {
  *damage = ListDamage{};
  std::vector<uint8_t> bytes;
  if (!ReadStoreBytes(context, storeName, &bytes)) {
    // Chunks that stand without their count, or a count whose chunks do not all read, are a damaged store:
    // what still reads is salvaged.
    StoreSalvage read;
    if (!ReadDamagedStore(context, storeName, &read)) return GCountedPtr();
    bytes = std::move(read.bytes);
    damage->uncounted = read.countLost;
    damage->chunksLost = read.chunksLost;
  }
  GCountedPtr whole = DecodeObject(context, storeName, bytes, 0);
  auto* list = whole.As<GAttributeComposite>();
  bool wholeList = list != nullptr && list->GetId() == id && whole->IsKindOf(kind);
  for (uint32_t i = 0; wholeList && i < list->GetCount(); ++i) wholeList = isEntry(list->ChildAt(i));
  if (wholeList) {
    std::vector<uint8_t> again;
    wholeList = EncodeObject(context, storeName, whole.Get(), &again) && again == bytes;
  }
  damage->damaged = damage->uncounted || damage->chunksLost != 0 || !wholeList;
  if (wholeList) {
    // Chunks without their count that read whole are kept whole, and are still damage to mend.
    if (damage->damaged) {
      damage->kept = list->GetCount();
      damage->bytes = bytes;
    }
    return whole;
  }
  damage->bytes = bytes;
  DRV_TRACE("list store \"%s\": its %zu bytes do not read whole; reading entry by entry", WideToNarrow(storeName).c_str(),
            bytes.size());
  GCountedPtr salvaged(new GAttributeComposite(id));
  // Only the object form is read entry by entry: the compact form has no entries of its own.
  if (UsesCompactCodec(context, storeName, 0)) {
    damage->lost = 1;
    return salvaged;
  }
  // The list's own framing, as an empty list of that id writes it: its head up to and with its count of
  // entries (0), and its end after them. Bytes of those lengths before the first entry and after the
  // last are the list's framing, not damage.
  std::vector<uint8_t> framing;
  EncodeObject(context, storeName, salvaged.Get(), &framing);
  const std::vector<uint8_t> zero = {0, 0, 0, 0};
  const auto count = std::search(framing.rbegin(), framing.rend(), zero.begin(), zero.end());
  const size_t tail = count != framing.rend() ? static_cast<size_t>(count - framing.rbegin()) : 0;
  const size_t head = framing.size() - tail;
  size_t first = 0;
  size_t last = 0;
  std::vector<GCountedPtr> entries = WholeObjectsIn(bytes, 0, isEntry, &damage->lost, &first, &last);
  if (!entries.empty() && first == head && damage->lost != 0) --damage->lost;
  if (!entries.empty() && tail != 0 && bytes.size() - last == tail && damage->lost != 0) --damage->lost;
  // The list's head as it was written (its kind and id where an empty list of that id has them) gives the
  // count of entries it held: the entries lost are those the salvage did not find.
  constexpr size_t kKindAndId = 12;
  if (head >= kKindAndId + 4 && bytes.size() >= head &&
      std::equal(framing.begin(), framing.begin() + kKindAndId, bytes.begin())) {
    const uint32_t listed = static_cast<uint32_t>(bytes[head - 4]) | static_cast<uint32_t>(bytes[head - 3]) << 8 |
                            static_cast<uint32_t>(bytes[head - 2]) << 16 | static_cast<uint32_t>(bytes[head - 1]) << 24;
    // A count that is itself the damage (no stretch of the entries lost) says nothing of them.
    if (damage->lost != 0 && listed >= entries.size() + damage->lost && listed - entries.size() <= bytes.size() / 16)
      damage->listed = listed;
  }
  for (GCountedPtr& entry : entries) {
    salvaged->AddChild(entry.Detach());
    ++damage->kept;
  }
  return salvaged;
}

std::vector<GCountedPtr> GOSFactory::WholeObjectsIn(std::span<const uint8_t> bytes, size_t from,
                                                    bool (*isEntry)(GObject* entry), uint32_t* stretches,
                                                    size_t* first, size_t* last) {
  std::vector<GCountedPtr> found;
  *stretches = 0;
  bool passing = false;  // in a stretch that no object covers
  for (size_t at = from; at < bytes.size();) {
    size_t length = 0;
    GCountedPtr entry = WholeObjectAt(*this, bytes, at, &length);
    if (entry && isEntry(entry.Get())) {
      if (found.empty() && first != nullptr) *first = at;
      found.push_back(std::move(entry));
      passing = false;
      at += length;
      if (last != nullptr) *last = at;
      continue;
    }
    if (!passing) ++*stretches;
    passing = true;
    ++at;
  }
  return found;
}

int GOSFactory::DeleteChunkedBlob(GDriverContextBase*, const std::u16string&) {
  SetLastError(ERROR_NOT_SUPPORTED);
  return 0;
}

std::u16string GOSFactory::SetAsideStore(GDriverContextBase* context, const std::u16string& storeName,
                                         std::span<const uint8_t> bytes, std::vector<std::u16string>* letGo) {
  const auto copyName = [&storeName](unsigned n) { return winplat::copies::CopyName<char16_t>(storeName, n); };
  // The copies there are: a name that holds a store (or chunks without their count) is one. Their order,
  // the next name and how many stay are the rule of every copy of damaged bytes (winplat::copies).
  std::vector<unsigned> copies;
  for (unsigned n = 1; n <= kLastStoreCopy; ++n) {
    uint32_t length = 0;
    if (ReadChunkedBlob(context, copyName(n), nullptr, 0, &length) != 0) copies.push_back(n);
  }
  copies = winplat::copies::OldestFirst(std::move(copies), kLastStoreCopy);
  // The newest copy of these very bytes is their copy: they are not kept twice.
  if (!copies.empty()) {
    std::vector<uint8_t> newest;
    if (ReadStoreBytes(context, copyName(copies.back()), &newest) &&
        std::equal(newest.begin(), newest.end(), bytes.begin(), bytes.end())) {
      return copyName(copies.back());
    }
  }
  const unsigned next = winplat::copies::NextNumber(copies, kLastStoreCopy);
  // The oldest copies beyond the bound go, with the new one: all of them in the caller's transaction. One
  // that cannot be deleted stays, and is not said to go. Where every name is taken, the oldest goes first.
  const size_t going = winplat::copies::Going(copies.size());
  std::vector<std::u16string> gone;
  size_t done = 0;
  const auto letGoOldest = [&] {
    const std::u16string old = copyName(copies[done++]);
    if (DeleteChunkedBlob(context, old) == 0) return false;
    DRV_TRACE("store \"%s\": its older copy \"%s\" let go", WideToNarrow(storeName).c_str(),
              WideToNarrow(old).c_str());
    gone.push_back(old);
    return true;
  };
  if (!copies.empty() && copies.front() == next && !letGoOldest()) return std::u16string();
  const std::u16string copy = copyName(next);
  if (WriteChunkedBlob(context, copy, bytes) == 0) return std::u16string();
  const DWORD cause = GetLastError();
  while (done < going) letGoOldest();
  SetLastError(cause);
  if (letGo != nullptr) letGo->insert(letGo->end(), gone.begin(), gone.end());
  return copy;
}
