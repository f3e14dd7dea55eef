// The device's state check, its map from result codes to last errors, the surface classifier and the
// code page of the engine as a symbol-set type: each as a table.
#include <gtest/gtest.h>

#include "winnt/devicent.h"
#include "winnt/surfclass.h"
#include "winplat/errors.h"
#include "winplat/spooler.h"

namespace {

using S = GDeviceFlow;

// Builds the state a check looks at, with the page and job flags off unless asked for. The four
// flags are positional and share one type, so the compiler will not notice two of them exchanged;
// the order is between pages, in a page, banding, job pending.
GDeviceFlow Flow(int32_t state, int32_t phase, bool between = false, bool inPage = false, bool banding = false,
                 bool pending = false) {
  GDeviceFlow f;
  f.state = state;
  f.phase = phase;
  f.betweenPages = between;
  f.inPage = inPage;
  f.banding = banding;
  f.jobPending = pending;
  return f;
}

struct StateCase {
  const char* what;
  // The operation asked for, one of the devop constants.
  int code;
  GDeviceFlow flow;
  // 0 lets the operation pass, 401 refuses it in the present state, and 403 refuses it because the
  // device has failed.
  int16_t answer;
};

// Pairs of rows differ in one fact where possible, so a failing row points at one rule. Banding
// blocks the page end, the document end and the old device's reset. A document may start again
// while already in a document only when it is neither in a page nor between pages, as after a
// hand-over, and a pending job lets a document end without being between pages. After a failure
// the closing steps still pass, so that a device can be taken down; starting a page, drawing and
// even enabling answer 403.
TEST(DeviceState, EachOperationPassesOnlyInItsStates) {
  const StateCase cases[] = {
      {"enable always", devop::kEnablePdev, Flow(S::kDisabled, 0), 0},
      {"brush always", devop::kRealizeBrush, Flow(S::kDisabled, 0), 0},
      {"complete after enable", devop::kCompletePdev, Flow(S::kEnabled, S::kPdevEnabled), 0},
      {"complete twice", devop::kCompletePdev, Flow(S::kEnabled, S::kPdevCompleted), 401},
      {"disable when completed", devop::kDisablePdev, Flow(S::kEnabled, S::kPdevCompleted), 0},
      {"disable with a surface", devop::kDisablePdev, Flow(S::kEnabled, S::kSurfaceEnabled), 401},
      {"disable in a document", devop::kDisablePdev, Flow(S::kInDocument, S::kSurfaceEnabled), 401},
      {"reset, new device completed", devop::kResetPdevNew, Flow(S::kEnabled, S::kPdevCompleted), 0},
      {"reset, new device with surface", devop::kResetPdevNew, Flow(S::kEnabled, S::kSurfaceEnabled), 401},
      {"reset, old device between pages", devop::kResetPdevOld, Flow(S::kInDocument, 2, true), 0},
      {"reset, old device in a page", devop::kResetPdevOld, Flow(S::kInDocument, 2, false, true), 401},
      {"reset, old device banding", devop::kResetPdevOld, Flow(S::kInDocument, 2, true, false, true), 401},
      {"surface when completed", devop::kEnableSurface, Flow(S::kEnabled, S::kPdevCompleted), 0},
      {"surface after a hand-over", devop::kEnableSurface, Flow(S::kInDocument, S::kPdevCompleted), 0},
      {"surface twice", devop::kEnableSurface, Flow(S::kEnabled, S::kSurfaceEnabled), 401},
      {"surface off", devop::kDisableSurface, Flow(S::kEnabled, S::kSurfaceEnabled), 0},
      {"surface off, handed over", devop::kDisableSurface, Flow(S::kHandedOver, S::kSurfaceEnabled), 0},
      {"surface off in a document", devop::kDisableSurface, Flow(S::kInDocument, S::kSurfaceEnabled), 401},
      {"document start", devop::kStartDoc, Flow(S::kEnabled, S::kSurfaceEnabled), 0},
      {"document start without surface", devop::kStartDoc, Flow(S::kEnabled, S::kPdevCompleted), 401},
      {"document restart after hand-over", devop::kStartDoc, Flow(S::kInDocument, S::kSurfaceEnabled), 0},
      {"document start in a page", devop::kStartDoc, Flow(S::kInDocument, S::kSurfaceEnabled, false, true), 401},
      {"document start between pages", devop::kStartDoc, Flow(S::kInDocument, S::kSurfaceEnabled, true), 401},
      {"document end between pages", devop::kEndDoc, Flow(S::kInDocument, 2, true), 0},
      {"document end, job pending", devop::kEndDoc, Flow(S::kInDocument, 2, false, false, false, true), 0},
      {"document end in a page", devop::kEndDoc, Flow(S::kInDocument, 2, false, true), 401},
      {"document end while banding", devop::kEndDoc, Flow(S::kInDocument, 2, true, false, true), 401},
      {"page start between pages", devop::kStartPage, Flow(S::kInDocument, 2, true), 0},
      {"page start in a page", devop::kStartPage, Flow(S::kInDocument, 2, false, true), 401},
      {"page start outside a document", devop::kStartPage, Flow(S::kEnabled, 2, true), 401},
      {"page end in a page", devop::kSendPage, Flow(S::kInDocument, 2, false, true), 0},
      {"page end while banding", devop::kSendPage, Flow(S::kInDocument, 2, false, true, true), 401},
      {"banding between pages", devop::kStartBanding, Flow(S::kInDocument, 2, true), 0},
      {"banding twice", devop::kStartBanding, Flow(S::kInDocument, 2, false, true, true), 401},
      {"next band while banding", devop::kNextBand, Flow(S::kInDocument, 2, false, true, true), 0},
      {"next band without banding", devop::kNextBand, Flow(S::kInDocument, 2, false, true), 401},
      {"escape in a document", devop::kEscape, Flow(S::kInDocument, 2), 0},
      {"escape when completed", devop::kEscape, Flow(S::kEnabled, S::kPdevCompleted), 0},
      {"escape before completion", devop::kEscape, Flow(S::kEnabled, S::kPdevEnabled), 401},
      {"drawing in a page", devop::kDraw, Flow(S::kInDocument, 2, false, true), 0},
      {"drawing between pages", devop::kDraw, Flow(S::kInDocument, 2, true), 401},
      {"failed: page end", devop::kSendPage, Flow(S::kFailed, 2), 0},
      {"failed: document end", devop::kEndDoc, Flow(S::kFailed, 2), 0},
      {"failed: surface off", devop::kDisableSurface, Flow(S::kFailed, 2), 0},
      {"failed: disable", devop::kDisablePdev, Flow(S::kFailed, 2), 0},
      {"failed: page start", devop::kStartPage, Flow(S::kFailed, 2, true), 403},
      {"failed: drawing", devop::kDraw, Flow(S::kFailed, 2, false, true), 403},
      {"failed: enable", devop::kEnablePdev, Flow(S::kFailed, 2), 403},
  };
  // EXPECT rather than ASSERT, so one wrong row does not hide the others; the row's text names it
  // in the output.
  for (const StateCase& c : cases) EXPECT_EQ(CheckDeviceState(c.code, c.flow), c.answer) << c.what;
}

// Only the low 16 bits of a code seem to count: 0x10193 is 0x10000 + 403 and gives the same error
// as 403. Codes without an entry of their own, such as 1, 401 and 601, fall back to
// ERROR_GEN_FAILURE.
TEST(DeviceState, ResultCodesBecomeTheThreadsLastError) {
  struct Case {
    uint32_t code;
    DWORD error;
  };
  const Case cases[] = {
      {2, ERROR_DISK_FULL},          {3, ERROR_NOT_ENOUGH_MEMORY},      {4, ERROR_CANCELLED},
      {5, ERROR_CANCELLED},          {7, ERROR_INVALID_PARAMETER},      {8, ERROR_DEV_NOT_EXIST},
      {101, ERROR_OUTOFMEMORY},      {102, ERROR_STACK_OVERFLOW},       {103, ERROR_NO_SYSTEM_RESOURCES},
      {403, ERROR_INVALID_PRINTER_STATE}, {0x10193, ERROR_INVALID_PRINTER_STATE}, {1, ERROR_GEN_FAILURE},
      {401, ERROR_GEN_FAILURE},      {601, ERROR_GEN_FAILURE},
  };
  for (const Case& c : cases) {
    // Cleared before each call, so that an error left by the previous row cannot pass for this
    // one's.
    SetLastError(0);
    EXPECT_EQ(MapStateError(c.code), c.error) << c.code;
    EXPECT_EQ(GetLastError(), c.error) << c.code;
  }
  // A value that none of the mappings yields, to prove that success leaves the thread's last error
  // as it was.
  SetLastError(1234);
  EXPECT_EQ(MapStateError(0), 0u);
  EXPECT_EQ(GetLastError(), 1234u) << "code 0 sets nothing";
}

// The order of the questions matters. A surface that is not the device's is settled first, and
// control calls go to the device even when everything is rasterized. Otherwise rasterized graphics
// send drawing, paint and brush to the band, while text follows only when all output is
// rasterized. Where the band is needed but has no surface, the answer is kNoBandSurface and not a
// silent return to the device.
TEST(SurfaceClassifier, AnswersByRenderModeClassAndBandSurface) {
  struct Case {
    const char* what;
    SurfaceFacts facts;
    DrawClass drawClass;
    // One of the surfclass constants; kNoBandSurface is an answer of its own, apart from
    // kNotDevice.
    int answer;
  };
  // A device surface is given a device along with it, so the cases do not cover one without the
  // other. The banded flag keeps its default and is set by hand for the last check.
  const auto facts = [](bool device, bool all, bool raster, bool band) {
    SurfaceFacts f;
    f.deviceSurface = device;
    f.hasDevice = device;
    f.allRasterized = all;
    f.rasterized = raster;
    f.hasBandSurface = band;
    return f;
  };
  const Case cases[] = {
      {"a bitmap", facts(false, false, false, false), DrawClass::kDrawing, surfclass::kNotDevice},
      {"control, rasterized", facts(true, true, true, true), DrawClass::kControl, surfclass::kDevice},
      {"vector drawing", facts(true, false, false, false), DrawClass::kDrawing, surfclass::kDevice},
      {"vector text", facts(true, false, false, false), DrawClass::kText, surfclass::kDevice},
      {"vector brush", facts(true, false, false, false), DrawClass::kBrush, surfclass::kDevice},
      {"graphics rasterized: drawing", facts(true, false, true, true), DrawClass::kDrawing, surfclass::kBand},
      {"graphics rasterized: paint", facts(true, false, true, true), DrawClass::kPaint, surfclass::kBand},
      {"graphics rasterized: brush", facts(true, false, true, true), DrawClass::kBrush, surfclass::kBand},
      {"graphics rasterized: text", facts(true, false, true, true), DrawClass::kText, surfclass::kDevice},
      {"all rasterized: text", facts(true, true, true, true), DrawClass::kText, surfclass::kBand},
      {"rasterized, no band surface", facts(true, false, true, false), DrawClass::kDrawing, surfclass::kNoBandSurface},
      {"all rasterized text, no band surface", facts(true, true, true, false), DrawClass::kText,
       surfclass::kNoBandSurface},
  };
  for (const Case& c : cases) EXPECT_EQ(ClassifySurface(c.facts, c.drawClass), c.answer) << c.what;
  // The same facts as the rasterized drawing row, with banding added; the answer must remain the
  // band.
  SurfaceFacts banded = facts(true, false, true, true);
  banded.banded = true;
  EXPECT_EQ(ClassifySurface(banded, DrawClass::kDrawing), surfclass::kBand) << "banded pages take the drawing";
}

// The way back from page to type has to choose where two types share a page: 936 gives 18, not 19,
// and 949 gives 21, not 20. Pages without a symbol set, here 437 and 65001, give 0, so callers
// need to treat 0 as "no type".
TEST(CodePages, AnsiCodePageGivesTheSymbolSetType) {
  const std::pair<UINT, int> cases[] = {{874, 15},  {932, 17},  {936, 18},  {949, 21},  {950, 23},
                                        {1250, 5},  {1251, 14}, {1252, 4},  {1253, 7},  {1254, 6},
                                        {1255, 8},  {1256, 9},  {1257, 12}, {1361, 22}, {437, 0},
                                        {65001, 0}};
  for (const auto& [page, type] : cases) EXPECT_EQ(CodePageToSymbolSetType(page), type) << page;
}

}  // namespace
