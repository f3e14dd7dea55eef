// Installations killed while they write the registry leave a temporary hive file of the killed process;
// the next host to use the state removes it, even with a command that only reads the state.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "hostrun.h"
#include "support/platform_fixture.h"
#include "support/ps_support.h"

namespace drvhost {
namespace {

class HostKilledWritersTest : public drvtest::PlatformFixture {
 protected:
  std::string State() const { return Root() + "/state"; }
  std::string Registry() const { return State() + "/registry"; }
  // The temporary hive files in the state's registry folder.
  std::vector<std::string> Temporaries() const {
    std::vector<std::string> found;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(Registry(), ec)) {
      if (entry.path().extension() == ".tmp") found.push_back(entry.path().filename().string());
    }
    return found;
  }
  // The installation has set up the printer's key: its hive writes are under way.
  bool Begun() const {
    std::ifstream in(Registry() + "/HKLM.hive", std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return text.find("\\Printers\\Trevan 5150dtn]") != std::string::npos;
  }
};

TEST_F(HostKilledWritersTest, TheNextRunRemovesTheTemporariesOfKilledInstallations) {
  // Installations killed as soon as one of their hive writes has begun: a kill that lands before the
  // rename leaves that write's temporary.
  for (int kill = 0; kill < 3; ++kill) {
    HostProcess install({"--state", State(), "install"}, Root() + "/install.err");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (Temporaries().empty() && !Begun() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::yield();
    ASSERT_TRUE(install.Signal(SIGKILL));
    install.Wait();
  }
  // And one such temporary for certain: a hive write of a process that has ended.
  const pid_t ended = ::fork();
  if (ended == 0) ::_exit(0);
  ASSERT_GT(ended, 0);
  int status = 0;
  ASSERT_EQ(::waitpid(ended, &status, 0), ended);
  std::filesystem::create_directories(Registry());
  std::ofstream(Registry() + "/HKLM.hive." + std::to_string(ended) + ".0.winplat.tmp") << "WINPLAT REGISTRY HIVE 1\n[Half";
  ASSERT_FALSE(Temporaries().empty());

  // A command that only reads the state.
  std::string output;
  EXPECT_EQ(drvtest::RunProgram({DRVHOST_FILE, "--state", State(), "caps", "bins"}, &output), 0) << output;
  EXPECT_EQ(Temporaries(), std::vector<std::string>()) << "temporaries of dead processes are left";
}

}  // namespace
}  // namespace drvhost
