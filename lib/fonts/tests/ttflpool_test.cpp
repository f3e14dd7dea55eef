// The TrueType font pool: the keyed table, use counts of readers and handles, purging by owner, saving
// and restoring readers against those in memory, handles persisted as references, and the lock order
// under threads.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "core/bytes.h"
#include "core/objstream.h"
#include "core/vstream.h"
#include "fonts/keypool.h"
#include "fonts/textstr.h"
#include "fonts/ttfentry.h"
#include "fonts/ttflpool.h"
#include "fonts/ttimage.h"
#include "fonttest.h"
#include "runtime/drvrsrvr.h"
#include "runtime/osfactnt.h"
#include "support/fontsupport.h"
#include "support/platform_fixture.h"
#include "ttfbuild.h"

namespace {

using namespace ttfbuild;
using drvtest::GFontImage;
using drvtest::GImageFontPool;

// A font with every required table; `size` varies the glyphs so that images differ.
GFontImage SmallFont(int16_t size) {
  // The two glyphs have sizes size and size + 10, so SmallFont(10) holds 10 and 20. The tables
  // below repeat the count of two (hhea, hmtx, maxp), and a glyph added here has to be added there
  // as well.
  auto [loca, glyf] = LocaGlyf({SimpleGlyph(size), SimpleGlyph(static_cast<int16_t>(size + 10))}, true);
  Font f;
  f.Add("OS/2", Os2(0x20, 0x7E))
      .Add("cmap", Cmap({{3, 1, Format4({{0x41, 0x41, static_cast<uint16_t>(1 - 0x41), {}}})}}))
      .Add("glyf", glyf)
      .Add("head", Head(0, 0, 100, 100, 1))
      .Add("hhea", Hhea(2))
      .Add("hmtx", Metrics({{500, 1}, {600, 2}}, {}))
      .Add("loca", loca)
      .Add("maxp", Maxp(2))
      .Add("name", Be().U16(0).U16(0).U16(6))
      .Add("post", Be().U32(0x00030000).U32(0).U16(0).U16(50).Zeros(20));
  return GFontImage{f.Build()};
}

// Saving changes the pool: it forgets what the owner registered, so a second call for the same
// owner yields just the four bytes of a zero count. A failed save is reported without ending the
// test, and whatever was written still comes back.
std::vector<uint8_t> SavePool(GTTFontPool& pool, int32_t owner) {
  std::vector<uint8_t> bytes;
  GVectorSink sink(bytes);
  auto out = MakeValueOutStream(kBinaryKind, sink);
  EXPECT_TRUE(pool.SaveToStream(*out, owner));
  return bytes;
}

// The result is handed back rather than checked, because callers differ: the merge test asserts it
// and the thread test ignores it.
bool RestorePool(GTTFontPool& pool, const std::vector<uint8_t>& bytes) {
  GMemorySource source(bytes);
  auto in = MakeValueInStream(kBinaryKind, source);
  return pool.RestoreFromStream(*in);
}

// Each char turns into one UTF-16 unit with no decoding, so the result is right for ASCII paths
// only.
std::u16string WideTtflpool(const std::string& path) { return std::u16string(path.begin(), path.end()); }

// A file that cannot be opened gives an empty vector, just as an empty file does.
std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// An existing file is replaced, not extended. The stream closes on return, so the file can be read
// back at once.
void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

class PoolTest : public drvtest::PlatformFixture {
 protected:
  void SetUp() override {
    drvtest::PlatformFixture::SetUp();
    drvtest::RegisterFontTestClasses();
    os_ = new GOSFactoryNT();
    // Constructing the pool also makes it the current one, which is why DeleteTTFontPool needs no
    // argument. A test that deletes the pool early leaves pool_ dangling and must not call Pool()
    // after that.
    pool_ = new GImageFontPool();
  }
  void TearDown() override {
    // The pool goes first, while the OS factory and the class registrations it was made under
    // still exist. One test has already deleted it by this point, so a second call must do no
    // harm.
    DeleteTTFontPool();
    delete os_;
    drvtest::UnregisterFontTestClasses();
    drvtest::PlatformFixture::TearDown();
  }

  GImageFontPool& Pool() { return *pool_; }

  GOSFactoryNT* os_ = nullptr;
  GImageFontPool* pool_ = nullptr;
  // Handles are asked for by the address of these images. As members they outlive TearDown, so the
  // pool is gone before they are.
  GFontImage imageA_ = SmallFont(10);
  GFontImage imageB_ = SmallFont(20);
};

// ---- the keyed table ----------------------------------------------------------------------------------

TEST_F(PoolTest, KeyedTableIteratesUnsignedKeysInOrderAndAddKeepsAPresentKey) {
  GKeyedPool table;
  GTTImageReader a;
  GTTImageReader b;
  // Taken as a signed number this key would be negative and sort before 5; GetKeys listing it last
  // shows that the order is unsigned.
  EXPECT_TRUE(table.Add(0x80000000u, &a));
  EXPECT_TRUE(table.Add(5, &b));
  // A refused Add leaves the entry as it was: key 5 still leads to b, not a.
  EXPECT_FALSE(table.Add(5, &a));
  EXPECT_EQ(table.Find(5), &b);
  EXPECT_EQ(table.GetKeys(), (std::vector<uint32_t>{5, 0x80000000u}));
  EXPECT_EQ(table.Remove(5), &b);
  EXPECT_EQ(table.Remove(5), nullptr);
  EXPECT_EQ(table.Count(), 1u);
  // The readers were declared after the table and are destroyed before it, so the last entry is
  // taken out here rather than left pointing at a dead reader.
  table.Remove(0x80000000u);
}

TEST_F(PoolTest, KeyedTableRestoreRefusesACountTheInputCannotHold) {
  GKeyedPool table;
  // The first four bytes announce 4294967295 entries, while only four more bytes follow. The
  // restore has to fail and leave the table empty.
  const auto bytes = fonttest::Hex("FFFFFFFF 01000000");
  GMemorySource source(bytes);
  auto in = MakeValueInStream(kBinaryKind, source);
  EXPECT_FALSE(table.RestoreFromStream(*in));
  EXPECT_EQ(table.Count(), 0u);
}

// ---- use counts -------------------------------------------------------------------------------------------

TEST_F(PoolTest, ReleaseFromTwoUsesKeepsTheReaderInTheTableButDropsItsNativeKey) {
  auto handle = Pool().GetFontFile(&imageA_);
  GTTFontReader* reader = handle->GetReader();
  ASSERT_NE(reader, nullptr);
  EXPECT_EQ(reader->GetUseCount(), 1);
  // The handle holds one use and registering puts the reader into the table, which takes a second.
  EXPECT_TRUE(handle->Register(7));
  EXPECT_EQ(reader->GetUseCount(), 2);
  EXPECT_EQ(Pool().CountNativeKeys(), 1u);

  // The uses go from 2 to 1, and the one left is the table's. That keeps the reader alive, so the
  // raw pointer stays valid below, but its native key goes.
  handle.reset();
  EXPECT_EQ(reader->GetUseCount(), 1) << "the table's use";
  EXPECT_TRUE(Pool().Contains(static_cast<uint32_t>(reader->GetKey())));
  EXPECT_EQ(Pool().CountNativeKeys(), 0u);
  // Lookup by native font goes through the key just dropped, so the pool cannot find the old
  // reader and makes a second one under a new id.
  auto next = Pool().GetFontFile(&imageA_);
  EXPECT_NE(next->GetReader(), reader) << "the same native font makes a new reader";
  EXPECT_NE(next->GetReader()->GetKey(), reader->GetKey());
  EXPECT_EQ(Pool().readersMade, 2);
}

TEST_F(PoolTest, ReleaseOfTheLastUseDeletesTheReaderAndItsNativeKey) {
  auto first = Pool().GetFontFile(&imageA_);
  auto second = Pool().GetFontFile(&imageA_);
  EXPECT_EQ(first->GetReader(), second->GetReader());
  EXPECT_EQ(first->GetReader()->GetUseCount(), 2);
  EXPECT_EQ(Pool().readersMade, 1);
  // The uses drop from 2 to 1 here too, but the one left belongs to a handle. With no entry in the
  // table, the native key must stay until that handle goes.
  first.reset();
  EXPECT_EQ(second->GetReader()->GetUseCount(), 1);
  EXPECT_EQ(Pool().CountNativeKeys(), 1u) << "not in the table: the key stays while a handle holds it";
  second.reset();
  EXPECT_EQ(Pool().CountNativeKeys(), 0u);
  EXPECT_EQ(Pool().Count(), 0u);
}

TEST_F(PoolTest, ReleaseOwnerPurgesReadersOnlyTheTableHolds) {
  auto held = Pool().GetFontFile(&imageA_);
  auto dropped = Pool().GetFontFile(&imageB_);
  const auto heldId = static_cast<uint32_t>(held->GetReader()->GetKey());
  const auto droppedId = static_cast<uint32_t>(dropped->GetReader()->GetKey());
  held->Register(7);
  dropped->Register(7);
  // Both readers had two uses, the handle's and the table's. This one is left with the table's
  // alone, which is what makes it a candidate for purging.
  dropped.reset();
  ASSERT_EQ(Pool().Count(), 2u);

  // Owner 99 registered nothing, yet the purge runs over the whole table. Having been registered
  // by owner 7 does not protect a reader; a handle does.
  Pool().ReleaseOwner(99);  // any owner
  EXPECT_FALSE(Pool().Contains(droppedId));
  EXPECT_TRUE(Pool().Contains(heldId));
  EXPECT_EQ(held->GetReader()->GetUseCount(), 2);
  // The releasing owner is set only for the length of the call and is back to 0 after it.
  EXPECT_EQ(GTTFontPool::GetReleasingOwner(), 0);
}

TEST_F(PoolTest, ClearDropsTheTableAndTheKeysButNotTheReadersHandlesHold) {
  auto held = Pool().GetFontFile(&imageA_);
  held->Register(3);
  auto other = Pool().GetFontFile(&imageB_);
  other->Register(3);
  other.reset();
  // The held reader goes from two uses to one and lives on with its handle. The other had only the
  // table's use left. ReleaseAll differs: it keeps the held reader's native key and lets the ids
  // go on.
  Pool().Clear();
  EXPECT_EQ(Pool().Count(), 0u);
  EXPECT_EQ(Pool().CountNativeKeys(), 0u);
  EXPECT_EQ(held->GetReader()->GetUseCount(), 1);
  EXPECT_TRUE(held->HasRequiredTables(nullptr));
  EXPECT_EQ(Pool().NextId(), 0u) << "ids start again";
}

TEST_F(PoolTest, ThePoolClearsItselfWhenTheLastDeviceContextGoes) {
  auto handle = Pool().GetFontFile(&imageA_);
  handle->Register(3);
  GDriverServer::LastDeviceHook hook = GDriverServer::GetLastDeviceHook();
  ASSERT_NE(hook, nullptr);
  // The fixture's pool has installed this hook. Calling it directly stands for the last device
  // context going away, and it must do what Clear does even while a handle is alive.
  hook();
  EXPECT_EQ(Pool().Count(), 0u);
  EXPECT_EQ(Pool().CountNativeKeys(), 0u);
  // The reader is no longer in the table, so this gives up its last use. It happens before the
  // pool is deleted, because the pool is what keeps the use counts.
  handle.reset();
  DeleteTTFontPool();
  EXPECT_EQ(GetTTFontPool(), nullptr);
  EXPECT_EQ(GDriverServer::GetLastDeviceHook(), nullptr);
}

TEST_F(PoolTest, TrueTypeFontReadsItsFileThroughThePoolsEntryAndRegistersItsReaderWhenSaved) {
  GFontMetrics metrics;
  metrics.symbolSet = 16;
  auto* imp = new drvtest::GTestFontImp(GFontImp::kTrueTypeKind, &imageA_, metrics, GFontRequest(),
                                        Pool().GetFontFile(&imageA_));
  drvtest::GTestTTFont font(imp, nullptr);
  // Going through the interface checks the calls as a user of the font sees them, with no mention
  // of the pool or the handle.
  MTrueTypeFileFont& file = font;
  uint16_t count = 0;
  EXPECT_TRUE(file.GetNumGlyphs(count));
  EXPECT_EQ(count, 2);
  EXPECT_EQ(file.MapCodeToGlyph(0x41, 16), 1);
  EXPECT_GT(file.GetTableLength(GTTFontReader::kGlyf), 0u);
  std::unique_ptr<GByteBlock> block;
  EXPECT_GT(file.GetGlyph(true, 1, 0x41, block, 0, 16), 0u);
  EXPECT_TRUE(font.IsFontDataValid());
  EXPECT_TRUE(font.EnsureGlyphs(GTextString(GCodeBuffer<uint16_t>::Copy(std::vector<uint16_t>{0x41}), 16), 2));
  // None of the reads above put the reader into the table; only marking the font for saving
  // registers it, under owner 7.
  EXPECT_EQ(Pool().Count(), 0u);
  imp->MarkForSave(7);
  EXPECT_TRUE(imp->IsMarkedForSave());
  EXPECT_EQ(Pool().Count(), 1u);
  EXPECT_NE(SavePool(Pool(), 7), fonttest::Hex("00000000"));
}

// ---- saving and restoring --------------------------------------------------------------------------------

TEST_F(PoolTest, SavingForAnOwnerThatRegisteredNothingWritesACountOfZeroOnly) {
  // The table does hold a reader, but under owner 7, so for owner 8 the output is the four-byte
  // count and nothing more.
  auto handle = Pool().GetFontFile(&imageA_);
  handle->Register(7);
  EXPECT_EQ(SavePool(Pool(), 8), fonttest::Hex("00000000"));
}

TEST_F(PoolTest, SavingWritesTheOwnersReadersOnceAndTheyComeBackThroughADataFile) {
  auto a = Pool().GetFontFile(&imageA_);
  auto b = Pool().GetFontFile(&imageB_);
  a->Register(7);
  b->Register(8);
  // Tables cached before the save travel with the reader, which the check for cmap after the
  // restore relies on.
  a->CacheTables(nullptr, 16);
  const std::string path = Root() + "/fonts.fnt";
  {
    // The inner scope closes the file before it is opened again for reading.
    GValueFile file(path.c_str(), GCFile::Mode::kCreate);
    ASSERT_TRUE(file.IsOpen());
    EXPECT_TRUE(Pool().SaveToFile(file, 7));
  }
  EXPECT_EQ(SavePool(Pool(), 7), fonttest::Hex("00000000")) << "a save forgets the owner";
  GTTFontReader* inMemory = a->GetReader();
  // The id is noted while the reader exists, because the purge below deletes the reader and leaves
  // inMemory dangling.
  const uint32_t id = static_cast<uint32_t>(inMemory->GetKey());
  // The purge spares readers that a handle holds, so the handle has to go first. The reader of b
  // stays, held by its own handle.
  a.reset();
  Pool().ReleaseOwner(7);
  ASSERT_FALSE(Pool().Contains(id)) << "purged";

  GValueFile file(path.c_str(), GCFile::Mode::kRead);
  ASSERT_TRUE(Pool().RestoreFromFile(file));
  EXPECT_TRUE(Pool().Contains(id));
  GTTFontReader* back = Pool().Find(id, 0);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->GetUseCount(), 2) << "the table's use and the one Find gave";
  EXPECT_TRUE(back->GetTableCache()->Has(GTTFontReader::kCmap));
  // Find added a use for the caller, and this gives it back; otherwise the reader could not be
  // purged later.
  Pool().Release(back);
}

struct MergeCaseTtflpool {
  const char* what;
  // When true, the handle stays alive during the restore, so the reader in memory has two uses
  // instead of one.
  bool inUse;
  int generationInMemory;  // relative to the stored one
  bool replaced;           // the restored reader takes the place of the one in memory
  int generationAfter;     // relative to the stored one
};

class MergeTest : public PoolTest, public ::testing::WithParamInterface<MergeCaseTtflpool> {};

// The generation decides first: a restored reader that is not higher is discarded. A higher one
// replaces a reader that only the table holds, but when a handle points at the reader, the object
// stays and takes over the restored state.
TEST_P(MergeTest, RestoredReaderMeetsTheReaderInMemory) {
  const MergeCaseTtflpool& c = GetParam();
  auto handle = Pool().GetFontFile(&imageA_);
  handle->CacheTables(nullptr, 16);
  handle->Register(7);
  GTTFontReader* inMemory = handle->GetReader();
  const uint32_t id = static_cast<uint32_t>(inMemory->GetKey());
  const uint32_t stored = inMemory->GetGeneration();
  const auto bytes = SavePool(Pool(), 7);
  // The bytes keep the stored generation while the one in memory moves. With 3 stored, -1 gives 2
  // in memory, so the restored reader is the higher. The stored value must be at least 1, or -1
  // would wrap to 0xFFFFFFFF and count as higher.
  inMemory->SetGeneration(static_cast<uint32_t>(static_cast<int>(stored) + c.generationInMemory));
  if (!c.inUse) handle.reset();

  ASSERT_TRUE(RestorePool(Pool(), bytes));
  GTTFontReader* now = Pool().Find(id, 0);
  ASSERT_NE(now, nullptr);
  // Only the pointers are compared. Where the reader was replaced, inMemory is no longer alive and
  // must not be read.
  EXPECT_EQ(now != inMemory, c.replaced);
  EXPECT_EQ(now->GetGeneration(), static_cast<uint32_t>(static_cast<int>(stored) + c.generationAfter));
  EXPECT_EQ(now->GetUseCount(), c.inUse ? 3 : 2) << "the table, the handle when in use, and Find";
  Pool().Release(now);
}

// Test names may hold only letters, digits and underscores, so they are built from the use flag
// and the index: Unused0, InUse1 and so on up to InUse5. The index keeps them distinct.
INSTANTIATE_TEST_SUITE_P(
    Cases, MergeTest,
    ::testing::Values(MergeCaseTtflpool{"lower restored, unused", false, +1, false, +1},
                      MergeCaseTtflpool{"lower restored, in use", true, +1, false, +1},
                      MergeCaseTtflpool{"equal, unused", false, 0, false, 0}, MergeCaseTtflpool{"equal, in use", true, 0, false, 0},
                      MergeCaseTtflpool{"higher restored, unused: replaced", false, -1, true, 0},
                      MergeCaseTtflpool{"higher restored, in use: refreshed", true, -1, false, 0}),
    [](const auto& info) { return std::string(info.param.inUse ? "InUse" : "Unused") + std::to_string(info.index); });

// ---- taking readers out of the table ----------------------------------------------------------------------

TEST_F(PoolTest, RemoveHandsTheTablesUseToTheCallerAndRemoveAndReleaseGivesItUp) {
  auto held = Pool().GetFontFile(&imageA_);
  auto dropped = Pool().GetFontFile(&imageB_);
  held->Register(7);
  dropped->Register(7);
  GTTFontReader* heldReader = held->GetReader();
  const auto heldId = static_cast<uint32_t>(heldReader->GetKey());
  const auto droppedId = static_cast<uint32_t>(dropped->GetReader()->GetKey());
  dropped.reset();
  ASSERT_EQ(Pool().Count(), 2u);
  // The two readers have ids 0 and 1, so 99 is absent. Remove answers with null and
  // RemoveAndRelease with false.
  EXPECT_EQ(Pool().Remove(99), nullptr);
  EXPECT_FALSE(Pool().RemoveAndRelease(99));

  // Removed: out of the table, its one use (the table's) now the caller's, which releases it.
  GTTFontReader* taken = Pool().Remove(droppedId);
  ASSERT_NE(taken, nullptr);
  EXPECT_FALSE(Pool().Contains(droppedId));
  EXPECT_EQ(taken->GetUseCount(), 1);
  EXPECT_TRUE(Pool().Release(taken)) << "the last use: deleted";

  // A handle still holds this one: it survives with the handle's use and keeps its native key, so that
  // its native font still finds it.
  EXPECT_TRUE(Pool().RemoveAndRelease(heldId));
  EXPECT_FALSE(Pool().Contains(heldId));
  EXPECT_EQ(heldReader->GetUseCount(), 1);
  EXPECT_EQ(Pool().CountNativeKeys(), 1u);
  // The temporary handle adds a use and gives it back at the end of the statement, so the held
  // handle is the only one left afterwards.
  EXPECT_EQ(Pool().GetFontFile(&imageA_)->GetReader(), heldReader);
  EXPECT_FALSE(Pool().RemoveAndRelease(heldId)) << "only once";
  held.reset();
  EXPECT_EQ(Pool().CountNativeKeys(), 0u);
}

TEST_F(PoolTest, ReleaseAllEmptiesTheTableAndDeletesOnlyTheReadersNothingElseHolds) {
  auto held = Pool().GetFontFile(&imageA_);
  held->Register(7);
  {
    auto gone = Pool().GetFontFile(&imageB_);
    // The handle ends with this scope and leaves the reader with the table's use alone, so
    // ReleaseAll deletes it.
    gone->Register(8);
  }
  Pool().ReleaseAll();
  EXPECT_EQ(Pool().Count(), 0u);
  EXPECT_EQ(held->GetReader()->GetUseCount(), 1);
  EXPECT_EQ(Pool().CountNativeKeys(), 1u) << "the held reader's key stays";
  EXPECT_TRUE(held->HasRequiredTables(nullptr));
  // Two readers were made, with ids 0 and 1, so the next id is 2. Clear would have set it back to
  // 0.
  EXPECT_EQ(Pool().NextId(), 2u) << "ids go on";
  Pool().ReleaseAll();  // an empty table: nothing happens
  EXPECT_EQ(held->GetReader()->GetUseCount(), 1);
}

TEST_F(PoolTest, APurgeWithoutAnOwnerKeepsReadersThatAnOwnerOrAHandleStillUses) {
  {
    auto a = Pool().GetFontFile(&imageA_);
    a->Register(7);
  }
  const std::string path = Root() + "/owned.fnt";
  ASSERT_TRUE(Pool().SaveToFile(WideTtflpool(path), 7));
  Pool().ReleaseOwner(7);
  ASSERT_EQ(Pool().Count(), 0u);
  // The owner given to a restore becomes a user of the readers that come back, which Register does
  // not do. That difference decides who survives the purge below.
  ASSERT_TRUE(Pool().RestoreFromFile(WideTtflpool(path), 9)) << "owner 9 uses what comes back";
  auto held = Pool().GetFontFile(&imageB_);
  held->Register(7);
  {
    // The restored reader is not found through its native font, so the same image makes a new
    // reader. The table then holds three: the restored one, the held one and this one.
    auto unused = Pool().GetFontFile(&imageA_);
    unused->Register(7);
  }
  ASSERT_EQ(Pool().Count(), 3u);

  Pool().Purge();
  EXPECT_EQ(Pool().Count(), 2u) << "the reader that no owner uses and only the table holds goes";
  EXPECT_TRUE(Pool().Contains(static_cast<uint32_t>(held->GetReader()->GetKey())));
  EXPECT_EQ(GTTFontPool::GetReleasingOwner(), 0);
  // Owner 8 uses nothing, so the count stays at 2. Owner 9 is the restored reader's only user, and
  // releasing it leaves just the held reader.
  Pool().ReleaseOwner(8);
  EXPECT_EQ(Pool().Count(), 2u);
  Pool().ReleaseOwner(9);
  EXPECT_EQ(Pool().Count(), 1u) << "its last user gone, the restored reader goes";
}

TEST_F(PoolTest, SaveAndRestoreThroughTheFileStreamsOfTheOSServices) {
  auto a = Pool().GetFontFile(&imageA_);
  auto b = Pool().GetFontFile(&imageB_);
  a->Register(7);
  b->Register(8);
  a->CacheTables(nullptr, 16);
  const uint32_t id = static_cast<uint32_t>(a->GetReader()->GetKey());
  const std::string path = Root() + "/pool.fnt";
  const std::string empty = Root() + "/empty.fnt";
  ASSERT_TRUE(Pool().SaveToFile(WideTtflpool(path), 7));
  ASSERT_TRUE(Pool().SaveToFile(WideTtflpool(empty), 5));
  EXPECT_EQ(ReadFile(empty), fonttest::Hex("00000000")) << "an owner that registered nothing";
  const std::vector<uint8_t> whole = ReadFile(path);
  ASSERT_GT(whole.size(), 8u);
  // The count and the id are stored low byte first. The id is split by shifts, so the check does
  // not depend on which id the reader was given.
  EXPECT_EQ(std::vector<uint8_t>(whole.begin(), whole.begin() + 8),
            (std::vector<uint8_t>{1, 0, 0, 0, static_cast<uint8_t>(id), static_cast<uint8_t>(id >> 8),
                                  static_cast<uint8_t>(id >> 16), static_cast<uint8_t>(id >> 24)}))
      << "one entry, under the reader's id";
  // The folder does not exist, so the file cannot be created and the save has to report failure.
  EXPECT_FALSE(Pool().SaveToFile(WideTtflpool(Root() + "/no-such-folder/pool.fnt"), 7));
  a.reset();
  Pool().ReleaseOwner(7);
  ASSERT_FALSE(Pool().Contains(id));

  EXPECT_FALSE(Pool().RestoreFromFile(WideTtflpool(Root() + "/missing.fnt"), 9));
  // With only the last byte missing, the count and id still read well and the failure comes at the
  // very end. Even then the reader must not be left in the table.
  WriteFile(Root() + "/cut.fnt", std::vector<uint8_t>(whole.begin(), whole.end() - 1));
  EXPECT_FALSE(Pool().RestoreFromFile(WideTtflpool(Root() + "/cut.fnt"), 9));
  // The adding owner must be reset on the failing paths too, or a later reader would be credited
  // to owner 9.
  EXPECT_EQ(GTTFontPool::GetAddingOwner(), 0);
  EXPECT_FALSE(Pool().Contains(id));

  ASSERT_TRUE(Pool().RestoreFromFile(WideTtflpool(path), 9));
  EXPECT_EQ(GTTFontPool::GetAddingOwner(), 0) << "set only while the restore runs";
  GTTFontReader* back = Pool().Find(id, 0);
  ASSERT_NE(back, nullptr);
  EXPECT_TRUE(back->GetTableCache()->Has(GTTFontReader::kCmap));
  EXPECT_EQ(back->CountUsers(), 1u) << "the restoring owner";
  Pool().Release(back);
}

// ---- handles ----------------------------------------------------------------------------------------------

TEST_F(PoolTest, HandleIsStoredAsTheReadersIdAndGenerationAndFindsItAgain) {
  auto handle = Pool().GetFontFile(&imageB_);
  handle->Register(7);
  GTTFontReader* reader = handle->GetReader();
  // Two different byte values make the byte order visible: 0x0102 is stored as 02 01 00 00.
  reader->SetGeneration(0x0102);
  std::vector<uint8_t> file;
  GVectorSink sink(file);
  WriteObject(*MakeFileFormOutStream(sink), handle.get());
  EXPECT_EQ(file.size(), StoredObjectSize(handle.get()));
  // The object part, then version 1, the id and the generation.
  EXPECT_EQ(std::vector<uint8_t>(file.end() - 12, file.end()), fonttest::Hex("01000000 00000000 02010000"));
  const auto bytes = StoreToBytes(handle.get(), kBinaryKind);
  GCountedPtr back = RestoreFromBytes(bytes, kBinaryKind);
  auto* restored = back.As<GTTFontFile>();
  ASSERT_NE(restored, nullptr);
  EXPECT_EQ(restored->GetReader(), reader);
  // The three uses are the first handle's, the table's and that of the restored handle, which
  // found the same reader rather than a copy.
  EXPECT_EQ(reader->GetUseCount(), 3);
  EXPECT_TRUE(restored->Equals(handle.get()));
  back.Reset();
  EXPECT_EQ(reader->GetUseCount(), 2);
}

TEST_F(PoolTest, HandleStoredWithAHigherGenerationThanThePoolsComesBackEmptyAndAnswersFailure) {
  auto handle = Pool().GetFontFile(&imageA_);
  handle->Register(7);
  GTTFontReader* reader = handle->GetReader();
  reader->SetGeneration(5);
  const auto bytes = StoreToBytes(handle.get(), kBinaryKind);
  // The stored reference asks for generation 5 and the pool now has only 4. An older reader could
  // lack what the handle was stored with, so the handle comes back without one.
  reader->SetGeneration(4);

  GCountedPtr back = RestoreFromBytes(bytes, kBinaryKind);
  auto* empty = back.As<GTTFontFile>();
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->GetReader(), nullptr);
  EXPECT_EQ(reader->GetUseCount(), 2);
  std::unique_ptr<GByteBlock> block;
  // The starting value is only a filler; the call below is judged by its result.
  uint16_t count = 7;
  EXPECT_FALSE(empty->HasRequiredTables(nullptr));
  EXPECT_EQ(empty->GetTableBuffer(nullptr, GTTFontReader::kCmap, true, block), 0u);
  EXPECT_EQ(block, nullptr);
  EXPECT_EQ(empty->GetGlyph(nullptr, true, 1, 0x41, block, 0, 16, nullptr), 0u);
  EXPECT_FALSE(empty->GetNumGlyphs(nullptr, count));
  EXPECT_EQ(empty->MapCodeToGlyph(nullptr, false, 0x41, 16), 0);
  EXPECT_FALSE(empty->Register(7));
  EXPECT_FALSE(empty->Equals(handle.get()));
  // An empty handle stores a reference that never resolves.
  GCountedPtr again = RestoreFromBytes(StoreToBytes(empty, kBinaryKind), kBinaryKind);
  EXPECT_EQ(again.As<GTTFontFile>()->GetReader(), nullptr);
  back.Reset();
  EXPECT_EQ(reader->GetUseCount(), 2) << "releases nothing";
}

TEST_F(PoolTest, GetGlyphCachesACopyOfThePreparedGlyph) {
  auto handle = Pool().GetFontFile(&imageA_);
  std::unique_ptr<GByteBlock> first;
  const uint32_t size = handle->GetGlyph(nullptr, true, 1, 0x41, first, 0, 16, nullptr);
  ASSERT_GT(size, 0u);
  std::unique_ptr<GByteBlock> cached;
  EXPECT_TRUE(handle->FindCachedGlyphMetrics(1, cached));
  std::unique_ptr<GByteBlock> second;
  // The size must match the first call's. The returned block does not own its bytes, so it must
  // not be used once the reader that caches them is gone.
  EXPECT_EQ(handle->GetGlyph(nullptr, false, 1, 0x41, second, 0, 16, nullptr), size);
  EXPECT_FALSE(second->Owns()) << "a block over the cached bytes";
}

TEST_F(PoolTest, HandlesOnTwoReadersCompareInEitherOrder) {
  auto a = Pool().GetFontFile(&imageA_);
  auto a2 = Pool().GetFontFile(&imageA_);
  auto b = Pool().GetFontFile(&imageB_);
  EXPECT_TRUE(a->Equals(a2.get())) << "same reader: locked once";
  // Only a has cached tables at this point, so the two comparisons below meet one reader with a
  // cache and one without, in both positions.
  a->CacheTables(nullptr, 16);
  EXPECT_FALSE(a->Equals(b.get()));
  EXPECT_FALSE(b->Equals(a.get()));
  // The copy has no reader and took no use, so destroying it releases nothing.
  GTTFontFile copy(*a);
  EXPECT_EQ(copy.GetReader(), nullptr) << "a copy carries the object part only";
}

// ---- threads ----------------------------------------------------------------------------------------------

TEST_F(PoolTest, HandlesMadeComparedAndDestroyedWhilePurgesAndRestoresRunEndWithoutDeadlock) {
  // Three fonts shared by four threads make the threads meet on the same readers. The array
  // outlives the threads, which are joined before the test returns.
  GFontImage images[] = {SmallFont(10), SmallFont(20), SmallFont(30)};
  {
    auto seed = Pool().GetFontFile(&images[0]);
    seed->Register(1);
  }
  // These bytes hold one reader, so the odd rounds below have something to restore even when an
  // owner has nothing to save.
  const auto saved = SavePool(Pool(), 1);
  std::atomic<int> running{0};
  std::mutex m;
  std::condition_variable done;
  auto finish = [&] {
    // The count is lowered under the mutex that the waiting thread holds while it tests the count,
    // so the final notification cannot be missed.
    std::lock_guard<std::mutex> lock(m);
    if (--running == 0) done.notify_all();
  };
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // Each thread is counted before it starts, so its finish cannot take the count below zero, and
    // all five are counted before the wait begins.
    ++running;
    // The thread number is captured by value, because the loop changes t while the threads are
    // running.
    threads.emplace_back([&, t] {
      for (int i = 0; i < 300; ++i) {
        auto x = Pool().GetFontFile(&images[(t + i) % 3]);
        // The two indexes differ by i + 1 modulo 3, so x and y use the same image when i % 3 is 2.
        // For t = 0 and i = 2 both are 2.
        auto y = Pool().GetFontFile(&images[(t + 2 * i + 1) % 3]);
        if (i % 5 == 0) x->Register(10 + t);
        // Comparing in both directions asks for the two readers' locks in opposite orders, which
        // would block threads against each other if Equals did not settle on one order.
        x->Equals(y.get());
        y->Equals(x.get());
        uint16_t count = 0;
        x->GetNumGlyphs(nullptr, count);
      }
      finish();
    });
  }
  ++running;
  threads.emplace_back([&] {
    for (int i = 0; i < 300; ++i) {
      // Owners 10 to 13 are the ones the four threads register under, so the purges and saves hit
      // readers that are in use at that moment.
      Pool().ReleaseOwner(10 + i % 4);
      std::vector<uint8_t> bytes = SavePool(Pool(), 10 + i % 4);
      RestorePool(Pool(), i % 2 == 0 ? bytes : saved);
      // Clearing happens at rounds 49, 99 and so on up to 299, six times in all, while the other
      // threads may still hold handles.
      if (i % 50 == 49) Pool().Clear();
    }
    finish();
  });
  {
    std::unique_lock<std::mutex> lock(m);
    if (!done.wait_for(lock, std::chrono::seconds(90), [&] { return running.load() == 0; })) {
      ADD_FAILURE() << "deadlock";
      // Joining blocked threads would hang the run for good, so the process is ended instead.
      std::abort();
    }
  }
  for (auto& thread : threads) thread.join();
}

}  // namespace
