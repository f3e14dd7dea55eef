// A UI extension of the tests, built in three kinds (UIEXT_KIND):
//   1  two pages, "Alpha" and "Beta";
//   2  one page announced, two filled in the second pass (it grows);
//   3  23333 pages announced (three of it are more than a sheet can index), none filled.
// Its dialog procedure keeps the page in DWLP_USER and calls the host's hook for every message, answering
// what the hook answers. The
// exported UIExtTest_Calls counts UI_INITIALIZE and UI_DESTROY calls.
#include <cstdint>

#include "winnt40/uiext.h"

namespace {

int g_initialized = 0;
int g_destroyed = 0;

// The hook's answer is the procedure's: whether it handled the message (its answer to the sheet then in
// DWLP_MSGRESULT).
INT_PTR PageProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) SetWindowLongPtrW(window, DWLP_USER, lParam);
  auto* page = reinterpret_cast<PROPSHEETPAGEW*>(GetWindowLongPtrW(window, DWLP_USER));
  auto* record = page != nullptr ? reinterpret_cast<GUIPageRecord*>(page->lParam) : nullptr;
  if (record != nullptr && record->data != nullptr && record->data->hook != nullptr)
    return record->data->hook(window, message, wParam, lParam, record->data);
  return 0;
}

const char16_t* const kTitles[] = {u"Alpha", u"Beta"};

int16_t Announced() {
  switch (UIEXT_KIND) {
    case 1: return 2;
    case 2: return 1;
    default: return 23333;
  }
}

}  // namespace

extern "C" {

DRV_EXPORT uint32_t UI_INTERFACEVERSION() { return uiext::kInterfaceVersion; }

DRV_EXPORT int16_t UI_INITIALIZE(GUIData* data, uint32_t indexWord) {
  ++g_initialized;
  if (data == nullptr) return 0;
  if (data->pages == nullptr) return Announced();
  if (UIEXT_KIND == 3) return Announced();
  const int16_t count = 2;
  const uint32_t first = indexWord & 0xFFFF;
  for (int16_t i = 0; i < count && first + static_cast<uint32_t>(i) < data->pageCount; ++i) {
    PROPSHEETPAGEW& page = data->pages[first + static_cast<uint32_t>(i)];
    page.dwFlags |= PSP_USETITLE;
    page.pszTitle = kTitles[i];
    page.pfnDlgProc = &PageProc;
  }
  return count;
}

DRV_EXPORT int16_t UI_DESTROY(GUIData*) {
  ++g_destroyed;
  return 1;
}

DRV_EXPORT int16_t UI_CONFIGTOSETTINGS(GUIData*) { return 0; }
DRV_EXPORT int16_t UI_SETTINGSTOCONFIG(GUIData*) { return 0; }

DRV_EXPORT void UIExtTest_Calls(int* initialized, int* destroyed) {
  *initialized = g_initialized;
  *destroyed = g_destroyed;
}

}  // extern "C"
