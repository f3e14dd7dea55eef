#pragma once
// The property-sheet host: the sheet record that a document or device sheet keeps from INIT to DESTROY,
// GCPSOSUI, which loads the configured UI extensions, collects their pages and adds them to the Common
// Property Sheet UI, and GUIExtension, one loaded UI extension (a library offering the UI_* interface,
// or the built-in GExtensionUIManager).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/object.h"
#include "core/osversion.h"
#include "uiext.h"
#include "winplat/compstui.h"

class GExtensionUIManager;

// The sheet record.
struct GSheetSession {
  uint32_t size = sizeof(GSheetSession);
  GDriverContext* context = nullptr;
  std::unique_ptr<GOSVersion> osVersion;
  GCountedPtr settings;  // the sheet's own job settings (a GAttributeComposite)
  GObject* settingsRoot = nullptr;
  HMODULE module = nullptr;
  uint32_t pageSet = uiext::kNoPages;
  uint32_t access = 0;
  HANDLE sheetHandle = nullptr;
  PFNCOMPROPSHEET sheetFunction = nullptr;
  // A sheet of its own, used only without a sheet function.
  HWND owner = nullptr;
  PFNPROPSHEETUI standaloneFunction = nullptr;
  LPARAM standaloneParam = 0;
  uint16_t applied = 2;  // 2 at creation, 1 once a page applied
  GUIData* uiData = nullptr;

  GAttributeComposite* Settings() const;
};

class GUIExtension {
 public:
  // The name of the built-in extension.
  static constexpr const char16_t* kBuiltInName = u"GExtensionUIManager";

  GUIExtension();
  explicit GUIExtension(const std::u16string& name);
  GUIExtension(const GUIExtension&) = delete;
  GUIExtension& operator=(const GUIExtension&) = delete;
  ~GUIExtension();

  // The built-in manager, or a bare library name of the driver's folder that offers the whole UI_*
  // interface with interface version 2: true when loaded.
  bool Load(const std::u16string& name);
  bool IsLoaded() const { return manager_ != nullptr || module_ != nullptr; }
  const std::u16string& GetName() const { return name_; }
  int16_t Initialize(GUIData* data, uint32_t indexWord);
  int16_t Destroy(GUIData* data);
  int16_t ConfigToSettings(GUIData* data);
  int16_t SettingsToConfig(GUIData* data);

 private:
  void Unload();

  std::u16string name_;
  HMODULE module_ = nullptr;
  uint32_t version_ = 0;
  std::unique_ptr<GExtensionUIManager> manager_;
  UIInitializeProc initialize_ = nullptr;
  UIDestroyProc destroy_ = nullptr;
  UIConfigProc configToSettings_ = nullptr;
  UIConfigProc settingsToConfig_ = nullptr;
};

class GCPSOSUI {
 public:
  // The start index that asks for the single page of the first extension.
  static constexpr int kSinglePageIndex = 30874;
  // Page totals above this are taken as none.
  static constexpr int32_t kMaxPages = 32767;

  // Clears the process-wide mark of the extended sheet title (one host is made per sheet).
  GCPSOSUI();
  GCPSOSUI(const GCPSOSUI&) = delete;
  GCPSOSUI& operator=(const GCPSOSUI&) = delete;
  ~GCPSOSUI();

  // Makes the GUIData of the record, creates the pages and adds them to the record's sheet (or shows a
  // sheet of their own): the negated number of pages the sheet took, the stand-alone sheet's result, or
  // 0 and less when no page was made.
  int AddPages(GSheetSession* session, int startIndex);
  int LoadExtensions(GUIData* data);
  int CreatePages(GUIData* data);
  int CreateSinglePage(GUIData* data, int startIndex);
  int AddPagesToHost(GSheetSession* session, GUIData* data);
  int ShowSheet(GSheetSession* session, GUIData* data);
  int RemovePages(GSheetSession* session);
  void DestroyPages(GUIData* data);
  int ConfigToSettings(GUIData* data);
  int SettingsToConfig(GUIData* data);
  size_t GetExtensionCount() const { return extensions_.size(); }
  uint32_t GetFilledPages() const { return filled_; }

  static UINT PropPageCallback(HWND window, UINT message, PROPSHEETPAGEW* page);
  static int16_t DlgProcHook(HWND window, UINT message, WPARAM wParam, LPARAM lParam, GUIData* data);
  // Whether a page of the current sheet extended its title.
  static bool IsTitleExtended();

 private:
  void FreeExtensions();

  std::vector<std::unique_ptr<GUIExtension>> extensions_;
  uint32_t filled_ = 0;
};
