// Text output: ExtTextOutW and TextOutW turn a string into a journalled text run (glyphs, positions,
// opaque box, underline and strikeout) in device space; the string objects a driver enumerates; the
// engine's own text drawing (EngTextOut) and the text bitmap of a refused DrvTextOut; font escapes.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>

#include "raster.h"
#include "record.h"
#include "textobj.h"
#include "textrun.h"
#include "winplat/errors.h"

namespace wingdi {
namespace {

// Characters of one text call, at most.
constexpr UINT kMaxText = 65536;
// A composed text bitmap's side, at most.
constexpr int64_t kMaxTextSide = 32768;

// ExtTextOutW lays a string out in device pixels and submits it as a drawing operation that
// carries a TextRun. NewStringObject copies such a run, shifted, into a StringObject and registers
// it under the address of its STROBJ; the STROBJ_ functions and EngTextOut find it there until
// DeleteStringObject takes it out. EngTextOut paints glyphs with brush tiles on a surface, while
// ComposeText renders a run into a one-bit bitmap of its own. The table of strings is shared
// state, touched only under EngineLock.
struct StringObject {
  STROBJ so{};  // first: the engine hands out its address
  std::vector<GLYPHPOS> positions;
  std::u16string characters;
  DWORD codePage = 0;
  bool enumerated = false;
};

// Allocated once and never freed, so it stays usable while other static objects are destroyed.
// Callers hold EngineLock. A pointer is only compared as a key, so an unknown or null STROBJ is
// just not found and never read as a StringObject.
std::unordered_map<const STROBJ*, StringObject*>& Strings() {
  static auto* table = new std::unordered_map<const STROBJ*, StringObject*>();
  return *table;
}

// Character sets without a case, ANSI_CHARSET among them, get 1252.
DWORD CodePageOfCharSet(BYTE charset) {
  switch (charset) {
    case SYMBOL_CHARSET: return 42;
    case SHIFTJIS_CHARSET: return 932;
    case HANGUL_CHARSET: return 949;
    case JOHAB_CHARSET: return 1361;
    case GB2312_CHARSET: return 936;
    case CHINESEBIG5_CHARSET: return 950;
    case GREEK_CHARSET: return 1253;
    case TURKISH_CHARSET: return 1254;
    case VIETNAMESE_CHARSET: return 1258;
    case HEBREW_CHARSET: return 1255;
    case ARABIC_CHARSET: return 1256;
    case BALTIC_CHARSET: return 1257;
    case RUSSIAN_CHARSET: return 1251;
    case THAI_CHARSET: return 874;
    case EASTEUROPE_CHARSET: return 1250;
    case MAC_CHARSET: return 10000;
    case OEM_CHARSET: return 437;
    default: return 1252;
  }
}

LONG Clamp(double v) { return static_cast<LONG>(std::clamp(std::nearbyint(v), -1073741824.0, 1073741824.0)); }

RECTL Ordered(double x0, double y0, double x1, double y1) {
  return RECTL{Clamp(std::min(x0, x1)), Clamp(std::min(y0, y1)), Clamp(std::max(x0, x1)), Clamp(std::max(y0, y1))};
}

}  // namespace

// Subtracts (dx, dy) from the positions and the background box alike: a glyph at x 130 with dx 100
// lands at 30. The result belongs to the caller, who ends it with DeleteStringObject.
STROBJ* NewStringObject(const TextRun& run, LONG dx, LONG dy) {
  auto* s = new StringObject();
  s->characters = run.characters;
  s->codePage = run.codePage;
  s->positions.resize(run.glyphs.size());
  for (size_t i = 0; i < run.glyphs.size(); ++i) {
    s->positions[i] = GLYPHPOS{run.glyphs[i], nullptr, POINTL{run.positions[i].x - dx, run.positions[i].y - dy}};
  }
  s->so.cGlyphs = static_cast<ULONG>(run.glyphs.size());
  s->so.flAccel = run.accel;
  s->so.ulCharInc = run.charInc;
  s->so.rclBkGround = RECTL{run.background.left - dx, run.background.top - dy, run.background.right - dx,
                            run.background.bottom - dy};
  // These pointers lead into the object's own vector and string, so neither may be resized once
  // they are set.
  s->so.pgp = s->positions.empty() ? nullptr : s->positions.data();
  s->so.pwszOrg = s->characters.data();
  std::lock_guard lock(EngineLock());
  // Registered last, so that whoever finds the string under the lock finds it filled in.
  Strings()[&s->so] = s;
  return &s->so;
}

// Ignores a string that is not registered, which also makes a second call for the same pointer
// harmless as long as its address is not in use again. The arrays STROBJ_bEnum handed out die here
// with the object.
void DeleteStringObject(STROBJ* string) {
  StringObject* s = nullptr;
  {
    std::lock_guard lock(EngineLock());
    const auto it = Strings().find(string);
    if (it == Strings().end()) return;
    s = it->second;
    Strings().erase(it);
  }
  delete s;
}

// Works in two passes: render the glyphs and gather their bounds, then stamp their ink into a
// bitmap of just that size, cut to the window. The window is in coordinates already shifted by
// (dx, dy). Returns null when nothing is visible, the size is over the limit or no bitmap can be
// made; "at" is written only on success.
std::shared_ptr<Surface> ComposeText(const TextRun& run, LONG dx, LONG dy, const RECTL& window, RECTL& at) {
  // The glyphs' bits and where they land.
  struct Placed {
    GlyphImage image;
    LONG x, y;
  };
  std::vector<Placed> glyphs;
  // Starts inside out so that the first glyph sets all four sides. 64 bits keep position plus
  // glyph size from overflowing.
  int64_t left = INT64_MAX, top = INT64_MAX, right = INT64_MIN, bottom = INT64_MIN;
  for (size_t i = 0; i < run.glyphs.size(); ++i) {
    Placed p;
    // A glyph that cannot be rendered leaves a gap; the others keep their places, since positions
    // were fixed at layout.
    if (!RenderGlyph(*run.font, run.glyphs[i], p.image)) continue;
    p.x = run.positions[i].x - dx + p.image.origin.x;
    p.y = run.positions[i].y - dy + p.image.origin.y;
    left = std::min<int64_t>(left, p.x);
    top = std::min<int64_t>(top, p.y);
    right = std::max<int64_t>(right, int64_t{p.x} + p.image.size.cx);
    bottom = std::max<int64_t>(bottom, int64_t{p.y} + p.image.size.cy);
    glyphs.push_back(std::move(p));
  }
  left = std::max<int64_t>(left, window.left);
  top = std::max<int64_t>(top, window.top);
  right = std::min<int64_t>(right, window.right);
  bottom = std::min<int64_t>(bottom, window.bottom);
  if (glyphs.empty() || left >= right || top >= bottom || right - left > kMaxTextSide || bottom - top > kMaxTextSide) {
    return nullptr;
  }
  std::shared_ptr<Surface> bitmap;
  {
    std::lock_guard lock(EngineLock());
    DWORD error = 0;
    bitmap = MakeBitmapLocked(SIZEL{static_cast<LONG>(right - left), static_cast<LONG>(bottom - top)}, BMF_1BPP,
                              BMF_TOPDOWN, error);
    if (!bitmap) return nullptr;
    auto palette = std::make_shared<Palette>();
    palette->mode = PAL_INDEXED;
    // Ink is index 0, black, and the ground index 1, white; the fill with 0xFF below and the
    // SetPixel of 0 depend on this order.
    palette->colors = {0x000000, 0xFFFFFF};
    bitmap->palette = palette;
  }
  const SURFOBJ& so = bitmap->so;
  for (LONG y = 0; y < so.sizlBitmap.cy; ++y) {
    // Only the bytes that hold pixels are filled: a width of 10 takes 2 bytes, whatever lDelta is.
    std::memset(static_cast<BYTE*>(so.pvScan0) + static_cast<intptr_t>(so.lDelta) * y, 0xFF, static_cast<size_t>((so.sizlBitmap.cx + 7) / 8));
  }
  for (const Placed& p : glyphs) {
    const size_t stride = (static_cast<size_t>(p.image.size.cx) + 7) / 8;
    for (LONG gy = 0; gy < p.image.size.cy; ++gy) {
      const int64_t y = int64_t{p.y} + gy - top;
      // The bounds were cut to the window, so parts of a glyph can lie outside the bitmap on any
      // side.
      if (y < 0 || y >= so.sizlBitmap.cy) continue;
      BYTE* row = static_cast<BYTE*>(so.pvScan0) + static_cast<intptr_t>(so.lDelta) * y;
      for (LONG gx = 0; gx < p.image.size.cx; ++gx) {
        // Glyph rows are padded to whole bytes, leftmost pixel in the highest bit: gx 10 is byte
        // 1, bit 5.
        if (((p.image.bits[gy * stride + (gx >> 3)] >> (7 - (gx & 7))) & 1) == 0) continue;
        const int64_t x = int64_t{p.x} + gx - left;
        if (x >= 0 && x < so.sizlBitmap.cx) SetPixel(row, BMF_1BPP, static_cast<LONG>(x), 0);
      }
    }
  }
  at = RECTL{static_cast<LONG>(left), static_cast<LONG>(top), static_cast<LONG>(right), static_cast<LONG>(bottom)};
  return bitmap;
}

// No value means the escape does not concern fonts and the caller must deal with it. Otherwise the
// result is 0 without a driver hook, -1 when the DC cannot be accessed, or the driver's own
// answer.
std::optional<int> FontEscape(HDC hdc, const std::shared_ptr<Device>& device, SURFOBJ* surface, int escape,
                              int inputSize, LPCSTR input, int outputSize, LPSTR output) {
  const bool query = escape == QUERYESCSUPPORT && inputSize >= 4 && input != nullptr;
  DWORD asked = 0;
  // QUERYESCSUPPORT carries the number asked about in its input; memcpy reads it at any alignment.
  if (query) std::memcpy(&asked, input, 4);
  if (escape != GETFACENAME && escape != DOWNLOADFACE && !(query && (asked == GETFACENAME || asked == DOWNLOADFACE))) {
    return std::nullopt;
  }
  auto manage = device->library->Hook<PFN_DrvFontManagement>(INDEX_DrvFontManagement);
  if (manage == nullptr) return 0;
  DcAccess dc;
  if (!AccessDc(hdc, dc)) return -1;
  auto realization = RealizeForDc(dc);
  // Stays null when the DC's font has no realization; the driver is called all the same. The local
  // realization holds its share until the call returns.
  FONTOBJ* fo = nullptr;
  if (realization) {
    HandOverFont(*realization, device->library);
    fo = FontObjectOf(*realization);
  }
  return static_cast<int>(manage(surface, fo, static_cast<ULONG>(escape), static_cast<ULONG>(inputSize),
                                 const_cast<char*>(input), static_cast<ULONG>(outputSize), output));
}

}  // namespace wingdi

using namespace wingdi;

// Rewinds the enumeration, so that the next STROBJ_bEnum delivers the glyphs again.
void STROBJ_vEnumStart(STROBJ* string) {
  std::lock_guard lock(EngineLock());
  const auto it = Strings().find(string);
  if (it != Strings().end()) it->second->enumerated = false;
}

// FALSE means no further batch, not failure: for 7 glyphs the first call gives count 7 and FALSE,
// the next gives count 0 and FALSE. An unknown string or a null output pointer gives DDI_ERROR.
BOOL STROBJ_bEnum(STROBJ* string, ULONG* count, GLYPHPOS** positions) {
  std::lock_guard lock(EngineLock());
  const auto it = Strings().find(string);
  if (it == Strings().end() || count == nullptr || positions == nullptr) {
    if (count != nullptr) *count = 0;
    return DDI_ERROR;
  }
  StringObject& s = *it->second;
  if (s.enumerated) {
    *count = 0;
    *positions = nullptr;
    return FALSE;
  }
  s.enumerated = true;
  *count = static_cast<ULONG>(s.positions.size());
  *positions = s.positions.empty() ? nullptr : s.positions.data();
  return FALSE;  // all of them at once
}

// Gives 0 for a string that is not registered.
DWORD STROBJ_dwGetCodePage(STROBJ* string) {
  std::lock_guard lock(EngineLock());
  const auto it = Strings().find(string);
  return it == Strings().end() ? 0 : it->second->codePage;
}

// Paints in a fixed order, later over earlier: the opaque rectangle, the glyphs, then the extra
// rectangles in the foreground brush.
BOOL EngTextOut(SURFOBJ* surface, STROBJ* string, FONTOBJ* font, CLIPOBJ* clip, RECTL* extra, RECTL* opaque,
                BRUSHOBJ* foreground, BRUSHOBJ* opaqueBrush, POINTL* brushOrigin, MIX) {
  const auto bits = BitsOf(surface);
  if (!bits || string == nullptr || font == nullptr || FONTOBJ_pifi(font) == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // A copy, because the lock is released before drawing and the string's own array is not guarded
  // after that.
  std::vector<GLYPHPOS> positions;
  {
    std::lock_guard lock(EngineLock());
    const auto it = Strings().find(string);
    if (it != Strings().end()) {
      positions = it->second->positions;
    } else if (string->pgp != nullptr && string->cGlyphs <= kMaxText) {
      // A STROBJ that is not in the table is taken at its word: its pgp array is used, up to
      // kMaxText glyphs.
      positions.assign(string->pgp, string->pgp + string->cGlyphs);
    }
  }
  Clip* engineClip = nullptr;
  {
    std::lock_guard lock(EngineLock());
    if (clip != nullptr) engineClip = FindClipLocked(clip);
  }
  const ClipTest inside(engineClip);
  const RECTL all{0, 0, bits->cx, bits->cy};
  // Paints a rectangle with a brush's tile within the clip.
  auto paint = [&](const RECTL& r, BRUSHOBJ* brush) {
    if (brush == nullptr) return;
    const auto tile = TileOfBrush(brush, surface, brushOrigin);
    if (!tile) return;
    const LONG x0 = std::max(r.left, all.left), x1 = std::min(r.right, all.right);
    for (LONG y = std::max(r.top, all.top); y < std::min(r.bottom, all.bottom); ++y) {
      BYTE* row = bits->Row(y);
      for (LONG x = x0; x < x1; ++x) {
        if (!inside.Contains(x, y)) continue;
        // The remainder takes the sign of the dividend in C++, so it is shifted into range: x 2,
        // origin 5 and width 8 give -3, then 5.
        const LONG tx = ((x - tile->origin.x) % tile->w + tile->w) % tile->w;
        const LONG ty = ((y - tile->origin.y) % tile->h + tile->h) % tile->h;
        SetPixel(row, bits->format, x, tile->pixels[static_cast<size_t>(ty) * tile->w + tx]);
      }
    }
  };
  if (opaque != nullptr) paint(*opaque, opaqueBrush);
  // The glyphs' ink.
  const auto tile = foreground != nullptr ? TileOfBrush(foreground, surface, brushOrigin) : std::nullopt;
  if (!tile) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  for (const GLYPHPOS& g : positions) {
    HGLYPH glyph = g.hg;
    GLYPHDATA* gd = nullptr;
    // Fetched one at a time; a glyph without bits is skipped and the rest are still drawn.
    if (FONTOBJ_cGetGlyphs(font, FO_GLYPHBITS, 1, &glyph, reinterpret_cast<PVOID*>(&gd)) != 1) continue;
    const GLYPHBITS* gb = gd->gdf.pgb;
    const size_t stride = (static_cast<size_t>(gb->sizlBitmap.cx) + 7) / 8;
    for (LONG gy = 0; gy < gb->sizlBitmap.cy; ++gy) {
      // ptlOrigin leads from the glyph's position to the top left of its bitmap.
      const int64_t y = int64_t{g.ptl.y} + gb->ptlOrigin.y + gy;
      if (y < all.top || y >= all.bottom) continue;
      BYTE* row = bits->Row(static_cast<LONG>(y));
      for (LONG gx = 0; gx < gb->sizlBitmap.cx; ++gx) {
        if (((gb->aj[gy * stride + (gx >> 3)] >> (7 - (gx & 7))) & 1) == 0) continue;
        const int64_t x = int64_t{g.ptl.x} + gb->ptlOrigin.x + gx;
        if (x < all.left || x >= all.right || !inside.Contains(static_cast<LONG>(x), static_cast<LONG>(y))) continue;
        const LONG tx = ((static_cast<LONG>(x) - tile->origin.x) % tile->w + tile->w) % tile->w;
        const LONG ty = ((static_cast<LONG>(y) - tile->origin.y) % tile->h + tile->h) % tile->h;
        SetPixel(row, bits->format, static_cast<LONG>(x), tile->pixels[static_cast<size_t>(ty) * tile->w + tx]);
      }
    }
  }
  // The list ends at a rectangle of four zeros, so it must have one. An empty rectangle elsewhere,
  // such as 5,5,5,5, paints nothing but does not end the list.
  for (RECTL* r = extra; r != nullptr && (r->left != 0 || r->top != 0 || r->right != 0 || r->bottom != 0); ++r) {
    paint(*r, foreground);
  }
  return TRUE;
}

// A DC with foreign calls is passed on before any check. For the rest, font and metrics are
// fetched first, and the layout then runs under the engine lock.
BOOL ExtTextOutW(HDC hdc, int x, int y, UINT options, const RECT* rect, LPCWSTR text, UINT count, const INT* dx) {
  if (const auto* foreign = ForeignCalls(hdc)) return foreign->ExtTextOutW(hdc, x, y, options, rect, text, count, dx);
  NoteCall note(hdc, "ExtTextOutW", {POINT{x, y}});
  if (count <= kMaxText) note.Text(text, count);
  if ((count > 0 && text == nullptr) || count > kMaxText) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  DcAccess dc;
  if (!AccessDc(hdc, dc)) return FALSE;
  auto font = RealizeForDc(dc);
  if (!font) {
    SetLastError(ERROR_CAN_NOT_COMPLETE);
    return FALSE;
  }
  auto run = std::make_shared<TextRun>();
  run->font = font;
  run->characters.assign(text, text + count);
  const bool glyphIndex = (options & ETO_GLYPH_INDEX) != 0;
  // With ETO_GLYPH_INDEX the text already holds glyph handles and must not go through the
  // character mapping.
  for (UINT i = 0; i < count; ++i) run->glyphs.push_back(glyphIndex ? HGLYPH{text[i]} : GlyphOfChar(*font, text[i]));
  double bx = 0, by = 0, ux = 0, uy = 0;
  // (bx, by) runs along the baseline and (ux, uy) from the baseline towards the ascender. Device y
  // grows downward, so upright text has (1, 0) and (0, -1).
  BaselineOf(*font, bx, by, ux, uy);
  const DeviceMetrics metrics = MetricsOf(*font);
  const IFIMETRICS& ifi = IfiOf(*font);

  std::lock_guard lock(EngineLock());
  DcState& s = dc.draw->state;
  const Affine toDevice = LogicalToDevice(s);
  const Affine text2 = TextTransformLocked(s);
  // The device length of one logical unit along x: m11 3 and m12 4 give 5, and a dx of 10 then
  // advances 50 pixels. The direction comes from the baseline vector.
  const double xScale = std::hypot(text2.m11, text2.m12);
  // Advances along the baseline, device pixels.
  std::vector<POINTL> advance(count);
  bool equal = true;
  for (UINT i = 0; i < count; ++i) {
    if (dx != nullptr) {
      const double d = double(dx[i]) * xScale;
      advance[i] = POINTL{Clamp(d * bx), Clamp(d * by)};
    } else {
      POINTL a{0, 0};
      // The lock is let go for the font call and must be taken again on every path, because the
      // guard releases it at the end of the function.
      EngineLock().unlock();
      const bool ok = GlyphAdvance(*font, run->glyphs[i], a);
      EngineLock().lock();
      // Without an advance the next glyph lands on the same spot.
      advance[i] = ok ? a : POINTL{0, 0};
    }
    equal = equal && advance[i].x == advance[0].x && advance[i].y == advance[0].y;
  }
  // 65536 advances can exceed 32 bits.
  int64_t totalX = 0, totalY = 0;
  for (const POINTL& a : advance) {
    totalX += a.x;
    totalY += a.y;
  }
  // The reference point and the alignment.
  const bool updateCp = (s.textAlign & TA_UPDATECP) != 0;
  // With TA_UPDATECP the current position replaces the x and y arguments.
  const auto [rx, ry] = updateCp ? toDevice.Apply(s.current.x, s.current.y) : toDevice.Apply(x, y);
  double ox = rx, oy = ry;
  // TA_CENTER (6) contains the bit of TA_RIGHT (2), so it serves as the mask for all three
  // choices. The shift runs against the advances and so also suits slanted text.
  switch (s.textAlign & TA_CENTER) {
    case TA_RIGHT: ox -= double(totalX), oy -= double(totalY); break;
    case TA_CENTER: ox -= double(totalX) / 2, oy -= double(totalY) / 2; break;
    default: break;
  }
  // Moves from the reference point to the baseline; TA_BASELINE (24) is again the mask. Upright
  // with y 100, ascent 12 and descent 3: TA_TOP puts the baseline at 112, TA_BOTTOM at 97.
  switch (s.textAlign & TA_BASELINE) {
    case TA_BOTTOM: ox += ux * metrics.descent, oy += uy * metrics.descent; break;
    case TA_BASELINE: break;
    default: ox -= ux * metrics.ascent, oy -= uy * metrics.ascent; break;  // TA_TOP
  }
  LONG px = Clamp(ox), py = Clamp(oy);
  // Afterwards px, py is the end of the text, which the current position, the box and the lines
  // below rely on.
  for (UINT i = 0; i < count; ++i) {
    run->positions.push_back(POINTL{px, py});
    px = Clamp(double(px) + advance[i].x);
    py = Clamp(double(py) + advance[i].y);
  }
  const POINTL origin{Clamp(ox), Clamp(oy)};
  if (updateCp) {
    Affine inverse;
    // When the transform has no inverse, the current position stays as it was.
    if (toDevice.Invert(inverse)) {
      const auto [cx, cy] = inverse.Apply(px, py);
      s.current = POINTL{Clamp(cx), Clamp(cy)};
    }
  }
  // The string's box: along the advances, from the ascender to the descender.
  {
    // The four corners are taken as points and then bounded, so slanted text gets an upright box
    // around it. Baseline 112, ascent 12 and descent 3 give 100 to 115.
    const double ex = double(px) - origin.x, ey = double(py) - origin.y;
    const double ax = ux * metrics.ascent, ay = uy * metrics.ascent, dxs = -ux * metrics.descent, dys = -uy * metrics.descent;
    const double xs[4] = {origin.x + ax, origin.x + ex + ax, origin.x + dxs, origin.x + ex + dxs};
    const double ys[4] = {origin.y + ay, origin.y + ey + ay, origin.y + dys, origin.y + ey + dys};
    run->background = Ordered(*std::min_element(xs, xs + 4), *std::min_element(ys, ys + 4),
                              *std::max_element(xs, xs + 4), *std::max_element(ys, ys + 4));
  }
  // A slanted baseline gets neither direction flag, nor does level text that runs leftwards get
  // SO_HORIZONTAL.
  run->accel = (dx == nullptr ? SO_FLAG_DEFAULT_PLACEMENT : 0) | (glyphIndex ? SO_GLYPHINDEX_TEXTOUT : 0) |
               (by == 0 && bx > 0 ? SO_HORIZONTAL : 0) | (bx == 0 ? SO_VERTICAL : 0);
  // A common increment is given only for a fixed-width font with its own spacing, equal advances
  // and no vertical step.
  if (dx == nullptr && equal && count > 0 && (ifi.flInfo & FM_INFO_CONSTANT_WIDTH) != 0 && advance[0].y == 0) {
    run->charInc = static_cast<ULONG>(std::abs(advance[0].x));
  }
  run->color = s.textColor;
  run->backgroundColor = s.bkColor;
  // DEFAULT_CHARSET names no character set, so the realized font's own decides.
  const BYTE charset = s.font && s.font->logFont.lfCharSet != DEFAULT_CHARSET ? s.font->logFont.lfCharSet : ifi.jWinCharSet;
  run->codePage = CodePageOfCharSet(charset);
  RECTL box{};
  if (rect != nullptr && (options & (ETO_OPAQUE | ETO_CLIPPED)) != 0) {
    if (!ToDeviceRect(s, rect->left, rect->top, rect->right, rect->bottom, box)) return FALSE;
  }
  // The caller's rectangle takes precedence over the text box and is filled even for an empty
  // string.
  if ((options & ETO_OPAQUE) != 0 && rect != nullptr) {
    run->opaque = box;
  } else if (s.bkMode == OPAQUE && count > 0) {
    run->opaque = run->background;
  }
  // Underline and strikeout along a level baseline.
  const LOGFONTW lf = s.font ? s.font->logFont : LOGFONTW{};
  if (count > 0 && by == 0 && (lf.lfUnderline != 0 || lf.lfStrikeOut != 0)) {
    // Text may run leftwards, so the end can lie left of the origin.
    const LONG from = std::min(origin.x, px), to = std::max(origin.x, px);
    const LONG up = bx > 0 ? 1 : -1;
    if (lf.lfUnderline != 0) {
      // The position counts from the baseline towards the ascender: baseline 112 and position -2
      // give 114. The sign turns over with text that stands on its head.
      const LONG top = origin.y - up * metrics.underlinePosition;
      run->extra.push_back(RECTL{from, top, to, top + metrics.underlineSize});
    }
    if (lf.lfStrikeOut != 0) {
      const LONG top = origin.y - up * metrics.strikeoutPosition;
      run->extra.push_back(RECTL{from, top, to, top + metrics.strikeoutSize});
    }
  }
  DrawOp op = NewOpLocked(s, DrawOp::Kind::Text);
  op.text = run;
  if ((options & ETO_CLIPPED) != 0 && rect != nullptr) {
    std::vector<RECTL> rects;
    // A trivial clip sets no limit, so the box alone becomes the clip. Otherwise each rectangle is
    // cut to it: 0 to 100 against 40 to 200 leaves 40 to 100.
    for (const RECTL& r : op.clip.trivial ? std::vector<RECTL>{box} : op.clip.rects) {
      const RECTL c{std::max(r.left, box.left), std::max(r.top, box.top), std::min(r.right, box.right), std::min(r.bottom, box.bottom)};
      if (c.left < c.right && c.top < c.bottom) rects.push_back(c);
    }
    // No overlap leaves one rectangle without area, so the clip holds no pixel but its list is not
    // empty.
    if (rects.empty()) rects.push_back(RECTL{box.left, box.top, box.left, box.top});
    op.clip.trivial = false;
    op.clip.rects = std::move(rects);
    op.clip.path.clear();
  }
  // Submit runs without the lock; it is retaken because the guard will release it.
  EngineLock().unlock();
  const BOOL ok = Submit(dc, std::move(op));
  EngineLock().lock();
  return ok;
}

BOOL TextOutW(HDC hdc, int x, int y, LPCWSTR text, int count) {
  // Checked before the conversion, which would turn -1 into 4294967295.
  if (count < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return ExtTextOutW(hdc, x, y, 0, nullptr, text, static_cast<UINT>(count), nullptr);
}
