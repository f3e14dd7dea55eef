// Text of the PCL 5e back-end: the route of a run (a PCL font, resident or soft, or glyph bitmaps in
// small fonts of 256 codes made on the fly), the character loop with its cursor moves and transparent
// print data, and the QX-GL/2 labels that carry rotated text and characters that the clip cuts.
#include <algorithm>
#include <climits>
#include <memory>
#include <vector>

#include "fonts/font.h"
#include "fonts/fontsrc.h"
#include "fonts/symset.h"
#include "fonts/textesc.h"
#include "fonts/textgfx.h"
#include "fonts/textstr.h"
#include "fonts/ttftfile.h"
#include "pdl/pcl5e.h"
#include "pdl/pcl5font.h"
#include "printer/devfont.h"

namespace {

// WriteLabel, the rotated branch of WriteTextRun and DrawTextAsGlyphs enter GL/2 with this mask,
// so code that returns to PCL text afterwards has to set raster operation, source transparency and
// paint again.
constexpr uint32_t kLabelMask = 13;  // source transparency, raster operation, input window
// Tested after a whole code has been appended, so the two bytes of a wide code stay in the same
// piece.
constexpr size_t kPieceLimit = 126;
// The character that ends an LB label. A printed code of 3 would end the label early, which is why
// some label paths leave out codes up to 3.
constexpr uint8_t kLabelEnd = 3;
constexpr int32_t kClipRectangle = 1;
// Serves both as the character count given to a glyph font handle and as the number of glyphs
// above which the handle is released and refilled.
constexpr int16_t kGlyphFontCapacity = 32767;

// The codes of the text as the printer's font holds them: the handle's compact codes when the text is
// in another set than the font was downloaded for.
std::vector<uint16_t> DeviceCodes(const GTextString& text, int32_t font_set, GFontCodeRemapper* remapper) {
  std::vector<uint16_t> codes(text.GetLength());
  // All three conditions are needed: a font downloaded for any set other than the compact one gets
  // the text's codes unchanged, even when the sets differ.
  const bool mapped = text.GetSymbolSet() != font_set && font_set == symset::kCompactCode && remapper != nullptr;
  for (uint32_t i = 0; i < codes.size(); ++i) {
    codes[i] = mapped ? remapper->Map(text.GetCodeAt(i)) : text.GetCodeAt(i);
  }
  return codes;
}

// The x advance of each character: the run's own, or for a run that carries no advances (the font places its
// characters) the advance of the font's glyph: the TrueType advance width scaled to the em, summed in
// font units so that the rounding does not add up, else the font's average width.
std::vector<int16_t> XAdvances(GTextStringGraphic* graphic, GFont* font, const GTextString& text, uint16_t count) {
  // Entries start at zero, and those past the end of the text stay zero when the font places the
  // characters.
  std::vector<int16_t> advances(count, 0);
  const GTextEscapements* escapements = graphic->GetEscapements();
  // Either array is enough for the run to count as placing its own characters; the font's metrics
  // are then not consulted.
  if (escapements != nullptr && (escapements->GetXAdvances() != nullptr || escapements->GetYAdvances() != nullptr)) {
    for (uint16_t i = 0; i < count; ++i) advances[i] = escapements->GetXAdvance(i);
    return advances;
  }
  auto* outlines = dynamic_cast<MTrueTypeFileFont*>(font);
  const int64_t em = font->GetEmHeight();
  int64_t units_per_em = font->GetUnitsPerEm();
  if (units_per_em == 0 && outlines != nullptr) {
    // The font's metrics without it: the head table says.
    uint8_t field[2] = {0, 0};
    // unitsPerEm is a big-endian 16-bit field at offset 18 of the head table: bytes 08 00 give
    // 2048. After a short read the value stays 0 and the average width is used below.
    if (outlines->ReadTable(GTTFontReader::kHead, 18, true, field, 2) == 2) units_per_em = field[0] << 8 | field[1];
  }
  // Both are running totals, units in font units and placed in page units. With an em of 10, 1000
  // units per em and three advances of 550, the rounded totals are 6, 11 and 17, so the advances
  // come out as 6, 5 and 6; rounding each alone would give 18.
  int64_t units = 0;
  int64_t placed = 0;
  for (uint16_t i = 0; i < count && i < text.GetLength(); ++i) {
    uint16_t advance = 0;
    int16_t bearing = 0;
    if (outlines != nullptr && units_per_em > 0 &&
        outlines->GetHMetrics(outlines->MapCodeToGlyph(text.GetCodeAt(i), text.GetSymbolSet()), advance, bearing)) {
      units += advance;
      const int64_t next = (units * em + units_per_em / 2) / units_per_em;
      advances[i] = static_cast<int16_t>(std::clamp<int64_t>(next - placed, INT16_MIN, INT16_MAX));
      placed = next;
    } else {
      advances[i] = font->GetAverageWidth();
      // The average width is converted back to font units so that both totals stay in step. With
      // an em of 10 and 1000 units per em, a width of 6 adds 600 units, and the next outline
      // advance is measured from the right place.
      units += units_per_em > 0 && em > 0 ? advances[i] * units_per_em / em : 0;
      placed += advances[i];
    }
  }
  return advances;
}

// The position of each character: the origin plus the advances of the characters before it.
std::vector<GShortPoint> Positions(GTextStringGraphic* graphic, const std::vector<int16_t>& x_advances) {
  const auto count = static_cast<uint16_t>(x_advances.size());
  std::vector<GShortPoint> positions(count);
  GShortPoint at = graphic->GetOrigin();
  const GTextEscapements* escapements = graphic->GetEscapements();
  for (uint16_t i = 0; i < count; ++i) {
    // Stored before the advances are added, so the first character sits exactly at the origin and
    // the last character's advance moves nothing.
    positions[i] = at;
    at.x = static_cast<int16_t>(at.x + x_advances[i]);
    if (escapements != nullptr) at.y = static_cast<int16_t>(at.y + escapements->GetYAdvance(i));
  }
  return positions;
}

// An array holding nothing but zeros counts as no y advances, so such a run can still be sent in
// one go by WriteTextRun.
bool HasYAdvances(GTextStringGraphic* graphic) {
  const GTextEscapements* e = graphic->GetEscapements();
  if (e == nullptr || e->GetYAdvances() == nullptr) return false;
  for (uint32_t i = 0; i < e->GetCount(); ++i) {
    if (e->GetYAdvance(i) != 0) return true;
  }
  return false;
}

// A code as the printed bytes: one byte, or two big-endian bytes for a wide code of a 16-bit run.
void PutCode(std::vector<uint8_t>& out, uint16_t code, bool wide) {
  // A wide 0x0141 becomes 01 41, while a wide 0x0041 is the single byte 41. In a run that is not
  // wide only the low byte is kept.
  if (wide && code > 255) out.push_back(static_cast<uint8_t>(code >> 8));
  out.push_back(static_cast<uint8_t>(code));
}

}  // namespace

// ---- clip ---------------------------------------------------------------------------------------------------------

GShortRect GPcl5e::TextClipRectangle() {
  GShortRect r{0, 0, 0, 0};
  if (current_media_ != nullptr) {
    // The printable area in the page's coordinates.
    const PageTransform t = CurrentPageTransform();
    const GShortPoint o = current_media_->GetPrintableOrigin();
    const GShortSize p = current_media_->GetPrintableSize();
    // Inverts the page transform, where device = offset + page * scale: device 350 with offset 50
    // and scale 0.5 is page 600. The clamp comes before the cast because converting an
    // out-of-range double to int16_t is undefined.
    auto page = [](int32_t device, int16_t offset, float scale) {
      const double v = static_cast<double>(static_cast<float>(device - offset) / scale);
      return static_cast<int16_t>(std::clamp(v, static_cast<double>(INT16_MIN), static_cast<double>(INT16_MAX)));
    };
    r = GShortRect{page(o.x, t.offset.x, t.sx), page(o.y, t.offset.y, t.sy), page(o.x + p.width, t.offset.x, t.sx),
                   page(o.y + p.height, t.offset.y, t.sy)};
  } else {
    // Without a medium there is no printable area to convert, so only the coordinate range, and
    // the clip below, bound the text.
    r = GShortRect{0, 0, INT16_MAX, INT16_MAX};
  }
  if (clip_mode_ == kClipRectangle) {
    // The clip's corners may come in either order, so they are sorted before the intersection. A
    // clip that lies off the page leaves an empty or inverted rectangle, in which no character can
    // count as wholly inside.
    const GShortRect c{std::min(clip_rect_.left, clip_rect_.right), std::min(clip_rect_.top, clip_rect_.bottom),
                       std::max(clip_rect_.left, clip_rect_.right), std::max(clip_rect_.top, clip_rect_.bottom)};
    r.left = std::max(r.left, c.left);
    r.top = std::max(r.top, c.top);
    r.right = std::min(r.right, c.right);
    r.bottom = std::min(r.bottom, c.bottom);
  }
  // Negative page coordinates are cut off here, so a character that begins left of or above zero
  // is reported as cut or outside even when the printable area extends there.
  r.left = std::max<int16_t>(r.left, 0);
  r.top = std::max<int16_t>(r.top, 0);
  r.right = std::max<int16_t>(r.right, 0);
  r.bottom = std::max<int16_t>(r.bottom, 0);
  return r;
}

// Returns 0 for a cell wholly inside the clip, 1 for one that the clip cuts and 2 for one outside
// it. The position is on the baseline: y 100 with ascent 80 and height 100 spans 20 to 120. A cell
// that only touches an edge is outside, and a width or height of zero or less counts as 1.
int32_t GPcl5e::GlyphVisibility(GShortPoint position, int16_t width, int16_t height, int16_t ascent) {
  const GShortRect clip = TextClipRectangle();
  const int32_t left = position.x;
  const int32_t right = left + std::max<int16_t>(width, 1);
  const int32_t top = position.y - ascent;
  const int32_t bottom = top + std::max<int16_t>(height, 1);
  if (right <= clip.left || left >= clip.right || bottom <= clip.top || top >= clip.bottom) return 2;
  if (left >= clip.left && right <= clip.right && top >= clip.top && bottom <= clip.bottom) return 0;
  return 1;
}

// ---- route ----------------------------------------------------------------------------------------------------------

int16_t GPcl5e::DrawTextString(GTextStringGraphic* graphic) {
  // Picks the route in order: glyph bitmaps for what the printer cannot take as a font, then the
  // handle's kind. Each font case prepares the codes, downloads what is needed, selects the font
  // and leaves the characters to WriteTextRun.
  GFont* font = graphic != nullptr ? graphic->GetFont() : nullptr;
  const GTextString* text = graphic != nullptr ? graphic->GetTextString() : nullptr;
  if (font == nullptr || font->GetImplementation() == nullptr || text == nullptr || text->GetLength() == 0) {
    return TakePendingError();
  }
  const bool wide_ok = caps_.segmented_font_headers;
  // Text in a face that the printer holds as a resident font prints in that font, whatever the codes
  // the face has: only a download needs them to fit its 256 codes.
  const bool resident = text->GetSymbolSet() != symset::kGlyphIndex && HasResidentFont(font);
  if (!wide_ok && !resident) {
    // Without segmented headers a face goes out as glyph bitmaps when its codes pass 255 outside a
    // double-byte set, or when the request wants it bolder or slanted where the face is not. A
    // request for weight 700 on a face of weight 400 takes that route.
    const bool wide_font = font->GetLastCode() > 255 && !IsDoubleByteSymbolSet(font->GetSymbolSet());
    const bool bolder = font->GetRequestedWeight() > font->GetWeight();
    const bool slanted = font->GetRequestedItalic() && !font->IsItalic();
    if (wide_font || bolder || slanted) return DrawTextAsGlyphs(graphic);
  }
  const int32_t set = text->GetSymbolSet();
  GPclFontHandle* handle = FindFontHandle(font, set);
  if (handle == nullptr) return DrawTextAsGlyphs(graphic);
  auto* remapper = dynamic_cast<GPclFontCodeRemapper*>(GetCodeRemapper());
  // Set before any code is mapped in this run; DrawTextAsGlyphs sets the mode from the same
  // capability.
  if (remapper != nullptr) remapper->SetMode(wide_ok ? 1 : 0);

  RunFont run;
  run.font = font;
  run.handle = handle;
  // Ascent and cell size are in page units and feed GlyphVisibility; cell_width stands in for
  // characters whose advance is zero or negative.
  run.ascent = font->GetAscender();
  run.cell_width = font->GetAverageWidth();
  run.cell_height = static_cast<int16_t>(font->GetEmHeight() + font->GetInternalLeading());
  switch (handle->GetKind()) {
    case GDownloadKind::kResident: {
      const GDeviceFontDescription* d = handle->GetDescription();
      if (d == nullptr) break;
      const std::vector<int32_t>& sets = d->GetSymbolSets();
      const int32_t own = d->GetDefaultSymbolSet();
      // Starts from the font's own set and moves to the text's set only when the description lists
      // it, or when both the text and the description's default are Unicode. Symbol text keeps the
      // description's default set when that is 53, 54 or 55.
      int32_t use = font->GetSymbolSet();
      if (std::find(sets.begin(), sets.end(), set) != sets.end()) {
        use = set == symset::kSymbol && (own == 53 || own == 54 || own == 55) ? own : set;
      } else if (set == symset::kUnicode && own == symset::kUnicode) {
        use = set;
      }
      // Declared outside the if because printed may point into it and has to stay valid until
      // WriteTextRun returns.
      std::unique_ptr<GTextString> converted;
      const GTextString* printed = text;
      if (use != set) {
        converted = GTextString::ConvertFrom(*text, use, GetCodeRemapper());
        // When the text cannot be converted to the chosen set, nothing of this run is written;
        // control still reaches the flush and the pending error.
        if (converted == nullptr) break;
        printed = converted.get();
      }
      run.kind = TextFont::kResident;
      run.resident.description = d;
      run.symbol_set = use;
      SelectResidentFont(font, run.resident, use);
      // Codes come from the converted text, and that same text goes to WriteTextRun, so character
      // size and advances match the codes that are printed.
      std::vector<uint16_t> codes(printed->GetLength());
      for (uint32_t i = 0; i < codes.size(); ++i) codes[i] = printed->GetCodeAt(i);
      WriteTextRun(graphic, *printed, codes, run);
      break;
    }
    case GDownloadKind::kTrueType: {
      const std::vector<uint16_t> codes = DeviceCodes(*text, handle->GetDownloadType(), GetCodeRemapper());
      // The characters go down before the font is selected and the run written. The text and its
      // codes are passed side by side, the text in its own set and the codes as the printer will
      // receive them.
      DownloadTrueTypeCharacters(*handle, font, *text, codes);
      run.kind = TextFont::kTrueType;
      run.symbol_set = handle->GetDownloadType();
      // A font the printer could not be given: the text goes in whatever font is selected.
      if (handle->GetCharCount() != 0) SelectTrueTypeFont(font, *handle, run.symbol_set);
      WriteTextRun(graphic, *text, codes, run);
      // The clock is advanced before it is stored, so a handle used later holds a higher value.
      handle->SetLastUse(static_cast<uint32_t>(++use_clock_));
      break;
    }
    case GDownloadKind::kBitmap: {
      // Bitmaps are made for one scale, so download and selection share this scaled font and agree
      // on the size.
      GScaledFont source(font, scale_x_, scale_y_);
      const std::vector<uint16_t> codes = DeviceCodes(*text, handle->GetDownloadType(), GetCodeRemapper());
      DownloadBitmapCharacters(*handle, source, *text, codes);
      run.kind = TextFont::kBitmap;
      run.symbol_set = handle->GetDownloadType();
      SelectBitmapFont(source, *handle, run.symbol_set);
      WriteTextRun(graphic, *text, codes, run);
      handle->SetLastUse(static_cast<uint32_t>(++use_clock_));
      break;
    }
    default:
      break;
  }
  XLStreamFlush(stream_.get());
  return TakePendingError();
}

// ---- the character loop -------------------------------------------------------------------------------------------------

void GPcl5e::FlushPending(std::vector<uint8_t>& pending) {
  // Bytes held back must reach the stream before any escape sequence or label that follows them,
  // so callers flush before each change of mode or cursor.
  if (pending.empty()) return;
  WriteBytes(pending.data(), static_cast<uint32_t>(pending.size()));
  pending.clear();
}

void GPcl5e::WriteLabel(uint16_t code, bool wide, GShortPoint position, const RunFont& run, bool& first_label) {
  EnterGL2(kLabelMask);
  // A rotated bitmap run has its label direction set back to horizontal once, and text_angle_ is
  // changed with it so that the record matches what the printer was told.
  if (first_label && run.kind == TextFont::kBitmap && text_angle_ != 0.0f) {
    Emit("DI1,0");
    text_angle_ = 0.0f;
  }
  first_label = false;
  UsePaint(brush_paint_kind_, kBrushUse);
  // Label origin 21 places the character as PCL does, so a label lines up with neighbours printed
  // at the cursor.
  Emit("LO21");
  if (run.kind == TextFont::kResident) {
    SelectResidentFontForLabels(run.font, run.resident, run.symbol_set);
    // Makes sure that GL/2 is the active language again after the resident font's selection, since
    // the commands below are GL/2.
    EnterGL2(0);
  } else {
    Emit("FI%fA%A0", {run.handle != nullptr ? run.handle->FontId() : 0});
    // A font id alone does not give a scalable font its size, so the height is sent as well; a
    // bitmap font has only one.
    if (run.kind == TextFont::kTrueType) Emit("SD4,%f25 2/A+25/i25*100/%F2", {HeightHundredths(run.font)});
  }
  Emit("SS");
  // GL/2 takes the position in page coordinates, unlike the PCL cursor, which is moved to a device
  // position.
  Emit("PU%fA%A0,%fB%A0", {position.x, position.y});
  std::vector<uint8_t> bytes;
  if (!wide) {
    Emit("LB");
    bytes.push_back(static_cast<uint8_t>(code));
    bytes.push_back(kLabelEnd);
    WriteBytes(bytes.data(), static_cast<uint32_t>(bytes.size()));
    return;
  }
  if (code < 256) {
    Emit("LM0LB");
    // Codes up to 3 leave the label empty, because byte 3 is itself the terminator.
    if (code > 3) bytes.push_back(static_cast<uint8_t>(code));
    bytes.push_back(kLabelEnd);
    WriteBytes(bytes.data(), static_cast<uint32_t>(bytes.size()));
    return;
  }
  Emit("LM1LB");
  // In two-byte mode the terminator is two bytes as well: 0x4E2D goes out as 4E 2D 00 03. LM0
  // afterwards puts the printer back to one-byte labels.
  bytes = {static_cast<uint8_t>(code >> 8), static_cast<uint8_t>(code), 0, kLabelEnd};
  WriteBytes(bytes.data(), static_cast<uint32_t>(bytes.size()));
  Emit("LM0");
}

void GPcl5e::WriteTextRun(GTextStringGraphic* graphic, const GTextString& text, const std::vector<uint16_t>& codes,
                          const RunFont& run) {
  const uint16_t count = static_cast<uint16_t>(codes.size());
  if (count == 0) return;
  const std::vector<int16_t> advances = XAdvances(graphic, run.font, text, count);
  const std::vector<GShortPoint> positions = Positions(graphic, advances);
  const PageTransform transform = CurrentPageTransform();
  const bool fixed = run.font->IsFixedPitch();
  const bool wide = text.GetCharSize() == 2;
  // A zero or negative advance says nothing about the glyph's extent, so the cell width is used to
  // test visibility.
  auto width_of = [&](uint16_t i) { return advances[i] > 0 ? advances[i] : run.cell_width; };
  auto visibility = [&](uint16_t i) { return GlyphVisibility(positions[i], width_of(i), run.cell_height, run.ascent); };

  // Only a fixed-pitch run in default placement can be left to the printer's own advance; any
  // other needs a cursor move for each character.
  bool per_char = !(graphic->GetDefaultPlacement() != 0 && fixed);
  if (!per_char) {
    const GShortRect clip = TextClipRectangle();
    const int32_t end = positions[count - 1].x + width_of(static_cast<uint16_t>(count - 1));
    // A run goes in one go only when the printer prints its last character where it prints its first.
    const GShortPoint last = DeviceOfPage(transform, positions[count - 1]);
    // With no y advances the run lies on one line, so testing the first character and the run's
    // right end against the clip covers everything between.
    per_char = HasYAdvances(graphic) || visibility(0) != 0 || end > clip.right || run.kind == TextFont::kBitmap ||
               !CursorReaches(last.x, last.y);
  }
  bool controls = false;
  for (uint16_t code : codes) controls = controls || code < 32;
  // Codes below 32 would act as control characters, so they travel as transparent data with a byte
  // count. This flag covers only runs sent in pieces; the one-character path adds its own prefix.
  const bool transparent = controls && text_angle_ == 0.0f && fixed;

  if (caps_.segmented_font_headers) {
    LeaveGL2(0);
    // Tells the printer whether to read one or two bytes per character. Resident fonts stay at one
    // byte even for a wide run.
    Emit(!wide || run.kind == TextFont::kResident ? "#1B&t00P" : "#1B&t38P");
  }
  if (text_angle_ != 0.0f && run.kind != TextFont::kBitmap) {
    bool first = true;
    for (uint16_t i = 0; i < count; ++i) {
      // Characters wholly outside the clip are dropped, and codes up to 3 are skipped because they
      // could end the label. Those the clip cuts are still sent and left to the GL/2 input window.
      if (visibility(i) == 2 || codes[i] <= 3) continue;
      EnterGL2(kLabelMask);
      first = false;
      UsePaint(brush_paint_kind_, kBrushUse);
      Emit("PU%fA%A0,%fB%A0", {positions[i].x, positions[i].y});
      std::vector<uint8_t> bytes;
      if (wide && codes[i] > 255) {
        Emit("LM1LB");
        bytes = {static_cast<uint8_t>(codes[i] >> 8), static_cast<uint8_t>(codes[i]), 0, kLabelEnd};
      } else {
        Emit("LB");
        bytes = {static_cast<uint8_t>(codes[i]), kLabelEnd};
      }
      WriteBytes(bytes.data(), static_cast<uint32_t>(bytes.size()));
      if (wide && codes[i] > 255) Emit("LM0");
    }
    (void)first;
    return;
  }

  const bool vertical_path = text_path_written_ == -1;
  std::vector<uint8_t> pending;
  bool after_label = false;
  bool first_label = true;
  for (uint16_t i = 0; i < count; ++i) {
    // Outside the clip a character is dropped, cut or unreachable it becomes a label, and
    // otherwise it is printed at the PCL cursor.
    const int32_t seen = visibility(i);
    if (seen == 2) continue;
    // The character's origin on the device; one the PCL cursor cannot reach goes out as a label.
    const GShortPoint device = DeviceOfPage(transform, positions[i]);
    if (seen == 1 || !CursorReaches(device.x, device.y) || (run.kind == TextFont::kBitmap && text_angle_ != 0.0f)) {
      // Anything pending belongs before this character and has to leave while PCL is still active.
      FlushPending(pending);
      WriteLabel(codes[i], wide, positions[i], run, first_label);
      after_label = true;
      continue;
    }
    // Labels change raster operation, transparency and paint. The PCL state is restored here,
    // before the next cursor-printed character, so that a series of labels pays for it once.
    if (after_label) {
      LeaveGL2(kRestoreRasterOperation);
      SetSourceTransparency(1);
      UsePaint(brush_paint_kind_, kBrushUse);
      after_label = false;
    }
    FlushPending(pending);
    MoveCursorToDevice(device.x, device.y, false, false);
    if (per_char) {
      // A code below 32 is a single byte from PutCode, so the transparent count of 1 always fits.
      if (codes[i] < 32) Emit("#1B&p1X");
      PutCode(pending, codes[i], wide);
      FlushPending(pending);
    } else {
      // The rest of the run in one go, in pieces of at most 126 bytes.
      std::vector<uint8_t> piece;
      auto send = [&]() {
        if (piece.empty()) return;
        if (transparent) Emit("#1B&p%fA%A0X", {static_cast<int32_t>(piece.size())});
        WriteBytes(piece.data(), static_cast<uint32_t>(piece.size()));
        piece.clear();
      };
      // Starts at i rather than 0, so characters already sent as labels are not printed twice.
      // Setting i to count afterwards ends the outer loop.
      for (uint16_t j = i; j < count; ++j) {
        PutCode(piece, codes[j], wide);
        if (piece.size() >= kPieceLimit) send();
      }
      send();
      i = count;
    }
    // The printer moves its own cursor along the text path when it prints, so only that coordinate
    // is no longer known; the other still holds.
    if (vertical_path) {
      cursor_y_stale_ = 1;
    } else {
      cursor_x_stale_ = 1;
    }
  }
  FlushPending(pending);
}

// ---- glyph text ---------------------------------------------------------------------------------------------------------

void GPcl5e::DownloadGlyphBlockFont(GPclFontHandle& handle, GScaledFont& source, uint16_t code) {
  const uint32_t m = GetMemoryBudget().IsEnabled() ? 1024u : 0u;
  // Room is made before the header is sent, so that space is freed ahead of the new font and not
  // while it is being downloaded.
  MakeRoomForFonts(m + 1682);
  const int32_t id = handle.BlockFontId(code);
  const std::vector<uint8_t> header = BitmapHeaderBytes(source, id, false, 309);
  LeaveGL2(0);
  // The id has to be set first: the header that follows is stored under the printer's current font
  // id.
  Emit("#1B*c%fA%A0D", {id});
  Emit("#1B)s%fA%A0W", {static_cast<int32_t>(header.size())});
  WriteBytes(header.data(), static_cast<uint32_t>(header.size()));
  handle.AddBytesUsed(static_cast<uint32_t>(header.size()));
  handle.AddBytesUsed(m + 1674);
  handle.SetLastUse(static_cast<uint32_t>(++use_clock_));
}

// Two realizations of a face share downloaded glyphs only when every field here matches. Scale is
// part of the key because the bitmaps are made for one size.
GPclGlyphFontKey GPcl5e::GlyphFontKey(GFont* font, int32_t text_set) const {
  GPclGlyphFontKey key;
  key.text_set = text_set;
  key.font_kind = font->GetKind();
  key.scale_x = scale_x_;
  key.scale_y = scale_y_;
  if (auto* file = dynamic_cast<MTrueTypeFileFont*>(font)) {
    // The head table's version, revision, checksum adjustment and magic number.
    if (file->ReadTable(GTTFontReader::kHead, 0, true, key.face.data(), static_cast<uint32_t>(key.face.size())) !=
        key.face.size()) {
      // A short read may leave part of the field filled, so it is cleared and the face bytes do
      // not depend on how far the read got.
      key.face.fill(0);
    }
    if (!file->GetNumGlyphs(key.glyph_count)) key.glyph_count = 0;
  }
  return key;
}

int16_t GPcl5e::DrawTextAsGlyphs(GTextStringGraphic* graphic) {
  GFont* font = graphic != nullptr ? graphic->GetFont() : nullptr;
  const GTextString* text = graphic != nullptr ? graphic->GetTextString() : nullptr;
  if (font == nullptr || font->GetImplementation() == nullptr || text == nullptr || text->GetLength() == 0) {
    return TakePendingError();
  }
  auto* remapper = dynamic_cast<GPclFontCodeRemapper*>(GetCodeRemapper());
  if (remapper != nullptr) remapper->SetMode(caps_.segmented_font_headers ? 1 : 0);
  // The font's own glyph font while it stands for these codes at this scale; else the one an earlier
  // realization of the same face left in the printer; else a new one.
  const GPclGlyphFontKey key = GlyphFontKey(font, text->GetSymbolSet());
  GFontDeviceData* data = font->GetDeviceData();
  auto* handle = dynamic_cast<GPclFontHandle*>(data);
  // Device data of another kind, an invalid handle, a handle that is not a glyph font and one with
  // a different key are all detached, since their glyphs cannot stand for this text.
  if (data != nullptr &&
      (handle == nullptr || !handle->IsValid() || !handle->IsGlyphFont() || !(handle->GlyphKey() == key))) {
    font->DetachDeviceData();
    handle = nullptr;
  }
  auto* list = dynamic_cast<GPclDownloadedFontList*>(GetDownloadedFonts());
  if (handle == nullptr && list != nullptr && list->FindGlyphFont(font, key) != nullptr) {
    // A successful search leaves the handle attached to the font, so it is read back from there.
    handle = dynamic_cast<GPclFontHandle*>(font->GetDeviceData());
  }
  if (handle == nullptr) {
    auto made = std::make_unique<GPclFontHandle>(this);
    made->SetKind(GDownloadKind::kBitmap);
    made->SetGlyphFont(true);
    made->SetGlyphKey(key);
    handle = made.get();
    // The list receives a clone while the font takes the handle itself. The raw pointer stays
    // usable after release because the font's device data now holds that object.
    if (GetDownloadedFonts() != nullptr) GetDownloadedFonts()->Add(font->GetMetrics(), font->GetRequest(), made->Clone());
    font->SetDeviceData(made.release());
  }
  handle->SetCharCount(kGlyphFontCapacity);
  GScaledFont source(font, scale_x_, scale_y_);
  const uint16_t count = text->GetLength();
  std::vector<uint16_t> remapped(count);
  for (uint16_t i = 0; i < count; ++i) {
    remapped[i] = remapper != nullptr ? remapper->Map(text->GetCodeAt(i)) : text->GetCodeAt(i);
  }
  std::vector<uint16_t> fresh;
  for (uint16_t code : remapped) {
    // Collects each unsent code once: ABBA with nothing sent yet gives two entries, so the memory
    // estimate does not count repeats.
    if (!handle->IsSent(code) && std::find(fresh.begin(), fresh.end(), code) == fresh.end()) fresh.push_back(code);
  }
  // Released before the first download of this run. The loop below asks IsSent again for each
  // character, so it does not rely on the list gathered above.
  if (handle->GetGlyphCount() + static_cast<int32_t>(fresh.size()) > kGlyphFontCapacity) handle->Release();

  LeaveGL2(kRestoreRasterOperation);
  SetSourceTransparency(1);
  UsePaint(brush_paint_kind_, kBrushUse);
  const uint32_t h = static_cast<uint32_t>(std::max<int16_t>(source.GetHeight(), 0));
  // Estimates each glyph as a square one-bit cell: three new glyphs at height 40 ask for 3 * 5 *
  // 40 = 600 bytes. The division comes first, so heights below 8 ask for nothing.
  MakeRoomForFonts(static_cast<uint32_t>(fresh.size()) * (h / 8) * h);

  const std::vector<int16_t> advances = XAdvances(graphic, font, *text, count);
  const std::vector<GShortPoint> positions = Positions(graphic, advances);
  const PageTransform transform = CurrentPageTransform();
  const int16_t ascent = font->GetAscender();
  const int16_t cell_height = static_cast<int16_t>(font->GetEmHeight() + font->GetInternalLeading());
  for (uint16_t i = 0; i < count; ++i) {
    const uint16_t e = remapped[i];
    const GShortPoint device = DeviceOfPage(transform, positions[i]);
    int32_t seen =
        GlyphVisibility(positions[i], advances[i] > 0 ? advances[i] : font->GetAverageWidth(), cell_height, ascent);
    // Skipped ahead of the download, so a character outside the clip costs no printer memory.
    if (seen == 2) continue;
    // A character the PCL cursor cannot reach goes out as a label.
    if (!CursorReaches(device.x, device.y)) seen = 1;
    const int32_t block_id = handle->BlockFontId(e);
    if (!handle->IsSent(e)) {
      // A code's block font must exist before a character can be put into it, and it is created
      // only once for its block.
      if (!handle->IsBlockMarked(e)) {
        DownloadGlyphBlockFont(*handle, source, e);
        handle->MarkBlock(e);
      }
      LeaveGL2(0);
      // Sets the id again even when the block already exists, because the printer's current id may
      // belong to another block.
      Emit("#1B*c%fA%A0D", {block_id});
      // The glyph is looked up by the text's original code but stored under the low byte of the
      // mapped one: mapped code 0x0123 is character 0x23 of its block's font.
      handle->AddBytesUsed(WriteBitmapCharacter(source, text->GetCodeAt(i), static_cast<uint16_t>(e & 0xFF)));
      handle->MarkSent(e);
      handle->AddGlyphCount(1);
    }
    const uint8_t byte = static_cast<uint8_t>(e & 0xFF);
    if (seen == 1) {
      EnterGL2(kLabelMask);
      UsePaint(brush_paint_kind_, kBrushUse);
      // DI without parameters returns to the default direction, as the glyph is an upright bitmap;
      // the angle is put back after the label.
      Emit("DI;PU%fA%A0,%fB%A0;", {positions[i].x, positions[i].y});
      const bool rotated = rotation_written_ > 0;
      Emit(rotated ? "LO21;RO;SB1FI%fA%A0;LB" : "LO21;SB1FI%fA%A0;LB", {block_id});
      const uint8_t label[3] = {byte, kLabelEnd, ';'};
      WriteBytes(label, 3);
      if (rotated) {
        const int32_t rotation = rotation_written_;
        // The label's RO cleared the rotation in the printer, so the record is made invalid first
        // and SetRotation does not take the old value as still in force.
        rotation_written_ = -1;
        SetRotation(rotation);
      }
      Emit("SB;");
      if (text_angle_ != 0.0f) {
        const int32_t tenths = static_cast<int32_t>(text_angle_ * 10.0f);
        // DI takes only the ratio of its two numbers, so dividing both by 4 keeps the direction.
        // An angle of 90.0 is 900 tenths.
        Emit("SB0DI%fA%A0,%fB%A0", {CosTenths(tenths) / 4, SinTenths(tenths) / 4});
      }
      LeaveGL2(kRestoreRasterOperation);
      SetSourceTransparency(1);
      UsePaint(brush_paint_kind_, kBrushUse);
      continue;
    }
    MoveCursorToDevice(device.x, device.y, true, true);
    // Records that a glyph block is now selected, so that a later font selection is not compared
    // with the font that was active before.
    font_key_ = FontKey{"No Font", block_id, source.GetHeight(), 0, false};
    SelectFontById(block_id);
    // Tests the byte that is sent, not the mapped code: 0x0205 prints as byte 5 and needs the
    // transparent prefix too.
    if (byte < 32) Emit("#1B&p1X");
    WriteBytes(&byte, 1);
  }
  handle->SetLastUse(static_cast<uint32_t>(++use_clock_));
  XLStreamFlush(stream_.get());
  return TakePendingError();
}
