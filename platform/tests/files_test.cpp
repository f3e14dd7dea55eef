/*
 * Checks file access through Windows paths against the real files beneath the fixture's root
 * folder. The tests make or inspect files by one route, such as a stream on the native path, and
 * look at them by the other, so the path mapping is exercised along with the calls. Failures are
 * checked by their last-error codes, which must be read before another call replaces them. A
 * second fixture covers owner-only folders and lock files, where symbolic links and repeated
 * openings matter.
 */
#include "winplat/files.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "support/platform_fixture.h"
#include "winplat/crt.h"
#include "winplat/errors.h"
#include "winplat/sync.h"
#include "winplat/unicode.h"

namespace {

class Files : public drvtest::PlatformFixture {};

TEST_F(Files, WindowsPathsMapUnderTheRoot) {
  // Drive letters are lowered while the rest keeps its case, and either slash separates. A rooted
  // path without a drive names the native file system, except under SystemRoot, which matches in
  // any case. Parent steps stop at the drive, so "C:\..\..\etc\passwd" stays inside drive c. A
  // relative path stays relative.
  const struct {
    const char16_t* windows;
    std::string native;  // "@" stands for the root
  } cases[] = {
      {u"C:\\Temp\\job.spl", "@/drives/c/Temp/job.spl"},
      {u"d:/data/x", "@/drives/d/data/x"},
      {u"\\\\server\\share\\dir\\file", "@/unc/server/share/dir/file"},
      {u"\\SystemRoot\\System32\\Spool\\Printers", "@/windows/System32/Spool/Printers"},
      {u"\\systemroot", "@/windows"},
      {u"\\usr\\lib\\x.so", "/usr/lib/x.so"},
      {u"/usr/lib/x.so", "/usr/lib/x.so"},
      {u"C:\\..\\..\\etc\\passwd", "@/drives/c/etc/passwd"},
      {u"C:\\a\\.\\b\\..\\c", "@/drives/c/a/c"},
      {u"\\\\?\\C:\\x", "@/drives/c/x"},
      {u"dir\\file", "dir/file"},
  };
  for (const auto& c : cases) {
    std::string expected = c.native;
    // Puts the fixture's root in place of the marker: "@/windows" becomes Root() followed by
    // "/windows".
    if (expected[0] == '@') expected = Root() + expected.substr(1);
    EXPECT_EQ(winplat::NativePath(c.windows), expected) << winplat::Utf16ToUtf8(c.windows);
  }
  EXPECT_EQ(winplat::WindowsPath("/usr/lib/x.so"), u"\\usr\\lib\\x.so");
  EXPECT_EQ(winplat::NativePath(winplat::WindowsPath("/usr/lib/x.so")), "/usr/lib/x.so");
}

TEST_F(Files, CreateWriteReadFollowDispositions) {
  const char16_t* name = u"C:\\file.bin";
  HANDLE h = CreateFileW(name, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  ASSERT_TRUE(WriteFile(h, "\x01\x02\x03", 3, &written, nullptr));
  EXPECT_EQ(written, 3u);
  CloseHandle(h);

  // CREATE_NEW refuses a name already in use, so the three bytes written above survive for the
  // reads below.
  EXPECT_EQ(CreateFileW(name, GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);

  h = CreateFileW(name, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetFileSize(h, nullptr), 3u);
  unsigned char bytes[8] = {};
  DWORD read = 0;
  // Asking for 8 bytes of a 3-byte file succeeds; the shorter count is what tells the caller where
  // the file ended.
  ASSERT_TRUE(ReadFile(h, bytes, sizeof bytes, &read, nullptr));
  EXPECT_EQ(read, 3u);
  EXPECT_EQ(bytes[2], 3);
  // The handle was opened for reading only.
  EXPECT_FALSE(WriteFile(h, "x", 1, &written, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  // Returns the new position. Offset 1 is the second byte, so the next read yields 2.
  EXPECT_EQ(SetFilePointer(h, 1, nullptr, FILE_BEGIN), 1u);
  ASSERT_TRUE(ReadFile(h, bytes, 1, &read, nullptr));
  EXPECT_EQ(bytes[0], 2);
  CloseHandle(h);

  // An existence test opens with no access; CREATE_ALWAYS empties and reports the existing file.
  h = CreateFileW(name, 0, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  CloseHandle(h);
  h = CreateFileW(name, 0, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  // The call succeeded, yet it sets the last error to tell an emptied file from a new one. It has
  // to be read before GetFileSize is called.
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  EXPECT_EQ(GetFileSize(h, nullptr), 0u);
  CloseHandle(h);
}

TEST_F(Files, MissingFilesAndFoldersReportTheirErrors) {
  EXPECT_EQ(CreateFileW(u"C:\\none.txt", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  // A missing last part gives "file not found", a missing folder on the way "path not found".
  // CREATE_ALWAYS makes the file but not its folders.
  EXPECT_EQ(CreateFileW(u"C:\\no\\such\\dir.txt", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr),
            INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  EXPECT_FALSE(DeleteFileW(u"C:\\none.txt"));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(GetFileAttributesW(u"C:\\none.txt"), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetFileAttributesW(u"C:\\"), FILE_ATTRIBUTE_DIRECTORY);
}

TEST_F(Files, CopyRespectsFailIfExistsAndDeleteRemoves) {
  // The temporary stream closes at the end of the statement, so the text is on disk before the
  // copy reads it.
  std::ofstream(Root() + "/drives/c/a.txt") << "alpha";
  std::ofstream(Root() + "/drives/c/b.txt") << "beta";
  EXPECT_FALSE(CopyFileW(u"C:\\a.txt", u"C:\\b.txt", TRUE));
  EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);
  ASSERT_TRUE(CopyFileW(u"C:\\a.txt", u"C:\\b.txt", FALSE));
  std::string text;
  std::ifstream(Root() + "/drives/c/b.txt") >> text;
  EXPECT_EQ(text, "alpha");
  EXPECT_TRUE(DeleteFileW(u"C:\\b.txt"));
  EXPECT_EQ(GetFileAttributesW(u"C:\\b.txt"), INVALID_FILE_ATTRIBUTES);
}

TEST_F(Files, TempPathProbeAndFolder) {
  // With no buffer the answer counts the terminator; a successful call returns the length without
  // it, hence needed - 1 below.
  const DWORD needed = GetTempPathW(0, nullptr);
  std::u16string path(needed, u'\0');
  const DWORD length = GetTempPathW(needed, path.data());
  EXPECT_EQ(length, needed - 1);
  path.resize(length);
  EXPECT_EQ(path.back(), u'\\');
  EXPECT_EQ(winplat::NativePath(path), Root() + "/temp");
  WCHAR tooSmall[4];
  // A buffer that is too small gets the same answer as the probe, so a result larger than the
  // buffer means that nothing usable was returned.
  EXPECT_EQ(GetTempPathW(4, tooSmall), needed);
}

TEST_F(Files, RuntimeFileCallsUseThePathNamespace) {
  std::FILE* f = _wfopen(u"C:\\rt.bin", u"wb");
  ASSERT_NE(f, nullptr);
  std::fputs("abc", f);
  std::fclose(f);
  // The "c" in the mode is a Microsoft runtime extension (commit on flush), which a native fopen
  // need not know.
  f = crt::fopen("C:\\rt.bin", "rtc");
  ASSERT_NE(f, nullptr);
  char buffer[8] = {};
  EXPECT_EQ(std::fread(buffer, 1, sizeof buffer, f), 3u);
  std::fclose(f);
  EXPECT_EQ(crt::rename("C:\\rt.bin", "C:\\rt2.bin"), 0);
  EXPECT_EQ(_wremove(u"C:\\rt2.bin"), 0);
  // The file was already removed under its new name, so this second removal fails.
  EXPECT_EQ(crt::remove("C:\\rt2.bin"), -1);
}

}  // namespace

namespace {

class PrivateFolders : public drvtest::PlatformFixture {};

TEST_F(PrivateFolders, AreMadeOwnerOnlyAndOnlyWhereNothingIsYet) {
  const std::u16string folder = u"C:\\spool";
  ASSERT_TRUE(winplat::CreatePrivateDirectory(folder));
  struct stat st {};
  // lstat looks at the name itself, so a symbolic link would not pass for the folder it leads to.
  ASSERT_EQ(::lstat(winplat::NativePath(folder).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_TRUE(winplat::IsPrivateDirectory(folder));
  // An existing folder is refused even when it is private already; the caller can rely on success
  // meaning that it made the folder.
  EXPECT_FALSE(winplat::CreatePrivateDirectory(folder));
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  // A link by the name is no private folder, and the folder it leads to is left alone.
  ASSERT_EQ(::symlink(winplat::NativePath(folder).c_str(), winplat::NativePath(u"C:\\link").c_str()), 0);
  EXPECT_FALSE(winplat::CreatePrivateDirectory(u"C:\\link"));
  EXPECT_FALSE(winplat::IsPrivateDirectory(u"C:\\link"));
  { std::ofstream(winplat::NativePath(u"C:\\spool\\page.fpg")) << "page"; }
  EXPECT_FALSE(winplat::RemovePrivateDirectory(u"C:\\link"));
  EXPECT_TRUE(std::ifstream(winplat::NativePath(u"C:\\spool\\page.fpg")).good());
  EXPECT_EQ(winplat::ListDirectory(folder), std::vector<std::u16string>{u"page.fpg"});
  // The folder still holds page.fpg, so removal takes the contents with it.
  EXPECT_TRUE(winplat::RemovePrivateDirectory(folder));
  EXPECT_EQ(::lstat(winplat::NativePath(folder).c_str(), &st), -1);
}

TEST_F(PrivateFolders, ALockFileIsHeldUntilItsHandleCloses) {
  ASSERT_TRUE(winplat::CreatePrivateDirectory(u"C:\\job"));
  const std::u16string lock = u"C:\\job\\job.lock";
  HANDLE held = winplat::CreateLockedFile(lock);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  // This call only creates, so an existing file is reported as such, whether or not somebody holds
  // its lock.
  EXPECT_EQ(winplat::CreateLockedFile(lock), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  // Another opening in the same process counts as another holder.
  EXPECT_EQ(winplat::TryLockFile(lock), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_LOCK_VIOLATION);
  ASSERT_TRUE(CloseHandle(held));
  // Closing the handle gave up the lock but left the file in place, so it can be opened and locked
  // again.
  HANDLE taken = winplat::TryLockFile(lock);
  ASSERT_NE(taken, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(CloseHandle(taken));
  // Trying a lock does not create the file.
  EXPECT_EQ(winplat::TryLockFile(u"C:\\job\\none.lock"), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  // Only the lock file is there: its making left nothing beside it.
  EXPECT_EQ(winplat::ListDirectory(u"C:\\job"), std::vector<std::u16string>{u"job.lock"});
}

}  // namespace
