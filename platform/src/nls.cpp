// Code pages, conversions and the default language, over tables built from glibc's iconv.
#include "winplat/winnls.h"

#include <iconv.h>
#include <locale.h>
#include <wctype.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "codepage.h"
#include "state.h"
#include "winplat/control.h"
#include "winplat/crt.h"
#include "winplat/errors.h"
#include "winplat/unicode.h"
#include "winplat/lockrank.h"

namespace winplat::detail {
namespace {

// Answers code-page and language queries and converts text between byte pages and UTF-16. UTF-8
// goes through the Unicode helpers; every other page is served from a table built through iconv at
// its first lookup and kept in a locked map. Both conversion calls resolve the symbolic page,
// check their arguments, convert the whole input into a local string and only then report its
// length or copy it out. The current ANSI page, OEM page and language are atomics, read without
// that lock.
constexpr UINT kDefaultAnsi = 1252;
constexpr UINT kDefaultOem = 437;
constexpr LANGID kDefaultLanguage = 0x0409;

std::atomic<UINT> gAnsi{kDefaultAnsi};
std::atomic<UINT> gOem{kDefaultOem};
std::atomic<LANGID> gLanguage{kDefaultLanguage};

// Both ends are inclusive.
struct LeadRange {
  uint8_t first, last;
};

// Lead-byte ranges of the double-byte pages.
std::vector<LeadRange> LeadRanges(UINT codePage) {
  // A page with no ranges here is treated by BuildTable as single-byte: its bytes are tried one at
  // a time and no pairs are looked for.
  switch (codePage) {
    case 932: return {{0x81, 0x9F}, {0xE0, 0xFC}};
    case 936:
    case 949:
    case 950: return {{0x81, 0xFE}};
    case 1361: return {{0x84, 0xD3}, {0xD8, 0xDE}, {0xE0, 0xF9}};
    default: return {};
  }
}

std::string IconvName(UINT codePage) { return codePage == 874 ? "WINDOWS-874" : "CP" + std::to_string(codePage); }

// Converts a short byte sequence to exactly one UTF-16 unit; 0 when the sequence is not one whole
// character of the page.
char16_t ConvertOne(iconv_t cd, const char* bytes, size_t length) {
  ::iconv(cd, nullptr, nullptr, nullptr, nullptr);
  // The reset above clears what an earlier failed sequence may have left in the descriptor, which
  // BuildTable reuses for the whole page.
  char* in = const_cast<char*>(bytes);
  size_t inLeft = length;
  char out[8];
  char* outPtr = out;
  size_t outLeft = sizeof out;
  if (::iconv(cd, &in, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1)) return 0;
  // A converter may hold a character back in case a combining one follows; without the flush it
  // would be missing from the size check.
  if (::iconv(cd, nullptr, nullptr, &outPtr, &outLeft) == static_cast<size_t>(-1)) return 0;  // flush
  // Two bytes are one UTF-16 unit. A surrogate pair (four bytes) or a sequence giving several
  // characters is refused, since a table slot holds a single unit.
  if (inLeft != 0 || outPtr - out != 2) return 0;
  // Low byte first: AC 20 gives 0x20AC. The unsigned casts keep bytes from 0x80 up from being
  // sign-extended.
  return static_cast<char16_t>(static_cast<uint8_t>(out[0]) | (static_cast<uint8_t>(out[1]) << 8));
}

// Made once and kept for the whole run. An explicit locale object makes classification independent
// of the process's current locale; null when neither spelling is installed.
locale_t UnicodeLocale() {
  static locale_t locale = [] {
    locale_t l = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
    return l ? l : ::newlocale(LC_CTYPE_MASK, "C.utf8", nullptr);
  }();
  return locale;
}

// The C1 character type of a character, as the runtime's table for a code page holds it.
uint16_t ClassifyUnicode(char16_t ch) {
  using namespace crt;
  const wint_t c = ch;
  if (c == 0x09) return kControl | kSpace | kBlank;  // tab, as the system classifies it
  if (c == 0xA0) return kSpace | kBlank;             // no-break space
  if (c == 0xB2 || c == 0xB3 || c == 0xB9) return kDigit | kPunct;  // superscript digits
  locale_t l = UnicodeLocale();
  // The characters answered above keep their types even without a locale; all others then get 0.
  if (!l) return 0;
  uint16_t type = 0;
  if (::iswupper_l(c, l)) type |= kUpper;
  if (::iswlower_l(c, l)) type |= kLower;
  if (::iswdigit_l(c, l)) type |= kDigit;
  if (::iswspace_l(c, l)) type |= kSpace;
  if (::iswpunct_l(c, l)) type |= kPunct;
  if (::iswcntrl_l(c, l)) type |= kControl;
  if (::iswblank_l(c, l)) type |= kBlank;
  if (::iswxdigit_l(c, l)) type |= kHex;
  if (::iswalpha_l(c, l)) type |= kAlpha;
  if (type & kDigit) type &= static_cast<uint16_t>(~kAlpha);
  return type;
}

// Returns null for UTF-8, for 0 and for a page iconv does not know. The order of the steps
// matters: lead bytes are marked first, single bytes are mapped before pairs so that they win in
// the reverse table, and character types come last because they read the finished single-byte
// entries.
std::unique_ptr<CodePageTable> BuildTable(UINT codePage) {
  if (codePage == CP_UTF8 || codePage == 0) return nullptr;
  const std::string name = IconvName(codePage);
  iconv_t cd = ::iconv_open("UTF-16LE", name.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return nullptr;
  auto table = std::make_unique<CodePageTable>();
  table->codePage = codePage;
  for (const auto& range : LeadRanges(codePage))
    for (int b = range.first; b <= range.last; ++b) table->lead[b] = true;
  table->doubleByte = !LeadRanges(codePage).empty();
  // Has to be set before the loop below, which stores unicodeDefault for bytes that do not decode.
  if (codePage == 932) table->unicodeDefault = 0x30FB;
  // Indexed by UTF-16 unit. A length of 0 marks "no mapping"; the code alone could not, because
  // U+0000 maps to code 0.
  table->reverse.assign(65536, 0);
  table->reverseLength.assign(65536, 0);
  for (int b = 0; b < 256; ++b) {
    if (table->lead[b]) continue;
    const char byte = static_cast<char>(b);
    // ConvertOne answers 0 for failure, so the zero byte, whose character really is 0, is handled
    // apart.
    char16_t ch = b == 0 ? 0 : ConvertOne(cd, &byte, 1);
    bool valid = b == 0 || ch != 0;
    // If iconv refuses 0x81 on page 1252, it becomes U+0081 and counts as valid. On a double-byte
    // page such a byte stays invalid.
    if (!valid && !table->doubleByte) {
      ch = static_cast<char16_t>(b);  // undefined byte of a single-byte page: the same value
      valid = true;
    }
    table->single[b] = valid ? ch : table->unicodeDefault;
    table->singleValid[b] = valid;
    // The lowest byte wins when several give the same character. Invalid bytes are left out, so
    // the default character never maps back to one of them.
    if (valid && table->reverseLength[ch] == 0) {
      table->reverse[ch] = static_cast<uint16_t>(b);
      table->reverseLength[ch] = 1;
    }
  }
  if (table->doubleByte) {
    // Indexed by lead << 8 | trail, with 0 for an unassigned pair: bytes 82 A0 use slot 0x82A0.
    table->pairs.assign(65536, 0);
    for (int lead = 0; lead < 256; ++lead) {
      if (!table->lead[lead]) continue;
      for (int trail = 0x21; trail < 0xFF; ++trail) {
        const char bytes[2] = {static_cast<char>(lead), static_cast<char>(trail)};
        const char16_t ch = ConvertOne(cd, bytes, 2);
        if (ch == 0) continue;
        const uint16_t code = static_cast<uint16_t>(lead << 8 | trail);
        table->pairs[code] = ch;
        // Keeps a single-byte code found earlier, and otherwise the lowest pair: if 0x81E0 and
        // 0x8790 give one character, it is written back as 0x81E0.
        if (table->reverseLength[ch] == 0) {
          table->reverse[ch] = code;
          table->reverseLength[ch] = 2;
        }
      }
    }
  }
  ::iconv_close(cd);
  for (int b = 0; b < 256; ++b)
    table->ctype[b] = (table->lead[b] || !table->singleValid[b]) ? 0 : ClassifyUnicode(table->single[b]);
  return table;
}

winplat::RankedMutex gTablesMutex{winplat::LockId::kNlsTables};
std::map<UINT, std::unique_ptr<CodePageTable>>& Tables() {
  // Never destroyed, so lookups made while static objects are torn down still find the map.
  static auto* tables = new std::map<UINT, std::unique_ptr<CodePageTable>>;
  return *tables;
}

}  // namespace

// The returned pointer stays valid after the lock is released, because entries are never erased or
// replaced. Building happens under the lock, so a page is built once while other threads wait.
const CodePageTable* FindCodePage(UINT codePage) {
  std::lock_guard lock(gTablesMutex);
  auto& tables = Tables();
  auto it = tables.find(codePage);
  // A null result is stored as well, so an unsupported page is tried with iconv only once.
  if (it == tables.end()) it = tables.emplace(codePage, BuildTable(codePage)).first;
  return it->second.get();
}

// Covers ASCII only; entries 128 to 255 stay 0. 'A' gets kUpper, kAlpha and kHex, while 'G' lacks
// kHex.
const std::array<uint16_t, 256>& CLocaleCType() {
  static const std::array<uint16_t, 256> table = [] {
    using namespace crt;
    std::array<uint16_t, 256> t{};
    for (int c = 0; c < 128; ++c) {
      uint16_t type = 0;
      if (c >= 'A' && c <= 'Z') type |= kUpper | kAlpha;
      if (c >= 'a' && c <= 'z') type |= kLower | kAlpha;
      if (c >= '0' && c <= '9') type |= kDigit;
      if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f')) type |= kHex;
      if ((c >= 0x09 && c <= 0x0D) || c == ' ') type |= kSpace;
      // Tab is not blank in this table, unlike in ClassifyUnicode.
      if (c == ' ') type |= kBlank;
      if (c < 0x20 || c == 0x7F) type |= kControl;
      // Must follow the letter and digit tests, since it takes whatever printable characters they
      // left.
      if (c > 0x20 && c < 0x7F && !(type & (kAlpha | kDigit))) type |= kPunct;
      t[c] = type;
    }
    return t;
  }();
  return table;
}

// Built tables are kept: their contents do not depend on these settings.
void ResetNls() {
  gAnsi = kDefaultAnsi;
  gOem = kDefaultOem;
  gLanguage = kDefaultLanguage;
}

}  // namespace winplat::detail

namespace {

using winplat::detail::CodePageTable;

// Resolves the symbolic pages; 0 for pages that are not offered.
UINT ResolvePage(UINT codePage) {
  if (codePage == CP_ACP || codePage == CP_THREAD_ACP) return GetACP();
  if (codePage == CP_OEMCP) return GetOEMCP();
  // Any other page comes back unchanged, known or not; callers learn that it is unsupported from a
  // null FindCodePage.
  return codePage;
}

// Strict UTF-8 decoding; false when an invalid sequence was replaced.
bool DecodeUtf8(std::string_view in, std::u16string& out) {
  out = winplat::Utf8ToUtf16(in);
  // A replaced sequence encodes to other bytes than it came from, so the comparison fails, while a
  // genuine U+FFFD in the input still compares equal. The output is filled either way.
  return winplat::Utf16ToUtf8(out) == in;
}

// Decodes to the end even after bad input and leaves it to the caller to refuse the result. Each
// step consumes at least one byte and emits one unit, so the output is never longer than the
// input.
bool DecodePage(const CodePageTable& t, std::string_view in, std::u16string& out) {
  bool valid = true;
  out.clear();
  out.reserve(in.size());
  for (size_t i = 0; i < in.size(); ++i) {
    const auto b = static_cast<uint8_t>(in[i]);
    if (!t.lead[b]) {
      valid = valid && t.singleValid[b];
      out.push_back(t.single[b]);
      continue;
    }
    if (i + 1 < in.size()) {
      const auto trail = static_cast<uint8_t>(in[i + 1]);
      if (const char16_t ch = t.pairs[static_cast<size_t>(b << 8 | trail)]) {
        out.push_back(ch);
        ++i;
        continue;
      }
      // A trail below 0x40 is left to be decoded by itself: 81 0A gives the default character and
      // then the line feed, so the line break survives.
      if (trail >= 0x40) ++i;  // an unknown pair counts as one bad character
    }
    // Reached for an unknown pair and for a lead byte that ends the input.
    valid = false;
    out.push_back(t.unicodeDefault);
  }
  return valid;
}

}  // namespace

UINT GetACP() { return winplat::detail::gAnsi; }
UINT GetOEMCP() { return winplat::detail::gOem; }

BOOL IsValidCodePage(UINT codePage) {
  // Symbolic pages are not resolved here; the comparison rejects them.
  return (codePage == CP_UTF8 || (codePage > CP_THREAD_ACP && winplat::detail::FindCodePage(codePage))) ? TRUE
                                                                                                          : FALSE;
}

BOOL GetCPInfo(UINT codePage, CPINFO* info) {
  const UINT page = ResolvePage(codePage);
  if (!info || (page != CP_UTF8 && !winplat::detail::FindCodePage(page))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *info = CPINFO{};
  info->DefaultChar[0] = '?';
  if (page == CP_UTF8) {
    info->MaxCharSize = 4;
    return TRUE;
  }
  // Cannot be null: the check above found this page, and tables are never dropped.
  const CodePageTable* t = winplat::detail::FindCodePage(page);
  info->MaxCharSize = t->doubleByte ? 2 : 1;
  size_t slot = 0;
  for (int b = 0; b < 256 && slot + 1 < MAX_LEADBYTES; ++b) {
    // Skips ahead to the first byte of a run, so each range is written once as first and last.
    // Page 932 gives 81 9F E0 FC, followed by zeros.
    if (!t->lead[b] || (b > 0 && t->lead[b - 1])) continue;
    int last = b;
    while (last + 1 < 256 && t->lead[last + 1]) ++last;
    info->LeadByte[slot++] = static_cast<BYTE>(b);
    info->LeadByte[slot++] = static_cast<BYTE>(last);
  }
  return TRUE;
}

BOOL IsDBCSLeadByteEx(UINT codePage, BYTE testChar) {
  // UTF-8 and unsupported pages have no table and answer FALSE without setting an error.
  const CodePageTable* t = winplat::detail::FindCodePage(ResolvePage(codePage));
  return (t && t->lead[testChar]) ? TRUE : FALSE;
}

BOOL IsDBCSLeadByte(BYTE testChar) { return IsDBCSLeadByteEx(CP_ACP, testChar); }

int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR multiByte, int byteCount, LPWSTR wide, int wideCount) {
  const UINT page = ResolvePage(codePage);
  if (!multiByte || byteCount == 0 || byteCount < -1 || wideCount < 0 || (wideCount > 0 && !wide)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const CodePageTable* table = page == CP_UTF8 ? nullptr : winplat::detail::FindCodePage(page);
  if (page != CP_UTF8 && !table) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // MB_PRECOMPOSED is accepted for table pages but changes nothing; for UTF-8 it is an error.
  if ((flags & ~(MB_PRECOMPOSED | MB_ERR_INVALID_CHARS)) || (page == CP_UTF8 && (flags & MB_PRECOMPOSED))) {
    SetLastError(ERROR_INVALID_FLAGS);
    return 0;
  }
  // With -1 the terminator is converted and counted, so "Hi" gives 3. With an explicit count no
  // terminator is added.
  const size_t length = byteCount == -1 ? std::char_traits<char>::length(multiByte) + 1 : size_t(byteCount);
  std::u16string out;
  const std::string_view in(multiByte, length);
  const bool valid = table ? DecodePage(*table, in, out) : DecodeUtf8(in, out);
  if (!valid && (flags & MB_ERR_INVALID_CHARS)) {
    SetLastError(ERROR_NO_UNICODE_TRANSLATION);
    return 0;
  }
  // A sizing call has already done the full conversion, so invalid input fails here just as it
  // would with a buffer.
  if (wideCount == 0) return static_cast<int>(out.size());
  // Nothing is written to a buffer that is too small.
  if (out.size() > static_cast<size_t>(wideCount)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  out.copy(wide, out.size());
  return static_cast<int>(out.size());
}

int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR wide, int wideCount, LPSTR multiByte, int byteCount,
                        LPCSTR defaultChar, LPBOOL usedDefaultChar) {
  const UINT page = ResolvePage(codePage);
  if (!wide || wideCount == 0 || wideCount < -1 || byteCount < 0 || (byteCount > 0 && !multiByte)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const CodePageTable* table = page == CP_UTF8 ? nullptr : winplat::detail::FindCodePage(page);
  if (page != CP_UTF8 && !table) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const size_t length = wideCount == -1 ? winplat::WideLength(wide) + 1 : size_t(wideCount);
  const std::u16string_view in(wide, length);
  std::string out;
  if (page == CP_UTF8) {
    if (defaultChar || usedDefaultChar) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
    if (flags & ~WC_ERR_INVALID_CHARS) {
      SetLastError(ERROR_INVALID_FLAGS);
      return 0;
    }
    out = winplat::Utf16ToUtf8(in);
    // An unpaired surrogate has no UTF-8 form and does not survive the round trip, which is how it
    // is detected.
    if ((flags & WC_ERR_INVALID_CHARS) && winplat::Utf8ToUtf16(out) != in) {
      SetLastError(ERROR_NO_UNICODE_TRANSLATION);
      return 0;
    }
  } else {
    // These flags are accepted, but none of them alters the conversion below.
    if (flags & ~(WC_COMPOSITECHECK | WC_DEFAULTCHAR | WC_NO_BEST_FIT_CHARS | 0x10 /*WC_SEPCHARS*/ | 0x20)) {
      SetLastError(ERROR_INVALID_FLAGS);
      return 0;
    }
    // Takes two bytes only when the first is a lead byte of this page and a second one follows; a
    // null or empty default gives "?".
    std::string fallback = defaultChar && *defaultChar ? std::string(defaultChar, table->lead[uint8_t(*defaultChar)] &&
                                                                                      defaultChar[1] ? 2 : 1)
                                                       : std::string("?");
    bool usedDefault = false;
    for (size_t i = 0; i < in.size(); ++i) {
      const char16_t ch = in[i];
      // Skips the low half while ch keeps the high one, so D83D DE00 yields one fallback, not two.
      if (ch >= 0xD800 && ch <= 0xDBFF && i + 1 < in.size() && in[i + 1] >= 0xDC00 && in[i + 1] <= 0xDFFF) ++i;
      const uint8_t n = (ch >= 0xD800 && ch <= 0xDFFF) ? 0 : table->reverseLength[ch];
      if (n == 0) {
        out += fallback;
        usedDefault = true;
      } else if (n == 1) {
        out.push_back(static_cast<char>(table->reverse[ch]));
      } else {
        out.push_back(static_cast<char>(table->reverse[ch] >> 8));
        out.push_back(static_cast<char>(table->reverse[ch] & 0xFF));
      }
    }
    // Set before the size checks, so a sizing call or a buffer that is too small reports it too.
    if (usedDefaultChar) *usedDefaultChar = usedDefault ? TRUE : FALSE;
  }
  if (byteCount == 0) return static_cast<int>(out.size());
  if (out.size() > static_cast<size_t>(byteCount)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  out.copy(multiByte, out.size());
  return static_cast<int>(out.size());
}

LANGID GetSystemDefaultLangID() { return winplat::detail::gLanguage; }
LANGID GetUserDefaultLangID() { return winplat::detail::gLanguage; }
// The language widens to an LCID with zero upper bits: 0x0409 becomes 0x00000409.
LCID GetSystemDefaultLCID() { return winplat::detail::gLanguage; }
LCID GetUserDefaultLCID() { return winplat::detail::gLanguage; }

namespace winplat {

std::u16string AnsiToWide(std::string_view text) {
  // An empty string must return early, because a count of 0 is an error to the conversion call.
  if (text.empty()) return {};
  // The first call measures and the second fills. The explicit length keeps embedded zeros; a
  // failure gives 0 and so an empty string.
  const int n = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::u16string out(static_cast<size_t>(n), u'\0');
  if (n > 0) MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
  return out;
}

std::string WideToAnsi(std::u16string_view text) {
  if (text.empty()) return {};
  // The null default arguments are required when the ANSI page is UTF-8, which refuses them
  // otherwise.
  const int n = WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  if (n > 0)
    WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
  return out;
}

}  // namespace winplat

namespace winplat::control {

// Stored unchecked. With a page that has no table, conversions through CP_ACP fail and AnsiToWide
// returns an empty string.
void SetAnsiCodePage(UINT codePage) { detail::gAnsi = codePage; }
void SetOemCodePage(UINT codePage) { detail::gOem = codePage; }
void SetLanguage(LANGID language) { detail::gLanguage = language; }

}  // namespace winplat::control
