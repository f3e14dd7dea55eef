// The printer's resident fonts in the host: the font-list file of the first ROM add-on, taken into the
// model before the job, where the back-end finds them.
#include "devfonts.h"

#include <gtest/gtest.h>

#include "fonts/devfmatch.h"
#include "hostdev.h"
#include "pclxl/oldevice.h"
#include "printer/fontlist.h"
#include "printjob.h"
#include "support/platform_fixture.h"
#include "winplat/files.h"

namespace drvhost {
namespace {

const std::string kModelFile = DRV_MODEL_FILE;

class ResidentFontsTest : public drvtest::PlatformFixture {};

TEST_F(ResidentFontsTest, TheModelCarriesTheResidentFontsAndTheBackEndFindsThem) {
  bool inspected = false;
  auto inspect = [&](GHostDevice& device) {
    inspected = true;
    // The model's lists: the ROM add-on's, with both fonts.
    GObject* inModel = device.GetPrinterSettings()->FindById(attrid::kDeviceFontLists);
    auto* lists = dynamic_cast<GDeviceFontListComposite*>(inModel);
    ASSERT_NE(lists, nullptr);
    ASSERT_EQ(lists->GetCount(), 1u);
    GDeviceFontList* rom = lists->FindListById(attrid::kRomAddOnFonts1);
    ASSERT_NE(rom, nullptr);
    ASSERT_EQ(rom->GetCount(), ResidentFonts().size());
    for (size_t i = 0; i < ResidentFonts().size(); ++i) {
      const GDeviceFontDescription& d = rom->Descriptions()[i];
      EXPECT_EQ(d.GetTypefaceName(), ResidentFonts()[i].typefaceName);
      EXPECT_EQ(d.GetSelectionTemplate(), ResidentFonts()[i].selection);
      EXPECT_NE(d.IsScalable(), 0);
      EXPECT_EQ(d.GetFontType(), 1);
    }
    EXPECT_EQ(rom->Descriptions()[0].GetSelectionTemplate().size(), 16u);
    EXPECT_NE(rom->Descriptions()[1].GetSelectionTemplate().find("#HEIGHT"), std::string::npos);
    EXPECT_NE(rom->Descriptions()[1].GetSelectionTemplate().find("#PITCH"), std::string::npos);

    // The back-end's device font list is the model's, and a job font of that name matches.
    auto* backEnd = dynamic_cast<GPDLDevice*>(device.GetOutputDevice());
    ASSERT_NE(backEnd, nullptr);
    EXPECT_EQ(backEnd->GetDeviceFontList(), inModel);
    GFontMetrics courier;
    courier.weight = 400;
    courier.symbolSet = 16;
    courier.xScale = courier.yScale = 1.0f;
    courier.emHeight = 42;
    courier.typefaceName = "Courier New";
    EXPECT_TRUE(DeviceFontMatches(rom->Descriptions()[0], courier));
    EXPECT_FALSE(DeviceFontMatches(rom->Descriptions()[1], courier));
  };
  const int pages[] = {0};
  std::vector<uint8_t> job;
  std::string error;
  ASSERT_TRUE(PrintSampleOnHostDevice(Options{}, kModelFile, pages, &job, &error, inspect)) << error;
  EXPECT_TRUE(inspected);
  EXPECT_FALSE(job.empty());
}

}  // namespace
}  // namespace drvhost
