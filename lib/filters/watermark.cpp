/*
 * Adds a watermark to the pages of a print job as their commands pass through the filter chain.
 * The document start reads the definition and settles which pages are marked, a page start copies
 * the page's media, and a page end has the job controller make the drawing and sends it on just
 * ahead of the end command. Document end and abort give back what is still held. The page steps
 * rest on the mode, enabled flag and job pointer set at document start. A separate function builds
 * a two-colour halftone pattern bitmap.
 */
#include "filters/watermark.h"

#include <algorithm>

#include "core/strconv.h"
#include "core/valattr.h"
#include "core/vstream.h"
#include "graphics/cmdlist.h"
#include "graphics/jobcmd.h"
#include "graphics/palette.h"
#include "printer/jobctl.h"
#include "printer/jobutil.h"
#include "runtime/media.h"

namespace {

// The dither matrix of the halftone pattern: a pixel is set to the colour when the darkness reaches its
// threshold.
constexpr uint8_t kThreshold[16][16] = {
    {205, 255, 228, 171, 54, 4, 28, 82, 203, 255, 226, 169, 52, 3, 25, 81},
    {153, 220, 212, 126, 96, 37, 45, 118, 151, 218, 210, 124, 94, 34, 43, 116},
    {97, 62, 70, 104, 136, 181, 173, 127, 99, 65, 72, 106, 139, 185, 176, 131},
    {55, 5, 11, 83, 190, 240, 229, 154, 58, 7, 14, 86, 193, 244, 233, 158},
    {46, 1, 20, 77, 198, 252, 221, 163, 50, 2, 23, 79, 201, 255, 224, 167},
    {90, 29, 38, 111, 145, 213, 206, 119, 92, 32, 41, 114, 148, 216, 209, 122},
    {140, 186, 177, 132, 100, 66, 73, 107, 143, 188, 179, 134, 102, 68, 75, 109},
    {194, 246, 234, 159, 59, 8, 15, 87, 196, 249, 237, 161, 61, 10, 18, 88},
    {202, 255, 225, 168, 51, 2, 24, 80, 204, 255, 227, 170, 53, 3, 26, 82},
    {150, 217, 210, 123, 93, 33, 42, 115, 152, 219, 211, 125, 95, 36, 44, 117},
    {98, 64, 71, 106, 138, 184, 175, 129, 98, 63, 71, 105, 137, 183, 174, 128},
    {57, 6, 13, 85, 192, 242, 232, 157, 56, 5, 12, 84, 191, 241, 231, 155},
    {49, 1, 22, 78, 200, 255, 223, 166, 48, 1, 21, 77, 199, 254, 222, 165},
    {92, 31, 40, 113, 147, 215, 208, 121, 91, 30, 39, 112, 146, 214, 207, 120},
    {144, 189, 180, 135, 103, 69, 76, 110, 142, 187, 178, 133, 101, 67, 74, 108},
    {197, 251, 238, 162, 62, 11, 19, 89, 195, 247, 235, 160, 60, 9, 17, 87},
};

constexpr int kPatternSize = 16;
constexpr int kPatternRowBytes = kPatternSize / 8;

// Style bits of the watermark.
enum : int16_t { kBold = 1, kItalic = 2, kUnderline = 4, kStrikeOut = 8 };
constexpr int32_t kBoldWeight = 700;
constexpr int32_t kNormalWeight = 400;
constexpr int32_t kPointsPerInch = 72;

// A value setting of either width, or the fallback.
int32_t Value(GObject* tree, int32_t id, int32_t fallback) {
  // The narrower kind is looked for first, so it wins if both are found under the id.
  if (auto* v = FindKind<GValueAttribute>(tree, id)) return v->GetValue();
  if (auto* v = FindKind<GValue32Attribute>(tree, id)) return static_cast<int32_t>(v->GetValue());
  return fallback;
}

std::u16string Text(GObject* tree, int32_t id) {
  std::string text;
  // A setting that cannot be read gives an empty string, not an error.
  return jobutil::ReadString(tree, id, text) ? NarrowToWide(text) : std::u16string();
}

// Clamped before the cast, which alone would turn 300 into 44 instead of 255.
uint8_t Channel(int32_t value) { return static_cast<uint8_t>(std::clamp(value, 0, 255)); }

}  // namespace

GBitmap MakeHalftonePatternBitmap(const GRGBColor& color) {
  // Darkness follows the smallest channel: (251, 252, 253) gives 4, and any colour with a zero
  // channel gives 255.
  const int level = 255 - std::min({color.GetRed(), color.GetGreen(), color.GetBlue()});
  auto* pixels = new uint8_t[kPatternSize * kPatternRowBytes];
  // Starts with each pixel at palette index 1, white; the loop only clears bits to index 0, the
  // ink.
  std::fill(pixels, pixels + kPatternSize * kPatternRowBytes, uint8_t{0xFF});
  for (int r = 0; r < kPatternSize; ++r) {
    for (int c = 0; c < kPatternSize; ++c) {
      // The leftmost pixel is the highest bit, so column 13 is bit 0x04 of the row's second byte.
      if (level >= kThreshold[r][c]) pixels[r * kPatternRowBytes + c / 8] &= static_cast<uint8_t>(~(0x80u >> (c % 8)));
    }
  }
  // Only a full channel survives in the ink, so (251, 252, 253) is dotted in black. The dots, not
  // the ink, carry the lightness.
  auto full = [](uint8_t channel) { return static_cast<uint8_t>(channel == 255 ? 255 : 0); };
  const GRGBColor ink(full(color.GetRed()), full(color.GetGreen()), full(color.GetBlue()), 255);
  const GRGBColor white(255, 255, 255, 255);
  const GColor* colors[] = {&ink, &white};
  GBitmapDescription d;
  // Passes the pixel array to the bitmap, which is why nothing here deletes it.
  d.owns = 1;
  d.pixels = pixels;
  d.data_size = kPatternSize * kPatternRowBytes;
  d.alignment = 1;
  d.right = kPatternSize;
  d.bottom = kPatternSize;
  d.bits_per_pixel = 1;
  d.planes = 1;
  d.palette = new GPaletteTable(colors);
  return GBitmap(d);
}

GWatermarkFilter::~GWatermarkFilter() = default;

// The 4 bytes are the version number that Store writes after the base data; the two must change
// together.
uint32_t GWatermarkFilter::StoreSize() const { return GPeripheral::StoreSize() + 4; }

void GWatermarkFilter::Store(GValueOutStream& s) const {
  GPeripheral::Store(s);
  s.PutULong(1);
}

void GWatermarkFilter::Restore(GValueInStream& s) {
  GPeripheral::Restore(s);
  // Read to move the stream past it; the value decides nothing yet.
  uint32_t version = 0;
  s.GetULong(version);
  // Job state is not stored, so a restored filter stays idle until a document start sets it up.
  pageCounter_ = 0;
  pagesMode_ = kNoPages;
  enabled_ = 0;
  graphic_.Reset();
  font_ = 0;
}

bool GWatermarkFilter::Equals(const GObject* other) const {
  if (other == this) return true;
  return other != nullptr && other->TypeId() == TypeId() && GPeripheral::Equals(other);
}

GMedia* GWatermarkFilter::GetCurrentMedia() const { return currentMedia_.As<GMedia>(); }
GMedia* GWatermarkFilter::GetNextMedia() const { return nextMedia_.As<GMedia>(); }

bool GWatermarkFilter::WatchesPage() const {
  // Relies on Process counting the page before it asks, so the counter is 1 from the first page's
  // start through its end.
  return pagesMode_ == kAllPages || (pagesMode_ == kFirstPageOnly && pageCounter_ == 1);
}

GCountedPtr GWatermarkFilter::Process(const GCountedPtr& command) {
  auto* c = command.As<GCommand>();
  if (c == nullptr) return command;
  const ClassId type = c->TypeId();
  if (type == GPageStart::kClassId) {
    ++pageCounter_;
    if (WatchesPage() && c->GetState() != nullptr) {
      auto* media = FindKind<GMedia>(c->GetState(), attrid::kMedia);
      // Copied because the media is needed at the page end, after the start command has passed. A
      // page without media clears the earlier copy.
      nextMedia_.Reset(media != nullptr ? media->Copy() : nullptr);
      // Only the first watched page fills the current media here; later pages take theirs over at
      // the page end.
      if (!currentMedia_ && media != nullptr) currentMedia_.Reset(media->Copy());
    }
  } else if (type == GPageEnd::kClassId && WatchesPage()) {
    if (nextMedia_) currentMedia_ = nextMedia_;
    if (!graphic_) PrepareWatermarkGraphic();
    if (graphic_) {
      GCountedPtr list(new GCommandComposite(0));
      // The drawing must stand before the page end in the list, or it would miss its page.
      list->AddChild(graphic_.Get());
      // The list holds the drawing now. Letting go makes the next watched page prepare its own.
      graphic_.Reset();
      GCountedPtr ended = GPeripheral::Process(command);
      list->AddChild(ended.Get());
      return list;
    }
  }
  return GPeripheral::Process(command);
}

int16_t GWatermarkFilter::OnDocumentStart(GDocumentStart* command) {
  GPeripheral::OnDocumentStart(command);
  pageCounter_ = 0;
  MJobOriginator* originator = command != nullptr ? command->GetOriginator() : nullptr;
  // Without an originator there is no job, and ReadWatermarkSettings then leaves the watermark
  // off.
  job_ = originator != nullptr ? originator->GetJobController() : nullptr;
  GObject* state = command != nullptr ? command->GetState() : nullptr;
  ReadWatermarkSettings(state != nullptr ? state->FindById(attrid::kWatermark) : nullptr);
  if (pagesMode_ == kNoPages) Deactivate();
  return 0;
}

int16_t GWatermarkFilter::OnDocumentEnd(GDocumentEnd* command) {
  GPeripheral::OnDocumentEnd(command);
  EndWatermarkJob();
  return 0;
}

int16_t GWatermarkFilter::OnJobAbort(GJobAbort* command) {
  // Gives font and media back before the base class handles the abort.
  EndWatermarkJob();
  return GPeripheral::OnJobAbort(command);
}

void GWatermarkFilter::ChooseTint(int shade, uint8_t& red, uint8_t& green, uint8_t& blue) {
  // Shade 255 would make the tint pure white, so the lightest level takes its place.
  const uint8_t level = shade == 255 ? uint8_t{kLightestLevel} : Channel(shade);
  const bool r = red != 0, g = green != 0, b = blue != 0;
  // Compares only whether channels are zero: {1, 2, 3} counts as grey just like {0, 0, 0}.
  if ((job_ != nullptr && job_->IsTextAsBlack() != 0) || (r == g && g == b)) {
    red = green = blue = level;
    return;
  }
  // For {200, 90, 0} at shade 128 this gives {255, 255, 128}.
  red = r ? 255 : level;
  green = g ? 255 : level;
  blue = b ? 255 : level;
}

void GWatermarkFilter::ReadWatermarkSettings(GObject* definition) {
  // Switched off first, so each early return below leaves no watermark from an earlier job.
  pagesMode_ = kNoPages;
  enabled_ = 0;
  graphic_.Reset();
  if (job_ == nullptr || definition == nullptr) return;
  int16_t pages = 0;
  if (jobutil::ReadValue(definition, attrid::kWatermarkPages, pages)) {
    // 0 marks all pages and 1 the first; any other number, like a missing entry, means none.
    pagesMode_ = pages == 0 ? kAllPages : pages == 1 ? kFirstPageOnly : kNoPages;
  }
  if (pagesMode_ == kNoPages) return;
  // The job's watermark is the one the definition itself holds: 381 present and 0.
  if (jobutil::ValueIs(definition, attrid::kWatermarkSource, 0)) {
    enabled_ = 1;
    LoadWatermark(definition);
  } else {
    pagesMode_ = kNoPages;
  }
}

int GWatermarkFilter::LoadWatermark(GObject* definition) {
  GWatermarkDescription& d = description_;
  // Starts from a blank description, so settings absent from this definition do not keep the last
  // job's values.
  d = GWatermarkDescription();
  d.text = Text(definition, attrid::kWatermarkText);
  d.textLength = static_cast<int32_t>(d.text.size());
  d.faceName = Text(definition, attrid::kWatermarkFont);
  d.width = Value(definition, attrid::kWatermarkWidth, 0);
  d.charSet = Value(definition, attrid::kWatermarkCharSet, 1);
  const int32_t style = Value(definition, attrid::kWatermarkStyle, 0);
  d.weight = (style & kBold) != 0 ? kBoldWeight : kNormalWeight;
  d.italic = (style & kItalic) != 0 ? 1 : 0;
  d.underline = (style & kUnderline) != 0 ? 1 : 0;
  d.strikeOut = (style & kStrikeOut) != 0 ? 1 : 0;
  d.pointSize = static_cast<int16_t>(Value(definition, attrid::kWatermarkSize, 0));
  d.shade = static_cast<int16_t>(Value(definition, attrid::kWatermarkShade, 0));
  d.extra1 = Value(definition, attrid::kWatermarkExtra1, 0);
  d.extra2 = Value(definition, attrid::kWatermarkExtra2, 0);
  d.angleKind = Value(definition, attrid::kWatermarkAngleKind, 0);
  d.angle = Value(definition, attrid::kWatermarkAngle, 0);
  uint8_t red = Channel(Value(definition, attrid::kWatermarkRed, 0));
  uint8_t green = Channel(Value(definition, attrid::kWatermarkGreen, 0));
  uint8_t blue = Channel(Value(definition, attrid::kWatermarkBlue, 0));
  // Needs the shade read above; the description keeps the tint, not the colour that was set.
  ChooseTint(d.shade, red, green, blue);
  d.color = GRGBColor(red, green, blue, 255);
  return 1;
}

void GWatermarkFilter::PrepareWatermarkGraphic() {
  graphic_.Reset();
  GMedia* media = GetCurrentMedia();
  if (enabled_ == 0 || job_ == nullptr || media == nullptr) return;
  if (font_ == 0) {
    // Points to device pixels: 90 points at 600 dots per inch give -54000 / 72 = -750. The size is
    // widened first, as the product does not fit 16 bits.
    description_.height = -(int32_t{description_.pointSize} * media->GetXResolution()) / kPointsPerInch;
    font_ = job_->MakeWatermarkFont(description_, media->GetSize(), extent_);
  }
  if (font_ != 0) {
    graphic_.Reset(job_->MakeWatermarkGraphic(description_.text, font_, extent_, description_.color, *media,
                                              description_.charSet));
    // The font serves one drawing. The handle goes by reference, so the controller can clear it,
    // and a zero handle makes the next page ask for a new font.
    job_->ReleaseWatermarkFont(font_);
  }
}

void GWatermarkFilter::ReleaseWatermarkGraphic() {
  graphic_.Reset();
  // Covers a font still held when the job stops; a zero handle is not released again.
  if (enabled_ != 0 && font_ != 0 && job_ != nullptr) job_->ReleaseWatermarkFont(font_);
}

void GWatermarkFilter::EndWatermarkJob() {
  ReleaseWatermarkGraphic();
  currentMedia_.Reset();
  nextMedia_.Reset();
}
