// User services: message boxes answered from a queue, MulDiv, user and computer names, UUIDs, debug
// output and WinExec (recorded; started with an argument vector when allowed).
#include "winplat/user.h"

#include <pwd.h>
#include <spawn.h>
#include <sys/random.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <dlfcn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <thread>

#include "state.h"
#include "threadstate.h"
#include "winplat/control.h"
#include "winplat/dialogcontrol.h"
#include "winplat/errors.h"
#include "winplat/files.h"
#include "winplat/sync.h"
#include "winplat/unicode.h"
#include "winplat/winnls.h"
#include "winplat/lockrank.h"

// Answers user-level Windows calls from preset values where there are some and from the system
// otherwise, and records what callers asked for. Names, queued UUIDs and program records sit in
// one process-wide state under its mutex, while message box answers and records belong to the
// calling thread's steps. The control functions at the end fill the queues and read the records.
// WinExec splits its command line, resolves the program, starts it if that is allowed and then
// records the call. System lookups and process starts happen outside the lock.
extern char** environ;

namespace {

struct UserState {
  winplat::RankedMutex mutex{winplat::LockId::kUser};
  // An empty name means that the system's own is used.
  std::u16string userName;
  std::u16string computerName;
  std::deque<GUID> uuids;
  std::vector<winplat::control::ProgramRecord> programs;
  bool startPrograms = false;
};

// Not destroyed at exit, so late callers still find it.
UserState& User() {
  static auto* state = new UserState;
  return *state;
}

std::u16string SystemUserName() {
  char buffer[1024];
  struct passwd pw {};
  struct passwd* found = nullptr;
  // The entry's strings lie in the local buffer, so the name is converted before returning.
  if (::getpwuid_r(::getuid(), &pw, buffer, sizeof buffer, &found) == 0 && found && found->pw_name)
    return winplat::Utf8ToUtf16(found->pw_name);
  return u"User";
}

std::u16string SystemComputerName() {
  char host[256] = {};
  // The last byte is kept back and stays 0, so the name is terminated even when the host name
  // fills the rest.
  if (::gethostname(host, sizeof host - 1) != 0 || !*host) return u"WINPLAT";
  std::string name(host);
  // Drops the domain part: "build.example" gives "BUILD". Without a dot, find returns npos and the
  // whole name stays.
  name = name.substr(0, name.find('.'));
  for (auto& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return winplat::Utf8ToUtf16(name.substr(0, MAX_COMPUTERNAME_LENGTH));
}

// The low four bits of the type choose the button set, bits 8 to 11 the default button. MB_YESNO
// with MB_DEFBUTTON2 gives index 1, IDNO. An unknown set answers IDOK, an index past the set its
// first button.
int DefaultAnswer(UINT type) {
  static const std::vector<int> buttons[] = {
      {IDOK}, {IDOK, IDCANCEL}, {IDABORT, IDRETRY, IDIGNORE}, {IDYES, IDNO, IDCANCEL}, {IDYES, IDNO}, {IDRETRY, IDCANCEL},
  };
  const UINT kind = type & 0xF;
  if (kind >= std::size(buttons)) return IDOK;
  const size_t index = (type >> 8) & 0xF;
  return buttons[kind][index < buttons[kind].size() ? index : 0];
}

// Splits a command line as the Windows runtime does.
std::vector<std::string> SplitCommandLine(std::string_view line) {
  std::vector<std::string> args;
  size_t i = 0;
  auto skipSpace = [&] {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
  };
  skipSpace();
  if (i >= line.size()) return args;
  // The program name: quoted or up to the first blank, without escapes.
  std::string program;
  // Backslashes are plain characters here, so a quoted folder path needs no doubling. A missing
  // end quote takes the rest of the line as the name.
  if (line[i] == '"') {
    ++i;
    while (i < line.size() && line[i] != '"') program.push_back(line[i++]);
    if (i < line.size()) ++i;
  } else {
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') program.push_back(line[i++]);
  }
  args.push_back(program);
  for (;;) {
    skipSpace();
    if (i >= line.size()) break;
    std::string arg;
    bool quoted = false;
    while (i < line.size() && (quoted || (line[i] != ' ' && line[i] != '\t'))) {
      if (line[i] == '\\') {
        size_t slashes = 0;
        while (i < line.size() && line[i] == '\\') ++slashes, ++i;
        // Backslashes count as escapes only in front of a quote. Two and a quote give one
        // backslash and leave the quote to open or close quoting on the next round; three and a
        // quote give one backslash and a literal quote.
        if (i < line.size() && line[i] == '"') {
          arg.append(slashes / 2, '\\');
          if (slashes % 2) {
            arg.push_back('"');
            ++i;
          }
        } else {
          arg.append(slashes, '\\');
        }
      } else if (line[i] == '"') {
        // A doubled quote inside quotes is one literal quote, and quoting goes on.
        if (quoted && i + 1 < line.size() && line[i + 1] == '"') {
          arg.push_back('"');
          i += 2;
        } else {
          quoted = !quoted;
          ++i;
        }
      } else {
        arg.push_back(line[i++]);
      }
    }
    // Added even when empty, so that "" on the command line arrives as an empty argument.
    args.push_back(arg);
  }
  return args;
}

bool IsFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The program file under the search rules: an absolute path, or a bare name in the caller's folder.
std::string ResolveProgram(const std::string& program, const void* caller) {
  const std::u16string wide = winplat::Utf8ToUtf16(program);
  std::string path;
  // A name without separator or drive is looked up beside the module that contains the caller's
  // address, not through PATH.
  if (wide.find_first_of(u"\\/:") == std::u16string::npos) {
    Dl_info info{};
    if (!caller || !::dladdr(caller, &info) || !info.dli_fname) return {};
    std::string folder = info.dli_fname;
    // The loader may report the main program under a relative name; the link in /proc then gives
    // its full path.
    if (folder.find('/') == std::string::npos || folder[0] != '/') {
      char exe[4096];
      const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
      if (n <= 0) return {};
      // readlink writes no terminator, so the length comes from its result.
      folder.assign(exe, static_cast<size_t>(n));
    }
    path = folder.substr(0, folder.find_last_of('/') + 1) + program;
  } else {
    path = winplat::NativePath(wide);
    if (path.empty() || path[0] != '/') return {};
  }
  if (IsFile(path)) return path;
  // Windows callers ask for "Tool.exe" where the native file may be called "Tool": if the full
  // name is no regular file, it is tried without the ending, in any letter case.
  if (path.size() > 4 && strcasecmp(path.c_str() + path.size() - 4, ".exe") == 0 && IsFile(path.substr(0, path.size() - 4)))
    return path.substr(0, path.size() - 4);
  return {};
}

}  // namespace

namespace winplat::detail {
// Message box answers and records are not touched here; they live in the threads' steps.
void ResetUser() {
  UserState& u = User();
  std::lock_guard lock(u.mutex);
  u.userName.clear();
  u.computerName.clear();
  u.uuids.clear();
  u.programs.clear();
  u.startPrograms = false;
}
}  // namespace winplat::detail

int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
  // Worked out, like the record, before WithThreadSteps, whose callback runs under a lock and
  // should stay short.
  int answer = DefaultAnswer(type);
  winplat::control::MessageBoxRecord record{owner, text ? text : u"", caption ? caption : u"Error", type, answer};
  winplat::detail::WithThreadSteps([&](winplat::detail::ThreadSteps& steps) {
    if (!steps.answers.empty()) {
      // A queued answer is returned as it stands, without a check that the box has such a button.
      // The record gets the same value.
      answer = record.answer = steps.answers.front();
      steps.answers.pop_front();
    }
    steps.boxes.push_back(std::move(record));
  });
  return answer;
}

int MulDiv(int number, int numerator, int denominator) {
  if (denominator == 0) return -1;
  int64_t product = int64_t(number) * numerator;
  // Widened before the sign change, since the smallest int has no positive counterpart in 32 bits.
  int64_t d = denominator;
  if (d < 0) {
    d = -d;
    product = -product;
  }
  // Adding half the divisor rounds halves away from zero: 5 * 1 / 2 gives 3, and -5 * 1 / 2 gives
  // -3. The -1 for a zero divisor or an overflow can also be a genuine result.
  const int64_t result = product >= 0 ? (product + d / 2) / d : (product - d / 2) / d;
  if (result > INT32_MAX || result < INT32_MIN) return -1;
  return static_cast<int>(result);
}

BOOL GetUserNameW(LPWSTR buffer, LPDWORD size) {
  if (!size) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::u16string name;
  {
    UserState& u = User();
    std::lock_guard lock(u.mutex);
    name = u.userName;
  }
  if (name.empty()) name = SystemUserName();
  // Counts the terminator, and *size receives this number on success as well: "ada" reports 4.
  const DWORD needed = static_cast<DWORD>(name.size() + 1);
  if (!buffer || *size < needed) {
    *size = needed;
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  name.copy(buffer, name.size());
  buffer[name.size()] = 0;
  *size = needed;
  return TRUE;
}

BOOL GetComputerNameW(LPWSTR buffer, LPDWORD size) {
  if (!size) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::u16string name;
  {
    UserState& u = User();
    std::lock_guard lock(u.mutex);
    name = u.computerName;
  }
  // Unlike GetUserNameW, success reports the length without the terminator ("ADA" gives 3), while
  // a short buffer is told the size with it.
  if (name.empty()) name = SystemComputerName();
  if (!buffer || *size < name.size() + 1) {
    *size = static_cast<DWORD>(name.size() + 1);
    SetLastError(ERROR_BUFFER_OVERFLOW);
    return FALSE;
  }
  name.copy(buffer, name.size());
  buffer[name.size()] = 0;
  *size = static_cast<DWORD>(name.size());
  return TRUE;
}

RPC_STATUS UuidCreate(UUID* uuid) {
  if (!uuid) return RPC_S_INVALID_ARG;
  {
    UserState& u = User();
    std::lock_guard lock(u.mutex);
    // Queued UUIDs are handed out first, in the order queued and unaltered.
    if (!u.uuids.empty()) {
      *uuid = u.uuids.front();
      u.uuids.pop_front();
      return RPC_S_OK;
    }
  }
  BYTE bytes[16];
  size_t got = 0;
  // getrandom may deliver fewer bytes than asked for, so the rest is requested until all 16 are
  // there.
  while (got < sizeof bytes) {
    const ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
    if (n <= 0) return RPC_S_OUT_OF_MEMORY;
    got += static_cast<size_t>(n);
  }
  bytes[6] = static_cast<BYTE>((bytes[6] & 0x0F) | 0x40);  // version 4
  bytes[8] = static_cast<BYTE>((bytes[8] & 0x3F) | 0x80);  // variant
  // Puts the bytes together high byte first, so the text form shows them in the order drawn. The
  // third group then starts with 4 and the fourth with 8, 9, a or b.
  uuid->Data1 = DWORD(bytes[0]) << 24 | bytes[1] << 16 | bytes[2] << 8 | bytes[3];
  uuid->Data2 = static_cast<WORD>(bytes[4] << 8 | bytes[5]);
  uuid->Data3 = static_cast<WORD>(bytes[6] << 8 | bytes[7]);
  std::memcpy(uuid->Data4, bytes + 8, 8);
  return RPC_S_OK;
}

namespace {

// The 36 characters of a UUID's text and the terminator.
void FormatUuid(const UUID& uuid, char (&narrow)[40]) {
  std::snprintf(narrow, sizeof narrow, "%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x",
                static_cast<unsigned>(uuid.Data1), uuid.Data2, uuid.Data3, uuid.Data4[0], uuid.Data4[1],
                uuid.Data4[2], uuid.Data4[3], uuid.Data4[4], uuid.Data4[5], uuid.Data4[6], uuid.Data4[7]);
}

}  // namespace

RPC_STATUS UuidToStringA(const UUID* uuid, RPC_CSTR* text) {
  if (!uuid || !text) return RPC_S_INVALID_ARG;
  char narrow[40];
  FormatUuid(*uuid, narrow);
  // The caller owns the 37 characters (36 and the terminator) and returns them through
  // RpcStringFreeA, whose delete[] matches this new[].
  auto* out = new (std::nothrow) unsigned char[37];
  if (!out) return RPC_S_OUT_OF_MEMORY;
  std::memcpy(out, narrow, 37);
  *text = out;
  return RPC_S_OK;
}

RPC_STATUS RpcStringFreeA(RPC_CSTR* text) {
  if (!text) return RPC_S_INVALID_ARG;
  // Deleting null does nothing, and the pointer is cleared afterwards, so a second call on the
  // same variable has no effect.
  delete[] *text;
  *text = nullptr;
  return RPC_S_OK;
}

RPC_STATUS UuidToStringW(const UUID* uuid, RPC_WSTR* text) {
  if (!uuid || !text) return RPC_S_INVALID_ARG;
  char narrow[40];
  FormatUuid(*uuid, narrow);
  // Allocated as WCHAR, so it must go back through RpcStringFreeW, not the A form.
  auto* out = new (std::nothrow) WCHAR[37];
  if (!out) return RPC_S_OUT_OF_MEMORY;
  for (size_t i = 0; i < 37; ++i) out[i] = static_cast<unsigned char>(narrow[i]);
  *text = out;
  return RPC_S_OK;
}

RPC_STATUS RpcStringFreeW(RPC_WSTR* text) {
  if (!text) return RPC_S_INVALID_ARG;
  delete[] *text;
  *text = nullptr;
  return RPC_S_OK;
}

void OutputDebugStringA(LPCSTR text) {
  const char* wanted = std::getenv("WINPLAT_DEBUG_OUTPUT");
  // Silent when the variable is unset, empty or "0"; it is read on each call, so a change takes
  // effect at once.
  if (!text || !wanted || !*wanted || std::strcmp(wanted, "0") == 0) return;
  std::fputs(winplat::Utf16ToUtf8(winplat::AnsiToWide(text)).c_str(), stderr);
}

void OutputDebugStringW(LPCWSTR text) {
  const char* wanted = std::getenv("WINPLAT_DEBUG_OUTPUT");
  if (!text || !wanted || !*wanted || std::strcmp(wanted, "0") == 0) return;
  std::fputs(winplat::Utf16ToUtf8(text).c_str(), stderr);
}

// Must not be inlined: the return address taken below has to lie in the calling module, as
// ResolveProgram finds the folder for bare names from it.
__attribute__((noinline)) UINT WinExec(LPCSTR commandLine, UINT show) {
  if (!commandLine) return ERROR_FILE_NOT_FOUND;
  const std::string line = winplat::Utf16ToUtf8(winplat::AnsiToWide(commandLine));
  winplat::control::ProgramRecord record{line, SplitCommandLine(line), show, false};
  const std::string program = record.arguments.empty() ? std::string()
                                                       : ResolveProgram(record.arguments[0], __builtin_return_address(0));
  bool start = false;
  {
    UserState& u = User();
    std::lock_guard lock(u.mutex);
    // The flag is copied so that the program is started without holding the lock.
    start = u.startPrograms;
  }
  // WinExec reports success by a value above 31. A program that is found yields 33 even when
  // starting is not allowed.
  UINT result = program.empty() ? ERROR_FILE_NOT_FOUND : 33;
  if (start && !program.empty()) {
    std::vector<char*> argv;
    // The pointers lead into the record's own strings, so the record may be moved away only after
    // the spawn.
    for (auto& arg : record.arguments) argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) == 0) {
      record.started = true;
      std::thread([pid] { ::waitpid(pid, nullptr, 0); }).detach();  // reap it; nobody waits on Windows either
    } else
      result = ERROR_FILE_NOT_FOUND;
  }
  UserState& u = User();
  std::lock_guard lock(u.mutex);
  // Calls that found or started nothing are recorded too; the started flag tells them apart.
  u.programs.push_back(std::move(record));
  return result;
}

namespace winplat::control {

// Queued for the calling thread, or for the thread whose steps it shares; another thread's boxes
// do not see it.
void QueueMessageBoxAnswer(int answer) {
  winplat::detail::WithThreadSteps([&](winplat::detail::ThreadSteps& steps) { steps.answers.push_back(answer); });
}

// Returns the answers no box has used yet, oldest first, and empties the queue.
std::vector<int> TakeQueuedMessageBoxAnswers() {
  std::vector<int> left;
  winplat::detail::WithThreadSteps([&](winplat::detail::ThreadSteps& steps) {
    left.assign(steps.answers.begin(), steps.answers.end());
    steps.answers.clear();
  });
  return left;
}

std::vector<MessageBoxRecord> MessageBoxes() {
  std::vector<MessageBoxRecord> boxes;
  winplat::detail::WithThreadSteps([&](winplat::detail::ThreadSteps& steps) { boxes = steps.boxes; });
  return boxes;
}

void SetUserName(const std::u16string& name) {
  UserState& u = User();
  std::lock_guard lock(u.mutex);
  u.userName = name;
}

void SetComputerName(const std::u16string& name) {
  UserState& u = User();
  std::lock_guard lock(u.mutex);
  u.computerName = name;
}

void QueueUuid(const GUID& uuid) {
  UserState& u = User();
  std::lock_guard lock(u.mutex);
  u.uuids.push_back(uuid);
}

void AllowStartingPrograms(bool allow) {
  UserState& u = User();
  std::lock_guard lock(u.mutex);
  u.startPrograms = allow;
}

// Returns a copy and keeps the records; the list also holds calls that started nothing.
std::vector<ProgramRecord> ProgramsStarted() {
  UserState& u = User();
  std::lock_guard lock(u.mutex);
  return u.programs;
}

std::vector<ProgramRecord> TakeProgramsStarted() {
  UserState& u = User();
  // Copying and clearing happen under one lock, so a call recorded meanwhile is neither lost nor
  // returned twice.
  std::lock_guard lock(u.mutex);
  std::vector<ProgramRecord> taken;
  taken.swap(u.programs);
  return taken;
}

}  // namespace winplat::control
