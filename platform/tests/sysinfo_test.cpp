/*
 * Sets the system version, time zone, clock and random values through winplat::control, then
 * checks that the Win32 calls and the crt calls both report them. The clock is set in milliseconds
 * since 1970, while crt::time gives whole seconds, so some tests multiply a seconds constant by
 * 1000 and add a fraction. Steps within a test build on each other: AdvanceClock and Sleep move on
 * from the time the earlier steps left.
 */
#include "winplat/sysinfo.h"

#include <gtest/gtest.h>

#include <cstring>

#include "support/platform_fixture.h"
#include "winplat/control.h"
#include "winplat/crt.h"
#include "winplat/errors.h"
#include "winplat/sync.h"

namespace {

class SysInfo : public drvtest::PlatformFixture {};

// 2024-03-10 06:59:59 UTC (a Sunday), one second before daylight time starts in US Eastern time.
constexpr int64_t kBeforeSpringForward = 1710053999;

TIME_ZONE_INFORMATION Eastern() {
  TIME_ZONE_INFORMATION z{};
  // Bias is in minutes, with UTC = local time + bias. 300 puts standard time at UTC-5, and adding
  // the daylight bias of -60 gives 240, which is UTC-4.
  z.Bias = 300;
  // A year of 0 marks a yearly rule: the weekday (0 is Sunday) comes after the month, and the day
  // field then counts which such weekday of the month is meant.
  z.StandardDate = SYSTEMTIME{0, 11, 0, 1, 2, 0, 0, 0};  // first Sunday of November, 02:00
  z.DaylightDate = SYSTEMTIME{0, 3, 0, 2, 2, 0, 0, 0};   // second Sunday of March, 02:00
  z.DaylightBias = -60;
  return z;
}

TEST_F(SysInfo, VersionRecordSizesAndPackedVersion) {
  OSVERSIONINFOW info{};
  info.dwOSVersionInfoSize = sizeof info;
  ASSERT_TRUE(GetVersionExW(&info));
  EXPECT_EQ(info.dwMajorVersion, 5u);
  EXPECT_EQ(info.dwMinorVersion, 0u);
  EXPECT_EQ(info.dwBuildNumber, 2195u);
  EXPECT_EQ(info.dwPlatformId, VER_PLATFORM_WIN32_NT);
  // The low byte is the major version, the next byte the minor one, and the high word the build:
  // 2195 is 0x0893.
  EXPECT_EQ(GetVersion(), 0x08930005u);

  unsigned char big[552] = {};
  const DWORD bigSize = sizeof big;
  // The size is the record's first field, so these four bytes are all the call needs to refuse a
  // size that fits neither version record.
  std::memcpy(big, &bigSize, 4);
  EXPECT_FALSE(GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(big)));
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);

  winplat::control::SetOSVersion({4, 10, 1998, VER_PLATFORM_WIN32_WINDOWS, u" A ", 1});
  OSVERSIONINFOEXW ex{};
  ex.dwOSVersionInfoSize = sizeof ex;
  ASSERT_TRUE(GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&ex)));
  EXPECT_EQ(ex.dwMinorVersion, 10u);
  EXPECT_EQ(std::u16string(ex.szCSDVersion), u" A ");
  // Off the NT platform the top bit is set as well: build 1998 is 0x07CE, which becomes 0x87CE,
  // followed by minor 10 (0x0A) and major 4.
  EXPECT_EQ(GetVersion(), 0x87CE0A04u);

  // An injected fault is used up by one call, so the same request succeeds right after it.
  winplat::control::InjectFault(winplat::control::Fault::GetVersionEx);
  EXPECT_FALSE(GetVersionExW(&info));
  EXPECT_TRUE(GetVersionExW(&info));
}

TEST_F(SysInfo, LocalTimeFollowsTheZoneAndItsDaylightRules) {
  winplat::control::SetTimeZone(Eastern());
  winplat::control::SetClock(kBeforeSpringForward * 1000 + 250);
  SYSTEMTIME local{}, utc{};
  GetLocalTime(&local);
  GetSystemTime(&utc);
  EXPECT_EQ(utc.wHour, 6);
  EXPECT_EQ(utc.wMilliseconds, 250);
  EXPECT_EQ(local.wHour, 1);
  EXPECT_EQ(local.wMinute, 59);
  EXPECT_EQ(local.wDayOfWeek, 0);
  TIME_ZONE_INFORMATION z{};
  EXPECT_EQ(GetTimeZoneInformation(&z), TIME_ZONE_ID_STANDARD);
  EXPECT_EQ(z.Bias, 300);

  // This reaches 07:00:00 UTC, which is 02:00 in standard time. The daylight offset applies from
  // that instant, so local time is 07:00 less four hours.
  winplat::control::AdvanceClock(1000);
  GetLocalTime(&local);
  EXPECT_EQ(local.wHour, 3) << "02:00 standard time becomes 03:00 daylight time";
  EXPECT_EQ(local.wMinute, 0);
  EXPECT_EQ(GetTimeZoneInformation(&z), TIME_ZONE_ID_DAYLIGHT);
}

TEST_F(SysInfo, RuntimeTimeCallsUseTheSameClockAndZone) {
  winplat::control::SetTimeZone(Eastern());
  winplat::control::SetClock(kBeforeSpringForward * 1000 + 1250);
  std::time_t now = 0;
  EXPECT_EQ(crt::time(&now), kBeforeSpringForward + 1);
  EXPECT_EQ(now, kBeforeSpringForward + 1);
  crt::timeb tb{};
  crt::ftime(&tb);
  EXPECT_EQ(tb.millitm, 250);
  // The field keeps the standard offset even in daylight time; only dstflag tells that an hour is
  // to be added.
  EXPECT_EQ(tb.timezone, 300);
  EXPECT_EQ(tb.dstflag, 1);
  const std::tm* tm = crt::localtime(&now);
  ASSERT_NE(tm, nullptr);
  // Years count from 1900, and months and days of the year from 0: March 10 in a leap year is 31 +
  // 29 + 10 - 1 = 69.
  EXPECT_EQ(tm->tm_year, 124);
  EXPECT_EQ(tm->tm_mon, 2);
  EXPECT_EQ(tm->tm_mday, 10);
  EXPECT_EQ(tm->tm_hour, 3);
  EXPECT_EQ(tm->tm_isdst, 1);
  EXPECT_EQ(tm->tm_yday, 69);
  // mktime writes to its argument, so it gets a copy instead of the record localtime returned.
  std::tm copy = *tm;
  EXPECT_EQ(crt::mktime(&copy), now);
  std::tm summer{};
  summer.tm_year = 124, summer.tm_mon = 6, summer.tm_mday = 1, summer.tm_hour = 12;
  EXPECT_EQ(crt::mktime(&summer), 1719849600);  // 2024-07-01 16:00 UTC
  // The weekday was left at 0, so a Monday here shows that mktime filled it in.
  EXPECT_EQ(summer.tm_wday, 1);
  EXPECT_EQ(crt::gmtime(&now)->tm_hour, 7);
}

TEST_F(SysInfo, RandomNumbersFollowTheRuntimeGeneratorOrTheConfiguredValues) {
  crt::srand(1);
  const int expected[] = {41, 18467, 6334, 26500, 19169};
  for (int value : expected) EXPECT_EQ(crt::rand(), value);
  // Configured values are cut to the generator's range of 0 to 0x7FFF, so 0x18000 comes out as 0.
  // After the last value the list starts again.
  winplat::control::SetRandomValues({5, 0x18000});
  EXPECT_EQ(crt::rand(), 5);
  EXPECT_EQ(crt::rand(), 0);
  EXPECT_EQ(crt::rand(), 5);
  // An empty list hands back to the seeded generator.
  winplat::control::SetRandomValues({});
  crt::srand(1);
  EXPECT_EQ(crt::rand(), 41);
}

// Whether the clock is frozen, after each of the calls that freeze it or let it run.
TEST_F(SysInfo, TheClockSaysWhetherItIsFrozen) {
  struct Step {
    const char* call;
    void (*run)();
    bool frozen;
  };
  const Step steps[] = {
      {"at first", [] {}, false},
      {"SetClock", [] { winplat::control::SetClock(1000000); }, true},
      {"UseRealClock", [] { winplat::control::UseRealClock(); }, false},
      {"AdvanceClock", [] { winplat::control::AdvanceClock(10); }, true},
      {"Reset", [] { winplat::control::Reset(); }, false},
  };
  // Each step starts from the state the one before it left, so the order counts: AdvanceClock is
  // shown to freeze a clock that was running.
  for (const Step& step : steps) {
    step.run();
    EXPECT_EQ(winplat::control::ClockFrozen(), step.frozen) << "after " << step.call;
  }
}

TEST_F(SysInfo, TickCountAndSleepFollowTheFrozenClock) {
  winplat::control::SetClock(1000000);
  // Only differences from this value are checked, so the test does not depend on where the tick
  // count starts.
  const DWORD start = GetTickCount();
  winplat::control::AdvanceClock(1500);
  EXPECT_EQ(GetTickCount() - start, 1500u);
  Sleep(60000);  // returns at once: the frozen clock moves on instead
  EXPECT_EQ(GetTickCount() - start, 61500u);
  SYSTEMTIME utc{};
  GetSystemTime(&utc);
  EXPECT_EQ(utc.wMinute, 17);  // 1000000 + 61500 ms after 1970-01-01 00:00
  EXPECT_EQ(utc.wSecond, 41);
}

}  // namespace
