// Printer DCs through the recording test driver: the calls the driver and its configuration library get,
// in order, and the drivers the engine refuses.
#include <gmock/gmock.h>

#include "gdi_fixture.h"
#include "winplat/control.h"
#include "winplat/errors.h"
#include "winplat/gdicontrol.h"

namespace gditest {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

using PrinterDcTest = GdiFixture;

// Only the pointer is stored, so the name has to outlive the calls that use the result; the tests
// pass literals.
DOCINFOW Document(const char16_t* name) {
  DOCINFOW info{};
  info.cbSize = sizeof info;
  info.lpszDocName = name;
  return info;
}

std::string Job(int jobId) { return "job=" + std::to_string(jobId); }

// dmFields names dmCopies as the one setting that counts; the other members stay zero.
DEVMODEW Mode(short copies) {
  DEVMODEW mode{};
  mode.dmSpecVersion = DM_SPECVERSION;
  mode.dmSize = sizeof mode;
  mode.dmFields = DM_COPIES;
  mode.dmCopies = copies;
  return mode;
}

TEST_F(PrinterDcTest, ADocumentOfTwoPagesReachesTheDriverWithTheDocumentEventsAroundIt) {
  // Makes the configuration library send an escape from its ENDPAGE event, which is why each page
  // below has a DrvEscape between that event and DrvSendPage.
  Settings().escapeAtEndPage = true;
  HDC dc = CreatePrinterDC();
  ASSERT_NE(dc, nullptr);
  const DOCINFOW doc = Document(u"Report");
  const int job = StartDocW(dc, &doc);
  ASSERT_GT(job, 0);
  for (int page = 0; page < 2; ++page) {
    EXPECT_EQ(StartPage(dc), 1);
    EXPECT_EQ(EndPage(dc), 1);
  }
  EXPECT_EQ(EndDoc(dc), 1);
  EXPECT_TRUE(DeleteDC(dc));

  // The number after a driver call's name is the device it reached. Creating the DC, starting the
  // document and ending it have an event on both sides, while the page calls and DeleteDC have one
  // only in front. Teardown mirrors setup: surface, device, then library.
  const std::vector<std::string> expected = {
      "Event CREATEDCPRE", "DrvEnableDriver 0x30000", "DrvEnablePDEV 1 port=LPT1: device=Test Printer copies=none",
      "DrvCompletePDEV 1", "DrvEnableSurface 1", "Event CREATEDCPOST",
      "Event STARTDOC", "DrvStartDoc 1 Report " + Job(job), "Event STARTDOCPOST",
      "Event STARTPAGE", "DrvStartPage 1 abort=0",
      // The configuration library's escape reaches the driver on the same page, before it is sent.
      "Event ENDPAGE", "DrvEscape 1 code=28672 in=4 out=0", "DrvSendPage 1",
      "Event STARTPAGE", "DrvStartPage 1 abort=0",
      "Event ENDPAGE", "DrvEscape 1 code=28672 in=4 out=0", "DrvSendPage 1",
      "Event ENDDOC", "DrvEndDoc 1 flags=0", "Event ENDDOCPOST",
      "Event DELETEDC", "DrvDisableSurface 1", "DrvDisablePDEV 1", "DrvDisableDriver"};
  EXPECT_THAT(TakeLog(), ElementsAreArray(expected));

  // The job record outlives the DC, so the final state can be read after DeleteDC.
  const auto jobs = winplat::control::Jobs();
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].id, static_cast<DWORD>(job));
  EXPECT_EQ(jobs[0].document, u"Report");
  EXPECT_EQ(jobs[0].state, winplat::control::JobState::Completed);
}

TEST_F(PrinterDcTest, ResetDcInADocumentHandsTheJobToANewDeviceThatGoesOn) {
  Settings().stampDevMode = true;  // the configuration library's DEVMODE is the one enabled with
  const DEVMODEW first = Mode(1);
  HDC dc = CreatePrinterDC(&first);
  ASSERT_NE(dc, nullptr);
  const DOCINFOW doc = Document(u"Letter");
  const int job = StartDocW(dc, &doc);
  ASSERT_GT(job, 0);
  ASSERT_EQ(StartPage(dc), 1);
  ASSERT_EQ(EndPage(dc), 1);
  // Drops what was logged so far, so the list below begins with the reset.
  TakeLog();

  const DEVMODEW second = Mode(2);
  // The handle stays the same although the device behind it changes from 1 to 2.
  EXPECT_EQ(ResetDCW(dc, &second), dc);
  ASSERT_EQ(StartPage(dc), 1);
  ASSERT_EQ(EndPage(dc), 1);
  ASSERT_EQ(EndDoc(dc), 1);
  ASSERT_TRUE(DeleteDC(dc));
  // The new device is enabled and completed before DrvResetPDEV hands over from 1 to 2. It then
  // gets its surface and a DrvStartDoc with the same job id, and only after that is the old device
  // taken down. No STARTDOC event accompanies this second start, and the library is not enabled
  // again. The program asked for 2 copies, so copies=7 shows that the configuration library's
  // DEVMODE was used.
  const std::vector<std::string> expected = {
      "Event RESETDCPRE", "DrvEnablePDEV 2 port=LPT1: device=Test Printer copies=7", "DrvCompletePDEV 2",
      "DrvResetPDEV 1 2", "DrvEnableSurface 2", "DrvStartDoc 2 Letter " + Job(job),
      "DrvDisableSurface 1", "DrvDisablePDEV 1", "Event RESETDCPOST",
      "Event STARTPAGE", "DrvStartPage 2 abort=0", "Event ENDPAGE", "DrvSendPage 2",
      "Event ENDDOC", "DrvEndDoc 2 flags=0", "Event ENDDOCPOST",
      "Event DELETEDC", "DrvDisableSurface 2", "DrvDisablePDEV 2", "DrvDisableDriver"};
  EXPECT_THAT(TakeLog(), ElementsAreArray(expected));
  const auto jobs = winplat::control::Jobs();
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].state, winplat::control::JobState::Completed);
}

TEST_F(PrinterDcTest, AResetTheDriverRefusesKeepsTheOldDevice) {
  HDC dc = CreatePrinterDC();
  ASSERT_NE(dc, nullptr);
  // Set after the DC exists, so that only the reset runs into it.
  Settings().refuseReset = true;
  TakeLog();
  const DEVMODEW mode = Mode(3);
  EXPECT_EQ(ResetDCW(dc, &mode), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_BAD_DRIVER);
  // Device 2 is disabled without a DrvDisableSurface because the refusal comes before its surface
  // is enabled. RESETDCPOST is sent even though the reset failed, and device 1 is not touched.
  EXPECT_THAT(TakeLog(), ElementsAre("Event RESETDCPRE", "DrvEnablePDEV 2 port=LPT1: device=Test Printer copies=3",
                                     "DrvCompletePDEV 2", "DrvResetPDEV 1 2", "DrvDisablePDEV 2", "Event RESETDCPOST"));
  const DOCINFOW doc = Document(u"Still");
  // The DC must still work on its old device: the document starts and is aborted on device 1.
  // DrvEndDoc then carries flags=1, where a normal end carries 0.
  ASSERT_GT(StartDocW(dc, &doc), 0);
  EXPECT_EQ(AbortDoc(dc), 1);
  EXPECT_TRUE(DeleteDC(dc));
  const auto log = TakeLog();
  EXPECT_THAT(log, ::testing::Contains("Event ABORTDOC"));
  EXPECT_THAT(log, ::testing::Contains("DrvEndDoc 1 flags=1"));
  EXPECT_EQ(winplat::control::Jobs().at(0).state, winplat::control::JobState::Aborted);
}

TEST_F(PrinterDcTest, ALibraryIsEnabledOnceWhileItHasDevicesWithTheEngineVersionOffered) {
  // Has to come before the first DC, since the version is handed over when the library is enabled:
  // 0x20000 here, against 0x30000 in the first test.
  winplat::gdi::control::SetEngineVersion(DDI_DRIVER_VERSION_NT4);
  HDC first = CreatePrinterDC();
  HDC second = CreatePrinterDC();
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_TRUE(DeleteDC(first));
  EXPECT_TRUE(DeleteDC(second));
  // Two devices share one DrvEnableDriver. Deleting the first DC takes down only device 1, and
  // DrvDisableDriver waits until the second is gone.
  EXPECT_THAT(TakeLog(), ElementsAre("Event CREATEDCPRE", "DrvEnableDriver 0x20000",
                                     "DrvEnablePDEV 1 port=LPT1: device=Test Printer copies=none", "DrvCompletePDEV 1",
                                     "DrvEnableSurface 1", "Event CREATEDCPOST", "Event CREATEDCPRE",
                                     "DrvEnablePDEV 2 port=LPT1: device=Test Printer copies=none", "DrvCompletePDEV 2",
                                     "DrvEnableSurface 2", "Event CREATEDCPOST", "Event DELETEDC", "DrvDisableSurface 1",
                                     "DrvDisablePDEV 1", "Event DELETEDC", "DrvDisableSurface 2", "DrvDisablePDEV 2",
                                     "DrvDisableDriver"));
}

TEST_F(PrinterDcTest, ALibraryWhoseTableLeavesOutItsDisableEntryIsDisabledByItsExport) {
  Settings().disableByNameOnly = true;
  HDC dc = CreatePrinterDC();
  ASSERT_NE(dc, nullptr);
  EXPECT_TRUE(DeleteDC(dc));
  EXPECT_THAT(TakeLog(), ::testing::Contains("DrvDisableDriver by name"));
  // A table the engine refuses is undone the same way.
  Settings().withoutEnablePDEV = true;
  // The table is refused only after the library has been enabled, so the library still has to be
  // disabled although no DC comes out of it.
  EXPECT_EQ(CreatePrinterDC(), nullptr);
  const auto log = TakeLog();
  EXPECT_THAT(log, ::testing::Contains("DrvDisableDriver by name"));
  // Contains compares whole entries, so "DrvDisableDriver by name" does not match here. The check
  // proves that the table's entry was not called as well.
  EXPECT_THAT(log, ::testing::Not(::testing::Contains("DrvDisableDriver")));
}

struct BadDriver {
  const char* name;
  // A plain function pointer is enough because the lambdas in the table capture nothing.
  void (*set)(TestDriverSettings&);
  bool otherDevice;  // a device of the library is alive (its hook table is taken already)
};

TEST_F(PrinterDcTest, DriversThatAnswerWhatTheEngineCannotUseAreRefusedWithALastError) {
  const BadDriver cases[] = {
      {"version 0x1FFFF", [](TestDriverSettings& s) { s.driverVersion = 0x1FFFF; }, false},
      {"no DrvEnablePDEV", [](TestDriverSettings& s) { s.withoutEnablePDEV = true; }, false},
      {"another device's surface", [](TestDriverSettings& s) { s.foreignSurface = true; }, true},
      {"no page size", [](TestDriverSettings& s) { s.zeroResolution = true; }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case starts from the defaults, so each refusal comes from one setting alone.
    Settings() = TestDriverSettings{};
    // Created before the bad setting is applied, because this device has to succeed; its surface
    // is the foreign one that the next device answers with.
    HDC other = c.otherDevice ? CreatePrinterDC() : nullptr;  // a device whose surface a bad driver answers
    c.set(Settings());
    // Clears the error, so that ERROR_BAD_DRIVER below must come from this call and not from the
    // previous case.
    SetLastError(0);
    EXPECT_EQ(CreatePrinterDC(), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_BAD_DRIVER);
    Settings() = TestDriverSettings{};
    // Assigning fresh settings also resets the device numbering. Starting at 10 keeps the new
    // device's number apart from that of the other one, which may still be alive.
    Settings().nextPdevId = 10;
    HDC good = CreatePrinterDC();  // nothing of the refusal stays behind
    EXPECT_NE(good, nullptr);
    EXPECT_TRUE(DeleteDC(good));
    if (other != nullptr) {
      EXPECT_TRUE(DeleteDC(other));
    }
  }
  // An unknown printer has an error of its own, distinct from that of a driver that was found but
  // can't be used.
  EXPECT_EQ(CreateDCW(nullptr, u"No Such Printer", nullptr, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PRINTER_NAME);
}

TEST_F(PrinterDcTest, DeviceCapsComeFromTheDevicesGdiInfo) {
  HDC dc = CreatePrinterDC();
  ASSERT_NE(dc, nullptr);
  // The values agree with each other. At 600 dpi, 4800 dots are 8 inches or 203 mm, and 6600 dots
  // are 11 inches or 279 mm. ASPECTXY is the diagonal of 600 by 600, 848.5 cut to 848. NUMCOLORS
  // is -1 because 24 bits per pixel are too many colours to count. The unknown index 9999 gives 0.
  const std::pair<int, int> caps[] = {
      {TECHNOLOGY, static_cast<int>(DT_RASPRINTER)}, {HORZSIZE, 203}, {VERTSIZE, 279}, {HORZRES, 4800},
      {VERTRES, 6600}, {BITSPIXEL, 24}, {PLANES, 1}, {NUMCOLORS, -1}, {LOGPIXELSX, 600}, {LOGPIXELSY, 600},
      {TEXTCAPS, static_cast<int>(TC_OP_CHARACTER | TC_SA_DOUBLE)}, {ASPECTXY, 848}, {PHYSICALWIDTH, 5100},
      {PHYSICALHEIGHT, 6600}, {PHYSICALOFFSETX, 100}, {PHYSICALOFFSETY, 100}, {9999, 0}};
  for (const auto& [index, value] : caps) EXPECT_EQ(GetDeviceCaps(dc, index), value) << index;
  EXPECT_TRUE(DeleteDC(dc));
  // Once deleted, the handle answers 0 with ERROR_INVALID_HANDLE, and a second DeleteDC fails
  // instead of tearing the device down again.
  EXPECT_EQ(GetDeviceCaps(dc, HORZRES), 0);  // a deleted DC
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_FALSE(DeleteDC(dc));
}

TEST_F(PrinterDcTest, ExtEscapeGoesToTheDriversEscapeHook) {
  HDC dc = CreatePrinterDC();
  ASSERT_NE(dc, nullptr);
  TakeLog();
  char out[8] = {};
  EXPECT_EQ(ExtEscape(dc, 4000, 3, "abc", sizeof out, out), 4);
  EXPECT_STREQ(out, "cba");
  // A negative length is refused, and so, two lines on, is a null input with a length of 3.
  EXPECT_EQ(ExtEscape(dc, 4000, -1, "abc", 0, nullptr), -1);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(ExtEscape(dc, 4000, 3, nullptr, 0, nullptr), -1);
  // One entry for three calls: the two with bad arguments were turned away before they reached the
  // driver.
  EXPECT_THAT(TakeLog(), ElementsAre("DrvEscape 1 code=4000 in=3 out=8"));
  EXPECT_TRUE(DeleteDC(dc));
  EXPECT_EQ(ExtEscape(dc, 4000, 0, nullptr, 0, nullptr), -1);
}

// The calls a program that plays the engine registers for its own device-context handle.
std::vector<std::string>& ForeignLog() {
  // Static, so that lambdas without captures can reach it. It therefore keeps its entries between
  // uses and has to be cleared before each.
  static std::vector<std::string> log;
  return log;
}

// Filled by position, so the lambdas must keep this order. Several share a signature, such as
// SetViewportOrgEx and SetWindowOrgEx, and swapping those would still compile; each one logs its
// own name to show such a mix-up.
const winplat::gdi::control::ForeignDcCalls kForeignCalls{
    [](HDC) { ForeignLog().push_back("SaveDC"); return 7; },
    [](HDC, int saved) -> BOOL { ForeignLog().push_back("RestoreDC " + std::to_string(saved)); return TRUE; },
    [](HDC, int mode) { ForeignLog().push_back("SetGraphicsMode " + std::to_string(mode)); return 1; },
    [](HDC, int x, int, LPPOINT) -> BOOL { ForeignLog().push_back("SetViewportOrgEx " + std::to_string(x)); return TRUE; },
    [](HDC, int x, int, LPPOINT) -> BOOL { ForeignLog().push_back("SetWindowOrgEx " + std::to_string(x)); return TRUE; },
    [](HDC, UINT align) -> UINT { ForeignLog().push_back("SetTextAlign " + std::to_string(align)); return 0; },
    [](HDC, int mode) { ForeignLog().push_back("SetMapMode " + std::to_string(mode)); return 1; },
    [](HDC, COLORREF color) -> COLORREF { ForeignLog().push_back("SetTextColor " + std::to_string(color)); return 0; },
    [](HDC, int mode) { ForeignLog().push_back("SetBkMode " + std::to_string(mode)); return 2; },
    [](HDC, HGDIOBJ) -> HGDIOBJ { ForeignLog().push_back("SelectObject"); return nullptr; },
    [](HDC, LPCWSTR, int count, LPSIZE size) -> BOOL {
      ForeignLog().push_back("GetTextExtentPoint32W " + std::to_string(count));
      *size = SIZE{count * 10, 20};
      return TRUE;
    },
    [](HDC, int, int, int right, int) { ForeignLog().push_back("IntersectClipRect " + std::to_string(right)); return 2; },
    [](HDC, int x, int, UINT, const RECT*, LPCWSTR, UINT count, const INT*) -> BOOL {
      ForeignLog().push_back("ExtTextOutW " + std::to_string(x) + " " + std::to_string(count));
      return TRUE;
    },
    [](HDC, int index) { ForeignLog().push_back("GetDeviceCaps " + std::to_string(index)); return 1234; },
};

TEST_F(PrinterDcTest, TheCallsOnAProgramsOwnHandleGoToItsCalls) {
  // Made-up handle values: own gets registered below and other does not, which shows that the
  // lookup goes by the exact handle.
  const HDC own = reinterpret_cast<HDC>(static_cast<uintptr_t>(0x7A7A00));
  const HDC other = reinterpret_cast<HDC>(static_cast<uintptr_t>(0x7A7B00));
  HDC printer = CreatePrinterDC();
  ASSERT_NE(printer, nullptr);
  ForeignLog().clear();
  winplat::gdi::control::SetForeignDcCalls(own, &kForeignCalls);
  SIZE size{};
  // Answers such as 7 here and 1234 for GetDeviceCaps are the lambdas' own, so they prove that the
  // result is passed back as well as the call being forwarded.
  EXPECT_EQ(SaveDC(own), 7);
  EXPECT_TRUE(RestoreDC(own, 7));
  EXPECT_EQ(SetGraphicsMode(own, GM_COMPATIBLE), 1);
  EXPECT_TRUE(SetViewportOrgEx(own, 3, 0, nullptr));
  EXPECT_TRUE(SetWindowOrgEx(own, 4, 0, nullptr));
  EXPECT_EQ(SetTextAlign(own, TA_LEFT), 0u);
  EXPECT_EQ(SetMapMode(own, MM_TEXT), 1);
  EXPECT_EQ(SetTextColor(own, 0x0000FF), 0u);
  EXPECT_EQ(SetBkMode(own, TRANSPARENT), 2);
  EXPECT_EQ(SelectObject(own, GetStockObject(BLACK_PEN)), nullptr);
  EXPECT_TRUE(GetTextExtentPoint32W(own, u"abc", 3, &size));
  // The program's call measures 10 per character, so three characters give 30.
  EXPECT_EQ(size.cx, 30);
  EXPECT_EQ(IntersectClipRect(own, 0, 0, 99, 9), 2);
  EXPECT_TRUE(ExtTextOutW(own, 5, 6, 0, nullptr, u"ab", 2, nullptr));
  EXPECT_EQ(GetDeviceCaps(own, HORZRES), 1234);
  // Arguments arrive unchanged: the colour 0x0000FF is logged as 255, TRANSPARENT as 1 and HORZRES
  // as 8.
  EXPECT_THAT(ForeignLog(),
              ElementsAre("SaveDC", "RestoreDC 7", "SetGraphicsMode 1", "SetViewportOrgEx 3", "SetWindowOrgEx 4",
                          "SetTextAlign 0", "SetMapMode 1", "SetTextColor 255", "SetBkMode 1", "SelectObject",
                          "GetTextExtentPoint32W 3", "IntersectClipRect 99", "ExtTextOutW 5 2",
                          "GetDeviceCaps 8"));
  // The engine's own DCs and other handles are not the program's.
  ForeignLog().clear();
  // The engine's own DC answers 4800 from its device and not 1234, although a foreign handle is
  // registered at the time.
  EXPECT_EQ(GetDeviceCaps(printer, HORZRES), 4800);
  EXPECT_EQ(SaveDC(other), 0);
  // Null calls take the registration back; from here on the handle is as unknown as other, and its
  // calls answer 0.
  winplat::gdi::control::SetForeignDcCalls(own, nullptr);
  EXPECT_EQ(SaveDC(own), 0);
  EXPECT_EQ(GetDeviceCaps(own, HORZRES), 0);
  // None of the four calls since the log was cleared reached the program.
  EXPECT_TRUE(ForeignLog().empty());
  EXPECT_TRUE(DeleteDC(printer));
}

TEST_F(PrinterDcTest, ACancelledJobIsSeenByEngCheckAbortAndDeleteDcAbortsAnOpenDocument) {
  HDC dc = CreatePrinterDC();
  ASSERT_NE(dc, nullptr);
  const DOCINFOW doc = Document(u"Long");
  const int job = StartDocW(dc, &doc);
  ASSERT_GT(job, 0);
  ASSERT_EQ(StartPage(dc), 1);
  ASSERT_EQ(EndPage(dc), 1);
  // Cancelled between two pages. StartPage below still answers 1, so the program can't tell from
  // its result that the job was cancelled.
  winplat::gdi::control::CancelJob(static_cast<DWORD>(job));
  ASSERT_EQ(StartPage(dc), 1);
  EXPECT_EQ(StartDocW(dc, &doc), SP_ERROR);  // one document at a time
  TakeLog();
  EXPECT_TRUE(DeleteDC(dc));
  // The open document is aborted before the DC goes away. The page that was started is dropped
  // without an ENDPAGE event or a DrvSendPage, and DrvEndDoc gets flags=1.
  EXPECT_THAT(TakeLog(), ElementsAre("Event ABORTDOC", "DrvEndDoc 1 flags=1", "Event DELETEDC", "DrvDisableSurface 1",
                                     "DrvDisablePDEV 1", "DrvDisableDriver"));
  EXPECT_EQ(winplat::control::Jobs().at(0).state, winplat::control::JobState::Aborted);
}

TEST_F(PrinterDcTest, CancelledJobAnswersAbortAtTheNextPage) {
  HDC dc = CreatePrinterDC();
  ASSERT_NE(dc, nullptr);
  const DOCINFOW doc = Document(u"Long");
  const int job = StartDocW(dc, &doc);
  winplat::gdi::control::CancelJob(static_cast<DWORD>(job));
  ASSERT_EQ(StartPage(dc), 1);
  // StartPage itself succeeds; the driver, called for that page, is the one that sees the
  // cancellation and logs abort=1.
  EXPECT_THAT(TakeLog(), ::testing::Contains("DrvStartPage 1 abort=1"));
  EXPECT_EQ(EndDoc(dc), 1);
  EXPECT_TRUE(DeleteDC(dc));
}

TEST_F(PrinterDcTest, PageCallsOutOfOrderAreRefused) {
  HDC dc = CreatePrinterDC();
  ASSERT_NE(dc, nullptr);
  // Without a document all four calls fail, AbortDoc included.
  EXPECT_EQ(StartPage(dc), SP_ERROR);
  EXPECT_EQ(EndPage(dc), SP_ERROR);
  EXPECT_EQ(EndDoc(dc), SP_ERROR);
  EXPECT_EQ(AbortDoc(dc), SP_ERROR);
  const DOCINFOW doc = Document(u"Order");
  ASSERT_GT(StartDocW(dc, &doc), 0);
  // A document is open but no page is, so there is nothing to end; two lines on, a second
  // StartPage fails because the first page is still open.
  EXPECT_EQ(EndPage(dc), SP_ERROR);
  ASSERT_EQ(StartPage(dc), 1);
  EXPECT_EQ(StartPage(dc), SP_ERROR);
  const DEVMODEW mode = Mode(1);
  EXPECT_EQ(ResetDCW(dc, &mode), nullptr);  // not inside a page
  EXPECT_EQ(EndDoc(dc), 1);                 // ends the page first
  EXPECT_TRUE(DeleteDC(dc));
  // Neither the refused calls nor the page left open spoil the job: it counts as completed, not
  // aborted.
  EXPECT_EQ(winplat::control::Jobs().at(0).state, winplat::control::JobState::Completed);
}

}  // namespace
}  // namespace gditest
