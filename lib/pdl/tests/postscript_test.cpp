// The PostScript back-end: the job, its page device, application PostScript, drawing and images, read
// back as lines, and whole jobs run by the renderer.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "core/objstream.h"
#include "core/vstream.h"
#include "graphics/bitmap.h"
#include "graphics/clip.h"
#include "graphics/graphic.h"
#include "graphics/palette.h"
#include "graphics/passthru.h"
#include "graphics/raster.h"
#include "graphics/rpaint.h"
#include "graphics/shape.h"
#include "graphics/transform.h"
#include "pclxl/tests/xlclasses.h"
#include "pdl/pcl5e.h"
#include "pstest.h"

namespace {

using pstest::ValueState;
using Lines = std::vector<std::string>;

// Runs the PostScript back-end through a job harness that starts a document, opens and ends pages
// and collects the text written. Most checks take that text, which also empties it, and compare it
// as a whole, by lines or by the page-device keys picked out of it; the order is document start,
// page, drawing, page end, document end. Closing the carried channel delivers the last page end.
// The drawing tests throw away the header and page set-up first, so that exact comparisons see
// drawing operators alone. The last tests hand whole jobs to Ghostscript and measure the ink per
// page, and are skipped where it is not installed.
bool Has(const std::string& text, const std::string& line) {
  const Lines lines = drvtest::PsLines(text);
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// The page-device requests of the text, one list of keys per set-up (the document's, then each page's that
// has any): each key a feature of its own, "[{<< key >> setpagedevice} stopped cleartomark" between
// "%%BeginFeature:" and "%%EndFeature". The colour model is left out.
std::vector<Lines> PageDevices(const std::string& text) {
  std::vector<Lines> found;
  const Lines lines = drvtest::PsLines(text);
  const std::string open = "[{<< ", close = " >> setpagedevice} stopped cleartomark";
  Lines keys;
  // Closes the list being gathered. An empty one is dropped, so a page set-up without requests
  // leaves no entry and the size of the result counts the set-ups that wrote something.
  auto flush = [&] {
    if (!keys.empty()) found.push_back(keys);
    keys.clear();
  };
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (line == "%%BeginSetup" || line == "%%BeginPageSetup") flush();
    // A request counts only when it stands alone between its two feature comments. The tests for
    // the first and last line come before the neighbours are read, so the indexes stay inside the
    // list.
    if (i == 0 || lines[i - 1].rfind("%%BeginFeature: ", 0) != 0 || i + 1 >= lines.size() ||
        lines[i + 1] != "%%EndFeature")
      continue;
    // The length test has to precede the compare: on a line shorter than the closing text, the
    // unsigned subtraction would wrap round to a huge position.
    if (line.rfind(open, 0) != 0 || line.size() < open.size() + close.size() ||
        line.compare(line.size() - close.size(), close.size(), close) != 0)
      continue;
    const std::string key = line.substr(open.size(), line.size() - open.size() - close.size());
    if (key.rfind("/ProcessColorModel", 0) != 0) keys.push_back(key);
  }
  // No further set-up line follows the last list, so it is closed here.
  flush();
  return found;
}

TEST(PostScriptJob, WritesAGoldenTwoPageJob) {
  pstest::Job job;
  // Three copies are asked for so that the set-up below has to say /Collate true.
  ASSERT_EQ(job.Start(ValueState(attrid::kDocumentState, {{attrid::kPrinterCopies, 3}})), 0);
  EXPECT_EQ(job.Take(), "");  // the header waits for the first page
  ASSERT_EQ(job.Page(pstest::MediaPage(1, 6, 0, "a)b\\")), 0);
  ASSERT_EQ(job.EndPage(), 0);
  ASSERT_EQ(job.Page(pstest::MediaPage(1, 6, 0, "a)b\\")), 0);
  ASSERT_EQ(job.EndPage(), 0);
  ASSERT_EQ(job.End(), 0);
  const std::string text = job.Text();
  const Lines lines = drvtest::PsLines(text);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front(), "%!PS-Adobe-3.0");
  EXPECT_EQ(lines.back(), "%%EOF");
  EXPECT_TRUE(Has(text, "%%Title: doc"));
  EXPECT_TRUE(Has(text, "%%Page: 1 1"));
  EXPECT_TRUE(Has(text, "%%Page: 2 2"));
  EXPECT_TRUE(Has(text, "%%Pages: 2"));
  EXPECT_EQ(drvtest::CountOf(text, "AS\r\ngrestore\r\n"), 2u);

  // The set-up's dictionary: every key the document start and the first page raised; the second page, on
  // the same media, writes none.
  const std::vector<Lines> devices = PageDevices(text);
  // A single entry for two pages: the second page repeats the first one's media, so its page
  // set-up has no request to make.
  ASSERT_EQ(devices.size(), 1u);
  const Lines setup = {"/DeferredMediaSelection true", "/HWResolution [600 600]", "/PreRenderingEnhance false",
                       "/PageSize [612 792] /ImagingBBox null", "/MediaType (a\\)b\\\\)",
                       "/Collate true", "/Duplex false", "/PostRenderingEnhance true",
                       "/Parsimo false"};
  // The whole list is compared, so the order of the keys is fixed as well as their values. A new
  // page-device key has to be added at its place in the list.
  EXPECT_EQ(devices[0], setup);
  EXPECT_LT(text.find("%%BeginSetup"), text.find("/Collate true"));
  EXPECT_LT(text.find("/Collate true"), text.find("%%EndSetup"));
  // The document's copies are the job header's (PJL): the page device does not ask for them again.
  EXPECT_FALSE(Has(text, "/NumCopies"));

  // One page end per page: the next page start ends a page, the channel's close the last one.
  EXPECT_EQ(job.log.page_ends.size(), 1u);
  job.carried->Close();
  EXPECT_EQ(job.log.page_ends.size(), 2u);
}

TEST(PostScriptJob, AChangedMediaWritesItsDictionaryAtItsPageSetUp) {
  pstest::Job job;
  ASSERT_EQ(job.Start(), 0);
  ASSERT_EQ(job.Page(pstest::MediaPage(1)), 0);
  ASSERT_EQ(job.EndPage(), 0);
  // Discards the document set-up and the first page, so that the /PageSize found below can only be
  // the second page's.
  job.Take();
  // At 600 dots per inch, 5100 by 8400 dots are 8.5 by 14 inches, or 612 by 1008 points, the size
  // expected in the request.
  ASSERT_EQ(job.Page(pstest::MediaPage(6, 6, 0, nullptr, 5100, 8400)), 0);
  const std::string text = job.Take();
  EXPECT_EQ(PageDevices(text), std::vector<Lines>{Lines{"/PageSize [612 1008] /ImagingBBox null"}});
  EXPECT_LT(text.find("%%BeginPageSetup"), text.find("/PageSize"));
  EXPECT_LT(text.find("/PageSize"), text.find("%%EndPageSetup"));
}

// The document's copies are counted once, in the job header: the page device holds only the collation.
TEST(PostScriptJob, WritesCollationButNotTheDocumentsCopies) {
  // Collation is on for 3 copies and off for 1; a count of 0 is treated like a single copy.
  const struct {
    int16_t copies;
    Lines keys;
  } cases[] = {
      {1, {"/Collate false"}},
      {3, {"/Collate true"}},
      {0, {"/Collate false"}},
  };
  for (const auto& c : cases) {
    pstest::Job job;
    ASSERT_EQ(job.Start(ValueState(attrid::kDocumentState, {{attrid::kPrinterCopies, c.copies}})), 0);
    ASSERT_EQ(job.Page(), 0);
    const std::vector<Lines> devices = PageDevices(job.Take());
    ASSERT_FALSE(devices.empty());
    Lines keys;
    // /NumCopies is gathered together with /Collate although no row expects it: if it were
    // written, the comparison would fail.
    for (const auto& k : devices[0])
      if (k.rfind("/NumCopies", 0) == 0 || k.rfind("/Collate", 0) == 0) keys.push_back(k);
    EXPECT_EQ(keys, c.keys) << "copies " << c.copies;
  }
}

TEST(PostScriptJob, WritesTheDuplexKeyByOrientationAndTumbleInversion) {
  const std::string fiery_true =
      "userdict /FieryXJdict known {/Duplex true /Tumble true}{/Duplex true /Tumble false} ifelse";
  const std::string fiery_false =
      "userdict /FieryXJdict known {/Duplex true /Tumble false}{/Duplex true /Tumble true} ifelse";
  // At orientation 0 without inversion, duplex 1 tumbles and duplex 2 does not. At orientation 1
  // the choice is left to the device: the text looks for a dictionary in userdict and picks
  // opposite tumble values for found and not found. Inversion turns duplex 1 at orientation 0 to
  // no tumble, and at orientation 3 gives duplex 2 a plain value in place of the lookup. Duplex 0
  // writes no tumble at all.
  const struct {
    int32_t duplex, orientation, inversion;
    std::string text;
  } cases[] = {
      {1, 0, 0, "/Duplex true /Tumble true"},  {1, 0, 1, "/Duplex true /Tumble false"},
      {1, 1, 0, fiery_false},                  {1, 3, 1, fiery_false},
      {2, 0, 0, "/Duplex true /Tumble false"}, {2, 2, 1, "/Duplex true /Tumble false"},
      {2, 1, 0, fiery_true},                   {2, 3, 1, "/Duplex true /Tumble false"},
      {0, 0, 0, "/Duplex false"},              {0, 1, 1, "/Duplex false"},
  };
  for (const auto& c : cases) {
    GPSWriter w;
    // A writer of its own, without a job around it, lets the three settings be combined freely.
    // The sink just gathers the bytes as text.
    struct Sink : GPSSink {
      void Write(const uint8_t* b, uint32_t n) override { text.append(reinterpret_cast<const char*>(b), n); }
      std::string text;
    } sink;
    w.SetSink(&sink);
    w.SetOrientation(c.orientation);
    w.SetTumbleInversion(c.inversion);
    // The settings must be in place before the page device is written, and the flush must come
    // before the sink's text is read, as bytes may still be waiting in the writer.
    w.SetDuplex(c.duplex);
    w.WritePageDevice();
    w.Flush();
    const std::vector<Lines> devices = PageDevices(sink.text);
    ASSERT_EQ(devices.size(), 1u);
    Lines duplex;
    // Searched anywhere in the key, because the conditional form starts with userdict and not with
    // /Duplex.
    for (const auto& k : devices[0])
      if (k.find("Duplex") != std::string::npos) duplex.push_back(k);
    EXPECT_EQ(duplex, Lines{c.text}) << c.duplex << " " << c.orientation << " " << c.inversion << "\n"
                                        << sink.text;
  }
}

TEST(PostScriptJob, ApplicationPostScriptWritesNoStructure) {
  pstest::Job job;
  ASSERT_EQ(job.Start(ValueState(attrid::kDocumentState, {{attrid::kDeviceValue, 1}})), 0);
  ASSERT_EQ(job.Page(), 0);
  // The application's own first line is "%!PS" without "-Adobe", so the count of zero for the
  // job's header below is not disturbed by it.
  const std::string data = "%!PS\r\n/x 1 def\r\n";
  ASSERT_EQ(job.Play(GCountedPtr(new GPassThroughCommand(reinterpret_cast<const uint8_t*>(data.data()),
                                                         static_cast<uint16_t>(data.size()), classid::kPostScript,
                                                         0))),
            0);
  ASSERT_EQ(job.EndPage(), 0);
  ASSERT_EQ(job.End(), 0);
  const std::string text = job.Text();
  EXPECT_EQ(drvtest::CountOf(text, "%%Page"), 0u);
  EXPECT_EQ(drvtest::CountOf(text, "%%Trailer"), 0u);
  EXPECT_EQ(drvtest::CountOf(text, "%!PS-Adobe"), 0u);
  // The data must be found in one piece, line ends included: nothing may be inserted into it or
  // changed.
  EXPECT_NE(text.find(data), std::string::npos);
  // Leaving out the structure comments does not leave out the page end: closing the channel still
  // reports one.
  job.carried->Close();
  EXPECT_EQ(job.log.page_ends.size(), 1u);
}

TEST(PostScriptJob, BinaryOutputSwitchesToTbcpAndQuotesItsData) {
  pstest::Job job;
  ASSERT_EQ(job.Start(ValueState(attrid::kDocumentState,
                                 {{attrid::kBinaryOutput, 0}, {attrid::kPrintColorAsGray, 1}, {attrid::kImageEncoding, 0}})),
            0);
  ASSERT_EQ(job.Page(), 0);
  // The values 0 to 63 take in the control codes that the binary protocol has to quote, among them
  // the quoting byte 1 itself.
  std::vector<uint8_t> data(64);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i);  // control bytes among them
  GBitmapDescription d;
  d.owns = 0;
  d.pixels = data.data();
  d.data_size = static_cast<uint32_t>(data.size());
  d.right = 8;
  d.bottom = 8;
  d.bits_per_pixel = 8;
  GBitmap bitmap(d);
  // The description borrows the vector's bytes (owns is 0); this makes the bitmap hold its own
  // before it is handed to the raster.
  bitmap.MakeOwned();
  GRasterGraphic image(bitmap, bitmap.GetBounds(), GShortRect{100, 100, 108, 108}, GBitmap(), nullptr, 0);
  ASSERT_EQ(job.device->DrawRaster(&image), 0);
  ASSERT_EQ(job.EndPage(), 0);
  ASSERT_EQ(job.End(), 0);
  const std::string text = job.Text();
  ASSERT_GE(text.size(), 2u);
  // Control-A and M switch the channel to the tagged binary protocol. They stand before the quoted
  // data, so decoding starts at the third byte.
  EXPECT_EQ(text.substr(0, 2), std::string("\x01M"));
  const drvtest::TbcpDecoded decoded = drvtest::DecodeTbcp(std::vector<uint8_t>(text.begin() + 2, text.end()));
  ASSERT_TRUE(decoded.ok);
  const std::string plain(decoded.bytes.begin(), decoded.bytes.end());
  EXPECT_EQ(plain.rfind("%!PS-Adobe-3.0\r\n", 0), 0u);
  // The image's rows go in binary after "0 l" and its line end, their control bytes quoted.
  EXPECT_NE(plain.find("0 8 0 0 AQ\r\n0 l \r\n"), std::string::npos);
  // The search starts behind the switch, whose own first byte is a control-A and would satisfy it
  // without any quoting.
  EXPECT_NE(text.find('\x01', 2), std::string::npos);
}

TEST(PostScriptJob, ASecondDocumentStartsAfresh) {
  pstest::Job job;
  // The same job object is used twice. The count of page ends grows by one per document, and the
  // events filtered below must show a begin and an end for each, with none left over from the
  // first.
  for (int document = 0; document < 2; ++document) {
    ASSERT_EQ(job.Start(), 0);
    ASSERT_EQ(job.Page(), 0);
    ASSERT_EQ(job.EndPage(), 0);
    ASSERT_EQ(job.End(), 0);
    job.carried->Close();
    EXPECT_EQ(job.log.page_ends.size(), static_cast<size_t>(document + 1));
  }
  Lines pages;
  for (const auto& e : job.log.events)
    if (e == "BeginPage" || e == "EndPage") pages.push_back(e);
  EXPECT_EQ(pages, (Lines{"BeginPage", "EndPage", "BeginPage", "EndPage"}));
}

TEST(PostScriptJob, AFailedWriteIsAnsweredOnceAndStopsTheOutput) {
  pstest::Job job;
  ASSERT_EQ(job.Start(), 0);
  // Set after the start, since the header is held back until the first page: the page is then the
  // first call to write and the one that reports the error. With 0, the very first write already
  // fails.
  job.log.fail_from_write = 0;
  job.log.fail_code = 7;
  EXPECT_EQ(job.Page(), 7);
  // The error was answered by the page call, so ending the page reports success although output is
  // now switched off.
  EXPECT_EQ(job.EndPage(), 0);
  EXPECT_FALSE(job.device->IsOutputEnabled());
}

TEST(PostScriptObject, RoundTripsItsPersistedFields) {
  // The class entries must stay registered while the object is restored from bytes, so this object
  // lives to the end of the test.
  xltest::GLayerClasses registration({Pcl5eClassEntries(), PostScriptClassEntries()});
  pstest::Job job;
  ASSERT_EQ(job.Start(ValueState(attrid::kDocumentState, {{attrid::kPrintColorAsGray, 0}})), 0);
  ASSERT_EQ(job.device->GetColor(), 1);
  const std::vector<uint8_t> bytes = StoreToBytes(job.device.get(), kBinaryKind);
  std::string why;
  GCountedPtr back = RestoreFromBytes(bytes, kBinaryKind, &why);
  ASSERT_TRUE(back) << why;
  ASSERT_EQ(back->TypeId(), classid::kPostScript);
  const auto* restored = back.As<GPostScript>();
  EXPECT_EQ(restored->GetColor(), 1);
  EXPECT_EQ(restored->GetXResolution(), 600);
  EXPECT_EQ(restored->GetYResolution(), 600);
  // Storing the restored object again must give identical bytes, which also covers stored fields
  // that have no check of their own above.
  EXPECT_EQ(StoreToBytes(restored, kBinaryKind), bytes);
  GPostScript copy(*restored);
  EXPECT_TRUE(copy.Equals(restored));
}

// ---- drawing ---------------------------------------------------------------------------------------------

struct PageJob : pstest::Job {
  // Leaves a job with an open page and empty text, ready for drawing. The checks are EXPECT
  // because the ASSERT macros return from the function and cannot be used in a constructor.
  PageJob(bool color = true) {
    EXPECT_EQ(Start(ValueState(attrid::kDocumentState, {{attrid::kPrintColorAsGray, color ? int16_t{0} : int16_t{1}}})),
              0);
    EXPECT_EQ(Page(), 0);
    Take();
  }
};

// The list points into the vector's storage, so the vector must outlive it and must not grow while
// it is in use.
GPointList Points(std::vector<GShortPoint>& points) {
  return GPointList{1, points.data(), points.data(), static_cast<uint32_t>(points.size())};
}

TEST(PostScriptDrawing, WritesShapesInAndOutsideAPath) {
  PageJob job;
  GRectangleGraphic box(GShortRect{10, 20, 110, 90}, nullptr, 0);
  job.device->DrawRectangle(&box);
  // The corners 10,20 and 110,90 come out as width, height, left and top: 100 70 10 20.
  EXPECT_EQ(job.Take(), "O\r\n100 70 10 20 B\r\n");

  // A rectangle inside a path is a path piece only; a closed sub-path gets N, the outer path none.
  GPathGraphic path(nullptr, 0);
  auto* sub = new GPathGraphic(nullptr, 0);
  std::vector<GShortPoint> line{{5, 5}, {300, 5}};
  sub->AddChild(new GPolyLineGraphic(Points(line), nullptr, 0));
  sub->SetClosed();
  path.AddChild(sub);
  // Corners 1,2 and 3,4 give 2 2 1 2, the same order as for the filled box, but with BP in place
  // of B and no O of its own.
  path.AddChild(new GRectangleGraphic(GShortRect{1, 2, 3, 4}, nullptr, 0));
  path.SetClosed();
  EXPECT_EQ(job.device->DrawPath(&path), 0);
  EXPECT_EQ(job.Take(), "O\r\n5 5 Q\r\n1 c M\r\n300 5 \r\nN\r\n2 2 1 2 BP\r\nP\r\n");
  // The mark that a path is being built has to be gone after drawing; otherwise later rectangles
  // would be written as path pieces.
  EXPECT_FALSE(job.device->IsBuildingPath());
}

TEST(PostScriptDrawing, ATextCompositePlayedWholeIsDrawnAsItsChildrenInOrder) {
  // The second box lies inside the first, so a change of drawing order would change the text and,
  // in general, the picture.
  const GShortRect boxes[] = {{10, 20, 110, 90}, {10, 80, 110, 82}};
  PageJob one;
  for (const GShortRect& box : boxes) {
    GRectangleGraphic rect(box, nullptr, 0);
    ASSERT_EQ(one.device->DrawRectangle(&rect), 0);
  }
  const std::string separately = one.Take();
  PageJob whole;
  GTextGraphic text;
  for (const GShortRect& box : boxes) text.AddChild(new GRectangleGraphic(box, nullptr, 0));
  EXPECT_EQ(text.PlayOn(*whole.device), 0);
  EXPECT_EQ(whole.Take(), separately);
  EXPECT_EQ(separately, "O\r\n100 70 10 20 B\r\nO\r\n100 2 10 80 B\r\n");
}

TEST(PostScriptDrawing, AClipToAPathWritesItsSegmentsWithoutPaint) {
  PageJob job;
  auto* path = new GPathGraphic(nullptr, 0);
  path->AddChild(new GRectangleGraphic(GShortRect{1, 1, 9, 9}, nullptr, 0));
  // This clip and the one below differ in both side and fill rule, and the operands of U and of e
  // or CB go from 1 to 0 together. The test therefore fixes the pair, not which setting drives
  // which operand.
  GClipToPath clip(path, GClip::kOutside, GClip::kWinding, 177);
  EXPECT_EQ(job.device->VisitClipToPath(&clip), 0);
  EXPECT_EQ(job.Take(), "1 U\r\nO\r\n8 8 1 1 BP\r\n1 e AG\r\n");
  EXPECT_FALSE(job.device->IsDefiningClipPath());
  GClipToSingleRectangle rect(GShortRect{0, 0, 50, 40}, GClip::kInside, GClip::kEvenOdd, 177);
  job.device->VisitClipToSingleRectangle(&rect);
  EXPECT_EQ(job.Take(), "0 U\r\n0 e 50 40 0 0 CB\r\n");
}

// An 8-bit grey bitmap of a pattern of shades, or all of one shade.
GBitmap Gray8(int width, int height, std::optional<uint8_t> flat = std::nullopt) {
  // Rows are padded to a multiple of 4 bytes: a width of 10 would give 12. The widths used here,
  // 8, 16 and 64, need no padding.
  const int stride = (width + 3) / 4 * 4;
  std::vector<uint8_t> data(static_cast<size_t>(stride) * height);
  // Shades rise by 7 per byte and wrap at 256, so neighbouring pixels differ.
  for (size_t i = 0; i < data.size(); ++i) data[i] = flat ? *flat : static_cast<uint8_t>(i * 7);
  std::vector<GRGBColor> grays;
  // The shades are finished before their addresses are taken below; a vector that still grew could
  // move them and leave the pointers dangling.
  for (int v = 0; v < 256; ++v) grays.emplace_back(v, v, v, 255);
  std::vector<const GColor*> colors;
  for (const auto& g : grays) colors.push_back(&g);
  GBitmapDescription d;
  d.owns = 0;
  d.pixels = data.data();
  d.data_size = static_cast<uint32_t>(data.size());
  d.right = static_cast<int16_t>(width);
  d.bottom = static_cast<int16_t>(height);
  d.bits_per_pixel = 8;
  d.palette = new GPaletteTable(std::span<const GColor* const>(colors.data(), colors.size()));
  GBitmap bitmap(d);
  // The pixels are still the local vector's here. The bitmap must get its own copy before the
  // function returns and the vector is destroyed.
  bitmap.MakeOwned();
  return bitmap;
}

TEST(PostScriptDrawing, ARasterOutsideTheVisibleBoxWritesNothing) {
  PageJob job;
  const GBitmap bitmap = Gray8(16, 8);
  // At 600 dots per inch, 30000 dots lie 50 inches from the origin, far off the page. Success with
  // no text is expected, not an error.
  GRasterGraphic outside(bitmap, bitmap.GetBounds(), GShortRect{30000, 30000, 30016, 30008}, GBitmap(), nullptr, 0);
  EXPECT_EQ(job.device->DrawRaster(&outside), 0);
  EXPECT_EQ(job.Take(), "");
  GRasterGraphic inside(bitmap, bitmap.GetBounds(), GShortRect{100, 200, 116, 208}, GBitmap(), nullptr, 0);
  EXPECT_EQ(job.device->DrawRaster(&inside), 0);
  const std::string text = job.Take();
  EXPECT_TRUE(Has(text, "100 200 Q")) << text;
  EXPECT_NE(text.find(" AP\r\n"), std::string::npos) << text;
  EXPECT_TRUE(Has(text, "AR")) << text;
}

TEST(PostScriptDrawing, WritesAPatternInBlocksAndLeavesItForTheBrush) {
  PageJob job(false);
  GBitmap bitmap = Gray8(8, 8);
  const GShortRect bounds = bitmap.GetBounds();
  // The 8 by 8 source goes to a 32 by 32 destination, which gives 8 j 8 k 32 32 g. On this grey
  // job a pixel takes one byte, so the whole pattern fits one block of 8 * 8 = 64 bytes, the
  // number before l. AP, which an ordinary raster writes, must not appear.
  ASSERT_EQ(job.device->DrawImage(&bitmap, GShortRect{0, 0, 32, 32}, bounds, true, false), 0);
  const std::string text = job.Take();
  EXPECT_NE(text.find(" m 8 j 8 k 32 32 g AM\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("0 8 0 1 AN\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("64 l \r\n"), std::string::npos) << text;
  EXPECT_TRUE(Has(text, "AO")) << text;
  EXPECT_EQ(drvtest::CountOf(text, " AP\r\n"), 0u);
}

// A raster paint (its bitmap and flags) becomes a tiling
// pattern left for the brush (G) or the pen (2 K); the tile is a square of the bitmap's smaller side,
// grown by 600 / 150 when the paint scales, or when the job scales patterns and the paint is opaque.
TEST(PostScriptDrawing, ARasterPaintBecomesThePatternOfItsBrushOrPen) {
  // With scaling, a tile of 8 grows to 8 * 600 / 150 = 32. The 16 by 8 bitmap is cut to a square
  // of 8. Without a bitmap no pattern is written, and the brush answers E and the pen I.
  const struct Case {
    const char* name;
    bool pen;
    GBitmap bitmap;
    bool scale;
    bool transparent;
    int16_t job_scales;  // pattern scaling of the document
    const char* tile;    // the tile's transparency, size and destination; none when no pattern is made
    const char* select;
  } cases[] = {
      {"brush", false, Gray8(8, 8), false, false, 0, " 0 m 8 j 8 k 8 8 g AM", "G\r\n"},
      {"scaled brush", false, Gray8(8, 8), true, false, 0, " 0 m 8 j 8 k 32 32 g AM", "G\r\n"},
      {"job scales an opaque pen", true, Gray8(8, 8), false, false, 1, " 0 m 8 j 8 k 32 32 g AM", "2 K\r\n"},
      {"job scales no transparent pen", true, Gray8(8, 8), false, true, 1, " 1 m 8 j 8 k 8 8 g AM", "2 K\r\n"},
      {"wide bitmap", false, Gray8(16, 8), false, false, 0, " 0 m 8 j 8 k 8 8 g AM", "G\r\n"},
      {"brush without a bitmap", false, GBitmap(), false, false, 0, nullptr, "E\r\n"},
      {"pen without a bitmap", true, GBitmap(), false, false, 0, nullptr, "I\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pstest::Job job;
    ASSERT_EQ(job.Start(ValueState(attrid::kDocumentState, {{attrid::kPrintColorAsGray, 1},
                                                            {attrid::kPatternScaling, c.job_scales}})),
              0);
    ASSERT_EQ(job.Page(), 0);
    job.Take();
    EXPECT_EQ(job.device->SelectRasterPaint(c.pen, c.bitmap, c.scale, c.transparent), 0);
    const std::string text = job.Take();
    if (c.tile == nullptr) {
      // Compared as a whole, so that a stray piece of a pattern would fail the row.
      EXPECT_EQ(text, c.select);
    } else {
      EXPECT_NE(text.find(std::string(c.tile) + "\r\n"), std::string::npos) << text;
      // The selection must be the last thing written, straight after the pattern's closing AO, as
      // it refers to the pattern just defined.
      EXPECT_TRUE(text.ends_with(std::string("AO\r\n") + c.select)) << text;
    }
  }
}

// The graphics library's raster paints reach the same patterns through their visits: a hatch scales its
// cells with the resolution and leaves its background transparent, a pattern brush does neither, and a
// paint without a pattern selects no brush or pen.
TEST(PostScriptDrawing, TheGraphicsLibrarysRasterPaintsSelectTheirPatterns) {
  // The hatch and pattern rows share one bitmap and differ in the paint's first number: 1 gives a
  // transparent tile of 32, 0 an opaque one of 8.
  const struct Case {
    const char* name;
    bool pen;
    GRasterPaint paint;
    const char* tile;
    const char* select;
  } cases[] = {
      {"hatch brush", false, GRasterPaint(Gray8(8, 8), 1, 0), " 1 m 8 j 8 k 32 32 g AM", "G\r\n"},
      {"pattern brush", false, GRasterPaint(Gray8(8, 8), 0, 0), " 0 m 8 j 8 k 8 8 g AM", "G\r\n"},
      {"hatch pen", true, GRasterPaint(Gray8(8, 8), 1, 0), " 1 m 8 j 8 k 32 32 g AM", "2 K\r\n"},
      {"brush without a pattern", false, GRasterPaint(), nullptr, "E\r\n"},
      {"pen without a pattern", true, GRasterPaint(), nullptr, "I\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pstest::Job job;
    ASSERT_EQ(job.Start(ValueState(attrid::kDocumentState, {{attrid::kPrintColorAsGray, 1}})), 0);
    ASSERT_EQ(job.Page(), 0);
    job.Take();
    // The visit runs on a copy, so the paint in the table stays as it was built.
    GRasterPaint paint(c.paint);
    EXPECT_EQ(c.pen ? paint.AcceptAsPen(*job.device) : paint.AcceptAsBrush(*job.device), 0);
    const std::string text = job.Take();
    if (c.tile == nullptr) {
      EXPECT_EQ(text, c.select);
    } else {
      EXPECT_NE(text.find(std::string(c.tile) + "\r\n"), std::string::npos) << text;
      EXPECT_TRUE(text.ends_with(std::string("AO\r\n") + c.select)) << text;
    }
  }
}

// A whole job of shapes, clips and images runs in the renderer and puts ink on its page.
TEST(PostScriptRender, AJobOfShapesAndImagesRendersWithInk) {
  if (!drvtest::HaveGhostscript()) GTEST_SKIP() << "no renderer";
  // The job is run with both image encodings, as the renderer has to read the image data back in
  // either form.
  for (const bool ascii85 : {false, true}) {
    pstest::Job job;
    ASSERT_EQ(job.Start(ValueState(attrid::kDocumentState,
                                   {{attrid::kPrintColorAsGray, 0}, {attrid::kImageEncoding, ascii85 ? int16_t{1} : int16_t{0}}})),
              0);
    ASSERT_EQ(job.Page(), 0);
    GRectangleGraphic box(GShortRect{600, 600, 1800, 1200}, nullptr, 0);
    job.device->DrawRectangle(&box);
    const GBitmap bitmap = Gray8(64, 32);
    GRasterGraphic image(bitmap, bitmap.GetBounds(), GShortRect{600, 1800, 1240, 2120}, GBitmap(), nullptr, 0);
    ASSERT_EQ(job.device->DrawRaster(&image), 0);
    GBitmap tile = Gray8(8, 8);
    ASSERT_EQ(job.device->DrawImage(&tile, GShortRect{0, 0, 64, 64}, tile.GetBounds(), true, false), 0);
    // Drawing an image as a pattern defines it without selecting it, so the brush selection is
    // written by hand. The raster paint further down writes its own.
    job.device->Writer().WriteString("G\r\n");
    GRectangleGraphic patterned(GShortRect{2400, 600, 3600, 1800}, nullptr, 0);
    job.device->DrawRectangle(&patterned);
    ASSERT_EQ(job.device->SelectRasterPaint(false, Gray8(8, 8), true, false), 0);
    GRectangleGraphic painted(GShortRect{600, 2400, 1800, 3600}, nullptr, 0);
    job.device->DrawRectangle(&painted);
    ASSERT_EQ(job.EndPage(), 0);
    // The second page stays empty: its ink must be exactly zero, so nothing from the first page
    // may carry over to it.
    ASSERT_EQ(job.Page(), 0);
    ASSERT_EQ(job.EndPage(), 0);
    ASSERT_EQ(job.End(), 0);
    const drvtest::GhostscriptRun run = drvtest::RunGhostscript(job.Text());
    EXPECT_TRUE(run.Clean()) << run.output;
    // Both sizes are asserted before the entries are read, since a failed run may return fewer
    // pages.
    ASSERT_EQ(run.png_pages.size(), 2u) << run.output;
    ASSERT_EQ(run.ink.size(), 2u) << run.output;
    EXPECT_GT(run.ink[0], 0.0);
    EXPECT_EQ(run.ink[1], 0.0);
  }
}

// A page printed at half scale: a pre-scaled raster (a band already at the page's final scale) puts down
// as much ink as on a page at full scale, a plain raster a quarter of it; a plain raster after the
// pre-scaled one is at half scale again.
TEST(PostScriptRender, APreScaledRasterIsDrawnAtItsOwnSizeOnAScaledPage) {
  if (!drvtest::HaveGhostscript()) GTEST_SKIP() << "no renderer";
  struct Case {
    const char* name;
    float scale;
    bool pre_scaled;
    bool plain_after;
    double ink;  // against the pre-scaled raster at full scale
  };
  // The first row must stay first: its ink becomes the measure for the others. A plain raster at
  // half scale covers 0.5 * 0.5 = 0.25 of it. In the last row the second raster is 400 by 800,
  // half the area of 800 by 800, and a quarter of that is left after scaling: 1 + 0.125 = 1.125.
  const Case cases[] = {
      {"pre-scaled, full scale", 1.0f, true, false, 1.0},
      {"pre-scaled, half scale", 0.5f, true, false, 1.0},
      {"plain, half scale", 0.5f, false, false, 0.25},
      {"pre-scaled then plain, half scale", 0.5f, true, true, 1.125},
  };
  // A flat shade of 0 makes the raster solid black, so ink is proportional to the area covered.
  const GBitmap black = Gray8(64, 64, 0);
  std::optional<double> full;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pstest::Job job;
    ASSERT_EQ(job.Start(ValueState(attrid::kDocumentState, {{attrid::kPrintColorAsGray, 1}})), 0);
    ASSERT_EQ(job.Page(), 0);
    auto* transform = new GTransformAttribute(0, GShortPoint{150, 100}, c.scale, c.scale);
    // The transform is put into the graphic state as well as visited, so that the state the device
    // holds agrees with the scale it has written.
    job.device->GetSubState(attrid::kGraphicState)->SetAttribute(transform);
    ASSERT_EQ(job.device->VisitTransform(transform), 0);
    const GShortRect at{600, 600, 1400, 1400};
    GPreScaledRasterGraphic band(black, black.GetBounds(), at, GBitmap(), nullptr, 0);
    GRasterGraphic plain(black, black.GetBounds(), at, GBitmap(), nullptr, 0);
    ASSERT_EQ(job.device->DrawRaster(c.pre_scaled ? static_cast<GRasterGraphic*>(&band) : &plain), 0);
    // Placed well below the first raster, so that the two do not overlap and their ink adds up.
    GRasterGraphic after(black, black.GetBounds(), GShortRect{600, 3000, 1000, 3800}, GBitmap(), nullptr, 0);
    if (c.plain_after) {
      ASSERT_EQ(job.device->DrawRaster(&after), 0);
    }
    ASSERT_EQ(job.EndPage(), 0);
    ASSERT_EQ(job.End(), 0);
    const drvtest::GhostscriptRun run = drvtest::RunGhostscript(job.Text());
    ASSERT_TRUE(run.Clean()) << run.output;
    ASSERT_EQ(run.ink.size(), 1u) << run.output;
    ASSERT_GT(run.ink[0], 0.0);
    if (!full) full = run.ink[0];
    // The tolerance is 3 percent of the expected ratio, not a fixed amount, so the quarter-size
    // row is held as strictly as the full-size ones.
    EXPECT_NEAR(run.ink[0] / *full, c.ink, 0.03 * c.ink);
  }
}

}  // namespace
