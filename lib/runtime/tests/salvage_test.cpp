// The salvage of damaged stores as the registry's damage meets it: a chunk whose line in the hive fails its
// check reads as damaged (ERROR_FILE_CORRUPT) and costs only itself, a read that fails for another cause
// salvages nothing, the copies of damaged bytes kept beside a store are bounded, and nothing is written
// over bytes that could not be kept.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/attrids.h"
#include "core/dataprox.h"
#include "core/strconv.h"
#include "core/valattr.h"
#include "osfixture.h"
#include "runtime/datamend.h"
#include "runtime/liststore.h"
#include "runtime/tests/attrbuild.h"
#include "runtime/tests/prnenvtest.h"

namespace salvagetest {
namespace {

using drvtest::Pattern;

std::u16string Chunk(const std::u16string& store, int i) { return store + u":" + NarrowToWide(std::to_string(i)); }
std::u16string Copy(const std::u16string& store, unsigned n) {
  return store + u".damaged." + NarrowToWide(std::to_string(n));
}

// Changes one hex digit of the data on a binary value's line in the machine's hive file, as a disk would,
// and reads the registry again: the line fails its check, and the value reads as damaged.
void DamageLine(const std::u16string& value) {
  const std::string file = winplat::control::HiveFile(HKEY_LOCAL_MACHINE);
  std::string text;
  ASSERT_TRUE(winplat::control::ReadStateFile(file, text));
  const size_t at = text.find("\n\"" + WideToNarrow(value) + "\"=");
  ASSERT_NE(at, std::string::npos) << WideToNarrow(value);
  const size_t data = text.find("):", at);
  ASSERT_LT(data + 2, text.find('\n', at + 1)) << "a binary value with data";
  char& digit = text[data + 2];
  digit = digit == '0' ? '1' : '0';
  ASSERT_TRUE(winplat::control::WriteStateFile(file, text));
  winplat::control::Reset();
  (void)winplat::control::TakeNotices();
}

// OS services whose reads of one value fail for a cause other than damage (the registry's lock, the disk).
class GFailingReadOSFactory : public drvtest::GEnvOSFactory {
 public:
  std::u16string failing;
  DWORD error = ERROR_LOCK_VIOLATION;

 protected:
  DWORD ReadStoreValue(const StoreTarget& target, const std::u16string& name, DWORD* type, uint8_t* data, DWORD size,
                       DWORD* got) override {
    if (name == failing) return error;
    return GEnvOSFactory::ReadStoreValue(target, name, type, data, size, got);
  }
};

class StoreSalvageTest : public drvtest::OSFactoryTest {
 protected:
  // Takes a value of the printer's data out, as a line lost to damage is.
  static void DropValue(const std::u16string& name) {
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, GOSFactoryNT::PrinterKeyPath(drvtest::kPrinter).c_str(), 0,
                            KEY_ALL_ACCESS, &key),
              ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteValueW(key, name.c_str()), ERROR_SUCCESS) << WideToNarrow(name);
    RegCloseKey(key);
  }
  // What a read of a value of the printer's data answers.
  static LONG ValueStatus(const std::u16string& name) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, GOSFactoryNT::PrinterKeyPath(drvtest::kPrinter).c_str(), 0, KEY_READ, &key) !=
        ERROR_SUCCESS)
      return -1;
    BYTE data[256];
    DWORD type = 0, size = sizeof data;
    const LONG status = RegQueryValueExW(key, name.c_str(), nullptr, &type, data, &size);
    RegCloseKey(key);
    return status;
  }
  // The numbers of the copies <store>.damaged.<n> that stand.
  std::vector<unsigned> Copies(const std::u16string& store) {
    std::vector<unsigned> copies;
    for (unsigned n = 1; n <= GOSFactory::kLastStoreCopy; ++n) {
      uint32_t length = 0;
      if (os->ReadChunkedBlob(&context, Copy(store, n), nullptr, 0, &length) != 0) copies.push_back(n);
    }
    return copies;
  }
  std::vector<uint8_t> Bytes(const std::u16string& store) {
    std::vector<uint8_t> bytes;
    os->ReadStoreBytes(&context, store, &bytes);
    return bytes;
  }
};

// A chunk whose line fails its check is lost and left out, the walk going on past it; a missing chunk is
// lost only where the store goes on after it (its count says so, or the next chunk stands, damaged or not).
TEST_F(StoreSalvageTest, AChunkWhoseLineFailsItsCheckCostsOnlyItself) {
  const std::vector<uint8_t> block = Pattern(800, 3);  // chunks of 248, 248, 248 and 56 bytes
  const auto part = [&block](std::initializer_list<int> chunks) {
    std::vector<uint8_t> bytes;
    for (int i : chunks) {
      const size_t from = static_cast<size_t>(i) * 248;
      bytes.insert(bytes.end(), block.begin() + from, block.begin() + std::min<size_t>(from + 248, block.size()));
    }
    return bytes;
  };
  const struct {
    const char* name;
    bool dropCount;
    std::vector<int> dropped;  // chunks whose lines are lost
    std::vector<int> damaged;  // chunks whose lines fail their check
    std::vector<uint8_t> salvaged;
    uint32_t chunksLost;
    bool countLost;
  } cases[] = {
      {"a chunk damaged, the count whole", false, {}, {1}, part({0, 2, 3}), 1, false},
      {"two chunks damaged, the count whole", false, {}, {0, 2}, part({1, 3}), 2, false},
      {"a chunk damaged, the count lost", true, {}, {1}, part({0, 2, 3}), 1, true},
      {"the count and a chunk lost, the next chunk damaged", true, {1}, {2}, part({0, 3}), 2, true},
      {"the count lost, the last chunk damaged", true, {}, {3}, part({0, 1, 2}), 1, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(os->WriteChunkedBlob(&context, u"Lost", block), 1);
    if (c.dropCount) DropValue(u"Lost");
    for (int i : c.dropped) DropValue(Chunk(u"Lost", i));
    for (int i : c.damaged) DamageLine(Chunk(u"Lost", i));
    for (int i : c.damaged) EXPECT_EQ(ValueStatus(Chunk(u"Lost", i)), static_cast<LONG>(ERROR_FILE_CORRUPT)) << i;
    EXPECT_TRUE(Bytes(u"Lost").empty());
    GOSFactory::StoreSalvage read;
    ASSERT_TRUE(os->ReadDamagedStore(&context, u"Lost", &read));
    EXPECT_EQ(read.bytes, c.salvaged);
    EXPECT_EQ(read.chunksLost, c.chunksLost);
    EXPECT_EQ(read.countLost, c.countLost);
    // Written anew, the store reads whole and has nothing to salvage.
    ASSERT_EQ(os->WriteChunkedBlob(&context, u"Lost", Pattern(10)), 1);
    EXPECT_EQ(Bytes(u"Lost"), Pattern(10));
    EXPECT_FALSE(os->ReadDamagedStore(&context, u"Lost", &read));
  }
}

// The copies of a store's damaged bytes: the newest three stay, each new one after the newest, and an
// older one goes as a new one is made, said by its name; bytes that the newest copy holds already are
// not kept twice. Only names of the copies' own form are taken for copies.
TEST_F(StoreSalvageTest, TheNewestCopiesOfAStoreStayAndTheOlderAreLetGo) {
  const std::u16string store = u"Pool";
  for (unsigned i = 1; i <= 6; ++i) {
    SCOPED_TRACE(i);
    std::vector<std::u16string> letGo;
    EXPECT_EQ(os->SetAsideStore(&context, store, Pattern(300, static_cast<uint8_t>(i)), &letGo), Copy(store, i));
    EXPECT_EQ(letGo, i > 3 ? std::vector<std::u16string>{Copy(store, i - 3)} : std::vector<std::u16string>{});
    std::vector<unsigned> kept;
    for (unsigned n = i > 3 ? i - 2 : 1; n <= i; ++n) kept.push_back(n);
    EXPECT_EQ(Copies(store), kept);
    EXPECT_EQ(Bytes(Copy(store, i)), Pattern(300, static_cast<uint8_t>(i)));
  }
  // The newest copy's bytes again: that copy is theirs.
  std::vector<std::u16string> letGo;
  EXPECT_EQ(os->SetAsideStore(&context, store, Pattern(300, 6), &letGo), Copy(store, 6));
  EXPECT_TRUE(letGo.empty());
  EXPECT_EQ(Copies(store), (std::vector<unsigned>{4, 5, 6}));
}

// Copies that an earlier version kept without bound (1 to 20, one of them with its count lost), beside
// values whose names are not of the copies' form: the next copy follows the newest, the oldest are let go
// down to three, and the other values stay.
TEST_F(StoreSalvageTest, ManyEarlierCopiesAreLetGoDownToTheNewest) {
  const std::u16string store = u"Pool";
  for (unsigned n = 1; n <= 20; ++n) ASSERT_EQ(os->WriteChunkedBlob(&context, Copy(store, n), Pattern(300, 9)), 1);
  DropValue(Copy(store, 19));
  const std::u16string others[] = {u"Pool.damaged.01", u"Pool.damaged.x", u"Pool.damaged.", u"Pool.damaged.1000",
                                   u"Pool.damaged.1.2", u"Other.damaged.1"};
  for (const std::u16string& name : others) ASSERT_EQ(os->WriteChunkedBlob(&context, name, Pattern(5)), 1);
  std::vector<std::u16string> letGo;
  EXPECT_EQ(os->SetAsideStore(&context, store, Pattern(300, 1), &letGo), Copy(store, 21));
  std::vector<std::u16string> oldest;
  for (unsigned n = 1; n <= 18; ++n) oldest.push_back(Copy(store, n));
  EXPECT_EQ(letGo, oldest);
  EXPECT_EQ(Copies(store), (std::vector<unsigned>{19, 20, 21}));
  for (unsigned n = 1; n <= 18; ++n)
    for (int i = 0; i < 3; ++i) EXPECT_EQ(PrinterValue(Chunk(Copy(store, n), i)).first, 0u) << n << ":" << i;
  GOSFactory::StoreSalvage uncounted;
  EXPECT_TRUE(os->ReadDamagedStore(&context, Copy(store, 19), &uncounted)) << "the copy without its count stays";
  for (const std::u16string& name : others) EXPECT_EQ(Bytes(name), Pattern(5)) << WideToNarrow(name);
}

// After the last name, copies start again at the first: the newest is the one before the widest gap.
TEST_F(StoreSalvageTest, CopiesStartAgainAfterTheLastName) {
  const std::u16string store = u"Pool";
  ASSERT_EQ(os->WriteChunkedBlob(&context, Copy(store, 998), Pattern(300, 1)), 1);
  ASSERT_EQ(os->WriteChunkedBlob(&context, Copy(store, 999), Pattern(300, 2)), 1);
  std::vector<std::u16string> letGo;
  EXPECT_EQ(os->SetAsideStore(&context, store, Pattern(300, 3), &letGo), Copy(store, 1));
  EXPECT_TRUE(letGo.empty());
  EXPECT_EQ(os->SetAsideStore(&context, store, Pattern(300, 4), &letGo), Copy(store, 2));
  EXPECT_EQ(letGo, std::vector<std::u16string>{Copy(store, 998)});
  EXPECT_EQ(Copies(store), (std::vector<unsigned>{1, 2, 999}));
  EXPECT_EQ(os->SetAsideStore(&context, store, Pattern(300, 4), &letGo), Copy(store, 2)) << "the newest holds them";
}

// A copy kept in a transaction that is not committed (the mend's write-back failed) is not kept, and the
// older copy it would have let go stays.
TEST_F(StoreSalvageTest, ACopyOfATransactionRolledBackLetsNothingGo) {
  const std::u16string store = u"Pool";
  for (unsigned n = 1; n <= 3; ++n) ASSERT_EQ(os->WriteChunkedBlob(&context, Copy(store, n), Pattern(300, 9)), 1);
  {
    GStoreTransaction transaction(os);
    ASSERT_TRUE(transaction.Begun());
    std::vector<std::u16string> letGo;
    EXPECT_EQ(os->SetAsideStore(&context, store, Pattern(300, 1), &letGo), Copy(store, 4));
    EXPECT_EQ(letGo, std::vector<std::u16string>{Copy(store, 1)});
  }
  EXPECT_EQ(Copies(store), (std::vector<unsigned>{1, 2, 3}));
  EXPECT_EQ(Bytes(Copy(store, 1)), Pattern(300, 9));
}

// OS services of the printer environment whose writes of copies of damaged bytes are refused (a disk
// that fills as the copy is written).
class GRefusedCopyOSFactory : public drvtest::GEnvOSFactory {
 protected:
  DWORD WriteStoreValue(const StoreTarget& target, const std::u16string& name, DWORD type,
                        std::span<const uint8_t> data) override {
    if (name.find(u".damaged.") != std::u16string::npos) return ERROR_DISK_FULL;
    return GEnvOSFactory::WriteStoreValue(target, name, type, data);
  }
};

class StoreMendTest : public drvtest::EnvironmentTest {
 protected:
  // Takes a value of the printer's data out, as a line lost to damage is.
  void DropValue(const std::u16string& name) {
    std::u16string value = name;
    ASSERT_EQ(DeletePrinterDataW(printer, value.data()), static_cast<DWORD>(ERROR_SUCCESS));
  }
  std::vector<uint8_t> Bytes(const std::u16string& store) {
    std::vector<uint8_t> bytes;
    GetOSFactory()->ReadStoreBytes(env.get(), store, &bytes);
    return bytes;
  }
  std::vector<uint8_t> ChunkBytes(const std::u16string& chunk) {
    std::u16string name = chunk;
    DWORD type = 0, needed = 0;
    if (GetPrinterDataW(printer, name.data(), &type, nullptr, 0, &needed) != ERROR_MORE_DATA) return {};
    std::vector<uint8_t> bytes(needed);
    if (GetPrinterDataW(printer, name.data(), &type, bytes.data(), needed, &needed) != ERROR_SUCCESS) return {};
    return bytes;
  }
  // A Quick Set pool of sets named so, each some 60 bytes.
  static GCountedPtr Pool(std::initializer_list<const char*> names) {
    GCountedPtr pool(attrbuild::C(attrid::kQuickSetPool, {}));
    for (const char* name : names)
      pool->AddChild(attrbuild::C(0, {new GStringAttribute(std::string(name) + std::string(32, '.'), attrid::kPresetName)}));
    return pool;
  }
  // Changes the byte before the first `text` in the store's chunks (a set's framing): the set does not read.
  void DamageBefore(const std::u16string& store, const std::string& text) {
    for (int i = 0;; ++i) {
      std::vector<uint8_t> bytes = ChunkBytes(Chunk(store, i));
      ASSERT_FALSE(bytes.empty()) << "no chunk holds " << text;
      const auto at = std::search(bytes.begin(), bytes.end(), text.begin(), text.end());
      if (at == bytes.end() || at == bytes.begin()) continue;
      *(at - 1) ^= 0x40;
      std::u16string name = Chunk(store, i);
      ASSERT_EQ(SetPrinterDataW(printer, name.data(), REG_BINARY, bytes.data(), static_cast<DWORD>(bytes.size())),
                static_cast<DWORD>(ERROR_SUCCESS));
      return;
    }
  }
};

// A printer-wide store that does not read, whose bytes cannot be kept aside: the mend writes nothing over
// them and says why, for the installed options and the printer-wide data alike.
TEST_F(StoreMendTest, NothingIsWrittenOverAStoreWhoseBytesCouldNotBeKept) {
  for (const int32_t id : {attrid::kPhysicalSettings, attrid::kPrinterWideData}) {
    const std::u16string store = GDataStoreProxy::NumberedName(id);
    SCOPED_TRACE(WideToNarrow(store));
    auto* refusing = new GRefusedCopyOSFactory();  // takes the fixture's place
    os = refusing;
    MakeEnvironment();
    ASSERT_EQ(env->LoadDevMode({}), 1);
    {
      std::unique_ptr<GAttributeComposite> job(env->CreateJobSettings());
      ASSERT_NE(job, nullptr);
      ASSERT_EQ(env->CommitSettings(job.get(), 1), 1);
    }
    // A bit of the store's id changed: it reads as another object.
    std::u16string chunk = store + u":0";
    DWORD type = 0, needed = 0;
    ASSERT_EQ(GetPrinterDataW(printer, chunk.data(), &type, nullptr, 0, &needed), static_cast<DWORD>(ERROR_MORE_DATA));
    std::vector<uint8_t> bytes(needed);
    ASSERT_EQ(GetPrinterDataW(printer, chunk.data(), &type, bytes.data(), needed, &needed),
              static_cast<DWORD>(ERROR_SUCCESS));
    bytes[8] ^= 0x04;
    ASSERT_EQ(SetPrinterDataW(printer, chunk.data(), REG_BINARY, bytes.data(), needed), static_cast<DWORD>(ERROR_SUCCESS));
    std::vector<uint8_t> damaged;
    ASSERT_TRUE(GetOSFactory()->ReadStoreBytes(env.get(), store, &damaged));
    const datamend::Report report = datamend::MendPrinterData(env.get(), printer);
    const MendedStore& mended = id == attrid::kPhysicalSettings ? report.options : report.printerWide;
    EXPECT_TRUE(mended.damaged);
    EXPECT_TRUE(mended.keptAs.empty());
    EXPECT_FALSE(mended.written);
    EXPECT_EQ(mended.cause, static_cast<DWORD>(ERROR_DISK_FULL));
    std::vector<uint8_t> after;
    ASSERT_TRUE(GetOSFactory()->ReadStoreBytes(env.get(), store, &after));
    EXPECT_EQ(after, damaged) << "written over bytes that were not kept";
  }
}

// A read of a chunk that fails for another cause than damage (the registry's lock, the disk) salvages
// nothing: the store cannot be read, and a mend writes nothing over it.
TEST_F(StoreMendTest, AReadThatFailsForAnotherCauseIsNoDamage) {
  const std::u16string store = liststore::kQuickSetPool;
  GCountedPtr pool = Pool({"Alpha", "Bravo", "Charlie", "Delta", "Echo", "Foxtrot", "Golf", "Hotel"});
  ASSERT_EQ(GetOSFactory()->SaveObject(env.get(), store, pool.Get()), 1);
  const std::vector<uint8_t> stored = Bytes(store);
  ASSERT_GT(stored.size(), 2u * 248);
  DropValue(store);
  for (const DWORD error : {DWORD{ERROR_LOCK_VIOLATION}, DWORD{ERROR_READ_FAULT}, DWORD{ERROR_ACCESS_DENIED}}) {
    SCOPED_TRACE(error);
    auto* failing = new GFailingReadOSFactory();  // takes the fixture's place
    os = failing;
    failing->printer = printer;
    failing->failing = Chunk(store, 1);
    failing->error = error;
    GOSFactory::StoreSalvage read;
    EXPECT_FALSE(GetOSFactory()->ReadDamagedStore(env.get(), store, &read));
    const liststore::Mended mended = liststore::MendQuickSetPool(env.get(), store);
    EXPECT_TRUE(mended.unreadable);
    EXPECT_FALSE(mended.written);
    EXPECT_TRUE(mended.keptAs.empty());
    EXPECT_TRUE(Bytes(store + u".damaged.1").empty());
    EXPECT_TRUE(ChunkBytes(Chunk(store + u".damaged.1", 0)).empty());
    // Read again without the failure: the store's chunks are as they were.
    failing->failing.clear();
    ASSERT_TRUE(GetOSFactory()->ReadDamagedStore(env.get(), store, &read));
    EXPECT_EQ(read.bytes, stored);
    EXPECT_EQ(read.chunksLost, 0u);
  }
}

// The sets the pool's own count says it held are the sets kept and those lost: a stretch of damaged bytes
// within one set costs that set, and the count is told as it stands.
TEST_F(StoreMendTest, TheSetsListedAreThoseThePoolsCountHeld) {
  const std::u16string store = liststore::kQuickSetPool;
  const struct {
    const char* name;
    std::vector<const char*> damaged;  // the sets whose framing is changed
    uint32_t kept;
    uint32_t lost;
  } cases[] = {
      {"one set damaged", {"Charlie"}, 5, 1},
      {"the first set damaged", {"Alpha"}, 5, 1},
      {"the last set damaged", {"Foxtrot"}, 5, 1},
      {"two sets apart damaged", {"Bravo", "Echo"}, 4, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    GCountedPtr pool = Pool({"Alpha", "Bravo", "Charlie", "Delta", "Echo", "Foxtrot"});
    ASSERT_EQ(GetOSFactory()->SaveObject(env.get(), store, pool.Get()), 1);
    for (const char* name : c.damaged) DamageBefore(store, name);
    GOSFactory::ListDamage damage;
    GCountedPtr read = liststore::LoadQuickSetPool(env.get(), store, &damage);
    ASSERT_TRUE(read);
    EXPECT_TRUE(damage.damaged);
    EXPECT_EQ(damage.kept, c.kept);
    EXPECT_EQ(damage.lost, c.lost);
    EXPECT_EQ(damage.listed, 6u);
  }
}

}  // namespace
}  // namespace salvagetest
