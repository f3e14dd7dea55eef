// Text of the PostScript back-end: the printer-resident font that stands in for a job font, its
// encoding for the text's symbol set, the font selection and the run shown with its advances. Fonts the
// printer does not hold are downloaded (psdlfont.cpp).
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/unicode.h"
#include "core/valattr.h"
#include "fonts/font.h"
#include "fonts/symset.h"
#include "fonts/textgfx.h"
#include "fonts/textstr.h"
#include "pdl/psencode.h"
#include "pdl/psfont.h"
#include "pdl/postscript.h"
#include "printer/devfont.h"
#include "printer/fontlist.h"

namespace {

constexpr int16_t kResidentRestricted = 2;
// psencode.cpp has the same limits and maps these sets to the font's own encoding, so both pairs
// must be changed together.
constexpr int32_t kFirstOwnEncodingSet = 53;
constexpr int32_t kLastOwnEncodingSet = 55;
// The range is 17 to 23 inclusive. QueryFontFormat refuses a font of such a set, while
// DrawTextString records the refusal and still goes on to draw.
constexpr int32_t kFirstFarEastSet = 17;
constexpr int32_t kLastFarEastSet = 23;
constexpr uint32_t kBlockCharge = 1024;
// Stands in for a zero scale and for a size below 1, since a zero there would leave the font
// matrix without an inverse.
constexpr float kLeastSize = 0.01f;
constexpr float kSimulatedItalic = 0.31623f;

bool IsOwnEncodingSet(int32_t set) { return set >= kFirstOwnEncodingSet && set <= kLastOwnEncodingSet; }
bool IsFarEastSet(int32_t set) { return set >= kFirstFarEastSet && set <= kLastFarEastSet; }

// Whether the description's typeface names the face: the face is the whole typeface, or one of its
// comma-separated names (blanks after a comma do not count).
bool NamesFace(std::string_view typeface, std::string_view face) {
  if (face.empty()) return false;
  size_t start = 0;
  // The end itself counts as a start, so a trailing comma yields one last, empty name. In "Foo,
  // Bar" the names start at 0 and 4, and the next start, 9, is past the length 8 and ends the
  // loop.
  while (start <= typeface.size()) {
    size_t end = typeface.find(',', start);
    if (end == std::string_view::npos) end = typeface.size();
    std::string_view name = typeface.substr(start, end - start);
    while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
    if (name == face) return true;
    start = end + 1;
  }
  return false;
}

bool ResidentMatches(const GDeviceFontDescription& d, const GFontMetrics& m) {
  if (d.GetWeight() != m.weight || (d.GetItalic() != 0) != m.italic) return false;
  const std::vector<int32_t>& sets = d.GetSymbolSets();
  if (std::find(sets.begin(), sets.end(), m.symbolSet) == sets.end()) return false;
  // A font of fixed size is accepted at its own height and at scales of 1, because no other size
  // can be had from it.
  if (d.IsScalable() == 0 && (d.GetHeight() != m.emHeight || m.xScale != 1.0f || m.yScale != 1.0f)) return false;
  return NamesFace(d.GetTypefaceName(), m.typefaceName);
}

// A resident font is one font whatever the block.
std::string SameName(const std::string& base, int32_t) { return base; }

void AppendHex(std::string& text, uint8_t byte) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  text += kDigits[byte >> 4];
  text += kDigits[byte & 0x0F];
}

}  // namespace

// ---- resident fonts -----------------------------------------------------------------------------------------

const GDeviceFontDescription* GPostScript::FindResidentFont(const GFontMetrics& metrics) {
  auto* lists = dynamic_cast<GDeviceFontListComposite*>(GetDeviceFontList());
  if (lists == nullptr) return nullptr;
  for (uint32_t i = 0; i < lists->GetCount(); ++i) {
    const GDeviceFontList* list = lists->ListAt(i);
    if (list == nullptr) continue;
    if (resident_font_restriction_ == kResidentRestricted && list->GetId() != attrid::kPostScriptFonts) continue;
    // The first match wins, so the order of the lists decides between equal fonts.
    for (const GDeviceFontDescription& d : list->Descriptions()) {
      if (ResidentMatches(d, metrics)) return &d;
    }
  }
  return nullptr;
}

GPSFontHandle* GPostScript::MakeResidentHandle(GFont* font, const GDeviceFontDescription* description,
                                               int32_t symbol_set) {
  auto handle = std::make_unique<GPSFontHandle>(this);
  handle->SetKind(psfontkind::kResident);
  handle->SetDescription(description);
  handle->SetSymbolSet(static_cast<int16_t>(symbol_set));
  const uint32_t first = font->GetFirstCode();
  const uint32_t last = font->GetLastCode();
  // The first comparison guards the unsigned subtraction against a last code below the first.
  // Codes 32 to 255 are 224 codes and are charged as 1 block; codes 32 to 1000 give 968 / 256 + 1
  // = 4 blocks and one more for being wide, so 5120 bytes, or 6144 with a memory budget.
  const bool wide = last >= first && last - first + 1 > 255;
  const uint32_t blocks = wide ? (last - first) / 256 + 1 : 1;
  handle->AddBytesUsed((blocks + (wide ? 1u : 0u) + (GetMemoryBudget().IsEnabled() ? 1u : 0u)) * kBlockCharge);
  if (GDownloadedFontList* list = GetDownloadedFonts()) list->Add(font->GetMetrics(), font->GetRequest(), handle->Clone());
  GPSFontHandle* attached = handle.get();
  font->SetDeviceData(handle.release());
  return attached;
}

uint8_t GPostScript::QueryFontFormat(const GFontMetrics* metrics, int32_t mode, int32_t option, int32_t* value,
                                     int32_t, int32_t, const GDeviceFontDescription** description) {
  if (value != nullptr) *value = 0;
  if (description != nullptr) *description = nullptr;
  if (metrics != nullptr && IsFarEastSet(metrics->symbolSet)) {
    refused_font_ = 1;
    return 128;
  }
  uint8_t answer = 0;
  switch (mode) {
    case 0: answer = 32; break;
    case 1:
    case 2: answer = 48; break;
    default: return 4;
  }
  const GDeviceFontDescription* d = metrics != nullptr ? FindResidentFont(*metrics) : nullptr;
  // Without a resident font the answer is the one the mode gave; 8 is returned just for a font the
  // printer holds.
  if (d == nullptr) return answer;
  if (description != nullptr) *description = d;
  if (value != nullptr) {
    // The lists map a symbol set to the printer's code for it, written as a decimal number.
    const uint16_t set = static_cast<uint16_t>(option == 0 ? d->GetDefaultSymbolSet() : metrics->symbolSet);
    auto* lists = dynamic_cast<GDeviceFontListComposite*>(GetDeviceFontList());
    for (uint32_t i = 0; lists != nullptr && i < lists->GetCount() && (option == 0 || option == 1); ++i) {
      const GDeviceFontList* list = lists->ListAt(i);
      const GStringAttribute* found = list != nullptr ? list->FindByShortId(set) : nullptr;
      if (found == nullptr) continue;
      const std::string& text = found->GetString();
      int32_t number = 0;
      const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
      // The whole text must be a number: "12x" leaves the value at 0. The break follows in either
      // case, so the first list that knows the set decides.
      if (error == std::errc() && end == text.data() + text.size()) *value = number;
      break;
    }
  }
  return 8;
}

// ---- the text hook ------------------------------------------------------------------------------------------

int16_t GPostScript::DrawTextString(GTextStringGraphic* graphic) {
  SetOutputMode(kModeDrawing);
  GFont* font = graphic != nullptr ? graphic->GetFont() : nullptr;
  const GTextString* text = graphic != nullptr ? graphic->GetTextString() : nullptr;
  if (font == nullptr || font->GetImplementation() == nullptr || text == nullptr || text->GetLength() == 0) {
    return Done();
  }
  Begin();
  const int32_t run_set = text->GetSymbolSet();
  // Another device's object, or a handle whose list is gone, is dropped.
  auto* handle = dynamic_cast<GPSFontHandle*>(font->GetDeviceData());
  if ((handle != nullptr && !handle->IsValid()) || (handle == nullptr && font->GetDeviceData() != nullptr)) {
    font->DetachDeviceData();
    handle = nullptr;
  }
  if (handle == nullptr && GetDownloadedFonts() != nullptr) {
    // Find attaches its clone to the font, so the handle is read back from there and not from the
    // return value, which belongs to the list.
    GetDownloadedFonts()->Find(font);
    handle = dynamic_cast<GPSFontHandle*>(font->GetDeviceData());
  }
  // Glyph indices number the glyphs of one particular font, so they mean nothing to a printer font
  // chosen by its name, and such a run goes on to the download.
  if (handle == nullptr && run_set != symset::kGlyphIndex) {
    if (const GDeviceFontDescription* d = FindResidentFont(font->GetMetrics())) {
      handle = MakeResidentHandle(font, d, run_set);
    }
  }
  if (handle == nullptr) handle = MakeDownloadHandle(font, run_set);
  if (IsFarEastSet(font->GetSymbolSet())) refused_font_ = 1;
  // The handle's kind picks the way of showing. With no handle, or with a resident one lacking its
  // description, nothing is shown, yet the call still ends through Done.
  if (handle != nullptr && handle->GetKind() == psfontkind::kResident && handle->GetDescription() != nullptr) {
    ShowResident(graphic, font, *handle, *text);
  } else if (handle != nullptr && handle->GetKind() == psfontkind::kType42) {
    ShowType42(graphic, font, *handle, *text);
  } else if (handle != nullptr && handle->GetKind() == psfontkind::kType1) {
    ShowType1(graphic, font, *handle, *text);
  } else if (handle != nullptr && handle->GetKind() == psfontkind::kType3) {
    ShowType3(graphic, font, *handle, *text);
  }
  return Done();
}

// Turns the run into one byte per code and reports the set those bytes belong to. On false
// symbol_set is untouched, but codes may hold leftovers and must not be used.
bool GPostScript::ResidentCodes(const GTextString& text, const GDeviceFontDescription& description,
                                std::vector<uint8_t>& codes, int32_t& symbol_set) const {
  const uint16_t length = text.GetLength();
  codes.assign(length, 0);
  int32_t set = text.GetSymbolSet();
  const int32_t own = description.GetDefaultSymbolSet();
  // A symbol run on a printer font with its own encoding takes that font's set, so that MappingOf
  // gives the own encoding and not the Symbol vector.
  if (set == symset::kSymbol && IsOwnEncodingSet(own)) set = own;

  // Codes of a single-byte set are their low bytes; a 16-bit run of such a set must fit in them.
  if (set == symset::kSymbol || IsOwnEncodingSet(set) || IsSingleByteSymbolSet(set)) {
    const bool symbol = set == symset::kSymbol || IsOwnEncodingSet(set);
    for (uint16_t i = 0; i < length; ++i) {
      const uint16_t code = text.GetCodeAt(i);
      // Symbol codes may carry a high byte that is dropped, so 0xF041 becomes 0x41. In the other
      // sets 0x0141 would turn into a different character, so the run is refused.
      if (code > 0xFF && !symbol) return false;
      codes[i] = static_cast<uint8_t>(code & 0xFF);
    }
    symbol_set = set;
    return true;
  }
  if (set != symset::kUnicode) return false;

  // Unicode: the first supported set, starting with that of the current selection, in which every code
  // above 127 has a character with the high bit set.
  std::vector<int32_t> candidates;
  const std::vector<int32_t>& sets = description.GetSymbolSets();
  // Trying the selected set first keeps the encoding unchanged from run to run where it can serve.
  if (std::find(sets.begin(), sets.end(), selection_.symbol_set) != sets.end()) {
    candidates.push_back(selection_.symbol_set);
  }
  for (int32_t s : sets) {
    if (std::find(candidates.begin(), candidates.end(), s) == candidates.end()) candidates.push_back(s);
  }
  GCodePageService* service = GetCodePageService();
  for (int32_t candidate : candidates) {
    if (!IsSingleByteSymbolSet(candidate)) continue;
    bool all = true;
    for (uint16_t i = 0; i < length && all; ++i) {
      const uint16_t code = text.GetCodeAt(i);
      if (code <= 0x7F) {
        codes[i] = static_cast<uint8_t>(code);
        continue;
      }
      const uint16_t converted = service != nullptr ? service->WideToChar(static_cast<char16_t>(code), candidate) : 0;
      // A result below 0x80 counts as a failure, which also covers a replacement such as "?"
      // (0x3F) and the 0 used when there is no service. The next candidate rewrites the codes from
      // the start.
      all = converted >= 0x80 && converted <= 0xFF;
      codes[i] = static_cast<uint8_t>(converted);
    }
    if (all) {
      symbol_set = candidate;
      return true;
    }
  }
  return false;
}

void GPostScript::WriteEncodingOnce(int32_t mapping) {
  if (application_ps_ != 0) return;
  auto* list = dynamic_cast<GPSDownloadedFontList*>(GetDownloadedFonts());
  // Once a page: a page that uses a vector carries it, whichever page wrote it first.
  if (!page_encodings_.insert(mapping).second) return;
  writer_->WriteText(psencoding::VectorText(mapping));
  writer_->WriteString("\r\n");
  if (list != nullptr) list->MarkEncodingSent(mapping);
}

void GPostScript::ShowResident(GTextStringGraphic* graphic, GFont* font, const GPSFontHandle& handle,
                               const GTextString& text) {
  const GDeviceFontDescription& d = *handle.GetDescription();
  std::vector<uint8_t> bytes;
  int32_t set = 0;
  // The check comes before any output, so a run that cannot be converted leaves no half-written
  // selection.
  if (!ResidentCodes(text, d, bytes, set)) return;
  if (application_ps_ == 0) writer_->AddNeededFont(d.GetSelectionTemplate());
  // Two sets can share a vector: going from set 1 to set 2 passes this test, but both map to 0,
  // and WriteEncodingOnce stops a second copy on the same page.
  if (mapping_symbol_set_ != set) {
    mapping_symbol_set_ = set;
    WriteEncodingOnce(psencoding::MappingOf(set));
  }

  // The printer's font scales as an outline font: the font's scales, its escapement and a simulated
  // italic where the printer's font has none.
  GPSFontSelection selection;
  char digits[8];
  // The mapping runs from 0 to 5, so this makes three digits, 002 for Turkish, and fits the
  // buffer.
  std::snprintf(digits, sizeof digits, "00%d", static_cast<int>(psencoding::MappingOf(set)));
  std::string name(1, '(');
  name.append(GPSWriter::EscapeString(d.GetSelectionTemplate())).append(digits).push_back(')');
  selection.name = std::move(name);
  selection.symbol_set = set;
  selection.size = static_cast<float>(font->GetEmHeight());
  selection.scale_x = font->GetXScale() != 0.0f ? font->GetXScale() : kLeastSize;
  selection.scale_y = font->GetYScale() != 0.0f ? font->GetYScale() : kLeastSize;
  GAngle escapement;
  font->GetEscapementAngle(escapement);
  selection.angle = escapement.GetDegrees();
  // A resident font is matched by the italic flag of the metrics, so this applies when italic was
  // requested but the metrics are upright.
  selection.shear = font->GetRequestedItalic() && d.GetItalic() == 0 ? kSimulatedItalic : 0.0f;
  const std::vector<uint16_t> codes(bytes.begin(), bytes.end());
  ShowRun(graphic, codes, false, selection, &SameName, 0);
}

// ---- font selection and runs --------------------------------------------------------------------------------

void GPostScript::WriteFontSelection(const GPSFontSelection& selection) {
  GPSWriter& w = *writer_;
  const float size = selection.size < 1.0f ? kLeastSize : selection.size;
  // Size 12 at scale 1 without shear gives the values 12, 0, 0, -12, 0, 0. The negative fourth
  // value turns the glyphs over, as a y axis that runs down the page needs. Matrix, angle and name
  // are operands on the stack, so their order is fixed by the procedure that ends the line.
  w.WriteString("[");
  w.WriteFontReal(size * selection.scale_x);
  w.WriteFontReal(0.0f);
  w.WriteFontReal(size * selection.scale_x * selection.shear);
  w.WriteFontReal(-(size * selection.scale_y));
  w.WriteString("0 0 ] ");
  w.WriteFontReal(-selection.angle);
  w.WriteText(selection.name);
  w.WriteString(" DF\r\n");
  selection_ = selection;
}

void GPostScript::ShowRun(GTextStringGraphic* graphic, const std::vector<uint16_t>& codes, bool wide,
                          const GPSFontSelection& selection,
                          std::string (*block_name)(const std::string& base, int32_t block), int32_t bold) {
  GPSWriter& w = *writer_;
  const size_t n = codes.size();
  if (n == 0) return;
  const GTextEscapements* escapements = graphic->GetEscapements();
  // Too few advances for the run are treated as none, so no index goes past the end of the arrays.
  const bool covered = escapements != nullptr && escapements->GetCount() >= n;
  const bool has_x = covered && escapements->GetXAdvances() != nullptr;
  const bool has_y = covered && escapements->GetYAdvances() != nullptr;
  auto x_advance = [&](size_t i) -> int32_t { return has_x ? escapements->GetXAdvance(static_cast<uint32_t>(i)) : 0; };
  auto y_advance = [&](size_t i) -> int32_t { return has_y ? escapements->GetYAdvance(static_cast<uint32_t>(i)) : 0; };

  w.WriteString("BRUSH_TYPE psisfill pop\r\n");
  // The blocks in the order they first occur; an 8-bit run is one piece.
  std::vector<int32_t> blocks;
  for (size_t i = 0; i < n; ++i) {
    const int32_t block = wide ? codes[i] >> 8 : 0;
    if (std::find(blocks.begin(), blocks.end(), block) == blocks.end()) blocks.push_back(block);
  }
  const GShortPoint origin = graphic->GetOrigin();
  if (!has_x && !has_y && blocks.size() > 1) {
    // Without advances the places of later pieces are unknown: the run goes in its order, each stretch
    // of one block shown from where the previous one ended.
    w.WriteInt(origin.x);
    w.WriteInt(origin.y);
    Op(PSOp("Q"));
    // The inner loop moves i on by at least one code, since the block was read from codes[i].
    // Codes 0x0121, 0x0222, 0x0123 give three pieces, with the font selected anew for each.
    for (size_t i = 0; i < n;) {
      const int32_t block = codes[i] >> 8;
      GPSFontSelection piece = selection;
      piece.name = block_name(selection.name, block);
      WriteFontSelection(piece);
      std::string hex = "\r\n<";
      for (; i < n && codes[i] >> 8 == block; ++i) AppendHex(hex, static_cast<uint8_t>(codes[i] & 0xFF));
      hex += "> ";
      w.WriteText(hex);
      w.WriteInt(bold);
      w.WriteString("SH\r\n");
    }
    return;
  }
  // Here each block is shown in one go even when its codes are scattered over the run, so the font
  // is selected once per block.
  for (const int32_t block : blocks) {
    std::vector<size_t> members;
    for (size_t i = 0; i < n; ++i) {
      if ((wide ? codes[i] >> 8 : 0) == block) members.push_back(i);
    }
    // The piece starts where its first code stands.
    int32_t x = origin.x, y = origin.y;
    // With x advances 10, 20 and 30, a piece whose first code is the second of the run starts at
    // the origin plus 10.
    for (size_t i = 0; i < members.front(); ++i) {
      x += x_advance(i);
      y += y_advance(i);
    }
    w.WriteInt(x);
    w.WriteInt(y);
    Op(PSOp("Q"));
    GPSFontSelection piece = selection;
    piece.name = block_name(selection.name, block);
    WriteFontSelection(piece);

    std::string hex = "\r\n<";
    for (size_t i : members) AppendHex(hex, static_cast<uint8_t>(codes[i] & 0xFF));
    hex += "> ";
    w.WriteText(hex);
    if ((has_x || has_y) && members.size() > 1) {
      // Each shown code's advance reaches to the next code of its piece (the last one's to the run's end).
      w.WriteString("[");
      for (size_t k = 0; k < members.size(); ++k) {
        // Advances of skipped codes are added in: for blocks 1, 2, 1 with advances 10, 20, 30, the
        // piece of block 1 gets 30 and 30, so its second code lands beyond the code of block 2.
        const size_t until = k + 1 < members.size() ? members[k + 1] : n;
        int32_t dx = 0, dy = 0;
        for (size_t i = members[k]; i < until; ++i) {
          dx += x_advance(i);
          dy += y_advance(i);
        }
        // With both kinds the array alternates x and y, one pair per code; the procedure chosen
        // below must match this layout.
        if (has_x) w.WriteInt(dx);
        if (has_y) w.WriteInt(dy);
      }
      w.WriteString("] ");
      w.WriteInt(bold);
      w.WriteString(has_x && has_y ? "XYS\r\n" : has_x ? "XS\r\n" : "YS\r\n");
    } else {
      w.WriteInt(bold);
      w.WriteString("SH\r\n");
    }
  }
}
