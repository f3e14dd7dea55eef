// The output-language device base: printer-memory budget, the mix table and the job set-up.
#include "pclxl/oldevice.h"

#include <gtest/gtest.h>

#include "ostreltest.h"

namespace {

using xltest::ChannelProvider;
using xltest::Job;
using xltest::ValueConfiguration;

// Take and Release both answer the bytes still free and keep usage between zero and the limit.
// With a limit of 8, taking 10 answers 0 and records 8 used, not 10; releasing 20 then brings
// usage to 0, not below, and answers 8. Reset(n) also sets a new limit, while ResetUsage clears
// only what is used.
TEST(MemoryBudget, TakeReleaseAndRemaining) {
  struct Step {
    char op;  // 'T' take, 'R' release, 'S' reset, 'U' reset usage
    uint32_t n;
    uint32_t answer;
    uint32_t used;
  };
  struct Case {
    const char* name;
    uint32_t limit;
    std::vector<Step> steps;
  } cases[] = {
      {"refused take empties the budget", 8, {{'T', 10, 0, 8}, {'R', 20, 8, 0}}},
      {"take and release", 100, {{'T', 30, 70, 30}, {'T', 70, 0, 100}, {'R', 50, 50, 50}, {'T', 51, 0, 100}}},
      {"reset", 100, {{'T', 40, 60, 40}, {'S', 10, 10, 0}, {'T', 10, 0, 10}}},
      {"reset usage keeps the limit", 100, {{'T', 40, 60, 40}, {'U', 0, 100, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GMemoryBudget budget(c.limit);
    for (const Step& s : c.steps) {
      uint32_t answer = 0;
      switch (s.op) {
        case 'T': answer = budget.Take(s.n); break;
        case 'R': answer = budget.Release(s.n); break;
        case 'S': answer = budget.Reset(s.n); break;
        default: answer = budget.ResetUsage(); break;
      }
      EXPECT_EQ(answer, s.answer) << s.op << s.n;
      EXPECT_EQ(budget.GetUsed(), s.used) << s.op << s.n;
    }
  }
}

TEST(MemoryBudget, DefaultsCopiesAndTheEnabledFlag) {
  GMemoryBudget budget;
  EXPECT_EQ(budget.GetLimit(), 0x100000u);
  EXPECT_EQ(budget.GetUsed(), 0u);
  EXPECT_TRUE(budget.IsEnabled());
  EXPECT_EQ(budget.Take(9), 0x100000u - 9);
  GMemoryBudget copy = budget;
  EXPECT_EQ(copy, budget);
  // Equality covers the enabled flag as well as the numbers. Turning the flag off leaves the free
  // amount as it was, 0x100000 - 9.
  copy.SetEnabled(0);
  EXPECT_FALSE(copy.IsEnabled());
  EXPECT_FALSE(copy == budget);
  EXPECT_EQ(copy.GetRemaining(), 0x100000u - 9);
}

TEST(PDLDevice, MixModeTableWrapsAround) {
  GOstrel device;
  GPDLDevice& base = device;
  const uint8_t expected[16] = {0, 5, 10, 15, 80, 85, 90, 95, 160, 165, 170, 175, 240, 245, 250, 255};
  // The qualified call runs the base version whatever GOstrel may override. The index wraps over
  // the 16 entries, so mix 0 reads the entry of 16, which is 255, and mix 17 reads that of 1,
  // which is 0.
  for (int mix = 1; mix <= 16; ++mix) EXPECT_EQ(base.GPDLDevice::MixModeToRop3(mix), expected[mix - 1]) << mix;
  EXPECT_EQ(base.GPDLDevice::MixModeToRop3(13), 240);
  EXPECT_EQ(base.GPDLDevice::MixModeToRop3(0), 255);
  EXPECT_EQ(base.GPDLDevice::MixModeToRop3(17), 0);
}

TEST(PDLDevice, BaseAnswersOfTheFontQuestions) {
  GOstrel device;
  GPDLDevice& base = device;
  EXPECT_EQ(base.GPDLDevice::QueryFontDownload(nullptr), 1);
  // Starts non-zero so that the check below shows the base writing 0 through the pointer.
  int32_t value = 77;
  EXPECT_EQ(base.GPDLDevice::QueryFontFormat(nullptr, 0, 0, &value, 0, 0, nullptr), 1);
  EXPECT_EQ(value, 0);
  EXPECT_EQ(base.GPDLDevice::AcceptPassThrough("a!b"), 0);
}

TEST(PDLDevice, PrinterMemorySettingSetsTheLimitAtDocumentStart) {
  // One unit of setting 202 is 10485 bytes, so 100 units give 1048500. Zero and negative values
  // leave the limit as it stands.
  struct Case {
    const char* name;
    std::vector<int16_t> settings;  // setting 202 of each job in turn; -99 absent
    uint32_t limit;                 // after the last
  } cases[] = {
      {"100 units", {100}, 1048500},
      {"absent on the first job", {-99}, 0x100000},
      {"absent keeps the last job's limit", {100, -99}, 1048500},
      {"zero counts as absent", {0}, 0x100000},
      {"negative counts as absent", {-5}, 0x100000},
      {"largest count", {32767}, 32767u * 10485u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto device = std::make_unique<GOstrel>("xl", nullptr, ValueConfiguration({}), 0);
    // One device passes through all jobs of a case; only so can a job without the setting show
    // that the earlier limit stays.
    for (int16_t value : c.settings) {
      device->SetConfiguration(value == -99 ? ValueConfiguration({}) : ValueConfiguration({{202, value}}));
      Job job;
      job.device = std::move(device);
      // Usage left from before must be gone after the start; the limit alone may carry over.
      job.device->GetMemoryBudget().Take(1000);
      ASSERT_EQ(job.Start(), 0);
      EXPECT_EQ(job.device->GetMemoryBudget().GetUsed(), 0u);
      ASSERT_EQ(job.End(), 0);
      device = std::move(job.device);
    }
    EXPECT_EQ(device->GetMemoryBudget().GetLimit(), c.limit);
  }
}

TEST(PDLDevice, DocumentStartTakesTheDriverContextAndStartsTheDocument) {
  Job job;
  EXPECT_FALSE(job.device->IsDocumentStarted());
  ASSERT_EQ(job.Start(), 0);
  EXPECT_TRUE(job.device->IsDocumentStarted());
  EXPECT_EQ(job.device->GetDriverContext(), nullptr);  // the test's document start has no originator
  EXPECT_EQ(job.device->OwnsOutputStream(), 0);
}

TEST(PDLDevice, DeviceFontListComesFromTheConfigurationOrIsMadeEmpty) {
  GOstrel plain("xl", nullptr, ValueConfiguration({}), 0);
  // The empty list is made on the first call and kept, so the second call answers the same
  // pointer.
  GObject* made = plain.GetDeviceFontList();
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->GetCount(), 0u);
  EXPECT_EQ(plain.GetDeviceFontList(), made);

  auto* config = ValueConfiguration({});
  auto* fonts = new GAttributeComposite(414);
  config->AddChild(fonts);
  GOstrel configured("xl", nullptr, config, 0);
  // The device hands out the configuration's own child, not a copy.
  EXPECT_EQ(configured.GetDeviceFontList(), fonts);
}

}  // namespace
