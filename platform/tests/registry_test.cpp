#include "winplat/registry.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "support/platform_fixture.h"
#include "winplat/control.h"
#include "winplat/errors.h"

namespace {

class Registry : public drvtest::PlatformFixture {
 protected:
  HKEY Create(HKEY root, const char16_t* path) {
    HKEY key = nullptr;
    EXPECT_EQ(RegCreateKeyExW(root, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr), ERROR_SUCCESS);
    return key;
  }
  static LONG SetString(HKEY key, const char16_t* name, std::u16string value) {
    return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                          static_cast<DWORD>((value.size() + 1) * 2));
  }
  static LONG SetDword(HKEY key, const char16_t* name, DWORD value) {
    return RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), 4);
  }
  static std::string FileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
};

TEST_F(Registry, QuerySizeProbeMoreDataAndMissingValue) {
  HKEY key = Create(HKEY_CURRENT_USER, u"Software\\Test");
  ASSERT_EQ(SetString(key, u"Name", u"Trevan"), ERROR_SUCCESS);
  DWORD type = 0, size = 0;
  EXPECT_EQ(RegQueryValueExW(key, u"Name", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_SZ);
  EXPECT_EQ(size, 14u);
  WCHAR small[3];
  size = sizeof small;
  EXPECT_EQ(RegQueryValueExW(key, u"Name", nullptr, &type, reinterpret_cast<BYTE*>(small), &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, 14u);
  WCHAR text[16];
  size = sizeof text;
  EXPECT_EQ(RegQueryValueExW(key, u"Name", nullptr, nullptr, reinterpret_cast<BYTE*>(text), &size), ERROR_SUCCESS);
  EXPECT_EQ(std::u16string(text), u"Trevan");
  EXPECT_EQ(RegQueryValueExW(key, u"Missing", nullptr, &type, nullptr, &size), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegQueryValueExW(key, u"Name", nullptr, &type, reinterpret_cast<BYTE*>(text), nullptr),
            ERROR_INVALID_PARAMETER);

  // The narrow form converts string data to the ANSI code page.
  char narrow[16];
  size = sizeof narrow;
  EXPECT_EQ(RegQueryValueExA(key, "NAME", nullptr, &type, reinterpret_cast<BYTE*>(narrow), &size), ERROR_SUCCESS);
  EXPECT_EQ(size, 7u);
  EXPECT_STREQ(narrow, "Trevan");
  RegCloseKey(key);
}

TEST_F(Registry, NamesAreCaseInsensitiveAndKeepTheirCase) {
  HKEY key = Create(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Varnell\\QX Selvin Drivers");
  ASSERT_EQ(SetDword(key, u"EnableDevmodeAppflag", 1), ERROR_SUCCESS);
  ASSERT_EQ(SetDword(key, u"ENABLEDEVMODEAPPFLAG", 2), ERROR_SUCCESS);  // the same value
  RegCloseKey(key);

  HKEY opened = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"software\\VARNELL\\qx selvin drivers", 0, KEY_READ, &opened),
            ERROR_SUCCESS);
  DWORD value = 0, size = 4;
  EXPECT_EQ(RegQueryValueExW(opened, u"enabledevmodeappflag", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size),
            ERROR_SUCCESS);
  EXPECT_EQ(value, 2u);
  WCHAR name[64];
  DWORD length = 64;
  EXPECT_EQ(RegEnumValueW(opened, 0, name, &length, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
  EXPECT_EQ(std::u16string(name, length), u"EnableDevmodeAppflag");
  length = 64;
  EXPECT_EQ(RegEnumValueW(opened, 1, name, &length, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
  RegCloseKey(opened);

  HKEY parent = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Varnell", 0, KEY_READ, &parent), ERROR_SUCCESS);
  length = 64;
  EXPECT_EQ(RegEnumKeyExW(parent, 0, name, &length, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
  EXPECT_EQ(std::u16string(name, length), u"QX Selvin Drivers");
  length = 5;
  EXPECT_EQ(RegEnumKeyExW(parent, 0, name, &length, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
  RegCloseKey(parent);
}

TEST_F(Registry, EnumerationKeepsCreationOrderOfValuesAndNameOrderOfKeys) {
  HKEY key = Create(HKEY_CURRENT_USER, u"Order");
  for (const char16_t* name : {u"b", u"a", u"C"}) SetDword(key, name, 0);
  for (const char16_t* sub : {u"zeta", u"Alpha", u"beta"}) RegCloseKey(Create(key, sub));
  std::vector<std::u16string> values, keys;
  WCHAR name[16];
  DWORD length = 16;
  for (DWORD i = 0; RegEnumValueW(key, i, name, &(length = 16), nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS; ++i)
    values.emplace_back(name, length);
  for (DWORD i = 0; RegEnumKeyExW(key, i, name, &(length = 16), nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS; ++i)
    keys.emplace_back(name, length);
  EXPECT_EQ(values, (std::vector<std::u16string>{u"b", u"a", u"C"}));
  EXPECT_EQ(keys, (std::vector<std::u16string>{u"Alpha", u"beta", u"zeta"}));

  DWORD type = 0, size = 1;
  BYTE small[1];
  length = 16;
  EXPECT_EQ(RegEnumValueW(key, 0, name, &length, nullptr, &type, small, &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, 4u);
  RegCloseKey(key);
}

TEST_F(Registry, DeletingKeysAndValues) {
  HKEY key = Create(HKEY_CURRENT_USER, u"A\\B\\C");
  SetDword(key, u"v", 1);
  EXPECT_EQ(RegDeleteValueW(key, u"V"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteValueW(key, u"V"), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, u"A\\B"), ERROR_ACCESS_DENIED) << "a key with subkeys stays";
  EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, u"a\\b\\c"), ERROR_SUCCESS);
  DWORD size = 0;
  EXPECT_EQ(RegQueryValueExW(key, u"v", nullptr, nullptr, nullptr, &size), ERROR_KEY_DELETED);
  RegCloseKey(key);
  HKEY gone = nullptr;
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"A\\B\\C", 0, KEY_READ, &gone), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegCloseKey(gone), ERROR_INVALID_HANDLE);
}

// A handle names its key by its path, in the hive as it stands: once the key is deleted the handle
// answers ERROR_KEY_DELETED, once a key of that path is made again it reads that key, and after a
// rollback, or a hive file replaced and read again, it reads the key that the hive then holds.
TEST_F(Registry, AHandleReadsTheKeyOfItsPathInTheHiveAsItStands) {
  const auto read = [](HKEY key) -> int64_t {
    DWORD value = 0, size = sizeof value;
    const LONG r = RegQueryValueExW(key, u"v", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size);
    return r == ERROR_SUCCESS ? int64_t{value} : -int64_t{r};
  };
  const auto makeAgain = [this](DWORD value) {
    HKEY made = Create(HKEY_CURRENT_USER, u"Kept\\Key");
    EXPECT_EQ(SetDword(made, u"v", value), ERROR_SUCCESS);
    RegCloseKey(made);
  };
  HKEY key = Create(HKEY_CURRENT_USER, u"Kept\\Key");
  ASSERT_EQ(SetDword(key, u"v", 1), ERROR_SUCCESS);
  ASSERT_EQ(read(key), 1);

  ASSERT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, u"Kept\\Key"), ERROR_SUCCESS);
  EXPECT_EQ(read(key), -int64_t{ERROR_KEY_DELETED}) << "deleted";
  makeAgain(2);
  EXPECT_EQ(read(key), 2) << "made again";

  // Rolled back: a change of the key, and the key deleted and made again.
  ASSERT_EQ(RegBeginTransaction(), ERROR_SUCCESS);
  EXPECT_EQ(SetDword(key, u"v", 3), ERROR_SUCCESS);
  EXPECT_EQ(read(key), 3);
  ASSERT_EQ(RegRollbackTransaction(), ERROR_SUCCESS);
  EXPECT_EQ(read(key), 2) << "a change rolled back";
  ASSERT_EQ(RegBeginTransaction(), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, u"Kept\\Key"), ERROR_SUCCESS);
  makeAgain(4);
  EXPECT_EQ(read(key), 4);
  ASSERT_EQ(RegRollbackTransaction(), ERROR_SUCCESS);
  EXPECT_EQ(read(key), 2) << "the key made again rolled back";

  // The hive file replaced: read again, the key as the file holds it.
  const std::string hive = winplat::control::HiveFile(HKEY_CURRENT_USER);
  std::string text;
  ASSERT_TRUE(winplat::control::ReadStateFile(hive, text));
  ASSERT_EQ(SetDword(key, u"v", 5), ERROR_SUCCESS);
  ASSERT_TRUE(winplat::control::WriteStateFile(hive, text));
  EXPECT_EQ(read(key), 2) << "the hive file replaced";
  RegCloseKey(key);
}

// A key opened by its path again and again is the key of that path in the hive as it stands: after the
// key was deleted, made again, its change rolled back, its hive file replaced, from the root and from a
// handle of its parent, and in any case of its name.
TEST_F(Registry, APathOpenedAgainFindsItsKeyInTheHiveAsItStands) {
  const auto read = [](HKEY root, const char16_t* path) -> int64_t {
    HKEY key = nullptr;
    if (LONG r = RegOpenKeyExW(root, path, 0, KEY_READ, &key)) return -int64_t{r};
    DWORD value = 0, size = sizeof value;
    const LONG r = RegQueryValueExW(key, u"v", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size);
    RegCloseKey(key);
    return r == ERROR_SUCCESS ? int64_t{value} : -int64_t{r};
  };
  const auto make = [this](DWORD value) {
    HKEY made = Create(HKEY_CURRENT_USER, u"Found\\Key");
    EXPECT_EQ(SetDword(made, u"v", value), ERROR_SUCCESS);
    RegCloseKey(made);
  };
  const auto readEveryWay = [&read](int64_t expected) {
    EXPECT_EQ(read(HKEY_CURRENT_USER, u"Found\\Key"), expected);
    EXPECT_EQ(read(HKEY_CURRENT_USER, u"FOUND\\key\\"), expected) << "another case";
    HKEY parent = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Found", 0, KEY_READ, &parent), ERROR_SUCCESS);
    EXPECT_EQ(read(parent, u"Key"), expected) << "from the parent";
    RegCloseKey(parent);
  };
  make(1);
  for (int again = 0; again < 2; ++again) readEveryWay(1);

  ASSERT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, u"Found\\Key"), ERROR_SUCCESS);
  readEveryWay(-int64_t{ERROR_FILE_NOT_FOUND});
  make(2);
  readEveryWay(2);

  ASSERT_EQ(RegBeginTransaction(), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, u"Found\\Key"), ERROR_SUCCESS);
  make(3);
  readEveryWay(3);
  ASSERT_EQ(RegRollbackTransaction(), ERROR_SUCCESS);
  readEveryWay(2);

  const std::string hive = winplat::control::HiveFile(HKEY_CURRENT_USER);
  ASSERT_TRUE(winplat::control::WriteStateFile(
      hive, "WINPLAT REGISTRY HIVE 1\n\n[Found]\n\n[Found\\Key]\n\"v\"=dword:00000005\n"));
  readEveryWay(5);
}

TEST_F(Registry, WritesNeedSetValueAccess) {
  RegCloseKey(Create(HKEY_CURRENT_USER, u"Locked"));
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Locked", 0, KEY_READ, &key), ERROR_SUCCESS);
  EXPECT_EQ(SetDword(key, u"v", 1), ERROR_ACCESS_DENIED);
  RegCloseKey(key);
}

TEST_F(Registry, AFreshUserProfileHoldsTheMeasurementSystemOfTheUsersLocale) {
  // The user's "iMeasure" as the sheets read it.
  const auto measure = [] {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, u"Control Panel\\International", 0, KEY_READ, &key) != ERROR_SUCCESS)
      return std::u16string(u"(no key)");
    char16_t text[8] = {};
    DWORD type = 0, size = sizeof text - sizeof(char16_t);
    const LONG result = RegQueryValueExW(key, u"iMeasure", nullptr, &type, reinterpret_cast<BYTE*>(text), &size);
    RegCloseKey(key);
    return result == ERROR_SUCCESS && type == REG_SZ ? std::u16string(text) : std::u16string(u"(no value)");
  };
  const struct {
    LANGID language;
    const char16_t* measure;  // "1" the United States system, "0" metric
  } cases[] = {{0x0409, u"1"}, {0x540A, u"1"}, {0x0809, u"0"}, {0x0407, u"0"}, {0x040C, u"0"}, {0x0411, u"0"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language);
    std::remove(winplat::control::HiveFile(HKEY_CURRENT_USER).c_str());
    Reload();
    winplat::control::SetLanguage(c.language);
    EXPECT_EQ(measure(), c.measure);
  }
  // A profile that holds the user's own choice keeps it, whatever the language.
  HKEY key = Create(HKEY_CURRENT_USER, u"Control Panel\\International");
  ASSERT_EQ(SetString(key, u"iMeasure", u"1"), ERROR_SUCCESS);
  RegCloseKey(key);
  Reload();
  winplat::control::SetLanguage(0x0407);
  EXPECT_EQ(measure(), u"1");
}

TEST_F(Registry, HiveIsReadableTextAndSurvivesAReload) {
  HKEY key = Create(HKEY_CURRENT_USER, u"Control Panel\\International");
  SetString(key, u"sDecimal", u",");
  SetDword(key, u"iDigits", 3);
  const BYTE blob[] = {0x01, 0xff, 0x00};
  RegSetValueExW(key, u"Blob \"quoted\"", 0, REG_BINARY, blob, sizeof blob);
  RegSetValueExW(key, u"Unterminated", 0, REG_SZ, reinterpret_cast<const BYTE*>(u"ab"), 4);
  RegCloseKey(key);

  EXPECT_EQ(FileText(winplat::control::HiveFile(HKEY_CURRENT_USER)),
            "WINPLAT REGISTRY HIVE 1\n;#accde8d9accde8d900000000\n"
            "[Control Panel]\n;#c44943a669e513e600000000\n"
            "[Control Panel\\International]\n;#67c1c2bed4981a8b00000000\n"
            "\"iMeasure\"=sz:\"1\"\n;#f91ced699c36be3ed4981a8b\n"
            "\"sDecimal\"=sz:\",\"\n;#90ea0b404432316dd4981a8b\n"
            "\"iDigits\"=dword:00000003\n;#883e932f1bde686ed4981a8b\n"
            "\"Blob \\\"quoted\\\"\"=hex(3):01,ff,00\n;#7a1baee91739eb74d4981a8b\n"
            "\"Unterminated\"=hex(1):61,00,62,00\n;#5063d0e131b81437d4981a8b\n"
            ";$end\n;#c03eac400154a00400000000\n");

  Reload();
  HKEY reopened = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Control Panel\\International", 0, KEY_READ, &reopened), ERROR_SUCCESS);
  BYTE data[8];
  DWORD type = 0, size = sizeof data;
  ASSERT_EQ(RegQueryValueExW(reopened, u"Blob \"quoted\"", nullptr, &type, data, &size), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_BINARY);
  EXPECT_EQ(std::vector<BYTE>(data, data + size), std::vector<BYTE>(blob, blob + 3));
  size = sizeof data;
  ASSERT_EQ(RegQueryValueExW(reopened, u"Unterminated", nullptr, &type, data, &size), ERROR_SUCCESS);
  EXPECT_EQ(size, 4u);
  EXPECT_EQ(type, REG_SZ);
  RegCloseKey(reopened);
}

TEST_F(Registry, InterruptedWriteLeavesTheOldHive) {
  HKEY key = Create(HKEY_CURRENT_USER, u"Software\\Test");
  ASSERT_EQ(SetDword(key, u"Count", 1), ERROR_SUCCESS);
  const std::string before = FileText(winplat::control::HiveFile(HKEY_CURRENT_USER));

  winplat::control::InjectFault(winplat::control::Fault::HiveWrite);
  EXPECT_EQ(SetDword(key, u"Count", 2), static_cast<LONG>(ERROR_CANTWRITE));
  EXPECT_EQ(FileText(winplat::control::HiveFile(HKEY_CURRENT_USER)), before);
  DWORD value = 0, size = 4;
  EXPECT_EQ(RegQueryValueExW(key, u"Count", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size), ERROR_SUCCESS);
  EXPECT_EQ(value, 1u) << "the failed change is not kept in memory either";
  RegCloseKey(key);

  Reload();
  HKEY reopened = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Test", 0, KEY_READ, &reopened), ERROR_SUCCESS);
  EXPECT_EQ(RegQueryValueExW(reopened, u"Count", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size), ERROR_SUCCESS);
  EXPECT_EQ(value, 1u);
  RegCloseKey(reopened);
}

TEST_F(Registry, AValueWrittenAgainAsItStandsLeavesTheHiveFileAlone) {
  HKEY key = Create(HKEY_CURRENT_USER, u"Software\\Test");
  ASSERT_EQ(SetDword(key, u"Count", 1), ERROR_SUCCESS);
  ASSERT_EQ(SetString(key, u"Name", u"Office"), ERROR_SUCCESS);
  // With the hive's next write failing, only a write that changes something reaches the file.
  winplat::control::InjectFault(winplat::control::Fault::HiveWrite);
  EXPECT_EQ(SetDword(key, u"Count", 1), ERROR_SUCCESS);
  EXPECT_EQ(SetDword(key, u"COUNT", 1), ERROR_SUCCESS) << "names are matched without case";
  EXPECT_EQ(SetString(key, u"Name", u"Office"), ERROR_SUCCESS);
  // The same bytes under another type are a change.
  const DWORD one = 1;
  EXPECT_EQ(RegSetValueExW(key, u"Count", 0, REG_BINARY, reinterpret_cast<const BYTE*>(&one), 4),
            static_cast<LONG>(ERROR_CANTWRITE));
  winplat::control::ClearFaults();
  EXPECT_EQ(SetDword(key, u"Count", 2), ERROR_SUCCESS);
  DWORD value = 0, size = 4, type = 0;
  EXPECT_EQ(RegQueryValueExW(key, u"Count", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size), ERROR_SUCCESS);
  EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
  EXPECT_EQ(value, 2u);
  RegCloseKey(key);
}

TEST_F(Registry, DamagedHiveIsSetAsideAndWhatReadsIsKept) {
  const std::string file = winplat::control::HiveFile(HKEY_CURRENT_USER);
  struct Case {
    const char* text;
    bool keyRead;  // "Key" comes before the first line that does not parse
    const char16_t* damagedValue = nullptr;  // the value of "Key" whose name reads and data does not
  };
  const Case damaged[] = {
      {"not a hive", false},
      {"", false},
      {"WINPLAT REGISTRY HIVE 1\n[Key\n", false},
      {"WINPLAT REGISTRY HIVE 1\n[Key]\n\"v\"=hex(3):0\n", true, u"v"},
      {"WINPLAT REGISTRY HIVE 1\n[Key]\n\"v\"=dword:123\n", true, u"v"},
      {"WINPLAT REGISTRY HIVE 1\n[A\\\\B]\n", false},
      {"WINPLAT REGISTRY HIVE 1\n[Key]\n\"v=sz:\"x\"\n", true, u"v=sz:"},
      {"WINPLAT REGISTRY HIVE 1\n[Key%4]\n", false},
      {"WINPLAT REGISTRY HIVE 1\n[Key]\n\"a\\x00b\"=dword:00000001\n", true},  // no null inside a name
      {"WINPLAT REGISTRY HIVE 1\n[Key]\n[Key\\A%00]\n", true},
      {"WINPLAT REGISTRY HIVE 1\n[Key]\n[\\2\\v]\n", true},  // relative to a depth the key before lacks
      {"WINPLAT REGISTRY HIVE 1\n[Key]\n[\\\\v]\n", true},
      // Cut short: the last line has no line end, even where it reads as a line (a hex line cut after a
      // whole byte).
      {"WINPLAT REGISTRY HIVE 1\n[Key]\n\"v\"=hex(3):01,02", true},
      {"WINPLAT REGISTRY HIVE 1\n[Key]\n\"v\"=dword:00000001", true},
      {"WINPLAT REGISTRY HIVE 1", false},
  };
  int copies = 0;
  for (const Case& c : damaged) {
    SCOPED_TRACE(c.text);
    std::ofstream(file, std::ios::binary | std::ios::trunc) << c.text;
    Reload();
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Key", 0, KEY_READ, &key),
              c.keyRead ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND);
    if (key) {
      WCHAR name[256];
      DWORD length = 256;
      DWORD index = 0;
      if (c.damagedValue) {
        // Kept by its name, its data told as damaged.
        ASSERT_EQ(RegEnumValueW(key, index++, name, &length, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
        EXPECT_EQ(std::u16string(name, length), c.damagedValue);
        EXPECT_EQ(RegQueryValueExW(key, c.damagedValue, nullptr, nullptr, nullptr, &length),
                  static_cast<LONG>(ERROR_FILE_CORRUPT));
        length = 256;
      }
      EXPECT_EQ(RegEnumValueW(key, index, name, &length, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS)
          << "nothing after the damage is read";
      length = 256;
      EXPECT_EQ(RegEnumKeyExW(key, 0, name, &length, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
      RegCloseKey(key);
    }
    // Every copy set aside is kept, under its own number.
    EXPECT_EQ(FileText(file + ".damaged." + std::to_string(++copies)), c.text);
    EXPECT_FALSE(std::ifstream(file + ".damaged." + std::to_string(copies + 1)).good());
  }
}

// A damaged line in the middle of a hive costs only itself (a key line, the lines under it): every key
// and value after it is read, the hive is written back whole, and the user is told once what was set
// aside and where.
TEST_F(Registry, ADamagedLineInTheMiddleCostsOnlyItselfAndIsToldOnce) {
  const std::string file = winplat::control::HiveFile(HKEY_LOCAL_MACHINE);
  struct Case {
    const char* damage;  // the lines between [Before] and [After]
    bool lostKept;       // the key [Lost] (whose line, or whose value line, is damaged) is there
    int line;            // the first damaged line
  };
  const Case cases[] = {
      {"[Lost]\n\"v\"=dword:123\n", true, 5},          // a value line
      {"[Lost\n\"v\"=dword:00000001\n", false, 4},      // a key line, and the value under it
      {"[Lost]\n\x01\x02\n[\\1\\Sub]\n", true, 5},  // stray bytes
      {"[Lost%zz]\n[\\1\\Sub]\n\"v\"=dword:00000001\n", false, 4},  // a key line and a relative one under it
  };
  winplat::control::TakeNotices();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.damage);
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        << "WINPLAT REGISTRY HIVE 1\n[Before]\n\"a\"=dword:00000001\n" << c.damage
        << "[After\\Deep]\n\"b\"=dword:00000002\n";
    Reload();
    for (int pass = 0; pass < 2; ++pass) {
      HKEY key = nullptr;
      DWORD value = 0, size = 4;
      ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"After\\Deep", 0, KEY_READ, &key), ERROR_SUCCESS);
      EXPECT_EQ(RegQueryValueExW(key, u"b", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size), ERROR_SUCCESS);
      EXPECT_EQ(value, 2u);
      RegCloseKey(key);
      EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Before", 0, KEY_READ, &key), ERROR_SUCCESS);
      RegCloseKey(key);
      EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Lost", 0, KEY_READ, &key),
                c.lostKept ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND);
      RegCloseKey(key);
      // Told once: the hive written back loads without damage.
      const std::vector<std::string> notices = winplat::control::TakeNotices();
      if (pass == 0) {
        ASSERT_EQ(notices.size(), 1u);
        EXPECT_NE(notices[0].find(file + " was damaged at line " + std::to_string(c.line) + " "), std::string::npos)
            << notices[0];
        EXPECT_NE(notices[0].find("is kept as " + file + ".damaged."), std::string::npos) << notices[0];
      } else {
        EXPECT_TRUE(notices.empty()) << notices[0];
      }
      Reload();
    }
  }
}

// A line that begins with '[' and is no key line, among the values of a key of a hive as the registry
// writes it (an empty line before each key line), costs only itself: the values after it stay that key's.
// A damaged key line where a key line stands still costs the values under it (they are no other key's):
// it and they are kept in the file as found, and nothing is left out.
TEST_F(Registry, AStrayBracketLineCostsOnlyItself) {
  const std::string file = winplat::control::HiveFile(HKEY_LOCAL_MACHINE);
  struct Case {
    const char* name;
    const char* damage;  // the lines after the value "a" of [Before]
    const char* kept;    // "key:value" items read, ' '-separated
    const char* lost;    // "key:value" items not read
    int lines;           // lines left out
    int under = -1;      // lines under a key line kept as found (-1: none kept)
  };
  const Case cases[] = {
      {"a stray line", "[4e,00,61,00\n\"c\"=dword:00000003\n", "Before:a Before:c After\\Deep:b", "", 1},
      // The first half is a damaged value, kept as such; the second a line left out.
      {"bytes with a line end inserted into a value", "\"x\"=hex(3):01,0\n[zz,02,03\n\"c\"=dword:00000003\n",
       "Before:a Before:c After\\Deep:b", "Before:x", 1},
      {"a stray key path", "[Stray%zz]\n\"c\"=dword:00000003\n", "Before:a Before:c After\\Deep:b", "Stray:c", 1},
      {"a stray line before a key line", "\n[stray\n[Mid]\n\"m\"=dword:00000004\n",
       "Before:a Mid:m After\\Deep:b", "", 0, 0},
      {"a stray line before a relative key line", "\n[stray\n[\\1\\Sub]\n\"s\"=dword:00000005\n",
       "Before:a Before\\Sub:s After\\Deep:b", "", 0, 0},
      {"a damaged key line", "\n[Lost\n\"v\"=dword:00000006\n", "Before:a After\\Deep:b", "Before:v Lost:v", 0, 1},
      {"a damaged key line and a relative one below it", "\n[Lost%zz]\n\"v\"=dword:00000006\n\n[\\1\\Sub]\n\"s\"=dword:00000005\n",
       "Before:a After\\Deep:b", "Before:v Before\\Sub:s", 0, 3},
  };
  const auto split = [](std::string_view items) {
    std::vector<std::pair<std::u16string, std::u16string>> out;
    while (!items.empty()) {
      const size_t space = items.find(' ');
      const std::string item(items.substr(0, space));
      items = space == std::string_view::npos ? std::string_view() : items.substr(space + 1);
      const size_t colon = item.find(':');
      out.emplace_back(std::u16string(item.begin(), item.begin() + colon), std::u16string(item.begin() + colon + 1, item.end()));
    }
    return out;
  };
  const auto has = [](const std::u16string& key, const std::u16string& value) {
    HKEY k = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return false;
    const bool found = RegQueryValueExW(k, value.c_str(), nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
    RegCloseKey(k);
    return found;
  };
  winplat::control::TakeNotices();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        << "WINPLAT REGISTRY HIVE 1\n\n[Before]\n\"a\"=dword:00000001\n" << c.damage
        << "\n[After\\Deep]\n\"b\"=dword:00000002\n";
    Reload();
    for (const auto& [key, value] : split(c.kept)) EXPECT_TRUE(has(key, value)) << "missing: " << std::string(key.begin(), key.end()) << ":" << std::string(value.begin(), value.end());
    for (const auto& [key, value] : split(c.lost)) EXPECT_FALSE(has(key, value)) << "read: " << std::string(key.begin(), key.end()) << ":" << std::string(value.begin(), value.end());
    const std::vector<std::string> notices = winplat::control::TakeNotices();
    ASSERT_EQ(notices.size(), 1u);
    const std::string left = std::to_string(c.lines) + (c.lines == 1 ? " line" : " lines") + " that could not be read";
    EXPECT_NE(notices[0].find(left), std::string::npos) << notices[0];
    if (c.under >= 0) {
      const std::string kept = "it and the " + std::to_string(c.under) + (c.under == 1 ? " line" : " lines") +
                               " under it are kept in the file as found";
      EXPECT_NE(notices[0].find(kept), std::string::npos) << notices[0];
    }
    EXPECT_EQ(winplat::control::UnreadKeyLines(HKEY_LOCAL_MACHINE).size(), c.under >= 0 ? 1u : 0u);
  }
}

// A deep chain of keys "k" below the root, as a hive file: full paths on one line, or one relative line
// per level.
std::string DeepHive(int levels, bool relative) {
  std::string text = "WINPLAT REGISTRY HIVE 1\n[Good]\n\"v\"=dword:00000001\n";
  if (relative) {
    text += "[k]\n";
    for (int depth = 1; depth < levels; ++depth) text += "[\\" + std::to_string(depth) + "\\k]\n";
  } else {
    text += "[k";
    for (int depth = 1; depth < levels; ++depth) text += "\\k";
    text += "]\n";
  }
  return text + "[After]\n";
}

std::u16string Chain(int levels, std::u16string_view name) {
  std::u16string path(name);
  for (int i = 1; i < levels; ++i) path += u"\\" + std::u16string(name);
  return path;
}

// Runs the call on a thread with a small stack: a recursion per level of a deep tree overflows it.
void OnSmallStack(void (*call)(void*), void* context) {
  pthread_attr_t attr;
  ASSERT_EQ(pthread_attr_init(&attr), 0);
  ASSERT_EQ(pthread_attr_setstacksize(&attr, 1 << 20), 0);
  struct Job {
    void (*call)(void*);
    void* context;
  } job{call, context};
  pthread_t thread;
  ASSERT_EQ(pthread_create(
                &thread, &attr,
                [](void* p) -> void* {
                  auto* j = static_cast<Job*>(p);
                  j->call(j->context);
                  return nullptr;
                },
                &job),
            0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
}

TEST_F(Registry, KeysNestFiveHundredTwelveLevelsAndNoDeeper) {
  // 512 levels of the longest names: created, written and read back; the hive text stays small.
  const std::u16string longName(255, u'n');
  const std::u16string deepest = Chain(512, longName);
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, deepest.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  ASSERT_EQ(SetDword(key, u"Depth", 512), ERROR_SUCCESS);
  // One more level, through the path or through the handle, is refused and changes nothing.
  HKEY deeper = nullptr;
  EXPECT_EQ(RegCreateKeyExW(key, u"x", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &deeper, nullptr),
            static_cast<LONG>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(deeper, nullptr);
  const std::u16string tooDeep = deepest + u"\\x";
  EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, tooDeep.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &deeper,
                            nullptr),
            static_cast<LONG>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, tooDeep.c_str(), 0, KEY_READ, &deeper), ERROR_FILE_NOT_FOUND);
  RegCloseKey(key);
  // Created from a handle 511 levels down: level 512 is allowed, 513 is not.
  HKEY parent = Create(HKEY_CURRENT_USER, Chain(511, u"s").c_str());
  HKEY child = nullptr;
  EXPECT_EQ(RegCreateKeyExW(parent, u"s", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &child, nullptr), ERROR_SUCCESS);
  RegCloseKey(child);
  EXPECT_EQ(RegCreateKeyExW(parent, u"t\\u", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &child, nullptr),
            static_cast<LONG>(ERROR_INVALID_PARAMETER));
  RegCloseKey(parent);

  const std::string file = winplat::control::HiveFile(HKEY_CURRENT_USER);
  const size_t size = FileText(file).size();
  EXPECT_LT(size, 2u << 20) << "512 levels of 255 characters with full paths would take 33 MB";
  Reload();
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, deepest.c_str(), 0, KEY_READ, &key), ERROR_SUCCESS);
  DWORD value = 0, length = 4;
  EXPECT_EQ(RegQueryValueExW(key, u"Depth", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &length), ERROR_SUCCESS);
  EXPECT_EQ(value, 512u);
  RegCloseKey(key);
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, Chain(512, u"s").c_str(), 0, KEY_READ, &key), ERROR_SUCCESS);
  RegCloseKey(key);
  EXPECT_FALSE(std::ifstream(file + ".damaged.1").good());
}

TEST_F(Registry, HiveDeeperThanTheLimitLoadsAsDamagedWithoutRecursion) {
  const std::string file = winplat::control::HiveFile(HKEY_CURRENT_USER);
  int copies = 0;
  for (const bool relative : {false, true}) {
    SCOPED_TRACE(relative ? "relative key lines" : "one full path");
    const std::string text = DeepHive(20000, relative);
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
    Reload();
    struct Seen {
      LONG good, after, limit, beyond;
    } seen{};
    // Loading, reading, writing back and dropping the hive, all on a small stack.
    OnSmallStack(
        [](void* p) {
          auto* s = static_cast<Seen*>(p);
          HKEY key = nullptr;
          s->good = RegOpenKeyExW(HKEY_CURRENT_USER, u"Good", 0, KEY_READ, &key);
          RegCloseKey(key);
          s->after = RegOpenKeyExW(HKEY_CURRENT_USER, u"After", 0, KEY_READ, &key);
          s->limit = RegOpenKeyExW(HKEY_CURRENT_USER, Chain(512, u"k").c_str(), 0, KEY_READ, &key);
          RegCloseKey(key);
          s->beyond = RegOpenKeyExW(HKEY_CURRENT_USER, u"k", 0, KEY_READ, &key);
          RegCloseKey(key);
          const DWORD one = 1;
          RegSetValueExW(HKEY_CURRENT_USER, u"written", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4);
          winplat::control::Reset();
        },
        &seen);
    EXPECT_EQ(seen.good, ERROR_SUCCESS);
    EXPECT_EQ(seen.after, ERROR_SUCCESS) << "the key after the lines beyond the limit is kept";
    if (relative) {
      // Line by line, the levels up to the limit read before the first one beyond it.
      EXPECT_EQ(seen.limit, ERROR_SUCCESS);
    } else {
      EXPECT_EQ(seen.beyond, ERROR_FILE_NOT_FOUND) << "the one line beyond the limit is not read at all";
    }
    EXPECT_EQ(FileText(file + ".damaged." + std::to_string(++copies)), text);
  }
}

TEST_F(Registry, TwoDamagedHivesInARowKeepBothCopiesAndTheirReadableKeys) {
  const std::string file = winplat::control::HiveFile(HKEY_LOCAL_MACHINE);
  std::string debug;
  std::string texts[2];
  for (int round = 0; round < 2; ++round) {
    const std::u16string name = round == 0 ? u"First" : u"Second";
    HKEY key = Create(HKEY_LOCAL_MACHINE, (u"Printers\\" + name).c_str());
    ASSERT_EQ(SetString(key, u"Port", u"USB00" + std::u16string(1, char16_t(u'1' + round))), ERROR_SUCCESS);
    RegCloseKey(key);
    // Two stray bytes at the end of the hive.
    std::ofstream(file, std::ios::binary | std::ios::app) << "\x01\x02";
    texts[round] = FileText(file);
    testing::internal::CaptureStderr();
    ::setenv("WINPLAT_DEBUG_OUTPUT", "1", 1);
    Reload();
    HKEY probe = nullptr;
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Printers", 0, KEY_READ, &probe), ERROR_SUCCESS);  // loads the hive
    RegCloseKey(probe);
    ::unsetenv("WINPLAT_DEBUG_OUTPUT");
    debug += testing::internal::GetCapturedStderr();
  }
  // Both copies, each as it was found.
  EXPECT_EQ(FileText(file + ".damaged.1"), texts[0]);
  EXPECT_EQ(FileText(file + ".damaged.2"), texts[1]);
  // Every key and value written before the damage, in memory and after another restart.
  for (int pass = 0; pass < 2; ++pass) {
    for (const char16_t* path : {u"Printers\\First", u"Printers\\Second",
                                 u"SYSTEM\\CurrentControlSet\\Control\\ProductOptions"}) {
      HKEY key = nullptr;
      ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, &key), ERROR_SUCCESS);
      RegCloseKey(key);
    }
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Printers\\First", 0, KEY_READ, &key), ERROR_SUCCESS);
    WCHAR port[16];
    DWORD size = sizeof port;
    EXPECT_EQ(RegQueryValueExW(key, u"Port", nullptr, nullptr, reinterpret_cast<BYTE*>(port), &size), ERROR_SUCCESS);
    EXPECT_EQ(std::u16string(port), u"USB001");
    RegCloseKey(key);
    Reload();
  }
  EXPECT_NE(debug.find(file + " is damaged"), std::string::npos) << debug;
  EXPECT_NE(debug.find(file + ".damaged.2"), std::string::npos) << debug;
}

TEST_F(Registry, FreshMachineHasItsProductOptions) {
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Control\\ProductOptions", 0, KEY_READ, &key),
            ERROR_SUCCESS);
  char text[128];
  DWORD size = sizeof text, type = 0;
  ASSERT_EQ(RegQueryValueExA(key, "ProductType", nullptr, &type, reinterpret_cast<BYTE*>(text), &size), ERROR_SUCCESS);
  EXPECT_STREQ(text, "WinNT");
  size = sizeof text;
  EXPECT_EQ(RegQueryValueExA(key, "ProductSuite", nullptr, &type, reinterpret_cast<BYTE*>(text), &size), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_MULTI_SZ);
  RegCloseKey(key);
}

TEST_F(Registry, HandlesAreThreadSafe) {
  HKEY key = Create(HKEY_CURRENT_USER, u"Threads");
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([key, t] {
      for (int i = 0; i < 20; ++i) {
        const std::u16string name = u"v" + std::u16string(1, char16_t(u'0' + t));
        SetDword(key, name.c_str(), static_cast<DWORD>(i));
      }
    });
  for (auto& t : threads) t.join();
  DWORD value = 0, size = 4;
  EXPECT_EQ(RegQueryValueExW(key, u"v3", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size), ERROR_SUCCESS);
  EXPECT_EQ(value, 19u);
  RegCloseKey(key);
}

}  // namespace
