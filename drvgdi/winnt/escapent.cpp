// The escapes the device answers itself: the support query, copy count, pass-through data, the technology
// string, the extended device capabilities, the page language's own pass-through, and the private job
// information that the user-interface library sends during its document events. Every escape's input
// comes from whatever program draws on the device context: sizes are checked before anything is read.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

#include "core/attrids.h"
#include "core/classids.h"
#include "core/modelrec.h"
#include "core/valattr.h"
#include "devicent.h"
#include "graphics/command.h"
#include "graphics/jobcmd.h"
#include "graphics/passthru.h"
#include "printer/jobutil.h"
#include "printer/sides.h"
#include "printer/peripheral.h"
#include "ptbufnt.h"
#include "runtime/drvctx.h"
#include "runtime/jobescape.h"
#include "winplat/errors.h"
#include "winplat/wingdi.h"

namespace {

// The page language's own pass-through escape: the bytes go into the PCL XL stream as they are.
constexpr ULONG kXLPassThrough = 19025;
// The longest string a private escape may carry, its terminator not counted.
constexpr size_t kLongestString = 255;
// The length of a UUID in text form, its terminator not counted.
constexpr size_t kUuidLength = jobescape::kJobUuidSize - 1;

// Sets the last error and answers 0, so a caller can end with it in one return statement.
ULONG Refuse() {
  SetLastError(ERROR_INVALID_PARAMETER);
  return 0;
}

// The zero-terminated string at the input when the terminator lies within the size and the string is no
// longer than the limit.
bool ReadString(const void* input, ULONG size, size_t limit, std::string& out) {
  // An empty input is refused here, while a lone terminator passes and gives an empty string.
  if (input == nullptr || size == 0) return false;
  const char* text = static_cast<const char*>(input);
  // The search for the terminator stops at the input's size, so text without one is refused and no
  // byte beyond the input is read.
  const void* end = std::memchr(text, 0, size);
  if (end == nullptr) return false;
  const size_t length = static_cast<size_t>(static_cast<const char*>(end) - text);
  // The limit leaves out the terminator: with a limit of 255, a terminator at offset 255 is
  // accepted and one at offset 256 is not.
  if (length > limit) return false;
  out.assign(text, length);
  return true;
}

// Accepts hyphens at offsets 8, 13, 18 and 23 and hexadecimal digits of either case everywhere
// else. The length test comes first, so a shorter or longer text fails before its characters are
// looked at.
bool IsUuid(const std::string& text) {
  if (text.size() != kUuidLength) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (c != '-') return false;
    } else if (!std::isxdigit(static_cast<unsigned char>(c))) {
      // The cast matters because isxdigit is undefined for negative values, which a plain char
      // above 127 can have.
      return false;
    }
  }
  return true;
}

// The job setting a private string escape writes, or 0.
int32_t SettingOf(ULONG code) {
  // kPortName has no entry because StoreStringEscape deals with it before it asks for a setting.
  switch (static_cast<int>(code)) {
    case jobescape::kProgramDescription: return attrid::kUnnamedDocument;
    case jobescape::kApplicationInfo: return attrid::kComment2;
    case jobescape::kDomain: return attrid::kJobAcct3;
    case jobescape::kComputerName: return attrid::kJobAcct2;
    case jobescape::kUserName: return attrid::kUserName;
    case jobescape::kOSInfo: return attrid::kComment1;
    case jobescape::kJobUuid: return attrid::kJobAcct5;
    case jobescape::kProgramFile: return attrid::kUsageIdentity;
    default: return 0;
  }
}

// The size must match exactly, so a longer block is refused too. The bytes are copied out because
// the caller's pointer need not be aligned for the structure.
bool ReadBlock(const void* input, ULONG size, jobescape::Block& block) {
  if (input == nullptr || size != sizeof block) return false;
  std::memcpy(&block, input, sizeof block);
  return true;
}

}  // namespace

// Codes are tried in a fixed order: the standard ones, the private ones, then PostScriptEscape. A
// code that none of them answers is reported as an invalid request.
ULONG GDeviceNT::Escape(ULONG code, ULONG inputSize, const void* input, ULONG outputSize, void* output) {
  if (CheckState(devop::kEscape) != 0) return 0;
  // A missing buffer counts as size 0 from here on, so the size checks below also cover null
  // pointers.
  if (input == nullptr) inputSize = 0;
  if (output == nullptr) outputSize = 0;
  switch (code) {
    case QUERYESCSUPPORT: {
      if (inputSize < 4) return Refuse();
      uint32_t queried = 0;
      std::memcpy(&queried, input, sizeof queried);
      return QueryEscapeSupport(queried);
    }
    case SETCOPYCOUNT: return SetCopyCount(input, inputSize, output, outputSize);
    case PASSTHROUGH:
      // The leading 16-bit word is skipped and its value is not used; the input size decides the
      // length. Ten bytes of input pass on eight, and exactly two bytes pass this check but get 0
      // from PassThrough.
      if (inputSize < 2) return Refuse();
      return PassThrough(static_cast<const uint8_t*>(input) + 2, inputSize - 2);
    case GETTECHNOLOGY: return GetTechnology(output, outputSize);
    case EXT_DEVICE_CAPS: {
      // This test precedes the size check, so a rasterized job gets 0 without the last error being
      // set.
      if (IsRasterized(0) != 0) return 0;
      if (inputSize < 2 || outputSize < 4) return Refuse();
      uint16_t index = 0;
      std::memcpy(&index, input, sizeof index);
      return GetExtDeviceCaps(index, output);
    }
    case kXLPassThrough: return SubmitXLPassThrough(static_cast<const uint8_t*>(input), inputSize);
    default: break;
  }
  switch (static_cast<int>(code)) {
    case jobescape::kProgramDescription:
      // Output without input asks for the name and input without output sets it; both together get
      // 0 below.
      if (inputSize == 0 && outputSize != 0) {
        // The job's name as a narrow string, cut to the output.
        std::string name = GetJobName();
        if (name.empty()) name = BuildJobName();
        // The output holds at least one byte here, so the subtraction cannot wrap. A 12-character
        // name in an 8-byte output becomes 7 characters and the terminator.
        const size_t copied = std::min<size_t>(name.size(), outputSize - 1);
        std::memcpy(output, name.data(), copied);
        static_cast<char*>(output)[copied] = '\0';
        return 1;
      }
      if (outputSize != 0) return 0;
      return StoreStringEscape(code, input, inputSize);
    case jobescape::kPortName:
    case jobescape::kApplicationInfo:
    case jobescape::kDomain:
    case jobescape::kComputerName:
    case jobescape::kUserName:
    case jobescape::kOSInfo:
    case jobescape::kJobUuid:
    case jobescape::kProgramFile: return StoreStringEscape(code, input, inputSize);
    case jobescape::kOverlay: return SetOverlayMode(input, inputSize);
    case jobescape::kManualDuplex: {
      // The filter is looked up in the current chain and must be active before the first half is
      // submitted.
      GPeripheral* root = GetChainRoot();
      auto* filter = root != nullptr ? dynamic_cast<GPeripheral*>(root->FindByClassId(classid::kManualDuplexFilter))
                                     : nullptr;
      if (filter == nullptr || !filter->IsActive()) return 0;
      if (StartManualDuplexFirstHalf(input, inputSize) == 0) return 0;
      // Asked again because a command has gone through the chain since the first test.
      return filter->IsActive() ? 1 : 0;
    }
    default: break;
  }
  // An answer of 0 from the PostScript side counts as not handled and leads to the state error
  // below.
  if (const ULONG answer = PostScriptEscape(code, inputSize, input, outputSize, output); answer != 0) return answer;
  MapStateError(kInvalidRequestState);
  return 0;
}

// Serves two codes, and neither uses the clip region or the rectangle, so both go unnamed.
ULONG GDeviceNT::DrawEscape(ULONG code, CLIPOBJ*, RECTL*, ULONG inputSize, const void* input) {
  if (CheckState(devop::kEscape) != 0) return 0;
  if (input == nullptr) inputSize = 0;
  if (code == kXLPassThrough) return SubmitXLPassThrough(static_cast<const uint8_t*>(input), inputSize);
  if (code == static_cast<ULONG>(jobescape::kOverlay)) return SetOverlayMode(input, inputSize);
  MapStateError(kInvalidRequestState);
  return 0;
}

ULONG GDeviceNT::QueryEscapeSupport(ULONG code) {
  // The private codes are answered before the code is cut to 16 bits.
  switch (static_cast<int>(code)) {
    case jobescape::kProgramDescription:
    case jobescape::kDomain:
    case jobescape::kComputerName:
    case jobescape::kOverlay:
    case jobescape::kUserName:
    case jobescape::kJobUuid: return 1;
    // Support follows the job's setting, so the answer can differ from one job to the next.
    case jobescape::kManualDuplex: return jobutil::ValueOr(SettingsRoot(), attrid::kManualDuplex, 0) != 0 ? 1 : 0;
    default: break;
  }
  // High bits are dropped for the comparison, so 0x10008 is treated like 8, but the PostScript
  // query in the default case gets the code uncut.
  switch (code & 0xFFFF) {
    case QUERYESCSUPPORT:
    case GETTECHNOLOGY:
    case EXT_DEVICE_CAPS:
    case kXLPassThrough: return 1;
    case SETCOPYCOUNT: {
      // A positive answer doubles as the highest copy count: a range up to 99 answers 99. Without
      // a range the escape is reported as unsupported.
      auto* range = FindKind<GRangeAttribute>(RootConfiguration(), attrid::kCopiesRange);
      if (range == nullptr) return 0;
      return static_cast<ULONG>(static_cast<int32_t>(static_cast<int16_t>(range->GetMax())));
    }
    case PASSTHROUGH: return PassThroughReachesPrinter() ? 1 : 0;
    default: return QueryPostScriptEscape(code);
  }
}

// Answers the previous copy count and writes the count now in force to the output. Both buffers
// must be exactly four bytes.
ULONG GDeviceNT::SetCopyCount(const void* input, ULONG inputSize, void* output, ULONG outputSize) {
  if (input == nullptr || output == nullptr || inputSize != 4 || outputSize != 4) return 0;
  int32_t requested = 0;
  std::memcpy(&requested, input, sizeof requested);
  int16_t set = 0;
  // Only the low 16 bits of the request count, so 65537 asks for 1 copy. A previous count of 0
  // means that the change failed, and the output is then left untouched.
  const int16_t previous = SetCopies(static_cast<int16_t>(requested & 0xFFFF), set);
  if (previous == 0) return 0;
  const int32_t written = set;
  std::memcpy(output, &written, sizeof written);
  return static_cast<ULONG>(static_cast<int32_t>(previous));
}

uint32_t GDeviceNT::FetchTransformFlags() {
  // kTransformNotAsked marks an empty cache. A pending start is dealt with before the chain root
  // is asked, and a missing root is cached as 0, so it is not looked up again until the cache is
  // reset.
  if (GetCachedTransformFlags() == kTransformNotAsked) {
    if (IsStartPending() != 0) SubmitNoCommand();
    GPeripheral* root = GetChainRoot();
    SetCachedTransformFlags(root != nullptr ? root->GetTransformFlags() : 0);
  }
  return GetCachedTransformFlags();
}

bool GDeviceNT::PassThroughReachesPrinter() {
  if (IsPassThrough() == 0) return false;
  // The flags are fetched for PostScript as well, which may submit a pending start. For other
  // languages either bit of 0x6 blocks the data: flags of 1 let them through, flags of 4 do not.
  const uint32_t flags = FetchTransformFlags();
  return IsPostScript() != 0 || (flags & 0x6) == 0;
}

// Starts the job if needed, checks that raw data can reach the printer, starts the page and then
// hands the bytes to the command hook. The order matters, as each step relies on the state left by
// the one before.
ULONG GDeviceNT::PassThrough(const uint8_t* data, ULONG size) {
  if (data == nullptr || size == 0) return 0;
  if (IsStartPending() != 0) {
    const int16_t error = IsPostScript() != 0 ? StartPendingJob() : SubmitNoCommand();
    // Flags cached before the start may no longer hold, so they are forgotten here and fetched
    // again by the check below.
    SetCachedTransformFlags(kTransformNotAsked);
    if (error != 0) {
      MapStateError(static_cast<uint16_t>(error));
      return 0;
    }
  }
  if (!PassThroughReachesPrinter()) return 0;
  // The page the data belong to starts before they are held back.
  if (const int16_t error = SubmitPendingPageStart(); error != 0) {
    MapStateError(static_cast<uint16_t>(error));
    return 0;
  }
  // Pieces are joined by the buffer on the command hook; it sends them in order, ahead of any other command.
  GJobCommandHook& hook = GetCommandHook();
  // The buffer has to be attached before the write below, so that the bytes go into it.
  if (hook.Release(classid::kPassThroughCommand) == 2) hook.Attach(std::make_unique<GPassThroughBufferNT>(*this), 0);
  // A missing value object counts as no EPS data.
  const auto* eps = static_cast<const GValueAttribute*>(epsValue_.Get());
  const int32_t epsFlag = eps != nullptr && eps->GetValue() != 0 ? 1 : 0;
  if (const int16_t error = hook.Write(data, size, static_cast<int16_t>(GetBackEndClass()), epsFlag); error != 0) {
    MapStateError(static_cast<uint16_t>(error));
    return 0;
  }
  return size;
}

ULONG GDeviceNT::GetTechnology(void* output, ULONG outputSize) {
  // The back-end's configuration names it; the model may keep it with the printer settings.
  std::string technology;
  if (!jobutil::ReadString(GetNodeConfiguration(GetOutputDevice()), attrid::kPassThroughLanguage, technology))
    jobutil::ReadString(GetPrinterSettings(), attrid::kPassThroughLanguage, technology);
  const auto length = static_cast<ULONG>(static_cast<uint16_t>(technology.size()));
  // Without room for the whole string and its terminator, the length is answered and nothing is
  // written. A 10-character name with 10 bytes of output answers 10; with 11 bytes it is copied
  // and the answer is 1.
  if (output == nullptr || outputSize < technology.size() + 1) return length;
  std::memcpy(output, technology.c_str(), technology.size() + 1);
  return 1;
}

// The caller must provide four bytes of output, which Escape checks. An unknown index writes 0 and
// answers 0, while index 6 answers 0 and leaves the output alone.
ULONG GDeviceNT::GetExtDeviceCaps(uint16_t index, void* output) {
  uint32_t value = 0;
  ULONG answer = 1;
  GObject* capabilities = Capabilities();
  switch (index) {
    case 1: {
      auto* rops = FindKind<GCapabilities>(capabilities, attrid::kCapabilityRasterOps);
      if (rops == nullptr) {
        value = 0xFFFF;
        break;
      }
      for (uint32_t n = 0; n < 16; ++n)
        if (rops->IsSupported(n)) value |= 1u << (n + 1);
      break;
    }
    case 2: value = 0x80008; break;
    case 3:
      // If any of the three conditions fails, the value stays 0 but the answer is still 1, so the
      // query itself succeeds.
      if (capabilities != nullptr && IsPostScript() != 0 && GetCapabilityFlag(0) != 0)
        value = GetCapabilityFlag(1) != 0 ? 15 : 3;
      break;
    case 4: value = 0xFFFF; break;
    case 5: value = 1; break;
    case 6: return 0;
    case 7: value = 7; break;
    default: answer = 0; break;
  }
  std::memcpy(output, &value, sizeof value);
  return answer;
}

// Cuts the data into commands of at most kMaxLength bytes: kMaxLength + 10 bytes make two, the
// second with 10. An error on a later piece answers 0 although earlier pieces have been submitted.
ULONG GDeviceNT::SubmitXLPassThrough(const uint8_t* input, ULONG size) {
  if (input == nullptr || size == 0) return 0;
  for (ULONG done = 0; done < size;) {
    const auto piece = static_cast<uint16_t>(std::min<ULONG>(size - done, GPassThroughCommand::kMaxLength));
    auto* command = new GPassThroughCommand(input + done, piece, static_cast<int16_t>(classid::kOstrel), 0);
    // Done before submission, because the input belongs to the caller. The command is not deleted
    // here, whether submission succeeds or fails.
    command->MakeSelfContained();
    const int16_t error = SubmitCommand(command);
    if (error != 0) {
      MapStateError(static_cast<uint16_t>(error));
      return 0;
    }
    done += piece;
  }
  return size;
}

ULONG GDeviceNT::SetOverlayMode(const void* input, ULONG size) {
  jobescape::Block block{};
  if (!ReadBlock(input, size, block) || block.signature != jobescape::kOverlaySignature) return 0;
  // A value of 1 switches the mode on and any other value switches it off. The answer is 0 for
  // accepted and rejected blocks alike.
  SetOverlayMode(block.value == 1, static_cast<COLORREF>(block.extra));
  return 0;
}

ULONG GDeviceNT::StartManualDuplexFirstHalf(const void* input, ULONG size) {
  // A null input is a valid request without a block. Given input must be a whole block with the
  // right signature and a value of 1.
  if (input != nullptr) {
    jobescape::Block block{};
    if (!ReadBlock(input, size, block) || block.signature != jobescape::kManualDuplexSignature || block.value != 1)
      return 0;
  }
  GAttributeComposite* settings = SettingsRoot();
  // Both settings are needed, and nothing has been submitted yet when one is missing.
  if (jobutil::ValueOr(settings, attrid::kDuplex, 0) == 0 || jobutil::ValueOr(settings, attrid::kManualDuplex, 0) == 0)
    return 0;
  const int16_t error = SubmitCommand(new GManualDuplexFirstHalf(0));
  if (error != 0) {
    MapStateError(static_cast<uint16_t>(error));
    return 0;
  }
  // A document of one sheet side prints it with the first half: no second half follows, and the user is
  // not asked to put a sheet back.
  return jobsides::HasSecondHalf(settings, this, GetPageCount()) ? 1 : 0;
}

// Success answers 0 as well, so a refused string shows only through the last error that Refuse
// sets.
ULONG GDeviceNT::StoreStringEscape(ULONG code, const void* input, ULONG inputSize) {
  std::string text;
  const bool uuid = static_cast<int>(code) == jobescape::kJobUuid;
  // A UUID has its own length limit and must also pass the format check; other strings may be
  // empty.
  if (!ReadString(input, inputSize, uuid ? kUuidLength : kLongestString, text) || (uuid && !IsUuid(text)))
    return Refuse();
  if (static_cast<int>(code) == jobescape::kPortName) {
    std::u16string wide;
    // Each byte becomes the code unit of the same number. The unsigned cast keeps 0xE9 as U+00E9
    // instead of extending its sign to 0xFFE9.
    for (const char c : text) wide.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
    SetModelName(std::move(wide));
    return 0;
  }
  const int32_t id = SettingOf(code);
  GObject* printing = Subtree(attrid::kPrinting);
  if (id == 0 || printing == nullptr) return 0;
  // The last value sent holds.
  while (GObject* old = printing->RemoveById(id)) DropObject(old);
  printing->AddChild(new GStringAttribute(text, id));
  return 0;
}
