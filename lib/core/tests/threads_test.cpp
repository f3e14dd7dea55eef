/*
 * Stores one tree and creates objects on four threads at once, then compares the outcome with what
 * a single thread would give. Each thread fills its own element of a vector sized beforehand, and
 * the elements are read after the joins, so the test itself needs no lock.
 */
#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "core/compos.h"
#include "core/objstream.h"
#include "testclasses.h"

namespace {

TEST(ObjectThreads, StoresOnTwoThreadsNumberTheirObjectsIndependently) {
  RegisterTestClasses();
  MPersistentComposite tree(1);
  GCountedPtr shared(new GTestOther());
  // One object is added 50 times among 50 distinct leaves, so a store meets repeats as well as new
  // objects.
  for (int i = 0; i < 50; ++i) {
    tree.AddChild(shared.Get());
    tree.AddChild(new GTestLeaf(i));
  }
  const auto expected = StoreToBytes(&tree, kBinaryKind);
  std::vector<std::vector<uint8_t>> results(4);
  std::vector<std::thread> threads;
  for (auto& r : results)
    threads.emplace_back([&] {
      for (int i = 0; i < 200; ++i) r = StoreToBytes(&tree, kBinaryKind);
    });
  for (auto& t : threads) t.join();
  for (const auto& r : results) EXPECT_EQ(r, expected);
}

TEST(ObjectThreads, SerialsAndCountsStayExactUnderConcurrency) {
  GCountedPtr shared(new GTestLeaf(1));
  std::vector<std::vector<uint32_t>> serials(4);
  std::vector<std::thread> threads;
  for (auto& s : serials)
    threads.emplace_back([&] {
      for (int i = 0; i < 5000; ++i) {
        GCountedPtr hold(shared);
        GObject o;
        s.push_back(o.GetSerial());
      }
    });
  for (auto& t : threads) t.join();
  std::set<uint32_t> all;
  for (const auto& s : serials) all.insert(s.begin(), s.end());
  EXPECT_EQ(all.size(), 4u * 5000);
  EXPECT_EQ(all.count(0), 0u);
  // One pointer still holds the leaf, yet the expected count is 0.
  EXPECT_EQ(shared->RefCount(), 0);
}

}  // namespace
