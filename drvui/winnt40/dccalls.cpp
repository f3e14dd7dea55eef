/*
 * Routes device-context calls through a replaceable table of function pointers, which starts as
 * the graphics engine's own functions and goes back to them when null is set.
 */
#include "dccalls.h"

#include <atomic>

namespace {

// The engine keeps no extra character spacing: text is set with none.
int NoCharacterExtra(HDC, int) { return 0; }

// Filled by position, so the entries must keep the member order of GDeviceContextCalls.
const GDeviceContextCalls kEngineCalls{
    &::SaveDC,          &::RestoreDC,         &::SetGraphicsMode,       &::SetViewportOrgEx, &::SetWindowOrgEx,
    &::SetTextAlign,    &NoCharacterExtra,    &::SetMapMode,            &::SetTextColor,     &::SetBkMode,
    &::CreateFontIndirectW, &::SelectObject,  &::DeleteObject,          &::GetTextExtentPoint32W,
    &::IntersectClipRect, &::ExtTextOutW,     &::ExtEscape,             &::GetDeviceCaps,
};

std::atomic<const GDeviceContextCalls*> gCalls{&kEngineCalls};

}  // namespace

const GDeviceContextCalls& DeviceContextCalls() { return *gCalls.load(); }

void SetDeviceContextCalls(const GDeviceContextCalls* calls) { gCalls.store(calls != nullptr ? calls : &kEngineCalls); }
