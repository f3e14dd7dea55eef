/*
 * Turns calls into PCL XL commands on a stream: the attributes go out first, value before
 * attribute id, and the operator that consumes them closes the list. Data belonging to an operator
 * goes after it, either from here, as with PassThrough and the scan-line pairs, or from the
 * caller. The named writers are thin sequences over the typed layer and return no result, and
 * pairing Begin and End commands is left to the caller. State between calls lives in the stream
 * and, for scan lines, in a word array the caller owns. That array needs XLScanBatchInit before
 * the first line is added and XLScanBatchFlush after the last.
 */
#include "pclxl/xlops.h"

#include <iterator>

// ---- typed layer --------------------------------------------------------------------------------------

void XLOperator(XLStream* s, XLOp op) { XLWriteOperator(s, XLCode(op)); }

// Generates the four shapes of attribute writer (single value, XY pair, box, array) for one data
// type. The type name is pasted into both the function name and the stream writer it calls, so an
// XLWrite function of each shape must exist for it. The value has to precede the id, because in
// PCL XL an attribute id applies to the value just before it.
#define XL_SCALAR_ATTR(Type, CType)                                  \
  void XLAttr##Type(XLStream* s, XLAttr id, CType value) {           \
    XLWrite##Type(s, value);                                         \
    XLWriteAttributeId(s, XLCode(id));                               \
  }                                                                  \
  void XLAttr##Type##XY(XLStream* s, XLAttr id, CType x, CType y) {  \
    XLWrite##Type##XY(s, x, y);                                      \
    XLWriteAttributeId(s, XLCode(id));                               \
  }                                                                  \
  void XLAttr##Type##Box(XLStream* s, XLAttr id, CType a, CType b, CType c, CType d) { \
    XLWrite##Type##Box(s, a, b, c, d);                               \
    XLWriteAttributeId(s, XLCode(id));                               \
  }                                                                  \
  void XLAttr##Type##Array(XLStream* s, XLAttr id, const CType* elements, uint16_t count) { \
    XLWrite##Type##Array(s, elements, count);                        \
    XLWriteAttributeId(s, XLCode(id));                               \
  }
// These instantiations must match the prototypes in the header by name and C type; a new data type
// needs a line here and its four declarations there.
XL_SCALAR_ATTR(UByte, uint8_t)
XL_SCALAR_ATTR(UInt16, uint16_t)
XL_SCALAR_ATTR(UInt32, uint32_t)
XL_SCALAR_ATTR(SInt16, int16_t)
XL_SCALAR_ATTR(SInt32, int32_t)
XL_SCALAR_ATTR(Real32, float)
#undef XL_SCALAR_ATTR

void XLAttrUByteArray(XLStream* s, XLAttr id, std::string_view text) {
  // The length is clamped before the cast because the count is 16 bits: a text of 65537 bytes
  // would otherwise wrap to a count of 1 instead of being cut at 65535.
  XLAttrUByteArray(s, id, reinterpret_cast<const uint8_t*>(text.data()),
                   static_cast<uint16_t>(text.size() > 0xFFFF ? 0xFFFF : text.size()));
}

void XLAttrVUExtension(XLStream* s, uint16_t function) {
  // The prefix and function code travel as one uint32 value. The vendor-unique writers below send
  // this attribute before their other values.
  XLAttrUInt32(s, XLAttr::VUExtension, XLVendorUniqueCode(function));
}

// ---- named writers --------------------------------------------------------------------------------------

namespace {

using A = XLAttr;

// Shared tail for settings given per object kind. The caller picks the operator, so the same three
// attributes serve colour treatment, halftone method, neutral axis and adaptive halftoning.
void ByObject(XLStream* s, uint8_t text, uint8_t vector, uint8_t raster, XLOp op) {
  XLAttrUByte(s, A::TextObjects, text);
  XLAttrUByte(s, A::VectorObjects, vector);
  XLAttrUByte(s, A::RasterObjects, raster);
  XLOperator(s, op);
}

// A single spacing array goes as ubyte low bytes when every value lies in 0..255.
void SpacingAttr(XLStream* s, XLAttr id, const int16_t* values, uint16_t n, bool alone) {
  // With a partner array the byte form is ruled out from the start and the loop does not run.
  // Otherwise the scan stops at the first value outside the range: {12, 0, 255} goes as three
  // bytes, {12, -1, 255} as three sint16 values. An empty lone array keeps the byte form.
  bool bytes = alone;
  for (uint16_t i = 0; bytes && i < n; ++i) bytes = values[i] >= 0 && values[i] <= 255;
  if (bytes) {
    // The source stays an array of 16-bit values, so this writer narrows it while writing; the
    // range test above ensures that no high byte is lost.
    XLWriteUByteArrayFromShorts(s, values, n);
    XLWriteAttributeId(s, XLCode(id));
  } else {
    XLAttrSInt16Array(s, id, values, n);
  }
}

void TextTail(XLStream* s, uint16_t n, const int16_t* x, const int16_t* y) {
  // True when exactly one of the arrays is present. With both, each is sent as sint16 even if its
  // values would fit in bytes; with neither, the flag is false and no spacing attribute is
  // written.
  const bool alone = (x == nullptr) != (y == nullptr);
  if (x != nullptr) SpacingAttr(s, A::XSpacingData, x, n, alone);
  if (y != nullptr) SpacingAttr(s, A::YSpacingData, y, n, alone);
  XLOperator(s, XLOp::Text);
}

// Common attributes of the arc, chord and pie writers. It stops short of the operator so that the
// arc can still add its direction.
void BoxWithEnds(XLStream* s, XLBox16 box, XLPoint16 start, XLPoint16 end) {
  XLAttrSInt16Box(s, A::BoundingBox, box.left, box.top, box.right, box.bottom);
  XLAttrSInt16XY(s, A::StartPoint, start.x, start.y);
  XLAttrSInt16XY(s, A::EndPoint, end.x, end.y);
}

// Writes the count and type of the points but not the points themselves. The operator comes last,
// so the caller's embedded data can follow directly and must agree with both values.
void Points(XLStream* s, uint16_t numberOfPoints, XLDataType pointType, XLOp op) {
  XLAttrUInt16(s, A::NumberOfPoints, numberOfPoints);
  XLAttrUByte(s, A::PointType, pointType);
  XLOperator(s, op);
}

// Common attributes of images and raster patterns, without the operator: a pattern still has to
// add its id and persistence before its own Begin operator.
void ImageHead(XLStream* s, XLColorMapping colorMapping, XLColorDepth colorDepth, uint16_t sourceWidth,
               uint16_t sourceHeight, uint16_t destinationWidth, uint16_t destinationHeight) {
  XLAttrUByte(s, A::ColorMapping, colorMapping);
  XLAttrUByte(s, A::ColorDepth, colorDepth);
  XLAttrUInt16(s, A::SourceWidth, sourceWidth);
  XLAttrUInt16(s, A::SourceHeight, sourceHeight);
  XLAttrUInt16XY(s, A::DestinationSize, destinationWidth, destinationHeight);
}

// Announces a run of blockHeight lines beginning at startLine and ends with the operator, so that
// the caller's line data comes next. Images and raster patterns differ here just in the operator
// passed.
void Block(XLStream* s, uint16_t startLine, uint16_t blockHeight, XLCompressMode compressMode, XLOp op) {
  XLAttrUInt16(s, A::StartLine, startLine);
  XLAttrUInt16(s, A::BlockHeight, blockHeight);
  XLAttrUByte(s, A::CompressMode, compressMode);
  XLOperator(s, op);
}

// Vendor-unique table entries: function code and level.
struct VUEntry {
  uint16_t function;
  // Selects how many values accompany the function code. It runs backwards: 5 sends none, and
  // lower levels send more.
  uint8_t level;
};
// The position in this table is the index callers pass, so entries must not be reordered. The
// codes do not start at the lowest: indexes 0 to 3 are 0x301B to 0x301E, and from index 4 on the
// codes run from 0x3001 to 0x301A. Index 13, for example, is 0x300A with level 2.
constexpr VUEntry kVUTable[30] = {
    {0x301B, 5}, {0x301C, 5}, {0x301D, 5}, {0x301E, 5}, {0x3001, 4}, {0x3002, 4}, {0x3003, 4}, {0x3004, 4},
    {0x3005, 4}, {0x3006, 4}, {0x3007, 4}, {0x3008, 4}, {0x3009, 3}, {0x300A, 2}, {0x300B, 3}, {0x300C, 1},
    {0x300D, 2}, {0x300E, 1}, {0x300F, 1}, {0x3010, 3}, {0x3011, 3}, {0x3012, 3}, {0x3013, 3}, {0x3014, 3},
    {0x3015, 3}, {0x3016, 3}, {0x3017, 3}, {0x3018, 3}, {0x3019, 3}, {0x301A, 5},
};

// Decides whether a line's values can be sent as single bytes. An empty list counts as fitting, so
// a line without pairs takes the byte form.
bool AllBytes(const uint16_t* values, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i) {
    if (values[i] > 255) return false;
  }
  return true;
}

// Scan-line batch header words.
enum : int {
  // Size of the whole array in words, these header words included.
  kCapacity = 0,
  // Index of the next free word, counted from the start of the array rather than from the first
  // record.
  kWriteIndex = 1,
  kFirstRecord = 2,
  // Bytes the ScanLineRel data will occupy when written, which differs from the words used in the
  // array because byte-sized values are still stored one per word.
  kDataLength = 3,
  kLines = 4,
  // Records start right after the header, so adding a header word means raising this value too.
  kHeaderWords = 5
};

}  // namespace

void XLOpBeginSession(XLStream* s, uint16_t unitsX, uint16_t unitsY, XLMeasure measure, XLErrorReport errorReport) {
  XLAttrUInt16XY(s, A::UnitsPerMeasure, unitsX, unitsY);
  XLAttrUByte(s, A::Measure, measure);
  XLAttrUByte(s, A::ErrorReport, errorReport);
  XLOperator(s, XLOp::BeginSession);
}
void XLOpEndSession(XLStream* s) { XLOperator(s, XLOp::EndSession); }

void XLOpBeginPage(XLStream* s, const XLPageSetup& page) {
  // Orientation is the one attribute written unconditionally; the others depend on what the page
  // setup holds.
  XLAttrUByte(s, A::Orientation, page.orientation);
  if (page.sides) {
    // The optional is tested first because the variant inside may be read only when it is present.
    // The variant has two alternatives, so a failed duplex test means simplex.
    if (const auto* duplex = std::get_if<XLDuplexPageMode>(&*page.sides)) {
      XLAttrUByte(s, A::DuplexPageMode, *duplex);
    } else {
      XLAttrUByte(s, A::SimplexPageMode, std::get<XLSimplexPageMode>(*page.sides));
    }
  }
  if (page.mediaSource) XLAttrUByte(s, A::MediaSource, *page.mediaSource);
  // An empty media type means that none was given. A named media size is treated differently
  // below: its presence in the variant decides, so an empty name would still be written as an
  // array of length 0.
  if (!page.mediaType.empty()) XLAttrUByteArray(s, A::MediaType, page.mediaType);
  if (const auto* name = std::get_if<std::string_view>(&page.mediaSize)) {
    // The name and the custom size exclude each other because they share one variant. When it
    // holds monostate, neither branch runs and no size attribute is sent.
    XLAttrUByteArray(s, A::MediaSize, *name);
  } else if (const auto* custom = std::get_if<XLPageSetup::Custom>(&page.mediaSize)) {
    XLAttrReal32XY(s, A::CustomMediaSize, custom->width, custom->height);
    // Width and height have no meaning without their units, so the two attributes are written as a
    // pair.
    XLAttrUByte(s, A::CustomMediaSizeUnits, custom->units);
  }
  XLOperator(s, XLOp::BeginPage);
}
void XLOpEndPage(XLStream* s, uint16_t pageCopies) {
  XLAttrUInt16(s, A::PageCopies, pageCopies);
  XLOperator(s, XLOp::EndPage);
}
void XLOpOpenDataSource(XLStream* s, XLSourceType sourceType, XLDataOrg dataOrg) {
  XLAttrUByte(s, A::SourceType, sourceType);
  XLAttrUByte(s, A::DataOrg, dataOrg);
  XLOperator(s, XLOp::OpenDataSource);
}
void XLOpCloseDataSource(XLStream* s) { XLOperator(s, XLOp::CloseDataSource); }
void XLOpRemoveFont(XLStream* s, const uint8_t* fontName, uint16_t nameLength) {
  XLAttrUByteArray(s, A::FontName, fontName, nameLength);
  XLOperator(s, XLOp::RemoveFont);
}
void XLOpComment(XLStream* s, const uint8_t* data, uint16_t length) {
  XLAttrUByteArray(s, A::CommentData, data, length);
  XLOperator(s, XLOp::Comment);
}
void XLOpEchoComment(XLStream* s, const uint8_t* data, uint16_t length) {
  XLAttrUByteArray(s, A::CommentData, data, length);
  XLOperator(s, XLOp::EchoComment);
}
void XLOpPassThrough(XLStream* s, const uint8_t* bytes, uint32_t count) {
  // The operator goes first here because the bytes are its embedded data, not an attribute.
  XLOperator(s, XLOp::PassThrough);
  XLWriteEmbeddedData(s, bytes, count);
}

void XLOpVendorUnique(XLStream* s, uint16_t function) {
  XLAttrVUExtension(s, function);
  XLOperator(s, XLOp::VendorUnique);
}
void XLOpVendorUniqueByte(XLStream* s, uint16_t function, uint8_t attr1) {
  XLAttrVUExtension(s, function);
  XLAttrUByte(s, A::VUAttr1, attr1);
  XLOperator(s, XLOp::VendorUnique);
}
void XLOpVendorUniqueMediaSource(XLStream* s, uint16_t function, std::span<const uint8_t> name) {
  XLAttrVUExtension(s, function);
  // Here MediaSource carries a name as an array, whereas BeginPage sends it as a single ubyte. The
  // clamp comes before the cast so that an overlong name is cut at 65535 bytes and its length does
  // not wrap.
  XLAttrUByteArray(s, A::MediaSource, name.data(), static_cast<uint16_t>(name.size() > 0xFFFF ? 0xFFFF : name.size()));
  XLOperator(s, XLOp::VendorUnique);
}
void XLOpVendorUnique1004(XLStream* s, uint8_t attr1, uint8_t attr2, uint8_t attr3) {
  XLAttrVUExtension(s, 0x1004);
  XLAttrUByte(s, A::VUAttr1, attr1);
  XLAttrUByte(s, A::VUAttr2, attr2);
  XLAttrUByte(s, A::VUAttr3, attr3);
  XLOperator(s, XLOp::VendorUnique);
}
void XLOpVendorUnique2002(XLStream* s, uint8_t attr1) { XLOpVendorUniqueByte(s, 0x2002, attr1); }
void XLOpVendorUniqueTable(XLStream* s, uint32_t index, uint16_t attr1, uint16_t attr2, uint16_t attr3,
                           uint16_t attr4, uint32_t attr5, uint8_t attr6, float attr7, float attr8,
                           uint16_t attr9) {
  // An index past the table has no entry to read: nothing is written.
  if (index >= std::size(kVUTable)) return;
  // The index is known to be below the table size at this point. The entry supplies the function
  // code and decides which arguments are used; the rest are ignored.
  const VUEntry& e = kVUTable[index];
  XLAttrVUExtension(s, e.function);
  // The tests accumulate as the level falls. Level 5 sends no values, 4 sends VUAttr5 alone, 3
  // adds attributes 4 down to 1, 2 adds VUAttr6 and VUAttr9, and 1 adds VUAttr6, VUAttr8 and
  // VUAttr7. Index 13 (level 2) thus sends 5, 4, 3, 2, 1, 6, 9 in that order.
  if (e.level < 5) XLAttrUInt32(s, A::VUAttr5, attr5);
  if (e.level < 4) {
    XLAttrUInt16(s, A::VUAttr4, attr4);
    XLAttrUInt16(s, A::VUAttr3, attr3);
    XLAttrUInt16(s, A::VUAttr2, attr2);
    XLAttrUInt16(s, A::VUAttr1, attr1);
  }
  if (e.level < 3) XLAttrUByte(s, A::VUAttr6, attr6);
  // The two lowest levels part here: level 1 ends with two real32 values, level 2 with one uint16.
  // Level 3 matches neither branch.
  if (e.level <= 1) {
    XLAttrReal32(s, A::VUAttr8, attr8);
    XLAttrReal32(s, A::VUAttr7, attr7);
  } else if (e.level == 2) {
    XLAttrUInt16(s, A::VUAttr9, attr9);
  }
  XLOperator(s, XLOp::VendorUnique);
}

void XLOpBeginFontHeader(XLStream* s, const uint8_t* fontName, uint16_t nameLength, uint8_t fontFormat) {
  XLAttrUByteArray(s, A::FontName, fontName, nameLength);
  XLAttrUByte(s, A::FontFormat, fontFormat);
  XLOperator(s, XLOp::BeginFontHeader);
}
// Announces how many header bytes the caller will write next; nothing here compares that length
// with the data.
void XLOpReadFontHeader(XLStream* s, uint16_t fontHeaderLength) {
  XLAttrUInt16(s, A::FontHeaderLength, fontHeaderLength);
  XLOperator(s, XLOp::ReadFontHeader);
}
void XLOpEndFontHeader(XLStream* s) { XLOperator(s, XLOp::EndFontHeader); }
void XLOpBeginChar(XLStream* s, const uint8_t* fontName, uint16_t nameLength) {
  XLAttrUByteArray(s, A::FontName, fontName, nameLength);
  XLOperator(s, XLOp::BeginChar);
}
// The size is 32 bits wide, unlike the 16-bit font header length, so glyph data may exceed 65535
// bytes. The caller supplies that many bytes after the operator.
void XLOpReadChar(XLStream* s, uint16_t charCode, uint32_t charDataSize) {
  XLAttrUInt16(s, A::CharCode, charCode);
  XLAttrUInt32(s, A::CharDataSize, charDataSize);
  XLOperator(s, XLOp::ReadChar);
}
void XLOpEndChar(XLStream* s) { XLOperator(s, XLOp::EndChar); }
void XLOpSetCharAttributes(XLStream* s, XLWritingMode writingMode) {
  XLAttrUByte(s, A::WritingMode, writingMode);
  XLOperator(s, XLOp::SetCharAttributes);
}
void XLOpSetFont(XLStream* s, const uint8_t* fontName, uint16_t nameLength, float charSize,
                 uint16_t symbolSet) {
  XLAttrUByteArray(s, A::FontName, fontName, nameLength);
  XLAttrReal32(s, A::CharSize, charSize);
  XLAttrUInt16(s, A::SymbolSet, symbolSet);
  XLOperator(s, XLOp::SetFont);
}
// Uses the same SetFont operator as the writer above; the attribute sent tells the two forms
// apart. The selection replaces name, size and symbol set together.
void XLOpSetFontPCLSelect(XLStream* s, const uint8_t* selection, uint16_t length) {
  XLAttrUByteArray(s, A::PCLSelectFont, selection, length);
  XLOperator(s, XLOp::SetFont);
}
void XLOpSetCharAngle_Real32(XLStream* s, float angle) {
  XLAttrReal32(s, A::CharAngle, angle);
  XLOperator(s, XLOp::SetCharAngle);
}
void XLOpSetCharScale(XLStream* s, float x, float y) {
  XLAttrReal32XY(s, A::CharScale, x, y);
  XLOperator(s, XLOp::SetCharScale);
}
void XLOpSetCharShear_Real32(XLStream* s, float x, float y) {
  XLAttrReal32XY(s, A::CharShear, x, y);
  XLOperator(s, XLOp::SetCharShear);
}
void XLOpSetCharBoldValue(XLStream* s, float value) {
  XLAttrReal32(s, A::CharBoldValue, value);
  XLOperator(s, XLOp::SetCharBoldValue);
}
void XLOpSetCharSubMode(XLStream* s, const uint8_t* modes, uint16_t count) {
  XLAttrUByteArray(s, A::CharSubModeArray, modes, count);
  XLOperator(s, XLOp::SetCharSubMode);
}

void XLOpSetColorSpace(XLStream* s, XLColorSpace colorSpace) {
  XLAttrUByte(s, A::ColorSpace, colorSpace);
  XLOperator(s, XLOp::SetColorSpace);
}
// Same operator as the plain form, with a palette attached. The length counts bytes of palette
// data, not palette entries.
void XLOpSetColorSpacePalette(XLStream* s, XLColorSpace colorSpace, XLColorDepth paletteDepth,
                              const uint8_t* paletteData, uint16_t length) {
  XLAttrUByte(s, A::ColorSpace, colorSpace);
  XLAttrUByte(s, A::PaletteDepth, paletteDepth);
  XLAttrUByteArray(s, A::PaletteData, paletteData, length);
  XLOperator(s, XLOp::SetColorSpace);
}

void XLOpSetColorTreatment(XLStream* s, uint8_t colorTreatment) {
  XLAttrUByte(s, A::ColorTreatment, colorTreatment);
  XLOperator(s, XLOp::SetColorTreatment);
}
// Shares its operator with the single-value form above; three object attributes take the place of
// the one ColorTreatment.
void XLOpSetColorTreatmentByObject(XLStream* s, uint8_t text, uint8_t vector, uint8_t raster) {
  ByObject(s, text, vector, raster, XLOp::SetColorTreatment);
}
// Describes the matrix by size, depth and element type. The matrix values are not among the
// arguments and are not written here.
void XLOpSetHalftoneMethodDither(XLStream* s, uint16_t width, uint16_t height, XLColorDepth depth,
                                 XLDataType dataType) {
  XLAttrUInt16XY(s, A::DitherMatrixSize, width, height);
  XLAttrUByte(s, A::DitherMatrixDepth, depth);
  XLAttrUByte(s, A::DitherMatrixDataType, dataType);
  XLOperator(s, XLOp::SetHalftoneMethod);
}
void XLOpSetHalftoneMethodByObject(XLStream* s, uint8_t text, uint8_t vector, uint8_t raster) {
  ByObject(s, text, vector, raster, XLOp::SetHalftoneMethod);
}
void XLOpSetNeutralAxisByObject(XLStream* s, uint8_t text, uint8_t vector, uint8_t raster) {
  ByObject(s, text, vector, raster, XLOp::SetNeutralAxis);
}
void XLOpSetAdaptiveHalftoning(XLStream* s, uint8_t allObjectTypes) {
  XLAttrUByte(s, A::AllObjectTypes, allObjectTypes);
  XLOperator(s, XLOp::SetAdaptiveHalftoning);
}
void XLOpSetAdaptiveHalftoningByObject(XLStream* s, uint8_t text, uint8_t vector, uint8_t raster) {
  ByObject(s, text, vector, raster, XLOp::SetAdaptiveHalftoning);
}
void XLOpSetColorTrapping(XLStream* s, uint8_t allObjectTypes) {
  XLAttrUByte(s, A::AllObjectTypes, allObjectTypes);
  XLOperator(s, XLOp::SetColorTrapping);
}

// Generates the same four source writers for brush and pen. Kind is pasted into the function and
// operator names, so Brush yields XLOpSetBrushSourceGray ending in SetBrushSource. All four end in
// the same operator, and the attribute before it determines the kind of source. For RGB, count is
// the number of bytes in the array, not of colours.
#define XL_SOURCE_WRITERS(Kind, NullAttr)                                      \
  void XLOpSet##Kind##SourceGray(XLStream* s, uint8_t grayLevel) {            \
    XLAttrUByte(s, A::GrayLevel, grayLevel);                                  \
    XLOperator(s, XLOp::Set##Kind##Source);                                   \
  }                                                                           \
  void XLOpSet##Kind##SourceNull(XLStream* s) {                               \
    XLAttrUByte(s, A::NullAttr, 0);                                           \
    XLOperator(s, XLOp::Set##Kind##Source);                                   \
  }                                                                           \
  void XLOpSet##Kind##SourcePattern(XLStream* s, int16_t patternId) {         \
    XLAttrSInt16(s, A::PatternSelectID, patternId);                           \
    XLOperator(s, XLOp::Set##Kind##Source);                                   \
  }                                                                           \
  void XLOpSet##Kind##SourceRGB(XLStream* s, const uint8_t* rgb, uint16_t count) { \
    XLAttrUByteArray(s, A::RGBColor, rgb, count);                             \
    XLOperator(s, XLOp::Set##Kind##Source);                                   \
  }
XL_SOURCE_WRITERS(Brush, NullBrush)
XL_SOURCE_WRITERS(Pen, NullPen)
#undef XL_SOURCE_WRITERS

void XLOpSetROP(XLStream* s, uint8_t rop3) {
  XLAttrUByte(s, A::ROP3, rop3);
  XLOperator(s, XLOp::SetROP);
}
// Pattern and source transparency use the same TxMode attribute; the operator alone decides which
// of them changes.
void XLOpSetPatternTxMode(XLStream* s, XLTxMode txMode) {
  XLAttrUByte(s, A::TxMode, txMode);
  XLOperator(s, XLOp::SetPatternTxMode);
}
void XLOpSetSourceTxMode(XLStream* s, XLTxMode txMode) {
  XLAttrUByte(s, A::TxMode, txMode);
  XLOperator(s, XLOp::SetSourceTxMode);
}

void XLOpSetPageDefaultCTM(XLStream* s) { XLOperator(s, XLOp::SetPageDefaultCTM); }
void XLOpSetPageOrigin_SInt16(XLStream* s, int16_t x, int16_t y) {
  XLAttrSInt16XY(s, A::PageOrigin, x, y);
  XLOperator(s, XLOp::SetPageOrigin);
}
void XLOpSetPageRotation(XLStream* s, int16_t angle) {
  XLAttrSInt16(s, A::PageAngle, angle);
  XLOperator(s, XLOp::SetPageRotation);
}
void XLOpSetPageScale(XLStream* s, float x, float y) {
  XLAttrReal32XY(s, A::PageScale, x, y);
  XLOperator(s, XLOp::SetPageScale);
}
void XLOpSetClipReplace(XLStream* s, XLClipRegion clipRegion) {
  XLAttrUByte(s, A::ClipRegion, clipRegion);
  XLOperator(s, XLOp::SetClipReplace);
}
void XLOpSetClipRectangle_SInt16(XLStream* s, int16_t left, int16_t top, int16_t right, int16_t bottom,
                                 XLClipRegion clipRegion) {
  XLAttrSInt16Box(s, A::BoundingBox, left, top, right, bottom);
  XLAttrUByte(s, A::ClipRegion, clipRegion);
  XLOperator(s, XLOp::SetClipRectangle);
}
void XLOpSetClipToPage(XLStream* s) { XLOperator(s, XLOp::SetClipToPage); }
void XLOpSetClipMode(XLStream* s, XLClipMode clipMode) {
  XLAttrUByte(s, A::ClipMode, clipMode);
  XLOperator(s, XLOp::SetClipMode);
}

void XLOpSetFillMode(XLStream* s, XLFillMode fillMode) {
  XLAttrUByte(s, A::FillMode, fillMode);
  XLOperator(s, XLOp::SetFillMode);
}
// Count is the number of entries in the dash array; the offset is a separate attribute and is sent
// even when it is 0.
void XLOpSetLineDash(XLStream* s, const uint16_t* dashes, uint16_t count, uint16_t dashOffset) {
  XLAttrUInt16Array(s, A::LineDashStyle, dashes, count);
  XLAttrUInt16(s, A::DashOffset, dashOffset);
  XLOperator(s, XLOp::SetLineDash);
}
// A solid line has its own attribute under the SetLineDash operator, so it is not expressed as an
// empty dash array.
void XLOpSetLineDashSolid(XLStream* s) {
  XLAttrUByte(s, A::SolidLine, 0);
  XLOperator(s, XLOp::SetLineDash);
}
void XLOpSetLineCap(XLStream* s, XLLineCap lineCap) {
  XLAttrUByte(s, A::LineCapStyle, lineCap);
  XLOperator(s, XLOp::SetLineCap);
}
void XLOpSetLineJoin(XLStream* s, XLLineJoin lineJoin) {
  XLAttrUByte(s, A::LineJoinStyle, lineJoin);
  XLOperator(s, XLOp::SetLineJoin);
}
void XLOpSetMiterLimit(XLStream* s, uint16_t miterLength) {
  XLAttrUInt16(s, A::MiterLength, miterLength);
  XLOperator(s, XLOp::SetMiterLimit);
}
void XLOpSetPenWidth(XLStream* s, uint16_t penWidth) {
  XLAttrUInt16(s, A::PenWidth, penWidth);
  XLOperator(s, XLOp::SetPenWidth);
}

void XLOpNewPath(XLStream* s) { XLOperator(s, XLOp::NewPath); }
void XLOpCloseSubPath(XLStream* s) { XLOperator(s, XLOp::CloseSubPath); }
void XLOpPaintPath(XLStream* s) { XLOperator(s, XLOp::PaintPath); }
// The cursor position is sent as Point, while the line and curve writers below name their target
// EndPoint.
void XLOpSetCursor_SInt16(XLStream* s, int16_t x, int16_t y) {
  XLAttrSInt16XY(s, A::Point, x, y);
  XLOperator(s, XLOp::SetCursor);
}
void XLOpLinePath_SInt16(XLStream* s, int16_t x, int16_t y) {
  XLAttrSInt16XY(s, A::EndPoint, x, y);
  XLOperator(s, XLOp::LinePath);
}
void XLOpLineRelPathPoints(XLStream* s, uint16_t numberOfPoints, XLDataType pointType) {
  Points(s, numberOfPoints, pointType, XLOp::LineRelPath);
}
// Gives one curve through attributes. The form below uses the same operator but sends a point
// count and type, leaving the coordinates to embedded data.
void XLOpBezierPath_SInt16(XLStream* s, XLPoint16 control1, XLPoint16 control2, XLPoint16 end) {
  XLAttrSInt16XY(s, A::ControlPoint1, control1.x, control1.y);
  XLAttrSInt16XY(s, A::ControlPoint2, control2.x, control2.y);
  XLAttrSInt16XY(s, A::EndPoint, end.x, end.y);
  XLOperator(s, XLOp::BezierPath);
}
void XLOpBezierPathPoints(XLStream* s, uint16_t numberOfPoints, XLDataType pointType) {
  Points(s, numberOfPoints, pointType, XLOp::BezierPath);
}
void XLOpBezierRelPathPoints(XLStream* s, uint16_t numberOfPoints, XLDataType pointType) {
  Points(s, numberOfPoints, pointType, XLOp::BezierRelPath);
}
void XLOpRectanglePath_SInt16(XLStream* s, XLBox16 box) {
  XLAttrSInt16Box(s, A::BoundingBox, box.left, box.top, box.right, box.bottom);
  XLOperator(s, XLOp::RectanglePath);
}
void XLOpEllipsePath_SInt16(XLStream* s, XLBox16 box) {
  XLAttrSInt16Box(s, A::BoundingBox, box.left, box.top, box.right, box.bottom);
  XLOperator(s, XLOp::EllipsePath);
}
// The box is signed because it holds positions; the corner ellipse is a pair of sizes and goes as
// unsigned values.
void XLOpRoundRectanglePath_SInt16(XLStream* s, XLBox16 box, uint16_t ellipseWidth, uint16_t ellipseHeight) {
  XLAttrSInt16Box(s, A::BoundingBox, box.left, box.top, box.right, box.bottom);
  XLAttrUInt16XY(s, A::EllipseDimension, ellipseWidth, ellipseHeight);
  XLOperator(s, XLOp::RoundRectanglePath);
}
void XLOpArcPath_SInt16(XLStream* s, XLBox16 box, XLPoint16 start, XLPoint16 end, XLArcDirection direction) {
  BoxWithEnds(s, box, start, end);
  // The direction is specific to arcs, so it is added after the shared attributes and before the
  // operator.
  XLAttrUByte(s, A::ArcDirection, direction);
  XLOperator(s, XLOp::ArcPath);
}
void XLOpChordPath_SInt16(XLStream* s, XLBox16 box, XLPoint16 start, XLPoint16 end) {
  BoxWithEnds(s, box, start, end);
  XLOperator(s, XLOp::ChordPath);
}
void XLOpPiePath_SInt16(XLStream* s, XLBox16 box, XLPoint16 start, XLPoint16 end) {
  BoxWithEnds(s, box, start, end);
  XLOperator(s, XLOp::PiePath);
}

// Overload for one-byte character codes; the one below sends 16-bit codes. In both, count is the
// number of characters, and a spacing array that is given must hold that many values because it is
// read to that length.
void XLOpText(XLStream* s, const uint8_t* codes, uint16_t count, const int16_t* xSpacing,
              const int16_t* ySpacing) {
  XLAttrUByteArray(s, A::TextData, codes, count);
  TextTail(s, count, xSpacing, ySpacing);
}
void XLOpText(XLStream* s, const uint16_t* codes, uint16_t count, const int16_t* xSpacing,
              const int16_t* ySpacing) {
  XLAttrUInt16Array(s, A::TextData, codes, count);
  TextTail(s, count, xSpacing, ySpacing);
}

void XLOpBeginImage_UInt16(XLStream* s, XLColorMapping colorMapping, XLColorDepth colorDepth,
                           uint16_t sourceWidth, uint16_t sourceHeight, uint16_t destinationWidth,
                           uint16_t destinationHeight) {
  ImageHead(s, colorMapping, colorDepth, sourceWidth, sourceHeight, destinationWidth, destinationHeight);
  XLOperator(s, XLOp::BeginImage);
}
void XLOpReadImage_UInt16(XLStream* s, uint16_t startLine, uint16_t blockHeight, XLCompressMode compressMode) {
  Block(s, startLine, blockHeight, compressMode, XLOp::ReadImage);
}
void XLOpEndImage(XLStream* s) { XLOperator(s, XLOp::EndImage); }
void XLOpBeginRastPattern_UInt16(XLStream* s, XLColorMapping colorMapping, XLColorDepth colorDepth,
                                 uint16_t sourceWidth, uint16_t sourceHeight, uint16_t destinationWidth,
                                 uint16_t destinationHeight, int16_t patternDefineId,
                                 XLPatternPersistence persistence) {
  ImageHead(s, colorMapping, colorDepth, sourceWidth, sourceHeight, destinationWidth, destinationHeight);
  // The id and persistence must go out before BeginRastPattern, which is why the shared image
  // attributes are written without an operator.
  XLAttrSInt16(s, A::PatternDefineID, patternDefineId);
  XLAttrUByte(s, A::PatternPersistence, persistence);
  XLOperator(s, XLOp::BeginRastPattern);
}
void XLOpReadRastPattern_UInt16(XLStream* s, uint16_t startLine, uint16_t blockHeight,
                                XLCompressMode compressMode) {
  Block(s, startLine, blockHeight, compressMode, XLOp::ReadRastPattern);
}
void XLOpEndRastPattern(XLStream* s) { XLOperator(s, XLOp::EndRastPattern); }

void XLOpBeginScan(XLStream* s) { XLOperator(s, XLOp::BeginScan); }
void XLOpScanLineRel(XLStream* s, uint16_t yStart, uint16_t xStart, uint16_t pairCount) {
  XLOperator(s, XLOp::ScanLineRel);
  // The 8 is the fixed part: one leading byte, three 16-bit words and one type byte. Each pair
  // adds two 16-bit values, so 3 pairs give 3 x 4 + 8 = 20 bytes, and the caller must write
  // exactly the 12 that remain.
  XLWriteDataLength(s, static_cast<uint32_t>(pairCount) * 4 + 8);
  XLWriteRawByte(s, 3);
  // The stream takes x before y, the reverse of the parameter order.
  XLWriteRawUInt16(s, xStart);
  XLWriteRawUInt16(s, yStart);
  XLWriteRawUInt16(s, pairCount);
  // The pair type is fixed at 16-bit values because the pairs are not known here; small values
  // must still be written as full words.
  XLWriteRawByte(s, 2);
}
void XLOpScanLineRelPairs(XLStream* s, uint16_t yStart, uint16_t xStart, const uint16_t* pairs,
                          uint16_t pairCount) {
  const uint32_t values = static_cast<uint32_t>(pairCount) * 2;
  // One value above 255 widens the whole line. The pairs {3, 10} and {4, 200} take 4 + 8 = 12
  // bytes, while {3, 10} and {4, 300} take 8 + 8 = 16.
  const bool bytes = AllBytes(pairs, values);
  XLOperator(s, XLOp::ScanLineRel);
  XLWriteDataLength(s, values * (bytes ? 1 : 2) + 8);
  XLWriteRawByte(s, 3);
  XLWriteRawUInt16(s, xStart);
  XLWriteRawUInt16(s, yStart);
  XLWriteRawUInt16(s, pairCount);
  // This type byte tells the reader how wide the values are, so it must agree with the branch that
  // writes them and with the length above.
  XLWriteRawByte(s, bytes ? 0 : 2);
  if (bytes) {
    XLWriteRawLowBytes(s, pairs, values);
  } else {
    XLWriteRawUInt16ArrayLE(s, pairs, values);
  }
}
void XLOpEndScan(XLStream* s) { XLOperator(s, XLOp::EndScan); }

void XLScanBatchInit(uint16_t* batch, uint16_t capacity) {
  if (capacity < 10) {
    // Zero marks the batch as disabled. Adding a line then writes it at once in a scan of its own,
    // and flushing does nothing, so callers need no separate path.
    batch[kCapacity] = 0;
    return;
  }
  batch[kCapacity] = capacity;
  batch[kWriteIndex] = kHeaderWords;
  batch[kFirstRecord] = kHeaderWords;
  // Starts at 1 rather than 0 to count the leading byte that is written once per command, however
  // many lines follow.
  batch[kDataLength] = 1;
  batch[kLines] = 0;
}

// Stores a line for a later flush, or writes it directly if it cannot be held. Held lines are
// flushed before a direct write, so lines reach the stream in the order they were added.
void XLScanBatchAdd(XLStream* s, uint16_t yStart, uint16_t xStart, const uint16_t* pairs, uint16_t pairCount,
                    uint16_t* batch) {
  const uint32_t values = static_cast<uint32_t>(pairCount) * 2;
  // Space in the array, in words: four for the record head and one per value, even for values that
  // will go out as bytes.
  const uint32_t need = values + 4;
  const bool bytes = AllBytes(pairs, values);
  // Space in the stream, in bytes: three 16-bit words and a type byte, then the values. Two pairs
  // of small values need 8 words here but 7 + 4 = 11 bytes there; with a value above 255 it is 15
  // bytes.
  const uint32_t dataBytes = 7 + values * (bytes ? 1 : 2);
  // Reads the header words anew on each call, so the second test sees the batch as the flush left
  // it. Testing used against capacity first keeps the unsigned subtraction from wrapping.
  auto fits = [&] {
    const uint32_t capacity = batch[kCapacity];
    const uint32_t used = batch[kWriteIndex];
    // The data length is a 16-bit word too: a line that would overflow it waits for the next batch.
    return capacity != 0 && used <= capacity && capacity - used >= need &&
           batch[kDataLength] + dataBytes <= UINT16_MAX;
  };
  if (!fits()) XLScanBatchFlush(s, batch);
  // Failing again after the flush means that the batch is disabled or the line is too long even
  // for an empty one. With a capacity of 100, 95 words are free: 45 pairs need 94 and fit, 46 need
  // 96 and are written directly.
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
  // The values are copied, so the caller may reuse its pairs array as soon as this returns.
  for (uint32_t i = 0; i < values; ++i) record[4 + i] = pairs[i];
  // The casts lose nothing: the fit test has kept the index within the 16-bit capacity and the
  // data length within 65535.
  batch[kWriteIndex] = static_cast<uint16_t>(batch[kWriteIndex] + need);
  batch[kDataLength] = static_cast<uint16_t>(batch[kDataLength] + dataBytes);
  ++batch[kLines];
}

// Writes the held lines as one command and empties the batch. It must be called after the last
// line, and before any command that has to come after the held lines, since until then they exist
// only in the array.
void XLScanBatchFlush(XLStream* s, uint16_t* batch) {
  // Returning here avoids an empty BeginScan and EndScan pair.
  if (batch[kCapacity] == 0 || batch[kLines] == 0) return;
  XLOpBeginScan(s);
  // The count is an attribute, so it must precede the operator. For a single line it is left out,
  // which gives the same output as the direct form used for lines that do not fit.
  if (batch[kLines] > 1) XLAttrUInt16(s, A::NumberOfScanLines, batch[kLines]);
  XLOperator(s, XLOp::ScanLineRel);
  // The length comes before the data, which is why it is summed while lines are added. A line of
  // two byte-sized pairs and one of a single wide pair give 1 + 11 + 11 = 23, and the loop below
  // must write exactly that many bytes.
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
    // Each line kept its own width when it was added, so byte and 16-bit lines can share a
    // command.
    if (record[3] == 2) {
      XLWriteRawUInt16ArrayLE(s, record + 4, values);
    } else {
      XLWriteRawLowBytes(s, record + 4, values);
    }
    // Records vary in length, so the next one is found from this one's pair count: a record with
    // two pairs occupies 4 + 4 = 8 words.
    at += 4 + values;
  }
  // Resets the header to its initial state except for the capacity, so the batch can be filled
  // again without another init. This happens after the loop, which still needs the line count, and
  // regardless of whether the stream has failed.
  batch[kWriteIndex] = kHeaderWords;
  batch[kFirstRecord] = kHeaderWords;
  batch[kDataLength] = 1;
  batch[kLines] = 0;
  XLOpEndScan(s);
}
