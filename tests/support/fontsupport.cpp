/*
 * Stands in for real fonts so that font code can be tested without any installed. GetFontFile
 * hands out file entries over in-memory images, and GTestFontImp sends its glyph work to such an
 * entry or returns a preset answer. The handle classes serve preset bitmaps or reach the file
 * through the implementation. Counters and recorded codes let a test see which calls were made.
 * The persistent classes must be registered before objects of them are loaded, and unregistered
 * afterwards.
 */
#include "support/fontsupport.h"

#include <algorithm>

#include "core/object.h"
#include "fonts/fontclasses.h"
#include "fonts/textstr.h"
#include "fonts/ttimage.h"

namespace drvtest {

namespace {

// The native key of an image's reader.
class ImageKey final : public GTTNativeKey {
 public:
  ImageKey(GTTFontReader* reader, GNativeFont image) : GTTNativeKey(reader), image_(image) {}
  GNativeFont GetImage() const { return image_; }

 private:
  // Compared by address, never by content: two images with equal bytes count as two fonts.
  GNativeFont image_;
};

const GClassEntry kTestClasses[] = {GTestGlyphSource::ClassEntry(), GTestFontImp::ClassEntry()};

}  // namespace

// The lock covers both the search and the insertion, so two threads asking for the same new image
// cannot each make a reader. A null font gives no entry and makes no reader.
std::unique_ptr<GTTFontFile> GImageFontPool::GetFontFile(GNativeFont font) {
  if (font == nullptr) return nullptr;
  GLockGuard guard(PoolLock(), "fontsupport", __LINE__);
  for (const auto& key : NativeKeys()) {
    // The cast is unchecked; it holds because GetFontFile adds keys of no other kind.
    if (static_cast<const ImageKey*>(key.get())->GetImage() == font) return MakeEntry(key->GetReader());
  }
  const auto* image = static_cast<const GFontImage*>(font);
  auto* reader = new GTTImageReader(static_cast<int32_t>(NextId()), image->bytes, 0, true);
  ++readersMade;
  // Once the key is stored, the next request for this image ends in the loop above and readersMade
  // stays as it is.
  AddNativeKey(std::make_unique<ImageKey>(reader, font));
  return MakeEntry(reader);
}

// ---- glyph source ----------------------------------------------------------------------------------------

bool GTestGlyphSource::MapCodeRange(GNativeFont, uint16_t first, uint16_t last, std::span<uint16_t> out) {
  // Counted before the forced failure, so a test can tell that the range call was tried first.
  // That failure leaves out untouched.
  ++rangeCalls;
  if (rangeFails) return false;
  bool all = true;
  // The 32-bit counter lets a range ending at 65535 finish, where a 16-bit one would wrap to 0.
  // Codes beyond the size of out are not looked at.
  for (uint32_t code = first; code <= last && code - first < out.size(); ++code) {
    auto it = glyphs.find(static_cast<uint16_t>(code));
    all = all && it != glyphs.end();
    // A missing code writes glyph 0 and turns the result false, but the rest of the range is still
    // filled.
    out[code - first] = it != glyphs.end() ? it->second : 0;
  }
  return all;
}

bool GTestGlyphSource::MapCode(GNativeFont, uint16_t code, uint16_t& glyph) {
  ++codeCalls;
  auto it = glyphs.find(code);
  if (it == glyphs.end()) return false;
  glyph = it->second;
  return true;
}

bool GTestGlyphSource::GetUnderlineMetrics(GNativeFont, int16_t cellHeight, int16_t& position, int16_t& thickness) {
  lastCellHeight = cellHeight;
  // Integer division drops the fraction towards zero: a height of 100 gives -10, and 95 gives -9.
  position = static_cast<int16_t>(-cellHeight / 10);
  thickness = 2;
  return true;
}

bool GTestGlyphSource::GetStrikeoutMetrics(GNativeFont, int16_t cellHeight, int16_t& position, int16_t& thickness) {
  lastCellHeight = cellHeight;
  position = static_cast<int16_t>(cellHeight / 3);
  thickness = 3;
  return true;
}

// ---- font implementation ---------------------------------------------------------------------------------

GTestFontImp::GTestFontImp(int16_t kind, GNativeFont font, const GFontMetrics& metrics, const GFontRequest& request,
                           std::unique_ptr<GTTFontFile> file)
    : GFontImp(font, metrics, request), kind_(kind), file_(std::move(file)) {}

void GTestFontImp::MarkForSave(int32_t owner) {
  GFontImp::MarkForSave(owner);
  // The file entry is registered under the same owner as the font that uses it.
  if (file_ != nullptr) file_->Register(owner);
}

// The code is recorded first, whatever the outcome. A TrueType font with a file then gives the
// file's real answer, and prepareAnswer counts only for the others.
bool GTestFontImp::PrepareGlyphForCode(uint16_t code, int32_t symbolSet) {
  prepared.push_back(code);
  if (file_ != nullptr && kind_ == kTrueTypeKind) {
    GGlyphRequest request;
    request.font = GetNativeFont();
    request.code = code;
    request.symbolSet = symbolSet;
    request.glyph = file_->MapCodeToGlyph(GetNativeFont(), IsVerticalFont(), code, symbolSet);
    request.metrics = &GetMetrics();
    return file_->GetGlyphInfo(request);
  }
  return prepareAnswer;
}

bool GTestFontImp::PrepareAllGlyphs(uint32_t flags, int32_t) {
  // Flags without this font's bit ask nothing of it, which is a success with no code recorded.
  if ((flags & FlagBit()) == 0) return true;
  bool all = true;
  // The call stands left of && so that a failed code does not stop the later ones from being
  // prepared.
  for (uint16_t code = 32; code <= 255; ++code) all = PrepareGlyphForCode(code, GetSymbolSet()) && all;
  return all;
}

bool GTestFontImp::PrepareTextGlyphs(const GTextString& text, uint32_t flags) {
  if ((flags & FlagBit()) == 0) return true;
  bool all = true;
  for (uint32_t i = 0; i < text.GetLength(); ++i) all = PrepareGlyphForCode(text.GetCodeAt(i), text.GetSymbolSet()) && all;
  return all;
}

// ---- handles ---------------------------------------------------------------------------------------------

uint32_t GTestBitmapFont::GetGlyphBitmap(uint16_t code, bool, GGlyphBitmapMetrics& metrics,
                                         std::unique_ptr<GByteBlock>& block) {
  // Cleared first so that a caller reusing its pointer never keeps the block of an earlier glyph.
  block.reset();
  auto it = bitmaps.find(code);
  if (it == bitmaps.end()) {
    metrics = GGlyphBitmapMetrics();
    return 0;
  }
  metrics = it->second.metrics;
  const std::vector<uint8_t>& bytes = it->second.bytes;
  // A glyph with metrics but no bytes returns 0 and no block, yet its metrics are filled in,
  // unlike those of an unknown code.
  if (bytes.empty()) return 0;
  auto* copy = new uint8_t[bytes.size()];
  std::copy(bytes.begin(), bytes.end(), copy);
  block = std::make_unique<GByteBlock>(copy, static_cast<uint32_t>(bytes.size()), true);
  return block->GetSize();
}

bool GTestBitmapFont::GetGlyphMetrics(uint16_t code, GGlyphBitmapMetrics& metrics) {
  auto it = bitmaps.find(code);
  if (it == bitmaps.end()) return false;
  metrics = it->second.metrics;
  return true;
}

GTTFontFile* GTestTTFont::TrueTypeFile() const {
  // The cast gives null both for a font without an implementation and for one of another class.
  auto* imp = dynamic_cast<GTestFontImp*>(GetImplementation());
  return imp != nullptr ? imp->GetFile() : nullptr;
}

void RegisterFontTestClasses() {
  GClassFactory::Register(CoreClassEntries());
  GClassFactory::Register(FontClassEntries());
  GClassFactory::Register(kTestClasses);
}

// Takes the tables out in the reverse of the order in which they were registered.
void UnregisterFontTestClasses() {
  GClassFactory::Unregister(kTestClasses);
  GClassFactory::Unregister(FontClassEntries());
  GClassFactory::Unregister(CoreClassEntries());
}

}  // namespace drvtest
