// Chunked stores in printer data and in per-user registry targets.
#include <gtest/gtest.h>

#include <optional>

#include "core/compos.h"
#include "core/trace.h"
#include "osfixture.h"
#include "winplat/control.h"

namespace {

using drvtest::OSFactoryTest;
using drvtest::Pattern;

using ChunkedStoreTest = OSFactoryTest;

std::u16string Chunk(const std::u16string& store, int i) {
  std::u16string name = store + u":";
  for (char c : std::to_string(i)) name += static_cast<char16_t>(c);
  return name;
}

TEST_F(ChunkedStoreTest, BlocksAreSplitInto248ByteChunksWithACountWrittenAsDword) {
  struct Case {
    size_t length;
    std::vector<uint8_t> count;  // bytes of the REG_DWORD count
    std::vector<size_t> chunks;  // lengths of the chunks "N:0", "N:1", ...
  } cases[] = {
      {0, {0x01, 0x00, 0x00, 0x00}, {0}},
      {248, {0x02, 0x00, 0x00, 0x00}, {248, 0}},
      {249, {0x02, 0x00, 0x00, 0x00}, {248, 1}},
      {496, {0x03, 0x00, 0x00, 0x00}, {248, 248, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    const std::u16string store = u"Store" + std::u16string(1, static_cast<char16_t>(u'A' + c.chunks.size()));
    const std::vector<uint8_t> block = Pattern(c.length);
    ASSERT_EQ(os->WriteChunkedBlob(&context, store, block), 1);
    EXPECT_EQ(PrinterValue(store), std::make_pair(REG_DWORD, c.count));
    size_t offset = 0;
    for (size_t i = 0; i < c.chunks.size(); ++i) {
      const auto [type, bytes] = PrinterValue(Chunk(store, static_cast<int>(i)));
      EXPECT_EQ(type, REG_BINARY) << i;
      EXPECT_EQ(bytes, std::vector<uint8_t>(block.begin() + offset, block.begin() + offset + c.chunks[i])) << i;
      offset += c.chunks[i];
    }
    EXPECT_EQ(PrinterValue(Chunk(store, static_cast<int>(c.chunks.size()))).first, 0u);

    // A query answers the capacity needed: count x 248, up to 248 bytes more than the block.
    uint32_t length = 0;
    EXPECT_EQ(os->ReadChunkedBlob(&context, store, nullptr, 0, &length), 1);
    EXPECT_EQ(length, c.chunks.size() * 248);
    std::vector<uint8_t> read(length);
    EXPECT_EQ(os->ReadChunkedBlob(&context, store, read.data(), length, &length), 1);
    EXPECT_EQ(length, c.length);
    read.resize(length);
    EXPECT_EQ(read, block);
  }
}

TEST_F(ChunkedStoreTest, ChunkContentIsExact) {
  const std::vector<uint8_t> block = {0xDE, 0xAD, 0xBE, 0xEF, 0x00, 0x01};
  ASSERT_EQ(os->WriteChunkedBlob(&context, u"365", block), 1);
  EXPECT_EQ(PrinterValue(u"365:0").second, (std::vector<uint8_t>{0xDE, 0xAD, 0xBE, 0xEF, 0x00, 0x01}));
  EXPECT_EQ(PrinterValue(u"365").second, (std::vector<uint8_t>{0x01, 0x00, 0x00, 0x00}));
}

TEST_F(ChunkedStoreTest, ShrinkingAStoreDeletesTheChunksOfTheLongerOne) {
  ASSERT_EQ(os->WriteChunkedBlob(&context, u"AddedFonts", Pattern(600)), 1);
  ASSERT_EQ(PrinterValue(u"AddedFonts:2").second.size(), 104u);
  ASSERT_EQ(os->WriteChunkedBlob(&context, u"AddedFonts", Pattern(100, 9)), 1);
  EXPECT_EQ(PrinterValue(u"AddedFonts").second, (std::vector<uint8_t>{0x01, 0x00, 0x00, 0x00}));
  EXPECT_EQ(PrinterValue(u"AddedFonts:1").first, 0u);
  EXPECT_EQ(PrinterValue(u"AddedFonts:2").first, 0u);
  std::vector<uint8_t> read(248);
  uint32_t length = 0;
  ASSERT_EQ(os->ReadChunkedBlob(&context, u"AddedFonts", read.data(), 248, &length), 1);
  read.resize(length);
  EXPECT_EQ(read, Pattern(100, 9));
}

TEST_F(ChunkedStoreTest, AStoreWrittenAgainAsItStandsWritesNoValueAndAnyChangeRewritesIt) {
  const std::vector<uint8_t> stored = Pattern(600, 1);
  std::vector<uint8_t> lastByte = stored;
  lastByte.back() ^= 0xFF;
  std::vector<uint8_t> firstByte = stored;
  firstByte.front() ^= 0xFF;
  struct Case {
    const char* what;
    std::vector<uint8_t> block;
    int writes;  // values written: the chunks and the count, or none
  } cases[] = {
      {"the same bytes", stored, 0},
      {"the last byte changed", lastByte, 4},
      {"the first byte changed", firstByte, 4},
      {"one byte shorter, the same count", std::vector<uint8_t>(stored.begin(), stored.end() - 1), 4},
      {"one chunk longer", Pattern(744, 1), 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(os->WriteChunkedBlob(&context, u"PhySetting", stored), 1);
    os->writes = 0;
    ASSERT_EQ(os->WriteChunkedBlob(&context, u"PhySetting", c.block), 1);
    EXPECT_EQ(os->writes, c.writes);
    std::vector<uint8_t> read(1024);
    uint32_t length = 0;
    ASSERT_EQ(os->ReadChunkedBlob(&context, u"PhySetting", read.data(), 1024, &length), 1);
    read.resize(length);
    EXPECT_EQ(read, c.block);
  }
}

// A store is written in one transaction of the registry: a write refused anywhere on its way leaves the
// store as it was, whole.
TEST_F(ChunkedStoreTest, AWriteThatFailsPartWayLeavesTheOldStoreWhole) {
  // Writes of a 600-byte store: chunks 0, 1, 2, then the count.
  for (int failing : {0, 1, 2, 3}) {
    SCOPED_TRACE(failing);
    os->failWrite = -1;
    ASSERT_EQ(os->WriteChunkedBlob(&context, u"PhySetting", Pattern(600, 1)), 1);
    os->writes = 0;
    os->failWrite = failing;
    EXPECT_EQ(os->WriteChunkedBlob(&context, u"PhySetting", Pattern(600, 2)), 0);
    uint32_t length = 12345;
    std::vector<uint8_t> read(744);
    ASSERT_EQ(os->ReadChunkedBlob(&context, u"PhySetting", read.data(), 744, &length), 1);
    read.resize(length);
    EXPECT_EQ(read, Pattern(600, 1));
  }
}

TEST_F(ChunkedStoreTest, ReadsFailOnBrokenStoresWithoutTrustingTheCount) {
  const std::u16string key = GOSFactoryNT::PrinterKeyPath(drvtest::kPrinter);
  using winplat::control::SetRegistryDword;
  using winplat::control::SetRegistryValue;
  std::vector<uint8_t> buffer(4096);
  uint32_t length = 7;
  // No store.
  EXPECT_EQ(os->ReadChunkedBlob(&context, u"Missing", buffer.data(), 4096, &length), 0);
  EXPECT_EQ(length, 7u);
  // A count larger than the chunks present.
  ASSERT_TRUE(SetRegistryDword(HKEY_LOCAL_MACHINE, key, u"Short", 2));
  ASSERT_TRUE(SetRegistryValue(HKEY_LOCAL_MACHINE, key, u"Short:0", REG_BINARY, Pattern(248)));
  EXPECT_EQ(os->ReadChunkedBlob(&context, u"Short", buffer.data(), 4096, &length), 0);
  // A chunk of another type.
  ASSERT_TRUE(SetRegistryDword(HKEY_LOCAL_MACHINE, key, u"Typed", 1));
  ASSERT_TRUE(SetRegistryValue(HKEY_LOCAL_MACHINE, key, u"Typed:0", REG_SZ, {0x41, 0x00}));
  EXPECT_EQ(os->ReadChunkedBlob(&context, u"Typed", buffer.data(), 4096, &length), 0);
  // A capacity below count x 248 answers the capacity needed.
  ASSERT_TRUE(SetRegistryDword(HKEY_LOCAL_MACHINE, key, u"Big", 20));
  EXPECT_EQ(os->ReadChunkedBlob(&context, u"Big", buffer.data(), 4096, &length), 0);
  EXPECT_EQ(length, 20u * 248);
  // A count beyond the largest store is no store: nothing is sized from it.
  length = 7;
  ASSERT_TRUE(SetRegistryDword(HKEY_LOCAL_MACHINE, key, u"Huge", 0xFFFFFFFF));
  EXPECT_EQ(os->ReadChunkedBlob(&context, u"Huge", nullptr, 0, &length), 0);
  EXPECT_EQ(length, 7u);
  EXPECT_FALSE(os->LoadObject(&context, u"Huge", 0));
  // Rewriting it does not walk the broken count.
  EXPECT_EQ(os->WriteChunkedBlob(&context, u"Huge", Pattern(10)), 1);
}

// A store whose count does not hold (lost to damage, beyond the largest store, fewer or more than its
// chunks), or of which a chunk is lost, is a store that is there and does not read: a query answers it, a
// read refuses it, and what still reads of its chunks is read only by the salvage, up to the store's last
// chunk, a lost chunk left out and counted. Written anew, it keeps no chunk of the old store; in printer
// data and in a registry target.
TEST_F(ChunkedStoreTest, AStoreWhoseCountDoesNotHoldOrThatLostAChunkIsThereDoesNotReadAndIsSalvaged) {
  const std::u16string key = GOSFactoryNT::PrinterKeyPath(drvtest::kPrinter);
  const std::u16string userKey = u"Software\\Varnell\\QX Selvin Drivers\\Pools";
  struct Target {
    const char* name;
    std::u16string store;
    HKEY root;
    std::u16string path;
    std::u16string value;  // the count's value name
  };
  const Target targets[] = {
      {"printer data", u"Lost", HKEY_LOCAL_MACHINE, key, u"Lost"},
      {"registry target", u"???\\-2147483647\\Software\\Varnell\\QX Selvin Drivers\\Pools\\Lost", HKEY_CURRENT_USER,
       userKey, u"Lost"},
  };
  const std::vector<uint8_t> block = Pattern(600, 5);  // chunks of 248, 248 and 104 bytes
  std::vector<uint8_t> withoutSecond(block.begin(), block.begin() + 248);
  withoutSecond.insert(withoutSecond.end(), block.begin() + 496, block.end());
  struct Case {
    const char* name;
    std::optional<DWORD> count;  // none: the count's value taken out
    int lostChunk;               // a chunk's value taken out; -1 for none
    const std::vector<uint8_t>& salvaged;
    bool countLost;
  };
  const Case cases[] = {{"no count", std::nullopt, -1, block, true},
                        {"a count of 0", 0u, -1, block, true},
                        {"a count beyond the largest store", 0x80000003u, -1, block, true},
                        {"a count fewer than the chunks", 2u, -1, block, true},
                        {"a count of a chunk more than stand", 4u, -1, block, true},
                        {"its second chunk lost", 3u, 1, withoutSecond, false},
                        {"its second chunk and its count lost", std::nullopt, 1, withoutSecond, true}};
  for (const Target& t : targets) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(t.name) + ", " + c.name);
      ASSERT_EQ(os->WriteChunkedBlob(&context, t.store, block), 1);
      HKEY opened = nullptr;
      ASSERT_EQ(RegOpenKeyExW(t.root, t.path.c_str(), 0, KEY_ALL_ACCESS, &opened), ERROR_SUCCESS);
      if (c.count) {
        ASSERT_EQ(RegSetValueExW(opened, t.value.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&*c.count), 4),
                  ERROR_SUCCESS);
      } else {
        ASSERT_EQ(RegDeleteValueW(opened, t.value.c_str()), ERROR_SUCCESS);
      }
      if (c.lostChunk >= 0) {
        ASSERT_EQ(RegDeleteValueW(opened, Chunk(t.value, c.lostChunk).c_str()), ERROR_SUCCESS);
      }
      RegCloseKey(opened);
      uint32_t length = 0;
      EXPECT_EQ(os->ReadChunkedBlob(&context, t.store, nullptr, 0, &length), 1);
      EXPECT_GT(length, 0u);
      std::vector<uint8_t> buffer(4096);
      EXPECT_EQ(os->ReadChunkedBlob(&context, t.store, buffer.data(), 4096, &length), 0);
      EXPECT_FALSE(os->LoadObject(&context, t.store, 0));
      GOSFactory::StoreSalvage salvaged;
      EXPECT_TRUE(os->ReadDamagedStore(&context, t.store, &salvaged));
      EXPECT_EQ(salvaged.bytes, c.salvaged);
      EXPECT_EQ(salvaged.countLost, c.countLost);
      EXPECT_EQ(salvaged.chunksLost, c.lostChunk >= 0 ? 1u : 0u);
      // Written anew (shorter): one chunk and its count, none of the old chunks after it.
      ASSERT_EQ(os->WriteChunkedBlob(&context, t.store, Pattern(10)), 1);
      EXPECT_EQ(RegistryValue(t.root, t.path, t.value).second, (std::vector<uint8_t>{1, 0, 0, 0}));
      for (int i : {1, 2, 3}) EXPECT_EQ(RegistryValue(t.root, t.path, Chunk(t.value, i)).first, 0u) << i;
      EXPECT_FALSE(os->ReadDamagedStore(&context, t.store, &salvaged)) << "the store's count holds";
    }
  }
}

// A refused store leaves one trace line naming the store and why; a store that is not there leaves none.
TEST_F(ChunkedStoreTest, RefusedStoresSayWhyInTheTrace) {
  const std::u16string key = GOSFactoryNT::PrinterKeyPath(drvtest::kPrinter);
  using winplat::control::SetRegistryDword;
  using winplat::control::SetRegistryValue;
  ASSERT_TRUE(SetRegistryDword(HKEY_LOCAL_MACHINE, key, u"Short", 2));
  ASSERT_TRUE(SetRegistryValue(HKEY_LOCAL_MACHINE, key, u"Short:0", REG_BINARY, Pattern(248)));
  ASSERT_TRUE(SetRegistryDword(HKEY_LOCAL_MACHINE, key, u"Typed", 1));
  ASSERT_TRUE(SetRegistryValue(HKEY_LOCAL_MACHINE, key, u"Typed:0", REG_SZ, {0x41, 0x00}));
  ASSERT_TRUE(SetRegistryDword(HKEY_LOCAL_MACHINE, key, u"Huge", 0xFFFFFFFF));
  struct Case {
    const char16_t* store;
    std::string line;  // empty: no line
  };
  ASSERT_TRUE(SetRegistryValue(HKEY_LOCAL_MACHINE, key, u"Uncounted:0", REG_BINARY, Pattern(248)));
  ASSERT_TRUE(SetRegistryValue(HKEY_LOCAL_MACHINE, key, u"Uncounted:1", REG_BINARY, Pattern(8)));
  ASSERT_TRUE(SetRegistryDword(HKEY_LOCAL_MACHINE, key, u"Undercounted", 1));
  ASSERT_TRUE(SetRegistryValue(HKEY_LOCAL_MACHINE, key, u"Undercounted:0", REG_BINARY, Pattern(248)));
  const Case reads[] = {
      {u"Missing", ""},
      {u"Uncounted", "store \"Uncounted\" refused: its 2 chunks stand without their count"},
      {u"Undercounted", "store \"Undercounted\" refused: its count of 1 is fewer than its chunks"},
      {u"Short", "store \"Short\" refused: chunk 1 of 2 is missing or damaged"},
      {u"Typed", "store \"Typed\" refused: chunk 0 of 1 is missing or damaged"},
      {u"Huge", "store \"Huge\" refused: a count of 4294967295 chunks"},
  };
  std::vector<uint8_t> buffer(4096);
  for (const Case& c : reads) {
    std::vector<std::string> lines;
    drvtrace::ScopedSink sink([&lines](std::string_view line) { lines.emplace_back(line); });
    uint32_t length = 0;
    EXPECT_EQ(os->ReadChunkedBlob(&context, c.store, buffer.data(), 4096, &length), 0);
    if (c.line.empty()) {
      EXPECT_TRUE(lines.empty()) << ::testing::PrintToString(lines);
    } else {
      ASSERT_EQ(lines.size(), 1u) << ::testing::PrintToString(lines);
      EXPECT_EQ(lines[0].rfind(c.line, 0), 0u) << lines[0];
    }
  }
  // A write that the printer data refuses part way.
  std::vector<std::string> lines;
  drvtrace::ScopedSink sink([&lines](std::string_view line) { lines.emplace_back(line); });
  os->writes = 0;
  os->failWrite = 1;
  EXPECT_EQ(os->WriteChunkedBlob(&context, u"PhySetting", Pattern(600, 2)), 0);
  ASSERT_EQ(lines.size(), 1u) << ::testing::PrintToString(lines);
  EXPECT_EQ(lines[0], "store \"PhySetting\" not written: a value of its 3 chunks was refused");
}

TEST_F(ChunkedStoreTest, AnUnknownPrinterHasNoStores) {
  drvtest::GTestContext other(u"No Such Printer");
  EXPECT_EQ(os->WriteChunkedBlob(&other, u"365", Pattern(10)), 0);
  uint32_t length = 0;
  EXPECT_EQ(os->ReadChunkedBlob(&other, u"365", nullptr, 0, &length), 0);
}

const std::u16string kPoolTarget = u"???\\-2147483647\\Software\\Varnell\\QX Selvin Drivers\\Pools\\LocalWatermarks";

TEST_F(ChunkedStoreTest, RegistryTargetsKeepTheSameLayoutUnderTheUsersKey) {
  EXPECT_EQ(os->IsRegistryName(kPoolTarget), 1);
  const std::vector<uint8_t> block = Pattern(300, 3);
  ASSERT_EQ(os->WriteChunkedBlob(&context, kPoolTarget, block), 1);
  const std::u16string path = u"Software\\Varnell\\QX Selvin Drivers\\Pools";
  EXPECT_EQ(RegistryValue(HKEY_CURRENT_USER, path, u"LocalWatermarks"),
            std::make_pair(REG_DWORD, std::vector<uint8_t>{0x02, 0x00, 0x00, 0x00}));
  EXPECT_EQ(RegistryValue(HKEY_CURRENT_USER, path, u"LocalWatermarks:1").second.size(), 52u);
  std::vector<uint8_t> read(496);
  uint32_t length = 0;
  ASSERT_EQ(os->ReadChunkedBlob(&context, kPoolTarget, read.data(), 496, &length), 1);
  read.resize(length);
  EXPECT_EQ(read, block);
  // Nothing went to the printer's data.
  EXPECT_EQ(PrinterValue(kPoolTarget).first, 0u);

  ASSERT_EQ(os->WriteChunkedBlob(&context, kPoolTarget, Pattern(5)), 1);
  EXPECT_EQ(RegistryValue(HKEY_CURRENT_USER, path, u"LocalWatermarks:1").first, 0u);
}

TEST_F(ChunkedStoreTest, RegistryTargetsOutsideTheVendorSubtreeAreRefused) {
  const std::u16string refused[] = {
      u"???\\-2147483646\\Software\\Varnell\\QX\\V",  // the local machine
      u"???\\-2147483647\\Software\\Other\\QX\\V",
      u"???\\-2147483647\\Software\\Varnell\\V",  // the vendor key itself
      u"???\\-2147483647\\Software\\Varnell\\..\\..\\Other\\V",
      u"???\\-2147483647\\Software\\Varnell\\QX\\..\\..\\..\\Other\\V",
      u"???\\-2147483647\\Software\\Varnell\\\\QX\\V",
      u"???\\-2147483647\\Software\\Varnell\\QX\\",  // no value name
      u"???\\-2147483647x\\Software\\Varnell\\QX\\V",
      u"???\\\\Software\\Varnell\\QX\\V",
      u"???\\-2147483647\\V",
      u"???\\-2147483647",
      u"???",
      u"???Software\\Varnell\\QX\\V",
  };
  for (const std::u16string& name : refused) {
    SCOPED_TRACE(std::string(name.begin(), name.end()));
    EXPECT_EQ(os->IsRegistryName(name), 1);
    HKEY key = nullptr;
    std::u16string value;
    EXPECT_EQ(os->OpenRegistryTarget(name, &key, &value), 0);
    EXPECT_EQ(key, nullptr);
    EXPECT_EQ(os->WriteChunkedBlob(&context, name, Pattern(10)), 0);
    uint32_t length = 0;
    EXPECT_EQ(os->ReadChunkedBlob(&context, name, nullptr, 0, &length), 0);
  }
  HKEY key = nullptr;
  EXPECT_NE(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Other", 0, KEY_READ, &key), ERROR_SUCCESS);
  EXPECT_EQ(os->IsRegistryName(u"??"), 0);
  EXPECT_EQ(os->IsRegistryName(u"365"), 0);
}

// OS services whose store another process writes anew, longer, after each of the first `grows` reads of
// it (between the read that asks for room and the next).
class GRacedOSFactory : public drvtest::GTestOSFactory {
 public:
  int ReadChunkedBlob(GDriverContextBase* context, const std::u16string& storeName, uint8_t* buffer, uint32_t capacity,
                      uint32_t* length) override {
    const int read = GTestOSFactory::ReadChunkedBlob(context, storeName, buffer, capacity, length);
    if (reads++ < grows) {
      written = Pattern(written.size() + 1000, static_cast<uint8_t>(reads));
      EXPECT_EQ(WriteChunkedBlob(context, storeName, written), 1);
    }
    return read;
  }
  int grows = 0;
  int reads = 0;
  std::vector<uint8_t> written;
};

// A store read while another process writes it longer is read as one of its versions, the latest that
// fits: never a failure for the room it asked for, never a count and chunks of two versions. One that
// grows at every read is given up after a few.
TEST_F(ChunkedStoreTest, AStoreWrittenLongerWhileItIsReadReadsWhole) {
  struct Case {
    int grows;
    bool read;
  };
  const Case cases[] = {{0, true}, {1, true}, {2, true}, {1000, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.grows);
    // The OS services are one a process: the new ones take the place of the fixture's (which they delete).
    auto* raced = new GRacedOSFactory();
    os = raced;
    raced->written = Pattern(1000);
    ASSERT_EQ(raced->WriteChunkedBlob(&context, u"Raced", raced->written), 1);
    raced->grows = c.grows;
    std::vector<uint8_t> bytes;
    EXPECT_EQ(raced->ReadStoreBytes(&context, u"Raced", &bytes), c.read);
    if (c.read) {
      EXPECT_EQ(bytes, raced->written);
    }
    EXPECT_LT(raced->reads, 10);
  }
}

}  // namespace
