#pragma once
// The NT Forms page: which form (paper size) and paper type each input tray holds. The assignments live
// in the printer-wide settings as the form-to-tray database (510); the Paper page's lists and the rules
// read them. The feature also cleans the database when the installed trays or the duplex settings change.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "wrapper.h"

class GFormToTrayDatabase;
class GIterator;

namespace formtext {
constexpr int16_t kUnspecified = 11913;  // "Unspecified": no form, no type
constexpr int16_t kFirstType = 2500;     // "Plain Paper"
constexpr int16_t kLastType = 2522;
constexpr int16_t kFirstCustomType = 11144;
}  // namespace formtext

// Trays the rules name: the second tray (1), the envelope feeder (5), the first tray (6); never offered:
// 18 and automatic selection (19).
namespace trayid {
constexpr int16_t kSecondTray = 1;
constexpr int16_t kEnvelopeFeeder = 5;
constexpr int16_t kFirstTray = 6;
constexpr int16_t kHidden18 = 18;
constexpr int16_t kAutoSelect = 19;
}  // namespace trayid

class GFormToTrayLinkFeature : public GFeature {
 public:
  explicit GFormToTrayLinkFeature(GUIContext* context);
  ~GFormToTrayLinkFeature() override;

  int16_t GetState() override { return 0; }
  bool IsLinkChanged() { return false; }
  // The trays of the installed input devices, in the order of the preferred tray list when the model
  // has one, with their names when asked; false when the model has no paper handling devices.
  virtual bool BuildTrayList(std::vector<int16_t>& trays, std::vector<std::u16string>* names);

  using FormCallback = int (*)(int32_t number, int16_t paperCode, const std::u16string& name, void* user);
  // The spooler's forms for the current settings, until the callback answers other than 1.
  int EnumForms(FormCallback callback, void* user);

  // The tray's form and type (the database's defaults when it has none).
  void GetTrayAssignment(int16_t tray, int16_t& form, int16_t& type);
  // These write a changed copy of the database (recorded as a change of 510).
  void SetTrayAssignment(int16_t tray, int16_t form, int16_t type);
  void ClearAll();
  int16_t GetSelectedTray();
  void SetSelectedTray(int16_t tray);
  int16_t GetDefaultForm();

  // Tray 1 takes plain paper, letterhead and thick plain paper only.
  bool IsTypeRestrictedForTray(int16_t typeId);
  bool IsFormRestrictedForTray(int16_t paperCode, int16_t tray);
  bool IsFormAllowedWithDuplex(int16_t paperCode, int16_t tray);
  bool IsTypeAllowedWithDuplex(int16_t typeId);
  // A custom size of 7.2 to 13 inches by 10.1 to 19 inches.
  bool IsCustomSizeAllowed(int16_t paperCode);

  // The configured custom paper types (701), one after the other.
  void ResetCustomTypes();
  bool NextCustomType(std::u16string& name);

  // Drops the assignments of trays that are not installed (nothing without paper handling devices).
  void RemoveStaleTrays();
  // Drops the assignments whose type cannot be printed on both sides while duplex printing is on.
  void RebuildLinks();
  // Drops the assignments whose form cannot be printed on both sides while duplex printing is on.
  void DropFormsNotAllowedWithDuplex();

 private:
  // Applies the change to a copy of the database and writes the copy back; false without a database.
  template <typename Change>
  bool ChangeDatabase(const Change& change);
  GFormToTrayDatabase* FindDatabase();
  bool IsDuplexing();
  bool IsManualDuplex();

  std::unique_ptr<GIterator> customTypes_;
};

// Controls: the tray, form and type combos, "Clear All", then labels, texts and groups.
class GFormToTrayLinkWrapper : public GWrapper {
 public:
  GFormToTrayLinkWrapper(std::unique_ptr<GFormToTrayLinkFeature> feature, std::span<const GControlEntry> controls);

  void OnAttach() override;
  int16_t OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  void OnCommand() override;
  void UpdateControls(bool force) override;
  void InitControls() override;
  // Adds the form when the selected tray takes it.
  virtual int AddFormIfAllowed(int16_t paperCode, const std::u16string& name);
  static int MediaNameCallback(int32_t number, int16_t paperCode, const std::u16string& name, void* wrapper);

 private:
  GFormToTrayLinkFeature* Feature() const { return static_cast<GFormToTrayLinkFeature*>(GetFeature()); }
  void FillTrays();
  void FillForms();
  void FillTypes();
  void OnFormChange();
  void OnTypeChange();

  GDlgComboBox trays_;
  GDlgComboBox forms_;
  GDlgComboBox types_;
};
