// The GDI objects of programs: pens, brushes and regions in one handle table, the stock objects, and
// their selection into DCs.
#include <unordered_map>

#include "dcdraw.h"
#include "display.h"
#include "memdc.h"
#include "textobj.h"
#include "winplat/errors.h"

namespace wingdi {
namespace {

// Keeps a table from handle value to shared object; the handles are plain numbers, not pointers.
// Creation calls build an object and file it under EngineLock with a serial number, while stock
// objects and scheme brushes sit at fixed low numbers and are filed on first use. Selecting a pen
// or brush stores a shared reference and its handle in the DC's state and moves a selection count,
// and deletion is refused while that count is above zero. SelectObject and DeleteObject hand
// bitmaps and fonts to their own modules.
constexpr uintptr_t kStockBase = 0x100;
// DC_PEN is 19, so the stock handles span 0x100 to 0x113.
constexpr int kStockCount = DC_PEN + 1;
constexpr DWORD kMaxUserStyle = 16;

// The table is allocated once and never destroyed, so it stays usable while other statics are torn
// down at exit. Callers hold EngineLock.
std::unordered_map<uintptr_t, std::shared_ptr<GdiObject>>& Objects() {
  static auto* table = new std::unordered_map<uintptr_t, std::shared_ptr<GdiObject>>();
  return *table;
}

// The mask drops the top byte of the COLORREF, so 0x02FF8000 is stored as 0xFF8000. Null, hatch
// and pattern brushes also start here; their makers then overwrite the kind.
std::shared_ptr<GdiObject> SolidBrushObject(COLORREF color) {
  auto o = std::make_shared<GdiObject>();
  o->type = GdiObject::Type::Brush;
  o->brush.kind = BrushSpec::Kind::Solid;
  o->brush.color = color & 0xFFFFFF;
  return o;
}

// A null pen is marked by its own flag and still carries a solid brush, so code must test `null`
// and not the brush kind.
std::shared_ptr<GdiObject> CosmeticPenObject(COLORREF color, bool null) {
  auto o = std::make_shared<GdiObject>();
  o->type = GdiObject::Type::Pen;
  o->pen.null = null;
  o->pen.brush.kind = BrushSpec::Kind::Solid;
  o->pen.brush.color = color & 0xFFFFFF;
  return o;
}

// The stock object of an index, made the first time it is asked for.
std::shared_ptr<GdiObject> StockLocked(int index) {
  const uintptr_t handle = kStockBase + static_cast<uintptr_t>(index);
  auto it = Objects().find(handle);
  // Every request for an index yields the same object, so selections from different DCs add up in
  // one count.
  if (it != Objects().end()) return it->second;
  std::shared_ptr<GdiObject> o;
  switch (index) {
    case WHITE_BRUSH: o = SolidBrushObject(0xFFFFFF); break;
    case LTGRAY_BRUSH: o = SolidBrushObject(0xC0C0C0); break;
    case GRAY_BRUSH: o = SolidBrushObject(0x808080); break;
    case DKGRAY_BRUSH: o = SolidBrushObject(0x404040); break;
    case BLACK_BRUSH: o = SolidBrushObject(0); break;
    case DC_BRUSH: o = SolidBrushObject(0xFFFFFF); break;
    case NULL_BRUSH:
      o = SolidBrushObject(0);
      o->brush.kind = BrushSpec::Kind::Null;
      break;
    case WHITE_PEN: o = CosmeticPenObject(0xFFFFFF, false); break;
    // The two pens look alike but each gets its own object, because the table key comes from the
    // index.
    case BLACK_PEN:
    case DC_PEN: o = CosmeticPenObject(0, false); break;
    case NULL_PEN:
      o = CosmeticPenObject(0, true);
      o->penStyle = PS_NULL;
      break;
    // Other indexes, such as the stock fonts, file nothing; GetStockObject turns the null into an
    // error.
    default: return nullptr;
  }
  o->stock = true;
  Objects()[handle] = o;
  return o;
}

// Only computes the number. The handle can be looked up only after StockLocked has filed the
// object, so that call has to come first.
HGDIOBJ StockHandle(int index) { return reinterpret_cast<HGDIOBJ>(kStockBase + static_cast<uintptr_t>(index)); }

// The dash pattern of a style, in units of the pen's width (geometric) or style steps (cosmetic).
std::vector<int> StyleSteps(DWORD style) {
  // An empty pattern means an unbroken line. It is also the result for PS_NULL, PS_INSIDEFRAME,
  // PS_USERSTYLE and PS_ALTERNATE, which callers handle through other fields.
  switch (style) {
    case PS_DASH: return {6, 2};
    case PS_DOT: return {1, 1};
    case PS_DASHDOT: return {3, 1, 1, 1};
    case PS_DASHDOTDOT: return {3, 1, 1, 1, 1, 1};
    default: return {};
  }
}

// Each entry is a union: lengths of a geometric pen go in as floats, cosmetic steps as integers.
// `geometric` must therefore agree with the pen's own flag, or the entries would be read as the
// wrong type.
void SetStyle(PenSpec& pen, const std::vector<double>& steps, bool geometric) {
  pen.style.clear();
  for (double v : steps) {
    FLOAT_LONG entry;
    if (geometric) {
      entry.e = static_cast<FLOATL>(v);
    } else {
      entry.l = static_cast<LONG>(v);
    }
    pen.style.push_back(entry);
  }
}

HPEN AddPenLocked(std::shared_ptr<GdiObject> o) { return reinterpret_cast<HPEN>(AddObjectLocked(std::move(o))); }

}  // namespace

// A handle of another type counts as not found, so a pen passed as a brush gives null. The shared
// reference keeps the object alive even if the handle is deleted afterwards.
std::shared_ptr<GdiObject> FindObjectLocked(HGDIOBJ handle, GdiObject::Type type) {
  const auto it = Objects().find(reinterpret_cast<uintptr_t>(handle));
  if (it == Objects().end() || it->second->type != type) return nullptr;
  return it->second;
}

// Scheme brushes are filed from 0x140 on, above the last stock handle 0x113; index 5 becomes
// 0x145. Being marked as stock, they survive a program's DeleteObject. Null when the scheme has no
// colour for the index.
HBRUSH SysColorBrushLocked(int index) {
  constexpr uintptr_t kSysColorBase = kStockBase + 0x40;
  const auto color = SchemeColor(index);
  if (!color) return nullptr;
  const uintptr_t handle = kSysColorBase + static_cast<uintptr_t>(index);
  if (Objects().count(handle) == 0) {
    auto o = SolidBrushObject(*color);
    o->stock = true;
    Objects()[handle] = std::move(o);
  }
  return reinterpret_cast<HBRUSH>(handle);
}

// An equal key would replace the entry already there, so serial numbers must stay clear of the
// fixed stock and scheme handles.
HGDIOBJ AddObjectLocked(std::shared_ptr<GdiObject> object) {
  const uintptr_t handle = NextSerial();
  Objects()[handle] = std::move(object);
  return reinterpret_cast<HGDIOBJ>(handle);
}

// Overwrites the whole state without lowering any count, so a context that already holds a pen and
// brush must go through ReleaseStateLocked first.
void InitDrawContextLocked(DrawContext& draw) {
  draw.state = DcState{};
  draw.state.pen = StockLocked(BLACK_PEN);
  draw.state.penHandle = StockHandle(BLACK_PEN);
  draw.state.brush = StockLocked(WHITE_BRUSH);
  draw.state.brushHandle = StockHandle(WHITE_BRUSH);
  ++draw.state.pen->selections;
  ++draw.state.brush->selections;
}

// Gives back the counts taken by InitDrawContextLocked or SelectObject, without which DeleteObject
// would keep refusing those objects. Clearing the pointers makes a second call harmless.
void ReleaseStateLocked(DcState& state) {
  if (state.pen) --state.pen->selections;
  if (state.brush) --state.brush->selections;
  state.pen.reset();
  state.brush.reset();
}

}  // namespace wingdi

using namespace wingdi;

HPEN CreatePen(int style, int width, COLORREF color) {
  const DWORD kind = static_cast<DWORD>(style);
  // A negative style wraps to a large unsigned value and fails here too. PS_USERSTYLE and
  // PS_ALTERNATE lie above the limit, as only ExtCreatePen takes them.
  if (kind > PS_INSIDEFRAME) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto o = CosmeticPenObject(color, kind == PS_NULL);
  o->insideFrame = kind == PS_INSIDEFRAME;
  o->penStyle = kind;
  o->penWidth = width;
  if (width > 1) {
    // A wide pen is geometric, round at its ends and joins, and solid.
    o->pen.geometric = true;
    o->pen.width = static_cast<FLOATL>(width);
  } else {
    // Widths of 1, 0 and below stay cosmetic and are the only ones that keep dashes: PS_DOT at
    // width 1 gets steps 1, 1.
    const std::vector<int> steps = StyleSteps(kind);
    SetStyle(o->pen, std::vector<double>(steps.begin(), steps.end()), false);
  }
  // The object is private until it is filed, so the lock is needed only from here.
  std::lock_guard lock(EngineLock());
  return AddPenLocked(std::move(o));
}

HPEN ExtCreatePen(DWORD style, DWORD width, const LOGBRUSH* brush, DWORD styleCount, const DWORD* userStyle) {
  const DWORD kind = style & PS_STYLE_MASK, type = style & PS_TYPE_MASK;
  const DWORD cap = style & PS_ENDCAP_MASK, join = style & PS_JOIN_MASK;
  const bool geometric = type == PS_GEOMETRIC;
  // Each later test runs only while `good` holds, so the brush is dereferenced only once it is
  // known to be non-null.
  bool good = brush != nullptr && (type == PS_COSMETIC || type == PS_GEOMETRIC) && kind <= PS_ALTERNATE &&
              (style & ~(PS_STYLE_MASK | PS_ENDCAP_MASK | PS_JOIN_MASK | PS_TYPE_MASK)) == 0 &&
              cap <= PS_ENDCAP_FLAT && join <= PS_JOIN_MITER;
  // A cosmetic pen is one unit wide with a solid brush; PS_ALTERNATE is cosmetic only; a user style
  // has 1 to 16 entries, not all zero, and only PS_USERSTYLE has them.
  if (good && !geometric) good = width == 1 && brush->lbStyle == BS_SOLID && (style & ~(PS_STYLE_MASK)) == 0;
  if (good && geometric) {
    good = kind != PS_ALTERNATE && width <= 0x7FFFFFF &&
           (brush->lbStyle == BS_SOLID || brush->lbStyle == BS_NULL ||
            (brush->lbStyle == BS_HATCHED && brush->lbHatch < HS_DDI_MAX));
  }
  // The loop stops at the first oversized entry. Entries of 0, 0 fail because the pattern would
  // have no length, while 0, 5 passes.
  if (good && kind == PS_USERSTYLE) {
    good = styleCount >= 1 && styleCount <= kMaxUserStyle && userStyle != nullptr;
    bool any = false;
    for (DWORD i = 0; good && i < styleCount; ++i) {
      good = userStyle[i] <= 0x7FFFFFF;
      any = any || userStyle[i] != 0;
    }
    good = good && any;
  } else if (good) {
    good = styleCount == 0 && userStyle == nullptr;
  }
  if (!good) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto o = CosmeticPenObject(brush->lbColor, kind == PS_NULL || brush->lbStyle == BS_NULL);
  o->insideFrame = kind == PS_INSIDEFRAME;
  // The whole style word is kept, with its type, cap and join bits; CreatePen stores only the line
  // style.
  o->penStyle = style;
  o->penWidth = static_cast<LONG>(width);
  o->pen.geometric = geometric;
  o->pen.width = geometric ? static_cast<FLOATL>(width) : 0;
  // The checks above leave three caps and three joins, so the final alternative of each chain is
  // the round one.
  o->pen.cap = cap == PS_ENDCAP_FLAT ? ENDCAP_BUTT : cap == PS_ENDCAP_SQUARE ? ENDCAP_SQUARE : ENDCAP_ROUND;
  o->pen.join = join == PS_JOIN_MITER ? JOIN_MITER : join == PS_JOIN_BEVEL ? JOIN_BEVEL : JOIN_ROUND;
  o->pen.alternate = kind == PS_ALTERNATE;
  if (geometric && brush->lbStyle == BS_HATCHED) {
    o->pen.brush.kind = BrushSpec::Kind::Hatch;
    o->pen.brush.hatch = static_cast<ULONG>(brush->lbHatch);
  }
  std::vector<double> steps;
  if (kind == PS_USERSTYLE) {
    for (DWORD i = 0; i < styleCount; ++i) steps.push_back(userStyle[i]);
  } else {
    // Predefined dashes grow with a geometric pen: PS_DASHDOT at width 4 gives 12, 4, 4, 4. User
    // entries are taken as given, without scaling.
    for (int v : StyleSteps(kind)) steps.push_back(geometric ? double(v) * width : v);
  }
  SetStyle(o->pen, steps, geometric);
  std::lock_guard lock(EngineLock());
  return AddPenLocked(std::move(o));
}

HBRUSH CreateSolidBrush(COLORREF color) {
  std::lock_guard lock(EngineLock());
  return reinterpret_cast<HBRUSH>(AddObjectLocked(SolidBrushObject(color)));
}

HBRUSH CreateHatchBrush(int hatch, COLORREF color) {
  if (hatch < 0 || hatch >= static_cast<int>(HS_DDI_MAX)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto o = SolidBrushObject(color);
  o->brush.kind = BrushSpec::Kind::Hatch;
  o->brush.hatch = static_cast<ULONG>(hatch);
  std::lock_guard lock(EngineLock());
  return reinterpret_cast<HBRUSH>(AddObjectLocked(std::move(o)));
}

HBRUSH CreateDIBPatternBrushPt(const void* packedDib, UINT usage) {
  if (packedDib == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const auto* info = static_cast<const BITMAPINFO*>(packedDib);
  DWORD error = 0;
  auto bitmap = BitmapOfPackedDib(info, usage, error);
  if (!bitmap) {
    SetLastError(error);
    return nullptr;
  }
  auto o = SolidBrushObject(0);
  o->brush.kind = BrushSpec::Kind::Pattern;
  // The brush shares ownership of the bitmap, so the pattern lives as long as the brush or a copy
  // of its description.
  o->brush.pattern = bitmap;
  std::lock_guard lock(EngineLock());
  return reinterpret_cast<HBRUSH>(AddObjectLocked(std::move(o)));
}

HGDIOBJ GetStockObject(int index) {
  if (index == DEFAULT_GUI_FONT) return StockGuiFont();
  std::lock_guard lock(EngineLock());
  // StockLocked is called for its effect as well as its answer: it files the object that the
  // returned handle refers to.
  if (index < 0 || index >= kStockCount || !StockLocked(index)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return StockHandle(index);
}

HGDIOBJ SelectObject(HDC hdc, HGDIOBJ object) {
  if (const auto* foreign = ForeignCalls(hdc)) return foreign->SelectObject(hdc, object);
  DcAccess dc;
  if (!AccessDc(hdc, dc)) return nullptr;
  std::shared_ptr<GdiObject> o;
  {
    // The lock covers just the lookup and is released before the bitmap, font and region calls
    // below. The reference in `o` keeps the object alive until the lock is taken again.
    std::lock_guard lock(EngineLock());
    const auto it = Objects().find(reinterpret_cast<uintptr_t>(object));
    if (it != Objects().end()) o = it->second;
  }
  if (!o) {
    if (IsBitmapObject(object)) return SelectBitmap(hdc, object);
    if (IsFontObject(object)) return SelectFont(hdc, object);
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  if (o->type == GdiObject::Type::Region) {
    // The region's answer (its complexity) stands for the handle, as the platform does.
    return reinterpret_cast<HGDIOBJ>(static_cast<uintptr_t>(SelectClipRgn(hdc, reinterpret_cast<HRGN>(object))));
  }
  std::lock_guard lock(EngineLock());
  DcState& s = dc.draw->state;
  const bool pen = o->type == GdiObject::Type::Pen;
  HGDIOBJ& handle = pen ? s.penHandle : s.brushHandle;
  std::shared_ptr<GdiObject>& slot = pen ? s.pen : s.brush;
  HGDIOBJ previous = handle;
  // Reselecting the current object takes its count from 1 to 0 and back to 1. Nothing is freed at
  // zero, so the order does no harm.
  if (slot) --slot->selections;
  slot = o;
  ++slot->selections;
  handle = object;
  return previous;
}

BOOL DeleteObject(HGDIOBJ object) {
  if (IsBitmapObject(object)) return DeleteBitmapObject(object);
  if (IsFontObject(object)) return DeleteFontObject(object);
  std::lock_guard lock(EngineLock());
  const auto it = Objects().find(reinterpret_cast<uintptr_t>(object));
  if (it == Objects().end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (it->second->stock) return TRUE;  // stock objects stay
  // The object stays in the table, so the program can select something else and delete it again.
  if (it->second->selections > 0) return FALSE;  // still selected into a DC
  Objects().erase(it);
  return TRUE;
}
