// The generated PCL 5e driver data file: its back-end carries the colour-option code tables that the
// page's colour set-up reads, the same tables as the printer settings', and the printer's own fonts with
// their PCL selections.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "classes.h"
#include "core/assoc.h"
#include "core/modelrec.h"
#include "core/objstream.h"
#include "core/vstream.h"
#include "pdl/pcl5e.h"
#include "printer/fontlist.h"
#include "printer/periphcomp.h"

namespace {

// Lists the children that the composite's iterator yields, as borrowed pointers. A null composite
// gives an empty list, so a failed lookup in the test shows up as a failed assertion on the wanted
// child, not as a crash here.
std::vector<GObject*> ChildrenPcl5model(GObject* composite) {
  std::vector<GObject*> children;
  if (composite == nullptr) return children;
  std::unique_ptr<GIterator> it = composite->CreateIterator();
  while (it && it->Next()) children.push_back(it->Current());
  return children;
}

class Pcl5ModelFileTest : public ::testing::Test {
 protected:
  void SetUp() override { RegisterSharedClasses(DriverLibrary::Graphics); }
  void TearDown() override { UnregisterSharedClasses(DriverLibrary::Graphics); }
};

TEST_F(Pcl5ModelFileTest, TheBackEndCarriesTheColourOptionTablesOfThePrinterSettings) {
  std::ifstream in(DRV_MODEL_FILE_PCL5, std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A file that cannot be opened also reads as no bytes, so this stops a missing file before the
  // restore.
  ASSERT_FALSE(bytes.empty());
  std::string error;
  // This local is destroyed when the test body ends, before TearDown unregisters the classes. The
  // raw pointers below lead into its tree and must not outlive it.
  GCountedPtr model = RestoreFromBytes(bytes, kBinaryKind, &error);
  ASSERT_TRUE(model) << error;
  GPeripheralComposite* printer = nullptr;
  // No child with the id, or one of another type, leaves the pointer null for the assertion after
  // the loop.
  for (GObject* child : ChildrenPcl5model(FindKind<GPeripheralComposite>(model.Get(), attrid::kSettingsRoot)))
    if (child->GetId() == attrid::kPrinterNode) printer = dynamic_cast<GPeripheralComposite*>(child);
  ASSERT_NE(printer, nullptr);
  GPeripheralComposite* back_end = nullptr;
  for (GObject* child : ChildrenPcl5model(printer))
    if (child->GetId() == attrid::kPageDescriptionNode) back_end = dynamic_cast<GPeripheralComposite*>(child);
  ASSERT_NE(back_end, nullptr);
  EXPECT_EQ(back_end->TypeId(), GPcl5e::kClassId);
  GObject* configuration = back_end->GetOwnConfiguration();
  GObject* settings = printer->GetOwnConfiguration();
  for (int32_t id : {attrid::kHalftoneTable, attrid::kColorMapTable, attrid::kNeutralGraysTable,
                     attrid::kEdgeControlTable, attrid::kSRGBTable}) {
    SCOPED_TRACE(id);
    auto* table = FindKind<MAssociationList>(configuration, id);
    ASSERT_NE(table, nullptr);
    // Without this check two empty tables could pass as equal.
    EXPECT_GT(table->GetCount(), 0u);
    EXPECT_TRUE(table->Equals(FindKind<MAssociationList>(settings, id)));
  }
  auto* fonts = FindKind<GDeviceFontListComposite>(configuration, attrid::kDeviceFontLists);
  ASSERT_NE(fonts, nullptr);
  ASSERT_EQ(fonts->GetCount(), 1u);
  std::vector<std::string> names;
  // Each description of the single list must hold the literal #HEIGHT in its template and be
  // marked scalable.
  for (const GDeviceFontDescription& d : fonts->ListAt(0)->Descriptions()) {
    names.push_back(d.GetTypefaceName());
    EXPECT_NE(d.GetSelectionTemplate().find("#HEIGHT"), std::string::npos);
    EXPECT_NE(d.IsScalable(), 0);
  }
  // The whole vector is compared, so an extra font, a missing one or another order fails too.
  EXPECT_EQ(names, (std::vector<std::string>{"Courier New", "Letter Gothic"}));
}

}  // namespace
