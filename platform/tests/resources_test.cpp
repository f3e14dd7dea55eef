// Resource files as data-only modules: strings by id and language with LoadStringW's buffer rules, the
// version block, damaged files, and the thread calls the keep-alive of a driver library relies on.
#include "winplat/resources.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "support/platform_fixture.h"
#include "winplat/control.h"
#include "winplat/dialogcontrol.h"
#include "winplat/errors.h"
#include "winplat/files.h"
#include "winplat/modules.h"
#include "winplat/resformat.h"
#include "winplat/sync.h"
#include "winplat/unicode.h"
#include "winplat/window.h"

namespace {

namespace rf = winplat::resfile;

struct Resource {
  uint16_t type;
  uint16_t id;
  uint16_t language;
  std::vector<uint8_t> data;
};

void Put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}
std::vector<uint8_t> Text(std::u16string_view text) {
  std::vector<uint8_t> out;
  for (char16_t c : text) Put16(out, c);
  return out;
}

std::vector<uint8_t> ResourceFile(const std::vector<Resource>& resources) {
  std::vector<uint8_t> out(rf::kMagic, rf::kMagic + 4);
  Put32(out, static_cast<uint32_t>(resources.size()));
  uint32_t offset = rf::kHeaderSize + static_cast<uint32_t>(resources.size()) * rf::kEntrySize;
  for (const Resource& r : resources) {
    Put16(out, r.type);
    Put16(out, r.id);
    Put16(out, r.language);
    Put16(out, 0);
    Put32(out, offset);
    Put32(out, static_cast<uint32_t>(r.data.size()));
    offset += static_cast<uint32_t>(r.data.size());
  }
  for (const Resource& r : resources) out.insert(out.end(), r.data.begin(), r.data.end());
  return out;
}

// A version block with the fixed information, one translation and one value.
std::vector<uint8_t> VersionBlock() {
  std::vector<uint8_t> out(rf::kVersionMagic, rf::kVersionMagic + 4);
  Put32(out, 0);
  for (uint32_t field : {0xFEEF04BDu, 0x10000u, 0x00050004u, 0x00020001u, 0u, 0u, 0u, 0u, 0u, 0u, 0u, 0u, 0u})
    Put32(out, field);
  Put32(out, 1);
  Put32(out, 0x04E40409);  // English, code page 1252
  Put32(out, 1);
  const std::u16string key = u"040904E4\\FileVersion", value = u"5.4.2.1";
  Put16(out, static_cast<uint32_t>(key.size()));
  Put16(out, static_cast<uint32_t>(value.size() + 1));
  for (uint8_t b : Text(key)) out.push_back(b);
  for (uint8_t b : Text(value)) out.push_back(b);
  Put16(out, 0);
  const auto size = static_cast<uint32_t>(out.size());
  std::memcpy(out.data() + 4, &size, 4);
  return out;
}

class Resources : public drvtest::PlatformFixture {
 protected:
  // Writes the bytes as a file of the test's root and answers its Windows path.
  std::u16string Write(const std::string& name, const std::vector<uint8_t>& bytes) {
    const std::string path = Root() + "/" + name;
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    return winplat::WindowsPath(path);
  }
  std::vector<uint8_t> Standard() {
    return ResourceFile({
        {rf::kTypeString, 100, 0x0409, Text(u"Custom Size")},
        {rf::kTypeString, 100, 0x0407, Text(u"Benutzerdefiniert")},
        {rf::kTypeString, 101, 0, Text(u"neutral")},
        {99, 5, 0, {1, 2, 3}},  // a type the reader does not know
        {rf::kTypeVersion, 1, 0, VersionBlock()},
    });
  }
};

TEST_F(Resources, StringsFollowLoadStringRules) {
  HMODULE module = LoadLibraryW(Write("res.dll", Standard()).c_str());
  ASSERT_NE(module, nullptr) << GetLastError();
  EXPECT_EQ(GetProcAddress(module, "DllMain"), nullptr);  // no code in a data module

  char16_t buffer[32];
  EXPECT_EQ(LoadStringW(module, 100, buffer, 32), 11);
  EXPECT_EQ(std::u16string(buffer), u"Custom Size");
  // Cut to the buffer with its terminator.
  EXPECT_EQ(LoadStringW(module, 100, buffer, 7), 6);
  EXPECT_EQ(std::u16string(buffer), u"Custom");
  // Size 0: a pointer to the text in the module, and its length.
  const char16_t* text = nullptr;
  EXPECT_EQ(LoadStringW(module, 100, reinterpret_cast<LPWSTR>(&text), 0), 11);
  EXPECT_EQ(std::memcmp(text, u"Custom Size", 22), 0);
  // The neutral one when the language has none; nothing for an id without a string.
  EXPECT_EQ(LoadStringW(module, 101, buffer, 32), 7);
  buffer[0] = u'x';
  EXPECT_EQ(LoadStringW(module, 5, buffer, 32), 0);
  EXPECT_EQ(buffer[0], u'\0');
  EXPECT_EQ(GetLastError(), ERROR_RESOURCE_NAME_NOT_FOUND);
  // The user's language picks among strings of one id.
  winplat::control::SetLanguage(0x0407);
  EXPECT_EQ(LoadStringW(module, 100, buffer, 32), 17);
  EXPECT_EQ(std::u16string(buffer), u"Benutzerdefiniert");
  EXPECT_TRUE(FreeLibrary(module));
  EXPECT_EQ(LoadStringW(module, 100, buffer, 32), 0);  // gone with its last load
}

TEST_F(Resources, VersionBlockAnswersItsValues) {
  const std::u16string file = Write("res.dll", Standard());
  DWORD handle = 7;
  const DWORD size = GetFileVersionInfoSizeW(file.c_str(), &handle);
  EXPECT_EQ(handle, 0u);
  ASSERT_EQ(size, VersionBlock().size());
  std::vector<uint8_t> block(size);
  EXPECT_FALSE(GetFileVersionInfoW(file.c_str(), 0, size - 1, block.data()));
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  ASSERT_TRUE(GetFileVersionInfoW(file.c_str(), 0, size, block.data()));
  void* value = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueW(block.data(), u"\\", &value, &length));
  ASSERT_EQ(length, sizeof(VS_FIXEDFILEINFO));
  EXPECT_EQ(static_cast<VS_FIXEDFILEINFO*>(value)->dwSignature, 0xFEEF04BDu);
  EXPECT_EQ(static_cast<VS_FIXEDFILEINFO*>(value)->dwFileVersionMS, 0x00050004u);
  ASSERT_TRUE(VerQueryValueW(block.data(), u"\\VarFileInfo\\Translation", &value, &length));
  ASSERT_EQ(length, 4u);
  EXPECT_EQ(*static_cast<DWORD*>(value), 0x04E40409u);
  ASSERT_TRUE(VerQueryValueW(block.data(), u"\\StringFileInfo\\040904e4\\FileVersion", &value, &length));
  EXPECT_EQ(std::u16string(static_cast<const char16_t*>(value)), u"5.4.2.1");
  EXPECT_EQ(length, 8u);
  EXPECT_FALSE(VerQueryValueW(block.data(), u"\\StringFileInfo\\040904e4\\ProductName", &value, &length));

  const std::u16string plain = Write("plain.dll", ResourceFile({{rf::kTypeString, 1, 0, Text(u"x")}}));
  EXPECT_EQ(GetFileVersionInfoSizeW(plain.c_str(), &handle), 0u);
  EXPECT_EQ(GetLastError(), ERROR_RESOURCE_TYPE_NOT_FOUND);
}

TEST_F(Resources, DamagedFilesFindNothing) {
  std::vector<uint8_t> good = Standard();
  // Entries that point past the end, a count larger than the file, a cut file.
  std::vector<uint8_t> pastEnd = good;
  pastEnd[rf::kHeaderSize + 8] = 0xFF;
  pastEnd[rf::kHeaderSize + 11] = 0x7F;
  std::vector<uint8_t> bigCount = good;
  bigCount[7] = 0x40;
  std::vector<uint8_t> cut(good.begin(), good.begin() + 20);
  char16_t buffer[32];
  for (const auto& [name, bytes] : {std::pair{"past.dll", pastEnd}, std::pair{"count.dll", bigCount},
                                    std::pair{"cut.dll", cut}}) {
    HMODULE module = LoadLibraryW(Write(name, bytes).c_str());
    ASSERT_NE(module, nullptr) << name;
    // The entry that points past the end is skipped: the other language's string is what remains.
    EXPECT_EQ(LoadStringW(module, 100, buffer, 32), std::string(name) == "past.dll" ? 17 : 0) << name;
    FreeLibrary(module);
  }
  // A damaged version block is refused.
  std::vector<uint8_t> block = VersionBlock();
  block[4] += 1;  // a size that does not match
  const std::u16string bad = Write("ver.dll", ResourceFile({{rf::kTypeVersion, 1, 0, block}}));
  DWORD handle = 0;
  EXPECT_EQ(GetFileVersionInfoSizeW(bad.c_str(), &handle), 0u);
}

// A dialog template with the controls given as {class, text}.
std::vector<uint8_t> Template(const std::vector<std::pair<std::u16string, std::u16string>>& controls) {
  std::vector<uint8_t> out;
  Put32(out, WS_POPUP);
  for (uint32_t v : {0u, 0u, 100u, 50u}) Put16(out, v);
  Put16(out, static_cast<uint32_t>(controls.size()));
  Put16(out, 1);
  Put16(out, u'T');
  uint16_t id = 10;
  for (const auto& [cls, text] : controls) {
    Put32(out, WS_VISIBLE);
    for (uint32_t v : {1u, 2u, 30u, 12u}) Put16(out, v);
    Put16(out, id++);
    Put16(out, static_cast<uint32_t>(cls.size()));
    Put16(out, static_cast<uint32_t>(text.size()));
    for (uint8_t b : Text(cls)) out.push_back(b);
    for (uint8_t b : Text(text)) out.push_back(b);
  }
  return out;
}

// A packed 2 x 2 bitmap of 8 bits per pixel with two colours.
std::vector<uint8_t> Dib(int32_t height = 2, uint32_t colours = 2, size_t rowsBytes = 8) {
  std::vector<uint8_t> out;
  for (uint32_t v : {40u, 2u, static_cast<uint32_t>(height)}) Put32(out, v);
  Put16(out, 1);
  Put16(out, 8);
  for (uint32_t v : {0u, 0u, 0u, 0u, colours, 0u}) Put32(out, v);
  out.resize(out.size() + colours * 4 + rowsBytes, 0x11);
  return out;
}

TEST_F(Resources, TemplatesBitmapsAndCursorsAreReadWithinTheirEntries) {
  std::vector<uint8_t> cursor = {1, 0, 1, 0};
  for (uint8_t b : Dib()) cursor.push_back(b);
  std::vector<uint8_t> cursorOutside = {2, 0, 0, 0};
  for (uint8_t b : Dib()) cursorOutside.push_back(b);
  std::vector<uint8_t> pastEntry = Template({{u"Button", u"OK"}});
  pastEntry.resize(pastEntry.size() - 2);  // the last text runs past the entry
  std::vector<uint8_t> tooMany = Template({{u"Button", u"OK"}});
  tooMany[12] = 2;  // two items announced, one there
  std::vector<uint8_t> trailing = Template({{u"Button", u"OK"}});
  trailing.push_back(0);
  const std::u16string file = Write("kinds.dll", ResourceFile({
      {rf::kTypeDialog, 1, 0, Template({{u"Static", u"Name:"}, {u"Edit", u""}, {u"Button", u"OK"}})},
      {rf::kTypeDialog, 2, 0, pastEntry},
      {rf::kTypeDialog, 3, 0, tooMany},
      {rf::kTypeDialog, 4, 0, trailing},
      {rf::kTypeDialog, 5, 0, Template({{u"Unheard", u""}})},
      {rf::kTypeBitmap, 1, 0, Dib()},
      {rf::kTypeBitmap, 2, 0, Dib(2, 2, 7)},    // rows shorter than the header says
      {rf::kTypeBitmap, 3, 0, Dib(-2, 300)},    // more colours than 8 bits have
      {rf::kTypeBitmap, 4, 0, Dib(0)},
      {rf::kTypeCursor, 1, 0, cursor},
      {rf::kTypeCursor, 2, 0, cursorOutside},   // hot spot outside the picture
  }));
  HMODULE module = LoadLibraryW(file.c_str());
  ASSERT_NE(module, nullptr);
  const struct {
    LPCWSTR type;
    UINT id;
    DWORD size;   // 0: LoadResource fails with ERROR_INVALID_DATA
  } cases[] = {{RT_DIALOG, 1, 18 + 3 * 18 + 2 * (6 + 5 + 4 + 0 + 6 + 2)}, {RT_DIALOG, 2, 0}, {RT_DIALOG, 3, 0},
               {RT_DIALOG, 4, 0}, {RT_DIALOG, 5, 18 + 18 + 2 * 7}, {RT_BITMAP, 1, 56}, {RT_BITMAP, 2, 0},
               {RT_BITMAP, 3, 0}, {RT_BITMAP, 4, 0}, {RT_CURSOR, 1, 60}, {RT_CURSOR, 2, 0}};
  for (const auto& c : cases) {
    HRSRC resource = FindResourceW(module, MAKEINTRESOURCEW(c.id), c.type);
    ASSERT_NE(resource, nullptr) << c.id;
    SetLastError(0);
    const void* data = LockResource(LoadResource(module, resource));
    EXPECT_EQ(data != nullptr, c.size != 0) << reinterpret_cast<ULONG_PTR>(c.type) << " " << c.id;
    if (c.size != 0) EXPECT_EQ(SizeofResource(module, resource), c.size);
    else EXPECT_EQ(GetLastError(), ERROR_INVALID_DATA);
  }
  EXPECT_EQ(FindResourceW(module, MAKEINTRESOURCEW(9), RT_DIALOG), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_RESOURCE_NAME_NOT_FOUND);
  EXPECT_EQ(LoadResource(module, reinterpret_cast<HRSRC>(reinterpret_cast<uint8_t*>(module) + 9)), nullptr);
  // Dialogs and cursors of the same resources.
  HWND dialog = CreateDialogParamW(module, MAKEINTRESOURCEW(1), nullptr, nullptr, 0);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(winplat::control::FindControl(dialog, u"name"), GetDlgItem(dialog, 11));
  DestroyWindow(dialog);
  for (UINT id : {2u, 3u, 4u}) {
    EXPECT_EQ(CreateDialogParamW(module, MAKEINTRESOURCEW(id), nullptr, nullptr, 0), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_DATA);
  }
  EXPECT_EQ(CreateDialogParamW(module, MAKEINTRESOURCEW(5), nullptr, nullptr, 0), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_CANNOT_FIND_WND_CLASS);
  HCURSOR hand = LoadCursorW(module, MAKEINTRESOURCEW(1));
  EXPECT_NE(hand, nullptr);
  EXPECT_EQ(LoadCursorW(module, MAKEINTRESOURCEW(1)), hand);
  EXPECT_EQ(LoadCursorW(module, MAKEINTRESOURCEW(2)), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_DATA);
  FreeLibrary(module);
}

TEST_F(Resources, MkresCompilesDialogsBitmapsAndCursors) {
  // The file the dialog tests use, compiled from testres/dialogs.rcs.
  HMODULE module = LoadLibraryW(u"testdialogs.dll");
  ASSERT_NE(module, nullptr);
  HRSRC bitmap = FindResourceW(module, MAKEINTRESOURCEW(400), RT_BITMAP);
  ASSERT_NE(bitmap, nullptr);
  const auto* dib = static_cast<const uint8_t*>(LockResource(LoadResource(module, bitmap)));
  ASSERT_NE(dib, nullptr);
  EXPECT_EQ(SizeofResource(module, bitmap), 40u + 3 * 12);  // 4 x 3 pixels of 24 bits, rows of 12 bytes
  EXPECT_EQ(dib[4], 4);
  EXPECT_EQ(dib[8], 3);
  EXPECT_EQ(dib[40 + 2], 0xFF);  // the bottom row is red (blue, green, red)
  HRSRC cursor = FindResourceW(module, MAKEINTRESOURCEW(500), RT_CURSOR);
  ASSERT_NE(LoadResource(module, cursor), nullptr);
  const auto* hot = static_cast<const uint8_t*>(LockResource(LoadResource(module, cursor)));
  EXPECT_EQ(hot[0], 3);
  EXPECT_EQ(hot[2], 4);
  EXPECT_NE(LoadCursorW(module, MAKEINTRESOURCEW(500)), nullptr);
  // The escapes of a text: \n a line break, \" a quote, \\ a backslash (so "\\new" keeps its n).
  char16_t text[64] = {};
  ASSERT_GT(LoadStringW(module, 2, text, 64), 0);
  EXPECT_EQ(std::u16string(text), u"Two\nlines, \"quoted\", C:\\new");
  FreeLibrary(module);
}

TEST_F(Resources, ProgramPathCanBeSet) {
  winplat::control::SetProgramPath("/opt/apps/writer.exe");
  char16_t path[64];
  ASSERT_GT(GetModuleFileNameW(nullptr, path, 64), 0u);
  EXPECT_EQ(std::u16string(path), u"\\opt\\apps\\writer.exe");
  winplat::control::SetProgramPath("");
  ASSERT_GT(GetModuleFileNameW(nullptr, path, 64), 0u);
  EXPECT_NE(std::u16string(path), u"\\opt\\apps\\writer.exe");
}

TEST(ThreadHandles, ADuplicatedThreadHandleIsSignalledWhenTheThreadEnds) {
  // The worker publishes its handle through an atomic, which the test polls.
  std::atomic<HANDLE> published{nullptr};
  std::atomic<bool> release{false};
  std::thread worker([&] {
    HANDLE own = nullptr;
    EXPECT_TRUE(DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &own, 0, FALSE,
                                DUPLICATE_SAME_ACCESS));
    published = own != nullptr ? own : INVALID_HANDLE_VALUE;
    while (!release) std::this_thread::yield();
  });
  while (published.load() == nullptr) std::this_thread::yield();
  const HANDLE handle = published.load();
  if (handle == INVALID_HANDLE_VALUE) {
    release = true;
    worker.join();
    FAIL() << "the worker could not duplicate its handle";
  }
  EXPECT_EQ(WaitForSingleObject(handle, 20), WAIT_TIMEOUT);
  release = true;
  worker.join();
  EXPECT_EQ(WaitForSingleObject(handle, 5000), WAIT_OBJECT_0);
  EXPECT_TRUE(CloseHandle(handle));
  HANDLE other = nullptr;
  EXPECT_FALSE(DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), nullptr, &other, 0, FALSE, 0));
}

struct ExitArgs {
  HMODULE module;
};

DWORD FreeAndExit(LPVOID parameter) {
  FreeLibraryAndExitThread(static_cast<ExitArgs*>(parameter)->module, 42);
}

TEST(ThreadHandles, FreeLibraryAndExitThreadFreesAfterTheThreadsFrames) {
  // The module test library counts its detaches in the registry of this root.
  drvtest::ScopedPlatformRoot root;
  HMODULE module = LoadLibraryW(u"libwinplat_testlib.so");
  ASSERT_NE(module, nullptr);
  ExitArgs args{module};
  HANDLE thread = CreateThread(nullptr, 0, &FreeAndExit, &args, 0, nullptr);
  ASSERT_NE(thread, nullptr);
  ASSERT_EQ(WaitForSingleObject(thread, 5000), WAIT_OBJECT_0);
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeThread(thread, &code));
  EXPECT_EQ(code, 42u);
  CloseHandle(thread);
  HMODULE again = nullptr;
  EXPECT_FALSE(GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT, u"libwinplat_testlib.so", &again));
}

}  // namespace
