#pragma once
// The document events on the host's direct route: the host plays the engine and the application, so it
// hands the user-interface library the events of one job itself, on a device-context handle of its own,
// and receives the library's escapes on that handle.
#include <cstdint>
#include <string>
#include <vector>

#include "winplat/gdicontrol.h"
#include "winplat/wingdi.h"

namespace drvhost {

class GHostDocumentEvents {
 public:
  // Loads the library; without it (or its DrvDocumentEvent) the events are left out.
  explicit GHostDocumentEvents(const std::string& uiLibrary);
  GHostDocumentEvents(const GHostDocumentEvents&) = delete;
  GHostDocumentEvents& operator=(const GHostDocumentEvents&) = delete;
  // Ends a job still open and frees the library.
  ~GHostDocumentEvents();

  bool Loaded() const { return event_ != nullptr; }
  // The page the library draws on at the page ends (the host's device context answers its size and
  // resolution, and measures text in cells of half the resolution wide and the resolution high); before
  // StartDocument. Default: letter at 600 dpi.
  void SetPage(int width, int height, int dpi);
  // CREATEDCPRE and CREATEDCPOST with the DEVMODE (none: the printer's), STARTDOC and STARTDOCPOST: true
  // when the library took them.
  bool StartDocument(const std::u16string& printer, const std::vector<uint8_t>& devMode,
                     const std::u16string& documentName);
  void Page();
  // ENDDOC and ENDDOCPOST, or ABORTDOC, and DELETEDC.
  void EndDocument(bool completed);

  // The DEVMODE the library answered at CREATEDCPRE (empty when none), as the job takes it.
  const std::vector<uint8_t>& StampedDevMode() const { return stamped_; }
  // The user name the library sent with its escape, or empty.
  const std::string& UserName() const { return userName_; }
  // The calls the library made on the host's device context at the end of each page, one line a call.
  const std::vector<std::vector<std::string>>& Drawing() const { return drawing_; }

 private:
  using EventProc = int (*)(HANDLE, HDC, int, ULONG, PVOID, ULONG, PVOID);
  int Event(int event, ULONG inSize = 0, PVOID in = nullptr, ULONG outSize = 0, PVOID out = nullptr);
  static int OnEscape(HDC dc, int escape, int inputSize, LPCSTR input, int outputSize, LPSTR output);
  // The host device context's calls.
  static const winplat::gdi::control::ForeignDcCalls kCalls;
  void Record(std::string line);

  HMODULE library_ = nullptr;
  EventProc event_ = nullptr;
  HANDLE printer_ = nullptr;
  bool open_ = false;
  bool inDocument_ = false;
  std::vector<uint8_t> stamped_;
  std::string userName_;
  int width_ = 5100, height_ = 6600, dpi_ = 600;
  int savedDepth_ = 0;
  HGDIOBJ selectedFont_ = nullptr;
  bool inPage_ = false;
  std::vector<std::vector<std::string>> drawing_;
};

}  // namespace drvhost
