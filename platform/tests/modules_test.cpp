/*
 * Loads a small test library through the platform's module calls and checks the handles, errors,
 * names and exports they answer. The library leaves its attach and detach counts in environment
 * variables; the fixture clears them before a test and Counter reads them back, so a test sees
 * whether the library's entry point ran and not only what the call returned. A refusal is asked
 * for by a third variable, which has to be set before the load.
 */
#include "winplat/modules.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string_view>

#include "support/platform_fixture.h"
#include "winplat/control.h"
#include "winplat/errors.h"
#include "winplat/registry.h"
#include "winplat/unicode.h"

namespace {

constexpr const char16_t* kLibrary = u"libwinplat_testlib.so";

// The test library counts its attach and detach calls in the environment.
class Modules : public drvtest::PlatformFixture {
 protected:
  void SetUp() override {
    PlatformFixture::SetUp();
    // Counts left by an earlier test would add to this one's, and the exact checks for 0 and 1
    // would fail.
    for (const char* name : {"WINPLAT_TESTLIB_ATTACH", "WINPLAT_TESTLIB_DETACH", "WINPLAT_TESTLIB_REFUSE"})
      ::unsetenv(name);
  }
  void TearDown() override {
    ::unsetenv("WINPLAT_TESTLIB_REFUSE");
    PlatformFixture::TearDown();
  }
  // An unset variable reads as 0, meaning no such call was made. Anything but "Attach" reads the
  // detach count.
  DWORD Counter(const char16_t* name) {
    const char* value = std::getenv(name == std::u16string_view(u"Attach") ? "WINPLAT_TESTLIB_ATTACH" : "WINPLAT_TESTLIB_DETACH");
    return value != nullptr ? static_cast<DWORD>(std::atoi(value)) : 0;
  }
};

TEST_F(Modules, DllMainSeesAttachOnFirstLoadAndDetachOnLastFree) {
  HMODULE first = LoadLibraryW(kLibrary);
  ASSERT_NE(first, nullptr) << GetLastError();
  EXPECT_EQ(Counter(u"Attach"), 1u);
  HMODULE second = LoadLibraryW(kLibrary);
  EXPECT_EQ(second, first);
  EXPECT_EQ(Counter(u"Attach"), 1u);

  auto add = reinterpret_cast<int (*)(int, int)>(GetProcAddress(first, "TestLibAdd"));
  ASSERT_NE(add, nullptr);
  EXPECT_EQ(add(2, 3), 5);
  EXPECT_EQ(GetProcAddress(first, "NoSuchExport"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);

  // Two loads of one handle are held here: the first free leaves one and no detach, the second
  // detaches, and a third has nothing to give back.
  EXPECT_TRUE(FreeLibrary(second));
  EXPECT_EQ(Counter(u"Detach"), 0u);
  EXPECT_TRUE(FreeLibrary(first));
  EXPECT_EQ(Counter(u"Detach"), 1u);
  EXPECT_FALSE(FreeLibrary(first));
}

// The entry point that refuses still gets its detach call, so both counts are 1 although no handle
// came back.
TEST_F(Modules, RefusedAttachFailsTheLoadAndDetaches) {
  ::setenv("WINPLAT_TESTLIB_REFUSE", "1", 1);
  EXPECT_EQ(LoadLibraryW(kLibrary), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_DLL_INIT_FAILED);
  EXPECT_EQ(Counter(u"Attach"), 1u);
  EXPECT_EQ(Counter(u"Detach"), 1u);
}

TEST_F(Modules, FileNameOfALoadedLibraryIsItsFullPathInWindowsForm) {
  HMODULE module = LoadLibraryW(kLibrary);
  ASSERT_NE(module, nullptr);
  WCHAR name[1024];
  const DWORD length = GetModuleFileNameW(module, name, 1024);
  ASSERT_GT(length, 0u);
  const std::u16string path(name, length);
  EXPECT_EQ(path[0], u'\\');
  // The backslash and the 21 characters of the file name make the 22 compared.
  EXPECT_EQ(path.substr(path.size() - 22), u"\\libwinplat_testlib.so");

  // The full path loads the same module.
  HMODULE again = LoadLibraryW(path.c_str());
  EXPECT_EQ(again, module);
  FreeLibrary(again);

  // A library finds its own handle from an address inside it.
  HMODULE found = nullptr;
  // The flags make the second argument an address instead of a name, and leave the load count
  // alone, so `found` needs no FreeLibrary.
  ASSERT_TRUE(GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                 reinterpret_cast<LPCWSTR>(GetProcAddress(module, "TestLibAdd")), &found));
  EXPECT_EQ(found, module);

  // A short buffer is filled with what fits: 7 characters and a terminator, with the buffer's
  // size, 8, as the answer.
  WCHAR small[8];
  EXPECT_EQ(GetModuleFileNameW(module, small, 8), 8u);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(small[7], 0);
  EXPECT_EQ(std::u16string(small), path.substr(0, 7));
  FreeLibrary(module);
}

TEST_F(Modules, OnlyAbsolutePathsAndBareNamesInTheCallersFolderLoad) {
  const struct {
    const char16_t* name;
    DWORD error;
  } cases[] = {
      {u"libwinplat_testlib_missing.so", ERROR_MOD_NOT_FOUND},
      {u"tests\\libwinplat_testlib.so", ERROR_MOD_NOT_FOUND},  // relative path with a folder
      {u"./libwinplat_testlib.so", ERROR_MOD_NOT_FOUND},
      {u"libc.so.6", ERROR_MOD_NOT_FOUND},  // not in the caller's folder: no system search
      {u"", ERROR_MOD_NOT_FOUND},
  };
  for (const auto& c : cases) {
    // Cleared so that the error checked comes from this case and not from the one before.
    SetLastError(0);
    EXPECT_EQ(LoadLibraryW(c.name), nullptr) << winplat::Utf16ToUtf8(c.name);
    EXPECT_EQ(GetLastError(), c.error) << winplat::Utf16ToUtf8(c.name);
  }
}

TEST_F(Modules, InjectedFailureFailsTheLoad) {
  winplat::control::InjectFault(winplat::control::Fault::LoadLibrary);
  EXPECT_EQ(LoadLibraryW(kLibrary), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
  // No attach: the injected failure comes before the library's entry point would run.
  EXPECT_EQ(Counter(u"Attach"), 0u);
}

}  // namespace
