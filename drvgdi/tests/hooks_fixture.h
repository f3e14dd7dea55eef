#pragma once
// The graphics library loaded and enabled as the engine does it, with its hook table at hand, so that a
// test can call the hooks in the engine's order with records of its own; and printer models changed
// from the generated one for the cases the model does not show.
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "engine_fixture.h"

class GObject;

namespace gditest {

// The generated model (or the model file `source`) with a change applied, written to `path`.
void WriteChangedModel(const std::string& path, const std::function<void(GObject& model)>& change,
                       const std::string& source = DRV_MODEL_FILE);
// Changes of the model: the default render mode (1 vector, 2 graphics rasterized, 3 everything), print
// colour as grey (0 colour, 3 grey), a printer without colour, and a capability record 751 with bit 0.
void SetRenderMode(GObject& model, int16_t mode);
void SetPrintColorAsGray(GObject& model, int16_t value);
// The pages' scale in percent (100 by default).
void SetScalePercent(GObject& model, int16_t percent);
// Booklet printing by default (1 on: the job's pages are held until its end).
void SetBooklet(GObject& model, int16_t value);
void MakeMonochromePrinter(GObject& model);
void AllowEmfSpooling(GObject& model);
// A printer that clips to paths (capability record 120 with bit 9).
void AllowClipPaths(GObject& model);
// A printer without media: the media pool of the printer settings is emptied.
void RemoveMedia(GObject& model);
// Variable-data forms allowed in the job (setting 702 of the printing settings) on a printer with the
// form feature capabilities given (list 750).
void AllowVariableDataForms(GObject& model, std::initializer_list<uint32_t> features);
// Pages per sheet by default (n-up above 1).
void SetPagesPerSheet(GObject& model, int16_t pages);

class HooksFixture : public EngineFixture {
 protected:
  void SetUp() override;
  void TearDown() override;

  template <typename F>
  F Hook(ULONG index) const {
    for (ULONG i = 0; i < data_.c; ++i) {
      if (data_.pdrvfn[i].iFunc == index) return reinterpret_cast<F>(data_.pdrvfn[i].pfn);
    }
    return nullptr;
  }
  const DRVENABLEDATA& EnableData() const { return data_; }
  HMODULE Library() const { return library_; }

  // The printer opened for the PDEV.
  HANDLE OpenPrinter();
  // DrvEnablePDEV and DrvCompletePDEV with the test's records; null when the driver refused.
  DHPDEV EnablePdev(const DEVMODEW* devMode = nullptr, ULONG capsSize = sizeof(GDIINFO),
                    ULONG devInfoSize = sizeof(DEVINFO));
  void DisablePdev(DHPDEV pdev);
  // DrvEnableSurface, and the surface locked and tied to the PDEV as the engine ties it.
  SURFOBJ* EnableSurface(DHPDEV pdev, HSURF* surface);
  // DrvDisableDriver and DrvEnableDriver again: the driver server forgets its contexts and their models.
  void RestartDriver();
  // A DWORD of the printer's data.
  bool SetPrinterDword(const std::u16string& name, DWORD value);

  GDIINFO gdi_{};
  DEVINFO dev_{};
  HANDLE printer_ = nullptr;

 private:
  HMODULE library_ = nullptr;
  DRVENABLEDATA data_{};
};

}  // namespace gditest
