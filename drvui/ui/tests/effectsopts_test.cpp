// The Effects page's options on a dialog of the platform's controls: the percentage of normal size with
// its edit and subclassed scroll bar, printing on another size, the margins, the watermark choice and
// "First Page Only".
#include <gtest/gtest.h>

#include "core/strconv.h"
#include "fakectl.h"
#include "paperfix.h"
#include "ui/effectsopts.h"
#include "ui/papersize.h"
#include "ui/wmlist.h"
#include "winplat/window.h"
#include "wmtestctx.h"

namespace drvtest {
namespace {

constexpr GControlEntry kScalingControls[] = {{6021, 505}, {6022, 505}, {6023, 506}, {0, 0}};
constexpr GControlEntry kFitControls[] = {{6024, 507}, {6033, 507}, {6034, 509}, {6020, -1}, {0, 0}};
constexpr GControlEntry kWatermarkControls[] = {{6011, 501}, {6010, -1}, {0, 0}};
constexpr GControlEntry kFirstPageControls[] = {{6012, 503}, {0, 0}};
constexpr GControlEntry kSymmetricControls[] = {{2119, 221}, {0, 0}};

class EffectsTest : public WatermarkTest {
 protected:
  // The base class must set up first, because Settings(), env and context are used right after it.
  // The values added here are the ones the scaling, fit and margin tests read and change, with
  // paper 1 being Letter and fit to page off.
  void SetUp() override {
    WatermarkTest::SetUp();
    for (auto [id, value] : {std::pair{attrid::kPaper, 1}, {attrid::kScale, 100}, {attrid::kFitToSize, 0},
                             {attrid::kScaleToFit, 0}, {attrid::kFitTargetPaper, 1}, {attrid::kSymmetricMargins, 0}})
      Settings()->AddChild(new GValueAttribute(static_cast<int16_t>(value), id));
    GObject* configuration = env->GetPrinterSettings();
    // The present range is removed before the new one is added, so a lookup by this id cannot meet
    // the old limits first. The tests rely on 25 and 400 as the ends of the percentage.
    RemoveAll(configuration, attrid::kScaleRange);
    configuration->AddChild(new GRangeAttribute(25, 400, 1, 100, attrid::kScaleRange));
  }

  // Sends the dialog's message to the wrapper inside a change scope, as a page does.
  int16_t Send(GWrapper& wrapper, UINT message, WPARAM wParam, LPARAM lParam = 0) {
    // The scope has to be open before the message arrives, because the wrapper writes settings
    // while it handles it. The refresh runs inside the same scope, so the controls already show
    // the stored value when the caller checks them, and the wrapper's own answer is handed back.
    context->BeginChange(dialog.Window());
    const int16_t answer = wrapper.OnMessage(message, wParam, lParam);
    wrapper.Refresh(false);
    context->EndChange();
    return answer;
  }
  // Packs a WM_COMMAND parameter with the id in the low word and the notification code in the high
  // word. The cast to 16 bits keeps the id out of the code's half. Id 6021 (0x1785) with
  // EN_KILLFOCUS (0x0200) gives 0x02001785.
  static WPARAM Command(int id, WORD code) { return static_cast<WPARAM>(static_cast<uint16_t>(id) | code << 16); }
  std::u16string Text(int id) {
    char16_t buffer[64] = {};
    GetDlgItemTextW(dialog.Window(), id, buffer, 64);
    return buffer;
  }
  // Asks for the position alone. The structure starts with position 0, so a scroll bar that cannot
  // answer reads as 0.
  int ScrollPos(int id) {
    SCROLLINFO info{sizeof(SCROLLINFO), SIF_POS, 0, 0, 0, 0, 0};
    GetScrollInfo(GetDlgItem(dialog.Window(), id), SB_CTL, &info);
    return info.nPos;
  }
  // The items come back in list order, so an index into the result is also the index for
  // CB_SETCURSEL and CB_GETCURSEL. CB_GETLBTEXT takes no buffer length, so item texts must stay
  // below 64 characters.
  std::vector<std::u16string> ComboItems(int id) {
    std::vector<std::u16string> items;
    HWND combo = GetDlgItem(dialog.Window(), id);
    const auto count = SendMessageW(combo, CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
      char16_t buffer[64] = {};
      SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(buffer));
      items.push_back(buffer);
    }
    return items;
  }
  // The controls must exist before Attach, which subclasses the scroll bar and sets its scroll
  // info. The full refresh then fills the edit. Call it once in a test, since a second call would
  // add controls with the same ids to the same dialog.
  std::unique_ptr<GScalingWrapper> MakeScaling() {
    dialog.Add(6021, u"Edit");
    dialog.Add(6022, u"Static");
    dialog.Add(6023, u"ScrollBar");
    auto wrapper = std::make_unique<GScalingWrapper>(std::make_unique<GScalingFeature>(context.get()), kScalingControls);
    wrapper->Attach(dialog.Window());
    wrapper->Refresh(true);
    return wrapper;
  }

  FakeDialog dialog;
};

// A window procedure that counts what reaches it through the subclass.
int g_counted = 0;
LRESULT CALLBACK CountingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // The setting of scroll info is the one message counted, because Attach sends it through the
  // window's procedure and so leaves a number that can be checked.
  if (message == SBM_SETSCROLLINFO) ++g_counted;
  return DefWindowProcW(window, message, wParam, lParam);
}

TEST_F(EffectsTest, TheScrollBarIsSubclassedPerWindowAndPassesEveryMessageOn) {
  std::unique_ptr<GScalingWrapper> wrapper = MakeScaling();
  HWND bar = GetDlgItem(dialog.Window(), 6023);
  EXPECT_EQ(reinterpret_cast<WNDPROC>(GetWindowLongPtrW(bar, GWLP_WNDPROC)), &GScalingWrapper::ScrollBarProc);
  EXPECT_EQ(ScrollPos(6023), 100) << "the scroll bar's own procedure still answers";
  // A second dialog whose scroll bar had another procedure keeps its own.
  FakeDialog other;
  other.Add(6021, u"Edit");
  other.Add(6023, u"ScrollBar");
  HWND otherBar = GetDlgItem(other.Window(), 6023);
  // The procedure is replaced before Attach, so the wrapper finds CountingProc as the one to
  // remember for this window, while the first dialog's bar has the platform's own.
  SetWindowLongPtrW(otherBar, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CountingProc));
  GScalingWrapper second(std::make_unique<GScalingFeature>(context.get()), kScalingControls);
  g_counted = 0;
  second.Attach(other.Window());
  // Subclassing a second time would record ScrollBarProc as its own predecessor, and passing a
  // message on would then call itself without end. The check on PreviousProc below shows that
  // CountingProc is still the one remembered.
  second.Attach(other.Window());  // attached again: subclassed once
  EXPECT_EQ(GScalingWrapper::PreviousProc(otherBar), &CountingProc);
  EXPECT_NE(GScalingWrapper::PreviousProc(bar), &CountingProc);
  EXPECT_EQ(g_counted, 2) << "both attachments' scroll info reached the procedure before";
  // The record is kept by window handle, and the platform can give a handle out again. An entry
  // left behind could hand a later window the wrong procedure.
  DestroyWindow(otherBar);
  EXPECT_EQ(GScalingWrapper::PreviousProc(otherBar), nullptr) << "forgotten with its window";
}

TEST_F(EffectsTest, ThePercentageIsClampedOnLeavingTheEditAndTextIsIgnored) {
  std::unique_ptr<GScalingWrapper> wrapper = MakeScaling();
  EXPECT_EQ(Text(6021), u"100");
  struct Case {
    const char16_t* typed;
    int16_t stored;
    const char16_t* shown;
  };
  // The rows build on each other. 999 is cut to 400 and 3 is raised to 25, and the last two rows
  // expect 25 because text and an empty edit leave what the row for 3 stored.
  const Case cases[] = {{u"150", 150, u"150"}, {u"999", 400, u"400"}, {u"3", 25, u"25"}, {u"abc", 25, u"25"},
                        {u"", 25, u"25"}};
  for (const Case& c : cases) {
    SetDlgItemTextW(dialog.Window(), 6021, c.typed);
    // Clamping on EN_CHANGE would disturb typing: the "1" of "150" would turn into 25 at once. The
    // answer 0 says nothing was stored, and the 1 for EN_KILLFOCUS below says the edit was taken
    // over.
    EXPECT_EQ(Send(*wrapper, WM_COMMAND, Command(6021, EN_CHANGE)), 0) << "only leaving the edit counts";
    EXPECT_EQ(Send(*wrapper, WM_COMMAND, Command(6021, EN_KILLFOCUS)), 1);
    EXPECT_EQ(Value(attrid::kScale), c.stored) << WideToNarrow(c.typed);
    EXPECT_EQ(Text(6021), c.shown) << WideToNarrow(c.typed);
    // The thumb stops where a whole page (10 steps) still fits.
    EXPECT_EQ(ScrollPos(6023), std::min<int>(c.stored, 391));
  }
}

TEST_F(EffectsTest, TheScrollBarStepsAndTheThumbAbove390GivesTheMaximum) {
  std::unique_ptr<GScalingWrapper> wrapper = MakeScaling();
  struct Case {
    WORD code;
    WORD position;
    int16_t expected;
  };
  // Each row starts from the value the row before it left: 100, then 101, 111, 110 and back to
  // 100. With a page of 10 the thumb cannot get past 391, so that position has to stand for 400 or
  // the maximum could not be reached by dragging. A thumb at 10 is raised to 25, and a step beyond
  // either end stays there.
  const Case cases[] = {{SB_LINERIGHT, 0, 101}, {SB_PAGERIGHT, 0, 111}, {SB_LINELEFT, 0, 110},
                        {SB_PAGELEFT, 0, 100},  {SB_THUMBTRACK, 250, 250}, {SB_THUMBPOSITION, 390, 390},
                        {SB_THUMBPOSITION, 391, 400}, {SB_LINERIGHT, 0, 400}, {SB_THUMBTRACK, 10, 25},
                        {SB_LINELEFT, 0, 25},   {SB_ENDSCROLL, 0, 25}};
  for (const Case& c : cases) {
    // For WM_HSCROLL the scroll code is in the low word and the thumb position in the high word.
    // The answer is 1 for each row, even where the value stays the same, as with SB_ENDSCROLL.
    EXPECT_EQ(Send(*wrapper, WM_HSCROLL, static_cast<WPARAM>(c.code | c.position << 16)), 1);
    EXPECT_EQ(Value(attrid::kScale), c.expected) << c.code << " " << c.position;
    EXPECT_EQ(Text(6021), NarrowToWide(std::to_string(c.expected)));
  }
}

TEST_F(EffectsTest, FitToPageShowsTheComputedPercentageWhileThePercentageKeepsItsValue) {
  std::unique_ptr<GScalingWrapper> wrapper = MakeScaling();
  Set(attrid::kScale, 150);
  context->BeginChange(dialog.Window());
  // Fit to page alone does not scale: with scale to fit still off the edit shows 100, neither the
  // stored 150 nor a computed figure.
  Set(attrid::kFitToSize, 1);
  Set(attrid::kFitTargetPaper, 23);  // Letter onto A4
  wrapper->Refresh(false);
  context->EndChange();
  EXPECT_EQ(Text(6021), u"100") << "scale to fit off";
  context->BeginChange(dialog.Window());
  // The smaller of the two ratios is taken so that the whole page fits. The width gives 8.27 / 8.5
  // = 0.973 and the height 11.69 / 11 = 1.063, so the edit shows 97.
  Set(attrid::kScaleToFit, 1);
  wrapper->Refresh(false);
  context->EndChange();
  // A4 is 8.27 x 11.69 in, Letter 8.5 x 11: the width limits.
  EXPECT_EQ(Text(6021), u"97");
  // The computed figure is for display. Were it written to the setting, the user's 150 would be
  // lost as soon as fit to page is turned off again.
  EXPECT_EQ(Value(attrid::kScale), 150);
}

TEST_F(EffectsTest, TheWatermarkComboOffersNoneThenTheNamesIgnoringCase) {
  GWatermarkListFeature(context.get()).EnsureDefaults(1252, 4);
  // The names are added out of order and in pairs that differ in case alone. Within a pair the
  // order of adding decides, so "Alpha" comes before "alpha" but "beta" before "BETA".
  AddRecord("beta", "b");
  AddRecord("Alpha", "a");
  AddRecord("alpha", "a");
  AddRecord("BETA", "b");
  dialog.Add(6011);
  GWatermarkWrapper wrapper(std::make_unique<GWatermarkFeature>(context.get()), kWatermarkControls);
  wrapper.Attach(dialog.Window());
  wrapper.Refresh(true);
  // The entry for no watermark stays at index 0 and takes no part in the sorting. The three names
  // at the end come from EnsureDefaults.
  EXPECT_EQ(ComboItems(6011), (std::vector<std::u16string>{u" (none)", u"Alpha", u"alpha", u"beta", u"BETA",
                                                            u"Confidential", u"Draft", u"SAMPLE"}));
  // The two a's keep their order, a then A, and the three b's keep theirs, b, B, b. An unstable
  // sort could swap such names from one refresh to the next.
  std::vector<std::u16string> same = {u"b", u"B", u"a", u"A", u"b"};
  effects::SortNames(same);
  EXPECT_EQ(same, (std::vector<std::u16string>{u"a", u"A", u"b", u"B", u"b"})) << "stable for names equal but for case";
}

TEST_F(EffectsTest, ChoosingAWatermarkWritesNameNumberAndPagesAndDrivesFirstPageOnly) {
  GWatermarkListFeature(context.get()).EnsureDefaults(1252, 4);
  // This name differs from the default "Confidential" in case alone, so the choice must be matched
  // with case. The table below expects number 999 for it, whereas the defaults Draft and SAMPLE
  // have 2 and 3.
  AddRecord("CONFIDENTIAL", "x");
  dialog.Add(6011);
  AddButton(dialog, 6012, BS_CHECKBOX);
  GWatermarkWrapper choice(std::make_unique<GWatermarkFeature>(context.get()), kWatermarkControls);
  GWatermarkFirstPageWrapper firstPage(std::make_unique<GWatermarkFirstPageFeature>(context.get()), kFirstPageControls);
  for (GWrapper* wrapper : {static_cast<GWrapper*>(&choice), static_cast<GWrapper*>(&firstPage)}) {
    wrapper->Attach(dialog.Window());
    wrapper->Refresh(true);
  }
  EXPECT_FALSE(dialog.At(6012).enabled) << "no watermark";
  // CB_SETCURSEL sends no notification, so the lambda passes CBN_SELCHANGE to the wrapper itself.
  // The choice is refreshed before the first-page box, whose state depends on the watermark just
  // stored. A failed ASSERT_NE leaves the lambda alone, not the test around it.
  auto choose = [&](const std::u16string& name) {
    const std::vector<std::u16string> items = ComboItems(6011);
    const auto found = std::find(items.begin(), items.end(), name);
    ASSERT_NE(found, items.end());
    SendDlgItemMessageW(dialog.Window(), 6011, CB_SETCURSEL, static_cast<WPARAM>(found - items.begin()), 0);
    context->BeginChange(dialog.Window());
    EXPECT_EQ(choice.OnMessage(WM_COMMAND, Command(6011, CBN_SELCHANGE), 0), 1);
    choice.Refresh(false);
    firstPage.Refresh(false);
    context->EndChange();
  };
  struct Case {
    std::u16string name;
    int16_t pagesBefore;
    std::string chosen;
    int16_t number;
    int16_t pages;
    bool firstPageEnabled;
  };
  // The pages value is 0 for a watermark on every page, 1 for the first page only and 2 for none.
  // Choosing a name turns 2 into 0 but keeps a 1, as the SAMPLE row shows, and choosing (none)
  // gives 2 even from 1.
  const Case cases[] = {
      {u"Draft", 2, "Draft", 2, 0, true},          {u"SAMPLE", 1, "SAMPLE", 3, 1, true},
      {u"CONFIDENTIAL", 0, "CONFIDENTIAL", 999, 0, true}, {u" (none)", 1, "", 0, 2, false},
  };
  for (const Case& c : cases) {
    Set(attrid::kWatermarkPages, c.pagesBefore);
    choose(c.name);
    EXPECT_EQ(Chosen(), c.chosen);
    EXPECT_EQ(Value(attrid::kWatermarkNumber), c.number) << c.chosen;
    EXPECT_EQ(Value(attrid::kWatermarkPages), c.pages) << c.chosen;
    EXPECT_EQ(dialog.At(6012).enabled, c.firstPageEnabled) << c.chosen;
  }
  EXPECT_EQ(IsDlgButtonChecked(dialog.Window(), 6012), static_cast<UINT>(BST_UNCHECKED));

  // Ticked with a watermark: first page only; a read-only sheet never enables the box.
  choose(u"Draft");
  // CheckDlgButton changes the box without notifying anyone, so the click is sent separately, as
  // the platform would do after a real one.
  CheckDlgButton(dialog.Window(), 6012, BST_CHECKED);
  Send(firstPage, WM_COMMAND, Command(6012, BN_CLICKED));
  EXPECT_EQ(Value(attrid::kWatermarkPages), 1);
  // The read-only bit is set before a new wrapper is made and attached. The box then stays
  // disabled although a watermark is chosen, yet it still shows the stored first-page choice as
  // ticked.
  data.access |= 1;
  GWatermarkFirstPageWrapper readOnly(std::make_unique<GWatermarkFirstPageFeature>(context.get()), kFirstPageControls);
  readOnly.Attach(dialog.Window());
  readOnly.Refresh(true);
  EXPECT_FALSE(dialog.At(6012).enabled);
  EXPECT_EQ(IsDlgButtonChecked(dialog.Window(), 6012), static_cast<UINT>(BST_CHECKED));
}

TEST_F(EffectsTest, AChosenNameThatVanishedIsClearedAtTheNextRefresh) {
  GWatermarkListFeature(context.get()).EnsureDefaults(1252, 4);
  AddRecord("Memo", "Memo");
  GSettingsView view = context->GetSettingsView();
  // Writes the state that choosing an added record would leave, a name with number 999 and pages
  // 0, without going through the combo. The first refresh must leave it alone while the record
  // still exists.
  view.SetString(attrid::kWatermarkChosenName, "Memo");
  view.SetValue(attrid::kWatermarkNumber, 999);
  view.SetValue(attrid::kWatermarkPages, 0);
  dialog.Add(6011);
  GWatermarkWrapper choice(std::make_unique<GWatermarkFeature>(context.get()), kWatermarkControls);
  choice.Attach(dialog.Window());
  choice.Refresh(true);
  EXPECT_EQ(Chosen(), "Memo");
  // The records go while the settings still name one of them. The next refresh has to clear name,
  // number and pages together, because a name without its record would leave a number that refers
  // to nothing.
  RemoveAll(List(), attrid::kWatermarkRecord);
  choice.Refresh(true);
  EXPECT_EQ(Chosen(), "");
  EXPECT_EQ(Value(attrid::kWatermarkNumber), 0);
  EXPECT_EQ(Value(attrid::kWatermarkPages), 2);
  EXPECT_EQ(SendDlgItemMessageW(dialog.Window(), 6011, CB_GETCURSEL, 0, 0), 0) << "shows (none)";
}

TEST_F(EffectsTest, SymmetricalMarginsPublishTheirChoiceAtOnce) {
  Set(attrid::kSymmetricMargins, 1);
  AddButton(dialog, 2119, BS_CHECKBOX);
  GSymmetricalMarginsWrapper wrapper(std::make_unique<GSymmetricalMarginsFeature>(context.get()), kSymmetricControls);
  wrapper.Attach(dialog.Window());
  // The UI state is already set before the first refresh, so what depends on it can be worked out
  // as soon as the wrapper is attached.
  EXPECT_EQ(State(attrid::kSymmetricMarginsChoice), 1) << "published on attachment";
  wrapper.Refresh(true);
  CheckDlgButton(dialog.Window(), 2119, BST_UNCHECKED);
  context->BeginChange(dialog.Window());
  // The message goes to the wrapper directly and not through Send, because Send would close the
  // change scope before the UI state could be checked. At this point the scope is still open and
  // both the state and the setting must have the new value.
  wrapper.OnMessage(WM_COMMAND, Command(2119, BN_CLICKED), 0);
  EXPECT_EQ(State(attrid::kSymmetricMarginsChoice), 0) << "before the rules run";
  EXPECT_EQ(Value(attrid::kSymmetricMargins), 0);
  context->EndChange();
}

TEST_F(EffectsTest, PrintingOnAnotherSizeOffersTheFormsAndFallsBackToThePaper) {
  AddButton(dialog, 6024, BS_CHECKBOX);
  dialog.Add(6033);
  AddButton(dialog, 6034, BS_CHECKBOX);
  dialog.Add(6020, u"Button");
  Set(attrid::kFitToSize, 1);
  Set(attrid::kFitTargetPaper, 30000);  // no such form
  // No paper size feature is passed here, so the wrapper has to manage without one. The tests of
  // the printer's limits further down do pass one.
  GFitToLetterWrapper wrapper(std::make_unique<GFitToLetterFeature>(context.get()), nullptr, kFitControls);
  wrapper.Attach(dialog.Window());
  EXPECT_GT(ComboItems(6033).size(), 1u);
  // The refresh itself writes a setting here, since the target 30000 is replaced by paper 1, so it
  // runs inside a change scope like a user's change.
  context->BeginChange(dialog.Window());
  wrapper.Refresh(true);
  context->EndChange();
  EXPECT_EQ(Value(attrid::kFitTargetPaper), 1) << "the document's paper";
  EXPECT_EQ(IsDlgButtonChecked(dialog.Window(), 6024), static_cast<UINT>(BST_CHECKED));
  EXPECT_TRUE(dialog.At(6033).enabled);
  const std::vector<std::u16string> items = ComboItems(6033);
  // The entry is looked up by its text because its index depends on the forms on offer. The check
  // that it was found keeps the subtraction below from selecting a position past the end.
  const auto a4 = std::find(items.begin(), items.end(), u"A4");
  ASSERT_NE(a4, items.end());
  SendDlgItemMessageW(dialog.Window(), 6033, CB_SETCURSEL, static_cast<WPARAM>(a4 - items.begin()), 0);
  Send(wrapper, WM_COMMAND, Command(6033, CBN_SELCHANGE));
  EXPECT_EQ(Value(attrid::kFitTargetPaper), 23);
  CheckDlgButton(dialog.Window(), 6034, BST_CHECKED);
  Send(wrapper, WM_COMMAND, Command(6034, BN_CLICKED));
  EXPECT_EQ(Value(attrid::kScaleToFit), 1);
  CheckDlgButton(dialog.Window(), 6024, BST_UNCHECKED);
  // Turning the option off disables the size list and the scaling box but leaves the target at 23.
  // The list shows Letter meanwhile, so what it displays must not be read back as the stored
  // target.
  Send(wrapper, WM_COMMAND, Command(6024, BN_CLICKED));
  EXPECT_EQ(Value(attrid::kFitToSize), 0);
  EXPECT_EQ(Value(attrid::kFitTargetPaper), 23) << "kept for the next time";
  EXPECT_FALSE(dialog.At(6033).enabled);
  EXPECT_FALSE(dialog.At(6034).enabled);
  EXPECT_EQ(ComboItems(6033)[static_cast<size_t>(SendDlgItemMessageW(dialog.Window(), 6033, CB_GETCURSEL, 0, 0))],
            u"Letter")
      << "off: the document's paper shows";
}

// ---- printing on another size at the printer's limits ----------------------------------------------------

class FitToPageLimitsTest : public PaperTest {
 protected:
  // The two settings start at 0 and are added here because the tests and the wrapper need them in
  // place. The controls follow, with the size list as a drop-down list the user cannot type into.
  void SetUp() override {
    PaperTest::SetUp();
    Settings()->AddChild(new GValueAttribute(0, attrid::kScaleToFit));
    Settings()->AddChild(new GValueAttribute(0, attrid::kScaleFromLarge));
    AddCheck(6024);
    AddStyled(6033, u"ComboBox", CBS_DROPDOWNLIST);
    AddCheck(6034);
    AddStyled(6020, u"Button", BS_GROUPBOX);
  }
  std::unique_ptr<GFitToLetterWrapper> Attach() {
    auto wrapper = std::make_unique<GFitToLetterWrapper>(std::make_unique<GFitToLetterFeature>(context.get()),
                                                         std::make_unique<GPaperSizeFeature>(context.get()),
                                                         kFitControls);
    // Attaching can already change the paper and the fit setting when the paper is beyond the
    // printer's limits. Attach and the first refresh therefore share one change scope.
    context->BeginChange(dialog.Window());
    wrapper->Attach(dialog.Window());
    wrapper->Refresh(true);
    context->EndChange();
    return wrapper;
  }
  std::vector<std::u16string> Sizes() {
    std::vector<std::u16string> items;
    HWND combo = GetDlgItem(dialog.Window(), 6033);
    for (LRESULT i = 0, count = SendMessageW(combo, CB_GETCOUNT, 0, 0); i < count; ++i) {
      char16_t buffer[64] = {};
      SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(buffer));
      items.push_back(buffer);
    }
    return items;
  }
};

TEST_F(FitToPageLimitsTest, APaperBeyondTheLimitsAtAttachPrintsOnAnotherSizeOrPutsThePrintOnSizeBack) {
  constexpr int16_t k11x17 = 21;
  constexpr int16_t kLegal = 6;
  constexpr int16_t kA4 = 23;
  struct Case {
    int16_t paper;
    int16_t largePaperScaling;
    int16_t paperAfter;
    int16_t fitAfter;
  } cases[] = {
      {k11x17, 1, k11x17, 1},  // scaled down onto the print-on size
      {k11x17, 0, kA4, 0},     // the print-on size becomes the paper, fit to page off
      {kLegal, 0, kLegal, 0},  // within the limits: untouched
      {kLegal, 1, kLegal, 0},
  };
  // The limit must be in place before the wrappers are attached, since they compare the paper with
  // it at that moment. With Legal as the largest size, 11x17 is too big and Legal itself still
  // fits.
  SetLargestSize(kLegal);
  for (const Case& c : cases) {
    // The settings are written again for each row because a row can leave them changed: the first
    // leaves fit to page on and the second leaves A4 as the paper.
    Set(attrid::kPaper, c.paper);
    Set(attrid::kFitToSize, 0);
    Set(attrid::kFitTargetPaper, kA4);
    Set(attrid::kScaleFromLarge, c.largePaperScaling);
    // A new wrapper is attached for each row, as the adjustment takes place on attachment. Paper
    // 21 with large-paper scaling off ends as 23 with fit to page off, while with scaling on it
    // stays 21 and fit to page goes to 1.
    auto wrapper = Attach();
    EXPECT_EQ(Value(attrid::kPaper), c.paperAfter) << c.paper << " scaling " << c.largePaperScaling;
    EXPECT_EQ(Value(attrid::kFitToSize), c.fitAfter) << c.paper << " scaling " << c.largePaperScaling;
    EXPECT_EQ(IsDlgButtonChecked(dialog.Window(), 6024), c.fitAfter == 1 ? static_cast<UINT>(BST_CHECKED) : 0u);
  }
}

TEST_F(FitToPageLimitsTest, ASavedCustomSizeJoinsTheTargetListAtTheNextRefresh) {
  auto wrapper = Attach();
  const std::vector<std::u16string> before = Sizes();
  ASSERT_FALSE(before.empty());
  EXPECT_EQ(std::count(before.begin(), before.end(), u"Wide"), 0);
  context->BeginChange(dialog.Window());
  // The size is saved through a separate feature object, so the wrapper is not told of it
  // directly. It has to notice the new size through the shared context when it refreshes.
  GPaperSizeFeature sizes(context.get());
  sizes.BeginCustomEdit(1);
  sizes.SetWorkingName("Wide");
  sizes.SetWorkingWidth(1000);
  sizes.SetWorkingHeight(1200);
  ASSERT_TRUE(sizes.SaveWorking());
  // A plain refresh has to be enough, because a forced one would rebuild the list anyway and prove
  // nothing about noticing the change.
  wrapper->Refresh(false);
  context->EndChange();
  const std::vector<std::u16string> after = Sizes();
  EXPECT_EQ(std::count(after.begin(), after.end(), u"Wide"), 1) << "the saved size is offered without reopening";
  // Exactly one more entry means the list was rebuilt cleanly: appending to the old entries would
  // give duplicates, and dropping some would make it shorter.
  EXPECT_EQ(after.size(), before.size() + 1);
}

}  // namespace
}  // namespace drvtest
