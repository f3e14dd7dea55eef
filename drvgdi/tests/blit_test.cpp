// Blits called as the engine calls them: source surfaces become images and sourceless blits rectangles,
// read back from the spooler's job with the PCL XL tokenizer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "hooks_fixture.h"
#include "page_fixture.h"
#include "runtime/jobescape.h"
#include "winplat/gdicontrol.h"

namespace gditest {
namespace {

// An engine bitmap locked for the test, its rows filled by the test.
class Surface {
 public:
  // Null bits make the engine allocate the pixels. With BMF_TOPDOWN row 0 is the top line of the
  // picture, which the fills below count on. If creating or locking fails, so stays null.
  Surface(LONG width, LONG height, ULONG format, FLONG flags = BMF_TOPDOWN) {
    handle_ = EngCreateBitmap(SIZEL{width, height}, 0, format, flags, nullptr);
    so = handle_ != nullptr ? EngLockSurface(reinterpret_cast<HSURF>(handle_)) : nullptr;
  }
  // The lock is released before the bitmap is deleted. Copying is deleted because two objects with
  // one handle would unlock and delete it twice.
  ~Surface() {
    if (so != nullptr) EngUnlockSurface(so);
    if (handle_ != nullptr) EngDeleteSurface(reinterpret_cast<HSURF>(handle_));
  }
  Surface(const Surface&) = delete;
  Surface& operator=(const Surface&) = delete;
  // pvScan0 is the top line and lDelta the signed step to the line below. The cast makes the
  // product pointer-wide before it is added.
  BYTE* Row(LONG y) const { return static_cast<BYTE*>(so->pvScan0) + static_cast<intptr_t>(so->lDelta) * y; }
  SURFOBJ* so = nullptr;

 private:
  HBITMAP handle_ = nullptr;
};

// A 4-bit surface whose pixel x of row y is (x + y) mod 16, and its mirror images.
void FillRamp(const Surface& s, LONG width, LONG height, bool mirrorX, bool mirrorY) {
  for (LONG y = 0; y < height; ++y) {
    // Pattern row y lands in surface row height - 1 - y: of three rows, row 0 goes to row 2.
    BYTE* row = s.Row(mirrorY ? height - 1 - y : y);
    // The pixels are OR-ed in below, two to a byte, so the row has to start as zeros. The + 1
    // counts the half-used last byte: nine pixels take (9 + 1) / 2 = 5 bytes.
    std::memset(row, 0, static_cast<size_t>((width + 1) / 2));
    for (LONG x = 0; x < width; ++x) {
      const LONG at = mirrorX ? width - 1 - x : x;
      // Each row starts three further on than the one above and wraps at 16: pixel 12 of row 2 is
      // 12 + 6 = 18, kept as 2. Neither a mirrored nor a flipped 9 by 3 ramp equals the plain one.
      const BYTE v = static_cast<BYTE>((x + 3 * y) & 15);
      // The even pixel of a pair is the high half of its byte, the odd one the low half: pixel 3
      // is the low half of byte 1.
      row[at / 2] |= (at & 1) != 0 ? v : static_cast<BYTE>(v << 4);
    }
  }
}

// An indexed translation of 16 entries to 0x00RRGGBB colours.
struct Translation {
  explicit Translation(ULONG base) {
    // Entry 0 is the base itself, which the tests look for at the start of PaletteData. From
    // 0x102030, entry 1 is 0x102F3F.
    for (ULONG i = 0; i < 16; ++i) colors[i] = base + i * 0x000F0F;
    // The record points at this object's own array, so a Translation must outlive the blits that
    // use it, and a copy would still point at the first one's colours. Each record carries the
    // same unique number, 1.
    record = XLATEOBJ{1, XO_TABLE, static_cast<USHORT>(PAL_INDEXED), 0, 16, colors};
  }
  ULONG colors[16];
  XLATEOBJ record;
};

// Calls the blit hooks directly on so_, with no clip, mask or colour adjustment, and picks images
// and commands out of the finished job. The helpers keep the job's order, so tests can pair the
// n-th blit with the n-th result by index.
class BlitHooksTest : public PageHooksTest {
 protected:
  // The target is taken by value because the hook wants a pointer to it. Its corners may be given
  // in any order. The source point is passed only along with a source.
  BOOL BitBlt(SURFOBJ* source, XLATEOBJ* translation, RECTL target, BRUSHOBJ* brush, ROP4 rop) {
    POINTL origin{0, 0};
    return Hook<PFN_DrvBitBlt>(INDEX_DrvBitBlt)(so_, source, nullptr, nullptr, translation, &target,
                                                source != nullptr ? &origin : nullptr, nullptr, brush, nullptr, rop);
  }
  // The source rectangle is the whole source, so the source must not be null. An inverted target,
  // left greater than right or top greater than bottom, is passed on as it is.
  BOOL StretchBlt(SURFOBJ* source, XLATEOBJ* translation, RECTL target) {
    RECTL from{0, 0, source->sizlBitmap.cx, source->sizlBitmap.cy};
    return Hook<PFN_DrvStretchBlt>(INDEX_DrvStretchBlt)(so_, source, nullptr, nullptr, translation, nullptr, nullptr,
                                                        &target, &from, nullptr, HALFTONE);
  }
  // The embedded data of each ReadImage of the last job, in order.
  std::vector<std::vector<uint8_t>> ImageData() const {
    std::vector<std::vector<uint8_t>> out;
    for (const drvtest::XLCommand& c : ReadJob(job_).xl.commands)
      if (drvtest::XLOperatorName(c.op) == "ReadImage") out.push_back(c.data);
    return out;
  }
  // Asking rfind to search from position 0 makes it a prefix test, so "BeginImage" finds the
  // command whatever attributes follow it.
  std::vector<std::string> Lines(const std::string& start, const std::vector<std::string>& page) const {
    std::vector<std::string> out;
    for (const std::string& line : page)
      if (line.rfind(start, 0) == 0) out.push_back(line);
    return out;
  }
};

// Threads of this process now.
size_t ProcessThreads() {
  size_t n = 0;
  // Linux keeps one entry in this directory for each thread of the process, the calling one
  // included.
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) ++n;
  return n;
}

// Compares the thread count before the first image, after it, and after the driver is restarted.
// The first count is taken after Start, so that threads the page itself may need are not put down
// to the image.
TEST_F(BlitHooksTest, APhotographsStripsRunOnThreadsThatEndWithTheDriver) {
  Start();
  const size_t before = ProcessThreads();
  // A photograph of two strips (512 lines each).
  Surface photo(1000, 700, BMF_24BPP);
  for (LONG y = 0; y < 700; ++y) {
    BYTE* row = photo.Row(y);
    for (LONG x = 0; x < 1000; ++x) {
      // A 24-bit pixel is stored blue, green, red. No channel wraps: 999 / 4 is 249, 699 / 3 is
      // 233, and 1698 / 8 + 4 is 216.
      row[3 * x] = static_cast<BYTE>(x / 4);
      row[3 * x + 1] = static_cast<BYTE>(y / 3);
      row[3 * x + 2] = static_cast<BYTE>((x + y) / 8 + (x * 7 + y * 13) % 5);
    }
  }
  EXPECT_TRUE(BitBlt(photo.so, nullptr, RECTL{0, 0, 1000, 700}, nullptr, 0xCCCC));
  EXPECT_GT(ProcessThreads(), before) << "the pool started its threads";
  EndJob();
  const auto images = ImageData();
  ASSERT_EQ(images.size(), 1u);
  size_t restarts = 0;
  // Counts JPEG restart markers, 0xFF followed by 0xD0 to 0xD7; the mask 0xF8 accepts all eight.
  // In coded data a 0xFF byte is followed by a stuffed 0, so pixels cannot look like a marker. The
  // 700 lines split into 512 and 188, which leaves one boundary and so one marker. Writing i + 1 <
  // size keeps empty data from wrapping the unsigned bound.
  for (size_t i = 0; i + 1 < images[0].size(); ++i) restarts += images[0][i] == 0xFF && (images[0][i + 1] & 0xF8) == 0xD0;
  EXPECT_EQ(restarts, 1u) << "one JPEG stream of two strips";
  // DrvDisableDriver ends them; enabling the driver again starts none until an image needs them.
  RestartDriver();
  EXPECT_EQ(ProcessThreads(), before);
}

TEST_F(BlitHooksTest, ASourcelessBlitIsARectangleBlackWithoutABrush) {
  Start();
  // The corners are swapped on purpose: the box is expected as 10,5,40,30, put in order by the
  // hook.
  EXPECT_TRUE(BitBlt(nullptr, nullptr, RECTL{40, 30, 10, 5}, nullptr, 0x0000));
  // The ROP sent is one byte of the ROP4: 0xF0F0 gives 0xF0, which is 240.
  EXPECT_TRUE(BitBlt(nullptr, nullptr, RECTL{50, 60, 70, 80}, solid_, 0xF0F0));
  const std::vector<std::string> page = Finish();
  const std::vector<std::string> expected = {
      "SetBrushSource RGBColor=ubyte_array(0,0,0)",   "SetROP ROP3=ubyte(0)",
      "RectanglePath BoundingBox=sint16_box(10,5,40,30)", "SetBrushSource RGBColor=ubyte_array(255,0,0)",
      "SetROP ROP3=ubyte(240)",                       "RectanglePath BoundingBox=sint16_box(50,60,70,80)"};
  size_t at = 0;
  // Matches the expected commands as a subsequence: the index moves on only when the next one
  // turns up. Other commands may stand between them, but a missing or misplaced one leaves the
  // index short of six.
  for (const std::string& line : page)
    if (at < expected.size() && line == expected[at]) ++at;
  EXPECT_EQ(at, expected.size()) << Dump(page);
}

TEST_F(BlitHooksTest, AFourBitSourceTakesTheTranslationsSixteenColoursAndATrueColourOneNone) {
  Start();
  Surface indexed(8, 4, BMF_4BPP);
  FillRamp(indexed, 8, 4, false, false);
  Translation palette(0x102030);
  EXPECT_TRUE(BitBlt(indexed.so, &palette.record, RECTL{0, 0, 8, 4}, nullptr, 0xCCCC));
  Surface deep(4, 2, BMF_24BPP);
  // Four pixels of three bytes make 12, already a multiple of four, so these rows have no padding.
  std::memset(deep.Row(0), 0x80, 12);
  std::memset(deep.Row(1), 0x40, 12);
  EXPECT_TRUE(BitBlt(deep.so, nullptr, RECTL{20, 20, 24, 22}, nullptr, 0xCCCC));
  const std::vector<std::string> page = Finish();
  const std::vector<std::string> spaces = Lines("SetColorSpace", page);
  const std::vector<std::string> images = Lines("BeginImage", page);
  ASSERT_EQ(images.size(), 2u) << Dump(page);
  // In PCL XL, ColorMapping 1 means palette indexes and 0 direct colours; ColorDepth 1 means four
  // bits a sample.
  EXPECT_NE(images[0].find("ColorMapping=ubyte(1)"), std::string::npos) << Dump(page);
  EXPECT_NE(images[0].find("ColorDepth=ubyte(1)"), std::string::npos) << Dump(page);
  EXPECT_NE(images[1].find("ColorMapping=ubyte(0)"), std::string::npos) << Dump(page);
  int palettes = 0;
  for (const std::string& line : spaces) {
    // Colour spaces without a palette are passed over. A count of one then shows that the true
    // colour blit brought no palette.
    if (line.find("PaletteData") == std::string::npos) continue;
    ++palettes;
    // The translation's colours, the first 0x10 0x20 0x30.
    EXPECT_NE(line.find("PaletteData=ubyte_array(16,32,48,"), std::string::npos) << line;
  }
  EXPECT_EQ(palettes, 1) << Dump(page);
}

// Sends each picture twice: as drawn to an inverted target, and mirrored beforehand to an upright
// one. The image data of the two must be equal, which makes the hand-mirrored ramp the reference.
TEST_F(BlitHooksTest, AStretchToAnInvertedTargetMirrorsAndFlipsThePicture) {
  struct Case {
    RECTL target;
    bool mirrorX, mirrorY;
  };
  const std::vector<Case> cases = {{RECTL{18, 0, 0, 6}, true, false},
                                   {RECTL{0, 6, 18, 0}, false, true},
                                   {RECTL{18, 6, 0, 0}, true, true}};
  Start();
  Translation palette(0x000000);
  for (const Case& c : cases) {
    // Both surfaces are destroyed at the end of each round, before the job is read back, so the
    // hook has to have taken the pixels by the time it returns.
    Surface picture(9, 3, BMF_4BPP);
    FillRamp(picture, 9, 3, false, false);
    Surface mirrored(9, 3, BMF_4BPP);
    FillRamp(mirrored, 9, 3, c.mirrorX, c.mirrorY);
    EXPECT_TRUE(StretchBlt(picture.so, &palette.record, c.target));
    EXPECT_TRUE(StretchBlt(mirrored.so, &palette.record, RECTL{0, 0, 18, 6}));
  }
  Finish();
  const std::vector<std::vector<uint8_t>> data = ImageData();
  ASSERT_EQ(data.size(), 2 * cases.size());
  for (size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(data[2 * i], data[2 * i + 1]) << cases[i].mirrorX << cases[i].mirrorY;
    // The other two cases must differ from the first. Otherwise the equalities above could hold
    // for a picture that looks the same in every orientation.
    if (i > 0) {
      EXPECT_NE(data[2 * i], data[0]);
    }
  }
}

TEST_F(BlitHooksTest, ASurfaceBlittedAgainWithAnotherPaletteShowsThatPalette) {
  Start();
  Surface picture(8, 2, BMF_4BPP);
  FillRamp(picture, 8, 2, false, false);
  // Both translations have the same unique number and the surface does not change, so only the
  // colours tell the third blit from the second.
  Translation first(0x102030), second(0x405060);
  EXPECT_TRUE(BitBlt(picture.so, &first.record, RECTL{0, 0, 8, 2}, nullptr, 0xCCCC));
  EXPECT_TRUE(BitBlt(picture.so, &first.record, RECTL{10, 0, 18, 2}, nullptr, 0xCCCC));
  EXPECT_TRUE(BitBlt(picture.so, &second.record, RECTL{20, 0, 28, 2}, nullptr, 0xCCCC));
  const std::vector<std::string> page = Finish();
  std::vector<std::string> palettes;
  for (const std::string& line : Lines("SetColorSpace", page))
    if (line.find("PaletteData") != std::string::npos) palettes.push_back(line);
  // Each blit sends its palette, the repeated one too.
  ASSERT_EQ(palettes.size(), 3u) << Dump(page);
  EXPECT_EQ(palettes[0], palettes[1]);
  EXPECT_NE(palettes[2].find("PaletteData=ubyte_array(64,80,96,"), std::string::npos) << palettes[2];
  const std::vector<std::vector<uint8_t>> data = ImageData();
  ASSERT_EQ(data.size(), 3u);
  EXPECT_EQ(data[0], data[1]);
  // The pixels are indexes, so another palette changes the colour space and leaves the image data
  // alone.
  EXPECT_EQ(data[1], data[2]);
}

// The source is one pixel wider than 32767, the largest signed 16-bit number. Both hooks return
// TRUE, so the drop shows only in the count of images.
TEST_F(BlitHooksTest, ASourceOf32768PixelsIsDroppedByBitBltAndTakenByStretchBlt) {
  Start();
  Surface wide(32768, 1, BMF_1BPP);
  // At one bit a pixel, 32768 pixels are 4096 bytes.
  std::memset(wide.Row(0), 0xAA, 4096);
  EXPECT_TRUE(BitBlt(wide.so, nullptr, RECTL{0, 0, 100, 1}, nullptr, 0xCCCC));
  EXPECT_TRUE(StretchBlt(wide.so, nullptr, RECTL{0, 10, 100, 11}));
  const std::vector<std::string> page = Finish();
  const std::vector<std::string> images = Lines("BeginImage", page);
  ASSERT_EQ(images.size(), 1u) << Dump(page);
  EXPECT_NE(images[0].find("DestinationSize=uint16_xy(100,1)"), std::string::npos) << Dump(page);
}

TEST_F(BlitHooksTest, ARunLengthSourceIsExpandedToThePixelsItsRunsSay) {
  Start();
  // Two rows of four: the bottom row four pixels of 2, the top row two of 1 and two of 3.
  BYTE runs[] = {4, 2, 0, 0, 2, 1, 2, 3, 0, 1};
  // The runs are pairs of count and value; 0 0 ends a row and 0 1 the bitmap. Rows come bottom
  // first, so the first run matches row 1 of the plain surface. Such rows have no fixed stride, so
  // lDelta and pvScan0 stay zero and the data is reached through pvBits and cjBits.
  SURFOBJ rle{};
  rle.sizlBitmap = SIZEL{4, 2};
  rle.cjBits = sizeof runs;
  rle.pvBits = runs;
  rle.iUniq = 0;
  rle.iBitmapFormat = BMF_8RLE;
  rle.iType = STYPE_BITMAP;
  Surface plain(4, 2, BMF_8BPP);
  const BYTE top[] = {1, 1, 3, 3}, bottom[] = {2, 2, 2, 2};
  std::memcpy(plain.Row(0), top, 4);
  std::memcpy(plain.Row(1), bottom, 4);
  // The pixel values 1 to 3 stay within the table's sixteen entries, though the surfaces are
  // 8-bit.
  Translation palette(0x102030);
  EXPECT_TRUE(BitBlt(&rle, &palette.record, RECTL{0, 0, 4, 2}, nullptr, 0xCCCC));
  EXPECT_TRUE(BitBlt(plain.so, &palette.record, RECTL{10, 0, 14, 2}, nullptr, 0xCCCC));
  const std::vector<std::string> page = Finish();
  std::vector<std::string> palettes;
  for (const std::string& line : Lines("SetColorSpace", page))
    if (line.find("PaletteData") != std::string::npos) palettes.push_back(line);
  ASSERT_EQ(palettes.size(), 2u) << Dump(page);
  EXPECT_EQ(palettes[0], palettes[1]);
  const std::vector<std::string> images = Lines("BeginImage", page);
  ASSERT_EQ(images.size(), 2u) << Dump(page);
  const std::vector<std::vector<uint8_t>> data = ImageData();
  ASSERT_EQ(data.size(), 2u);
  EXPECT_EQ(data[0], data[1]);
}

// A job of booklet printing, whose pages are held until its end.
// On a rasterized page printed at half size only the bands are at the page's final scale: each band goes
// under the page transform without its scale, which comes back after it. A blit of the overlay, which
// the device draws itself with the engine's page coordinates, stays under the scaled transform.
TEST_F(BlitHooksTest, OnAScaledRasterizedPageOnlyTheBandsArePreScaled) {
  Start([](GObject& m) {
    SetRenderMode(m, 3);
    SetScalePercent(m, 50);
  });
  Surface deep(8, 4, BMF_24BPP);
  for (LONG y = 0; y < 4; ++y) std::memset(deep.Row(y), 0x40, 24);
  POINTL origin{0, 0};
  ASSERT_TRUE(Hook<PFN_DrvStartBanding>(INDEX_DrvStartBanding)(so_, &origin));
  // The hook reports the end by setting the origin to (-1, -1). The limit of 100 stops the test if
  // that never comes.
  for (int band = 0; !(origin.x == -1 && origin.y == -1) && band < 100; ++band) {
    // The overlay blit comes first and the overlay is switched off before the fill, so the fill
    // lands in the band. That fixes the order of the images: overlay, then band.
    if (band == 0) {
      const jobescape::Block on{jobescape::kOverlaySignature, 1, RGB(0, 0, 255)};
      ASSERT_EQ(Hook<PFN_DrvDrawEscape>(INDEX_DrvDrawEscape)(so_, static_cast<ULONG>(jobescape::kOverlay), nullptr,
                                                              nullptr, 12, const_cast<jobescape::Block*>(&on)),
                0u);
      EXPECT_TRUE(BitBlt(deep.so, nullptr, RECTL{100, 100, 108, 104}, nullptr, 0xCCCC));
      const jobescape::Block off{jobescape::kOverlaySignature, 0, 0};
      Hook<PFN_DrvDrawEscape>(INDEX_DrvDrawEscape)(so_, static_cast<ULONG>(jobescape::kOverlay), nullptr, nullptr, 12,
                                                   const_cast<jobescape::Block*>(&off));
      // Something in the band, so that it is sent.
      EXPECT_TRUE(BitBlt(nullptr, nullptr, RECTL{200, 200, 300, 300}, solid_, 0xF0F0));
    }
    ASSERT_TRUE(Hook<PFN_DrvNextBand>(INDEX_DrvNextBand)(so_, &origin));
  }
  const std::vector<std::string> page = Finish(false);
  // Each image and the transform's scale in force where it is drawn.
  std::vector<std::string> scaleAtImages;
  std::string scale;
  for (const std::string& line : page) {
    // Replays the transform line by line: the default CTM puts the scale back to 1, and a
    // SetPageScale replaces the text kept. Each image is stored with the scale in force at that
    // point, its own line cut before DestinationSize.
    if (line == "SetPageDefaultCTM") scale = "1";
    if (line.rfind("SetPageScale", 0) == 0) scale = line;
    if (line.rfind("BeginImage", 0) == 0) scaleAtImages.push_back(line.substr(0, line.find(" DestinationSize")) + " @ " + scale);
  }
  const std::string half = "SetPageScale PageScale=real32_xy(0.5,0.5)";
  ASSERT_EQ(scaleAtImages.size(), 2u) << Dump(page);
  // The + 3 steps over the separator " @ ", leaving only the scale.
  EXPECT_EQ(scaleAtImages[0].substr(scaleAtImages[0].find(" @ ") + 3), half) << scaleAtImages[0];
  EXPECT_NE(scaleAtImages[0].find("SourceWidth=uint16(8)"), std::string::npos) << scaleAtImages[0];
  EXPECT_EQ(scaleAtImages[1].substr(scaleAtImages[1].find(" @ ") + 3), "1") << scaleAtImages[1];
}

// Both tests print the same pixels on a booklet and differ only in the grey setting, so a
// difference in the image comes from that setting.
class HeldPagesTest : public BlitHooksTest {
 protected:
  // Rows of one grey each (red, green and blue alike), 0x20 darker per row, blitted.
  std::vector<std::string> BlitGreyRows(int16_t gray) {
    Start([&](GObject& model) {
      SetPrintColorAsGray(model, gray);
      SetBooklet(model, 1);
    });
    Surface deep(8, 4, BMF_24BPP);
    // The rows are 0x20, 0x40, 0x60 and 0x80. With three equal channels, the grey expected for a
    // pixel is the same number.
    for (LONG y = 0; y < 4; ++y) std::memset(deep.Row(y), static_cast<int>(0x20 * (y + 1)), 24);
    EXPECT_TRUE(BitBlt(deep.so, nullptr, RECTL{0, 0, 8, 4}, nullptr, 0xCCCC));
    return Finish();
  }
};

TEST_F(HeldPagesTest, ADeepSourceOfAGreyBookletBecomesEightBitGrey) {
  const std::vector<std::string> page = BlitGreyRows(3);
  const std::vector<std::string> images = Lines("BeginImage", page);
  ASSERT_EQ(images.size(), 1u) << Dump(page);
  EXPECT_NE(images[0].find("ColorMapping=ubyte(1) ColorDepth=ubyte(2)"), std::string::npos) << images[0];
  // A palette of the 256 greys, and each row's grey as eight 8-bit pixels (through the compressed form).
  int ramps = 0;
  for (const std::string& line : Lines("SetColorSpace", page))
    ramps += line.find("PaletteData=ubyte_array(0,1,2,3,4,5,6,7,8,") != std::string::npos ? 1 : 0;
  EXPECT_EQ(ramps, 1) << Dump(page);
  const std::vector<std::vector<uint8_t>> data = ImageData();
  ASSERT_EQ(data.size(), 1u);
  for (int y = 0; y < 4; ++y) {
    const std::vector<uint8_t> row(8, static_cast<uint8_t>(0x20 * (y + 1)));
    // The eight bytes may be found anywhere in the data, so this shows that each row's grey is
    // there, not where it stands.
    EXPECT_NE(std::search(data[0].begin(), data[0].end(), row.begin(), row.end()), data[0].end()) << y;
  }
}

// Every pixel is grey here as well, yet the image stays in direct colours.
TEST_F(HeldPagesTest, ADeepSourceOfAColourBookletKeepsItsColours) {
  const std::vector<std::string> page = BlitGreyRows(0);
  const std::vector<std::string> images = Lines("BeginImage", page);
  ASSERT_EQ(images.size(), 1u) << Dump(page);
  EXPECT_NE(images[0].find("ColorMapping=ubyte(0) ColorDepth=ubyte(2)"), std::string::npos) << images[0];
}

}  // namespace
}  // namespace gditest
