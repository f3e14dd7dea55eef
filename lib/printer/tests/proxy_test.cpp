/*
 * Checks how a peripheral proxy finds, loads and drives an add-on library, first on its own and
 * then inside a composite chain. The mode decides the loading: 1 loads at construction and keeps
 * the add-on, 0 holds nothing between commands, and 2 loads nothing. The chain tests build a root
 * from a configuration list, send document start, page and document end commands through it, and
 * count its children to see when proxies come and go. They need the test add-on library to be
 * loadable under its bare name.
 */
#include "printer/proxy.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "chaintest.h"
#include "core/attrib.h"
#include "core/valattr.h"
#include "graphics/cmdlist.h"
#include "graphics/jobcmd.h"
#include "printer/periphcomp.h"

namespace {

using Strings = std::vector<std::string>;
using ProxyTest = ChainTest;

constexpr char16_t kAddOn[] = u"chaintestaddon";
constexpr int32_t kGeneric = 0;
constexpr int32_t kPclXl = 1;

TEST_F(ProxyTest, EntryNamesFollowTheKind) {
  const struct {
    int32_t kind;
    const char16_t* create;
    const char16_t* destroy;
  } cases[] = {
      {0, u"_C_GENERIC_ADDON", u"_D_GENERIC_ADDON"}, {1, u"_C_PCLXL_ADDON", u"_D_PCLXL_ADDON"},
      {2, u"_C_PCL_ADDON", u"_D_PCL_ADDON"},         {3, u"_C_PS_ADDON", u"_D_PS_ADDON"},
      {4, u"_C_PJL_ADDON", u"_D_PJL_ADDON"},         {7, u"", u""},
      {-1, u"", u""},
  };
  for (const auto& c : cases) {
    // Mode 2 keeps the library out of this test, so the entry names are seen to depend on the kind
    // alone. Kinds outside 0 to 4, here 7 and -1, give empty names.
    GPeripheralProxy proxy(kAddOn, c.kind, 2);
    EXPECT_EQ(proxy.GetCreateEntry(), c.create) << c.kind;
    EXPECT_EQ(proxy.GetDestroyEntry(), c.destroy) << c.kind;
  }
}

TEST_F(ProxyTest, OnlyABareNameIsLoadedAndOnlyWhenTheModeAsks) {
  const struct {
    const char16_t* name;
    int32_t kind;
    int32_t mode;
    int has;
  } cases[] = {
      {kAddOn, kGeneric, 1, 1},
      {kAddOn, kGeneric, 2, 0},
      {kAddOn, kGeneric, 0, 0},
      {kAddOn, 7, 1, 0},
      {kAddOn, kPclXl, 1, 0},
      {u"../chaintestaddon", kGeneric, 1, 0},
      {u"/tmp/chaintestaddon.so", kGeneric, 1, 0},
      {u"sub\\chaintestaddon", kGeneric, 1, 0},
      {u"C:chaintestaddon", kGeneric, 1, 0},
      {u"", kGeneric, 1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name, c.name + std::char_traits<char16_t>::length(c.name)));
    GPeripheralProxy proxy(c.name, c.kind, c.mode);
    EXPECT_EQ(proxy.HasAddOn(), c.has);
    // The same flag is expected for node and library: a library whose create entry yields no node,
    // as with kPclXl in mode 1, must not stay loaded.
    EXPECT_EQ(proxy.GetLibrary().IsLoaded(), c.has);
    GCountedPtr command(new GPageStart());
    GCountedPtr r = proxy.Submit(command);
    // The command must come back as the same object whether or not an add-on took part, so a
    // refused name leaves the chain working.
    EXPECT_EQ(r, command);
    if (c.has) {
      EXPECT_EQ(proxy.GetAddOn()->GetName(), "addon:709;");
    }
  }
}

TEST_F(ProxyTest, ModeZeroLoadsUsesAndUnloadsForEveryCommand) {
  GPeripheralProxy proxy(kAddOn, kGeneric, 0);
  GCountedPtr command(new GPageEnd());
  EXPECT_EQ(proxy.Submit(command), command);
  EXPECT_EQ(proxy.HasAddOn(), 0);
  EXPECT_EQ(proxy.GetLibrary().IsLoaded(), 0);
  GPeripheralProxy nothing(kAddOn, kPclXl, 0);  // its create entry makes no node
  EXPECT_EQ(nothing.Submit(command), command);
  EXPECT_EQ(nothing.GetLibrary().IsLoaded(), 0);
}

TEST_F(ProxyTest, ARestoredProxyLoadsNothingUntilACommandComes) {
  GPeripheralProxy proxy(kAddOn, kGeneric, 0);
  for (int kind = 0; kind < 3; ++kind) {
    SCOPED_TRACE(kind);
    // This kind goes to the store and restore helpers; the add-on kind stays kGeneric and is
    // checked below.
    GCountedPtr back = RestoreFromBytes(StoreToBytes(&proxy, kind), kind);
    auto* p = back.As<GPeripheralProxy>();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->GetLibrary().IsLoaded(), 0);
    EXPECT_EQ(p->HasAddOn(), 0);
    EXPECT_EQ(p->GetCreateEntry(), u"_C_GENERIC_ADDON");
    EXPECT_EQ(p->GetMode(), 0);
    EXPECT_EQ(p->GetKind(), kGeneric);
    EXPECT_TRUE(p->Equals(&proxy));
  }
}

// A chain root whose configuration lists the test add-on (and a path that is refused).
std::unique_ptr<GPeripheralComposite> RootWithAddOns(int32_t mode) {
  auto* config = new GState(attrid::kConfiguration);
  auto* list = new GAttributeComposite(attrid::kAddOnList);
  list->AddChild(new GStringAttribute("chaintestaddon", 0));
  // Refused for its path, so a document start in mode 1 adds one proxy, not two.
  list->AddChild(new GStringAttribute("../chaintestaddon", 1));
  config->AddChild(list);
  return std::make_unique<GPeripheralComposite>("root", nullptr, config, 0, attrid::kAddOnList, kGeneric, mode);
}

TEST_F(ProxyTest, AnAddOnIsPlacedFirstInTheChainForOneDocument) {
  auto root = RootWithAddOns(1);
  auto* printer = new GRecordingPeripheral("printer");
  root->AddChild(printer);
  root->Submit(GCountedPtr(new GDocumentStart()));
  ASSERT_EQ(root->GetCount(), 2u);
  auto* proxy = dynamic_cast<GPeripheralProxy*>(root->ConfiguredChildren().ChildAt(0));
  ASSERT_NE(proxy, nullptr);
  // The printer was added before the document started, yet the proxy stands in front of it.
  EXPECT_EQ(root->ConfiguredChildren().ChildAt(1), printer);
  EXPECT_EQ(root->ActiveChildren().ChildAt(0), proxy);
  root->Submit(GCountedPtr(new GPageStart()));
  // The add-on's name grows by one entry per command: 705 from the document start, then 709 from
  // the page start.
  EXPECT_EQ(proxy->GetAddOn()->GetName(), "addon:705;709;");
  EXPECT_EQ(printer->calls, (Strings{"OnDocumentStart", "OnPageStart"}));

  root->Submit(GCountedPtr(new GDocumentEnd()));
  // The proxy has left the chain, so its pointer is not used from here on.
  EXPECT_EQ(root->GetCount(), 1u);
  EXPECT_EQ(root->ActiveChildren().GetCount(), 0u);
  EXPECT_EQ(root->ConfiguredChildren().ChildAt(0), printer);
}

TEST_F(ProxyTest, AddOnsAreDetachedWhenTheDocumentEndFails) {
  auto root = RootWithAddOns(1);
  auto* printer = new GRecordingPeripheral("printer");
  printer->fail = {{"OnDocumentEnd", 3}};
  root->AddChild(printer);
  root->Submit(GCountedPtr(new GDocumentStart()));
  ASSERT_EQ(root->GetCount(), 2u);
  GCountedPtr r = root->Submit(GCountedPtr(new GDocumentEnd()));
  EXPECT_EQ(r->TypeId(), GErrorCommand::kClassId);
  EXPECT_EQ(root->GetCount(), 1u);
  // Unlike after a successful end, the printer whose end failed stays active; only the proxy is
  // gone.
  ASSERT_EQ(root->ActiveChildren().GetCount(), 1u);
  EXPECT_EQ(root->ActiveChildren().ChildAt(0), printer);
  // The next document builds the chain again.
  root->Submit(GCountedPtr(new GDocumentStart()));
  // Two again, not three: the failed document left no proxy behind.
  EXPECT_EQ(root->GetCount(), 2u);
  EXPECT_EQ(root->ActiveChildren().GetCount(), 2u);
}

TEST_F(ProxyTest, ACompositeInModeTwoAttachesNothing) {
  auto root = RootWithAddOns(2);
  root->AddChild(new GRecordingPeripheral());
  root->Submit(GCountedPtr(new GDocumentStart()));
  // Only the recorder is counted; the same list in mode 1 gives two.
  EXPECT_EQ(root->GetCount(), 1u);
}

}  // namespace
