#pragma once
// PCL XL writers in two layers over the stream writer (xlstream.h). Failures stay in the stream.
//
// The typed layer writes any command: XLOperator writes an operator code, and the XLAttr... writers
// write one attribute, its value with the data-type tag first and then the attribute id. Operators,
// attributes and enumerated values are the names of xlcodes.h.
//
// Above it, one named writer per command form the back-end writes, and a few more (comments, the
// absolute Bézier path with points). Each writes the operator's attributes
// in their fixed order and then the operator; data that follows an operator is written by the caller with
// the stream writer, unless the writer says otherwise. The suffix _SInt16 names the type of the boxes and
// points written (sint16_box and sint16_xy).
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <variant>

#include "pclxl/xlcodes.h"
#include "pclxl/xlstream.h"

// ---- typed layer --------------------------------------------------------------------------------------

void XLOperator(XLStream* s, XLOp op);

void XLAttrUByte(XLStream* s, XLAttr id, uint8_t value);
template <XLEnumeration E>
void XLAttrUByte(XLStream* s, XLAttr id, E value) {
  XLAttrUByte(s, id, XLCode(value));
}
void XLAttrUInt16(XLStream* s, XLAttr id, uint16_t value);
void XLAttrUInt32(XLStream* s, XLAttr id, uint32_t value);
void XLAttrSInt16(XLStream* s, XLAttr id, int16_t value);
void XLAttrSInt32(XLStream* s, XLAttr id, int32_t value);
void XLAttrReal32(XLStream* s, XLAttr id, float value);

void XLAttrUByteXY(XLStream* s, XLAttr id, uint8_t x, uint8_t y);
void XLAttrUInt16XY(XLStream* s, XLAttr id, uint16_t x, uint16_t y);
void XLAttrUInt32XY(XLStream* s, XLAttr id, uint32_t x, uint32_t y);
void XLAttrSInt16XY(XLStream* s, XLAttr id, int16_t x, int16_t y);
void XLAttrSInt32XY(XLStream* s, XLAttr id, int32_t x, int32_t y);
void XLAttrReal32XY(XLStream* s, XLAttr id, float x, float y);

void XLAttrUByteBox(XLStream* s, XLAttr id, uint8_t a, uint8_t b, uint8_t c, uint8_t d);
void XLAttrUInt16Box(XLStream* s, XLAttr id, uint16_t a, uint16_t b, uint16_t c, uint16_t d);
void XLAttrUInt32Box(XLStream* s, XLAttr id, uint32_t a, uint32_t b, uint32_t c, uint32_t d);
void XLAttrSInt16Box(XLStream* s, XLAttr id, int16_t a, int16_t b, int16_t c, int16_t d);
void XLAttrSInt32Box(XLStream* s, XLAttr id, int32_t a, int32_t b, int32_t c, int32_t d);
void XLAttrReal32Box(XLStream* s, XLAttr id, float a, float b, float c, float d);

// Arrays of up to 65535 elements.
void XLAttrUByteArray(XLStream* s, XLAttr id, const uint8_t* elements, uint16_t count);
void XLAttrUInt16Array(XLStream* s, XLAttr id, const uint16_t* elements, uint16_t count);
void XLAttrUInt32Array(XLStream* s, XLAttr id, const uint32_t* elements, uint16_t count);
void XLAttrSInt16Array(XLStream* s, XLAttr id, const int16_t* elements, uint16_t count);
void XLAttrSInt32Array(XLStream* s, XLAttr id, const int32_t* elements, uint16_t count);
void XLAttrReal32Array(XLStream* s, XLAttr id, const float* elements, uint16_t count);
// A text as a ubyte array; a text longer than 65535 bytes is cut there.
void XLAttrUByteArray(XLStream* s, XLAttr id, std::string_view text);

// VUExtension: XLVendorPrefix and the function code.
void XLAttrVUExtension(XLStream* s, uint16_t function);

// ---- named writers --------------------------------------------------------------------------------------

struct XLBox16 {
  int16_t left = 0, top = 0, right = 0, bottom = 0;
};
struct XLPoint16 {
  int16_t x = 0, y = 0;
};

// Session, pages and data sources.
void XLOpBeginSession(XLStream* s, uint16_t unitsX, uint16_t unitsY, XLMeasure measure, XLErrorReport errorReport);
void XLOpEndSession(XLStream* s);

// BeginPage's attributes; those without a value are left out.
struct XLPageSetup {
  struct Custom {
    float width = 0.0f;   // in the units
    float height = 0.0f;
    XLMeasure units = XLMeasure::Inch;
  };
  XLOrientation orientation = XLOrientation::Portrait;
  // Duplex binding, or simplex printing.
  std::optional<std::variant<XLDuplexPageMode, XLSimplexPageMode>> sides;
  std::optional<uint8_t> mediaSource;
  std::string_view mediaType;  // empty: none
  // A named media size, a custom size (real32_xy) or none.
  std::variant<std::monostate, std::string_view, Custom> mediaSize;
};
// Orientation, DuplexPageMode or SimplexPageMode, MediaSource, MediaType, MediaSize or CustomMediaSize
// and CustomMediaSizeUnits, then BeginPage.
void XLOpBeginPage(XLStream* s, const XLPageSetup& page);
void XLOpEndPage(XLStream* s, uint16_t pageCopies);
void XLOpOpenDataSource(XLStream* s, XLSourceType sourceType, XLDataOrg dataOrg);
void XLOpCloseDataSource(XLStream* s);
void XLOpRemoveFont(XLStream* s, const uint8_t* fontName, uint16_t nameLength);
// CommentData as a ubyte array; EchoComment asks the printer to send the data back.
void XLOpComment(XLStream* s, const uint8_t* data, uint16_t length);
void XLOpEchoComment(XLStream* s, const uint8_t* data, uint16_t length);
// PassThrough, then the bytes as embedded data with the four-byte length.
void XLOpPassThrough(XLStream* s, const uint8_t* bytes, uint32_t count);

// Vendor-unique commands: VUExtension (XLVendorPrefix and the function code), then the values.
void XLOpVendorUnique(XLStream* s, uint16_t function);
// VUAttr1 as a ubyte.
void XLOpVendorUniqueByte(XLStream* s, uint16_t function, uint8_t attr1);
// MediaSource as a ubyte array (a tray selected by name).
void XLOpVendorUniqueMediaSource(XLStream* s, uint16_t function, std::span<const uint8_t> name);
void XLOpVendorUnique1004(XLStream* s, uint8_t attr1, uint8_t attr2, uint8_t attr3);
void XLOpVendorUnique2002(XLStream* s, uint8_t attr1);
// Function codes 0x3001-0x301E by table index (below 30; a larger index writes nothing); the entry's
// level decides which of the values are written.
void XLOpVendorUniqueTable(XLStream* s, uint32_t index, uint16_t attr1, uint16_t attr2, uint16_t attr3,
                           uint16_t attr4, uint32_t attr5, uint8_t attr6, float attr7, float attr8,
                           uint16_t attr9);

// Fonts and characters. Header and glyph data follow ReadFontHeader and ReadChar.
void XLOpBeginFontHeader(XLStream* s, const uint8_t* fontName, uint16_t nameLength, uint8_t fontFormat);
void XLOpReadFontHeader(XLStream* s, uint16_t fontHeaderLength);
void XLOpEndFontHeader(XLStream* s);
void XLOpBeginChar(XLStream* s, const uint8_t* fontName, uint16_t nameLength);
void XLOpReadChar(XLStream* s, uint16_t charCode, uint32_t charDataSize);
void XLOpEndChar(XLStream* s);
void XLOpSetCharAttributes(XLStream* s, XLWritingMode writingMode);
void XLOpSetFont(XLStream* s, const uint8_t* fontName, uint16_t nameLength, float charSize,
                 uint16_t symbolSet);
void XLOpSetFontPCLSelect(XLStream* s, const uint8_t* selection, uint16_t length);
void XLOpSetCharAngle_Real32(XLStream* s, float angle);
void XLOpSetCharScale(XLStream* s, float x, float y);
void XLOpSetCharShear_Real32(XLStream* s, float x, float y);
void XLOpSetCharBoldValue(XLStream* s, float value);
void XLOpSetCharSubMode(XLStream* s, const uint8_t* modes, uint16_t count);

// Colour spaces.
void XLOpSetColorSpace(XLStream* s, XLColorSpace colorSpace);
void XLOpSetColorSpacePalette(XLStream* s, XLColorSpace colorSpace, XLColorDepth paletteDepth,
                              const uint8_t* paletteData, uint16_t length);

// Colour treatment, halftoning and neutral axis: the printer's own values, per object kind (text,
// vector, raster) or for all objects.
void XLOpSetColorTreatment(XLStream* s, uint8_t colorTreatment);
void XLOpSetColorTreatmentByObject(XLStream* s, uint8_t text, uint8_t vector, uint8_t raster);
void XLOpSetHalftoneMethodDither(XLStream* s, uint16_t width, uint16_t height, XLColorDepth depth,
                                 XLDataType dataType);
void XLOpSetHalftoneMethodByObject(XLStream* s, uint8_t text, uint8_t vector, uint8_t raster);
void XLOpSetNeutralAxisByObject(XLStream* s, uint8_t text, uint8_t vector, uint8_t raster);
void XLOpSetAdaptiveHalftoning(XLStream* s, uint8_t allObjectTypes);
void XLOpSetAdaptiveHalftoningByObject(XLStream* s, uint8_t text, uint8_t vector, uint8_t raster);
void XLOpSetColorTrapping(XLStream* s, uint8_t allObjectTypes);

// Brush and pen sources. The null sources write NullBrush / NullPen 0.
void XLOpSetBrushSourceGray(XLStream* s, uint8_t grayLevel);
void XLOpSetBrushSourceNull(XLStream* s);
void XLOpSetBrushSourcePattern(XLStream* s, int16_t patternId);
void XLOpSetBrushSourceRGB(XLStream* s, const uint8_t* rgb, uint16_t count);
void XLOpSetPenSourceGray(XLStream* s, uint8_t grayLevel);
void XLOpSetPenSourceNull(XLStream* s);
void XLOpSetPenSourcePattern(XLStream* s, int16_t patternId);
void XLOpSetPenSourceRGB(XLStream* s, const uint8_t* rgb, uint16_t count);
void XLOpSetROP(XLStream* s, uint8_t rop3);
void XLOpSetPatternTxMode(XLStream* s, XLTxMode txMode);
void XLOpSetSourceTxMode(XLStream* s, XLTxMode txMode);

// Page transform and clipping.
void XLOpSetPageDefaultCTM(XLStream* s);
void XLOpSetPageOrigin_SInt16(XLStream* s, int16_t x, int16_t y);
void XLOpSetPageRotation(XLStream* s, int16_t angle);
void XLOpSetPageScale(XLStream* s, float x, float y);
void XLOpSetClipReplace(XLStream* s, XLClipRegion clipRegion);
void XLOpSetClipRectangle_SInt16(XLStream* s, int16_t left, int16_t top, int16_t right, int16_t bottom,
                                 XLClipRegion clipRegion);
void XLOpSetClipToPage(XLStream* s);
void XLOpSetClipMode(XLStream* s, XLClipMode clipMode);

// Lines and fills. The solid form writes SolidLine 0.
void XLOpSetFillMode(XLStream* s, XLFillMode fillMode);
void XLOpSetLineDash(XLStream* s, const uint16_t* dashes, uint16_t count, uint16_t dashOffset);
void XLOpSetLineDashSolid(XLStream* s);
void XLOpSetLineCap(XLStream* s, XLLineCap lineCap);
void XLOpSetLineJoin(XLStream* s, XLLineJoin lineJoin);
void XLOpSetMiterLimit(XLStream* s, uint16_t miterLength);
void XLOpSetPenWidth(XLStream* s, uint16_t penWidth);

// Paths. The points of the ...Points forms follow as embedded data.
void XLOpNewPath(XLStream* s);
void XLOpCloseSubPath(XLStream* s);
void XLOpPaintPath(XLStream* s);
void XLOpSetCursor_SInt16(XLStream* s, int16_t x, int16_t y);
void XLOpLinePath_SInt16(XLStream* s, int16_t x, int16_t y);
void XLOpLineRelPathPoints(XLStream* s, uint16_t numberOfPoints, XLDataType pointType);
void XLOpBezierPath_SInt16(XLStream* s, XLPoint16 control1, XLPoint16 control2, XLPoint16 end);
void XLOpBezierPathPoints(XLStream* s, uint16_t numberOfPoints, XLDataType pointType);
void XLOpBezierRelPathPoints(XLStream* s, uint16_t numberOfPoints, XLDataType pointType);
void XLOpRectanglePath_SInt16(XLStream* s, XLBox16 box);
void XLOpEllipsePath_SInt16(XLStream* s, XLBox16 box);
void XLOpRoundRectanglePath_SInt16(XLStream* s, XLBox16 box, uint16_t ellipseWidth, uint16_t ellipseHeight);
// Shapes cut from the ellipse in the box by the rays to start and end.
void XLOpArcPath_SInt16(XLStream* s, XLBox16 box, XLPoint16 start, XLPoint16 end, XLArcDirection direction);
void XLOpChordPath_SInt16(XLStream* s, XLBox16 box, XLPoint16 start, XLPoint16 end);
void XLOpPiePath_SInt16(XLStream* s, XLBox16 box, XLPoint16 start, XLPoint16 end);

// Text: TextData, then XSpacingData and YSpacingData when given (count values each, null when absent).
// A single spacing array whose values all lie in 0..255 goes as a ubyte array of low bytes, otherwise
// as a sint16 array; both arrays together are sint16 arrays.
void XLOpText(XLStream* s, const uint8_t* codes, uint16_t count, const int16_t* xSpacing,
              const int16_t* ySpacing);
void XLOpText(XLStream* s, const uint16_t* codes, uint16_t count, const int16_t* xSpacing,
              const int16_t* ySpacing);

// Images and raster patterns. Image and pattern data follow ReadImage and ReadRastPattern.
void XLOpBeginImage_UInt16(XLStream* s, XLColorMapping colorMapping, XLColorDepth colorDepth,
                           uint16_t sourceWidth, uint16_t sourceHeight, uint16_t destinationWidth,
                           uint16_t destinationHeight);
void XLOpReadImage_UInt16(XLStream* s, uint16_t startLine, uint16_t blockHeight, XLCompressMode compressMode);
void XLOpEndImage(XLStream* s);
void XLOpBeginRastPattern_UInt16(XLStream* s, XLColorMapping colorMapping, XLColorDepth colorDepth,
                                 uint16_t sourceWidth, uint16_t sourceHeight, uint16_t destinationWidth,
                                 uint16_t destinationHeight, int16_t patternDefineId,
                                 XLPatternPersistence persistence);
void XLOpReadRastPattern_UInt16(XLStream* s, uint16_t startLine, uint16_t blockHeight,
                                XLCompressMode compressMode);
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
