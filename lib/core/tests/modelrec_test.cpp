/*
 * Checks the record classes of a model tree in three ways: how values are set, compared and
 * copied, the exact bytes they store, and what comes back when bytes are restored. The layout
 * tests compare StoreToBytes with a hand-written byte string and feed similar strings to
 * RestoreFromBytes, including some whose stored length exceeds the input. The last test hangs many
 * record classes under one GConfiguration and sends the tree through RoundTrip in three encodings.
 * Restoring creates objects by class id, so the classes have to be registered with GClassFactory
 * first.
 */
#include "core/modelrec.h"

#include <gtest/gtest.h>

#include <cstring>

#include "attrtest.h"
#include "core/assoc.h"
#include "core/attrib.h"
#include "core/localeinfo.h"

namespace {

using RecordsTest = SettingsTest;

TEST(Records, ConfigurationRefusesEqualLeavesButNotConfigurations) {
  GConfiguration config(198);
  config.AddChild(new GPersistableLong(5));
  config.AddChild(new GPersistableLong(5));  // equal: deleted
  config.AddChild(new GPersistableLong(6));
  config.AddChild(new GConfiguration(3));
  config.AddChild(new GConfiguration(3));  // a configuration is always added
  // Null adds nothing, so the count ends at 4: the leaves 5 and 6 and both configurations.
  config.AddChild(nullptr);
  EXPECT_EQ(config.GetCount(), 4u);
}

TEST(Records, CapabilityBits) {
  // Id 113 with 8 bits, numbered 0 to 7, so bit 8 is outside and reads as unsupported.
  GCapabilities c(113, 8);
  EXPECT_FALSE(c.IsSupported(8));
  // Setting a bit past the end grows the record just far enough: bit 9 makes the length 10.
  c.Set(9);
  EXPECT_EQ(c.GetLength(), 10u);
  EXPECT_TRUE(c.IsSupported(9));
  c.Set({1, 3});
  // Clearing does not grow the record. Bit 40 is passed over and bit 3 goes off again, which
  // leaves bits 1 and 9 for the count of 2.
  c.Clear({3, 40});
  EXPECT_EQ(c.GetLength(), 10u);
  EXPECT_EQ(c.CountSet(), 2u);
  EXPECT_TRUE(c.AllSet({1, 9}));
  EXPECT_FALSE(c.AllSet({1, 3}));
  EXPECT_TRUE(c.AnySet({3, 9}));
  EXPECT_FALSE(c.AllInside({1, 10}));
  GCapabilities d(113, 10, {1, 9});
  EXPECT_TRUE(c.Equals(&d));
  // The same bits under another length make an unequal record.
  GCapabilities e(113, 11, {1, 9});
  EXPECT_FALSE(c.Equals(&e));
  c.Set(0xFFFFFFFFu);  // beyond what a record holds: ignored
  EXPECT_EQ(c.GetLength(), 10u);
}

TEST_F(RecordsTest, CapabilityLayoutAndRestore) {
  GCapabilities c(113, 9, 8);
  c.SetSerial(1);
  // Framing is ':' (3A), the class id 1003 as EB03 and '{' (7B), closed by '}' (7D). Inside come
  // the root part (version 1, id 113, serial 1), the record's version 1 and the length 9. Bits
  // fill bytes from the lowest bit up, so bit 8 is the lowest bit of the second byte: 00 01.
  EXPECT_EQ(StoreToBytes(&c, kBinaryKind), Hex("3A EB03 7B 01000000 71000000 01000000 01000000 09000000 00 01 7D"));
  // StoreSize leaves out the framing: 22 bytes here, while the stored form has 27.
  EXPECT_EQ(c.StoreSize(), 12u + 8u + 2u);
  std::string error;
  GCountedPtr p = RestoreFromBytes(Hex("3A EB03 7B 01000000 71000000 01000000 01000000 09000000 00 01 7D"),
                                   kBinaryKind, &error);
  ASSERT_TRUE(p) << error;
  EXPECT_TRUE(p.As<GCapabilities>()->IsSupported(8));
  EXPECT_FALSE(p.As<GCapabilities>()->IsSupported(0));
  // A stored length of 0 keeps the bits the record had.
  GCapabilities target(1, 4, 2);
  // Root part (version 1, id 1, serial 0), record version 1, length 0. There is no framing because
  // Restore is called on the object directly.
  auto bytes = Hex("01000000 01000000 00000000 01000000 00000000");
  GMemorySource src(bytes);
  auto in = MakeValueInStream(kBinaryKind, src);
  target.Restore(*in);
  EXPECT_TRUE(target.IsSupported(2));
  EXPECT_EQ(target.GetLength(), 4u);
  // A length beyond the input fails without allocating for it.
  EXPECT_FALSE(RestoreFromBytes(Hex("3A EB03 7B 01000000 71000000 01000000 01000000 FFFFFFFF 00 01 7D"), kBinaryKind));
}

TEST(Records, PersistableNumbersCompareByValue) {
  GPersistableLong minus(-1), zero(0);
  EXPECT_EQ(minus.CompareTo(&zero), -1);
  EXPECT_EQ(zero.CompareTo(&minus), 1);
  // As a signed number 0xFFFFFFFF would be -1 and sort below 0, so the unsigned class needs its
  // own comparison.
  GPersistableULong big(0xFFFFFFFFu), uzero(0);
  EXPECT_EQ(big.CompareTo(&uzero), 1);
  EXPECT_EQ(uzero.CompareTo(&big), -1);
  GPersistableLong a(7), b(7);
  // Equals takes the id into account, while EqualsSameType looks at class and value and ignores
  // the id.
  b.SetId(3);
  EXPECT_FALSE(a.Equals(&b));
  EXPECT_TRUE(a.EqualsSameType(&b));
  GPersistableULong c(7);
  EXPECT_FALSE(a.EqualsSameType(&c));
  // A nonzero id on the source shows that the copy starts with id 0 instead of inheriting it. The
  // copy draws a serial of its own too.
  a.SetId(9);
  GPersistableLong copy(a);
  EXPECT_EQ(copy.GetId(), 0);
  EXPECT_NE(copy.GetSerial(), a.GetSerial());
}

TEST(Records, BinaryDataOwnsCopiesAndDetaches) {
  auto* bytes = new uint8_t[3]{1, 2, 3};
  // Three bytes, owner flag 1 (the record frees them) and id 8.
  GBinaryData data(bytes, 3, 1, 8);
  GBinaryData copy(data);
  EXPECT_EQ(copy.GetId(), 0);
  EXPECT_EQ(copy.GetOwner(), 1);
  EXPECT_NE(copy.GetData(), data.GetData());
  // Has to run before data.Set below, which frees the array that bytes points to.
  EXPECT_EQ(std::memcmp(copy.GetData(), bytes, 3), 0);
  // The copy began with id 0, and equality needs the ids to match.
  copy.SetId(8);
  EXPECT_TRUE(copy.Equals(&data));
  // Detach hands the array to the caller, who must free it, and leaves the record empty.
  std::unique_ptr<uint8_t[]> taken(copy.Detach());
  EXPECT_EQ(copy.GetSize(), 0u);
  EXPECT_EQ(copy.GetData(), nullptr);
  EXPECT_EQ(taken[2], 3);
  uint8_t borrowed[2] = {9, 9};
  data.Set(borrowed, 2, 0);  // the owned bytes are freed, the new ones stay the caller's
  EXPECT_EQ(data.GetSize(), 2u);
  data.Clear();
  EXPECT_EQ(data.GetOwner(), 0);
}

TEST_F(RecordsTest, BinaryDataLayoutAndBoundedRestore) {
  auto* bytes = new uint8_t[3]{0x00, 0x20, 0xFF};
  GBinaryData data(bytes, 3, 1, 2);
  data.SetSerial(1);
  // After the root part (version 1, id 2, serial 1) come the record's version, the size 3, the
  // owner flag 1 and then the raw bytes.
  EXPECT_EQ(StoreToBytes(&data, kBinaryKind),
            Hex("3A 0400 7B 01000000 02000000 01000000 01000000 03000000 01000000 00 20 FF 7D"));
  EXPECT_EQ(data.StoreSize(), 12u + 12u + 3u);
  for (int kind : {kPortableKind, kBinaryKind, kEndianKind}) {
    GCountedPtr back = RoundTrip(&data, kind);
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->Equals(&data)) << kind;
  }
  // Stored with owner flag 0, restored bytes still belong to the record (no leak), the flag as stored.
  std::string error;
  GCountedPtr p = RestoreFromBytes(Hex("3A 0400 7B 01000000 02000000 01000000 01000000 02000000 00000000 41 42 7D"),
                                   kBinaryKind, &error);
  ASSERT_TRUE(p) << error;
  EXPECT_EQ(p.As<GBinaryData>()->GetOwner(), 0);
  EXPECT_EQ(p.As<GBinaryData>()->GetSize(), 2u);
  // The size field reads 0x7FFFFFFF while a single data byte follows, so the restore has to fail.
  EXPECT_FALSE(RestoreFromBytes(Hex("3A 0400 7B 01000000 02000000 01000000 01000000 FFFFFF7F 01000000 41 7D"),
                                kBinaryKind));
}

TEST(Records, VersionInfoNumbersAndTexts) {
  GPMDVersionInfo v(0x00020005, 0xFFFF0001, 1, 0);
  // The increments answer the value from before the step: 5 here, while the stored minor becomes
  // 6.
  EXPECT_EQ(v.IncrementFirstMinor(), 5);
  EXPECT_EQ(v.GetFirstVersion(), 0x00020006u);
  // Raising the major number resets the minor one, so 0x00020006 becomes 0x00030000.
  EXPECT_EQ(v.IncrementFirstMajor(), 2);
  EXPECT_EQ(v.GetFirstVersion(), 0x00030000u);
  EXPECT_EQ(v.IncrementSecondMajor(), 0xFFFF);  // at its limit: unchanged
  EXPECT_EQ(v.GetSecondVersion(), 0xFFFF0001u);
  GPMDVersionInfo full(0x0001FFFF, 0, 1, 0);
  // A minor number at 0xFFFF stays there and does not carry into the major half.
  EXPECT_EQ(full.IncrementFirstMinor(), 0xFFFF);
  EXPECT_EQ(full.GetFirstVersion(), 0x0001FFFFu);
  for (const char* t : {"a", "b", "a", "c", "a"}) v.AppendText(t);
  EXPECT_EQ(v.IndexOfText("c"), 3);
  EXPECT_EQ(v.IndexOfText("z"), -1);
  EXPECT_EQ(v.CountText("a"), 3u);
  // RemoveText takes out one match and answers 1, or 0 when there is none. Of the three "a" texts,
  // two are left for RemoveAllText.
  EXPECT_EQ(v.RemoveText("a"), 1);
  EXPECT_EQ(v.RemoveAllText("a"), 2u);
  EXPECT_EQ(v.GetTexts(), (std::vector<std::string>{"b", "c"}));
  EXPECT_EQ(v.RemoveText("a"), 0);
}

TEST(Records, DescriptorsCompareByName) {
  // Number and data differ between a and b, yet they are equal: the name alone decides equality
  // and order.
  GPMLDescriptor a(u"OID.1", 1, "data"), b(u"OID.1", 2, "other"), c(u"OID.2", 1, "data");
  EXPECT_TRUE(a.Equals(&b));
  EXPECT_FALSE(a.Equals(&c));
  EXPECT_TRUE(a < c);
  EXPECT_FALSE(c < a);
}

TEST(Records, LibraryVersion) {
  uint32_t first = 0, second = 0;
  GetLibraryVersion(first, second);
  EXPECT_EQ(first, 0x40002u);
  EXPECT_EQ(second, 0x10008u);
  // Date and time are compared with fixed texts, so the library must not derive them from the
  // moment it is built.
  EXPECT_STREQ(GetLibraryBuildDate(), "Jun 29 2001");
  EXPECT_STREQ(GetLibraryBuildTime(), "21:42:28");
}

TEST_F(RecordsTest, ModelTreeOfEveryRecordClassRoundTripsInEachEncoding) {
  GClassFactory::Register(UserInterfaceRecordEntries());
  GConfiguration model(1);
  // 7B and 7D are also the framing characters '{' and '}', so a reader that searched for the
  // closing brace instead of using the stored size would stop too early.
  auto* bytes = new uint8_t[4]{0x7B, 0x7D, 0x0A, 0x80};
  model.AddChild(new GBinaryData(bytes, 4, 1, 2));
  model.AddChild(new GSelectionString("OUTBIN=UPPER", 3, 30));
  auto* version = new GPMDVersionInfo(0x40002, 0x10008, 2, 4);
  version->SetFirstNumber(7);
  version->AppendText("model");
  version->AppendText("");
  model.AddChild(version);
  // Bits 0 and 11 are the first and last of the 12, which covers both ends of the two stored
  // bytes.
  model.AddChild(new GCapabilities(113, 12, {0, 11}));
  model.AddChild(new GConfiguration(5));
  // The explicit length 2 is needed because the data begins with a zero byte, where a plain C
  // string would end. The name holds a character outside ASCII and the number is negative, so both
  // have to survive the portable encoding as well.
  model.AddChild(new GPMLDescriptor(u"1.3.6.1\u00e9", -4, std::string("\0\1", 2)));
  model.AddChild(new GPersistableLong(-9));
  model.AddChild(new GPersistableULong(0xFFFFFFFEu));
  auto* assoc = new MAssociationList(85);
  assoc->SetAssociation(new MPersistentAssociation(new GPersistableLong(1), new GPersistableULong(2), 0));
  model.AddChild(assoc);
  auto* maps = new GResourceMappingList(84);
  maps->Add(new GResourceMapping(10550, 288, 7, 0));
  model.AddChild(maps);
  auto* locale = new GLocaleInfo(11);
  locale->SetSCountry("Deutschland");
  locale->SetLocale(407);
  model.AddChild(locale);
  for (int kind : {kPortableKind, kBinaryKind, kEndianKind}) {
    GCountedPtr back = RoundTrip(&model, kind);
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->Equals(&model)) << kind;
    EXPECT_EQ(back->GetCount(), model.GetCount());
    auto* v = dynamic_cast<GPMDVersionInfo*>(back->FindById(4));
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->GetFirstNumber(), 7u);
    auto* d = dynamic_cast<GPMLDescriptor*>(back->FindByClassId(GPMLDescriptor::kClassId));
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->GetData(), std::string("\0\1", 2));
    EXPECT_EQ(d->GetNumber(), -4);
  }
  // Takes the extra classes out of the shared factory again, so that later tests do not find them
  // registered.
  GClassFactory::Unregister(UserInterfaceRecordEntries());
}

}  // namespace
