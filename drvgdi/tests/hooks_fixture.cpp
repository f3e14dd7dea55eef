/*
 * Changes printer models for tests and drives the graphics library through its exported hooks. A
 * model is restored from a file into an object tree, handed to a callback that finds nodes by id
 * and alters them, and stored again under a new path from which a test can install its printer.
 * The fixture then loads the library, has the driver fill its hook table, and enables PDEVs and
 * surfaces through that table. The table lives from SetUp to TearDown, so hooks are callable just
 * between the two.
 */
#include "hooks_fixture.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#include "core/attrib.h"
#include "core/modelrec.h"
#include "core/objstream.h"
#include "core/state.h"
#include "core/valattr.h"
#include "core/vstream.h"
#include "runtime/drvctx.h"
#include "runtime/nodecfg.h"
#include "winplat/modules.h"
#include "winplat/registry.h"
#include "winplat/spooler.h"

namespace gditest {

namespace {

// A path that cannot be opened gives an empty vector, not an error of its own.
std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The printer settings of the model: the configuration of its printer node.
GObject* PrinterSettings(GObject& model) { return GetNodeConfiguration(model.FindById(attrid::kPrinterNode)); }

// Walks from the printer's settings through the job template to its printing document; a missing
// step gives null.
GObject* DocumentDefaults(GObject& model) {
  GObject* settings = PrinterSettings(model);
  GObject* jobTemplate = settings != nullptr ? settings->FindById(attrid::kJobSettingsTemplate) : nullptr;
  return jobTemplate != nullptr ? jobTemplate->FindById(attrid::kPrintingDocument) : nullptr;
}

// The assertion returns from this helper alone, so a caller runs on after a failure, with the
// failure recorded in the test.
void SetDocumentValue(GObject& model, int32_t id, int16_t value) {
  auto* setting = FindKind<GValueAttribute>(DocumentDefaults(model), id);
  ASSERT_NE(setting, nullptr) << id;
  setting->SetValue(value);
}

}  // namespace

void WriteChangedModel(const std::string& path, const std::function<void(GObject& model)>& change,
                       const std::string& source) {
  std::string error;
  GCountedPtr model = RestoreFromBytes(ReadBytes(source), kBinaryKind, &error);
  // Bytes that do not restore stop here, before the callback runs and before a file is created.
  ASSERT_TRUE(model) << error;
  // A failed assertion inside the callback leaves just the callback; the model is still stored,
  // and the test is marked as failed.
  change(*model);
  const std::vector<uint8_t> bytes = StoreToBytes(model.Get(), kBinaryKind);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(out.good());
}

void SetRenderMode(GObject& model, int16_t mode) { SetDocumentValue(model, attrid::kRenderMode, mode); }

void SetPrintColorAsGray(GObject& model, int16_t value) { SetDocumentValue(model, attrid::kPrintColorAsGray, value); }

// A setting of the printer's own default document state (not of the job template).
void SetDefaultStateValue(GObject& model, int32_t id, int16_t value) {
  auto* printer = dynamic_cast<MChainNodeSettings*>(model.FindById(attrid::kPrinterNode));
  ASSERT_NE(printer, nullptr);
  // The default state comes from the printer node itself, while SetDocumentValue goes through the
  // node's configuration; the two hold separate values.
  GObject* node = printer->GetDefaultState();
  GObject* document = node != nullptr ? node->FindById(attrid::kDocumentState) : nullptr;
  auto* setting = FindKind<GValueAttribute>(document, id);
  ASSERT_NE(setting, nullptr) << id;
  setting->SetValue(value);
}

void SetScalePercent(GObject& model, int16_t percent) { SetDefaultStateValue(model, attrid::kScale, percent); }

void SetBooklet(GObject& model, int16_t value) { SetDefaultStateValue(model, attrid::kBooklet, value); }

void MakeMonochromePrinter(GObject& model) {
  auto* colour = FindKind<GValueAttribute>(PrinterSettings(model), attrid::kColorCapability);
  ASSERT_NE(colour, nullptr);
  colour->SetValue(0);
}

void AllowEmfSpooling(GObject& model) {
  GObject* settings = PrinterSettings(model);
  GObject* capabilities = settings != nullptr ? settings->FindById(attrid::kCapabilityList) : nullptr;
  ASSERT_NE(capabilities, nullptr);
  // Adds a new record to the list, so the model needs no such record beforehand; AllowClipPaths,
  // in contrast, changes one that must exist.
  capabilities->AddChild(new GCapabilities(attrid::kCapabilityEmf, 8, 0));
}

void AllowClipPaths(GObject& model) {
  GObject* settings = PrinterSettings(model);
  GObject* capabilities = settings != nullptr ? settings->FindById(attrid::kCapabilityList) : nullptr;
  ASSERT_NE(capabilities, nullptr);
  auto* record = dynamic_cast<GCapabilities*>(capabilities->FindById(attrid::kCapabilityJobFlag2));
  ASSERT_NE(record, nullptr);
  record->Set(9);
}

// Empties the list but leaves its node in the tree, so a lookup of the media list still succeeds
// and finds no entries.
void RemoveMedia(GObject& model) {
  GObject* settings = PrinterSettings(model);
  GObject* media = settings != nullptr ? settings->FindById(attrid::kMediaList) : nullptr;
  ASSERT_NE(media, nullptr);
  media->RemoveAll();
}

// Forms need both halves: the setting with value 1 in the printer's default document state, and
// the feature record in the capability list of its settings. The first is already added if the
// second list turns out to be absent.
void AllowVariableDataForms(GObject& model, std::initializer_list<uint32_t> features) {
  auto* printer = dynamic_cast<MChainNodeSettings*>(model.FindById(attrid::kPrinterNode));
  ASSERT_NE(printer, nullptr);
  GObject* node = printer->GetDefaultState();
  GObject* document = node != nullptr ? node->FindById(attrid::kDocumentState) : nullptr;
  ASSERT_NE(document, nullptr);
  document->AddChild(new GValueAttribute(1, attrid::kVariableDataForms));
  GObject* settings = PrinterSettings(model);
  GObject* capabilities = settings != nullptr ? settings->FindById(attrid::kCapabilityList) : nullptr;
  ASSERT_NE(capabilities, nullptr);
  capabilities->AddChild(new GCapabilities(attrid::kCapabilityFormFeatures, 16, features));
}

void SetPagesPerSheet(GObject& model, int16_t pages) {
  GObject* settings = PrinterSettings(model);
  GObject* jobTemplate = settings != nullptr ? settings->FindById(attrid::kJobSettingsTemplate) : nullptr;
  GObject* layout = jobTemplate != nullptr ? jobTemplate->FindById(attrid::kPageLayout) : nullptr;
  auto* perSheet = FindKind<GValueAttribute>(layout, attrid::kPagesPerSheet);
  ASSERT_NE(perSheet, nullptr);
  perSheet->SetValue(pages);
}

// A failed assertion here skips the test body, but GoogleTest still calls TearDown, which is why
// that method checks its handles.
void HooksFixture::SetUp() {
  EngineFixture::SetUp();
  library_ = LoadLibraryW(std::filesystem::path(DRVGDI_LIBRARY).u16string().c_str());
  ASSERT_NE(library_, nullptr);
  auto enable = reinterpret_cast<PFN_DrvEnableDriver>(GetProcAddress(library_, "DrvEnableDriver"));
  ASSERT_NE(enable, nullptr);
  // Fills data_ with the count and address of the hook table that Hook searches.
  ASSERT_TRUE(enable(DDI_DRIVER_VERSION_NT5, sizeof data_, &data_));
}

// Undoes SetUp in reverse: the driver is disabled while its code is still loaded, and the platform
// of the base fixture goes last.
void HooksFixture::TearDown() {
  if (printer_ != nullptr) ClosePrinter(printer_);
  if (library_ != nullptr) {
    if (auto disable = reinterpret_cast<PFN_DrvDisableDriver>(GetProcAddress(library_, "DrvDisableDriver"))) disable();
    FreeLibrary(library_);
  }
  EngineFixture::TearDown();
}

// The library stays loaded; data_ is filled again, so later Hook calls use the table of the new
// enable.
void HooksFixture::RestartDriver() {
  reinterpret_cast<PFN_DrvDisableDriver>(GetProcAddress(library_, "DrvDisableDriver"))();
  auto enable = reinterpret_cast<PFN_DrvEnableDriver>(GetProcAddress(library_, "DrvEnableDriver"));
  ASSERT_TRUE(enable(DDI_DRIVER_VERSION_NT5, sizeof data_, &data_));
}

// Opens the printer on first use and hands out the same handle afterwards. TearDown closes it, so
// callers must not; a failed open leaves null and is tried again on the next call.
HANDLE HooksFixture::OpenPrinter() {
  if (printer_ == nullptr) {
    std::u16string name = kPrinter;
    if (!OpenPrinterW(name.data(), &printer_, nullptr)) printer_ = nullptr;
  }
  return printer_;
}

// The two sizes are what the driver is told, not what it gets: a test can announce shorter records
// while gdi_ and dev_ stay full-sized. A further call overwrites both records.
DHPDEV HooksFixture::EnablePdev(const DEVMODEW* devMode, ULONG capsSize, ULONG devInfoSize) {
  std::u16string port = kPort;
  std::u16string name = kPrinter;
  HSURF patterns[HS_DDI_MAX] = {};
  auto enablePdev = Hook<PFN_DrvEnablePDEV>(INDEX_DrvEnablePDEV);
  DHPDEV pdev = enablePdev(const_cast<DEVMODEW*>(devMode), port.data(), HS_DDI_MAX, patterns, capsSize,
                           reinterpret_cast<ULONG*>(&gdi_), devInfoSize, &dev_, nullptr, name.data(), OpenPrinter());
  // Completion follows success alone; the null stands for the engine's device handle, which the
  // test does not have.
  if (pdev != nullptr) Hook<PFN_DrvCompletePDEV>(INDEX_DrvCompletePDEV)(pdev, nullptr);
  return pdev;
}

SURFOBJ* HooksFixture::EnableSurface(DHPDEV pdev, HSURF* surface) {
  *surface = Hook<PFN_DrvEnableSurface>(INDEX_DrvEnableSurface)(pdev);
  // The lock is the caller's to release with EngUnlockSurface before the surface is disabled.
  SURFOBJ* so = *surface != nullptr ? EngLockSurface(*surface) : nullptr;
  // The engine ties the surface to its device; the test has no engine device, so it does that itself.
  if (so != nullptr) so->dhpdev = pdev;
  return so;
}

// Uses a handle of its own, because writing printer data needs more access than OpenPrinter's
// handle asks for with its null defaults.
bool HooksFixture::SetPrinterDword(const std::u16string& name, DWORD value) {
  std::u16string printer = kPrinter;
  PRINTER_DEFAULTSW defaults{};
  defaults.DesiredAccess = PRINTER_ALL_ACCESS;
  HANDLE handle = nullptr;
  if (!OpenPrinterW(printer.data(), &handle, &defaults)) return false;
  std::u16string value_name = name;
  const DWORD result =
      SetPrinterDataW(handle, value_name.data(), REG_DWORD, reinterpret_cast<LPBYTE>(&value), sizeof value);
  ClosePrinter(handle);
  return result == ERROR_SUCCESS;
}

void HooksFixture::DisablePdev(DHPDEV pdev) { Hook<PFN_DrvDisablePDEV>(INDEX_DrvDisablePDEV)(pdev); }

}  // namespace gditest
