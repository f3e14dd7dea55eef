// Realizations: a face at one notional-to-device transform, as FONTOBJ, IFIMETRICS and XFORMOBJ, and
// its glyphs rendered one bit per pixel (FreeType's monochrome rasterizer) or handed over as paths.
//
// Simulations: a face lighter than 600 asked for 600 or more is made bold by growing its outlines by
// 1/48 of the em (the advance grows as much); an upright face asked for italic is slanted by a quarter
// of the height (x += y / 4, about 14 degrees). Bitmap faces scale by whole multiples and do not turn.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H
#include FT_SFNT_NAMES_H

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>

#include "fontlib.h"
#include "fonts.h"
#include "textrun.h"
#include "winplat/unicode.h"

namespace wingdi {

namespace {
// Names copied into an IFIMETRICS, at most this many characters each.
constexpr size_t kMaxName = 256;
// Character sets listed in an IFIMETRICS, at most.
constexpr size_t kMaxCharSets = 16;
// A glyph bitmap's side and size, at most.
constexpr int64_t kMaxGlyphSide = 16384;
// Checked in RenderGlyphLocked for outlines besides the side limit: a 16384 by 16384 glyph passes
// the side test but needs 2048 * 16384 bytes, 32 MiB, and is refused.
constexpr int64_t kMaxGlyphBytes = int64_t{16} << 20;
// Bitmap faces scale by at most this multiple.
constexpr LONG kMaxRasterScale = 64;
// The largest font metric the engine answers (device pixels or logical units): a quarter of the LONG range,
// so that sums and differences of metrics stay in range.
constexpr double kMaxMetric = 536870912.0;
// Bold simulation: the outline grows by 1/48 of the em; italic simulation slants by 1/4.
constexpr double kBoldShare = 1.0 / 48;
constexpr FT_Fixed kItalicSlant = 0x4000;  // 0.25 in 16.16
}  // namespace

// Realize builds it and returns its owner; the engine finds it again from the address of fo
// through the Realizations table, so it must stay at one address for its whole life. The matrix,
// ifi and boldStrength are set before it is registered, and the code here reads them afterwards
// without the font lock.
struct Realization {
  FONTOBJ fo{};  // first: the engine hands out its address
  RealizeRequest request;  // what it was made for
  // Holds the font file's image, which ft reads in place (FT_New_Memory_Face makes no copy). The
  // destructor's body ends ft before this member is released.
  std::shared_ptr<FaceInfo> face;
  FT_Face ft = nullptr;
  bool outline = false;   // scalable outlines (TrueType when truetype)
  bool truetype = false;
  LONG rasterScale = 1;
  // Words of 64 bits, so that the IFIMETRICS laid over the start of the block is aligned; ifi
  // points into it and ends with it.
  std::unique_ptr<uint64_t[]> ifiStorage;
  IFIMETRICS* ifi = nullptr;
  EngineXform xform;  // notional (y down) to device
  double boldStrength = 0;  // notional units
  // The last glyph handed out.
  GLYPHDATA glyphData{};
  // Backs the GLYPHBITS that glyphData points to, in 64-bit words for alignment. The next bitmap
  // request on this font overwrites it.
  std::vector<uint64_t> glyphBits;
  // Owned here: replaced by the next path request and deleted by the destructor.
  Path* glyphPath = nullptr;
  // The driver that has seen the realization, told when it ends.
  std::shared_ptr<DriverLibrary> library;
  // Advances of the glyphs asked so far (device pixels, rounded), under the font lock.
  std::unordered_map<HGLYPH, POINTL> advances;

  ~Realization();
};

namespace {

// The table is allocated once and not deleted, so a realization that ends during static
// destruction can still erase itself. It holds plain pointers and owns nothing; its users here
// hold the engine lock.
std::unordered_map<const FONTOBJ*, Realization*>& Realizations() {
  static auto* table = new std::unordered_map<const FONTOBJ*, Realization*>();
  return *table;
}

Realization* FindLocked(const FONTOBJ* fo) {
  const auto it = Realizations().find(fo);
  return it == Realizations().end() ? nullptr : it->second;
}

// A Windows name of the face (platform 3, US English preferred), else FreeType's.
std::u16string NameOf(FT_Face face, FT_UShort id, const char* fallback) {
  // The first matching name is kept until a US English one (language 0x409) turns up; after that
  // no other replaces it. A font without English names thus still answers its first Windows name.
  std::u16string best;
  bool english = false;
  const FT_UInt count = FT_Get_Sfnt_Name_Count(face);
  for (FT_UInt i = 0; i < count; ++i) {
    FT_SfntName name;
    if (FT_Get_Sfnt_Name(face, i, &name) != 0 || name.platform_id != 3 || name.name_id != id) continue;
    if (name.encoding_id != 1 && name.encoding_id != 0 && name.encoding_id != 10) continue;
    if (!best.empty() && (english || name.language_id != 0x409)) continue;
    std::u16string s;
    // The bytes are big-endian UTF-16 without a closing zero: 0x00 0x41 gives 'A'. Testing k + 1
    // drops an odd last byte and does not wrap for an empty name, as string_len - 1 would.
    for (FT_UInt k = 0; k + 1 < name.string_len && s.size() < kMaxName; k += 2) {
      s.push_back(static_cast<char16_t>((name.string[k] << 8) | name.string[k + 1]));
    }
    best = s;
    english = name.language_id == 0x409;
  }
  if (best.empty() && fallback != nullptr) best = winplat::Utf8ToUtf16(fallback);
  if (best.size() > kMaxName) best.resize(kMaxName);
  return best;
}

// Character sets of the OS/2 code-page ranges, in bit order.
std::vector<BYTE> CharSetsOf(const TT_OS2* os2, bool symbol) {
  static constexpr struct {
    int bit;
    BYTE charset;
  } kRanges[] = {{0, ANSI_CHARSET},      {1, EASTEUROPE_CHARSET}, {2, RUSSIAN_CHARSET},   {3, GREEK_CHARSET},
                 {4, TURKISH_CHARSET},   {5, HEBREW_CHARSET},     {6, ARABIC_CHARSET},    {7, BALTIC_CHARSET},
                 {8, VIETNAMESE_CHARSET}, {16, THAI_CHARSET},     {17, SHIFTJIS_CHARSET}, {18, GB2312_CHARSET},
                 {19, HANGUL_CHARSET},   {20, CHINESEBIG5_CHARSET}, {21, JOHAB_CHARSET},  {29, MAC_CHARSET},
                 {30, OEM_CHARSET},      {31, SYMBOL_CHARSET}};
  std::vector<BYTE> sets;
  // The code-page ranges came with version 1 of the OS/2 table, and FreeType marks a missing table
  // with version 0xFFFF. In both cases the list falls back to a single set below, so it is never
  // empty and callers may use front().
  if (os2 != nullptr && os2->version != 0xFFFF && os2->version >= 1) {
    for (const auto& r : kRanges) {
      if ((os2->ulCodePageRange1 >> r.bit) & 1) sets.push_back(r.charset);
      if (sets.size() == kMaxCharSets) break;
    }
  }
  if (sets.empty()) sets.push_back(symbol ? SYMBOL_CHARSET : ANSI_CHARSET);
  return sets;
}

// Family from the PANOSE bytes, pitch from `fixed`. For Latin text (first byte 2) the proportion
// byte is tested before the serif byte, so a monospaced sans serif is FF_MODERN and not FF_SWISS:
// 2, 11, x, 9 gives FF_MODERN, 2, 11, x, 4 gives FF_SWISS. Without a usable PANOSE a fixed face is
// still FF_MODERN.
BYTE PitchAndFamilyOf(FT_Face face, const TT_OS2* os2, bool fixed) {
  BYTE family = FF_DONTCARE;
  if (os2 != nullptr && os2->version != 0xFFFF) {
    const BYTE* p = os2->panose;
    switch (p[0]) {
      case 2:
        if (p[3] == 9) {
          family = FF_MODERN;
        } else if (p[1] >= 11 && p[1] <= 13) {
          family = FF_SWISS;
        } else {
          family = FF_ROMAN;
        }
        break;
      case 3: family = FF_SCRIPT; break;
      case 4:
      case 5: family = FF_DECORATIVE; break;
      default: break;
    }
  }
  if (family == FF_DONTCARE && fixed) family = FF_MODERN;
  (void)face;
  return static_cast<BYTE>(family | (fixed ? FIXED_PITCH : VARIABLE_PITCH));
}

// Saturates instead of wrapping: the unsigned usWinAscent can be 40000, which becomes 32767 here,
// where a plain cast would make it negative.
FWORD Fw(long v) { return static_cast<FWORD>(std::clamp<long>(v, -32768, 32767)); }

// Builds the IFIMETRICS of the face (under the font lock).
void BuildIfi(Realization& r) {
  // The face must have its charmap chosen, and a bitmap face its size, before this runs: the
  // symbol test reads the charmap and the bitmap branch reads f->size->metrics. r.outline,
  // r.truetype and r.face must be set as well.
  FT_Face f = r.ft;
  const TT_OS2* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(f, FT_SFNT_OS2));
  if (os2 != nullptr && os2->version == 0xFFFF) os2 = nullptr;
  const TT_HoriHeader* hhea = static_cast<const TT_HoriHeader*>(FT_Get_Sfnt_Table(f, FT_SFNT_HHEA));
  const TT_Header* head = static_cast<const TT_Header*>(FT_Get_Sfnt_Table(f, FT_SFNT_HEAD));
  const TT_Postscript* post = static_cast<const TT_Postscript*>(FT_Get_Sfnt_Table(f, FT_SFNT_POST));
  const bool symbol = f->charmap != nullptr && f->charmap->encoding == FT_ENCODING_MS_SYMBOL;

  const std::u16string family = NameOf(f, 1, f->family_name);
  const std::u16string style = NameOf(f, 2, f->style_name);
  std::u16string full = NameOf(f, 4, nullptr);
  // Without a Windows full name it is put together from family and style, "Family Bold" for
  // instance. The sum can pass the limit that NameOf keeps for each part, so it is cut again.
  if (full.empty()) full = style.empty() ? family : family + u" " + style;
  if (full.size() > kMaxName) full.resize(kMaxName);
  std::u16string unique = NameOf(f, 3, nullptr);
  if (unique.empty()) unique = full;
  const std::vector<BYTE> sets = CharSetsOf(os2, symbol);

  // The record, then the four names (each ended by a zero), then the charset list.
  size_t offset = sizeof(IFIMETRICS);
  // Hands out offsets from the record's start, each block rounded up to 4 bytes: a four-letter
  // name takes (4 + 1) * 2 = 10 bytes and moves the offset by 12. The total is known before
  // anything is allocated, so the block is allocated once and the offsets stay right.
  auto place = [&offset](size_t bytes) {
    const size_t at = offset;
    offset += (bytes + 3) & ~size_t{3};
    return at;
  };
  const size_t familyAt = place((family.size() + 1) * 2), styleAt = place((style.size() + 1) * 2);
  const size_t faceAt = place((full.size() + 1) * 2), uniqueAt = place((unique.size() + 1) * 2);
  const size_t setsAt = place(sets.size() + 1);
  // The trailing () zeroes the block. The names' closing zeros and the fields not set below depend
  // on it, since put copies the characters alone.
  r.ifiStorage.reset(new uint64_t[(offset + 7) / 8]());
  BYTE* base = reinterpret_cast<BYTE*>(r.ifiStorage.get());
  IFIMETRICS& ifi = *reinterpret_cast<IFIMETRICS*>(base);
  r.ifi = &ifi;
  auto put = [base](size_t at, const std::u16string& s) { std::memcpy(base + at, s.data(), s.size() * 2); };
  put(familyAt, family);
  put(styleAt, style);
  put(faceAt, full);
  put(uniqueAt, unique);
  std::memcpy(base + setsAt, sets.data(), sets.size());
  // DEFAULT_CHARSET ends the list; place reserved the extra byte for it.
  base[setsAt + sets.size()] = DEFAULT_CHARSET;

  ifi.cjThis = static_cast<ULONG>(offset);
  ifi.dpwszFamilyName = static_cast<PTRDIFF>(familyAt);
  ifi.dpwszStyleName = static_cast<PTRDIFF>(styleAt);
  ifi.dpwszFaceName = static_cast<PTRDIFF>(faceAt);
  ifi.dpwszUniqueName = static_cast<PTRDIFF>(uniqueAt);
  ifi.dpCharSets = static_cast<PTRDIFF>(setsAt);
  ifi.jWinCharSet = symbol ? SYMBOL_CHARSET : sets.front();
  const bool fixed = FT_IS_FIXED_WIDTH(f) || (post != nullptr && post->isFixedPitch != 0);
  ifi.jWinPitchAndFamily = PitchAndFamilyOf(f, os2, fixed);
  ifi.usWinWeight = static_cast<USHORT>(r.face->weight);
  ifi.fsSelection = os2 != nullptr ? static_cast<USHORT>(os2->fsSelection & 0x7F)
                                   : static_cast<USHORT>(((f->style_flags & FT_STYLE_FLAG_ITALIC) ? FM_SEL_ITALIC : 0) |
                                                         ((f->style_flags & FT_STYLE_FLAG_BOLD) ? FM_SEL_BOLD : 0));
  ifi.fsType = os2 != nullptr ? os2->fsType : 0;
  if (r.outline) {
    FT_ULong dsig = 0;
    // With a null buffer and length 0 FreeType answers just the table's length, so the flag tells
    // that a DSIG table is present. Nothing of its content is read.
    const bool signed_ = FT_Load_Sfnt_Table(f, TTAG_DSIG, 0, nullptr, &dsig) == 0 && dsig > 0;
    ifi.flInfo = (r.truetype ? FM_INFO_TECH_TRUETYPE : FM_INFO_TECH_OUTLINE_NOT_TRUETYPE) | FM_INFO_ARB_XFORMS |
                 FM_INFO_1BPP | FM_INFO_RETURNS_OUTLINES | FM_INFO_RETURNS_BITMAPS | FM_INFO_RIGHT_HANDED |
                 (fixed ? FM_INFO_CONSTANT_WIDTH : 0) | (signed_ ? FM_INFO_DSIG : 0);
    ifi.fwdUnitsPerEm = Fw(f->units_per_EM);
    ifi.fwdLowestPPEm = head != nullptr ? Fw(head->Lowest_Rec_PPEM) : 0;
    ifi.fwdWinAscender = Fw(os2 != nullptr ? os2->usWinAscent : f->ascender);
    // The Windows descent counts downwards as a positive number, hence the minus on FreeType's
    // descender. The Mac and typographic descenders below keep their sign, negative under the
    // baseline; MetricsOf relies on this difference.
    ifi.fwdWinDescender = Fw(os2 != nullptr ? os2->usWinDescent : -f->descender);
    ifi.fwdMacAscender = Fw(hhea != nullptr ? hhea->Ascender : f->ascender);
    ifi.fwdMacDescender = Fw(hhea != nullptr ? hhea->Descender : f->descender);
    ifi.fwdMacLineGap = Fw(hhea != nullptr ? hhea->Line_Gap : 0);
    ifi.fwdTypoAscender = Fw(os2 != nullptr ? os2->sTypoAscender : f->ascender);
    ifi.fwdTypoDescender = Fw(os2 != nullptr ? os2->sTypoDescender : f->descender);
    ifi.fwdTypoLineGap = Fw(os2 != nullptr ? os2->sTypoLineGap : 0);
    ifi.fwdAveCharWidth = Fw(os2 != nullptr && os2->xAvgCharWidth > 0 ? os2->xAvgCharWidth : f->units_per_EM / 2);
    ifi.fwdMaxCharInc = Fw(hhea != nullptr ? hhea->advance_Width_Max : f->max_advance_width);
    if (os2 != nullptr) {
      // The OS/2 table has these two heights from version 2 on.
      ifi.fwdCapHeight = Fw(os2->version >= 2 ? os2->sCapHeight : 0);
      ifi.fwdXHeight = Fw(os2->version >= 2 ? os2->sxHeight : 0);
      ifi.fwdSubscriptXSize = Fw(os2->ySubscriptXSize);
      ifi.fwdSubscriptYSize = Fw(os2->ySubscriptYSize);
      ifi.fwdSubscriptXOffset = Fw(os2->ySubscriptXOffset);
      ifi.fwdSubscriptYOffset = Fw(os2->ySubscriptYOffset);
      ifi.fwdSuperscriptXSize = Fw(os2->ySuperscriptXSize);
      ifi.fwdSuperscriptYSize = Fw(os2->ySuperscriptYSize);
      ifi.fwdSuperscriptXOffset = Fw(os2->ySuperscriptXOffset);
      ifi.fwdSuperscriptYOffset = Fw(os2->ySuperscriptYOffset);
      ifi.fwdStrikeoutSize = Fw(os2->yStrikeoutSize);
      ifi.fwdStrikeoutPosition = Fw(os2->yStrikeoutPosition);
    }
    ifi.fwdUnderscoreSize = Fw(post != nullptr ? post->underlineThickness : f->underline_thickness);
    ifi.fwdUnderscorePosition = Fw(post != nullptr ? post->underlinePosition : f->underline_position);
    // The box has y up, so its top is yMax and its bottom yMin.
    if (head != nullptr) ifi.rclFontBox = RECTL{head->xMin, head->yMax, head->xMax, head->yMin};
    // From 16.16 degrees to tenths of a degree: -12 degrees is stored as -786432 and becomes -120.
    if (post != nullptr) ifi.lItalicAngle = static_cast<LONG>(std::lround(double(post->italicAngle) / 65536.0 * 10));
    if (hhea != nullptr) ifi.ptlCaret = POINTL{hhea->caret_Slope_Run, hhea->caret_Slope_Rise};
  } else {
    // A bitmap face: notional units are its pixels.
    const FT_Size_Metrics& m = f->size->metrics;
    // FreeType's sizes are 26.6 with y up: an ascender of 832 and a descender of -192 give ascent
    // 13 and descent 3, so the em below is 16 units, one per pixel row.
    const LONG ascent = static_cast<LONG>(m.ascender >> 6), descent = static_cast<LONG>(-(m.descender >> 6));
    const LONG height = std::max<LONG>(1, ascent + descent);
    ifi.flInfo = FM_INFO_TECH_BITMAP | FM_INFO_1BPP | FM_INFO_RETURNS_BITMAPS | FM_INFO_INTEGRAL_SCALING |
                 (fixed ? FM_INFO_CONSTANT_WIDTH : 0);
    ifi.fwdUnitsPerEm = Fw(height);
    ifi.fwdLowestPPEm = Fw(height);
    ifi.fwdWinAscender = ifi.fwdMacAscender = ifi.fwdTypoAscender = Fw(ascent);
    ifi.fwdWinDescender = Fw(descent);
    ifi.fwdMacDescender = ifi.fwdTypoDescender = Fw(-descent);
    ifi.fwdMaxCharInc = Fw(m.max_advance >> 6);
    ifi.fwdAveCharWidth = Fw(fixed ? (m.max_advance >> 6) : std::max<LONG>(1, height / 2));
    ifi.fwdUnderscoreSize = 1;
    ifi.fwdUnderscorePosition = Fw(-std::max<LONG>(1, descent / 2));
    ifi.fwdStrikeoutSize = 1;
    ifi.fwdStrikeoutPosition = Fw(ascent / 3);
    ifi.rclFontBox = RECTL{0, ascent, static_cast<LONG>(m.max_advance >> 6), -descent};
    ifi.ptlCaret = POINTL{0, 1};
  }
  // The characters the cmap maps.
  FT_UInt gi = 0;
  // FreeType sets gi to 0 when the charmap is empty, and the loop then does not run. Characters
  // above 0xFFFF do not move `last`, as wcLastChar has 16 bits. The step limit bounds the walk
  // over the font's own table.
  FT_ULong first = FT_Get_First_Char(f, &gi), last = first;
  FT_ULong firstByte = 0x100, lastByte = 0;
  size_t steps = 0;
  for (FT_ULong c = first; gi != 0 && steps < 0x20000; c = FT_Get_Next_Char(f, c, &gi), ++steps) {
    if (c <= 0xFFFF) last = c;
    if (c < 0x100) {
      firstByte = std::min(firstByte, c);
      lastByte = std::max(lastByte, c);
    }
  }
  ifi.wcFirstChar = static_cast<WCHAR>(std::min<FT_ULong>(first, 0xFFFF));
  ifi.wcLastChar = static_cast<WCHAR>(last);
  ifi.wcDefaultChar = static_cast<WCHAR>(os2 != nullptr && os2->version >= 2 ? os2->usDefaultChar : 0);
  ifi.wcBreakChar = static_cast<WCHAR>(os2 != nullptr && os2->version >= 2 ? os2->usBreakChar : 0x20);
  // firstByte still holds its start value 0x100 when no character under 0x100 is mapped; a space
  // stands in then.
  ifi.chFirstChar = static_cast<BYTE>(firstByte > 0xFF ? 0x20 : firstByte);
  ifi.chLastChar = static_cast<BYTE>(lastByte);
  // A default character that does not fit a byte becomes 0x1F, and a break character becomes a
  // space.
  ifi.chDefaultChar = static_cast<BYTE>(ifi.wcDefaultChar < 0x100 ? ifi.wcDefaultChar : 0x1F);
  ifi.chBreakChar = static_cast<BYTE>(ifi.wcBreakChar < 0x100 ? ifi.wcBreakChar : 0x20);
  ifi.ptlBaseline = POINTL{1, 0};
  ifi.ptlAspect = POINTL{1, 1};
  if (os2 != nullptr) {
    std::memcpy(ifi.achVendId, os2->achVendID, 4);
    std::memcpy(&ifi.panose, os2->panose, sizeof ifi.panose);
  }
}

// The outline of the face's glyph in notional units (x right, y up), simulations applied.
bool LoadOutline(Realization& r, HGLYPH glyph, FT_Outline& out, double& advance) {
  // Needs the font lock. Loading without scale gives points and advance in font units, so one code
  // path serves any transform. On true the caller owns `out` and must end it with FT_Outline_Done;
  // on false there is nothing to free.
  if (FT_Load_Glyph(r.ft, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0) return false;
  FT_GlyphSlot slot = r.ft->glyph;
  if (slot->format != FT_GLYPH_FORMAT_OUTLINE) return false;
  if (FT_Outline_New(FreeTypeLocked(), static_cast<FT_UInt>(slot->outline.n_points), slot->outline.n_contours, &out) != 0) {
    return false;
  }
  // The slot belongs to the face and the next FT_Load_Glyph overwrites it, so the simulations and
  // ToDevice work on a copy.
  FT_Outline_Copy(&slot->outline, &out);
  advance = double(slot->advance.x);
  // With an em of 2048 the strength is about 42.67: the outline grows by 43 units, the advance by
  // the unrounded value.
  if (r.boldStrength > 0) {
    FT_Outline_Embolden(&out, static_cast<FT_Pos>(std::lround(r.boldStrength)));
    advance += r.boldStrength;
  }
  if ((r.fo.flFontType & FO_SIM_ITALIC) != 0) {
    // Slanting comes after the emboldening and moves points sideways in proportion to their
    // height: a point 1000 units up goes 250 to the right, one on the baseline stays. The advance
    // is left alone.
    FT_Matrix slant{0x10000, kItalicSlant, 0, 0x10000};
    FT_Outline_Transform(&out, &slant);
  }
  return true;
}

// Notional (y up) points to device ones scaled by `unit` (64: FreeType's 26.6 with y up for the
// rasterizer; 16 with y down for a 28.4 path).
void ToDevice(const Realization& r, FT_Outline& o, double unit, bool yUp) {
  // Overwrites the points in place, so it may run once per loaded outline. At a scale of 0.01 the
  // point (100, 700) becomes (1, -7) in the device, then (64, 448) for the rasterizer and (16,
  // -112) for a path. The clamp keeps results within 32 bits.
  const Affine& m = r.xform.matrix;
  for (short i = 0; i < o.n_points; ++i) {
    const double x = double(o.points[i].x), y = -double(o.points[i].y);  // notional y down
    const auto [dx, dy] = m.Apply(x, y);
    o.points[i].x = static_cast<FT_Pos>(std::lround(std::clamp(dx * unit, -1e9, 1e9)));
    o.points[i].y = static_cast<FT_Pos>(std::lround(std::clamp((yUp ? -dy : dy) * unit, -1e9, 1e9)));
  }
}

// Collects FT_Outline_Decompose's callbacks as path records, each either all lines or all Bezier
// curves. The callbacks return 0 because any other value stops the decomposition. The whole
// outline is gathered before a path is made, so a failure leaves no half-built path.
struct PathSink {
  std::vector<PathRecord> records;
  POINTFIX current{0, 0};
  static POINTFIX P(const FT_Vector* v) { return POINTFIX{static_cast<FIX>(v->x), static_cast<FIX>(v->y)}; }
  static int Move(const FT_Vector* to, void* user) {
    auto* s = static_cast<PathSink*>(user);
    // FreeType reports no end of a contour; the start of the next one closes it. The last contour
    // is closed by FONTOBJ_cGetGlyphs.
    if (!s->records.empty()) s->records.back().flags |= PD_CLOSEFIGURE;
    s->records.push_back(PathRecord{PD_BEGINSUBPATH, {P(to)}});
    s->current = P(to);
    return 0;
  }
  void Add(FLONG flags, std::initializer_list<POINTFIX> points) {
    if (records.empty() || (records.back().flags & PD_CLOSEFIGURE) != 0) return;
    PathRecord& last = records.back();
    // A new record starts when lines turn to curves or back, unless the last one holds nothing but
    // its starting point. A move, a curve and a line give two records: the start with three curve
    // points (four points in all), then the line's point with flags 0.
    if ((last.flags & PD_BEZIERS) != (flags & PD_BEZIERS) && last.points.size() > ((last.flags & PD_BEGINSUBPATH) ? 1u : 0u)) {
      records.push_back(PathRecord{flags, {}});
    } else {
      last.flags |= flags;
    }
    for (POINTFIX p : points) records.back().points.push_back(p);
    current = *(points.end() - 1);
  }
  static int Line(const FT_Vector* to, void* user) {
    static_cast<PathSink*>(user)->Add(0, {P(to)});
    return 0;
  }
  static int Conic(const FT_Vector* control, const FT_Vector* to, void* user) {
    auto* s = static_cast<PathSink*>(user);
    const POINTFIX p0 = s->current, c = P(control), p = P(to);
    // Raises a quadratic curve to a cubic one: each inner control point lies two thirds of the way
    // from an end point to the quadratic's control. From 0 with control 30 and end 60 they are 20
    // and 40. This needs the current point, which Move and Add keep up to date.
    auto third = [](FIX a, FIX b) { return static_cast<FIX>(a + std::lround(2.0 * (double(b) - a) / 3.0)); };
    s->Add(PD_BEZIERS, {POINTFIX{third(p0.x, c.x), third(p0.y, c.y)}, POINTFIX{third(p.x, c.x), third(p.y, c.y)}, p});
    return 0;
  }
  static int Cubic(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
    static_cast<PathSink*>(user)->Add(PD_BEZIERS, {P(c1), P(c2), P(to)});
    return 0;
  }
};

}  // namespace

Realization::~Realization() {
  // Keeps the driver library loaded until the destructor is done, even when this realization held
  // the last reference.
  std::shared_ptr<DriverLibrary> told;
  {
    std::lock_guard lock(EngineLock());
    told = std::move(library);
  }
  if (told) {
    // Called with neither lock held and before the table entry goes, so the driver's hook can
    // still ask about the font through the FONTOBJ functions, which take the engine lock and look
    // it up.
    if (auto destroy = told->Hook<PFN_DrvDestroyFont>(INDEX_DrvDestroyFont)) destroy(&fo);
  }
  {
    std::lock_guard lock(EngineLock());
    // After this no FONTOBJ call can find the realization, and only then is the face ended. For
    // one that Realize gave up on there is no entry, and the erase does nothing.
    Realizations().erase(&fo);
    UnregisterXformLocked(&xform);
    if (glyphPath != nullptr) EngDeletePath(&glyphPath->po);
  }
  std::lock_guard lock(FontLock());
  // FreeType's faces share one library object, so ending one needs the font lock as well.
  if (ft != nullptr) FT_Done_Face(ft);
}

std::shared_ptr<Realization> Realize(const RealizeRequest& request) {
  auto face = MatchFace(request.logFont);
  if (!face) return nullptr;
  // Declared outside the locked block on purpose: on an early return the font lock is released
  // first, then the destructor runs and takes the locks itself.
  auto r = std::make_shared<Realization>();
  r->request = request;
  r->face = face;
  const LOGFONTW& lf = request.logFont;
  {
    std::lock_guard lock(FontLock());
    FT_Library library = FreeTypeLocked();
    if (library == nullptr ||
        FT_New_Memory_Face(library, face->image->data(), static_cast<FT_Long>(face->image->size()), face->index, &r->ft) != 0) {
      r->ft = nullptr;
      return nullptr;
    }
    FT_Face f = r->ft;
    // Symbol fonts may have no Unicode charmap; GlyphOfChar and BuildIfi look at which one was
    // chosen.
    if (FT_Select_Charmap(f, FT_ENCODING_UNICODE) != 0) FT_Select_Charmap(f, FT_ENCODING_MS_SYMBOL);
    r->outline = FT_IS_SCALABLE(f) && f->units_per_EM > 0;
    FT_ULong glyf = 0;
    // A font with PostScript outlines can be an sfnt too, but has no glyf table, so it counts as
    // outline and not as TrueType.
    r->truetype = r->outline && FT_IS_SFNT(f) && FT_Get_Sfnt_Table(f, FT_SFNT_MAXP) != nullptr &&
                  FT_Load_Sfnt_Table(f, TTAG_glyf, 0, nullptr, &glyf) == 0;
    // A bitmap face is used at its first size alone; larger ones come from repeating its pixels.
    // Selecting it must come before BuildIfi, which reads the size's metrics.
    if (!r->outline && (f->num_fixed_sizes <= 0 || FT_Select_Size(f, 0) != 0)) return nullptr;
    const LONG weight = lf.lfWeight == FW_DONTCARE ? FW_NORMAL : lf.lfWeight;
    const bool simBold = weight >= FW_SEMIBOLD && face->weight < FW_SEMIBOLD;
    const bool simItalic = lf.lfItalic != 0 && !face->italic;
    BuildIfi(*r);
    const IFIMETRICS& ifi = *r->ifi;
    const double upem = std::max<double>(1, ifi.fwdUnitsPerEm);
    // The em in logical units: negative heights name the em, positive ones the cell.
    const Affine& l = request.logicalToDevice;
    // Device pixels per logical unit along the height; the floor keeps the divisions below from
    // dividing by zero under a degenerate transform.
    const double yScale = std::max(1e-9, std::hypot(l.m21, l.m22));
    double em = 0;
    if (lf.lfHeight < 0) {
      em = -double(lf.lfHeight);
    } else if (lf.lfHeight > 0) {
      // The cell is ascent plus descent. With an em of 2048, ascent 1854 and descent 434, a height
      // of 20 gives an em of 20 * 2048 / 2288, about 17.9 logical units.
      em = double(lf.lfHeight) * upem / std::max<double>(1, double(ifi.fwdWinAscender) + ifi.fwdWinDescender);
    } else {
      // No height asks for 12 points: at 96 dots per inch that is 16 pixels, divided by yScale to
      // get logical units.
      em = 12.0 * std::max<LONG>(1, request.resolution.cy) / 72.0 / yScale;
    }
    double sy = em / upem;
    // A width sets the average character's width and stretches the glyphs on their own; zero keeps
    // the face's proportions.
    double sx = lf.lfWidth != 0 ? std::fabs(double(lf.lfWidth)) / std::max<double>(1, ifi.fwdAveCharWidth) : sy;
    double angle = 0;
    if (!r->outline) {
      // Whole multiples of the bitmap's size, upright.
      const LONG n = std::clamp<LONG>(static_cast<LONG>(std::lround(em * yScale / upem)), 1, kMaxRasterScale);
      r->rasterScale = n;
      sx = sy = double(n) / yScale;
    } else {
      // Tenths of a degree, counter-clockwise: 900 takes the baseline direction (1, 0) to (0, -1),
      // straight up as device y runs down.
      angle = double(lf.lfEscapement % 3600) * M_PI / 1800.0;
    }
    Affine scale{sx, 0, 0, sy, 0, 0};
    const double c = std::cos(angle), s = std::sin(angle);
    Affine turn{c, -s, s, c, 0, 0};
    Affine linear = l;
    // Glyph shapes do not depend on where the text stands, so the offset is dropped.
    linear.dx = linear.dy = 0;
    // Order matters: the size is applied along the glyph's own axes, then the escapement, then the
    // DC's transform. Scaling after the turn would stretch rotated text along the wrong axes. A
    // bitmap face ignores both turn and DC transform apart from its multiple.
    Affine m = r->outline ? scale.Then(turn).Then(linear) : Affine{double(r->rasterScale), 0, 0, double(r->rasterScale), 0, 0};
    // Exact zeros for the right angles.
    for (double* v : {&m.m11, &m.m12, &m.m21, &m.m22}) {
      // The cosine of 90 degrees comes out near 6e-17, not 0.
      if (std::fabs(*v) < 1e-12) *v = 0;
    }
    // The metrics the engine answers, in device pixels and in the DC's logical units, must fit a LONG with
    // room for their sums: a font larger than that (an application's height near the 32-bit limit) is
    // refused, and the text calls that need it fail.
    {
      const double ex = std::hypot(m.m11, m.m12), ey = std::hypot(m.m21, m.m22);
      const double xs = std::max(1e-9, std::hypot(l.m11, l.m12));
      const double cell = (std::fabs(double(ifi.fwdWinAscender)) + std::fabs(double(ifi.fwdWinDescender)) +
                           std::fabs(double(ifi.fwdMacLineGap)) + upem) * ey;
      const double wide = (std::fabs(double(ifi.fwdMaxCharInc)) + std::fabs(double(ifi.fwdAveCharWidth)) +
                           std::fabs(r->boldStrength) + upem) * ex;
      // Checked in pixels and in logical units. A height of -1000000000 at one pixel per unit
      // already has an em above the limit of 536870912, so no realization is made; an infinite or
      // undefined size fails here too.
      const bool fits = std::isfinite(cell) && std::isfinite(wide) && cell <= kMaxMetric && wide <= kMaxMetric &&
                        cell / yScale <= kMaxMetric && wide / xs <= kMaxMetric;
      if (!fits) return nullptr;
    }
    r->xform.matrix = m;
    r->fo.flFontType = (r->truetype ? FO_TYPE_TRUETYPE : r->outline ? 0 : FO_TYPE_RASTER) |
                       (simBold && r->outline ? FO_SIM_BOLD : 0) | (simItalic && r->outline ? FO_SIM_ITALIC : 0);
    // In notional units, as LoadOutline adds it before the transform. A bitmap face gets neither
    // simulation, and its flags above say so.
    if (simBold && r->outline) r->boldStrength = upem * kBoldShare;
    r->fo.iFace = static_cast<ULONG>(face->index + 1);
    r->fo.iTTUniq = face->image->uniq();
    r->fo.iFile = face->image->uniq();
    r->fo.sizLogResPpi = request.resolution;
    r->fo.cxMax = static_cast<ULONG>(std::lround(std::hypot(m.m11, m.m12) * (ifi.fwdMaxCharInc + r->boldStrength)));
  }
  // Taken after the font lock is released. FONTOBJ_cGetGlyphs takes the engine lock first and the
  // font lock inside it, so taking them here in the opposite nesting could deadlock. Registering
  // last also means that no lookup finds a realization half made.
  std::lock_guard lock(EngineLock());
  r->fo.iUniq = NextUniq();
  Realizations()[&r->fo] = r.get();
  RegisterXformLocked(&r->xform);
  return r;
}

std::shared_ptr<Realization> RealizeScaled(const Realization& r, double sx, double sy) {
  // Only finite, positive factors pass, so no mirrored or empty font is asked for. The scale is
  // added after the request's transform and the whole realization is made anew: a height of -16 at
  // one pixel per unit with sy = 2 gives an em of 32 pixels. The first realization is left as it
  // is.
  if (!std::isfinite(sx) || !std::isfinite(sy) || sx <= 0 || sy <= 0) return nullptr;
  RealizeRequest request = r.request;
  request.logicalToDevice = request.logicalToDevice.Then(Affine{sx, 0, 0, sy, 0, 0});
  return Realize(request);
}

FONTOBJ* FontObjectOf(Realization& r) { return &r.fo; }

void HandOverFont(Realization& r, const std::shared_ptr<DriverLibrary>& library) {
  std::lock_guard lock(EngineLock());
  // The first driver stays; later calls change nothing. The destructor calls this library's
  // DrvDestroyFont hook.
  if (!r.library) r.library = library;
}
const IFIMETRICS& IfiOf(Realization& r) { return *r.ifi; }

void BaselineOf(Realization& r, double& bx, double& by, double& ux, double& uy) {
  const Affine& m = r.xform.matrix;
  // Gives unit vectors in device space: for upright text the baseline is (1, 0) and up is (0, -1).
  // The floors avoid a division by zero when the transform flattens an axis.
  const double b = std::max(1e-12, std::hypot(m.m11, m.m12)), u = std::max(1e-12, std::hypot(m.m21, m.m22));
  bx = m.m11 / b;
  by = m.m12 / b;
  ux = -m.m21 / u;  // notional up is -y
  uy = -m.m22 / u;
}

HGLYPH GlyphOfChar(Realization& r, char16_t ch) {
  std::lock_guard lock(FontLock());
  FT_UInt g = FT_Get_Char_Index(r.ft, ch);
  // Symbol fonts keep their characters at 0xF000 and up, so the byte 0x41 is tried again as
  // 0xF041. A result of 0 is the missing glyph, not an error.
  if (g == 0 && r.ft->charmap != nullptr && r.ft->charmap->encoding == FT_ENCODING_MS_SYMBOL && ch < 0x100) {
    g = FT_Get_Char_Index(r.ft, 0xF000u | ch);
  }
  return g;
}

namespace {

// Needs the font lock. The image has rows from top to bottom, each padded to whole bytes, and
// `origin` is its top left corner relative to the glyph's origin, with y down. On false `out` may
// be partly filled and should not be used.
bool RenderGlyphLocked(Realization& r, HGLYPH glyph, GlyphImage& out) {
  out = GlyphImage{};
  const Affine& m = r.xform.matrix;
  if (!r.outline) {
    // A bitmap face: its bits, repeated by the whole multiple.
    if (FT_Load_Glyph(r.ft, glyph, FT_LOAD_DEFAULT | FT_LOAD_MONOCHROME) != 0) return false;
    FT_GlyphSlot slot = r.ft->glyph;
    if (slot->format != FT_GLYPH_FORMAT_BITMAP && FT_Render_Glyph(slot, FT_RENDER_MODE_MONO) != 0) return false;
    const FT_Bitmap& b = slot->bitmap;
    const LONG n = r.rasterScale;
    out.advanceX = static_cast<LONG>((slot->advance.x >> 6) * n);
    const int64_t w = int64_t{b.width} * n, h = int64_t{b.rows} * n;
    if (w > kMaxGlyphSide || h > kMaxGlyphSide) return false;
    // bitmap_top counts upwards from the baseline, so it is negated for y down.
    out.origin = POINTL{slot->bitmap_left * n, -slot->bitmap_top * n};
    // An empty glyph such as a space becomes one blank pixel, so that no image has a zero side.
    out.size = SIZEL{static_cast<LONG>(std::max<int64_t>(w, 1)), static_cast<LONG>(std::max<int64_t>(h, 1))};
    const size_t stride = (static_cast<size_t>(out.size.cx) + 7) / 8;
    out.bits.assign(stride * static_cast<size_t>(out.size.cy), 0);
    // The loop below reads one bit per pixel, so another pixel format is accepted just when there
    // is nothing to copy.
    if (b.pixel_mode != FT_PIXEL_MODE_MONO) return w == 0 || h == 0;
    for (int64_t y = 0; y < h; ++y) {
      const BYTE* src = b.buffer + static_cast<ptrdiff_t>(y / n) * b.pitch;
      for (int64_t x = 0; x < w; ++x) {
        // Each target pixel looks up its source by division. With n = 3, target column 7 reads
        // source column 2 (bit 5 of the first byte) and sets the lowest bit of the first target
        // byte.
        if ((src[(x / n) >> 3] >> (7 - ((x / n) & 7))) & 1) out.bits[y * stride + (x >> 3)] |= BYTE(0x80 >> (x & 7));
      }
    }
    return true;
  }
  FT_Outline o{};
  double advance = 0;
  if (!LoadOutline(r, glyph, o, advance)) return false;
  // The advance is a vector along the baseline, so turned text moves in y as well. GlyphAdvance
  // uses the same formula; change both together, or the measured widths part from the drawn ones.
  out.advanceX = static_cast<LONG>(std::lround(std::clamp(advance * m.m11, -1e9, 1e9)));
  out.advanceY = static_cast<LONG>(std::lround(std::clamp(advance * m.m12, -1e9, 1e9)));
  ToDevice(r, o, 64, true);
  FT_BBox box;
  FT_Outline_Get_CBox(&o, &box);
  bool ok = true;
  if (o.n_points == 0 || box.xMax <= box.xMin || box.yMax <= box.yMin) {
    out.size = SIZEL{1, 1};
    out.bits.assign(1, 0);
  } else {
    // Widens the 26.6 box outwards to whole pixels: xMin = -10 gives -1 and xMax = 650 gives 11, a
    // width of 12. The shift rounds down for negative values too.
    const int64_t x0 = box.xMin >> 6, y0 = box.yMin >> 6;
    const int64_t x1 = (box.xMax + 63) >> 6, y1 = (box.yMax + 63) >> 6;
    const int64_t w = x1 - x0, h = y1 - y0;
    const int64_t stride = (w + 7) / 8;
    if (w > kMaxGlyphSide || h > kMaxGlyphSide || stride * h > kMaxGlyphBytes) {
      ok = false;
    } else {
      out.origin = POINTL{static_cast<LONG>(x0), static_cast<LONG>(-y1)};
      out.size = SIZEL{static_cast<LONG>(w), static_cast<LONG>(h)};
      out.bits.assign(static_cast<size_t>(stride * h), 0);
      // The rasterizer takes the bitmap's lower left corner as (0, 0), so the outline is moved
      // there; without this, parts left of or below the origin would be cut off.
      FT_Outline_Translate(&o, static_cast<FT_Pos>(-x0 * 64), static_cast<FT_Pos>(-y0 * 64));
      FT_Bitmap bitmap{};
      bitmap.rows = static_cast<unsigned>(h);
      bitmap.width = static_cast<unsigned>(w);
      // A positive pitch makes FreeType store the top row first, as GlyphImage has it.
      bitmap.pitch = static_cast<int>(stride);
      bitmap.buffer = out.bits.data();
      bitmap.pixel_mode = FT_PIXEL_MODE_MONO;
      bitmap.num_grays = 2;
      ok = FT_Outline_Get_Bitmap(FreeTypeLocked(), &o, &bitmap) == 0;
    }
  }
  // Reached for blank and refused glyphs too, so the copy made by LoadOutline is freed each time.
  FT_Outline_Done(FreeTypeLocked(), &o);
  return ok;
}

}  // namespace

bool RenderGlyph(Realization& r, HGLYPH glyph, GlyphImage& out) {
  // Code that already holds the font lock calls RenderGlyphLocked directly, as GlyphAdvance and
  // FONTOBJ_cGetGlyphs do.
  std::lock_guard lock(FontLock());
  return RenderGlyphLocked(r, glyph, out);
}

bool GlyphAdvance(Realization& r, HGLYPH glyph, POINTL& advance) {
  std::lock_guard lock(FontLock());
  // An advance stays right as long as the realization does, because its transform does not change;
  // a glyph that failed is not stored and is tried again next time.
  if (const auto it = r.advances.find(glyph); it != r.advances.end()) {
    advance = it->second;
    return true;
  }
  if (r.outline) {
    // The outline's advance alone: nothing is rasterized.
    FT_Outline o{};
    double units = 0;
    if (!LoadOutline(r, glyph, o, units)) return false;
    FT_Outline_Done(FreeTypeLocked(), &o);
    const Affine& m = r.xform.matrix;
    advance = POINTL{static_cast<LONG>(std::lround(std::clamp(units * m.m11, -1e9, 1e9))),
                     static_cast<LONG>(std::lround(std::clamp(units * m.m12, -1e9, 1e9)))};
  } else {
    GlyphImage image;
    if (!RenderGlyphLocked(r, glyph, image)) return false;
    advance = POINTL{image.advanceX, image.advanceY};
  }
  r.advances.emplace(glyph, advance);
  return true;
}

DeviceMetrics MetricsOf(Realization& r) {
  const IFIMETRICS& ifi = *r.ifi;
  const Affine& m = r.xform.matrix;
  // The lengths of the transformed axes, so that turned text reports the same metrics as upright
  // text: heights go by ey, widths by ex.
  const double ex = std::hypot(m.m11, m.m12), ey = std::hypot(m.m21, m.m22);
  auto v = [ey](double units) { return static_cast<LONG>(std::lround(units * ey)); };
  auto h = [ex](double units) { return static_cast<LONG>(std::lround(units * ex)); };
  DeviceMetrics d;
  d.ascent = v(ifi.fwdWinAscender);
  d.descent = v(ifi.fwdWinDescender);
  // Summed from the rounded parts, so ascent + descent equals height exactly. With 16 pixels to an
  // em of 2048, ascent 1854 and descent 434 become 14 and 3, height 17 and internal leading 1;
  // rounding 2288 units at once would give 18.
  d.height = d.ascent + d.descent;
  d.internalLeading = d.height - v(ifi.fwdUnitsPerEm);
  // What the Mac line spacing has beyond the Windows cell. The Mac descender is negative, so
  // subtracting it adds: 1854 + 434 + 67 - 2288 leaves 67 units. A negative gap counts as none.
  const double gap = double(ifi.fwdMacAscender) - ifi.fwdMacDescender + ifi.fwdMacLineGap -
                     (double(ifi.fwdWinAscender) + ifi.fwdWinDescender);
  d.externalLeading = v(std::max(0.0, gap));
  d.aveWidth = h(ifi.fwdAveCharWidth + r.boldStrength);
  d.maxWidth = h(ifi.fwdMaxCharInc + r.boldStrength);
  d.underlinePosition = v(ifi.fwdUnderscorePosition);
  // At least one pixel, or the line would vanish at small sizes.
  d.underlineSize = std::max<LONG>(1, v(ifi.fwdUnderscoreSize));
  d.strikeoutPosition = v(ifi.fwdStrikeoutPosition);
  d.strikeoutSize = std::max<LONG>(1, v(ifi.fwdStrikeoutSize));
  return d;
}

}  // namespace wingdi

using namespace wingdi;

IFIMETRICS* FONTOBJ_pifi(FONTOBJ* fo) {
  std::lock_guard lock(EngineLock());
  Realization* r = FindLocked(fo);
  // Null for an address that is not in the table. The record belongs to the realization and ends
  // with it.
  return r != nullptr ? r->ifi : nullptr;
}

PVOID FONTOBJ_pvTrueTypeFontFile(FONTOBJ* fo, ULONG* size) {
  std::lock_guard lock(EngineLock());
  Realization* r = FindLocked(fo);
  if (r == nullptr || !r->truetype) {
    if (size != nullptr) *size = 0;
    return nullptr;
  }
  if (size != nullptr) *size = static_cast<ULONG>(r->face->image->size());
  // This is the image itself, not a copy, and FreeType reads the same bytes, so the caller must
  // not write to them.
  return const_cast<BYTE*>(r->face->image->data());
}

XFORMOBJ* FONTOBJ_pxoGetXform(FONTOBJ* fo) {
  std::lock_guard lock(EngineLock());
  Realization* r = FindLocked(fo);
  // Points into the realization, whose xform Realize registered with the engine, and is valid as
  // long as the realization lives.
  return r != nullptr ? &r->xform.xo : nullptr;
}

ULONG FONTOBJ_cGetGlyphs(FONTOBJ* fo, ULONG mode, ULONG count, HGLYPH* glyphs, PVOID* glyphData) {
  // Serves one glyph per call, the first of the list, and returns 1 whatever the count. The answer
  // lives in the realization, so the next call for this font overwrites it; callers must use or
  // copy it before asking again.
  if (count == 0 || glyphs == nullptr || glyphData == nullptr || (mode != FO_GLYPHBITS && mode != FO_PATHOBJ)) return 0;
  std::lock_guard lock(EngineLock());
  Realization* r = FindLocked(fo);
  if (r == nullptr) return 0;
  if (mode == FO_PATHOBJ && !r->outline) return 0;
  const HGLYPH glyph = glyphs[0];
  GLYPHDATA& gd = r->glyphData;
  gd = GLYPHDATA{};
  gd.hg = glyph;
  std::lock_guard fontLock(FontLock());
  GlyphImage image;
  // Path requests render the glyph too, since the ink box and the advance are taken from the
  // image. A glyph too large for a bitmap therefore yields no path either.
  if (!RenderGlyphLocked(*r, glyph, image)) return 0;
  double bx = 0, by = 0, ux = 0, uy = 0;
  {
    const Affine& m = r->xform.matrix;
    const double b = std::max(1e-12, std::hypot(m.m11, m.m12)), u = std::max(1e-12, std::hypot(m.m21, m.m22));
    bx = m.m11 / b, by = m.m12 / b, ux = -m.m21 / u, uy = -m.m22 / u;
  }
  // Projects device pixels on the baseline and on the up direction, in 28.4. For upright text an
  // image at (1, -10) of 8 by 12 gives fxA = 16, fxAB = 144, fxInkTop = 160 and fxInkBottom = -32.
  auto along = [&](double x, double y) { return static_cast<FIX>(std::lround((x * bx + y * by) * 16)); };
  auto up = [&](double x, double y) { return static_cast<FIX>(std::lround((x * ux + y * uy) * 16)); };
  gd.fxD = along(image.advanceX, image.advanceY);
  // A 32.32 value: whole pixels in the upper half. The shift is done on an unsigned number because
  // a negative advance must not be shifted as a signed one.
  gd.ptqD = POINTQF{static_cast<LONGLONG>(static_cast<uint64_t>(static_cast<int64_t>(image.advanceX)) << 32),
                    static_cast<LONGLONG>(static_cast<uint64_t>(static_cast<int64_t>(image.advanceY)) << 32)};
  gd.rclInk = RECTL{image.origin.x, image.origin.y, image.origin.x + image.size.cx, image.origin.y + image.size.cy};
  gd.fxA = along(image.origin.x, image.origin.y);
  gd.fxAB = along(image.origin.x + image.size.cx, image.origin.y);
  gd.fxInkTop = up(image.origin.x, image.origin.y);
  gd.fxInkBottom = up(image.origin.x, image.origin.y + image.size.cy);
  if (mode == FO_GLYPHBITS) {
    // The header up to aj plus the bits, rounded up to whole words: 30 bytes take four.
    const size_t bytes = offsetof(GLYPHBITS, aj) + std::max<size_t>(image.bits.size(), 1);
    r->glyphBits.assign((bytes + 7) / 8, 0);
    auto* gb = reinterpret_cast<GLYPHBITS*>(r->glyphBits.data());
    gb->ptlOrigin = image.origin;
    gb->sizlBitmap = image.size;
    std::memcpy(gb->aj, image.bits.data(), image.bits.size());
    gd.gdf.pgb = gb;
  } else {
    FT_Outline o{};
    double advance = 0;
    if (!LoadOutline(*r, glyph, o, advance)) return 0;
    // 16 units per pixel with y down is the 28.4 form of a POINTFIX, so the path's points need no
    // further conversion.
    ToDevice(*r, o, 16, false);
    PathSink sink;
    FT_Outline_Funcs funcs{&PathSink::Move, &PathSink::Line, &PathSink::Conic, &PathSink::Cubic, 0, 0};
    const bool ok = FT_Outline_Decompose(&o, &funcs, &sink) == 0;
    FT_Outline_Done(FreeTypeLocked(), &o);
    if (!ok) return 0;
    if (!sink.records.empty()) sink.records.back().flags |= PD_CLOSEFIGURE;
    // The old path goes only once the new outline is fully read; a failure above leaves it in
    // place, still owned by the realization.
    if (r->glyphPath != nullptr) EngDeletePath(&r->glyphPath->po);
    r->glyphPath = NewPathLocked();
    Path& path = *r->glyphPath;
    // Replays the records on the new path. The first point of a starting record is the move and
    // not part of the line or curve run; a contour of a single point makes no run at all.
    for (const PathRecord& rec : sink.records) {
      size_t from = 0;
      if ((rec.flags & PD_BEGINSUBPATH) != 0) {
        MoveToLocked(path, rec.points.front());
        from = 1;
      }
      if (rec.points.size() > from) {
        LineToLocked(path, rec.points.data() + from, static_cast<ULONG>(rec.points.size() - from),
                     (rec.flags & PD_BEZIERS) != 0);
      }
      if ((rec.flags & PD_CLOSEFIGURE) != 0) CloseFigureLocked(path);
    }
    gd.gdf.ppo = &path.po;
  }
  *glyphData = &gd;
  return 1;
}
