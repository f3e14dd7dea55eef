// The printable area of a paper size: margins by orientation, turned sizes, the device-margin fallback.
#include <gtest/gtest.h>

#include <memory>

#include "core/attrib.h"
#include "core/compos.h"
#include "core/custsize.h"
#include "core/valattr.h"
#include "runtime/prtarea.h"

namespace {

// LetterPrtarea: 8.5 by 11 inches, 5100 by 6600 dots at 600 dpi.
GCustomMediaSize LetterPrtarea() { return GCustomMediaSize(1, "Letter", 0, 850, 1100, 0); }

// Settings with a margin pool whose sets differ per rotation (micrometres; 4233 um = 100 dots at 600 dpi).
std::unique_ptr<MPersistentComposite> PoolSettings(bool withRecord = true) {
  // The root has id 0 and the pool hangs directly under it. A test gets the whole tree through the
  // returned pointer and never deletes the pool itself.
  auto settings = std::make_unique<MPersistentComposite>(0);
  auto* pool = new GMarginPool(attrid::kMarginPool);
  // Without the record the pool is still present but holds nothing, which is a different case from
  // settings with no pool at all.
  if (withRecord) {
    // Each row reads left, top, right, bottom. The lengths are chosen to come out at or just above
    // whole dots: 4234 * 600 / 25400 is 100.02, where 4233 would give 99.99 and depend on
    // rounding.
    GMarginRecord record{{{4234, 8467, 12700, 16934},     // 0: 100, 200, 300, 400 dots
                          {16934, 4234, 8467, 12700},     // 90
                          {12700, 16934, 4234, 8467},     // 180
                          {8467, 12700, 16934, 4234}}};   // 270
    pool->Add(&record);
  }
  settings->AddChild(pool);
  return settings;
}

// Each rotation picks its own row of the pool, and a quarter turn also swaps the sides. At 90 the
// row is 400, 100, 200, 300 dots, so the origin is 400, 100 and the printable width is 6600 - (400
// + 200) = 6000.
TEST(PrintableAreaTest, MarginsAndSizeFollowTheOrientation) {
  auto settings = PoolSettings();
  struct Case {
    int32_t orientation;
    int16_t width, height, originX, originY, printableWidth, printableHeight;
  } cases[] = {
      {0, 5100, 6600, 100, 200, 5100 - 400, 6600 - 600},
      {90, 6600, 5100, 400, 100, 6600 - 600, 5100 - 400},
      {180, 5100, 6600, 300, 400, 5100 - 400, 6600 - 600},
      {270, 6600, 5100, 200, 300, 6600 - 600, 5100 - 400},
      {45, 5100, 6600, 0, 0, 5100, 6600},
  };
  // The last case, 45, is none of the four rotations: it keeps the upright size and gets no
  // margins, yet the area still reports 45 as its rotation.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.orientation);
    GPrintableArea area;
    ASSERT_TRUE(ComputePrintableArea(LetterPrtarea(), settings.get(), 600, 600, c.orientation, area));
    EXPECT_EQ(area.width, c.width);
    EXPECT_EQ(area.height, c.height);
    EXPECT_EQ(area.originX, c.originX);
    EXPECT_EQ(area.originY, c.originY);
    EXPECT_EQ(area.printableWidth, c.printableWidth);
    EXPECT_EQ(area.printableHeight, c.printableHeight);
    EXPECT_EQ(area.rotation, c.orientation);
    EXPECT_EQ(area.id, 1);
    EXPECT_EQ(area.name, "Letter");
    EXPECT_EQ(area.xResolution, 600);
  }
}

// A pool without records is no error: the call succeeds and the whole sheet is printable, 850 *
// 300 / 100 = 2550 dots wide.
TEST(PrintableAreaTest, AnEmptyPoolGivesNoMargins) {
  auto settings = PoolSettings(false);
  GPrintableArea area;
  ASSERT_TRUE(ComputePrintableArea(LetterPrtarea(), settings.get(), 300, 300, 0, area));
  EXPECT_EQ(area.width, 2550);
  EXPECT_EQ(area.printableWidth, 2550);
  EXPECT_EQ(area.originX, 0);
}

TEST(PrintableAreaTest, WithoutAPoolTheDeviceMarginsNeedAllFourValues) {
  // 1667 ten-thousandths of an inch: 100 dots at 600 dpi; 2500: 150 dots.
  for (bool complete : {true, false}) {
    auto settings = std::make_unique<GAttributeComposite>(0);
    auto* device = new GAttributeComposite(attrid::kDeviceMargins);
    device->AddChild(new GValueAttribute(1667, attrid::kLeftMargin));
    device->AddChild(new GValueAttribute(2500, attrid::kTopMargin));
    device->AddChild(new GValueAttribute(1667, attrid::kRightMargin));
    // Leaving out one value drops the other three as well, so the incomplete pass expects an
    // origin of 0, 0 rather than 100, 150.
    if (complete) device->AddChild(new GValueAttribute(2500, attrid::kBottomMargin));
    settings->AddChild(device);
    GPrintableArea area;
    // The size is turned to 6600 by 5100, but device margins are not: left stays 100 and top 150,
    // which leaves 6600 - 200 = 6400 by 5100 - 300 = 4800.
    ASSERT_TRUE(ComputePrintableArea(LetterPrtarea(), settings.get(), 600, 600, 90, area));
    EXPECT_EQ(area.width, 6600);
    EXPECT_EQ(area.originX, complete ? 100 : 0);
    EXPECT_EQ(area.originY, complete ? 150 : 0);
    EXPECT_EQ(area.printableWidth, complete ? 6400 : 6600);
    EXPECT_EQ(area.printableHeight, complete ? 4800 : 5100);
  }
}

TEST(PrintableAreaTest, JobSettingsGiveResolutionAndOrientation) {
  auto settings = PoolSettings();
  GAttributeComposite job(0);
  auto* resolution = new GAttributeComposite(attrid::kResolution);
  resolution->AddChild(new GValueAttribute(300, attrid::kResolutionX));
  resolution->AddChild(new GValueAttribute(600, attrid::kResolutionY));
  job.AddChild(resolution);
  // The resolutions differ by axis so that a mix-up shows: 8.5 inches at 300 is 2550 dots and 11
  // inches at 600 is 6600, before the turn swaps them.
  job.AddChild(new GValueAttribute(90, attrid::kOrientation));
  GPrintableArea area;
  ASSERT_TRUE(ComputePrintableAreaForMedia(LetterPrtarea(), &job, settings.get(), area));
  // 2550 by 6600 dots at 300 by 600, turned.
  EXPECT_EQ(area.width, 6600);
  EXPECT_EQ(area.height, 2550);
  EXPECT_EQ(area.xResolution, 300);
  EXPECT_EQ(area.yResolution, 600);
  EXPECT_EQ(area.originX, 200);  // 16934 um at 300 dpi
  // Here the caller passes the resolution, and the job still supplies the orientation.
  ASSERT_TRUE(ComputePrintableAreaForSize(LetterPrtarea(), &job, settings.get(), 600, 600, area));
  EXPECT_EQ(area.rotation, 90);
  EXPECT_EQ(area.width, 6600);
}

// Sizes are held in signed 16 bits, so 32767 dots is the limit. The same banner at 150 dpi is
// 30000 dots and passes. Null settings are accepted and simply bring no margins.
TEST(PrintableAreaTest, SizesBeyondSixteenBitsAreRefused) {
  GCustomMediaSize banner(2, "Banner", 0, 850, 20000, 0);  // 200 inches: 120000 dots at 600 dpi
  GPrintableArea area;
  EXPECT_FALSE(ComputePrintableArea(banner, nullptr, 600, 600, 0, area));
  EXPECT_TRUE(ComputePrintableArea(banner, nullptr, 150, 150, 0, area));
  EXPECT_EQ(area.height, 30000);
}

}  // namespace
