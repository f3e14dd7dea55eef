// A driver-extension library of the tests that offers two property pages through QXExt_QueryInterface
// (the selector of property pages) and notes the driver's UI entries it is given.
#include <cstdint>

#include "winnt40/extuimgr.h"

namespace {

INT_PTR PageProc(HWND window, UINT message, WPARAM, LPARAM lParam) {
  if (message == WM_INITDIALOG) SetWindowLongPtrW(window, DWLP_USER, lParam);
  return 0;
}

int16_t GetPages(int16_t* count, GExtensionPageDescriptor* pages, GDriverUIQueryInterface, void*) {
  if (count == nullptr) return 1;
  if (pages != nullptr) {
    for (int16_t i = 0; i < *count && i < 2; ++i) pages[i] = GExtensionPageDescriptor{0, 0, nullptr, &PageProc};
  }
  *count = 2;
  return 0;
}

int16_t DestroyPages(void*) { return 1; }

}  // namespace

extern "C" DRV_EXPORT int32_t QXExt_QueryInterface(uint32_t selector, void* table) {
  if (selector != kExtPagesSelector || table == nullptr) return 1;
  *static_cast<GExtensionUICallbacks*>(table) = GExtensionUICallbacks{&GetPages, &DestroyPages};
  return 0;
}
