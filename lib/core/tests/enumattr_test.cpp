/*
 * Exercises an enumeration attribute, which holds a list of choices of one class and marks one of
 * them as current. The tests build it, move the marker by selecting or removing, and read the
 * outcome through CurrentValue. Later tests check that after a deep copy or a restore the marker
 * refers to the object's own choice. Choices are handed over as raw pointers, while removed ones
 * and copies belong to the caller, who keeps them in a unique_ptr.
 */
#include "core/enumattr.h"

#include <gtest/gtest.h>

#include "attrtest.h"
#include "core/dispstr.h"
#include "core/valattr.h"

namespace {

using EnumAttributeTest = SettingsTest;

// An enumeration with value choices 1..n (attribute id 7 each).
std::unique_ptr<GEnumAttribute> Choices(int n) {
  auto e = std::make_unique<GEnumAttribute>(30);
  for (int16_t i = 1; i <= n; ++i) e->AddChoice(new GValueAttribute(i, 7));
  return e;
}

// The -1 stands for no current choice or one of another class; the values stored by these tests
// are positive, so it cannot be mistaken for a real one.
int16_t CurrentValue(const GEnumAttribute& e) {
  auto* v = dynamic_cast<GValueAttribute*>(e.GetCurrent());
  return v != nullptr ? v->GetValue() : -1;
}

TEST_F(EnumAttributeTest, FirstChoiceFixesTheClassAndIsCurrent) {
  GEnumAttribute e(30);
  e.AddChoice(new GValueAttribute(1, 7));
  e.AddChoice(new GValueAttribute(2, 7));
  e.AddChoice(new GValueAttribute(2, 7));     // equal to a choice: deleted
  e.AddChoice(new GStringAttribute("a", 7));  // another class: deleted
  e.AddChoice(new GDisplayString(1, "", ""));  // not an attribute: deleted
  e.AddChild(new GValueAttribute(3, 7));      // AddChild is AddChoice
  // Six objects were offered: values 1, 2 and 3 stay, while the repeated 2, the string and the
  // display string are refused.
  EXPECT_EQ(e.GetCount(), 3u);
  EXPECT_EQ(CurrentValue(e), 1);
  EXPECT_EQ(e.GetChoiceClassId(), GValueAttribute::kClassId);
  // Clear keeps the choice class.
  e.Clear();
  EXPECT_EQ(e.GetCurrent(), nullptr);
  // With the list empty, the string would be a valid first choice if Clear had dropped the class;
  // the zero count shows that it is still refused.
  e.AddChoice(new GStringAttribute("a", 7));
  EXPECT_EQ(e.GetCount(), 0u);
  e.AddChoice(new GValueAttribute(9, 7));
  EXPECT_EQ(CurrentValue(e), 9);
}

TEST_F(EnumAttributeTest, SelectionMovesWithinTheDirectChoices) {
  // Moves stop at both ends and do not wrap: from 2, "nn" goes to 3 and stays there, and "pnp"
  // goes 1, 2, 1.
  const struct {
    int start;  // value made current first
    const char* ops;
    int16_t expected;
  } cases[] = {
      {3, "n", 3}, {1, "p", 1}, {1, "n", 2}, {3, "p", 2}, {2, "nn", 3}, {2, "pnp", 1},
  };
  for (const auto& c : cases) {
    auto e = Choices(3);
    // Select looks for an equal choice, so a separate object on the stack is enough as the probe.
    GValueAttribute probe(static_cast<int16_t>(c.start), 7);
    ASSERT_NE(e->Select(&probe), nullptr);
    for (const char* op = c.ops; *op != 0; ++op) *op == 'n' ? e->SelectNext() : e->SelectPrevious();
    EXPECT_EQ(CurrentValue(*e), c.expected) << c.start << " " << c.ops;
  }
  auto e = Choices(3);
  GValueAttribute missing(8, 7);
  EXPECT_EQ(e->Select(&missing), nullptr);
  EXPECT_EQ(CurrentValue(*e), 1);
  GEnumAttribute empty(1);
  empty.SelectNext();
  empty.SelectPrevious();
  EXPECT_EQ(empty.GetCurrent(), nullptr);
}

TEST_F(EnumAttributeTest, RemovingTheCurrentChoiceMakesTheFirstCurrent) {
  auto e = Choices(3);
  std::unique_ptr<GObject> first(e->RemoveChoice(e->GetCurrent()));
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(CurrentValue(*e), 2);
  // Removing another choice leaves the current one.
  GValueAttribute three(3, 7);
  e->Select(&three);
  std::unique_ptr<GObject> second(e->RemoveChild(e->ChildAt(0)));
  EXPECT_EQ(CurrentValue(*e), 3);
  // The choices share id 7, but one object is left, so this takes value 3 and the next call finds
  // nothing and returns null.
  std::unique_ptr<GObject> last(e->RemoveById(7));
  EXPECT_EQ(e->GetCurrent(), nullptr);
  EXPECT_EQ(e->GetCount(), 0u);
  EXPECT_EQ(e->RemoveById(7), nullptr);
}

TEST_F(EnumAttributeTest, EqualityIncludesTheCurrentChoice) {
  auto a = Choices(3), b = Choices(3);
  EXPECT_TRUE(a->Equals(b.get()));
  // The choices still match; b's marker on value 2 against a's on value 1 is enough to make them
  // unequal.
  b->SelectNext();
  EXPECT_FALSE(a->Equals(b.get()));
  GEnumAttribute e1(1), e2(1);
  EXPECT_TRUE(e1.Equals(&e2));
  auto c = Choices(2);
  EXPECT_FALSE(a->Equals(c.get()));
}

TEST_F(EnumAttributeTest, AcceptVisitsTheEnumerationAndClearsItsFlag) {
  auto e = Choices(2);
  RecordingVisitor visitor;
  visitor.results = {{30, 4}};
  EXPECT_EQ(e->Accept(visitor), 4);
  ASSERT_EQ(visitor.calls.size(), 1u);
  EXPECT_STREQ(visitor.calls[0].first, "enum");
  EXPECT_EQ(e->GetChanged(), 0);
  // AssignFrom leaves the enumeration unchanged.
  auto other = Choices(3);
  e->AssignFrom(other.get());
  EXPECT_EQ(e->GetCount(), 2u);
}

TEST_F(EnumAttributeTest, DeepCopyKeepsTheCurrentChoiceAndTheChoiceClass) {
  auto e = Choices(3);
  e->SelectNext();
  e->SelectNext();
  std::unique_ptr<GObject> copy(e->DeepCopy());
  auto* c = dynamic_cast<GEnumAttribute*>(copy.get());
  ASSERT_NE(c, nullptr);
  ASSERT_EQ(c->GetCount(), 3u);
  EXPECT_NE(c->ChildAt(2), e->ChildAt(2));
  // The copy's marker must point at the copy's own third choice; pointing into the source would
  // dangle once the source is deleted.
  EXPECT_EQ(c->GetCurrent(), c->ChildAt(2));
  EXPECT_TRUE(c->Equals(e.get()));
  // Inside a tree that is deep-copied, too.
  GAttributeComposite tree(1);
  tree.AddChild(e.release());
  std::unique_ptr<GObject> tree_copy(tree.DeepCopy());
  EXPECT_TRUE(tree_copy->Equals(&tree));
  GEnumAttribute empty(4);
  empty.AddChoice(new GValueAttribute(1, 7));
  empty.Clear();
  std::unique_ptr<GEnumAttribute> empty_copy(static_cast<GEnumAttribute*>(empty.DeepCopy()));
  EXPECT_EQ(empty_copy->GetChoiceClassId(), GValueAttribute::kClassId);
  EXPECT_EQ(empty_copy->GetCurrent(), nullptr);
}

TEST_F(EnumAttributeTest, StoredCurrentChoiceIsAReferenceToARestoredChoice) {
  auto e = Choices(3);
  e->SelectNext();
  // Binary layout: composite part with the choices, version, back reference to object 3, class 763.
  auto bytes = StoreToBytes(e.get(), kBinaryKind);
  // Objects are numbered in the order they are stored: the enumeration is 1 and its choices 2 to
  // 4, so the current value 2 is object 3. FB02 is 763 with the low byte first.
  const auto tail = Hex("01000000 40 03000000 FB02 7D");
  ASSERT_GE(bytes.size(), tail.size());
  EXPECT_EQ(std::vector<uint8_t>(bytes.end() - static_cast<long>(tail.size()), bytes.end()), tail);
  for (int kind : {kPortableKind, kBinaryKind, kEndianKind}) {
    GCountedPtr back = RoundTrip(e.get(), kind);
    ASSERT_TRUE(back);
    auto* r = back.As<GEnumAttribute>();
    ASSERT_EQ(r->GetCount(), 3u);
    EXPECT_EQ(r->GetCurrent(), r->ChildAt(1));
    EXPECT_TRUE(r->Equals(e.get()));
  }
}

TEST_F(EnumAttributeTest, RestoredCurrentChoiceMustBeOneOfTheChoices) {
  // Two choices (values 1 and 2), then a current choice that is a new object equal to the second.
  const std::string head =
      "3A FC02 7B 01000000 1E000000 05000000 01000000 01000000 01000000 02000000"
      " 3A FB02 7B 01000000 07000000 06000000 01000000 01000000 01000000 0100 7D"
      " 3A FB02 7B 01000000 07000000 07000000 01000000 01000000 01000000 0200 7D 01000000";
  // The enumeration is object 1 and its choices are 2 and 3. The stranger equals the second choice
  // yet gives 1, so the match is by identity, and what cannot be matched falls back to the first
  // choice.
  const struct {
    const char* current;
    int16_t expected;
  } cases[] = {
      {" 3A FB02 7B 01000000 07000000 08000000 01000000 01000000 01000000 0200 7D", 1},  // a stranger
      {" 40 00000000", 1},                                                                 // nil
      {" 40 03000000", 2},                                                                 // the second
      {" 40 01000000", 1},  // the enumeration itself (not yet complete): refused
  };
  for (const auto& c : cases) {
    std::string error;
    GCountedPtr p = RestoreFromBytes(Hex(head + c.current + " FB02 7D"), kBinaryKind, &error);
    if (!p) {
      // A reference to an object whose restore is still running may fail the whole read instead.
      EXPECT_NE(error, "") << c.current;
      continue;
    }
    auto* e = p.As<GEnumAttribute>();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(CurrentValue(*e), c.expected) << c.current;
  }
}

}  // namespace
