/*
 * Collects property pages from UI extensions into one array, hands them to the Common Property
 * Sheet UI and follows them through a page callback and a dialog hook. AddPages builds the GUIData
 * that the steps share, the extensions fill its pages, and AddPagesToHost passes them to the
 * sheet, or ShowSheet runs a separate one. Each page's lParam leads to a record and from there to
 * the data and session, which is how the static callback finds its sheet. RemovePages undoes
 * AddPages and has to run before the session and the host go. The title mark is shared by the
 * whole process.
 */
#include "sheethost.h"

#include <atomic>
#include <cstring>

#include "core/attrib.h"
#include "core/attrids.h"
#include "core/strconv.h"
#include "core/valattr.h"
#include "extuimgr.h"
#include "resstr.h"
#include "runtime/drvctx.h"
#include "runtime/drvext.h"
#include "runtime/osfactry.h"
#include "winplat/modules.h"

namespace {

// Whether a page of the current sheet extended the sheet's title (one sheet runs at a time).
std::atomic<bool> g_titleExtended{false};

// The text appended to the sheet's title, and the characters read of either.
constexpr uint32_t kTitleSuffixString = 13620;
constexpr int kTitleChars = 80;

// The caller owns the array; RemovePages frees the three names made here with delete[]. Empty text
// still gives an array holding the terminator, so the names in GUIData are not null.
char16_t* NewWide(const std::u16string& text) {
  auto* copy = new char16_t[text.size() + 1];
  std::memcpy(copy, text.data(), text.size() * sizeof(char16_t));
  copy[text.size()] = 0;
  return copy;
}

// The size field tells whether lParam leads to a record of the layout that NewPageArray makes.
// Callers take null as a page that is not theirs to handle.
GUIPageRecord* RecordOf(const PROPSHEETPAGEW* page) {
  if (page == nullptr) return nullptr;
  auto* record = reinterpret_cast<GUIPageRecord*>(page->lParam);
  return record != nullptr && record->size == sizeof(GUIPageRecord) ? record : nullptr;
}

std::u16string TitleOf(const PROPSHEETPAGEW& page) {
  return page.pszTitle != nullptr ? std::u16string(page.pszTitle) : std::u16string();
}

// Setting 1118 of composite 364 of the settings: the title of the page left last.
GStringAttribute* LastPageSetting(GObject* settings, bool create) {
  GObject* document = settings != nullptr ? settings->FindById(attrid::kPrintingDocument) : nullptr;
  if (document == nullptr) return nullptr;
  auto* title = FindKind<GStringAttribute>(document, attrid::kLastPageTitle);
  // Opening a sheet only looks the setting up and leaves the tree unchanged; leaving a page asks
  // for it to be created.
  if (title == nullptr && create) {
    title = new GStringAttribute(std::string(), attrid::kLastPageTitle);
    document->AddChild(title);
  }
  return title;
}

}  // namespace

GAttributeComposite* GSheetSession::Settings() const { return settings.As<GAttributeComposite>(); }

// ---- GUIExtension -------------------------------------------------------------------------------------------

GUIExtension::GUIExtension() = default;

GUIExtension::GUIExtension(const std::u16string& name) { Load(name); }

GUIExtension::~GUIExtension() { Unload(); }

// The procedure pointers lead into the library, so they are cleared along with it. Load starts
// here as well, which lets one object be loaded again under another name.
void GUIExtension::Unload() {
  manager_.reset();
  if (module_ != nullptr) FreeLibrary(module_);
  module_ = nullptr;
  version_ = 0;
  initialize_ = nullptr;
  destroy_ = nullptr;
  configToSettings_ = nullptr;
  settingsToConfig_ = nullptr;
}

bool GUIExtension::Load(const std::u16string& name) {
  Unload();
  name_ = name;
  if (name == kBuiltInName) {
    manager_ = std::make_unique<GExtensionUIManager>();
    return true;
  }
  // The names come from the printer model; only bare names of the driver's own folder are loaded.
  GOSFactory* os = GetOSFactory();
  if (os == nullptr || !IsBareLibraryName(name)) return false;
  const std::u16string path = os->GetDriverDirectory() + u"\\" + name;
  module_ = LoadLibraryW(path.c_str());
  if (module_ == nullptr) return false;
  auto version = reinterpret_cast<UIInterfaceVersionProc>(GetProcAddress(module_, "UI_INTERFACEVERSION"));
  initialize_ = reinterpret_cast<UIInitializeProc>(GetProcAddress(module_, "UI_INITIALIZE"));
  destroy_ = reinterpret_cast<UIDestroyProc>(GetProcAddress(module_, "UI_DESTROY"));
  configToSettings_ = reinterpret_cast<UIConfigProc>(GetProcAddress(module_, "UI_CONFIGTOSETTINGS"));
  settingsToConfig_ = reinterpret_cast<UIConfigProc>(GetProcAddress(module_, "UI_SETTINGSTOCONFIG"));
  // A library without the version procedure counts as version 0, which the check below refuses.
  version_ = version != nullptr ? version() : 0;
  // The interface is taken whole or not at all: one missing procedure unloads the library,
  // IsLoaded turns false and LoadExtensions drops the extension.
  if (version_ != uiext::kInterfaceVersion || initialize_ == nullptr || destroy_ == nullptr ||
      configToSettings_ == nullptr || settingsToConfig_ == nullptr) {
    Unload();
    return false;
  }
  return true;
}

// Answers the number of pages, or 0 when nothing is loaded. CreatePages calls it twice, first with
// word 0 for the count and then with the place where the pages go.
int16_t GUIExtension::Initialize(GUIData* data, uint32_t indexWord) {
  if (manager_ != nullptr) return manager_->Initialize(data, indexWord);
  return initialize_ != nullptr ? initialize_(data, indexWord) : 0;
}

int16_t GUIExtension::Destroy(GUIData* data) {
  if (manager_ != nullptr) return manager_->Destroy(data);
  return destroy_ != nullptr ? destroy_(data) : 0;
}

// The built-in manager takes no part in the exchange between configuration and settings, so it
// answers 0, as an unloaded extension does.
int16_t GUIExtension::ConfigToSettings(GUIData* data) {
  if (manager_ != nullptr) return 0;
  return configToSettings_ != nullptr ? configToSettings_(data) : 0;
}

int16_t GUIExtension::SettingsToConfig(GUIData* data) {
  if (manager_ != nullptr) return 0;
  return settingsToConfig_ != nullptr ? settingsToConfig_(data) : 0;
}

// ---- GCPSOSUI ---------------------------------------------------------------------------------------------

GCPSOSUI::GCPSOSUI() { g_titleExtended = false; }

GCPSOSUI::~GCPSOSUI() { FreeExtensions(); }

bool GCPSOSUI::IsTitleExtended() { return g_titleExtended; }

void GCPSOSUI::FreeExtensions() { extensions_.clear(); }

int GCPSOSUI::AddPages(GSheetSession* session, int startIndex) {
  if (session == nullptr || session->size != sizeof(GSheetSession)) return 0;
  // A session holds one set of pages; a repeated call releases the former set first, or its data
  // and records would be lost.
  if (session->uiData != nullptr) RemovePages(session);
  auto* data = new GUIData{};
  data->size = sizeof(GUIData);
  data->context = session->context;
  data->settings = session->Settings();
  data->settingsRoot = session->settingsRoot;
  data->module = session->module;
  data->pageSet = session->pageSet;
  data->access = session->access;
  data->hook = &GCPSOSUI::DlgProcHook;
  data->host = session;
  if (session->context != nullptr) {
    data->driverName = NewWide(session->context->GetDriverName());
    data->printerName = NewWide(session->context->GetPrinterName());
    data->portName = NewWide(session->context->GetPortName());
  } else {
    data->driverName = NewWide(u"");
    data->printerName = NewWide(u"");
    data->portName = NewWide(u"");
  }
  // The session gets the data before any page is made, so RemovePages can free it even when the
  // creation below yields no page and the call returns early.
  session->uiData = data;
  const int made = startIndex == kSinglePageIndex ? CreateSinglePage(data, startIndex) : CreatePages(data);
  if (made <= 0) return made;
  return session->sheetFunction != nullptr ? AddPagesToHost(session, data) : ShowSheet(session, data);
}

// Replaces the loaded list with the extensions the printer model names, in the model's order,
// which is also the order of their pages. Entries that are not strings and libraries that do not
// load are skipped, so one bad name does not cost the others.
int GCPSOSUI::LoadExtensions(GUIData* data) {
  FreeExtensions();
  // The extension names come from the printer model alone: a DEVMODE never names a library to load.
  GObject* model = data != nullptr && data->context != nullptr ? data->context->GetPrinterSettings() : nullptr;
  GObject* names = model != nullptr ? model->FindById(attrid::kUIExtensionNames) : nullptr;
  if (names == nullptr) return 0;
  std::unique_ptr<GIterator> it = names->CreateIterator();
  while (it && it->Next()) {
    auto* name = dynamic_cast<GStringAttribute*>(it->Current());
    if (name == nullptr) continue;
    auto extension = std::make_unique<GUIExtension>(NarrowToWide(name->GetString()));
    if (extension->IsLoaded()) extensions_.push_back(std::move(extension));
  }
  return static_cast<int>(extensions_.size());
}

namespace {

// Gives each slot its own record before an extension sees the array. An extension that fills a
// slot has to keep lParam, since the callback, the hook and DestroyPages all reach the record
// through it.
PROPSHEETPAGEW* NewPageArray(uint32_t count, GUIData* data) {
  auto* pages = new PROPSHEETPAGEW[count]{};
  for (uint32_t i = 0; i < count; ++i) {
    pages[i].dwSize = sizeof(PROPSHEETPAGEW);
    auto* record = new GUIPageRecord{sizeof(GUIPageRecord), nullptr, nullptr, data, 0, 0, nullptr};
    pages[i].lParam = reinterpret_cast<LPARAM>(record);
  }
  return pages;
}

}  // namespace

// Works in two passes, because the array must be sized before it is filled: the first adds up the
// announced counts, the second lets each extension write its pages from a given index.
int GCPSOSUI::CreatePages(GUIData* data) {
  if (data == nullptr) return 0;
  if (extensions_.empty()) LoadExtensions(data);
  int32_t total = 0;
  for (auto& extension : extensions_) {
    const int16_t count = extension->Initialize(data, 0);
    if (count > 0) total += count;
  }
  // A total that no 16-bit page index can reach is taken as no pages.
  if (total <= 0 || total > kMaxPages) return 0;
  data->pageCount = static_cast<uint32_t>(total);
  data->pages = NewPageArray(data->pageCount, data);
  uint32_t index = 0;
  for (auto it = extensions_.begin(); it != extensions_.end();) {
    // The high half carries the total and the low half the first free slot: with 5 pages in all
    // and 2 filled, the word is 0x50002. The limit of 32767 pages keeps both halves in range.
    const uint32_t word = (static_cast<uint32_t>(total) << 16) | index;
    const int16_t count = (*it)->Initialize(data, word);
    if (count < 0 || index + static_cast<uint32_t>(count) > data->pageCount) {
      // More pages than it announced: its pages are left out.
      (*it)->Destroy(data);
      it = extensions_.erase(it);
      continue;
    }
    index += static_cast<uint32_t>(count);
    ++it;
  }
  // May be less than pageCount when an extension was dropped or filled fewer pages than announced.
  // The sheet is offered only the filled slots, while pageCount still covers the records to free.
  filled_ = index;
  return static_cast<int>(index);
}

int GCPSOSUI::CreateSinglePage(GUIData* data, int startIndex) {
  if (data == nullptr) return 0;
  if (extensions_.empty()) LoadExtensions(data);
  data->pageCount = 1;
  data->pages = NewPageArray(1, data);
  // Only the first extension is asked. The index 30874 arrives as 0x789A with a high half of 0,
  // which sets it apart from the words of CreatePages, whose high half is at least 1.
  if (!extensions_.empty()) extensions_.front()->Initialize(data, static_cast<uint32_t>(startIndex) & 0xFFFF);
  filled_ = 1;
  return 1;
}

// Offers the filled pages to the sheet in order and answers the negated number it took: three
// accepted pages give -3.
int GCPSOSUI::AddPagesToHost(GSheetSession* session, GUIData* data) {
  GStringAttribute* last = LastPageSetting(session->Settings(), false);
  const std::string remembered = last != nullptr ? last->GetString() : std::string();
  int accepted = 0;
  for (uint32_t i = 0; i < filled_ && i < data->pageCount; ++i) {
    PROPSHEETPAGEW& page = data->pages[i];
    // Without this flag the sheet would not call PropPageCallback, and the record would miss the
    // page's creation and release.
    page.dwFlags |= PSP_USECALLBACK;
    page.pfnCallback = &GCPSOSUI::PropPageCallback;
    const LONG_PTR handle =
        session->sheetFunction(session->sheetHandle, CPSFUNC_ADD_PROPSHEETPAGEW, reinterpret_cast<LPARAM>(&page), 0);
    // The handle is kept because the hook names the page by it when it reports the result of an
    // apply.
    if (GUIPageRecord* record = RecordOf(&page)) record->handle = reinterpret_cast<HPROPSHEETPAGE>(handle);
    if (handle == 0) continue;
    ++accepted;
    const std::u16string title = TitleOf(page);
    // The page whose title was stored when it was last left becomes the start page. Titles are
    // compared in narrow form because the setting holds them that way.
    if (!title.empty() && !remembered.empty() && WideToNarrow(title) == remembered)
      session->sheetFunction(session->sheetHandle, CPSFUNC_SET_HSTARTPAGE, handle, 0);
  }
  return -accepted;
}

int GCPSOSUI::ShowSheet(GSheetSession* session, GUIData*) {
  DWORD result = 0;
  const LONG shown = CommonPropertySheetUIW(session->owner, session->standaloneFunction, session->standaloneParam, &result);
  // Only the low 16 bits of the result count, read as a signed number: 0xFFFF comes back as -1. A
  // sheet that could not be shown gives 0.
  return shown > 0 ? static_cast<int16_t>(result) : 0;
}

int GCPSOSUI::RemovePages(GSheetSession* session) {
  if (session == nullptr || session->uiData == nullptr) return 0;
  GUIData* data = session->uiData;
  // The pages go first, while the data and its names are still whole, because each extension's
  // Destroy is handed the data.
  DestroyPages(data);
  delete[] data->driverName;
  delete[] data->printerName;
  delete[] data->portName;
  delete data;
  // Clearing the pointer makes a second call harmless and lets AddPages start afresh.
  session->uiData = nullptr;
  return 0;
}

// Lets the extensions clean up while the pages still exist, then frees the records and the array.
// The sheet must have released its pages by then, since PropPageCallback still writes to the
// records at their release.
void GCPSOSUI::DestroyPages(GUIData* data) {
  if (data == nullptr) return;
  for (auto& extension : extensions_) extension->Destroy(data);
  // Runs to pageCount and not to filled_, because unfilled slots own a record too.
  for (uint32_t i = 0; data->pages != nullptr && i < data->pageCount; ++i)
    delete reinterpret_cast<GUIPageRecord*>(data->pages[i].lParam);
  delete[] data->pages;
  data->pages = nullptr;
  data->pageCount = 0;
  filled_ = 0;
  // The extensions' libraries stay loaded until the host goes: the sheet's settings, freed after its pages,
  // may hold values whose code lies in them.
}

// Loads the extensions on demand, so it also works on a host that never showed a sheet. Each
// extension runs even after another has answered nonzero, and the last nonzero answer wins: 3, 0,
// 5 gives 5.
int GCPSOSUI::ConfigToSettings(GUIData* data) {
  if (extensions_.empty()) LoadExtensions(data);
  int result = 0;
  for (auto& extension : extensions_) {
    if (const int16_t r = extension->ConfigToSettings(data); r != 0) result = r;
  }
  return result;
}

int GCPSOSUI::SettingsToConfig(GUIData* data) {
  if (extensions_.empty()) LoadExtensions(data);
  int result = 0;
  for (auto& extension : extensions_) {
    if (const int16_t r = extension->SettingsToConfig(data); r != 0) result = r;
  }
  return result;
}

UINT GCPSOSUI::PropPageCallback(HWND, UINT message, PROPSHEETPAGEW* page) {
  GUIPageRecord* record = RecordOf(page);
  if (record == nullptr) return 0;
  if (message == PSPCB_RELEASE) {
    GUIData* data = record->data;
    GSheetSession* session = data != nullptr ? data->host : nullptr;
    // An extension may have given the sheet a new settings tree.
    if (session != nullptr && data->settings != session->Settings()) session->settings = GCountedPtr(data->settings);
    record->released = 1;
    return 0;
  }
  if (message == PSPCB_CREATE) {
    record->created = 1;
    // The sheet creates the page only when this answer is not zero.
    return 1;
  }
  return 0;
}

// Follows a page's messages for the host and answers 0 on every path; its effects lie in the
// session, the record, the settings and the sheet's title.
int16_t GCPSOSUI::DlgProcHook(HWND window, UINT message, WPARAM, LPARAM lParam, GUIData* data) {
  auto* page = reinterpret_cast<PROPSHEETPAGEW*>(GetWindowLongPtrW(window, DWLP_USER));
  // At WM_INITDIALOG the page comes in lParam, as DWLP_USER may not be set yet. The hook does not
  // store it there, so unless the page's own dialog code does, later messages find no record and
  // are ignored.
  if (page == nullptr && message == WM_INITDIALOG) page = reinterpret_cast<PROPSHEETPAGEW*>(lParam);
  GUIPageRecord* record = RecordOf(page);
  if (record == nullptr || data == nullptr) return 0;
  if (message == WM_NOTIFY && lParam != 0) {
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    GSheetSession* session = data->host;
    // The sheet reads a page's answer to its notifications from DWLP_MSGRESULT: the hook lets the page
    // be left and applied, whatever an earlier message left there.
    if (header->code == PSN_APPLY || header->code == PSN_KILLACTIVE) SetWindowLongPtrW(window, DWLP_MSGRESULT, PSNRET_NOERROR);
    if (header->code == PSN_APPLY && session != nullptr) {
      // Moves the mark from its initial 2 to 1. The result is then reported for this page's
      // handle, but only to a sheet that has a sheet function.
      session->applied = 1;
      if (session->sheetFunction != nullptr)
        session->sheetFunction(session->sheetHandle, CPSFUNC_SET_RESULT, reinterpret_cast<LPARAM>(record->handle),
                               CPSUI_OK);
    } else if (header->code == PSN_KILLACTIVE) {
      // This notification also reaches the active page at OK, so the title stored last is that of
      // the page the user finished on. AddPagesToHost looks for it when the next sheet opens.
      const std::u16string title = TitleOf(*page);
      if (!title.empty()) {
        if (GStringAttribute* last = LastPageSetting(data->settings, true)) last->SetString(WideToNarrow(title));
      }
    }
    return 0;
  }
  if (message == WM_INITDIALOG) {
    // Each page gets its own WM_INITDIALOG, often only when it is first shown. Testing and setting
    // the mark in one step lets just the first one extend the title, so the suffix is not appended
    // again; the mark stays set even when no suffix is found.
    if (!g_titleExtended.exchange(true)) {
      GResourceModule library(data->context != nullptr ? data->context->GetResourcePath() : std::u16string());
      const std::u16string suffix = library.LoadString(kTitleSuffixString, kTitleChars);
      if (!suffix.empty()) {
        HWND parent = GetParent(window);
        char16_t text[kTitleChars] = {};
        // At most 79 characters of the present title are read, plus the terminator. A title "A"
        // with the suffix "B" becomes "A - B".
        const int length = GetWindowTextW(parent, text, kTitleChars);
        SetWindowTextW(parent, (std::u16string(text, static_cast<size_t>(length)) + u" - " + suffix).c_str());
      }
    }
    record->dialog = window;
  }
  return 0;
}
