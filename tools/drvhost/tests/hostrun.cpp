// The host run as a process of its own, and the files it wrote.
#include "hostrun.h"

#include <sstream>

#include "support/ps_support.h"

namespace drvhost {

Ran RunHost(std::vector<std::string> args) {
  // The program's path becomes argument zero; `args` is this function's own copy, so the caller's
  // list stays as it was.
  args.insert(args.begin(), DRVHOST_FILE);
  Ran ran;
  ran.exit = drvtest::RunProgram(args, &ran.output);
  return ran;
}

Ran RunHostOn(const std::string& stateFolder, std::vector<std::string> args) {
  // Goes in before RunHost puts the program ahead of it, so {"caps"} runs as DRVHOST_FILE --state
  // <folder> caps.
  args.insert(args.begin(), {"--state", stateFolder});
  return RunHost(std::move(args));
}

namespace {
constexpr char kStrace[] = "/usr/bin/strace";
}  // namespace

bool HostTracing() {
  std::string traced;
  // An strace that is installed may still be denied tracing, so a trial trace of /bin/true must
  // also exit 0; without the file, the trial is not started.
  return ::access(kStrace, X_OK) == 0 &&
         drvtest::RunProgram({kStrace, "-f", "-qq", "-o", "/dev/null", "-e", "trace=none", "/bin/true"}, &traced) == 0;
}

std::vector<std::string> TracedHostCommand(const std::string& stateFolder, const std::vector<std::string>& traceOptions,
                                           const std::vector<std::string>& args, const std::string& log) {
  // The sanitizer's leak check does not run under a tracer.
  std::vector<std::string> command = {kStrace, "-f", "-qq", "-o", log, "-E", "ASAN_OPTIONS=detect_leaks=0"};
  // These must stand before DRVHOST_FILE: strace takes the first word that is not an option as the
  // program, and all words after it as that program's own.
  command.insert(command.end(), traceOptions.begin(), traceOptions.end());
  command.insert(command.end(), {DRVHOST_FILE, "--state", stateFolder});
  command.insert(command.end(), args.begin(), args.end());
  return command;
}

Ran RunTracedHostOn(const std::string& stateFolder, const std::vector<std::string>& traceOptions,
                    const std::vector<std::string>& args, const std::string& log) {
  Ran ran;
  ran.exit = drvtest::RunProgram(TracedHostCommand(stateFolder, traceOptions, args, log), &ran.output);
  return ran;
}

std::optional<Ran> InPrivateMounts(const std::string& script, const std::vector<std::string>& args) {
  Ran ran;
  const std::optional<int> exit = drvtest::RunInPrivateMounts(script, args, &ran.output);
  // No exit code means the script had no mounts to run in; whatever output was collected is
  // dropped.
  if (!exit) return std::nullopt;
  ran.exit = *exit;
  return ran;
}

std::string ReadText(const std::string& path) { return drvtest::ReadFileBytes(path); }

std::vector<uint8_t> ReadBytes(const std::string& path) {
  const std::string bytes = drvtest::ReadFileBytes(path);
  // Each char converts modulo 256, so a byte 0xFF arrives as 255 even where char is signed.
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

size_t Count(const std::string& text, const std::string& part) {
  size_t count = 0;
  // Stepping by one, not by the part's length, finds "aa" twice in "aaa". An empty part matches at
  // every position and the end, giving size + 1.
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  // A final line end adds no empty line: "a\nb\n" gives two lines. A '\r' before the '\n' stays in
  // the line.
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string Joined(const std::vector<std::string>& args) {
  std::string text;
  // Arguments are not quoted, so one holding a space looks like two.
  for (const std::string& arg : args) text += (text.empty() ? "" : " ") + arg;
  return text;
}

}  // namespace drvhost
