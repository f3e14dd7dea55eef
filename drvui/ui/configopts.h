#pragma once
// The options of the Configure page of the printer's own sheet: the printer model (with the recorded
// configuration sources), the optional paper sources, the duplexing unit, manual duplexing, the printer
// memory and Update Now. The printer picture of the page is in devpict.h.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "wrapper.h"

// String ids of the page's texts.
namespace configtext {
// The model entries that are configuration sources.
constexpr uint16_t kAutoConfigured = 14113;
constexpr uint16_t kUserConfigured = 14118;
constexpr uint16_t kAdminConfigured = 14119;
constexpr uint16_t kNoAccessory = 11150;      // "(None)"
constexpr uint16_t kSecondTray = 10502;       // "Tray 2"
constexpr uint16_t kInformation = 11909;      // "For Your Information"
constexpr uint16_t kCommunicationError = 11058;
constexpr uint16_t kWrongModelError = 11059;  // the answer 8 of the device query
}  // namespace configtext

// The part numbers of the two second-tray accessories.
inline constexpr char kTrayAccessory250[] = "K4710B";
inline constexpr char kTrayAccessory500[] = "K4736B";
bool IsTrayAccessory(const std::string& name);

// Whether a tray (or bin) can be used with the installed accessory: tray 1 needs a second-tray accessory;
// every other code, or force, is true.
bool IsSourceInstalled(int16_t code, const std::string& accessory, bool force);
// Checks of a Quick Set against the printer; constant for this printer family.
bool IsPresetValueExcluded(int16_t value, const std::string& modelName, GUIContext* context);
bool IsPresetPaperSizeSupported(int16_t paperCode, GUIContext* context);

// ---- Update Now ---------------------------------------------------------------------------------------

class GUpdateNowFeature : public GFeature {
 public:
  explicit GUpdateNowFeature(GUIContext* context) : GFeature(context) {}

  // Asks the printer for its configuration (wait cursor meanwhile): the query's result, 0 on success,
  // after which a refreshed "Auto-Configured" entry becomes the chosen model entry.
  int16_t UpdateNow(HWND dialog);
  int16_t IsConfigurationPossible();
  int16_t IsConfigurationBarred();
  // Finds the recorded entry of that source (927 = id in 1120): gives an empty label the source's text
  // (answering true) and refreshes its snapshot of the installed options when the source asks for it
  // (`refreshed` tells whether it did).
  bool RecordConfigurationSource(uint16_t sourceId, bool* refreshed = nullptr);
};

// Controls: push button "Update Now", its group.
class GUpdateNowWrapper : public GWrapper {
 public:
  GUpdateNowWrapper(std::unique_ptr<GUpdateNowFeature> feature, std::span<const GControlEntry> controls);
  int16_t OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  void OnCommand() override {}
  void UpdateControls(bool) override {}
  // Enabled only while the printer can be asked (313 not 0) and nothing bars it (1117 is 0).
  void InitControls() override;

 private:
  GUpdateNowFeature* Feature() const { return static_cast<GUpdateNowFeature*>(GetFeature()); }
};

// ---- printer model ----------------------------------------------------------------------------------

class GPrinterModelFeature : public GSettingFeature {
 public:
  explicit GPrinterModelFeature(GUIContext* context);
  ~GPrinterModelFeature() override;

  int16_t GetState() override { return 0; }
  // Chooses a model entry: "Auto-Configured" asks the printer first (a failure is shown, and the recorded
  // entry applied); the entry's installed options become the settings, which are saved.
  bool SetValue(int16_t id) override;

  // After an update recorded by the configuration agent, marks its source as the chosen entry.
  void InitModelSelection();
  // The model entries of the configuration, then the recorded sources that have a label.
  void FillModelList(GDlgComboBox& combo);
  // Copies the installed options of the entry into the settings.
  void ApplyModelEntry(int16_t id);

  GUpdateNowFeature& GetUpdateNow() { return *updateNow_; }

 private:
  std::unique_ptr<GUpdateNowFeature> updateNow_;
};

// Controls: combo "Printer Model", its group.
class GPrinterModelWrapper : public GWrapper {
 public:
  GPrinterModelWrapper(std::unique_ptr<GPrinterModelFeature> feature, std::span<const GControlEntry> controls);
  void OnAttach() override;
  int16_t OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  void OnCommand() override;
  void UpdateControls(bool force) override;
  void InitControls() override;
  virtual void FillList();

 private:
  GPrinterModelFeature* Feature() const { return static_cast<GPrinterModelFeature*>(GetFeature()); }
  GDlgComboBox combo_;
};

// ---- optional paper sources ----------------------------------------------------------------------

class GPaperSourcesFeature : public GFeature {
 public:
  explicit GPaperSourcesFeature(GUIContext* context) : GFeature(context) {}

  int16_t GetState() override { return 0; }
  std::string GetAccessoryName();
  // Installs another accessory: the paper sources go back to automatic selection, different paper is
  // turned off, the settings are saved and trays no longer installed lose their form assignments.
  void SetAccessoryName(const std::string& name);
  bool IsAccessoryChanged();
  // "(None)", then the optional input devices of the model by display name (each name once) with their
  // device names; false when the model lists no paper handling devices.
  bool BuildAccessoryList(std::vector<std::u16string>& displayNames, std::vector<std::string>& accessoryNames);
};

// Controls: combo "Optional Paper Sources", its label, the group "Paper Handling Options".
class GPaperSourcesWrapper : public GWrapper {
 public:
  GPaperSourcesWrapper(std::unique_ptr<GPaperSourcesFeature> feature, std::span<const GControlEntry> controls);
  void OnAttach() override;
  int16_t OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  void OnCommand() override;
  // Selects the installed accessory; one the list does not have shows as "(None)".
  void UpdateControls(bool force) override;
  void InitControls() override;

 private:
  GPaperSourcesFeature* Feature() const { return static_cast<GPaperSourcesFeature*>(GetFeature()); }
  GDlgComboBox combo_;
  // The accessory names the items' data point at, alive as long as the wrapper.
  std::vector<std::unique_ptr<std::string>> names_;
};

// ---- duplexing unit and manual duplexing ---------------------------------------------------------

class GDuplexUnitFeature : public GSettingFeature {
 public:
  explicit GDuplexUnitFeature(GUIContext* context);
  int16_t GetState() override { return 0; }
  // Removing the unit without manual duplexing turns duplex printing off.
  bool SetValue(int16_t value) override;
};

class GManualDuplexFeature : public GSettingFeature {
 public:
  static constexpr int16_t kAllowed = 3;
  explicit GManualDuplexFeature(GUIContext* context);
  int16_t GetState() override { return 0; }
  // Writes 3 (allowed) or 0; without it and without a unit duplex printing goes off; the settings are
  // saved.
  bool SetValue(int16_t value) override;
};

// Check box "Duplexing Unit".
class GDuplexUnitWrapper : public GCheckSettingWrapper {
 public:
  GDuplexUnitWrapper(std::unique_ptr<GDuplexUnitFeature> feature, std::span<const GControlEntry> controls);
};

// Check box "Allow Manual Duplexing".
class GManualDuplexWrapper : public GCheckSettingWrapper {
 public:
  GManualDuplexWrapper(std::unique_ptr<GManualDuplexFeature> feature, std::span<const GControlEntry> controls);
  void OnAttach() override;
};

// ---- printer memory --------------------------------------------------------------------------------

class GPrinterMemoryFeature : public GSettingFeature {
 public:
  explicit GPrinterMemoryFeature(GUIContext* context);
  int16_t GetState() override { return 0; }
};

// The memory list of the Configure page: discrete values, eight of them, in megabytes.
inline constexpr int16_t kConfigureMemoryList[] = {1, 8, 96, 160, 224, 288, 352, 416, 480, 608};

// Controls: edit "Total Memory", its up-down control, the label, the unit label "Mb", the group.
class GPrinterMemoryWrapper : public GWrapper {
 public:
  // The list: mode 0 (a range: minimum, maximum, step) or 1 (count, then the values in ascending order).
  GPrinterMemoryWrapper(std::unique_ptr<GPrinterMemoryFeature> feature, std::span<const GControlEntry> controls,
                        std::span<const int16_t> list);
  void OnAttach() override;
  int16_t OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  // Takes the typed number: clamped to the limits, then down to the step or to the next lower list value;
  // text that is no number keeps the value.
  void OnCommand() override;
  void UpdateControls(bool force) override;
  void InitControls() override;
  // One arrow step up (delta > 0) or down.
  void StepMemory(int16_t delta);

  // The value a typed number gives (what OnCommand writes).
  int16_t Snap(int32_t number) const;
  int16_t GetMinimum() const { return minimum_; }
  int16_t GetMaximum() const { return maximum_; }

 private:
  GPrinterMemoryFeature* Feature() const { return static_cast<GPrinterMemoryFeature*>(GetFeature()); }

  static constexpr size_t kMaxValues = 20;
  int16_t mode_ = 2;
  int16_t minimum_ = 16;
  int16_t maximum_ = 384;
  int16_t step_ = 1;
  std::vector<int16_t> values_;
};

// Parses typed memory: optional sign and decimal digits only. A leading '-' counts as 0. None for
// anything else (empty text included).
std::optional<int32_t> ParseMemoryText(const std::string& text);
