#include "docevents.h"

#include <cstring>

#include "runtime/jobescape.h"
#include "winplat/gdicontrol.h"
#include "winplat/modules.h"
#include "winplat/spooler.h"
#include "winplat/unicode.h"
#include "winplat/winddiui.h"

namespace drvhost {
namespace {

// The handle the host gives the library for its device context.
const HDC kHostDc = reinterpret_cast<HDC>(static_cast<uintptr_t>(0x5150DC));
// The events' runner whose device context is open (one at a time).
GHostDocumentEvents* g_active = nullptr;
std::string* g_userName = nullptr;

}  // namespace

GHostDocumentEvents::GHostDocumentEvents(const std::string& uiLibrary) {
  library_ = LoadLibraryW(winplat::Utf8ToUtf16(uiLibrary).c_str());
  if (library_ != nullptr) event_ = reinterpret_cast<EventProc>(GetProcAddress(library_, "DrvDocumentEvent"));
}

GHostDocumentEvents::~GHostDocumentEvents() {
  if (open_) EndDocument(false);
  if (library_ != nullptr) FreeLibrary(library_);
}

int GHostDocumentEvents::Event(int event, ULONG inSize, PVOID in, ULONG outSize, PVOID out) {
  return event_(printer_, kHostDc, event, inSize, in, outSize, out);
}

int GHostDocumentEvents::OnEscape(HDC dc, int escape, int inputSize, LPCSTR input, int, LPSTR) {
  if (dc != kHostDc || g_userName == nullptr) return -1;
  if (escape == jobescape::kUserName && input != nullptr && inputSize > 0) {
    // A string with its terminator within the input; the name stays data.
    const void* end = std::memchr(input, 0, static_cast<size_t>(inputSize));
    if (end != nullptr) *g_userName = std::string(input, static_cast<const char*>(end));
  }
  return 0;
}

bool GHostDocumentEvents::StartDocument(const std::u16string& printer, const std::vector<uint8_t>& devMode,
                                        const std::u16string& documentName) {
  if (!Loaded() || open_ || g_active != nullptr) return false;
  std::u16string name = printer;
  if (!OpenPrinterW(name.data(), &printer_, nullptr)) return false;
  std::vector<uint8_t> copy = devMode;
  DOCEVENT_CREATEDC create{nullptr, name.c_str(), copy.empty() ? nullptr : reinterpret_cast<DEVMODEW*>(copy.data()),
                           FALSE};
  DEVMODEW* answered = nullptr;
  if (Event(DOCUMENTEVENT_CREATEDCPRE, sizeof create, &create, sizeof answered, &answered) == DOCUMENTEVENT_FAILURE) {
    ClosePrinter(printer_);
    printer_ = nullptr;
    return false;
  }
  open_ = true;
  g_active = this;
  g_userName = &userName_;
  winplat::gdi::control::SetForeignEscapeHandler(&GHostDocumentEvents::OnEscape);
  if (answered != nullptr) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(answered);
    stamped_.assign(bytes, bytes + answered->dmSize + answered->dmDriverExtra);
  }
  Event(DOCUMENTEVENT_CREATEDCPOST, sizeof answered, &answered);
  DOCINFOW info{sizeof(DOCINFOW), documentName.c_str(), nullptr, nullptr, 0};
  if (Event(DOCUMENTEVENT_STARTDOC, sizeof(DOCINFOW*), &info) == DOCUMENTEVENT_FAILURE) return false;
  inDocument_ = true;
  DWORD job = 1;
  Event(DOCUMENTEVENT_STARTDOCPOST, sizeof job, &job);
  return true;
}

void GHostDocumentEvents::Page() {
  if (!inDocument_) return;
  Event(DOCUMENTEVENT_STARTPAGE);
  Event(DOCUMENTEVENT_ENDPAGE);
}

void GHostDocumentEvents::EndDocument(bool completed) {
  if (!open_) return;
  if (inDocument_) {
    if (completed) {
      Event(DOCUMENTEVENT_ENDDOC);
    } else {
      Event(DOCUMENTEVENT_ABORTDOC);
    }
    Event(DOCUMENTEVENT_ENDDOCPOST);
    inDocument_ = false;
  }
  Event(DOCUMENTEVENT_DELETEDC);
  winplat::gdi::control::SetForeignEscapeHandler(nullptr);
  g_active = nullptr;
  g_userName = nullptr;
  ClosePrinter(printer_);
  printer_ = nullptr;
  open_ = false;
}

}  // namespace drvhost
