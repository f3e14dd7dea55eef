// The end of a process with a library that gives its own load back from a thread of its own (as a
// keep-alive does): the library is never unloaded once the process has begun to end, whichever thread
// ends it and whether its thread wakes by the end of the thread it watches or by a time, so that its exit
// handlers run in its code to their end. Each run is a process of its own (exitrun); a fault there is a
// signal, not a test failure in this process.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

namespace {

struct Ended {
  int status = -1;  // as waitpid answers it
  std::string output;
  std::string Says() const {
    if (WIFSIGNALED(status)) return "killed by signal " + std::to_string(WTERMSIG(status)) + "; output: " + output;
    return "exit status " + std::to_string(WEXITSTATUS(status)) + "; output: " + output;
  }
};

Ended RunExitrun(const char* mode) {
  Ended ended;
  int fds[2];
  if (::pipe(fds) != 0) return ended;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(fds[1], 1);
    ::dup2(fds[1], 2);
    ::close(fds[0]);
    ::close(fds[1]);
    ::execl(EXITRUN_FILE, EXITRUN_FILE, mode, static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(fds[1]);
  char buffer[512];
  ssize_t n = 0;
  while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0) ended.output.append(buffer, static_cast<size_t>(n));
  ::close(fds[0]);
  if (pid > 0) ::waitpid(pid, &ended.status, 0);
  return ended;
}

TEST(ProcessEnd, ALibraryGivingItselfBackIsNotUnloadedUnderItsExitHandlers) {
  // thread-end: the thread that took the load is the main thread, whose end is the process's;
  // time: the load is given back while exit() runs the library's exit handler;
  // exit-thread: the same, with exit() called on a thread made by CreateThread.
  // Without the mark the library is unloaded under the exit handler in every run, so one run a way is
  // enough.
  for (const char* mode : {"thread-end", "time", "exit-thread"}) {
    const Ended ended = RunExitrun(mode);
    EXPECT_TRUE(WIFEXITED(ended.status) && WEXITSTATUS(ended.status) == 0) << mode << ": " << ended.Says();
    EXPECT_EQ(ended.output, "goodbye\n") << mode;
  }
}

}  // namespace
