/*
 * Runs the winspool-style calls (OpenPrinterW, GetPrinterW, WritePrinter and the rest) against a
 * private root folder and compares what they answer with what the registry, the spool files and
 * the winplat::control functions show. The fixture adds one printer before each test, and most
 * tests then open it through a helper that picks the access rights. Jobs run on a handle in the
 * order start document, write, end page, end document; their bytes, page ends and state are read
 * back afterwards through control::Jobs or JobRecords. Faults, short writes and denied rights are
 * injected through control as well, so failures happen at a chosen call. Reload makes the platform
 * read its stored state again, which shows what was really saved.
 */
#include "winplat/spooler.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <iterator>
#include <thread>
#include <vector>

#include "support/platform_fixture.h"
#include "winplat/control.h"
#include "winplat/errors.h"
#include "winplat/files.h"
#include "winplat/registry.h"

namespace {

const std::u16string kPrinter = u"Trevan 5150dtn PCL XL";
// The part after Printers must stay equal to kPrinter. That name has no backslash, so it can serve
// as a key name as it stands.
const std::u16string kDataKey =
    u"SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\Trevan 5150dtn PCL XL\\PrinterDriverData";

// Builds a DEVMODE of 224 bytes: 220 of public fields and 4 private ones for the driver. The tests
// compare all 224, so a spooler that stored only the public part would be caught.
std::vector<BYTE> SampleDevMode() {
  std::vector<BYTE> bytes(220 + 4, 0);
  DEVMODEW dm{};
  // 14 bytes are the six letters and the terminator, two bytes each.
  std::memcpy(dm.dmDeviceName, u"Trevan", 14);
  dm.dmSpecVersion = DM_SPECVERSION;
  // dmSize and dmDriverExtra must add up to the length of the vector (220 + 4 = 224), since
  // SetPrinterW refuses a DEVMODE whose sizes do not fit its bytes.
  dm.dmSize = 220;
  dm.dmDriverExtra = 4;
  dm.dmOrientation = 1;
  std::memcpy(bytes.data(), &dm, sizeof dm);
  // The private bytes start at offset dmSize. They are not zero, so they cannot be mistaken for
  // the vector's initial fill.
  bytes[220] = 0xDE, bytes[221] = 0xAD, bytes[222] = 0xBE, bytes[223] = 0xEF;
  return bytes;
}

class Spooler : public drvtest::PlatformFixture {
 protected:
  // The base class goes first, because the printer is stored under the root it prepares.
  // configFile is left unset on purpose of the default: DriverInformationLevel2 expects a file
  // name there all the same.
  void SetUp() override {
    PlatformFixture::SetUp();
    winplat::control::PrinterSetup setup;
    setup.name = kPrinter;
    setup.driverName = u"Trevan 5150 PCL XL";
    setup.port = u"IP_10.0.0.7";
    setup.driverFolder = u"C:\\Drivers";
    setup.dataFile = u"trevan5150.pmd";
    setup.devMode = SampleDevMode();
    ASSERT_TRUE(winplat::control::AddPrinter(setup));
  }
  // Opens a printer with the given rights; the caller closes the handle. The name is copied
  // because OpenPrinterW takes a pointer to writable text. A failure is reported with EXPECT, as
  // ASSERT cannot be used in a function that returns a value, so the test goes on with a null
  // handle.
  HANDLE Open(DWORD access = PRINTER_ALL_ACCESS, const std::u16string& name = kPrinter) {
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, access};
    HANDLE h = nullptr;
    std::u16string copy = name;
    EXPECT_TRUE(OpenPrinterW(copy.data(), &h, &defaults)) << GetLastError();
    return h;
  }
};

TEST_F(Spooler, PrinterDataIsTheRegistryKeyAndTheReverse) {
  HANDLE h = Open();
  std::u16string name = u"PrinterUUID";
  const std::u16string uuid = u"1234";
  // The size 8 is the four digits without a terminator. The query below must answer 8 too: nothing
  // is appended to the stored data.
  ASSERT_EQ(SetPrinterDataW(h, name.data(), REG_SZ, reinterpret_cast<LPBYTE>(const_cast<char16_t*>(uuid.c_str())), 8),
            ERROR_SUCCESS);
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, kDataKey.c_str(), 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
  WCHAR text[8] = {};
  DWORD type = 0, size = sizeof text;
  // The name is asked for in lower case although it was set as PrinterUUID, since value names
  // ignore case.
  ASSERT_EQ(RegQueryValueExW(key, u"printeruuid", nullptr, &type, reinterpret_cast<BYTE*>(text), &size), ERROR_SUCCESS);
  EXPECT_EQ(size, 8u);
  EXPECT_EQ(std::u16string(text, 4), uuid);

  // Now the other way round: the value is written through the registry and read through the
  // printer handle, which was opened before the value existed.
  const DWORD request = 1;
  ASSERT_EQ(RegSetValueExW(key, u"QxrdbUpdateRequest", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&request), 4),
            ERROR_SUCCESS);
  RegCloseKey(key);
  DWORD value = 0, needed = 0;
  std::u16string flag = u"QXRDBUPDATEREQUEST";
  EXPECT_EQ(GetPrinterDataW(h, flag.data(), &type, reinterpret_cast<LPBYTE>(&value), 4, &needed), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_DWORD);
  EXPECT_EQ(needed, 4u);
  EXPECT_EQ(value, 1u);
  ClosePrinter(h);
}

TEST_F(Spooler, GetPrinterDataSizeProbeMoreDataAndMissing) {
  HANDLE h = Open();
  std::u16string name = u"Blob";
  BYTE blob[300];
  // The cast wraps after 255, so byte 256 is 0 again and byte 299 is 43.
  for (int i = 0; i < 300; ++i) blob[i] = static_cast<BYTE>(i);
  ASSERT_EQ(SetPrinterDataW(h, name.data(), REG_BINARY, blob, sizeof blob), ERROR_SUCCESS);
  DWORD type = 0, needed = 0;
  // A null buffer of size 0 is the way to ask for the size. The answer is ERROR_MORE_DATA, not
  // success, yet both the type and the needed size are filled in.
  EXPECT_EQ(GetPrinterDataW(h, name.data(), &type, nullptr, 0, &needed), ERROR_MORE_DATA);
  EXPECT_EQ(needed, 300u);
  EXPECT_EQ(type, REG_BINARY);
  // A buffer that is present but too short gives the same answer, and needed is the full 300, not
  // the 290 still lacking.
  std::vector<BYTE> small(10);
  EXPECT_EQ(GetPrinterDataW(h, name.data(), &type, small.data(), 10, &needed), ERROR_MORE_DATA);
  EXPECT_EQ(needed, 300u);
  std::vector<BYTE> buffer(400);
  EXPECT_EQ(GetPrinterDataW(h, name.data(), &type, buffer.data(), 400, &needed), ERROR_SUCCESS);
  EXPECT_EQ(needed, 300u);
  EXPECT_EQ(0, std::memcmp(buffer.data(), blob, 300));
  std::u16string missing = u"Missing";
  EXPECT_EQ(GetPrinterDataW(h, missing.data(), &type, buffer.data(), 400, &needed), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(DeletePrinterDataW(h, name.data()), ERROR_SUCCESS);
  EXPECT_EQ(DeletePrinterDataW(h, name.data()), ERROR_FILE_NOT_FOUND);
  ClosePrinter(h);
  // The value is already deleted, so ERROR_INVALID_HANDLE rather than ERROR_FILE_NOT_FOUND shows
  // that the closed handle is noticed before the value is looked up.
  EXPECT_EQ(GetPrinterDataW(h, name.data(), &type, buffer.data(), 400, &needed), ERROR_INVALID_HANDLE);
}

TEST_F(Spooler, AccessRightsAndInjectedDenial) {
  HANDLE user = Open(PRINTER_ACCESS_USE);
  std::u16string name = u"v";
  DWORD value = 1;
  // The rights are those granted when the handle was opened: PRINTER_ACCESS_USE does not allow a
  // change of printer data.
  EXPECT_EQ(SetPrinterDataW(user, name.data(), REG_DWORD, reinterpret_cast<LPBYTE>(&value), 4), ERROR_ACCESS_DENIED);
  ClosePrinter(user);

  // PRINTER_ALL_ACCESS contains the administer right, so denying that one bit makes the whole
  // request fail; the rights are not silently reduced.
  winplat::control::DenyPrinterAccess(kPrinter, PRINTER_ACCESS_ADMINISTER);
  PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
  HANDLE h = nullptr;
  std::u16string printer = kPrinter;
  EXPECT_FALSE(OpenPrinterW(printer.data(), &h, &all));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_TRUE(OpenPrinterW(printer.data(), &h, nullptr)) << "default access is PRINTER_ACCESS_USE";
  ClosePrinter(h);
  // A mask of 0 lifts the denial, and the same request succeeds again.
  winplat::control::DenyPrinterAccess(kPrinter, 0);
  EXPECT_TRUE(OpenPrinterW(printer.data(), &h, &all));
  ClosePrinter(h);

  std::u16string unknown = u"No Such Printer";
  EXPECT_FALSE(OpenPrinterW(unknown.data(), &h, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PRINTER_NAME);
}

TEST_F(Spooler, EnumPrinterDataSizesAndValues) {
  HANDLE h = Open();
  std::u16string a = u"A", longer = u"LongerName";
  DWORD one = 1;
  BYTE six[6] = {1, 2, 3, 4, 5, 6};
  SetPrinterDataW(h, a.data(), REG_DWORD, reinterpret_cast<LPBYTE>(&one), 4);
  SetPrinterDataW(h, longer.data(), REG_BINARY, six, 6);
  DWORD nameNeeded = 0, dataNeeded = 0, type = 0;
  // With both sizes 0 the call returns no value but the largest name and the largest data among
  // all of them: 22 bytes from LongerName, and 6 from its data rather than the 4 of A.
  ASSERT_EQ(EnumPrinterDataW(h, 0, nullptr, 0, &nameNeeded, &type, nullptr, 0, &dataNeeded), ERROR_SUCCESS);
  EXPECT_EQ(nameNeeded, 22u);  // "LongerName" and its terminator
  EXPECT_EQ(dataNeeded, 6u);
  // Four characters are 8 bytes, too few for the 22 of the name. The data buffer is large enough,
  // so the short name buffer alone causes ERROR_MORE_DATA. Sizes are in bytes, hence sizeof and
  // not a count of characters.
  WCHAR name[4];
  BYTE data[8];
  EXPECT_EQ(EnumPrinterDataW(h, 1, name, sizeof name, &nameNeeded, &type, data, sizeof data, &dataNeeded),
            ERROR_MORE_DATA);
  EXPECT_EQ(nameNeeded, 22u);
  WCHAR wide[16];
  ASSERT_EQ(EnumPrinterDataW(h, 1, wide, sizeof wide, &nameNeeded, &type, data, sizeof data, &dataNeeded),
            ERROR_SUCCESS);
  EXPECT_EQ(std::u16string(wide), longer);
  EXPECT_EQ(type, REG_BINARY);
  EXPECT_EQ(dataNeeded, 6u);
  // Two values are set, so index 2 is the first one past the end. A caller's loop over the indexes
  // stops at this error.
  EXPECT_EQ(EnumPrinterDataW(h, 2, wide, sizeof wide, &nameNeeded, &type, data, sizeof data, &dataNeeded),
            ERROR_NO_MORE_ITEMS);
  ClosePrinter(h);
}

TEST_F(Spooler, GetPrinterLevel2ProbeAndContents) {
  HANDLE h = Open(PRINTER_ACCESS_USE);
  DWORD needed = 0;
  EXPECT_FALSE(GetPrinterW(h, 2, nullptr, 0, &needed));
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  // Besides the fixed record, the size has to cover the 224 bytes of the DEVMODE and at least some
  // text.
  ASSERT_GT(needed, sizeof(PRINTER_INFO_2W) + 224);
  std::vector<BYTE> buffer(needed);
  // One byte too few is refused. The call writes needed again, and the next line passes it on as
  // the size, so a failed call has to report the same full size as the probe did.
  EXPECT_FALSE(GetPrinterW(h, 2, buffer.data(), needed - 1, &needed));
  ASSERT_TRUE(GetPrinterW(h, 2, buffer.data(), needed, &needed));
  const auto* info = reinterpret_cast<const PRINTER_INFO_2W*>(buffer.data());
  EXPECT_EQ(info->pServerName, nullptr);
  EXPECT_EQ(std::u16string(info->pPrinterName), kPrinter);
  EXPECT_EQ(std::u16string(info->pPortName), u"IP_10.0.0.7");
  EXPECT_EQ(std::u16string(info->pDriverName), u"Trevan 5150 PCL XL");
  EXPECT_EQ(info->Attributes, PRINTER_ATTRIBUTE_LOCAL);
  ASSERT_NE(info->pDevMode, nullptr);
  const auto devMode = SampleDevMode();
  EXPECT_EQ(0, std::memcmp(info->pDevMode, devMode.data(), devMode.size()));
  // The strings live in the caller's buffer behind the record, which makes them valid exactly as
  // long as the buffer. A pointer to the spooler's own memory would fail here.
  for (LPWSTR p : {info->pPrinterName, info->pPortName, info->pComment})
    EXPECT_TRUE(reinterpret_cast<BYTE*>(p) >= buffer.data() && reinterpret_cast<BYTE*>(p) < buffer.data() + needed);
  EXPECT_FALSE(GetPrinterW(h, 3, buffer.data(), needed, &needed));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_LEVEL);
  ClosePrinter(h);
}

TEST_F(Spooler, SetPrinterLevel2And7) {
  HANDLE h = Open();
  auto devMode = SampleDevMode();
  // Offset 76 is the low byte of dmOrientation: 64 bytes of device name, four WORDs and the DWORD
  // dmFields come before it.
  devMode[76] = 2;  // landscape
  std::u16string comment = u"second floor";
  // The members not set here stay null, and the call accepts that.
  PRINTER_INFO_2W change{};
  change.pComment = comment.data();
  change.pDevMode = reinterpret_cast<DEVMODEW*>(devMode.data());
  change.Attributes = PRINTER_ATTRIBUTE_LOCAL | PRINTER_ATTRIBUTE_SHARED;
  ASSERT_TRUE(SetPrinterW(h, 2, reinterpret_cast<LPBYTE>(&change), 0));
  DWORD needed = 0;
  // The size is asked for anew because the longer comment makes the record grow.
  GetPrinterW(h, 2, nullptr, 0, &needed);
  std::vector<BYTE> buffer(needed);
  ASSERT_TRUE(GetPrinterW(h, 2, buffer.data(), needed, &needed));
  const auto* info = reinterpret_cast<const PRINTER_INFO_2W*>(buffer.data());
  EXPECT_EQ(std::u16string(info->pComment), comment);
  EXPECT_EQ(info->pDevMode->dmOrientation, 2);
  EXPECT_EQ(info->Attributes, PRINTER_ATTRIBUTE_LOCAL | PRINTER_ATTRIBUTE_SHARED);

  // A DEVMODE whose sizes do not describe its bytes is refused.
  reinterpret_cast<DEVMODEW*>(devMode.data())->dmSize = 10;
  // change.pDevMode still points into the vector, so the call sees the new dmSize: 10 + 4 = 14
  // does not match the 224 bytes built above.
  EXPECT_FALSE(SetPrinterW(h, 2, reinterpret_cast<LPBYTE>(&change), 0));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);

  // Queues the GUID that the next publish takes, which makes the text below predictable. The first
  // two of the eight trailing bytes form the group 0102, the other six the last group.
  winplat::control::QueueUuid(GUID{0x01234567, 0x89ab, 0xcdef, {1, 2, 3, 4, 5, 6, 7, 8}});
  PRINTER_INFO_7W publish{nullptr, DSPRINT_PUBLISH};
  ASSERT_TRUE(SetPrinterW(h, 7, reinterpret_cast<LPBYTE>(&publish), 0));
  BYTE seven[256];
  ASSERT_TRUE(GetPrinterW(h, 7, seven, sizeof seven, &needed));
  const auto* published = reinterpret_cast<const PRINTER_INFO_7W*>(seven);
  EXPECT_EQ(std::u16string(published->pszObjectGUID), u"{01234567-89ab-cdef-0102-030405060708}");
  EXPECT_EQ(published->dwAction, DSPRINT_PUBLISH);
  ClosePrinter(h);

  HANDLE user = Open(PRINTER_ACCESS_USE);
  // Publishing changes the printer, so it needs more than the right to use it.
  EXPECT_FALSE(SetPrinterW(user, 7, reinterpret_cast<LPBYTE>(&publish), 0));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  ClosePrinter(user);
}

// A stored DEVMODE of an odd size (its sizes as the application gave them) is followed in the record
// by strings that every caller reads in place: each one starts at an even offset of the buffer.
TEST_F(Spooler, TheStringsAfterADevModeOfAnOddSizeAreAligned) {
  HANDLE h = Open();
  // 220 + 1, 220 + 3 and 220 + 953 give 221, 223 and 1173 bytes, all odd.
  for (const WORD extra : {WORD{1}, WORD{3}, WORD{953}}) {
    SCOPED_TRACE(extra);
    std::vector<BYTE> devMode = SampleDevMode();
    // For 1 and 3 this shortens the 224 bytes; for 953 it adds 949 bytes of 0x5A. dmDriverExtra is
    // then set to match, or SetPrinterW would refuse the DEVMODE.
    devMode.resize(220 + extra, 0x5A);
    reinterpret_cast<DEVMODEW*>(devMode.data())->dmDriverExtra = extra;
    std::u16string comment = u"second floor";
    PRINTER_INFO_2W change{};
    change.pComment = comment.data();
    change.pDevMode = reinterpret_cast<DEVMODEW*>(devMode.data());
    change.Attributes = PRINTER_ATTRIBUTE_LOCAL;
    ASSERT_TRUE(SetPrinterW(h, 2, reinterpret_cast<LPBYTE>(&change), 0));
    DWORD needed = 0;
    GetPrinterW(h, 2, nullptr, 0, &needed);
    // Elements of 8 bytes give the buffer an aligned start, so an even offset is also an even
    // address. The count is rounded up: 1173 bytes would take 147 elements.
    std::vector<uint64_t> storage((needed + 7) / 8);
    auto* buffer = reinterpret_cast<BYTE*>(storage.data());
    ASSERT_TRUE(GetPrinterW(h, 2, buffer, needed, &needed));
    const auto* info = reinterpret_cast<const PRINTER_INFO_2W*>(buffer);
    ASSERT_NE(info->pDevMode, nullptr);
    EXPECT_EQ(0, std::memcmp(info->pDevMode, devMode.data(), devMode.size()));
    // All ten strings are checked, including those nobody has set: they must be present, not null.
    for (LPWSTR p : {info->pPrinterName, info->pShareName, info->pPortName, info->pDriverName, info->pComment,
                     info->pLocation, info->pSepFile, info->pPrintProcessor, info->pDatatype, info->pParameters}) {
      ASSERT_NE(p, nullptr);
      ASSERT_EQ((reinterpret_cast<BYTE*>(p) - buffer) % 2, 0) << "a string at an odd offset";
    }
    EXPECT_EQ(std::u16string(info->pPrinterName), kPrinter);
    EXPECT_EQ(std::u16string(info->pComment), comment);
    EXPECT_EQ(std::u16string(info->pDatatype), u"RAW");
  }
  ClosePrinter(h);
}

TEST_F(Spooler, DriverInformationLevel2) {
  HANDLE h = Open(PRINTER_ACCESS_USE);
  DWORD needed = 0;
  EXPECT_FALSE(GetPrinterDriverW(h, nullptr, 2, nullptr, 0, &needed));
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  std::vector<BYTE> buffer(needed);
  ASSERT_TRUE(GetPrinterDriverW(h, nullptr, 2, buffer.data(), needed, &needed));
  const auto* info = reinterpret_cast<const DRIVER_INFO_2W*>(buffer.data());
  EXPECT_EQ(info->cVersion, 3u);
  EXPECT_EQ(std::u16string(info->pName), u"Trevan 5150 PCL XL");
  EXPECT_EQ(winplat::NativePath(info->pDataFile), Root() + "/drives/c/Drivers/trevan5150.pmd");
  // SetUp names no configFile, so this name is supplied by the platform and placed in the same
  // driver folder as the data file.
  EXPECT_EQ(winplat::NativePath(info->pConfigFile), Root() + "/drives/c/Drivers/libdrvui.so");
  // A null environment means the printer's own one. Naming one for which there is no driver fails,
  // even though the buffer is large enough.
  std::u16string other = u"Windows 4.0";
  EXPECT_FALSE(GetPrinterDriverW(h, other.data(), 2, buffer.data(), needed, &needed));
  EXPECT_EQ(GetLastError(), ERROR_UNKNOWN_PRINTER_DRIVER);
  ClosePrinter(h);
}

TEST_F(Spooler, ConnectionsKeepTheirServerAndSurviveAReload) {
  winplat::control::PrinterSetup setup;
  setup.name = u"\\\\PRINTSRV\\Office";
  setup.driverName = u"Trevan 5150 PCL XL";
  ASSERT_TRUE(winplat::control::AddPrinter(setup));
  // After this the printer can only come from what was stored, not from memory.
  Reload();
  // Opened in lower case, the printer still reports its name as it was added, in the checks below.
  HANDLE h = Open(PRINTER_ACCESS_USE, u"\\\\printsrv\\office");
  DWORD needed = 0;
  GetPrinterW(h, 2, nullptr, 0, &needed);
  std::vector<BYTE> buffer(needed);
  ASSERT_TRUE(GetPrinterW(h, 2, buffer.data(), needed, &needed));
  const auto* info = reinterpret_cast<const PRINTER_INFO_2W*>(buffer.data());
  // The server is the part of the name before the second component, with its two leading
  // backslashes.
  EXPECT_EQ(std::u16string(info->pServerName), u"\\\\PRINTSRV");
  EXPECT_EQ(std::u16string(info->pPrinterName), u"\\\\PRINTSRV\\Office");
  EXPECT_EQ(info->pDevMode, nullptr);
  ClosePrinter(h);
  HKEY key = nullptr;
  // A backslash separates keys in a registry path, so the printer's key has a comma in place of
  // each one: \\PRINTSRV\Office becomes ,,PRINTSRV,Office.
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\,,PRINTSRV,Office",
                          0, KEY_READ, &key),
            ERROR_SUCCESS);
  RegCloseKey(key);
}

TEST_F(Spooler, JobFileHoldsExactlyTheBytesWrittenAndItsPageEnds) {
  HANDLE h = Open(PRINTER_ACCESS_USE);
  std::u16string document = u"Report";
  DOC_INFO_1W doc{document.data(), nullptr, nullptr};
  const DWORD id = StartDocPrinterW(h, 1, reinterpret_cast<LPBYTE>(&doc));
  ASSERT_NE(id, 0u);
  const BYTE page1[] = {0x1B, 0x25, 0x2D, 0x31, 0x32, 0x33, 0x34, 0x35, 0x58};
  const BYTE page2[] = {0xC0, 0x01, 0x00, 0xFF};
  DWORD written = 0;
  ASSERT_TRUE(StartPagePrinter(h));
  ASSERT_TRUE(WritePrinter(h, const_cast<BYTE*>(page1), sizeof page1, &written));
  EXPECT_EQ(written, sizeof page1);
  ASSERT_TRUE(EndPagePrinter(h));
  ASSERT_TRUE(StartPagePrinter(h));
  ASSERT_TRUE(WritePrinter(h, const_cast<BYTE*>(page2), sizeof page2, &written));
  ASSERT_TRUE(EndPagePrinter(h));
  ASSERT_TRUE(EndDocPrinter(h));
  // The handle stays open after EndDocPrinter, but it takes bytes only while a document is
  // started.
  EXPECT_FALSE(WritePrinter(h, const_cast<BYTE*>(page2), 1, &written));
  EXPECT_EQ(GetLastError(), ERROR_SPL_NO_STARTDOC);
  ClosePrinter(h);

  const auto jobs = winplat::control::Jobs();
  ASSERT_EQ(jobs.size(), 1u);
  const auto& job = jobs[0];
  EXPECT_EQ(job.id, id);
  EXPECT_EQ(job.document, u"Report");
  EXPECT_EQ(job.printer, kPrinter);
  EXPECT_EQ(job.state, winplat::control::JobState::Completed);
  // The zero byte and 0xFF arrive unchanged: a job is raw bytes, neither ended by a zero nor
  // converted as text.
  EXPECT_EQ(job.bytes, (std::vector<BYTE>{0x1B, 0x25, 0x2D, 0x31, 0x32, 0x33, 0x34, 0x35, 0x58, 0xC0, 0x01, 0x00, 0xFF}));
  // Page ends are offsets from the start of the job: 9 bytes on the first page, then 9 + 4 = 13.
  EXPECT_EQ(job.pageEnds, (std::vector<uint64_t>{9, 13}));
  EXPECT_EQ(job.file, Root() + "/windows/System32/Spool/Printers/00001.SPL");
}

TEST_F(Spooler, ShortAndFailedWritesAbortAndOutputFiles) {
  HANDLE h = Open(PRINTER_ACCESS_USE);
  std::u16string output = u"C:\\out.prn";
  DOC_INFO_1W toFile{nullptr, output.data(), nullptr};
  ASSERT_NE(StartDocPrinterW(h, 1, reinterpret_cast<LPBYTE>(&toFile)), 0u);
  // A handle holds one document at a time. The refused second start leaves the first one open, as
  // the writes below still reach it.
  EXPECT_EQ(StartDocPrinterW(h, 1, reinterpret_cast<LPBYTE>(&toFile)), 0u);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PRINTER_STATE);
  BYTE bytes[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  DWORD written = 0;
  // The short write takes 4 of the 10 bytes and still returns TRUE, so a caller has to compare
  // written with what it asked for.
  winplat::control::InjectShortWrite(4);
  ASSERT_TRUE(WritePrinter(h, bytes, 10, &written));
  EXPECT_EQ(written, 4u);
  // The injected fault hits one call, takes no byte and sets written to 0. Going on from bytes + 4
  // therefore completes the file without a gap or a repeat.
  winplat::control::InjectFault(winplat::control::Fault::WritePrinter);
  EXPECT_FALSE(WritePrinter(h, bytes, 10, &written));
  EXPECT_EQ(written, 0u);
  ASSERT_TRUE(WritePrinter(h, bytes + 4, 6, &written));
  ASSERT_TRUE(EndDocPrinter(h));

  std::u16string datatype = u"XPS";
  DOC_INFO_1W wrongType{nullptr, nullptr, datatype.data()};
  EXPECT_EQ(StartDocPrinterW(h, 1, reinterpret_cast<LPBYTE>(&wrongType)), 0u);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_DATATYPE);

  DOC_INFO_1W spooled{nullptr, nullptr, nullptr};
  ASSERT_NE(StartDocPrinterW(h, 1, reinterpret_cast<LPBYTE>(&spooled)), 0u);
  ASSERT_TRUE(WritePrinter(h, bytes, 10, &written));
  // Aborting removes the spool file and its bytes but keeps the job's record. The refused XPS
  // document left no record, which is why two jobs are counted below.
  ASSERT_TRUE(AbortPrinter(h));
  ClosePrinter(h);

  const auto jobs = winplat::control::Jobs();
  ASSERT_EQ(jobs.size(), 2u);
  EXPECT_EQ(jobs[0].file, Root() + "/drives/c/out.prn");
  EXPECT_EQ(jobs[0].bytes, std::vector<BYTE>(bytes, bytes + 10));
  EXPECT_EQ(jobs[1].state, winplat::control::JobState::Aborted);
  EXPECT_TRUE(jobs[1].bytes.empty());
  EXPECT_EQ(GetFileAttributesW(winplat::WindowsPath(jobs[1].file).c_str()), INVALID_FILE_ATTRIBUTES);
}

// Bytes 0, 1, 2, ... of a job, from `from` on, modulo a prime so that a misplaced piece shows.
std::vector<BYTE> JobBytes(size_t from, size_t count) {
  std::vector<BYTE> bytes(count);
  // Pieces made with the running total as `from` join up to JobBytes(0, total). With 256 in place
  // of 251, blocks of 8192 bytes would all look alike; here each one starts 160 further on (8192 %
  // 251), so a swap is visible.
  for (size_t i = 0; i < count; ++i) bytes[i] = static_cast<BYTE>((from + i) % 251);
  return bytes;
}

TEST_F(Spooler, ManyWritesOfEverySizeReachTheFileWholeAndInOrderWhileTheJobSpools) {
  HANDLE h = Open(PRINTER_ACCESS_USE);
  DOC_INFO_1W doc{nullptr, nullptr, nullptr};
  ASSERT_NE(StartDocPrinterW(h, 1, reinterpret_cast<LPBYTE>(&doc)), 0u);
  // Small writes as a driver's buffer makes them, one write larger than any buffer, and small ones again;
  // a page end in between.
  const size_t sizes[] = {1, 8192, 8192, 4983, 3 << 20, 17, 8192, 65536, 8192, 1};
  // Counts the bytes taken so far; it is also the pattern's position for the next write and the
  // offset of a page end. The two page ends come out at 21368 and 3175305.
  size_t total = 0;
  std::vector<uint64_t> pageEnds;
  for (size_t i = 0; i < std::size(sizes); ++i) {
    std::vector<BYTE> bytes = JobBytes(total, sizes[i]);
    DWORD written = 0;
    ASSERT_TRUE(WritePrinter(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written)) << i;
    EXPECT_EQ(written, sizes[i]);
    total += sizes[i];
    if (i == 3 || i == 6) {
      ASSERT_TRUE(EndPagePrinter(h));
      pageEnds.push_back(total);
    }
    // What the spooler shows of a job in progress is every byte taken so far.
    if (i == 2 || i == 5 || i == 8) {
      // The job is still open here, so any bytes the spooler holds back in memory must be included
      // in the size and the contents. The check at i == 5 comes just after the 3 MiB write and a
      // small one behind it.
      const auto jobs = winplat::control::Jobs();
      ASSERT_EQ(jobs.size(), 1u);
      EXPECT_EQ(jobs[0].state, winplat::control::JobState::Spooling);
      EXPECT_EQ(jobs[0].size, total);
      EXPECT_EQ(jobs[0].bytes, JobBytes(0, total)) << i;
    }
  }
  ASSERT_TRUE(EndDocPrinter(h));
  ClosePrinter(h);
  const auto jobs = winplat::control::Jobs();
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].state, winplat::control::JobState::Completed);
  EXPECT_EQ(jobs[0].bytes, JobBytes(0, total));
  EXPECT_EQ(jobs[0].pageEnds, pageEnds);
}

TEST_F(Spooler, AFullDiskFailsTheCallThatMeetsItAndEveryLaterOneAndTheJobIsNotComplete) {
  // The document's output file lies on a device that is always full.
  std::filesystem::create_directories(Root() + "/drives/c");
  // Writes to /dev/full fail with "no space left", so the disk need not really be filled. The
  // folder is created first because the link needs a parent.
  std::filesystem::create_symlink("/dev/full", Root() + "/drives/c/full.prn");
  std::u16string output = u"C:\\full.prn";
  struct Case {
    const char* what;
    size_t firstWrite;  // a write the spooler takes, or meets the full disk with
    bool pageEnd;       // a page end follows it
  } cases[] = {
      {"small writes, then the page's end", 100, true},
      {"small writes, then the document's end", 100, false},
      {"a write larger than the spooler's buffer", 4 << 20, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HANDLE h = Open(PRINTER_ACCESS_USE);
    DOC_INFO_1W doc{nullptr, output.data(), nullptr};
    ASSERT_NE(StartDocPrinterW(h, 1, reinterpret_cast<LPBYTE>(&doc)), 0u);
    std::vector<BYTE> bytes = JobBytes(0, c.firstWrite);
    DWORD written = 0;
    // The limit of 1 MiB only tells the cases apart: 100 bytes are below it, 4 MiB above.
    const bool large = c.firstWrite >= (1u << 20);
    // A small write succeeds because it is only buffered; the full disk shows at the next page end
    // or document end. A write too large for the buffer goes to the file and fails at once.
    EXPECT_EQ(WritePrinter(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written), large ? FALSE : TRUE);
    if (large) {
      EXPECT_EQ(GetLastError(), ERROR_DISK_FULL);
      EXPECT_EQ(written, 0u);
    }
    if (c.pageEnd) {
      EXPECT_FALSE(EndPagePrinter(h));
      EXPECT_EQ(GetLastError(), ERROR_DISK_FULL);
      // Even a single byte, which would fit the buffer, is refused now: once lost, bytes cannot be
      // made up for, so the error sticks to the document.
      EXPECT_FALSE(WritePrinter(h, bytes.data(), 1, &written));
      EXPECT_EQ(GetLastError(), ERROR_DISK_FULL);
    }
    EXPECT_FALSE(EndDocPrinter(h));
    EXPECT_EQ(GetLastError(), ERROR_DISK_FULL);
    ClosePrinter(h);
    // Each pass starts one job, so the last record is the one of this pass.
    EXPECT_EQ(winplat::control::JobRecords().back().state, winplat::control::JobState::Incomplete);
  }
}

// A printer whose key cannot be deleted (the registry's file cannot be written) is not deleted: the call
// fails with the registry's error and the printer stays whole; set up again by AddPrinterW.
TEST_F(Spooler, DeletePrinterFailsWhenTheRegistryCannotBeWritten) {
  HANDLE h = Open();
  std::u16string name = u"PrinterUUID";
  std::u16string uuid = u"12345678-9abc-def0-0123-456789abcdef";
  // Here the size counts the terminator: (36 + 1) * 2 = 74 bytes.
  ASSERT_EQ(SetPrinterDataW(h, name.data(), REG_SZ, reinterpret_cast<LPBYTE>(uuid.data()),
                            static_cast<DWORD>((uuid.size() + 1) * 2)),
            ERROR_SUCCESS);
  // One failed write must be enough to refuse the deletion; with 1000 the writes keep failing
  // however often they are tried within the call.
  for (const int failures : {1, 1000}) {
    SCOPED_TRACE(failures);
    winplat::control::InjectFault(winplat::control::Fault::HiveWrite, 0, failures);
    // Cleared first, so that the error read below must come from DeletePrinter.
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(DeletePrinter(h), FALSE);
    EXPECT_EQ(GetLastError(), ERROR_CANTWRITE);
    // The fault has to be lifted before the reload and the later deletion, which must meet a
    // registry that works.
    winplat::control::ClearFaults();
    Reload();
    h = Open();
    ASSERT_NE(h, nullptr);
    DWORD type = 0, needed = 0;
    // ERROR_MORE_DATA from a size probe means the value exists; had the deletion gone halfway,
    // ERROR_FILE_NOT_FOUND would come back.
    EXPECT_EQ(GetPrinterDataW(h, name.data(), &type, nullptr, 0, &needed), ERROR_MORE_DATA) << "the printer's data";
  }
  EXPECT_EQ(DeletePrinter(h), TRUE);
  ClosePrinter(h);
  HANDLE gone = nullptr;
  std::u16string printer = kPrinter;
  EXPECT_FALSE(OpenPrinterW(printer.data(), &gone, nullptr));
}

TEST_F(Spooler, JobsAndPrinterDataFromSeveralThreadsStayApart) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([this, t] {
      // Each thread needs a handle of its own, since a handle takes only one open document.
      HANDLE h = Open();
      DOC_INFO_1W doc{nullptr, nullptr, nullptr};
      // A start that fails is not reported here; it shows below as a job missing from the four.
      if (StartDocPrinterW(h, 1, reinterpret_cast<LPBYTE>(&doc)) == 0) return;
      BYTE byte = static_cast<BYTE>(t);
      std::u16string name = u"Thread" + std::u16string(1, char16_t(u'0' + t));
      // The same value is overwritten 20 times, so it ends as 19, while the job grows by one byte
      // in each round.
      for (DWORD i = 0; i < 20; ++i) {
        DWORD written = 0;
        WritePrinter(h, &byte, 1, &written);
        SetPrinterDataW(h, name.data(), REG_DWORD, reinterpret_cast<LPBYTE>(&i), 4);
      }
      EndDocPrinter(h);
      ClosePrinter(h);
    });
  for (auto& t : threads) t.join();
  const auto jobs = winplat::control::Jobs();
  ASSERT_EQ(jobs.size(), 4u);
  for (const auto& job : jobs) {
    ASSERT_EQ(job.bytes.size(), 20u);
    // The order of the jobs depends on which thread started first, so each job is compared with
    // its own first byte: a byte from another thread would differ. The size is asserted before,
    // which makes bytes[0] valid.
    EXPECT_EQ(job.bytes, std::vector<BYTE>(20, job.bytes[0]));
  }
  HANDLE h = Open();
  for (int t = 0; t < 4; ++t) {
    std::u16string name = u"Thread" + std::u16string(1, char16_t(u'0' + t));
    DWORD value = 0, needed = 0;
    EXPECT_EQ(GetPrinterDataW(h, name.data(), nullptr, reinterpret_cast<LPBYTE>(&value), 4, &needed), ERROR_SUCCESS);
    EXPECT_EQ(value, 19u);
  }
  ClosePrinter(h);
}

}  // namespace
