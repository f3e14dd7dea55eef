#pragma once
// The options of the Basics page: the number of copies (an edit with an up-down control and the labels
// "&Copy" / "&Copies"), ordered printing, and the orientation (Portrait / Landscape with "Rotate by 180
// degrees"). The orientation feature is also what the rules and the preview ask whether the paper can be
// turned by 180 degrees, and it moves the duplex binding edge along when the page turns.
#include <cstdint>
#include <memory>
#include <span>

#include "feature.h"
#include "wrapper.h"

// ---- copies --------------------------------------------------------------------------------------------

// The number of copies within the model's copies range; its state is a UI-state value of the rules.
class GCopiesFeature : public GRangeFeature {
 public:
  explicit GCopiesFeature(GUIContext* context);
  int16_t GetState() override;
};

// Controls: edit, up-down, label "&Copy", label "&Copies", group box. The range is read once, at
// construction. Typed text that is not a number is ignored when the edit is left; the arrows take the
// typed text first, then step, clamped to the range.
class GCopiesWrapper : public GWrapper {
 public:
  GCopiesWrapper(std::unique_ptr<GCopiesFeature> feature, std::span<const GControlEntry> controls);

  void OnAttach() override;
  int16_t OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  void OnCommand() override;
  void UpdateControls(bool force) override;
  void InitControls() override;
  // Takes the typed number, then adds delta to the value, clamped to the range.
  virtual void StepCopies(int16_t delta);

 private:
  GCopiesFeature* Copies() const;
  int16_t Clamp(int64_t value) const;

  int16_t maximum_ = 0;
  int16_t minimum_ = 0;
  int16_t step_ = 0;
};

// ---- ordered printing ------------------------------------------------------------------------------

class GOrderedPrintingFeature : public GSettingFeature {
 public:
  explicit GOrderedPrintingFeature(GUIContext* context);
  int16_t GetState() override;
};

// Control: the check box.
class GOrderedPrintingWrapper : public GCheckSettingWrapper {
 public:
  GOrderedPrintingWrapper(std::unique_ptr<GOrderedPrintingFeature> feature, std::span<const GControlEntry> controls)
      : GCheckSettingWrapper(std::move(feature), controls) {}
};

// ---- orientation -----------------------------------------------------------------------------------

namespace orientation {
constexpr int16_t kPortrait = 0;
constexpr int16_t kLandscape = 90;
constexpr int16_t kPortraitRotated = 180;
constexpr int16_t kLandscapeRotated = 270;
// Whether the angle is one of the four above.
bool IsKnown(int16_t angle);
// 0 and 180 are portrait; every other angle counts as landscape.
bool IsPortrait(int16_t angle);
}  // namespace orientation

// The orientation in degrees; always shown and enabled.
class GOrientationFeature : public GSettingFeature {
 public:
  explicit GOrientationFeature(GUIContext* context);

  // Exchanges the two binding edges of the duplex setting (1 <-> 2); other values stay.
  void SwapDuplexBinding();
  // Whether the configuration's media pool holds the current paper size at that rotation and at the
  // configuration's common resolution.
  bool IsRotationSupported(int16_t angle);
};

// Controls: radio Portrait, radio Landscape, check box "Rotate by 180 degrees", group box. Every command
// of its controls stores the angle they show; a turn between portrait and landscape moves the duplex
// binding along.
class GOrientationWrapper : public GWrapper {
 public:
  GOrientationWrapper(std::unique_ptr<GOrientationFeature> feature, std::span<const GControlEntry> controls);

  void OnCommand() override;
  void UpdateControls(bool force) override;
  void InitControls() override;

 private:
  GOrientationFeature* Orientation() const;
  bool IsChecked(size_t index) const;
};
