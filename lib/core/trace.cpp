/*
 * Formats a line into a fixed buffer, then passes it to the current sink or, with none installed,
 * to the debug output. One mutex guards the sink for both Trace and SetSink.
 */
#include "core/trace.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>

#include "winplat/user.h"
#include "winplat/lockrank.h"

namespace drvtrace {
namespace {

winplat::RankedMutex& SinkMutex() {
  static winplat::RankedMutex m{winplat::LockId::kTrace};
  return m;
}

Sink& CurrentSink() {
  static Sink sink;
  return sink;
}

}  // namespace

void Trace(const char* format, ...) {
  char buffer[512];
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  if (n < 0) return;
  Sink sink;
  {
    std::lock_guard lock(SinkMutex());
    // The sink is copied so that it runs after the lock is released and may itself trace or call
    // SetSink.
    sink = CurrentSink();
  }
  if (sink) {
    sink(std::string_view(buffer));
    return;
  }
  std::string line = "drv: ";
  line += buffer;
  line += '\n';
  OutputDebugStringA(line.c_str());
}

Sink SetSink(Sink sink) {
  std::lock_guard lock(SinkMutex());
  Sink previous = std::move(CurrentSink());
  CurrentSink() = std::move(sink);
  return previous;
}

}  // namespace drvtrace
