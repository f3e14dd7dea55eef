// GPrinterEnvironmentUI: the watermark text that the library draws on an application's pages, between two
// escapes that tell the graphics library where the watermark begins and ends.
#include <cmath>
#include <cstring>
#include <numbers>

#include "core/attrids.h"
#include "core/strconv.h"
#include "core/valattr.h"
#include "core/wmrecord.h"
#include "prnenvui.h"
#include "runtime/jobescape.h"
#include "winplat/user.h"
#include "winplat/wingdi.h"

namespace {

// Overlay modes.
constexpr int kNoOverlay = 0;
constexpr int kFirstPageOnly = 1;
constexpr int kEveryPage = 2;
// Angle modes of the watermark record.
constexpr int16_t kHorizontal = 0;
constexpr int16_t kDiagonal = 1;
constexpr int16_t kVertical = 2;
constexpr int16_t kOtherDiagonal = 3;
constexpr int16_t kCustomAngle = 4;
// The shade that draws as a light grey instead of white.
constexpr int16_t kWhiteShade = 255;
constexpr int16_t kLightGrey = 232;
constexpr BYTE kFull = 255;
constexpr LONG kBold = 700;
constexpr int kPointsPerInch = 72;

// A missing attribute reads as 0, the same as one that holds 0, so callers cannot tell the two
// apart.
int16_t Value(GObject* tree, int32_t id) {
  auto* value = FindKind<GValueAttribute>(tree, id);
  return value != nullptr ? value->GetValue() : 0;
}

std::u16string Text(GObject* tree, int32_t id) {
  auto* text = FindKind<GStringAttribute>(tree, id);
  return text != nullptr ? NarrowToWide(text->GetString()) : std::u16string();
}

// Flag 1 opens the watermark's stretch of output and flag 0 closes it; both carry the text colour.
void SendOverlayMark(HDC dc, uint32_t flag, COLORREF color) {
  const jobescape::Block block{jobescape::kOverlaySignature, flag, color};
  ExtEscape(dc, jobescape::kOverlay, sizeof block, reinterpret_cast<const char*>(&block), 0, nullptr);
}

}  // namespace

// Decides from the job settings whether the pages get a watermark, and fills the record that
// DrawOverlayText later draws. The mode is first set to none, so every early return leaves the
// drawing off, whatever an earlier job had chosen.
void GPrinterEnvironmentUI::PrepareOverlayText() {
  overlayMode_ = kNoOverlay;
  GAttributeComposite* job = GetOrCreateJobSettings();
  GObject* document = job != nullptr ? job->FindById(attrid::kPrintingDocument) : nullptr;
  GObject* watermark = document != nullptr ? document->FindById(attrid::kWatermark) : nullptr;
  if (watermark == nullptr) return;
  switch (Value(watermark, attrid::kWatermarkPages)) {
    case 0: overlayMode_ = kEveryPage; break;
    case 1: overlayMode_ = kFirstPageOnly; break;
    default: overlayMode_ = kNoOverlay; break;
  }
  // Read before LoadOverlayFont runs, because the choice of colour there depends on it.
  textAsBlack_ = Value(document, attrid::kTextAsBlack) == 1;
  if (overlayMode_ == kNoOverlay) return;
  // The list's record that the watermark names (381 = 0, 383 the record's name), within bounds.
  auto* fromList = FindKind<GValueAttribute>(watermark, attrid::kWatermarkSource);
  auto* name = FindKind<GStringAttribute>(watermark, attrid::kWatermarkChosenName);
  GObject* shared = job->FindById(attrid::kSharedUIData);
  GObject* found = fromList != nullptr && fromList->GetValue() == 0 && name != nullptr
                       ? wmrecord::FindRecord(shared != nullptr ? shared->FindById(attrid::kWatermarkList) : nullptr,
                                              name->GetString())
                       : nullptr;
  // A watermark whose record cannot be found in the list switches the overlay off, although the
  // pages setting asked for one.
  if (found == nullptr) {
    overlayMode_ = kNoOverlay;
    return;
  }
  // The limits are applied to a copy, so the record in the settings' list keeps the values it was
  // stored with.
  GCountedPtr bounded(found->DeepCopy());
  wmrecord::Bound(bounded.Get(), FindKind<GRangeAttribute>(GetPrinterSettings(), attrid::kWatermarkSizeRange));
  LoadOverlayFont(bounded.Get());
}

// Translates one watermark record into a font, a text, an angle mode and a colour. Nothing here
// needs a device context; the height and the rotation depend on the page and are filled in by
// DrawOverlayString.
void GPrinterEnvironmentUI::LoadOverlayFont(GObject* entry) {
  if (overlay_ == nullptr) overlay_ = std::make_unique<GOverlayRecord>();
  GOverlayRecord& record = *overlay_;
  record.prepared = false;
  record.font = LOGFONTW{};
  record.font.lfOutPrecision = 4;  // TrueType outlines
  record.text = Text(entry, attrid::kWatermarkText);
  const std::u16string face = Text(entry, attrid::kWatermarkFont);
  // At most 31 characters are copied. The font record was zeroed above, so a terminator always
  // follows the name.
  const size_t faceLength = std::min<size_t>(face.size(), LF_FACESIZE - 1);
  std::memcpy(record.font.lfFaceName, face.data(), faceLength * sizeof(char16_t));
  record.font.lfCharSet = static_cast<BYTE>(Value(entry, attrid::kWatermarkCharSet));
  // The style is a set of bits: 1 bold, 2 italic, 4 underline, 8 strike-out. A style of 5 gives
  // bold underlined text.
  const int16_t style = Value(entry, attrid::kWatermarkStyle);
  record.font.lfWeight = (style & 1) != 0 ? kBold : 0;
  record.font.lfItalic = (style & 2) != 0 ? 1 : 0;
  record.font.lfUnderline = (style & 4) != 0 ? 1 : 0;
  record.font.lfStrikeOut = (style & 8) != 0 ? 1 : 0;
  record.font.lfWidth = Value(entry, attrid::kWatermarkWidth);
  record.pointSize = Value(entry, attrid::kWatermarkSize);
  record.extra1 = Value(entry, attrid::kWatermarkExtra1);
  record.extra2 = Value(entry, attrid::kWatermarkExtra2);
  record.angleMode = Value(entry, attrid::kWatermarkAngleKind);
  record.customAngle = Value(entry, attrid::kWatermarkAngle);
  int16_t shade = Value(entry, attrid::kWatermarkShade);
  if (shade == kWhiteShade) shade = kLightGrey;
  record.shade = shade;
  const auto s = static_cast<BYTE>(shade);
  const int16_t given[3] = {Value(entry, attrid::kWatermarkRed), Value(entry, attrid::kWatermarkGreen),
                            Value(entry, attrid::kWatermarkBlue)};
  BYTE rgb[3] = {s, s, s};
  if (!textAsBlack_) {
    // A colour counts only when one or two of its parts are nonzero. Those parts become 255 and
    // the others take the shade: red 200 alone with shade 232 gives 255, 232, 232. With none or
    // all three nonzero, or with text printed as black, the result is the plain grey of the shade.
    const int nonZero = (given[0] != 0) + (given[1] != 0) + (given[2] != 0);
    if (nonZero == 1 || nonZero == 2) {
      for (int i = 0; i < 3; ++i) rgb[i] = given[i] != 0 ? kFull : s;
    }
  }
  record.color = RGB(rgb[0], rgb[1], rgb[2]);
}

int GPrinterEnvironmentUI::DrawOverlayText(HDC dc) {
  // Answers 1 when this page gets no watermark, so a skipped page does not look like a failure.
  if (overlayMode_ != kEveryPage && !(overlayMode_ == kFirstPageOnly && pageCounter_ == 1)) return 1;
  const int saved = SaveDC(dc);
  if (saved == 0) return 1;
  // The application may have left its own transform, origins and alignment in the context. They
  // are set to known values for the page arithmetic, and RestoreDC brings the application's back.
  SetGraphicsMode(dc, GM_COMPATIBLE);
  SetViewportOrgEx(dc, 0, 0, nullptr);
  SetWindowOrgEx(dc, 0, 0, nullptr);
  SetTextAlign(dc, TA_LEFT);
  const int result = DrawOverlayString(dc);
  RestoreDC(dc, saved);
  return result;
}

// Works out the angle and the starting point that centre the text on the printable area, then
// draws it between the two marks. Answers 0 only when no record was loaded.
int GPrinterEnvironmentUI::DrawOverlayString(HDC dc) {
  if (overlay_ == nullptr) return 0;
  GOverlayRecord& record = *overlay_;
  const int width = GetDeviceCaps(dc, HORZRES);
  const int height = GetDeviceCaps(dc, VERTRES);
  int angle = 0;
  switch (record.angleMode) {
    case kHorizontal: angle = 0; break;
    case kVertical: angle = 90; break;
    case kCustomAngle: angle = record.customAngle; break;
    case kDiagonal:
    case kOtherDiagonal: {
      // The angle follows the page's diagonal and is cut to whole degrees. A page of 4800 by 6600
      // dots gives 53.97, hence 53; the other diagonal gives -53.97 + 360 = 306.03, hence 306.
      double degrees = std::atan2(static_cast<double>(height), static_cast<double>(width)) * 180.0 / std::numbers::pi;
      if (record.angleMode == kOtherDiagonal) degrees = -degrees;
      if (degrees < 0) degrees += 360.0;
      angle = static_cast<int>(degrees);
      break;
    }
    default: angle = 0; break;
  }
  // Both fields count tenths of a degree, so 53 degrees is stored as 530.
  record.font.lfEscapement = record.font.lfOrientation = angle * 10;
  // A negative height asks for the height of the characters without the internal leading. A size
  // of 48 points at 600 dots per inch gives -400.
  record.font.lfHeight = -MulDiv(record.pointSize, GetDeviceCaps(dc, LOGPIXELSY), kPointsPerInch);

  // The engine sets text with no extra character spacing, so there is none to turn off.
  const int oldMapMode = SetMapMode(dc, MM_TEXT);
  HFONT font = CreateFontIndirectW(&record.font);
  HGDIOBJ oldFont = font != nullptr ? SelectObject(dc, font) : nullptr;
  const COLORREF oldColor = SetTextColor(dc, record.color);
  const int oldBackground = SetBkMode(dc, TRANSPARENT);

  SIZE extent{0, 0};
  // The extent is measured as if the text were horizontal, whatever the font's escapement, so the
  // rotation is worked into the position below.
  GetTextExtentPoint32W(dc, record.text.c_str(), static_cast<int>(record.text.size()), &extent);
  const double a = angle * std::numbers::pi / 180.0;
  const double cx = width / 2;
  const double cy = height / 2;
  // Steps back from the page centre by half the text's width and height, both turned by the angle;
  // y grows downwards. With a page of 4800 by 6600 and a text of 1000 by 200, angle 0 starts at
  // 1900, 3200 and angle 90 at 2300, 3800, from where the text runs upwards.
  record.x = static_cast<int32_t>(cx - std::cos(a) * extent.cx / 2 - std::sin(a) * extent.cy / 2);
  record.y = static_cast<int32_t>(cy + std::sin(a) * extent.cx / 2 - std::cos(a) * extent.cy / 2);

  // A second save, so that the clip to the page can be undone without touching the state that
  // DrawOverlayText saved.
  const int clipSaved = SaveDC(dc);
  IntersectClipRect(dc, 0, 0, width, height);
  SendOverlayMark(dc, 1, record.color);
  ExtTextOutW(dc, record.x, record.y, 0, nullptr, record.text.c_str(), static_cast<UINT>(record.text.size()), nullptr);
  // The font must leave the context before it is deleted, since GDI does not delete a font
  // properly while it is selected.
  if (oldFont != nullptr) SelectObject(dc, oldFont);
  if (font != nullptr) DeleteObject(font);
  SetTextColor(dc, oldColor);
  SetMapMode(dc, oldMapMode);
  SetBkMode(dc, oldBackground);
  SendOverlayMark(dc, 0, record.color);
  RestoreDC(dc, clipSaved);
  return 1;
}
