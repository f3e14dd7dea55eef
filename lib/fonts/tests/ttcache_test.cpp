// The table and glyph caches of the TrueType reader: slots, pages, merges, equality and persistence.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "core/bytes.h"
#include "core/objstream.h"
#include "fonttest.h"
#include "fonts/ttcache.h"

namespace {

using fonttest::FontClassesTest;

// Allocates at least one byte, so even an empty vector gives a block with a non-null pointer. The
// final true makes the block the owner of the array.
std::unique_ptr<GByteBlock> Owned(std::vector<uint8_t> bytes) {
  auto* data = new uint8_t[bytes.size() == 0 ? 1 : bytes.size()];
  if (!bytes.empty()) std::memcpy(data, bytes.data(), bytes.size());
  return std::make_unique<GByteBlock>(data, static_cast<uint32_t>(bytes.size()), true);
}

// The vector keeps ownership and must outlive the block. The const_cast only satisfies the
// constructor's pointer type.
std::unique_ptr<GByteBlock> Borrowed(const std::vector<uint8_t>& bytes) {
  return std::make_unique<GByteBlock>(const_cast<uint8_t*>(bytes.data()), static_cast<uint32_t>(bytes.size()), false);
}

// Null and empty blocks both come back as an empty vector, so tests that must tell them apart
// check the pointer themselves.
std::vector<uint8_t> BytesOf(const std::unique_ptr<GByteBlock>& block) {
  if (block == nullptr || block->GetSize() == 0) return {};
  return std::vector<uint8_t>(block->GetData(), block->GetData() + block->GetSize());
}

// An empty prepared list means that there is no prepared block at all, not a block of size 0.
std::unique_ptr<GGlyphCacheNode> Node(std::vector<uint8_t> data, std::vector<uint8_t> prepared = {}) {
  return std::make_unique<GGlyphCacheNode>(Owned(std::move(data)), prepared.empty() ? nullptr : Owned(std::move(prepared)));
}

// The file form of an object over memory, and the object read back from it.
std::vector<uint8_t> FileFormTtcache(const GObject* object) {
  std::vector<uint8_t> bytes;
  GVectorSink sink(bytes);
  auto out = MakeFileFormOutStream(sink);
  WriteObject(*out, object);
  return bytes;
}

GCountedPtr FromFileForm(const std::vector<uint8_t>& bytes) {
  GMemorySource source(bytes);
  auto in = MakeFileFormInStream(source);
  return ReadObject(*in);
}

using TableCacheTest = FontClassesTest;

// A null result means that the slot was never filled, while a block of size 0 records that the
// table is known to be empty. The distinction must survive storing and comparing too. Valid slots
// are 0 to 25; outside them Put returns false and Get returns null.
TEST_F(TableCacheTest, EmptySlotIsAnEmptyBlockAndAnUncachedSlotIsNull) {
  GTTTableCache cache;
  EXPECT_EQ(cache.Get(3), nullptr);
  cache.Put(3, std::make_unique<GByteBlock>(nullptr, 0, true));
  auto empty = cache.Get(3);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->GetSize(), 0u);
  EXPECT_EQ(cache.Get(4), nullptr);
  EXPECT_EQ(cache.GetCount(), 1u);
  // Slots outside the 26 are refused.
  EXPECT_FALSE(cache.Put(26, Owned({1})));
  EXPECT_FALSE(cache.Put(-1, Owned({1})));
  EXPECT_EQ(cache.Get(26), nullptr);
}

// Put keeps the array of an owning block, so the pointer stays the same, but it must copy borrowed
// bytes because the font memory may change or go away. Get hands out a block that does not own its
// bytes, so it is usable only while the cache still holds them.
TEST_F(TableCacheTest, OwnedBytesAreTakenOverAndBorrowedBytesCopied) {
  GTTTableCache cache;
  auto owned = Owned({1, 2, 3});
  const uint8_t* ownedBytes = owned->GetData();
  cache.Put(0, std::move(owned));
  EXPECT_EQ(cache.Get(0)->GetData(), ownedBytes);
  std::vector<uint8_t> font = {9, 8};
  cache.Put(1, Borrowed(font));
  auto got = cache.Get(1);
  EXPECT_NE(got->GetData(), font.data());
  EXPECT_FALSE(got->Owns());
  font[0] = 0;
  EXPECT_EQ(BytesOf(got), (std::vector<uint8_t>{9, 8}));
}

// Slot 1 is filled on both sides, so each cache keeps its own bytes. Slot 0 moves and leaves the
// source empty there.
TEST_F(TableCacheTest, MergeMovesOnlyTheSlotsThisCacheLacks) {
  GTTTableCache into;
  GTTTableCache from;
  into.Put(1, Owned({0xA1}));        // head
  from.Put(0, Owned({0xC0, 0xC1}));  // cmap
  from.Put(1, Owned({0xB1}));        // another head
  into.MergeFrom(from);
  EXPECT_EQ(BytesOf(into.Get(0)), (std::vector<uint8_t>{0xC0, 0xC1}));
  EXPECT_EQ(BytesOf(into.Get(1)), (std::vector<uint8_t>{0xA1}));
  EXPECT_EQ(from.Get(0), nullptr);
  EXPECT_EQ(BytesOf(from.Get(1)), (std::vector<uint8_t>{0xB1}));
  // The count follows calls to Put, not filled slots: a merge neither raises it here nor lowers it
  // in the source.
  EXPECT_EQ(into.GetCount(), 1u);
  EXPECT_EQ(from.GetCount(), 2u);
}

TEST_F(TableCacheTest, EqualityComparesPresenceLengthsAndBytes) {
  GTTTableCache a;
  GTTTableCache b;
  EXPECT_TRUE(a.Equals(&b));
  a.Put(2, Owned({1, 2}));
  EXPECT_FALSE(a.Equals(&b));
  b.Put(2, Owned({1, 3}));
  EXPECT_FALSE(a.Equals(&b));
  // A second Put replaces the slot's bytes, unlike Insert in the glyph cache, which keeps the data
  // already there. It also brings b's count to 2 against 1 for a.
  b.Put(2, Owned({1, 2}));
  EXPECT_TRUE(a.Equals(&b));  // counts differ; they are not compared
  // An empty table against an uncached one counts as a difference, although neither has any bytes.
  a.Put(5, std::make_unique<GByteBlock>(nullptr, 0, true));
  EXPECT_FALSE(a.Equals(&b));
}

TEST_F(TableCacheTest, RoundTripsInEveryEncodingAndTheFileFormHasTheStoredSize) {
  GTTTableCache cache;
  cache.Put(0, Owned({1, 2, 3, 4, 5}));
  cache.Put(7, std::make_unique<GByteBlock>(nullptr, 0, true));
  cache.Put(24, Owned({0xFF}));
  // The 9 bytes are the version (4), the slot count (1) and the cache's count (4). Each of the 23
  // unfilled slots takes a 4-byte zero flag; each filled one takes a flag, a length and its bytes.
  // With the 12-byte object part this makes 12 + 9 + 92 + 13 + 8 + 9 = 143.
  EXPECT_EQ(cache.StoreSize(), GObject().StoreSize() + 9 + 23 * 4 + (8 + 5) + 8 + (8 + 1));
  for (int kind : {kPortableKind, kBinaryKind, kEndianKind}) {
    GCountedPtr back = RoundTrip(&cache, kind);
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->Equals(&cache)) << kind;
    EXPECT_EQ(back->GetCount(), 3u);
  }
  const auto bytes = FileFormTtcache(&cache);
  EXPECT_EQ(bytes.size(), StoredObjectSize(&cache));
  GCountedPtr back = FromFileForm(bytes);
  ASSERT_TRUE(back);
  auto* restored = back.As<GTTTableCache>();
  ASSERT_NE(restored, nullptr);
  EXPECT_EQ(BytesOf(restored->Get(0)), (std::vector<uint8_t>{1, 2, 3, 4, 5}));
  ASSERT_NE(restored->Get(7), nullptr);
  EXPECT_EQ(restored->Get(7)->GetSize(), 0u);
  EXPECT_EQ(restored->Get(8), nullptr);
}

TEST_F(TableCacheTest, ExactBinaryBytesOfTwoSlots) {
  GTTTableCache cache;
  cache.Put(0, Owned({0xAB, 0xCD}));
  cache.Put(1, std::make_unique<GByteBlock>(nullptr, 0, true));
  // The serial is the third word of the object part, so it is fixed here to make the expected
  // bytes repeatable.
  cache.SetSerial(0);
  std::string hex = "3A 6803 7B 01000000 00000000 00000000 01000000 1A 02000000"
                    " 01000000 02000000 ABCD 01000000 00000000";
  // Slots 2 to 25 are unfilled and store only their zero flag.
  for (int i = 2; i < 26; ++i) hex += " 00000000";
  hex += " 7D";
  EXPECT_EQ(StoreToBytes(&cache, kBinaryKind), fonttest::Hex(hex));
}

TEST_F(TableCacheTest, RestoreRefusesMoreThan26SlotsAndLengthsBeyondTheInput) {
  GTTTableCache cache;
  cache.Put(0, Owned({1, 2, 3}));
  auto bytes = StoreToBytes(&cache, kBinaryKind);
  // The slot count follows the 4-byte frame, the 12-byte object part and the version.
  const size_t slotCountAt = 4 + 12 + 4;
  ASSERT_EQ(bytes[slotCountAt], 26);
  auto more = bytes;
  more[slotCountAt] = 27;
  ExpectRestoreFails(more, kBinaryKind, "27 slots");
  auto fewer = bytes;
  fewer[slotCountAt] = 1;
  // Drops the 25 slots after the first but keeps the closing byte. The offset steps over the slot
  // count (1), the cache's count (4), the flag (4), the length (4) and the 3 table bytes, giving
  // 20 + 16 = 36.
  fewer.erase(fewer.begin() + static_cast<long>(slotCountAt + 1 + 4 + 4 + 4 + 3), fewer.end() - 1);
  GCountedPtr back = RestoreFromBytes(fewer, kBinaryKind);
  ASSERT_TRUE(back) << "a count below 26 reads that many slots";
  EXPECT_EQ(BytesOf(back.As<GTTTableCache>()->Get(0)), (std::vector<uint8_t>{1, 2, 3}));
  auto huge = bytes;
  const size_t lengthAt = slotCountAt + 1 + 4 + 4;
  // Sets the top byte of the little-endian length, turning 3 into 0x7F000003.
  huge[lengthAt + 3] = 0x7F;  // 2 GB of table in a few bytes of input
  ExpectRestoreFails(huge, kBinaryKind, "length beyond the input");
  // Every truncation fails.
  for (size_t n = 0; n + 1 < bytes.size(); n += 7) {
    ExpectRestoreFails(std::span<const uint8_t>(bytes.data(), n), kBinaryKind, "truncated");
  }
}

using GlyphCacheTest = FontClassesTest;

// Insert fills only what the node lacks: the first data {1, 2} stays, the second {7, 7} is
// dropped, and the prepared bytes {9} are taken because there were none. The count is 2 for a
// single entry, so it must not be read as the number of glyphs.
TEST_F(GlyphCacheTest, InsertIntoAnOccupiedEntryMergesAndStillCounts) {
  GGlyphCache cache;
  cache.Insert(0x41, Node({1, 2}));
  cache.Insert(0x41, Node({7, 7}, {9}));
  GGlyphCacheNode* node = cache.Find(0x41);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(BytesOf(node->GetData()), (std::vector<uint8_t>{1, 2}));
  EXPECT_EQ(BytesOf(node->GetPrepared()), (std::vector<uint8_t>{9}));
  EXPECT_EQ(cache.GetCount(), 2u);
  // The high byte of a code selects the page and the low byte the entry: 0x42 is an empty entry on
  // an existing page, 0x4100 lies on a page that does not exist.
  EXPECT_EQ(cache.Find(0x42), nullptr);
  EXPECT_EQ(cache.Find(0x4100), nullptr);
}

TEST_F(GlyphCacheTest, NodeBlocksAreNullWithoutBytesAndEmptyForAnEmptyGlyph) {
  GGlyphCacheNode none(nullptr, nullptr);
  EXPECT_EQ(none.GetData(), nullptr);
  EXPECT_EQ(none.GetPrepared(), nullptr);
  GGlyphCacheNode space(std::make_unique<GByteBlock>(nullptr, 0, true), nullptr);
  ASSERT_NE(space.GetData(), nullptr);
  EXPECT_EQ(space.GetDataSize(), 0u);
}

TEST_F(GlyphCacheTest, GlyphsOnTwoPagesStoreTwoPagesAndRoundTrip) {
  GGlyphCache cache;
  cache.Insert(0x0041, Node({0x41}, {1, 2, 3}));
  cache.Insert(0x3042, Node({0x30, 0x42}));
  EXPECT_EQ(cache.CountPages(), 2);
  const uint32_t nodeA = GGlyphCacheNode().StoreSize() + 1 + 3;
  const uint32_t nodeB = GGlyphCacheNode().StoreSize() + 2;
  // After the object part come 12 bytes of header, one 4-byte word for each of 256 pages, and one
  // for each of 256 entries on the two pages in use. Each node adds 2 bytes beyond its own store
  // size. Absent pages cost just their word, so the size grows with pages touched rather than with
  // the highest code.
  EXPECT_EQ(cache.StoreSize(), GObject().StoreSize() + 12 + 4 * 256 + 2 * 4 * 256 + (2 + nodeA) + (2 + nodeB));
  const auto bytes = FileFormTtcache(&cache);
  EXPECT_EQ(bytes.size(), StoredObjectSize(&cache));
  for (int kind : {kPortableKind, kBinaryKind, kEndianKind}) {
    GCountedPtr back = RoundTrip(&cache, kind);
    ASSERT_TRUE(back);
    auto* restored = back.As<GGlyphCache>();
    EXPECT_TRUE(restored->Equals(&cache)) << kind;
    EXPECT_EQ(restored->CountPages(), 2) << kind;
    // Prepared bytes need their own check, since node equality ignores them and Equals would pass
    // without them.
    EXPECT_EQ(BytesOf(restored->Find(0x0041)->GetPrepared()), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(BytesOf(restored->Find(0x3042)->GetData()), (std::vector<uint8_t>{0x30, 0x42}));
    EXPECT_EQ(restored->GetCount(), 2u);
  }
}

TEST_F(GlyphCacheTest, AnExtraPageOfEmptyEntriesDoesNotMakeCachesDiffer) {
  GGlyphCache a;
  GGlyphCache b;
  a.Insert(5, Node({1}));
  b.Insert(5, Node({1}));
  GGlyphCache donor;
  donor.Insert(0x2000, Node({2}));
  b.MergeFrom(donor);  // b now has page 0x20 ...
  EXPECT_FALSE(a.Equals(&b));
  GGlyphCache emptyPage;
  emptyPage.MergeFrom(donor);  // ... and donor's page 0x20 is left empty
  EXPECT_EQ(donor.CountPages(), 1);
  EXPECT_EQ(donor.Find(0x2000), nullptr);
  GGlyphCache c;
  c.Insert(5, Node({1}));
  EXPECT_TRUE(c.Equals(&a));
  // This puts glyph 5 on page 0 beside the emptied page 0x20, so donor has two pages against one
  // in a. Equality is then checked in both directions, because the extra page is on a different
  // side each time.
  donor.Insert(5, Node({1}));
  EXPECT_TRUE(donor.Equals(&a)) << "the extra page holds only empty entries";
  EXPECT_TRUE(a.Equals(&donor));
  // Nodes compare by data only.
  GGlyphCacheNode x(Owned({1}), Owned({5}));
  GGlyphCacheNode y(Owned({1}), nullptr);
  EXPECT_TRUE(x.Equals(&y));
}

// Code 1 is present on both sides and stays put in each. 0x0300 lies on a page that the target
// does not have yet, so the merge has to provide the page as well as move the node.
TEST_F(GlyphCacheTest, MergeMovesOnlyTheEntriesThisCacheLacks) {
  GGlyphCache into;
  GGlyphCache from;
  into.Insert(1, Node({0xA}));
  from.Insert(1, Node({0xB}));
  from.Insert(0x0300, Node({0xC}));
  into.MergeFrom(from);
  EXPECT_EQ(BytesOf(into.Find(1)->GetData()), (std::vector<uint8_t>{0xA}));
  EXPECT_EQ(BytesOf(into.Find(0x0300)->GetData()), (std::vector<uint8_t>{0xC}));
  EXPECT_EQ(BytesOf(from.Find(1)->GetData()), (std::vector<uint8_t>{0xB}));
  EXPECT_EQ(from.Find(0x0300), nullptr);
  EXPECT_EQ(into.GetCount(), 1u);
}

TEST_F(GlyphCacheTest, RestoreRefusesMoreThan256PagesOrEntries) {
  GGlyphCache cache;
  cache.Insert(0x0102, Node({1}));
  const auto bytes = StoreToBytes(&cache, kBinaryKind);
  const size_t pagesAt = 4 + 12 + 4;
  ASSERT_EQ(bytes[pagesAt + 1], 1);  // 256 little-endian
  // Both 16-bit counts hold 256, stored as 00 01. Setting the low byte to 1 makes 257, one more
  // than a page or entry table can have.
  for (size_t at : {pagesAt, pagesAt + 2}) {
    auto bad = bytes;
    bad[at] = 1;  // 257
    ExpectRestoreFails(bad, kBinaryKind, "257 at " + std::to_string(at));
  }
  // Samples prefixes at steps of 101 bytes, as the 4-byte words for pages and entries alone take
  // 2048 bytes.
  for (size_t n = 0; n + 1 < bytes.size(); n += 101) {
    ExpectRestoreFails(std::span<const uint8_t>(bytes.data(), n), kBinaryKind, "truncated");
  }
  // A node length beyond the input is refused before anything is allocated.
  GGlyphCacheNode node(Owned({1, 2}), nullptr);
  auto nodeBytes = StoreToBytes(&node, kBinaryKind);
  // Skips the 4-byte frame, the 12-byte object part and the version to reach the top byte of the
  // data length, so 2 becomes 0x7F000002.
  nodeBytes[4 + 12 + 4 + 3] = 0x7F;
  ExpectRestoreFails(nodeBytes, kBinaryKind, "node length");
}

}  // namespace
