/*
 * Takes one printer through its life under GDI: PDEV, surface, document, pages, and back down
 * again. Calls that depend on this order ask CheckState first, and CheckDeviceState holds the
 * rules for which operation a given flow permits. The shared state is flow_, whose state, phase
 * and page flags are moved on as steps succeed; a failed page start or page end sets kFailed,
 * after which little but the closing calls gets through. Raster jobs also run through bands_,
 * while job and page boundaries go out as submitted commands. ResetPDEV lets a running job go on
 * with another device's settings.
 */
#include "devicent.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "core/attrib.h"
#include "core/modelrec.h"
#include "core/valattr.h"
#include "fonts/ftdtabse.h"
#include "graphics/jobcmd.h"
#include "printer/msfonts.h"
#include "runtime/media.h"
#include "runtime/osfactry.h"
#include "runtime/prnident.h"
#include "winplat/errors.h"
#include "winplat/spooler.h"
#include "winplat/user.h"

namespace {

int16_t ReadShortOr(GObject* tree, int32_t id, int16_t fallback) {
  auto* value = FindKind<GValueAttribute>(tree, id);
  return value != nullptr ? value->GetValue() : fallback;
}

GCapabilities* CapabilityRecord(GObject* capabilities, int32_t id) { return FindKind<GCapabilities>(capabilities, id); }

// A printer without the record supports none of its bits.
bool CapabilityBit(GObject* capabilities, int32_t id, uint32_t bit) {
  GCapabilities* record = CapabilityRecord(capabilities, id);
  return record != nullptr && record->IsSupported(bit);
}

void SetFace(LOGFONTW& font, const char16_t* face) {
  // Clearing first and copying at most LF_FACESIZE - 1 characters keeps the name terminated.
  std::fill(std::begin(font.lfFaceName), std::end(font.lfFaceName), u'\0');
  for (size_t i = 0; face[i] != u'\0' && i + 1 < LF_FACESIZE; ++i) font.lfFaceName[i] = face[i];
}

// Logical-font values of the DEVINFO fonts.
constexpr BYTE kAnsiCharset = 0;        // ANSI_CHARSET
constexpr BYTE kOutDefaultPrecis = 0;   // OUT_DEFAULT_PRECIS
constexpr BYTE kClipDefaultPrecis = 0;  // CLIP_DEFAULT_PRECIS
constexpr BYTE kDefaultQuality = 0;     // DEFAULT_QUALITY
constexpr BYTE kFixedModern = 0x31;     // FIXED_PITCH | FF_MODERN
constexpr BYTE kVariableSwiss = 0x22;   // VARIABLE_PITCH | FF_SWISS

}  // namespace

// ---- the state machine ----------------------------------------------------------------------------------

int16_t CheckDeviceState(int code, const GDeviceFlow& f) {
  using S = GDeviceFlow;
  // After a failure the calls that wind a job down still get through; the rest answer kFailed,
  // which tells them apart from a call made in the wrong order (kRefused).
  if (f.state == S::kFailed) {
    return code == devop::kDisablePdev || code == devop::kDisableSurface || code == devop::kEndDoc ||
                   code == devop::kSendPage
               ? devstate::kAllowed
               : devstate::kFailed;
  }
  bool allowed = false;
  const bool enabled = f.state == S::kEnabled;
  const bool inDocument = f.state == S::kInDocument;
  switch (code) {
    case 1: case 2: case 3: case 4: case devop::kRealizeBrush: allowed = true; break;
    case devop::kCompletePdev: allowed = enabled && f.phase == S::kPdevEnabled; break;
    case devop::kDisablePdev: allowed = enabled && (f.phase == S::kPdevEnabled || f.phase == S::kPdevCompleted); break;
    case devop::kResetPdevNew: allowed = enabled && f.phase == S::kPdevCompleted; break;
    case devop::kResetPdevOld:
      allowed = (enabled && f.phase == S::kPdevCompleted) || (inDocument && f.betweenPages && !f.banding);
      break;
    // Allowed inside a document because ResetPDEV puts the phase back to kPdevCompleted there, and
    // the new surface comes next.
    case devop::kEnableSurface: allowed = (enabled || inDocument) && f.phase == S::kPdevCompleted; break;
    case devop::kDisableSurface:
      // kHandedOver marks the device that was given the old surface by ResetPDEV and has to be
      // able to delete it.
      allowed = (enabled || f.state == S::kHandedOver) && f.phase == S::kSurfaceEnabled;
      break;
    // The second case is the repeated start after a reset between pages: EnableSurface has cleared
    // betweenPages and inPage, and StartDoc sets betweenPages again so that the next page can
    // start.
    case devop::kStartDoc:
      allowed = (enabled && f.phase == S::kSurfaceEnabled) ||
                (inDocument && f.phase == S::kSurfaceEnabled && !f.betweenPages && !f.inPage);
      break;
    // jobPending lets a document end whose first page has not started.
    case devop::kEndDoc: allowed = inDocument && ((f.betweenPages && !f.banding) || f.jobPending); break;
    case devop::kStartPage: allowed = inDocument && f.betweenPages; break;
    case devop::kSendPage: allowed = inDocument && f.inPage && !f.banding; break;
    case devop::kStartBanding: allowed = inDocument && !f.banding && (f.betweenPages || f.inPage); break;
    case devop::kNextBand: allowed = inDocument && f.inPage && f.banding; break;
    case devop::kEscape:
      allowed = inDocument || (enabled && (f.phase == S::kPdevCompleted || f.phase == S::kSurfaceEnabled));
      break;
    case devop::kDraw: allowed = inDocument && f.inPage; break;
    default: allowed = false; break;
  }
  return allowed ? devstate::kAllowed : devstate::kRefused;
}

DWORD MapStateError(uint32_t code) {
  DWORD error = 0;
  // The low 16 bits decide. 0 returns at once and leaves the last error as it was; a code without
  // a case of its own becomes ERROR_GEN_FAILURE, for example -1, which callers pass as 0xFFFF.
  switch (code & 0xFFFF) {
    case 0: return 0;
    case 2: error = ERROR_DISK_FULL; break;
    case 3: error = ERROR_NOT_ENOUGH_MEMORY; break;
    case 4: case 5: error = ERROR_CANCELLED; break;
    case kInvalidRequestState: error = ERROR_INVALID_PARAMETER; break;
    case 8: error = ERROR_DEV_NOT_EXIST; break;
    case 101: error = ERROR_OUTOFMEMORY; break;
    case 102: error = ERROR_STACK_OVERFLOW; break;
    case 103: error = ERROR_NO_SYSTEM_RESOURCES; break;
    case 403: error = ERROR_INVALID_PRINTER_STATE; break;
    default: error = ERROR_GEN_FAILURE; break;
  }
  SetLastError(error);
  return error;
}

// The reverse of SymbolSetToCodePage. Where two types share a page it picks one: 936 gives 18, not
// 19, and 949 gives 21, not 20. An unlisted page such as 65001 gives 0.
int CodePageToSymbolSetType(UINT codePage) {
  switch (codePage) {
    case 874: return 15;
    case 932: return 17;
    case 936: return 18;
    case 949: return 21;
    case 950: return 23;
    case 1250: return 5;
    case 1251: return 14;
    case 1252: return 4;
    case 1253: return 7;
    case 1254: return 6;
    case 1255: return 8;
    case 1256: return 9;
    case 1257: return 12;
    case 1361: return 22;
    default: return 0;
  }
}

// ---- construction -----------------------------------------------------------------------------------------

GDeviceNT::GDeviceNT(const GPrinterIdentity& identity)
    : printer_(identity.GetPrinterHandle()), identityEngineDevice_(identity.GetUserValue()) {
  SetNames(identity.GetPrinterName(), identity.GetDriverName(), identity.GetPortName());
  SetAppFlags(0);
  // Comes after the names are set, since the factory is handed this device while it is still being
  // constructed. Without a factory the dictionary stays null, which RemoveJobFont allows for.
  if (GOSFactory* os = GetOSFactory()) fontDictionary_.reset(os->CreateFontDictionary(this));
}

// The font dictionary goes first: it leaves the font-metrics cache, which then calls this device no more.
GDeviceNT::~GDeviceNT() { fontDictionary_.reset(); }

std::unique_ptr<GPrinterIdentity> GDeviceNT::GetIdentity() {
  return std::make_unique<GPrinterIdentity>(printer_, GetPrinterName(), GetDriverName(), GetPortName(),
                                            identityEngineDevice_);
}

void GDeviceNT::InitAppFlags() { SetAppFlags(0); }

void GDeviceNT::Reattach(const GPrinterIdentity& identity) {
  if (reattaching_) return;  // the job reset below asks the context to reattach to itself
  reattaching_ = true;
  // Runs while printer_ is still the old handle, the one the job being reset was using.
  ResetForNewJob();
  reattaching_ = false;
  printer_ = identity.GetPrinterHandle();
  // Compared before the base class takes the new identity, after which the old name can no longer
  // be counted on. The settings are dropped when the printer is another one.
  if (identity.GetPrinterName() != GetPrinterName()) DropDevMode();
  GDriverContext::Reattach(identity);
  identityEngineDevice_ = identity.GetUserValue();
  // These are forgotten here, not deleted; the new owner's calls fill them again.
  pageSurface_ = nullptr;
  pdev_ = nullptr;
  surface_ = nullptr;
  noBanding_ = 0;
  ResetFormState();
  InitAppFlags();
}

// ---- job controller ---------------------------------------------------------------------------------------

int GDeviceNT::GetDeviceCodePage() {
  USHORT oem = 0;
  USHORT ansi = 0;
  EngGetCurrentCodePage(&oem, &ansi);
  return CodePageToSymbolSetType(ansi);
}

int GDeviceNT::IsAborted() {
  if (GJobController::IsAborted() != 0) return 1;
  // The engine can be asked from StartPage, which sets pageSurface_, until DisableSurface clears
  // it.
  return pageSurface_ != nullptr && EngCheckAbort(pageSurface_) ? 1 : 0;
}

const std::u16string& GDeviceNT::QueryPortName() {
  // The first call passes no buffer and serves to learn the size; the second fetches the record.
  // If either gives nothing, the port name found earlier is answered.
  DWORD needed = 0;
  GetPrinterW(printer_, 2, nullptr, 0, &needed);
  if (needed >= sizeof(PRINTER_INFO_2W)) {
    // 64-bit elements give the structure the alignment its pointers need; 100 bytes take 13
    // elements. The port name lies inside this buffer, so it is copied out before the buffer goes.
    std::vector<uint64_t> buffer((needed + sizeof(uint64_t) - 1) / sizeof(uint64_t));
    auto* bytes = reinterpret_cast<BYTE*>(buffer.data());
    if (GetPrinterW(printer_, 2, bytes, needed, &needed)) {
      const auto* info = reinterpret_cast<const PRINTER_INFO_2W*>(bytes);
      portName_ = info->pPortName != nullptr ? std::u16string(info->pPortName) : std::u16string();
    }
  }
  return portName_;
}

bool GDeviceNT::IsMonochromePrinter() { return GetColorCapability() == 0; }

GDeviceFlow GDeviceNT::Flow() const { return flow_; }

// ---- PDEV -------------------------------------------------------------------------------------------------

int GDeviceNT::EnablePDEV(GPdevRecord* pdev, const DEVMODEW* devMode, const char16_t* logAddress, ULONG patternCount,
                          HSURF* patterns, ULONG capsSize, GDIINFO* gdiInfo, ULONG devInfoSize, DEVINFO* devInfo) {
  if (CheckState(devop::kEnablePdev) != 0) return 0;
  if (logAddress != nullptr) SetNames(GetPrinterName(), GetDriverName(), logAddress);
  pdev_ = pdev;
  // The job's font database is the owner that stored font handles name by this cookie: a held page's
  // text finds its fonts there again when the page is played.
  const GFontDatabase* database = GetFontDatabase();
  if (database == nullptr || database->GetOwnerId() != GetServerCookie()) MakeFontDatabase();

  std::span<const uint8_t> bytes;
  if (devMode != nullptr) {
    // The driver's private data follows the public part directly, so 220 + 1000 bytes make a span
    // of 1220. A null mode leaves the span empty.
    const size_t size = size_t{devMode->dmSize} + devMode->dmDriverExtra;
    bytes = std::span(reinterpret_cast<const uint8_t*>(devMode), size);
  }
  LoadDevMode(bytes);
  if (!HasJobSettings() || (GetChangeMask() & 1) != 0) RenewJobSettings();
  PrepareJob();
  ResetFormState();
  ApplyExtensionMaps(nullptr);
  // Has to be settled before FillDevInfo, which reads noBanding_ for raster jobs; EnableSurface
  // uses it again when it sets up the bands.
  if (GObject* watermark = FindWatermark()) {
    DropObject(watermark);
    noBanding_ = 1;
  } else {
    noBanding_ = 0;
  }
  // The size is tested first, so a record that is too small is not written to. flow_ changes after
  // all of this has worked, so a failure leaves the state as it was.
  if (gdiInfo == nullptr || capsSize < sizeof(GDIINFO) || FillGdiInfo(gdiInfo) == 0 ||
      FillDevInfo(devInfo, devInfoSize) == 0) {
    pdev_ = nullptr;  // the caller frees the record
    return 0;
  }
  // Null entries offer the engine no hatch surfaces of the driver's own.
  if (patterns != nullptr) std::fill(patterns, patterns + patternCount, nullptr);
  flow_ = GDeviceFlow{};
  flow_.state = GDeviceFlow::kEnabled;
  flow_.phase = GDeviceFlow::kPdevEnabled;
  return 1;
}

void GDeviceNT::CompletePDEV(HDEV engineDevice) {
  if (CheckState(devop::kCompletePdev) != 0) return;
  flow_.phase = GDeviceFlow::kPdevCompleted;
  // EnableSurface associates its surface with this handle, so it has to wait for this phase.
  engineDevice_ = engineDevice;
}

int16_t GDeviceNT::DisablePDEV() {
  if (const int16_t refused = CheckState(devop::kDisablePdev); refused != 0) return refused;
  PrepareJob();
  ResetFormState();
  flow_.state = GDeviceFlow::kDisabled;
  return 0;
}

// Works from the media of the selected paper. Without one it answers 0 and leaves the four results
// untouched.
int GDeviceNT::GetPrintableArea(SIZEL* millimetres, SIZEL* printable, SIZEL* physical, POINTL* origin) {
  const int16_t paper = ReadShortOr(Subtree(attrid::kPrinting), attrid::kPaper, 0);
  std::unique_ptr<GMedia> media(FindMedia(paper));
  if (media == nullptr) return 0;
  const GShortSize size = media->GetPrintableSize();
  printable->cx = size.width;
  printable->cy = size.height;
  // At least 1, because it is a divisor below.
  const int xRes = std::max<int>(1, media->GetXResolution());
  const int yRes = std::max<int>(1, media->GetYResolution());
  // Pixels to millimetres, with 25.4 written as 254 tenths: 4800 pixels at 600 per inch give 4800
  // x 254 / 6000, rounded to 203.
  millimetres->cx = MulDiv(size.width, 254, xRes * 10);
  millimetres->cy = MulDiv(size.height, 254, yRes * 10);
  physical->cx = media->GetSize().width;
  physical->cy = media->GetSize().height;
  origin->x = media->GetPrintableOrigin().x;
  origin->y = media->GetPrintableOrigin().y;
  return 1;
}

int GDeviceNT::FillGdiInfo(GDIINFO* info) {
  GObject* caps = Capabilities();
  if (caps == nullptr) return 0;
  SIZEL mm{}, printable{}, physical{};
  POINTL origin{};
  if (GetPrintableArea(&mm, &printable, &physical, &origin) == 0) return 0;
  GDevModeNT* dm = GetDevModeObject();
  const ULONG xRes = dm != nullptr ? static_cast<ULONG>(std::max<int16_t>(0, dm->GetXResolution())) : 0;
  const ULONG yRes = dm != nullptr ? static_cast<ULONG>(std::max<int16_t>(0, dm->GetYResolution())) : 0;
  const bool rasterized = IsRasterized(0) != 0;
  const int colorMode = ColorMode();
  const bool mono = IsMonochromePrinter();

  info->ulVersion = dm != nullptr ? dm->SpecVersion() : DM_SPECVERSION;
  info->ulTechnology = DT_RASPRINTER;
  info->ulHorzSize = static_cast<ULONG>(mm.cx);
  info->ulVertSize = static_cast<ULONG>(mm.cy);
  info->ulHorzRes = static_cast<ULONG>(printable.cx);
  info->ulVertRes = static_cast<ULONG>(printable.cy);
  info->cBitsPixel = colorMode == 1 ? 24 : 1;
  info->cPlanes = 1;
  const bool twoColours =
      ReadShortOr(Subtree(attrid::kPhysicalSettings), attrid::kMonochromeChoice, 0) == 1 || IsTextAsBlack() != 0;
  if (twoColours) {
    info->ulNumColors = 2;
  } else {
    const ULONG bits = info->cBitsPixel * info->cPlanes;
    // A shift by 32 would be undefined, hence the test. The result is raised to at least 256 and
    // kept from having a zero low word: 24 bits give 0x1000000, which becomes 0xFFFFFF.
    ULONG colours = bits >= 32 ? 0 : (1u << bits);
    colours = std::max<ULONG>(colours, 256);
    if ((colours & 0xFFFF) == 0) --colours;
    info->ulNumColors = colours;
  }
  info->flRaster = 0;
  info->ulLogPixelsX = xRes;
  info->ulLogPixelsY = yRes;

  const int32_t source = GetOption293() != 0 ? attrid::kCapabilityTextAsBitmaps : attrid::kCapabilityText;
  struct TextBit {
    uint32_t bit;
    ULONG flag;
  };
  static constexpr TextBit kTextBits[] = {{15, TC_CP_STROKE}, {12, TC_UA_ABLE},     {11, TC_IA_ABLE},
                                          {9, TC_SA_CONTIN},  {14, TC_OP_CHARACTER}, {13, TC_SO_ABLE},
                                          {8, TC_SA_INTEGER}, {16, TC_OP_STROKE},    {7, TC_SA_DOUBLE},
                                          {5, TC_CR_ANY},     {6, TC_SF_X_YINDEP},   {4, TC_CR_90}};
  ULONG textCaps = 0;
  // Each row ties a capability bit to its text flag, so a further flag from the same record needs
  // just a row.
  for (const TextBit& t : kTextBits) {
    if (CapabilityBit(caps, source, t.bit)) textCaps |= t.flag;
  }
  if (CapabilityBit(caps, attrid::kCapabilityTextVertical, 3)) textCaps |= TC_VA_ABLE;
  info->flTextCaps = textCaps;
  info->ulDACRed = info->ulDACGreen = info->ulDACBlue = 0;
  info->ulAspectX = xRes;
  info->ulAspectY = yRes;
  // The diagonal of a square pixel grid, with 1.414 for the root of 2: 600 gives 848.
  info->ulAspectXY = 1414 * xRes / 1000;
  info->xStyleStep = 1;
  info->yStyleStep = 1;
  info->denStyleStep = static_cast<LONG>(xRes / 25);
  info->ptlPhysOffset = origin;
  info->szlPhysSize = physical;
  // A raster job replaces the colour count from above: at most 256 or 2 palette entries, or none
  // for 24-bit output. A count of 2 chosen above survives the min().
  if (rasterized) {
    const ULONG palette = colorMode == 1 ? 0 : (mono && colorMode != 0) ? 2 : 256;
    if (palette != 0) {
      info->ulNumColors = std::min(info->ulNumColors, palette);
      info->ulNumPalReg = info->ulNumColors;
    } else {
      info->ulNumPalReg = 0;
      info->ulNumColors = 0xFFFFFF;
    }
    COLORINFO& c = info->ciDevice;
    // GDI reads these values with four implied decimals, so a gamma of 10000 is 1.0.
    c.Red = {6810, 3050, 0};
    c.Green = {2260, 6550, 0};
    c.Blue = {1810, 500, 0};
    c.Cyan = {2000, 2450, 0};
    c.Magenta = {5210, 2100, 0};
    c.Yellow = {4750, 5100, 0};
    c.AlignmentWhite = {3324, 3474, 10000};
    c.RedGamma = c.GreenGamma = c.BlueGamma = 10000;
    c.MagentaInCyanDye = 1422;
    c.YellowInCyanDye = 952;
    c.CyanInMagentaDye = 787;
    c.YellowInMagentaDye = 495;
    c.CyanInYellowDye = 324;
    c.MagentaInYellowDye = 248;
  }
  info->ulDevicePelsDPI = kDevicePelsDpi;
  info->ulPrimaryOrder = 0;
  info->ulHTPatternSize = rasterized ? HT_PATSIZE_16x16_M : HT_PATSIZE_6x6_M;
  if (rasterized) {
    // For a raster job this follows the same colour tests as the surface format in EnableSurface
    // and the dither format in FillDevInfo; the three have to agree.
    info->ulHTOutputFormat = colorMode == 1 ? HT_FORMAT_24BPP : (mono && colorMode != 0) ? HT_FORMAT_1BPP : HT_FORMAT_8BPP;
  } else {
    info->ulHTOutputFormat = HT_FORMAT_4BPP;
  }
  info->flHTFlags = HT_FLAG_HAS_BLACK_DYE;
  return 1;
}

// Builds the record locally and copies it at the end, so a palette that cannot be made leaves the
// caller's memory alone. The copy is cut to the caller's size, and a null destination is accepted.
int GDeviceNT::FillDevInfo(DEVINFO* out, ULONG size) {
  DEVINFO info{};
  GObject* caps = Capabilities();
  GDevModeNT* dm = GetDevModeObject();
  const LONG yRes = dm != nullptr ? dm->GetYResolution() : 0;

  // 1. EMF spooling.
  GOSFactory* os = GetOSFactory();
  bool emf = os != nullptr && os->GetPrinterDataDword(this, u"EMFEnable", 0) != 0;
  // A printer that has an EMF capability record can veto the stored setting; without the record
  // the setting stands.
  if (emf && CapabilityRecord(caps, attrid::kCapabilityEmf) != nullptr)
    emf = CapabilityBit(caps, attrid::kCapabilityEmf, 0);
  info.flGraphicsCaps = GCAPS_BEZIERS | GCAPS_ALTERNATEFILL | GCAPS_WINDINGFILL | GCAPS_HALFTONE | GCAPS_OPAQUERECT;
  if (!(emf && IsEMF() != 0)) info.flGraphicsCaps |= GCAPS_DONTJOURNAL;

  // 2, 3. The fonts.
  LOGFONTW& font = info.lfDefaultFont;
  SetFace(font, u"Courier");
  // Ten points, rounded, and negative so that it means the em height and not the cell height: at
  // 600 dots per inch, -(6000 + 36) / 72 is -83.
  font.lfHeight = -(10 * yRes + 36) / 72;
  font.lfWeight = 400;
  font.lfCharSet = kAnsiCharset;
  font.lfOutPrecision = kOutDefaultPrecis;
  font.lfClipPrecision = kClipDefaultPrecis;
  font.lfQuality = kDefaultQuality;
  font.lfPitchAndFamily = kFixedModern;
  // Copied once the common fields are filled, so the two other fonts share them; the variable one
  // then changes its face and pitch.
  info.lfAnsiVarFont = font;
  SetFace(info.lfAnsiVarFont, u"Helvetica");
  info.lfAnsiVarFont.lfPitchAndFamily = kVariableSwiss;
  info.lfAnsiFixFont = font;
  info.cFonts = 0;

  // 4, 5. Dithering and the default palette.
  HPALETTE palette = nullptr;
  colorTable_.clear();
  if (IsRasterized(0) == 0) {
    info.iDitherFormat = BMF_24BPP;
    palette = EngCreatePalette(PAL_BGR, 0, nullptr, 0, 0, 0);
  } else {
    info.cxDither = info.cyDither = 16;
    const int colorMode = ColorMode();
    if (colorMode == 1) {
      info.iDitherFormat = BMF_24BPP;
      palette = EngCreatePalette(PAL_BGR, 0, nullptr, 0, 0, 0);
    } else if (IsMonochromePrinter() && colorMode != 0) {
      colorTable_ = {0x000000, 0xFFFFFF};
      info.iDitherFormat = BMF_1BPP;
      palette = EngCreatePalette(PAL_INDEXED, 2, colorTable_.data(), 0, 0, 0);
    } else {
      colorTable_.resize(256);
      // A grey ramp: entry 128 is 0x808080.
      for (ULONG i = 0; i < 256; ++i) colorTable_[i] = i | (i << 8) | (i << 16);
      info.iDitherFormat = BMF_8BPP;
      palette = EngCreatePalette(PAL_INDEXED, 256, colorTable_.data(), 0, 0, 0);
    }
    // An assignment, not an addition: raster jobs lose the vector flags and the spooling decision
    // from above. noBanding_ or the watermark test below can set GCAPS_DONTJOURNAL again.
    info.flGraphicsCaps = GCAPS_HALFTONE | GCAPS_COLOR_DITHER | GCAPS_MONO_DITHER;
    if (noBanding_ != 0) info.flGraphicsCaps |= GCAPS_DONTJOURNAL;
  }
  // A palette that cannot be made fails the PDEV, raster jobs included: GDI needs one.
  if (palette == nullptr) return 0;

  // 6, 7.
  info.hpalDefault = palette;
  if (pdev_ != nullptr) {
    // The record holds one palette, so that of an earlier fill is deleted before it is replaced.
    if (pdev_->palette != nullptr) EngDeletePalette(pdev_->palette);
    pdev_->palette = palette;
  }
  if (IsWatermarkOn() != 0) info.flGraphicsCaps |= GCAPS_DONTJOURNAL;
  if (out != nullptr) std::memcpy(out, &info, std::min<size_t>(size, sizeof info));
  return 1;
}

HSURF GDeviceNT::EnableSurface() {
  if (CheckState(devop::kEnableSurface) != 0) return nullptr;
  ULONG format = BMF_24BPP;
  FLONG hooks = HOOK_BITBLT | HOOK_STRETCHBLT | HOOK_TEXTOUT | HOOK_STROKEPATH | HOOK_FILLPATH |
                HOOK_STROKEANDFILLPATH | HOOK_COPYBITS;
  if (IsRasterized(0) != 0) {
    hooks = HOOK_BITBLT | HOOK_STRETCHBLT | HOOK_TEXTOUT | HOOK_PAINT | HOOK_STROKEPATH | HOOK_FILLPATH |
            HOOK_COPYBITS;
    const int colorMode = ColorMode();
    format = colorMode == 1 ? BMF_24BPP : (IsMonochromePrinter() && colorMode != 0) ? BMF_1BPP : BMF_8BPP;
  }
  SIZEL mm{}, size{}, physical{};
  POINTL origin{};
  // Asked before anything is created, so a failure has nothing to undo.
  if (GetPrintableArea(&mm, &size, &physical, &origin) == 0) return nullptr;
  // The PDEV record serves as the surface's device handle, so a drawing call can get from its
  // surface to the record.
  HSURF surface = EngCreateDeviceSurface(reinterpret_cast<DHSURF>(pdev_), size, format);
  if (surface == nullptr) return nullptr;
  surface_ = surface;
  flow_.betweenPages = false;
  flow_.inPage = false;
  flow_.phase = GDeviceFlow::kSurfaceEnabled;
  EngAssociateSurface(surface, engineDevice_, hooks | HOOK_STRETCHBLTROP);
  if (IsRasterized(0) != 0) {
    bands_.Setup(this, engineDevice_, size, format, noBanding_ != 0);
  } else {
    bands_.DisableBanding();
  }
  // Setup has to run before IsBanding is asked. A banded surface is then marked, so that GDI plays
  // the page once for each band.
  bandingSurface_ = bands_.IsBanding() ? 1 : 0;
  if (bandingSurface_ != 0) EngMarkBandingSurface(surface);
  return surface;
}

void GDeviceNT::DisableSurface() {
  if (CheckState(devop::kDisableSurface) != 0 || surface_ == nullptr) return;
  EngDeleteSurface(surface_);
  surface_ = nullptr;
  pageSurface_ = nullptr;
  if (IsRasterized(0) != 0) bands_.DeleteBandBitmap();
  picture_.Drop();
  // Read before both fields change. A handed-over device falls back to kPdevEnabled, another one
  // to kPdevCompleted, from which a new surface can be enabled.
  const bool handedOver = flow_.state == GDeviceFlow::kHandedOver && flow_.phase == GDeviceFlow::kSurfaceEnabled;
  flow_.phase = handedOver ? GDeviceFlow::kPdevEnabled : GDeviceFlow::kPdevCompleted;
  flow_.state = GDeviceFlow::kEnabled;
}

// ---- documents and pages ----------------------------------------------------------------------------------

BOOL GDeviceNT::StartDoc(const char16_t* documentName, DWORD jobId) {
  if (CheckState(devop::kStartDoc) != 0) return FALSE;
  // Skipped when a reset has led to a second StartDoc for the same document: its name, code page
  // and job number are kept, and the flags below are set again.
  if (flow_.state != GDeviceFlow::kInDocument) {
    ApplyAddedFontsToModel(*this);
    const std::u16string name = documentName != nullptr && documentName[0] != u'\0' ? documentName : u"Untitled";
    SetJobCodePage(GetDeviceCodePage());
    AnnounceDocument(name, GetPortName());
    StoreJobName();
    // The job itself starts with the first page, unless an escape starts it sooner, so a document
    // that ends without pages need not send one.
    flow_.jobPending = true;
    jobId_ = jobId;
  }
  flow_.state = GDeviceFlow::kInDocument;
  flow_.betweenPages = true;
  flow_.inPage = false;
  flow_.banding = false;
  return TRUE;
}

BOOL GDeviceNT::StartPage(SURFOBJ* surface) {
  pageSurface_ = surface;
  if (CheckState(devop::kStartPage) != 0) return FALSE;
  int16_t error = 0;
  if (flow_.jobPending) {
    // An escape before the first page may have started the job already.
    if (IsStartPending() != 0) error = StartJob();
    flow_.jobPending = false;
  }
  // The page start goes out after the job start, and not at all if that failed.
  if (error == 0) {
    AnnouncePage();
    error = SubmitPendingPageStart();
  }
  heldBandText_.clear();
  if (IsRasterized(0) != 0) bands_.StartPage(GetPageScalePair());
  StartPagePicture();
  // Tested after the band and picture set-up, which runs in either case. A failure moves the flow
  // to kFailed, where SendPage and EndDoc still pass their state checks.
  if (error != 0) {
    MapStateError(static_cast<uint16_t>(error));
    flow_.state = GDeviceFlow::kFailed;
    return FALSE;
  }
  flow_.betweenPages = false;
  flow_.inPage = true;
  return TRUE;
}

BOOL GDeviceNT::SendPage() {
  if (CheckState(devop::kSendPage) != 0) return FALSE;
  if (IsRasterized(0) != 0) {
    // The last band is finished first and the held text goes out after it, both before the page
    // end below.
    bands_.FinishPage(GetPageScalePair());
    SubmitHeldBandText();
  }
  // Remains the result if finishing the bands has moved the flow to kFailed; then no page end is
  // sent.
  int16_t result = devstate::kFailed;
  if (flow_.state != GDeviceFlow::kFailed) {
    // The page start may still be pending and has to precede the page end.
    result = SubmitPendingPageStart();
    if (result == 0) result = SubmitCommand(MakePageEnd());
  }
  EmitLetterheadExtraPage();
  ClearBitmapCache();
  // The flow leaves the page whatever the result, so an aborted document can still go on to its
  // end.
  flow_.inPage = false;
  flow_.betweenPages = true;
  if (result == 0) return TRUE;
  MapStateError(static_cast<uint16_t>(result));
  flow_.state = GDeviceFlow::kFailed;
  return FALSE;
}

BOOL GDeviceNT::EndDoc(FLONG flags) {
  // A document without pages has no job to end, unless an escape started it.
  if (flow_.jobPending && IsStartPending() != 0) {
    flow_.state = GDeviceFlow::kEnabled;
    flow_.betweenPages = false;
    flow_.jobPending = false;
    return TRUE;
  }
  flow_.jobPending = false;
  const bool abort = (flags & ED_ABORTDOC) != 0;
  BOOL result = TRUE;
  // An open page would make the kEndDoc check below refuse, so it is sent before the abort.
  if (abort && flow_.inPage && flow_.state != GDeviceFlow::kFailed) result = SendPage();
  // A failed job passes the state check but gets no end command, and its state stays kFailed.
  if (CheckState(devop::kEndDoc) != 0 || flow_.state == GDeviceFlow::kFailed) return result;
  GCommand* command = abort ? static_cast<GCommand*>(new GJobAbort(0)) : MakeDocumentEnd();
  const int16_t error = SubmitCommand(command);
  if (error != 0) {
    MapStateError(static_cast<uint16_t>(error));
    result = FALSE;
  } else {
    // The phase is left at kSurfaceEnabled, so another StartDoc can follow directly.
    flow_.state = GDeviceFlow::kEnabled;
    flow_.betweenPages = false;
  }
  ReleaseFonts();
  return result;
}

BOOL GDeviceNT::Draw() {
  // Checked like every drawing call; what it draws arrives with the drawing operations.
  CheckState(devop::kDraw);
  return TRUE;
}

// ---- the hand-over of ResetPDEV ---------------------------------------------------------------------------

BOOL GDeviceNT::ResetPDEV(GDeviceNT& fresh) {
  // This device keeps the running job, and `fresh`, made for the new settings, hands them over and
  // takes the old ones in exchange. Afterwards the new PDEV's record leads here, and `fresh` is
  // left with what has to be torn down.
  GDevModeNT* oldMode = GetDevModeObject();
  GDevModeNT* newMode = fresh.GetDevModeObject();
  // With the page count at 1, a change from a fixed paper source to another one is noted as a
  // first-sheet override. A former source of DMBIN_AUTO does not count.
  if (GetPageCount() == 1 && oldMode != nullptr && newMode != nullptr) {
    const SHORT before = oldMode->GetDevMode().pub.dmDefaultSource;
    const SHORT after = newMode->GetDevMode().pub.dmDefaultSource;
    if (before != after && before != DMBIN_AUTO) SetFirstSheetOverride(1);
  }
  // Both sides are checked before anything is swapped, so a refusal leaves each device with its
  // own settings and surface.
  if (CheckState(devop::kResetPdevOld) != 0 || fresh.CheckState(devop::kResetPdevNew) != 0) return FALSE;
  if (SwapDevMode(fresh) == 0) return FALSE;
  SwapJobSettings(fresh);
  // Each device now holds the other's surface, so disabling `fresh` deletes the old one.
  std::swap(surface_, fresh.surface_);
  engineDevice_ = fresh.engineDevice_;
  bands_.TakeOver(this, fresh.bands_);

  // The records change hands: the new PDEV leads to this device, which keeps the job.
  GPdevRecord* oldRecord = pdev_;
  GPdevRecord* newRecord = fresh.pdev_;
  if (oldRecord != nullptr && newRecord != nullptr) {
    // Swapping the contents here and the pointers below keeps each device paired with the record
    // that names it, and its cookie stays the same.
    std::swap(oldRecord->cookie, newRecord->cookie);
    std::swap(oldRecord->device, newRecord->device);
  }
  pdev_ = newRecord;
  fresh.pdev_ = oldRecord;

  const bool inDocument = flow_.state == GDeviceFlow::kInDocument;
  // The surface for the new settings has to be enabled before pages can go on.
  flow_.phase = GDeviceFlow::kPdevCompleted;
  // Inside a document `fresh` has the old surface to delete, so it gets the one state besides
  // kEnabled in which DisableSurface is allowed. Otherwise it goes back to a PDEV that can simply
  // be disabled.
  if (inDocument) {
    fresh.flow_.state = GDeviceFlow::kHandedOver;
    fresh.flow_.phase = GDeviceFlow::kSurfaceEnabled;
  } else {
    fresh.flow_.state = GDeviceFlow::kEnabled;
    fresh.flow_.phase = GDeviceFlow::kPdevEnabled;
  }
  RefreshJobSettings();
  CopyJobInformation(*this, fresh);
  // The job goes on with other settings: the forms are forgotten (the printer's disk keeps them).
  ResetFormState();
  return TRUE;
}
