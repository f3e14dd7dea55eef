#pragma once
// GPagesPerSheetRule: pages per sheet goes with none of scaling, booklet printing and printing on another
// paper size. While one of them is on, the option is greyed and its tip names the first that stands in
// the way. The plug-in entry adds it itself, first of all rules, right after it builds the Finishing page
// that the rule holds.
#include "ruleslayout.h"

class GPropertyPage;

class GPagesPerSheetRule : public GTipPairRule {
 public:
  GPagesPerSheetRule(GUIContext* context, GPropertyPage* finishingPage);

  void Evaluate(const std::vector<int32_t>& changed, bool full) override;
  GPropertyPage* GetPage() const { return page_; }

 private:
  // Borrowed: the page lives as long as the sheet, and so as long as the context's rules.
  GPropertyPage* page_;
};
