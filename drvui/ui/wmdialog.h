#pragma once
// The wrappers of the Watermark Details dialog: the list with New, Delete and the message, the font
// attributes (name, shading, style, colour), the size and the angle. Each owns a watermark list feature;
// all of them show and edit the sheet's one working copy of the selected watermark.
#include <cstdint>
#include <memory>
#include <set>
#include <span>
#include <string>

#include "dialog.h"
#include "wmlist.h"
#include "wrapper.h"

class GWMListWrapper : public GWrapper {
 public:
  GWMListWrapper(std::unique_ptr<GWatermarkListFeature> feature, std::span<const GControlEntry> controls);

  int16_t OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  void OnAttach() override;
  void UpdateControls(bool force) override;
  void OnCommand() override;
  void InitControls() override;
  // The list's records by name, with the working copy of a new or changed one.
  virtual void FillList();

 private:
  GWatermarkListFeature* List() const;
  std::u16string MessageText();
  // Whether the selected watermark is a shared one, and one that this sheet (with the open mark) may not
  // change.
  bool IsShared();
  bool IsProtected();
  void OnNew();
  void OnDelete();
  void OnSelect(bool commit);
  // Loads the chosen record into the working copy and shows it in all the dialog's boxes.
  void LoadChosen();
  void OnMessageChange();
  void OnMessageDone();
  void SelectName(const std::u16string& name);
  // Message, name and own mark from the text.
  void TakeMessage(const std::u16string& text);

  GDlgListBox list_;
  bool reservedTyped_ = false;
};

class GWMFontWrapper : public GWrapper {
 public:
  GWMFontWrapper(std::unique_ptr<GWatermarkListFeature> feature, std::span<const GControlEntry> controls);

  int16_t OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  void OnAttach() override;
  void UpdateControls(bool force) override;
  void OnCommand() override;
  void InitControls() override;
  virtual void FillShading();
  virtual void FillColors();
  virtual void FillStyles();

  // Adds a TrueType family of the screen (EnumFontFamiliesW's callback; the wrapper is the parameter).
  static int EnumMethodWrapper(const LOGFONTW* logFont, const TEXTMETRICW* metrics, DWORD fontType, LPARAM param);

 private:
  GWatermarkListFeature* List() const;
  // The names of the printer's own fonts on its storage devices, which a watermark may not use.
  void CollectPrinterFonts();
  void AddFamily(const std::u16string& name, int16_t charSet);
  // An item of the owner-drawn colour combo: its swatch, then its text.
  void DrawColorItem(const DRAWITEMSTRUCT& item);

  GDlgComboBox fonts_;
  GDlgComboBox shading_;
  GDlgComboBox styles_;
  GDlgComboBox colors_;
  std::set<std::u16string> printerFonts_;
};

class GWMSizeWrapper : public GWrapper {
 public:
  GWMSizeWrapper(std::unique_ptr<GWatermarkListFeature> feature, std::span<const GControlEntry> controls);

  int16_t OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  void OnAttach() override;
  void UpdateControls(bool force) override;
  void OnCommand() override;
  void InitControls() override;

 private:
  GWatermarkListFeature* List() const;
  void ShowSize();
  // Takes a typed size: 1 to the maximum is stored (at least the minimum); anything else is ignored.
  void ReadTyped();
  void Step(int delta);

  int16_t minimum_ = 0;
  int16_t maximum_ = 0;
};

class GWMAngleWrapper : public GWrapper {
 public:
  GWMAngleWrapper(std::unique_ptr<GWatermarkListFeature> feature, std::span<const GControlEntry> controls);

  int16_t OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  void OnAttach() override;
  void UpdateControls(bool force) override;
  void OnCommand() override;
  void InitControls() override;
  // The angle of the page's diagonal in whole degrees, 0 for a page without width.
  int16_t DiagonalAngle();

 private:
  GWatermarkListFeature* List() const;
};

// The "Edit..." button of the Effects page: runs the Watermark Details dialog over the page on the working
// copy of the chosen watermark. The dialog runs without an undo scope: what it changed stays after its
// Cancel (the list lives in the printer-wide store, which the sheet's Cancel discards).
class GWatermarkEditWrapper : public GWrapper {
 public:
  GWatermarkEditWrapper(std::unique_ptr<GWatermarkListFeature> feature, std::span<const GControlEntry> controls,
                        std::unique_ptr<GModalDialog> details);

  int16_t OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  void UpdateControls(bool force) override;
  void OnCommand() override;
  void InitControls() override;

  GModalDialog* GetDetails() const { return details_.get(); }

 private:
  GWatermarkListFeature* List() const;
  void RunDetails();

  std::unique_ptr<GModalDialog> details_;
};
