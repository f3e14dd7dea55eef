/*
 * Checks that settings objects come back unchanged from storage, first as single leaves against
 * hand-written bytes, then as one large tree. EverySettingsClass builds that tree for both the
 * round-trip and the truncation test. StoreToBytes and RestoreFromBytes carry objects through
 * memory, while GValueFile gives the file form. The fixture registers the classes before a test
 * runs, which the restoring side needs to create objects from stored class ids.
 */
#include "core/attrclasses.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <unistd.h>

#include "attrtest.h"
#include "core/crtlocale.h"
#include "core/custsize.h"
#include "core/dispstr.h"
#include "core/enumattr.h"
#include "core/optcodes.h"
#include "core/state.h"
#include "core/valattr.h"

namespace {

using SettingsClassesTest = SettingsTest;

// Pins the exact stored form, so a change of field order or width fails here. The value attribute
// reads as 3A, class id 763 (FB 02, low byte first), 7B, then six 32-bit words: version, id 253,
// serial 7, version, flag 0, version. The value -2 follows in 16 bits as FE FF, and 7D closes the
// object.
TEST_F(SettingsClassesTest, LeafLayoutsInTheBinaryAndPortableKinds) {
  // Each leaf with serial 7 and a cleared changed flag.
  GValueAttribute value(-2, 253);
  GValue32Attribute value32(0x89ABCDEF, 5);
  GStringAttribute text("ab", 6);
  GRangeAttribute range(0, 100, 10, 95, 199);
  const struct {
    GAttribute* object;
    const char* binary;
    const char* portable;
    uint32_t size;  // StoreSize: the file form, whose strings carry their count once
  } cases[] = {
      {&value, "3A FB02 7B 01000000 FD000000 07000000 01000000 00000000 01000000 FEFF 7D",
       ":763\n\\[1\n253\n7\n1\n0\n1\n-2\n\\]", 26},
      {&value32, "3A 1503 7B 01000000 05000000 07000000 01000000 00000000 01000000 EFCDAB89 7D",
       ":789\n\\[1\n5\n7\n1\n0\n1\n2309737967\n\\]", 28},
      {&text, "3A 0803 7B 01000000 06000000 07000000 01000000 00000000 01000000 02000000 02000000 6162 7D",
       ":776\n\\[1\n6\n7\n1\n0\n1\n2\n\"ab\"\\]", 30},
      {&range, "3A FA02 7B 01000000 C7000000 07000000 01000000 00000000 01000000 0000 6400 0A00 5F00 7D",
       ":762\n\\[1\n199\n7\n1\n0\n1\n0\n100\n10\n95\n\\]", 32},
  };
  for (const auto& c : cases) {
    c.object->SetSerial(7);
    c.object->SetChanged(0);
    EXPECT_EQ(StoreToBytes(c.object, kBinaryKind), Hex(c.binary)) << c.object->TypeId();
    EXPECT_EQ(StoreToBytes(c.object, kPortableKind), Bytes(c.portable)) << c.object->TypeId();
    // StoreSize leaves out the five bytes of 3A, class id, 7B and 7D. The value attribute has 24
    // bytes of words and 2 of value, so 26; the string has 24 + 4 + 2 = 30.
    EXPECT_EQ(c.object->StoreSize(), c.size) << c.object->TypeId();
  }
}

// A settings tree that holds an object of every settings class.
std::unique_ptr<GAttributeComposite> EverySettingsClass() {
  // The child order matters: the round-trip test reaches the leaves at 0 and 1, the enumeration at
  // 4 and the inner composite at 10 by index.
  auto root = std::make_unique<GAttributeComposite>(360);
  root->AddChild(new GValueAttribute(-7, 253));
  root->AddChild(new GValue32Attribute(0xFFFFFFFF, 940));
  root->AddChild(new GStringAttribute("Tray {1} \"A\"\\\t\xE9 with a text long enough to wrap the portable "
                                      "lines at eighty columns",
                                      373));
  root->AddChild(new GRangeAttribute(-100, 300, 5, 35, 199));
  auto* e = new GEnumAttribute(189);
  e->AddChoice(new GValueAttribute(1, 259));
  e->AddChoice(new GValueAttribute(2, 259));
  e->AddChoice(new GValueAttribute(3, 259));
  // Two steps move the current choice to index 2, so a restore that fell back to the first choice
  // would be noticed.
  e->SelectNext();
  e->SelectNext();
  root->AddChild(e);
  root->AddChild(new GDisplayStringAttribute(901, 65535, "Upper tray", ""));
  root->AddChild(new GCustomMediaSize(0x4000, "Custom", kUnitMicrometre, 215900, 279400, 0x4000));
  auto* media = new GOptMediaComposite(3, 1);
  media->Append(1);
  media->Append(-1);
  root->AddChild(media);
  auto* booklet = new GBookletComposite(5, 0);
  booklet->AppendPair(2, 4);
  root->AddChild(booklet);
  auto* phys = new GState(365);
  auto* doc = new GState(246);
  doc->SetAttribute(new GValueAttribute(1, 291));
  phys->SetAttribute(doc);
  phys->SetAttribute(new GStringAttribute("", 378));
  root->AddChild(phys);
  auto* inner = new GAttributeComposite(276);
  inner->AddChild(new GCustomMediaSize(1, "", kUnitHundredthInch, 850, 1100, 0x4001));
  root->AddChild(inner);
  // A shared leaf: the second occurrence is a back reference.
  GObject* shared = root->ChildAt(0);
  inner->AddChild(shared);
  // New attributes start with flag 1; a cleared one shows that the flag is read from the stream
  // and not left at its default.
  static_cast<GAttribute*>(root->ChildAt(1))->SetChanged(0);
  return root;
}

std::filesystem::path TempFile(const char* name) {
  return std::filesystem::temp_directory_path() /
         ("attrtest-" + std::to_string(::getpid()) + "-" + name);
}

TEST_F(SettingsClassesTest, TreeOfEveryClassRoundTripsInEachEncoding) {
  auto tree = EverySettingsClass();
  // The locale set here outlasts the loop, so it is put back to C afterwards.
  for (const char* locale : {"C", ".ACP"}) {
    crtlocale::SetLocale(locale);
    for (int kind : {kPortableKind, kBinaryKind, kEndianKind}) {
      GCountedPtr back = RoundTrip(tree.get(), kind);
      ASSERT_TRUE(back) << kind;
      auto* r = back.As<GAttributeComposite>();
      ASSERT_NE(r, nullptr);
      EXPECT_TRUE(tree->Equals(r)) << "kind " << kind << " locale " << locale;
      EXPECT_EQ(r->GetSerial(), tree->GetSerial());
      // Flags, the enumeration's current choice and the shared leaf come back as they were.
      EXPECT_EQ(static_cast<GAttribute*>(r->ChildAt(1))->GetChanged(), 0);
      auto* e = dynamic_cast<GEnumAttribute*>(r->ChildAt(4));
      ASSERT_NE(e, nullptr);
      EXPECT_EQ(e->GetCurrent(), e->ChildAt(2));
      auto* inner = dynamic_cast<GAttributeComposite*>(r->ChildAt(10));
      ASSERT_NE(inner, nullptr);
      EXPECT_EQ(inner->ChildAt(1), r->ChildAt(0));
      // A count is one less than the number of holders: 1 means that the root and the inner
      // composite hold the same leaf, not two equal copies.
      EXPECT_EQ(r->ChildAt(0)->RefCount(), 1);
      EXPECT_EQ(r->FindById(291)->TypeId(), GValueAttribute::kClassId);
    }
  }
  crtlocale::SetLocale("C");

  // The file form, whose size the stored sizes tell exactly.
  const auto path = TempFile("tree.rec");
  {
    GValueFile f(path.c_str(), GCFile::Mode::kCreate);
    WriteObject(f, tree.get());
    EXPECT_TRUE(f.IsGood());
  }
  EXPECT_EQ(std::filesystem::file_size(path), StoredObjectSize(tree.get()));
  {
    GValueFile f(path.c_str(), GCFile::Mode::kRead);
    GCountedPtr back = ReadObject(f);
    ASSERT_TRUE(back) << f.In().ErrorText();
    EXPECT_TRUE(tree->Equals(back.Get()));
  }
  std::filesystem::remove(path);

  // The margin pool is no attribute; it travels in a plain composite.
  MPersistentComposite model(1);
  auto* pool = new GMarginPool(959);
  GMarginRecord rec{};
  rec.rotation[2].right = 4233;
  pool->Add(&rec);
  model.AddChild(pool);
  model.AddChild(new GDisplayString(3, "a", "b"));
  for (int kind : {kPortableKind, kBinaryKind, kEndianKind}) {
    GCountedPtr back = RoundTrip(&model, kind);
    ASSERT_TRUE(back);
    auto* p = dynamic_cast<GMarginPool*>(back->FindById(959));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->GetAt(0)->rotation[2].right, 4233u);
    EXPECT_TRUE(back->Equals(&model)) << kind;
  }
}

TEST_F(SettingsClassesTest, TruncatedTreesFailWithoutCrashing) {
  auto tree = EverySettingsClass();
  for (int kind : {kPortableKind, kBinaryKind, kEndianKind}) {
    const auto bytes = StoreToBytes(tree.get(), kind);
    // Cut 0 gives the reader no bytes, and the loop stops short of the full length. A cut may
    // still yield an object, as long as it differs from the whole tree.
    for (size_t cut = 0; cut < bytes.size(); cut += 7) {
      std::string error;
      GCountedPtr back = RestoreFromBytes(std::span<const uint8_t>(bytes.data(), cut), kind, &error);
      if (back) {
        EXPECT_FALSE(tree->Equals(back.Get())) << kind << " cut " << cut;
      }
    }
  }
}

}  // namespace
