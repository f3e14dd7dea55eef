#pragma once
// The one routine through which the driver library reports a failure that it cannot answer through a
// return value, and the hooks that decide what a critical error does to the process.
//
// Kinds: 1 ends the process at once; 2 (critical) first shuts the driver server down, then ends the
// process; every other kind returns to the caller. Callers pass the name of their source file (without
// extension) and the line of the call; the message is always empty.
#include <cstdint>
#include <string>

// Error ids raised through ReportError.
namespace errid {
constexpr uint16_t kOutOfMemory = 101;
constexpr uint16_t kLockAcquire = 301;
constexpr uint16_t kLockRelease = 302;
constexpr uint16_t kUnknownCookie = 501;
}  // namespace errid

// Kinds of ReportError.
namespace errkind {
constexpr int kFatal = 1;
constexpr int kCritical = 2;
}  // namespace errkind

// Exit code with which the process ends on kinds 1 and 2 (the runtime's abnormal termination).
constexpr int kAbnormalExitCode = 3;

void ReportError(int kind, uint16_t id, const char* source, int line, const char* message);

// What ends the process: the report that ends it and the exit code.
struct GErrorReport {
  int kind;
  uint16_t id;
  const char* source;
  int line;
  int exitCode;
};

// Ends the process for a report. It must not return: tests install one that throws. Should an installed
// terminator return anyway, the process ends as without one.
using GProcessTerminator = void (*)(const GErrorReport& report);
// Installs the terminator (null restores the default, which exits at once) and answers the one before.
GProcessTerminator SetProcessTerminator(GProcessTerminator terminator);

// What a critical error shuts down before the process ends: the driver server registers its shutdown
// here. Null (the default) shuts nothing down. Answers the hook installed before.
using GShutdownHook = void (*)();
GShutdownHook SetCriticalErrorShutdown(GShutdownHook hook);

// The text prepared for an error (at most 255 characters): the critical-error text for kind 2, else the
// generic one, each with the low 16 bits of the id.
std::string ErrorText(int kind, uint32_t id);
