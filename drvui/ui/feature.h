#pragma once
// The model side of an option: a feature knows the option's settings, its state and how to read and
// write them. GSettingFeature is an option with one setting; GRangeFeature one whose limits come from a
// range of the printer model's configuration. GTrayPaperCheck tells whether some installed tray takes a
// paper. The label lookups give the string id of a code that a combo shows.
#include <cstdint>

class GUIContext;

// The wrapper state of an option's controls.
namespace uistate {
constexpr int16_t kShown = 0;     // shown and enabled
constexpr int16_t kDisabled = 1;  // shown and disabled
constexpr int16_t kHidden = 2;    // hidden
}  // namespace uistate

class GFeature {
 public:
  explicit GFeature(GUIContext* context) : context_(context) {}
  GFeature(const GFeature&) = delete;
  GFeature& operator=(const GFeature&) = delete;
  virtual ~GFeature();

  // The wrapper state (uistate); options answer what the rules wrote into their state value.
  virtual int16_t GetState();
  // The sheet's access code (bit 0 set: the sheet is read-only).
  virtual uint16_t GetAccess();
  virtual bool IsAvailable();

  // The 16-bit value of the first attribute with the id anywhere in the settings, 0 when absent.
  int16_t GetSettingValue(int32_t id) const;
  GUIContext* GetContext() const { return context_; }

 private:
  GUIContext* context_;
};

class GSettingFeature : public GFeature {
 public:
  GSettingFeature(GUIContext* context, int32_t settingId) : GFeature(context), settingId_(settingId) {}

  // Writes the setting through the settings view: the view's answer (false when the setting is missing).
  virtual bool SetValue(int16_t value);
  // Whether the setting was written since the outermost change scope opened.
  virtual bool IsChanged();
  // The setting's value, 0 when absent.
  virtual int16_t GetValue();

  int32_t GetSettingId() const { return settingId_; }

 private:
  int32_t settingId_;
};

class GRangeFeature : public GSettingFeature {
 public:
  GRangeFeature(GUIContext* context, int32_t settingId, int32_t rangeId)
      : GSettingFeature(context, settingId), rangeId_(rangeId) {}

  // Fields of the configuration's range, 0 when the configuration has none.
  int16_t GetMax() const;
  int16_t GetMin() const;
  int16_t GetStep() const;
  int16_t GetRangeValue() const;
  int32_t GetRangeId() const { return rangeId_; }

 private:
  int32_t rangeId_;
};

class GTrayPaperCheck {
 public:
  explicit GTrayPaperCheck(GUIContext* context) : context_(context) {}

  // Whether an installed input tray takes the paper code (a custom size: a tray that takes any listed
  // paper); every code is offered when the model has no per-tray paper lists.
  bool IsPaperOffered(int16_t code) const;

 private:
  GUIContext* context_;
};

// Label lookups: the string id of a code's label, kNoLabel when the code has none.
namespace uilabel {
constexpr uint16_t kNoLabel = 0xFFFF;
uint16_t BookletChoiceToStringId(int16_t choice);
uint16_t PageCountToStringId(int16_t pages);
uint16_t PageOrderToStringId(int16_t order);
// The resource id that the printer model's tray map (part 84) gives the tray id.
uint16_t TrayIdToStringId(const GUIContext& context, int16_t trayId);
}  // namespace uilabel
