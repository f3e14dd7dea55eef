// Brushes: a brush that is not a solid colour is realized once, by the driver of its target's device.
#include <gmock/gmock.h>

#include "gdi_fixture.h"
#include "winplat/errors.h"

namespace gditest {
namespace {

using namespace winplat::gdi::control;
using EngineBrushTest = GdiFixture;

TEST_F(EngineBrushTest, AHatchBrushIsRealizedByTheDeviceWithItsHatchBitmapAndColours) {
  HDC dc = CreatePrinterDC();
  ASSERT_NE(dc, nullptr);
  SURFOBJ* target = EngLockSurface(DriverSurface());
  ASSERT_NE(target, nullptr);
  TakeLog();

  BRUSHOBJ* hatch = MakeHatchBrush(target, HS_FDIAGONAL, RGB(255, 0, 0), RGB(0, 0, 255));
  ASSERT_NE(hatch, nullptr);
  EXPECT_EQ(hatch->iSolidColor, 0xFFFFFFFFu);
  auto* realized = static_cast<ULONG*>(BRUSHOBJ_pvGetRbrush(hatch));
  ASSERT_NE(realized, nullptr);
  EXPECT_EQ(realized[1], HS_FDIAGONAL);
  EXPECT_EQ(BRUSHOBJ_pvGetRbrush(hatch), realized);  // realized once
  // The hatch lines are the 0 bits (entry 0, the hatch colour); the device's palette is BGR.
  EXPECT_THAT(TakeLog(), ::testing::ElementsAre(
                             "DrvRealizeBrush 1 hatch=2 pattern=8x8/1 rows=3F9FCFE7F3F9FC7E mask=none xlate=2:FF0000,0000FF"));

  BRUSHOBJ* solid = MakeSolidBrush(target, RGB(1, 2, 3));
  EXPECT_EQ(solid->iSolidColor, 0x010203u);
  EXPECT_EQ(BRUSHOBJ_ulGetBrushColor(solid), 0x010203u);
  EXPECT_EQ(BRUSHOBJ_pvGetRbrush(solid), nullptr);  // nothing to realize

  HBITMAP pattern = EngCreateBitmap(SIZEL{4, 2}, 0, BMF_8BPP, BMF_TOPDOWN, nullptr);
  BRUSHOBJ* patterned = MakePatternBrush(target, reinterpret_cast<HSURF>(pattern));
  ASSERT_NE(BRUSHOBJ_pvGetRbrush(patterned), nullptr);
  const auto log = TakeLog();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_THAT(log[0], ::testing::StartsWith("DrvRealizeBrush 1 hatch=6 pattern=4x2/3 rows= mask=none xlate=256:000000,010101,"));

  for (BRUSHOBJ* brush : {hatch, solid, patterned}) DeleteBrush(brush);
  EXPECT_EQ(BRUSHOBJ_pvGetRbrush(hatch), nullptr);  // deleted
  EXPECT_EQ(BRUSHOBJ_pvAllocRbrush(hatch, 8), nullptr);
  BRUSHOBJ stranger{0xFFFFFFFF, nullptr, 0};
  EXPECT_EQ(BRUSHOBJ_pvGetRbrush(&stranger), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EngDeleteSurface(reinterpret_cast<HSURF>(pattern));
  EngUnlockSurface(target);
  EXPECT_TRUE(DeleteDC(dc));
}

TEST_F(EngineBrushTest, ABitmapAssociatedWithTheDeviceTakesItsPalette) {
  HDC dc = CreatePrinterDC();
  ASSERT_NE(dc, nullptr);
  SURFOBJ* device = EngLockSurface(DriverSurface());
  HBITMAP band = EngCreateBitmap(SIZEL{8, 8}, 0, BMF_8BPP, 0, nullptr);
  SURFOBJ* so = EngLockSurface(reinterpret_cast<HSURF>(band));
  // Its own grey ramp: a colour takes the grey of its luminance (76, 151 and 28 in 256ths, rounded up).
  EXPECT_EQ(DeviceColor(so, RGB(10, 20, 30)), 19u);
  EXPECT_EQ(DeviceColor(so, RGB(0, 0, 255)), 28u);
  EXPECT_EQ(DeviceColor(so, RGB(30, 80, 200)), 78u);
  ASSERT_TRUE(EngAssociateSurface(reinterpret_cast<HSURF>(band), device->hdev, 0));
  EXPECT_EQ(so->hdev, device->hdev);
  EXPECT_EQ(so->dhpdev, device->dhpdev);
  EXPECT_EQ(DeviceColor(so, RGB(10, 20, 30)), 0x0A141Eu);  // the device's BGR palette
  EXPECT_FALSE(EngAssociateSurface(reinterpret_cast<HSURF>(band), device->hdev, 0x80000000));  // unknown hooks
  EngUnlockSurface(so);
  EngDeleteSurface(reinterpret_cast<HSURF>(band));
  const HDEV hdev = device->hdev;
  EngUnlockSurface(device);
  EXPECT_TRUE(DeleteDC(dc));
  HBITMAP late = EngCreateBitmap(SIZEL{8, 8}, 0, BMF_8BPP, 0, nullptr);
  EXPECT_FALSE(EngAssociateSurface(reinterpret_cast<HSURF>(late), hdev, 0));  // the device is gone
  EngDeleteSurface(reinterpret_cast<HSURF>(late));
}

}  // namespace
}  // namespace gditest
