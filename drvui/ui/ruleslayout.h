#pragma once
// The rules of the layout and finishing options: the percentage of normal size, printing on another paper
// size, booklet printing, ordered printing and the margin options with "Preserve Layout". Each greys an
// option whose use conflicts with another setting and names the first conflict in the feature tip beside
// it; the booklet and ordered-printing rules also correct the settings that cannot stand.
//
// A tip pair is a UI-state value for the tip's state, which is also the control state the option's feature
// returns (0 enabled, 1 greyed, 2 hidden), and one for the tip's message (a string id).
#include "rule.h"

// A rule that drives one tip pair: every resolve starts with the tip gone and the option enabled.
class GTipPairRule : public GRule {
 public:
  GTipPairRule(GUIContext* context, int32_t stateId, int32_t messageId)
      : GRule(context), stateId_(stateId), messageId_(messageId) {}

  void Initialize() override;

 protected:
  // Greys the option (the strongest verdict of all rules stands) and shows the message beside it.
  void ShowTip(int16_t message);
  int32_t GetStateId() const { return stateId_; }

 private:
  int32_t stateId_;
  int32_t messageId_;
};

// "% of Normal Size" goes with neither more pages per sheet, booklet printing nor printing on another size.
class GScalingRule : public GTipPairRule {
 public:
  explicit GScalingRule(GUIContext* context);
  void Evaluate(const std::vector<int32_t>& changed, bool full) override;
};

// Printing on another paper size goes with neither more pages per sheet, booklet printing nor a percentage
// other than 100; a paper larger or smaller than the printer takes is always printed on another size when
// the configuration scales large paper down.
class GFitToPageRule : public GTipPairRule {
 public:
  explicit GFitToPageRule(GUIContext* context);
  void Evaluate(const std::vector<int32_t>& changed, bool full) override;
};

// Booklet printing needs two-sided printing, one page per sheet at full size on the document's own paper
// (Letter, Legal, A4 or B4), no back cover and no last page of another type from the same tray. Without a
// way to print on both sides the option is hidden. A booklet that cannot be printed is turned off, and
// two-sided printing that was on goes back to flipping the pages up.
class GBookletRule : public GTipPairRule {
 public:
  explicit GBookletRule(GUIContext* context);
  void Evaluate(const std::vector<int32_t>& changed, bool full) override;
};

// Two-sided printing orders the pages itself: ordered printing is on and greyed while it is on, and goes
// off when two-sided printing is turned off. The setting is written only when it differs, so that a
// resolve with two-sided printing on settles after the pass that follows the write.
class GOrderedPrintingRule : public GTipPairRule {
 public:
  explicit GOrderedPrintingRule(GUIContext* context);
  void Evaluate(const std::vector<int32_t>& changed, bool full) override;
};

// The margin options of the Effects page and "Preserve Layout" of the Finishing page: symmetrical margins
// are off while duplexing, each margin option greys the other, and emulating the laser printers' margins
// while duplexing keeps the layout preserved. Without duplexing, "Preserve Layout" is unchecked.
class GMarginsRule : public GRule {
 public:
  explicit GMarginsRule(GUIContext* context) : GRule(context) {}

  // Clears the three tips and computes them at once, so that every resolve starts with current tips.
  void Initialize() override;
  void Evaluate(const std::vector<int32_t>& changed, bool full) override;

 private:
  void CheckMargins();
};
