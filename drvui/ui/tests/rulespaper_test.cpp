// The rules of paper, trays and two-sided printing, driven through the Paper page's own options (source
// and type of the edited page group) in change scopes as the dialog layer opens them, with the answers a
// person gives to their messages.
#include <gtest/gtest.h>

#include "core/strconv.h"
#include "paperfix.h"
#include "runtime/formtray.h"
#include "runtime/paperdev.h"
#include "ui/paperopts.h"
#include "ui/rulespaper.h"
#include "ui/tips.h"

namespace drvtest {
namespace {

// These are the source codes as the settings store them, and they do not follow the trays' names:
// 1 is the optional second tray, 6 the tray that a conflict moves pages to, and 19 automatic
// selection, which is also what a tray code that cannot be used is corrected to.
constexpr int16_t kTray2 = 1;
constexpr int16_t kTray1 = 6;
constexpr int16_t kAnyTray = 19;

// No window stands behind this handle. It is only an identity: it goes into BeginChange as the
// page, and ExpectBox checks that a message names the same handle as its owner.
HWND Page() { return reinterpret_cast<HWND>(uintptr_t{9}); }

// Fixture for the rules of paper, trays and duplex. Values reach the settings in two ways: Set,
// PutText and PutAll write them directly, as stored settings, while Change wraps a write in a
// scope that the rules can undo. SetUp adds no rules, so a test decides whether its values are
// there before or after the rules are made.
class PaperRulesTest : public PaperTest {
 protected:
  void SetUp() override {
    PaperTest::SetUp();
    // The starting point is one-sided printing with the duplex unit installed and no manual
    // duplexing, so a test about trays gets no duplex message unless it turns duplex on itself.
    for (auto [id, value] : std::initializer_list<std::pair<int32_t, int16_t>>{
             {attrid::kDuplex, 0}, {attrid::kManualDuplex, 0}, {attrid::kDuplexUnit, 1}}) {
      Settings()->AddChild(new GValueAttribute(value, id));
    }
  }

  // The six rules in their order of every pass.
  void AddRules() {
    // The moment of this call matters, because GDuplexRule already corrects stored values while it
    // is constructed. A test that wants a message about stored paper therefore has to write that
    // paper after this call.
    context->AddRule(std::make_unique<GPaperSizeRule>(context.get()));
    context->AddRule(std::make_unique<GTrayMediaRule>(context.get()));
    context->AddRule(std::make_unique<GDuplexRule>(context.get()));
    context->AddRule(std::make_unique<GCoverTypeRule>(context.get()));
    context->AddRule(std::make_unique<GDifferentPaperRule>(context.get()));
    context->AddRule(std::make_unique<GTrayAssignmentRule>(context.get()));
  }

  // The optional second tray ("Tray 2", tray 1 of the model) installed or not.
  void InstallSecondTray(bool installed) {
    // The assertion leaves only this helper when it fails; the calling test runs on. Call this
    // before a test selects tray 2, since the rules replace the code of a tray that is not
    // installed with 19 and no conflict would come up.
    GObject* devices = context->GetConfiguration()->FindById(attrid::kPaperHandlingDevices);
    ASSERT_NE(devices, nullptr);
    std::unique_ptr<GIterator> it = devices->CreateIterator();
    while (it->Next()) {
      auto* device = dynamic_cast<GPaperHandlingDevice*>(it->Current());
      if (device != nullptr && device->GetName() == "K4710B") device->SetInstalled(installed ? 1 : 0);
    }
  }

  // One message of the dialog layer: a change scope around the user's change, then the rules.
  template <typename F>
  void Change(F&& change) {
    // BeginChange forgets earlier writes, so a Cancel takes back just what the callable wrote.
    // Resolve has to run before EndChange, because the message is answered while the rules run and
    // the undo needs the open scope. The modified flag is cleared last, so that the next Change
    // starts from its own writes.
    context->BeginChange(Page());
    change();
    context->Resolve(context->IsModified());
    context->EndChange();
    context->SetModified(false);
  }
  // The groups are 0 for the first page, 1 for the other pages, 2 for the back cover, 3 for the
  // front cover and 4 for the last page. ChooseTray and ChooseType write to whichever group is set
  // here, so call this first.
  void Group(int16_t group) { context->GetUIStateView().SetValue(attrid::kUIPaperPageGroup, group); }
  // What the Paper page's options write for the edited group.
  void ChooseTray(int16_t tray) {
    Change([&] { GPaperSourceFeature(context.get()).SetValue(tray); });
  }
  // The settings hold a paper type by its key, but the option takes a string id, so the key is
  // translated through the printer's configuration before it is chosen.
  void ChooseType(const char* key) {
    Change([&] {
      GMediaTypeFeature types(context.get());
      types.SetMediaType(u"", MediaKeyToStringId(context->GetConfiguration(), key));
    });
  }
  // A lock is a child of the kAdminLocks composite whose value, not its id, names the locked
  // attribute. The composite is made on the first lock and reused after that, so locks add up
  // within a test. The value is 16 bits wide, so an attribute id has to fit into that.
  void Lock(int32_t id) {
    GAttributeComposite* locks = context->GetSettingsView().FindComposite(attrid::kAdminLocks);
    if (locks == nullptr) {
      locks = new GAttributeComposite(attrid::kAdminLocks);
      Settings()->AddChild(locks);
    }
    locks->AddChild(new GValueAttribute(static_cast<int16_t>(id), 0));
  }
  // This and PutAll write outside a change scope. No rule runs until the next Resolve, and a later
  // Cancel does not take these values back.
  void PutText(int32_t id, const std::string& key) { context->GetSettingsView().SetString(id, key); }
  void PutAll(std::initializer_list<int32_t> ids, int16_t value) {
    for (int32_t id : ids) Set(id, value);
  }

  // The record keeps earlier messages, so a test with several steps takes BoxCount first and
  // compares against it, and reads the newest message with back().
  std::vector<winplat::control::MessageBoxRecord> Boxes() { return winplat::control::MessageBoxes(); }
  size_t BoxCount() { return Boxes().size(); }
  // The tip of a pair as its button shows it: visible, and its message.
  bool TipShown(int32_t state, int32_t message) {
    return GFeatureTipFeature(context.get(), state, message).GetState() == uistate::kShown;
  }
  // The check for an empty text is needed beside the comparison: if the resource had no text, both
  // sides could be empty and still be equal. Tests tell an offer from a refusal by the buttons,
  // MB_OKCANCEL against MB_OK.
  void ExpectBox(const winplat::control::MessageBoxRecord& box, uint32_t text, UINT buttons) {
    EXPECT_EQ(box.text, Load(text)) << text;
    EXPECT_FALSE(box.text.empty()) << text;
    EXPECT_EQ(box.caption, u"Incompatible Options");
    EXPECT_EQ(box.type, MB_ICONINFORMATION | buttons) << text;
    EXPECT_EQ(box.owner, Page());
  }
};

// One source for each page group, in the order first page, other pages, back cover, front cover,
// last page. kTypes below keeps the same order, so the two lists describe the same groups.
constexpr std::initializer_list<int32_t> kSources = {attrid::kPaperSource, attrid::kOtherPaperSource,
                                                     attrid::kBackCoverSource, attrid::kFrontCoverSource,
                                                     attrid::kLastPageTray};
constexpr std::initializer_list<int32_t> kTypes = {attrid::kMediaType, attrid::kOtherMediaType,
                                                   attrid::kBackCoverMediaType, attrid::kFrontCoverMediaType,
                                                   attrid::kLastPageMediaType};

// ---- trays against paper type -------------------------------------------------------------------------

TEST_F(PaperRulesTest, Tray2WithAPaperTypeItCannotTakeAsksToMoveToTray1) {
  // The tray is installed before the rules are made; otherwise its code would become automatic
  // selection and no paper type could conflict with it.
  InstallSecondTray(true);
  AddRules();
  struct Case {
    const char* type;
    int answer;
    bool box;
    int16_t tray;
    const char* typeAfter;
  } cases[] = {
      {"Letterhead", IDOK, false, kTray2, "Letterhead"},  // tray 2 takes these
      {"ThickPlain", IDOK, false, kTray2, "ThickPlain"},
      {"ThickPhoto", IDOK, true, kTray1, "ThickPhoto"},  // OK moves the pages to tray 1
      {"ThickPhoto", IDCANCEL, true, kTray2, "Plain"},   // Cancel undoes the type's change only
      {"Transparency", IDCANCEL, true, kTray2, "Plain"},
  };
  // Each case starts again from plain paper in tray 2. For ThickPhoto, OK gives tray 6 and keeps
  // the type, while Cancel gives Plain and keeps tray 1, because the tray was chosen in an earlier
  // scope that is already closed. The answer is queued before the type is chosen, since the
  // message comes up inside that call.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type + std::string(c.answer == IDOK ? " OK" : " Cancel"));
    for (int32_t id : kTypes) PutText(id, "Plain");
    Group(0);
    ChooseTray(kTray2);
    ASSERT_EQ(Value(attrid::kPaperSource), kTray2);
    const size_t before = BoxCount();
    if (c.box) winplat::control::QueueMessageBoxAnswer(c.answer);
    ChooseType(c.type);
    const auto boxes = Boxes();
    ASSERT_EQ(boxes.size(), before + (c.box ? 1 : 0));
    if (c.box) ExpectBox(boxes.back(), 5103, MB_OKCANCEL);
    // While every page takes the first page's paper, every group keeps the first page's tray and type.
    for (int32_t id : kSources) EXPECT_EQ(Value(id), c.tray) << id;
    for (int32_t id : kTypes) EXPECT_EQ(Text(id), c.typeAfter) << id;
  }
}

// The same conflict reached from the other side. Here the tray is the user's latest change, so
// there is nothing to offer: the message has only OK, and the tray returns from 1 to 6 while the
// type stays.
TEST_F(PaperRulesTest, ChoosingTray2ForAPaperTypeItCannotTakeIsRefused) {
  InstallSecondTray(true);
  AddRules();
  ChooseType("ThickPhoto");
  ChooseTray(kTray1);
  ASSERT_EQ(BoxCount(), 0u);
  winplat::control::QueueMessageBoxAnswer(IDOK);
  ChooseTray(kTray2);
  ASSERT_EQ(BoxCount(), 1u);
  ExpectBox(Boxes().back(), 5105, MB_OK);
  EXPECT_EQ(Value(attrid::kPaperSource), kTray1);
  EXPECT_EQ(Text(attrid::kMediaType), "ThickPhoto");

  // A locked paper type says so.
  Lock(attrid::kMediaType);
  winplat::control::QueueMessageBoxAnswer(IDOK);
  ChooseTray(kTray2);
  ExpectBox(Boxes().back(), 5203, MB_OK);
  EXPECT_EQ(Value(attrid::kPaperSource), kTray1);
}

// Without the lock this type would bring the offer to move to tray 1, as in the first test. A
// locked tray cannot move, so the type is what gives way, even though the answer is OK. The lock
// is added after the tray is chosen so that tray 2 is already in place.
TEST_F(PaperRulesTest, ALockedTrayRefusesAPaperTypeItCannotTake) {
  InstallSecondTray(true);
  AddRules();
  ChooseTray(kTray2);
  Lock(attrid::kPaperSource);
  winplat::control::QueueMessageBoxAnswer(IDOK);
  ChooseType("ThickPhoto");
  ASSERT_EQ(BoxCount(), 1u);
  ExpectBox(Boxes().back(), 5204, MB_OK);
  EXPECT_EQ(Value(attrid::kPaperSource), kTray2);
  EXPECT_EQ(Text(attrid::kMediaType), "Plain");
}

TEST_F(PaperRulesTest, AnotherGroupsTypeMovesOnlyThatGroupsTray) {
  InstallSecondTray(true);
  AddRules();
  // Without this setting the other groups would take over the first page's tray and type, and a
  // correction of one group alone could not be seen. All sources start in tray 2, so the first
  // page's unchanged 1 shows that only the edited group moved to 6.
  Set(attrid::kDifferentFirstPage, 1);
  PutAll(kSources, kTray2);
  Group(1);
  winplat::control::QueueMessageBoxAnswer(IDOK);
  ChooseType("GlossyPhoto1");
  ExpectBox(Boxes().back(), 5103, MB_OKCANCEL);
  EXPECT_EQ(Value(attrid::kOtherPaperSource), kTray1);
  EXPECT_EQ(Value(attrid::kPaperSource), kTray2);
  EXPECT_EQ(Text(attrid::kOtherMediaType), "GlossyPhoto1");
  EXPECT_EQ(Text(attrid::kMediaType), "Plain");
}

// ---- trays against paper size -------------------------------------------------------------------------

TEST_F(PaperRulesTest, Tray2RefusesTheSpecialAndTheLargeSizes) {
  InstallSecondTray(true);
  AddRules();
  struct Case {
    int16_t size;
    bool refused;
  } cases[] = {{1, false}, {23, false}, {21, false}, {8, true}, {16, true}, {27, true}, {36, true}, {85, true}};
  // Paper and trays are put back directly, so a case does not inherit the trays the previous one
  // moved. Size 21 leaves all five sources at 1 without a message; size 27 asks once, and OK moves
  // all five to 6 while the paper stays 27.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    Set(attrid::kPaper, 1);
    PutAll(kSources, kTray2);
    const size_t before = BoxCount();
    if (c.refused) winplat::control::QueueMessageBoxAnswer(IDOK);
    Change([&] { Set(attrid::kPaper, c.size); });
    ASSERT_EQ(BoxCount(), before + (c.refused ? 1 : 0));
    if (c.refused) ExpectBox(Boxes().back(), 5104, MB_OKCANCEL);
    // Every tray that refuses the size moves, whether or not the groups take other paper.
    for (int32_t id : kSources) EXPECT_EQ(Value(id), c.refused ? kTray1 : kTray2) << id;
    EXPECT_EQ(Value(attrid::kPaper), c.size);
  }
}

TEST_F(PaperRulesTest, ASizeConflictOfTheUsersTrayIsRefusedAndCancelKeepsTheSize) {
  InstallSecondTray(true);
  AddRules();
  // The size is set first, with the source still on automatic selection, so that the tray is the
  // later change and is the one refused. It goes back to 19, the value it had before, and not to
  // tray 1.
  Change([&] { Set(attrid::kPaper, 27); });
  winplat::control::QueueMessageBoxAnswer(IDOK);
  ChooseTray(kTray2);
  ExpectBox(Boxes().back(), 5106, MB_OK);
  EXPECT_EQ(Value(attrid::kPaperSource), kAnyTray);

  // With tray 2 chosen first, Cancel gives the size back.
  Change([&] { Set(attrid::kPaper, 1); });
  ChooseTray(kTray2);
  winplat::control::QueueMessageBoxAnswer(IDCANCEL);
  Change([&] { Set(attrid::kPaper, 27); });
  ExpectBox(Boxes().back(), 5104, MB_OKCANCEL);
  EXPECT_EQ(Value(attrid::kPaper), 1);
  EXPECT_EQ(Value(attrid::kPaperSource), kTray2);

  // Fitting to another size judges the size printed on.
  winplat::control::QueueMessageBoxAnswer(IDOK);
  // Both values are written in one scope so that the rules judge them together. The paper itself
  // stays 1, which tray 2 takes; the target 27 is what it refuses, so OK moves the source from 1
  // to 6 and leaves the paper alone.
  Change([&] {
    Set(attrid::kFitTargetPaper, 27);
    Set(attrid::kFitToSize, 1);
  });
  ExpectBox(Boxes().back(), 5104, MB_OKCANCEL);
  EXPECT_EQ(Value(attrid::kPaperSource), kTray1);
  EXPECT_EQ(Value(attrid::kPaper), 1);
}

// ---- codes the model does not know ---------------------------------------------------------------------

TEST_F(PaperRulesTest, TraysNotInstalledAndUnknownCodesBecomeAutomaticSelectionAndPlainPaper) {
  InstallSecondTray(false);
  // Three different reasons lead to the same correction: a known tray that is not installed, a
  // code that does not exist and a negative one. All three end at 19. They are stored before the
  // rules are made, so no user change is involved and no message may appear.
  Set(attrid::kPaperSource, kTray2);
  Set(attrid::kOtherPaperSource, 4711);
  Set(attrid::kLastPageTray, -3);
  PutText(attrid::kBackCoverMediaType, "NoSuchPaper");
  PutText(attrid::kLastPageMediaType, "");
  // A custom type is known by being a named child of the job resources. The same key without this
  // entry would be as unknown as NoSuchPaper, so the entry has to be added before the rules run.
  auto* custom = dynamic_cast<GAttributeComposite*>(Settings()->FindById(attrid::kJobResources));
  custom->AddChild(new GStringAttribute("My Card", 0));
  PutText(attrid::kFrontCoverMediaType, "My Card");
  PutText(attrid::kOtherMediaType, "GlossyPhoto2");
  AddRules();
  context->Resolve(true);
  EXPECT_EQ(BoxCount(), 0u) << "stored codes are corrected without asking";
  for (int32_t id : kSources) EXPECT_EQ(Value(id), kAnyTray) << id;
  EXPECT_EQ(Text(attrid::kBackCoverMediaType), "Plain");
  EXPECT_EQ(Text(attrid::kLastPageMediaType), "Plain");
  EXPECT_EQ(Text(attrid::kFrontCoverMediaType), "My Card") << "a custom type is known";
  EXPECT_EQ(Text(attrid::kOtherMediaType), "GlossyPhoto2");
}

// ---- two-sided printing --------------------------------------------------------------------------------

TEST_F(PaperRulesTest, DuplexWithATransparencyBackCoverAsksAndOkTurnsDuplexOff) {
  AddRules();
  // The groups need paper of their own, or the back cover would follow the first page and its type
  // could not conflict alone. The resolve below runs while every type still suits duplex, which
  // shows that the later message and tip come from the transparency.
  Set(attrid::kDifferentFirstPage, 1);
  Set(attrid::kBackCoverChoice, 2);
  Set(attrid::kDuplex, 1);
  Group(2);
  context->Resolve(true);
  ASSERT_EQ(BoxCount(), 0u);
  EXPECT_FALSE(TipShown(attrid::kUIDuplexTipState, attrid::kUIDuplexTipMessage));

  winplat::control::QueueMessageBoxAnswer(IDCANCEL);
  ChooseType("Transparency");
  ASSERT_EQ(BoxCount(), 1u);
  ExpectBox(Boxes().back(), 5101, MB_OKCANCEL);
  EXPECT_EQ(Text(attrid::kBackCoverMediaType), "Plain") << "Cancel restores the back cover's type";
  EXPECT_EQ(Value(attrid::kDuplex), 1);

  winplat::control::QueueMessageBoxAnswer(IDOK);
  ChooseType("Transparency");
  ASSERT_EQ(BoxCount(), 2u);
  ExpectBox(Boxes().back(), 5101, MB_OKCANCEL);
  EXPECT_EQ(Text(attrid::kBackCoverMediaType), "Transparency");
  EXPECT_EQ(Value(attrid::kDuplex), 0);
  // Duplex is greyed with the type's tip while the back cover is a transparency.
  EXPECT_EQ(State(attrid::kDuplexState), 1);
  EXPECT_TRUE(TipShown(attrid::kUIDuplexTipState, attrid::kUIDuplexTipMessage));
  EXPECT_EQ(State(attrid::kUIDuplexTipMessage), 5112);
}

TEST_F(PaperRulesTest, TheDuplexOptionFollowsUnitManualDuplexSizeAndLocks) {
  AddRules();
  struct Case {
    int16_t unit;
    int16_t manual;
    int16_t paper;
    const char* type;
    bool locked;
    int16_t state;
    int16_t message;
  } cases[] = {
      {0, 0, 1, "Plain", false, 2, 0},           // no way to print on both sides: hidden
      {1, 0, 1, "Plain", false, 0, 0},
      {1, 0, 21, "Plain", false, 0, 0},          // the unit takes 11x17
      {1, 0, 27, "Plain", false, 1, 5111},       // but not A5
      {1, 0, 9, "Plain", false, 1, 5111},        // nor the special sizes
      {0, 1, 27, "Plain", false, 0, 0},          // manual duplexing turns A5
      {0, 1, 59, "Plain", false, 1, 5111},
      {1, 0, 1, "ThickPlain", false, 1, 5112},   // thick plain only by hand
      {0, 1, 1, "ThickPlain", false, 0, 0},
      {0, 0, 1, "ThickPhoto", false, 2, 0},
      {1, 0, 1, "MatteLabels", false, 1, 5112},  // a branded one-sided type
      {1, 0, 1, "Plain", true, 1, 5200},
      {1, 0, 27, "Plain", true, 1, 5200},
  };
  // Every case writes all its inputs, with duplex off so that an unsuitable paper only greys the
  // option and asks nothing. The order of precedence shows in the results: with no unit and no
  // manual duplexing the option is hidden whatever the type, and with a lock the message is 5200
  // even for size 27, which alone gives 5111.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.unit << c.manual << " " << c.paper << " " << c.type << c.locked);
    Set(attrid::kDuplexUnit, c.unit);
    Set(attrid::kManualDuplex, c.manual);
    Set(attrid::kPaper, c.paper);
    Set(attrid::kDuplex, 0);
    for (int32_t id : kTypes) PutText(id, c.type);
    // Locks outlast a case because Lock only adds to them, so they are cleared before the case
    // decides whether it has one.
    RemoveAll(Settings(), attrid::kAdminLocks);
    if (c.locked) Lock(attrid::kDuplex);
    context->Resolve(true);
    EXPECT_EQ(State(attrid::kDuplexState), c.state);
    EXPECT_EQ(State(attrid::kUIDuplexTipState), c.state);
    EXPECT_EQ(State(attrid::kUIDuplexTipMessage), c.message);
  }
  EXPECT_EQ(BoxCount(), 0u) << "duplex was off throughout";
}

// Three outcomes of one conflict: Cancel gives back the size, OK keeps size 27 and turns duplex
// off, and a locked duplex leaves only the refusal of the paper.
TEST_F(PaperRulesTest, ASizeTheDuplexUnitRefusesAsksAndALockedDuplexRefusesIt) {
  AddRules();
  Set(attrid::kDuplex, 1);
  winplat::control::QueueMessageBoxAnswer(IDCANCEL);
  Change([&] { Set(attrid::kPaper, 27); });
  ExpectBox(Boxes().back(), 5102, MB_OKCANCEL);
  EXPECT_EQ(Value(attrid::kPaper), 1);
  EXPECT_EQ(Value(attrid::kDuplex), 1);

  winplat::control::QueueMessageBoxAnswer(IDOK);
  Change([&] { Set(attrid::kPaper, 27); });
  EXPECT_EQ(Value(attrid::kPaper), 27);
  EXPECT_EQ(Value(attrid::kDuplex), 0);
  EXPECT_EQ(State(attrid::kUIDuplexTipMessage), 5111);

  // The size has to return to 1 before duplex is turned on again. Otherwise 27 would still
  // conflict, and the message that follows could not be put down to the paper type.
  Change([&] { Set(attrid::kPaper, 1); });
  Set(attrid::kDuplex, 1);
  Lock(attrid::kDuplex);
  winplat::control::QueueMessageBoxAnswer(IDOK);
  ChooseType("Transparency");
  ExpectBox(Boxes().back(), 5202, MB_OK);
  EXPECT_EQ(Text(attrid::kMediaType), "Plain");
  EXPECT_EQ(Value(attrid::kDuplex), 1);
  EXPECT_EQ(State(attrid::kUIDuplexTipMessage), 5200);
}

TEST_F(PaperRulesTest, ShowingThePageAsksOnceAboutStoredPaperThatDuplexCannotTake) {
  AddRules();
  // Stored after the rules were made: every group's paper is a transparency while duplex is on, and
  // another rule's correction makes a second pass.
  for (int32_t id : kTypes) PutText(id, "Transparency");
  Set(attrid::kDuplex, 1);
  Set(attrid::kPaperSource, 4711);
  // A showing of the page is a scope without any user change in it. Cancel therefore leaves both
  // the transparency and duplex as they are, and the conflict is still there for the next showing.
  const auto show = [&] {
    context->BeginChange(Page());  // forgets what was written before: nothing to undo
    context->Resolve(true);
    context->EndChange();
  };
  winplat::control::QueueMessageBoxAnswer(IDCANCEL);
  show();
  ASSERT_EQ(BoxCount(), 1u) << "one box in a resolve, not one per group or pass";
  ExpectBox(Boxes().back(), 5101, MB_OKCANCEL);
  EXPECT_EQ(Value(attrid::kDuplex), 1);
  EXPECT_EQ(Text(attrid::kBackCoverMediaType), "Transparency");
  // Each showing of the page asks again, until the answer is OK.
  winplat::control::QueueMessageBoxAnswer(IDOK);
  show();
  ASSERT_EQ(BoxCount(), 2u);
  EXPECT_EQ(Value(attrid::kDuplex), 0);
  // With duplex off since the OK, the third showing finds no conflict, so the count stays at 2.
  show();
  EXPECT_EQ(BoxCount(), 2u);
  EXPECT_EQ(State(attrid::kUIDuplexTipMessage), 5112);
}

TEST_F(PaperRulesTest, StoredPaperThatCannotBePrintedOnBothSidesTurnsDuplexOffAtOnce) {
  struct Case {
    int16_t paper;
    const char* type;
    int16_t manual;
    int16_t duplex;
  } cases[] = {{1, "Plain", 0, 1}, {27, "Plain", 0, 0}, {27, "Plain", 1, 1}, {1, "InkjetFilm", 0, 0},
               {1, "InkjetFilm", 1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.paper << c.type << c.manual);
    Set(attrid::kPaper, c.paper);
    PutText(attrid::kMediaType, c.type);
    Set(attrid::kManualDuplex, c.manual);
    Set(attrid::kDuplex, 1);
    // Only the constructor runs here, with no Resolve and no scope, so the correction has to
    // happen in it. Size 27 loses duplex with the unit but keeps it with manual duplexing, whereas
    // InkjetFilm loses it both ways: duplexing by hand helps with the size, not with this type.
    GDuplexRule rule(context.get());
    EXPECT_EQ(Value(attrid::kDuplex), c.duplex);
  }
}

// ---- page groups sharing a tray, covers and booklets ---------------------------------------------------

TEST_F(PaperRulesTest, AGroupThatSharesATrayTakesThatGroupsTypeAndNamesIt) {
  InstallSecondTray(true);
  AddRules();
  Set(attrid::kDifferentFirstPage, 1);
  Set(attrid::kBackCoverChoice, 2);
  Set(attrid::kFrontCoverChoice, 2);
  // The first page draws Letterhead from tray 1 and the other pages ThickPlain from tray 2, so the
  // type a group ends up with tells whose tray it shares. A last page set to tray 1 turns from
  // Plain to Letterhead, with message 5172 for the first page; tray 2 gives ThickPlain and 5173.
  PutText(attrid::kMediaType, "Letterhead");
  PutText(attrid::kOtherMediaType, "ThickPlain");
  Set(attrid::kPaperSource, kTray1);
  Set(attrid::kOtherPaperSource, kTray2);
  struct Case {
    int16_t group;
    int32_t source;
    int32_t type;
    int16_t tray;
    const char* typeAfter;
    int16_t message;
  } cases[] = {
      {2, attrid::kBackCoverSource, attrid::kBackCoverMediaType, kTray1, "Letterhead", 5172},
      {3, attrid::kFrontCoverSource, attrid::kFrontCoverMediaType, kTray2, "ThickPlain", 5173},
      {4, attrid::kLastPageTray, attrid::kLastPageMediaType, kTray1, "Letterhead", 5172},
      {2, attrid::kBackCoverSource, attrid::kBackCoverMediaType, kAnyTray, "Plain", 0},  // never matches
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.group);
    PutText(c.type, "Plain");
    Group(c.group);
    Change([&] { Set(c.source, c.tray); });
    // The tip has to survive a second resolve, in which the type already matches and nothing is
    // left to correct.
    context->Resolve(true);  // as when the page is shown again
    EXPECT_EQ(Text(c.type), c.typeAfter);
    EXPECT_EQ(State(attrid::kUIMediaTypeTipMessage), c.message);
    EXPECT_EQ(TipShown(attrid::kUIMediaTypeTipState, attrid::kUIMediaTypeTipMessage), c.message != 0);
    // Back to automatic selection, which matches no tray, so this group does not carry a fixed
    // tray into the next case.
    Set(c.source, kAnyTray);
  }
  EXPECT_EQ(BoxCount(), 0u);
}

TEST_F(PaperRulesTest, TheBackCoverAndTheLastPageTellToTurnBookletOff) {
  AddRules();
  Set(attrid::kDifferentFirstPage, 1);
  Set(attrid::kBackCoverChoice, 2);
  for (int16_t booklet : {0, 1}) {
    Set(attrid::kBooklet, booklet);
    // Booklet alone shows nothing: each tip also needs its own group to be the edited one. With
    // booklet on, group 2 gives 5388 on the cover and group 4 gives it on the source and type,
    // while groups 0 and 1 leave both tips off.
    for (int16_t group : {0, 1, 2, 4}) {
      SCOPED_TRACE(testing::Message() << "booklet " << booklet << " group " << group);
      Group(group);
      context->Resolve(true);
      const bool back = booklet == 1 && group == 2;
      EXPECT_EQ(TipShown(attrid::kUICoverState, attrid::kUICoverTipMessage), back);
      EXPECT_EQ(State(attrid::kUICoverTipMessage), back ? 5388 : 0);
      const bool last = booklet == 1 && group == 4;
      EXPECT_EQ(State(attrid::kUILastSourceState), last ? 1 : 0);
      if (last) {
        EXPECT_EQ(State(attrid::kUIMediaTypeTipMessage), 5388);
        EXPECT_EQ(State(attrid::kUISourceTipMessage), 5388);
        EXPECT_EQ(GPaperSourceFeature(context.get()).GetState(), uistate::kDisabled);
      }
    }
  }
}

// ---- fitting to another size ---------------------------------------------------------------------------

TEST_F(PaperRulesTest, FittingToAnotherSizeShowsItsTipWithTheFirstPageGroupOnly) {
  AddRules();
  // The first case is the only one that meets all conditions: fitting is exactly 1, paper 1
  // differs from target 23 and group 0 is edited. Each later case changes one of them, including
  // the fit value 2, which does not count as fitting here.
  struct Case {
    int16_t fit;
    int16_t paper;
    int16_t target;
    int16_t group;
    bool tip;
  } cases[] = {{1, 1, 23, 0, true}, {1, 1, 23, 1, false}, {1, 23, 23, 0, false}, {0, 1, 23, 0, false},
               {2, 1, 23, 0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.fit << " " << c.paper << " " << c.target << " " << c.group);
    Set(attrid::kFitToSize, c.fit);
    Set(attrid::kPaper, c.paper);
    Set(attrid::kFitTargetPaper, c.target);
    Group(c.group);
    context->Resolve(true);
    EXPECT_EQ(TipShown(attrid::kPaperSizeTipState, attrid::kPaperSizeTipMessage), c.tip);
    EXPECT_EQ(State(attrid::kPaperSizeTipMessage), c.tip ? 5301 : 0);
  }
}

// ---- forms assigned to trays ---------------------------------------------------------------------------

class TrayAssignmentTest : public PaperRulesTest {
 protected:
  void SetUp() override {
    PaperRulesTest::SetUp();
    database = new GFormToTrayDatabase(attrid::kFormTrays);
    Settings()->AddChild(database);
  }
  GFormToTrayDatabase* database = nullptr;
};

TEST_F(TrayAssignmentTest, AssignedFormsForceEverySourceToAutomaticSelectionAndDisableThem) {
  InstallSecondTray(true);
  AddRules();
  database->SetAssociation(kTray1, 1, 2500);
  // One assigned form is enough to force the sources, whichever tray they name. With different
  // paper off, only the first page's source goes from 1 to 19 and the other four keep the 1
  // written here with their states at 0; with it on, all five become 19 and their states 1.
  for (int16_t different : {0, 1}) {
    SCOPED_TRACE(different);
    Set(attrid::kDifferentFirstPage, different);
    PutAll(kSources, kTray2);
    context->Resolve(true);
    EXPECT_EQ(Value(attrid::kPaperSource), kAnyTray);
    EXPECT_EQ(State(attrid::kUIFirstSourceState), 1);
    for (int32_t id : {attrid::kOtherPaperSource, attrid::kLastPageTray, attrid::kBackCoverSource,
                       attrid::kFrontCoverSource}) {
      EXPECT_EQ(Value(id), different != 0 ? kAnyTray : kTray2) << id;
    }
    for (int32_t id : {attrid::kUIOtherSourceState, attrid::kUILastSourceState, attrid::kUIBackCoverSourceState,
                       attrid::kUIFrontCoverSourceState}) {
      EXPECT_EQ(State(id), different) << id;
    }
  }
  // Whatever the user chooses.
  Group(0);
  ChooseTray(kTray1);
  EXPECT_EQ(Value(attrid::kPaperSource), kAnyTray);

  // Without assignments the sources are free again, the front cover's too.
  database->Clear();
  context->Resolve(true);
  EXPECT_EQ(State(attrid::kUIFrontCoverSourceState), 0);
  EXPECT_EQ(State(attrid::kUIFirstSourceState), 0);
  ChooseTray(kTray1);
  EXPECT_EQ(Value(attrid::kPaperSource), kTray1);
}

TEST_F(TrayAssignmentTest, SizeAndTypeFollowWhatTheTraysHold) {
  InstallSecondTray(true);
  AddRules();
  // The arguments are tray, paper size and the id of the paper type. The order of the two calls
  // matters to the reader, since the expectations below fall back to the first one, size 23 with
  // Letterhead.
  database->SetAssociation(kTray2, 23, 2512);  // A4 letterhead
  database->SetAssociation(kTray1, 1, 2500);   // Letter plain paper
  Set(attrid::kDifferentFirstPage, 1);

  // Legal is in no tray: the first assigned form and its paper.
  Change([&] { Set(attrid::kPaper, 6); });
  EXPECT_EQ(Value(attrid::kPaper), 23);
  EXPECT_EQ(Text(attrid::kMediaType), "Letterhead");

  // Letter holds plain paper: the plain paper of the list is that type.
  Change([&] { Set(attrid::kPaper, 1); });
  EXPECT_EQ(Value(attrid::kPaper), 1);
  EXPECT_EQ(Text(attrid::kMediaType), "Plain");
  ChooseType("Plain");
  EXPECT_EQ(Text(attrid::kMediaType), "Plain");

  // A type no tray holds with the size becomes the tray's, and the other groups take the first page's.
  Group(1);
  // The paper is still size 1 from the step above, and the one tray that holds this size has
  // Plain, so GlossyPhoto3 gives way to Plain.
  ChooseType("GlossyPhoto3");
  EXPECT_EQ(Text(attrid::kOtherMediaType), "Plain");

  // A fit-to target in no tray turns fitting off.
  Change([&] {
    Set(attrid::kFitTargetPaper, 8);
    Set(attrid::kFitToSize, 1);
  });
  EXPECT_EQ(Value(attrid::kFitToSize), 0);
  EXPECT_EQ(Value(attrid::kPaper), 23);
  EXPECT_EQ(BoxCount(), 0u);
}

}  // namespace
}  // namespace drvtest
