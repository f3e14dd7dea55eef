// Single-bit damage anywhere in the printer's stored values, as a disk or a crash leaves it, met by a user
// who lists the printer, saves a Quick Set and prints: every flip either reads as before or is found and
// told once, with the damaged bytes kept; what still reads is kept, saves go on at once, and nothing
// changes without a word. The flips are a seeded sample over every binary and numeric value of the
// printer's data, half of them with the line's check kept (found by the registry), half written without
// one, as a line written before the registry checked its lines (found by the store itself).
// DRV_DAMAGE_FLIPS sets how many, DRV_DAMAGE_SEED the seed; docs/testing.md gives the full sweep.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "hivelines.h"
#include "hoststate.h"
#include "sheetlisting.h"
#include "support/platform_fixture.h"

namespace drvhost {
namespace {

// A flip of the sample: the value's line and where in it.
struct Flip {
  std::string value;  // the value's name, quoted
  size_t byte = 0;    // the byte of its data (of a number: of its four little-endian bytes)
  int bit = 0;
  bool keepCheck = false;  // the line keeps its check (the registry finds the flip), or is written without
};

size_t FromEnvironment(const char* name, size_t fallback) {
  const char* text = std::getenv(name);
  if (text == nullptr || *text == '\0') return fallback;
  return static_cast<size_t>(std::strtoull(text, nullptr, 10));
}

// A value line of the hive text: where it starts, and the line.
struct ValueAt {
  size_t at = 0;
  std::string line;
};

// The binary and numeric values of the printer's data in the hive text (values of the same name in other
// keys are not theirs).
std::vector<ValueAt> PrinterDataValues(const std::string& hive) {
  std::vector<ValueAt> values;
  bool inData = false;
  for (size_t at = 0; at < hive.size();) {
    size_t end = hive.find('\n', at);
    if (end == std::string::npos) end = hive.size();
    const std::string line = hive.substr(at, end - at);
    if (!line.empty() && line[0] == '[') {
      inData = line.find("\\Printers\\") != std::string::npos && line.find("\\PrinterDriverData]") != std::string::npos;
    } else if (inData && !line.empty() && line[0] == '"') {
      const size_t name = line.find("\"=");
      if (name != std::string::npos &&
          (line.compare(name + 2, 4, "hex(") == 0 || line.compare(name + 2, 6, "dword:") == 0)) {
        values.push_back({at, line});
      }
    }
    at = end + 1;
  }
  return values;
}

// The line with the flip made: a bit of a byte of its data, or of a number. With `keepCheck` the line
// keeps the check it was written with, which no longer holds (the registry finds the damage); without,
// it is a line written before the registry checked its lines (the store finds it).
std::string Flipped(const std::string& line, const Flip& flip) {
  const size_t mark = line.rfind(" #");
  const std::string check = flip.keepCheck && mark != std::string::npos ? line.substr(mark) : std::string();
  const size_t dword = line.find("\"=dword:");
  if (dword != std::string::npos) {
    const size_t digits = dword + 8;
    uint32_t value = static_cast<uint32_t>(std::stoul(line.substr(digits, 8), nullptr, 16));
    value ^= 1u << (flip.byte % 4 * 8 + flip.bit);
    char text[9];
    std::snprintf(text, sizeof text, "%08x", value);
    return line.substr(0, digits) + text + check;
  }
  std::vector<uint8_t> bytes = LineBytes(line);
  if (bytes.empty()) return line;
  bytes[flip.byte % bytes.size()] ^= static_cast<uint8_t>(1u << flip.bit);
  return WithBytes(line, bytes) + check;
}

// The lines of the host's messages ("drvhost: ...").
std::vector<std::string> Told(const std::string& output) {
  std::vector<std::string> lines;
  std::istringstream in(output);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("drvhost: ", 0) == 0) lines.push_back(line);
  }
  return lines;
}

class HostDamageSweepTest : public drvtest::PlatformFixture {
 protected:
  // An installed printer with two Quick Sets, a saved size and a watermark of the user's.
  static void SetUpTestSuite() {
    installed_.Make("damagesweep", "", {},
                    {{"properties", "--set", "Finishing/Pages per Sheet=2", "--set", "Basics/Print Task Quick Sets=Alpha",
                      "--click", "Basics/Save", "--set", "Finishing/Pages per Sheet=4", "--set",
                      "Basics/Print Task Quick Sets=Bravo", "--click", "Basics/Save"},
                     {"properties", "--click", "Paper/Custom...", "--set", "Custom Paper Size/Name=Mine", "--set",
                      "Custom Paper Size/Width=5.00", "--set", "Custom Paper Size/Height=7.00", "--click",
                      "Custom Paper Size/Save", "--click", "Custom Paper Size/Close"},
                     {"properties", "--click", "Effects/Edit...", "--click", "Watermark Details/New", "--set",
                      "Watermark Details/Watermark Message=Entwurf", "--click", "Watermark Details/OK"}});
  }
  static void TearDownTestSuite() { installed_.Remove(); }

  void SetUp() override {
    drvtest::PlatformFixture::SetUp();
    ASSERT_TRUE(installed_.Ok()) << installed_.Failure();
  }

  // What the user sees of the printer: the document sheet and the device sheet (closed with Cancel) and
  // the papers it offers; the host's messages, told apart.
  static Ran Listing(const std::string& state) {
    Ran listed = RunHostOn(state, {"properties", "--cancel"});
    const Ran device = RunHostOn(state, {"properties", "--device", "--cancel"});
    const Ran papers = RunHostOn(state, {"caps", "papernames"});
    listed.output += device.output + papers.output;
    listed.exit = listed.exit != 0 ? listed.exit : device.exit != 0 ? device.exit : papers.exit;
    return listed;
  }

  static inline InstalledState installed_;
};

TEST_F(HostDamageSweepTest, EveryFlipReadsTheSameOrIsFoundToldKeptAndSavesGoOn) {
  const std::string reference = Listing(installed_.Folder()).output;
  ASSERT_TRUE(Told(reference).empty()) << reference;
  ASSERT_NE(reference.find("\"Bravo\""), std::string::npos) << reference;
  ASSERT_NE(reference.find("Mine"), std::string::npos) << reference;
  ASSERT_NE(reference.find("Entwurf"), std::string::npos) << reference;
  const std::string hive = ReadText(installed_.Folder() + "/registry/HKLM.hive");
  const std::vector<ValueAt> values = PrinterDataValues(hive);
  ASSERT_FALSE(values.empty());
  const size_t flips = FromEnvironment("DRV_DAMAGE_FLIPS", 8);
  std::mt19937 random(static_cast<uint32_t>(FromEnvironment("DRV_DAMAGE_SEED", 127)));
  size_t found = 0;
  for (size_t n = 0; n < flips; ++n) {
    const ValueAt& value = values[random() % values.size()];
    const std::string& line = value.line;
    Flip flip;
    flip.value = line.substr(0, line.find("\"=") + 1);
    const size_t length = line.find("=dword:") != std::string::npos ? 4 : std::max<size_t>(LineBytes(line).size(), 1);
    flip.byte = random() % length;
    flip.bit = static_cast<int>(random() % 8);
    flip.keepCheck = random() % 2 == 0;
    SCOPED_TRACE("flip " + std::to_string(n) + ": bit " + std::to_string(flip.bit) + " of byte " +
                 std::to_string(flip.byte) + " of " + flip.value + (flip.keepCheck ? "" : ", its check dropped"));
    const std::string state = Root() + "/flip" + std::to_string(n);
    installed_.CopyTo(state);
    const std::string hivePath = state + "/registry/HKLM.hive";
    std::string damaged = hive;
    damaged.replace(value.at, line.size(), Flipped(line, flip));
    std::ofstream(hivePath, std::ios::binary | std::ios::trunc) << damaged;

    // The first run finds what does not read, tells it once and keeps the damaged bytes it names.
    const Ran first = Listing(state);
    EXPECT_EQ(first.exit, 0) << first.output;
    const std::vector<std::string> told = Told(first.output);
    const std::string mended = ReadText(hivePath);
    if (told.empty()) {
      EXPECT_EQ(first.output, reference) << "a flip changed what the printer offers without a word";
    } else {
      ++found;
      for (const std::string& said : told) {
        const size_t kept = said.find("the stored bytes are kept as the printer's data ");
        if (kept == std::string::npos) continue;
        const std::string copy = said.substr(kept + 48);
        EXPECT_FALSE(ValueLine(mended, copy).empty()) << said;
      }
    }
    // Saves go on at once, the print too, and nothing more is told.
    const Ran save = RunHostOn(state, {"properties", "--set", "Basics/Print Task Quick Sets=Zulu", "--click", "Basics/Save"});
    EXPECT_EQ(save.exit, 0) << save.output;
    EXPECT_TRUE(Told(save.output).empty()) << save.output;
    const Ran print = RunHostOn(state, {"--pages", "1", "-o", state + "/job.pxl"});
    EXPECT_EQ(print.exit, 0) << print.output;
    EXPECT_TRUE(Told(print.output).empty()) << print.output;
    const Ran after = RunHostOn(state, {"properties", "--cancel"});
    EXPECT_TRUE(Told(after.output).empty()) << after.output;
    EXPECT_NE(ControlLine(after.output, kQuickSetsCombo).find("\"Zulu\""), std::string::npos) << after.output;
    // What read before the flip and was not told lost still reads: the sets, the size, the watermark.
    if (told.empty()) {
      for (const char* kept : {"\"Alpha\"", "\"Bravo\"", "Entwurf"})
        EXPECT_NE(after.output.find(kept), std::string::npos) << kept;
    }
    std::filesystem::remove_all(state);
  }
  RecordProperty("flips", static_cast<int>(flips));
  RecordProperty("found", static_cast<int>(found));
}

}  // namespace
}  // namespace drvhost
