// Forms written for the model's media: the custom sizes of the settings template that no form of the
// user's or the printer's has get a form of their name.
#include <optional>
#include <string>

#include "core/attrids.h"
#include "core/custsize.h"
#include "uitest.h"

namespace drvtest {
namespace {

class MediaFormsTest : public UITest {};

TEST_F(MediaFormsTest, CustomSizesWithoutAFormOfTheirSizeGetOne) {
  GPrinterEnvironmentUI& env = MakeEnvironment();
  ASSERT_EQ(env.LoadDevMode({}), 1);
  env.AddMediaForms();  // the model's own media first
  ASSERT_EQ(env.AddMediaForms(), 0);
  ASSERT_TRUE(winplat::control::AddForm(u"Near card", 101650, 152350));
  GObject* jobTemplate = env.GetPrinterSettings()->FindById(attrid::kJobSettingsTemplate);
  ASSERT_NE(jobTemplate, nullptr);
  GObject* sizes = jobTemplate->FindById(attrid::kCustomSizes);
  ASSERT_NE(sizes, nullptr);
  sizes->AddChild(new GCustomMediaSize(0x4000, "Banner", kUnitMicrometre, 200000, 600000, 0));
  sizes->AddChild(new GCustomMediaSize(0x4000, "Card", kUnitMicrometre, 101600, 152400, 0));

  EXPECT_EQ(env.AddMediaForms(), 1);
  const std::optional<GSpoolerForm> banner = env.GetSpoolerForm(u"Banner");
  ASSERT_TRUE(banner.has_value());
  EXPECT_EQ(banner->width, 200000);
  EXPECT_EQ(banner->height, 600000);
  EXPECT_FALSE(env.GetSpoolerForm(u"Card").has_value());  // the user's form of its size stands for it
  const std::optional<GSpoolerForm> near = env.GetSpoolerForm(u"Near card");
  ASSERT_TRUE(near.has_value());
  EXPECT_EQ(near->width, 101650);
  EXPECT_EQ(env.AddMediaForms(), 0);
}

}  // namespace
}  // namespace drvtest
