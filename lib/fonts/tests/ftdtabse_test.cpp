// The job's font database: its table and file, stored font handles resolved through it, and a page of
// text held in a companion file and replayed after its fonts left memory.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "fonts/dlface.h"
#include "fonts/textgfx.h"
#include "fonts/ttimage.h"
#include "fonttest.h"
#include "ftdbtest.h"

namespace {

using drvtest::GTestFontImp;
using ftdbtest::GStoredTestFont;

// Checks the path of a font through a job's database. Storing a font handle enters its
// implementation into the owner's table and marks it for saving; a save writes the marked ones and
// clears the marks, and a load merges a file back into the table. Stored handles carry a
// reference, not the font itself, so a page's fonts must be in the table before the page's bytes
// are restored. Saves and loads also drop entries that the table alone holds, so the tests steer
// what stays in memory by keeping or releasing handles. Each acquired device has its own database,
// while the devices of a test share one server and one TrueType pool.
class DatabaseFileTest : public ftdbtest::FontDatabaseTest {};

// Bytes of one stored handle of the implementation (which the store enters into the owner's database).
std::vector<uint8_t> StoreHandle(GFontImp* imp, GJobController* owner) {
  // The handle is local and gives up its use on return, so with an owner the table is then the
  // sole holder of a fresh implementation. The next save or load may therefore delete it, and
  // callers must not use their pointer after that.
  GStoredTestFont handle(imp, owner);
  return StoreToBytes(&handle, kBinaryKind);
}

// The error text is dropped; callers look at the returned object instead.
GCountedPtr Restore(const std::vector<uint8_t>& bytes) { return RestoreFromBytes(bytes, kBinaryKind); }

TEST_F(DatabaseFileTest, AFontStoredTwiceIsWrittenOnceAndASecondSaveWritesAnEmptyFontPart) {
  ftdbtest::GServedDevice* device = Acquire();
  ASSERT_NE(device, nullptr);
  GFontDatabase* db = device->GetFontDatabase();
  ASSERT_NE(db, nullptr);
  EXPECT_EQ(db->GetOwnerId(), device->cookie);
  GStoredTestFont font(BitmapImp("Ab"), device);
  // The copy shares the implementation, so both stores meet the same font id and the table keeps
  // one entry.
  GStoredTestFont second(font);
  StoreToBytes(&font, kBinaryKind);
  StoreToBytes(&second, kBinaryKind);
  EXPECT_EQ(db->Count(), 1u);

  ASSERT_TRUE(db->SaveToFile(ftdbtest::Wide(File("one.fft"))));
  const std::vector<uint8_t> first = ftdbtest::ReadBytes(File("one.fft"));
  // Guards the reads below: two 4-byte counts and the 4-byte font id take the first 12 bytes, and
  // the stored implementation follows.
  ASSERT_GE(first.size(), 16u);
  // The expected bytes spell the id with its low byte first, as the file holds it.
  const uint32_t id = font.GetImplementation()->GetFontId();
  // Pool part: no reader; font part: one entry under the font id.
  EXPECT_EQ(std::vector<uint8_t>(first.begin(), first.begin() + 12),
            (std::vector<uint8_t>{0, 0, 0, 0, 1, 0, 0, 0, static_cast<uint8_t>(id), static_cast<uint8_t>(id >> 8),
                                  static_cast<uint8_t>(id >> 16), static_cast<uint8_t>(id >> 24)}));
  EXPECT_FALSE(font.GetImplementation()->IsMarkedForSave());

  // The first save cleared the mark, so nothing is left to write and both counts are zero. The
  // name has to be new because a save refuses an existing file.
  ASSERT_TRUE(db->SaveToFile(ftdbtest::Wide(File("two.fft"))));
  EXPECT_EQ(ftdbtest::ReadBytes(File("two.fft")), fonttest::Hex("00000000 00000000"));
}

TEST_F(DatabaseFileTest, EveryJobGetsANewDatabaseAndTheJobsEndDeletesIt) {
  ftdbtest::GServedDevice* device = Acquire();
  StoreHandle(BitmapImp("Ab"), device);
  // The table alone holds this font, so the save writes it and then drops it. That is why the
  // count is 1, not 2, once the next font is stored.
  ASSERT_TRUE(device->GetFontDatabase()->SaveToFile(ftdbtest::Wide(File("job1.fft"))));
  StoreHandle(BitmapImp("Cd"), device);
  EXPECT_EQ(device->GetFontDatabase()->Count(), 1u);

  // A new job replaces the database object, so the pointer has to be fetched from the device
  // again. The old database deletes the files it wrote as it goes.
  device->ResetForNewJob();
  ASSERT_NE(device->GetFontDatabase(), nullptr);
  EXPECT_EQ(device->GetFontDatabase()->Count(), 0u);
  EXPECT_FALSE(ftdbtest::Exists(File("job1.fft"))) << "the previous job's database went with its files";
  StoreHandle(BitmapImp("Ef"), device);
  ASSERT_TRUE(device->GetFontDatabase()->SaveToFile(ftdbtest::Wide(File("job2.fft"))));

  // Unlike a reset for a new job, this leaves the device with no database at all.
  device->ReleaseJob();
  EXPECT_EQ(device->GetFontDatabase(), nullptr);
  EXPECT_FALSE(ftdbtest::Exists(File("job2.fft")));
}

TEST_F(DatabaseFileTest, LoadingAAB_ASkipsOnlyTheRepeatedName) {
  // A and B each carry one font; after the first load A is damaged on disk, so that a real read of A
  // fails and a skipped one succeeds.
  ftdbtest::GServedDevice* writer = Acquire();
  StoreHandle(BitmapImp("A"), writer);
  ASSERT_TRUE(writer->GetFontDatabase()->SaveToFile(ftdbtest::Wide(File("a.fft"))));
  // The first save has already dropped font A from the table, so the second file holds B alone.
  StoreHandle(BitmapImp("B"), writer);
  ASSERT_TRUE(writer->GetFontDatabase()->SaveToFile(ftdbtest::Wide(File("b.fft"))));
  const std::vector<uint8_t> a = ftdbtest::ReadBytes(File("a.fft"));
  const std::vector<uint8_t> b = ftdbtest::ReadBytes(File("b.fft"));
  // The copies were written by no database, so the test can damage them without touching files on
  // the writer's list.
  ftdbtest::WriteBytes(File("la.fft"), a);
  ftdbtest::WriteBytes(File("lb.fft"), b);

  // A second device brings an empty table and no remembered file name, so the first load below is
  // a real read.
  GFontDatabase* db = Acquire()->GetFontDatabase();
  const std::u16string nameA = ftdbtest::Wide(File("la.fft"));
  const std::u16string nameB = ftdbtest::Wide(File("lb.fft"));
  ASSERT_TRUE(db->LoadFromFile(nameA));
  EXPECT_EQ(db->Count(), 1u);
  // One byte short is enough to make a real read fail, so the result of the next load shows
  // whether the file was opened.
  ftdbtest::WriteBytes(File("la.fft"), std::vector<uint8_t>(a.begin(), a.end() - 1));
  EXPECT_TRUE(db->LoadFromFile(nameA)) << "the file loaded last is not read again";
  EXPECT_TRUE(db->LoadFromFile(nameB));
  EXPECT_EQ(db->Count(), 1u) << "A's font, which only the table held, was dropped before B was read";
  // The load of B replaced the remembered name, so A is read and its damage shows. The failed load
  // also leaves no remembered name behind.
  EXPECT_FALSE(db->LoadFromFile(nameA)) << "after another file, the first is read again";
  EXPECT_TRUE(db->GetLastLoadedFile().empty());
  EXPECT_FALSE(db->LoadFromFile(ftdbtest::Wide(File("missing.fft"))));
}

struct MergeCase {
  const char* what;
  // Generation written to the file; the implementation in memory is set to 5 after the save in
  // each case.
  int32_t restoredGeneration;
  bool heldElsewhere;  // a handle besides the table holds the implementation in memory
  bool sameObject;     // the table then holds the implementation that was in memory
  int32_t generation;  // of the implementation the table then holds
};

// Runs one store, save and load for each row, with the fixture's server and pool made afresh each
// time.
class DatabaseMergeTest : public ftdbtest::FontDatabaseTest, public ::testing::WithParamInterface<MergeCase> {};

TEST_P(DatabaseMergeTest, ARestoredImplementationMergesByItsGeneration) {
  const MergeCase& c = GetParam();
  ftdbtest::GServedDevice* device = Acquire();
  GFontDatabase* db = device->GetFontDatabase();
  GTestFontImp* imp = BitmapImp("Ab");
  const uint32_t id = imp->GetFontId();
  imp->SetGeneration(c.restoredGeneration);
  // Held through a pointer so that the test can give up the handle's use between the save and the
  // load.
  auto holder = std::make_unique<GStoredTestFont>(imp, device);
  StoreToBytes(holder.get(), kBinaryKind);
  ASSERT_TRUE(db->SaveToFile(ftdbtest::Wide(File("gen.fft"))));
  ASSERT_EQ(db->Count(), 1u);
  // Must come after the save: the file keeps the row's generation while the object in memory moves
  // to 5. With a row of 9 the load then finds 9 against 5 and refreshes the object in place.
  imp->SetGeneration(5);
  if (!c.heldElsewhere) holder.reset();  // the table alone holds it: the load purges it first

  ASSERT_TRUE(db->LoadFromFile(ftdbtest::Wide(File("gen.fft"))));
  // The lowest possible generation as the minimum accepts whatever the table holds. A successful
  // Find adds a use that the caller has to drop.
  GFontImp* entry = db->Find(id, INT32_MIN);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->GetGeneration(), c.generation) << c.what;
  // Pointers are compared just where the object survived. In the other case it has been deleted,
  // and a new object could even get the same address, so a test for inequality would prove
  // nothing.
  if (c.sameObject) { EXPECT_EQ(entry, imp) << c.what; }
  EXPECT_EQ(entry->GetUseCount(), c.heldElsewhere ? 3 : 2) << "the table, the holder and this Find";
  // Gives back the use from Find. The table still holds the object, so the count cannot reach zero
  // here and no delete is needed.
  entry->DropUse();
}

// The first three rows lie below, at and above the 5 in memory. The last repeats 4 without a
// holder: a merge would leave 5, so finding 4 shows that the old object was purged before the file
// was read.
INSTANTIATE_TEST_SUITE_P(
    Generations, DatabaseMergeTest,
    ::testing::Values(MergeCase{"a lower generation keeps the one in memory", 4, true, true, 5},
                      MergeCase{"an equal generation keeps the one in memory", 5, true, true, 5},
                      MergeCase{"a higher one refreshes the one in memory", 9, true, true, 9},
                      MergeCase{"one that only the table held is gone: the restored one goes in", 4, false, false, 4}));

TEST_F(DatabaseFileTest, ReleaseDeletesTheFilesItWroteButNotTheOnesItLoaded) {
  ftdbtest::GServedDevice* writer = Acquire();
  StoreHandle(BitmapImp("A"), writer);
  ASSERT_TRUE(writer->GetFontDatabase()->SaveToFile(ftdbtest::Wide(File("theirs.fft"))));

  ftdbtest::GServedDevice* device = Acquire();
  GFontDatabase* db = device->GetFontDatabase();
  ASSERT_TRUE(db->LoadFromFile(ftdbtest::Wide(File("theirs.fft"))));
  ASSERT_TRUE(db->SaveToFile(ftdbtest::Wide(File("mine.fft"))));
  EXPECT_FALSE(db->SaveToFile(ftdbtest::Wide(File("mine.fft")))) << "an existing name is never overwritten";
  // Empties the table and deletes the saved files but keeps the database object, so db can still
  // be asked afterwards.
  device->ReleaseFonts();
  EXPECT_FALSE(ftdbtest::Exists(File("mine.fft")));
  EXPECT_TRUE(ftdbtest::Exists(File("theirs.fft")));
  EXPECT_EQ(db->Count(), 0u);
  EXPECT_TRUE(db->GetSavedFiles().empty());
}

TEST_F(DatabaseFileTest, SaveRefusesAnExistingFileOrALinkAndNamesItsFileByItsWideName) {
  GFontDatabase* db = Acquire()->GetFontDatabase();
  ftdbtest::WriteBytes(File("taken.fft"), {1, 2, 3});
  ftdbtest::WriteBytes(File("target.bin"), {4, 5});
  // One link leads to an existing file and the other to none. A save that followed them would
  // overwrite the first target or create the second, which the checks on both targets would show.
  std::filesystem::create_symlink(File("target.bin"), File("link.fft"));
  std::filesystem::create_symlink(File("nowhere.bin"), File("dangling.fft"));
  EXPECT_FALSE(db->SaveToFile(ftdbtest::Wide(File("taken.fft"))));
  EXPECT_FALSE(db->SaveToFile(ftdbtest::Wide(File("link.fft"))));
  EXPECT_FALSE(db->SaveToFile(ftdbtest::Wide(File("dangling.fft"))));
  EXPECT_EQ(ftdbtest::ReadBytes(File("taken.fft")), (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_EQ(ftdbtest::ReadBytes(File("target.bin")), (std::vector<uint8_t>{4, 5}));
  EXPECT_FALSE(ftdbtest::Exists(File("nowhere.bin")));
  EXPECT_TRUE(db->GetSavedFiles().empty()) << "a file that could not be made is not remembered";

  // A name outside any narrow code page names its own file, private to the owner.
  const std::string native = File("\xE5\xAD\x97\xF0\x9F\x98\x80.fft");
  // Wide turns each byte into one unit, which suits the plain directory part but not the file
  // name. The name is therefore given as UTF-16, where the second character takes two units, and
  // as its UTF-8 bytes in native.
  const std::u16string wide = ftdbtest::Wide(File("")) + u"\u5B57\U0001F600.fft";
  ASSERT_TRUE(db->SaveToFile(wide));
  ASSERT_TRUE(ftdbtest::Exists(native));
  // Read and write for the owner and nothing for group or others, that is mode 0600.
  EXPECT_EQ(std::filesystem::status(native).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  ASSERT_TRUE(db->LoadFromFile(wide));
  // The file was loaded as well as saved; having been written by this database is what gets it
  // deleted.
  db->Release();
  EXPECT_FALSE(ftdbtest::Exists(native));
}

TEST_F(DatabaseFileTest, ReleaseWithOwnerZeroLeavesThePoolUntouched) {
  drvtest::GFontImage image = ftdbtest::SmallFont(10);
  std::unique_ptr<GTTFontFile> handle = pool->GetFontFile(&image);
  // The pool is asked by this id later, when the handle that led to the reader is gone.
  const auto id = static_cast<uint32_t>(handle->GetReader()->GetKey());
  handle->Register(7);
  handle.reset();  // the table alone holds the reader, and nobody uses it

  auto ownerless = std::make_unique<GFontDatabase>(nullptr);
  EXPECT_EQ(ownerless->GetOwnerId(), 0u);
  // Destroying the database releases it, and with owner id 0 that must not purge the pool,
  // although the reader is unused and would qualify.
  ownerless.reset();
  EXPECT_TRUE(pool->Contains(id));
  // This database is separate from the one the device already has, but it takes a nonzero owner id
  // from the device, so its release does purge.
  GFontDatabase owned(Acquire());
  owned.Release();
  EXPECT_FALSE(pool->Contains(id)) << "an owner's release purges readers that nobody uses";
}

TEST_F(DatabaseFileTest, AStoredHandleResolvesOnlyToAnImplementationOfAtLeastItsGeneration) {
  ftdbtest::GServedDevice* device = Acquire();
  GTestFontImp* imp = BitmapImp("Ab");
  imp->SetGeneration(3);
  GStoredTestFont font(imp, device);
  // The bytes record generation 3, which becomes the minimum when the handle is resolved.
  const std::vector<uint8_t> bytes = StoreToBytes(&font, kBinaryKind);
  ASSERT_EQ(device->GetFontDatabase()->Count(), 1u);

  GCountedPtr back = Restore(bytes);
  ASSERT_NE(back.As<GStoredTestFont>(), nullptr);
  EXPECT_EQ(back.As<GStoredTestFont>()->GetImplementation(), imp);
  EXPECT_EQ(back.As<GStoredTestFont>()->GetOwner(), device);
  EXPECT_TRUE(back->Equals(&font));
  back.Reset();

  // The table holds this same object, so its entry drops to 2, below the stored 3. The restore
  // still yields a handle, but one without an implementation.
  imp->SetGeneration(2);
  back = Restore(bytes);
  ASSERT_NE(back.As<GStoredTestFont>(), nullptr);
  EXPECT_EQ(back.As<GStoredTestFont>()->GetImplementation(), nullptr) << "the database has an older one";
  back.Reset();

  // Without an owner: owner id 0, nothing registered, an empty handle back.
  GStoredTestFont loose(BitmapImp("Cd"), nullptr);
  const std::vector<uint8_t> looseBytes = StoreToBytes(&loose, kBinaryKind);
  EXPECT_EQ(device->GetFontDatabase()->Count(), 1u);
  back = Restore(looseBytes);
  ASSERT_NE(back.As<GStoredTestFont>(), nullptr);
  EXPECT_EQ(back.As<GStoredTestFont>()->GetImplementation(), nullptr);
  EXPECT_EQ(back.As<GStoredTestFont>()->GetOwner(), nullptr);
  EXPECT_FALSE(loose.GetImplementation()->IsMarkedForSave());

  // A released device is not found any more.
  const std::vector<uint8_t> again = StoreToBytes(&font, kBinaryKind);
  // The last bytes were stored at generation 2, so an entry at 3 would satisfy them. The empty
  // handle below is therefore due to the released device and not to the generation.
  imp->SetGeneration(3);
  server->ReleaseDevice(device->cookie);
  back = Restore(again);
  ASSERT_NE(back.As<GStoredTestFont>(), nullptr);
  EXPECT_EQ(back.As<GStoredTestFont>()->GetImplementation(), nullptr);
}

// Three fonts cover the cases: one also held by a handle, one deleted with its entry and one
// handed to the caller.
TEST_F(DatabaseFileTest, RemoveHandsTheTablesUseToTheCallerAndRemoveAndReleaseGivesItUp) {
  ftdbtest::GServedDevice* device = Acquire();
  GFontDatabase* db = device->GetFontDatabase();
  GStoredTestFont held(BitmapImp("Held"), device);
  StoreToBytes(&held, kBinaryKind);
  GFontImp* lone = BitmapImp("Lone");
  GFontImp* taken = BitmapImp("Taken");
  StoreHandle(lone, device);
  StoreHandle(taken, device);
  const uint32_t heldId = held.GetImplementation()->GetFontId();
  ASSERT_EQ(db->Count(), 3u);
  EXPECT_EQ(db->Remove(0xFFFFFFFFu), nullptr);
  EXPECT_FALSE(db->RemoveAndRelease(0xFFFFFFFFu));

  EXPECT_EQ(db->Remove(taken->GetFontId()), taken);
  EXPECT_FALSE(db->Contains(taken->GetFontId()));
  EXPECT_EQ(taken->GetUseCount(), 1) << "unchanged: the table's use is now the caller's";
  // DropUse only counts down and returns what is left; whoever drops the last use has to delete
  // the object.
  if (taken->DropUse() <= 0) delete taken;

  // The uses go from 2, the table and the handle, to 1, so the object stays alive and its count
  // can still be read.
  EXPECT_TRUE(db->RemoveAndRelease(heldId));
  EXPECT_EQ(held.GetImplementation()->GetUseCount(), 1) << "the handle keeps it";
  EXPECT_FALSE(db->RemoveAndRelease(heldId));
  // The id is read before the call deletes the object; lone must not be used after this line.
  EXPECT_TRUE(db->RemoveAndRelease(lone->GetFontId())) << "only the table held it: deleted";
  EXPECT_EQ(db->Count(), 0u);
}

TEST_F(DatabaseFileTest, SaveAndLoadOverObjectStreamsCarryTheFilesParts) {
  ftdbtest::GServedDevice* writer = Acquire();
  GFontDatabase* db = writer->GetFontDatabase();
  GStoredTestFont font(BitmapImp("Ab"), writer);
  StoreToBytes(&font, kBinaryKind);
  StoreToBytes(&font, kBinaryKind);
  const uint32_t id = font.GetImplementation()->GetFontId();

  // Ten bytes hold the two counts, 8 bytes, but not the 4-byte font id after them, so the save
  // runs out of room.
  std::vector<uint8_t> small(10);
  GObjectOutStream tooSmall(small.data(), small.size(), kBinaryKind);
  EXPECT_FALSE(db->SaveStream(tooSmall));
  // Sets the mark again so that the next save has the font to write, whatever the failed one did
  // with the mark.
  font.GetImplementation()->MarkForSave(writer->cookie);

  std::vector<uint8_t> buffer(4096);
  GObjectOutStream out(buffer.data(), buffer.size(), kBinaryKind);
  ASSERT_TRUE(db->SaveStream(out));
  // Cuts the buffer to what was written, so that the streams below see the exact length and one
  // byte less is a true truncation.
  buffer.resize(out.Tell());
  ASSERT_GE(buffer.size(), 16u);
  // Pool part: no reader; font part: one entry under the font id, written once.
  EXPECT_EQ(std::vector<uint8_t>(buffer.begin(), buffer.begin() + 12),
            (std::vector<uint8_t>{0, 0, 0, 0, 1, 0, 0, 0, static_cast<uint8_t>(id), static_cast<uint8_t>(id >> 8),
                                  static_cast<uint8_t>(id >> 16), static_cast<uint8_t>(id >> 24)}));
  EXPECT_FALSE(font.GetImplementation()->IsMarkedForSave());
  EXPECT_TRUE(db->GetSavedFiles().empty()) << "a stream is not a file to delete";
  std::vector<uint8_t> second(64);
  GObjectOutStream again(second.data(), second.size(), kBinaryKind);
  ASSERT_TRUE(db->SaveStream(again));
  second.resize(again.Tell());
  EXPECT_EQ(second, fonttest::Hex("00000000 00000000"));

  // Another job loads it; a load from a stream makes the next load of the file loaded last read it again.
  ASSERT_TRUE(db->SaveToFile(ftdbtest::Wide(File("empty.fft"))));
  // Loading a file first gives this database a remembered name, which the stream loads then have
  // to clear.
  GFontDatabase* reader = Acquire()->GetFontDatabase();
  ASSERT_TRUE(reader->LoadFromFile(ftdbtest::Wide(File("empty.fft"))));
  GObjectInStream cut(buffer.data(), buffer.size() - 1, kBinaryKind);
  EXPECT_FALSE(reader->LoadStream(cut));
  EXPECT_TRUE(reader->GetLastLoadedFile().empty());
  GObjectInStream in(buffer.data(), buffer.size(), kBinaryKind);
  ASSERT_TRUE(reader->LoadStream(in));
  GFontImp* back = reader->Find(id, INT32_MIN);
  ASSERT_NE(back, nullptr);
  // The reader's table builds its own object from the stream: equal in content to the writer's
  // font, but not shared with it.
  EXPECT_NE(back, font.GetImplementation());
  EXPECT_TRUE(back->Equals(font.GetImplementation()));
  // Without this the object would have a second holder, and the load below would not drop it.
  back->DropUse();
  // Were the name still remembered, this load would be skipped and the count would stay at 1.
  ASSERT_TRUE(reader->LoadFromFile(ftdbtest::Wide(File("empty.fft"))));
  EXPECT_EQ(reader->Count(), 0u) << "read again: the load dropped what only the table held";
}

// ---- a page held back and replayed ------------------------------------------------------------------------

struct Page {
  // The live objects; their handles keep the fonts in use until this is reset.
  GCountedPtr commands;
  // The stored page, which refers to its fonts and can be restored after the live objects are
  // gone.
  std::vector<uint8_t> bytes;
};

// Builds a page whose fonts sit in the device's database, so that tests can drop the live page and
// replay it from its bytes.
class HeldPageTest : public ftdbtest::FontDatabaseTest {
 protected:
  // Two text graphics in two fonts and a download of the TrueType face, stored into one stream.
  Page MakePage(ftdbtest::GServedDevice* device, GFontImp* trueType, GFontImp* bitmap) {
    Page page;
    page.commands.Reset(new MPersistentComposite());
    // Both strings use these points, which lie 10 and then 15 units apart; the uneven steps show a
    // mixed-up advance.
    GShortPoint points[] = {{10, 5}, {20, 5}, {35, 5}};
    const GPointList positions{0, points, points, 3};
    page.commands->AddChild(new GTextStringGraphic(new GStoredTestFont(trueType, device), new uint16_t[2]{0x41, 0x42},
                                                   1, 16, positions, 1, 2, nullptr));
    page.commands->AddChild(new GTextStringGraphic(new GStoredTestFont(bitmap, device),
                                                   new uint16_t[3]{0x61, 0x62, 0x63}, 1, 16, positions, 0, 3, nullptr));
    page.commands->AddChild(new GDownloadFace(new GStoredTestFont(trueType, device), 16));
    // This store is what enters the fonts into the database. Three handles share two
    // implementations, so the table gains two entries.
    page.bytes = StoreToBytes(page.commands.Get(), kBinaryKind);
    return page;
  }

  // The iterator starts before the first child, so child i takes i + 1 steps. The result is null
  // when that child is no text graphic, and it belongs to the page, so it is valid only as long as
  // the page.
  static GTextStringGraphic* Text(const GCountedPtr& page, uint32_t i) {
    std::unique_ptr<GIterator> it = page->CreateIterator();
    for (uint32_t n = 0; n <= i; ++n) it->Next();
    return dynamic_cast<GTextStringGraphic*>(it->Current());
  }
};

TEST_F(HeldPageTest, APageRestoredBesideItsCompanionFileEqualsTheOriginal) {
  ftdbtest::GServedDevice* device = Acquire();
  ftdbtest::GServedDevice* other = Acquire();
  StoreHandle(BitmapImp("Other"), other);
  drvtest::GFontImage image = ftdbtest::SmallFont(10);
  Page page = MakePage(device, TrueTypeImp("Tt", image), BitmapImp("Bm"));
  GFontDatabase* db = device->GetFontDatabase();
  EXPECT_EQ(db->Count(), 2u);
  ASSERT_TRUE(db->SaveToFile(ftdbtest::Wide(File("page.fft"))));
  // The fonts are still held by the page at the same generation, so the load keeps the objects in
  // memory, and the restored handles lead to the very same ones.
  ASSERT_TRUE(db->LoadFromFile(ftdbtest::Wide(File("page.fft"))));

  GCountedPtr back = RestoreFromBytes(page.bytes, kBinaryKind);
  ASSERT_TRUE(back);
  EXPECT_TRUE(back->Equals(page.commands.Get()));
  EXPECT_EQ(Text(back, 0)->GetFont()->GetImplementation(), Text(page.commands, 0)->GetFont()->GetImplementation());
  EXPECT_EQ(other->GetFontDatabase()->Count(), 1u) << "another job's database is its own";
  // Both pages give up their handles before the device releases its fonts.
  back.Reset();
  page.commands.Reset();
  device->ReleaseFonts();
  EXPECT_FALSE(ftdbtest::Exists(File("page.fft")));
  EXPECT_EQ(other->GetFontDatabase()->Count(), 1u);
}

TEST_F(HeldPageTest, APageReplayedAfterItsFontsLeftMemoryGetsThemAndTheirReadersFromTheFile) {
  ftdbtest::GServedDevice* device = Acquire();
  ftdbtest::GServedDevice* other = Acquire();
  StoreHandle(BitmapImp("Other"), other);
  auto image = std::make_unique<drvtest::GFontImage>(ftdbtest::SmallFont(10));
  GTestFontImp* trueType = TrueTypeImp("Tt", *image);
  // The ids are noted now because the implementation and its reader will be deleted before they
  // are compared.
  const auto readerId = static_cast<uint32_t>(trueType->GetFile()->GetReader()->GetKey());
  const uint32_t trueTypeId = trueType->GetFontId();
  Page page = MakePage(device, trueType, BitmapImp("Bm"));
  std::unique_ptr<GByteBlock> cached;
  // Makes sure there is a glyph cache to save; the check after the reload relies on it.
  ASSERT_TRUE(trueType->GetFile()->GetReader()->GetGlyphCache() != nullptr);
  GFontDatabase* db = device->GetFontDatabase();
  // Writes both fonts and the reader. The page still uses them, so they also stay in memory until
  // it is reset.
  ASSERT_TRUE(db->SaveToFile(ftdbtest::Wide(File("held.fft"))));

  // The page goes; the next save finds nothing new, and drops the fonts and the reader nobody uses.
  page.commands.Reset();
  ASSERT_TRUE(db->SaveToFile(ftdbtest::Wide(File("next.fft"))));
  EXPECT_EQ(db->Count(), 0u);
  EXPECT_FALSE(pool->Contains(readerId));
  // With the image gone, glyph data can come from nowhere but the saved file.
  image.reset();  // no font file any more

  ASSERT_TRUE(db->LoadFromFile(ftdbtest::Wide(File("held.fft"))));
  EXPECT_EQ(db->Count(), 2u);
  ASSERT_TRUE(pool->Contains(readerId));
  // The new file handle takes its own use of the reader, so the one that Find added can be given
  // back while the handle lives.
  std::unique_ptr<GTTFontFile> file(pool->MakeEntry(pool->Find(readerId, 0)).release());
  ASSERT_NE(file, nullptr);
  pool->Release(file->GetReader());  // the use that Find gave
  EXPECT_TRUE(file->FindCachedGlyph(1, cached)) << "the reader came back with its glyph cache";

  // Has to follow the load, because handles are resolved while the page is read; with an empty
  // table they would come back without implementations.
  GCountedPtr back = RestoreFromBytes(page.bytes, kBinaryKind);
  ASSERT_TRUE(back);
  GTextStringGraphic* first = Text(back, 0);
  GTextStringGraphic* second = Text(back, 1);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  ASSERT_NE(first->GetFont()->GetImplementation(), nullptr);
  EXPECT_EQ(first->GetFont()->GetImplementation()->GetFontId(), trueTypeId);
  EXPECT_EQ(first->GetFont()->GetTypefaceName(), "Tt");
  EXPECT_EQ(second->GetFont()->GetTypefaceName(), "Bm");
  EXPECT_EQ(first->GetTextString()->GetCodeAt(1), 0x42);
  // The second and third points lie at 20 and 35, so the advance is 15.
  EXPECT_EQ(second->GetEscapements()->GetXAdvance(1), 15);
  EXPECT_EQ(first->GetOrigin(), (GShortPoint{10, 5}));
  EXPECT_EQ(other->GetFontDatabase()->Count(), 1u) << "another job's database is its own";
  file.reset();
  back.Reset();
}

// ---- damaged files ------------------------------------------------------------------------------------------

TEST_F(HeldPageTest, EveryTruncationAndByteFlipOfACompanionFileLoadsAsAFailureOrAMerge) {
  ftdbtest::GServedDevice* device = Acquire();
  drvtest::GFontImage image = ftdbtest::SmallFont(10);
  Page page = MakePage(device, TrueTypeImp("Tt", image), BitmapImp("Bm"));
  ASSERT_TRUE(device->GetFontDatabase()->SaveToFile(ftdbtest::Wide(File("good.fft"))));
  const std::vector<uint8_t> good = ftdbtest::ReadBytes(File("good.fft"));
  ASSERT_GT(good.size(), 100u);
  page.commands.Reset();

  // Damaged files go into another job's database, away from the one that wrote the good file.
  GFontDatabase* db = Acquire()->GetFontDatabase();
  int loaded = 0;
  int refused = 0;
  // Each call uses a new file name, so no load can pass as a repeat of the file loaded last. The
  // outcome is added to one of the two counters.
  auto load = [&](const std::vector<uint8_t>& bytes, int n) {
    const std::string path = File(("bad" + std::to_string(n) + ".fft").c_str());
    ftdbtest::WriteBytes(path, bytes);
    (db->LoadFromFile(ftdbtest::Wide(path)) ? loaded : refused)++;
  };
  int n = 0;
  // Sizes run from an empty file to one byte short of the whole.
  for (size_t size = 0; size < good.size(); ++size) {
    load(std::vector<uint8_t>(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(size)), n++);
  }
  EXPECT_EQ(loaded, 0) << "every truncation is refused";
  // A fixed seed gives the same 400 flips in each run, so a failure can be repeated.
  uint32_t seed = 12345;
  for (int flip = 0; flip < 400; ++flip) {
    std::vector<uint8_t> bytes = good;
    seed = seed * 1103515245u + 12345u;
    // Separate parts of the number pick the byte and the bit. The first step gives 3554416254:
    // shifted right by 4 that is 222151015, which leaves 7 modulo 8, so the mask is 0x80.
    bytes[(seed >> 8) % bytes.size()] ^= static_cast<uint8_t>(1u << ((seed >> 4) % 8));
    load(bytes, n++);
  }
  // The truncations alone account for exactly good.size() refusals, so this needs at least one
  // refused flip. Other flips may load, since a changed bit can still leave a readable file.
  EXPECT_GT(refused, static_cast<int>(good.size()));
  db->Release();
}

}  // namespace
