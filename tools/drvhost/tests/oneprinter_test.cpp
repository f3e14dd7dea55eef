// Every command of a host run talks to one printer: without a state folder the host sets up the model
// --printer names as install sets it up, so that caps, check, devmode, properties and printing answer as
// they do on a state folder where that model is installed. Each command runs as a process of its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "devmodefile.h"
#include "hostrun.h"
#include "jobsheets.h"
#include "support/platform_fixture.h"
#include "support/ps_support.h"

namespace drvhost {
namespace {

using Bytes = std::vector<uint8_t>;

// The host's output; its exit status must be the one given (check exits 3 when it answers "prints: no").
std::string HostOneprinter(std::vector<std::string> args, int status = 0) {
  args.insert(args.begin(), DRVHOST_FILE);
  std::string output;
  EXPECT_EQ(drvtest::RunProgram(args, &output), status) << output;
  return output;
}

// The output from the first line that names the printer on: the line of the driver's version before it
// is the same in both places.
std::string Answer(const std::string& output) {
  const size_t at = output.find("printer: ");
  return at == std::string::npos ? output : output.substr(at);
}

// The pages and controls of a properties listing, a line each.
std::string ControlsOneprinter(const std::string& listing) {
  std::string lines;
  for (size_t at = 0; at < listing.size();) {
    const size_t end = std::min(listing.find('\n', at), listing.size());
    const std::string line = listing.substr(at, end - at);
    if (line.rfind("  \"", 0) == 0 || line.rfind("    \"", 0) == 0) lines += line + "\n";
    at = end + 1;
  }
  return lines;
}

// The run's own printer (no state folder) and the installed one of a state folder.
enum class WhereOneprinter { kNoState, kInstalledState };

class OnePrinterTest : public drvtest::PlatformFixture {
 protected:
  // A state folder with the model installed.
  std::string InstalledState(const std::string& printer) {
    const std::string state = Root() + "/state-" + printer;
    HostOneprinter({"--state", state, "install", "--printer", printer});
    return state;
  }
};

// caps and the document sheet answer for the model the run names, as on the installed printer of that
// model: its trays, its memory, its duplex unit and its sheet.
class OnePrinterAnswersTest : public OnePrinterTest, public testing::WithParamInterface<const char*> {};

TEST_P(OnePrinterAnswersTest, CapsAnswerAsTheInstalledPrinter) {
  const std::string printer = GetParam();
  const std::string state = InstalledState(printer);
  const std::vector<std::string> codes = {"bins", "binnames", "printermem", "duplex", "papers", "personality"};
  std::vector<std::string> own = {"caps", "--printer", printer};
  own.insert(own.end(), codes.begin(), codes.end());
  std::vector<std::string> installed = {"--state", state, "caps"};
  installed.insert(installed.end(), codes.begin(), codes.end());
  const std::string answer = Answer(HostOneprinter(own));
  EXPECT_EQ(answer, Answer(HostOneprinter(installed)));
  // The second tray and the larger memory are the 5150dtn's, not the plain 5150's.
  const bool dtn = printer == "5150dtn";
  EXPECT_EQ(answer.find("\" Tray 2\"") != std::string::npos, dtn) << answer;
  EXPECT_NE(answer.find(dtn ? "DC_PRINTERMEM (28): 160 MB\n" : "DC_PRINTERMEM (28): 96 MB\n"), std::string::npos)
      << answer;
}

TEST_P(OnePrinterAnswersTest, TheDocumentSheetIsTheInstalledPrintersSheet) {
  const std::string printer = GetParam();
  const std::string state = InstalledState(printer);
  const std::string own = ControlsOneprinter(HostOneprinter({"properties", "--printer", printer}));
  EXPECT_NE(own.find("\"Source is\""), std::string::npos) << own;
  EXPECT_EQ(own, ControlsOneprinter(HostOneprinter({"--state", state, "properties"})));
}

INSTANTIATE_TEST_SUITE_P(Models, OnePrinterAnswersTest, testing::Values("5150", "5150dtn"));

// A DEVMODE of the devmode command, checked and printed: check says yes exactly when the job prints what
// the DEVMODE asks, in the run's own printer as on the installed one.
struct Asked {
  const char* name;
  std::vector<std::string> devmode;  // the devmode command's options
  bool prints;                       // what check says
  // Whether the job prints what the DEVMODE asks.
  bool (*carries)(const Bytes& job);
};

bool HasText(const Bytes& job, const std::string& text) {
  return std::string(job.begin(), job.end()).find(text) != std::string::npos;
}

// The first sheet's BeginPage, as text.
std::string FirstBeginPage(const Bytes& job) {
  for (const drvtest::XLCommand& command : Tokens(job).commands) {
    if (drvtest::XLOperatorName(command.op) == "BeginPage") return command.Text();
  }
  return {};
}

const std::vector<Asked>& AskedOfTheDtn() {
  static const std::vector<Asked> asked = {
      {"SecondTray", {"--source", "tray2"}, true,
       [](const Bytes& job) { return FirstBeginPage(job).find("MediaSource=ubyte(5)") != std::string::npos; }},
      {"TwoSidedLetter", {"--duplex", "long"}, true,
       [](const Bytes& job) { return HasText(job, "@PJL SET DUPLEX=ON\r\n"); }},
      // The duplex unit takes no A5: check refuses it, and so do devmode and the print.
      {"TwoSidedA5", {"--paper", "a5", "--duplex", "long"}, false,
       [](const Bytes& job) {
         return HasText(job, "@PJL SET DUPLEX=ON\r\n") &&
                FirstBeginPage(job).find("MediaSize=ubyte_array(\"A5\")") != std::string::npos;
       }},
  };
  return asked;
}

class CheckAndPrintTest : public OnePrinterTest, public testing::WithParamInterface<std::tuple<size_t, WhereOneprinter>> {};

TEST_P(CheckAndPrintTest, CheckSaysYesExactlyWhenTheJobPrintsWhatTheDevModeAsks) {
  const Asked& asked = AskedOfTheDtn()[std::get<0>(GetParam())];
  std::vector<std::string> start;
  if (std::get<1>(GetParam()) == WhereOneprinter::kInstalledState) start = {"--state", InstalledState("5150dtn")};
  const auto run = [&](std::vector<std::string> args, int status = 0) {
    args.insert(args.begin(), start.begin(), start.end());
    return HostOneprinter(args, status);
  };
  const std::string devMode = Root() + "/asked.dm";
  std::vector<std::string> args = {"devmode", "--out", devMode};
  args.insert(args.end(), asked.devmode.begin(), asked.devmode.end());
  if (!asked.prints) {
    // devmode refuses what check refuses; the DEVMODE an application writes with the same choices (the
    // duplex field set over a DEVMODE of the paper) is refused by check, and the print refuses it too.
    run(args, 2);
    std::vector<std::string> paper = args;
    const auto duplex = std::find(paper.begin(), paper.end(), "--duplex");
    ASSERT_NE(duplex, paper.end());
    paper.erase(duplex, duplex + 2);
    run(paper);
    Bytes dm = ReadBytes(devMode);
    ASSERT_TRUE(ChangePublicFields(dm, [](DEVMODEW& pub) {
      pub.dmDuplex = DMDUP_VERTICAL;
      pub.dmFields |= DM_DUPLEX;
    }));
    std::ofstream(devMode, std::ios::binary)
        .write(reinterpret_cast<const char*>(dm.data()), static_cast<std::streamsize>(dm.size()));
  } else {
    run(args);
  }
  const std::string check = run({"check", "--devmode", devMode}, asked.prints ? 0 : 3);
  EXPECT_NE(check.find(asked.prints ? "prints: yes" : "prints: no"), std::string::npos) << check;
  const std::string job = Root() + "/asked.pxl";
  run({"--devmode", devMode, "--pages", "2", "-o", job}, asked.prints ? 0 : 2);
  const Bytes bytes = ReadBytes(job);
  if (!asked.prints) {
    EXPECT_TRUE(bytes.empty()) << "a DEVMODE check refuses does not print";
    return;
  }
  EXPECT_TRUE(asked.carries(bytes)) << FirstBeginPage(bytes);
}

std::string CaseNameOneprinter(const testing::TestParamInfo<std::tuple<size_t, WhereOneprinter>>& info) {
  return std::string(AskedOfTheDtn()[std::get<0>(info.param)].name) +
         (std::get<1>(info.param) == WhereOneprinter::kNoState ? "WithoutState" : "OnInstalledState");
}

INSTANTIATE_TEST_SUITE_P(DevModes, CheckAndPrintTest,
                         testing::Combine(testing::Range<size_t>(0, AskedOfTheDtn().size()),
                                          testing::Values(WhereOneprinter::kNoState, WhereOneprinter::kInstalledState)),
                         CaseNameOneprinter);

}  // namespace
}  // namespace drvhost
