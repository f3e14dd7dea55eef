/*
 * Checks the composite container against a small two-level tree that the fixture rebuilds before
 * each test: searching, selecting, removing, replacing, copying, iterating and growing. The tests
 * compare object addresses as well as contents, because a shared object and a copy of it differ in
 * who must free them. A reference count of -1 means no holder, 0 means one and 1 means two.
 */
#include <gtest/gtest.h>

#include "core/compos.h"
#include "testclasses.h"

namespace {

class CompositeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterTestClasses();
    // Leaves 1, 2, 3 and a child composite (id 50) holding 2 and 4.
    tree_ = std::make_unique<MPersistentComposite>(99);
    for (int id : {1, 2, 3}) tree_->AddChild(new GTestLeaf(id, static_cast<int16_t>(id * 10)));
    sub_ = new MPersistentComposite(50);
    // Repeats id 2 one level down with another value (200, not 20), so a search shows which match
    // it takes first.
    sub_->AddChild(new GTestLeaf(2, 200));
    sub_->AddChild(new GTestLeaf(4, 40));
    tree_->AddChild(sub_);
  }
  std::unique_ptr<MPersistentComposite> tree_;
  // Borrowed pointer into tree_, valid while the tree holds the child composite.
  MPersistentComposite* sub_ = nullptr;
};

TEST_F(CompositeTest, SearchesArePreOrderOverChildrenOnly) {
  EXPECT_EQ(tree_->FindById(2), tree_->ChildAt(1));
  EXPECT_EQ(tree_->FindById(4), sub_->ChildAt(1));
  // The searches skip the root, so its own id 99 finds nothing.
  EXPECT_EQ(tree_->FindById(99), nullptr);
  EXPECT_EQ(tree_->FindById(50), sub_);
  EXPECT_EQ(tree_->FindByClassId(752), sub_);
  EXPECT_EQ(tree_->FindIsA(3001), tree_->ChildAt(0));
  GTestLeaf probe(4, 40);
  EXPECT_EQ(tree_->FindEqual(&probe), sub_->ChildAt(1));
  EXPECT_FALSE(tree_->FindCountedById(2));  // tests the composite itself only
  // Counts the root and the nested nodes: 1 + 3 leaves + sub_ + its 2 leaves = 7, while GetCount
  // takes the 4 direct children.
  EXPECT_EQ(tree_->GetTotalCount(), 7u);
  EXPECT_EQ(tree_->GetCount(), 4u);
}

TEST_F(CompositeTest, SelectCollectsLeavesAndLeavesNothingWhenNoneMatch) {
  std::unique_ptr<MPersistentComposite> sel(tree_->SelectById(2));
  ASSERT_NE(sel, nullptr);
  ASSERT_EQ(sel->GetCount(), 2u);
  EXPECT_EQ(sel->ChildAt(0), tree_->ChildAt(1));
  EXPECT_EQ(sel->ChildAt(1), sub_->ChildAt(0));
  // The selection holds the same leaf as the tree, so two holders give a count of 1.
  EXPECT_EQ(tree_->ChildAt(1)->RefCount(), 1);
  EXPECT_EQ(tree_->SelectById(9), nullptr);
  std::unique_ptr<MPersistentComposite> composites(tree_->SelectByClassId(752));
  EXPECT_EQ(composites, nullptr);  // composites are never collected
}

TEST_F(CompositeTest, RemoveAnswersTheObjectOrACopyWhenStillShared) {
  GObject* only = tree_->ChildAt(0);
  GObject* removed = tree_->RemoveChild(only);
  EXPECT_EQ(removed, only);
  // With its last holder gone, the object itself comes back at count -1 and the caller must delete
  // it.
  EXPECT_EQ(removed->RefCount(), -1);
  delete removed;

  // This extra holder keeps the leaf alive, so the removal hands out a separate copy for the
  // caller to delete, and the original is left with one holder.
  GCountedPtr shared(sub_->ChildAt(1));
  GObject* copy = tree_->RemoveById(4);
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, shared.Get());
  EXPECT_EQ(copy->GetId(), 4);
  EXPECT_EQ(shared->RefCount(), 0);
  EXPECT_EQ(sub_->GetCount(), 1u);
  delete copy;

  // Leaf 1 is already gone, so the first leaf in pre-order is now id 2.
  GObject* by_class = tree_->RemoveByClassId(3001);
  ASSERT_NE(by_class, nullptr);
  EXPECT_EQ(by_class->GetId(), 2);
  delete by_class;
  EXPECT_EQ(tree_->RemoveById(77), nullptr);
}

TEST_F(CompositeTest, ReplaceStoresADeepCopy) {
  GTestLeaf repl(4, 7);
  EXPECT_EQ(tree_->ReplaceById(4, &repl), 1);
  repl.value = 8;
  auto* now = dynamic_cast<GTestLeaf*>(tree_->FindById(4));
  ASSERT_NE(now, nullptr);
  EXPECT_NE(now, &repl);
  EXPECT_EQ(now->value, 7);
  EXPECT_EQ(tree_->ReplaceById(77, &repl), 0);
  // Leaf 1 comes first in pre-order, and the source object carries 8 by now.
  EXPECT_EQ(tree_->ReplaceIsA(3001, &repl), 1);
  EXPECT_EQ(static_cast<GTestLeaf*>(tree_->ChildAt(0))->value, 8);
}

TEST_F(CompositeTest, EqualityFollowsIdsAndChildOrder) {
  auto make = [](std::initializer_list<int> ids) {
    auto c = std::make_unique<MPersistentComposite>(5);
    for (int id : ids) c->AddChild(new GTestLeaf(id));
    return c;
  };
  auto a = make({1, 2});
  auto b = make({1, 2});
  auto c = make({2, 1});
  EXPECT_TRUE(a->Equals(b.get()));
  EXPECT_FALSE(a->Equals(c.get()));
  b->SetId(6);
  EXPECT_FALSE(a->Equals(b.get()));
}

TEST_F(CompositeTest, VectorGrowsBySixtyFourAndResetsToSixtyFour) {
  MPersistentComposite c;
  EXPECT_EQ(c.Children().Capacity(), 10u);
  for (int i = 0; i < 10; ++i) c.AddChild(new GTestLeaf(i));
  EXPECT_EQ(c.Children().Capacity(), 10u);
  // The eleventh child exceeds the 10 slots, and the capacity grows to 10 + 64 = 74.
  c.AddChild(new GTestLeaf(10));
  EXPECT_EQ(c.Children().Capacity(), 74u);
  c.RemoveAll();
  EXPECT_EQ(c.GetCount(), 0u);
  EXPECT_EQ(c.Children().Capacity(), 64u);

  MPersistentComposite empty;
  auto bytes = StoreToBytes(&empty, kBinaryKind);
  GCountedPtr back = RestoreFromBytes(bytes, kBinaryKind);
  ASSERT_NE(back.As<MPersistentComposite>(), nullptr);
  EXPECT_EQ(back.As<MPersistentComposite>()->Children().Capacity(), 64u);
  EXPECT_EQ(empty.GetTotalCount(), 1u);
}

TEST_F(CompositeTest, CopySharesChildrenAndIteratorWalksThem) {
  MPersistentComposite copy(*tree_);
  EXPECT_EQ(copy.GetSerial(), tree_->GetSerial());
  EXPECT_EQ(copy.ChildAt(0), tree_->ChildAt(0));
  EXPECT_EQ(tree_->ChildAt(0)->RefCount(), 1);

  auto it = tree_->CreateIterator();
  // A new iterator stands before the first child, so Next must run before Current.
  EXPECT_THROW(it->Current(), GIndexError);
  std::vector<int32_t> ids;
  while (it->Next()) ids.push_back(it->Current()->GetId());
  EXPECT_EQ(ids, (std::vector<int32_t>{1, 2, 3, 50}));
  EXPECT_THROW(it->ReplaceCurrent(new GTestLeaf(8)), GIndexError);
  // Once the end has been reported, Next starts over at the first child.
  ASSERT_TRUE(it->Next());
  it->ReplaceCurrent(new GTestLeaf(8));
  EXPECT_EQ(tree_->ChildAt(0)->GetId(), 8);
  EXPECT_EQ(tree_->GetCount(), 4u);
}

TEST_F(CompositeTest, ForEachAndFindFirstPassEachSlot) {
  int sum = 0;
  // Visits the direct slots without descending: 1 + 2 + 3 + 50 = 56, leaving out the ids under
  // sub_.
  tree_->ForEach([](GCountedPtr* p, void* user) { *static_cast<int*>(user) += (*p)->GetId(); }, &sum);
  EXPECT_EQ(sum, 1 + 2 + 3 + 50);
  int wanted = 3;
  // A nonzero answer from the callback marks a hit, and the object in that slot is returned.
  GObject* hit = tree_->FindFirst(
      [](GCountedPtr* p, void* user) { return (*p)->GetId() == *static_cast<int*>(user) ? 1 : 0; }, &wanted);
  EXPECT_EQ(hit, tree_->ChildAt(2));
}

TEST_F(CompositeTest, AddingNothingIsIgnoredAndPrependGoesFirst) {
  tree_->AddChild(nullptr);
  EXPECT_EQ(tree_->GetCount(), 4u);
  tree_->PrependChild(new GTestLeaf(0));
  EXPECT_EQ(tree_->ChildAt(0)->GetId(), 0);
  EXPECT_EQ(tree_->ChildAt(1)->GetId(), 1);
}

}  // namespace
