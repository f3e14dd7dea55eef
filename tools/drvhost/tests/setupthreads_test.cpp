// The host's library on several threads of one process: the printer set-up's runs share the OS services
// the first of them made, which go only when the last run ends, and the shared classes stay registered
// while any thread holds them.
#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/attrib.h"
#include "core/valattr.h"
#include "filebytes.h"
#include "printjob.h"
#include "prnsetup.h"
#include "runtime/osfactry.h"
#include "support/platform_fixture.h"

namespace drvhost {
namespace {

class SetupThreads : public drvtest::PlatformFixture {
 protected:
  void Fail(std::string what) {
    std::lock_guard lock(failuresMutex_);
    failures_.push_back(std::move(what));
  }
  std::vector<std::string> Failures() {
    std::lock_guard lock(failuresMutex_);
    return failures_;
  }

 private:
  std::mutex failuresMutex_;
  std::vector<std::string> failures_;
};

// Threads that start their runs together and end them at different times: a run that ends while the
// others' are inside their stores' transactions must leave them the OS services they run under.
TEST_F(SetupThreads, RunsOnSeveralThreadsKeepTheServicesTheyRunUnder) {
  constexpr int kThreads = 3;
  constexpr int kRounds = 12;
  // The printer of the test's own platform state, set up by a job of no pages.
  std::vector<uint8_t> none;
  std::string error;
  ASSERT_TRUE(PrintSamplePages(Options(), DRV_MODEL_FILE, {}, &none, &error)) << error;
  ASSERT_EQ(GetOSFactory(), nullptr) << "the set-up's runs make their own services";
  const std::vector<uint8_t> model = ReadFileBytes(DRV_MODEL_FILE);
  ASSERT_FALSE(model.empty());

  std::barrier start(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      HostClasses classes;
      for (int round = 0; round < kRounds; ++round) {
        start.arrive_and_wait();
        const std::string where = "thread " + std::to_string(t) + " round " + std::to_string(round) + ": ";
        std::string why;
        // The mend reads and writes the printer's stores in transactions; the other runs read its
        // settings and make DEVMODEs, and end at other moments.
        std::vector<std::string> told;
        if (!MendPrinterData(kPrinterName, model, &told, &why)) Fail(where + "mend: " + why);
        if (t != 0) {
          std::vector<uint8_t> devMode;
          if (!MakeJobDevMode(kPrinterName, model, [](GObject*) {}, &devMode, &why)) Fail(where + "DEVMODE: " + why);
        }
        if (t == 2 &&
            !ReadPrinterSettings(kPrinterName, model, &why, [&](GObject* settings) {
              if (settings == nullptr) Fail(where + "no printer settings");
            })) {
          Fail(where + "settings: " + why);
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  const std::vector<std::string> failures = Failures();
  EXPECT_TRUE(failures.empty()) << failures.size() << " failures, the first: " << failures.front();
  EXPECT_EQ(GetOSFactory(), nullptr) << "the last run ended the services";
}

// Objects made and ended on many threads at once: whenever one lives, the shared classes are there.
TEST_F(SetupThreads, HostClassesOnManyThreadsAreRegisteredWhileAnyLives) {
  constexpr int kThreads = 6;
  constexpr int kRounds = 300;
  std::atomic<int> missing{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int round = 0; round < kRounds; ++round) {
        HostClasses classes;
        GCountedPtr made(GClassFactory::Create(GValueAttribute::kClassId));
        if (!made) ++missing;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(missing.load(), 0);
  // All ended: the classes are gone again, and one object registers them anew.
  GCountedPtr after(GClassFactory::Create(GValueAttribute::kClassId));
  EXPECT_EQ(after.Get(), nullptr);
  HostClasses classes;
  GCountedPtr held(GClassFactory::Create(GValueAttribute::kClassId));
  EXPECT_NE(held.Get(), nullptr);
}

}  // namespace
}  // namespace drvhost
