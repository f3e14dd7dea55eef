// The OS services: the one instance, lock creation, temporary file names, the clock, printer data,
// registry values and named object stores.
#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>

#include "core/attrclasses.h"
#include "core/attrib.h"
#include "core/attrids.h"
#include "core/classids.h"
#include "core/compos.h"
#include "core/dataprox.h"
#include "core/objstream.h"
#include "core/valattr.h"
#include "osfixture.h"
#include "winplat/control.h"
#include "core/unicode.h"
#include "runtime/module.h"
#include "winplat/files.h"
#include "winplat/modules.h"
#include "winplat/unicode.h"

namespace {

using drvtest::GTestOSFactory;
using drvtest::OSFactoryTest;
using drvtest::Pattern;
using drvtest::ProcessEnded;

// std::regex and the failure messages here work on char strings, so names are converted to UTF-8
// first.
std::string Narrow(const std::u16string& s) { return winplat::Utf16ToUtf8(s); }

// A lock whose answers the test chooses.
class GScriptedLockOsfactry : public GLock {
 public:
  // The counter belongs to the test because the lock itself is moved into the factory, after which
  // the test has no pointer to ask.
  GScriptedLockOsfactry(int acquire, int release, int* acquires) : acquire_(acquire), release_(release), acquires_(acquires) {}
  // Counts before answering, so a refused attempt is counted too.
  int Acquire() override {
    ++*acquires_;
    return acquire_;
  }
  int Release() override { return release_; }

 private:
  int acquire_, release_;
  int* acquires_;
};

TEST_F(OSFactoryTest, ANewInstanceReplacesAndDeletesTheRegisteredOne) {
  EXPECT_EQ(GetOSFactory(), os);
  // Nothing is deleted by hand here: constructing the second instance deletes the first, so the
  // old pointer must not be used again.
  os = new GTestOSFactory();  // deletes the fixture's first instance
  EXPECT_EQ(GetOSFactory(), os);
  // Deleting the registered instance clears the registration. The instance made afterwards is the
  // one TearDown deletes.
  delete os;
  EXPECT_EQ(GetOSFactory(), nullptr);
  os = new GTestOSFactory();
}

TEST_F(OSFactoryTest, CreateLockFillsAnEmptySlotOnceUnderTheGuard) {
  int acquires = 0;
  delete os;
  // The factory hands the scripted lock out once, as the creation guard; locks made later are
  // ordinary ones. That is why the lock in the slot answers 0 by itself while acquires counts the
  // guard alone.
  os = new GTestOSFactory(std::make_unique<GScriptedLockOsfactry>(0, 0, &acquires));
  GLockSlot slot;
  // Taken after construction, since making the guard may already have counted as a lock; the
  // checks compare only the increase.
  const int made = os->locksMade;
  os->CreateLock(slot);
  ASSERT_FALSE(slot.IsEmpty());
  EXPECT_EQ(acquires, 1);
  EXPECT_EQ(os->locksMade, made + 1);
  GLock* lock = slot.Get();
  // A slot that holds a lock is left alone, and the guard is not touched.
  os->CreateLock(slot);
  EXPECT_EQ(slot.Get(), lock);
  EXPECT_EQ(acquires, 1);
  EXPECT_EQ(os->locksMade, made + 1);
  EXPECT_EQ(lock->Acquire(), 0);
  EXPECT_EQ(lock->Release(), 0);
}

TEST_F(OSFactoryTest, AFailingGuardIsACriticalErrorOfTheOSServices) {
  // The first case fails on entering the guard and gives 301; the second enters with 0, fails on
  // leaving with -2 and gives 302.
  struct Case {
    int acquire, release;
    uint16_t id;
  } cases[] = {{-1, 0, 301}, {0, -2, 302}};
  for (const Case& c : cases) {
    int acquires = 0;
    // The guard is set when the factory is constructed, so every case needs a factory of its own.
    delete os;
    os = new GTestOSFactory(std::make_unique<GScriptedLockOsfactry>(c.acquire, c.release, &acquires));
    GLockSlot slot;
    try {
      os->CreateLock(slot);
      FAIL() << "no critical error for " << c.id;
    } catch (const ProcessEnded& ended) {
      EXPECT_EQ(ended.report.id, c.id);
      EXPECT_EQ(ended.report.kind, 2);
      EXPECT_STREQ(ended.report.source, "osfactry");
    }
  }
}

TEST_F(OSFactoryTest, TemporaryNamesHaveTheTemplatesShape) {
  // With an empty template the default "&&&&&&&&.&&&" applies: eight digits, a dot and three
  // digits, each from 0-9 or A-Z.
  const std::regex shape("[0-9A-Z]{8}\\.[0-9A-Z]{3}");
  const std::u16string bare = os->MakeTempFileName(u"", u"", 0);
  EXPECT_TRUE(std::regex_match(Narrow(bare), shape)) << Narrow(bare);
  // "C:\Spool" has 8 characters, so the ninth must be a separator that the call added. In the next
  // check the folder already ends in one, and position 9, the first of the name, must not be a
  // second.
  EXPECT_EQ(os->MakeTempFileName(u"C:\\Spool", u"", 0).substr(0, 9), u"C:\\Spool\\");
  EXPECT_NE(os->MakeTempFileName(u"C:\\Spool\\", u"", 0)[9], u'\\');
  const std::u16string named = os->MakeTempFileName(u"C:\\Spool\\", u"", 0);
  EXPECT_TRUE(std::regex_match(Narrow(named.substr(9)), shape)) << Narrow(named);
  // Digits are the random values modulo 36, '0'-'9' then 'A'-'Z'.
  winplat::control::SetRandomValues({0, 9, 10, 35, 36, 71});
  // The six & take the values in order: 0 gives 0, 9 gives 9, 10 gives A, 35 gives Z, 36 wraps to
  // 0 and 71 leaves 35, which is Z. The x and y are copied as they are.
  EXPECT_EQ(os->MakeTempFileName(u"", u"x&&&&&&y", 0), u"x09AZ0Zy");
}

TEST_F(OSFactoryTest, CreatingTemporaryFilesIsExclusiveAndBounded) {
  const std::u16string folder = winplat::WindowsPath(Root());
  // A template without digits names one file: taken once, then refused.
  const std::u16string fixed = os->MakeTempFileName(folder, u"job.tmp", 1);
  // The last argument 1 creates the file along with choosing the name, so the same fixed name is
  // taken from now on.
  ASSERT_EQ(fixed, folder + u"\\job.tmp");
  EXPECT_EQ(os->FileExists(fixed), 1);
  EXPECT_EQ(os->MakeTempFileName(folder, u"job.tmp", 1), u"");
  // An argument of 0 creates nothing, yet a name that exists is still refused; a free one is
  // returned and no file appears.
  EXPECT_EQ(os->MakeTempFileName(folder, u"job.tmp", 0), u"");
  EXPECT_EQ(os->MakeTempFileName(folder, u"other.tmp", 0), folder + u"\\other.tmp");
  EXPECT_EQ(os->FileExists(folder + u"\\other.tmp"), 0);

  // An existing name is passed over for the next one.
  winplat::control::SetRandomValues({1, 1, 2, 2});
  // Two & take the first two random values, 1 and 1, so the name is "11"; the argument 1 leaves
  // that file on disk for the call after it.
  const std::u16string first = os->MakeTempFileName(folder, u"&&", 1);
  EXPECT_EQ(first, folder + u"\\11");
  EXPECT_EQ(os->MakeTempFileName(folder, u"&&", 1), folder + u"\\22");

  // A folder that does not exist gives up after a bounded number of attempts.
  EXPECT_EQ(os->MakeTempFileName(folder + u"\\missing", u"&&&", 1), u"");
}

TEST(ApplyBiasTest, UniversalTimeFollowsTheBiasAcrossDaysMonthsAndYears) {
  // Universal time is local time plus the bias in minutes: 00:30 on 1 March 2024 with -90 gives
  // 23:00 on 29 February. The rows cover 1900, no leap year, and 2000, which is one. The last
  // field is the weekday with 0 for Sunday, and it must wrap in both directions, from 0 to 1 and
  // from 1 back to 0.
  struct Case {
    int16_t bias;
    GDateTime local, universal;
  } cases[] = {
      {-90, {2024, 3, 1, 0, 30, 5, 0, 5}, {2024, 2, 29, 23, 0, 5, 0, 4}},
      {-90, {2023, 3, 1, 0, 30, 5, 0, 3}, {2023, 2, 28, 23, 0, 5, 0, 2}},
      {60, {2023, 12, 31, 23, 10, 0, 0, 0}, {2024, 1, 1, 0, 10, 0, 0, 1}},
      {-60, {2024, 1, 1, 0, 10, 0, 0, 1}, {2023, 12, 31, 23, 10, 0, 0, 0}},
      {30, {2024, 4, 30, 23, 45, 0, 0, 2}, {2024, 5, 1, 0, 15, 0, 0, 3}},
      {-30, {1900, 3, 1, 0, 15, 0, 0, 4}, {1900, 2, 28, 23, 45, 0, 0, 3}},
      {-30, {2000, 3, 1, 0, 15, 0, 0, 3}, {2000, 2, 29, 23, 45, 0, 0, 2}},
      {0, {2024, 6, 15, 12, 0, 0, 0, 6}, {2024, 6, 15, 12, 0, 0, 0, 6}},
      {-330, {2024, 6, 15, 3, 20, 0, 0, 6}, {2024, 6, 14, 21, 50, 0, 0, 5}},
  };
  for (const Case& c : cases) {
    // ApplyBias is static and works on its arguments alone, so this test needs neither fixture nor
    // OS services.
    const GDateTime u = GOSFactoryNT::ApplyBias(c.local, c.bias);
    EXPECT_EQ(u, c.universal) << c.bias << " " << c.local.year << "-" << c.local.month << "-" << c.local.day;
  }
}

TEST_F(OSFactoryTest, DateTimeComesFromTheClockAndTheStoredBias) {
  // 2024-02-29 23:59:30 UTC, a Thursday; the platform's zone is UTC.
  winplat::control::SetClock(1709251170000LL);
  GDateTime local, universal;
  // Starts at a value that cannot be the answer, so the later check for 0 proves that the call
  // wrote it.
  int16_t bias = 99;
  ASSERT_EQ(os->GetDateTime(local, universal, bias), 1);
  EXPECT_EQ(local, (GDateTime{2024, 2, 29, 23, 59, 30, 0, 4}));
  EXPECT_EQ(universal, local);
  EXPECT_EQ(bias, 0);
  // The stored bias moves only the universal time: 23:59:30 plus 60 minutes is 00:59:30 on 1
  // March, a Friday.
  os->SetTimeZoneBias(60);
  ASSERT_EQ(os->GetDateTime(local, universal, bias), 1);
  EXPECT_EQ(bias, 60);
  EXPECT_EQ(universal, (GDateTime{2024, 3, 1, 0, 59, 30, 0, 5}));
}

TEST_F(OSFactoryTest, PrinterDataDwordsAndStrings) {
  // Numbers are read and written here without a printer handle, unlike the strings further down.
  // The 7 is the default for a missing value.
  EXPECT_EQ(os->GetPrinterDataDword(&context, u"LastUpdateType", 7), 7u);
  EXPECT_EQ(os->SetPrinterDataDword(&context, u"LastUpdateType", 2), 1);
  EXPECT_EQ(os->GetPrinterDataDword(&context, u"LastUpdateType", 7), 2u);
  EXPECT_EQ(PrinterValue(u"LastUpdateType"), std::make_pair(REG_DWORD, std::vector<uint8_t>{2, 0, 0, 0}));
  // A value of another type or size is not a DWORD.
  ASSERT_TRUE(winplat::control::SetRegistryValue(HKEY_LOCAL_MACHINE, GOSFactoryNT::PrinterKeyPath(drvtest::kPrinter),
                                                 u"Odd", REG_BINARY, {1, 0, 0, 0}));
  // The value has the four bytes of a DWORD but the type REG_BINARY, so the type alone is enough
  // to give the default.
  EXPECT_EQ(os->GetPrinterDataDword(&context, u"Odd", 7), 7u);

  // Strings go through the printer handle that the context holds, never a printer opened for the call.
  EXPECT_EQ(os->SetPrinterDataString(&context, u"PrinterUUID", u"abc"), 0);
  // The write before was refused for want of a handle and must have stored nothing, so the default
  // comes back.
  EXPECT_EQ(os->GetPrinterDataString(&context, u"PrinterUUID", u"none"), u"none");
  HoldPrinter();
  EXPECT_EQ(os->SetPrinterDataString(&context, u"PrinterUUID", u"abc"), 1);
  // Stored with the characters only, no terminator, and read back whole.
  EXPECT_EQ(PrinterValue(u"PrinterUUID"), std::make_pair(REG_SZ, std::vector<uint8_t>{'a', 0, 'b', 0, 'c', 0}));
  // With no terminator stored, the length has to come from the size of the value: 6 bytes are 3
  // characters.
  EXPECT_EQ(os->GetPrinterDataString(&context, u"PrinterUUID", u"none"), u"abc");
  EXPECT_EQ(os->GetPrinterDataString(&context, u"LastUpdateType", u"none"), u"none");
  EXPECT_EQ(os->GetPrinterDataString(&context, u"Missing", u"none"), u"none");

  EXPECT_EQ(os->DeletePrinterDataValue(&context, u"PrinterUUID"), 1);
  // The second deletion finds nothing and answers 0, so the result tells whether a value was
  // removed.
  EXPECT_EQ(os->DeletePrinterDataValue(&context, u"PrinterUUID"), 0);
}

TEST_F(OSFactoryTest, TheTemporaryFolderOfPrinterDataMustBeAnExistingAbsoluteFolder) {
  // The configured folder is stored with SetPrinterDataString, which fails without a printer
  // handle; every case would then fall through to TMP.
  HoldPrinter();
  const std::u16string existing = winplat::WindowsPath(Root());
  ::setenv("TMP", "/tmp/from-tmp", 1);
  ::setenv("TEMP", "/tmp/from-temp", 1);
  // A configured folder that is missing, relative or empty is passed over for TMP. The test does
  // not create /tmp/from-tmp, so the folder named by the environment is taken without a check that
  // it exists.
  struct Case {
    std::u16string configured;
    std::u16string expected;
  } cases[] = {
      {existing, existing},
      {existing + u"\\missing", u"/tmp/from-tmp"},
      {u"relative\\folder", u"/tmp/from-tmp"},
      {u"", u"/tmp/from-tmp"},
  };
  for (const Case& c : cases) {
    os->SetPrinterDataString(&context, u"TempDirectoryLocation", c.configured);
    EXPECT_EQ(os->GetTempDirectory(&context), c.expected) << Narrow(c.configured);
  }
  ::unsetenv("TMP");
  // The last case left an empty setting, so from here only the environment decides: TEMP follows
  // once TMP is gone, and the spooler's folder is the last resort.
  EXPECT_EQ(os->GetTempDirectory(&context), u"/tmp/from-temp");
  ::unsetenv("TEMP");
  EXPECT_EQ(os->GetTempDirectory(&context), u"\\SystemRoot\\System32\\Spool\\Printers");
}

TEST_F(OSFactoryTest, MachineAndUserRegistryValues) {
  const std::u16string key = u"SOFTWARE\\Varnell\\QX Selvin Drivers";
  EXPECT_EQ(os->MachineKeyExists(key), 0);
  EXPECT_EQ(os->GetMachineDword(key, u"EnableDevmodeAppflag", 5), 5u);
  ASSERT_TRUE(winplat::control::SetRegistryString(HKEY_LOCAL_MACHINE, key, u"Name", u"text"));
  EXPECT_EQ(os->MachineKeyExists(key), 1);
  EXPECT_EQ(os->GetMachineString(key, u"Name", u"none"), u"text");
  // The value exists but is a string, so the number falls back to its default.
  EXPECT_EQ(os->GetMachineDword(key, u"Name", 5), 5u);
  EXPECT_EQ(os->InitMachineDword(key, u"EnableDevmodeAppflag", 1), ERROR_SUCCESS);
  // Init writes only a missing value: the second call reports success yet leaves the 1 of the
  // first, as the next line reads. It does not create a missing key but returns an error.
  EXPECT_EQ(os->InitMachineDword(key, u"EnableDevmodeAppflag", 2), ERROR_SUCCESS);
  EXPECT_EQ(os->GetMachineDword(key, u"EnableDevmodeAppflag", 5), 1u);
  EXPECT_NE(os->InitMachineDword(u"SOFTWARE\\Missing", u"V", 1), ERROR_SUCCESS);

  EXPECT_EQ(os->UserKeyExists(u"Software\\Varnell"), 0);
  EXPECT_EQ(os->SetUserDword(u"Software\\Varnell\\X", u"Count", 3), 1);
  // Only the deeper key was written, so this shows that the write creates the keys on the way to
  // it.
  EXPECT_EQ(os->UserKeyExists(u"Software\\Varnell"), 1);
  EXPECT_EQ(os->GetUserDword(u"Software\\Varnell\\X", u"Count", 9), 3u);
  EXPECT_EQ(os->GetUserString(u"Software\\Varnell\\X", u"Count", u"none"), u"none");

  EXPECT_EQ(os->SetPrinterKeyString(&context, u"DevModes", u"Last", u"v1"), 1);
  EXPECT_EQ(os->GetPrinterKeyString(&context, u"DevModes", u"Last", u"none"), u"v1");
  EXPECT_EQ(os->SetPrinterKeyString(&context, u"DevModes", u"Empty", u""), 1);
  // A stored empty string reads as if it were missing and gives the default, although the write
  // reported success.
  EXPECT_EQ(os->GetPrinterKeyString(&context, u"DevModes", u"Empty", u"none"), u"none");
}

TEST_F(OSFactoryTest, NamedStoresHoldObjects) {
  auto tree = std::make_unique<MPersistentComposite>(365);
  // Two hundred children with ids 1000 to 1199 make the stored object longer than 1024 bytes,
  // checked below.
  for (int i = 0; i < 200; ++i) tree->AddChild(new MPersistentComposite(1000 + i));
  GDataStoreProxy proxy(&context, os);
  ASSERT_EQ(proxy.SaveNumberedObject(365, tree.get()), 1);
  // The value under the object's own name is a DWORD of four bytes, so the object's bytes must be
  // kept in other values.
  EXPECT_EQ(PrinterValue(u"365").first, REG_DWORD);
  uint32_t length = 0;
  // A null buffer of size 0 asks for the length only.
  ASSERT_EQ(os->ReadChunkedBlob(&context, u"365", nullptr, 0, &length), 1);
  EXPECT_GT(length, 1024u);

  GCountedPtr loaded = proxy.LoadNumberedObject(365, 0);
  ASSERT_TRUE(loaded);
  EXPECT_TRUE(loaded->Equals(tree.get()));
  EXPECT_EQ(loaded->GetCount(), 200u);
  // 1199 is the id of the last child added, so finding it shows that the end of the data was read
  // back too.
  EXPECT_EQ(loaded->FindById(1199) != nullptr, true);

  // An empty store and a store in another encoding hold no object.
  ASSERT_EQ(os->WriteChunkedBlob(&context, u"Empty", {}), 1);
  EXPECT_FALSE(os->LoadObject(&context, u"Empty", 0));
  // The same store loads with encoding 0 above; asking for encoding 1 must give no object rather
  // than a misread one.
  EXPECT_FALSE(os->LoadObject(&context, u"365", 1));
  EXPECT_FALSE(os->LoadObject(&context, u"Missing", 0));
  EXPECT_EQ(os->SaveObject(&context, u"Null", nullptr), 0);
}

// A damaged list is read entry by entry: each whole entry is found wherever it starts, after any number
// of bytes of damage, beside bytes that begin as an object does (its marker, a class id, its brace) and
// go on as none, beside an object that is no entry, and right after another entry. Each stretch between
// the entries that no entry covers counts once.
TEST_F(OSFactoryTest, WholeEntriesAreFoundWhereverTheyStartAmongBytesThatOnlyBeginAsAnObject) {
  // Reading entries needs the settings classes registered. As the first local it is destroyed
  // last, after the objects and byte vectors below, and it unregisters the classes however the
  // test ends.
  struct SettingsClasses {
    SettingsClasses() { GClassFactory::Register(SettingsClassEntries()); }
    ~SettingsClasses() { GClassFactory::Unregister(SettingsClassEntries()); }
  } classes;
  // Builds an entry as the predicate below wants it: an attribute composite with id 0. Its one
  // child holds the number of copies, by which the test recognises the entry later.
  const auto entryBytes = [](int16_t copies) {
    GCountedPtr entry(new GAttributeComposite(0));
    entry->AddChild(new GValueAttribute(copies, attrid::kCopies));
    return StoreToBytes(entry.Get(), kBinaryKind);
  };
  const auto isEntry = [](GObject* o) { return o->IsKindOf(classid::kAttributeComposite) && o->GetId() == 0; };
  const std::vector<uint8_t> first = entryBytes(1), second = entryBytes(2), third = entryBytes(3);
  // A whole, readable object of another class: it must be rejected by the predicate, not by a
  // failure to read it.
  GValueAttribute lone(7, attrid::kCopies);
  const std::vector<uint8_t> noEntry = StoreToBytes(&lone, kBinaryKind);
  // The head of an entry cut short (its framing, then nothing that reads), a lone marker and brace.
  std::vector<uint8_t> cut(first.begin(), first.begin() + 6);
  cut.push_back(0xFF);
  const std::vector<uint8_t> framing = {':', '{', ':', 0, 0, '{', '@'};
  // Leads of 0 to 7 put that many bytes of the framing in front, so the first entry starts at each
  // offset from 0 to 7 and follows every possible prefix of a false object head.
  for (size_t lead = 0; lead < 8; ++lead) {
    SCOPED_TRACE("bytes before the first entry: " + std::to_string(lead));
    std::vector<uint8_t> bytes(framing.begin(), framing.begin() + std::min(lead, framing.size()));
    bytes.resize(lead, 0xA5);
    const size_t firstAt = bytes.size();
    // First and second touch, so no stretch lies between them. The cut head, the foreign object
    // and the framing together form one stretch before the third.
    for (const std::vector<uint8_t>* part : std::initializer_list<const std::vector<uint8_t>*>{
             &first, &second, &cut, &noEntry, &framing, &third}) {
      bytes.insert(bytes.end(), part->begin(), part->end());
    }
    // Taken before the trailing damage is added, because the reported end must be that of the last
    // entry and not of the buffer.
    const size_t lastEnd = bytes.size();
    bytes.insert(bytes.end(), cut.begin(), cut.end());
    uint32_t stretches = 0;
    size_t from = 0, to = 0;
    const std::vector<GCountedPtr> found = os->WholeObjectsIn(bytes, 0, isEntry, &stretches, &from, &to);
    std::vector<int16_t> copies;
    for (const GCountedPtr& entry : found) {
      auto* value = FindKind<GValueAttribute>(entry.Get(), attrid::kCopies);
      // An entry without the value becomes -1, so it shows up as a wrong number in the comparison
      // instead of a null access.
      copies.push_back(value != nullptr ? value->GetValue() : int16_t{-1});
    }
    EXPECT_EQ(copies, (std::vector<int16_t>{1, 2, 3}));
    EXPECT_EQ(from, firstAt);
    EXPECT_EQ(to, lastEnd);
    // With lead 0 there are two stretches, the one between second and third and the one at the
    // end; with lead 3 the bytes in front add a third.
    EXPECT_EQ(stretches, lead == 0 ? 2u : 3u) << "the bytes before, between and after the entries";
  }
}

TEST_F(OSFactoryTest, TheProxyForwardsEveryOperationWithItsContext) {
  std::unique_ptr<GDataStoreProxy> proxy = os->CreateDataStoreProxy(&context);
  ASSERT_NE(proxy, nullptr);
  EXPECT_EQ(proxy->SetDword(u"D", 4), 1);
  EXPECT_EQ(proxy->GetDword(u"D", 0), 4u);
  EXPECT_EQ(proxy->WriteBlob(u"B", Pattern(3)), 1);
  // The buffer is larger than the 3 bytes stored, so length must report the size of the data and
  // not that of the buffer.
  std::vector<uint8_t> read(248);
  uint32_t length = 0;
  EXPECT_EQ(proxy->ReadBlob(u"B", read.data(), 248, &length), 1);
  EXPECT_EQ(length, 3u);
  // Needed only from here on: the number and the blob above work without a printer handle, the
  // strings do not.
  HoldPrinter();
  EXPECT_EQ(proxy->SetString(u"S", u"x"), 1);
  EXPECT_EQ(proxy->GetString(u"S", u""), u"x");
  // The object lives on the stack, so SaveObject may read it but must not take ownership.
  MPersistentComposite object(7);
  EXPECT_EQ(proxy->SaveObject(u"O", &object), 1);
  EXPECT_TRUE(proxy->LoadObject(u"O", 0));
  // The name is the plain decimal number, with a minus sign for a negative id.
  EXPECT_EQ(GDataStoreProxy::NumberedName(365), u"365");
  EXPECT_EQ(GDataStoreProxy::NumberedName(-4), u"-4");
}

TEST_F(OSFactoryTest, FixedAnswersOfTheBase) {
  EXPECT_EQ(os->PathSeparator(), u'\\');
  EXPECT_EQ(os->GetTempNameTemplate(), u"&&&&&&&&.&&&");
  EXPECT_EQ(os->IsPlatformRestricted(), 0);
  EXPECT_EQ(os->GetPlatformValue(), -1);
  EXPECT_EQ(os->GetModuleHandle(), nullptr);
  void* block = os->Allocate(16);
  EXPECT_NE(block, nullptr);
  os->Free(block);
  // Freeing null must be accepted, as with the standard free.
  os->Free(nullptr);
  EXPECT_EQ(os->CreateModule(drvtest::kPrinter, nullptr), nullptr);
  EXPECT_EQ(os->CreateCodePageService(), nullptr);
  EXPECT_EQ(os->GetCompactFlag(), -1);
}

TEST_F(OSFactoryTest, TheDriverDirectoryIsTheFolderOfTheModule) {
  const std::u16string directory = os->GetDriverDirectory();
  ASSERT_FALSE(directory.empty());
  // The directory comes without a closing separator, which is why the comparison below adds one.
  EXPECT_NE(directory.back(), u'\\');
  char16_t name[261] = {};
  // A null module asks for the path of the running program. The size passed is one less than the
  // zeroed array, so the last unit stays a terminator.
  GetModuleFileNameW(nullptr, name, 260);
  // Searching backwards from position 0 can match only at the start, so 0 means that the module
  // path begins with the directory.
  EXPECT_EQ(std::u16string(name).rfind(directory + u"\\", 0), 0u);
}

}  // namespace
