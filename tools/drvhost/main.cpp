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

// Exit status: 0 done, 1 a step failed, 2 the command line refused, 3 check's answer "prints: no".
constexpr int kExitDoesNotPrint = 3;

// A message on standard error, on one line: a control character it echoes from the command line or a
// file is written as \xNN.
void Say(const std::string& message) {
  std::string line = "drvhost: ";
  for (const unsigned char c : message) {
    if (c < 0x20 || c == 0x7F) {
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
      line += escaped;
    } else {
      line.push_back(static_cast<char>(c));
    }
  }
  line += '\n';
  std::fputs(line.c_str(), stderr);
}

// A command on the printer installed in --state that failed once another run's remove took the printer
// away under it: its error names only the step that failed (the spooler not opening the printer, a
// library that wrote nothing), so the cause goes first.
std::string AfterRemoval(const std::string& error, bool installedAtStart) {
  if (!installedAtStart || drvhost::PrinterInstalled()) return error;
  return "the printer was removed from the state folder while this run used it (another run's remove): " + error;
}

// What a command that finished has changed for good, for the message when its report cannot be written.
std::string gDone;

int Run(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string error;
  auto options = drvhost::ParseOptions(args, &error);
  if (!options) {
    Say(error);
    return 2;
  }
  if (options->help) {
    std::fputs(drvhost::CommandHelp(options->command).c_str(), stdout);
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
  // An install that does not install the printer leaves the state folder as it found it, whatever stopped
  // it: a tree or agent file refused, a printer there already, choices that do not print.
  struct LeaveNothingMade {
    drvhost::RunState& state;
    bool armed;
    ~LeaveNothingMade() {
      if (armed) state.LeaveNothingMade();
    }
  } undo{state, options->command == drvhost::Command::kInstall};
  std::string note;
  if (!state.Open(*options, &note, &error)) {
    Say(error);
    return 1;
  }
  if (!note.empty()) Say(note);
  // On the printer installed in --state, the run takes its model and page language.
  const drvhost::ModelFile models[] = {{drvhost::Language::kPclXl, DRV_MODEL_FILE},
                                       {drvhost::Language::kPcl5, DRV_MODEL_FILE_PCL5},
                                       {drvhost::Language::kPostScript, DRV_MODEL_FILE_PS}};
  if (!state.TakeInstalledPrinter(&*options, models, &error)) {
    Say(error);
    return 2;
  }
  const bool installedAtStart = drvhost::PrinterInstalled();
  // The configuration-exchange library beside the user-interface library reads the tree named here (and
  // writes it back): a regular file of bounded size, or none yet.
  if (!options->config.empty()) {
    if (!drvhost::CheckInputFile(options->config, drvhost::kMaxInputFileBytes, "the configuration tree", &error)) {
      Say(error);
      return 1;
    }
    setenv("CFGXCHG32_TREE", std::filesystem::absolute(options->config).c_str(), 1);
  }
  // The printer model of the language, for every command.
  std::string model;
  for (const drvhost::ModelFile& file : models) {
    if (file.language == options->language) model = file.path;
  }
  if (options->command == drvhost::Command::kCaps) {
    std::string table;
    if (!drvhost::RunCaps(*options, model, DRVUI_LIBRARY_FILE, &table, &error)) {
      Say(AfterRemoval(error, installedAtStart));
      return 1;
    }
    std::fputs(table.c_str(), stdout);
    return 0;
  }
  if (options->command == drvhost::Command::kInstall || options->command == drvhost::Command::kRemove) {
    std::string text;
    const bool install = options->command == drvhost::Command::kInstall;
    if (install && !options->config.empty() && !drvhost::ReadableConfigTree(options->config, &error)) {
      Say(error);
      return 1;
    }
    // remove names the printer as it was installed (the run took its model and language above).
    const bool done = install ? drvhost::RunInstall(model, DRVUI_LIBRARY_FILE, options->agent, options->printer,
                                                    options->language, &text, &error)
                              : drvhost::RunRemove(options->printer, options->language, &text, &error);
    if (!done) {
      Say(error);
      return 1;
    }
    // Lines of the tree the import did not take, or job defaults of it that do not print: the tree is
    // refused and the printer taken out again.
    if (install && !options->config.empty()) {
      bool refused = true;
      std::string refusal = drvhost::RefusedConfigLines(options->config);
      if (refusal.empty()) {
        refusal = drvhost::RefusedConfigDefaults(options->config, model, DRVUI_LIBRARY_FILE, options->printer,
                                                 options->language, &refused);
      }
      if (!refusal.empty()) {
        std::string removed, why;
        if (!drvhost::RunRemove(options->printer, options->language, &removed, &why)) {
          Say(refusal.substr(0, refusal.rfind("; nothing is installed")) + "; the printer stays installed, since " + why);
          return 1;
        }
        Say(refusal);
        return refused ? 2 : 1;
      }
    }
    if (install && !options->config.empty()) text += drvhost::UnimportedConfigTree(options->config, text);
    undo.armed = false;
    gDone = install ? "the printer is installed" : "the printer is removed";
    std::fputs(text.c_str(), stdout);
    return 0;
  }
  if (options->command != drvhost::Command::kPrint) {
    std::string text;
    bool declined = false;
    bool refused = false;
    // What the command kept for good, said when its report cannot be written.
    std::string done;
    if (!drvhost::RunUICommand(*options, model, DRVUI_LIBRARY_FILE, &text, &error, &declined, &refused, &done)) {
      Say(AfterRemoval(error, installedAtStart));
      return refused ? 2 : 1;
    }
    gDone = done;
    std::fputs(text.c_str(), stdout);
    // check's "prints: no" is its own exit status, so that a script can tell it from "yes" and from a
    // failure.
    return declined ? kExitDoesNotPrint : 0;
  }
  if (!options->reference.empty()) {
    std::vector<drvhost::ReferencePage> pages;
    bool refused = false;
    if (!drvhost::WriteReferencePages(*options, model, options->reference, &pages, &error, &refused)) {
      Say(AfterRemoval(error, installedAtStart));
      return refused ? 2 : 1;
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
    Say(AfterRemoval(error, installedAtStart));
    return report.refused ? 2 : 1;
  }
  gDone = "the job is written to " + report.file;
  if (!report.note.empty()) std::printf("note: %s\n", report.note.c_str());
  for (const std::string& call : report.calls) std::printf("%s\n", call.c_str());
  // A job printed on a printer of the run's own, where --state held none, says so beside the model.
  const std::string own = state.PassedOver().empty()
                              ? std::string()
                              : " (a printer of the run's own: none is installed in " + state.PassedOver() + ")";
  std::printf("printer: Trevan %s%s\n", drvhost::HostPrinterModel(*options).c_str(), own.c_str());
  std::printf("job file: %s (%u pages, %llu bytes; the document's %u pages)\n", report.file.c_str(), report.jobPages,
              static_cast<unsigned long long>(report.bytes), report.pages);
  std::fputs(report.shown.c_str(), stdout);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const int code = Run(argc, argv);
  // What the platform met on the way that the user must know (a damaged registry file set aside).
  for (const std::string& notice : winplat::control::TakeNotices()) Say(notice);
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
