#pragma once
// The host's device: a driver context and job controller over the printer model, as the graphics
// library's device will be. It plays the engine's part around a job (the spooler's printer handle and
// document) and hands drawing commands to the job controller, which submits them down the chain.
#include <cstdint>
#include <string>

#include "core/object.h"
#include "winnt/platnt.h"
#include "printer/jobctl.h"
#include "winplat/types.h"

class GCommand;

class GHostDevice final : public GJobController, public MDeviceView {
 public:
  GHostDevice(std::u16string printer, std::u16string driver, std::u16string port);
  ~GHostDevice() override;

  // ---- GDriverContext ---------------------------------------------------------------------------------
  void InitAppFlags() override {}
  MDeviceView* GetDeviceInterface() override { return this; }
  MUserInterfaceView* GetUIInterface() override { return nullptr; }
  GAttributeComposite* CreateJobSettings() override;
  void Deactivate() override {}
  std::unique_ptr<GPrinterIdentity> GetIdentity() override;

  // ---- GJobController -----------------------------------------------------------------------------------
  // The cookie under which the driver server holds the device (1 until it is given one), through which
  // a page held on disk finds the device and its fonts again.
  uint32_t GetServerCookie() const override { return cookie_; }
  void SetServerCookie(uint32_t cookie) { cookie_ = cookie; }
  // Windows ANSI.
  int GetDeviceCodePage() override { return 4; }
  int16_t CheckJob() override { return 0; }
  void OnEndPath(int) override {}
  bool ShouldClosePath(int flag) override { return flag == 2; }

  // ---- the job, as the engine drives it -------------------------------------------------------------------
  // Opens the printer in the spooler and starts the spooler's document; false when the spooler refuses.
  bool OpenSpoolerDocument(const std::u16string& documentName);
  // Ends (or, after a failed job, aborts) the spooler's document and closes the printer.
  void CloseSpoolerDocument(bool completed);
  HANDLE GetPrinterHandle() const { return printer_; }
  // The job settings that every job starts from (taken over; a copy goes to each job).
  void SetJobSettings(GObject* settings) { jobSettings_.Reset(settings); }

  // Prepares the job, applies the job's installed options to the model and sends the document start;
  // 0 or the chain's result code.
  int16_t StartDocument(const std::u16string& documentName);
  // Announces a page: its start goes down with its first drawing command.
  void StartPage() { AnnouncePage(); }
  // One drawing command of the page (taken over); 0 or the chain's result code.
  int16_t Draw(GCommand* command) { return SubmitChecked(command); }
  int16_t EndPage();
  // Ends the document; a manual-duplex job first gets its first-half command (see below).
  int16_t EndDocument();
  // What the user-interface library has the graphics library do after the last page of a manual-duplex
  // job: while a manual duplex filter of the chain is active and the job asks for duplex and manual
  // duplex, the first-half command goes down the chain. 0, or the chain's result code.
  int16_t SubmitManualDuplexFirstHalf();

 private:
  GCountedPtr jobSettings_;
  HANDLE printer_ = nullptr;
  uint32_t cookie_ = 1;
};

// The OS services of the host: those of the graphics library, with the printer handle and port name of
// the host's device for the spooler stream.
class GHostPlatform final : public GPlatformNT {
 public:
  // The driver folder: where the driver finds the files that printer data names by bare name.
  void SetDriverDirectory(std::u16string folder) { driverDirectory_ = std::move(folder); }
  std::u16string GetDriverDirectory() override {
    return driverDirectory_.empty() ? GPlatformNT::GetDriverDirectory() : driverDirectory_;
  }
  // The printer handle through which the driver reads and writes printer data while the host sets up
  // the printer (none: each call opens the printer by name, as before).
  void SetSetupPrinter(HANDLE printer) { setupPrinter_ = printer; }
  HANDLE GetPrinterHandle(GDriverContextBase* context) override;
  // The host's device for the identity, as the driver server asks for a device context.
  GDriverContext* CreateDeviceContext(const GPrinterIdentity& identity) override;

 protected:
  HANDLE GetDevicePrinterHandle(GJobController* device) override;
  std::u16string GetDevicePortName(GJobController* device) override;

 private:
  std::u16string driverDirectory_;
  HANDLE setupPrinter_ = nullptr;
};
