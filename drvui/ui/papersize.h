#pragma once
// The paper size of the Paper page and the custom sizes.
//
// GCustomPaperFeature holds the paper size (260) with its side effects: a size outside the printer's
// largest and smallest media turns fit to page on (asking first when options that cannot go with it are
// set), coming back within the limits restores the print-on size and fit to page, and every accepted
// change turns booklet printing off. It also formats the current size as text in inches or millimetres.
// Other options (fit to page, Quick Sets, preview) make it as a temporary object.
//
// GPaperSizeWrapper shows the list of sizes in combo 2015 and the current size on the owner-drawn button
// 2014, which toggles the unit when clicked.
//
// GPaperSizeFeature is the model of the Custom Paper Size dialog: the working custom size (kept in the UI
// state), the printer's custom-size limits, and the saved custom sizes (276), each saved as a spooler form.
#include <cstdint>
#include <memory>
#include <string>

#include "core/custsize.h"
#include "feature.h"
#include "runtime/prnenv.h"
#include "winplat/window.h"
#include "wrapper.h"

class GEnumAttribute;

namespace uipaper {
// The user's locale ("Control Panel\International" of the current user): whether sizes are shown in
// inches ("iMeasure" = 1, or no value: the United States defaults), and the decimal sign ("sDecimal",
// "." when it cannot be read).
bool LocaleUsesInches();
std::u16string LocaleDecimal();
// Whether the code is one of a saved custom size (0x4000 to 17383).
bool IsCustomCode(int16_t code);
// The smaller of the settings' two resolutions; 600 when there is none.
int16_t SmallerResolution(GUIContext* context);
// The longest name of a spooler form, in characters.
constexpr size_t kMaxFormName = 31;
// The text the printer lists the job's own custom size by.
constexpr uint32_t kCustomSizeName = 10120;
// The cause of a rename refused because the store no longer holds the saved size under the name it had
// (another sheet renamed or deleted it meanwhile).
constexpr DWORD kRenamedSizeGone = ERROR_NOT_FOUND;
}  // namespace uipaper

class GCustomPaperFeature : public GSettingFeature {
 public:
  explicit GCustomPaperFeature(GUIContext* context);

  // Disabled while a page group other than the first is edited.
  int16_t GetState() override;
  // Sets the paper size with its side effects; 0 restores the print-on size and fit to page saved when
  // the size left the limits. False when the user refused the question or 260 could not be written.
  bool SetValue(int16_t code) override;
  // 260, or the orientation, the unit or different paper changed.
  bool IsChanged() override;

  // Writes 260 without side effects.
  bool SetValueDirect(int16_t code);
  // 260 := the driver's default paper (Letter or A4 by the user's country).
  void ResetToDefault();
  // Whether the size of the code (0: the current 260) exceeds the largest or is below the smallest media.
  bool IsOutsideLimits(int16_t code = 0);
  // Switches the unit between inches and millimetres (an unset unit starts from the locale's).
  void ToggleUnits();
  // The size as text ("8.5 x 11 inches", "216 x 279 mm."); with `usePrintSize` the size printed on (the
  // fit-to size, or the booklet sheet lying the other way). Empty when the size has no media.
  std::u16string FormatSize(bool usePrintSize);
  // Reports the sizes the printer takes (the size limits apply unless large paper is scaled down).
  int EnumerateSizes(GPrinterEnvironment::FormCallback callback, void* user);
  // A saved custom size that has the name of a standard size stands for that size.
  int16_t ResolveCode(int16_t code);
  bool IsOfferedByTrays(int16_t code);
  // Whether inches are shown: 285, else the locale.
  bool ShowsInches();

 private:
  int16_t savedPrintOn_ = 0;
  int16_t savedFitToPage_ = 0;
};

class GPaperSizeFeature : public GSettingFeature {
 public:
  explicit GPaperSizeFeature(GUIContext* context);
  ~GPaperSizeFeature() override;

  // Hidden while a page group other than the first is edited.
  int16_t GetState() override;
  // GCustomPaperFeature::SetValue of a temporary feature.
  bool SetValue(int16_t code) override;
  // 260, the saved sizes, different paper or the working size changed.
  bool IsChanged() override;

  bool SetValueDirect(int16_t code);
  bool IsCustomButtonEnabled();
  bool IsCustomListChanged();
  // The saved custom size with the code, or with the name (compared without regard to case); none when
  // there is none (borrowed from 276).
  GCustomMediaSize* FindPaperSize(int16_t code);
  GCustomMediaSize* FindPaperSizeByName(const std::string& name);
  // Walks the saved custom sizes.
  void BeginCustomList();
  bool NextCustom(std::string& name, int16_t& code);

  // The unit of the working size: 0 hundredths of an inch, 3 micrometres. Reading applies it (SetUnits).
  int32_t GetUnits();
  // Converts the working size, the limits and the saved sizes to the unit and writes 285.
  void SetUnits(int32_t unit);
  // A new working size for the code: a standard size's dimensions, a copy of a saved custom size.
  void BeginCustomEdit(int16_t code);
  // Saves the working size (portrait) as a spooler form and in 276; false when refused.
  bool SaveWorking();
  // Deletes the saved size of that name and its spooler form: true when it is gone (or there was none);
  // false, with the last error saying why, when the form could not be deleted (nothing changed then).
  bool DeleteSaved(const std::string& name);
  // Renames the saved size `from` to the working name, as the store holds it now: the size of that name
  // in the store (another sheet's Save of it in between stays) is saved under the working name and
  // `from` deleted. Call inside a store transaction, which a false answer leaves to be rolled back: the
  // last error says why (uipaper::kRenamedSizeGone where the store no longer holds `from`,
  // ERROR_FILE_EXISTS where it holds a size of the new name).
  bool RenameSaved(const std::string& from);
  // Whether the saved sizes take every paper code there is for them, so that no other can be saved.
  bool IsSavedListFull();
  // `base`, or base2, base3, ... so that no saved size has it.
  std::string MakeUntitledName(const std::string& base);

  uint32_t GetWorkingWidth();
  uint32_t GetWorkingHeight();
  void SetWorkingWidth(uint32_t width);
  void SetWorkingHeight(uint32_t height);
  std::string GetWorkingName();
  void SetWorkingName(const std::string& name);
  int16_t GetWorkingCode();
  bool IsWorkingSaved();
  // Whether the working name is the name of one of the printer's built-in forms.
  bool IsStandardFormName();

  uint32_t GetMinWidth() const { return minWidth_; }
  uint32_t GetMaxWidth() const { return maxWidth_; }
  uint32_t GetMinHeight() const { return minHeight_; }
  uint32_t GetMaxHeight() const { return maxHeight_; }

 private:
  GAttributeComposite* SavedSizes();
  GCustomMediaSize* Working();
  // Records the working size before it changes.
  GCustomMediaSize* WorkingForChange();
  // The size of a media code at rotation 0 and the settings' resolution, in hundredths of an inch.
  bool LoadSize(int16_t code, uint32_t& width, uint32_t& height);

  uint32_t iterator_ = 0;
  int32_t limitUnit_ = kUnitHundredthInch;
  uint32_t minWidth_ = 0, minHeight_ = 0, maxWidth_ = 0, maxHeight_ = 0;
};

class GPaperSizeWrapper : public GWrapper {
 public:
  GPaperSizeWrapper(std::unique_ptr<GCustomPaperFeature> feature, std::unique_ptr<GPaperSizeFeature> sizes,
                    std::span<const GControlEntry> controls);
  ~GPaperSizeWrapper() override;

  void OnAttach() override;
  int16_t OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  void UpdateControls(bool force) override;
  void OnCommand() override;
  void InitControls() override;
  virtual void FillSizes();
  virtual void AddSize(int16_t code, const std::u16string& name);

  // The button's text: the size with the x as its accelerator.
  void ShowSizeText();
  void DrawSizeButton(const DRAWITEMSTRUCT& item);

 private:
  GCustomPaperFeature* Paper() const;
  static int MediaNameCallback(int32_t number, int16_t code, const std::u16string& name, void* user);
  bool IsOverButton();
  void ShowCursor(bool hand);

  std::unique_ptr<GPaperSizeFeature> sizes_;
  GDlgComboBox combo_;
  HCURSOR hand_ = nullptr;
  HCURSOR arrow_ = nullptr;
};

// The standard code of the size whose name a saved custom size bears (codes up to 0x3FFF stay).
void ResolveCustomPaperCode(int16_t& code, GUIContext* context);
// The paper code of the saved size named after a driver paper code (16K, 8K, A6, ...), 0 when none.
void ConvertDriverPaperCode(int16_t& code, GUIContext* context);
