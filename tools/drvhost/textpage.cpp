#include "textpage.h"

#include <algorithm>
#include <memory>

#include "core/valattr.h"
#include "devfonts.h"
#include "fonts/symset.h"
#include "fonts/textgfx.h"
#include "graphics/brush.h"
#include "graphics/bundle.h"
#include "graphics/clip.h"
#include "graphics/color.h"
#include "graphics/paint.h"
#include "graphics/pen.h"
#include "hostdev.h"
#include "hostfonts.h"

namespace drvhost {

namespace {

const std::string kDejaVu = DRV_DEJAVU_DIR;
const std::string kSans = kDejaVu + "/DejaVuSans.ttf";
const std::string kSerifBold = kDejaVu + "/DejaVuSerif-Bold.ttf";
const std::string kMono = kDejaVu + "/DejaVuSansMono.ttf";
const std::string kDroid = std::string(DRV_DROID_DIR) + "/DroidSansFallbackFull.ttf";

constexpr int16_t kLeft = 300;
// When the job settings name no resolution.
constexpr int16_t kDefaultResolution = 600;

using Kind = TextLine::Kind;

// The job's vertical resolution in dots per inch.
int16_t JobResolution(GHostDevice& device) {
  GObject* settings = device.GetOrCreateJobSettings();
  GObject* resolution = settings != nullptr ? settings->FindById(attrid::kResolution) : nullptr;
  const auto* y = resolution != nullptr ? FindKind<GValueAttribute>(resolution, attrid::kResolutionY) : nullptr;
  return y != nullptr && y->GetValue() > 0 ? y->GetValue() : kDefaultResolution;
}

// Text as applications paint it: a black brush, no pen, clipped to the page.
GGraphicBundle* TextBundle() {
  auto* bundle = new GGraphicBundle();
  bundle->SetBrush(new GBrush(new GColorPaint(new GRGBColor(0, 0, 0, 255)), 0));
  bundle->SetPen(new GNoPen());
  bundle->SetClip(new GClipToPage(attrid::kClipKey));
  return bundle;
}

}  // namespace

GTextStringGraphic* TextGraphic(GFont* font, GShortPoint origin, std::u16string_view text,
                                const std::vector<int16_t>& advances) {
  const auto count = static_cast<uint16_t>(std::min<size_t>(text.size(), 0xFFFF));
  auto* codes = new uint16_t[count];
  std::copy(text.begin(), text.begin() + count, codes);
  std::vector<GShortPoint> points{origin};
  for (size_t i = 0; i + 1 < advances.size() && i + 1 < count; ++i) {
    points.push_back({static_cast<int16_t>(points.back().x + advances[i]), origin.y});
  }
  GPointList list;
  list.points = points.data();
  list.count = static_cast<uint32_t>(points.size());
  return new GTextStringGraphic(font, codes, 1, symset::kUnicode, list, 0, count, TextBundle());
}

const std::vector<TextLine>& TextPageLines() {
  const std::vector<ResidentFont>& residents = ResidentFonts();
  static const std::vector<TextLine> lines = {
      {Kind::kTrueType, kSans, "", 18, 0, false, kLeft, 420, u"DejaVu Sans 18 pt", 0},
      {Kind::kTrueType, kSans, "", 10, 0, false, kLeft, 580, u"DejaVu Sans 10 pt: the quick brown fox jumps over the lazy dog.", 0},
      {Kind::kTrueType, kSerifBold, "", 14, 0, false, kLeft, 780, u"DejaVu Serif Bold 14 pt", 0},
      {Kind::kTrueType, kMono, "", 12, 0, false, kLeft, 950, u"DejaVu Sans Mono 12 pt: 0123456789 {}[]<>", 0},
      {Kind::kTrueType, kSans, "", 14, 700, false, kLeft, 1130, u"Simulated bold (DejaVu Sans, weight 700)", 0},
      {Kind::kTrueType, kSans, "", 14, 0, true, kLeft, 1310, u"Simulated italic (DejaVu Sans, italic)", 0},
      {Kind::kTrueType, kSans, "", 14, 0, false, kLeft, 1490, u"Greek: \u0391\u03B8\u03AE\u03BD\u03B1 \u03B1\u03B2\u03B3\u03B4 \u03A9\u03C8\u03C7", 0},
      {Kind::kTrueType, kSans, "", 14, 0, false, kLeft, 1670,
       u"Cyrillic: \u041C\u043E\u0441\u043A\u0432\u0430 \u0430\u0431\u0432\u0433 \u042F\u0416\u0429", 0},
      {Kind::kTrueType, kDroid, "", 16, 0, false, kLeft, 1870,
       u"\u6F22\u5B57 \u6C49\u5B57 \u3072\u3089\u304C\u306A \u30AB\u30BF\u30AB\u30CA", 0},
      {Kind::kTrueType, kSerifBold, "", 12, 0, false, kLeft, 2050, u"Own advances, 90 dots each", 90},
      {Kind::kBitmap, kSans, "", 8, 0, false, kLeft, 2200, u"A small line in DejaVu Sans 8 pt as a bitmap font", 0},
      {Kind::kTrueType, kMono, residents[0].typefaceName, 12, 0, false, kLeft, 2380,
       u"Resident font selected by name", 0},
      {Kind::kTrueType, kMono, residents[1].typefaceName, 12, 0, false, kLeft, 2560,
       u"Resident font selected by its template", 0},
  };
  return lines;
}

int16_t DrawTextPage(GHostDevice& device) {
  const int16_t resolution = JobResolution(device);
  for (const TextLine& line : TextPageLines()) {
    HostFontRequest request;
    request.path = line.file;
    request.emHeight = static_cast<int16_t>(line.points * resolution / 72);
    request.weight = line.weight;
    request.italic = line.italic;
    request.faceName = line.faceName;
    GTextStringGraphic* graphic = nullptr;
    std::vector<int16_t> advances;
    if (line.kind == Kind::kBitmap) {
      GHostBitmapFont* font = MakeBitmapFont(request, resolution, &device);
      if (font == nullptr) return kMissingFont;
      // A bitmap font carries no advances: the line says where each character goes.
      auto* imp = static_cast<GHostBitmapFontImp*>(font->GetImplementation());
      for (char16_t c : line.text) advances.push_back(imp->GetAdvance(static_cast<uint16_t>(c)));
      graphic = TextGraphic(font, {line.x, line.y}, line.text, advances);
    } else {
      GHostTTFont* font = MakeTrueTypeFont(request, resolution, &device);
      if (font == nullptr) return kMissingFont;
      if (line.spacing != 0) advances.assign(line.text.size(), line.spacing);
      graphic = TextGraphic(font, {line.x, line.y}, line.text, advances);
    }
    if (const int16_t r = device.Draw(graphic); r != 0) return r;
  }
  return 0;
}

}  // namespace drvhost
