// What `convert` says it made of a DEVMODE that check refuses, against the DEVMODE it wrote: each field
// given that the converted DEVMODE holds otherwise is named with both values (a number brought to its
// range's end is not the driver's default), and no field it kept is named. Each run is the host as a
// process of its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "hostrun.h"
#include "support/platform_fixture.h"
#include "winplat/spooler.h"

namespace drvhost {
namespace {

class ConvertWordsTest : public drvtest::PlatformFixture {
 protected:
  std::string Path(const std::string& name) const { return Root() + "/" + name; }
};

DEVMODEW PublicPart(const std::vector<uint8_t>& bytes) {
  DEVMODEW pub{};
  std::memcpy(&pub, bytes.data(), std::min(bytes.size(), sizeof pub));
  return pub;
}

TEST_F(ConvertWordsTest, TheNoteSaysWhatTheConversionMadeOfEachFieldGiven) {
  const std::string made = Path("made.dm");
  const Ran making = RunHost({"devmode", "--out", made});
  ASSERT_EQ(making.exit, 0) << making.output;
  const std::vector<uint8_t> good = ReadBytes(made);
  ASSERT_GE(good.size(), sizeof(DEVMODEW));
  const struct {
    const char* what;
    std::function<void(DEVMODEW&)> spoil;
    // The fields the conversion changes, as the note names them, and their values given and converted.
    std::vector<std::function<std::string(const DEVMODEW& given, const DEVMODEW& converted)>> named;
    std::vector<std::string> unnamed;
  } cases[] = {
      {"copies over the range",
       [](DEVMODEW& p) {
         p.dmFields |= DM_COPIES;
         p.dmCopies = 1000;
       },
       {[](const DEVMODEW& g, const DEVMODEW& c) {
         EXPECT_EQ(c.dmCopies, 999) << "the range's end";
         return "copies " + std::to_string(g.dmCopies) + " became " + std::to_string(c.dmCopies);
       }},
       {"paper ", "orientation ", "driver's default"}},
      {"a custom size out of the range",
       [](DEVMODEW& p) {
         p.dmFields |= DM_PAPERSIZE | DM_PAPERWIDTH | DM_PAPERLENGTH;
         p.dmPaperSize = 256;
         p.dmPaperWidth = 100;
         p.dmPaperLength = 17232;
       },
       {[](const DEVMODEW& g, const DEVMODEW& c) {
          EXPECT_GT(c.dmPaperLength, 0);
          EXPECT_LT(c.dmPaperLength, g.dmPaperLength);
          return "paper length " + std::to_string(g.dmPaperLength) + " became " + std::to_string(c.dmPaperLength);
        },
        [](const DEVMODEW& g, const DEVMODEW& c) {
          EXPECT_GT(c.dmPaperWidth, g.dmPaperWidth);
          return "paper width " + std::to_string(g.dmPaperWidth) + " became " + std::to_string(c.dmPaperWidth);
        }},
       {"copies ", "paper 256", "driver's default"}},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> bytes = good;
    DEVMODEW pub = PublicPart(bytes);
    c.spoil(pub);
    std::memcpy(bytes.data(), &pub, sizeof pub);
    const std::string given = Path("given" + std::to_string(++n) + ".dm"), out = Path("converted" + std::to_string(n) + ".dm");
    std::ofstream(given, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    const Ran converted = RunHost({"convert", "--devmode", given, "--out", out});
    ASSERT_EQ(converted.exit, 0) << converted.output;
    const size_t at = converted.output.find("note: the DEVMODE given does not print, as check answers: ");
    ASSERT_NE(at, std::string::npos) << converted.output;
    const std::string note = converted.output.substr(at, converted.output.find('\n', at) - at);
    const DEVMODEW written = PublicPart(ReadBytes(out));
    for (const auto& field : c.named) EXPECT_NE(note.find(field(pub, written)), std::string::npos) << note;
    const std::string changes = note.substr(std::min(note.find(" In the converted DEVMODE "), note.size()));
    for (const std::string& word : c.unnamed) EXPECT_EQ(changes.find(word), std::string::npos) << note;
    // What it made prints.
    const Ran again = RunHost({"check", "--devmode", out});
    EXPECT_EQ(again.exit, 0) << again.output;
  }
}

}  // namespace
}  // namespace drvhost
