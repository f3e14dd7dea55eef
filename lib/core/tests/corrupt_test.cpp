/*
 * Feeds cut, extended, altered and hand-built streams to the object restore and checks that it
 * either fails or yields a complete tree. StoredTree supplies the valid input, which the tests
 * store and then damage. The hand-written binary streams follow one frame: 40 opens a reference,
 * while 3A opens an object and is followed by its class number, a brace 7B, the contents and 7D.
 * Objects are numbered from 1 in the order they open, and reference 0 stands for nil.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "core/compos.h"
#include "core/objstream.h"
#include "testclasses.h"

namespace {

class CorruptTest : public ::testing::Test {
 protected:
  void SetUp() override { RegisterTestClasses(); }
};

// Builds the tree the damage tests share. Leaf a sits in both the root and the child composite and
// carries a nested member, so the stored form covers repeated and nested objects as well as plain
// values.
std::unique_ptr<MPersistentComposite> StoredTree() {
  auto tree = std::make_unique<MPersistentComposite>(7);
  auto* a = new GTestLeaf(1, 5);
  // The brace inside the text must not be taken for the end of the object.
  a->name = "A4 {x}";
  a->wide = u"w\u00e9";
  a->f = 2.5f;
  a->member = GCountedPtr(new GTestLeaf(2));
  auto* sub = new MPersistentComposite(3);
  sub->AddChild(new GTestOther());
  sub->AddChild(a);  // a repeated object
  tree->AddChild(a);
  tree->AddChild(sub);
  tree->AddChild(new GTestLeaf(4, -1));
  return tree;
}

// A restored tree is either absent (with the stream failed) or a whole tree whose every node can be
// walked, copied and stored again.
void ExpectFailureOrValidTree(std::span<const uint8_t> bytes, int kind) {
  std::string error;
  GCountedPtr p = RestoreFromBytes(bytes, kind, &error);
  // Damaged bytes may be refused, so an absent tree ends the check here; the rest applies to bytes
  // that were accepted.
  if (!p) return;
  EXPECT_TRUE(error.empty());
  EXPECT_GE(p->GetTotalCount(), 1u);
  std::unique_ptr<GObject> copy(p->DeepCopy());
  EXPECT_TRUE(copy->Equals(p.Get()));
  // Storing the result again in the same kind must give an equal tree, so a restored object has to
  // be usable as well as present.
  GCountedPtr again = RestoreFromBytes(StoreToBytes(p.Get(), kind), kind);
  ASSERT_TRUE(again);
  EXPECT_TRUE(again->Equals(p.Get()));
}

TEST_F(CorruptTest, EveryTruncationOfTheStreamFormFails) {
  auto tree = StoredTree();
  for (int kind : {kPortableKind, kBinaryKind, kEndianKind}) {
    const auto bytes = StoreToBytes(tree.get(), kind);
    // Runs from no bytes up to one byte less than the whole; the full length is checked after the
    // loop.
    for (size_t n = 0; n < bytes.size(); ++n) {
      std::string error;
      EXPECT_FALSE(RestoreFromBytes(std::span(bytes.data(), n), kind, &error)) << kind << " " << n;
      EXPECT_FALSE(error.empty()) << "every failed read says why: " << kind << " " << n;
    }
    GCountedPtr whole = RestoreFromBytes(bytes, kind);
    ASSERT_TRUE(whole) << kind;
    EXPECT_TRUE(tree->Equals(whole.Get()));
  }
  // A stream cut short inside a value reports the end of its input.
  const auto bytes = StoreToBytes(tree.get(), kBinaryKind);
  std::string error;
  // In the binary kind the dropped byte is the closing brace 7D.
  EXPECT_FALSE(RestoreFromBytes(std::span(bytes.data(), bytes.size() - 1), kBinaryKind, &error));
  EXPECT_EQ(error, "[EOF] Input ends before the stored data does");
}

TEST_F(CorruptTest, BytesAfterTheStoredTreeFailWithAReason) {
  auto tree = StoredTree();
  struct Case {
    std::vector<uint8_t> tail;
    const char* error;
  };
  // The last tail starts with white space but ends in a digit: text input may end in blanks, yet
  // the 7 still has to be refused.
  const Case cases[] = {
      {{0}, "[TRAILING] 1 bytes after the stored object"},
      {std::vector<uint8_t>(100, 'A'), "[TRAILING] 100 bytes after the stored object"},
      {{'\n', ' ', '7'}, "[TRAILING] 3 bytes after the stored object"},
  };
  for (int kind : {kPortableKind, kBinaryKind, kEndianKind}) {
    const auto bytes = StoreToBytes(tree.get(), kind);
    for (const Case& c : cases) {
      // Each case starts from the undamaged bytes, so the tails do not add up.
      auto longer = bytes;
      longer.insert(longer.end(), c.tail.begin(), c.tail.end());
      std::string error;
      EXPECT_FALSE(RestoreFromBytes(longer, kind, &error)) << kind;
      if (kind == kPortableKind)
        EXPECT_EQ(error.rfind("[TRAILING] ", 0), 0u) << error;  // the count takes in the last line feed
      else
        EXPECT_EQ(error, c.error) << kind;
    }
  }
  // White space may end a text stream.
  auto text = StoreToBytes(tree.get(), kPortableKind);
  text.insert(text.end(), {'\n', ' ', '\t', '\r', '\n'});
  std::string error;
  GCountedPtr back = RestoreFromBytes(text, kPortableKind, &error);
  ASSERT_TRUE(back) << error;
  EXPECT_TRUE(tree->Equals(back.Get()));
}

TEST_F(CorruptTest, EveryTruncationOfTheFileFormFails) {
  auto tree = StoredTree();
  // The process id keeps test processes running at the same time from sharing a directory.
  auto dir = std::filesystem::temp_directory_path() / ("coretrunc-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  auto path = (dir / "t.rec").string();
  {
    // The block destroys the writer before the file size is taken below.
    GValueFile f(path.c_str(), GCFile::Mode::kCreate);
    WriteObject(f, tree.get());
  }
  const auto size = std::filesystem::file_size(path);
  // Counts down from size - 1 to 0, because each step shortens the same file further. Going
  // upwards would make resize_file pad with zero bytes instead of bringing back the stored ones.
  for (uint64_t n = size; n-- > 0;) {
    std::filesystem::resize_file(path, n);
    GValueFile f(path.c_str(), GCFile::Mode::kRead);
    EXPECT_FALSE(ReadObject(f)) << n;
    EXPECT_FALSE(f.In().IsGood()) << n;
    EXPECT_FALSE(f.In().ErrorText().empty()) << n;
  }
  std::filesystem::remove_all(dir);
}

TEST_F(CorruptTest, RandomByteFlipsFailOrGiveAValidTree) {
  auto tree = StoredTree();
  // The fixed seed makes a failing round repeatable with the same standard library.
  std::mt19937 rng(5150);
  for (int kind : {kPortableKind, kBinaryKind, kEndianKind}) {
    const auto bytes = StoreToBytes(tree.get(), kind);
    std::uniform_int_distribution<size_t> at(0, bytes.size() - 1);
    std::uniform_int_distribution<int> value(0, 255);
    std::uniform_int_distribution<int> flips(1, 4);
    for (int round = 0; round < 3000; ++round) {
      auto damaged = bytes;
      // Positions can repeat and a new value can equal the old one, so a round may leave the
      // stream intact. That is why a valid tree has to be accepted too.
      for (int i = flips(rng); i > 0; --i) damaged[at(rng)] = static_cast<uint8_t>(value(rng));
      ExpectFailureOrValidTree(damaged, kind);
    }
  }
}

TEST_F(CorruptTest, HostileInputsFailWithoutAllocatingOrLooping) {
  // Each row is one malformed stream. Class numbers are little-endian: F002 is 0x02F0 = 752, a
  // composite, and B90B is 0x0BB9 = 3001, a leaf. In the cycle row the composite is object 1 and
  // its single child is reference 1, which is refused because object 1 is still being read.
  struct Case {
    const char* name;
    int kind;
    std::vector<uint8_t> bytes;
    const char* error;
  } cases[] = {
      {"reference past the table", kBinaryKind, Hex("40 05000000"), "[REF] Bad persistence reference"},
      {"negative reference", kBinaryKind, Hex("40 FFFFFFFF"), "[REF] Bad persistence reference"},
      // A composite whose child is a reference to the composite itself (a cycle).
      {"reference to an object being restored", kBinaryKind,
       Hex("3A F002 7B 01000000 00000000 00000000 01000000 01000000 40 01000000 7D"),
       "[REF] Bad persistence reference"},
      // A composite claiming four billion children, with none there.
      {"huge child count", kBinaryKind, Hex("3A F002 7B 01000000 00000000 00000000 01000000 FFFFFFFF 7D"), ""},
      // A leaf whose name claims four gigabytes.
      {"huge string count", kBinaryKind,
       Hex("3A B90B 7B 01000000 00000000 00000000 01000000 0000 00000000 0000000000000000 FFFFFFFF FFFFFFFF 61"),
       "[SYNSTREAM] Count larger than the input: 4294967295"},
      {"missing brace", kBinaryKind, Hex("3A F002 7C"), "[SYNSTREAM] Syntax error in input stream: expected {"},
      {"wrong marker", kBinaryKind, Hex("41"), "[SYNSTREAM] Syntax error in input stream: expected : or @"},
      {"portable string without quote", kPortableKind,
       Bytes(":3001\n\\[1\n0\n0\n1\n0\n0.0\n0.0\n3\nabc"),
       "[SYNSTREAM] Syntax error in input stream: expected \", got a"},
      {"portable number out of range", kPortableKind, Bytes(":99999\n"),
       "[SYNSTREAM] Syntax error in input stream: expected number, got 99999"},
      {"portable bad escape", kPortableKind, Bytes("\\q"), "[SYNSTREAM] Syntax error in input stream: unknown escape"},
      // The member of a leaf must be a leaf: a composite there fails the typed restore.
      {"member of the wrong class", kBinaryKind,
       Hex("3A B90B 7B 01000000 00000000 00000000 01000000 0000 00000000 0000000000000000 00000000 00000000 00000000"
           "   3A F002 7B 01000000 00000000 00000000 01000000 00000000 7D 7D"),
       "[TYPE] Stored object of class 752 where class 3001 was expected"},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(RestoreFromBytes(c.bytes, c.kind, &error)) << c.name;
    // A row without an expected message is only required to fail.
    if (*c.error != 0) {
      EXPECT_EQ(error, c.error) << c.name;
    }
  }
}

TEST_F(CorruptTest, NestingBeyondTheLimitFails) {
  // Composites nested deeper than the limit, each with one child.
  std::vector<uint8_t> bytes;
  // The last word announces one child, so each copy of this head opens another level inside the
  // previous one.
  const auto head = Hex("3A F002 7B 01000000 00000000 00000000 01000000 01000000");
  // No closing braces follow, so the depth check has to fire while the levels are still opening,
  // before the input runs out.
  for (int i = 0; i < kMaxObjectDepth + 5; ++i) bytes.insert(bytes.end(), head.begin(), head.end());
  std::string error;
  EXPECT_FALSE(RestoreFromBytes(bytes, kBinaryKind, &error));
  EXPECT_EQ(error, "[DEPTH] Objects nested too deeply");
}

TEST_F(CorruptTest, SharedChildrenThatWouldExpandTheTreeBeyondTheLimitFail) {
  // Each composite holds the one below three times (once stored, twice by reference): 60 levels would
  // span about 3^60 nodes when walked.
  std::vector<uint8_t> bytes = Hex("3A F002 7B 01000000 00000000 00000000 01000000 00000000 7D");
  // Wraps the bytes in a composite of three children: the inner object in full, then two
  // references to it by number. The stream grows by 35 bytes per level, while the number of nodes
  // walked roughly triples.
  auto wrap = [](std::vector<uint8_t> inner, int32_t number) {
    auto out = Hex("3A F002 7B 01000000 00000000 00000000 01000000 03000000");
    out.insert(out.end(), inner.begin(), inner.end());
    auto ref = Hex("40 00000000");
    // Overwrites the four zero bytes after the marker 40, in the byte order of the host.
    std::memcpy(&ref[1], &number, 4);
    out.insert(out.end(), ref.begin(), ref.end());
    out.insert(out.end(), ref.begin(), ref.end());
    out.push_back(0x7D);
    return out;
  };
  // Object numbers count from the outermost composite inwards, the innermost one has the highest.
  const int levels = 60;
  // The first wrap encloses the innermost composite, whose final number is 61; the last one refers
  // to number 2, the direct child of the outermost. The whole stream takes 25 + 60 * 35 = 2125
  // bytes, so its length gives no hint of the expanded size.
  for (int i = 0; i < levels; ++i) bytes = wrap(bytes, levels + 1 - i);
  std::string error;
  EXPECT_FALSE(RestoreFromBytes(bytes, kBinaryKind, &error));
  EXPECT_EQ(error, "[SIZE] Tree too large");

  // A few levels of sharing are fine.
  std::vector<uint8_t> small = Hex("3A F002 7B 01000000 00000000 00000000 01000000 00000000 7D");
  // Three wraps make four composites, so the references are to 4, 3 and 2 in turn.
  for (int i = 0; i < 3; ++i) small = wrap(small, 4 - i);
  GCountedPtr p = RestoreFromBytes(small, kBinaryKind, &error);
  ASSERT_TRUE(p) << error;
  // From the inside out: 1 + 3 * 1 = 4, 1 + 3 * 4 = 13, 1 + 3 * 13 = 40. A shared node counts once
  // for each place it appears in.
  EXPECT_EQ(p->GetTotalCount(), 1u + 3 * (1 + 3 * (1 + 3 * 1)));
}

TEST_F(CorruptTest, NilChildrenAreNotKept) {
  // Both announced children are reference 0. The restore accepts them without adding slots, so the
  // composite ends up empty although its stored count is 2.
  GCountedPtr p = RestoreFromBytes(
      Hex("3A F002 7B 01000000 00000000 00000000 01000000 02000000 40 00000000 40 00000000 7D"), kBinaryKind);
  ASSERT_NE(p.As<MPersistentComposite>(), nullptr);
  EXPECT_EQ(p->GetCount(), 0u);
}

}  // namespace
