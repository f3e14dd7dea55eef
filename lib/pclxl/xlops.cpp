#include "pclxl/xlops.h"

#include <iterator>

namespace {

using namespace xlattr;

void UByteAttr(XLStream* s, uint8_t id, uint8_t v) {
  XLWriteUByte(s, v);
  XLWriteAttributeId(s, id);
}
void UInt16Attr(XLStream* s, uint8_t id, uint16_t v) {
  XLWriteUInt16(s, v);
  XLWriteAttributeId(s, id);
}
void UInt32Attr(XLStream* s, uint8_t id, uint32_t v) {
  XLWriteUInt32(s, v);
  XLWriteAttributeId(s, id);
}
void SInt16Attr(XLStream* s, uint8_t id, int16_t v) {
  XLWriteSInt16(s, v);
  XLWriteAttributeId(s, id);
}
void Real32Attr(XLStream* s, uint8_t id, float v) {
  XLWriteReal32(s, v);
  XLWriteAttributeId(s, id);
}

void UInt16XYAttr(XLStream* s, uint8_t id, uint16_t x, uint16_t y) {
  XLWriteUInt16XY(s, x, y);
  XLWriteAttributeId(s, id);
}
void Real32XYAttr(XLStream* s, uint8_t id, float x, float y) {
  XLWriteReal32XY(s, x, y);
  XLWriteAttributeId(s, id);
}
void UByteArrayAttr(XLStream* s, uint8_t id, const uint8_t* e, uint16_t n) {
  XLWriteUByteArray(s, e, n);
  XLWriteAttributeId(s, id);
}
void Real32ArrayAttr(XLStream* s, uint8_t id, const float* e, uint16_t n) {
  XLWriteReal32Array(s, e, n);
  XLWriteAttributeId(s, id);
}

void ByObject(XLStream* s, uint8_t text, uint8_t vector, uint8_t raster) {
  UByteAttr(s, TextObjects, text);
  UByteAttr(s, VectorObjects, vector);
  UByteAttr(s, RasterObjects, raster);
}

// An operator with one attribute (or the three per-object values).
void UByteOp(XLStream* s, uint8_t id, uint8_t v, uint8_t op) {
  UByteAttr(s, id, v);
  XLWriteOperator(s, op);
}
void UInt16Op(XLStream* s, uint8_t id, uint16_t v, uint8_t op) {
  UInt16Attr(s, id, v);
  XLWriteOperator(s, op);
}
void UInt32Op(XLStream* s, uint8_t id, uint32_t v, uint8_t op) {
  UInt32Attr(s, id, v);
  XLWriteOperator(s, op);
}
void SInt16Op(XLStream* s, uint8_t id, int16_t v, uint8_t op) {
  SInt16Attr(s, id, v);
  XLWriteOperator(s, op);
}
void Real32Op(XLStream* s, uint8_t id, float v, uint8_t op) {
  Real32Attr(s, id, v);
  XLWriteOperator(s, op);
}
void Real32XYOp(XLStream* s, uint8_t id, float x, float y, uint8_t op) {
  Real32XYAttr(s, id, x, y);
  XLWriteOperator(s, op);
}
void UByteArrayOp(XLStream* s, uint8_t id, const uint8_t* e, uint16_t n, uint8_t op) {
  UByteArrayAttr(s, id, e, n);
  XLWriteOperator(s, op);
}
void ByObjectOp(XLStream* s, uint8_t text, uint8_t vector, uint8_t raster, uint8_t op) {
  ByObject(s, text, vector, raster);
  XLWriteOperator(s, op);
}

void VUExtensionAttr(XLStream* s, uint16_t function) {
  UInt32Attr(s, VUExtension, XLVendorUniqueCode(function));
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

void TextTail(XLStream* s, uint8_t op, uint16_t n, const int16_t* x, const int16_t* y) {
  const bool alone = (x == nullptr) != (y == nullptr);
  if (x != nullptr) SpacingAttr(s, XSpacingData, x, n, alone);
  if (y != nullptr) SpacingAttr(s, YSpacingData, y, n, alone);
  XLWriteOperator(s, op);
}

void Text8(XLStream* s, uint8_t op, const uint8_t* codes, uint16_t n, const int16_t* x, const int16_t* y) {
  UByteArrayAttr(s, TextData, codes, n);
  TextTail(s, op, n, x, y);
}

void Text16(XLStream* s, uint8_t op, const uint16_t* codes, uint16_t n, const int16_t* x, const int16_t* y) {
  XLWriteUInt16Array(s, codes, n);
  XLWriteAttributeId(s, TextData);
  TextTail(s, op, n, x, y);
}

void BeginPageHead(XLStream* s, uint8_t orientation, uint8_t mediaSize) {
  UByteAttr(s, Orientation, orientation);
  UByteAttr(s, MediaSize, mediaSize);
}

void BeginPageCustomHead(XLStream* s, uint8_t orientation, uint16_t width, uint16_t height, uint8_t units) {
  UByteAttr(s, Orientation, orientation);
  UInt16XYAttr(s, CustomMediaSize, width, height);
  UByteAttr(s, CustomMediaSizeUnits, units);
}

void TypeSourceTail(XLStream* s, const uint8_t* mediaType, uint16_t typeLength, uint8_t mediaSource) {
  UByteArrayAttr(s, MediaType, mediaType, typeLength);
  UByteAttr(s, MediaSource, mediaSource);
  XLWriteOperator(s, xlop::BeginPage);
}

void SourceTail(XLStream* s, uint8_t mediaSource) { UByteOp(s, MediaSource, mediaSource, xlop::BeginPage); }

// VUAttr1 (ubyte) and VUAttr2 (uint16) after the extension code.
void VUByteWord(XLStream* s, uint16_t function, uint8_t attr1, uint16_t attr2) {
  VUExtensionAttr(s, function);
  UByteAttr(s, VUAttr1, attr1);
  UInt16Attr(s, VUAttr2, attr2);
  XLWriteOperator(s, xlop::VendorUnique);
}

// Vendor-unique table entries: function code and level.
struct VUEntry {
  uint16_t function;
  uint8_t level;
};
constexpr VUEntry kVUTable[30] = {
    {0x301B, 5}, {0x301C, 5}, {0x301D, 5}, {0x301E, 5}, {0x3001, 4}, {0x3002, 4}, {0x3003, 4}, {0x3004, 4},
    {0x3005, 4}, {0x3006, 4}, {0x3007, 4}, {0x3008, 4}, {0x3009, 3}, {0x300A, 2}, {0x300B, 3}, {0x300C, 1},
    {0x300D, 2}, {0x300E, 1}, {0x300F, 1}, {0x3010, 3}, {0x3011, 3}, {0x3012, 3}, {0x3013, 3}, {0x3014, 3},
    {0x3015, 3}, {0x3016, 3}, {0x3017, 3}, {0x3018, 3}, {0x3019, 3}, {0x301A, 5},
};

bool AllBytes(const uint16_t* values, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i) {
    if (values[i] > 255) return false;
  }
  return true;
}

// Scan-line batch header words.
enum : int {
  kCapacity = 0,
  kWriteIndex = 1,
  kFirstRecord = 2,
  kDataLength = 3,
  kLines = 4,
  kHeaderWords = 5
};

}  // namespace

void XLOpBeginSession(XLStream* s, uint16_t unitsX, uint16_t unitsY, uint8_t measure, uint8_t errorReport) {
  UInt16XYAttr(s, UnitsPerMeasure, unitsX, unitsY);
  UByteAttr(s, Measure, measure);
  UByteAttr(s, ErrorReport, errorReport);
  XLWriteOperator(s, xlop::BeginSession);
}
void XLOpBeginSessionNoErrorReport(XLStream* s, uint16_t unitsX, uint16_t unitsY, uint8_t measure) {
  UInt16XYAttr(s, UnitsPerMeasure, unitsX, unitsY);
  UByteAttr(s, Measure, measure);
  XLWriteOperator(s, xlop::BeginSession);
}
void XLOpEndSession(XLStream* s) { XLWriteOperator(s, xlop::EndSession); }

void XLOpBeginPage(XLStream* s, uint8_t orientation, uint8_t mediaSize) {
  BeginPageHead(s, orientation, mediaSize);
  XLWriteOperator(s, xlop::BeginPage);
}
void XLOpBeginPageSource(XLStream* s, uint8_t orientation, uint8_t mediaSize, uint8_t mediaSource) {
  BeginPageHead(s, orientation, mediaSize);
  SourceTail(s, mediaSource);
}
void XLOpBeginPageTypeSource(XLStream* s, uint8_t orientation, uint8_t mediaSize, const uint8_t* mediaType,
                             uint16_t typeLength, uint8_t mediaSource) {
  BeginPageHead(s, orientation, mediaSize);
  TypeSourceTail(s, mediaType, typeLength, mediaSource);
}
void XLOpBeginPageCustom(XLStream* s, uint8_t orientation, uint16_t width, uint16_t height, uint8_t units) {
  BeginPageCustomHead(s, orientation, width, height, units);
  XLWriteOperator(s, xlop::BeginPage);
}
void XLOpBeginPageCustomSource(XLStream* s, uint8_t orientation, uint16_t width, uint16_t height,
                               uint8_t units, uint8_t mediaSource) {
  BeginPageCustomHead(s, orientation, width, height, units);
  SourceTail(s, mediaSource);
}
void XLOpBeginPageCustomTypeSource(XLStream* s, uint8_t orientation, uint16_t width, uint16_t height,
                                   uint8_t units, const uint8_t* mediaType, uint16_t typeLength,
                                   uint8_t mediaSource) {
  BeginPageCustomHead(s, orientation, width, height, units);
  TypeSourceTail(s, mediaType, typeLength, mediaSource);
}

void XLOpEndPageNoCopies(XLStream* s) { XLWriteOperator(s, xlop::EndPage); }
void XLOpEndPage(XLStream* s, uint16_t pageCopies) { UInt16Op(s, PageCopies, pageCopies, xlop::EndPage); }
void XLOpEndPageCopiesSource(XLStream* s, uint16_t pageCopies, uint8_t mediaSource) {
  UInt16Attr(s, PageCopies, pageCopies);
  UByteAttr(s, MediaSource, mediaSource);
  XLWriteOperator(s, xlop::EndPage);
}
void XLOpEndPageSource(XLStream* s, uint8_t mediaSource) {
  UByteOp(s, MediaSource, mediaSource, xlop::EndPage);
}

void XLOpComment(XLStream* s, const uint8_t* data, uint16_t length) {
  UByteArrayOp(s, CommentData, data, length, xlop::Comment);
}
void XLOpEchoComment(XLStream* s, const uint8_t* data, uint16_t length) {
  UByteArrayOp(s, CommentData, data, length, xlop::EchoComment);
}
void XLOpOpenDataSource(XLStream* s, uint8_t sourceType, uint8_t dataOrg) {
  UByteAttr(s, SourceType, sourceType);
  UByteAttr(s, DataOrg, dataOrg);
  XLWriteOperator(s, xlop::OpenDataSource);
}
void XLOpOpenDataSourceNoDataOrg(XLStream* s, uint8_t sourceType) {
  UByteOp(s, SourceType, sourceType, xlop::OpenDataSource);
}
void XLOpCloseDataSource(XLStream* s) { XLWriteOperator(s, xlop::CloseDataSource); }
void XLOpQuery(XLStream* s, const uint8_t* key, uint16_t length) {
  UByteArrayOp(s, QueryKey, key, length, xlop::Query);
}

void XLOpVendorUnique1001(XLStream* s, uint8_t attr1, uint16_t attr2) { VUByteWord(s, 0x1001, attr1, attr2); }
void XLOpVendorUnique1002(XLStream* s, uint8_t attr1, uint16_t attr2) { VUByteWord(s, 0x1002, attr1, attr2); }
void XLOpVendorUnique1003(XLStream* s, uint8_t attr2, uint16_t attr1, const uint8_t* data, uint32_t length) {
  VUExtensionAttr(s, 0x1003);
  UByteAttr(s, VUAttr2, attr2);
  UInt16Attr(s, VUAttr1, attr1);
  UInt32Attr(s, VUDataLength, length);
  XLWriteOperator(s, xlop::VendorUnique);
  XLWriteRawBytes(s, data, length);
}
void XLOpVendorUnique1004(XLStream* s, uint8_t attr1, uint8_t attr2, uint8_t attr3) {
  VUExtensionAttr(s, 0x1004);
  UByteAttr(s, VUAttr1, attr1);
  UByteAttr(s, VUAttr2, attr2);
  UByteAttr(s, VUAttr3, attr3);
  XLWriteOperator(s, xlop::VendorUnique);
}
void XLOpVendorUnique2001(XLStream* s, uint8_t attr1, uint8_t attr2) {
  VUExtensionAttr(s, 0x2001);
  UByteAttr(s, VUAttr1, attr1);
  UByteAttr(s, VUAttr2, attr2);
  XLWriteOperator(s, xlop::VendorUnique);
}
void XLOpVendorUnique2002(XLStream* s, uint8_t attr1) {
  VUExtensionAttr(s, 0x2002);
  UByteAttr(s, VUAttr1, attr1);
  XLWriteOperator(s, xlop::VendorUnique);
}
void XLOpVendorUniqueTable(XLStream* s, uint32_t index, uint16_t attr1, uint16_t attr2, uint16_t attr3,
                           uint16_t attr4, uint32_t attr5, uint8_t attr6, float attr7, float attr8,
                           uint16_t attr9) {
  // An index past the table has no entry to read: nothing is written.
  if (index >= std::size(kVUTable)) return;
  const VUEntry& e = kVUTable[index];
  VUExtensionAttr(s, e.function);
  if (e.level < 5) UInt32Attr(s, VUAttr5, attr5);
  if (e.level < 4) {
    UInt16Attr(s, VUAttr4, attr4);
    UInt16Attr(s, VUAttr3, attr3);
    UInt16Attr(s, VUAttr2, attr2);
    UInt16Attr(s, VUAttr1, attr1);
  }
  if (e.level < 3) UByteAttr(s, VUAttr6, attr6);
  if (e.level <= 1) {
    Real32Attr(s, VUAttr8, attr8);
    Real32Attr(s, VUAttr7, attr7);
  } else if (e.level == 2) {
    UInt16Attr(s, VUAttr9, attr9);
  }
  XLWriteOperator(s, xlop::VendorUnique);
}

void XLOpBeginStream(XLStream* s, const uint8_t* name, uint16_t length) {
  UByteArrayOp(s, StreamName, name, length, xlop::BeginStream);
}
void XLOpReadStream(XLStream* s, uint32_t streamDataLength) {
  UInt32Op(s, StreamDataLength, streamDataLength, xlop::ReadStream);
}
void XLOpEndStream(XLStream* s) { XLWriteOperator(s, xlop::EndStream); }
void XLOpExecStream(XLStream* s, const uint8_t* name, uint16_t length) {
  UByteArrayOp(s, StreamName, name, length, xlop::ExecStream);
}
void XLOpRemoveStream(XLStream* s, const uint8_t* name, uint16_t length) {
  UByteArrayOp(s, StreamName, name, length, xlop::RemoveStream);
}
void XLOpPopGS(XLStream* s) { XLWriteOperator(s, xlop::PopGS); }
void XLOpPushGS(XLStream* s) { XLWriteOperator(s, xlop::PushGS); }

void XLOpBeginFontHeader(XLStream* s, const uint8_t* fontName, uint16_t nameLength, uint8_t fontFormat) {
  UByteArrayAttr(s, FontName, fontName, nameLength);
  UByteAttr(s, FontFormat, fontFormat);
  XLWriteOperator(s, xlop::BeginFontHeader);
}
void XLOpReadFontHeader(XLStream* s, uint16_t fontHeaderLength) {
  UInt16Op(s, FontHeaderLength, fontHeaderLength, xlop::ReadFontHeader);
}
void XLOpEndFontHeader(XLStream* s) { XLWriteOperator(s, xlop::EndFontHeader); }
void XLOpBeginChar(XLStream* s, const uint8_t* fontName, uint16_t nameLength) {
  UByteArrayOp(s, FontName, fontName, nameLength, xlop::BeginChar);
}
void XLOpReadChar(XLStream* s, uint16_t charCode, uint32_t charDataSize) {
  UInt16Attr(s, CharCode, charCode);
  UInt32Attr(s, CharDataSize, charDataSize);
  XLWriteOperator(s, xlop::ReadChar);
}
void XLOpEndChar(XLStream* s) { XLWriteOperator(s, xlop::EndChar); }
void XLOpRemoveFont(XLStream* s, const uint8_t* fontName, uint16_t nameLength) {
  UByteArrayOp(s, FontName, fontName, nameLength, xlop::RemoveFont);
}
void XLOpSetCharAttributes(XLStream* s, uint8_t writingMode) {
  UByteOp(s, WritingMode, writingMode, xlop::SetCharAttributes);
}
void XLOpSetFont(XLStream* s, const uint8_t* fontName, uint16_t nameLength, float charSize,
                 uint16_t symbolSet) {
  UByteArrayAttr(s, FontName, fontName, nameLength);
  Real32Attr(s, CharSize, charSize);
  UInt16Attr(s, SymbolSet, symbolSet);
  XLWriteOperator(s, xlop::SetFont);
}
void XLOpSetFontPCLSelect(XLStream* s, const uint8_t* selection, uint16_t length) {
  UByteArrayOp(s, PCLSelectFont, selection, length, xlop::SetFont);
}
void XLOpSetCharAngle_SInt16(XLStream* s, int16_t angle) {
  SInt16Op(s, CharAngle, angle, xlop::SetCharAngle);
}
void XLOpSetCharAngle_Real32(XLStream* s, float angle) { Real32Op(s, CharAngle, angle, xlop::SetCharAngle); }
void XLOpSetCharScale(XLStream* s, float x, float y) { Real32XYOp(s, CharScale, x, y, xlop::SetCharScale); }
void XLOpSetCharShear_SInt16(XLStream* s, int16_t x, int16_t y) {
  XLWriteSInt16XY(s, x, y);
  XLWriteAttributeId(s, CharShear);
  XLWriteOperator(s, xlop::SetCharShear);
}
void XLOpSetCharShear_Real32(XLStream* s, float x, float y) {
  Real32XYOp(s, CharShear, x, y, xlop::SetCharShear);
}
void XLOpSetCharBoldValue(XLStream* s, float value) {
  Real32Op(s, CharBoldValue, value, xlop::SetCharBoldValue);
}
void XLOpSetCharSubMode(XLStream* s, const uint8_t* modes, uint16_t count) {
  UByteArrayOp(s, CharSubModeArray, modes, count, xlop::SetCharSubMode);
}

void XLOpSetColorSpace(XLStream* s, uint8_t colorSpace) {
  UByteOp(s, ColorSpace, colorSpace, xlop::SetColorSpace);
}
void XLOpSetColorSpacePalette(XLStream* s, uint8_t colorSpace, uint8_t paletteDepth,
                              const uint8_t* paletteData, uint16_t length) {
  UByteAttr(s, ColorSpace, colorSpace);
  UByteAttr(s, PaletteDepth, paletteDepth);
  UByteArrayAttr(s, PaletteData, paletteData, length);
  XLWriteOperator(s, xlop::SetColorSpace);
}
void XLOpSetColorSpaceColorimetric(XLStream* s, uint8_t colorSpace, const float* chromaticities,
                                   const float* whiteReference, const float* minMax, const float* gammaGain) {
  UByteAttr(s, ColorimetricColorSpace, colorSpace);
  Real32ArrayAttr(s, XYChromaticities, chromaticities, 6);
  Real32ArrayAttr(s, WhiteReferencePoint, whiteReference, 2);
  Real32ArrayAttr(s, CRGBMinMax, minMax, 6);
  Real32ArrayAttr(s, GammaGain, gammaGain, 6);
  XLWriteOperator(s, xlop::SetColorSpace);
}
void XLOpSetColorSpaceRange(XLStream* s, uint8_t value, float r1, float r2, float r3, float r4, float r5,
                            float r6) {
  UByteAttr(s, 0x16, value);
  Real32Attr(s, 0x17, r1);
  Real32Attr(s, 0x18, r2);
  Real32Attr(s, 0x19, r3);
  Real32Attr(s, 0x1A, r4);
  Real32Attr(s, 0x1B, r5);
  Real32Attr(s, 0x1C, r6);
  XLWriteOperator(s, xlop::SetColorSpace);
}

void XLOpSetColorTreatment(XLStream* s, uint8_t colorTreatment) {
  UByteOp(s, ColorTreatment, colorTreatment, xlop::SetColorTreatment);
}
void XLOpSetColorTreatmentByObject(XLStream* s, uint8_t text, uint8_t vector, uint8_t raster) {
  ByObjectOp(s, text, vector, raster, xlop::SetColorTreatment);
}
void XLOpSetHalftoneMethodDevice(XLStream* s, uint8_t deviceMatrix) {
  UByteOp(s, DeviceMatrix, deviceMatrix, xlop::SetHalftoneMethod);
}
void XLOpSetHalftoneMethodDither(XLStream* s, uint16_t width, uint16_t height, uint8_t depth,
                                 uint8_t dataType) {
  UInt16XYAttr(s, DitherMatrixSize, width, height);
  UByteAttr(s, DitherMatrixDepth, depth);
  UByteAttr(s, DitherMatrixDataType, dataType);
  XLWriteOperator(s, xlop::SetHalftoneMethod);
}
void XLOpSetHalftoneMethodDitherOrigin(XLStream* s, uint16_t width, uint16_t height, uint8_t depth,
                                       uint8_t dataType, uint16_t originX, uint16_t originY) {
  UInt16XYAttr(s, DitherMatrixSize, width, height);
  UByteAttr(s, DitherMatrixDepth, depth);
  UByteAttr(s, DitherMatrixDataType, dataType);
  UInt16XYAttr(s, DitherOrigin, originX, originY);
  XLWriteOperator(s, xlop::SetHalftoneMethod);
}
void XLOpSetHalftoneMethodByObject(XLStream* s, uint8_t text, uint8_t vector, uint8_t raster) {
  ByObjectOp(s, text, vector, raster, xlop::SetHalftoneMethod);
}
void XLOpSetHalftoneMethodByObjectOrigin(XLStream* s, uint8_t text, uint8_t vector, uint8_t raster,
                                         uint16_t originX, uint16_t originY) {
  ByObject(s, text, vector, raster);
  UInt16XYAttr(s, DitherOrigin, originX, originY);
  XLWriteOperator(s, xlop::SetHalftoneMethod);
}
void XLOpSetNeutralAxisByObject(XLStream* s, uint8_t text, uint8_t vector, uint8_t raster) {
  ByObjectOp(s, text, vector, raster, xlop::SetNeutralAxis);
}
void XLOpSetNeutralAxisText(XLStream* s, uint8_t text) {
  UByteOp(s, TextObjects, text, xlop::SetNeutralAxis);
}
void XLOpSetNeutralAxisVector(XLStream* s, uint8_t vector) {
  UByteOp(s, VectorObjects, vector, xlop::SetNeutralAxis);
}
void XLOpSetNeutralAxisRaster(XLStream* s, uint8_t raster) {
  UByteOp(s, RasterObjects, raster, xlop::SetNeutralAxis);
}
void XLOpSetNeutralAxisAll(XLStream* s, uint8_t allObjectTypes) {
  UByteOp(s, AllObjectTypes, allObjectTypes, xlop::SetNeutralAxis);
}
void XLOpSetAdaptiveHalftoning(XLStream* s, uint8_t allObjectTypes) {
  UByteOp(s, AllObjectTypes, allObjectTypes, xlop::SetAdaptiveHalftoning);
}
void XLOpSetAdaptiveHalftoningByObject(XLStream* s, uint8_t text, uint8_t vector, uint8_t raster) {
  ByObjectOp(s, text, vector, raster, xlop::SetAdaptiveHalftoning);
}
void XLOpSetColorTrapping(XLStream* s, uint8_t allObjectTypes) {
  UByteOp(s, AllObjectTypes, allObjectTypes, xlop::SetColorTrapping);
}

// Brush and pen sources take the same attribute sets; only the null attribute differs.
#define XL_SOURCE_FORMS(Who, NullId)                                                                        \
  void XLOpSet##Who##SourceGray_Real32(XLStream* s, float grayLevel) {                                      \
    Real32Attr(s, GrayLevel, grayLevel);                                                                    \
    XLWriteOperator(s, xlop::Set##Who##Source);                                                             \
  }                                                                                                         \
  void XLOpSet##Who##SourceGray(XLStream* s, uint8_t grayLevel) {                                           \
    UByteAttr(s, GrayLevel, grayLevel);                                                                     \
    XLWriteOperator(s, xlop::Set##Who##Source);                                                             \
  }                                                                                                         \
  void XLOpSet##Who##SourceNull(XLStream* s, uint8_t value) {                                               \
    UByteAttr(s, NullId, value);                                                                            \
    XLWriteOperator(s, xlop::Set##Who##Source);                                                             \
  }                                                                                                         \
  void XLOpSet##Who##SourcePattern(XLStream* s, int16_t patternId) {                                        \
    SInt16Attr(s, PatternSelectID, patternId);                                                              \
    XLWriteOperator(s, xlop::Set##Who##Source);                                                             \
  }                                                                                                         \
  void XLOpSet##Who##SourcePatternScaled(XLStream* s, uint16_t width, uint16_t height, int16_t patternId) { \
    UInt16XYAttr(s, NewDestinationSize, width, height);                                                     \
    SInt16Attr(s, PatternSelectID, patternId);                                                              \
    XLWriteOperator(s, xlop::Set##Who##Source);                                                             \
  }                                                                                                         \
  void XLOpSet##Who##SourceRGB_Real32(XLStream* s, const float* rgb, uint16_t count) {                      \
    Real32ArrayAttr(s, RGBColor, rgb, count);                                                               \
    XLWriteOperator(s, xlop::Set##Who##Source);                                                             \
  }                                                                                                         \
  void XLOpSet##Who##SourceRGB(XLStream* s, const uint8_t* rgb, uint16_t count) {                           \
    UByteArrayAttr(s, RGBColor, rgb, count);                                                                \
    XLWriteOperator(s, xlop::Set##Who##Source);                                                             \
  }                                                                                                         \
  void XLOpSet##Who##SourcePrimary(XLStream* s, uint8_t primaryDepth, const uint8_t* primaries,             \
                                   uint16_t count) {                                                        \
    UByteAttr(s, PrimaryDepth, primaryDepth);                                                               \
    UByteArrayAttr(s, PrimaryArray, primaries, count);                                                      \
    XLWriteOperator(s, xlop::Set##Who##Source);                                                             \
  }

XL_SOURCE_FORMS(Brush, NullBrush)
XL_SOURCE_FORMS(Pen, NullPen)

void XLOpSetROP(XLStream* s, uint8_t rop3) { UByteOp(s, ROP3, rop3, xlop::SetROP); }
void XLOpSetPatternTxMode(XLStream* s, uint8_t txMode) { UByteOp(s, TxMode, txMode, xlop::SetPatternTxMode); }
void XLOpSetSourceTxMode(XLStream* s, uint8_t txMode) { UByteOp(s, TxMode, txMode, xlop::SetSourceTxMode); }

void XLOpSetPageDefaultCTM(XLStream* s) { XLWriteOperator(s, xlop::SetPageDefaultCTM); }
void XLOpSetPageRotation(XLStream* s, int16_t angle) { SInt16Op(s, PageAngle, angle, xlop::SetPageRotation); }
void XLOpSetPageRotation_Real32(XLStream* s, float angle) {
  Real32Op(s, PageAngle, angle, xlop::SetPageRotation);
}
void XLOpSetPageScale(XLStream* s, float x, float y) { Real32XYOp(s, PageScale, x, y, xlop::SetPageScale); }
void XLOpSetClipReplace(XLStream* s, uint8_t clipRegion) {
  UByteOp(s, ClipRegion, clipRegion, xlop::SetClipReplace);
}
void XLOpSetClipIntersect(XLStream* s, uint8_t clipRegion) {
  UByteOp(s, ClipRegion, clipRegion, xlop::SetClipIntersect);
}
void XLOpSetClipToPage(XLStream* s) { XLWriteOperator(s, xlop::SetClipToPage); }
void XLOpSetClipMode(XLStream* s, uint8_t clipMode) { UByteOp(s, ClipMode, clipMode, xlop::SetClipMode); }
void XLOpSetPathToClip(XLStream* s) { XLWriteOperator(s, xlop::SetPathToClip); }

void XLOpSetFillMode(XLStream* s, uint8_t fillMode) { UByteOp(s, FillMode, fillMode, xlop::SetFillMode); }
void XLOpSetLineDashStyle(XLStream* s, const uint16_t* dashes, uint16_t count) {
  XLWriteUInt16Array(s, dashes, count);
  XLWriteAttributeId(s, LineDashStyle);
  XLWriteOperator(s, xlop::SetLineDash);
}
void XLOpSetLineDash(XLStream* s, const uint16_t* dashes, uint16_t count, uint16_t dashOffset) {
  XLWriteUInt16Array(s, dashes, count);
  XLWriteAttributeId(s, LineDashStyle);
  UInt16Attr(s, DashOffset, dashOffset);
  XLWriteOperator(s, xlop::SetLineDash);
}
void XLOpSetLineDashSolid(XLStream* s, uint8_t solidLine) {
  UByteOp(s, SolidLine, solidLine, xlop::SetLineDash);
}
void XLOpSetLineCap(XLStream* s, uint8_t lineCapStyle) {
  UByteOp(s, LineCapStyle, lineCapStyle, xlop::SetLineCap);
}
void XLOpSetLineJoin(XLStream* s, uint8_t lineJoinStyle) {
  UByteOp(s, LineJoinStyle, lineJoinStyle, xlop::SetLineJoin);
}
void XLOpSetMiterLimit(XLStream* s, uint16_t miterLength) {
  UInt16Op(s, MiterLength, miterLength, xlop::SetMiterLimit);
}
void XLOpSetMiterLimit_Real32(XLStream* s, float miterLength) {
  Real32Op(s, MiterLength, miterLength, xlop::SetMiterLimit);
}
void XLOpSetPenWidth(XLStream* s, uint16_t penWidth) { UInt16Op(s, PenWidth, penWidth, xlop::SetPenWidth); }
void XLOpSetPenWidth_Real32(XLStream* s, float penWidth) {
  Real32Op(s, PenWidth, penWidth, xlop::SetPenWidth);
}

void XLOpNewPath(XLStream* s) { XLWriteOperator(s, xlop::NewPath); }
void XLOpCloseSubPath(XLStream* s) { XLWriteOperator(s, xlop::CloseSubPath); }
void XLOpPaintPath(XLStream* s) { XLWriteOperator(s, xlop::PaintPath); }
void XLOpLinePathPoints(XLStream* s, uint16_t numberOfPoints, uint8_t pointType) {
  UInt16Attr(s, NumberOfPoints, numberOfPoints);
  UByteAttr(s, PointType, pointType);
  XLWriteOperator(s, xlop::LinePath);
}
void XLOpLineRelPathPoints(XLStream* s, uint16_t numberOfPoints, uint8_t pointType) {
  UInt16Attr(s, NumberOfPoints, numberOfPoints);
  UByteAttr(s, PointType, pointType);
  XLWriteOperator(s, xlop::LineRelPath);
}
void XLOpBezierPathPoints(XLStream* s, uint16_t numberOfPoints, uint8_t pointType) {
  UInt16Attr(s, NumberOfPoints, numberOfPoints);
  UByteAttr(s, PointType, pointType);
  XLWriteOperator(s, xlop::BezierPath);
}
void XLOpBezierRelPathPoints(XLStream* s, uint16_t numberOfPoints, uint8_t pointType) {
  UInt16Attr(s, NumberOfPoints, numberOfPoints);
  UByteAttr(s, PointType, pointType);
  XLWriteOperator(s, xlop::BezierRelPath);
}

void XLOpText(XLStream* s, const uint8_t* codes, uint16_t count, const int16_t* xSpacing,
              const int16_t* ySpacing) {
  Text8(s, xlop::Text, codes, count, xSpacing, ySpacing);
}
void XLOpText(XLStream* s, const uint16_t* codes, uint16_t count, const int16_t* xSpacing,
              const int16_t* ySpacing) {
  Text16(s, xlop::Text, codes, count, xSpacing, ySpacing);
}
void XLOpTextPath(XLStream* s, const uint8_t* codes, uint16_t count, const int16_t* xSpacing,
                  const int16_t* ySpacing) {
  Text8(s, xlop::TextPath, codes, count, xSpacing, ySpacing);
}
void XLOpTextPath(XLStream* s, const uint16_t* codes, uint16_t count, const int16_t* xSpacing,
                  const int16_t* ySpacing) {
  Text16(s, xlop::TextPath, codes, count, xSpacing, ySpacing);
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
void XLOpBeginImage_UInt32(XLStream* s, uint8_t colorMapping, uint8_t colorDepth, uint32_t sourceWidth,
                           uint32_t sourceHeight, uint16_t destinationWidth, uint16_t destinationHeight) {
  UByteAttr(s, ColorMapping, colorMapping);
  UByteAttr(s, ColorDepth, colorDepth);
  UInt32Attr(s, SourceWidth, sourceWidth);
  UInt32Attr(s, SourceHeight, sourceHeight);
  UInt16XYAttr(s, DestinationSize, destinationWidth, destinationHeight);
  XLWriteOperator(s, xlop::BeginImage);
}
void XLOpReadImage_UInt16(XLStream* s, uint16_t startLine, uint16_t blockHeight, uint8_t compressMode) {
  UInt16Attr(s, StartLine, startLine);
  UInt16Attr(s, BlockHeight, blockHeight);
  UByteAttr(s, CompressMode, compressMode);
  XLWriteOperator(s, xlop::ReadImage);
}
void XLOpReadImage_UInt32(XLStream* s, uint32_t startLine, uint32_t blockHeight, uint8_t compressMode) {
  UInt32Attr(s, StartLine, startLine);
  UInt32Attr(s, BlockHeight, blockHeight);
  UByteAttr(s, CompressMode, compressMode);
  XLWriteOperator(s, xlop::ReadImage);
}
void XLOpReadImagePadded(XLStream* s, uint32_t startLine, uint32_t blockHeight, uint8_t compressMode,
                         uint8_t padBytesMultiple) {
  UInt32Attr(s, StartLine, startLine);
  UInt32Attr(s, BlockHeight, blockHeight);
  UByteAttr(s, CompressMode, compressMode);
  UByteAttr(s, PadBytesMultiple, padBytesMultiple);
  XLWriteOperator(s, xlop::ReadImage);
}
void XLOpEndImage(XLStream* s) { XLWriteOperator(s, xlop::EndImage); }
void XLOpBeginRastPattern_UInt16(XLStream* s, uint8_t colorMapping, uint8_t colorDepth, uint16_t sourceWidth,
                                 uint16_t sourceHeight, uint16_t destinationWidth, uint16_t destinationHeight,
                                 int16_t patternDefineId, uint8_t patternPersistence) {
  UByteAttr(s, ColorMapping, colorMapping);
  UByteAttr(s, ColorDepth, colorDepth);
  UInt16Attr(s, SourceWidth, sourceWidth);
  UInt16Attr(s, SourceHeight, sourceHeight);
  UInt16XYAttr(s, DestinationSize, destinationWidth, destinationHeight);
  SInt16Attr(s, PatternDefineID, patternDefineId);
  UByteAttr(s, PatternPersistence, patternPersistence);
  XLWriteOperator(s, xlop::BeginRastPattern);
}
void XLOpBeginRastPattern_UInt32(XLStream* s, uint8_t colorMapping, uint8_t colorDepth, uint32_t sourceWidth,
                                 uint32_t sourceHeight, uint32_t destinationWidth, uint32_t destinationHeight,
                                 int16_t patternDefineId) {
  UByteAttr(s, ColorMapping, colorMapping);
  UByteAttr(s, ColorDepth, colorDepth);
  UInt32Attr(s, SourceWidth, sourceWidth);
  UInt32Attr(s, SourceHeight, sourceHeight);
  XLWriteUInt32XY(s, destinationWidth, destinationHeight);
  XLWriteAttributeId(s, DestinationSize);
  SInt16Attr(s, PatternDefineID, patternDefineId);
  XLWriteOperator(s, xlop::BeginRastPattern);
}
void XLOpReadRastPattern_UInt16(XLStream* s, uint16_t startLine, uint16_t blockHeight, uint8_t compressMode) {
  UInt16Attr(s, StartLine, startLine);
  UInt16Attr(s, BlockHeight, blockHeight);
  UByteAttr(s, CompressMode, compressMode);
  XLWriteOperator(s, xlop::ReadRastPattern);
}
void XLOpReadRastPattern_UInt32(XLStream* s, uint32_t startLine, uint32_t blockHeight, uint8_t compressMode) {
  UInt32Attr(s, StartLine, startLine);
  UInt32Attr(s, BlockHeight, blockHeight);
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
void XLOpScanLineRelPairs(XLStream* s, uint16_t yStart, uint16_t xStart, const uint16_t* pairs,
                          uint16_t pairCount) {
  const uint32_t values = static_cast<uint32_t>(pairCount) * 2;
  const bool bytes = AllBytes(pairs, values);
  XLWriteOperator(s, xlop::ScanLineRel);
  XLWriteDataLength(s, values * (bytes ? 1 : 2) + 8);
  XLWriteRawByte(s, 3);
  XLWriteRawUInt16(s, xStart);
  XLWriteRawUInt16(s, yStart);
  XLWriteRawUInt16(s, pairCount);
  XLWriteRawByte(s, bytes ? 0 : 2);
  if (bytes) {
    XLWriteRawLowBytes(s, pairs, values);
  } else {
    XLWriteRawUInt16ArrayLE(s, pairs, values);
  }
}
void XLOpEndScan(XLStream* s) { XLWriteOperator(s, xlop::EndScan); }

void XLScanBatchInit(uint16_t* batch, uint16_t capacity) {
  if (capacity < 10) {
    batch[kCapacity] = 0;
    return;
  }
  batch[kCapacity] = capacity;
  batch[kWriteIndex] = kHeaderWords;
  batch[kFirstRecord] = kHeaderWords;
  batch[kDataLength] = 1;
  batch[kLines] = 0;
}

void XLScanBatchAdd(XLStream* s, uint16_t yStart, uint16_t xStart, const uint16_t* pairs, uint16_t pairCount,
                    uint16_t* batch) {
  const uint32_t values = static_cast<uint32_t>(pairCount) * 2;
  const uint32_t need = values + 4;
  const bool bytes = AllBytes(pairs, values);
  const uint32_t dataBytes = 7 + values * (bytes ? 1 : 2);
  auto fits = [&] {
    const uint32_t capacity = batch[kCapacity];
    const uint32_t used = batch[kWriteIndex];
    // The data length is a 16-bit word too: a line that would overflow it waits for the next batch.
    return capacity != 0 && used <= capacity && capacity - used >= need &&
           batch[kDataLength] + dataBytes <= UINT16_MAX;
  };
  if (!fits()) XLScanBatchFlush(s, batch);
  if (!fits()) {
    XLOpBeginScan(s);
    XLOpScanLineRelPairs(s, yStart, xStart, pairs, pairCount);
    XLOpEndScan(s);
    return;
  }
  uint16_t* record = batch + batch[kWriteIndex];
  record[0] = xStart;
  record[1] = yStart;
  record[2] = pairCount;
  record[3] = bytes ? 0 : 2;
  for (uint32_t i = 0; i < values; ++i) record[4 + i] = pairs[i];
  batch[kWriteIndex] = static_cast<uint16_t>(batch[kWriteIndex] + need);
  batch[kDataLength] = static_cast<uint16_t>(batch[kDataLength] + dataBytes);
  ++batch[kLines];
}

void XLScanBatchFlush(XLStream* s, uint16_t* batch) {
  if (batch[kCapacity] == 0 || batch[kLines] == 0) return;
  XLOpBeginScan(s);
  if (batch[kLines] > 1) UInt16Attr(s, NumberOfScanLines, batch[kLines]);
  XLWriteOperator(s, xlop::ScanLineRel);
  XLWriteDataLength(s, batch[kDataLength]);
  XLWriteRawByte(s, 3);
  uint32_t at = batch[kFirstRecord];
  for (uint16_t line = 0; line < batch[kLines]; ++line) {
    const uint16_t* record = batch + at;
    const uint32_t values = static_cast<uint32_t>(record[2]) * 2;
    XLWriteRawUInt16(s, record[0]);
    XLWriteRawUInt16(s, record[1]);
    XLWriteRawUInt16(s, record[2]);
    XLWriteRawByte(s, static_cast<uint8_t>(record[3]));
    if (record[3] == 2) {
      XLWriteRawUInt16ArrayLE(s, record + 4, values);
    } else {
      XLWriteRawLowBytes(s, record + 4, values);
    }
    at += 4 + values;
  }
  batch[kWriteIndex] = kHeaderWords;
  batch[kFirstRecord] = kHeaderWords;
  batch[kDataLength] = 1;
  batch[kLines] = 0;
  XLOpEndScan(s);
}

void XLOpPassThrough(XLStream* s, const uint8_t* bytes, uint32_t count) {
  XLWriteOperator(s, xlop::PassThrough);
  XLWriteEmbeddedData(s, bytes, count);
}

// Coordinate forms: one template per shape of attribute list, instantiated for the four coordinate
// types by XL_COORD_FORMS.

namespace {

template <typename T>
struct Coords;
template <>
struct Coords<int16_t> {
  static constexpr auto Box = &XLWriteSInt16Box;
  static constexpr auto XY = &XLWriteSInt16XY;
  static constexpr auto EllipseXY = &XLWriteUInt16XY;
};
template <>
struct Coords<uint16_t> {
  static constexpr auto Box = &XLWriteUInt16Box;
  static constexpr auto XY = &XLWriteUInt16XY;
  static constexpr auto EllipseXY = &XLWriteUInt16XY;
};
template <>
struct Coords<int32_t> {
  static constexpr auto Box = &XLWriteSInt32Box;
  static constexpr auto XY = &XLWriteSInt32XY;
  static constexpr auto EllipseXY = &XLWriteUInt32XY;
};
template <>
struct Coords<float> {
  static constexpr auto Box = &XLWriteReal32Box;
  static constexpr auto XY = &XLWriteReal32XY;
  static constexpr auto EllipseXY = &XLWriteReal32XY;
};

template <typename T>
void BoxAttr(XLStream* s, T left, T top, T right, T bottom) {
  Coords<T>::Box(s, left, top, right, bottom);
  XLWriteAttributeId(s, BoundingBox);
}

template <typename T>
void XYAttr(XLStream* s, uint8_t id, T x, T y) {
  Coords<T>::XY(s, x, y);
  XLWriteAttributeId(s, id);
}

template <typename T>
void PointOp(XLStream* s, uint8_t id, uint8_t op, T x, T y) {
  XYAttr(s, id, x, y);
  XLWriteOperator(s, op);
}

template <typename T>
void BoxOp(XLStream* s, uint8_t op, T left, T top, T right, T bottom) {
  BoxAttr(s, left, top, right, bottom);
  XLWriteOperator(s, op);
}

template <typename T>
void ClipRectangleOp(XLStream* s, T left, T top, T right, T bottom, uint8_t clipRegion) {
  BoxAttr(s, left, top, right, bottom);
  UByteAttr(s, ClipRegion, clipRegion);
  XLWriteOperator(s, xlop::SetClipRectangle);
}

// BoundingBox, StartPoint and EndPoint; ArcPath adds ArcDirection.
template <typename T>
void ArcAttrs(XLStream* s, T left, T top, T right, T bottom, T startX, T startY, T endX, T endY) {
  BoxAttr(s, left, top, right, bottom);
  XYAttr(s, StartPoint, startX, startY);
  XYAttr(s, EndPoint, endX, endY);
}

template <typename T>
void ArcOp(XLStream* s, uint8_t op, T left, T top, T right, T bottom, T startX, T startY, T endX, T endY) {
  ArcAttrs(s, left, top, right, bottom, startX, startY, endX, endY);
  XLWriteOperator(s, op);
}

template <typename T>
void ArcPathOp(XLStream* s, T left, T top, T right, T bottom, T startX, T startY, T endX, T endY,
               uint8_t direction) {
  ArcAttrs(s, left, top, right, bottom, startX, startY, endX, endY);
  UByteAttr(s, ArcDirection, direction);
  XLWriteOperator(s, xlop::ArcPath);
}

template <typename T>
void BezierOp(XLStream* s, uint8_t op, T x1, T y1, T x2, T y2, T x3, T y3) {
  XYAttr(s, ControlPoint1, x1, y1);
  XYAttr(s, ControlPoint2, x2, y2);
  XYAttr(s, EndPoint, x3, y3);
  XLWriteOperator(s, op);
}

template <typename T, typename E>
void RoundRectangleOp(XLStream* s, uint8_t op, T left, T top, T right, T bottom, E width, E height) {
  BoxAttr(s, left, top, right, bottom);
  Coords<T>::EllipseXY(s, width, height);
  XLWriteAttributeId(s, EllipseDimension);
  XLWriteOperator(s, op);
}

}  // namespace

// M(suffix, coordinate type, ellipse-dimension type, ...) for each coordinate form.
#define XL_COORD_FORMS(M, ...)               \
  M(SInt16, int16_t, uint16_t, __VA_ARGS__)  \
  M(UInt16, uint16_t, uint16_t, __VA_ARGS__) \
  M(SInt32, int32_t, uint32_t, __VA_ARGS__)  \
  M(Real32, float, float, __VA_ARGS__)

#define XL_POINT_OP(Sfx, T, E, Name, Id) \
  void XLOp##Name##_##Sfx(XLStream* s, T x, T y) { PointOp<T>(s, Id, xlop::Name, x, y); }
#define XL_BOX_OP(Sfx, T, E, Name)                                         \
  void XLOp##Name##_##Sfx(XLStream* s, T left, T top, T right, T bottom) { \
    BoxOp<T>(s, xlop::Name, left, top, right, bottom);                     \
  }
#define XL_CLIP_RECTANGLE_OP(Sfx, T, E, unused)                                                        \
  void XLOpSetClipRectangle_##Sfx(XLStream* s, T left, T top, T right, T bottom, uint8_t clipRegion) { \
    ClipRectangleOp<T>(s, left, top, right, bottom, clipRegion);                                       \
  }
#define XL_ARC_OP(Sfx, T, E, Name)                                                                   \
  void XLOp##Name##_##Sfx(XLStream* s, T left, T top, T right, T bottom, T startX, T startY, T endX, \
                          T endY) {                                                                  \
    ArcOp<T>(s, xlop::Name, left, top, right, bottom, startX, startY, endX, endY);                   \
  }
#define XL_ARC_PATH_OP(Sfx, T, E, unused)                                                                   \
  void XLOpArcPath_##Sfx(XLStream* s, T left, T top, T right, T bottom, T startX, T startY, T endX, T endY, \
                         uint8_t direction) {                                                               \
    ArcPathOp<T>(s, left, top, right, bottom, startX, startY, endX, endY, direction);                       \
  }
#define XL_BEZIER_OP(Sfx, T, E, Name)                                        \
  void XLOp##Name##_##Sfx(XLStream* s, T x1, T y1, T x2, T y2, T x3, T y3) { \
    BezierOp<T>(s, xlop::Name, x1, y1, x2, y2, x3, y3);                      \
  }
#define XL_ROUND_RECTANGLE_OP(Sfx, T, E, Name)                                                \
  void XLOp##Name##_##Sfx(XLStream* s, T left, T top, T right, T bottom, E width, E height) { \
    RoundRectangleOp<T, E>(s, xlop::Name, left, top, right, bottom, width, height);           \
  }

XL_COORD_FORMS(XL_CLIP_RECTANGLE_OP, 0)
XL_COORD_FORMS(XL_POINT_OP, SetCursor, Point)
XL_COORD_FORMS(XL_POINT_OP, SetCursorRel, Point)
XL_COORD_FORMS(XL_POINT_OP, SetPageOrigin, PageOrigin)
XL_COORD_FORMS(XL_POINT_OP, LinePath, EndPoint)
XL_COORD_FORMS(XL_POINT_OP, LineRelPath, EndPoint)
XL_COORD_FORMS(XL_ARC_PATH_OP, 0)
XL_COORD_FORMS(XL_ARC_OP, Chord)
XL_COORD_FORMS(XL_ARC_OP, ChordPath)
XL_COORD_FORMS(XL_ARC_OP, Pie)
XL_COORD_FORMS(XL_ARC_OP, PiePath)
XL_COORD_FORMS(XL_BEZIER_OP, BezierPath)
XL_COORD_FORMS(XL_BEZIER_OP, BezierRelPath)
XL_COORD_FORMS(XL_BOX_OP, Ellipse)
XL_COORD_FORMS(XL_BOX_OP, EllipsePath)
XL_COORD_FORMS(XL_BOX_OP, Rectangle)
XL_COORD_FORMS(XL_BOX_OP, RectanglePath)
XL_COORD_FORMS(XL_ROUND_RECTANGLE_OP, RoundRectangle)
XL_COORD_FORMS(XL_ROUND_RECTANGLE_OP, RoundRectanglePath)
