// The graphics library as the engine loads it for a printer DC and gives it back at DeleteDC: each DC of
// a thread leaves no library behind while the thread still runs, and the next DC's job starts afresh
// (its PCL soft fonts numbered as the first job's were). A thread's object with a destructor made by the
// library (a compression state kept per thread, say) would keep the library mapped, with the numbering
// it had reached.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "engine_fixture.h"
#include "winplat/gdicontrol.h"

namespace gditest {
namespace {

constexpr char16_t kSerifFileUnload[] = u"/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf";

// Whether the dynamic loader still has the file mapped (without loading it).
bool Mapped(const char* path) {
  void* handle = ::dlopen(path, RTLD_NOW | RTLD_NOLOAD);
  if (handle == nullptr) return false;
  ::dlclose(handle);
  return true;
}

struct Printed {
  bool mappedAfterDelete = true;
  std::vector<std::string> fontIds;  // the soft font ids the job assigns, in order
};

// The ids of a PCL 5 job's font id commands (ESC * c <id> D).
std::vector<std::string> FontIds(const std::vector<BYTE>& job) {
  const std::string text(job.begin(), job.end());
  std::vector<std::string> ids;
  for (size_t at = text.find("\x1b*c"); at != std::string::npos; at = text.find("\x1b*c", at + 1)) {
    size_t end = at + 3;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
    if (end > at + 3 && end < text.size() && text[end] == 'D') ids.push_back(text.substr(at + 3, end - at - 3));
  }
  return ids;
}

class GraphicsLibraryUnloadTest : public EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    ASSERT_EQ(AddFontResourceExW(kSerifFileUnload, FR_PRIVATE, nullptr), 1);
    AddPrinter(DRV_MODEL_FILE_PCL5);
  }
  void TearDown() override {
    RemoveFontResourceExW(kSerifFileUnload, FR_PRIVATE, nullptr);
    EngineFixture::TearDown();
  }

  // A page of text printed on a DC of a thread of its own, which looks for the library once the DC is
  // deleted (the thread still runs then).
  Printed PrintOnAThread() {
    Printed printed;
    std::thread([&] {
      PublicDevMode mode;
      mode.Copies(1);
      HDC dc = CreatePrinterDC(mode.get());
      ASSERT_NE(dc, nullptr);
      const DOCINFOW info{sizeof(DOCINFOW), u"text", nullptr, nullptr, 0};
      EXPECT_GT(StartDocW(dc, &info), 0);
      EXPECT_EQ(StartPage(dc), 1);
      LOGFONTW lf{};
      lf.lfHeight = -200;
      lf.lfWeight = FW_NORMAL;
      const std::u16string face = u"Liberation Serif";
      std::copy(face.begin(), face.end(), lf.lfFaceName);
      HFONT font = CreateFontIndirectW(&lf);
      HGDIOBJ old = SelectObject(dc, font);
      EXPECT_TRUE(TextOutW(dc, 300, 400, u"Hello", 5));
      SelectObject(dc, old);
      DeleteObject(font);
      EXPECT_EQ(EndPage(dc), 1);
      EXPECT_EQ(EndDoc(dc), 1);
      EXPECT_TRUE(DeleteDC(dc));
      printed.mappedAfterDelete = Mapped(DRVGDI_LIBRARY);
    }).join();
    printed.fontIds = FontIds(Jobs().back().bytes);
    return printed;
  }
};

TEST_F(GraphicsLibraryUnloadTest, EachDcOfAThreadLeavesNoLibraryBehindAndTheNextJobStartsAfresh) {
  const Printed first = PrintOnAThread();
  const Printed second = PrintOnAThread();
  EXPECT_FALSE(first.mappedAfterDelete) << "the library is still mapped after its DC was deleted";
  EXPECT_FALSE(second.mappedAfterDelete) << "the library is still mapped after its DC was deleted";
  ASSERT_FALSE(first.fontIds.empty());
  EXPECT_EQ(second.fontIds, first.fontIds);
}

}  // namespace
}  // namespace gditest
