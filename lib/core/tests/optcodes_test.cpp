/*
 * Checks the lists of 16-bit option codes kept by GOptMediaComposite and GBookletComposite:
 * reading by index, equality, and the stored form with its version rules. Both carry a source code
 * and a value beside the list. Despite their names they behave as leaves, offering no children to
 * visitors or iterators.
 */
#include "core/optcodes.h"

#include <gtest/gtest.h>

#include "attrtest.h"

namespace {

using OptionCodeListTest = SettingsTest;

TEST(OptionCodeLists, GetAtAnswersMinusOneOutsideTheList) {
  GOptMediaComposite media(3, 0);
  EXPECT_EQ(media.GetAt(0), -1);
  media.Append(10);
  media.Append(11);
  media.Append(12);
  // -1 is also a code that can be stored, as the layout test does, so GetCodeCount is what tells a
  // missing entry from a stored -1.
  const struct {
    int16_t index, code;
  } cases[] = {{0, 10}, {2, 12}, {3, -1}, {-1, -1}, {32767, -1}};
  for (const auto& c : cases) EXPECT_EQ(media.GetAt(c.index), c.code) << c.index;
  EXPECT_EQ(media.GetCodeCount(), 3);
  GBookletComposite booklet(5, 0);
  booklet.AppendPair(2, 4);
  EXPECT_EQ(booklet.GetCodeCount(), 2);
  EXPECT_EQ(booklet.GetAt(0), 2);
  EXPECT_EQ(booklet.GetAt(1), 4);
  EXPECT_EQ(booklet.GetSourceCode(), 5);
}

TEST(OptionCodeLists, EqualityIgnoresTheValueOnly) {
  GOptMediaComposite a(3, 1), b(3, 2), c(4, 1), d(3, 1);
  for (auto* l : {&a, &b, &c, &d}) l->Append(7);
  d.Append(8);
  EXPECT_TRUE(a.Equals(&b));
  EXPECT_FALSE(a.Equals(&c));
  EXPECT_FALSE(a.Equals(&d));
  GBookletComposite other_class(3, 1);
  other_class.AppendPair(7, 7);
  EXPECT_FALSE(a.Equals(&other_class));
  RecordingVisitor visitor;
  // Accept succeeds without calling the visitor, and CreateIterator answers null, so callers must
  // check before using it.
  EXPECT_EQ(a.Accept(visitor), 1);
  EXPECT_TRUE(visitor.calls.empty());
  EXPECT_EQ(a.CreateIterator(), nullptr);
  // A copy owns a list of its own.
  auto copy = std::make_unique<GOptMediaComposite>(a);
  copy->Append(9);
  EXPECT_EQ(a.GetCodeCount(), 1);
}

TEST_F(OptionCodeListTest, LayoutAndVersions) {
  GOptMediaComposite media(3, 4);
  media.SetSerial(2);
  media.Append(10);
  media.Append(-1);
  const std::string attr = "3A 1C03 7B 01000000 00000000 02000000 01000000 01000000";
  EXPECT_EQ(StoreToBytes(&media, kBinaryKind), Hex(attr + " 02000000 0300 0400 02000000 0A00 FFFF 7D"));
  // 20 bytes for the root and attribute parts, 12 for version, source, value and count, and two
  // codes of 2 bytes.
  EXPECT_EQ(media.StoreSize(), 20u + 12u + 4u);
  const struct {
    const char* version_part;
    int16_t source, value;
    std::vector<int16_t> codes;
  } cases[] = {
      {" 01000000 0500 0600 01000000 2100", 5, 6, {33}},
      {" 00000000 0500 0600 00000000", 5, 6, {}},
      {" 03000000 0500 0600", 5, 6, {1, 2}},  // a later version: the old codes stay
  };
  for (const auto& c : cases) {
    GOptMediaComposite target(1, 1);
    // Existing codes 1 and 2 show whether Restore replaced the list, emptied it (count 0) or left
    // it alone.
    target.Append(1);
    target.Append(2);
    auto bytes = Hex("01000000 00000000 02000000 01000000 01000000" + std::string(c.version_part));
    GMemorySource src(bytes);
    auto in = MakeValueInStream(kBinaryKind, src);
    target.Restore(*in);
    EXPECT_EQ(target.GetSourceCode(), c.source);
    EXPECT_EQ(target.GetValue(), c.value);
    ASSERT_EQ(target.GetCodeCount(), static_cast<int16_t>(c.codes.size())) << c.version_part;
    for (size_t i = 0; i < c.codes.size(); ++i) EXPECT_EQ(target.GetAt(static_cast<int16_t>(i)), c.codes[i]);
  }
  // A count beyond the input fails the stream without allocating for it.
  auto hostile = Hex("01000000 00000000 02000000 01000000 01000000 02000000 0500 0600 FFFFFF7F 0100");
  GMemorySource src(hostile);
  auto in = MakeValueInStream(kBinaryKind, src);
  GBookletComposite target(1, 1);
  target.Restore(*in);
  EXPECT_FALSE(in->IsGood());
  // The count claimed 0x7FFFFFFF codes and one was present, and not even that one is kept.
  EXPECT_EQ(target.GetCodeCount(), 0);
}

}  // namespace
