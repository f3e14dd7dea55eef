/*
 * Runs a B-tree stored in a block file through exact-byte checks, thousands of random operations
 * and deliberate damage. The fixture opens a new index file in a temporary folder and creates an
 * empty tree in it. Tests that look at the disk close the block file before they read its bytes. A
 * saved tree comes back when its information offset is passed to Load on a reopened file, so that
 * offset has to be noted before the close.
 */
#include "core/btree.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>

#include "storetest.h"

namespace {

using Result = GBTree::Result;
using storetest::ReadFile;
using storetest::TempFolder;

// Hex without padding, so string order is not number order: 16 gives "10", which sorts before "2".
// A 32-bit number needs at most 8 digits, well within the buffer.
std::string KeyText(uint32_t n) {
  char text[16];
  std::snprintf(text, sizeof text, "%x", n);
  return text;
}

// The members depend on their order: path needs folder, and tree is built on file. Destruction
// runs backwards, so the tree goes before its file and the file before the folder.
class BTreeTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(file.Open(path));
    ASSERT_TRUE(tree.Create());
  }
  TempFolder folder;
  std::string path = folder.File("index.dat");
  GBlockFile file;
  GBTree tree{file};
};

TEST_F(BTreeTest, NewTreeAndFirstNodeHaveTheirExactBytes) {
  EXPECT_EQ(tree.InfoOffset(), 284);
  ASSERT_EQ(tree.Insert(GBTree::MakeKey("1f"), 0x1234), Result::kOk);
  const int32_t root = tree.Root();
  EXPECT_EQ(root, 328);  // the node block follows the 44-byte information block
  file.Close();
  const auto bytes = ReadFile(path);
  // A block's length word counts itself: the node block starts at 324 and is 492 long, so the file
  // ends at 816, which is 328 + 488.
  ASSERT_EQ(bytes.size(), 328u + 488u);
  EXPECT_EQ(storetest::Hex(bytes, 0, 12), "1c 01 00 00 30 03 00 00 0c 01 00 00");  // start 284, end 816
  EXPECT_EQ(storetest::Hex(bytes, 280, 44),
            "2c 00 00 00 "                                       // block length 44
            "48 01 00 00 ff ff ff ff 00 02 00 00 01 00 00 00 "  // root 328, -1, 512, one key
            "10 00 00 00 0a 00 00 00 0a 00 00 00 ff ff ff ff "  // key length, order, fill, -1
            "00 00 00 00 00 00 00 00");                         // owner word, string keys
  EXPECT_EQ(storetest::Hex(bytes, 324, 8), "ec 01 00 00 01 00 00 00");     // block length 492, one key
  // The node is a count, 21 child links, 20 values and 20 keys of 16 bytes: 4 + 84 + 80 + 320 =
  // 488. The links thus start at 332, the values at 416 and the keys at 496.
  for (int i = 0; i < 21; ++i) EXPECT_EQ(storetest::GetInt(bytes, 332 + 4 * i), -1);
  EXPECT_EQ(storetest::Hex(bytes, 416, 8), "34 12 00 00 00 00 00 00");     // the value, then zeros
  EXPECT_EQ(storetest::Hex(bytes, 496, 16), "31 66 00 00 00 00 00 00 00 00 00 00 00 00 00 00");
}

TEST_F(BTreeTest, KeysCompareAsStringsOfUpToSixteenBytes) {
  using K = GBTree::Key;
  K a = GBTree::MakeKey("abc");
  K b = GBTree::MakeKey("abc");
  b[5] = 'x';  // bytes after the first zero do not count
  EXPECT_EQ(GBTree::Compare(a, b), 0);
  EXPECT_LT(GBTree::Compare(GBTree::MakeKey("ab"), GBTree::MakeKey("abc")), 0);
  EXPECT_GT(GBTree::Compare(GBTree::MakeKey("\xF0"), GBTree::MakeKey("a")), 0);  // unsigned bytes
  // The first text is cut after 16 bytes, which drops XYZ; a full key has no closing zero.
  EXPECT_EQ(GBTree::Compare(GBTree::MakeKey("0123456789abcdefXYZ"), GBTree::MakeKey("0123456789abcdef")),
            0);
}

TEST_F(BTreeTest, DuplicateInsertIsRefusedAndReplaceOverwrites) {
  const auto key = GBTree::MakeKey("ff");
  ASSERT_EQ(tree.Insert(key, 1), Result::kOk);
  EXPECT_EQ(tree.Insert(key, 2), Result::kExists);
  int32_t value = 0;
  ASSERT_EQ(tree.Find(key, value), Result::kOk);
  EXPECT_EQ(value, 1);
  EXPECT_EQ(tree.Replace(key, 3), Result::kOk);
  ASSERT_EQ(tree.Find(key, value), Result::kOk);
  EXPECT_EQ(value, 3);
  EXPECT_EQ(tree.Count(), 1);
  EXPECT_EQ(tree.Replace(GBTree::MakeKey("fe"), 3), Result::kAbsent);
  EXPECT_EQ(tree.Remove(GBTree::MakeKey("fe")), Result::kAbsent);
}

TEST_F(BTreeTest, RandomInsertsAndRemovesMatchAReferenceMap) {
  std::mt19937 gen(77);
  std::map<std::string, int32_t> reference;
  int maxDepth = 0;
  bool shrank = false;
  // A failed ASSERT here leaves only the lambda, not the test. The depth is compared before the
  // maximum is raised, so any later, shallower tree sets shrank.
  auto check = [&] {
    int depth = 0;
    int nodes = 0;
    ASSERT_TRUE(tree.Verify(depth, nodes));
    if (depth < maxDepth) shrank = true;
    maxDepth = std::max(maxDepth, depth);
    ASSERT_EQ(tree.Count(), static_cast<int32_t>(reference.size()));
  };
  for (int round = 0; round < 3; ++round) {
    // Grow, then shrink to a few keys, so that nodes split and merge.
    for (int i = 0; i < 3000; ++i) {
      const std::string key = KeyText(gen() % 20000);
      const auto value = static_cast<int32_t>(gen() & 0x7FFFFFFF);
      const Result result = tree.Insert(GBTree::MakeKey(key), value);
      // The expected result must be worked out before the emplace below, which would make every
      // key look present. Like a refused Insert, emplace keeps the old value of a duplicate.
      ASSERT_EQ(result, reference.count(key) ? Result::kExists : Result::kOk);
      reference.emplace(key, value);
      if (i % 500 == 0) check();
    }
    check();
    while (reference.size() > 20) {
      auto it = reference.begin();
      std::advance(it, gen() % reference.size());
      ASSERT_EQ(tree.Remove(GBTree::MakeKey(it->first)), Result::kOk) << it->first;
      reference.erase(it);
      if (reference.size() % 400 == 0) check();
    }
    check();
    // Reopen: the tree comes back from its information record.
    ASSERT_TRUE(tree.Save());
    const int32_t info = tree.InfoOffset();
    file.Close();
    ASSERT_TRUE(file.Open(path));
    GBTree reopened(file);
    ASSERT_TRUE(reopened.Load(info));
    for (const auto& [key, value] : reference) {
      int32_t found = 0;
      ASSERT_EQ(reopened.Find(GBTree::MakeKey(key), found), Result::kOk) << key;
      EXPECT_EQ(found, value);
    }
    // The first tree object outlived the close of its file, so it is loaded again before the next
    // round goes on with it.
    ASSERT_TRUE(tree.Load(info));
  }
  // Two levels hold at most 20 + 21 * 20 = 440 keys, far fewer than a round inserts.
  EXPECT_GE(maxDepth, 3);
  EXPECT_TRUE(shrank);
  for (uint32_t n = 0; n < 20000; n += 7) {
    int32_t found = 0;
    const std::string key = KeyText(n);
    EXPECT_EQ(tree.Find(GBTree::MakeKey(key), found), reference.count(key) ? Result::kOk : Result::kAbsent);
  }
  // Clearing frees every node: only the information record is left allocated.
  ASSERT_TRUE(tree.Clear());
  EXPECT_EQ(tree.Root(), -1);
  EXPECT_EQ(tree.Count(), 0);
}

TEST_F(BTreeTest, DamagedNodesFailTheCallInsteadOfCrashing) {
  // More than 20 keys force a split, so the root has child links to damage.
  for (int i = 0; i < 500; ++i) ASSERT_EQ(tree.Insert(GBTree::MakeKey(KeyText(i)), i), Result::kOk);
  ASSERT_TRUE(tree.Save());
  const int32_t info = tree.InfoOffset();
  const int32_t root = tree.Root();
  file.Close();
  const auto good = ReadFile(path);
  struct Case {
    const char* what;
    int32_t at;
    int32_t value;
  };
  const Case cases[] = {
      {"key count above 20", root, 21},
      {"child outside the file", root + 4, 0x7FFFFF00},
      {"child pointing at itself", root + 4, root},
  };
  for (const auto& c : cases) {
    auto bytes = good;
    storetest::PutInt(bytes, static_cast<std::size_t>(c.at), c.value);
    storetest::WriteFile(path, bytes);
    GBlockFile damaged;
    ASSERT_TRUE(damaged.Open(path));
    GBTree index(damaged);
    ASSERT_TRUE(index.Load(info));
    int32_t value = 0;
    // "0" is the smallest key, so both calls go down the first child link, at root + 4, which two
    // of the cases overwrite.
    Result results[] = {index.Find(GBTree::MakeKey("0"), value),
                        index.Insert(GBTree::MakeKey("0"), 1)};
    for (Result r : results) EXPECT_NE(r, Result::kOk) << c.what;
    EXPECT_TRUE(damaged.Failed()) << c.what;
  }
}

}  // namespace
