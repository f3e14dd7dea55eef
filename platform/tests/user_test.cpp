/*
 * Exercises the user-level calls: message boxes, names, UUIDs, program starts, debug output and
 * MulDiv. Where a call would depend on a person or the machine, the test first sets or queues the
 * answer through winplat::control. For boxes and programs it then reads back the records kept of
 * the calls, which stand in call order and include the calls made earlier in the same test.
 */
#include "winplat/windows.h"  // also checks that all platform headers go together

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/platform_fixture.h"
#include "winplat/control.h"
#include "winplat/errors.h"

namespace {

class UserServices : public drvtest::PlatformFixture {};

TEST_F(UserServices, MessageBoxesAnswerTheQueueElseTheDefaultButtonAndAreLogged) {
  const struct {
    UINT type;
    int answer;
  } defaults[] = {
      {MB_OK, IDOK},         {MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL}, {MB_YESNO | MB_ICONQUESTION, IDYES},
      {MB_YESNO | MB_DEFBUTTON2, IDNO}, {MB_ABORTRETRYIGNORE | MB_DEFBUTTON3, IDIGNORE},
      {MB_RETRYCANCEL, IDRETRY}, {MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL},
  };
  // Nothing is queued yet, so each box answers with its default button: the first one unless
  // MB_DEFBUTTON2 or MB_DEFBUTTON3 picks another.
  for (const auto& d : defaults) EXPECT_EQ(MessageBoxW(nullptr, u"text", u"caption", d.type), d.answer) << d.type;
  winplat::control::QueueMessageBoxAnswer(IDNO);
  EXPECT_EQ(MessageBoxW(nullptr, u"Replace?", u"Fatal Error", MB_YESNO | MB_TASKMODAL), IDNO);
  const auto boxes = winplat::control::MessageBoxes();
  // The boxes from the table are logged too, so the queued one is the last of eight.
  ASSERT_EQ(boxes.size(), std::size(defaults) + 1);
  EXPECT_EQ(boxes.back().text, u"Replace?");
  EXPECT_EQ(boxes.back().caption, u"Fatal Error");
  EXPECT_EQ(boxes.back().type, MB_YESNO | MB_TASKMODAL);
  EXPECT_EQ(boxes.back().answer, IDNO);
}

// 10 * 3 / 4 is 7.5 and gives 8, and -2.5 gives -3. A zero divisor or a result beyond 32 bits
// gives -1, but the product alone may exceed them: 0x7FFFFFFF * 2 / 2 comes back whole.
TEST(MulDiv, RoundsHalfAwayFromZeroAndReportsOverflow) {
  const struct {
    int a, b, c, result;
  } cases[] = {
      {10, 3, 4, 8},   {10, 1, 4, 3},        {-10, 1, 4, -3},      {5, 1, 2, 3},
      {-5, 1, 2, -3},  {5, 1, -2, -3},       {-5, -1, -2, -3},     {7, 25400, 600, 296},
      {1, 1, 0, -1},   {0x7FFFFFFF, 2, 1, -1}, {0x7FFFFFFF, 2, 2, 0x7FFFFFFF}, {4, 1, 3, 1},
  };
  for (const auto& c : cases) EXPECT_EQ(MulDiv(c.a, c.b, c.c), c.result) << c.a << "*" << c.b << "/" << c.c;
}

TEST_F(UserServices, UserAndComputerNameSizeRules) {
  winplat::control::SetUserName(u"alice");
  winplat::control::SetComputerName(u"OFFICE-PC");
  DWORD size = 3;
  WCHAR buffer[32];
  EXPECT_FALSE(GetUserNameW(buffer, &size));
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  // The refused call stores the size it needs, five letters and the terminator, so the same
  // variable serves for the retry.
  EXPECT_EQ(size, 6u);
  ASSERT_TRUE(GetUserNameW(buffer, &size));
  EXPECT_EQ(size, 6u);
  EXPECT_EQ(std::u16string(buffer), u"alice");
  size = 4;
  EXPECT_FALSE(GetComputerNameW(buffer, &size));
  EXPECT_EQ(GetLastError(), ERROR_BUFFER_OVERFLOW);
  EXPECT_EQ(size, 10u);
  ASSERT_TRUE(GetComputerNameW(buffer, &size));
  // Unlike GetUserNameW, success here counts the nine letters without the terminator, although the
  // refused call asked for ten. The error code for a short buffer differs as well.
  EXPECT_EQ(size, 9u);
  EXPECT_EQ(std::u16string(buffer), u"OFFICE-PC");
}

TEST_F(UserServices, UuidsAreRandomVersion4OrQueued) {
  UUID a{}, b{};
  ASSERT_EQ(UuidCreate(&a), RPC_S_OK);
  ASSERT_EQ(UuidCreate(&b), RPC_S_OK);
  EXPECT_NE(0, memcmp(&a, &b, sizeof a));
  EXPECT_EQ(a.Data3 >> 12, 4);
  RPC_WSTR text = nullptr;
  ASSERT_EQ(UuidToStringW(&a, &text), RPC_S_OK);
  EXPECT_EQ(std::u16string(text).size(), 36u);
  // Eight digits, a dash, four digits and a dash come first, so index 14 is the first digit of the
  // third group, the version.
  EXPECT_EQ(text[14], u'4');
  RpcStringFreeW(&text);
  // The free call takes the pointer's address and clears it, so text can be used again below.
  EXPECT_EQ(text, nullptr);

  // A queued value is returned unchanged, without version bits put in. The text shows the first
  // three fields as numbers and splits the last eight bytes after the second.
  winplat::control::QueueUuid(GUID{0xA1B2C3D4, 0x0102, 0x0304, {0xFF, 0, 1, 2, 3, 4, 5, 6}});
  ASSERT_EQ(UuidCreate(&a), RPC_S_OK);
  ASSERT_EQ(UuidToStringW(&a, &text), RPC_S_OK);
  EXPECT_EQ(std::u16string(text), u"a1b2c3d4-0102-0304-ff00-010203040506");
  RpcStringFreeW(&text);
}

TEST_F(UserServices, WinExecRecordsAnArgumentVectorAndStartsNothingUnlessAllowed) {
  // Outside and inside quotes, a backslash before a quote makes it literal. A doubled quote inside
  // quotes gives one quote, and two backslashes before a quote give one backslash while the quote
  // still groups. Shell characters such as ; and $( stay plain text.
  const struct {
    const char* line;
    std::vector<std::string> arguments;
  } cases[] = {
      {"platform_tests --flag", {"platform_tests", "--flag"}},
      {"\"platform_tests\" \"a b\" c\\\"d \"e\"\"f\"", {"platform_tests", "a b", "c\"d", "e\"f"}},
      {"platform_tests a\\\\\"b c\" d", {"platform_tests", "a\\b c", "d"}},
      {"platform_tests ; rm -rf x $(y)", {"platform_tests", ";", "rm", "-rf", "x", "$(y)"}},
  };
  // WinExec reports success with a value above 31; lower values are error codes, as in the two
  // calls below.
  for (const auto& c : cases) EXPECT_GT(WinExec(c.line, 1), 31u) << c.line;
  EXPECT_EQ(WinExec("missing_program", 1), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(WinExec("..\\platform_tests", 1), ERROR_FILE_NOT_FOUND);
  const auto programs = winplat::control::ProgramsStarted();
  // The two refused calls are recorded as well, after the rows of the table.
  ASSERT_EQ(programs.size(), std::size(cases) + 2);
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(programs[i].commandLine, cases[i].line);
    EXPECT_EQ(programs[i].arguments, cases[i].arguments);
    EXPECT_FALSE(programs[i].started);
  }
}

TEST_F(UserServices, ProgramRecordsTakenAreForgottenAndLaterOnesKept) {
  WinExec("platform_tests first", 1);
  WinExec("platform_tests second", 1);
  // Taking the records also empties the list, whereas ProgramsStarted only reads it.
  const auto taken = winplat::control::TakeProgramsStarted();
  ASSERT_EQ(taken.size(), 2u);
  EXPECT_EQ(taken[1].commandLine, "platform_tests second");
  EXPECT_TRUE(winplat::control::ProgramsStarted().empty());
  WinExec("platform_tests third", 1);
  const auto later = winplat::control::TakeProgramsStarted();
  ASSERT_EQ(later.size(), 1u);
  EXPECT_EQ(later[0].commandLine, "platform_tests third");
}

TEST_F(UserServices, DebugOutputGoesToStandardErrorOnlyWhenAsked) {
  // The capture must start before the first output. The variable is changed between calls to show
  // that each call goes by its current value, and that 0 and unset both keep the text back.
  testing::internal::CaptureStderr();
  ::setenv("WINPLAT_DEBUG_OUTPUT", "1", 1);
  OutputDebugStringA("shown\n");
  OutputDebugStringW(u"wide\n");
  ::setenv("WINPLAT_DEBUG_OUTPUT", "0", 1);
  OutputDebugStringA("hidden\n");
  ::unsetenv("WINPLAT_DEBUG_OUTPUT");
  OutputDebugStringA("hidden\n");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "shown\nwide\n");
}

}  // namespace
