/*
 * Turns a text's symbol set into the PostScript that tells a printer-resident font which glyph
 * each of the 256 byte codes selects. A set is first reduced to an entry of `mappings`, by range
 * for the sets with their own encoding and otherwise through its encoding number; that entry is
 * then written out as text. The names come from one shared table for the ASCII half and one of
 * four tables for the upper half. The data is constant and the functions keep no state, so calls
 * need no order.
 */
#include "pdl/psencode.h"

#include <array>

namespace psencoding {
namespace {

// The glyph names of the printable ASCII codes 32 to 126.
constexpr const char* kAsciiNames[95] = {
    "space", "exclam", "quotedbl", "numbersign", "dollar", "percent", "ampersand", "quotesingle",
    "parenleft", "parenright", "asterisk", "plus", "comma", "hyphen", "period", "slash",
    "zero", "one", "two", "three", "four", "five", "six", "seven",
    "eight", "nine", "colon", "semicolon", "less", "equal", "greater", "question",
    "at", "A", "B", "C", "D", "E", "F", "G",
    "H", "I", "J", "K", "L", "M", "N", "O",
    "P", "Q", "R", "S", "T", "U", "V", "W",
    "X", "Y", "Z", "bracketleft", "backslash", "bracketright", "asciicircum", "underscore",
    "grave", "a", "b", "c", "d", "e", "f", "g",
    "h", "i", "j", "k", "l", "m", "n", "o",
    "p", "q", "r", "s", "t", "u", "v", "w",
    "x", "y", "z", "braceleft", "bar", "braceright", "asciitilde",
};

// Codes 128 to 255 of the Windows Western code page (1252); ".notdef" where it has no character.
constexpr const char* kWesternNames[128] = {
    "Euro", ".notdef", "quotesinglbase", "florin", "quotedblbase", "ellipsis", "dagger", "daggerdbl",
    "circumflex", "perthousand", "Scaron", "guilsinglleft", "OE", ".notdef", "Zcaron", ".notdef",
    ".notdef", "quoteleft", "quoteright", "quotedblleft", "quotedblright", "bullet", "endash", "emdash",
    "tilde", "trademark", "scaron", "guilsinglright", "oe", ".notdef", "zcaron", "Ydieresis",
    "space", "exclamdown", "cent", "sterling", "currency", "yen", "brokenbar", "section",
    "dieresis", "copyright", "ordfeminine", "guillemotleft", "logicalnot", "hyphen", "registered", "macron",
    "degree", "plusminus", "twosuperior", "threesuperior", "acute", "mu", "paragraph", "periodcentered",
    "cedilla", "onesuperior", "ordmasculine", "guillemotright", "onequarter", "onehalf", "threequarters", "questiondown",
    "Agrave", "Aacute", "Acircumflex", "Atilde", "Adieresis", "Aring", "AE", "Ccedilla",
    "Egrave", "Eacute", "Ecircumflex", "Edieresis", "Igrave", "Iacute", "Icircumflex", "Idieresis",
    "Eth", "Ntilde", "Ograve", "Oacute", "Ocircumflex", "Otilde", "Odieresis", "multiply",
    "Oslash", "Ugrave", "Uacute", "Ucircumflex", "Udieresis", "Yacute", "Thorn", "germandbls",
    "agrave", "aacute", "acircumflex", "atilde", "adieresis", "aring", "ae", "ccedilla",
    "egrave", "eacute", "ecircumflex", "edieresis", "igrave", "iacute", "icircumflex", "idieresis",
    "eth", "ntilde", "ograve", "oacute", "ocircumflex", "otilde", "odieresis", "divide",
    "oslash", "ugrave", "uacute", "ucircumflex", "udieresis", "yacute", "thorn", "ydieresis",
};

// Codes 128 to 255 of the Windows Central European code page (1250); ".notdef" where it has no character.
constexpr const char* kCentralEuropeanNames[128] = {
    "Euro", ".notdef", "quotesinglbase", ".notdef", "quotedblbase", "ellipsis", "dagger", "daggerdbl",
    ".notdef", "perthousand", "Scaron", "guilsinglleft", "Sacute", "Tcaron", "Zcaron", "Zacute",
    ".notdef", "quoteleft", "quoteright", "quotedblleft", "quotedblright", "bullet", "endash", "emdash",
    ".notdef", "trademark", "scaron", "guilsinglright", "sacute", "tcaron", "zcaron", "zacute",
    "space", "caron", "breve", "Lslash", "currency", "Aogonek", "brokenbar", "section",
    "dieresis", "copyright", "Scedilla", "guillemotleft", "logicalnot", "hyphen", "registered", "Zdotaccent",
    "degree", "plusminus", "ogonek", "lslash", "acute", "mu", "paragraph", "periodcentered",
    "cedilla", "aogonek", "scedilla", "guillemotright", "Lcaron", "hungarumlaut", "lcaron", "zdotaccent",
    "Racute", "Aacute", "Acircumflex", "Abreve", "Adieresis", "Lacute", "Cacute", "Ccedilla",
    "Ccaron", "Eacute", "Eogonek", "Edieresis", "Ecaron", "Iacute", "Icircumflex", "Dcaron",
    "Dcroat", "Nacute", "Ncaron", "Oacute", "Ocircumflex", "Ohungarumlaut", "Odieresis", "multiply",
    "Rcaron", "Uring", "Uacute", "Uhungarumlaut", "Udieresis", "Yacute", "Tcommaaccent", "germandbls",
    "racute", "aacute", "acircumflex", "abreve", "adieresis", "lacute", "cacute", "ccedilla",
    "ccaron", "eacute", "eogonek", "edieresis", "ecaron", "iacute", "icircumflex", "dcaron",
    "dcroat", "nacute", "ncaron", "oacute", "ocircumflex", "ohungarumlaut", "odieresis", "divide",
    "rcaron", "uring", "uacute", "uhungarumlaut", "udieresis", "yacute", "tcommaaccent", "dotaccent",
};

// Codes 128 to 255 of the Windows Turkish code page (1254); ".notdef" where it has no character.
constexpr const char* kTurkishNames[128] = {
    "Euro", ".notdef", "quotesinglbase", "florin", "quotedblbase", "ellipsis", "dagger", "daggerdbl",
    "circumflex", "perthousand", "Scaron", "guilsinglleft", "OE", ".notdef", ".notdef", ".notdef",
    ".notdef", "quoteleft", "quoteright", "quotedblleft", "quotedblright", "bullet", "endash", "emdash",
    "tilde", "trademark", "scaron", "guilsinglright", "oe", ".notdef", ".notdef", "Ydieresis",
    "space", "exclamdown", "cent", "sterling", "currency", "yen", "brokenbar", "section",
    "dieresis", "copyright", "ordfeminine", "guillemotleft", "logicalnot", "hyphen", "registered", "macron",
    "degree", "plusminus", "twosuperior", "threesuperior", "acute", "mu", "paragraph", "periodcentered",
    "cedilla", "onesuperior", "ordmasculine", "guillemotright", "onequarter", "onehalf", "threequarters", "questiondown",
    "Agrave", "Aacute", "Acircumflex", "Atilde", "Adieresis", "Aring", "AE", "Ccedilla",
    "Egrave", "Eacute", "Ecircumflex", "Edieresis", "Igrave", "Iacute", "Icircumflex", "Idieresis",
    "Gbreve", "Ntilde", "Ograve", "Oacute", "Ocircumflex", "Otilde", "Odieresis", "multiply",
    "Oslash", "Ugrave", "Uacute", "Ucircumflex", "Udieresis", "Idotaccent", "Scedilla", "germandbls",
    "agrave", "aacute", "acircumflex", "atilde", "adieresis", "aring", "ae", "ccedilla",
    "egrave", "eacute", "ecircumflex", "edieresis", "igrave", "iacute", "icircumflex", "idieresis",
    "gbreve", "ntilde", "ograve", "oacute", "ocircumflex", "otilde", "odieresis", "divide",
    "oslash", "ugrave", "uacute", "ucircumflex", "udieresis", "dotlessi", "scedilla", "ydieresis",
};

// Codes 128 to 255 of the Windows Baltic code page (1257); ".notdef" where it has no character.
constexpr const char* kBalticNames[128] = {
    "Euro", ".notdef", "quotesinglbase", ".notdef", "quotedblbase", "ellipsis", "dagger", "daggerdbl",
    ".notdef", "perthousand", ".notdef", "guilsinglleft", ".notdef", "dieresis", "caron", "cedilla",
    ".notdef", "quoteleft", "quoteright", "quotedblleft", "quotedblright", "bullet", "endash", "emdash",
    ".notdef", "trademark", ".notdef", "guilsinglright", ".notdef", "macron", "ogonek", ".notdef",
    "space", ".notdef", "cent", "sterling", "currency", ".notdef", "brokenbar", "section",
    "Oslash", "copyright", "Rcommaaccent", "guillemotleft", "logicalnot", "hyphen", "registered", "AE",
    "degree", "plusminus", "twosuperior", "threesuperior", "acute", "mu", "paragraph", "periodcentered",
    "oslash", "onesuperior", "rcommaaccent", "guillemotright", "onequarter", "onehalf", "threequarters", "ae",
    "Aogonek", "Iogonek", "Amacron", "Cacute", "Adieresis", "Aring", "Eogonek", "Emacron",
    "Ccaron", "Eacute", "Zacute", "Edotaccent", "Gcommaaccent", "Kcommaaccent", "Imacron", "Lcommaaccent",
    "Scaron", "Nacute", "Ncommaaccent", "Oacute", "Omacron", "Otilde", "Odieresis", "multiply",
    "Uogonek", "Lslash", "Sacute", "Umacron", "Udieresis", "Zdotaccent", "Zcaron", "germandbls",
    "aogonek", "iogonek", "amacron", "cacute", "adieresis", "aring", "eogonek", "emacron",
    "ccaron", "eacute", "zacute", "edotaccent", "gcommaaccent", "kcommaaccent", "imacron", "lcommaaccent",
    "scaron", "nacute", "ncommaaccent", "oacute", "omacron", "otilde", "odieresis", "divide",
    "uogonek", "lslash", "sacute", "umacron", "udieresis", "zdotaccent", "zcaron", "dotaccent",
};

// One row of the lookup from a symbol set to its encoding number.
struct SetNumber {
  int32_t set;
  int32_t number;
};
// Each set has one row, and a gap such as 10, 13 or 21 makes NumberOf return 0. MappingOf tells
// apart just 293, 180, 620 and 621, the numbers of sets 5, 6, 12 and 3; a number added here
// without a case there gives the Western entry.
constexpr SetNumber kNumbers[] = {
    {1, 1},    {2, 2},    {3, 621},  {4, 629},  {5, 293},  {6, 180},  {7, 295},  {8, 296},  {9, 310},  {12, 620},
    {14, 306}, {15, 628}, {16, 590}, {17, 619}, {18, 579}, {19, 643}, {20, 616}, {22, 584}, {23, 596},
};

// Both ends belong to the range, so 53, 54 and 55 qualify.
constexpr int32_t kFirstOwnSet = 53;
constexpr int32_t kLastOwnSet = 55;
// Divides 256 evenly, so the last name of a vector ends its line and the closing bracket starts a
// new one.
constexpr int32_t kNamesPerLine = 8;

// The returned pointer leads to 128 names, so a caller must subtract 128 from the code before
// indexing.
const char* const* UpperHalf(int32_t mapping) {
  switch (mapping) {
    case kCentralEuropean: return kCentralEuropeanNames;
    case kTurkish: return kTurkishNames;
    case kBaltic: return kBalticNames;
    // Symbol and own encoding would land here too, but VectorText answers for both before it asks
    // for names.
    default: return kWesternNames;
  }
}

// Expects a code from 0 to 255. Code 65 takes entry 33 of the ASCII table, "A"; the upper tables
// end at code 255, which is entry 127, so callers must not go beyond it.
const char* NameOf(int32_t mapping, int code) {
  if (code >= 32 && code <= 126) return kAsciiNames[code - 32];
  if (code >= 128) return UpperHalf(mapping)[code - 128];
  // Codes 0 to 31 and 127 have no glyph but still need a name, because the vector must hold 256
  // entries.
  return ".notdef";
}

}  // namespace

// A linear search over a short table; 0 can mean "no number" because no row uses it.
int32_t NumberOf(int32_t symbol_set) {
  for (const SetNumber& n : kNumbers) {
    if (n.set == symbol_set) return n.number;
  }
  return 0;
}

int32_t MappingOf(int32_t symbol_set) {
  // This test has to come first: sets 53 to 55 have no row in the number table, so the switch
  // below would see 0 and choose Western.
  if (symbol_set >= kFirstOwnSet && symbol_set <= kLastOwnSet) return kOwnEncoding;
  // The choice goes by number, not by set: set 6 becomes 180 and so Turkish, set 12 becomes 620
  // and so Baltic.
  switch (NumberOf(symbol_set)) {
    case 293: return kCentralEuropean;
    case 180: return kTurkish;
    case 620: return kBaltic;
    case 621: return kSymbol;
    // Takes the numbers without a vector of their own, such as 629, and the 0 of an unknown set.
    default: return kWestern;
  }
}

// Builds the operands in the order `put` takes them: the array, the index, then the value. The
// mapping is written into the text unchecked, so it has to be one of the entries 0 to 5.
std::string VectorText(int32_t mapping) {
  std::string text = "mappings " + std::to_string(mapping) + " ";
  if (mapping == kOwnEncoding) return text + "[] put ";
  // The printer takes the vector from its own Symbol font when it runs this text, so no table of
  // symbol names is needed here.
  if (mapping == kSymbol) return text + "/Symbol findfont /Encoding get put ";
  text += "[";
  // An encoding vector is indexed by character code, so the names must come in code order with
  // none left out; a missing one would shift the glyphs after it.
  for (int code = 0; code < 256; ++code) {
    // The slash makes a literal name; without it the interpreter would try to execute the word.
    text += "/";
    text += NameOf(mapping, code);
    // Code 7 ends the first line and code 15 the second. Either way white space follows the name,
    // so the line breaks do not change the array.
    text += (code + 1) % kNamesPerLine == 0 ? "\r\n" : " ";
  }
  return text + "] put ";
}

}  // namespace psencoding
