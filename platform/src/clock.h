#pragma once
// Internal: the controllable clock and zone, shared by the system-time calls and the C runtime's.
#include <cstdint>

#include "winplat/types.h"

namespace winplat::detail {

// Milliseconds since 1970-01-01 00:00 UTC on the platform clock.
int64_t NowMillis();
// Moves a frozen clock on; false (and nothing changes) while the clock runs in real time.
bool AdvanceFrozenClock(int64_t millis);
// Moves the clock on as AdvanceClock and Sleep do: a frozen clock stops at each timer that falls due to
// deliver it (timers.cpp); a running one only delivers what is due.
void RunClock(int64_t millis);
// The bias (minutes, UTC = local + bias) in force at a UTC time, and whether it is daylight time.
int32_t BiasAtUtc(int64_t utcSeconds, bool* daylight);
// The same for a local time (for mktime); a local time in the skipped hour counts as standard time.
int32_t BiasAtLocal(int64_t localSeconds, bool* daylight);
// The zone's standard bias (Bias + StandardBias).
int32_t StandardBias();

// Calendar arithmetic on seconds since 1970 (proleptic Gregorian).
void SplitSeconds(int64_t seconds, SYSTEMTIME& out);  // milliseconds left 0
int64_t JoinSeconds(int64_t year, int64_t month, int64_t day, int64_t hour, int64_t minute, int64_t second);
int DayOfYear(int year, int month, int day);  // 0-based

// The per-thread random generator of the runtime, or the sequence set through the control interface.
int NextRandom();
void SeedRandom(unsigned seed);

}  // namespace winplat::detail
