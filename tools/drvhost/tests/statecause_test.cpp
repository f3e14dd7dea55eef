// A --state that cannot hold a platform's state (a file, a folder the user may not write, a file in the
// place of its registry folder): every command fails, its message naming the folder and the cause, and
// the folder is left as it was. The host runs as a process of its own; as the superuser, the one that
// meets a folder it may not write runs without the capabilities that let it write there anyway.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "hostrun.h"
#include "support/platform_fixture.h"

namespace drvhost {
namespace {

constexpr char kSetpriv[] = "/usr/bin/setpriv";

// The names in a folder and below it, with a mark for a file.
std::string Listing(const std::string& folder) {
  std::string names;
  std::error_code ec;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, ec))
    names += entry.path().lexically_relative(folder).string() + (entry.is_regular_file() ? " (file)" : "") + " ";
  return names;
}

TEST(HostStateCauseTest, AStateThatCannotBeUsedIsToldWithItsCause) {
  drvtest::ScopedPlatformRoot root;
  const std::string folder = root.path() + "/state";
  enum class Place { kFile, kRegistryFile, kNoWrite, kBelowNoWrite };
  struct Case {
    const char* name;
    Place place;
    std::string state;  // the --state given
    std::string told;   // the host's message
  };
  const Case cases[] = {
      {"a file", Place::kFile, folder, "drvhost: " + folder + " is a file, not a folder"},
      {"a file in the place of its registry folder", Place::kRegistryFile, folder,
       "drvhost: " + folder + "/registry is a file, not a folder; " + folder + " is left as it was"},
      {"a folder the user may not write", Place::kNoWrite, folder,
       "drvhost: cannot make the folder " + folder + "/registry: Permission denied; " + folder + " is left as it was"},
      {"below a folder the user may not write", Place::kBelowNoWrite, folder + "/state",
       "drvhost: cannot make the folder " + folder + "/state: Permission denied"},
  };
  // The superuser writes where the mode forbids it, unless it gives up the capabilities to.
  const bool superuser = ::geteuid() == 0;
  const bool setpriv = ::access(kSetpriv, X_OK) == 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(folder);
    const bool noWrite = c.place == Place::kNoWrite || c.place == Place::kBelowNoWrite;
    if (noWrite && superuser && !setpriv) {
      std::printf("skipped %s: no %s to run the host without the superuser's capabilities\n", c.name, kSetpriv);
      continue;
    }
    if (c.place == Place::kFile) {
      std::ofstream(folder) << "kept";
    } else {
      std::filesystem::create_directories(folder);
      if (c.place == Place::kRegistryFile) std::ofstream(folder + "/registry") << "kept";
    }
    const std::string before = Listing(folder);
    if (noWrite) std::filesystem::permissions(folder, std::filesystem::perms(0555));
    // The commands that make a state, read one, and remove the printer from one.
    for (const std::vector<std::string>& command :
         {std::vector<std::string>{"install"}, std::vector<std::string>{"caps", "bins"},
          std::vector<std::string>{"remove"}}) {
      SCOPED_TRACE(command[0]);
      // A command other than install makes no folder: it finds no state below one it may not write.
      if (c.place == Place::kBelowNoWrite && command[0] != "install") continue;
      std::vector<std::string> line = {DRVHOST_FILE, "--state", c.state};
      line.insert(line.end(), command.begin(), command.end());
      if (noWrite && superuser) line.insert(line.begin(), {kSetpriv, "--bounding-set=-dac_override,-dac_read_search", "--"});
      Ran ran;
      ran.exit = drvtest::RunProgram(line, &ran.output);
      if (c.place == Place::kNoWrite && command[0] != "install") {
        // No registry there: no printer either, and the state is left as it was.
        EXPECT_NE(ran.output.find("the printer is not installed in " + folder), std::string::npos) << ran.output;
        continue;
      }
      EXPECT_EQ(ran.exit, 1) << ran.output;
      EXPECT_EQ(ran.Said(), c.told) << ran.output;
    }
    std::filesystem::permissions(folder, std::filesystem::perms(0755));
    EXPECT_EQ(Listing(folder), before) << "the state was changed";
    if (c.place == Place::kFile) {
      EXPECT_EQ(ReadText(folder), "kept");
    }
  }
}

}  // namespace
}  // namespace drvhost
