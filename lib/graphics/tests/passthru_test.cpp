/*
 * Tests the command that carries raw bytes to a device and the one that carries a header code. A
 * pass-through command borrows the caller's buffer until CopyData or MakeSelfContained gives it
 * bytes of its own. That ownership carries over to copies and counts in equality, and a command
 * restored with bytes owns them.
 */
#include "graphics/passthru.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "cmdtest.h"

namespace {

using PassThroughTest = CommandTest;

// Remembers the command that reached each hook and answers 3 or 4, so the result alone tells the
// hooks apart.
class PassNode : public MPeripheralHooks {
 public:
  const GPassThroughCommand* pass = nullptr;
  const GDownloadHeaderCommand* header = nullptr;
  int16_t OnPassThrough(GPassThroughCommand* c) override {
    pass = c;
    return 3;
  }
  int16_t OnDownloadHeader(GDownloadHeaderCommand* c) override {
    header = c;
    return 4;
  }
};

const uint8_t kBytes[] = {0x1b, 0x45, 0x00, 0xff};

TEST_F(PassThroughTest, BorrowsUntilCopiedAndPlaysOnItsHook) {
  std::vector<uint8_t> buffer(kBytes, kBytes + 4);
  GPassThroughCommand c(buffer.data(), 4, classid::kOstrel, 0);
  EXPECT_EQ(c.GetData(), buffer.data());
  EXPECT_EQ(c.OwnsData(), 0);
  EXPECT_EQ(c.CopyData(), 1);
  EXPECT_EQ(c.OwnsData(), 1);
  EXPECT_NE(c.GetData(), buffer.data());
  const uint8_t* owned = c.GetData();
  // A second call still answers 1 but keeps the existing buffer.
  EXPECT_EQ(c.CopyData(), 1);
  EXPECT_EQ(c.GetData(), owned);
  // Wipes the caller's buffer; the command must still hold the old bytes.
  buffer.assign(4, 0);
  EXPECT_EQ(std::vector<uint8_t>(c.GetData(), c.GetData() + 4), std::vector<uint8_t>(kBytes, kBytes + 4));
  PassNode node;
  EXPECT_EQ(c.PlayOn(node), 3);
  EXPECT_EQ(node.pass, &c);
  GDownloadHeaderCommand h(19, 0);
  EXPECT_EQ(h.PlayOn(node), 4);
  EXPECT_EQ(node.header, &h);
  EXPECT_EQ(h.GetCode(), 19);
}

TEST_F(PassThroughTest, CopyOfAnOwningCommandOwnsItsOwnBytes) {
  auto original = std::make_unique<GPassThroughCommand>(kBytes, 4, 768, 0);
  original->MakeSelfContained();
  GPassThroughCommand copy(*original);
  EXPECT_EQ(copy.OwnsData(), 1);
  EXPECT_NE(copy.GetData(), original->GetData());
  EXPECT_TRUE(copy.Equals(original.get()));
  // Deletes the first owner, after which the copy must still be able to read its bytes.
  original.reset();
  EXPECT_EQ(std::vector<uint8_t>(copy.GetData(), copy.GetData() + 4), std::vector<uint8_t>(kBytes, kBytes + 4));
  GPassThroughCommand borrowed(kBytes, 4, 768, 0);
  // The copy of a borrowing command borrows the same buffer, which therefore has to outlive both.
  GPassThroughCommand borrowed_copy(borrowed);
  EXPECT_EQ(borrowed_copy.GetData(), kBytes);
  EXPECT_EQ(borrowed_copy.OwnsData(), 0);
}

TEST_F(PassThroughTest, Equality) {
  // The same content as kBytes at another address, so equality has to compare bytes and not
  // pointers.
  const uint8_t same[] = {0x1b, 0x45, 0x00, 0xff};
  const uint8_t other[] = {0x1b, 0x45, 0x00, 0xfe};
  // Has equal bytes, length and target, but owns its buffer, which is enough to make it unequal to
  // a.
  auto owning = std::make_unique<GPassThroughCommand>(same, 4, 767, 0);
  owning->CopyData();
  const GPassThroughCommand a(kBytes, 4, 767, 0);
  const struct {
    const char* what;
    const GObject* b;
    bool equal;
  } cases[] = {
      {"same buffer", new GPassThroughCommand(kBytes, 4, 767, 0), true},
      {"equal bytes elsewhere", new GPassThroughCommand(same, 4, 767, 0), true},
      {"other bytes", new GPassThroughCommand(other, 4, 767, 0), false},
      {"other length", new GPassThroughCommand(kBytes, 3, 767, 0), false},
      {"other target", new GPassThroughCommand(kBytes, 4, 768, 0), false},
      {"one owns its copy", owning.release(), false},
      {"download header", new GDownloadHeaderCommand(4, 0), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(a.Equals(c.b), c.equal);
    // The rows hold plain pointers to new objects, so each is deleted once compared.
    delete c.b;
  }
  EXPECT_TRUE(GDownloadHeaderCommand(2, 0).Equals(std::make_unique<GDownloadHeaderCommand>(2, 0).get()));
  EXPECT_FALSE(GDownloadHeaderCommand(2, 0).Equals(std::make_unique<GDownloadHeaderCommand>(3, 0).get()));
}

TEST_F(PassThroughTest, StoredBytesAndRestoreIntoOwnedBuffer) {
  GPassThroughCommand c(kBytes, 4, 767, 0);
  c.SetSerial(1);
  // object part | command version, nil state | version, length 4, target 767, the bytes
  EXPECT_EQ(Binary(&c), Hex("3a 6002 7b 01000000 00000000 01000000 01000000 40 00000000"
                            " 01000000 0400 ff02 1b 45 00 ff 7d"));
  for (int kind = 0; kind < 4; ++kind) {
    SCOPED_TRACE(kind);
    GCountedPtr back = RoundTrip(&c, kind);
    auto* p = back.As<GPassThroughCommand>();
    ASSERT_NE(p, nullptr);
    // The restored command owns its bytes while c borrows, so Equals would answer false; the
    // fields are compared one by one instead.
    EXPECT_EQ(p->OwnsData(), 1);
    EXPECT_EQ(p->GetLength(), 4);
    EXPECT_EQ(p->GetTargetClass(), 767);
    EXPECT_EQ(std::vector<uint8_t>(p->GetData(), p->GetData() + 4), std::vector<uint8_t>(kBytes, kBytes + 4));
  }
  GDownloadHeaderCommand h(19, 0);
  h.SetSerial(1);
  // The header code takes four bytes: 19 is 13000000.
  EXPECT_EQ(Binary(&h), Hex("3a 6202 7b 01000000 00000000 01000000 01000000 40 00000000 01000000 13000000 7d"));
  EXPECT_TRUE(RoundTrip(&h, 0)->Equals(&h));
}

TEST_F(PassThroughTest, EmptyCommandsStoreNoBytesAndALengthWithoutBytesIsZero) {
  // A real buffer with length 0: nothing follows the target 1403, which is 788.
  GPassThroughCommand empty(kBytes, 0, 788, 0);
  empty.SetSerial(1);
  EXPECT_EQ(Binary(&empty), Hex("3a 6002 7b 01000000 00000000 01000000 01000000 40 00000000 01000000 0000 1403 7d"));
  GCountedPtr back = RoundTrip(&empty, kBinaryKind);
  EXPECT_EQ(back.As<GPassThroughCommand>()->GetData(), nullptr);
  EXPECT_EQ(back.As<GPassThroughCommand>()->OwnsData(), 0);
  // Copying nothing still succeeds and marks the command as owning.
  EXPECT_EQ(empty.CopyData(), 1);
  EXPECT_EQ(empty.OwnsData(), 1);
  // A null buffer turns the claimed length 12 into 0, so no later step reads from it.
  GPassThroughCommand no_bytes(nullptr, 12, 767, 0);
  EXPECT_EQ(no_bytes.GetLength(), 0);
  EXPECT_EQ(no_bytes.StoreSize(), empty.StoreSize());
}

TEST_F(PassThroughTest, AStoredLengthBeyondTheInputFailsTheRestore) {
  GPassThroughCommand c(kBytes, 4, 767, 0);
  std::vector<uint8_t> bytes = Binary(&c);
  // Claim 0x7fff bytes: the length field follows the command part (3 + 1 + 12 + 4 + 5) and the version.
  const size_t at = 3 + 1 + 12 + 4 + 5 + 4;
  // Makes sure the offset, 29 in all, really hits the low byte of the length before it is changed.
  ASSERT_EQ(bytes[at], 0x04);
  bytes[at] = 0xff;
  bytes[at + 1] = 0x7f;
  std::string error;
  // The field now claims 32767 bytes while four follow, so the restore has to fail.
  EXPECT_FALSE(RestoreFromBytes(bytes, kBinaryKind, &error));
}

}  // namespace
