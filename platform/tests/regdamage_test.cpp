// A value whose line in the hive's file is damaged: found at read wherever the damage is, told to the
// caller as damaged (never as absent, never as other bytes), kept until it is written again; and a hive
// written before the lines carried checks.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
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

// The CRC-32 of a line's bytes, as its check line gives it.
std::string CheckLine(std::string_view line) {
  uint32_t c = 0xFFFFFFFFu;
  for (const unsigned char b : line) {
    c ^= b;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
  }
  char text[16];
  std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(~c));
  return text;
}

// What the machine's hive reads as, key by key: each value's answer and, where it reads, its bytes.
struct Seen {
  LONG status = ERROR_SUCCESS;
  DWORD type = 0;
  std::vector<BYTE> data;
  bool operator==(const Seen&) const = default;
};
using Tree = std::map<std::u16string, std::map<std::u16string, Seen>>;

void Walk(const std::u16string& path, Tree& tree) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.empty() ? nullptr : path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
    return;
  auto& values = tree[path];
  for (DWORD i = 0;; ++i) {
    WCHAR name[256];
    DWORD length = 256, size = 0;
    if (RegEnumValueW(key, i, name, &length, nullptr, nullptr, nullptr, &size) != ERROR_SUCCESS) break;
    Seen seen;
    DWORD needed = 0;
    seen.status = RegQueryValueExW(key, name, nullptr, &seen.type, nullptr, &needed);
    if (seen.status == ERROR_SUCCESS) {
      seen.data.assign(needed, 0);
      seen.status = RegQueryValueExW(key, name, nullptr, &seen.type, seen.data.data(), &needed);
    }
    if (seen.status != ERROR_SUCCESS) seen = Seen{seen.status, 0, {}};
    values[std::u16string(name, length)] = seen;
  }
  std::vector<std::u16string> subkeys;
  for (DWORD i = 0;; ++i) {
    WCHAR name[256];
    DWORD length = 256;
    if (RegEnumKeyExW(key, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    subkeys.emplace_back(name, length);
  }
  RegCloseKey(key);
  for (const auto& sub : subkeys) Walk(path.empty() ? sub : path + u"\\" + sub, tree);
}

Tree MachineTree() {
  Tree tree;
  Walk(u"", tree);
  return tree;
}

std::string Narrow(const std::u16string& text) { return std::string(text.begin(), text.end()); }

// A printer's key as the spooler keeps it, in small: the chunks of a store (their names a bit apart by
// construction), a count, a name, and a key beside it.
class RegistryFileDamage : public RegistryDamage {
 protected:
  void SetUp() override {
    RegistryDamage::SetUp();
    const char16_t* data = u"SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\P\\PrinterDriverData";
    ASSERT_EQ(Write(u"SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\P", u"Name", REG_SZ, TextBytes(u"P")),
              ERROR_SUCCESS);
    ASSERT_EQ(Write(data, u"366", REG_DWORD, {2, 0, 0, 0}), ERROR_SUCCESS);
    ASSERT_EQ(Write(data, u"366:0", REG_BINARY, {0x10, 0x20, 0x30}), ERROR_SUCCESS);
    ASSERT_EQ(Write(data, u"366:1", REG_BINARY, {0x40, 0x50}), ERROR_SUCCESS);
    ASSERT_EQ(Write(data, u"QuicksetPool:12", REG_BINARY, {0x41}), ERROR_SUCCESS);
    ASSERT_EQ(Write(data, u"QuicksetPool:16", REG_BINARY, {0x42}), ERROR_SUCCESS);
    ASSERT_EQ(Write(u"SYSTEM\\CurrentControlSet\\Control\\Print\\Forms", u"Tall", REG_BINARY, {1, 2}),
              ERROR_SUCCESS);
    winplat::control::TakeNotices();
  }
  // The hive file put in place with these bytes and read again: the notices it gave.
  std::vector<std::string> ReadAgain(const std::string& text) {
    for (int n = 1; n < 4; ++n) std::remove((Machine() + ".damaged." + std::to_string(n)).c_str());
    WriteText(Machine(), text);
    winplat::control::TakeNotices();
    Reload();
    tree_ = MachineTree();
    return winplat::control::TakeNotices();
  }
  Tree tree_;
};

// One bit flipped anywhere in the file (the header, a key line, a value line, a check line, a line end):
// the hive reads as it was, or the damage is told once with the file's bytes kept aside; every key is
// still there (never one made of a damaged line, never one lost with its values), a value that reads
// reads as it was written, and no more than the one line hit does not read.
TEST_F(RegistryFileDamage, EveryBitOfTheFileIsHarmlessOrFoundToldAndCostsNoMoreThanItsLine) {
  const std::string whole = FileText(Machine());
  const Tree reference = MachineTree();
  ASSERT_GT(reference.size(), 6u);
  // One bit of each byte, going round the eight from byte to byte; DRV_HIVE_FLIP_BITS=8 flips every bit
  // of every byte.
  const char* every = std::getenv("DRV_HIVE_FLIP_BITS");
  const int bits = every != nullptr && std::atoi(every) > 1 ? std::min(std::atoi(every), 8) : 1;
  size_t told = 0;
  for (size_t at = 0; at < whole.size(); ++at) {
    for (int flip = 0; flip < bits; ++flip) {
      const int bit = static_cast<int>((at + static_cast<size_t>(flip)) % 8);
      std::string text = whole;
      text[at] = static_cast<char>(text[at] ^ (1 << bit));
      const std::vector<std::string> notices = ReadAgain(text);
      const std::string where = "bit " + std::to_string(bit) + " of byte " + std::to_string(at) + ": " +
                                whole.substr(whole.rfind('\n', at == 0 ? 0 : at - 1) + 1, 60);
      if (tree_ == reference) {
        EXPECT_LE(notices.size(), 1u) << where;
        continue;
      }
      ++told;
      EXPECT_EQ(notices.size(), 1u) << "changed without a word, " << where;
      EXPECT_EQ(FileText(Machine() + ".damaged.1"), text) << where;
      size_t unread = 0;
      for (const auto& [path, values] : reference) {
        const auto key = tree_.find(path);
        if (key == tree_.end()) {
          ADD_FAILURE() << "the key " << Narrow(path) << " is lost, " << where;
          continue;
        }
        for (const auto& [name, seen] : values) {
          const auto value = key->second.find(name);
          if (value == key->second.end() || value->second.status != ERROR_SUCCESS)
            ++unread;
          else
            EXPECT_TRUE(value->second == seen) << Narrow(path) << " " << Narrow(name) << " reads changed, " << where;
        }
      }
      EXPECT_LE(unread, 1u) << where;
      for (const auto& [path, values] : tree_) {
        const auto key = reference.find(path);
        EXPECT_NE(key, reference.end()) << "a key " << Narrow(path) << " made of damage, " << where;
        if (key == reference.end()) continue;
        for (const auto& [name, seen] : values)
          EXPECT_TRUE(seen.status != ERROR_SUCCESS || key->second.count(name)) << Narrow(name) << ", " << where;
      }
    }
  }
  RecordProperty("told", static_cast<int>(told));
}

// The file as the version before the check lines wrote it: each value line with its check at its end
// (" #" and eight digits), each key line after an empty line; or, `withChecks` false, as one written
// before any check.
std::string EarlierForm(const std::string& text, bool withChecks) {
  std::istringstream in(text);
  std::string out, line, check;
  std::getline(in, line);
  out = line + "\n";
  std::getline(in, check);  // the header's
  while (std::getline(in, line)) {
    std::getline(in, check);
    if (line[0] == ';') continue;  // the end line: that form had none
    if (line[0] == '[')
      out += "\n" + line + "\n";
    else
      out += line + (withChecks ? " #" + check.substr(2, 8) : std::string()) + "\n";
  }
  return out;
}

// The files of both earlier forms read as this version wrote them, without a word; and a file this
// version writes reads back the same.
TEST_F(RegistryFileDamage, BothEarlierFormsStillRead) {
  const std::string whole = FileText(Machine());
  const Tree reference = MachineTree();
  for (const bool withChecks : {true, false}) {
    SCOPED_TRACE(withChecks ? "value lines with their checks at their ends" : "no checks");
    const std::string earlier = EarlierForm(whole, withChecks);
    ASSERT_EQ(earlier.find(";#"), std::string::npos);
    EXPECT_TRUE(ReadAgain(earlier).empty());
    EXPECT_TRUE(tree_ == reference);
    EXPECT_FALSE(std::filesystem::exists(Machine() + ".damaged.1"));
  }
  EXPECT_TRUE(ReadAgain(whole).empty());
  EXPECT_TRUE(tree_ == reference);
}

// A damaged line whose name, a bit off, is another value's costs no more than itself: the value that
// read stays, in either form of the file.
TEST_F(RegistryFileDamage, ADamagedLineNamedAsAnotherValueLeavesThatValue) {
  const std::string whole = FileText(Machine());
  const Tree reference = MachineTree();
  const std::u16string data = u"SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\P\\PrinterDriverData";
  struct Case {
    const char* line;  // the start of the damaged line
    const char* as;    // the name it reads with
    const char16_t* kept;
    const char16_t* lost;
  };
  const Case cases[] = {{"\"366:1\"=", "\"366:0\"=", u"366:0", u"366:1"},
                        {"\"QuicksetPool:16\"=", "\"QuicksetPool:12\"=", u"QuicksetPool:12", u"QuicksetPool:16"}};
  for (const bool checkLines : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.line) + (checkLines ? " with check lines" : " with checks at the lines' ends"));
      std::string text = checkLines ? whole : EarlierForm(whole, true);
      const size_t at = text.find(std::string("\n") + c.line);
      ASSERT_NE(at, std::string::npos);
      text.replace(at + 1, std::string(c.as).size(), c.as);
      EXPECT_EQ(ReadAgain(text).size(), 1u);
      const auto& values = tree_[data];
      ASSERT_TRUE(values.count(c.kept));
      EXPECT_TRUE(values.at(c.kept) == reference.at(data).at(c.kept)) << "the value that read was put aside";
      EXPECT_FALSE(values.count(c.lost) && values.at(c.lost).status == ERROR_SUCCESS);
    }
  }
}

// In a file whose lines carry checks, a value line without its check is damaged: a line end put into
// the bytes of a line, in either form with checks, never reads as a shorter value.
TEST_F(RegistryFileDamage, AValueLineWithoutItsCheckIsDamaged) {
  const std::string whole = FileText(Machine());
  const std::u16string data = u"SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\P\\PrinterDriverData";
  for (const bool checkLines : {true, false}) {
    SCOPED_TRACE(checkLines ? "check lines" : "checks at the lines' ends");
    std::string text = checkLines ? whole : EarlierForm(whole, true);
    const size_t at = text.find("\"366:0\"=hex(3):10,20");
    ASSERT_NE(at, std::string::npos);
    text.insert(at + std::string("\"366:0\"=hex(3):10,20").size(), "\n");
    EXPECT_EQ(ReadAgain(text).size(), 1u);
    EXPECT_EQ(tree_[data][u"366:0"].status, static_cast<LONG>(ERROR_FILE_CORRUPT));
    EXPECT_TRUE(tree_[data][u"366:1"].status == ERROR_SUCCESS);
  }
  // A check line lost with its line end: the line before it does not read.
  std::string text = whole;
  const size_t line = text.find("\"366:1\"=");
  const size_t check = text.find('\n', line) + 1;
  text.erase(check, text.find('\n', check) + 1 - check);
  EXPECT_EQ(ReadAgain(text).size(), 1u);
  EXPECT_EQ(tree_[data][u"366:1"].status, static_cast<LONG>(ERROR_FILE_CORRUPT));
  EXPECT_TRUE(tree_[data][u"366:0"].status == ERROR_SUCCESS);
}

// The notice counts the values found damaged in this read, not those marked as known before.
TEST_F(RegistryFileDamage, TheNoticeCountsTheValuesFoundDamaged) {
  std::string text = FileText(Machine());
  for (const char* line : {"\"366:0\"=hex(3):10", "\"QuicksetPool:12\"=hex(3):41"}) {
    const size_t at = text.find(line);
    ASSERT_NE(at, std::string::npos);
    text[at + std::string(line).size() - 1] ^= 0x02;
  }
  // A value written back as damaged, with its check line: known, not found again.
  const std::string known = "!\"Torn\"=hex(3):01,0";
  const size_t forms = text.find("[SYSTEM\\CurrentControlSet\\Control\\Print\\Forms]");
  ASSERT_NE(forms, std::string::npos);
  const size_t after = text.find('\n', text.find('\n', forms) + 1) + 1;
  text.insert(after, known + "\n;#" + CheckLine(known) + "\n");
  const std::vector<std::string> notices = ReadAgain(text);
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_NE(notices[0].find(" 2 values whose data could not be read "), std::string::npos) << notices[0];
  EXPECT_EQ(tree_[u"SYSTEM\\CurrentControlSet\\Control\\Print\\Forms"][u"Torn"].status,
            static_cast<LONG>(ERROR_FILE_CORRUPT));
}

// The lines of a file as the registry read them before the check lines: the header; empty lines and
// lines that begin with ';' skipped; a key line "[...]" of names between '\' (or a relative one,
// "[\<depth>\...]"), "%XX" escapes; a value line: a quoted name, '=', and "dword:" with eight hex
// digits, "sz:" and a quoted text to the line's end, or "hex(<type>):" and bytes between commas. False
// for the first line that reader would leave out; `values` counts those it keeps.
bool PreviousReaderKeepsEveryLine(const std::string& text, size_t& values, std::string& refused) {
  const auto hex = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
  const auto quoted = [&hex](const std::string& line, size_t& pos) {
    if (pos >= line.size() || line[pos] != '"') return false;
    for (++pos; pos < line.size();) {
      const char c = line[pos++];
      if (c == '"') return true;
      if (c != '\\') continue;
      if (pos >= line.size()) return false;
      const char e = line[pos++];
      if (e == 'x') {
        if (pos + 2 > line.size() || !hex(line[pos]) || !hex(line[pos + 1])) return false;
        pos += 2;
      } else if (std::string("\\\"nrt").find(e) == std::string::npos) {
        return false;
      }
    }
    return false;
  };
  std::istringstream in(text);
  std::string line;
  values = 0;
  if (!std::getline(in, line) || line != "WINPLAT REGISTRY HIVE 1") return refused = line, false;
  while (std::getline(in, line)) {
    refused = line;
    if (line.empty() || line[0] == ';') continue;
    if (line[0] == '[') {
      if (line.size() < 3 || line.back() != ']') return false;
      std::string path = line.substr(1, line.size() - 2);
      if (path[0] == '\\') {
        size_t digits = 1;
        while (digits < path.size() && std::isdigit(static_cast<unsigned char>(path[digits]))) ++digits;
        if (digits == 1 || digits >= path.size() || path[digits] != '\\') return false;
        path = path.substr(digits + 1);
      }
      if (path.empty() || path.front() == '\\' || path.back() == '\\' || path.find("\\\\") != std::string::npos)
        return false;
      for (size_t i = 0; i < path.size(); ++i)
        if (path[i] == '%' && (i + 2 >= path.size() || !hex(path[i + 1]) || !hex(path[i + 2]))) return false;
      continue;
    }
    size_t pos = 0;
    if (!quoted(line, pos) || pos >= line.size() || line[pos] != '=') return false;
    const std::string rest = line.substr(pos + 1);
    if (rest.rfind("dword:", 0) == 0) {
      if (rest.size() != 14) return false;
      for (size_t i = 6; i < 14; ++i)
        if (!hex(rest[i])) return false;
    } else if (rest.rfind("sz:", 0) == 0) {
      size_t p = 3;
      if (!quoted(rest, p) || p != rest.size()) return false;
    } else if (rest.rfind("hex(", 0) == 0) {
      const size_t close = rest.find("):");
      if (close == std::string::npos || close == 4 || close > 14) return false;
      for (size_t i = 4; i < close; ++i)
        if (!std::isdigit(static_cast<unsigned char>(rest[i]))) return false;
      const std::string bytes = rest.substr(close + 2);
      for (size_t i = 0; i < bytes.size(); i += 3) {
        if (i + 2 > bytes.size() || !hex(bytes[i]) || !hex(bytes[i + 1])) return false;
        if (i + 2 < bytes.size() && (bytes[i + 2] != ',' || i + 3 == bytes.size())) return false;
      }
    } else {
      return false;
    }
    ++values;
  }
  return true;
}

// A file this version writes is read whole by the reader of the version before: every line it holds is
// kept or skipped, and every value is kept (keys of long paths, escapes, every kind of data).
TEST_F(RegistryFileDamage, AFileThisVersionWritesIsReadWholeByThePreviousReader) {
  const std::u16string odd = u"Odd \"quoted\" \\ %]\t\x7f name";
  ASSERT_EQ(Write(u"Software\\Odd % ] key", odd.c_str(), REG_SZ, TextBytes(u"line\nbreak \"q\"")), ERROR_SUCCESS);
  ASSERT_EQ(Write(u"Software\\Odd % ] key", u"Empty", REG_BINARY, {}), ERROR_SUCCESS);
  ASSERT_EQ(Write(u"Software\\Odd % ] key", u"Multi", REG_MULTI_SZ, {'a', 0, 0, 0, 0, 0}), ERROR_SUCCESS);
  ASSERT_EQ(Write(u"Software\\Odd % ] key", u"Short", REG_DWORD, {1, 2}), ERROR_SUCCESS);
  // A path past the length a key line holds whole: its keys named by depth.
  std::u16string deep = u"Software";
  for (int n = 0; n < 6; ++n) deep += u"\\" + std::u16string(250, static_cast<char16_t>(u'a' + n));
  ASSERT_EQ(Write(deep.c_str(), u"Deep", REG_DWORD, {7, 0, 0, 0}), ERROR_SUCCESS);
  const std::string text = FileText(Machine());
  ASSERT_NE(text.find("[\\"), std::string::npos) << "no key line named by depth";
  size_t values = 0;
  std::string refused;
  EXPECT_TRUE(PreviousReaderKeepsEveryLine(text, values, refused)) << refused;
  size_t written = 0;
  for (const auto& [path, named] : MachineTree()) written += named.size();
  EXPECT_EQ(values, written);
}

// A key line changed in two bits (more than its check sets right): it does not read, and neither do the
// lines under it, but none of them leaves the file. The mended file keeps them as found, marked, and the
// registry names the key line and the copy of the file kept aside; writes to other keys keep them; the
// reader of the version before passes over them; and a person who sets the key line right (taking the
// marks away) has every value back.
TEST_F(RegistryFileDamage, AKeyLineChangedInTwoBitsKeepsItsLinesUntilSetRight) {
  const std::string whole = FileText(Machine());
  const Tree reference = MachineTree();
  struct Case {
    const char* name;
    const char* line;      // the key line's text, from its '['
    std::vector<size_t> at;  // the bytes of the line changed, each in its lowest bit
    const char16_t* key;   // the key whose values are under the line
  };
  const Case cases[] = {
      {"two letters of the data's key", "[SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\P\\PrinterDriverData]",
       {3, 40}, u"SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\P\\PrinterDriverData"},
      {"its '[' and a letter", "[SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\P\\PrinterDriverData]",
       {0, 60}, u"SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\P\\PrinterDriverData"},
      {"the forms' key: a letter and its ']'", "[SYSTEM\\CurrentControlSet\\Control\\Print\\Forms]", {10, 45},
       u"SYSTEM\\CurrentControlSet\\Control\\Print\\Forms"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string line = c.line;
    const size_t at = whole.find("\n" + line + "\n");
    ASSERT_NE(at, std::string::npos) << whole;
    std::string changed = line;
    for (const size_t byte : c.at) changed[byte] = static_cast<char>(changed[byte] ^ (byte == 0 ? 0x20 : 0x01));
    std::string text = whole;
    text.replace(at + 1, line.size(), changed);
    const std::vector<std::string> notices = ReadAgain(text);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_NE(notices[0].find("the key line \"" + changed + "\" did not read"), std::string::npos) << notices[0];
    EXPECT_EQ(tree_.count(c.key), 0u);
    const auto unread = winplat::control::UnreadKeyLines(HKEY_LOCAL_MACHINE);
    ASSERT_EQ(unread.size(), 1u);
    EXPECT_EQ(unread[0].text, changed);
    EXPECT_EQ(unread[0].kept, Machine() + ".damaged.1");
    // The names of the values under it, as its key held them.
    std::vector<std::u16string> names = unread[0].values;
    std::sort(names.begin(), names.end());
    std::vector<std::u16string> held;
    for (const auto& [name, seen] : reference.at(c.key)) held.push_back(name);
    EXPECT_EQ(names, held);
    EXPECT_EQ(FileText(Machine() + ".damaged.1"), text);
    // Every line under it is in the mended file, marked; and stays there through a write to another key
    // and the next read, which finds nothing new.
    ASSERT_EQ(Write(u"Software\\Other", u"After", REG_DWORD, {5, 0, 0, 0}), ERROR_SUCCESS);
    Reload();
    EXPECT_TRUE(winplat::control::TakeNotices().empty());
    const auto rewritten = winplat::control::UnreadKeyLines(HKEY_LOCAL_MACHINE);
    ASSERT_EQ(rewritten.size(), 1u);
    EXPECT_EQ(rewritten[0].kept, Machine() + ".damaged.1") << "the copy's name stays through a rewrite";
    std::string mended = FileText(Machine());
    const size_t block = mended.find("\n;!" + changed + "\n");
    ASSERT_NE(block, std::string::npos) << mended;
    const size_t under = text.find('\n', text.find('\n', at + 1) + 1) + 1;
    const size_t next = text.find("\n[", under);
    std::istringstream lines(text.substr(under, next == std::string::npos ? std::string::npos : next + 1 - under));
    size_t carried = 0;
    for (std::string l; std::getline(lines, l);) {
      if (l.rfind(";#", 0) == 0) continue;
      EXPECT_NE(mended.find("\n;+" + l + "\n", block), std::string::npos) << l;
      ++carried;
    }
    EXPECT_GE(carried, 1u);
    size_t values = 0;
    std::string refused;
    EXPECT_TRUE(PreviousReaderKeepsEveryLine(mended, values, refused)) << refused;
    // The version before writes the file again (its writer writes what its reader kept: no ';' line); this
    // version finds the kept lines again, and writes them marked.
    {
      std::istringstream in(mended);
      std::string previous;
      std::getline(in, previous);
      previous += "\n";
      for (std::string l; std::getline(in, l);) {
        if (l.empty() || l[0] == ';') continue;
        previous += (l[0] == '[' ? "\n" : "") + l + "\n";
      }
      ASSERT_EQ(previous.find(";!"), std::string::npos);
      EXPECT_TRUE(ReadAgain(previous).empty());
      const auto back = winplat::control::UnreadKeyLines(HKEY_LOCAL_MACHINE);
      ASSERT_EQ(back.size(), 1u);
      EXPECT_EQ(back[0].text, changed);
      EXPECT_EQ(back[0].kept, Machine() + ".damaged.1");
      EXPECT_EQ(tree_.count(u";kept"), 0u) << "the key that holds them a second time is not shown";
      ASSERT_EQ(Write(u"Software\\Other", u"Again", REG_DWORD, {6, 0, 0, 0}), ERROR_SUCCESS);
      EXPECT_EQ(FileText(Machine()).find("\n;!" + changed + "\n") != std::string::npos, true) << FileText(Machine());
      const auto block = [&changed](const std::string& text) {
        const size_t at = text.find("\n;!" + changed + "\n");
        return text.substr(at, text.find("\n;$end\n") - at);
      };
      EXPECT_EQ(block(FileText(Machine())), block(mended)) << "the kept lines as they were";
    }
    // Set right by hand: the key line's text as written (its check line was found whole), the marks and
    // the copy's name taken away.
    std::string repaired;
    std::istringstream in(mended);
    for (std::string l; std::getline(in, l);) {
      if (l.rfind(";@", 0) == 0) {
        std::getline(in, l);  // its check line
        continue;
      }
      if (l == ";!" + changed) l = line;
      else if (l.rfind(";+", 0) == 0) l.erase(0, 2);
      repaired += l + "\n";
    }
    EXPECT_TRUE(ReadAgain(repaired).empty()) << repaired;
    EXPECT_TRUE(winplat::control::UnreadKeyLines(HKEY_LOCAL_MACHINE).empty());
    for (const auto& [path, values] : reference) EXPECT_TRUE(tree_[path] == values) << Narrow(path);
    WriteText(Machine(), whole);
    Reload();
  }
}

// A value under a key line that did not read is named by the platform, a value known as damaged (its line
// kept marked '!') as well: the name is what tells whose lines the key line held.
TEST_F(RegistryFileDamage, AKeyLineThatDidNotReadNamesTheValuesUnderIt) {
  const std::string key = "[SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\P]";
  std::string text = FileText(Machine());
  const size_t value = text.find("\n\"Name\"=sz:\"P\"\n");
  ASSERT_NE(value, std::string::npos) << text;
  text[value + 12] = 'Q';  // its check kept: the value is damaged, and kept marked
  ASSERT_EQ(ReadAgain(text).size(), 1u);
  text = FileText(Machine());
  ASSERT_NE(text.find("\n!\"Name\"="), std::string::npos) << text;
  const size_t at = text.find("\n" + key + "\n");
  ASSERT_NE(at, std::string::npos) << text;
  std::string changed = key;
  for (const size_t byte : {3, 40}) changed[byte] = static_cast<char>(changed[byte] ^ 0x01);
  text.replace(at + 1, key.size(), changed);
  ASSERT_EQ(ReadAgain(text).size(), 1u);
  const auto unread = winplat::control::UnreadKeyLines(HKEY_LOCAL_MACHINE);
  ASSERT_EQ(unread.size(), 1u);
  EXPECT_EQ(unread[0].text, changed);
  EXPECT_EQ(unread[0].values, std::vector<std::u16string>{u"Name"});
}

}  // namespace

namespace {

// The records of a hive file as the registry writes it: each line with its check line, as one text.
std::vector<std::string> Records(const std::string& text) {
  std::vector<std::string> records;
  std::istringstream in(text);
  for (std::string line, check; std::getline(in, line);) {
    std::getline(in, check);
    records.push_back(line + "\n" + check + "\n");
  }
  return records;
}

std::string Joined(const std::vector<std::string>& records) {
  std::string text;
  for (const std::string& record : records) text += record;
  return text;
}

// What a read of a damaged file did to the tree against what was written: nothing (harmless), or, told,
// only values that read as written in their own keys and keys of the file's own.
void ExpectFoundOrHarmless(const Tree& reference, const Tree& tree, const std::vector<std::string>& notices,
                           const std::string& copy, const std::string& text, const std::string& where) {
  if (tree == reference) {
    EXPECT_LE(notices.size(), 1u) << where;
    return;
  }
  EXPECT_EQ(notices.size(), 1u) << "changed without a word, " << where;
  EXPECT_EQ(copy, text) << "the file was not kept aside, " << where;
  for (const auto& [path, values] : tree) {
    const auto key = reference.find(path);
    if (key == reference.end()) {
      EXPECT_TRUE(values.empty()) << "a key " << Narrow(path) << " made of damage holds values, " << where;
      continue;
    }
    for (const auto& [name, seen] : values) {
      if (seen.status != ERROR_SUCCESS) continue;
      const auto value = key->second.find(name);
      EXPECT_TRUE(value != key->second.end() && value->second == seen)
          << Narrow(path) << " " << Narrow(name) << " read into another key or changed, " << where;
    }
  }
}

// Whole lines of the file lost, doubled, moved, joined or cut off (a short write, lost blocks, a copy
// gone wrong): each record removed, doubled, swapped with the next; each line end removed; the file cut
// after each line end. Each is harmless or found and told, with the file kept aside, and never a value
// read into another key.
TEST_F(RegistryFileDamage, WholeLinesLostMovedDoubledOrCutOffAreFoundAndNoValueReadsInAnotherKey) {
  // A key line of a path past the full-path limit (named by depth) among them.
  std::u16string deep = u"Software";
  for (int n = 0; n < 5; ++n) deep += u"\\" + std::u16string(250, static_cast<char16_t>(u'a' + n));
  ASSERT_EQ(Write(deep.c_str(), u"Deep", REG_DWORD, {7, 0, 0, 0}), ERROR_SUCCESS);
  const std::string whole = FileText(Machine());
  const Tree reference = MachineTree();
  const std::vector<std::string> records = Records(whole);
  ASSERT_GT(records.size(), 15u);
  ASSERT_EQ(records.back(), ";$end\n" + records.back().substr(6)) << "the file ends in its end line";
  struct Damage {
    std::string what;
    std::string text;
  };
  std::vector<Damage> cases;
  for (size_t n = 0; n < records.size(); ++n) {
    std::vector<std::string> removed = records, doubled = records;
    removed.erase(removed.begin() + static_cast<std::ptrdiff_t>(n));
    doubled.insert(doubled.begin() + static_cast<std::ptrdiff_t>(n), records[n]);
    cases.push_back({"record " + std::to_string(n) + " removed", Joined(removed)});
    cases.push_back({"record " + std::to_string(n) + " doubled", Joined(doubled)});
    if (n + 1 < records.size()) {
      std::vector<std::string> swapped = records;
      std::swap(swapped[n], swapped[n + 1]);
      cases.push_back({"record " + std::to_string(n) + " swapped with the next", Joined(swapped)});
    }
  }
  for (size_t at = whole.find('\n'); at != std::string::npos; at = whole.find('\n', at + 1)) {
    cases.push_back({"the line end at " + std::to_string(at) + " removed", whole.substr(0, at) + whole.substr(at + 1)});
    if (at + 1 < whole.size()) cases.push_back({"cut after the line end at " + std::to_string(at), whole.substr(0, at + 1)});
  }
  size_t told = 0;
  for (const Damage& c : cases) {
    const std::vector<std::string> notices = ReadAgain(c.text);
    if (tree_ != reference) ++told;
    ExpectFoundOrHarmless(reference, tree_, notices, FileText(Machine() + ".damaged.1"), c.text, c.what);
  }
  RecordProperty("told", static_cast<int>(told));
}

// The damaged key line's marks in the file and its copy's name stay through every rewrite; lines under a
// key line that did not read never read against the key line before it, relative key lines among them.
TEST_F(RegistryFileDamage, LinesUnderAKeyLineThatDidNotReadReadInNoOtherKeyRelativeOnesAmongThem) {
  // Two keys past the full-path limit, siblings: the second one's key line is named by depth below the
  // first's path, while the full path of their parent stands on a line of its own.
  std::u16string parent = u"Software";
  for (int n = 0; n < 4; ++n) parent += u"\\" + std::u16string(250, static_cast<char16_t>(u'a' + n));
  ASSERT_EQ(Write((parent + u"\\First").c_str(), u"F", REG_DWORD, {1, 0, 0, 0}), ERROR_SUCCESS);
  ASSERT_EQ(Write((parent + u"\\First\\" + std::u16string(30, u'x')).c_str(), u"X", REG_DWORD, {2, 0, 0, 0}), ERROR_SUCCESS);
  ASSERT_EQ(Write((parent + u"\\Second").c_str(), u"S", REG_DWORD, {3, 0, 0, 0}), ERROR_SUCCESS);
  ASSERT_EQ(Write((parent + u"\\Second\\" + std::u16string(30, u'y')).c_str(), u"Y", REG_DWORD, {4, 0, 0, 0}),
            ERROR_SUCCESS);
  const std::string whole = FileText(Machine());
  const std::string second = "\\Second]\n";
  const size_t line = whole.rfind('\n', whole.find(second)) + 1;
  const size_t relative = whole.find("\\" + std::string(30, 'y') + "]");
  ASSERT_NE(relative, std::string::npos) << whole;
  ASSERT_EQ(whole.substr(whole.rfind('\n', relative) + 1, 2), "[\\") << "a key line named by depth";
  // The key line of Second changed in two bits: not set right.
  std::string text = whole;
  text[line + 1] ^= 0x01;
  text[line + 3] ^= 0x01;
  const std::vector<std::string> notices = ReadAgain(text);
  ASSERT_EQ(notices.size(), 1u);
  const Tree tree = tree_;
  for (const auto& [path, values] : tree) {
    EXPECT_EQ(values.count(u"Y"), 0u) << "read into " << Narrow(path);
    EXPECT_EQ(values.count(u"S"), 0u) << "read into " << Narrow(path);
  }
  EXPECT_EQ(tree.at(parent + u"\\First\\" + std::u16string(30, u'x')).count(u"X"), 1u);
  const auto unread = winplat::control::UnreadKeyLines(HKEY_LOCAL_MACHINE);
  ASSERT_EQ(unread.size(), 1u);
  EXPECT_EQ(unread[0].under, 3u) << "its value, the relative key line and its value";
}

// The notice of a read that set a key line right says so, and counts it; a line end made inside a key
// line of any of its bits is set right (a byte one bit from a line end: 'J', '*'); a key line that did not
// read is shown without its control bytes.
TEST_F(RegistryFileDamage, AKeyLineSetRightIsToldAndCountedAndAnUnreadOneIsShownPrintable) {
  ASSERT_EQ(Write(u"Software\\Jobs*", u"Held", REG_DWORD, {9, 0, 0, 0}), ERROR_SUCCESS);
  const std::string whole = FileText(Machine());
  const Tree reference = MachineTree();
  const std::string key = "[Software\\Jobs*]";
  const size_t at = whole.find("\n" + key + "\n") + 1;
  ASSERT_NE(at, 0u);
  struct Case {
    const char* name;
    size_t byte;  // of the key line
    char to;
  };
  const Case cases[] = {{"a letter changed", 3, 'F'},
                        {"'J' made a line end", 10, '\n'},
                        {"'*' made a line end", 14, '\n'}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string text = whole;
    text[at + c.byte] = c.to;
    const std::vector<std::string> notices = ReadAgain(text);
    EXPECT_TRUE(tree_ == reference);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_NE(notices[0].find(" 1 line found changed was set right by its check"), std::string::npos) << notices[0];
  }
  // Two bits: one of them makes a control byte.
  std::string text = whole;
  text[at + 1] = static_cast<char>(text[at + 1] ^ 0x40);  // 'S' to 0x13
  text[at + 11] = static_cast<char>(text[at + 11] ^ 0x01);
  const std::vector<std::string> notices = ReadAgain(text);
  ASSERT_EQ(notices.size(), 1u);
  for (const char c : notices[0]) EXPECT_TRUE(c == '\n' || static_cast<unsigned char>(c) >= 0x20) << notices[0];
  EXPECT_NE(notices[0].find("the key line \"[?oftware\\Jnbs*]\" did not read"), std::string::npos) << notices[0];
}

// A damaged file whose bytes the newest copy holds already is kept as that copy, whatever older copies
// hold; an empty file of the highest copy name stops no copy; and a file whose copy could not be kept is
// never written over: a change fails with the cause.
TEST_F(RegistryFileDamage, CopiesOfADamagedFileFollowOneRule) {
  const std::string whole = FileText(Machine());
  std::string text = whole;
  text[text.find("\"Tall\"=hex(3):01,02") + 17] ^= 0x01;
  for (int n = 1; n < 100; ++n) std::remove((Machine() + ".damaged." + std::to_string(n)).c_str());
  WriteText(Machine() + ".damaged.1", text);
  WriteText(Machine() + ".damaged.2", whole);
  WriteText(Machine() + ".damaged.3", text);
  WriteText(Machine() + ".damaged.99999", "");
  WriteText(Machine(), text);
  winplat::control::TakeNotices();
  Reload();
  MachineTree();
  std::vector<std::string> notices = winplat::control::TakeNotices();
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_NE(notices[0].find("is kept as " + Machine() + ".damaged.3;"), std::string::npos) << notices[0];
  EXPECT_FALSE(std::filesystem::exists(Machine() + ".damaged.4"));
  // Other bytes: the next name after the newest, past the empty file of the highest number; the oldest
  // let go (the empty file among them).
  std::string other = whole;
  other[other.find("\"366\"=dword:00000002") + 19] ^= 0x01;
  WriteText(Machine(), other);
  Reload();
  MachineTree();
  notices = winplat::control::TakeNotices();
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_NE(notices[0].find("is kept as " + Machine() + ".damaged.4"), std::string::npos) << notices[0];
  EXPECT_EQ(FileText(Machine() + ".damaged.4"), other);
  EXPECT_FALSE(std::filesystem::exists(Machine() + ".damaged.99999"));
  for (int n = 1; n < 5; ++n) std::remove((Machine() + ".damaged." + std::to_string(n)).c_str());
}

// A copy of the hive's file kept aside is asked for a value by the registry's own reading of it: names
// with quotes and escapes, a damaged line of that name, and a key of its own.
TEST_F(RegistryFileDamage, AKeptCopyIsAskedForAValueByItsKeyAndName) {
  const char16_t* forms = u"SYSTEM\\CurrentControlSet\\Control\\Print\\Forms";
  ASSERT_EQ(Write(forms, u"Box \"Q\"", REG_BINARY, {5, 6}), ERROR_SUCCESS);
  ASSERT_EQ(Write(forms, u"Back\\slash", REG_BINARY, {7}), ERROR_SUCCESS);
  const std::string whole = FileText(Machine());
  std::string text = whole;
  const size_t box = text.find("\"Box \\\"Q\\\"\"=hex(3):05,06");
  ASSERT_NE(box, std::string::npos) << text;
  text[box + 22] ^= 0x01;
  ReadAgain(text);
  EXPECT_EQ(tree_[forms][u"Box \"Q\""].status, static_cast<LONG>(ERROR_FILE_CORRUPT));
  const std::string copy = Machine() + ".damaged.1";
  struct Case {
    const char16_t* key;
    const char16_t* name;
    bool held;
  };
  const Case cases[] = {{forms, u"Box \"Q\"", true},    {forms, u"Back\\slash", true},
                        {forms, u"Tall", true},         {forms, u"Box", false},
                        {forms, u"Box \\\"Q\\\"", false}, {u"SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\P", u"Tall", false}};
  for (const Case& c : cases) {
    EXPECT_EQ(winplat::control::KeptCopyHolding(HKEY_LOCAL_MACHINE, c.key, c.name), c.held ? copy : std::string())
        << Narrow(c.name);
  }
  std::remove(copy.c_str());
}

// A hive kept in memory (a run's own state) with lines kept as found: a transaction's rollback returns to
// the hive with them, and a damaged hive whose copy cannot be kept (in memory there is no file to copy)
// is never written over: a change fails with the cause, and its bytes stay as they were.
TEST_F(RegistryFileDamage, AHiveInMemoryKeepsItsKeptLinesThroughARollbackAndIsNotWrittenOverWithoutACopy) {
  std::string whole = FileText(Machine());
  std::string changed = "[SYSTEM\\CurrentControlSet\\Control\\Print\\Forms]";
  const size_t forms = whole.find("\n" + changed + "\n") + 1;
  ASSERT_NE(forms, 0u);
  changed[5] ^= 0x01;
  changed[9] ^= 0x01;
  std::string damaged = whole;
  damaged.replace(forms, changed.size(), changed);
  // The damaged file read once on disk: its mended form keeps the key line and its lines, marked.
  ReadAgain(damaged);
  const std::string kept = FileText(Machine());
  ASSERT_NE(kept.find(";!" + changed + "\n"), std::string::npos) << kept;
  winplat::control::SetRoot(Root() + "/memory", winplat::control::StateKeeping::Memory);
  const std::string file = winplat::control::HiveFile(HKEY_LOCAL_MACHINE);
  ASSERT_TRUE(winplat::control::WriteStateFile(file, kept));
  winplat::control::Reset();
  ASSERT_EQ(Write(u"Software\\Before", u"B", REG_DWORD, {1, 0, 0, 0}), ERROR_SUCCESS);
  ASSERT_EQ(RegBeginTransaction(0), ERROR_SUCCESS);
  ASSERT_EQ(Write(u"Software\\Inside", u"I", REG_DWORD, {2, 0, 0, 0}), ERROR_SUCCESS);
  ASSERT_EQ(RegRollbackTransaction(), ERROR_SUCCESS);
  std::string bytes;
  winplat::control::Reset();
  ASSERT_TRUE(winplat::control::ReadStateFile(file, bytes));
  EXPECT_NE(bytes.find(";!" + changed + "\n"), std::string::npos) << bytes;
  EXPECT_NE(bytes.find("[Software\\Before]"), std::string::npos) << bytes;
  EXPECT_EQ(winplat::control::UnreadKeyLines(HKEY_LOCAL_MACHINE).size(), 1u);
  // Damaged bytes with no copy kept: nothing is written over them.
  ASSERT_TRUE(winplat::control::WriteStateFile(file, damaged));
  winplat::control::Reset();
  winplat::control::TakeNotices();
  EXPECT_EQ(Write(u"Software\\After", u"A", REG_DWORD, {3, 0, 0, 0}), static_cast<LONG>(ERROR_CANTWRITE));
  winplat::control::Reset();
  ASSERT_TRUE(winplat::control::ReadStateFile(file, bytes));
  EXPECT_EQ(bytes, damaged);
  const std::vector<std::string> notices = winplat::control::TakeNotices();
  ASSERT_FALSE(notices.empty());
  EXPECT_NE(notices[0].find("could not be set aside"), std::string::npos) << notices[0];
}

// Every line kept as found stays kept: a line end among them changed into another byte costs none of
// them; and a key line doubled without its check line costs nothing (it is no key line that did not read).
TEST_F(RegistryFileDamage, KeptLinesStayKeptAndADoubledKeyLineIsNoUnreadOne) {
  const std::string whole = FileText(Machine());
  const Tree reference = MachineTree();
  std::string changed = "[SYSTEM\\CurrentControlSet\\Control\\Print\\Forms]";
  const size_t forms = whole.find("\n" + changed + "\n") + 1;
  ASSERT_NE(forms, 0u);
  // Doubled without its check line.
  std::string doubled = whole;
  doubled.insert(forms, changed + "\n");
  ReadAgain(doubled);
  EXPECT_TRUE(tree_ == reference);
  EXPECT_TRUE(winplat::control::UnreadKeyLines(HKEY_LOCAL_MACHINE).empty());
  // Kept as found, marked; each line end among the kept lines changed.
  changed[5] ^= 0x01;
  changed[9] ^= 0x01;
  std::string damaged = whole;
  damaged.replace(forms, changed.size(), changed);
  ReadAgain(damaged);
  const std::string kept = FileText(Machine());
  const size_t first = kept.find("\n;!" + changed + "\n") + 1;
  const size_t end = kept.find("\n;$end\n") + 1;
  ASSERT_NE(first, 0u);
  const std::string block = kept.substr(first, end - first);
  for (size_t at = first; at < end; ++at) {
    if (kept[at] != '\n') continue;
    SCOPED_TRACE("the line end at " + std::to_string(at - first) + " of the kept lines");
    std::string text = kept;
    text[at] = '*';
    ReadAgain(text);
    const auto unread = winplat::control::UnreadKeyLines(HKEY_LOCAL_MACHINE);
    ASSERT_EQ(unread.size(), 1u);
    EXPECT_EQ(unread[0].text, changed);
    EXPECT_EQ(unread[0].under, 1u);
    ASSERT_EQ(Write(u"Software\\Other", u"After", REG_DWORD, {5, 0, 0, 0}), ERROR_SUCCESS);
    const std::string after = FileText(Machine());
    const size_t again = after.find("\n;!" + changed + "\n") + 1;
    ASSERT_NE(again, 0u) << after;
    EXPECT_EQ(after.substr(again, after.find("\n;$end\n") + 1 - again), block);
  }
}

}  // namespace
