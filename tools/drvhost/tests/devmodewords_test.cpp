// What check, the print and convert say of a DEVMODE that prints otherwise than it asks or does not print:
// one cause, one wording, on all three. Each run is the host as a process of its own.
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
#include "winplat/winddiui.h"

namespace drvhost {
namespace {

using Args = std::vector<std::string>;

// The Finishing page's tips beside a greyed Print on Both Sides.
constexpr char kSizeTip[] = "This feature is not available with the currently selected paper size (see \"Paper\" tab).";
constexpr char kTypeTipDevmodewords[] = "This feature is not available with the currently selected paper type (see \"Paper\" tab).";
constexpr char kOneSided[] =
    "The DEVMODE asks for two-sided printing on paper that is printed on one side only: the job prints one-sided.";
constexpr char kSizeRefused[] = "Mismatch: User selected duplexing on a paper size that the duplex unit does not take.";
constexpr char kPrivate[] = "The DEVMODE's private part is damaged";
constexpr char kTray[] =
    "The DEVMODE's paper source is a tray this printer has not installed: its pages print from automatic selection.";

std::string Greyed(const char* tip) {
  return std::string("The Finishing page greys \"Print on Both Sides\": \"") + tip + "\"";
}

class DevModeWordsTest : public drvtest::PlatformFixture {
 protected:
  std::string Path(const std::string& name) const { return Root() + "/" + name; }

  std::vector<uint8_t> Made(const Args& options) {
    Args args = {"devmode", "--out", Path("made.dm")};
    args.insert(args.end(), options.begin(), options.end());
    const Ran made = RunHost(args);
    EXPECT_EQ(made.exit, 0) << made.output;
    return ReadBytes(Path("made.dm"));
  }

  static void Write(const std::string& file, const std::vector<uint8_t>& bytes) {
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
};

void Public(std::vector<uint8_t>& bytes, const std::function<void(DEVMODEW&)>& change) {
  DEVMODEW pub{};
  std::memcpy(&pub, bytes.data(), sizeof pub);
  change(pub);
  std::memcpy(bytes.data(), &pub, sizeof pub);
}

void TwoSidedDevmodewords(DEVMODEW& p) {
  p.dmFields |= DM_DUPLEX;
  p.dmDuplex = DMDUP_VERTICAL;
}

// Two-sided on a size of the DEVMODE's own, of these measurements (tenths of a millimetre).
std::function<void(std::vector<uint8_t>&)> TwoSidedOwnSize(int16_t width, int16_t length) {
  return [width, length](std::vector<uint8_t>& b) {
    Public(b, [&](DEVMODEW& p) {
      TwoSidedDevmodewords(p);
      p.dmFields = (p.dmFields | DM_PAPERSIZE | DM_PAPERWIDTH | DM_PAPERLENGTH) & ~DWORD{DM_FORMNAME};
      p.dmPaperSize = DMPAPER_USER;
      p.dmPaperWidth = width;
      p.dmPaperLength = length;
    });
  };
}

// Each case through check, the print and convert: what each answers (its exit status) and the words it
// says, where the cause is the same words on all three. A print that goes on prints what check says
// (one-sided where it says so).
TEST_F(DevModeWordsTest, CheckThePrintAndConvertSayOneCauseInTheSameWords) {
  struct Case {
    const char* what;
    Args made;                                      // devmode's options for the DEVMODE
    std::function<void(std::vector<uint8_t>&)> edit;  // what an application or a disk did to it
    Args printer;                                    // the printer that reads it
    int check;                                       // check's exit: 0 prints, 3 does not
    std::vector<std::string> words;                  // what check says after "prints: yes\nnote: " / "prints: no: "
    int convert;                                     // convert's exit
    std::string converted;                           // what convert says when it does not convert
    const char* duplex = nullptr;                    // the job's two sides, where it prints
  };
  const auto twoSided = [](std::vector<uint8_t>& b) { Public(b, TwoSidedDevmodewords); };
  const Case cases[] = {
      {"two-sided on glossy photo paper", {"--media-type", "GlossyPhoto1"}, twoSided, {}, 0,
       {kOneSided, Greyed(kTypeTipDevmodewords)}, 0, "", "@PJL SET DUPLEX=OFF"},
      {"two-sided on thick plain paper", {"--media-type", "ThickPlain"}, twoSided, {}, 0,
       {kOneSided, Greyed(kTypeTipDevmodewords)}, 0, "", "@PJL SET DUPLEX=OFF"},
      {"two-sided on transparencies", {"--media-type", "Transparency"}, twoSided, {}, 0,
       {kOneSided, Greyed(kTypeTipDevmodewords)}, 0, "", "@PJL SET DUPLEX=OFF"},
      {"two-sided on plain paper", {}, twoSided, {}, 0, {}, 0, "", "@PJL SET DUPLEX=ON"},
      {"two-sided on A5", {"--paper", "a5"}, twoSided, {}, 3, {kSizeRefused, Greyed(kSizeTip)}, 0, ""},
      {"two-sided on 8 x 10.5 in of the DEVMODE's own", {}, TwoSidedOwnSize(2032, 2667), {}, 0, {}, 0, "",
       "@PJL SET DUPLEX=ON"},
      {"two-sided on 10 x 10 in of the DEVMODE's own", {}, TwoSidedOwnSize(2540, 2540), {}, 3,
       {kSizeRefused, Greyed(kSizeTip)}, 0, ""},
      {"dmCopies 1000", {}, [](std::vector<uint8_t>& b) { Public(b, [](DEVMODEW& p) { p.dmCopies = 1000; }); }, {}, 3,
       {"Invalid DEVMODE structure: dmCopies is 1000, and the printer takes 1 to "}, 0, ""},
      {"dmColor 3", {}, [](std::vector<uint8_t>& b) { Public(b, [](DEVMODEW& p) { p.dmFields |= DM_COLOR; p.dmColor = 3; }); },
       {}, 3, {"Invalid DEVMODE structure: dmColor is 3, and the printer takes 1 (monochrome) or 2 (colour)."}, 0, ""},
      {"one bit of the private part's size", {"--quality", "high"}, [](std::vector<uint8_t>& b) { b[221] ^= 0x01; },
       {}, 0, {kPrivate}, 1, kPrivate, "@PJL SET DUPLEX=OFF"},
      {"a zeroed private part", {"--quality", "high"},
       [](std::vector<uint8_t>& b) { std::fill(b.begin() + 220, b.end(), uint8_t{0}); }, {}, 0, {kPrivate}, 1, kPrivate,
       "@PJL SET DUPLEX=OFF"},
      {"the public part alone", {"--quality", "high"},
       [](std::vector<uint8_t>& b) {
         b.resize(220);
         Public(b, [](DEVMODEW& p) { p.dmDriverExtra = 0; });
       },
       {}, 0, {kPrivate}, 1, kPrivate, "@PJL SET DUPLEX=OFF"},
      {"a 156-byte public part and 500 private bytes (a private part cut)", {},
       [](std::vector<uint8_t>& b) {
         b.erase(b.begin() + 156, b.begin() + 220);
         b.resize(156 + 500);
         Public(b, [](DEVMODEW& p) {
           p.dmSize = 156;
           p.dmDriverExtra = 500;
         });
       },
       {}, 0, {kPrivate}, 1, "it converts only a DEVMODE of this driver's sizes", "@PJL SET DUPLEX=OFF"},
      {"a tray the printer has not installed", {"--source", "tray2"}, nullptr, {"--printer", "5150"}, 0, {kTray}, 0, "",
       "@PJL SET DUPLEX=OFF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> bytes = Made(c.made);
    ASSERT_GE(bytes.size(), sizeof(DEVMODEW));
    if (c.edit) c.edit(bytes);
    const std::string file = Path("case.dm"), job = Path("case.pxl"), out = Path("converted.dm");
    Write(file, bytes);
    std::filesystem::remove(job);
    std::filesystem::remove(out);
    const auto on = [&](Args args) {
      args.insert(args.end(), c.printer.begin(), c.printer.end());
      return RunHost(args);
    };
    const Ran checked = on({"check", "--devmode", file});
    const Ran printed = on({"--devmode", file, "--pages", "2", "-o", job});
    const Ran converted = on({"convert", "--devmode", file, "--out", out});

    EXPECT_EQ(checked.exit, c.check) << checked.output;
    const std::string said = c.check == 0 ? "prints: yes\n" + std::string(c.words.empty() ? "" : "note: ") : "prints: no: ";
    std::string words;
    for (const std::string& part : c.words) words += (words.empty() ? "" : " ") + part;
    EXPECT_NE(checked.output.find(said + words), std::string::npos) << checked.output;
    if (c.words.empty()) {
      EXPECT_EQ(checked.output.find("note:"), std::string::npos) << checked.output;
    }

    if (c.check == 0) {
      EXPECT_EQ(printed.exit, 0) << printed.output;
      if (!c.words.empty()) {
        EXPECT_NE(printed.output.find("note: " + words), std::string::npos) << printed.output;
      }
      if (c.duplex != nullptr) {
        EXPECT_NE(ReadText(job).find(c.duplex), std::string::npos) << c.duplex;
      }
    } else {
      EXPECT_EQ(printed.exit, 2) << printed.output;
      EXPECT_NE(printed.Said().find("does not print, as check answers: " + words), std::string::npos) << printed.output;
      EXPECT_FALSE(std::filesystem::exists(job));
    }

    EXPECT_EQ(converted.exit, c.convert) << converted.output;
    if (c.convert != 0) {
      EXPECT_NE(converted.Said().find("did not convert the DEVMODE: "), std::string::npos) << converted.output;
      EXPECT_NE(converted.Said().find(c.converted), std::string::npos) << converted.output;
      EXPECT_TRUE(converted.Said().ends_with(" (error 87)")) << converted.output;
      EXPECT_FALSE(std::filesystem::exists(out));
    }
  }
}

// On the command line, two sides on a paper the duplex unit does not take, or on a type that takes one
// side, name the options refused and the Finishing page's tip; remove without a state folder is a mistake
// of the command line that names --state.
TEST_F(DevModeWordsTest, TheCommandLineNamesTheOptionsRefusedAndWhy) {
  const struct {
    Args args;
    int exit;
    std::string said;
  } cases[] = {
      {{"devmode", "--paper", "a5", "--duplex", "long"}, 2,
       "drvhost: --paper a5 --duplex long is refused: the Finishing page greys \"Print on Both Sides\": \"" +
           std::string(kSizeTip) + "\""},
      {{"--paper", "a5", "--duplex", "short", "-o", Path("a5.pxl")}, 2,
       "drvhost: --paper a5 --duplex short is refused: the Finishing page greys \"Print on Both Sides\": \"" +
           std::string(kSizeTip) + "\""},
      {{"devmode", "--media-type", "GlossyPhoto1", "--duplex", "long"}, 2,
       "drvhost: --media-type GlossyPhoto1 --duplex long is refused: the Finishing page greys \"Print on Both "
       "Sides\": \"" +
           std::string(kTypeTipDevmodewords) + "\""},
      {{"remove"}, 2, "drvhost: the remove command needs --state DIR"},
  };
  for (const auto& c : cases) {
    const Ran ran = RunHost(c.args);
    SCOPED_TRACE(Joined(c.args));
    EXPECT_EQ(ran.exit, c.exit) << ran.output;
    EXPECT_EQ(ran.Said().rfind(c.said, 0), 0u) << ran.output;
  }
  EXPECT_FALSE(std::filesystem::exists(Path("a5.pxl")));
}

// A greyed control set to the value it shows is taken by properties --set, as the print command takes its
// options so; set to another value it is refused, with what the control is.
TEST_F(DevModeWordsTest, AGreyedControlSetToTheValueItShowsIsTaken) {
  Made({"--media-type", "GlossyPhoto1"});
  const std::string made = Path("made.dm");
  const Ran same = RunHost({"properties", "--devmode", made, "--set", "Finishing/Print on Both Sides=0", "--out",
                            Path("same.dm")});
  EXPECT_EQ(same.exit, 0) << same.output;
  EXPECT_TRUE(std::filesystem::exists(Path("same.dm")));
  const Ran other = RunHost({"properties", "--devmode", made, "--set", "Finishing/Print on Both Sides=1", "--out",
                             Path("other.dm")});
  EXPECT_NE(other.exit, 0) << other.output;
  EXPECT_NE(other.Said().find("the control is greyed"), std::string::npos) << other.output;
  EXPECT_FALSE(std::filesystem::exists(Path("other.dm")));
}

}  // namespace
}  // namespace drvhost
