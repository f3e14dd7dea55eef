/*
 * Checks a composite node that hands commands down a chain of child nodes and joins their answers.
 * The tests hang recording children under a root, submit commands to the root and read the
 * children's call lists to see how far each command came. A document start goes to the configured
 * children and settles which of them are active; later commands follow that active list until a
 * document end empties it. Other tests cover the joined page scale and flags, the merged
 * configuration kept current through listener calls, and storing and cloning a chain.
 */
#include "printer/periphcomp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "chaintest.h"
#include "core/modelrec.h"
#include "graphics/cmdlist.h"
#include "graphics/jobcmd.h"

namespace {

using Strings = std::vector<std::string>;
using CompositeTest = ChainTest;

// A root with n recording children, kid0 upwards in chain order. The root holds the children; kids
// keeps plain pointers for reading, good only while the chain lives.
struct Chain {
  GPeripheralComposite root;
  std::vector<GRecordingPeripheral*> kids;
  explicit Chain(int n) {
    for (int i = 0; i < n; ++i) {
      auto* kid = new GRecordingPeripheral("kid" + std::to_string(i));
      kids.push_back(kid);
      root.AddChild(kid);
    }
  }
};

TEST_F(CompositeTest, DocumentStartReachesEveryConfiguredChildEvenAfterAnError) {
  Chain chain(3);
  // The map names a play method and the code it answers, so the first child fails its document
  // start with 4.
  chain.kids[0]->fail = {{"OnDocumentStart", 4}};
  chain.kids[1]->deactivate_at_start = true;
  GCountedPtr r = chain.root.Submit(GCountedPtr(new GDocumentStart()));
  ASSERT_NE(r.As<GErrorCommand>(), nullptr);
  EXPECT_EQ(r.As<GErrorCommand>()->GetCode(), 4);
  // The error does not keep the document start from the later children.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(chain.kids[i]->calls, Strings{"OnDocumentStart"}) << i;
  // Three children less the one that stepped aside. The child whose start failed still counts as
  // active.
  EXPECT_EQ(chain.root.ActiveChildren().GetCount(), 2u);

  // Later commands run through the active chain only.
  chain.root.Submit(GCountedPtr(new GPageStart()));
  EXPECT_EQ(chain.kids[1]->calls, Strings{"OnDocumentStart"});
  EXPECT_EQ(chain.kids[2]->calls, (Strings{"OnDocumentStart", "OnPageStart"}));

  // After a reset the child that stepped aside is active again.
  chain.root.Reset();
  EXPECT_TRUE(chain.kids[1]->IsActive());
}

TEST_F(CompositeTest, ANoCommandFromAFilterGoesNoFurther) {
  class Filter : public GRecordingPeripheral {
   public:
    // Other commands fall through to the recording base class; only a page start is swallowed. The
    // pointer is tested first because TypeId is read through it.
    GCountedPtr Submit(const GCountedPtr& c) override {
      if (c && c->TypeId() == GPageStart::kClassId) return GCountedPtr(new GNoCommand());
      return GRecordingPeripheral::Submit(c);
    }
  };
  GPeripheralComposite root;
  auto* filter = new Filter();
  auto* printer = new GRecordingPeripheral("printer");
  root.AddChild(filter);
  root.AddChild(printer);
  root.Submit(GCountedPtr(new GDocumentStart()));
  GCountedPtr r = root.Submit(GCountedPtr(new GPageStart()));
  EXPECT_EQ(r->TypeId(), GNoCommand::kClassId);
  EXPECT_EQ(printer->calls, Strings{"OnDocumentStart"});
}

TEST_F(CompositeTest, AListHoldingADocumentStartIsADocumentStart) {
  Chain chain(2);
  // The list's own type is not a document start, so the root has to look inside it before it can
  // fill the active list.
  auto* list = new GCommandComposite();
  list->AddChild(new GDocumentStart());
  chain.root.Submit(GCountedPtr(list));
  EXPECT_EQ(chain.root.ActiveChildren().GetCount(), 2u);
  EXPECT_EQ(chain.kids[1]->calls, Strings{"OnDocumentStart"});
  chain.root.Submit(GCountedPtr(new GDocumentEnd()));
  EXPECT_EQ(chain.root.ActiveChildren().GetCount(), 0u);
}

TEST_F(CompositeTest, PageScalesMultiplyOverActiveChildrenAndStopAtZero) {
  // Each axis is a product over the active children: 0.5 * 2 = 1 and 0.5 * 1 = 0.5. With the
  // second child inactive the first scale stands alone. One zero axis does not end the walk, since
  // (0, 1) times (2, 3) still gives y = 3.
  const struct {
    GPageScale first, second;
    bool second_active;
    float x, y;
  } cases[] = {
      {{0.5f, 0.5f}, {2.0f, 1.0f}, true, 1.0f, 0.5f},
      {{0.5f, 0.5f}, {2.0f, 1.0f}, false, 0.5f, 0.5f},
      {{0.0f, 0.0f}, {2.0f, 1.0f}, true, 0.0f, 0.0f},
      {{0.0f, 1.0f}, {2.0f, 3.0f}, true, 0.0f, 3.0f},
  };
  for (const auto& c : cases) {
    Chain chain(2);
    chain.kids[0]->scale = c.first;
    chain.kids[1]->scale = c.second;
    if (!c.second_active) chain.kids[1]->Deactivate();
    GPageScale result;
    int32_t mode = 0;
    chain.root.GetPageScale(result, nullptr, nullptr, 1, mode);
    EXPECT_FLOAT_EQ(result.x, c.x);
    EXPECT_FLOAT_EQ(result.y, c.y);
  }
  Chain flags(2);
  flags.kids[0]->flags = 1;
  flags.kids[1]->flags = 4;
  EXPECT_EQ(flags.root.GetTransformFlags(), 5u);
  flags.kids[1]->Deactivate();
  EXPECT_EQ(flags.root.GetTransformFlags(), 1u);
  EXPECT_EQ(flags.root.SupportsPageScaling(), 1);
}

// A node that scales the page for every later node (a booklet's sheets) answers its scale and sets mode
// 3; a filter asked in mode 3 answers (0, 0). The nodes after the first are not asked: its scale stays.
TEST_F(CompositeTest, ANodeThatSetsMode3IsTheLastToScaleThePage) {
  struct Placing : GRecordingPeripheral {
    GPageScale GetPageScale(GPageScale& result, const GObject*, GState*, int32_t, int32_t& mode) override {
      result = scale;
      mode = 3;
      return result;
    }
  };
  struct Filter : GRecordingPeripheral {
    GPageScale GetPageScale(GPageScale& result, const GObject*, GState*, int32_t, int32_t& mode) override {
      // mode is one variable passed by reference along the chain, so a later node would see the 3
      // an earlier one left there.
      result = mode == 3 ? GPageScale{0.0f, 0.0f} : scale;
      return result;
    }
  };
  // With the placing node first, its 0.5 stays. With it last, the filter is asked in mode 0 and
  // gives (2, 1.5), and half of that is (1, 0.75).
  const struct {
    bool placingFirst;
    float x, y;
  } cases[] = {{true, 0.5f, 0.5f}, {false, 1.0f, 0.75f}};
  for (const auto& c : cases) {
    GPeripheralComposite root;
    auto* placing = new Placing();
    placing->scale = GPageScale{0.5f, 0.5f};
    auto* filter = new Filter();
    filter->scale = GPageScale{2.0f, 1.5f};
    // The casts give both branches of the conditional one type; Placing and Filter pointers do not
    // convert to each other.
    root.AddChild(c.placingFirst ? static_cast<GPeripheral*>(placing) : filter);
    root.AddChild(c.placingFirst ? static_cast<GPeripheral*>(filter) : placing);
    GPageScale result;
    int32_t mode = 0;
    root.GetPageScale(result, nullptr, nullptr, 1, mode);
    EXPECT_FLOAT_EQ(result.x, c.x) << (c.placingFirst ? "placing first" : "placing last");
    EXPECT_FLOAT_EQ(result.y, c.y);
    EXPECT_EQ(mode, 3);
  }
}

TEST_F(CompositeTest, ChildrenAreNodesOnlyAndTheMergedConfigurationFollowsThem) {
  GPeripheralComposite root;
  root.AddChild(new GState());  // deleted
  EXPECT_EQ(root.GetCount(), 0u);
  auto* kid = new GRecordingPeripheral();
  root.AddChild(kid);
  ASSERT_EQ(kid->GetListeners().size(), 1u);
  EXPECT_EQ(kid->GetListeners()[0], &root);
  auto* merged = dynamic_cast<GConfiguration*>(root.GetConfiguration());
  ASSERT_NE(merged, nullptr);
  ASSERT_EQ(merged->GetCount(), 2u);
  EXPECT_EQ(merged->ChildAt(0), root.GetOwnConfiguration());
  EXPECT_EQ(merged->ChildAt(1), kid->GetConfiguration());

  auto* config = new GConfiguration(attrid::kConfiguration);
  kid->SetConfiguration(config);  // the parent hears of it and rebuilds
  EXPECT_EQ(dynamic_cast<GConfiguration*>(root.GetConfiguration())->ChildAt(1), config);

  // RemoveChild hands the child back, and the counted pointer keeps it alive for the checks that
  // follow.
  GCountedPtr removed(root.RemoveChild(kid));
  EXPECT_TRUE(removed.As<GRecordingPeripheral>()->GetListeners().empty());
  EXPECT_EQ(dynamic_cast<GConfiguration*>(root.GetConfiguration())->GetCount(), 1u);
}

TEST_F(CompositeTest, ACompositeThatGoesAwayLeavesNoListenerBehind) {
  GCountedPtr kid(new GRecordingPeripheral());
  {
    GPeripheralComposite root;
    root.AddChild(kid.Get());
  }
  EXPECT_TRUE(kid.As<GPeripheral>()->GetListeners().empty());
  // Had the root stayed on the list, this change would call a destroyed listener.
  kid.As<GPeripheral>()->SetConfiguration(new GState(attrid::kConfiguration));
}

TEST_F(CompositeTest, ChainRoundTripsAndListensToItsRestoredChildren) {
  Chain chain(2);
  chain.root.SetName("root");
  for (int kind = 0; kind < 3; ++kind) {
    SCOPED_TRACE(kind);
    GCountedPtr back = RestoreFromBytes(StoreToBytes(&chain.root, kind), kind);
    auto* r = back.As<GPeripheralComposite>();
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(r->GetCount(), 2u);
    EXPECT_EQ(r->GetName(), "root");
    EXPECT_TRUE(r->ConfiguredChildren().ChildAt(1)->Equals(chain.kids[1]) ||
                static_cast<GPeripheral*>(r->ConfiguredChildren().ChildAt(1))->GetName() == "kid1");
    auto* kid = static_cast<GPeripheral*>(r->ConfiguredChildren().ChildAt(0));
    ASSERT_EQ(kid->GetListeners().size(), 1u);
    // The listener is the restored composite, not chain.root, so listening is set up anew for
    // restored children.
    EXPECT_EQ(kid->GetListeners()[0], r);
  }
  std::unique_ptr<GPeripheral> clone(chain.root.Clone());
  auto* c = static_cast<GPeripheralComposite*>(clone.get());
  ASSERT_EQ(c->GetCount(), 2u);
  EXPECT_NE(c->ConfiguredChildren().ChildAt(0), chain.kids[0]);
  // A copied node takes its source's listeners along, so the clone is searched for instead of
  // being expected as the sole entry.
  const auto& listeners = static_cast<GPeripheral*>(c->ConfiguredChildren().ChildAt(0))->GetListeners();
  EXPECT_NE(std::find(listeners.begin(), listeners.end(), c), listeners.end());
}

}  // namespace
