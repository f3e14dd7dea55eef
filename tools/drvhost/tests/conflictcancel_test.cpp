// The conflict questions of the document sheet answered Cancel, as a person meets them through the host:
// the change that raised the question is undone with everything the rules did after it, so the sheet's
// DEVMODE carries the settings of the sheet without that change, every one of them.
#include <gtest/gtest.h>

#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "hoststate.h"
#include "runtime/devmode.h"
#include "support/platform_fixture.h"
#include "support/ps_support.h"

namespace drvhost {
namespace {

// What a DEVMODE file says: its public part and its whole settings tree, expanded from the private part.
// The tree's text numbers its composites by a counter of the process that wrote it; they are numbered
// again in their order, so that two DEVMODEs of the same settings read alike. Empty when it is not a
// DEVMODE of the driver.
std::string Settings(const std::string& devmode) {
  if (devmode.size() != sizeof(GDevModeRecord)) return {};
  GDevModeRecord record;
  std::memcpy(&record, devmode.data(), sizeof record);
  const size_t length = record.blobLength;
  if (length == 0 || length > sizeof record.blob) return {};
  std::string tree(64 * 1024, '\0');
  uLongf size = tree.size();
  if (uncompress(reinterpret_cast<Bytef*>(tree.data()), &size, record.blob,
                 static_cast<uLong>(length)) != Z_OK)
    return {};
  tree.resize(size);
  // An object's header: "\[" then its version, attribute id and instance number, one a line.
  static const std::regex header(R"((\\\[-?\d+\n-?\d+\n)(\d+)\n)");
  std::map<std::string, int> numbers;
  std::string normal;
  auto at = tree.cbegin();
  for (std::sregex_iterator it(tree.begin(), tree.end(), header), end; it != end; ++it) {
    const std::smatch& match = *it;
    normal.append(at, match[0].first);
    const std::string instance = match[2].str();
    const int number = instance == "0" ? 0 : numbers.emplace(instance, static_cast<int>(numbers.size()) + 1).first->second;
    normal += match[1].str() + "#" + std::to_string(number) + "\n";
    at = match[0].second;
  }
  normal.append(at, tree.cend());
  return devmode.substr(0, devmode::kPublicSize) + normal;
}

class ConflictCancelTest : public drvtest::PlatformFixture {
 protected:
  void SetUp() override {
    drvtest::PlatformFixture::SetUp();
    // The second tray and the duplex unit, so that every paper and duplex question can come up.
    const std::string config = Root() + "/config.txt";
    std::ofstream(config) << "physical/OptionalPaperSources=K4710B\nphysical/DuplexUnit=Installed\n";
    Host({"install", "--config", config});
  }
  std::string Host(std::vector<std::string> args) { return RunHostIn(Root() + "/state", std::move(args)); }
  // The sheet after the steps, closed with OK: its listing, and its DEVMODE's settings in `settings`.
  std::string Sheet(std::vector<std::string> steps, std::string* settings) {
    const std::string file = Root() + "/sheet.dm";
    std::remove(file.c_str());
    steps.insert(steps.begin(), "properties");
    steps.insert(steps.end(), {"--out", file});
    const std::string listing = Host(steps);
    *settings = Settings(ReadText(file));
    return listing;
  }

  struct Case {
    const char* what;
    std::vector<std::string> before;  // the steps that lead to the question
    std::vector<std::string> change;  // the step that raises it
    const char* question;             // the start of its text
    const char* answer;
  };
  // Each case's sheet with the change and the answer writes the settings of the sheet without the change.
  void Check(const std::vector<Case>& cases) {
    std::map<std::vector<std::string>, std::string> withoutChange;
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      std::string& expected = withoutChange[c.before];
      if (expected.empty()) Sheet(c.before, &expected);
      ASSERT_FALSE(expected.empty());

      std::vector<std::string> steps = c.before;
      steps.insert(steps.end(), {"--answer", c.answer});
      steps.insert(steps.end(), c.change.begin(), c.change.end());
      std::string undone;
      const std::string listing = Sheet(steps, &undone);
      const size_t box = listing.rfind(std::string("message box \"Incompatible Options\": \"") + c.question);
      ASSERT_NE(box, std::string::npos) << listing;
      EXPECT_NE(listing.find(std::string(" answered ") + (c.answer[0] == 'c' ? "Cancel" : "OK"), box),
                std::string::npos)
          << listing;
      EXPECT_EQ(undone, expected) << "the settings differ from those before the change";
    }
  }
};

constexpr char kTypeNeedsTray1[] = "The selected paper type cannot be used with the current tray.";
constexpr char kSizeNeedsTray1[] = "The selected paper size cannot be used with the current tray.";
constexpr char kDuplexType[] = "The selected paper type cannot be used with the \"Print on Both Sides\"";
constexpr char kDuplexSize[] = "The selected paper size cannot be used with the \"Print on Both Sides\"";

// Each question of the tray rule answered Cancel; a refusal has OK only, and undoes all the same.
TEST_F(ConflictCancelTest, TrayQuestionsAnsweredCancelLeaveTheWholeDevModeAsBefore) {
  Check({
      {"a photo paper in the second tray", {"--set", "Paper/Source is=Tray 2"},
       {"--set", "Paper/Type is=Trevan Glossy Photo Paper"}, kTypeNeedsTray1, "cancel"},
      {"a thick photo paper in the second tray", {"--set", "Paper/Source is=Tray 2"},
       {"--set", "Paper/Type is=Thick Photo Paper"}, kTypeNeedsTray1, "cancel"},
      {"a size the second tray does not take", {"--set", "Paper/Source is=Tray 2"},
       {"--set", "Paper/Size is=Envelope #10"}, kSizeNeedsTray1, "cancel"},
      {"the second tray for a thick photo paper", {"--set", "Paper/Type is=Thick Photo Paper"},
       {"--set", "Paper/Source is=Tray 2"}, "The selected tray cannot be used with the current paper type.", "ok"},
      {"the second tray for an envelope", {"--set", "Paper/Size is=Envelope #10"},
       {"--set", "Paper/Source is=Tray 2"}, "The selected tray cannot be used with the current paper size.", "ok"},
  });
}

// Each question of the duplex rule answered Cancel.
TEST_F(ConflictCancelTest, DuplexQuestionsAnsweredCancelLeaveTheWholeDevModeAsBefore) {
  Check({
      {"transparency film on both sides", {"--set", "Finishing/Print on Both Sides=on"},
       {"--set", "Paper/Type is=Other transparency film"}, kDuplexType, "cancel"},
      {"a photo paper on both sides", {"--set", "Finishing/Print on Both Sides=on"},
       {"--set", "Paper/Type is=Trevan Glossy Photo Paper"}, kDuplexType, "cancel"},
      {"a size the duplex unit does not take", {"--set", "Finishing/Print on Both Sides=on"},
       {"--set", "Paper/Size is=Envelope #10"}, kDuplexSize, "cancel"},
  });
}

}  // namespace
}  // namespace drvhost
