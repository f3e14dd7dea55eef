// The registry's transactions (one change of many values, written with one rename or not at all) and a
// registry that cannot be used: a hive file that cannot be read, a lock file that cannot be opened.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "support/platform_fixture.h"
#include "winplat/control.h"
#include "winplat/errors.h"
#include "winplat/registry.h"

namespace {

const std::u16string kKey = u"SOFTWARE\\Transacted";

std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class RegistryTransaction : public drvtest::PlatformFixture {
 protected:
  static LONG Set(const char16_t* name, DWORD value) {
    HKEY key = nullptr;
    LONG r = RegCreateKeyExW(HKEY_LOCAL_MACHINE, kKey.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
    if (r != ERROR_SUCCESS) return r;
    r = RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
    RegCloseKey(key);
    return r;
  }
  // The value, or -1 when it is not there.
  static long long Get(const char16_t* name) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kKey.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return -1;
    DWORD value = 0, size = sizeof value;
    const LONG r = RegQueryValueExW(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size);
    RegCloseKey(key);
    return r == ERROR_SUCCESS ? static_cast<long long>(value) : -1;
  }
  std::string Hive() const { return winplat::control::HiveFile(HKEY_LOCAL_MACHINE); }
};

// Inside a transaction the thread reads its own changes; the hive's file holds none of them until the
// commit, which writes them all at once, and they are there after a restart.
TEST_F(RegistryTransaction, ChangesAreReadInsideAndWrittenAtTheCommit) {
  ASSERT_EQ(Set(u"Kept", 1), ERROR_SUCCESS);
  ASSERT_EQ(Set(u"Changed", 1), ERROR_SUCCESS);
  const std::string before = FileText(Hive());
  ASSERT_EQ(RegBeginTransaction(), ERROR_SUCCESS);
  EXPECT_EQ(Set(u"Changed", 2), ERROR_SUCCESS);
  EXPECT_EQ(Set(u"Added", 3), ERROR_SUCCESS);
  // A nested transaction is part of the outer one.
  ASSERT_EQ(RegBeginTransaction(), ERROR_SUCCESS);
  EXPECT_EQ(Set(u"Inner", 4), ERROR_SUCCESS);
  EXPECT_EQ(RegCommitTransaction(), ERROR_SUCCESS);
  EXPECT_EQ(Get(u"Changed"), 2);
  EXPECT_EQ(Get(u"Inner"), 4);
  EXPECT_EQ(FileText(Hive()), before) << "a change was written before the commit";
  EXPECT_EQ(RegCommitTransaction(), ERROR_SUCCESS);
  EXPECT_NE(FileText(Hive()), before);
  EXPECT_EQ(RegCommitTransaction(), static_cast<LONG>(ERROR_INVALID_FUNCTION)) << "no transaction is open";
  Reload();
  EXPECT_EQ(Get(u"Kept"), 1);
  EXPECT_EQ(Get(u"Changed"), 2);
  EXPECT_EQ(Get(u"Added"), 3);
  EXPECT_EQ(Get(u"Inner"), 4);
}

// A rollback, a rolled-back inner transaction and a commit whose write fails each leave the registry, in
// memory and on disk, as it was before the transaction.
TEST_F(RegistryTransaction, WhatIsNotCommittedLeavesTheRegistryAsItWas) {
  enum class End { kRollback, kInnerRollback, kFailedWrite };
  struct Case {
    const char* name;
    End end;
    LONG commit;  // what the outermost commit answers
  };
  const Case cases[] = {
      {"rollback", End::kRollback, ERROR_SUCCESS},
      {"inner rollback", End::kInnerRollback, static_cast<LONG>(ERROR_CANCELLED)},
      {"failed write", End::kFailedWrite, static_cast<LONG>(ERROR_CANTWRITE)},
  };
  ASSERT_EQ(Set(u"Value", 1), ERROR_SUCCESS);
  DWORD after = 5;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string before = FileText(Hive());
    ASSERT_EQ(RegBeginTransaction(), ERROR_SUCCESS);
    EXPECT_EQ(Set(u"Value", 2), ERROR_SUCCESS);
    EXPECT_EQ(Set(u"New", 2), ERROR_SUCCESS);
    HKEY sub = nullptr;
    EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Made", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sub,
                              nullptr),
              ERROR_SUCCESS);
    RegCloseKey(sub);
    switch (c.end) {
      case End::kRollback:
        EXPECT_EQ(RegRollbackTransaction(), ERROR_SUCCESS);
        break;
      case End::kInnerRollback:
        ASSERT_EQ(RegBeginTransaction(), ERROR_SUCCESS);
        EXPECT_EQ(Set(u"Inner", 3), ERROR_SUCCESS);
        EXPECT_EQ(RegRollbackTransaction(), ERROR_SUCCESS);
        EXPECT_EQ(RegCommitTransaction(), c.commit);
        break;
      case End::kFailedWrite:
        winplat::control::InjectFault(winplat::control::Fault::HiveWrite);
        EXPECT_EQ(RegCommitTransaction(), c.commit);
        break;
    }
    EXPECT_EQ(Get(u"Value"), 1);
    EXPECT_EQ(Get(u"New"), -1);
    EXPECT_EQ(Get(u"Inner"), -1);
    HKEY made = nullptr;
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Made", 0, KEY_READ, &made), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(FileText(Hive()), before);
    // The registry is free again: a change outside a transaction is written at once.
    EXPECT_EQ(Set(u"After", ++after), ERROR_SUCCESS);
    EXPECT_NE(FileText(Hive()), before);
    Reload();
    EXPECT_EQ(Get(u"Value"), 1);
    EXPECT_EQ(Get(u"After"), after);
  }
}

// Another process that changes the registry while a transaction holds it waits for the commit and keeps
// the transaction's changes; the transaction, begun after another process's change, keeps that one.
TEST_F(RegistryTransaction, ChangesOfOtherProcessesAreMergedValueByValue) {
  constexpr int kRounds = 8;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    int go[2];
    ASSERT_EQ(::pipe(go), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(go[1]);
      char c = 0;
      if (::read(go[0], &c, 1) != 1) ::_exit(2);
      const std::u16string name = u"Other" + std::u16string(1, static_cast<char16_t>(u'0' + round));
      ::_exit(Set(name.c_str(), static_cast<DWORD>(round)) == ERROR_SUCCESS ? 0 : 1);
    }
    ::close(go[0]);
    ASSERT_EQ(RegBeginTransaction(), ERROR_SUCCESS);
    // The other process starts its change while this transaction holds the registry.
    ASSERT_EQ(::write(go[1], "g", 1), 1);
    ::close(go[1]);
    const std::u16string mine = u"Mine" + std::u16string(1, static_cast<char16_t>(u'0' + round));
    for (DWORD i = 0; i < 20; ++i) EXPECT_EQ(Set(mine.c_str(), i), ERROR_SUCCESS);
    EXPECT_EQ(RegCommitTransaction(), ERROR_SUCCESS);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
  Reload();
  for (int round = 0; round < kRounds; ++round) {
    const std::u16string mine = u"Mine" + std::u16string(1, static_cast<char16_t>(u'0' + round));
    const std::u16string other = u"Other" + std::u16string(1, static_cast<char16_t>(u'0' + round));
    EXPECT_EQ(Get(mine.c_str()), 19) << "round " << round;
    EXPECT_EQ(Get(other.c_str()), round) << "round " << round;
  }
}

// A hive file that is there and cannot be read, and a lock file that cannot be opened (a folder in
// their place): the registry says why, every call fails, and nothing is written over them.
TEST_F(RegistryTransaction, ARegistryThatCannotBeUsedSaysWhyAndWritesNothing) {
  struct Case {
    const char* name;
    std::string blocked;  // the file made a folder
    std::string told;
    LONG error;
  };
  const std::string folder = Root() + "/registry";
  const Case cases[] = {
      {"hive", folder + "/HKLM.hive", "cannot read the registry file " + folder + "/HKLM.hive: Is a directory",
       static_cast<LONG>(ERROR_CANTREAD)},
      {"lock file", folder + "/hives.lock",
       "cannot open the registry's lock file " + folder + "/hives.lock: Is a directory",
       static_cast<LONG>(ERROR_CANTOPEN)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(Set(u"Value", 1), ERROR_SUCCESS);
    const std::string hive = FileText(Hive());
    Reload();
    std::filesystem::rename(c.blocked, c.blocked + ".aside");
    std::filesystem::create_directories(c.blocked + "/inside");
    Reload();
    EXPECT_EQ(winplat::control::RegistryProblem(), c.told);
    EXPECT_EQ(Set(u"Value", 2), c.error);
    // Without its lock file the registry is still read; its hive file that cannot be read is not.
    const bool readable = c.error == static_cast<LONG>(ERROR_CANTOPEN);
    EXPECT_EQ(Get(u"Value"), readable ? 1 : -1);
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, kKey.c_str(), 0, KEY_READ, &key),
              readable ? ERROR_SUCCESS : c.error);
    RegCloseKey(key);
    // A transaction can hold a registry whose lock file is there; its writes fail all the same.
    const LONG begun = RegBeginTransaction();
    EXPECT_EQ(begun, c.error == static_cast<LONG>(ERROR_CANTOPEN) ? c.error : ERROR_SUCCESS);
    if (begun == ERROR_SUCCESS) {
      EXPECT_EQ(Set(u"Value", 3), c.error);
      EXPECT_EQ(RegCommitTransaction(), ERROR_SUCCESS);
    }
    EXPECT_TRUE(std::filesystem::is_directory(c.blocked + "/inside")) << "the folder was written over";
    std::filesystem::remove_all(c.blocked);
    std::filesystem::rename(c.blocked + ".aside", c.blocked);
    EXPECT_EQ(FileText(Hive()), hive);
    Reload();
    EXPECT_EQ(winplat::control::RegistryProblem(), "");
    EXPECT_EQ(Get(u"Value"), 1);
  }
}

}  // namespace
