// Version, clock, time zone and the runtime's random source, all set through the control interface.
#include "winplat/sysinfo.h"

#include <chrono>
#include <cstring>
#include <mutex>
#include <vector>

#include "clock.h"
#include "state.h"
#include "winplat/control.h"
#include "winplat/errors.h"
#include "winplat/lockrank.h"

namespace winplat::detail {
namespace {

// Keeps one process-wide record of version, clock, time zone and preset random values, and answers
// the Windows calls from it. The control functions write the record and the API functions read it,
// both under its mutex. Times travel as seconds or milliseconds since 1970; SplitSeconds turns
// them into calendar fields and JoinSeconds goes the other way. The clock is either frozen at a
// stored value or read from the system. NowMillis and the bias functions take the mutex
// themselves, so they must be called after it is let go.
struct SysInfo {
  winplat::RankedMutex mutex{winplat::LockId::kSysInfo};
  control::OSVersion version;
  bool frozen = false;
  int64_t frozenMillis = 0;
  TIME_ZONE_INFORMATION zone{};
  std::vector<int> randomValues;
  size_t randomNext = 0;
};

// Made on first use and not destroyed, so code that runs during static destruction can still reach
// it.
SysInfo& Info() {
  static auto* info = new SysInfo;
  return *info;
}

// The names are 26 characters long; the zeroed structure supplies their terminators, and its zero
// transition months mean no daylight time.
TIME_ZONE_INFORMATION UtcZone() {
  TIME_ZONE_INFORMATION zone{};
  const std::u16string name = u"Coordinated Universal Time";
  name.copy(zone.StandardName, name.size());
  name.copy(zone.DaylightName, name.size());
  return zone;
}

int64_t RealMillis() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// Set during static initialisation; GetTickCount counts from here.
const int64_t gLoadMillis = RealMillis();

bool IsLeap(int64_t y) { return y % 4 == 0 && (y % 100 != 0 || y % 400 == 0); }
int DaysInMonth(int64_t y, int m) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeap(y) ? 29 : days[m - 1];
}

// Days since 1970-01-01 of a civil date.
int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d) {
  // Years are counted from March, so that a leap day falls at the end of the year and shifts no
  // later month.
  y -= m <= 2;
  // Rounds down for negative years too: -1 gives era -1, not 0.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  // The day within the March-based year: 1 March gives 0, 1 January gives 306.
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 400 years have 146097 days, and 719468 is the count from 0000-03-01 to 1970-01-01, which
  // therefore gives 0.
  return era * 146097 + doe - 719468;
}

// Local seconds of a transition rule in a year ("day-in-month" form: the n-th weekday, 5 = last).
int64_t TransitionSeconds(const SYSTEMTIME& rule, int64_t year) {
  const int month = rule.wMonth;
  int day;
  // With a year in the rule, wDay is a plain day of the month; without one it picks the n-th
  // weekday.
  if (rule.wYear != 0) {
    day = rule.wDay;
  } else {
    const int64_t first = DaysFromCivil(year, month, 1);
    const int firstWeekday = static_cast<int>(((first % 7) + 11) % 7);  // 1970-01-01 was a Thursday
    // Second Sunday of March 2024: the 1st is a Friday (5), so 1 + 2 + 7 = 10. For the last Sunday
    // of October 2024 the sum is 1 + 5 + 28 = 34, which the loop brings back to 27.
    day = 1 + (rule.wDayOfWeek - firstWeekday + 7) % 7 + (rule.wDay - 1) * 7;
    while (day > DaysInMonth(year, month)) day -= 7;
  }
  return JoinSeconds(year, month, day, rule.wHour, rule.wMinute, rule.wSecond);
}

bool HasDaylight(const TIME_ZONE_INFORMATION& z) { return z.StandardDate.wMonth != 0 && z.DaylightDate.wMonth != 0; }

// Whether daylight time is in force at a time, given as local standard time seconds.
bool InDaylight(const TIME_ZONE_INFORMATION& z, int64_t standardSeconds) {
  if (!HasDaylight(z)) return false;
  SYSTEMTIME st{};
  SplitSeconds(standardSeconds, st);
  const int64_t start = TransitionSeconds(z.DaylightDate, st.wYear);  // in standard time
  // The end rule is given in daylight time; shift it to standard time.
  const int64_t end = TransitionSeconds(z.StandardDate, st.wYear) - int64_t(z.StandardBias - z.DaylightBias) * 60;
  // Where daylight time runs over the turn of the year, start lies after end and the two outer
  // parts of the year count. The start second is in, the end second is out.
  return start < end ? (standardSeconds >= start && standardSeconds < end)
                     : (standardSeconds >= start || standardSeconds < end);
}

// Per thread, as in the Microsoft runtime: seeding one thread leaves the sequences of the others
// alone.
thread_local unsigned tSeed = 1;

}  // namespace

int64_t NowMillis() {
  SysInfo& s = Info();
  std::lock_guard lock(s.mutex);
  return s.frozen ? s.frozenMillis : RealMillis();
}

// Returns false and changes nothing while the clock runs, so a call with 0 merely asks whether it
// is frozen.
bool AdvanceFrozenClock(int64_t millis) {
  SysInfo& s = Info();
  std::lock_guard lock(s.mutex);
  if (!s.frozen) return false;
  s.frozenMillis += millis;
  return true;
}

// The bias is in minutes, with UTC = local + bias. The rules are compared in standard time, hence
// the shift by the standard bias before the test.
int32_t BiasAtUtc(int64_t utcSeconds, bool* daylight) {
  SysInfo& s = Info();
  std::lock_guard lock(s.mutex);
  const auto& z = s.zone;
  const bool dst = InDaylight(z, utcSeconds - int64_t(z.Bias + z.StandardBias) * 60);
  if (daylight) *daylight = dst;
  return z.Bias + (dst ? z.DaylightBias : z.StandardBias);
}

// With a DaylightBias of -60 and a start at 02:00, a local 02:30 on that day passes the first test
// but not the second (01:30), so the skipped hour counts as standard. The hour that occurs twice
// in autumn fails the first test and is standard too.
int32_t BiasAtLocal(int64_t localSeconds, bool* daylight) {
  SysInfo& s = Info();
  std::lock_guard lock(s.mutex);
  const auto& z = s.zone;
  // Read as standard time first; a local time that lies in daylight time when read so is daylight.
  const bool dst = InDaylight(z, localSeconds) &&
                   InDaylight(z, localSeconds + int64_t(z.DaylightBias - z.StandardBias) * 60);
  if (daylight) *daylight = dst;
  return z.Bias + (dst ? z.DaylightBias : z.StandardBias);
}

int32_t StandardBias() {
  SysInfo& s = Info();
  std::lock_guard lock(s.mutex);
  return s.zone.Bias + s.zone.StandardBias;
}

void SplitSeconds(int64_t seconds, SYSTEMTIME& out) {
  int64_t days = seconds / 86400;
  int64_t rest = seconds % 86400;
  // Division truncates towards zero, so times before 1970 need a borrow: -1 becomes day -1 and
  // 86399 seconds, 23:59:59 on 1969-12-31.
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  // Civil date from days since 1970 (inverse of DaysFromCivil).
  const int64_t z = days + 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  // Takes the leap days out before dividing by 365, so that the last day of a leap year does not
  // spill into the next one.
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int64_t d = doy - (153 * mp + 2) / 5 + 1;
  // Months 10 and 11 of the March-based year are January and February, which belong to the next
  // civil year.
  const int64_t m = mp < 10 ? mp + 3 : mp - 9;
  const int64_t y = yoe + era * 400 + (m <= 2);
  out.wYear = static_cast<WORD>(y);
  out.wMonth = static_cast<WORD>(m);
  out.wDay = static_cast<WORD>(d);
  out.wDayOfWeek = static_cast<WORD>(((days % 7) + 11) % 7);
  out.wHour = static_cast<WORD>(rest / 3600);
  out.wMinute = static_cast<WORD>(rest / 60 % 60);
  out.wSecond = static_cast<WORD>(rest % 60);
  out.wMilliseconds = 0;
}

int64_t JoinSeconds(int64_t year, int64_t month, int64_t day, int64_t hour, int64_t minute, int64_t second) {
  // Months outside 1..12 carry into the year, as mktime normalises them.
  int64_t m0 = month - 1;
  // Month 0 of 2024 has m0 = -1 and becomes December 2023; month 14 becomes February 2025. Days
  // and smaller units need no such step, since they carry in the sum below.
  year += m0 >= 0 ? m0 / 12 : -((11 - m0) / 12);
  m0 = ((m0 % 12) + 12) % 12;
  return (DaysFromCivil(year, m0 + 1, 1) + day - 1) * 86400 + hour * 3600 + minute * 60 + second;
}

// Counts from 0: 1 January gives 0.
int DayOfYear(int year, int month, int day) {
  return static_cast<int>(DaysFromCivil(year, month, day) - DaysFromCivil(year, 1, 1));
}

int NextRandom() {
  {
    SysInfo& s = Info();
    std::lock_guard lock(s.mutex);
    if (!s.randomValues.empty()) {
      // Preset values repeat from the start once used up, are shared by all threads and leave the
      // seed untouched.
      const int value = s.randomValues[s.randomNext++ % s.randomValues.size()];
      return value & 0x7FFF;
    }
  }
  tSeed = tSeed * 214013u + 2531011u;  // the Microsoft runtime's generator
  return static_cast<int>((tSeed >> 16) & 0x7FFF);
}

void SeedRandom(unsigned seed) { tSeed = seed; }

// The frozen time can stay as it is, because it is read only while frozen is set and both ways of
// freezing write it first.
void ResetSysInfo() {
  SysInfo& s = Info();
  std::lock_guard lock(s.mutex);
  s.version = control::OSVersion{};
  s.frozen = false;
  s.zone = UtcZone();
  s.randomValues.clear();
  s.randomNext = 0;
}

}  // namespace winplat::detail

using winplat::detail::Info;

BOOL GetVersionExW(OSVERSIONINFOW* info) {
  if (!info) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const DWORD size = info->dwOSVersionInfoSize;
  if (size != sizeof(OSVERSIONINFOW) && size != sizeof(OSVERSIONINFOEXW)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  // Asked after the argument checks, so a malformed call reports its own error. An injected code
  // of 0 stands for the default error.
  DWORD injected = 0;
  if (winplat::detail::TakeFault(winplat::control::Fault::GetVersionEx, injected)) {
    SetLastError(injected ? injected : ERROR_INVALID_FUNCTION);
    return FALSE;
  }
  winplat::control::OSVersion v;
  {
    auto& s = Info();
    std::lock_guard lock(s.mutex);
    v = s.version;
  }
  // Clears everything behind the size field. That also terminates szCSDVersion, into which at most
  // 127 characters are copied.
  std::memset(reinterpret_cast<BYTE*>(info) + sizeof(DWORD), 0, size - sizeof(DWORD));
  info->dwMajorVersion = v.major;
  info->dwMinorVersion = v.minor;
  info->dwBuildNumber = v.build;
  info->dwPlatformId = v.platformId;
  v.servicePack.copy(info->szCSDVersion, std::min<size_t>(v.servicePack.size(), 127));
  if (size == sizeof(OSVERSIONINFOEXW)) {
    auto* ex = reinterpret_cast<OSVERSIONINFOEXW*>(info);
    ex->wProductType = v.productType;
  }
  return TRUE;
}

DWORD GetVersion() {
  winplat::control::OSVersion v;
  {
    auto& s = Info();
    std::lock_guard lock(s.mutex);
    v = s.version;
  }
  // Major in the low byte, minor in the next, build in the high word: 5.1.2600 packs to
  // 0x0A280105. The top bit marks a platform other than NT.
  DWORD packed = (v.major & 0xFF) | ((v.minor & 0xFF) << 8);
  if (v.platformId == VER_PLATFORM_WIN32_NT)
    packed |= (v.build & 0x7FFF) << 16;
  else
    packed |= 0x80000000u | ((v.build & 0x7FFF) << 16);
  return packed;
}

DWORD GetTimeZoneInformation(TIME_ZONE_INFORMATION* info) {
  if (!info) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return TIME_ZONE_ID_INVALID;
  }
  {
    auto& s = Info();
    std::lock_guard lock(s.mutex);
    *info = s.zone;
  }
  // From here on the lock is free, as NowMillis and BiasAtUtc each take it.
  if (!winplat::detail::HasDaylight(*info)) return TIME_ZONE_ID_UNKNOWN;
  bool daylight = false;
  winplat::detail::BiasAtUtc(winplat::detail::NowMillis() / 1000, &daylight);
  return daylight ? TIME_ZONE_ID_DAYLIGHT : TIME_ZONE_ID_STANDARD;
}

namespace {
void FillTime(SYSTEMTIME* time, bool local) {
  if (!time) return;
  const int64_t millis = winplat::detail::NowMillis();
  // Rounds down, so that the milliseconds stay within 0..999: -1 ms becomes second -1 and 999 ms.
  int64_t seconds = millis / 1000 - (millis % 1000 < 0);
  const int64_t ms = millis - seconds * 1000;
  if (local) seconds -= int64_t(winplat::detail::BiasAtUtc(seconds, nullptr)) * 60;
  winplat::detail::SplitSeconds(seconds, *time);
  // Must follow SplitSeconds, which sets the milliseconds to 0.
  time->wMilliseconds = static_cast<WORD>(ms);
}
}  // namespace

void GetSystemTime(SYSTEMTIME* time) { FillTime(time, false); }
void GetLocalTime(SYSTEMTIME* time) { FillTime(time, true); }

void GetSystemTimeAsFileTime(FILETIME* time) {
  if (!time) return;
  // A FILETIME counts steps of 100 ns from 1601; the constant is the milliseconds from then to
  // 1970.
  const uint64_t ticks = static_cast<uint64_t>(winplat::detail::NowMillis() + 11644473600000LL) * 10000u;
  time->dwLowDateTime = static_cast<DWORD>(ticks);
  time->dwHighDateTime = static_cast<DWORD>(ticks >> 32);
}

// Follows the platform clock, frozen or not, and wraps after 2^32 ms, about 49.7 days.
DWORD GetTickCount() { return static_cast<DWORD>(winplat::detail::NowMillis() - winplat::detail::gLoadMillis); }

namespace winplat::control {

void SetOSVersion(const OSVersion& version) {
  auto& s = detail::Info();
  std::lock_guard lock(s.mutex);
  s.version = version;
}

// Sets the time without delivering timers; AdvanceClock is the call that does so.
void SetClock(int64_t unixMillis) {
  auto& s = detail::Info();
  std::lock_guard lock(s.mutex);
  s.frozen = true;
  s.frozenMillis = unixMillis;
}

void AdvanceClock(int64_t millis) {
  {
    auto& s = detail::Info();
    std::lock_guard lock(s.mutex);
    if (!s.frozen) {
      s.frozen = true;
      // Reads the system clock directly, because NowMillis would take the mutex already held here.
      // The block ends before RunClock for the same reason.
      s.frozenMillis = detail::RealMillis();
    }
  }
  // Forward, the timers that fall due on the way are delivered; backward, the clock only moves.
  if (millis >= 0) detail::RunClock(millis);
  else detail::AdvanceFrozenClock(millis);
}

void UseRealClock() {
  auto& s = detail::Info();
  std::lock_guard lock(s.mutex);
  s.frozen = false;
}

bool ClockFrozen() {
  auto& s = detail::Info();
  std::lock_guard lock(s.mutex);
  return s.frozen;
}

void SetTimeZone(const TIME_ZONE_INFORMATION& zone) {
  auto& s = detail::Info();
  std::lock_guard lock(s.mutex);
  s.zone = zone;
}

// An empty list returns NextRandom to the seeded generator.
void SetRandomValues(std::vector<int> values) {
  auto& s = detail::Info();
  std::lock_guard lock(s.mutex);
  s.randomValues = std::move(values);
  s.randomNext = 0;
}

}  // namespace winplat::control
