#pragma once
// PCL XL operator writers: one function per operator form the back-end emits. Each writes the
// operator's attributes in their fixed order and then the operator; data that follows an operator is
// written by the caller with the stream writer, unless the writer says otherwise. Failures stay in the
// stream (see xlstream.h).
#include <cstdint>

#include "pclxl/xlcodes.h"
#include "pclxl/xlstream.h"

// Session, pages and data sources.
void XLOpBeginSession(XLStream* s, uint16_t unitsX, uint16_t unitsY, uint8_t measure, uint8_t errorReport);
void XLOpEndSession(XLStream* s);
void XLOpEndPage(XLStream* s, uint16_t pageCopies);
void XLOpOpenDataSource(XLStream* s, uint8_t sourceType, uint8_t dataOrg);
void XLOpCloseDataSource(XLStream* s);

// Vendor-unique commands: VUExtension (XLVendorPrefix and the function code), then the values.
void XLOpVendorUnique1004(XLStream* s, uint8_t attr1, uint8_t attr2, uint8_t attr3);
void XLOpVendorUnique2002(XLStream* s, uint8_t attr1);

// Fonts and characters. Header and glyph data follow ReadFontHeader and ReadChar.
void XLOpBeginFontHeader(XLStream* s, const uint8_t* fontName, uint16_t nameLength, uint8_t fontFormat);
void XLOpReadFontHeader(XLStream* s, uint16_t fontHeaderLength);
void XLOpEndFontHeader(XLStream* s);
void XLOpBeginChar(XLStream* s, const uint8_t* fontName, uint16_t nameLength);
void XLOpReadChar(XLStream* s, uint16_t charCode, uint32_t charDataSize);
void XLOpEndChar(XLStream* s);
void XLOpRemoveFont(XLStream* s, const uint8_t* fontName, uint16_t nameLength);
void XLOpSetCharAttributes(XLStream* s, uint8_t writingMode);
void XLOpSetFont(XLStream* s, const uint8_t* fontName, uint16_t nameLength, float charSize,
                 uint16_t symbolSet);
void XLOpSetFontPCLSelect(XLStream* s, const uint8_t* selection, uint16_t length);
void XLOpSetCharAngle_Real32(XLStream* s, float angle);
void XLOpSetCharScale(XLStream* s, float x, float y);
void XLOpSetCharShear_Real32(XLStream* s, float x, float y);
void XLOpSetCharBoldValue(XLStream* s, float value);
void XLOpSetCharSubMode(XLStream* s, const uint8_t* modes, uint16_t count);

// Colour, halftoning and rendering.
void XLOpSetColorSpace(XLStream* s, uint8_t colorSpace);
void XLOpSetColorSpacePalette(XLStream* s, uint8_t colorSpace, uint8_t paletteDepth,
                              const uint8_t* paletteData, uint16_t length);
void XLOpSetColorTreatment(XLStream* s, uint8_t colorTreatment);
void XLOpSetColorTreatmentByObject(XLStream* s, uint8_t text, uint8_t vector, uint8_t raster);
void XLOpSetHalftoneMethodDither(XLStream* s, uint16_t width, uint16_t height, uint8_t depth,
                                 uint8_t dataType);
void XLOpSetHalftoneMethodByObject(XLStream* s, uint8_t text, uint8_t vector, uint8_t raster);
void XLOpSetNeutralAxisByObject(XLStream* s, uint8_t text, uint8_t vector, uint8_t raster);
void XLOpSetAdaptiveHalftoning(XLStream* s, uint8_t allObjectTypes);
void XLOpSetAdaptiveHalftoningByObject(XLStream* s, uint8_t text, uint8_t vector, uint8_t raster);
void XLOpSetColorTrapping(XLStream* s, uint8_t allObjectTypes);
void XLOpSetBrushSourceGray(XLStream* s, uint8_t grayLevel);
void XLOpSetBrushSourceNull(XLStream* s, uint8_t nullBrush);
void XLOpSetBrushSourcePattern(XLStream* s, int16_t patternId);
void XLOpSetBrushSourceRGB(XLStream* s, const uint8_t* rgb, uint16_t count);
void XLOpSetPenSourceGray(XLStream* s, uint8_t grayLevel);
void XLOpSetPenSourceNull(XLStream* s, uint8_t nullPen);
void XLOpSetPenSourcePattern(XLStream* s, int16_t patternId);
void XLOpSetPenSourceRGB(XLStream* s, const uint8_t* rgb, uint16_t count);
void XLOpSetROP(XLStream* s, uint8_t rop3);
void XLOpSetPatternTxMode(XLStream* s, uint8_t txMode);
void XLOpSetSourceTxMode(XLStream* s, uint8_t txMode);

// Page transform and clipping.
void XLOpSetPageDefaultCTM(XLStream* s);
void XLOpSetPageOrigin_SInt16(XLStream* s, int16_t x, int16_t y);
void XLOpSetPageRotation(XLStream* s, int16_t angle);
void XLOpSetPageScale(XLStream* s, float x, float y);
void XLOpSetClipReplace(XLStream* s, uint8_t clipRegion);
void XLOpSetClipRectangle_SInt16(XLStream* s, int16_t left, int16_t top, int16_t right, int16_t bottom,
                                 uint8_t clipRegion);
void XLOpSetClipToPage(XLStream* s);
void XLOpSetClipMode(XLStream* s, uint8_t clipMode);

// Lines.
void XLOpSetFillMode(XLStream* s, uint8_t fillMode);
void XLOpSetLineDash(XLStream* s, const uint16_t* dashes, uint16_t count, uint16_t dashOffset);
void XLOpSetLineDashSolid(XLStream* s, uint8_t solidLine);
void XLOpSetLineCap(XLStream* s, uint8_t lineCapStyle);
void XLOpSetLineJoin(XLStream* s, uint8_t lineJoinStyle);
void XLOpSetMiterLimit(XLStream* s, uint16_t miterLength);
void XLOpSetPenWidth(XLStream* s, uint16_t penWidth);

// Paths and shapes. The points of the ...Points forms follow as embedded data.
void XLOpSetCursor_SInt16(XLStream* s, int16_t x, int16_t y);
void XLOpNewPath(XLStream* s);
void XLOpCloseSubPath(XLStream* s);
void XLOpPaintPath(XLStream* s);
void XLOpLinePath_SInt16(XLStream* s, int16_t x, int16_t y);
void XLOpLineRelPathPoints(XLStream* s, uint16_t numberOfPoints, uint8_t pointType);
void XLOpBezierPath_SInt16(XLStream* s, int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t x3,
                           int16_t y3);
void XLOpBezierRelPathPoints(XLStream* s, uint16_t numberOfPoints, uint8_t pointType);
void XLOpArcPath_SInt16(XLStream* s, int16_t left, int16_t top, int16_t right, int16_t bottom,
                        int16_t startX, int16_t startY, int16_t endX, int16_t endY, uint8_t direction);
void XLOpChordPath_SInt16(XLStream* s, int16_t left, int16_t top, int16_t right, int16_t bottom,
                          int16_t startX, int16_t startY, int16_t endX, int16_t endY);
void XLOpPiePath_SInt16(XLStream* s, int16_t left, int16_t top, int16_t right, int16_t bottom,
                        int16_t startX, int16_t startY, int16_t endX, int16_t endY);
void XLOpEllipsePath_SInt16(XLStream* s, int16_t left, int16_t top, int16_t right, int16_t bottom);
void XLOpRectanglePath_SInt16(XLStream* s, int16_t left, int16_t top, int16_t right, int16_t bottom);
void XLOpRoundRectanglePath_SInt16(XLStream* s, int16_t left, int16_t top, int16_t right,
                                   int16_t bottom, uint16_t ellipseWidth, uint16_t ellipseHeight);

// Text: TextData, then XSpacingData and YSpacingData when given (count values each, null when
// absent). A single spacing array whose values all lie in 0..255 goes as a ubyte array.
void XLOpText(XLStream* s, const uint8_t* codes, uint16_t count, const int16_t* xSpacing,
              const int16_t* ySpacing);
void XLOpText(XLStream* s, const uint16_t* codes, uint16_t count, const int16_t* xSpacing,
              const int16_t* ySpacing);

// Images, raster patterns and scan lines. Image and pattern data follow ReadImage and ReadRastPattern.
void XLOpBeginImage_UInt16(XLStream* s, uint8_t colorMapping, uint8_t colorDepth, uint16_t sourceWidth,
                           uint16_t sourceHeight, uint16_t destinationWidth, uint16_t destinationHeight);
void XLOpReadImage_UInt16(XLStream* s, uint16_t startLine, uint16_t blockHeight, uint8_t compressMode);
void XLOpEndImage(XLStream* s);
void XLOpBeginRastPattern_UInt16(XLStream* s, uint8_t colorMapping, uint8_t colorDepth,
                                 uint16_t sourceWidth, uint16_t sourceHeight, uint16_t destinationWidth,
                                 uint16_t destinationHeight, int16_t patternDefineId,
                                 uint8_t patternPersistence);
void XLOpReadRastPattern_UInt16(XLStream* s, uint16_t startLine, uint16_t blockHeight,
                                uint8_t compressMode);
void XLOpEndRastPattern(XLStream* s);
void XLOpBeginScan(XLStream* s);
// ScanLineRel with the data length and the line record; the caller follows with pairCount pairs of
// raw uint16 values.
void XLOpScanLineRel(XLStream* s, uint16_t yStart, uint16_t xStart, uint16_t pairCount);
void XLOpEndScan(XLStream* s);

// PassThrough, then the bytes as embedded data with the four-byte length.
void XLOpPassThrough(XLStream* s, const uint8_t* bytes, uint32_t count);
