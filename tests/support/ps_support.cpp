/*
 * Runs PostScript jobs through Ghostscript and gathers what a test can check: exit code, messages,
 * page files and ink coverage. The Ghostscript helpers write the job into a new temporary folder,
 * start the renderer with RunProgram and then look for numbered page files. RunJob renders twice,
 * once for images and once for ink, while RunGhostscriptWith renders once with the caller's
 * options. The other helpers read files, split and count text, decode quoted binary data and run
 * scripts in private mounts.
 */
#include "support/ps_support.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace drvtest {

namespace {
constexpr char kGhostscript[] = "/usr/bin/gs";
}  // namespace

std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string bytes;
  // The last read usually comes up short and fails, so gcount decides whether bytes remain: 70000
  // bytes arrive as 65536 and then 4464. A file that cannot be opened gives an empty string.
  char piece[1 << 16];
  while (in.read(piece, sizeof piece) || in.gcount() > 0) bytes.append(piece, static_cast<size_t>(in.gcount()));
  return bytes;
}

// Returns the exit code, 127 when the program could not be started, or -1 when the pipe or the
// wait fails or a signal ended the program. The first argument must be a path, since posix_spawn
// does not search PATH.
int RunProgram(const std::vector<std::string>& arguments, std::string* output) {
  std::vector<char*> argv;
  for (const auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  // Both ends close on exec: a program another thread starts meanwhile keeps no end of this pipe open.
  int pipe_fds[2];
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) return -1;
  // posix_spawn, not fork: the child shares the test program's memory until it runs the program, where a
  // fork copied the page tables of the sanitizers' large memory and made the parent fault on every page
  // it wrote afterwards.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Both output streams share the pipe. The copies made by dup2 do not close on exec, unlike the
  // pipe's own descriptors.
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 2);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // While the parent held this write end, the read loop below would never see the end of the
  // output.
  close(pipe_fds[1]);
  if (spawned != 0) {
    close(pipe_fds[0]);
    return 127;  // as a shell answers a program it could not run
  }
  char buffer[4096];
  ssize_t n = 0;
  // The pipe is emptied before the wait: a child with more output than the pipe holds would
  // otherwise block, with the parent waiting for it. A read broken off by a signal is repeated.
  while ((n = read(pipe_fds[0], buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR)) {
    if (n > 0) output->append(buffer, static_cast<size_t>(n));
  }
  close(pipe_fds[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::optional<int> RunInPrivateMounts(const std::string& script, const std::vector<std::string>& args,
                                      std::string* output) {
  // An empty result means that the script could not be tried here, which a caller can tell from a
  // script that failed.
  if (geteuid() != 0 || access("/usr/bin/unshare", X_OK) != 0) return std::nullopt;
  // The word "sh" after the script becomes $0, so args start at $1.
  std::vector<std::string> command = {"/usr/bin/unshare", "--mount", "--propagation", "private", "/bin/sh", "-c",
                                      script, "sh"};
  command.insert(command.end(), args.begin(), args.end());
  std::string ran;
  const int exit = RunProgram(command, &ran);
  if (output) *output += ran;
  // The script has to print a line "mounted" once its mounts are in place; without it, or with
  // exit code 77, there is no result. Searching ran rather than output keeps a caller's earlier
  // text from matching.
  if (exit == 77 || ran.find("mounted\n") == std::string::npos) return std::nullopt;
  return exit;
}

std::vector<std::string> PsLines(std::string_view text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    // Only CR LF ends a line; a lone CR or LF stays in the text. A final CR LF adds no empty line,
    // but one in the middle does: "a\r\n\r\nb" gives "a", "" and "b".
    const size_t end = text.find("\r\n", start);
    if (end == std::string_view::npos) {
      lines.emplace_back(text.substr(start));
      break;
    }
    lines.emplace_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

size_t CountOf(std::string_view text, std::string_view needle) {
  // An empty needle would match at the same place forever. Matches do not overlap: "aa" occurs
  // once in "aaa".
  if (needle.empty()) return 0;
  size_t count = 0;
  for (size_t at = text.find(needle); at != std::string_view::npos; at = text.find(needle, at + needle.size()))
    ++count;
  return count;
}

TbcpDecoded DecodeTbcp(const std::vector<uint8_t>& quoted) {
  TbcpDecoded decoded;
  for (size_t i = 0; i < quoted.size(); ++i) {
    // Byte 1 is the quote mark, and the byte after it has bit 64 flipped: 01 44 decodes to 04. A
    // quote mark at the very end has nothing to decode and stops the loop.
    if (quoted[i] != 1) {
      decoded.bytes.push_back(quoted[i]);
      continue;
    }
    if (i + 1 >= quoted.size()) {
      decoded.ok = false;
      break;
    }
    const uint8_t b = quoted[++i] ^ 64;
    switch (b) {
      // Only these control codes may be quoted. Another one clears ok, but its byte is kept and
      // decoding goes on.
      case 1: case 3: case 4: case 5: case 17: case 19: case 20: case 27: case 28: break;
      default: decoded.ok = false; break;
    }
    decoded.bytes.push_back(b);
  }
  return decoded;
}

bool HaveGhostscript() { return access(kGhostscript, X_OK) == 0; }

bool GhostscriptRun::Clean() const {
  // An error message counts even when the program exits with 0.
  return exit_code == 0 && output.find("Error:") == std::string::npos &&
         output.find("Unrecoverable") == std::string::npos;
}

namespace {

// Runs the job from a new temporary folder; with a disk prefix, every occurrence in the job names the
// folder's "disk" folder, which the renderer may write.
GhostscriptRun RunJob(std::string_view job, bool keep, std::string_view diskPrefix) {
  GhostscriptRun run;
  std::error_code error;
  std::string pattern = (std::filesystem::temp_directory_path(error) / "drvps-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) return run;
  const std::filesystem::path folder = pattern;
  const std::filesystem::path job_file = folder / "job.ps";
  std::string text(job);
  std::vector<std::string> permit;
  if (!diskPrefix.empty()) {
    const std::string disk = (folder / "disk").string() + "/";
    std::filesystem::create_directories(folder / "disk", error);
    // The search goes on behind the inserted path, so a prefix that also occurs in that path is
    // not replaced again.
    for (size_t at = text.find(diskPrefix); at != std::string::npos; at = text.find(diskPrefix, at + disk.size()))
      text.replace(at, diskPrefix.size(), disk);
    // -dSAFER limits file access, so the disk folder has to be permitted by name.
    permit.push_back("--permit-file-all=" + disk);
  }
  {
    std::ofstream out(job_file, std::ios::binary);
    // The block closes the file here, so the job is fully written before Ghostscript opens it.
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
  }
  std::vector<std::string> args = {kGhostscript, "-q", "-dSAFER"};
  args.insert(args.end(), permit.begin(), permit.end());
  args.insert(args.end(), {"-dBATCH", "-dNOPAUSE", "-sDEVICE=png16m", "-r20",
                           "-sOutputFile=" + (folder / "page-%03d.png").string(), job_file.string()});
  run.exit_code = RunProgram(args, &run.output);
  // Pages are numbered from 1 without gaps, so the first missing file ends the list.
  for (int page = 1;; ++page) {
    char name[32];
    std::snprintf(name, sizeof name, "page-%03d.png", page);
    if (!std::filesystem::exists(folder / name)) break;
    run.png_pages.push_back((folder / name).string());
  }
  // The second run prints its coverage to standard output, so it gets a string of its own and
  // run.output keeps only the first run's messages.
  std::string coverage;
  args = {kGhostscript, "-q", "-dSAFER"};
  args.insert(args.end(), permit.begin(), permit.end());
  args.insert(args.end(), {"-dBATCH", "-dNOPAUSE", "-sDEVICE=inkcov", "-r20", "-sOutputFile=-", job_file.string()});
  const int ink_exit = RunProgram(args, &coverage);
  // The first run's failure takes precedence over the second's.
  if (ink_exit != 0 && run.exit_code == 0) run.exit_code = ink_exit;
  std::istringstream lines(coverage);
  std::string line;
  while (std::getline(lines, line)) {
    double c = 0, m = 0, y = 0, k = 0;
    char cmyk[8] = {};
    // Lines of another form are skipped. "0.1 0.2 0 0.5 CMYK OK" adds 0.8, the sum of the four
    // inks; %7s leaves room for the terminator in cmyk.
    if (std::sscanf(line.c_str(), " %lf %lf %lf %lf %7s", &c, &m, &y, &k, cmyk) == 5 &&
        std::string(cmyk) == "CMYK")
      run.ink.push_back(c + m + y + k);
  }
  // Without keep the paths in png_pages outlive their files, so only their number is of use.
  if (!keep) std::filesystem::remove_all(folder, error);
  return run;
}

}  // namespace

GhostscriptRun RunGhostscript(const std::vector<uint8_t>& job, bool keep) {
  return RunJob(std::string_view(reinterpret_cast<const char*>(job.data()), job.size()), keep, {});
}

GhostscriptRun RunGhostscriptWith(std::string_view job, const std::vector<std::string>& options,
                                  std::string_view extension) {
  GhostscriptRun run;
  std::error_code error;
  std::string pattern = (std::filesystem::temp_directory_path(error) / "drvps-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) return run;
  const std::filesystem::path folder = pattern;
  const std::filesystem::path job_file = folder / "job.ps";
  {
    std::ofstream out(job_file, std::ios::binary);
    out.write(job.data(), static_cast<std::streamsize>(job.size()));
  }
  std::vector<std::string> args = {kGhostscript, "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE"};
  args.insert(args.end(), options.begin(), options.end());
  args.push_back("-sOutputFile=" + (folder / ("out-%03d." + std::string(extension))).string());
  args.push_back(job_file.string());
  run.exit_code = RunProgram(args, &run.output);
  for (int page = 1;; ++page) {
    char name[32];
    std::snprintf(name, sizeof name, "out-%03d.", page);
    // name ends in the dot, so extension is given without one: "out-001." and "txt" make
    // "out-001.txt".
    const std::filesystem::path file = folder / (name + std::string(extension));
    if (!std::filesystem::exists(file)) break;
    run.png_pages.push_back(file.string());
  }
  // RemoveRunFolder finds the folder through the first page, so a run without pages has to remove
  // it here.
  if (run.png_pages.empty()) std::filesystem::remove_all(folder, error);
  return run;
}

void RemoveRunFolder(const GhostscriptRun& run) {
  if (run.png_pages.empty()) return;
  std::error_code error;
  const std::filesystem::path folder = std::filesystem::path(run.png_pages[0]).parent_path();
  // The name check limits the removal to folders made by the runs above, even if a test filled
  // png_pages by hand.
  if (folder.filename().string().rfind("drvps-", 0) == 0) std::filesystem::remove_all(folder, error);
}

GhostscriptRun RunGhostscriptWithDisk(std::string_view job, std::string_view diskPrefix, bool keep) {
  return RunJob(job, keep, diskPrefix);
}

}  // namespace drvtest
