// Fonts and text of the PCL 5e back-end: the font bookkeeping (code remapper, font ids, release), the
// resident match and its selection, bitmap and TrueType soft fonts, and text runs with their cursor moves,
// transparent data, labels and glyph fonts. Jobs are read back with the PCL 5 tokenizer.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <memory>
#include <string>
#include <vector>

#include "fonts/bigend.h"
#include "fonts/symset.h"
#include "fonts/textgfx.h"
#include "fonts/ttftfile.h"
#include "graphics/transform.h"
#include "pcl5test.h"
#include "pdl/pcl5font.h"
#include "printer/devfont.h"
#include "printer/fontlist.h"
#include "runtime/osfactnt.h"
#include "support/fontsupport.h"
#include "support/platform_fixture.h"

namespace {

using pcl5test::Configuration;
using pcl5test::Job;
using drvtest::GFontImage;
using drvtest::GTestBitmapFont;
using drvtest::GTestFontImp;
using drvtest::Pcl5Token;
using drvtest::Pcl5Tokens;

// Drives text through a PCL 5e device and checks the bytes it writes, parsed back into tokens.
// Start builds a configuration from capability bits and resident fonts, opens a job and a page,
// and drops what those wrote. Bitmap, TrueType and Tables make fonts that the fixture owns; Draw
// hands a copy of one to DrawTextString, and Out returns the tokens written since the log was last
// cleared, then clears it. Order therefore matters: Start comes before Draw, and Out is read
// before the next drawing whose output is to be judged alone. The plain tests on handles, symbol
// sets and selection texts do without this fixture.
std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}
// The file is read once, at the first call, and the image is shared by the tests that ask for it.
// A missing file gives an empty image and no error here, so a test that needs real outlines has to
// check the bytes itself.
const GFontImage& DejaVu() {
  static const GFontImage image{ReadFile("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf")};
  return image;
}

// Sizes are dots at 600 dpi, so an em height of 100 is 100 * 72 / 600 = 12 points with an ascender
// of 80. A `last` above 0xFF describes a font with codes beyond one byte, which several tests use
// to get glyph text in place of a soft font.
GFontMetrics Metrics(const std::string& face, int32_t symbol_set, int16_t em_height = 100, bool fixed = false,
                     uint16_t last = 0xFF) {
  GFontMetrics m;
  m.verticalResolution = 600;
  m.horizontalResolution = 600;
  m.emHeight = em_height;
  m.ascender = static_cast<int16_t>(em_height * 4 / 5);
  m.weight = 400;
  m.symbolSet = symbol_set;
  m.xScale = 1.0f;
  m.yScale = 1.0f;
  m.fixedPitch = fixed;
  m.averageWidth = 60;
  m.maximumWidth = 60;
  m.firstChar = 0x20;
  m.lastChar = last;
  m.typefaceName = face;
  return m;
}

// A scalable resident description of weight 400, upright.
GDeviceFontDescription Resident(const std::string& face, const std::string& selection, std::vector<int32_t> sets,
                                int32_t type = 1) {
  // The first entry of `sets` also serves as the description's main symbol set, so the list must
  // not be empty.
  return GDeviceFontDescription(face, selection, sets.front(), sets, 400, 0, 0, 0, 1, 0, 0, type);
}

// A TrueType font made of the tables the test gives; glyph g of code g.
class TableFont final : public GTestBitmapFont, public MTrueTypeFileFont {
 public:
  TableFont(GFontImp* implementation) : GTestBitmapFont(implementation, nullptr) {}
  // Draw gives the device a copy of the font, so everything a test puts into the maps has to be
  // carried over here. A new member that is left out would be missing in the font the device sees,
  // and a change made after Draw does not reach that copy.
  TableFont(const TableFont& other)
      : GTestBitmapFont(other), MTrueTypeFileFont(), tables(other.tables), glyphs(other.glyphs),
        unreadable(other.unreadable), head(other.head) {}
  GObject* Copy() const override { return new TableFont(*this); }

  uint32_t GetTableBuffer(int table, bool, std::unique_ptr<GByteBlock>& block) override {
    auto it = tables.find(table);
    // An absent table answers 0 and leaves `block` as it was.
    if (it == tables.end()) return 0;
    block = std::make_unique<GByteBlock>(it->second.data(), static_cast<uint32_t>(it->second.size()), false);
    return static_cast<uint32_t>(it->second.size());
  }
  // The head table's bytes when the test gives them; no other table is read piecewise.
  uint32_t ReadTable(int table, uint32_t offset, bool, uint8_t* destination, uint32_t length) override {
    // A read is all or nothing. With the 16 bytes of the glyph font test, 4 bytes at offset 8
    // succeed, while a read of 54 bytes from the start gives 0, as does any non-empty read when
    // `head` was never filled.
    if (table != GTTFontReader::kHead || head.size() < offset + length) return 0;
    std::copy_n(head.begin() + offset, length, destination);
    return length;
  }
  uint32_t GetGlyphData(bool, uint16_t glyph, std::unique_ptr<GByteBlock>& block) override {
    // Two outcomes return 0 and differ in `block` alone: an unreadable glyph leaves it untouched,
    // and a glyph without an entry gets an empty block. The first stands for a failed read, the
    // second for a glyph without an outline such as the space, so the two must stay
    // distinguishable.
    if (unreadable.contains(glyph)) return 0;
    auto it = glyphs.find(glyph);
    if (it == glyphs.end()) {
      block = std::make_unique<GByteBlock>(nullptr, 0, false);
      return 0;
    }
    block = std::make_unique<GByteBlock>(it->second.data(), static_cast<uint32_t>(it->second.size()), false);
    return static_cast<uint32_t>(it->second.size());
  }
  uint32_t GetGlyph(bool, uint16_t, uint16_t, std::unique_ptr<GByteBlock>&, int32_t, int32_t) override { return 0; }
  uint32_t EstimateGlyphSize(uint16_t, uint16_t, int32_t) override { return 0; }
  uint32_t GetGlyphLocation(uint16_t) override { return 0; }
  uint32_t GetFontBBox(int16_t[4]) override { return 0; }
  // Code and glyph index are the same number, which is why the tests key `glyphs` by character and
  // later find 'A' as the glyph id in the download.
  uint16_t MapCodeToGlyph(uint16_t code, int32_t) override { return code; }
  bool GetNumGlyphs(uint16_t& count) override {
    // Agrees with the maxp table of MinimalTables, whose bytes 1, 0x2C are 300; change both
    // together.
    count = 300;
    return true;
  }
  bool GetOS2Field70(int16_t&) override { return false; }
  bool GetHMetrics(uint16_t, uint16_t& advance, int16_t& side) override {
    // Every glyph has this advance. The TrueType header test looks for 1234 as the pitch, so the
    // number must match there.
    advance = 1234;
    side = 0;
    return true;
  }
  bool GetVMetrics(uint16_t, uint16_t&, int16_t&) override { return false; }
  uint32_t GetTableLength(int table) override {
    auto it = tables.find(table);
    return it == tables.end() ? 0 : static_cast<uint32_t>(it->second.size());
  }

  std::map<int, std::vector<uint8_t>> tables;
  std::map<uint16_t, std::vector<uint8_t>> glyphs;
  std::set<uint16_t> unreadable;  // glyphs whose data cannot be read
  std::vector<uint8_t> head;       // the start of the file's head table
};

// The tokens of the text written, the page's own commands left out.
std::vector<std::string> LinesPcl5text(const Pcl5Tokens& tokens) { return tokens.Lines(); }

// Adds the bytes of [from, to); `to` may not pass the end. The callers mask the result to its low
// byte, because a PCL checksum byte is chosen to make the covered bytes sum to 0 modulo 256.
uint32_t Sum(const std::vector<uint8_t>& bytes, size_t from, size_t to) {
  uint32_t sum = 0;
  for (size_t i = from; i < to; ++i) sum += bytes[i];
  return sum;
}

class Pcl5Text : public drvtest::PlatformFixture {
 protected:
  void SetUp() override {
    drvtest::PlatformFixture::SetUp();
    drvtest::RegisterFontTestClasses();
    os_ = new GOSFactoryNT();
    pool_ = new drvtest::GImageFontPool();
  }
  void TearDown() override {
    // Teardown runs against the order of SetUp. The fonts go first, since the TrueType ones were
    // built on font files from the pool, then the job, whose device was given copies of them, and
    // after that the pool, the factory and the class registration.
    fonts_.clear();
    job_.reset();
    DeleteTTFontPool();
    delete os_;
    drvtest::UnregisterFontTestClasses();
    drvtest::PlatformFixture::TearDown();
  }

  // Starts a job and a page with the capability bits and the model's resident fonts.
  void Start(std::initializer_list<uint32_t> bits, const std::vector<GDeviceFontDescription>& residents = {}) {
    GConfiguration* config = Configuration(bits);
    // The resident fonts are part of the configuration, so the list has to be complete before the
    // Job constructor passes the configuration to the device.
    auto* lists = new GDeviceFontListComposite();
    auto* list = new GDeviceFontList(1);
    for (const GDeviceFontDescription& d : residents) list->AddDescription(d);
    lists->AddFontList(list);
    config->AddChild(lists);
    job_ = std::make_unique<Job>(config);
    ASSERT_EQ(job_->Start(), 0);
    // Sets the budget to 64 MiB, 67108864 bytes, after the document start and before the page, so
    // the downloads of a test are counted against a known amount.
    job_->device->GetMemoryBudget().Reset(64u << 20);
    ASSERT_EQ(job_->Page(), 0);
    // Drops the commands of the document and page start, so the first Out of a test holds just the
    // text's own output.
    job_->Clear();
  }
  GPcl5e& Device() { return *job_->device; }

  GTestBitmapFont* Bitmap(const GFontMetrics& metrics, const GFontRequest& request = {}) {
    // Bitmap fonts share the fixture's empty `bitmap_native_` image; the glyphs come from the
    // `bitmaps` map that a test fills afterwards. The returned pointer stays owned by `fonts_` and
    // is good until TearDown.
    auto* imp = new GTestFontImp(GFontImp::kBitmapKind, &bitmap_native_, metrics, request);
    fonts_.push_back(std::make_unique<GTestBitmapFont>(imp, nullptr));
    return static_cast<GTestBitmapFont*>(fonts_.back().get());
  }
  drvtest::GTestTTFont* TrueType(const GFontImage& image, const GFontMetrics& metrics) {
    // The same image goes to the implementation and, through the pool, becomes its font file, so
    // both have to be given the same object.
    auto* imp = new GTestFontImp(GFontImp::kTrueTypeKind, const_cast<GFontImage*>(&image), metrics, {},
                                 pool_->GetFontFile(const_cast<GFontImage*>(&image)));
    fonts_.push_back(std::make_unique<drvtest::GTestTTFont>(imp, nullptr));
    return static_cast<drvtest::GTestTTFont*>(fonts_.back().get());
  }
  TableFont* Tables(const GFontMetrics& metrics, const GFontRequest& request = {}) {
    // Declared as TrueType although the native image is empty: the font data comes from the
    // overrides of TableFont, and a table the test does not set counts as absent.
    auto* imp = new GTestFontImp(GFontImp::kTrueTypeKind, &bitmap_native_, metrics, request);
    fonts_.push_back(std::make_unique<TableFont>(imp));
    return static_cast<TableFont*>(fonts_.back().get());
  }

  // Draws the codes from (x, y) with the x advances; `run` asks for the run placement.
  int16_t Draw(GFont* font, const std::vector<uint16_t>& codes, int32_t symbol_set, int16_t x = 600, int16_t y = 600,
               int16_t advance = 60, int32_t run = 0) {
    // The graphic gets its own copy of the font and its own array of codes, so the caller's font
    // stays in `fonts_` and can be drawn again, which the tests of repeated selection depend on.
    auto* copy = static_cast<GFont*>(font->Copy());
    auto* owned = new uint16_t[codes.size()];
    std::copy(codes.begin(), codes.end(), owned);
    std::vector<GShortPoint> points;
    // From 4870 with an advance of 60 the positions are 4870, 4930 and 4990. An advance of 0 puts
    // every character on the origin, which the back-end treats as a run that carries no advances.
    for (size_t i = 0; i < codes.size(); ++i) points.push_back({static_cast<int16_t>(x + advance * i), y});
    // The list points into `points`, so the vector has to outlive the graphic; being declared
    // earlier, it is destroyed later.
    GPointList list{0, points.data(), points.data(), static_cast<uint32_t>(points.size())};
    GCountedPtr graphic(new GTextStringGraphic(copy, owned, 1, symbol_set, list, run,
                                               static_cast<uint16_t>(codes.size()), nullptr));
    return Device().DrawTextString(graphic.As<GTextStringGraphic>());
  }
  Pcl5Tokens Out() {
    // Tokens flushes the device's stream first and records a test failure if the output does not
    // parse. Clearing afterwards makes the next call start at the next byte written.
    Pcl5Tokens tokens = job_->Tokens();
    job_->Clear();
    return tokens;
  }

  std::unique_ptr<Job> job_;
  GOSFactoryNT* os_ = nullptr;
  drvtest::GImageFontPool* pool_ = nullptr;
  GFontImage bitmap_native_;
  std::vector<std::unique_ptr<GFont>> fonts_;
};

// ---- bookkeeping -------------------------------------------------------------------------------------------------

TEST(Pcl5FontCodes, ModeOneNumbersCodesFrom128AndModeZeroFrom256) {
  // A new remapper behaves as mode 1. 65 is below 128 and stays; 300 and 301 take the next free
  // numbers 0x7F00 and 0x7F01; 300 again finds its earlier number and uses up none; 128 is already
  // in the remapped range and so becomes 0x7F02.
  GPclFontCodeRemapper remapper;
  const struct {
    uint16_t code;
    uint16_t mapped;
  } mode1[] = {{65, 65}, {300, 0x7F00}, {301, 0x7F01}, {300, 0x7F00}, {128, 0x7F02}};
  for (const auto& c : mode1) EXPECT_EQ(remapper.Map(c.code), c.mapped) << c.code;
  // In mode 0 the codes below 256 pass through, so 200 stays 200, and the new numbers start at the
  // base of 256. The repeated 0x4E00 must give 256 again, or a glyph would be printed under a code
  // other than the one it was downloaded with.
  GPclFontCodeRemapper zero;
  zero.SetMode(0);
  EXPECT_EQ(zero.GetBase(), 256);
  EXPECT_EQ(zero.Map(200), 200);
  EXPECT_EQ(zero.Map(0x4E00), 256) << "the first new code meets no code of the font's own";
  EXPECT_EQ(zero.Map(0x4E01), 257);
  EXPECT_EQ(zero.Map(0x4E00), 256);
}

TEST(Pcl5FontIds, IdsAreProcessWideAndWrapPastTheIdsADeviceHolds) {
  // The counter is shared by the whole process, so it is set first; otherwise the expected ids
  // would depend on which tests ran before.
  SetLastPclFontId(1000);
  Job first;
  Job second;
  GPclFontHandle a(first.device.get());
  GPclFontHandle b(second.device.get());
  EXPECT_EQ(a.FontId(), 1001);
  EXPECT_EQ(b.FontId(), 1002);
  EXPECT_EQ(a.FontId(), 1001) << "an id is given once";

  // The counter at its end: the next id wraps to 1001, which the first device holds; 1002 is only the
  // other device's.
  SetLastPclFontId(32766);
  GPclFontHandle c(first.device.get());
  GPclFontHandle d(first.device.get());
  EXPECT_EQ(c.FontId(), 32767);
  // `d` already exists at this point, so the check shows that a handle takes its id at the first
  // FontId call and not when it is made. It has to stay ahead of the next line, which gives the id
  // out.
  EXPECT_FALSE(first.device->HoldsFontId(1002));
  EXPECT_EQ(d.FontId(), 1002);
  EXPECT_TRUE(first.device->HoldsFontId(1001));
  EXPECT_TRUE(first.device->HoldsFontId(1002));
}

TEST(Pcl5FontIds, ReleaseDeletesTheSoftFontsAndNothingForAResidentFont) {
  Job job;
  ASSERT_EQ(job.Start(), 0);
  ASSERT_EQ(job.Page(), 0);
  // A round budget, so that the remaining amounts checked at the end can be read off directly.
  job.device->GetMemoryBudget().Reset(100000);
  job.Clear();
  SetLastPclFontId(2000);

  GPclFontHandle truetype(job.device.get());
  truetype.SetKind(GDownloadKind::kTrueType);
  truetype.AddBytesUsed(500);
  // Asking for the id makes the device hold one; the release is then expected to select that id,
  // delete the font and give the id up.
  const int32_t id = truetype.FontId();
  truetype.Release();
  // In PCL, ESC *c#D names a font id and ESC *c2F deletes the font last named, so the two commands
  // must come in this order.
  EXPECT_EQ(job.Lines(), (std::vector<std::string>{"*cD " + std::to_string(id), "*cF 2"}));
  EXPECT_FALSE(job.device->HoldsFontId(id));

  GPclFontHandle glyphs(job.device.get());
  glyphs.SetKind(GDownloadKind::kBitmap);
  glyphs.SetGlyphFont(true);
  glyphs.AddBytesUsed(100);
  std::vector<std::string> expected;
  // A glyph font is split into blocks of 256 codes, each a printer font with its own id: 0x41,
  // 0x141 and 0x241 fall into blocks 0, 1 and 2. MarkBlock records a block as present at the
  // printer, and Release has to delete each marked one and clear its mark.
  for (uint16_t code : {0x41, 0x141, 0x241}) {
    const int32_t block = glyphs.BlockFontId(code);
    glyphs.MarkBlock(code);
    expected.insert(expected.end(), {"*cD " + std::to_string(block), "*cF 2"});
  }
  glyphs.Release();
  EXPECT_EQ(job.Lines(), expected);
  EXPECT_FALSE(glyphs.IsBlockMarked(0x141));

  GPclFontHandle resident(job.device.get());
  resident.SetKind(GDownloadKind::kResident);
  resident.AddBytesUsed(3072);
  // 100000 - 3072 leaves 96928. The sum also shows that the 500 and 100 bytes added to the two
  // handles before are no longer counted after their release.
  EXPECT_EQ(job.device->GetMemoryBudget().GetRemaining(), 100000u - 3072u);
  resident.Release();
  // A resident font belongs to the printer, so its release returns the memory and writes no delete
  // command.
  EXPECT_TRUE(job.Lines().empty());
  EXPECT_EQ(job.device->GetMemoryBudget().GetRemaining(), 100000u);
}

// ---- resident fonts ------------------------------------------------------------------------------------------------------

TEST(Pcl5FontTables, SymbolSetValues) {
  // A PCL symbol set is coded as its number times 32 plus its letter's code less 64: 19U is 19 *
  // 32 + 21 = 629, and 18N is 18 * 32 + 14 = 590. Type 10 shows the answer 0.
  const struct {
    int32_t type;
    uint16_t value;
  } cases[] = {{3, 621}, {53, 18540}, {4, 629}, {16, 590}, {20, 616}, {21, 616}, {55, 460}, {10, 0}};
  for (const auto& c : cases) EXPECT_EQ(GPcl5e::SymbolSetValue(c.type), c.value) << c.type;
}

TEST_F(Pcl5Text, AResidentFontIsSelectedInQuarterPointsAndOnlyWhenItChanges) {
  Start({1, 2}, {Resident("Courier New", "#1B(s0p#PITCHh#HEIGHTv0s0b4099T", {4})});
  // 12 points (100 dots at 600 dpi) and 12.1 points (101 dots) both select 12.00 points.
  for (int16_t em : {100, 101}) {
    GTestBitmapFont* font = Bitmap(Metrics("Courier New", 4, em));
    ASSERT_EQ(Draw(font, {'A'}, 4), 0);
    const Pcl5Tokens tokens = Out();
    const auto height = tokens.Find("(sV");
    ASSERT_TRUE(height.has_value()) << em;
    EXPECT_EQ(tokens.tokens[*height].value, "12.00");
    // The pitch comes from the metrics: an average width of 60 dots at 600 dpi is 10 characters to
    // the inch.
    EXPECT_EQ(tokens.tokens[*tokens.Find("(sH")].value, "10.00");
    EXPECT_EQ(tokens.tokens[*tokens.Find("(U")].value, "19") << "symbol set 19U";
    EXPECT_EQ(tokens.tokens[*tokens.Find("(sT")].value, "4099");
    // The same font again: only the cursor (less the printable area's 150 dots) and the character.
    ASSERT_EQ(Draw(font, {'B'}, 4, 700), 0);
    // The cursor is at 700 - 150 = 550. There is no vertical move, since the line is still y =
    // 600, and no font selection, since the font is the one selected last.
    EXPECT_EQ(LinesPcl5text(Out()), (std::vector<std::string>{"*pX 550", "TEXT B"})) << em;
    // Both sizes select 12.00 points, so the second one might write nothing if the first selection
    // still counted. Going through a page start lets the second pass check a complete selection as
    // well.
    Device().OnPageStart(nullptr);
    job_->Clear();
  }
}

TEST_F(Pcl5Text, ADiskFontNameNeverBecomesACommand) {
  // A disk font is selected by its name, which goes whole into length-framed data.
  const std::string name = "Ev\x1b(s3B%il#1B";
  // The description has no selection string and is of type 2, so the font has to be selected by
  // its name. The name carries a raw ESC sequence, a % and the \#1B form that selection strings
  // use for ESC, so each way of expanding it would show in the tokens.
  Start({1, 2}, {Resident(name, "", {4}, 2)});
  ASSERT_EQ(Draw(Bitmap(Metrics(name, 4)), {'A'}, 4), 0);
  const Pcl5Tokens tokens = Out();
  ASSERT_EQ(tokens.Count("&nW"), 3u);
  for (size_t at : tokens.FindAll("&nW")) {
    const std::vector<uint8_t>& data = tokens.tokens[at].data;
    // One operation byte comes before the name: 13 characters make 14 bytes of data. The length in
    // the command tells the printer to take the ESC inside as data.
    ASSERT_EQ(data.size(), name.size() + 1);
    EXPECT_EQ(std::string(data.begin() + 1, data.end()), name);
  }
  EXPECT_EQ(tokens.Count("(sB"), 0u) << "the ESC in the name stays inside the data";
  EXPECT_EQ(tokens.Count("*cD"), 0u);
}

TEST(Pcl5FontTables, OnlyPlainFontSelectionsFromTheDevicesAreUsed) {
  // The two texts that are used consist of ESC ( sequences with #PITCH and #HEIGHT as their
  // placeholders. Another kind of command, a % expression, plain characters or an empty text each
  // make the whole text unusable; no part of it is kept.
  const struct {
    const char* text;
    bool used;
  } cases[] = {
      {"\x1b(19U\x1b(s0p#PITCHh#HEIGHTv0s0b4102T", true},
      {"\x1b(s1p#HEIGHTv4148T", true},
      {"\x1b(s1p#HEIGHTv\x1b&l1X", false},  // a copy count
      {"\x1b(s1p%fA%A0v4148T", false},       // a template expression
      {"Courier         ", false},              // a name that would print
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(GPcl5e::IsFontSelectionOnly(c.text), c.used) << c.text;
}

// ---- soft fonts ----------------------------------------------------------------------------------------------------------

TEST_F(Pcl5Text, ALargeBitmapGlyphGoesInContinuationBlocks) {
  Start({1, 2});
  GTestBitmapFont* font = Bitmap(Metrics("Bitmapped", 4, 1000));
  GTestBitmapFont::Glyph glyph;
  // A stride of 320 bits is 40 bytes a row, and 1000 rows make the 40000 bytes assigned below; the
  // three values have to agree.
  glyph.metrics.strideBits = 320;
  glyph.metrics.width = 320;
  glyph.metrics.height = 1000;
  glyph.bytes.assign(40000, 0x5A);
  font->bitmaps['A'] = glyph;
  ASSERT_EQ(Draw(font, {'A'}, 4), 0);
  const Pcl5Tokens tokens = Out();
  const auto header = tokens.Find(")sW");
  ASSERT_TRUE(header.has_value());
  // A format 20 header is the 64 bytes of the basic bitmap header followed by the horizontal and
  // vertical resolution, two bytes each.
  EXPECT_EQ(tokens.tokens[*header].data.size(), 68u);
  EXPECT_EQ(tokens.tokens[*header].data[2], 20) << "format 20 without segmented headers";
  std::vector<size_t> sizes;
  for (size_t at : tokens.FindAll("(sW")) sizes.push_back(tokens.tokens[at].data.size());
  // The first block has a 16-byte descriptor and the others a 2-byte one. The glyph data adds up
  // to the whole bitmap: 16384 + 16400 + 7216 = 40000.
  EXPECT_EQ(sizes, (std::vector<size_t>{16 + 16384, 16400 + 2, 7216 + 2}));
  const std::vector<size_t> blocks = tokens.FindAll("(sW");
  for (size_t i = 1; i < blocks.size(); ++i) {
    // Byte 0 is the bitmap character format, and a 1 in byte 1 marks the block as the continuation
    // of the character before it.
    EXPECT_EQ(tokens.tokens[blocks[i]].data[0], 4);
    EXPECT_EQ(tokens.tokens[blocks[i]].data[1], 1);
  }
}

TEST_F(Pcl5Text, ASegmentedBitmapHeaderCarriesItsResolutionAndChecksum) {
  // Capability bit 0 is what turns segmented font headers on; the tests that start with {1, 2} get
  // the unsegmented forms.
  Start({0, 1, 2});
  GTestBitmapFont* font = Bitmap(Metrics("Bitmapped", 4));
  ASSERT_EQ(Draw(font, {'A'}, 4), 0);
  const Pcl5Tokens tokens = Out();
  const std::vector<uint8_t>& h = tokens.tokens[*tokens.Find(")sW")].data;
  // The size adds up as 72 fixed bytes, the BR segment with 2 of tag, 4 of size and 4 of
  // resolutions, the closing FF FF segment with 2 + 4, and then a reserved byte and the checksum:
  // 90.
  ASSERT_EQ(h.size(), 90u);
  EXPECT_EQ(h[2], 16);
  // Scaling technology 254 marks the font as a bitmap one, although its header has the format that
  // TrueType fonts use too.
  EXPECT_EQ(h[70], 254);
  EXPECT_EQ(std::string(h.begin() + 72, h.begin() + 74), "BR");
  EXPECT_EQ((Sum(h, 64, 90) & 0xFF), 0u) << "the checksum byte makes the segment part sum to 0";
}

// Minimal TrueType tables: head (units 2048, box 0,-400 to 1000,1600), hhea, hmtx and maxp.
void MinimalTables(TableFont& font) {
  // The filler bytes put each value at its place in the head table: 18 bytes up to the units per
  // em, 16 more up to the box at offset 36, and 10 to complete the 54 bytes. The box gives the
  // cell of 1000 by 2000 that the header test expects.
  bigend::Writer head;
  for (int i = 0; i < 18; ++i) head.U8(0);
  head.U16(2048);
  for (int i = 0; i < 16; ++i) head.U8(0);
  head.U16(0);
  head.U16(static_cast<uint16_t>(-400));
  head.U16(1000);
  head.U16(1600);
  for (int i = 0; i < 10; ++i) head.U8(0);
  font.tables[GTTFontReader::kHead] = head.Get();
  font.tables[GTTFontReader::kHhea] = std::vector<uint8_t>(36, 1);
  // Only the length and the checksum of hhea matter to the tests, so its content is filler. hmtx
  // and maxp have 6 bytes each, not a multiple of 4, which makes their checksums depend on zero
  // padding.
  font.tables[GTTFontReader::kHmtx] = {0, 100, 0, 0, 0, 200};
  font.tables[GTTFontReader::kMaxp] = {0, 0, 0x50, 0, 1, 0x2C};
  font.glyphs[0] = {0, 1, 0, 0, 0, 0, 0, 0, 0, 0};
  // One contour, a box from 0,0 to 1000,1600 and four bytes of content, 14 bytes in all. The size
  // check on the downloaded character counts on that length.
  font.glyphs['A'] = {0, 1, 0, 0, 0, 0, 3, 0xE8, 6, 0x40, 0, 1, 2, 3};
}

TEST_F(Pcl5Text, ATrueTypeHeaderHasItsDirectoryAndChecksums) {
  for (bool segmented : {false, true}) {
    SCOPED_TRACE(segmented);
    if (segmented) {
      Start({0, 1, 2});
    } else {
      Start({1, 2});
    }
    TableFont* font = Tables(Metrics("Tabled", 4));
    MinimalTables(*font);
    ASSERT_EQ(Draw(font, {'A'}, 4), 0);
    const Pcl5Tokens tokens = Out();
    const auto at = tokens.Find(")sW");
    ASSERT_TRUE(at.has_value());
    const std::vector<uint8_t>& h = tokens.tokens[*at].data;
    ASSERT_GT(h.size(), 72u);
    EXPECT_EQ(h[2], segmented ? 16 : 15);
    EXPECT_EQ((h[8] << 8 | h[9]), 1000) << "cell width xMax - xMin";
    EXPECT_EQ((h[10] << 8 | h[11]), 2000) << "cell height yMax - yMin";
    EXPECT_EQ((h[16] << 8 | h[17]), 1234) << "pitch: the advance of the space";
    EXPECT_EQ((h[64] << 8 | h[65]), 2048);
    EXPECT_EQ((Sum(h, 64, h.size()) & 0xFF), 0u) << "header checksum";
    // Segments: with the segmented form CE, CC and GC first; then GT.
    const size_t size_bytes = segmented ? 4 : 2;
    size_t p = 72;
    std::vector<std::string> tags;
    size_t gt = 0, gt_size = 0;
    // Walks tag, size and data from byte 72. The condition keeps the tag and size reads inside the
    // header, and the walk stops at FF FF, after which just the reserved byte and the checksum
    // follow.
    while (p + 2 + size_bytes <= h.size()) {
      const std::string tag(h.begin() + static_cast<long>(p), h.begin() + static_cast<long>(p + 2));
      size_t size = 0;
      for (size_t i = 0; i < size_bytes; ++i) size = size << 8 | h[p + 2 + i];
      tags.push_back(tag);
      if (tag == "GT") {
        gt = p + 2 + size_bytes;
        gt_size = size;
      }
      p += 2 + size_bytes + size;
      if (tag == "\xFF\xFF") break;
    }
    EXPECT_EQ(tags, segmented ? (std::vector<std::string>{"CE", "CC", "GC", "GT", "\xFF\xFF"})
                              : (std::vector<std::string>{"GT", "\xFF\xFF"}));
    ASSERT_NE(gt, 0u);
    const std::vector<uint8_t> dir(h.begin() + static_cast<long>(gt), h.begin() + static_cast<long>(gt + gt_size));
    uint16_t count = 0, range = 0, selector = 0, shift = 0;
    bigend::U16(dir, 4, count);
    bigend::U16(dir, 6, range);
    bigend::U16(dir, 8, selector);
    bigend::U16(dir, 10, shift);
    // The search fields follow from the 5 tables as TrueType defines them: the largest power of
    // two not above 5 is 4, so the range is 4 * 16 = 64, the selector log2(4) = 2 and the shift 5
    // * 16 - 64 = 16.
    EXPECT_EQ(count, 5);
    EXPECT_EQ(range, 64);
    EXPECT_EQ(selector, 2);
    EXPECT_EQ(shift, 16);
    std::vector<std::string> names;
    for (uint16_t i = 0; i < count; ++i) {
      // The directory begins with 12 bytes, followed by 16 for each table: tag, checksum, offset
      // and length. The offsets count from the start of the GT data, which is why `dir` is cut out
      // of the header first.
      const size_t e = 12 + 16 * i;
      names.emplace_back(dir.begin() + static_cast<long>(e), dir.begin() + static_cast<long>(e + 4));
      uint32_t checksum = 0, offset = 0, length = 0;
      bigend::U32(dir, e + 4, checksum);
      bigend::U32(dir, e + 8, offset);
      bigend::U32(dir, e + 12, length);
      uint32_t sum = 0;
      for (uint32_t w = 0; w < length; w += 4) {
        uint32_t word = 0;
        // Bytes past the table's end count as 0. The 6 bytes of hmtx are the words 0x00640000 and
        // 0x00C80000, which sum to 0x012C0000.
        for (uint32_t k = 0; k < 4; ++k) word = word << 8 | (w + k < length ? dir[offset + w + k] : 0);
        sum += word;
      }
      EXPECT_EQ(checksum, sum) << names.back();
    }
    // The entries are in tag order, as a TrueType directory requires. gdir is added by the
    // back-end to the four tables the font supplies.
    EXPECT_EQ(names, (std::vector<std::string>{"gdir", "head", "hhea", "hmtx", "maxp"}));
    // The character: a format-15 descriptor of class 15, its checksum closing it.
    std::vector<size_t> chars = tokens.FindAll("(sW");
    ASSERT_EQ(chars.size(), segmented ? 2u : 1u) << "glyph 0 goes first with the segmented form";
    const std::vector<uint8_t>& c = tokens.tokens[chars.back()].data;
    // 8 bytes of descriptor, data size and glyph id come before the 14 bytes of the glyph, and a
    // reserved byte and the checksum after it. The checksum covers the bytes from the data size
    // on, hence the sum from byte 4.
    ASSERT_EQ(c.size(), 14u + 10u);
    EXPECT_EQ(c[0], 15);
    EXPECT_EQ(c[3], 15);
    EXPECT_EQ((c[6] << 8 | c[7]), 'A');
    EXPECT_EQ((Sum(c, 4, c.size()) & 0xFF), 0u);
    // The search starts at the header, so this is the code of the first character sent: glyph 0
    // goes under 65535 in the segmented form, otherwise it is 'A' itself.
    EXPECT_EQ(tokens.tokens[*tokens.Find("*cE", *at)].value, segmented ? "65535" : "65");
    job_.reset();
  }
}

TEST_F(Pcl5Text, AGlyphThatCannotBeReadIsLeftOutAndAnEmptyOneSent) {
  Start({1, 2});
  TableFont* font = Tables(Metrics("Tabled", 4));
  MinimalTables(*font);
  // 'B' now fails to read, while the space has no entry and so yields an empty block. Just the
  // first case may drop a character: the space still needs a download, or the printer would have
  // no glyph to print for it.
  font->unreadable.insert('B');
  ASSERT_EQ(Draw(font, {'A', 'B', ' '}, 4), 0);
  const Pcl5Tokens tokens = Out();
  std::vector<std::string> codes;
  for (size_t at : tokens.FindAll("*cE")) codes.push_back(tokens.tokens[at].value);
  EXPECT_EQ(codes, (std::vector<std::string>{"65", "32"}));
  const std::vector<size_t> chars = tokens.FindAll("(sW");
  ASSERT_EQ(chars.size(), 2u);
  EXPECT_EQ(tokens.tokens[chars[1]].data.size(), 10u) << "the space: a descriptor of size 4 and no data";
}

TEST_F(Pcl5Text, ASoftFontIsSelectedOnceAndDeletedAtTheDocumentEnd) {
  Start({1, 2});
  ASSERT_FALSE(DejaVu().bytes.empty()) << "DejaVu Sans (installed by scripts/setup.sh)";
  drvtest::GTestTTFont* font = TrueType(DejaVu(), Metrics("DejaVu Sans", 4));
  ASSERT_EQ(Draw(font, {'H', 'i'}, 4), 0);
  const Pcl5Tokens first = Out();
  const int32_t id = first.tokens[*first.Find("*cD")].Integer();
  // The font is selected under the id it was downloaded with; a different number here would print
  // with some other font.
  EXPECT_EQ(first.tokens[*first.Find("(X")].Integer(), id);
  EXPECT_EQ(first.Count("*cE"), 2u);
  ASSERT_EQ(Draw(font, {'H', 'i'}, 4, 600, 800), 0);
  const Pcl5Tokens second = Out();
  EXPECT_EQ(second.Count("(X"), 0u);
  EXPECT_EQ(second.Count("*cE"), 0u) << "the glyphs are at the printer";
  // The download outlives the drawing calls and is deleted when the document ends, under the same
  // id. The delete command has to follow the id directly, as it acts on the id given last.
  ASSERT_EQ(job_->End(), 0);
  const Pcl5Tokens end = Out();
  const auto deleted = end.Find("*cD");
  ASSERT_TRUE(deleted.has_value());
  EXPECT_EQ(end.tokens[*deleted].Integer(), id);
  EXPECT_EQ(end.tokens[*deleted + 1].Text(), "*cF 2");
}

// ---- text runs --------------------------------------------------------------------------------------------------------------

TEST_F(Pcl5Text, ACutCharacterGoesAsALabelAndOneOutsideIsLeftOut) {
  Start({1, 2}, {Resident("Courier New", "#1B(s0p#PITCHh#HEIGHTv0s0b4099T", {4})});
  GTestBitmapFont* font = Bitmap(Metrics("Courier New", 4));
  // The printable area ends at x = 4950: 'A' inside, 'B' across the edge, 'C' beyond it.
  ASSERT_EQ(Draw(font, {'A', 'B', 'C'}, 4, 4870, 600, 60), 0);
  const Pcl5Tokens tokens = Out();
  std::vector<std::string> text;
  for (const Pcl5Token& t : tokens.tokens) {
    if (t.kind == Pcl5Token::Kind::kText || t.name == "LB" || t.name == "PU") text.push_back(t.Text());
  }
  // The pen position is 4930 in page coordinates, not lessened by 150 like the cursor moves of PCL
  // text. 'C' leaves no trace, neither as text nor as a label.
  EXPECT_EQ(text, (std::vector<std::string>{"TEXT A", "GL PU4930,600", "GL LBB"}));
}

TEST_F(Pcl5Text, AFixedPitchRunIsOneMoveAndOnePiece) {
  Start({1, 2}, {Resident("Courier New", "#1B(s0p#PITCHh#HEIGHTv0s0b4099T", {4})});
  // One piece needs both the fixed-pitch font and the run flag given to Draw. The advance of 60
  // equals the font's width, so the printer's own step after each character lands where the points
  // are.
  GTestBitmapFont* font = Bitmap(Metrics("Courier New", 4, 100, true));
  ASSERT_EQ(Draw(font, {'A', 'B', 'C', 'D'}, 4, 600, 600, 60, 1), 0);
  const Pcl5Tokens tokens = Out();
  // One cursor command, "ESC *p450x600Y".
  EXPECT_EQ(tokens.Count("*pX"), 1u);
  EXPECT_EQ(tokens.Count("*pY"), 1u);
  size_t pieces = 0;
  for (const Pcl5Token& t : tokens.tokens) pieces += t.kind == Pcl5Token::Kind::kText ? 1 : 0;
  EXPECT_EQ(pieces, 1u);
  EXPECT_EQ(tokens.tokens.back().Text(), "TEXT ABCD");
}

// A run that carries no advances (every position the origin) is placed by the font: each character one
// advance width of its glyph, scaled to the em, after the one before; as TrueType soft-font text and as
// glyph text alike.
TEST_F(Pcl5Text, ARunWithoutAdvancesIsPlacedByTheFontsWidths) {
  const struct {
    const char* what;
    uint16_t last;  // codes past 255 without segmented headers: glyph text
  } cases[] = {{"soft font", 0xFF}, {"glyphs", 0xFFFD}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Without bit 0 there are no segmented headers, so the last code alone decides the path: 0xFF
    // gives a TrueType soft font and 0xFFFD glyph text. Both have to place the characters alike.
    Start({1, 2});
    drvtest::GTestTTFont* font = TrueType(DejaVu(), Metrics("DejaVu Sans", 16, 100, false, c.last));
    const std::vector<uint16_t> codes = {'W', 'i', 'A'};
    ASSERT_EQ(Draw(font, codes, 16, 600, 600, 0), 0);
    const Pcl5Tokens tokens = Out();
    std::vector<int32_t> xs;
    for (size_t at : tokens.FindAll("*pX")) xs.push_back(tokens.tokens[at].Integer());
    // The cursor before each character, from the printable area's left edge (150 dots).
    std::vector<int32_t> expected = {450};
    uint32_t units = 0;
    // The last character's advance is left out, since no cursor move follows it.
    for (size_t i = 0; i + 1 < codes.size(); ++i) {
      uint16_t advance = 0;
      int16_t bearing = 0;
      ASSERT_TRUE(font->GetHMetrics(font->MapCodeToGlyph(codes[i], 16), advance, bearing));
      units += advance;
      // The widths are summed in font units and the total is rounded, so rounding errors do not
      // add up along the run. With an em of 100 dots and 2048 units, a total of 1000 units gives
      // (100000 + 1024) / 2048 = 49 dots.
      expected.push_back(static_cast<int32_t>(450 + (units * 100 + 1024) / 2048));
    }
    EXPECT_EQ(xs, expected);
    job_.reset();
  }
}

TEST_F(Pcl5Text, AControlCodeGoesAsTransparentData) {
  const struct {
    bool fixed;
    int32_t run;
    std::vector<size_t> transparent;  // the sizes of the "&pX" blocks
  } cases[] = {
      {false, 0, {1}},  // per character: the bell alone
      {true, 1, {3}},   // a run: the whole run
  };
  for (const auto& c : cases) {
    Start({1, 2}, {Resident("Courier New", "#1B(s0p#PITCHh#HEIGHTv0s0b4099T", {4})});
    GTestBitmapFont* font = Bitmap(Metrics("Courier New", 4, 100, c.fixed));
    // Code 7 sent as plain text would act as the bell control. Transparent data carries a byte
    // count, so the printer takes it as a character; placed singly it goes alone, in a run the
    // three characters stay together in one block.
    ASSERT_EQ(Draw(font, {'A', 7, 'B'}, 4, 600, 600, 60, c.run), 0);
    const Pcl5Tokens tokens = Out();
    std::vector<size_t> sizes;
    for (size_t at : tokens.FindAll("&pX")) sizes.push_back(tokens.tokens[at].data.size());
    EXPECT_EQ(sizes, c.transparent) << c.fixed;
    for (size_t at : tokens.FindAll("&pX")) {
      const std::vector<uint8_t>& data = tokens.tokens[at].data;
      EXPECT_NE(std::find(data.begin(), data.end(), 7), data.end());
    }
    job_.reset();
  }
}

TEST_F(Pcl5Text, GlyphTextOverTwoBlocksDefinesTwoBlockFonts) {
  Start({1, 2});
  GFontRequest bold;
  bold.requestedWeight = 700;  // bolder than the font: printed as glyphs without segmented headers
  GTestBitmapFont* font = Bitmap(Metrics("Glyphs", 16, 100, false, 0xFFFF), bold);
  GTestBitmapFont::Glyph glyph;
  // 32 bits are 4 bytes a row, so 2 rows need 8 bytes; only the first 8 dots of each row belong to
  // the glyph.
  glyph.metrics.strideBits = 32;
  glyph.metrics.width = 8;
  glyph.metrics.height = 2;
  glyph.bytes = {0xFF, 0, 0, 0, 0x81, 0, 0, 0};
  font->bitmaps['A'] = glyph;
  font->bitmaps[0x4E00] = glyph;
  // 'A' lies in block 0. 0x4E00 is renumbered to 256, the first code of block 1, and the second
  // 'A' goes back to block 0. That makes two fonts and two characters to download but three
  // selections.
  ASSERT_EQ(Draw(font, {'A', 0x4E00, 'A'}, 16), 0);
  const Pcl5Tokens tokens = Out();
  std::vector<size_t> headers = tokens.FindAll(")sW");
  ASSERT_EQ(headers.size(), 2u);
  for (size_t at : headers) {
    const std::vector<uint8_t>& h = tokens.tokens[at].data;
    ASSERT_EQ(h.size(), 68u);
    // 9 * 32 + 21 = 309, the value of 9U.
    EXPECT_EQ((h[14] << 8 | h[15]), 309) << "symbol set 9U";
  }
  EXPECT_EQ(tokens.Count("*cE"), 2u) << "each glyph once";
  EXPECT_EQ(tokens.tokens[*tokens.Find("*cE", headers[1])].Integer(), 0) << "code 256 is code 0 of the second block";
  EXPECT_EQ(tokens.Count("(X"), 3u) << "block font, second block font, the first again";
}

}  // namespace

namespace {

// What glyph text put in the printer and printed: the size of each character downloaded, by font id and
// code, and each printed byte with the font selected for it.
struct GlyphJob {
  struct Size {
    uint32_t width = 0;
    uint32_t height = 0;
  };
  // The key is the font id and the code within that font, the same pair a printed byte has in
  // `printed`. Looking up one by the other gives the glyph the printer would draw.
  std::map<std::pair<int32_t, int32_t>, Size> downloaded;
  std::vector<std::pair<int32_t, uint8_t>> printed;
  std::vector<int32_t> headers;  // the font ids given a header, in order
};

void ReadGlyphJob(const Pcl5Tokens& tokens, GlyphJob& job) {
  // The id being defined and the id selected for printing are followed separately, since naming a
  // font for download does not select it. Both start anew at each call while `job` keeps growing,
  // so the tokens passed in need a selection ahead of their text, or its bytes are filed under -1.
  int32_t id = -1;
  int32_t code = -1;
  int32_t selected = -1;
  for (const Pcl5Token& t : tokens.tokens) {
    if (t.name == "*cD") id = t.Integer();
    if (t.name == "*cE") code = t.Integer();
    if (t.name == "(X") selected = t.Integer();
    if (t.name == ")sW") job.headers.push_back(id);
    // Format 4 with a full 16-byte descriptor is a bitmap character; width and height are
    // big-endian at bytes 10 and 12. TrueType characters, which are format 15, are passed over.
    if (t.name == "(sW" && t.data.size() >= 16 && t.data[0] == 4) {
      job.downloaded[{id, code}] = {static_cast<uint32_t>(t.data[10] << 8 | t.data[11]),
                                    static_cast<uint32_t>(t.data[12] << 8 | t.data[13])};
    }
    if (t.kind == Pcl5Token::Kind::kText) {
      // The cast to an unsigned byte keeps codes above 127 from turning negative where char is
      // signed, so they still match the downloaded code.
      for (char c : t.value) job.printed.emplace_back(selected, static_cast<uint8_t>(c));
    }
    if (t.name == "&pX") {  // a control code as transparent data
      for (uint8_t b : t.data) job.printed.emplace_back(selected, b);
    }
  }
}

// A glyph of `width` dots by 2 rows.
GTestBitmapFont::Glyph BarGlyph(int16_t width) {
  GTestBitmapFont::Glyph glyph;
  // The stride is fixed at 32 bits, so the 8 bytes fit the two rows whatever the width; a width
  // above 32 would not fit them.
  glyph.metrics.strideBits = 32;
  glyph.metrics.width = width;
  glyph.metrics.height = 2;
  glyph.bytes = {0xFF, 0xFF, 0, 0, 0x81, 0x81, 0, 0};
  return glyph;
}

GFontRequest Bolder() {
  GFontRequest bold;
  bold.requestedWeight = 700;  // bolder than the font: printed as glyphs without segmented headers
  return bold;
}

// A face realized again on every page (a new font object with the same face, size and codes) prints with
// the block fonts and characters of the first page: nothing is sent again, the same ids are selected, and
// the printer's font list keeps one entry and one charge for it however many pages there are.
TEST_F(Pcl5Text, AFaceRealizedAgainOnEveryPagePrintsWithTheGlyphFontsOfItsFirstPage) {
  Start({1, 2});
  auto realize = [&] {
    // Each call makes a new font object, while the earlier ones stay alive in `fonts_`. Reuse can
    // therefore come from comparing what the fonts are, not from meeting the same object again.
    GTestBitmapFont* font = Bitmap(Metrics("Glyphs", 16, 100, false, 0xFFFF), Bolder());
    font->bitmaps['A'] = BarGlyph(8);
    font->bitmaps[0x4E00] = BarGlyph(16);
    return font;
  };
  const std::vector<uint16_t> codes = {'A', 0x4E00, 'A'};
  ASSERT_EQ(Draw(realize(), codes, 16), 0);
  GlyphJob first;
  ReadGlyphJob(Out(), first);
  ASSERT_EQ(first.headers.size(), 2u);
  ASSERT_EQ(first.printed.size(), 3u);
  auto* list = dynamic_cast<GPclDownloadedFontList*>(Device().GetDownloadedFonts());
  ASSERT_NE(list, nullptr);
  const size_t entries = list->GetCount();
  const uint32_t bytes = list->TotalBytes();
  for (int page = 2; page <= 50; ++page) {
    SCOPED_TRACE(testing::Message() << "page " << page);
    ASSERT_EQ(job_->EndPage(), 0);
    ASSERT_EQ(job_->Page(), 0);
    // Drops the commands of the page change, so what is read next comes from the drawing alone.
    job_->Clear();
    ASSERT_EQ(Draw(realize(), codes, 16), 0);
    GlyphJob again;
    ReadGlyphJob(Out(), again);
    EXPECT_TRUE(again.headers.empty());
    EXPECT_TRUE(again.downloaded.empty());
    // The comparison includes the font ids. As ReadGlyphJob starts without a selection, equality
    // also means that each page selects its block fonts again and does not count on the page
    // before.
    EXPECT_EQ(again.printed, first.printed);
    EXPECT_EQ(list->GetCount(), entries);
    EXPECT_EQ(list->TotalBytes(), bytes);
  }
}

// A glyph font's codes are the glyphs of one face file at one page scale: a second realization with the
// same face name, size and style shares the download only when its codes draw the same glyphs. Each
// printed character is checked against the glyph downloaded for its font and code.
TEST_F(Pcl5Text, AGlyphFontServesOnlyRealizationsWhoseCodesDrawTheSameGlyphs) {
  // These are the first 16 bytes of a TrueType head table: version, revision, checksum adjustment
  // and magic number. The adjustment at bytes 8 to 11 depends on the whole file's content, so it
  // tells apart two files that carry the same face name.
  const std::vector<uint8_t> file_a = {0, 1, 0, 0, 0, 1, 0, 0, 0x12, 0x34, 0x56, 0x78, 0x5F, 0x0F, 0x3C, 0xF5};
  std::vector<uint8_t> file_b = file_a;
  file_b[8] = 0x99;  // another checksum adjustment: another file
  const struct {
    const char* what;
    std::vector<uint8_t> second_file;
    int16_t second_width;  // of 'A' in the second face
    float second_scale;    // the page scale of the second run
    int32_t second_set;    // what the second run's codes are
    bool shared;
  } cases[] = {
      {"the same file", file_a, 8, 1.0f, 16, true},
      {"another file under the same name", file_b, 12, 1.0f, 16, false},
      {"another page scale", file_a, 8, 2.0f, 16, false},
      {"codes of another kind", file_a, 8, 1.0f, symset::kGlyphIndex, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Start({1, 2});
    auto realize = [&](const std::vector<uint8_t>& file, int16_t width) {
      TableFont* font = Tables(Metrics("Glyphs", 16, 100, false, 0xFFFF), Bolder());
      font->head = file;
      font->bitmaps['A'] = BarGlyph(width);
      font->bitmaps[0x4E00] = BarGlyph(16);
      return font;
    };
    ASSERT_EQ(Draw(realize(file_a, 8), {'A', 0x4E00}, 16), 0);
    GlyphJob job;
    ReadGlyphJob(Out(), job);
    const size_t first_headers = job.headers.size();
    const size_t first_printed = job.printed.size();
    ASSERT_EQ(first_printed, 2u);
    if (c.second_scale != 1.0f) {
      GTransformAttribute scaled(0, GShortPoint{0, 0}, c.second_scale, c.second_scale);
      // The scale changes between the two runs, so the first download was made for a scale of 1
      // and the second run finds the device at 2.
      ASSERT_EQ(Device().VisitTransform(&scaled), 0);
    }
    ASSERT_EQ(Draw(realize(c.second_file, c.second_width), {'A', 0x4E00}, c.second_set), 0);
    // Reads into the same `job`, so the characters of the first run remain known. In the shared
    // case the second run downloads nothing, and its printed bytes can be resolved only through
    // those.
    ReadGlyphJob(Out(), job);
    ASSERT_EQ(job.printed.size(), 4u);
    // The glyph each character was printed with: its width tells the faces apart, its rows the scales.
    const auto rows = static_cast<uint32_t>(2 * c.second_scale);
    const GlyphJob::Size expected[] = {{8, 2}, {16, 2}, {static_cast<uint32_t>(c.second_width), rows}, {16, rows}};
    for (size_t i = 0; i < job.printed.size(); ++i) {
      const auto at = job.downloaded.find({job.printed[i].first, job.printed[i].second});
      ASSERT_NE(at, job.downloaded.end()) << "character " << i;
      EXPECT_EQ(at->second.height, expected[i].height) << "character " << i;
      if (c.second_scale == 1.0f) {
        EXPECT_EQ(at->second.width, expected[i].width) << "character " << i;
      }
    }
    if (c.shared) {
      EXPECT_EQ(job.headers.size(), first_headers);
      EXPECT_EQ(job.printed[2].first, job.printed[0].first);
    } else {
      EXPECT_GT(job.headers.size(), first_headers);
      // For codes of another kind the glyphs of both runs have equal sizes, so the checks above
      // would pass with a shared font too. There the new header and the different id are what show
      // the separation.
      EXPECT_NE(job.printed[2].first, job.printed[0].first);
    }
    job_.reset();
  }
}

TEST_F(Pcl5Text, RotatedTextGoesAsLabelsInTheResidentFontsDefinition) {
  Start({1, 2}, {Resident("Courier New", "#1B(s0p#PITCHh#HEIGHTv0s0b4099T", {4})});
  GFontRequest turned;
  turned.escapementAngle = GAngle(90.0f);
  GTestBitmapFont* font = Bitmap(Metrics("Courier New", 4), turned);
  ASSERT_EQ(Draw(font, {'A', 'B'}, 4), 0);
  const Pcl5Tokens tokens = Out();
  std::vector<std::string> gl2;
  for (const Pcl5Token& t : tokens.tokens) {
    // Keeps the font definition, the direction and the labels in their order, and leaves out pen
    // moves and other commands.
    if (t.kind == Pcl5Token::Kind::kGl2 && (t.name == "SD" || t.name == "DI" || t.name == "LB")) gl2.push_back(t.Text());
  }
  // SD repeats the PCL selection as pairs of kind and value: symbol set 629 (19U), fixed spacing,
  // pitch 10, 12 points, upright, medium weight and typeface 4099. DI gives run and rise, so
  // 0,8192 points straight up, which is 90 degrees.
  EXPECT_EQ(gl2, (std::vector<std::string>{"GL SD1,629,2,0,3,10.00,4,12.00,5,0,6,0,7,4099", "GL DI0,8192", "GL LBA",
                                           "GL LBB"}));
  // The device remembers the angle, so the upright text that follows has to undo the direction
  // before anything else is drawn as a label.
  EXPECT_EQ(Device().GetTextAngle(), 90.0f);
  // Back to upright text: the PCL selection, and the direction reset in QX-GL/2.
  GTestBitmapFont* upright = Bitmap(Metrics("Courier New", 4));
  ASSERT_EQ(Draw(upright, {'C'}, 4), 0);
  const Pcl5Tokens after = Out();
  ASSERT_TRUE(after.Find("DI").has_value());
  EXPECT_EQ(after.tokens.back().Text(), "TEXT C");
}

TEST_F(Pcl5Text, FontQuestionsAnswerByKindAndResidentMatch) {
  Start({1, 2}, {Resident("Courier New", "#1B(s0p#PITCHh#HEIGHTv0s0b4099T", {4}),
                 Resident("Dimm Face", "#1B(s1p#HEIGHTv4148T", {4, 16}, 4)});
  GFontRequest bolder;
  bolder.requestedWeight = 700;
  // The answers are sums. A resident match is 8, to which a font of type 4 to 7 adds 64, giving
  // 72; 128 stands for printing as glyphs. The download answers differ by 16 between bitmap and
  // TrueType fonts.
  const struct {
    const char* face;
    int16_t kind;
    GFontRequest request;
    uint16_t last;
    uint8_t answer;
  } cases[] = {
      {"Other", GFontImp::kBitmapKind, {}, 0xFF, 32},       // 4 + 28
      {"Other", GFontImp::kTrueTypeKind, {}, 0xFF, 48},     // 4 + 16 + 28
      {"Courier New", GFontImp::kBitmapKind, {}, 0xFF, 8},  // a resident match
      {"Dimm Face", GFontImp::kBitmapKind, {}, 0xFF, 72},   // a match of a type 4 to 7 font
      {"Other", GFontImp::kBitmapKind, bolder, 0xFF, 128},  // simulated bold without segmented headers
      {"Other", GFontImp::kBitmapKind, {}, 0x4FF, 128},     // codes above 255 without segmented headers
  };
  for (const auto& c : cases) {
    auto* imp = new GTestFontImp(c.kind, &bitmap_native_, Metrics(c.face, 4, 100, false, c.last), c.request);
    // The font lives for one pass and is not kept in `fonts_`, as the device is only asked about
    // it and nothing is drawn.
    GTestBitmapFont font(imp, nullptr);
    EXPECT_EQ(Device().QueryFontDownload(&font), c.answer) << c.face << " " << c.kind;
  }
  const GDeviceFontDescription* found = nullptr;
  const GFontMetrics courier = Metrics("Courier New", 4);
  // Asked with metrics alone, the device gives the same 8 as for a font object and hands back the
  // matching description through `found`.
  EXPECT_EQ(Device().QueryFontFormat(&courier, 1, 0, nullptr, 0, 400, &found), 8);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->GetTypefaceName(), "Courier New");
  const GFontMetrics other = Metrics("Other", 4);
  // Without a resident match the answer is the 48 of a TrueType download. Asking for italic, with
  // 1 in the fifth argument, changes it to glyph printing.
  EXPECT_EQ(Device().QueryFontFormat(&other, 1, 0, nullptr, 0, 400, &found), 48);
  EXPECT_EQ(Device().QueryFontFormat(&other, 1, 0, nullptr, 1, 400, &found), 128) << "italic from an upright font";
}

}  // namespace
