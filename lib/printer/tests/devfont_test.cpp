// Printer-resident font descriptions: their stored form by version and their equality.
#include <gtest/gtest.h>

#include <vector>

#include "core/bytes.h"
#include "core/vstream.h"
#include "printer/devfont.h"

namespace {

GDeviceFontDescription Courier(std::vector<int32_t> sets = {21, 8}) {
  return GDeviceFontDescription("Courier", "\x1b(s#HEIGHTV", 21, sets, 400, 0, 16, 1, 1, 0, 7, 2);
}

std::vector<uint8_t> Stored(const GDeviceFontDescription& d) {
  std::vector<uint8_t> bytes;
  GVectorSink sink(bytes);
  auto out = MakeValueOutStream(kBinaryKind, sink);
  d.Store(*out);
  return bytes;
}

GDeviceFontDescription Restored(const std::vector<uint8_t>& bytes, bool* good = nullptr) {
  GMemorySource source(bytes.data(), bytes.size());
  auto in = MakeValueInStream(kBinaryKind, source);
  GDeviceFontDescription d;
  d.Restore(*in);
  if (good != nullptr) *good = in->IsGood();
  return d;
}

TEST(DeviceFontDescription, RoundTripsEveryFieldAndItsStoredSizeIsExact) {
  const GDeviceFontDescription d = Courier();
  const std::vector<uint8_t> bytes = Stored(d);
  // The binary stream frames strings as the file form does not: the size counts the file form.
  EXPECT_EQ(d.StoreSize(), 12u + 46u + 7u + 11u + 8u);
  bool good = false;
  const GDeviceFontDescription back = Restored(bytes, &good);
  EXPECT_TRUE(good);
  EXPECT_TRUE(back.Equals(&d));
  EXPECT_EQ(back.GetSelectionTemplate(), "\x1b(s#HEIGHTV");
  EXPECT_EQ(back.GetSymbolSets(), (std::vector<int32_t>{21, 8}));
  EXPECT_EQ(back.GetSubstituteId(), 7);
  EXPECT_EQ(back.GetFontType(), 2);
}

TEST(DeviceFontDescription, AVersionOneRecordEndsWithTheHeight) {
  std::vector<uint8_t> bytes = Stored(Courier());
  // The class version follows the 12-byte object part; a version-1 record lacks the last 6 bytes.
  bytes[12] = 1;
  bytes.resize(bytes.size() - 6);
  bool good = false;
  const GDeviceFontDescription back = Restored(bytes, &good);
  EXPECT_TRUE(good);
  EXPECT_EQ(back.GetTypefaceName(), "Courier");
  EXPECT_EQ(back.GetWeight(), 400);
  EXPECT_EQ(back.IsScalable(), 1);
  EXPECT_EQ(back.GetSubstituteId(), 0);
  EXPECT_EQ(back.GetFontType(), 0);

  // Version 0 reads nothing after the version.
  bytes[12] = 0;
  EXPECT_EQ(Restored(bytes).GetTypefaceName(), "");
}

TEST(DeviceFontDescription, AHostileSymbolSetCountFailsTheRestore) {
  std::vector<uint8_t> bytes = Stored(Courier());
  // The count follows the object part (12), the version (4), both strings (the binary form writes each
  // length twice: 8 + 7 and 8 + 11) and the default symbol set (4).
  const size_t countAt = 12 + 4 + 15 + 19 + 4;
  bytes[countAt] = 0xFF;
  bytes[countAt + 1] = 0xFF;
  bytes[countAt + 2] = 0xFF;
  bytes[countAt + 3] = 0x7F;
  bool good = true;
  Restored(bytes, &good);
  EXPECT_FALSE(good);
}

TEST(DeviceFontDescription, EqualityTakesTheSymbolSetsInOrder) {
  EXPECT_FALSE(Courier({21, 8}).Equals(&static_cast<const GObject&>(Courier({8, 21}))));
  GDeviceFontDescription copy;
  copy = Courier({21, 8});
  EXPECT_TRUE(copy.Equals(&static_cast<const GObject&>(Courier({21, 8}))));
  const GDeviceFontDescription other("Courier", "\x1b(s#HEIGHTV", 21, {21, 8}, 400, 0, 16, 1, 1, 0, 8, 2);
  EXPECT_FALSE(other.Equals(&copy));  // the substitute id counts
}

}  // namespace
