/*
 * Checks the stored form of objects and single values byte by byte in the portable text, binary
 * and endian-aware encodings and in the file form, and then reads them back. Written collects the
 * bytes of value calls on a fresh stream, and FileForm does so for a whole object through a real
 * file; the expected bytes are spelled out as hex or text. A restore needs the test classes
 * registered, and the character classification is shared state that changes the text output, so
 * the fixture sets up both before each test. Trees with shared members show that identity survives
 * as well as equality.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>

#include "core/compos.h"
#include "core/crtlocale.h"
#include "core/objstream.h"
#include "testclasses.h"

namespace {

// Written once at the start of an endian-aware stream. Against the big-endian sample further down,
// the fourth byte is 00 for low byte first, and the longs are 4 bytes wide instead of 8.
constexpr const char* kEndianHeader = "65 73 01 00 02 04 04 02 04";

class FormatTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterTestClasses();
    crtlocale::SetLocale("C");
  }
  // Several tests leave ".ACP" in force, which would change how high bytes are written after them.
  void TearDown() override { crtlocale::SetLocale("C"); }

  // The bytes that `write` puts into a fresh stream of the kind.
  static std::vector<uint8_t> Written(int kind, const std::function<void(GValueOutStream&)>& write) {
    std::vector<uint8_t> out;
    GVectorSink sink(out);
    auto s = MakeValueOutStream(kind, sink);
    write(*s);
    EXPECT_TRUE(s->IsGood());
    return out;
  }

  // The directory name carries the process id and the test name, so parallel runs do not write
  // over each other. Calling this twice in a test yields the same directory and records it twice.
  std::filesystem::path TempPath(const char* name) {
    auto dir = std::filesystem::temp_directory_path() /
               ("coretest-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir);
    dirs_.push_back(dir);
    return dir / name;
  }
  ~FormatTest() override {
    // A directory recorded twice is gone by the second pass; remove_all then removes nothing and
    // reports no error.
    for (auto& d : dirs_) std::filesystem::remove_all(d);
  }

  // The file form of an object, through a typed file.
  std::vector<uint8_t> FileForm(const GObject* object) {
    auto path = TempPath("obj.bin");
    {
      // The block destroys f before ReadAll opens the same path, so the bytes are read after the
      // writer is finished with the file.
      GValueFile f(path.c_str(), GCFile::Mode::kCreate);
      WriteObject(f, object);
      EXPECT_TRUE(f.IsGood());
    }
    return ReadAll(path);
  }
  static std::vector<uint8_t> ReadAll(const std::filesystem::path& path) {
    std::vector<uint8_t> data(std::filesystem::file_size(path));
    FILE* f = std::fopen(path.c_str(), "rb");
    EXPECT_EQ(std::fread(data.data(), 1, data.size(), f), data.size());
    std::fclose(f);
    return data;
  }

  std::vector<std::filesystem::path> dirs_;
};

std::vector<uint8_t> Cat(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST_F(FormatTest, NilInEachEncoding) {
  // A nil is a reference with number 0: the byte 40 is '@', which the text encoding writes
  // literally.
  EXPECT_EQ(StoreToBytes(nullptr, kBinaryKind), Hex("40 00000000"));
  EXPECT_EQ(StoreToBytes(nullptr, kPortableKind), Bytes("@0\n"));
  EXPECT_EQ(StoreToBytes(nullptr, kEndianKind), Cat(Hex(kEndianHeader), Hex("40 00000000")));
  // The file form puts FFFF in the place of the class id to mark a reference; 4 bytes of magic, 2
  // and 4 make the 10 below.
  EXPECT_EQ(FileForm(nullptr), Hex("88880000 FFFF 00000000"));
  EXPECT_EQ(StoredObjectSize(nullptr), 10u);
}

TEST_F(FormatTest, RootPartAndEmptyCompositeInEachEncoding) {
  MPersistentComposite c(253);
  c.SetSerial(7);
  // Root part version 1, id 253 and serial 7, then composite version 1 and a child count of 0:
  // five 4-byte values, the 20 of StoreSize. The file form adds 4 bytes of magic and 2 of class id
  // and has no closing byte, hence 26.
  const auto parts = Hex("01000000 FD000000 07000000 01000000 00000000");
  EXPECT_EQ(StoreToBytes(&c, kBinaryKind), Cat(Cat(Hex("3A F002 7B"), parts), Hex("7D")));
  EXPECT_EQ(StoreToBytes(&c, kPortableKind), Bytes(":752\n\\[1\n253\n7\n1\n0\n\\]"));
  EXPECT_EQ(StoreToBytes(&c, kEndianKind), Cat(Cat(Cat(Hex(kEndianHeader), Hex("3A F002 7B")), parts), Hex("7D")));
  EXPECT_EQ(FileForm(&c), Cat(Hex("88880000 F002"), parts));
  EXPECT_EQ(c.StoreSize(), 20u);
  EXPECT_EQ(StoredObjectSize(&c), 26u);
}

TEST_F(FormatTest, RepeatedObjectIsABackReferenceWithinOneStoreOnly) {
  MPersistentComposite c(1);
  c.SetSerial(2);
  auto* leaf = new GTestOther();
  leaf->SetId(5);
  leaf->SetSerial(6);
  c.AddChild(leaf);
  // The same leaf goes in twice. The composite is object 1 and the leaf object 2, so the second
  // child is stored as reference 2.
  c.AddChild(leaf);
  EXPECT_EQ(StoreToBytes(&c, kBinaryKind),
            Hex("3A F002 7B 01000000 01000000 02000000 01000000 02000000"
                "   3A BA0B 7B 01000000 05000000 06000000 01000000 2A000000 7D"
                "   40 02000000"
                "7D"));
  EXPECT_EQ(FileForm(&c), Hex("88880000 F002 01000000 01000000 02000000 01000000 02000000"
                              "  BA0B 01000000 05000000 06000000 01000000 2A000000"
                              "  FFFF 02000000"));
  // Magic 4, class id 2, composite 20, the leaf's class id and five values 22, and the reference
  // 6, which is 54 bytes.
  EXPECT_EQ(StoredObjectSize(&c), 4u + 2 + 20 + 22 + 6);
  EXPECT_EQ(StoredObjectSize(&c), FileForm(&c).size());
  // Two outermost stores write the object twice.
  EXPECT_EQ(StoreToBytes(leaf, kBinaryKind), StoreToBytes(leaf, kBinaryKind));

  GCountedPtr back = RestoreFromBytes(StoreToBytes(&c, kBinaryKind), kBinaryKind);
  ASSERT_TRUE(back);
  auto* bc = back.As<MPersistentComposite>();
  ASSERT_NE(bc, nullptr);
  ASSERT_EQ(bc->GetCount(), 2u);
  EXPECT_EQ(bc->ChildAt(0), bc->ChildAt(1));
}

TEST_F(FormatTest, NarrowAndWideStringsInEachEncoding) {
  // Both encodings store a narrow string's length twice and a wide string's once, with 2 bytes per
  // code unit.
  struct Case {
    int kind;
    const char* narrow;
    const char* wide;
  } cases[] = {
      {kBinaryKind, "02000000 02000000 6162", "02000000 6100 6200"},
      {kEndianKind, "65730100 0204040204 02000000 02000000 6162", "65730100 0204040204 02000000 6100 6200"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Written(c.kind, [](GValueOutStream& s) { s.PutNarrowString("ab"); }), Hex(c.narrow)) << c.kind;
    EXPECT_EQ(Written(c.kind, [](GValueOutStream& s) { s.PutWideString(u"ab"); }), Hex(c.wide)) << c.kind;
  }
  EXPECT_EQ(Written(kPortableKind, [](GValueOutStream& s) { s.PutNarrowString("ab"); }), Bytes("2\n\"ab\""));
  EXPECT_EQ(Written(kPortableKind, [](GValueOutStream& s) { s.PutWideString(u"ab"); }), Bytes("2\n97\n98\n"));

  auto path = TempPath("strings.bin");
  {
    GValueFile f(path.c_str(), GCFile::Mode::kCreate);
    f.Out().PutNarrowString("ab");
    f.Out().PutWideString(u"ab");
  }
  // Through a file the narrow length is written once, unlike in the binary encoding above.
  EXPECT_EQ(ReadAll(path), Hex("02000000 6162 02000000 6100 6200"));
  GValueFile f(path.c_str(), GCFile::Mode::kRead);
  std::string n;
  std::u16string w;
  EXPECT_TRUE(f.In().GetNarrowString(n));
  EXPECT_TRUE(f.In().GetWideString(w));
  EXPECT_EQ(n, "ab");
  EXPECT_EQ(w, u"ab");
}

TEST_F(FormatTest, PortableEscapesReadBackUnchanged) {
  const std::string text = std::string("{\" ") + '\x01';
  // An opening brace becomes \[, a quote is escaped, and space goes out as \x20 even though it is
  // printable.
  EXPECT_EQ(Written(kPortableKind, [&](GValueOutStream& s) { s.PutString(text); }),
            Bytes("\"\\[\\\"\\x20\\x01\""));
  EXPECT_EQ(Written(kPortableKind, [&](GValueOutStream& s) { s.PutString("\b\t\n\f\r\\}\x7f\xff"); }),
            Bytes("\"\\b\\t\\n\\f\\r\\\\\\]\\x7f\\xff\""));

  // Every byte value, written under both classifications, reads back under either.
  std::string all;
  // Byte 0 is included, so the text has to travel by length and not by terminator.
  for (int i = 0; i < 256; ++i) all.push_back(static_cast<char>(i));
  for (const char* writer : {"C", ".ACP"}) {
    crtlocale::SetLocale(writer);
    auto bytes = Written(kPortableKind, [&](GValueOutStream& s) { s.PutNarrowString(all); });
    for (const char* reader : {"C", ".ACP"}) {
      crtlocale::SetLocale(reader);
      GMemorySource src(bytes);
      auto s = MakeValueInStream(kPortableKind, src);
      std::string back;
      EXPECT_TRUE(s->GetNarrowString(back)) << writer << " " << reader;
      EXPECT_EQ(back, all) << writer << " " << reader;
    }
  }
}

TEST_F(FormatTest, HighBytesAreWrittenByTheClassificationInForce) {
  // 0xE9 goes out raw under code page 1252 but as an escape under "C". 0x81 has no character in
  // 1252 and is escaped there too; 0xFF is escaped although 1252 assigns it one.
  struct Case {
    const char* locale;
    unsigned char byte;
    const char* written;
  } cases[] = {
      {"C", 0xE9, "\"\\xe9\""},  {".ACP", 0xE9, "\"\xE9\""},   {".ACP", 0x80, "\"\x80\""},
      {".ACP", 0x81, "\"\\x81\""}, {".ACP", 0xFF, "\"\\xff\""}, {"C", 0x7E, "\"~\""},
  };
  for (const auto& c : cases) {
    crtlocale::SetLocale(c.locale);
    const std::string one(1, static_cast<char>(c.byte));
    EXPECT_EQ(Written(kPortableKind, [&](GValueOutStream& s) { s.PutString(one); }), Bytes(c.written))
        << c.locale << " " << int{c.byte};
  }
  EXPECT_STREQ(crtlocale::SetLocale(".ACP"), ".1252");
  // An unknown code page returns null and leaves the setting alone; passing null asks for the
  // setting, which is still 1252.
  EXPECT_EQ(crtlocale::SetLocale(".99999"), nullptr);
  EXPECT_STREQ(crtlocale::SetLocale(nullptr), ".1252");
}

TEST_F(FormatTest, PortableTextWrapsAtEightyColumnsAndReadsBack) {
  const std::string text(100, 'a');
  auto bytes = Written(kPortableKind, [&](GValueOutStream& s) {
    s.PutString(text);
    s.PutInt(5);  // numbers neither count nor restart the count
    s.PutChar('x');
  });
  // The opening quote takes the first column, so 79 letters fill the line and 21 follow the break.
  // The reader drops that break when it counts to 100; a newline in the text itself is written as
  // an escape and cannot be confused with it.
  EXPECT_EQ(bytes, Bytes("\"" + std::string(79, 'a') + "\n" + std::string(21, 'a') + "\"5\nx"));
  GMemorySource src(bytes);
  auto s = MakeValueInStream(kPortableKind, src);
  std::string back;
  int32_t five;
  char x;
  EXPECT_TRUE(s->GetString(back, 100));
  EXPECT_TRUE(s->GetInt(five));
  EXPECT_TRUE(s->GetChar(x));
  EXPECT_EQ(back, text);
  EXPECT_EQ(five, 5);
  EXPECT_EQ(x, 'x');
}

TEST_F(FormatTest, PortableNumbersUseThreeDigitExponents) {
  // Floats carry 6 decimals and doubles 15, so 123456.78125 rounds to 1.234568e+005. Infinity
  // fills the same width: #INF padded with zeros to 6 or 15 characters.
  struct Case {
    double value;
    bool is_float;
    const char* text;
  } cases[] = {
      {1.5, true, "1.500000e+000"},
      {0.0, true, "0.000000e+000"},
      {-0.1, false, "-1.000000000000000e-001"},
      {1e300, false, "1.000000000000000e+300"},
      {4.9406564584124654e-324, false, "4.940656458412465e-324"},
      {3.4028234663852886e38, true, "3.402823e+038"},
      {123456.78125, true, "1.234568e+005"},
      {INFINITY, true, "1.#INF00e+000"},
      {-INFINITY, false, "-1.#INF00000000000e+000"},
  };
  for (const auto& c : cases) {
    auto bytes = Written(kPortableKind, [&](GValueOutStream& s) {
      if (c.is_float) {
        s.PutFloat(static_cast<float>(c.value));
      } else {
        s.PutDouble(c.value);
      }
    });
    EXPECT_EQ(bytes, Bytes(std::string(c.text) + "\n")) << c.text;
    GMemorySource src(bytes);
    auto s = MakeValueInStream(kPortableKind, src);
    double back = 0;
    if (c.is_float) {
      float fb;
      ASSERT_TRUE(s->GetFloat(fb)) << c.text;
      back = fb;
      // Seven significant digits do not pin down every float, so closeness is enough here.
      EXPECT_FLOAT_EQ(fb, static_cast<float>(c.value)) << c.text;
    } else {
      ASSERT_TRUE(s->GetDouble(back)) << c.text;
      // Infinity has no useful relative tolerance and is covered by the isinf check below. For the
      // smallest double the product underflows to 0, so that value must come back exactly.
      if (!std::isinf(c.value)) {
        EXPECT_NEAR(back, c.value, std::fabs(c.value) * 1e-15) << c.text;
      }
    }
    EXPECT_EQ(std::isinf(back), std::isinf(c.value)) << c.text;
  }
  EXPECT_EQ(Written(kPortableKind,
                    [](GValueOutStream& s) {
                      s.PutShort(-32768);
                      s.PutUShort(65535);
                      s.PutLong(-1);
                      s.PutULong(4294967295u);
                      const int8_t sc[] = {-1, 2};
                      const uint8_t uc[] = {255};
                      s.PutChars(sc, 2);
                      s.PutUChars(uc, 1);
                    }),
            Bytes("-32768\n65535\n-1\n4294967295\n-1\n2\n255\n"));
}

TEST_F(FormatTest, BinaryValuesAreLittleEndian) {
  // 1.5f is 0x3FC00000 and -2.0 is 0xC000000000000000, both expected with the low byte first. The
  // array of shorts goes out as bare elements, so a reader must know the count.
  EXPECT_EQ(Written(kBinaryKind,
                    [](GValueOutStream& s) {
                      s.PutShort(-2);
                      s.PutUShort(0x1234);
                      s.PutInt(-2);
                      s.PutULong(0x12345678);
                      s.PutFloat(1.5f);
                      s.PutDouble(-2.0);
                      s.PutChar('A');
                      const int16_t a[] = {1, 2};
                      s.PutShorts(a, 2);
                    }),
            Hex("FEFF 3412 FEFFFFFF 78563412 0000C03F 00000000000000C0 41 0100 0200"));
}

TEST_F(FormatTest, EndianAwareReaderSwapsAndResizes) {
  // Big-endian writer with 8-byte longs: short 0x0102, int -2, long 5, long -3, float 1.5.
  auto bytes = Hex("65 73 01 01 02 04 08 02 08  0102  FFFFFFFE  0000000000000005  FFFFFFFFFFFFFFFD  3FC00000");
  GMemorySource src(bytes);
  auto s = MakeValueInStream(kEndianKind, src);
  int16_t sh;
  int32_t i;
  int32_t l1;
  int32_t l2;
  float f;
  ASSERT_TRUE(s->GetShort(sh));
  ASSERT_TRUE(s->GetInt(i));
  // The stored longs are 8 bytes and the result is 32 bits; the sign has to survive the narrowing,
  // as -3 shows.
  ASSERT_TRUE(s->GetLong(l1));
  ASSERT_TRUE(s->GetLong(l2));
  ASSERT_TRUE(s->GetFloat(f));
  EXPECT_EQ(sh, 0x0102);
  EXPECT_EQ(i, -2);
  EXPECT_EQ(l1, 5);
  EXPECT_EQ(l2, -3);
  EXPECT_EQ(f, 1.5f);

  // The first three rows spoil one header byte each and the fourth cuts the header short. The last
  // has a valid header and an int of 0, followed by a long of 4294967296, which needs 33 bits.
  struct Bad {
    const char* bytes;
    const char* error;
  } bad[] = {
      {"65 73 02 00 02 04 04 02 04", "[STREAM] Bad input stream"},
      {"66 73 01 00 02 04 04 02 04", "[STREAM] Bad input stream"},
      {"65 73 01 00 02 04 09 02 04", "[STREAM] Bad input stream"},
      {"65 73 01", "[STREAM] Bad input stream"},
      {"65 73 01 00 02 04 08 02 08 00000000 0000000001000000", "[STREAM] Stored value does not fit"},
  };
  for (const auto& b : bad) {
    auto data = Hex(b.bytes);
    GMemorySource bs(data);
    auto in = MakeValueInStream(kEndianKind, bs);
    int32_t v;
    in->GetInt(v);
    in->GetLong(v);
    EXPECT_FALSE(in->IsGood()) << b.bytes;
    // Both reads have run by now, so for the header rows the text of the first failure must still
    // stand after the second.
    EXPECT_EQ(in->ErrorText(), b.error) << b.bytes;
  }
}

TEST_F(FormatTest, EndianAwareWriterMustStartOnAnEmptyStream) {
  std::vector<uint8_t> out{1};
  GVectorSink sink(out);
  sink.Seek(1);
  auto s = MakeValueOutStream(kEndianKind, sink);
  EXPECT_FALSE(s->IsGood());
}

TEST_F(FormatTest, FileFormWithAnotherMagicFailsWithTheMagicError) {
  auto path = TempPath("bad.bin");
  {
    FILE* f = std::fopen(path.c_str(), "wb");
    // 89880000 is 0x8889 with the low byte first, or 34953, one more than the expected magic.
    auto data = Hex("89880000 F002");
    std::fwrite(data.data(), 1, data.size(), f);
    std::fclose(f);
  }
  GValueFile f(path.c_str(), GCFile::Mode::kRead);
  EXPECT_FALSE(ReadObject(f));
  EXPECT_FALSE(f.In().IsGood());
  EXPECT_EQ(f.In().ErrorText(), "[MAGIC] Bad magic number: 34953 (should be 34952)");
  EXPECT_EQ(LastPersistenceError(), f.In().ErrorText());
}

TEST_F(FormatTest, UnknownClassFailsWithTheNoCreateError) {
  std::string error;
  EXPECT_FALSE(RestoreFromBytes(Hex("3A 0F27 7B 01000000 00000000 00000000 7D"), kBinaryKind, &error));
  EXPECT_EQ(error, "[NOCREATE] RWFactory: no create function for class with ID 9999 (0x270f)");
  EXPECT_FALSE(RestoreFromBytes(Bytes(":9999\n\\[1\n0\n0\n\\]"), kPortableKind, &error));
  EXPECT_EQ(error, "[NOCREATE] RWFactory: no create function for class with ID 9999 (0x270f)");
}

TEST_F(FormatTest, AnotherClassVersionLeavesTheDefaults) {
  // The class's own part carries version 2 where it writes 1, and no number follows. The root part
  // before it is read as usual, so id and serial arrive while number keeps 42.
  GCountedPtr p = RestoreFromBytes(Hex("3A BA0B 7B 01000000 05000000 06000000 02000000 7D"), kBinaryKind);
  ASSERT_NE(p.As<GTestOther>(), nullptr);
  EXPECT_EQ(p.As<GTestOther>()->number, 42);
  EXPECT_EQ(p->GetId(), 5);
  EXPECT_EQ(p->GetSerial(), 6u);
}

// A tree with every kind of field, a shared leaf, a nested composite and a nil member.
std::unique_ptr<MPersistentComposite> MixedTree() {
  auto tree = std::make_unique<MPersistentComposite>(365);
  auto* a = new GTestLeaf(1, -7);
  // Both numbers survive the text digits: 1.000000e-001 and -3.333333333333333e-001 read back as
  // the same values.
  a->f = 0.1f;
  a->d = -1.0 / 3.0;
  // Braces, quotes, a newline, a high byte and a control byte exercise the text escapes.
  a->name = "Letter {A4} \"x\"\n\xE9\x01";
  a->wide = u"\u00e9t\u00e9 \u65e5";
  a->member = GCountedPtr(new GTestLeaf(11, 3));
  auto* b = new GTestLeaf(2, 32767);
  b->name = std::string(200, 'z');
  b->member = a->member;  // shared member: a back reference
  auto* sub = new MPersistentComposite(50);
  sub->AddChild(new GTestOther());
  sub->AddChild(new MPersistentComposite(51));
  tree->AddChild(a);
  tree->AddChild(b);
  tree->AddChild(sub);
  return tree;
}

TEST_F(FormatTest, MixedTreeRoundTripsInEveryEncodingOverMemoryAndFiles) {
  auto tree = MixedTree();
  for (int kind : {kPortableKind, kBinaryKind, kEndianKind}) {
    for (const char* locale : {"C", ".ACP"}) {
      crtlocale::SetLocale(locale);
      // Over memory.
      std::vector<uint8_t> buffer(4096);
      size_t length;
      {
        GObjectOutStream out(buffer.data(), buffer.size(), kind);
        WriteObject(out.GetStream(), tree.get());
        // Flush comes before Tell so that length covers everything written; the reader then gets
        // just those bytes of the 4096.
        out.GetStream().Flush();
        EXPECT_TRUE(out.GetStream().IsGood());
        length = out.Tell();
      }
      GObjectInStream in(buffer.data(), length, kind);
      GCountedPtr back = ReadObject(in.GetStream());
      ASSERT_TRUE(back) << kind << " " << in.GetStream().ErrorText();
      EXPECT_TRUE(tree->Equals(back.Get())) << kind;
      auto* b = back.As<MPersistentComposite>();
      EXPECT_EQ(static_cast<GTestLeaf*>(b->ChildAt(0))->member, static_cast<GTestLeaf*>(b->ChildAt(1))->member);
      EXPECT_EQ(back->GetSerial(), tree->GetSerial());

      // Over a file, by a wide name.
      auto path = TempPath("tree.obj");
      const std::u16string wide(path.u16string());
      {
        GObjectOutStream out(wide.c_str(), kind);
        WriteObject(out.GetStream(), tree.get());
      }
      // The file was written without an explicit flush, so destroying out must have completed it
      // for the bytes to match those in memory.
      EXPECT_EQ(ReadAll(path), std::vector<uint8_t>(buffer.begin(), buffer.begin() + static_cast<long>(length)));
      GObjectInStream fin(wide.c_str(), kind);
      GCountedPtr fback = ReadObject(fin.GetStream());
      ASSERT_TRUE(fback) << kind;
      EXPECT_TRUE(tree->Equals(fback.Get()));
    }
  }
  // The file form, whose size StoredObjectSize tells exactly.
  auto path = TempPath("tree.rec");
  {
    GValueFile f(path.c_str(), GCFile::Mode::kCreate);
    WriteObject(f, tree.get());
  }
  EXPECT_EQ(std::filesystem::file_size(path), StoredObjectSize(tree.get()));
  GValueFile f(path.c_str(), GCFile::Mode::kRead);
  GCountedPtr back = ReadObject(f);
  ASSERT_TRUE(back) << f.In().ErrorText();
  EXPECT_TRUE(tree->Equals(back.Get()));
}

TEST_F(FormatTest, FileFormOverMemoryMatchesTheFile) {
  auto tree = MixedTree();
  std::vector<uint8_t> bytes;
  GVectorSink sink(bytes);
  auto out = MakeFileFormOutStream(sink);
  WriteObject(*out, tree.get());
  EXPECT_EQ(bytes, FileForm(tree.get()));
  EXPECT_EQ(bytes.size(), StoredObjectSize(tree.get()));
  GMemorySource source(bytes);
  auto in = MakeFileFormInStream(source);
  GCountedPtr back = ReadObject(*in);
  ASSERT_TRUE(back) << in->ErrorText();
  EXPECT_TRUE(tree->Equals(back.Get()));
}

TEST_F(FormatTest, WideFileNamesOutsideTheCodePageNameTheirOwnFile) {
  auto tree = MixedTree();
  // These two characters do not exist in code page 1252, so the name has to reach the file system
  // without passing through it.
  const std::u16string name = TempPath("x").parent_path().u16string() + u"/\u65e5\u672c.rec";
  {
    GObjectOutStream out(name.c_str(), kBinaryKind);
    WriteObject(out.GetStream(), tree.get());
    EXPECT_TRUE(out.GetStream().IsGood());
  }
  GObjectInStream in(name.c_str(), kBinaryKind);
  GCountedPtr back = ReadObject(in.GetStream());
  ASSERT_TRUE(back) << in.GetStream().ErrorText();
  EXPECT_TRUE(tree->Equals(back.Get()));
  {
    GValueFile f(name.c_str(), GCFile::Mode::kCreate);
    WriteObject(f, tree.get());
  }
  GValueFile f(name.c_str(), GCFile::Mode::kRead);
  EXPECT_TRUE(ReadObject(f));

  // Opening a missing file still yields an object; its stream holds the error, and reading from it
  // gives null.
  GObjectInStream missing((name + u"-none").c_str(), kBinaryKind);
  EXPECT_FALSE(ReadObject(missing.GetStream()));
  EXPECT_EQ(missing.GetStream().ErrorText(), "[OPEN] Cannot open file");
}

TEST_F(FormatTest, MemoryOutStreamFailsPastItsCapacity) {
  auto tree = MixedTree();
  // The 200-letter name in the tree alone exceeds these 64 bytes.
  std::vector<uint8_t> buffer(64);
  GObjectOutStream out(buffer.data(), buffer.size(), kBinaryKind);
  WriteObject(out.GetStream(), tree.get());
  EXPECT_FALSE(out.GetStream().IsGood());
}

TEST_F(FormatTest, EmbeddedMemberReadsIntoTheObject) {
  GTestOther stored;
  stored.number = 9;
  stored.SetId(12);
  auto bytes = StoreToBytes(&stored, kBinaryKind);
  GTestOther into;
  GMemorySource src(bytes);
  auto s = MakeValueInStream(kBinaryKind, src);
  // The stored class must match the object handed in, whose fields are filled in place instead of
  // a new object being created.
  EXPECT_TRUE(ReadObjectInto(*s, into));
  EXPECT_EQ(into.number, 9);
  EXPECT_EQ(into.GetId(), 12);

  GTestLeaf wrong;
  GMemorySource src2(bytes);
  auto s2 = MakeValueInStream(kBinaryKind, src2);
  EXPECT_FALSE(ReadObjectInto(*s2, wrong));
  EXPECT_EQ(s2->ErrorText(), "[TYPE] Stored object of class 3002 where class 3001 was expected");
}

}  // namespace
