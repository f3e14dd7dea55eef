// The compact settings codec on the Trevan 5150 model: the job settings and the printer-wide stores the
// model builds come back from both modes.
#include <vector>

#include "core/attrids.h"
#include "runtime/setcodec.h"
#include "runtime/tests/samesettings.h"
#include "uitest.h"

namespace drvtest {
namespace {

using SettingsCodecModelTest = UITest;

TEST_F(SettingsCodecModelTest, TheModelsSettingsRoundTripInBothModes) {
  GPrinterEnvironmentUI& env = MakeEnvironment();
  GCountedPtr settings(env.BuildPrinterSettings());
  ASSERT_TRUE(settings);
  GSettingsCodec codec;
  const auto roundTrip = [&](const GObject& object, int mode) {
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(GSettingsCodec::EncodeToBytes(object, mode, bytes));
    return codec.DecodeBytes(bytes.data(), bytes.size(), &env, mode);
  };
  GCountedPtr wide = roundTrip(*settings, compactmode::kWide);
  ASSERT_TRUE(wide);
  EXPECT_TRUE(wide->Equals(settings.Get()));
  // Narrow mode takes the printer-wide stores from the model (here the same) and loses nothing else.
  GCountedPtr narrow = roundTrip(*settings, compactmode::kNarrow);
  ASSERT_TRUE(narrow);
  EXPECT_TRUE(SameSettings(narrow.Get(), settings.Get()));
  for (int32_t store : {attrid::kPhysicalSettings, attrid::kSharedUIData, attrid::kPrinterWideData}) {
    GObject* subtree = settings->FindById(store);
    ASSERT_NE(subtree, nullptr) << store;
    for (int mode : {compactmode::kNarrow, compactmode::kWide}) {
      GCountedPtr back = roundTrip(*subtree, mode);
      ASSERT_TRUE(back) << store << " " << mode;
      EXPECT_TRUE(back->Equals(subtree)) << store << " " << mode;
    }
  }
}

}  // namespace
}  // namespace drvtest
