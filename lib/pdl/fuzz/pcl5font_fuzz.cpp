// Downloads fonts made from arbitrary bytes through the PCL 5e back-end: the input is a font image, read
// by the TrueType reader, whose text goes through the TrueType soft-font path (header, glyphs, composite
// components) with and without segmented headers; the same bytes give the glyph bitmaps of a bitmap
// font that goes through the bitmap soft-font path (header, characters, continuation blocks) and the
// glyph-text path (block fonts).
//
// Seeds: the packaged fonts (DejaVu Sans, Droid Sans Fallback) and small fonts cut from them, as the
// TrueType reader harness writes them.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <vector>

#include "core/modelrec.h"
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

// The job's bytes go nowhere.
class NullChannel final : public GOutputStream {
 public:
  NullChannel() : GOutputStream(u"null") {}
  int16_t WriteBytes(const void*, uint32_t length, uint32_t& written) override {
    written = length;
    return 0;
  }
  int IsUsable() const override { return 1; }
};

constexpr ClassId kFuzzFontImpClass = 3991;

class GFuzzFontImp final : public GFontImp {
  DRV_PERSISTENT_CLASS(GFuzzFontImp, GFontImp, kFuzzFontImpClass)

 public:
  GFuzzFontImp() = default;
  GFuzzFontImp(int16_t kind, const GFontMetrics& metrics, const GFontRequest& request)
      : GFontImp(nullptr, metrics, request), kind_(kind) {}
  GFuzzFontImp(const GFuzzFontImp& other) : GFontImp(other), kind_(other.kind_) {}
  int16_t GetKind() const override { return kind_; }
  bool IsFontDataValid() override { return true; }
  bool PrepareGlyphForCode(uint16_t, int32_t) override { return true; }
  bool PrepareAllGlyphs(uint32_t, int32_t) override { return true; }
  bool PrepareTextGlyphs(const GTextString&, uint32_t) override { return true; }

 private:
  int16_t kind_ = kBitmapKind;
};

const GClassEntry kFuzzClasses[] = {GFuzzFontImp::ClassEntry()};

// A font over the reader, whose glyph bitmaps are cut from the input.
class GFuzzFont final : public GFont, public MGlyphBitmapFont, public MTrueTypeFileFont {
 public:
  GFuzzFont(GFontImp* imp, GTTFontReader* reader, std::span<const uint8_t> input)
      : GFont(imp, nullptr), reader_(reader), input_(input) {}
  GFuzzFont(const GFuzzFont& other)
      : GFont(other), MGlyphBitmapFont(), MTrueTypeFileFont(), reader_(other.reader_), input_(other.input_) {}
  GObject* Copy() const override { return new GFuzzFont(*this); }
  int16_t GetKind() override { return GetImplementation() != nullptr ? GetImplementation()->GetKind() : 0; }
  bool IsFontDataValid() override { return true; }

  uint32_t GetGlyphBitmap(uint16_t code, bool, GGlyphBitmapMetrics& metrics, std::unique_ptr<GByteBlock>& block) override {
    if (input_.size() < 4) return 0;
    const size_t at = (static_cast<size_t>(code) * 7) % input_.size();
    metrics.width = static_cast<int16_t>(input_[at] | (input_[(at + 1) % input_.size()] & 3) << 8);
    metrics.strideBits = static_cast<int16_t>((metrics.width + 31) / 32 * 32);
    metrics.height = static_cast<int16_t>(input_[(at + 2) % input_.size()] * 4);
    metrics.xOrigin = static_cast<int8_t>(input_[(at + 3) % input_.size()]);
    metrics.yOrigin = static_cast<int16_t>(metrics.height / 2);
    const uint32_t size = static_cast<uint32_t>(metrics.strideBits / 8) * static_cast<uint32_t>(metrics.height);
    if (size == 0) return 0;
    auto* bytes = new uint8_t[size];
    for (uint32_t i = 0; i < size; ++i) bytes[i] = input_[(at + i) % input_.size()];
    block = std::make_unique<GByteBlock>(bytes, size, true);
    return size;
  }
  bool GetGlyphMetrics(uint16_t code, GGlyphBitmapMetrics& metrics) override {
    std::unique_ptr<GByteBlock> block;
    return GetGlyphBitmap(code, false, metrics, block) != 0;
  }

  uint32_t GetTableBuffer(int table, bool cache, std::unique_ptr<GByteBlock>& block) override {
    return reader_->GetTableBuffer(nullptr, table, cache, block);
  }
  uint32_t ReadTable(int table, uint32_t offset, bool cache, uint8_t* destination, uint32_t length) override {
    return reader_->ReadTable(nullptr, table, offset, cache, destination, length);
  }
  uint32_t GetGlyphData(bool cache, uint16_t glyph, std::unique_ptr<GByteBlock>& block) override {
    return reader_->GetGlyphData(nullptr, cache, glyph, block);
  }
  uint32_t GetGlyph(bool, uint16_t, uint16_t, std::unique_ptr<GByteBlock>&, int32_t, int32_t) override { return 0; }
  uint32_t EstimateGlyphSize(uint16_t, uint16_t, int32_t) override { return 0; }
  uint32_t GetGlyphLocation(uint16_t glyph) override { return reader_->GetGlyphLocation(nullptr, glyph); }
  uint32_t GetFontBBox(int16_t box[4]) override { return reader_->GetFontBBox(nullptr, box); }
  uint16_t MapCodeToGlyph(uint16_t code, int32_t set) override { return reader_->MapCodeToGlyph(nullptr, false, code, set); }
  bool GetNumGlyphs(uint16_t& count) override { return reader_->GetNumGlyphs(nullptr, count); }
  bool GetOS2Field70(int16_t& value) override { return reader_->GetOS2Field70(nullptr, value); }
  bool GetHMetrics(uint16_t glyph, uint16_t& advance, int16_t& side) override {
    return reader_->GetHMetrics(nullptr, glyph, advance, side);
  }
  bool GetVMetrics(uint16_t glyph, uint16_t& advance, int16_t& side) override {
    return reader_->GetVMetrics(nullptr, glyph, advance, side);
  }
  uint32_t GetTableLength(int table) override { return reader_->GetTableLength(nullptr, table); }

 private:
  GTTFontReader* reader_;
  std::span<const uint8_t> input_;
};

GState* Page() {
  auto* page = new GState(attrid::kPageState);
  page->SetAttribute(new GMedia("paper", GShortSize{5100, 6600}, GShortSize{4800, 6400}, GShortPoint{150, 100}, 0, 1,
                                600, 600, 259, 0, nullptr, nullptr));
  return page;
}

void Draw(GPcl5e& device, GFont* font, const std::vector<uint16_t>& codes, int32_t set, int16_t x) {
  auto* owned = new uint16_t[codes.size()];
  std::copy(codes.begin(), codes.end(), owned);
  std::vector<GShortPoint> points;
  for (size_t i = 0; i < codes.size(); ++i) points.push_back({static_cast<int16_t>(x + 40 * i), 300});
  GPointList list{0, points.data(), points.data(), static_cast<uint32_t>(points.size())};
  GCountedPtr graphic(new GTextStringGraphic(static_cast<GFont*>(font->Copy()), owned, 1, set, list, 0,
                                             static_cast<uint16_t>(codes.size()), nullptr));
  (void)device.DrawTextString(graphic.As<GTextStringGraphic>());
}

void Run(std::span<const uint8_t> input, bool segmented, int16_t kind, const GFontRequest& request) {
  auto* config = new GConfiguration(attrid::kConfiguration);
  auto* capabilities = new MPersistentComposite(attrid::kCapabilityList);
  capabilities->AddChild(segmented ? new GCapabilities(attrid::kCapabilityRenderMode, 12, {0, 1, 2})
                                   : new GCapabilities(attrid::kCapabilityRenderMode, 12, {1, 2}));
  config->AddChild(capabilities);
  GPcl5e device("PCL", nullptr, config, 0);
  NullChannel channel;
  channel.GOutputStream::Open(u"doc");
  GCountedPtr start(new GDocumentStart(u"doc", "job", u"PORT1:", nullptr, new GState(attrid::kDocumentState), 0));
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
  GFuzzFont font(new GFuzzFontImp(kind, m, request), &reader, input);
  std::vector<uint16_t> codes;
  for (size_t i = 1; i + 1 < input.size() && codes.size() < 24; i += 131) {
    codes.push_back(static_cast<uint16_t>(input[i] << 8 | input[i + 1]));
  }
  for (uint16_t c : {0x41, 0x07, 0x20, 0xE9}) codes.push_back(c);
  Draw(device, &font, codes, 4, 200);
  Draw(device, &font, codes, 16, 4900);
  device.Submit(GCountedPtr(new GPageEnd(new GState(attrid::kPageState), 0)));
  device.Submit(GCountedPtr(new GDocumentEnd(u"doc", u"PORT1:", 0)));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  GClassFactory::Register(CoreClassEntries());
  GClassFactory::Register(FontClassEntries());
  GClassFactory::Register(kFuzzClasses);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> input(data, size);
  GFontRequest plain;
  GFontRequest bold;
  bold.requestedWeight = 700;
  for (bool segmented : {false, true}) {
    Run(input, segmented, GFontImp::kTrueTypeKind, plain);
    Run(input, segmented, GFontImp::kBitmapKind, plain);
  }
  Run(input, false, GFontImp::kBitmapKind, bold);  // glyph text
  return 0;
}
