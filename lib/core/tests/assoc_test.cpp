/*
 * Checks how association lists and resource mapping lists treat duplicate keys, who owns an entry
 * after it is added, refused or removed, and what comes back from storing. The steps within a test
 * build on each other, so the expected counts and lookups depend on their order. Duplicates that
 * the lists' own add calls would replace or refuse are put in through Children().Append.
 */
#include "core/assoc.h"

#include <gtest/gtest.h>

#include "attrtest.h"
#include "core/modelrec.h"
#include "core/valattr.h"

namespace {

using AssociationTest = SettingsTest;

MPersistentAssociation* Pair(int32_t key, const char* value) {
  return new MPersistentAssociation(new GPersistableLong(key), new GSelectionString(value, 0, 0), 0);
}

// A null or differently typed value gives null, which EXPECT_STREQ reports as a mismatch instead
// of crashing.
const char* ValueText(GObject* value) {
  auto* s = dynamic_cast<GSelectionString*>(value);
  return s != nullptr ? s->GetString().c_str() : nullptr;
}

TEST_F(AssociationTest, SetAssociationReplacesAnEqualKeyAtTheEnd) {
  MAssociationList list(93);
  list.SetAssociation(Pair(30, "Upper"));
  list.SetAssociation(Pair(31, "Lower"));
  list.SetAssociation(Pair(30, "Face down"));
  ASSERT_EQ(list.GetCount(), 2u);
  GPersistableLong k30(30), k31(31), k32(32);
  EXPECT_STREQ(ValueText(list.FindValue(&k30)), "Face down");
  // The replacement is appended, not put in the old slot: keys 30, 31 become 31, 30, so key 30 is
  // now at index 1.
  EXPECT_EQ(list.ChildAt(1), list.FindAssociation(&k30));
  EXPECT_STREQ(ValueText(list.FindValue(&k31)), "Lower");
  EXPECT_EQ(list.FindValue(&k32), nullptr);
  // AddChild takes associations only.
  list.AddChild(new GValueAttribute(1, 2));
  // The count goes from 2 to 3 with this pair alone; the value attribute before it was not taken.
  list.AddChild(Pair(32, "Stacker"));
  EXPECT_EQ(list.GetCount(), 3u);
  // Removal hands the association to the caller.
  std::unique_ptr<MPersistentAssociation> removed(list.RemoveKey(&k31));
  ASSERT_NE(removed, nullptr);
  EXPECT_STREQ(ValueText(removed->GetValue()), "Lower");
  // The probe's value differs from the stored "Stacker", so finding the pair shows that only the
  // key is matched.
  std::unique_ptr<MPersistentAssociation> probe(Pair(32, "any"));
  std::unique_ptr<MPersistentAssociation> by_pair(list.RemoveAssociation(probe.get()));
  ASSERT_NE(by_pair, nullptr);
  EXPECT_EQ(list.GetCount(), 1u);
  EXPECT_EQ(list.RemoveKey(&k32), nullptr);
}

TEST_F(AssociationTest, CopiesHaveObjectIdZeroAndOwnCopies) {
  MPersistentAssociation a(new GPersistableLong(1), new GSelectionString("x", 2, 5), 44);
  MPersistentAssociation copy(a);
  EXPECT_EQ(copy.GetId(), 0);
  EXPECT_NE(copy.GetSerial(), a.GetSerial());
  EXPECT_NE(copy.GetKey(), a.GetKey());
  EXPECT_TRUE(copy.GetKey()->Equals(a.GetKey()));
  EXPECT_FALSE(copy.Equals(&a));  // the object ids differ
  // Starting from a null key and value shows that assignment creates both, as copies of its own.
  MPersistentAssociation b(nullptr, nullptr, 0);
  b = copy;
  EXPECT_TRUE(b.Equals(&copy));
  EXPECT_NE(b.GetValue(), copy.GetValue());
}

TEST_F(AssociationTest, StoredListsRestoreAsStoredIncludingEqualKeys) {
  MAssociationList list(85);
  list.SetAssociation(Pair(1, "a"));
  list.SetAssociation(Pair(2, "b"));
  for (int kind : {kPortableKind, kBinaryKind, kEndianKind}) {
    GCountedPtr back = RoundTrip(&list, kind);
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->Equals(&list)) << kind;
  }
  // Restoring appends directly: two associations with the same key both come back, lookups find the
  // first.
  list.Children().Append(Pair(1, "second"));
  // The list now holds keys 1, 2, 1. A restore that went through SetAssociation would merge the
  // equal keys and give a count of 2.
  GCountedPtr back = RoundTrip(&list, kBinaryKind);
  ASSERT_TRUE(back);
  auto* r = back.As<MAssociationList>();
  EXPECT_EQ(r->GetCount(), 3u);
  GPersistableLong k1(1);
  EXPECT_STREQ(ValueText(r->FindValue(&k1)), "a");
}

TEST_F(AssociationTest, MappingListsAreUniqueByKeyId) {
  GResourceMapping def;
  EXPECT_EQ(def.GetResourceId(), 268435455);
  EXPECT_EQ(def.GetMappedId(), 0);
  EXPECT_EQ(def.GetKeyId(), 0);

  GResourceMappingList list(84);
  EXPECT_EQ(list.Add(new GResourceMapping(100, 7, 1, 0)), 1);
  // The rows run against one growing list that starts with resource 100, mapped 7, key 1. Rows
  // three and five are accepted, which leaves three mappings with keys 1, 2 and 3.
  const struct {
    int32_t resource;
    int16_t mapped, key;
    bool unique_key;  // AddUniqueKey instead of Add
    int expected;
  } cases[] = {
      {200, 8, 1, false, 0},  // key id present
      {100, 8, 2, false, 0},  // resource id present
      {100, 8, 2, true, 1},   // only the key id counts
      {300, 9, 1, true, 0},
      {400, 7, 3, false, 1},  // the mapped id may repeat
  };
  for (const auto& c : cases) {
    auto* m = new GResourceMapping(c.resource, c.mapped, c.key, 0);
    const int added = c.unique_key ? list.AddUniqueKey(m) : list.Add(m);
    EXPECT_EQ(added, c.expected) << c.resource << "/" << c.key;
    if (added == 0) delete m;  // refused: still the caller's
  }
  EXPECT_EQ(list.GetCount(), 3u);
  list.AddChild(new GResourceMapping(500, 1, 9, 0));  // AddChild adds nothing
  EXPECT_EQ(list.GetCount(), 3u);
  // Keys 1 and 3 both have mapped id 7; the earlier entry is found.
  EXPECT_EQ(list.FindByMappedId(7)->GetKeyId(), 1);
  EXPECT_EQ(list.FindByKeyId(3)->GetResourceId(), 400);
  EXPECT_EQ(list.FindByResourceId(100)->GetKeyId(), 1);
  EXPECT_EQ(list.FindByKeyId(99), nullptr);
  std::unique_ptr<GResourceMapping> removed(list.RemoveByKeyId(2));
  ASSERT_NE(removed, nullptr);
  EXPECT_EQ(removed->GetResourceId(), 100);
  EXPECT_EQ(removed->RefCount(), -1);
  // Again the first match goes, key 1, so resource 400 is still there for the next removal.
  std::unique_ptr<GResourceMapping> by_mapped(list.RemoveByMappedId(7));
  EXPECT_EQ(by_mapped->GetKeyId(), 1);
  std::unique_ptr<GResourceMapping> by_resource(list.RemoveByResourceId(400));
  ASSERT_NE(by_resource, nullptr);
  EXPECT_EQ(list.GetCount(), 0u);
  EXPECT_EQ(list.RemoveByResourceId(400), nullptr);
}

TEST_F(AssociationTest, MappingLayout) {
  GResourceMapping m(-1, -2, -3, 6);
  // A fixed serial lets the stored form be compared with constant bytes.
  m.SetSerial(1);
  EXPECT_EQ(StoreToBytes(&m, kBinaryKind),
            Hex("3A EC03 7B 01000000 06000000 01000000 01000000 FFFFFFFF FEFF FDFF 7D"));
  // StoreSize is 5 less than the 29 bytes expected above.
  EXPECT_EQ(m.StoreSize(), 24u);
  GResourceMappingList list(84);
  list.Add(new GResourceMapping(1, 2, 3, 0));
  list.Children().Append(new GResourceMapping(1, 2, 3, 0));  // a stored list may hold what Add refuses
  GCountedPtr back = RoundTrip(&list, kPortableKind);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->GetCount(), 2u);
  EXPECT_TRUE(back->Equals(&list));
}

}  // namespace
