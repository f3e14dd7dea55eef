#pragma once
// The option rules of paper, trays and two-sided printing. They keep the Paper, Finishing and NT Forms
// pages consistent: the document size against the size it is fitted to, each page group's tray against
// its paper type and the paper size, two-sided printing against paper type and size, the type of a page
// group that shares its tray with another group, the back cover against booklet printing, and tray,
// size and type against the forms the administrator assigned to the trays.
//
// Page groups: 0 the first page (every page while different paper is off), 1 the other pages, 2 the back
// cover, 3 the front cover, 4 the last page; each has a tray setting and a paper-type key setting.
#include <memory>

#include "rule.h"

class GPaperSourceFeature;

// While the document is fitted to another paper size, the size option's tip says that the job prints
// on that other size (shown with the first page group only); a custom document size of A2's
// dimensions is fitted to A3.
class GPaperSizeRule : public GRule {
 public:
  explicit GPaperSizeRule(GUIContext* context) : GRule(context) {}
  void Initialize() override;
  void Evaluate(const std::vector<int32_t>& changed, bool full) override;
};

// Trays against paper: a tray that is not installed (or that the model does not know) becomes automatic
// selection, and a paper type the model does not know becomes plain paper; tray 2 takes only plain
// paper, letterhead and thick plain paper, and no special sizes. A conflict that the user's change made
// is either refused (the user chose the tray) or corrected to tray 1 after asking.
class GTrayMediaRule : public GRule {
 public:
  explicit GTrayMediaRule(GUIContext* context);
  ~GTrayMediaRule() override;
  void Initialize() override;
  void Evaluate(const std::vector<int32_t>& changed, bool full) override;

 private:
  // Trays not offered become automatic selection; unknown paper types become plain paper.
  void CorrectUnknownCodes();
  void CheckTypeAgainstTray(const std::vector<int32_t>& changed, bool full);
  void CheckSizeAgainstTrays();

  // The installed trays, as the paper source option offers them.
  std::unique_ptr<GPaperSourceFeature> sources_;
  // Whether this resolve asked already: a conflict the answer left as it was is not asked again.
  bool asked_ = false;
};

// Two-sided printing against paper size and type: greys the option with its tip while the paper cannot
// be printed on both sides, hides it without a duplex unit or manual duplexing, and asks (or, when an
// administrator locked duplex, refuses) when a change would print such paper on both sides.
class GDuplexRule : public GRule {
 public:
  // Turns two-sided printing off at once when the stored paper cannot take it.
  explicit GDuplexRule(GUIContext* context);
  void Initialize() override;
  void Evaluate(const std::vector<int32_t>& changed, bool full) override;

 private:
  // The size check: asks about a size that fails while duplex is on, then whether the size fails.
  bool SizeConflicts(bool manual);
  // The type check of every page group's paper type.
  bool TypeConflicts(const std::vector<int32_t>& changed, bool full);
  // Asks about printing on both sides (once in a resolve: a Cancel leaves the paper as it was, and every
  // other page group or pass would ask the same again); true when duplex may be turned off.
  bool Confirm(uint32_t textId, uint32_t lockedTextId);

  bool asked_ = false;
};

// A page group (other than the first) whose tray another group uses takes that group's paper type; the
// type's tip names the group to choose another tray from (the last page: booklet printing first).
class GCoverTypeRule : public GRule {
 public:
  explicit GCoverTypeRule(GUIContext* context) : GRule(context) {}
  void Initialize() override;
  void Evaluate(const std::vector<int32_t>& changed, bool full) override;
};

// The back cover goes with no booklet: the page-group tip says so while the back cover is shown.
class GDifferentPaperRule : public GRule {
 public:
  explicit GDifferentPaperRule(GUIContext* context) : GRule(context) {}
  void Initialize() override;
  void Evaluate(const std::vector<int32_t>& changed, bool full) override;
};

// With forms assigned to trays the printer picks the tray by form: every source is automatic selection
// and disabled, and the paper size and types follow what the trays hold.
class GTrayAssignmentRule : public GRule {
 public:
  explicit GTrayAssignmentRule(GUIContext* context) : GRule(context) {}
  void Initialize() override;
  void Evaluate(const std::vector<int32_t>& changed, bool full) override;
  bool HasAssignments() const { return assigned_; }

 private:
  void FollowAssignedForms();

  // Whether the trays have form assignments (computed by every Initialize).
  bool assigned_ = false;
};
