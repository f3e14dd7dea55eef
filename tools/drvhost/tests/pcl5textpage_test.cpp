// The sample's page of text on the PCL 5e model, printed through the engine and read back with the PCL 5
// tokenizer. The model has no segmented font headers, so the page's fonts (whose glyphs go past 255) print
// as glyph bitmaps in small fonts of 256 codes: every font header and every character reaches the printer
// before it is used, each line stands at its place with its characters in order, and the job is the same
// on every run.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "printjob.h"
#include "sample.h"
#include "samplegdi.h"
#include "support/pcl5_tokenizer.h"
#include "support/platform_fixture.h"
#include "textpage.h"

namespace drvhost {
namespace {

// Where a character's PCL cursor lies for the DC's point (x, y). The DC's coordinates count from the
// printable area's top left, 75 dots in from the paper's left and top edges on Letter at 600 dots per
// inch: the point lies at (x + 75, y + 75) on the paper. The printer's logical page starts a quarter inch
// (150 dots) from the left edge, and the job's registration moves it onto the printable area's left edge;
// the job's top margin of 0 puts the cursor's y origin at the top edge: so the cursor is (x, y + 75).
constexpr int kPrintableLeft = 75;
constexpr int kPrintableTop = 75;
constexpr int kLogicalPageLeft = kPrintableLeft;
constexpr int32_t CursorX(LONG x) { return static_cast<int32_t>(x) + kPrintableLeft - kLogicalPageLeft; }
constexpr int32_t CursorY(LONG y) { return static_cast<int32_t>(y) + kPrintableTop; }
// The font of characters printed in a resident font (selected by its attributes, not by an id).
constexpr int32_t kResident = 0;

// A line of the page as the sample draws it on the DC.
struct PageLine {
  LONG x = 0;
  LONG y = 0;
  std::u16string text;
  int spacing = 0;      // the line's own advance (0: the font's)
  bool upward = false;  // the baseline turned a quarter counter-clockwise
  std::string face;     // the font the line asks for: file, name, size, weight, italic, turn, kind of codes
};

// The page's lines in the order they are drawn: the lines of text from the top down, then the lines that
// show the DC's text options (a turned baseline, underline and strike-out, an opaque box, the opaque
// background mode, glyph indices).
std::vector<PageLine> PageLines() {
  std::vector<PageLine> lines;
  for (const TextLine& line : TextPageLines()) {
    const std::string face = line.file + "|" + line.faceName + "|" + std::to_string(line.points) + "|" +
                             std::to_string(line.weight) + "|" + (line.italic ? "italic" : "");
    lines.push_back({line.x, line.y, line.text, line.spacing, false, face});
  }
  for (const DcTextLine& line : DcTextLines()) {
    // A run of glyph indices has codes of another kind than a run of characters: a face of its own.
    lines.push_back({line.x, line.y, line.text, 0, line.escapement == 900,
                     "dc|" + std::to_string(line.escapement) + (line.glyphIndices ? "|glyphs" : "")});
  }
  return lines;
}

class HostPcl5TextPageTest : public drvtest::PlatformFixture {
 protected:
  std::vector<uint8_t> Print() {
    Options options;
    options.language = Language::kPcl5;
    std::vector<uint8_t> job;
    std::string error;
    const int pages[] = {kSampleTextPage};
    EXPECT_TRUE(PrintSamplePages(options, DRV_MODEL_FILE_PCL5, pages, &job, &error)) << error;
    return job;
  }
};

// One character as the page prints it: the font selected, the byte, and the cursor.
struct PrintedPcl5textpage {
  int32_t font = 0;
  uint8_t code = 0;
  int32_t x = 0;
  int32_t y = 0;
};

// What the page holds: the characters printed, and whether each came after its font's header and its
// own download in that font.
struct TextPage {
  std::vector<PrintedPcl5textpage> printed;
  std::vector<std::string> faults;
  size_t headers = 0;
  size_t characters = 0;
  size_t inked = 0;  // characters with pixels
};

TextPage ReadTextPage(const drvtest::Pcl5Tokens& tokens) {
  TextPage page;
  std::set<int32_t> headers;
  std::map<int32_t, std::set<int32_t>> received;
  int32_t download_id = -1;
  int32_t code = -1;
  int32_t selected = -1;
  int32_t x = -1;
  int32_t y = -1;
  auto print = [&](uint8_t byte) {
    if (selected == kResident) {
      page.printed.push_back({selected, byte, x, y});
      return;
    }
    if (!headers.contains(selected)) page.faults.push_back("font " + std::to_string(selected) + " used before its header");
    if (!received[selected].contains(byte)) {
      page.faults.push_back("code " + std::to_string(byte) + " of font " + std::to_string(selected) + " used before its download");
    }
    page.printed.push_back({selected, byte, x, y});
  };
  bool in_pcl = false;
  for (const drvtest::Pcl5Token& t : tokens.tokens) {
    if (t.kind == drvtest::Pcl5Token::Kind::kEscape && t.name == "E") in_pcl = true;
    if (t.kind == drvtest::Pcl5Token::Kind::kUel) in_pcl = false;
    if (t.name == "*cD") download_id = t.Integer();
    if (t.name == "*cE") code = t.Integer();
    if (t.name == "*pX") x = t.Integer();
    if (t.name == "*pY") y = t.Integer();
    if (t.name == "(X") selected = t.Integer();
    if (t.name == "(sT") selected = kResident;
    if (t.name == ")sW") {
      // A 68-byte bitmap font header of format 20 for the font being defined.
      EXPECT_EQ(t.data.size(), 68u);
      if (t.data.size() >= 3) {
        EXPECT_EQ(t.data[2], 20);
      }
      headers.insert(download_id);
      ++page.headers;
    }
    if (t.name == "(sW" && t.data.size() >= 16 && t.data[0] == 4 && t.data[1] == 0) {
      // A bitmap character: its descriptor and rows (width x height bits) for the code being defined.
      const uint32_t width = t.data[10] << 8 | t.data[11];
      const uint32_t height = t.data[12] << 8 | t.data[13];
      EXPECT_EQ(t.data.size(), 16 + (width + 7) / 8 * height);
      if (!headers.contains(download_id)) page.faults.push_back("a character before its font's header");
      received[download_id].insert(code);
      ++page.characters;
      if (width > 1 && height > 1) ++page.inked;
    }
    if (t.name == "&pX") {
      for (uint8_t b : t.data) print(b);
    }
    if (t.kind == drvtest::Pcl5Token::Kind::kText && in_pcl) {
      for (char c : t.value) print(static_cast<uint8_t>(c));
    }
  }
  return page;
}

TEST_F(HostPcl5TextPageTest, EveryLinePrintsItsCharactersInOrderInFontsDownloadedBeforeUse) {
  const std::vector<uint8_t> job = Print();
  const drvtest::Pcl5Tokens tokens = drvtest::Pcl5Tokenize(job);
  ASSERT_TRUE(tokens.ok) << tokens.error;
  const TextPage page = ReadTextPage(tokens);
  EXPECT_TRUE(page.faults.empty()) << page.faults.front();
  EXPECT_GT(page.headers, 0u);
  // The glyphs carry their pixels: all but the blanks (a space goes as one blank pixel).
  EXPECT_GT(page.inked, page.characters * 3 / 4);

  // The page's number as filled squares, then the lines in the order they are drawn: each one at its
  // baseline, its first character at its origin, its characters one after the other along the baseline.
  // The codes are the glyphs' places in the downloaded fonts: within a font one code stands for one
  // character and one character for one code, whichever face the line is drawn in.
  const std::vector<PageLine> lines = PageLines();
  size_t at = 0;
  std::map<std::pair<int32_t, uint8_t>, char16_t> character_of;
  std::map<std::pair<int32_t, char16_t>, uint8_t> code_of;
  std::set<int32_t> fonts;
  std::set<std::string> faces;
  std::map<std::pair<std::string, char16_t>, std::pair<int32_t, uint8_t>> printed_in_face;
  size_t resident_lines = 0;
  for (size_t l = 0; l < lines.size(); ++l) {
    const PageLine& line = lines[l];
    SCOPED_TRACE(testing::Message() << "line " << l + 1);
    ASSERT_LE(at + line.text.size(), page.printed.size());
    for (size_t i = 0; i < line.text.size(); ++i) {
      const PrintedPcl5textpage& p = page.printed[at + i];
      if (i == 0) {
        EXPECT_EQ(p.x, CursorX(line.x));
        EXPECT_EQ(p.y, CursorY(line.y));
      } else if (const PrintedPcl5textpage& before = page.printed[at + i - 1]; line.upward) {
        EXPECT_EQ(p.x, before.x);
        EXPECT_LT(p.y, before.y);
      } else if (p.font == kResident) {
        // A resident font places its characters itself after the first.
        EXPECT_EQ(p.y, CursorY(line.y));
      } else {
        EXPECT_EQ(p.y, CursorY(line.y));
        if (line.spacing != 0) {
          EXPECT_EQ(p.x - before.x, line.spacing);
        } else {
          EXPECT_GT(p.x, before.x);
        }
      }
      const char16_t c = line.text[i];
      if (p.font == kResident) {
        // The lines asked for in a printer's face print their own characters in it.
        EXPECT_EQ(p.code, c);
        continue;
      }
      EXPECT_EQ(character_of.emplace(std::make_pair(p.font, p.code), c).first->second, c);
      EXPECT_EQ(code_of.emplace(std::make_pair(p.font, c), p.code).first->second, p.code);
      // A face asked for again (each line realizes its font anew) prints in the fonts already sent.
      EXPECT_EQ(printed_in_face.emplace(std::make_pair(line.face, c), std::make_pair(p.font, p.code)).first->second,
                std::make_pair(p.font, p.code));
      fonts.insert(p.font);
      faces.insert(line.face);
    }
    if (page.printed[at].font == kResident) ++resident_lines;
    // Every line stays within the sample's square of 3300 dots.
    EXPECT_LT(page.printed[at + line.text.size() - 1].x - CursorX(0), 3300);
    at += line.text.size();
  }
  EXPECT_EQ(at, page.printed.size());
  // Each face, size and style has fonts of its own, and the Greek, Cyrillic and CJK lines take block
  // fonts beyond the first; lines in one face, size and style share them. The two lines in the printer's
  // faces download nothing.
  EXPECT_EQ(resident_lines, 2u);
  EXPECT_GT(fonts.size(), faces.size());
  EXPECT_EQ(page.headers, fonts.size());
}

// Two jobs printed one after the other in one process, as a user prints the page twice. The graphics
// library keeps its own count of PCL font ids (the host's copy of it is not the one the library uses) and
// the engine loads the library for each printer DC: the second job numbers its fonts as the first did, so
// the two jobs are compared as they are, font ids included.
TEST_F(HostPcl5TextPageTest, TheJobIsTheSameOnEveryRun) {
  // The PCL part of the job, from its reset on: the PJL header names the spooler's job.
  auto pcl = [](const std::vector<uint8_t>& job) {
    const std::string text(job.begin(), job.end());
    const size_t reset = text.find("\x1b" "E");
    return reset == std::string::npos ? std::string() : text.substr(reset);
  };
  const std::string first = pcl(Print());
  const std::string second = pcl(Print());
  ASSERT_FALSE(first.empty());
  EXPECT_TRUE(first == second);
}

}  // namespace
}  // namespace drvhost
