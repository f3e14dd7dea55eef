/*
 * Builds DEVMODE files whose settings tree has been written to directly, past the checks of the
 * document sheet. One entry point makes its DEVMODE from options, the other reads one from a file;
 * both end in SaveWithChoices, which hands WriteChoices to ChangeDevMode as the edit to run on the
 * tree and writes the bytes it gets back. Printer setup and any two-sided merge have to come
 * before that edit, because WriteChoices reads the duplex, paper and media type already in the
 * tree to decide what to write.
 */
#include "jobsettings.h"

#include <fstream>
#include <vector>

#include "classes.h"
#include "devmodefile.h"
#include "dialogset.h"
#include "core/attrib.h"
#include "core/valattr.h"
#include "filebytes.h"
#include "hostsetup.h"
#include "printjob.h"
#include "prnsetup.h"
#include "uirun.h"

namespace drvhost {
namespace {

// Changes the attribute in place when the tree has one of this kind and id, and adds a child
// otherwise, so a later lookup finds one entry for the id. A null tree is skipped, which lets
// callers pass a FindById result unchecked.
void SetValue(GObject* tree, int32_t id, int16_t value) {
  if (tree == nullptr) return;
  if (auto* setting = FindKind<GValueAttribute>(tree, id)) {
    setting->SetValue(value);
  } else {
    tree->AddChild(new GValueAttribute(value, id));
  }
}

void SetText(GObject* tree, int32_t id, const std::string& text) {
  if (tree == nullptr) return;
  if (auto* setting = FindKind<GStringAttribute>(tree, id)) {
    setting->SetString(text);
  } else {
    tree->AddChild(new GStringAttribute(text, id));
  }
}

// The tray chosen by the printer.
constexpr int16_t kAutomaticTray = 19;

// Edits the tree only for choices that were made; whatever the options leave open keeps the value
// the DEVMODE came with.
void WriteChoices(GObject* settings, const Options& options) {
  GObject* printing = settings->FindById(attrid::kPrinting);
  GObject* document = settings->FindById(attrid::kPrintingDocument);
  // Where the model reverses two-sided jobs by how their sheets stack, the order setting of a two-sided
  // job (a booklet too) says whether the sheets stack in order (1, printed front to back).
  if (options.pageOrder || options.booklet != 0) {
    // A booklet without a page order counts as 0, front to back. On a model that reverses by
    // stacking, a two-sided job with order 0 stores 1 and with order 1 stores 0; a one-sided job
    // stores the order unchanged.
    const int16_t back = options.pageOrder.value_or(0);
    auto* duplex = FindKind<GValueAttribute>(printing, attrid::kDuplex);
    const bool twoSided = duplex != nullptr && duplex->GetValue() != 0;
    auto* byStacking = FindKind<GValueAttribute>(printing, attrid::kReverseByDuplex);
    if ((twoSided || options.booklet != 0) && byStacking != nullptr && byStacking->GetValue() != 0) {
      SetValue(printing, attrid::kPrintOrder, back == 1 ? 0 : 1);
    } else if (options.pageOrder) {
      // Reached with a booklet but no page order, this writes nothing and the order setting stays
      // as it was.
      SetValue(printing, attrid::kPrintOrder, back);
    }
  }
  if (GObject* layout = settings->FindById(attrid::kPageLayout)) {
    if (Chosen(options, "--nup-order", &Options::nupOrder)) SetValue(layout, attrid::kPageOrder, options.nupOrder);
    if (Chosen(options, "--borders", &Options::borders)) SetValue(layout, attrid::kPageBorders, options.borders ? 1 : 0);
  }
  // 100 stands for no choice here, so a scale already in the DEVMODE survives it.
  if (options.scale != 100) SetValue(printing, attrid::kScale, static_cast<int16_t>(options.scale));
  if (!options.fitTo.empty()) {
    SetValue(printing, attrid::kFitToSize, 1);
    SetValue(printing, attrid::kScaleToFit, 1);
    SetValue(printing, attrid::kFitTargetPaper, PaperCode(options.fitTo).value_or(1));
  }
  // Read ahead of the covers, which fall back to the document's media type when they name none; it
  // stays empty if the document holds no such setting.
  std::string documentType;
  if (auto* type = FindKind<GStringAttribute>(document, attrid::kMediaType)) documentType = type->GetString();
  if (const auto& cover = options.frontCover) {
    SetValue(printing, attrid::kFrontCoverChoice, 1);
    SetValue(printing, attrid::kFrontCoverSource, cover->tray);
    SetText(printing, attrid::kFrontCoverMediaType, cover->mediaType.empty() ? documentType : cover->mediaType);
  }
  if (options.booklet != 0) {
    SetValue(printing, attrid::kBooklet, options.booklet);
    // The booklet's own paper wins, then the paper already in the tree, and the paper of the
    // options only when the tree has none.
    int16_t paper = PaperCode(options.paper).value_or(1);
    if (!options.bookletPaper.empty()) {
      paper = PaperCode(options.bookletPaper).value_or(1);
    } else if (auto* chosen = FindKind<GValueAttribute>(printing, attrid::kPaper)) {
      paper = chosen->GetValue();
    }
    SetValue(printing, attrid::kBookletPaper, paper);
    if (options.bookletOrder) SetValue(printing, attrid::kBookletSheetOrder, *options.bookletOrder);
  }
  if (const auto& cover = options.backCover) {
    // 1 takes the first page's paper, so no tray or type is written with it; 2 goes with a tray
    // and type of its own.
    SetValue(printing, attrid::kBackCoverChoice, cover->firstPagePaper ? 1 : 2);
    if (!cover->firstPagePaper) {
      SetValue(printing, attrid::kBackCoverSource, cover->tray);
      SetText(printing, attrid::kBackCoverMediaType, cover->mediaType.empty() ? documentType : cover->mediaType);
    }
  }
  if (options.renderMode) SetValue(document, attrid::kRenderMode, *options.renderMode);
  if (options.rasterCompression) SetValue(document, attrid::kRasterCompression, *options.rasterCompression);
  // Either choice writes both settings: a type alone goes with the automatic tray, 19, and a tray
  // alone with an empty type.
  if (options.lastPageSource || !options.lastPageType.empty()) {
    SetValue(printing, attrid::kLastPageTray, options.lastPageSource.value_or(kAutomaticTray));
    SetText(printing, attrid::kLastPageMediaType, options.lastPageType);
  }
}

// The DEVMODE with the choices written into its settings, saved as `file`.
bool SaveWithChoices(const Options& options, const std::string& modelFile, const std::vector<uint8_t>& devMode,
                     const std::string& file, std::string* error) {
  const std::vector<uint8_t> model = ReadFileBytes(modelFile);
  std::vector<uint8_t> written;
  {
    HostClasses classes;
    // The media types in the model's spelling, as a print matches them.
    Options chosen = options;
    // The flag is not looked at afterwards: a refused type and any other failure both end in
    // false.
    bool refused = false;
    if (!FindMediaTypes(model, &chosen, error, &refused) ||
        !ChangeDevMode(kPrinterName, model, devMode, [&](GObject* settings) { WriteChoices(settings, chosen); },
                       &written, error))
      return false;
  }
  std::ofstream out(file, std::ios::binary);
  out.write(reinterpret_cast<const char*>(written.data()), static_cast<std::streamsize>(written.size()));
  // Closed before the stream is tested, since buffered bytes may fail to reach the disk only at
  // this flush.
  out.close();
  if (!out) *error = "cannot write the DEVMODE file " + file;
  return static_cast<bool>(out);
}

}  // namespace

bool WriteSettingsIntoDevMode(const Options& choices, const std::string& modelFile, const std::string& from,
                              const std::string& out, std::string* error) {
  // An empty result is taken as a failed read, so a file of zero bytes is refused too.
  const std::vector<uint8_t> devMode = ReadFileBytes(from);
  if (devMode.empty()) {
    *error = "cannot read the DEVMODE file " + from;
    return false;
  }
  HostClasses classes;
  return SetUpHostPrinter(choices, modelFile, DRVUI_LIBRARY, error) &&
         SaveWithChoices(choices, modelFile, devMode, out, error);
}

bool WithSettingsDevMode(const Options& options, const std::string& modelFile, const std::string& folder,
                         Options* printing, std::string* error) {
  // Counts the calls in this process, so several DEVMODEs made in one folder get names of their
  // own: settings-1.dm, settings-2.dm.
  static int made = 0;
  const std::string file = folder + "/settings-" + std::to_string(++made) + ".dm";
  // Two-sided printing is asked as an application asks it, which devmode may refuse for the paper (a type
  // the sheet prints one-sided): in the public fields of the DEVMODE made without it, which the library
  // then merges.
  Options oneSided = options;
  oneSided.duplex = Duplex::kNone;
  // The option is dropped from the used list as well as from its field, so that neither still asks
  // for two sides.
  std::erase(oneSided.used, std::string("--duplex"));
  std::vector<uint8_t> devMode;
  bool refused = false;
  if (!MakeDialogDevMode(oneSided, modelFile, DRVUI_LIBRARY, &devMode, error, &refused)) return false;
  if (options.duplex != Duplex::kNone) {
    ChangePublicFields(devMode, [&](DEVMODEW& pub) { SetDialogFields(pub, options); });
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // merge below opens it by name.
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(devMode.data()), static_cast<std::streamsize>(devMode.size()));
    // Carries only the printer, language, state and file, so the other choices come from the
    // DEVMODE and are not asked for a second time.
    Options merged;
    merged.printer = options.printer;
    merged.language = options.language;
    merged.state = options.state;
    merged.devmode = file;
    if (!MakeDialogDevMode(merged, modelFile, DRVUI_LIBRARY, &devMode, error, &refused, false)) return false;
  }
  // Replaces the intermediate file of the same name. It must follow the merge, as the page order
  // is decided by the duplex setting found in the tree.
  if (!SaveWithChoices(options, modelFile, devMode, file, error)) return false;
  // Everything not copied below goes back to its default, so choices now held in the DEVMODE are
  // not applied again. `printing` must be a different object from `options`, which is still read
  // after the reset; on failure it is left untouched.
  const Options defaults;
  *printing = defaults;
  printing->language = options.language;
  printing->printer = options.printer;
  printing->pages = options.pages;
  printing->faceUp = options.faceUp;
  printing->verbose = options.verbose;
  printing->watermark = options.watermark;
  printing->output = options.output;
  printing->state = options.state;
  printing->devmode = file;
  return true;
}

}  // namespace drvhost
