// The printer's resident fonts in the host: the font-list file of the first ROM add-on in the printer's
// driver folder, named in printer data, which the drivers take into the model when a document starts; and
// the workstation's faces of the resident typeface names, copies of DejaVu Sans Mono renamed.
#include "devfonts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "filebytes.h"
#include "fonts/bigend.h"
#include "jobshown.h"
#include "printjob.h"
#include "samplegdi.h"
#include "support/platform_fixture.h"
#include "winplat/control.h"
#include "winplat/files.h"
#include "winplat/spooler.h"
#include "winplat/wingdi.h"

namespace drvhost {
namespace {

const std::string kModelFile = DRV_MODEL_FILE;
const std::string kMono = std::string(DRV_DEJAVU_DIR) + "/DejaVuSansMono.ttf";

class ResidentFontsTest : public drvtest::PlatformFixture {};

// The face the engine gives for the name at 100 pixels: the extent of a text in it.
SIZE ExtentIn(const std::u16string& family) {
  HDC dc = CreateCompatibleDC(nullptr);
  LOGFONTW logFont{};
  logFont.lfHeight = -100;
  std::copy(family.begin(), family.end(), logFont.lfFaceName);
  SIZE extent{};
  {
    const SelectedFont selected(dc, logFont);
    const std::u16string text = u"Resident 0123 {}";
    GetTextExtentPoint32W(dc, text.data(), static_cast<int>(text.size()), &extent);
  }
  DeleteDC(dc);
  return extent;
}

// The renamed copy is a sound TrueType file (every table's checksum and the file's), and the engine finds
// it by the new name with the glyphs of the face it was made of (that the engine's fonts of the resident
// names carry those names to the driver: the job below).
TEST_F(ResidentFontsTest, TheRenamedFaceIsFoundByItsNewNameWithTheGlyphsOfItsFile) {
  const std::vector<uint8_t> mono = ReadFileBytes(kMono);
  ASSERT_FALSE(mono.empty());
  const std::vector<uint8_t> renamed = RenamedFontFile(mono, u"Trevan Test Mono");
  ASSERT_FALSE(renamed.empty());
  uint16_t tables = 0;
  ASSERT_TRUE(bigend::U16(renamed, 4, tables));
  EXPECT_GT(tables, 8);
  for (uint16_t i = 0; i < tables; ++i) {
    uint32_t checksum = 0, offset = 0, length = 0;
    ASSERT_TRUE(bigend::U32(renamed, 12 + 16 * i + 4, checksum));
    ASSERT_TRUE(bigend::U32(renamed, 12 + 16 * i + 8, offset));
    ASSERT_TRUE(bigend::U32(renamed, 12 + 16 * i + 12, length));
    ASSERT_LE(uint64_t{offset} + length, renamed.size());
    EXPECT_EQ(offset % 4, 0u);
    uint32_t tag = 0;
    bigend::U32(renamed, 12 + 16 * i, tag);
    if (tag == 0x68656164) continue;  // 'head' holds the file's adjustment
    EXPECT_EQ(bigend::TableChecksum(std::span<const uint8_t>(renamed).subspan(offset, length)), checksum) << i;
  }
  EXPECT_EQ(bigend::TableChecksum(renamed), 0xB1B0AFBAu);

  std::vector<uint8_t> copy = renamed;
  DWORD faces = 0;
  HANDLE added = AddFontMemResourceEx(copy.data(), static_cast<DWORD>(copy.size()), nullptr, &faces);
  ASSERT_NE(added, nullptr);
  EXPECT_EQ(faces, 1u);
  const SIZE found = ExtentIn(u"Trevan Test Mono");
  const SIZE original = ExtentIn(u"DejaVu Sans Mono");
  EXPECT_GT(found.cx, 0);
  EXPECT_EQ(found.cx, original.cx);
  EXPECT_EQ(found.cy, original.cy);
  EXPECT_TRUE(RemoveFontMemResourceEx(added));
}

TEST_F(ResidentFontsTest, AFileThatDoesNotReadAsATrueTypeFontIsNotRenamed) {
  const std::vector<uint8_t> mono = ReadFileBytes(kMono);
  ASSERT_GT(mono.size(), 2000u);
  auto with = [&](size_t at, std::vector<uint8_t> bytes) {
    std::vector<uint8_t> file = mono;
    std::copy(bytes.begin(), bytes.end(), file.begin() + static_cast<std::ptrdiff_t>(at));
    return file;
  };
  // The directory entry of the head table under another tag.
  auto withoutHead = [&] {
    std::vector<uint8_t> file = mono;
    const size_t count = size_t{file[4]} << 8 | file[5];
    for (size_t i = 0; i < count; ++i) {
      const size_t at = 12 + i * 16;
      if (std::equal(file.begin() + static_cast<std::ptrdiff_t>(at), file.begin() + static_cast<std::ptrdiff_t>(at + 4),
                     "head")) {
        file[at + 3] = 'X';
      }
    }
    return file;
  };
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
  };
  const Case cases[] = {
      {"empty", {}},
      {"cut in the directory", std::vector<uint8_t>(mono.begin(), mono.begin() + 40)},
      {"cut in the tables", std::vector<uint8_t>(mono.begin(), mono.begin() + 2000)},
      {"a collection", with(0, {'t', 't', 'c', 'f'})},
      {"no tables", with(4, {0, 0})},
      {"a table past the end", with(12 + 8, {0x7F, 0xFF, 0xFF, 0xFF})},
      {"no head table", withoutHead()},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(RenamedFontFile(c.file, u"Courier New").empty()) << c.what;
  }
}

// The set-up as an installer leaves it: the file in the printer's driver folder under the state root,
// named by the printer's data; the job then selects the resident fonts for the faces of their names (by
// name, and by the template filled for the size) and downloads nothing; and the user-interface library's
// document event kept the lists in the printer-wide store "AddedFonts".
TEST_F(ResidentFontsTest, TheResidentFontsReachTheJobWithoutADownload) {
  const DcPageDrawer draw = [](HDC dc, int) {
    SetTextAlign(dc, TA_BASELINE | TA_LEFT);
    SetBkMode(dc, TRANSPARENT);
    bool ok = true;
    int y = 400;
    for (const ResidentFont& resident : ResidentFonts()) {
      LOGFONTW logFont{};
      logFont.lfHeight = -100;  // 12 points at 600 dpi
      std::copy(resident.typefaceName.begin(), resident.typefaceName.end(), logFont.lfFaceName);
      const SelectedFont selected(dc, logFont);
      const std::u16string text = u"Resident";
      ok = ExtTextOutW(dc, 300, y, 0, nullptr, text.data(), static_cast<UINT>(text.size()), nullptr) && ok;
      y += 200;
    }
    return ok;
  };
  std::vector<uint8_t> job;
  std::string error;
  ASSERT_TRUE(PrintDrawnThroughEngine(Options{}, kModelFile, 1, draw, &job, &error)) << error;
  const drvtest::XLTokens tokens = Tokens(job);
  ASSERT_TRUE(tokens.ok) << tokens.error;
  Lines fonts;
  for (const drvtest::XLCommand& command : tokens.commands) {
    const std::string op = drvtest::XLOperatorName(command.op);
    if (op == "SetFont" || op == "BeginFontHeader" || op == "Text") fonts.push_back(op == "Text" ? op : command.Text());
  }
  std::string selection;
  for (const unsigned char b : std::string("\x1b(19U\x1b(s0p10.00h12.00v0s0b4102T")) {
    selection += (selection.empty() ? "" : ",") + std::to_string(b);
  }
  const Lines expected = {
      "SetFont FontName=ubyte_array(\"" + ResidentFonts()[0].selection + "\") CharSize=real32(100) SymbolSet=uint16(590)",
      "Text", "SetFont PCLSelectFont=ubyte_array(" + selection + ")", "Text"};
  EXPECT_EQ(fonts, expected);

  // The file lies in the driver folder, and the printer's data names it.
  const std::u16string listName = kResidentFontList;
  const std::string file = Root() + "/driver/" + std::string(listName.begin(), listName.end());
  EXPECT_EQ(ReadFileBytes(file), ResidentFontListFile());
  std::u16string printerName = kPrinterName;
  HANDLE printer = nullptr;
  ASSERT_TRUE(OpenPrinterW(printerName.data(), &printer, nullptr));
  auto value = [&](std::u16string name) {
    DWORD type = 0, needed = 0;
    std::vector<uint8_t> bytes(1024);
    const DWORD status =
        GetPrinterDataW(printer, name.data(), &type, bytes.data(), static_cast<DWORD>(bytes.size()), &needed);
    bytes.resize(status == ERROR_SUCCESS ? needed : 0);
    return bytes;
  };
  const std::vector<uint8_t> named = value(kResidentFontListValue);
  std::u16string path;
  for (size_t i = 0; i + 1 < named.size() && (named[i] != 0 || named[i + 1] != 0); i += 2) {
    path.push_back(static_cast<char16_t>(named[i] | named[i + 1] << 8));
  }
  EXPECT_EQ(path, winplat::WindowsPath(file));
  EXPECT_FALSE(value(u"AddedFonts").empty());
  ClosePrinter(printer);
}

}  // namespace
}  // namespace drvhost
