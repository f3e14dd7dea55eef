/*
 * Moves a printer's settings into and out of a configuration tree that a separately loaded library
 * reads and writes. An import settles the printer's name, rejects a stale printer, opens the tree
 * and hands each listed feature to the translator made for its name; it then stores what was not
 * taken with the printer's data. An export first records what the translators would write and then
 * replays it for the features the tree lists. Imports share one change list, which the destructor
 * saves when a printing import changed something. StartConfig and EndConfig, like StartExport and
 * EndExport, frame the work on the tree.
 */
#include "cfgxchg.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "cfgtrans.h"
#include "cfgtrqual.h"
#include "core/attrib.h"
#include "core/attrids.h"
#include "core/osversion.h"
#include "core/strconv.h"
#include "core/valattr.h"
#include "runtime/drvctx.h"
#include "runtime/osfactry.h"
#include "winplat/errors.h"
#include "winplat/user.h"

namespace {

// Printer data value that receives the date of an import or the text "ERROR".
constexpr char16_t kLastUpdate[] = u"RVXLastUpdate";
// Looked up among the machine's keys; the connections key below belongs to the user.
constexpr char16_t kPrintersKey[] = u"System\\CurrentControlSet\\Control\\Print\\Printers";
constexpr char16_t kConnectionsKey[] = u"Printers\\Connections";
constexpr char16_t kMediaTypePath[] = u"printing/MediaType";
// The OS platform category whose connections take no printing import of mode 2.
constexpr int32_t kNoConnectionImportCategory = 4;

// Media keys of the settings and the tree's names for them; the empty key is automatic selection.
constexpr GMediaExchangeRow kMediaRows[] = {
    {"", u"AUTO"},
    {"Plain", u"PLAIN"},
    {"Letterhead", u"LETTERHEAD"},
    {"ThickPlain", u"THICK_PLAIN"},
    {"CoatedPaper", u"COATED_PAPER"},
    {"HeavyCoated", u"HEAVY_COATED_PAPER"},
    {"MatteCoated", u"MATTE_COATED_PAPER"},
    {"PhotoCoated", u"PHOTO_QUALITY_COATED_PAPER"},
    {"MattePhoto", u"MATTE_PHOTO_PAPER"},
    {"SemiGlossPhoto", u"SEMI_GLOSS_PHOTO_PAPER"},
    {"GlossyPhoto1", u"GLOSSY_PHOTO_PAPER_1"},
    {"GlossyPhoto2", u"GLOSSY_PHOTO_PAPER_2"},
    {"ThickPhoto", u"THICK_PHOTO_PAPER"},
    {"GlossyPhoto3", u"GLOSSY_PHOTO_PAPER_3"},
    {"GlossyPhoto4", u"GLOSSY_PHOTO_PAPER_4"},
    {"InkjetFilm", u"INKJET_TRANSPARENCY_FILM"},
    {"MatteLabels", u"MATTE_LABELS"},
    {"GlossyLabels", u"GLOSSY_LABELS"},
    {"GlossyBrochure", u"GLOSSY_BROCHURE_PAPER"},
    {"MatteBrochure", u"MATTE_BROCHURE_PAPER"},
    {"Transparency", u"OTHER_TRANSPARENCY_FILMS"},
    {"InkjetPaper", u"OTHER_INKJET_PAPERS"},
    {"PhotoPaper", u"OTHER_PHOTO_PAPER"},
    {"BrochPaper", u"OTHER_BROCHURE_PAPERS"},
};
// A row added to or removed from the table has to be matched by this count.
static_assert(std::size(kMediaRows) == 24);

// The media settings that follow the first sheet's media type when the tree sets it.
constexpr int32_t kFollowingMediaTypes[] = {attrid::kOtherMediaType, attrid::kBackCoverMediaType,
                                            attrid::kLastPageMediaType, attrid::kFrontCoverMediaType};

// The root is tested before the search, so callers may pass the very object they look for, or
// null.
GObject* FindIn(GObject* tree, int32_t id) {
  if (tree == nullptr) return nullptr;
  return tree->GetId() == id ? tree : tree->FindById(id);
}

}  // namespace

std::u16string LastUpdateDateText() {
  GOSFactory* os = GetOSFactory();
  GDateTime local;
  GDateTime universal;
  int16_t bias = 0;
  // Only the local time is used; the other two arguments are there for the call. Without a factory
  // or a time the text is empty.
  if (os == nullptr || os->GetDateTime(local, universal, bias) == 0) return {};
  char text[32];
  // 5 March 2024 becomes "03/ 05/ 2024": month first, with a blank after each slash.
  std::snprintf(text, sizeof text, "%2.2d%s%2.2d%s%4.4d", local.month, "/ ", local.day, "/ ", local.year);
  return NarrowToWide(text);
}

std::span<const GMediaExchangeRow> MediaExchangeRows() { return kMediaRows; }

GConfigExchange::GConfigExchange(GObject* settings, GDriverContext* context, const std::u16string& libraryPath)
    : settings_(settings), context_(context), changes_(std::make_unique<GAttributeComposite>(attrid::kExchangeChanges)) {
  GOSFactory* os = GetOSFactory();
  std::u16string path = libraryPath;
  // Only an empty path falls back to the library in the driver directory; a path given by the
  // caller is used as it is.
  if (path.empty() && os != nullptr) path = os->GetDriverDirectory() + u"\\" + cfgxchg::kLibraryName;
  // The library registers itself; the path is quoted, so that a folder with blanks stays one argument.
  const std::string command = "regsvr32 /s \"" + WideToNarrow(path) + "\"";
  WinExec(command.c_str(), SW_SHOW);
  library_ = std::make_unique<GConfigExchangeLibrary>(path);
  if (library_->IsAvailable()) AttachCallback();
}

GConfigExchange::~GConfigExchange() {
  // Runs while the change list still exists, as members are destroyed after this body. The context
  // is used once more here, so it must outlive the exchange. Physical changes alone do not cause a
  // save.
  if (printingChanged_) SaveAdminQuickset(changes_.get());
}

void GConfigExchange::AttachCallback() {
  // The help is an export of the user-interface library itself.
  GOSFactory* os = GetOSFactory();
  callbackModule_ = os != nullptr ? os->GetModuleHandle() : nullptr;
  // Looked up by its exported name; if the module or the export is missing, a null callback is
  // handed on.
  void* callback = callbackModule_ != nullptr ? reinterpret_cast<void*>(GetProcAddress(callbackModule_, "RVXHELPER"))
                                              : nullptr;
  library_->AttachCallback(callback, this);
}

int GConfigExchange::ImportSubtree(const char16_t* subtree, bool model) {
  GConfigListBuffer list;
  // The answer -1 means the subtree could not be listed, which callers keep apart from 0, a
  // subtree in which nothing was taken.
  if (library_->EnumFeatures(subtree, list.Data()) != 1) return -1;
  int changed = 0;
  const std::u16string prefix = std::u16string(subtree) + u"/";
  bool bundles = false;  // the bundle translator took the model's bundle
  // Runs before the listed features and counts as one change. The loop below meets the bundle
  // feature again and uses `bundles` to tell whether it was taken.
  if (model && GBundlesTranslator(library_.get(), context_).ConfigToSettings(settings_, changes_.get()) != 0) {
    ++changed;
    bundles = true;
  }
  GConfigValueBuffer token;
  while (library_->EnumListToken(token.Data(), list.Data()) != 0) {
    const std::u16string feature = token.Text();
    std::unique_ptr<GConfigTranslator> translator = CreateConfigTranslator(feature, settings_, library_.get(), context_);
    // The name has been copied to `feature`, so the buffer can be cleared here for the next token,
    // ahead of both ways through the loop.
    token.Reset();
    if (translator == nullptr) {
      TakeValueNotes();
      // The model's bundle has a translator of its own, run first.
      if (!(model && feature == cfgxchg::kBundlesFeature)) {
        notTaken_.push_back({prefix + feature, cfgxchg::kNoTranslator});
      } else if (!bundles) {
        notTaken_.push_back({prefix + feature, cfgxchg::kValueNotTaken});
      }
      continue;
    }
    if (translator->ConfigToSettings(settings_, changes_.get()) != 0) {
      ++changed;
      // Such a feature counts as changed and is still listed, with a reason of its own.
      if (translator->TookStandIn()) notTaken_.push_back({prefix + feature, cfgxchg::kStandInTaken});
    } else {
      notTaken_.push_back({prefix + feature, cfgxchg::kValueNotTaken});
    }
    // Comes after the feature's own entry, so that a note with the same path is recognised as
    // already told and not listed twice.
    TakeValueNotes();
  }
  return changed;
}

void GConfigExchange::TakeValueNotes() {
  // A line below the feature (or another feature the translator reads) whose value it did not take.
  for (std::u16string& path : library_->TakeNotTakenNotes()) {
    // Decided before the push below moves the path away.
    const bool told = std::any_of(notTaken_.begin(), notTaken_.end(), [&](const auto& entry) { return entry.first == path; });
    if (!told) notTaken_.push_back({std::move(path), cfgxchg::kValueNotTaken});
  }
}

std::u16string GConfigExchange::NotTakenText() const {
  std::u16string text;
  // One line for each entry, path and reason joined by "="; the text is empty when everything was
  // taken.
  for (const auto& [path, why] : notTaken_) text += path + u"=" + why + u"\n";
  return text;
}

std::u16string GConfigExchange::ReadText() const {
  std::u16string text;
  for (const std::u16string& path : library_->ReadPaths()) text += path + u"\n";
  return text;
}

int GConfigExchange::ImportPhysical() {
  if (!library_->IsAvailable()) return 0;
  const int changed = ImportSubtree(u"physical", true);
  // Only a subtree that cannot be listed fails; an import that changes nothing still answers 1.
  if (changed < 0) return 0;
  if (changed > 0) physicalChanged_ = true;
  // Tests the member and not the count: once an import has changed something, a later one without
  // changes repeats these steps too.
  if (physicalChanged_) {
    if (context_ != nullptr) context_->ApplyExtensionMaps(FindIn(settings_, attrid::kPhysicalSettings));
    if (GOSFactory* os = GetOSFactory(); os != nullptr && context_ != nullptr)
      os->SetPrinterDataString(context_, u"LastUpdateType", u"Admin");
  }
  return 1;
}

int GConfigExchange::ImportPrinting() {
  if (!library_->IsAvailable()) return 0;
  const int changed = ImportSubtree(u"printing");
  if (changed < 0) return 0;
  if (changed > 0) printingChanged_ = true;
  // Runs after the whole subtree, so it works on the final settings and not on a state between two
  // features.
  if (printingChanged_) FixUpPrintQuality();
  return 1;
}

// The leading :: selects the free function; without it the name would find this method, which
// takes no arguments.
void GConfigExchange::FixUpPrintQuality() { ::FixUpPrintQuality(settings_, changes_.get()); }

void GConfigExchange::StoreCustomQuality() { ::StoreCustomQuality(settings_, changes_.get()); }

void GConfigExchange::RecordExports() {
  exports_.clear();
  // While the library records, the record is taken after every translator, which keeps the values
  // of one feature apart from those of the next.
  library_->BeginRecording();
  GBundlesTranslator(library_.get(), context_).SettingsToConfig(settings_);
  // Kept outside the map because the bundle is handed over with the physical subtree and not under
  // a listed feature name.
  bundleExports_ = library_->TakeRecord();
  for (const char16_t* name : TranslatorFeatureNames()) {
    // A name that occurs twice is exported once, by its first occurrence.
    if (exports_.count(name) != 0) continue;
    std::unique_ptr<GConfigTranslator> translator = CreateConfigTranslator(name, settings_, library_.get(), context_);
    if (translator == nullptr) continue;
    translator->SettingsToConfig(settings_);
    exports_[name] = library_->TakeRecord();
  }
  library_->EndRecording();
}

void GConfigExchange::HandOver(const std::vector<std::pair<std::u16string, std::u16string>>& values) {
  for (const auto& [path, token] : values) library_->SetExport(path.c_str(), token.c_str());
}

int GConfigExchange::ExportTree(const std::u16string& path) {
  if (!library_->IsAvailable()) return 0;
  GConfigListBuffer list;
  if (library_->EnumFeatures(path.c_str(), list.Data()) != 1) return 0;
  // Goes out before the features of the physical subtree and is left out for the printing subtree.
  if (path == u"factory/physical") HandOver(bundleExports_);
  GConfigValueBuffer token;
  while (library_->EnumListToken(token.Data(), list.Data()) != 0) {
    // The tree decides what is written: recorded features it does not list are passed over, and
    // listed ones without a record are skipped.
    if (const auto found = exports_.find(token.Text()); found != exports_.end()) HandOver(found->second);
    token.Reset();
  }
  return 1;
}

int GConfigExchange::ExportFactoryDefaults(const std::u16string& printerName) {
  SetPrinterName(printerName);
  exportError_ = ERROR_SUCCESS;
  // A library that is there but cannot open the tree, or write it back, fails the export: its last error
  // says why. One that answers 0 without an error has no tree to export to.
  const auto failed = [this] {
    if (library_->IsAvailable()) exportError_ = GetLastError();
    return 0;
  };
  // Recorded before the tree is opened; ExportTree later only replays these values.
  if (library_->IsAvailable()) RecordExports();
  // Clears the error of some earlier call, which would otherwise be reported as the reason when
  // StartExport answers 0. The same holds before EndExport.
  SetLastError(ERROR_SUCCESS);
  if (library_->StartExport(printerName_.c_str()) == 0) return failed();
  int result = ExportTree(u"factory/physical");
  // The printing subtree is tried only after the physical one succeeded.
  if (result == 1) result = ExportTree(u"factory/printing");
  SetLastError(ERROR_SUCCESS);
  // Reached even when a subtree failed, so that an opened export is ended; the result of the
  // subtrees is returned only if this succeeds.
  if (library_->EndExport() == 0) return failed();
  return result;
}

void GConfigExchange::StampLastUpdate(int result) {
  if (result == 0) return;
  GOSFactory* os = GetOSFactory();
  if (os == nullptr || context_ == nullptr) return;
  // An import that succeeded without changing a value is stamped "ERROR", not with the date.
  os->SetPrinterDataString(context_, kLastUpdate, printingChanged_ || physicalChanged_ ? LastUpdateDateText() : u"ERROR");
}

void GConfigExchange::SetPrinterName(const std::u16string& name) {
  // The part from the last comma on is dropped. "\\srv\Laser,X" gives the full name "\\srv\Laser",
  // the plain name "Laser" and the comma name ",,srv,Laser", which becomes the printer name. For
  // "Laser" the forms are the same.
  const size_t comma = name.rfind(u',');
  fullName_ = comma == std::u16string::npos ? name : name.substr(0, comma);
  const size_t slash = fullName_.rfind(u'\\');
  plainName_ = slash == std::u16string::npos ? fullName_ : fullName_.substr(slash + 1);
  commaName_ = fullName_;
  for (char16_t& c : commaName_)
    if (c == u'\\') c = u',';
  printerName_ = slash == std::u16string::npos ? fullName_ : commaName_;
}

bool GConfigExchange::IsStale() {
  GOSFactory* os = GetOSFactory();
  // True keeps the import from running, so whatever cannot be checked counts as stale.
  if (os == nullptr) return true;
  const auto staleAt = [&](const std::u16string& key, bool machine) {
    const std::u16string data = key + u"\\PrinterDriverData";
    // A missing value reads as "FALSE"; only the exact text "TRUE" marks the printer as stale.
    return (machine ? os->GetMachineString(data, u"Stale", u"FALSE") : os->GetUserString(data, u"Stale", u"FALSE")) ==
           u"TRUE";
  };
  if (mode_ == 0 || mode_ == 1) {
    // The plain name is tried before the comma name, and the first key that exists decides. The
    // comma form is needed because a registry key name cannot contain a backslash.
    const std::u16string plainKey = std::u16string(kPrintersKey) + u"\\" + plainName_;
    if (os->MachineKeyExists(plainKey) != 0) {
      // Besides answering, this method settles the name: the import opens the tree with the name
      // chosen here.
      printerName_ = plainName_;
      return staleAt(plainKey, true);
    }
    const std::u16string commaKey = std::u16string(kPrintersKey) + u"\\" + commaName_;
    if (os->MachineKeyExists(commaKey) != 0) {
      printerName_ = fullName_;
      return staleAt(commaKey, true);
    }
    return true;
  }
  if (mode_ == 2) {
    const std::u16string key = std::u16string(kConnectionsKey) + u"\\" + commaName_;
    // A connection the user does not have counts as stale.
    if (os->UserKeyExists(key) == 0) return true;
    printerName_ = fullName_;
    return staleAt(key, false);
  }
  // Other modes are not checked and keep the name that SetPrinterName chose.
  return false;
}

bool GConfigExchange::SkipPhysicalImport() {
  GObject* printer = context_ != nullptr ? context_->GetPrinterSettings() : nullptr;
  GObject* installed = FindIn(printer, attrid::kInstalledOptions);
  auto* status = installed != nullptr ? FindKind<GValueAttribute>(installed, attrid::kAgentStatus) : nullptr;
  // If any link of this chain is missing the answer is false, and the physical features are
  // imported.
  return status != nullptr && status->GetValue() == 2;
}

int GConfigExchange::SaveAdminQuickset(GAttributeComposite* changes) {
  // No change list means nothing to save and counts as success; a missing factory or context does
  // not.
  if (changes == nullptr) return 1;
  GOSFactory* os = GetOSFactory();
  if (os == nullptr || context_ == nullptr) return 0;
  return os->SaveObject(context_, u"RVXQuickset", changes);
}

int GConfigExchangeUI::Import(const std::u16string& printerName, int mode) {
  // Set before the check below, because IsStale picks its registry key by the mode.
  mode_ = mode;
  GOSFactory* os = GetOSFactory();
  // The comma operator sets the names just before IsStale reads them, and neither happens when the
  // library is missing.
  if (!library_->IsAvailable() || (SetPrinterName(printerName), IsStale())) {
    if (os != nullptr && context_ != nullptr) os->SetPrinterDataString(context_, kLastUpdate, u"ERROR");
    return 0;
  }
  // Nothing was opened, so this return skips EndConfig and leaves the stored lists of the last
  // import as they were.
  if (library_->StartConfig(printerName_.c_str(), mode) == 0) return 0;
  notTaken_.clear();
  int result = 0;
  if (mode == 0) {
    if (SkipPhysicalImport()) {
      // The agent's answers are the installed options: the tree's physical features are not read.
      GConfigListBuffer list;
      GConfigValueBuffer token;
      if (library_->EnumFeatures(u"physical", list.Data()) == 1) {
        while (library_->EnumListToken(token.Data(), list.Data()) != 0) {
          notTaken_.push_back({u"physical/" + token.Text(), cfgxchg::kAgentAnswered});
          token.Reset();
        }
      }
      // The answer is not looked at: with the physical part skipped, the import counts as
      // successful either way.
      ImportPrinting();
      result = 1;
    } else if (ImportPhysical() != 0) {
      result = ImportPrinting() != 0 ? 1 : 0;
    }
  } else if (mode == 2) {
    if (os != nullptr && os->GetOSVersion().GetPlatformCategory() != kNoConnectionImportCategory)
      result = ImportPrinting() != 0 ? 1 : 0;
  }
  // In mode 1 neither branch runs, so the result is 0 and no date is stamped, though the lists
  // below are still stored.
  StampLastUpdate(result);
  // The features the import did not take, for whoever installs from the tree to tell (empty: all taken).
  if (os != nullptr && context_ != nullptr) {
    os->SetPrinterDataString(context_, cfgxchg::kNotTakenValue, NotTakenText());
    // And the features its translators read: a line of the tree that none read was not taken either.
    os->SetPrinterDataString(context_, cfgxchg::kReadValue, ReadText());
    // And the tree's lines as the library read them, for the lines not taken to be named by number.
    const std::optional<std::string> lines = library_->EnumLines();
    // "(none)" tells a library that returned no lines from one that returned an empty text.
    std::u16string linesText = lines ? std::u16string() : std::u16string(u"(none)");
    // Widens byte by byte without a code page. The unsigned type matters: byte 0xE9 becomes
    // 0x00E9, where a signed char would give 0xFFE9.
    if (lines) for (const unsigned char c : *lines) linesText.push_back(c);
    os->SetPrinterDataString(context_, cfgxchg::kLinesValue, linesText);
  }
  // Comes last, after the tree's lines have been read.
  library_->EndConfig();
  return result;
}

int16_t ConfigExchangeHelper(GConfigCallbackRequest* request) {
  if (request == nullptr || request->exchange == nullptr) return 0;
  // Other codes are answered with 0, which leaves them unhandled here.
  if (request->code != attrid::kMediaType) return 0;
  GConfigExchange& exchange = *request->exchange;
  auto* media = FindKind<GStringAttribute>(exchange.Settings(), attrid::kMediaType);
  if (media == nullptr) return 0;
  GConfigExchangeLibrary& library = exchange.Library();
  // Direction 0 brings the tree's value into the settings; any other direction exports.
  if (request->direction == 0) {
    GConfigValueBuffer value;
    if (library.SetContext(kMediaTypePath) == 0) return 0;
    library.Get(nullptr, value.Data());
    for (const GMediaExchangeRow& row : kMediaRows) {
      if (!value.Equals(row.token)) continue;
      GAttributeComposite* changes = exchange.Changes();
      // "THICK_PLAIN" finds the key "ThickPlain", which is set here and then in the following
      // media settings as well.
      media->SetString(row.key);
      // A copy goes into the change list, because the object itself remains part of the settings.
      if (changes != nullptr) changes->AddChild(media->DeepCopy());
      for (int32_t id : kFollowingMediaTypes) {
        auto* other = FindKind<GStringAttribute>(exchange.Settings(), id);
        // A model without one of these settings is no failure; the others still follow.
        if (other == nullptr) continue;
        other->SetString(row.key);
        if (changes != nullptr) changes->AddChild(other->DeepCopy());
      }
      return 1;
    }
    // A token without a row leaves the media settings untouched.
    return 0;
  }
  for (const GMediaExchangeRow& row : kMediaRows) {
    // Only the first sheet's media type is exported; the settings that follow it on import are not
    // consulted.
    if (media->GetString() == row.key) return library.SetExport(kMediaTypePath, row.token) != 0 ? 1 : 0;
  }
  return 0;
}
