#pragma once
// Feature tips: a small owner-drawn button beside an option, hidden until an option rule writes a tip
// state and a message string id into the UI state; then it shows an information picture with a hand
// cursor, and a click shows the message in a box titled "Feature Tip". A tip has no setting of its own.
#include <cstdint>
#include <memory>
#include <span>

#include "feature.h"
#include "winplat/window.h"
#include "wrapper.h"

namespace uitip {
// The hand cursor, the pictures (normal and pushed, for bitmap flag 0 and 1) and the caption string.
constexpr uint16_t kHandCursor = 11270;
constexpr uint16_t kBitmapNormal = 11280;
constexpr uint16_t kBitmapPushed = 11281;
constexpr uint16_t kBitmapAltNormal = 11282;
constexpr uint16_t kBitmapAltPushed = 11283;
constexpr uint32_t kCaptionString = 11901;
// A message that keeps a tip hidden whatever its state, and the messages that show a tip whatever its
// state.
constexpr int16_t kHiddenMessage = 11902;
constexpr int16_t kFirstShownMessage = 5300;
constexpr int16_t kLastShownMessage = 5399;
}  // namespace uitip

class GFeatureTipFeature : public GFeature {
 public:
  // Two UI-state ids: the tip state and the tip message.
  GFeatureTipFeature(GUIContext* context, int32_t stateId, int32_t messageId);
  ~GFeatureTipFeature() override;

  // Hidden on a read-only sheet; state 1 shows unless the message is 11902; otherwise a message in
  // 5300..5399 shows.
  int16_t GetState() override;
  bool IsAvailable() override;
  // The message string id in the UI state, 0 when absent.
  int16_t GetMessage();

  int32_t GetStateId() const { return stateId_; }
  int32_t GetMessageId() const { return messageId_; }

 private:
  int32_t stateId_;
  int32_t messageId_;
};

class GFeatureTipWrapper : public GWrapper {
 public:
  // The control list has one entry, {button id, -1}; bitmap flag 1 selects the second picture pair.
  GFeatureTipWrapper(std::unique_ptr<GFeatureTipFeature> feature, std::span<const GControlEntry> controls,
                     uint16_t bitmapFlag);
  ~GFeatureTipWrapper() override;

  // Cursor, drawing and click; always 0 (a tip changes no setting).
  int16_t OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  void OnAttach() override;
  void UpdateControls(bool force) override;
  void OnCommand() override;
  void InitControls() override;

  GFeatureTipFeature* GetTipFeature() const;

 private:
  uint16_t bitmapFlag_;
  HCURSOR hand_ = nullptr;
};
