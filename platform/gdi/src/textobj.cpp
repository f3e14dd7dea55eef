// The font objects of programs: HFONT handles over LOGFONTW, their selection into DCs, their
// realizations (one per DC transform and resolution) and the text metrics programs ask for.
#include "textobj.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>

#include "textrun.h"
#include "winplat/errors.h"
#include "winplat/gdicontrol.h"

namespace wingdi {

// Realizations a font keeps, at most; the oldest goes first.
constexpr size_t kMaxRealizations = 16;


namespace {

// Handle table of all fonts, used under the engine lock. It owns one reference to each font, and
// DCs that selected the font own others, so removing an entry need not end the font.
std::unordered_map<uintptr_t, std::shared_ptr<FontObject>>& Fonts() {
  static auto* table = new std::unordered_map<uintptr_t, std::shared_ptr<FontObject>>();
  return *table;
}

// The font of a DC that selected none; it has a handle of its own, which DeleteObject leaves alone.
uintptr_t& DefaultFontHandle() {
  static uintptr_t handle = 0;
  return handle;
}
std::shared_ptr<FontObject> DefaultFontLocked() {
  // Made once and kept for the life of the process. The handle is given on the first call, so code
  // that compares with DefaultFontHandle sees 0 until then.
  static auto* font = new std::shared_ptr<FontObject>(std::make_shared<FontObject>());
  if (DefaultFontHandle() == 0) {
    (*font)->logFont.lfWeight = FW_NORMAL;
    DefaultFontHandle() = NextSerial();
    Fonts()[DefaultFontHandle()] = *font;
  }
  return *font;
}

// Compares scale and rotation and leaves out the offsets, which TextTransformLocked clears. Exact
// equality is enough, as the same DC settings give the same numbers; a near miss costs one more
// realization.
bool Same(const Affine& a, const Affine& b) {
  return a.m11 == b.m11 && a.m12 == b.m12 && a.m21 == b.m21 && a.m22 == b.m22;
}

// Runs f on the DC's state under the engine lock; `fail` when the DC is none.
template <class R, class F>
R WithDc(HDC hdc, R fail, F&& f) {
  // No engine lock is taken here. The function passed in must take it before touching the DC's
  // state, as those of SetTextColor and SetTextAlign do.
  DcAccess dc;
  if (!AccessDc(hdc, dc)) return fail;
  return f(dc);
}

}  // namespace

bool IsFontObject(HGDIOBJ object) {
  std::lock_guard lock(EngineLock());
  // Makes sure the default font is in the table, so that its handle is recognised too.
  DefaultFontLocked();
  return Fonts().count(reinterpret_cast<uintptr_t>(object)) != 0;
}

// Copies the description out. On an unknown handle `logFont` is left as it was and no error is
// set, since the caller may be asking about another kind of object.
bool FontLogFontLocked(HGDIOBJ object, LOGFONTW& logFont) {
  DefaultFontLocked();
  const auto it = Fonts().find(reinterpret_cast<uintptr_t>(object));
  if (it == Fonts().end()) return false;
  logFont = it->second->logFont;
  return true;
}

// Returns the handle selected before, or the default font's handle for a DC that had none, so a
// caller can select it back later.
HGDIOBJ SelectFont(HDC hdc, HGDIOBJ font) {
  DcAccess dc;
  if (!AccessDc(hdc, dc)) return nullptr;
  // A deleted font that only this DC held dies after the engine's lock is let go: its realizations call
  // the driver (DrvDestroyFont), which takes its own locks.
  std::shared_ptr<FontObject> replaced;
  std::lock_guard lock(EngineLock());
  const auto it = Fonts().find(reinterpret_cast<uintptr_t>(font));
  if (it == Fonts().end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  DcState& s = dc.draw->state;
  HGDIOBJ previous = s.fontHandle;
  if (previous == nullptr) {
    DefaultFontLocked();
    previous = reinterpret_cast<HGDIOBJ>(DefaultFontHandle());
  }
  replaced = std::move(s.font);
  // The DC takes its own reference, which keeps the font usable after DeleteFontObject removes the
  // handle.
  s.font = it->second;
  s.fontHandle = font;
  return previous;
}

BOOL DeleteFontObject(HGDIOBJ font) {
  // Declared outside the locked block, so the font outlives the lock.
  std::shared_ptr<FontObject> dying;
  {
    std::lock_guard lock(EngineLock());
    const auto it = Fonts().find(reinterpret_cast<uintptr_t>(font));
    if (it == Fonts().end()) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    if (it->first == DefaultFontHandle() || it->second->stock) return TRUE;  // the default and stock fonts stay
    // A font still selected in a DC survives through that DC's reference. Only its handle is gone.
    dying = std::move(it->second);
    Fonts().erase(it);
  }
  // Its realizations go with the last holder, outside the engine lock.
  dying.reset();
  return TRUE;
}

// Drops every realization made for a DC that is going away. Entries name their owner by address,
// so one left behind could be taken for that of a later DC at the same address.
void ReleaseDcFonts(DrawContext& draw) {
  const void* owner = &draw;
  std::vector<std::shared_ptr<Realization>> dying;
  std::vector<DrawOp> journal;
  {
    std::lock_guard lock(EngineLock());
    // The journal is emptied here too, and its ops are destroyed with `dying` at the end of the
    // function, after the lock is released.
    journal.swap(draw.journal);
    auto release = [&](FontObject& font) {
      auto& list = font.realizations;
      for (auto it = list.begin(); it != list.end();) {
        if (it->owner == owner) {
          // The realization is moved out before its entry is erased, so erasing does not destroy
          // it under the lock.
          dying.push_back(std::move(it->realization));
          it = list.erase(it);
        } else {
          ++it;
        }
      }
    };
    DefaultFontLocked();
    for (auto& [handle, font] : Fonts()) release(*font);
    // Fonts deleted while the DC still holds them.
    if (draw.state.font) release(*draw.state.font);
    // States stored by the DC may hold fonts that neither the table nor the current state has any
    // more. Visiting a font twice does no harm, as the second pass finds no entries.
    for (DcState& saved : draw.saved) {
      if (saved.font) release(*saved.font);
    }
  }
  // The drivers hear of the ends here, without the engine lock.
}

Affine TextTransformLocked(const DcState& s) {
  Affine l = LogicalToDevice(s);
  // Glyph shapes do not depend on position, so the offset is cleared. Moving the origin then does
  // not force a new realization.
  l.dx = l.dy = 0;
  // Outside advanced mode text is scaled but not mirrored or rotated. A vertical scale of -2
  // becomes 2, so letters stay upright when the y axis points up.
  if (s.graphicsMode != GM_ADVANCED) l = Affine{std::fabs(l.m11), 0, 0, std::fabs(l.m22), 0, 0};
  return l;
}

LOGFONTW DcFontLocked(const DcState& s) { return s.font ? s.font->logFont : DefaultFontLocked()->logFont; }

HGDIOBJ StockGuiFont() {
  std::lock_guard lock(EngineLock());
  static uintptr_t handle = 0;
  if (handle == 0) {
    auto font = std::make_shared<FontObject>();
    // Makes DeleteFontObject report success and leave this font in place.
    font->stock = true;
    // 8 * 96 / 72 is 10.67, rounded to 11. The negative sign asks for a character height rather
    // than a cell height.
    font->logFont.lfHeight = -11;  // 8 points at 96 dots per inch
    font->logFont.lfWeight = FW_NORMAL;
    font->logFont.lfCharSet = DEFAULT_CHARSET;
    font->logFont.lfPitchAndFamily = VARIABLE_PITCH | FF_SWISS;
    const std::u16string face = u"Liberation Sans";
    std::copy(face.begin(), face.end(), font->logFont.lfFaceName);
    handle = NextSerial();
    Fonts()[handle] = std::move(font);
  }
  return reinterpret_cast<HGDIOBJ>(handle);
}

// Returns the realization of the DC's font under its present transform and resolution, from the
// font's list or freshly made. Null means that Realize failed; callers set the error themselves.
std::shared_ptr<Realization> RealizeForDc(const DcAccess& dc) {
  RealizeRequest request;
  std::shared_ptr<FontObject> font;
  {
    std::lock_guard lock(EngineLock());
    const DcState& s = dc.draw->state;
    // This reference keeps the font alive while the lock is released for Realize, even if another
    // thread deletes it meanwhile.
    font = s.font ? s.font : DefaultFontLocked();
    request.logFont = font->logFont;
    request.logicalToDevice = TextTransformLocked(s);
    request.resolution = SIZE{static_cast<LONG>(dc.device->gdiInfo.ulLogPixelsX),
                              static_cast<LONG>(dc.device->gdiInfo.ulLogPixelsY)};
    for (const auto& e : font->realizations) {
      if (e.owner == dc.draw.get() && Same(e.transform, request.logicalToDevice) &&
          e.resolution.cx == request.resolution.cx && e.resolution.cy == request.resolution.cy) {
        return e.realization;
      }
    }
  }
  // Runs without the engine lock, since making a realization may call into the driver. Two threads
  // may therefore realize the same request; both results are valid and both are listed.
  auto realization = Realize(request);
  if (!realization) return nullptr;
  // Declared before the lock, so it is destroyed after it: the last reference to a dropped
  // realization ends outside the engine lock.
  std::shared_ptr<Realization> dropped;
  std::lock_guard lock(EngineLock());
  // The limit counts the realizations of all DCs using this font. New ones are appended and a hit
  // does not move its entry, so the front is the oldest made, not the least recently used.
  if (font->realizations.size() >= kMaxRealizations) {
    dropped = std::move(font->realizations.front().realization);
    font->realizations.erase(font->realizations.begin());
  }
  font->realizations.push_back(FontObject::Entry{dc.draw.get(), request.logicalToDevice, request.resolution, realization});
  return realization;
}

}  // namespace wingdi

using namespace wingdi;

HFONT CreateFontIndirectW(const LOGFONTW* logFont) {
  if (logFont == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto font = std::make_shared<FontObject>();
  font->logFont = *logFont;
  // Forces an end to the face name, so later readers can rely on it even if the caller filled the
  // whole array.
  font->logFont.lfFaceName[LF_FACESIZE - 1] = 0;
  std::lock_guard lock(EngineLock());
  const uintptr_t handle = NextSerial();
  // The description is stored without looking for a matching face. That happens in RealizeForDc,
  // when a DC needs the font.
  Fonts()[handle] = std::move(font);
  return reinterpret_cast<HFONT>(handle);
}

HFONT CreateFontW(int height, int width, int escapement, int orientation, int weight, DWORD italic, DWORD underline,
                  DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision, DWORD quality,
                  DWORD pitchAndFamily, LPCWSTR faceName) {
  LOGFONTW lf{};
  lf.lfHeight = height;
  lf.lfWidth = width;
  lf.lfEscapement = escapement;
  lf.lfOrientation = orientation;
  lf.lfWeight = weight;
  lf.lfItalic = static_cast<BYTE>(italic != 0);
  lf.lfUnderline = static_cast<BYTE>(underline != 0);
  lf.lfStrikeOut = static_cast<BYTE>(strikeOut != 0);
  lf.lfCharSet = static_cast<BYTE>(charSet);
  lf.lfOutPrecision = static_cast<BYTE>(outPrecision);
  lf.lfClipPrecision = static_cast<BYTE>(clipPrecision);
  lf.lfQuality = static_cast<BYTE>(quality);
  lf.lfPitchAndFamily = static_cast<BYTE>(pitchAndFamily);
  // Copies at most LF_FACESIZE - 1 characters; the zeroed structure supplies the terminator. A
  // null name leaves the face name empty.
  for (DWORD i = 0; faceName != nullptr && i + 1 < LF_FACESIZE && faceName[i] != 0; ++i) lf.lfFaceName[i] = faceName[i];
  return CreateFontIndirectW(&lf);
}

COLORREF SetTextColor(HDC hdc, COLORREF color) {
  // When ForeignCalls has a table for this handle, that side answers the call and the state kept
  // here is not touched.
  if (const auto* foreign = ForeignCalls(hdc)) return foreign->SetTextColor(hdc, color);
  return WithDc(hdc, CLR_INVALID, [&](DcAccess& dc) {
    std::lock_guard lock(EngineLock());
    const COLORREF previous = dc.draw->state.textColor;
    // Keeps the three colour bytes and drops the top one, so GetTextColor-style readers see a
    // plain RGB value.
    dc.draw->state.textColor = color & 0xFFFFFF;
    return previous;
  });
}

UINT SetTextAlign(HDC hdc, UINT align) {
  if (const auto* foreign = ForeignCalls(hdc)) return foreign->SetTextAlign(hdc, align);
  return WithDc(hdc, GDI_ERROR, [&](DcAccess& dc) {
    std::lock_guard lock(EngineLock());
    const UINT previous = dc.draw->state.textAlign;
    // The masks for TA_CENTER and TA_BASELINE also contain the bits of TA_RIGHT and TA_BOTTOM, so
    // those pass as well. Other bits are dropped without an error.
    dc.draw->state.textAlign = align & (TA_UPDATECP | TA_CENTER | TA_BASELINE);
    return previous;
  });
}

BOOL GetTextMetricsW(HDC hdc, TEXTMETRICW* tm) {
  if (tm == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  DcAccess dc;
  if (!AccessDc(hdc, dc)) return FALSE;
  // Realized before the lock below is taken, because RealizeForDc takes and releases it on its
  // own.
  auto r = RealizeForDc(dc);
  if (!r) {
    SetLastError(ERROR_CAN_NOT_COMPLETE);
    return FALSE;
  }
  LOGFONTW lf{};
  Affine l;
  {
    std::lock_guard lock(EngineLock());
    const DcState& s = dc.draw->state;
    lf = s.font ? s.font->logFont : LOGFONTW{};
    l = TextTransformLocked(s);
  }
  // Lengths of the transformed unit axes, which also work under rotation. They turn device sizes
  // back into logical ones, and the floor of 1e-9 prevents division by zero.
  const double xs = std::max(1e-9, std::hypot(l.m11, l.m12)), ys = std::max(1e-9, std::hypot(l.m21, l.m22));
  auto v = [ys](LONG d) { return static_cast<LONG>(std::lround(d / ys)); };
  auto h = [xs](LONG d) { return static_cast<LONG>(std::lround(d / xs)); };
  const DeviceMetrics d = MetricsOf(*r);
  const IFIMETRICS& ifi = IfiOf(*r);
  const FONTOBJ* fo = FontObjectOf(*r);
  *tm = TEXTMETRICW{};
  tm->tmAscent = v(d.ascent);
  tm->tmDescent = v(d.descent);
  // Added from the rounded parts so that ascent plus descent equals the height exactly. At scale
  // 2, 15 and 5 become 8 and 3, giving 11 where rounding the whole would give 10.
  tm->tmHeight = tm->tmAscent + tm->tmDescent;
  tm->tmInternalLeading = v(d.internalLeading);
  tm->tmExternalLeading = v(d.externalLeading);
  tm->tmAveCharWidth = h(d.aveWidth);
  tm->tmMaxCharWidth = h(d.maxWidth);
  // Reports what the realized face provides rather than what was asked for, except that
  // emboldening by simulation counts as bold. Underline and strikeout below come from the request.
  tm->tmWeight = (fo->flFontType & FO_SIM_BOLD) != 0 ? FW_BOLD : ifi.usWinWeight;
  tm->tmDigitizedAspectX = fo->sizLogResPpi.cx;
  tm->tmDigitizedAspectY = fo->sizLogResPpi.cy;
  tm->tmFirstChar = ifi.wcFirstChar;
  tm->tmLastChar = ifi.wcLastChar;
  tm->tmDefaultChar = ifi.wcDefaultChar;
  tm->tmBreakChar = ifi.wcBreakChar;
  tm->tmItalic = static_cast<BYTE>((ifi.fsSelection & FM_SEL_ITALIC) != 0 || (fo->flFontType & FO_SIM_ITALIC) != 0);
  tm->tmUnderlined = lf.lfUnderline != 0;
  tm->tmStruckOut = lf.lfStrikeOut != 0;
  const bool fixed = (ifi.jWinPitchAndFamily & 3) == FIXED_PITCH;
  // TMPF_FIXED_PITCH is set for variable pitch: in this API the bit means the opposite of its
  // name. The upper four bits carry the font family.
  tm->tmPitchAndFamily = static_cast<BYTE>((ifi.jWinPitchAndFamily & 0xF0) | (fixed ? 0 : TMPF_FIXED_PITCH) |
                                           ((fo->flFontType & FO_TYPE_RASTER) ? 0 : TMPF_VECTOR) |
                                           ((fo->flFontType & FO_TYPE_TRUETYPE) ? TMPF_TRUETYPE : 0));
  tm->tmCharSet = ifi.jWinCharSet;
  return TRUE;
}

BOOL GetTextExtentPoint32W(HDC hdc, LPCWSTR text, int count, LPSIZE size) {
  if (const auto* foreign = ForeignCalls(hdc)) return foreign->GetTextExtentPoint32W(hdc, text, count, size);
  if (size == nullptr || count < 0 || (text == nullptr && count > 0)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  DcAccess dc;
  if (!AccessDc(hdc, dc)) return FALSE;
  auto r = RealizeForDc(dc);
  if (!r) {
    SetLastError(ERROR_CAN_NOT_COMPLETE);
    return FALSE;
  }
  Affine l;
  {
    std::lock_guard lock(EngineLock());
    l = TextTransformLocked(dc.draw->state);
  }
  double bx = 0, by = 0, ux = 0, uy = 0;
  BaselineOf(*r, bx, by, ux, uy);
  int64_t along = 0;
  for (int i = 0; i < count; ++i) {
    // Sums each glyph's advance along the baseline, rounded to whole device units one by one. A
    // glyph that cannot be rendered adds nothing and does not fail the call.
    GlyphImage g;
    if (!RenderGlyph(*r, GlyphOfChar(*r, text[i]), g)) continue;
    along += std::lround(g.advanceX * bx + g.advanceY * by);
  }
  const double xs = std::max(1e-9, std::hypot(l.m11, l.m12)), ys = std::max(1e-9, std::hypot(l.m21, l.m22));
  const DeviceMetrics d = MetricsOf(*r);
  // The logical width is clamped before the cast, as a tiny scale could push it past a LONG. An
  // empty string gives width 0 but still gets the font's height.
  size->cx = static_cast<LONG>(std::clamp<double>(std::nearbyint(double(along) / xs), -2147483647.0, 2147483647.0));
  size->cy = static_cast<LONG>(std::lround(d.height / ys));
  return TRUE;
}

DWORD GetGlyphIndicesW(HDC hdc, LPCWSTR text, int count, WORD* indices, DWORD flags) {
  // Null pointers are accepted when the count is 0; the call then returns 0.
  if (count < 0 || (count > 0 && (text == nullptr || indices == nullptr))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return GDI_ERROR;
  }
  DcAccess dc;
  if (!AccessDc(hdc, dc)) return GDI_ERROR;
  auto r = RealizeForDc(dc);
  if (!r) {
    SetLastError(ERROR_CAN_NOT_COMPLETE);
    return GDI_ERROR;
  }
  constexpr WORD kNoGlyph = 0xFFFF;
  for (int i = 0; i < count; ++i) {
    const HGLYPH glyph = GlyphOfChar(*r, text[i]);
    // Glyph 0 stands for a character the font lacks. It becomes 0xFFFF only when the caller asked
    // for marking; otherwise the 0 is stored.
    indices[i] = glyph == 0 && (flags & GGI_MARK_NONEXISTING_GLYPHS) != 0 ? kNoGlyph : static_cast<WORD>(glyph);
  }
  return static_cast<DWORD>(count);
}

FONTOBJ* winplat::gdi::control::RealizeFont(HDC hdc) {
  DcAccess dc;
  if (!AccessDc(hdc, dc)) return nullptr;
  auto r = RealizeForDc(dc);
  // The reference taken here ends on return, so the realization is then held by the font's list.
  // It can go when newer realizations push it out or when the DC is released.
  return r ? FontObjectOf(*r) : nullptr;
}

int EnumFontFamiliesW(HDC hdc, LPCWSTR family, FONTENUMPROCW proc, LPARAM param) {
  DcAccess dc;
  if (!AccessDc(hdc, dc)) return 0;
  if (proc == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // The program's added faces first, then the system's: each family once, or each face of the family named.
  std::vector<FaceStyle> faces;
  {
    std::lock_guard lock(EngineLock());
    // Copied under the lock, so that the caller's function later runs without it and may call back
    // into this library.
    for (const FaceInfo& face : PrivateFacesLocked()) faces.push_back(FaceStyle{face.family, face.weight, face.italic});
  }
  const size_t privateCount = faces.size();
  for (FaceStyle& face : SystemFaceStyles()) faces.push_back(std::move(face));
  auto upper = [](std::u16string text) {
    for (char16_t& c : text) {
      // Folds the letters a to z only; other characters must match exactly.
      if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
    }
    return text;
  };
  std::vector<FaceStyle> chosen;
  if (family != nullptr) {
    const std::u16string wanted = upper(family);
    for (const FaceStyle& face : faces) {
      // `chosen` holds faces of the wanted family alone, so weight and slant are enough to spot a
      // repeat. The program's own faces come first and win over system faces of the same style.
      const bool known = std::any_of(chosen.begin(), chosen.end(), [&](const FaceStyle& c) {
        return c.weight == face.weight && c.italic == face.italic;
      });
      if (upper(face.family) == wanted && !known) chosen.push_back(face);
    }
  } else {
    for (size_t i = 0; i < faces.size(); ++i) {
      // The first face met stands for its whole family, and later spellings that differ only in
      // case are dropped.
      const bool known = std::any_of(chosen.begin(), chosen.end(),
                                     [&](const FaceStyle& c) { return upper(c.family) == upper(faces[i].family); });
      if (!known && !faces[i].family.empty()) chosen.push_back(faces[i]);
    }
    std::stable_sort(chosen.begin() + static_cast<std::ptrdiff_t>(std::min(privateCount, chosen.size())), chosen.end(),
                     [&](const FaceStyle& a, const FaceStyle& b) { return upper(a.family) < upper(b.family); });
  }
  int answer = 0;
  for (const FaceStyle& face : chosen) {
    // Filled from the face's name, weight and slant without realizing a font, so the heights and
    // widths in both structures stay 0.
    LOGFONTW lf{};
    lf.lfWeight = face.weight;
    lf.lfItalic = face.italic ? 1 : 0;
    lf.lfCharSet = ANSI_CHARSET;
    lf.lfOutPrecision = 3;  // OUT_STROKE_PRECIS, as outline faces are listed
    lf.lfClipPrecision = 2;
    lf.lfQuality = 1;
    lf.lfPitchAndFamily = VARIABLE_PITCH;
    // Longer names are cut to leave room for the terminator, which the zeroed structure supplies.
    const size_t length = std::min<size_t>(face.family.size(), LF_FACESIZE - 1);
    std::copy(face.family.begin(), face.family.begin() + static_cast<std::ptrdiff_t>(length), lf.lfFaceName);
    TEXTMETRICW tm{};
    tm.tmWeight = face.weight;
    tm.tmItalic = lf.lfItalic;
    tm.tmCharSet = ANSI_CHARSET;
    tm.tmPitchAndFamily = TMPF_FIXED_PITCH | TMPF_VECTOR | TMPF_TRUETYPE;
    tm.tmFirstChar = 0x20;
    tm.tmLastChar = 0xFFFC;
    tm.tmDefaultChar = 0x1F;
    tm.tmBreakChar = 0x20;
    answer = proc(&lf, &tm, TRUETYPE_FONTTYPE, param);
    // A zero from the caller's function stops the listing. The last answer is returned, or 0 when
    // no face was chosen.
    if (answer == 0) break;
  }
  return answer;
}
