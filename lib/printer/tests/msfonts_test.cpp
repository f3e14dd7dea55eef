// Fonts on the printer's storage devices: font-list files built byte by byte, the devices' enable
// states in printer data, the store "AddedFonts" and the model's font lists.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/modelrec.h"
#include "printer/msfonts.h"
#include "printer/printer.h"
#include "runtime/tests/prnenvtest.h"
#include "winplat/files.h"

namespace {

using drvtest::EnvironmentTest;

// One entry as FontListFile writes it. With these defaults the tests expect an upright font of
// family 16, scalable value 2 and symbol set 3, so a test sets just the fields it is about.
struct FileEntry {
  std::string name = "Courier";
  std::string selection = "\x1b(s0p#PITCHh#HEIGHTv0s0b4099T";
  uint16_t weight = 400;
  uint16_t italic = 0;
  uint8_t flags = 0x10;  // spacing class 1
  uint8_t kind = 3;      // technology 2
  uint16_t value22 = 0;
  std::vector<uint16_t> codes = {5};
};

// Writes the low 16 bits with the low byte first and drops higher bits; at + 1 must already lie
// inside the buffer.
void Put16(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}
// The low half goes first, so 0x12345678 is stored as 78 56 34 12.
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  Put16(b, at, v & 0xFFFF);
  Put16(b, at + 2, v >> 16);
}

// A font-list file: the header block (length 32 + 4 N), then each entry's record, its further symbol-set
// codes, its name and its template.
std::vector<uint8_t> FontListFile(uint32_t listValue, const std::vector<FileEntry>& entries) {
  // Each entry has a four-byte offset in the header from byte 32 on, so three entries give a
  // header of 44 bytes and the first record starts at 44.
  const size_t headerLength = 32 + 4 * entries.size();
  std::vector<uint8_t> b(headerLength);
  Put32(b, 4, static_cast<uint32_t>(headerLength));
  Put32(b, 8, listValue);
  Put32(b, 28, static_cast<uint32_t>(entries.size()));
  for (size_t i = 0; i < entries.size(); ++i) {
    const FileEntry& e = entries[i];
    const size_t at = b.size();
    // Record offsets count from the start of the file, while the name and template offsets inside
    // a record count from the start of that record.
    Put32(b, 32 + 4 * i, static_cast<uint32_t>(at));
    // The first code sits inside the fixed 28 bytes, at 26, so n codes need 2 * (n - 1) more
    // bytes. Without the test for empty, the unsigned size() - 1 would wrap.
    const size_t extra = e.codes.empty() ? 0 : 2 * (e.codes.size() - 1);
    // The buffer has to grow before the fields are written, since Put16 and Put32 don't extend it.
    // New bytes are zero, which is what stays in the first four bytes of the record.
    b.resize(at + 28 + extra);
    const size_t nameAt = 28 + extra;
    Put16(b, at + 4, static_cast<uint32_t>(e.name.size()));
    Put32(b, at + 6, static_cast<uint32_t>(nameAt));
    Put16(b, at + 10, static_cast<uint32_t>(e.selection.size()));
    // The template follows the name directly. For "Courier" with one code the name is at 28 and
    // the template at 28 + 7 = 35.
    Put32(b, at + 12, static_cast<uint32_t>(nameAt + e.name.size()));
    Put16(b, at + 16, e.weight);
    Put16(b, at + 18, e.italic);
    b[at + 20] = e.flags;
    b[at + 21] = e.kind;
    Put16(b, at + 22, e.value22);
    Put16(b, at + 24, static_cast<uint32_t>(e.codes.size()));
    if (!e.codes.empty()) Put16(b, at + 26, e.codes[0]);
    // Code 1 lands at 28, code 2 at 30 and so on, up to where the name starts.
    for (size_t c = 1; c < e.codes.size(); ++c) Put16(b, at + 28 + 2 * (c - 1), e.codes[c]);
    b.insert(b.end(), e.name.begin(), e.name.end());
    b.insert(b.end(), e.selection.begin(), e.selection.end());
  }
  return b;
}

// Adds the font-list classes to the environment fixture, along with helpers that place a list file
// for a device, run the update and read the store back.
class MassStorageTest : public EnvironmentTest {
 protected:
  void SetUp() override {
    EnvironmentTest::SetUp();
    GClassFactory::Register(DeviceFontClassEntries());
  }
  // The base tears down first, so the font classes are still registered while it does.
  void TearDown() override {
    EnvironmentTest::TearDown();
    GClassFactory::Unregister(DeviceFontClassEntries());
  }
  // Writes the file under the test root and names it for the device; answers its Windows path.
  std::u16string PlaceFile(int index, const std::vector<uint8_t>& bytes, const std::string& name = "") {
    // Without a name the file is called after the device index, so placing a second file for the
    // same device overwrites the first.
    const std::string native = Root() + "/" + (name.empty() ? "fonts" + std::to_string(index) + ".lst" : name);
    // Binary mode keeps bytes equal to a line feed unchanged on Windows. The temporary stream
    // closes at the end of this statement, so the file is complete before its path is set.
    std::ofstream(native, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    const std::u16string path = winplat::WindowsPath(native);
    EXPECT_EQ(SetMassStorageFontListPath(*env, index, path), 1);
    return path;
  }
  // The returned pointer is kept alive by the caller's holder. A second call with the same holder
  // replaces its content, so pointers taken from the earlier result should no longer be used.
  GDeviceFontListComposite* Added(GCountedPtr& holder) {
    holder = env->UpdateAddedFonts();
    return holder.As<GDeviceFontListComposite>();
  }
  // Loads by name and not through a holder, so a test can compare what was saved with what the
  // update answered.
  GCountedPtr Stored() { return env->LoadNamedStore(u"AddedFonts"); }
  // Makes the printer a connection to another machine's printer.
  void MakeRemote() {
    // The environment is let go before the printer handle is closed, and MakeEnvironment sets it
    // up again once the new printer exists.
    env.reset();
    ClosePrinter(printer);
    printer = nullptr;
    winplat::control::PrinterSetup setup;
    setup.name = drvtest::kEnvPrinter;
    setup.driverName = drvtest::kEnvDriver;
    setup.port = u"LPT1:";
    setup.serverName = u"\\\\server";
    ASSERT_TRUE(winplat::control::AddPrinter(setup));
    MakeEnvironment();
    // A failed ASSERT here ends just this helper and not the test that called it.
    ASSERT_EQ(env->IsRemotePrinter(), 1);
  }
};

// Device indices. In these tests index 0 gives list 416 and font type 1, index 2 gives list 420
// and font type 2, and index 6 gives list 422 and font type 4.
constexpr int kRom1 = 0;
constexpr int kDisk1 = 2;
constexpr int kDimm1 = 6;

// The state is read before and after the update: it goes from 0 to 1, so the update itself decides
// in favour of a ROM whose font file it can read.
TEST_F(MassStorageTest, ARomAddOnInStateZeroIsReadAndEnabled) {
  FileEntry bold;
  bold.name = "Univers";
  bold.weight = 700;
  bold.italic = 1;
  bold.flags = 0x31;  // flag A, spacing class 3
  bold.kind = 4;      // technology 5
  bold.value22 = 120;
  bold.codes = {5, 201};
  PlaceFile(kRom1, FontListFile(7, {FileEntry{}, bold}));
  EXPECT_EQ(GetMassStorageDeviceState(*env, kRom1), 0u);

  GCountedPtr holder;
  GDeviceFontListComposite* added = Added(holder);
  ASSERT_NE(added, nullptr);
  EXPECT_EQ(GetMassStorageDeviceState(*env, kRom1), 1u);
  EXPECT_EQ(IsMassStorageFontsEnabled(*env), 1);
  GDeviceFontList* list = added->FindListById(416);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->GetListValue(), 7);
  ASSERT_EQ(list->GetCount(), 2u);
  const GDeviceFontDescription& a = list->Descriptions()[0];
  EXPECT_EQ(a.GetTypefaceName(), "Courier");
  EXPECT_EQ(a.GetSelectionTemplate(), FileEntry{}.selection);
  EXPECT_EQ(a.GetDefaultSymbolSet(), 3);
  EXPECT_EQ(a.GetSymbolSets(), (std::vector<int32_t>{3}));
  EXPECT_EQ(a.GetFamily(), 16);
  EXPECT_EQ(a.GetListFlag(), 0);
  EXPECT_EQ(a.IsScalable(), 2);
  EXPECT_EQ(a.GetFontType(), 1);
  const GDeviceFontDescription& b = list->Descriptions()[1];
  EXPECT_EQ(b.GetWeight(), 700);
  EXPECT_EQ(b.GetItalic(), 1);
  // 0x31 splits into 0x30, which is family 48, and bit 0, which is the list flag.
  EXPECT_EQ(b.GetFamily(), 48);
  EXPECT_EQ(b.GetListFlag(), 1);
  EXPECT_EQ(b.IsScalable(), 5);
  EXPECT_EQ(b.GetHeight(), 120);
  EXPECT_EQ(b.GetSubstituteId(), 0);
  // Code 5 becomes 3 and code 201 becomes 15. Neither is 16, so 16 is appended and is also the
  // default.
  EXPECT_EQ(b.GetDefaultSymbolSet(), 16);
  EXPECT_EQ(b.GetSymbolSets(), (std::vector<int32_t>{3, 15, 16}));

  // The store holds what was answered.
  GCountedPtr stored = Stored();
  ASSERT_TRUE(stored);
  EXPECT_TRUE(stored->Equals(added));
}

TEST_F(MassStorageTest, FlagsAndTechnologyOfAnEntry) {
  // The high four bits of flags become the family, 0x50 giving 80, but 0x60 gives 0. Bit 0 sets
  // the list flag, and the rows 0x20 and 0x40 expect it with bit 0 clear. Kinds 2, 3 and 4 give
  // scalable values 1, 2 and 5, and kinds 1 and 0x7F give 0. A kind with bit 0x80 set keeps the
  // entry out of the list.
  const struct {
    uint8_t flags;
    uint8_t kind;
    int32_t family;
    int32_t listFlag;
    int32_t scalable;
    bool listed;
  } cases[] = {
      {0x00, 2, 0, 0, 1, true},   {0x50, 3, 80, 0, 2, true},  {0x60, 4, 0, 0, 5, true},
      {0x01, 2, 0, 1, 1, true},   {0x20, 1, 32, 1, 0, true},  {0x40, 0x7F, 64, 1, 0, true},
      {0x10, 0x82, 16, 0, 1, false},
  };
  std::vector<FileEntry> entries;
  for (const auto& c : cases) {
    FileEntry e;
    e.flags = c.flags;
    e.kind = c.kind;
    entries.push_back(e);
  }
  PlaceFile(kDisk1, FontListFile(1, entries));
  GMassStorageFontListReader reader(*env, kDisk1);
  int32_t id = 0;
  // The reader works in steps: Open finds the file and answers the list id, ReadHeader checks the
  // header, and BuildFontList relies on both.
  ASSERT_TRUE(reader.Open(&id));
  EXPECT_EQ(id, 420);
  ASSERT_TRUE(reader.ReadHeader(&id));
  std::unique_ptr<GDeviceFontList> list = reader.BuildFontList();
  ASSERT_TRUE(list);
  size_t at = 0;
  for (const auto& c : cases) {
    // Excluded entries leave no gap in the list, so at advances for listed rows only and can fall
    // behind the row number.
    if (!c.listed) continue;
    ASSERT_LT(at, list->GetCount());
    const GDeviceFontDescription& d = list->Descriptions()[at++];
    EXPECT_EQ(d.GetFamily(), c.family) << int{c.flags};
    EXPECT_EQ(d.GetListFlag(), c.listFlag) << int{c.flags};
    EXPECT_EQ(d.IsScalable(), c.scalable) << int{c.kind};
    EXPECT_EQ(d.GetFontType(), 2);  // a disk
  }
  EXPECT_EQ(at, list->GetCount());  // the excluded entry is not listed
}

TEST_F(MassStorageTest, DefaultSymbolSetAndTheAddedUnicodeSet) {
  // Codes are translated one by one and keep their order: 5 to 3, 8 to 54, 55 to 7, 56 to 12 and
  // 207 to 16. A single code is its own default. With two codes the default is 16, unless the
  // second translates to 3, when the first result is the default and no 16 is added.
  const struct {
    std::vector<uint16_t> codes;
    int32_t defaultSet;
    std::vector<int32_t> sets;
  } cases[] = {
      {{8}, 54, {54}},
      {{5, 207}, 16, {3, 16}},            // the second code is Unicode: no further 16
      {{207, 5}, 16, {16, 3}},            // (second type 3) the first type is the default
      {{55, 5}, 7, {7, 3}},
      {{55, 56}, 16, {7, 12, 16}},
      {{55, 56, 207}, 16, {7, 12, 16}},   // a 207 anywhere: no further 16
      {{999, 1}, 16, {0, 0, 16}},         // unknown codes give 0
  };
  for (const auto& c : cases) {
    FileEntry e;
    e.codes = c.codes;
    FileEntry none;
    none.codes = {};  // no symbol sets: skipped
    PlaceFile(kRom1, FontListFile(1, {none, e}));
    GMassStorageFontListReader reader(*env, kRom1);
    ASSERT_TRUE(reader.Open(nullptr));
    ASSERT_TRUE(reader.ReadHeader(nullptr));
    std::unique_ptr<GDeviceFontList> list = reader.BuildFontList();
    // The entry without codes comes first in the file, so a count of 1 shows that it was skipped
    // and that reading went on to the next one.
    ASSERT_EQ(list->GetCount(), 1u);
    EXPECT_EQ(list->Descriptions()[0].GetDefaultSymbolSet(), c.defaultSet) << c.codes.size();
    EXPECT_EQ(list->Descriptions()[0].GetSymbolSets(), c.sets) << c.codes.size();
  }
}

// Callback for ForEachFont: user is the vector to fill, and byte 21 of the raw record is the kind.
// It returns 2 and not 1, so the test can tell a sum of the results from a plain count of fonts.
int Collect(const std::string& name, const std::string&, const uint8_t* record, void* user) {
  static_cast<std::vector<std::string>*>(user)->push_back(name + "/" + std::to_string(record[21]));
  return 2;
}

TEST_F(MassStorageTest, ForEachFontMarksBoldAndItalicNames) {
  // Bold starts at weight 700, a nonzero italic value counts as italic, and the bold mark comes
  // before the italic one.
  const struct {
    uint16_t weight;
    uint16_t italic;
    const char* name;
  } cases[] = {{699, 0, "F"}, {700, 0, "F -Bd"}, {699, 1, "F -It"}, {700, 3, "F -Bd -It"}, {900, 0, "F -Bd"}};
  std::vector<FileEntry> entries;
  std::vector<std::string> expected;
  for (const auto& c : cases) {
    FileEntry e;
    e.name = "F";
    e.weight = c.weight;
    e.italic = c.italic;
    entries.push_back(e);
    expected.push_back(std::string(c.name) + "/3");
  }
  FileEntry excluded;
  excluded.name = "X";
  excluded.kind = 0x83;  // excluded from lists, but walked here
  entries.push_back(excluded);
  expected.push_back("X/131");
  PlaceFile(kRom1, FontListFile(1, entries));
  GMassStorageFontListReader reader(*env, kRom1);
  ASSERT_TRUE(reader.Open(nullptr));
  ASSERT_TRUE(reader.ReadHeader(nullptr));
  std::vector<std::string> seen;
  // Five cases and the excluded entry make six calls, so the sum is 12.
  EXPECT_EQ(reader.ForEachFont(&Collect, &seen), 2 * static_cast<int>(expected.size()));
  EXPECT_EQ(seen, expected);
}

// Unlike a ROM, a DIMM in state 0 stays undecided even when its file is there, and a list stored
// for it earlier is dropped by the next update.
TEST_F(MassStorageTest, ADimmInStateZeroIsNotReadAndItsStoredListGoes) {
  // A stored list of the DIMM from before, and its file.
  FileEntry flagB;
  // 0x14 is spacing class 1 plus bit 0x04; that bit turns the DIMM's font type from 4 into 7.
  flagB.flags = 0x14;
  PlaceFile(kDimm1, FontListFile(3, {FileEntry{}, flagB}));
  // The DIMM has to be enabled first, as in state 0 no list would be stored and the later removal
  // would prove nothing.
  SetMassStorageDeviceState(*env, kDimm1, 1);
  GCountedPtr holder;
  ASSERT_NE(Added(holder), nullptr);
  GDeviceFontList* dimm = holder.As<GDeviceFontListComposite>()->FindListById(422);
  ASSERT_NE(dimm, nullptr);
  ASSERT_EQ(dimm->GetCount(), 2u);
  EXPECT_EQ(dimm->Descriptions()[0].GetFontType(), 4);
  EXPECT_EQ(dimm->Descriptions()[1].GetFontType(), 7);

  SetMassStorageDeviceState(*env, kDimm1, 0);
  GDeviceFontListComposite* added = Added(holder);
  ASSERT_NE(added, nullptr);
  EXPECT_EQ(added->FindListById(422), nullptr);
  EXPECT_EQ(GetMassStorageDeviceState(*env, kDimm1), 0u);
  // The store still exists but is empty, and with no list left the mass-storage flag is off too.
  EXPECT_EQ(Stored()->GetCount(), 0u);
  EXPECT_EQ(IsMassStorageFontsEnabled(*env), 0);
}

TEST_F(MassStorageTest, ARemotePrinterKeepsTheStoredListOfADisabledDevice) {
  MakeRemote();
  GClassFactory::Register(DeviceFontClassEntries());
  PlaceFile(kDimm1, FontListFile(3, {FileEntry{}}));
  SetMassStorageDeviceState(*env, kDimm1, 1);
  GCountedPtr holder;
  ASSERT_NE(Added(holder), nullptr);
  // The first update has stored the list while the DIMM was enabled. After the change to state 2
  // the list must survive, because the printer belongs to another machine.
  SetMassStorageDeviceState(*env, kDimm1, 2);
  GDeviceFontListComposite* added = Added(holder);
  ASSERT_NE(added, nullptr);
  EXPECT_NE(added->FindListById(422), nullptr);
}

// Both files belong to the same device, so the typeface name tells which one the list came from.
// Value 5 after 5 keeps "First", and 6 after 5 brings "Second" into both the answer and the store.
TEST_F(MassStorageTest, AStoredListIsReplacedOnlyByAGreaterListValue) {
  FileEntry first;
  first.name = "First";
  PlaceFile(kRom1, FontListFile(5, {first}));
  GCountedPtr holder;
  Added(holder);
  FileEntry second;
  second.name = "Second";
  PlaceFile(kRom1, FontListFile(5, {second}));  // the same value: the stored list stays
  GDeviceFontListComposite* added = Added(holder);
  ASSERT_NE(added, nullptr);
  EXPECT_EQ(added->FindListById(416)->Descriptions()[0].GetTypefaceName(), "First");
  PlaceFile(kRom1, FontListFile(6, {second}));
  added = Added(holder);
  EXPECT_EQ(added->FindListById(416)->Descriptions()[0].GetTypefaceName(), "Second");
  EXPECT_EQ(Stored().As<GDeviceFontListComposite>()->FindListById(416)->GetListValue(), 6);
}

TEST_F(MassStorageTest, StatesPathsAndTheMassStorageFlag) {
  // "DisabledMSDs" missing: every device is undecided.
  for (int i = 0; i < msfonts::kDeviceCount; ++i) EXPECT_EQ(GetMassStorageDeviceState(*env, i), 0u) << i;
  // The devices are set out of order to show that writing one state leaves the others as they
  // were.
  SetMassStorageDeviceState(*env, 3, 2);
  SetMassStorageDeviceState(*env, 9, 3);
  SetMassStorageDeviceState(*env, 0, 1);
  // One number holds the states, two bits for each device at bit 2 * index. Device 3 in state 2
  // gives 128, device 9 in state 3 gives 786432 and device 0 in state 1 gives 1, together 786561.
  EXPECT_EQ(os->GetPrinterDataDword(env.get(), u"DisabledMSDs", 0), (2u << 6) | (3u << 18) | 1u);
  EXPECT_EQ(GetMassStorageDeviceState(*env, 3), 2u);
  EXPECT_EQ(GetMassStorageDeviceState(*env, 9), 3u);

  // A disabled DIMM with a path gives no mass-storage fonts; a disk with a path does.
  EXPECT_EQ(UpdateMassStorageFontsFlag(*env), 0);
  os->SetPrinterDataString(env.get(), u"DIMMFonts4", u"\\fonts\\dimm.lst");
  EXPECT_EQ(UpdateMassStorageFontsFlag(*env), 0);
  os->SetPrinterDataString(env.get(), u"DiskFonts2", u"\\fonts\\disk.lst");
  // The result reports a change and not the flag: the call that turns it on answers 1, and
  // repeating it below answers 0.
  EXPECT_EQ(UpdateMassStorageFontsFlag(*env), 1);
  EXPECT_EQ(IsMassStorageFontsEnabled(*env), 1);
  EXPECT_EQ(UpdateMassStorageFontsFlag(*env), 0);

  // A bare name lies in the driver directory, and a path there is stored as its name.
  const std::u16string folder = os->GetDriverDirectory();
  EXPECT_EQ(SetMassStorageFontListPath(*env, 1, folder + u"\\rom2.lst"), 1);
  EXPECT_EQ(os->GetPrinterDataString(env.get(), u"ROMAddOnFonts2", u""), u"rom2.lst");
  // Reading puts the driver directory back in front of the stored name, so the caller gets the
  // full path it set. A device without a path gives an empty string.
  EXPECT_EQ(GetMassStorageFontListPath(*env, 1), folder + u"\\rom2.lst");
  EXPECT_EQ(GetMassStorageFontListPath(*env, 5), u"");
}

TEST_F(MassStorageTest, CutAndDamagedFilesGiveFewerEntriesNeverACrash) {
  FileEntry e;
  // Three codes make the extra code area 4 bytes long. With the 7-byte name and the 29-byte
  // template an entry takes 68 bytes, so the records start at 44, 112 and 180 and the file is 248
  // bytes long.
  e.codes = {5, 6, 7};
  const std::vector<uint8_t> whole = FontListFile(2, {e, e, e});
  // Answers -1 when the file or its header is refused, which keeps that case apart from an
  // accepted header with no readable entry, 0.
  const auto count = [&](const std::vector<uint8_t>& bytes) -> int {
    PlaceFile(kRom1, bytes);
    GMassStorageFontListReader reader(*env, kRom1);
    if (!reader.Open(nullptr) || !reader.ReadHeader(nullptr)) return -1;
    return static_cast<int>(reader.BuildFontList()->GetCount());
  };
  EXPECT_EQ(count(whole), 3);
  // Cut at every length: no header up to the header's end, then fewer entries.
  int last = -1;
  for (size_t n = 0; n < whole.size(); ++n) {
    const int got = count(std::vector<uint8_t>(whole.begin(), whole.begin() + n));
    // A cut file lacks at least the last byte of the third entry, so at most two can be listed.
    // The count must also not drop as the file grows.
    EXPECT_LE(got, 2) << n;
    EXPECT_GE(got, last) << n;
    last = got;
    // The header of three entries takes 32 + 4 x 3 bytes.
    if (n < 32 + 4 * 3) {
      EXPECT_EQ(got, -1) << n;
    } else {
      EXPECT_GE(got, 0) << n;
    }
  }
  // Damaged fields.
  const struct {
    const char* what;
    size_t at;
    uint32_t value;
    int width;
    int entries;
  } damages[] = {
      {"header length beyond the file", 4, 0x7FFFFFF0, 4, -1},
      {"header length below its fixed part", 4, 8, 4, -1},
      {"more entries than the header holds", 28, 4, 4, -1},
      {"an entry count that wraps", 28, 0x40000001, 4, -1},
      {"second entry offset beyond the file", 36, 0xFFFFFFF0, 4, 1},
      {"first entry offset at the file's end", 32, static_cast<uint32_t>(whole.size()) - 27, 4, 0},
      {"a name offset beyond the file", 44 + 6, 0x80000000, 4, 0},
      {"a name length beyond the file", 44 + 4, 0xFFFF, 2, 0},
      {"a template offset before a wrap", 44 + 12, 0xFFFFFFFF, 4, 0},
      {"a symbol-set count beyond the file", 44 + 24, 0xFFFF, 2, 0},
  };
  // Some values probe the arithmetic. 0x40000001 entries times 4 is 4 in 32 bits, which would seem
  // to fit the header. An offset of file size - 27 leaves one byte too few for the 28-byte record.
  // Template offset 0xFFFFFFFF added to the record start 44 wraps to 43.
  for (const auto& d : damages) {
    // A fresh copy for each row keeps the damages from adding up.
    std::vector<uint8_t> bytes = whole;
    // The width must match the field: four bytes written to the name length at 4 would also change
    // the name offset at 6.
    if (d.width == 4) {
      Put32(bytes, d.at, d.value);
    } else {
      Put16(bytes, d.at, d.value);
    }
    EXPECT_EQ(count(bytes), d.entries) << d.what;
  }
}

TEST_F(MassStorageTest, PruneMakesTheModelsListsThoseOfTheStore) {
  // A model whose printer node's configuration holds the font lists.
  auto model = std::make_unique<MPersistentComposite>(1);
  auto* configuration = new GConfiguration(attrid::kConfiguration);
  auto* lists = new GDeviceFontListComposite();
  for (int32_t id : {416, 420, 422}) {
    auto* list = new GDeviceFontList(id);
    // The value 1 differs from the 9 given to the new list 420 below, so the test can see that a
    // list with the same id was replaced and not kept.
    list->SetListValue(1);
    lists->AddFontList(list);
  }
  configuration->AddChild(lists);
  auto* root = new GAttributeComposite(attrid::kSettingsRoot);
  root->AddChild(new GPrinter("P", new GState(attrid::kNodeState), configuration, attrid::kPrinterNode));
  model->AddChild(root);
  ASSERT_EQ(env->InstallModel(*model), 1);
  // The lists are looked up through the environment after the install, so the checks look at the
  // settings it really uses.
  auto* inModel = dynamic_cast<GDeviceFontListComposite*>(env->GetPrinterSettings()->FindById(414));
  ASSERT_NE(inModel, nullptr);

  GDeviceFontListComposite added;
  auto* fresh = new GDeviceFontList(420);
  fresh->SetListValue(9);
  added.AddFontList(fresh);
  added.AddFontList(new GDeviceFontList(417));
  // Lists 416 and 422 are missing from added and go, 420 is replaced, and 417 is new to the model
  // and comes in.
  env->PruneAddedFonts(&added);
  ASSERT_EQ(inModel->GetCount(), 2u);
  EXPECT_EQ(inModel->FindListById(416), nullptr);
  EXPECT_EQ(inModel->FindListById(422), nullptr);
  ASSERT_NE(inModel->FindListById(420), nullptr);
  EXPECT_EQ(inModel->FindListById(420)->GetListValue(), 9);
  EXPECT_NE(inModel->FindListById(417), nullptr);
  EXPECT_NE(inModel->FindListById(420), fresh);  // a copy

  // Null counts as no added fonts and empties the model's lists.
  env->PruneAddedFonts(nullptr);
  EXPECT_EQ(inModel->GetCount(), 0u);
}

}  // namespace

namespace {

// Installs a model whose printer node's configuration holds lists 416, 420 and 422; answers the lists.
GDeviceFontListComposite* InstallModelWithLists(GDriverContext& context) {
  auto model = std::make_unique<MPersistentComposite>(1);
  auto* configuration = new GConfiguration(attrid::kConfiguration);
  auto* lists = new GDeviceFontListComposite();
  // The lists carry no fonts, as the tests using this model compare ids alone.
  for (int32_t id : {416, 420, 422}) lists->AddFontList(new GDeviceFontList(id));
  configuration->AddChild(lists);
  auto* root = new GAttributeComposite(attrid::kSettingsRoot);
  root->AddChild(new GPrinter("P", new GState(attrid::kNodeState), configuration, attrid::kPrinterNode));
  model->AddChild(root);
  // Null tells the caller that the install failed. Otherwise the pointer belongs to the context's
  // settings and must not be deleted.
  if (context.InstallModel(*model) != 1) return nullptr;
  return dynamic_cast<GDeviceFontListComposite*>(context.GetPrinterSettings()->FindById(attrid::kDeviceFontLists));
}

// Probes four known ids in ascending order, so the result doesn't depend on the order inside the
// composite. A list with another id would go unnoticed.
std::vector<int32_t> ListIds(GDeviceFontListComposite& lists) {
  std::vector<int32_t> ids;
  for (int32_t id : {416, 417, 420, 422}) {
    if (lists.FindListById(id) != nullptr) ids.push_back(id);
  }
  return ids;
}

// The row without a store has to come first, because a store saved by one row is still there for
// the next. An empty store of the right type is applied and clears the model, while a lone font
// list saved under the name leaves the model as it was.
TEST_F(MassStorageTest, OnlyAStoreOfFontListsBringsTheModelInLine) {
  struct Case {
    const char* what;
    std::function<GObject*()> store;  // none: no store written
    bool applied;
    std::vector<int32_t> ids;
  };
  const Case cases[] = {
      {"no store", nullptr, false, {416, 420, 422}},
      {"a store of font lists",
       [] {
         auto* added = new GDeviceFontListComposite();
         added->AddFontList(new GDeviceFontList(420));
         added->AddFontList(new GDeviceFontList(417));
         return added;
       },
       true,
       {417, 420}},
      {"an empty store of font lists", [] { return new GDeviceFontListComposite(); }, true, {}},
      {"a store of another type", [] { return new GDeviceFontList(420); }, false, {416, 420, 422}},
  };
  for (const Case& c : cases) {
    // The model is installed anew for each row, so lists removed by one row are back for the next.
    GDeviceFontListComposite* inModel = InstallModelWithLists(*env);
    ASSERT_NE(inModel, nullptr) << c.what;
    if (c.store) {
      GCountedPtr store(c.store());
      ASSERT_EQ(env->SaveNamedStore(msfonts::kAddedFonts, store.Get()), 1) << c.what;
    }
    EXPECT_EQ(ApplyAddedFontsToModel(*env), c.applied) << c.what;
    EXPECT_EQ(ListIds(*inModel), c.ids) << c.what;
  }
}

}  // namespace
