/*
 * Keeps an off-screen picture of the printer, with the accessory laid over it when one is
 * installed, and copies it to an owner-drawn button. The wrappers of a sheet share one drawing
 * object and, in the UI state, a count of themselves and the flags the picture was last rendered
 * for. The first wrapper attached makes the drawing and the last one destroyed removes it. Refresh
 * rereads the accessory flags and invalidates the button; the WM_DRAWITEM that follows renders
 * again only when those flags differ from the rendered ones.
 */
#include "devpict.h"

#include "configopts.h"
#include "core/attrids.h"
#include "uihelp.h"
#include "winplat/window.h"
#include "winplat/wingdi.h"

namespace {

// The colour the accessory picture's transparent area becomes on its way to a mask.
constexpr COLORREF kMaskColour = RGB(128, 128, 0);
// The settings whose change the picture shows.
constexpr int32_t kPictureSettings[] = {attrid::kPaperSource,     attrid::kOtherPaperSource, attrid::kEnvelopeFeeder,
                                        attrid::kFrontCoverChoice, attrid::kFrontCoverSource, attrid::kLastPageTray,
                                        attrid::kBackCoverChoice, attrid::kInputAccessory,    attrid::kDuplexUnit,
                                        attrid::kOutputAccessory};

HBITMAP LoadPicture(uint16_t id) { return LoadBitmapW(uihelp::GetResourceInstance(), MAKEINTRESOURCEW(id)); }

bool BitmapSize(HBITMAP bitmap, LONG& width, LONG& height) {
  BITMAP info{};
  // GetObjectW returns the number of bytes it stored, so any other count means the handle is no
  // bitmap; width and height are then left as they were.
  if (bitmap == nullptr || GetObjectW(bitmap, sizeof info, &info) != static_cast<int>(sizeof info)) return false;
  width = info.bmWidth;
  height = info.bmHeight;
  return true;
}

// Fills the area of the colour at (0, 0) that touches it with a solid colour.
void FillBackground(HDC dc, COLORREF colour) {
  HBRUSH brush = CreateSolidBrush(colour);
  HGDIOBJ before = SelectObject(dc, brush);
  // FLOODFILLSURFACE spreads only through touching pixels of the given colour, so spots of the
  // background colour enclosed inside the picture keep it.
  ExtFloodFill(dc, 0, 0, GetPixel(dc, 0, 0), FLOODFILLSURFACE);
  // GDI does not delete an object that is still selected, so the old brush goes back first.
  SelectObject(dc, before);
  DeleteObject(brush);
}

// Draws the picture onto the context at (0, 0), leaving out the area of its top-left colour around it.
void OverlayTransparent(HDC target, HBITMAP overlay) {
  LONG width = 0, height = 0;
  if (!BitmapSize(overlay, width, height)) return;
  // The untouched picture stays in source because the XOR steps need its real pixels; only the
  // copy is flooded to derive the mask.
  HDC source = CreateCompatibleDC(target);
  HDC copy = CreateCompatibleDC(target);
  HDC mask = CreateCompatibleDC(target);
  HBITMAP copyBitmap = CreateCompatibleBitmap(target, width, height);
  HBITMAP maskBitmap = CreateBitmap(width, height, 1, 1, nullptr);
  // If anything could not be created nothing is drawn, and the loops at the end free whatever was.
  if (source != nullptr && copy != nullptr && mask != nullptr && copyBitmap != nullptr && maskBitmap != nullptr) {
    HGDIOBJ sourceBefore = SelectObject(source, overlay);
    HGDIOBJ copyBefore = SelectObject(copy, copyBitmap);
    HGDIOBJ maskBefore = SelectObject(mask, maskBitmap);
    BitBlt(copy, 0, 0, width, height, source, 0, 0, SRCCOPY);
    FillBackground(copy, kMaskColour);
    // The mask is 1 (white) where the picture lets the printer through.
    SetBkColor(copy, kMaskColour);
    // A colour to monochrome blit sets pixels equal to the source's background colour to 1 and the
    // others to 0. Pixels that had the mask colour in the picture itself therefore become
    // transparent too.
    BitBlt(mask, 0, 0, width, height, copy, 0, 0, SRCCOPY);
    // Going from monochrome to colour, 0 bits take the target's text colour and 1 bits its
    // background colour, so the mask must arrive as black and white.
    SetTextColor(target, RGB(0, 0, 0));
    SetBkColor(target, RGB(255, 255, 255));
    // XOR, AND, XOR picks one of two pixels. With target C0 and picture 30 the first step gives
    // F0; a white mask keeps F0 and the last XOR restores C0, while a black mask gives 00 and the
    // last XOR leaves 30.
    BitBlt(target, 0, 0, width, height, source, 0, 0, SRCINVERT);
    BitBlt(target, 0, 0, width, height, mask, 0, 0, SRCAND);
    BitBlt(target, 0, 0, width, height, source, 0, 0, SRCINVERT);
    SelectObject(source, sourceBefore);
    SelectObject(copy, copyBefore);
    SelectObject(mask, maskBefore);
  }
  for (HDC dc : {source, copy, mask}) {
    if (dc != nullptr) DeleteDC(dc);
  }
  for (HBITMAP bitmap : {copyBitmap, maskBitmap}) {
    if (bitmap != nullptr) DeleteObject(bitmap);
  }
}

}  // namespace

// ---- GPictureDrawing -----------------------------------------------------------------------------------

GPictureDrawing::~GPictureDrawing() {
  if (dc_ == nullptr) return;
  // Selecting the first bitmap back frees the picture from the context, so that both can be
  // deleted.
  HGDIOBJ out = SelectObject(dc_, saved_);
  if (out != nullptr) DeleteObject(out);
  DeleteDC(dc_);
}

// Takes ownership of the new bitmap. With null the present picture stays.
void GPictureDrawing::ReplacePicture(HBITMAP picture) {
  if (picture == nullptr) return;
  HGDIOBJ out = SelectObject(dc_, picture);
  // The bitmap saved from the context's creation must survive, as the destructor selects it back.
  if (out != nullptr && out != saved_) DeleteObject(out);
  picture_ = picture;
}

// ---- GDevicePictureFeature -----------------------------------------------------------------------------

int16_t GDevicePictureFeature::GetAccessoryFlags() {
  std::string accessory;
  GetContext()->GetSettingsView().GetString(attrid::kInputAccessory, accessory);
  return IsTrayAccessory(accessory) ? picture::kSecondTrayFlag : 0;
}

GPictureDrawing* GDevicePictureFeature::GetDrawing() {
  // The cast also gives null for a shared object of another type, so callers need only test for
  // null.
  return dynamic_cast<GPictureDrawing*>(GetContext()->FindShared(attrid::kPictureDrawing));
}

void GDevicePictureFeature::SetDrawing(std::unique_ptr<GPictureDrawing> drawing) {
  if (drawing == nullptr) GetContext()->RemoveShared(attrid::kPictureDrawing);
  else GetContext()->SetShared(attrid::kPictureDrawing, std::move(drawing));
}

int16_t GDevicePictureFeature::ReadState(int32_t id, int16_t absent) {
  GSettingsView state = GetContext()->GetUIStateView();
  int16_t value = absent;
  if (!state.GetValue(id, value)) {
    // The default is stored as well as returned, so the next read finds a value.
    value = absent;
    state.SetValue(id, absent);
  }
  return value;
}

int16_t GDevicePictureFeature::GetWrapperCount() { return ReadState(attrid::kPictureWrappers, 0); }

void GDevicePictureFeature::SetWrapperCount(int16_t count) {
  GetContext()->GetUIStateView().SetValue(attrid::kPictureWrappers, count);
}

int16_t GDevicePictureFeature::GetRenderedFlags() { return ReadState(attrid::kPictureRendered, picture::kNotRendered); }

void GDevicePictureFeature::SetRenderedFlags(int16_t flags) {
  GetContext()->GetUIStateView().SetValue(attrid::kPictureRendered, flags);
}

bool GPrinterPictureFeature::IsPictureChanged() {
  GSettingsView settings = GetContext()->GetSettingsView();
  for (int32_t id : kPictureSettings) {
    if (settings.IsChanged(id)) return true;
  }
  return settings.IsChanged(attrid::kUIPaperPageGroup);
}

// ---- GPrinterPictureWrapper ----------------------------------------------------------------------------

GPrinterPictureWrapper::GPrinterPictureWrapper(std::unique_ptr<GDevicePictureFeature> feature,
                                               std::span<const GControlEntry> controls, bool)
    : GWrapper(std::move(feature), controls) {
  const auto count = static_cast<int16_t>(Feature()->GetWrapperCount() + 1);
  Feature()->SetWrapperCount(count);
  // The count includes this wrapper: two wrappers make it 1, then 2. Only the first clears the
  // slot, so that OnAttach starts from a new drawing.
  if (count == 1) Feature()->SetDrawing(nullptr);
}

GPrinterPictureWrapper::~GPrinterPictureWrapper() {
  const auto count = static_cast<int16_t>(Feature()->GetWrapperCount() - 1);
  Feature()->SetWrapperCount(count);
  if (count <= 0) Feature()->SetDrawing(nullptr);
}

void GPrinterPictureWrapper::OnAttach() {
  UpdateControls(false);
  const RECT printer = uihelp::GetBitmapRect(picture::kPrinterBitmap);
  width_ = printer.right - printer.left;
  height_ = printer.bottom - printer.top;
  RECT box{};
  GetClientRect(GetDlgItem(GetDialog(), GetControlId(0)), &box);
  // Centres the picture: a box 200 wide and a picture 120 wide give 40. A box of 100 gives -10,
  // which cuts both sides equally.
  Feature()->SetOrigin(static_cast<int16_t>((box.right - box.left - width_) / 2),
                       static_cast<int16_t>((box.bottom - box.top - height_) / 2));
  if (Feature()->GetDrawing() == nullptr && width_ > 0 && height_ > 0) {
    HDC screen = GetDC(GetDialog());
    HDC memory = CreateCompatibleDC(screen);
    // The bitmap is made for the screen because a new memory context holds a monochrome one.
    HBITMAP bitmap = memory != nullptr ? CreateCompatibleBitmap(screen, width_, height_) : nullptr;
    if (bitmap != nullptr) {
      auto saved = static_cast<HBITMAP>(SelectObject(memory, bitmap));
      Feature()->SetDrawing(std::make_unique<GPictureDrawing>(memory, bitmap, saved));
      // A new bitmap holds no picture yet.
      Feature()->SetRenderedFlags(picture::kNotRendered);
    } else if (memory != nullptr) {
      // Without a bitmap no GPictureDrawing took over the context, so it is freed here.
      DeleteDC(memory);
    }
    if (screen != nullptr) ReleaseDC(GetDialog(), screen);
  }
  flags_ = 0;
}

void GPrinterPictureWrapper::Refresh(bool force) {
  InitControls();
  // The control's state is already updated by now, even when the picture needs no redraw.
  if (!force && !Feature()->IsPictureChanged()) return;
  UpdateControls(force);
  InvalidateRect(GetDlgItem(GetDialog(), GetControlId(0)), nullptr, FALSE);
}

void GPrinterPictureWrapper::UpdateControls(bool) { flags_ = Feature()->GetAccessoryFlags(); }

void GPrinterPictureWrapper::InitControls() { SetState(GetFeature()->GetState()); }

int16_t GPrinterPictureWrapper::OnMessage(UINT message, WPARAM, LPARAM lParam) {
  if (message != WM_DRAWITEM) return 0;
  const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
  // Focus and selection changes alone do not repaint the picture.
  if (item != nullptr && static_cast<int16_t>(item->CtlID) == GetControlId(0) && (item->itemAction & ODA_DRAWENTIRE) != 0)
    Draw(item->hDC);
  return 0;
}

void GPrinterPictureWrapper::Render(GPictureDrawing& drawing) {
  HBITMAP printer = LoadPicture(picture::kPrinterBitmap);
  // Leaving before the flags are recorded makes the next Draw try again.
  if (printer == nullptr) return;
  drawing.ReplacePicture(printer);
  FillBackground(drawing.GetDC(), GetSysColor(COLOR_BTNFACE));
  if ((flags_ & picture::kSecondTrayFlag) != 0) {
    if (HBITMAP tray = LoadPicture(picture::kAccessoryBitmap)) {
      OverlayTransparent(drawing.GetDC(), tray);
      DeleteObject(tray);
    }
  }
  Feature()->SetRenderedFlags(flags_);
}

void GPrinterPictureWrapper::Draw(HDC target) {
  GPictureDrawing* drawing = Feature()->GetDrawing();
  if (drawing == nullptr || target == nullptr) return;
  // A new bitmap is marked -1, which differs from flags 0 and 2, so the first draw renders. Later
  // draws only copy until the flags change.
  if (Feature()->GetRenderedFlags() != flags_) Render(*drawing);
  int16_t x = 0, y = 0;
  Feature()->GetOrigin(x, y);
  BitBlt(target, x, y, width_, height_, drawing->GetDC(), 0, 0, SRCCOPY);
}
