/*
 * Loads texts and bitmaps from one resource module and puts them on screen: strings into message
 * boxes and controls, bitmaps into device contexts with or without a transparent background.
 * Strings and bitmaps are fetched through GetResourceInstance at the time of each call, so a
 * change of module takes effect at once and no handle is cached here. The drawing functions build
 * their picture in memory DCs that own their bitmaps, and DrawTransparent is the common path of
 * both masked drawing entries. The version reader serves the message box, which needs the module's
 * code page to choose the reading direction. The last two functions are plain table checks without
 * any window.
 */
#include "uihelp.h"

#include <string>
#include <vector>

#include "core/strconv.h"
#include "resmod.h"
#include "winnt40/resstr.h"
#include "winplat/modules.h"
#include "winplat/resources.h"
#include "winplat/user.h"
#include "winplat/window.h"
#include "winplat/wingdi.h"

// ---- GFileVersionInfo -----------------------------------------------------------------------------------

GFileVersionInfo::GFileVersionInfo(HMODULE module) {
  constexpr DWORD kNameChars = 520;
  if (module == nullptr) return;
  std::vector<char16_t> name(kNameChars + 1, u'\0');
  const DWORD length = GetModuleFileNameW(module, name.data(), kNameChars);
  // A result as long as the buffer means the path was cut off, and a cut path could name another
  // file.
  if (length == 0 || length >= kNameChars) return;
  path_.assign(name.data(), length);
  DWORD handle = 0;
  const DWORD size = GetFileVersionInfoSizeW(path_.c_str(), &handle);
  if (size == 0) return;
  data_.resize(size);
  void* value = nullptr;
  UINT valueLength = 0;
  // The translation value is an array of 4-byte pairs that lies inside data_, so data_ has to stay
  // unchanged while it is read.
  if (!GetFileVersionInfoW(path_.c_str(), handle, size, data_.data()) ||
      !VerQueryValueW(data_.data(), u"\\VarFileInfo\\Translation", &value, &valueLength) || value == nullptr ||
      valueLength < 4) {
    // Dropping the block makes GetDataSize report 0 as well, in step with the zero count and the
    // {0, 0} translation.
    data_.clear();
    return;
  }
  // Each translation takes 4 bytes, so a value of 8 bytes counts as 2.
  count_ = valueLength / 4;
  const auto* bytes = static_cast<const uint8_t*>(value);
  // The words are put together from little-endian bytes, which needs no alignment of the block: E7
  // 04 gives 0x04E7, code page 1255.
  current_.language = static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
  current_.codePage = static_cast<uint16_t>(bytes[2] | bytes[3] << 8);
}

GFileVersionInfo::~GFileVersionInfo() = default;

namespace uihelp {

namespace {

HMODULE g_resources = nullptr;

constexpr int kStringChars = 256;
constexpr uint16_t kHebrewCodePage = 1255;
constexpr uint16_t kArabicCodePage = 1256;
// The message about typed characters the narrow settings cannot keep, and its caption "Warning".
constexpr uint32_t kUnconvertedText = 13610;
constexpr uint32_t kUnconvertedCaption = 13601;

}  // namespace

void SetResourceInstance(HMODULE module) { g_resources = module; }

HMODULE GetResourceInstance() {
  // The leading :: picks the global function; without it this function would call itself without
  // end.
  HMODULE counted = ::GetResourceInstance();
  return counted != nullptr ? counted : g_resources;
}

int LoadResourceString(uint32_t id, std::u16string& text) {
  text = LoadModuleString(GetResourceInstance(), id, kStringChars);
  return static_cast<int>(text.size());
}

GTranslation FirstTranslation(HMODULE module) { return GFileVersionInfo(module).GetTranslation(); }

int ShowMessageBox(HWND owner, const std::u16string& text, const std::u16string& caption, UINT style) {
  const uint16_t codePage = FirstTranslation(GetResourceInstance()).codePage;
  if (codePage == kHebrewCodePage || codePage == kArabicCodePage) style |= MB_RIGHT | MB_RTLREADING;
  return MessageBoxW(owner, text.c_str(), caption.c_str(), style);
}

std::u16string WriteFailureText(uint32_t what, DWORD error) {
  const auto load = [](uint32_t id) {
    std::u16string text;
    LoadResourceString(id, text);
    return text;
  };
  // The global function receives the loader as a callback, so it can fetch further texts by id
  // from the same resource module.
  return ::WriteFailureText(load(what), error, load);
}

bool WarnUnconvertible(HWND owner, std::u16string_view typed) {
  const std::u16string missing = UnconvertibleCharacters(typed);
  if (missing.empty()) return false;
  std::u16string text;
  std::u16string caption;
  LoadResourceString(kUnconvertedText, text);
  LoadResourceString(kUnconvertedCaption, caption);
  std::u16string listed;
  // Missing characters are listed with a space between them, as in "é ü"; a low surrogate gets
  // none before it.
  for (char16_t c : missing) {
    // A surrogate pair's halves stay together.
    if (!listed.empty() && !(c >= 0xDC00 && c <= 0xDFFF)) listed += u' ';
    listed += c;
  }
  ShowMessageBox(owner, text + u"\n" + listed, caption, MB_ICONWARNING | MB_OK);
  return true;
}

std::u16string GetControlText(HWND dialog, int controlId) {
  HWND control = GetDlgItem(dialog, controlId);
  if (control == nullptr) return {};
  const int length = GetWindowTextLengthW(control);
  // The extra element holds the terminator and keeps the buffer usable when the length is 0.
  std::vector<char16_t> buffer(static_cast<size_t>(length > 0 ? length : 0) + 1, u'\0');
  const int copied = GetWindowTextW(control, buffer.data(), static_cast<int>(buffer.size()));
  return std::u16string(buffer.data(), static_cast<size_t>(copied > 0 ? copied : 0));
}

bool SetControlText(HWND dialog, int controlId, const std::u16string& text) {
  HWND control = GetDlgItem(dialog, controlId);
  if (control == nullptr) return false;
  const int length = GetWindowTextLengthW(control);
  std::vector<char16_t> current(static_cast<size_t>(length > 0 ? length : 0) + 1, u'\0');
  const int copied = GetWindowTextW(control, current.data(), static_cast<int>(current.size()));
  // Leaving an equal text alone spares an edit control the EN_CHANGE and the caret move that a
  // rewrite can cause. The lengths are compared first, so the string is built only when they
  // agree.
  if (copied == static_cast<int>(text.size()) && std::u16string(current.data(), static_cast<size_t>(copied)) == text)
    return true;
  return SetWindowTextW(control, text.c_str()) != FALSE;
}

}  // namespace uihelp

namespace uihelp {

namespace {

// The background colour of a transparent bitmap that has no mask of its own.
constexpr COLORREF kMaskKey = RGB(128, 128, 0);

HBITMAP LoadResourceBitmap(uint16_t id) {
  HMODULE module = GetResourceInstance();
  // A null module must not reach LoadBitmapW, which would then look among the system's predefined
  // bitmaps.
  return module != nullptr ? LoadBitmapW(module, MAKEINTRESOURCEW(id)) : nullptr;
}

// A memory DC with a bitmap selected; both go with it.
class GMemoryDC {
 public:
  // Takes ownership of the bitmap even when the DC cannot be made, so callers may pass a fresh
  // handle directly and only need to test Ok().
  GMemoryDC(HDC like, HBITMAP bitmap) : dc_(CreateCompatibleDC(like)), bitmap_(bitmap) {
    if (dc_ != nullptr && bitmap_ != nullptr) old_ = SelectObject(dc_, bitmap_);
  }
  GMemoryDC(const GMemoryDC&) = delete;
  GMemoryDC& operator=(const GMemoryDC&) = delete;
  ~GMemoryDC() {
    if (dc_ != nullptr) {
      // A bitmap cannot be deleted while it is selected into a DC, so the former one goes back
      // first.
      if (old_ != nullptr) SelectObject(dc_, old_);
      DeleteDC(dc_);
    }
    if (bitmap_ != nullptr) DeleteObject(bitmap_);
  }
  bool Ok() const { return dc_ != nullptr && bitmap_ != nullptr && old_ != nullptr; }
  HDC Get() const { return dc_; }

 private:
  HDC dc_;
  HBITMAP bitmap_;
  HGDIOBJ old_ = nullptr;
};

// Fills the region of the top-left pixel's colour connected to it with a solid colour.
void FillBackground(HDC dc, COLORREF colour) {
  const COLORREF corner = GetPixel(dc, 0, 0);
  if (corner == CLR_INVALID) return;
  HBRUSH brush = CreateSolidBrush(colour);
  HGDIOBJ old = SelectObject(dc, brush);
  // Only the area connected to the corner is filled; pixels of the same colour enclosed by the
  // picture keep it.
  ExtFloodFill(dc, 0, 0, corner, FLOODFILLSURFACE);
  SelectObject(dc, old);
  DeleteObject(brush);
}

// The bitmap at (x, y) of the DC where its mask is 0; the mask is made from the bitmap's background when
// none is given.
void DrawTransparent(HDC dc, int x, int y, uint16_t bitmapId, uint16_t maskId) {
  const RECT size = GetBitmapRect(bitmapId);
  const int width = size.right;
  const int height = size.bottom;
  GMemoryDC image(dc, LoadResourceBitmap(bitmapId));
  if (!image.Ok() || width <= 0 || height <= 0) return;
  HBITMAP maskBitmap = nullptr;
  if (maskId != 0) {
    maskBitmap = LoadResourceBitmap(maskId);
  } else {
    // A mask of one bit per pixel, without initial bits; the blit further down fills it.
    maskBitmap = CreateBitmap(width, height, 1, 1, nullptr);
    GMemoryDC copy(dc, CreateCompatibleBitmap(dc, width, height));
    if (copy.Ok() && maskBitmap != nullptr) {
      // The flood fill works on a copy because the image's own colours are needed unchanged for
      // both XOR steps below.
      BitBlt(copy.Get(), 0, 0, width, height, image.Get(), 0, 0, SRCCOPY);
      FillBackground(copy.Get(), kMaskKey);
      // In a blit from colour to monochrome, pixels of the source DC's background colour become 1
      // and the rest 0. The key colour therefore marks the transparent part.
      SetBkColor(copy.Get(), kMaskKey);
      HDC maskDc = CreateCompatibleDC(dc);
      HGDIOBJ old = SelectObject(maskDc, maskBitmap);
      BitBlt(maskDc, 0, 0, width, height, copy.Get(), 0, 0, SRCCOPY);
      SelectObject(maskDc, old);
      DeleteDC(maskDc);
    }
  }
  GMemoryDC mask(dc, maskBitmap);
  GMemoryDC work(dc, CreateCompatibleBitmap(dc, width, height));
  if (!mask.Ok() || !work.Ok()) return;
  // In a blit from monochrome to colour, 1 bits take the background colour and 0 bits the text
  // colour. White and black make the AND below keep the pixel under a 1 and clear it under a 0.
  SetBkColor(work.Get(), RGB(255, 255, 255));
  SetTextColor(work.Get(), RGB(0, 0, 0));
  BitBlt(work.Get(), 0, 0, width, height, dc, x, y, SRCCOPY);
  // XOR, AND, XOR selects per pixel. With screen 0x0F and image 0x3C the first step gives 0x33.
  // Under mask 1 it stays and the last XOR returns 0x0F, the screen; under mask 0 it becomes 0 and
  // the last XOR gives 0x3C, the image. The steps run off-screen, so the target receives only the
  // finished picture.
  BitBlt(work.Get(), 0, 0, width, height, image.Get(), 0, 0, SRCINVERT);
  BitBlt(work.Get(), 0, 0, width, height, mask.Get(), 0, 0, SRCAND);
  BitBlt(work.Get(), 0, 0, width, height, image.Get(), 0, 0, SRCINVERT);
  BitBlt(dc, x, y, width, height, work.Get(), 0, 0, SRCCOPY);
}

}  // namespace

void PaintControlBackground(HDC dc, const RECT& rect) {
  POINT corners[2] = {{rect.left, rect.top}, {rect.right, rect.bottom}};
  // FillRect takes logical units, so the device rectangle is converted for DCs with another
  // mapping mode.
  DPtoLP(dc, corners, 2);
  const RECT logical{corners[0].x, corners[0].y, corners[1].x, corners[1].y};
  HBRUSH brush = CreateSolidBrush(GetSysColor(COLOR_BTNFACE));
  FillRect(dc, &logical, brush);
  DeleteObject(brush);
}

RECT GetBitmapRect(uint16_t bitmapId) {
  RECT rect{};
  HBITMAP bitmap = LoadResourceBitmap(bitmapId);
  if (bitmap == nullptr) return rect;
  BITMAP info{};
  // A shorter answer leaves the rectangle all zero, which DrawTransparent takes as nothing to
  // draw.
  if (GetObjectW(bitmap, sizeof(info), &info) == static_cast<int>(sizeof(info))) {
    rect.right = info.bmWidth;
    rect.bottom = info.bmHeight;
  }
  DeleteObject(bitmap);
  return rect;
}

void DrawBitmapInControl(HWND control, uint16_t bitmapId, uint16_t maskId, BitmapAlign align, BitmapMode mode) {
  RECT client{};
  if (!GetClientRect(control, &client)) return;
  const RECT size = GetBitmapRect(bitmapId);
  const int clientWidth = client.right - client.left;
  const int clientHeight = client.bottom - client.top;
  // A 40 wide bitmap in a 100 wide control starts at 30. A bitmap larger than the control gets a
  // negative start, -30 for 100 in 40, and is cut equally on both sides.
  const auto half = [](int whole, int part) { return static_cast<int>(static_cast<int16_t>((whole - part) / 2)); };
  int x = 0;
  int y = 0;
  switch (align) {
    case BitmapAlign::Centred:
      x = half(clientWidth, size.right);
      y = half(clientHeight, size.bottom);
      break;
    case BitmapAlign::LeftCentred:
      y = half(clientHeight, size.bottom);
      break;
    case BitmapAlign::TopCentred:
      x = half(clientWidth, size.right);
      break;
    default:
      break;
  }
  HDC dc = GetDC(control);
  if (dc == nullptr) return;
  if (mode == BitmapMode::ButtonFace) {
    // The face covers the whole client area, so the control's old content goes in the same blit
    // that brings the bitmap. Without the bitmap the plain button face is still painted.
    GMemoryDC face(dc, CreateCompatibleBitmap(dc, clientWidth, clientHeight));
    GMemoryDC image(dc, LoadResourceBitmap(bitmapId));
    if (face.Ok()) {
      const RECT all{0, 0, clientWidth, clientHeight};
      HBRUSH brush = CreateSolidBrush(GetSysColor(COLOR_BTNFACE));
      FillRect(face.Get(), &all, brush);
      DeleteObject(brush);
      if (image.Ok()) {
        FillBackground(image.Get(), GetSysColor(COLOR_BTNFACE));
        BitBlt(face.Get(), x, y, size.right, size.bottom, image.Get(), 0, 0, SRCCOPY);
      }
      BitBlt(dc, 0, 0, clientWidth, clientHeight, face.Get(), 0, 0, SRCCOPY);
    }
  } else if (mode == BitmapMode::Transparent) {
    DrawTransparent(dc, x, y, bitmapId, maskId);
  } else {
    GMemoryDC image(dc, LoadResourceBitmap(bitmapId));
    if (image.Ok()) {
      // Both corners are converted, so the bitmap keeps its size in pixels whatever mapping the DC
      // has.
      POINT corners[2] = {{x, y}, {x + size.right, y + size.bottom}};
      DPtoLP(dc, corners, 2);
      BitBlt(dc, corners[0].x, corners[0].y, corners[1].x - corners[0].x, corners[1].y - corners[0].y, image.Get(), 0,
             0, SRCCOPY);
    }
  }
  ReleaseDC(control, dc);
}

void DrawMaskedBitmap(HDC dc, int x, int y, uint16_t bitmapId, uint16_t maskId) {
  // An owner-draw DC of this platform already has its window's mapping; its state is kept around the
  // drawing all the same.
  const int saved = SaveDC(dc);
  DrawTransparent(dc, x, y, bitmapId, maskId);
  if (saved != 0) RestoreDC(dc, saved);
}

bool IsRestrictedPaperCode(int16_t code) {
  return (code >= 8 && code <= 16) || code == 50 || code == 52 || code == 59 || code == 60 || code == 73;
}

bool HasGlyph(uint16_t code, std::span<const uint16_t> table) {
  // Words: one not read, the segment count x 2, the search range, the entry selector, the range shift,
  // the end codes, a pad word, the start codes. The search hints only ever skip segments that end below
  // the code, so a scan of the end codes gives the same answer.
  constexpr size_t kEndCodes = 5;
  // With 2 segments the words are: end codes at 5 and 6, the pad at 7, start codes at 8 and 9.
  if (table.size() <= kEndCodes) return false;
  const size_t segments = table[1] / 2;
  for (size_t i = 0; i < segments; ++i) {
    const size_t end = kEndCodes + i;
    const size_t start = kEndCodes + segments + 1 + i;
    if (end >= table.size()) return false;
    // End codes ascend, so the first one not below the code belongs to the only segment that can
    // hold it. With segments 0x20-0x7E and 0xFFFF-0xFFFF, 0x41 stops at the first and is found;
    // 0xA0 stops at the second, whose start lies above it, and is not.
    if (table[end] >= code) return start < table.size() && table[start] <= code;
  }
  return false;
}

}  // namespace uihelp
