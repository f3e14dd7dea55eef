// The rule resolver, the rules' UI-state operations and the conflict procedure.
#include <gtest/gtest.h>

#include <algorithm>

#include "uitestctx.h"
#include "winplat/control.h"
#include "winplat/user.h"

namespace drvtest {
namespace {

// Drives the context's Resolve with scripted rules and checks which passes run, in what order, and
// what remains in the settings and the change list. Changes are written between BeginChange and
// EndChange; Resolve hands their ids to the rules, and ids written by a rule come back in the
// following pass. The conflict tests queue message box answers, which decide whether a correction
// is applied or the whole change scope is undone. Window handles are made from plain numbers and
// serve just as identities to compare.
HWND FakeWindowResolver(uintptr_t n) { return reinterpret_cast<HWND>(n); }

using ResolverTest = UIContextTest;

TEST_F(ResolverTest, NoChangeRunsNoRule) {
  TestRule* rule = AddRule();
  context->Resolve(false);
  // Without a changed id and without the full flag, even the initialisation is skipped, not just
  // the pass.
  EXPECT_EQ(rule->initialized, 0);
  EXPECT_TRUE(rule->passes.empty());
}

TEST_F(ResolverTest, FullWithoutAChangeRunsOnePassThatInitialisesEveryRule) {
  std::vector<std::string> calls;
  TestRule* first = AddRule([&](TestRule&, const std::vector<int32_t>&, bool full) {
    calls.push_back("first");
    EXPECT_TRUE(full);
  });
  TestRule* second = AddRule([&](TestRule&, const std::vector<int32_t>&, bool) { calls.push_back("second"); });
  context->Resolve(true);
  EXPECT_EQ(first->initialized, 1);
  EXPECT_EQ(second->initialized, 1);
  EXPECT_EQ(calls, (std::vector<std::string>{"first", "second"})) << "one pass, in list order";
  // The expected value is one pass with an empty id list, not an empty list of passes.
  EXPECT_EQ(first->passes, std::vector<std::vector<int32_t>>{{}});
}

TEST_F(ResolverTest, ACorrectionIsSeenByLaterRulesAtOnceAndByEveryRuleInTheNextPass) {
  // The -1 marks "not read yet", so the second rule keeps its reading from the first pass and
  // later passes do not overwrite it.
  int16_t collateSeenByLater = -1;
  // The first rule collates whenever copies change; the second reads collate in the same pass.
  TestRule* first = AddRule([this](TestRule&, const std::vector<int32_t>& changed, bool) {
    for (int32_t id : changed) {
      if (id == attrid::kCopies) Set(attrid::kCollate, 1);
    }
  });
  TestRule* second = AddRule([&](TestRule&, const std::vector<int32_t>&, bool) {
    if (collateSeenByLater < 0) collateSeenByLater = Value(attrid::kCollate);
  });
  context->BeginChange(FakeWindowResolver(1));
  Set(attrid::kCopies, 3);
  context->Resolve(false);
  EXPECT_EQ(collateSeenByLater, 1);
  // The first pass carries copies, and the first rule answers by writing collate. That write makes
  // the second pass, whose list holds collate alone, so the rule writes nothing more and the
  // resolve ends.
  const std::vector<std::vector<int32_t>> passes{{attrid::kCopies}, {attrid::kCollate}};
  EXPECT_EQ(first->passes, passes);
  EXPECT_EQ(second->passes, passes);
  EXPECT_EQ(first->initialized, 1) << "a resolve that runs starts by initialising";
  EXPECT_TRUE(context->GetChangedIds().empty());
  EXPECT_EQ(context->GetChangeList().size(), 2u) << "the rule's write stays undoable";
  context->EndChange();
}

TEST_F(ResolverTest, ARuleThatFlipsAValueEveryPassStopsAfter101PassesAndTheLastIdsAreDropped) {
  TestRule* rule = AddRule([this](TestRule&, const std::vector<int32_t>&, bool) {
    // The value differs from the stored one each time, so there is always a changed id for another
    // pass. Starting from 0, odd passes write 90 and even ones 0, which is why pass 101 leaves 90.
    Set(attrid::kOrientation, Value(attrid::kOrientation) == 0 ? 90 : 0);
  });
  context->BeginChange(FakeWindowResolver(1));
  context->Resolve(true);
  EXPECT_EQ(rule->passes.size(), 101u);
  EXPECT_EQ(rule->initialized, 1);
  EXPECT_TRUE(context->GetChangedIds().empty()) << "the ids of the last pass are dropped";
  EXPECT_EQ(Value(attrid::kOrientation), 90) << "the settings keep what the last pass wrote";
  EXPECT_FALSE(context->IsResolving());
  context->EndChange();
}

TEST_F(ResolverTest, AMessageBoxThatLeadsBackIntoResolveRunsNoNestedPass) {
  int nestedCalls = 0;
  TestRule* rule = AddRule([&](TestRule& self, const std::vector<int32_t>&, bool) {
    // The owner's dialog would route a message while the box is up: it resolves again.
    winplat::control::QueueMessageBoxAnswer(IDOK);
    self.ShowMessage(nullptr, u"text", u"caption", MB_OK);
    // Counted just before the inner Resolve, so a nested pass of this rule would show up as a
    // difference.
    const size_t before = self.passes.size();
    Set(attrid::kCopies, 4);
    context->Resolve(true);
    nestedCalls += static_cast<int>(self.passes.size() - before);
  });
  context->BeginChange(FakeWindowResolver(1));
  context->Resolve(true);
  EXPECT_EQ(nestedCalls, 0);
  EXPECT_EQ(rule->initialized, 1);
  // The id written meanwhile was handled by the running resolve's next pass.
  ASSERT_GE(rule->passes.size(), 2u);
  EXPECT_EQ(rule->passes[1], std::vector<int32_t>{attrid::kCopies});
  context->EndChange();
}

// A global, because the hook is a plain function pointer and cannot capture a local counter. The
// test resets it before use.
int g_hookCalls = 0;

int16_t CountingHook(HWND, UINT, WPARAM, LPARAM, GUIData*) {
  ++g_hookCalls;
  return 0;
}

TEST_F(ResolverTest, TheFirstPageMessageResolvesEveryRuleOnceWithItsWindowActive) {
  // Filled inside the rule, since the active window is already null again by the time the test can
  // look.
  HWND active = nullptr;
  TestRule* rule = AddRule([&](TestRule&, const std::vector<int32_t>&, bool) { active = context->GetActiveWindow(); });
  g_hookCalls = 0;
  data.hook = &CountingHook;
  context->OnPageMessage(FakeWindowResolver(3), 0x0110, 0, 0);
  context->OnPageMessage(FakeWindowResolver(3), 0x0111, 0, 0);
  EXPECT_EQ(rule->initialized, 1);
  EXPECT_EQ(rule->passes.size(), 1u);
  EXPECT_EQ(active, FakeWindowResolver(3));
  EXPECT_EQ(context->GetActiveWindow(), nullptr) << "only for the resolve";
  EXPECT_EQ(g_hookCalls, 2) << "every message reaches the host's hook";
}

TEST_F(ResolverTest, RaiseValueKeepsTheStrongestVerdictComparedAsSigned16Bits) {
  // This rule is not added to the context; its operations are called directly on the shared UI
  // state, without a resolve.
  TestRule rule(context.get());
  struct Case {
    std::optional<int16_t> present;
    int16_t n;
    int16_t expected;
  } cases[] = {
      {std::nullopt, 1, 1}, {std::nullopt, 0, 0}, {std::nullopt, -3, -3}, {2, 1, 2},  {1, 2, 2},
      {0, 0, 0},            {-1, 0, 0},           {-1, -2, -1},           {0, -1, 0}, {0x7FFF, -0x8000, 0x7FFF},
  };
  for (const Case& c : cases) {
    // Clears what the preceding round left, so that a case without a present value really starts
    // with the state missing.
    DropObject(context->RemoveUIState(kStateA).release());
    if (c.present) context->GetUIStateView().SetValue(kStateA, *c.present);
    // The larger signed value wins: 0x7FFF stays against -0x8000, where an unsigned comparison
    // would pick the second. A missing state does not count as 0, since raising it to -3 gives -3.
    rule.RaiseValue(kStateA, c.n);
    // No case expects 99, so a value that was never written cannot pass for a result.
    int16_t value = 99;
    EXPECT_TRUE(context->GetUIStateView().GetValue(kStateA, value)) << "present afterwards";
    EXPECT_EQ(value, c.expected) << (c.present ? *c.present : 999) << " raised to " << c.n;
  }
  context->GetUIStateView().SetValue(kStateB, 2);
  rule.ClearValue(kStateB);
  rule.ClearValue(kStateB + 1);
  EXPECT_EQ(State(kStateB), 0);
  EXPECT_TRUE(context->GetUIStateView().Contains(kStateB + 1)) << "cleared values are created";
}

TEST_F(ResolverTest, IsValueInListReadsTheAdministratorsLocks) {
  TestRule rule(context.get());
  EXPECT_FALSE(rule.IsValueInList(attrid::kCopies)) << "no locked list";
  // A lock entry carries the locked setting's id as its value; the entry's own id is 0 here.
  auto* locks = new GAttributeComposite(attrid::kAdminLocks);
  locks->AddChild(new GValueAttribute(static_cast<int16_t>(attrid::kCopies), 0));
  locks->AddChild(new GValueAttribute(static_cast<int16_t>(attrid::kDuplex), 0));
  // Found anywhere in the settings.
  dynamic_cast<GAttributeComposite*>(Settings()->FindById(attrid::kPageLayout))->AddChild(locks);
  EXPECT_TRUE(rule.IsValueInList(attrid::kCopies));
  EXPECT_TRUE(rule.IsValueInList(attrid::kDuplex));
  EXPECT_FALSE(rule.IsValueInList(attrid::kCollate));
}

// The conflict procedure of a rule that would correct collate after the user changed copies and
// orientation in one message.
class ResolverConflictTest : public UIContextTest {
 protected:
  static constexpr uint32_t kText = 12005;
  static constexpr uint32_t kLockedText = 12006;

  void SetUp() override {
    UIContextTest::SetUp();
    AddRule([this](TestRule& rule, const std::vector<int32_t>& changed, bool) {
      for (int32_t id : changed) {
        if (id != attrid::kCopies) continue;
        // False means that the correction must not be made: the user cancelled, or the setting to
        // be corrected is locked. The change has then been undone, so the rule writes nothing.
        confirmed = rule.ConfirmCorrection(kText, kLockedText, attrid::kCollate);
        if (confirmed) Set(attrid::kCollate, 1);
      }
    });
  }
  // Orientation is written too, although the rule ignores it, so that the tests can tell an undo
  // of the whole scope from an undo of copies alone. Resolve must run before EndChange, because
  // the box takes its owner from the open scope.
  void Change() {
    context->BeginChange(FakeWindowResolver(7));
    Set(attrid::kOrientation, 90);
    Set(attrid::kCopies, 3);
    context->Resolve(false);
    context->EndChange();
  }
  winplat::control::MessageBoxRecord LastBox() {
    auto boxes = winplat::control::MessageBoxes();
    return boxes.empty() ? winplat::control::MessageBoxRecord{} : boxes.back();
  }
  static std::u16string Text(uint32_t id) {
    std::u16string text;
    uihelp::LoadResourceString(id, text);
    return text;
  }

  bool confirmed = false;
};

TEST_F(ResolverConflictTest, CancelUndoesTheWholeChangeOfTheScope) {
  winplat::control::QueueMessageBoxAnswer(IDCANCEL);
  Change();
  EXPECT_FALSE(confirmed);
  EXPECT_EQ(Value(attrid::kCopies), 1);
  EXPECT_EQ(Value(attrid::kOrientation), 0) << "not only the setting the rule looked at";
  EXPECT_EQ(Value(attrid::kCollate), 0);
  const auto box = LastBox();
  EXPECT_EQ(box.caption, u"Incompatible Options");
  EXPECT_EQ(box.text, Text(kText));
  // If the resource text could not be loaded, both sides of the comparison above might be empty
  // and still match.
  EXPECT_FALSE(box.text.empty());
  EXPECT_EQ(box.type, MB_ICONINFORMATION | MB_OKCANCEL);
  EXPECT_EQ(box.owner, FakeWindowResolver(7)) << "the window of the open change scope";
}

TEST_F(ResolverConflictTest, OkLetsTheRuleApplyItsCorrection) {
  winplat::control::QueueMessageBoxAnswer(IDOK);
  Change();
  EXPECT_TRUE(confirmed);
  EXPECT_EQ(Value(attrid::kCopies), 3);
  EXPECT_EQ(Value(attrid::kOrientation), 90);
  EXPECT_EQ(Value(attrid::kCollate), 1);
}

TEST_F(ResolverConflictTest, ALockedSettingShowsTheLockedTextWithOkOnlyAndUndoes) {
  auto* locks = new GAttributeComposite(attrid::kAdminLocks);
  locks->AddChild(new GValueAttribute(static_cast<int16_t>(attrid::kCollate), 0));
  Settings()->AddChild(locks);
  // OK is queued on purpose: with collate locked, even that answer does not confirm the
  // correction.
  winplat::control::QueueMessageBoxAnswer(IDOK);
  Change();
  EXPECT_FALSE(confirmed);
  EXPECT_EQ(Value(attrid::kCopies), 1);
  EXPECT_EQ(Value(attrid::kOrientation), 0);
  const auto box = LastBox();
  EXPECT_EQ(box.text, Text(kLockedText));
  EXPECT_EQ(box.caption, u"Incompatible Options");
  EXPECT_EQ(box.type, MB_ICONINFORMATION | MB_OK);
}

TEST_F(ResolverConflictTest, ARefusedChangeShowsOkOnlyAndUndoes) {
  // No Resolve is called, so the rule from SetUp does not run and its confirmation plays no part
  // here.
  TestRule rule(context.get());
  context->BeginChange(FakeWindowResolver(7));
  Set(attrid::kCopies, 3);
  rule.RefuseChange(kText);
  context->EndChange();
  EXPECT_EQ(Value(attrid::kCopies), 1);
  EXPECT_EQ(LastBox().type, MB_ICONINFORMATION | MB_OK);
}

// A later rule never acts on a change that an earlier rule undid in the same resolve: the resolve starts
// again from the restored settings, where nothing is left to act on, whichever way the change was undone.
TEST_F(ResolverConflictTest, NoLaterRuleSeesAChangeUndoneInTheSameResolve) {
  // A later rule that corrects whenever it sees the copies change (as the quality rule follows the type).
  TestRule* later = AddRule([this](TestRule&, const std::vector<int32_t>& changed, bool) {
    for (int32_t id : changed) {
      if (id == attrid::kCopies) Set(attrid::kPageOrder, 1);
    }
  });
  // The locked case comes last because the lock list it adds stays in the settings and would also
  // affect a case after it.
  const struct {
    const char* how;
    int answer;
    bool locked;
  } cases[] = {{"cancelled", IDCANCEL, false}, {"locked", IDOK, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    if (c.locked) {
      auto* locks = new GAttributeComposite(attrid::kAdminLocks);
      locks->AddChild(new GValueAttribute(static_cast<int16_t>(attrid::kCollate), 0));
      Settings()->AddChild(locks);
    }
    // Forgets the passes of the preceding case, so that the check below sees this case alone.
    later->passes.clear();
    winplat::control::QueueMessageBoxAnswer(c.answer);
    Change();
    EXPECT_EQ(Value(attrid::kCopies), 1);
    EXPECT_EQ(Value(attrid::kOrientation), 0);
    EXPECT_EQ(Value(attrid::kPageOrder), 0) << "the later rule acted on the undone change";
    // The asking rule was added first and so runs first. Looking at the recorded passes as well as
    // the page order shows that the undone copies id was not even handed on.
    for (const auto& pass : later->passes) {
      EXPECT_EQ(std::count(pass.begin(), pass.end(), attrid::kCopies), 0);
    }
    EXPECT_TRUE(context->GetChangedIds().empty());
  }
}

}  // namespace
}  // namespace drvtest
