// Escapes handed to the graphics library as the engine hands them, on a page of a document: what they
// answer, and what they leave in the job read back from the spooler.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "page_fixture.h"
#include "runtime/jobescape.h"
#include "winplat/errors.h"
#include "winplat/wingdi.h"

namespace gditest {
namespace {

// Data under this code are sent as they are, without the leading 16-bit count that PASSTHROUGH
// data carry.
constexpr ULONG kXLPassThrough = 19025;

// Wraps the escape hooks for a document that Start opens and Finish closes. The tests read the
// page's commands from what Finish returns, and the job text only after Finish.
class EscapeHooksTest : public PageHooksTest {
 protected:
  // The hook's parameter is not const, hence the cast; inputs are passed as the engine would pass
  // them, with their size in bytes.
  ULONG Escape(ULONG code, ULONG inputSize, const void* input, ULONG outputSize = 0, void* output = nullptr) {
    return Hook<PFN_DrvEscape>(INDEX_DrvEscape)(so_, code, inputSize, const_cast<void*>(input), outputSize, output);
  }
  ULONG Escape(int code, const std::string& text) {
    // The size counts the terminator, which the text escapes require within the input.
    return Escape(static_cast<ULONG>(code), static_cast<ULONG>(text.size() + 1), text.c_str());
  }
  ULONG Support(ULONG code) { return Escape(QUERYESCSUPPORT, 4, &code); }
  std::string JobText() const { return std::string(job_.begin(), job_.end()); }
  void FillRectangle() {
    // The clip has two rectangles of 36 and 24 pixels, so the fill reaches 60 of the target's 100
    // pixels and cannot be sent as one plain rectangle.
    CLIPOBJ* clip = winplat::gdi::control::MakeClip({{0, 0, 6, 6}, {4, 6, 10, 10}});
    RECTL target{0, 0, 10, 10};
    // The raster operation 0xF0F0 copies the brush alone, so no source, mask or colour translation
    // is needed.
    EXPECT_TRUE(Hook<PFN_DrvBitBlt>(INDEX_DrvBitBlt)(so_, nullptr, nullptr, clip, nullptr, &target, nullptr, nullptr,
                                                      solid_, nullptr, 0xF0F0));
    EngDeleteClip(clip);
  }
};

TEST_F(EscapeHooksTest, TheSupportQueryAnswersTheEscapesOfTheDevice) {
  Start();
  const struct {
    ULONG code;
    ULONG answer;
  } cases[] = {
      {kXLPassThrough, 1}, {SETCOPYCOUNT, 999}, {QUERYESCSUPPORT, 1}, {GETTECHNOLOGY, 1}, {EXT_DEVICE_CAPS, 1},
      {static_cast<ULONG>(jobescape::kUserName), 1}, {static_cast<ULONG>(jobescape::kOverlay), 1},
      {static_cast<ULONG>(jobescape::kApplicationInfo), 0}, {12345, 0},
  };
  // A supported escape answers 1, except for the copy count, which answers its maximum of 999. A
  // known code that the device does not serve answers zero just like the unknown 12345.
  for (const auto& c : cases) EXPECT_EQ(Support(c.code), c.answer) << c.code;
  Finish();
}

TEST_F(EscapeHooksTest, HostileOrShortInputsAnswerZeroWithInvalidParameter) {
  Start();
  const std::string unterminated = "JSMITH";
  // This name is passed with its terminator, so its length is the only thing wrong with it.
  const std::string tooLong(300, 'a');
  // Each entry breaks one condition. The job id, for example, has the right size of 36 characters
  // and a terminator, and only the two letters at its end are not hexadecimal.
  const struct {
    const char* name;
    ULONG code;
    ULONG inputSize;
    const void* input;
    ULONG outputSize;
  } cases[] = {
      {"support query of 3 bytes", QUERYESCSUPPORT, 3, "\x08\x00\x00", 0},
      {"pass-through of 1 byte", PASSTHROUGH, 1, "\x01", 0},
      {"capabilities without an index", EXT_DEVICE_CAPS, 0, nullptr, 4},
      {"capabilities without room for the answer", EXT_DEVICE_CAPS, 2, "\x02\x00", 2},
      {"user name without its terminator", static_cast<ULONG>(jobescape::kUserName),
       static_cast<ULONG>(unterminated.size()), unterminated.data(), 0},
      {"user name of 300 bytes", static_cast<ULONG>(jobescape::kUserName), static_cast<ULONG>(tooLong.size() + 1),
       tooLong.c_str(), 0},
      {"job id not in UUID form", static_cast<ULONG>(jobescape::kJobUuid), 37,
       "0a0b0c0d-1122-3344-5566-778899aabbzz", 0},
      {"unknown code", 4242, 0, nullptr, 0},
  };
  for (const auto& c : cases) {
    // The error code is cleared for each case; otherwise the code left by the case before would
    // satisfy the check.
    SetLastError(0);
    ULONG out = 0;
    EXPECT_EQ(Escape(c.code, c.inputSize, c.input, c.outputSize, c.outputSize != 0 ? &out : nullptr), 0u) << c.name;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER)) << c.name;
  }
  // An overlay block of another size, or with another signature, is ignored: the fill keeps its brush.
  const jobescape::Block wrong{0x12345678, 1, RGB(0, 0, 255)};
  EXPECT_EQ(Escape(static_cast<ULONG>(jobescape::kOverlay), 12, &wrong), 0u);
  const jobescape::Block right{jobescape::kOverlaySignature, 1, RGB(0, 0, 255)};
  EXPECT_EQ(Escape(static_cast<ULONG>(jobescape::kOverlay), 11, &right), 0u);
  // An accepted block answers zero too, so the return value cannot show that these were ignored.
  // The colour of the fill does.
  FillRectangle();
  const std::vector<std::string> page = Finish();
  EXPECT_TRUE(Has(page, "SetBrushSource RGBColor=ubyte_array(255,0,0)")) << Dump(page);
}

TEST_F(EscapeHooksTest, TheOverlayBlockTurnsTheOverlayOnAndOff) {
  Start();
  const jobescape::Block on{jobescape::kOverlaySignature, 1, RGB(0, 0, 255)};
  EXPECT_EQ(Escape(static_cast<ULONG>(jobescape::kOverlay), 12, &on), 0u);
  FillRectangle();
  const jobescape::Block off{jobescape::kOverlaySignature, 0, 0};
  // The overlay is turned on through DrvEscape and off through DrvDrawEscape, so both hooks have
  // to work on the same state.
  EXPECT_EQ(Hook<PFN_DrvDrawEscape>(INDEX_DrvDrawEscape)(so_, static_cast<ULONG>(jobescape::kOverlay), nullptr,
                                                          nullptr, 12, const_cast<jobescape::Block*>(&off)),
            0u);
  FillRectangle();
  const std::vector<std::string> page = Finish();
  // Only the fill after the overlay ended is the plain red brush.
  EXPECT_EQ(Count(page, "SetBrushSource RGBColor=ubyte_array(255,0,0)"), 1) << Dump(page);
}

TEST_F(EscapeHooksTest, CopyCountTechnologyAndCapabilities) {
  ULONG count = 3, set = 0;
  // The callback runs before the first page. The count belongs in the PJL header, which comes
  // ahead of the page data.
  Start({}, [&] {
    // Two bytes cannot hold the count, so nothing is set. The valid request that follows answers
    // 1, the count in force before it, and stores 3.
    EXPECT_EQ(Escape(SETCOPYCOUNT, 2, &count, 4, &set), 0u);
    EXPECT_EQ(Escape(SETCOPYCOUNT, 4, &count, 4, &set), 1u);
  });
  EXPECT_EQ(set, 3u);

  char technology[64] = {};
  // Without an output buffer the call answers the length of the text, not counting its terminator.
  const ULONG length = Escape(GETTECHNOLOGY, 0, nullptr, 0, nullptr);
  ASSERT_GT(length, 0u);
  ASSERT_LT(length, sizeof technology);
  std::memset(technology, 'x', sizeof technology);
  // A buffer of exactly that length has no room for the terminator, so the length is answered
  // again and nothing is written. One byte more succeeds and answers 1.
  EXPECT_EQ(Escape(GETTECHNOLOGY, 0, nullptr, length, technology), length);
  EXPECT_EQ(technology[0], 'x');
  EXPECT_EQ(Escape(GETTECHNOLOGY, 0, nullptr, length + 1, technology), 1u);
  EXPECT_EQ(std::strlen(technology), length);

  const struct {
    uint16_t index;
    ULONG answer;
    uint32_t value;
  } caps[] = {{1, 1, 0xFFFF}, {2, 1, 0x80008}, {4, 1, 0xFFFF}, {5, 1, 1}, {6, 0, 0xEEEE}, {7, 1, 7}, {9, 0, 0}};
  for (const auto& c : caps) {
    uint32_t value = 0xEEEE;
    EXPECT_EQ(Escape(EXT_DEVICE_CAPS, 2, &c.index, 4, &value), c.answer) << c.index;
    EXPECT_EQ(value, c.value) << c.index;
  }
  Finish();
  EXPECT_NE(JobText().find("@PJL SET QTY=3"), std::string::npos) << JobText().substr(0, 800);
}

// The copy count set is at least one and at most the range's maximum; every call answers the count
// before it, so a request of none leaves the next call working.
TEST_F(EscapeHooksTest, CopyCountIsAtLeastOneAndAtMostTheRange) {
  const struct {
    int32_t requested;
    ULONG set;
  } cases[] = {{0, 1}, {7, 7}, {-3, 1}, {5000, 999}, {0, 1}, {2, 2}};
  Start({}, [&] {
    for (const auto& c : cases) {
      ULONG set = 0xEEEE;
      EXPECT_NE(Escape(SETCOPYCOUNT, 4, &c.requested, 4, &set), 0u) << c.requested;
      EXPECT_EQ(set, c.set) << c.requested;
    }
  });
  Finish();
  // The last request wins, so the header carries 2 and none of the earlier counts.
  EXPECT_NE(JobText().find("@PJL SET QTY=2"), std::string::npos) << JobText().substr(0, 800);
}

TEST_F(EscapeHooksTest, ARasterizedJobAnswersNoExtendedCapabilities) {
  Start([](GObject& model) { SetRenderMode(model, 3); });
  // In a vector job most of these indexes are answered; once the page is rasterized each of them
  // has to answer zero.
  for (uint16_t index = 1; index <= 7; ++index) {
    uint32_t value = 0;
    EXPECT_EQ(Escape(EXT_DEVICE_CAPS, 2, &index, 4, &value), 0u) << index;
  }
  Finish();
}

TEST_F(EscapeHooksTest, PageLanguageBytesReachTheStreamAsTheyCame) {
  Start();
  const std::string xl = "\xC0\x01\xF8\x2A\x4B";  // bytes of the page language, sent raw
  // The answer is the number of bytes taken, and an empty input therefore answers zero.
  EXPECT_EQ(Escape(kXLPassThrough, static_cast<ULONG>(xl.size()), xl.data()), xl.size());
  EXPECT_EQ(Escape(kXLPassThrough, 0, nullptr), 0u);
  // Without the printer's pass-through switch, PASSTHROUGH data go nowhere.
  std::string counted = std::string("\x07\x00", 2) + "RAWDATA";
  // The count in front is 7, low byte first, and matches the length of RAWDATA, so the input is
  // well formed and is dropped only because of the switch.
  EXPECT_EQ(Escape(PASSTHROUGH, static_cast<ULONG>(counted.size()), counted.data()), 0u);
  Finish();
  const std::string job = JobText();
  EXPECT_NE(job.find(xl), std::string::npos);
  EXPECT_EQ(job.find("RAWDATA"), std::string::npos);
}

TEST_F(EscapeHooksTest, TheJobInformationGoesIntoThePjlHeaderAsData) {
  // The user-interface library sends them after the document's start, before its first page.
  Start({}, [&] {
    // The name carries a line break and a PJL command, which would become a header line of its own
    // if it were copied as it is.
    EXPECT_EQ(Escape(jobescape::kUserName, "JSMITH\r\n@PJL SET RESOLUTION=1"), 0u);
    EXPECT_EQ(Escape(jobescape::kComputerName, "DESK-7"), 0u);
    EXPECT_EQ(Escape(jobescape::kDomain, "OFFICE"), 0u);
    EXPECT_EQ(Escape(jobescape::kJobUuid, "0a0b0c0d-1122-3344-5566-778899aabbcc"), 0u);
  });
  // The job name query without input, bounded by the output; with input and output nothing is stored.
  char name[512];
  // The fill leaves no zero byte in the buffer, so the length measured below depends on the
  // terminator that the driver writes.
  std::memset(name, 'x', sizeof name);
  EXPECT_EQ(Escape(static_cast<ULONG>(jobescape::kStoredJobName), 0, nullptr, sizeof name, name), 1u);
  EXPECT_LE(std::strlen(name), 48u);
  char tiny[4];
  // Four bytes hold at most three characters and the terminator, so a longer job name has to be
  // cut.
  EXPECT_EQ(Escape(static_cast<ULONG>(jobescape::kStoredJobName), 0, nullptr, sizeof tiny, tiny), 1u);
  EXPECT_LE(std::strlen(tiny), 3u);
  // The size of 5 covers the text and its terminator, so the input itself is valid; it is the
  // output beside it that makes the call answer zero.
  EXPECT_EQ(Escape(static_cast<ULONG>(jobescape::kProgramDescription), 5, "Text", sizeof name, name), 0u);
  // Manual duplex needs duplex and manual duplex in the job.
  EXPECT_EQ(Escape(static_cast<ULONG>(jobescape::kManualDuplex), 0, nullptr), 0u);
  Finish();
  const std::string job = JobText();
  // The closing quote is part of the search, which shows that the value ends right after the name.
  EXPECT_NE(job.find("JobAcct2=DESK-7\""), std::string::npos) << job.substr(0, 1200);
  EXPECT_NE(job.find("JobAcct3=OFFICE\""), std::string::npos) << job.substr(0, 1200);
  // The user name escape answered zero just as the accepted ones did, so only the header can tell:
  // the whole name is left out, not just the part after the line break.
  EXPECT_EQ(job.find("JSMITH"), std::string::npos) << job.substr(0, 1200);
  EXPECT_EQ(job.find("@PJL SET RESOLUTION=1"), std::string::npos) << job.substr(0, 1200);
}

}  // namespace
}  // namespace gditest
