#pragma once
// The driver interface of the graphics engine, as a printer graphics library sees it: the records the
// engine and the library exchange, the hook table the library hands over, and the engine's services
// (surfaces, palettes, clips, paths, brushes, colour translations, code pages).
//
// Records without pointers keep their documented sizes; records with pointers have the 64-bit layout of
// their members in order. Objects the engine hands out (SURFOBJ, CLIPOBJ, PATHOBJ, BRUSHOBJ, XLATEOBJ)
// are the public heads of the engine's own objects; the services refuse pointers and handles that are
// not the engine's or are deleted. Coordinates in paths are FIX: 28.4 fixed point.
#include "winplat/wingdi.h"

using FIX = LONG;
using FLONG = ULONG;
using MIX = ULONG;
using ROP4 = ULONG;
using FLOATL = float;
using LDECI4 = LONG;
using PFN = void (*)();

using HSURF = struct HSURF__*;
using HBITMAP = struct HBITMAP__*;
using HPALETTE = struct HPALETTE__*;
using HDEV = struct HDEV__*;
using DHPDEV = struct DHPDEV__*;
using DHSURF = struct DHSURF__*;

struct POINTFIX {
  FIX x;
  FIX y;
};
struct RECTFX {
  FIX xLeft;
  FIX yTop;
  FIX xRight;
  FIX yBottom;
};
static_assert(sizeof(POINTFIX) == 8 && sizeof(RECTFX) == 16, "fixed-point records");

// ---- Enabling a driver -------------------------------------------------------------------------
constexpr ULONG DDI_DRIVER_VERSION_NT4 = 0x00020000;
constexpr ULONG DDI_DRIVER_VERSION_NT5 = 0x00030000;

struct DRVFN {
  ULONG iFunc;
  PFN pfn;
};

struct DRVENABLEDATA {
  ULONG iDriverVersion;
  ULONG c;
  DRVFN* pdrvfn;
};

// Function indices of the hook table.
constexpr ULONG INDEX_DrvEnablePDEV = 0;
constexpr ULONG INDEX_DrvCompletePDEV = 1;
constexpr ULONG INDEX_DrvDisablePDEV = 2;
constexpr ULONG INDEX_DrvEnableSurface = 3;
constexpr ULONG INDEX_DrvDisableSurface = 4;
constexpr ULONG INDEX_DrvAssertMode = 5;
constexpr ULONG INDEX_DrvOffset = 6;
constexpr ULONG INDEX_DrvResetPDEV = 7;
constexpr ULONG INDEX_DrvDisableDriver = 8;
constexpr ULONG INDEX_DrvCreateDeviceBitmap = 10;
constexpr ULONG INDEX_DrvDeleteDeviceBitmap = 11;
constexpr ULONG INDEX_DrvRealizeBrush = 12;
constexpr ULONG INDEX_DrvDitherColor = 13;
constexpr ULONG INDEX_DrvStrokePath = 14;
constexpr ULONG INDEX_DrvFillPath = 15;
constexpr ULONG INDEX_DrvStrokeAndFillPath = 16;
constexpr ULONG INDEX_DrvPaint = 17;
constexpr ULONG INDEX_DrvBitBlt = 18;
constexpr ULONG INDEX_DrvCopyBits = 19;
constexpr ULONG INDEX_DrvStretchBlt = 20;
constexpr ULONG INDEX_DrvSetPalette = 22;
constexpr ULONG INDEX_DrvTextOut = 23;
constexpr ULONG INDEX_DrvEscape = 24;
constexpr ULONG INDEX_DrvDrawEscape = 25;
constexpr ULONG INDEX_DrvQueryFont = 26;
constexpr ULONG INDEX_DrvQueryFontTree = 27;
constexpr ULONG INDEX_DrvQueryFontData = 28;
constexpr ULONG INDEX_DrvLineTo = 31;
constexpr ULONG INDEX_DrvSendPage = 32;
constexpr ULONG INDEX_DrvStartPage = 33;
constexpr ULONG INDEX_DrvEndDoc = 34;
constexpr ULONG INDEX_DrvStartDoc = 35;
constexpr ULONG INDEX_DrvGetGlyphMode = 37;
constexpr ULONG INDEX_DrvDestroyFont = 43;
constexpr ULONG INDEX_DrvQueryFontCaps = 44;
constexpr ULONG INDEX_DrvFontManagement = 47;
constexpr ULONG INDEX_DrvQueryTrueTypeTable = 48;
constexpr ULONG INDEX_DrvQueryTrueTypeOutline = 49;
constexpr ULONG INDEX_DrvStartBanding = 57;
constexpr ULONG INDEX_DrvNextBand = 58;
constexpr ULONG INDEX_DrvQuerySpoolType = 62;
constexpr ULONG INDEX_DrvGradientFill = 68;
constexpr ULONG INDEX_DrvStretchBltROP = 69;
constexpr ULONG INDEX_DrvPlgBlt = 70;
constexpr ULONG INDEX_DrvAlphaBlend = 71;
constexpr ULONG INDEX_DrvTransparentBlt = 74;
constexpr ULONG INDEX_DrvQueryPerBandInfo = 75;
constexpr ULONG INDEX_DrvQueryDeviceSupport = 76;
constexpr ULONG INDEX_DrvNotify = 87;
// One past the highest index the engine knows.
constexpr ULONG INDEX_LAST = 89;

// DrvQueryDriverInfo.
constexpr DWORD DRVQUERY_USERMODE = 1;

// ---- Device capabilities -----------------------------------------------------------------------
struct CIECHROMA {
  LDECI4 x;
  LDECI4 y;
  LDECI4 Y;
};

struct COLORINFO {
  CIECHROMA Red;
  CIECHROMA Green;
  CIECHROMA Blue;
  CIECHROMA Cyan;
  CIECHROMA Magenta;
  CIECHROMA Yellow;
  CIECHROMA AlignmentWhite;
  LDECI4 RedGamma;
  LDECI4 GreenGamma;
  LDECI4 BlueGamma;
  LDECI4 MagentaInCyanDye;
  LDECI4 YellowInCyanDye;
  LDECI4 CyanInMagentaDye;
  LDECI4 YellowInMagentaDye;
  LDECI4 CyanInYellowDye;
  LDECI4 MagentaInYellowDye;
};
static_assert(sizeof(COLORINFO) == 120, "COLORINFO");

struct GDIINFO {
  ULONG ulVersion;
  ULONG ulTechnology;
  ULONG ulHorzSize;  // millimetres
  ULONG ulVertSize;
  ULONG ulHorzRes;  // pixels
  ULONG ulVertRes;
  ULONG cBitsPixel;
  ULONG cPlanes;
  ULONG ulNumColors;
  ULONG flRaster;
  ULONG ulLogPixelsX;
  ULONG ulLogPixelsY;
  ULONG flTextCaps;
  ULONG ulDACRed;
  ULONG ulDACGreen;
  ULONG ulDACBlue;
  ULONG ulAspectX;
  ULONG ulAspectY;
  ULONG ulAspectXY;
  LONG xStyleStep;
  LONG yStyleStep;
  LONG denStyleStep;
  POINTL ptlPhysOffset;
  SIZEL szlPhysSize;
  ULONG ulNumPalReg;
  COLORINFO ciDevice;
  ULONG ulDevicePelsDPI;
  ULONG ulPrimaryOrder;
  ULONG ulHTPatternSize;
  ULONG ulHTOutputFormat;
  ULONG flHTFlags;
  ULONG ulVRefresh;
  ULONG ulBltAlignment;
  ULONG ulPanningHorzRes;
  ULONG ulPanningVertRes;
  ULONG xPanningAlignment;
  ULONG yPanningAlignment;
  ULONG cxHTPat;
  ULONG cyHTPat;
  LPBYTE pHTPatA;
  LPBYTE pHTPatB;
  LPBYTE pHTPatC;
  ULONG flShadeBlend;
  ULONG ulPhysicalPixelCharacteristics;
  ULONG ulPhysicalPixelGamma;
};
static_assert(offsetof(GDIINFO, ciDevice) == 108 && offsetof(GDIINFO, ulPanningVertRes) == 260, "GDIINFO");

// Halftone pattern sizes, output formats and flags of GDIINFO.
constexpr ULONG HT_PATSIZE_6x6_M = 5;
constexpr ULONG HT_PATSIZE_16x16_M = 15;
constexpr ULONG HT_FORMAT_1BPP = 0;
constexpr ULONG HT_FORMAT_4BPP = 2;
constexpr ULONG HT_FORMAT_8BPP = 4;
constexpr ULONG HT_FORMAT_24BPP = 6;
constexpr ULONG HT_FLAG_HAS_BLACK_DYE = 0x00000002;

struct DEVINFO {
  FLONG flGraphicsCaps;
  LOGFONTW lfDefaultFont;
  LOGFONTW lfAnsiVarFont;
  LOGFONTW lfAnsiFixFont;
  ULONG cFonts;
  ULONG iDitherFormat;
  USHORT cxDither;
  USHORT cyDither;
  HPALETTE hpalDefault;
  FLONG flGraphicsCaps2;
};

constexpr FLONG GCAPS_BEZIERS = 0x00000001;
constexpr FLONG GCAPS_GEOMETRICWIDE = 0x00000002;
constexpr FLONG GCAPS_ALTERNATEFILL = 0x00000004;
constexpr FLONG GCAPS_WINDINGFILL = 0x00000008;
constexpr FLONG GCAPS_HALFTONE = 0x00000010;
constexpr FLONG GCAPS_COLOR_DITHER = 0x00000020;
constexpr FLONG GCAPS_OPAQUERECT = 0x00000100;
constexpr FLONG GCAPS_MONO_DITHER = 0x00000400;
constexpr FLONG GCAPS_DONTJOURNAL = 0x00002000;

struct PERBANDINFO {
  BOOL bRepeatThisBand;
  SIZEL szlBand;
  ULONG ulHorzRes;
  ULONG ulVertRes;
};
static_assert(sizeof(PERBANDINFO) == 20, "PERBANDINFO");

// ---- Surfaces ----------------------------------------------------------------------------------
// Bitmap formats.
constexpr ULONG BMF_1BPP = 1;
constexpr ULONG BMF_4BPP = 2;
constexpr ULONG BMF_8BPP = 3;
constexpr ULONG BMF_16BPP = 4;
constexpr ULONG BMF_24BPP = 5;
constexpr ULONG BMF_32BPP = 6;
constexpr ULONG BMF_4RLE = 7;
constexpr ULONG BMF_8RLE = 8;
constexpr ULONG BMF_JPEG = 9;
constexpr ULONG BMF_PNG = 10;

// Bitmap flags (EngCreateBitmap, SURFOBJ fjBitmap).
constexpr FLONG BMF_TOPDOWN = 0x0001;
constexpr FLONG BMF_NOZEROINIT = 0x0002;
constexpr FLONG BMF_DONTCACHE = 0x0004;
constexpr FLONG BMF_USERMEM = 0x0008;
constexpr FLONG BMF_KMSECTION = 0x0010;
constexpr FLONG BMF_NOTSYSMEM = 0x0020;
constexpr FLONG BMF_WINDOW_BLT = 0x0040;

// Surface types.
constexpr USHORT STYPE_BITMAP = 0;
constexpr USHORT STYPE_DEVICE = 1;
constexpr USHORT STYPE_DEVBITMAP = 3;

struct SURFOBJ {
  DHSURF dhsurf;
  HSURF hsurf;
  DHPDEV dhpdev;
  HDEV hdev;
  SIZEL sizlBitmap;
  ULONG cjBits;
  PVOID pvBits;
  PVOID pvScan0;  // the top row
  LONG lDelta;    // bytes from one row to the next, negative for a bottom-up bitmap
  ULONG iUniq;    // non-zero; changes whenever the engine changes the bits
  ULONG iBitmapFormat;
  USHORT iType;
  USHORT fjBitmap;
};

// Drawing calls a device surface hooks (EngAssociateSurface).
constexpr FLONG HOOK_BITBLT = 0x00000001;
constexpr FLONG HOOK_STRETCHBLT = 0x00000002;
constexpr FLONG HOOK_PLGBLT = 0x00000004;
constexpr FLONG HOOK_TEXTOUT = 0x00000008;
constexpr FLONG HOOK_PAINT = 0x00000010;
constexpr FLONG HOOK_STROKEPATH = 0x00000020;
constexpr FLONG HOOK_FILLPATH = 0x00000040;
constexpr FLONG HOOK_STROKEANDFILLPATH = 0x00000080;
constexpr FLONG HOOK_LINETO = 0x00000100;
constexpr FLONG HOOK_COPYBITS = 0x00000400;
constexpr FLONG HOOK_MOVEPANNING = 0x00000800;
constexpr FLONG HOOK_SYNCHRONIZE = 0x00001000;
constexpr FLONG HOOK_STRETCHBLTROP = 0x00002000;
constexpr FLONG HOOK_SYNCHRONIZEACCESS = 0x00004000;
constexpr FLONG HOOK_TRANSPARENTBLT = 0x00008000;
constexpr FLONG HOOK_ALPHABLEND = 0x00010000;
constexpr FLONG HOOK_GRADIENTFILL = 0x00020000;

// ---- Palettes and colour translations ----------------------------------------------------------
constexpr ULONG PAL_INDEXED = 0x00000001;
constexpr ULONG PAL_BITFIELDS = 0x00000002;
constexpr ULONG PAL_RGB = 0x00000004;  // red in the low byte (a COLORREF)
constexpr ULONG PAL_BGR = 0x00000008;  // blue in the low byte: 0x00RRGGBB
constexpr ULONG PAL_CMYK = 0x00000010;

constexpr FLONG XO_TRIVIAL = 0x00000001;
constexpr FLONG XO_TABLE = 0x00000002;
constexpr FLONG XO_TO_MONO = 0x00000004;
constexpr FLONG XO_FROM_CMYK = 0x00000008;

struct XLATEOBJ {
  ULONG iUniq;
  FLONG flXlate;
  USHORT iSrcType;
  USHORT iDstType;
  ULONG cEntries;
  ULONG* pulXlate;
};

// ---- Clips -------------------------------------------------------------------------------------
constexpr BYTE DC_TRIVIAL = 0;
constexpr BYTE DC_RECT = 1;
constexpr BYTE DC_COMPLEX = 3;
constexpr BYTE FC_RECT = 1;
constexpr BYTE FC_RECT4 = 2;
constexpr BYTE FC_COMPLEX = 3;
constexpr BYTE TC_RECTANGLES = 4;
constexpr BYTE TC_PATHOBJ = 2;
constexpr BYTE OC_BANK_CLIP = 1;

constexpr ULONG CT_RECTANGLES = 0;
constexpr ULONG CD_RIGHTDOWN = 0;
constexpr ULONG CD_LEFTDOWN = 1;
constexpr ULONG CD_RIGHTUP = 2;
constexpr ULONG CD_LEFTUP = 3;
constexpr ULONG CD_ANY = 4;

struct CLIPOBJ {
  ULONG iUniq;
  RECTL rclBounds;
  BYTE iDComplexity;
  BYTE iFComplexity;
  BYTE iMode;
  BYTE fjOptions;
};
static_assert(sizeof(CLIPOBJ) == 24, "CLIPOBJ");

struct ENUMRECTS {
  ULONG c;
  RECTL arcl[1];
};
static_assert(sizeof(ENUMRECTS) == 20, "ENUMRECTS");

// ---- Paths -------------------------------------------------------------------------------------
constexpr FLONG PO_BEZIERS = 0x00000001;
constexpr FLONG PO_ELLIPSE = 0x00000002;
constexpr FLONG PO_ALL_INTEGERS = 0x00000004;
constexpr FLONG PO_ENUM_AS_INTEGERS = 0x00000008;

constexpr FLONG PD_BEGINSUBPATH = 0x00000001;
constexpr FLONG PD_ENDSUBPATH = 0x00000002;
constexpr FLONG PD_RESETSTYLE = 0x00000004;
constexpr FLONG PD_CLOSEFIGURE = 0x00000008;
constexpr FLONG PD_BEZIERS = 0x00000010;

struct PATHOBJ {
  FLONG fl;
  ULONG cCurves;
};
static_assert(sizeof(PATHOBJ) == 8, "PATHOBJ");

// One record of a path's enumeration. A record without PD_BEGINSUBPATH goes on from the last point
// of the record before it.
struct PATHDATA {
  FLONG flags;
  ULONG count;
  POINTFIX* pptfx;
};

// A run of pixels of a line that the clip lets through: pixels iStart up to, not including, iStop,
// counted along the line's major axis from its first pixel (0).
struct RUN {
  LONG iStart;
  LONG iStop;
};
static_assert(sizeof(RUN) == 8, "RUN");

struct CLIPLINE {
  POINTFIX ptfxA;
  POINTFIX ptfxB;
  LONG lStyleState;
  ULONG c;
  RUN arun[1];
};
static_assert(sizeof(CLIPLINE) == 32, "CLIPLINE");

union FLOAT_LONG {
  FLOATL e;
  LONG l;
};

constexpr FLONG LA_GEOMETRIC = 0x00000001;
constexpr FLONG LA_ALTERNATE = 0x00000002;
constexpr FLONG LA_STARTGAP = 0x00000004;
constexpr FLONG LA_STYLED = 0x00000008;
constexpr ULONG JOIN_ROUND = 0;
constexpr ULONG JOIN_BEVEL = 1;
constexpr ULONG JOIN_MITER = 2;
constexpr ULONG ENDCAP_ROUND = 0;
constexpr ULONG ENDCAP_SQUARE = 1;
constexpr ULONG ENDCAP_BUTT = 2;

struct LINEATTRS {
  FLONG fl;
  ULONG iJoin;
  ULONG iEndCap;
  FLOAT_LONG elWidth;
  FLOATL eMiterLimit;
  ULONG cstyle;
  FLOAT_LONG* pstyle;
  FLOAT_LONG elStyleState;
};

// ---- Brushes -----------------------------------------------------------------------------------
constexpr ULONG HS_HORIZONTAL = 0;
constexpr ULONG HS_VERTICAL = 1;
constexpr ULONG HS_FDIAGONAL = 2;
constexpr ULONG HS_BDIAGONAL = 3;
constexpr ULONG HS_CROSS = 4;
constexpr ULONG HS_DIAGCROSS = 5;
constexpr ULONG HS_DDI_MAX = 6;

constexpr ULONG DCR_SOLID = 0;
constexpr ULONG DCR_DRIVER = 1;
constexpr ULONG DCR_HALFTONE = 2;

struct BRUSHOBJ {
  ULONG iSolidColor;  // 0xFFFFFFFF for a brush that must be realized
  PVOID pvRbrush;
  FLONG flColorType;
};

// ---- Documents ---------------------------------------------------------------------------------
constexpr FLONG ED_ABORTDOC = 0x00000001;

// ---- The hooks a graphics library offers --------------------------------------------------------
using PFN_DrvEnableDriver = BOOL (*)(ULONG engineVersion, ULONG size, DRVENABLEDATA* data);
using PFN_DrvDisableDriver = void (*)();
using PFN_DrvEnablePDEV = DHPDEV (*)(DEVMODEW* devMode, LPWSTR logAddress, ULONG patternCount, HSURF* patterns,
                                     ULONG capsSize, ULONG* gdiInfo, ULONG devInfoSize, DEVINFO* devInfo, HDEV hdev,
                                     LPWSTR deviceName, HANDLE printer);
using PFN_DrvCompletePDEV = void (*)(DHPDEV pdev, HDEV hdev);
using PFN_DrvDisablePDEV = void (*)(DHPDEV pdev);
using PFN_DrvResetPDEV = BOOL (*)(DHPDEV oldPdev, DHPDEV newPdev);
using PFN_DrvEnableSurface = HSURF (*)(DHPDEV pdev);
using PFN_DrvDisableSurface = void (*)(DHPDEV pdev);
using PFN_DrvStartDoc = BOOL (*)(SURFOBJ* surface, LPWSTR docName, DWORD jobId);
using PFN_DrvEndDoc = BOOL (*)(SURFOBJ* surface, FLONG flags);
using PFN_DrvStartPage = BOOL (*)(SURFOBJ* surface);
using PFN_DrvSendPage = BOOL (*)(SURFOBJ* surface);
using PFN_DrvEscape = ULONG (*)(SURFOBJ* surface, ULONG escape, ULONG inputSize, PVOID input, ULONG outputSize,
                                PVOID output);
using PFN_DrvRealizeBrush = BOOL (*)(BRUSHOBJ* brush, SURFOBJ* target, SURFOBJ* pattern, SURFOBJ* mask,
                                     XLATEOBJ* translation, ULONG hatch);

// ---- Drawing hooks ------------------------------------------------------------------------------
// Fill modes of DrvFillPath and DrvStrokeAndFillPath.
constexpr FLONG FP_ALTERNATEMODE = 1;
constexpr FLONG FP_WINDINGMODE = 2;
// DrvDitherColor modes.
constexpr ULONG DM_DEFAULT = 0;
constexpr ULONG DM_MONOCHROME = 1;
// The error answer of hooks that answer a count.
constexpr ULONG DDI_ERROR = 0xFFFFFFFF;

// The transform from world to device space of a drawing call (XFORMOBJ_iGetXform).
struct XFORMOBJ {
  ULONG ulReserved;
};
struct XFORML {
  FLOATL eM11;
  FLOATL eM12;
  FLOATL eM21;
  FLOATL eM22;
  FLOATL eDx;
  FLOATL eDy;
};
constexpr ULONG GX_IDENTITY = 0;
constexpr ULONG GX_OFFSET = 1;
constexpr ULONG GX_SCALE = 2;
constexpr ULONG GX_GENERAL = 3;
constexpr ULONG XF_LTOL = 0;
constexpr ULONG XF_INV_LTOL = 1;
constexpr ULONG XF_LTOFX = 2;
constexpr ULONG XF_INV_FXTOL = 3;

struct COLORADJUSTMENT {
  WORD caSize;
  WORD caFlags;
  WORD caIlluminantIndex;
  WORD caRedGamma;
  WORD caGreenGamma;
  WORD caBlueGamma;
  WORD caReferenceBlack;
  WORD caReferenceWhite;
  SHORT caContrast;
  SHORT caBrightness;
  SHORT caColorfulness;
  SHORT caRedGreenTint;
};
static_assert(sizeof(COLORADJUSTMENT) == 24, "COLORADJUSTMENT");

using PFN_DrvStrokePath = BOOL (*)(SURFOBJ* surface, PATHOBJ* path, CLIPOBJ* clip, XFORMOBJ* xform, BRUSHOBJ* brush,
                                   POINTL* brushOrigin, LINEATTRS* attributes, MIX mix);
using PFN_DrvFillPath = BOOL (*)(SURFOBJ* surface, PATHOBJ* path, CLIPOBJ* clip, BRUSHOBJ* brush, POINTL* brushOrigin,
                                 MIX mix, FLONG options);
using PFN_DrvStrokeAndFillPath = BOOL (*)(SURFOBJ* surface, PATHOBJ* path, CLIPOBJ* clip, XFORMOBJ* xform,
                                          BRUSHOBJ* stroke, LINEATTRS* attributes, BRUSHOBJ* fill,
                                          POINTL* brushOrigin, MIX fillMix, FLONG options);
using PFN_DrvPaint = BOOL (*)(SURFOBJ* surface, CLIPOBJ* clip, BRUSHOBJ* brush, POINTL* brushOrigin, MIX mix);
using PFN_DrvBitBlt = BOOL (*)(SURFOBJ* target, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip, XLATEOBJ* translation,
                               RECTL* targetRect, POINTL* sourcePoint, POINTL* maskPoint, BRUSHOBJ* brush,
                               POINTL* brushOrigin, ROP4 rop4);
using PFN_DrvCopyBits = BOOL (*)(SURFOBJ* target, SURFOBJ* source, CLIPOBJ* clip, XLATEOBJ* translation,
                                 RECTL* targetRect, POINTL* sourcePoint);
using PFN_DrvStretchBlt = BOOL (*)(SURFOBJ* target, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip,
                                   XLATEOBJ* translation, COLORADJUSTMENT* adjustment, POINTL* halftoneOrigin,
                                   RECTL* targetRect, RECTL* sourceRect, POINTL* maskPoint, ULONG mode);
using PFN_DrvStretchBltROP = BOOL (*)(SURFOBJ* target, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip,
                                      XLATEOBJ* translation, COLORADJUSTMENT* adjustment, POINTL* halftoneOrigin,
                                      RECTL* targetRect, RECTL* sourceRect, POINTL* maskPoint, ULONG mode,
                                      BRUSHOBJ* brush, DWORD rop4);
// DCR_SOLID (the index in colors[0]), DCR_DRIVER (cxDither x cyDither indices in colors) or DCR_HALFTONE.
using PFN_DrvDitherColor = ULONG (*)(DHPDEV pdev, ULONG mode, ULONG rgb, ULONG* colors);
using PFN_DrvDrawEscape = ULONG (*)(SURFOBJ* surface, ULONG escape, CLIPOBJ* clip, RECTL* rect, ULONG inputSize,
                                    PVOID input);
using PFN_DrvStartBanding = BOOL (*)(SURFOBJ* surface, POINTL* origin);
// The origin of the next band; (-1, -1) when the page is done.
using PFN_DrvNextBand = BOOL (*)(SURFOBJ* surface, POINTL* origin);
// Above 0: the engine uses the record; 0: it ignores it; DDI_ERROR: the band is not drawn.
using PFN_DrvQueryPerBandInfo = ULONG (*)(SURFOBJ* surface, PERBANDINFO* info);

// ---- Engine services ---------------------------------------------------------------------------
// Surfaces. Sizes are checked in 64 bits; a bitmap of more than 1 GiB, or a side above 1 << 20
// pixels, is refused (ERROR_INVALID_PARAMETER, ERROR_NOT_ENOUGH_MEMORY).
WINGDI_API HSURF EngCreateDeviceSurface(DHSURF dhsurf, SIZEL size, ULONG formatCompat);
// width: bytes per row, 0 for the smallest whole number of DWORDs; bits: the caller's memory (it stays
// the caller's), null for the engine's (zeroed).
WINGDI_API HBITMAP EngCreateBitmap(SIZEL size, LONG width, ULONG format, FLONG flags, PVOID bits);
// Ties a surface to a device: its hdev and dhpdev, the drawing calls it hooks, and for a bitmap without
// one the device's default palette.
WINGDI_API BOOL EngAssociateSurface(HSURF surface, HDEV hdev, FLONG hooks);
WINGDI_API BOOL EngMarkBandingSurface(HSURF surface);
WINGDI_API SURFOBJ* EngLockSurface(HSURF surface);
WINGDI_API void EngUnlockSurface(SURFOBJ* surface);
WINGDI_API BOOL EngDeleteSurface(HSURF surface);
// Fills the rectangle (cut to the bitmap) with the device colour; FALSE for a surface without bits.
WINGDI_API BOOL EngEraseSurface(SURFOBJ* surface, RECTL* rect, ULONG color);
// TRUE once the spooler job of the surface's device was cancelled.
WINGDI_API BOOL EngCheckAbort(SURFOBJ* surface);

// Drawing fall-backs: the engine draws into a bitmap surface (1, 4, 8, 16, 24 or 32 bits) itself, cut to
// the surface, the source and the clip. FALSE (ERROR_INVALID_PARAMETER) for a surface without bits or a
// raster operation whose source or brush is missing. Stretch modes are BLACKONWHITE (1), WHITEONBLACK (2),
// COLORONCOLOR (3) and HALFTONE (4); an inverted target or source rectangle flips the picture.
WINGDI_API BOOL EngBitBlt(SURFOBJ* target, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip, XLATEOBJ* translation,
                          RECTL* targetRect, POINTL* sourcePoint, POINTL* maskPoint, BRUSHOBJ* brush,
                          POINTL* brushOrigin, ROP4 rop4);
// A source of BMF_4RLE or BMF_8RLE (cjBits bytes of run-length data at pvBits) is decoded to 8 bits.
WINGDI_API BOOL EngCopyBits(SURFOBJ* target, SURFOBJ* source, CLIPOBJ* clip, XLATEOBJ* translation, RECTL* targetRect,
                            POINTL* sourcePoint);
WINGDI_API BOOL EngStretchBlt(SURFOBJ* target, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip, XLATEOBJ* translation,
                              COLORADJUSTMENT* adjustment, POINTL* halftoneOrigin, RECTL* targetRect,
                              RECTL* sourceRect, POINTL* maskPoint, ULONG mode);
WINGDI_API BOOL EngStretchBltROP(SURFOBJ* target, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip,
                                 XLATEOBJ* translation, COLORADJUSTMENT* adjustment, POINTL* halftoneOrigin,
                                 RECTL* targetRect, RECTL* sourceRect, POINTL* maskPoint, ULONG mode, BRUSHOBJ* brush,
                                 DWORD rop4);
WINGDI_API BOOL EngFillPath(SURFOBJ* surface, PATHOBJ* path, CLIPOBJ* clip, BRUSHOBJ* brush, POINTL* brushOrigin,
                            MIX mix, FLONG options);
WINGDI_API BOOL EngStrokePath(SURFOBJ* surface, PATHOBJ* path, CLIPOBJ* clip, XFORMOBJ* xform, BRUSHOBJ* brush,
                              POINTL* brushOrigin, LINEATTRS* attributes, MIX mix);
WINGDI_API BOOL EngStrokeAndFillPath(SURFOBJ* surface, PATHOBJ* path, CLIPOBJ* clip, XFORMOBJ* xform,
                                     BRUSHOBJ* stroke, LINEATTRS* attributes, BRUSHOBJ* fill, POINTL* brushOrigin,
                                     MIX fillMix, FLONG options);
WINGDI_API BOOL EngPaint(SURFOBJ* surface, CLIPOBJ* clip, BRUSHOBJ* brush, POINTL* brushOrigin, MIX mix);

// Palettes: indexed entries are 0x00RRGGBB; PAL_BITFIELDS masks must be contiguous and apart.
WINGDI_API HPALETTE EngCreatePalette(ULONG mode, ULONG count, ULONG* colors, FLONG red, FLONG green, FLONG blue);
WINGDI_API BOOL EngDeletePalette(HPALETTE palette);

// Colour translations, worked out from the record's public fields alone: XO_TRIVIAL gives the colour
// back; an indexed source looks its index up in the vector (0xFFFFFFFF past its end); a direct source
// is converted to the destination's type, and to an indexed destination through the nearest colour
// of the vector (0x00RRGGBB entries). PAL_BITFIELDS of a record the engine did not make is 5-6-5.
WINGDI_API ULONG XLATEOBJ_iXlate(XLATEOBJ* translation, ULONG color);
WINGDI_API ULONG* XLATEOBJ_piVector(XLATEOBJ* translation);

// Clips. A clip is its region cut to rclBounds, as complex as iDComplexity says: DC_TRIVIAL and DC_RECT
// are rclBounds itself. Clip coordinates are cut to +-2^30.
WINGDI_API CLIPOBJ* EngCreateClip();
WINGDI_API void EngDeleteClip(CLIPOBJ* clip);
// Starts the enumeration; bAll FALSE keeps within rclBounds. The rectangle count, or 0xFFFFFFFF when it
// is above a limit that is not 0.
WINGDI_API ULONG CLIPOBJ_cEnumStart(CLIPOBJ* clip, BOOL all, ULONG type, ULONG direction, ULONG limit);
// Fills what the buffer holds; TRUE while more rectangles remain.
WINGDI_API BOOL CLIPOBJ_bEnum(CLIPOBJ* clip, ULONG size, ULONG* buffer);
// One closed sub-path per rectangle; the caller deletes it with EngDeletePath.
WINGDI_API PATHOBJ* CLIPOBJ_ppoGetPath(CLIPOBJ* clip);

// Paths.
WINGDI_API PATHOBJ* EngCreatePath();
WINGDI_API void EngDeletePath(PATHOBJ* path);
WINGDI_API BOOL PATHOBJ_bMoveTo(PATHOBJ* path, POINTFIX point);
WINGDI_API BOOL PATHOBJ_bPolyLineTo(PATHOBJ* path, POINTFIX* points, ULONG count);
WINGDI_API BOOL PATHOBJ_bPolyBezierTo(PATHOBJ* path, POINTFIX* points, ULONG count);
WINGDI_API BOOL PATHOBJ_bCloseFigure(PATHOBJ* path);
WINGDI_API void PATHOBJ_vEnumStart(PATHOBJ* path);
// TRUE while more records follow.
WINGDI_API BOOL PATHOBJ_bEnum(PATHOBJ* path, PATHDATA* data);
WINGDI_API void PATHOBJ_vGetBounds(PATHOBJ* path, RECTFX* bounds);
// The path's cosmetic lines cut by the clip into runs of the engine's line walk (pixels along the major
// axis, the last pixel of each line left out). Not for Bézier paths.
WINGDI_API void PATHOBJ_vEnumStartClipLines(PATHOBJ* path, CLIPOBJ* clip, SURFOBJ* surface, LINEATTRS* attributes);
// One line (or the next part of its runs) per call; TRUE while more follow.
WINGDI_API BOOL PATHOBJ_bEnumClipLines(PATHOBJ* path, ULONG size, CLIPLINE* line);

// Brushes.
WINGDI_API PVOID BRUSHOBJ_pvAllocRbrush(BRUSHOBJ* brush, ULONG size);
// The realized brush, realizing it through the device's DrvRealizeBrush the first time.
WINGDI_API PVOID BRUSHOBJ_pvGetRbrush(BRUSHOBJ* brush);
WINGDI_API ULONG BRUSHOBJ_ulGetBrushColor(BRUSHOBJ* brush);

// Transforms: the matrix (GX_* complexity, DDI_ERROR for an unknown record); points through it (XF_LTOL,
// XF_INV_LTOL: POINTL to POINTL, rounded; XF_LTOFX: POINTL to POINTFIX; XF_INV_FXTOL: POINTFIX to POINTL).
WINGDI_API ULONG XFORMOBJ_iGetXform(XFORMOBJ* xform, XFORML* matrix);
WINGDI_API BOOL XFORMOBJ_bApplyXform(XFORMOBJ* xform, ULONG mode, ULONG count, PVOID input, PVOID output);

// Code pages: conversions between a code page and UTF-16 counted in bytes, over the platform's code
// pages. Answers the bytes written, or -1 when the conversion fails.
WINGDI_API INT EngMultiByteToWideChar(UINT CodePage, LPWSTR WideCharString, INT BytesInWideCharString,
                                      LPSTR MultiByteString, INT BytesInMultiByteString);
// Characters the page lacks become its default character.
WINGDI_API INT EngWideCharToMultiByte(UINT CodePage, LPWSTR WideCharString, INT BytesInWideCharString,
                                      LPSTR MultiByteString, INT BytesInMultiByteString);
// The same with the system's ANSI code page; the bytes written go to *BytesIn... when it is given.
WINGDI_API void EngMultiByteToUnicodeN(LPWSTR UnicodeString, ULONG MaxBytesInUnicodeString,
                                       ULONG* BytesInUnicodeString, CHAR* MultiByteString,
                                       ULONG BytesInMultiByteString);
WINGDI_API void EngUnicodeToMultiByteN(CHAR* MultiByteString, ULONG MaxBytesInMultiByteString,
                                       ULONG* BytesInMultiByteString, WCHAR* UnicodeString,
                                       ULONG BytesInUnicodeString);
// The OEM and ANSI code pages of the system.
WINGDI_API void EngGetCurrentCodePage(USHORT* OemCodePage, USHORT* AnsiCodePage);

// ---- Fonts and text ----------------------------------------------------------------------------
// A font realized for a device: the engine hands the driver a FONTOBJ per realization (one size,
// transform and simulation of one face on one device), its IFIMETRICS (notional units of the face), the
// notional-to-device transform, and the glyphs rendered one bit per pixel or as paths. Glyph handles
// are glyph indices of the face. Notional space has y growing downwards, as device space does.
using HGLYPH = ULONG;
using FWORD = SHORT;
using PTRDIFF = LONG;

constexpr FLONG FO_TYPE_RASTER = 0x00000001;
constexpr FLONG FO_TYPE_DEVICE = 0x00000002;
constexpr FLONG FO_TYPE_TRUETYPE = 0x00000004;
constexpr FLONG FO_TYPE_OPENTYPE = 0x00000008;
constexpr FLONG FO_SIM_BOLD = 0x00002000;
constexpr FLONG FO_SIM_ITALIC = 0x00004000;
constexpr FLONG FO_EM_HEIGHT = 0x00008000;

struct FONTOBJ {
  ULONG iUniq;       // one number per realization
  ULONG iFace;       // 1-based index of the face in its file
  ULONG cxMax;       // widest advance in device pixels
  FLONG flFontType;  // FO_TYPE_* and FO_SIM_*
  ULONG_PTR iTTUniq;  // one number per font file
  ULONG_PTR iFile;
  SIZE sizLogResPpi;  // the device's resolution
  ULONG ulStyleSize;
  PVOID pvConsumer;  // the driver's; DrvDestroyFont is its last chance to free it
  PVOID pvProducer;
};

// FONTOBJ_cGetGlyphs modes.
constexpr ULONG FO_HGLYPHS = 0;
constexpr ULONG FO_GLYPHBITS = 1;
constexpr ULONG FO_PATHOBJ = 2;

// A glyph's bits: rows of (sizlBitmap.cx + 7) / 8 bytes, top row first, most significant bit leftmost;
// ptlOrigin is the top-left pixel relative to the glyph's origin on the baseline.
struct GLYPHBITS {
  POINTL ptlOrigin;
  SIZEL sizlBitmap;
  BYTE aj[1];
};
union GLYPHDEF {
  GLYPHBITS* pgb;
  PATHOBJ* ppo;  // device 28.4, relative to the glyph's origin
};
struct GLYPHPOS {
  HGLYPH hg;
  GLYPHDEF* pgdf;  // null until the engine fills it
  POINTL ptl;      // the glyph's origin, device pixels
};
struct POINTQF {
  LONGLONG x;  // 32.32
  LONGLONG y;
};
struct GLYPHDATA {
  GLYPHDEF gdf;
  HGLYPH hg;
  FIX fxD;         // advance along the baseline
  FIX fxA;         // before the ink
  FIX fxAB;        // to the end of the ink
  FIX fxInkTop;    // ink above the baseline, along the ascender
  FIX fxInkBottom;
  RECTL rclInk;    // device pixels relative to the origin
  POINTQF ptqD;    // the advance as a device vector
};

// String object flags.
constexpr FLONG SO_FLAG_DEFAULT_PLACEMENT = 0x00000001;
constexpr FLONG SO_HORIZONTAL = 0x00000002;
constexpr FLONG SO_VERTICAL = 0x00000004;
constexpr FLONG SO_REVERSED = 0x00000008;
constexpr FLONG SO_ZERO_BEARINGS = 0x00000010;
constexpr FLONG SO_CHAR_INC_EQUAL_BM_BASE = 0x00000020;
constexpr FLONG SO_MAXEXT_EQUAL_BM_SIDE = 0x00000040;
constexpr FLONG SO_DO_NOT_SUBSTITUTE_DEVICE_FONT = 0x00000080;
constexpr FLONG SO_GLYPHINDEX_TEXTOUT = 0x00000100;
constexpr FLONG SO_ESC_NOT_ORIENT = 0x00000200;
constexpr FLONG SO_DXDY = 0x00000400;

struct STROBJ {
  ULONG cGlyphs;
  FLONG flAccel;
  ULONG ulCharInc;  // the fixed increment of default placement, else 0
  RECTL rclBkGround;
  GLYPHPOS* pgp;    // null: enumerate with STROBJ_bEnum
  LPWSTR pwszOrg;   // the characters (glyph indices with SO_GLYPHINDEX_TEXTOUT)
};

struct PANOSE {
  BYTE bFamilyType;
  BYTE bSerifStyle;
  BYTE bWeight;
  BYTE bProportion;
  BYTE bContrast;
  BYTE bStrokeVariation;
  BYTE bArmStyle;
  BYTE bLetterform;
  BYTE bMidline;
  BYTE bXHeight;
};

// The metrics of a face in notional units; the strings and the charset list follow the record, named by
// their offsets from its start. cjThis covers all of it.
struct IFIMETRICS {
  ULONG cjThis;
  ULONG cjIfiExtra;
  PTRDIFF dpwszFamilyName;
  PTRDIFF dpwszStyleName;
  PTRDIFF dpwszFaceName;
  PTRDIFF dpwszUniqueName;
  PTRDIFF dpFontSim;
  LONG lEmbedId;
  LONG lItalicAngle;  // tenths of a degree
  LONG lCharBias;
  PTRDIFF dpCharSets;  // BYTEs, ended by DEFAULT_CHARSET
  BYTE jWinCharSet;
  BYTE jWinPitchAndFamily;
  USHORT usWinWeight;
  ULONG flInfo;
  USHORT fsSelection;
  USHORT fsType;
  FWORD fwdUnitsPerEm;
  FWORD fwdLowestPPEm;
  FWORD fwdWinAscender;
  FWORD fwdWinDescender;
  FWORD fwdMacAscender;
  FWORD fwdMacDescender;
  FWORD fwdMacLineGap;
  FWORD fwdTypoAscender;
  FWORD fwdTypoDescender;
  FWORD fwdTypoLineGap;
  FWORD fwdAveCharWidth;
  FWORD fwdMaxCharInc;
  FWORD fwdCapHeight;
  FWORD fwdXHeight;
  FWORD fwdSubscriptXSize;
  FWORD fwdSubscriptYSize;
  FWORD fwdSubscriptXOffset;
  FWORD fwdSubscriptYOffset;
  FWORD fwdSuperscriptXSize;
  FWORD fwdSuperscriptYSize;
  FWORD fwdSuperscriptXOffset;
  FWORD fwdSuperscriptYOffset;
  FWORD fwdUnderscoreSize;
  FWORD fwdUnderscorePosition;
  FWORD fwdStrikeoutSize;
  FWORD fwdStrikeoutPosition;
  BYTE chFirstChar;
  BYTE chLastChar;
  BYTE chDefaultChar;
  BYTE chBreakChar;
  WCHAR wcFirstChar;
  WCHAR wcLastChar;
  WCHAR wcDefaultChar;
  WCHAR wcBreakChar;
  POINTL ptlBaseline;
  POINTL ptlAspect;
  POINTL ptlCaret;
  RECTL rclFontBox;
  BYTE achVendId[4];
  ULONG cKerningPairs;
  ULONG ulPanoseCulture;
  PANOSE panose;
};
static_assert(offsetof(IFIMETRICS, panose) == 172 && sizeof(IFIMETRICS) == 184, "IFIMETRICS");

// IFIMETRICS flInfo.
constexpr ULONG FM_INFO_TECH_TRUETYPE = 0x00000001;
constexpr ULONG FM_INFO_TECH_BITMAP = 0x00000002;
constexpr ULONG FM_INFO_TECH_OUTLINE_NOT_TRUETYPE = 0x00000008;
constexpr ULONG FM_INFO_ARB_XFORMS = 0x00000010;
constexpr ULONG FM_INFO_1BPP = 0x00000020;
constexpr ULONG FM_INFO_CONSTANT_WIDTH = 0x00001000;
constexpr ULONG FM_INFO_RETURNS_OUTLINES = 0x00008000;
constexpr ULONG FM_INFO_RETURNS_BITMAPS = 0x00020000;
constexpr ULONG FM_INFO_DSIG = 0x00040000;
constexpr ULONG FM_INFO_RIGHT_HANDED = 0x00080000;
constexpr ULONG FM_INFO_INTEGRAL_SCALING = 0x00100000;
constexpr ULONG FM_INFO_TECH_TYPE1 = 0x80000000;
// IFIMETRICS fsSelection.
constexpr USHORT FM_SEL_ITALIC = 0x0001;
constexpr USHORT FM_SEL_UNDERSCORE = 0x0002;
constexpr USHORT FM_SEL_STRIKEOUT = 0x0010;
constexpr USHORT FM_SEL_BOLD = 0x0020;
constexpr USHORT FM_SEL_REGULAR = 0x0040;

// The driver's font hooks.
using PFN_DrvTextOut = BOOL (*)(SURFOBJ* surface, STROBJ* string, FONTOBJ* font, CLIPOBJ* clip, RECTL* extra,
                                RECTL* opaque, BRUSHOBJ* foreground, BRUSHOBJ* opaqueBrush, POINTL* brushOrigin,
                                MIX mix);
using PFN_DrvDestroyFont = void (*)(FONTOBJ* font);
using PFN_DrvFontManagement = ULONG (*)(SURFOBJ* surface, FONTOBJ* font, ULONG mode, ULONG inputSize, PVOID input,
                                        ULONG outputSize, PVOID output);

// The face's metrics; null for an object that is no realization.
WINGDI_API IFIMETRICS* FONTOBJ_pifi(FONTOBJ* font);
// The whole font file (a collection included), mapped read-only for as long as the realization lives;
// null for a font that is no TrueType one.
WINGDI_API PVOID FONTOBJ_pvTrueTypeFontFile(FONTOBJ* font, ULONG* size);
// The notional-to-device transform of the realization.
WINGDI_API XFORMOBJ* FONTOBJ_pxoGetXform(FONTOBJ* font);
// The glyph data of the first of `count` glyph handles (the engine renders one at a time): its bits
// (FO_GLYPHBITS) or its outline (FO_PATHOBJ), valid until the next call on the font. Answers the number
// of glyphs described (1), 0 on failure; FO_PATHOBJ of a bitmap face fails.
WINGDI_API ULONG FONTOBJ_cGetGlyphs(FONTOBJ* font, ULONG mode, ULONG count, HGLYPH* glyphs, PVOID* glyphData);

// The string's glyphs: STROBJ_bEnum hands out all positions at once (*count of them at *positions) and
// answers FALSE as there are no more.
WINGDI_API void STROBJ_vEnumStart(STROBJ* string);
WINGDI_API BOOL STROBJ_bEnum(STROBJ* string, ULONG* count, GLYPHPOS** positions);
// The code page of the string's characters (that of the font's character set).
WINGDI_API DWORD STROBJ_dwGetCodePage(STROBJ* string);
// The engine draws the text into a bitmap surface: the opaque rectangle with the opaque brush, the
// glyphs' ink and the extra rectangles (a list ended by an empty one) with the foreground brush, all
// within the clip.
WINGDI_API BOOL EngTextOut(SURFOBJ* surface, STROBJ* string, FONTOBJ* font, CLIPOBJ* clip, RECTL* extra, RECTL* opaque,
                           BRUSHOBJ* foreground, BRUSHOBJ* opaqueBrush, POINTL* brushOrigin, MIX mix);
