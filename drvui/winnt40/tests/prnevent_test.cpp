// Printer events: the dispatch, the initialisation of a newly installed printer and the font-list files
// of printer connections.
#include <filesystem>
#include <fstream>

#include "core/attrids.h"
#include "core/valattr.h"
#include "evtenv.h"
#include "printer/msfonts.h"
#include "winplat/files.h"
#include "winplat/sysinfo.h"

using namespace drvtest;

namespace {

// 2004-07-15 10:30 UTC.
constexpr int64_t kJuly15Prnevent = 1089887400000;
// A fixed UUID makes the stored text predictable. The first two bytes of the array form the fourth
// group, 0123, and the other six the last one, 456789abcdef.
const GUID kUuidPrnevent{0x12345678, 0x9abc, 0xdef0, {0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef}};

// The tests raise printer events on an environment and then read back what was stored, either as
// printer data or as the watermark list of a fresh environment. Clock and UUID are fixed where
// their stored text is compared.
class PrinterEventTest : public EventTest {
 protected:
  void TearDown() override {
    // Several tests stop the clock at a fixed time; the real one is put back even when a test
    // fails.
    winplat::control::UseRealClock();
    EventTest::TearDown();
  }

  // The printer's stored watermark list made empty, as a new printer's is.
  void EmptyStoredWatermarks() {
    // The steps build on each other: load the settings, empty the shared list, commit the job
    // settings, then store the DEVMODE. Tests of the default watermarks need this, since a list
    // that has entries is not filled.
    EventEnvironment& env = Environment();
    ASSERT_EQ(env.LoadDevMode({}), 1);
    GAttributeComposite* job = env.GetOrCreateJobSettings();
    job->FindById(attrid::kSharedUIData)->FindById(attrid::kWatermarkList)->RemoveAll();
    ASSERT_EQ(env.CommitSettings(job, 1), 1);
    // The printer keeps its DEVMODE, so that loading it does not bring the model's list back.
    ASSERT_NE(env.UpdatePrinterInfo(), 0);
  }

  // The watermark list that a fresh environment of the printer reads.
  GObject* StoredWatermarks() {
    // The settings are loaded and renewed before the list is looked up, so the result shows what
    // was stored and not what a test still had in memory. The pointer leads into the environment's
    // own settings.
    EventEnvironment& env = Environment();
    env.LoadDevMode({});
    env.RenewJobSettings();
    return env.GetOrCreateJobSettings()->FindById(attrid::kSharedUIData)->FindById(attrid::kWatermarkList);
  }

  std::u16string DriverFile(const std::u16string& name) {
    return GetOSFactory()->GetDriverDirectory() + u"\\" + name;
  }
};

// An event that is not served answers FALSE, whether its number is 0, 7 or far out of range like
// 100.
TEST_F(PrinterEventTest, EventsAnswerAsTheirTableSays) {
  EventEnvironment& env = Environment();
  const struct {
    int event;
    BOOL result;
  } cases[] = {{PRINTER_EVENT_DELETE, TRUE}, {PRINTER_EVENT_DELETE_CONNECTION, TRUE}, {PRINTER_EVENT_CACHE_DELETE, TRUE},
               {7, FALSE}, {0, FALSE}, {100, FALSE}};
  for (const auto& c : cases) EXPECT_EQ(env.PrinterEvent(kUIPrinter.c_str(), c.event, 0, 0), c.result) << c.event;
}

TEST_F(PrinterEventTest, InitializeWritesTheBookkeepingAndTheDefaultWatermarks) {
  EmptyStoredWatermarks();
  winplat::control::SetClock(kJuly15Prnevent);
  // Queued before the event, which takes its new UUID from here.
  winplat::control::QueueUuid(kUuidPrnevent);
  EventEnvironment& env = Environment();
  env.adjust = [](GAttributeComposite* settings) { SetValue(settings, attrid::kConfigExchange, 1); };
  // The difference of two DWORD tick counts stays right when the counter wraps in between: from
  // 0xFFFFFFF0 to 0x10 it gives 0x20.
  const DWORD before = GetTickCount();
  EXPECT_EQ(env.PrinterEvent(kUIPrinter.c_str(), PRINTER_EVENT_INITIALIZE, 0, 0), TRUE);
  EXPECT_GE(GetTickCount() - before, printerevent::kInitializeWait);
  EXPECT_EQ(PrinterData(u"PrinterUUID"), u"12345678-9abc-def0-0123-456789abcdef");
  // The stored date has a space after each slash and a month of two digits, so it must be compared
  // as exact text.
  EXPECT_EQ(PrinterData(u"LastUpdated"), u"07/ 15/ 2004");
  EXPECT_EQ(PrinterData(u"LastUpdateType"), u"Default");
  EXPECT_EQ(PrinterData(u"Stale"), u"FALSE");
  EXPECT_EQ(PrinterData(u"OLTLastUpdate"), u"<none>");
  // The environment's own handle is back in place.
  EXPECT_EQ(env.GetOwnPrinterHandle(), printer_);

  GObject* list = StoredWatermarks();
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->GetCount(), 4u);
  // The rows stand in list order, which is not the order of the numbers: 3 (SAMPLE) comes before 2
  // (Draft). The first row is the choice of no watermark, with an empty name and a text that
  // starts with a space.
  const struct {
    int16_t index;
    const char* name;
    const char* text;
    int16_t style;
    int16_t size;
  } expected[] = {{0, "", " (none)", 0, 80}, {1, "Confidential", "Confidential", 1, 90},
                  {3, "SAMPLE", "SAMPLE", 1, 140}, {2, "Draft", "Draft", 1, 220}};
  std::unique_ptr<GIterator> it = list->CreateIterator();
  for (const auto& e : expected) {
    // A new iterator stands before the first entry, so Next has to succeed before Current is read.
    ASSERT_TRUE(it->Next());
    GObject* entry = it->Current();
    EXPECT_EQ(entry->GetId(), attrid::kWatermarkRecord);
    EXPECT_EQ(FindKind<GValueAttribute>(entry, attrid::kWatermarkNumber)->GetValue(), e.index);
    EXPECT_EQ(FindKind<GStringAttribute>(entry, attrid::kWatermarkEntryName)->GetString(), e.name);
    EXPECT_EQ(FindKind<GStringAttribute>(entry, attrid::kWatermarkText)->GetString(), e.text);
    EXPECT_EQ(FindKind<GStringAttribute>(entry, attrid::kWatermarkFont)->GetString(), "Arial");
    EXPECT_EQ(FindKind<GValueAttribute>(entry, attrid::kWatermarkStyle)->GetValue(), e.style);
    EXPECT_EQ(FindKind<GValueAttribute>(entry, attrid::kWatermarkSize)->GetValue(), e.size);
    // Shade and angle kind are the same for all four entries, including the one that stands for no
    // watermark.
    EXPECT_EQ(FindKind<GValueAttribute>(entry, attrid::kWatermarkShade)->GetValue(), 224);
    EXPECT_EQ(FindKind<GValueAttribute>(entry, attrid::kWatermarkAngleKind)->GetValue(), 1);
  }
}

// A printer whose data cannot be written (a full or read-only disk) is not set up: the event fails with
// the spooler's error, so that the spooler takes the printer away again.
TEST_F(PrinterEventTest, InitializeFailsWhenThePrintersDataCannotBeWritten) {
  EmptyStoredWatermarks();
  winplat::control::SetClock(kJuly15Prnevent);
  winplat::control::QueueUuid(kUuidPrnevent);
  EventEnvironment& env = Environment();
  // The fault is set only now because EmptyStoredWatermarks must itself write to the printer's
  // data.
  winplat::control::InjectFault(winplat::control::Fault::HiveWrite, 0, 1000);
  // Cleared first, so that the error checked below can only come from the event.
  SetLastError(ERROR_SUCCESS);
  EXPECT_EQ(env.PrinterEvent(kUIPrinter.c_str(), PRINTER_EVENT_INITIALIZE, 0, 0), FALSE);
  EXPECT_EQ(GetLastError(), ERROR_CANTWRITE);
  winplat::control::ClearFaults();
  EXPECT_EQ(PrinterData(u"PrinterUUID"), u"<none>");
  EXPECT_EQ(PrinterData(u"LastUpdated"), u"<none>");
}

// The UUID and the Stale mark do not depend on the default settings, so they are written although
// the load fails. The date of the last update is left out, and the call still reports FALSE.
TEST_F(PrinterEventTest, AFailedDefaultLoadStillWritesTheUuidAndStale) {
  winplat::control::SetClock(kJuly15Prnevent);
  winplat::control::QueueUuid(kUuidPrnevent);
  EventEnvironment& env = Environment();
  env.failLoad = true;
  env.adjust = [](GAttributeComposite* settings) { SetValue(settings, attrid::kConfigExchange, 1); };
  // InitializePrinter is called directly here, without the dispatch in PrinterEvent.
  EXPECT_EQ(env.InitializePrinter(kUIPrinter.c_str(), 0), FALSE);
  EXPECT_EQ(PrinterData(u"PrinterUUID"), u"12345678-9abc-def0-0123-456789abcdef");
  EXPECT_EQ(PrinterData(u"Stale"), u"FALSE");
  EXPECT_EQ(PrinterData(u"LastUpdated"), u"<none>");
}

// With automatic configuration on in the document settings, initialisation starts the mini
// installer, which leaves two marks in the printer's data.
TEST_F(PrinterEventTest, AutomaticConfigurationRunsTheMiniInstaller) {
  winplat::control::SetClock(kJuly15Prnevent);
  EventEnvironment& env = Environment();
  env.adjust = [](GAttributeComposite* settings) {
    SetValue(settings->FindById(attrid::kPrintingDocument), attrid::kAutoConfiguration, 1);
  };
  EXPECT_EQ(env.InitializePrinter(kUIPrinter.c_str(), 0), TRUE);
  GOSFactory* os = GetOSFactory();
  EXPECT_EQ(os->GetPrinterDataDword(&env, u"TestMiniInstallerStarted", 0), 1u);
  // Read right after the call returns, so the installer must have finished by then. The default of
  // 0 makes a missing mark fail the test.
  EXPECT_EQ(os->GetPrinterDataDword(&env, u"TestMiniInstallerEnded", 0), 1u);
}

TEST_F(PrinterEventTest, APrinterThatCannotBeOpenedIsNotInitialized) {
  EventEnvironment& env = Environment();
  EXPECT_EQ(env.InitializePrinter(u"No Such Printer", 0), FALSE);
  // PrinterData looks at the fixture's own printer: a failed open must not make the UUID land
  // there instead.
  EXPECT_EQ(PrinterData(u"PrinterUUID"), u"<none>");
}

// The character set of the default watermarks follows the code page of the resource library: 1251
// gives 204, the Windows character set for Russian. The font stays Arial.
TEST_F(PrinterEventTest, AResourceLibraryOfCodePage1251GivesCharacterSet204) {
  // Needed because CreateDefaultWatermarks leaves a list with entries alone; the loop below would
  // then look at the stored entries.
  EmptyStoredWatermarks();
  EventEnvironment& env = Environment();
  // The path is set before the environment loads anything, so that the resources come from this
  // library from the start.
  env.resourcePath = Wide(DRVUI_CP1251_RESOURCE_FILE);
  ASSERT_EQ(env.LoadDevMode({}), 1);
  // Renewed after the load, so that the job settings take up the emptied list.
  env.RenewJobSettings();
  env.CreateDefaultWatermarks();
  GObject* list = env.GetOrCreateJobSettings()->FindById(attrid::kSharedUIData)->FindById(attrid::kWatermarkList);
  ASSERT_EQ(list->GetCount(), 4u);
  std::unique_ptr<GIterator> it = list->CreateIterator();
  while (it->Next()) {
    EXPECT_EQ(FindKind<GStringAttribute>(it->Current(), attrid::kWatermarkFont)->GetString(), "Arial");
    EXPECT_EQ(FindKind<GValueAttribute>(it->Current(), attrid::kWatermarkCharSet)->GetValue(), 204);
  }
}

TEST_F(PrinterEventTest, AListWithEntriesIsLeftAlone) {
  EventEnvironment& env = Environment();
  GObject* list = env.GetOrCreateJobSettings()->FindById(attrid::kSharedUIData)->FindById(attrid::kWatermarkList);
  // The entry has a name and nothing else: even an incomplete record is enough to keep the
  // defaults out.
  auto* own = new GAttributeComposite(attrid::kWatermarkRecord);
  own->AddChild(new GStringAttribute("Mine", attrid::kWatermarkEntryName));
  list->AddChild(own);
  env.CreateDefaultWatermarks();
  ASSERT_EQ(list->GetCount(), 1u);
  EXPECT_EQ(FindKind<GStringAttribute>(list, attrid::kWatermarkEntryName)->GetString(), "Mine");
}

TEST_F(PrinterEventTest, TheModelsFontListNamesTheFirstDimm) {
  EventEnvironment& env = Environment();
  // The model's value of the id stands elsewhere; the installed model names the file here.
  while (GObject* old = env.GetPrinterSettings()->RemoveById(attrid::kBackEndPhysicalValue)) DropObject(old);
  // The loop above ran until no object of this id was left, so the file name added here is the
  // only value that a lookup by the id can find.
  env.GetPrinterSettings()->AddChild(new GStringAttribute("dimm.fls", attrid::kBackEndPhysicalValue));
  env.GetPrinterSettings()->AddChild(new GValueAttribute(1, attrid::kMassStorageFontsOn));
  env.InitFontListPath();
  // The file name is stored as given, under the value name of the device kept for the model's font
  // list.
  EXPECT_EQ(PrinterData(msfonts::DeviceValueName(printerevent::kModelFontListDevice)), u"dimm.fls");
  EXPECT_EQ(IsMassStorageFontsEnabled(env), 1);
}

// A connection fetches the font lists named in its printer data from the server's print$ share
// into the local driver directory, and deleting the connection removes the copies. Folder 3 is
// preferred to folder 2, and a value holding a full path elsewhere is neither copied nor deleted.
TEST_F(PrinterEventTest, AConnectionCopiesItsFontListsFromTheServersShare) {
  winplat::control::PrinterSetup setup;
  setup.name = u"\\\\srv\\Shared 5150";
  setup.driverName = kUIDriver;
  setup.port = u"LPT1:";
  setup.dataFile = Wide(DRV_MODEL_FILE);
  setup.driverFolder = Wide(DriverFolder());
  ASSERT_TRUE(winplat::control::AddPrinter(setup));
  HANDLE connection = nullptr;
  // Full access, because the test writes printer data through this handle.
  PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
  ASSERT_TRUE(OpenPrinterW(setup.name.data(), &connection, &defaults));
  auto env = std::make_unique<EventEnvironment>(connection, setup.name, kUIDriver, u"LPT1:");
  ASSERT_EQ(GDriverServer::LoadModelData(*env), 1);
  GOSFactory* os = GetOSFactory();
  const std::u16string outside = u"C:\\elsewhere\\outside.fls";
  // Three device values cover the three cases: a file found in both server folders, one found only
  // in folder 2, and one with a path outside the driver directory.
  os->SetPrinterDataString(env.get(), msfonts::DeviceValueName(0), u"t53rom.fls");
  os->SetPrinterDataString(env.get(), msfonts::DeviceValueName(6), u"t53dimm.fls");
  os->SetPrinterDataString(env.get(), msfonts::DeviceValueName(2), outside);
  // The paths are Windows ones; NativePath turns them into files on the host, whose folders may
  // not exist yet.
  const auto write = [](const std::u16string& path, const std::string& text) {
    const std::string native = winplat::NativePath(path);
    std::filesystem::create_directories(std::filesystem::path(native).parent_path());
    std::ofstream(native, std::ios::binary) << text;
  };
  write(u"\\\\srv\\print$\\w32x86\\3\\t53rom.fls", "from 3");
  write(u"\\\\srv\\print$\\w32x86\\2\\t53rom.fls", "from 2, not taken");
  write(u"\\\\srv\\print$\\w32x86\\2\\t53dimm.fls", "from 2");
  // A decoy of the same file name: if the path were cut down to its last part and looked up on the
  // share, "never" would replace the text of the outside file or appear as a copy.
  write(u"\\\\srv\\print$\\w32x86\\3\\outside.fls", "never");
  write(outside, "kept");
  const auto read = [](const std::u16string& path) {
    std::ifstream in(winplat::NativePath(path), std::ios::binary);
    // A file that cannot be opened reads as an empty string, so a missing copy fails the
    // comparison below.
    return std::string(std::istreambuf_iterator<char>(in), {});
  };

  // The spooler hands the connection to the printer's configuration library.
  std::u16string connectionName = setup.name;
  EXPECT_EQ(AddPrinterConnectionW(connectionName.data()), TRUE);
  EXPECT_EQ(read(DriverFile(u"t53rom.fls")), "from 3");
  EXPECT_EQ(read(DriverFile(u"t53dimm.fls")), "from 2");
  EXPECT_EQ(read(outside), "kept");

  EXPECT_EQ(DeletePrinterConnectionW(connectionName.data()), TRUE);
  // The copies must be gone after the connection is deleted, while the outside file, named in the
  // same printer data, keeps its content.
  EXPECT_EQ(GetFileAttributesW(DriverFile(u"t53rom.fls").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetFileAttributesW(DriverFile(u"t53dimm.fls").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(read(outside), "kept");
  // The environment was made with this handle, so it is destroyed before the handle is closed.
  env.reset();
  ClosePrinter(connection);
}

}  // namespace

namespace {

// Installation through the spooler: the user-interface library (the printer's configuration file) gets
// the printer events from AddPrinterW and DeletePrinter.
TEST_F(PrinterEventTest, AddPrinterInitializesThePrinterAndDeletePrinterRemovesIt) {
  // No UUID is queued in this test, so only the form of the stored one is checked further down,
  // not its value.
  winplat::control::SetClock(kJuly15Prnevent);
  std::u16string name = u"Installed 5150";
  std::u16string driver = kUIDriver;
  std::u16string port = u"LPT1:";
  PRINTER_INFO_2W info{};
  info.pPrinterName = name.data();
  info.pDriverName = driver.data();
  info.pPortName = port.data();
  HANDLE installed = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&info));
  ASSERT_NE(installed, nullptr);
  // The same structure a second time: the name is taken now, and the first printer must stay as it
  // is.
  EXPECT_EQ(AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&info)), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_PRINTER_ALREADY_EXISTS);
  const auto data = [&](const char16_t* value) {
    std::u16string valueName = value;
    // Zeroed and larger than the values read here, so the text stays terminated: a UUID of 36
    // characters needs 74 bytes with its terminator. A value that cannot be read comes back as an
    // empty string.
    BYTE buffer[256] = {};
    DWORD type = 0, needed = 0;
    if (GetPrinterDataW(installed, valueName.data(), &type, buffer, sizeof buffer, &needed) != ERROR_SUCCESS) return std::u16string();
    return std::u16string(reinterpret_cast<const char16_t*>(buffer));
  };
  EXPECT_EQ(IsUuidText(data(u"PrinterUUID")), 1);
  EXPECT_EQ(data(u"LastUpdateType"), u"Default");
  EXPECT_EQ(DeletePrinter(installed), TRUE);
  // Deleting the printer does not close the handle, so it is still closed separately.
  ClosePrinter(installed);
  HANDLE again = nullptr;
  // Opening by name shows that the printer itself is gone and not just its data.
  EXPECT_FALSE(OpenPrinterW(name.data(), &again, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PRINTER_NAME);

  std::u16string unknown = u"No Such Driver";
  // The name is free again after the deletion, so only the unknown driver can make this call fail.
  info.pDriverName = unknown.data();
  EXPECT_EQ(AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&info)), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_UNKNOWN_PRINTER_DRIVER);
}

}  // namespace
