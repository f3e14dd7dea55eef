#pragma once
// The test's device context for the document events: a memory DC of the engine over a one-bit page of
// 4800 x 6600 pixels (at the display's 96 dots per inch), whose calls the engine records. The calls the
// events made are read back from that record (escapes with their payload bytes, the text drawn with the
// DC's font and colour at the call); the escapes are answered by the test.
#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "winplat/gdicontrol.h"
#include "winplat/wingdi.h"

namespace drvtest {

struct DCCall {
  std::string name;
  int code = 0;                   // escape code
  std::vector<uint8_t> payload;   // escape input
  LOGFONTW font{};                // the DC's font at the call
  COLORREF color = 0;             // the DC's text colour at the call
  int x = 0, y = 0;               // the call's first point (logical)
  std::u16string text;            // ExtTextOutW
};

struct DCRecorder {
  HDC dc = nullptr;
  std::map<int, int> answers;     // escape answers (0 when not listed)
  std::string storedJobName;      // reply to the stored-job name query

  // Every call recorded on the DC so far.
  const std::vector<DCCall>& Calls() {
    for (const auto& call : winplat::gdi::control::TakeRecord(dc)) {
      DCCall c;
      c.name = call.call;
      c.code = call.code;
      c.payload = call.data;
      c.font = call.font;
      c.color = call.textColor;
      if (!call.logical.empty()) {
        c.x = call.logical[0].x;
        c.y = call.logical[0].y;
      }
      c.text = call.text;
      calls_.push_back(std::move(c));
    }
    return calls_;
  }
  std::vector<DCCall> Escapes() { return Named("ExtEscape"); }
  std::vector<DCCall> Named(const std::string& name) {
    std::vector<DCCall> out;
    for (const DCCall& call : Calls())
      if (call.name == name) out.push_back(call);
    return out;
  }
  std::string Names() {
    std::string out;
    for (const DCCall& call : Calls()) out += (out.empty() ? "" : " ") + call.name;
    return out;
  }
  // The depth of the DC's saved states (0 when every SaveDC was restored).
  int SaveLevel() const {
    const int next = SaveDC(dc);
    RestoreDC(dc, -1);
    return next - 1;
  }

 private:
  std::vector<DCCall> calls_;
};

inline DCRecorder*& ActiveRecorder() {
  static DCRecorder* recorder = nullptr;
  return recorder;
}

// The escapes of the test's DC (a memory DC has no driver), answered as the recorder says.
inline int AnswerEscape(HDC, int escape, int inputSize, LPCSTR, int outputSize, LPSTR output) {
  DCRecorder& r = *ActiveRecorder();
  if (inputSize == 0 && output != nullptr && !r.storedJobName.empty()) {
    const size_t n = std::min(r.storedJobName.size() + 1, static_cast<size_t>(outputSize));
    std::memcpy(output, r.storedJobName.c_str(), n);
    return 1;
  }
  const auto it = r.answers.find(escape);
  return it != r.answers.end() ? it->second : 0;
}

// The DC of the events for a scope, with the engine recording.
class ScopedRecorder {
 public:
  ScopedRecorder() {
    recorder.dc = CreateCompatibleDC(nullptr);
    page_ = CreateBitmap(4800, 6600, 1, 1, nullptr);
    SelectObject(recorder.dc, page_);
    ActiveRecorder() = &recorder;
    winplat::gdi::control::SetRecording(true);
    winplat::gdi::control::SetForeignEscapeHandler(&AnswerEscape);
  }
  ~ScopedRecorder() {
    winplat::gdi::control::SetForeignEscapeHandler(nullptr);
    winplat::gdi::control::SetRecording(false);
    winplat::gdi::control::TakeRecord(recorder.dc);
    ActiveRecorder() = nullptr;
    DeleteDC(recorder.dc);
    DeleteObject(page_);
  }
  ScopedRecorder(const ScopedRecorder&) = delete;
  ScopedRecorder& operator=(const ScopedRecorder&) = delete;
  DCRecorder recorder;

 private:
  HBITMAP page_ = nullptr;
};

// The DC the events are given: the recorder's, or a handle the engine does not know outside one.
inline HDC EventDc() { return ActiveRecorder() != nullptr ? ActiveRecorder()->dc : reinterpret_cast<HDC>(0x5150); }

}  // namespace drvtest
