#pragma once
// The wrappers of the Custom Paper Size dialog: the name combo with its Save / Rename / Delete button,
// the width and height edits with their arrows, and the unit button. Each holds a GPaperSizeFeature of
// its own; the working size they edit lives in the UI state, so all of them see the same size.
#include <cstdint>
#include <memory>
#include <string>

#include "dialog.h"
#include "papersize.h"
#include "wrapper.h"

namespace custpaper {
// Modes of the name button (their texts' string ids).
constexpr uint16_t kSave = 11026;
constexpr uint16_t kRename = 11027;
constexpr uint16_t kDelete = 11028;

// A typed size in the unit (0 hundredths of an inch, 3 micrometres): digits, for inches with one decimal
// sign; blanks around it are allowed. False for anything else (a sign, an exponent, a foreign decimal
// sign, no digits). Values too large for the size saturate.
bool ParseSize(const std::u16string& text, int32_t unit, const std::u16string& decimal, uint32_t& value);
// The size as the edit shows it: whole millimetres, or inches with two decimals.
std::u16string FormatSize(uint32_t value, int32_t unit, const std::u16string& decimal);
}  // namespace custpaper

// The width (or height) edit at position 0 with its up-down at 1 and the unit labels "in." and "mm." at
// 2 and 3.
class GCustomSizeWrapper : public GWrapper {
 public:
  GCustomSizeWrapper(std::unique_ptr<GPaperSizeFeature> feature, std::span<const GControlEntry> controls,
                     bool height);
  void OnAttach() override;
  int16_t OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  void OnCommand() override {}
  void UpdateControls(bool force) override;
  void InitControls() override {}

  void ShowSize();
  // Reads the edit into the working size (clamped to the limits); false when the text was refused.
  bool ReadSize();
  void StepSize(int direction);
  uint32_t ClampSize(uint32_t value);

 private:
  GPaperSizeFeature* Sizes() const { return static_cast<GPaperSizeFeature*>(GetFeature()); }
  uint32_t Current();
  void Write(uint32_t value);
  bool height_;
};

class GCustomWidthWrapper : public GCustomSizeWrapper {
 public:
  GCustomWidthWrapper(std::unique_ptr<GPaperSizeFeature> feature, std::span<const GControlEntry> controls)
      : GCustomSizeWrapper(std::move(feature), controls, false) {}
};

class GCustomHeightWrapper : public GCustomSizeWrapper {
 public:
  GCustomHeightWrapper(std::unique_ptr<GPaperSizeFeature> feature, std::span<const GControlEntry> controls)
      : GCustomSizeWrapper(std::move(feature), controls, true) {}
};

class GCustomUnitsWrapper : public GWrapper {
 public:
  GCustomUnitsWrapper(std::unique_ptr<GPaperSizeFeature> feature, std::span<const GControlEntry> controls)
      : GWrapper(std::move(feature), controls) {}
  int16_t OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  void OnCommand() override;
  void UpdateControls(bool force) override;
  void InitControls() override;

 private:
  GPaperSizeFeature* Sizes() const { return static_cast<GPaperSizeFeature*>(GetFeature()); }
};

class GCustomPaperNameWrapper : public GWrapper {
 public:
  GCustomPaperNameWrapper(std::unique_ptr<GPaperSizeFeature> feature, std::span<const GControlEntry> controls)
      : GWrapper(std::move(feature), controls) {}
  void OnAttach() override;
  int16_t OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  void OnCommand() override {}
  void UpdateControls(bool force) override;
  void InitControls() override;

  virtual void SetButtonMode(uint16_t mode);
  virtual void SetUntitledName();
  virtual void FillNames();
  // Saves the working size under its name (asking before one of that name is replaced); false when it
  // is not saved, the user told why.
  virtual bool SaveCustomSize();
  virtual void DeleteCustomSize();
  virtual void RenameCustomSize();
  virtual void SetMode(uint16_t mode);
  uint16_t GetMode() const { return mode_; }

 private:
  GPaperSizeFeature* Sizes() const { return static_cast<GPaperSizeFeature*>(GetFeature()); }
  std::string ComboText();
  void FocusCombo();
  int Ask(uint32_t text, uint32_t caption, UINT style);
  // Tells the user that the write `what` failed, and why.
  void TellFailure(uint32_t what, DWORD cause);
  // Whether the name is longer than a spooler form's name may be; when so, the user is told.
  bool RefuseLongName(const std::string& name);

  uint16_t mode_ = custpaper::kSave;
  std::string nameBefore_;
  GDlgComboBox combo_;
};

// The page's "Custom..." button: starts the working size from the current paper size and runs the Custom
// Paper Size dialog, which it owns.
class GCustomPaperButtonWrapper : public GWrapper {
 public:
  GCustomPaperButtonWrapper(std::unique_ptr<GPaperSizeFeature> feature, std::span<const GControlEntry> controls,
                            std::unique_ptr<GModalDialog> dialog);
  ~GCustomPaperButtonWrapper() override;
  int16_t OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  void OnCommand() override {}
  void UpdateControls(bool) override {}
  void InitControls() override;
  GModalDialog* GetModalDialog() const { return dialog_.get(); }

 private:
  GPaperSizeFeature* Sizes() const { return static_cast<GPaperSizeFeature*>(GetFeature()); }
  std::unique_ptr<GModalDialog> dialog_;
};
