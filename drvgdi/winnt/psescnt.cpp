// The device's PostScript escapes, font management and the variable-data forms: an application defines
// a form once (its page description is stored on the printer's disk as a PostScript Form resource) and
// places it on any page by name. Every escape here answers 0 unless the back-end is the PostScript one.
//
// Form names reach the PostScript text, so only plain names stay: 1 to 32 letters, digits, '_', '.' and
// '-'. Any other name, and one already defined, is replaced by a generated name; the application learns
// the name in use from the answer block of the definition's end.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/attrids.h"
#include "core/classids.h"
#include "core/modelrec.h"
#include "core/valattr.h"
#include "devicent.h"
#include "formesc.h"
#include "graphics/command.h"
#include "graphics/passthru.h"
#include "pdl/postscript.h"
#include "printer/jobutil.h"
#include "printer/peripheral.h"
#include "winplat/errors.h"
#include "winplat/wingdi.h"

namespace {

// Application flag: the application's own PostScript data are refused.
constexpr int kNoPostScriptData = 0x10000000;
// Escapes that are accepted with nothing to do, and the one that sets the EPS value to 0.
constexpr ULONG kAcceptedEscape = 36;
constexpr ULONG kAcceptedPostScriptEscape = 4114;
constexpr ULONG kClearEps = 4113;
// The header code the form definition sends again.
constexpr int16_t kResendHeader = 19;
// Transform flags of the page filters that lay pages out n-up or as a booklet.
constexpr uint32_t kLayoutFlags = 0x04 | 0x10 | 0x20;
// Capabilities of list 750 and the form feature bits they set, in the order of the bits.
constexpr uint32_t kFeatureCapabilities[] = {1, 2, 3, 4, 5, 11, 6, 7, 8, 9, 10};
// The prefix of generated form names.
constexpr char kGeneratedName[] = "QXVDPFORM";
// Where the printer keeps the forms' page descriptions.
constexpr char kFormFolder[] = "%disk0%QX_VDP1.0/";

// The procedures of a form definition: STORE copies the rest of the job, up to the line that ends the
// form, into a file on the printer's disk; nfexec executes a Form resource.
constexpr char kFormProcedures[] =
    "            /STORE % <pathname> store -\n"
    "            {\n"
    "                /tempstr 2024 string def\n"
    "                /tmpfile exch (w)file def\n"
    "                /srcfile currentfile 0 (%%VDP_ENDFORM) /SubFileDecode filter def\n"
    "                {\n"
    "                    srcfile tempstr readstring\n"
    "                    {tmpfile exch writestring}\n"
    "                    {dup length 0 ne\n"
    "                        {tmpfile exch writestring}\n"
    "                        {pop}ifelse\n"
    "                        tmpfile flushfile tmpfile closefile\n"
    "                        srcfile closefile exit\n"
    "                    }ifelse\n"
    "                }loop\n"
    "            } bind def\n"
    "            \n"
    "            /nfexec { /Form findresource /QX_execform where {pop QX_execform}\n"
    "                {execform}ifelse } bind def\n"
    "            \n"
    "            /";

// The escapes that are answered 1 with nothing to do.
bool IsAcceptedWithoutAction(ULONG code) {
  switch (code) {
    case kAcceptedEscape:
    case GETDEVICEUNITS:
    case RESTORE_CTM:
    case SAVE_CTM:
    case SET_SCREEN_ANGLE:
    case TRANSFORM_CTM:
    case SET_CLIP_BOX:
    case SET_BOUNDS:
    case kAcceptedPostScriptEscape:
    case ENCAPSULATED_POSTSCRIPT: return true;
    default: return false;
  }
}

bool IsNameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.' ||
         c == '-';
}

bool ReadShort(const void* input, ULONG size, int16_t& value) {
  if (input == nullptr || size < sizeof value) return false;
  std::memcpy(&value, input, sizeof value);
  return true;
}

// A copy of the block given with at least 76 bytes whose size field says 76.
bool ReadBlock(const void* input, ULONG size, formescape::Block& block) {
  if (input == nullptr || size < sizeof block) return false;
  std::memcpy(&block, input, sizeof block);
  return block.size == formescape::kBlockSize;
}

}  // namespace

// ---- the escapes ----------------------------------------------------------------------------------------

ULONG GDeviceNT::PostScriptEscape(ULONG code, ULONG inputSize, const void* input, ULONG outputSize, void* output) {
  if (IsPostScript() == 0) return 0;
  if (input == nullptr) inputSize = 0;
  if (output == nullptr) outputSize = 0;
  int16_t value = 0;
  switch (code) {
    case EPSPRINTING:
      if (!ReadShort(input, inputSize, value)) return 0;
      epsValue_.Reset(new GValueAttribute(value, attrid::kPassThroughBundle));
      return 1;
    case POSTSCRIPT_DATA:
      if ((GetAppFlags() & kNoPostScriptData) != 0) return 0;
      [[fallthrough]];
    case POSTSCRIPT_PASSTHROUGH:
      if (inputSize < 2) return 0;
      return PassThrough(static_cast<const uint8_t*>(input) + 2, inputSize - 2);
    case POSTSCRIPT_IGNORE:
      if (!ReadShort(input, inputSize, value)) return 0;
      SetIgnoringOutput(value != 0);
      return 1;
    case BEGIN_PATH: return static_cast<uint16_t>(BeginPath());
    case CLIP_TO_PATH:
      if (!ReadShort(input, inputSize, value)) value = 2;
      return static_cast<uint16_t>(SetClipPath(1, value));
    case END_PATH:
      // The block's first field is its render mode; without a block it is 0.
      if (!ReadShort(input, inputSize, value)) value = 0;
      return static_cast<uint16_t>(EndPath(value));
    case OPENCHANNEL: channelState_ = 2; return 1;
    case DOWNLOADHEADER: return DownloadHeader(input, inputSize, output, outputSize);
    case CLOSECHANNEL: channelState_ = 0; return 1;
    case kClearEps: epsValue_.Reset(new GValueAttribute(0, attrid::kPassThroughBundle)); return 1;
    case formescape::kDefineForm: return DefineForm(input, inputSize);
    case formescape::kEndForm: return EndForm(input, inputSize, output, outputSize);
    case formescape::kExecuteForm: return ExecuteForm(input, inputSize);
    case formescape::kDeleteForm: return DeleteForm(input, inputSize);
    case formescape::kQueryForms: return QueryForms(output, outputSize);
    default: return IsAcceptedWithoutAction(code) ? 1 : 0;
  }
}

ULONG GDeviceNT::QueryPostScriptEscape(ULONG code) {
  if (IsPostScript() == 0) return 0;
  switch (code) {
    case EPSPRINTING:
    case POSTSCRIPT_IGNORE:
    case GETFACENAME:
    case DOWNLOADFACE:
    case BEGIN_PATH:
    case CLIP_TO_PATH:
    case END_PATH:
    case OPENCHANNEL:
    case DOWNLOADHEADER:
    case CLOSECHANNEL:
    case kClearEps:
    case POSTSCRIPT_PASSTHROUGH:
    case formescape::kDefineForm:
    case formescape::kEndForm:
    case formescape::kExecuteForm:
    case formescape::kDeleteForm:
    case formescape::kQueryForms: return 1;
    case POSTSCRIPT_DATA: return (GetAppFlags() & kNoPostScriptData) != 0 ? 0 : 1;
    default: return IsAcceptedWithoutAction(code) ? 1 : 0;
  }
}

ULONG GDeviceNT::FontManagement(FONTOBJ* font, ULONG mode, ULONG inputSize, const void* input, ULONG outputSize,
                                void* output) {
  if (CheckState(devop::kEscape) != 0) return 0;
  if (input == nullptr) inputSize = 0;
  if (output == nullptr) outputSize = 0;
  switch (mode) {
    case QUERYESCSUPPORT: {
      if (inputSize < 4) break;
      uint32_t queried = 0;
      std::memcpy(&queried, input, sizeof queried);
      return QueryPostScriptEscape(queried);
    }
    case GETFACENAME: return static_cast<ULONG>(GetFaceName(font, outputSize, output));
    case DOWNLOADFACE: return static_cast<ULONG>(DownloadFace(font));
    default: break;
  }
  MapStateError(kInvalidRequestState);
  return 0;
}

ULONG GDeviceNT::DownloadHeader(const void* input, ULONG inputSize, void* output, ULONG outputSize) {
  if (IsPostScript() == 0) return 0;
  int16_t code = 0;
  if (!ReadShort(input, inputSize, code)) code = 0;
  std::string name;
  if (GPostScript::GetHeaderName(code, name) == 0) return 0;
  int16_t error = StartPendingJob();
  if (error == 0) error = SubmitCommand(new GDownloadHeaderCommand(code, 0));
  if (error != 0) {
    MapStateError(static_cast<uint16_t>(error));
    return 0;
  }
  if (output != nullptr && outputSize >= 2) {
    auto* text = static_cast<char*>(output);
    if (outputSize >= name.size() + 1) {
      std::memcpy(text, name.c_str(), name.size() + 1);
    } else {
      text[0] = '\0';
    }
  }
  return 1;
}

// ---- variable-data forms --------------------------------------------------------------------------------

void GDeviceNT::ResetFormState() {
  // What the application's escapes set goes with the forms: a device taken for another job draws again.
  ignoreOutput_ = false;
  epsValue_.Reset();
  channelState_ = 0;
  forms_.clear();
  forms_.reserve(64);
  currentForm_.clear();
  lastGivenName_.clear();
  definitionOpen_ = false;
  formCounter_ = 1;
  vdpFeatures_ = -1;
}

uint16_t GDeviceNT::IsVdpAvailable() {
  int32_t availability = jobutil::ValueOr(Subtree(attrid::kPrinting), attrid::kVariableDataForms, 0) != 0 ? 1 : 0;
  if (availability != 0) {
    availability = 0;
    // The page filters decide at the document start whether they lay pages out: a pending job starts
    // before they are asked.
    if (StartPendingJob() == 0 && (FetchTransformFlags() & kLayoutFlags) == 0) availability = 1;
  }
  if (vdpFeatures_ == -1) {
    if (availability == 1) {
      vdpFeatures_ = 0;
      if (IsPassThrough() != 0) {
        auto* list = FindKind<GCapabilities>(Capabilities(), attrid::kCapabilityFormFeatures);
        if (list != nullptr && list->IsSupported(0)) {
          availability = 0;
        } else if (list != nullptr) {
          for (size_t bit = 0; bit < std::size(kFeatureCapabilities); ++bit)
            if (list->IsSupported(kFeatureCapabilities[bit])) vdpFeatures_ |= 1 << bit;
        }
      }
    }
  } else if (availability == 1) {
    availability = vdpFeatures_;
  }
  return static_cast<uint16_t>(availability);
}

std::string GDeviceNT::ReadFormName(const void* block) {
  // The name field and the byte after it, where a 32-character name ends: a longer name is cut there, as
  // FindForm reads it.
  const char* text = static_cast<const char*>(block) + offsetof(formescape::Block, name);
  return std::string(text, strnlen(text, formescape::kMaxName + 1));
}

int GDeviceNT::FindForm(char* name) {
  if (name == nullptr) return 0;
  const size_t length = strnlen(name, formescape::kMaxName + 1);
  lastGivenName_.assign(name, length);
  bool plain = length >= 1 && length <= formescape::kMaxName;
  for (size_t i = 0; plain && i < length; ++i) plain = IsNameChar(name[i]);
  if (plain && !forms_.contains(lastGivenName_)) return 1;
  std::snprintf(name, formescape::kMaxName + 1, "%s%u", kGeneratedName, static_cast<unsigned>(formCounter_));
  ++formCounter_;
  return 1;
}

int16_t GDeviceNT::StartPendingJob() {
  if (IsStartPending() == 0) return 0;
  const int16_t error = StartJob();
  SetCachedTransformFlags(kTransformNotAsked);
  return error;
}

int16_t GDeviceNT::SubmitPostScriptText(const std::string& text) {
  return SendPassThrough(reinterpret_cast<const uint8_t*>(text.data()), static_cast<uint16_t>(text.size()),
                         static_cast<int16_t>(GetBackEndClass()), 0, 0, 1);
}

ULONG GDeviceNT::DefineForm(const void* input, ULONG size) {
  if (IsPostScript() == 0) return 0;
  formescape::Block block{};
  if (!ReadBlock(input, size, block) || IsVdpAvailable() == 0 || definitionOpen_) return 0;
  // The name is read with the byte after its field, where a 32-character name ends.
  char name[formescape::kMaxName + 1] = {};
  std::memcpy(name, static_cast<const char*>(input) + offsetof(formescape::Block, name), sizeof name);
  if (FindForm(name) == 0) return 0;
  const std::string form(name, strnlen(name, formescape::kMaxName));
  currentForm_ = form;
  forms_.insert(form);

  const uint16_t intent = block.intent >= 1 && block.intent <= 3 ? block.intent : 0;
  std::string text = kFormProcedures;
  text += form;
  text += "\n<<\n /FormType 1\n /Matrix [ 1 0 0 1 0 0 ]\n /FormIntent ";
  text += std::to_string(intent);
  text += "\n  /PaintProc\n {\n    begin\n     1 dict begin\n     gsave\n     (";
  text += kFormFolder;
  text += form;
  text += ".ps) run\n     grestore\n     end\n    end\n } bind\n /BBox [ ";
  for (const uint16_t value : block.boundingBox) text += std::to_string(value) + " ";
  text += "]\n>> /Form defineresource pop\n(";
  text += kFormFolder;
  text += form;
  text += ".ps) STORE\n";
  text += "\n  /showpage {} def\n";
  if (SubmitPostScriptText(text) != 0) return 0;
  if (SubmitChecked(new GDownloadHeaderCommand(kResendHeader, 0)) != 0) return 0;
  definitionOpen_ = true;
  return 1;
}

ULONG GDeviceNT::EndForm(const void* input, ULONG size, void* output, ULONG outputSize) {
  if (IsPostScript() == 0) return 0;
  ULONG answer = 0;
  formescape::Block block{};
  if (output != nullptr && outputSize >= sizeof block && ReadBlock(input, size, block) && definitionOpen_ &&
      IsVdpAvailable() != 0 && ReadFormName(input) == lastGivenName_ &&
      forms_.contains(currentForm_) && SubmitPostScriptText("%%VDP_ENDFORM\n") == 0) {
    auto* bytes = static_cast<uint8_t*>(output);
    std::memcpy(bytes + offsetof(formescape::Block, name), currentForm_.c_str(), currentForm_.size() + 1);
    const uint16_t marker = formescape::kEndMarker;
    std::memcpy(bytes + offsetof(formescape::Block, endMarker), &marker, sizeof marker);
    const uint16_t blockSize = formescape::kBlockSize;
    std::memcpy(bytes, &blockSize, sizeof blockSize);
    answer = 1;
  }
  if (answer != 1 && definitionOpen_) forms_.erase(currentForm_);
  definitionOpen_ = false;
  return answer;
}

ULONG GDeviceNT::ExecuteForm(const void* input, ULONG size) {
  if (IsPostScript() == 0) return 0;
  formescape::Block block{};
  if (!ReadBlock(input, size, block) || definitionOpen_ || IsVdpAvailable() == 0) return 0;
  const std::string name = ReadFormName(input);
  if (!forms_.contains(name)) return 0;
  std::string text = "gsave\n[ ";
  for (const float value : block.matrix) {
    const std::optional<std::string> number = FormatNumber(value);
    if (!number) return 0;
    text += *number + " ";
  }
  text += " ] concat";
  text += "\n";
  text += "/" + name + " nfexec\ngrestore\n";
  return SubmitPostScriptText(text) == 0 ? 1 : 0;
}

ULONG GDeviceNT::DeleteForm(const void* input, ULONG size) {
  if (IsPostScript() == 0) return 0;
  formescape::Block block{};
  if (!ReadBlock(input, size, block) || IsVdpAvailable() == 0) return 0;
  const std::string name = ReadFormName(input);
  if (!forms_.contains(name)) return 0;
  // The file's name as a string: a bare name would start with '%' and make the line a comment.
  if (SubmitPostScriptText(std::string("(") + kFormFolder + name + ".ps) deletefile\n") != 0) return 0;
  forms_.erase(name);
  return 1;
}

ULONG GDeviceNT::QueryForms(void* output, ULONG outputSize) {
  if (IsPostScript() == 0 || output == nullptr || outputSize < 2 || IsVdpAvailable() == 0) return 0;
  const auto features = static_cast<uint16_t>(vdpFeatures_);
  std::memcpy(output, &features, sizeof features);
  return 1;
}

std::optional<std::string> GDeviceNT::FormatNumber(float value) {
  if (!std::isfinite(value) || std::fabs(value) >= 2147483648.0f) return std::nullopt;
  uint32_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  char sign = ' ';
  if (bits > 0x80000000u) {
    sign = '-';
    value = -value;
  }
  const auto whole = static_cast<int32_t>(std::floor(value));
  const auto fraction = static_cast<uint32_t>(std::floor((value - static_cast<float>(whole)) * 10000.0f));
  const char* zeros = fraction < 10 ? "000" : fraction < 100 ? "00" : fraction < 1000 ? "0" : "";
  char text[30];
  int written = 0;
  if (fraction == 0) {
    written = std::snprintf(text, sizeof text, "%c%ld ", sign, static_cast<long>(whole));
  } else if (whole == 0) {
    written = std::snprintf(text, sizeof text, "%c.%s%lu ", sign, zeros, static_cast<unsigned long>(fraction));
  } else {
    written = std::snprintf(text, sizeof text, "%c%ld.%s%lu ", sign, static_cast<long>(whole), zeros,
                            static_cast<unsigned long>(fraction));
  }
  if (written <= 0 || static_cast<size_t>(written) >= sizeof text) return std::nullopt;
  return std::string(text, static_cast<size_t>(written));
}
