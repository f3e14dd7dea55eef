// The host run as a process of its own, and the files it wrote.
#include "hostrun.h"

#include "support/ps_support.h"

namespace drvhost {

Ran RunHost(std::vector<std::string> args) {
  args.insert(args.begin(), DRVHOST_FILE);
  Ran ran;
  ran.exit = drvtest::RunProgram(args, &ran.output);
  return ran;
}

Ran RunHostOn(const std::string& stateFolder, std::vector<std::string> args) {
  args.insert(args.begin(), {"--state", stateFolder});
  return RunHost(std::move(args));
}

std::optional<Ran> InPrivateMounts(const std::string& script, const std::vector<std::string>& args) {
  if (::geteuid() != 0 || ::access("/usr/bin/unshare", X_OK) != 0) return std::nullopt;
  std::vector<std::string> command = {"/usr/bin/unshare", "--mount", "--propagation", "private", "/bin/sh", "-c",
                                      script, "sh"};
  command.insert(command.end(), args.begin(), args.end());
  Ran ran;
  ran.exit = drvtest::RunProgram(command, &ran.output);
  if (ran.exit == 77 || ran.output.find("mounted\n") == std::string::npos) return std::nullopt;
  return ran;
}

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

size_t Count(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

}  // namespace drvhost
