// The instructions of a manually duplexed job: the dialog runs modally over a window without a sheet,
// OK closes it, and its picture buttons paint their pictures whenever they are drawn again.
#include <gtest/gtest.h>

#include "pagetest.h"
#include "ui/dialog.h"
#include "ui/duplexguide.h"

namespace drvtest {
namespace {

using winplat::control::Action;

// The list ends at the {0, 0} row. The first three ids are the picture buttons the tests draw, and
// 1 is IDOK, the button that ends the modal run.
constexpr GControlEntry kGuideControls[] = {{2070, -1}, {2071, -1}, {2072, -1}, {1, -1}, {0, 0}};
// The red of the pictures' arrows.
constexpr uint32_t kArrow = 0xC82828;

using DuplexGuideTest = OptionsTest;

TEST_F(DuplexGuideTest, TheInstructionsRunWithoutASheetAndRepaintTheirPictures) {
  GModalDialog guide(duplexguide::kDialog, context.get(), false, 0xFFFF);
  guide.AddWrapper(std::make_unique<GManualDuplexGuideWrapper>(
      std::make_unique<GManualDuplexGuideFeature>(context.get()), kGuideControls));
  std::vector<int> arrows;
  // The actions are queued before DoModal because that call does not return until the dialog
  // closes. The press of OK comes last, since without it the modal loop would have nothing to end
  // it.
  winplat::control::QueueDialogActions(duplexguide::kDialog, {Action::Run([&arrows](HWND dialog) {
    for (int id : {2070, 2071, 2072}) {
      HWND button = GetDlgItem(dialog, id);
      Cover(button);
      // Counting right after covering proves the arrows are gone, so red found later must come
      // from the new drawing. Each button adds a pair to the vector, covered then drawn.
      const int covered = Count(button, kArrow);
      HDC dc = GetDC(button);
      winplat::control::DrawControl(button, dc);
      ReleaseDC(button, dc);
      arrows.push_back(covered);
      arrows.push_back(Count(button, kArrow));
    }
  }),
                                                                       Action::Press(u"OK")});
  context->BeginChange(page->Window());
  EXPECT_EQ(guide.DoModal(page->Window(), true), IDOK);
  // The loop below reads up to index 5, so the test stops here if the queued action did not run
  // for three buttons. Button 2071, for example, fills entries 2 and 3.
  ASSERT_EQ(arrows.size(), 6u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(arrows[2 * i], 0) << "covered " << i;
    EXPECT_GE(arrows[2 * i + 1], 10) << "picture " << i << " painted again";
  }
  const auto dialogs = winplat::control::Dialogs();
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_EQ(dialogs[0].caption, u"Print on Both Sides Instructions");
  EXPECT_NE(dialogs[0].description.find("Press the Go or Select button to continue printing."), std::string::npos)
      << dialogs[0].description;
}

TEST_F(DuplexGuideTest, TheGuideAnswersNothingChangedAndDrawsOnlyItsPictures) {
  page->Add(2070, u"Button", BS_OWNERDRAW);
  HWND other = page->Add(2080, u"Button", BS_OWNERDRAW);
  GManualDuplexGuideWrapper wrapper(std::make_unique<GManualDuplexGuideFeature>(context.get()), kGuideControls);
  wrapper.Attach(page->Window());
  EXPECT_EQ(wrapper.GetFeature()->GetState(), uistate::kShown);
  // Button 2080 is owner-drawn like the pictures but is missing from kGuideControls, so the
  // wrapper has to turn the message down by its id and leave the covered surface as it is.
  DRAWITEMSTRUCT item{ODT_BUTTON, 2080, 0, ODA_DRAWENTIRE, 0, other, nullptr, {0, 0, 140, 30}, 0};
  Cover(other);
  EXPECT_EQ(wrapper.OnMessage(WM_DRAWITEM, 2080, reinterpret_cast<LPARAM>(&item)), 0);
  EXPECT_EQ(Count(other, kArrow), 0) << "not one of its pictures";
  EXPECT_EQ(wrapper.OnMessage(WM_COMMAND, 1, 0), 0);
}

}  // namespace
}  // namespace drvtest
