// Lists the user makes, kept in the printer's data, as the driver mends them on its own (any spooler, no
// host): a Quick Set pool or a shared store (the watermark list) whose chunks stand without their count
// or whose bytes are damaged keeps its bytes beside it, under a name no earlier copy holds, and keeps
// what still reads.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "core/dataprox.h"
#include "core/strconv.h"
#include "runtime/datamend.h"
#include "runtime/liststore.h"
#include "runtime/tests/prnenvtest.h"
#include "winplat/registry.h"

namespace {

using drvtest::C;
using drvtest::EnvironmentTest;

class ListStoreTest : public EnvironmentTest {
 public:
  // Takes the store's count value out, as damage to its line in the hive does.
  void DropCount(const std::u16string& store) {
    std::u16string value = store;
    ASSERT_EQ(DeletePrinterDataW(printer, value.data()), static_cast<DWORD>(ERROR_SUCCESS));
  }
  // Changes the byte before the first `text` in the store's chunks.
  void DamageBefore(const std::u16string& store, const std::string& text) {
    std::vector<uint8_t> bytes;
    for (int chunk = 0;; ++chunk) {
      std::u16string name = store + u":" + NarrowToWide(std::to_string(chunk));
      DWORD type = 0, needed = 0;
      if (GetPrinterDataW(printer, name.data(), &type, nullptr, 0, &needed) != ERROR_MORE_DATA) break;
      bytes.assign(needed, 0);
      ASSERT_EQ(GetPrinterDataW(printer, name.data(), &type, bytes.data(), needed, &needed), static_cast<DWORD>(ERROR_SUCCESS));
      const auto at = std::search(bytes.begin(), bytes.end(), text.begin(), text.end());
      if (at == bytes.end() || at == bytes.begin()) continue;
      *(at - 1) ^= 0x40;
      ASSERT_EQ(SetPrinterDataW(printer, name.data(), REG_BINARY, bytes.data(), needed), static_cast<DWORD>(ERROR_SUCCESS));
      return;
    }
    FAIL() << "no chunk holds " << text;
  }
  // Flips bits of one byte of a chunk of the store (`mask` at `at` of chunk `chunk`).
  void FlipByte(const std::u16string& store, int chunk, size_t at, uint8_t mask) {
    std::u16string name = store + u":" + NarrowToWide(std::to_string(chunk));
    DWORD type = 0, needed = 0;
    ASSERT_EQ(GetPrinterDataW(printer, name.data(), &type, nullptr, 0, &needed), static_cast<DWORD>(ERROR_MORE_DATA));
    std::vector<uint8_t> bytes(needed);
    ASSERT_EQ(GetPrinterDataW(printer, name.data(), &type, bytes.data(), needed, &needed), static_cast<DWORD>(ERROR_SUCCESS));
    ASSERT_LT(at, bytes.size());
    bytes[at] ^= mask;
    ASSERT_EQ(SetPrinterDataW(printer, name.data(), REG_BINARY, bytes.data(), needed), static_cast<DWORD>(ERROR_SUCCESS));
  }
  // Takes a chunk's value out, as a line lost to damage does.
  void DropChunk(const std::u16string& store, int chunk) {
    DropCount(store + u":" + NarrowToWide(std::to_string(chunk)));
  }
  std::vector<uint8_t> StoreBytes(const std::u16string& store) {
    std::vector<uint8_t> bytes;
    GetOSFactory()->ReadStoreBytes(env.get(), store, &bytes);
    return bytes;
  }

 protected:
  static std::vector<std::string> Names(GObject* list, int32_t nameId) {
    std::vector<std::string> names;
    std::unique_ptr<GIterator> it = list != nullptr ? list->CreateIterator() : nullptr;
    while (it && it->Next()) {
      auto* name = FindKind<GStringAttribute>(it->Current(), nameId);
      names.push_back(name != nullptr ? name->GetString() : "");
    }
    return names;
  }
  static GObject* Record(const std::string& name) {
    return C(attrid::kWatermarkRecord, {new GStringAttribute(name, attrid::kWatermarkEntryName)});
  }
};

// The shared store damaged (its count lost, a byte of a record changed), read by the driver's own job
// settings: its bytes are kept beside it and the user's own watermark that still reads joins the list made
// anew, which is written back. Before, the store was made anew over the bytes and the user's watermark was
// gone; chunks without a count were taken for a store never made.
TEST_F(ListStoreTest, TheDriversReaderOfADamagedSharedStoreKeepsItsBytesAndTheUsersWatermark) {
  const std::u16string store = GDataStoreProxy::NumberedName(attrid::kSharedUIData);
  const struct {
    const char* name;
    std::function<void(ListStoreTest&)> damage;
  } cases[] = {
      {"its count lost", [&](ListStoreTest& t) { t.DropCount(store); }},
      {"a byte of a record changed", [&](ListStoreTest& t) { t.DamageBefore(store, "Draft"); }},
      {"a bit of its id changed", [&](ListStoreTest& t) { t.FlipByte(store, 0, 8, 0x04); }},
      {"its first chunk lost", [&](ListStoreTest& t) { t.DropChunk(store, 0); }},
  };
  // Each case's copy takes the next name: the earlier case's copy is there.
  int copies = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MakeEnvironment();
    ASSERT_EQ(env->LoadDevMode({}), 1);
    std::unique_ptr<GAttributeComposite> job(env->CreateJobSettings());
    ASSERT_NE(job, nullptr);
    GObject* list = job->FindById(attrid::kSharedUIData)->FindById(attrid::kWatermarkList);
    if (copies == 0) list->AddChild(Record("Mine"));
    ASSERT_EQ(Names(list, attrid::kWatermarkEntryName), (std::vector<std::string>{"Draft", "Confidential", "Mine"}));
    ASSERT_EQ(env->CommitSettings(job.get(), 1), 1);
    const std::vector<uint8_t> stored = StoreBytes(store);
    ASSERT_FALSE(stored.empty());
    c.damage(*this);
    std::vector<uint8_t> damaged = StoreBytes(store);
    if (damaged.empty()) {
      GOSFactory::StoreSalvage salvage;
      ASSERT_TRUE(GetOSFactory()->ReadDamagedStore(env.get(), store, &salvage));
      damaged = salvage.bytes;
    }
    MakeEnvironment();
    ASSERT_EQ(env->LoadDevMode({}), 1);
    std::unique_ptr<GAttributeComposite> kept(env->CreateJobSettings());
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(Names(kept->FindById(attrid::kSharedUIData)->FindById(attrid::kWatermarkList), attrid::kWatermarkEntryName),
              (std::vector<std::string>{"Draft", "Confidential", "Mine"}));
    EXPECT_EQ(StoreBytes(store + u".damaged." + NarrowToWide(std::to_string(++copies))), damaged);
    GCountedPtr read = env->LoadNumberedStore(attrid::kSharedUIData);
    ASSERT_TRUE(read) << "the store made anew is written back";
    EXPECT_EQ(Names(read->FindById(attrid::kWatermarkList), attrid::kWatermarkEntryName),
              (std::vector<std::string>{"Draft", "Confidential", "Mine"}));
  }
}

// The installed options and the printer-wide data damaged so that they still read as an object (a bit of
// the store's id changed), or so that a chunk is lost: a settings commit keeps the store's bytes beside it
// before it writes the store; the mend keeps them likewise, says so, and writes back chunks whose count
// alone was lost as they read. Before, the object of another id was taken for the store and written over
// unkept, and the store made anew over chunks without their count.
TEST_F(ListStoreTest, AStoreThatDoesNotReadAsWhatItIsIsKeptBeforeAnythingIsWrittenOverIt) {
  for (const int32_t id : {attrid::kPhysicalSettings, attrid::kPrinterWideData}) {
    const std::u16string store = GDataStoreProxy::NumberedName(id);
    SCOPED_TRACE(WideToNarrow(store));
    MakeEnvironment();
    ASSERT_EQ(env->LoadDevMode({}), 1);
    {
      std::unique_ptr<GAttributeComposite> job(env->CreateJobSettings());
      ASSERT_NE(job, nullptr);
      ASSERT_EQ(env->CommitSettings(job.get(), 1), 1);
    }
    const std::vector<uint8_t> whole = StoreBytes(store);
    ASSERT_FALSE(whole.empty());
    // Read by a settings commit: the id of the store changed between the read and the write.
    MakeEnvironment();
    ASSERT_EQ(env->LoadDevMode({}), 1);
    std::unique_ptr<GAttributeComposite> job(env->CreateJobSettings());
    ASSERT_NE(job, nullptr);
    job->FindById(id)->AddChild(new GValueAttribute(1, attrid::kWatermarkOrigin));
    FlipByte(store, 0, 8, 0x04);
    const std::vector<uint8_t> damaged = StoreBytes(store);
    EXPECT_FALSE(env->LoadNumberedStore(id)) << "an object of another id is not the store";
    ASSERT_EQ(env->CommitSettings(job.get(), 1), 1);
    EXPECT_EQ(StoreBytes(store + u".damaged.1"), damaged) << "the bytes are kept before the store is written";
    ASSERT_TRUE(env->LoadNumberedStore(id));
    // Found by the mend: kept, told and made anew.
    FlipByte(store, 0, 8, 0x04);
    const std::vector<uint8_t> again = StoreBytes(store);
    datamend::Report report = datamend::MendPrinterData(env.get(), printer);
    const MendedStore& mended = id == attrid::kPhysicalSettings ? report.options : report.printerWide;
    EXPECT_TRUE(mended.damaged);
    EXPECT_FALSE(mended.recovered);
    EXPECT_EQ(mended.keptAs, store + u".damaged.2");
    EXPECT_TRUE(mended.written);
    EXPECT_EQ(StoreBytes(store + u".damaged.2"), again);
    EXPECT_TRUE(env->LoadNumberedStore(id));
    // Its count lost: the chunks read whole as the store and are written back as they read.
    const std::vector<uint8_t> before = StoreBytes(store);
    DropCount(store);
    report = datamend::MendPrinterData(env.get(), printer);
    const MendedStore& counted = id == attrid::kPhysicalSettings ? report.options : report.printerWide;
    EXPECT_TRUE(counted.damaged);
    EXPECT_TRUE(counted.countLost);
    EXPECT_TRUE(counted.recovered);
    EXPECT_EQ(counted.keptAs, store + u".damaged.3");
    EXPECT_EQ(StoreBytes(store), before);
    // Read whole again: nothing more to mend.
    report = datamend::MendPrinterData(env.get(), printer);
    EXPECT_FALSE(report.options.damaged);
    EXPECT_FALSE(report.printerWide.damaged);
  }
}

// A Quick Set pool that lost a chunk (its line in the hive) keeps the sets that still read, and the mend
// says how many the pool's own count held that did not read. Before, the pool could not be read, and no
// Quick Set could be saved again.
TEST_F(ListStoreTest, APoolThatLostAChunkKeepsWhatReadsAndCountsTheSetsLost) {
  const std::u16string store = liststore::kQuickSetPool;
  GCountedPtr pool(C(attrid::kQuickSetPool, {}));
  for (const char* name : {"Alpha", "Bravo", "Charlie", "Delta", "Echo", "Foxtrot", "Golf", "Hotel"})
    pool->AddChild(C(0, {new GStringAttribute(std::string(name) + std::string(40, '.'), attrid::kPresetName)}));
  ASSERT_EQ(GetOSFactory()->SaveObject(env.get(), store, pool.Get()), 1);
  DropChunk(store, 1);
  const datamend::Report report = datamend::MendPrinterData(env.get(), printer);
  EXPECT_TRUE(report.printerSets.damaged);
  EXPECT_FALSE(report.printerSets.unreadable);
  EXPECT_EQ(report.printerSets.chunksLost, 1u);
  EXPECT_GT(report.printerSets.kept, 0u);
  EXPECT_LT(report.printerSets.kept, 8u);
  EXPECT_EQ(report.printerSets.listed, 8u) << "the sets lost are counted, not the stretches of bytes";
  EXPECT_TRUE(report.printerSets.written);
  GOSFactory::ListDamage damage;
  GCountedPtr read = liststore::LoadQuickSetPool(env.get(), store, &damage);
  EXPECT_FALSE(damage.damaged) << "the pool takes saves again at once";
  ASSERT_TRUE(read);
  EXPECT_EQ(read.As<GAttributeComposite>()->GetCount(), report.printerSets.kept);
}

// A watermark of the user's whose name a salvaged record earlier in the damaged bytes has is not added a
// second time: one name, one watermark.
TEST_F(ListStoreTest, ASalvagedWatermarkWhoseNameIsListedIsNotAddedAgain) {
  const std::u16string store = GDataStoreProxy::NumberedName(attrid::kSharedUIData);
  ASSERT_EQ(env->LoadDevMode({}), 1);
  std::unique_ptr<GAttributeComposite> job(env->CreateJobSettings());
  ASSERT_NE(job, nullptr);
  GObject* list = job->FindById(attrid::kSharedUIData)->FindById(attrid::kWatermarkList);
  list->AddChild(Record("Mine"));
  list->AddChild(Record("Mine"));
  ASSERT_EQ(env->CommitSettings(job.get(), 1), 1);
  DropCount(store);
  MakeEnvironment();
  ASSERT_EQ(env->LoadDevMode({}), 1);
  std::unique_ptr<GAttributeComposite> kept(env->CreateJobSettings());
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(Names(kept->FindById(attrid::kSharedUIData)->FindById(attrid::kWatermarkList), attrid::kWatermarkEntryName),
            (std::vector<std::string>{"Draft", "Confidential", "Mine"}));
}

// The printer's data mended by the library, as whoever plays the spooler asks it to: a Quick Set pool whose
// count was lost keeps every set, its bytes kept beside it under a name that no earlier copy holds (the
// first copy's count lost too), and the report says what was found and done.
TEST_F(ListStoreTest, APoolMendedTwiceKeepsBothCopiesAndTheReportSaysWhatItDid) {
  const std::u16string store = liststore::kQuickSetPool;
  GCountedPtr pool(C(attrid::kQuickSetPool, {C(0, {new GStringAttribute("Alpha", attrid::kPresetName)}),
                                             C(0, {new GStringAttribute("Bravo", attrid::kPresetName)})}));
  ASSERT_EQ(GetOSFactory()->SaveObject(env.get(), store, pool.Get()), 1);
  const std::vector<uint8_t> first = StoreBytes(store);
  DropCount(store);
  datamend::Report report = datamend::MendPrinterData(env.get(), printer);
  EXPECT_TRUE(report.printerSets.damaged);
  EXPECT_TRUE(report.printerSets.uncounted);
  EXPECT_EQ(report.printerSets.kept, 2u);
  EXPECT_EQ(report.printerSets.lost, 0u);
  EXPECT_EQ(report.printerSets.keptAs, store + u".damaged.1");
  EXPECT_TRUE(report.printerSets.written);
  std::vector<uint8_t> copy;
  ASSERT_TRUE(GetOSFactory()->ReadStoreBytes(env.get(), store + u".damaged.1", &copy));
  EXPECT_EQ(copy, first);
  EXPECT_EQ(StoreBytes(store), first) << "the sets are written back whole";
  // The pool damaged again, and the first copy's count lost: the copy is there all the same.
  DropCount(store + u".damaged.1");
  DamageBefore(store, "Bravo");
  const std::vector<uint8_t> second = StoreBytes(store);
  report = datamend::MendPrinterData(env.get(), printer);
  EXPECT_TRUE(report.printerSets.damaged);
  EXPECT_FALSE(report.printerSets.uncounted);
  EXPECT_EQ(report.printerSets.kept, 1u);
  EXPECT_EQ(report.printerSets.keptAs, store + u".damaged.2");
  EXPECT_EQ(StoreBytes(store + u".damaged.2"), second);
  GOSFactory::StoreSalvage firstCopy;
  ASSERT_TRUE(GetOSFactory()->ReadDamagedStore(env.get(), store + u".damaged.1", &firstCopy));
  EXPECT_EQ(firstCopy.bytes, first) << "the first copy is not written over";
  // Mended, the printer's data has nothing more to mend.
  report = datamend::MendPrinterData(env.get(), printer);
  EXPECT_FALSE(report.printerSets.damaged);
  EXPECT_FALSE(report.watermarksLooked);
}

}  // namespace
