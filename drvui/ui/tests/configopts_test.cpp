// The Configure page's options: the printer memory, the duplexing unit and manual duplexing, Update Now,
// the printer model with its configuration sources, and the optional paper sources.
#include <gtest/gtest.h>

#include "devtestctx.h"
#include "runtime/formtray.h"
#include "runtime/osfactry.h"
#include "ui/configopts.h"
#include "winplat/commctrl.h"

namespace drvtest {
namespace {

// Each table closes with a {0, 0} pair, so new controls go in front of it. MemoryTest::SetUp
// creates only 7091 and 7092 of the ids listed here, so the wrapper also has to work with a table
// that names more controls than its fixture adds.
constexpr GControlEntry kMemoryControls[] = {{7091, 611}, {7092, 611}, {7093, 611}, {7043, -1}, {7040, -1}, {0, 0}};
constexpr GControlEntry kDuplexUnitControls[] = {{7023, 607}, {0, 0}};
constexpr GControlEntry kManualDuplexControls[] = {{7039, 640}, {0, 0}};
constexpr GControlEntry kUpdateNowControls[] = {{7052, 605}, {7050, -1}, {0, 0}};
constexpr GControlEntry kModelControls[] = {{7013, 612}, {7010, -1}, {0, 0}};
constexpr GControlEntry kSourcesControls[] = {{7037, 604}, {7038, 604}, {7020, -1}, {0, 0}};

// ---- printer memory --------------------------------------------------------------------------------

class MemoryTest : public DeviceOptionTest {
 protected:
  // The base SetUp runs first because the wrapper is built from its context and attached to its
  // dialog. The controls are added before Attach, and the forced Refresh last fills them from the
  // settings.
  void SetUp() override {
    DeviceOptionTest::SetUp();
    dialog.Add(7091, u"Edit");
    dialog.Add(7092, u"msctls_updown32");
    wrapper = std::make_unique<GPrinterMemoryWrapper>(std::make_unique<GPrinterMemoryFeature>(context.get()),
                                                      kMemoryControls, kConfigureMemoryList);
    wrapper->Attach(dialog.Window());
    wrapper->OnAttach();
    wrapper->Refresh(true);
  }
  // The wrapper owns a feature that was built on a raw pointer to the context, so it is destroyed
  // before the base class takes its state down.
  void TearDown() override {
    wrapper.reset();
    DeviceOptionTest::TearDown();
  }
  // Types the text and leaves the edit, as the dialog reports it.
  int16_t Type(const std::u16string& text) {
    // The text alone stores nothing in these tests. The value is taken when EN_KILLFOCUS arrives,
    // and that message is sent inside a change scope.
    SetDlgItemTextW(dialog.Window(), 7091, text.c_str());
    context->BeginChange(dialog.Window());
    const int16_t mark = wrapper->OnMessage(WM_COMMAND, Command(7091, EN_KILLFOCUS), 0);
    context->EndChange();
    return mark;
  }
  // The up-down notice is built by hand. A positive iDelta moves to the next larger list value and
  // a negative one to the next smaller. The handler must answer 1 on each call, also at an end of
  // the list where the value cannot move.
  void Arrow(int delta) {
    NMUPDOWN notice{};
    notice.hdr.hwndFrom = dialog.At(7092).window;
    notice.hdr.idFrom = 7092;
    notice.hdr.code = UDN_DELTAPOS;
    notice.iDelta = delta;
    context->BeginChange(dialog.Window());
    EXPECT_EQ(wrapper->OnMessage(WM_NOTIFY, 7092, reinterpret_cast<LPARAM>(&notice)), 1);
    context->EndChange();
  }

  std::unique_ptr<GPrinterMemoryWrapper> wrapper;
};

TEST_F(MemoryTest, TypedMemoryIsTakenDownToTheNextListValueAndTextThatIsNoNumberKeepsTheValue) {
  struct Case {
    std::u16string typed;
    // In the rows with a usable number this differs from the expected result, so a wrapper that
    // stored nothing would fail. In the rows with unusable text it equals the result, 224, and
    // must survive.
    int16_t before;
    int16_t stored;
  } cases[] = {
      {u"300", 96, 288},  {u"20", 160, 96},   {u"1000", 96, 608},  {u"-5", 416, 96},   {u"96", 608, 96},
      {u"608", 96, 608},  {u"351", 96, 288},  {u"+224", 96, 224},  {u"99999999", 96, 608},
      {u"abc", 224, 224}, {u"12x", 224, 224}, {u"3 0", 224, 224},  {u"-", 224, 224},   {u"", 224, 224},
      {u"1e3", 224, 224}, {u"0x200", 224, 224},
  };
  // Worked rows: 300 lies between 288 and 352 and goes down to 288, and 351 does so too although
  // 352 is only one away. Values below 96 end at 96 and values above 608 at 608. 99999999 must be
  // limited before it is narrowed to int16_t: cut to 16 bits it would be -7937 and end at 96
  // instead of 608.
  for (const Case& c : cases) {
    ASSERT_TRUE(Set(attrid::kMemorySize, c.before));
    Type(c.typed);
    EXPECT_EQ(Value(attrid::kMemorySize), c.stored) << "typed \"" << winplat::Utf16ToUtf8(c.typed) << "\"";
    // When nothing was typed only the stored value is checked; what the edit then shows is left
    // open.
    if (!c.typed.empty()) {
      EXPECT_EQ(ControlText(7091), Wide(std::to_string(c.stored))) << "the edit shows what is stored";
    }
  }
}

TEST_F(MemoryTest, TheArrowsStepThroughTheListAndStopAtItsEnds) {
  ASSERT_TRUE(Set(attrid::kMemorySize, 96));
  std::vector<int16_t> seen;
  // The list has eight values, so seven steps lead from 96 to 608 and the eighth must stay there.
  // The last gap, 480 to 608, is 128 where the others are 64, so a fixed step of 64 would fail
  // here: the arrows have to follow the list.
  for (int i = 0; i < 8; ++i) {
    Arrow(1);
    seen.push_back(Value(attrid::kMemorySize));
  }
  EXPECT_EQ(seen, (std::vector<int16_t>{160, 224, 288, 352, 416, 480, 608, 608}));
  seen.clear();
  for (int i = 0; i < 8; ++i) {
    Arrow(-1);
    seen.push_back(Value(attrid::kMemorySize));
  }
  EXPECT_EQ(seen, (std::vector<int16_t>{480, 416, 352, 288, 224, 160, 96, 96}));
  // A value outside the list is first brought into it.
  ASSERT_TRUE(Set(attrid::kMemorySize, 1200));
  // The step points away from the list, so the expected result is the end itself: 1200 comes down
  // to 608 and the upward step adds nothing. The downward step from 20 below is the mirror case
  // and gives 96.
  Arrow(1);
  EXPECT_EQ(Value(attrid::kMemorySize), 608);
  ASSERT_TRUE(Set(attrid::kMemorySize, 20));
  Arrow(-1);
  EXPECT_EQ(Value(attrid::kMemorySize), 96);
  // The up-down control's own range has to match the first and last list values.
  EXPECT_EQ(View(7092).minimum, 96);
  EXPECT_EQ(View(7092).maximum, 608);
}

TEST_F(MemoryTest, ARangeListIsPutInOrderAndTypedValuesGoDownToTheStep) {
  // A list that starts with 0 is a range of two ends and a step. {0, 16, 256, 16} takes 100 down
  // to 96, which is 16 plus five steps of 16. Ends given in reverse are swapped, and a negative
  // minimum is raised to 0. In {1, 40, 64, 128} the 40 is not a memory value, since the minimum is
  // 64. {7} and {1, 0} yield no values and fall back to 16 to 384.
  struct Case {
    std::vector<int16_t> list;
    int32_t typed;
    int16_t minimum, maximum, snapped;
  } cases[] = {
      {{0, 16, 256, 16}, 100, 16, 256, 96},  {{0, 256, 16, 16}, 300, 16, 256, 256},
      {{0, -8, 64, 8}, 5, 0, 64, 0},         {{7}, 1000, 16, 384, 384},
      {{1, 40, 64, 128}, 100, 64, 128, 64},  {{1, 0}, 5, 16, 384, 16},
  };
  for (const Case& c : cases) {
    // This wrapper is never attached to a window: its limits and Snap depend on the list alone.
    GPrinterMemoryWrapper memory(std::make_unique<GPrinterMemoryFeature>(context.get()), kMemoryControls, c.list);
    EXPECT_EQ(memory.GetMinimum(), c.minimum) << c.list.size();
    EXPECT_EQ(memory.GetMaximum(), c.maximum) << c.list.size();
    EXPECT_EQ(memory.Snap(c.typed), c.snapped) << c.typed;
  }
}

// ---- duplexing unit and manual duplexing ---------------------------------------------------------

TEST_F(DeviceOptionTest, ClearingTheDuplexingUnitTurnsDuplexOffUnlessManualDuplexingIsAllowed) {
  AddButton(7023, BS_AUTOCHECKBOX);
  GDuplexUnitWrapper wrapper(std::make_unique<GDuplexUnitFeature>(context.get()), kDuplexUnitControls);
  wrapper.Attach(dialog.Window());
  // Duplex is 2 before each click. It drops to 0 only in the first row, where the unit is cleared
  // and manual duplexing is 0. With manual duplexing at 3 it stays 2 even without the unit, and
  // ticking the box leaves it alone.
  struct Case {
    int16_t manual;
    bool checked;
    int16_t unit, duplex;
  } cases[] = {{0, false, 0, 0}, {3, false, 0, 2}, {0, true, 1, 2}, {3, true, 1, 2}};
  for (const Case& c : cases) {
    ASSERT_TRUE(Set(attrid::kManualDuplex, c.manual));
    // The stored unit starts as the opposite of the box, so the expected value can only come from
    // the click.
    ASSERT_TRUE(Set(attrid::kDuplexUnit, c.checked ? 0 : 1));
    ASSERT_TRUE(Set(attrid::kDuplex, 2));
    // An automatic check box has already changed its state when BN_CLICKED reaches the dialog, so
    // the test sets the state first and then sends the notification.
    CheckDlgButton(dialog.Window(), 7023, c.checked ? BST_CHECKED : BST_UNCHECKED);
    wrapper.OnMessage(WM_COMMAND, Command(7023, BN_CLICKED), 0);
    EXPECT_EQ(Value(attrid::kDuplexUnit), c.unit) << c.manual << c.checked;
    EXPECT_EQ(Value(attrid::kDuplex), c.duplex) << c.manual << c.checked;
  }
  // The other direction: the box is cleared behind the wrapper's back while the setting is 1, and
  // a forced refresh must tick it again from the setting.
  Set(attrid::kDuplexUnit, 1);
  CheckDlgButton(dialog.Window(), 7023, BST_UNCHECKED);
  wrapper.Refresh(true);
  EXPECT_EQ(View(7023).checked, BST_CHECKED);
}

TEST_F(DeviceOptionTest, ManualDuplexingStoresThreeOrZeroAndSavesTheSettings) {
  AddButton(7039, BS_AUTOCHECKBOX);
  // The page itself writes only 3 or 0. A stored 1 checks that reading is more lenient than
  // writing and still shows a ticked box.
  ASSERT_TRUE(Set(attrid::kManualDuplex, 1));
  GManualDuplexWrapper wrapper(std::make_unique<GManualDuplexFeature>(context.get()), kManualDuplexControls);
  wrapper.Attach(dialog.Window());
  wrapper.OnAttach();
  EXPECT_EQ(View(7039).checked, BST_CHECKED) << "any value but 0 is allowed";
  Put(attrid::kStraightPaperPath, 1);
  // What clearing the box changes depends on the duplexing unit. Without the unit, duplex goes
  // from 1 to 0 and the straight paper path stays 1. With the unit, duplex stays 1 and the
  // straight paper path goes to 0. Ticking the box changes neither.
  struct Case {
    bool checked;
    int16_t unit, manual, duplex, straight;
  } cases[] = {{true, 0, 3, 1, 1}, {false, 0, 0, 0, 1}, {false, 1, 0, 1, 0}, {true, 1, 3, 1, 1}};
  for (const Case& c : cases) {
    // Each row sets these values again, because the click of the row before may have changed
    // duplex or the paper path.
    ASSERT_TRUE(Set(attrid::kDuplexUnit, c.unit));
    ASSERT_TRUE(Set(attrid::kDuplex, 1));
    Set(attrid::kStraightPaperPath, 1);
    CheckDlgButton(dialog.Window(), 7039, c.checked ? BST_CHECKED : BST_UNCHECKED);
    wrapper.OnMessage(WM_COMMAND, Command(7039, BN_CLICKED), 0);
    EXPECT_EQ(Value(attrid::kManualDuplex), c.manual);
    EXPECT_EQ(Value(attrid::kDuplex), c.duplex) << c.checked << c.unit;
    EXPECT_EQ(Value(attrid::kStraightPaperPath), c.straight) << c.checked << c.unit;
    // Saved: the printer model takes the value.
    auto* modelled = dynamic_cast<GValueAttribute*>(env->GetPrinterSettings()->FindById(attrid::kManualDuplex));
    // The attribute is read from the environment's printer settings and not through the context,
    // so the check fails if the click changed only the page's own settings. A missing or
    // differently typed attribute stops the test here, before it is dereferenced.
    ASSERT_NE(modelled, nullptr);
    EXPECT_EQ(modelled->GetValue(), c.manual);
  }
}

// ---- Update Now --------------------------------------------------------------------------------------

TEST_F(DeviceOptionTest, UpdateNowIsEnabledOnlyWhenThePrinterCanBeAskedAndNothingBarsIt) {
  dialog.Add(7052, u"Button");
  GUpdateNowWrapper wrapper(std::make_unique<GUpdateNowFeature>(context.get()), kUpdateNowControls);
  wrapper.Attach(dialog.Window());
  // Both conditions must hold: the bar is exactly 0 and the status is not 0. A bar of -1 disables
  // the button just as 1 does, and no status, not even 2, overrides a bar.
  struct Case {
    int16_t barred, possible;
    bool enabled;
  } cases[] = {{0, 2, true}, {0, 1, true}, {0, 0, false}, {1, 2, false}, {-1, 2, false}, {1, 0, false}};
  for (const Case& c : cases) {
    Put(attrid::kAutoConfigBarred, c.barred);
    Put(attrid::kAgentStatus, c.possible);
    // An unforced refresh has to be enough to bring the button's state up to date.
    wrapper.Refresh(false);
    EXPECT_EQ(dialog.At(7052).enabled, c.enabled) << c.barred << " " << c.possible;
  }
}

TEST_F(DeviceOptionTest, AFailedUpdateNowSaysWhyAndASuccessfulOneStartsTheAgentHidden) {
  dialog.Add(7052, u"Button");
  GUpdateNowWrapper wrapper(std::make_unique<GUpdateNowFeature>(context.get()), kUpdateNowControls);
  wrapper.Attach(dialog.Window());
  // Answer 8 has a message of its own, 11059, while 3 and -1 share 11058. Only answer 0 counts as
  // success: it shows no box and is the only row that returns the mark 1.
  struct Case {
    int16_t answer;
    uint16_t text;
    int16_t mark;
  } cases[] = {{8, 11059, 0}, {3, 11058, 0}, {-1, 11058, 0}, {0, 0, 1}};
  for (const Case& c : cases) {
    context->answer = c.answer;
    // The log of message boxes grows over the whole run, so each row compares against the count
    // taken just before its click.
    const size_t shown = winplat::control::MessageBoxes().size();
    EXPECT_EQ(wrapper.OnMessage(WM_COMMAND, Command(7052, BN_CLICKED), 0), c.mark);
    const auto boxes = winplat::control::MessageBoxes();
    if (c.text == 0) {
      EXPECT_EQ(boxes.size(), shown);
      // After a success the last box in the log belongs to an earlier click, so the checks on its
      // text are skipped.
      continue;
    }
    ASSERT_EQ(boxes.size(), shown + 1) << c.answer;
    EXPECT_EQ(boxes.back().text, Load(c.text));
    EXPECT_EQ(boxes.back().caption, u"For Your Information");
    // The mask keeps only the icon bits of the box type, which leaves the choice of buttons out of
    // the comparison.
    EXPECT_EQ(boxes.back().type & 0xF0u, MB_ICONHAND);
  }
  EXPECT_TRUE(View(7052).focused);
  EXPECT_EQ(wrapper.OnMessage(WM_COMMAND, Command(7052, 5), 0), 0) << "not a click";

  // The real update starts the configuration agent from the driver's folder, hidden.
  context->answer.reset();
  const size_t started = winplat::control::ProgramsStarted().size();
  wrapper.OnMessage(WM_COMMAND, Command(7052, BN_CLICKED), 0);
  const auto programs = winplat::control::ProgramsStarted();
  ASSERT_EQ(programs.size(), started + 1);
  const std::string folder = winplat::Utf16ToUtf8(GetOSFactory()->GetDriverDirectory());
  // The printer name contains a space, so it must stay in quotes to reach the agent as one
  // argument. The comparison is exact, down to the two blanks before /G.
  EXPECT_EQ(programs.back().commandLine, folder + "\\cfgagent.exe  /G /P \"Trevan 5150\" /D \"LPT1:\"");
  // Zero is SW_HIDE.
  EXPECT_EQ(programs.back().show, 0u);
}

// ---- configuration sources ------------------------------------------------------------------------

class ModelTest : public DeviceOptionTest {
 protected:
  // The recorded sources: Auto-Configured (unlabelled unless given), User-Configured with a 5150dtn.
  void AddSources(const std::string& autoLabel, int16_t autoMemory = 288) {
    // In place of the model's own list.
    while (GObject* old = data.settings->RemoveById(attrid::kConfigSources)) DropObject(old);
    // The loop above empties the old list completely, and what RemoveById returns is dropped here
    // by the caller. With one old list left in place, a lookup by id could find that one instead
    // of the new one.
    auto* sources = new GAttributeComposite(attrid::kConfigSources);
    // Each entry's composite has the id 0, so the entries are told apart by their kPrinterModel
    // child, which holds the source's id. The other children are the label and the recorded option
    // values.
    auto entry = [](int16_t id, const std::string& label, int16_t memory, int16_t unit, const std::string& accessory) {
      auto* e = new GAttributeComposite(0);
      e->AddChild(new GValueAttribute(id, attrid::kPrinterModel));
      e->AddChild(new GStringAttribute(label, attrid::kVariantName));
      e->AddChild(new GValueAttribute(memory, attrid::kMemorySize));
      e->AddChild(new GValueAttribute(unit, attrid::kDuplexUnit));
      e->AddChild(new GValueAttribute(0, attrid::kManualDuplex));
      e->AddChild(new GStringAttribute(accessory, attrid::kInputAccessory));
      return e;
    };
    // The order matters to Source(): index 0 is the Auto-Configured entry and index 1 the
    // User-Configured one.
    sources->AddChild(entry(14113, autoLabel, autoMemory, 1, "K4736B"));
    sources->AddChild(entry(14118, "mine", 416, 0, ""));
    data.settings->AddChild(sources);
  }
  // Gives nullptr when there is no source list, or when the child is no composite.
  GAttributeComposite* Source(int index) {
    auto* sources = dynamic_cast<GAttributeComposite*>(data.settings->FindById(attrid::kConfigSources));
    return sources != nullptr ? dynamic_cast<GAttributeComposite*>(sources->ChildAt(static_cast<uint32_t>(index))) : nullptr;
  }
  std::vector<std::u16string> Items() { return View(7013).items; }
  // The item is found by its data, the model or source id, and not by its text. Windows sends no
  // CBN_SELCHANGE for a selection made from code, so the notification is sent by hand.
  void Choose(int16_t id) {
    GDlgComboBox combo;
    combo.Attach(dialog.Window(), 7013);
    combo.SelectByData(id);
    context->BeginChange(dialog.Window());
    wrapper->OnMessage(WM_COMMAND, Command(7013, CBN_SELCHANGE), 0);
    context->EndChange();
  }
  // Kept out of SetUp so that a test can first prepare the sources and the printer data, which the
  // wrapper must see while it is built, attached and refreshed.
  void Make() {
    dialog.Add(7013);
    wrapper = std::make_unique<GPrinterModelWrapper>(std::make_unique<GPrinterModelFeature>(context.get()), kModelControls);
    wrapper->Attach(dialog.Window());
    wrapper->OnAttach();
    wrapper->Refresh(true);
  }
  void TearDown() override {
    wrapper.reset();
    DeviceOptionTest::TearDown();
  }
  std::unique_ptr<GPrinterModelWrapper> wrapper;
};

TEST_F(ModelTest, TheListHoldsTheModelsAndTheLabelledSourcesAndAModelBringsItsOptions) {
  AddSources("");
  Make();
  EXPECT_EQ(Items(), (std::vector<std::u16string>{u"QX Trevan 5150", u"QX Trevan 5150dt", u"QX Trevan 5150dtn",
                                                  u"User-Configured"}))
      << "an unlabelled source is not offered";
  EXPECT_EQ(View(7013).selection, 0) << "927 is the 5150";
  // Choosing a model writes more than its id: memory, duplexing unit, manual duplexing and input
  // accessory follow in the same change.
  Choose(8003);
  EXPECT_EQ(Value(attrid::kPrinterModel), 8003);
  EXPECT_EQ(Value(attrid::kMemorySize), 160);
  EXPECT_EQ(Value(attrid::kDuplexUnit), 1);
  EXPECT_EQ(Value(attrid::kManualDuplex), 0);
  EXPECT_EQ(Text(attrid::kInputAccessory), "K4710B");
  // A recorded source brings its options in the same way: the 416 comes from the entry made in
  // AddSources and replaces the 160 of the model chosen before.
  Choose(14118);
  EXPECT_EQ(Value(attrid::kMemorySize), 416);
  EXPECT_EQ(Text(attrid::kInputAccessory), "");
  EXPECT_EQ(context->updates, 0) << "only Auto-Configured asks the printer";
}

TEST_F(ModelTest, AFailedAutoConfigurationSaysWhyAndAppliesTheRecordedEntry) {
  AddSources("Auto-Configured", 480);
  Make();
  // The recorded entry holds 480 and the setting starts at 96, so the result tells which path ran.
  // Answers 8 and 5 fail and fall back to the entry, giving 480. Answer 0 succeeds and must leave
  // the entry unused, so 96 remains.
  struct Case {
    int16_t answer;
    uint16_t text;
    int16_t memory;
  } cases[] = {{8, 11059, 480}, {5, 11058, 480}, {0, 0, 96}};
  for (const Case& c : cases) {
    ASSERT_TRUE(Set(attrid::kMemorySize, 96));
    // Back to a plain model in each round, so that choosing 14113 is a real change every time.
    ASSERT_TRUE(Set(attrid::kPrinterModel, 8001));
    context->answer = c.answer;
    const size_t shown = winplat::control::MessageBoxes().size();
    Choose(14113);
    const auto boxes = winplat::control::MessageBoxes();
    // The choice itself stands whether or not the printer could be asked.
    EXPECT_EQ(Value(attrid::kPrinterModel), 14113);
    EXPECT_EQ(Value(attrid::kMemorySize), c.memory) << "answer " << c.answer;
    if (c.text == 0) {
      EXPECT_EQ(boxes.size(), shown) << "a successful update applies the device's facts, not the old entry";
      continue;
    }
    ASSERT_EQ(boxes.size(), shown + 1);
    EXPECT_EQ(boxes.back().text, Load(c.text));
    EXPECT_EQ(boxes.back().owner, nullptr);
  }
}

TEST_F(ModelTest, AValueTheEntryHasNotStoredLeavesTheSettingAsItIs) {
  // The model's entries start with every snapshot value "not stored" (-101).
  AddSources("Auto-Configured", -101);
  Make();
  ASSERT_TRUE(Set(attrid::kMemorySize, 160));
  ASSERT_TRUE(Set(attrid::kDuplexUnit, 0));
  // The update has to fail here: after a success the recorded entry would not be applied at all,
  // and the test would show nothing about its values.
  context->answer = 8;
  Choose(14113);
  EXPECT_EQ(Value(attrid::kPrinterModel), 14113);
  // The entry is applied value by value. Its memory is -101 and is passed over, so 160 stays,
  // while its duplexing unit of 1 replaces the 0 set above.
  EXPECT_EQ(Value(attrid::kMemorySize), 160);
  EXPECT_EQ(Value(attrid::kDuplexUnit), 1) << "what the entry stores is applied";
}

TEST_F(ModelTest, RecordingASourceLabelsItsEntryAndRefreshesItsSnapshotWhenTheSourceAsksForIt) {
  // The two results are independent. Auto-Configured without a label gets one and a fresh
  // snapshot. Once labelled, it is refreshed only if the status is not 0, as the row with 2 shows.
  // User-Configured is refreshed even with status 0. 14119 has no entry, so neither happens.
  struct Case {
    uint16_t source;
    std::string label;
    int16_t queryResult;
    bool labelled, refreshed;
  } cases[] = {
      {14113, "", 0, true, true},        {14113, "Auto", 0, false, false}, {14113, "Auto", 2, false, true},
      {14118, "mine", 0, false, true},   {14119, "", 0, false, false},
  };
  // The agent's status is read from the installed options in the environment's printer settings,
  // while the source list is in the test's own settings. Both have to be prepared.
  GObject* installed = env->GetPrinterSettings()->FindById(attrid::kInstalledOptions);
  ASSERT_NE(installed, nullptr);
  for (const Case& c : cases) {
    if (GObject* old = data.settings->RemoveById(attrid::kConfigSources)) DropObject(old);
    AddSources(c.source == 14113 ? c.label : "Auto");
    GValueAttribute status(c.queryResult, attrid::kAgentStatus);
    installed->ReplaceById(attrid::kAgentStatus, &status);
    // 352 differs from the 288 and 416 that the entries start with, so finding it in an entry
    // afterwards proves that a new snapshot was taken.
    ASSERT_TRUE(Set(attrid::kMemorySize, 352));
    GUpdateNowFeature feature(context.get());
    bool refreshed = false;
    EXPECT_EQ(feature.RecordConfigurationSource(c.source, &refreshed), c.labelled) << c.source << c.label;
    EXPECT_EQ(refreshed, c.refreshed) << c.source << " " << c.label << " " << c.queryResult;
    if (c.source == 14119) continue;  // no such entry
    GAttributeComposite* entry = Source(c.source == 14113 ? 0 : 1);
    GSettingsView view(entry, context.get(), true);
    // Starting at 0 makes a failed read count as not refreshed.
    int16_t memory = 0;
    view.GetValue(attrid::kMemorySize, memory);
    EXPECT_EQ(memory == 352, c.refreshed);
    std::string label;
    view.GetString(attrid::kVariantName, label);
    if (c.labelled) {
      EXPECT_EQ(label, "Auto-Configured");
    }
  }
}

TEST_F(ModelTest, AnAutomaticUpdateTheAgentRecordedMarksAutoConfiguredAsTheChoice) {
  AddSources("");
  // Stored before Make, because the wrapper must have acted on it by the time Make returns. The
  // test makes no choice in the list itself.
  GetOSFactory()->SetPrinterDataString(env, u"LastUpdateType", u"Auto");
  Make();
  EXPECT_EQ(Value(attrid::kPrinterModel), 14113);
  // Three models and both sources.
  EXPECT_EQ(Items().size(), 5u) << "the labelled Auto-Configured entry joins the list";
  EXPECT_EQ(Items()[static_cast<size_t>(View(7013).selection)], u"Auto-Configured");
}

// ---- optional paper sources --------------------------------------------------------------------

class SourcesTest : public DeviceOptionTest {
 protected:
  void Make() {
    dialog.Add(7037);
    wrapper = std::make_unique<GPaperSourcesWrapper>(std::make_unique<GPaperSourcesFeature>(context.get()), kSourcesControls);
    wrapper->Attach(dialog.Window());
    wrapper->OnAttach();
    wrapper->Refresh(true);
  }
  // No change scope is opened here, unlike in ModelTest. The tests open their own, so that they
  // can read the changed ids before it closes.
  void Choose(const std::u16string& item) {
    GDlgComboBox combo;
    combo.Attach(dialog.Window(), 7037);
    combo.SelectString(item);
    wrapper->OnMessage(WM_COMMAND, Command(7037, CBN_SELCHANGE), 0);
  }
  void TearDown() override {
    wrapper.reset();
    DeviceOptionTest::TearDown();
  }
  std::unique_ptr<GPaperSourcesWrapper> wrapper;
};

// Two accessories, K4710B and K4736B, share the one Tray 2 item, and that item stands for K4710B.
// A stored K4736B therefore selects (None), the same as a code the list does not know.
TEST_F(SourcesTest, TheTwoSecondTraysShowOnceAsTray2AndAnUnknownAccessoryShowsAsNone) {
  Make();
  EXPECT_EQ(View(7037).items, (std::vector<std::u16string>{u"(None)", u"Tray 2", u"Envelope Feeder"}));
  EXPECT_EQ(View(7037).selection, 0);
  context->GetSettingsView().SetString(attrid::kInputAccessory, "K4736B");
  wrapper->Refresh(true);
  EXPECT_EQ(View(7037).selection, 0) << "listed under the first device's name only";
  context->GetSettingsView().SetString(attrid::kInputAccessory, "K4710B");
  wrapper->Refresh(true);
  EXPECT_EQ(View(7037).selection, 1);
  context->GetSettingsView().SetString(attrid::kInputAccessory, "X9999Z");
  wrapper->Refresh(true);
  EXPECT_EQ(View(7037).selection, 0) << "not in the model's list";
}

TEST_F(SourcesTest, AnotherAccessoryResetsTheSourcesAndDropsTheTraysNoLongerInstalled) {
  Make();
  // Paper sources of the groups, different paper on, and the envelope feeder's and tray 6's assignments.
  for (int32_t id : {attrid::kPaperSource, attrid::kOtherPaperSource, attrid::kLastPageTray, attrid::kFrontCoverSource,
                     attrid::kBackCoverSource})
    Put(id, 6);
  // Different first page is on beforehand so that its reset to 0 can be seen, just as the sources
  // start at 6 and must all end at 19.
  Put(attrid::kDifferentFirstPage, 1);
  auto* database = dynamic_cast<GFormToTrayDatabase*>(data.settings->FindById(attrid::kFormTrays));
  ASSERT_NE(database, nullptr);
  database->SetAssociation(5, 8, 2500);
  database->SetAssociation(6, 1, 2512);

  context->BeginChange(dialog.Window());
  Choose(u"Tray 2");
  context->EndChange();
  EXPECT_EQ(Text(attrid::kInputAccessory), "K4710B");
  for (int32_t id : {attrid::kPaperSource, attrid::kOtherPaperSource, attrid::kLastPageTray, attrid::kFrontCoverSource,
                     attrid::kBackCoverSource})
    EXPECT_EQ(Value(id), 19) << id;
  EXPECT_EQ(Value(attrid::kDifferentFirstPage), 0);
  // Looked up afresh, because the change may have put another object in place of the one found
  // earlier.
  database = dynamic_cast<GFormToTrayDatabase*>(data.settings->FindById(attrid::kFormTrays));
  EXPECT_FALSE(database->HasTray(5)) << "the envelope feeder is not installed";
  EXPECT_TRUE(database->HasTray(6));

  // The same accessory again changes nothing.
  Set(attrid::kPaperSource, 6);
  // The paper source is set before the scope opens, so its id does not count among the changes
  // made by the choice.
  context->BeginChange(dialog.Window());
  Choose(u"Tray 2");
  // Read while the scope is still open. Had the choice reset the sources again, their ids would be
  // listed and the 6 would have become 19.
  EXPECT_EQ(context->GetChangedIds(), std::vector<int32_t>{});
  context->EndChange();
  EXPECT_EQ(Value(attrid::kPaperSource), 6);
}

TEST(SourceInstalled, TrayOneNeedsASecondTrayAccessory) {
  // Only code 1 depends on the accessory: it needs K4710B or K4736B, spelled in exactly that case,
  // unless force is set. Codes 6 and 19 count as installed with whatever accessory is given.
  struct Case {
    int16_t code;
    const char* accessory;
    bool force, installed;
  } cases[] = {{1, "", false, false},       {1, "K4710B", false, true}, {1, "K4736B", false, true},
               {1, "k4710b", false, false}, {1, "", true, true},        {6, "", false, true},
               {19, "Envelope Feeder", false, true}};
  for (const Case& c : cases) EXPECT_EQ(IsSourceInstalled(c.code, c.accessory, c.force), c.installed) << c.code << c.accessory;
  // With null as the last argument, the value is not excluded and the size counts as supported.
  EXPECT_FALSE(IsPresetValueExcluded(3, "QX Trevan 5150", nullptr));
  EXPECT_TRUE(IsPresetPaperSizeSupported(0x4001, nullptr));
}

}  // namespace
}  // namespace drvtest
