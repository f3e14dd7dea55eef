/*
 * Checks a display string, which holds a code and two texts, and the attribute that wraps one
 * under an id of its own. The tests cover equality, the stored bytes, round trips, copying and how
 * the attribute answers a visitor.
 */
#include "core/dispstr.h"

#include <gtest/gtest.h>

#include "attrtest.h"

namespace {

using DisplayStringTest = SettingsTest;

TEST_F(DisplayStringTest, EqualityComparesCodeAndBothTexts) {
  // Rows after the first differ from the base in one field, letter case included, and run against
  // both the string and the attribute.
  const struct {
    uint16_t code;
    const char *text, *second;
    bool equal;
  } cases[] = {
      {5, "Tray 1", "T1", true}, {5, "Tray 1", "T2", false}, {5, "tray 1", "T1", false},
      {6, "Tray 1", "T1", false}, {5, "Tray 1", "", false},
  };
  GDisplayString base(5, "Tray 1", "T1");
  GDisplayStringAttribute base_attr(3, 5, "Tray 1", "T1");
  for (const auto& c : cases) {
    GDisplayString d(c.code, c.text, c.second);
    EXPECT_EQ(base.Equals(&d), c.equal) << c.text << "/" << c.second;
    GDisplayStringAttribute a(3, c.code, c.text, c.second);
    EXPECT_EQ(base_attr.Equals(&a), c.equal) << c.text << "/" << c.second;
  }
  // The attribute also compares its own id, so 4 against 3 is enough to differ.
  GDisplayStringAttribute other_id(4, 5, "Tray 1", "T1");
  EXPECT_FALSE(base_attr.Equals(&other_id));
}

TEST_F(DisplayStringTest, NoTextsStoreAsEmptyAndTheCodeIsUnsigned) {
  // 65535 is stored as FFFF and would come back as -1 if read as a signed 16-bit number.
  GDisplayString d(65535, nullptr, nullptr);
  d.SetSerial(2);
  EXPECT_EQ(StoreToBytes(&d, kBinaryKind),
            Hex("3A 1203 7B 01000000 00000000 02000000 01000000 00000000 00000000 00000000 00000000 FFFF 7D"));
  // This is 26, against 39 bytes in the stream above, so StoreSize is not the stream length.
  EXPECT_EQ(d.StoreSize(), 12u + 14u);
  GCountedPtr back = RoundTrip(&d, kPortableKind);
  ASSERT_TRUE(back);
  EXPECT_EQ(back.As<GDisplayString>()->GetCode(), 65535);
}

TEST_F(DisplayStringTest, AttributeWrapsItsStringAndIsNeverVisited) {
  GDisplayStringAttribute a(9, 1, "x", "y");
  RecordingVisitor visitor;
  EXPECT_EQ(a.Accept(visitor), 0);
  EXPECT_TRUE(visitor.calls.empty());
  GDisplayString replacement(2, "p", "q");
  replacement.SetSerial(44);
  a.SetDisplayString(replacement);
  EXPECT_TRUE(a.GetDisplayString().Equals(&replacement));
  // The serial number travels with the replacement string and is checked separately from equality.
  EXPECT_EQ(a.GetDisplayString().GetSerial(), 44u);
  GDisplayStringAttribute copy(a);
  EXPECT_TRUE(copy.Equals(&a));
  EXPECT_EQ(copy.GetSerial(), a.GetSerial());
  for (int kind : {kPortableKind, kBinaryKind, kEndianKind}) {
    GCountedPtr back = RoundTrip(&a, kind);
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->Equals(&a)) << kind;
    EXPECT_EQ(back.As<GDisplayStringAttribute>()->GetDisplayString().GetSerial(), 44u);
  }
}

}  // namespace
