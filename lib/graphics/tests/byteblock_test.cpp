/*
 * Pins down who owns the bytes of a byte block and when they are copied. An owning block gives its
 * array away on Detach or Clone and is a borrower afterwards, while a borrowing block hands out a
 * copy. A short last test compares integer keys by value.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "graphics/byteblock.h"
#include "graphics/intkey.h"

namespace {

// Uses new[] because Detach passes the array on in a unique_ptr<uint8_t[]>, which frees it with
// delete[].
uint8_t* OwnedByteblock(std::initializer_list<uint8_t> bytes) {
  auto* p = new uint8_t[bytes.size()];
  std::copy(bytes.begin(), bytes.end(), p);
  return p;
}

TEST(ByteBlockTest, DetachingAnEmptyBlockAnswersNoneAndChangesNothing) {
  // The pointer is real and only the size is 0, so it is the size that makes Detach answer null.
  GByteBlock block(new uint8_t[1], 0, true);
  EXPECT_EQ(block.Detach(), nullptr);
  EXPECT_TRUE(block.Owns());
  EXPECT_EQ(block.MakeOwned(), 1);
}

TEST(ByteBlockTest, DetachingAnOwningBlockHandsOverItsBytes) {
  std::unique_ptr<uint8_t[]> taken;
  const uint8_t* where;
  {
    // The inner scope destroys the block before taken is read again below.
    GByteBlock block(OwnedByteblock({1, 2, 3}), 3, true);
    where = block.GetData();
    taken = block.Detach();
    EXPECT_EQ(taken.get(), where);
    EXPECT_FALSE(block.Owns());
    EXPECT_EQ(block.GetData(), where);  // kept, now borrowed
  }
  EXPECT_EQ(taken[2], 3);  // the block's end did not free them
}

TEST(ByteBlockTest, DetachingABorrowingBlockHandsOutACopy) {
  uint8_t bytes[] = {4, 5, 6};
  GByteBlock block(bytes, 3, false);
  std::unique_ptr<uint8_t[]> copy = block.Detach();
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy.get(), bytes);
  EXPECT_EQ(std::memcmp(copy.get(), bytes, 3), 0);
  EXPECT_FALSE(block.Owns());
}

TEST(ByteBlockTest, CloneMovesOwnershipOrCopiesBorrowedBytes) {
  uint8_t bytes[] = {7, 8, 9};
  GByteBlock borrowing(bytes, 3, false);
  auto clone = borrowing.Clone();
  ASSERT_NE(clone, nullptr);
  EXPECT_TRUE(clone->Owns());
  // Writing 70 through the clone must leave the 7 in the source array, which proves separate
  // memory.
  const_cast<uint8_t*>(clone->GetData())[0] = 70;
  EXPECT_EQ(bytes[0], 7);

  GByteBlock owning(OwnedByteblock({1, 2}), 2, true);
  const uint8_t* where = owning.GetData();
  auto moved = owning.Clone();
  EXPECT_EQ(moved->GetData(), where);
  EXPECT_TRUE(moved->Owns());
  EXPECT_FALSE(owning.Owns());
  EXPECT_EQ(moved->GetSize(), 2u);
}

TEST(ByteBlockTest, MakeOwnedCopiesBorrowedBytes) {
  uint8_t bytes[] = {1, 2, 3};
  GByteBlock block(bytes, 3, false);
  EXPECT_EQ(block.MakeOwned(), 1);
  EXPECT_TRUE(block.Owns());
  bytes[1] = 20;
  EXPECT_EQ(block.GetData()[1], 2);
  // Asking again once the block owns its bytes also answers 1.
  EXPECT_EQ(block.MakeOwned(), 1);
}

TEST(IntKeyTest, KeysAreEqualByValue) {
  GIntKey a(5), b(5), c(6);
  EXPECT_TRUE(a.Equals(a));
  EXPECT_TRUE(a.Equals(b));
  EXPECT_FALSE(a.Equals(c));
  EXPECT_EQ(c.GetValue(), 6);
}

}  // namespace
