// The generated PostScript driver data file: its back-end has a PostScript text for every colour-option
// code of the printer settings, and the printer's own PostScript fonts for text.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "classes.h"
#include "core/assoc.h"
#include "core/coloropt.h"
#include "core/modelrec.h"
#include "core/objstream.h"
#include "core/valattr.h"
#include "core/vstream.h"
#include "pdl/postscript.h"
#include "printer/fontlist.h"
#include "printer/periphcomp.h"

namespace {

// Gathers what the composite's iterator yields, as borrowed pointers; null gives an empty list.
// That lets SetUp pass a lookup result straight in and leave the check to the assertion that
// follows.
std::vector<GObject*> ChildrenPsmodel(GObject* composite) {
  std::vector<GObject*> children;
  if (composite == nullptr) return children;
  std::unique_ptr<GIterator> it = composite->CreateIterator();
  while (it && it->Next()) children.push_back(it->Current());
  return children;
}

// Restores the model anew for each test and finds the printer node, then the back-end among its
// children, so that the tests start from checked pointers.
class PostScriptModelFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterSharedClasses(DriverLibrary::Graphics);
    std::ifstream in(DRV_MODEL_FILE_PS, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A fatal assertion in SetUp makes the framework skip the test body but still run TearDown, so
    // the tests need no null checks of their own for these members.
    ASSERT_FALSE(bytes.empty());
    std::string error;
    model_ = RestoreFromBytes(bytes, kBinaryKind, &error);
    ASSERT_TRUE(model_) << error;
    for (GObject* child : ChildrenPsmodel(FindKind<GPeripheralComposite>(model_.Get(), attrid::kSettingsRoot)))
      if (child->GetId() == attrid::kPrinterNode) printer_ = dynamic_cast<GPeripheralComposite*>(child);
    ASSERT_NE(printer_, nullptr);
    for (GObject* child : ChildrenPsmodel(printer_))
      if (child->GetId() == attrid::kPageDescriptionNode) back_end_ = dynamic_cast<GPeripheralComposite*>(child);
    ASSERT_NE(back_end_, nullptr);
    ASSERT_EQ(back_end_->TypeId(), GPostScript::kClassId);
  }
  void TearDown() override {
    // The fixture object outlives TearDown, so the model is released by hand here, while its
    // classes are still registered.
    model_.Reset();
    UnregisterSharedClasses(DriverLibrary::Graphics);
  }

  GCountedPtr model_;
  // Both pointers are borrowed from the tree that model_ holds and dangle once it is reset.
  GPeripheralComposite* printer_ = nullptr;
  GPeripheralComposite* back_end_ = nullptr;
};

TEST_F(PostScriptModelFileTest, EveryColourOptionCodeOfThePrinterSettingsHasAPageDeviceRequest) {
  GObject* configuration = back_end_->GetOwnConfiguration();
  GObject* settings = printer_->GetOwnConfiguration();
  // Option 0 is a colour map or, for the enhanced options, neutral greys: both are read through 537.
  const struct {
    // The id of the table in the printer settings that supplies the codes, then the id under which
    // the back-end's text for each code is looked up. They differ only for the neutral greys.
    int32_t codes;
    int32_t texts;
  } tables[] = {{attrid::kHalftoneTable, attrid::kHalftoneTable},
                {attrid::kColorMapTable, attrid::kColorMapTable},
                {attrid::kNeutralGraysTable, attrid::kColorMapTable}};
  for (const auto [codes_id, id] : tables) {
    SCOPED_TRACE(codes_id);
    auto* codes = FindKind<MAssociationList>(settings, codes_id);
    ASSERT_NE(codes, nullptr);
    ASSERT_GT(codes->GetCount(), 0u);
    for (GObject* child : ChildrenPsmodel(codes)) {
      // A child that is not an association, or whose key is not a value attribute, ends as a null
      // key and stops the test.
      const auto* pair = dynamic_cast<const MPersistentAssociation*>(child);
      const auto* key = pair != nullptr ? dynamic_cast<const GValueAttribute*>(pair->GetKey()) : nullptr;
      ASSERT_NE(key, nullptr);
      const std::string text = LookupMappedString(id, configuration, static_cast<uint16_t>(key->GetValue()));
      // Only the frame of the text is checked, so the entries inside the dictionary may differ
      // from code to code. A text that fails is printed with its code.
      EXPECT_TRUE(text.starts_with("[{<< /") && text.ends_with(" >> setpagedevice} stopped cleartomark"))
          << key->GetValue() << ": " << text;
    }
  }
  EXPECT_EQ(LookupMappedString(attrid::kInkSetTexts, configuration, 0), "<< /CMYKInkSet 0 >> setpagedevice");
}

TEST_F(PostScriptModelFileTest, TheBackEndCarriesThePrintersOwnPostScriptFonts) {
  auto* lists = FindKind<GDeviceFontListComposite>(back_end_->GetOwnConfiguration(), attrid::kDeviceFontLists);
  ASSERT_NE(lists, nullptr);
  ASSERT_EQ(lists->GetCount(), 1u);
  const GDeviceFontList* list = lists->ListAt(0);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->GetId(), attrid::kPostScriptFonts);
  std::vector<std::string> names;
  // For these fonts the names searched for are in the selection template, not in the typeface
  // name.
  for (const GDeviceFontDescription& d : list->Descriptions()) names.push_back(d.GetSelectionTemplate());
  // A sample of the list: further fonts and any order are accepted.
  for (const char* name : {"Times-Roman", "Helvetica-Bold", "Courier-Oblique", "Symbol"}) {
    EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
  }
}

}  // namespace
