// Printing on several threads at once, each job on a DC of its own, while another thread commits the
// printer's sheets (Quick Sets, saved sizes, watermarks, the device sheet). The engine enables the
// graphics library for the first DC and disables it after the last, so DCs created and deleted on many
// threads keep finding it enabled and disabled in turn: a DC created while another thread deletes the
// last one must neither lose its library nor find it half torn down, and every job finishes.
#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine_fixture.h"
#include "filebytes.h"
#include "options.h"
#include "printjob.h"
#include "prnsetup.h"
#include "samplegdi.h"
#include "support/platform_fixture.h"
#include "uirun.h"
#include "winplat/control.h"
#include "winplat/errors.h"

namespace gditest {
namespace {

constexpr int kPrintThreads = 4;
// Each round ends with the four DCs deleted at once and the next ones created: an engine that let the
// library go outside its lock lost it under a new DC within a dozen rounds in most runs.
constexpr int kRounds = 24;
constexpr int kDrawnEvery = 8;

// The sheet commits of the committing thread, in turn; `n` makes each saved name new.
std::vector<std::string> Commit(int n) {
  const std::string name = std::to_string(n);
  switch (n % 4) {
    case 0:
      return {"properties", "--cancel", "--set", n % 8 == 0 ? "Finishing/Pages per Sheet=2" : "Finishing/Pages per Sheet=4",
              "--set", "Basics/Print Task Quick Sets=Set " + name, "--click", "Basics/Save"};
    case 1:
      return {"properties", "--cancel", "--click", "Paper/Custom...", "--set", "Custom Paper Size/Name=Size " + name,
              "--set", "Custom Paper Size/Width=5", "--set", "Custom Paper Size/Height=7", "--click",
              "Custom Paper Size/Save", "--click", "Custom Paper Size/Close"};
    case 2:
      return {"properties", "--set", "Effects/Watermarks=Draft", "--click", "Effects/Edit...", "--click",
              "Watermark Details/New", "--set", "Watermark Details/Watermark Message=Mark " + name, "--click",
              "Watermark Details/OK"};
    default:
      return {"properties", "--device", "--set", n % 8 == 3 ? "Configure/Duplexing Unit=on" : "Configure/Duplexing Unit=off"};
  }
}

// One job of a page on a DC of its own (the sample's first page drawn, or a blank page, which keeps the
// DC's life short); empty when it printed, else the step that failed and its error. The printing threads
// meet at `ended` once their jobs are done and then delete their DCs together, so that the last DC of the
// round goes while the others' next DCs come.
std::string PrintOnce(bool drawn, std::barrier<>& ended) {
  HDC dc = CreateDCW(nullptr, drvhost::kPrinterName, nullptr, nullptr);
  std::string failed;
  const DOCINFOW info{sizeof(DOCINFOW), u"threaded", nullptr, nullptr, 0};
  if (dc == nullptr) {
    failed = "CreateDCW";
  } else if (StartDocW(dc, &info) <= 0) {
    failed = "StartDocW";
  } else if (StartPage(dc) <= 0) {
    failed = "StartPage";
  } else if (drawn && !drvhost::DrawSamplePageOnDC(dc, 0, 1)) {
    failed = "drawing";
  } else if (EndPage(dc) <= 0) {
    failed = "EndPage";
  } else if (EndDoc(dc) <= 0) {
    failed = "EndDoc";
  }
  if (!failed.empty()) failed += " failed, error " + std::to_string(GetLastError());
  ended.arrive_and_wait();
  if (dc != nullptr && !DeleteDC(dc) && failed.empty()) failed = "DeleteDC failed";
  return failed;
}

class PrintThreadsTest : public drvtest::PlatformFixture {};

TEST_F(PrintThreadsTest, JobsOnDcsOfTheirOwnAllPrintWhileAnotherThreadCommitsSheets) {
  drvhost::HostClasses classes;
  // The printer set up as the host's print route sets it up (the user-interface library its
  // configuration library, which runs the document events), with one job alone first.
  drvhost::Options options;
  options.engine = true;
  const std::vector<int> firstPage = {0};
  std::vector<uint8_t> alone;
  std::string error;
  ASSERT_TRUE(drvhost::PrintSamplePages(options, DRV_MODEL_FILE, firstPage, &alone, &error)) << error;
  const size_t jobsBefore = winplat::control::Jobs().size();

  std::mutex failuresMutex;
  std::vector<std::string> failures;
  auto fail = [&](std::string what) {
    std::lock_guard lock(failuresMutex);
    failures.push_back(std::move(what));
  };
  std::atomic<int> running{kPrintThreads};
  std::atomic<int> commits{0};
  std::thread committer([&] {
    // At least one commit of each kind, and on until the printing threads are done.
    for (int n = 0; n < 4 || running.load() > 0; ++n) {
      std::string why;
      const auto parsed = drvhost::ParseOptions(Commit(n), &why);
      std::string out;
      if (!parsed || !drvhost::RunUICommand(*parsed, DRV_MODEL_FILE, DRVUI_LIBRARY, &out, &why)) {
        fail("commit " + std::to_string(n) + ": " + why);
      }
      commits.fetch_add(1);
    }
  });
  std::barrier ended(kPrintThreads);
  std::vector<std::thread> printers;
  for (int t = 0; t < kPrintThreads; ++t) {
    printers.emplace_back([&, t] {
      for (int round = 0; round < kRounds; ++round) {
        const std::string failed = PrintOnce(round % kDrawnEvery == 0, ended);
        if (!failed.empty()) fail("thread " + std::to_string(t) + " round " + std::to_string(round) + ": " + failed);
      }
      running.fetch_sub(1);
    });
  }
  for (std::thread& printer : printers) printer.join();
  committer.join();

  EXPECT_TRUE(failures.empty()) << failures.size() << " failures, the first: " << failures.front();
  EXPECT_GE(commits.load(), 4);
  // Every job is in the spooler, finished: a whole stream of its one page.
  const std::vector<winplat::control::Job> jobs = winplat::control::Jobs();
  ASSERT_EQ(jobs.size(), jobsBefore + kPrintThreads * kRounds);
  for (size_t i = jobsBefore; i < jobs.size(); ++i) {
    SCOPED_TRACE("job " + std::to_string(i));
    EXPECT_EQ(jobs[i].state, winplat::control::JobState::Completed);
    const JobText job = ReadJob(jobs[i].bytes);
    ASSERT_TRUE(job.xl.ok) << job.xl.error;
    EXPECT_EQ(job.BeginPages().size(), 1u);
    EXPECT_EQ(job.CountOf("EndSession"), 1);
  }
}

// Two sheets committing at once on two threads of the process beside the printing threads: Quick Set
// saves and watermarks on one, saved sizes and the device sheet on the other. Each thread's sheets take
// the steps that thread queued and each run reads back its own sheet; the set-up's OS services under one
// thread's stores stay while the other's run ends, and every job prints.
TEST_F(PrintThreadsTest, TwoSheetsCommittingAtOnceOnTwoThreadsWhileOthersPrint) {
  constexpr int kCommitsEach = 6;
  constexpr int kSheetPrinters = 2;
  constexpr int kSheetRounds = 6;
  drvhost::HostClasses classes;
  drvhost::Options options;
  options.engine = true;
  const std::vector<int> firstPage = {0};
  std::vector<uint8_t> alone;
  std::string error;
  ASSERT_TRUE(drvhost::PrintSamplePages(options, DRV_MODEL_FILE, firstPage, &alone, &error)) << error;
  const size_t jobsBefore = winplat::control::Jobs().size();

  std::mutex failuresMutex;
  std::vector<std::string> failures;
  auto fail = [&](std::string what) {
    std::lock_guard lock(failuresMutex);
    failures.push_back(std::move(what));
  };
  // The two committing threads start each commit together, each first mending the printer's data as a
  // host run on an installed printer does (the set-up's stores' transactions under its OS services);
  // `first` is 0 for Quick Sets and watermarks, 1 for saved sizes and the device sheet.
  const std::vector<uint8_t> model = drvhost::ReadFileBytes(DRV_MODEL_FILE);
  std::barrier together(2);
  auto commit = [&](int first) {
    for (int i = 0; i < kCommitsEach; ++i) {
      const int n = first + 2 * i;
      together.arrive_and_wait();
      std::string why;
      std::vector<std::string> told;
      if (!drvhost::MendPrinterData(drvhost::kPrinterName, model, &told, &why))
        fail("mend before " + std::to_string(n) + ": " + why);
      const auto parsed = drvhost::ParseOptions(Commit(n), &why);
      std::string out;
      if (!parsed || !drvhost::RunUICommand(*parsed, DRV_MODEL_FILE, DRVUI_LIBRARY, &out, &why)) {
        fail("commit " + std::to_string(n) + ": " + why);
        continue;
      }
      // The run read back its own sheet: the device sheet's report for the device commit, the document
      // sheet's for the others.
      const bool device = n % 4 == 3;
      const std::string sheet = device ? "device sheet: " : "document sheet: ";
      if (out.rfind(sheet, 0) != 0 && out.find("\n" + sheet) == std::string::npos)
        fail("commit " + std::to_string(n) + " reported no " + sheet + "line: " + out.substr(0, 200));
    }
  };
  std::thread sets(commit, 0);
  std::thread sizes(commit, 1);
  std::barrier ended(kSheetPrinters);
  std::vector<std::thread> printers;
  for (int t = 0; t < kSheetPrinters; ++t) {
    printers.emplace_back([&, t] {
      for (int round = 0; round < kSheetRounds; ++round) {
        const std::string failed = PrintOnce(round == 0, ended);
        if (!failed.empty()) fail("thread " + std::to_string(t) + " round " + std::to_string(round) + ": " + failed);
      }
    });
  }
  sets.join();
  sizes.join();
  for (std::thread& printer : printers) printer.join();
  EXPECT_TRUE(failures.empty()) << failures.size() << " failures, the first: " << failures.front();

  // What both threads saved is there, each by its own name: the sheet lists every Quick Set and size.
  std::string why;
  const auto listed = drvhost::ParseOptions({"properties", "--cancel"}, &why);
  ASSERT_TRUE(listed) << why;
  std::string out;
  ASSERT_TRUE(drvhost::RunUICommand(*listed, DRV_MODEL_FILE, DRVUI_LIBRARY, &out, &why)) << why;
  for (int n = 0; n < 2 * kCommitsEach; ++n) {
    if (n % 4 == 0) {
      EXPECT_NE(out.find("Set " + std::to_string(n)), std::string::npos) << "Quick Set " << n;
    }
    if (n % 4 == 1) {
      EXPECT_NE(out.find("Size " + std::to_string(n)), std::string::npos) << "size " << n;
    }
  }
  const std::vector<winplat::control::Job> jobs = winplat::control::Jobs();
  ASSERT_EQ(jobs.size(), jobsBefore + kSheetPrinters * kSheetRounds);
  for (size_t i = jobsBefore; i < jobs.size(); ++i) {
    SCOPED_TRACE("job " + std::to_string(i));
    EXPECT_EQ(jobs[i].state, winplat::control::JobState::Completed);
    const JobText job = ReadJob(jobs[i].bytes);
    ASSERT_TRUE(job.xl.ok) << job.xl.error;
    EXPECT_EQ(job.BeginPages().size(), 1u);
  }
}

}  // namespace
}  // namespace gditest
