// The host's library on several threads of one process: the printer set-up's runs share the OS services
// the first of them made, which go only when the last run ends, the shared classes stay registered
// while any thread holds them, and each thread's runs take and report only their own dialog steps.
#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "capsrun.h"
#include "core/attrib.h"
#include "core/valattr.h"
#include "filebytes.h"
#include "options.h"
#include "printjob.h"
#include "prnsetup.h"
#include "uirun.h"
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

// A caps run on one thread, round after round, beside prints on another: the classes the caps run
// registers for its reads are the shared ones, and its end leaves them to the print that holds them.
TEST_F(SetupThreads, CapsRunsBesidePrintsLeaveThemTheSharedClasses) {
  constexpr int kRounds = 8;
  std::vector<uint8_t> none;
  std::string setUp;
  ASSERT_TRUE(PrintSamplePages(Options(), DRV_MODEL_FILE, {}, &none, &setUp)) << setUp;
  std::atomic<bool> printing{true};
  std::thread caps([&] {
    for (int round = 0; printing; ++round) {
      std::string out, error;
      if (!RunCaps(Options(), DRV_MODEL_FILE, DRVUI_LIBRARY_FILE, &out, &error))
        Fail("caps " + std::to_string(round) + ": " + error);
    }
  });
  const int pages[] = {0};
  for (int round = 0; round < kRounds; ++round) {
    std::vector<uint8_t> job;
    std::string error;
    if (!PrintSamplePages(Options(), DRV_MODEL_FILE, pages, &job, &error))
      Fail("print " + std::to_string(round) + ": " + error);
  }
  printing = false;
  caps.join();
  const std::vector<std::string> failures = Failures();
  EXPECT_TRUE(failures.empty()) << failures.size() << " failures, the first: " << failures.front();
}

// The options of a command line, as the host reads them.
Options CommandLine(const std::vector<std::string>& args) {
  std::string error;
  const std::optional<Options> options = ParseOptions(args, &error);
  EXPECT_TRUE(options.has_value()) << error;
  return options.value_or(Options());
}

// How often `part` stands in `text`.
size_t Occurrences(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

// The watermarks that a sheet's listing of the Effects page shows whose name is "WA" and a number.
std::vector<std::string> NumberedWatermarks(const std::string& listing) {
  std::vector<std::string> found;
  const std::regex named("\"(WA[0-9]+)\"");
  for (auto it = std::sregex_iterator(listing.begin(), listing.end(), named); it != std::sregex_iterator(); ++it)
    found.push_back((*it)[1]);
  return found;
}

// Two threads open the document sheet at once, round after round: the first adds a watermark in the
// Watermark Details dialog and cancels the sheet, the second opens that dialog with no steps for it and
// closes the sheet with OK. Each dialog takes only its own thread's steps: no watermark of the first is
// saved by the second's OK, every run does what its steps say, and each run's report lists its own
// dialog alone.
TEST_F(SetupThreads, SheetsOnTwoThreadsTakeAndReportOnlyTheirOwnDialogSteps) {
  constexpr int kRounds = 20;
  std::vector<uint8_t> none;
  std::string setUp;
  ASSERT_TRUE(PrintSamplePages(Options(), DRV_MODEL_FILE, {}, &none, &setUp)) << setUp;
  std::barrier start(2);
  const auto run = [&](const std::vector<std::string>& args, const std::string& where, std::string* out) {
    std::string error;
    if (!RunUICommand(CommandLine(args), DRV_MODEL_FILE, DRVUI_LIBRARY_FILE, out, &error))
      Fail(where + " failed: " + error);
  };
  std::thread adding([&] {
    for (int round = 0; round < kRounds; ++round) {
      start.arrive_and_wait();
      const std::string mark = "WA" + std::to_string(round);
      std::string out;
      run({"properties", "--cancel", "--click", "Effects/Edit...", "--click", "Watermark Details/New", "--set",
           "Watermark Details/Watermark Message=" + mark, "--click", "Watermark Details/OK"},
          "adding " + mark, &out);
      if (Occurrences(out, "\ndialog \"Watermark Details\" (") != 1 || out.find(mark) == std::string::npos)
        Fail("adding " + mark + " reported other dialogs than its own:\n" + out);
    }
  });
  std::thread opening([&] {
    for (int round = 0; round < kRounds; ++round) {
      start.arrive_and_wait();
      std::string out;
      run({"properties", "--click", "Effects/Edit..."}, "opening " + std::to_string(round), &out);
      if (Occurrences(out, "\ndialog \"Watermark Details\" (") != 1 || !NumberedWatermarks(out).empty())
        Fail("opening " + std::to_string(round) + " reported other dialogs than its own:\n" + out);
    }
  });
  adding.join();
  opening.join();
  const std::vector<std::string> failures = Failures();
  EXPECT_TRUE(failures.empty()) << failures.size() << " failures, the first: " << failures.front();
  std::string listing;
  run({"properties"}, "the listing", &listing);
  EXPECT_EQ(NumberedWatermarks(listing), std::vector<std::string>{}) << "a cancelled sheet's watermark was saved";
}

// A run whose sheet fails before its dialog opens leaves that dialog's steps unused: the next run on the
// thread neither takes them (its own dialog runs its own steps, and no watermark of the first is saved)
// nor reports the first run's dialogs.
TEST_F(SetupThreads, StepsAFailedRunLeftAreNotTheNextRuns) {
  std::string out, error;
  EXPECT_FALSE(RunUICommand(CommandLine({"properties", "--click", "Effects/No Such Button", "--click",
                                         "Watermark Details/New", "--set", "Watermark Details/Watermark Message=WA1",
                                         "--click", "Watermark Details/OK"}),
                            DRV_MODEL_FILE, DRVUI_LIBRARY_FILE, &out, &error));
  EXPECT_NE(error.find("No Such Button"), std::string::npos) << error;
  out.clear();
  error.clear();
  EXPECT_TRUE(RunUICommand(CommandLine({"properties", "--click", "Effects/Edit...", "--click", "Watermark Details/Cancel"}),
                           DRV_MODEL_FILE, DRVUI_LIBRARY_FILE, &out, &error))
      << error;
  EXPECT_EQ(Occurrences(out, "\ndialog \"Watermark Details\" ("), 1u) << out;
  EXPECT_EQ(NumberedWatermarks(out), std::vector<std::string>{}) << out;
}

}  // namespace
}  // namespace drvhost
