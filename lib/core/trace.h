#pragma once
// A one-line trace at each refused input and each fallback, so that a failed job says more than a
// result code. Lines go to the system's debug output (silent unless the platform is asked to show it);
// a test may install a sink of its own to read them.
#include <functional>
#include <string_view>

namespace drvtrace {

// Receives one line, without its trailing newline.
using Sink = std::function<void(std::string_view line)>;

// Formats one line, printf style, and hands it to the installed sink or the debug output. A line longer
// than 511 bytes is cut.
void Trace(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Installs a sink (empty: back to the debug output) and answers the one it replaces.
Sink SetSink(Sink sink);

// Installs a sink for its own lifetime, then puts the previous one back.
class ScopedSink {
 public:
  explicit ScopedSink(Sink sink) : previous_(SetSink(std::move(sink))) {}
  ~ScopedSink() { SetSink(std::move(previous_)); }
  ScopedSink(const ScopedSink&) = delete;
  ScopedSink& operator=(const ScopedSink&) = delete;

 private:
  Sink previous_;
};

}  // namespace drvtrace

#define DRV_TRACE(...) ::drvtrace::Trace(__VA_ARGS__)
