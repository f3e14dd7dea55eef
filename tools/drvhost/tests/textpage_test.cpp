// The sample's page of text as the host prints it, read back with the PCL XL tokenizer: the fonts it
// downloads and selects, the character attributes and the texts, in order; every character a text
// shows was downloaded in its font before it; and held on disk by the face-up filter, the page finds its
// fonts again. That the page is the same on every run: samplejob_test, over the whole sample.
#include "textpage.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "classes.h"
#include "devfonts.h"
#include "hostfonts.h"
#include "printjob.h"
#include "sample.h"
#include "support/pclxl_tokenizer.h"
#include "support/platform_fixture.h"

namespace drvhost {
namespace {

using Lines = std::vector<std::string>;

class TextPageTest : public drvtest::PlatformFixture {
 protected:
  std::vector<uint8_t> Print(const Options& options, const std::vector<int>& pages) {
    std::vector<uint8_t> job;
    std::string error;
    EXPECT_TRUE(PrintSampleOnHostDevice(options, DRV_MODEL_FILE, pages, &job, &error)) << error;
    return job;
  }
};

// The job's PCL XL stream, from its header line to the escape that ends the language.
drvtest::XLTokens Tokens(const std::vector<uint8_t>& job) {
  const std::string text(job.begin(), job.end());
  const size_t start = text.find(") ");
  if (start == std::string::npos) {
    drvtest::XLTokens none;
    none.ok = false;
    none.error = "no stream header";
    return none;
  }
  size_t end = text.find("\x1b%-12345X", start);
  if (end == std::string::npos) end = text.size();
  return drvtest::XLTokenize(std::span<const uint8_t>(job.data() + start, end - start));
}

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
  const std::string sans = "FontName=ubyte_array(\"0TTDejaVu Sans\")";
  const std::string serif = "FontName=ubyte_array(\"1TTDejaVu Serif\")";
  const std::string mono = "FontName=ubyte_array(\"2TTDejaVu Sans Mono\")";
  const std::string droid = "FontName=ubyte_array(\"3TTDroid Sans Fallback\")";
  const std::string bitmap = "FontName=ubyte_array(\"4BMDejaVu Sans\")";
  auto header = [](const std::string& name) { return "BeginFontHeader " + name + " FontFormat=ubyte(0)"; };
  // Unicode text goes in the downloads' compact codes (set 0B); the resident fonts take it as 18N.
  auto font = [](const std::string& name, const std::string& size, const std::string& set = "2") {
    return "SetFont " + name + " CharSize=real32(" + size + ") SymbolSet=uint16(" + set + ")";
  };
  auto cursor = [](int y) { return "SetCursor Point=sint16_xy(300," + std::to_string(y) + ")"; };
  // 12 points at 600 dpi: 100 dots, 12.00 points high, 10.00 characters per inch.
  const std::string selection = "\x1b(19U\x1b(s0p10.00h12.00v0s0b4102T";
  const Lines expected = {
      // DejaVu Sans at 18 and 10 points: one download, selected at each size.
      header(sans), font(sans, "150"), cursor(420), "Text",
      font(sans, "83"), cursor(580), "Text",
      header(serif), font(serif, "116"), cursor(780), "Text",
      header(mono), font(mono, "100"), cursor(950), "Text",
      // Bold asked above the face's own weight, then italic above its upright.
      "SetCharBoldValue CharBoldValue=real32(0.015)", font(sans, "116"), cursor(1130), "Text",
      "SetCharBoldValue CharBoldValue=real32(0)", "SetCharShear CharShear=real32_xy(0.31623,0)",
      "SetCharScale CharScale=real32_xy(1,1)", "SetCharAngle CharAngle=real32(0)", cursor(1310), "Text",
      // Greek and Cyrillic in the same font: nothing to select again after the slant is undone.
      "SetCharShear CharShear=real32_xy(0,0)", "SetCharScale CharScale=real32_xy(1,1)",
      "SetCharAngle CharAngle=real32(0)", cursor(1490), "Text",
      cursor(1670), "Text",
      header(droid), font(droid, "133"), cursor(1870), "Text",
      // The line with its own advances.
      font(serif, "100"), cursor(2050), "Text XSpacingData",
      // The bitmap font: glyph bitmaps, placed by advances.
      header(bitmap), font(bitmap, "66"), cursor(2200), "Text XSpacingData",
      // The resident fonts: by name, and by the template filled for the size.
      font("FontName=ubyte_array(\"" + ResidentFonts()[0].selection + "\")", "100", "590"), cursor(2380), "Text",
      "SetFont PCLSelectFont=ubyte_array(" + ByteList(selection) + ")", cursor(2560), "Text",
      // The downloads go at the end of the job.
      "RemoveFont " + sans, "RemoveFont " + serif, "RemoveFont " + mono, "RemoveFont " + droid,
      "RemoveFont " + bitmap,
  };
  EXPECT_EQ(TextCommands(tokens), expected);

  // Each text shows its line: codes below 256 as they are, the others as one compact code each
  // (the same character, the same code); and every character of a downloaded font reached the printer
  // in that font before the text.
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
    ASSERT_LT(line, lines.size());
    SCOPED_TRACE(testing::Message() << "line " << line + 1);
    const std::vector<double>& codes = Named(c, "TextData")->value.values;
    const std::u16string& text = lines[line].text;
    ASSERT_EQ(codes.size(), text.size());
    const bool downloaded = selected.find("TT") != std::string::npos || selected.find("BM") != std::string::npos;
    for (size_t i = 0; i < codes.size(); ++i) {
      const auto code = static_cast<uint16_t>(codes[i]);
      if (text[i] < 256) {
        EXPECT_EQ(code, text[i]);
      } else {
        EXPECT_GE(code, 256);
        EXPECT_EQ(compact.emplace(code, text[i]).first->second, text[i]);
      }
      if (downloaded) {
        EXPECT_TRUE(received[selected].contains(code)) << code << " in " << selected;
      }
    }
    ++line;
  }
  EXPECT_EQ(line, lines.size());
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
// first character's origin plus the advances of its characters (the font's, scaled to the em, or the
// line's own), bold lines a little wider.
TEST_F(TextPageTest, EveryLineEndsWithin3300Dots) {
  RegisterSharedClasses(DriverLibrary::Graphics);
  new GHostFontPool();
  for (const TextLine& line : TextPageLines()) {
    SCOPED_TRACE(std::string(line.file));
    HostFontRequest request{line.file, static_cast<int16_t>(line.points * 600 / 72), 0, false, ""};
    std::unique_ptr<GHostTTFont> font(MakeTrueTypeFont(request, 600, nullptr));
    ASSERT_NE(font, nullptr);
    double end = line.x;
    for (char16_t c : line.text) {
      uint16_t advance = 0;
      int16_t bearing = 0;
      ASSERT_TRUE(font->GetHMetrics(font->MapCodeToGlyph(c, 16), advance, bearing));
      end += line.spacing != 0 ? line.spacing : 1.05 * advance * request.emHeight / font->GetUnitsPerEm();
    }
    EXPECT_LT(end, 3300.0);
    EXPECT_GT(line.y - request.emHeight, 100);
    EXPECT_LT(line.y, 3300);
  }
  DeleteTTFontPool();
  UnregisterSharedClasses(DriverLibrary::Graphics);
}

}  // namespace
}  // namespace drvhost
