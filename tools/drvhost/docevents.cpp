/*
 * Plays one print job's document events into a user-interface library and records what the library
 * does on a made-up device context in return. StartDocument opens the printer, sends the creation
 * and start events and hooks the handle's calls and escapes; Page then sends one page's events,
 * and EndDocument closes the job and unhooks. Calls coming back on the handle reach plain function
 * pointers, which find the running object through file-level pointers, so one job at a time can be
 * open in the process. The answered DEVMODE, the user name and the drawing lines stay readable
 * after the job ends.
 */
#include "docevents.h"

#include <cstdio>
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
// The font the host's device context holds before the library selects one.
int g_hostFontObject = 0;
// Just a distinct non-null address: it is compared and handed back, never read as a font.
const HGDIOBJ kHostFont = &g_hostFontObject;
// Points at the active runner's userName_ from StartDocument to EndDocument; null outside that
// span, which makes OnEscape refuse every escape.
std::string* g_userName = nullptr;

}  // namespace

// If either step fails, event_ stays null and StartDocument refuses; a library loaded without the
// entry point is still freed by the destructor.
GHostDocumentEvents::GHostDocumentEvents(const std::string& uiLibrary) {
  library_ = LoadLibraryW(winplat::Utf8ToUtf16(uiLibrary).c_str());
  if (library_ != nullptr) event_ = reinterpret_cast<EventProc>(GetProcAddress(library_, "DrvDocumentEvent"));
}

GHostDocumentEvents::~GHostDocumentEvents() {
  // Must come before FreeLibrary, because closing the job still calls into the library.
  if (open_) EndDocument(false);
  if (library_ != nullptr) FreeLibrary(library_);
}

// Calls through event_ unchecked, so it may run only once Loaded() has been confirmed, as
// StartDocument does before it sets open_.
int GHostDocumentEvents::Event(int event, ULONG inSize, PVOID in, ULONG outSize, PVOID out) {
  return event_(printer_, kHostDc, event, inSize, in, outSize, out);
}

void GHostDocumentEvents::SetPage(int width, int height, int dpi) {
  // The three values are taken together or not at all; one that is zero or negative leaves the
  // previous page in force.
  if (width > 0 && height > 0 && dpi > 0) {
    width_ = width;
    height_ = height;
    dpi_ = dpi;
  }
}

void GHostDocumentEvents::Record(std::string line) {
  // Calls outside a page's ENDPAGE event are answered but leave no line.
  if (inPage_ && !drawing_.empty()) drawing_.back().push_back(std::move(line));
}

namespace {

GHostDocumentEvents* Active(HDC dc) { return dc == kHostDc ? g_active : nullptr; }

std::string Hex(uint32_t value) {
  // Pads to six digits, so a COLORREF of pure red, 0x0000FF, reads "0000FF"; eight digits and the
  // terminator still fit.
  char text[16];
  std::snprintf(text, sizeof text, "%06X", value);
  return text;
}

}  // namespace

// The entries are matched by position to the members of ForeignDcCalls, so their order must follow
// that declaration. Being a static member's initializer, the lambdas may reach the runner's
// private state.
const winplat::gdi::control::ForeignDcCalls GHostDocumentEvents::kCalls{
    [](HDC dc) {
      GHostDocumentEvents* self = Active(dc);
      if (self == nullptr) return 0;
      self->Record("SaveDC");
      return ++self->savedDepth_;
    },
    [](HDC dc, int saved) -> BOOL {
      GHostDocumentEvents* self = Active(dc);
      // Levels are absolute and restoring drops that level too: after three saves, RestoreDC 2
      // leaves a depth of 1 and the next SaveDC returns 2. Zero, negative and too high levels
      // fail.
      if (self == nullptr || saved <= 0 || saved > self->savedDepth_) return FALSE;
      self->Record("RestoreDC " + std::to_string(saved));
      self->savedDepth_ = saved - 1;
      return TRUE;
    },
    [](HDC dc, int mode) {
      // This and the following setters keep no state: each reports a fixed default as the previous
      // value, whatever was set before.
      if (GHostDocumentEvents* self = Active(dc)) self->Record("SetGraphicsMode " + std::to_string(mode));
      return GM_COMPATIBLE;
    },
    [](HDC dc, int x, int y, LPPOINT previous) -> BOOL {
      if (GHostDocumentEvents* self = Active(dc)) self->Record("SetViewportOrgEx " + std::to_string(x) + "," + std::to_string(y));
      if (previous != nullptr) *previous = POINT{0, 0};
      return TRUE;
    },
    [](HDC dc, int x, int y, LPPOINT previous) -> BOOL {
      if (GHostDocumentEvents* self = Active(dc)) self->Record("SetWindowOrgEx " + std::to_string(x) + "," + std::to_string(y));
      if (previous != nullptr) *previous = POINT{0, 0};
      return TRUE;
    },
    [](HDC dc, UINT align) -> UINT {
      if (GHostDocumentEvents* self = Active(dc)) self->Record("SetTextAlign " + std::to_string(align));
      return TA_LEFT;
    },
    [](HDC dc, int mode) {
      if (GHostDocumentEvents* self = Active(dc)) self->Record("SetMapMode " + std::to_string(mode));
      return MM_TEXT;
    },
    [](HDC dc, COLORREF color) -> COLORREF {
      if (GHostDocumentEvents* self = Active(dc)) self->Record("SetTextColor " + Hex(color));
      return 0;
    },
    [](HDC dc, int mode) {
      if (GHostDocumentEvents* self = Active(dc)) self->Record("SetBkMode " + std::to_string(mode));
      return OPAQUE;
    },
    [](HDC dc, HGDIOBJ object) -> HGDIOBJ {
      GHostDocumentEvents* self = Active(dc);
      if (self == nullptr || object == nullptr) return nullptr;
      self->Record(object == kHostFont ? "SelectObject (the context's font)" : "SelectObject");
      // The first selection gets kHostFont back, so the library can select it again when it has
      // finished drawing.
      HGDIOBJ previous = self->selectedFont_ != nullptr ? self->selectedFont_ : kHostFont;
      self->selectedFont_ = object;
      return previous;
    },
    [](HDC dc, LPCWSTR text, int count, LPSIZE size) -> BOOL {
      // An empty string is measurable even with a null pointer. Five characters at 600 dpi give
      // 1500x600.
      GHostDocumentEvents* self = Active(dc);
      if (self == nullptr || size == nullptr || count < 0 || (count > 0 && text == nullptr)) return FALSE;
      *size = SIZE{count * (self->dpi_ / 2), self->dpi_};
      self->Record("GetTextExtentPoint32W " + std::to_string(size->cx) + "x" + std::to_string(size->cy));
      return TRUE;
    },
    [](HDC dc, int left, int top, int right, int bottom) {
      GHostDocumentEvents* self = Active(dc);
      if (self == nullptr) return 0;
      self->Record("IntersectClipRect " + std::to_string(left) + "," + std::to_string(top) + "," +
                   std::to_string(right) + "," + std::to_string(bottom));
      return SIMPLEREGION;
    },
    [](HDC dc, int x, int y, UINT, const RECT*, LPCWSTR text, UINT count, const INT*) -> BOOL {
      GHostDocumentEvents* self = Active(dc);
      if (self == nullptr || (count > 0 && text == nullptr)) return FALSE;
      self->Record("ExtTextOutW " + std::to_string(x) + "," + std::to_string(y) + " \"" +
                   winplat::Utf16ToUtf8(std::u16string(text, count)) + "\"");
      return TRUE;
    },
    [](HDC dc, int index) {
      GHostDocumentEvents* self = Active(dc);
      if (self == nullptr) return 0;
      switch (index) {
        case HORZRES: return self->width_;
        case VERTRES: return self->height_;
        case LOGPIXELSX:
        case LOGPIXELSY: return self->dpi_;
        default: return 0;
      }
    },
};

int GHostDocumentEvents::OnEscape(HDC dc, int escape, int inputSize, LPCSTR input, int, LPSTR) {
  // -1 marks a foreign handle or no open job; every other escape returns 0, whether or not it was
  // acted on.
  if (dc != kHostDc || g_userName == nullptr) return -1;
  if (escape == jobescape::kOverlay && g_active != nullptr && input != nullptr &&
      inputSize == static_cast<int>(sizeof(jobescape::Block))) {
    jobescape::Block block{};
    // Copied out because a char pointer promises no alignment for a Block.
    std::memcpy(&block, input, sizeof block);
    g_active->Record(std::string("ExtEscape overlay ") + (block.value != 0 ? "begin " : "end ") + Hex(block.extra));
  }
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
  // The event takes writable pointers, so name and copy are local duplicates that live through the
  // call; an empty DEVMODE is passed as null.
  DOCEVENT_CREATEDC create{nullptr, name.c_str(), copy.empty() ? nullptr : reinterpret_cast<DEVMODEW*>(copy.data()),
                           FALSE};
  DEVMODEW* answered = nullptr;
  // Only DOCUMENTEVENT_FAILURE stops the job. The hooks are not yet set here, so closing the
  // printer is all the undoing needed.
  if (Event(DOCUMENTEVENT_CREATEDCPRE, sizeof create, &create, sizeof answered, &answered) == DOCUMENTEVENT_FAILURE) {
    ClosePrinter(printer_);
    printer_ = nullptr;
    return false;
  }
  open_ = true;
  g_active = this;
  g_userName = &userName_;
  winplat::gdi::control::SetForeignEscapeHandler(&GHostDocumentEvents::OnEscape);
  winplat::gdi::control::SetForeignDcCalls(kHostDc, &kCalls);
  if (answered != nullptr) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(answered);
    // The public part and the driver's private data behind it are copied before CREATEDCPOST, the
    // event at which the library may release its buffer.
    stamped_.assign(bytes, bytes + answered->dmSize + answered->dmDriverExtra);
  }
  Event(DOCUMENTEVENT_CREATEDCPOST, sizeof answered, &answered);
  DOCINFOW info{sizeof(DOCINFOW), documentName.c_str(), nullptr, nullptr, 0};
  // A refusal here leaves open_ set and inDocument_ false, so EndDocument, called directly or by
  // the destructor, sends DELETEDC without ABORTDOC.
  if (Event(DOCUMENTEVENT_STARTDOC, sizeof(DOCINFOW*), &info) == DOCUMENTEVENT_FAILURE) return false;
  inDocument_ = true;
  DWORD job = 1;
  Event(DOCUMENTEVENT_STARTDOCPOST, sizeof job, &job);
  return true;
}

void GHostDocumentEvents::Page() {
  if (!inDocument_) return;
  Event(DOCUMENTEVENT_STARTPAGE);
  // Added even if the library draws nothing, so drawing_ keeps one entry per page, in page order.
  drawing_.emplace_back();
  inPage_ = true;
  Event(DOCUMENTEVENT_ENDPAGE);
  inPage_ = false;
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
  // Sent while the hooks and the printer handle are still valid, since the library may use both
  // during this event.
  Event(DOCUMENTEVENT_DELETEDC);
  winplat::gdi::control::SetForeignEscapeHandler(nullptr);
  winplat::gdi::control::SetForeignDcCalls(kHostDc, nullptr);
  g_active = nullptr;
  g_userName = nullptr;
  ClosePrinter(printer_);
  printer_ = nullptr;
  open_ = false;
}

}  // namespace drvhost
