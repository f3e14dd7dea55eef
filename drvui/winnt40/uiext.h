#pragma once
// What the property-sheet host hands every UI extension, and what a UI extension exports. The records
// hold pointers, so they have a 64-bit layout of ours; their size field says which layout a caller has.
//
// A UI extension is asked twice for its pages: first with an index word of 0 for its page count, then
// with the page total in the high word and its first page's position in the low word, when it fills
// that many entries of the GUIData's page array (each PROPSHEETPAGEW with a GUIPageRecord in lParam,
// which the host made). Its dialog procedures keep the page's PROPSHEETPAGEW in DWLP_USER on
// WM_INITDIALOG and call the GUIData's hook for every message.
#include <cstdint>

#include "winplat/compstui.h"
#include "winplat/types.h"

class GAttributeComposite;
class GDriverContext;
class GObject;
struct GUIData;
struct GSheetSession;

// The host's hook that every page's dialog procedure calls for every message.
using GUIDialogHook = int16_t (*)(HWND window, UINT message, WPARAM wParam, LPARAM lParam, GUIData* data);

namespace uiext {
// Page sets of the GUIData.
constexpr uint32_t kNoPages = 0;
constexpr uint32_t kDocumentPages = 3;
constexpr uint32_t kDevicePages = 4;
// The bit of device pages, and the bits of document pages.
constexpr uint32_t kDevicePageBit = 4;
constexpr uint32_t kDocumentPageBits = 3;
// Access word: the access code (0 full, 1 none, 2 restricted), the per-user and the open marks.
constexpr uint32_t kAccessCodeMask = 3;
constexpr uint32_t kPerUserMark = 4;
constexpr uint32_t kOpenMark = 8;
// The interface version that a UI extension's UI_INTERFACEVERSION answers.
constexpr uint32_t kInterfaceVersion = 2;
}  // namespace uiext

struct GUIData {
  uint32_t size;  // sizeof(GUIData)
  GDriverContext* context;
  GAttributeComposite* settings;  // the sheet's job settings, which the pages edit
  GObject* settingsRoot;
  HMODULE module;
  uint32_t pageSet;
  uint32_t access;
  GUIDialogHook hook;
  uint32_t pageCount;
  PROPSHEETPAGEW* pages;
  GSheetSession* host;
  void* uiContext;  // the extension that owns the sheet's UI context sets it
  char16_t* driverName;
  char16_t* printerName;
  char16_t* portName;
};

// The record in each page's lParam.
struct GUIPageRecord {
  uint32_t size;  // sizeof(GUIPageRecord)
  HWND dialog;    // the page's dialog window once WM_INITDIALOG came
  HPROPSHEETPAGE handle;
  GUIData* data;
  int32_t created;
  int32_t released;
  void* page;  // the extension's page object for this record (the extension owns it)
};

// The UI_* exports of a UI extension.
extern "C" {
using UIInterfaceVersionProc = uint32_t (*)();
using UIInitializeProc = int16_t (*)(GUIData* data, uint32_t indexWord);
using UIDestroyProc = int16_t (*)(GUIData* data);
using UIConfigProc = int16_t (*)(GUIData* data);
}
