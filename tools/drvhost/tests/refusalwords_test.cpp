// A DEVMODE that does not print names every field at fault with its value, one bad field or several, in
// the same words on check, the print and convert; a message longer than the first buffer check offers
// comes whole. Each run is the host as a process of its own.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "hostrun.h"
#include "support/platform_fixture.h"
#include "winplat/spooler.h"

namespace drvhost {
namespace refusalwords {
namespace {

class RefusalWordsTest : public drvtest::PlatformFixture {
 protected:
  std::string Path(const std::string& name) const { return Root() + "/" + name; }
};

constexpr char kTray[] = "Mismatch: User selected a tray that has not been installed: dmDefaultSource is ";
constexpr char kColor0[] = "Invalid DEVMODE structure: dmColor is 0, and the printer takes 1 (monochrome) or 2 (colour).";
constexpr char kPaper118[] = "Paper size not supported on the device: dmPaperSize is 118.";

TEST_F(RefusalWordsTest, EveryBadFieldIsNamedWithItsValueOnCheckThePrintAndConvert) {
  struct Case {
    const char* what;
    std::function<void(DEVMODEW&)> spoil;
    std::string words;  // check's whole message
    bool converts;      // convert converts it, with check's words in its note; else it refuses with them
  };
  const Case cases[] = {
      {"dmPaperSize 118", [](DEVMODEW& p) { p.dmFields |= DM_PAPERSIZE; p.dmPaperSize = 118; }, kPaper118, true},
      {"dmDefaultSource 0", [](DEVMODEW& p) { p.dmFields |= DM_DEFAULTSOURCE; p.dmDefaultSource = 0; },
       std::string(kTray) + "0.", true},
      {"dmDefaultSource 3", [](DEVMODEW& p) { p.dmFields |= DM_DEFAULTSOURCE; p.dmDefaultSource = 3; },
       std::string(kTray) + "3.", true},
      {"dmDefaultSource 256", [](DEVMODEW& p) { p.dmFields |= DM_DEFAULTSOURCE; p.dmDefaultSource = 256; },
       std::string(kTray) + "256.", true},
      {"dmColor 0 and dmDefaultSource 3",
       [](DEVMODEW& p) {
         p.dmFields |= DM_COLOR | DM_DEFAULTSOURCE;
         p.dmColor = 0;
         p.dmDefaultSource = 3;
       },
       std::string(kTray) + "3. " + kColor0, true},
      {"a resolution and a paper size",
       [](DEVMODEW& p) {
         p.dmFields |= DM_PRINTQUALITY | DM_YRESOLUTION | DM_PAPERSIZE;
         p.dmPrintQuality = 1234;
         p.dmYResolution = 77;
         p.dmPaperSize = 118;
       },
       std::string(kPaper118) + " Invalid resolution: dmPrintQuality is 1234, dmYResolution is 77.", true},
      // Seven fields at fault: a message longer than the 256 characters check first offers.
      {"seven fields",
       [](DEVMODEW& p) {
         p.dmFields |= DM_ORIENTATION | DM_PAPERSIZE | DM_COPIES | DM_DEFAULTSOURCE | DM_COLOR | DM_DUPLEX | DM_COLLATE;
         p.dmOrientation = 5;
         p.dmPaperSize = 118;
         p.dmCopies = 1000;
         p.dmDefaultSource = 256;
         p.dmColor = 0;
         p.dmDuplex = 7;
         p.dmCollate = 5;
       },
       "Invalid DEVMODE structure: dmOrientation is 5, and the printer takes 1 (portrait) or 2 (landscape). " +
           std::string(kPaper118) + " Invalid DEVMODE structure: dmCopies is 1000, and the printer takes 1 to 999. " +
           kTray + "256. " + kColor0 +
           " Invalid DEVMODE structure: dmDuplex is 7, and the printer takes 1 (simplex), 2 (vertical) or 3 "
           "(horizontal). Mismatch: User selected collation when Printer Based Collation not enabled: dmCollate is 5.",
       true},
      {"dmSpecVersion 0x200", [](DEVMODEW& p) { p.dmSpecVersion = 0x200; },
       "Invalid DEVMODE structure: dmSpecVersion is 0x200, and the printer takes 0x30A or later.", false},
  };
  const std::string made = Path("made.dm");
  const Ran making = RunHost({"devmode", "--out", made});
  ASSERT_EQ(making.exit, 0) << making.output;
  const std::vector<uint8_t> good = ReadBytes(made);
  ASSERT_GE(good.size(), sizeof(DEVMODEW));
  bool longer = false;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> bytes = good;
    DEVMODEW pub{};
    std::memcpy(&pub, bytes.data(), sizeof pub);
    c.spoil(pub);
    std::memcpy(bytes.data(), &pub, sizeof pub);
    const std::string file = Path("case.dm"), job = Path("case.pxl"), out = Path("converted.dm");
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    std::filesystem::remove(out);
    longer = longer || c.words.size() > 256;

    const Ran checked = RunHost({"check", "--devmode", file});
    EXPECT_EQ(checked.exit, 3) << checked.output;
    EXPECT_NE(checked.output.find("prints: no: " + c.words + "\n"), std::string::npos) << checked.output;

    const Ran printed = RunHost({"--devmode", file, "--pages", "1", "-o", job});
    EXPECT_EQ(printed.exit, 2) << printed.output;
    EXPECT_EQ(printed.Said(), "drvhost: the DEVMODE " + file + " does not print, as check answers: " + c.words);
    EXPECT_FALSE(std::filesystem::exists(job));

    const Ran converted = RunHost({"convert", "--devmode", file, "--out", out});
    if (c.converts) {
      // The conversion takes what the driver takes, makes the rest printable, and says what it made of it.
      EXPECT_EQ(converted.exit, 0) << converted.output;
      EXPECT_NE(converted.output.find("note: the DEVMODE given does not print, as check answers: " + c.words +
                                      " In the converted DEVMODE "),
                std::string::npos)
          << converted.output;
      const Ran again = RunHost({"check", "--devmode", out});
      EXPECT_EQ(again.exit, 0) << again.output;
    } else {
      EXPECT_EQ(converted.exit, 1) << converted.output;
      EXPECT_EQ(converted.Said(), "drvhost: the library did not convert the DEVMODE: " + c.words);
      EXPECT_FALSE(std::filesystem::exists(out));
    }
  }
  EXPECT_TRUE(longer) << "no message longer than check's first buffer";
}

// A booklet asked of a printer with neither its duplex unit nor manual two-sided printing: no public field
// is at fault, and the refusal names the private part's booklet, on check and the print alike.
TEST_F(RefusalWordsTest, ABookletOnAPrinterOfOneSideNamesTheBooklet) {
  const std::string state = Path("state"), file = Path("booklet.dm"), job = Path("booklet.pxl");
  ASSERT_EQ(RunHostOn(state, {"install", "--printer", "5150"}).exit, 0);
  const Ran off = RunHostOn(state, {"properties", "--device", "--set", "Configure/Allow Manual Duplexing=off"});
  ASSERT_EQ(off.exit, 0) << off.output;
  const Ran made = RunHost({"properties", "--printer", "5150dtn", "--set", "Finishing/Print on Both Sides=1", "--set",
                            "Finishing/Booklet Printing=Letter (Left Binding)", "--out", file});
  ASSERT_EQ(made.exit, 0) << made.output;
  const std::string words =
      "Mismatch: User selected a booklet, which prints on both sides, and this printer has neither its duplex unit "
      "nor manual two-sided printing: the private part's \"Booklet Printing\" is on.";
  const Ran checked = RunHostOn(state, {"check", "--devmode", file});
  EXPECT_EQ(checked.exit, 3) << checked.output;
  EXPECT_NE(checked.output.find("prints: no: " + words + "\n"), std::string::npos) << checked.output;
  const Ran printed = RunHostOn(state, {"--devmode", file, "--pages", "2", "-o", job});
  EXPECT_EQ(printed.exit, 2) << printed.output;
  EXPECT_EQ(printed.Said(), "drvhost: the DEVMODE " + file + " does not print, as check answers: " + words);
  EXPECT_FALSE(std::filesystem::exists(job));
}

}  // namespace
}  // namespace refusalwords
}  // namespace drvhost
