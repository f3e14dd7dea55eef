// Downloads fonts made from arbitrary bytes through the PostScript back-end: the input is a font image,
// read by the TrueType reader, whose text goes out as a Type 42 font (tables, glyph data and composite
// components into the font's strings) and as a Type 1 font (outlines to charstrings), and whose whole
// face goes as a Type 42 font; the same bytes give the glyph bitmaps of a bitmap font sent as a Type 3
// font, by text and as a whole face.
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
#include "core/valattr.h"
#include "fonts/dlface.h"
#include "pdl/postscript.h"
#include "printer/printer.h"
#include "runtime/media.h"

namespace {

using fuzzfont::GFuzzFont;
using fuzzfont::GFuzzFontImp;
using fuzzfont::NullChannel;
using fuzzfont::kFuzzClasses;

GState* Page() {
  auto* page = new GState(attrid::kPageState);
  page->SetAttribute(new GMedia("paper", GShortSize{5100, 6600}, GShortSize{4800, 6400}, GShortPoint{150, 100}, 0, 1,
                                600, 600, 259, 0, nullptr, nullptr));
  return page;
}

void Draw(GPostScript& device, GFont* font, const std::vector<uint16_t>& codes, int32_t set, int16_t y) {
  auto* owned = new uint16_t[codes.size()];
  std::copy(codes.begin(), codes.end(), owned);
  std::vector<GShortPoint> points{{200, y}};
  GPointList list{0, points.data(), points.data(), 1};
  GCountedPtr graphic(new GTextStringGraphic(static_cast<GFont*>(font->Copy()), owned, 1, set, list, 0,
                                             static_cast<uint16_t>(codes.size()), nullptr));
  (void)device.DrawTextString(graphic.As<GTextStringGraphic>());
}

// `mode` is the device-font mode: 0 sends outline fonts as Type 42, 1 as Type 1.
void Run(std::span<const uint8_t> input, int16_t mode, int16_t kind, bool whole_face) {
  GPostScript device("POSTSCRIPT", nullptr, new GConfiguration(attrid::kConfiguration), 0);
  NullChannel channel;
  channel.GOutputStream::Open(u"doc");
  auto* document = new GState(attrid::kDocumentState);
  document->SetAttribute(new GValueAttribute(mode, attrid::kPostScriptFontMode));
  GCountedPtr start(new GDocumentStart(u"doc", "job", u"PORT1:", nullptr, document, 0));
  start.As<GDocumentStart>()->SetOutputChannel(&channel);
  device.Submit(start);
  device.GetMemoryBudget().Reset(static_cast<uint32_t>(input.size() % 3 == 0 ? 20000 : 4u << 20));
  device.Submit(GCountedPtr(new GPageStart(Page(), 0)));

  uint32_t offset = 0;
  (void)GTTTableDirectory::FontOffset(input, 0, offset);
  GTTImageReader reader(1, std::vector<uint8_t>(input.begin(), input.end()), offset, false);
  GFontMetrics m;
  m.verticalResolution = 600;
  m.horizontalResolution = 600;
  m.emHeight = static_cast<int16_t>(input.empty() ? 50 : 20 + input[0]);
  m.weight = 400;
  m.symbolSet = 16;
  m.xScale = 1.0f;
  m.yScale = 1.0f;
  m.firstChar = 0x20;
  m.lastChar = 0xFFFF;
  m.typefaceName = "Fuzzed";
  GFuzzFont font(new GFuzzFontImp(kind, m, {}), &reader, input);
  if (whole_face) {
    GDownloadFace face(static_cast<GFont*>(font.Copy()), 16);
    (void)device.DownloadFace(&face);
  }
  std::vector<uint16_t> codes;
  for (size_t i = 1; i + 1 < input.size() && codes.size() < 24; i += 131) {
    codes.push_back(static_cast<uint16_t>(input[i] << 8 | input[i + 1]));
  }
  for (uint16_t c : {0x41, 0x07, 0x20, 0xE9}) codes.push_back(c);
  Draw(device, &font, codes, 16, 300);
  Draw(device, &font, {0x41, 0x42, 0x43}, 16, 600);
  Draw(device, &font, codes, 1, 900);
  device.Submit(GCountedPtr(new GPageEnd(new GState(attrid::kPageState), 0)));
  device.Submit(GCountedPtr(new GDocumentEnd(u"doc", u"PORT1:", 0)));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  GClassFactory::Register(CoreClassEntries());
  GClassFactory::Register(FontClassEntries());
  GClassFactory::Register(kFuzzClasses);
  fuzzfonts::WriteSmallFontSeeds();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> input(data, size);
  Run(input, 0, GFontImp::kTrueTypeKind, false);
  Run(input, 1, GFontImp::kTrueTypeKind, false);
  Run(input, 0, GFontImp::kTrueTypeKind, true);
  Run(input, 0, GFontImp::kBitmapKind, true);
  return 0;
}
