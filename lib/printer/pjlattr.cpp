// The PJL job-attribute writers: each appends zero or more complete lines to the header text and decides
// them from settings alone. A setting that a writer needs and does not find leaves its line out; a line
// whose value is out of the writer's table is not begun.
#include "printer/pjlattr.h"

#include <cctype>
#include <cstdio>

#include "core/assoc.h"
#include "core/modelrec.h"
#include "core/osversion.h"
#include "core/strconv.h"
#include "core/valattr.h"
#include "graphics/jobcmd.h"
#include "printer/pjl.h"
#include "runtime/media.h"
#include "runtime/osfactry.h"
#include "runtime/paperdev.h"

using namespace pjl;

namespace pjl {

// An absent attribute comes back as an empty optional, kept apart from a stored 0. Writers depend
// on that difference: WriteSmoothing writes OFF for a stored 0 and no line at all when the
// attribute is missing.
std::optional<int16_t> Value(GObject* tree, int32_t id) {
  if (const auto* v = FindKind<GValueAttribute>(tree, id)) return v->GetValue();
  return std::nullopt;
}

std::optional<std::string> Text(GObject* tree, int32_t id) {
  if (const auto* s = FindKind<GStringAttribute>(tree, id)) return s->GetString();
  return std::nullopt;
}

// Tests presence alone, whatever the object's kind, and the root of the tree counts too.
// WriteFinishing picks its branch this way, so an attribute stored as 0 still selects one. A null
// tree has nothing.
bool Has(GObject* tree, int32_t id) {
  return tree != nullptr && (tree->GetId() == id || tree->FindById(id) != nullptr);
}

// Changes an attribute that already exists and adds none. The writers use it to reset one-time
// requests in the settings, so running a writer twice on the same document can give different
// lines.
void SetValue(GObject* tree, int32_t id, int16_t value) {
  if (auto* v = FindKind<GValueAttribute>(tree, id)) v->SetValue(value);
}

// Reads the number out of this one object without searching below it, trying the numeric kinds in
// turn. An unsigned value above the int32_t range comes out negative through the cast.
std::optional<int32_t> NumberOf(GObject* object) {
  if (object == nullptr) return std::nullopt;
  if (const auto* v = dynamic_cast<const GValueAttribute*>(object)) return v->GetValue();
  if (const auto* l = dynamic_cast<const GPersistableLong*>(object)) return l->GetValue();
  if (const auto* u = dynamic_cast<const GPersistableULong*>(object)) return static_cast<int32_t>(u->GetValue());
  if (const auto* s = dynamic_cast<const GSelectionString*>(object)) return s->GetValue();
  return std::nullopt;
}

namespace {
std::optional<std::string> TextOf(GObject* object) {
  if (const auto* s = dynamic_cast<const GSelectionString*>(object)) return s->GetString();
  if (const auto* s = dynamic_cast<const GStringAttribute*>(object)) return s->GetString();
  return std::nullopt;
}
}  // namespace

// The list may mix two kinds of entry: associations from a numeric key to a text, and selection
// strings that carry both themselves. The first match in list order wins; a null list maps
// nothing.
std::optional<std::string> MapNumber(GObject* list, int32_t number) {
  if (list == nullptr) return std::nullopt;
  std::unique_ptr<GIterator> it = list->CreateIterator();
  while (it && it->Next()) {
    GObject* entry = it->Current();
    if (const auto* a = dynamic_cast<const MPersistentAssociation*>(entry)) {
      // A key without a number gives an empty optional, which equals no number, so such entries
      // are passed over. A matching key whose value holds no text doesn't end the search either.
      if (NumberOf(a->GetKey()) == number) {
        if (auto text = TextOf(a->GetValue())) return text;
      }
    } else if (const auto* s = dynamic_cast<const GSelectionString*>(entry)) {
      if (s->GetValue() == number) return s->GetString();
    }
  }
  return std::nullopt;
}

std::optional<MediaFacts> ReadMedia(GObject* tree, int32_t id) {
  const auto* media = FindKind<GMedia>(tree, id);
  if (media == nullptr) return std::nullopt;
  MediaFacts facts;
  facts.id = media->GetId();
  facts.rotation = media->GetRotation();
  facts.width = media->GetSize().width;
  facts.height = media->GetSize().height;
  facts.x_resolution = media->GetXResolution();
  facts.y_resolution = media->GetYResolution();
  return facts;
}

// The copy comes from a plain new and nothing here keeps a pointer to it, so the caller has to
// take over its lifetime.
GObject* CopyMedia(const GMedia& media) { return new GMedia(media); }

// The item goes in unchecked. Text taken from settings or configuration has to be tested
// beforehand, as OutbinLine does.
void SetLine(std::string& text, std::string_view item) {
  text += kPrefix;
  text += kSet;
  text += item;
  text += kCrLf;
}

// The key brings its own equals sign. A value that fails IsPrintable is dropped but the line
// stays, with nothing between the quotes.
void QuotedSetLine(std::string& text, std::string_view key, std::string_view value) {
  text += kPrefix;
  text += kSet;
  text += key;
  text += kQuote;
  if (GPJL::IsPrintable(value)) text += value;
  text += kQuote;
  text += kCrLf;
}

// Refuses control characters other than tab. A carriage return or line feed inside a value would
// end the PJL line early and turn the rest into a line of its own. Bytes from 0x80 up pass, and so
// does an empty value.
bool IsLineSafe(std::string_view value) {
  for (const char ch : value) {
    // Plain char may be signed; without the cast, bytes from 0x80 up would be negative, compare
    // below 0x20 and be refused.
    const auto c = static_cast<unsigned char>(ch);
    if ((c < 0x20 && c != '\t') || c == 0x7F) return false;
  }
  return true;
}

void ProcessingPair(std::string& text, std::string_view x) {
  QuotedSetLine(text, "PROCESSINGTYPE=", x);
  QuotedSetLine(text, "PROCESSINGOPTION=", x);
}

void BoundaryLine(std::string& text) { SetLine(text, "PROCESSINGBOUNDARY=PLRX"); }

// Writes the face pair and the boundary line that closes it: 0 is face up, 1 is face down. Another
// k would leave the boundary line alone.
void FacePair(std::string& text, int32_t k) {
  if (k == 0) ProcessingPair(text, "FACE_UP");
  if (k == 1) ProcessingPair(text, "FACE_DOWN");
  BoundaryLine(text);
}

// An unquoted name with a control character drops the whole line, unlike QuotedSetLine, which
// keeps the line and empties the value.
void OutbinLine(std::string& text, std::string_view name) {
  if (!IsLineSafe(name)) return;
  SetLine(text, std::string("OUTBIN=") + std::string(name));
}

}  // namespace pjl

namespace {

// Two digits are the minimum, not the limit: 4 gives "04", while a CRC such as 0xC0C1 gives all
// four digits, "c0c1".
std::string Hex2(uint32_t value) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%02x", value);
  return buffer;
}


// The OS record of the running system, from the OS services (a cleared record without them).
GOSVersion CurrentOSVersion() {
  GOSFactory* os = GetOSFactory();
  return os != nullptr ? os->GetOSVersion() : GOSVersion();
}

void CommentLine(std::string& text, std::string_view value) {
  text += kComment;
  text += kQuote;
  if (GPJL::IsPrintable(value)) text += value;
  text += kQuote;
  text += kCrLf;
}

// The staple options of the stapling writers; none for a value out of the table.
const char* StapleOption(int16_t s, bool angled) {
  switch (s) {
    case 0: return "NONE";
    case 1: return "ONE_STAPLE";
    // Value 2 depends on the caller: WriteOutputBin and stacker kind 8 ask for the angled name,
    // kind 9 gets the same single staple as value 1.
    case 2: return angled ? "ANGLED_STAPLE" : "ONE_STAPLE";
    case 3: return "TWO_STAPLES";
    case 4: return "THREE_STAPLES";
    case 5: return "SIX_STAPLES";
    default: return nullptr;
  }
}

}  // namespace

// ---- comments, job accounting, usage ----------------------------------------------------------------------

void GPJL::BuildOsInfoComment(std::string& text, const GOSVersion& version) {
  text += "OS Info:";
  switch (version.GetPlatformCode()) {
    case 0: text += " (n/a);"; break;
    case 1: text += "DOS;"; break;
    case 2:
    case 4: text += "Win3x;"; break;
    case 3: text += "WFW;"; break;
    // One platform code covers both names, and the high half of the build number separates them: a
    // high half of 8 gives WinMe, 7 gives Win9x.
    case 5: text += (version.GetBuild() >> 16) > 7 ? "WinMe;" : "Win9x;"; break;
    case 9: text += "WinNT;"; break;
    case 10: text += "WinNTAS;"; break;
    case 11: text += "WinNT Kernel;"; break;
    case 12: text += "OS2;"; break;
    case 13: text += "Win2k;"; break;
    default: text += "(n/a);"; break;
  }
  // Version and build each pack two 16-bit numbers, high half first: 0x00050001 is written as
  // "5.1;".
  for (const uint32_t field : {version.GetVersion(), version.GetBuild()}) {
    text += std::to_string(field >> 16);
    text += '.';
    text += std::to_string(field & 0xFFFF);
    text += ';';
  }
}

// The first comment setting replaces the generated OS description, so one of the two is written in
// every case. The model name before it and the second comment after it are optional.
void GPJL::WriteComments(std::string& text, const Sources& in) {
  if (const auto model = Text(in.document, attrid::kModelName)) CommentLine(text, *model);
  if (const auto c1 = Text(in.document, attrid::kComment1)) {
    CommentLine(text, *c1);
  } else {
    std::string os;
    BuildOsInfoComment(os, CurrentOSVersion());
    CommentLine(text, os);
  }
  if (const auto c2 = Text(in.document, attrid::kComment2)) CommentLine(text, *c2);
}

// The number in each key is fixed, so a missing setting leaves a gap and doesn't renumber the
// later lines. JobAcct4 comes from the clock, not from a setting, and is left out when the OS
// services can't give the time.
void GPJL::WriteJobAccounting(std::string& text, const Sources& in) {
  auto line = [&text](std::string_view key, std::string_view value) {
    text += kJobAttr;
    text += kQuote;
    text += key;
    if (IsPrintable(value)) text += value;
    text += kQuote;
    text += kCrLf;
  };
  if (const auto v = Text(in.document, attrid::kUserName)) line("JobAcct1=", *v);
  if (const auto v = Text(in.document, attrid::kJobAcct2)) line("JobAcct2=", *v);
  if (const auto v = Text(in.document, attrid::kJobAcct3)) line("JobAcct3=", *v);
  GDateTime local, universal;
  int16_t bias = 0;
  if (GOSFactory* os = GetOSFactory(); os != nullptr && os->GetDateTime(local, universal, bias) != 0) {
    char stamp[64];
    // The precisions pad with zeros to a fixed width, local time, with no separators: 5 March
    // 2024, 07:08:09 becomes 20240305070809.
    std::snprintf(stamp, sizeof stamp, "%4.4d%2.2d%2.2d%2.2d%2.2d%2.2d", local.year, local.month, local.day,
                  local.hour, local.minute, local.second);
    line("JobAcct4=", stamp);
  }
  if (const auto v = Text(in.document, attrid::kJobAcct5)) line("JobAcct5=", *v);
}

// Works low bit first from a start value of 0; the single byte 0x01 ends as 0xC0C1. Bytes past
// kCrcTextLimit don't count, so texts that differ only after it share a result.
uint16_t GPJL::ComputeStringCrc16(std::string_view text) {
  if (text.size() > kCrcTextLimit) text = text.substr(0, kCrcTextLimit);
  uint16_t crc = 0;
  for (const char ch : text) {
    crc ^= static_cast<uint8_t>(ch);
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) != 0 ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : crc >> 1;
  }
  // Zero is replaced by 0xFFFF, so the result is never 0; an empty text therefore gives 0xFFFF.
  return crc == 0 ? 0xFFFF : crc;
}

// Builds one line of comma-separated fields: product code, two CRCs, job flags, platform and port.
// A field whose source is missing stays empty but its comma is still written, which keeps the
// later fields in place. The line is collected apart from text and appended at the end, so the
// early returns leave the header untouched.
void GPJL::WriteUsage(GDocumentStart* command, std::string& text, const Sources& in) {
  GObject* doc = in.document;
  if (!Has(doc, attrid::kUsage)) return;
  // The line needs the model name, and both or neither of the scale settings.
  const auto model = Text(doc, attrid::kModelName);
  const auto scale = Value(doc, attrid::kScale);
  const auto fit = Value(doc, attrid::kFitToSize);
  if (!model || scale.has_value() != fit.has_value()) return;
  std::string line(kUsage);
  line += '=';
  // The first row whose name occurs anywhere in the model name wins. A row whose name is contained
  // in another row's name must therefore come after it in the table. An unlisted model leaves the
  // field empty.
  for (const ProductRow& row : kProductCodes) {
    if (model->find(row.model) != std::string::npos) {
      line += row.code;
      break;
    }
  }
  line += ',';
  if (const auto id = Text(doc, attrid::kJobAcct2)) line += Hex2(ComputeStringCrc16(*id));
  line += ',';
  if (auto id = Text(doc, attrid::kUsageIdentity)) {
    // Upper-casing first makes the CRC the same however the identity was typed. The JobAcct2 text
    // above is hashed as stored.
    for (char& c : *id) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    line += Hex2(ComputeStringCrc16(*id));
  }
  line += ',';
  // Bit 1 marks scaling, 2 several pages per sheet, 8 duplex and 0x10 duplex with booklet, which
  // takes the place of 8. A job at 50 percent, two pages per sheet and plain duplex gives 1 + 2 +
  // 8, written "0b". Booklet without duplex sets no bit.
  uint32_t flags = 0;
  if (scale && (*scale != 100 || *fit != 0)) flags |= 1;
  if (const auto pages = Value(doc, attrid::kPagesPerSheet); pages && *pages != 1) flags |= 2;
  if (NonZero(Value(doc, attrid::kDuplex))) flags |= NonZero(Value(doc, attrid::kBooklet)) ? 0x10 : 0x08;
  line += Hex2(flags);
  line += ',';
  switch (CurrentOSVersion().GetPlatformCode()) {
    case 5:
    case 7: line += Hex2(2); break;
    case 6: line += Hex2(1); break;
    case 8: line += Hex2(0x10); break;
    case 9:
    case 11: line += Hex2(4); break;
    case 13: line += Hex2(8); break;
    case 14: line += Hex2(0x20); break;
    default: line += "(n/a)"; break;
  }
  line += ',';
  // The port name is upper-cased so that the match ignores case. FILE is tested before LPT1, and a
  // port with neither word counts as 2. Without a port the last field stays empty.
  if (auto found = OriginatorPort(command)) {
    std::string port = *found;
    for (char& c : port) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    auto contains = [&port](const char* what) { return port.find(what) != std::string::npos; };
    line += Hex2(contains("FILE") ? 4 : contains("LPT1") ? 1 : 2);
  }
  text += line;
  text += kCrLf;
}

// ---- duplex and grey ----------------------------------------------------------------------------------------

bool GPJL::WriteManualDuplex(std::string& text, const Sources& in, int16_t duplex_unit) {
  // Returns whether the MANUALDUPLEX line was written. It takes both the printer's manual duplex
  // and the document's duplex, or a pending manual pass when duplex is stored as 0.
  bool on = false;
  const auto manual = Value(in.printer, attrid::kManualDuplex);
  const auto duplex = Value(in.document, attrid::kDuplex);
  if (NonZero(manual) && NonZero(duplex)) {
    on = true;
    const auto media = ReadMedia(in.document, attrid::kMedia);
    const int32_t id = media ? media->id : 0;
    // in.printer needs no null test of its own here, because manual was read from it.
    GObject* list = in.printer->FindById(attrid::kDuplexUnitMedia);
    // With a duplex unit and its media list, the line is dropped for a medium found in the list
    // and for ids from kFirstCustom up. Without the list, or with another unit value, manual
    // duplex stays on. A document without a medium is looked up as id 0.
    if (duplex_unit == 1 && list != nullptr) {
      std::unique_ptr<GIterator> it = list->CreateIterator();
      while (on && it && it->Next()) on = NumberOf(it->Current()) != id;
      if (id >= mediaid::kFirstCustom) on = false;
    }
  } else if (NonZero(manual) && duplex) {
    // The pass request works once: it is cleared as it is used, so the next call with the same
    // settings writes no line.
    if (Is(Value(in.document, attrid::kManualDuplexPass), 1)) {
      on = true;
      SetValue(in.document, attrid::kManualDuplexPass, 0);
    }
  }
  if (on) SetLine(text, "MANUALDUPLEX=ON");
  return on;
}

void GPJL::WriteGrayScale(std::string& text, const Sources& in) {
  const auto gray = Value(in.document, attrid::kPrintColorAsGray);
  const auto method = Value(in.document, attrid::kGrayMethod);
  // Both settings are needed even for the OFF line, although the method matters only when gray is
  // 1.
  if (!gray || !method) return;
  if (*gray == 1) SetLine(text, *method == 1 ? "GRAYSCALE=BLACKONLY" : "GRAYSCALE=COMPOSITE");
  else SetLine(text, "GRAYSCALE=OFF");
}

// ---- output bins and finishing ----------------------------------------------------------------------------

void GPJL::WriteFinishing(std::string& text, const Sources& in) {
  // The families exclude each other and the first one present wins: face delivery, then
  // stacker-stapler, then punch, then the plain bins. Changing the order changes the output for
  // documents that carry more than one of these attributes.
  GObject* doc = in.document;
  if (Has(doc, attrid::kFaceDelivery)) {
    if (NonZero(Value(in.printer, attrid::kStacker))) SetLine(text, "PROCESSINGACTION=APPEND");
    WriteFaceDelivery(text, in);
    return;
  }
  // The stacker setting comes from the document for kind 8 and from the printer for kind 9. A
  // missing one counts as 0, which turns stapling off in WriteStackerStapler. Other kinds write
  // nothing and still end here.
  if (const auto kind = Value(doc, attrid::kStackerStapler)) {
    if (*kind == 8) WriteStackerStapler(text, in, 8, Value(doc, attrid::kStacker).value_or(0));
    if (*kind == 9) WriteStackerStapler(text, in, 9, Value(in.printer, attrid::kStacker).value_or(0));
    return;
  }
  // Presence is enough, so a punch value of 0 still takes this path; WritePunch then adds nothing,
  // while the finisher and cover lines are still written.
  if (Has(doc, attrid::kPunch)) {
    SetLine(text, "PROCESSINGACTION=APPEND");
    WriteMultiFunctionFinisher(text, in);
    WritePunch(text, in);
    WriteCovers(text, in);
    return;
  }
  // Tracks whether a special bin writer has run. Bins 9 to 12 go to WriteOutputBin, 13 to 15 to
  // WriteStaplerBin with stapling off for 15, and bin 3 to WriteOutputBin when the variant is 1.
  bool ran = false;
  if (const auto bin = Value(doc, attrid::kOutputBin)) {
    if (*bin >= 9 && *bin <= 12) {
      WriteOutputBin(text, in, *bin);
      ran = true;
    } else if (*bin >= 13 && *bin <= 15) {
      WriteStaplerBin(text, *bin, *bin != 15);
      ran = true;
    }
    if (Is(Value(doc, attrid::kBinVariant), 1) && *bin == 3) {
      WriteOutputBin(text, in, 3);
      ran = true;
    }
  }
  // Also reached when the document has no output bin, because the default writer handles stapling
  // and binding as well.
  if (!ran) WriteDefaultOutputBin(text, in);
}

// Writes up to three independent parts in order: the bin, stapling and the binder. Each depends on
// its own attribute.
void GPJL::WriteDefaultOutputBin(std::string& text, const Sources& in) {
  GObject* doc = in.document;
  const auto variant = Value(doc, attrid::kBinVariant);
  if (const auto bin = Value(doc, attrid::kOutputBin)) {
    // The selection of the first optional, installed output device of the paper path decides between
    // the standard and the optional bins; without one the standard output (2) stands.
    int32_t d = 2;
    // Decides whether bin 2 is the optional bin or LOWER. With a stacker-stapler attribute it
    // takes kind 8 and a selected id from 2 to 5; otherwise id 2, or variant 1 with an id other
    // than 1. With no matching device it stays false.
    bool f = false;
    GObject* devices =
        in.configuration != nullptr ? in.configuration->FindById(attrid::kPaperHandlingDevices) : nullptr;
    std::unique_ptr<GIterator> it = devices != nullptr ? devices->CreateIterator() : nullptr;
    while (it && it->Next()) {
      const auto* device = dynamic_cast<const GPaperHandlingDevice*>(it->Current());
      if (device == nullptr || device->IsOptional() == 0 || device->IsInstalled() == 0 ||
          device->GetKind() != GPaperHandlingDevice::kOutput)
        continue;
      d = device->GetSelectedId();
      if (const auto kind = Value(doc, attrid::kStackerStapler))
        f = d >= 2 && d <= 5 && *kind == 8;
      else f = d == 2 || (Is(variant, 1) && d != 1);
      // Later devices must not override the first match.
      break;
    }
    std::string name;
    switch (*bin) {
      case 1: name = "UPPER"; break;
      case 2: name = f ? "OPTIONALOUTBIN1" : "LOWER"; break;
      // Since d starts at 2, bin 3 becomes OPTIONALOUTBIN7 when no device matches as well as when
      // its selected id is 2.
      case 3: name = d == 2 ? "OPTIONALOUTBIN7" : "OPTIONALOUTBIN2"; break;
      case 4: name = "OPTIONALOUTBIN2"; break;
      case 5: name = "HCO-D"; break;
      case 6: name = "HCO-U"; break;
      case 27: name = "OPTIONALOUTBIN1"; break;
      default:
        if (*bin >= 30 && *bin <= 59) {
          GObject* names = in.configuration != nullptr ? in.configuration->FindById(attrid::kPjlBinMap) : nullptr;
          // This name is configuration text rather than a constant, which is why the bin goes out
          // through OutbinLine and its control-character test.
          name = MapNumber(names, *bin).value_or("");
        } else {
          // Bins beyond the named ones are numbered from 15: bin 16 becomes OPTIONALOUTBIN2.
          name = "OPTIONALOUTBIN" + std::to_string(*bin - 14);
        }
        break;
    }
    OutbinLine(text, name);
  }
  if (const auto stapling = Value(doc, attrid::kStapling)) {
    const auto option = Value(doc, attrid::kStapleOption);
    if (*stapling != 0) {
      SetLine(text, "FINISH=STAPLE");
      static constexpr const char* kOptions[] = {"DEFAULT", "ONE", "ONEANGLED", "TWO", "THREE", "SIX", "CUSTOM"};
      // The bounds have to match the table, as the option is used directly as its index. An option
      // outside 0 to 6 leaves FINISH=STAPLE without an option line.
      if (option && *option >= 0 && *option <= 6) SetLine(text, std::string("STAPLEOPTION=") + kOptions[*option]);
    } else if (Is(variant, 1)) {
      // Ends the writer, so the binder lines are not reached for variant 1 with stapling off.
      QuotedSetLine(text, "PROCESSINGTYPE=", "NONE");
      return;
    } else {
      SetLine(text, "FINISH=NONE");
      if (option && *option != 7) SetLine(text, "STAPLEOPTION=NONE");
    }
  }
  if (const auto binder = Value(doc, attrid::kBinder)) {
    if (*binder == 1) {
      SetLine(text, "FINISH=ON");
      SetLine(text, "FINISHERTYPE=THERMALBINDER");
      SetLine(text, "FINISHEROPTION=REGULARBIND");
    } else if (*binder == 3) {
      SetLine(text, "FINISH=NONE");
      // Value 3 asks for binding to be switched off once; after the reset to 0, a later run writes
      // no binder line.
      SetValue(doc, attrid::kBinder, 0);
    }
  }
}

// Bins 3 and 10 go to the second optional bin, the others to the first. Face, booklet and staple
// groups may follow one another, and a single boundary line closes them all.
void GPJL::WriteOutputBin(std::string& text, const Sources& in, int16_t bin) {
  GObject* doc = in.document;
  OutbinLine(text, bin == 3 || bin == 10 ? "OPTIONALOUTBIN2" : "OPTIONALOUTBIN1");
  if (bin == 11) ProcessingPair(text, "FACE_UP");
  if (bin == 12) ProcessingPair(text, "FACE_DOWN");
  // A value other than 1 is not just ignored but set to 0 in the document itself.
  if (const auto booklet = Value(doc, attrid::kBookletMaker)) {
    if (*booklet == 1) ProcessingPair(text, "BOOKLET_MAKER");
    else
      SetValue(doc, attrid::kBookletMaker, 0);
  }
  if (NonZero(Value(doc, attrid::kStapling))) {
    QuotedSetLine(text, "PROCESSINGTYPE=", "STAPLING");
    if (const auto option = Value(doc, attrid::kStapleOption)) {
      // Options 8 and 9 are other codes for 1 and 3, so 9 gives TWO_STAPLES. Options 6 and 7 keep
      // the STAPLING type but get no option line.
      const int16_t s = *option == 8 ? 1 : *option == 9 ? 3 : *option;
      if (const char* name = StapleOption(s, true); name != nullptr && *option != 6 && *option != 7)
        QuotedSetLine(text, "PROCESSINGOPTION=", name);
    }
  }
  BoundaryLine(text);
}

// Without stapling the writer stops after type NONE, with no option and no boundary line. Bin 13
// still names the STAPLING type, with option NONE.
void GPJL::WriteStaplerBin(std::string& text, int16_t bin, bool stapling) {
  OutbinLine(text, "OPTIONALOUTBIN1");
  if (!stapling) {
    QuotedSetLine(text, "PROCESSINGTYPE=", "NONE");
    return;
  }
  QuotedSetLine(text, "PROCESSINGTYPE=", "STAPLING");
  if (bin == 13) QuotedSetLine(text, "PROCESSINGOPTION=", "NONE");
  if (bin == 14) QuotedSetLine(text, "PROCESSINGOPTION=", "ONE_STAPLE");
  BoundaryLine(text);
}

void GPJL::WriteFaceDelivery(std::string& text, const Sources& in) {
  const auto face = Value(in.document, attrid::kFaceDelivery);
  if (Is(face, 1)) ProcessingPair(text, "FACE_UP");
  if (Is(face, 2)) ProcessingPair(text, "FACE_DOWN");
  // The boundary line depends on presence, so it is written even for a value that is neither 1 nor
  // 2.
  if (Has(in.document, attrid::kFaceDelivery)) BoundaryLine(text);
}

// The bin is written first, then the finisher. Stapling needs a non-zero stacker; the booklet
// maker doesn't.
void GPJL::WriteStackerStapler(std::string& text, const Sources& in, int16_t kind, int16_t stacker) {
  GObject* doc = in.document;
  if (const auto bin = Value(doc, attrid::kOutputBin)) {
    switch (*bin) {
      case 0: break;
      case 1: OutbinLine(text, "UPPER"); break;
      case 4: OutbinLine(text, "OPTIONALOUTBIN2"); break;
      case 11:
        OutbinLine(text, "OPTIONALOUTBIN1");
        FacePair(text, 0);
        break;
      case 12:
        OutbinLine(text, "OPTIONALOUTBIN1");
        FacePair(text, 1);
        break;
      case 27: OutbinLine(text, "OPTIONALOUTBIN1"); break;
      case 16:
      case 17:
      case 18:
        // The two kinds number these bins differently: 16 is OPTIONALOUTBIN1 for kind 9, while
        // kind 8 falls through to the default writer, which makes it OPTIONALOUTBIN2.
        if (kind == 9) {
          OutbinLine(text, "OPTIONALOUTBIN" + std::to_string(*bin - 15));
          break;
        }
        [[fallthrough]];
      // The default writer can also add its own stapling and binder lines ahead of the ones below.
      default: WriteDefaultOutputBin(text, in); break;
    }
  }
  const auto option = Value(doc, attrid::kFinisherStaple);
  if (!option) return;
  // Has to come before the stacker test, which would drop the booklet, and before StapleOption,
  // which has no name for 6.
  if (*option == 6) {
    ProcessingPair(text, "BOOKLET_MAKER");
    BoundaryLine(text);
    return;
  }
  if (stacker == 0) return;
  QuotedSetLine(text, "PROCESSINGTYPE=", "STAPLING");
  if (const char* name = StapleOption(*option, kind == 8)) QuotedSetLine(text, "PROCESSINGOPTION=", name);
  BoundaryLine(text);
}

// Writes the bin with its face, then either stapling or a fold: a non-zero staple value returns
// before the fold is read.
void GPJL::WriteMultiFunctionFinisher(std::string& text, const Sources& in) {
  GObject* doc = in.document;
  if (const auto bin = Value(doc, attrid::kOutputBin)) {
    // Odd bins deliver face up and even ones face down. Bins 60 and 61 set the face without an
    // OUTBIN line.
    switch (*bin) {
      case 60: FacePair(text, 1); break;
      case 61: FacePair(text, 0); break;
      case 62: OutbinLine(text, "BIN2"); FacePair(text, 1); break;
      case 63: OutbinLine(text, "BIN2"); FacePair(text, 0); break;
      case 64:
      case 66: OutbinLine(text, "BIN1"); FacePair(text, 1); break;
      case 65:
      case 67: OutbinLine(text, "BIN1"); FacePair(text, 0); break;
      default: break;
    }
  }
  if (const auto s = Value(doc, attrid::kFinisherStaple); NonZero(s)) {
    static constexpr const char* kOptions[] = {"LEFT_1PT", "LEFT_2PT", "RIGHT_1PT", "RIGHT_2PT", "UPPER_2PT"};
    QuotedSetLine(text, "PROCESSINGTYPE=", "STAPLING");
    // Values start at 10, so 12 picks entry 2, RIGHT_1PT. Another non-zero value writes the
    // STAPLING type without an option.
    if (*s >= 10 && *s <= 14) QuotedSetLine(text, "PROCESSINGOPTION=", kOptions[*s - 10]);
    BoundaryLine(text);
    // Stapled output ends with a face-down pair, whichever face the bin above asked for.
    FacePair(text, 1);
    return;
  }
  const auto fold = Value(doc, attrid::kFold);
  if (!fold) return;
  switch (*fold) {
    case 6:
      ProcessingPair(text, "BOOKLET_MAKER");
      BoundaryLine(text);
      FacePair(text, 1);
      break;
    case 1:
    case 2:
    case 4:
    case 5:
      QuotedSetLine(text, "PROCESSINGTYPE=", "FOLD");
      // The value holds both fold and face: 1 and 2 are trifold, 4 and 5 centerfold, with 1 and 4
      // face up and 2 and 5 face down.
      QuotedSetLine(text, "PROCESSINGOPTION=", *fold <= 2 ? "TRIFOLD" : "CENTERFOLD");
      BoundaryLine(text);
      FacePair(text, *fold == 1 || *fold == 4 ? 0 : 1);
      break;
    default: break;  // 0 asks for no fold; other values name none
  }
}

void GPJL::WritePunch(std::string& text, const Sources& in) {
  const auto punch = Value(in.document, attrid::kPunch);
  if (!NonZero(punch)) return;
  static constexpr const char* kOptions[] = {"LEFT", "RIGHT", "CENTER"};
  QuotedSetLine(text, "PROCESSINGTYPE=", "PUNCH");
  // Values 1 to 3 map to entries 0 to 2, so 1 is LEFT. A higher value writes the PUNCH type
  // without an option.
  if (*punch >= 1 && *punch <= 3) QuotedSetLine(text, "PROCESSINGOPTION=", kOptions[*punch - 1]);
  BoundaryLine(text);
}

// Front and back are decided separately. A cover stored as off still gets a full group with option
// NONE; one with no setting gets no lines.
void GPJL::WriteCovers(std::string& text, const Sources& in) {
  struct Cover {
    int32_t on, tray;
    const char* type;
  };
  static constexpr Cover kCovers[] = {{attrid::kFrontCover, attrid::kFrontCoverTray, "PI_COVER_FRONT"},
                                      {attrid::kBackCover, attrid::kBackCoverTray, "PI_COVER_BACK"}};
  for (const Cover& c : kCovers) {
    const auto on = Value(in.document, c.on);
    if (!on) continue;
    const auto tray = Value(in.document, c.tray);
    // A cover that is on but has no tray is skipped. This test also protects the next line, which
    // reads the tray whenever the cover is on.
    if (*on != 0 && !tray) continue;
    const char* option = *on == 0 ? "NONE" : *tray == 30 ? "UPPER_TRAY" : *tray == 31 ? "LOWER_TRAY" : "NONE";
    QuotedSetLine(text, "PROCESSINGTYPE=", c.type);
    QuotedSetLine(text, "PROCESSINGOPTION=", option);
    BoundaryLine(text);
  }
}

void GPJL::WriteImageShift(std::string& text, const Sources& in) {
  const auto shift = Value(in.document, attrid::kImageShift);
  if (!shift) return;
  QuotedSetLine(text, "PROCESSINGTYPE=", "IMAGE_SHIFT");
  QuotedSetLine(text, "PROCESSINGOPTION=", *shift == 1 ? "ON" : "NONE");
  BoundaryLine(text);
}

// Applies to retained jobs alone: without a non-zero retention mode the setting is ignored, and
// values other than 0 and 1 write nothing.
void GPJL::WriteDuplicateJob(std::string& text, const Sources& in) {
  const auto duplicate = Value(in.document, attrid::kDuplicateJob);
  if (!duplicate || !NonZero(Value(in.document, attrid::kRetentionMode))) return;
  if (*duplicate == 0) SetLine(text, "DUPLICATEJOB=REPLACE");
  if (*duplicate == 1) SetLine(text, "DUPLICATEJOB=APPEND");
}

// ---- job retention --------------------------------------------------------------------------------------

bool GPJL::WriteJobRetention(std::string& text, const Sources& in, GDocumentStart* command) {
  // Returns true when a retention mode or the user-only setting applied, even if the user name
  // turned out to be missing, and false when neither did.
  GObject* doc = in.document;
  const bool utf8 = NonZero(Value(doc, attrid::kUtf8Mode));
  // The job's code page is the system's ANSI code page.
  constexpr int kJobCodePage = -1;
  const auto user = Text(doc, attrid::kUserName);
  std::string u;
  // The setting must be present and 0 for the document's user name to be taken. If it is absent or
  // non-zero, the separate retention user is used.
  if (Is(Value(doc, attrid::kRetentionUseUser), 0) && user)
    u = utf8 ? EncodeUtf8(*user, kJobCodePage) : *user;
  else
    u = Text(doc, attrid::kRetentionUser).value_or("");
  std::string j = Text(doc, attrid::kRetentionJobName).value_or("");
  // Follows the same rule: a stored 0 takes the job name from the command, but an absent command
  // or an empty name keeps the retention job name.
  if (Is(Value(doc, attrid::kRetentionUseJobName), 0) && command != nullptr && !command->GetJobName().empty())
    j = command->GetJobName();

  if (const auto mode = Value(doc, attrid::kRetentionMode); mode && *mode > 0) {
    // The code set line has to come before the names it applies to.
    if (utf8) {
      text += kStringCodeSet;
      text += kUtf8;
      text += kCrLf;
    }
    // USERNAME gets a question mark rather than an empty value. JOBNAME has no such substitute, so
    // an unprintable one leaves empty quotes.
    if (u.empty() || !IsPrintable(u)) u.assign(1, '?');
    std::string pin = Text(doc, attrid::kRetentionPin).value_or("");
    if (!IsPrintable(pin)) pin.clear();
    const bool is_private = NonZero(Value(doc, attrid::kRetentionPrivate));
    switch (*mode) {
      case 1:
        SetLine(text, "HOLD=ON");
        SetLine(text, "HOLDTYPE=PUBLIC");
        break;
      case 2: SetLine(text, "HOLD=PROOF"); break;
      case 3:
        SetLine(text, "HOLD=STORE");
        // The private setting matters for mode 3 alone; mode 4 is private without it, and modes 1
        // and 2 ignore it.
        if (is_private) {
          SetLine(text, "HOLDTYPE=PRIVATE");
          QuotedSetLine(text, "HOLDKEY=", pin);
        }
        break;
      case 4:
        SetLine(text, "HOLD=ON");
        SetLine(text, "HOLDTYPE=PRIVATE");
        QuotedSetLine(text, "HOLDKEY=", pin);
        break;
      default:
        // Modes above 4 switch holding off and skip USERNAME and JOBNAME, yet still count as
        // handled.
        SetLine(text, "HOLD=OFF");
        return true;
    }
    QuotedSetLine(text, "USERNAME=", u);
    QuotedSetLine(text, "JOBNAME=", j);
    return true;
  }
  // Reached when no retention mode is set. Here the user name comes straight from the document,
  // without the retention user or the job name.
  if (NonZero(Value(doc, attrid::kRetentionUserOnly))) {
    if (user) {
      if (utf8) {
        text += kStringCodeSet;
        text += kUtf8;
        text += kCrLf;
      }
      std::string u2 = utf8 ? EncodeUtf8(*user, kJobCodePage) : *user;
      if (!IsPrintable(u2)) u2.assign(1, '?');
      QuotedSetLine(text, "USERNAME=", u2);
    }
    return true;
  }
  return false;
}

// ---- single-purpose lines ---------------------------------------------------------------------------------

void GPJL::WriteDmInfo(std::string& text, const Sources& in) {
  if (!Is(Value(in.document, attrid::kDmInfo), 1)) return;
  GOSFactory* os = GetOSFactory();
  GDateTime local, universal;
  int16_t bias = 0;
  if (os == nullptr || os->GetDateTime(local, universal, bias) == 0) return;
  char stamp[64];
  std::snprintf(stamp, sizeof stamp, "%4.4d%2.2d%2.2d%2.2d%2.2d%2.2d", local.year, local.month, local.day,
                local.hour, local.minute, local.second);
  text += kPrefix;
  text += kDmInfo;
  text += kQuote;
  text += kDmInfoRequest;
  // Each character of the stamp is written as its ASCII code in hex, so a year of 2024 becomes
  // 32303234.
  for (const char* p = stamp; *p != 0; ++p) {
    char digits[8];
    std::snprintf(digits, sizeof digits, "%x", static_cast<unsigned>(*p & 0x7F));
    text += digits;
  }
  text += kQuote;
  text += kCrLf;
}

void GPJL::WriteExtraDryTime(std::string& text, const Sources& in) {
  const auto level = Value(in.document, attrid::kDryTime);
  if (!level) return;
  // Level 4 is the zero point and each level is a step of 5: level 1 gives -15 and level 10 gives
  // 30. Levels outside 1 to 10 give 0, and the line is still written.
  const int value = *level >= 1 && *level <= 10 ? 5 * (*level - 4) : 0;
  SetLine(text, "TRVEXTRADRYTIME=" + std::to_string(value));
}

void GPJL::WriteMediaWidthSensor(std::string& text, const Sources& in) {
  const auto on = Value(in.document, attrid::kWidthSensor);
  const auto threshold = Value(in.document, attrid::kWidthThreshold);
  const auto media = ReadMedia(in.document, attrid::kMedia);
  if (!on || !threshold || !media) return;
  // At a rotation of 0 or 180 the width is compared, otherwise the height, each with the
  // resolution of its own axis.
  const bool across_width = media->rotation == 0 || media->rotation == 180;
  const int32_t extent = across_width ? media->width : media->height;
  const int32_t resolution = across_width ? media->x_resolution : media->y_resolution;
  // The threshold is in tenths: 85 at a resolution of 600 gives a limit of about 5100. The extent
  // must exceed it for ON.
  const float limit = static_cast<float>(*threshold) * 0.1f * static_cast<float>(resolution);
  SetLine(text, *on == 1 && static_cast<float>(extent) > limit ? "MEDIAWIDTHSENSOR=ON" : "MEDIAWIDTHSENSOR=OFF");
}

void GPJL::WriteSmoothing(std::string& text, const Sources& in) {
  if (const auto smoothing = Value(in.document, attrid::kSmoothing))
    SetLine(text, *smoothing == 0 ? "SMOOTHING=OFF" : "SMOOTHING=ON");
}

void GPJL::WriteContentOrientation(std::string& text, const Sources& in) {
  GObject* doc = in.document;
  // A missing mode counts as 0 and writes no line. Mode 2 takes the choice directly, mode 1
  // derives it from the page angle, and another mode ends as NOTSPECIFIED.
  const int16_t mode = Value(doc, attrid::kContentMode).value_or(0);
  if (mode == 0) return;
  int32_t i = 0;
  if (mode == 2) {
    const auto choice = Value(doc, attrid::kContentChoice);
    if (!choice || *choice < 0 || *choice > 4) return;
    i = *choice;
  } else if (mode == 1) {
    auto angle = Value(doc, attrid::kOrientation);
    const auto pages = Value(doc, attrid::kPagesPerSheet);
    const auto booklet = Value(doc, attrid::kBooklet);
    if (!angle || !pages || !booklet) return;
    // With several pages per sheet or a booklet, the content angle replaces the page orientation
    // when it is present.
    if (*pages != 1 || *booklet != 0) {
      if (const auto over = Value(doc, attrid::kContentAngle)) angle = over;
    }
    // An angle of 270 gives LANDSCAPE; one that is not a multiple of 90 in this range leaves
    // NOTSPECIFIED.
    if (*angle == 0 || *angle == 180) i = 1;
    else if (*angle == 90 || *angle == 270) i = 2;
  }
  // Choices 3 and 4 repeat the names of 1 and 2. The table must keep an entry for each value the
  // range test for mode 2 lets through.
  static constexpr const char* kNames[] = {"NOTSPECIFIED", "PORTRAIT", "LANDSCAPE", "PORTRAIT", "LANDSCAPE"};
  SetLine(text, std::string("CONTENTORIENTATION=") + kNames[i]);
}
