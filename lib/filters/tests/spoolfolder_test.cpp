/*
 * Runs short print jobs through a face-up filter and looks at the temporary folder while they are
 * under way and afterwards. A job's folder must be private and must vanish when the job ends or
 * fails; one left by a killed process is taken away when the next job starts. Cases that kill the
 * process or limit its file sizes run in a forked child, which reports back only through its wait
 * status. The parameterized cases skip the job and call RemoveStaleFolders on entries made by
 * hand.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "filters/spool.h"
#include "spooltest.h"
#include "winplat/files.h"
#include "winplat/unicode.h"

namespace {

using SpoolFolderTest = spooltest::SpoolTest;
namespace fs = std::filesystem;

// Runs `child` in a child process and answers its wait status.
template <typename Fn>
int InChild(Fn child) {
  // The child gets its own copy of the fixture made before the fork, but shares the file system,
  // so the parent sees the folders it leaves.
  const pid_t pid = ::fork();
  // _exit skips destructors and exit handlers, so the fixture is not torn down twice.
  if (pid == 0) {
    ::_exit(child());
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return status;
}

TEST_F(SpoolFolderTest, AJobFolderIsPrivateAndGoesWithTheJob) {
  MakeChain();
  ASSERT_EQ(Start(), 0);
  ASSERT_EQ(PrintPage(1), 0);
  const std::vector<std::string> folders = JobFolders();
  ASSERT_EQ(folders.size(), 1u);
  struct stat st {};
  // lstat does not follow links, so a link to a folder would fail the S_ISDIR check.
  ASSERT_EQ(::lstat(folders[0].c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(st.st_uid, ::geteuid());
  EXPECT_TRUE(fs::exists(folders[0] + "/job.lock"));
  ASSERT_EQ(PrintPage(2), 0);
  ASSERT_EQ(device->EndDocument(), 0);
  // The filter holds the pages until the document ends and then hands them on last page first.
  EXPECT_EQ(pageBackEnd->pages, (std::vector<int>{2, 1}));
  EXPECT_TRUE(JobFolders().empty());
}

TEST_F(SpoolFolderTest, AJobFolderLeftByAKilledProcessGoesWhenTheNextJobStarts) {
  MakeChain();
  const int status = InChild([&] {
    // A return here is an ordinary exit, which the parent's WIFSIGNALED check refuses; only the
    // kill passes.
    if (Start() != 0 || PrintPage(1) != 0 || PrintPage(2) != 0) return 1;
    ::raise(SIGKILL);
    return 2;
  });
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
  const std::vector<std::string> left = JobFolders();
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(SpoolFiles(".fpg").size(), 2u);

  // This process's job makes its own folder and takes the dead one's away.
  ASSERT_EQ(Start(), 0);
  ASSERT_EQ(PrintPage(1), 0);
  const std::vector<std::string> now = JobFolders();
  ASSERT_EQ(now.size(), 1u);
  // One folder with a new name means that the old one was removed, not reused.
  EXPECT_NE(now[0], left[0]);
  ASSERT_EQ(device->EndDocument(), 0);
  EXPECT_TRUE(JobFolders().empty());
}

TEST_F(SpoolFolderTest, AFullDiskAtPageThreeOfFiveFailsTheJobAndLeavesNoFile) {
  MakeChain();
  const int status = InChild([&] {
    ::signal(SIGXFSZ, SIG_IGN);
    if (Start() != 0 || PrintPage(1) != 0 || PrintPage(2) != 0) return 1;
    // No file may grow any more: the third page's record file cannot be written.
    const rlimit limit{64, 64};
    // A write past 64 bytes now fails with an error, because the signal that would end the process
    // is ignored. The limit holds for the whole process, hence the child.
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 2;
    // From here each check has its own exit code, so a 5 in the parent's failure message means the
    // filter still held pages.
    if (PrintPage(3) != 2) return 3;
    if (device->GetJobState() != GJobController::kFailed) return 4;
    if (faceUps[0]->IsActive() || faceUps[0]->GetHeldCount() != 0) return 5;
    if (!pageBackEnd->pages.empty()) return 6;
    if (!JobFolders().empty()) return 7;
    if (GSpoolLockHold::HeldByThisThread() != 0) return 8;
    return 0;
  });
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_TRUE(JobFolders().empty());
}

struct StaleCase {
  const char* name;
  // Makes an entry named `path` (native) in the temporary folder.
  void (*make)(const std::string& path, const std::string& elsewhere);
  bool removed;
};

// The one entry that may be removed: a real folder of mode 0700 whose job.lock nobody holds. The
// other makers each depart from it in one respect.
void LockedByNobody(const std::string& path, const std::string&) {
  fs::create_directory(path);
  fs::permissions(path, fs::perms::owner_all);
  std::ofstream(path + "/job.lock") << "";
  std::ofstream(path + "/1.fpg") << "page";
}

void WithoutLockFile(const std::string& path, const std::string&) {
  fs::create_directory(path);
  fs::permissions(path, fs::perms::owner_all);
  std::ofstream(path + "/1.fpg") << "page";
}

void OpenToOthers(const std::string& path, const std::string& elsewhere) {
  LockedByNobody(path, elsewhere);
  fs::permissions(path, fs::perms::owner_all | fs::perms::group_all | fs::perms::others_all);
}

void LinkToAFolder(const std::string& path, const std::string& elsewhere) {
  // The target would itself qualify for removal, so only the link in front of it protects it.
  LockedByNobody(elsewhere, elsewhere);
  fs::create_directory_symlink(elsewhere, path);
}

void PlainFile(const std::string& path, const std::string&) { std::ofstream(path) << "not a folder"; }

class StaleFolderTest : public spooltest::SpoolTest, public ::testing::WithParamInterface<StaleCase> {};

TEST_P(StaleFolderTest, OnlyTheUsersPrivateFoldersWithAFreeLockAreRemoved) {
  const std::string entry = TempFolder() + "/drvspool-stale";
  const std::string elsewhere = Root() + "/elsewhere";
  GetParam().make(entry, elsewhere);
  const int removed = GSpoolFolder::RemoveStaleFolders(*os, winplat::WindowsPath(TempFolder()));
  EXPECT_EQ(removed, GetParam().removed ? 1 : 0);
  std::error_code ec;
  // symlink_status looks at the entry itself, so a link counts as present whatever became of its
  // target.
  EXPECT_EQ(fs::exists(fs::symlink_status(entry, ec)), !GetParam().removed);
  // Nothing behind a link is touched.
  if (fs::exists(elsewhere)) {
    EXPECT_TRUE(fs::exists(elsewhere + "/1.fpg"));
  }
}

INSTANTIATE_TEST_SUITE_P(Entries, StaleFolderTest,
                         ::testing::Values(StaleCase{"FreeLock", &LockedByNobody, true},
                                           StaleCase{"NoLockFile", &WithoutLockFile, false},
                                           StaleCase{"OpenToOthers", &OpenToOthers, false},
                                           StaleCase{"LinkToAFolder", &LinkToAFolder, false},
                                           StaleCase{"PlainFile", &PlainFile, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SpoolFolderTest, ALiveJobsFolderIsNeverTakenForAStaleOne) {
  MakeChain();
  ASSERT_EQ(Start(), 0);
  ASSERT_EQ(PrintPage(1), 0);
  ASSERT_EQ(JobFolders().size(), 1u);
  // The answer is 0 although the asking process is the one that owns the folder.
  EXPECT_EQ(GSpoolFolder::RemoveStaleFolders(*os, winplat::WindowsPath(TempFolder())), 0);
  // A second job folder (another job of this process) leaves the first alone.
  std::shared_ptr<GSpoolFolder> other = GSpoolFolder::Create(*os, winplat::WindowsPath(TempFolder()));
  ASSERT_TRUE(other);
  EXPECT_EQ(JobFolders().size(), 2u);
  // The second folder goes before the job ends, and the job must still find its own page to print.
  other.reset();
  ASSERT_EQ(device->EndDocument(), 0);
  EXPECT_EQ(pageBackEnd->pages, std::vector<int>{1});
  EXPECT_TRUE(JobFolders().empty());
}

}  // namespace
