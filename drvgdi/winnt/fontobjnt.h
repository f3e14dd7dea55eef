#pragma once
// The font choice of the printer device for the engine's font realisations:
// - GFontObjInfoNT: the record that the device hangs on a FONTOBJ (its pvConsumer) the first time text or
//   font management sees it, keeping what the output device answered about resident fonts per text-run
//   kind, the resident font's character coverage and the TrueType image of the font;
// - the classification of one text call into a text-run kind (0-15 the index of a character set of the
//   face, 16 Unicode, 17 Unicode text that a resident font covers, 18 glyph indices);
// - the choice between a TrueType font downloaded as outlines and a font of bitmap glyphs.
// The rules are plain functions over the facts the device gathers (ClassifyRun, ChooseFontForm), so that
// they read as the rules and can be checked case by case; the device operations (devicent.h) gather the
// facts from the engine's objects and the printer model and make the fonts.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/charset.h"
#include "fonts/fontmetr.h"
#include "winplat/winddi.h"

class GObject;

// Text-run kinds with a meaning of their own.
namespace runkind {
inline constexpr int kUnicode = 16;
inline constexpr int kCoveredUnicode = 17;
inline constexpr int kGlyphIndex = 18;
inline constexpr int kCount = 20;
// The character sets of a face that a kind can name.
inline constexpr int kCharsetSlots = 16;
}  // namespace runkind

struct GFontObjKindEntry {
  uint32_t asked = 0;         // the output device was asked for this kind
  uint32_t deviceFont = 0;    // a resident font of the printer matches
  uint32_t deviceFlags = 1;   // the device's answer
};

struct GFontObjInfoNT {
  // Longest coverage table kept, in 16-bit words (its size word included).
  static constexpr size_t kMaxCoverageWords = 0x8000;
  // The size word and the four header words of a coverage table; the end codes follow.
  static constexpr size_t kCoverageHeaderWords = 5;

  // Copy of the resident font's character coverage (empty: none): its size in words, then the fields of a
  // format-4 character map from the doubled segment count on (search range, entry selector, range shift,
  // end codes, a pad word, start codes), in the machine's byte order.
  std::vector<uint16_t> coverage;
  // The TrueType image that the engine maps for the font (empty for other fonts), and where the font lies
  // in it when the image is a collection.
  std::span<const uint8_t> fontImage;
  uint32_t collectionOffset = 0;
  // The code page that the image's naming tables name (GetCollectionCodePage), once read.
  std::optional<uint16_t> imageCodePage;
  // A resident font matches the font for Unicode text and the face is not a symbol face.
  uint32_t unicodeDeviceFont = 0;
  std::array<GFontObjKindEntry, runkind::kCount> kinds{};

  // Keeps a copy of a coverage table that the output device handed over (`handed`, every word it
  // handed); a table is kept only while none is. The stated size is taken at most as the words handed
  // over (and kMaxCoverageWords), the segment count at most as those words hold; a table shorter than
  // its header is not kept. Whether a table is kept now.
  bool AdoptCoverage(std::span<const uint16_t> handed);
  // The segment count of the kept table (0 without one).
  size_t CoverageSegments() const;
};

// Whether the coverage table holds the code: the first segment whose end code is at least the code
// starts at or below it. An empty table answers false.
bool IsCodeCovered(uint16_t code, std::span<const uint16_t> table);

// The code page named by the first Microsoft record of a naming table in a language of the Far East
// (0x0411 -> 932; 0x0404, 0x0C04 -> 950; 0x0804, 0x1004 -> 936; 0x0412 -> 949), looked for in each font
// of a collection in turn, or in the one font of a plain file; 0 when there is none.
uint16_t GetCollectionCodePage(std::span<const uint8_t> image);

// Symbol sets 4-9, 12, 14 and 15: the single-byte Windows code pages.
bool IsWindowsCodePageSymbolSet(int32_t symbolSet);

// The process-wide operating-system generation: 4 while the engine version that the platform services
// keep is below 0x30000, else 5; read on the first call and kept for the life of the process.
int16_t GetOSGeneration();

// ---- classification ---------------------------------------------------------------------------------

struct GTextRunFacts {
  uint8_t charset = 0;           // of the face (SYMBOL_CHARSET) or of the string's code page
  bool doubleByte = false;       // the code page is one of the Far East (from GDI or the naming table)
  std::array<uint8_t, runkind::kCharsetSlots> charsets{};  // the face's list, as many as it holds
  size_t charsetCount = 0;
  bool asksDevice = false;       // a TrueType face, or one whose flags name it for device fonts
  int16_t osGeneration = 5;
  int courierIndex = -1;         // the character set that the Courier New rule found, -1 for none
};

// Asks the output device about a resident font with the metrics of a kind (with `unicode`, in symbol set
// 16): fills the entry's device flags and answers whether one matches.
using GDeviceFontAsk = std::function<bool(int kind, bool unicode, uint32_t& deviceFlags)>;
// Whether the record's coverage holds every character of the text (with the flag: only when the record
// has the Unicode device-font flag).
using GCoverageAsk = std::function<bool(bool needUnicode)>;

// The kind of a text call. `accel` is the string's flAccel; generation 5 sets SO_GLYPHINDEX_TEXTOUT in it
// when a symbol face goes as glyph indices.
int ClassifyRun(const GTextRunFacts& facts, FLONG& accel, GFontObjInfoNT& info, const GDeviceFontAsk& ask,
                const GCoverageAsk& covered);

// The Courier New rule: the first of the face's character sets (`symbolSets`, as mapped) that is a
// single-byte Windows code page in which every character converts (`convert` answers the byte, 0 when it
// does not convert); -1 when none. A character below 128 stands for itself; a NUL fails every set.
int FindSingleByteCharset(std::span<const int32_t> symbolSets, std::u16string_view text,
                          const std::function<uint16_t(char16_t c, int32_t symbolSet)>& convert);

// ---- the font choice --------------------------------------------------------------------------------

// The text capabilities of the printer (capability sets 127, 128 and 136 under 112).
struct GTextCaps {
  bool rotated = true;        // 127 bit 19
  bool stretched = true;      // 127 bit 20
  bool simulatedItalic = true;  // 127 bit 11
  bool simulatedBold = true;  // 127 bit 10
  bool glyphIndices = false;  // 127 bit 22
  bool smallSize = false;     // 128 bit 21
  bool wide = false;          // 128: one of bits 7, 8, 9 clear, or bit 23 set
  bool hasSet136 = false;
  bool set136Bit0 = false;
};
// The capabilities in the printer settings. Without the capability child 112, and for each set that the
// child lacks, those of a printer without the child: everything but glyph indices, no small-size rule,
// no wide request, no set 136.
GTextCaps ReadTextCaps(GObject* printerSettings);

struct GFontChoiceFacts {
  int kind = 0;
  bool bitmapWanted = false;
  GFontObjKindEntry entry;       // the record's entry of the kind
  FLONG fontType = 0;            // flFontType
  GFontMetrics metrics;          // the kind's metrics record, mirrors applied
  int32_t escapement = 0;        // degrees
  int32_t orientation = 0;
  uint8_t winCharSet = 0;
  int16_t osGeneration = 5;
  uint16_t ansiCodePage = 1252;
  GTextCaps caps;
  int postScriptTrueTypeMode = -1;
  int postScriptDeviceFontMode = 0;
  bool postScriptBackEnd = false;
  bool overlay = false;
};

struct GFontChoice {
  bool bitmapFont = false;  // a font of bitmap glyphs; else a TrueType font
  GFontRequest request;
};

// The form of the font and its request.
GFontChoice ChooseFontForm(const GFontChoiceFacts& facts);

// The request of font management: angles, italic, weight, underline and strikeout as ChooseFontForm makes
// them, font flags 1, request values 16 and 4.
GFontRequest MakeBasicRequest(const GFontMetrics& metrics, FLONG fontType, int32_t escapement, int32_t orientation);

// What the output device is asked with: the italic flag of a simulated italic, the weight raised by 300
// for a simulated bold of at most 400.
int32_t QueryItalic(FLONG fontType);
int32_t QueryWeight(FLONG fontType, int16_t weight);

// The record on the font object, freed (DrvDestroyFont), and the consumer field cleared; a field that
// holds anything this library did not hang there stays as it is.
void FreeFontObjInfo(FONTOBJ* font);
