// Settings views, features, wrappers with their control state, the control adapters, the tray paper
// check and the label lookups.
#include <gtest/gtest.h>

#include "core/optcodes.h"
#include "fakectl.h"
#include "runtime/paperdev.h"
#include "ui/feature.h"
#include "ui/wrapper.h"
#include "uitestctx.h"

namespace drvtest {
namespace {

// Makes a handle out of a number with no window behind it. It serves to open change scopes in
// tests that have no dialog, so it must not be used where a real window is needed.
HWND FakeWindow(uintptr_t n) { return reinterpret_cast<HWND>(n); }

using SettingsViewTest = UIContextTest;

TEST_F(SettingsViewTest, ATypedLookupJudgesOnlyTheFirstMatch) {
  // Collate as a string inside the page layout comes first depth-first; a value collate follows at the end.
  auto* layout = dynamic_cast<GAttributeComposite*>(Settings()->FindById(attrid::kPageLayout));
  layout->AddChild(new GStringAttribute("two", attrid::kCollate));
  // The lookups below still find the string just added, so it is not the one removed here. The
  // value added next then comes after it in the search order.
  DropObject(Settings()->RemoveById(attrid::kCollate));
  Settings()->AddChild(new GValueAttribute(1, attrid::kCollate));  // deeper in pre-order than the layout's
  GSettingsView view = context->GetSettingsView();
  EXPECT_TRUE(view.Contains(attrid::kCollate));
  EXPECT_EQ(view.FindValue(attrid::kCollate), nullptr) << "the first match is a string";
  EXPECT_NE(view.FindString(attrid::kCollate), nullptr);
  // The variable starts at 5 so that the 0 below proves a failed read resets it instead of leaving
  // the caller's old number in place.
  int16_t value = 5;
  EXPECT_FALSE(view.GetValue(attrid::kCollate, value));
  EXPECT_EQ(value, 0);
  EXPECT_FALSE(view.SetValue(attrid::kCollate, 1)) << "nothing to write";
  std::string text;
  EXPECT_TRUE(view.GetString(attrid::kCollate, text));
  EXPECT_EQ(text, "two");
  // Copies is a value, so reading it as a string fails. The text still holds "two" from the read
  // before, and the check that follows shows it is emptied.
  EXPECT_FALSE(view.GetString(attrid::kCopies, text));
  EXPECT_TRUE(text.empty());
}

TEST_F(SettingsViewTest, NarrowedWritesAndReadOnlyViews) {
  GSettingsView view = context->GetSettingsView();
  // A failed entry must leave the view where it was, or the entry into the page layout on the next
  // line would not succeed.
  EXPECT_FALSE(view.EnterComposite(attrid::kCopies)) << "not a composite";
  ASSERT_TRUE(view.EnterComposite(attrid::kPageLayout));
  context->BeginChange(FakeWindow(1));
  EXPECT_TRUE(view.SetValue(attrid::kPageOrder, 2));
  EXPECT_FALSE(view.SetValue(attrid::kCopies, 2)) << "outside the narrowed composite";
  EXPECT_TRUE(view.IsChanged(attrid::kPageOrder));
  EXPECT_FALSE(view.IsChanged(attrid::kCopies));
  // Creating a value succeeds inside the narrowed composite but does not add its id to the changed
  // ones. Code that watches the list of changed ids will not hear of it.
  EXPECT_TRUE(view.CreateValue(3, attrid::kPageBorders));
  EXPECT_EQ(context->GetChangedIds(), std::vector<int32_t>{attrid::kPageOrder}) << "creation is not recorded";
  context->EndChange();

  for (GSettingsView readOnly : {context->GetDefaultsView(), context->GetConfigurationView()}) {
    EXPECT_TRUE(readOnly.IsReadOnly());
    // The present number of copies is read first so that the write below asks for a different one.
    // A refusal then cannot be mistaken for a write that had nothing to do.
    int16_t copies = 0;
    readOnly.GetValue(attrid::kCopies, copies);
    EXPECT_FALSE(readOnly.SetValue(attrid::kCopies, static_cast<int16_t>(copies + 1)));
    EXPECT_FALSE(readOnly.CreateValue(1, kStateA));
    EXPECT_FALSE(readOnly.Contains(kStateA));
  }
}

TEST_F(SettingsViewTest, StringsAreWrittenOnlyWhenTheyDiffer) {
  Settings()->AddChild(new GStringAttribute("Plain", attrid::kOtherMediaType));
  GSettingsView view = context->GetSettingsView();
  context->BeginChange(FakeWindow(1));
  // Writing the same text still returns true, since the string exists, but its id is not recorded.
  // The return value tells whether there was something to write to, not whether it changed.
  EXPECT_TRUE(view.SetWString(attrid::kOtherMediaType, u"Plain"));
  EXPECT_TRUE(context->GetChangedIds().empty());
  EXPECT_TRUE(view.SetWString(attrid::kOtherMediaType, u"Glossy"));
  std::u16string text;
  EXPECT_TRUE(view.GetWString(attrid::kOtherMediaType, text));
  EXPECT_EQ(text, u"Glossy");
  EXPECT_FALSE(view.SetString(attrid::kOtherPaperSource, "x")) << "no such string";
  // After this call the view reads "Plain" again, the text from before the scope, although the
  // scope is still open. The written "Glossy" does not last beyond it.
  context->CommitChanges();
  EXPECT_TRUE(view.GetWString(attrid::kOtherMediaType, text));
  EXPECT_EQ(text, u"Plain");
  context->EndChange();
}

// ---- features ---------------------------------------------------------------------------------------

using FeatureTest = UIContextTest;

TEST_F(FeatureTest, ASettingFeatureReadsAndWritesItsSettingThroughTheView) {
  GSettingFeature feature(context.get(), attrid::kPagesPerSheet);
  EXPECT_EQ(feature.GetValue(), 1);
  EXPECT_EQ(feature.GetState(), uistate::kShown);
  EXPECT_TRUE(feature.IsAvailable());
  context->BeginChange(FakeWindow(1));
  // A change is judged against the state at the start of the scope, so the feature reports none
  // until the write below.
  EXPECT_FALSE(feature.IsChanged());
  EXPECT_TRUE(feature.SetValue(4));
  EXPECT_TRUE(feature.IsChanged());
  EXPECT_EQ(feature.GetValue(), 4);
  EXPECT_EQ(feature.GetSettingValue(attrid::kCopies), 1);
  EXPECT_EQ(feature.GetSettingValue(attrid::kDuplex), 0) << "absent";
  context->EndChange();
  GSettingFeature missing(context.get(), attrid::kDuplex);
  EXPECT_FALSE(missing.SetValue(1));
}

TEST_F(FeatureTest, ARangeFeatureTakesItsLimitsFromTheConfiguration) {
  GObject* configuration = env->GetPrinterSettings();
  RemoveAll(configuration, attrid::kCopiesRange);
  configuration->AddChild(new GRangeAttribute(1, 999, 1, 1, attrid::kCopiesRange));
  GRangeFeature copies(context.get(), attrid::kCopies, attrid::kCopiesRange);
  EXPECT_EQ(copies.GetMin(), 1);
  EXPECT_EQ(copies.GetMax(), 999);
  EXPECT_EQ(copies.GetStep(), 1);
  EXPECT_EQ(copies.GetRangeValue(), 1);
  // The id given for the range belongs to a plain value here. The feature reports a maximum of 0
  // in that case, so callers must not take 0 for a real limit.
  GRangeFeature none(context.get(), attrid::kCopies, attrid::kCopies);
  EXPECT_EQ(none.GetMax(), 0) << "the configuration's copies is no range";
}

TEST_F(FeatureTest, TheTrayPaperCheckAsksTheInstalledTraysLists) {
  GTrayPaperCheck check(context.get());
  GObject* configuration = env->GetPrinterSettings();
  RemoveAll(configuration, attrid::kTrayPaperLists);
  // Without per-tray lists there is nothing to restrict the paper, so each code counts as offered,
  // the custom size 0x4001 included.
  for (int16_t code : {1, 23, 0x4001}) EXPECT_TRUE(check.IsPaperOffered(code)) << "no per-tray lists: " << code;

  auto* lists = new GAttributeComposite(attrid::kTrayPaperLists);
  // Which trays the model has: take the first installed input tray's id, and one no tray has.
  GObject* devices = configuration->FindById(attrid::kPaperHandlingDevices);
  ASSERT_NE(devices, nullptr);
  // The value -1 stands for "no tray yet" and ends both loops once a tray is found. Id 0 counts as
  // a tray, which is why the tests compare with zero and not for truth.
  int16_t trayId = -1;
  std::unique_ptr<GIterator> d = devices->CreateIterator();
  while (trayId < 0 && d && d->Next()) {
    auto* device = dynamic_cast<GPaperHandlingDevice*>(d->Current());
    // Devices that are not inputs or are not installed are passed over, because a list for one of
    // their trays would not make a paper available.
    if (device == nullptr || device->GetKind() != GPaperHandlingDevice::kInput || !device->IsInstalled()) continue;
    std::unique_ptr<GIterator> t = device->CreateIterator();
    while (trayId < 0 && t && t->Next()) {
      if (auto* tray = dynamic_cast<GTray*>(t->Current())) trayId = tray->GetId();
    }
  }
  ASSERT_GE(trayId, 0);
  auto* taken = new GOptMediaComposite(trayId, 0);
  taken->Append(23);
  lists->AddChild(taken);
  // Adding 1000 to a real tray's id gives one the printer is taken not to have. Paper 6 is listed
  // for that tray alone, so the check must compare the lists with the installed trays and not just
  // search them.
  auto* elsewhere = new GOptMediaComposite(static_cast<int16_t>(trayId + 1000), 0);
  elsewhere->Append(6);
  lists->AddChild(elsewhere);
  // With these lists in place, 23 is offered through the installed tray, 6 and 1 are refused, and
  // 0x4001 is accepted although neither list names it.
  configuration->AddChild(lists);
  EXPECT_TRUE(check.IsPaperOffered(23));
  EXPECT_FALSE(check.IsPaperOffered(6)) << "only a tray the printer does not have takes it";
  EXPECT_FALSE(check.IsPaperOffered(1));
  EXPECT_TRUE(check.IsPaperOffered(0x4001)) << "a custom size: a tray that lists any paper";
}

TEST_F(FeatureTest, LabelLookupsGiveTheStringIdsOfTheirCodes) {
  // The function pointer lets one loop run three different lookups, which therefore have to keep
  // the same signature. The rows pick the edges: the first and last codes and the ones just
  // outside them, which give 0xFFFF.
  struct Case {
    uint16_t (*lookup)(int16_t);
    int16_t code;
    uint16_t expected;
  } cases[] = {
      {uilabel::BookletChoiceToStringId, 0, 11032},  {uilabel::BookletChoiceToStringId, 8, 11040},
      {uilabel::BookletChoiceToStringId, 9, 11098},  {uilabel::BookletChoiceToStringId, 14, 13624},
      {uilabel::BookletChoiceToStringId, 15, 0xFFFF}, {uilabel::BookletChoiceToStringId, -1, 0xFFFF},
      {uilabel::PageCountToStringId, 1, 16010},      {uilabel::PageCountToStringId, 16, 16015},
      {uilabel::PageCountToStringId, 3, 0xFFFF},     {uilabel::PageOrderToStringId, 0, 11047},
      {uilabel::PageOrderToStringId, 3, 11050},      {uilabel::PageOrderToStringId, 4, 0xFFFF},
  };
  for (const Case& c : cases) EXPECT_EQ(c.lookup(c.code), c.expected) << c.code;
  EXPECT_EQ(uilabel::TrayIdToStringId(*context, 0x7000), 0xFFFF) << "a tray id the tray map does not hold";
}

// ---- wrappers -----------------------------------------------------------------------------------------

// A wrapper whose state comes from a UI-state value, as the rules write it.
class StateFeature : public GSettingFeature {
 public:
  // The base class needs the id of a setting, and copies serves for that. What the tests control
  // is the state id, whose value decides whether the controls are shown, disabled or hidden.
  StateFeature(GUIContext* context, int32_t stateId) : GSettingFeature(context, attrid::kCopies), stateId_(stateId) {}
  // The state is read afresh on each call and not stored, so a value written between two refreshes
  // takes effect at the second. If the id is absent, the local 0 is what comes back.
  int16_t GetState() override {
    int16_t state = 0;
    GetContext()->GetUIStateView().GetValue(stateId_, state);
    return state;
  }

 private:
  int32_t stateId_;
};

class TestWrapper : public GWrapper {
 public:
  using GWrapper::GWrapper;
  // A forced update adds 10 and a plain one adds 1, so a single sum tells the two apart: 10 means
  // one full refresh and no plain one.
  void UpdateControls(bool force) override { updates += force ? 10 : 1; }
  void OnCommand() override { ++commands; }
  // Takes the feature's state over into the wrapper, which shows, hides or enables the controls
  // when that state differs from the last one.
  void InitControls() override { SetState(GetFeature()->GetState()); }
  int updates = 0;
  int commands = 0;
};

// The row after {0, 0} is there to prove that reading stops at the terminator, and 3099 is listed
// without being in the dialog, so the wrapper has to cope with a missing control.
constexpr GControlEntry kControls[] = {{3015, 323}, {3017, 323}, {3099, -1}, {0, 0}, {4000, 1}};

class FeatureWrapperTest : public UIContextTest {
 protected:
  void SetUp() override {
    UIContextTest::SetUp();
    dialog.Add(3015);
    dialog.Add(3017, u"ListBox");  // 3099 is not in the dialog
    wrapper = std::make_unique<TestWrapper>(std::make_unique<StateFeature>(context.get(), kStateA), kControls);
    wrapper->Attach(dialog.Window());
  }
  // Writes the UI state value that StateFeature reads and leaves the wrapper untouched. The
  // controls follow at the next Refresh.
  void SetState(int16_t state) { context->GetUIStateView().SetValue(kStateA, state); }
  // Hides and disables 3015 behind the wrapper's back: a refresh that touches it shows again.
  void Disturb() {
    ShowWindow(dialog.At(3015).window, SW_HIDE);
    EnableWindow(dialog.At(3015).window, FALSE);
  }
  bool Disturbed() { return !dialog.At(3015).visible && !dialog.At(3015).enabled; }

  FakeDialog dialog;
  std::unique_ptr<TestWrapper> wrapper;
};

TEST_F(FeatureWrapperTest, TheControlListEndsAtItsTerminator) {
  ASSERT_EQ(wrapper->GetControlList().size(), 3u);
  EXPECT_EQ(wrapper->GetControlId(1), 3017);
  // Three entries come before the terminator, so index 3 is past the end and gives 0 instead of
  // reading on into the row for 4000.
  EXPECT_EQ(wrapper->GetControlId(3), 0);
  EXPECT_TRUE(wrapper->OwnsControl(3099));
  // Adding 0x10000 leaves the low 16 bits at 3015. A WM_COMMAND parameter carries the notification
  // code above the id, so it can be passed here without masking.
  EXPECT_TRUE(wrapper->OwnsControl(3015 + 0x10000)) << "compared as 16 bits";
  EXPECT_FALSE(wrapper->OwnsControl(4000));
  EXPECT_TRUE(wrapper->OwnsWindow(dialog.At(3017).window));
  // Control 3099 is listed but absent, and looking it up in the dialog gives null. A bare
  // comparison of handles would then claim a null window as the wrapper's own.
  EXPECT_FALSE(wrapper->OwnsWindow(nullptr));
  EXPECT_EQ(wrapper->OnMessage(WM_COMMAND, 3015, 0), 1);
  EXPECT_EQ(wrapper->OnMessage(WM_HSCROLL, 3015, 0), 0);
  EXPECT_EQ(wrapper->commands, 1);
}

TEST_F(FeatureWrapperTest, StateChangesTouchTheControlsOnlyWhenTheStateChanges) {
  wrapper->Refresh(true);
  EXPECT_EQ(wrapper->updates, 10);
  EXPECT_TRUE(dialog.At(3015).visible && dialog.At(3015).enabled);
  // The disturbed control acts as a probe: if a refresh applied the state again, 3015 would be
  // visible and enabled afterwards.
  Disturb();
  wrapper->Refresh(false);
  EXPECT_TRUE(Disturbed()) << "the same state again touches nothing";
  wrapper->Refresh(true);
  EXPECT_TRUE(Disturbed()) << "a full refresh updates the values, not an unchanged state";
  // The control is put right by hand because, as just shown, no refresh does so while the state
  // stays the same. The steps below need it visible and enabled to start from.
  ShowWindow(dialog.At(3015).window, SW_SHOWNORMAL);
  EnableWindow(dialog.At(3015).window, TRUE);

  SetState(uistate::kDisabled);
  wrapper->Refresh(false);
  EXPECT_TRUE(dialog.At(3015).visible) << "disabled, not hidden";
  EXPECT_FALSE(dialog.At(3015).enabled);
  EXPECT_FALSE(dialog.At(3017).enabled);

  SetState(uistate::kShown);
  wrapper->Refresh(false);
  EXPECT_TRUE(dialog.At(3015).enabled);

  SetState(uistate::kHidden);
  wrapper->Refresh(false);
  EXPECT_FALSE(dialog.At(3015).visible);
  EXPECT_FALSE(dialog.At(3015).enabled);

  // The control is made visible by hand while the last applied state is hidden. State 7 must not
  // hide it again or enable it, so it ends up visible but still disabled.
  ShowWindow(dialog.At(3015).window, SW_SHOWNORMAL);
  SetState(7);  // no state: nothing happens
  wrapper->Refresh(false);
  EXPECT_TRUE(dialog.At(3015).visible && !dialog.At(3015).enabled);

  wrapper->Attach(dialog.Window());  // a new dialog window: everything is applied anew
  SetState(uistate::kShown);
  wrapper->Refresh(false);
  EXPECT_TRUE(dialog.At(3015).visible && dialog.At(3015).enabled);
}

TEST_F(FeatureWrapperTest, AReadOnlySheetEnablesNoControlButStillShowsThem) {
  data.access = 1;
  // SetUp attached the wrapper while the sheet could still be written, so it is attached again now
  // that the access flag is set.
  wrapper->Attach(dialog.Window());
  // Shown comes twice so that the return from disabled is tested too. That change of state is the
  // one that would enable the controls on a writable sheet.
  for (int16_t state : {uistate::kShown, uistate::kDisabled, uistate::kShown}) {
    SetState(state);
    wrapper->Refresh(false);
    EXPECT_TRUE(dialog.At(3015).visible);
    EXPECT_FALSE(dialog.At(3015).enabled) << state;
    EXPECT_FALSE(dialog.At(3017).enabled) << state;
  }
}

TEST_F(FeatureWrapperTest, ComboAndListAdaptersSpeakToTheirControl) {
  GDlgComboBox combo;
  combo.Attach(dialog.Window(), 3015);
  EXPECT_EQ(combo.GetSelectedData(), -1) << "an empty combo";
  std::string text;
  EXPECT_FALSE(combo.GetSelectedText(text));
  EXPECT_EQ(combo.AddItem(u"One", 1), 0);
  EXPECT_EQ(combo.AddItem(u"Four", 4), 1);
  EXPECT_EQ(combo.AddItem(u"Sixteen", 16), 2);
  EXPECT_TRUE(combo.HasData(4));
  EXPECT_FALSE(combo.HasData(5));
  combo.SelectByData(16);
  EXPECT_EQ(combo.GetCurSel(), 2);
  // Asking for data that no item has must not clear the selection, so a caller that needs to know
  // whether the item exists has to ask HasData first.
  combo.SelectByData(5);
  EXPECT_EQ(combo.GetCurSel(), 2) << "no item with the data: the selection stays";
  combo.SelectString(u"Four");
  EXPECT_EQ(combo.GetSelectedData(), 4);
  EXPECT_TRUE(combo.GetSelectedText(text));
  EXPECT_EQ(text, "Four");
  combo.SelectString(u"four");
  EXPECT_EQ(combo.GetSelectedData(), 4) << "compared with case";
  combo.DeleteString(0);
  EXPECT_EQ(combo.GetCount(), 2);
  combo.ResetContent();
  EXPECT_EQ(combo.GetCount(), 0);

  GDlgListBox list;
  list.Attach(dialog.Window(), 3017);
  // The list box reports no selection as 0xFFFF where the combo box reports -1, so the two results
  // cannot be tested with the same constant.
  EXPECT_EQ(list.GetSelectedData(), 0xFFFF) << "an empty list box";
  // The data 0x8001 has its top bit set and must come back as 32769. Read as a signed 16-bit
  // number it would be -32767 and the comparison would fail.
  list.AddItem(u"Draft", 0x8001);
  list.AddItem(u"Confidential", 2);
  list.SelectByData(0x8001);
  EXPECT_EQ(list.GetSelectedData(), 0x8001);
  std::u16string wide;
  EXPECT_TRUE(list.GetSelectedText(wide));
  EXPECT_EQ(wide, u"Draft");
  // Deleting the selected item does not move the selection to the one that is left. The count is 1
  // but the selected data is 0xFFFF, so the caller must select again.
  list.DeleteByText(u"Draft");
  EXPECT_EQ(list.GetCount(), 1);
  EXPECT_EQ(list.GetSelectedData(), 0xFFFF);

  GDlgComboBox absent;
  absent.Attach(dialog.Window(), 3099);
  EXPECT_EQ(absent.AddItem(u"x", 1), -1) << "a control the dialog lacks";
  EXPECT_EQ(absent.GetSelectedData(), -1);
}

}  // namespace
}  // namespace drvtest
