// The host program run as a user runs it: what a command leaves in a state folder, what it says and how
// it exits when it cannot do what it was asked.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "devmodefile.h"
#include "hostrun.h"
#include "support/platform_fixture.h"
#include "support/ps_support.h"
#include "winplat/winddiui.h"

namespace drvhost {
namespace {

class HostProgramTest : public drvtest::PlatformFixture {
 protected:
  // Runs drvhost with the arguments from the test's folder.
  static Ran Host(std::vector<std::string> args) { return RunHost(std::move(args)); }
  std::string State() const { return Root() + "/state"; }
  std::string Write(const std::string& name, const std::string& text) {
    const std::string path = Root() + "/" + name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
};

// Commands before the installation leave the state alone: the installation that follows sets the
// printer up fully (UUID, watermarks), in the order the README gives.
TEST_F(HostProgramTest, ACommandBeforeTheInstallationLeavesTheStateAlone) {
  const Ran caps = Host({"--state", State(), "caps", "bins"});
  EXPECT_EQ(caps.exit, 0) << caps.output;
  EXPECT_NE(caps.output.find("not installed"), std::string::npos) << caps.output;
  const Ran install = Host({"--state", State(), "install"});
  ASSERT_EQ(install.exit, 0) << install.output;
  EXPECT_NE(install.output.find("installed\n"), std::string::npos) << install.output;
  EXPECT_EQ(install.output.find("uuid: (none)"), std::string::npos) << install.output;
  EXPECT_NE(install.output.find("watermark 1: "), std::string::npos) << install.output;
}

// The installed printer is the 5150dtn: its memory, its duplex unit and its second tray, in the listing
// and in the capabilities that applications then see.
TEST_F(HostProgramTest, TheInstalledPrinterHasTheOptionsOfItsVariant) {
  const Ran install = Host({"--state", State(), "install"});
  ASSERT_EQ(install.exit, 0) << install.output;
  for (const char* line : {"installed memory (MB): 160\n", "installed duplex unit: 1\n",
                           "installed input accessory: \"K4710B\"\n"}) {
    EXPECT_NE(install.output.find(line), std::string::npos) << line << install.output;
  }
  const Ran caps = Host({"--state", State(), "caps", "bins", "duplex", "papernames"});
  ASSERT_EQ(caps.exit, 0) << caps.output;
  EXPECT_NE(caps.output.find("DC_BINS (6): 3\n"), std::string::npos) << caps.output;
  EXPECT_NE(caps.output.find("DC_DUPLEX (7): 1\n"), std::string::npos) << caps.output;
  // The custom-size limits are forms the installation added; the server's own forms are not marked.
  for (const char* line : {"  \"Custom (largest)\" (added at installation)\n",
                           "  \"Custom, first tray (smallest)\" (added at installation)\n", "  \"Letter\"\n",
                           "  \"Custom Size\"\n"}) {
    EXPECT_NE(caps.output.find(line), std::string::npos) << line << caps.output;
  }
}

// The installed printer's sheet is the driver's own: its pages in order, with their dialogs.
TEST_F(HostProgramTest, TheInstalledPrintersSheetShowsTheDriversPages) {
  ASSERT_EQ(Host({"--state", State(), "install"}).exit, 0);
  const Ran properties = Host({"--state", State(), "properties"});
  ASSERT_EQ(properties.exit, 0) << properties.output;
  EXPECT_NE(properties.output.find("pages: 5\n"
                                   "  \"Paper\" (dialog 2000)\n"),
            std::string::npos)
      << properties.output;
  size_t at = 0;
  for (const char* page : {"\"Paper\"", "\"Finishing\"", "\"Effects\"", "\"Color\"", "\"Basics\""}) {
    const size_t found = properties.output.find(std::string("\n  ") + page, at);
    ASSERT_NE(found, std::string::npos) << page << properties.output;
    at = found + 1;
  }
}

// What the outside agent reports at the installation reaches the installed options through the driver's
// own UI extension: 294912 KB of memory are 288 MB.
TEST_F(HostProgramTest, TheAgentsMemoryIsInstalled) {
  const std::string agent = Write("a.txt", "MODEL_NAME = text Trevan 5150dtn\nhrMemorySize = number 294912\n");
  const Ran install = Host({"--state", State(), "install", "--agent", agent});
  ASSERT_EQ(install.exit, 0) << install.output;
  EXPECT_NE(install.output.find("installed memory (MB): 288\n"), std::string::npos) << install.output;
}

// A configuration import that cannot happen is said: a tree that is not there is refused with its cause, a
// byte-order mark does not hide the first line, and a tree of printing settings alone is refused, naming
// its line and why nothing came in.
TEST_F(HostProgramTest, AConfigurationImportSaysWhatItImported) {
  const Ran missing = Host({"--state", State(), "install", "--config", Root() + "/missing.txt"});
  EXPECT_EQ(missing.exit, 1);
  EXPECT_NE(missing.output.find("cannot read the configuration tree " + Root() + "/missing.txt: No such file or directory"),
            std::string::npos)
      << missing.output;

  const std::string marked = Write("marked.txt", "\xEF\xBB\xBFphysical/Bundles=QX Trevan 5150\nprinting/Copies=3\n");
  const Ran bom = Host({"--state", State(), "install", "--config", marked});
  ASSERT_EQ(bom.exit, 0) << bom.output;
  EXPECT_NE(bom.output.find("installed memory (MB): 96\n"), std::string::npos) << bom.output;
  EXPECT_NE(bom.output.find("default copies: 3\n"), std::string::npos) << bom.output;
  ASSERT_EQ(Host({"--state", State(), "remove"}).exit, 0);

  const std::string printing = Write("printing.txt", "printing/Copies=3\n");
  const Ran only = Host({"--state", State(), "install", "--config", printing});
  ASSERT_EQ(only.exit, 2) << only.output;
  EXPECT_NE(only.output.find("line 1 \"printing/Copies=3\": not imported: the tree has no physical settings"),
            std::string::npos)
      << only.output;
  EXPECT_EQ(Host({"--state", State(), "remove"}).exit, 1);
}

// What the host is asked is done or refused: a dialog's picture whose last step closes the dialog is the
// one before that step; a DEVMODE of the shorter public part (156 bytes) is read whole; the device sheet's
// --out and a --config without the device sheet are refused, as they would do nothing.
TEST_F(HostProgramTest, TheHostDoesWhatItsOptionsSay) {
  const std::string png = Root() + "/dialog.png";
  const Ran render = Host({"properties", "--click", "Paper/Custom...", "--set", "Custom Paper Size/Name=Mine", "--click",
                           "Custom Paper Size/Close", "--render", "Custom Paper Size", "--png", png});
  EXPECT_EQ(render.exit, 0) << render.output;
  EXPECT_NE(render.output.find("picture of \"Custom Paper Size\" written"), std::string::npos) << render.output;
  EXPECT_TRUE(ReadText(png).starts_with("\x89PNG")) << render.output;

  const std::string full = Root() + "/full.dm";
  ASSERT_EQ(Host({"devmode", "--copies", "3", "--out", full}).exit, 0);
  std::vector<uint8_t> bytes = ReadBytes(full);
  ASSERT_GE(bytes.size(), sizeof(DEVMODEW));
  // Another driver version of this driver's sizes and private header converts, keeping its choices.
  std::vector<uint8_t> other = bytes;
  const uint16_t otherVersion = 0x0300;
  std::memcpy(other.data() + offsetof(DEVMODEW, dmDriverVersion), &otherVersion, 2);
  const std::string older = Root() + "/older.dm";
  std::ofstream(older, std::ios::binary).write(reinterpret_cast<const char*>(other.data()), static_cast<std::streamsize>(other.size()));
  const Ran converted = Host({"convert", "--devmode", older, "--out", Root() + "/converted.dm"});
  EXPECT_EQ(converted.exit, 0) << converted.output;
  EXPECT_NE(converted.output.find(", copies 3, "), std::string::npos) << converted.output;
  // The public part up to its 156th byte, without the private part: a DEVMODE whole at dmSize.
  bytes.resize(156);
  const uint16_t shortSize = 156, noExtra = 0;
  std::memcpy(bytes.data() + offsetof(DEVMODEW, dmSize), &shortSize, 2);
  std::memcpy(bytes.data() + offsetof(DEVMODEW, dmDriverExtra), &noExtra, 2);
  const std::string cut = Root() + "/short.dm";
  std::ofstream(cut, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), 156);
  const Ran check = Host({"check", "--devmode", cut});
  EXPECT_EQ(check.output.find("shorter than"), std::string::npos) << check.output;
  EXPECT_NE(check.output.find("prints: "), std::string::npos) << check.output;
  const Ran merged = Host({"devmode", "--devmode", cut, "--copies", "2", "--out", Root() + "/merged.dm"});
  EXPECT_EQ(merged.exit, 0) << merged.output;
  EXPECT_NE(merged.output.find(", copies 2, "), std::string::npos) << merged.output;

  const std::string tree = Write("tree.txt", "factory/printing/Copies=x\n");
  const std::string out = Root() + "/device.dm";
  const struct {
    std::vector<std::string> args;
    const char* said;
  } refused[] = {
      {{"properties", "--device", "--out", out}, "properties --device writes no DEVMODE"},
      {{"properties", "--config", tree}, "properties --config FILE needs --device"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(Joined(c.args));
    const Ran ran = Host(c.args);
    EXPECT_EQ(ran.exit, 2) << ran.output;
    EXPECT_NE(ran.Said().find(c.said), std::string::npos) << ran.output;
  }
  EXPECT_FALSE(std::filesystem::exists(out));
  EXPECT_EQ(ReadText(tree), "factory/printing/Copies=x\n");
}

// The document sheet's DEVMODE is written whether or not a page of the sheet changed it: the DEVMODE
// it was given (its public part as it was; the private settings also keep the page left last), or the
// driver's default.
TEST_F(HostProgramTest, PropertiesWritesTheSheetsDevMode) {
  const std::string given = Root() + "/given.dm";
  ASSERT_EQ(Host({"devmode", "--paper", "a4", "--copies", "3", "--out", given}).exit, 0);
  const std::string out = Root() + "/sheet.dm";
  const Ran withInput = Host({"properties", "--devmode", given, "--out", out});
  ASSERT_EQ(withInput.exit, 0) << withInput.output;
  const std::vector<uint8_t> sheet = ReadBytes(out), before = ReadBytes(given);
  ASSERT_EQ(sheet.size(), before.size());
  EXPECT_TRUE(std::equal(before.begin(), before.begin() + sizeof(DEVMODEW), sheet.begin()));

  const Ran plain = Host({"properties", "--out", out});
  ASSERT_EQ(plain.exit, 0) << plain.output;
  const std::vector<uint8_t> written = ReadBytes(out);
  const std::optional<DEVMODEW> pub = PublicFields(written);
  ASSERT_TRUE(pub.has_value()) << "the DEVMODE is too short";
  EXPECT_EQ(pub->dmSize, sizeof(DEVMODEW));
  EXPECT_EQ(written.size(), size_t{pub->dmSize} + pub->dmDriverExtra);
  const std::string check = Host({"check", "--devmode", out}).output;
  EXPECT_NE(check.find("prints: yes"), std::string::npos) << check;
}

// A watermark is chosen by its name in the list, in any case; a name the list does not hold is refused,
// with the names it holds.
TEST_F(HostProgramTest, AnUnknownWatermarkIsRefused) {
  ASSERT_EQ(Host({"--state", State(), "install"}).exit, 0);
  const Ran bogus = Host({"--state", State(), "--watermark", "Bogus", "--output", Root() + "/job.pxl"});
  EXPECT_NE(bogus.exit, 0);
  EXPECT_NE(bogus.output.find("no watermark 'Bogus'"), std::string::npos) << bogus.output;
  EXPECT_NE(bogus.output.find("SAMPLE"), std::string::npos) << bogus.output;
  const Ran sample = Host({"--state", State(), "--watermark", "Sample", "--pages", "1", "--output", Root() + "/job.pxl"});
  EXPECT_EQ(sample.exit, 0) << sample.output;
}

// --verbose lists the libraries' calls on the printer's DC from the engine's record: the job's escapes at
// the document's start, and on each page the watermark's text, turned, between its two escapes.
TEST_F(HostProgramTest, VerboseListsTheWatermarkTextOfEachPage) {
  ASSERT_EQ(Host({"--state", State(), "install"}).exit, 0);
  const Ran run = Host({"--state", State(), "--watermark", "Draft", "--verbose", "--pages", "3", "-o",
                        Root() + "/w.pxl"});
  ASSERT_EQ(run.exit, 0) << run.output;
  EXPECT_NE(run.output.find("document start: ExtEscape "), std::string::npos) << run.output;
  for (int page = 1; page <= 3; ++page) {
    const std::string prefix = "page " + std::to_string(page) + ": ";
    const size_t text = run.output.find(prefix + "ExtTextOutW ");
    ASSERT_NE(text, std::string::npos) << run.output;
    const std::string line = run.output.substr(text, run.output.find('\n', text) - text);
    EXPECT_NE(line.find("\"Draft\""), std::string::npos) << line;
    const size_t at = line.find("escapement ");
    ASSERT_NE(at, std::string::npos) << line;
    EXPECT_NE(std::stoi(line.substr(at + 11)), 0) << line;
    EXPECT_LT(run.output.find(prefix + "ExtEscape "), text);
    EXPECT_GT(run.output.rfind(prefix + "ExtEscape "), text);
  }
  // Without --verbose nothing is listed.
  const Ran quiet = Host({"--state", State(), "--watermark", "Draft", "--pages", "1", "-o", Root() + "/q.pxl"});
  EXPECT_EQ(quiet.output.find("ExtTextOutW"), std::string::npos) << quiet.output;
}

// The Effects page's choice reaches the job: a DEVMODE written by the sheet with "Draft" chosen draws the
// same watermark on each page as --watermark does; a watermark made in the Watermark Details dialog is
// offered the next time the sheet opens.
TEST_F(HostProgramTest, TheEffectsPagesWatermarksReachTheJobAndTheList) {
  ASSERT_EQ(Host({"--state", State(), "install"}).exit, 0);
  const std::string devmode = Root() + "/w.dm";
  const Ran chosen = Host({"--state", State(), "properties", "--out", devmode, "--set", "Effects/Watermarks=Draft"});
  ASSERT_EQ(chosen.exit, 0) << chosen.output;
  const Ran sheet = Host({"--state", State(), "--devmode", devmode, "--verbose", "--pages", "2", "-o", Root() + "/w.pxl"});
  const Ran named = Host({"--state", State(), "--watermark", "Draft", "--verbose", "--pages", "2", "-o", Root() + "/d.pxl"});
  ASSERT_EQ(sheet.exit, 0) << sheet.output;
  ASSERT_EQ(named.exit, 0) << named.output;
  for (int page = 1; page <= 2; ++page) {
    const std::string prefix = "page " + std::to_string(page) + ": ExtTextOutW ";
    const size_t text = sheet.output.find(prefix);
    ASSERT_NE(text, std::string::npos) << sheet.output;
    const std::string line = sheet.output.substr(text, sheet.output.find('\n', text) - text);
    EXPECT_NE(line.find("\"Draft\""), std::string::npos) << line;
    EXPECT_NE(named.output.find(line), std::string::npos) << "the same drawing as --watermark: " << line;
  }
  // The same pages byte for byte: only the job's accounting lines (its time and identifier) differ.
  const auto pages = [](std::vector<uint8_t> job) {
    std::string text(job.begin(), job.end());
    for (size_t at = text.find("@PJL SET JOBATTR="); at != std::string::npos; at = text.find("@PJL SET JOBATTR=", at))
      text.erase(at, text.find('\n', at) + 1 - at);
    return text;
  };
  const std::string fromSheet = pages(ReadBytes(Root() + "/w.pxl"));
  EXPECT_GT(fromSheet.size(), 1000u);
  EXPECT_TRUE(fromSheet == pages(ReadBytes(Root() + "/d.pxl"))) << "the sheet's choice prints as --watermark does";

  const Ran edit = Host({"--state", State(), "properties", "--click", "Effects/Edit...", "--click",
                         "Watermark Details/New", "--set", "Watermark Details/Watermark Message=Draft", "--click",
                         "Watermark Details/OK"});
  ASSERT_EQ(edit.exit, 0) << edit.output;
  const Ran listing = Host({"--state", State(), "properties"});
  ASSERT_EQ(listing.exit, 0) << listing.output;
  EXPECT_NE(listing.output.find("\"Draft\", \"Draft #2\", \"SAMPLE\"]"), std::string::npos) << listing.output;
}

// A watermark message with characters the code page lacks is made all the same, with marks in their place,
// and the user is told which characters they were; the job draws the message as kept.
TEST_F(HostProgramTest, AWatermarkMessageOutsideTheCodePageIsMadeAndTheUserIsTold) {
  ASSERT_EQ(Host({"--state", State(), "install"}).exit, 0);
  const std::string devmode = Root() + "/m.dm";
  // "機密 ✓ Entwurf"
  const Ran edit = Host({"--state", State(), "properties", "--out", devmode, "--click", "Effects/Edit...", "--click",
                         "Watermark Details/New", "--set",
                         "Watermark Details/Watermark Message=\xE6\xA9\x9F\xE5\xAF\x86 \xE2\x9C\x93 Entwurf", "--click",
                         "Watermark Details/OK"});
  ASSERT_EQ(edit.exit, 0) << edit.output;
  const size_t box = edit.output.find("message box \"Warning\": \"These characters cannot be kept");
  ASSERT_NE(box, std::string::npos) << edit.output;
  EXPECT_NE(edit.output.find("\xE2\x9C\x93", box), std::string::npos) << edit.output.substr(box, 300);
  const Ran listing = Host({"--state", State(), "properties"});
  ASSERT_EQ(listing.exit, 0) << listing.output;
  EXPECT_NE(listing.output.find("\"?? ? Entwurf\""), std::string::npos) << listing.output;
  const Ran job = Host({"--state", State(), "--devmode", devmode, "--verbose", "--pages", "1", "-o", Root() + "/m.pxl"});
  ASSERT_EQ(job.exit, 0) << job.output;
  EXPECT_NE(job.output.find("\"?? ? Entwurf\""), std::string::npos) << job.output;
}

}  // namespace
}  // namespace drvhost
