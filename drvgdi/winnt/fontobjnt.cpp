// The font choice of the printer device: the record on the engine's font objects, the classification of
// text calls into text-run kinds, the choice between outline and bitmap fonts, and the face name and face
// download of font management.
#include "winnt/fontobjnt.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <unordered_set>

#include "core/modelrec.h"
#include "core/osversion.h"
#include "core/unicode.h"
#include "fonts/bigend.h"
#include "fonts/dlface.h"
#include "fonts/symset.h"
#include "fonts/ttimage.h"
#include "pclxl/oldevice.h"
#include "printer/devfont.h"
#include "printer/jobutil.h"
#include "runtime/osfactry.h"
#include "winnt/devicent.h"
#include "winnt/ntfntmtr.h"
#include "winnt/ntfonts.h"
#include "winnt/ttfilent.h"
#include "winplat/wingdi.h"
#include "winplat/lockrank.h"

namespace {

// IFIMETRICS flInfo bits that name a face for the device's resident fonts.
constexpr ULONG kDeviceFaceBits = FM_INFO_TECH_TYPE1 | FM_INFO_DSIG;
// Bits of the device's answer.
constexpr uint32_t kAnswerResident = 0x08;
// Lets a device font stay one in the last step of ChooseFontForm, even when a bitmap was asked
// for.
constexpr uint32_t kAnswerKeepsDeviceFont = 0x40;
// Turned into the glyph-index flag of the font request by ChooseFontForm.
constexpr uint32_t kAnswerGlyphIndices = 0x80;
// Request values of the fonts made here.
constexpr int32_t kRequestValueA = 16;
constexpr int32_t kRequestValueB = 4;
// Differs from the value above by bit 0x10000 alone and replaces it when the printer's
// capabilities count as wide.
constexpr int32_t kRequestValueBWide = 0x10004;
// Weights of font requests: a simulated bold is the face's weight raised by the step from normal to bold,
// at most the heaviest weight a request names.
constexpr int16_t kBoldStep = FW_BOLD - FW_NORMAL;
// Reached by simulated bold on heavy faces: 700 + 300 gives exactly 1000, and 800 + 300 is cut to
// it.
constexpr int16_t kMaxWeight = 1000;
constexpr std::string_view kCourierNew = "Courier New";

// The code page of the first Microsoft record of a naming table in a language of the Far East; 0 when
// there is none.
uint16_t NamingCodePage(const GTTFontFileNT::NamingTable& name) {
  // A record holds its platform at offset 0 and its language at offset 4. One that cannot be read
  // or belongs to another platform is passed over, and so is a language outside the list below: an
  // English record before a Japanese one still gives 932.
  for (size_t i = 0; i < name.records; ++i) {
    const uint64_t record = GTTFontFileNT::NamingTable::RecordAt(i);
    uint16_t platform = 0;
    uint16_t language = 0;
    if (!bigend::U16(name.table, record, platform) || platform != GTTFontFileNT::NamingTable::kPlatformWindows ||
        !bigend::U16(name.table, record + 4, language)) {
      continue;
    }
    // The two languages under 950 use traditional Chinese characters, the two under 936 simplified
    // ones.
    switch (language) {
      case 0x0411: return 932;
      case 0x0404:
      case 0x0C04: return 950;
      case 0x0804:
      case 0x1004: return 936;
      case 0x0412: return 949;
      default: break;
    }
  }
  return 0;
}

// The first 16 character sets of the face's list, within the record.
size_t ReadCharsets(const IFIMETRICS& ifi, std::array<uint8_t, runkind::kCharsetSlots>& out) {
  // The list must start after the fixed part of the record and before its end; otherwise the face
  // counts as having no list.
  if (ifi.dpCharSets < static_cast<PTRDIFF>(sizeof(IFIMETRICS)) || static_cast<uint64_t>(ifi.dpCharSets) >= ifi.cjThis) {
    return 0;
  }
  // The copy stops at the end of the record: a list that starts five bytes before it gives five
  // entries.
  const size_t room = std::min<size_t>(runkind::kCharsetSlots, ifi.cjThis - static_cast<uint64_t>(ifi.dpCharSets));
  std::memcpy(out.data(), reinterpret_cast<const uint8_t*>(&ifi) + ifi.dpCharSets, room);
  return room;
}

bool IsFarEastCodePage(uint32_t codePage) {
  return codePage == 932 || codePage == 936 || codePage == 949 || codePage == 950;
}

bool IsTrueType(FLONG fontType) { return (fontType & FO_TYPE_TRUETYPE) != 0; }

// A scale that is below zero (a -0 is not).
bool IsNegative(float value) { return value < 0.0f; }

GCapabilities* CapabilitySet(GObject* list, int32_t id) { return FindKind<GCapabilities>(list, id); }

// The records this library hung on font objects: a consumer field that holds anything else is not read
// or freed.
class GFontObjRecords {
 public:
  void Add(const GFontObjInfoNT* record) {
    std::lock_guard guard(lock_);
    records_.insert(record);
  }
  bool Contains(const void* record) {
    std::lock_guard guard(lock_);
    // Compares addresses without following the pointer, so a consumer field set by someone else
    // can be asked about.
    return records_.contains(static_cast<const GFontObjInfoNT*>(record));
  }
  bool Remove(const void* record) {
    std::lock_guard guard(lock_);
    // Of several callers with the same record, one gets true, and that one may delete it.
    return records_.erase(static_cast<const GFontObjInfoNT*>(record)) != 0;
  }

 private:
  // Guards each access to the set. It is released before a method returns, so callers do not hold
  // it while they use or delete a record.
  winplat::RankedMutex lock_{winplat::LockId::kFontObjects};
  std::unordered_set<const GFontObjInfoNT*> records_;
};

GFontObjRecords& Records() {
  // Built at the first call, so it does not depend on the order in which static objects are
  // initialised.
  static GFontObjRecords records;
  return records;
}

// The record on the font object, or none (also for a consumer field this library did not fill).
GFontObjInfoNT* RecordOf(const FONTOBJ* font) {
  if (font == nullptr || font->pvConsumer == nullptr || !Records().Contains(font->pvConsumer)) return nullptr;
  return static_cast<GFontObjInfoNT*>(font->pvConsumer);
}

}  // namespace

// ---- the record ------------------------------------------------------------------------------------------

bool GFontObjInfoNT::AdoptCoverage(std::span<const uint16_t> handed) {
  // The first table adopted stays; a later one is ignored and still answers true.
  if (!coverage.empty()) return true;
  if (handed.size() < kCoverageHeaderWords + 1) return false;
  // The size is the smallest of what the table claims, what was handed over and the fixed maximum,
  // so a wrong claim cannot lead past the data.
  const size_t size = std::min<size_t>({handed[0], handed.size(), kMaxCoverageWords});
  // The header, then at least the pad word.
  if (size < kCoverageHeaderWords + 1) return false;
  coverage.assign(handed.begin(), handed.begin() + static_cast<std::ptrdiff_t>(size));
  // The header is rewritten to match the copy, since the table may have been cut. CoverageSegments
  // still reads the old segment word here and limits it. With 20 words after the header and 12
  // segments claimed, room is (20 - 1) / 2 = 9, so word 1 becomes 18.
  coverage[0] = static_cast<uint16_t>(size);
  const size_t segments = CoverageSegments();
  coverage[1] = static_cast<uint16_t>(segments * 2);
  return true;
}

size_t GFontObjInfoNT::CoverageSegments() const {
  if (coverage.size() < kCoverageHeaderWords + 1) return 0;
  // End codes, the pad word and start codes follow the header.
  const size_t room = (coverage.size() - kCoverageHeaderWords - 1) / 2;
  // Word 1 holds twice the segment count. The result is limited to the pairs of start and end
  // codes that fit in the table.
  return std::min<size_t>(coverage[1] / 2, room);
}

// Repeats the size limits of AdoptCoverage because it takes a plain span and cannot assume that
// the header was corrected.
bool IsCodeCovered(uint16_t code, std::span<const uint16_t> table) {
  if (table.size() < GFontObjInfoNT::kCoverageHeaderWords + 1) return false;
  const size_t size = std::min<size_t>(table[0], table.size());
  if (size < GFontObjInfoNT::kCoverageHeaderWords + 1) return false;
  const size_t segments = std::min<size_t>(table[1] / 2, (size - GFontObjInfoNT::kCoverageHeaderWords - 1) / 2);
  const std::span<const uint16_t> ends = table.subspan(GFontObjInfoNT::kCoverageHeaderWords, segments);
  const std::span<const uint16_t> starts = table.subspan(GFontObjInfoNT::kCoverageHeaderWords + segments + 1, segments);
  // The first segment that ends at or above the code; the tables' own search hints only ever skip
  // segments that end below it, so a scan gives the same answer.
  for (size_t i = 0; i < segments; ++i) {
    // The end codes must ascend for this to decide correctly. With segments 0x20-0x7E and
    // 0xA0-0xFF, code 0x90 first meets the end 0xFF, lies below its start 0xA0 and is not covered.
    if (ends[i] >= code) return code >= starts[i];
  }
  return false;
}

uint16_t GetCollectionCodePage(std::span<const uint8_t> image) {
  uint16_t page = 0;
  GTTFontFileNT::VisitNamingTables(image, [&page](const GTTFontFileNT::NamingTable& name) {
    // Each call overwrites the page, so the result relies on the visit ending once the lambda
    // answers true.
    page = NamingCodePage(name);
    return page != 0;
  });
  return page;
}

bool IsWindowsCodePageSymbolSet(int32_t symbolSet) {
  return (symbolSet >= 4 && symbolSet <= 9) || symbolSet == 12 || symbolSet == 14 || symbolSet == 15;
}

int16_t GetOSGeneration() {
  // Zero means not asked yet, which is why the answers are 4 or 5.
  static std::atomic<int16_t> generation{0};
  int16_t known = generation.load();
  if (known != 0) return known;
  GOSFactory* os = GetOSFactory();
  // This fallback is not cached, so a call made once the factory exists can still find the real
  // version.
  if (os == nullptr) return 5;
  // The major version sits in the high 16 bits. Version 4 gives 4, while 5 and everything later
  // give 5.
  known = (os->GetOSVersion().GetVersion() >> 16) < 5 ? 4 : 5;
  int16_t expected = 0;
  // If two threads get here together, the first store wins and both return the stored value.
  generation.compare_exchange_strong(expected, known);
  return generation.load();
}

// ---- classification ---------------------------------------------------------------------------------------

int ClassifyRun(const GTextRunFacts& facts, FLONG& accel, GFontObjInfoNT& info, const GDeviceFontAsk& ask,
                const GCoverageAsk& covered) {
  // The index is the slot of the text's character set in the face's list, and kUnicode when no
  // slot matches. Slot numbers serve directly as run kinds and as indices into info.kinds.
  int index = runkind::kUnicode;
  if (facts.charset != kOtherCharset) {
    for (size_t i = 0; i < facts.charsetCount && i < runkind::kCharsetSlots; ++i) {
      if (facts.charsets[i] == facts.charset) {
        index = static_cast<int>(i);
        break;
      }
    }
  }
  // Text that already consists of glyph indices, and text that must not be substituted, is settled
  // here without asking the device or touching the record.
  if ((accel & SO_GLYPHINDEX_TEXTOUT) != 0) return runkind::kGlyphIndex;
  if ((accel & SO_DO_NOT_SUBSTITUTE_DEVICE_FONT) != 0) return facts.doubleByte ? index : runkind::kUnicode;
  // The Courier New rule can supply a slot when none matched; it does not replace a match.
  if (index == runkind::kUnicode && facts.courierIndex >= 0 && facts.courierIndex < runkind::kCharsetSlots) {
    index = facts.courierIndex;
  }

  GFontObjKindEntry& entry = info.kinds[static_cast<size_t>(index)];
  // The answers live in the font object's record, so the device is asked at most once for each
  // kind. A refusal is remembered too, as the mark is set before the question.
  if (entry.asked == 0) {
    entry.asked = 1;
    if (facts.asksDevice && ask) entry.deviceFont = ask(index, false, entry.deviceFlags) ? 1 : 0;
    // A character-set kind also asks about the same face with the Unicode symbol set, because the
    // coverage decision below may prefer that font.
    GFontObjKindEntry& unicode = info.kinds[runkind::kUnicode];
    if (index < runkind::kUnicode && unicode.asked == 0) {
      unicode.asked = 1;
      if (facts.asksDevice && ask) unicode.deviceFont = ask(index, true, unicode.deviceFlags) ? 1 : 0;
    }
    // Set when an entry is first asked and not cleared here, so it holds for later runs with this
    // font object.
    if (unicode.deviceFont != 0 && facts.charset != SYMBOL_CHARSET) info.unicodeDeviceFont = 1;
  }

  if (entry.deviceFont == 0) {
    if (facts.osGeneration == 4) {
      return facts.charset == SYMBOL_CHARSET || facts.doubleByte ? index : runkind::kUnicode;
    }
    if (facts.charset == SYMBOL_CHARSET) {
      // Symbol text without a device font is drawn by glyph index. The caller sees this in accel,
      // and ClassifyTextRun writes it back to the string.
      accel |= SO_GLYPHINDEX_TEXTOUT;
      return runkind::kGlyphIndex;
    }
    return runkind::kUnicode;
  }
  // Without a Unicode device font, covered text keeps its character-set kind; with one, covered
  // text moves to kCoveredUnicode. Text that is not covered falls through to the last return,
  // where a single-byte character-set kind becomes kUnicode.
  if (info.unicodeDeviceFont == 0) {
    if (covered && covered(false)) return index;
  } else if (covered && covered(true)) {
    // The covered kind is not asked about itself, and ChooseFontForm reads the flags from the slot
    // of the final kind, so they are copied there.
    info.kinds[runkind::kCoveredUnicode].deviceFlags = info.kinds[runkind::kUnicode].deviceFlags;
    return runkind::kCoveredUnicode;
  }
  return index >= runkind::kUnicode || facts.doubleByte ? index : runkind::kUnicode;
}

int FindSingleByteCharset(std::span<const int32_t> symbolSets, std::u16string_view text,
                          const std::function<uint16_t(char16_t c, int32_t symbolSet)>& convert) {
  // Answers the position of the first Windows set that can hold every character. Sets of other
  // kinds are skipped but still counted, so the position matches the face's character-set slot.
  for (size_t j = 0; j < symbolSets.size(); ++j) {
    const int32_t set = symbolSets[j];
    if (!IsWindowsCodePageSymbolSet(set)) continue;
    bool all = true;
    for (char16_t c : text) {
      uint8_t byte = 0;
      if (c < 128) {
        byte = static_cast<uint8_t>(c);
      } else {
        const uint16_t converted = convert ? convert(c, set) : 0;
        // Characters from 128 up must convert to a byte from 128 to 255. Anything else becomes 0,
        // which means no conversion, and a zero character in the text fails the set in the same
        // way.
        byte = converted < 128 || converted > 0xFF ? 0 : static_cast<uint8_t>(converted);
      }
      if (byte == 0) {
        all = false;
        break;
      }
    }
    // Empty text fits the first Windows set in the list.
    if (all) return static_cast<int>(j);
  }
  return -1;
}

// ---- the font choice ------------------------------------------------------------------------------------

GTextCaps ReadTextCaps(GObject* printerSettings) {
  GTextCaps caps;
  GObject* list = printerSettings != nullptr ? printerSettings->FindById(attrid::kCapabilityList) : nullptr;
  if (list == nullptr) return caps;
  // A set the list lacks keeps the answers of a printer without the list.
  auto bit = [](const GCapabilities* set, uint32_t n) { return set->IsSupported(n); };
  if (const GCapabilities* text = CapabilitySet(list, attrid::kCapabilityText)) {
    caps.rotated = bit(text, 19);
    caps.stretched = bit(text, 20);
    caps.simulatedItalic = bit(text, 11);
    caps.simulatedBold = bit(text, 10);
    caps.glyphIndices = bit(text, 22);
  }
  if (const GCapabilities* bitmaps = CapabilitySet(list, attrid::kCapabilityTextAsBitmaps)) {
    caps.smallSize = bit(bitmaps, 21);
    // One missing bit among 7, 8 and 9 is enough, as is bit 23 being set.
    caps.wide = !bit(bitmaps, 7) || !bit(bitmaps, 8) || !bit(bitmaps, 9) || bit(bitmaps, 23);
  }
  if (const GCapabilities* render = CapabilitySet(list, attrid::kCapabilityRenderMode)) {
    // Records that the set exists, so that ChooseFontForm can tell a missing set from one whose
    // bit 0 is off.
    caps.hasSet136 = true;
    caps.set136Bit0 = bit(render, 0);
  }
  return caps;
}

int32_t QueryItalic(FLONG fontType) { return (fontType & FO_SIM_ITALIC) != 0 ? 1 : 0; }

int32_t QueryWeight(FLONG fontType, int16_t weight) {
  // Faces at or below normal weight are raised: 400 becomes 700 and 300 becomes 600. A face of 500
  // or more keeps its weight, unlike in MakeBasicRequest, which raises each simulated bold.
  return (fontType & FO_SIM_BOLD) != 0 && weight <= FW_NORMAL ? weight + kBoldStep : weight;
}

GFontRequest MakeBasicRequest(const GFontMetrics& metrics, FLONG fontType, int32_t escapement, int32_t orientation) {
  GFontRequest request;
  request.escapementAngle = GAngle(static_cast<float>(escapement));
  // The character angle follows the escapement; the font's orientation goes into its own field.
  request.charAngle = GAngle(static_cast<float>(escapement));
  request.orientationAngle = GAngle(static_cast<float>(orientation));
  request.requestedItalic = (fontType & FO_SIM_ITALIC) != 0 ? true : metrics.italic;
  int32_t weight = metrics.weight;
  if ((fontType & FO_SIM_BOLD) != 0) {
    weight += kBoldStep;
    // The unsigned comparison also catches a sum below zero, which becomes a huge number and ends
    // at the maximum.
    if (static_cast<uint32_t>(weight) > static_cast<uint32_t>(kMaxWeight)) weight = kMaxWeight;
  }
  request.requestedWeight = static_cast<int16_t>(weight);
  request.requestedUnderline = metrics.underline;
  request.requestedStrikeout = metrics.strikeout;
  // A starting value: ChooseFontForm replaces the flags at its end, while fonts for font
  // management keep them.
  request.fontFlags = fontflag::kDownloaded;
  request.requestValueA = kRequestValueA;
  request.requestValueB = kRequestValueB;
  return request;
}

// Works on the facts alone and asks no device. The numbered steps run in order, and a later one
// may undo an earlier one: a bitmap chosen before step 13 can become an outline again there, so
// moving a step changes the result.
GFontChoice ChooseFontForm(const GFontChoiceFacts& facts) {
  const int kind = facts.kind;
  const FLONG type = facts.fontType;
  const GFontMetrics& m = facts.metrics;
  const GTextCaps& caps = facts.caps;
  // 1.
  bool deviceFont = kind < runkind::kUnicode ? facts.entry.deviceFont != 0
                                             : kind != runkind::kUnicode && kind != runkind::kGlyphIndex;
  // For character-set kinds the recorded device answer decides. Of the others, kUnicode and
  // kGlyphIndex do not use a device font.
  uint32_t flags = kind == runkind::kCoveredUnicode ? fontflag::kResidentFont : fontflag::kDownloaded;
  // 2.-3.
  GFontChoice choice;
  choice.request = MakeBasicRequest(m, type, facts.escapement, facts.orientation);
  // 4.-5.
  bool bitmap = facts.bitmapWanted;
  bool smallSize = caps.smallSize;
  choice.request.requestValueB = caps.wide ? kRequestValueBWide : kRequestValueB;
  // 6.
  if (!caps.stretched && (m.xScale != m.yScale || IsNegative(m.xScale) || IsNegative(m.yScale))) bitmap = true;
  // 7.
  if (deviceFont) {
    // This PostScript mode gives up the device font and downloads the face instead. Both branches
    // keep the resident and downloaded flags exclusive.
    if (facts.postScriptDeviceFontMode == 1) {
      deviceFont = false;
      flags = (flags | fontflag::kDownloaded) & ~fontflag::kResidentFont;
    } else {
      flags = (flags & ~fontflag::kDownloaded) | fontflag::kResidentFont;
    }
  }
  // 8.
  if ((facts.entry.deviceFlags & kAnswerGlyphIndices) != 0) flags |= fontflag::kGlyphIndices;
  // Resident fonts get the glyph-index flag only from the device's answer above; downloaded ones
  // also get it from the printer's capabilities.
  if ((flags & fontflag::kResidentFont) == 0 && caps.glyphIndices) flags |= fontflag::kGlyphIndices;
  // 9.
  if (kind == runkind::kGlyphIndex && IsTrueType(type) && !deviceFont && m.lastChar > 255 && caps.hasSet136 &&
      !caps.set136Bit0) {
    // Concerns TrueType text drawn by glyph index from faces with characters above 255. The
    // capability set must exist with its bit 0 off; a printer without the set is not affected.
    bitmap = true;
  }
  // 10.-11.
  const bool simBold = (type & FO_SIM_BOLD) != 0;
  const bool simItalic = (type & FO_SIM_ITALIC) != 0;
  // Effects that the printer cannot apply to a downloaded font force a bitmap. So does the
  // glyph-index flag, although the size rule in step 13 may still reverse that.
  if (!deviceFont) {
    if ((facts.escapement != 0 && !caps.rotated) || (simItalic && !caps.simulatedItalic) ||
        (simBold && !caps.simulatedBold) || (flags & fontflag::kGlyphIndices) != 0) {
      bitmap = true;
      // On PostScript the size rule stays on only in overlay mode. Outside it step 13 is skipped,
      // so the bitmap just chosen stands.
      if (facts.postScriptBackEnd) smallSize = facts.overlay;
    }
    // With the size rule off, text that is both rotated and simulated goes to bitmaps even if the
    // printer offers each effect alone.
    if (!smallSize && facts.escapement != 0 && (simBold || simItalic)) bitmap = true;
  }
  // 12.
  if (m.verticalFont) {
    bitmap = true;
    // Switched off so that step 13 cannot turn vertical text back into an outline.
    smallSize = false;
  }
  // 13. Text of 10 points or less (50 with PostScript TrueType mode 1) and symbol faces.
  if (smallSize && !deviceFont) {
    const auto em = static_cast<uint16_t>(m.emHeight);
    // Points become device units by resolution / 72, rounded down. At 600 dots per inch, 10 points
    // are 83 and 50 points are 416, so an em height of 83 gives a bitmap and 84 an outline, unless
    // mode 1 or a symbol face applies.
    const auto tenPoints = static_cast<uint16_t>(m.verticalResolution * 10 / 72);
    const auto fiftyPoints = static_cast<uint16_t>(m.verticalResolution * 50 / 72);
    // Assigned, not combined with the earlier value: larger text drops a bitmap that was chosen
    // above, including one the caller asked for.
    bitmap = em <= tenPoints || (facts.postScriptTrueTypeMode == 1 && em <= fiftyPoints) ||
             facts.winCharSet == SYMBOL_CHARSET;
  }
  // 14.
  if (facts.winCharSet == SYMBOL_CHARSET && facts.osGeneration == 4 &&
      (facts.ansiCodePage == 1255 || facts.ansiCodePage == 1256)) {
    // Symbol faces on generation 4 systems whose ANSI code page is Hebrew or Arabic; this comes
    // after the size rule and so overrides it.
    bitmap = true;
  }
  // 15.
  if ((bitmap || (type & FO_TYPE_RASTER) != 0) && (!deviceFont || (facts.entry.deviceFlags & kAnswerKeepsDeviceFont) == 0)) {
    // Only TrueType faces have their flags moved to downloaded here; a raster face keeps the flags
    // worked out above.
    if (IsTrueType(type)) flags = (flags & ~fontflag::kResidentFont) | fontflag::kDownloaded;
    choice.bitmapFont = true;
  }
  choice.request.fontFlags = flags;
  return choice;
}

void FreeFontObjInfo(FONTOBJ* font) {
  // The record leaves the set before it is deleted, so RecordOf cannot find it once its memory is
  // gone. A field that holds anything else stays as it is, and a second call does nothing.
  if (font == nullptr || font->pvConsumer == nullptr || !Records().Remove(font->pvConsumer)) return;
  delete static_cast<GFontObjInfoNT*>(font->pvConsumer);
  font->pvConsumer = nullptr;
}

// ---- the device's operations ------------------------------------------------------------------------------

int GDeviceNT::GetFontKind(FONTOBJ* font) {
  // Answers 1 for TrueType faces with a nonzero iTTUniq, 0 for raster faces and -1 for the rest,
  // which GetFontForFontManagement turns away.
  if (font == nullptr) return -1;
  if (IsTrueType(font->flFontType) && font->iTTUniq != 0) return 1;
  if ((font->flFontType & FO_TYPE_RASTER) != 0) return 0;
  return -1;
}

GFontObjInfoNT* GDeviceNT::AttachFontObjInfo(FONTOBJ* font) {
  if (font == nullptr) return nullptr;
  // An existing record is reused, so the device answers and coverage gathered earlier stay with
  // the font object.
  GFontObjInfoNT* info = RecordOf(font);
  const bool fresh = info == nullptr;
  std::unique_ptr<GFontObjInfoNT> made;
  if (fresh) {
    made = std::make_unique<GFontObjInfoNT>();
    info = made.get();
  }
  if (IsTrueType(font->flFontType)) {
    ULONG size = 0;
    const auto* image = static_cast<const uint8_t*>(FONTOBJ_pvTrueTypeFontFile(font, &size));
    // The view of the font file is renewed on each call for existing records too, so a pointer
    // from an earlier call is not relied on. The collection offset is worked out once, when the
    // record is new.
    info->fontImage = image != nullptr ? std::span<const uint8_t>(image, size) : std::span<const uint8_t>();
    if (fresh && !info->fontImage.empty()) {
      uint32_t offset = 0;
      GTTFontFileNT::FindCollectionFont(font, info->fontImage, offset);
      info->collectionOffset = offset;
    }
  }
  if (fresh) {
    // The unique pointer still owns the record while it is added, so an exception there does not
    // leak it. Ownership passes to the font object only in the next line.
    Records().Add(info);
    font->pvConsumer = made.release();
  }
  return info;
}

int GDeviceNT::QueryDeviceFont(const GFontMetrics& metrics, int mode, FONTOBJ* font, uint32_t& deviceFlags) {
  auto* device = dynamic_cast<GPDLDevice*>(GetOutputDevice());
  if (device == nullptr || font == nullptr) {
    // A value of 1 has none of the answer bits tested here (0x08, 0x40 and 0x80), so the caller
    // sees no resident font.
    deviceFlags = 1;
    return 0;
  }
  int32_t value = 0;
  const GDeviceFontDescription* description = nullptr;
  const uint8_t answer = device->QueryFontFormat(&metrics, mode, 0, &value, QueryItalic(font->flFontType),
                                                 QueryWeight(font->flFontType, metrics.weight), &description);
  deviceFlags = answer;
  if (description != nullptr) {
    // Coverage is taken along as a side effect, so that IsTextCovered can use it when ClassifyRun
    // asks about the text after this query.
    if (GFontObjInfoNT* info = AttachFontObjInfo(font)) info->AdoptCoverage(device->GetFontCoverage(description));
  }
  return (answer & kAnswerResident) != 0 ? 1 : 0;
}

bool GDeviceNT::IsTextCovered(STROBJ* string, FONTOBJ* font, int needUnicode) {
  const GFontObjInfoNT* info = RecordOf(font);
  // When a Unicode device font is required, a record without one answers no before any character
  // is checked.
  if (needUnicode != 0 && (info == nullptr || info->unicodeDeviceFont == 0)) return false;
  // No coverage table means no known limit, so the text counts as covered.
  if (info == nullptr || info->coverage.empty()) return true;
  // A string with glyphs but no character codes cannot be checked and counts as not covered.
  if (string == nullptr || (string->pwszOrg == nullptr && string->cGlyphs != 0)) return false;
  for (ULONG i = 0; i < string->cGlyphs; ++i) {
    if (!IsCodeCovered(static_cast<uint16_t>(string->pwszOrg[i]), info->coverage)) return false;
  }
  return true;
}

int GDeviceNT::ClassifyTextRun(FONTOBJ* font, STROBJ* string) {
  // Both this line and AttachFontObjInfo cope with a null font, so one test below covers all three
  // inputs.
  const IFIMETRICS* ifi = font != nullptr ? FONTOBJ_pifi(font) : nullptr;
  GFontObjInfoNT* info = AttachFontObjInfo(font);
  if (ifi == nullptr || info == nullptr || string == nullptr) return runkind::kUnicode;
  GTextRunFacts facts;
  // 1.
  if (ifi->jWinCharSet == SYMBOL_CHARSET) {
    facts.charset = SYMBOL_CHARSET;
  } else {
    uint32_t codePage = STROBJ_dwGetCodePage(string);
    if (codePage == 0 && IsTrueType(font->flFontType) && !info->fontImage.empty()) {
      // The result is kept in the record even when it is 0, so the naming tables are searched once
      // for each font object.
      if (!info->imageCodePage) info->imageCodePage = GetCollectionCodePage(info->fontImage);
      codePage = *info->imageCodePage;
    }
    facts.doubleByte = IsFarEastCodePage(codePage);
    facts.charset = CodePageToCharset(codePage);
  }
  facts.charsetCount = ReadCharsets(*ifi, facts.charsets);
  // Other faces are put to the device only when both bits are set, not just one.
  facts.asksDevice = IsTrueType(font->flFontType) || (ifi->flInfo & kDeviceFaceBits) == kDeviceFaceBits;
  facts.osGeneration = GetOSGeneration();

  // 5. The Courier New rule: only for text that no character set of the face names, on a PCL 5e printer
  // whose settings switch it on.
  const FLONG accelIn = string->flAccel;
  GObject* output = GetOutputDevice();
  if ((accelIn & (SO_GLYPHINDEX_TEXTOUT | SO_DO_NOT_SUBSTITUTE_DEVICE_FONT)) == 0 && output != nullptr &&
      output->IsKindOf(classid::kPcl5e) && jobutil::ValueOr(GetPrinterSettings(), attrid::kCourierNewRule, 0) != 0 &&
      string->pwszOrg != nullptr) {
    GFontMetrics metrics;
    FillFontMetrics(metrics, font, runkind::kUnicode);
    if (metrics.typefaceName == kCourierNew) {
      std::vector<int32_t> sets;
      // One symbol set is added for each character set in the same order, so the position found is
      // also the character-set slot.
      for (size_t j = 0; j < facts.charsetCount; ++j) sets.push_back(CharsetToSymbolSet(facts.charsets[j], *ifi));
      GCodePageService* service = GetCodePageService();
      facts.courierIndex = FindSingleByteCharset(
          sets, std::u16string_view(reinterpret_cast<const char16_t*>(string->pwszOrg), string->cGlyphs),
          [service](char16_t c, int32_t set) -> uint16_t { return service != nullptr ? service->WideToChar(c, set) : 0; });
    }
  }

  auto ask = [&](int kind, bool unicode, uint32_t& flags) {
    GFontMetrics metrics;
    FillFontMetrics(metrics, font, kind);
    // The metrics keep the kind's other values; only the symbol set is replaced for the Unicode
    // question.
    if (unicode) metrics.symbolSet = symset::kUnicode;
    return QueryDeviceFont(metrics, 1, font, flags) != 0;
  };
  auto covered = [&](bool needUnicode) { return IsTextCovered(string, font, needUnicode ? 1 : 0); };
  FLONG accel = accelIn;
  const int kind = ClassifyRun(facts, accel, *info, ask, covered);
  // ClassifyRun may have added SO_GLYPHINDEX_TEXTOUT, and later users of the string must see it.
  string->flAccel = accel;
  return kind;
}

GCountedPtr GDeviceNT::CreateFontForFontObj(FONTOBJ* font, int kind, int bitmapWanted) {
  const IFIMETRICS* ifi = font != nullptr ? FONTOBJ_pifi(font) : nullptr;
  if (ifi == nullptr || kind < 0 || kind >= runkind::kCount) return GCountedPtr();
  try {
    GFontObjInfoNT* info = AttachFontObjInfo(font);
    GFontChoiceFacts facts;
    facts.kind = kind;
    facts.bitmapWanted = bitmapWanted != 0;
    facts.entry = info->kinds[static_cast<size_t>(kind)];
    facts.fontType = font->flFontType;
    FillFontMetrics(facts.metrics, font, kind);
    bool xMirror = false;
    bool yMirror = false;
    facts.escapement = GetEscapementAngle(font, xMirror, yMirror);
    facts.orientation = GetOrientationAngle(font);
    // Mirroring is carried as a negative scale, which step 6 of ChooseFontForm turns into a bitmap
    // on printers that cannot stretch fonts.
    if (xMirror) facts.metrics.xScale = -facts.metrics.xScale;
    if (yMirror) facts.metrics.yScale = -facts.metrics.yScale;
    facts.winCharSet = ifi->jWinCharSet;
    facts.osGeneration = GetOSGeneration();
    USHORT oem = 0;
    USHORT ansi = 0;
    EngGetCurrentCodePage(&oem, &ansi);
    facts.ansiCodePage = ansi;
    facts.caps = ReadTextCaps(GetPrinterSettings());
    facts.postScriptTrueTypeMode = GetPostScriptFirst();
    facts.postScriptDeviceFontMode = GetPostScriptSecond();
    GObject* output = GetOutputDevice();
    facts.postScriptBackEnd = output != nullptr && output->IsKindOf(classid::kPostScript);
    facts.overlay = IsOverlayMode();
    GFontChoice choice = ChooseFontForm(facts);

    if (choice.bitmapFont) return GCountedPtr(new GBitmapFont(font, facts.metrics, choice.request, this));
    GCountedPtr made(new GTTFont(font, facts.metrics, choice.request, this));
    auto* truetype = made.As<GTTFont>();
    // The native font is set before IsFontDataValid is asked.
    truetype->SetNativeFont(font);
    // Only a font to be downloaded needs valid face data; a resident one is returned without the
    // check. When the data are unusable, the same metrics and request make a bitmap font.
    if ((choice.request.fontFlags & fontflag::kResidentFont) == 0 && !truetype->IsFontDataValid()) {
      choice.request.fontFlags = (choice.request.fontFlags | fontflag::kDownloaded) & ~fontflag::kResidentFont;
      return GCountedPtr(new GBitmapFont(font, facts.metrics, choice.request, this));
    }
    return made;
  } catch (const std::bad_alloc&) {
    return GCountedPtr();
  }
}

GCountedPtr GDeviceNT::CreateFontForFontManagement(FONTOBJ* font, int kind, int bitmap) {
  const IFIMETRICS* ifi = font != nullptr ? FONTOBJ_pifi(font) : nullptr;
  if (ifi == nullptr || kind < 0 || kind >= runkind::kCount) return GCountedPtr();
  try {
    GFontMetrics metrics;
    FillFontMetrics(metrics, font, kind);
    bool xMirror = false;
    bool yMirror = false;
    const int32_t escapement = GetEscapementAngle(font, xMirror, yMirror);
    if (xMirror) metrics.xScale = -metrics.xScale;
    if (yMirror) metrics.yScale = -metrics.yScale;
    // Skips the rules of ChooseFontForm: here an outline gives way to a bitmap only on request,
    // for a raster face or when the face data are not valid.
    const GFontRequest request = MakeBasicRequest(metrics, font->flFontType, escapement, GetOrientationAngle(font));
    if (bitmap != 0 || (font->flFontType & FO_TYPE_RASTER) != 0) {
      return GCountedPtr(new GBitmapFont(font, metrics, request, this));
    }
    GCountedPtr made(new GTTFont(font, metrics, request, this));
    auto* truetype = made.As<GTTFont>();
    truetype->SetNativeFont(font);
    if (!truetype->IsFontDataValid()) return GCountedPtr(new GBitmapFont(font, metrics, request, this));
    return made;
  } catch (const std::bad_alloc&) {
    return GCountedPtr();
  }
}

GCountedPtr GDeviceNT::KeptFont(FONTOBJ* font, int kind, const std::function<GCountedPtr()>& make, bool& made) {
  made = false;
  GFontDictionary* dictionary = GetFontDictionary();
  // The font must not be null. A font object whose iUniq is 0 is made anew on each call and not
  // stored.
  const bool kept = font->iUniq != 0 && dictionary != nullptr;
  const uint32_t key = FontRealisationKey(*font);
  if (kept) {
    if (GCountedPtr found = dictionary->FindFont(key, kind)) return found;
  }
  GCountedPtr fresh = make();
  if (!fresh) return fresh;
  made = true;
  if (!kept) return fresh;
  dictionary->InsertFont(key, fresh.As<GFont>(), kind);
  // Looked up again so that the caller shares the dictionary's entry; the fresh font is returned
  // if the lookup finds nothing.
  GCountedPtr again = dictionary->FindFont(key, kind);
  return again ? again : fresh;
}

GCountedPtr GDeviceNT::GetFontForFontManagement(FONTOBJ* font, int& raster,
                                                const GDeviceFontDescription*& description) {
  raster = 0;
  description = nullptr;
  const int fontKind = GetFontKind(font);
  if (fontKind < 0) return GCountedPtr();
  AttachFontObjInfo(font);
  bool made = false;
  GCountedPtr found =
      KeptFont(font, runkind::kUnicode, [&] { return CreateFontForFontManagement(font, runkind::kUnicode, 0); }, made);
  if (!found) return GCountedPtr();
  GFontDictionary* dictionary = GetFontDictionary();
  auto* fresh = made ? found.As<GFont>() : nullptr;
  // A number is given only to a font made in this call that has none yet, so a font found in the
  // dictionary keeps the number its face name was built from.
  if (fresh != nullptr && fresh->GetDownloadNumber() == 0 && dictionary != nullptr) {
    fresh->SetDownloadNumber(dictionary->GetNextDownloadNumber());
    dictionary->AdvanceDownloadNumber();
    fresh->SetDeviceValue(0);
  }
  auto* handle = found.As<GFont>();
  // Set for kept fonts too, because they may come from an earlier call with another font object.
  handle->SetNativeFont(font);
  if (auto* device = dynamic_cast<GPDLDevice*>(GetOutputDevice())) {
    int32_t value = 0;
    const GFontMetrics& metrics = handle->GetMetrics();
    // Asked for the description alone; a null description afterwards means the face must be named
    // and downloaded by number.
    device->QueryFontFormat(&metrics, 1, 0, &value, QueryItalic(font->flFontType),
                            QueryWeight(font->flFontType, metrics.weight), &description);
  }
  raster = fontKind == 0 ? 1 : 0;
  return found;
}

int GDeviceNT::GetFaceName(FONTOBJ* font, ULONG outputSize, void* output) {
  int raster = 0;
  const GDeviceFontDescription* description = nullptr;
  GCountedPtr found = GetFontForFontManagement(font, raster, description);
  if (!found) return 1;
  std::string name;
  if (description != nullptr) {
    name = description->GetTypefaceName();
  } else {
    char text[16];
    // The number is padded to at least three digits and followed by three zeros: 7 gives F007000,
    // which needs 8 bytes of output with its terminator.
    std::snprintf(text, sizeof text, "F%03d000", static_cast<int>(found.As<GFont>()->GetDownloadNumber()));
    name = text;
  }
  if (output == nullptr || name.size() + 1 > outputSize) return 0;
  std::memcpy(output, name.c_str(), name.size() + 1);
  return 1;
}

int GDeviceNT::DownloadFace(FONTOBJ* font) {
  int raster = 0;
  const GDeviceFontDescription* description = nullptr;
  GCountedPtr found = GetFontForFontManagement(font, raster, description);
  auto* handle = found.As<GFont>();
  // A face with a device description needs no download, and a nonzero device value means that one
  // was already requested.
  if (handle == nullptr || description != nullptr || handle->GetDeviceValue() != 0) return 1;
  handle->SetDeviceValue(1);
  try {
    // The command gets a copy, so the font in the dictionary is not handed over with it.
    auto* command = new GDownloadFace(static_cast<GFont*>(handle->Copy()), handle->GetSymbolSet());
    // This is the number GetFaceName puts into the name, which ties the downloaded face to the
    // name the program was given.
    command->SetValue(handle->GetDownloadNumber());
    SubmitChecked(command);
  } catch (const std::bad_alloc&) {
  }
  return 1;
}
