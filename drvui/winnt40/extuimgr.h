#pragma once
// GExtensionUIManager: the built-in UI extension that brings the property pages of the registered
// driver-extension libraries (the entries 987 of the printer-wide data 368) to document sheets, and the
// callbacks those libraries reach through QXDrv_QueryInterface while their pages run.
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "runtime/drvext.h"
#include "uiext.h"

extern "C" {
// A page of a driver-extension library (the second DWORD of the 32-bit layout is not used).
struct GExtensionPageDescriptor {
  DWORD flags;
  DWORD unused;
  LPCWSTR pszTemplate;
  DLGPROC pfnDlgProc;
};
// The driver's UI callbacks have the entries of the job-time table (QXDrv_QueryInterface, version 50).
using GDriverUICallbacks = GDriverCallbacks;
using GDriverUIQueryInterface = GDriverQueryInterface;
// What QXExt_QueryInterface fills with the selector of property pages.
struct GExtensionUICallbacks {
  int16_t (*GetPages)(int16_t* count, GExtensionPageDescriptor* pages, GDriverUIQueryInterface query, void* handle);
  int16_t (*Destroy)(void* handle);
};

DRV_EXPORT int16_t QXDrv_UIGetValue(int16_t code, int16_t* out, void* handle);
DRV_EXPORT int16_t QXDrv_UIGetExtSettings(uint8_t* buffer, int16_t length, const char* extension, void* handle);
DRV_EXPORT int16_t QXDrv_UISetExtSettings(const uint8_t* data, int16_t length, const char* extension, void* handle);
}

// The QXExt_QueryInterface selector of property pages.
constexpr uint32_t kExtPagesSelector = 1;

class GDynamicLibrary;

class GExtensionUIManager {
 public:
  GExtensionUIManager();
  GExtensionUIManager(const GExtensionUIManager&) = delete;
  GExtensionUIManager& operator=(const GExtensionUIManager&) = delete;
  ~GExtensionUIManager();

  // First pass (no page array): loads the libraries and answers their page count; second pass: places
  // their pages from the index word's low word on. Device sheets get none.
  int16_t Initialize(GUIData* data, uint32_t indexWord);
  int16_t Destroy(GUIData* data);

  // The UI table of QXDrv_QueryInterface: version 50 fills it and answers 0; else 5, the table untouched.
  static int16_t QueryInterface(int16_t version, GDriverUICallbacks* table);
  // The UI table, which the library's QXDrv_QueryInterface answers once installed.
  static const GDriverUICallbacks* UITable();

  int16_t GetValue(int16_t code, int16_t* out);
  int16_t GetExtSettings(uint8_t* buffer, int16_t length, const char* extension);
  int16_t SetExtSettings(const uint8_t* data, int16_t length, const char* extension);
  int16_t GetCount() const { return count_; }

 private:
  void ReadEntries();

  GUIData* data_ = nullptr;
  std::array<std::unique_ptr<GExtensionInfo>, kMaxExtensions> info_;
  std::array<std::string, kMaxExtensions> settings_;
  std::array<std::unique_ptr<GExtensionUICallbacks>, kMaxExtensions> callbacks_;
  std::array<std::unique_ptr<GDynamicLibrary>, kMaxExtensions> libraries_;
  int16_t count_ = 0;
};
