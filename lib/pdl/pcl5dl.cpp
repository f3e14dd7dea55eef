// Fonts of the PCL 5e back-end: which printer-side font a font of the job becomes (a resident font that
// matches, a TrueType soft font or a bitmap soft font), the soft-font headers and characters, their
// selection in PCL and in QX-GL/2, the text angle, and the font questions of the graphics library.
//
// Resident fonts come from two places: the font lists of the model (configuration 414), whose selection
// templates are command templates of the driver, and the lists of the printer's storage devices (the
// printer settings' 414), read from font-list files that are outside input. A template of the second
// kind is used only when it is nothing but PCL font-selection commands; names go into the stream only
// inside length-framed fields.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/valattr.h"
#include "fonts/bigend.h"
#include "fonts/devfmatch.h"
#include "fonts/font.h"
#include "fonts/fontsrc.h"
#include "fonts/symset.h"
#include "fonts/textstr.h"
#include "fonts/ttftfile.h"
#include "pdl/pcl5e.h"
#include "pdl/pcl5font.h"
#include "printer/devfont.h"
#include "printer/fontlist.h"
#include "runtime/drvctx.h"

namespace {

constexpr uint16_t kNoCode = 0xFFFF;      // the code of glyph 0 and of composite components
// The mark lies just above the 16-bit codes, so codes and glyph indexes share one sent set without
// meeting: code 5 is kept as 5, glyph 5 as 0x10005.
constexpr uint32_t kGlyphMark = 0x10000;  // TrueType glyph indexes in the sent set
// A flat estimate used only to ask for room before the glyph sizes are known: ten missing codes
// ask for 2500 bytes.
constexpr uint32_t kTrueTypeRoomPerCode = 250;
// How many characters a handle takes: this value where the model accepts segmented headers, the
// narrow one otherwise.
constexpr int16_t kWideCapacity = 32767;
constexpr int16_t kNarrowCapacity = 256;
// With the 16 descriptor bytes in front, the first block of a split bitmap character is 16400
// bytes long, which keeps its W count inside the 32767 a PCL value field can hold.
constexpr uint32_t kFirstBlockData = 16384;
constexpr uint32_t kContinuationData = 16400;
constexpr uint32_t kSingleBlockLimit = 32768;
constexpr int32_t kSetDefaultGlyph = 17;
constexpr int32_t kDiskFont = 2;
// Postfix arithmetic on argument A, the height in hundredths of a point, rounded to the nearest
// quarter point: 1213 plus half of 25, divided by 25 and cut to a whole, is 49, and 49 * 25 / 100
// gives 12.25.
constexpr const char* kHeightExpression = "%f25 2/A+25/i25*100/%F2";
// The same rounding, but as a pitch: 12000 divided by the rounded hundredths, so 12 points (1200)
// give 10 characters per inch and 10 points give 12.
constexpr const char* kPitchExpression = "%f12000 25 2/A+25/i25*/%F2";

// These types are the only ones accepted for Unicode metrics in MatchResidentFont, and the font
// questions answer 72 for them where other resident types get 8.
bool IsFreeFontType(int32_t type) { return type >= 4 && type <= 7; }

// Weights outside the listed hundreds, 400 and 500 among them, count as medium, 0. Callers store
// the result as one two's-complement byte, so -5 goes out as 251.
int8_t StrokeWeight(int32_t weight) {
  switch (weight) {
    case 100: return -5;
    case 200: return -4;
    case 300: return -3;
    case 600: return 1;
    case 700: return 3;
    case 800: return 4;
    case 900: return 5;
    default: return 0;
  }
}

// The font's name in a header: at most 16 bytes, NUL-padded.
void PutName(bigend::Writer& w, const std::string& name) {
  for (size_t i = 0; i < 16; ++i) w.U8(i < name.size() ? static_cast<uint8_t>(name[i]) : 0);
}

// n + w of the memory reservation: the 256-code blocks of the range and one more for a wide range.
uint32_t RangeUnits(uint16_t first, uint16_t last, uint32_t limit) {
  // A reversed range counts as a span of 0. With a limit of 1024, codes 0 to 65535 are cut to a
  // span of 1023, which gives 3 + 1 blocks and one more, 5 units; codes 32 to 126 give 1.
  uint32_t span = last >= first ? static_cast<uint32_t>(last) - first : 0;
  if (limit != 0) span = std::min(span, limit - 1);
  if (span > 255) return span / 256 + 1 + 1;
  return 1;
}

// The search goes on behind the inserted text, so a replacement that contains the searched text is
// not expanded again. The searched text must not be empty, or the loop would find a match at every
// step and not end.
void ReplaceAll(std::string& text, const std::string& what, const std::string& with) {
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size())) {
    text.replace(at, what.size(), with);
  }
}

}  // namespace

// Parses the text from end to end against a small grammar and fails on the first byte that does
// not fit. Accepted are sequences of ESC ( value capital, and ESC (s with value and letter pairs
// where small letters continue and a capital ends. ESC (s1p#HEIGHTv0s3b4148T passes; the same text
// without the final T fails, because a further value is expected after it.
bool GPcl5e::IsFontSelectionOnly(const std::string& text) {
  size_t i = 0;
  const size_t n = text.size();
  // Takes one of the three placeholders or an optionally signed number, and moves the position
  // behind it. A lone sign or a lone point has no digit and is refused.
  auto value = [&]() {
    for (const char* p : {"#HEIGHT", "#PITCH", "#WIDTH"}) {
      const std::string placeholder(p);
      if (text.compare(i, placeholder.size(), placeholder) == 0) {
        i += placeholder.size();
        return true;
      }
    }
    const size_t start = i;
    if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
    bool digits = false;
    while (i < n && ((text[i] >= '0' && text[i] <= '9') || text[i] == '.')) {
      digits = digits || text[i] != '.';
      ++i;
    }
    return digits && i > start;
  };
  // Case carries the structure in PCL: a small letter says that another parameter follows in the
  // same sequence, a capital closes it. The position moves only when the letter has the wanted
  // case.
  auto letter = [&](bool upper) {
    if (i >= n) return false;
    const char c = text[i];
    if (upper ? (c < 'A' || c > 'Z') : (c < 'a' || c > 'z')) return false;
    ++i;
    return true;
  };
  // Without this the loop would be skipped and an empty template would count as a valid selection.
  if (n == 0) return false;
  while (i < n) {
    if (text[i] != '\x1b' || i + 1 >= n || text[i + 1] != '(') return false;
    i += 2;
    if (i < n && text[i] == 's') {
      ++i;
      for (;;) {
        if (!value()) return false;
        if (letter(false)) continue;
        if (letter(true)) break;
        return false;
      }
    } else {
      if (!value() || !letter(true)) return false;
    }
  }
  return true;
}

namespace {

// A PCL font selection turned into a QX-GL/2 font definition: the symbol set, then the spacing, pitch,
// height, style, stroke weight and typeface parameters in the order they come.
std::string PclToGl2FontDefinition(const std::string& pcl) {
  // Traced example: ESC (8U followed by ESC (s1p12v0s3b4148T becomes
  // SD1,277,2,1,4,12,5,0,6,3,7,4148; where each pair is a parameter kind and its value.
  std::string out;
  size_t i = 0;
  auto read_value = [&]() {
    std::string v;
    while (i < pcl.size() && ((pcl[i] >= '0' && pcl[i] <= '9') || pcl[i] == '.' || pcl[i] == '-' || pcl[i] == '+')) {
      v.push_back(pcl[i++]);
    }
    return v;
  };
  // Bytes that do not start an ESC ( sequence are stepped over one at a time, so other commands in
  // the text drop out of the definition.
  while (i < pcl.size()) {
    if (pcl[i] != '\x1b' || i + 1 >= pcl.size() || pcl[i + 1] != '(') {
      ++i;
      continue;
    }
    i += 2;
    if (i < pcl.size() && pcl[i] == 's') {
      ++i;
      while (i < pcl.size()) {
        const std::string v = read_value();
        if (i >= pcl.size()) break;
        const char c = pcl[i++];
        int kind = 0;
        // Setting bit 0x20 folds capitals to small letters, so the closing T is treated like a t;
        // the unfolded letter is still needed below to see that the sequence has ended.
        switch (c | 0x20) {
          case 'p': kind = 2; break;
          case 'h': kind = 3; break;
          case 'v': kind = 4; break;
          case 's': kind = 5; break;
          case 'b': kind = 6; break;
          case 't': kind = 7; break;
          default: break;
        }
        if (kind != 0 && !v.empty()) out += "," + std::to_string(kind) + "," + v;
        if (c >= 'A' && c <= 'Z') break;
      }
    } else {
      const std::string v = read_value();
      if (i < pcl.size() && !v.empty()) {
        const char c = pcl[i++];
        // A PCL symbol set is a number and a letter; its numeric value is the number times 32 plus
        // the letter's place from 64. 8U is 8 * 32 + 21 = 277.
        const int32_t value = std::atoi(v.c_str()) * 32 + (c - 64);
        // The symbol set goes in front of whatever has been gathered, so it leads the definition
        // even when its sequence comes after the other attributes.
        out = "SD1," + std::to_string(value) + out;
      }
    }
  }
  // Without a symbol set the list begins with the comma of its first pair, which is cut off here:
  // ,2,1 becomes SD2,1. Nothing gathered at all gives a bare SD.
  if (out.empty() || out[0] == ',') out = "SD" + (out.empty() ? std::string() : out.substr(1));
  return out + ";";
}

}  // namespace

uint16_t GPcl5e::SymbolSetValue(int32_t type) { return PclSymbolSetValue(type); }

float GPcl5e::TextAngleOf(GFont* font) {
  GAngle angle;
  if (font != nullptr) font->GetEscapementAngle(angle);
  return angle.GetDegrees();
}

// The font's own resolution is used when it has one, else the vertical resolution of the device.
// The result feeds the A argument of the height and pitch expressions and the font keys.
int32_t GPcl5e::HeightHundredths(GFont* font) const {
  const int16_t resolution = font->GetResolution() > 0 ? font->GetResolution() : static_cast<int16_t>(y_resolution_);
  // Em height over resolution is inches, and an inch is 7200 hundredths of a point: 75 units at
  // 300 per inch and scale 1 give 0.25 * 7200 = 1800, or 18 points.
  const double v = static_cast<double>(font->GetEmHeight()) / resolution * static_cast<double>(scale_y_) * 7200.0;
  // The comparison of v with itself is false only for a NaN. NaN, zero and negative heights all
  // end as 0, and the next line clamps large ones, because converting a double outside the int32_t
  // range is undefined.
  if (!(v == v) || v <= 0) return 0;
  return v >= 2147483647.0 ? INT32_MAX : static_cast<int32_t>(v);
}

// ---- resident fonts ------------------------------------------------------------------------------------------

GPcl5e::ResidentMatch GPcl5e::MatchResidentFont(const GFontMetrics& metrics) {
  // The model's lists are searched before the printer's, and the first description that passes
  // wins, so list order is priority. The match points into the list it was found in and is good
  // only as long as that list exists.
  ResidentMatch match;
  // Takes whatever object the lookup gave: null or an object of another type is treated as having
  // no lists.
  auto search = [&](GObject* found, bool from_model) {
    auto* lists = dynamic_cast<GDeviceFontListComposite*>(found);
    if (lists == nullptr) return false;
    for (uint32_t i = 0; i < lists->GetCount(); ++i) {
      const GDeviceFontList* list = lists->ListAt(i);
      if (list == nullptr) continue;
      for (const GDeviceFontDescription& d : list->Descriptions()) {
        // Unicode metrics can only be met by the font types 4 to 7; the other types are passed
        // over even if the remaining metrics agree.
        if (metrics.symbolSet == symset::kUnicode && !IsFreeFontType(d.GetFontType())) continue;
        if (!DeviceFontMatches(d, metrics)) continue;
        // A rejected template skips only this description and the search goes on. Disk fonts are
        // exempt because they are selected by name and their template is not written to the
        // stream.
        if (!from_model && d.GetFontType() != kDiskFont && !IsFontSelectionOnly(d.GetSelectionTemplate())) continue;
        match.description = &d;
        match.from_model = from_model;
        return true;
      }
    }
    return false;
  };
  GObject* config = GetConfiguration();
  if (search(config != nullptr ? config->FindById(attrid::kDeviceFontLists) : nullptr, true)) return match;
  GDriverContext* context = GetDriverContext();
  GObject* settings = context != nullptr ? context->GetPrinterSettings() : nullptr;
  search(settings != nullptr ? settings->FindById(attrid::kDeviceFontLists) : nullptr, false);
  return match;
}

// Makes a handle without sending anything: the printer already has the font. On a match the new
// handle becomes the font's device data, so later calls of FindFontHandle find it there and do not
// search again.
GPclFontHandle* GPcl5e::FindResidentFont(GFont* font) {
  if (font == nullptr) return nullptr;
  const ResidentMatch match = MatchResidentFont(font->GetMetrics());
  if (match.description == nullptr) return nullptr;
  auto made = std::make_unique<GPclFontHandle>(this);
  made->SetKind(GDownloadKind::kResident);
  made->SetDescription(match.description);
  made->SetDownloadType(font->GetSymbolSet());
  const bool wide = font->GetLastCode() >= font->GetFirstCode() && font->GetLastCode() - font->GetFirstCode() > 255;
  // The charge is counted in units of 1024 bytes: codes 0 to 1023 have a span of 1023, so n is 4,
  // one more is added for a wide range and one when the memory budget is on, 6144 bytes in all. A
  // range of up to 256 codes has n = 1.
  const uint32_t n = wide ? (static_cast<uint32_t>(font->GetLastCode() - font->GetFirstCode()) / 256 + 1) : 1;
  made->AddBytesUsed(((GetMemoryBudget().IsEnabled() ? 1u : 0u) + n + (wide ? 1u : 0u)) * 1024u);
  made->SetLastUse(static_cast<uint32_t>(++use_clock_));
  // Taken before release, since the smart pointer is empty afterwards. The downloaded-font list
  // gets a clone and the font gets the original, so the two do not hold the same object.
  GPclFontHandle* handle = made.get();
  if (GetDownloadedFonts() != nullptr) GetDownloadedFonts()->Add(font->GetMetrics(), font->GetRequest(), made->Clone());
  font->SetDeviceData(made.release());
  return handle;
}

// Answers without changing the font: a usable handle settles the question by its kind, otherwise
// the lists are searched and no handle is made.
bool GPcl5e::HasResidentFont(GFont* font) {
  if (font == nullptr) return false;
  if (const auto* handle = dynamic_cast<const GPclFontHandle*>(font->GetDeviceData());
      handle != nullptr && handle->IsValid() && !handle->IsGlyphFont()) {
    return handle->GetKind() == GDownloadKind::kResident;
  }
  return MatchResidentFont(font->GetMetrics()).description != nullptr;
}

// ---- which handle -----------------------------------------------------------------------------------------------

GPclFontHandle* GPcl5e::FindFontHandle(GFont* font, int32_t text_format) {
  // The sources are tried from cheapest to dearest: the handle already on the font, the list of
  // downloaded fonts, a resident font, and last a new soft font whose header is sent at once. Null
  // means that there is no font, no implementation, or no kind of soft font to make.
  if (font == nullptr || font->GetImplementation() == nullptr) return nullptr;
  GFontDeviceData* data = font->GetDeviceData();
  auto* handle = dynamic_cast<GPclFontHandle*>(data);
  // Device data of another type, an invalid handle and a handle for a glyph font cannot serve text
  // here, so they are detached and the search starts afresh.
  if (data != nullptr && (handle == nullptr || !handle->IsValid() || handle->IsGlyphFont())) {
    font->DetachDeviceData();
    handle = nullptr;
  }
  if (handle != nullptr) return handle;
  // After a hit the handle is read from the font's device data, not from the value Find returned.
  if (GetDownloadedFonts() != nullptr && GetDownloadedFonts()->Find(font) != nullptr) {
    return dynamic_cast<GPclFontHandle*>(font->GetDeviceData());
  }
  // Glyph indexes have meaning only within one font file, while a resident font is addressed by
  // character codes, so glyph-index text skips the resident search.
  if (text_format != symset::kGlyphIndex) {
    if (GPclFontHandle* resident = FindResidentFont(font)) return resident;
  }
  const int16_t kind = font->GetKind();
  // Bit 2 of the kind means TrueType and bit 1 bitmap. With neither set there is nothing to
  // download; with both set TrueType is taken.
  if ((kind & 3) == 0) return nullptr;
  const bool truetype = (kind & 2) != 0;
  // Glyph indexes and the formats from kUnicode to 23 are downloaded under compact codes; other
  // formats keep their own type.
  const int32_t type =
      text_format == symset::kGlyphIndex || (text_format >= symset::kUnicode && text_format <= 23) ? symset::kCompactCode
                                                                                                   : text_format;
  auto made = std::make_unique<GPclFontHandle>(this);
  made->SetName(std::to_string(font_name_counter_++) + (truetype ? "TT" : "BM"));
  made->SetKind(truetype ? GDownloadKind::kTrueType : GDownloadKind::kBitmap);
  made->SetDownloadType(type);
  handle = made.get();
  if (GetDownloadedFonts() != nullptr) GetDownloadedFonts()->Add(font->GetMetrics(), font->GetRequest(), made->Clone());
  // The font owns the handle before the header goes out, so the character count, bytes and last
  // use that the download records land on the handle the font keeps.
  font->SetDeviceData(made.release());
  if (truetype) {
    // A font whose header cannot be built still gets its handle, but with room for 0 characters,
    // which makes DownloadTrueTypeCharacters return at once.
    if (!DownloadTrueTypeHeader(*handle, font)) handle->SetCharCount(0);
  } else {
    GScaledFont source(font, scale_x_, scale_y_);
    DownloadBitmapHeader(*handle, source);
  }
  return handle;
}

// ---- bitmap soft fonts ---------------------------------------------------------------------------------------------

std::vector<uint8_t> GPcl5e::BitmapHeaderBytes(GScaledFont& source, int32_t id, bool segmented, uint16_t symbol_set) {
  // Both layouts share the first 64 bytes, the name being the last 16 of them. The unsegmented
  // form then adds two resolutions and ends at 68 bytes; the segmented one fills up to 72 and
  // carries the resolutions in a BR segment, 90 bytes in all. Field order and widths must stay as
  // they are, because the printer reads by offset.
  GFontMetrics m;
  source.GetMetrics(m);
  const int16_t resolution = source.GetResolution() > 0 ? source.GetResolution() : static_cast<int16_t>(y_resolution_);
  const int16_t x_resolution =
      source.GetHorizontalResolution() > 0 ? source.GetHorizontalResolution() : static_cast<int16_t>(x_resolution_);
  // Adding 72 before the whole division lifts heights that fall just short of a point: 49 units at
  // 300 per inch give (3528 + 72) / 300 = 12, where 3528 / 300 would be cut to 11.
  const int32_t points = (static_cast<int32_t>(source.GetHeight()) * 72 + 72) / resolution;
  bigend::Writer w;
  // This is the size of the descriptor alone, so the segmented value stays 72 although segments
  // follow it.
  w.U16(segmented ? 72 : 68);
  w.U8(segmented ? 16 : 20);
  w.U8(segmented ? 3 : 2);
  w.U8(0);
  w.U8(0);
  w.U16(static_cast<uint16_t>(m.ascender));
  w.U16(static_cast<uint16_t>(m.maximumWidth));
  w.U16(static_cast<uint16_t>(m.emHeight + m.internalLeading));
  w.U8(0);
  w.U8(1);
  w.U16(symbol_set);
  w.U16(108);
  // Brings the points to 1200 per inch: 12 points become 200.
  w.U16(static_cast<uint16_t>(points * 1200 / 72));
  w.U16(0);
  w.U8(0);
  w.U8(0);
  w.U8(static_cast<uint8_t>(StrokeWeight(m.weight)));
  w.U8(static_cast<uint8_t>(id));
  w.U8(240);
  w.U8(0);
  w.U8(2);
  w.U8(0);
  w.U8(static_cast<uint8_t>(-7));
  w.U8(0);
  w.U32(0);
  w.U16(0);
  w.U16(segmented ? 65535 : 255);
  w.U16(0);
  w.U16(0);
  w.U32(0);
  PutName(w, source.GetTypefaceName());
  if (segmented) {
    for (int i = 0; i < 6; ++i) w.U8(0);
    w.U8(254);
    w.U8(0);
    w.Tag("BR");
    w.U32(4);
    w.U16(static_cast<uint16_t>(x_resolution));
    w.U16(static_cast<uint16_t>(resolution));
    // Segment id 0xFFFF with size 0 closes the segment list; the reserved byte and the checksum
    // follow it.
    w.U16(0xFFFF);
    w.U32(0);
    w.U8(0);
    uint32_t sum = 0;
    // The checksum covers everything from byte 64 on and makes those bytes add up to 0 modulo 256:
    // a sum of 500 has the low byte 244, so 12 is written. Anything added to the header must come
    // before this loop.
    for (size_t i = 64; i < w.Get().size(); ++i) sum += w.Get()[i];
    w.U8(static_cast<uint8_t>(-static_cast<int32_t>(sum & 0xFF)));
  } else {
    w.U16(static_cast<uint16_t>(x_resolution));
    w.U16(static_cast<uint16_t>(resolution));
  }
  return w.Get();
}

bool GPcl5e::DownloadBitmapHeader(GPclFontHandle& handle, GScaledFont& source) {
  // One unit for the budget when it is on, the blocks of the code range cut to 1024 codes, and 650
  // bytes more. For codes 0 to 65535 with the budget on that is (1 + 5) * 1024 + 650 = 6794.
  const uint32_t reserve =
      ((GetMemoryBudget().IsEnabled() ? 1u : 0u) + RangeUnits(source.GetFirstCode(), source.GetLastCode(), 1024)) * 1024u +
      650u;
  // Room is made before the font id is set, so that no command for making room can fall between
  // the id and the header that belongs to it.
  MakeRoomForFonts(reserve + 8);
  const bool segmented = caps_.segmented_font_headers;
  const int32_t id = handle.FontId();
  const std::vector<uint8_t> header = BitmapHeaderBytes(source, id, segmented, 21);
  // Font headers are PCL commands, so QX-GL/2 mode has to be left first.
  LeaveGL2(0);
  Emit("#1B*c%fA%A0D", {id});
  // The W count must equal the bytes that follow, since the printer takes exactly that many as
  // header and reads the rest as commands.
  Emit("#1B)s%fA%A0W", {static_cast<int32_t>(header.size())});
  WriteBytes(header.data(), static_cast<uint32_t>(header.size()));
  handle.SetCharCount(segmented ? kWideCapacity : kNarrowCapacity);
  handle.AddBytesUsed(static_cast<uint32_t>(header.size()));
  // The header and the reserve are both charged. A charge above 0 is also what tells
  // DownloadBitmapCharacters that the header has been sent.
  handle.AddBytesUsed(reserve);
  // The clock rises with each use, so a larger value means a font used more recently.
  handle.SetLastUse(static_cast<uint32_t>(++use_clock_));
  return true;
}

namespace {

// The codes of the run the handle does not hold yet, each once; a handle that cannot take them forgets
// the codes it holds first.
std::vector<std::pair<uint16_t, uint16_t>> MissingCodes(GPclFontHandle& handle, const GTextString& text,
                                                        const std::vector<uint16_t>& device_codes) {
  // Each pair holds the code in the text, which fetches the glyph, and the code under which the
  // printer will know it. The device codes run parallel to the text, one for each position.
  auto collect = [&]() {
    std::vector<std::pair<uint16_t, uint16_t>> missing;
    std::unordered_set<uint16_t> seen;
    for (size_t i = 0; i < device_codes.size(); ++i) {
      const uint16_t code = device_codes[i];
      if (handle.IsSent(code) || !seen.insert(code).second) continue;
      missing.emplace_back(text.GetCodeAt(static_cast<uint32_t>(i)), code);
    }
    return missing;
  };
  std::vector<std::pair<uint16_t, uint16_t>> missing = collect();
  const int32_t capacity = std::max<int16_t>(handle.GetCharCount(), 0);
  // With room for 256 characters, 250 held and 10 missing, the run does not fit: all held codes
  // are forgotten and the run starts from an empty count.
  if (!missing.empty() && handle.GetGlyphCount() + static_cast<int32_t>(missing.size()) > capacity) {
    std::vector<uint32_t> held;
    // The codes are gathered first and unmarked afterwards, so the sent set does not change while
    // it is being walked.
    handle.ForEachSent(
        [](uint32_t code, void* context) {
          // Marks of TrueType glyphs stay, so component glyphs already sent are not sent again for
          // the new characters.
          if (code < kGlyphMark) static_cast<std::vector<uint32_t>*>(context)->push_back(code);
          return 1;
        },
        &held);
    for (uint32_t code : held) handle.UnmarkSent(code);
    handle.AddGlyphCount(static_cast<int16_t>(-handle.GetGlyphCount()));
    // Collected a second time because codes of this run that were held a moment ago are now
    // missing as well.
    missing = collect();
  }
  return missing;
}

}  // namespace

uint32_t GPcl5e::WriteBitmapCharacter(GScaledFont& source, uint16_t code, uint16_t device_code) {
  GGlyphBitmapMetrics metrics;
  std::unique_ptr<GByteBlock> block;
  // A size of 0 or no block leaves the data empty and the dimensions 0; the character is still
  // sent as a bare descriptor, so its code is defined in the printer.
  const uint32_t size = source.GetGlyph(code, true, metrics, block);
  std::vector<uint8_t> data;
  uint32_t pixels = 0;
  uint32_t count = 0;
  if (size != 0 && block != nullptr) PackGlyphRows(metrics, *block, size, data, pixels, count);
  const auto width = static_cast<uint16_t>(pixels);
  const auto rows = static_cast<uint16_t>(count);
  bigend::Writer d;
  // The descriptor is 16 bytes: format 4, continuation 0, descriptor size 14, class 1, then
  // offsets, size in dots and advance. Its length is what the block constants at the top count on.
  d.U8(4);
  d.U8(0);
  d.U8(14);
  d.U8(1);
  d.U8(0);
  d.U8(0);
  d.U16(static_cast<uint16_t>(metrics.xOrigin));
  d.U16(static_cast<uint16_t>(metrics.yOrigin));
  d.U16(width);
  d.U16(rows);
  // PCL takes the advance in quarter dots, hence the factor: a glyph 30 dots wide advances by 120.
  d.U16(static_cast<uint16_t>(width * 4));
  Emit("#1B*c%fA%A0E", {device_code});
  const uint32_t total = d.Size() + static_cast<uint32_t>(data.size());
  // One W command can carry at most 32767 bytes, so anything longer is split. In the split case
  // the data is at least 32752 bytes, more than the 16384 the first block reads from it.
  if (total < kSingleBlockLimit) {
    Emit("#1B(s%fA%A0W", {static_cast<int32_t>(total)});
    WriteBytes(d.Get().data(), d.Size());
    if (!data.empty()) WriteBytes(data.data(), static_cast<uint32_t>(data.size()));
  } else {
    Emit("#1B(s%fA%A0W", {static_cast<int32_t>(d.Size() + kFirstBlockData)});
    WriteBytes(d.Get().data(), d.Size());
    WriteBytes(data.data(), kFirstBlockData);
    static constexpr uint8_t kContinuation[2] = {4, 1};
    // 40000 bytes of data go out as 16384, 16400 and 7216. Each later block starts with format 4
    // and a continuation flag of 1, which the W count includes as 2 extra bytes.
    for (size_t at = kFirstBlockData; at < data.size();) {
      const uint32_t piece = static_cast<uint32_t>(std::min<size_t>(kContinuationData, data.size() - at));
      Emit("#1B(s%fA%A0W", {static_cast<int32_t>(piece + 2)});
      WriteBytes(kContinuation, 2);
      WriteBytes(data.data() + at, piece);
      at += piece;
    }
  }
  // Counts the descriptor and the rows, without the escape sequences and the continuation
  // prefixes.
  return total;
}

void GPcl5e::DownloadBitmapCharacters(GPclFontHandle& handle, GScaledFont& source, const GTextString& text,
                                      const std::vector<uint16_t>& device_codes) {
  const std::vector<std::pair<uint16_t, uint16_t>> missing = MissingCodes(handle, text, device_codes);
  if (missing.empty()) return;
  const uint32_t h = static_cast<uint32_t>(std::max<int16_t>(source.GetHeight(), 0));
  // An estimate at one bit per dot for a square cell: a height of 50 asks for 6 * 50 = 300 bytes
  // per character. A negative height has been raised to 0 above.
  MakeRoomForFonts(static_cast<uint32_t>(missing.size()) * (h / 8) * h);
  // DownloadBitmapHeader charges the handle, so a handle with 0 bytes has no header behind it, and
  // characters without a header would have no font to go into.
  if (handle.GetBytesUsed() == 0) DownloadBitmapHeader(handle, source);
  const int32_t id = handle.FontId();
  bool selected = false;
  uint32_t bytes = 0;
  for (const auto& [code, device_code] : missing) {
    // A run with more distinct codes than the font can hold is still too long after MissingCodes
    // has emptied it: of 300 codes in a font for 256, the last 44 are not sent by this call.
    if (handle.GetGlyphCount() >= handle.GetCharCount()) break;
    SelectDownloadId(id, selected);
    handle.MarkSent(device_code);
    handle.AddGlyphCount(1);
    bytes += WriteBitmapCharacter(source, code, device_code);
  }
  if (bytes != 0) handle.AddBytesUsed(bytes);
}

// ---- TrueType soft fonts -------------------------------------------------------------------------------------------

bool GPcl5e::DownloadTrueTypeHeader(GPclFontHandle& handle, GFont* font) {
  // The whole header is built in memory and written only at the end, so each return of false
  // leaves the stream and the handle's charge untouched. The causes are a font that is not a
  // TrueType file, a required table that is absent or unreadable, and data too large for the
  // unsegmented size field.
  auto* file = dynamic_cast<MTrueTypeFileFont*>(font);
  if (file == nullptr) return false;
  for (int table : {GTTFontReader::kHead, GTTFontReader::kHhea, GTTFontReader::kHmtx, GTTFontReader::kMaxp}) {
    if (file->GetTableLength(table) == 0) return false;
  }
  const bool segmented = caps_.segmented_font_headers;
  // Copies the table, so the block is freed on return. A block shorter than the reported length
  // counts as a failure, so later reads by offset work on complete data.
  auto table = [file](int number, std::vector<uint8_t>& out) {
    std::unique_ptr<GByteBlock> block;
    const uint32_t length = file->GetTableBuffer(number, true, block);
    if (length == 0 || block == nullptr || block->GetSize() < length) return false;
    out.assign(block->GetData(), block->GetData() + length);
    return true;
  };
  std::vector<uint8_t> head;
  // The head table is 54 bytes long; a shorter one is refused before the units per em and the
  // bounding box are read from it.
  if (!table(GTTFontReader::kHead, head) || head.size() < 54) return false;
  uint16_t units = 0, x_min = 0, y_min = 0, x_max = 0, y_max = 0;
  bigend::U16(head, 18, units);
  bigend::U16(head, 36, x_min);
  bigend::U16(head, 38, y_min);
  bigend::U16(head, 40, x_max);
  bigend::U16(head, 42, y_max);

  uint16_t pitch = 0, x_height = 0, cap_height = 0;
  std::vector<uint8_t> pclt;
  // The PCLT table supplies pitch, x-height and cap height. Without it the advance of the space
  // character stands in for the pitch and both heights stay 0.
  if (file->GetTableLength(GTTFontReader::kPCLT) != 0 && table(GTTFontReader::kPCLT, pclt)) {
    bigend::U16(pclt, 8, pitch);
    bigend::U16(pclt, 10, x_height);
    bigend::U16(pclt, 16, cap_height);
  } else {
    int16_t bearing = 0;
    const uint16_t space = file->MapCodeToGlyph(32, font->GetSymbolSet());
    file->GetHMetrics(space, pitch, bearing);
  }
  const int32_t id = handle.FontId();

  bigend::Writer w;
  w.U16(72);
  w.U8(segmented ? 16 : 15);
  w.U8(segmented ? 3 : 2);
  w.U8(3);
  w.U8(0);
  w.U16(0);
  // The box corners are signed, though read as unsigned: with x_min 0xFF38 (-200) and x_max 1800
  // the signed difference is 2000.
  w.U16(static_cast<uint16_t>(static_cast<int16_t>(x_max) - static_cast<int16_t>(x_min)));
  w.U16(static_cast<uint16_t>(static_cast<int16_t>(y_max) - static_cast<int16_t>(y_min)));
  w.U8(0);
  w.U8(1);
  w.U16(513);
  w.U16(pitch);
  w.U16(0);
  w.U16(x_height);
  w.U8(0);
  w.U8(224);
  w.U8(static_cast<uint8_t>(StrokeWeight(font->GetWeight())));
  w.U8(static_cast<uint8_t>(id));
  w.U8(240);
  for (uint8_t v : {0, 2, 0, 0, 0}) w.U8(v);
  for (int i = 0; i < 6; ++i) w.U8(0);
  w.U16(segmented ? 65535 : 255);
  w.U16(0);
  w.U16(cap_height);
  w.U32(0);
  PutName(w, font->GetTypefaceName());
  w.U16(units);
  w.U32(0);
  w.U8(1);
  w.U8(0);

  // The size field is four bytes wide in the segmented format and two in the other, so each
  // segment must be opened through here.
  auto segment = [&](const char* tag, uint32_t size) {
    w.Tag(tag);
    if (segmented) {
      w.U32(size);
    } else {
      w.U16(static_cast<uint16_t>(size));
    }
  };
  if (segmented) {
    // The declared sizes count only the bytes after the size field, 8, 8 and 12 here, and must
    // match the lists below them, or the printer would look for the next segment in the wrong
    // place.
    segment("CE", 8);
    for (uint8_t v : {0, 0, 0, 2, 255, 255, 0, 0}) w.U8(v);
    segment("CC", 8);
    for (uint8_t v : {0, 0, 255, 254, 0, 0, 255, 254}) w.U8(v);
    segment("GC", 12);
    for (uint8_t v : {0, 0, 255, 255, 0, 1, 0, 0, 255, 254, 255, 255}) w.U8(v);
  }
  std::vector<uint8_t> os2;
  // The ten PANOSE bytes start at offset 32 of the OS/2 table, so it must hold at least 42 bytes.
  // If it does not, only this segment is left out.
  if (file->GetTableLength(GTTFontReader::kOS2) != 0 && table(GTTFontReader::kOS2, os2) && os2.size() >= 42) {
    segment("PA", 10);
    w.Append(std::span<const uint8_t>(os2.data() + 32, 10));
  }

  // The global TrueType data: the directory, then the tables.
  struct Entry {
    int number;
    const char* tag;
    std::vector<uint8_t> data;
  };
  std::vector<Entry> entries;
  const struct {
    int number;
    const char* tag;
    bool required;
  } kOrder[] = {{GTTFontReader::kCvt, "cvt ", false},  {GTTFontReader::kFpgm, "fpgm", false},
                {GTTFontReader::kGdir, "gdir", false}, {GTTFontReader::kHead, "head", true},
                {GTTFontReader::kHhea, "hhea", true},  {GTTFontReader::kHmtx, "hmtx", true},
                {GTTFontReader::kMaxp, "maxp", true},  {GTTFontReader::kPrep, "prep", false},
                {GTTFontReader::kVmtx, "vmtx", false}, {GTTFontReader::kVhea, "vhea", false}};
  for (const auto& t : kOrder) {
    Entry e{t.number, t.tag, {}};
    // The gdir entry has no data in the file's terms: it is listed with length 0 and offset 0, as
    // the place where the printer keeps track of the glyphs downloaded later.
    if (t.number != GTTFontReader::kGdir) {
      // Absent tables are simply not listed. A table that is present but unreadable ends the
      // download only if it is required.
      if (file->GetTableLength(t.number) == 0) continue;
      if (!table(t.number, e.data)) {
        if (t.required) return false;
        continue;
      }
    }
    entries.push_back(std::move(e));
  }
  const uint32_t k = static_cast<uint32_t>(entries.size());
  uint32_t search = 1;
  uint16_t selector = 0;
  // Finds the largest power of two not above the number of tables, for the search fields of the
  // directory. With 6 tables search is 4 and selector 2, so the fields are 64, 2 and 96 - 64 = 32.
  while (search * 2 <= k) {
    search *= 2;
    ++selector;
  }
  bigend::Writer gt;
  gt.U32(0x00010000);
  gt.U16(static_cast<uint16_t>(k));
  gt.U16(static_cast<uint16_t>(16 * search));
  gt.U16(selector);
  gt.U16(static_cast<uint16_t>(k * 16 - 16 * search));
  // The first table starts right behind the directory, 12 bytes plus 16 per entry: 108 for 6
  // tables. Offsets count from the start of the global data, not of the header.
  uint64_t offset = 12 + 16 * static_cast<uint64_t>(k);
  for (const Entry& e : entries) {
    // Tables start on multiples of four, so one of 10 bytes moves the next offset by 12, while the
    // length written stays 10.
    const uint64_t padded = (e.data.size() + 3) & ~static_cast<uint64_t>(3);
    uint32_t sum = 0;
    // The table checksum adds big-endian 32-bit words and wraps at 32 bits. Bytes beyond the end
    // count as 0, in line with the padding written below.
    for (size_t i = 0; i < e.data.size(); i += 4) {
      uint32_t word = 0;
      for (size_t j = 0; j < 4; ++j) word = word << 8 | (i + j < e.data.size() ? e.data[i + j] : 0);
      sum += word;
    }
    gt.Tag(e.tag);
    gt.U32(sum);
    gt.U32(e.data.empty() ? 0 : static_cast<uint32_t>(offset));
    gt.U32(static_cast<uint32_t>(e.data.size()));
    offset += padded;
  }
  // The data must follow in the same order and with the same padding as in the directory loop,
  // because the offsets are already fixed there.
  for (const Entry& e : entries) {
    gt.Append(e.data);
    for (size_t pad = e.data.size(); pad % 4 != 0; ++pad) gt.U8(0);
  }
  // The unsegmented size field has 16 bits and could not state a larger length.
  if (!segmented && gt.Size() > 0xFFFF) return false;
  segment("GT", gt.Size());
  w.Append(gt.Get());
  w.U16(0xFFFF);
  if (segmented) {
    w.U32(0);
  } else {
    w.U16(0);
  }
  w.U8(0);
  uint32_t sum = 0;
  // Same rule as for bitmap headers: the bytes from 64 to the end, the checksum included, add up
  // to 0 modulo 256.
  for (size_t i = 64; i < w.Get().size(); ++i) sum += w.Get()[i];
  w.U8(static_cast<uint8_t>(-static_cast<int32_t>(sum & 0xFF)));

  const uint32_t total = w.Size();
  // The font is reckoned at twice its header size, here and in the charge below.
  MakeRoomForFonts(2 * total + 6);
  LeaveGL2(0);
  Emit("#1B*c%fA%A0D", {id});
  Emit("#1B)s%fA%A0W", {static_cast<int32_t>(total)});
  WriteBytes(w.Get().data(), total);
  handle.SetCharCount(segmented ? kWideCapacity : kNarrowCapacity);
  handle.AddBytesUsed(2 * total);
  handle.SetLastUse(static_cast<uint32_t>(++use_clock_));

  uint32_t bytes = 0;
  // Glyph 0 is sent once, straight after the header and under kNoCode. DownloadTrueTypeCharacters
  // relies on this when it skips codes that map to glyph 0.
  if (segmented) {
    Emit("#1B*c%fA%A0D", {id});
    handle.MarkSent(kNoCode);
    bytes += DownloadTrueTypeGlyph(font, handle, 0, kNoCode);
  }
  // Fonts of this symbol set get one more character along with the header. Its code depends on how
  // the handle is addressed, and with other download types code stays 0 and nothing is sent.
  if (font->GetSymbolSet() == kSetDefaultGlyph) {
    const int32_t t = handle.GetDownloadType();
    uint16_t code = 0;
    int32_t set = 0;
    if (t == kSetDefaultGlyph || t == symset::kCompactCode) {
      code = 165;
      set = kSetDefaultGlyph;
    } else if (t == symset::kUnicode) {
      code = 65381;
      set = symset::kUnicode;
    }
    if (code != 0) {
      Emit("#1B*c%fA%A0D", {id});
      handle.MarkSent(code);
      bytes += DownloadTrueTypeGlyph(font, handle, file->MapCodeToGlyph(code, set), code);
    }
  }
  if (bytes != 0) handle.AddBytesUsed(bytes);
  return true;
}

// Sends one glyph and then, recursively, the components it is made of, and returns the bytes
// written. It does not set the font id, so the caller must have selected the handle's id for
// download first.
uint32_t GPcl5e::DownloadTrueTypeGlyph(GFont* font, GPclFontHandle& handle, uint16_t glyph, uint16_t code, int depth) {
  auto* file = dynamic_cast<MTrueTypeFileFont*>(font);
  if (file == nullptr) return 0;
  // Marked before the glyph is read, so a component that refers back to a glyph already under way
  // is found as sent and the recursion stops there.
  handle.MarkSent(kGlyphMark + glyph);
  std::unique_ptr<GByteBlock> block;
  const uint32_t n = file->GetGlyphData(true, glyph, block);
  // A glyph that cannot be read, or would not fit a character block, is left out; an empty one (a
  // space) goes as a descriptor without data.
  if (block == nullptr || block->GetSize() < n || n > 0x7FFF - 10) return 0;
  const std::span<const uint8_t> data = n != 0 ? std::span<const uint8_t>(block->GetData(), n) : std::span<const uint8_t>();
  bigend::Writer w;
  w.U8(15);
  w.U8(0);
  w.U8(2);
  w.U8(15);
  // The length covers itself and the glyph index, 2 + 2 bytes, besides the data: an empty glyph
  // has 4.
  w.U16(static_cast<uint16_t>(n + 4));
  w.U16(glyph);
  w.Append(data);
  w.U8(0);
  uint32_t sum = 0;
  // The first 4 bytes, the block's own descriptor, stay out of the sum.
  for (size_t i = 4; i < w.Get().size(); ++i) sum += w.Get()[i];
  w.U8(static_cast<uint8_t>(-static_cast<int32_t>(sum & 0xFF)));
  Emit("#1B*c%fA%A0E", {code});
  Emit("#1B(s%fA%A0W", {static_cast<int32_t>(w.Size())});
  WriteBytes(w.Get().data(), w.Size());
  uint32_t bytes = w.Size();
  std::vector<uint16_t> components;
  if (n != 0 && depth < GTTFontReader::kMaxCompositeDepth && GTTFontReader::ListComponents(data, components)) {
    // The component list is a copy, so the glyph data can be freed before the recursion goes
    // deeper. The data span points into that block and must not be used after this.
    block.reset();
    for (uint16_t component : components) {
      // A component shared by several characters, such as an accent, goes to the printer once per
      // font.
      if (handle.IsSent(kGlyphMark + component)) continue;
      bytes += DownloadTrueTypeGlyph(font, handle, component, kNoCode, depth + 1);
    }
  }
  return bytes;
}

// Works like the bitmap counterpart, but a count of 0, the sign of a failed header, ends it before
// anything is collected.
void GPcl5e::DownloadTrueTypeCharacters(GPclFontHandle& handle, GFont* font, const GTextString& text,
                                        const std::vector<uint16_t>& device_codes) {
  if (handle.GetCharCount() == 0) return;
  auto* file = dynamic_cast<MTrueTypeFileFont*>(font);
  if (file == nullptr) return;
  const std::vector<std::pair<uint16_t, uint16_t>> missing = MissingCodes(handle, text, device_codes);
  if (missing.empty()) return;
  MakeRoomForFonts(static_cast<uint32_t>(missing.size()) * kTrueTypeRoomPerCode);
  // The header is sent again when nothing is charged to the handle. If that fails, the count of 0
  // keeps later runs from trying once more.
  if (handle.GetBytesUsed() == 0 && !DownloadTrueTypeHeader(handle, font)) {
    handle.SetCharCount(0);
    return;
  }
  const int32_t id = handle.FontId();
  bool selected = false;
  uint32_t bytes = 0;
  for (const auto& [code, device_code] : missing) {
    if (handle.GetGlyphCount() >= handle.GetCharCount()) break;
    // Marked and counted before the glyph is looked up, so a code without a glyph is not looked up
    // again for each later run.
    handle.MarkSent(device_code);
    handle.AddGlyphCount(1);
    const uint16_t glyph = file->MapCodeToGlyph(code, text.GetSymbolSet());
    // The glyph went out with the segmented header already. Without segmented headers there is no
    // such copy, so glyph 0 is sent under the character's own code.
    if (glyph == 0 && caps_.segmented_font_headers) continue;
    SelectDownloadId(id, selected);
    bytes += DownloadTrueTypeGlyph(font, handle, glyph, device_code);
  }
  if (bytes != 0) handle.AddBytesUsed(bytes);
}

// The flag belongs to the caller and covers one run: the id is written before the first character
// sent, and not at all when none is sent.
void GPcl5e::SelectDownloadId(int32_t id, bool& done) {
  if (done) return;
  LeaveGL2(0);
  Emit("#1B*c%fA%A0D", {id});
  done = true;
}

// ---- selection -------------------------------------------------------------------------------------------------------

void GPcl5e::ForgetFontSelection() {
  // The id -1 and the path 10 equal no value this code selects, so the next selection and path are
  // written out. Angle and simulation go back to 0, which means the printer must be in its default
  // state when this is called.
  font_key_ = FontKey();
  font_id_written_ = -1;
  text_path_written_ = 10;
  text_angle_ = 0.0f;
  italic_simulated_ = 0;
  bold_simulated_ = 0;
}

// Compares with the id last written, so any code that changes the printer's font in another way
// must set font_id_written_ to -1.
void GPcl5e::SelectFontById(int32_t id) {
  if (id == font_id_written_) return;
  LeaveGL2(0);
  Emit("#1B(%fA%A0X", {id});
  font_id_written_ = id;
}

void GPcl5e::SetTextPath(int32_t path) {
  if (path == text_path_written_) return;
  LeaveGL2(0);
  Emit("#1B&c%fA%A0T", {path});
  text_path_written_ = path;
}

// A non-zero angle leaves the stream in QX-GL/2 mode, ready for labels; going back to 0 resets the
// direction with a bare DI and returns to PCL. An unchanged angle writes nothing and does not
// switch modes.
void GPcl5e::SetTextAngle(float degrees) {
  if (degrees == text_angle_) return;
  if (degrees != 0.0f) {
    EnterGL2(0);
    // The angle is cut to tenths of a degree: 45 becomes 450 and 12.34 becomes 123.
    const int32_t tenths = static_cast<int32_t>(degrees * 10.0f);
    Emit("SB0DI%fA%A0,%fB%A0", {CosTenths(tenths) / 4, SinTenths(tenths) / 4});
  } else {
    EnterGL2(0);
    Emit("DI");
    LeaveGL2(0);
  }
  text_angle_ = degrees;
}

void GPcl5e::DeleteSoftFont(int32_t id) {
  LeaveGL2(0);
  Emit("#1B*c%fA%A0d2F", {id});
  // Clearing the key makes a later font with the same id count as new. The written id is cleared
  // whichever font was deleted, so the next selection by id goes out again.
  if (font_key_.id == id) font_key_ = FontKey();
  font_id_written_ = -1;
}

namespace {

// The selection string of a resident description: its template with the height and pitch placeholders
// as the quarter-point expressions, or for a disk font, the selection by name (whose name parts the
// caller writes raw).
std::string ResidentTemplate(const GDeviceFontDescription& d) {
  std::string text = d.GetSelectionTemplate();
  // The inserted expressions contain none of the placeholders, so the order of the three
  // replacements does not matter. Width and pitch get the same expression.
  ReplaceAll(text, "#HEIGHT", kHeightExpression);
  ReplaceAll(text, "#WIDTH", kPitchExpression);
  ReplaceAll(text, "#PITCH", kPitchExpression);
  return text;
}

}  // namespace

void GPcl5e::SelectResidentFont(GFont* font, const ResidentMatch& match, int32_t symbol_set) {
  if (font == nullptr || match.description == nullptr) return;
  const GDeviceFontDescription& d = *match.description;
  const bool disk = d.GetFontType() == kDiskFont;
  const float angle = TextAngleOf(font);
  // A resident font has no selection value for Unicode text here, so symbol set type 4 is used in
  // its place.
  const int32_t value = SymbolSetValue(symbol_set == symset::kUnicode ? 4 : symbol_set);
  const int32_t height = HeightHundredths(font);
  FontKey key;
  // The prefixes keep a name from equalling a template, and both differ from the "No Font" of
  // soft-font keys.
  key.name = disk ? "N:" + d.GetTypefaceName() : "T:" + d.GetSelectionTemplate();
  key.size = height;
  key.symbol_set = value;
  key.vertical = font->IsVerticalFont();
  // Key and angle together describe the current selection; if both are unchanged nothing is
  // written.
  if (key == font_key_ && angle == text_angle_) return;

  GState* doc = GetSubState(attrid::kDocumentState);
  GObject* layout = doc != nullptr ? doc->FindById(attrid::kPageLayout) : nullptr;
  const GValueAttribute* per_sheet = FindKind<GValueAttribute>(layout, attrid::kPagesPerSheet);
  // A missing attribute or a value of 0 or less counts as one page per sheet, which also keeps the
  // division below from dividing by zero. An average width of 50 on two pages per sheet gives e =
  // 25.
  const int32_t sheets = per_sheet != nullptr && per_sheet->GetValue() > 0 ? per_sheet->GetValue() : 1;
  const int32_t width = font->GetAverageWidth() != 0 ? font->GetAverageWidth() : 50;
  const int32_t a = height;
  const int32_t b = static_cast<int32_t>(static_cast<float>(x_resolution_) * scale_x_);
  const int32_t c = angle != 0.0f ? 1 : 0;
  const int32_t name_length = static_cast<int32_t>(d.GetTypefaceName().size());
  const int32_t e = width / sheets;
  const std::string& name = d.GetTypefaceName();
  auto write_selection = [&]() {
    if (disk) {
      Emit("#1B(s%f12000 25 2/A+25/i25*/%F2h%f25 2/A+25/i25*100/%F2V", {a});
      // The name is sent in three fields, each counted as the name's length plus 1 for the byte in
      // front: 9 for a name of 8 characters. The name goes through WriteBytes, since Emit would
      // interpret a percent or number sign in it.
      for (const char* part : {"#1B&n%fD1+%A0W%0", "#1B&n%fD1+%A0W#01", "#1B&n%fD1+%A0W#02"}) {
        Emit(part, {a, b, c, name_length, e});
        WriteBytes(reinterpret_cast<const uint8_t*>(name.data()), static_cast<uint32_t>(name.size()));
      }
    } else {
      const std::string text = ResidentTemplate(d);
      Emit(text.c_str(), {a, b, c, name_length, e});
    }
  };

  // A disk font at an angle is selected in PCL, given the id 999 as a temporary font, and then
  // picked up by that id in QX-GL/2, which has no selection by disk name here.
  if (angle != 0.0f && disk) {
    LeaveGL2(0);
    Emit("#1B*c999D");
    write_selection();
    LeaveGL2(0);
    Emit("#1B*c6F");
    EnterGL2(0);
    Emit("FI999;");
  } else if (angle != 0.0f) {
    SelectResidentFontForLabels(font, match, symbol_set);
  } else {
    LeaveGL2(0);
    // The inverse of the value formula: 277 gives 277 / 32 = 8 and 277 % 32 + 64 = 85, the letter
    // U, so ESC (8U is written.
    const std::string set = "\x1b(" + std::to_string(value / 32) + static_cast<char>(value % 32 + 64);
    WriteBytes(reinterpret_cast<const uint8_t*>(set.data()), static_cast<uint32_t>(set.size()));
    write_selection();
  }
  font_key_ = key;
  // The printer's current font is now the resident one: an id selection must be written again.
  font_id_written_ = -1;
  // Last, because it compares with the old text_angle_, which the check at the top also needs, and
  // because it sets the mode the text is written in.
  SetTextAngle(angle);
}

// Leaves the font in force for QX-GL/2 labels and ends in that mode. It neither reads nor sets
// font_key_, so it writes the whole selection on each call.
void GPcl5e::SelectResidentFontForLabels(GFont* font, const ResidentMatch& match, int32_t symbol_set) {
  if (font == nullptr || match.description == nullptr) return;
  const GDeviceFontDescription& d = *match.description;
  const int32_t value = SymbolSetValue(symbol_set == symset::kUnicode ? 4 : symbol_set);
  const int32_t height = HeightHundredths(font);
  if (d.GetFontType() == kDiskFont) {
    const std::string& name = d.GetTypefaceName();
    LeaveGL2(0);
    Emit("#1B*c999D");
    Emit("#1B(s%f12000 25 2/A+25/i25*/%F2h%f25 2/A+25/i25*100/%F2V", {height});
    for (const char* part : {"#1B&n%fD1+%A0W%0", "#1B&n%fD1+%A0W#01", "#1B&n%fD1+%A0W#02"}) {
      Emit(part, {height, 0, 0, static_cast<int32_t>(name.size())});
      WriteBytes(reinterpret_cast<const uint8_t*>(name.data()), static_cast<uint32_t>(name.size()));
    }
    Emit("#1B*c6F");
    EnterGL2(0);
    Emit("FI999;");
    return;
  }
  // The selection as PCL bytes, then as a QX-GL/2 font definition.
  std::string pcl = "\x1b(" + std::to_string(value / 32) + static_cast<char>(value % 32 + 64);
  const std::string text = ResidentTemplate(d);
  // The template is expanded into a buffer instead of the stream, because its PCL text is only the
  // source for the translation. The arguments stand in the same order as in SelectResidentFont,
  // with fixed values for the angle flag and the width.
  interpreter_.Select(text.c_str());
  interpreter_.SetArguments({height, static_cast<int32_t>(static_cast<float>(x_resolution_) * scale_x_), 1,
                             static_cast<int32_t>(d.GetTypefaceName().size()), 50});
  std::vector<uint8_t> bytes(4096);
  // If the template cannot be expanded into the buffer, the definition carries the symbol set
  // alone.
  if (const std::optional<uint32_t> n = interpreter_.Format(bytes)) pcl.append(bytes.begin(), bytes.begin() + *n);
  const std::string definition = PclToGl2FontDefinition(pcl);
  EnterGL2(0);
  WriteBytes(reinterpret_cast<const uint8_t*>(definition.data()), static_cast<uint32_t>(definition.size()));
}

void GPcl5e::SelectTrueTypeFont(GFont* font, GPclFontHandle& handle, int32_t symbol_set) {
  const float angle = TextAngleOf(font);
  const int32_t id = handle.FontId();
  const int32_t height = HeightHundredths(font);
  FontKey key{"No Font", id, height, SymbolSetValue(symbol_set), font->IsVerticalFont()};
  // Simulation is wanted when the request is heavier than the font, or slanted where the font is
  // upright; a lighter request changes nothing.
  const bool bold = font->GetRequestedWeight() > font->GetWeight();
  const bool italic = font->GetRequestedItalic() && !font->IsItalic();
  if (key != font_key_ || angle != text_angle_) {
    if (angle != 0.0f) {
      EnterGL2(0);
      // The size goes in first and the id after it, so that FI picks the soft font at the height
      // just defined.
      Emit("SD4,%f25 2/A+25/i25*100/%F2", {height});
      Emit("FI%fA%A0", {id});
    } else {
      LeaveGL2(0);
      Emit("#1B(16A");
      if (font->IsFixedPitch() && font->GetAverageWidth() > 0) {
        // A fixed-pitch font is sized by pitch, horizontal resolution over average width: 300 / 30
        // gives 10 characters per inch.
        Emit("#1B(s0p%fAB/%F2h%f25 2/C+25/i25*100/%F2V",
             {static_cast<int32_t>(static_cast<float>(x_resolution_) * scale_x_), font->GetAverageWidth(), height});
      } else {
        Emit("#1B(s1p%f25 2/A+25/i25*100/%F2V", {height});
      }
      SetTextPath(font->IsVerticalFont() ? -1 : 0);
      // The attributes written above can change the printer's current font, so the id must go out
      // again even if it was the last one written.
      font_id_written_ = -1;
      SelectFontById(id);
    }
    font_key_ = key;
  }
  // Simulated slant and weight are PCL attributes, used for upright text only; QueryFontDownload
  // answers 128 when an angle and simulation come together. The flags record what the printer was
  // last told, so a sequence goes out only on a change.
  if (angle == 0.0f) {
    if (italic && italic_simulated_ == 0) {
      Emit("#1B(s1S");
      italic_simulated_ = 1;
    } else if (!italic && italic_simulated_ != 0) {
      Emit("#1B(s0S");
      italic_simulated_ = 0;
    }
    if (bold && bold_simulated_ == 0) {
      Emit(font->GetRequestedWeight() <= 700 ? "#1B(s3B" : "#1B(s4B");
      bold_simulated_ = 1;
    } else if (!bold && bold_simulated_ != 0) {
      Emit("#1B(s0B");
      bold_simulated_ = 0;
    }
  }
  SetTextAngle(angle);
}

void GPcl5e::SelectBitmapFont(GScaledFont& source, GPclFontHandle& handle, int32_t symbol_set) {
  const int32_t id = handle.FontId();
  FontKey key{"No Font", id, source.GetHeight(), SymbolSetValue(symbol_set), false};
  // The written id is checked besides the key, because selecting a resident font or deleting any
  // soft font resets it to -1.
  if (key == font_key_ && font_id_written_ == id) return;
  LeaveGL2(0);
  SelectFontById(id);
  font_key_ = key;
}

// ---- font questions ----------------------------------------------------------------------------------------------------

uint8_t GPcl5e::QueryFontDownload(GFont* font) {
  if (font == nullptr) return 4;
  const bool wide_ok = caps_.segmented_font_headers;
  const bool bolder = font->GetRequestedWeight() > font->GetWeight();
  const bool slanted = font->GetRequestedItalic() && !font->IsItalic();
  // Without segmented headers there is no room for double-byte sets, and simulated weight or slant
  // is refused as well.
  if (!wide_ok && (IsDoubleByteSymbolSet(font->GetSymbolSet()) || bolder || slanted)) return 128;
  if (TextAngleOf(font) != 0.0f && (slanted || bolder)) return 128;
  const int16_t kind = font->GetKind();
  // The answer by kind: 20 for TrueType, 32 for bitmap, 48 for both. A matching resident font
  // replaces it below.
  uint8_t r = static_cast<uint8_t>(4 + ((kind & 2) != 0 ? 16 : 0) + ((kind & 1) != 0 ? 28 : 0));
  bool matched = false;
  if ((kind & 1) != 0) {
    const ResidentMatch match = MatchResidentFont(font->GetMetrics());
    if (match.description != nullptr) {
      matched = true;
      r = IsFreeFontType(match.description->GetFontType()) ? 72 : 8;
    }
  }
  // Checked after the search, because a resident match needs no download and so is exempt from the
  // limit on codes above 255.
  if (!wide_ok && font->GetLastCode() > 255 && !matched) return 128;
  return r;
}

// The same question asked from bare metrics, before a font object exists. Both outputs are cleared
// before the first return, so the caller gets defined values on every path.
uint8_t GPcl5e::QueryFontFormat(const GFontMetrics* metrics, int32_t mode, int32_t, int32_t* value, int32_t italic,
                                int32_t, const GDeviceFontDescription** description) {
  if (value != nullptr) *value = 0;
  if (description != nullptr) *description = nullptr;
  if (metrics == nullptr) return 4;
  const bool wide_ok = caps_.segmented_font_headers;
  if (!wide_ok && IsDoubleByteSymbolSet(metrics->symbolSet)) return 128;
  if (italic != 0 && !metrics->italic) return 128;
  uint8_t r = 0;
  switch (mode) {
    case 0: r = 32; break;
    case 1:
    case 2: r = 48; break;
    default: return 4;
  }
  const ResidentMatch match = MatchResidentFont(*metrics);
  if (match.description != nullptr) {
    if (description != nullptr) *description = match.description;
    return IsFreeFontType(match.description->GetFontType()) ? 72 : 8;
  }
  // The count includes both ends: 32 to 255 is 224 codes and passes, 0 to 255 is 256 and is
  // refused without segmented headers. A reversed range counts 0.
  const uint32_t codes = metrics->lastChar >= metrics->firstChar ? metrics->lastChar - metrics->firstChar + 1u : 0u;
  if (!wide_ok && codes >= 256) return 128;
  return r;
}
