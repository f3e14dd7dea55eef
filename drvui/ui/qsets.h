#pragma once
// The Quick Sets group at the top of every document page: an editable, sorted combo of the presets that
// fit the printer, "Sa&ve" and "D&elete". Choosing a name applies the preset; typing a name and saving
// keeps the current settings under it; deleting removes the shown preset. The groups of all pages share
// one state (GQuickSetWrapperState), so that every page shows the same name and the same buttons.
//
// States of the group: 0 the default entry is shown and the settings equal it; 1 a stored preset is shown
// and the settings equal it; 2 the settings differ from the shown name (or it was deleted); 3 the user is
// typing over the name of a stored preset (a rename); 4 the user is typing a new name. Save is offered in
// 2, 3 and 4, Delete in 1.
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "core/attrib.h"
#include "qspool.h"
#include "wrapper.h"

namespace quickset {
enum WrapperState : int16_t { kShowsDefault = 0, kShowsStored = 1, kEdited = 2, kRenaming = 3, kNaming = 4 };
// Item data of the combo's names: a shared entry, the user's own.
constexpr LPARAM kSharedItem = 1;
constexpr LPARAM kUserItem = 2;
// Names of predefined sets that need the duplex unit with an output accessory.
constexpr uint32_t kFirstAccessorySetText = 14001;
constexpr uint32_t kLastAccessorySetText = 14004;
}  // namespace quickset

// Controls: 0 the combo 1011, 1 "Sa&ve" 1012, 2 "D&elete" 1014 (then the group box).
class GQuickSetWrapper : public GWrapper {
 public:
  GQuickSetWrapper(std::unique_ptr<GQuickSetFeature> feature, std::span<const GControlEntry> controls);
  ~GQuickSetWrapper() override;

  int16_t OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  void OnAttach() override;
  void UpdateControls(bool force) override;
  void OnCommand() override {}
  void InitControls() override;

  virtual void Save();
  virtual void Delete();
  virtual void Rename();
  virtual void FillList();

  int16_t GetQuickSetState() const { return Shared().state; }

 private:
  GQuickSetFeature* Feature() const { return static_cast<GQuickSetFeature*>(GetFeature()); }
  GQuickSetWrapperState& Shared() const { return Feature()->GetShared()->wrapper; }
  // Enters a state of the group (the edit mark 377 and, for 2, the prompt as the name).
  void EnterState(int16_t state);
  // Save and Delete as the state, the user's permission and the shown entry allow.
  void EnableButtons();
  // The name typed for Save or Rename, trimmed; the name dialog asks for one when none was typed. False
  // when the user cancelled the dialog or the name is refused.
  bool TakeTypedName(std::string& name);
  // Stores the pool at once; a store that cannot be written is told with its cause.
  void StorePool();
  // The buttons as they are after Save or Delete: OK the default button, the focus in the combo.
  void RestoreDefaultButton(bool focusCombo);
  bool ComboHasFocus() const;
  // Whether the name of a predefined set asks for an output accessory the printer does not have.
  bool NeedsMissingAccessory(const std::string& name);
  HWND Control(size_t index) const;

  GDlgComboBox combo_;
  // The pool the list was filled from, and the scanner mark then.
  GCountedPtr filled_;
  int16_t filledScanner_ = 0;
};
