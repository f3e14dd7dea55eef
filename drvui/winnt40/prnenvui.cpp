/*
 * Connects one printer's handle, names and DEVMODE with the forms known to the spooler.
 * MapFormIndex goes from a paper code to a form number, and AddMediaForms creates forms for sizes
 * that lack one. Both take resolution and orientation from the DEVMODE getters at the end and give
 * up when a resolution is not positive. The paper list in papers_ is a cache, dropped by
 * Deactivate and by a Reattach to another printer name.
 */
#include "prnenvui.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/assoc.h"
#include "core/attrids.h"
#include "core/custsize.h"
#include "core/strconv.h"
#include "core/valattr.h"
#include "jobacct.h"
#include "resstr.h"
#include "sheethost.h"
#include "runtime/media.h"
#include "runtime/osfactry.h"
#include "winplat/modules.h"
#include "winplat/spooler.h"
#include "winplat/user.h"

GPrinterEnvironmentUI::GPrinterEnvironmentUI(HANDLE printer, std::u16string printerName, std::u16string driverName,
                                             std::u16string portName)
    : printer_(printer) {
  // A printer's model is the name of its driver: a driver named for a variant of the model (its entry's
  // name and the language) sets the printer up with that variant's installed options.
  SetModelName(driverName);
  SetNames(std::move(printerName), std::move(driverName), std::move(portName));
}

GPrinterEnvironmentUI::GPrinterEnvironmentUI(const GPrinterIdentity& identity)
    : GPrinterEnvironmentUI(identity.GetPrinterHandle(), identity.GetPrinterName(), identity.GetDriverName(),
                            identity.GetPortName()) {}

// The pages are removed from the host while both host and session still exist, and the session
// goes before the host. Only the write handle is closed; printer_ came from the caller and is left
// open.
GPrinterEnvironmentUI::~GPrinterEnvironmentUI() {
  WaitForNotice();
  if (host_ != nullptr && session_ != nullptr) host_->RemovePages(session_.get());
  session_.reset();
  host_.reset();
  if (writeHandle_ != nullptr) ::ClosePrinter(writeHandle_);
}

// While the write handle is in use it replaces the caller's handle here, yet GetIdentity and
// GetPrinterNameAndHandle still give out printer_.
HANDLE GPrinterEnvironmentUI::GetPrinterHandle() { return useWriteHandle_ ? writeHandle_ : printer_; }

// ---- driver context -----------------------------------------------------------------------------------

void GPrinterEnvironmentUI::InitAppFlags() {
  char16_t path[261] = {};
  const DWORD length = GetModuleFileNameW(nullptr, path, 260);
  const std::u16string program(path, length < 260 ? length : 260);
  // The flags depend on the running program, so they are worked out again only when its path
  // differs from the one last seen.
  if (program == processPath_) return;
  processPath_ = program;
  GPrinterEnvironment::InitAppFlags();
}

void GPrinterEnvironmentUI::Reattach(const GPrinterIdentity& identity) {
  // The old name is copied first, because the base class's Reattach takes over the new identity.
  const std::u16string before = GetPrinterName();
  GDriverContext::Reattach(identity);
  printer_ = identity.GetPrinterHandle();
  // The same printer with a new handle keeps its paper list; only another name makes the list
  // stale.
  if (identity.GetPrinterName() != before) {
    papers_.clear();
    papersBuilt_ = false;
  }
}

void GPrinterEnvironmentUI::Deactivate() {
  papers_.clear();
  papersBuilt_ = false;
}

std::unique_ptr<GPrinterIdentity> GPrinterEnvironmentUI::GetIdentity() {
  return std::make_unique<GPrinterIdentity>(printer_, GetPrinterName(), GetDriverName(), GetPortName(), 0);
}

// ---- own operations ---------------------------------------------------------------------------------

void GPrinterEnvironmentUI::GetPrinterNameAndHandle(std::u16string* name, HANDLE* handle, int* flag) {
  if (name != nullptr) *name = GetPrinterName();
  if (handle != nullptr) *handle = printer_;
  if (flag != nullptr) *flag = 0;
}

std::string GPrinterEnvironmentUI::GetHelpFilePath() {
  auto* setting = FindKind<GStringAttribute>(GetPrinterSettings(), attrid::kHelpFile);
  const std::string file = setting != nullptr ? setting->GetString() : std::string();
  GOSFactory* os = GetOSFactory();
  char16_t path[261] = {};
  const DWORD length = os != nullptr && os->GetModuleHandle() != nullptr
                           ? GetModuleFileNameW(os->GetModuleHandle(), path, 260)
                           : 0;
  // A path that fills the buffer may be cut short, so it is treated as unknown and the bare file
  // name is answered.
  const std::u16string module(path, length < 260 ? length : 0);
  const size_t cut = module.rfind(u'\\');
  if (cut == std::u16string::npos) return file;
  return WideToNarrow(module.substr(0, cut + 1)) + file;
}

namespace {

// Thousandths of a millimetre of a size in dots.
int32_t Micrometres(int32_t dots, int16_t resolution) { return MulDiv(dots, 25400, resolution); }

// The tolerance is 100 thousandths, a tenth of a millimetre, each way and inclusive.
bool Near(int32_t a, int32_t b) { return a - b <= 100 && b - a <= 100; }

}  // namespace

// Finds the form for a paper code in steps: codes from 0x4000 up are computed, then the base
// class's mapping is asked, and last the spooler's forms are compared with the model's size.
// Answers 0 when nothing fits.
int32_t GPrinterEnvironmentUI::MapFormIndex(int16_t paperCode) {
  // Taken as unsigned so that codes from 0x8000 up, negative as int16_t, still count as above
  // 0x4000.
  const auto code = static_cast<uint16_t>(paperCode);
  if (code == 0x4000) return prnenv::kCustomPaperCode;
  // The codes after 0x4000 number the forms from 2 on: 0x4001 gives 2 and 0x4005 gives 6.
  if (code > 0x4000) return code - 0x3FFF;
  int16_t mapped = 0;
  if (GDriverContext::MapFormToPaper(paperCode, &mapped) != 0 && mapped > 0) return mapped;
  GMediaPool* pool = GetMediaSizes();
  const int16_t xRes = DevModeXResolution();
  const int16_t yRes = DevModeYResolution();
  if (pool == nullptr || xRes <= 0 || yRes <= 0) return 0;
  const int16_t orientation = DevModeOrientation() == 0 ? 0 : 90;
  GMedia* media = pool->FindMediaById(paperCode, orientation, static_cast<uint16_t>(xRes), static_cast<uint16_t>(yRes));
  if (media == nullptr) return 0;
  // A size rotated by 90 or 270 degrees has its sides exchanged back before comparison. A width of
  // 5100 dots at 600 dots per inch becomes 215900 thousandths of a millimetre.
  const bool turned = media->GetRotation() == 90 || media->GetRotation() == 270;
  const int32_t width = Micrometres(turned ? media->GetSize().height : media->GetSize().width, xRes);
  const int32_t height = Micrometres(turned ? media->GetSize().width : media->GetSize().height, yRes);
  std::u16string mediaName;
  if (GResourceMappingList* mappings = GetPaperMappings()) {
    if (GResourceMapping* mapping = mappings->FindByKeyId(paperCode)) {
      GResourceModule library(GetResourcePath());
      mediaName = library.LoadString(static_cast<uint32_t>(mapping->GetResourceId()));
    }
  }
  const std::vector<GSpoolerForm> forms = GetFormList();
  for (size_t i = 0; i < forms.size(); ++i) {
    const GSpoolerForm& form = forms[i];
    if (form.IsBuiltIn()) continue;
    // Either both sides agree within the tolerance or the form bears the media's name exactly. The
    // answer is the place in the whole list counted from 1, so built-in forms are skipped but
    // still counted.
    if ((Near(form.width, width) && Near(form.height, height)) || (!mediaName.empty() && form.name == mediaName))
      return static_cast<int32_t>(i + 1);
  }
  return 0;
}

// Adds forms in two passes, first for the model's own sizes and then for the custom sizes of the
// settings template. Answers 1 when at least one form came into being or changed its size, and 0
// when nothing changed or the printer cannot be asked.
int GPrinterEnvironmentUI::AddMediaForms() {
  HANDLE printer = GetPrinterHandle();
  const int16_t xRes = DevModeXResolution();
  const int16_t yRes = DevModeYResolution();
  if (printer == nullptr || xRes <= 0 || yRes <= 0) return 0;
  struct Walk {
    GPrinterEnvironmentUI* self;
    HANDLE printer;
    GResourceModule* library;
    int changed;
  };
  GResourceModule library(GetResourcePath());
  Walk walk{this, printer, &library, 0};
  const int16_t orientation = DevModeOrientation() == 0 ? 0 : 90;
  int32_t counter = 0;
  // Each model size without a standard paper code (no paper mapping) becomes a form of its name.
  EnumMediaSizes(
      [](GMedia* media, GResourceMapping* mapping, int32_t*, void* key, int* found) {
        // The callback captures nothing, so all it needs reaches it through the Walk record passed
        // as the key.
        auto* w = static_cast<Walk*>(key);
        if (found != nullptr) *found = 1;
        if (media == nullptr || mapping != nullptr) return 1;
        // The name comes from the resource library when the media has a code, else or when that
        // text is empty from the media itself. A size without a name is passed over, because a
        // form is found by its name.
        std::u16string name = media->GetCode() != 0 ? w->library->LoadString(media->GetCode()) : std::u16string();
        if (name.empty()) name = NarrowToWide(media->GetName());
        if (name.empty()) return 1;
        // The form is read before and after the update, as a successful update may have left it as
        // it was. Only a new form or another width or height counts as a change.
        const auto before = w->self->GetSpoolerForm(name);
        if (w->self->UpdateSpoolerForm(w->printer, *media, name, 1) != 0) {
          const auto after = w->self->GetSpoolerForm(name);
          if (!before || !after || before->width != after->width || before->height != after->height) w->changed = 1;
        }
        return 1;
      },
      &walk, orientation, xRes, yRes, 0, 1, &counter);
  // Each custom size of the settings template that no form of the user's or the printer's has (within a
  // tenth of a millimetre each way) gets a form of its name. A form that already had the size (a built-in
  // one of that name) is no change.
  GObject* settings = GetPrinterSettings();
  GObject* jobTemplate = settings != nullptr ? settings->FindById(attrid::kJobSettingsTemplate) : nullptr;
  GObject* sizes = jobTemplate != nullptr ? jobTemplate->FindById(attrid::kCustomSizes) : nullptr;
  if (sizes == nullptr) return walk.changed;
  const std::vector<GSpoolerForm> forms = GetFormList();
  std::unique_ptr<GIterator> it = sizes->CreateIterator();
  while (it->Next()) {
    auto* size = dynamic_cast<GCustomMediaSize*>(it->Current());
    if (size == nullptr) continue;
    const bool held = std::any_of(forms.begin(), forms.end(), [&](const GSpoolerForm& form) {
      return !form.IsBuiltIn() && SizeWithinTolerance(form, *size, 100, 100) != 0;
    });
    if (held) continue;
    const std::optional<GSpoolerForm> before = GetSpoolerForm(NarrowToWide(size->GetName()));
    const bool hadSize = before.has_value() && SizeWithinTolerance(*before, *size, 100, 100) != 0;
    // FormMatchesMedia stands first in the condition so that it runs even when the form already
    // had the size; hadSize only decides whether the result counts as a change.
    if (FormMatchesMedia(printer, *size, 2) == 1 && !hadSize) walk.changed = 1;
  }
  return walk.changed;
}

// ---- DEVMODE facts ------------------------------------------------------------------------------------

int16_t GPrinterEnvironmentUI::DevModeOrientation() {
  GDevModeNT* dm = GetDevModeObject();
  return dm != nullptr && dm->GetDevMode().pub.dmOrientation == DMORIENT_LANDSCAPE ? 90 : 0;
}

// Without a DEVMODE this is 0, which the form methods check before they divide by it.
int16_t GPrinterEnvironmentUI::DevModeXResolution() {
  GDevModeNT* dm = GetDevModeObject();
  return dm != nullptr ? dm->GetXResolution() : 0;
}

int16_t GPrinterEnvironmentUI::DevModeYResolution() {
  GDevModeNT* dm = GetDevModeObject();
  return dm != nullptr ? dm->GetYResolution() : 0;
}
