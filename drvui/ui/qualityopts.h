#pragma once
// The options of the Print Quality Details dialog: check boxes bound to one setting each (TrueType as
// bitmaps, scale patterns, media width sensor, error pages, text as black), the dry-time slider, the
// rendering mode (PCL 5e) and the raster compression (PCL XL).
#include <cstdint>
#include <memory>

#include "feature.h"
#include "wrapper.h"

// A check box bound to a 16-bit setting (1 on, 0 off); its state is a UI-state value, or always shown.
class GCheckSettingFeature : public GSettingFeature {
 public:
  GCheckSettingFeature(GUIContext* context, int32_t settingId, int32_t stateId = 0)
      : GSettingFeature(context, settingId), stateId_(stateId) {}
  int16_t GetState() override;

 private:
  int32_t stateId_;
};

class GTrueTypeAsBitmapFeature : public GCheckSettingFeature {
 public:
  explicit GTrueTypeAsBitmapFeature(GUIContext* context);
};
class GScalePatternsFeature : public GCheckSettingFeature {
 public:
  explicit GScalePatternsFeature(GUIContext* context);
};
class GMediaWidthSensorFeature : public GCheckSettingFeature {
 public:
  explicit GMediaWidthSensorFeature(GUIContext* context);
};
class GErrorPagesFeature : public GCheckSettingFeature {
 public:
  explicit GErrorPagesFeature(GUIContext* context);
};
class GTextAsBlackFeature : public GCheckSettingFeature {
 public:
  explicit GTextAsBlackFeature(GUIContext* context);
};

using GTrueTypeAsBitmapWrapper = GCheckSettingWrapper;
using GScalePatternsWrapper = GCheckSettingWrapper;
using GMediaWidthSensorWrapper = GCheckSettingWrapper;
using GErrorPagesWrapper = GCheckSettingWrapper;
using GTextAsBlackWrapper = GCheckSettingWrapper;

class GDryTimeFeature : public GFeature {
 public:
  explicit GDryTimeFeature(GUIContext* context) : GFeature(context) {}
  int16_t GetState() override { return uistate::kShown; }
  void SetDryTime(int16_t level);
  int16_t GetDryTime();
  bool IsDryTimeChanged();
};

// The slider 1 (less) to 10 (more); it writes the level when it moves.
class GDryTimeWrapper : public GWrapper {
 public:
  GDryTimeWrapper(std::unique_ptr<GDryTimeFeature> feature, std::span<const GControlEntry> controls)
      : GWrapper(std::move(feature), controls) {}
  void OnAttach() override;
  int16_t OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  void OnCommand() override;
  void UpdateControls(bool force) override;
  void InitControls() override;
  virtual void InitTrackbar();

 private:
  GDryTimeFeature* DryTime() const { return static_cast<GDryTimeFeature*>(GetFeature()); }
  HWND Trackbar() const;
};

class GRenderingModeFeature : public GSettingFeature {
 public:
  explicit GRenderingModeFeature(GUIContext* context);
  int16_t GetState() override;
  // The configuration's 566; a configuration without it offers no choice.
  bool IsRenderingSelectable();
  int16_t GetGraphicsRasterState();
};

class GRenderingModeWrapper : public GWrapper {
 public:
  GRenderingModeWrapper(std::unique_ptr<GRenderingModeFeature> feature, std::span<const GControlEntry> controls)
      : GWrapper(std::move(feature), controls) {}
  int16_t OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  void OnCommand() override;
  void UpdateControls(bool force) override;
  void InitControls() override;

 private:
  GRenderingModeFeature* Rendering() const { return static_cast<GRenderingModeFeature*>(GetFeature()); }
};

class GRasterCompressionFeature : public GFeature {
 public:
  explicit GRasterCompressionFeature(GUIContext* context) : GFeature(context) {}
  int16_t GetState() override { return uistate::kShown; }
  int16_t GetCompression();
  void SetCompression(int16_t compression);
  bool IsCompressionChanged();
};

class GRasterCompressionWrapper : public GWrapper {
 public:
  GRasterCompressionWrapper(std::unique_ptr<GRasterCompressionFeature> feature, std::span<const GControlEntry> controls)
      : GWrapper(std::move(feature), controls) {}
  void OnAttach() override;
  int16_t OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  void OnCommand() override;
  void UpdateControls(bool force) override;
  void InitControls() override;
  virtual void FillCompressions();

 private:
  GRasterCompressionFeature* Compression() const { return static_cast<GRasterCompressionFeature*>(GetFeature()); }
  GDlgComboBox combo_;
};
