// The copies of damaged bytes that runs keep beside a store and beside the registry file, as a user meets
// them when the same store is damaged run after run: the newest three stay and an older one is let go
// with a word, with two hosts mending at once (one copy made, one let go, told once), and a run killed at
// any write of the mend loses nothing the user made.
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "hivelines.h"
#include "hoststate.h"
#include "hostrun.h"
#include "support/platform_fixture.h"

namespace drvhost {
namespace copybound {
namespace {

constexpr char kPool[] = "QuicksetPool";

// The bytes of a store's chunks in the hive text, one after another.
std::vector<uint8_t> ChunkBytes(const std::string& hive, const std::string& store) {
  std::vector<uint8_t> bytes;
  for (int chunk = 0;; ++chunk) {
    const std::string line = ValueLine(hive, store + ":" + std::to_string(chunk));
    if (line.empty()) break;
    const std::vector<uint8_t> part = LineBytes(line);
    bytes.insert(bytes.end(), part.begin(), part.end());
  }
  return bytes;
}

class HostCopyBoundTest : public drvtest::PlatformFixture {
 protected:
  static void SetUpTestSuite() {
    installed_.Make("copybound", "", {},
                    {{"properties", "--set", "Basics/Print Task Quick Sets=Alpha", "--click", "Basics/Save"}});
  }
  static void TearDownTestSuite() { installed_.Remove(); }

  void SetUp() override {
    drvtest::PlatformFixture::SetUp();
    ASSERT_TRUE(installed_.Ok()) << installed_.Failure();
    installed_.CopyTo(State());
  }

  std::string State() const { return Root() + "/state"; }
  std::string Hive() const { return State() + "/registry/HKLM.hive"; }
  Ran Host(const std::vector<std::string>& args) const { return RunHostOn(State(), args); }

  // A Quick Set saved under the name, then the pool's count line damaged as a disk would (a digit of its
  // value changed, its check left as it was): the next run finds the pool damaged, and the registry file.
  // The pool's bytes, which the mend keeps aside.
  std::vector<uint8_t> SaveAndDamage(const std::string& set) {
    const Ran saved = Host({"properties", "--set", "Basics/Print Task Quick Sets=" + set, "--click", "Basics/Save"});
    EXPECT_EQ(saved.exit, 0) << saved.output;
    std::string hive = ReadText(Hive());
    const std::string line = ValueLine(hive, kPool);
    EXPECT_EQ(line.rfind(std::string("\"") + kPool + "\"=dword:", 0), 0u) << line;
    std::string damaged = line;
    char& digit = damaged[damaged.find(':') + 1];
    digit = digit == '0' ? '1' : '0';
    hive.replace(hive.find(line), line.size(), damaged);
    std::ofstream(Hive(), std::ios::binary | std::ios::trunc) << hive;
    return ChunkBytes(hive, kPool);
  }
  // The numbers of the pool's copies that the hive holds, and of the registry file's copies beside it.
  std::vector<int> PoolCopies() const {
    const std::string hive = ReadText(Hive());
    std::vector<int> copies;
    for (int n = 1; n <= 40; ++n) {
      const std::string copy = std::string(kPool) + ".damaged." + std::to_string(n);
      if (!ValueLine(hive, copy).empty() || !ValueLine(hive, copy + ":0").empty()) copies.push_back(n);
    }
    return copies;
  }
  std::vector<int> FileCopies() const {
    std::vector<int> copies;
    for (int n = 1; n <= 40; ++n)
      if (std::filesystem::exists(Hive() + ".damaged." + std::to_string(n))) copies.push_back(n);
    return copies;
  }
  // The Quick Sets the printer lists.
  std::string ListedSets() const { return Host({"properties", "--cancel"}).output; }

  static inline InstalledState installed_;
};

std::vector<int> Newest(int last) {
  std::vector<int> kept;
  for (int n = last > 3 ? last - 2 : 1; n <= last; ++n) kept.push_back(n);
  return kept;
}

// The pool damaged after each of five runs: each mend keeps its bytes under the next name, the newest
// three copies stay and the oldest is let go with a word, beside the store and beside the registry file;
// every set the user saved is listed in the end.
TEST_F(HostCopyBoundTest, RunAfterRunTheNewestThreeCopiesStay) {
  for (int round = 1; round <= 5; ++round) {
    SCOPED_TRACE(round);
    const std::string set = "Set" + std::to_string(round);
    const std::vector<uint8_t> damaged = SaveAndDamage(set);
    const Ran mended = Host({"caps", "duplex"});
    EXPECT_EQ(mended.exit, 0) << mended.output;
    const std::string copy = std::string(kPool) + ".damaged." + std::to_string(round);
    const std::string letGo =
        round > 3 ? "; the older copy " + std::string(kPool) + ".damaged." + std::to_string(round - 3) + " was let go"
                  : "";
    EXPECT_EQ(Count(mended.output, "the stored bytes are kept as the printer's data " + copy + letGo + "\n"), 1u)
        << mended.output;
    EXPECT_EQ(Count(mended.output, "is kept as " + Hive() + ".damaged." + std::to_string(round)), 1u) << mended.output;
    EXPECT_EQ(Count(mended.output, "(the older copy " + Hive() + ".damaged." + std::to_string(round - 3) + " was let go)"),
              round > 3 ? 1u : 0u)
        << mended.output;
    EXPECT_EQ(PoolCopies(), Newest(round));
    EXPECT_EQ(FileCopies(), Newest(round));
    EXPECT_EQ(ChunkBytes(ReadText(Hive()), copy), damaged);
  }
  const std::string listed = ListedSets();
  for (const char* set : {"Alpha", "Set1", "Set2", "Set3", "Set4", "Set5"})
    EXPECT_NE(listed.find(std::string("\"") + set + "\""), std::string::npos) << set << "\n" << listed;
}

// The host the tracer stopped at the call its options name, by its process id once the tracer's log
// says so; 0 while it has not stopped.
pid_t StoppedHost(const std::string& log) {
  const std::string traced = ReadText(log);
  return traced.find("--- stopped by SIGSTOP ---") != std::string::npos ? std::stoi(traced) : 0;
}

// A host the tracer stopped, sent on at the latest when the scope ends (so that a failed assertion leaves
// none stopped for its HostProcess to wait for).
class HeldHost {
 public:
  explicit HeldHost(pid_t pid) : pid_(pid) {}
  ~HeldHost() { Release(); }
  HeldHost(const HeldHost&) = delete;
  HeldHost& operator=(const HeldHost&) = delete;
  void Release() {
    if (pid_ > 0) ::kill(pid_, SIGCONT);
    pid_ = 0;
  }

 private:
  pid_t pid_;
};

// Two hosts on a damaged state with three copies kept, at once: the first has read the damaged store and
// is held by the tracer just before it takes the registry's lock to mend it (the lock call refused once,
// as a signal refuses it, and the host stopped there) while the second runs whole; then the first goes on.
// One mends the state, keeping one copy and letting one go, and says so; the other finds the store mended.
// No copy is made twice, none let go twice.
TEST_F(HostCopyBoundTest, TwoHostsAtOnceKeepOneCopyAndLetOneGo) {
  if (!HostTracing()) GTEST_SKIP() << "no strace, or no tracing allowed here";
  for (int round = 1; round <= 3; ++round) {
    SaveAndDamage("Set" + std::to_string(round));
    ASSERT_EQ(Host({"caps", "duplex"}).exit, 0);
  }
  const std::vector<uint8_t> damaged = SaveAndDamage("Set4");
  const std::string prepared = Root() + "/prepared";
  std::filesystem::copy(State(), prepared, std::filesystem::copy_options::recursive);
  // The lock calls of a run alone: the store's mend is the last replacement of the hive (the first is the
  // registry's own mend of its file), made under the registry lock's last taking before it.
  const std::string log = Root() + "/locks.log";
  ASSERT_EQ(RunTracedHostOn(State(), {"-y", "-e", "trace=flock,rename,renameat,renameat2"}, {"caps", "duplex"}, log).exit,
            0);
  size_t flocks = 0, lastLock = 0, mendLock = 0;
  for (const std::string& line : SplitLines(ReadText(log))) {
    if (line.find("flock(") != std::string::npos) {
      ++flocks;
      if (line.find("hives.lock") != std::string::npos && line.find("LOCK_EX") != std::string::npos) lastLock = flocks;
    } else if (line.find("rename") != std::string::npos && line.find("HKLM.hive\"") != std::string::npos) {
      mendLock = lastLock;
    }
  }
  ASSERT_GT(mendLock, 0u) << ReadText(log);
  std::filesystem::remove_all(State());
  std::filesystem::copy(prepared, State(), std::filesystem::copy_options::recursive);

  const std::string trace = Root() + "/first.log";
  HostProcess first(HostProcess::Command{TracedHostCommand(
                        State(), {"-e", "trace=flock", "-e",
                                  "inject=flock:error=EINTR:signal=STOP:when=" + std::to_string(mendLock)},
                        {"caps", "duplex"}, trace)},
                    Root() + "/first.err");
  pid_t stopped = 0;
  for (int waited = 0; waited < 300 * 100 && stopped == 0 && first.Running(); ++waited) {
    stopped = StoppedHost(trace);
    if (stopped == 0) ::usleep(10 * 1000);
  }
  HeldHost held(stopped);
  ASSERT_GT(stopped, 0) << "the first host did not stop at its mend's lock: " << first.Errors();
  const Ran second = Host({"caps", "duplex"});
  EXPECT_EQ(second.exit, 0) << second.output;
  held.Release();
  EXPECT_EQ(first.Wait(), 0) << first.Errors();
  EXPECT_EQ(Count(second.output, "QuicksetPool.damaged.4"), 1u) << "the second host did not mend: " << second.output;
  const std::string both = first.Errors() + second.output;
  EXPECT_EQ(Count(both, "the stored bytes are kept as the printer's data QuicksetPool.damaged.4; the older copy "
                        "QuicksetPool.damaged.1 was let go\n"),
            1u)
      << both;
  EXPECT_EQ(Count(both, "Quick Sets did not read"), 1u) << both;
  EXPECT_EQ(Count(both, "(the older copy " + Hive() + ".damaged.1 was let go)"), 1u) << both;
  EXPECT_EQ(PoolCopies(), (std::vector<int>{2, 3, 4}));
  EXPECT_EQ(FileCopies(), (std::vector<int>{2, 3, 4}));
  EXPECT_EQ(ChunkBytes(ReadText(Hive()), "QuicksetPool.damaged.4"), damaged);
}

// The mend that keeps a fourth copy killed at each of its renames (each write of the state is one): the
// next run finds the state as it was or mended, and in the end the damaged bytes are kept once, three
// copies at most stand, and every set the user saved is listed.
TEST_F(HostCopyBoundTest, AMendKilledAtAnyRenameLosesNothing) {
  if (!HostTracing()) GTEST_SKIP() << "no strace, or no tracing allowed here";
  for (int round = 1; round <= 3; ++round) {
    SaveAndDamage("Set" + std::to_string(round));
    ASSERT_EQ(Host({"caps", "duplex"}).exit, 0);
  }
  const std::vector<uint8_t> damaged = SaveAndDamage("Set4");
  const std::string prepared = Root() + "/prepared";
  std::filesystem::copy(State(), prepared, std::filesystem::copy_options::recursive);
  const std::string renames = "rename,renameat,renameat2";
  const std::string log = Root() + "/renames.log";
  ASSERT_EQ(RunTracedHostOn(State(), {"-e", "trace=" + renames}, {"caps", "duplex"}, log).exit, 0);
  size_t writes = 0;
  {
    std::istringstream in(ReadText(log));
    for (std::string line; std::getline(in, line);) writes += line.find("rename") != std::string::npos ? 1 : 0;
  }
  ASSERT_GT(writes, 0u);
  for (size_t write = 1; write <= writes; ++write) {
    SCOPED_TRACE("killed at rename " + std::to_string(write) + " of " + std::to_string(writes));
    std::filesystem::remove_all(State());
    std::filesystem::copy(prepared, State(), std::filesystem::copy_options::recursive);
    RunTracedHostOn(State(),
                    {"-e", "trace=" + renames, "-e", "inject=" + renames + ":signal=KILL:when=" + std::to_string(write)},
                    {"caps", "duplex"});
    const Ran next = Host({"caps", "duplex"});
    EXPECT_EQ(next.exit, 0) << next.output;
    const std::string hive = ReadText(Hive());
    int holding = 0;
    for (int n : PoolCopies()) holding += ChunkBytes(hive, std::string(kPool) + ".damaged." + std::to_string(n)) == damaged;
    EXPECT_EQ(holding, 1) << "the damaged bytes are kept once";
    EXPECT_LE(PoolCopies().size(), 3u);
    EXPECT_LE(FileCopies().size(), 3u);
    const std::string listed = ListedSets();
    for (const char* set : {"Alpha", "Set1", "Set2", "Set3", "Set4"})
      EXPECT_NE(listed.find(std::string("\"") + set + "\""), std::string::npos) << set;
  }
}

// A saved size whose line in the registry file was damaged (a digit of its data changed, as a disk
// would) is told once by its name and taken out of the saved sizes, its line kept in the registry file's
// copy (a name the registry's lines quote among them); the other saved size stays, and a size saved again
// under the name is listed without a word.
TEST_F(HostCopyBoundTest, ADamagedSavedSizeIsToldByItsName) {
  const auto save = [](const std::string& name, const std::string& width, const std::string& height) {
    return std::vector<std::string>{"--click", "Paper/Custom...", "--set", "Custom Paper Size/Name=" + name,
                                    "--set", "Custom Paper Size/Width=" + width, "--set",
                                    "Custom Paper Size/Height=" + height, "--click", "Custom Paper Size/Save",
                                    "--click", "Custom Paper Size/Close"};
  };
  const struct {
    std::string name;    // as the user types it
    std::string quoted;  // as the registry file's line names it
  } cases[] = {{"Tall", "Tall"}, {"Box \"Q\"", "Box \\\"Q\\\""}};
  const std::string base = Root() + "/sizes";
  std::filesystem::copy(State(), base, std::filesystem::copy_options::recursive);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(State());
    std::filesystem::copy(base, State(), std::filesystem::copy_options::recursive);
    std::vector<std::string> steps = {"properties", "--cancel"};
    for (const auto& size : {save("Short", "4", "6"), save(c.name, "5", "7")}) steps.insert(steps.end(), size.begin(), size.end());
    ASSERT_EQ(Host(steps).exit, 0);
    std::string hive = ReadText(Hive());
    const std::string line = ValueLine(hive, c.quoted);
    ASSERT_NE(line.find("):"), std::string::npos) << line;
    std::string damaged = line;
    char& digit = damaged[damaged.find("):") + 2];
    digit = digit == '0' ? '1' : '0';
    hive.replace(hive.find(line), line.size(), damaged);
    std::ofstream(Hive(), std::ios::binary | std::ios::trunc) << hive;
    const Ran names = Host({"caps", "papernames"});
    EXPECT_EQ(names.exit, 0) << names.output;
    EXPECT_EQ(Count(names.output, "drvhost: the saved size \"" + c.name + "\" did not read (its line in the registry "
                                  "file was damaged) and was taken out of the saved sizes; its line is kept in " +
                                      Hive() + ".damaged.1\n"),
              1u)
        << names.output;
    EXPECT_NE(names.output.find("\"Short\" (a size the user saved)"), std::string::npos) << names.output;
    EXPECT_EQ(names.output.find("\"" + c.name + "\" (a size"), std::string::npos) << names.output;
    EXPECT_NE(ReadText(Hive() + ".damaged.1").find(damaged.substr(0, damaged.find('\n'))), std::string::npos)
        << "the damaged line is kept";
    // Told once: the next runs say nothing, and a size saved again under the name is listed.
    EXPECT_EQ(Count(Host({"caps", "papernames"}).output, "drvhost: "), 0u);
    steps = {"properties", "--cancel"};
    const std::vector<std::string> again = save(c.name, "5", "7");
    steps.insert(steps.end(), again.begin(), again.end());
    const Ran saved = Host(steps);
    EXPECT_EQ(saved.exit, 0) << saved.output;
    const Ran listed = Host({"caps", "papernames"});
    EXPECT_EQ(Count(listed.output, "drvhost: "), 0u) << listed.output;
    EXPECT_NE(listed.output.find("\"" + c.name + "\" (a size the user saved)"), std::string::npos) << listed.output;
  }
}

// Copies of the registry file that an earlier version kept without bound (1 to 20), beside files whose
// names are not of the copies' form and a folder that is: the next copy follows the newest, the older
// files of that form are let go down to three and named, and nothing else is removed.
TEST_F(HostCopyBoundTest, ManyEarlierCopiesOfTheRegistryFileAreLetGoDownToTheNewest) {
  for (int n = 1; n <= 20; ++n)
    if (n != 7) std::ofstream(Hive() + ".damaged." + std::to_string(n)) << "copy " << n << "\n";
  std::filesystem::create_directory(Hive() + ".damaged.7");
  const std::vector<std::string> others = {".damaged.01", ".damaged.x", ".damaged.", ".damaged.100000", ".damaged.2.bak",
                                           ".old"};
  for (const std::string& other : others) std::ofstream(Hive() + other) << "mine\n";
  SaveAndDamage("Set1");
  const Ran mended = Host({"caps", "duplex"});
  EXPECT_EQ(mended.exit, 0) << mended.output;
  EXPECT_EQ(Count(mended.output, "is kept as " + Hive() + ".damaged.21 (the older copies " + Hive() + ".damaged.1, "),
            1u)
      << mended.output;
  EXPECT_EQ(Count(mended.output, Hive() + ".damaged.18 were let go)"), 1u) << mended.output;
  EXPECT_EQ(Count(mended.output, Hive() + ".damaged.7,"), 0u) << "a folder is no copy";
  EXPECT_EQ(FileCopies(), (std::vector<int>{7, 19, 20, 21}));
  EXPECT_TRUE(std::filesystem::is_directory(Hive() + ".damaged.7"));
  for (const std::string& other : others) EXPECT_EQ(ReadText(Hive() + other), "mine\n") << other;
}

}  // namespace
}  // namespace copybound
}  // namespace drvhost
