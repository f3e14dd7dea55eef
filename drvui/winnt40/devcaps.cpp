// GPrinterEnvironmentUI: the device capabilities.
#include <algorithm>
#include <cstring>
#include <span>

#include "core/assoc.h"
#include "core/attrids.h"
#include "core/strconv.h"
#include "core/valattr.h"
#include "prnenvui.h"
#include "resstr.h"
#include "runtime/media.h"
#include "runtime/mediaq.h"
#include "runtime/osfactry.h"
#include "runtime/paperdev.h"
#include "winplat/user.h"

namespace {

// The string of the custom entry of the paper lists.
constexpr uint32_t kCustomSizeString = 10120;
// Bits of the application flags: single-value resolution lists are refused.
constexpr int kNoQualityResolutions = 0x20000000;
// Characters of a bin name taken from a tray (after its leading space) or from a media-pool entry.
constexpr size_t kTrayNameChars = 22;
// One more than for a tray, whose leading space takes the 23rd character.
constexpr size_t kPoolNameChars = 23;
// The help-hints record: product, help file and section, 512-byte narrow fields at 2, 514 and 1026.
constexpr size_t kHintsField = 512;
constexpr const char* kHintsProduct = "QXGDI6";
constexpr const char* kHintsFile = "syshnts.hlp";
constexpr const char* kHintsSection = "hints_system";

// The fallback also stands for a value that FindKind does not find. A caller that must tell an
// absent value from an equal one calls FindKind itself, as GetPrinterMemory does.
int16_t ValueOr(GObject* tree, int32_t id, int16_t fallback) {
  auto* v = FindKind<GValueAttribute>(tree, id);
  return v != nullptr ? v->GetValue() : fallback;
}

// Collects the direct children in iterator order. A null parent or no iterator gives an empty
// list, and null children are skipped, so callers need not test the entries. The pointers are
// borrowed from the tree.
std::vector<GObject*> ChildrenOf(GObject* parent) {
  std::vector<GObject*> out;
  if (parent == nullptr) return out;
  std::unique_ptr<GIterator> it = parent->CreateIterator();
  while (it && it->Next()) {
    if (GObject* child = it->Current()) out.push_back(child);
  }
  return out;
}

// Writes a name into an entry of `chars` characters: at most chars - 1 of it, the rest zero.
void PutName(char16_t* entry, size_t chars, std::u16string_view name) {
  // `chars` must be at least 1, or chars - 1 would wrap round. With 64 characters and a name of
  // 70, 63 are copied and one zero ends them; a name of 5 is followed by 59 zeros.
  const size_t n = std::min(name.size(), chars - 1);
  std::memcpy(entry, name.data(), n * sizeof(char16_t));
  std::fill(entry + n, entry + chars, u'\0');
}

// Puts x in the low word and y in the high word: 1000 and 2000 give 0x07D003E8. The casts through
// uint16_t keep a negative x from spreading its sign bits into y's half.
LONG PackPoints(int32_t x, int32_t y) {
  return static_cast<LONG>((static_cast<uint32_t>(static_cast<uint16_t>(x))) |
                           (static_cast<uint32_t>(static_cast<uint16_t>(y)) << 16));
}

}  // namespace

// Loads the DEVMODE first and then answers from the loaded state, so the getters take no DEVMODE
// of their own. Those that fill a list return the same result for a null output, which lets a
// caller ask for the count, size its buffer and call again. The handle and the device name are not
// used.
LONG GPrinterEnvironmentUI::DeviceCapabilities(HANDLE, const char16_t*, WORD capability, void* output,
                                               const DEVMODEW* devMode) {
  // The API gives no size with the DEVMODE: it is taken to cover what its own size fields say.
  std::span<const uint8_t> bytes;
  if (devMode != nullptr) {
    bytes = std::span(reinterpret_cast<const uint8_t*>(devMode),
                      static_cast<size_t>(devMode->dmSize) + devMode->dmDriverExtra);
  }
  // Without a DEVMODE the empty span is still passed, and LoadDevMode decides whether that will
  // do. The object is tested here because getters such as GetFields and GetDevModeSize use it
  // without a test of their own.
  if (LoadDevMode(bytes) == 0 || GetDevModeObject() == nullptr) return -1;
  switch (capability) {
    case DC_FIELDS: return GetFields();
    case DC_PAPERS: return GetPapers(output);
    case DC_PAPERSIZE: return GetPaperSizes(output);
    case DC_MINEXTENT: return GetMinExtent();
    case DC_MAXEXTENT: return GetMaxExtent();
    case DC_BINS: return GetBins(output);
    case DC_DUPLEX: return GetDuplex();
    case DC_SIZE: return GetDevModeSize();
    case DC_EXTRA: return GetDriverExtra();
    case DC_VERSION: return GetSpecVersion();
    case DC_DRIVER: return GetDriverVersion();
    case DC_BINNAMES: return GetBinNames(output);
    case DC_ENUMRESOLUTIONS: return EnumResolutions(output);
    case DC_FILEDEPENDENCIES: return GetFileDependencies(output);
    case DC_TRUETYPE: return GetTrueType();
    case DC_PAPERNAMES: return GetPaperNames(output);
    case DC_ORIENTATION: return GetOrientation();
    case DC_COPIES: return GetMaxCopies();
    case DC_COLLATE: return GetCollate();
    case DC_PERSONALITY: return GetPersonality(output);
    case DC_PRINTRATE: return GetPrintRate();
    case DC_PRINTRATEUNIT: return GetPrintRateUnit();
    case DC_PRINTERMEM: return GetPrinterMemory();
    case DC_MEDIAREADY: return GetMediaReady(output);
    case DC_STAPLE: return GetStaple();
    case DC_PRINTRATEPPM: return GetPrintRatePpm();
    case DC_COLORDEVICE: return IsColorDevice();
    case DC_NUP: return GetNupChoices(output);
    case caps::kHelpHints: return GetHelpHints(output);
    default: return UnsupportedCapability();
  }
}

// ---- settings -----------------------------------------------------------------------------------------

GObject* GPrinterEnvironmentUI::PhysicalOptions() {
  // Null when there are no job settings or they hold no physical settings.
  GAttributeComposite* job = GetOrCreateJobSettings();
  return job != nullptr ? job->FindById(attrid::kPhysicalSettings) : nullptr;
}

// The order of the trees is the priority: a setting in the DEVMODE hides the same one in the job,
// and the job's hides the printer's. The root is compared separately, so a tree that is itself the
// setting is found too.
GObject* GPrinterEnvironmentUI::FindSetting(int32_t id) {
  GObject* trees[] = {GetDevModeSettings(), GetOrCreateJobSettings(), GetPrinterSettings()};
  for (GObject* tree : trees) {
    if (tree == nullptr) continue;
    if (GObject* found = tree->GetId() == id ? tree : tree->FindById(id)) return found;
  }
  return nullptr;
}

// The assignments in the job's physical settings come first; the printer settings are searched
// only when those hold no such object. GetBins, GetBinNames and GetMediaReady all choose their
// answer by this one test.
bool GPrinterEnvironmentUI::IsFormSelectMode() {
  GObject* physical = PhysicalOptions();
  GObject* database = physical != nullptr ? physical->FindById(attrid::kFormTrays) : nullptr;
  if (database == nullptr && GetPrinterSettings() != nullptr) database = GetPrinterSettings()->FindById(attrid::kFormTrays);
  return HasFormTrayAssignments(database) != 0;
}

// ---- DEVMODE fields -----------------------------------------------------------------------------------

// The fields of the DEVMODE an application gets: the held record with the held settings' public fields.
LONG GPrinterEnvironmentUI::GetFields() {
  GDevModeNT* dm = GetDevModeObject();
  // A copy, so that writing the settings' public fields into it leaves the held DEVMODE as it was.
  GDevModeRecord record = dm->GetDevMode();
  if (dm->GetSettings() != nullptr) dm->SettingsToPublic(dm->GetSettings(), record);
  return static_cast<LONG>(record.pub.dmFields);
}
LONG GPrinterEnvironmentUI::GetDevModeSize() { return GetDevModeObject()->GetDevMode().pub.dmSize; }
// An application with one of the public-only flags is told that there is no private part; the
// others get the size from the held record.
LONG GPrinterEnvironmentUI::GetDriverExtra() {
  if ((GetAppFlags() & devmode::kPublicOnlyFlags) != 0) return 0;
  return GetDevModeObject()->GetDevMode().pub.dmDriverExtra;
}
LONG GPrinterEnvironmentUI::GetSpecVersion() { return GetDevModeObject()->GetDevMode().pub.dmSpecVersion; }
LONG GPrinterEnvironmentUI::GetDriverVersion() { return GetDevModeObject()->GetDevMode().pub.dmDriverVersion; }

// ---- papers -------------------------------------------------------------------------------------------

const std::vector<GPrinterEnvironmentUI::PaperEntry>& GPrinterEnvironmentUI::BuildPaperLists() {
  // Builds the one list behind GetPapers, GetPaperSizes and GetPaperNames, so index i means the
  // same paper in all three. The list is kept and reused while the bytes of the DEVMODE record
  // stay equal. The returned reference is to the member itself, so a later rebuild changes what it
  // shows.
  const GDevModeRecord& record = GetDevModeObject()->GetDevMode();
  const auto* raw = reinterpret_cast<const uint8_t*>(&record);
  std::vector<uint8_t> key(raw, raw + sizeof record);
  if (papersBuilt_ && key == papersFor_) return papers_;
  papers_.clear();
  const int16_t xRes = DevModeXResolution();
  const int16_t yRes = DevModeYResolution();
  const int16_t orientation = DevModeOrientation();
  // One judgement with the DEVMODE check and the job: paper within the custom limits, larger paper only
  // when the job scales it down to the printer's (setting 915).
  const bool scaleFromLarge = ValueOr(FindSetting(attrid::kScaleFromLarge), attrid::kScaleFromLarge, 0) != 0;
  GObject* physical = PhysicalOptions();
  GObject* database = physical != nullptr ? physical->FindById(attrid::kFormTrays) : nullptr;
  const bool formSelect = HasFormTrayAssignments(database) != 0;
  const std::vector<GSpoolerForm> forms = GetFormList();
  // A form's paper code is its place in the spooler's list plus one, so it is taken from i and not
  // from the number of papers kept: the form at i = 8 has code 9 even when earlier forms were left
  // out.
  for (size_t i = 0; i < forms.size(); ++i) {
    const GSpoolerForm& form = forms[i];
    if (IsFormOffered(form, static_cast<int16_t>(i + 1), orientation, xRes, yRes, scaleFromLarge) == 0) continue;
    // The database names a tray's form by its paper code, as the spooler's forms are reported.
    int16_t media = static_cast<int16_t>(mediaid::kFirstCustom + i);
    // A form that is not built in keeps kFirstCustom + i. For a built-in one, MapPaperToForm
    // supplies the code from the paper code i + 1, and 0 is used when it finds none.
    if (form.IsBuiltIn() && GPrinterEnvironment::MapPaperToForm(static_cast<int16_t>(i + 1), &media) == 0) media = 0;
    // With tray assignments in force, a form that no tray holds is left out, however well it would
    // fit the printer.
    if (formSelect && IsFormAssignedToTray(database, media) == 0) continue;
    PaperEntry entry;
    // One character is left free for the terminating zero that PutName writes.
    entry.name = form.name.substr(0, caps::kPaperNameChars - 1);
    entry.code = static_cast<WORD>(i + 1);
    // Spooler forms are measured in thousandths of a millimetre, while DC_PAPERSIZE answers in
    // tenths: A4's 210000 by 297000 becomes 2100 by 2970. The division drops any remainder.
    entry.size = POINT{form.width / 100, form.height / 100};
    papers_.push_back(std::move(entry));
  }
  // The custom entry comes last, after the spooler's forms. Its offer is judged with the same
  // orientation, resolution and scaling as theirs, but the tray assignments do not filter it.
  if (IsPaperOffered(orientation, xRes, yRes, DMPAPER_USER, scaleFromLarge) != 0) {
    PaperEntry custom;
    custom.name = GResourceModule(GetResourcePath()).LoadString(kCustomSizeString, caps::kPaperNameChars);
    custom.code = DMPAPER_USER;
    auto* width = FindKind<GValueAttribute>(FindSetting(attrid::kCustomWidth), attrid::kCustomWidth);
    auto* length = FindKind<GValueAttribute>(FindSetting(attrid::kCustomLength), attrid::kCustomLength);
    // Width and length are taken only as a pair; when either is missing, neither is used.
    if (width != nullptr && length != nullptr) custom.size = POINT{width->GetValue(), length->GetValue()};
    papers_.push_back(std::move(custom));
  }
  papersFor_ = std::move(key);
  papersBuilt_ = true;
  return papers_;
}

LONG GPrinterEnvironmentUI::GetPapers(void* output) {
  const auto& papers = BuildPaperLists();
  // The API passes no buffer length, so the caller must have room for as many entries as a call
  // with a null output returned.
  if (output != nullptr) {
    auto* out = static_cast<WORD*>(output);
    for (size_t i = 0; i < papers.size(); ++i) out[i] = papers[i].code;
  }
  return static_cast<LONG>(papers.size());
}

LONG GPrinterEnvironmentUI::GetPaperSizes(void* output) {
  const auto& papers = BuildPaperLists();
  if (output != nullptr) {
    auto* out = static_cast<POINT*>(output);
    for (size_t i = 0; i < papers.size(); ++i) out[i] = papers[i].size;
  }
  return static_cast<LONG>(papers.size());
}

LONG GPrinterEnvironmentUI::GetPaperNames(void* output) {
  const auto& papers = BuildPaperLists();
  if (output != nullptr) {
    auto* out = static_cast<char16_t*>(output);
    // Entries have a fixed stride: name i starts at character i * kPaperNameChars, however short
    // the names before it are.
    for (size_t i = 0; i < papers.size(); ++i) PutName(out + i * caps::kPaperNameChars, caps::kPaperNameChars, papers[i].name);
  }
  return static_cast<LONG>(papers.size());
}

LONG GPrinterEnvironmentUI::MediaExtent(int16_t mediaId) {
  const int16_t xRes = DevModeXResolution();
  const int16_t yRes = DevModeYResolution();
  int32_t width = 0, height = 0;
  // The resolutions are tested first because they divide below. A medium that is not in the list
  // gives 0, which the caller gets as the extent.
  if (xRes <= 0 || yRes <= 0 || MediaSizeInList(GetMediaSizes(), mediaId, 0, xRes, yRes, &width, &height) == 0) return 0;
  // Turns dots into tenths of a millimetre, 254 to the inch: 4800 dots at 600 per inch give 4800 *
  // 254 / 600 = 2032. MulDiv works with a 64-bit product, rounds to the nearest and returns -1 on
  // overflow, which the range test below catches.
  const int x = MulDiv(width, 254, xRes);
  const int y = MulDiv(height, 254, yRes);
  // Each side must fit its 16-bit half of the packed result, so a larger one gives 0 instead of a
  // cut number.
  if (x < 0 || y < 0 || x > 0xFFFF || y > 0xFFFF) return 0;
  return PackPoints(x, y);
}

// The limits of custom paper are kept as media entries of their own, so both extents come from the
// ordinary size lookup.
LONG GPrinterEnvironmentUI::GetMinExtent() { return MediaExtent(mediaid::kCustomMinimum); }
LONG GPrinterEnvironmentUI::GetMaxExtent() { return MediaExtent(mediaid::kCustomMaximum); }

// Outside form-select mode the answer is 0 and the output is left alone. In it, the answer is the
// paper name list, with the same entry size and the same null-output rule as GetPaperNames.
LONG GPrinterEnvironmentUI::GetMediaReady(void* output) {
  if (!IsFormSelectMode()) return 0;
  return GetPaperNames(output);
}

// ---- bins ---------------------------------------------------------------------------------------------

std::vector<GPrinterEnvironmentUI::BinEntry> GPrinterEnvironmentUI::CollectBins() {
  // Collects the bins for both GetBins and GetBinNames, so that code i and name i belong together:
  // first the trays, then any media-pool entries. The callbacks capture nothing, which lets them
  // pass as plain function pointers; their state travels through the void pointer as a Walk.
  struct Walk {
    std::vector<BinEntry> bins;
    HMODULE module;
  };
  GOSFactory* os = GetOSFactory();
  Walk walk{{}, os != nullptr ? os->GetModuleHandle() : nullptr};
  int32_t counter = 0;
  FindTrayForMedia(
      [](GTray* tray, GResourceMapping* mapping, int32_t*, void* key, int* found) {
        auto* w = static_cast<Walk*>(key);
        if (found != nullptr) *found = 1;
        // A tray without a mapping has no code to report, so it is left out; the callback's answer
        // is the same as for one that is taken.
        if (tray == nullptr || mapping == nullptr) return 1;
        BinEntry entry;
        entry.code = static_cast<WORD>(mapping->GetMappedId());
        entry.tray = true;
        GResourceStringLoader loader(w->module);
        entry.displayText = WideToNarrow(loader.LoadFrom(tray->GetDisplayString()));
        // kNoResource becomes 0, so GetBinNames needs only one test for "no string".
        entry.stringId = mapping->GetResourceId() != GResourceMapping::kNoResource ? mapping->GetResourceId() : 0;
        w->bins.push_back(std::move(entry));
        return 1;
      },
      &walk, 1, &counter);
  // Media-pool entries join the list only when this physical setting is 1; a missing setting
  // counts as 0.
  if (ValueOr(PhysicalOptions(), attrid::kPhysicalCheck, 0) == 1) {
    const int16_t xRes = DevModeXResolution();
    const int16_t yRes = DevModeYResolution();
    int32_t mediaCounter = 0;
    EnumMediaSizes(
        [](GMedia* media, GResourceMapping* mapping, int32_t*, void* key, int* found) {
          auto* w = static_cast<Walk*>(key);
          if (found != nullptr) *found = 1;
          if (media == nullptr) return 1;
          BinEntry entry;
          entry.code = static_cast<WORD>(media->GetId());
          entry.stringId = mapping != nullptr && mapping->GetResourceId() != GResourceMapping::kNoResource
                               ? mapping->GetResourceId()
                               : 0;
          // Kept for GetBinNames, which falls back on it when the entry has no string resource.
          entry.givenName = media->GetName();
          w->bins.push_back(std::move(entry));
          return 1;
        },
        &walk, 0, xRes, yRes, 1, 0, &mediaCounter);
  }
  // The bins are a member of a local, which a plain return would copy; the move hands the vector
  // over.
  return std::move(walk.bins);
}

LONG GPrinterEnvironmentUI::GetBins(void* output) {
  // In this mode the application sees a single bin, since the form decides the tray. GetBinNames
  // must answer the same count of 1 with the matching name.
  if (IsFormSelectMode()) {
    if (output != nullptr) *static_cast<WORD*>(output) = DMBIN_FORMSOURCE;
    return 1;
  }
  const std::vector<BinEntry> bins = CollectBins();
  // No bins at all is reported as the API's failure, -1, and not as an empty list.
  if (bins.empty()) return -1;
  if (output != nullptr) {
    auto* out = static_cast<WORD*>(output);
    for (size_t i = 0; i < bins.size(); ++i) out[i] = bins[i].code;
  }
  return static_cast<LONG>(bins.size());
}

LONG GPrinterEnvironmentUI::GetBinNames(void* output) {
  if (IsFormSelectMode()) {
    if (output != nullptr) PutName(static_cast<char16_t*>(output), caps::kBinNameChars, u"Form Select");
    return 1;
  }
  GResourceModule library(GetResourcePath());
  // The string library is needed for the names, so without it even the call that only asks for the
  // count fails.
  if (!library.IsLoaded()) return -1;
  const std::vector<BinEntry> bins = CollectBins();
  if (bins.empty()) return -1;
  if (output != nullptr) {
    auto* out = static_cast<char16_t*>(output);
    for (size_t i = 0; i < bins.size(); ++i) {
      const BinEntry& bin = bins[i];
      std::u16string name;
      if (bin.tray) {
        // The tray's own text comes first and the string resource only when that text is empty.
        // With the space put in front, "Tray 1" becomes " Tray 1", and the longest name is 1 + 22
        // = 23 characters.
        std::u16string text = NarrowToWide(bin.displayText).substr(0, kTrayNameChars);
        if (text.empty() && bin.stringId != 0)
          text = library.LoadString(static_cast<uint32_t>(bin.stringId), kTrayNameChars + 1);
        // A tray with neither text nor string keeps an empty name, so its entry is all zeros and
        // not a lone space.
        if (!text.empty()) name = u" " + text;
      } else if (bin.stringId != 0) {
        name = library.LoadString(static_cast<uint32_t>(bin.stringId), kPoolNameChars + 1);
      } else {
        name = NarrowToWide(bin.givenName).substr(0, kPoolNameChars);
      }
      PutName(out + i * caps::kBinNameChars, caps::kBinNameChars, name);
    }
  }
  return static_cast<LONG>(bins.size());
}

// ---- physical options and settings ------------------------------------------------------------------

LONG GPrinterEnvironmentUI::GetDuplex() {
  GObject* physical = PhysicalOptions();
  // Duplexing by hand counts as duplex too: either the unit or the manual setting is enough for 1.
  if (ValueOr(physical, attrid::kDuplexUnit, 0) != 0) return 1;
  return ValueOr(physical, attrid::kManualDuplex, 0) != 0 ? 1 : 0;
}

LONG GPrinterEnvironmentUI::EnumResolutions(void* output) {
  GObject* list = FindKind<GObject>(GetPrinterSettings(), attrid::kResolutionList);
  if (list == nullptr) return -1;
  // Stays null for a count-only call. The loop then runs in the same way without writing, so both
  // calls give the same count.
  auto* out = static_cast<LONG*>(output);
  LONG count = 0;
  bool written = false;
  LONG lastX = 0, lastY = 0;
  for (GObject* entry : ChildrenOf(list)) {
    LONG x = ValueOr(entry, attrid::kResolutionX, 0);
    LONG y = ValueOr(entry, attrid::kResolutionY, 0);
    // An entry with a quality code reports that code as both x and y, in place of any resolution
    // it holds.
    if (auto* quality = FindKind<GValueAttribute>(entry, attrid::kQualityCode)) {
      // One such entry refuses the whole list for these applications, even when pairs before it
      // have already been written.
      if ((GetAppFlags() & kNoQualityResolutions) != 0) return -1;
      x = y = quality->GetValue();
    }
    // Only neighbours are compared, so 600x600, 600x600, 1200x1200, 600x600 gives three pairs.
    // `written` keeps a first entry of 0 by 0 from being taken for a repeat of the starting
    // values.
    if (written && x == lastX && y == lastY) continue;
    if (out != nullptr) {
      out[2 * count] = x;
      out[2 * count + 1] = y;
    }
    ++count;
    written = true;
    lastX = x;
    lastY = y;
  }
  return count;
}

// No dependent files: a list of no entries, so nothing is written (a caller sizes its buffer by the count,
// which leaves no room even for a terminator).
LONG GPrinterEnvironmentUI::GetFileDependencies(void*) { return 0; }

LONG GPrinterEnvironmentUI::GetTrueType() { return 0; }

LONG GPrinterEnvironmentUI::GetOrientation() {
  GAttributeComposite* settings = GetDevModeSettings();
  auto* angle = FindKind<GValueAttribute>(settings, attrid::kOrientation);
  if (angle == nullptr) return 0;
  // DC_ORIENTATION asks by how many degrees landscape is turned from portrait, which is 90 or 270.
  // An angle of 180 or 270 answers 270, and 0 or 90 answers 90; the 0 above, for a missing angle,
  // means no landscape.
  return angle->GetValue() == 270 || angle->GetValue() == 180 ? 270 : 90;
}

LONG GPrinterEnvironmentUI::GetMaxCopies() {
  auto* copies = FindKind<GRangeAttribute>(FindSetting(attrid::kCopiesRange), attrid::kCopiesRange);
  // The upper end of the permitted range, not the number of copies now set; 0 when there is no
  // range.
  return copies != nullptr ? copies->GetMax() : 0;
}

LONG GPrinterEnvironmentUI::GetCollate() {
  return ValueOr(FindSetting(attrid::kPrinterCollates), attrid::kPrinterCollates, 0) == 1 ? 1 : 0;
}

LONG GPrinterEnvironmentUI::GetPersonality(void* output) {
  // There is one entry at most, so the count is 1 whatever the settings hold. Without a language
  // string the entry is filled with zeros.
  if (output != nullptr) {
    auto* text = FindKind<GStringAttribute>(FindSetting(attrid::kPassThroughLanguage), attrid::kPassThroughLanguage);
    PutName(static_cast<char16_t*>(output), caps::kPersonalityChars,
            text != nullptr ? NarrowToWide(text->GetString()) : std::u16string());
  }
  return 1;
}

LONG GPrinterEnvironmentUI::GetPrintRate() { return ValueOr(PhysicalOptions(), attrid::kPrintRate, 0); }

LONG GPrinterEnvironmentUI::GetPrintRateUnit() { return PRINTRATEUNIT_PPM; }

LONG GPrinterEnvironmentUI::GetPrinterMemory() {
  GObject* physical = PhysicalOptions();
  // Presence decides, not the value: a memory size of 0 in the physical options is reported as 0,
  // and the wider search runs only when the setting is missing there.
  if (FindKind<GValueAttribute>(physical, attrid::kMemorySize) != nullptr) return ValueOr(physical, attrid::kMemorySize, 0);
  return ValueOr(FindSetting(attrid::kMemorySize), attrid::kMemorySize, 0);
}

LONG GPrinterEnvironmentUI::GetStaple() { return ValueOr(PhysicalOptions(), attrid::kStacker, 0) == 1 ? 1 : 0; }

LONG GPrinterEnvironmentUI::GetPrintRatePpm() {
  GObject* document = FindKind<GObject>(GetDevModeSettings(), attrid::kPrintingDocument);
  // The job settings are asked only when the DEVMODE's settings hold no document group; the two
  // are not mixed.
  if (document == nullptr) document = FindKind<GObject>(GetOrCreateJobSettings(), attrid::kPrintingDocument);
  const int16_t gray = ValueOr(document, attrid::kPrintColorAsGray, 0);
  const int16_t grayRate = ValueOr(GetPrinterSettings(), attrid::kGrayPrintRate, 0);
  // The gray rate needs both a gray setting of 1 or 3 and a rate that is not 0. With a general
  // rate of 20 and a gray rate of 40, setting 1 gives 40 while 0 or 2 gives 20.
  if ((gray == 1 || gray == 3) && grayRate != 0) return grayRate;
  return GetPrintRate();
}

LONG GPrinterEnvironmentUI::IsColorDevice() {
  return ValueOr(GetPrinterSettings(), attrid::kColorCapability, 0) == 1 ? 1 : 0;
}

LONG GPrinterEnvironmentUI::GetNupChoices(void* output) {
  if (output != nullptr) std::memcpy(output, caps::kNupChoices, sizeof caps::kNupChoices);
  // Counts the choices, not the bytes that were copied.
  return static_cast<LONG>(std::size(caps::kNupChoices));
}

LONG GPrinterEnvironmentUI::GetHelpHints(void* output) {
  if (output != nullptr) {
    auto* out = static_cast<uint8_t*>(output);
    // Cleared first because the copies below bring no terminator: the zeros end the three strings
    // and fill their fields.
    std::memset(out, 0, caps::kHelpHintsSize);
    // The record opens with the capability number plus one, low byte first.
    const uint16_t tag = static_cast<uint16_t>(caps::kHelpHints + 1);
    out[0] = static_cast<uint8_t>(tag);
    out[1] = static_cast<uint8_t>(tag >> 8);
    std::memcpy(out + 2, kHintsProduct, std::strlen(kHintsProduct));
    std::memcpy(out + 2 + kHintsField, kHintsFile, std::strlen(kHintsFile));
    std::memcpy(out + 2 + 2 * kHintsField, kHintsSection, std::strlen(kHintsSection));
  }
  // A size in bytes, unlike the entry counts of the list capabilities.
  return caps::kHelpHintsSize;
}

LONG GPrinterEnvironmentUI::UnsupportedCapability() { return -1; }
