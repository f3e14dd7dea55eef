#pragma once
// PCL XL operator writers: one function per operator form. Each writes the operator's attributes in
// their fixed order and then the operator; data that follows an operator is written by the caller with
// the stream writer, unless the writer says otherwise. Failures stay in the stream (see xlstream.h).
//
// Coordinate forms: the suffix _SInt16, _UInt16, _SInt32 or _Real32 names the type of the boxes and
// points written (sint16_box and sint16_xy, and so on).
#include <cstdint>

#include "pclxl/xlcodes.h"
#include "pclxl/xlstream.h"

// Session, pages and data sources.
void XLOpBeginSession(XLStream* s, uint16_t unitsX, uint16_t unitsY, uint8_t measure, uint8_t errorReport);
void XLOpBeginSessionNoErrorReport(XLStream* s, uint16_t unitsX, uint16_t unitsY, uint8_t measure);
void XLOpEndSession(XLStream* s);
// BeginPage: Orientation, MediaSize or CustomMediaSize and its units, then MediaSource, preceded by
// MediaType in the ...TypeSource forms.
void XLOpBeginPage(XLStream* s, uint8_t orientation, uint8_t mediaSize);
void XLOpBeginPageSource(XLStream* s, uint8_t orientation, uint8_t mediaSize, uint8_t mediaSource);
void XLOpBeginPageTypeSource(XLStream* s, uint8_t orientation, uint8_t mediaSize, const uint8_t* mediaType,
                             uint16_t typeLength, uint8_t mediaSource);
void XLOpBeginPageCustom(XLStream* s, uint8_t orientation, uint16_t width, uint16_t height, uint8_t units);
void XLOpBeginPageCustomSource(XLStream* s, uint8_t orientation, uint16_t width, uint16_t height,
                               uint8_t units, uint8_t mediaSource);
void XLOpBeginPageCustomTypeSource(XLStream* s, uint8_t orientation, uint16_t width, uint16_t height,
                                   uint8_t units, const uint8_t* mediaType, uint16_t typeLength,
                                   uint8_t mediaSource);
void XLOpEndPageNoCopies(XLStream* s);
void XLOpEndPage(XLStream* s, uint16_t pageCopies);
void XLOpEndPageCopiesSource(XLStream* s, uint16_t pageCopies, uint8_t mediaSource);
void XLOpEndPageSource(XLStream* s, uint8_t mediaSource);
void XLOpComment(XLStream* s, const uint8_t* data, uint16_t length);
void XLOpEchoComment(XLStream* s, const uint8_t* data, uint16_t length);
void XLOpOpenDataSource(XLStream* s, uint8_t sourceType, uint8_t dataOrg);
void XLOpOpenDataSourceNoDataOrg(XLStream* s, uint8_t sourceType);
void XLOpCloseDataSource(XLStream* s);
void XLOpQuery(XLStream* s, const uint8_t* key, uint16_t length);

// Vendor-unique commands: VUExtension (XLVendorPrefix and the function code), then the values.
void XLOpVendorUnique1001(XLStream* s, uint8_t attr1, uint16_t attr2);
void XLOpVendorUnique1002(XLStream* s, uint8_t attr1, uint16_t attr2);
// Writes the data bytes after the operator, raw and without a length prefix.
void XLOpVendorUnique1003(XLStream* s, uint8_t attr2, uint16_t attr1, const uint8_t* data, uint32_t length);
void XLOpVendorUnique1004(XLStream* s, uint8_t attr1, uint8_t attr2, uint8_t attr3);
void XLOpVendorUnique2001(XLStream* s, uint8_t attr1, uint8_t attr2);
void XLOpVendorUnique2002(XLStream* s, uint8_t attr1);
// Function codes 0x3001-0x301E by table index (below 30; a larger index writes nothing); the entry's
// level decides which of the values are written.
void XLOpVendorUniqueTable(XLStream* s, uint32_t index, uint16_t attr1, uint16_t attr2, uint16_t attr3,
                           uint16_t attr4, uint32_t attr5, uint8_t attr6, float attr7, float attr8,
                           uint16_t attr9);

// Streams and graphics-state stack. The stream data follows ReadStream.
void XLOpBeginStream(XLStream* s, const uint8_t* name, uint16_t length);
void XLOpReadStream(XLStream* s, uint32_t streamDataLength);
void XLOpEndStream(XLStream* s);
void XLOpExecStream(XLStream* s, const uint8_t* name, uint16_t length);
void XLOpRemoveStream(XLStream* s, const uint8_t* name, uint16_t length);
void XLOpPopGS(XLStream* s);
void XLOpPushGS(XLStream* s);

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
void XLOpSetCharAngle_SInt16(XLStream* s, int16_t angle);
void XLOpSetCharAngle_Real32(XLStream* s, float angle);
void XLOpSetCharScale(XLStream* s, float x, float y);
void XLOpSetCharShear_SInt16(XLStream* s, int16_t x, int16_t y);
void XLOpSetCharShear_Real32(XLStream* s, float x, float y);
void XLOpSetCharBoldValue(XLStream* s, float value);
void XLOpSetCharSubMode(XLStream* s, const uint8_t* modes, uint16_t count);

// Colour spaces.
void XLOpSetColorSpace(XLStream* s, uint8_t colorSpace);
void XLOpSetColorSpacePalette(XLStream* s, uint8_t colorSpace, uint8_t paletteDepth,
                              const uint8_t* paletteData, uint16_t length);
// ColorimetricColorSpace, then XYChromaticities (6 values), WhiteReferencePoint (2), CRGBMinMax (6)
// and GammaGain (6) as real32 arrays.
void XLOpSetColorSpaceColorimetric(XLStream* s, uint8_t colorSpace, const float* chromaticities,
                                   const float* whiteReference, const float* minMax, const float* gammaGain);
// A ubyte under attribute 0x16, then six real32 values under 0x17 to 0x1C.
void XLOpSetColorSpaceRange(XLStream* s, uint8_t value, float r1, float r2, float r3, float r4, float r5,
                            float r6);

// Colour treatment, halftoning and neutral axis.
void XLOpSetColorTreatment(XLStream* s, uint8_t colorTreatment);
void XLOpSetColorTreatmentByObject(XLStream* s, uint8_t text, uint8_t vector, uint8_t raster);
void XLOpSetHalftoneMethodDevice(XLStream* s, uint8_t deviceMatrix);
void XLOpSetHalftoneMethodDither(XLStream* s, uint16_t width, uint16_t height, uint8_t depth,
                                 uint8_t dataType);
void XLOpSetHalftoneMethodDitherOrigin(XLStream* s, uint16_t width, uint16_t height, uint8_t depth,
                                       uint8_t dataType, uint16_t originX, uint16_t originY);
void XLOpSetHalftoneMethodByObject(XLStream* s, uint8_t text, uint8_t vector, uint8_t raster);
void XLOpSetHalftoneMethodByObjectOrigin(XLStream* s, uint8_t text, uint8_t vector, uint8_t raster,
                                         uint16_t originX, uint16_t originY);
void XLOpSetNeutralAxisByObject(XLStream* s, uint8_t text, uint8_t vector, uint8_t raster);
void XLOpSetNeutralAxisText(XLStream* s, uint8_t text);
void XLOpSetNeutralAxisVector(XLStream* s, uint8_t vector);
void XLOpSetNeutralAxisRaster(XLStream* s, uint8_t raster);
void XLOpSetNeutralAxisAll(XLStream* s, uint8_t allObjectTypes);
void XLOpSetAdaptiveHalftoning(XLStream* s, uint8_t allObjectTypes);
void XLOpSetAdaptiveHalftoningByObject(XLStream* s, uint8_t text, uint8_t vector, uint8_t raster);
void XLOpSetColorTrapping(XLStream* s, uint8_t allObjectTypes);

// Brush and pen sources.
void XLOpSetBrushSourceGray_Real32(XLStream* s, float grayLevel);
void XLOpSetBrushSourceGray(XLStream* s, uint8_t grayLevel);
void XLOpSetBrushSourceNull(XLStream* s, uint8_t nullBrush);
void XLOpSetBrushSourcePattern(XLStream* s, int16_t patternId);
void XLOpSetBrushSourcePatternScaled(XLStream* s, uint16_t width, uint16_t height, int16_t patternId);
void XLOpSetBrushSourceRGB_Real32(XLStream* s, const float* rgb, uint16_t count);
void XLOpSetBrushSourceRGB(XLStream* s, const uint8_t* rgb, uint16_t count);
void XLOpSetBrushSourcePrimary(XLStream* s, uint8_t primaryDepth, const uint8_t* primaries, uint16_t count);
void XLOpSetPenSourceGray_Real32(XLStream* s, float grayLevel);
void XLOpSetPenSourceGray(XLStream* s, uint8_t grayLevel);
void XLOpSetPenSourceNull(XLStream* s, uint8_t nullPen);
void XLOpSetPenSourcePattern(XLStream* s, int16_t patternId);
void XLOpSetPenSourcePatternScaled(XLStream* s, uint16_t width, uint16_t height, int16_t patternId);
void XLOpSetPenSourceRGB_Real32(XLStream* s, const float* rgb, uint16_t count);
void XLOpSetPenSourceRGB(XLStream* s, const uint8_t* rgb, uint16_t count);
void XLOpSetPenSourcePrimary(XLStream* s, uint8_t primaryDepth, const uint8_t* primaries, uint16_t count);
void XLOpSetROP(XLStream* s, uint8_t rop3);
void XLOpSetPatternTxMode(XLStream* s, uint8_t txMode);
void XLOpSetSourceTxMode(XLStream* s, uint8_t txMode);

// Page transform and clipping.
void XLOpSetPageDefaultCTM(XLStream* s);
void XLOpSetPageRotation(XLStream* s, int16_t angle);
void XLOpSetPageRotation_Real32(XLStream* s, float angle);
void XLOpSetPageScale(XLStream* s, float x, float y);
void XLOpSetClipReplace(XLStream* s, uint8_t clipRegion);
void XLOpSetClipIntersect(XLStream* s, uint8_t clipRegion);
void XLOpSetClipToPage(XLStream* s);
void XLOpSetClipMode(XLStream* s, uint8_t clipMode);
void XLOpSetPathToClip(XLStream* s);

// Lines and fills.
void XLOpSetFillMode(XLStream* s, uint8_t fillMode);
void XLOpSetLineDashStyle(XLStream* s, const uint16_t* dashes, uint16_t count);
void XLOpSetLineDash(XLStream* s, const uint16_t* dashes, uint16_t count, uint16_t dashOffset);
void XLOpSetLineDashSolid(XLStream* s, uint8_t solidLine);
void XLOpSetLineCap(XLStream* s, uint8_t lineCapStyle);
void XLOpSetLineJoin(XLStream* s, uint8_t lineJoinStyle);
void XLOpSetMiterLimit(XLStream* s, uint16_t miterLength);
void XLOpSetMiterLimit_Real32(XLStream* s, float miterLength);
void XLOpSetPenWidth(XLStream* s, uint16_t penWidth);
void XLOpSetPenWidth_Real32(XLStream* s, float penWidth);

// Paths. The points of the ...Points forms follow as embedded data.
void XLOpNewPath(XLStream* s);
void XLOpCloseSubPath(XLStream* s);
void XLOpPaintPath(XLStream* s);
void XLOpLinePathPoints(XLStream* s, uint16_t numberOfPoints, uint8_t pointType);
void XLOpLineRelPathPoints(XLStream* s, uint16_t numberOfPoints, uint8_t pointType);
void XLOpBezierPathPoints(XLStream* s, uint16_t numberOfPoints, uint8_t pointType);
void XLOpBezierRelPathPoints(XLStream* s, uint16_t numberOfPoints, uint8_t pointType);

// Text (Text and TextPath): TextData, then XSpacingData and YSpacingData when given (count values
// each, null when absent). A single spacing array whose values all lie in 0..255 goes as a ubyte
// array of low bytes, otherwise as a sint16 array; both arrays together are sint16 arrays.
void XLOpText(XLStream* s, const uint8_t* codes, uint16_t count, const int16_t* xSpacing,
              const int16_t* ySpacing);
void XLOpText(XLStream* s, const uint16_t* codes, uint16_t count, const int16_t* xSpacing,
              const int16_t* ySpacing);
void XLOpTextPath(XLStream* s, const uint8_t* codes, uint16_t count, const int16_t* xSpacing,
                  const int16_t* ySpacing);
void XLOpTextPath(XLStream* s, const uint16_t* codes, uint16_t count, const int16_t* xSpacing,
                  const int16_t* ySpacing);

// Images and raster patterns. Image and pattern data follow ReadImage and ReadRastPattern.
void XLOpBeginImage_UInt16(XLStream* s, uint8_t colorMapping, uint8_t colorDepth, uint16_t sourceWidth,
                           uint16_t sourceHeight, uint16_t destinationWidth, uint16_t destinationHeight);
void XLOpBeginImage_UInt32(XLStream* s, uint8_t colorMapping, uint8_t colorDepth, uint32_t sourceWidth,
                           uint32_t sourceHeight, uint16_t destinationWidth, uint16_t destinationHeight);
void XLOpReadImage_UInt16(XLStream* s, uint16_t startLine, uint16_t blockHeight, uint8_t compressMode);
void XLOpReadImage_UInt32(XLStream* s, uint32_t startLine, uint32_t blockHeight, uint8_t compressMode);
void XLOpReadImagePadded(XLStream* s, uint32_t startLine, uint32_t blockHeight, uint8_t compressMode,
                         uint8_t padBytesMultiple);
void XLOpEndImage(XLStream* s);
void XLOpBeginRastPattern_UInt16(XLStream* s, uint8_t colorMapping, uint8_t colorDepth, uint16_t sourceWidth,
                                 uint16_t sourceHeight, uint16_t destinationWidth, uint16_t destinationHeight,
                                 int16_t patternDefineId, uint8_t patternPersistence);
void XLOpBeginRastPattern_UInt32(XLStream* s, uint8_t colorMapping, uint8_t colorDepth, uint32_t sourceWidth,
                                 uint32_t sourceHeight, uint32_t destinationWidth, uint32_t destinationHeight,
                                 int16_t patternDefineId);
void XLOpReadRastPattern_UInt16(XLStream* s, uint16_t startLine, uint16_t blockHeight, uint8_t compressMode);
void XLOpReadRastPattern_UInt32(XLStream* s, uint32_t startLine, uint32_t blockHeight, uint8_t compressMode);
void XLOpEndRastPattern(XLStream* s);

// Scan lines.
void XLOpBeginScan(XLStream* s);
// ScanLineRel with the data length and the line record; the caller follows with pairCount pairs of
// raw uint16 values.
void XLOpScanLineRel(XLStream* s, uint16_t yStart, uint16_t xStart, uint16_t pairCount);
// The whole ScanLineRel command for pairCount pairs (2 x pairCount values): the values as single
// bytes when all are at most 255, else as uint16.
void XLOpScanLineRelPairs(XLStream* s, uint16_t yStart, uint16_t xStart, const uint16_t* pairs,
                          uint16_t pairCount);
void XLOpEndScan(XLStream* s);

// Scan-line batch: collects lines in a caller-provided array of capacity 16-bit words and writes them
// as one ScanLineRel between BeginScan and EndScan. Header words: capacity (0: disabled), write index,
// first record index, data length so far, lines held.
void XLScanBatchInit(uint16_t* batch, uint16_t capacity);
void XLScanBatchAdd(XLStream* s, uint16_t yStart, uint16_t xStart, const uint16_t* pairs, uint16_t pairCount,
                    uint16_t* batch);
void XLScanBatchFlush(XLStream* s, uint16_t* batch);

// PassThrough, then the bytes as embedded data with the four-byte length.
void XLOpPassThrough(XLStream* s, const uint8_t* bytes, uint32_t count);

// Coordinate forms.
void XLOpSetClipRectangle_SInt16(XLStream* s, int16_t left, int16_t top, int16_t right, int16_t bottom,
                                 uint8_t clipRegion);
void XLOpSetClipRectangle_UInt16(XLStream* s, uint16_t left, uint16_t top, uint16_t right, uint16_t bottom,
                                 uint8_t clipRegion);
void XLOpSetClipRectangle_SInt32(XLStream* s, int32_t left, int32_t top, int32_t right, int32_t bottom,
                                 uint8_t clipRegion);
void XLOpSetClipRectangle_Real32(XLStream* s, float left, float top, float right, float bottom,
                                 uint8_t clipRegion);
void XLOpSetCursor_SInt16(XLStream* s, int16_t x, int16_t y);
void XLOpSetCursor_UInt16(XLStream* s, uint16_t x, uint16_t y);
void XLOpSetCursor_SInt32(XLStream* s, int32_t x, int32_t y);
void XLOpSetCursor_Real32(XLStream* s, float x, float y);
void XLOpSetCursorRel_SInt16(XLStream* s, int16_t x, int16_t y);
void XLOpSetCursorRel_UInt16(XLStream* s, uint16_t x, uint16_t y);
void XLOpSetCursorRel_SInt32(XLStream* s, int32_t x, int32_t y);
void XLOpSetCursorRel_Real32(XLStream* s, float x, float y);
void XLOpSetPageOrigin_SInt16(XLStream* s, int16_t x, int16_t y);
void XLOpSetPageOrigin_UInt16(XLStream* s, uint16_t x, uint16_t y);
void XLOpSetPageOrigin_SInt32(XLStream* s, int32_t x, int32_t y);
void XLOpSetPageOrigin_Real32(XLStream* s, float x, float y);
void XLOpArcPath_SInt16(XLStream* s, int16_t left, int16_t top, int16_t right, int16_t bottom, int16_t startX,
                        int16_t startY, int16_t endX, int16_t endY, uint8_t direction);
void XLOpArcPath_UInt16(XLStream* s, uint16_t left, uint16_t top, uint16_t right, uint16_t bottom,
                        uint16_t startX, uint16_t startY, uint16_t endX, uint16_t endY, uint8_t direction);
void XLOpArcPath_SInt32(XLStream* s, int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t startX,
                        int32_t startY, int32_t endX, int32_t endY, uint8_t direction);
void XLOpArcPath_Real32(XLStream* s, float left, float top, float right, float bottom, float startX,
                        float startY, float endX, float endY, uint8_t direction);
void XLOpChord_SInt16(XLStream* s, int16_t left, int16_t top, int16_t right, int16_t bottom, int16_t startX,
                      int16_t startY, int16_t endX, int16_t endY);
void XLOpChord_UInt16(XLStream* s, uint16_t left, uint16_t top, uint16_t right, uint16_t bottom,
                      uint16_t startX, uint16_t startY, uint16_t endX, uint16_t endY);
void XLOpChord_SInt32(XLStream* s, int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t startX,
                      int32_t startY, int32_t endX, int32_t endY);
void XLOpChord_Real32(XLStream* s, float left, float top, float right, float bottom, float startX,
                      float startY, float endX, float endY);
void XLOpChordPath_SInt16(XLStream* s, int16_t left, int16_t top, int16_t right, int16_t bottom,
                          int16_t startX, int16_t startY, int16_t endX, int16_t endY);
void XLOpChordPath_UInt16(XLStream* s, uint16_t left, uint16_t top, uint16_t right, uint16_t bottom,
                          uint16_t startX, uint16_t startY, uint16_t endX, uint16_t endY);
void XLOpChordPath_SInt32(XLStream* s, int32_t left, int32_t top, int32_t right, int32_t bottom,
                          int32_t startX, int32_t startY, int32_t endX, int32_t endY);
void XLOpChordPath_Real32(XLStream* s, float left, float top, float right, float bottom, float startX,
                          float startY, float endX, float endY);
void XLOpPie_SInt16(XLStream* s, int16_t left, int16_t top, int16_t right, int16_t bottom, int16_t startX,
                    int16_t startY, int16_t endX, int16_t endY);
void XLOpPie_UInt16(XLStream* s, uint16_t left, uint16_t top, uint16_t right, uint16_t bottom,
                    uint16_t startX, uint16_t startY, uint16_t endX, uint16_t endY);
void XLOpPie_SInt32(XLStream* s, int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t startX,
                    int32_t startY, int32_t endX, int32_t endY);
void XLOpPie_Real32(XLStream* s, float left, float top, float right, float bottom, float startX, float startY,
                    float endX, float endY);
void XLOpPiePath_SInt16(XLStream* s, int16_t left, int16_t top, int16_t right, int16_t bottom, int16_t startX,
                        int16_t startY, int16_t endX, int16_t endY);
void XLOpPiePath_UInt16(XLStream* s, uint16_t left, uint16_t top, uint16_t right, uint16_t bottom,
                        uint16_t startX, uint16_t startY, uint16_t endX, uint16_t endY);
void XLOpPiePath_SInt32(XLStream* s, int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t startX,
                        int32_t startY, int32_t endX, int32_t endY);
void XLOpPiePath_Real32(XLStream* s, float left, float top, float right, float bottom, float startX,
                        float startY, float endX, float endY);
void XLOpBezierPath_SInt16(XLStream* s, int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t x3,
                           int16_t y3);
void XLOpBezierPath_UInt16(XLStream* s, uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2, uint16_t x3,
                           uint16_t y3);
void XLOpBezierPath_SInt32(XLStream* s, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3,
                           int32_t y3);
void XLOpBezierPath_Real32(XLStream* s, float x1, float y1, float x2, float y2, float x3, float y3);
void XLOpBezierRelPath_SInt16(XLStream* s, int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t x3,
                              int16_t y3);
void XLOpBezierRelPath_UInt16(XLStream* s, uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2, uint16_t x3,
                              uint16_t y3);
void XLOpBezierRelPath_SInt32(XLStream* s, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3,
                              int32_t y3);
void XLOpBezierRelPath_Real32(XLStream* s, float x1, float y1, float x2, float y2, float x3, float y3);
void XLOpEllipse_SInt16(XLStream* s, int16_t left, int16_t top, int16_t right, int16_t bottom);
void XLOpEllipse_UInt16(XLStream* s, uint16_t left, uint16_t top, uint16_t right, uint16_t bottom);
void XLOpEllipse_SInt32(XLStream* s, int32_t left, int32_t top, int32_t right, int32_t bottom);
void XLOpEllipse_Real32(XLStream* s, float left, float top, float right, float bottom);
void XLOpEllipsePath_SInt16(XLStream* s, int16_t left, int16_t top, int16_t right, int16_t bottom);
void XLOpEllipsePath_UInt16(XLStream* s, uint16_t left, uint16_t top, uint16_t right, uint16_t bottom);
void XLOpEllipsePath_SInt32(XLStream* s, int32_t left, int32_t top, int32_t right, int32_t bottom);
void XLOpEllipsePath_Real32(XLStream* s, float left, float top, float right, float bottom);
void XLOpRectangle_SInt16(XLStream* s, int16_t left, int16_t top, int16_t right, int16_t bottom);
void XLOpRectangle_UInt16(XLStream* s, uint16_t left, uint16_t top, uint16_t right, uint16_t bottom);
void XLOpRectangle_SInt32(XLStream* s, int32_t left, int32_t top, int32_t right, int32_t bottom);
void XLOpRectangle_Real32(XLStream* s, float left, float top, float right, float bottom);
void XLOpRectanglePath_SInt16(XLStream* s, int16_t left, int16_t top, int16_t right, int16_t bottom);
void XLOpRectanglePath_UInt16(XLStream* s, uint16_t left, uint16_t top, uint16_t right, uint16_t bottom);
void XLOpRectanglePath_SInt32(XLStream* s, int32_t left, int32_t top, int32_t right, int32_t bottom);
void XLOpRectanglePath_Real32(XLStream* s, float left, float top, float right, float bottom);
void XLOpLinePath_SInt16(XLStream* s, int16_t x, int16_t y);
void XLOpLinePath_UInt16(XLStream* s, uint16_t x, uint16_t y);
void XLOpLinePath_SInt32(XLStream* s, int32_t x, int32_t y);
void XLOpLinePath_Real32(XLStream* s, float x, float y);
void XLOpLineRelPath_SInt16(XLStream* s, int16_t x, int16_t y);
void XLOpLineRelPath_UInt16(XLStream* s, uint16_t x, uint16_t y);
void XLOpLineRelPath_SInt32(XLStream* s, int32_t x, int32_t y);
void XLOpLineRelPath_Real32(XLStream* s, float x, float y);
void XLOpRoundRectangle_SInt16(XLStream* s, int16_t left, int16_t top, int16_t right, int16_t bottom,
                               uint16_t ellipseWidth, uint16_t ellipseHeight);
void XLOpRoundRectangle_UInt16(XLStream* s, uint16_t left, uint16_t top, uint16_t right, uint16_t bottom,
                               uint16_t ellipseWidth, uint16_t ellipseHeight);
void XLOpRoundRectangle_SInt32(XLStream* s, int32_t left, int32_t top, int32_t right, int32_t bottom,
                               uint32_t ellipseWidth, uint32_t ellipseHeight);
void XLOpRoundRectangle_Real32(XLStream* s, float left, float top, float right, float bottom,
                               float ellipseWidth, float ellipseHeight);
void XLOpRoundRectanglePath_SInt16(XLStream* s, int16_t left, int16_t top, int16_t right, int16_t bottom,
                                   uint16_t ellipseWidth, uint16_t ellipseHeight);
void XLOpRoundRectanglePath_UInt16(XLStream* s, uint16_t left, uint16_t top, uint16_t right, uint16_t bottom,
                                   uint16_t ellipseWidth, uint16_t ellipseHeight);
void XLOpRoundRectanglePath_SInt32(XLStream* s, int32_t left, int32_t top, int32_t right, int32_t bottom,
                                   uint32_t ellipseWidth, uint32_t ellipseHeight);
void XLOpRoundRectanglePath_Real32(XLStream* s, float left, float top, float right, float bottom,
                                   float ellipseWidth, float ellipseHeight);
