#pragma once
// The picture of the printer on the Configure page: the printer drawn on the button face, with the
// second-tray accessory drawn in when one is installed. The picture wrappers of one sheet share a memory
// device context and the picture bitmap, held by the sheet's GUIContext; the picture is drawn again only
// when the installed accessory changes.
#include <cstdint>
#include <memory>
#include <span>

#include "uictx.h"
#include "wrapper.h"

namespace picture {
constexpr uint16_t kPrinterBitmap = 2200;    // the printer
constexpr uint16_t kAccessoryBitmap = 2201;  // the second tray, olive where the printer shows through
constexpr uint16_t kHandCursor = 11270;
// Accessory flags: a second tray is installed.
constexpr int16_t kSecondTrayFlag = 2;
// Flags of a picture never drawn.
constexpr int16_t kNotRendered = -1;
}  // namespace picture

// The drawing objects the picture wrappers of a sheet share: a memory device context with the picture
// bitmap selected, and the bitmap the context held when it was made (put back before the context goes).
class GPictureDrawing : public GUIShared {
 public:
  GPictureDrawing(HDC dc, HBITMAP picture, HBITMAP saved) : dc_(dc), picture_(picture), saved_(saved) {}
  ~GPictureDrawing() override;
  HDC GetDC() const { return dc_; }
  HBITMAP GetPicture() const { return picture_; }
  // Puts another picture bitmap into the context, deleting the one before.
  void ReplacePicture(HBITMAP picture);

 private:
  HDC dc_;
  HBITMAP picture_;
  HBITMAP saved_;
};

class GDevicePictureFeature : public GFeature {
 public:
  explicit GDevicePictureFeature(GUIContext* context) : GFeature(context) {}

  // Whether a setting the picture shows changed.
  virtual bool IsPictureChanged() = 0;
  // picture::kSecondTrayFlag when a second-tray accessory is installed, else 0.
  virtual int16_t GetAccessoryFlags();
  void GetOrigin(int16_t& x, int16_t& y) const {
    x = originX_;
    y = originY_;
  }
  void SetOrigin(int16_t x, int16_t y) {
    originX_ = x;
    originY_ = y;
  }

  // The sheet's shared drawing objects (none until the first picture wrapper is attached).
  GPictureDrawing* GetDrawing();
  void SetDrawing(std::unique_ptr<GPictureDrawing> drawing);
  // The number of live picture wrappers and the flags the shared picture was last drawn for, kept in the
  // UI state (created as 0 and -1).
  int16_t GetWrapperCount();
  void SetWrapperCount(int16_t count);
  int16_t GetRenderedFlags();
  void SetRenderedFlags(int16_t flags);

 private:
  int16_t ReadState(int32_t id, int16_t absent);
  int16_t originX_ = 0;
  int16_t originY_ = 0;
};

class GPrinterPictureFeature : public GDevicePictureFeature {
 public:
  explicit GPrinterPictureFeature(GUIContext* context) : GDevicePictureFeature(context) {}
  // The paper sources, covers, accessories, the duplexing unit or the page group shown changed.
  bool IsPictureChanged() override;
};

// Control: the owner-drawn button of the picture.
class GPrinterPictureWrapper : public GWrapper {
 public:
  // The Configure page's picture has no selectable regions (`selectable` false), the only kind built.
  GPrinterPictureWrapper(std::unique_ptr<GDevicePictureFeature> feature, std::span<const GControlEntry> controls,
                         bool selectable);
  ~GPrinterPictureWrapper() override;

  void OnAttach() override;
  void Refresh(bool force) override;
  int16_t OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  void OnCommand() override {}
  void UpdateControls(bool force) override;
  void InitControls() override;

  int16_t GetKeptFlags() const { return flags_; }

 private:
  GDevicePictureFeature* Feature() const { return static_cast<GDevicePictureFeature*>(GetFeature()); }
  // Draws the printer (and the accessory) into the shared bitmap for the kept flags.
  void Render(GPictureDrawing& drawing);
  void Draw(HDC target);

  LONG width_ = 0;
  LONG height_ = 0;
  int16_t flags_ = 0;
  HCURSOR hand_ = nullptr;
};
