#include "rulespaper.h"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <string>

#include "core/attrids.h"
#include "core/classids.h"
#include "core/strconv.h"
#include "formsopts.h"
#include "paperopts.h"
#include "papersize.h"
#include "runtime/duplexunit.h"
#include "runtime/formtray.h"
#include "runtime/media.h"
#include "uictx.h"
#include "uihelp.h"

namespace {

// Messages of the rules (string ids of the resource module).
constexpr int16_t kFittedToOtherSize = 5301;
constexpr uint32_t kTypeNeedsTray1 = 5103;
constexpr uint32_t kSizeNeedsTray1 = 5104;
constexpr uint32_t kTrayRefusesSize = 5106;
constexpr uint32_t kTrayRefusesLockedType = 5203;
constexpr uint32_t kTypeRefusesLockedTray = 5204;
constexpr uint32_t kSizeRefusesLockedTray = 5205;
constexpr uint32_t kDuplexRefusesType = 5101;
constexpr uint32_t kDuplexRefusesSize = 5102;
constexpr uint32_t kLockedDuplexRefusesSize = 5201;
constexpr uint32_t kLockedDuplexRefusesType = 5202;
constexpr int16_t kDuplexSizeTip = duplexunit::kSizeTip;
constexpr int16_t kDuplexTypeTip = duplexunit::kTypeTip;
using uirule::kLockedByAdministrator;
constexpr int16_t kBookletOffForCovers = 5388;

// The tip beside the paper type names the group whose tray the shown group shares.
constexpr int16_t kSharesTrayWith[] = {5172, 5173, 5174, 5180, 5181};

constexpr int16_t kA3 = 22;
constexpr char kPlain[] = "Plain";

// A page group's tray and paper-type settings.
struct PageGroup {
  int32_t source;
  int32_t type;
};
constexpr int16_t kFirstPage = 0;
constexpr int16_t kBackCover = 2;
constexpr int16_t kFrontCover = 3;
constexpr int16_t kLastPage = 4;
constexpr std::array<PageGroup, 5> kGroups = {{
    {attrid::kPaperSource, attrid::kMediaType},
    {attrid::kOtherPaperSource, attrid::kOtherMediaType},
    {attrid::kBackCoverSource, attrid::kBackCoverMediaType},
    {attrid::kFrontCoverSource, attrid::kFrontCoverMediaType},
    {attrid::kLastPageTray, attrid::kLastPageMediaType},
}};
// A cover (920, 1218) of this choice has a paper type of its own.
constexpr int16_t kCoverOwnType = 2;

// Standard sizes that neither tray 2 nor the duplex unit takes.
constexpr std::array<int16_t, 12> kLargeOrOddSizes = {27, 36, 48, 49, 57, 59, 60, 61, 72, 73, 84, 85};
// Sizes manual duplexing refuses.
constexpr std::array<int16_t, 4> kManualDuplexRefused = {59, 60, 73, 84};

template <typename T, size_t N>
bool Holds(const std::array<T, N>& list, T value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

bool Changed(const std::vector<int32_t>& changed, int32_t id) {
  return std::find(changed.begin(), changed.end(), id) != changed.end();
}

bool AnyChanged(const std::vector<int32_t>& changed, std::initializer_list<int32_t> ids) {
  return std::any_of(ids.begin(), ids.end(), [&](int32_t id) { return Changed(changed, id); });
}

int16_t Setting(GUIContext* context, int32_t id, int16_t missing = 0) {
  int16_t value = missing;
  if (!context->GetSettingsView().GetValue(id, value)) return missing;
  return value;
}

int16_t UIState(GUIContext* context, int32_t id) {
  int16_t value = 0;
  context->GetUIStateView().GetValue(id, value);
  return value;
}

// A paper-type key; a missing setting reads as plain paper.
std::string TypeKey(GUIContext* context, int32_t id) {
  std::string key;
  if (!context->GetSettingsView().GetString(id, key)) return kPlain;
  return key;
}

int16_t ShownGroup(GUIContext* context) { return UIState(context, attrid::kUIPaperPageGroup); }

// The size the job prints on: the fit-to target while fitting, else the document's size; a saved custom
// size named after a standard size counts as that size.
int16_t PrintedSize(GUIContext* context, bool fitting) {
  int16_t size = Setting(context, fitting ? attrid::kFitTargetPaper : attrid::kPaper);
  ResolveCustomPaperCode(size, context);
  return size;
}

// The paper's short and long side in inches: its size in dots at orientation 0 and the lower of the two
// resolutions; false when the model has no such paper.
bool PaperInches(GUIContext* context, int16_t code, double& shortSide, double& longSide) {
  const int16_t r = uipaper::SmallerResolution(context);
  GMedia* media = context->GetConfigurationView().FindPaperSizeAt(code, 0, r);
  if (media == nullptr) return false;
  const double width = static_cast<double>(media->GetSize().width) / r;
  const double height = static_cast<double>(media->GetSize().height) / r;
  shortSide = std::min(width, height);
  longSide = std::max(width, height);
  return true;
}

// Whether the paper measures 7.2 to 13 by 10.1 to 19 inches (a paper of no known size does not).
bool IsMidSize(GUIContext* context, int16_t code) {
  double shortSide = 0;
  double longSide = 0;
  if (!PaperInches(context, code, shortSide, longSide)) return false;
  return shortSide >= 7.2 && shortSide <= 13 && longSide >= 10.1 && longSide <= 19;
}

// Whether the tray cannot take the paper size: tray 1, automatic selection, the hidden tray and the
// envelope feeder take every size the model gives them; tray 2 refuses the special and the large or odd
// sizes and custom sizes outside the middle range; any other tray refuses every size.
bool TrayRefusesSize(GUIContext* context, int16_t tray, int16_t size) {
  if (tray == trayid::kFirstTray || tray == trayid::kHidden18 || tray == trayid::kAutoSelect ||
      tray == trayid::kEnvelopeFeeder) {
    return false;
  }
  if (tray != trayid::kSecondTray) return true;
  if (uihelp::IsRestrictedPaperCode(size) || Holds(kLargeOrOddSizes, size)) return true;
  return uipaper::IsCustomCode(size) && !IsMidSize(context, size);
}

// Tray 2 takes plain paper, letterhead and thick plain paper only (the DEVMODE check judges alike).
bool TrayRefusesType(int16_t tray, const std::string& key) { return TrayRefusesMediaType(tray, key); }

// Whether the first (true) or another page group's tray changed in the current change.
bool AnyTrayChanged(GUIContext* context) {
  GSettingsView view = context->GetSettingsView();
  return std::any_of(kGroups.begin(), kGroups.end(), [&](const PageGroup& group) { return view.IsChanged(group.source); });
}

// Whether the duplex unit refuses the size: with manual duplexing only the special sizes and the few it
// cannot turn; else the large or odd ones fail, and any other is judged by the rule of what the unit takes
// (duplexunit), which the DEVMODE check and the job's sides read too: a standard size on the printer's list
// of the unit's papers, a custom size of the middle sizes (one the environment does not know passes).
bool DuplexRefusesSize(GUIContext* context, int16_t size, bool manual) {
  if (uihelp::IsRestrictedPaperCode(size)) return true;
  if (manual) return Holds(kManualDuplexRefused, size);
  if (Holds(kLargeOrOddSizes, size)) return true;
  if (!uipaper::IsCustomCode(size)) return !duplexunit::ListsMedia(context->GetConfiguration(), size);
  const int16_t answer = context->QueryEnvironment(size);
  if (answer != 1 && answer != 2) return false;
  double shortSide = 0;
  double longSide = 0;
  return !PaperInches(context, size, shortSide, longSide) || !duplexunit::TakesCustomSize(shortSide, longSide);
}

// Whether a paper type cannot be printed on both sides (only with a duplex unit or manual duplexing): the
// types no sheet of which is printed on both sides, and those only manual duplex turns where it is not
// allowed, as the job's sides decide them.
bool DuplexRefusesType(GUIContext* context, const std::string& key) {
  const bool manual = Setting(context, attrid::kManualDuplex) != 0;
  if (!manual && Setting(context, attrid::kDuplexUnit) == 0) return false;
  return duplexunit::IsOneSidedType(key) || (!manual && duplexunit::IsHandOnlyType(key));
}

}  // namespace

// ---- GPaperSizeRule -----------------------------------------------------------------------------------

void GPaperSizeRule::Initialize() {
  GetContext()->GetUIStateView().SetValue(attrid::kPaperSizeTipMessage, 0);
  ClearValue(attrid::kPaperSizeTipState);
}

void GPaperSizeRule::Evaluate(const std::vector<int32_t>& changed, bool) {
  GUIContext* context = GetContext();
  if (Setting(context, attrid::kFitToSize) != 1) return;
  const int16_t paper = Setting(context, attrid::kPaper);
  int16_t target = Setting(context, attrid::kFitTargetPaper);
  double shortSide = 0;
  double longSide = 0;
  // A custom document of A2's dimensions is fitted to A3.
  if (Changed(changed, attrid::kPaper) && uipaper::IsCustomCode(paper) &&
      PaperInches(context, paper, shortSide, longSide) && shortSide >= 16.5 && shortSide <= 16.6 &&
      longSide >= 23.3 && longSide <= 23.4) {
    context->GetSettingsView().SetValue(attrid::kFitTargetPaper, kA3);
    target = kA3;
  }
  if (paper != target && ShownGroup(context) == kFirstPage) {
    RaiseValue(attrid::kPaperSizeTipState, 1);
    context->GetUIStateView().SetValue(attrid::kPaperSizeTipMessage, kFittedToOtherSize);
  }
}

// ---- GTrayMediaRule -----------------------------------------------------------------------------------

GTrayMediaRule::GTrayMediaRule(GUIContext* context)
    : GRule(context), sources_(std::make_unique<GPaperSourceFeature>(context)) {}

GTrayMediaRule::~GTrayMediaRule() = default;

void GTrayMediaRule::Initialize() {
  asked_ = false;
  ClearValue(attrid::kUIFirstSourceState);
  ClearValue(attrid::kUIOtherSourceState);
  ClearValue(attrid::kUIBackCoverSourceState);
}

void GTrayMediaRule::Evaluate(const std::vector<int32_t>& changed, bool full) {
  if (full || AnyChanged(changed, {attrid::kInputAccessory, attrid::kPaperSource, attrid::kOtherPaperSource,
                                   attrid::kFrontCoverSource, attrid::kBackCoverSource, attrid::kLastPageTray,
                                   attrid::kMediaType, attrid::kOtherMediaType, attrid::kBackCoverMediaType,
                                   attrid::kFrontCoverMediaType, attrid::kLastPageMediaType})) {
    CorrectUnknownCodes();
  }
  CheckTypeAgainstTray(changed, full);
  if (full || AnyChanged(changed, {attrid::kPaper, attrid::kPaperSource, attrid::kOtherPaperSource,
                                   attrid::kLastPageTray, attrid::kFitToSize, attrid::kBackCoverSource,
                                   attrid::kFrontCoverSource, attrid::kFitTargetPaper})) {
    CheckSizeAgainstTrays();
  }
}

void GTrayMediaRule::CorrectUnknownCodes() {
  GUIContext* context = GetContext();
  GSettingsView view = context->GetSettingsView();
  std::vector<int16_t> offered;
  std::vector<std::u16string> names;
  sources_->CollectSources(offered, names);
  GMediaTypeFeature types(context);
  for (const PageGroup& group : kGroups) {
    int16_t tray = 0;
    if (view.GetValue(group.source, tray) && std::find(offered.begin(), offered.end(), tray) == offered.end()) {
      view.SetValue(group.source, trayid::kAutoSelect);
    }
    std::string key;
    if (!view.GetString(group.type, key) || key == kPlain) continue;
    std::u16string custom;
    if (types.StringIdOf(key, &custom) == uimedia::kFirstCustomType && custom.empty()) view.SetString(group.type, kPlain);
  }
}

void GTrayMediaRule::CheckTypeAgainstTray(const std::vector<int32_t>& changed, bool full) {
  // The page group whose tray or type changed, first match in this order.
  struct Trigger {
    int32_t id;
    int16_t group;
  };
  static constexpr Trigger kTriggers[] = {
      {attrid::kPaperSource, 0},          {attrid::kMediaType, 0},           {attrid::kOtherPaperSource, 1},
      {attrid::kOtherMediaType, 1},       {attrid::kLastPageTray, 4},        {attrid::kLastPageMediaType, 4},
      {attrid::kBackCoverSource, 2},      {attrid::kBackCoverMediaType, 2},  {attrid::kFrontCoverSource, 3},
      {attrid::kFrontCoverMediaType, 3},
  };
  const Trigger* trigger = std::find_if(std::begin(kTriggers), std::end(kTriggers),
                                        [&](const Trigger& t) { return Changed(changed, t.id); });
  GUIContext* context = GetContext();
  const bool different = Setting(context, attrid::kDifferentFirstPage) != 0;
  const auto refuses = [&](int16_t g) {
    const PageGroup& shown = kGroups[static_cast<size_t>(g)];
    return TrayRefusesType(Setting(context, shown.source), TypeKey(context, shown.type));
  };
  int16_t changedGroup = -1;
  if (trigger != std::end(kTriggers)) {
    changedGroup = trigger->group;
  } else if (full) {
    // A sheet opened on settings whose first page (or, with paper of its own for the first page, other
    // pages) has a tray that cannot take its type asks as a change of the type does: the DEVMODE check
    // refuses such settings.
    if (refuses(kFirstPage)) {
      changedGroup = kFirstPage;
    } else if (different && refuses(1)) {
      changedGroup = 1;
    }
  }
  if (changedGroup < 0) return;
  const PageGroup& group = kGroups[static_cast<size_t>(changedGroup)];
  const auto conflicts = [&] {
    return TrayRefusesType(Setting(context, group.source), TypeKey(context, group.type));
  };
  if (asked_ || !conflicts()) return;
  asked_ = true;
  if (AnyTrayChanged(context)) {
    // The user chose the tray: the change is refused.
    RefuseChange(IsValueInList(attrid::kMediaType) ? kTrayRefusesLockedType : kTrayRefusesMediaTypeMessage);
  } else if (!ConfirmCorrection(kTypeNeedsTray1, kTypeRefusesLockedTray, attrid::kPaperSource)) {
    return;
  }
  if (!conflicts()) return;
  GSettingsView view = context->GetSettingsView();
  view.SetValue(group.source, trayid::kFirstTray);
  // While every page takes the first page's paper, every group keeps the first page's tray.
  if (changedGroup == kFirstPage && !different) {
    for (const PageGroup& other : kGroups) view.SetValue(other.source, trayid::kFirstTray);
  }
}

void GTrayMediaRule::CheckSizeAgainstTrays() {
  GUIContext* context = GetContext();
  const auto refused = [&](const PageGroup& group) {
    return TrayRefusesSize(context, Setting(context, group.source),
                           PrintedSize(context, Setting(context, attrid::kFitToSize) == 1));
  };
  const bool different = Setting(context, attrid::kDifferentFirstPage) != 0;
  const bool conflict = refused(kGroups[0]) || (different && std::any_of(kGroups.begin() + 1, kGroups.end(), refused));
  if (asked_ || !conflict) return;
  asked_ = true;
  if (AnyTrayChanged(context)) {
    RefuseChange(kTrayRefusesSize);
  } else if (!ConfirmCorrection(kSizeNeedsTray1, kSizeRefusesLockedTray, attrid::kPaperSource)) {
    return;
  }
  GSettingsView view = context->GetSettingsView();
  for (const PageGroup& group : kGroups) {
    if (refused(group)) view.SetValue(group.source, trayid::kFirstTray);
  }
}

// ---- GDuplexRule --------------------------------------------------------------------------------------

GDuplexRule::GDuplexRule(GUIContext* context) : GRule(context) {
  const bool manual = Setting(context, attrid::kManualDuplex) != 0;
  const int16_t size = PrintedSize(context, Setting(context, attrid::kFitToSize) != 0);
  if ((!manual && DuplexRefusesSize(context, size, false)) || DuplexRefusesType(context, TypeKey(context, attrid::kMediaType))) {
    context->GetSettingsView().SetValue(attrid::kDuplex, 0);
  }
}

void GDuplexRule::Initialize() {
  asked_ = false;
  GetContext()->GetUIStateView().SetValue(attrid::kUIDuplexTipMessage, 0);
  ClearValue(attrid::kUIDuplexTipState);
  ClearValue(attrid::kDuplexState);
}

bool GDuplexRule::Confirm(uint32_t textId, uint32_t lockedTextId) {
  if (asked_) return false;
  asked_ = true;
  return ConfirmCorrection(textId, lockedTextId, attrid::kDuplex);
}

bool GDuplexRule::SizeConflicts(bool manual) {
  GUIContext* context = GetContext();
  const auto refused = [&] {
    return DuplexRefusesSize(context, PrintedSize(context, Setting(context, attrid::kFitToSize) != 0), manual);
  };
  if (Setting(context, attrid::kDuplex) != 0 && refused() && Confirm(kDuplexRefusesSize, kLockedDuplexRefusesSize)) {
    context->GetSettingsView().SetValue(attrid::kDuplex, 0);
  }
  return refused();
}

bool GDuplexRule::TypeConflicts(const std::vector<int32_t>& changed, bool full) {
  GUIContext* context = GetContext();
  static constexpr int32_t kTypes[] = {attrid::kMediaType, attrid::kOtherMediaType, attrid::kLastPageMediaType,
                                       attrid::kBackCoverMediaType, attrid::kFrontCoverMediaType};
  for (int32_t type : kTypes) {
    if (!full && !Changed(changed, attrid::kDuplex) && !Changed(changed, type)) continue;
    if (Setting(context, attrid::kDuplex) != 0 && DuplexRefusesType(context, TypeKey(context, type)) &&
        Confirm(kDuplexRefusesType, kLockedDuplexRefusesType)) {
      context->GetSettingsView().SetValue(attrid::kDuplex, 0);
    }
  }
  return std::any_of(std::begin(kTypes), std::end(kTypes),
                     [&](int32_t type) { return DuplexRefusesType(context, TypeKey(context, type)); });
}

void GDuplexRule::Evaluate(const std::vector<int32_t>& changed, bool full) {
  GUIContext* context = GetContext();
  const bool manual = Setting(context, attrid::kManualDuplex) != 0;
  if (Setting(context, attrid::kDuplexUnit) == 0 && !manual) {
    RaiseValue(attrid::kUIDuplexTipState, 2);
    RaiseValue(attrid::kDuplexState, 2);
    return;
  }
  int16_t message = 0;
  if (manual && SizeConflicts(true)) {
    message = kDuplexSizeTip;
  } else if (TypeConflicts(changed, full)) {
    message = kDuplexTypeTip;
  } else if (!manual && SizeConflicts(false)) {
    message = kDuplexSizeTip;
  }
  if (IsValueInList(attrid::kDuplex)) message = kLockedByAdministrator;
  if (message != 0) {
    RaiseValue(attrid::kUIDuplexTipState, 1);
    RaiseValue(attrid::kDuplexState, 1);
  }
  context->GetUIStateView().SetValue(attrid::kUIDuplexTipMessage, message);
}

// ---- GCoverTypeRule -----------------------------------------------------------------------------------

void GCoverTypeRule::Initialize() {
  ClearValue(attrid::kUIMediaTypeTipState);
  ClearValue(attrid::kUILastSourceState);
}

void GCoverTypeRule::Evaluate(const std::vector<int32_t>&, bool) {
  GUIContext* context = GetContext();
  const int16_t shown = ShownGroup(context);
  // The groups compared with the shown one, in order.
  static constexpr std::array<std::array<int16_t, 4>, 5> kCompared = {{
      {0, 0, 0, 0},  // the first page takes no other group's type
      {0, 3, 4, 2},
      {0, 3, 1, 4},
      {0, 1, 4, 2},
      {0, 3, 1, 2},
  }};
  // A group that has a type of its own (a cover only while it takes paper of its own).
  const auto typed = [context](int16_t group) {
    if (group == kBackCover) return Setting(context, attrid::kBackCoverChoice, kCoverOwnType) == kCoverOwnType;
    if (group == kFrontCover) return Setting(context, attrid::kFrontCoverChoice, kCoverOwnType) == kCoverOwnType;
    return group >= 1 && group <= kLastPage;
  };
  const auto trayOf = [context](int16_t group) { return Setting(context, kGroups[static_cast<size_t>(group)].source); };
  if (shown < 0 || shown > kLastPage) return;
  GSettingsView view = context->GetSettingsView();
  const bool locked = IsValueInList(attrid::kMediaType);
  // The shown group takes the type of the first group it shares its tray with.
  const int16_t tray = trayOf(shown);
  int16_t match = -1;
  if (typed(shown) && tray != trayid::kAutoSelect) {
    for (int16_t other : kCompared[static_cast<size_t>(shown)]) {
      if (trayOf(other) == tray) {
        match = other;
        break;
      }
    }
  }
  if (match >= 0 && !locked) view.SetString(kGroups[static_cast<size_t>(shown)].type, TypeKey(context, kGroups[static_cast<size_t>(match)].type));
  // One tray holds one type of paper, whichever group was given the tray first: the other groups on the
  // shown group's tray take its type (the first page's own, which takes no other group's).
  if (!locked && tray != trayid::kAutoSelect && (shown == kFirstPage || typed(shown))) {
    const std::string type = TypeKey(context, kGroups[static_cast<size_t>(shown)].type);
    for (int16_t group = 1; group <= kLastPage; ++group) {
      if (group != shown && typed(group) && trayOf(group) == tray) view.SetString(kGroups[static_cast<size_t>(group)].type, type);
    }
  }
  if (!typed(shown)) return;

  int16_t message = 0;
  int16_t flag = 0;
  if (locked) {
    message = kLockedByAdministrator;
    flag = 1;
  } else if (match >= 0) {
    message = kSharesTrayWith[match];
    flag = 1;
  }
  if (shown == kLastPage && !locked && Setting(context, attrid::kBooklet) != 0) {
    RaiseValue(attrid::kUILastSourceState, 1);
    message = kBookletOffForCovers;
    flag = 1;
  }
  RaiseValue(attrid::kUIMediaTypeTipState, flag);
  GSettingsView state = context->GetUIStateView();
  state.SetValue(attrid::kUIMediaTypeTipMessage, message);
  if (shown == kLastPage) {
    state.SetValue(attrid::kUISourceTipMessage, message);
  } else {
    RaiseValue(attrid::kUIBackCoverSourceState, 0);
    RaiseValue(attrid::kUIFrontCoverSourceState, 0);
  }
}

// ---- GDifferentPaperRule ------------------------------------------------------------------------------

void GDifferentPaperRule::Initialize() {
  GetContext()->GetUIStateView().SetValue(attrid::kUICoverTipMessage, 0);
  ClearValue(attrid::kUICoverState);
}

void GDifferentPaperRule::Evaluate(const std::vector<int32_t>&, bool) {
  GUIContext* context = GetContext();
  const bool refused = ShownGroup(context) == kBackCover && Setting(context, attrid::kBooklet) != 0;
  if (refused) {
    RaiseValue(attrid::kUICoverState, 1);
  } else {
    ClearValue(attrid::kUICoverState);
  }
  context->GetUIStateView().SetValue(attrid::kUICoverTipMessage, refused ? kBookletOffForCovers : 0);
}

// ---- GTrayAssignmentRule ------------------------------------------------------------------------------

namespace {

GFormToTrayDatabase* FindDatabase(GUIContext* context) {
  return dynamic_cast<GFormToTrayDatabase*>(
      context->GetSettingsView().FindAttribute(attrid::kFormTrays, classid::kFormToTrayDatabase));
}

// The key of a media code of the database: a built-in type's key, a custom type's name, else plain paper.
std::string KeyOfMedia(GUIContext* context, int16_t media) {
  const auto id = static_cast<uint16_t>(media);
  if (uimedia::IsCustomType(id)) {
    GMediaTypeFeature types(context);
    std::u16string name;
    for (uint16_t n = uimedia::kFirstCustomType; types.NextCustomType(name); ++n) {
      if (n == id) return WideToNarrow(name);
    }
  }
  return StringIdToMediaKey(context->GetConfiguration(), id);
}

}  // namespace

void GTrayAssignmentRule::Initialize() {
  GFormToTrayDatabase* database = FindDatabase(GetContext());
  assigned_ = database != nullptr && database->HasAssignments();
  // The front cover's source is enabled again once the assignments are gone.
  ClearValue(attrid::kUIFrontCoverSourceState);
}

void GTrayAssignmentRule::Evaluate(const std::vector<int32_t>& changed, bool full) {
  if (!assigned_) return;
  GUIContext* context = GetContext();
  GSettingsView view = context->GetSettingsView();
  const bool different = Setting(context, attrid::kDifferentFirstPage) != 0;
  view.SetValue(attrid::kPaperSource, trayid::kAutoSelect);
  if (different) {
    for (int32_t source : {attrid::kOtherPaperSource, attrid::kLastPageTray, attrid::kBackCoverSource,
                           attrid::kFrontCoverSource}) {
      view.SetValue(source, trayid::kAutoSelect);
    }
    for (int32_t state : {attrid::kUIOtherSourceState, attrid::kUILastSourceState, attrid::kUIBackCoverSourceState,
                          attrid::kUIFrontCoverSourceState}) {
      RaiseValue(state, 1);
    }
  }
  RaiseValue(attrid::kUIFirstSourceState, 1);

  if (full || AnyChanged(changed, {attrid::kMediaType, attrid::kOtherMediaType, attrid::kLastPageMediaType,
                                   attrid::kPaper, attrid::kFitToSize, attrid::kFitTargetPaper,
                                   attrid::kDifferentFirstPage})) {
    FollowAssignedForms();
  }

  int16_t manual = 0;
  if (view.GetValue(attrid::kManualDuplex, manual) && manual == 0 && Changed(changed, attrid::kManualDuplex)) {
    GFormToTrayLinkFeature links(context);
    links.RebuildLinks();
    links.DropFormsNotAllowedWithDuplex();
  }
}

void GTrayAssignmentRule::FollowAssignedForms() {
  GUIContext* context = GetContext();
  GFormToTrayDatabase* database = FindDatabase(context);
  if (database == nullptr) return;
  GSettingsView view = context->GetSettingsView();
  const bool fitting = Setting(context, attrid::kFitToSize) != 0;
  int16_t size = Setting(context, fitting ? attrid::kFitTargetPaper : attrid::kPaper);
  if (!database->IsFormAssigned(size)) {
    // No tray holds the size: the first assigned form and its paper.
    size = database->GetFirstAssignedForm();
    if (fitting) view.SetValue(attrid::kFitToSize, 0);
    view.SetValue(attrid::kPaper, size);
    view.SetString(attrid::kMediaType, KeyOfMedia(context, database->GetMediaForForm(size)));
  }
  GMediaTypeFeature types(context);
  const auto held = [&](int32_t type) {
    const std::string key = TypeKey(context, type);
    // Plain paper is held as the plain paper of the type list or as its built-in type.
    if (key == kPlain) {
      return database->IsFormWithMediaAssigned(size, static_cast<int16_t>(uimedia::kPlainPaper)) ||
             database->IsFormWithMediaAssigned(size, static_cast<int16_t>(uimedia::kFirstType));
    }
    std::u16string custom;
    const uint16_t id = types.StringIdOf(key, &custom);
    return database->IsFormWithMediaAssigned(size, static_cast<int16_t>(id));
  };
  if (!held(attrid::kMediaType)) {
    view.SetString(attrid::kMediaType, KeyOfMedia(context, database->GetMediaForForm(size)));
  }
  if (Setting(context, attrid::kDifferentFirstPage) == 0) return;
  const std::string first = TypeKey(context, attrid::kMediaType);
  for (int32_t type : {attrid::kOtherMediaType, attrid::kLastPageMediaType, attrid::kBackCoverMediaType,
                       attrid::kFrontCoverMediaType}) {
    if (!held(type)) view.SetString(type, first);
  }
}
