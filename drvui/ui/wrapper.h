#pragma once
// The control side of an option: a wrapper owns the option's feature, knows the option's dialog controls
// and moves values between them and the feature. A page passes its wrappers the dialog's messages; a
// wrapper's answer is a change mark (non-zero: something changed, so the rules run and every wrapper is
// refreshed).
//
// Showing and enabling follow the feature's state and remember what they did: a wrapper touches its
// controls only when its state changes or after Attach. On a read-only sheet (access bit 0) no control is
// ever enabled.
//
// GDlgComboBox and GDlgListBox send a combo box's or list box's messages to one control of a dialog.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "feature.h"
#include "winplat/types.h"

// One control of an option: its id and its context-help id (-1: none). Lists end with {0, 0}.
struct GControlEntry {
  int32_t controlId;
  int32_t helpId;
};

class GWrapper {
 public:
  // Takes the feature and a copy of the control list (up to its {0, 0} terminator or its end).
  GWrapper(std::unique_ptr<GFeature> feature, std::span<const GControlEntry> controls);
  GWrapper(const GWrapper&) = delete;
  GWrapper& operator=(const GWrapper&) = delete;
  virtual ~GWrapper();

  // InitControls, then UpdateControls.
  virtual void Refresh(bool force);
  // WM_COMMAND: OnCommand, answering 1; any other message 0.
  virtual int16_t OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
  virtual void OnAttach();
  // Whether the window is one of its controls, or the id (as 16 bits) one of its control ids.
  virtual bool OwnsWindow(HWND window);
  virtual bool OwnsControl(int32_t controlId);
  virtual bool IsSame(const GWrapper* other) const;
  // The control list without its terminator.
  virtual const std::vector<GControlEntry>& GetControlList() const;
  // Shows the feature's value in the controls (force: even when the setting did not change).
  virtual void UpdateControls(bool force) = 0;
  // Reads the controls and writes the feature.
  virtual void OnCommand() = 0;
  // Applies the feature's state (most options: SetState of the feature's state).
  virtual void InitControls() = 0;
  // uistate: shown and enabled, shown and disabled, hidden; other values do nothing.
  virtual void SetState(int16_t state);
  virtual void EnableAll(bool enable);
  virtual void EnableControl(size_t index, bool enable);
  virtual void ShowAll(bool show);
  virtual void ShowControl(size_t index, bool show);
  virtual HWND GetDialog() const;

  // Binds the wrapper to a dialog window: shown and enabled, both marks to be applied anew.
  void Attach(HWND dialog);
  // The control id of entry `index` as 16 bits (0 past the end).
  int16_t GetControlId(size_t index) const;
  int ShowMessage(HWND owner, const std::u16string& text, const std::u16string& caption, UINT style);
  GFeature* GetFeature() const { return feature_.get(); }

 private:
  HWND dialog_ = nullptr;
  bool shown_ = true;
  bool enabled_ = true;
  bool shownValid_ = false;
  bool enabledValid_ = false;
  std::vector<GControlEntry> controls_;
  std::unique_ptr<GFeature> feature_;
};
// A check box bound to a setting feature: checked for `checkedValue` (or any value but 0 when
// `anyNonZero`); the check writes `checkedValue`, the blank 0.
class GCheckSettingWrapper : public GWrapper {
 public:
  GCheckSettingWrapper(std::unique_ptr<GSettingFeature> feature, std::span<const GControlEntry> controls,
                       int16_t checkedValue = 1, bool anyNonZero = false);
  void OnCommand() override;
  void UpdateControls(bool force) override;
  void InitControls() override;

 private:
  GSettingFeature* Feature() const { return static_cast<GSettingFeature*>(GetFeature()); }
  int16_t checkedValue_;
  bool anyNonZero_;
};


class GDlgComboBox {
 public:
  void Attach(HWND dialog, int16_t controlId);
  void ResetContent();
  void DeleteString(int16_t index);
  int16_t GetCurSel();
  void SetCurSel(int16_t index);
  void LimitText(int16_t length);
  LPARAM GetItemData(int16_t index);
  void SetItemData(int16_t index, LPARAM data);
  int16_t GetCount();
  // The new item's index, -1 when it was not added.
  int16_t AddString(const std::u16string& text);
  int16_t AddItem(const std::u16string& text, LPARAM data);
  // Sets the control's text only when it differs.
  void SetText(const std::u16string& text);
  // Selects the first item with that item data; nothing when none has it.
  void SelectByData(LPARAM data);
  bool HasData(LPARAM data);
  // Selects the first item showing exactly that text (stops at an item it cannot read).
  void SelectString(const std::u16string& text);
  // Item data of the selected item, -1 when none is selected.
  LPARAM GetSelectedData();
  bool GetSelectedText(std::string& text);
  bool GetText(std::string& text);
  // Widens the drop-down list to the widest item text.
  void FitDropWidth();

 private:
  LRESULT Send(UINT message, WPARAM wParam, LPARAM lParam);
  bool ItemText(int16_t index, std::u16string& text);

  HWND dialog_ = nullptr;
  int16_t id_ = 0;
};

class GDlgListBox {
 public:
  void Attach(HWND dialog, int16_t controlId);
  void ResetContent();
  void DeleteString(int16_t index);
  void SetHorizontalExtent(int16_t extent);
  int16_t GetCurSel();
  void SetCurSel(int16_t index);
  LPARAM GetItemData(int16_t index);
  void SetItemData(int16_t index, LPARAM data);
  int16_t GetCount();
  int16_t AddString(const std::u16string& text);
  int16_t AddItem(const std::u16string& text, uint16_t data);
  // Item data compared as 16 bits.
  void SelectByData(uint16_t data);
  void SelectString(const std::u16string& text);
  // Deletes the first item showing exactly that text.
  void DeleteByText(const std::u16string& text);
  // Item data of the selected item as 16 bits, 0xFFFF when none is selected.
  uint16_t GetSelectedData();
  bool GetSelectedText(std::u16string& text);

 private:
  LRESULT Send(UINT message, WPARAM wParam, LPARAM lParam);
  bool ItemText(int16_t index, std::u16string& text);

  HWND dialog_ = nullptr;
  int16_t id_ = 0;
};
