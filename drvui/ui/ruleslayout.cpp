#include "ruleslayout.h"

#include <algorithm>
#include <string>

#include "core/attrids.h"
#include "feature.h"
#include "finishopts.h"
#include "papersize.h"
#include "runtime/drvctx.h"
#include "uictx.h"

namespace {

// Tip messages (string ids of the resource module).
using uirule::kSetScaleTo100;
using uirule::kSetOnePagePerSheet;
using uirule::kTurnBookletOff;
constexpr int16_t kUseBookletPaper = 5116;
using uirule::kTurnFitToPageOff;
constexpr int16_t kSymmetricMarginsSelected = 5166;
constexpr int16_t kEmulationSelected = 5167;
using uirule::kTurnDuplexOff;
constexpr int16_t kTurnCoversOff = 7416;
constexpr int16_t kLastPageSharesTray = 7417;
constexpr int16_t kAlwaysFitsThisSize = 11013;
constexpr int16_t kUncheckBothSides = 14104;

constexpr int16_t kFullSize = 100;
constexpr int16_t kOnePage = 1;
// The source of a page group that has none of its own: the printer selects.
constexpr int16_t kPrinterSelects = 19;
// Paper sizes that a booklet is printed from.
constexpr int16_t kLegal = 6;
constexpr int16_t kB4Jis = 39;
// "Preserve Layout" is stored inverted.
constexpr int16_t kLayoutPreserved = 0;
constexpr int16_t kLayoutNotPreserved = 1;

int16_t Read(GUIContext* context, int32_t id, int16_t absent = 0) {
  int16_t value = absent;
  if (!context->GetSettingsView().GetValue(id, value)) return absent;
  return value;
}

std::string ReadText(GUIContext* context, int32_t id) {
  std::string text;
  context->GetSettingsView().GetString(id, text);
  return text;
}

void Write(GUIContext* context, int32_t id, int16_t value) { context->GetSettingsView().SetValue(id, value); }

void SetState(GUIContext* context, int32_t id, int16_t value) { context->GetUIStateView().SetValue(id, value); }

// The first reason among pages per sheet, booklet and printing on another size, or 0.
int16_t PageLayoutConflict(GUIContext* context) {
  if (Read(context, attrid::kPagesPerSheet, kOnePage) != kOnePage) return kSetOnePagePerSheet;
  if (Read(context, attrid::kBooklet) != 0) return kTurnBookletOff;
  return 0;
}

// A duplex unit is installed or the pages may be turned by hand.
bool CanDuplex(GUIContext* context) {
  return Read(context, attrid::kDuplexUnit) != 0 || Read(context, attrid::kManualDuplex) != 0;
}

// Printing on both sides now: with the duplex unit installed, or turned by hand.
bool IsDuplexing(GUIContext* context) {
  return Read(context, attrid::kDuplex) != 0 &&
         (Read(context, attrid::kDuplexUnit) == 1 || Read(context, attrid::kManualDuplex) != 0);
}

// Printing on another size with a percentage other than 100: the percentage stays and printing on
// another size gives way, unless the paper only fits by being scaled down from large paper.
bool PercentageKeptOverFit(GUIContext* context) {
  return Read(context, attrid::kScale, kFullSize) != kFullSize &&
         !(Read(context, attrid::kScaleFromLarge) != 0 && GCustomPaperFeature(context).IsOutsideLimits());
}

}  // namespace

// ---- one tip pair ---------------------------------------------------------------------------------------

void GTipPairRule::Initialize() {
  SetState(GetContext(), messageId_, 0);
  ClearValue(stateId_);
}

void GTipPairRule::ShowTip(int16_t message) {
  RaiseValue(stateId_, uistate::kDisabled);
  SetState(GetContext(), messageId_, message);
}

// ---- scaling and printing on another size -----------------------------------------------------------------

GScalingRule::GScalingRule(GUIContext* context)
    : GTipPairRule(context, attrid::kScaleState, attrid::kScaleTip) {}

void GScalingRule::Evaluate(const std::vector<int32_t>&, bool) {
  GUIContext* context = GetContext();
  int16_t message = PageLayoutConflict(context);
  if (message == 0 && Read(context, attrid::kFitToSize) == 1 && !PercentageKeptOverFit(context))
    message = kTurnFitToPageOff;
  if (message != 0) ShowTip(message);
}

GFitToPageRule::GFitToPageRule(GUIContext* context)
    : GTipPairRule(context, attrid::kFitToPageState, attrid::kFitToPageTip) {}

void GFitToPageRule::Evaluate(const std::vector<int32_t>&, bool) {
  GUIContext* context = GetContext();
  int16_t message = PageLayoutConflict(context);
  if (message == 0 && Read(context, attrid::kScale, kFullSize) != kFullSize) {
    message = kSetScaleTo100;
    // Printing on another size and a percentage of its own exclude each other: where both are on, one
    // gives way, so that the sheet shows what prints.
    if (Read(context, attrid::kFitToSize) == 1) {
      if (PercentageKeptOverFit(context)) {
        Write(context, attrid::kFitToSize, 0);
      } else {
        Write(context, attrid::kScale, kFullSize);
        message = kAlwaysFitsThisSize;
      }
    }
  }
  if (message == 0 && Read(context, attrid::kScaleFromLarge) != 0 && GCustomPaperFeature(context).IsOutsideLimits())
    message = kAlwaysFitsThisSize;
  if (message != 0) ShowTip(message);
}

// ---- booklet ---------------------------------------------------------------------------------------------

GBookletRule::GBookletRule(GUIContext* context)
    : GTipPairRule(context, attrid::kBookletState, attrid::kBookletTip) {}

void GBookletRule::Evaluate(const std::vector<int32_t>&, bool) {
  GUIContext* context = GetContext();
  const bool duplexOn = Read(context, attrid::kDuplex) != 0;
  // A booklet that cannot be printed is turned off; two-sided printing stays on, flipping the pages up.
  const auto turnBookletOff = [&] {
    if (Read(context, attrid::kBooklet) == 0) return;
    Write(context, attrid::kBooklet, booklet::kOff);
    if (duplexOn) Write(context, attrid::kDuplex, duplexchoice::kFlipPagesUp);
  };
  if (!CanDuplex(context)) {
    RaiseValue(GetStateId(), uistate::kHidden);
    turnBookletOff();
    return;
  }

  int16_t message = 0;
  const int16_t paper = Read(context, attrid::kPaper);
  const int16_t lastTray = Read(context, attrid::kLastPageTray, kPrinterSelects);
  const std::string lastType = ReadText(context, attrid::kLastPageMediaType);
  if (!duplexOn) {
    message = uirule::kGreyWithoutTip;
  } else if (Read(context, attrid::kScale, kFullSize) != kFullSize) {
    message = kSetScaleTo100;
  } else if (Read(context, attrid::kPagesPerSheet, kOnePage) != kOnePage) {
    message = kSetOnePagePerSheet;
  } else if (Read(context, attrid::kFitToSize) == 1) {
    message = kTurnFitToPageOff;
  } else if (paper != mediaid::kLetter && paper != kLegal && paper != mediaid::kA4 && paper != kB4Jis) {
    message = kUseBookletPaper;
  } else if (Read(context, attrid::kBackCoverChoice) != 0) {
    message = kTurnCoversOff;
  } else if ((lastTray == Read(context, attrid::kOtherPaperSource, kPrinterSelects) || lastTray == kPrinterSelects) &&
             !lastType.empty() && lastType != ReadText(context, attrid::kOtherMediaType)) {
    message = kLastPageSharesTray;
  }
  if (message != 0) {
    RaiseValue(GetStateId(), uistate::kDisabled);
    turnBookletOff();
    SetState(context, attrid::kBookletTip, message);
  } else {
    ClearValue(GetStateId());
  }
  Write(context, attrid::kBookletSheetOrder, 0);
}

// ---- ordered printing ------------------------------------------------------------------------------------

GOrderedPrintingRule::GOrderedPrintingRule(GUIContext* context)
    : GTipPairRule(context, attrid::kOrderedPrintingState, attrid::kOrderedPrintingTip) {}

void GOrderedPrintingRule::Evaluate(const std::vector<int32_t>& changed, bool) {
  GUIContext* context = GetContext();
  // Two-sided printing counts only where the printer can print two-sided (by its unit or by hand).
  if (IsDuplexing(context)) {
    Write(context, attrid::kPrintOrder, 1);
    ShowTip(kTurnDuplexOff);
    return;
  }
  if (std::find(changed.begin(), changed.end(), attrid::kDuplex) != changed.end()) Write(context, attrid::kPrintOrder, 0);
  ClearValue(GetStateId());
}

// ---- margins ---------------------------------------------------------------------------------------------

void GMarginsRule::Initialize() {
  GUIContext* context = GetContext();
  for (int32_t id : {attrid::kMarginEmulationTip, attrid::kSymmetricMarginsTip, attrid::kPreserveLayoutTip})
    SetState(context, id, 0);
  for (int32_t id : {attrid::kMarginEmulationState, attrid::kSymmetricMarginsState, attrid::kPreserveLayoutTipState})
    ClearValue(id);
  CheckMargins();
}

void GMarginsRule::Evaluate(const std::vector<int32_t>& changed, bool) {
  GUIContext* context = GetContext();
  const auto isChanged = [&changed](int32_t id) { return std::find(changed.begin(), changed.end(), id) != changed.end(); };
  if (isChanged(attrid::kSymmetricMargins) || isChanged(attrid::kMarginEmulation) || IsDuplexing(context) ||
      Read(context, attrid::kSymmetricDuplexMargins) != kLayoutPreserved) {
    CheckMargins();
    return;
  }
  Write(context, attrid::kSymmetricDuplexMargins, kLayoutNotPreserved);
}

void GMarginsRule::CheckMargins() {
  GUIContext* context = GetContext();
  const bool symmetric = Read(context, attrid::kSymmetricMargins) != 0;
  const bool emulation = Read(context, attrid::kMarginEmulation) != 0;
  const bool duplexing = IsDuplexing(context);

  // The two margin tips are computed first and written once: a tip cleared and shown again in every check
  // would count as a change in every pass and keep the rules from settling.
  int16_t emulationTip = 0;
  int16_t symmetricTip = 0;
  if (duplexing) {
    Write(context, attrid::kSymmetricMargins, 0);
    symmetricTip = kUncheckBothSides;
  }
  if (emulation) {
    symmetricTip = kEmulationSelected;
    SetState(context, attrid::kSymmetricMarginsChoice, 0);
    if (duplexing) {
      Write(context, attrid::kSymmetricDuplexMargins, kLayoutPreserved);
      SetState(context, attrid::kPreserveLayoutChoice, 1);
      SetState(context, attrid::kPreserveLayoutTip, kEmulationSelected);
      RaiseValue(attrid::kPreserveLayoutTipState, 1);
    }
  }
  // The value read before the duplex correction: its tip stays until the next check reads the new value.
  if (symmetric) emulationTip = kSymmetricMarginsSelected;
  SetState(context, attrid::kMarginEmulationState, emulationTip != 0 ? uistate::kDisabled : uistate::kShown);
  SetState(context, attrid::kMarginEmulationTip, emulationTip);
  SetState(context, attrid::kSymmetricMarginsState, symmetricTip != 0 ? uistate::kDisabled : uistate::kShown);
  SetState(context, attrid::kSymmetricMarginsTip, symmetricTip);
}
