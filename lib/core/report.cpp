/*
 * Turns an error into debug output and, for the two kinds that end the process, into termination.
 * Control runs from ReportError to EndProcess, with the shutdown hook called in between for a
 * critical error. Both hooks are process-wide atomics, so they can be exchanged while another
 * thread is reporting.
 */
#include "core/report.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "winplat/user.h"


namespace {

std::atomic<GProcessTerminator> g_terminator{nullptr};
std::atomic<GShutdownHook> g_shutdown{nullptr};

// std::_Exit skips atexit handlers and static destructors, so nothing registered there runs when
// no terminator takes over.
[[noreturn]] void EndProcess(const GErrorReport& report) {
  GProcessTerminator terminator = g_terminator.load();
  if (terminator != nullptr) terminator(report);
  std::_Exit(kAbnormalExitCode);
}

}  // namespace

GProcessTerminator SetProcessTerminator(GProcessTerminator terminator) { return g_terminator.exchange(terminator); }

GShutdownHook SetCriticalErrorShutdown(GShutdownHook hook) { return g_shutdown.exchange(hook); }

std::string ErrorText(int kind, uint32_t id) {
  char text[256];
  // Only the low half is printed: an id of 0x10065 appears as 101.
  const unsigned low = id & 0xFFFFu;
  if (kind == errkind::kCritical) {
    std::snprintf(text, sizeof text,
                  "There has been a critical error and the printer driver cannot continue.  Save your work, and "
                  "exit the current application.  (Error id = %u)",
                  low);
  } else {
    std::snprintf(text, sizeof text, "Error id = %u  (No error string table, yet...)", low);
  }
  return text;
}

void ReportError(int kind, uint16_t id, const char* source, int line, const char* /*message*/) {
  // The text goes to the debug output only; nothing is shown to the user.
  OutputDebugStringA((ErrorText(kind, id) + "\n").c_str());
  if (kind != errkind::kFatal && kind != errkind::kCritical) return;
  const GErrorReport report{kind, id, source != nullptr ? source : "", line, kAbnormalExitCode};
  if (kind == errkind::kCritical) {
    GShutdownHook shutdown = g_shutdown.load();
    if (shutdown != nullptr) shutdown();
  }
  EndProcess(report);
}
