#pragma once
// Helpers of the PostScript tests: the job's lines, the TBCP decoder for jobs in binary mode, and the
// renderer (Ghostscript) that runs a job from a temporary folder, renders it to PNG and measures each
// page's ink.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace drvtest {

// The job's text split at CR LF (a lone CR or LF stays inside its line).
std::vector<std::string> PsLines(std::string_view text);
inline std::vector<std::string> PsLines(const std::vector<uint8_t>& bytes) {
  return PsLines(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}
// How often the needle occurs in the text.
size_t CountOf(std::string_view text, std::string_view needle);

// Undoes TBCP quoting: byte 1 followed by b stands for b exclusive-or 64. ok is false when a quote byte
// ends the data or quotes a byte that is never quoted.
struct TbcpDecoded {
  bool ok = true;
  std::vector<uint8_t> bytes;
};
TbcpDecoded DecodeTbcp(const std::vector<uint8_t>& quoted);

// The whole file's bytes, read in large pieces; empty when it cannot be read.
std::string ReadFileBytes(const std::string& path);

// Runs the program (a path, no shell) with the arguments and collects what it prints on standard output
// and standard error; the exit code, or -1 when it did not run or end normally.
int RunProgram(const std::vector<std::string>& arguments, std::string* output);

// Runs the shell script (its arguments $1...) as root in a mount namespace of its own, so that what it
// mounts ends with it; its exit code and output as RunProgram. Nothing when this system gives the test
// no such namespace or mount; the script says "mounted" once its mounts are made and exits 77 when one is
// refused.
std::optional<int> RunInPrivateMounts(const std::string& script, const std::vector<std::string>& args,
                                      std::string* output);
// Mount lines for RunInPrivateMounts that make the folder $1 read-only.
inline constexpr char kReadOnlyFolder[] =
    "mount --bind \"$1\" \"$1\" && mount -o remount,ro,bind \"$1\" \"$1\" || exit 77\n"
    "echo mounted\n";

// Whether the renderer can be run on this machine.
bool HaveGhostscript();

struct GhostscriptRun {
  int exit_code = -1;
  std::string output;                  // what it printed (stdout and stderr)
  std::vector<std::string> png_pages;  // the PNG file of each page rendered
  std::vector<double> ink;             // per page: the sum of the C, M, Y and K coverage
  // A clean run: exit code 0 and no PostScript error reported.
  bool Clean() const;
};

// Writes the job to a new temporary folder and runs the renderer on it: once to PNG at a low resolution,
// once for the ink coverage of each page. The folder is removed afterwards unless keep is set.
GhostscriptRun RunGhostscript(const std::vector<uint8_t>& job, bool keep = false);
inline GhostscriptRun RunGhostscript(std::string_view job, bool keep = false) {
  return RunGhostscript(std::vector<uint8_t>(job.begin(), job.end()), keep);
}
// As RunGhostscript, for a job that keeps files on the printer's disk: every `diskPrefix` in the job
// becomes a folder of the run's temporary folder, the only place where the renderer may write.
GhostscriptRun RunGhostscriptWithDisk(std::string_view job, std::string_view diskPrefix, bool keep = false);

// Runs the renderer once on the job with the options given (the device and its settings among them) and
// loads nothing: the files it wrote, named out-001.<extension> on, are listed in png_pages and stay in a
// new temporary folder, which `RemoveRunFolder` removes. No ink is measured.
GhostscriptRun RunGhostscriptWith(std::string_view job, const std::vector<std::string>& options,
                                  std::string_view extension);
void RemoveRunFolder(const GhostscriptRun& run);

}  // namespace drvtest
