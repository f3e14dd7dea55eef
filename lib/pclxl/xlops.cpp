#include "pclxl/xlops.h"

namespace {

using namespace xlattr;

void UByteAttr(XLStream* s, uint8_t id, uint8_t v) { XLWriteUByte(s, v); XLWriteAttributeId(s, id); }
void UInt16Attr(XLStream* s, uint8_t id, uint16_t v) { XLWriteUInt16(s, v); XLWriteAttributeId(s, id); }
void UInt32Attr(XLStream* s, uint8_t id, uint32_t v) { XLWriteUInt32(s, v); XLWriteAttributeId(s, id); }
void SInt16Attr(XLStream* s, uint8_t id, int16_t v) { XLWriteSInt16(s, v); XLWriteAttributeId(s, id); }
void Real32Attr(XLStream* s, uint8_t id, float v) { XLWriteReal32(s, v); XLWriteAttributeId(s, id); }

void UInt16XYAttr(XLStream* s, uint8_t id, uint16_t x, uint16_t y) {
  XLWriteUInt16XY(s, x, y);
  XLWriteAttributeId(s, id);
}
void SInt16XYAttr(XLStream* s, uint8_t id, int16_t x, int16_t y) {
  XLWriteSInt16XY(s, x, y);
  XLWriteAttributeId(s, id);
}
void Real32XYAttr(XLStream* s, uint8_t id, float x, float y) {
  XLWriteReal32XY(s, x, y);
  XLWriteAttributeId(s, id);
}
void BoxAttr(XLStream* s, int16_t left, int16_t top, int16_t right, int16_t bottom) {
  XLWriteSInt16Box(s, left, top, right, bottom);
  XLWriteAttributeId(s, BoundingBox);
}
void UByteArrayAttr(XLStream* s, uint8_t id, const uint8_t* e, uint16_t n) {
  XLWriteUByteArray(s, e, n);
  XLWriteAttributeId(s, id);
}

void ByObject(XLStream* s, uint8_t text, uint8_t vector, uint8_t raster) {
  UByteAttr(s, TextObjects, text);
  UByteAttr(s, VectorObjects, vector);
  UByteAttr(s, RasterObjects, raster);
}

void VUExtensionAttr(XLStream* s, uint16_t function) {
  UInt32Attr(s, VUExtension, XLVendorUniqueCode(function));
}

void ArcLike(XLStream* s, int16_t l, int16_t t, int16_t r, int16_t b, int16_t sx, int16_t sy, int16_t ex,
             int16_t ey) {
  BoxAttr(s, l, t, r, b);
  SInt16XYAttr(s, StartPoint, sx, sy);
  SInt16XYAttr(s, EndPoint, ex, ey);
}

// A single spacing array goes as ubyte low bytes when every value lies in 0..255.
void SpacingAttr(XLStream* s, uint8_t id, const int16_t* values, uint16_t n, bool alone) {
  bool bytes = alone;
  for (uint16_t i = 0; bytes && i < n; ++i) bytes = values[i] >= 0 && values[i] <= 255;
  if (bytes) {
    XLWriteUByteArrayFromShorts(s, values, n);
  } else {
    XLWriteSInt16Array(s, values, n);
  }
  XLWriteAttributeId(s, id);
}

void TextTail(XLStream* s, uint16_t n, const int16_t* x, const int16_t* y) {
  const bool alone = (x == nullptr) != (y == nullptr);
  if (x != nullptr) SpacingAttr(s, XSpacingData, x, n, alone);
  if (y != nullptr) SpacingAttr(s, YSpacingData, y, n, alone);
  XLWriteOperator(s, xlop::Text);
}

}  // namespace

void XLOpBeginSession(XLStream* s, uint16_t unitsX, uint16_t unitsY, uint8_t measure, uint8_t errorReport) {
  UInt16XYAttr(s, UnitsPerMeasure, unitsX, unitsY);
  UByteAttr(s, Measure, measure);
  UByteAttr(s, ErrorReport, errorReport);
  XLWriteOperator(s, xlop::BeginSession);
}
void XLOpEndSession(XLStream* s) { XLWriteOperator(s, xlop::EndSession); }
void XLOpEndPage(XLStream* s, uint16_t pageCopies) {
  UInt16Attr(s, PageCopies, pageCopies);
  XLWriteOperator(s, xlop::EndPage);
}
void XLOpOpenDataSource(XLStream* s, uint8_t sourceType, uint8_t dataOrg) {
  UByteAttr(s, SourceType, sourceType);
  UByteAttr(s, DataOrg, dataOrg);
  XLWriteOperator(s, xlop::OpenDataSource);
}
void XLOpCloseDataSource(XLStream* s) { XLWriteOperator(s, xlop::CloseDataSource); }

void XLOpVendorUnique1004(XLStream* s, uint8_t attr1, uint8_t attr2, uint8_t attr3) {
  VUExtensionAttr(s, 0x1004);
  UByteAttr(s, VUAttr1, attr1);
  UByteAttr(s, VUAttr2, attr2);
  UByteAttr(s, VUAttr3, attr3);
  XLWriteOperator(s, xlop::VendorUnique);
}
void XLOpVendorUnique2002(XLStream* s, uint8_t attr1) {
  VUExtensionAttr(s, 0x2002);
  UByteAttr(s, VUAttr1, attr1);
  XLWriteOperator(s, xlop::VendorUnique);
}

void XLOpBeginFontHeader(XLStream* s, const uint8_t* fontName, uint16_t nameLength, uint8_t fontFormat) {
  UByteArrayAttr(s, FontName, fontName, nameLength);
  UByteAttr(s, FontFormat, fontFormat);
  XLWriteOperator(s, xlop::BeginFontHeader);
}
void XLOpReadFontHeader(XLStream* s, uint16_t fontHeaderLength) {
  UInt16Attr(s, FontHeaderLength, fontHeaderLength);
  XLWriteOperator(s, xlop::ReadFontHeader);
}
void XLOpEndFontHeader(XLStream* s) { XLWriteOperator(s, xlop::EndFontHeader); }
void XLOpBeginChar(XLStream* s, const uint8_t* fontName, uint16_t nameLength) {
  UByteArrayAttr(s, FontName, fontName, nameLength);
  XLWriteOperator(s, xlop::BeginChar);
}
void XLOpReadChar(XLStream* s, uint16_t charCode, uint32_t charDataSize) {
  UInt16Attr(s, CharCode, charCode);
  UInt32Attr(s, CharDataSize, charDataSize);
  XLWriteOperator(s, xlop::ReadChar);
}
void XLOpEndChar(XLStream* s) { XLWriteOperator(s, xlop::EndChar); }
void XLOpRemoveFont(XLStream* s, const uint8_t* fontName, uint16_t nameLength) {
  UByteArrayAttr(s, FontName, fontName, nameLength);
  XLWriteOperator(s, xlop::RemoveFont);
}
void XLOpSetCharAttributes(XLStream* s, uint8_t writingMode) {
  UByteAttr(s, WritingMode, writingMode);
  XLWriteOperator(s, xlop::SetCharAttributes);
}
void XLOpSetFont(XLStream* s, const uint8_t* fontName, uint16_t nameLength, float charSize,
                 uint16_t symbolSet) {
  UByteArrayAttr(s, FontName, fontName, nameLength);
  Real32Attr(s, CharSize, charSize);
  UInt16Attr(s, SymbolSet, symbolSet);
  XLWriteOperator(s, xlop::SetFont);
}
void XLOpSetFontPCLSelect(XLStream* s, const uint8_t* selection, uint16_t length) {
  UByteArrayAttr(s, PCLSelectFont, selection, length);
  XLWriteOperator(s, xlop::SetFont);
}
void XLOpSetCharAngle_Real32(XLStream* s, float angle) {
  Real32Attr(s, CharAngle, angle);
  XLWriteOperator(s, xlop::SetCharAngle);
}
void XLOpSetCharScale(XLStream* s, float x, float y) {
  Real32XYAttr(s, CharScale, x, y);
  XLWriteOperator(s, xlop::SetCharScale);
}
void XLOpSetCharShear_Real32(XLStream* s, float x, float y) {
  Real32XYAttr(s, CharShear, x, y);
  XLWriteOperator(s, xlop::SetCharShear);
}
void XLOpSetCharBoldValue(XLStream* s, float value) {
  Real32Attr(s, CharBoldValue, value);
  XLWriteOperator(s, xlop::SetCharBoldValue);
}
void XLOpSetCharSubMode(XLStream* s, const uint8_t* modes, uint16_t count) {
  UByteArrayAttr(s, CharSubModeArray, modes, count);
  XLWriteOperator(s, xlop::SetCharSubMode);
}

void XLOpSetColorSpace(XLStream* s, uint8_t colorSpace) {
  UByteAttr(s, ColorSpace, colorSpace);
  XLWriteOperator(s, xlop::SetColorSpace);
}
void XLOpSetColorSpacePalette(XLStream* s, uint8_t colorSpace, uint8_t paletteDepth,
                              const uint8_t* paletteData, uint16_t length) {
  UByteAttr(s, ColorSpace, colorSpace);
  UByteAttr(s, PaletteDepth, paletteDepth);
  UByteArrayAttr(s, PaletteData, paletteData, length);
  XLWriteOperator(s, xlop::SetColorSpace);
}
void XLOpSetColorTreatment(XLStream* s, uint8_t colorTreatment) {
  UByteAttr(s, ColorTreatment, colorTreatment);
  XLWriteOperator(s, xlop::SetColorTreatment);
}
void XLOpSetColorTreatmentByObject(XLStream* s, uint8_t text, uint8_t vector, uint8_t raster) {
  ByObject(s, text, vector, raster);
  XLWriteOperator(s, xlop::SetColorTreatment);
}
void XLOpSetHalftoneMethodDither(XLStream* s, uint16_t width, uint16_t height, uint8_t depth,
                                 uint8_t dataType) {
  UInt16XYAttr(s, DitherMatrixSize, width, height);
  UByteAttr(s, DitherMatrixDepth, depth);
  UByteAttr(s, DitherMatrixDataType, dataType);
  XLWriteOperator(s, xlop::SetHalftoneMethod);
}
void XLOpSetHalftoneMethodByObject(XLStream* s, uint8_t text, uint8_t vector, uint8_t raster) {
  ByObject(s, text, vector, raster);
  XLWriteOperator(s, xlop::SetHalftoneMethod);
}
void XLOpSetNeutralAxisByObject(XLStream* s, uint8_t text, uint8_t vector, uint8_t raster) {
  ByObject(s, text, vector, raster);
  XLWriteOperator(s, xlop::SetNeutralAxis);
}
void XLOpSetAdaptiveHalftoning(XLStream* s, uint8_t allObjectTypes) {
  UByteAttr(s, AllObjectTypes, allObjectTypes);
  XLWriteOperator(s, xlop::SetAdaptiveHalftoning);
}
void XLOpSetAdaptiveHalftoningByObject(XLStream* s, uint8_t text, uint8_t vector, uint8_t raster) {
  ByObject(s, text, vector, raster);
  XLWriteOperator(s, xlop::SetAdaptiveHalftoning);
}
void XLOpSetColorTrapping(XLStream* s, uint8_t allObjectTypes) {
  UByteAttr(s, AllObjectTypes, allObjectTypes);
  XLWriteOperator(s, xlop::SetColorTrapping);
}

void XLOpSetBrushSourceGray(XLStream* s, uint8_t grayLevel) {
  UByteAttr(s, GrayLevel, grayLevel);
  XLWriteOperator(s, xlop::SetBrushSource);
}
void XLOpSetBrushSourceNull(XLStream* s, uint8_t nullBrush) {
  UByteAttr(s, NullBrush, nullBrush);
  XLWriteOperator(s, xlop::SetBrushSource);
}
void XLOpSetBrushSourcePattern(XLStream* s, int16_t patternId) {
  SInt16Attr(s, PatternSelectID, patternId);
  XLWriteOperator(s, xlop::SetBrushSource);
}
void XLOpSetBrushSourceRGB(XLStream* s, const uint8_t* rgb, uint16_t count) {
  UByteArrayAttr(s, RGBColor, rgb, count);
  XLWriteOperator(s, xlop::SetBrushSource);
}
void XLOpSetPenSourceGray(XLStream* s, uint8_t grayLevel) {
  UByteAttr(s, GrayLevel, grayLevel);
  XLWriteOperator(s, xlop::SetPenSource);
}
void XLOpSetPenSourceNull(XLStream* s, uint8_t nullPen) {
  UByteAttr(s, NullPen, nullPen);
  XLWriteOperator(s, xlop::SetPenSource);
}
void XLOpSetPenSourcePattern(XLStream* s, int16_t patternId) {
  SInt16Attr(s, PatternSelectID, patternId);
  XLWriteOperator(s, xlop::SetPenSource);
}
void XLOpSetPenSourceRGB(XLStream* s, const uint8_t* rgb, uint16_t count) {
  UByteArrayAttr(s, RGBColor, rgb, count);
  XLWriteOperator(s, xlop::SetPenSource);
}
void XLOpSetROP(XLStream* s, uint8_t rop3) {
  UByteAttr(s, ROP3, rop3);
  XLWriteOperator(s, xlop::SetROP);
}
void XLOpSetPatternTxMode(XLStream* s, uint8_t txMode) {
  UByteAttr(s, TxMode, txMode);
  XLWriteOperator(s, xlop::SetPatternTxMode);
}
void XLOpSetSourceTxMode(XLStream* s, uint8_t txMode) {
  UByteAttr(s, TxMode, txMode);
  XLWriteOperator(s, xlop::SetSourceTxMode);
}

void XLOpSetPageDefaultCTM(XLStream* s) { XLWriteOperator(s, xlop::SetPageDefaultCTM); }
void XLOpSetPageOrigin_SInt16(XLStream* s, int16_t x, int16_t y) {
  SInt16XYAttr(s, PageOrigin, x, y);
  XLWriteOperator(s, xlop::SetPageOrigin);
}
void XLOpSetPageRotation(XLStream* s, int16_t angle) {
  SInt16Attr(s, PageAngle, angle);
  XLWriteOperator(s, xlop::SetPageRotation);
}
void XLOpSetPageScale(XLStream* s, float x, float y) {
  Real32XYAttr(s, PageScale, x, y);
  XLWriteOperator(s, xlop::SetPageScale);
}
void XLOpSetClipReplace(XLStream* s, uint8_t clipRegion) {
  UByteAttr(s, ClipRegion, clipRegion);
  XLWriteOperator(s, xlop::SetClipReplace);
}
void XLOpSetClipRectangle_SInt16(XLStream* s, int16_t left, int16_t top, int16_t right, int16_t bottom,
                                 uint8_t clipRegion) {
  BoxAttr(s, left, top, right, bottom);
  UByteAttr(s, ClipRegion, clipRegion);
  XLWriteOperator(s, xlop::SetClipRectangle);
}
void XLOpSetClipToPage(XLStream* s) { XLWriteOperator(s, xlop::SetClipToPage); }
void XLOpSetClipMode(XLStream* s, uint8_t clipMode) {
  UByteAttr(s, ClipMode, clipMode);
  XLWriteOperator(s, xlop::SetClipMode);
}

void XLOpSetFillMode(XLStream* s, uint8_t fillMode) {
  UByteAttr(s, FillMode, fillMode);
  XLWriteOperator(s, xlop::SetFillMode);
}
void XLOpSetLineDash(XLStream* s, const uint16_t* dashes, uint16_t count, uint16_t dashOffset) {
  XLWriteUInt16Array(s, dashes, count);
  XLWriteAttributeId(s, LineDashStyle);
  UInt16Attr(s, DashOffset, dashOffset);
  XLWriteOperator(s, xlop::SetLineDash);
}
void XLOpSetLineDashSolid(XLStream* s, uint8_t solidLine) {
  UByteAttr(s, SolidLine, solidLine);
  XLWriteOperator(s, xlop::SetLineDash);
}
void XLOpSetLineCap(XLStream* s, uint8_t lineCapStyle) {
  UByteAttr(s, LineCapStyle, lineCapStyle);
  XLWriteOperator(s, xlop::SetLineCap);
}
void XLOpSetLineJoin(XLStream* s, uint8_t lineJoinStyle) {
  UByteAttr(s, LineJoinStyle, lineJoinStyle);
  XLWriteOperator(s, xlop::SetLineJoin);
}
void XLOpSetMiterLimit(XLStream* s, uint16_t miterLength) {
  UInt16Attr(s, MiterLength, miterLength);
  XLWriteOperator(s, xlop::SetMiterLimit);
}
void XLOpSetPenWidth(XLStream* s, uint16_t penWidth) {
  UInt16Attr(s, PenWidth, penWidth);
  XLWriteOperator(s, xlop::SetPenWidth);
}

void XLOpSetCursor_SInt16(XLStream* s, int16_t x, int16_t y) {
  SInt16XYAttr(s, Point, x, y);
  XLWriteOperator(s, xlop::SetCursor);
}
void XLOpNewPath(XLStream* s) { XLWriteOperator(s, xlop::NewPath); }
void XLOpCloseSubPath(XLStream* s) { XLWriteOperator(s, xlop::CloseSubPath); }
void XLOpPaintPath(XLStream* s) { XLWriteOperator(s, xlop::PaintPath); }
void XLOpLinePath_SInt16(XLStream* s, int16_t x, int16_t y) {
  SInt16XYAttr(s, EndPoint, x, y);
  XLWriteOperator(s, xlop::LinePath);
}
void XLOpLineRelPathPoints(XLStream* s, uint16_t numberOfPoints, uint8_t pointType) {
  UInt16Attr(s, NumberOfPoints, numberOfPoints);
  UByteAttr(s, PointType, pointType);
  XLWriteOperator(s, xlop::LineRelPath);
}
void XLOpBezierPath_SInt16(XLStream* s, int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t x3,
                           int16_t y3) {
  SInt16XYAttr(s, ControlPoint1, x1, y1);
  SInt16XYAttr(s, ControlPoint2, x2, y2);
  SInt16XYAttr(s, EndPoint, x3, y3);
  XLWriteOperator(s, xlop::BezierPath);
}
void XLOpBezierRelPathPoints(XLStream* s, uint16_t numberOfPoints, uint8_t pointType) {
  UInt16Attr(s, NumberOfPoints, numberOfPoints);
  UByteAttr(s, PointType, pointType);
  XLWriteOperator(s, xlop::BezierRelPath);
}
void XLOpArcPath_SInt16(XLStream* s, int16_t left, int16_t top, int16_t right, int16_t bottom,
                        int16_t startX, int16_t startY, int16_t endX, int16_t endY, uint8_t direction) {
  ArcLike(s, left, top, right, bottom, startX, startY, endX, endY);
  UByteAttr(s, ArcDirection, direction);
  XLWriteOperator(s, xlop::ArcPath);
}
void XLOpChordPath_SInt16(XLStream* s, int16_t left, int16_t top, int16_t right, int16_t bottom,
                          int16_t startX, int16_t startY, int16_t endX, int16_t endY) {
  ArcLike(s, left, top, right, bottom, startX, startY, endX, endY);
  XLWriteOperator(s, xlop::ChordPath);
}
void XLOpPiePath_SInt16(XLStream* s, int16_t left, int16_t top, int16_t right, int16_t bottom,
                        int16_t startX, int16_t startY, int16_t endX, int16_t endY) {
  ArcLike(s, left, top, right, bottom, startX, startY, endX, endY);
  XLWriteOperator(s, xlop::PiePath);
}
void XLOpEllipsePath_SInt16(XLStream* s, int16_t left, int16_t top, int16_t right, int16_t bottom) {
  BoxAttr(s, left, top, right, bottom);
  XLWriteOperator(s, xlop::EllipsePath);
}
void XLOpRectanglePath_SInt16(XLStream* s, int16_t left, int16_t top, int16_t right, int16_t bottom) {
  BoxAttr(s, left, top, right, bottom);
  XLWriteOperator(s, xlop::RectanglePath);
}
void XLOpRoundRectanglePath_SInt16(XLStream* s, int16_t left, int16_t top, int16_t right,
                                   int16_t bottom, uint16_t ellipseWidth, uint16_t ellipseHeight) {
  BoxAttr(s, left, top, right, bottom);
  UInt16XYAttr(s, EllipseDimension, ellipseWidth, ellipseHeight);
  XLWriteOperator(s, xlop::RoundRectanglePath);
}

void XLOpText(XLStream* s, const uint8_t* codes, uint16_t count, const int16_t* xSpacing,
              const int16_t* ySpacing) {
  UByteArrayAttr(s, TextData, codes, count);
  TextTail(s, count, xSpacing, ySpacing);
}
void XLOpText(XLStream* s, const uint16_t* codes, uint16_t count, const int16_t* xSpacing,
              const int16_t* ySpacing) {
  XLWriteUInt16Array(s, codes, count);
  XLWriteAttributeId(s, TextData);
  TextTail(s, count, xSpacing, ySpacing);
}

void XLOpBeginImage_UInt16(XLStream* s, uint8_t colorMapping, uint8_t colorDepth, uint16_t sourceWidth,
                           uint16_t sourceHeight, uint16_t destinationWidth, uint16_t destinationHeight) {
  UByteAttr(s, ColorMapping, colorMapping);
  UByteAttr(s, ColorDepth, colorDepth);
  UInt16Attr(s, SourceWidth, sourceWidth);
  UInt16Attr(s, SourceHeight, sourceHeight);
  UInt16XYAttr(s, DestinationSize, destinationWidth, destinationHeight);
  XLWriteOperator(s, xlop::BeginImage);
}
void XLOpReadImage_UInt16(XLStream* s, uint16_t startLine, uint16_t blockHeight, uint8_t compressMode) {
  UInt16Attr(s, StartLine, startLine);
  UInt16Attr(s, BlockHeight, blockHeight);
  UByteAttr(s, CompressMode, compressMode);
  XLWriteOperator(s, xlop::ReadImage);
}
void XLOpEndImage(XLStream* s) { XLWriteOperator(s, xlop::EndImage); }
void XLOpBeginRastPattern_UInt16(XLStream* s, uint8_t colorMapping, uint8_t colorDepth,
                                 uint16_t sourceWidth, uint16_t sourceHeight, uint16_t destinationWidth,
                                 uint16_t destinationHeight, int16_t patternDefineId,
                                 uint8_t patternPersistence) {
  UByteAttr(s, ColorMapping, colorMapping);
  UByteAttr(s, ColorDepth, colorDepth);
  UInt16Attr(s, SourceWidth, sourceWidth);
  UInt16Attr(s, SourceHeight, sourceHeight);
  UInt16XYAttr(s, DestinationSize, destinationWidth, destinationHeight);
  SInt16Attr(s, PatternDefineID, patternDefineId);
  UByteAttr(s, PatternPersistence, patternPersistence);
  XLWriteOperator(s, xlop::BeginRastPattern);
}
void XLOpReadRastPattern_UInt16(XLStream* s, uint16_t startLine, uint16_t blockHeight,
                                uint8_t compressMode) {
  UInt16Attr(s, StartLine, startLine);
  UInt16Attr(s, BlockHeight, blockHeight);
  UByteAttr(s, CompressMode, compressMode);
  XLWriteOperator(s, xlop::ReadRastPattern);
}
void XLOpEndRastPattern(XLStream* s) { XLWriteOperator(s, xlop::EndRastPattern); }
void XLOpBeginScan(XLStream* s) { XLWriteOperator(s, xlop::BeginScan); }
void XLOpScanLineRel(XLStream* s, uint16_t yStart, uint16_t xStart, uint16_t pairCount) {
  XLWriteOperator(s, xlop::ScanLineRel);
  XLWriteDataLength(s, static_cast<uint32_t>(pairCount) * 4 + 8);
  XLWriteRawByte(s, 3);
  XLWriteRawUInt16(s, xStart);
  XLWriteRawUInt16(s, yStart);
  XLWriteRawUInt16(s, pairCount);
  XLWriteRawByte(s, 2);
}
void XLOpEndScan(XLStream* s) { XLWriteOperator(s, xlop::EndScan); }

void XLOpPassThrough(XLStream* s, const uint8_t* bytes, uint32_t count) {
  XLWriteOperator(s, xlop::PassThrough);
  XLWriteEmbeddedData(s, bytes, count);
}
