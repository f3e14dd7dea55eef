// A value whose line in the hive's file is damaged: found at read wherever the damage is, told to the
// caller as damaged (never as absent, never as other bytes), kept until it is written again; and a hive
// written before the lines carried checks.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/platform_fixture.h"
#include "winplat/control.h"
#include "winplat/errors.h"
#include "winplat/registry.h"
#include "winplat/spooler.h"

namespace {

class RegistryDamage : public drvtest::PlatformFixture {
 protected:
  static std::string FileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  static void WriteText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
  }
  // The value's data as the registry reads it, or the error it answers.
  static LONG Read(const char16_t* keyPath, const char16_t* name, DWORD& type, std::vector<BYTE>& data) {
    HKEY key = nullptr;
    if (LONG r = RegOpenKeyExW(HKEY_LOCAL_MACHINE, keyPath, 0, KEY_READ, &key)) return r;
    DWORD size = 0;
    LONG r = RegQueryValueExW(key, name, nullptr, &type, nullptr, &size);
    if (r == ERROR_SUCCESS) {
      data.assign(size, 0);
      r = RegQueryValueExW(key, name, nullptr, &type, data.data(), &size);
    }
    RegCloseKey(key);
    return r;
  }
  static LONG Write(const char16_t* keyPath, const char16_t* name, DWORD type, const std::vector<BYTE>& data) {
    HKEY key = nullptr;
    if (LONG r = RegCreateKeyExW(HKEY_LOCAL_MACHINE, keyPath, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr))
      return r;
    const LONG r = RegSetValueExW(key, name, 0, type, data.data(), static_cast<DWORD>(data.size()));
    RegCloseKey(key);
    return r;
  }
  // The names the key's values enumerate by (without their data).
  static std::vector<std::u16string> Names(const char16_t* keyPath) {
    std::vector<std::u16string> names;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, keyPath, 0, KEY_READ, &key) != ERROR_SUCCESS) return names;
    for (DWORD i = 0;; ++i) {
      WCHAR name[256];
      DWORD length = 256, size = 0;
      if (RegEnumValueW(key, i, name, &length, nullptr, nullptr, nullptr, &size) != ERROR_SUCCESS) break;
      names.emplace_back(name, length);
    }
    RegCloseKey(key);
    return names;
  }
  static std::string Machine() { return winplat::control::HiveFile(HKEY_LOCAL_MACHINE); }
  // The line of the value in the hive's text, from its quote to its end.
  static std::string LineOf(const std::string& hive, const std::string& name) {
    const size_t at = hive.find("\n\"" + name + "\"=");
    if (at == std::string::npos) return {};
    return hive.substr(at + 1, hive.find('\n', at + 1) - at - 1);
  }
};

const std::vector<BYTE> kBlob = {0x01, 0xff, 0x00, 0x7a};
const std::u16string kText = u"Trevan 5150";

std::vector<BYTE> TextBytes(const std::u16string& text) {
  std::vector<BYTE> bytes;
  for (char16_t c : text + u'\0') {
    bytes.push_back(static_cast<BYTE>(c));
    bytes.push_back(static_cast<BYTE>(c >> 8));
  }
  return bytes;
}

// One bit flipped anywhere in a value's line (its name, type, data, check, the marks between them) is
// found when the hive is read: the value never reads as other bytes or as absent while another of its
// name reads, the user is told, and the values beside it read as they were.
TEST_F(RegistryDamage, AFlippedBitAnywhereInAValueLineIsFound) {
  ASSERT_EQ(Write(u"Software\\Flip", u"Before", REG_DWORD, {1, 0, 0, 0}), ERROR_SUCCESS);
  ASSERT_EQ(Write(u"Software\\Flip", u"Blob", REG_BINARY, kBlob), ERROR_SUCCESS);
  ASSERT_EQ(Write(u"Software\\Flip", u"Name", REG_SZ, TextBytes(kText)), ERROR_SUCCESS);
  ASSERT_EQ(Write(u"Software\\Flip", u"Count", REG_DWORD, {0x2a, 0, 0, 0}), ERROR_SUCCESS);
  ASSERT_EQ(Write(u"Software\\Flip", u"After", REG_DWORD, {2, 0, 0, 0}), ERROR_SUCCESS);
  const std::string whole = FileText(Machine());
  struct Target {
    const char* name;
    const char16_t* wide;
    DWORD type;
    std::vector<BYTE> data;
  };
  const Target targets[] = {{"Blob", u"Blob", REG_BINARY, kBlob},
                            {"Name", u"Name", REG_SZ, TextBytes(kText)},
                            {"Count", u"Count", REG_DWORD, {0x2a, 0, 0, 0}}};
  winplat::control::TakeNotices();
  for (const Target& target : targets) {
    const std::string line = LineOf(whole, target.name);
    ASSERT_FALSE(line.empty()) << whole;
    const size_t start = whole.find(line);
    for (size_t at = 0; at < line.size(); ++at) {
      // Each position with the bit that makes a letter's case (a hexadecimal digit that reads the same
      // in either case) and one more that goes round the eight.
      for (const int bit : {5, static_cast<int>(at * 3 % 8 == 5 ? 0 : at * 3 % 8)}) {
        SCOPED_TRACE(std::string(target.name) + " character " + std::to_string(at) + " bit " + std::to_string(bit));
        std::string text = whole;
        text[start + at] = static_cast<char>(text[start + at] ^ (1 << bit));
        WriteText(Machine(), text);
        Reload();
        DWORD type = 0;
        std::vector<BYTE> data;
        const LONG read = Read(u"Software\\Flip", target.wide, type, data);
        EXPECT_NE(read, ERROR_SUCCESS) << "read as " << data.size() << " bytes of type " << type;
        // Where its name is still whole, it is there as damaged, not missing.
        if (text.compare(start, 2 + std::string(target.name).size(), "\"" + std::string(target.name) + "\"") == 0 &&
            text[start + at] != '\n') {
          EXPECT_EQ(read, static_cast<LONG>(ERROR_FILE_CORRUPT));
        }
        EXPECT_EQ(winplat::control::TakeNotices().size(), 1u);
        for (const char16_t* neighbour : {u"Before", u"After"}) {
          EXPECT_EQ(Read(u"Software\\Flip", neighbour, type, data), ERROR_SUCCESS);
        }
      }
    }
  }
}

// A damaged value enumerates by its name and reads as damaged through every reader, the spooler's
// printer data among them; the hive is set aside once, and told once; the value stays damaged across
// loads until a write puts a good value over it, or a delete removes it.
TEST_F(RegistryDamage, ADamagedValueIsKeptToldOnceAndMendedByAWrite) {
  const char16_t* const printer = u"Damage Test";
  winplat::control::PrinterSetup setup;
  setup.name = printer;
  setup.driverName = u"Trevan 5150 PCL XL";
  setup.port = u"FILE:";
  setup.driverFolder = u"C:\\Drivers";
  setup.dataFile = u"trevan5150.pmd";
  ASSERT_TRUE(winplat::control::AddPrinter(setup));
  // A reload closes the printer's handles: opened again after each.
  HANDLE handle = nullptr;
  const auto reload = [&](bool again = true) {
    if (again) Reload();
    PRINTER_DEFAULTSW access{nullptr, nullptr, PRINTER_ALL_ACCESS};
    handle = nullptr;
    EXPECT_TRUE(OpenPrinterW(const_cast<LPWSTR>(printer), &handle, &access));
  };
  reload(false);
  ASSERT_EQ(SetPrinterDataW(handle, const_cast<LPWSTR>(u"Store"), REG_BINARY, const_cast<BYTE*>(kBlob.data()),
                            static_cast<DWORD>(kBlob.size())),
            ERROR_SUCCESS);
  ASSERT_EQ(SetPrinterDataW(handle, const_cast<LPWSTR>(u"Other"), REG_BINARY, const_cast<BYTE*>(kBlob.data()), 2),
            ERROR_SUCCESS);
  const std::string whole = FileText(Machine());
  const std::string line = LineOf(whole, "Store");
  ASSERT_FALSE(line.empty());
  std::string text = whole;
  // One byte of the data changed, as a disk's fault would change it.
  text[whole.find(line) + line.find("ff")] = 'e';
  WriteText(Machine(), text);
  winplat::control::TakeNotices();
  reload();

  for (int load = 0; load < 2; ++load) {
    SCOPED_TRACE(load);
    DWORD type = 0, needed = 0;
    BYTE data[16];
    EXPECT_EQ(GetPrinterDataW(handle, const_cast<LPWSTR>(u"Store"), &type, data, sizeof data, &needed),
              ERROR_FILE_CORRUPT);
    EXPECT_EQ(GetPrinterDataW(handle, const_cast<LPWSTR>(u"Store"), &type, nullptr, 0, &needed), ERROR_FILE_CORRUPT);
    EXPECT_EQ(GetPrinterDataW(handle, const_cast<LPWSTR>(u"Other"), &type, data, sizeof data, &needed), ERROR_SUCCESS);
    // Listed by its name; its data is damaged.
    WCHAR name[64];
    DWORD nameNeeded = 0, dataNeeded = 0;
    EXPECT_EQ(EnumPrinterDataW(handle, 0, name, sizeof name, &nameNeeded, &type, data, sizeof data, &dataNeeded),
              ERROR_FILE_CORRUPT);
    EXPECT_EQ(EnumPrinterDataW(handle, 1, name, sizeof name, &nameNeeded, &type, data, sizeof data, &dataNeeded),
              ERROR_SUCCESS);
    const std::u16string key = u"SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\" + std::u16string(printer) +
                               u"\\PrinterDriverData";
    EXPECT_EQ(Names(key.c_str()), (std::vector<std::u16string>{u"Store", u"Other"}));
    std::vector<BYTE> bytes;
    EXPECT_EQ(Read(key.c_str(), u"store", type, bytes), static_cast<LONG>(ERROR_FILE_CORRUPT));
    HKEY opened = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &opened), ERROR_SUCCESS);
    char narrow[16];
    DWORD size = sizeof narrow;
    EXPECT_EQ(RegQueryValueExA(opened, "Store", nullptr, &type, reinterpret_cast<BYTE*>(narrow), &size),
              static_cast<LONG>(ERROR_FILE_CORRUPT));
    DWORD length = 64;
    size = sizeof data;
    EXPECT_EQ(RegEnumValueW(opened, 0, name, &length, nullptr, &type, data, &size), static_cast<LONG>(ERROR_FILE_CORRUPT));
    RegCloseKey(opened);
    // Set aside and told at the first load only; the hive written back keeps the damaged line as found.
    EXPECT_EQ(winplat::control::TakeNotices().size(), load == 0 ? 1u : 0u);
    EXPECT_EQ(FileText(Machine() + ".damaged.1"), text);
    EXPECT_FALSE(std::ifstream(Machine() + ".damaged.2").good());
    EXPECT_NE(FileText(Machine()).find(LineOf(text, "Store")), std::string::npos);
    reload();
  }
  // A write of the damaged value's bytes as they stood is a change: the value reads again.
  ASSERT_EQ(SetPrinterDataW(handle, const_cast<LPWSTR>(u"Store"), REG_BINARY, const_cast<BYTE*>(kBlob.data()),
                            static_cast<DWORD>(kBlob.size())),
            ERROR_SUCCESS);
  reload();
  DWORD type = 0, needed = 0;
  BYTE data[16] = {};
  EXPECT_EQ(GetPrinterDataW(handle, const_cast<LPWSTR>(u"Store"), &type, data, sizeof data, &needed), ERROR_SUCCESS);
  EXPECT_EQ(std::vector<BYTE>(data, data + needed), kBlob);
  EXPECT_EQ(LineOf(FileText(Machine()), "Store"), line);
  EXPECT_TRUE(winplat::control::TakeNotices().empty());
  // A damaged value is deleted as any other.
  WriteText(Machine(), text);
  reload();
  EXPECT_EQ(DeletePrinterDataW(handle, const_cast<LPWSTR>(u"Store")), ERROR_SUCCESS);
  EXPECT_EQ(GetPrinterDataW(handle, const_cast<LPWSTR>(u"Store"), &type, data, sizeof data, &needed),
            ERROR_FILE_NOT_FOUND);
  ClosePrinter(handle);
}

// A hive written before its lines carried checks reads as it did; its next write gives every value its
// check, and from then on a changed byte is found.
TEST_F(RegistryDamage, AHiveWithoutChecksReadsAndGainsThemAtItsNextWrite) {
  winplat::control::TakeNotices();
  WriteText(Machine(),
            "WINPLAT REGISTRY HIVE 1\n\n[Software]\n\n[Software\\Old]\n\"Count\"=dword:00000007\n"
            "\"Name\"=sz:\"Trevan 5150\"\n\"Blob\"=hex(3):01,ff,00,7a\n");
  Reload();
  DWORD type = 0;
  std::vector<BYTE> data;
  EXPECT_EQ(Read(u"Software\\Old", u"Count", type, data), ERROR_SUCCESS);
  EXPECT_EQ(data, (std::vector<BYTE>{7, 0, 0, 0}));
  EXPECT_EQ(Read(u"Software\\Old", u"Name", type, data), ERROR_SUCCESS);
  EXPECT_EQ(data, TextBytes(kText));
  EXPECT_EQ(Read(u"Software\\Old", u"Blob", type, data), ERROR_SUCCESS);
  EXPECT_EQ(data, kBlob);
  EXPECT_TRUE(winplat::control::TakeNotices().empty());
  EXPECT_FALSE(std::ifstream(Machine() + ".damaged.1").good());
  ASSERT_EQ(Write(u"Software\\Old", u"Count", REG_DWORD, {8, 0, 0, 0}), ERROR_SUCCESS);
  // Every line carries its check now: a byte of the blob changed is found.
  std::string text = FileText(Machine());
  const std::string blob = LineOf(text, "Blob");
  ASSERT_NE(blob.find("01,ff,00,7a"), std::string::npos) << blob;
  text.replace(text.find(blob) + blob.find("01,ff"), 5, "01,fe");
  WriteText(Machine(), text);
  Reload();
  EXPECT_EQ(Read(u"Software\\Old", u"Blob", type, data), static_cast<LONG>(ERROR_FILE_CORRUPT));
  EXPECT_EQ(Read(u"Software\\Old", u"Name", type, data), ERROR_SUCCESS);
  EXPECT_EQ(winplat::control::TakeNotices().size(), 1u);
}

// A value the registry wrote back as damaged stays damaged, and is not told again, whatever its line reads
// as now (a line end it was found with is gone), until a write puts a good value over it.
TEST_F(RegistryDamage, AValueKeptAsDamagedStaysDamagedUntilWritten) {
  winplat::control::TakeNotices();
  WriteText(Machine(),
            "WINPLAT REGISTRY HIVE 1\n\n[Software]\n\n[Software\\Kept]\n!\"Whole\"=dword:00000001\r\n"
            "!\"Torn\"=hex(3):01,0\n\"Good\"=dword:00000002\n");
  Reload();
  DWORD type = 0;
  std::vector<BYTE> data;
  EXPECT_EQ(Read(u"Software\\Kept", u"Whole", type, data), static_cast<LONG>(ERROR_FILE_CORRUPT));
  EXPECT_EQ(Read(u"Software\\Kept", u"Torn", type, data), static_cast<LONG>(ERROR_FILE_CORRUPT));
  EXPECT_EQ(Read(u"Software\\Kept", u"Good", type, data), ERROR_SUCCESS);
  EXPECT_EQ(Names(u"Software\\Kept"), (std::vector<std::u16string>{u"Whole", u"Torn", u"Good"}));
  EXPECT_TRUE(winplat::control::TakeNotices().empty());
  EXPECT_FALSE(std::ifstream(Machine() + ".damaged.1").good());
  ASSERT_EQ(Write(u"Software\\Kept", u"Whole", REG_DWORD, {3, 0, 0, 0}), ERROR_SUCCESS);
  Reload();
  EXPECT_EQ(Read(u"Software\\Kept", u"Whole", type, data), ERROR_SUCCESS);
  EXPECT_EQ(data, (std::vector<BYTE>{3, 0, 0, 0}));
  EXPECT_EQ(Read(u"Software\\Kept", u"Torn", type, data), static_cast<LONG>(ERROR_FILE_CORRUPT));
}

// A hive file that cannot be looked at is told with its cause: a link to itself loops.
TEST_F(RegistryDamage, AHiveThatLinksToItselfIsToldAsALoop) {
  const std::string file = Machine();
  std::remove(file.c_str());
  ASSERT_EQ(::symlink(file.c_str(), file.c_str()), 0);
  Reload();
  HKEY key = nullptr;
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SYSTEM", 0, KEY_READ, &key), static_cast<LONG>(ERROR_CANTREAD));
  const std::string problem = winplat::control::RegistryProblem();
  EXPECT_NE(problem.find(std::strerror(ELOOP)), std::string::npos) << problem;
  std::remove(file.c_str());
}

}  // namespace
