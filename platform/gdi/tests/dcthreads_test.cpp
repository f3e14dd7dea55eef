// Printer DCs of one library on two threads: a DC created while another thread deletes the library's
// last DC finds the library enabled for as long as it lives, never disabled under it.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "gdi_fixture.h"

namespace gditest {
namespace {

using PrinterDcThreads = GdiFixture;

// The second thread, started from inside the library's disable, and the DC it creates.
std::thread g_second;
HDC g_secondDc = nullptr;

// Creates the second DC on a thread of its own and gives it time to reach the library before the
// disable goes on.
void CreateWhileDisabling() {
  g_second = std::thread([] { g_secondDc = CreateDCW(nullptr, u"Test Printer", nullptr, nullptr); });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
}

TEST_F(PrinterDcThreads, ADcCreatedWhileTheLastOneIsDeletedKeepsItsLibraryEnabled) {
  HDC first = CreatePrinterDC();
  ASSERT_NE(first, nullptr);
  ASSERT_TRUE(Settings().enabled);
  Settings().whileDisabling = &CreateWhileDisabling;
  EXPECT_TRUE(DeleteDC(first));
  Settings().whileDisabling = nullptr;
  g_second.join();
  ASSERT_NE(g_secondDc, nullptr);
  EXPECT_TRUE(Settings().enabled) << "the second DC lives on a library that was disabled after it came";
  EXPECT_TRUE(DeleteDC(g_secondDc));
  EXPECT_FALSE(Settings().enabled);
}

}  // namespace
}  // namespace gditest
