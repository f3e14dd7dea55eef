// The device sheet as the user reaches it through the host: Update Now asks the printer through the
// agent and shows what it reported; what the sheet's OK stores reaches later sheets, jobs and the
// configuration tree; the printer picture shows the installed tray.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "compare.h"
#include "hoststate.h"
#include "sheetlisting.h"
#include "support/platform_fixture.h"
#include "support/ps_support.h"
#include "winplat/dialogcontrol.h"
#include "winplat/modules.h"
#include "winplat/unicode.h"
#include "winplat/user.h"
#include "winplat/window.h"

namespace drvhost {
namespace {

INT_PTR CALLBACK QuietProc(HWND, UINT, WPARAM, LPARAM) { return 0; }

class DeviceSheetTest : public drvtest::PlatformFixture {
 protected:
  Ran Host(std::vector<std::string> args) {
    args.insert(args.begin(), {"--state", State()});
    return RunHost(std::move(args));
  }
  // A run that must succeed.
  std::string Succeeds(std::vector<std::string> args) { return RunHostIn(State(), std::move(args)); }
  std::string State() const { return Root() + "/state"; }
  std::string Path(const std::string& name) const { return Root() + "/" + name; }
  void Install(const std::string& config = "") { InstallPrinter(State(), config); }
  // The document sheet closed with OK after the step, its DEVMODE printed: the host's output and the job.
  std::pair<std::string, std::string> PrintWithSheet(const std::string& step) {
    const std::string dm = Path("sheet.dm");
    const std::string job = Path("sheet.pxl");
    Succeeds({"properties", "--set", step, "--out", dm});
    const std::string printed = Succeeds({"--devmode", dm, "-o", job});
    return {printed, ReadText(job)};
  }
};

TEST_F(DeviceSheetTest, UpdateNowTakesThePrintersMemoryAndStartsTheAgentHidden) {
  Install();
  const std::string agent = Path("a.txt");
  std::ofstream(agent) << "MODEL_NAME = text Trevan 5150dtn\nhrMemorySize = number 294912\n";
  const Ran update = Host({"properties", "--device", "--agent", agent, "--click", "Configure/Update Now"});
  ASSERT_EQ(update.exit, 0) << update.output;
  const std::string configure = PagePart(update.output, "Configure");
  EXPECT_NE(configure.find("Total Memory"), std::string::npos) << configure;
  EXPECT_NE(configure.find("\"288\""), std::string::npos) << configure;
  EXPECT_NE(update.output.find("cfgagent.exe  /G /P \"Trevan 5150dtn\" /D "), std::string::npos) << update.output;
  EXPECT_NE(update.output.find("(hidden)"), std::string::npos) << update.output;
}

TEST_F(DeviceSheetTest, UpdateNowWithAnAgentThatReportsOnlyTheMemoryStoresItForTheNextSheet) {
  // The agent reads the installed printer: a file without the model reports that one.
  Install();
  const std::string agent = Path("a.txt");
  std::ofstream(agent) << "hrMemorySize = number 294912\n";
  const std::string update = Succeeds({"properties", "--device", "--agent", agent, "--click", "Configure/Update Now"});
  EXPECT_NE(ControlLine(update, 7091).find("\"Total Memory\" Edit (id 7091) value \"288\""), std::string::npos) << update;
  EXPECT_EQ(update.find("message box"), std::string::npos) << update;
  EXPECT_NE(update.find("program started: "), std::string::npos) << update;
  EXPECT_NE(update.find("cfgagent.exe  /G /P \"Trevan 5150dtn\" /D \"USB001\" (hidden)"), std::string::npos) << update;
  const std::string again = Succeeds({"properties", "--device"});
  EXPECT_NE(ControlLine(again, 7091).find("value \"288\""), std::string::npos) << again;
}

TEST_F(DeviceSheetTest, TheDuplexingUnitSetOnTheDeviceSheetReachesTheDocumentSheetAndTheJob) {
  Install("physical/DuplexUnit=NotInstalled\nphysical/ManualDuplex=Enabled\n");
  EXPECT_NE(Succeeds({"properties"}).find("\"Print on Both Sides (Manually)\" Button"), std::string::npos);
  // Without the unit a two-sided job is turned by hand, and printing leaves the installed options alone.
  auto [manual, manualJob] = PrintWithSheet("Finishing/Print on Both Sides (Manually)=on");
  EXPECT_NE(manual.find("dialog \"Print on Both Sides Instructions\""), std::string::npos) << manual;
  EXPECT_NE(manualJob.find("@PJL SET DUPLEX=OFF"), std::string::npos);
  EXPECT_NE(Succeeds({"properties"}).find("\"Print on Both Sides (Manually)\" Button"), std::string::npos);

  const std::string device = Succeeds({"properties", "--device", "--set", "Configure/Duplexing Unit=on"});
  EXPECT_NE(device.find("device sheet: OK\n"), std::string::npos) << device;
  const std::string listing = Succeeds({"properties"});
  EXPECT_NE(listing.find("\"Print on Both Sides\" Button (id 3011)"), std::string::npos) << ControlLine(listing, 3011);
  EXPECT_EQ(listing.find("(Manually)"), std::string::npos) << ControlLine(listing, 3011);
  auto [printed, job] = PrintWithSheet("Finishing/Print on Both Sides=on");
  EXPECT_NE(job.find("@PJL SET DUPLEX=ON"), std::string::npos);
  EXPECT_EQ(job.find("MANUALDUPLEX"), std::string::npos);
  EXPECT_EQ(printed.find("Instructions"), std::string::npos) << printed;

  // Taken out again, the unit is gone for the document sheet too.
  Succeeds({"properties", "--device", "--set", "Configure/Duplexing Unit=off"});
  EXPECT_NE(Succeeds({"properties"}).find("\"Print on Both Sides (Manually)\" Button"), std::string::npos);
}

TEST_F(DeviceSheetTest, ASecondTrayInstalledOnTheDeviceSheetIsASourceOfTheNextDocumentSheet) {
  Install();
  Succeeds({"properties", "--device", "--set", "Configure/Optional Paper Sources=(None)"});
  const std::string without = ControlLine(Succeeds({"properties"}), 2020);
  EXPECT_NE(without.find("\"Tray 1\""), std::string::npos) << without;
  EXPECT_EQ(without.find("\"Tray 2\""), std::string::npos) << without;
  Succeeds({"properties", "--device", "--set", "Configure/Optional Paper Sources=Tray 2"});
  const std::string with = ControlLine(Succeeds({"properties"}), 2020);
  EXPECT_NE(with.find("choices [\"Automatically Select\", \"Tray 1\", \"Tray 2\"]"), std::string::npos) << with;
}

TEST_F(DeviceSheetTest, TheDeviceSheetsOkExportsThePrintersDefaultsIntoTheFactoryLinesOfTheTree) {
  Install();
  const std::string tree = Path("out.txt");
  std::filesystem::copy_file(DRVHOST_CONFIG_SAMPLE, tree);
  Succeeds({"properties", "--device", "--config", tree});
  const std::vector<std::string> sample = SplitLines(ReadText(DRVHOST_CONFIG_SAMPLE));
  const std::vector<std::string> written = SplitLines(ReadText(tree));
  // The same lines in the same order: comments and imported values as they were, each factory line
  // with the printer's value (the duplex unit's under its lower-case path, which the export writes).
  ASSERT_EQ(written.size(), sample.size()) << ReadText(tree);
  for (size_t i = 0; i < sample.size(); ++i) {
    const std::string path = sample[i].substr(0, sample[i].find('='));
    EXPECT_EQ(written[i].substr(0, written[i].find('=')), path);
    const bool exported = path.rfind("factory/", 0) == 0 && path != "factory/physical/DuplexUnit";
    if (exported) {
      EXPECT_NE(written[i], path + "=x");
    } else {
      EXPECT_EQ(written[i], sample[i]);
    }
  }
  std::string text = ReadText(tree);
  for (const char* line : {"factory/physical/Bundles=QX Trevan 5150dtn\n", "factory/physical/duplexunit=Installed\n",
                           "factory/physical/OptionalPaperSources=K4710B\n", "factory/printing/PaperSize=LETTER\n",
                           "factory/printing/Copies=1\n", "factory/printing/Duplex=FALSE\n"})
    EXPECT_NE(text.find(line), std::string::npos) << line << text;
  // What a sheet stores is what it exports.
  Succeeds({"properties", "--device", "--set", "Configure/Duplexing Unit=off", "--config", tree});
  text = ReadText(tree);
  EXPECT_NE(text.find("factory/physical/duplexunit=NotInstalled\n"), std::string::npos) << text;
}

// The export writes back every line of the user's tree that is not a factory value it sets, as it was:
// notes without '=', a note before the first feature, comments and lines of any length, blank and
// indented lines, line ends of both kinds, a last line without its end. The tree keeps its permissions,
// its link stays a link (the file it names is replaced), no temporary file stays beside it, and two
// exports at once each leave a whole tree.
TEST_F(DeviceSheetTest, TheExportKeepsTheUsersLinesThePermissionsAndTheLink) {
  Install();
  const std::string longComment = "# " + std::string(5000, 'c');
  const std::string longFeature = "printing/WatermarkText=" + std::string(70000, 'w');
  const std::vector<std::string> kept = {
      "a note before the first feature, without an equals sign",
      longComment,
      "",
      "   # an indented comment\r",
      longFeature,
      "=a line with no path",
      "!note=a mark line the library does not know",
      "factory/physical/ScaleFromLargePaper=x;lock=TRUE",
  };
  std::string tree;
  for (const std::string& line : kept) tree += line + "\n";
  tree += "factory/printing/Copies=x\n"
          "factory/printing/PaperSize=x\n"
          "# the last line has no line end";
  std::filesystem::create_directories(Path("real"));
  const std::string target = Path("real/tree.txt");
  std::ofstream(target, std::ios::binary) << tree;
  ASSERT_EQ(::chmod(target.c_str(), 0600), 0);
  const std::string link = Path("tree-link.txt");
  std::filesystem::create_symlink("real/tree.txt", link);

  const auto check = [&](const std::string& text) {
    const std::vector<std::string> lines = [&] {
      std::vector<std::string> all;
      size_t begin = 0;
      for (size_t end; (end = text.find('\n', begin)) != std::string::npos; begin = end + 1)
        all.push_back(text.substr(begin, end - begin));
      all.push_back(text.substr(begin));
      return all;
    }();
    ASSERT_GE(lines.size(), kept.size() + 4) << text.substr(0, 400);
    for (size_t i = 0; i + 1 < kept.size(); ++i) EXPECT_EQ(lines[i], kept[i]) << "line " << i + 1;
    // The factory values the export sets, the tree's last line as it was, and after it the factory
    // values the tree did not have.
    EXPECT_EQ(lines[kept.size() - 1].rfind("factory/physical/ScaleFromLargePaper=", 0), 0u);
    EXPECT_EQ(lines[kept.size() - 1].substr(lines[kept.size() - 1].size() - 10), ";lock=TRUE");
    EXPECT_NE(lines[kept.size() - 1], kept.back());
    EXPECT_EQ(lines[kept.size()], "factory/printing/Copies=1");
    EXPECT_EQ(lines[kept.size() + 1], "factory/printing/PaperSize=LETTER");
    EXPECT_EQ(lines[kept.size() + 2], "# the last line has no line end");
    for (size_t i = kept.size() + 3; i + 1 < lines.size(); ++i) EXPECT_EQ(lines[i].rfind("factory/", 0), 0u) << lines[i];
    EXPECT_EQ(lines.back(), "");
  };
  Succeeds({"properties", "--device", "--config", link});
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  struct stat st {};
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  check(ReadText(target));
  for (const auto& entry : std::filesystem::directory_iterator(Path("real")))
    EXPECT_EQ(entry.path().filename(), "tree.txt") << "left beside the tree";

  // Two exports at the same time into the tree.
  {
    HostProcess first({"--state", State(), "properties", "--device", "--config", link}, Path("first.err"));
    HostProcess second({"--state", State(), "properties", "--device", "--config", link}, Path("second.err"));
    EXPECT_EQ(first.Wait(), 0) << first.Errors();
    EXPECT_EQ(second.Wait(), 0) << second.Errors();
  }
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  check(ReadText(target));
  for (const auto& entry : std::filesystem::directory_iterator(Path("real")))
    EXPECT_EQ(entry.path().filename(), "tree.txt") << "left beside the tree";
}

// A device sheet that exports held open between its opening and its OK while another device sheet of the
// printer opens and is confirmed (exporting too, plainly, or after Update Now): each OK exports into its
// own tree. Before each sheet decided on its own export, the held sheet found the printer's flag of a sheet
// yet to export cleared by the other's OK, wrote nothing and exited 0, in every try.
TEST_F(DeviceSheetTest, EachDeviceSheetExportsAtItsOwnOkBesideAnotherSheetsOk) {
  Install();
  const std::string agent = Path("agent.txt");
  std::ofstream(agent) << "hrMemorySize = number 294912\n";
  const std::string heldTree = Path("held.txt");
  const std::string otherTree = Path("other.txt");
  struct Case {
    const char* name;
    std::vector<std::string> other;
    bool otherExports;
  };
  const Case cases[] = {
      {"another export", {"properties", "--device", "--config", otherTree}, true},
      {"a plain OK", {"properties", "--device"}, false},
      {"Update Now", {"properties", "--device", "--agent", agent, "--click", "Configure/Update Now"}, false},
  };
  const std::string sample = ReadText(DRVHOST_CONFIG_SAMPLE);
  const auto exported = [&sample](const std::string& tree) {
    const std::string text = ReadText(tree);
    return text != sample && text.find("factory/printing/Copies=1\n") != std::string::npos;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string state = Path(std::string("state-") + c.name);
    std::filesystem::copy(State(), state, std::filesystem::copy_options::recursive);
    for (const std::string& tree : {heldTree, otherTree}) {
      std::filesystem::copy_file(DRVHOST_CONFIG_SAMPLE, tree, std::filesystem::copy_options::overwrite_existing);
    }
    HeldRuns runs;
    RunWhileHeld(Root(), state, {"properties", "--device", "--config", heldTree}, "Configure", c.other, &runs);
    if (HasFatalFailure()) return;
    EXPECT_EQ(runs.otherExit, 0) << runs.otherErrors;
    EXPECT_EQ(runs.heldExit, 0) << runs.heldErrors;
    EXPECT_TRUE(exported(heldTree)) << "the held sheet's OK exported nothing";
    if (c.otherExports) {
      EXPECT_TRUE(exported(otherTree)) << "the other sheet's OK exported nothing";
    }
  }
}

TEST_F(DeviceSheetTest, ThePrinterPictureDrawsTheSecondTrayOnlyWhileOneIsInstalled) {
  Install();
  const std::string withTray = Path("tray.png");
  const std::string withoutTray = Path("none.png");
  Succeeds({"properties", "--device", "--set", "Configure/Optional Paper Sources=Tray 2", "--render", "Configure", "--png",
            withTray});
  Succeeds({"properties", "--device", "--set", "Configure/Optional Paper Sources=(None)", "--render", "Configure", "--png",
            withoutTray});
  const std::optional<pagecmp::Image> tray = pagecmp::Load(withTray);
  const std::optional<pagecmp::Image> none = pagecmp::Load(withoutTray);
  ASSERT_TRUE(tray.has_value() && none.has_value());
  ASSERT_EQ(tray->width, none->width);
  ASSERT_EQ(tray->height, none->height);

  // The picture's button where the page's template puts it, in the sheet's frame (a 7-pixel margin, the
  // row of tabs and the page's border).
  const std::string library = DRVUI_LIBRARY_FILE;
  HMODULE resources = LoadLibraryW(winplat::Utf8ToUtf16(library.substr(0, library.find_last_of('/')) + "/t5150res.dll").c_str());
  ASSERT_NE(resources, nullptr);
  HWND page = CreateDialogParamW(resources, MAKEINTRESOURCEW(7000), nullptr, &QuietProc, 0);
  ASSERT_NE(page, nullptr);
  RECT button{};
  winplat::control::WindowView view;
  ASSERT_TRUE(winplat::control::ViewWindow(page, view));
  for (HWND child : view.children) {
    winplat::control::WindowView control;
    if (winplat::control::ViewWindow(child, control) && control.id == 2021) button = control.rect;
  }
  DestroyWindow(page);
  FreeLibrary(resources);
  ASSERT_GT(button.right - button.left, 0);
  constexpr int kLeft = 7 + 2, kTop = 7 + 21 + 2;
  ASSERT_LE(kLeft + button.right, tray->width);
  ASSERT_LE(kTop + button.bottom, tray->height);

  const DWORD face = GetSysColor(COLOR_BTNFACE);
  const uint32_t faceRgb = ((face & 0xFF) << 16) | (face & 0xFF00) | ((face >> 16) & 0xFF);
  int inkWith = 0, inkWithout = 0, differing = 0;
  for (LONG y = kTop + button.top; y < kTop + button.bottom; ++y) {
    for (LONG x = kLeft + button.left; x < kLeft + button.right; ++x) {
      const uint32_t a = tray->At(static_cast<int>(x), static_cast<int>(y));
      const uint32_t b = none->At(static_cast<int>(x), static_cast<int>(y));
      inkWith += a != faceRgb;
      inkWithout += b != faceRgb;
      differing += a != b;
    }
  }
  // The printer is drawn either way; the tray below it adds its own drawing.
  EXPECT_GT(inkWithout, 1000);
  EXPECT_GT(inkWith, inkWithout + 300);
  EXPECT_GT(differing, 300);
}

// A memory size typed and left with the sheet's OK (no click elsewhere first) is the size stored.
TEST_F(DeviceSheetTest, AMemorySizeTypedOnConfigureIsStoredByTheSheetsOk) {
  Install();
  const std::string before = ControlLine(Succeeds({"properties", "--device"}), 7091);
  EXPECT_EQ(before.find("value \"352\""), std::string::npos) << before;
  Succeeds({"properties", "--device", "--set", "Configure/Total Memory=352"});
  const std::string after = ControlLine(Succeeds({"properties", "--device"}), 7091);
  EXPECT_NE(after.find("value \"352\""), std::string::npos) << after;
  // Cancel keeps the stored size.
  Succeeds({"properties", "--device", "--set", "Configure/Total Memory=64", "--cancel"});
  EXPECT_NE(ControlLine(Succeeds({"properties", "--device"}), 7091).find("value \"352\""), std::string::npos);
}

// With a form assigned to a tray, the Paper page offers only the assigned forms, as the Effects page's
// "Print Document On" does, and the job prints on the form.
TEST_F(DeviceSheetTest, AFormAssignedToATrayIsTheOnlySizeThePaperPageOffers) {
  Install();
  const std::string free = ControlLine(Succeeds({"properties"}), 2015);
  EXPECT_NE(free.find("\"Legal\""), std::string::npos) << free;
  Succeeds({"properties", "--device", "--set", "NT Forms/Size (Forms)=A4"});
  const std::string sheet = Succeeds({"properties"});
  const std::string sizes = ControlLine(sheet, 2015);
  EXPECT_NE(sizes.find("choices [\"A4\"]"), std::string::npos) << sizes;
  const auto [printed, job] = PrintWithSheet("Paper/Size is=A4");
  EXPECT_NE(job.find("A4"), std::string::npos) << printed;
  // The DEVMODE the sheet wrote names A4 (dmPaperSize, after the device name and five header fields).
  const std::string dm = ReadText(Path("sheet.dm"));
  ASSERT_GE(dm.size(), 80u);
  EXPECT_EQ(static_cast<uint8_t>(dm[78]) | static_cast<uint8_t>(dm[79]) << 8, 9) << "the paper code of A4";
  // A size not assigned is not offered: the step is refused and no DEVMODE is written.
  const Ran refused = Host({"properties", "--set", "Paper/Size is=Legal", "--out", Path("l.dm")});
  EXPECT_NE(refused.output.find("\"A4\""), std::string::npos) << refused.output;
  EXPECT_FALSE(std::ifstream(Path("l.dm")).good());
}

// A job reads the printer's stores as they stood when it began reading them, to its end: another run's
// Update Now + OK that turns Printer Based Collation off (the agent reports no collation unit), saved
// while the job is stopped at the opening of its DEVMODE file (after it began, before its check, its DC
// and its document's start), does not reach the job half-way, which refused a DEVMODE that asks for
// collation as not matching the installed options. The job is stopped by the tracer, not by timing; the
// next job reads the new options and is refused so.
TEST_F(DeviceSheetTest, AJobReadsTheStoresAsTheyStoodAtItsStartBesideAnUpdateNowSavedMeanwhile) {
  if (!HostTracing()) GTEST_SKIP() << "strace cannot trace the host on this system";
  Install();
  const std::string collated = Path("collated.dm");
  Succeeds({"devmode", "--collate", "yes", "--out", collated});
  const std::string agent = Path("a.txt");
  std::ofstream(agent) << "MODEL_NAME = text Trevan 5150dtn\nPLRX_MODE = number 0\n";
  const std::string log = Path("held.log");
  const std::string job = Path("held.pxl");
  HostProcess held(HostProcess::Command{TracedHostCommand(
                       State(), {"-P", collated, "-e", "trace=openat", "-e", "inject=openat:signal=STOP:when=1"},
                       {"--devmode", collated, "-o", job}, log)},
                   Path("held.err"));
  // The tracer writes the stop once the job has stopped at the file's opening.
  constexpr int kSeconds = 300;  // the longest the job may take to reach it
  pid_t stopped = 0;
  for (int waited = 0; waited < kSeconds * 10 && stopped == 0 && held.Running(); ++waited) {
    const std::string traced = ReadText(log);
    if (traced.find("--- stopped by SIGSTOP ---") != std::string::npos) stopped = std::stoi(traced);
    if (stopped == 0) ::usleep(100 * 1000);
  }
  ASSERT_GT(stopped, 0) << "the job did not stop at the opening of its DEVMODE file: " << held.Errors() << ReadText(log);
  // The Update Now + OK runs to its end while the job stays stopped (a job that kept the registry from other
  // processes meanwhile would keep it from ending: the job goes on after the longest wait, failing the test).
  HostProcess update({"--state", State(), "properties", "--device", "--agent", agent, "--click", "Configure/Update Now"},
                     Path("update.err"));
  for (int waited = 0; waited < kSeconds * 10 && update.Running(); ++waited) ::usleep(100 * 1000);
  EXPECT_FALSE(update.Running()) << "the Update Now + OK could not end while the job was stopped";
  ::kill(stopped, SIGCONT);
  EXPECT_EQ(update.Wait(), 0) << update.Errors();
  EXPECT_EQ(held.Wait(), 0) << held.Errors();
  EXPECT_EQ(held.Errors().find("Mismatch"), std::string::npos) << held.Errors();
  EXPECT_FALSE(ReadText(job).empty());
  const Ran after = Host({"--devmode", collated, "-o", Path("after.pxl")});
  EXPECT_NE(after.exit, 0) << after.output;
  EXPECT_NE(after.output.find("Mismatch: User selected collation when Printer Based Collation not enabled: dmCollate is 1."),
            std::string::npos)
      << after.output;
}

}  // namespace
}  // namespace drvhost
