// The printer device's font operations: the metrics record of a font realisation from its IFIMETRICS and
// transform, with the length, angle and character-set computations it needs, and the owner callback of
// the job's font dictionary.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "core/osversion.h"
#include "runtime/osfactry.h"
#include "winnt/devicent.h"
#include "winnt/ntfntmtr.h"
#include "winnt/ttfilent.h"
#include "winplat/wingdi.h"

namespace {

constexpr USHORT kSelItalic = 0x0001;
constexpr USHORT kSelUnderscore = 0x0002;
constexpr USHORT kSelStrikeout = 0x0010;
// The length of the vectors that the angles are measured on.
constexpr LONG kAngleVector = 5760;
constexpr LONG kAspectVector = 10000;
// Kinds of text run with their own symbol-set rule.
constexpr int kUnicodeKind = 16;
constexpr int kWideKind = 17;
constexpr int kGlyphIndexKind = 18;
constexpr int kGlyphIndexKind2 = 19;

// 65536 x tan((k + 0.5) degrees), rounded down: 571, 1716, 2861, ..., 2502718, 7509681.
const std::array<int64_t, 90>& TangentTable() {
  // Built on the first call and kept. Entry k is the limit between k and k + 1 degrees, which
  // AngleOfVector searches for.
  static const std::array<int64_t, 90> table = [] {
    std::array<int64_t, 90> t{};
    for (int k = 0; k < 90; ++k) {
      t[k] = static_cast<int64_t>(std::floor(65536.0 * std::tan((k + 0.5) * 3.14159265358979323846 / 180.0)));
    }
    return t;
  }();
  return table;
}

// Points through the font's transform (notional to device); false when the engine has none.
bool Transform(FONTOBJ* font, POINTL* points, ULONG count) {
  XFORMOBJ* xform = font != nullptr ? FONTOBJ_pxoGetXform(font) : nullptr;
  if (xform == nullptr) return false;
  // The result is written over the input, so the points are copied first; the array holds two,
  // which is the largest count a caller may pass.
  std::array<POINTL, 2> in{};
  std::copy(points, points + count, in.begin());
  return XFORMOBJ_bApplyXform(xform, XF_LTOL, count, in.data(), points) != FALSE;
}

// Puts the value on one axis, sends it through the transform and measures what comes out, so a
// rotated font still gives a length. A result on one axis is taken as it is; a slanted one is
// rounded up by VectorLength, so (3, 4) gives 5 and (1, 1) gives 2. Without a transform the answer
// is 0.
int16_t DeviceLength(FONTOBJ* font, int32_t value, bool vertical) {
  POINTL p = vertical ? POINTL{0, value} : POINTL{value, 0};
  if (!Transform(font, &p, 1)) return 0;
  const int64_t x = std::abs(int64_t{p.x});
  const int64_t y = std::abs(int64_t{p.y});
  if (x != 0 && y != 0) return static_cast<int16_t>(GDeviceNT::VectorLength(x, y));
  return static_cast<int16_t>(x != 0 ? x : y);
}

// A string of the IFIMETRICS at a byte offset, within the record.
std::u16string_view IfiString(const IFIMETRICS& ifi, PTRDIFF offset) {
  // An offset that points into the fixed part or beyond the record's cjThis bytes gives an empty
  // string.
  if (offset < static_cast<PTRDIFF>(sizeof(IFIMETRICS)) || static_cast<uint64_t>(offset) >= ifi.cjThis) return {};
  const auto* base = reinterpret_cast<const uint8_t*>(&ifi) + offset;
  const uint64_t room = (ifi.cjThis - static_cast<uint64_t>(offset)) / sizeof(char16_t);
  size_t n = 0;
  while (n < room) {
    char16_t c;
    std::memcpy(&c, base + 2 * n, sizeof c);
    if (c == 0) break;
    ++n;
  }
  return std::u16string_view(reinterpret_cast<const char16_t*>(base), n);
}

// The family name in the current code page (the engine's conversion).
std::string FamilyInCodePage(const IFIMETRICS& ifi) {
  const std::u16string family(IfiString(ifi, ifi.dpwszFamilyName));
  if (family.empty()) return {};
  // Room for two bytes per character; the engine's count of bytes written then cuts the string to
  // length.
  std::string out(family.size() * 2 + 2, '\0');
  ULONG written = 0;
  std::u16string wide = family;
  EngUnicodeToMultiByteN(out.data(), static_cast<ULONG>(out.size()), &written, reinterpret_cast<WCHAR*>(wide.data()),
                         static_cast<ULONG>(wide.size() * sizeof(char16_t)));
  out.resize(std::min<size_t>(written, out.size()));
  return out;
}

// The character set of a kind: its entry of the IFIMETRICS list, the face's own set past the list's end.
uint8_t KindCharset(const IFIMETRICS& ifi, int kind) {
  if (ifi.dpCharSets >= static_cast<PTRDIFF>(sizeof(IFIMETRICS)) && static_cast<uint64_t>(ifi.dpCharSets) < ifi.cjThis) {
    const auto* list = reinterpret_cast<const uint8_t*>(&ifi) + ifi.dpCharSets;
    const uint64_t room = ifi.cjThis - static_cast<uint64_t>(ifi.dpCharSets);
    // The list ends at DEFAULT_CHARSET. With the entries 0, 238, 204, 1, kind 1 gives 238, while
    // kind 3 reaches the end and takes jWinCharSet.
    for (uint64_t i = 0; i < room && list[i] != DEFAULT_CHARSET; ++i) {
      if (i == static_cast<uint64_t>(kind)) return list[i];
    }
  }
  return ifi.jWinCharSet;
}

int OsGeneration() {
  GOSFactory* os = GetOSFactory();
  // The major version is in the upper 16 bits; without a factory it is taken as 5.
  return os != nullptr ? static_cast<int>(os->GetOSVersion().GetVersion() >> 16) : 5;
}

// kind 18 of a TrueType font: the glyph count of the font's maxp table, 0 without one.
bool MaxpGlyphCount(FONTOBJ* font, uint16_t& count) {
  ULONG size = 0;
  const auto* image = static_cast<const uint8_t*>(FONTOBJ_pvTrueTypeFontFile(font, &size));
  if (image == nullptr || size == 0) return false;
  GTTFontFileNT reader;
  uint8_t bytes[6] = {};
  // The first six bytes of maxp are a 4-byte version and the big-endian glyph count, so 0x01 0x2C
  // means 300. A short read leaves count unchanged.
  if (reader.ReadFontBytes(font, MakeTableTag("maxp"), 0, bytes, sizeof bytes) != sizeof bytes) return false;
  count = static_cast<uint16_t>(bytes[4] << 8 | bytes[5]);
  return true;
}

}  // namespace

void GDeviceNT::RemoveJobFont(uint32_t key, int kind) {
  if (auto* dictionary = dynamic_cast<GFontDictionaryNT*>(fontDictionary_.get())) {
    dictionary->RemoveUnrecorded(key, kind);
  } else if (fontDictionary_ != nullptr) {
    fontDictionary_->RemoveFont(key, kind);
  }
}

// The length rounded up to a whole number. The floating-point root is a first guess that may land
// on either side; the two loops then move it to the exact answer in 128-bit arithmetic. For (1, 1)
// the guess 1 has the square 1, which is below 2, so the result is 2.
int64_t GDeviceNT::VectorLength(int64_t x, int64_t y) {
  const uint64_t ax = static_cast<uint64_t>(x < 0 ? -x : x);
  const uint64_t ay = static_cast<uint64_t>(y < 0 ? -y : y);
  const uint64_t a = std::max(ax, ay);
  const uint64_t b = std::min(ax, ay);
  if (b == 0) return static_cast<int64_t>(a);
  // The smallest r >= a with r^2 >= a^2 + b^2.
  const unsigned __int128 target = static_cast<unsigned __int128>(a) * a + static_cast<unsigned __int128>(b) * b;
  auto r = static_cast<uint64_t>(std::sqrt(static_cast<long double>(target)));
  r = std::max(r, a);
  while (r > a && static_cast<unsigned __int128>(r - 1) * (r - 1) >= target) --r;
  while (static_cast<unsigned __int128>(r) * r < target) ++r;
  return static_cast<int64_t>(r);
}

// Whole degrees from the positive y axis towards positive x, from 0 to 359: (0, 1) is 0, (1, 0) is
// 90, (0, -1) is 180 and (-1, 0) is 270. The magnitudes give the angle within a quadrant and the
// signs place it: (-5760, 5760) has base 45 and gives 315.
int32_t GDeviceNT::AngleOfVector(int64_t x, int64_t y) {
  // Halving both parts roughly keeps the direction while bringing them into 16 bits.
  while (x < -32768 || x > 32767 || y < -32768 || y > 32767) {
    x /= 2;
    y /= 2;
  }
  const int64_t e = x < 0 ? -x : x;
  const int64_t d = y < 0 ? -y : y;
  int32_t base = 0;
  if (e == 0) {
    base = 0;
  } else if (d == 0) {
    base = 90;
  } else {
    const auto& table = TangentTable();
    int32_t lo = 0;
    int32_t hi = 91;
    while (hi - lo > 1) {
      const int32_t mid = (lo + hi) / 2;
      // Compares e / d with the tangent of mid - 0.5 degrees by cross-multiplying, which needs no
      // division. lo passes this test or is 0, and hi fails it or is 91, so mid stays in 1 to 90
      // and the index inside the table.
      if (d * table[mid - 1] < e * 65536) {
        lo = mid;
      } else {
        hi = mid;
      }
    }
    base = lo;
  }
  if (x >= 0) return y >= 0 ? base : 180 - base;
  if (y <= 0) return 180 + base;
  // Rounding may give 0 just left of the axis, which must not become 360.
  return base == 0 ? 0 : 360 - base;
}

int16_t GDeviceNT::GetDeviceEmHeight(FONTOBJ* font, int32_t value) { return DeviceLength(font, value, true); }
int16_t GDeviceNT::GetDeviceAscender(FONTOBJ* font, int32_t value) { return DeviceLength(font, value, true); }
int16_t GDeviceNT::GetDeviceInternalLeading(FONTOBJ* font, int32_t value) { return DeviceLength(font, value, true); }
int16_t GDeviceNT::GetDeviceAverageWidth(FONTOBJ* font, int32_t value) { return DeviceLength(font, value, false); }
int16_t GDeviceNT::GetDeviceMaxWidth(FONTOBJ* font, int32_t value) { return DeviceLength(font, value, false); }

int16_t GDeviceNT::GetExternalLeading(const IFIMETRICS& ifi, int16_t emHeight) {
  if (ifi.fwdUnitsPerEm <= 0) return 0;
  // The Mac descender is normally negative, hence the subtraction, while the Windows one is
  // positive. Mac values 1854, 67 and -434 against Windows values 1854 and 434 leave a gap of 67;
  // with 2048 units per em and an emHeight of 100 that is (6700 + 2047) / 2048 = 4, rounded up.
  const int32_t gap = std::max(0, ifi.fwdMacAscender + ifi.fwdMacLineGap - ifi.fwdMacDescender - ifi.fwdWinAscender -
                                      ifi.fwdWinDescender);
  return static_cast<int16_t>((gap * emHeight + ifi.fwdUnitsPerEm - 1) / ifi.fwdUnitsPerEm);
}

// Sets xScale to the ratio of a transformed horizontal vector to a vertical one of the same
// length; yScale stays 1. A font that is not TrueType or has no transform keeps 1 to 1.
void GDeviceNT::GetAspectRatio(FONTOBJ* font, GFontMetrics& metrics) {
  metrics.xScale = 1.0f;
  metrics.yScale = 1.0f;
  if (font == nullptr || (font->flFontType & FO_TYPE_TRUETYPE) == 0) return;
  LONG length = kAspectVector;
  for (;;) {
    POINTL points[2] = {{0, length}, {length, 0}};
    if (!Transform(font, points, 2)) return;
    const bool tooLong = std::abs(int64_t{points[0].x}) > 32767 || std::abs(int64_t{points[0].y}) > 32767 ||
                         std::abs(int64_t{points[1].x}) > 32767 || std::abs(int64_t{points[1].y}) > 32767;
    // A scale of 4 turns 10000 into 40000, so the next round uses 5000 and gets 20000. Length 1 is
    // accepted whatever comes out, which ends the loop.
    if (tooLong && length > 1) {
      length /= 2;
      continue;
    }
    const int64_t vertical = VectorLength(points[0].x, points[0].y);
    const int64_t horizontal = VectorLength(points[1].x, points[1].y);
    if (vertical != 0) metrics.xScale = static_cast<float>(horizontal) / static_cast<float>(vertical);
    return;
  }
}

// Splits the transform into an angle and mirror flags when the up vector lies on an axis: up or
// down is 0 degrees and sideways is 90, with flags for the reversed directions. A half turn thus
// comes back as 0 with both flags set, not as 180. For a slanted vector the flags stay false and
// AngleOfVector decides.
int32_t GDeviceNT::GetEscapementAngle(FONTOBJ* font, bool& xMirror, bool& yMirror) {
  xMirror = yMirror = false;
  POINTL points[2] = {{0, kAngleVector}, {kAngleVector, 0}};
  if (!Transform(font, points, 2)) return 0;
  const LONG ux = points[0].x, uy = points[0].y, bx = points[1].x, by = points[1].y;
  if (ux == 0) {
    xMirror = bx < 0;
    yMirror = uy < 0;
    return 0;
  }
  if (uy == 0) {
    xMirror = by > 0;
    yMirror = ux < 0;
    return 90;
  }
  return AngleOfVector(ux, uy);
}

// Has no mirror flags, unlike GetEscapementAngle, so a half turn is reported as 180.
int32_t GDeviceNT::GetOrientationAngle(FONTOBJ* font) {
  POINTL points[2] = {{0, kAngleVector}, {kAngleVector, 0}};
  if (!Transform(font, points, 2)) return 0;
  return AngleOfVector(points[0].x, points[0].y);
}

int32_t GDeviceNT::CharsetToSymbolSet(uint8_t charset, const IFIMETRICS& ifi) {
  switch (charset) {
    case 0: return 4;
    case 2: return 3;
    case 128: return 17;
    case 129: return 21;
    case 130: return 22;
    case 136: return 23;
    case 161: return 7;
    case 162: return 6;
    case 177: return 8;
    case 178: return 9;
    case 186: return 12;
    case 204: return 14;
    case 222: return 15;
    case 238: return 5;
    // GB2312_CHARSET covers two symbol sets; the family name below picks 18 or 19.
    case 134: break;
    default: return 0;
  }
  std::string name = FamilyInCodePage(ifi);
  std::string_view text(name);
  if (!text.empty() && text.front() == '@') text.remove_prefix(1);
  static constexpr std::string_view kAscii = "GB2312";
  static constexpr std::string_view kWideGB = "\xA3\xC7\xA3\xC2";
  static constexpr std::string_view kWide2312 = "\xA3\xB2\xA3\xB3\xA3\xB1\xA3\xB2";
  for (size_t i = 0; i < text.size(); ++i) {
    const std::string_view rest = text.substr(i);
    if (rest.starts_with(kAscii)) return 18;
    if (rest.starts_with(kWideGB)) {
      const std::string_view after = rest.substr(kWideGB.size());
      return after.starts_with("2312") || after.starts_with(kWide2312) ? 18 : 19;
    }
  }
  return 19;
}

int32_t GDeviceNT::GetRunSymbolSet(const IFIMETRICS& ifi, int kind) {
  switch (kind) {
    case kUnicodeKind:
      return OsGeneration() == 4 && ifi.jWinCharSet == SYMBOL_CHARSET ? 3 : 16;
    case kWideKind:
      return 16;
    case kGlyphIndexKind:
    case kGlyphIndexKind2:
      return 1;
    default:
      break;
  }
  // Tested before the character-set list, so a symbol face gives 3 whatever the list holds.
  if (ifi.jWinCharSet == SYMBOL_CHARSET) return 3;
  return CharsetToSymbolSet(KindCharset(ifi, kind), ifi);
}

// Leaves metrics untouched when the engine has no IFIMETRICS. emHeight has to be set before
// externalLeading, which is scaled with it, and the glyph-index case comes last because it
// replaces the first and last characters filled in earlier.
void GDeviceNT::FillFontMetrics(GFontMetrics& metrics, FONTOBJ* font, int kind) {
  const IFIMETRICS* pifi = font != nullptr ? FONTOBJ_pifi(font) : nullptr;
  if (pifi == nullptr) return;
  const IFIMETRICS& ifi = *pifi;
  metrics.emHeight = GetDeviceEmHeight(font, ifi.fwdUnitsPerEm);
  metrics.verticalResolution = static_cast<int16_t>(font->sizLogResPpi.cy);
  metrics.horizontalResolution = static_cast<int16_t>(font->sizLogResPpi.cx);
  metrics.unitsPerEm = static_cast<uint16_t>(ifi.fwdUnitsPerEm);
  metrics.ascender = GetDeviceAscender(font, ifi.fwdWinAscender);
  metrics.internalLeading = GetDeviceInternalLeading(
      font, static_cast<int16_t>(ifi.fwdWinAscender + ifi.fwdWinDescender - ifi.fwdUnitsPerEm));
  metrics.externalLeading = GetExternalLeading(ifi, metrics.emHeight);
  metrics.italic = (ifi.fsSelection & kSelItalic) != 0;
  metrics.underline = (ifi.fsSelection & kSelUnderscore) != 0;
  metrics.strikeout = (ifi.fsSelection & kSelStrikeout) != 0;
  metrics.weight = static_cast<int16_t>(ifi.usWinWeight);
  metrics.fixedPitch = (ifi.jWinPitchAndFamily & 0x0F) == FIXED_PITCH;
  // Keeps the family from the upper four bits, and gives 0 for values from 96 up: 0x22 becomes 32.
  metrics.family = ifi.jWinPitchAndFamily < 16 || ifi.jWinPitchAndFamily >= 96 ? 0 : (ifi.jWinPitchAndFamily >> 4) * 16;
  metrics.averageWidth = GetDeviceAverageWidth(font, ifi.fwdAveCharWidth);
  metrics.maximumWidth = GetDeviceMaxWidth(font, ifi.fwdMaxCharInc);
  metrics.firstChar = ifi.wcFirstChar;
  metrics.lastChar = ifi.wcLastChar;
  metrics.defaultChar = ifi.wcDefaultChar;
  metrics.breakChar = ifi.wcBreakChar;
  GetAspectRatio(font, metrics);
  std::string name = FamilyInCodePage(ifi);
  // The '@' marks a face for vertical writing; it moves into the flag and off the name.
  metrics.verticalFont = !name.empty() && name.front() == '@';
  if (metrics.verticalFont) name.erase(0, 1);
  metrics.typefaceName = name;
  metrics.symbolSet = GetRunSymbolSet(ifi, kind);
  if (kind == kGlyphIndexKind && (font->flFontType & FO_TYPE_TRUETYPE) != 0) {
    metrics.firstChar = 0;
    uint16_t glyphs = 0;
    if (!MaxpGlyphCount(font, glyphs)) {
      metrics.lastChar = 0xFFFF;
    } else {
      // 300 glyphs give a last index of 299. A single glyph gives 0xFFFE, and a count of 0 wraps
      // to 0xFFFF, the value used when there is no count.
      metrics.lastChar = glyphs == 1 ? 0xFFFE : static_cast<uint16_t>(glyphs - 1);
    }
  }
}
