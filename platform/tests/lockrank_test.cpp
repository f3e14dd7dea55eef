// The lock order: the table against the written order, and the check against acquisitions in and out of
// order.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <mutex>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "winplat/lockrank.h"

namespace {

using winplat::LockId;
using winplat::RankedMutex;
using winplat::RankedRecursiveMutex;

// The rows of docs/architecture.md's lock order: rank, name and where, as written.
struct DocumentedLock {
  int rank;
  std::string name;
  std::string where;
};

std::vector<DocumentedLock> DocumentedOrder() {
  std::ifstream in(std::string(DRV_SOURCE_ROOT) + "/docs/architecture.md");
  std::stringstream text;
  text << in.rdbuf();
  const std::string all = text.str();
  const size_t start = all.find("\n## Lock order\n");
  if (start == std::string::npos) return {};
  const size_t end = all.find("\n## ", start + 1);
  std::istringstream section(all.substr(start, end == std::string::npos ? std::string::npos : end - start));
  const std::regex row(R"(^\| *([0-9]+) *\| *([^|]*[^| ]) *\| *`([^`]*)` *\|.*)");
  std::vector<DocumentedLock> rows;
  for (std::string line; std::getline(section, line);) {
    std::smatch m;
    if (std::regex_match(line, m, row)) rows.push_back({std::stoi(m[1]), m[2], m[3]});
  }
  return rows;
}

TEST(LockRankTest, WrittenOrderIsTheTable) {
  size_t count = 0;
  const winplat::LockEntry* table = winplat::LockTable(&count);
  ASSERT_EQ(count, static_cast<size_t>(LockId::kCount));
  const std::vector<DocumentedLock> rows = DocumentedOrder();
  ASSERT_EQ(rows.size() + 1, count) << "every lock but the tests' own is a row";
  for (size_t i = 1; i < count; ++i) {
    const winplat::LockEntry& e = table[i];
    SCOPED_TRACE(e.name);
    EXPECT_EQ(&winplat::LockEntryOf(e.id), &e) << "one entry per lock";
    EXPECT_GT(e.rank, table[i - 1].rank) << "ranks ascend: the rows are outermost first";
    EXPECT_EQ(rows[i - 1].rank, e.rank);
    EXPECT_EQ(rows[i - 1].name, e.name);
    EXPECT_EQ(rows[i - 1].where, e.where);
  }
}

// One acquisition of a case: which of the case's locks, and whether only tried.
struct Step {
  int lock;
  bool tryOnly = false;
};

struct OrderCase {
  const char* name;
  std::vector<Step> steps;
  // The report's pattern when the steps break the order; none when they keep it.
  const char* inversion;
};

// The case's locks, by index: registry (30), loader (50), a second loader-ranked lock, the windows'
// recursive lock (102), two TrueType readers (one rank, nested in their code's order).
class CaseLocks {
 public:
  void Lock(const Step& s) {
    switch (s.lock) {
      case 0: s.tryOnly ? (void)registry_.try_lock() : registry_.lock(); break;
      case 1: s.tryOnly ? (void)loader_.try_lock() : loader_.lock(); break;
      case 2: s.tryOnly ? (void)otherLoader_.try_lock() : otherLoader_.lock(); break;
      case 3: s.tryOnly ? (void)windows_.try_lock() : windows_.lock(); break;
      case 4: s.tryOnly ? (void)readerA_.try_lock() : readerA_.lock(); break;
      case 5: s.tryOnly ? (void)readerB_.try_lock() : readerB_.lock(); break;
    }
  }
  void Unlock(const Step& s) {
    switch (s.lock) {
      case 0: registry_.unlock(); break;
      case 1: loader_.unlock(); break;
      case 2: otherLoader_.unlock(); break;
      case 3: windows_.unlock(); break;
      case 4: readerA_.unlock(); break;
      case 5: readerB_.unlock(); break;
    }
  }

 private:
  RankedMutex registry_{LockId::kRegistry};
  RankedMutex loader_{LockId::kLoader};
  RankedMutex otherLoader_{LockId::kLoader};
  RankedRecursiveMutex windows_{LockId::kWindows};
  RankedMutex readerA_{LockId::kTrueTypeReader};
  RankedMutex readerB_{LockId::kTrueTypeReader};
};

void RunSteps(const std::vector<Step>& steps) {
  CaseLocks locks;
  for (const Step& s : steps) locks.Lock(s);
  for (auto it = steps.rbegin(); it != steps.rend(); ++it) locks.Unlock(*it);
}

const OrderCase kOrderCases[] = {
    {"outer then inner", {{0}, {1}, {3}}, nullptr},
    {"a recursive lock taken again under an inner one", {{3}, {3}}, nullptr},
    {"inner then outer", {{1}, {0}},
     "lower rank taken\n  taking \"registry\" \\(rank 30, .*\\)\n    taken at .*(lockrank_test.cpp:[0-9]+|platform_tests\\+0x).*"
     "while holding \"loader\" \\(rank 50, .*\\)\n    taken at .*(lockrank_test.cpp:[0-9]+|platform_tests\\+0x)"},
    {"an outer lock only tried under an inner one", {{1}, {0, true}}, nullptr},
    {"two locks of one rank", {{1}, {2}}, "two locks of one rank nested\n  taking \"loader\" \\(rank 50"},
    {"readers of one rank nested", {{4}, {5}}, nullptr},
    {"inner, then a lock of the outer's rank under a lock between", {{0}, {3}, {2}},
     "taking \"loader\" \\(rank 50.*while holding \"windows\" \\(rank 102"},
};

class LockOrderTest : public testing::TestWithParam<OrderCase> {};

// Each case runs in a process of its own: the thread sanitizer's own check would see the planted
// inversions of several cases as one cycle in a process that ran them all.
TEST_P(LockOrderTest, ReportsWhatBreaksTheOrder) {
  if (!winplat::lockrank::Checking()) GTEST_SKIP() << "this tree does not check the lock order";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const OrderCase& c = GetParam();
  if (c.inversion == nullptr) {
    // Kept order: nothing reported, nothing left held.
    EXPECT_EXIT(
        {
          testing::internal::CaptureStderr();
          RunSteps(c.steps);
          const bool quiet = testing::internal::GetCapturedStderr().empty();
          std::_Exit(quiet && winplat::lockrank::HeldCount() == 0 ? 0 : 3);
        },
        testing::ExitedWithCode(0), "");
  } else {
    // The process stops at the lock taken out of order, with both locks named.
    EXPECT_EXIT(
        {
          RunSteps(c.steps);
          std::_Exit(0);
        },
        testing::KilledBySignal(SIGABRT), c.inversion);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, LockOrderTest, testing::ValuesIn(kOrderCases),
                         [](const testing::TestParamInfo<OrderCase>& info) {
                           std::string name;
                           for (const char* p = info.param.name; *p != '\0'; ++p)
                             name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                           return name;
                         });

}  // namespace
