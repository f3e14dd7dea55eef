// The dynamic library holder: loading, the two calling schemes, balanced loads across copies, persistence.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string_view>

#include <string>

#include "core/dynlib.h"
#include "core/objstream.h"
#include "support/platform_fixture.h"
#include "winplat/errors.h"
#include "winplat/registry.h"

namespace {

// Checks GDynamicLibrary against a real test library that counts its attaches and detaches in
// environment variables. A holder loads the library at its first call or by Load, and each loaded
// copy keeps a load of its own, so the counts show whether loads and frees balance. The fixture
// clears the counters and registers the class, which the restore tests need to create a holder
// from bytes. The other tests cover the two ways to call an export, assignment, the stored form
// and equality.
std::u16string Widen(const std::string& s) { return std::u16string(s.begin(), s.end()); }

const std::u16string kLibrary = Widen(RUNTIME_TESTLIB_PATH);

// The argument block that the test library's "TestCreate" expects.
struct TestCreateArgs {
  // The order and types of these fields must match what the library reads, because the block is
  // passed as a bare pointer.
  int32_t first;
  int32_t second;
  void* object;
};

class DynamicLibraryTest : public drvtest::PlatformFixture {
 protected:
  void SetUp() override {
    PlatformFixture::SetUp();
    ::unsetenv("RUNTIME_TESTLIB_ATTACH");
    ::unsetenv("RUNTIME_TESTLIB_DETACH");
    // Registered under both id and name, so TearDown has to remove both entries.
    GClassFactory::Register(GDynamicLibrary::ClassEntry().create, GDynamicLibrary::kClassId, GDynamicLibrary::kClassName);
  }
  void TearDown() override {
    GClassFactory::UnregisterById(GDynamicLibrary::kClassId);
    GClassFactory::UnregisterByName(GDynamicLibrary::kClassName);
    PlatformFixture::TearDown();
  }
  // How often the test library was attached and detached (its DllMain counts in the environment).
  static DWORD Count(const char16_t* name) {
    // The string_view makes this a comparison of text and not of pointers. A name other than
    // Attach reads the detach counter.
    const char* value = std::getenv(name == std::u16string_view(u"Attach") ? "RUNTIME_TESTLIB_ATTACH" : "RUNTIME_TESTLIB_DETACH");
    // An unset variable means that the library has not counted yet and gives 0.
    return value != nullptr ? static_cast<DWORD>(std::atoi(value)) : 0;
  }
};

TEST_F(DynamicLibraryTest, NewHolderIsNotLoadedUntilFirstUse) {
  GDynamicLibrary holder(kLibrary);
  EXPECT_EQ(holder.IsLoaded(), 0);
  // Unloading a holder that has loaded nothing must change nothing.
  holder.Unload();
  EXPECT_EQ(holder.IsLoaded(), 0);
  EXPECT_EQ(Count(u"Attach"), 0u);
  uint32_t add = 3;
  // The call loads the library by itself; the answer is 4 + 3 = 7.
  EXPECT_EQ(holder.CallExport("TestQuery", 4, &add), 7);
  EXPECT_EQ(holder.IsLoaded(), 1);
  EXPECT_EQ(Count(u"Attach"), 1u);
}

TEST_F(DynamicLibraryTest, CallExportVPassesTheArgumentBlockAndResultsComeBackThroughIt) {
  GDynamicLibrary holder(kLibrary);
  TestCreateArgs args{3, 4, nullptr};
  EXPECT_EQ(holder.CallExportV("TestCreate", &args), 304);
  EXPECT_NE(args.object, nullptr);
}

TEST_F(DynamicLibraryTest, CallExportAnswersTheLowSixteenBits) {
  GDynamicLibrary holder(kLibrary);
  uint32_t add = 0xFFFF;
  // (2 + 0xFFFF) & 0xFFFF = 1; the export's high bits are dropped.
  EXPECT_EQ(holder.CallExport("TestQuery", 2, &add), 1);
  // A null second argument adds nothing, so the first one comes back unchanged.
  EXPECT_EQ(holder.CallExport("TestQuery", 0x1234, nullptr), 0x1234);
}

TEST_F(DynamicLibraryTest, MissingExportsAndLibrariesAnswerZero) {
  GDynamicLibrary holder(kLibrary);
  EXPECT_EQ(holder.CallExport("NoSuchExport", 1, nullptr), 0);
  EXPECT_EQ(holder.CallExportV("NoSuchExport", nullptr), 0);
  // A missing export is not a failed load: the library stays loaded and later calls can still use
  // it.
  EXPECT_EQ(holder.IsLoaded(), 1);

  GDynamicLibrary missing(Widen(RUNTIME_TESTLIB_PATH) + u".missing");
  EXPECT_EQ(missing.Load(), 0);
  EXPECT_EQ(missing.CallExport("TestQuery", 1, nullptr), 0);
  EXPECT_EQ(missing.IsLoaded(), 0);
}

TEST_F(DynamicLibraryTest, CopiesOfALoadedHolderLoadAndFreeTheLibraryInBalance) {
  {
    // Held by pointer so that the original can be destroyed before its copy. The block ends the
    // copy's life before the final counts are taken.
    auto original = std::make_unique<GDynamicLibrary>(kLibrary);
    ASSERT_EQ(original->Load(), 1);
    GDynamicLibrary copy(*original);
    EXPECT_EQ(copy.IsLoaded(), 1);
    EXPECT_EQ(copy.GetModule(), original->GetModule());
    EXPECT_EQ(copy.GetId(), 0);
    original.reset();
    // The copy still holds a load of its own.
    EXPECT_EQ(Count(u"Detach"), 0u);
    uint32_t add = 1;
    EXPECT_EQ(copy.CallExport("TestQuery", 1, &add), 2);
  }
  // Two holders loaded the library but it was attached once, since the loader only counts further
  // loads of a module that is already in the process.
  EXPECT_EQ(Count(u"Attach"), 1u);
  EXPECT_EQ(Count(u"Detach"), 1u);
}

TEST_F(DynamicLibraryTest, AssignmentFreesTheModuleTheTargetHeld) {
  {
    GDynamicLibrary target(kLibrary);
    ASSERT_EQ(target.Load(), 1);
    GDynamicLibrary unloaded(kLibrary);
    // Taking over an unloaded holder drops the target's load. It was the last one, so the library
    // is detached at once.
    target = unloaded;
    EXPECT_EQ(target.IsLoaded(), 0);
    EXPECT_EQ(Count(u"Detach"), 1u);

    GDynamicLibrary loaded(kLibrary);
    ASSERT_EQ(loaded.Load(), 1);
    target = loaded;
    EXPECT_EQ(target.IsLoaded(), 1);
    // Self-assignment must not lose the load, as it would if the target freed its module before
    // looking at the source.
    target = target;
    EXPECT_EQ(target.IsLoaded(), 1);
  }
  // One attach for the first load and one for the load after the detach; the copy into target adds
  // none.
  EXPECT_EQ(Count(u"Attach"), 2u);
  EXPECT_EQ(Count(u"Detach"), 2u);
}

TEST_F(DynamicLibraryTest, StoresVersionAndPathAfterTheRootPart) {
  GDynamicLibrary holder(u"ab");
  holder.SetId(7);
  holder.SetSerial(0x0102);
  // The root part takes 12 bytes, the version and the unit count 8, and the two UTF-16 units 4.
  // The frame around them, four bytes in front and one behind, is not included, so 29 bytes are
  // written.
  EXPECT_EQ(holder.StoreSize(), 12u + 8u + 4u);
  const std::vector<uint8_t> bytes = StoreToBytes(&holder, kBinaryKind);
  // ':' 780 '{' | root: version 1, id 7, serial 0x102 | version 1 | 2 units "ab" | '}'
  const std::vector<uint8_t> expected = {
      0x3A, 0x0C, 0x03, 0x7B,                          //
      0x01, 0x00, 0x00, 0x00, 0x07, 0x00, 0x00, 0x00,  //
      0x02, 0x01, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00,  //
      0x02, 0x00, 0x00, 0x00, 0x61, 0x00, 0x62, 0x00,  //
      0x7D};
  EXPECT_EQ(bytes, expected);
}

TEST_F(DynamicLibraryTest, RestoringALoadedHolderUnloadsItAndKeepsTheStoredPath) {
  GDynamicLibrary stored(u"other.so");
  const std::vector<uint8_t> bytes = StoreToBytes(&stored, kBinaryKind);
  GDynamicLibrary holder(kLibrary);
  ASSERT_EQ(holder.Load(), 1);
  GMemorySource source(bytes);
  auto s = MakeValueInStream(kBinaryKind, source);
  // Reads into a live holder, whose module belongs to the old path and so has to be freed when the
  // path is replaced.
  ASSERT_TRUE(ReadObjectInto(*s, holder));
  EXPECT_EQ(holder.IsLoaded(), 0);
  EXPECT_EQ(holder.GetPath(), u"other.so");
  EXPECT_EQ(Count(u"Detach"), 1u);

  // The same bytes without a target: the factory creates the holder, which starts unloaded.
  // Neither path tries to open other.so.
  GCountedPtr restored = RestoreFromBytes(bytes, kBinaryKind);
  ASSERT_NE(restored.As<GDynamicLibrary>(), nullptr);
  EXPECT_EQ(restored.As<GDynamicLibrary>()->GetPath(), u"other.so");
  EXPECT_EQ(restored.As<GDynamicLibrary>()->IsLoaded(), 0);
}

TEST_F(DynamicLibraryTest, EqualityNeedsTheSameIdPathAndLoadState) {
  GDynamicLibrary a(u"one.so"), b(u"two.so"), c(u"one.so");
  // Equal ids leave the path as the only difference between a and b; changing c's id later tests
  // the id alone.
  a.SetId(5);
  b.SetId(5);
  c.SetId(5);
  EXPECT_TRUE(a.Equals(&a));
  EXPECT_FALSE(a.Equals(&b));
  EXPECT_TRUE(a.Equals(&c));
  c.SetId(6);
  EXPECT_FALSE(a.Equals(&c));
  // Same path and untouched ids, so the load state alone makes these two differ.
  GDynamicLibrary loaded(kLibrary), notLoaded(kLibrary);
  ASSERT_EQ(loaded.Load(), 1);
  EXPECT_FALSE(loaded.Equals(&notLoaded));
}

}  // namespace
