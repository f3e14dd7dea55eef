/*
 * Exercises the command list and the small commands around it: error, null and no command. The
 * list accepts only commands and raises a changed flag when its content changes, which the tests
 * reset by hand between steps. Copies share their elements, whereas a deep copy gets its own. The
 * error command carries a code and the command that failed, and playing it on a node reaches
 * OnError.
 */
#include "graphics/cmdlist.h"

#include <gtest/gtest.h>

#include "cmdtest.h"
#include "core/valattr.h"
#include "graphics/jobcmd.h"
#include "graphics/passthru.h"

namespace {

using CommandListTest = CommandTest;

// Answers the running number of errors, so the first OnError returns 1 and a node that saw none
// still has errors at 0.
class ErrorNode : public MPeripheralHooks {
 public:
  int errors = 0;
  int16_t OnError(GErrorCommand*) override { return static_cast<int16_t>(++errors); }
};

TEST_F(CommandListTest, TakesCommandsOnlyAndTracksChanges) {
  GCommandComposite list;
  EXPECT_EQ(list.GetChanged(), 0);
  list.AddChild(new GState());  // refused and deleted; the sanitizer catches a leak
  EXPECT_EQ(list.GetCount(), 0u);
  EXPECT_EQ(list.GetChanged(), 0);

  auto* page = new GPageStart();
  list.AddChild(page);
  EXPECT_EQ(list.GetChanged(), 1);
  // Cleared by hand, so that the next check sees the effect of the prepend alone.
  list.SetChanged(0);
  list.PrependChild(new GNullCommand(5));
  EXPECT_EQ(list.GetChanged(), 1);
  EXPECT_EQ(list.Elements().ChildAt(0)->GetId(), 5);
  EXPECT_EQ(list.FindById(5), list.Elements().ChildAt(0));

  list.SetChanged(0);
  GPageEnd stranger;
  EXPECT_EQ(list.RemoveChild(&stranger), nullptr);
  EXPECT_EQ(list.GetChanged(), 0);
  // No element has id 77, so the call answers 0 and the changed flag must stay down.
  EXPECT_EQ(list.ReplaceById(77, &stranger), 0);
  EXPECT_EQ(list.GetChanged(), 0);
  EXPECT_NE(list.ReplaceById(5, &stranger), 0);
  EXPECT_EQ(list.GetChanged(), 1);
  list.SetChanged(0);
  // Removing hands the page over to the caller, and the unique_ptr deletes it.
  std::unique_ptr<GObject> removed(list.RemoveChild(page));
  EXPECT_NE(removed, nullptr);
  EXPECT_EQ(list.GetChanged(), 1);
  EXPECT_EQ(list.GetCount(), 1u);
}

TEST_F(CommandListTest, CopiesShareElementsAndDeepCopiesDoNot) {
  GCommandComposite list(new GState(attrid::kPageState), 3);
  list.AddChild(new GJobAbort(0));  // copies of commands start with id 0
  // The copy takes over the elements and the state, but neither the id 3 nor the raised changed
  // flag.
  GCommandComposite copy(list);
  EXPECT_EQ(copy.GetId(), 0);
  EXPECT_EQ(copy.GetChanged(), 0);
  EXPECT_EQ(copy.Elements().ChildAt(0), list.Elements().ChildAt(0));
  EXPECT_EQ(copy.GetState(), list.GetState());
  std::unique_ptr<GObject> deep(list.DeepCopy());
  auto* d = dynamic_cast<GCommandComposite*>(deep.get());
  ASSERT_NE(d, nullptr);
  ASSERT_EQ(d->GetCount(), 1u);
  EXPECT_NE(d->Elements().ChildAt(0), list.Elements().ChildAt(0));
  EXPECT_TRUE(d->Elements().ChildAt(0)->Equals(list.Elements().ChildAt(0)));
  ErrorNode node;
  EXPECT_EQ(list.PlayOn(node), 0);
}

TEST_F(CommandListTest, ListRoundTripsInEveryFormAndRestoreClearsTheChangedFlag) {
  GCommandComposite list(new GState(attrid::kPageState), 0);
  list.AddChild(new GPageStart(8));
  list.AddChild(new GDownloadHeaderCommand(19, 0));
  // The flag is up before storing, so the 0 found after each restore shows that reading the
  // children back does not leave it raised.
  EXPECT_EQ(list.GetChanged(), 1);
  for (int kind = 0; kind < 4; ++kind) {
    SCOPED_TRACE(kind);
    GCountedPtr back = RoundTrip(&list, kind);
    auto* l = back.As<GCommandComposite>();
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->GetChanged(), 0);
    EXPECT_TRUE(l->Equals(&list));
  }
}

TEST_F(CommandListTest, AStoredListHoldingANonCommandFailsTheRestore) {
  GCommandComposite list;
  list.Elements().AddChild(new GState());  // forced past the list's own check
  std::string error;
  EXPECT_FALSE(RestoreFromBytes(Binary(&list), kBinaryKind, &error));
  EXPECT_NE(error.find("no command"), std::string::npos) << error;
}

TEST_F(CommandListTest, ErrorCommandCarriesCodeAndFailedCommand) {
  auto* failed = new GPageEnd(4);
  GErrorCommand e(7, failed, 0);
  EXPECT_EQ(e.GetCode(), 7);
  EXPECT_EQ(e.GetFailedCommand(), failed);
  // Stores the new code and returns the one it replaces.
  EXPECT_EQ(e.ExchangeCode(9), 7);
  EXPECT_EQ(e.GetCode(), 9);
  GErrorCommand copy(e);
  // The copy points to the same failed command, which is also why it equals e.
  EXPECT_EQ(copy.GetFailedCommand(), failed);
  EXPECT_TRUE(copy.Equals(&e));
  ErrorNode node;
  EXPECT_EQ(e.PlayOn(node), 1);
  // Code and content match e, since both have code 9 and a GPageEnd(4). The result still differs
  // because failed commands are compared by identity.
  GErrorCommand other(9, new GPageEnd(4), 0);
  EXPECT_FALSE(other.Equals(&e));  // an equal but other failed command
  std::unique_ptr<GCommand> detached(other.DetachFailedCommand());
  EXPECT_EQ(other.GetFailedCommand(), nullptr);
  // With -1 no counted holder is left, so the unique_ptr may delete the command.
  EXPECT_EQ(detached->RefCount(), -1);
}

TEST_F(CommandListTest, ErrorCommandStoredBytesWithAndWithoutAFailedCommand) {
  GErrorCommand none(5, nullptr, 0);
  // The serial is stored too, as the third four-byte number after 7b, so it needs a fixed value
  // for the bytes to match.
  none.SetSerial(1);
  // object part | command version, nil state | version, code 5, flag 0
  EXPECT_EQ(Binary(&none), Hex("3a ca02 7b 01000000 00000000 01000000 01000000 40 00000000 01000000 0500 00000000 7d"));
  GCountedPtr back = RoundTrip(&none, kBinaryKind);
  ASSERT_NE(back.As<GErrorCommand>(), nullptr);
  EXPECT_EQ(back.As<GErrorCommand>()->GetFailedCommand(), nullptr);
  EXPECT_EQ(back.As<GErrorCommand>()->GetCode(), 5);

  GErrorCommand with(6, new GJobAbort(2), 0);
  for (int kind = 0; kind < 4; ++kind) {
    GCountedPtr b = RoundTrip(&with, kind);
    auto* e = b.As<GErrorCommand>();
    ASSERT_NE(e, nullptr);
    ASSERT_NE(e->GetFailedCommand(), nullptr);
    // Compares the failed commands themselves. The restored one is a new object, so comparing the
    // whole error commands would give false.
    EXPECT_TRUE(e->GetFailedCommand()->Equals(with.GetFailedCommand()));
  }
}

TEST_F(CommandListTest, NoCommandNeverCarriesAStateAndNullCommandDoes) {
  GNoCommand no;
  no.SetState(new GState(attrid::kGraphicState));  // deleted: the sanitizer catches a leak
  EXPECT_EQ(no.GetState(), nullptr);
  GCountedPtr shared(new GState());
  no.SetStateRef(shared);
  EXPECT_EQ(no.GetState(), nullptr);
  // A count of 0 means one holder, the local pointer, so the command kept no reference.
  EXPECT_EQ(shared->RefCount(), 0);

  auto* state = new GState(attrid::kGraphicState);
  GNullCommand null(state, 0);
  EXPECT_EQ(null.GetState(), state);
  ErrorNode node;
  // Neither command reports an error when played: both answer 0 and OnError is not reached.
  EXPECT_EQ(null.PlayOn(node), 0);
  EXPECT_EQ(no.PlayOn(node), 0);
  EXPECT_EQ(node.errors, 0);
  for (int kind = 0; kind < 4; ++kind) {
    EXPECT_TRUE(RoundTrip(&null, kind)->Equals(&null));
    EXPECT_TRUE(RoundTrip(&no, kind)->Equals(&no));
  }
  EXPECT_FALSE(null.Equals(&no));
}

}  // namespace
