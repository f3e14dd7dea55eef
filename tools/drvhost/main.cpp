// drvhost: the host program. It stands where the application and the spooler stand on Windows: with no
// arguments it draws the built-in sample document on a printer DC of the graphics engine, which loads the
// graphics library, for a Trevan 5150dtn and writes the job to a file; with --reference it writes the
// engine's own drawing of the pages as images to compare the printed job with.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "capsrun.h"
#include "filebytes.h"
#include "hostsetup.h"
#include "install.h"
#include "options.h"
#include "winplat/control.h"
#include "printjob.h"
#include "uirun.h"
#include "version.h"

namespace {

// What a command that finished has changed for good, for the message when its report cannot be written.
std::string gDone;

int Run(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string error;
  auto options = drvhost::ParseOptions(args, &error);
  if (!options) {
    std::fprintf(stderr, "drvhost: %s\n", error.c_str());
    return 2;
  }
  if (options->help) {
    std::fputs(drvhost::UsageText().c_str(), stdout);
    return 0;
  }
  if (options->version) {
    std::printf("%s\n", drv::DriverVersionString());
    return 0;
  }
  std::printf("%s printer driver %s\n", drv::ProductName(), drv::DriverVersionString());

  // The platform's registry and spooler live in the folder named by --state, else in a folder of this
  // run's own; every command then sets up the printer it talks to in it the same way.
  drvhost::RunState state;
  std::string note;
  if (!state.Open(*options, &note, &error)) {
    std::fprintf(stderr, "drvhost: %s\n", error.c_str());
    return 1;
  }
  if (!note.empty()) std::fprintf(stderr, "drvhost: %s\n", note.c_str());
  // The configuration-exchange library beside the user-interface library reads the tree named here (and
  // writes it back): a regular file of bounded size, or none yet.
  if (!options->config.empty()) {
    if (!drvhost::CheckInputFile(options->config, drvhost::kMaxInputFileBytes, "the configuration tree", &error)) {
      std::fprintf(stderr, "drvhost: %s\n", error.c_str());
      return 1;
    }
    setenv("CFGXCHG32_TREE", std::filesystem::absolute(options->config).c_str(), 1);
  }
  // The printer model of the language, for every command.
  const char* model = options->language == drvhost::Language::kPcl5         ? DRV_MODEL_FILE_PCL5
                      : options->language == drvhost::Language::kPostScript ? DRV_MODEL_FILE_PS
                                                                            : DRV_MODEL_FILE;
  if (options->command == drvhost::Command::kCaps) {
    std::string table;
    if (!drvhost::RunCaps(*options, model, DRVUI_LIBRARY_FILE, &table, &error)) {
      std::fprintf(stderr, "drvhost: %s\n", error.c_str());
      return 1;
    }
    std::fputs(table.c_str(), stdout);
    return 0;
  }
  if (options->command == drvhost::Command::kInstall || options->command == drvhost::Command::kRemove) {
    std::string text;
    const bool install = options->command == drvhost::Command::kInstall;
    if (install && !options->config.empty() && !drvhost::ReadableConfigTree(options->config, &error)) {
      std::fprintf(stderr, "drvhost: %s\n", error.c_str());
      return 1;
    }
    const bool done = install ? drvhost::RunInstall(model, DRVUI_LIBRARY_FILE, options->agent,
                                                    drvhost::ModelEntryName(options->printer), &text, &error)
                              : drvhost::RunRemove(&text, &error);
    if (!done) {
      std::fprintf(stderr, "drvhost: %s\n", error.c_str());
      return 1;
    }
    if (install && !options->config.empty()) text += drvhost::UnimportedConfigTree(options->config, text);
    gDone = install ? "the printer is installed" : "the printer is removed";
    std::fputs(text.c_str(), stdout);
    return 0;
  }
  if (options->command != drvhost::Command::kPrint) {
    std::string text;
    if (!drvhost::RunUICommand(*options, model, DRVUI_LIBRARY_FILE, &text, &error)) {
      std::fprintf(stderr, "drvhost: %s\n", error.c_str());
      return 1;
    }
    std::fputs(text.c_str(), stdout);
    return 0;
  }
  if (!options->reference.empty()) {
    std::vector<drvhost::ReferencePage> pages;
    if (!drvhost::WriteReferencePages(*options, model, options->reference, &pages, &error)) {
      std::fprintf(stderr, "drvhost: %s\n", error.c_str());
      return 1;
    }
    for (const drvhost::ReferencePage& page : pages) {
      std::printf("reference: %s", page.file.c_str());
      for (const RECT& r : page.leftOut) {
        std::printf(" --leave-out %ld,%ld,%ld,%ld", static_cast<long>(r.left), static_cast<long>(r.top),
                    static_cast<long>(r.right - r.left), static_cast<long>(r.bottom - r.top));
      }
      std::printf("\n");
    }
    return 0;
  }
  drvhost::JobReport report;
  if (!drvhost::PrintSampleJob(*options, model, &report, &error)) {
    std::fprintf(stderr, "drvhost: %s\n", error.c_str());
    return 1;
  }
  for (const std::string& call : report.calls) std::printf("%s\n", call.c_str());
  std::printf("printer: Trevan %s\n", drvhost::HostPrinterModel(*options).c_str());
  std::printf("job file: %s (%u pages, %llu bytes)\n", report.file.c_str(), report.pages,
              static_cast<unsigned long long>(report.bytes));
  std::fputs(drvhost::ShownDialogs(0, 0).c_str(), stdout);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const int code = Run(argc, argv);
  // What the platform met on the way that the user must know (a damaged registry file set aside).
  for (const std::string& notice : winplat::control::TakeNotices()) std::fprintf(stderr, "drvhost: %s\n", notice.c_str());
  // What the command printed must reach its file: output that could not be written (a full disk) fails
  // the run, whatever the command did.
  errno = 0;
  const bool flushed = std::fflush(stdout) == 0;
  const int cause = errno;
  if (!flushed || std::ferror(stdout)) {
    // A command whose step was done says so: only its report is lost.
    const std::string done = code == 0 && !gDone.empty() ? "; " + gDone + " all the same, only its report is lost" : "";
    std::fprintf(stderr, "drvhost: cannot write the output%s%s%s\n", cause != 0 ? ": " : "",
                 cause != 0 ? std::strerror(cause) : "", done.c_str());
    return code != 0 ? code : 1;
  }
  return code;
}
