/*
 * Checks how a GState takes in attributes one at a time through SetAttribute and whole states
 * through AssignFrom. An incoming attribute is matched by family and key, then kept, replaced in
 * place or appended. Most cases compare object addresses as well as values, because a state shares
 * the attributes it takes instead of copying them, and the changed flags show which children a
 * merge touched. The last test pins the stored byte layout and restores a state whose version
 * number is higher than the one written.
 */
#include "core/state.h"

#include <gtest/gtest.h>

#include "attrtest.h"
#include <functional>

#include "core/dispstr.h"
#include "core/valattr.h"

namespace {

using StateTest = SettingsTest;

// A second attribute class that answers the family of GValueAttribute, as the clip classes share one.
class GOtherValue : public GValueAttribute {
  DRV_PERSISTENT_CLASS(GOtherValue, GValueAttribute, 3901)

 public:
  GOtherValue() = default;
  GOtherValue(int16_t v, int32_t id) : GValueAttribute(v, id) {}
  GOtherValue(const GOtherValue&) = default;
  // Returning the parent's id puts this class in the same family as GValueAttribute, so the two
  // compete for one key. An equal value and key still do not make them equal objects, which the
  // "same family, other class" case relies on.
  ClassId GetClassId() const override { return GValueAttribute::kClassId; }
};

// Lists the children in order as key and value pairs. A child that is not a GValueAttribute shows
// as -1, so a string attribute under key 253 appears as {253, -1}; tests should not use -1 as a
// real value.
std::vector<std::pair<int32_t, int16_t>> Contents(const GAttributeComposite& s) {
  std::vector<std::pair<int32_t, int16_t>> out;
  for (uint32_t i = 0; i < s.GetCount(); ++i) {
    auto* v = dynamic_cast<GValueAttribute*>(s.ChildAt(i));
    out.emplace_back(s.ChildAt(i)->GetId(), v != nullptr ? v->GetValue() : -1);
  }
  return out;
}

TEST_F(StateTest, SetAttributeReplacesByFamilyAndKeyInPlace) {
  using C = std::vector<std::pair<int32_t, int16_t>>;
  const struct {
    const char* what;
    std::function<GObject*()> make;
    C expected;
    bool replaced;  // the child at index 2 is another object afterwards
  } cases[] = {
      {"different value", [] { return new GValueAttribute(1, 253); }, C{{250, 0}, {251, 0}, {253, 1}, {254, 0}}, true},
      {"equal value", [] { return new GValueAttribute(0, 253); }, C{{250, 0}, {251, 0}, {253, 0}, {254, 0}}, false},
      {"same family, other class", [] { return new GOtherValue(0, 253); }, C{{250, 0}, {251, 0}, {253, 0}, {254, 0}},
       true},
      {"new key", [] { return new GValueAttribute(5, 300); },
       C{{250, 0}, {251, 0}, {253, 0}, {254, 0}, {300, 5}}, false},
      {"other family, same key", [] { return new GStringAttribute("x", 253); },
       C{{250, 0}, {251, 0}, {253, 0}, {254, 0}, {253, -1}}, false},
      {"not an attribute", [] { return new GDisplayString(1, "", ""); }, C{{250, 0}, {251, 0}, {253, 0}, {254, 0}},
       false},
  };
  for (const auto& c : cases) {
    GState s(243);
    // The order matters: key 253 lands at index 2, the child that each case watches.
    for (int32_t key : {250, 251, 253, 254}) s.SetAttribute(new GValueAttribute(0, key));
    GObject* old = s.ChildAt(2);
    // Holds the old child across the replacement. Without it the object could be freed and its
    // address reused, and the pointer comparison below would prove nothing.
    GCountedPtr keep_old(old);
    s.SetAttribute(c.make());
    EXPECT_EQ(Contents(s), c.expected) << c.what;
    EXPECT_EQ(s.ChildAt(2) != old, c.replaced) << c.what;
  }
  GState empty(243);
  empty.AddChild(new GValueAttribute(3, 9));
  EXPECT_EQ(Contents(empty), (C{{9, 3}}));
  empty.SetAttribute(nullptr);
  EXPECT_EQ(empty.GetCount(), 1u);
}

TEST_F(StateTest, SetAttributeSharesACountedAttribute) {
  GState s(243);
  GCountedPtr mine(new GValueAttribute(1, 253));
  s.SetAttribute(mine);
  EXPECT_EQ(s.ChildAt(0), mine.Get());
  // The count starts at 0 for a single holder, so 1 means two holders: this pointer and the state.
  EXPECT_EQ(mine->RefCount(), 1);
  // An equal one offered again is dropped, but the caller's hold keeps it alive.
  GCountedPtr equal(new GValueAttribute(1, 253));
  s.SetAttribute(equal);
  EXPECT_EQ(s.ChildAt(0), mine.Get());
  EXPECT_EQ(equal->RefCount(), 0);
}

TEST_F(StateTest, MergeTakesWhatDiffersAndMarksExactlyThat) {
  GState target(244);
  auto* pen = new GValueAttribute(2, 201);   // stands for an equal pen
  auto* old = new GValueAttribute(1, 202);   // will differ
  target.SetAttribute(pen);
  target.SetAttribute(old);
  // Adding may set flags, so both states are cleared before the merge; any flag seen later comes
  // from AssignFrom.
  target.ClearAllChanged();

  GState incoming(244);
  auto* brush = new GValueAttribute(7, 251);
  auto* same_pen = new GValueAttribute(2, 201);
  auto* newer = new GValueAttribute(9, 202);
  incoming.SetAttribute(brush);
  incoming.SetAttribute(same_pen);
  incoming.SetAttribute(newer);
  incoming.ClearAllChanged();

  // Children of the target keep their places. Brush 251 comes first in the incoming state but ends
  // up last here, because 201 and 202 already have slots.
  target.AssignFrom(&incoming);
  ASSERT_EQ(target.GetCount(), 3u);
  EXPECT_EQ(target.ChildAt(0), pen);  // equal: kept, flag untouched
  EXPECT_EQ(pen->GetChanged(), 0);
  EXPECT_EQ(target.ChildAt(1), newer);  // differs: shared from the other, marked
  EXPECT_EQ(newer->GetChanged(), 1);
  EXPECT_EQ(newer->RefCount(), 1);
  EXPECT_EQ(target.ChildAt(2), brush);  // missing: appended, shared, marked
  EXPECT_EQ(brush->GetChanged(), 1);
  EXPECT_EQ(same_pen->GetChanged(), 0);
  // Marking children leaves the flag of the receiving state itself alone.
  EXPECT_EQ(target.GetChanged(), 0);
}

TEST_F(StateTest, MergeOfAnotherKeyPutsTheStateInAsAChild) {
  GState node(243);
  node.SetAttribute(new GValueAttribute(1, 5));
  // Allocated on the heap and counted, because the node will hold this same object after the
  // merge.
  GCountedPtr doc(new GState(246));
  doc->AddChild(new GValueAttribute(2, 6));
  static_cast<GState*>(doc.Get())->SetChanged(0);
  // Keys 243 and 246 differ, so the children are not merged; the whole state becomes a child after
  // the attribute with key 5.
  node.AssignFrom(static_cast<GState*>(doc.Get()));
  ASSERT_EQ(node.GetCount(), 2u);
  EXPECT_EQ(node.ChildAt(1), doc.Get());
  EXPECT_EQ(static_cast<GState*>(doc.Get())->GetChanged(), 1);
}

TEST_F(StateTest, NestedPlainStatesMergeChildByChild) {
  GState node(243);
  auto* doc = new GState(246);
  doc->SetAttribute(new GValueAttribute(1, 10));
  doc->SetAttribute(new GValueAttribute(1, 11));
  node.SetAttribute(doc);
  node.ClearAllChanged();
  doc->ClearAllChanged();

  GState cmd(243);
  auto* cmd_doc = new GState(246);
  cmd_doc->SetAttribute(new GValueAttribute(2, 11));
  cmd_doc->SetAttribute(new GValueAttribute(3, 12));
  cmd.SetAttribute(cmd_doc);

  node.AssignFrom(&cmd);
  EXPECT_EQ(node.ChildAt(0), doc);  // the nested state itself is kept
  // Key 10 is absent from the command and stays 1, key 11 goes from 1 to 2, and key 12 is appended
  // with 3.
  EXPECT_EQ(Contents(*doc), (std::vector<std::pair<int32_t, int16_t>>{{10, 1}, {11, 2}, {12, 3}}));
  EXPECT_EQ(static_cast<GAttribute*>(doc->ChildAt(0))->GetChanged(), 0);
  EXPECT_EQ(static_cast<GAttribute*>(doc->ChildAt(1))->GetChanged(), 1);
  EXPECT_EQ(static_cast<GAttribute*>(doc->ChildAt(2))->GetChanged(), 1);
  EXPECT_EQ(doc->GetChanged(), 0);
  // The nested state of the command shares its attributes with the node.
  EXPECT_EQ(doc->ChildAt(2), cmd_doc->ChildAt(1));
}

// A subclass of the state, as the graphic bundle is: replaced as a whole, not merged.
class GBundleLike : public GState {
  DRV_PERSISTENT_CLASS(GBundleLike, GState, 3902)

 public:
  GBundleLike() = default;
  explicit GBundleLike(int32_t key) : GState(key) {}
  GBundleLike(const GBundleLike&) = default;
  // Reports its own id, unlike GOtherValue above, so it does not pass for a plain GState.
  ClassId GetClassId() const override { return 3902; }
};

TEST_F(StateTest, StateSubclassesAreReplacedWhole) {
  GState node(243);
  auto* bundle = new GBundleLike(244);
  bundle->SetAttribute(new GValueAttribute(1, 10));
  node.SetAttribute(bundle);
  GState cmd(243);
  auto* other = new GBundleLike(244);
  other->SetAttribute(new GValueAttribute(2, 11));
  cmd.SetAttribute(other);
  node.AssignFrom(&cmd);
  EXPECT_EQ(node.ChildAt(0), other);
  // Key 10 of the earlier bundle was not carried over; a child by child merge would have given two
  // children.
  EXPECT_EQ(other->GetCount(), 1u);
}

TEST_F(StateTest, LayoutAndAnyVersion) {
  GState s(246);
  s.SetSerial(1);
  EXPECT_EQ(StoreToBytes(&s, kBinaryKind),
            Hex("3A F602 7B 01000000 F6000000 01000000 01000000 01000000 01000000 00000000 01000000 7D"));
  // The sum is 32, the eight four-byte integers between 7B and 7D; the class prefix and the
  // brackets are not counted.
  EXPECT_EQ(s.StoreSize(), 12u + 8u + 8u + 4u);
  // Version 5 of the state part keeps what the composite part restored.
  std::string error;
  // The seventh integer is the child count, 0 in the layout above and 1 here, so one nested record
  // follows it. The closing integer is the version of the state part, 5 in place of the 1 that is
  // written.
  GCountedPtr p = RestoreFromBytes(
      Hex("3A F602 7B 01000000 F6000000 01000000 01000000 01000000 01000000 01000000"
          " 3A FB02 7B 01000000 04000000 0A000000 01000000 01000000 01000000 0500 7D 05000000 7D"),
      kBinaryKind, &error);
  ASSERT_TRUE(p) << error;
  EXPECT_EQ(p->GetCount(), 1u);
}

}  // namespace
