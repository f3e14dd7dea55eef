// The PCL XL back-end's raster images and patterns: the cut to page and clip, the encoder chosen by raster
// mode and protocol class, JPEG for colour photographs, colour spaces and palettes, blocks and patterns.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "core/trace.h"
#include "graphics/bitmap.h"
#include "graphics/brush.h"
#include "graphics/clip.h"
#include "graphics/color.h"
#include "graphics/palette.h"
#include "graphics/raster.h"
#include "graphics/rpaint.h"
#include "graphics/rop.h"
#include "graphics/shape.h"
#include "graphics/transform.h"
#include "ostreltest.h"
#include "core/workers.h"
#include "pclxl/ostrel.h"
#include "support/pclxl_capture.h"
#include "support/pclxl_tokenizer.h"
#include "support/xlraster_reader.h"

namespace {

using drvtest::XLCommand;
using drvtest::XLTokenize;
using xltest::Job;
using xltest::ValueConfiguration;
using xltest::ValueState;
using Lines = std::vector<std::string>;

constexpr uint8_t kReadImage = 0xB1;
constexpr uint8_t kBeginImage = 0xB0;
constexpr uint8_t kCompressMode = 0x65;
constexpr uint8_t kStartLine = 0x6D;
constexpr uint8_t kBlockHeight = 0x63;

// A 24-bit bitmap (rows of blue, green, red) from a pixel function giving red, green, blue.
GBitmap Rgb(int width, int height, const std::function<GColorTriple(int, int)>& pixel) {
  const int stride = (width * 3 + 3) / 4 * 4;
  std::vector<uint8_t> data(static_cast<size_t>(stride) * height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const GColorTriple c = pixel(x, y);
      uint8_t* p = &data[static_cast<size_t>(y) * stride + x * 3];
      p[0] = c.GetBlue();
      p[1] = c.GetGreen();
      p[2] = c.GetRed();
    }
  }
  GBitmapDescription d;
  d.owns = 0;
  d.pixels = data.data();
  d.data_size = static_cast<uint32_t>(data.size());
  d.right = static_cast<int16_t>(width);
  d.bottom = static_cast<int16_t>(height);
  d.bits_per_pixel = 24;
  GBitmap bitmap(d);
  bitmap.MakeOwned();
  return bitmap;
}

// Smooth shades: a photograph.
GBitmap Photo(int width, int height) {
  return Rgb(width, height, [&](int x, int y) {
    return GColorTriple(static_cast<uint8_t>(x * 255 / width), static_cast<uint8_t>(y * 255 / height),
                        static_cast<uint8_t>((x + y) / 4));
  });
}

// Black and white stripes: a drawing with hard edges.
GBitmap Office(int width, int height) {
  return Rgb(width, height, [](int x, int) {
    const uint8_t v = (x / 2) % 2 == 0 ? 0 : 255;
    return GColorTriple(v, v, v);
  });
}

// A 1-bit bitmap with a black and white palette, rows padded to 4 bytes.
GBitmap OneBit(int width, int height, uint8_t fill) {
  const int stride = (width + 31) / 32 * 4;
  std::vector<uint8_t> data(static_cast<size_t>(stride) * height, fill);
  const GRGBColor black(0, 0, 0, 255), white(255, 255, 255, 255);
  const GColor* colors[] = {&black, &white};
  GBitmapDescription d;
  d.owns = 0;
  d.pixels = data.data();
  d.data_size = static_cast<uint32_t>(data.size());
  d.right = static_cast<int16_t>(width);
  d.bottom = static_cast<int16_t>(height);
  d.bits_per_pixel = 1;
  d.palette = new GPaletteTable(colors);
  GBitmap bitmap(d);
  bitmap.MakeOwned();
  return bitmap;
}

// A job in its first page with a raster mode, colour or grey output and a protocol class.
struct RasterJob : Job {
  RasterJob(int16_t raster_mode, bool color, int16_t protocol_class = 2, int16_t revision = 1)
      : Job(ValueConfiguration({{561, protocol_class}, {562, revision}})) {
    EXPECT_EQ(
        Start(ValueState(attrid::kDocumentState, {{296, static_cast<int16_t>(color ? 0 : 1)}, {297, raster_mode}})), 0);
    EXPECT_EQ(Page(), 0);
    Clear();
  }
  // Plays a raster graphic of the bitmap placed at (x, y) at its own size.
  std::vector<XLCommand> Draw(const GBitmap& bitmap, int16_t x = 100, int16_t y = 200) {
    const GShortRect bounds = bitmap.GetBounds();
    GRasterGraphic graphic(bitmap, bounds,
                           GShortRect{x, y, static_cast<int16_t>(x + bounds.right), static_cast<int16_t>(y + bounds.bottom)},
                           GBitmap(), nullptr, 0);
    EXPECT_EQ(device->DrawRaster(&graphic), 0);
    return Commands();
  }
  std::vector<XLCommand> Commands() {
    const auto tokens = XLTokenize(Out());
    EXPECT_TRUE(tokens.ok) << tokens.error;
    Clear();
    return tokens.commands;
  }
};

std::vector<const XLCommand*> WithOp(const std::vector<XLCommand>& commands, uint8_t op) {
  std::vector<const XLCommand*> found;
  for (const auto& c : commands) {
    if (c.op == op) found.push_back(&c);
  }
  return found;
}

// The CompressMode of every ReadImage.
std::vector<int> Modes(const std::vector<XLCommand>& commands) {
  std::vector<int> modes;
  for (const XLCommand* c : WithOp(commands, kReadImage)) modes.push_back(static_cast<int>(c->Find(kCompressMode)->value.values[0]));
  return modes;
}

Lines TextOstrelras(const std::vector<XLCommand>& commands) {
  Lines lines;
  for (const auto& c : commands) lines.push_back(c.Text());
  return lines;
}

TEST(OstrelRaster, EncoderFollowsRasterModeAndProtocolClass) {
  struct Case {
    int16_t raster_mode;
    int16_t revision;  // of protocol class 2
    int mode;          // CompressMode written
  } cases[] = {
      {0, 1, 0}, {1, 0, 1}, {1, 1, 1}, {2, 1, 1}, {2, 0, 1}, {3, 1, 0}, {4, 1, 3}, {4, 0, 1}, {5, 1, 0},
      {8, 1, 5}, {16, 1, 5}, {8, 0, 1}, {512, 0, 1}, {512, 1, 3},  // an office image is never JPEG
  };
  for (const Case& c : cases) {
    RasterJob job(c.raster_mode, true, 2, c.revision);
    const auto commands = job.Draw(Office(64, 48));
    EXPECT_EQ(Modes(commands), std::vector<int>{c.mode}) << c.raster_mode << " class 2." << c.revision;
  }
}

TEST(OstrelRaster, SmallImageBytesReadAsTheStream) {
  RasterJob job(0, true);
  const GBitmap bitmap = Rgb(2, 2, [](int x, int y) {
    return GColorTriple(static_cast<uint8_t>(x), static_cast<uint8_t>(y), 0x80);
  });
  EXPECT_EQ(TextOstrelras(job.Draw(bitmap, 10, 20)),
            (Lines{"SetColorSpace ColorSpace=ubyte(2)", "SetCursor Point=sint16_xy(10,20)",
                   "BeginImage ColorMapping=ubyte(0) ColorDepth=ubyte(2) SourceWidth=uint16(2) SourceHeight=uint16(2) "
                   "DestinationSize=uint16_xy(2,2)",
                   "ReadImage StartLine=uint16(0) BlockHeight=uint16(2) CompressMode=ubyte(0) "
                   "data8[16]=00 00 80 01 00 80 00 00 00 01 80 01 01 80 00 00",
                   "EndImage"}));
}

TEST(OstrelRaster, ColourPhotographsGoAsOneJpegBlock) {
  {
    RasterJob job(512, true);
    const auto commands = job.Draw(Photo(300, 200));
    const auto reads = WithOp(commands, kReadImage);
    ASSERT_EQ(reads.size(), 1u);
    EXPECT_EQ(reads[0]->Find(kCompressMode)->value.values[0], 2);
    EXPECT_EQ(reads[0]->Find(kStartLine)->value.values[0], 0);
    EXPECT_EQ(reads[0]->Find(kBlockHeight)->value.values[0], 200);
    // A JPEG stream: start-of-image marker first, end-of-image marker last.
    ASSERT_GE(reads[0]->data.size(), 4u);
    EXPECT_EQ(reads[0]->data[0], 0xFF);
    EXPECT_EQ(reads[0]->data[1], 0xD8);
    EXPECT_EQ(reads[0]->data[reads[0]->data.size() - 2], 0xFF);
    EXPECT_EQ(reads[0]->data.back(), 0xD9);
  }
  {
    // Grey output sends the same image as delta rows.
    RasterJob job(512, false);
    const auto modes = Modes(job.Draw(Photo(300, 200)));
    ASSERT_FALSE(modes.empty());
    for (int m : modes) EXPECT_EQ(m, 3);
  }
  {
    // Too narrow to count as a photograph.
    RasterJob job(512, true);
    const auto modes = Modes(job.Draw(Photo(40, 200)));
    ASSERT_FALSE(modes.empty());
    for (int m : modes) EXPECT_EQ(m, 3);
  }
}

TEST(OstrelRaster, PhotoTestLooksAtSizeDepthAndEdges) {
  RasterJob job(512, true);
  const GShortRect big{0, 0, 300, 300};
  EXPECT_TRUE(job.device->IsPhotoImage(Photo(300, 200), big));
  EXPECT_FALSE(job.device->IsPhotoImage(Photo(300, 200), GShortRect{0, 0, 40, 300}));
  EXPECT_FALSE(job.device->IsPhotoImage(Photo(41, 41), big));  // width + height not above 100
  EXPECT_TRUE(job.device->IsPhotoImage(Photo(50, 51), big));
  EXPECT_FALSE(job.device->IsPhotoImage(Office(300, 200), big));
  EXPECT_FALSE(job.device->IsPhotoImage(OneBit(300, 200, 0x55), big));
}

TEST(OstrelRaster, ImagesAreCutToTheInsideClip) {
  RasterJob job(0, true);
  GState* graphic_state = job.device->GetSubState(attrid::kGraphicState);
  graphic_state->SetAttribute(new GClipToSingleRectangle(GShortRect{0, 0, 50, 50}, GClip::kInside, GClip::kWinding, 177));
  // Wholly outside: nothing at all.
  EXPECT_TRUE(job.Draw(Office(64, 48), 100, 200).empty());
  // Partly inside: the part inside.
  const auto cut = job.Draw(Office(64, 48), 10, 20);
  const auto begin = WithOp(cut, kBeginImage);
  ASSERT_EQ(begin.size(), 1u);
  EXPECT_EQ(begin[0]->Find(0x67)->value.Text(), "uint16_xy(40,30)");
  // An outside clip does not cut the image.
  graphic_state->SetAttribute(new GClipToSingleRectangle(GShortRect{0, 0, 50, 50}, GClip::kOutside, GClip::kWinding, 177));
  const auto whole = job.Draw(Office(64, 48), 100, 200);
  ASSERT_EQ(WithOp(whole, kBeginImage).size(), 1u);
  EXPECT_EQ(WithOp(whole, kBeginImage)[0]->Find(0x67)->value.Text(), "uint16_xy(64,48)");
}

// A page printed at half scale, its page transform written: a pre-scaled raster (a band already at the
// page's final scale) lands at its own size from the transform's offset, a plain raster at half size,
// and a plain raster after the pre-scaled one is at half size again.
TEST(OstrelRaster, PreScaledRastersLandAtTheirOwnSizeOnAScaledPage) {
  RasterJob job(0, false);
  auto* transform = new GTransformAttribute(0, GShortPoint{30, 20}, 0.5f, 0.5f);
  job.device->GetSubState(attrid::kGraphicState)->SetAttribute(transform);
  ASSERT_EQ(job.device->VisitTransform(transform), 0);
  const GBitmap black = OneBit(8, 6, 0x00);
  GRasterGraphic before(black, black.GetBounds(), GShortRect{100, 40, 108, 46}, GBitmap(), nullptr, 0);
  GPreScaledRasterGraphic band(black, black.GetBounds(), GShortRect{10, 40, 18, 46}, GBitmap(), nullptr, 0);
  GRasterGraphic after(black, black.GetBounds(), GShortRect{200, 100, 208, 106}, GBitmap(), nullptr, 0);
  for (GRasterGraphic* graphic : {&before, static_cast<GRasterGraphic*>(&band), &after}) {
    ASSERT_EQ(job.device->DrawRaster(graphic), 0);
  }
  drvtest::XLTokens tokens;
  tokens.commands.emplace_back().op = static_cast<uint8_t>(XLOp::BeginPage);
  for (const XLCommand& c : job.Commands()) tokens.commands.push_back(c);
  tokens.commands.emplace_back().op = static_cast<uint8_t>(XLOp::EndPage);
  const drvtest::XLRasterPages read = drvtest::XLReadRasterPages(tokens, {200, 100, 0, 0});
  ASSERT_TRUE(read.ok) << read.error;
  ASSERT_EQ(read.pages.size(), 1u);
  // On the physical page: the offset plus half the plain rasters' rectangles, the offset plus the band's.
  const GShortRect black_areas[] = {{80, 40, 84, 43}, {40, 60, 48, 66}, {130, 70, 134, 73}};
  for (int y = 0; y < 100; ++y) {
    for (int x = 0; x < 200; ++x) {
      bool inside = false;
      for (const GShortRect& r : black_areas) inside |= x >= r.left && x < r.right && y >= r.top && y < r.bottom;
      ASSERT_EQ(read.pages[0].At(x, y), inside ? 0u : 0xFFFFFFu) << "at (" << x << ", " << y << ")";
    }
  }
}

TEST(OstrelRaster, PalettesOfIndexedImagesFollowTheOutput) {
  {
    RasterJob job(0, false);
    EXPECT_EQ(TextOstrelras(job.Draw(OneBit(8, 2, 0xF0), 0, 0))[0],
              "SetColorSpace ColorSpace=ubyte(1) PaletteDepth=ubyte(2) PaletteData=ubyte_array(0,255)");
    const auto commands = job.Draw(OneBit(8, 2, 0xF0), 0, 0);
    EXPECT_EQ(WithOp(commands, kBeginImage)[0]->Find(0x64)->value.Text(), "ubyte(1)");
    EXPECT_EQ(WithOp(commands, kBeginImage)[0]->Find(0x62)->value.Text(), "ubyte(0)");
  }
  {
    RasterJob job(0, true);
    EXPECT_EQ(TextOstrelras(job.Draw(OneBit(8, 2, 0xF0), 0, 0))[0],
              "SetColorSpace ColorSpace=ubyte(2) PaletteDepth=ubyte(2) PaletteData=ubyte_array(0,0,0,255,255,255)");
  }
}

TEST(OstrelRaster, BlocksHoldAboutSixteenKilobytesAndAtLeastOneRow) {
  struct Case {
    int width;
    int height;
    std::vector<std::pair<int, int>> blocks;  // start line, lines
  } cases[] = {
      // Colour rows of 3000 bytes: 5 to a block.
      {1000, 12, {{0, 5}, {5, 5}, {10, 2}}},
      // Rows of 16383 bytes padded to exactly 16384: one to a block.
      {5461, 3, {{0, 1}, {1, 1}, {2, 1}}},
      // Longer rows double the block: 24000-byte rows still go one at a time in 32768 bytes.
      {8000, 2, {{0, 1}, {1, 1}}},
  };
  for (const Case& c : cases) {
    RasterJob job(0, true);
    const auto commands = job.Draw(Office(c.width, c.height), 0, 0);
    std::vector<std::pair<int, int>> blocks;
    for (const XLCommand* r : WithOp(commands, kReadImage)) {
      blocks.emplace_back(static_cast<int>(r->Find(kStartLine)->value.values[0]),
                          static_cast<int>(r->Find(kBlockHeight)->value.values[0]));
    }
    EXPECT_EQ(blocks, c.blocks) << c.width;
  }
}

TEST(OstrelRaster, HatchPatternsAreScaledToTheResolution) {
  RasterJob job(4, false);
  // A 16 x 8 hatch at 600 dpi: k = 4, a square of the smaller side.
  EXPECT_TRUE(job.device->DefineRasterPattern(OneBit(16, 8, 0x81), true, true, 1));
  EXPECT_EQ(TextOstrelras(job.Commands()),
            (Lines{"SetColorSpace ColorSpace=ubyte(1) PaletteDepth=ubyte(2) PaletteData=ubyte_array(0,255)",
                   "SetCursor Point=sint16_xy(0,0)",
                   "BeginRastPattern ColorMapping=ubyte(1) ColorDepth=ubyte(0) SourceWidth=uint16(16) "
                   "SourceHeight=uint16(8) DestinationSize=uint16_xy(32,32) PatternDefineID=sint16(1) "
                   "PatternPersistence=ubyte(0)",
                   "ReadRastPattern StartLine=uint16(0) BlockHeight=uint16(8) CompressMode=ubyte(0) data8[32]=81 81 00 "
                   "00 81 81 00 00 81 81 00 00 81 81 00 00 81 81 00 00 81 81 00 00 81 81 00 00 81 81 00 00",
                   "EndRastPattern"}));
  // A pattern that is not a hatch keeps its size unless pattern scaling is on.
  EXPECT_TRUE(job.device->DefineRasterPattern(OneBit(16, 8, 0x81), false, false, 1));
  EXPECT_EQ(WithOp(job.Commands(), 0xB3)[0]->Find(0x67)->value.Text(), "uint16_xy(8,8)");
  // No bitmap, no pattern: the source becomes null.
  EXPECT_EQ(job.device->SelectRasterPaint(true, GBitmap(), false, false), 0);
  EXPECT_EQ(TextOstrelras(job.Commands()), (Lines{"SetPenSource NullPen=ubyte(0)"}));
  EXPECT_EQ(job.device->GetPenKind(), GOstrelPaintKind::kPattern);
  EXPECT_EQ(job.device->SelectRasterPaint(false, OneBit(8, 8, 0xAA), true, true), 0);
  const auto commands = job.Commands();
  EXPECT_EQ(commands.back().Text(), "SetBrushSource PatternSelectID=sint16(1)");
  EXPECT_EQ(job.device->GetBrushKind(), GOstrelPaintKind::kHatch);
}

// A raster paint, as pen or as brush, defines its bitmap as pattern 1 and selects it (a null source when
// there is nothing to define), and sets the pen or brush kind, which decides whether a transparent fill is
// painted with opaque transfer modes.
TEST(OstrelRaster, RasterPaintsDefinePatternOneAndSelectIt) {
  struct Case {
    const char* name;
    bool color;
    bool scaling;  // pattern scaling of the document
    bool as_pen;
    GBitmap pattern;
    bool hatch;
    bool hatch_like;
    const char* mapping;  // ColorMapping and DestinationSize of the pattern; none when none is defined
    const char* size;
    std::string select;
    GOstrelPaintKind kind;
    bool opaque_fill;
  } cases[] = {
      {"hatch brush", false, false, false, OneBit(8, 8, 0x81), true, true, "ubyte(1)", "uint16_xy(32,32)",
       "SetBrushSource PatternSelectID=sint16(1)", GOstrelPaintKind::kHatch, false},
      {"pattern brush", false, false, false, OneBit(16, 8, 0x81), false, false, "ubyte(1)", "uint16_xy(8,8)",
       "SetBrushSource PatternSelectID=sint16(1)", GOstrelPaintKind::kPattern, true},
      {"pattern brush, scaled", false, true, false, OneBit(16, 8, 0x81), false, false, "ubyte(1)", "uint16_xy(32,32)",
       "SetBrushSource PatternSelectID=sint16(1)", GOstrelPaintKind::kPattern, true},
      {"hatch-like brush, not scaled", false, true, false, OneBit(16, 8, 0x81), false, true, "ubyte(1)",
       "uint16_xy(8,8)", "SetBrushSource PatternSelectID=sint16(1)", GOstrelPaintKind::kHatch, false},
      {"colour pattern pen", true, false, true, Photo(12, 10), false, false, "ubyte(0)", "uint16_xy(10,10)",
       "SetPenSource PatternSelectID=sint16(1)", GOstrelPaintKind::kPattern, true},
      {"hatch pen", true, false, true, OneBit(8, 8, 0x18), true, true, "ubyte(1)", "uint16_xy(32,32)",
       "SetPenSource PatternSelectID=sint16(1)", GOstrelPaintKind::kHatch, false},
      {"brush without a bitmap", false, false, false, GBitmap(), false, false, nullptr, nullptr,
       "SetBrushSource NullBrush=ubyte(0)", GOstrelPaintKind::kPattern, true},
      {"pen without a bitmap", false, false, true, GBitmap(), true, true, nullptr, nullptr,
       "SetPenSource NullPen=ubyte(0)", GOstrelPaintKind::kHatch, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Job job;
    ASSERT_EQ(job.Start(ValueState(attrid::kDocumentState, {{296, static_cast<int16_t>(c.color ? 0 : 1)},
                                                            {277, static_cast<int16_t>(c.scaling ? 1 : 0)}})),
              0);
    ASSERT_EQ(job.Page(), 0);
    job.Clear();
    GRasterPaint paint(c.pattern, c.hatch ? 1 : 0, c.hatch_like ? 1 : 0);
    EXPECT_EQ(c.as_pen ? paint.AcceptAsPen(*job.device) : paint.AcceptAsBrush(*job.device), 0);
    const auto tokens = XLTokenize(job.Out());
    ASSERT_TRUE(tokens.ok) << tokens.error;
    job.Clear();
    const auto begins = WithOp(tokens.commands, 0xB3);
    if (c.size == nullptr) {
      EXPECT_TRUE(begins.empty());
    } else {
      ASSERT_EQ(begins.size(), 1u);
      EXPECT_EQ(begins[0]->Find(0x64)->value.Text(), c.mapping);
      EXPECT_EQ(begins[0]->Find(0x67)->value.Text(), c.size);
      EXPECT_EQ(begins[0]->Find(0x69)->value.Text(), "sint16(1)");  // PatternDefineID
    }
    ASSERT_FALSE(tokens.commands.empty());
    EXPECT_EQ(tokens.commands.back().Text(), c.select);
    EXPECT_EQ(c.as_pen ? job.device->GetPenKind() : job.device->GetBrushKind(), c.kind);

    // A transparent fill: with no brush the pen's kind decides.
    if (c.as_pen) {
      GNoBrush no_brush;
      job.device->VisitNoBrush(&no_brush);
    }
    GRasterOperation transparent(0xAACC, GRasterOperation::kTransparency, 183);
    job.device->VisitRasterOperation(&transparent);
    job.Clear();
    GRectangleGraphic box(GShortRect{0, 0, 10, 10}, nullptr, 0);
    job.device->DrawRectangle(&box);
    const auto painted = XLTokenize(job.Out());
    ASSERT_TRUE(painted.ok) << painted.error;
    const Lines fill = painted.Lines();
    EXPECT_EQ(std::count(fill.begin(), fill.end(), "SetPatternTxMode TxMode=ubyte(0)"), c.opaque_fill ? 1 : 0);
  }
}

}  // namespace

namespace {

// Trace lines that contain a text.
std::vector<std::string> Containing(const std::vector<std::string>& lines, const std::string& text) {
  std::vector<std::string> found;
  for (const auto& l : lines) {
    if (l.find(text) != std::string::npos) found.push_back(l);
  }
  return found;
}

TEST(OstrelRaster, OneJpegAreaServesTheJobAndIsReleasedAtItsEnd) {
  RasterJob job(512, true);
  const GJpegOutputArea& area = job.device->GetJpegOutputArea();
  EXPECT_EQ(area.GetCapacity(), 0u);
  const auto first = job.Draw(Photo(300, 200));
  EXPECT_EQ(Modes(first), std::vector<int>{2});
  EXPECT_EQ(area.GetCapacity(), 300u * 200 * 3);
  const uint8_t* data = area.GetData();
  // A smaller photo reuses the area; a larger one grows it.
  EXPECT_EQ(Modes(job.Draw(Photo(200, 100))), std::vector<int>{2});
  EXPECT_EQ(area.GetData(), data);
  EXPECT_EQ(area.GetCapacity(), 300u * 200 * 3);
  EXPECT_EQ(Modes(job.Draw(Photo(400, 200))), std::vector<int>{2});
  EXPECT_EQ(area.GetCapacity(), 400u * 200 * 3);
  // The first photo again: the same stream as from a fresh area.
  const auto again = job.Draw(Photo(300, 200));
  EXPECT_EQ(WithOp(again, kReadImage).at(0)->data, WithOp(first, kReadImage).at(0)->data);
  EXPECT_EQ(job.End(), 0);
  EXPECT_EQ(area.GetCapacity(), 0u);
}

TEST(OstrelRaster, AJpegTheAreaCannotHoldFallsBackToDeltaRowsAndSaysSo) {
  std::vector<std::string> trace;
  drvtrace::ScopedSink sink([&](std::string_view line) { trace.emplace_back(line); });
  RasterJob job(512, true);
  job.device->GetJpegOutputArea().SetLimit(300 * 200 * 3 - 1);
  const auto fallback = job.Draw(Photo(300, 200));
  const auto modes = Modes(fallback);
  ASSERT_FALSE(modes.empty());
  for (int m : modes) EXPECT_EQ(m, 3);
  EXPECT_EQ(Containing(trace, "JPEG refused for a 300x200 image").size(), 1u);
  EXPECT_EQ(Containing(trace, "JPEG falls back to delta rows").size(), 1u);

  // The fallback is the image as a colour office image of the same size is sent: delta rows from the
  // start, with nothing left over from the attempt.
  RasterJob delta(4, true);
  EXPECT_EQ(TextOstrelras(fallback), TextOstrelras(delta.Draw(Photo(300, 200))));

  // Within the limit nothing is traced.
  trace.clear();
  EXPECT_EQ(Modes(job.Draw(Photo(100, 100))), std::vector<int>{2});
  EXPECT_TRUE(Containing(trace, "JPEG").empty());
}

}  // namespace

namespace {

// A photograph of more than one strip goes as one JPEG image whose stream has restart markers, and the job
// is the same byte for byte whether its strips were compressed on no thread pool or on 1, 2 or 8 threads.
TEST(OstrelRaster, AJpegInStripsIsOneImageAndTheJobDoesNotDependOnTheThreads) {
  const GBitmap photo = Photo(1000, 1100);  // strips of 512 lines: three
  auto print = [&](GWorkerPool* workers) {
    RasterJob job(512, true);
    job.device->SetWorkers(workers);
    GRasterGraphic graphic(photo, photo.GetBounds(), GShortRect{100, 200, 1100, 1300}, GBitmap(), nullptr, 0);
    EXPECT_EQ(job.device->DrawRaster(&graphic), 0);
    EXPECT_EQ(job.EndPage(), 0);
    EXPECT_EQ(job.End(), 0);
    return job.Out();
  };
  const std::vector<uint8_t> alone = print(nullptr);
  const auto tokens = XLTokenize(alone);
  ASSERT_TRUE(tokens.ok) << tokens.error;
  const auto reads = WithOp(tokens.commands, kReadImage);
  ASSERT_EQ(reads.size(), 1u);
  EXPECT_EQ(Modes(tokens.commands), std::vector<int>{2});
  const std::vector<uint8_t>& stream = reads[0]->data;
  size_t restarts = 0;
  for (size_t i = 0; i + 1 < stream.size(); ++i) restarts += stream[i] == 0xFF && (stream[i + 1] & 0xF8) == 0xD0;
  EXPECT_EQ(restarts, 2u);
  for (unsigned threads : {1u, 2u, 8u}) {
    GWorkerPool pool(threads);
    EXPECT_EQ(print(&pool), alone) << threads << " threads";
  }
}

// The strips read the photo's rows themselves only when it is placed 1:1; a photo reduced on the host or
// cut by a clip has its rows pulled in order through the scaling and the clip, and its job does not depend
// on the threads either.
TEST(OstrelRaster, AJpegInStripsOfScaledOrClippedRowsDoesNotDependOnTheThreads) {
  const GBitmap photo = Photo(1000, 1100);
  struct Case {
    const char* name;
    GShortRect destination;
    GShortRect clip;  // empty: none
    const char* size;
  };
  const Case cases[] = {
      {"reduced", {100, 200, 900, 1080}, {}, "uint16_xy(800,880)"},
      {"clipped", {100, 200, 1100, 1300}, {150, 250, 1050, 1290}, "uint16_xy(900,1040)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto print = [&](GWorkerPool* workers) {
      RasterJob job(512, true);
      job.device->SetWorkers(workers);
      if (c.clip.right > c.clip.left) {
        job.device->GetSubState(attrid::kGraphicState)
            ->SetAttribute(new GClipToSingleRectangle(c.clip, GClip::kInside, GClip::kWinding, 177));
      }
      GRasterGraphic graphic(photo, photo.GetBounds(), c.destination, GBitmap(), nullptr, 0);
      EXPECT_EQ(job.device->DrawRaster(&graphic), 0);
      EXPECT_EQ(job.EndPage(), 0);
      EXPECT_EQ(job.End(), 0);
      return job.Out();
    };
    const std::vector<uint8_t> alone = print(nullptr);
    const auto tokens = XLTokenize(alone);
    ASSERT_TRUE(tokens.ok) << tokens.error;
    EXPECT_EQ(Modes(tokens.commands), std::vector<int>{2});
    const auto begin = WithOp(tokens.commands, kBeginImage);
    ASSERT_EQ(begin.size(), 1u);
    EXPECT_EQ(begin[0]->Find(0x67)->value.Text(), c.size);
    const auto reads = WithOp(tokens.commands, kReadImage);
    ASSERT_EQ(reads.size(), 1u);
    const std::vector<uint8_t>& stream = reads[0]->data;
    size_t restarts = 0;
    for (size_t i = 0; i + 1 < stream.size(); ++i) restarts += stream[i] == 0xFF && (stream[i + 1] & 0xF8) == 0xD0;
    EXPECT_GE(restarts, 1u) << "more than one strip";
    for (unsigned threads : {1u, 2u, 8u}) {
      GWorkerPool pool(threads);
      EXPECT_EQ(print(&pool), alone) << threads << " threads";
    }
  }
}

}  // namespace
