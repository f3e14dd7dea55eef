// The graphics library's exports and hooks as the engine reaches them: enabling the driver, its table,
// the driver query, the hooks that need no device, the PDEV records and what a drawing hook answers.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "hooks_fixture.h"
#include "support/damagedmodel.h"
#include "winplat/errors.h"
#include "winplat/gdicontrol.h"
#include "winplat/modules.h"

namespace gditest {
namespace {

class EntryTest : public HooksFixture {};

// Each case breaks one condition: 0x1FFFF is one below the NT4 driver version 0x20000, and 11
// bytes cannot hold two ULONGs and a pointer.
TEST_F(EntryTest, EnableDriverRefusesAnOldEngineOrAShortRecordAndWritesNothing) {
  auto enable = reinterpret_cast<PFN_DrvEnableDriver>(GetProcAddress(Library(), "DrvEnableDriver"));
  struct Case {
    ULONG engine;
    ULONG size;
  };
  for (const Case c : {Case{0x1FFFF, sizeof(DRVENABLEDATA)}, Case{DDI_DRIVER_VERSION_NT4, 11}}) {
    std::array<uint8_t, sizeof(DRVENABLEDATA)> bytes;
    // A known pattern in the whole record makes a write to any of its fields show up in the
    // comparison after the call.
    bytes.fill(0xA5);
    DRVENABLEDATA data;
    std::memcpy(&data, bytes.data(), sizeof data);
    EXPECT_FALSE(enable(c.engine, c.size, &data)) << c.engine << " " << c.size;
    EXPECT_EQ(std::memcmp(&data, bytes.data(), sizeof data), 0) << c.engine << " " << c.size;
  }
}

TEST_F(EntryTest, TheTableHasItsTwentyEightHooksInOrder) {
  const ULONG expected[] = {0, 7, 1, 2, 3, 4, 35, 34, 33, 32, 12, 14, 15, 16, 17, 18, 20, 19, 69, 23, 43, 47, 24, 25,
                            57, 58, 13, 75};
  const DRVENABLEDATA& data = EnableData();
  EXPECT_EQ(data.iDriverVersion, DDI_DRIVER_VERSION_NT4);
  // This stops the test on a wrong count, so the loop cannot read past the end of the expected
  // array.
  ASSERT_EQ(data.c, 28u);
  for (ULONG i = 0; i < data.c; ++i) {
    // Entries are compared by position, so moving a hook within the table fails here even though
    // its index and its function still match.
    EXPECT_EQ(data.pdrvfn[i].iFunc, expected[i]) << "entry " << i;
    EXPECT_NE(data.pdrvfn[i].pfn, nullptr) << "entry " << i;
  }
}

TEST_F(EntryTest, OnlyTheListedFunctionsAreExported) {
  for (const char* name : {"DllMain", "DrvEnableDriver", "DrvDisableDriver", "DrvQueryDriverInfo",
                           "QXDrv_QueryInterface", "QXDrv_GetValue", "QXDrv_GetExtSettings", "QXDrv_SetExtSettings"}) {
    EXPECT_NE(GetProcAddress(Library(), name), nullptr) << name;
  }
  // These hooks are probed by name to show that a lookup in the library's exports does not find
  // them.
  for (const char* name : {"DrvEnablePDEV", "DrvStartDoc", "DrvBitBlt", "DrvDitherColor"}) {
    EXPECT_EQ(GetProcAddress(Library(), name), nullptr) << name << " is reached through the table only";
  }
}

TEST_F(EntryTest, QueryDriverInfoNeedsFourBytes) {
  using Query = BOOL (*)(DWORD, PVOID, DWORD, LPDWORD);
  auto query = reinterpret_cast<Query>(GetProcAddress(Library(), "DrvQueryDriverInfo"));
  ASSERT_NE(query, nullptr);
  uint8_t buffer[4] = {0xEE, 0xEE, 0xEE, 0xEE};
  DWORD needed = 0;
  SetLastError(0);
  // Three bytes are one too few for the DWORD answer. The call has to report the size needed and
  // leave the buffer as it was.
  EXPECT_FALSE(query(DRVQUERY_USERMODE, buffer, 3, &needed));
  EXPECT_EQ(needed, 4u);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(buffer[0], 0xEE);

  EXPECT_TRUE(query(DRVQUERY_USERMODE, buffer, 4, &needed));
  DWORD answer = 0;
  std::memcpy(&answer, buffer, 4);
  EXPECT_EQ(answer, 1u);

  // Clearing the error code first makes sure that the code checked below comes from this call and
  // not from the short buffer above.
  SetLastError(0);
  // The buffer is large enough here, so the unknown query number is the only reason left to fail.
  EXPECT_FALSE(query(2, buffer, 4, &needed));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

// The hook gets a null device handle, so it has to answer without looking at a PDEV. DCR_HALFTONE
// leaves the colour to the engine's halftoning, for black and white as well as for a mixed colour.
TEST_F(EntryTest, DitherColorAlwaysAsksForHalftone) {
  auto dither = Hook<PFN_DrvDitherColor>(INDEX_DrvDitherColor);
  ULONG colours[256] = {};
  for (ULONG rgb : {0x000000u, 0xFFFFFFu, 0x123456u}) EXPECT_EQ(dither(nullptr, DM_DEFAULT, rgb, colours), DCR_HALFTONE);
}

TEST_F(EntryTest, FontManagementWithoutASurfaceAnswersThePostScriptFlag) {
  using FontManagement = ULONG (*)(SURFOBJ*, void*, ULONG, ULONG, PVOID, ULONG, PVOID);
  auto manage = Hook<FontManagement>(INDEX_DrvFontManagement);
  AddPrinter();
  DHPDEV pdev = EnablePdev();
  ASSERT_NE(pdev, nullptr);
  ULONG getFaceName = 513;
  // The model prints PCL XL, not PostScript.
  EXPECT_EQ(manage(nullptr, nullptr, QUERYESCSUPPORT, 4, &getFaceName, 0, nullptr), 0u);
  // Three bytes cannot hold the ULONG escape code, and the next call uses a mode that is not a
  // support query. Both have to answer zero as well.
  EXPECT_EQ(manage(nullptr, nullptr, QUERYESCSUPPORT, 3, &getFaceName, 0, nullptr), 0u);
  EXPECT_EQ(manage(nullptr, nullptr, 9, 4, &getFaceName, 0, nullptr), 0u);
  DisablePdev(pdev);
}

TEST_F(EntryTest, DestroyFontOfARealisationThatNoDeviceKeepsChangesNothing) {
  auto destroy = Hook<PFN_DrvDestroyFont>(INDEX_DrvDestroyFont);
  AddPrinter();
  DHPDEV pdev = EnablePdev();  // its device has a font dictionary
  ASSERT_NE(pdev, nullptr);
  int consumer = 0;
  FONTOBJ font{};
  // No text was drawn, so no device can have kept a realisation with this number. The hook has to
  // find that out by looking it up, not by assuming that pvConsumer is its own.
  font.iUniq = 4711;
  font.pvConsumer = &consumer;
  destroy(&font);
  // A null font has to be accepted too.
  destroy(nullptr);
  EXPECT_EQ(font.pvConsumer, &consumer);  // the driver hung nothing of its own there
  DisablePdev(pdev);
}

TEST_F(EntryTest, CopyBitsFromTheDeviceSurfacePaintsTheTargetWhite) {
  AddPrinter();
  DHPDEV pdev = EnablePdev();
  ASSERT_NE(pdev, nullptr);
  HSURF device = nullptr;
  SURFOBJ* source = EnableSurface(pdev, &device);
  ASSERT_NE(source, nullptr);

  HBITMAP bitmap = EngCreateBitmap(SIZEL{8, 4}, 0, BMF_8BPP, BMF_TOPDOWN, nullptr);
  ASSERT_NE(bitmap, nullptr);
  SURFOBJ* target = EngLockSurface(reinterpret_cast<HSURF>(bitmap));
  ASSERT_NE(target, nullptr);
  // The right and bottom edges are exclusive, so the rectangle covers columns 2 to 5 and rows 1
  // and 2: 8 of the bitmap's 32 pixels turn white and the other 24 have to stay zero.
  RECTL rect{2, 1, 6, 3};
  POINTL from{0, 0};
  EXPECT_TRUE(Hook<PFN_DrvCopyBits>(INDEX_DrvCopyBits)(target, source, nullptr, nullptr, &rect, &from));
  for (LONG y = 0; y < 4; ++y) {
    // Rows are lDelta bytes apart, which may be more than the width because scan lines are padded.
    const auto* row = static_cast<const uint8_t*>(target->pvScan0) + y * target->lDelta;
    for (LONG x = 0; x < 8; ++x) {
      const bool inside = x >= 2 && x < 6 && y >= 1 && y < 3;
      EXPECT_EQ(row[x], inside ? 0xFF : 0x00) << x << "," << y;
    }
  }
  // Each lock is released before its surface is deleted or disabled, and the PDEV goes last
  // because the device surface belongs to it.
  EngUnlockSurface(target);
  EngDeleteSurface(reinterpret_cast<HSURF>(bitmap));
  EngUnlockSurface(source);
  Hook<PFN_DrvDisableSurface>(INDEX_DrvDisableSurface)(pdev);
  DisablePdev(pdev);
}

TEST_F(EntryTest, DrawingHookOfARasterizedJobWithoutBandSurfaceAnswersTrue) {
  const std::string model = Root() + "/raster.dat";
  WriteChangedModel(model, [](GObject& m) { SetRenderMode(m, 2); });
  AddPrinter(model);
  DHPDEV pdev = EnablePdev();
  ASSERT_NE(pdev, nullptr);
  HSURF device = nullptr;
  SURFOBJ* surface = EnableSurface(pdev, &device);
  ASSERT_NE(surface, nullptr);
  std::u16string name = u"raster";
  PRINTER_DEFAULTSW defaults{};
  DOC_INFO_1W info{name.data(), nullptr, nullptr};
  (void)defaults;
  // The spooler's document has to be open first, since its job number is handed to DrvStartDoc.
  const DWORD job = StartDocPrinterW(OpenPrinter(), 1, reinterpret_cast<LPBYTE>(&info));
  ASSERT_NE(job, 0u);
  ASSERT_TRUE(Hook<PFN_DrvStartDoc>(INDEX_DrvStartDoc)(surface, name.data(), job));
  // The engine has no memory for the page's band bitmap.
  winplat::gdi::control::SetBitmapLimit(1 << 20);
  // The page has to start even though its band bitmap cannot be created; the failure must not end
  // the document.
  ASSERT_TRUE(Hook<PFN_DrvStartPage>(INDEX_DrvStartPage)(surface));
  PATHOBJ* path = winplat::gdi::control::MakePath({{{{0, 0}, {160, 0}, {160, 160}}, false, true}});
  // TRUE tells the engine that the path is dealt with. FALSE would ask it to fill the path itself,
  // on a surface that has no bitmap to draw into.
  EXPECT_TRUE(Hook<PFN_DrvFillPath>(INDEX_DrvFillPath)(surface, path, nullptr, nullptr, nullptr, 0x0D0D,
                                                        FP_ALTERNATEMODE));
  EngDeletePath(path);
  ASSERT_TRUE(Hook<PFN_DrvSendPage>(INDEX_DrvSendPage)(surface));
  ASSERT_TRUE(Hook<PFN_DrvEndDoc>(INDEX_DrvEndDoc)(surface, 0));
  EndDocPrinter(OpenPrinter());
  EngUnlockSurface(surface);
  Hook<PFN_DrvDisableSurface>(INDEX_DrvDisableSurface)(pdev);
  DisablePdev(pdev);

  const auto jobs = Jobs();
  ASSERT_EQ(jobs.size(), 1u);
  const JobText text = ReadJob(jobs[0].bytes);
  ASSERT_TRUE(text.xl.ok) << text.xl.error;
  // The page has to be in the job although it is empty, which shows that the hook's TRUE did not
  // go along with a lost page.
  EXPECT_EQ(text.CountOf("BeginPage"), 1);
  EXPECT_EQ(text.CountOf("PaintPath"), 0) << "nothing is drawn";
}

TEST_F(EntryTest, AFailedEnablePdevGivesItsContextBack) {
  const std::string model = Root() + "/model.dat";
  // The test deletes this file later, so it works on a copy and leaves the generated model to the
  // other tests.
  std::filesystem::copy_file(DRV_MODEL_FILE, model);
  AddPrinter(model);
  // A GDIINFO too small for the record: the PDEV is refused.
  EXPECT_EQ(EnablePdev(nullptr, sizeof(GDIINFO) - 4), nullptr);
  // Without the data file only a context given back (the driver server's spare) can serve the printer.
  std::filesystem::remove(model);
  DHPDEV pdev = EnablePdev();
  ASSERT_NE(pdev, nullptr) << "the refused PDEV kept its context";
  DisablePdev(pdev);
}

// The library refuses a damaged driver data file itself (no host checks it first): the PDEV is refused,
// and the reason goes to the debug output.
TEST_F(EntryTest, ADamagedDataFileRefusesThePdevWithItsReasonInTheDebugOutput) {
  const std::vector<drvtest::DamagedModel> cases = drvtest::DamagedModels(DRV_MODEL_FILE);
  const std::string model = Root() + "/model.dat";
  // The printer is added before its data file exists; each case then writes its own bytes to the
  // same path.
  AddPrinter(model);
  setenv("WINPLAT_DEBUG_OUTPUT", "1", 1);
  for (const drvtest::DamagedModel& c : cases) {
    SCOPED_TRACE(c.what);
    // The stream is a temporary and closes at the end of this statement, so the file is complete
    // before the driver opens it.
    std::ofstream(model, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(c.bytes.data()), static_cast<std::streamsize>(c.bytes.size()));
    RestartDriver();  // no context of an earlier case serves the printer
    // The capture covers just the enabling of the PDEV, so output from the restart above cannot
    // satisfy the check.
    testing::internal::CaptureStderr();
    DHPDEV pdev = EnablePdev();
    const std::string output = testing::internal::GetCapturedStderr();
    // A null reason marks a case that the library has to accept, and the refusal checks below are
    // skipped for it.
    if (c.reason == nullptr) {
      EXPECT_NE(pdev, nullptr);
      // (A store the graphics library may not write says so too: only the data file's refusal counts here.)
      EXPECT_EQ(output.find("driver data file " + model + " refused"), std::string::npos) << output;
      if (pdev != nullptr) DisablePdev(pdev);
      continue;
    }
    EXPECT_EQ(pdev, nullptr);
    EXPECT_NE(output.find("driver data file " + model + " refused: " + c.reason), std::string::npos) << output;
  }
  // The variable would outlive the test. The loop uses only non-fatal checks, so a failing case
  // still reaches this line.
  unsetenv("WINPLAT_DEBUG_OUTPUT");
}

TEST_F(EntryTest, APaperWithoutMediaRefusesThePdev) {
  const std::string model = Root() + "/nomedia.dat";
  WriteChangedModel(model, [](GObject& m) { RemoveMedia(m); });
  AddPrinter(model);
  // With the record cleared first, a width found after the refusal could only have been written by
  // the refused call.
  gdi_ = GDIINFO{};
  EXPECT_EQ(EnablePdev(), nullptr);
  EXPECT_EQ(gdi_.ulHorzRes, 0u) << "no size it never computed";
}

}  // namespace
}  // namespace gditest
