// The files the host is given: each is read up to the bound of its kind, and a folder, a larger file or
// an input without end is a one-line error, under every option that names a file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "capsrun.h"
#include "filebytes.h"
#include "hostrun.h"
#include "install.h"
#include "options.h"
#include "printjob.h"
#include "support/platform_fixture.h"
#include "support/ps_support.h"
#include "uirun.h"
#include "winplat/types.h"

namespace drvhost {
namespace {

const std::string kModelFileInputfile = DRV_MODEL_FILE;

// A file of `size` bytes that takes no room on the disk.
void MakeSparseFile(const std::string& path, size_t size) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0) << path;
  ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(size)), 0);
  ::close(fd);
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A DEVMODE file's bytes: the public part with these sizes, the driver's extra bytes, then `more` bytes.
std::vector<uint8_t> DevModeBytes(WORD extra, size_t more = 0) {
  DEVMODEW dm{};
  dm.dmSpecVersion = DM_SPECVERSION;
  dm.dmSize = sizeof dm;
  dm.dmDriverExtra = extra;
  std::vector<uint8_t> bytes(sizeof dm + extra + more, 0);
  std::memcpy(bytes.data(), &dm, sizeof dm);
  return bytes;
}

class HostInputFileTest : public drvtest::PlatformFixture {
 protected:
  void SetUp() override {
    PlatformFixture::SetUp();
    folder = Root() + "/a-folder";
    std::filesystem::create_directories(folder);
    fifo = Root() + "/a-fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  }
  std::string folder;
  std::string fifo;  // a named pipe that nobody writes
};

TEST_F(HostInputFileTest, AFileIsReadUpToItsBoundAndNoFurther) {
  constexpr size_t kBound = 1000;
  const std::string atBound = Root() + "/at-bound";
  WriteBytes(atBound, std::vector<uint8_t>(kBound, 0x41));
  const std::string overBound = Root() + "/over-bound";
  WriteBytes(overBound, std::vector<uint8_t>(kBound + 1, 0x41));
  const std::string empty = Root() + "/empty";
  WriteBytes(empty, {});
  struct Case {
    std::string path;
    bool read;
    std::string reason;  // the end of the error line
    size_t size;         // of what was read
  };
  const Case cases[] = {
      {atBound, true, "", kBound},
      {empty, true, "", 0},
      {overBound, false, ": it holds more than 1000 bytes", 0},
      {"/dev/zero", false, ": it holds more than 1000 bytes", 0},  // an input that does not end
      {folder, false, ": it is a folder", 0},
      {Root() + "/missing", false, ": No such file or directory", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    std::vector<uint8_t> bytes{1, 2, 3};
    std::string error;
    EXPECT_EQ(ReadInputFile(c.path, kBound, "the test file", &bytes, &error), c.read);
    EXPECT_EQ(bytes.size(), c.size);
    if (c.read) continue;
    EXPECT_EQ(error, "cannot read the test file " + c.path + c.reason);
  }
  // The files the host reads without an error to show are empty when they cannot be read.
  EXPECT_TRUE(ReadFileBytes(folder).empty());
  EXPECT_EQ(ReadFileBytes(atBound).size(), kBound);
}

// A DEVMODE file holds its public part, the driver's extra bytes and at most 64 KB in all before them.
TEST_F(HostInputFileTest, ADevModeFileHoldsAtMost64KBAndItsExtraBytes) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    bool read;
  };
  std::vector<uint8_t> cut = DevModeBytes(952);
  cut.pop_back();
  const Case cases[] = {
      {"public part and extra bytes", DevModeBytes(952), true},
      {"up to 64 KB before the extra bytes", DevModeBytes(952, kDevModeBytes - sizeof(DEVMODEW)), true},
      {"one byte more", DevModeBytes(952, kDevModeBytes - sizeof(DEVMODEW) + 1), false},
      {"the most extra bytes", DevModeBytes(0xFFFF, kDevModeBytes - sizeof(DEVMODEW)), true},
      {"shorter than its extra bytes", cut, false},
  };
  const std::string path = Root() + "/d.dm";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteBytes(path, c.bytes);
    std::vector<uint8_t> devMode;
    std::string error;
    EXPECT_EQ(ReadDevModeFile(path, &devMode, &error), c.read) << error;
    if (c.read) {
      EXPECT_EQ(devMode, c.bytes);
    }
    EXPECT_EQ(error.find('\n'), std::string::npos);
  }
}

// Every option that names a file to read, with a folder, an endless input, a file larger than the bound of
// its kind and a named pipe that nobody writes (whose reading would wait for ever): the command fails
// with one line that names the file, and nothing is read whole.
TEST_F(HostInputFileTest, EveryFileOptionRefusesAFolderAnEndlessInputAndAnOversizedFile) {
  const std::string bigDevMode = Root() + "/big.dm";
  MakeSparseFile(bigDevMode, kMaxDevModeFileBytes + 1);
  const std::string bigFile = Root() + "/big.txt";
  MakeSparseFile(bigFile, kMaxInputFileBytes + 1);
  struct Input {
    const char* what;
    std::string devMode;  // as a DEVMODE file
    std::string other;    // as any other file
    const char* reason;
  };
  const Input inputs[] = {
      {"a folder", folder, folder, "it is a folder"},
      {"an endless input", "/dev/zero", "/dev/zero", "it holds more than"},
      {"an oversized file", bigDevMode, bigFile, "it holds more than"},
      {"a pipe nobody writes", fifo, fifo, "it is a pipe, not a file"},
  };
  using Run = std::function<bool(const Input&, std::string* error)>;
  const auto uiCommand = [this](Command command) {
    return [this, command](const Input& input, std::string* error) {
      Options options;
      options.command = command;
      options.devmode = input.devMode;
      options.out = Root() + "/out.dm";
      std::string text;
      return RunUICommand(options, kModelFileInputfile, DRVUI_LIBRARY_FILE, &text, error);
    };
  };
  struct Option {
    const char* what;
    Run run;
  };
  const Option options[] = {
      {"print --devmode",
       [this](const Input& input, std::string* error) {
         Options options;
         options.devmode = input.devMode;
         options.output = Root() + "/job.pxl";
         JobReport report;
         return PrintSampleJob(options, kModelFileInputfile, &report, error);
       }},
      {"caps --devmode",
       [](const Input& input, std::string* error) {
         Options options;
         options.command = Command::kCaps;
         options.devmode = input.devMode;
         options.operands = {"papers"};
         std::string table;
         return RunCaps(options, kModelFileInputfile, DRVUI_LIBRARY_FILE, &table, error);
       }},
      {"devmode --devmode", uiCommand(Command::kDevMode)},
      {"convert --devmode", uiCommand(Command::kConvert)},
      {"check --devmode", uiCommand(Command::kCheck)},
      {"properties --devmode", uiCommand(Command::kProperties)},
      {"install --agent",
       [](const Input& input, std::string* error) {
         std::string text;
         return RunInstall(kModelFileInputfile, DRVUI_LIBRARY_FILE, input.other, &text, error);
       }},
  };
  for (const Option& option : options) {
    for (const Input& input : inputs) {
      SCOPED_TRACE(std::string(option.what) + " with " + input.what);
      std::string error;
      EXPECT_FALSE(option.run(input, &error));
      EXPECT_NE(error.find(input.reason), std::string::npos) << error;
      EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    }
  }
}

// The host program itself: a one-line error and exit code 1, also for the configuration tree, which the
// exchange library reads (and writes back) on its own.
TEST_F(HostInputFileTest, TheHostExitsWithOneLineAndCode1) {
  const std::string bigFile = Root() + "/big.txt";
  MakeSparseFile(bigFile, kMaxInputFileBytes + 1);
  struct Case {
    std::vector<std::string> args;
    const char* reason;
  };
  const Case cases[] = {
      {{"--devmode", folder, "-o", Root() + "/job.pxl"}, "it is a folder"},
      {{"check", "--devmode", "/dev/zero"}, "it holds more than"},
      {{"install", "--config", folder}, "it is a folder"},
      {{"install", "--config", "/dev/zero"}, "it is not a regular file"},
      {{"install", "--config", bigFile}, "it holds more than 16 MB"},
      {{"properties", "--device", "--config", bigFile}, "it holds more than 16 MB"},
  };
  for (const Case& c : cases) {
    // No state folder: the host's own notice of a folder without the printer is not the error looked for.
    const std::vector<std::string>& args = c.args;
    std::string line;
    for (const std::string& arg : args) line += " " + arg;
    SCOPED_TRACE(line);
    HostProcess host(args, Root() + "/stderr.txt");
    EXPECT_EQ(host.Wait(), 1);
    const std::string text = host.Errors();
    EXPECT_EQ(text.rfind("drvhost: ", 0), 0u) << text;
    EXPECT_EQ(text.find('\n'), text.size() - 1) << text;
    EXPECT_NE(text.find(c.reason), std::string::npos) << text;
  }
}

// Output that cannot be written (a full disk) fails the run: the listing, the help, the installation's
// report. The error says so in one line, with the system's reason where the last write gave it; a step
// that was done (the printer installed or removed) is said to be done.
TEST_F(HostInputFileTest, OutputThatCannotBeWrittenFailsTheRun) {
  struct Run {
    std::vector<std::string> args;
    std::string done;  // what the message adds after the reason
  };
  const std::string installed = "; the printer is installed all the same, only its report is lost";
  const std::string removed = "; the printer is removed all the same, only its report is lost";
  const std::vector<Run> runs = {{{"caps"}, ""},
                                 {{"--help"}, ""},
                                 {{"--version"}, ""},
                                 {{"--state", Root() + "/state", "install"}, installed},
                                 {{"--state", Root() + "/state", "remove"}, removed}};
  for (const auto& [args, done] : runs) {
    std::string line;
    for (const std::string& arg : args) line += " " + arg;
    SCOPED_TRACE(line);
    std::vector<std::string> command = {"/bin/sh", "-c", "exec \"$0\" \"$@\" > /dev/full", DRVHOST_FILE};
    command.insert(command.end(), args.begin(), args.end());
    std::string errors;
    EXPECT_EQ(drvtest::RunProgram(command, &errors), 1) << errors;
    const size_t at = errors.find("drvhost: cannot write the output");
    ASSERT_NE(at, std::string::npos) << errors;
    const std::string message = errors.substr(at, errors.find('\n', at) - at);
    EXPECT_TRUE(message == "drvhost: cannot write the output" + done ||
                message == "drvhost: cannot write the output: No space left on device" + done)
        << message;
  }
}

TEST(HostInputFileHelp, TheHelpGivesTheBoundOfEachKindOfFile) {
  const std::string help = UsageText();
  EXPECT_NE(help.find("DEVMODE file up to 64 KB and the driver's extra bytes"), std::string::npos) << help;
  EXPECT_NE(help.find("up to 16 MB"), std::string::npos) << help;
}

}  // namespace
}  // namespace drvhost
