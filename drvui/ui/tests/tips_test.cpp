// Feature tips: when a tip shows, what a click on it shows, and the picture it draws.
#include <gtest/gtest.h>

#include "fakectl.h"
#include "ui/dialog.h"
#include "ui/tips.h"
#include "uitestctx.h"
#include "winplat/control.h"
#include "winplat/dialogcontrol.h"
#include "winplat/gdicontrol.h"
#include "winplat/user.h"

namespace drvtest {
namespace {

// Puts one tip on each of two buttons of a fake window. Both tips are built on the same two UI
// state values and differ only in their flag, so a test writes the values with Write, drives the
// dialog through RefreshAll or DialogProc, and reads the result back from the fake window.
class TipTest : public UIContextTest {
 protected:
  void SetUp() override {
    UIContextTest::SetUp();
    testResources_ = LoadLibraryW(Wide(DRVUIUI_TEST_RESOURCE_FILE).c_str());
    // A failure here ends SetUp with no dialog made, yet TearDown still runs, which is why it
    // tests the module handle before freeing it.
    ASSERT_NE(testResources_, nullptr);
    uihelp::SetResourceInstance(testResources_);
    fake_.Add(kButton, u"Button");
    fake_.Add(kAltButton, u"Button");
    dialog_ = std::make_unique<GDialog>(100, context.get(), false, uidialog::kNoHelp);
    tip_ = AddTip(kButton, 0);
    altTip_ = AddTip(kAltButton, 1);
    // The wrappers are in the dialog before it gets its window, and AttachWrappers comes last,
    // when both sides exist.
    dialog_->SetHwnd(fake_.Window());
    dialog_->AttachWrappers();
  }
  void TearDown() override {
    // The dialog goes first, while the resource module is still loaded and the context its tips
    // were built on is still there.
    dialog_.reset();
    uihelp::SetResourceInstance(nullptr);
    if (testResources_ != nullptr) FreeLibrary(testResources_);
    UIContextTest::TearDown();
  }

  GFeatureTipWrapper* AddTip(int button, uint16_t flag) {
    const GControlEntry controls[] = {{button, -1}};
    auto wrapper = std::make_unique<GFeatureTipWrapper>(
        std::make_unique<GFeatureTipFeature>(context.get(), kStateA, kStateB), controls, flag);
    // The pointer is taken before the move because the dialog owns the wrapper from then on. It
    // must not be used once dialog_ is reset.
    GFeatureTipWrapper* kept = wrapper.get();
    dialog_->AddWrapper(std::move(wrapper));
    return kept;
  }
  // The rules' tip state and message; a negative value leaves the value out.
  void Write(int16_t state, int16_t message) {
    // Both values are cleared first so that a case inherits nothing: Write(1, 5305) followed by
    // Write(-1, -1) leaves neither value behind.
    context->RemoveUIState(kStateA);
    context->RemoveUIState(kStateB);
    if (state >= 0) context->AddUIState(std::make_unique<GValueAttribute>(state, kStateA));
    if (message >= 0) context->AddUIState(std::make_unique<GValueAttribute>(message, kStateB));
  }

  static constexpr int kButton = 1013;
  static constexpr int kAltButton = 1015;
  HMODULE testResources_ = nullptr;
  FakeDialog fake_;
  std::unique_ptr<GDialog> dialog_;
  GFeatureTipWrapper* tip_ = nullptr;
  GFeatureTipWrapper* altTip_ = nullptr;
};

// On a writable sheet, state 1 shows the tip unless the message is 11902, and state 0 shows it
// only for messages 5300 to 5399, both ends included. Access 1 and 3 hide a tip that the same
// values would otherwise show.
TEST_F(TipTest, ATipShowsWhatTheRulesWroteUnlessTheSheetIsReadOnly) {
  struct Case {
    uint32_t access;
    int16_t state;
    int16_t message;
    bool shown;
  };
  const Case cases[] = {
      {0, 1, 0, true},       // raised without a message
      {0, 1, 5305, true},
      {0, 1, 11902, false},  // the message that keeps it hidden
      {0, 0, 5305, true},    // the notices show whatever the state
      {0, 0, 5300, true},
      {0, 0, 5399, true},
      {0, 0, 5400, false},
      {0, 0, 5299, false},
      {0, 2, 0, false},
      {0, -1, -1, false},    // nothing written
      {1, 1, 5305, false},   // read-only sheet
      {1, 0, 5305, false},
      {3, 1, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "access " << c.access << ", state " << c.state << ", message " << c.message);
    data.access = c.access;
    Write(c.state, c.message);
    // The feature is asked before the refresh, so its answer has to come from the values just
    // written and not from what the button looks like.
    EXPECT_EQ(tip_->GetTipFeature()->GetState(), c.shown ? uistate::kShown : uistate::kHidden);
    // Only the refresh carries the answer to the button. Without it the button would still look as
    // it did in the case before.
    dialog_->RefreshAll(false);
    const FakeDialog::Control button = fake_.At(kButton);
    EXPECT_EQ(button.visible, c.shown);
    EXPECT_EQ(button.enabled, c.shown);
  }
}

// Three clicks are made: with message 0, with message 5305, and with the modified flag set. The
// rule only notes whether each pass was full, so an empty list means that no rule ran.
TEST_F(TipTest, AClickShowsTheMessageInAFeatureTipBoxAndRunsNoRule) {
  std::vector<bool> passes;
  AddRule([&passes](TestRule&, const std::vector<int32_t>&, bool full) { passes.push_back(full); });
  HWND button = GetDlgItem(fake_.Window(), kButton);
  const auto click = [&] {
    // The message is packed as Windows sends it, with the control id in the low word, the
    // notification code in the high word and the button's handle in the last parameter.
    dialog_->DialogProc(WM_COMMAND, MAKEWPARAM(kButton, BN_CLICKED), reinterpret_cast<LPARAM>(button));
  };
  Write(1, 0);
  click();
  EXPECT_TRUE(winplat::control::MessageBoxes().empty()) << "no message, no box";
  Write(1, 5305);
  click();
  const auto boxes = winplat::control::MessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, u"Feature Tip");
  EXPECT_EQ(boxes[0].text, u"Let the ink dry before you touch the page.");
  EXPECT_EQ(boxes[0].type & MB_ICONINFORMATION, MB_ICONINFORMATION);
  // Masking with both flags and comparing with both demands that each is set, while other bits of
  // the type stay free.
  EXPECT_EQ(boxes[0].type & (MB_RIGHT | MB_RTLREADING), MB_RIGHT | MB_RTLREADING)
      << "the resource module is in a right-to-left code page";
  EXPECT_TRUE(passes.empty()) << "a tip changes nothing";
  // A click after an action that set the modified flag still resolves everything.
  context->SetModified(true);
  click();
  EXPECT_EQ(passes, (std::vector<bool>{true}));
}

TEST_F(TipTest, ThePointerOverATipIsTheHand) {
  Write(1, 5305);
  dialog_->RefreshAll(false);
  HWND button = GetDlgItem(fake_.Window(), kButton);
  // The arrow is set first so that a hand left over from earlier cannot satisfy the check below.
  SetCursor(LoadCursorW(nullptr, IDC_ARROW));
  EXPECT_EQ(dialog_->DialogProc(WM_SETCURSOR, reinterpret_cast<WPARAM>(button), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE)),
            0);
  HCURSOR hand = LoadCursorW(testResources_, MAKEINTRESOURCEW(uitip::kHandCursor));
  ASSERT_NE(hand, nullptr);
  // This compares handles, so it relies on LoadCursorW returning the same shared handle each time
  // for one resource.
  EXPECT_EQ(GetCursor(), hand);
  EXPECT_EQ(context->GetNesting(), 0) << "outside any change scope";
}

// The colours inside a control's rectangle of the dialog's raster.
std::vector<uint32_t> ColoursIn(HWND dialog, HWND control) {
  std::vector<uint32_t> pixels;
  LONG width = 0;
  LONG height = 0;
  winplat::control::WindowView view;
  // An unreadable window gives an empty list, which cannot equal the two colours a caller expects.
  if (!winplat::gdi::control::WindowPixels(dialog, pixels, width, height) ||
      !winplat::control::ViewWindow(control, view))
    return {};
  std::vector<uint32_t> colours;
  for (LONG y = view.rect.top; y < view.rect.bottom && y < height; ++y) {
    for (LONG x = view.rect.left; x < view.rect.right && x < width; ++x) {
      // The raster is stored row by row: with a width of 100, the pixel at x 3, y 2 is element
      // 203.
      const uint32_t colour = pixels[static_cast<size_t>(y * width + x)];
      // Each colour is kept once, in the order it is first met. That order depends on the drawing,
      // so the caller sorts before comparing.
      if (std::find(colours.begin(), colours.end(), colour) == colours.end()) colours.push_back(colour);
    }
  }
  return colours;
}

// The flag selects the pair of pictures and ODS_SELECTED the one within it. The four pictures have
// different colours, so a mix-up of flag or state shows at once.
TEST_F(TipTest, TheButtonDrawsThePictureOfItsFlagAndStateOnTheButtonFace) {
  constexpr uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF, kYellow = 0xFFFF00, kMagenta = 0xFF00FF;
  const uint32_t face = [] {
    const COLORREF c = GetSysColor(COLOR_BTNFACE);
    // A COLORREF keeps red in its low byte, while the raster's colours have red on top. A face of
    // red 0x10, green 0x20, blue 0x30 is 0x302010 as a COLORREF and becomes 0x102030 here.
    return static_cast<uint32_t>(GetRValue(c)) << 16 | static_cast<uint32_t>(GetGValue(c)) << 8 | GetBValue(c);
  }();
  struct Case {
    int button;
    UINT state;
    uint32_t picture;
  };
  const Case cases[] = {
      {kButton, 0, kRed},
      {kButton, ODS_SELECTED, kGreen},
      {kAltButton, 0, kBlue},
      {kAltButton, ODS_SELECTED, kYellow},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.button << " state " << c.state);
    HWND control = GetDlgItem(fake_.Window(), c.button);
    HDC dc = GetDC(control);
    RECT rect{};
    GetClientRect(control, &rect);
    DRAWITEMSTRUCT item{ODT_BUTTON, static_cast<UINT>(c.button), 0, ODA_DRAWENTIRE, c.state, control, dc, rect, 0};
    dialog_->DialogProc(WM_DRAWITEM, static_cast<WPARAM>(c.button), reinterpret_cast<LPARAM>(&item));
    ReleaseDC(control, dc);
    std::vector<uint32_t> colours = ColoursIn(fake_.Window(), control);
    std::sort(colours.begin(), colours.end());
    std::vector<uint32_t> expected{c.picture, face};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(colours, expected) << "the picture on the face, its magenta background gone";
    EXPECT_EQ(std::count(colours.begin(), colours.end(), kMagenta), 0);
  }
  // With the focus the dotted frame goes round the face.
  HWND control = GetDlgItem(fake_.Window(), kAltButton);
  HDC dc = GetDC(control);
  RECT rect{};
  GetClientRect(control, &rect);
  DRAWITEMSTRUCT item{ODT_BUTTON, kAltButton, 0, ODA_DRAWENTIRE, ODS_SELECTED | ODS_FOCUS, control, dc, rect, 0};
  dialog_->DialogProc(WM_DRAWITEM, kAltButton, reinterpret_cast<LPARAM>(&item));
  ReleaseDC(control, dc);
  // Picture and face account for two colours, so a third can only come from the focus frame.
  EXPECT_GT(ColoursIn(fake_.Window(), control).size(), 2u);
}

}  // namespace
}  // namespace drvtest
