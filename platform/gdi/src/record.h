#pragma once
// Internal: the record of the calls on each DC. A drawing call opens a NoteCall first: while recording is
// on it takes the DC's state at the call (pen, brush, font, colours, mix, transform) and the call's points,
// and files the note when it goes. With recording off it costs one load.
#include <initializer_list>
#include <memory>

#include "dcdraw.h"
#include "winplat/gdicontrol.h"

namespace wingdi {

class NoteCall {
 public:
  NoteCall(HDC dc, const char* name, std::initializer_list<POINT> points = {});
  NoteCall(HDC dc, const char* name, const POINT* points, size_t count);
  NoteCall(HDC dc, const char* name, const RECT* rect);  // its two corners
  ~NoteCall();
  NoteCall(const NoteCall&) = delete;
  NoteCall& operator=(const NoteCall&) = delete;

  void Text(const char16_t* text, size_t count);
  void Rop(DWORD rop);
  void Code(int code);
  void Data(const void* data, size_t size);
  // The brush the call paints with when it is not the selected one.
  void Brush(const BrushSpec& brush);

 private:
  HDC dc_;
  std::unique_ptr<winplat::gdi::control::RecordedCall> call_;
};

}  // namespace wingdi
