/*
 * Pins down the rules the object classes build on: how serials are drawn, copied and restored, how
 * reference counts decide deletion, how the class factory resolves ids and names, and how leaves
 * and composites answer searches. RefCount is the number of holders minus one, so a fresh object
 * has -1 and the first GCountedPtr or composite brings it to 0. Two pieces of state outlive a
 * test: the factory, which the fixture fills before each test, and the counter
 * GTestLeaf::destroyed, which a test resets before relying on it.
 */
#include <gtest/gtest.h>

#include "core/compos.h"
#include "core/objstream.h"
#include "testclasses.h"

namespace {

class ObjectTest : public ::testing::Test {
 protected:
  void SetUp() override { RegisterTestClasses(); }
};

TEST_F(ObjectTest, SerialsAreDrawnInOrderAndCopiedByCopies) {
  GTestLeaf a(4);
  GTestLeaf b;
  EXPECT_NE(a.GetSerial(), 0u);
  // Holds only while nothing else draws a serial between the two constructions.
  EXPECT_EQ(b.GetSerial(), a.GetSerial() + 1);
  // Copying a leaf keeps its id and serial, but not its holders: the count starts again at -1.
  GTestLeaf c(a);
  EXPECT_EQ(c.GetSerial(), a.GetSerial());
  EXPECT_EQ(c.GetId(), 4);
  EXPECT_EQ(c.RefCount(), -1);

  MPersistentComposite comp(9);
  comp.AddChild(new GTestLeaf(1));
  // A deep copy keeps the id, draws a new serial and copies the children instead of sharing them,
  // so both trees can be deleted independently.
  std::unique_ptr<GObject> deep(comp.DeepCopy());
  EXPECT_EQ(deep->GetId(), 9);
  EXPECT_NE(deep->GetSerial(), comp.GetSerial());
  EXPECT_EQ(deep->GetCount(), 1u);
  EXPECT_NE(static_cast<MPersistentComposite*>(deep.get())->ChildAt(0), comp.ChildAt(0));
}

TEST_F(ObjectTest, RootPartRestoreKeepsOrReplacesSerialByVersionAndValue) {
  struct Case {
    const char* bytes;  // root part: version, id, serial
    int32_t id;
    bool keeps_serial;
    // Not looked at when keeps_serial is set.
    uint32_t serial;
  } cases[] = {
      {"01000000 07000000 00000000", 7, true, 0},
      {"01000000 07000000 05000000", 7, false, 5},
      {"02000000 07000000 05000000", 3, true, 0},  // another version: nothing changes
  };
  for (const auto& c : cases) {
    GObject o(3);
    const uint32_t drawn = o.GetSerial();
    // Twelve bytes, three little-endian numbers. A stored serial of 0 leaves the drawn one in
    // place, 5 replaces it, and version 2 makes Restore ignore the id as well, so the id stays 3.
    auto bytes = Hex(c.bytes);
    GMemorySource src(bytes);
    auto s = MakeValueInStream(kBinaryKind, src);
    o.Restore(*s);
    EXPECT_EQ(o.GetId(), c.id) << c.bytes;
    EXPECT_EQ(o.GetSerial(), c.keeps_serial ? drawn : c.serial) << c.bytes;
  }
}

TEST_F(ObjectTest, FactoryFirstRegistrationOfAnIdWinsAndNamesStillCreateEach) {
  auto make_leaf = []() -> GObject* { return new GTestLeaf(); };
  auto make_other = []() -> GObject* { return new GTestOther(); };
  GClassFactory::Register(make_leaf, 3790, "GTestFirst");
  // Same id, different name: creation by id 3790 keeps giving the first class, while the second
  // can still be reached by its name.
  GClassFactory::Register(make_other, 3790, "GTestSecond");
  std::unique_ptr<GObject> by_id(GClassFactory::Create(3790));
  std::unique_ptr<GObject> by_name(GClassFactory::Create("GTestSecond"));
  EXPECT_NE(dynamic_cast<GTestLeaf*>(by_id.get()), nullptr);
  EXPECT_NE(dynamic_cast<GTestOther*>(by_name.get()), nullptr);
  EXPECT_EQ(GClassFactory::NameOf(3790), "GTestFirst");
  EXPECT_EQ(GClassFactory::IdOf("GTestSecond"), 3790);
  // "NoID" and 32768 are the answers for an unknown id and an unknown name.
  EXPECT_EQ(GClassFactory::NameOf(3999), "NoID");
  EXPECT_EQ(GClassFactory::IdOf("GNothing"), 32768);
  EXPECT_EQ(GClassFactory::Create(3999), nullptr);
  EXPECT_EQ(GClassFactory::Create(classid::kCountedPtr), nullptr);  // registered, but never created
  EXPECT_EQ(GClassFactory::Create("GCountedPtr"), nullptr);
  // The factory is shared by the tests, and a leftover entry would keep it alive in the test that
  // expects it to vanish once its classes are gone.
  GClassFactory::UnregisterById(3790);
  GClassFactory::UnregisterByName("GTestFirst");
  GClassFactory::UnregisterByName("GTestSecond");
}

TEST_F(ObjectTest, UnregisteringEveryClassDropsTheFactoryAndRegisteringMakesANewOne) {
  const GClassEntry test_entries[] = {GTestLeaf::ClassEntry(), GTestOther::ClassEntry()};
  // The factory disappears with its last entry, so both the test classes and the core classes have
  // to go. Create then answers null.
  GClassFactory::Unregister(test_entries);
  GClassFactory::Unregister(CoreClassEntries());
  EXPECT_FALSE(GClassFactory::Exists());
  EXPECT_EQ(GClassFactory::Create(752), nullptr);
  // Builds a new factory, which shows that dropping it is not final.
  RegisterTestClasses();
  EXPECT_TRUE(GClassFactory::Exists());
  std::unique_ptr<GObject> c(GClassFactory::Create(752));
  EXPECT_NE(dynamic_cast<MPersistentComposite*>(c.get()), nullptr);
}

TEST_F(ObjectTest, CountedPointersDeleteWithTheLastHolderOnly) {
  GTestLeaf::destroyed = 0;
  auto* leaf = new GTestLeaf(1);
  {
    GCountedPtr a(leaf);
    EXPECT_EQ(leaf->RefCount(), 0);
    {
      GCountedPtr b(a);
      EXPECT_EQ(leaf->RefCount(), 1);
    }
    EXPECT_EQ(leaf->RefCount(), 0);
    EXPECT_EQ(GTestLeaf::destroyed, 0);
    const GCountedPtr& same = a;
    // Self-assignment must not release first: with a single holder, that would delete the leaf
    // before it could be held again.
    a = same;  // the same object: nothing
    EXPECT_EQ(leaf->RefCount(), 0);
  }
  EXPECT_EQ(GTestLeaf::destroyed, 1);

  GCountedPtr held(new GTestLeaf(2));
  // The copy has no holder (-1), so the caller has to delete it.
  GObject* copy = held.DetachCopy();
  EXPECT_EQ(copy->RefCount(), -1);
  EXPECT_NE(copy, held.Get());
  delete copy;
}

TEST_F(ObjectTest, LeafSearchesAnswerTheLeafItself) {
  // Held by nobody until SelectById puts it into a composite, which then deletes it. For that
  // reason the checks on leaf stay within the lifetime of sel.
  auto* leaf = new GTestLeaf(7);
  EXPECT_EQ(leaf->FindById(7), leaf);
  EXPECT_EQ(leaf->FindById(8), nullptr);
  EXPECT_EQ(leaf->FindByClassId(GTestLeaf::kClassId), leaf);
  EXPECT_EQ(leaf->FindIsA(classid::kObject), leaf);
  EXPECT_FALSE(leaf->FindCountedById(8));
  EXPECT_EQ(leaf->GetCount(), 1u);
  EXPECT_EQ(leaf->GetTotalCount(), 1u);
  // A leaf counts as one object, yet its iterator has nothing to visit because it covers children
  // only.
  auto it = leaf->CreateIterator();
  EXPECT_FALSE(it->Next());
  EXPECT_EQ(it->Current(), nullptr);

  std::unique_ptr<MPersistentComposite> sel(leaf->SelectById(7));
  ASSERT_NE(sel, nullptr);
  EXPECT_EQ(sel->ChildAt(0), leaf);
  EXPECT_EQ(leaf->RefCount(), 0);  // the new composite owns it now
  EXPECT_EQ(leaf->SelectById(8), nullptr);
}

TEST_F(ObjectTest, ALeafRefusingAChildReleasesIt) {
  GTestLeaf::destroyed = 0;
  GTestLeaf leaf(1);
  // AddChild takes over its argument even when it refuses it: a child without a holder is deleted
  // at once, while one held elsewhere, as below, survives with its count unchanged.
  leaf.AddChild(new GTestLeaf(2));
  EXPECT_EQ(GTestLeaf::destroyed, 1);
  GCountedPtr shared(new GTestLeaf(3));
  leaf.AddChild(shared.Get());
  EXPECT_EQ(shared->RefCount(), 0);
}

TEST_F(ObjectTest, KindsFollowTheClassChain) {
  MPersistentComposite c;
  EXPECT_TRUE(c.IsKindOf(752));
  EXPECT_TRUE(c.IsKindOf(751));
  EXPECT_FALSE(c.IsKindOf(3001));
  EXPECT_EQ(c.TypeId(), 752);
  EXPECT_EQ(c.GetClassId(), 752);
  GObject root;
  EXPECT_EQ(root.TypeId(), classid::kCollectable);
  EXPECT_TRUE(GCountedPtr().IsKindOf(773));
  // Version, id and serial, four bytes each.
  EXPECT_EQ(root.StoreSize(), 12u);
}

TEST_F(ObjectTest, TypedLookupTreatsAnotherClassUnderTheIdAsAbsent) {
  MPersistentComposite tree;
  tree.AddChild(new GTestOther());
  tree.ChildAt(0)->SetId(40);
  tree.AddChild(new GTestLeaf(41));
  // Id 40 exists but belongs to a GTestOther, so the lookup answers null instead of a wrongly
  // typed pointer.
  EXPECT_EQ(FindKind<GTestLeaf>(&tree, 40), nullptr);
  EXPECT_NE(FindKind<GTestOther>(&tree, 40), nullptr);
  EXPECT_EQ(FindKind<GTestLeaf>(&tree, 41), tree.ChildAt(1));
  EXPECT_EQ(FindKind<GTestLeaf>(&tree, 42), nullptr);
}

TEST_F(ObjectTest, RecurseChildrenClearsEverySerial) {
  MPersistentComposite tree;
  auto* sub = new MPersistentComposite();
  sub->AddChild(new GTestLeaf(1));
  tree.AddChild(sub);
  // Sets the serial to 0 on the tree itself and on everything below it, nested composites
  // included.
  tree.RecurseChildren();
  EXPECT_EQ(tree.GetSerial(), 0u);
  EXPECT_EQ(sub->GetSerial(), 0u);
  EXPECT_EQ(sub->ChildAt(0)->GetSerial(), 0u);
}

}  // namespace
