#pragma once
// The records of the watermark list and the job's choice of one of them, as every reader takes them.
//
// The list (378) holds records (380), each named by its 384 and carrying its message, font, size, angle,
// colour and shade and its number (1112). The job's current watermark (379) chooses a record: 381 = 0
// (the record comes from the list), 383 the chosen record's name (empty: none), 382 the pages (0 every
// page, 1 the first page only, 2 none) and 1112 the chosen number.
//
// Records come from printer-wide and per-user stores and names from DEVMODEs, all outside data: a record
// is brought within bounds before it is used, and a name is compared as it would be stored.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

class GAttributeComposite;
class GObject;
class GRangeAttribute;

namespace wmrecord {

// The longest message (385) and the longest name (384, 383, and the font name 386), in characters.
constexpr size_t kTextLimit = 255;
constexpr size_t kNameLimit = 31;
// The angle (394) in degrees, 0 to 360.
constexpr int16_t kLargestAngle = 360;

// A record the list starts with. Its message and its size are string-table entries of the user-interface
// library (the texts here are those of the driver's own table, taken when the library lacks them); a
// named record is named after its message, the entry " (none)" has the empty name.
struct GBuiltInWatermark {
  int16_t number;
  bool named;
  uint32_t textString;
  const char* text;
  int16_t style;
  uint32_t sizeString;
  int16_t size;
};

// " (none)", "Confidential", "SAMPLE", "Draft", in the order the list holds them.
std::span<const GBuiltInWatermark> BuiltInWatermarks();

// The colour value of the built-in records where the settings give none (924).
constexpr int16_t kDefaultColor = 224;

// A record (380) of the built-in watermark with its message, font, character set, size and colour value
// (shade, red, green and blue alike), diagonal; named after the message unless it is " (none)".
GAttributeComposite* MakeBuiltInRecord(const GBuiltInWatermark& mark, const std::string& text, const std::string& face,
                                       int16_t charSet, int16_t size, int16_t color);

// The font of the built-in records for the code page of the user interface's resources and the OS
// platform category: the code page's character set (the Unicode code page 1200 takes that of 1252) and
// a face that has it (the Far East faces of category 2 are the fixed-pitch ones, the Central European and
// Cyrillic faces of category 2 carry their script in the name).
struct GBuiltInFont {
  std::u16string face;
  int16_t charSet;
};
GBuiltInFont BuiltInFont(uint16_t codePage, int32_t platformCategory);

// Appends the built-in records to the list in their order, in the font, with the colour value; a record's
// message and size are the texts `load` gives for their string-table entries (an empty text: the table's
// own). The narrow texts are in the runtime's multibyte encoding.
using StringLoader = std::function<std::u16string(uint32_t id)>;
void AddBuiltInRecords(GObject* list, const GBuiltInFont& font, int16_t color, const StringLoader& load);

// The number (1112) a choice of the name gives: 0 for no watermark (the empty name or " (none)"), the
// built-in record's number for its exact name, kOtherNumber for any other name.
constexpr int16_t kOtherNumber = 999;
int16_t NumberOfName(std::string_view name);

// The text cut to at most `limit` characters of the runtime's multibyte encoding (a character is never
// split; text that does not convert is cut by bytes).
std::string Cut(std::string_view text, size_t limit);

// The first record of the list whose name (384) equals the name byte for byte, both cut to kNameLimit;
// a record without a name is skipped. None for no list, no match or an empty name.
GObject* FindRecord(GObject* list, std::string_view name);

// The first named record of the list whose number (1112) is `number`, or none.
GObject* FindRecordByNumber(GObject* list, int16_t number);

// Brings a record (or a current watermark) within bounds, in place: the message cut to kTextLimit, the
// names (384, 383, 386) to kNameLimit, the angle to 0-360 and the size into `sizes` when given.
void Bound(GObject* record, const GRangeAttribute* sizes);

// Whether every field of a record is one a watermark of the list can have: the name and the font name
// within kNameLimit and a font named, the message within kTextLimit, the size within `sizes` (when
// given), the angle kind one of the kinds (0 to 4) and the angle 0-360, the style a set of the bold,
// italic, underline and strike-out marks, the character set, the shade and the colour channels 0-255.
// A field the record lacks is taken as the readers take it, by its default.
bool IsWithinBounds(GObject* record, const GRangeAttribute* sizes);

}  // namespace wmrecord
