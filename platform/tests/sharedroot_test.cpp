// Processes that share one root folder: each change of the registry reads what the other processes wrote
// and keeps it, and each process's jobs go to spool files of their own.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/platform_fixture.h"
#include "winplat/control.h"
#include "winplat/registry.h"
#include "winplat/spooler.h"

namespace {

constexpr int kProcesses = 8;
constexpr int kRounds = 4;
const std::u16string kSharedKey = u"SOFTWARE\\Shared";

std::u16string Wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

std::u16string PrinterName(int process) { return u"Printer " + Wide(std::to_string(process)); }

// A DWORD value under the shared key; false when it is not there.
bool SharedValue(const std::u16string& name, DWORD* value) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSharedKey.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  DWORD size = sizeof *value;
  const LONG r = RegQueryValueExW(key, name.c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(value), &size);
  RegCloseKey(key);
  return r == ERROR_SUCCESS;
}

// The document a process prints in a round: its own bytes, long enough to overlap another's writes.
std::string Document(int process, int round) {
  std::string text;
  while (text.size() < 20000) text += "process " + std::to_string(process) + " round " + std::to_string(round) + "\n";
  text.resize(20000);
  return text;
}

// What one process does on the shared root: adds its printer, then in each round sets a value of its own
// under a shared key, sets printer data and prints a document whose spooled bytes it reads back. The
// exit code says which step failed (0: none).
int RunProcess(int process) {
  winplat::control::PrinterSetup setup;
  setup.name = PrinterName(process);
  setup.driverName = u"Shared Driver";
  setup.port = u"LPT1:";
  setup.driverFolder = u"/nonexistent";
  setup.configFile = u"";
  setup.dataFile = u"model.dat";
  if (!winplat::control::AddPrinter(setup)) return 10;
  std::u16string name = setup.name;
  HANDLE printer = nullptr;
  PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
  if (!OpenPrinterW(name.data(), &printer, &all)) return 11;
  for (int round = 0; round < kRounds; ++round) {
    const std::u16string value = u"p" + Wide(std::to_string(process)) + u"r" + Wide(std::to_string(round));
    if (!winplat::control::SetRegistryDword(HKEY_LOCAL_MACHINE, kSharedKey, value, static_cast<DWORD>(round)))
      return 20;
    DWORD data = static_cast<DWORD>(process * 100 + round);
    std::u16string dataName = u"Round " + Wide(std::to_string(round));
    if (SetPrinterDataW(printer, dataName.data(), REG_DWORD, reinterpret_cast<BYTE*>(&data), sizeof data) != 0)
      return 30;
    std::u16string document = u"doc";
    DOC_INFO_1W info{document.data(), nullptr, nullptr};
    const DWORD id = StartDocPrinterW(printer, 1, reinterpret_cast<LPBYTE>(&info));
    if (id == 0) return 40;
    std::string text = Document(process, round);
    for (size_t at = 0; at < text.size(); at += 1000) {
      DWORD written = 0;
      if (!WritePrinter(printer, text.data() + at, 1000, &written) || written != 1000) return 41;
      ::usleep(100);  // let the other processes write in between
    }
    if (!EndDocPrinter(printer)) return 42;
    for (const winplat::control::Job& job : winplat::control::Jobs()) {
      if (job.id == id && std::string(job.bytes.begin(), job.bytes.end()) != text)
        return 43;
    }
  }
  ClosePrinter(printer);
  return 0;
}

class SharedRootTest : public drvtest::PlatformFixture {};

TEST_F(SharedRootTest, EightProcessesChangeOneRootAndNoChangeIsLost) {
  // The processes start together once all are made, so that their changes overlap.
  int start[2];
  ASSERT_EQ(::pipe(start), 0);
  std::vector<pid_t> children;
  for (int process = 0; process < kProcesses; ++process) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::close(start[1]);
      char go = 0;
      if (::read(start[0], &go, 1) != 1) ::_exit(2);
      // Each process reads the root as a fresh process would.
      winplat::control::Reset();
      ::_exit(RunProcess(process));
    }
    children.push_back(pid);
  }
  ::close(start[0]);
  const std::string go(kProcesses, 'g');
  ASSERT_EQ(::write(start[1], go.data(), go.size()), static_cast<ssize_t>(go.size()));
  ::close(start[1]);
  for (int process = 0; process < kProcesses; ++process) {
    int status = 0;
    ASSERT_EQ(::waitpid(children[static_cast<size_t>(process)], &status, 0), children[static_cast<size_t>(process)]);
    EXPECT_TRUE(WIFEXITED(status)) << "process " << process;
    EXPECT_EQ(WEXITSTATUS(status), 0) << "process " << process << " failed at step " << WEXITSTATUS(status);
  }

  // Every process's printer, printer data and values are there: no process wrote over another's changes.
  Reload();
  for (int process = 0; process < kProcesses; ++process) {
    std::u16string name = PrinterName(process);
    HANDLE printer = nullptr;
    ASSERT_TRUE(OpenPrinterW(name.data(), &printer, nullptr)) << "process " << process;
    for (int round = 0; round < kRounds; ++round) {
      std::u16string dataName = u"Round " + Wide(std::to_string(round));
      DWORD type = 0, data = 0, needed = 0;
      EXPECT_EQ(GetPrinterDataW(printer, dataName.data(), &type, reinterpret_cast<BYTE*>(&data), sizeof data, &needed), 0u)
          << "process " << process << " round " << round;
      EXPECT_EQ(data, static_cast<DWORD>(process * 100 + round));
      const std::u16string value = u"p" + Wide(std::to_string(process)) + u"r" + Wide(std::to_string(round));
      DWORD stored = 0;
      EXPECT_TRUE(SharedValue(value, &stored)) << "process " << process << " round " << round;
      EXPECT_EQ(stored, static_cast<DWORD>(round));
    }
    ClosePrinter(printer);
  }
}

// A process sees what another process changed after it had read the registry, without a restart.
TEST_F(SharedRootTest, AChangeByAnotherProcessIsSeenByTheNextCall) {
  ASSERT_TRUE(winplat::control::SetRegistryDword(HKEY_LOCAL_MACHINE, kSharedKey, u"Before", 1));
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    winplat::control::Reset();
    ::_exit(winplat::control::SetRegistryDword(HKEY_LOCAL_MACHINE, kSharedKey, u"After", 2) ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  DWORD value = 0;
  EXPECT_TRUE(SharedValue(u"Before", &value));
  EXPECT_TRUE(SharedValue(u"After", &value));
  EXPECT_EQ(value, 2u);
  // And a change here keeps the other process's value.
  ASSERT_TRUE(winplat::control::SetRegistryDword(HKEY_LOCAL_MACHINE, kSharedKey, u"Later", 3));
  Reload();
  EXPECT_TRUE(SharedValue(u"After", &value));
  EXPECT_TRUE(SharedValue(u"Later", &value));
}

}  // namespace
