/*
 * Carries one print job for the host: the spooler's printer and document on one side, the commands
 * that go down the job controller's chain on the other. OpenSpoolerDocument sets printer_ and
 * CloseSpoolerDocument clears it; in between GHostPlatform hands that handle and the port name to
 * the driver. A job runs from the spooler's open through StartDocument, the pages and EndDocument
 * to the spooler's close, whose argument decides between ending and aborting.
 */
#include "hostdev.h"

#include <new>

#include "core/attrib.h"
#include "graphics/command.h"
#include "graphics/jobcmd.h"
#include "printer/jobutil.h"
#include "printer/peripheral.h"
#include "runtime/prnident.h"
#include "winplat/spooler.h"

GHostDevice::GHostDevice(std::u16string printer, std::u16string driver, std::u16string port) {
  SetNames(std::move(printer), std::move(driver), std::move(port));
}

// A document still open when the device goes is aborted, so that a half-sent job does not count as
// complete.
GHostDevice::~GHostDevice() { CloseSpoolerDocument(false); }

// Null when no settings were given. A copy of another type is dropped here, since the caller never
// sees it.
GAttributeComposite* GHostDevice::CreateJobSettings() {
  GObject* copy = jobSettings_ ? jobSettings_->DeepCopy() : nullptr;
  auto* settings = dynamic_cast<GAttributeComposite*>(copy);
  if (settings == nullptr) DropObject(copy);
  return settings;
}

std::unique_ptr<GPrinterIdentity> GHostDevice::GetIdentity() {
  return std::make_unique<GPrinterIdentity>(printer_, GetPrinterName(), GetDriverName(), GetPortName(), 0);
}

bool GHostDevice::OpenSpoolerDocument(const std::u16string& documentName) {
  // A second open would overwrite the handle of the first, which could then no longer be closed.
  if (printer_ != nullptr) return false;
  std::u16string name = GetPrinterName();
  PRINTER_DEFAULTSW defaults{};
  defaults.DesiredAccess = PRINTER_ACCESS_USE;
  if (!OpenPrinterW(name.data(), &printer_, &defaults)) {
    printer_ = nullptr;
    return false;
  }
  // The spooler structure takes pointers to writable text, hence the local copies, which live
  // until the call returns.
  std::u16string document = documentName;
  std::u16string datatype = u"RAW";
  DOC_INFO_1W info{};
  info.pDocName = document.data();
  info.pOutputFile = nullptr;
  info.pDatatype = datatype.data();
  if (StartDocPrinterW(printer_, 1, reinterpret_cast<LPBYTE>(&info)) == 0) {
    ClosePrinter(printer_);
    printer_ = nullptr;
    return false;
  }
  return true;
}

void GHostDevice::CloseSpoolerDocument(bool completed) {
  if (printer_ == nullptr) return;
  if (completed) {
    EndDocPrinter(printer_);
  } else {
    AbortPrinter(printer_);
  }
  ClosePrinter(printer_);
  // Cleared so that a second close, such as the destructor's, does nothing.
  printer_ = nullptr;
}

int16_t GHostDevice::StartDocument(const std::u16string& documentName) {
  // The job starts clean, with a font database of its own: pages held on disk store their fonts there.
  ResetForNewJob();
  PrepareJob();
  // As the engine's device does when it is enabled: the job's physical settings (the printer's installed
  // options) go into the model, whose printer settings the chain reads: the duplex unit of the PJL
  // header, manual duplex, collation, the installed trays and bins.
  ApplyExtensionMaps(nullptr);
  AnnounceDocument(documentName, GetPortName());
  return StartJob();
}

int16_t GHostDevice::EndPage() {
  // On a page without drawing the start is still pending here; it has to precede the page end.
  if (const int16_t r = SubmitPendingPageStart(); r != 0) return r;
  if (const int16_t r = SubmitCommand(MakePageEnd()); r != 0) return r;
  return EmitLetterheadExtraPage();
}

int16_t GHostDevice::EndDocument() {
  if (const int16_t r = SubmitManualDuplexFirstHalf(); r != 0) return r;
  return SubmitCommand(MakeDocumentEnd());
}

int16_t GHostDevice::SubmitManualDuplexFirstHalf() {
  GPeripheral* root = GetChainRoot();
  GObject* found = root != nullptr ? root->FindByClassId(classid::kManualDuplexFilter) : nullptr;
  auto* filter = dynamic_cast<GPeripheral*>(found);
  if (filter == nullptr || !filter->IsActive()) return 0;
  GObject* settings = GetOrCreateJobSettings();
  // A setting that is absent counts as 0, so both must be present and nonzero.
  if (jobutil::ValueOr(settings, attrid::kDuplex, 0) == 0 || jobutil::ValueOr(settings, attrid::kManualDuplex, 0) == 0)
    return 0;
  return SubmitCommand(new GManualDuplexFirstHalf(0));
}

HANDLE GHostPlatform::GetDevicePrinterHandle(GJobController* device) {
  auto* host = dynamic_cast<GHostDevice*>(device);
  return host != nullptr ? host->GetPrinterHandle() : nullptr;
}

std::u16string GHostPlatform::GetDevicePortName(GJobController* device) {
  auto* host = dynamic_cast<GHostDevice*>(device);
  return host != nullptr ? host->GetPortName() : std::u16string();
}

HANDLE GHostPlatform::GetPrinterHandle(GDriverContextBase* context) {
  // The setup handle, while set, takes precedence for any context.
  return setupPrinter_ != nullptr ? setupPrinter_ : GPlatformNT::GetPrinterHandle(context);
}

GDriverContext* GHostPlatform::CreateDeviceContext(const GPrinterIdentity& identity) {
  return new (std::nothrow) GHostDevice(identity.GetPrinterName(), identity.GetDriverName(), identity.GetPortName());
}
