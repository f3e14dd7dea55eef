// A DEVMODE made for this printer's own model on a tray that the device sheet has since taken out (the
// second tray set to "(None)" or its slot given to the envelope feeder, the feeder taken out again),
// through the host as a user runs it, in each page language: the check passes it, the job prints from
// automatic selection as a DEVMODE of automatic selection does, and the reopened sheet shows
// "Automatically Select", as for a DEVMODE made for another model of the driver.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "jobshown.h"
#include "hoststate.h"
#include "sheetlisting.h"
#include "statejobs.h"
#include "support/pclxl_tokenizer.h"
#include "support/platform_fixture.h"

namespace drvhost {
namespace {

using statejobs::LanguageCase;

constexpr char kAutomatic[] = "Automatically Select";

// The paper sources a job asks the printer for, in their order: PCL XL's media source of each page (its
// attribute or the vendor's tray operator), PCL 5e's paper source commands, PostScript's media positions.
std::string SourcesAsked(const std::string& job, drvtest::JobLanguage language) {
  std::string asked;
  if (language == drvtest::JobLanguage::kPclXl) {
    const drvtest::XLTokens tokens = Tokens(std::vector<uint8_t>(job.begin(), job.end()));
    if (!tokens.ok) return "unreadable: " + tokens.error;
    for (const drvtest::XLCommand& command : tokens.commands) {
      const std::string op = drvtest::XLOperatorName(command.op);
      const std::string text = command.Text();
      if (op == "BeginPage") {
        const size_t at = text.find("MediaSource=");
        asked += " " + (at == std::string::npos ? std::string("-") : text.substr(at, text.find(' ', at) - at));
      } else if (op.find("VendorUnique") != std::string::npos && text.find("TRAY") != std::string::npos) {
        asked += " " + text;
      }
    }
    return asked;
  }
  const std::regex command = language == drvtest::JobLanguage::kPcl5 ? std::regex("\x1b&l[0-9]+H")
                                                                      : std::regex("/MediaPosition [0-9a-z]+");
  for (auto it = std::sregex_iterator(job.begin(), job.end(), command); it != std::sregex_iterator(); ++it) {
    std::string found = it->str();
    if (found[0] == '\x1b') found[0] = 'E';
    asked += " " + found;
  }
  return asked;
}

class TraysMissingTest : public drvtest::PlatformFixture, public ::testing::WithParamInterface<LanguageCase> {
 protected:
  std::string Path(const std::string& name) const { return Root() + "/" + name; }
  // The sources the job of the DEVMODE's first two pages asks for.
  std::string Asked(const std::string& state, const std::string& dm) {
    const std::string job = Path("job");
    std::remove(job.c_str());
    RunHostIn(state, {"--devmode", dm, "--pages", "2", "-o", job});
    return SourcesAsked(ReadText(job), GetParam().judged);
  }
  // The DEVMODE the document sheet writes with the Paper page's source.
  std::string Made(const std::string& state, const std::string& name, const std::string& source) {
    const std::string dm = Path(name + ".dm");
    RunHostIn(state, {"properties", "--out", dm, "--set", "Paper/Source is=" + source});
    return dm;
  }
};

// The device sheet moves the printer's optional source from one to the next; the DEVMODE of the source it
// took out is checked, printed and reopened after each step. Every language: the second tray set to
// "(None)"; PCL XL also its slot given to the envelope feeder, and a feeder DEVMODE with the feeder taken
// out again.
TEST_P(TraysMissingTest, ADevModeOnATrayTheDeviceSheetTookOutPrintsFromAutomaticSelectionAsItsSheetShowsIt) {
  struct Step {
    const char* installed;  // the optional source the device sheet sets
    const char* made;       // a DEVMODE made on this source (its name), or nullptr
    const char* missing;    // the DEVMODE on a source now taken out, or nullptr
  };
  const std::vector<Step> steps =
      GetParam().judged == drvtest::JobLanguage::kPclXl
          ? std::vector<Step>{{"(None)", nullptr, "Tray 2"},
                              {"Envelope Feeder", "Envelope Feeder", "Tray 2"},
                              {"Tray 2", nullptr, "Envelope Feeder"}}
          : std::vector<Step>{{"(None)", nullptr, "Tray 2"}};
  const std::string state = Path("state");
  RunHostIn(state, {"install", "--printer", "5150dtn", "--language", GetParam().name});
  const std::string automatic = Made(state, "auto", kAutomatic);
  std::map<std::string, std::string> made = {{"Tray 2", Made(state, "tray2", "Tray 2")}};
  // While the printer has the source the job asks for it, not for automatic selection.
  ASSERT_NE(Asked(state, made["Tray 2"]), Asked(state, automatic));
  for (const Step& step : steps) {
    SCOPED_TRACE(std::string("optional source ") + step.installed);
    RunHostIn(state, {"properties", "--device", "--set", std::string("Configure/Optional Paper Sources=") + step.installed});
    if (step.made != nullptr) {
      made[step.made] = Made(state, step.made, step.made);
      ASSERT_NE(Asked(state, made[step.made]), Asked(state, automatic));
    }
    SCOPED_TRACE(std::string("a DEVMODE on ") + step.missing);
    const std::string& dm = made.at(step.missing);
    const Ran check = RunHostOn(state, {"check", "--devmode", dm});
    EXPECT_EQ(check.exit, 0) << check.output;
    EXPECT_NE(check.output.find("prints: yes"), std::string::npos) << check.output;
    EXPECT_EQ(ComboValue(RunHostIn(state, {"properties", "--devmode", dm}), std::to_string(kSourceCombo)), kAutomatic);
    EXPECT_EQ(Asked(state, dm), Asked(state, automatic));
  }
}

INSTANTIATE_TEST_SUITE_P(Languages, TraysMissingTest, ::testing::ValuesIn(statejobs::kLanguages),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace drvhost
