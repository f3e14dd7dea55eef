#pragma once
// The options of the Effects page: printing on another paper size (fit to page), the percentage of normal
// size, margin emulation, symmetrical margins, the choice of a watermark and "First Page Only".
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "feature.h"
#include "runtime/prnenv.h"
#include "winplat/window.h"
#include "wrapper.h"

class GMedia;

// ---- fit to page -----------------------------------------------------------------------------------------

class GFitToLetterFeature : public GSettingFeature {
 public:
  explicit GFitToLetterFeature(GUIContext* context);

  int16_t GetState() override;
  // Fit to page changed, or the target or the document's paper size.
  bool IsChanged() override;

  int16_t GetTargetSize();
  void SetTargetSize(int16_t code);
  // The target becomes the driver's default paper (Letter or A4).
  void ResetTargetSize();
  int16_t GetPaperSize();
  bool GetScaleToFit();
  void SetScaleToFit(bool on);
  int16_t GetLargePaperScaling();
  // The forms between the printer's smallest and largest media, with their paper codes.
  int EnumeratePaperSizes(GPrinterEnvironment::FormCallback callback, void* user);
  // A custom code names the standard size of the same name where there is one.
  int16_t ResolveCode(int16_t code);
  bool IsOfferedByTrays(int16_t code);
  // Whether the document's paper size lies outside the printer's media limits.
  bool IsPaperOutsideLimits();
  // Puts the print-on size back as the paper size, fit to page off.
  void RestorePaperSize();
};

class GFitToLetterWrapper : public GWrapper {
 public:
  // `paperSize` (the custom sizes' feature; may be none) tells when the sizes to offer or the document's size
  // changed.
  GFitToLetterWrapper(std::unique_ptr<GFitToLetterFeature> feature, std::unique_ptr<GSettingFeature> paperSize,
                      std::span<const GControlEntry> controls);

  int16_t OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  void OnAttach() override;
  void UpdateControls(bool force) override;
  void OnCommand() override;
  void InitControls() override;
  virtual void AddPaperSize(int16_t code, const std::u16string& name);
  virtual void FillPaperSizes();

 private:
  static int MediaNameCallback(void* user, int16_t code, const std::u16string& name);
  GFitToLetterFeature* Fit() const;

  std::unique_ptr<GSettingFeature> paperSize_;
  GDlgComboBox sizes_;
};

// ---- percentage of normal size ------------------------------------------------------------------------

class GScalingFeature : public GRangeFeature {
 public:
  explicit GScalingFeature(GUIContext* context);

  int16_t GetState() override;
  // The percentage, or printing on another size, its target or scale to fit changed.
  bool IsChanged() override;

  bool IsFitToPage();
  // The percentage that fits the document's paper onto the target (100 without scale to fit).
  int16_t ComputeFitPercentage();
};

class GScalingWrapper : public GWrapper {
 public:
  GScalingWrapper(std::unique_ptr<GScalingFeature> feature, std::span<const GControlEntry> controls);

  int16_t OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  void OnAttach() override;
  void UpdateControls(bool force) override;
  void OnCommand() override;
  void InitControls() override;
  virtual int16_t ClampThumbPosition(int16_t position);

  // The procedure of a subclassed scroll bar: every message goes on, unchanged, to the procedure the
  // window had before (kept per window).
  static LRESULT CALLBACK ScrollBarProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  // The procedure a subclassed window had before, or none.
  static WNDPROC PreviousProc(HWND window);

 private:
  GScalingFeature* Scaling() const;
  int16_t Clamp(int32_t value) const;

  int16_t maximum_;
  int16_t minimum_;
  int16_t step_;
  int16_t page_;
};

// ---- margins ----------------------------------------------------------------------------------------------

// Margin emulation (711) and symmetrical margins (713): check boxes whose writes apply the printer-wide
// settings at once.
class GEmulateLumeronMarginsFeature : public GSettingFeature {
 public:
  explicit GEmulateLumeronMarginsFeature(GUIContext* context);
  int16_t GetState() override;
  bool SetValue(int16_t value) override;
};

class GSymmetricalMarginsFeature : public GSettingFeature {
 public:
  explicit GSymmetricalMarginsFeature(GUIContext* context);
  int16_t GetState() override;
  // Also publishes the choice for the rules at once.
  bool SetValue(int16_t value) override;
  // Copies the setting into the UI state the rules read.
  void PublishState();
};

// The wrapper of a margin check box.
class GMarginCheckWrapper : public GCheckSettingWrapper {
 public:
  GMarginCheckWrapper(std::unique_ptr<GSettingFeature> feature, std::span<const GControlEntry> controls)
      : GCheckSettingWrapper(std::move(feature), controls) {}
  // Follows the rules' state of the option on every refresh as well.
  void UpdateControls(bool force) override;

 protected:
  GSettingFeature* Setting() const;
};

class GEmulateLumeronMarginsWrapper : public GMarginCheckWrapper {
 public:
  using GMarginCheckWrapper::GMarginCheckWrapper;
};

class GSymmetricalMarginsWrapper : public GMarginCheckWrapper {
 public:
  using GMarginCheckWrapper::GMarginCheckWrapper;
  void OnAttach() override;
};

// ---- the watermark choice -----------------------------------------------------------------------------

class GWatermarkFeature : public GFeature {
 public:
  explicit GWatermarkFeature(GUIContext* context);

  bool IsSelectionChanged();
  bool IsListChanged();
  // Starts a walk over the list's records.
  void BeginNames();
  int16_t GetNameCount();
  // The next record's name and flag (0 for a record whose 1125 is 2); false at the end or for a record
  // without a name.
  bool NextName(std::u16string& name, int16_t& flag);
  // Chooses the watermark by name (" (none)": none) with its pages and number.
  void SelectByName(const std::u16string& name);
  void SetBuiltInIndex(const std::u16string& name);
  // The chosen name when the list has it; otherwise the choice is cleared and the answer is false.
  bool GetSelectedName(std::u16string& name);

 private:
  uint32_t next_ = 0;
};

class GWatermarkWrapper : public GWrapper {
 public:
  GWatermarkWrapper(std::unique_ptr<GWatermarkFeature> feature, std::span<const GControlEntry> controls);

  int16_t OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  void OnAttach() override;
  void UpdateControls(bool force) override;
  void OnCommand() override;
  void InitControls() override;
  // " (none)" and the list's names, sorted ignoring case.
  virtual void FillWatermarks();

 private:
  GWatermarkFeature* Watermark() const;
  GDlgComboBox combo_;
};

class GWatermarkFirstPageFeature : public GSettingFeature {
 public:
  explicit GWatermarkFirstPageFeature(GUIContext* context);
  // Whether a watermark is chosen.
  bool HasWatermark();
};

class GWatermarkFirstPageWrapper : public GWrapper {
 public:
  GWatermarkFirstPageWrapper(std::unique_ptr<GWatermarkFirstPageFeature> feature,
                             std::span<const GControlEntry> controls);
  void UpdateControls(bool force) override;
  void OnCommand() override;
  void InitControls() override;

 private:
  GWatermarkFirstPageFeature* FirstPage() const;
};

namespace effects {
// Sorts names ascending ignoring case (character by character), stable for names equal but for case.
void SortNames(std::vector<std::u16string>& names);
}  // namespace effects
