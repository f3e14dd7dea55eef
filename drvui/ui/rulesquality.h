#pragma once
// The option rules of print quality, colour, rendering and the user's right to change shared lists:
//   GPrintQualityRule    the paper type of the first page decides which qualities and photo modes it takes,
//                        and a new type brings the quality and photo mode that suit it;
//   GBlackInkRule        black ink only needs plain paper and one-sided printing;
//   GTrueTypeBitmapRule  TrueType as bitmaps goes with none of the layout options the printer does not do;
//   GRenderingModeRule   (PCL 5e) the raster modes go with no layout option, page raster not with text as
//                        black;
//   GCustomPaperRule     a user who may not save shared settings edits no custom paper, watermark or
//                        Quick Set;
//   GWatermarkFontRule   the watermark list cannot be edited without that right.
// Each publishes its verdict as tip pairs (a state and a message) of the UI state.
#include <memory>

#include "rule.h"

class GPhotoPrintingFeature;
class GPrintQualityFeature;

class GPrintQualityRule : public GRule {
 public:
  explicit GPrintQualityRule(GUIContext* context);
  ~GPrintQualityRule() override;

  void Initialize() override;
  void Evaluate(const std::vector<int32_t>& changed, bool full) override;

 private:
  // Writes the tips of the first page's paper type: messages set, states raised.
  void WriteTips();
  // Writes the quality and photo mode again, so that the resolution follows them.
  void ReapplyQuality();

  std::unique_ptr<GPrintQualityFeature> quality_;
  std::unique_ptr<GPhotoPrintingFeature> photo_;
};

class GBlackInkRule : public GRule {
 public:
  using GRule::GRule;
  void Initialize() override;
  void Evaluate(const std::vector<int32_t>& changed, bool full) override;
};

class GTrueTypeBitmapRule : public GRule {
 public:
  using GRule::GRule;
  void Initialize() override;
  void Evaluate(const std::vector<int32_t>& changed, bool full) override;
};

// Registered only for a PCL 5e output device.
class GRenderingModeRule : public GRule {
 public:
  using GRule::GRule;
  void Initialize() override;
  void Evaluate(const std::vector<int32_t>& changed, bool full) override;
};

class GCustomPaperRule : public GRule {
 public:
  using GRule::GRule;
  void Initialize() override;
  void Evaluate(const std::vector<int32_t>& changed, bool full) override;
};

class GWatermarkFontRule : public GRule {
 public:
  using GRule::GRule;
  void Initialize() override;
  void Evaluate(const std::vector<int32_t>& changed, bool full) override;
};
