// How a root keeps its state files: durably on disk, or in memory. Each keeps what the registry stores
// across a reload and an interrupted write; only the durable one takes locks, and the memory one leaves
// no hive on disk. A durable root clears the temporaries of writers that
// were killed.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>

#include "support/platform_fixture.h"
#include "winplat/control.h"
#include "winplat/files.h"
#include "winplat/registry.h"
#include "winplat/sync.h"

namespace {

using winplat::control::StateKeeping;

struct KeepingCase {
  const char* name;
  StateKeeping keeping;
  bool hiveOnDisk;  // the hive is a file under the root
  bool locks;       // the registry takes its lock file between processes
};

void PrintTo(const KeepingCase& c, std::ostream* out) { *out << c.name; }

class StateKeepingTest : public drvtest::PlatformFixture, public ::testing::WithParamInterface<KeepingCase> {
 protected:
  void SetUp() override {
    drvtest::PlatformFixture::SetUp();
    winplat::control::SetRoot(Root(), GetParam().keeping);
  }
  static bool SetCount(DWORD value) {
    return winplat::control::SetRegistryDword(HKEY_CURRENT_USER, u"Software\\Test", u"Count", value);
  }
  static DWORD Count() {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Test", 0, KEY_READ, &key) != ERROR_SUCCESS) return 0;
    DWORD value = 0, size = sizeof value;
    if (RegQueryValueExW(key, u"Count", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size) != ERROR_SUCCESS)
      value = 0;
    RegCloseKey(key);
    return value;
  }
};

TEST_P(StateKeepingTest, TheRegistryKeepsItsValuesAndAnInterruptedWriteLeavesTheOldOnes) {
  const KeepingCase& c = GetParam();
  const std::string hive = winplat::control::HiveFile(HKEY_CURRENT_USER);
  ASSERT_TRUE(SetCount(1));
  ASSERT_TRUE(SetCount(2));
  Reload();
  EXPECT_EQ(Count(), 2u) << "a value survives the reload";

  winplat::control::InjectFault(winplat::control::Fault::HiveWrite);
  EXPECT_FALSE(SetCount(3)) << "the interrupted write fails";
  EXPECT_EQ(Count(), 2u);
  Reload();
  EXPECT_EQ(Count(), 2u) << "the interrupted write left the old hive";

  std::string text;
  ASSERT_TRUE(winplat::control::ReadStateFile(hive, text));
  EXPECT_NE(text.find("\"Count\"=dword:00000002"), std::string::npos) << text;
  EXPECT_EQ(std::filesystem::exists(hive), c.hiveOnDisk);
  EXPECT_EQ(std::filesystem::exists(Root() + "/registry/hives.lock"), c.locks);
  if (!c.hiveOnDisk && std::filesystem::exists(Root() + "/registry")) {
    for (const auto& entry : std::filesystem::directory_iterator(Root() + "/registry"))
      ADD_FAILURE() << "a root kept in memory wrote " << entry.path();
  }
}

// Every change is in the hive's file when the file is read or the registry reset, and a write that is
// interrupted leaves the changes before it; a file replaced through the control interface is what the
// next load reads, over the changes made before it.
TEST_P(StateKeepingTest, TheFileHoldsEveryChangeBeforeItIsReadOrAWriteIsInterrupted) {
  const std::string hive = winplat::control::HiveFile(HKEY_CURRENT_USER);
  ASSERT_TRUE(SetCount(1));
  ASSERT_TRUE(SetCount(2));
  std::string text;
  ASSERT_TRUE(winplat::control::ReadStateFile(hive, text));
  EXPECT_NE(text.find("\"Count\"=dword:00000002"), std::string::npos) << text;

  ASSERT_TRUE(SetCount(3));
  winplat::control::InjectFault(winplat::control::Fault::HiveWrite);
  EXPECT_FALSE(SetCount(4)) << "the interrupted write fails";
  EXPECT_EQ(Count(), 3u) << "the change before the interrupted write stays";
  Reload();
  EXPECT_EQ(Count(), 3u);

  ASSERT_TRUE(SetCount(5));
  ASSERT_TRUE(winplat::control::WriteStateFile(
      hive, "WINPLAT REGISTRY HIVE 1\n\n[Software]\n\n[Software\\Test]\n\"Count\"=dword:00000009\n"));
  Reload();
  EXPECT_EQ(Count(), 9u);
}

// The folders every machine has are there when a file is first made in them; a root kept in memory makes
// no folder for the hives it keeps in memory.
TEST_P(StateKeepingTest, TheMachinesFoldersAreThereWhenAFileIsMadeInThem) {
  const KeepingCase& c = GetParam();
  const std::string root = Root() + "/fresh";
  winplat::control::SetRoot(root, c.keeping);
  ASSERT_TRUE(SetCount(1));
  EXPECT_EQ(std::filesystem::exists(root + "/registry"), c.hiveOnDisk);
  char16_t temp[MAX_PATH] = {};
  ASSERT_GT(GetTempPathW(MAX_PATH, temp), 0u);
  struct FileCase {
    std::u16string name;
    std::string native;
  };
  const FileCase files[] = {
      {u"C:\\made.txt", root + "/drives/c/made.txt"},
      {std::u16string(temp) + u"made.txt", root + "/temp/made.txt"},
      {u"\\SystemRoot\\System32\\made.txt", root + "/windows/System32/made.txt"},
  };
  for (const FileCase& file : files) {
    HANDLE handle = CreateFileW(file.name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_NE(handle, INVALID_HANDLE_VALUE) << file.native;
    if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    EXPECT_TRUE(std::filesystem::is_regular_file(file.native)) << file.native;
  }
}

// A hive given through the control interface is what the next load reads, however the root keeps it.
TEST_P(StateKeepingTest, AStateFileWrittenIsWhatTheNextLoadReads) {
  const std::string hive = winplat::control::HiveFile(HKEY_CURRENT_USER);
  ASSERT_TRUE(winplat::control::WriteStateFile(
      hive, "WINPLAT REGISTRY HIVE 1\n\n[Software]\n\n[Software\\Test]\n\"Count\"=dword:00000007\n"));
  Reload();
  EXPECT_EQ(Count(), 7u);
  ASSERT_TRUE(SetCount(8));
  Reload();
  EXPECT_EQ(Count(), 8u);
}

// A transaction rolled back leaves the value of the change made just before it, however the transaction
// began (to change, or to read, changing later or in an inner transaction) and whatever transactions
// that only read came between; the hive read again holds it too.
TEST_P(StateKeepingTest, ARollbackReturnsToTheChangeMadeJustBeforeTheTransaction) {
  enum class Shape { kWrite, kReadThenWrite, kReadThatChanges, kInnerWriteInRead };
  struct Case {
    const char* name;
    Shape shape;
    LONG commit;  // what the outermost transaction's end answers
  };
  const Case cases[] = {
      {"write transaction", Shape::kWrite, ERROR_SUCCESS},
      {"read transaction, then a write one", Shape::kReadThenWrite, ERROR_SUCCESS},
      {"read transaction that changes a value", Shape::kReadThatChanges, ERROR_SUCCESS},
      {"inner write transaction in a read one", Shape::kInnerWriteInRead, static_cast<LONG>(ERROR_CANCELLED)},
  };
  DWORD value = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    value += 10;
    ASSERT_TRUE(SetCount(value));
    LONG end = ERROR_SUCCESS;
    switch (c.shape) {
      case Shape::kWrite:
        ASSERT_EQ(RegBeginTransaction(), ERROR_SUCCESS);
        EXPECT_TRUE(SetCount(value + 1));
        end = RegRollbackTransaction();
        break;
      case Shape::kReadThenWrite:
        for (int read = 0; read < 2; ++read) {
          ASSERT_EQ(RegBeginTransaction(REG_TRANSACTION_READ), ERROR_SUCCESS);
          EXPECT_EQ(Count(), value);
          EXPECT_EQ(RegCommitTransaction(), ERROR_SUCCESS);
        }
        ASSERT_EQ(RegBeginTransaction(), ERROR_SUCCESS);
        EXPECT_TRUE(SetCount(value + 1));
        end = RegRollbackTransaction();
        break;
      case Shape::kReadThatChanges:
        ASSERT_EQ(RegBeginTransaction(REG_TRANSACTION_READ), ERROR_SUCCESS);
        EXPECT_EQ(Count(), value);
        EXPECT_TRUE(SetCount(value + 1));
        EXPECT_EQ(Count(), value + 1);
        end = RegRollbackTransaction();
        break;
      case Shape::kInnerWriteInRead:
        ASSERT_EQ(RegBeginTransaction(REG_TRANSACTION_READ), ERROR_SUCCESS);
        EXPECT_EQ(Count(), value);
        ASSERT_EQ(RegBeginTransaction(), ERROR_SUCCESS);
        EXPECT_TRUE(SetCount(value + 1));
        EXPECT_EQ(RegRollbackTransaction(), ERROR_SUCCESS);
        end = RegCommitTransaction();
        break;
    }
    EXPECT_EQ(end, c.commit);
    EXPECT_EQ(Count(), value);
    Reload();
    EXPECT_EQ(Count(), value);
  }
}

// Whatever a transaction's first change of a hive is (a value set or deleted, a key made or deleted), its
// rollback leaves that hive with the changes made just before the transaction, and the other hive, which
// the transaction did not change, keeps its own.
TEST_P(StateKeepingTest, ARollbackAfterAnyFirstChangeOfAHiveKeepsTheChangesJustBeforeIt) {
  enum class First { kSetValue, kMakeKey, kDeleteValue, kDeleteKey };
  struct Case {
    const char* name;
    First first;
    HKEY hive;  // the hive the transaction changes
  };
  const Case cases[] = {
      {"a value set", First::kSetValue, HKEY_CURRENT_USER},   {"a key made", First::kMakeKey, HKEY_CURRENT_USER},
      {"a value deleted", First::kDeleteValue, HKEY_CURRENT_USER},
      {"a key deleted", First::kDeleteKey, HKEY_CURRENT_USER}, {"a value set", First::kSetValue, HKEY_LOCAL_MACHINE},
      {"a key made", First::kMakeKey, HKEY_LOCAL_MACHINE},    {"a value deleted", First::kDeleteValue, HKEY_LOCAL_MACHINE},
      {"a key deleted", First::kDeleteKey, HKEY_LOCAL_MACHINE},
  };
  const auto read = [](HKEY root, const char16_t* path, const char16_t* name) -> int64_t {
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return -1;
    DWORD value = 0, size = sizeof value;
    const LONG r = RegQueryValueExW(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size);
    RegCloseKey(key);
    return r == ERROR_SUCCESS ? int64_t{value} : -1;
  };
  DWORD value = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (c.hive == HKEY_CURRENT_USER ? " of the user's hive" : " of the machine's"));
    value += 10;
    // Just before the transaction, outside one: a change of each hive, and a key with a value to delete.
    for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE})
      ASSERT_TRUE(winplat::control::SetRegistryDword(root, u"Software\\Test", u"Count", value));
    ASSERT_TRUE(winplat::control::SetRegistryDword(c.hive, u"Software\\Test\\Sub", u"Gone", value));
    ASSERT_EQ(RegBeginTransaction(), ERROR_SUCCESS);
    HKEY key = nullptr;
    switch (c.first) {
      case First::kSetValue:
        EXPECT_TRUE(winplat::control::SetRegistryDword(c.hive, u"Software\\Test", u"Count", value + 1));
        break;
      case First::kMakeKey:
        EXPECT_EQ(RegCreateKeyExW(c.hive, u"Software\\Test\\Made", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                                  nullptr),
                  ERROR_SUCCESS);
        RegCloseKey(key);
        break;
      case First::kDeleteValue:
        ASSERT_EQ(RegOpenKeyExW(c.hive, u"Software\\Test\\Sub", 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
        EXPECT_EQ(RegDeleteValueW(key, u"Gone"), ERROR_SUCCESS);
        RegCloseKey(key);
        break;
      case First::kDeleteKey:
        EXPECT_EQ(RegDeleteKeyW(c.hive, u"Software\\Test\\Sub"), ERROR_SUCCESS);
        break;
    }
    // A further change of the same hive.
    EXPECT_TRUE(winplat::control::SetRegistryDword(c.hive, u"Software\\Test", u"Other", value));
    ASSERT_EQ(RegRollbackTransaction(), ERROR_SUCCESS);
    for (int pass = 0; pass < 2; ++pass) {
      SCOPED_TRACE(pass == 0 ? "rolled back" : "read again");
      for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE})
        EXPECT_EQ(read(root, u"Software\\Test", u"Count"), value);
      EXPECT_EQ(read(c.hive, u"Software\\Test\\Sub", u"Gone"), value);
      EXPECT_EQ(read(c.hive, u"Software\\Test", u"Other"), -1);
      HKEY made = nullptr;
      EXPECT_EQ(RegOpenKeyExW(c.hive, u"Software\\Test\\Made", 0, KEY_READ, &made), ERROR_FILE_NOT_FOUND);
      Reload();
    }
  }
}

// Inside a transaction that changed a hive, the hive's file holds the hive as it stood before it (with
// the changes made just before, not yet written back): read there, after a commit interrupted at its
// write, and after a rollback, whether the file was read in between or not. A file replaced inside the
// transaction is what its rollback leaves.
TEST_P(StateKeepingTest, InsideATransactionTheFileHoldsTheHiveAsItStoodBeforeIt) {
  enum class Then { kRollBack, kReadTheFileThenRollBack, kInterruptTheCommit, kReplaceTheFileThenRollBack };
  struct Case {
    const char* name;
    Then then;
  };
  const Case cases[] = {
      {"rolled back", Then::kRollBack},
      {"the file read, then rolled back", Then::kReadTheFileThenRollBack},
      {"the commit's write interrupted", Then::kInterruptTheCommit},
      {"the file replaced, then rolled back", Then::kReplaceTheFileThenRollBack},
  };
  const std::string hive = winplat::control::HiveFile(HKEY_CURRENT_USER);
  const auto fileCount = [&hive]() -> std::string {
    std::string text;
    if (!winplat::control::ReadStateFile(hive, text)) return "unreadable";
    const size_t at = text.find("\"Count\"=dword:");
    return at == std::string::npos ? "none" : text.substr(at + 14, 8);
  };
  const auto hex = [](DWORD value) {
    char text[9];
    std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(value));
    return std::string(text);
  };
  DWORD value = 100;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    value += 10;
    // Two changes just before the transaction, the second not yet in the file of a root kept in memory.
    ASSERT_TRUE(SetCount(value - 1));
    ASSERT_EQ(fileCount(), hex(value - 1));
    ASSERT_TRUE(SetCount(value));
    ASSERT_EQ(RegBeginTransaction(), ERROR_SUCCESS);
    EXPECT_TRUE(SetCount(value + 1));
    DWORD expected = value;
    switch (c.then) {
      case Then::kRollBack:
        EXPECT_EQ(RegRollbackTransaction(), ERROR_SUCCESS);
        break;
      case Then::kReadTheFileThenRollBack:
        EXPECT_EQ(fileCount(), hex(value)) << "the file inside the transaction";
        EXPECT_EQ(Count(), value + 1) << "the transaction's own change";
        EXPECT_TRUE(SetCount(value + 2));
        EXPECT_EQ(fileCount(), hex(value)) << "the file after a further change";
        EXPECT_EQ(RegRollbackTransaction(), ERROR_SUCCESS);
        break;
      case Then::kInterruptTheCommit:
        winplat::control::InjectFault(winplat::control::Fault::HiveWrite);
        EXPECT_NE(RegCommitTransaction(), ERROR_SUCCESS);
        break;
      case Then::kReplaceTheFileThenRollBack:
        expected = value + 50;
        ASSERT_TRUE(winplat::control::WriteStateFile(
            hive, "WINPLAT REGISTRY HIVE 1\n\n[Software]\n\n[Software\\Test]\n\"Count\"=dword:" + hex(expected) + "\n"));
        EXPECT_EQ(RegRollbackTransaction(), ERROR_SUCCESS);
        break;
    }
    EXPECT_EQ(Count(), expected);
    EXPECT_EQ(fileCount(), hex(expected));
    Reload();
    EXPECT_EQ(Count(), expected) << "read again";
  }
}

INSTANTIATE_TEST_SUITE_P(Keepings, StateKeepingTest,
                         ::testing::Values(KeepingCase{"Durable", StateKeeping::Durable, true, true},
                                           KeepingCase{"Memory", StateKeeping::Memory, false, false}),
                         [](const ::testing::TestParamInfo<KeepingCase>& info) { return std::string(info.param.name); });

class DeadWritersTest : public drvtest::PlatformFixture {};

// The temporary file of a writer killed before its rename stays behind; the next process to use the
// durable root removes it when that writer no longer runs, and leaves a running writer's and other files:
// one named as temporaries were named before they carried the platform's mark may be anyone's, and stays.
TEST_F(DeadWritersTest, TheTemporariesOfWritersThatNoLongerRunAreRemoved) {
  ASSERT_TRUE(winplat::control::SetRegistryDword(HKEY_LOCAL_MACHINE, u"Software\\Test", u"Count", 1));
  const pid_t dead = ::fork();
  if (dead == 0) ::_exit(0);
  ASSERT_GT(dead, 0);
  int status = 0;
  ASSERT_EQ(::waitpid(dead, &status, 0), dead);
  const std::string hive = winplat::control::HiveFile(HKEY_LOCAL_MACHINE);
  const std::string deadTemp = hive + "." + std::to_string(dead) + ".3.winplat.tmp";
  const std::string liveTemp = hive + "." + std::to_string(::getppid()) + ".0.winplat.tmp";
  const std::string notes = hive + ".notes.tmp";
  const std::string unmarked = hive + "." + std::to_string(dead) + ".3.tmp";
  const std::string dated = std::filesystem::path(hive).parent_path().string() + "/notes.20240315.1.tmp";
  for (const std::string& path : {deadTemp, liveTemp, notes, unmarked, dated})
    std::ofstream(path) << "WINPLAT REGISTRY HIVE 1\n[Half";

  winplat::control::SetRoot(Root());  // a new process on the root
  DWORD value = 0, size = sizeof value;
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Test", 0, KEY_READ, &key), ERROR_SUCCESS);
  EXPECT_EQ(RegQueryValueExW(key, u"Count", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size), ERROR_SUCCESS);
  RegCloseKey(key);
  EXPECT_EQ(value, 1u);
  EXPECT_FALSE(std::filesystem::exists(deadTemp)) << "a dead writer's temporary is removed";
  EXPECT_TRUE(std::filesystem::exists(liveTemp)) << "a running writer's temporary stays";
  EXPECT_TRUE(std::filesystem::exists(notes)) << "a file not named as a temporary of a writer stays";
  EXPECT_TRUE(std::filesystem::exists(unmarked)) << "a file without the temporaries' mark stays";
  EXPECT_TRUE(std::filesystem::exists(dated)) << "a file without the temporaries' mark stays";
}

}  // namespace
