// The pictures of the property sheets as a person reads them, drawn by `drvhost properties --render`: every
// page and dialog of both sheets whole (no text cut at its control's edge or crossed by a group's frame),
// a tab for every page in the sheet's order, the tips and the logo inside their own controls, statics
// wrapped at their width, a group's caption on a row free of its frame, the page-group list holding its
// items, the rendering tips beside their own radios, and the messages of names too long.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "compare.h"
#include "support/platform_fixture.h"
#include "support/ps_support.h"
#include "winplat/gdicontrol.h"
#include "winplat/unicode.h"
#include "winplat/user.h"
#include "winplat/wingdi.h"
#include "winplat/window.h"

namespace drvhost {
namespace {

// The sheet puts its pages at this place of its picture; a dialog's picture is its client area.
constexpr int kPageLeft = 9, kPageTop = 30;

struct Rect {
  int left = 0, top = 0, right = 0, bottom = 0;
};

// Dialog units to pixels as the dialogs' templates are laid out (6/4 across, 13/8 down, rounded half
// away from zero), moved by the place of the dialog in the picture.
int Units(int value, int numerator, int denominator) { return (value * numerator * 2 + denominator) / (2 * denominator); }
Rect Dlu(int x, int y, int cx, int cy, int dx = kPageLeft, int dy = kPageTop) {
  return Rect{Units(x, 6, 4) + dx, Units(y, 13, 8) + dy, Units(x + cx, 6, 4) + dx, Units(y + cy, 13, 8) + dy};
}

// The smallest rectangle around the pixels of the picture that the test picks, within an area; empty
// (right <= left) when none is.
template <typename Pick>
Rect Around(const pagecmp::Image& image, const Rect& area, Pick pick) {
  Rect box{area.right, area.bottom, area.left, area.top};
  for (int y = std::max(area.top, 0); y < std::min(area.bottom, image.height); ++y) {
    for (int x = std::max(area.left, 0); x < std::min(area.right, image.width); ++x) {
      if (!pick(image.At(x, y))) continue;
      box = Rect{std::min(box.left, x), std::min(box.top, y), std::max(box.right, x + 1), std::max(box.bottom, y + 1)};
    }
  }
  return box;
}

bool Dark(uint32_t pixel) { return (pixel >> 16 & 0xFF) < 96 && (pixel >> 8 & 0xFF) < 96 && (pixel & 0xFF) < 96; }
// The tips' blue and the logo's teal.
bool TipBlue(uint32_t pixel) { return (pixel >> 16 & 0xFF) <= 80 && (pixel & 0xFF) >= 180; }
bool LogoTeal(uint32_t pixel) { return (pixel >> 16 & 0xFF) <= 30 && (pixel >> 8 & 0xFF) >= 110 && (pixel & 0xFF) >= 110; }

int CountDark(const pagecmp::Image& image, const Rect& area) {
  int count = 0;
  for (int y = area.top; y < area.bottom; ++y) {
    for (int x = area.left; x < area.right; ++x) count += Dark(image.At(x, y)) ? 1 : 0;
  }
  return count;
}

bool Inside(const Rect& inner, const Rect& outer) {
  return inner.right > inner.left && inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
         inner.bottom <= outer.bottom;
}

std::string DescribeSheetpictures(const Rect& r) {
  return "[" + std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
         std::to_string(r.bottom) + "]";
}

// The width of a title in the plain look's font, as the sheet's tabs measure it.
int PlainWidth(const std::u16string& text) {
  HDC dc = GetDC(nullptr);
  SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
  SIZE size{};
  GetTextExtentPoint32W(dc, reinterpret_cast<LPCWSTR>(text.c_str()), static_cast<int>(text.size()), &size);
  ReleaseDC(nullptr, dc);
  return size.cx;
}

// The lines of the host's output that name a text the picture cuts.
std::string Cuts(const std::string& out) {
  std::string cuts;
  for (size_t at = out.find("text cut in the picture"); at != std::string::npos;
       at = out.find("text cut in the picture", at + 1))
    cuts += out.substr(at, out.find('\n', at) - at) + "\n";
  return cuts;
}

class SheetPicturesTest : public drvtest::PlatformFixture {
 protected:
  struct Picture {
    pagecmp::Image image;
    std::string out;  // what the host printed
  };
  // The picture of the page or dialog `name` after the steps (the document sheet of the PCL XL printer
  // unless the steps say otherwise). The host must draw it whole: no text cut or crossed (unless `whole`
  // is false: then the cuts are the test's to judge).
  // A run the sheet refuses a step of (`exit` 1) draws its picture too, and says only why it failed.
  Picture Render(std::vector<std::string> steps, const std::string& name, bool whole = true, int exit = 0) {
    const std::string png = Root() + "/picture.png";
    std::vector<std::string> args = {DRVHOST_FILE};
    if (!state_.empty()) args.insert(args.end(), {"--state", state_});
    args.push_back("properties");
    args.insert(args.end(), steps.begin(), steps.end());
    args.insert(args.end(), {"--render", name, "--png", png});
    Picture picture;
    EXPECT_EQ(drvtest::RunProgram(args, &picture.out), exit) << picture.out;
    if (exit == 0) {
      EXPECT_NE(picture.out.find("picture of \"" + name + "\" written"), std::string::npos) << picture.out;
    }
    if (whole && exit == 0) {
      EXPECT_EQ(Cuts(picture.out), "") << name;
    }
    std::optional<pagecmp::Image> image = pagecmp::Load(png);
    EXPECT_TRUE(image.has_value()) << png;
    picture.image = image.value_or(pagecmp::Image{});
    return picture;
  }
  // Installs the printer (with its duplex unit and second tray) into a state folder that the next pictures use.
  void Install() {
    state_ = Root() + "/state";
    const std::string config = Root() + "/config.txt";
    std::ofstream(config) << "physical/DuplexUnit=Installed\n";
    std::string out;
    ASSERT_EQ(drvtest::RunProgram({DRVHOST_FILE, "--state", state_, "install", "--config", config}, &out), 0) << out;
  }
  std::string state_;
  struct Case {
    std::vector<std::string> steps;
    std::string name;
    int width, height;  // the picture's size
    std::string shown;  // a line of the host's listing, when not empty
  };
  void RenderWhole(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      const Picture picture = Render(c.steps, c.name);
      EXPECT_EQ(picture.image.width, c.width);
      EXPECT_EQ(picture.image.height, c.height);
      // Not a blank face: the controls' text is there.
      EXPECT_GT(CountDark(picture.image, Rect{0, 0, picture.image.width, picture.image.height}), 200);
      if (!c.shown.empty()) {
        EXPECT_NE(picture.out.find(c.shown), std::string::npos) << picture.out;
      }
    }
  }
};

// A document page (289 x 262 units) and a device page (284 x 200) in the sheet's frame.
constexpr int kDocumentWidth = 434 + 18, kDocumentHeight = 426 + 7 + 21 + 4 + 7 + 23 + 7;
constexpr int kDeviceWidth = 426 + 18, kDeviceHeight = 325 + 7 + 21 + 4 + 7 + 23 + 7;

TEST_F(SheetPicturesTest, EveryPageOfTheDocumentSheetIsDrawnWhole) {
  std::vector<Case> cases;
  for (const char* page : {"Paper", "Finishing", "Effects", "Color", "Basics"}) {
    cases.push_back({{}, page, kDocumentWidth, kDocumentHeight, ""});
    // With a setting changed the Quick Sets' combo box asks for a new name ("Type new Quick Set name here").
    cases.push_back({{"--set", "Finishing/Pages per Sheet=4"}, page, kDocumentWidth, kDocumentHeight, ""});
  }
  RenderWhole(cases);
}

// Text that a combo box's or an edit field's edge cuts is named, as a label's is: a Quick Set name or a
// custom paper width longer than its field.
TEST_F(SheetPicturesTest, TextCutAtAComboBoxOrAnEditFieldsEdgeIsNamed) {
  const std::string longName = "A Quick Set name of forty characters....";
  const std::string longWidth = "1234567890123456789";
  const struct {
    std::vector<std::string> steps;
    std::string name;
    std::string cut;  // the start of the line that names it
  } cases[] = {
      {{"--set", "Basics/Print Task Quick Sets=" + longName}, "Basics",
       "text cut in the picture: \"" + longName + "\" (id 1011) needs "},
      {{"--click", "Paper/Custom...", "--set", "Custom Paper Size/Width=" + longWidth}, "Custom Paper Size",
       "text cut in the picture: \"" + longWidth + "\" (id 11411) needs "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Picture picture = Render(c.steps, c.name, false);
    EXPECT_NE(Cuts(picture.out).find(c.cut), std::string::npos) << picture.out;
  }
}

// The choices of a combo box as the host's listing of its page names them.
std::vector<std::string> ChoicesSheetpictures(const std::string& out, int id) {
  std::vector<std::string> choices;
  const size_t line = out.find("(id " + std::to_string(id) + ") value ");
  const size_t list = line == std::string::npos ? line : out.find(" choices [", line);
  if (list == std::string::npos || list > out.find('\n', line)) return choices;
  for (size_t at = list + 10; at < out.size() && out[at] == '"';) {
    const size_t close = out.find('"', at + 1);
    if (close == std::string::npos) break;
    choices.push_back(out.substr(at + 1, close - at - 1));
    at = close + 1;
    if (out.compare(at, 2, ", ") == 0) at += 2;
  }
  return choices;
}

// The lists of paper sizes and paper types hold every name whole: each list with the widest of its
// choices (as the plain look measures it) chosen is drawn without a cut, on every page that has one (the
// Paper page of both languages, its type list also where different paper moves it down, Print Document
// On, the NT Forms page).
TEST_F(SheetPicturesTest, ThePaperSizeAndTypeListsHoldTheirWidestNameWhole) {
  const struct {
    std::vector<std::string> steps;
    std::string page;
    std::vector<std::pair<std::string, int>> lists;  // the name --set gives each list, and its id
  } sheets[] = {
      {{}, "Paper", {{"Paper/Type is", 2018}, {"Paper/Size is", 2015}}},
      {{"--set", "Paper/Use Different Paper/Covers=on"}, "Paper", {{"Paper/Type is", 2018}}},
      {{"--language", "pcl5"}, "Paper", {{"Paper/Type is", 2018}, {"Paper/Size is", 2015}}},
      {{"--set", "Effects/Print Document On=on"}, "Effects", {{"Effects/6033", 6033}}},
      {{"--device"}, "NT Forms", {{"NT Forms/Type", 12008}, {"NT Forms/Size (Forms)", 12006}}},
  };
  for (const auto& sheet : sheets) {
    SCOPED_TRACE(sheet.page + (sheet.steps.empty() ? "" : " " + sheet.steps.back()));
    const Picture opened = Render(sheet.steps, sheet.page);
    std::vector<std::string> steps = sheet.steps;
    std::vector<std::string> shown;
    for (const auto& [name, id] : sheet.lists) {
      const std::vector<std::string> choices = ChoicesSheetpictures(opened.out, id);
      ASSERT_GT(choices.size(), 1u) << id << opened.out;
      const std::string widest = *std::max_element(choices.begin(), choices.end(), [](const auto& a, const auto& b) {
        return PlainWidth(winplat::Utf8ToUtf16(a)) < PlainWidth(winplat::Utf8ToUtf16(b));
      });
      steps.insert(steps.end(), {"--set", name + "=" + widest});
      shown.push_back("(id " + std::to_string(id) + ") value \"" + widest + "\"");
    }
    const Picture chosen = Render(steps, sheet.page);
    for (const std::string& line : shown) EXPECT_NE(chosen.out.find(line), std::string::npos) << line;
  }
}

// A feature tip's picture is the box of the tip that was clicked, not of another tip the host's listing
// of the pages opened: the picture equals the engine's drawing of a box with that tip's message.
TEST_F(SheetPicturesTest, TheFeatureTipDrawnIsTheTipClicked) {
  const struct {
    std::string click;
    std::string id;
  } cases[] = {{"Effects/2121", "2121"}, {"Color/14516", "14516"}};
  std::vector<std::string> messages;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.click);
    const Picture picture = Render({"--set", "Finishing/Print on Both Sides=on", "--click", c.click}, "Feature Tip");
    // The tip's message as the listing reads it.
    const std::string listed = "tip (id " + c.id + ") enabled message \"";
    const size_t at = picture.out.find(listed);
    ASSERT_NE(at, std::string::npos) << picture.out;
    const size_t from = at + listed.size();
    const std::string message = picture.out.substr(from, picture.out.find("\"\n", from) - from);
    messages.push_back(message);
    const std::string png = Root() + "/tip.png";
    ASSERT_TRUE(winplat::gdi::control::RenderMessageBox(std::u16string(message.begin(), message.end()),
                                                        MB_ICONINFORMATION, png));
    std::optional<pagecmp::Image> expected = pagecmp::Load(png);
    ASSERT_TRUE(expected.has_value());
    ASSERT_EQ(picture.image.width, expected->width);
    ASSERT_EQ(picture.image.height, expected->height);
    EXPECT_TRUE(picture.image.pixels == expected->pixels) << "the box of another message";
  }
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_NE(messages[0], messages[1]) << "the cases need two tips that say different things";
}

// The Custom Paper Size dialog's four icon statics hold no icon: the dialog's face shows there, not four
// empty frames.
TEST_F(SheetPicturesTest, TheCustomPaperDialogsEmptyIconStaticsShowTheFace) {
  const Picture picture = Render({"--click", "Paper/Custom..."}, "Custom Paper Size");
  constexpr uint32_t kFace = 0xD4D0C8u;
  for (const Rect& icon : {Dlu(140, 51, 12, 12, 0, 0), Dlu(156, 51, 12, 12, 0, 0), Dlu(140, 77, 12, 12, 0, 0),
                           Dlu(156, 77, 12, 12, 0, 0)}) {
    SCOPED_TRACE(DescribeSheetpictures(icon));
    int other = 0;
    for (int y = icon.top; y < icon.bottom; ++y) {
      for (int x = icon.left; x < icon.right; ++x) other += picture.image.At(x, y) != kFace ? 1 : 0;
    }
    EXPECT_EQ(other, 0);
  }
}

TEST_F(SheetPicturesTest, EveryPageOfTheDeviceSheetAndOfThePcl5eSheetIsDrawnWhole) {
  RenderWhole({
      {{"--device"}, "NT Forms", kDeviceWidth, kDeviceHeight, ""},
      {{"--device"}, "Configure", kDeviceWidth, kDeviceHeight, ""},
      {{"--language", "pcl5"}, "Paper", kDocumentWidth, kDocumentHeight, ""},
      {{"--language", "pcl5", "--device"}, "Configure", kDeviceWidth, kDeviceHeight, ""},
  });
}

// The modal dialogs as they stand after the steps before them.
TEST_F(SheetPicturesTest, EveryDialogOfTheSheetsIsDrawnWhole) {
  RenderWhole({
      {{"--click", "Paper/Custom..."}, "Custom Paper Size", 345, 244, ""},
      {{"--click", "Effects/Edit..."}, "Watermark Details", 495, 384, ""},
      {{"--click", "Paper/Details..."}, "Print Quality Details", 390, 306, ""},
      {{"--language", "pcl5", "--click", "Paper/Details..."}, "Print Quality Details", 390, 380, ""},
      {{"--click", "Basics/About..."}, "About This Driver", 365, 406, ""},
  });
}

// The Quick Set name's dialog, a conflict box and the messages of names too long, which say what is wrong.
TEST_F(SheetPicturesTest, TheNameDialogAndTheMessageBoxesAreDrawnWhole) {
  Install();
  const std::string longQuickSet(45, 'q');
  const std::string longPaper = "A custom paper name of forty characters";
  ASSERT_GT(longPaper.size(), 31u);
  // The names too long are refused steps: the run fails with the box's words.
  for (const auto& [c, exit] : std::vector<std::pair<Case, int>>{
           {{{"--set", "Finishing/Pages per Sheet=4", "--click", "Basics/Save"}, "Print Task Quick Sets", 0, 0,
             "dialog \"Print Task Quick Sets\" (11511)"}, 0},
           {{{"--set", "Paper/Source is=Tray 2", "--set", "Paper/Type is=Trevan Glossy Photo Paper"},
             "Incompatible Options", 0, 0, "message box \"Incompatible Options\""}, 0},
           {{{"--set", "Basics/Print Task Quick Sets=" + longQuickSet, "--click", "Basics/Save"}, "Print Task Quick Sets",
             0, 0,
             "the sheet refused a step with the message box \"Print Task Quick Sets\": \"That name is too long.  A "
             "Quick Set name can have at most 40 characters.\""}, 1},
           {{{"--click", "Paper/Custom...", "--set", "Custom Paper Size/Name=" + longPaper, "--click",
              "Custom Paper Size/Save"},
             "Custom Paper Problem", 0, 0,
             "the sheet refused a step with the message box \"Custom Paper Problem\": \"That name is too long.  A custom "
             "paper name can have at most 31 characters.\""}, 1},
       }) {
    SCOPED_TRACE(c.name);
    const Picture picture = Render(c.steps, c.name, true, exit);
    EXPECT_GT(picture.image.width, 200);
    EXPECT_GT(CountDark(picture.image, Rect{0, 0, picture.image.width, picture.image.height}), 100);
    EXPECT_NE(picture.out.find(c.shown), std::string::npos) << picture.out;
  }
}

// A tab for every page in the sheet's order, whichever pages were opened and in which order: the tabs'
// left edges (white) at the places their titles' widths give, the active one 2 pixels further out.
TEST_F(SheetPicturesTest, TheTabsAreEveryPageInTheSheetsOrderFromTheStart) {
  const struct {
    std::vector<std::string> steps;
    std::string page;
    std::vector<std::u16string> titles;
  } cases[] = {
      {{}, "Paper", {u"Paper", u"Finishing", u"Effects", u"Color", u"Basics"}},
      {{"--click", "Effects/Edit...", "--set", "Finishing/Pages per Sheet=2"},
       "Effects",
       {u"Paper", u"Finishing", u"Effects", u"Color", u"Basics"}},
      {{"--device"}, "NT Forms", {u"NT Forms", u"Configure"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.page);
    const Picture picture = Render(c.steps, c.page);
    std::vector<int> expected;
    int x = 7;
    for (const std::u16string& title : c.titles) {
      expected.push_back(title == std::u16string(c.page.begin(), c.page.end()) ? x - 2 : x);
      x += PlainWidth(title) + 12;
    }
    // Below the inactive tabs' top line, above their titles: only the left edges are white.
    std::vector<int> edges;
    for (int column = 0; column < picture.image.width; ++column) {
      if (picture.image.At(column, 10) == 0xFFFFFFu) edges.push_back(column);
    }
    EXPECT_EQ(edges, expected);
  }
}

// The tips and the logo draw through DCs of their own controls: their pictures lie inside their controls'
// rectangles of the page (not 9 pixels left and 30 up of them).
TEST_F(SheetPicturesTest, TheTipsAndTheLogoLieInsideTheirOwnControls) {
  // At 50 % the "Print Document On" choice is greyed and its tip (6026) is shown.
  const Picture effects = Render({"--set", "Effects/6021=50"}, "Effects");
  ASSERT_NE(effects.out.find("tip (id 6026) enabled"), std::string::npos) << effects.out;
  const Rect tip = Dlu(151, 62, 17, 12);
  const Rect blue = Around(effects.image, Rect{0, 0, Dlu(177, 0, 0, 0).left, kDocumentHeight}, TipBlue);
  EXPECT_TRUE(Inside(blue, tip)) << DescribeSheetpictures(blue) << " in " << DescribeSheetpictures(tip);
  EXPECT_GT((blue.right - blue.left) * (blue.bottom - blue.top), 60);
  const Rect logo = Dlu(235, 226, 48, 30);
  const Rect teal = Around(effects.image, Rect{0, 0, kDocumentWidth, kDocumentHeight}, LogoTeal);
  EXPECT_TRUE(Inside(teal, logo)) << DescribeSheetpictures(teal) << " in " << DescribeSheetpictures(logo);
}

// The NT Forms page's explanation wraps at the static's width: its second line is there.
TEST_F(SheetPicturesTest, AStaticOfSeveralLinesWrapsAtItsWidth) {
  const Picture forms = Render({"--device"}, "NT Forms");
  const Rect text = Dlu(12, 16, 260, 26);
  const int line = 13;  // the plain look's line
  EXPECT_GT(CountDark(forms.image, Rect{text.left, text.top, text.right, text.top + line}), 150);
  EXPECT_GT(CountDark(forms.image, Rect{text.left, text.top + line, text.right, text.top + 2 * line}), 150);
  EXPECT_EQ(CountDark(forms.image, Rect{text.right, text.top, text.right + 6, text.bottom}), 0) << "nothing past its edge";
}

// The watermark group's caption stands on the group's own frame: the frame's top line runs up to the
// caption and on after it, but not through it.
TEST_F(SheetPicturesTest, TheWatermarkGroupsCaptionRowIsFreeOfItsFrameLine) {
  const Picture effects = Render({}, "Effects");
  const Rect group = Dlu(177, 146, 106, 60);
  // The frame's top line: the row of the group's shadow colour right of the caption.
  int frameRow = -1;
  for (int y = group.top; y < group.top + 12 && frameRow < 0; ++y) {
    if (effects.image.At(group.right - 10, y) == 0x808080u) frameRow = y;
  }
  ASSERT_GE(frameRow, 0);
  EXPECT_EQ(effects.image.At(group.left + 3, frameRow), 0x808080u) << "the line before the caption";
  const int captionRight = group.left + 10 + PlainWidth(u"Watermarks");
  int longestRun = 0, run = 0;
  for (int x = group.left + 10; x < captionRight; ++x) {
    run = effects.image.At(x, frameRow) == 0x808080u ? run + 1 : 0;
    longestRun = std::max(longestRun, run);
  }
  EXPECT_LT(longestRun, 4) << "the frame line runs through the caption";
  EXPECT_GT(CountDark(effects.image, Rect{group.left + 10, group.top, captionRight, group.top + 13}), 40) << "the caption";
}

// With different paper on, the page-group list shows all five groups, "Back Cover" last, within its frame.
TEST_F(SheetPicturesTest, ThePageGroupListHoldsItsFiveItems) {
  const Picture paper = Render({"--set", "Paper/Use Different Paper/Covers=on"}, "Paper");
  ASSERT_NE(paper.out.find("\"Front Cover\", \"First Page\", \"Other Pages\", \"Last Page\", \"Back Cover\""),
            std::string::npos)
      << paper.out;
  const Rect list = Dlu(12, 104, 100, 49);
  const int item = 15;
  const int fifth = list.top + 2 + 4 * item;
  EXPECT_LE(fifth + item, list.bottom - 2);
  EXPECT_GT(CountDark(paper.image, Rect{list.left + 2, fifth, list.right - 2, fifth + item}), 30) << "Back Cover";
}

// In the PCL 5e quality details, "Print all Text as Black" greys "Send Page as Raster" and shows its tip
// (9033) on its row, not on the row of "Send Graphics as Raster".
TEST_F(SheetPicturesTest, TheRenderingTipStandsBesideItsOwnRadio) {
  const Picture details = Render({"--language", "pcl5", "--click", "Paper/Details...", "--set",
                                  "Print Quality Details/Print all Text as Black=on"},
                                 "Print Quality Details");
  const Rect pageRaster = Dlu(20, 64, 130, 10, 0, 0);
  const Rect blue = Around(details.image, Rect{Dlu(150, 0, 0, 0, 0, 0).left, 0, details.image.width, Dlu(0, 80, 0, 0, 0, 0).top},
                           TipBlue);
  ASSERT_GT(blue.right, blue.left) << "no tip shown";
  const int middle = (blue.top + blue.bottom) / 2;
  EXPECT_GE(middle, pageRaster.top);
  EXPECT_LT(middle, pageRaster.bottom);
}

}  // namespace
}  // namespace drvhost
