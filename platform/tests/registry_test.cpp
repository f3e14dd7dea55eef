#include "winplat/registry.h"

#include <gtest/gtest.h>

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

TEST_F(Registry, WritesNeedSetValueAccess) {
  RegCloseKey(Create(HKEY_CURRENT_USER, u"Locked"));
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Locked", 0, KEY_READ, &key), ERROR_SUCCESS);
  EXPECT_EQ(SetDword(key, u"v", 1), ERROR_ACCESS_DENIED);
  RegCloseKey(key);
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
            "WINPLAT REGISTRY HIVE 1\n"
            "\n[Control Panel]\n"
            "\n[Control Panel\\International]\n"
            "\"sDecimal\"=sz:\",\"\n"
            "\"iDigits\"=dword:00000003\n"
            "\"Blob \\\"quoted\\\"\"=hex(3):01,ff,00\n"
            "\"Unterminated\"=hex(1):61,00,62,00\n");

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

TEST_F(Registry, DamagedHiveIsSetAsideNotOverwritten) {
  const std::string file = winplat::control::HiveFile(HKEY_CURRENT_USER);
  const char* damaged[] = {
      "not a hive",
      "WINPLAT REGISTRY HIVE 1\n[Key\n",
      "WINPLAT REGISTRY HIVE 1\n[Key]\n\"v\"=hex(3):0\n",
      "WINPLAT REGISTRY HIVE 1\n[Key]\n\"v\"=dword:123\n",
      "WINPLAT REGISTRY HIVE 1\n[A\\\\B]\n",
      "WINPLAT REGISTRY HIVE 1\n[Key]\n\"v=sz:\"x\"\n",
      "WINPLAT REGISTRY HIVE 1\n[Key%4]\n",
      "WINPLAT REGISTRY HIVE 1\n[Key]\n\"a\\x00b\"=dword:00000001\n",  // no null inside a name
      "WINPLAT REGISTRY HIVE 1\n[Key]\n[Key\\A%00]\n",
  };
  for (const char* text : damaged) {
    SCOPED_TRACE(text);
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
    Reload();
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Key", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(FileText(file + ".damaged"), text);
  }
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
