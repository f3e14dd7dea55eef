// The sample's page of text printed through the engine, read back with the PCL XL tokenizer: the fonts it
// downloads and selects, the character attributes and the texts, in order; every character a text
// shows was downloaded in its font before it; the downloads are removed at the end; and held on disk by
// the face-up filter, the page finds its fonts again. That the page is the same on every run:
// samplejob_test, over the whole sample.
#include "textpage.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "devfonts.h"
#include "jobshown.h"
#include "printjob.h"
#include "sample.h"
#include "samplegdi.h"
#include "support/pclxl_tokenizer.h"
#include "support/platform_fixture.h"
#include "winplat/wingdi.h"

namespace drvhost {
namespace {

class TextPageTest : public drvtest::PlatformFixture {
 protected:
  std::vector<uint8_t> Print(const Options& options, const std::vector<int>& pages) {
    std::vector<uint8_t> job;
    std::string error;
    EXPECT_TRUE(PrintSamplePages(options, DRV_MODEL_FILE, pages, &job, &error)) << error;
    return job;
  }
};


const std::string& Op(const drvtest::XLCommand& c) {
  static std::map<uint8_t, std::string> names;
  auto it = names.find(c.op);
  if (it == names.end()) it = names.emplace(c.op, drvtest::XLOperatorName(c.op)).first;
  return it->second;
}

std::string ByteList(const std::string& bytes) {
  std::string out;
  for (unsigned char b : bytes) out += (out.empty() ? "" : ",") + std::to_string(b);
  return out;
}

// The commands of the text: font headers, font selections, character attributes, cursors, texts (by
// name and the advances they carry) and font removals.
Lines TextCommands(const drvtest::XLTokens& tokens) {
  static const std::set<std::string> kText = {"BeginFontHeader", "SetFont",       "SetCharBoldValue", "SetCharShear",
                                              "SetCharScale",    "SetCharAngle",  "SetCharSubMode",   "SetCharAttributes",
                                              "SetCursor",       "RemoveFont"};
  Lines lines;
  for (const drvtest::XLCommand& c : tokens.commands) {
    if (Op(c) == "Text") {
      std::string line = "Text";
      for (const drvtest::XLAttribute& a : c.attributes) {
        if (drvtest::XLAttributeName(a.id) != "TextData") line += " " + drvtest::XLAttributeName(a.id);
      }
      lines.push_back(line);
    } else if (kText.contains(Op(c))) {
      lines.push_back(c.Text());
    }
  }
  return lines;
}

const drvtest::XLAttribute* Named(const drvtest::XLCommand& c, const std::string& name) {
  for (const drvtest::XLAttribute& a : c.attributes) {
    if (drvtest::XLAttributeName(a.id) == name) return &a;
  }
  return nullptr;
}

std::string NameOf(const drvtest::XLAttribute* a) {
  std::string name;
  if (a != nullptr) {
    for (double v : a->value.values) name.push_back(static_cast<char>(v));
  }
  return name;
}

TEST_F(TextPageTest, ThePageReadsBackAsItsFontsCharacterAttributesAndTexts) {
  const drvtest::XLTokens tokens = Tokens(Print(Options{}, {kSampleTextPage}));
  ASSERT_TRUE(tokens.ok) << tokens.error;
  // The engine's faces, downloaded as the job's fonts (the bold and the italic DejaVu Sans are faces of
  // their own, found by weight and slant, each its own download); the escapement line's bitmap font.
  const std::string sans = "FontName=ubyte_array(\"0TTDejaVu Sans\")";
  const std::string serif = "FontName=ubyte_array(\"1TTDejaVu Serif\")";
  const std::string mono = "FontName=ubyte_array(\"2TTDejaVu Sans Mono\")";
  const std::string bold = "FontName=ubyte_array(\"3TTDejaVu Sans\")";
  const std::string italic = "FontName=ubyte_array(\"4TTDejaVu Sans\")";
  const std::string droid = "FontName=ubyte_array(\"5TTDroid Sans Fallback\")";
  const std::string bitmap = "FontName=ubyte_array(\"6BMDejaVu Sans\")";
  auto header = [](const std::string& name) { return "BeginFontHeader " + name + " FontFormat=ubyte(0)"; };
  // Unicode text goes in the downloads' compact codes (set 2); the resident fonts take it as 18N.
  auto font = [](const std::string& name, const std::string& size, const std::string& set = "2") {
    return "SetFont " + name + " CharSize=real32(" + size + ") SymbolSet=uint16(" + set + ")";
  };
  auto cursor = [](int x, int y) { return "SetCursor Point=sint16_xy(" + std::to_string(x) + "," + std::to_string(y) + ")"; };
  // The engine places every character: each text carries the advances along its baseline.
  const std::string text = "Text XSpacingData";
  // 12 points at 600 dpi: 100 dots, 12.00 points high, 10.00 characters per inch.
  const std::string selection = "\x1b(19U\x1b(s0p10.00h12.00v0s0b4102T";
  const Lines expected = {
      // DejaVu Sans at 18 and 10 points: one download, selected at each size.
      header(sans), font(sans, "150"), cursor(300, 420), text,
      font(sans, "83"), cursor(300, 580), text,
      header(serif), font(serif, "116"), cursor(300, 780), text,
      header(mono), font(mono, "100"), cursor(300, 950), text,
      header(bold), font(bold, "116"), cursor(300, 1130), text,
      header(italic), font(italic, "116"), cursor(300, 1310), text,
      // Greek and Cyrillic in the same font.
      font(sans, "116"), cursor(300, 1490), text,
      cursor(300, 1670), text,
      header(droid), font(droid, "133"), cursor(300, 1870), text,
      // The line with its own advances.
      font(serif, "100"), cursor(300, 2050), text,
      // The small line: the engine has no bitmap face of DejaVu Sans, it goes in the outlines.
      font(sans, "66"), cursor(300, 2200), text,
      // The resident fonts: by name, and by the template filled for the size; nothing downloaded.
      font("FontName=ubyte_array(\"" + ResidentFonts()[0].selection + "\")", "100", "590"), cursor(300, 2380), text,
      "SetFont PCLSelectFont=ubyte_array(" + ByteList(selection) + ")", cursor(300, 2560), text,
      // The engine's own lines: turned a quarter up, then upright again (the character attributes), on
      // boxes, and of glyph indices (a bitmap font).
      "SetCharShear CharShear=real32_xy(0,0)", "SetCharScale CharScale=real32_xy(1,1)",
      "SetCharAngle CharAngle=real32(90)", font(sans, "100"), cursor(3250, 3250), "Text YSpacingData",
      "SetCharShear CharShear=real32_xy(0,0)", "SetCharScale CharScale=real32_xy(1,1)",
      "SetCharAngle CharAngle=real32(0)", cursor(300, 2760), text,
      cursor(300, 2930), text,
      cursor(300, 3090), text,
      header(bitmap), font(bitmap, "100"), cursor(300, 3250), text,
      // The downloads go at the end of the job.
      "RemoveFont " + sans, "RemoveFont " + serif, "RemoveFont " + mono, "RemoveFont " + bold,
      "RemoveFont " + italic, "RemoveFont " + droid, "RemoveFont " + bitmap,
  };
  EXPECT_EQ(TextCommands(tokens), expected);

  // Each text of the page's lines shows its line: codes below 256 as they are, the others as one compact
  // code each (the same character, the same code); and every character of a downloaded font reached the
  // printer in that font before the text (the engine's own lines too).
  const std::vector<TextLine>& lines = TextPageLines();
  std::map<std::string, std::set<uint16_t>> received;
  std::map<uint16_t, char16_t> compact;
  std::string current;
  std::string selected;
  size_t line = 0;
  for (const drvtest::XLCommand& c : tokens.commands) {
    if (Op(c) == "BeginChar") current = NameOf(Named(c, "FontName"));
    if (Op(c) == "ReadChar") received[current].insert(static_cast<uint16_t>(Named(c, "CharCode")->value.values.at(0)));
    if (Op(c) == "SetFont") selected = NameOf(Named(c, "FontName"));
    if (Op(c) != "Text") continue;
    SCOPED_TRACE(testing::Message() << "line " << line + 1);
    const std::vector<double>& codes = Named(c, "TextData")->value.values;
    const bool downloaded = selected.find("TT") != std::string::npos || selected.find("BM") != std::string::npos;
    for (size_t i = 0; i < codes.size(); ++i) {
      const auto code = static_cast<uint16_t>(codes[i]);
      if (line < lines.size()) {
        const std::u16string& text = lines[line].text;
        ASSERT_EQ(codes.size(), text.size());
        if (text[i] < 256) {
          EXPECT_EQ(code, text[i]);
        } else {
          EXPECT_GE(code, 256);
          EXPECT_EQ(compact.emplace(code, text[i]).first->second, text[i]);
        }
      }
      if (downloaded) {
        EXPECT_TRUE(received[selected].contains(code)) << code << " in " << selected;
      }
    }
    ++line;
  }
  EXPECT_EQ(line, lines.size() + DcTextLines().size());
}

// A face without a bold or an italic of its own (the CJK fallback face has neither): the engine makes
// them, and the job asks the printer to make them with the character attributes: a bold value for the
// bold line, a shear for the italic one, each undone for the line after it.
TEST_F(TextPageTest, BoldAndItalicThatTheFaceLacksAreCharacterAttributes) {
  struct Drawn {
    int16_t weight;
    bool italic;
    int y;
  };
  const Drawn drawn[] = {{700, false, 400}, {0, true, 600}, {0, false, 800}};
  const DcPageDrawer draw = [&](HDC dc, int) {
    SetTextAlign(dc, TA_BASELINE | TA_LEFT);
    SetBkMode(dc, TRANSPARENT);
    bool ok = true;
    for (const Drawn& d : drawn) {
      TextLine line;
      line.file = std::string(DRV_DROID_DIR) + "/DroidSansFallbackFull.ttf";
      line.points = 14;
      line.weight = d.weight;
      line.italic = d.italic;
      LOGFONTW logFont{};
      if (!TextLineFont(line, 600, &logFont)) return false;
      const SelectedFont selected(dc, logFont);
      const std::u16string text = u"\u6F22\u5B57 ABC";
      ok = ExtTextOutW(dc, 300, d.y, 0, nullptr, text.data(), static_cast<UINT>(text.size()), nullptr) && ok;
    }
    return ok;
  };
  std::vector<uint8_t> job;
  std::string error;
  ASSERT_TRUE(PrintDrawnThroughEngine(Options{}, DRV_MODEL_FILE, 1, draw, &job, &error)) << error;
  const drvtest::XLTokens tokens = Tokens(job);
  ASSERT_TRUE(tokens.ok) << tokens.error;
  Lines attributes;
  for (const std::string& line : TextCommands(tokens)) {
    if (line.starts_with("SetCharBoldValue") || line.starts_with("SetCharShear") || line.starts_with("Text")) {
      attributes.push_back(line);
    }
  }
  const Lines expected = {
      "SetCharBoldValue CharBoldValue=real32(0.015)", "Text XSpacingData",
      "SetCharBoldValue CharBoldValue=real32(0)", "SetCharShear CharShear=real32_xy(0.31623,0)", "Text XSpacingData",
      "SetCharShear CharShear=real32_xy(0,0)", "Text XSpacingData",
  };
  EXPECT_EQ(attributes, expected);
}

// Held on disk by the face-up filter and read back after the page behind it, the page of text finds
// its fonts through the device's cookie and prints as it does face down.
TEST_F(TextPageTest, HeldFaceUpThePageFindsItsFontsAgain) {
  const drvtest::XLTokens faceDown = Tokens(Print(Options{}, {kSampleTextPage, 0}));
  Options options;
  options.faceUp = true;
  const drvtest::XLTokens faceUp = Tokens(Print(options, {kSampleTextPage, 0}));
  ASSERT_TRUE(faceDown.ok) << faceDown.error;
  ASSERT_TRUE(faceUp.ok) << faceUp.error;
  // The text page comes out last.
  std::vector<size_t> pageStarts;
  for (size_t i = 0; i < faceUp.commands.size(); ++i) {
    if (Op(faceUp.commands[i]) == "BeginPage") pageStarts.push_back(i);
  }
  ASSERT_EQ(pageStarts.size(), 2u);
  drvtest::XLTokens secondPage;
  secondPage.commands.assign(faceUp.commands.begin() + static_cast<std::ptrdiff_t>(pageStarts[1]), faceUp.commands.end());
  const Lines down = TextCommands(faceDown);
  EXPECT_EQ(TextCommands(secondPage), down);
  EXPECT_GT(down.size(), TextPageLines().size() * 2);
  // The same glyphs, byte for byte.
  auto glyphs = [](const drvtest::XLTokens& tokens) {
    std::multiset<std::vector<uint8_t>> out;
    for (const drvtest::XLCommand& c : tokens.commands) {
      if (Op(c) == "ReadChar" || Op(c) == "ReadFontHeader") out.insert(c.data);
    }
    return out;
  };
  EXPECT_TRUE(glyphs(faceDown) == glyphs(faceUp));
}

// Like everything of the sample, each line lies within 3300 dots of the page's top left corner: its
// first character's origin plus the line's extent in the engine's font that the page asks for (or the
// line's own advances), and its top below the page's top margin.
TEST_F(TextPageTest, EveryLineEndsWithin3300Dots) {
  HDC dc = CreateCompatibleDC(nullptr);
  ASSERT_NE(dc, nullptr);
  std::string error;
  ASSERT_TRUE(AddResidentFaces(&error)) << error;
  for (const TextLine& line : TextPageLines()) {
    SCOPED_TRACE(std::string(line.text.begin(), line.text.end()));
    LOGFONTW logFont{};
    ASSERT_TRUE(TextLineFont(line, 600, &logFont));
    SIZE extent{};
    {
      const SelectedFont selected(dc, logFont);
      ASSERT_TRUE(selected.Made());
      EXPECT_TRUE(GetTextExtentPoint32W(dc, line.text.data(), static_cast<int>(line.text.size()), &extent));
    }
    const long width = line.spacing != 0 ? long{line.spacing} * static_cast<long>(line.text.size()) : extent.cx;
    EXPECT_GT(width, 0);
    EXPECT_LT(line.x + width, 3300);
    EXPECT_GT(line.y + logFont.lfHeight, 100);
    EXPECT_LT(line.y, 3300);
  }
  DeleteDC(dc);
}

}  // namespace
}  // namespace drvhost
