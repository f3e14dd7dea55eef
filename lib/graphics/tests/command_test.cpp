/*
 * Checks what a concrete command gets from GCommand: kind tests, dispatch to a page hook, copying,
 * state ownership, equality and streaming. The fixture registers a minimal subclass with the class
 * factory around each test, since reading an object back needs the factory to create it. States
 * are reference counted from -1, so no holder shows as -1 and one holder as 0, and the ownership
 * tests read that number directly.
 */
#include "graphics/command.h"

#include <gtest/gtest.h>

#include "core/attrclasses.h"
#include "core/objstream.h"
#include "core/state.h"
#include "core/valattr.h"

namespace {

// A command that plays on the page-end hook, enough to exercise the base.
class GProbeCommand : public GCommand {
  DRV_PERSISTENT_CLASS(GProbeCommand, GCommand, 3990)

 public:
  GProbeCommand() = default;
  GProbeCommand(GObject* state, int32_t id) : GCommand(state, id) {}
  GProbeCommand(const GProbeCommand&) = default;
  int16_t PlayOn(MPeripheralHooks& node) override { return node.OnPageEnd(nullptr); }
};

class ProbeNode : public MPeripheralHooks {
 public:
  int16_t OnPageEnd(GPageEnd*) override { return 42; }
};

class CommandBaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GClassFactory::Register(CoreClassEntries());
    GClassFactory::Register(SettingsClassEntries());
    GClassFactory::Register(GProbeCommand::CreateInstance, GProbeCommand::kClassId, GProbeCommand::kClassName);
  }
  void TearDown() override {
    // The probe was registered under an id and a name, so both entries go before the tables leave
    // in reverse order of registration.
    GClassFactory::UnregisterById(GProbeCommand::kClassId);
    GClassFactory::UnregisterByName(GProbeCommand::kClassName);
    GClassFactory::Unregister(SettingsClassEntries());
    GClassFactory::Unregister(CoreClassEntries());
  }
};

TEST_F(CommandBaseTest, KindTestAndDispatchAnswerTheHookResult) {
  GProbeCommand c(nullptr, 7);
  EXPECT_TRUE(c.IsKindOf(601));
  EXPECT_TRUE(c.IsKindOf(751));
  EXPECT_EQ(c.IsCommand(), 1);
  EXPECT_EQ(c.GetTotalCount(), 1u);
  EXPECT_FALSE(c.CreateIterator()->Next());
  ProbeNode node;
  EXPECT_EQ(c.PlayOn(node), 42);
}

TEST_F(CommandBaseTest, CopyIsANewIdentitySharingTheStateWithTheChangedFlagClear) {
  auto* state = new GState(attrid::kPageState);
  GProbeCommand c(state, 9);
  c.SetChanged(1);
  GProbeCommand copy(c);
  EXPECT_EQ(copy.GetId(), 0);
  EXPECT_NE(copy.GetSerial(), c.GetSerial());
  EXPECT_EQ(copy.GetState(), state);
  EXPECT_EQ(state->RefCount(), 1);  // two holders: the count starts at -1
  EXPECT_EQ(copy.GetChanged(), 0);
}

TEST_F(CommandBaseTest, SetStateReleasesTheOldStateAndDetachHandsItOver) {
  GProbeCommand c(new GState(attrid::kPageState), 0);
  // The command's hold put the count at 0 and the watch raises it to 1; replacing the state below
  // brings it back to 0 instead of deleting it.
  GCountedPtr watch(c.GetState());
  c.SetState(new GState(attrid::kDocumentState));
  EXPECT_EQ(watch->RefCount(), 0);  // only the watch holds the old state now
  GObject* detached = c.DetachState();
  ASSERT_NE(detached, nullptr);
  EXPECT_EQ(detached->RefCount(), -1);  // the caller owns it
  EXPECT_EQ(c.GetState(), nullptr);
  delete detached;
}

TEST_F(CommandBaseTest, EqualityComparesIdsAndStates) {
  auto* s1 = new GState(attrid::kPageState);
  s1->AddChild(new GValueAttribute(3, 20));
  auto* s2 = new GState(attrid::kPageState);
  s2->AddChild(new GValueAttribute(3, 20));
  // The two states are separate objects with equal content, so a and b can only be equal if states
  // are compared by value.
  GProbeCommand a(s1, 5), b(s2, 5), none(nullptr, 5), other(nullptr, 6);
  EXPECT_TRUE(a.Equals(&b));
  EXPECT_FALSE(a.Equals(&none));
  EXPECT_FALSE(none.Equals(&a));
  EXPECT_FALSE(none.Equals(&other));
  // Only an attribute inside the second state changes, so equality has to look into the children
  // and not stop at the state's own id.
  dynamic_cast<GValueAttribute*>(s2->ChildAt(0))->SetValue(4);
  EXPECT_FALSE(a.Equals(&b));
}

TEST_F(CommandBaseTest, StoresAndRestoresTheStateInEveryKind) {
  for (int kind : {kPortableKind, kBinaryKind, kEndianKind}) {
    SCOPED_TRACE(kind);
    auto* state = new GState(attrid::kPageState);
    state->AddChild(new GValueAttribute(12, 30));
    GProbeCommand c(state, 4);
    // Set before storing, so that the 0 read back shows the flag does not survive the round trip.
    c.SetChanged(1);
    const auto bytes = StoreToBytes(&c, kind);
    GCountedPtr back = RestoreFromBytes(bytes, kind);
    auto* r = back.As<GProbeCommand>();
    ASSERT_NE(r, nullptr);
    EXPECT_TRUE(r->Equals(&c));
    EXPECT_EQ(r->GetChanged(), 0);
    ASSERT_NE(r->GetStateBag(), nullptr);
    EXPECT_EQ(r->GetStateBag()->GetId(), attrid::kPageState);
  }
}

}  // namespace
