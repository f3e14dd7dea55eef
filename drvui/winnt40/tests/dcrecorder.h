#pragma once
// A recorder in place of the engine's device-context calls: each call the document events make is noted
// (escapes with their payload bytes, the font created, the text drawn), and the page size, resolution,
// text extent and escape answers are the test's.
#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "winnt40/dccalls.h"

namespace drvtest {

struct DCCall {
  DCCall() = default;
  explicit DCCall(std::string callName, int callCode = 0) : name(std::move(callName)), code(callCode) {}
  std::string name;
  int code = 0;                   // escape code; mode or index of other calls
  std::vector<uint8_t> payload;   // escape input
  LOGFONTW font{};                // CreateFontIndirectW
  COLORREF color = 0;             // SetTextColor
  int x = 0, y = 0;               // ExtTextOutW
  std::u16string text;            // ExtTextOutW
};

struct DCRecorder {
  std::vector<DCCall> calls;
  int horzRes = 4800, vertRes = 6600, logPixelsY = 600;
  SIZE extent{1000, 200};
  std::map<int, int> answers;     // escape answers (0 when not listed)
  std::string storedJobName;      // reply to the stored-job name query
  int saveLevel = 0;

  std::vector<DCCall> Escapes() const {
    std::vector<DCCall> out;
    for (const DCCall& call : calls)
      if (call.name == "ExtEscape") out.push_back(call);
    return out;
  }
  std::vector<DCCall> Named(const std::string& name) const {
    std::vector<DCCall> out;
    for (const DCCall& call : calls)
      if (call.name == name) out.push_back(call);
    return out;
  }
  std::string Names() const {
    std::string out;
    for (const DCCall& call : calls) out += (out.empty() ? "" : " ") + call.name;
    return out;
  }
};

inline DCRecorder*& ActiveRecorder() {
  static DCRecorder* recorder = nullptr;
  return recorder;
}

inline void Note(const std::string& name, int code = 0) { ActiveRecorder()->calls.push_back(DCCall{name, code}); }

inline const GDeviceContextCalls& RecorderCalls() {
  static const GDeviceContextCalls calls{
      [](HDC) { Note("SaveDC"); return ++ActiveRecorder()->saveLevel; },
      [](HDC, int saved) { Note("RestoreDC", saved); ActiveRecorder()->saveLevel = saved - 1; return TRUE; },
      [](HDC, int mode) { Note("SetGraphicsMode", mode); return GM_COMPATIBLE; },
      [](HDC, int, int, LPPOINT) { Note("SetViewportOrgEx"); return TRUE; },
      [](HDC, int, int, LPPOINT) { Note("SetWindowOrgEx"); return TRUE; },
      [](HDC, UINT align) { Note("SetTextAlign", static_cast<int>(align)); return UINT{0}; },
      [](HDC, int extra) { Note("SetTextCharacterExtra", extra); return 0; },
      [](HDC, int mode) { Note("SetMapMode", mode); return MM_TEXT; },
      [](HDC, COLORREF color) {
        DCCall call{"SetTextColor"};
        call.color = color;
        ActiveRecorder()->calls.push_back(call);
        return COLORREF{0};
      },
      [](HDC, int mode) { Note("SetBkMode", mode); return OPAQUE; },
      [](const LOGFONTW* font) {
        DCCall call{"CreateFontIndirectW"};
        call.font = *font;
        ActiveRecorder()->calls.push_back(call);
        return reinterpret_cast<HFONT>(0x100);
      },
      [](HDC, HGDIOBJ) { Note("SelectObject"); return reinterpret_cast<HGDIOBJ>(0x200); },
      [](HGDIOBJ) { Note("DeleteObject"); return TRUE; },
      [](HDC, LPCWSTR, int, LPSIZE size) {
        Note("GetTextExtentPoint32W");
        *size = ActiveRecorder()->extent;
        return TRUE;
      },
      [](HDC, int, int, int, int) { Note("IntersectClipRect"); return SIMPLEREGION; },
      [](HDC, int x, int y, UINT, const RECT*, LPCWSTR text, UINT count, const INT*) {
        DCCall call{"ExtTextOutW"};
        call.x = x;
        call.y = y;
        call.text.assign(text, count);
        ActiveRecorder()->calls.push_back(call);
        return TRUE;
      },
      [](HDC, int escape, int inputSize, LPCSTR input, int outputSize, LPSTR output) {
        DCRecorder& r = *ActiveRecorder();
        DCCall call{"ExtEscape", escape};
        if (input != nullptr && inputSize > 0) call.payload.assign(input, input + inputSize);
        r.calls.push_back(call);
        if (inputSize == 0 && output != nullptr && !r.storedJobName.empty()) {
          const size_t n = std::min(r.storedJobName.size() + 1, static_cast<size_t>(outputSize));
          std::memcpy(output, r.storedJobName.c_str(), n);
          return 1;
        }
        const auto it = r.answers.find(escape);
        return it != r.answers.end() ? it->second : 0;
      },
      [](HDC, int index) {
        DCRecorder& r = *ActiveRecorder();
        if (index == HORZRES) return r.horzRes;
        if (index == VERTRES) return r.vertRes;
        if (index == LOGPIXELSY) return r.logPixelsY;
        return 0;
      },
  };
  return calls;
}

// Puts a recorder in place of the engine for a scope.
class ScopedRecorder {
 public:
  ScopedRecorder() {
    ActiveRecorder() = &recorder;
    SetDeviceContextCalls(&RecorderCalls());
  }
  ~ScopedRecorder() {
    SetDeviceContextCalls(nullptr);
    ActiveRecorder() = nullptr;
  }
  ScopedRecorder(const ScopedRecorder&) = delete;
  ScopedRecorder& operator=(const ScopedRecorder&) = delete;
  DCRecorder recorder;
};

}  // namespace drvtest
