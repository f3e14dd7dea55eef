// The registry's transactions (one change of many values, written with one rename or not at all) and a
// registry that cannot be used: a hive file that cannot be read, a lock file that cannot be opened.
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/platform_fixture.h"
#include "support/ps_support.h"
#include "winplat/control.h"
#include "winplat/errors.h"
#include "winplat/registry.h"

namespace {

const std::u16string kKeyRegtransaction = u"SOFTWARE\\Transacted";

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
    LONG r = RegCreateKeyExW(HKEY_LOCAL_MACHINE, kKeyRegtransaction.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
    if (r != ERROR_SUCCESS) return r;
    r = RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
    RegCloseKey(key);
    return r;
  }
  // The value, or -1 when it is not there.
  static long long Get(const char16_t* name) { return Dword(HKEY_LOCAL_MACHINE, kKeyRegtransaction.c_str(), name); }
  static long long Dword(HKEY root, const char16_t* keyPath, const char16_t* name) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, keyPath, 0, KEY_READ, &key) != ERROR_SUCCESS) return -1;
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
    int go[2], ready[2];
    ASSERT_EQ(::pipe(go), 0);
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(go[1]);
      ::close(ready[0]);
      char c = 0;
      if (::read(go[0], &c, 1) != 1 || ::write(ready[1], "r", 1) != 1) ::_exit(2);
      const std::u16string name = u"Other" + std::u16string(1, static_cast<char16_t>(u'0' + round));
      ::_exit(Set(name.c_str(), static_cast<DWORD>(round)) == ERROR_SUCCESS ? 0 : 1);
    }
    ::close(go[0]);
    ::close(ready[1]);
    ASSERT_EQ(RegBeginTransaction(), ERROR_SUCCESS);
    // The other process starts its change while this transaction holds the registry, and is given the
    // time to make it: one that is not kept waiting has ended, or its change is lost to the commit below.
    ASSERT_EQ(::write(go[1], "g", 1), 1);
    ::close(go[1]);
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ::close(ready[0]);
    ::usleep(100000);
    int early = 0;
    EXPECT_EQ(::waitpid(child, &early, WNOHANG), 0) << "the other process changed the registry inside the transaction";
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
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, kKeyRegtransaction.c_str(), 0, KEY_READ, &key),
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

// Drops the capabilities that let the superuser write where a folder's mode forbids it (in a process of
// the test's own): the process then meets the folder as any user does. False when it cannot.
bool WithoutFileCapabilities() {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[2] = {};
  if (::syscall(SYS_capget, &header, data) != 0) return false;
  for (const int bit : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH}) data[bit / 32].effective &= ~(1u << (bit % 32));
  return ::syscall(SYS_capset, &header, data) == 0;
}

// A registry folder that cannot be made (a file in its place, a state folder the process may not write)
// is told with its cause, and a change is refused with it.
TEST_F(RegistryTransaction, ARegistryFolderThatCannotBeMadeIsToldWithItsCause) {
  const std::string state = Root() + "/state";
  struct Case {
    const char* name;
    bool file;  // a file in the place of the registry folder, else a state folder that cannot be written
    std::string told;
    LONG error;  // of a change
  };
  const Case cases[] = {
      {"a file in its place", true, state + "/registry is a file, not a folder", static_cast<LONG>(ERROR_CANTOPEN)},
      {"a state folder that cannot be written", false,
       "cannot make the folder " + state + "/registry: Permission denied", static_cast<LONG>(ERROR_ACCESS_DENIED)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(state);
    std::filesystem::create_directories(state);
    if (c.file) std::ofstream(state + "/registry") << "kept";
    if (!c.file) std::filesystem::permissions(state, std::filesystem::perms(0555));
    int pipe[2];
    ASSERT_EQ(::pipe(pipe), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(pipe[0]);
      if (!c.file && ::geteuid() == 0 && !WithoutFileCapabilities()) ::_exit(77);
      winplat::control::SetRoot(state);
      const std::string told = winplat::control::RegistryProblem() + "\n" + std::to_string(Set(u"Value", 1)) + "\n";
      ::_exit(::write(pipe[1], told.data(), told.size()) == static_cast<ssize_t>(told.size()) ? 0 : 1);
    }
    ::close(pipe[1]);
    std::string told;
    char buffer[512];
    for (ssize_t n; (n = ::read(pipe[0], buffer, sizeof buffer)) > 0;) told.append(buffer, static_cast<size_t>(n));
    ::close(pipe[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    std::filesystem::permissions(state, std::filesystem::perms(0755));
    if (WIFEXITED(status) && WEXITSTATUS(status) == 77) {
      std::printf("skipped %s: the capabilities of the superuser cannot be dropped here\n", c.name);
      continue;
    }
    EXPECT_EQ(told, c.told + "\n" + std::to_string(c.error) + "\n");
    if (c.file) {
      EXPECT_EQ(FileText(state + "/registry"), "kept") << "the file was written over";
    }
  }
}

// A transaction of both hives in a process of its own (the hivecommit program), run as it is or under a
// tracer that kills it, or fails a call of its, at the n-th call of a kind (strace's syscall tampering;
// skipped where the system has no strace or allows no tracing).
class RegistryCommitOfBothHives : public RegistryTransaction {
 protected:
  static constexpr char kStrace[] = "/usr/bin/strace";

  void SetUp() override {
    RegistryTransaction::SetUp();
    std::string traced;
    tracing_ = ::access(kStrace, X_OK) == 0 &&
               drvtest::RunProgram({kStrace, "-f", "-qq", "-o", "/dev/null", "-e", "trace=none", "/bin/true"},
                                   &traced) == 0;
  }
  struct Ran {
    int exit = -1;
    std::string output;
  };
  // Runs the commit of `generation` into both hives; `trace` are the tracer's options (none: untraced).
  Ran Commit(int generation, const std::vector<std::string>& trace = {}, const std::string& log = "/dev/null") const {
    std::vector<std::string> command;
    if (!trace.empty()) {
      command = {kStrace, "-f", "-qq", "-o", log, "-E", "ASAN_OPTIONS=detect_leaks=0"};
      command.insert(command.end(), trace.begin(), trace.end());
    }
    command.insert(command.end(), {HIVECOMMIT_FILE, Root(), std::to_string(generation)});
    Ran ran;
    ran.exit = drvtest::RunProgram(command, &ran.output);
    return ran;
  }
  // The calls of a kind (a list of system calls) of a commit of generation 2 that goes through, as the
  // tracer shows them (with the paths of the files they use); the hives are left as they were.
  std::vector<std::string> Calls(const std::string& kind) {
    const std::string log = Root() + "/calls.log";
    const std::string saved = Root() + "/counted";
    std::filesystem::create_directories(saved);
    for (const char* hive : {"/HKLM.hive", "/HKCU.hive"})
      std::filesystem::copy_file(Folder() + hive, saved + hive, std::filesystem::copy_options::overwrite_existing);
    const Ran ran = Commit(2, {"-y", "-e", "trace=" + kind}, log);
    EXPECT_EQ(ran.exit, 0) << ran.output;
    Restore(saved);
    std::vector<std::string> calls;
    std::istringstream lines(FileText(log));
    for (std::string line; std::getline(lines, line);) {
      std::istringstream names(kind);
      bool counts = false;
      for (std::string name; std::getline(names, name, ',');) counts = counts || line.find(name + "(") != std::string::npos;
      if (counts) calls.push_back(line);
    }
    return calls;
  }
  // The four values of the commit as a process that starts now reads them: "<generation> x 4" when both
  // hives hold one generation, else each value.
  std::string BothHives() {
    Reload();
    std::string values;
    for (const auto& [root, key] : {std::pair{HKEY_LOCAL_MACHINE, u"SOFTWARE\\Commit"},
                                    std::pair{HKEY_CURRENT_USER, u"Software\\Commit"}}) {
      for (const char16_t* name : {u"First", u"Second"}) values += std::to_string(Dword(root, key, name)) + " ";
    }
    return values;
  }
  // Files in the registry's folder other than the hives and the lock file: what a commit left behind.
  std::string LeftOver() const {
    std::string left;
    for (const auto& entry : std::filesystem::directory_iterator(Folder())) {
      const std::string name = entry.path().filename().string();
      if (name != "HKLM.hive" && name != "HKCU.hive" && name != "hives.lock") left += name + " ";
    }
    return left;
  }
  std::string Folder() const { return Root() + "/registry"; }
  // The hives of generation 1 back in place of whatever a run left, the lock file kept.
  void Restore(const std::string& saved) const {
    for (const auto& entry : std::filesystem::directory_iterator(Folder()))
      if (entry.path().filename() != "hives.lock") std::filesystem::remove_all(entry.path());
    for (const char* hive : {"/HKLM.hive", "/HKCU.hive"}) std::filesystem::copy_file(saved + hive, Folder() + hive);
  }
  // Generation 1 written and kept aside as the old state of each run; answers the folder it is kept in.
  std::string OldState() {
    const Ran first = Commit(1);
    EXPECT_EQ(first.exit, 0) << first.output;
    EXPECT_EQ(BothHives(), kOld);
    const std::string saved = Root() + "/saved";
    std::filesystem::create_directories(saved);
    for (const char* hive : {"/HKLM.hive", "/HKCU.hive"}) std::filesystem::copy_file(Folder() + hive, saved + hive);
    return saved;
  }

  static constexpr char kOld[] = "1 1 1 1 ";
  static constexpr char kNew[] = "2 2 2 2 ";
  bool tracing_ = false;
};

// Killed before any write, flush, rename or removal of its commit, the process leaves both hives old or
// both new as the next process reads them, and nothing of its commit behind once that one has read.
TEST_F(RegistryCommitOfBothHives, KilledAnywhereLeavesBothHivesOldOrBothNew) {
  if (!tracing_) GTEST_SKIP() << "no strace, or no tracing allowed here";
  const std::string saved = OldState();
  const char* const kinds[] = {"write,pwrite64", "fsync,fdatasync", "rename,renameat,renameat2", "unlink,unlinkat"};
  int newOnes = 0, oldOnes = 0;
  for (const std::string kind : kinds) {
    SCOPED_TRACE(kind);
    Restore(saved);
    const size_t calls = Calls(kind).size();
    EXPECT_GT(calls, 0u);
    for (size_t kill = 1; kill <= calls; ++kill) {
      SCOPED_TRACE("killed at call " + std::to_string(kill) + " of " + std::to_string(calls));
      Restore(saved);
      const Ran ran = Commit(2, {"-e", "trace=" + kind, "-e", "inject=" + kind + ":signal=KILL:when=" + std::to_string(kill)});
      EXPECT_EQ(ran.exit, -1) << "not killed: " << ran.output;
      const std::string now = BothHives();
      EXPECT_TRUE(now == kOld || now == kNew) << now;
      (now == kNew ? newOnes : oldOnes) += 1;
      EXPECT_EQ(LeftOver(), "");
    }
  }
  // The sweep reached both sides of the commit's one rename.
  EXPECT_GT(oldOnes, 0);
  EXPECT_GT(newOnes, 0);
}

// A call of the commit that fails (a full disk, a read-only one, a read error) leaves both hives old and
// answers its cause; one that fails once the change is made (a rename after the journal's) is finished
// by the next process, and the commit answers success.
TEST_F(RegistryCommitOfBothHives, AFailedCallLeavesBothHivesOldAndAnswersItsCause) {
  if (!tracing_) GTEST_SKIP() << "no strace, or no tracing allowed here";
  struct Case {
    const char* name;
    const char* call;
    const char* file;  // the first call on a file whose path holds this fails
    const char* error;
    DWORD answer;
    const char* hives;
  };
  const Case cases[] = {
      {"the first hive's write, disk full", "write", "/HKLM.hive.", "ENOSPC", ERROR_DISK_FULL, kOld},
      {"the second hive's write, disk full", "write", "/HKCU.hive.", "ENOSPC", ERROR_DISK_FULL, kOld},
      {"the second hive's flush, a read error", "fsync", "/HKCU.hive.", "EIO", ERROR_CANTWRITE, kOld},
      {"the journal's write, over the quota", "write", "/hives.commit.", "EDQUOT", ERROR_DISK_FULL, kOld},
      {"the journal's rename, a read-only disk", "rename", "/hives.commit.", "EROFS", ERROR_WRITE_PROTECT, kOld},
      {"the second hive's rename, no access", "rename", "/HKCU.hive.", "EACCES", ERROR_SUCCESS, kNew},
  };
  const std::string saved = OldState();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Restore(saved);
    const std::vector<std::string> calls = Calls(c.call);
    size_t when = 0;
    while (when < calls.size() && calls[when].find(c.file) == std::string::npos) ++when;
    ASSERT_LT(when, calls.size()) << "the commit made no such call";
    const Ran ran = Commit(2, {"-e", std::string("trace=") + c.call, "-e",
                               std::string("inject=") + c.call + ":error=" + c.error + ":when=" + std::to_string(when + 1)});
    EXPECT_EQ(ran.output, "commit " + std::to_string(c.answer) + "\n");
    EXPECT_EQ(BothHives(), c.hives);
    EXPECT_EQ(LeftOver(), "");
  }
}

// A damaged machine hive is mended by the next process that reads it: killed at any write, flush or
// rename of that process, or failing one with a full disk, it leaves the damaged hive in its place (a
// copy set aside beside it), never no hive, which the next process would take for a new machine's; that
// one reads every value and mends it, keeping the one copy of the damage.
TEST_F(RegistryCommitOfBothHives, ADamagedHivesMendStoppedOnItsWayKeepsTheHive) {
  if (!tracing_) GTEST_SKIP() << "no strace, or no tracing allowed here";
  const std::string saved = OldState();
  // Two stray bytes after the last line: a damaged line that costs only itself.
  std::ofstream(saved + "/HKLM.hive", std::ios::binary | std::ios::app) << "\x01\x02\n";
  const auto read = [this](const std::vector<std::string>& trace, const std::string& log = "/dev/null") {
    std::vector<std::string> command;
    if (!trace.empty()) {
      command = {kStrace, "-f", "-qq", "-o", log, "-E", "ASAN_OPTIONS=detect_leaks=0"};
      command.insert(command.end(), trace.begin(), trace.end());
    }
    command.insert(command.end(), {HIVECOMMIT_FILE, Root(), "read"});
    Ran ran;
    ran.exit = drvtest::RunProgram(command, &ran.output);
    return ran;
  };
  struct Case {
    const char* calls;
    const char* tamper;
  };
  const Case cases[] = {
      {"rename,renameat,renameat2", "signal=KILL"}, {"write,pwrite64", "signal=KILL"},
      {"fsync,fdatasync", "signal=KILL"},           {"write,pwrite64", "error=ENOSPC"},
      {"fsync,fdatasync", "error=ENOSPC"},          {"rename,renameat,renameat2", "error=ENOSPC"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.calls) + " " + c.tamper);
    Restore(saved);
    const std::string log = Root() + "/calls.log";
    ASSERT_EQ(read({"-e", std::string("trace=") + c.calls}, log).exit, 0);
    std::istringstream lines(FileText(log));
    size_t calls = 0;
    for (std::string line; std::getline(lines, line);) calls += line.find("(") != std::string::npos ? 1 : 0;
    ASSERT_GT(calls, 0u);
    for (size_t when = 1; when <= calls; ++when) {
      SCOPED_TRACE("at call " + std::to_string(when) + " of " + std::to_string(calls));
      Restore(saved);
      read({"-e", std::string("trace=") + c.calls, "-e",
            std::string("inject=") + c.calls + ":" + c.tamper + ":when=" + std::to_string(when)});
      EXPECT_TRUE(std::filesystem::exists(Folder() + "/HKLM.hive")) << "the folder holds no machine hive";
      const Ran next = read({});
      EXPECT_EQ(next.output.substr(0, next.output.find('\n') + 1), std::string(kOld) + "\n") << next.output;
      EXPECT_EQ(LeftOver(), "HKLM.hive.damaged.1 ");
      EXPECT_EQ(FileText(Folder() + "/HKLM.hive.damaged.1"), FileText(saved + "/HKLM.hive"));
      // Mended: the process after finds no damage.
      EXPECT_EQ(read({}).output, std::string(kOld) + "\n");
    }
  }
}

// A commit killed once its journal was in place (at the n-th call of a kind on a file whose path holds
// `file`), on the state of generation 1; false when the commit made no such call.
class RegistryJournalLeftBehind : public RegistryCommitOfBothHives {
 protected:
  bool KilledAfterTheJournal(const std::string& saved, const std::string& call, const std::string& file) {
    Restore(saved);
    const std::vector<std::string> calls = Calls(call);
    size_t when = 0;
    while (when < calls.size() && calls[when].find(file) == std::string::npos) ++when;
    if (when == calls.size()) return false;
    Restore(saved);
    const Ran ran =
        Commit(2, {"-e", "trace=" + call, "-e", "inject=" + call + ":signal=KILL:when=" + std::to_string(when + 1)});
    EXPECT_EQ(ran.exit, -1) << "not killed: " << ran.output;
    return std::filesystem::exists(Folder() + "/hives.commit");
  }
  // The hivecommit program's command line, for a shell script.
  std::string Program(const std::string& args) const {
    return std::string(HIVECOMMIT_FILE) + " \"" + Root() + "\" " + args + "\n";
  }
};

// A journal left on a state that then became read-only (a read-only mount) cannot be finished there:
// every process reads the change it names, a change is refused as the disk's, and once the state can be
// written again the next process finishes it. A journal that is no writer's is left out, as it would be
// where it can be removed.
TEST_F(RegistryJournalLeftBehind, OnAReadOnlyStateItsChangeIsReadAndFinishedOnceWritable) {
  if (!tracing_) GTEST_SKIP() << "no strace, or no tracing allowed here";
  enum class Then { kNothing, kDamaged, kNoLockFile };
  struct Case {
    const char* name;
    const char* call;  // the commit is killed at its first call of this kind on
    const char* file;  // a file whose path holds this
    Then then;
    const char* hives;   // as every process reads them, read-only and after
    const char* change;  // what a change of the user's hive, and a commit of both, answer
  };
  const std::string denied = std::to_string(ERROR_WRITE_PROTECT);
  const std::string change = "set " + denied + "\ncommit " + denied + "\n";
  // Without its lock file no process may change the registry: the transaction is refused at its beginning.
  const std::string lockless = "set " + denied + "\nbegin " + denied + "\n";
  const Case cases[] = {
      {"killed before the hives' renames", "rename", "/HKLM.hive.", Then::kNothing, kNew, change.c_str()},
      {"killed between the hives' renames", "rename", "/HKCU.hive.", Then::kNothing, kNew, change.c_str()},
      {"killed before the journal's removal", "unlink", "/hives.commit", Then::kNothing, kNew, change.c_str()},
      {"without its lock file", "rename", "/HKLM.hive.", Then::kNoLockFile, kNew, lockless.c_str()},
      {"a journal that is no writer's", "rename", "/HKLM.hive.", Then::kDamaged, kOld, change.c_str()},
  };
  const std::string saved = OldState();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(KilledAfterTheJournal(saved, c.call, c.file)) << "no journal left";
    if (c.then == Then::kDamaged) {
      std::ofstream(Folder() + "/hives.commit", std::ios::binary | std::ios::trunc) << "WINPLAT REPLACE 1\nHKLM";
    }
    if (c.then == Then::kNoLockFile) std::filesystem::remove(Folder() + "/hives.lock");
    std::string output;
    const std::optional<int> ran = drvtest::RunInPrivateMounts(
        std::string(drvtest::kReadOnlyFolder) + Program("read") + Program("3 user") + Program("3") + Program("read"),
        {Folder()}, &output);
    if (!ran) GTEST_SKIP() << "no mount namespace of the test's own for a read-only mount (needs root): " << output;
    EXPECT_EQ(output, std::string("mounted\n") + c.hives + "\n" + c.change + c.hives + "\n");
    // Writable again: the next process finishes the journal (or drops one that is no writer's).
    EXPECT_EQ(BothHives(), c.hives);
    EXPECT_EQ(LeftOver(), "");
    EXPECT_EQ(Commit(3).output, "commit 0\n");
    EXPECT_EQ(BothHives(), "3 3 3 3 ");
  }
}

// A journal that a process cannot finish while its state can be written (the machine hive's rename is
// refused; a journal that cannot be read): a change of one hive, whose own write would go through, is
// refused with the cause, for the journal, finished later, would put its hive back over the change; the
// temporaries it names stay. A journal that can be read is read: its change is seen. Once the journal
// can be finished, the next process finds its change.
TEST_F(RegistryJournalLeftBehind, AChangeWhileItCannotBeFinishedIsRefusedAndLosesNothing) {
  if (!tracing_) GTEST_SKIP() << "no strace, or no tracing allowed here";
  struct Case {
    const char* name;
    std::string path;  // the calls on this path fail
    const char* call;
    const char* error;
    const char* read;  // the four values as read meanwhile
    DWORD answer;      // of a change of the user's hive, and of a commit of both
  };
  const std::string saved = OldState();
  ASSERT_TRUE(KilledAfterTheJournal(saved, "rename", "/HKLM.hive."));
  std::string temporary;
  for (const auto& entry : std::filesystem::directory_iterator(Folder())) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("HKLM.hive.", 0) == 0) temporary = entry.path().string();
  }
  ASSERT_NE(temporary, "");
  const Case cases[] = {
      {"the machine hive's rename refused", temporary, "rename", "EPERM", kNew, ERROR_ACCESS_DENIED},
      // What the journal names is not known: the hives' own files are read.
      {"the journal cannot be read", Folder() + "/hives.commit", "openat", "EIO", kOld, ERROR_CANTWRITE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto run = [&c, this](const std::vector<std::string>& args) {
      std::vector<std::string> line = {kStrace, "-f", "-qq", "-o", "/dev/null", "-E", "ASAN_OPTIONS=detect_leaks=0",
                                       "-P", c.path, "-e", std::string("trace=") + c.call,
                                       "-e", std::string("inject=") + c.call + ":error=" + c.error,
                                       HIVECOMMIT_FILE, Root()};
      line.insert(line.end(), args.begin(), args.end());
      std::string output;
      drvtest::RunProgram(line, &output);
      return output;
    };
    EXPECT_EQ(run({"read"}), std::string(c.read) + "\n");
    EXPECT_EQ(run({"3", "user"}), "set " + std::to_string(c.answer) + "\n");
    EXPECT_EQ(run({"3"}), "commit " + std::to_string(c.answer) + "\n");
    EXPECT_TRUE(std::filesystem::exists(temporary));
  }
  EXPECT_EQ(BothHives(), kNew);
  EXPECT_EQ(LeftOver(), "");
}

// The control calls that read, replace or reset the state, made by the thread that holds the registry in
// a transaction, do not wait for the registry (the thread would wait for itself): the state file read
// holds what was committed, a reset drops the transaction's changes made before it (those after it are
// committed), and the registry is free for the other threads once the transaction ends. Run in a process of its own, which the test stops when it
// waits.
TEST_F(RegistryTransaction, ControlCallsInsideATransactionDoNotWaitForIt) {
  for (const auto keeping : {winplat::control::StateKeeping::Durable, winplat::control::StateKeeping::Memory}) {
    SCOPED_TRACE(keeping == winplat::control::StateKeeping::Durable ? "durable" : "in memory");
    winplat::control::SetRoot(Root(), keeping);
    ASSERT_EQ(Set(u"Value", 1), ERROR_SUCCESS);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The exit code names the first step that went wrong.
      int step = 1;
      const auto check = [&step](bool ok) {
        if (!ok) ::_exit(step);
        ++step;
      };
      check(RegBeginTransaction() == ERROR_SUCCESS);
      check(Set(u"Value", 2) == ERROR_SUCCESS);
      std::string bytes;
      check(winplat::control::ReadStateFile(Hive(), bytes));
      check(bytes.find("\"Value\"=dword:00000001") != std::string::npos);
      check(winplat::control::WriteStateFile(winplat::control::HiveFile(HKEY_CURRENT_USER), "WINPLAT REGISTRY HIVE 1\n"));
      check(Get(u"Value") == 2);
      winplat::control::Reset();
      check(Get(u"Value") == 1);
      check(Set(u"After", 4) == ERROR_SUCCESS);
      check(RegCommitTransaction() == ERROR_SUCCESS);
      check(Get(u"Value") == 1);
      // The registry is free: another thread's change goes through, and is read here.
      std::thread other([] { Set(u"Other", 3); });
      other.join();
      check(Get(u"Other") == 3);
      ::_exit(0);
    }
    int status = 0;
    pid_t ended = 0;
    for (int wait = 0; wait < 3000 && ended == 0; ++wait) {
      ended = ::waitpid(child, &status, WNOHANG);
      if (ended == 0) ::usleep(10000);
    }
    if (ended == 0) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
      FAIL() << "a control call inside the transaction waited for it";
    }
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the step that went wrong";
    Reload();
    EXPECT_EQ(Get(u"Value"), 1);
    EXPECT_EQ(Get(u"After"), keeping == winplat::control::StateKeeping::Durable ? 4 : -1)
        << "the change after the reset was not committed (a root kept in memory is the process's own)";
  }
}

// A process that has read the hives, and reads them again after another process's commit of both was
// killed once its journal was in place: it reads the change the journal makes (finishing it), never the
// hives it had read before.
TEST_F(RegistryJournalLeftBehind, AProcessThatReadTheHivesReadsTheChangeOfAJournalLeftBehind) {
  if (!tracing_) GTEST_SKIP() << "no strace, or no tracing allowed here";
  const std::string saved = OldState();
  const std::vector<std::string> renames = Calls("rename");
  size_t when = 0;
  while (when < renames.size() && renames[when].find("/HKLM.hive.") == std::string::npos) ++when;
  ASSERT_LT(when, renames.size()) << "the commit renamed no machine hive";
  // The hives as this process reads them, without a restart.
  const auto read = [] {
    std::string values;
    for (const auto& [root, key] : {std::pair{HKEY_LOCAL_MACHINE, u"SOFTWARE\\Commit"},
                                    std::pair{HKEY_CURRENT_USER, u"Software\\Commit"}}) {
      for (const char16_t* name : {u"First", u"Second"}) values += std::to_string(Dword(root, key, name)) + " ";
    }
    return values;
  };
  Reload();
  ASSERT_EQ(read(), kOld);
  const Ran ran = Commit(2, {"-e", "trace=rename", "-e", "inject=rename:signal=KILL:when=" + std::to_string(when + 1)});
  EXPECT_EQ(ran.exit, -1) << "not killed: " << ran.output;
  ASSERT_TRUE(std::filesystem::exists(Folder() + "/hives.commit")) << "no journal left";
  EXPECT_EQ(read(), kNew);
  EXPECT_EQ(LeftOver(), "") << "the journal was not finished";
  EXPECT_EQ(BothHives(), kNew);
}

// A lock of the processes that the system refuses (ENOLCK, as some network file systems answer): a change
// is refused with the cause, told once, and changes nothing, while every read goes on (and a value
// written again as it stands, which changes nothing). With a journal left standing, a change made
// without the lock would be put back by the journal the next process finishes, though it answered
// success.
TEST_F(RegistryJournalLeftBehind, AChangeWhoseLockIsRefusedFailsWithItsCauseAndChangesNothing) {
  if (!tracing_) GTEST_SKIP() << "no strace, or no tracing allowed here";
  const std::string refused = std::to_string(ERROR_LOCK_VIOLATION);
  const std::string told = "notice: the registry's lock file " + Folder() +
                           "/hives.lock could not be locked: No locks available; the registry is not changed "
                           "without it\n";
  struct Case {
    const char* name;
    bool journal;       // a commit killed once its journal was in place left it
    const char* hives;  // as read meanwhile, and after
  };
  const Case cases[] = {
      {"the hives as they stand", false, kOld},
      {"a journal left standing", true, kNew},
  };
  const std::string saved = OldState();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.journal)
      ASSERT_TRUE(KilledAfterTheJournal(saved, "rename", "/HKLM.hive.")) << "no journal left";
    else
      Restore(saved);
    const auto run = [](const std::vector<std::string>& args) {
      std::vector<std::string> line = {kStrace, "-f", "-qq", "-o", "/dev/null", "-E", "ASAN_OPTIONS=detect_leaks=0",
                                       "-e", "trace=flock", "-e", "inject=flock:error=ENOLCK", HIVECOMMIT_FILE};
      line.insert(line.end(), args.begin(), args.end());
      std::string output;
      drvtest::RunProgram(line, &output);
      return output;
    };
    EXPECT_EQ(run({Root(), "read"}), std::string(c.hives) + "\n");
    EXPECT_EQ(run({Root(), std::string(1, c.hives[0]), "user"}), "set 0\n");
    EXPECT_EQ(run({Root(), "3", "user"}), "set " + refused + "\n" + told);
    EXPECT_EQ(run({Root(), "3"}), "commit " + refused + "\n" + told);
    // With the lock: nothing of the refused changes.
    EXPECT_EQ(BothHives(), c.hives);
    EXPECT_EQ(LeftOver(), "");
  }
}

// A value in two parts read in a read transaction while another process rewrites both parts in its own
// transactions, again and again: each read finds both parts of one write (a read outside the transaction
// could find one part of each).
TEST_F(RegistryTransaction, AReadTransactionFindsOneVersionWhileAnotherProcessRewrites) {
  constexpr DWORD kWrites = 150;
  ASSERT_EQ(Set(u"First", 0), ERROR_SUCCESS);
  ASSERT_EQ(Set(u"Second", 0), ERROR_SUCCESS);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    for (DWORD i = 1; i <= kWrites; ++i) {
      if (RegBeginTransaction() != ERROR_SUCCESS || Set(u"First", i) != ERROR_SUCCESS ||
          Set(u"Second", i) != ERROR_SUCCESS || RegCommitTransaction() != ERROR_SUCCESS)
        ::_exit(1);
      // On a memory file system a commit takes microseconds: the writes are spread so that the reads
      // meet several of them.
      ::usleep(1000);
    }
    ::_exit(0);
  }
  int torn = 0, reads = 0, versions = 0;
  long long last = -1;
  int status = 0;
  for (bool writing = true; writing;) {
    writing = ::waitpid(child, &status, WNOHANG) == 0;
    ASSERT_EQ(RegBeginTransaction(REG_TRANSACTION_READ), ERROR_SUCCESS);
    const long long first = Get(u"First");
    ::usleep(500);  // time for the other process to write
    const long long second = Get(u"Second");
    EXPECT_EQ(RegCommitTransaction(), ERROR_SUCCESS);
    ++reads;
    torn += first != second ? 1 : 0;
    versions += first != last ? 1 : 0;
    last = first;
  }
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(torn, 0) << "of " << reads << " reads";
  EXPECT_GT(versions, 2) << "the reads did not meet the writes";
  EXPECT_EQ(last, kWrites);
}

// A read transaction reads one version of both hives while another process changes both in one commit
// in the middle of it: the machine's hive read before the change, the user's hive (not read yet when
// the transaction began) and the machine's again after it, all as they stood at its begin.
TEST_F(RegistryTransaction, AReadTransactionReadsOneVersionOfBothHives) {
  ASSERT_EQ(Set(u"Version", 0), ERROR_SUCCESS);
  ASSERT_TRUE(winplat::control::SetRegistryDword(HKEY_CURRENT_USER, kKeyRegtransaction, u"Version", 0));
  // This process has read the machine's hive alone, as last changed.
  Reload();
  ASSERT_EQ(Get(u"Version"), 0);
  int go[2], done[2];
  ASSERT_EQ(::pipe(go), 0);
  ASSERT_EQ(::pipe(done), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    char byte = 0;
    if (::read(go[0], &byte, 1) != 1) ::_exit(2);
    // Both hives as one change.
    if (RegBeginTransaction() != ERROR_SUCCESS || Set(u"Version", 1) != ERROR_SUCCESS ||
        !winplat::control::SetRegistryDword(HKEY_CURRENT_USER, kKeyRegtransaction, u"Version", 1) ||
        RegCommitTransaction() != ERROR_SUCCESS)
      ::_exit(1);
    if (::write(done[1], &byte, 1) != 1) ::_exit(3);
    ::_exit(0);
  }
  ASSERT_EQ(RegBeginTransaction(REG_TRANSACTION_READ), ERROR_SUCCESS);
  const long long machineBefore = Get(u"Version");
  ASSERT_EQ(::write(go[1], "g", 1), 1);
  // The other process's commit, or as long as it may wait for this transaction to end.
  pollfd wait{done[0], POLLIN, 0};
  ::poll(&wait, 1, 2000);
  const long long user = Dword(HKEY_CURRENT_USER, kKeyRegtransaction.c_str(), u"Version");
  const long long machineAfter = Get(u"Version");
  EXPECT_EQ(RegCommitTransaction(), ERROR_SUCCESS);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(machineBefore, 0);
  EXPECT_EQ(user, 0);
  EXPECT_EQ(machineAfter, 0);
  // Its change is read after.
  EXPECT_EQ(Get(u"Version"), 1);
  EXPECT_EQ(Dword(HKEY_CURRENT_USER, kKeyRegtransaction.c_str(), u"Version"), 1);
  for (int fd : {go[0], go[1], done[0], done[1]}) ::close(fd);
}

// A transaction begun inside a write transaction to read (as a store's read is), and reads that fail
// inside it, leave the write transaction whole: its reads see its own changes, and it commits them.
TEST_F(RegistryTransaction, ReadsInsideAWriteTransactionLeaveItWhole) {
  enum class End { kRollback, kCommit };
  for (const End end : {End::kRollback, End::kCommit}) {
    SCOPED_TRACE(end == End::kRollback ? "inner read rolled back" : "inner read committed");
    ASSERT_EQ(Set(u"Value", 1), ERROR_SUCCESS);
    ASSERT_EQ(RegBeginTransaction(), ERROR_SUCCESS);
    ASSERT_EQ(Set(u"Value", 2), ERROR_SUCCESS);
    ASSERT_EQ(RegBeginTransaction(REG_TRANSACTION_READ), ERROR_SUCCESS);
    EXPECT_EQ(Get(u"Value"), 2);
    EXPECT_EQ(Get(u"Missing"), -1);
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Missing", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(end == End::kRollback ? RegRollbackTransaction() : RegCommitTransaction(), ERROR_SUCCESS);
    EXPECT_EQ(Get(u"Value"), 2);
    EXPECT_EQ(RegCommitTransaction(), ERROR_SUCCESS);
    Reload();
    EXPECT_EQ(Get(u"Value"), 2);
  }
}

}  // namespace
