// The printer picture of the Configure page: drawn on the button face, with the second tray drawn in when
// one is installed; the wrappers of a sheet share one drawing, which the last of them frees.
#include <gtest/gtest.h>

#include "devtestctx.h"
#include "ui/devpict.h"
#include "winplat/wingdi.h"

namespace drvtest {
namespace {

constexpr GControlEntry kPictureControls[] = {{2021, 606}, {0, 0}};
constexpr LONG kControlWidth = 240;
constexpr LONG kControlHeight = 180;
// Points of the picture: beside the printer, on its body, on the drawer of the second tray.
constexpr POINT kBeside{3, 3};
constexpr POINT kBody{60, 50};
constexpr POINT kTrayDrawer{40, 104};
constexpr COLORREF kBodyColour = RGB(200, 204, 210);
constexpr COLORREF kDrawerColour = RGB(150, 156, 166);

class PictureTest : public DeviceOptionTest {
 protected:
  void SetUp() override {
    DeviceOptionTest::SetUp();
    dialog.Add(2021, u"Button");
    MoveWindow(dialog.At(2021).window, 10, 10, kControlWidth, kControlHeight, FALSE);
    HDC screen = GetDC(dialog.Window());
    target_ = CreateCompatibleDC(screen);
    bitmap_ = CreateCompatibleBitmap(screen, kControlWidth, kControlHeight);
    before_ = SelectObject(target_, bitmap_);
    ReleaseDC(dialog.Window(), screen);
  }
  void TearDown() override {
    SelectObject(target_, before_);
    DeleteObject(bitmap_);
    DeleteDC(target_);
    DeviceOptionTest::TearDown();
  }
  std::unique_ptr<GPrinterPictureWrapper> Make() {
    auto wrapper = std::make_unique<GPrinterPictureWrapper>(std::make_unique<GPrinterPictureFeature>(context.get()),
                                                            kPictureControls, false);
    wrapper->Attach(dialog.Window());
    wrapper->OnAttach();
    wrapper->Refresh(true);
    return wrapper;
  }
  // What the owner draws into the control's device context (white before).
  void Paint(GPrinterPictureWrapper& wrapper) {
    RECT all{0, 0, kControlWidth, kControlHeight};
    FillRect(target_, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    DRAWITEMSTRUCT item{};
    item.CtlID = 2021;
    item.itemAction = ODA_DRAWENTIRE;
    item.hwndItem = dialog.At(2021).window;
    item.hDC = target_;
    item.rcItem = all;
    EXPECT_EQ(wrapper.OnMessage(WM_DRAWITEM, 2021, reinterpret_cast<LPARAM>(&item)), 0);
  }
  // A point of the picture, centred in the control (the picture is 160 x 120).
  COLORREF At(POINT p) { return GetPixel(target_, (kControlWidth - 160) / 2 + p.x, (kControlHeight - 120) / 2 + p.y); }
  GPictureDrawing* Drawing() { return dynamic_cast<GPictureDrawing*>(context->FindShared(attrid::kPictureDrawing)); }
  int16_t State(int32_t id) {
    int16_t value = 0;
    context->GetUIStateView().GetValue(id, value);
    return value;
  }

  HDC target_ = nullptr;
  HBITMAP bitmap_ = nullptr;
  HGDIOBJ before_ = nullptr;
};

TEST_F(PictureTest, ThePrinterIsDrawnOnTheButtonFaceWithTheSecondTrayWhenOneIsInstalled) {
  struct Case {
    const char* accessory;
    COLORREF drawer;
  } cases[] = {{"", GetSysColor(COLOR_BTNFACE)},
               {"K4710B", kDrawerColour},
               {"Envelope Feeder", GetSysColor(COLOR_BTNFACE)},
               {"K4736B", kDrawerColour},
               {"", GetSysColor(COLOR_BTNFACE)}};
  auto wrapper = Make();
  for (const Case& c : cases) {
    context->BeginChange(dialog.Window());
    context->GetSettingsView().SetString(attrid::kInputAccessory, c.accessory);
    wrapper->Refresh(false);
    context->EndChange();
    Paint(*wrapper);
    EXPECT_EQ(At(kBeside), GetSysColor(COLOR_BTNFACE)) << c.accessory;
    EXPECT_EQ(At(kBody), kBodyColour) << c.accessory << ": the tray's white lets the printer through";
    EXPECT_EQ(At(kTrayDrawer), c.drawer) << c.accessory;
    EXPECT_EQ(State(attrid::kPictureRendered), c.drawer == kDrawerColour ? 2 : 0);
  }
  EXPECT_EQ(GetPixel(target_, 2, 2), RGB(255, 255, 255)) << "only the picture's rectangle is drawn";
}

TEST_F(PictureTest, ThePictureIsRenderedAgainOnlyWhenTheAccessoryChanges) {
  auto wrapper = Make();
  Paint(*wrapper);
  ASSERT_NE(Drawing(), nullptr);
  // A mark in the shared picture survives a repaint with the same accessory.
  SetPixel(Drawing()->GetDC(), kBeside.x, kBeside.y, RGB(255, 0, 0));
  Paint(*wrapper);
  EXPECT_EQ(At(kBeside), RGB(255, 0, 0));
  context->BeginChange(dialog.Window());
  context->GetSettingsView().SetString(attrid::kInputAccessory, "K4710B");
  context->EndChange();
  context->BeginChange(dialog.Window());
  wrapper->Refresh(false);  // a later message: nothing the picture shows changed in it
  context->EndChange();
  Paint(*wrapper);
  EXPECT_EQ(At(kBeside), RGB(255, 0, 0));
  wrapper->Refresh(true);
  Paint(*wrapper);
  EXPECT_EQ(At(kBeside), GetSysColor(COLOR_BTNFACE));
  EXPECT_EQ(At(kTrayDrawer), kDrawerColour);
}

TEST_F(PictureTest, TheWrappersOfASheetShareOneDrawingThatTheLastOneFrees) {
  auto first = Make();
  EXPECT_EQ(State(attrid::kPictureWrappers), 1);
  GPictureDrawing* shared = Drawing();
  ASSERT_NE(shared, nullptr);
  auto second = Make();
  EXPECT_EQ(State(attrid::kPictureWrappers), 2);
  EXPECT_EQ(Drawing(), shared);
  context->GetSettingsView().SetString(attrid::kInputAccessory, "K4710B");
  second->Refresh(true);
  Paint(*second);
  first->Refresh(true);
  Paint(*first);
  EXPECT_EQ(At(kTrayDrawer), kDrawerColour);
  second.reset();
  EXPECT_EQ(Drawing(), shared);
  first.reset();
  EXPECT_EQ(State(attrid::kPictureWrappers), 0);
  EXPECT_EQ(Drawing(), nullptr);
  // A new sheet's first wrapper makes and draws a drawing of its own.
  auto again = Make();
  Paint(*again);
  EXPECT_EQ(At(kTrayDrawer), kDrawerColour);
}

TEST_F(PictureTest, OnlyAWholeDrawOfItsOwnControlIsAnswered) {
  auto wrapper = Make();
  RECT all{0, 0, kControlWidth, kControlHeight};
  FillRect(target_, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  DRAWITEMSTRUCT item{};
  item.hDC = target_;
  for (auto [id, action] : {std::pair<UINT, UINT>{2022, ODA_DRAWENTIRE}, {2021, 0x4}}) {
    item.CtlID = id;
    item.itemAction = action;
    wrapper->OnMessage(WM_DRAWITEM, id, reinterpret_cast<LPARAM>(&item));
    EXPECT_EQ(At(kBody), RGB(255, 255, 255)) << id << " " << action;
  }
  EXPECT_EQ(wrapper->OnMessage(WM_DRAWITEM, 2021, 0), 0);
}

}  // namespace
}  // namespace drvtest
