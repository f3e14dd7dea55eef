/*
 * Carries options between the named features of a configuration library and the driver's settings
 * tree, in both directions. CreateConfigTranslator looks a feature name up in kFactory and hands
 * back a table translator, a translator with its own maker, or one from the finishing maker. A
 * table translator maps a text token to a number and back through the rows of its spec, and on
 * import can also enter the result in a list of changes. The free functions read and write single
 * values for translators with rules of their own. The library's current context is shared state:
 * SetContext has to choose the path before Get is called with a null name.
 */
#include "cfgtrans.h"

#include <algorithm>
#include <array>

#include "cfgtrfin.h"
#include "cfgtrpaper.h"
#include "cfgtrqual.h"
#include "cfgtrwm.h"
#include "cfgxlib.h"
#include "core/attrib.h"
#include "core/attrids.h"
#include "core/localeinfo.h"
#include "core/valattr.h"
#include "runtime/drvctx.h"
#include "runtime/paperdev.h"

namespace {

using attrid::kPhysicalSettings;
using attrid::kPrinting;
using attrid::kPrintingDocument;

// Bytes of a number's narrow text, the terminator included.
constexpr size_t kNumberBytes = 64;

// The tree may itself be the object looked for, so callers can pass either the container or a tree
// that holds it. A null tree gives null, which lets lookups be chained.
GObject* FindIn(GObject* tree, int32_t id) {
  if (tree == nullptr) return nullptr;
  return tree->GetId() == id ? tree : tree->FindById(id);
}

// In this and the following tables the first fitting row wins, by token on import and by code on
// export. Order therefore matters only where a code or token occurs twice.
constexpr GTokenRow kOffBlankPrinted[] = {{0, u"OFF"}, {1, u"BLANK"}, {2, u"PRINTED"}};
// Holds the same pairs as kNotInstalledFirst. As neither codes nor tokens repeat, both orders
// translate alike.
constexpr GTokenRow kInstalledFirst[] = {{1, u"Installed"}, {0, u"NotInstalled"}};
constexpr GTokenRow kNotInstalledFirst[] = {{0, u"NotInstalled"}, {1, u"Installed"}};
constexpr GTokenRow kPunchRows[] = {{0, u"none"}, {1, u"Left"}, {2, u"Right"}, {3, u"Top"}};
constexpr GTokenRow kFalseTrue[] = {{0, u"FALSE"}, {1, u"TRUE"}};
// "Enabled" is code 3, not 1. A setting of 1 has no row, so its export writes nothing and answers
// 0.
constexpr GTokenRow kManualDuplexRows[] = {{0, u"Disabled"}, {3, u"Enabled"}};
constexpr GTokenRow kPageOrderRows[] = {{0, u"FrontToBack"}, {1, u"BackToFront"}};
constexpr GTokenRow kOffOn[] = {{0, u"OFF"}, {1, u"ON"}};
// Code 2 has no row, so a setting of 2 is not exported.
constexpr GTokenRow kBinderChoiceRows[] = {{0, u"DontBindThisJob"}, {1, u"BindThisJob"}, {3, u"BindStacker"}};
constexpr GTokenRow kPatternScalingRows[] = {{0, u"NeverScalePatterns"}, {1, u"AlwaysScalePatterns"}};
// Codes -1 and 4 occur twice. On import "MinValue" gives -1 and "MaxValue" gives 4, but on export
// the earlier rows win: -1 becomes "NotSupported" and 4 becomes "ON". Moving the last two rows up
// would change what is exported.
constexpr GTokenRow kRetRows[] = {{-1, u"NotSupported"}, {0, u"OFF"}, {1, u"Light"}, {2, u"Medium"},
                                  {3, u"Dark"}, {4, u"ON"}, {-1, u"MinValue"}, {4, u"MaxValue"}};
// As in kRetRows, the limits stand last so that they are only read: 5 is exported as "PageProtA4"
// and -1 as "NotSupported", while "MaxValue" still imports as 5.
constexpr GTokenRow kMetRows[] = {{-1, u"NotSupported"}, {1, u"ON"}, {0, u"OFF"}, {2, u"PageProtOff"},
                                  {3, u"PageProtLetter"}, {4, u"PageProtLegal"}, {5, u"PageProtA4"},
                                  {-1, u"MinValue"}, {5, u"MaxValue"}};
constexpr GTokenRow kRasterizationRows[] = {{0, u"RasterizationAuto"}, {1, u"RasterizationVector"},
                                            {2, u"RasterizationGRaster"}, {3, u"RasterizationRaster"}};
constexpr GTokenRow kRetentionModeRows[] = {{-1, u"NotSupported"}, {0, u"OFF"}, {1, u"QuickCopy"},
                                            {2, u"ProofNHold"}, {3, u"StoreJob"}, {4, u"PrivatePrint"}};
constexpr GTokenRow kEdgeToEdgeRows[] = {{-1, u"NotSupported"}, {2, u"Supported"}, {0, u"OFF"}, {1, u"ON"}};
// The codes are values of the setting, not positions in the table: "11X17" is 21 and "A4" is 23. A
// paper without a row here can be neither imported nor exported.
constexpr GTokenRow kBookletSizeRows[] = {{1, u"LETTER"}, {21, u"11X17"}, {6, u"LEGAL"}, {23, u"A4"},
                                          {22, u"A3"}, {39, u"B4_JIS"}, {40, u"B5_JIS"}};
constexpr GTokenRow kTrueTypeModeRows[] = {{0, u"TTModeOutline"}, {1, u"TTModeBitmap"}};
constexpr GTokenRow kScalePageRows[] = {{0, u"FitWithoutScaling"}, {1, u"ScaleToFit"}};
// Codes 10 to 14 name a side, codes 1 to 6 a pattern. Since rows are found by code, the gap
// between 6 and 10 does no harm, and a setting of 7 is simply not exported.
constexpr GTokenRow kStaplingRows[] = {{0, u"None"},       {10, u"1left"},     {11, u"2left"},
                                       {12, u"1right"},    {13, u"2right"},    {14, u"2top"},
                                       {1, u"1parallel"},  {2, u"1diagonal"},  {3, u"2parallel"},
                                       {4, u"3parallel"},  {5, u"6parallel"},  {6, u"FoldAndStitch"}};
constexpr GTokenRow kOrientationRows[] = {{0, u"Portrait"}, {90, u"Landscape"}, {270, u"RotatedLandscape"},
                                          {180, u"RotatedPortrait"}};
constexpr GTokenRow kDisabledEnabled[] = {{0, u"Disabled"}, {1, u"Enabled"}};
constexpr GTokenRow kBordersRows[] = {{0, u"NoBorders"}, {1, u"PrintBorders"}};
constexpr GTokenRow kNUpOrderRows[] = {{0, u"RightThenDown"}, {1, u"DownThenRight"}, {2, u"LeftThenDown"},
                                       {3, u"DownThenLeft"}};
constexpr GTokenRow kGrayOptionsRows[] = {{1, u"BlackOnly"}, {0, u"HighQuality"}};

using E = GChangeEntry;

// Each entry gives the translator's name, the path read, the path written (null: the same one),
// the container and id of the setting, the buffer length for the value, the kind of change entry
// and the rows. GImageShiftTranslator, for example, reads printing/QXImageShift but writes
// printing/PunchChoice. GCollationUnitTranslator and GDeviceIsPlurexTranslator both serve
// kPrinterCollates, so when both import, the later one decides the setting.
const GTableTranslatorSpec kTableTranslators[] = {
    {"GTransparencyInterleaveTranslator", u"printing/TransparencyInterleave", nullptr, kPrinting,
     attrid::kTransparencyInterleave, 255, E::Value, kOffBlankPrinted},
    {"GImageShiftTranslator", u"printing/QXImageShift", u"printing/PunchChoice", kPrinting, attrid::kImageShift,
     255, E::Value, kInstalledFirst},
    {"GPunchingTranslator", u"printing/Punching", nullptr, kPrinting, attrid::kPunch, 255, E::Value, kPunchRows},
    {"GSymmetricalMarginsTranslator", u"printing/QXSymmetricalMargins", nullptr, kPrinting,
     attrid::kSymmetricMargins, 255, E::Copy, kFalseTrue},
    {"GEmulateLumeronMarginsTranslator", u"printing/QXEmulateLumeronMargins", nullptr, kPrinting,
     attrid::kMarginEmulation, 255, E::Copy, kFalseTrue},
    {"GManualDuplexTranslator", u"physical/ManualDuplex", nullptr, kPhysicalSettings, attrid::kManualDuplex, 255,
     E::Copy, kManualDuplexRows},
    {"GPageOrderTranslator", u"printing/PageOrder", nullptr, kPrinting, attrid::kPrintOrder, 255, E::Value,
     kPageOrderRows},
    {"GIgnoreCollationChoiceTranslator", u"printing/IgnoreCollationChoice", nullptr, kPrintingDocument,
     attrid::kPrinterMakesCopies, 64, E::None, kOffOn},
    {"GBinderChoiceTranslator", u"printing/BinderChoice", u"printing/BindChoice", kPrinting, attrid::kBinder, 255,
     E::Copy, kBinderChoiceRows},
    {"GPatternScalingChoiceTranslator", u"printing/PatternScalingChoice", nullptr, kPrinting,
     attrid::kPatternScaling, 128, E::None, kPatternScalingRows},
    {"GRetChoiceTranslator", u"printing/RetChoice", nullptr, kPrinting, attrid::kResolutionEnhancement, 128,
     E::None, kRetRows},
    {"GMetChoiceTranslator", u"printing/MetChoice", nullptr, kPrinting, attrid::kPageProtect, 128, E::None,
     kMetRows},
    {"GRasterizationChoiceTranslator", u"printing/RasterizationChoice", nullptr, kPrinting, attrid::kRenderMode,
     128, E::None, kRasterizationRows},
    {"GJobRetentionModeChoiceTranslator", u"printing/JobRetentionModeChoice", nullptr, kPrinting,
     attrid::kRetentionMode, 255, E::Copy, kRetentionModeRows},
    {"GEdgeToEdgeTranslator", u"printing/EdgeToEdge", nullptr, kPrinting, attrid::kEdgeToEdge, 255, E::Copy,
     kEdgeToEdgeRows},
    {"GMonoChromeChoiceTranslator", u"physical/MonoChromeChoice", nullptr, kPhysicalSettings,
     attrid::kMonochromeChoice, 32, E::None, kOffOn},
    {"GCollationUnitTranslator", u"physical/CollationUnit", u"physical/CollationUnitSetting", kPhysicalSettings,
     attrid::kPrinterCollates, 128, E::None, kFalseTrue},
    {"GScannerChoiceTranslator", u"physical/ScannerChoice", nullptr, kPhysicalSettings, attrid::kScanner, 128,
     E::None, kNotInstalledFirst},
    {"GBinderUnitTranslator", u"physical/BinderUnit", u"physical/binderunit", kPhysicalSettings,
     attrid::kBinderUnit, 255, E::Copy, kNotInstalledFirst},
    {"GBookletTargetSizeTranslator", u"printing/BookletTargetSize", nullptr, kPrinting, attrid::kBookletPaper, 255,
     E::Copy, kBookletSizeRows},
    {"GTTAsBitmapSettingTranslator", u"printing/TTAsBitmapSetting", nullptr, kPrintingDocument,
     attrid::kTrueTypeAsBitmaps, 255, E::Value, kTrueTypeModeRows},
    {"GScalePageChoiceTranslator", u"printing/ScalePageChoice", nullptr, kPrinting, attrid::kScaleToFit, 128,
     E::Copy, kScalePageRows},
    {"GTextAsBlackTranslator", u"printing/TextAsBlack", nullptr, kPrinting, attrid::kTextAsBlack, 255, E::Value,
     kFalseTrue},
    {"GPrintingStaplingTranslator", u"printing/Stapling", nullptr, kPrinting, attrid::kFinisherStaple, 255,
     E::Copy, kStaplingRows},
    {"GOrientationTranslator", u"printing/Orientation", nullptr, kPrinting, attrid::kOrientation, 255, E::Copy,
     kOrientationRows},
    {"GParsimoTranslator", u"printing/Parsimo", nullptr, kPrinting, attrid::kInkSaving, 255, E::Copy, kFalseTrue},
    {"GEnvFeederTranslator", u"physical/EnvFeeder", nullptr, kPhysicalSettings, attrid::kEnvelopeFeeder, 128,
     E::None, kNotInstalledFirst},
    {"GJobRetentionTranslator", u"physical/JobRetention", nullptr, kPhysicalSettings, attrid::kJobRetentionEnabled,
     32, E::None, kDisabledEnabled},
    {"GJobRetentionAvailableTranslator", u"physical/JobRetentionAvailable", nullptr, kPhysicalSettings,
     attrid::kHeldJobs, 32, E::None, kFalseTrue},
    {"GDeviceIsPlurexTranslator", u"physical/DeviceIsPlurex", nullptr, kPhysicalSettings, attrid::kPrinterCollates,
     32, E::None, kInstalledFirst},
    {"GPrinterHardDiskTranslator", u"physical/PrinterHardDisk", nullptr, kPhysicalSettings, attrid::kHardDisk, 255,
     E::Copy, kNotInstalledFirst},
    {"GDuplexUnitTranslator", u"physical/DuplexUnit", u"physical/duplexunit", kPhysicalSettings,
     attrid::kDuplexUnit, 255, E::Copy, kNotInstalledFirst},
    {"GNUpBordersChoiceTranslator", u"printing/NUpChoice/NUpBordersChoice", nullptr, kPrinting,
     attrid::kPageBorders, 128, E::Copy, kBordersRows},
    {"GNUpPageOrderChoiceTranslator", u"printing/NUpChoice/NUpPageOrderChoice", nullptr, kPrinting,
     attrid::kPageOrder, 255, E::Copy, kNUpOrderRows},
    {"GPrintColorAsGrayOptionsTranslator", u"printing/PrintColorAsGray[TRUE]/PrintColorAsGrayOptions", nullptr,
     kPrinting, attrid::kGrayMethod, 255, E::Copy, kGrayOptionsRows},
};

// The factory: feature names in the order they are compared, each with the table translator that
// serves it or the maker of its translator with rules of its own; the finishing features' translators
// come from the maker of their file.
struct FactoryRow {
  // Compared as a whole and exactly, so "Duplex" does not catch "DuplexUnit" and the order of the
  // two rows is free.
  const char16_t* feature;
  // The name of an entry of kTableTranslators. Null together with a null maker sends the feature
  // to CreateFinishingTranslator.
  const char* tableTranslator;
  // Tested before tableTranslator, so a row that has a maker needs no table name.
  GTranslatorMaker maker = nullptr;
};

// The table names are plain strings that the compiler does not check against kTableTranslators. A
// name without a match shows only at run time, when CreateConfigTranslator answers null for that
// feature. A new table-driven feature therefore needs an entry in both tables, with the same
// spelling.
constexpr FactoryRow kFactory[] = {
    {u"QXChromalis", nullptr, MakeConfigTranslator<GChromalisTranslator>},
    {u"ScaleFromLargePaper", nullptr, MakeConfigTranslator<GScaleFromLargePaperTranslator>},
    {u"OptionalPaperSources", nullptr, MakeConfigTranslator<GOptionalPaperSourcesTranslator>},
    {u"MediaType", nullptr, MakeConfigTranslator<GMediaTypeTranslator>},
    {u"PrintColorAsGray", nullptr, MakeConfigTranslator<GPrintColorAsGrayTranslator>},
    {u"InputBin", nullptr, MakeConfigTranslator<GInputBinTranslator>},
    {u"PrintQuality", nullptr, MakeConfigTranslator<GPrintQualityTranslator>},
    {u"PaperSize", nullptr, MakeConfigTranslator<GPaperSizeTranslator>},
    {u"DuplexUnit", "GDuplexUnitTranslator"},
    {u"Duplex", nullptr},
    {u"Memory", nullptr, MakeConfigTranslator<GMemoryTranslator>},
    {u"PrinterHardDisk", "GPrinterHardDiskTranslator"},
    {u"DeviceIsPlurex", "GDeviceIsPlurexTranslator"},
    {u"DriverWorkSpaceSetting", nullptr, MakeConfigTranslator<GDriverWorkSpaceSettingTranslator>},
    {u"JobRetentionAvailable", "GJobRetentionAvailableTranslator"},
    {u"JobRetention", "GJobRetentionTranslator"},
    {u"EnvFeeder", "GEnvFeederTranslator"},
    {u"AccessoryOutputBins", nullptr},
    {u"Parsimo", "GParsimoTranslator"},
    {u"Orientation", "GOrientationTranslator"},
    {u"StaplerChoice", nullptr},
    {u"Stapling", "GPrintingStaplingTranslator"},
    {u"OutputBin", nullptr},
    {u"Copies", nullptr, MakeConfigTranslator<GCopiesTranslator>},
    {u"TextAsBlack", "GTextAsBlackTranslator"},
    {u"NUpChoice", nullptr},
    {u"FitToOtherSizeChoice", nullptr, MakeConfigTranslator<GFitToOtherSizeChoiceTranslator>},
    {u"ScalePageChoice", "GScalePageChoiceTranslator"},
    {u"ScaleChoice", nullptr, MakeConfigTranslator<GScaleChoiceTranslator>},
    {u"BookletPrintingChoice", nullptr},
    {u"TTAsBitmapSetting", "GTTAsBitmapSettingTranslator"},
    {u"BookletTargetSize", "GBookletTargetSizeTranslator"},
    {u"Watermarks", nullptr, MakeConfigTranslator<GWatermarksTranslator>},
    {u"BinderUnit", "GBinderUnitTranslator"},
    {u"ScannerChoice", "GScannerChoiceTranslator"},
    {u"CollationUnit", "GCollationUnitTranslator"},
    {u"MonoChromeChoice", "GMonoChromeChoiceTranslator"},
    {u"Resolution", nullptr, MakeConfigTranslator<GResolutionTranslator>},
    {u"EdgeToEdge", "GEdgeToEdgeTranslator"},
    {u"JobRetentionModeChoice", "GJobRetentionModeChoiceTranslator"},
    {u"RasterizationChoice", "GRasterizationChoiceTranslator"},
    {u"MetChoice", "GMetChoiceTranslator"},
    {u"RetChoice", "GRetChoiceTranslator"},
    {u"PatternScalingChoice", "GPatternScalingChoiceTranslator"},
    {u"UseDiffFirstPageChoice", nullptr, MakeConfigTranslator<GUseDiffFirstPageChoiceTranslator>},
    {u"BinderChoice", "GBinderChoiceTranslator"},
    {u"IgnoreCollationChoice", "GIgnoreCollationChoiceTranslator"},
    {u"PageOrder", "GPageOrderTranslator"},
    {u"Tray1", nullptr, MakeConfigTranslator<GTray1Translator>},
    {u"ManualDuplex", "GManualDuplexTranslator"},
    {u"StraightPaperPath", nullptr},
    {u"DryTime", nullptr, MakeConfigTranslator<GDryTimeTranslator>},
    {u"QXEmulateLumeronMargins", "GEmulateLumeronMarginsTranslator"},
    {u"QXSymmetricalMargins", "GSymmetricalMarginsTranslator"},
    {u"QXAutoDuplexScaling", nullptr},
    {u"Punching", "GPunchingTranslator"},
    {u"QXPostInsertionKit", nullptr},
    {u"Folding", nullptr},
    {u"QXImageShift", "GImageShiftTranslator"},
    {u"TransparencyInterleave", "GTransparencyInterleaveTranslator"},
    {u"QXPunchUnitType", nullptr},
};

// Built from kFactory at compile time, so the published names cannot drift from the rows the
// factory compares, in content or in order.
constexpr auto kFeatureNames = [] {
  std::array<const char16_t*, std::size(kFactory)> names{};
  for (size_t i = 0; i < names.size(); ++i) names[i] = kFactory[i].feature;
  return names;
}();

}  // namespace

GObject* FindInTree(GObject* tree, int32_t id) { return FindIn(tree, id); }

// The list gets a deep copy that holds the value as it is now, so set the value first; a later
// write to the setting does not reach the entry. Without a list or a setting nothing happens.
void AddChangeCopy(GAttributeComposite* changes, const GObject* setting) {
  if (changes != nullptr && setting != nullptr) changes->AddChild(setting->DeepCopy());
}

// The attribute is looked for only inside its container, so an object with the same id elsewhere
// in the tree is not taken. Null means that the container or the attribute is missing, or that the
// object found is of another kind.
GValueAttribute* FindSetting(GObject* settings, int32_t container, int32_t attribute) {
  GObject* holder = FindIn(settings, container);
  return holder != nullptr ? FindKind<GValueAttribute>(holder, attribute) : nullptr;
}

// True says only that the library accepted the path; the answer of Get is not looked at. The
// buffer is reset first so that an earlier value is not taken for this one. On false the caller's
// buffer is left as it was.
bool ReadConfigFeature(GConfigExchangeLibrary* library, const char16_t* path, GConfigValueBuffer& value) {
  if (library == nullptr || library->SetContext(path) == 0) return false;
  value.Reset();
  library->Get(nullptr, value.Data());
  return true;
}

// No number comes back in two cases: the path is refused, which is passed over silently, or the
// value is not a plain decimal number, which is also reported to the library through NoteNotTaken.
std::optional<int32_t> ReadConfigNumber(GConfigExchangeLibrary* library, const char16_t* path, size_t length) {
  GConfigValueBuffer value(length);
  if (!ReadConfigFeature(library, path, value)) return std::nullopt;
  // The library cannot be null from here on, because ReadConfigFeature has answered false for
  // that.
  GConfigTextBuffer narrow(kNumberBytes);
  library->WideToChar(narrow.Data(), value.Data());
  // The whole value is the number: blanks may stand around it, nothing else ("2x" and "7 apples" are no
  // number of copies, though the runtime's conversion reads their first digits).
  const std::string text = narrow.Text();
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  size_t begin = 0, end = text.size();
  while (begin < end && blank(text[begin])) ++begin;
  while (end > begin && blank(text[end - 1])) --end;
  // Skips one sign at most. For " +12 " the trimmed range starts at the "+", digits points at the
  // "1", and the check covers "12". A second sign, as in "+-1", fails the digit check.
  const size_t digits = begin < end && (text[begin] == '+' || text[begin] == '-') ? begin + 1 : begin;
  // No digits at all, as in an empty value or a lone "-", leaves digits equal to end. That needs
  // its own test, since all_of is true for an empty range.
  if (digits == end || !std::all_of(text.begin() + static_cast<ptrdiff_t>(digits),
                                    text.begin() + static_cast<ptrdiff_t>(end), [](char c) { return c >= '0' && c <= '9'; })) {
    library->NoteNotTaken(path);
    return std::nullopt;
  }
  return DecimalValue(text.c_str());
}

// A null library is caught inside SettingTextToWide, so the call to SetExport is reached only with
// a library present. The longest number, "-2147483648", has 11 characters and fits the 64 bytes
// with room to spare.
bool WriteConfigNumber(GConfigExchangeLibrary* library, const char16_t* path, int32_t number) {
  GConfigValueBuffer wide;
  if (!SettingTextToWide(library, std::to_string(number), wide, kNumberBytes)) return false;
  return library->SetExport(path, wide.Data()) != 0;
}

// Goes through a narrow buffer of its own because the library's conversion is given a terminated
// text in such a buffer. The answer is false without a library or when the conversion yields null.
bool SettingTextToWide(GConfigExchangeLibrary* library, const std::string& text, GConfigValueBuffer& wide,
                       size_t narrowBytes) {
  if (library == nullptr) return false;
  GConfigTextBuffer narrow(narrowBytes);
  // One byte is kept for the terminator, so 64 bytes take at most 63 characters and a longer text
  // is cut without notice. The inner max keeps a size of 0 from wrapping around to a huge length
  // in the unsigned subtraction.
  const size_t length = std::min(text.size(), std::max<size_t>(narrowBytes, 1) - 1);
  std::copy_n(text.begin(), length, narrow.Data());
  narrow.Data()[length] = '\0';
  wide.Reset();
  return library->CharToWide(wide.Data(), narrow.Data()) != nullptr;
}

// Marks the first device of that name as installed and stops there. An unknown name, a null
// context or a context without a device list changes nothing, and the caller is not told.
void InstallPaperHandlingDevice(GDriverContext* context, const std::string& name) {
  GObject* devices = context != nullptr ? context->GetPaperHandlingDevices() : nullptr;
  std::unique_ptr<GIterator> it = devices != nullptr ? devices->CreateIterator() : nullptr;
  // The iterator stands before the first object, so Next has to be called before Current.
  while (it && it->Next()) {
    auto* device = dynamic_cast<GPaperHandlingDevice*>(it->Current());
    // The collection may hold other kinds of objects; the dynamic_cast gives null for them and
    // they are skipped.
    if (device == nullptr || device->GetName() != name) continue;
    device->SetInstalled(1);
    return;
  }
}

// Turns a feature's "lock" attribute into an entry of the settings' administrator locks. The
// answer is 1 only when an entry was added; an absent lock, another value or a tree without the
// lock list all give 0.
int GConfigTranslator::ApplyLock(GObject* settings, const char16_t* path, int32_t lockedId, bool anyNonZero) {
  if (library_ == nullptr) return 0;
  GConfigValueBuffer value;
  const int answer = library_->GetNamedFeatureAttribute(path, u"lock", value.Data());
  // Normally only the answer 1 counts as a value delivered. With anyNonZero other non-zero answers
  // are accepted as well, and the text test below then decides alone.
  if (!(answer == 1 || (anyNonZero && answer != 0))) return 0;
  if (!value.Equals(u"TRUE") && !value.Equals(u"true")) return 0;
  GObject* shared = FindIn(settings, attrid::kSharedUIData);
  GObject* locks = shared != nullptr ? shared->FindById(attrid::kAdminLocks) : nullptr;
  if (locks == nullptr) return 0;
  // The constructor takes the value first and the id second. The entry thus carries the locked
  // setting's id, as 16 bits, as its value, and its own id is 0.
  locks->AddChild(new GValueAttribute(static_cast<int16_t>(lockedId), 0));
  return 1;
}

// Puts a question to the helper function that the library carries. The answer 0 is ambiguous: it
// may come from the helper, or mean that there is no library, helper or request record.
int GConfigTranslator::AskHelper(int32_t code, int32_t direction) {
  if (library_ == nullptr) return 0;
  // The library hands out the callback without its type, so this signature has to agree with the
  // function registered there: it takes the request and answers 16 bits.
  auto* help = reinterpret_cast<int16_t (*)(GConfigCallbackRequest*)>(library_->GetCallback());
  GConfigCallbackRequest* request = library_->GetCallbackRequest();
  if (help == nullptr || request == nullptr) return 0;
  // The request record belongs to the library and is used again for each question, so the fields
  // set here are written anew every time. It still points to this translator after the call.
  request->code = code;
  request->direction = direction;
  request->argument = 0;
  request->translator = this;
  return help(request);
}

GTableTranslator::GTableTranslator(GConfigExchangeLibrary* library, GDriverContext* context,
                                   const GTableTranslatorSpec& spec)
    : GConfigTranslator(library, context), spec_(spec) {
  // Kept as 16 bits to match the loop indexes below. The longest table, kStaplingRows, has 12
  // rows.
  rowCount_ = static_cast<uint16_t>(spec.rows.size());
}

// Reads the feature's token and stores the code of its row. For physical/ManualDuplex the token
// "Enabled" finds the row with code 3, the setting becomes 3, and a copy of it joins the changes.
// The answer 1 means that the token was understood, not that the value differs from before.
int GTableTranslator::ConfigToSettings(GObject* settings, GAttributeComposite* changes) {
  GValueAttribute* setting = FindSetting(settings, spec_.container, spec_.attribute);
  // The setting is looked up before the library is touched, so a tree without it leaves the
  // library's context alone and reports nothing.
  if (setting == nullptr || library_ == nullptr) return 0;
  if (library_->SetContext(spec_.importPath) == 0) return 0;
  GConfigValueBuffer value(spec_.bufferLength);
  library_->Get(nullptr, value.Data());
  for (uint16_t i = 0; i < rowCount_; ++i) {
    const GTokenRow& row = spec_.rows[i];
    if (!value.Equals(row.token)) continue;
    // Has to come before the change entry is made, because the deep copy takes over whatever value
    // the setting holds at that moment.
    setting->SetValue(row.code);
    if (changes != nullptr) {
      // Copy enters the setting as a whole and Value a fresh attribute with just code and id. With
      // None the setting still changes, but the list does not show it.
      if (spec_.entry == GChangeEntry::Copy) changes->AddChild(setting->DeepCopy());
      if (spec_.entry == GChangeEntry::Value) changes->AddChild(new GValueAttribute(row.code, spec_.attribute));
    }
    return 1;
  }
  // No row had the token. The setting keeps its value and the library is told which path was not
  // taken.
  library_->NoteNotTaken(spec_.importPath);
  return 0;
}

// The way back: the first row with the setting's code gives the token to write. A resolution
// enhancement of 4 meets the "ON" row before "MaxValue" and is exported as "ON". A value without a
// row writes nothing and answers 0, and unlike on import the library is not told.
int GTableTranslator::SettingsToConfig(GObject* settings) {
  GValueAttribute* setting = FindSetting(settings, spec_.container, spec_.attribute);
  if (setting == nullptr || library_ == nullptr) return 0;
  for (uint16_t i = 0; i < rowCount_; ++i) {
    const GTokenRow& row = spec_.rows[i];
    if (row.code != setting->GetValue()) continue;
    // Some features are written under another path than they are read from: the binder choice is
    // read at printing/BinderChoice and written at printing/BindChoice. The result of SetExport
    // does not affect the answer.
    library_->SetExport(spec_.exportPath != nullptr ? spec_.exportPath : spec_.importPath, row.token);
    return 1;
  }
  return 0;
}

std::span<const GTableTranslatorSpec> TableTranslatorSpecs() { return kTableTranslators; }

// The pointer leads into the static table, so it stays valid and must not be freed. Null means
// that no entry has that name.
const GTableTranslatorSpec* FindTableTranslatorSpec(const std::string& name) {
  for (const GTableTranslatorSpec& spec : kTableTranslators)
    if (name == spec.name) return &spec;
  return nullptr;
}

std::span<const char16_t* const> TranslatorFeatureNames() { return kFeatureNames; }

// Gives the translator for a feature name, owned by the caller. Null has to be expected: for an
// unknown name, for "Stapling" without printing settings, and where a row names no existing table
// entry.
std::unique_ptr<GConfigTranslator> CreateConfigTranslator(const std::u16string& featureName, GObject* settings,
                                                          GConfigExchangeLibrary* library, GDriverContext* context) {
  for (const FactoryRow& row : kFactory) {
    if (featureName != row.feature) continue;
    if (featureName == u"Stapling") {
      // Finisher stapling when the printing settings carry it, else the stapler choice's stapling.
      GObject* printing = FindIn(settings, kPrinting);
      if (printing == nullptr) return nullptr;
      // When the finisher's setting is present, control falls through to the row's table
      // translator, which writes to that very setting. Without it the table translator would find
      // nothing to set, so the finishing maker serves the name instead.
      if (printing->FindById(attrid::kFinisherStaple) == nullptr)
        return CreateFinishingTranslator(featureName, library, context);
    }
    // The maker has to be tested first. Rows with a maker have no table name either, and the next
    // test would send them to the finishing maker.
    if (row.maker != nullptr) return row.maker(settings, library, context);
    if (row.tableTranslator == nullptr) return CreateFinishingTranslator(featureName, library, context);
    const GTableTranslatorSpec* spec = FindTableTranslatorSpec(row.tableTranslator);
    return spec != nullptr ? std::make_unique<GTableTranslator>(library, context, *spec) : nullptr;
  }
  // Reached only when no row has the name; a matching row returns inside the loop.
  return nullptr;
}
