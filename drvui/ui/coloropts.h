#pragma once
// The colour options of the Color page: "Print In Grayscale" with its two ways, "High Quality" (the
// colours as greys) and "Black Ink Only", which only one-sided printing on plain paper offers.
#include <cstdint>
#include <string>

#include "wrapper.h"

class GGrayscaleFeature : public GSettingFeature {
 public:
  explicit GGrayscaleFeature(GUIContext* context);

  // The option's state as the rules wrote it (0 when absent).
  int16_t GetState() override;
  // Grayscale or black ink changed.
  bool IsChanged() override;

  void SetBlackInkOnly(int16_t value);
  int16_t GetBlackInkOnly();
  int16_t GetDuplex();
  std::string GetFirstPageMediaKey();
  // 1: the rules lock that choice.
  int16_t GetHighQualityTipState();
  int16_t GetBlackInkTipState();
  // Black ink is offered: one-sided printing on plain paper.
  bool IsBlackInkPossible();
};

// Controls: check box "Print In Grayscale", radios "High Quality" and "Black Ink Only", the group.
class GGrayscaleWrapper : public GWrapper {
 public:
  GGrayscaleWrapper(std::unique_ptr<GGrayscaleFeature> feature, std::span<const GControlEntry> controls);

  void OnAttach() override;
  void OnCommand() override;
  void UpdateControls(bool force) override;
  void InitControls() override;

 private:
  GGrayscaleFeature* Feature() const;
  bool IsChecked(size_t index) const;
  void Check(size_t index, bool on);
  void EnableRadio(size_t index, bool enable);
  // Greys the choices the rules lock (and enables the others that the job allows).
  void ApplyLocks();
};
