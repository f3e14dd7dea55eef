// The printer node visited by the PCL XL back-end: a copy of the back-end becomes its page-description
// child.
#include <gtest/gtest.h>

#include "core/valattr.h"
#include "pclxl/ostrel.h"
#include "printer/printer.h"
#include "printer/tests/chaintest.h"

namespace {

using PrinterVisitTest = ChainTest;

// Accept hands the visitor to a printer node that already has two children, then checks the child
// list and the node's current state.
TEST_F(PrinterVisitTest, AVisitingPclXlBackEndReplacesThePageDescriptionChild) {
  GPrinter node;
  auto* back_end = new GRecordingPeripheral("pd");
  back_end->SetId(attrid::kPageDescriptionNode);
  auto* language = new GRecordingPeripheral("jl");
  language->SetId(attrid::kJobLanguageNode);
  node.AddChild(back_end);
  node.AddChild(language);

  GOstrel xl("XL", nullptr, nullptr, attrid::kPageDescriptionNode);
  EXPECT_EQ(xl.Accept(node), 0);
  GPeripheral* now = node.GetPageDescriptionChild();
  ASSERT_NE(now, nullptr);
  // xl is declared after node and so destroyed first; a node holding &xl itself would be left with
  // a dangling pointer.
  EXPECT_NE(now, &xl);
  EXPECT_EQ(now->TypeId(), GOstrel::kClassId);
  // Still two: the newcomer took a place instead of adding a third.
  EXPECT_EQ(node.GetCount(), 2u);
  // The cast gives null for a missing attribute and for one of another type, so one assertion
  // covers both.
  auto* name = dynamic_cast<GStringAttribute*>(node.GetCurrentState()->FindById(attrid::kLanguageName));
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(name->GetString(), "XL");
}

}  // namespace
