// Text of the PCL XL back-end: the printer-side font a text is printed with (resident, TrueType or
// bitmap download), the font selection and character attributes sent only when they change, the
// selection templates, and the font questions of the graphics library. Streams are read back with the
// test tokenizer.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/assoc.h"
#include "core/valattr.h"
#include "fonts/textgfx.h"
#include "graphics/brush.h"
#include "graphics/bundle.h"
#include "graphics/color.h"
#include "graphics/graphic.h"
#include "graphics/paint.h"
#include "graphics/rop.h"
#include "graphics/shape.h"
#include "fonts/textstr.h"
#include "ostreltest.h"
#include "pclxl/dlfont.h"
#include "pclxl/ostrel.h"
#include "printer/devfont.h"
#include "printer/fontlist.h"
#include "runtime/osfactnt.h"
#include "support/fontsupport.h"
#include "support/pclxl_tokenizer.h"
#include "support/platform_fixture.h"

namespace {

using drvtest::GFontImage;
using drvtest::GTestBitmapFont;
using drvtest::GTestFontImp;
using drvtest::GTestTTFont;

// The tokenizer's operators and attribute ids are compared as plain byte codes, so these two
// helpers turn the enumerators into that form for c.op and Find.
constexpr uint8_t OpOstreltext(XLOp op) { return XLCode(op); }
constexpr uint8_t AtOstreltext(XLAttr id) { return XLCode(id); }

// A file that cannot be opened yields an empty vector rather than an error; SetUp checks the bytes
// of both fonts, so a missing font stops the test there with a message naming the package to
// install.
std::vector<uint8_t> ReadFileOstreltext(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}
// The function-local static reads the file at the first call and keeps one image for the whole
// run. Fonts hold a pointer to this image, so it has to outlive every test that builds one.
const GFontImage& DejaVuOstreltext() {
  static const GFontImage image{ReadFileOstreltext(std::string(DRV_DEJAVU_DIR) + "/DejaVuSans.ttf")};
  return image;
}
// Kept apart from DejaVu because the split test needs 1500 distinct ideographs from one font. It
// is read once and shared, in the same way.
const GFontImage& DroidOstreltext() {
  static const GFontImage image{ReadFileOstreltext(std::string(DRV_DROID_DIR) + "/DroidSansFallbackFull.ttf")};
  return image;
}

// At 600 dots per inch one dot of em height is 7200 / 600 = 12 hundredths of a point, so the
// default of 83 stands for 9.96 points. The weight of 400 and the upright default are what the
// bold and italic cases are measured against.
GFontMetrics Metrics(const std::string& face, int32_t symbol_set, int16_t em_height = 83, uint16_t first = 0x20,
                     uint16_t last = 0xFF) {
  GFontMetrics m;
  m.verticalResolution = 600;
  m.horizontalResolution = 600;
  m.emHeight = em_height;
  m.weight = 400;
  m.symbolSet = symbol_set;
  m.xScale = 1.0f;
  m.yScale = 1.0f;
  m.firstChar = first;
  m.lastChar = last;
  m.typefaceName = face;
  return m;
}

// A resident description: scalable, weight 400, upright, of font type 1 unless given.
GDeviceFontDescription Resident(const std::string& face, const std::string& selection, int32_t own,
                                std::vector<int32_t> sets, int32_t type = 1) {
  // The selection string decides how the font is named in the stream: the tests expect a plain
  // name in FontName, but a string starting with an escape in PCLSelectFont.
  return GDeviceFontDescription(face, selection, own, sets, 400, 0, 0, 0, 1, 0, 7, type);
}

// The check is an EXPECT because a fatal gtest assertion cannot be used in a function that returns
// a value. A malformed stream is therefore reported while the commands that were parsed still go
// to the caller's comparison.
std::vector<std::string> LinesOstreltext(const std::vector<uint8_t>& bytes) {
  const drvtest::XLTokens tokens = drvtest::XLTokenize(bytes);
  EXPECT_TRUE(tokens.ok) << tokens.error;
  std::vector<std::string> lines;
  for (const drvtest::XLCommand& c : tokens.commands) lines.push_back(c.Text());
  return lines;
}

// Holds the job and every font a test creates. A test calls Start before it draws, and may call it
// again to get a fresh printer state; the fonts of earlier rounds stay alive until TearDown.
class TextTest : public drvtest::PlatformFixture {
 protected:
  // The base fixture comes first, then the test font classes, then the factory and the font pool
  // that the fonts need. A failed assertion on the font files marks the test as failed before its
  // body runs.
  void SetUp() override {
    drvtest::PlatformFixture::SetUp();
    drvtest::RegisterFontTestClasses();
    os_ = new GOSFactoryNT();
    pool_ = new drvtest::GImageFontPool();
    ASSERT_FALSE(DejaVuOstreltext().bytes.empty()) << "DejaVu Sans (installed by scripts/setup.sh)";
    ASSERT_FALSE(DroidOstreltext().bytes.empty()) << "Droid Sans Fallback (installed by scripts/setup.sh)";
  }
  // Undoes SetUp from the users inwards: the fonts go before the pool whose font files they were
  // built with, and the job before the factory. There is no delete for pool_ here;
  // DeleteTTFontPool takes that place.
  void TearDown() override {
    fonts_.clear();
    job_.reset();
    DeleteTTFontPool();
    delete os_;
    drvtest::UnregisterFontTestClasses();
    drvtest::PlatformFixture::TearDown();
  }

  // Starts the job and a page, with the resident fonts given as one list.
  void Start(const std::vector<GDeviceFontDescription>& residents = {}) {
    // The configuration tree is built with plain new and handed on to the job, so nothing here
    // deletes it. With no residents the composite still gets one empty list, which keeps a list at
    // index 0.
    auto* config = new GConfiguration(198);
    auto* lists = new GDeviceFontListComposite();
    auto* list = new GDeviceFontList(1);
    for (const GDeviceFontDescription& d : residents) list->AddDescription(d);
    lists->AddFontList(list);
    config->AddChild(lists);
    // On a repeated Start the new job is constructed first, and the assignment then destroys the
    // old one together with its record of selected and downloaded fonts.
    job_ = std::make_unique<xltest::Job>(config);
    ASSERT_EQ(job_->Start(), 0);
    // 64 << 20 is 67108864, ample for the downloads made here, so memory does not influence which
    // font is chosen. Tests that measure use compare GetUsed before and after instead of relying
    // on an absolute figure.
    job_->device->GetMemoryBudget().Reset(64u << 20);
    ASSERT_EQ(job_->Page(), 0);
    // Drops the session and page opening commands, so that tests see just what their own calls
    // write. A failed ASSERT above leaves Start alone; the calling test body would go on.
    job_->Clear();
  }
  GOstrel& Device() { return *job_->device; }

  // A font kept by the test; each text gets its own handle on the same implementation.
  GTestTTFont* TrueType(const GFontImage& image, const GFontMetrics& metrics, const GFontRequest& request = {}) {
    // The const_cast is needed because the implementation and the pool take a non-const image.
    // Both get the same address, so the metrics side and the font file side refer to one set of
    // bytes.
    auto* imp = new GTestFontImp(GFontImp::kTrueTypeKind, const_cast<GFontImage*>(&image), metrics, request,
                                 pool_->GetFontFile(const_cast<GFontImage*>(&image)));
    // The caller gets a borrowed pointer that stays valid until TearDown clears the vector; growth
    // of the vector moves the unique_ptrs, not the fonts.
    fonts_.push_back(std::make_unique<GTestTTFont>(imp, nullptr));
    return static_cast<GTestTTFont*>(fonts_.back().get());
  }
  // Glyph pictures come from the font's bitmaps map, which a test fills before drawing. Resident
  // font tests leave it empty, since their text goes out without a download, and the query tests
  // vary just the kind.
  GTestBitmapFont* Bitmap(const GFontMetrics& metrics, int16_t kind = GFontImp::kBitmapKind,
                          const GFontRequest& request = {}) {
    auto* imp = new GTestFontImp(kind, &bitmap_native_, metrics, request);
    fonts_.push_back(std::make_unique<GTestBitmapFont>(imp, nullptr));
    return static_cast<GTestBitmapFont*>(fonts_.back().get());
  }

  // Draws the codes at (x, y) in a new handle on the font; `advances` gives x advances.
  int16_t Draw(GFont* font, const std::vector<uint16_t>& codes, int32_t symbol_set, int16_t x = 100,
               int16_t y = 200, const std::vector<int16_t>& advances = {}) {
    // The graphic takes over both the copied handle and the new code array, so neither is deleted
    // here and the caller's font can be drawn again.
    auto* copy = static_cast<GFont*>(font->Copy());
    auto* owned = new uint16_t[codes.size()];
    std::copy(codes.begin(), codes.end(), owned);
    std::vector<GShortPoint> points;
    // Each point is the start plus the advances before it: x = 300 with advances 30, 40, 0 gives
    // points at 300, 330 and 370. The last advance moves nothing, as no code follows it.
    int16_t at = x;
    for (size_t i = 0; i < codes.size(); ++i) {
      points.push_back({at, y});
      if (i < advances.size()) at = static_cast<int16_t>(at + advances[i]);
    }
    // Without advances one point stands for the whole run and the printer spaces the codes itself.
    // For an empty code list the resize creates a point, so the list below never has a count of 0.
    if (advances.empty()) points.resize(1);
    // The list points into the local vector. It is declared before the graphic, so it is still
    // there when the graphic is drawn and when it is destroyed.
    GPointList list{0, points.data(), points.data(), static_cast<uint32_t>(points.size())};
    GCountedPtr graphic(new GTextStringGraphic(copy, owned, 1, symbol_set, list, 0,
                                               static_cast<uint16_t>(codes.size()), nullptr));
    return Device().DrawTextString(graphic.As<GTextStringGraphic>());
  }
  std::vector<std::string> Out() {
    // Reading also clears the channel, so two calls in a row return separate stretches of output.
    // Tests call it with the result ignored to skip commands they do not examine.
    std::vector<std::string> lines = LinesOstreltext(job_->Out());
    job_->Clear();
    return lines;
  }
  // The lines that select fonts, set character attributes or write text.
  static std::vector<std::string> TextLines(const std::vector<std::string>& lines) {
    // The prefix SetChar covers the bold, shear, scale, angle and writing mode commands together.
    // Path, transparency and download commands are left out, so a test of the selection does not
    // depend on them.
    std::vector<std::string> out;
    for (const std::string& l : lines) {
      if (l.starts_with("SetFont") || l.starts_with("SetChar") || l.starts_with("Text") ||
          l.starts_with("SetCursor") || l.starts_with("RemoveFont")) {
        out.push_back(l);
      }
    }
    return out;
  }

  // Null until Start has run; Device dereferences it without a check.
  std::unique_ptr<xltest::Job> job_;
  GOSFactoryNT* os_ = nullptr;
  drvtest::GImageFontPool* pool_ = nullptr;
  // An image without bytes that all bitmap test fonts share as their native font.
  GFontImage bitmap_native_;
  std::vector<std::unique_ptr<GFont>> fonts_;
};

// ---- resident fonts -------------------------------------------------------------------------------------------

TEST_F(TextTest, AResidentFontOfOneSymbolSetTakesItsOwnSetAsIsAndOthersConverted) {
  // The resident has one set, 4, which is sent as SymbolSet 629. The first text is already in that
  // set and keeps its codes; the second is in set 5 and has to be translated.
  Start({Resident("Courier", "Courier", 4, {4})});
  GTestBitmapFont* font = Bitmap(Metrics("Courier", 4));
  ASSERT_EQ(Draw(font, {'A', 0xC0}, 4), 0);
  EXPECT_EQ(Out(), (std::vector<std::string>{
                       "NewPath",
                       "SetFont FontName=ubyte_array(\"Courier\") CharSize=real32(83) SymbolSet=uint16(629)",
                       "SetCursor Point=sint16_xy(100,200)",
                       "Text TextData=uint16_array(65,192)",
                   }));

  // Code 5 is converted to the font's own set; the font is already selected.
  const GTextString source(GCodeBuffer<uint16_t>::Copy(std::vector<uint16_t>{'A', 0xC0}), 5);
  // The expected codes come from the same remapper that the device uses, so the test checks that a
  // conversion takes place and where it leads without repeating the remapper's tables.
  const std::unique_ptr<GTextString> converted = GTextString::ConvertFrom(source, 4, Device().GetCodeRemapper());
  // Guards the meaning of the test: if both sets agreed at 0xC0, a device that skipped the
  // conversion would pass unnoticed.
  ASSERT_NE(converted->GetCodeAt(1), 0xC0) << "the sets differ at this code";
  ASSERT_EQ(Draw(font, {'A', 0xC0}, 5), 0);
  // The converted string may hold bytes or 16-bit codes, and the type of the array in the stream
  // follows that size.
  const std::string codes = converted->GetCharSize() == 1 ? "ubyte_array(" : "uint16_array(";
  EXPECT_EQ(TextLines(Out()), (std::vector<std::string>{
                                  "SetCursor Point=sint16_xy(100,200)",
                                  "Text TextData=" + codes + std::to_string(converted->GetCodeAt(0)) + "," +
                                      std::to_string(converted->GetCodeAt(1)) + ")",
                              }));
}

TEST_F(TextTest, ASelectionTemplateIsFilledWithTheHeightAndPitchInPoints) {
  // The height is 12 hundredths of a point per dot, rounded to the nearest 25, and pitch and width
  // are both 120 divided by the height in points. Em height 50 gives 6.00 points and 120 / 6 =
  // 20.00; em height 7 gives 0.75 and 160.00. A height of 0 is replaced by 0.25 for the division,
  // which gives 480.00.
  struct Case {
    int16_t em_height;
    std::string filled;
  } cases[] = {
      {83, "\x1B(s1p10.00v12.00h12.00w"},   // 996 hundredths round to 1000
      {50, "\x1B(s1p6.00v20.00h20.00w"},    // 600
      {1, "\x1B(s1p0.00v480.00h480.00w"},   // 12 hundredths round to 0: the pitch of 25
      {0, "\x1B(s1p0.00v480.00h480.00w"},
      {7, "\x1B(s1p0.75v160.00h160.00w"},   // 84 hundredths round to 75
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.em_height);
    // A new job for each height, so that no earlier selection can influence whether SetFont is
    // sent.
    Start({Resident("Univers", "\x1B(s1p#HEIGHTv#PITCHh#WIDTHw", 4, {4})});
    ASSERT_EQ(Draw(Bitmap(Metrics("Univers", 4, c.em_height)), {'A'}, 4), 0);
    const drvtest::XLTokens tokens = drvtest::XLTokenize(job_->Out());
    ASSERT_TRUE(tokens.ok) << tokens.error;
    std::vector<std::string> selections;
    for (const drvtest::XLCommand& command : tokens.commands) {
      if (command.op != OpOstreltext(XLOp::SetFont)) continue;
      // A selection by escape sequence must not carry a font name as well; the filled template is
      // the whole selection.
      EXPECT_EQ(command.Find(AtOstreltext(XLAttr::FontName)), nullptr);
      std::string text;
      // The tokenizer returns array elements as doubles, one for each byte, so they are put back
      // together into the string the printer receives.
      for (double v : command.Find(AtOstreltext(XLAttr::PCLSelectFont))->value.values) text.push_back(static_cast<char>(v));
      selections.push_back(text);
    }
    EXPECT_EQ(selections, std::vector<std::string>{c.filled});
  }
}

TEST_F(TextTest, AResidentFontIsChargedByItsCodePagesAndSelectedWithSimulatedBoldAndItalic) {
  // Font type 4 makes this a wide font for the memory charge, unlike the type 1 residents of the
  // other tests.
  Start({Resident("Times", "Times", 16, {16}, 4)});
  GFontRequest request;
  request.requestedWeight = 700;
  request.requestedItalic = true;
  // The range 0x20 to 0x4FF touches the code pages 0 to 4, five in all, although the text uses one
  // code. The charge thus follows the font's range and not the text.
  GTestBitmapFont* font = Bitmap(Metrics("Times", 16, 83, 0x20, 0x4FF), GFontImp::kBitmapKind, request);
  // Starting the job may already have used memory, so the charge is taken as a difference: 7 x
  // 1024 = 7168.
  const uint32_t before = Device().GetMemoryBudget().GetUsed();
  ASSERT_EQ(Draw(font, {0x3A9}, 16), 0);
  // Budget, wide flag and five code pages.
  EXPECT_EQ(Device().GetMemoryBudget().GetUsed() - before, (1u + 1u + 5u) * 1024u);
  // Weight 700 is asked of a font of 400, and italic of an upright one, so both are simulated. The
  // attributes come before SetFont, and code 0x3A9 goes out unchanged as 937.
  EXPECT_EQ(TextLines(Out()), (std::vector<std::string>{
                                  "SetCharBoldValue CharBoldValue=real32(0.015)",
                                  "SetCharShear CharShear=real32_xy(0.31623,0)",
                                  "SetCharScale CharScale=real32_xy(1,1)",
                                  "SetCharAngle CharAngle=real32(0)",
                                  "SetFont FontName=ubyte_array(\"Times\") CharSize=real32(83) SymbolSet=uint16(590)",
                                  "SetCursor Point=sint16_xy(100,200)",
                                  "Text TextData=uint16_array(937)",
                              }));
}

// ---- downloads ---------------------------------------------------------------------------------------------------

TEST_F(TextTest, ASecondTextInTheSameTrueTypeFontSelectsNothingAgain) {
  // With no residents the text has to be downloaded. The download name is the prefix 0TT followed
  // by the typeface name.
  Start();
  GTestTTFont* font = TrueType(DejaVuOstreltext(), Metrics("DejaVu Sans", 16, 50, 0x20, 0xFFFF));
  ASSERT_EQ(Draw(font, {'H', 'i'}, 16), 0);
  const std::vector<std::string> first = TextLines(Out());
  EXPECT_EQ(first, (std::vector<std::string>{
                       "SetFont FontName=ubyte_array(\"0TTDejaVu Sans\") CharSize=real32(50) SymbolSet=uint16(2)",
                       "SetCursor Point=sint16_xy(100,200)",
                       "Text TextData=uint16_array(72,105)",
                   }));
  // A new position, another order of codes and explicit advances: none of these touches the font,
  // so no SetFont may appear. The advances go along as XSpacingData, one for each code.
  ASSERT_EQ(Draw(font, {'i', 'H', '!'}, 16, 300, 400, {30, 40, 0}), 0);
  const std::vector<std::string> second = Out();
  EXPECT_EQ(TextLines(second), (std::vector<std::string>{
                                   "SetCursor Point=sint16_xy(300,400)",
                                   "Text TextData=uint16_array(105,72,33) XSpacingData=ubyte_array(30,40,0)",
                               }));
  // Only the new code's glyph goes.
  int characters = 0;
  // The glyphs of H and i are in the printer since the first text, so the exclamation mark is the
  // one ReadChar left to send.
  for (const std::string& l : second) characters += l.starts_with("ReadChar") ? 1 : 0;
  EXPECT_EQ(characters, 1);
}

TEST_F(TextTest, ATrueTypeDownloadSimulatesBoldAndItalicAboveTheFontsOwnAndWritesVerticalText) {
  // The metrics have weight 400 in each row, so bold is simulated just for the request of 700.
  // Italic is simulated when it is requested and the font is not italic itself, which rows three
  // and four tell apart. The first row is the control with no attributes at all.
  struct Case {
    int16_t requested_weight;
    bool requested_italic, italic, vertical;
    std::vector<std::string> attributes;
  } cases[] = {
      {400, false, false, false, {}},
      {700, false, false, false,
       {"SetCharBoldValue CharBoldValue=real32(0.015)"}},
      {400, true, false, false,
       {"SetCharShear CharShear=real32_xy(0.31623,0)", "SetCharScale CharScale=real32_xy(1,1)",
        "SetCharAngle CharAngle=real32(0)"}},
      {400, true, true, false, {}},  // italic of its own
      {400, false, false, true, {"SetCharAttributes WritingMode=ubyte(1)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.requested_weight << " " << c.requested_italic << " " << c.italic << " "
                                    << c.vertical);
    // Character attributes are sent on change only, so a job carried over from the row before
    // would hide some of them or add commands that reset them.
    Start();
    GFontMetrics m = Metrics("DejaVu Sans", 16, 50, 0x20, 0xFFFF);
    m.italic = c.italic;
    m.verticalFont = c.vertical;
    GFontRequest request;
    request.requestedWeight = c.requested_weight;
    request.requestedItalic = c.requested_italic;
    ASSERT_EQ(Draw(TrueType(DejaVuOstreltext(), m, request), {'A'}, 16), 0);
    std::vector<std::string> attributes;
    for (const std::string& l : TextLines(Out())) {
      // SetFont and Text do not begin with SetChar, so what is left is the attributes in the order
      // they were written.
      if (l.starts_with("SetChar")) attributes.push_back(l);
    }
    EXPECT_EQ(attributes, c.attributes);
  }
}

TEST_F(TextTest, RemovingTheCurrentFontMakesTheNextTextSelectItAgain) {
  Start({Resident("Courier", "Courier", 4, {4})});
  GTestBitmapFont* font = Bitmap(Metrics("Courier", 4));
  ASSERT_EQ(Draw(font, {'A'}, 4), 0);
  // Skips the first selection, so the comparison below starts with the removal.
  Out();
  // The name is the one SetFont used. Apart from writing the command, this has to make the device
  // forget its current selection; otherwise the next text would rely on a font the printer has
  // dropped.
  Device().RemoveFont("Courier");
  ASSERT_EQ(Draw(font, {'B'}, 4), 0);
  // Face, size and symbol set are the same as before, so the repeated SetFont can come from the
  // removal alone.
  EXPECT_EQ(TextLines(Out()), (std::vector<std::string>{
                                  "RemoveFont FontName=ubyte_array(\"Courier\")",
                                  "SetFont FontName=ubyte_array(\"Courier\") CharSize=real32(83) SymbolSet=uint16(629)",
                                  "SetCursor Point=sint16_xy(100,200)",
                                  "Text TextData=uint16_array(66)",
                              }));
}

TEST_F(TextTest, ControlCharactersOfATypefaceNeverReachTheDownloadName) {
  Start();
  // The hex escape ends at the parenthesis, which is not a hex digit, so the string holds the
  // control byte 0x1B followed by (s3B. The 80 letters push the name past the length limit.
  const std::string face = std::string("Evil\x1B(s3B") + std::string(80, 'x');
  GTestTTFont* font = TrueType(DejaVuOstreltext(), Metrics(face, 16, 50, 0x20, 0xFFFF));
  ASSERT_EQ(Draw(font, {'A'}, 16), 0);
  const drvtest::XLTokens tokens = drvtest::XLTokenize(job_->Out());
  ASSERT_TRUE(tokens.ok) << tokens.error;
  int selections = 0;
  for (const drvtest::XLCommand& c : tokens.commands) {
    if (c.op != OpOstreltext(XLOp::SetFont)) continue;
    ++selections;
    // The name has to travel as a font name. In PCLSelectFont its characters would be read as a
    // selection sequence.
    EXPECT_EQ(c.Find(AtOstreltext(XLAttr::PCLSelectFont)), nullptr);
    std::string name;
    for (double v : c.Find(AtOstreltext(XLAttr::FontName))->value.values) name.push_back(static_cast<char>(v));
    // The control byte is dropped and the printable rest kept. The prefix and the name take 11
    // characters, so 53 of the 80 letters fit before the cut at 64.
    EXPECT_EQ(name, ("0TTEvil(s3B" + std::string(80, 'x')).substr(0, 64));
  }
  // Without this count a stream with no SetFont would pass, as the checks in the loop would not
  // run.
  EXPECT_EQ(selections, 1);
}

TEST_F(TextTest, ATextOf1500CodesGoesAsTwoDownloadsAndTwoTextsInOrder) {
  Start();
  GTestTTFont* font = TrueType(DroidOstreltext(), Metrics("Droid Sans Fallback", 16, 50, 0, 0xFFFF));
  std::vector<uint16_t> codes;
  // Takes ideographs in ascending order and skips those the font maps to glyph 0, so each code in
  // the text has a glyph of its own to download.
  for (uint32_t code = 0x4E00; codes.size() < 1500 && code < 0xA000; ++code) {
    if (font->MapCodeToGlyph(static_cast<uint16_t>(code), 16) != 0) codes.push_back(static_cast<uint16_t>(code));
  }
  // A font with too few ideographs would not fill the first download, and the split would go
  // untested. The test stops here in that case.
  ASSERT_EQ(codes.size(), 1500u);
  ASSERT_EQ(Draw(font, codes, 16), 0);
  const drvtest::XLTokens tokens = drvtest::XLTokenize(job_->Out());
  ASSERT_TRUE(tokens.ok) << tokens.error;
  // Per download: the declared count, the codes received; per Text, its codes and the download it is in.
  struct Piece {
    // 0 means that no header block of this download has been read yet.
    uint16_t declared = 0;
    std::set<uint16_t> received;
    std::vector<uint16_t> text;
  };
  std::vector<Piece> pieces;
  std::vector<std::string> order;
  for (const drvtest::XLCommand& c : tokens.commands) {
    // Each header opens a new piece, and glyphs and texts are added to the latest one. A header
    // must therefore come before the first glyph or text of the stream.
    if (c.op == OpOstreltext(XLOp::BeginFontHeader)) {
      pieces.emplace_back();
      order.push_back("header");
    } else if (c.op == OpOstreltext(XLOp::ReadFontHeader) && pieces.back().declared == 0 && c.data.size() >= 8) {
      // Bytes 6 and 7 of the first header block hold the count with the high byte first, so 04 00
      // reads as 1024. Later blocks of the same header are skipped, since their bytes at that
      // place mean something else.
      pieces.back().declared = static_cast<uint16_t>(c.data[6] << 8 | c.data[7]);
    } else if (c.op == OpOstreltext(XLOp::ReadChar)) {
      pieces.back().received.insert(static_cast<uint16_t>(c.Find(AtOstreltext(XLAttr::CharCode))->value.values.at(0)));
    } else if (c.op == OpOstreltext(XLOp::Text)) {
      order.push_back("text");
      // The codes are booked on the download in force when the text is written, so the check below
      // can tell whether each glyph was sent in time.
      for (double v : c.Find(AtOstreltext(XLAttr::TextData))->value.values) pieces.back().text.push_back(static_cast<uint16_t>(v));
    } else if (c.op == OpOstreltext(XLOp::RemoveFont)) {
      order.push_back("remove");
    } else if (c.op == OpOstreltext(XLOp::SetCursor)) {
      order.push_back("cursor");
    }
  }
  // The cursor is set once: the second text goes on where the first one ended. The first download
  // is removed before the second begins.
  EXPECT_EQ(order, (std::vector<std::string>{"header", "cursor", "text", "remove", "header", "text"}));
  ASSERT_EQ(pieces.size(), 2u);
  std::vector<uint16_t> all;
  for (const Piece& p : pieces) {
    // Each download declares 1024 glyphs, so 1500 distinct codes need two, with room for 2048.
    EXPECT_EQ(p.declared, 1024);
    EXPECT_LE(p.received.size(), p.declared);
    for (uint16_t code : p.text) EXPECT_TRUE(p.received.contains(code)) << code << " sent in its download";
    all.insert(all.end(), p.text.begin(), p.text.end());
  }
  std::vector<uint16_t> expected;
  // The stream carries remapped codes, so the expected list goes through the device's remapper
  // too.
  for (uint16_t code : codes) expected.push_back(Device().GetCodeRemapper()->Map(code));
  // Comparing the joined texts with the whole list shows that no code is lost, repeated or moved
  // at the split.
  EXPECT_EQ(all, expected);
}

TEST_F(TextTest, ABitmapFontGoesAsGlyphBitmapsAndATransparentTextInASolidBrushIsDrawnOpaque) {
  Start();
  // Glyph indexes go as a compact download (set 0B).
  GTestBitmapFont* font = Bitmap(Metrics("Tiny", 1, 12, 0x20, 0x7E));
  // Only A gets a picture. It has to be in the map before the text is drawn, because the glyph is
  // downloaded during the draw.
  font->bitmaps['A'] = GTestBitmapFont::Glyph{GGlyphBitmapMetrics{-1, 7, 32, 3, 10},
                                              {0xFF, 0xC0, 0, 0, 0x80, 0x40, 0, 0, 0x7F, 0x80, 0, 0}};
  GRasterOperation transparent(0xAACC, GRasterOperation::kTransparency, 183);
  // Puts the device into transparent mode. The commands this writes are thrown away next, so the
  // TxMode commands found later belong to the text itself.
  Device().VisitRasterOperation(&transparent);
  Out();
  ASSERT_EQ(Draw(font, {'A', 'A'}, 1), 0);
  std::vector<std::string> lines = Out();
  // The checks below index from both ends of the list, so a short list has to end the test here.
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[0], "NewPath");
  EXPECT_EQ(lines[1], "SetPatternTxMode TxMode=ubyte(0)");
  EXPECT_EQ(lines[2], "SetSourceTxMode TxMode=ubyte(0)");
  // Both transparency modes are already off when the download begins, so it lies inside the opaque
  // bracket along with the text.
  EXPECT_TRUE(lines[3].starts_with("BeginFontHeader FontName=ubyte_array(\"0BMTiny\")")) << lines[3];
  int characters = 0;
  for (const std::string& l : lines) characters += l.starts_with("ReadChar") ? 1 : 0;
  EXPECT_EQ(characters, 1) << "one glyph for the two codes";
  EXPECT_EQ(TextLines(lines), (std::vector<std::string>{
                                  "SetFont FontName=ubyte_array(\"0BMTiny\") CharSize=real32(12) SymbolSet=uint16(2)",
                                  "SetCursor Point=sint16_xy(100,200)",
                                  "Text TextData=uint16_array(65,65)",
                              }));
  // The last two commands turn both modes back on, leaving the state that the raster operation set
  // for whatever is drawn next.
  EXPECT_EQ(lines[lines.size() - 2], "SetPatternTxMode TxMode=ubyte(1)");
  EXPECT_EQ(lines.back(), "SetSourceTxMode TxMode=ubyte(1)");
}

TEST_F(TextTest, ATextCompositePlayedWholeWritesWhatItsChildrenWriteOneByOne) {
  // The opaque box in white, the run in a bitmap font, the underline in black; each with its bundle.
  auto make = [this]() {
    // Every call builds a new font and a new tree, so the two ways of playing share no objects and
    // neither finds state left by the other.
    GTestBitmapFont* font = Bitmap(Metrics("Tiny", 1, 12, 0x20, 0x7E));
    font->bitmaps['A'] = GTestBitmapFont::Glyph{GGlyphBitmapMetrics{-1, 7, 32, 3, 10},
                                                {0xFF, 0xC0, 0, 0, 0x80, 0x40, 0, 0, 0x7F, 0x80, 0, 0}};
    auto* text = new GTextGraphic();
    auto* white = new GGraphicBundle();
    white->SetBrush(new GBrush(new GColorPaint(new GRGBColor(255, 255, 255, 255)), 0));
    text->AddChild(new GRectangleGraphic({90, 180, 130, 210}, white, 0));
    GShortPoint at{100, 200};
    auto* codes = new uint16_t[2]{'A', 'A'};
    // The point is a local of the lambda while the graphic is drawn after it has returned, so this
    // relies on the graphic keeping its own copy of the points. The code array and the font handle
    // are handed over.
    text->AddChild(new GTextStringGraphic(static_cast<GFont*>(font->Copy()), codes, 1, 1, GPointList{0, &at, &at, 1},
                                          0, 2, nullptr));
    auto* black = new GGraphicBundle();
    black->SetBrush(new GBrush(new GColorPaint(new GRGBColor(0, 0, 0, 255)), 0));
    text->AddChild(new GRectangleGraphic({100, 202, 124, 204}, black, 0));
    return GCountedPtr(text);
  };
  Start();
  GCountedPtr whole = make();
  ASSERT_EQ(whole.As<GTextGraphic>()->PlayOn(Device()), 0);
  const std::vector<std::string> played = Out();
  // The second run needs an empty printer state as well. In the old job the glyph of A would
  // already be downloaded, and the two streams would differ for that reason.
  Start();
  ASSERT_EQ(job_->Play(make()), 0);
  const std::vector<std::string> submitted = Out();
  EXPECT_EQ(played, submitted);
  // Two equal but empty streams would satisfy the comparison above; counting both boxes and
  // finding the text shows that all three children were written.
  int rectangles = 0;
  for (const std::string& l : played) rectangles += l.starts_with("RectanglePath") ? 1 : 0;
  EXPECT_EQ(rectangles, 2);
  const std::vector<std::string> text = TextLines(played);
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.back(), "Text TextData=uint16_array(65,65)");
}

TEST_F(TextTest, ATextWithoutAFontImplementationOrCodesWritesNothing) {
  Start();
  GTestTTFont* font = TrueType(DejaVuOstreltext(), Metrics("DejaVu Sans", 16, 50, 0x20, 0xFFFF));
  // An empty code list is a success and not an error.
  ASSERT_EQ(Draw(font, {}, 16), 0);
  // The handle itself exists but has no implementation behind it, so the device has to test for
  // that before it asks the font anything.
  GCountedPtr empty_font(new GTestBitmapFont(nullptr, nullptr));
  auto* codes = new uint16_t[1]{'A'};
  GShortPoint at{1, 1};
  GCountedPtr graphic(new GTextStringGraphic(static_cast<GFont*>(empty_font->Copy()), codes, 1, 16,
                                             GPointList{0, &at, &at, 1}, 0, 1, nullptr));
  EXPECT_EQ(Device().DrawTextString(graphic.As<GTextStringGraphic>()), 0);
  // Covers both calls: not even a NewPath may remain from a text that draws nothing.
  EXPECT_TRUE(Out().empty());
}

// ---- the font questions ----------------------------------------------------------------------------------------

TEST_F(TextTest, QueryFontDownloadAnswersByKindAndResidentMatch) {
  Start({Resident("Courier", "Courier", 4, {4}), Resident("Mincho", "Mincho", 16, {4}, 4)});
  // Without a resident match the answer depends on the kind alone, as the Arial rows show. Courier
  // changes kinds 1 and 3 to 8 but leaves kind 2 at 20. Mincho is found through its list of sets,
  // as its own set is 16, and its font type 4 turns the answer into 72.
  struct Case {
    int16_t kind;
    std::string face;
    uint8_t answer;
  } cases[] = {
      {0, "Arial", 4},  {2, "Arial", 20},  {1, "Arial", 32},   {3, "Arial", 48},
      {1, "Courier", 8}, {3, "Courier", 8}, {2, "Courier", 20}, {1, "Mincho", 72},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.kind << " " << c.face);
    EXPECT_EQ(Device().QueryFontDownload(Bitmap(Metrics(c.face, 4), c.kind)), c.answer);
  }
}

TEST_F(TextTest, QueryFontFormatAnswersByModeAndTakesValuesFromTheListsIdMap) {
  Start({Resident("Courier", "Courier", 4, {4})});
  // The device hands out its font list through a base type; the cast recovers the composite that
  // Start built, whose first list gets the id map.
  auto* lists = dynamic_cast<GDeviceFontListComposite*>(Device().GetDeviceFontList());
  ASSERT_NE(lists, nullptr);
  // Option 0 fetches the entry under 7, the number Resident passes just before the font type, and
  // option 1 the entry under 4, Courier's symbol set. The texts 1234 and 629 come back as numbers.
  auto* map = new MAssociationList();
  map->SetAssociation(new MPersistentAssociation(new GValueAttribute(7, 0), new GStringAttribute("1234", 0), 0));
  map->SetAssociation(new MPersistentAssociation(new GValueAttribute(4, 0), new GStringAttribute("629", 0), 0));
  lists->ListAt(0)->SetShortIdMap(map);

  const GFontMetrics courier = Metrics("Courier", 4);
  const GFontMetrics arial = Metrics("Arial", 4);
  // Unmatched Arial gets an answer by mode alone, with value 0 and no description. Courier gets 8
  // and a mapped value in modes 0 and 1. In mode 5 it gets 4 and no description, although the
  // resident would match.
  struct Case {
    const GFontMetrics* metrics;
    int32_t mode, option;
    uint8_t answer;
    int32_t value;
    bool described;
  } cases[] = {
      {&arial, 0, 0, 32, 0, false},    {&arial, 1, 0, 48, 0, false},   {&arial, 2, 1, 48, 0, false},
      {&arial, 3, 0, 4, 0, false},     {&courier, 0, 0, 8, 1234, true}, {&courier, 1, 1, 8, 629, true},
      {&courier, 5, 1, 4, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.metrics->typefaceName << " mode " << c.mode << " option " << c.option);
    // Starts at -1 so that the expected 0 of the unmatched rows proves the call wrote it.
    int32_t value = -1;
    const GDeviceFontDescription* description = nullptr;
    EXPECT_EQ(Device().QueryFontFormat(c.metrics, c.mode, c.option, &value, 0, 0, &description), c.answer);
    EXPECT_EQ(value, c.value);
    EXPECT_EQ(description != nullptr, c.described);
    if (description != nullptr) {
      EXPECT_EQ(description->GetTypefaceName(), "Courier");
    }
  }
}

}  // namespace
