/*
 * Checks one node of the chain by itself: what it does with a submitted command and with the
 * state, listeners and output stream it holds. A command's attributes are merged into the node's
 * current state, changed ones are visited and the command is played; a non-zero play result comes
 * back as an error command. The recording node logs visits and plays in calls, which the tests
 * compare, and its fail map makes a named play answer a chosen code. Further tests cover cached
 * sub-states, document phases, abort and storing.
 */
#include "printer/peripheral.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "chaintest.h"
#include "core/valattr.h"
#include "graphics/brush.h"
#include "graphics/bundle.h"
#include "graphics/cap.h"
#include "graphics/cmdlist.h"
#include "graphics/jobcmd.h"
#include "graphics/outstrm.h"
#include "graphics/passthru.h"
#include "graphics/joint.h"
#include "graphics/transform.h"

namespace {

using Strings = std::vector<std::string>;
using PeripheralTest = ChainTest;

// A node whose current state holds a graphic bundle with a cap, a brush and a joint, all applied.
std::unique_ptr<GRecordingPeripheral> NodeWithBundle() {
  auto node = std::make_unique<GRecordingPeripheral>("leaf");
  auto* bundle = new GGraphicBundle();
  bundle->SetCap(new GCap(1, 0));
  bundle->SetBrush(new GBrush(nullptr, 0));
  bundle->SetJoint(new GJoint(GJoint::kRound, 0));
  // Clears the flags so that a later visit can only stem from what a test submits.
  bundle->ClearAllChanged();
  auto* state = new GState(attrid::kNodeState);
  state->AddChild(bundle);
  node->SetCurrentState(state);
  return node;
}

// A null command has no recorded play of its own, so calls shows nothing but the visits its bundle
// causes.
GCountedPtr NullWith(GGraphicBundle* bundle) { return GCountedPtr(new GNullCommand(bundle, 0)); }

TEST_F(PeripheralTest, OnlyChangedAttributesAreVisitedAndATransformComesFirstWithEverythingAfterIt) {
  auto node = NodeWithBundle();

  auto* same = new GGraphicBundle();
  same->SetCap(new GCap(1, 0));
  node->Submit(NullWith(same));
  EXPECT_EQ(node->calls, Strings{}) << "an unchanged value is not visited";

  auto* cap = new GGraphicBundle();
  cap->SetCap(new GCap(2, 0));
  node->Submit(NullWith(cap));
  EXPECT_EQ(node->calls, Strings{"VisitCap"});

  node->calls.clear();
  auto* moved = new GGraphicBundle();
  moved->AddChild(new GTransformAttribute(90, GShortPoint{1, 2}, 1.0f, 1.0f));
  // This brush equals the held one, and the bundle has no cap or joint. All three are visited only
  // because the transform forces them, in the order transform, cap, brush, joint.
  moved->SetBrush(new GBrush(nullptr, 0));
  node->Submit(NullWith(moved));
  EXPECT_EQ(node->calls, (Strings{"VisitTransform", "VisitCap", "VisitBrush", "VisitJoint"}));

  node->calls.clear();
  node->Submit(NullWith(new GGraphicBundle()));
  EXPECT_EQ(node->calls, Strings{}) << "the visits cleared every flag";
}

TEST_F(PeripheralTest, PlayResultsBecomeErrorCommandsAndStopAList) {
  GRecordingPeripheral node;
  node.fail = {{"OnPageEnd", 7}};
  GCountedPtr start(new GPageStart());
  EXPECT_EQ(node.Submit(start), start);
  GCountedPtr end(new GPageEnd());
  GCountedPtr result = node.Submit(end);
  auto* error = result.As<GErrorCommand>();
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->GetCode(), 7);
  // The error carries the failed command along, so the caller can tell which one it was.
  EXPECT_EQ(error->GetFailedCommand(), end.Get());
  // An error or no-command passes a node untouched: no merge, no play.
  node.calls.clear();
  EXPECT_EQ(node.Submit(result), result);
  GCountedPtr no(new GNoCommand());
  EXPECT_EQ(node.Submit(no), no);
  EXPECT_EQ(node.calls, Strings{});

  // A list of three whose second plays with 5: the third is never submitted and the list answers the
  // second's error, so the failure reaches the caller.
  GRecordingPeripheral lister;
  lister.fail = {{"OnDownloadHeader", 5}};
  auto* list = new GCommandComposite();
  list->AddChild(new GPageStart());
  auto* second = new GDownloadHeaderCommand(1, 0);
  list->AddChild(second);
  list->AddChild(new GPageEnd());
  GCountedPtr held(list);
  GCountedPtr answer = lister.Submit(held);
  ASSERT_NE(answer.As<GErrorCommand>(), nullptr);
  EXPECT_EQ(answer.As<GErrorCommand>()->GetCode(), 5);
  EXPECT_EQ(answer.As<GErrorCommand>()->GetFailedCommand(), second);
  EXPECT_EQ(lister.calls, (Strings{"OnPageStart", "OnDownloadHeader"}));
  // The failed element keeps its place; the error is only the answer and is not written into the
  // list.
  EXPECT_EQ(list->Elements().ChildAt(1), second);
}

TEST_F(PeripheralTest, ListElementsReplacedByANodeAreWrittenBackAndMarkTheList) {
  // A node that consumes page starts.
  class Consumer : public GRecordingPeripheral {
   public:
    GCountedPtr Submit(const GCountedPtr& c) override {
      if (c && c->TypeId() == GPageStart::kClassId) return GCountedPtr(new GNoCommand());
      return GRecordingPeripheral::Submit(c);
    }
  };
  Consumer node;
  auto* list = new GCommandComposite();
  auto* inner = new GCommandComposite();
  inner->AddChild(new GPageStart());
  list->AddChild(inner);
  list->AddChild(new GPageEnd());
  GCountedPtr held(list);
  // The qualified call skips the override for the outer list only. Elements come back through the
  // virtual Submit, where the page start is swapped for a no-command.
  node.GRecordingPeripheral::Submit(held);
  EXPECT_EQ(inner->Elements().ChildAt(0)->TypeId(), GNoCommand::kClassId);
  EXPECT_EQ(list->Elements().ChildAt(0), inner) << "a changed inner list keeps its place";
  // The replacement happened in inner, yet the mark ends up on the outer list and inner reads 0.
  EXPECT_EQ(list->GetChanged(), 1);
  EXPECT_EQ(inner->GetChanged(), 0);
  EXPECT_EQ(node.calls, Strings{"OnPageEnd"});
}

TEST_F(PeripheralTest, AnInactiveNodeReturnsEverythingUnchanged) {
  auto node = NodeWithBundle();
  node->Deactivate();
  auto* cap = new GGraphicBundle();
  cap->SetCap(new GCap(2, 0));
  GCountedPtr c = NullWith(cap);
  EXPECT_EQ(node->Submit(c), c);
  EXPECT_EQ(node->calls, Strings{});
  // An inactive node skips the merge too, so the held cap stays 1 although the bundle brought 2.
  auto* held = dynamic_cast<GCap*>(node->GetSubState(attrid::kGraphicState)->FindByClassId(GCap::kClassId));
  ASSERT_NE(held, nullptr);
  EXPECT_EQ(held->GetCap(), 1);
}

TEST_F(PeripheralTest, SubStatesAreCachedFoundOrMadeAndForgottenWithTheCurrentState) {
  GRecordingPeripheral node;
  GState* current = node.GetCurrentState();
  // 300 names no sub-state, and the current state itself is the answer.
  EXPECT_EQ(node.GetSubState(300), current);
  GState* page = node.GetSubState(attrid::kPageState);
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(node.GetSubState(attrid::kPageState), page);
  EXPECT_EQ(current->GetCount(), 1u);
  // The reset passes the old state to the caller, who must delete it. Cached sub-states belong to
  // it, so the cache has to be emptied as well or the next lookup would answer a child of the old
  // state.
  std::unique_ptr<GObject> old(node.ResetCurrentState());
  EXPECT_EQ(old.get(), current);
  GState* graphic = node.GetSubState(attrid::kGraphicState);
  EXPECT_EQ(node.GetCurrentState()->Children().IndexOf(graphic), 0);
  // The current state is always keyed 243.
  node.SetCurrentState(new GState(7));
  EXPECT_EQ(node.GetCurrentState()->GetId(), attrid::kNodeState);
}

TEST_F(PeripheralTest, PhasesFollowTheEventsAndAnAbortAbortsAnOwnedStream) {
  GRecordingPeripheral node;
  node.Submit(GCountedPtr(new GDocumentStart()));
  EXPECT_TRUE(node.IsInDocument());
  node.Submit(GCountedPtr(new GPageStart()));
  EXPECT_TRUE(node.IsInPage());
  // The phases exclude each other: a node inside a page is no longer in the document phase.
  EXPECT_FALSE(node.IsInDocument());
  node.Submit(GCountedPtr(new GPageEnd()));
  EXPECT_TRUE(node.IsInDocument());
  node.Submit(GCountedPtr(new GDocumentEnd()));
  EXPECT_EQ(node.GetPhase(), GPeripheral::kIdle);

  class Failing : public GOutputStream {
   public:
    Failing() : GOutputStream(u"x") {}
    int16_t WriteBytes(const void*, uint32_t, uint32_t&) override { return 0; }
    // The one source of a 9 in this test, so the error code below proves that the abort ended the
    // open page and passed the result on.
    int16_t EndPage() override { return 9; }
    int IsUsable() const override { return 1; }
  };
  auto* stream = new Failing();
  stream->Open(u"doc");
  stream->BeginPage();
  node.SetOutputStream(stream, true);
  GCountedPtr r = node.Submit(GCountedPtr(new GJobAbort()));
  ASSERT_NE(r.As<GErrorCommand>(), nullptr);
  EXPECT_EQ(r.As<GErrorCommand>()->GetCode(), 9);
  EXPECT_EQ(node.GetOutputStream(), stream);
  EXPECT_EQ(stream->GetState(), GOutputStream::kAborted);
}

TEST_F(PeripheralTest, ListenersAreToldOfChangesAndUnregisterWhenANodeGoesAway) {
  class Listener : public GRecordingPeripheral {
   public:
    void OnConfigurationChanged(GPeripheral* source) override {
      told.push_back(source);
      GRecordingPeripheral::OnConfigurationChanged(source);
    }
    std::vector<GPeripheral*> told;
  };
  auto source = std::make_unique<GRecordingPeripheral>();
  auto listener = std::make_unique<Listener>();
  source->AddListener(listener.get());
  source->SetConfiguration(new GState(attrid::kConfiguration));
  EXPECT_EQ(listener->told, std::vector<GPeripheral*>{source.get()});
  // A copy listens as well; it leaves the list when it goes.
  {
    GRecordingPeripheral copy(*source);
    EXPECT_EQ(copy.GetListeners(), source->GetListeners());
  }
  // Here the listener goes first, and its destructor must take it off the source's list.
  listener.reset();
  EXPECT_TRUE(source->GetListeners().empty());
  source->SetConfiguration(new GState(attrid::kConfiguration));  // nobody to tell: no use after free

  auto other = std::make_unique<Listener>();
  source->AddListener(other.get());
  // The other way round: the source goes first, and the listener must not reach for it when its
  // own configuration changes.
  source.reset();
  other->SetConfiguration(new GState(attrid::kConfiguration));
}

TEST_F(PeripheralTest, NodeRoundTripsAndAnotherVersionKeepsItsDefaults) {
  GRecordingPeripheral node("name");
  node.GetCurrentState()->AddChild(new GValueAttribute(3, 50));
  for (int kind = 0; kind < 3; ++kind) {
    SCOPED_TRACE(kind);
    GCountedPtr back = RestoreFromBytes(StoreToBytes(&node, kind), kind);
    auto* r = back.As<GRecordingPeripheral>();
    ASSERT_NE(r, nullptr);
    EXPECT_TRUE(r->Equals(&node));
    EXPECT_EQ(r->GetName(), "name");
  }
  std::vector<uint8_t> bytes = StoreToBytes(&node, kBinaryKind);
  // The node's version follows the framing (4), the object part (12) and the attribute part (8).
  ASSERT_EQ(bytes[4 + 12 + 8], 1);
  // Byte 4 + 12 + 8 = 24 holds the node's version. With 2 there the node is still restored, but
  // its own fields are not taken over: the name is empty and the add-on values are the defaults
  // 64, 6 and 2.
  bytes[4 + 12 + 8] = 2;
  GCountedPtr back = RestoreFromBytes(bytes, kBinaryKind);
  auto* r = back.As<GRecordingPeripheral>();
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->GetName(), "");
  EXPECT_EQ(r->GetAddOnListId(), 64);
  EXPECT_EQ(r->GetAddOnKind(), 6);
  EXPECT_EQ(r->GetAddOnMode(), 2);
}

}  // namespace
