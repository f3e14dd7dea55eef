// The paper source of a DEVMODE as the devmode command, the check, the job and the reopened sheet take
// it, through the host as a user runs it (each run a process of its own, without a state folder, so that
// every run sets its printer up from the model it names): a tray that cannot take the paper type is
// refused alike by all three, and a tray that the model has not installed prints from automatic
// selection, as the sheet shows it.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "devmodefile.h"
#include "hostrun.h"
#include "jobsheets.h"
#include "sheetlisting.h"
#include "support/platform_fixture.h"
#include "support/ps_support.h"

namespace drvhost {
namespace {

using Bytes = std::vector<uint8_t>;

constexpr char kTypeNeedsTray1Traypairs[] =
    "\"The selected paper type cannot be used with the current tray. The paper Source setting will be changed to "
    "Tray 1.\"";
constexpr char kTrayRefusesType[] = "The selected tray cannot be used with the current paper type.";

class TrayPairsTest : public drvtest::PlatformFixture {
 protected:
  // drvhost run to its end for the model: its exit code, with what it printed.
  static int Host(const std::string& model, std::vector<std::string> args, std::string* output) {
    args.insert(args.begin(), {"--printer", model});
    Ran ran = RunHost(std::move(args));
    *output = std::move(ran.output);
    return ran.exit;
  }
  std::string Path(const std::string& name) { return Root() + "/" + name; }
  // The MediaSource of the first sheet of the sample job printed with these options.
  std::string FirstSource(const std::string& model, std::vector<std::string> args) {
    const std::string job = Path("job.pxl");
    std::remove(job.c_str());
    args.insert(args.end(), {"--pages", "1", "-o", job});
    std::string output;
    EXPECT_EQ(Host(model, args, &output), 0) << output;
    const std::vector<Sheet> sheets = Sheets(Tokens(ReadBytes(job)));
    if (sheets.empty()) return "no sheet";
    const std::string source = Attribute(sheets.front().begin, "MediaSource");
    return source.empty() ? "no source" : source;
  }
};

// Pairs the Paper page refuses and pairs it takes: devmode refuses or writes the pair, the check of a
// DEVMODE an application gave the pair (its public paper source set over a DEVMODE of the type) answers
// alike, and the sheet reopened on that DEVMODE asks to move the pages to tray 1 or shows the pair.
TEST_F(TrayPairsTest, DevModeCheckAndSheetAgreeOnATrayAndPaperType) {
  struct Case {
    const char* source;
    const char* type;
    bool refused;
    const char* shownTray;  // of the reopened sheet
  } cases[] = {
      {"tray2", "MatteBrochure", true, "Tray 1"},
      {"tray2", "ThickPhoto", true, "Tray 1"},
      {"tray2", "Letterhead", false, "Tray 2"},
      {"tray1", "MatteBrochure", false, "Tray 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.source) + " " + c.type);
    std::string output;
    const std::string made = Path("made.dm");
    std::remove(made.c_str());
    const int code = Host("5150dtn", {"devmode", "--source", c.source, "--media-type", c.type, "--out", made}, &output);
    if (c.refused) {
      EXPECT_EQ(code, 2) << output;
      EXPECT_NE(output.find(kTrayRefusesType), std::string::npos) << output;
      EXPECT_TRUE(ReadBytes(made).empty()) << "a refused pair writes no DEVMODE";
    } else {
      EXPECT_EQ(code, 0) << output;
    }

    // The application's DEVMODE: the tray's public code written over a DEVMODE of the type.
    const std::string typed = Path("typed.dm");
    const std::string tray = Path("tray.dm");
    ASSERT_EQ(Host("5150dtn", {"devmode", "--media-type", c.type, "--out", typed}, &output), 0) << output;
    ASSERT_EQ(Host("5150dtn", {"devmode", "--source", c.source, "--out", tray}, &output), 0) << output;
    Bytes dm = ReadBytes(typed);
    const std::optional<DEVMODEW> trayPub = PublicFields(ReadBytes(tray));
    ASSERT_GE(dm.size(), sizeof(DEVMODEW));
    ASSERT_TRUE(trayPub.has_value()) << "the tray's DEVMODE is too short";
    ASSERT_NE(trayPub->dmFields & DM_DEFAULTSOURCE, 0u);
    ChangePublicFields(dm, [&](DEVMODEW& pub) {
      pub.dmDefaultSource = trayPub->dmDefaultSource;
      pub.dmFields |= DM_DEFAULTSOURCE;
    });
    const std::string app = Path("app.dm");
    std::ofstream(app, std::ios::binary).write(reinterpret_cast<const char*>(dm.data()), static_cast<std::streamsize>(dm.size()));

    EXPECT_EQ(Host("5150dtn", {"check", "--devmode", app}, &output), c.refused ? 3 : 0) << output;
    EXPECT_NE(output.find(c.refused ? std::string("prints: no: ") + kTrayRefusesType : "prints: yes"), std::string::npos)
        << output;
    EXPECT_EQ(Host("5150dtn", {"properties", "--devmode", app}, &output), 0) << output;
    EXPECT_EQ(output.find(kTypeNeedsTray1Traypairs) != std::string::npos, c.refused) << output;
    EXPECT_EQ(ComboValue(output, std::to_string(kSourceCombo)), c.shownTray) << output;
  }
}

// A DEVMODE made on the 5150dtn with tray 2 on each model: where the model has no tray 2 the job prints
// from automatic selection, the check passes it and the sheet shows "Automatically Select"; where it has
// one, tray 2 as before.
TEST_F(TrayPairsTest, ATray2DevModePrintsAsEachModelsSheetShowsIt) {
  struct Case {
    const char* model;
    const char* printedAs;  // the --source whose job the DEVMODE's job matches
    const char* shown;
  } cases[] = {
      {"5150", "auto", "Automatically Select"},
      {"5150dt", "tray2", "Tray 2"},
      {"5150dtn", "tray2", "Tray 2"},
  };
  std::string output;
  const std::string made = Path("tray2.dm");
  ASSERT_EQ(Host("5150dtn", {"devmode", "--source", "tray2", "--out", made}, &output), 0) << output;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model);
    const std::string printed = FirstSource(c.model, {"--devmode", made});
    EXPECT_EQ(printed, FirstSource(c.model, {"--source", c.printedAs}));
    if (std::string(c.printedAs) == "auto") {
      EXPECT_NE(printed, FirstSource("5150dtn", {"--source", "tray2"}));
    }
    EXPECT_EQ(Host(c.model, {"check", "--devmode", made}, &output), 0) << output;
    EXPECT_NE(output.find("prints: yes"), std::string::npos) << output;
    EXPECT_EQ(Host(c.model, {"properties", "--devmode", made}, &output), 0) << output;
    EXPECT_EQ(ComboValue(output, std::to_string(kSourceCombo)), c.shown) << output;
  }
}

}  // namespace
}  // namespace drvhost
