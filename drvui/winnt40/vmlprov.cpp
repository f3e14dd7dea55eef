/*
 * Finds out what is installed on a printer by asking an outside agent through printer data and
 * window messages. GDeviceQuery walks the installed options twice: phase 0 writes a placeholder
 * under the names it wants answered, Signal makes the agent work, and phase 1 reads the names back
 * and applies the answers to the settings. A value that still equals its placeholder counts as
 * unanswered. Handlers that need a count before they can ask for details run a further round of
 * their own. GVMLProvider finds the agent's window, sends the requests and creates the queries.
 */
#include "vmlprov.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <new>

#include "core/attrids.h"
#include "core/strconv.h"
#include "core/valattr.h"
#include "core/vstream.h"
#include "runtime/drvctx.h"
#include "runtime/paperdev.h"
#include "winplat/errors.h"
#include "winplat/registry.h"

namespace {

constinit const GClassEntry kAgentProviderClasses[] = {GVMLProvider::ClassEntry()};

// The agent's window class, its registered message and the message's first parameter.
constexpr char16_t kAgentWindowClass[] = u"qxvml";
constexpr char16_t kAgentMessage[] = u"QXVML_CLIENT_REQUEST";
constexpr WPARAM kAgentRequest = 3;
// The request codes: the values are written, then read them.
constexpr uint32_t kRequestPrepare = 6;
constexpr uint32_t kRequestRead = 1;

// Requests the agent leaves alone when it has no answer.
constexpr uint32_t kNumberRequest = 6400;
constexpr char16_t kStringRequest[] = u" ";

// Media indexes the agent is asked about: the bits of its 32-bit mask.
constexpr int kFirstMediaIndex = 1;
constexpr int kLastMediaIndex = 32;
// Media types asked below the reported count.
constexpr int kMediaIndexesBelowCount = 4;
// Storage media the agent reports as hard disks.
constexpr uint32_t kHardDiskMedium = 3;

// The pattern must take exactly one int, as snprintf does not check it: "PHD%d-MODEL" with 2 gives
// PHD2-MODEL. Names longer than 63 characters would be cut.
std::u16string Indexed(const char* pattern, int index) {
  char name[64];
  std::snprintf(name, sizeof name, pattern, index);
  return NarrowToWide(name);
}

// Folds only A to Z, whatever the locale; other bytes have to match exactly.
bool EqualsNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
           return lower(x) == lower(y);
         });
}

// An empty part is found in any text, even an empty one, since the first comparison is then
// between two empty pieces.
bool ContainsNoCase(std::string_view text, std::string_view part) {
  if (part.size() > text.size()) return false;
  for (size_t i = 0; i + part.size() <= text.size(); ++i) {
    if (EqualsNoCase(text.substr(i, part.size()), part)) return true;
  }
  return false;
}

// The agent's input index of a tray id; 0 for a tray the agent does not report.
int InputIndexOfTray(int16_t trayId) {
  // Trays can share an input: 1 and 2 both give 2. Ids 21 to 26 become 7 to 12 by subtracting 14.
  // The 0 for other ids makes traysMatch reject the whole set.
  switch (trayId) {
    case 1:
    case 2:
      return 2;
    case 3:
      return 3;
    case 4:
    case 13:
      return 5;
    case 5:
      return 4;
    case 6:
      return 1;
    case 20:
    case 28:
      return 6;
    default:
      return trayId >= 21 && trayId <= 26 ? trayId - 14 : 0;
  }
}

// The element a device's memory names: a record of more than two bytes led by 1, keyed by its second.
uint16_t ElementOfDeviceMemory(const std::vector<uint8_t>& memory) {
  // The bytes 1, 3, 0 give element 5, while 1, 3 alone are too short and give 0. The caller also
  // falls back to 0 when the element cannot be selected.
  if (memory.size() <= 2 || memory[0] != 1) return 0;
  switch (memory[1]) {
    case 1:
      return 4;
    case 2:
      return 3;
    case 3:
      return 5;
    case 4:
      return 2;
    default:
      return 0;
  }
}

// Combines the results of several handlers: the last one other than 0 and "no handler"; "no handler" when
// that was all; else 0.
struct ResultCombiner {
  int16_t last = 0;
  bool noHandler = false;
  void Add(int16_t result) {
    if (result == GDeviceQuery::kNoHandler) {
      noHandler = true;
    } else if (result != 0) {
      last = result;
    }
  }
  // A success does not hide an unhandled sibling: 0 and kNoHandler combine to kNoHandler. Adding
  // kNoAnswer to them gives kNoAnswer, in whatever order they came.
  int16_t Result() const { return last != 0 ? last : noHandler ? GDeviceQuery::kNoHandler : 0; }
};

}  // namespace

std::span<const GClassEntry> AgentProviderClassEntries() { return kAgentProviderClasses; }

// ---- GVMLProvider ---------------------------------------------------------------------------------------

GVMLProvider::GVMLProvider(const GVMLProvider& other)
    : GProvider(other), window_(other.window_.load()), message_(other.message_.load()), first_(other.first_),
      second_(other.second_) {}

bool GVMLProvider::Connect() {
  // Windows gives the same number to every program that registers the same string, so both sides
  // agree on the message without a fixed value.
  message_ = RegisterWindowMessageW(kAgentMessage);
  window_ = FindWindowW(kAgentWindowClass, nullptr);
  return IsConnected();
}

// Connects on demand, so callers need no Connect of their own.
bool GVMLProvider::SendRequest(uint32_t code) {
  if (!IsConnected() && !Connect()) return false;
  // SendMessageW returns only after the agent's window has handled the message, which is why
  // Signal can send its two requests back to back. Any result but 0 is a failure.
  return SendMessageW(window_.load(), message_.load(), kAgentRequest, static_cast<LPARAM>(code)) == 0;
}

int GVMLProvider::Disconnect() {
  // The next request looks the window up again, which finds an agent that has been restarted in
  // the meantime.
  window_ = nullptr;
  message_ = 0;
  return 1;
}

bool GVMLProvider::HasCapability(uint32_t bits) const {
  // The bits must equal the full set; a subset is refused.
  if (bits != kCapabilities) return false;
  // The answer depends on a running agent, so this may connect. The cast is needed because
  // connecting changes members from a const method.
  return IsConnected() || const_cast<GVMLProvider*>(this)->Connect();
}

GPMLDescriptorHelper* GVMLProvider::CreateContextChannel(GDriverContext* context, const std::string& registeredName,
                                                         uint32_t, const std::u16string& portName) {
  // The query's constructor reads the printer name from the context, so a null one must not get
  // that far. Null is also the answer when memory runs out; the provider keeps no pointer to the
  // query.
  if (context == nullptr) return nullptr;
  return new (std::nothrow) GDeviceQuery(this, context, registeredName, portName);
}

// The live connection counts as well: two providers that agree in everything else differ while
// only one of them is connected.
bool GVMLProvider::Equals(const GObject* other) const {
  const auto* that = dynamic_cast<const GVMLProvider*>(other);
  return that != nullptr && GetClassId() == that->GetClassId() && GObject::Equals(other) &&
         window_.load() == that->window_.load() && message_.load() == that->message_.load() &&
         first_.Equals(&that->first_) && second_.Equals(&that->second_);
}

// The 4 is the version number that Store writes in front of the two members. Both methods have to
// change together.
uint32_t GVMLProvider::StoreSize() const { return GProvider::StoreSize() + 4 + first_.StoreSize() + second_.StoreSize(); }

void GVMLProvider::Store(GValueOutStream& s) const {
  GProvider::Store(s);
  s.PutULong(kVersion);
  first_.Store(s);
  second_.Store(s);
}

void GVMLProvider::Restore(GValueInStream& s) {
  GProvider::Restore(s);
  // Window and message hold only for a running session and are not stored, so a restored provider
  // starts unconnected.
  window_ = nullptr;
  message_ = 0;
  // A version that is not accepted leaves first_ and second_ as they were.
  if (!RestoreVersion(s, kVersion)) return;
  first_.Restore(s);
  second_.Restore(s);
}

// ---- GDeviceQuery ---------------------------------------------------------------------------------------

GDeviceQuery::GDeviceQuery(GVMLProvider* provider, GDriverContext* context, const std::string& registeredName,
                           const std::u16string& portName)
    : GPMLDescriptorHelper(provider, registeredName, portName), vml_(provider), context_(context),
      printerName_(context->GetPrinterName()) {
  PRINTER_DEFAULTSW defaults{};
  // SetPrinterDataW needs administer access, which PRINTER_ALL_ACCESS includes.
  defaults.DesiredAccess = PRINTER_ALL_ACCESS;
  std::u16string name = printerName_;
  // A failed open is not reported here. The read and write helpers check for the null handle and
  // fail, so Signal fails too and Update does not reach its reading phase.
  if (!OpenPrinterW(name.data(), &printer_, &defaults)) printer_ = nullptr;
  WriteString(agentdata::kAgentName, u"QXVML");
  WriteNumber(agentdata::kUpdateRequest, 0);
  // Nothing has been asked of the agent yet, so this picks up whatever name the printer data
  // already holds. Reading does not depend on the agent running.
  const Text model = ReadString(agentdata::kModelName);
  if (model.readable) modelName_ = WideToNarrow(model.value);
}

GDeviceQuery::~GDeviceQuery() {
  if (printer_ != nullptr) ClosePrinter(printer_);
}

bool GDeviceQuery::WriteNumber(const std::u16string& name, uint32_t value) {
  if (printer_ == nullptr) return false;
  // The API takes the name through a non-const pointer, hence the copy; the other helpers do the
  // same.
  std::u16string n = name;
  return SetPrinterDataW(printer_, n.data(), REG_DWORD, reinterpret_cast<LPBYTE>(&value), sizeof value) ==
         ERROR_SUCCESS;
}

bool GDeviceQuery::WriteString(const std::u16string& name, const std::u16string& value) {
  if (printer_ == nullptr) return false;
  std::u16string n = name;
  std::u16string v = value;
  // The size is in bytes and includes the terminator: QXVML takes (5 + 1) * 2 = 12.
  const DWORD size = static_cast<DWORD>((v.size() + 1) * sizeof(char16_t));
  return SetPrinterDataW(printer_, n.data(), REG_SZ, reinterpret_cast<LPBYTE>(v.data()), size) == ERROR_SUCCESS;
}

bool GDeviceQuery::WriteEmptyBytes(const std::u16string& name) {
  if (printer_ == nullptr) return false;
  std::u16string n = name;
  // With size 0 nothing is read from this byte; it only supplies a valid pointer. The empty record
  // is the request form for byte data, and ReadBytes gives an empty vector if it is left alone.
  uint8_t none = 0;
  return SetPrinterDataW(printer_, n.data(), REG_BINARY, &none, 0) == ERROR_SUCCESS;
}

GDeviceQuery::Number GDeviceQuery::ReadNumber(const std::u16string& name, bool acceptBytes) {
  Number result;
  if (printer_ == nullptr) return result;
  std::u16string n = name;
  DWORD type = 0;
  DWORD needed = 0;
  // Four bytes hold either accepted form. A longer value makes the call fail and stays unreadable.
  uint8_t data[4] = {};
  if (GetPrinterDataW(printer_, n.data(), &type, data, sizeof data, &needed) != ERROR_SUCCESS) return result;
  if (type == REG_DWORD && needed == 4) {
    // Built low byte first: 00 19 00 00 gives 0x1900, which is 6400, the request itself. Such a
    // value is readable but not answered, and value still holds 6400, so callers have to check
    // answered or compare with other numbers.
    result.readable = true;
    result.value = static_cast<uint32_t>(data[0]) | static_cast<uint32_t>(data[1]) << 8 |
                   static_cast<uint32_t>(data[2]) << 16 | static_cast<uint32_t>(data[3]) << 24;
    result.answered = result.value != kNumberRequest;
  } else if (acceptBytes && type == REG_BINARY && needed <= 4) {
    // A big-endian number that ends at its last non-zero byte.
    DWORD length = needed;
    while (length > 0 && data[length - 1] == 0) --length;
    result.readable = true;
    // The bytes 01 02 00 lose the trailing zero and give 0x0102, or 258. A record of zeros only is
    // an answer of 0; an empty record is no answer.
    result.answered = needed > 0;
    for (DWORD i = 0; i < length; ++i) result.value = result.value << 8 | data[i];
  }
  return result;
}

std::optional<std::vector<uint8_t>> GDeviceQuery::ReadData(const std::u16string& name, DWORD kind) {
  if (printer_ == nullptr) return std::nullopt;
  std::u16string n = name;
  DWORD type = 0;
  DWORD needed = 0;
  // The first call has no buffer and only learns type and size, so ERROR_MORE_DATA is the normal
  // result for a value with content.
  const DWORD status = GetPrinterDataW(printer_, n.data(), &type, nullptr, 0, &needed);
  if ((status != ERROR_SUCCESS && status != ERROR_MORE_DATA) || type != kind) return std::nullopt;
  std::vector<uint8_t> bytes(needed);
  if (needed > 0 && GetPrinterDataW(printer_, n.data(), &type, bytes.data(), needed, &needed) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  // The value can change between the two calls. A shorter one is cut to its new size, and a longer
  // one has already failed above.
  bytes.resize(std::min<size_t>(bytes.size(), needed));
  return bytes;
}

GDeviceQuery::Text GDeviceQuery::ReadString(const std::u16string& name) {
  Text result;
  const std::optional<std::vector<uint8_t>> bytes = ReadData(name, REG_SZ);
  if (!bytes) return result;
  std::u16string text;
  // Takes two bytes at a time, low byte first, so an odd last byte is dropped. The text ends at
  // the first null character or at the end of the data, since a stored string need not be
  // terminated.
  for (size_t i = 0; i + 1 < bytes->size(); i += 2) {
    const char16_t c = static_cast<char16_t>((*bytes)[i] | (*bytes)[i + 1] << 8);
    if (c == 0) break;
    text.push_back(c);
  }
  result.readable = true;
  // Text that still equals the placeholder is readable but not answered.
  result.answered = text != kStringRequest;
  result.value = std::move(text);
  return result;
}

std::optional<std::vector<uint8_t>> GDeviceQuery::ReadBytes(const std::u16string& name) {
  return ReadData(name, REG_BINARY);
}

// Each step runs only if the one before it succeeded. A failure sets the update request back to 0,
// while success leaves it as it is. The connection is dropped either way, so every round finds the
// agent's window anew.
bool GDeviceQuery::Signal() {
  bool ok = WriteNumber(agentdata::kUpdateRequest, 1);
  ok = ok && vml_->SendRequest(kRequestPrepare);
  ok = ok && vml_->SendRequest(kRequestRead);
  if (!ok) WriteNumber(agentdata::kUpdateRequest, 0);
  vml_->Disconnect();
  return ok;
}

int16_t GDeviceQuery::Update(GObject* settings, int checkModel) {
  // Kept for the handlers of both phases: RangeIndexes looks up its ranges in the settings, and
  // InstalledOptions reads checkModel_. The settings are borrowed and have to outlive the update.
  settings_ = settings;
  checkModel_ = checkModel;
  GObject* options = settings != nullptr ? settings->FindById(attrid::kInstalledOptions) : nullptr;
  if (options == nullptr) return 1;
  const int16_t request = Dispatch(options, 0);
  // Children without a handler make the combined result kNoHandler, which is no reason to stop.
  // Any other code means a request could not be written, so the agent is not signalled.
  if (request != 0 && request != kNoHandler) return request;
  if (!Signal()) return kNoAgent;
  return Dispatch(options, 1);
}

// A range from 1 to 3 gives 1, 2, 3. A missing setting, or one that is no range, gives no indexes,
// and the handlers' loops over them do nothing.
std::vector<int> GDeviceQuery::RangeIndexes(int32_t rangeId) const {
  std::vector<int> indexes;
  GObject* found = settings_ != nullptr ? settings_->FindById(rangeId) : nullptr;
  if (auto* range = dynamic_cast<GRangeAttribute*>(found)) {
    for (int i = range->GetMin(); i <= range->GetMax(); ++i) indexes.push_back(i);
  }
  return indexes;
}

int16_t GDeviceQuery::DispatchChildren(GObject* composite, int phase) {
  auto* node = dynamic_cast<GAttributeComposite*>(composite);
  if (node == nullptr) return 0;
  ResultCombiner results;
  // A failing child does not stop its siblings; the combiner settles the outcome afterwards.
  for (uint32_t i = 0; i < node->GetCount(); ++i) results.Add(Dispatch(node->ChildAt(i), phase));
  return results.Result();
}

namespace {

// A memory size the agent reports in kilobytes as the setting's megabytes: 32 GB and more are the most
// the setting holds.
int16_t Megabytes(uint32_t kilobytes) {
  // 65536 kilobytes give 64. The limit is applied before the cast: 33554432 kilobytes would be
  // 32768, which int16_t cannot hold, and become 32767.
  return static_cast<int16_t>(std::min<uint32_t>(kilobytes >> 10, std::numeric_limits<int16_t>::max()));
}

}  // namespace

int16_t GDeviceQuery::Dispatch(GObject* setting, int phase) {
  if (setting == nullptr) return kNoHandler;
  const int32_t id = setting->GetId();
  auto* value = dynamic_cast<GValueAttribute*>(setting);
  // Only the exact class id counts, so an object of a derived class with an id of its own leaves
  // this null.
  auto* composite = setting->GetClassId() == classid::kAttributeComposite ? dynamic_cast<GAttributeComposite*>(setting) : nullptr;

  // A single number: written as a request, applied through the function when answered.
  auto single = [&](const char16_t* name, auto apply) -> int16_t {
    // Both phases use the same name, so a request and its answer cannot drift apart. An unreadable
    // value ends with kNoAnswer, but an unanswered one still reaches apply, which decides: the
    // duplex unit is set to 0, the memory sizes stay unchanged.
    if (phase == 0) {
      WriteNumber(name, kNumberRequest);
      return 0;
    }
    const Number answer = ReadNumber(name);
    if (!answer.readable) return kNoAnswer;
    apply(answer);
    return 0;
  };

  if (composite != nullptr && id == attrid::kInstalledOptions) return InstalledOptions(composite, phase);
  if (composite != nullptr && id == attrid::kPaperHandlingDevices) return PaperHandling(composite, phase);
  if (composite != nullptr && id == attrid::kJobResources) return MediaTypes(composite, phase);
  if (composite != nullptr && id == attrid::kOptionModels) return OptionModels(composite, phase);
  if (auto* range = dynamic_cast<GRangeAttribute*>(setting); range != nullptr && id == attrid::kPrinterMemory) {
    if (phase == 0) {
      WriteNumber(u"HOST-APPLICATION-AVAILABLE-MEMORY", kNumberRequest);
      return 0;
    }
    const Number answer = ReadNumber(u"HOST-APPLICATION-AVAILABLE-MEMORY");
    if (answer.answered) {
      // An answer of 110000 gives about 10.49, stored as 10. Clamping comes before the cast
      // because converting a float outside the target's range is undefined; the largest 32-bit
      // answer would be about 409628. Without an answer the range keeps its value.
      const float scaled = static_cast<float>(answer.value) * (1.0f / 10485.0f);
      const float clamped = std::clamp(scaled, -32768.0f, 32767.0f);
      range->SetValue(static_cast<int16_t>(clamped));
    }
    return 0;
  }
  if (value == nullptr) return kNoHandler;
  switch (id) {
    case attrid::kDuplexUnitInstalled:
      // Any answer means the unit is there; the number itself is not looked at.
      return single(u"prtMediaPathType2", [&](const Number& n) { value->SetValue(n.answered ? 1 : 0); });
    case attrid::kInstalledMemory:
      return single(u"hrMemorySize", [&](const Number& n) {
        if (n.answered) value->SetValue(Megabytes(n.value));
      });
    case attrid::kPageFrameMemory:
      return single(u"PAGE-FRAME-MEMORY-AVAILABLE", [&](const Number& n) {
        if (n.answered) value->SetValue(Megabytes(n.value));
      });
    case attrid::kCollateSupported:
      return single(u"PLRX_MODE", [&](const Number& n) {
        // Needs no test of answered: the placeholder 6400 lies outside 3 to 5 and gives 0.
        value->SetValue(n.value >= 3 && n.value <= 5 ? 1 : 0);
      });
    case attrid::kLargeInputTray:
      return single(u"prtInputMaxCapacity1", [&](const Number& n) { value->SetValue(n.answered ? 1 : 0); });
    case attrid::kHardDiskInstalled:
      return Disks(value, phase);
    case attrid::kHeldJobs:
      if (phase == 0) {
        WriteNumber(u"HELD-JOB-ENABLE", kNumberRequest);
        return 0;
      } else {
        const Number answer = ReadNumber(u"HELD-JOB-ENABLE");
        // 1 switches the setting off and 2 switches it on. Any other value, the placeholder among
        // them, leaves it alone, and unlike in single() an unreadable answer is no failure.
        if (answer.value == 1) value->SetValue(0);
        if (answer.value == 2) value->SetValue(1);
        return 0;
      }
    case attrid::kScannerInstalled:
      if (phase == 0) {
        WriteString(u"NOT-READY-SOURCE-SCANNER", kStringRequest);
        return 0;
      } else {
        const Text answer = ReadString(u"NOT-READY-SOURCE-SCANNER");
        if (!answer.readable) return kNoAnswer;
        value->SetValue(answer.answered ? 1 : 0);
        return 0;
      }
    default:
      return kNoHandler;
  }
}

int16_t GDeviceQuery::InstalledOptions(GAttributeComposite* options, int phase) {
  if (phase == 0) {
    // The model name is requested together with the children's values, so one Signal serves them
    // all.
    WriteString(agentdata::kModelName, kStringRequest);
    return DispatchChildren(options, 0);
  }
  const Text model = ReadString(agentdata::kModelName);
  // The model name doubles as the sign that the agent answered; without it no child is read and no
  // setting changes.
  if (!model.readable || !model.answered) return kNoAnswer;
  const std::string name = WideToNarrow(model.value);
  // With the check on, the name must equal an entry of the driver's list, ignoring case. A missing
  // list accepts nothing. The check comes before the first setting is written, so a wrong model
  // leaves them all as they were.
  if (checkModel_ != 0) {
    GObject* known = options->FindById(attrid::kDriverModelNames);
    auto* list = dynamic_cast<GAttributeComposite*>(known);
    bool accepted = false;
    for (uint32_t i = 0; list != nullptr && i < list->GetCount() && !accepted; ++i) {
      auto* text = dynamic_cast<GStringAttribute*>(list->ChildAt(i));
      accepted = text != nullptr && EqualsNoCase(text->GetString(), name);
    }
    if (!accepted) return kWrongModel;
  }
  if (auto* reported = dynamic_cast<GStringAttribute*>(options->FindById(attrid::kAgentModelName))) {
    reported->SetString(name);
  }
  int16_t result = DispatchChildren(options, 1);
  // Children that nobody handles are no failure of the update.
  if (result == kNoHandler) result = 0;
  if (auto* status = dynamic_cast<GValueAttribute*>(options->FindById(attrid::kAgentStatus))) {
    // 2 stands for a run without failures, 1 for one in which a child failed. The early returns
    // above leave the status untouched.
    status->SetValue(result == 0 ? 2 : 1);
  }
  return result;
}

int16_t GDeviceQuery::Disks(GAttribute* setting, int phase) {
  // Relies on Dispatch, which passes the GValueAttribute it has already tested.
  auto* value = static_cast<GValueAttribute*>(setting);
  const std::vector<int> indexes = RangeIndexes(attrid::kDiskIndexes);
  if (phase == 0) {
    for (int i : indexes) {
      if (!WriteNumber(Indexed("hrDiskStorageMedia%d", i), kNumberRequest)) return kNoAnswer;
    }
    return 0;
  }
  int16_t disks = 0;
  for (int i : indexes) {
    // The setting receives a count and not a flag: media of 3, 5 and 3 give 2. An entry without an
    // answer still holds 6400 and is not counted.
    if (ReadNumber(Indexed("hrDiskStorageMedia%d", i)).value == kHardDiskMedium) ++disks;
  }
  value->SetValue(disks);
  return 0;
}

int16_t GDeviceQuery::MediaTypes(GAttributeComposite* media, int phase) {
  constexpr char16_t kTypeCount[] = u"MEDIA-NUMBER-OF-TYPE-SUPPORTED";
  constexpr char16_t kNamesAvailable[] = u"Media-Names-Available";
  if (phase == 0) {
    WriteNumber(kTypeCount, kNumberRequest);
    WriteNumber(kNamesAvailable, kNumberRequest);
    return 0;
  }
  const Number count = ReadNumber(kTypeCount);
  std::vector<int> indexes;
  if (count.answered) {
    // Only the indexes that the agent's 32-bit mask can speak of are asked.
    const int64_t n = count.value;
    // A count of 6 asks for 2 to 6, a count of 2 only for 1 and 2, and a count of 40 for none. The
    // 64-bit type lets n - 4 go below zero without wrapping.
    for (int64_t i = n - kMediaIndexesBelowCount; i <= n; ++i) {
      if (i >= kFirstMediaIndex && i <= kLastMediaIndex) indexes.push_back(static_cast<int>(i));
    }
    for (int i : indexes) {
      if (!WriteString(Indexed("MEDIA%d-NAME", i), kStringRequest)) return kNoAnswer;
    }
    // A second round, since the names could not be requested before the count was known. Its
    // result is not needed: names that still hold the placeholder are left out below.
    Signal();
  }
  // The list is emptied even when no count came back, so it then ends up without entries.
  media->RemoveAll();
  // Requested as a number, but a byte record is accepted as the answer too.
  const Number mask = ReadNumber(kNamesAvailable, true);
  for (int i : indexes) {
    // A mask of 5 has bits 0 and 2 set and lets indexes 1 and 3 through. Without a mask every
    // index is tried. Indexes lie between 1 and 32, which keeps the shift within 0 to 31.
    if (mask.answered && (mask.value >> (i - 1) & 1u) == 0) continue;
    const Text name = ReadString(Indexed("MEDIA%d-NAME", i));
    if (name.readable && name.answered) media->AddChild(new GStringAttribute(WideToNarrow(name.value), 0));
  }
  return 0;
}

int16_t GDeviceQuery::PaperHandling(GAttributeComposite* devices, int phase) {
  const std::vector<int> deviceIndexes = RangeIndexes(attrid::kDeviceIndexes);
  const std::vector<int> nameIndexes = RangeIndexes(attrid::kOutputNameIndexes);
  const std::vector<int> inputIndexes = RangeIndexes(attrid::kInputIndexes);
  if (phase == 0) {
    for (int i : deviceIndexes) {
      if (!WriteString(Indexed("PHD%d-MODEL", i), kStringRequest) ||
          !WriteEmptyBytes(Indexed("PHD%d-DEVICE-MEMORY", i))) {
        return kNoAnswer;
      }
    }
    for (int i : nameIndexes) {
      if (!WriteString(Indexed("prtOutputName%d", i), kStringRequest)) return kNoAnswer;
    }
    for (int i : inputIndexes) {
      if (!WriteString(Indexed("prtInputModel%d", i), kStringRequest) ||
          !WriteNumber(Indexed("prtInputMaxCapacity%d", i), kNumberRequest)) {
        return kNoAnswer;
      }
    }
    return 0;
  }

  // The devices the agent reported, by model, with their memory records.
  struct Reported {
    std::string model;
    std::vector<uint8_t> memory;
  };
  std::vector<Reported> reported;
  for (int i : deviceIndexes) {
    const Text model = ReadString(Indexed("PHD%d-MODEL", i));
    if (!model.readable || !model.answered) continue;
    // A missing memory record becomes an empty one, for which ElementOfDeviceMemory gives 0.
    std::vector<uint8_t> memory = ReadBytes(Indexed("PHD%d-DEVICE-MEMORY", i)).value_or(std::vector<uint8_t>{});
    reported.push_back({WideToNarrow(model.value), std::move(memory)});
  }

  // The capacity of every input the agent was asked about; none at all when one could not be read.
  std::optional<std::vector<std::pair<int, int32_t>>> capacities(std::in_place);
  for (int i : inputIndexes) {
    const Number capacity = ReadNumber(Indexed("prtInputMaxCapacity%d", i));
    if (!capacity.readable) {
      capacities.reset();
      break;
    }
    // An unanswered input counts as capacity 0, so a tray with any other capacity does not match
    // it.
    capacities->emplace_back(i, capacity.answered ? static_cast<int32_t>(capacity.value) : 0);
  }

  // Every tray of the selected set is one the agent reports, with the capacity it reported if it did.
  auto traysMatch = [&](const GPaperHandlingDevice& device) {
    // Judges the element that is selected at the moment, so Select has to come first, and
    // capacities must hold a value. A selection without a set has no tray to contradict the agent
    // and matches.
    const GAttributeComposite* set = device.FindElement(device.GetSelectedId());
    for (uint32_t k = 0; set != nullptr && k < set->GetCount(); ++k) {
      const auto* tray = dynamic_cast<const GTray*>(set->ChildAt(k));
      if (tray == nullptr) continue;
      const int input = InputIndexOfTray(tray->GetId());
      if (input == 0) return false;
      const auto listed = std::find_if(capacities->begin(), capacities->end(),
                                       [&](const auto& entry) { return entry.first == input; });
      // Tray 4 is compared with the capacity of input 5. An input that was not asked about cannot
      // disprove the set.
      if (listed != capacities->end() && listed->second != tray->GetCapacity()) return false;
    }
    return true;
  };

  // Without the capacities no device is selected or marked, but the bin names below are still
  // handled.
  if (capacities) {
    for (uint32_t d = 0; d < devices->GetCount(); ++d) {
      auto* device = dynamic_cast<GPaperHandlingDevice*>(devices->ChildAt(d));
      // A device that is always there and has at most one element leaves nothing to find out.
      if (device == nullptr || (device->IsOptional() == 0 && device->GetElementCount() <= 1)) continue;
      bool matched = false;
      // These inputs are recognized by their trays and not by a model name: each element is
      // selected in turn until one fits the reported capacities. The first fit stays selected, and
      // without a fit the previous selection comes back.
      if (device->GetMode() == 3 && device->GetKind() == GPaperHandlingDevice::kInput) {
        const uint16_t previous = device->GetSelectedId();
        std::vector<uint16_t> ids;
        device->GetElementIds(ids);
        for (uint16_t id : ids) {
          if (device->Select(id) && traysMatch(*device)) {
            matched = true;
            break;
          }
        }
        if (!matched) device->Select(previous);
      } else {
        for (const Reported& r : reported) {
          // Mode 1 accepts a reported model that contains the device's name, mode 2 only one that
          // equals it, both ignoring case. The first match ends the search, and its memory record
          // picks the element when GetExtra() is 1.
          matched = (device->GetMode() == 1 && ContainsNoCase(r.model, device->GetName())) ||
                    (device->GetMode() == 2 && EqualsNoCase(r.model, device->GetName()));
          if (!matched) continue;
          if (device->GetExtra() == 1) {
            const uint16_t element = ElementOfDeviceMemory(r.memory);
            if (!device->Select(element)) device->Select(0);
          }
          break;
        }
      }
      // Has to precede the naming of the bins, which visits only devices marked as installed.
      if (device->IsOptional() != 0) device->SetInstalled(matched ? 1 : 0);
    }
  }

  // The output bin names, given only when every one could be read.
  std::vector<Text> names;
  for (int i : nameIndexes) {
    names.push_back(ReadString(Indexed("prtOutputName%d", i)));
    // Leaves before the list of bin names is emptied, so one unreadable name keeps the old list.
    if (!names.back().readable) return 0;
  }
  auto findRange = [&](int32_t id) {
    return settings_ != nullptr ? dynamic_cast<GRangeAttribute*>(settings_->FindById(id)) : nullptr;
  };
  auto* binNames =
      settings_ != nullptr ? dynamic_cast<GAttributeComposite*>(settings_->FindById(attrid::kOutputBinNames)) : nullptr;
  if (binNames != nullptr) binNames->RemoveAll();
  // Names a bin; a name the agent left unanswered leaves the bin's own.
  auto name = [&](GBin& bin, const Text& text, bool listed) {
    if (!text.answered) return;
    bin.SetName(WideToNarrow(text.value));
    if (listed && binNames != nullptr) binNames->AddChild(new GStringAttribute(bin.GetName(), 0));
  };
  auto forEachInstalledBin = [&](auto visit) {
    for (uint32_t d = 0; d < devices->GetCount(); ++d) {
      auto* device = dynamic_cast<GPaperHandlingDevice*>(devices->ChildAt(d));
      if (device == nullptr || device->GetKind() != GPaperHandlingDevice::kOutput || device->IsInstalled() == 0) {
        continue;
      }
      GAttributeComposite* set = device->FindElement(device->GetSelectedId());
      for (uint32_t k = 0; set != nullptr && k < set->GetCount(); ++k) {
        if (auto* bin = dynamic_cast<GBin*>(set->ChildAt(k))) visit(*device, *bin);
      }
    }
  };
  GRangeAttribute* accessoryIds = findRange(attrid::kAccessoryBinIds);
  GRangeAttribute* nameStart = findRange(attrid::kOutputNameStart);
  if (accessoryIds != nullptr && nameStart != nullptr) {
    // Positions in the range count from 1 and the vector from 0: a start of 5 begins at names[4].
    // A start of 0 or less begins at the first name.
    size_t next = nameStart->GetMin() > 0 ? static_cast<size_t>(nameStart->GetMin() - 1) : 0;
    forEachInstalledBin([&](GPaperHandlingDevice& device, GBin& bin) {
      // A bin that is passed over here uses up no name.
      if (device.GetSelectedId() != 2 || bin.GetId() < accessoryIds->GetMin() || bin.GetId() > accessoryIds->GetMax()) {
        return;
      }
      // The position advances even when the name turns out unanswered, so later bins still get
      // their own.
      if (next < names.size()) name(bin, names[next++], true);
    });
  } else {
    int ordinal = 0;
    size_t next = 0;
    forEachInstalledBin([&](GPaperHandlingDevice& device, GBin& bin) {
      ++ordinal;
      // The ordinal counts all installed bins, whether named or not. With name indexes 2 to 3 the
      // first bin is skipped, and the second and third take names[0] and names[1].
      if (nameIndexes.empty() || ordinal < nameIndexes.front() || ordinal > nameIndexes.back()) return;
      if (next < names.size()) {
        // All these bins are renamed, but only those with ids 4 to 19 on a device whose selected
        // id is 2 also enter the list.
        name(bin, names[next++], device.GetSelectedId() == 2 && bin.GetId() > 3 && bin.GetId() <= 19);
      }
    });
  }
  return 0;
}

int16_t GDeviceQuery::OptionModels(GAttributeComposite* options, int phase) {
  const std::vector<int> devices = RangeIndexes(attrid::kDeviceIndexes);
  if (phase == 0) {
    for (int i : devices) {
      if (!WriteNumber(Indexed("PHD%d-NUMBER-OF-OPTIONS", i), kNumberRequest)) return kNoAnswer;
    }
    return 0;
  }
  auto optionName = [](int device, int option, const char* what) {
    char name[96];
    // Device 1, option 2 and OPTION_MODEL give PHD1-OPTION2-OPTION_MODEL.
    std::snprintf(name, sizeof name, "PHD%d-OPTION%d-%s", device, option, what);
    return NarrowToWide(name);
  };
  // The options of every device that reported some: their descriptions and models are asked next.
  std::vector<std::pair<int, uint32_t>> counts;
  // 64 bits wide, so that adding several 32-bit counts cannot wrap to 0 and skip the round below.
  uint64_t total = 0;
  for (int i : devices) {
    const Number count = ReadNumber(Indexed("PHD%d-NUMBER-OF-OPTIONS", i));
    if (!count.answered || count.value == 0) continue;
    counts.emplace_back(i, count.value);
    total += count.value;
  }
  std::vector<std::string> models;
  // Without reported options there is no second round; the model list stays empty, and the loop at
  // the end marks each option it can resolve as not installed.
  if (total > 0) {
    for (const auto& [device, count] : counts) {
      for (uint32_t j = 1; j <= count; ++j) {
        if (!WriteString(optionName(device, static_cast<int>(j), "DESCRIPTION"), kStringRequest) ||
            !WriteString(optionName(device, static_cast<int>(j), "OPTION_MODEL"), kStringRequest)) {
          return kNoAnswer;
        }
      }
    }
    if (!Signal()) return kNoAgent;
    for (const auto& [device, count] : counts) {
      for (uint32_t j = 1; j <= count; ++j) {
        const Text model = ReadString(optionName(device, static_cast<int>(j), "OPTION_MODEL"));
        // Leaves before any setting is changed, so a partly read list has no effect.
        if (!model.readable) return kNoAnswer;
        if (model.answered) models.push_back(WideToNarrow(model.value));
      }
    }
  }
  // Each entry pairs a model name with the id of the setting that records it. Entries lacking
  // either part are skipped.
  for (uint32_t k = 0; k < options->GetCount(); ++k) {
    GObject* entry = options->ChildAt(k);
    auto* model = FindKind<GStringAttribute>(entry, attrid::kOptionModel);
    auto* settingId = FindKind<GValueAttribute>(entry, attrid::kOptionSetting);
    if (model == nullptr || settingId == nullptr || settings_ == nullptr) continue;
    const bool installed = std::any_of(models.begin(), models.end(),
                                       [&](const std::string& m) { return EqualsNoCase(m, model->GetString()); });
    GObject* setting = settings_->FindById(settingId->GetValue());
    if (auto* value = dynamic_cast<GValueAttribute*>(setting)) {
      // A value setting becomes 1 or 0, a string setting the model's name or nothing. When two
      // entries point to the same setting, the later one decides.
      value->SetValue(installed ? 1 : 0);
    } else if (auto* text = dynamic_cast<GStringAttribute*>(setting)) {
      text->SetString(installed ? model->GetString() : std::string());
    }
  }
  return 0;
}
