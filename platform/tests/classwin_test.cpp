// Windows of other programs: registered messages, class windows found by class name and the messages
// sent to them.
#include <gtest/gtest.h>

#include "support/platform_fixture.h"
#include "winplat/control.h"
#include "winplat/window.h"

namespace {

// Checks two ways programs reach each other: message names that map to ids, and windows found by
// class name. The second test follows one window from creation through lookup and messages to its
// destruction, and repeats the lookup before and after its life.
class ClassWindows : public drvtest::PlatformFixture {};

TEST_F(ClassWindows, RegisteredMessagesAreOneIdPerNameWithoutCase) {
  const UINT first = RegisterWindowMessageW(u"TEST_MESSAGE_ONE");
  // Windows gives registered messages ids from 0xC000 to 0xFFFF; 0 means failure, which is what
  // the empty and the null name get below.
  EXPECT_GE(first, 0xC000u);
  EXPECT_EQ(RegisterWindowMessageW(u"test_message_one"), first);
  EXPECT_NE(RegisterWindowMessageW(u"TEST_MESSAGE_TWO"), first);
  EXPECT_EQ(RegisterWindowMessageW(u""), 0u);
  EXPECT_EQ(RegisterWindowMessageW(nullptr), 0u);
}

TEST_F(ClassWindows, AClassWindowIsFoundAndAnswersTheMessagesSentToIt) {
  EXPECT_EQ(FindWindowW(u"testclass", nullptr), nullptr);
  std::vector<std::pair<WPARAM, LPARAM>> seen;
  // The lambda writes to seen by reference, so seen has to outlive the window.
  HWND window = winplat::control::CreateClassWindow(u"testclass", [&](HWND, UINT message, WPARAM w, LPARAM l) {
    seen.emplace_back(w, l);
    return static_cast<LRESULT>(message == 0xC123 ? 0 : 5);
  });
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(FindWindowW(u"TESTCLASS", nullptr), window);
  EXPECT_EQ(FindWindowW(u"otherclass", nullptr), nullptr);
  EXPECT_EQ(FindWindowW(u"testclass", u"a title"), nullptr);
  EXPECT_EQ(SendMessageW(window, 0xC123, 3, 6), 0);
  EXPECT_EQ(SendMessageW(window, 0xC124, 3, 1), 5);
  EXPECT_EQ(seen, (std::vector<std::pair<WPARAM, LPARAM>>{{3, 6}, {3, 1}}));
  winplat::control::DestroyClassWindow(window);
  EXPECT_EQ(FindWindowW(u"testclass", nullptr), nullptr);
  EXPECT_EQ(SendMessageW(window, 0xC123, 3, 6), 0);
}

}  // namespace
