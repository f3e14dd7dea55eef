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
      ASSERT_TRUE(GetOSFactory()->ReadUncountedStore(env.get(), store, &damaged));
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
  ASSERT_TRUE(GetOSFactory()->ReadUncountedStore(env.get(), store + u".damaged.1", &copy));
  EXPECT_EQ(copy, first) << "the first copy is not written over";
  // Mended, the printer's data has nothing more to mend.
  report = datamend::MendPrinterData(env.get(), printer);
  EXPECT_FALSE(report.printerSets.damaged);
  EXPECT_FALSE(report.watermarksLooked);
}

}  // namespace
