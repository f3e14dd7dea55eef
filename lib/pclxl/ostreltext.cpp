// Text of the PCL XL back-end: the printer-side font of a text (a resident font that matches, or a
// TrueType or bitmap download), its glyphs, the font selection and character attributes that changed
// since the printer was last told, then SetCursor and Text. Also the font questions of the graphics
// library.
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "core/state.h"
#include "core/valattr.h"
#include "fonts/devfmatch.h"
#include "fonts/font.h"
#include "fonts/remapper.h"
#include "fonts/textesc.h"
#include "fonts/textgfx.h"
#include "fonts/textstr.h"
#include "graphics/transform.h"
#include "pclxl/ostrel.h"
#include "pclxl/xlops.h"
#include "printer/devfont.h"
#include "printer/fontlist.h"
#include "runtime/media.h"

namespace {

// Symbol sets of a text that the code singles out. Set 1 skips the search for a resident font,
// sets 1 and 16 to 23 are downloaded as type 2, and set 3 may give way to a resident font's own
// set.
constexpr int32_t kSetGlyphIndex = 1;
constexpr int32_t kSetCompact = 2;
constexpr int32_t kSetSymbol = 3;
constexpr int32_t kSetUnicode = 16;
constexpr int32_t kSetLastDoubleByte = 23;
constexpr size_t kDownloadNameLimit = 64;
constexpr float kSimulatedBold = 0.015f;
constexpr float kSimulatedItalic = 0.31623f;
constexpr float kLeastCharSize = 0.000001f;
constexpr uint32_t kScaleWithTransform = 0x10000;
// Selection heights are worked out in hundredths of a point, 7200 to the inch, and kept to quarter
// points. Pitch times height is constant, so 12.00 points goes with a pitch of 10.
constexpr int32_t kHundredthsPerInch = 7200;
constexpr int32_t kHeightStep = 25;
constexpr int32_t kPitchTimesHeight = 12000;
constexpr uint16_t kDefaultResolution = 600;
constexpr char kEscape = '\x1B';

bool IsFreeFontType(int32_t type) { return type >= 4 && type <= 7; }

// Replaces the first occurrence of the placeholder.
void Fill(std::string& text, const char* placeholder, const std::string& value) {
  const size_t at = text.find(placeholder);
  if (at != std::string::npos) text.replace(at, std::char_traits<char>::length(placeholder), value);
}

// A PCL selection template with its height, pitch and width filled for the size (in dots at the
// resolution).
std::string FillSelectionTemplate(std::string text, float size, uint16_t y_resolution) {
  // 100 dots at 600 to the inch make 1200 hundredths of a point, which gives the height "12.00"
  // and the pitch "10.00".
  const int32_t resolution = y_resolution != 0 ? y_resolution : kDefaultResolution;
  int64_t dots = static_cast<int64_t>(size);  // truncated toward zero
  if (dots < 0) dots = 0;
  int64_t q = dots * kHundredthsPerInch / resolution;
  // Adding half a step before the whole-number division rounds to the nearest quarter point: 1190
  // becomes 1200, while 1187 becomes 1175.
  q = (q + kHeightStep / 2) / kHeightStep * kHeightStep;
  q = std::min<int64_t>(q, INT32_MAX);
  char height[32];
  std::snprintf(height, sizeof height, "%lld.%02lld", static_cast<long long>(q / 100),
                static_cast<long long>(q % 100));
  // A height that rounds to nothing has no pitch of its own: it counts as the smallest step.
  const int64_t divisor = q != 0 ? q : kHeightStep;
  // The division drops the fraction, so 14.00 points gives 8.00, and a height of 0.00 gives 480.00
  // through the divisor of 25.
  const std::string pitch = std::to_string(kPitchTimesHeight / divisor) + ".00";
  Fill(text, "#HEIGHT", height);
  Fill(text, "#PITCH", pitch);
  Fill(text, "#WIDTH", pitch);
  return text;
}

// The graphic transform's scales, 1.0 for a missing or zero one.
void TransformScales(GState* graphic_state, float& sx, float& sy) {
  sx = 1.0f;
  sy = 1.0f;
  auto* transform = graphic_state != nullptr
                        ? dynamic_cast<GTransformAttribute*>(graphic_state->FindIsA(GTransformAttribute::kClassId))
                        : nullptr;
  if (transform == nullptr) return;
  transform->GetScale(sx, sy);
  if (sx == 0.0f) sx = 1.0f;
  if (sy == 0.0f) sy = 1.0f;
}

}  // namespace

// The counter comes first, so cutting a long name to 64 bytes takes from the typeface, and two
// downloads of the same face keep different names. Counter 7, kind "TT" and typeface "Serif" give
// "7TTSerif".
std::string GOstrel::MakeDownloadName(int32_t counter, const char* kind, const std::string& typeface) {
  std::string name = std::to_string(counter) + kind;
  for (char c : typeface) {
    const auto u = static_cast<unsigned char>(c);
    // Dropping control characters also keeps an escape out of the name, which SelectFont would
    // otherwise take as the mark of a PCL selection template.
    if (u < 0x20 || u == 0x7F) continue;
    name.push_back(c);
  }
  if (name.size() > kDownloadNameLimit) name.resize(kDownloadNameLimit);
  return name;
}

// ---- resident fonts -----------------------------------------------------------------------------------------

const GDeviceFontDescription* GOstrel::FindResidentFont(const GFontMetrics& metrics, const GDeviceFontList** list) {
  // The lists are searched in order and the first matching description wins, so their order
  // decides between equal candidates. The result points at the list's entry, and the list argument
  // is written just on a match, which is why a caller must preset it.
  auto* lists = dynamic_cast<GDeviceFontListComposite*>(GetDeviceFontList());
  if (lists == nullptr) return nullptr;
  for (uint32_t i = 0; i < lists->GetCount(); ++i) {
    const GDeviceFontList* l = lists->ListAt(i);
    if (l == nullptr) continue;
    for (const GDeviceFontDescription& d : l->Descriptions()) {
      if (!DeviceFontMatches(d, metrics)) continue;
      if (list != nullptr) *list = l;
      return &d;
    }
  }
  return nullptr;
}

uint8_t GOstrel::QueryFontDownload(GFont* font) {
  const int16_t f = font != nullptr ? font->GetKind() : 0;
  // The two low bits of the kind add up: neither, or no font, gives 4, the value 2 alone 20, the
  // value 1 alone 32 and both 48. A resident match below replaces the sum.
  uint8_t r = static_cast<uint8_t>(((f & 2) != 0 ? 16 : 0) + ((f & 1) != 0 ? 28 : 0) + 4);
  if ((f & 1) != 0) {
    if (const GDeviceFontDescription* d = FindResidentFont(font->GetMetrics())) {
      r = IsFreeFontType(d->GetFontType()) ? 72 : 8;
    }
  }
  return r;
}

uint8_t GOstrel::QueryFontFormat(const GFontMetrics* metrics, int32_t mode, int32_t option, int32_t* value, int32_t,
                                 int32_t, const GDeviceFontDescription** description) {
  if (value != nullptr) *value = 0;
  uint8_t r = 0;
  switch (mode) {
    case 0:
      r = 32;
      break;
    case 1:
    case 2:
      r = 48;
      break;
    default:
      return 4;
  }
  const GDeviceFontList* list = nullptr;
  const GDeviceFontDescription* d = metrics != nullptr ? FindResidentFont(*metrics, &list) : nullptr;
  if (description != nullptr) *description = d;
  if (d == nullptr) return r;
  // The list's id map holds each entry as a decimal number.
  auto entry = [&](uint16_t id) -> int32_t {
    const GStringAttribute* found = list->FindByShortId(id);
    if (found == nullptr) return 0;
    const std::string& text = found->GetString();
    int32_t number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    // The whole text must be a number that fits 32 bits: "12a", an empty text or an overflow gives
    // 0, the same answer as a missing entry.
    return error == std::errc() && end == text.data() + text.size() ? number : 0;
  };
  if (value != nullptr) {
    if (option == 0) {
      const auto id = static_cast<uint16_t>(d->GetSubstituteId());
      if (id != 0) *value = entry(id);
    } else if (option == 1) {
      *value = entry(static_cast<uint16_t>(metrics->symbolSet));
    }
  }
  return IsFreeFontType(d->GetFontType()) ? 72 : 8;
}

// ---- font selection -------------------------------------------------------------------------------------------

void GOstrel::SelectFont(const GOstrelTextState& r, uint16_t y_resolution) {
  // Writes what differs between the request and text_, and records it there. text_ must therefore
  // agree with what the printer holds: an attribute sent elsewhere without being recorded would
  // leave a later text with the wrong one, since no difference would show.
  XLStream* s = stream_.get();
  if (r.bold != text_.bold) {
    XLOpSetCharBoldValue(s, r.bold);
    text_.bold = r.bold;
  }
  if (r.shear_x != text_.shear_x || r.shear_y != text_.shear_y || r.scale_x != text_.scale_x ||
      r.scale_y != text_.scale_y || r.angle != text_.angle) {
    text_.shear_x = r.shear_x;
    text_.shear_y = r.shear_y;
    text_.scale_x = r.scale_x;
    text_.scale_y = r.scale_y;
    text_.angle = r.angle;
    XLOpSetCharShear_Real32(s, r.shear_x, r.shear_y);
    XLOpSetCharScale(s, r.scale_x, r.scale_y);
    XLOpSetCharAngle_Real32(s, r.angle);
  }
  if (r.sub_mode != text_.sub_mode) {
    text_.sub_mode = r.sub_mode;
    XLOpSetCharSubMode(s, &text_.sub_mode, 1);
  }
  if (r.writing_mode != text_.writing_mode) {
    text_.writing_mode = r.writing_mode;
    XLOpSetCharAttributes(s, r.writing_mode != 0 ? XLWritingMode::Vertical : XLWritingMode::Horizontal);
  }
  if (r.font_name != text_.font_name || r.size != text_.size || r.symbol_set != text_.symbol_set) {
    text_.font_name = r.font_name;
    text_.size = r.size;
    text_.symbol_set = r.symbol_set;
    // An escape marks a PCL selection template. Other names go to SetFont, among them those of
    // downloads, from which MakeDownloadName has removed it.
    if (r.font_name.find(kEscape) == std::string::npos) {
      XLOpSetFont(s, reinterpret_cast<const uint8_t*>(r.font_name.data()),
                  static_cast<uint16_t>(std::min<size_t>(r.font_name.size(), 0xFFFF)),
                  r.size > 0.0f ? r.size : kLeastCharSize, static_cast<uint16_t>(r.symbol_set));
    } else {
      const std::string filled = FillSelectionTemplate(r.font_name, r.size, y_resolution);
      XLOpSetFontPCLSelect(s, reinterpret_cast<const uint8_t*>(filled.data()),
                           static_cast<uint16_t>(std::min<size_t>(filled.size(), 0xFFFF)));
    }
  }
}

// ---- the text hook --------------------------------------------------------------------------------------------

int16_t GOstrel::DrawTextString(GTextStringGraphic* graphic) {
  GFont* font = graphic != nullptr ? graphic->GetFont() : nullptr;
  const GTextString* text = graphic != nullptr ? graphic->GetTextString() : nullptr;
  // A font the job's database could not resolve, or a text without codes, writes nothing.
  if (font == nullptr || font->GetImplementation() == nullptr || text == nullptr || text->GetLength() == 0) {
    return TakeStreamError();
  }
  XLStream* s = stream_.get();
  // NewPath would discard the figures gathered so far, so it is left out while a path is being
  // built.
  if (!IsBuildingPath()) XLOpNewPath(s);
  // With transparent_ at 1 the printer's standing modes are transparent, so they are made opaque
  // for this text and put back at the end. There must be no return between the two places, or the
  // modes would stay opaque for what follows.
  const bool opaque = (brush_kind_ == GOstrelPaintKind::kColor || brush_kind_ == GOstrelPaintKind::kPattern) &&
                      transparent_ == 1;
  if (opaque) {
    XLOpSetPatternTxMode(s, XLTxMode::Opaque);
    XLOpSetSourceTxMode(s, XLTxMode::Opaque);
  }

  const int32_t text_set = text->GetSymbolSet();
  auto* handle = dynamic_cast<GOstrelFontHandle*>(font->GetDeviceData());
  // A handle on a font whose list is gone, or another device's object, is dropped.
  if ((handle != nullptr && !handle->IsValid()) || (handle == nullptr && font->GetDeviceData() != nullptr)) {
    font->DetachDeviceData();
    handle = nullptr;
  }
  if (handle == nullptr) {
    if (GetDownloadedFonts() != nullptr) GetDownloadedFonts()->Find(font);
    handle = dynamic_cast<GOstrelFontHandle*>(font->GetDeviceData());
  }
  const int16_t kind = font->GetKind();
  // A text of glyph indexes or in sets 16 to 23 goes with a type 2 download; others keep their own
  // set, so set 16 gives 2 and set 3 gives 3.
  const int32_t download_type =
      text_set == kSetGlyphIndex || (text_set >= kSetUnicode && text_set <= kSetLastDoubleByte) ? kSetCompact : text_set;
  float scale_x = 1.0f;
  float scale_y = 1.0f;
  // These scales matter for bitmap glyphs alone, which are scaled before they are sent; the
  // resident and TrueType branches use the font's own scales.
  if ((font->GetFontFlags() & kScaleWithTransform) != 0) {
    TransformScales(GetSubState(attrid::kGraphicState), scale_x, scale_y);
  }

  // Glyph indexes count in one particular font's order, so they would pick wrong characters in a
  // resident font that merely matches by its metrics.
  if (handle == nullptr && text_set != kSetGlyphIndex) {
    if (const GDeviceFontDescription* d = FindResidentFont(font->GetMetrics())) {
      auto made = std::make_unique<GOstrelFontHandle>(this);
      made->SetKind(GDownloadKind::kResident);
      made->SetDescription(d);
      const uint32_t codes = static_cast<uint32_t>(font->GetLastCode()) - font->GetFirstCode() + 1;
      const bool wide = font->GetLastCode() >= font->GetFirstCode() && codes > 255;
      // Codes 0 to 65535 make 256 pages, so with the budget enabled the handle is charged 1 + 256
      // + 1 units of 1024 bytes, or 264192; codes 32 to 255 are charged 2048.
      const uint32_t pages = wide ? ((static_cast<uint32_t>(font->GetLastCode() - font->GetFirstCode()) >> 8) + 1) : 1;
      made->AddBytesUsed(((GetMemoryBudget().IsEnabled() ? 1u : 0u) + pages + (wide ? 1u : 0u)) * 1024u);
      handle = made.get();
      if (GetDownloadedFonts() != nullptr) {
        // The list gets a copy and the font takes the handle itself, so the copy has to be made
        // before release() empties made. handle stays usable because it points at the object the
        // font now holds.
        GetDownloadedFonts()->Add(font->GetMetrics(), font->GetRequest(), made->Clone());
      }
      font->SetDeviceData(made.release());
    }
  }
  if (handle == nullptr && (kind & 3) != 0) {
    // TrueType wins when both bits are set. With neither bit and no resident match there is no
    // handle, and no characters are written.
    const bool truetype = (kind & 2) != 0;
    auto made = std::make_unique<GOstrelFontHandle>(this);
    made->SetName(MakeDownloadName(font_name_counter_++, truetype ? "TT" : "BM", font->GetTypefaceName()));
    made->SetKind(truetype ? GDownloadKind::kTrueType : GDownloadKind::kBitmap);
    // The type is fixed by the text that starts the download. Later texts in another set have
    // their codes translated in WriteText.
    made->SetDownloadType(download_type);
    // The header (and for TrueType the default glyphs) goes with the text's first glyphs, which sends
    // it whenever the font holds nothing at the printer: sent here, a text passing the declared count
    // would remove it again at once.
    handle = made.get();
    if (GetDownloadedFonts() != nullptr) {
      GetDownloadedFonts()->Add(font->GetMetrics(), font->GetRequest(), made->Clone());
    }
    font->SetDeviceData(made.release());
  }

  if (handle != nullptr) {
    GAngle angle;
    font->GetCharAngle(angle);
    const bool vertical = font->IsVerticalFont();
    const uint16_t y_resolution = font->GetResolution() > 0 ? static_cast<uint16_t>(font->GetResolution())
                                                             : (y_resolution_ != 0 ? y_resolution_ : kDefaultResolution);
    // Fields that a branch leaves alone keep their defaults, and SelectFont then takes the printer
    // back to those, so the simulated bold of an earlier text does not carry over to a bitmap
    // font.
    GOstrelTextState request;
    switch (handle->GetKind()) {
      case GDownloadKind::kResident: {
        const GDeviceFontDescription* d = handle->GetDescription();
        const std::vector<int32_t>& sets = d->GetSymbolSets();
        const int32_t own = d->GetDefaultSymbolSet();
        int32_t set = 0;
        // A set the resident font knows is used as it is, except that set 3 gives way to an own
        // set of 53, 54 or 55. A set that differs from the text's leads to a conversion below: a
        // text in set 3 is converted to 53 for a font whose own set is 53.
        if (std::find(sets.begin(), sets.end(), text_set) != sets.end()) {
          set = text_set == kSetSymbol && (own == 53 || own == 54 || own == 55) ? own : text_set;
        } else {
          set = text_set == kSetUnicode && own == kSetUnicode ? kSetUnicode : font->GetSymbolSet();
        }
        request.font_name = d->GetSelectionTemplate();
        request.size = font->GetEmHeight();
        request.symbol_set = static_cast<int16_t>(GetSymbolSetValue(set));
        if (d->IsScalable() != 0) {
          request.bold = font->GetRequestedWeight() > d->GetWeight() ? kSimulatedBold : 0.0f;
          request.shear_x = font->GetRequestedItalic() && d->GetItalic() == 0 ? kSimulatedItalic : 0.0f;
          request.scale_x = font->GetXScale();
          request.scale_y = font->GetYScale();
          request.angle = angle.GetDegrees();
          request.sub_mode = vertical ? 1 : 0;
          request.writing_mode = vertical ? 1 : 0;
        }
        SelectFont(request, y_resolution);
        if (text_set == set) {
          WriteText(graphic, *text, 0, text->GetLength());
        } else {
          const std::unique_ptr<GTextString> converted = GTextString::ConvertFrom(*text, set, GetCodeRemapper());
          if (converted != nullptr) WriteText(graphic, *converted, 0, converted->GetLength());
        }
        break;
      }
      case GDownloadKind::kTrueType:
      case GDownloadKind::kBitmap: {
        const bool truetype = handle->GetKind() == GDownloadKind::kTrueType;
        std::unique_ptr<GScaledFont> scaled;
        if (truetype) {
          request.font_name = handle->GetName();
          request.size = font->GetEmHeight();
          request.symbol_set = static_cast<int16_t>(GetSymbolSetValue(handle->GetDownloadType()));
          request.bold = font->GetRequestedWeight() > font->GetWeight() ? kSimulatedBold : 0.0f;
          request.shear_x = font->GetRequestedItalic() && !font->IsItalic() ? kSimulatedItalic : 0.0f;
          request.scale_x = font->GetXScale();
          request.scale_y = font->GetYScale();
          request.angle = angle.GetDegrees();
          request.writing_mode = vertical ? 1 : 0;
        } else {
          scaled = std::make_unique<GScaledFont>(font, scale_x, scale_y);
          request.font_name = handle->GetName();
          request.size = scaled->GetHeight();
          request.symbol_set = static_cast<int16_t>(GetSymbolSetValue(handle->GetDownloadType()));
        }
        // The glyphs go in pieces that the font's declared count holds; each piece is written before
        // the font is sent afresh for the next.
        const uint16_t length = text->GetLength();
        uint16_t start = 0;
        while (start < length) {
          // The order within a piece is glyphs, font selection, codes, because the codes need
          // their glyphs at the printer.
          uint16_t n = truetype ? SendTrueTypeGlyphs(*handle, font, *text, start)
                                : SendBitmapGlyphs(*handle, *scaled, *text, start);
          // A count of 0 would keep the loop on the same character for ever, so it is taken as the
          // rest of the text; the second test keeps start + n within the length.
          if (n == 0 || n > length - start) n = static_cast<uint16_t>(length - start);
          SelectFont(request, y_resolution);
          WriteText(graphic, *text, start, n, handle);
          start = static_cast<uint16_t>(start + n);
          // Releasing just between pieces leaves the last piece's glyphs in place for the next
          // text. With 500 codes and a first piece of 255, codes 0 to 254 are written, the font is
          // released, and the second piece starts at 255.
          if (start < length) handle->Release();
        }
        handle->SetLastUse(static_cast<uint32_t>(++use_clock_));
        break;
      }
      default:
        break;
    }
  }

  if (opaque) {
    XLOpSetPatternTxMode(s, XLTxMode::Transparent);
    XLOpSetSourceTxMode(s, XLTxMode::Transparent);
  }
  return TakeStreamError();
}

void GOstrel::WriteText(GTextStringGraphic* graphic, const GTextString& text, uint16_t start, uint16_t count,
                        const GFontHandle* remap) {
  XLStream* s = stream_.get();
  // A piece after the first goes on from where the Text before it left the cursor.
  if (start == 0) {
    GShortPoint origin = graphic->GetOrigin();
    if (edge_to_edge_ == 1 && current_media_ != nullptr) {
      origin.x = static_cast<int16_t>(origin.x + current_media_->GetPrintableOrigin().x);
    }
    XLOpSetCursor_SInt16(s, origin.x, origin.y);
    current_point_ = origin;
  }
  const GTextEscapements* escapements = graphic->GetEscapements();
  const int16_t* xs = escapements != nullptr ? escapements->GetXAdvances() : nullptr;
  const int16_t* ys = escapements != nullptr ? escapements->GetYAdvances() : nullptr;
  // Advances that do not cover the piece are not sent.
  if (xs != nullptr && escapements->GetCount() < static_cast<uint32_t>(start) + count) xs = nullptr;
  if (ys != nullptr && escapements->GetCount() < static_cast<uint32_t>(start) + count) ys = nullptr;
  const int16_t* x_piece = xs != nullptr ? xs + start : nullptr;
  const int16_t* y_piece = ys != nullptr ? ys + start : nullptr;
  // Resident fonts pass no handle and keep their codes. For a download, a text in set 16 on a type
  // 2 font has its codes looked up one by one.
  const bool mapped = remap != nullptr && text.GetSymbolSet() != remap->GetDownloadType();
  if (text.GetCharSize() == 1) {
    std::vector<uint8_t> codes(count);
    for (uint16_t i = 0; i < count; ++i) {
      const uint16_t code = mapped ? GetDeviceCode(*remap, text, text.GetCodeAt(start + i)) : text.GetCodeAt(start + i);
      codes[i] = static_cast<uint8_t>(code);
    }
    XLOpText(s, codes.data(), count, x_piece, y_piece);
  } else if (text.GetCharSize() == 2) {
    std::vector<uint16_t> codes(count);
    for (uint16_t i = 0; i < count; ++i) {
      codes[i] = mapped ? GetDeviceCode(*remap, text, text.GetCodeAt(start + i)) : text.GetCodeAt(start + i);
    }
    XLOpText(s, codes.data(), count, x_piece, y_piece);
  }
}
