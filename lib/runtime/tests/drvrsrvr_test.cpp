// The driver server: contexts by cookie in both tables, the spare contexts, shutdown and the busy test.
#include <gtest/gtest.h>

#include "graphics/cmdclasses.h"
#include "runtime/tests/drvctxtest.h"

namespace {

using drvtest::DriverRuntimeTest;
using drvtest::GPlainContext;
using drvtest::Identity;
using drvtest::ProcessEnded;
using Table = GDriverServer::Table;

// Puts a GDriverServer through the life of a context: an acquire files it in the UI or the device
// table under a cookie, a lookup finds it by that cookie, and a release takes it out and parks it
// as that table's spare. A later acquire for the same driver reuses the spare while the driver
// still names the same data file. SideOps lets one test body run against both tables, so a pass
// that leaves a spare drops it before the next pass starts. The remaining tests cover shutdown,
// the busy test, destruction and how cookies are derived from addresses.
const std::u16string kDriverDrvrsrvr = u"Trevan 5150 PCL XL";

// One side of the server: acquire, release and look up through the UI or the device entry points.
struct SideOps {
  const char* name;
  Table table;
  // Hands the identity over to the server and writes the new cookie through the last argument; the
  // result is null when no context could be made.
  GPlainContext* (*acquire)(GDriverServer&, std::unique_ptr<GPrinterIdentity>, uint32_t*);
  void (*release)(GDriverServer&, uint32_t);
  GPlainContext* (*lookup)(GDriverServer&, uint32_t);
};

// The lambdas capture nothing, so they convert to the plain function pointers of SideOps. The
// static_cast is unchecked and relies on the fixture's server making GPlainContext objects; a null
// result stays null through it.
const SideOps kSides[] = {
    {"ui", GDriverServer::kUITable,
     [](GDriverServer& s, std::unique_ptr<GPrinterIdentity> id, uint32_t* c) {
       return static_cast<GPlainContext*>(s.AcquireContext(std::move(id), c));
     },
     [](GDriverServer& s, uint32_t c) { s.ReleaseContext(c); },
     [](GDriverServer& s, uint32_t c) { return static_cast<GPlainContext*>(s.LookupContext(c)); }},
    {"device", GDriverServer::kDeviceTable,
     [](GDriverServer& s, std::unique_ptr<GPrinterIdentity> id, uint32_t* c) {
       return static_cast<GPlainContext*>(s.AcquireDevice(std::move(id), c));
     },
     [](GDriverServer& s, uint32_t c) { s.ReleaseDevice(c); },
     [](GDriverServer& s, uint32_t c) { return static_cast<GPlainContext*>(s.LookupDevice(c)); }},
};

// Names the table that the side under test must leave untouched.
Table Other(Table t) { return t == GDriverServer::kUITable ? GDriverServer::kDeviceTable : GDriverServer::kUITable; }

class DriverServerTest : public DriverRuntimeTest {
 protected:
  // The server is made after the base set-up, so the fixture's state is in place before a server
  // exists.
  void SetUp() override {
    DriverRuntimeTest::SetUp();
    MakeServer();
  }
};

TEST_F(DriverServerTest, AcquireLookupAndReleaseByCookieInEachTable) {
  for (const SideOps& side : kSides) {
    SCOPED_TRACE(side.name);
    uint32_t first = 0;
    uint32_t second = 0;
    GPlainContext* a = side.acquire(*server, Identity(u"P1", kDriverDrvrsrvr), &first);
    GPlainContext* b = side.acquire(*server, Identity(u"P2", kDriverDrvrsrvr), &second);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    EXPECT_NE(first, 0u);
    EXPECT_NE(second, 0u);
    EXPECT_NE(first, second);
    EXPECT_EQ(a->GetPrinterName(), u"P1");
    EXPECT_NE(a->GetSettingsRoot(), nullptr) << "the model is loaded";
    EXPECT_EQ(server->Count(side.table), 2u);
    // This holds in the second pass too, because the first pass releases both of its UI contexts
    // before it ends.
    EXPECT_EQ(server->Count(Other(side.table)), 0u);
    EXPECT_EQ(side.lookup(*server, first), a);
    EXPECT_EQ(side.lookup(*server, second), b);

    uint32_t found = 0;
    // The reverse lookup goes from context to cookie and answers 1 or 0. The second call asks the
    // table that does not hold b and has to answer 0.
    EXPECT_EQ(server->FindCookie(b, &found, side.table), 1);
    EXPECT_EQ(found, second);
    EXPECT_EQ(server->FindCookie(b, &found, Other(side.table)), 0);

    side.release(*server, first);
    EXPECT_EQ(side.lookup(*server, first), nullptr);
    EXPECT_EQ(server->Count(side.table), 1u);
    EXPECT_TRUE(server->HasSpare(side.table));
    // Reading through a is still valid here because the server keeps the released context as its
    // spare. The next release replaces that spare and deletes a, so a must not be used after it.
    EXPECT_EQ(a->deactivations, 1) << "a released context is deactivated and parked";
    side.release(*server, second);
    EXPECT_EQ(server->Count(side.table), 0u);
    // Two contexts were made and both tables are empty now, so the one still alive is b, parked as
    // the spare.
    EXPECT_EQ(GPlainContext::alive.load(), aliveBefore + 1) << "the newer spare replaced the older one";
    // The answer 1 says that a spare was dropped. It also brings the number of live contexts back
    // to aliveBefore, which the second pass counts from.
    EXPECT_EQ(server->DropSpares(), 1);
  }
}

TEST_F(DriverServerTest, CookiesOfTheOtherTableAreUnknown) {
  uint32_t cookie = 0;
  ASSERT_NE(server->AcquireContext(Identity(u"P1", kDriverDrvrsrvr), &cookie), nullptr);
  // Both lookups use the same number, so the difference in their answers comes from the table that
  // is asked.
  EXPECT_EQ(server->LookupDevice(cookie), nullptr);
  EXPECT_NE(server->LookupContext(cookie), nullptr);
  server->ReleaseContext(cookie);
}

TEST_F(DriverServerTest, SpareOfTheSameDriverIsRetargetedToTheNewPrinter) {
  for (const SideOps& side : kSides) {
    SCOPED_TRACE(side.name);
    // Taken anew in each pass because the counter keeps growing over the loop.
    const int reads = os->dataFileReads;
    uint32_t cookie = 0;
    GPlainContext* first = side.acquire(*server, Identity(u"Office", kDriverDrvrsrvr), &cookie);
    ASSERT_NE(first, nullptr);
    // Job settings and the colour capability are filled in first, so that the checks after the
    // reuse show them being dropped and not merely missing from the start.
    ASSERT_NE(first->GetOrCreateJobSettings(), nullptr);
    first->GetColorCapability();
    ASSERT_FALSE(first->IsStale());
    // The address of the loaded model is kept to prove later that the reuse carries the same
    // object over and does not load an equal one.
    GObject* model = first->GetSettingsRoot();
    side.release(*server, cookie);

    uint32_t again = 0;
    GPlainContext* second = side.acquire(*server, Identity(u"Lab", kDriverDrvrsrvr), &again);
    EXPECT_EQ(second, first) << "the spare is reused";
    EXPECT_FALSE(server->HasSpare(side.table));
    EXPECT_EQ(second->GetSettingsRoot(), model) << "the reused spare reads no data file";
    // One count comes from making the first context and one from checking the spare against the
    // driver's current data file, which gives reads + 2.
    EXPECT_EQ(os->dataFileReads, reads + 2) << "the spare only asks which data file the driver names";
    EXPECT_EQ(second->GetPrinterName(), u"Lab");
    EXPECT_FALSE(second->HasJobSettings()) << "the job settings of the printer before are dropped";
    // The context was not stale before its release, so the change comes from moving it to the new
    // printer.
    EXPECT_TRUE(second->IsStale());
    EXPECT_NE(second->GetSettingsRoot(), nullptr) << "the model stays";
    EXPECT_EQ(side.lookup(*server, again), second);
    side.release(*server, again);
    server->DropSpares();
  }
}

// A driver installed again with another data file under the same name: the spare's model is of the file
// before, so the printer gets a context read from the file its driver names now.
TEST_F(DriverServerTest, ASpareOfADriverWhoseDataFileChangedIsNotReused) {
  const std::u16string before = os->dataFile;
  const std::u16string other = drvtest::WriteFile(Root() + "/other.bin", StoreToBytes(drvtest::TestModel().get(), 1));
  for (const SideOps& side : kSides) {
    SCOPED_TRACE(side.name);
    // The first pass ends with the other file named, so each pass has to go back to the first file
    // before it acquires.
    os->dataFile = before;
    uint32_t cookie = 0;
    GPlainContext* first = side.acquire(*server, Identity(u"Office", kDriverDrvrsrvr), &cookie);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetModelDataFile(), before);
    side.release(*server, cookie);

    os->dataFile = other;
    // Printer and driver are the same as before, which leaves the data file as the one reason to
    // refuse the spare.
    GPlainContext* second = side.acquire(*server, Identity(u"Office", kDriverDrvrsrvr), &cookie);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    EXPECT_EQ(second->GetModelDataFile(), other);
    EXPECT_FALSE(server->HasSpare(side.table)) << "the stale spare is gone";
    side.release(*server, cookie);
    server->DropSpares();
  }
}

TEST_F(DriverServerTest, AnotherDriverGetsANewContextAndTheSpareStays) {
  for (const SideOps& side : kSides) {
    SCOPED_TRACE(side.name);
    uint32_t cookie = 0;
    GPlainContext* first = side.acquire(*server, Identity(u"Office", kDriverDrvrsrvr), &cookie);
    side.release(*server, cookie);
    // The printer name is the same on purpose: a spare is matched by its driver and not by its
    // printer.
    GPlainContext* other = side.acquire(*server, Identity(u"Office", u"Another driver"), &cookie);
    ASSERT_NE(other, nullptr);
    EXPECT_NE(other, first);
    EXPECT_TRUE(server->HasSpare(side.table));
    EXPECT_EQ(other->GetDriverName(), u"Another driver");
    // The spare still carries its old printer name, so the failed match did not retarget it. The
    // read is valid because the spare is still parked.
    EXPECT_EQ(first->GetPrinterName(), u"Office");
    side.release(*server, cookie);
    server->DropSpares();
  }
}

TEST_F(DriverServerTest, AcquireFailsWhenNoContextCanBeMade) {
  os->failCreate = true;
  for (const SideOps& side : kSides) {
    SCOPED_TRACE(side.name);
    // A value that no code here hands out, so a write to the cookie on the failing path would
    // show.
    uint32_t cookie = 77;
    EXPECT_EQ(side.acquire(*server, Identity(u"P1", kDriverDrvrsrvr), &cookie), nullptr);
    EXPECT_EQ(cookie, 77u) << "the cookie is not written";
    EXPECT_EQ(server->Count(side.table), 0u);
  }
}

TEST_F(DriverServerTest, ReleasingAnUnknownCookieEndsTheProcess) {
  for (const SideOps& side : kSides) {
    SCOPED_TRACE(side.name);
    uint32_t cookie = 0;
    side.acquire(*server, Identity(u"P1", kDriverDrvrsrvr), &cookie);
    side.release(*server, cookie);
    // The first release took the cookie out of the table, although the context itself lives on as
    // the spare. The second one therefore meets an unknown cookie, and the fixture turns the end
    // of the process into a ProcessEnded exception that the test can inspect.
    try {
      side.release(*server, cookie);
      ADD_FAILURE() << "a second release returned";
    } catch (const ProcessEnded& ended) {
      EXPECT_EQ(ended.report.kind, 1);
      EXPECT_EQ(ended.report.id, 501);
      EXPECT_STREQ(ended.report.source, "drvrsrvr");
      EXPECT_EQ(ended.shutdownsBefore, 0);
    }
    server->DropSpares();
  }
}

TEST_F(DriverServerTest, DuringShutdownReleasedContextsAreDeletedAndUnknownCookiesIgnored) {
  uint32_t ui = 0;
  uint32_t device = 0;
  uint32_t device2 = 0;
  server->AcquireContext(Identity(u"P1", kDriverDrvrsrvr), &ui);
  server->AcquireDevice(Identity(u"P1", kDriverDrvrsrvr), &device);
  server->AcquireDevice(Identity(u"P2", kDriverDrvrsrvr), &device2);
  // Leaves one device context in the table and one as the spare, so the shutdown meets both kinds.
  server->ReleaseDevice(device2);
  ASSERT_TRUE(server->HasSpare(GDriverServer::kDeviceTable));

  // Shutdown drops the spare but leaves the acquired contexts in their tables, since their holders
  // still have to release them.
  EXPECT_EQ(server->Shutdown(), 1);
  EXPECT_TRUE(server->IsShuttingDown());
  EXPECT_FALSE(server->HasSpare(GDriverServer::kDeviceTable));
  // Counted after the shutdown has deleted the spare, so the difference below is the released UI
  // context alone.
  const int alive = GPlainContext::alive.load();
  server->ReleaseContext(ui);
  EXPECT_EQ(GPlainContext::alive.load(), alive - 1) << "deleted at once";
  EXPECT_FALSE(server->HasSpare(GDriverServer::kUITable));
  server->ReleaseContext(ui);  // ignored during shutdown
  EXPECT_TRUE(server->IsShuttingDown());

  // device2 was released before the shutdown, so this release empties the device table. That ends
  // the shutdown state, and the unknown cookie below is an error again, unlike the repeated
  // release above.
  server->ReleaseDevice(device);
  EXPECT_FALSE(server->HasSpare(GDriverServer::kDeviceTable));
  EXPECT_FALSE(server->IsShuttingDown()) << "the last device release clears the flag";
  EXPECT_THROW(server->ReleaseContext(0xDEADu), ProcessEnded) << "unknown cookies end the process again";
}

// The hook is a plain function without an argument to carry state, so its count has to live
// outside the test, which sets it to zero before use.
int lastDeviceCalls = 0;
void CountLastDevice() { ++lastDeviceCalls; }

TEST_F(DriverServerTest, ReleasingTheLastDeviceContextRunsTheLastDeviceHook) {
  lastDeviceCalls = 0;
  GDriverServer::SetLastDeviceHook(&CountLastDevice);
  uint32_t ui = 0;
  uint32_t first = 0;
  uint32_t second = 0;
  server->AcquireContext(Identity(u"P1", kDriverDrvrsrvr), &ui);
  server->AcquireDevice(Identity(u"P1", kDriverDrvrsrvr), &first);
  server->AcquireDevice(Identity(u"P2", kDriverDrvrsrvr), &second);
  // The second device context is still acquired, so the device table is not empty and the hook
  // must stay quiet.
  server->ReleaseDevice(first);
  EXPECT_EQ(lastDeviceCalls, 0);
  server->ReleaseContext(ui);
  EXPECT_EQ(lastDeviceCalls, 0) << "user-interface contexts do not count";
  server->ReleaseDevice(second);
  EXPECT_EQ(lastDeviceCalls, 1);
  // The hook is set on the class and not on this server, so it would stay installed for later
  // tests if it were left in place.
  GDriverServer::SetLastDeviceHook(nullptr);
}

// A first call that drops a spare answers 1 even though no context is busy. Callers therefore see
// 0 only from a call that found no spare and no busy context.
TEST_F(DriverServerTest, IsBusyDropsSparesFirstThenAsksTheContexts) {
  uint32_t ui = 0;
  uint32_t device = 0;
  uint32_t spare = 0;
  GPlainContext* uiContext = server->AcquireContext(Identity(u"P1", kDriverDrvrsrvr), &ui) != nullptr
                                 ? static_cast<GPlainContext*>(server->LookupContext(ui))
                                 : nullptr;
  auto* deviceContext = static_cast<GPlainContext*>(server->AcquireDevice(Identity(u"P1", kDriverDrvrsrvr), &device));
  // Acquired while the P1 context is still held, so a second UI context exists and its release
  // leaves a spare beside the one in use.
  server->AcquireContext(Identity(u"P2", kDriverDrvrsrvr), &spare);
  server->ReleaseContext(spare);
  ASSERT_NE(uiContext, nullptr);
  ASSERT_NE(deviceContext, nullptr);

  EXPECT_EQ(server->IsBusy(), 1) << "a spare was dropped";
  EXPECT_FALSE(server->HasSpare(GDriverServer::kUITable));
  EXPECT_EQ(server->IsBusy(), 0) << "nothing left to drop, no context busy";

  struct Case {
    int ui;
    int device;
    int answer;
  };
  // The UI contexts are asked first and the first answer that is not zero is returned as it is.
  // With 3 and 5 the result is 3, which rules out a sum of 8 or a maximum of 5; with 0 and 5 the
  // device's 5 comes through.
  for (const Case& c : {Case{3, 5, 3}, Case{0, 5, 5}, Case{0, 0, 0}}) {
    uiContext->busy = c.ui;
    deviceContext->busy = c.device;
    EXPECT_EQ(server->IsBusy(), c.answer) << c.ui << " " << c.device;
  }
  server->ReleaseContext(ui);
  server->ReleaseDevice(device);
}

TEST_F(DriverServerTest, ClearDeletesEveryContextAndDeactivatesDeviceContexts) {
  uint32_t cookie = 0;
  server->AcquireContext(Identity(u"P1", kDriverDrvrsrvr), &cookie);
  // Overwriting the UI cookie does no harm, because Clear empties both tables without needing
  // cookies.
  auto* device = static_cast<GPlainContext*>(server->AcquireDevice(Identity(u"P1", kDriverDrvrsrvr), &cookie));
  ASSERT_NE(device, nullptr);
  server->Clear();
  EXPECT_EQ(server->Count(GDriverServer::kUITable), 0u);
  EXPECT_EQ(server->Count(GDriverServer::kDeviceTable), 0u);
  // Counts spares as well, so a context that was merely parked would show up here.
  EXPECT_EQ(GPlainContext::alive.load(), aliveBefore);
}

TEST_F(DriverServerTest, DestructorDeletesContextsAndSpares) {
  uint32_t cookie = 0;
  server->AcquireContext(Identity(u"P1", kDriverDrvrsrvr), &cookie);
  server->AcquireDevice(Identity(u"P1", kDriverDrvrsrvr), &cookie);
  // Acquired last, so that cookie names this context when it is released. The server is then
  // deleted while it holds one UI context, one device context and one UI spare.
  server->AcquireContext(Identity(u"P2", kDriverDrvrsrvr), &cookie);
  server->ReleaseContext(cookie);
  delete server;
  // The fixture's pointer is cleared because the object behind it is gone.
  server = nullptr;
  EXPECT_EQ(GPlainContext::alive.load(), aliveBefore);
  EXPECT_EQ(GetDriverServer(), nullptr);
}

TEST_F(DriverServerTest, ACriticalErrorShutsTheServerDown) {
  uint32_t cookie = 0;
  server->AcquireContext(Identity(u"P1", kDriverDrvrsrvr), &cookie);
  server->ReleaseContext(cookie);
  // The report reaches the server through its registration, since the call itself is not given
  // one. The spare parked above shows that the shutdown really ran.
  EXPECT_THROW(ReportError(errkind::kCritical, errid::kLockAcquire, "x", 1, ""), ProcessEnded);
  EXPECT_TRUE(server->IsShuttingDown());
  EXPECT_FALSE(server->HasSpare(GDriverServer::kUITable));
}

TEST_F(DriverServerTest, ANewServerReplacesTheRegisteredOne) {
  EXPECT_EQ(GetDriverServer(), server);
  EXPECT_EQ(CreateDriverServer(), server) << "a second creation does nothing";
  // The constructor deletes the registered server and takes its place, so deleting the old pointer
  // here as well would free it twice.
  server = new GDriverServer();  // deletes the one before
  EXPECT_EQ(GetDriverServer(), server);
}

TEST_F(DriverServerTest, AFailingTableLockIsACriticalError) {
  delete server;
  server = nullptr;
  // Switched on after the old server is gone and before the new one is made, so the failure
  // belongs to the server under test.
  os->failingLocks = true;
  MakeServer();
  try {
    server->LookupContext(1);
    ADD_FAILURE() << "a failed acquire returned";
  } catch (const ProcessEnded& ended) {
    EXPECT_EQ(ended.report.kind, 2);
    EXPECT_EQ(ended.report.id, 301);
    EXPECT_STREQ(ended.report.source, "drvrsrvr");
    EXPECT_EQ(ended.report.line, 832) << "the report that started the shutdown ends the process";
  }
  EXPECT_TRUE(server->IsShuttingDown());
  // Reset after the last check, so that locks taken from here on succeed again.
  os->failingLocks = false;
}

// ---- cookies --------------------------------------------------------------------------------------------

TEST(ContextTableTest, CookieOfAnAddressIsItsLowBitsXorTheBitsAboveSixteen) {
  struct Case {
    uint64_t address;
    uint32_t cookie;
  };
  // The last two rows worked out: 0x00010001 ^ 0x00000001 is 0x00010000, and low bits of 0 ^
  // 0xFFFF0000 leave 0xFFFF0000. Zero is never a cookie, which is why the address 0 is moved to 1.
  const Case cases[] = {
      {0x0000000012345678u, 0x1234444Cu},  // 0x12345678 ^ 0x00001234
      {0x00007F00DEAD0000u, 0xA1ADDEADu},  // 0xDEAD0000 ^ 0x7F00DEAD: the shift's bits above 32 are cut
      {0x0000000000000000u, 0x00000001u},  // 0 becomes 1
      {0x0000000000010001u, 0x00010000u},
      {0x0000FFFF00000000u, 0xFFFF0000u},
  };
  for (const Case& c : cases) {
    // The table needs a 64-bit uintptr_t; a narrower one would cut the addresses before they are
    // hashed.
    EXPECT_EQ(GContextTable::AddressCookie(static_cast<uintptr_t>(c.address)), c.cookie) << std::hex << c.address;
  }
}

TEST_F(DriverServerTest, TwoContextsOfTheSameCookieGetDistinctCookies) {
  GContextTable table;
  GPrinterIdentity identity(nullptr, u"P", kDriverDrvrsrvr, u"LPT1:", 0);
  auto context = std::make_unique<GPlainContext>(identity);
  // Taken before the move, because the unique_ptr is empty afterwards.
  const auto address = reinterpret_cast<uintptr_t>(context.get());
  const uint32_t cookie = table.Insert(std::move(context));
  EXPECT_EQ(cookie, GContextTable::AddressCookie(address));
  // Mirrors the wrap-around: after 0xFFFFFFFF the next cookie would be 0, which is reserved, so 1
  // follows.
  uint32_t next = cookie + 1 == 0 ? 1 : cookie + 1;
  // FreshCookie works out a cookie without inserting anything, so the table still holds one entry
  // after this call.
  EXPECT_EQ(table.FreshCookie(address), next) << "a cookie in use is incremented";
  // Holds for a table of 64 buckets, where the low six bits choose the bucket: cookie 0x1234444C
  // falls into bucket 12.
  EXPECT_EQ(cookie % GContextTable::kBuckets, cookie & 63u);
  EXPECT_NE(table.Remove(cookie), nullptr);
  EXPECT_EQ(table.Count(), 0u);
  // The address serves as a plain number here. With the entry removed its cookie is free, so no
  // increment takes place.
  EXPECT_EQ(table.FreshCookie(address), cookie);
}

}  // namespace

namespace {

TEST_F(DriverServerTest, ARestoredDocumentStartFindsItsDeviceThroughTheServer) {
  // Restoring creates objects through the class factory, so the command classes have to be
  // registered before the first restore and are taken out again at the end.
  GClassFactory::Register(CommandClassEntries());
  uint32_t cookie = 0;
  auto* device = static_cast<GPlainContext*>(server->AcquireDevice(Identity(u"P1", kDriverDrvrsrvr), &cookie));
  ASSERT_NE(device, nullptr);
  // The test gives the context its cookie by hand, before the document start is stored, so that
  // the restored copy can be led back to this device.
  device->cookie = cookie;
  uint32_t uiCookie = 0;
  ASSERT_NE(server->AcquireContext(Identity(u"P2", kDriverDrvrsrvr), &uiCookie), nullptr);

  GDocumentStart start(u"doc", "job", u"LPT1:", device, nullptr, 0);
  // Stored once and restored three times. The bytes stay the same, so the different originators
  // come from the server's state: device acquired, device released, no server.
  const std::vector<uint8_t> bytes = StoreToBytes(&start, kBinaryKind);
  GCountedPtr back = RestoreFromBytes(bytes, kBinaryKind);
  ASSERT_NE(back.As<GDocumentStart>(), nullptr);
  EXPECT_EQ(back.As<GDocumentStart>()->GetOriginator(), static_cast<MJobOriginator*>(device));
  EXPECT_EQ(server->LookupOriginator(uiCookie), nullptr) << "only devices issue jobs";

  server->ReleaseDevice(cookie);
  back = RestoreFromBytes(bytes, kBinaryKind);
  EXPECT_EQ(back.As<GDocumentStart>()->GetOriginator(), nullptr) << "a released device is gone";
  server->ReleaseContext(uiCookie);

  delete server;
  server = nullptr;
  back = RestoreFromBytes(bytes, kBinaryKind);
  EXPECT_EQ(back.As<GDocumentStart>()->GetOriginator(), nullptr) << "no server, no lookup";
  GClassFactory::Unregister(CommandClassEntries());
}

}  // namespace
