#pragma once
// Attribute ids and operator codes of the PCL XL protocol that the driver writes.
#include <cstdint>

// High 16 bits of every vendor-unique extension code (VUExtension) the driver writes; the low 16 bits
// are the function code.
inline constexpr uint32_t XLVendorPrefix = 0x5158;

constexpr uint32_t XLVendorUniqueCode(uint16_t function) {
  return (XLVendorPrefix << 16) | function;
}

namespace xlattr {
enum : uint8_t {
  PaletteDepth = 0x02, ColorSpace = 0x03, NullBrush = 0x04, NullPen = 0x05, PaletteData = 0x06,
  PatternSelectID = 0x08, GrayLevel = 0x09, RGBColor = 0x0B, NewDestinationSize = 0x0D,
  PrimaryArray = 0x0E, PrimaryDepth = 0x0F, ColorimetricColorSpace = 0x11, XYChromaticities = 0x12,
  WhiteReferencePoint = 0x13, CRGBMinMax = 0x14, GammaGain = 0x15, AllObjectTypes = 0x1D,
  TextObjects = 0x1E, VectorObjects = 0x1F, RasterObjects = 0x20, DeviceMatrix = 0x21,
  DitherMatrixDataType = 0x22, DitherOrigin = 0x23, MediaSize = 0x25, MediaSource = 0x26,
  MediaType = 0x27, Orientation = 0x28, PageAngle = 0x29, PageOrigin = 0x2A, PageScale = 0x2B,
  ROP3 = 0x2C, TxMode = 0x2D, CustomMediaSize = 0x2F, CustomMediaSizeUnits = 0x30,
  PageCopies = 0x31, DitherMatrixSize = 0x32, DitherMatrixDepth = 0x33, SimplexPageMode = 0x34,
  DuplexPageMode = 0x35, DuplexPageSide = 0x36, ArcDirection = 0x41, BoundingBox = 0x42,
  DashOffset = 0x43, EllipseDimension = 0x44, EndPoint = 0x45, FillMode = 0x46,
  LineCapStyle = 0x47, LineJoinStyle = 0x48, MiterLength = 0x49, LineDashStyle = 0x4A,
  PenWidth = 0x4B, Point = 0x4C, NumberOfPoints = 0x4D, SolidLine = 0x4E, StartPoint = 0x4F,
  PointType = 0x50, ControlPoint1 = 0x51, ControlPoint2 = 0x52, ClipRegion = 0x53,
  ClipMode = 0x54, ColorDepth = 0x62, BlockHeight = 0x63, ColorMapping = 0x64,
  CompressMode = 0x65, DestinationSize = 0x67, PatternPersistence = 0x68, PatternDefineID = 0x69,
  SourceHeight = 0x6B, SourceWidth = 0x6C, StartLine = 0x6D, PadBytesMultiple = 0x6E,
  NumberOfScanLines = 0x73, ColorTreatment = 0x78, CommentData = 0x81, DataOrg = 0x82,
  Measure = 0x86, SourceType = 0x88, UnitsPerMeasure = 0x89, QueryKey = 0x8A, StreamName = 0x8B,
  StreamDataLength = 0x8C, PCLSelectFont = 0x8D, ErrorReport = 0x8F, VUExtension = 0x91,
  VUDataLength = 0x92, VUAttr1 = 0x93, VUAttr2 = 0x94, VUAttr3 = 0x95, VUAttr4 = 0x96,
  VUAttr5 = 0x97, VUAttr6 = 0x98, VUAttr7 = 0x99, VUAttr8 = 0x9A, VUAttr9 = 0x9B,
  CharAngle = 0xA1, CharCode = 0xA2, CharDataSize = 0xA3, CharScale = 0xA4, CharShear = 0xA5,
  CharSize = 0xA6, FontHeaderLength = 0xA7, FontName = 0xA8, FontFormat = 0xA9, SymbolSet = 0xAA,
  TextData = 0xAB, CharSubModeArray = 0xAC, WritingMode = 0xAD, XSpacingData = 0xAF,
  YSpacingData = 0xB0, CharBoldValue = 0xB1,
};
}  // namespace xlattr

namespace xlop {
enum : uint8_t {
  BeginSession = 0x41, EndSession = 0x42, BeginPage = 0x43, EndPage = 0x44, VendorUnique = 0x46,
  Comment = 0x47, OpenDataSource = 0x48, CloseDataSource = 0x49, EchoComment = 0x4A, Query = 0x4B,
  BeginFontHeader = 0x4F, ReadFontHeader = 0x50, EndFontHeader = 0x51, BeginChar = 0x52,
  ReadChar = 0x53, EndChar = 0x54, RemoveFont = 0x55, SetCharAttributes = 0x56,
  SetColorTreatment = 0x58, BeginStream = 0x5B, ReadStream = 0x5C, EndStream = 0x5D,
  ExecStream = 0x5E, RemoveStream = 0x5F, PopGS = 0x60, PushGS = 0x61, SetClipReplace = 0x62,
  SetBrushSource = 0x63, SetCharAngle = 0x64, SetCharScale = 0x65, SetCharShear = 0x66,
  SetClipIntersect = 0x67, SetClipRectangle = 0x68, SetClipToPage = 0x69, SetColorSpace = 0x6A,
  SetCursor = 0x6B, SetCursorRel = 0x6C, SetHalftoneMethod = 0x6D, SetFillMode = 0x6E,
  SetFont = 0x6F, SetLineDash = 0x70, SetLineCap = 0x71, SetLineJoin = 0x72, SetMiterLimit = 0x73,
  SetPageDefaultCTM = 0x74, SetPageOrigin = 0x75, SetPageRotation = 0x76, SetPageScale = 0x77,
  SetPatternTxMode = 0x78, SetPenSource = 0x79, SetPenWidth = 0x7A, SetROP = 0x7B,
  SetSourceTxMode = 0x7C, SetCharBoldValue = 0x7D, SetNeutralAxis = 0x7E, SetClipMode = 0x7F,
  SetPathToClip = 0x80, SetCharSubMode = 0x81, CloseSubPath = 0x84, NewPath = 0x85,
  PaintPath = 0x86, ArcPath = 0x91, SetColorTrapping = 0x92, BezierPath = 0x93,
  SetAdaptiveHalftoning = 0x94, BezierRelPath = 0x95, Chord = 0x96, ChordPath = 0x97,
  Ellipse = 0x98, EllipsePath = 0x99, LinePath = 0x9B, LineRelPath = 0x9D, Pie = 0x9E,
  PiePath = 0x9F, Rectangle = 0xA0, RectanglePath = 0xA1, RoundRectangle = 0xA2,
  RoundRectanglePath = 0xA3, Text = 0xA8, TextPath = 0xA9, BeginImage = 0xB0, ReadImage = 0xB1,
  EndImage = 0xB2, BeginRastPattern = 0xB3, ReadRastPattern = 0xB4, EndRastPattern = 0xB5,
  BeginScan = 0xB6, EndScan = 0xB8, ScanLineRel = 0xB9, PassThrough = 0xBF,
};
}  // namespace xlop
