#pragma once
// The device-context calls that the document events make on an application's device context (escapes,
// the watermark text). The library makes them through the graphics engine; tests put a recorder in its
// place to see the calls and to give the sizes, extents and escape answers.
#include "winplat/wingdi.h"

struct GDeviceContextCalls {
  int (*SaveDC)(HDC dc);
  BOOL (*RestoreDC)(HDC dc, int saved);
  int (*SetGraphicsMode)(HDC dc, int mode);
  BOOL (*SetViewportOrgEx)(HDC dc, int x, int y, LPPOINT previous);
  BOOL (*SetWindowOrgEx)(HDC dc, int x, int y, LPPOINT previous);
  UINT (*SetTextAlign)(HDC dc, UINT align);
  int (*SetTextCharacterExtra)(HDC dc, int extra);
  int (*SetMapMode)(HDC dc, int mode);
  COLORREF (*SetTextColor)(HDC dc, COLORREF color);
  int (*SetBkMode)(HDC dc, int mode);
  HFONT (*CreateFontIndirectW)(const LOGFONTW* font);
  HGDIOBJ (*SelectObject)(HDC dc, HGDIOBJ object);
  BOOL (*DeleteObject)(HGDIOBJ object);
  BOOL (*GetTextExtentPoint32W)(HDC dc, LPCWSTR text, int count, LPSIZE size);
  int (*IntersectClipRect)(HDC dc, int left, int top, int right, int bottom);
  BOOL (*ExtTextOutW)(HDC dc, int x, int y, UINT options, const RECT* rect, LPCWSTR text, UINT count, const INT* dx);
  int (*ExtEscape)(HDC dc, int escape, int inputSize, LPCSTR input, int outputSize, LPSTR output);
  int (*GetDeviceCaps)(HDC dc, int index);
};

// The calls in use: the engine's unless a test replaced them.
const GDeviceContextCalls& DeviceContextCalls();
// Replaces the calls (null: the engine's again). The table must outlive its use.
void SetDeviceContextCalls(const GDeviceContextCalls* calls);
