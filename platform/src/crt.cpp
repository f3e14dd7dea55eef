// The C runtime stand-ins: classification tables per code page, a library's runtime locale, time and
// random numbers through the platform clock, and file opening through the Windows path namespace.
#include "winplat/crt.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "clock.h"
#include "codepage.h"
#include "winplat/files.h"
#include "winplat/unicode.h"
#include "winplat/winnls.h"

namespace crt {

// Answers C runtime calls from the platform's own code page tables, clock and path mapping. Code
// page 0 stands for the "C" locale throughout: Set turns a locale name into a code page, and the
// conversions and the character size work from that stored page. Time calls read the clock in
// milliseconds, floor it to seconds and break it into one tm per thread that localtime, gmtime and
// mktime share, so a later call overwrites an earlier result. File calls reject null or empty
// paths with EINVAL, then translate the path and hand over to the host's C library.
int CharTypeInCodePage(unsigned char c, UINT codePage) {
  if (codePage == 0) return winplat::detail::CLocaleCType()[c];
  const auto* table = winplat::detail::FindCodePage(codePage);
  // A page without a table puts the character in no class, since 0 has no class bit set.
  return table ? table->ctype[c] : 0;
}

bool IsLeadByteInCodePage(unsigned char c, UINT codePage) {
  // The "C" locale is single-byte, so no byte can start a pair.
  if (codePage == 0) return false;
  const auto* table = winplat::detail::FindCodePage(codePage);
  return table && table->lead[c];
}

// ---- RuntimeLocale -------------------------------------------------------------------------------

namespace {

bool EqualsNoCase(const char* a, const char* b) {
  // Setting bit 0x20 maps 'C' (0x43) to 'c' (0x63). The test is exact as long as one side holds
  // only letters, as the literals passed in this file do.
  for (; *a && *b; ++a, ++b)
    if ((*a | 0x20) != (*b | 0x20)) return false;
  // The loop stops at the shorter string's end, so this is true only when both ended together;
  // "AC" does not match "ACP".
  return *a == *b;
}

// The code page a locale name selects: 0 for "C", else the page; false for names not understood.
bool CodePageOfName(const char* name, UINT& codePage) {
  if (EqualsNoCase(name, "C") || EqualsNoCase(name, "POSIX")) {
    codePage = 0;
    return true;
  }
  // As with setlocale, an empty name asks for the environment's default locale.
  if (*name == 0) {
    codePage = GetACP();
    return true;
  }
  // The last dot counts, so dots inside the language part do not cut the page short: "a.b.932"
  // selects "932".
  const char* dot = std::strrchr(name, '.');
  if (!dot) {
    codePage = GetACP();  // a language without a code page uses its ANSI page
    return true;
  }
  const char* page = dot + 1;
  if (EqualsNoCase(page, "ACP")) {
    codePage = GetACP();
    return true;
  }
  if (EqualsNoCase(page, "OCP")) {
    codePage = GetOEMCP();
    return true;
  }
  // Checking for digits first keeps signs, spaces and trailing text away from strtoul, and five
  // digits cap the value at 99999, which fits a UINT.
  if (*page == 0 || std::strspn(page, "0123456789") != std::strlen(page) || std::strlen(page) > 5) return false;
  codePage = static_cast<UINT>(std::strtoul(page, nullptr, 10));
  // codePage is already overwritten when this is false; Set passes a local variable, so a refused
  // name leaves the locale as it was.
  return codePage != CP_UTF8 && winplat::detail::FindCodePage(codePage) != nullptr;
}

}  // namespace

// Follows setlocale: a null name only queries, and both refusals come before the first write. The
// returned pointer belongs to names_ and is good until that entry is next changed.
const char* RuntimeLocale::Set(int category, const char* name) {
  if (category < kAll || category > kTime) return nullptr;
  // kAll reports the kCType entry, which can differ from the others once a category has been set
  // alone.
  const int shown = category == kAll ? kCType : category;
  if (!name) return names_[shown].c_str();
  UINT page = 0;
  if (!CodePageOfName(name, page)) return nullptr;
  // Only the page survives in the stored name: "German_Germany.1252" is kept as ".1252".
  const std::string text = page == 0 ? std::string(1, 'C') : '.' + std::to_string(page);
  if (category == kAll) {
    for (std::string& each : names_) each = text;
  } else {
    names_[category] = text;
  }
  // Conversions depend on the character type category alone, so setting kTime, for example,
  // changes a name but not the page in use.
  if (category == kAll || category == kCType) codePage_ = page;
  return names_[shown].c_str();
}

int RuntimeLocale::MaxCharSize() const {
  const auto* table = codePage_ ? winplat::detail::FindCodePage(codePage_) : nullptr;
  return table && table->doubleByte ? 2 : 1;
}

bool RuntimeLocale::MultiByteToWide(std::string_view in, std::u16string& out) const {
  out.clear();
  if (codePage_ == 0) {
    // Going through unsigned char keeps byte 0xE9 as U+00E9; a signed char would be extended to
    // 0xFFE9.
    for (char c : in) out.push_back(static_cast<unsigned char>(c));
    return true;
  }
  // MultiByteToWideChar returns 0 for a zero length, which the test below would take for a
  // failure.
  if (in.empty()) return true;
  // The first pass only measures and rejects invalid bytes, so on failure out stays empty; the
  // second pass fills a string of exactly that size.
  const int n = MultiByteToWideChar(codePage_, MB_ERR_INVALID_CHARS, in.data(), static_cast<int>(in.size()),
                                    nullptr, 0);
  if (n <= 0) return false;
  out.resize(static_cast<size_t>(n));
  MultiByteToWideChar(codePage_, MB_ERR_INVALID_CHARS, in.data(), static_cast<int>(in.size()), out.data(), n);
  return true;
}

bool RuntimeLocale::WideToMultiByte(std::u16string_view in, std::string& out) const {
  out.clear();
  if (codePage_ == 0) {
    for (char16_t c : in) {
      // The "C" locale has one byte per character, so U+0100 and above cannot be expressed. out
      // keeps what was converted before that character.
      if (c > 0xFF) return false;
      out.push_back(static_cast<char>(c));
    }
    return true;
  }
  if (in.empty()) return true;
  // Win32 replaces characters the page lacks with a default one and still succeeds; the flag turns
  // that silent loss into a failure.
  BOOL usedDefault = FALSE;
  const int n = WideCharToMultiByte(codePage_, 0, in.data(), static_cast<int>(in.size()), nullptr, 0, nullptr,
                                    &usedDefault);
  if (n <= 0 || usedDefault) return false;
  out.resize(static_cast<size_t>(n));
  // No flag is needed here, because the measuring pass has shown that nothing is replaced.
  WideCharToMultiByte(codePage_, 0, in.data(), static_cast<int>(in.size()), out.data(), n, nullptr, nullptr);
  return true;
}

// ---- Time and random numbers ---------------------------------------------------------------------

namespace {

thread_local std::tm tTm;

// Expects seconds already shifted to the wanted zone; daylight only sets the flag and moves no
// field.
std::tm* Fill(int64_t seconds, bool daylight) {
  SYSTEMTIME st{};
  winplat::detail::SplitSeconds(seconds, st);
  tTm = std::tm{};
  // SYSTEMTIME has full years and months from 1, tm has years since 1900 and months from 0: March
  // 2024 becomes 124 and 2.
  tTm.tm_year = st.wYear - 1900;
  tTm.tm_mon = st.wMonth - 1;
  tTm.tm_mday = st.wDay;
  tTm.tm_hour = st.wHour;
  tTm.tm_min = st.wMinute;
  tTm.tm_sec = st.wSecond;
  tTm.tm_wday = st.wDayOfWeek;
  tTm.tm_yday = winplat::detail::DayOfYear(st.wYear, st.wMonth, st.wDay);
  tTm.tm_isdst = daylight ? 1 : 0;
  return &tTm;
}

// Division truncates toward zero, so a negative remainder needs one more step down: -1500 gives -1
// - 1 = -2, while -2000 stays -2.
int64_t FloorSeconds(int64_t millis) { return millis / 1000 - (millis % 1000 < 0 ? 1 : 0); }

}  // namespace

std::time_t time(std::time_t* out) {
  const std::time_t now = static_cast<std::time_t>(FloorSeconds(winplat::detail::NowMillis()));
  if (out) *out = now;
  return now;
}

void ftime(crt::timeb* out) {
  if (!out) return;
  // One reading serves both parts, so seconds and milliseconds belong to the same instant.
  const int64_t millis = winplat::detail::NowMillis();
  const int64_t seconds = FloorSeconds(millis);
  bool daylight = false;
  winplat::detail::BiasAtUtc(seconds, &daylight);
  out->time = static_cast<std::time_t>(seconds);
  // Flooring keeps this in 0 to 999 even before 1970: -1500 - (-2 * 1000) = 500.
  out->millitm = static_cast<unsigned short>(millis - seconds * 1000);
  out->timezone = static_cast<short>(winplat::detail::StandardBias());
  out->dstflag = daylight ? 1 : 0;
}

std::tm* localtime(const std::time_t* time) {
  if (!time || *time < 0) return nullptr;
  bool daylight = false;
  const int32_t bias = winplat::detail::BiasAtUtc(*time, &daylight);
  // The bias is UTC minus local time in minutes, so a bias of -60 adds 3600 seconds.
  return Fill(static_cast<int64_t>(*time) - int64_t(bias) * 60, daylight);
}

std::tm* gmtime(const std::time_t* time) {
  if (!time || *time < 0) return nullptr;
  return Fill(*time, false);
}

std::time_t mktime(std::tm* local) {
  if (!local) return -1;
  // The fields are read into one number before Fill clears the shared buffer, so passing the
  // pointer localtime returned works. Widening first keeps an extreme year or month from
  // overflowing int.
  const int64_t localSeconds = winplat::detail::JoinSeconds(int64_t(local->tm_year) + 1900, int64_t(local->tm_mon) + 1,
                                                            local->tm_mday, local->tm_hour, local->tm_min,
                                                            local->tm_sec);
  bool daylight = false;
  // The UTC time is not known yet, so the bias is looked up by local time; tm_isdst from the
  // caller is not consulted.
  const int32_t bias = winplat::detail::BiasAtLocal(localSeconds, &daylight);
  const int64_t utc = localSeconds + int64_t(bias) * 60;
  // Times before 1970 fail before the caller's structure is touched; on success it is rewritten
  // with normalized fields.
  if (utc < 0) return -1;
  *local = *Fill(localSeconds, daylight);
  return static_cast<std::time_t>(utc);
}

void srand(unsigned seed) { winplat::detail::SeedRandom(seed); }
int rand() { return winplat::detail::NextRandom(); }

// ---- Files ---------------------------------------------------------------------------------------

namespace {

// Keeps the mode letters glibc understands; drops the Microsoft ones ('t', 'c', 'n', ...).
std::string PosixMode(std::string_view mode) {
  std::string out;
  for (char c : mode) {
    if (c == ',') break;  // ",ccs=..." encodings are not offered
    if (c == 'r' || c == 'w' || c == 'a' || c == '+' || c == 'b' || c == 'x') out.push_back(c);
  }
  return out;
}

// Reads the bytes in the ANSI code page; the native path that comes out is UTF-8.
std::string NarrowPath(const char* path) { return winplat::NativePath(winplat::AnsiToWide(path)); }

}  // namespace

std::FILE* fopen(const char* path, const char* mode) {
  if (!path || !mode || !*path) {
    errno = EINVAL;
    return nullptr;
  }
  // The std:: qualifier matters: an unqualified name would call this function again.
  return std::fopen(NarrowPath(path).c_str(), PosixMode(mode).c_str());
}

int remove(const char* path) {
  if (!path || !*path) {
    errno = EINVAL;
    return -1;
  }
  return std::remove(NarrowPath(path).c_str());
}

int rename(const char* oldPath, const char* newPath) {
  if (!oldPath || !newPath || !*oldPath || !*newPath) {
    errno = EINVAL;
    return -1;
  }
  return std::rename(NarrowPath(oldPath).c_str(), NarrowPath(newPath).c_str());
}

}  // namespace crt

std::FILE* _wfopen(const WCHAR* path, const WCHAR* mode) {
  if (!path || !mode || !*path) {
    errno = EINVAL;
    return nullptr;
  }
  // The mode takes the same filter as in crt::fopen, but the path skips the ANSI step, so
  // characters outside that page survive.
  const std::string posixMode = crt::PosixMode(winplat::Utf16ToUtf8(mode));
  return std::fopen(winplat::NativePath(path).c_str(), posixMode.c_str());
}

int _wremove(const WCHAR* path) {
  if (!path || !*path) {
    errno = EINVAL;
    return -1;
  }
  return std::remove(winplat::NativePath(path).c_str());
}

int _wrename(const WCHAR* oldPath, const WCHAR* newPath) {
  if (!oldPath || !newPath || !*oldPath || !*newPath) {
    errno = EINVAL;
    return -1;
  }
  return std::rename(winplat::NativePath(oldPath).c_str(), winplat::NativePath(newPath).c_str());
}
