// Downloads fonts made from arbitrary bytes through the PCL 5e back-end: the input is a font image, read
// by the TrueType reader, whose text goes through the TrueType soft-font path (header, glyphs, composite
// components) with and without segmented headers; the same bytes give the glyph bitmaps of a bitmap
// font that goes through the bitmap soft-font path (header, characters, continuation blocks) and the
// glyph-text path (block fonts).
//
// Seeds: small fonts cut from the packaged fonts (FUZZ_SEED_FONTS), written at start-up into FUZZ_SEED_DIR
// (fonts/fuzz/smallfont.h).
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <vector>

#include "core/modelrec.h"
#include "fonts/fuzz/smallfont.h"
#include "pdl/fuzz/fuzzfont.h"
#include "core/state.h"
#include "fonts/font.h"
#include "fonts/fontclasses.h"
#include "fonts/fontimp.h"
#include "fonts/fontsrc.h"
#include "fonts/textgfx.h"
#include "fonts/ttimage.h"
#include "graphics/jobcmd.h"
#include "graphics/outstrm.h"
#include "pdl/pcl5e.h"
#include "printer/printer.h"
#include "runtime/media.h"

namespace {

using fuzzfont::GFuzzFont;
using fuzzfont::GFuzzFontImp;
using fuzzfont::NullChannel;
using fuzzfont::kFuzzClasses;

// Builds a new state on each call, holding one medium. Its sizes agree at 600 dots per inch: 5100
// by 6600 is 8.5 by 11 inches, and 4800 by 6400 at (150, 100) leaves equal margins on opposite
// sides.
GState* Page() {
  auto* page = new GState(attrid::kPageState);
  page->SetAttribute(new GMedia("paper", GShortSize{5100, 6600}, GShortSize{4800, 6400}, GShortPoint{150, 100}, 0, 1,
                                600, 600, 259, 0, nullptr, nullptr));
  return page;
}

// Gives the graphic its own array of codes and its own copy of the font, so the caller can use the
// same vector and font for the next draw.
void Draw(GPcl5e& device, GFont* font, const std::vector<uint16_t>& codes, int32_t set, int16_t x) {
  auto* owned = new uint16_t[codes.size()];
  std::copy(codes.begin(), codes.end(), owned);
  std::vector<GShortPoint> points;
  // One point for each code, 40 units apart on the line y = 300: 28 codes starting at x = 200 end
  // at 200 + 40 * 27 = 1280.
  for (size_t i = 0; i < codes.size(); ++i) points.push_back({static_cast<int16_t>(x + 40 * i), 300});
  GPointList list{0, points.data(), points.data(), static_cast<uint32_t>(points.size())};
  GCountedPtr graphic(new GTextStringGraphic(static_cast<GFont*>(font->Copy()), owned, 1, set, list, 0,
                                             static_cast<uint16_t>(codes.size()), nullptr));
  (void)device.DrawTextString(graphic.As<GTextStringGraphic>());
}

// Runs one whole job of one page with a device of its own, so neither pens, patterns nor
// downloaded fonts pass from one run to the next.
void Run(std::span<const uint8_t> input, bool segmented, int16_t kind, const GFontRequest& request) {
  auto* config = new GConfiguration(attrid::kConfiguration);
  auto* capabilities = new MPersistentComposite(attrid::kCapabilityList);
  // The value 0 in the render-mode list is all that sets a segmented run apart from a plain one.
  capabilities->AddChild(segmented ? new GCapabilities(attrid::kCapabilityRenderMode, 12, {0, 1, 2})
                                   : new GCapabilities(attrid::kCapabilityRenderMode, 12, {1, 2}));
  config->AddChild(capabilities);
  GPcl5e device("PCL", nullptr, config, 0);
  NullChannel channel;
  channel.GOutputStream::Open(u"doc");
  GCountedPtr start(new GDocumentStart(u"doc", "job", u"PORT1:", nullptr, new GState(attrid::kDocumentState), 0));
  start.As<GDocumentStart>()->SetOutputChannel(&channel);
  device.Submit(start);
  // Input sizes divisible by three, zero included, get a budget of 20000, the others 4194304, so
  // both a tight and a roomy budget are reached.
  device.GetMemoryBudget().Reset(static_cast<uint32_t>(input.size() % 3 == 0 ? 20000 : 4u << 20));
  device.Submit(GCountedPtr(new GPageStart(Page(), 0)));

  uint32_t offset = 0;
  (void)GTTTableDirectory::FontOffset(input, 0, offset);
  // The offset stays 0 if none is found, and the reader is made all the same: broken images are
  // wanted here.
  GTTImageReader reader(1, std::vector<uint8_t>(input.begin(), input.end()), offset, false);
  GFontMetrics m;
  m.verticalResolution = 600;
  m.horizontalResolution = 600;
  // The first byte sets the em height, from 20 to 275. An empty input takes 50, with an ascender
  // of 40.
  m.emHeight = static_cast<int16_t>(input.empty() ? 50 : 20 + input[0]);
  m.ascender = static_cast<int16_t>(m.emHeight * 4 / 5);
  m.weight = 400;
  m.symbolSet = 4;
  m.xScale = 1.0f;
  m.yScale = 1.0f;
  m.averageWidth = 40;
  m.maximumWidth = 40;
  m.firstChar = 0x20;
  m.lastChar = kind == GFontImp::kTrueTypeKind ? 0xFF : 0xFFFF;
  m.typefaceName = "Fuzzed";
  // The font keeps a bare pointer to the reader and a view of the input, so both must outlive it.
  GFuzzFont font(new GFuzzFontImp(kind, m, request), &reader, input);
  std::vector<uint16_t> codes;
  // Takes a big-endian code at bytes 1, 132, 263 and so on, at most 24 of them. An input of 300
  // bytes gives three. The four fixed codes that follow keep the list from being empty.
  for (size_t i = 1; i + 1 < input.size() && codes.size() < 24; i += 131) {
    codes.push_back(static_cast<uint16_t>(input[i] << 8 | input[i + 1]));
  }
  for (uint16_t c : {0x41, 0x07, 0x20, 0xE9}) codes.push_back(c);
  Draw(device, &font, codes, 4, 200);
  // Starts near the right edge: with 28 codes the last point is at 5980, beyond the paper's width
  // of 5100.
  Draw(device, &font, codes, 16, 4900);
  device.Submit(GCountedPtr(new GPageEnd(new GState(attrid::kPageState), 0)));
  device.Submit(GCountedPtr(new GDocumentEnd(u"doc", u"PORT1:", 0)));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // libFuzzer calls this once, before the first input, so the class table is complete when the
  // first job runs.
  GClassFactory::Register(CoreClassEntries());
  GClassFactory::Register(FontClassEntries());
  GClassFactory::Register(kFuzzClasses);
  fuzzfonts::WriteSmallFontSeeds();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> input(data, size);
  GFontRequest plain;
  GFontRequest bold;
  bold.requestedWeight = 700;
  // Both font kinds run with and without segmented headers, and each run builds its job from the
  // same bytes.
  for (bool segmented : {false, true}) {
    Run(input, segmented, GFontImp::kTrueTypeKind, plain);
    Run(input, segmented, GFontImp::kBitmapKind, plain);
  }
  Run(input, false, GFontImp::kBitmapKind, bold);  // glyph text
  return 0;
}
