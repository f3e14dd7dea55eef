/*
 * Checks a command composite that keeps its children in a record file instead of in memory.
 * Commands are added, the file is closed, and an iterator reads them back as new objects. Other
 * tests cover the state kept in the file, a composite restored from its stored form, and the
 * loading of companion fonts before the first command is read. The last group opens damaged files,
 * which must yield no commands.
 */
#include "filters/diskcomp.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "core/objstream.h"
#include "printer/jobutil.h"
#include "core/vstream.h"
#include "spooltest.h"
#include "winplat/unicode.h"

namespace {

using DiskCompositeTest = spooltest::SpoolTest;

// A record file in a private folder of the test.
class DiskFileTest : public DiskCompositeTest {
 protected:
  // The base set-up runs before Root() is used. If the folder can't be made, the fatal assertion
  // keeps the test body from running.
  void SetUp() override {
    DiskCompositeTest::SetUp();
    folder_ = Root() + "/held";
    ASSERT_EQ(::mkdir(folder_.c_str(), 0700), 0);
  }
  // Native gives the UTF-8 path for direct file access and Path the UTF-16 form the composite's
  // constructor takes. GetFileName answers the UTF-8 form.
  std::string Native(const std::string& name) const { return folder_ + "/" + name; }
  std::u16string Path(const std::string& name) const { return winplat::Utf8ToUtf16(Native(name)); }

  // The commands of the composite as they come back from the file.
  static std::vector<GCountedPtr> ReadBack(GCommandCompositeOnDisk& page) {
    std::vector<GCountedPtr> read;
    std::unique_ptr<GIterator> it = page.CreateIterator();
    // Each step builds its object from the file, so there is no child for Current() to lend out
    // and it answers null. The object comes through CurrentCounted(), and the caller's reference
    // keeps it alive after the iterator moves on.
    while (it->Next()) {
      EXPECT_EQ(it->Current(), nullptr);
      read.push_back(it->CurrentCounted());
    }
    return read;
  }

 private:
  std::string folder_;
};

TEST_F(DiskFileTest, AddedCommandsIterateBackEqual) {
  GCommandCompositeOnDisk page(Path("1.fpg"), 1, 0);
  // The originals stay referenced here so that they can still be compared after the file has been
  // read.
  std::vector<GCountedPtr> added = {GCountedPtr(new GPageStart(0)), GCountedPtr(new GNullCommand(0)),
                                    GCountedPtr(new GRectangleGraphic(GShortRect{1, 2, 30, 40}, nullptr, 5)),
                                    GCountedPtr(new GPageEnd(0))};
  for (const GCountedPtr& c : added) page.AddChildOnDisk(c.Get());
  ASSERT_FALSE(page.HasFailed());
  EXPECT_EQ(page.GetCount(), 4u);
  // Twice: the file is closed between passes and opened again.
  for (int pass = 0; pass < 2; ++pass) {
    std::vector<GCountedPtr> read = ReadBack(page);
    ASSERT_EQ(read.size(), added.size());
    for (size_t i = 0; i < added.size(); ++i) {
      ASSERT_TRUE(read[i]) << i;
      // A different address shows that the command was rebuilt from the file. The type, id, serial
      // and Equals checks then show that nothing was lost on the way.
      EXPECT_NE(read[i].Get(), added[i].Get());
      EXPECT_EQ(read[i]->TypeId(), added[i]->TypeId()) << i;
      EXPECT_EQ(read[i]->GetId(), added[i]->GetId()) << i;
      EXPECT_EQ(read[i]->GetSerial(), added[i]->GetSerial()) << i;
      EXPECT_TRUE(read[i]->Equals(added[i].Get())) << i;
    }
  }
}

// A value attribute is an object but not a command. Adding it is ignored without an entry, so the
// count stays 0.
TEST_F(DiskFileTest, ObjectsThatAreNoCommandsAreNotStored) {
  GCommandCompositeOnDisk page(Path("1.fpg"), 1, 0);
  GCountedPtr setting(new GValueAttribute(1, attrid::kDuplex));
  page.AddChildOnDisk(setting.Get());
  EXPECT_EQ(page.GetCount(), 0u);
  EXPECT_TRUE(ReadBack(page).empty());
}

TEST_F(DiskFileTest, TheStateKeptInTheFileIsOneAndIsTakenOutOnce) {
  GCommandCompositeOnDisk page(Path("1.fpg"), 1, 0);
  GCountedPtr first(new GState(attrid::kPageState));
  first->AddChild(new GValueAttribute(1, attrid::kDuplex));
  GCountedPtr second(new GState(attrid::kPageState));
  second->AddChild(new GValueAttribute(2, attrid::kDuplex));
  page.SetStateRef(first);
  page.SetStateRef(second);
  // The second state replaces the first, so there is one entry, and the value read back below is
  // 2, not 1.
  EXPECT_EQ(page.GetCount(), 1u);
  GCountedPtr kept = page.GetStateRef();
  ASSERT_TRUE(kept);
  // The state comes back under the id kCommandStateRef, not the kPageState it was made with.
  EXPECT_EQ(kept->GetId(), attrid::kCommandStateRef);
  EXPECT_EQ(jobutil::ValueOr(kept.Get(), attrid::kDuplex, 0), 2);
  // The first GetStateRef removed the state from the file, so a second call finds none.
  EXPECT_FALSE(page.GetStateRef());
}

TEST_F(DiskFileTest, ARestoredCompositeOpensTheSameFile) {
  GCountedPtr page(new GCommandCompositeOnDisk(Path("1.fpg"), 0, 0));
  auto& original = static_cast<GCommandCompositeOnDisk&>(*page);
  GCountedPtr start(new GPageStart(0));
  original.AddChildOnDisk(start.Get());
  // Closed before it is stored, so that the restored composite opens a file the original has
  // finished writing. Both then name the same file.
  original.Close();
  const std::vector<uint8_t> bytes = StoreToBytes(page.Get(), kBinaryKind);
  GCountedPtr restored = RestoreFromBytes(bytes, kBinaryKind);
  auto* copy = restored.As<GCommandCompositeOnDisk>();
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->GetFileName(), Native("1.fpg"));
  EXPECT_FALSE(copy->HasFailed());
  std::vector<GCountedPtr> read = ReadBack(*copy);
  ASSERT_EQ(read.size(), 1u);
  EXPECT_TRUE(read[0]->Equals(start.Get()));
}

// The held page's state as a page filter makes it.
GGraphicBundle* HeldPageState(const std::string& companion, const std::string& cookie) {
  // Carries the two strings that a font reload needs: which file to load and, as hexadecimal text,
  // which device to ask.
  auto* bundle = new GGraphicBundle();
  bundle->AddChild(new GStringAttribute(companion, attrid::kCompanionFontFile));
  bundle->AddChild(new GStringAttribute(cookie, attrid::kOriginatorCookie));
  return bundle;
}

// The look-up is installed as a plain function pointer and can't carry a context, so the device
// and its cookie are kept at namespace scope.
spooltest::GSpoolDevice* g_device = nullptr;
uint32_t g_cookie = 0;
MJobOriginator* LookUpTestDevice(uint32_t cookie) { return cookie == g_cookie ? g_device : nullptr; }

struct CookieCase {
  const char* text;
  bool reloads;
};

class FontReloadTest : public DiskFileTest, public ::testing::WithParamInterface<CookieCase> {};

TEST_P(FontReloadTest, TheNamedDevicesFontsAreAskedForBeforeTheFirstCommand) {
  MakeChain();
  g_device = &Device();
  g_cookie = 0x1A2B;
  SetOriginatorLookup(&LookUpTestDevice);
  GCommandCompositeOnDisk page(Path("1.fpg"), HeldPageState(Native("1.fft"), GetParam().text), 1, 0);
  GCountedPtr start(new GPageStart(0));
  page.AddChildOnDisk(start.Get());
  page.Close();

  // With one command in the file, read can only be 0 or 1, so 99 can't be mistaken for a count
  // taken during the load.
  size_t readBeforeLoad = 99;
  size_t read = 0;
  // Runs in the middle of the iteration. It notes how many commands were read by then and checks
  // that this thread holds the spool lock exactly once.
  Device().onLoad = [&] {
    readBeforeLoad = read;
    EXPECT_EQ(GSpoolLockHold::HeldByThisThread(), 1);
  };
  std::unique_ptr<GIterator> it = page.CreateIterator();
  while (it->Next()) {
    if (it->CurrentCounted()) ++read;
  }
  // The iterator goes before the checks, so the lock count of 0 at the end is taken after the
  // reading is over.
  it.reset();
  // Removed so that no later test reaches this test's device through the look-up.
  SetOriginatorLookup(nullptr);
  EXPECT_EQ(read, 1u);
  if (GetParam().reloads) {
    ASSERT_EQ(Device().loaded.size(), 1u);
    EXPECT_EQ(Device().loaded[0], Path("1.fft"));
    EXPECT_EQ(readBeforeLoad, 0u);
  } else {
    EXPECT_TRUE(Device().loaded.empty());
  }
  EXPECT_EQ(GSpoolLockHold::HeldByThisThread(), 0);
}

// The text is read as at most eight hexadecimal digits in either case. "00001A2B" has eight and
// matches 0x1A2B, while "000001a2b" has the same value in nine digits and is refused. "7" and
// "1a2b0" are other numbers that no device answers to, and a sign, a space or a "g" spoils the
// text.
INSTANTIATE_TEST_SUITE_P(Cookies, FontReloadTest,
                         ::testing::Values(CookieCase{"1a2b", true}, CookieCase{"00001A2B", true},
                                           CookieCase{"7", false}, CookieCase{"", false},
                                           CookieCase{"1a2b0", false}, CookieCase{"000001a2b", false},
                                           CookieCase{"1a2g", false}, CookieCase{"-1a2b", false},
                                           CookieCase{" 1a2b", false}));

struct DamageCase {
  const char* name;
  std::vector<uint8_t> bytes;
};

class DamagedFileTest : public DiskFileTest, public ::testing::WithParamInterface<DamageCase> {};

// A spool file that was changed behind the filter's back is refused, never read as commands.
TEST_P(DamagedFileTest, IsRefusedAndReadsAsNothing) {
  {
    // The inner block closes the stream, so the bytes are on file before the composite opens it.
    std::ofstream out(Native("1.fpg"), std::ios::binary);
    out.write(reinterpret_cast<const char*>(GetParam().bytes.data()), static_cast<std::streamsize>(GetParam().bytes.size()));
  }
  GCommandCompositeOnDisk page(Path("1.fpg"), 0, 0);
  EXPECT_TRUE(page.HasFailed());
  EXPECT_TRUE(ReadBack(page).empty());
  GCountedPtr start(new GPageStart(0));
  // A composite that has failed also ignores additions, so the damaged file isn't extended.
  page.AddChildOnDisk(start.Get());
  EXPECT_EQ(page.GetCount(), 0u);
}

// Writes three 32-bit numbers, low byte first, at offsets 0, 4 and 8 and leaves the rest zero. An
// end of 280 (0x118) becomes 18 01 00 00. The casts to unsigned make a start of -1 four ff bytes.
// The total must be at least 12, as the loop doesn't check it.
std::vector<uint8_t> Header(int32_t start, int32_t end, int32_t nodeSize, size_t total) {
  std::vector<uint8_t> bytes(total, 0);
  for (int i = 0; i < 4; ++i) {
    bytes[i] = static_cast<uint8_t>(static_cast<uint32_t>(start) >> (8 * i));
    bytes[4 + i] = static_cast<uint8_t>(static_cast<uint32_t>(end) >> (8 * i));
    bytes[8 + i] = static_cast<uint8_t>(static_cast<uint32_t>(nodeSize) >> (8 * i));
  }
  return bytes;
}

// The short header has 5 bytes where the three numbers alone need 12. The node size 92 stands
// against 268 in the cases after it, and the last case claims an end far beyond its 400 bytes.
INSTANTIATE_TEST_SUITE_P(Files, DamagedFileTest,
                         ::testing::Values(DamageCase{"Text", std::vector<uint8_t>(400, 'x')},
                                           DamageCase{"ShortHeader", {0xff, 0xff, 0xff, 0xff, 0x18}},
                                           DamageCase{"WrongNodeSize", Header(-1, 280, 92, 280)},
                                           DamageCase{"WrongMagic", Header(-1, 280, 268, 280)},
                                           DamageCase{"EndBeyondTheData", Header(284, 0x7fffff00, 268, 400)}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
