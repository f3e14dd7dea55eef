/*
 * Exercises how attribute composites search, select, remove, replace, copy, visit and restore
 * their children, and how plain composites reach through them. Most ownership checks rest on the
 * reference count, which is one less than the number of holders: -1 for an object nobody holds, 0
 * for one holder, 1 for two. Tests that need a nested structure build a Tree, whose outer
 * composite owns everything below it. The restore tests feed hand-written bytes, so they can
 * present versions and child classes that the composites would not store themselves.
 */
#include "core/attrib.h"

#include <gtest/gtest.h>

#include "attrtest.h"
#include "core/dispstr.h"
#include "core/state.h"
#include "core/valattr.h"

namespace {

using AttributeCompositeTest = SettingsTest;

// Outer (id 100): leaves 1, 2, 3, then composite 5 holding leaves 2 and 4.
struct Tree {
  // Only the outer composite is held by a smart pointer. The raw pointers below are views into the
  // tree and are valid only while their objects stay in it.
  std::unique_ptr<GAttributeComposite> outer = std::make_unique<GAttributeComposite>(100);
  GAttributeComposite* inner = new GAttributeComposite(5);
  // Slot 0 stays unset so that leaf[i] is the leaf with id i; do not read leaf[0].
  GValueAttribute* leaf[4];
  GValueAttribute* inner2 = new GValueAttribute(20, 2);
  GValueAttribute* inner4 = new GValueAttribute(40, 4);
  Tree() {
    // Values are ten times the id, so leaf[2] and inner2 both have value 20 and id 2. They are
    // equal but distinct objects, which lets the tests tell which one a search returned.
    for (int16_t i = 1; i <= 3; ++i) outer->AddChild(leaf[i] = new GValueAttribute(i * 10, i));
    outer->AddChild(inner);
    inner->AddChild(inner2);
    inner->AddChild(inner4);
  }
};

// Id 2 exists twice, and the direct child wins because it comes before the inner composite. Id 100
// is the searched composite itself and gives null, while the nested composite 5 can be found.
TEST_F(AttributeCompositeTest, SearchesAreDepthFirstAndNeverTestTheComposite) {
  Tree t;
  const struct {
    int32_t id;
    GObject* expected;
  } cases[] = {{2, t.leaf[2]}, {4, t.inner4}, {5, t.inner}, {100, nullptr}, {9, nullptr}};
  for (const auto& c : cases) EXPECT_EQ(t.outer->FindById(c.id), c.expected) << c.id;
  EXPECT_EQ(t.outer->FindByClassId(GAttributeComposite::kClassId), t.inner);
  // Matching by base class accepts derived classes too, so the first leaf already answers.
  EXPECT_EQ(t.outer->FindIsA(classid::kAttribute), t.leaf[1]);
  GValueAttribute probe(40, 4);
  EXPECT_EQ(t.outer->FindEqual(&probe), t.inner4);
  // A composite is only found by identity, never by Equals.
  GAttributeComposite other_inner(5);
  other_inner.AddChild(new GValueAttribute(20, 2));
  other_inner.AddChild(new GValueAttribute(40, 4));
  // Makes sure the two composites really are equal; without this, the null result below could come
  // from a plain difference.
  ASSERT_TRUE(other_inner.Equals(t.inner));
  EXPECT_EQ(t.outer->FindEqual(&other_inner), nullptr);
  EXPECT_EQ(t.outer->FindEqual(t.inner), t.inner);
  // The total includes the outer composite: 1 + 3 leaves + the inner composite + its 2 leaves = 7.
  EXPECT_EQ(t.outer->GetTotalCount(), 7u);
}

// A selection is a new composite that the caller must delete, while its leaves are held jointly
// with the tree. When only a composite matches, as with id 5, the answer is null and not an empty
// selection.
TEST_F(AttributeCompositeTest, SelectionsShareLeavesAndNeverCollectComposites) {
  Tree t;
  std::unique_ptr<GAttributeComposite> sel(t.outer->SelectAttributesById(2));
  ASSERT_NE(sel, nullptr);
  EXPECT_EQ(sel->GetId(), 0);
  ASSERT_EQ(sel->GetCount(), 2u);
  EXPECT_EQ(sel->ChildAt(0), t.leaf[2]);
  EXPECT_EQ(sel->ChildAt(1), t.inner2);
  EXPECT_EQ(t.leaf[2]->RefCount(), 1);
  EXPECT_EQ(t.inner2->RefCount(), 1);
  EXPECT_EQ(t.outer->SelectAttributesById(5), nullptr);
  std::unique_ptr<GAttributeComposite> values(t.outer->SelectAttributesByClassId(GValueAttribute::kClassId));
  ASSERT_NE(values, nullptr);
  // Leaves 1, 2 and 3 and the inner 2 and 4 make five.
  EXPECT_EQ(values->GetCount(), 5u);
  // Through the root interface the same leaves come in a plain composite.
  GObject* root = t.outer.get();
  std::unique_ptr<MPersistentComposite> plain(root->SelectById(2));
  ASSERT_NE(plain, nullptr);
  ASSERT_EQ(plain->GetCount(), 2u);
  EXPECT_EQ(plain->ChildAt(1), t.inner2);
  EXPECT_EQ(root->SelectById(5), nullptr);
  EXPECT_EQ(root->SelectById(100), nullptr);
  std::unique_ptr<MPersistentComposite> kinds(root->SelectIsA(classid::kAttribute));
  ASSERT_NE(kinds, nullptr);
  // The inner composite is an attribute as well, yet it is left out: five, not six.
  EXPECT_EQ(kinds->GetCount(), 5u);
}

TEST_F(AttributeCompositeTest, RemovalHandsTheObjectOrACopyToTheCaller) {
  Tree t;
  // The search goes down into the inner composite, which was the sole holder. The object itself
  // therefore comes back with count -1, and the caller must delete it.
  std::unique_ptr<GObject> removed(t.outer->RemoveById(4));
  EXPECT_EQ(removed.get(), t.inner4);
  EXPECT_EQ(removed->RefCount(), -1);
  EXPECT_EQ(t.inner->GetCount(), 1u);

  // A second holder keeps the leaf from being handed over: the caller would delete an object still
  // in use. RemoveChild answers with an equal copy instead, and the original stays with the
  // counted pointer at count 0.
  GCountedPtr shared(t.leaf[3]);
  std::unique_ptr<GObject> copy(t.outer->RemoveChild(t.leaf[3]));
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy.get(), t.leaf[3]);
  EXPECT_TRUE(copy->Equals(t.leaf[3]));
  EXPECT_EQ(t.leaf[3]->RefCount(), 0);
  EXPECT_EQ(t.outer->GetCount(), 3u);
  EXPECT_EQ(t.outer->RemoveById(77), nullptr);
}

TEST_F(AttributeCompositeTest, ReplaceStoresADeepCopy) {
  Tree t;
  GValueAttribute replacement(99, 4);
  // The replacement lives on the stack, so the tree must not keep a pointer to it. Changing it
  // afterwards to 1 while the tree still reads 99 proves that the copy is independent.
  EXPECT_EQ(t.outer->ReplaceById(4, &replacement), 1);
  replacement.SetValue(1);
  auto* now = dynamic_cast<GValueAttribute*>(t.outer->FindById(4));
  ASSERT_NE(now, nullptr);
  EXPECT_NE(now, &replacement);
  EXPECT_EQ(now->GetValue(), 99);
  // The copy takes over the slot of the object it replaces, inside the inner composite, so the
  // order of the children is kept.
  EXPECT_EQ(t.inner->ChildAt(1), now);
  EXPECT_EQ(t.outer->ReplaceById(77, &replacement), 0);
}

TEST_F(AttributeCompositeTest, AddChildTakesAttributesOnly) {
  GAttributeComposite c(1);
  c.AddChild(new GDisplayString(1, "a", "b"));  // not an attribute: deleted (the leak check would see it)
  EXPECT_EQ(c.GetCount(), 0u);
  auto* kept = new GDisplayString(2, "x", nullptr);
  // This holder keeps the rejected object alive, so its count can still be read after AddChild.
  // The rejected object above had no holder and was deleted.
  GCountedPtr hold(kept);
  c.AddChild(kept);
  EXPECT_EQ(c.GetCount(), 0u);
  EXPECT_EQ(kept->RefCount(), 0);  // still the counted pointer's
  // Null is ignored and takes no slot, as the count of 2 below shows.
  c.AddChild(nullptr);
  auto* v = new GValueAttribute(1, 3);
  c.AddChild(v);
  c.AddChild(v);  // the same object may be held twice
  EXPECT_EQ(c.GetCount(), 2u);
  EXPECT_EQ(v->RefCount(), 1);
}

// A failing child does not stop the walk: with all flags set the results are 5, 0 and 7, all three
// hooks are called and 7 is the answer. Children with flag 0 are skipped, so {true, false, false}
// makes one call and answers 5.
TEST_F(AttributeCompositeTest, AcceptVisitsFlaggedChildrenAndAnswersTheLastFailure) {
  const struct {
    bool flags[3];
    int16_t expected;
    size_t calls;
  } cases[] = {{{true, true, true}, 7, 3}, {{true, false, false}, 5, 1}, {{false, true, false}, 0, 1},
               {{false, false, false}, 0, 0}};
  for (const auto& c : cases) {
    GAttributeComposite comp(1);
    for (int16_t i = 0; i < 3; ++i) {
      auto* v = new GValueAttribute(0, i + 10);
      // Set in both cases because a new attribute starts with flag 1 and would otherwise be
      // visited.
      v->SetChanged(c.flags[i] ? 1 : 0);
      comp.AddChild(v);
    }
    RecordingVisitor visitor;
    visitor.results = {{10, 5}, {11, 0}, {12, 7}};
    EXPECT_EQ(comp.Accept(visitor), c.expected);
    EXPECT_EQ(visitor.calls.size(), c.calls);
    // The composite clears its own flag even when a child's hook failed.
    EXPECT_EQ(comp.GetChanged(), 0);
    // A leaf's own accept leaves its flag to the hook.
    for (int16_t i = 0; i < 3; ++i)
      EXPECT_EQ(static_cast<GAttribute*>(comp.ChildAt(i))->GetChanged(), c.flags[i] ? 1 : 0);
  }
}

TEST_F(AttributeCompositeTest, MarkAndClearTouchDirectChildrenOnly) {
  GAttributeComposite outer(1);
  auto* inner = new GAttributeComposite(2);
  auto* grandchild = new GValueAttribute(0, 3);
  inner->AddChild(grandchild);
  outer.AddChild(inner);
  outer.ClearAllChanged();
  // Cleared by hand, since ClearAllChanged stops at the direct children. With its initial flag of
  // 1 left in place, the check after MarkAllChanged would fail for the wrong reason.
  grandchild->SetChanged(0);
  EXPECT_EQ(inner->GetChanged(), 0);
  outer.MarkAllChanged();
  EXPECT_EQ(outer.GetChanged(), 1);
  EXPECT_EQ(inner->GetChanged(), 1);
  EXPECT_EQ(grandchild->GetChanged(), 0);
}

TEST_F(AttributeCompositeTest, AssignFromAddsCopies) {
  GAttributeComposite target(1);
  target.AddChild(new GValueAttribute(1, 10));
  // Another class: the other goes in as one copy.
  GState other_class(1);
  other_class.AddChild(new GValueAttribute(2, 11));
  // Both objects have id 1, so it is the class alone that makes the whole object go in as a child.
  target.AssignFrom(&other_class);
  ASSERT_EQ(target.GetCount(), 2u);
  EXPECT_NE(target.ChildAt(1), &other_class);
  EXPECT_EQ(target.ChildAt(1)->TypeId(), GState::kClassId);
  // The same class and id: copies of its children are added, the existing ones stay.
  GAttributeComposite same(1);
  same.AddChild(new GValueAttribute(3, 12));
  same.AddChild(new GValueAttribute(4, 13));
  target.AssignFrom(&same);
  target.AssignFrom(&same);
  // Assigning twice adds twice, without looking for equal children: 1 original + 1 state + 2 + 2 =
  // 6. Slots 2 and 3 come from the first call, 4 and 5 from the second.
  ASSERT_EQ(target.GetCount(), 6u);
  EXPECT_NE(target.ChildAt(2), same.ChildAt(0));
  EXPECT_TRUE(target.ChildAt(2)->Equals(same.ChildAt(0)));
  EXPECT_TRUE(target.ChildAt(5)->Equals(same.ChildAt(1)));
  // A leaf takes over id, serial and flag of a differing attribute, not its value.
  GValueAttribute leaf(5, 20);
  GValueAttribute from(6, 21);
  from.SetSerial(77);
  from.SetChanged(0);
  leaf.AssignFrom(&from);
  EXPECT_EQ(leaf.GetId(), 21);
  EXPECT_EQ(leaf.GetSerial(), 77u);
  EXPECT_EQ(leaf.GetChanged(), 0);
  EXPECT_EQ(leaf.GetValue(), 5);
}

TEST_F(AttributeCompositeTest, CopySharesChildrenInAnExactBlock) {
  GAttributeComposite empty(1);
  // Cleared first, because a new composite has flag 1 and a copy that ignored the flag would go
  // unnoticed.
  empty.SetChanged(0);
  std::unique_ptr<GAttributeComposite> copy(static_cast<GAttributeComposite*>(empty.Copy()));
  EXPECT_EQ(copy->Children().Capacity(), 0u);
  EXPECT_EQ(copy->GetChanged(), 0);
  EXPECT_EQ(copy->GetSerial(), empty.GetSerial());
  copy->AddChild(new GValueAttribute(1, 1));
  // The copy of an empty composite has no slots at all; the first child makes the block grow to
  // 64.
  EXPECT_EQ(copy->Children().Capacity(), 64u);

  GAttributeComposite full(2);
  auto* v = new GValueAttribute(1, 1);
  full.AddChild(v);
  std::unique_ptr<GAttributeComposite> shared(static_cast<GAttributeComposite*>(full.Copy()));
  EXPECT_EQ(shared->Children().Capacity(), 1u);
  EXPECT_EQ(shared->ChildAt(0), v);
  // Copy duplicates the composite but not its children: the leaf now has two holders.
  EXPECT_EQ(v->RefCount(), 1);
  // A deep copy has the id, a new serial, flag 1 and copies of the children.
  full.SetChanged(0);
  std::unique_ptr<GObject> deep(full.DeepCopy());
  EXPECT_EQ(deep->GetId(), 2);
  EXPECT_NE(deep->GetSerial(), full.GetSerial());
  EXPECT_EQ(static_cast<GAttribute*>(deep.get())->GetChanged(), 1);
  ASSERT_EQ(deep->GetCount(), 1u);
  EXPECT_NE(static_cast<GAttributeComposite*>(deep.get())->ChildAt(0), v);
}

TEST_F(AttributeCompositeTest, RestoreKeepsAttributesOnlyAndResetsTheBlock) {
  // A composite restored with 0 children has 64 slots.
  GAttributeComposite empty(3);
  GCountedPtr back = RoundTrip(&empty, kBinaryKind);
  ASSERT_TRUE(back);
  EXPECT_EQ(back.As<GAttributeComposite>()->Children().Capacity(), 64u);

  // A stored composite whose children include objects that are not attributes: those are dropped.
  // Attribute composite 757 (F5 02), flag 1, two children: a value attribute and a display string.
  auto stored = Hex(
      "3A F502 7B 01000000 03000000 09000000 01000000 01000000 01000000 02000000"
      " 3A FB02 7B 01000000 04000000 0A000000 01000000 01000000 01000000 0500 7D"
      " 3A 1203 7B 01000000 00000000 0B000000 01000000 00000000 00000000 00000000 00000000 0000 7D 7D");
  std::string error;
  GCountedPtr restored = RestoreFromBytes(stored, kBinaryKind, &error);
  ASSERT_TRUE(restored) << error;
  auto* c = restored.As<GAttributeComposite>();
  ASSERT_NE(c, nullptr);
  // The stored count of 2 says how many objects to read, not how many to keep. The display string
  // is still read through to its 7D, or the closing 7D of the composite would not be found where
  // it is expected.
  ASSERT_EQ(c->GetCount(), 1u);
  EXPECT_EQ(c->ChildAt(0)->TypeId(), GValueAttribute::kClassId);
  EXPECT_EQ(c->GetSerial(), 9u);
}

TEST_F(AttributeCompositeTest, AnotherVersionKeepsFieldsAndChildren) {
  // Version 2 in the attribute part: the flag is not read and keeps its default; the value part follows.
  auto stored = Hex("3A FB02 7B 01000000 04000000 0A000000 02000000 01000000 0500 7D");
  std::string error;
  GCountedPtr leaf = RestoreFromBytes(stored, kBinaryKind, &error);
  ASSERT_TRUE(leaf) << error;
  EXPECT_EQ(leaf.As<GValueAttribute>()->GetChanged(), 1);
  EXPECT_EQ(leaf.As<GValueAttribute>()->GetValue(), 5);
  // Version 2 in the composite part: the children of the restoring object stay.
  GAttributeComposite target(1);
  target.AddChild(new GValueAttribute(1, 2));
  // The body alone, without 3A, class id and braces, because Restore is called directly on an
  // existing object: version 1, id 3, serial 9, attribute version 1, flag 0, composite version 2.
  // Everything before the unknown version is taken over, so id and flag change while the old child
  // remains.
  auto bytes = Hex("01000000 03000000 09000000 01000000 00000000 02000000");
  GMemorySource src(bytes);
  auto in = MakeValueInStream(kBinaryKind, src);
  target.Restore(*in);
  EXPECT_EQ(target.GetCount(), 1u);
  EXPECT_EQ(target.GetId(), 3);
  EXPECT_EQ(target.GetChanged(), 0);
}

TEST_F(AttributeCompositeTest, IteratorWalksDirectChildren) {
  Tree t;
  auto it = t.outer->CreateIterator();
  std::vector<int32_t> ids;
  while (it->Next()) ids.push_back(it->Current()->GetId());
  EXPECT_EQ(ids, (std::vector<int32_t>{1, 2, 3, 5}));
  EXPECT_THROW(it->Current(), GIndexError);
  // The Next that answered false also rewound the iterator, so this one stands on the first child
  // again. Between the two there is no current child, and Current throws.
  ASSERT_TRUE(it->Next());
  it->ReplaceCurrent(new GValueAttribute(0, 50));
  EXPECT_EQ(t.outer->ChildAt(0)->GetId(), 50);
  EXPECT_EQ(t.outer->GetCount(), 4u);
}

}  // namespace

namespace {

TEST_F(AttributeCompositeTest, SharedCompositesThatWouldExplodeAreRefused) {
  // Level n holds level n - 1 twice: a few bytes stored, 2^30 nodes to walk.
  GCountedPtr level(new GValueAttribute(1, 1));
  for (int i = 0; i < 30; ++i) {
    auto* c = new GAttributeComposite(i);
    // The new composite must hold the previous level before the counted pointer is moved on, or
    // that level would lose its last holder and be deleted.
    c->AddChild(level.Get());
    c->AddChild(level.Get());
    level = GCountedPtr(c);
  }
  const auto bytes = StoreToBytes(level.Get(), kBinaryKind);
  // The second occurrence of a child is stored as a back reference, so the bytes grow by a fixed
  // amount per level while the walk doubles. The limit must therefore count nodes and not input
  // bytes.
  EXPECT_LT(bytes.size(), 2000u);
  std::string error;
  EXPECT_FALSE(RestoreFromBytes(bytes, kBinaryKind, &error));
  EXPECT_NE(error.find("[SIZE]"), std::string::npos) << error;
}

// A plain composite's finds go depth first through the attribute composites below it, and through plain
// composites and attribute composites in turn: the first object in that order is found, also past an
// empty slot.
TEST_F(AttributeCompositeTest, PlainCompositesFindTheFirstObjectDepthFirstThroughAttributeComposites) {
  // config 1 { attr 2 { attr 3 { value 7, attr 4 { value 8 } }, value 8 }, value 7,
  //            plain 5 { attr 6 { (empty), attr 9 { value 10 } } } }
  MPersistentComposite config(1);
  auto* outer = new GAttributeComposite(2);
  auto* inner = new GAttributeComposite(3);
  auto* deepSeven = new GValueAttribute(1, 7);
  auto* innermost = new GAttributeComposite(4);
  auto* deepEight = new GValueAttribute(2, 8);
  innermost->AddChild(deepEight);
  inner->AddChild(deepSeven);
  inner->AddChild(innermost);
  outer->AddChild(inner);
  outer->AddChild(new GValueAttribute(3, 8));
  config.AddChild(outer);
  config.AddChild(new GValueAttribute(4, 7));
  auto* plain = new MPersistentComposite(5);
  auto* lastOuter = new GAttributeComposite(6);
  auto* lastInner = new GAttributeComposite(9);
  auto* ten = new GValueAttribute(5, 10);
  lastInner->AddChild(ten);
  // Put straight into the child array, because AddChild ignores null and would leave no gap to
  // step over.
  lastOuter->Children().Append(nullptr);  // an empty slot before the composite
  lastOuter->AddChild(lastInner);
  plain->AddChild(lastOuter);
  config.AddChild(plain);
  struct Case {
    int32_t id;
    GObject* found;
  };
  // Ids 7 and 8 occur twice. The deeper objects are expected because their subtree comes before
  // the shallower ones: value 8 inside composite 4 precedes the value 8 that follows composite 3.
  const Case cases[] = {{2, outer}, {3, inner}, {7, deepSeven}, {4, innermost}, {8, deepEight},
                        {5, plain}, {6, lastOuter}, {9, lastInner}, {10, ten}, {11, nullptr}};
  for (const Case& c : cases) EXPECT_EQ(config.FindById(c.id), c.found) << c.id;
  EXPECT_EQ(config.FindByClassId(GValueAttribute::kClassId), deepSeven);
  GValueAttribute probe(5, 10);
  EXPECT_EQ(config.FindEqual(&probe), ten);
}

TEST_F(AttributeCompositeTest, PlainCompositesSearchAndResetSerialsInsideAttributeComposites) {
  MPersistentComposite config(198);
  auto* settings = new GAttributeComposite(228);
  auto* inner = new GAttributeComposite(90);
  auto* leaf = new GValueAttribute(1, 201);
  inner->AddChild(leaf);
  settings->AddChild(inner);
  config.AddChild(settings);
  EXPECT_EQ(config.FindById(201), leaf);
  EXPECT_EQ(config.FindByClassId(GValueAttribute::kClassId), leaf);
  // A leaf that already had serial 0 would make the check after RecurseChildren prove nothing.
  ASSERT_NE(leaf->GetSerial(), 0u);
  config.RecurseChildren();
  EXPECT_EQ(leaf->GetSerial(), 0u);
  EXPECT_EQ(inner->GetSerial(), 0u);
  // The leaf is taken out of the composite two levels down that holds it; that composite stays,
  // now empty.
  std::unique_ptr<GObject> removed(config.RemoveById(201));
  EXPECT_EQ(removed.get(), leaf);
  EXPECT_EQ(inner->GetCount(), 0u);
}

}  // namespace
