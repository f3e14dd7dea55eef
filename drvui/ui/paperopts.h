#pragma once
// The options of the Paper page besides the size: the paper type (with its key table), the print
// quality, the photo paper printing mode, the page groups with different paper and covers, and the
// paper source of the edited page group.
//
// Paper types. The settings store a key per page group (261 first page, 262 other pages, 973 back cover,
// 1215 front cover, 1213 last page); the combo shows display texts. The key of a built-in type is the
// printer model's media-type name of its string id (list 193, ids 2500 to 2522); a custom paper type
// (composite 701, string ids 11144 to 11148) is stored under its own name.
#include <cstdint>
#include <memory>
#include <string>

#include "dialog.h"
#include "feature.h"
#include "winplat/window.h"
#include "wrapper.h"

class GFormToTrayDatabase;
class GObject;

namespace uimedia {
constexpr uint16_t kFirstType = 2500;
constexpr uint16_t kLastType = 2522;
// The plain paper of a key that names it, and the custom types (up to five).
constexpr uint16_t kPlainPaper = 11101;
constexpr uint16_t kFirstCustomType = 11144;
constexpr uint16_t kCustomTypeCount = 5;
constexpr uint16_t kBrandedTransparency = 2503;
inline bool IsCustomType(uint16_t id) { return id >= kFirstCustomType && id < kFirstCustomType + kCustomTypeCount; }
}  // namespace uimedia

// The key of a paper type's string id: the model's name for 2500 to 2522, "Plain" for any other id.
std::string StringIdToMediaKey(GObject* configuration, uint16_t stringId);
// The string id of a key: 11101 for "Plain", then the model's types in id order; 11144 when none has it.
uint16_t MediaKeyToStringId(GObject* configuration, const std::string& key);

// The attribute of a page group's paper type (reading: other groups read the back cover's).
int32_t MediaTypeIdOfGroup(int16_t group, bool writing);

class GMediaTypeFeature : public GFeature {
 public:
  explicit GMediaTypeFeature(GUIContext* context) : GFeature(context) {}

  int16_t GetState() override;
  // The display text of the edited group's type (a custom type's name); empty when the key has none.
  std::u16string GetMediaTypeName();
  // Writes the type of the id (the text names a custom type) into the edited group; the first page's
  // type goes to every group while different paper is off.
  void SetMediaType(const std::u16string& text, uint16_t stringId);
  bool IsMediaTypeChanged();
  bool HasFormAssignments();
  bool IsTypeAssignedForSize(uint16_t stringId);
  void ResetCustomTypes() { customIndex_ = 0; }
  bool NextCustomType(std::u16string& name);
  // The key stored for a type of the list (a custom type: its name).
  std::string KeyOf(const std::u16string& text, uint16_t stringId);
  // The string id of a stored key, the custom types included (11144 + n); 11144 for an unknown key.
  uint16_t StringIdOf(const std::string& key, std::u16string* customName = nullptr);
  int16_t GetPageGroup();

 private:
  GFormToTrayDatabase* Database();
  uint32_t customIndex_ = 0;
};

class GMediaTypeWrapper : public GWrapper {
 public:
  GMediaTypeWrapper(std::unique_ptr<GMediaTypeFeature> feature, std::span<const GControlEntry> controls)
      : GWrapper(std::move(feature), controls) {}
  void OnAttach() override;
  int16_t OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  void OnCommand() override;
  void UpdateControls(bool force) override;
  void InitControls() override;
  void FillTypes();

 private:
  GMediaTypeFeature* Media() const { return static_cast<GMediaTypeFeature*>(GetFeature()); }
  GDlgComboBox combo_;
};

class GPrintQualityFeature : public GFeature {
 public:
  explicit GPrintQualityFeature(GUIContext* context) : GFeature(context) {}
  int16_t GetState() override { return uistate::kShown; }
  // Radio index 0 Best, 1 Normal, 2 Fast Normal, 3 Fast: writes 901 and the resolution that goes with
  // the quality, the first page's paper and the photo mode.
  void SetQuality(int16_t index);
  int16_t GetQuality();
  bool IsQualityChanged();
  int16_t GetFastTipState();
  int16_t GetNormalTipState();
  int16_t GetFastNormalTipState();
};

class GPrintQualityWrapper : public GWrapper {
 public:
  GPrintQualityWrapper(std::unique_ptr<GPrintQualityFeature> feature, std::span<const GControlEntry> controls)
      : GWrapper(std::move(feature), controls) {}
  int16_t OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  void OnCommand() override;
  void UpdateControls(bool force) override;
  void InitControls() override;

 private:
  GPrintQualityFeature* Quality() const { return static_cast<GPrintQualityFeature*>(GetFeature()); }
};

// The "Details..." button: runs the Print Quality Details dialog (which it owns) over the page, as an
// undo scope that Cancel rolls back.
class GPrintQualityDetailsWrapper : public GWrapper {
 public:
  GPrintQualityDetailsWrapper(std::unique_ptr<GPrintQualityFeature> feature, std::span<const GControlEntry> controls,
                              std::unique_ptr<GModalDialog> dialog);
  ~GPrintQualityDetailsWrapper() override;
  int16_t OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  void OnCommand() override {}
  void UpdateControls(bool) override {}
  void InitControls() override { SetState(uistate::kShown); }
  GModalDialog* GetModalDialog() const { return dialog_.get(); }

 private:
  std::unique_ptr<GModalDialog> dialog_;
};

class GPhotoPrintingFeature : public GFeature {
 public:
  explicit GPhotoPrintingFeature(GUIContext* context) : GFeature(context) {}
  int16_t GetState() override { return uistate::kShown; }
  void SetPhotoMode(int16_t index);
  int16_t GetPhotoMode();
  bool IsPhotoModeChanged();
  void SelectEnhancedMode();
  int16_t GetQuality();
  std::string GetFirstPageMediaKey();
  int16_t GetFirstTipState();
  int16_t GetSecondTipState();
  void ShowMemoryWarning(HWND owner);
  // Whether the first page's paper is one of the glossy photo papers: three kinds, or those with the
  // first kind and thick photo paper.
  bool IsGlossyOfThree();
  bool IsGlossyOfFive();
};

class GPhotoPrintingWrapper : public GWrapper {
 public:
  GPhotoPrintingWrapper(std::unique_ptr<GPhotoPrintingFeature> feature, std::span<const GControlEntry> controls)
      : GWrapper(std::move(feature), controls) {}
  void OnAttach() override;
  int16_t OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  void OnCommand() override;
  void UpdateControls(bool force) override;
  void InitControls() override;

 private:
  GPhotoPrintingFeature* Photo() const { return static_cast<GPhotoPrintingFeature*>(GetFeature()); }
  bool IsChecked(size_t index);
  void Check(size_t index, bool check);
};

// ---- page groups, covers and source ---------------------------------------------------------------

class GDifferentPaperFeature : public GSettingFeature {
 public:
  explicit GDifferentPaperFeature(GUIContext* context);
  int16_t GetState() override { return uistate::kShown; }
  // Off copies the first page's source and type to every group and clears the covers; on and off both
  // start the other and last pages with the first page's paper.
  bool SetValue(int16_t value) override;
  bool IsChanged() override;
  void SyncPageGroup();
};

class GDifferentPaperWrapper : public GWrapper {
 public:
  GDifferentPaperWrapper(std::unique_ptr<GDifferentPaperFeature> feature, std::span<const GControlEntry> controls)
      : GWrapper(std::move(feature), controls) {}
  void OnCommand() override;
  void UpdateControls(bool force) override;
  void InitControls() override;
  // Moves the source and type controls below the anchor (the cover box, or the check box itself).
  void Relayout(int anchor);

 private:
  GDifferentPaperFeature* Different() const { return static_cast<GDifferentPaperFeature*>(GetFeature()); }
};

class GPaperPagesFeature : public GSettingFeature {
 public:
  explicit GPaperPagesFeature(GUIContext* context);
  int16_t GetState() override;
  bool SetValue(int16_t group) override;
  int16_t GetValue() override;
  bool IsChanged() override;
  bool IsDifferentPaperOn();
  void ClearBackCover();
  void ClearFrontCover();
  // The labels of the groups in list order, and the group of a label.
  static const uint16_t* CollectGroupLabels(size_t& count);
  static int16_t GroupOfLabel(uint16_t label);
  bool IsGroupMarked(int16_t group);
};

class GPaperPagesWrapper : public GWrapper {
 public:
  GPaperPagesWrapper(std::unique_ptr<GPaperPagesFeature> feature, std::span<const GControlEntry> controls);
  ~GPaperPagesWrapper() override;
  void Refresh(bool force) override;
  void OnAttach() override;
  int16_t OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  void OnCommand() override;
  void UpdateControls(bool force) override;
  void InitControls() override;
  void FillGroups();
  void DrawGroup(const DRAWITEMSTRUCT& item);

 private:
  GPaperPagesFeature* Pages() const { return static_cast<GPaperPagesFeature*>(GetFeature()); }
  GDlgListBox list_;
  HBITMAP mark_ = nullptr;
};

class GCoverFeature : public GSettingFeature {
 public:
  explicit GCoverFeature(GUIContext* context);
  int16_t GetState() override;
  bool SetValue(int16_t value) override;
  int16_t GetValue() override;
  bool IsChanged() override;
  bool HasTrayAssignments();
};

class GCoverWrapper : public GWrapper {
 public:
  GCoverWrapper(std::unique_ptr<GCoverFeature> feature, std::span<const GControlEntry> controls)
      : GWrapper(std::move(feature), controls) {}
  int16_t OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  void OnCommand() override;
  void UpdateControls(bool force) override;
  void InitControls() override;
  void OnAttach() override;

 private:
  GCoverFeature* Cover() const { return static_cast<GCoverFeature*>(GetFeature()); }
};

class GPaperSourceFeature : public GSettingFeature {
 public:
  explicit GPaperSourceFeature(GUIContext* context);
  int16_t GetValue() override;
  bool SetValue(int16_t source) override;
  int16_t GetState() override;
  bool IsChanged() override;
  // The installed input trays in the model's preferred order: tray ids and display names.
  virtual void CollectSources(std::vector<int16_t>& codes, std::vector<std::u16string>& names);
};

class GPaperSourceWrapper : public GWrapper {
 public:
  GPaperSourceWrapper(std::unique_ptr<GPaperSourceFeature> feature, std::span<const GControlEntry> controls)
      : GWrapper(std::move(feature), controls) {}
  void OnAttach() override;
  int16_t OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  void OnCommand() override;
  void UpdateControls(bool force) override;
  void InitControls() override;

 private:
  GPaperSourceFeature* Source() const { return static_cast<GPaperSourceFeature*>(GetFeature()); }
  void Fill();
  GDlgComboBox combo_;
};
