// Single-bit damage anywhere in the printer's stored values, as a disk or a crash leaves it, met by a user
// who lists the printer, saves a Quick Set and prints: every flip either reads as before or is found and
// told once, with the damaged bytes kept; what still reads is kept, saves go on at once, and nothing
// changes without a word. The flips are a seeded sample over every binary and numeric value of the
// printer's data, half of them with the line's check kept (found by the registry), half in a hive written
// as before the registry checked its lines (found by the store itself).
// DRV_DAMAGE_FLIPS sets how many, DRV_DAMAGE_SEED the seed; docs/testing.md gives the full sweep.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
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

// The line with the flip made: a bit of a byte of its data, or of a number. Its check line stays after
// it: with `keepCheck` it no longer holds (the registry finds the damage); without, the hive is written
// as before the registry checked its lines (WrittenBeforeChecks), and the store finds it.
std::string Flipped(const std::string& line, const Flip& flip) {
  const size_t dword = line.find("\"=dword:");
  if (dword != std::string::npos) {
    const size_t digits = dword + 8;
    uint32_t value = static_cast<uint32_t>(std::stoul(line.substr(digits, 8), nullptr, 16));
    value ^= 1u << (flip.byte % 4 * 8 + flip.bit);
    char text[9];
    std::snprintf(text, sizeof text, "%08x", value);
    return line.substr(0, digits) + text;
  }
  std::vector<uint8_t> bytes = LineBytes(line);
  if (bytes.empty()) return line;
  bytes[flip.byte % bytes.size()] ^= static_cast<uint8_t>(1u << flip.bit);
  return WithBytes(line, bytes);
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

// The host's messages wherever they fall in the output (its error stream may fall inside a line of a
// listing), each to its line's end.
std::vector<std::string> Said(const std::string& output) {
  std::vector<std::string> lines;
  for (size_t said = output.find("drvhost: "); said != std::string::npos; said = output.find("drvhost: ", said + 1))
    lines.push_back(output.substr(said, output.find('\n', said) - said));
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
                 std::to_string(flip.byte) + " of " + flip.value + (flip.keepCheck ? "" : ", in a hive written before the checks"));
    const std::string state = Root() + "/flip" + std::to_string(n);
    installed_.CopyTo(state);
    const std::string hivePath = state + "/registry/HKLM.hive";
    std::string damaged = hive;
    damaged.replace(value.at, line.size(), Flipped(line, flip));
    std::ofstream(hivePath, std::ios::binary | std::ios::trunc) << (flip.keepCheck ? damaged : WrittenBeforeChecks(damaged));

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

// The bytes of the registry file that the file sweep flips, each with the bit it flips: every byte, the
// bit going round the eight from byte to byte (DRV_HIVE_SWEEP=all; DRV_HIVE_SWEEP_SHARD=k/n takes the
// k-th of every n of them), or a slice: the header, the lines of the printer's key, of its data's key
// and of the forms' key (a '[', a letter, a check, a line end), and names of store chunks one bit from
// each other.
std::vector<std::pair<size_t, int>> SweptBytes(const std::string& hive) {
  std::vector<std::pair<size_t, int>> bytes;
  const char* all = std::getenv("DRV_HIVE_SWEEP");
  if (all != nullptr && std::string(all) == "all") {
    size_t shard = 0, shards = 1;
    if (const char* part = std::getenv("DRV_HIVE_SWEEP_SHARD"); part != nullptr && std::strchr(part, '/') != nullptr) {
      shard = std::strtoull(part, nullptr, 10);
      shards = std::max<size_t>(std::strtoull(std::strchr(part, '/') + 1, nullptr, 10), 1);
    }
    for (size_t at = shard; at < hive.size(); at += shards) bytes.emplace_back(at, static_cast<int>(at % 8));
    return bytes;
  }
  const auto lineOf = [&hive](const std::string& text) {
    const size_t at = hive.find("\n" + text);
    return at == std::string::npos ? std::string::npos : at + 1;
  };
  bytes.emplace_back(0, 0);  // the header's W
  const std::string printers = "[SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\";
  if (const size_t printer = lineOf(printers + "Trevan 5150dtn]"); printer != std::string::npos)
    bytes.emplace_back(printer + 1, 0);  // "SYSTEM" as "RYSTEM"
  if (const size_t data = lineOf(printers + "Trevan 5150dtn\\PrinterDriverData]"); data != std::string::npos) {
    const size_t end = hive.find('\n', data);
    bytes.emplace_back(data, 5);     // '[' as '{'
    bytes.emplace_back(data + 1, 0);
    bytes.emplace_back(end, 0);      // its line end
    bytes.emplace_back(end + 6, 0);  // a digit of its check
  }
  if (const size_t forms = lineOf("[SYSTEM\\CurrentControlSet\\Control\\Print\\Forms]"); forms != std::string::npos)
    bytes.emplace_back(forms + 10, 0);  // "CurrentControlSet" as "CusrentControlSet"
  // "366:1" as "366:0", "QuicksetPool:16" as "QuicksetPool:12".
  for (const std::string name : {"\"366:1\"=", "\"QuicksetPool:16\"="}) {
    const size_t at = lineOf(name);
    if (at != std::string::npos) bytes.emplace_back(at + name.size() - 3, name[1] == '3' ? 0 : 2);
  }
  return bytes;
}

// One bit of any byte of an installed state's registry file, as a disk leaves it, met by a user who
// lists, saves a Quick Set and prints: the printer reads as before, or the damage is told once with the
// file's bytes kept aside and what still reads kept; a byte that no value line holds (the header, a key
// line, a check, a line end) costs nothing at all; saves and prints go on after. docs/testing.md gives
// the whole sweep.
TEST_F(HostDamageSweepTest, EveryByteOfTheRegistryFileReadsTheSameOrIsToldAndKept) {
  const std::string reference = Listing(installed_.Folder()).output;
  ASSERT_TRUE(Told(reference).empty()) << reference;
  const std::string hive = ReadText(installed_.Folder() + "/registry/HKLM.hive");
  const std::vector<std::pair<size_t, int>> bytes = SweptBytes(hive);
  size_t found = 0;
  for (const auto& [at, bit] : bytes) {
    ASSERT_LT(at, hive.size());
    const size_t before = at == 0 ? std::string::npos : hive.rfind('\n', at - 1);
    const size_t lineStart = before == std::string::npos ? 0 : before + 1;
    const std::string line = hive.substr(lineStart, hive.find('\n', lineStart) - lineStart);
    // A byte of a value line's text (its line end aside).
    const bool ofValue = hive[at] != '\n' && !line.empty() && (line[0] == '"' || line[0] == '!');
    SCOPED_TRACE("bit " + std::to_string(bit) + " of byte " + std::to_string(at) + " of the line " + line.substr(0, 90));
    const std::string state = Root() + "/byte" + std::to_string(at);
    installed_.CopyTo(state);
    std::string damaged = hive;
    damaged[at] = static_cast<char>(damaged[at] ^ (1 << bit));
    std::ofstream(state + "/registry/HKLM.hive", std::ios::binary | std::ios::trunc) << damaged;

    const Ran first = Listing(state);
    // The host's messages (its error stream, which may fall inside a line of the listing), and the
    // listing without them.
    std::vector<std::string> told;
    std::string shown = first.output;
    for (size_t said = shown.find("drvhost: "); said != std::string::npos; said = shown.find("drvhost: ", said)) {
      const size_t end = shown.find('\n', said);
      told.push_back(shown.substr(said, end - said));
      shown.erase(said, end == std::string::npos ? std::string::npos : end + 1 - said);
    }
    size_t registryTold = 0;
    for (const std::string& said : told) registryTold += said.find("the registry file ") != std::string::npos ? 1 : 0;
    EXPECT_LE(registryTold, 1u) << first.output;
    const auto firstDifference = [&reference](const std::string& listing) {
      size_t at = 0;
      while (at < listing.size() && at < reference.size() && listing[at] == reference[at]) ++at;
      return "at " + std::to_string(at) + ": \"" + listing.substr(at, 200) + "\" where it showed \"" +
             reference.substr(at, 200) + "\"";
    };
    if (told.empty()) {
      EXPECT_TRUE(first.output == reference)
          << "a flip changed what the printer offers without a word, " << firstDifference(first.output);
    } else {
      ++found;
      if (registryTold != 0) {
        EXPECT_TRUE(ReadText(state + "/registry/HKLM.hive.damaged.1") == damaged);
      }
    }
    if (!ofValue) {
      EXPECT_TRUE(shown == reference) << "a line that holds no value cost some, " << firstDifference(shown) << "; told: "
                                      << (told.empty() ? std::string() : told[0]);
    }
    if (first.exit != 0) {
      EXPECT_FALSE(told.empty()) << first.output;
      std::filesystem::remove_all(state);
      continue;
    }
    const Ran save = RunHostOn(state, {"properties", "--set", "Basics/Print Task Quick Sets=Zulu", "--click", "Basics/Save"});
    EXPECT_EQ(save.exit, 0) << save.output;
    EXPECT_EQ(save.output.find("drvhost: "), std::string::npos) << save.output;
    const Ran print = RunHostOn(state, {"--pages", "1", "-o", state + "/job.pxl"});
    EXPECT_EQ(print.exit, 0) << print.output;
    EXPECT_EQ(print.output.find("drvhost: "), std::string::npos) << print.output;
    const Ran after = Listing(state);
    EXPECT_EQ(after.output.find("drvhost: "), std::string::npos) << after.output.substr(after.output.find("drvhost: "), 300);
    EXPECT_NE(ControlLine(after.output, kQuickSetsCombo).find("\"Zulu\""), std::string::npos);
    if (told.empty() || !ofValue) {
      for (const char* kept : {"\"Alpha\"", "\"Bravo\"", "Entwurf", "Mine"})
        EXPECT_NE(after.output.find(kept), std::string::npos) << kept;
    }
    std::filesystem::remove_all(state);
  }
  RecordProperty("flips", static_cast<int>(bytes.size()));
  RecordProperty("found", static_cast<int>(found));
}

// A key line changed in two bits (beyond what its check sets right) of the printer, of its data and of
// the saved sizes: it is told by its text with the copy of the file kept aside; where the printer is
// concerned the run fails (exit 1) and nothing prints on a printer of the run's own; the live file still
// holds every line under it, so that a person who sets the line right (taking the marks away) has every
// Quick Set, the watermark and the saved size back.
TEST_F(HostDamageSweepTest, AKeyLineChangedInTwoBitsIsToldAndItsLinesStayInTheFile) {
  const std::string reference = Listing(installed_.Folder()).output;
  ASSERT_TRUE(Said(reference).empty()) << reference;
  const std::string hive = ReadText(installed_.Folder() + "/registry/HKLM.hive");
  const std::string printers = "[SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\Trevan 5150dtn";
  struct Case {
    const char* name;
    std::string line;
    bool printer;  // the printer is concerned: the run fails
    const char* lost;  // what the listing no longer shows until the line is set right
  };
  const Case cases[] = {
      {"the printer's key", printers + "]", true, "\"Bravo\""},
      {"the printer's data", printers + "\\PrinterDriverData]", true, "\"Bravo\""},
      {"the saved sizes", "[SYSTEM\\CurrentControlSet\\Control\\Print\\Forms]", false, "Mine"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t at = hive.find("\n" + c.line + "\n");
    ASSERT_NE(at, std::string::npos) << c.line;
    std::string changed = c.line;
    changed[3] = static_cast<char>(changed[3] ^ 0x01);   // "SYSTEM" as "SXSTEM"
    changed[30] = static_cast<char>(changed[30] ^ 0x02);
    const std::string state = Root() + "/twobits" + std::to_string(&c - cases);
    installed_.CopyTo(state);
    const std::string hivePath = state + "/registry/HKLM.hive";
    std::string damaged = hive;
    damaged.replace(at + 1, c.line.size(), changed);
    std::ofstream(hivePath, std::ios::binary | std::ios::trunc) << damaged;

    const Ran first = Listing(state);
    const std::vector<std::string> told = Said(first.output);
    ASSERT_FALSE(told.empty()) << first.output;
    bool named = false;
    for (const std::string& said : told) named = named || said.find("\"" + changed + "\" did not read") != std::string::npos;
    EXPECT_TRUE(named) << first.output;
    EXPECT_EQ(ReadText(hivePath + ".damaged.1"), damaged);
    if (c.printer) {
      EXPECT_EQ(first.exit, 1) << first.output;
      EXPECT_NE(first.output.find("the record of the printer installed in " + state + " was damaged"), std::string::npos)
          << first.output;
      EXPECT_NE(first.output.find("kept as " + hivePath + ".damaged.1"), std::string::npos) << first.output;
      // Every run after it too, and a print goes on no printer of its own.
      const Ran print = RunHostOn(state, {"--pages", "1", "-o", state + "/job.pxl"});
      EXPECT_EQ(print.exit, 1) << print.output;
      EXPECT_NE(print.output.find("was damaged"), std::string::npos) << print.output;
      EXPECT_FALSE(std::filesystem::exists(state + "/job.pxl"));
    } else {
      EXPECT_EQ(first.output.find(c.lost), std::string::npos) << first.output;
      const Ran save = RunHostOn(state, {"properties", "--set", "Basics/Print Task Quick Sets=Zulu", "--click", "Basics/Save"});
      EXPECT_EQ(save.exit, 0) << save.output;
    }
    // The live file holds the line and every line under it; set right by hand, every one reads again.
    const std::string live = ReadText(hivePath);
    ASSERT_NE(live.find("\n;!" + changed + "\n"), std::string::npos) << live;
    std::string repaired;
    std::istringstream in(live);
    for (std::string l; std::getline(in, l);) {
      if (l.rfind(";@", 0) == 0) {
        std::getline(in, l);  // its check line
        continue;
      }
      if (l == ";!" + changed)
        l = c.line;
      else if (l.rfind(";+", 0) == 0)
        l.erase(0, 2);
      repaired += l + "\n";
    }
    std::ofstream(hivePath, std::ios::binary | std::ios::trunc) << repaired;
    const Ran after = Listing(state);
    EXPECT_EQ(after.exit, 0) << after.output;
    EXPECT_TRUE(Said(after.output).empty()) << after.output;
    for (const char* kept : {"\"Alpha\"", "\"Bravo\"", "Entwurf", "Mine"})
      EXPECT_NE(after.output.find(kept), std::string::npos) << kept << "\n" << after.output;
    if (c.printer) {
      EXPECT_EQ(after.output, reference);
    }
    std::filesystem::remove_all(state);
  }
}

// The records of a hive file (each line with its check line), and the hive as the keys' value lines
// ("key" -> the value lines under it), kept lines (marked ';') aside.
std::vector<std::string> HiveRecords(const std::string& hive) {
  std::vector<std::string> records;
  std::istringstream in(hive);
  for (std::string line, check; std::getline(in, line);) {
    std::getline(in, check);
    records.push_back(line + "\n" + check + "\n");
  }
  return records;
}

std::map<std::string, std::string> KeysOfValues(const std::string& hive) {
  std::map<std::string, std::string> keys;  // the value's name -> its key line
  std::string key;
  std::istringstream in(hive);
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == ';') continue;
    if (line[0] == '[') {
      key = line;
      continue;
    }
    const size_t name = line.find("\"=");
    if (name != std::string::npos) keys[key + " " + line.substr(0, name + 1)] = key;
  }
  return keys;
}

// Whole lines of an installed state's registry file lost, doubled, moved, joined or cut off, met by a user
// who lists, saves a Quick Set and prints: the printer reads as before, or the damage is told with the
// file kept aside; no value is read into another key, and nothing changes without a word. CI runs a slice
// (the lines of the printer's key, its data's and the forms' keys, a saved size, the end); DRV_HIVE_LINES=all
// every record and line end (docs/testing.md).
TEST_F(HostDamageSweepTest, WholeLinesOfTheRegistryFileLostMovedOrCutAreToldAndNoValueReadsInAnotherKey) {
  const std::string reference = Listing(installed_.Folder()).output;
  ASSERT_TRUE(Told(reference).empty()) << reference;
  const std::string hive = ReadText(installed_.Folder() + "/registry/HKLM.hive");
  const std::vector<std::string> records = HiveRecords(hive);
  const std::map<std::string, std::string> keysBefore = KeysOfValues(hive);
  const auto recordOf = [&records](const std::string& start) {
    for (size_t n = 0; n < records.size(); ++n)
      if (records[n].rfind(start, 0) == 0) return n;
    return records.size();
  };
  const size_t data = recordOf("[SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\Trevan 5150dtn\\PrinterDriverData]");
  const size_t forms = recordOf("[SYSTEM\\CurrentControlSet\\Control\\Print\\Forms]");
  const size_t size = recordOf("\"Mine\"=");
  ASSERT_LT(data, records.size());
  ASSERT_LT(forms, records.size());
  ASSERT_LT(size, records.size());
  ASSERT_EQ(records.back().rfind(";$end\n", 0), 0u);
  struct Damage {
    std::string what;
    std::string text;
  };
  const auto joined = [](const std::vector<std::string>& parts) {
    std::string text;
    for (const std::string& part : parts) text += part;
    return text;
  };
  const auto removed = [&](size_t n) {
    std::vector<std::string> r = records;
    r.erase(r.begin() + static_cast<std::ptrdiff_t>(n));
    return Damage{"record " + std::to_string(n) + " removed", joined(r)};
  };
  const auto doubled = [&](size_t n) {
    std::vector<std::string> r = records;
    r.insert(r.begin() + static_cast<std::ptrdiff_t>(n), records[n]);
    return Damage{"record " + std::to_string(n) + " doubled", joined(r)};
  };
  const auto swapped = [&](size_t n) {
    std::vector<std::string> r = records;
    std::swap(r[n], r[n + 1]);
    return Damage{"record " + std::to_string(n) + " swapped with the next", joined(r)};
  };
  const auto lineEndRemoved = [&](size_t at) {
    return Damage{"the line end at " + std::to_string(at) + " removed", hive.substr(0, at) + hive.substr(at + 1)};
  };
  const auto cutAfter = [&](size_t at) {
    return Damage{"cut after the line end at " + std::to_string(at), hive.substr(0, at + 1)};
  };
  std::vector<Damage> cases;
  const char* every = std::getenv("DRV_HIVE_LINES");
  if (every != nullptr && std::string(every) == "all") {
    for (size_t n = 0; n < records.size(); ++n) {
      cases.push_back(removed(n));
      cases.push_back(doubled(n));
      if (n + 1 < records.size()) cases.push_back(swapped(n));
    }
    for (size_t at = hive.find('\n'); at != std::string::npos; at = hive.find('\n', at + 1)) {
      cases.push_back(lineEndRemoved(at));
      if (at + 1 < hive.size()) cases.push_back(cutAfter(at));
    }
  } else {
    const size_t dataAt = hive.find(records[data]);
    cases = {removed(data), removed(size), swapped(forms), swapped(data - 1), doubled(data),
             lineEndRemoved(dataAt - 1), cutAfter(dataAt - 1), cutAfter(hive.find('\n', hive.find('\n') + 1))};
  }
  size_t found = 0;
  for (size_t n = 0; n < cases.size(); ++n) {
    const Damage& c = cases[n];
    SCOPED_TRACE(c.what);
    const std::string state = Root() + "/lines" + std::to_string(n);
    installed_.CopyTo(state);
    const std::string hivePath = state + "/registry/HKLM.hive";
    std::ofstream(hivePath, std::ios::binary | std::ios::trunc) << c.text;
    const Ran first = Listing(state);
    const std::vector<std::string> told = Said(first.output);
    size_t registryTold = 0;
    for (const std::string& said : told) registryTold += said.find("the registry file ") != std::string::npos ? 1 : 0;
    if (told.empty()) {
      EXPECT_TRUE(first.output == reference) << "changed without a word: " << first.output.substr(0, 400);
    } else {
      ++found;
      if (registryTold != 0) {
        EXPECT_TRUE(ReadText(hivePath + ".damaged.1") == c.text) << "the file was not kept aside";
      }
    }
    // No value of the file read into another key: each value line of the file as the run left it stands
    // under a key line it stood under before.
    const std::string mended = ReadText(hivePath);
    for (const auto& [item, key] : KeysOfValues(mended)) {
      const std::string name = item.substr(key.size() + 1);
      bool elsewhere = false;
      for (const auto& [before, beforeKey] : keysBefore)
        elsewhere = elsewhere || (before.substr(beforeKey.size() + 1) == name && beforeKey != key && !keysBefore.count(item));
      EXPECT_FALSE(elsewhere) << name << " read into " << key;
    }
    if (first.exit != 0) {
      EXPECT_FALSE(told.empty()) << first.output;
      std::filesystem::remove_all(state);
      continue;
    }
    const Ran save = RunHostOn(state, {"properties", "--set", "Basics/Print Task Quick Sets=Zulu", "--click", "Basics/Save"});
    const Ran print = RunHostOn(state, {"--pages", "1", "-o", state + "/job.pxl"});
    // A run that fails says why; where the first run found nothing, the later ones go on without a word.
    // (What a state whose printer's record was lost does in later runs is the host's to say.)
    for (const Ran* ran : {&save, &print}) {
      if (ran->exit != 0) {
        EXPECT_FALSE(Said(ran->output).empty()) << ran->output;
      }
      if (told.empty()) {
        EXPECT_TRUE(ran->exit == 0 && Told(ran->output).empty()) << ran->output;
      }
    }
    std::filesystem::remove_all(state);
  }
  RecordProperty("cases", static_cast<int>(cases.size()));
  RecordProperty("found", static_cast<int>(found));
}

}  // namespace
}  // namespace drvhost
