// The engine's code-page calls.
#include <gtest/gtest.h>

#include <string>

#include "support/platform_fixture.h"
#include "winplat/control.h"
#include "winplat/winddi.h"

namespace {

using EngineCodePageTest = drvtest::PlatformFixture;

TEST_F(EngineCodePageTest, EngineCallsCountBytesAndKeepWhatFits) {
  char16_t wide[2] = {};
  char source[] = "ABC";
  // Both sizes are in bytes: 4 bytes of output hold two UTF-16 units, so "C" is dropped and the
  // answer is the 4 bytes written, not a character count.
  EXPECT_EQ(EngMultiByteToWideChar(1252, wide, 4, source, 3), 4);
  EXPECT_EQ(std::u16string(wide, 2), u"AB");
  char16_t text[] = u"\u4E00\u4E8C";
  char bytes[3] = {};
  // Each of the two ideographs takes two bytes in code page 936. Four bytes are needed, and the
  // answer stops at the 3 that the buffer has.
  EXPECT_EQ(EngWideCharToMultiByte(936, text, 4, bytes, 3), 3);
  EXPECT_EQ(EngMultiByteToWideChar(12345, wide, 4, source, 3), -1);  // no such code page
  EXPECT_EQ(EngMultiByteToWideChar(1252, wide, 4, source, 0), 0);
  USHORT oem = 0, ansi = 0;
  EngGetCurrentCodePage(&oem, &ansi);
  EXPECT_EQ(oem, 437);
  EXPECT_EQ(ansi, 1252);
}

TEST_F(EngineCodePageTest, AnsiCallsFollowTheSystemCodePage) {
  char16_t wide[2] = {};
  char source[] = "\xC0";
  ULONG written = 99;
  EngMultiByteToUnicodeN(wide, sizeof wide, &written, source, 1);
  EXPECT_EQ(written, 2u);
  EXPECT_EQ(wide[0], u'\u00C0');
  // The same byte 0xC0 is U+00C0 in code page 1252 and U+0410 in 1251, so the next conversion
  // shows that the change takes effect at once.
  winplat::control::SetAnsiCodePage(1251);
  EngMultiByteToUnicodeN(wide, sizeof wide, &written, source, 1);
  EXPECT_EQ(wide[0], u'\u0410');
  char back[2] = {};
  // The input length is in bytes too: 2 bytes are one UTF-16 unit, which becomes a single byte.
  EngUnicodeToMultiByteN(back, sizeof back, &written, wide, 2);
  EXPECT_EQ(written, 1u);
  EXPECT_EQ(back[0], '\xC0');
  USHORT oem = 0, ansi = 0;
  EngGetCurrentCodePage(&oem, &ansi);
  EXPECT_EQ(ansi, 1251);
}

}  // namespace
