// The record of each DC's calls, kept while recording is on, by DC handle until it is taken.
#include "record.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <unordered_map>

#include "textobj.h"
#include "winplat/errors.h"
#include "winplat/unicode.h"
#include "winplat/lockrank.h"

namespace wingdi {
namespace {

using winplat::gdi::control::RecordedCall;

// Open reads this flag with relaxed order, so a switch made by SetRecording on another thread may
// be noticed slightly late. As a function-local static it is ready at its first use, whatever the
// start-up order of other globals.
std::atomic<bool>& Recording() {
  static std::atomic<bool> on{false};
  return on;
}

struct Records {
  winplat::RankedMutex lock{winplat::LockId::kGdiRecords};
  std::unordered_map<uintptr_t, std::vector<RecordedCall>> calls;
};
Records& TheRecords() {
  // Never deleted, so a NoteCall that ends while the process shuts down still finds the map and
  // its lock.
  static auto* records = new Records();
  return *records;
}

UINT BrushStyleOf(const BrushSpec& brush) {
  switch (brush.kind) {
    case BrushSpec::Kind::Null: return BS_NULL;
    case BrushSpec::Kind::Solid: return BS_SOLID;
    case BrushSpec::Kind::Hatch: return BS_HATCHED;
    case BrushSpec::Kind::Pattern: return BS_DIBPATTERNPT;
  }
  return BS_NULL;
}

// The call's state and device points; null when the handle is no DC of the engine's.
std::unique_ptr<RecordedCall> Open(HDC hdc, const char* name, const POINT* points, size_t count) {
  if (!Recording().load(std::memory_order_relaxed)) return nullptr;
  // AccessDc may change the last error. It is put back so that a recorded call leaves the caller
  // the same error as an unrecorded one.
  const DWORD error = GetLastError();
  DcAccess dc;
  const bool known = AccessDc(hdc, dc);
  SetLastError(error);
  if (!known) return nullptr;
  auto call = std::make_unique<RecordedCall>();
  call->call = name;
  call->logical.assign(points, points + count);
  std::lock_guard lock(EngineLock());
  const DcState& s = dc.draw->state;
  const Affine m = LogicalToDevice(s);
  for (const POINT& p : call->logical) {
    const auto [x, y] = m.Apply(p.x, p.y);
    // Clamps before rounding, since a double outside LONG's range has no defined conversion, and
    // gives 0 for infinity or NaN. Under a transform that doubles, logical 3 is kept as device 6.
    auto whole = [](double v) {
      return std::isfinite(v) ? static_cast<LONG>(std::lround(std::clamp(v, -2147483648.0, 2147483647.0))) : 0;
    };
    call->device.push_back(POINT{whole(x), whole(y)});
  }
  call->font = DcFontLocked(s);
  if (s.pen) {
    call->penStyle = s.pen->penStyle;
    call->penWidth = s.pen->penWidth;
    call->penColor = s.pen->pen.brush.color;
  }
  if (s.brush) {
    call->brushStyle = BrushStyleOf(s.brush->brush);
    call->brushColor = s.brush->brush.color;
    call->brushHatch = s.brush->brush.hatch;
  }
  call->textColor = s.textColor;
  call->bkColor = s.bkColor;
  call->bkMode = s.bkMode;
  call->rop2 = s.rop2;
  return call;
}

}  // namespace

NoteCall::NoteCall(HDC dc, const char* name, std::initializer_list<POINT> points)
    : dc_(dc), call_(Open(dc, name, points.begin(), points.size())) {}

// A null array counts as no points, whatever count says, so Open does not build a range from it.
NoteCall::NoteCall(HDC dc, const char* name, const POINT* points, size_t count)
    : dc_(dc), call_(Open(dc, name, points, points != nullptr ? count : 0)) {}

NoteCall::NoteCall(HDC dc, const char* name, const RECT* rect) : dc_(dc) {
  const POINT corners[2] = {{rect != nullptr ? rect->left : 0, rect != nullptr ? rect->top : 0},
                            {rect != nullptr ? rect->right : 0, rect != nullptr ? rect->bottom : 0}};
  call_ = Open(dc, name, corners, rect != nullptr ? 2 : 0);
}

// Files the note when the drawing function returns, so of two nested calls the inner one is listed
// first. Whether there is a note was settled in the constructor: switching recording off in
// between does not drop it.
NoteCall::~NoteCall() {
  if (!call_) return;
  Records& records = TheRecords();
  std::lock_guard lock(records.lock);
  records.calls[reinterpret_cast<uintptr_t>(dc_)].push_back(std::move(*call_));
}

// Like the other setters, this does nothing when Open gave no note, so callers need not ask
// whether recording is on. The count is in UTF-16 units and no terminator is needed.
void NoteCall::Text(const char16_t* text, size_t count) {
  if (call_ && text != nullptr) call_->text.assign(text, count);
}
void NoteCall::Rop(DWORD rop) {
  if (call_) call_->rop = rop;
}
void NoteCall::Code(int code) {
  if (call_) call_->code = code;
}
void NoteCall::Data(const void* data, size_t size) {
  if (call_ && data != nullptr) {
    const auto* bytes = static_cast<const BYTE*>(data);
    call_->data.assign(bytes, bytes + size);
  }
}
// Overwrites the values Open took from the DC's selected brush.
void NoteCall::Brush(const BrushSpec& brush) {
  if (!call_) return;
  call_->brushStyle = BrushStyleOf(brush);
  call_->brushColor = brush.color;
  call_->brushHatch = brush.hatch;
}

}  // namespace wingdi

namespace winplat::gdi::control {

// Switching off leaves the filed calls in place; they stay until TakeRecord asks for their DC.
void SetRecording(bool on) { wingdi::Recording().store(on); }

std::vector<RecordedCall> TakeRecord(HDC dc) {
  wingdi::Records& records = wingdi::TheRecords();
  std::lock_guard lock(records.lock);
  const auto it = records.calls.find(reinterpret_cast<uintptr_t>(dc));
  if (it == records.calls.end()) return {};
  // The list is moved out and its entry erased under one lock, so a call filed meanwhile goes
  // either into this answer or into the next one. Asking again without new drawing gives an empty
  // list.
  std::vector<RecordedCall> taken = std::move(it->second);
  records.calls.erase(it);
  return taken;
}

std::string DescribeCall(const RecordedCall& call) {
  char buffer[96];
  std::string line = call.call;
  // An escape is described by its code and data size alone; points, pen and brush are left out.
  if (call.call == "ExtEscape" || call.call == "DrawEscape") {
    std::snprintf(buffer, sizeof buffer, " %08X, %zu bytes", static_cast<unsigned>(call.code), call.data.size());
    return line + buffer;
  }
  for (size_t i = 0; i < call.logical.size(); ++i) {
    // The longest point pair, four coordinates of 11 characters each, takes 53 characters and fits
    // the buffer.
    std::snprintf(buffer, sizeof buffer, " (%d,%d)->(%d,%d)", call.logical[i].x, call.logical[i].y,
                  i < call.device.size() ? call.device[i].x : 0, i < call.device.size() ? call.device[i].y : 0);
    line += buffer;
  }
  // A text call takes this form even when its string is empty, so the font still shows. It returns
  // before the pen and brush are written.
  if (!call.text.empty() || call.call == "ExtTextOutW" || call.call == "TextOutW") {
    std::string face = winplat::Utf16ToUtf8(call.font.lfFaceName);
    line += " \"" + winplat::Utf16ToUtf8(call.text) + "\" font \"" + face + "\"";
    std::snprintf(buffer, sizeof buffer, " height %d weight %d escapement %d colour %06X", call.font.lfHeight,
                  call.font.lfWeight, call.font.lfEscapement, call.textColor);
    line += buffer;
    return line;
  }
  std::snprintf(buffer, sizeof buffer, " pen %u/%d/%06X brush %u/%06X rop2 %d", call.penStyle, call.penWidth,
                call.penColor, call.brushStyle, call.brushColor, call.rop2);
  line += buffer;
  if (call.rop != 0) {
    std::snprintf(buffer, sizeof buffer, " rop %08X", call.rop);
    line += buffer;
  }
  return line;
}

}  // namespace winplat::gdi::control
