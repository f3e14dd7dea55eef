// The resource module's count and the shared helpers: message boxes by the module's code page, paper
// codes, glyph coverage, bitmap sizes and transparent drawing.
#include <gtest/gtest.h>

#include <thread>

#include "fakectl.h"
#include "ui/resmod.h"
#include "ui/uihelp.h"
#include "uitestctx.h"
#include "winplat/control.h"
#include "winplat/gdicontrol.h"
#include "winplat/user.h"

namespace drvtest {
namespace {

class ResourceModuleTest : public UITest {
 protected:
  // Releases whatever a test left counted, for instance after a failed ASSERT, so that the next
  // test starts without a module.
  void TearDown() override {
    while (GetResourceModuleCount() > 0) ReleaseResourceModule();
    UITest::TearDown();
  }
};

TEST_F(ResourceModuleTest, TheFirstLoadLoadsLaterOnesCountAndTheLastReleaseFrees) {
  const std::u16string path = Wide(DRVUI_RESOURCE_FILE);
  EXPECT_EQ(GetResourceInstance(), nullptr);
  ReleaseResourceModule();  // without a count: nothing
  EXPECT_EQ(GetResourceModuleCount(), 0);
  EXPECT_FALSE(LoadResourceModule(u"/nowhere/t5150res.dll"));
  EXPECT_EQ(GetResourceModuleCount(), 0) << "a refused load counts nothing";

  ASSERT_TRUE(LoadResourceModule(path));
  HMODULE module = GetResourceInstance();
  ASSERT_NE(module, nullptr);
  EXPECT_EQ(uihelp::GetResourceInstance(), module) << "the helpers' module is the counted one";
  // The path is not looked at while a module is loaded: even this one, which could not be loaded,
  // succeeds and raises the count to 2.
  ASSERT_TRUE(LoadResourceModule(u"/nowhere/else.dll")) << "a later load only counts";
  EXPECT_EQ(GetResourceInstance(), module);
  EXPECT_EQ(GetResourceModuleCount(), 2);
  std::u16string text;
  // String 13620 serves as a probe: it can be read while the module is loaded, and the same call
  // gives 0 after the last release.
  EXPECT_GT(uihelp::LoadResourceString(13620, text), 0);
  ReleaseResourceModule();
  EXPECT_EQ(GetResourceInstance(), module);
  ReleaseResourceModule();
  EXPECT_EQ(GetResourceInstance(), nullptr);
  EXPECT_EQ(uihelp::LoadResourceString(13620, text), 0);
}

TEST_F(ResourceModuleTest, SheetsAndNoticesOnManyThreadsKeepTheCountExact) {
  const std::u16string path = Wide(DRVUI_RESOURCE_FILE);
  // Keeps the count at 1 or more throughout, so the threads only count up and down. Together they
  // make 8 times 200, or 1600, pairs, and one lost update would leave a final count other than 1.
  ASSERT_TRUE(LoadResourceModule(path));  // the sheet that stays open
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&path] {
      for (int i = 0; i < 200; ++i) {
        // Only a successful load is paired with a release; releasing after a refused one would
        // take away the count of the open sheet.
        if (LoadResourceModule(path)) ReleaseResourceModule();
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(GetResourceModuleCount(), 1);
  EXPECT_NE(GetResourceInstance(), nullptr);
  ReleaseResourceModule();
  EXPECT_EQ(GetResourceInstance(), nullptr);
}

TEST_F(ResourceModuleTest, TheOwnInstanceIsWhatWasSet) {
  // The instance is shared by the whole process, so it is remembered here and put back at the end.
  const HMODULE before = GetOwnInstance();
  SetOwnInstance(resources_);
  EXPECT_EQ(GetOwnInstance(), resources_);
  SetOwnInstance(before);
}

TEST(UIHelpers, RestrictedPaperCodes) {
  for (int16_t code : {8, 9, 12, 16, 50, 52, 59, 60, 73}) EXPECT_TRUE(uihelp::IsRestrictedPaperCode(code)) << code;
  // The codes between and beside the restricted ones matter most here: 51 lies between 50 and 52
  // and is not restricted, so a plain range check would fail.
  for (int16_t code : {0, 1, 7, 17, 49, 51, 53, 58, 61, 72, 74, 0x4000}) EXPECT_FALSE(uihelp::IsRestrictedPaperCode(code)) << code;
}

TEST(UIHelpers, AGlyphIsCoveredWhenTheFirstSegmentEndingAtOrAboveItStartsAtOrBelowIt) {
  // Segments [0x20, 0x7E], [0xA0, 0xFF], [0x400, 0x45F] and the closing 0xFFFF one.
  const std::vector<uint16_t> small{0, 8, 8, 2, 0, 0x7E, 0xFF, 0x45F, 0xFFFF, 0, 0x20, 0xA0, 0x400, 0xFFFF};
  // Twelve segments of two codes each, from 0x100 on every 0x10, then 0xFFFF: the hinted scan.
  std::vector<uint16_t> large{0, 26, 16, 3, 10};
  // The table holds five leading words, then the end codes, one zero word and the start codes. Its
  // second word is twice the number of segments: 26 for these twelve and the closing one, 8 for
  // the four of the small table.
  for (int i = 0; i < 12; ++i) large.push_back(static_cast<uint16_t>(0x101 + 0x10 * i));
  large.push_back(0xFFFF);
  large.push_back(0);
  for (int i = 0; i < 12; ++i) large.push_back(static_cast<uint16_t>(0x100 + 0x10 * i));
  large.push_back(0xFFFF);
  struct Case {
    const std::vector<uint16_t>* table;
    uint16_t code;
    bool covered;
  };
  // For 0x7F the first end code not below it is 0xFF, whose segment starts at 0xA0, so it falls in
  // the gap. In the large table 0x1A5 reaches the segment ending at 0x1B1, which starts at 0x1B0,
  // and is not covered either.
  const Case cases[] = {
      {&small, 0x41, true},   {&small, 0x20, true},   {&small, 0x1F, false}, {&small, 0x7F, false},
      {&small, 0xE9, true},   {&small, 0x416, true},  {&small, 0x460, false}, {&small, 0xFFFF, true},
      {&large, 0x100, true},  {&large, 0x101, true},  {&large, 0x102, false}, {&large, 0x1B0, true},
      {&large, 0x1B1, true},  {&large, 0x1A5, false}, {&large, 0x150, true},  {&large, 0x1FF, false},
  };
  for (const Case& c : cases) EXPECT_EQ(uihelp::HasGlyph(c.code, *c.table), c.covered) << std::hex << c.code;
  EXPECT_FALSE(uihelp::HasGlyph(0x41, {}));
  // A table cut inside its end codes: the segment is not in it.
  const std::vector<uint16_t> cut(small.begin(), small.begin() + 6);
  // Of the end codes only 0x7E is left. 0xE9 lies above it, so the search would have to go on past
  // the end of the table and must answer false instead.
  EXPECT_FALSE(uihelp::HasGlyph(0xE9, cut));
  EXPECT_FALSE(uihelp::HasGlyph(0x41, cut)) << "its start code is past the end";
}

using HelperTest = UIContextTest;

TEST_F(HelperTest, MessageBoxesReadRightToLeftOnlyForHebrewAndArabicModules) {
  HMODULE rtl = LoadLibraryW(Wide(DRVUIUI_TEST_RESOURCE_FILE).c_str());
  ASSERT_NE(rtl, nullptr);
  for (HMODULE module : {resources_, rtl}) {
    uihelp::SetResourceInstance(module);
    uihelp::ShowMessageBox(nullptr, u"text", u"caption", MB_OK);
  }
  // The helpers go back to the fixture's module before the other one is freed, so they never hold
  // the handle of an unloaded module.
  uihelp::SetResourceInstance(resources_);
  FreeLibrary(rtl);
  const auto boxes = winplat::control::MessageBoxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].type, static_cast<UINT>(MB_OK)) << "code page 1252";
  // Both boxes were asked for with plain MB_OK; the two reading flags are added by the helper from
  // the module's code page.
  EXPECT_EQ(boxes[1].type, MB_OK | MB_RIGHT | MB_RTLREADING) << "code page 1255";
  EXPECT_EQ(GFileVersionInfo(resources_).GetTranslation().codePage, 1252);
  EXPECT_EQ(GFileVersionInfo(nullptr).GetTranslationCount(), 0u);
}

TEST_F(HelperTest, BitmapsHaveTheirSizeAndMissingOnesAreEmpty) {
  HMODULE test = LoadLibraryW(Wide(DRVUIUI_TEST_RESOURCE_FILE).c_str());
  ASSERT_NE(test, nullptr);
  uihelp::SetResourceInstance(test);
  const RECT tip = uihelp::GetBitmapRect(11280);
  EXPECT_EQ(tip.right, 12);
  EXPECT_EQ(tip.bottom, 10);
  // An id without a bitmap gives an empty rectangle, so callers get a size of 0 by 0 and not stale
  // numbers.
  const RECT none = uihelp::GetBitmapRect(4321);
  EXPECT_EQ(none.right, 0);
  EXPECT_EQ(none.bottom, 0);

  // Transparent drawing: the picture's block shows, its background lets the control show through.
  FakeDialog fake;
  fake.Add(300, u"Static");
  HWND control = GetDlgItem(fake.Window(), 300);
  HDC dc = GetDC(control);
  const RECT all{0, 0, 200, 100};
  HBRUSH black = CreateSolidBrush(RGB(0, 0, 0));
  // Paints the control black first: a pixel that is still black after the drawing was left alone
  // by the picture.
  FillRect(dc, &all, black);
  DeleteObject(black);
  ReleaseDC(control, dc);
  // The mask id is 0 here, so the transparent background has to be worked out from the picture
  // alone.
  uihelp::DrawBitmapInControl(control, 11283, 0, uihelp::BitmapAlign::TopLeft, uihelp::BitmapMode::Transparent);
  std::vector<uint32_t> pixels;
  LONG width = 0;
  LONG height = 0;
  ASSERT_TRUE(winplat::gdi::control::WindowPixels(fake.Window(), pixels, width, height));
  winplat::control::WindowView view;
  ASSERT_TRUE(winplat::control::ViewWindow(control, view));
  // The pixels are those of the whole dialog, row by row, so a point of the control is shifted by
  // the control's own position before it is turned into an index.
  const auto at = [&](int x, int y) { return pixels[static_cast<size_t>((view.rect.top + y) * width + view.rect.left + x)]; };
  EXPECT_EQ(at(0, 0), 0x000000u) << "background: the control";
  EXPECT_EQ(at(5, 5), 0xFFFF00u) << "the block";
  // The last pixel of the 12 by 10 picture, background again.
  EXPECT_EQ(at(11, 9), 0x000000u);
  uihelp::SetResourceInstance(resources_);
  FreeLibrary(test);
}

// The resource file's own pictures of the preview's two-sided marks and of the paper groups' mark: the four
// duplex pictures of one size with the mirrored ones' mask, the mark one list item high. Drawn over the
// control, each leaves its corner to the control and shows itself in its middle.
TEST_F(HelperTest, TheResourceFileHoldsTheDuplexPicturesAndTheGroupMark) {
  HMODULE module = LoadLibraryW(Wide(DRVUI_RESOURCE_FILE).c_str());
  ASSERT_NE(module, nullptr);
  uihelp::SetResourceInstance(module);
  const RECT size = uihelp::GetBitmapRect(11260);
  EXPECT_GE(size.right, 16);
  EXPECT_GE(size.bottom, 16);
  // 11264 is the mask used with 11262 and 11263 below; it has to match them in size to cover them
  // pixel for pixel.
  for (uint16_t id : {11261, 11262, 11263, 11264}) {
    const RECT other = uihelp::GetBitmapRect(id);
    EXPECT_EQ(other.right, size.right) << id;
    EXPECT_EQ(other.bottom, size.bottom) << id;
  }
  const RECT mark = uihelp::GetBitmapRect(11288);
  EXPECT_EQ(mark.right, 15);
  EXPECT_EQ(mark.bottom, 15);

  FakeDialog fake;
  fake.Add(300, u"Static");
  HWND control = GetDlgItem(fake.Window(), 300);
  const struct {
    // A mask of 0 means that the picture is drawn without one; the two mirrored pictures share a
    // single mask.
    uint16_t bitmap, mask;
  } pictures[] = {{11260, 0}, {11261, 0}, {11262, 11264}, {11263, 11264}};
  for (const auto& picture : pictures) {
    SCOPED_TRACE(picture.bitmap);
    HDC dc = GetDC(control);
    const RECT all{0, 0, 200, 100};
    HBRUSH black = CreateSolidBrush(RGB(0, 0, 0));
    // Blackened again for each picture, otherwise the pixels of the previous one would be counted
    // with this one.
    FillRect(dc, &all, black);
    DeleteObject(black);
    ReleaseDC(control, dc);
    uihelp::DrawBitmapInControl(control, picture.bitmap, picture.mask, uihelp::BitmapAlign::TopLeft,
                                uihelp::BitmapMode::Transparent);
    std::vector<uint32_t> pixels;
    LONG width = 0;
    LONG height = 0;
    ASSERT_TRUE(winplat::gdi::control::WindowPixels(fake.Window(), pixels, width, height));
    winplat::control::WindowView view;
    ASSERT_TRUE(winplat::control::ViewWindow(control, view));
    const auto at = [&](int x, int y) {
      return pixels[static_cast<size_t>((view.rect.top + y) * width + view.rect.left + x)];
    };
    EXPECT_EQ(at(0, 0), 0x000000u) << "the corner: the control";
    EXPECT_EQ(at(size.right - 1, size.bottom - 1), 0x000000u) << "the turned corner: the control";
    int shown = 0;
    for (int y = 0; y < size.bottom; ++y)
      for (int x = 0; x < size.right; ++x) shown += at(x, y) != 0x000000u ? 1 : 0;
    // Bounds on the share of pixels drawn: more than a third, so that the picture is really there,
    // and fewer than all, so that some background stays open. At 16 by 16 that means more than 85
    // and fewer than 256.
    EXPECT_GT(shown, size.right * size.bottom / 3);
    EXPECT_LT(shown, size.right * size.bottom);
  }
  uihelp::SetResourceInstance(resources_);
  FreeLibrary(module);
}

}  // namespace
}  // namespace drvtest
