// The driver's property pages as the host lists and draws them: the document and device sheets with
// their pages in order, each with its dialog and controls, for both page languages; the picture of a page.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "compare.h"
#include "support/platform_fixture.h"
#include "support/ps_support.h"
#include "uirun.h"
#include "winplat/dialogcontrol.h"
#include "winplat/modules.h"
#include "winplat/unicode.h"
#include "winplat/user.h"
#include "winplat/wingdi.h"
#include "winplat/window.h"

namespace drvhost {
namespace {

class HostSheetListTest : public drvtest::PlatformFixture {
 protected:
  std::string Run(std::vector<std::string> args) {
    std::string error;
    auto options = ParseOptions(args, &error);
    EXPECT_TRUE(options.has_value()) << error;
    if (!options) return {};
    std::string text;
    EXPECT_TRUE(RunUICommand(*options, DRV_MODEL_FILE, DRVUI_LIBRARY_FILE, &text, &error)) << error;
    return text;
  }
};

// The page lines of a listing (title and dialog), in order.
std::vector<std::string> Pages(const std::string& listing) {
  std::vector<std::string> pages;
  std::istringstream lines(listing);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("  \"", 0) == 0) pages.push_back(line.substr(2));
  }
  return pages;
}

// The control lines of one page of a listing.
std::vector<std::string> ControlsSheetlist(const std::string& listing, const std::string& title) {
  std::vector<std::string> controls;
  std::istringstream lines(listing);
  bool inside = false;
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("  \"", 0) == 0) inside = line.rfind("  \"" + title + "\"", 0) == 0;
    else if (inside && line.rfind("    ", 0) == 0) controls.push_back(line.substr(4));
  }
  return controls;
}

bool Lists(const std::vector<std::string>& controls, const std::string& line) {
  for (const std::string& control : controls) {
    if (control == line) return true;
  }
  return false;
}

TEST_F(HostSheetListTest, TheDocumentSheetListsTheDriversPagesInOrder) {
  const std::string text = Run({"properties"});
  EXPECT_NE(text.find("document sheet: OK"), std::string::npos) << text;
  EXPECT_EQ(Pages(text), (std::vector<std::string>{"\"Paper\" (dialog 2000)", "\"Finishing\" (dialog 3000)",
                                                   "\"Effects\" (dialog 6000)", "\"Color\" (dialog 14000)",
                                                   "\"Basics\" (dialog 1000)"}))
      << text;
  // Each page lists its controls with their labels, kinds and states; the tips no rule raised are hidden.
  const std::vector<std::string> basics = ControlsSheetlist(text, "Basics");
  EXPECT_TRUE(Lists(basics, "\"Ordered Printing\" Button (id 1025) value 0 enabled")) << text;
  EXPECT_TRUE(Lists(basics, "\"Feature Tip\" tip (id 2066) hidden")) << text;
  EXPECT_TRUE(Lists(basics, "\"Feature Tip\" tip (id 1013) hidden")) << text;
  const std::vector<std::string> paper = ControlsSheetlist(text, "Paper");
  // Photo printing is greyed on plain paper; the paper types are offered by their display names.
  EXPECT_TRUE(Lists(paper, "\"Lumidot\" Button (id 2302) value 0 greyed")) << text;
  bool types = false;
  for (const std::string& control : paper) {
    if (control.find("ComboBox (id 2018) value \"Plain Paper\" choices [\"Plain Paper\"") != std::string::npos &&
        control.find("\"Other transparency film\"") != std::string::npos)
      types = true;
  }
  EXPECT_TRUE(types) << text;
}

// Run as a program of its own: a process keeps the printer's driver context of the first model it used.
TEST_F(HostSheetListTest, ThePcl5SheetHasItsOwnPaperPage) {
  std::string text;
  ASSERT_EQ(drvtest::RunProgram({DRVHOST_FILE, "properties", "--language", "pcl5"}, &text), 0) << text;
  const std::vector<std::string> pages = Pages(text);
  ASSERT_FALSE(pages.empty()) << text;
  EXPECT_EQ(pages.front(), "\"Paper\" (dialog 15001)") << text;
  // The photo paper printing is the PCL XL printers' own.
  EXPECT_EQ(text.find("(id 2302)"), std::string::npos) << text;
}

TEST_F(HostSheetListTest, TheDeviceSheetListsFormsAndConfigure) {
  const std::string text = Run({"properties", "--device"});
  EXPECT_EQ(Pages(text), (std::vector<std::string>{"\"NT Forms\" (dialog 12000)", "\"Configure\" (dialog 7000)"}))
      << text;
  // Without the agent the printer cannot be asked: Update Now is offered greyed.
  EXPECT_TRUE(Lists(ControlsSheetlist(text, "Configure"), "\"Update Now\" Button (id 7052) greyed")) << text;
}

TEST_F(HostSheetListTest, ACancelledSheetWritesNoDevMode) {
  const std::string file = Root() + "/c.dm";
  const std::string text = Run({"properties", "--cancel", "--out", file});
  EXPECT_NE(text.find("document sheet: cancelled"), std::string::npos) << text;
  EXPECT_EQ(Pages(text).size(), 5u) << text;
  EXPECT_NE(text.find("cancelled: " + file + " not written"), std::string::npos) << text;
  EXPECT_FALSE(std::ifstream(file).good());
}

INT_PTR CALLBACK QuietProcSheetlist(HWND, UINT, WPARAM, LPARAM) { return 0; }

// The picture of the Basics page: every control the listing shows has ink inside its rectangle (the
// template's, at the page's place in the sheet's frame), and nothing of the page lies outside the page.
TEST_F(HostSheetListTest, ThePictureOfAPageShowsEveryListedControlInsideThePage) {
  const std::string png = Root() + "/b.png";
  const std::string text = Run({"properties", "--render", "Basics", "--png", png});
  ASSERT_NE(text.find("picture of \"Basics\" written to " + png), std::string::npos) << text;
  const std::optional<pagecmp::Image> picture = pagecmp::Load(png);
  ASSERT_TRUE(picture.has_value());

  // The page's controls where the template puts them.
  const std::string library = DRVUI_LIBRARY_FILE;
  const std::string resourceFile = library.substr(0, library.find_last_of('/')) + "/t5150res.dll";
  HMODULE resources = LoadLibraryW(winplat::Utf8ToUtf16(resourceFile).c_str());
  ASSERT_NE(resources, nullptr);
  HWND page = CreateDialogParamW(resources, MAKEINTRESOURCEW(1000), nullptr, &QuietProcSheetlist, 0);
  ASSERT_NE(page, nullptr);
  winplat::control::WindowView view;
  ASSERT_TRUE(winplat::control::ViewWindow(page, view));
  const LONG width = view.rect.right - view.rect.left, height = view.rect.bottom - view.rect.top;

  // The sheet's frame: a 7-pixel margin, the row of tabs (21 pixels) and a 2-pixel border around the page.
  constexpr int kLeft = 7 + 2, kTop = 7 + 21 + 2;
  ASSERT_GE(picture->width, kLeft + width + 2 + 7);
  ASSERT_GE(picture->height, kTop + height + 2 + 7);
  // COLORREF is 0x00BBGGRR, the picture's pixels 0x00RRGGBB.
  const DWORD face = GetSysColor(COLOR_BTNFACE);
  const uint32_t faceRgb = ((face & 0xFF) << 16) | (face & 0xFF00) | ((face >> 16) & 0xFF);
  const auto inkIn = [&](LONG left, LONG top, LONG right, LONG bottom) {
    int ink = 0;
    for (LONG y = top; y < bottom; ++y) {
      for (LONG x = left; x < right; ++x) ink += picture->At(static_cast<int>(x), static_cast<int>(y)) != faceRgb;
    }
    return ink;
  };

  // The preview of the sheet and the logo are drawn by their own options, which are not on the page yet.
  const std::vector<int> drawnLater = {1070, 11525};
  const std::vector<std::string> listed = ControlsSheetlist(text, "Basics");
  ASSERT_EQ(listed.size(), view.children.size()) << text;
  int checked = 0;
  for (size_t i = 0; i < view.children.size(); ++i) {
    winplat::control::WindowView control;
    ASSERT_TRUE(winplat::control::ViewWindow(view.children[i], control));
    const std::string& line = listed[i];
    ASSERT_NE(line.find("(id " + std::to_string(control.id) + ")"), std::string::npos) << line;
    // Every control lies inside the page.
    EXPECT_GE(control.rect.left, 0) << line;
    EXPECT_GE(control.rect.top, 0) << line;
    EXPECT_LE(control.rect.right, width) << line;
    EXPECT_LE(control.rect.bottom, height) << line;
    const bool hidden = line.find(" hidden") != std::string::npos;
    if (hidden || std::find(drawnLater.begin(), drawnLater.end(), control.id) != drawnLater.end()) continue;
    EXPECT_GT(inkIn(kLeft + control.rect.left, kTop + control.rect.top, kLeft + control.rect.right,
                    kTop + control.rect.bottom),
              0)
        << line;
    ++checked;
  }
  EXPECT_GE(checked, 12);
  // Right of the page's frame and below it the sheet is bare.
  EXPECT_EQ(inkIn(kLeft + width + 2, 0, picture->width, kTop + height + 2), 0);
  EXPECT_EQ(inkIn(0, kTop + height + 2, picture->width, kTop + height + 2 + 7), 0);
  DestroyWindow(page);
  FreeLibrary(resources);
}

}  // namespace
}  // namespace drvhost
