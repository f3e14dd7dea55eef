/*
 * Tests an allocator that hands out blocks inside one file and keeps its free space in a ring of
 * list nodes stored in that file. A block begins with a 4-byte length word, and the offset given
 * to callers points just past it. Freed blocks become list entries that merge with free
 * neighbours, or shorten the file's used area when they lie at its end. ExpectTiled checks the
 * result from outside by comparing the stored list with a map of live blocks kept by the test. The
 * remaining tests cover damaged files, bad offsets and the conditions for opening a path.
 */
#include "core/blockfile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <map>
#include <random>

#include "storetest.h"

namespace {

using storetest::GetInt;
using storetest::PutInt;
using storetest::FreeList;
using storetest::ReadFreeList;
using storetest::ReadFile;
using storetest::TempFolder;
using storetest::WriteFile;

// Live blocks, free entries and node blocks must tile [280, end) exactly, and no two free entries
// may touch (they would have been merged).
void ExpectTiled(GBlockFile& file, const std::map<int32_t, int32_t>& live) {
  // A failed ASSERT in this helper returns from the helper only; the calling test is marked as
  // failed but goes on.
  const FreeList list = ReadFreeList(file);
  ASSERT_TRUE(list.ok) << file.LastError();
  std::map<int32_t, std::pair<int32_t, char>> spans;  // offset -> (length, kind)
  // The map is keyed by data offsets, so 4 is taken off to reach the length word where the block
  // begins.
  for (const auto& [data, length] : live) spans[data - 4] = {length, 'L'};
  for (const auto& e : list.entries) {
    // emplace refuses an offset that is already present, which catches a block listed as both live
    // and free.
    ASSERT_TRUE(spans.emplace(e.offset, std::make_pair(e.length, 'F')).second) << e.offset;
  }
  for (const auto& n : list.nodes) {
    ASSERT_TRUE(spans.emplace(n.offset, std::make_pair(n.length, 'N')).second) << n.offset;
  }
  // Blocks begin after the 12-byte header and the first node: 12 + 268 = 280. The first node is
  // not among the listed nodes, so it has to be skipped here.
  int32_t expected = GBlockFile::kFirstNode + GBlockFile::kNodeSize;
  char previous = 0;
  for (const auto& [offset, span] : spans) {
    ASSERT_EQ(offset, expected) << "gap or overlap";
    ASSERT_FALSE(previous == 'F' && span.second == 'F') << "unmerged free neighbours at " << offset;
    expected = offset + span.first;
    previous = span.second;
  }
  ASSERT_EQ(expected, file.End());
}

class BlockFileTest : public ::testing::Test {
protected:
  // Must be declared before path, whose initializer uses it; members are initialized in
  // declaration order.
  TempFolder folder;
  std::string path = folder.File("blocks.dat");
};

TEST_F(BlockFileTest, NewFileHasHeaderAndAnEmptyFirstNode) {
  GBlockFile file;
  ASSERT_TRUE(file.Open(path));
  EXPECT_TRUE(file.Created());
  file.Close();
  const auto bytes = ReadFile(path);
  ASSERT_EQ(bytes.size(), 280u);
  // Four little-endian words: no first block (-1), end 280 (0x118), node size 268 (0x10c) and the
  // magic 4661 (0x1235) that opens the first node. The node is 4 bytes of magic, 256 of entries, a
  // count and a next offset, together 268.
  EXPECT_EQ(storetest::Hex(bytes, 0, 16), "ff ff ff ff 18 01 00 00 0c 01 00 00 35 12 00 00");
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 16, bytes.begin() + 272), std::vector<uint8_t>(256, 0));
  EXPECT_EQ(storetest::Hex(bytes, 272, 8), "00 00 00 00 0c 00 00 00");  // no entries, next node is itself

  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_TRUE(file.Open(path));  // reopening an existing file
  EXPECT_FALSE(file.Created());
  EXPECT_EQ(file.End(), 280);
  EXPECT_EQ(file.Start(), -1);
}

// A request of 5 needs 9 bytes with its length word and becomes 12; a request of 0 still takes the
// 4 bytes of the word. With nothing freed, blocks follow one another, so the first data offset is
// 280 + 4 = 284.
TEST_F(BlockFileTest, BlocksAreTheRequestPlusALengthWordRoundedToFour) {
  struct Case {
    uint32_t request;
    int32_t length;
  };
  const Case cases[] = {{0, 4}, {1, 8}, {4, 8}, {5, 12}, {40, 44}, {264, 268}, {488, 492}};
  GBlockFile file;
  ASSERT_TRUE(file.Open(path));
  int32_t expected = 280;
  for (const auto& c : cases) {
    const int32_t data = file.Allocate(c.request);
    EXPECT_EQ(data, expected + 4) << c.request;
    int32_t length = 0;
    ASSERT_TRUE(file.ReadInt(data - 4, length));
    EXPECT_EQ(length, c.length) << c.request;
    EXPECT_EQ(file.DataCapacity(data), c.length - 4);
    expected += c.length;
  }
  EXPECT_EQ(file.Start(), 284);  // the first block ever allocated
  EXPECT_EQ(file.End(), expected);
}

TEST_F(BlockFileTest, FreeingMergesNeighboursAndGivesBackTheEnd) {
  GBlockFile file;
  ASSERT_TRUE(file.Open(path));
  const int32_t first = file.Allocate(4);  // never freed
  int32_t b[5];
  // The first block covers 280 to 288, so these begin at 288, 328, 368, 408 and 448. Freeing the
  // last one moves the end from 488 back to 448 and leaves no entry.
  for (auto& data : b) data = file.Allocate(36);  // blocks of 40 bytes at 288, 328, ...
  ASSERT_EQ(b[0], 292);

  ASSERT_TRUE(file.Free(b[4]));  // the last block: end moves back
  EXPECT_EQ(file.End(), 448);
  EXPECT_TRUE(ReadFreeList(file).entries.empty());

  ASSERT_TRUE(file.Free(b[1]));
  ASSERT_TRUE(file.Free(b[2]));  // directly follows b[1]'s entry: one entry of 80
  auto list = ReadFreeList(file);
  ASSERT_EQ(list.entries.size(), 1u);
  EXPECT_EQ(list.entries[0].offset, 328);
  EXPECT_EQ(list.entries[0].length, 80);

  ASSERT_TRUE(file.Free(b[0]));  // directly precedes the entry: it starts at b[0]'s block
  list = ReadFreeList(file);
  ASSERT_EQ(list.entries.size(), 1u);
  EXPECT_EQ(list.entries[0].offset, 288);
  EXPECT_EQ(list.entries[0].length, 120);

  ASSERT_TRUE(file.Free(first));  // the first block stays allocated
  // Free answers true for the first block but adds no entry, although the block directly precedes
  // the free space at 288.
  EXPECT_EQ(ReadFreeList(file).entries.size(), 1u);

  // First fit: a 40-byte block is cut from the front of the entry; a remainder of 7 bytes or less
  // goes with the block.
  EXPECT_EQ(file.Allocate(36), 292);
  list = ReadFreeList(file);
  ASSERT_EQ(list.entries.size(), 1u);
  EXPECT_EQ(list.entries[0].offset, 328);
  EXPECT_EQ(list.entries[0].length, 80);
  const int32_t whole = file.Allocate(72);  // 76 needed, 80 there: takes all 80
  EXPECT_EQ(whole, 332);
  EXPECT_EQ(file.DataCapacity(whole), 76);
  EXPECT_TRUE(ReadFreeList(file).entries.empty());
  // 280 + 8, + 40, + 80 and + 40 reach the end at 448 without a gap. The 332 block counts with the
  // full 80 bytes it was given.
  ExpectTiled(file, {{first, 8}, {292, 40}, {332, 80}, {b[3], 40}});
}

TEST_F(BlockFileTest, FullNodesGrowTheRingAndEmptiedNodesLeaveIt) {
  GBlockFile file;
  ASSERT_TRUE(file.Open(path));
  std::map<int32_t, int32_t> live;
  live[file.Allocate(4)] = 8;
  std::vector<int32_t> blocks;
  for (int i = 0; i < 80; ++i) {
    // 12 bytes and the length word make blocks of 16.
    const int32_t data = file.Allocate(12);
    blocks.push_back(data);
    live[data] = 16;
  }
  // Free every other block: 40 separate entries need a second node.
  for (std::size_t i = 0; i < blocks.size(); i += 2) {
    ASSERT_TRUE(file.Free(blocks[i]));
    live.erase(blocks[i]);
  }
  auto list = ReadFreeList(file);
  // A node has room for 32 entries, 256 bytes at 8 each, so 40 need one node beyond the first.
  // That node occupies a block of its own in the file, which ExpectTiled counts as well.
  EXPECT_EQ(list.entries.size(), 40u);
  ASSERT_EQ(list.nodes.size(), 1u);
  EXPECT_EQ(list.nodes[0].length, 268);
  ExpectTiled(file, live);

  // Freeing the rest merges everything back into one entry and drops the second node.
  for (std::size_t i = 1; i + 1 < blocks.size(); i += 2) {
    // The loop stops before index 79. That last block stays live, so the freed space becomes a
    // list entry instead of moving the end back.
    ASSERT_TRUE(file.Free(blocks[i]));
    live.erase(blocks[i]);
  }
  list = ReadFreeList(file);
  EXPECT_TRUE(list.nodes.empty());
  ExpectTiled(file, live);
}

TEST_F(BlockFileTest, RandomAllocationsAndFreesKeepTheFileTiled) {
  GBlockFile file;
  ASSERT_TRUE(file.Open(path));
  // The fixed seed gives the same sequence in every run, so a failure can be repeated.
  std::mt19937 gen(1234);
  std::map<int32_t, int32_t> live;
  // Kept out of the order list, because freeing the first block does not release its space and the
  // map would then disagree with the file.
  live[file.Allocate(40)] = 44;
  std::vector<int32_t> order;
  for (int step = 0; step < 4000; ++step) {
    // Allocation is slightly favoured, 55 to 45, so the file grows while frees keep opening holes.
    // One request in four may reach 599 bytes, the others stay below 40.
    if (order.empty() || gen() % 100 < 55) {
      const uint32_t n = gen() % 4 == 0 ? gen() % 600 : gen() % 40;
      const int32_t data = file.Allocate(n);
      ASSERT_GT(data, 0) << file.LastError();
      ASSERT_EQ(live.count(data), 0u);
      // The length is asked from the file and not computed from the request, since a block may
      // also take in a small remainder of the free entry it was cut from.
      live[data] = file.DataCapacity(data) + 4;
      order.push_back(data);
    } else {
      const std::size_t i = gen() % order.size();
      ASSERT_TRUE(file.Free(order[i])) << file.LastError();
      live.erase(order[i]);
      // The last element fills the hole, which removes the offset without shifting the rest.
      order[i] = order.back();
      order.pop_back();
    }
    if (step % 50 == 0) ExpectTiled(file, live);
  }
  ExpectTiled(file, live);
  // A reopened file keeps its free list.
  file.Close();
  ASSERT_TRUE(file.Open(path));
  ExpectTiled(file, live);
  for (int32_t data : order) {
    ASSERT_TRUE(file.Free(data));
    live.erase(data);
  }
  ExpectTiled(file, live);
  const auto list = ReadFreeList(file);
  EXPECT_LE(list.entries.size(), 1u);  // everything merged back
  EXPECT_TRUE(list.nodes.empty());
}

TEST_F(BlockFileTest, FormatAndIoErrorsFailTheCall) {
  {
    GBlockFile file;
    ASSERT_TRUE(file.Open(path));
    ASSERT_GT(file.Allocate(20), 0);
  }
  const auto good = ReadFile(path);
  struct Case {
    const char* what;
    std::size_t at;
    int32_t value;
    const char* error;
  };
  // Each case overwrites one 32-bit word of a valid file at the given byte offset. The entry count
  // at 272 is one above the 32 a node can hold.
  const Case cases[] = {
      {"node size of the older layout", 8, 92, "[FLIST] Free list size error: expected 268, got 92"},
      {"first node magic", 12, 0x1234, "[MAGIC] Bad magic number: 4660 (should be 4661)"},
      {"end inside the first node", 4, 100, "[FLIST] Bad header"},
      {"entry count", 272, 33, "[FLIST] Bad free-list node"},
      {"first block at the lowest offset", 0, INT32_MIN, "[FLIST] Bad header"},
  };
  for (const auto& c : cases) {
    auto bytes = good;
    PutInt(bytes, c.at, c.value);
    WriteFile(path, bytes);
    GBlockFile file;
    EXPECT_FALSE(file.Open(path)) << c.what;
    EXPECT_TRUE(file.Failed()) << c.what;
    EXPECT_EQ(file.LastError(), c.error) << c.what;
    // After a failed Open the object refuses further work with -1.
    EXPECT_EQ(file.Allocate(4), -1) << c.what;
  }

  WriteFile(path, good);
  GBlockFile file;
  ASSERT_TRUE(file.Open(path));
  EXPECT_FALSE(file.Free(1000));  // outside the allocated area
  EXPECT_EQ(file.LastError(), "[FLIST] Bad block offset");
  // Offsets from a damaged index, the lowest int32_t among them, are refused as well.
  for (const int32_t offset : {INT32_MIN, INT32_MIN + 3, -4, 0}) {
    // Opened anew before each call, so that the message read afterwards belongs to that call.
    // Taking 4 off the two lowest offsets to reach the length word would overflow, so the range
    // has to be tested first.
    ASSERT_TRUE(file.Open(path));
    EXPECT_FALSE(file.Free(offset)) << offset;
    EXPECT_EQ(file.LastError(), "[FLIST] Bad block offset") << offset;
    ASSERT_TRUE(file.Open(path));
    EXPECT_EQ(file.DataCapacity(offset), -1) << offset;
    EXPECT_EQ(file.StoredCapacity(offset), -1) << offset;
    EXPECT_EQ(file.LastError(), "[FLIST] Bad block offset") << offset;
  }
  ASSERT_TRUE(file.Open(path));
  const int32_t a = file.Allocate(4);
  // A live block behind a makes its release add a list entry; as the last block it would only move
  // the end back, and the second Free would meet a different case.
  ASSERT_GT(file.Allocate(4), 0);
  ASSERT_TRUE(file.Free(a));
  EXPECT_FALSE(file.Free(a));  // a double free is refused, the list stays sound
  EXPECT_EQ(file.LastError(), "[FLIST] Block already free");
  std::vector<uint8_t> buffer(8);
  ASSERT_TRUE(file.Open(path));
  EXPECT_FALSE(file.ReadAt(1 << 20, buffer));
  EXPECT_EQ(file.LastError(), "[READERR] Read error");
}

TEST_F(BlockFileTest, OpensOnlyPrivateRegularFiles) {
  GBlockFile file;
  // The folder's mode alone makes Open fail, before anything is created in it. It is put back to
  // 0700 below so that the later refusals have their own causes.
  ASSERT_EQ(::chmod(folder.Path().c_str(), 0777), 0);
  EXPECT_FALSE(file.Open(path));  // a folder others can write
  EXPECT_FALSE(std::filesystem::exists(path));
  ASSERT_EQ(::chmod(folder.Path().c_str(), 0700), 0);

  const std::string target = folder.File("target");
  WriteFile(target, {});
  std::filesystem::create_symlink(target, folder.File("link"));
  EXPECT_FALSE(file.Open(folder.File("link")));  // never followed
  // Had the link been followed, the empty target would have been formatted to 280 bytes.
  EXPECT_EQ(ReadFile(target).size(), 0u);

  std::filesystem::create_directory(folder.File("sub"));
  EXPECT_FALSE(file.Open(folder.File("sub")));
  EXPECT_FALSE(file.Open(folder.File("missing/x")));

  EXPECT_TRUE(file.Open(target));  // an existing empty file of ours is formatted
  EXPECT_TRUE(file.Created());
}

}  // namespace
